/*
 * Reads and writes whole files for set tests and turns a stored parameter into text, so that a
 * test can compare either with one equality check.
 */
#pragma once

#include "support/FileSizeLimit.h"
#include "Core/Sets/C_DataSetParameter.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

namespace SetTest
{
inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that can't be opened distinct from an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // WriteOnly truncates, so old content is replaced; the folder must already exist.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

using TestSupport::FileSizeLimit;

//! A parameter as "int:7", "double:2.5", "text:abc" or "missing", for readable comparisons.
inline std::string describe(const SetApi::C_DataSetParameter& parameters, const std::string& name)
{
    if (!parameters.Has(name))
        return "missing";
    if (parameters.IsString(name))
    {
        QString value;
        parameters.GetValue(name, value);
        return "text:" + value.toStdString();
    }
    if (parameters.IsDouble(name))
    {
        double value = 0;
        parameters.GetValue(name, value);
        // With 17 significant digits, different finite doubles never print alike: 0.1 gives
        // "double:0.10000000000000001".
        return "double:" + QString::number(value, 'g', 17).toStdString();
    }
    // Whatever is neither string nor double ends up here as an int.
    int value = 0;
    parameters.GetValue(name, value);
    return "int:" + std::to_string(value);
}
} // namespace SetTest
