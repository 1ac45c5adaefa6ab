// Writing of ".set" files: the escaping of text values, the parameter lines, and the lines
// of an earlier file that the reader does not take.

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/SetFileFormat.h"
#include "Core/Sets/RegularFile.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SafeFileWriter.h"
#include "Core/Common/SystemFileError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <vector>

namespace SetApi
{
namespace
{
// The value of a parameter as written: quoted and escaped text, a double with six
// significant digits, or a decimal integer.
QByteArray valueText(const C_DataSetParameter& parameters, const std::string& name)
{
    if (parameters.IsString(name))
    {
        QString text;
        parameters.GetValue(name, text);
        return '"' + ConvertToFileString(text).toUtf8() + '"';
    }
    if (parameters.IsDouble(name))
    {
        double value = 0.0;
        parameters.GetValue(name, value);
        return QByteArray::number(value, 'g', 6);
    }
    int value = 0;
    parameters.GetValue(name, value);
    return QByteArray::number(value);
}

// The lines of an earlier file that neither the reader takes nor the writer writes itself
// (its first header line and its first group line), in file order, each ending in a line
// feed; empty lines at the start and the end of them are left out, so that a rewrite of a
// rewritten file gives the same text.
QByteArray linesNotTaken(QFile& file)
{
    std::vector<QByteArray> lines;
    bool headerSeen = false;
    bool groupSeen = false;
    SetFile::forEachLine(file, [&](QByteArray& line) {
        if (SetFile::isParameterLine(line))
            return;
        if (!headerSeen && SetFile::isHeaderLine(line))
        {
            headerSeen = true;
            return;
        }
        if (!groupSeen && line == SetFile::groupLine)
        {
            groupSeen = true;
            return;
        }
        lines.push_back(std::move(line));
    });
    auto begin = lines.begin();
    auto end = lines.end();
    while (begin != end && begin->isEmpty())
        ++begin;
    while (end != begin && (end - 1)->isEmpty())
        --end;
    QByteArray result;
    for (auto it = begin; it != end; ++it)
        result += *it + '\n';
    return result;
}
} // namespace

QString ConvertToFileString(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text)
    {
        const auto escape = std::find_if(SetFile::escapes.begin(), SetFile::escapes.end(),
                                         [c](const auto& pair) { return c == pair.first; });
        if (escape == SetFile::escapes.end())
        {
            result += c;
            continue;
        }
        result += u'\\';
        result += QChar(escape->second);
    }
    return result;
}

bool C_SetUtilities::WriteSettings(const QString& setFilePath, const C_DataSetParameter& parameters,
                                   const std::string& extra)
{
    return WriteSettings(setFilePath, parameters, extra, QString());
}

bool C_SetUtilities::WriteSettings(const QString& setFilePath, const C_DataSetParameter& parameters,
                                   const std::string& extra, const QString& temporaryFolder)
{
    QByteArray tail;
    {
        QFile earlier(setFilePath);
        if (earlier.exists())
        {
            // Lines of other hosts that cannot be read would be lost by the rewrite.
            if (!openRegularFile(earlier))
                return false;
            tail = linesNotTaken(earlier);
        }
    }
    tail += QByteArray::fromStdString(extra);

    QByteArray content = SetFile::headerLine(setFilePath).toUtf8() + "\n\n" + SetFile::groupLine.toByteArray() + '\n';
    for (unsigned long i = 0; i < parameters.GetSize(); ++i)
    {
        const std::string name = parameters.GetName(i);
        content += QByteArray::fromStdString(name) + " = " + valueText(parameters, name) + ";\n";
    }
    if (!tail.isEmpty())
        content += '\n' + tail;

    return RTE::tryWriteFileSafely(setFilePath, content, temporaryFolder);
}

int SetFile::readRefusalOfParameterFile(const QString& setFilePath)
{
    const QFileInfo info(setFilePath);
    if (!info.exists())
        return 0;
    return readRefusal(setFilePath);
}

void SetFile::throwParameterFileUnreadable(const QString& named, int code)
{
    RTE_THROW(
        RTE::SystemFileIOError,
        QStringLiteral("The set file '%1' can't be read (%2)").arg(named, QString::fromLocal8Bit(std::strerror(code))),
        named, code);
}

void SetFile::throwParameterFileNotWritten(const QString& named, int code, const QString& file)
{
    if (const int refusal = readRefusalOfParameterFile(file.isEmpty() ? named : file); refusal != 0)
        throwParameterFileUnreadable(named, refusal);
    RTE_THROW(RTE::SystemFileIOError, QStringLiteral("Could not write the set file '%1'").arg(named), named,
              code != 0 ? code : EIO);
}

bool SetFile::replaceFile(const QString& path, const QByteArray& content)
{
    return RTE::tryWriteFileSafely(path, content);
}
} // namespace SetApi
