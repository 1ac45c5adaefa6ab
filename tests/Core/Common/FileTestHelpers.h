#pragma once

// Helpers shared by the tests of the file and folder services.

#include "support/FileSizeLimit.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/ThrownMessage.h"
#include "Utils/QtPrinters.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace FileTest
{
//! Writes a file, creating its folders.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

//! Every entry below a folder, hidden ones included, as sorted relative paths;
//! folders end in "/".
inline QStringList tree(const QString& folder)
{
    QStringList result;
    const QDir base(folder);
    const QFileInfoList entries =
        base.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries)
    {
        if (entry.isDir() && !entry.isSymLink())
        {
            result << entry.fileName() + QLatin1Char('/');
            for (const QString& inner : tree(entry.absoluteFilePath()))
                result << entry.fileName() + QLatin1Char('/') + inner;
        }
        else
            result << entry.fileName();
    }
    return result;
}

using TestSupport::FileSizeLimit;

//! Records what a feedback object emits.
struct Recorder
{
    std::vector<double> progress;
    QStringList messages;

    explicit Recorder(RTE::I_ActivityFeedback& feedback)
    {
        QObject::connect(&feedback, &RTE::I_ActivityFeedback::progressReported,
                         [this](double value) { progress.push_back(value); });
        QObject::connect(&feedback, &RTE::I_ActivityFeedback::messageReported,
                         [this](const QString& text) { messages << text; });
    }
};
} // namespace FileTest
