#include "Buffer2File.IM7/Container/SCScale.h"

#include "Buffer2File.IM7/Container/LeadingNumbers.h"

#include "Utils/StringConversion.h"

#include <QStringList>

#include <charconv>
#include <climits>
#include <cmath>
#include <string_view>

namespace BufferApi
{
namespace
{
std::string generalText(double value, int precision)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, precision);
    return std::string(text, result.ptr);
}

//! Reads the two numbers at the start of the text the way "%lf %lf" scans them in the C
//! locale: white space before each number is skipped and each number ends at the first
//! character that cannot continue it. A number that cannot be read gives 0 (and so does
//! the second when the first cannot be read).
void readTwoNumbers(std::string_view text, double& first, double& second)
{
    std::size_t used = 0;
    first = IM7Container::LeadingDouble(text, &used);
    second = used > 0 ? IM7Container::LeadingDouble(text.substr(used)) : 0.0;
}

//! The zero-terminated string at text[position], never looking at text[size] or beyond;
//! moves position past its terminating zero. Empty when position is not below size.
std::string_view nextString(const char* text, std::size_t size, std::size_t& position)
{
    if (position >= size)
        return {};
    std::size_t end = position;
    while (end < size && text[end] != '\0')
        ++end;
    const std::string_view piece(text + position, end - position);
    position = end < size ? end + 1 : size;
    return piece;
}

QString fromLatin1(std::string_view bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
} // namespace

SCScale::SCScale() : Hn::LinearScale(1.0, 0.0, QStringLiteral("pixel"), QString()) {}

SCScale::SCScale(const Hn::LinearScale& scale) : Hn::LinearScale(scale) {}

std::string SCScale::FormatNumber(double value)
{
    std::string text = generalText(value, 6);
    if (!std::isfinite(value))
        return text;
    // Six digits lose the value of factors and offsets that need more (for example the
    // offset 1234567.891 would read back as 1234570); such values get the digits they need.
    for (int precision = 7; precision <= 17; ++precision)
    {
        double back = 0.0;
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), back);
        if (parsed.ec == std::errc() && back == value)
            break;
        text = generalText(value, precision);
    }
    return text;
}

void SCScale::Read(const QString& text)
{
    if (text.isEmpty())
        return;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    // Lines that are missing read as empty lines.
    const auto line = [&lines](qsizetype index) { return index < lines.size() ? lines[index] : QString(); };
    // QString::toDouble reads in the C locale and gives 0 for a text that is no number.
    setFactor(line(0).toDouble());
    setOffset(line(1).toDouble());
    setUnit(line(2));
    setDescription(line(3));
    ApplyBufferLibStyleOnUnit();
}

void SCScale::Read(const char* text)
{
    // The caller vouches for the terminating zeros; the scan stops at them.
    Read(text, std::size_t(-1));
}

void SCScale::Read(const char* text, std::size_t size)
{
    if (text == nullptr || size == 0 || text[0] == '\0')
        return;
    std::size_t position = 0;
    const std::string_view head = nextString(text, size, position);
    double factor = 0.0;
    double offset = 0.0;
    readTwoNumbers(head, factor, offset);

    std::string_view unit;
    std::string_view description;
    const std::size_t firstNewline = head.find('\n');
    if (firstNewline == std::string_view::npos)
    {
        // Zero-separated: unit and description follow as zero-terminated strings.
        unit = nextString(text, size, position);
        description = nextString(text, size, position);
    }
    else
    {
        // Line-separated: the third line is the unit, the fourth the description.
        const std::size_t secondNewline = head.find('\n', firstNewline + 1);
        if (secondNewline != std::string_view::npos)
        {
            std::string_view rest = head.substr(secondNewline + 1);
            const std::size_t unitEnd = rest.find('\n');
            unit = rest.substr(0, unitEnd);
            if (unitEnd != std::string_view::npos)
            {
                rest = rest.substr(unitEnd + 1);
                description = rest.substr(0, rest.find('\n'));
            }
        }
    }
    setFactor(factor);
    setOffset(offset);
    setUnit(fromLatin1(unit));
    setDescription(fromLatin1(description));
    ApplyBufferLibStyleOnUnit();
}

QString SCScale::ToString() const
{
    return QString::fromLatin1(FormatNumber(getFactor())) + QLatin1Char('\n') +
           QString::fromLatin1(FormatNumber(getOffset())) + QLatin1Char('\n') + getUnit() + QLatin1Char('\n') +
           getDescription();
}

std::string SCScale::ToZeroSeparated() const
{
    std::string text = FormatNumber(getFactor());
    text += ' ';
    text += FormatNumber(getOffset());
    text += '\0';
    // Latin-1, cut at a zero character: a zero inside the unit would end it early and
    // shift the description.
    text += Hn::toStdString(getUnit());
    text += '\0';
    text += Hn::toStdString(getDescription());
    text += '\0';
    return text;
}

int SCScale::Write(char* buffer, int size) const
{
    const std::string text = ToZeroSeparated();
    if (text.size() > std::size_t(INT_MAX))
        return -INT_MAX;
    const int length = static_cast<int>(text.size());
    if (buffer == nullptr || size < length)
        return -length;
    text.copy(buffer, text.size());
    return length;
}

void SCScale::ApplyBufferLibStyleOnUnit()
{
    QString unit = getUnit();
    unit.remove(QLatin1Char('['));
    unit.remove(QLatin1Char(']'));
    setUnit(unit);
}
} // namespace BufferApi
