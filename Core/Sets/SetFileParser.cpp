/*
 * Turns ".set" text into ordered groups of typed values and back, so that lines nobody changed
 * come out as they were read. ParseSetFile sorts each line into the comment, the leading lines, a
 * group or a line of a group, and typedValue picks the type of a value. Two vectors run side by
 * side: m_groups holds the parameters, m_groupLines the lines to repeat, and the n-th parameter
 * line of a group belongs to the n-th entry of its parameter list. Lookups read m_groups alone;
 * setValue, appendParameter and RemoveParameter must change both and set m_modified. writeText
 * walks the two together, and the destructor writes a changed parser that has a path.
 */
#include "Core/Sets/SetFileParser.h"

#include "Core/Common/Exception.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/SetFileFormat.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/RegularFile.h"

#include <QBuffer>

#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <limits>

namespace SetApi
{
namespace
{
const QString groupPrefix = QStringLiteral("#GROUP");
const QString commentMarker = QStringLiteral("//");

// The refusals name the class as their location.
[[noreturn]] void refuse(const QString& message, unsigned int line)
{
    RTE::VerificationFailed error(message);
    error.setLocation(QStringLiteral("SetFileParser"), line);
    error.log();
    throw error;
}

// White space as the parser's patterns see it: ASCII only.
bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// ASCII digits only; QChar::isDigit would also take the digits of other scripts.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isNameCharacter(QChar c)
{
    return isDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool holdsSpace(const QString& text)
{
    return std::any_of(text.begin(), text.end(), isSpace);
}

// Gives the index of the first character at or after i that is no digit. When there is no digit at
// i it returns i itself, which is how the callers notice that digits are missing.
qsizetype skipDigits(const QString& text, qsizetype i)
{
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i;
}

// "-?\d+", the whole text.
bool isIntegerText(const QString& text)
{
    const qsizetype start = text.startsWith(u'-') ? 1 : 0;
    return text.size() > start && skipDigits(text, start) == text.size();
}

// "[-+]?\d*\.?\d+([eE][-+]?\d+)?", the whole text.
bool isFloatingPointText(const QString& text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    qsizetype end = skipDigits(text, i);
    bool digits = end > i;
    if (end < text.size() && text[end] == u'.')
    {
        i = end + 1;
        end = skipDigits(text, i);
        digits = end > i;
    }
    if (!digits)
        return false;
    if (end < text.size() && (text[end] == u'e' || text[end] == u'E'))
    {
        i = end + 1;
        if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
            ++i;
        end = skipDigits(text, i);
        if (end == i)
            return false;
    }
    return end == text.size();
}

// Somewhere in the line a name of letters, digits and "_", white space, an "=" and, later,
// a ";" (the pattern "([a-zA-Z0-9_]+)\s*=\s*(.*);").
bool isParameterLine(const QString& line)
{
    const qsizetype lastSemicolon = line.lastIndexOf(u';');
    for (qsizetype equals = line.indexOf(u'='); equals >= 0 && equals < lastSemicolon;
         equals = line.indexOf(u'=', equals + 1))
    {
        qsizetype before = equals - 1;
        while (before >= 0 && isSpace(line[before]))
            --before;
        if (before >= 0 && isNameCharacter(line[before]))
            return true;
    }
    return false;
}

// A "{" and optional white space, a double quote, any text, a double quote, an optional
// comma, optional white space and a "}".
bool isStringListText(const QString& text)
{
    if (text.size() < 2 || !text.startsWith(u'{') || !text.endsWith(u'}'))
        return false;
    qsizetype first = 1;
    while (first < text.size() - 1 && isSpace(text[first]))
        ++first;
    qsizetype last = text.size() - 2;
    while (last > first && isSpace(text[last]))
        --last;
    if (last > first && text[last] == u',')
        --last;
    // The two quotes must be different characters: for '{ " }' both indexes meet at 2 and the text
    // is refused, while '{ "" }' gives 2 and 3 and passes as a list of one empty text.
    return last > first && text[first] == u'"' && text[last] == u'"';
}

// Expects text that isIntegerText accepted. The detour over 64 bits lets "3000000000" be converted
// and then caught by the range check; longer numbers clear ok. Both end as 0.
int integerValue(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(value);
}

// The order of the tests decides the type. Ints come first because the double pattern also accepts
// them: "5" becomes an int, "+5" a double, since the int pattern knows no plus sign. An oversized
// int stays an int of value 0 and does not move on to double.
ParameterValue typedValue(const QString& text)
{
    if (isIntegerText(text))
        return ParameterValue(integerValue(text));
    if (isFloatingPointText(text))
        return ParameterValue(text.toDouble());
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        return ParameterValue(ConvertFromFileString(text.mid(1, text.size() - 2)));
    if (text.size() >= 2 && text.startsWith(u'{') && text.endsWith(u'}'))
    {
        // The separator is exactly a comma and one space, so "{ 1,2 }" is the single part "1,2"
        // and gets no type. A mixed list such as "{ 1, 2.5 }" fails the int test and becomes a
        // list of doubles. For "{ }" split returns one empty part, which fits neither pattern, so
        // an empty list gets no type either.
        const QStringList parts = text.mid(1, text.size() - 2).trimmed().split(QStringLiteral(", "));
        if (std::all_of(parts.begin(), parts.end(), isIntegerText))
        {
            std::vector<int> values;
            for (const QString& part : parts)
                values.push_back(integerValue(part));
            return ParameterValue(values);
        }
        if (std::all_of(parts.begin(), parts.end(), isFloatingPointText))
        {
            std::vector<double> values;
            for (const QString& part : parts)
                values.push_back(part.toDouble());
            return ParameterValue(values);
        }
    }
    if (isStringListText(text))
    {
        const QString inner = text.mid(1, text.size() - 2).trimmed();
        QList<QString> items = inner.mid(1, inner.size() - 2).split(QStringLiteral("\", \""));
        for (QString& item : items)
            item = ConvertFromFileString(item);
        return ParameterValue(items);
    }
    return ParameterValue();
}

// Tab, line feed, form feed, carriage return and backslash escaped; a double quote stays.
QString escaped(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text)
    {
        switch (c.unicode())
        {
        case u'\t':
            result += QStringLiteral("\\t");
            break;
        case u'\n':
            result += QStringLiteral("\\n");
            break;
        case u'\f':
            result += QStringLiteral("\\f");
            break;
        case u'\r':
            result += QStringLiteral("\\r");
            break;
        // Doubled so that a backslash in the text is not taken for the start of an escape on
        // reading: C:\new is written as C:\\new, where a single backslash would turn "\n" into a
        // line feed.
        case u'\\':
            result += QStringLiteral("\\\\");
            break;
        default:
            result += c;
            break;
        }
    }
    return result;
}

QString quoted(const QString& text)
{
    return u'"' + escaped(text) + u'"';
}

// Calls format on each item and joins the results as "{ 1, 2 }". The separator must stay the same
// as the one typedValue splits at, or written lists are no longer recognised.
template <typename List, typename Format>
QString listText(const List& values, Format format)
{
    QStringList parts;
    for (const auto& value : values)
        parts.append(format(value));
    return QStringLiteral("{ ") + parts.join(QStringLiteral(", ")) + QStringLiteral(" }");
}

// Six significant digits: 1234567.0 becomes "1.23457e+06". A whole value such as 2.0 becomes "2",
// which typedValue reads back as an int.
QString doubleText(double value)
{
    return QString::number(value, 'g', 6);
}

// Needed only for parameters whose value was set or appended. A value read without a type keeps
// its line as read, so it is not rebuilt here.
QString valueText(const ParameterValue& value)
{
    switch (value.GetType())
    {
    case ParameterValue::IntValue:
        return QString::number(value.GetInt());
    case ParameterValue::DoubleValue:
        return doubleText(value.GetDouble());
    case ParameterValue::StringValue:
        return quoted(value.GetString());
    case ParameterValue::IntListValue:
        return listText(value.GetIntVector(), [](int v) { return QString::number(v); });
    case ParameterValue::DoubleListValue:
        return listText(value.GetDoubleVector(), doubleText);
    case ParameterValue::StringListValue:
        return listText(value.GetStringList(), quoted);
    default:
        return QString();
    }
}

// trimmed() also strips white space outside ASCII, unlike isSpace. writeText and appendParameter
// both use this test, so they agree on where the empty end of a group begins.
bool isBlank(const QString& line)
{
    return line.trimmed().isEmpty();
}

void checkName(const QString& name, unsigned int emptyLine, unsigned int spaceLine)
{
    if (name.isEmpty())
        refuse(QStringLiteral("parameter name must not be empty"), emptyLine);
    if (holdsSpace(name))
        refuse(QStringLiteral("parameter name must not contain whitespace characters"), spaceLine);
}
} // namespace

// m_path stays unset, which makes Write() return false and the destructor do nothing.
SetFileParser::SetFileParser(QTextStream& stream)
{
    if (stream.atEnd())
        refuse(QStringLiteral("Cannot read from stream: no more data available."), 399);
    ParseSetFile(stream);
}

SetFileParser::SetFileParser(const QString& path) : m_path(path)
{
    QByteArray content;
    QString why;
    switch (SetFile::readParameterFileBytes(path, content, &why))
    {
    // The parser is empty but m_path is already set, so parameters appended later are written to
    // this path.
    case SetFile::ParameterFileBytes::NotOpened:
        return;
    case SetFile::ParameterFileBytes::TooLarge:
        // There is no break here: the case relies on this call throwing.
        SetFile::throwParameterFileTooLarge(path, why);
    case SetFile::ParameterFileBytes::Read:
    case SetFile::ParameterFileBytes::ReadFailed:
        break;
    }
    // The buffer refers to content without copying it, so content must outlive the buffer, and the
    // buffer the stream. The order of declaration sees to that.
    QBuffer file(&content);
    file.open(QIODevice::ReadOnly | QIODevice::Text);
    QTextStream stream(&file);
    ParseSetFile(stream);
}

SetFileParser::~SetFileParser()
{
    if (!m_modified || !m_path)
        return;
    // An exception that leaves a destructor ends the program, so failures are logged instead. A
    // false result from Write() is logged the same way, as an error naming the path.
    try
    {
        if (!Write())
            logCaughtException(RTE::FileWriteError(*m_path));
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
    }
    catch (...)
    {
        // A destructor passes nothing on.
    }
}

// May run again on a parser that already holds groups: lines ahead of the first "#GROUP" of the
// new text then go to the last group there is. m_modified is not touched, so merely loading a file
// does not cause a write on destruction.
void SetFileParser::ParseSetFile(QTextStream& stream)
{
    while (!stream.atEnd())
    {
        QString raw = stream.readLine();
        // A carriage return that ends a line would be read as part of its line end when
        // the line is written again.
        while (raw.endsWith(u'\r'))
            raw.chop(1);
        // Matching uses the trimmed line, while raw keeps the indentation for the writer.
        const QString line = raw.trimmed();
        // Tested before the parameter pattern, so a first comment like "// a = 1;" is not taken
        // for a parameter. A bare "//" leaves m_comment empty, and the next such line can still
        // become the comment.
        if (m_comment.isEmpty() && line.startsWith(commentMarker))
        {
            m_comment = line.mid(commentMarker.size()).trimmed();
            continue;
        }
        if (line.startsWith(groupPrefix))
        {
            // Both vectors grow together, because the code uses one index for both.
            m_groupLines.emplace_back();
            m_groups.push_back({line.mid(groupPrefix.size()).trimmed(), {}});
            continue;
        }
        // Without a group there is nowhere to put a parameter, so even a line like "a = 1;" is
        // only kept as text here and cannot be queried.
        if (m_groups.empty())
        {
            m_leadingLines.push_back(raw);
            continue;
        }
        if (!isParameterLine(line))
        {
            m_groupLines.back().push_back({false, raw});
            continue;
        }
        // Split at the first "=", so the value may contain more of them. Only one final ";" is
        // removed: 's = "x=y;";' gives the name s and the text x=y; with its semicolon.
        const qsizetype equals = line.indexOf(u'=');
        QString value = line.mid(equals + 1).trimmed();
        if (value.endsWith(u';'))
            value.chop(1);
        m_groups.back().parameters.push_back({line.left(equals).trimmed(), typedValue(value)});
        m_groupLines.back().push_back({true, raw});
    }
}

bool SetFileParser::Write()
{
    if (!m_path)
        return false;
    // The whole text is built in memory before the file is touched. The block ends the stream
    // first, so that nothing is left in it when text is converted.
    QString text;
    {
        QTextStream stream(&text);
        writeText(stream);
    }
    if (!SetFile::replaceFile(*m_path, text.toUtf8()))
        return false;
    // Cleared only after success; after a failed write the flag stays set and the destructor tries
    // once more.
    m_modified = false;
    return true;
}

// The flag is the same one the destructor checks, so a parser with a path that is written here is
// not written to its file afterwards unless it changes again.
void SetFileParser::Write(QTextStream& stream)
{
    writeText(stream);
    m_modified = false;
}

// Writing and reading again settles: the empty lines added here are the ones skipped on the next
// pass, so they do not pile up. A group ending in three empty lines is written with one.
void SetFileParser::writeText(QTextStream& stream) const
{
    stream << commentMarker << u' ' << m_comment << u'\n' << u'\n';
    // The empty line after the comment is the writer's own.
    auto leading = std::find_if_not(m_leadingLines.begin(), m_leadingLines.end(), isBlank);
    for (; leading != m_leadingLines.end(); ++leading)
        stream << *leading << u'\n';

    for (std::size_t g = 0; g < m_groups.size(); ++g)
    {
        const ParameterGroup& group = m_groups[g];
        const std::vector<GroupLine>& lines = m_groupLines[g];
        stream << groupPrefix << u' ' << group.name << u'\n';
        // So is the empty line at the end of a group.
        auto end = lines.end();
        while (end != lines.begin() && !(end - 1)->parameter && isBlank(*(end - 1)->text))
            --end;
        // Moves on only at lines marked as parameters, so it stays on the entry the line belongs
        // to. Lines that are no parameter always have text; a parameter line without text is built
        // from its entry.
        auto parameter = group.parameters.begin();
        for (auto line = lines.begin(); line != end; ++line)
        {
            if (!line->parameter)
            {
                stream << *line->text << u'\n';
                continue;
            }
            if (line->text)
                stream << *line->text << u'\n';
            else
                stream << parameter->name << QStringLiteral(" = ") << valueText(parameter->value) << u';' << u'\n';
            ++parameter;
        }
        stream << u'\n';
    }
}

bool SetFileParser::ParameterExists(const QString& name) const
{
    return std::any_of(m_groups.begin(), m_groups.end(),
                       [&name](const ParameterGroup& group) { return group.parameters.Exists(name); });
}

ParameterValue SetFileParser::GetValue(const QString& name) const
{
    for (const ParameterGroup& group : m_groups)
    {
        if (group.parameters.Exists(name))
            return group.parameters.GetValue(name);
    }
    return ParameterValue();
}

bool SetFileParser::GroupExists(const QString& name) const
{
    return std::any_of(m_groups.begin(), m_groups.end(),
                       [&name](const ParameterGroup& group) { return group.name == name; });
}

// Returns a copy, so changes a host makes to the list do not reach the parser.
ParameterList SetFileParser::GetParameters(const QString& groupName) const
{
    const auto found = std::find_if(m_groups.begin(), m_groups.end(),
                                    [&groupName](const ParameterGroup& group) { return group.name == groupName; });
    return found == m_groups.end() ? ParameterList() : found->parameters;
}

std::vector<QString> SetFileParser::GetGroupNames() const
{
    std::vector<QString> names;
    names.reserve(m_groups.size());
    for (const ParameterGroup& group : m_groups)
        names.push_back(group.name);
    return names;
}

std::size_t SetFileParser::GetParameterCount() const
{
    return m_groups.size();
}

// All checks come before the first assignment, so a refusal leaves nothing half changed. The new
// value also brings its own type: a double set on an int parameter makes it a double. Resetting
// the text drops the indentation of the old line and whatever followed its value.
void SetFileParser::setValue(const QString& name, const ParameterValue& value)
{
    checkName(name, 365, 366);
    if (!ParameterExists(name))
        refuse(QStringLiteral("Parameter does not exist. Append a new one instead"), 367);
    for (std::size_t g = 0; g < m_groups.size(); ++g)
    {
        auto parameter = m_groups[g].parameters.begin();
        for (GroupLine& line : m_groupLines[g])
        {
            if (!line.parameter)
                continue;
            if (parameter->name == name)
            {
                parameter->value = value;
                line.text.reset(); // written from the new value from now on
            }
            ++parameter;
        }
    }
    m_modified = true;
}

void SetFileParser::appendParameter(const QString& groupName, const QString& name, const ParameterValue& value)
{
    if (groupName.isEmpty())
        refuse(QStringLiteral("group name must not be empty"), 382);
    checkName(name, 383, 384);
    if (ParameterExists(name))
        refuse(QStringLiteral("Parameter already exists"), 385);
    auto group = std::find_if(m_groups.begin(), m_groups.end(),
                              [&groupName](const ParameterGroup& g) { return g.name == groupName; });
    if (group == m_groups.end())
    {
        // Adding a group can move the storage of m_groups and invalidate iterators, so group is
        // fetched again after the push.
        m_groupLines.emplace_back();
        m_groups.push_back({groupName, {}});
        group = m_groups.end() - 1;
    }
    std::vector<GroupLine>& lines = m_groupLines[static_cast<std::size_t>(group - m_groups.begin())];
    // At the end of the group, before the empty lines that ended it as read.
    auto end = lines.end();
    while (end != lines.begin() && !(end - 1)->parameter && isBlank(*(end - 1)->text))
        --end;
    // Goes in behind the last parameter line, matching the push_back below: with a, empty, empty
    // the lines become a, b, empty, empty and the parameters a, b. Inserting ahead of another
    // parameter would pair lines with the wrong values.
    lines.insert(end, GroupLine{true, std::nullopt});
    group->parameters.push_back({name, value});
    m_modified = true;
}

void SetFileParser::RemoveParameter(const QString& name)
{
    if (name.isEmpty())
        return;
    for (std::size_t g = 0; g < m_groups.size(); ++g)
    {
        ParameterList& parameters = m_groups[g].parameters;
        std::vector<GroupLine>& lines = m_groupLines[g];
        auto parameter = parameters.begin();
        std::vector<GroupLine> kept;
        kept.reserve(lines.size());
        // The lines are filtered while the parameter list is still whole, since names are looked
        // up in it; erasing first would shift the pairing. The short circuit advances parameter at
        // parameter lines only.
        for (GroupLine& line : lines)
        {
            if (line.parameter && (parameter++)->name == name)
                continue;
            kept.push_back(std::move(line));
        }
        lines = std::move(kept);
        parameters.erase(std::remove_if(parameters.begin(), parameters.end(),
                                        [&name](const Parameter& p) { return p.name == name; }),
                         parameters.end());
    }
    if (!m_groups.empty())
        m_modified = true;
}

// The overloads differ only in the type they wrap; the checks and the change are in setValue.
void SetFileParser::SetValue(const QString& name, int value)
{
    setValue(name, ParameterValue(value));
}

void SetFileParser::SetValue(const QString& name, double value)
{
    setValue(name, ParameterValue(value));
}

void SetFileParser::SetValue(const QString& name, const QString& value)
{
    setValue(name, ParameterValue(value));
}

void SetFileParser::SetValue(const QString& name, const std::vector<int>& value)
{
    setValue(name, ParameterValue(value));
}

void SetFileParser::SetValue(const QString& name, const std::vector<double>& value)
{
    setValue(name, ParameterValue(value));
}

void SetFileParser::SetValue(const QString& name, const QList<QString>& value)
{
    setValue(name, ParameterValue(value));
}

void SetFileParser::SetValue(const QString& name, const std::vector<QString>& value)
{
    setValue(name, ParameterValue(value));
}

// As with SetValue, the argument type fixes the type of the stored value, and appendParameter does
// the rest.
void SetFileParser::AppendParameter(const QString& groupName, const QString& name, int value)
{
    appendParameter(groupName, name, ParameterValue(value));
}

void SetFileParser::AppendParameter(const QString& groupName, const QString& name, double value)
{
    appendParameter(groupName, name, ParameterValue(value));
}

void SetFileParser::AppendParameter(const QString& groupName, const QString& name, const QString& value)
{
    appendParameter(groupName, name, ParameterValue(value));
}

void SetFileParser::AppendParameter(const QString& groupName, const QString& name, const std::vector<int>& value)
{
    appendParameter(groupName, name, ParameterValue(value));
}

void SetFileParser::AppendParameter(const QString& groupName, const QString& name, const std::vector<double>& value)
{
    appendParameter(groupName, name, ParameterValue(value));
}

void SetFileParser::AppendParameter(const QString& groupName, const QString& name, const QList<QString>& value)
{
    appendParameter(groupName, name, ParameterValue(value));
}

void SetFileParser::AppendParameter(const QString& groupName, const QString& name, const std::vector<QString>& value)
{
    appendParameter(groupName, name, ParameterValue(value));
}
} // namespace SetApi
