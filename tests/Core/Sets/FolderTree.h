#pragma once

// What a folder holds, for tests that check what an operation on sets left on disk.

#include "SetFileTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QString>

#include <map>
#include <string>

namespace SetTest
{
//! Entries by path relative to the folder: files with their bytes, folders as "name/"
//! without content, symbolic links (never followed) as "name -> target".
using Tree = std::map<QString, QByteArray>;

//! Every entry below a folder, hidden ones included.
inline Tree folderTree(const QString& root)
{
    Tree entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString path = it.next();
        const QString name = QDir(root).relativeFilePath(path);
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            entries[name + QStringLiteral(" -> ") + info.symLinkTarget()];
        else if (info.isDir())
            entries[name + QLatin1Char('/')];
        else
            entries[name] = readBytes(path);
    }
    return entries;
}

//! The entries of a tree below one of its folders, named as if that folder were the root.
inline Tree subTree(const Tree& whole, const QString& folder)
{
    Tree part;
    const QString prefix = folder + QLatin1Char('/');
    for (const auto& [name, bytes] : whole)
        if (name.startsWith(prefix) && name != prefix)
            part[name.mid(prefix.size())] = bytes;
    return part;
}

//! The entries in which two trees differ, readable: "-name" only in the first (expected),
//! "+name" only in the second, "~name" with other contents.
inline std::string difference(const Tree& expected, const Tree& actual)
{
    std::string text;
    for (const auto& [name, bytes] : expected)
    {
        const auto other = actual.find(name);
        if (other == actual.end())
            text += "\n  -" + name.toStdString();
        else if (other->second != bytes)
            text += "\n  ~" + name.toStdString();
    }
    for (const auto& [name, bytes] : actual)
        if (expected.count(name) == 0)
            text += "\n  +" + name.toStdString();
    return text;
}

//! The entries of a set below root: its folder's entries and its parameter file.
inline bool ofSet(const QString& name, const QString& set)
{
    return name == set + QStringLiteral(".set") || name == set + QLatin1Char('/') ||
           name.startsWith(set + QLatin1Char('/'));
}

//! The tree with the set moved from one name to another.
inline Tree moved(const Tree& before, const QString& from, const QString& to)
{
    Tree result;
    for (const auto& [name, bytes] : before)
        result[ofSet(name, from) ? to + name.mid(from.size()) : name] = bytes;
    return result;
}
} // namespace SetTest

//! Expects two trees to be equal, naming the entries in which they differ.
#define EXPECT_TREE(expected, actual)                                                                                  \
    do                                                                                                                 \
    {                                                                                                                  \
        const std::string differs = SetTest::difference((expected), (actual));                                         \
        EXPECT_TRUE(differs.empty()) << "trees differ:" << differs;                                                    \
    } while (false)
