// Reading of ".set" files: the value grammar of a line, the unescaping of text values and
// the typed storing of what is read.

#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"
#include "Core/Common/SystemFileError.h"
#include "Core/Common/OperatingSystem/CLocaleNumbers.h"
#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/SetFileFormat.h"
#include "Core/Sets/RegularFile.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>

namespace SetApi
{
namespace
{
// The integer at the start of a text as atoi reads it (leading white space, a sign,
// digits up to the first other character, 0 without digits); empty when it does not fit
// 32 bits.
std::optional<int> leadingInteger(const QByteArray& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    constexpr std::int64_t limit = std::int64_t(std::numeric_limits<int>::max()) + 1;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        value = value * 10 + (text[i] - '0');
        if (value > limit)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}
} // namespace

QString ConvertFromFileString(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        const QChar c = text[i];
        if (c != u'\\')
        {
            result.append(c);
            continue;
        }
        if (++i == text.size())
            break; // a backslash that ends the text escapes nothing
        // An unknown escape vanishes with its character.
        for (const auto& [character, letter] : SetFile::escapes)
        {
            if (text[i] == letter)
            {
                result.append(QChar(character));
                break;
            }
        }
    }
    return result;
}

std::optional<std::pair<bool, QString>> ParseLine(const QString& line)
{
    const qsizetype equals = line.indexOf(u'=');
    const qsizetype semicolon = line.lastIndexOf(u';');
    if (equals < 0 || semicolon < 0)
        return std::nullopt;
    const qsizetype size = line.size();

    // First character of the value after the "=" (it may be the ";" itself, or the end of
    // the line when the ";" comes before the "=").
    qsizetype first = equals + 1;
    while (first < size && line[first] == u' ')
        ++first;
    // Last character before the ";"; the first character of the line when only blanks lie
    // between them.
    qsizetype last = 0;
    for (qsizetype i = semicolon - 1; i >= 1; --i)
    {
        if (line[i] != u' ')
        {
            last = i;
            break;
        }
    }

    const bool text = line[last] == u'"';
    const qsizetype start = first < size && line[first] == u'"' ? first + 1 : first;
    const qsizetype end = text ? last - 1 : last;
    QString value;
    if (end >= start)
        value = line.mid(start, end - start + 1);
    else if (end < start - 1)
        value = line.mid(start); // the value runs to the end of the line
    if (text)
        return std::make_pair(true, ConvertFromFileString(value));
    return std::make_pair(false, value);
}

void AddParameter(C_DataSetParameter& parameters, const std::string& name, const QString& line)
{
    const auto parsed = ParseLine(line);
    if (!parsed)
        return;
    if (parsed->first)
    {
        if (parameters.Has(name))
            parameters.SetValue(name, parsed->second);
        else
            parameters.Add(name, parsed->second);
        return;
    }
    const QByteArray number = parsed->second.toLatin1();
    const std::optional<int> integer = leadingInteger(number);
    if (!parameters.Has(name))
    {
        if (integer)
            parameters.Add(name, *integer);
    }
    else if (parameters.IsDouble(name))
    {
        parameters.SetValue(name, RTE::StringToDoubleC(number.constData(), nullptr));
    }
    else if (integer)
    {
        parameters.SetValue(name, *integer);
    }
}

QString SetFile::tooLargeForAParameterFile(qint64 size)
{
    return QStringLiteral("it holds %1 bytes, more than a parameter file can (%2)")
        .arg(size)
        .arg(SetFile::largestParameterFile);
}

void SetFile::throwParameterFileTooLarge(const QString& setFilePath, const QString& why)
{
    RTE_THROW(RTE::FileVerificationFailed,
              QStringLiteral("The file '%1' can't be read as a set's parameter file: %2").arg(setFilePath, why),
              setFilePath, 0);
}

SetFile::ParameterFileBytes SetFile::readParameterFileBytes(const QString& setFilePath, QByteArray& content,
                                                            QString* why)
{
    content.clear();
    const auto tooLarge = [&content, why](const QString& reason) {
        content.clear();
        if (why)
            *why = reason;
        return ParameterFileBytes::TooLarge;
    };
    QFile file(RTE::FileSystem::FixPath(setFilePath));
    if (!openRegularFile(file))
        return ParameterFileBytes::NotOpened;
    const qint64 size = file.size();
    if (size > largestParameterFile)
        return tooLarge(tooLargeForAParameterFile(size));
    // The file may grow meanwhile: what is read is counted again, and reading stops one
    // byte past the limit.
    content = file.read(size + 1);
    constexpr qint64 chunk = qint64(1) << 20;
    while (content.size() <= largestParameterFile && file.error() == QFileDevice::NoError)
    {
        const QByteArray more = file.read(std::min(chunk, largestParameterFile + 1 - content.size()));
        if (more.isEmpty())
            break; // the end, or a read error that ends the file
        content += more;
    }
    if (content.size() > largestParameterFile)
        return tooLarge(QStringLiteral("it holds more bytes than a parameter file can (%1)").arg(largestParameterFile));
    for (qsizetype start = 0; start < content.size();)
    {
        qsizetype end = content.indexOf('\n', start);
        if (end < 0)
            end = content.size();
        if (end - start > longestParameterLine)
            return tooLarge(QStringLiteral("a line of it is longer than a parameter line can be (%1 bytes)")
                                .arg(longestParameterLine));
        start = end + 1;
    }
    return file.error() == QFileDevice::NoError ? ParameterFileBytes::Read : ParameterFileBytes::ReadFailed;
}

namespace
{
//! Calls the function with every line of the bytes, as SetFile::forEachLine reads a file.
void forEachLineOf(QByteArray& content, const std::function<void(QByteArray& line)>& function)
{
    QBuffer buffer(&content);
    buffer.open(QIODevice::ReadOnly);
    SetFile::forEachLine(buffer, function);
}

//! Adds every parameter line of the bytes to the parameters.
void addParameterLines(QByteArray& content, C_DataSetParameter& parameters)
{
    forEachLineOf(content, [&parameters](QByteArray& line) {
        if (!SetFile::isParameterLine(line))
            return;
        const QByteArrayView name = SetFile::lineName(line);
        AddParameter(parameters, std::string(name.data(), static_cast<std::size_t>(name.size())),
                     QString::fromUtf8(line));
    });
}
} // namespace

bool C_SetUtilities::HoldsNoSetParameters(const QString& setFilePath)
{
    // Only a parameter line proves a parameter file: the header and group lines this
    // library writes first prove nothing alone (anyone can type them), and an empty file
    // holds nothing of a set. The library never writes a parameter file without parameter
    // lines, and replaces one only whole.
    QByteArray content;
    const SetFile::ParameterFileBytes read = SetFile::readParameterFileBytes(setFilePath, content);
    if (read == SetFile::ParameterFileBytes::NotOpened || read == SetFile::ParameterFileBytes::TooLarge)
        return false;
    bool parameterLine = false;
    forEachLineOf(content, [&parameterLine](QByteArray& line) {
        parameterLine = parameterLine || SetFile::isParameterLine(line);
    });
    return !parameterLine;
}

bool SetFile::parameterFileAt(const QString& setPath)
{
    const QString file = setPath + QStringLiteral(".set");
    return RTE::FileSystem::Exists(file) && !C_SetUtilities::HoldsNoSetParameters(file);
}

bool C_SetUtilities::ReadSetGroupVariables(const QString& setFilePath, C_DataSetParameter& parameters)
{
    QByteArray content;
    QString why;
    switch (SetFile::readParameterFileBytes(setFilePath, content, &why))
    {
    case SetFile::ParameterFileBytes::NotOpened:
        return false;
    case SetFile::ParameterFileBytes::TooLarge:
        SetFile::throwParameterFileTooLarge(setFilePath, why);
    case SetFile::ParameterFileBytes::Read:
    case SetFile::ParameterFileBytes::ReadFailed:
        break;
    }
    addParameterLines(content, parameters);
    return true;
}

bool SetFile::readParameterFileWithinLimits(const QString& setFilePath, C_DataSetParameter& parameters, QString* why)
{
    QByteArray content;
    const ParameterFileBytes read = readParameterFileBytes(setFilePath, content, why);
    if (read == ParameterFileBytes::NotOpened || read == ParameterFileBytes::TooLarge)
        return false;
    addParameterLines(content, parameters);
    return true;
}
} // namespace SetApi
