#pragma once

// What a folder holds, for tests that check what an operation on sets left on disk.

#include "SetFileTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QString>

#include <map>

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
} // namespace SetTest
