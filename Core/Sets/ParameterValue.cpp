/*
 * Holds one parameter value under a type tag and converts it on request to a number, a text or a
 * list of either. Every SetValue clears the whole object through reset before it fills the one
 * field that belongs to the new type, and the conversions switch on that tag to pick the field.
 * They share the helpers at the top, so single values and list entries follow the same rules for
 * range and failure. The parameter list at the end looks values up by name.
 */
#include "Core/Sets/ParameterValue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace SetApi
{
namespace
{
constexpr int intMin = std::numeric_limits<int>::min();
constexpr int intMax = std::numeric_limits<int>::max();

// Cuts off the fraction and clamps to the int range: 2.9 gives 2, -2.9 gives -2, 3e9 gives
// 2147483647. The limits are tested before the cast because casting a double outside the range of
// int is undefined behaviour; NaN fails every comparison, so it has its own test and gives the
// lowest int.
int saturated(double value)
{
    if (std::isnan(value) || value <= static_cast<double>(intMin))
        return intMin;
    if (value >= static_cast<double>(intMax))
        return intMax;
    return static_cast<int>(value);
}

// A base-10 number that fits 32 bits; 0 and false otherwise.
int textToInt(const QString& text, bool& ok)
{
    // Parsing in 64 bits lets the range test see numbers too large for int. "3000000000" parses
    // but is then refused, giving 0 and false, whereas the double 3e9 is clamped and counts as a
    // success.
    const qlonglong value = text.toLongLong(&ok, 10);
    ok = ok && value >= intMin && value <= intMax;
    return ok ? static_cast<int>(value) : 0;
}

double textToDouble(const QString& text, bool& ok)
{
    const double value = text.toDouble(&ok);
    return ok ? value : 0.0;
}

QString intText(int value)
{
    return QString::number(value);
}

// Six significant digits, so text does not carry a double exactly: 1234567.0 becomes
// "1.23457e+06", and reading it back gives 1234570.
QString doubleText(double value)
{
    return QString::number(value, 'g', 6);
}

// The conversions work on a local flag and store it here once at the end, so callers may pass null
// when the outcome does not matter.
void report(bool* ok, bool value)
{
    if (ok != nullptr)
        *ok = value;
}

// Converts entry by entry, keeping order and length. Out must be named by the caller; the cast in
// reserve bridges the different size types of QList and std::vector.
template <typename Out, typename In, typename Convert>
Out convertAll(const In& values, Convert convert)
{
    Out result;
    result.reserve(static_cast<typename Out::size_type>(values.size()));
    for (const auto& value : values)
        result.push_back(convert(value));
    return result;
}
} // namespace

ParameterValue::ParameterValue(int value)
{
    SetValue(value);
}

ParameterValue::ParameterValue(double value)
{
    SetValue(value);
}

ParameterValue::ParameterValue(const QString& value)
{
    SetValue(value);
}

ParameterValue::ParameterValue(const std::vector<int>& value)
{
    SetValue(value);
}

ParameterValue::ParameterValue(const std::vector<double>& value)
{
    SetValue(value);
}

ParameterValue::ParameterValue(const QList<QString>& value)
{
    SetValue(value);
}

ParameterValue::ParameterValue(const std::vector<QString>& value)
{
    SetValue(value);
}

// Returns the stored list without converting: after SetValue(5) it is empty, while ToStringVector
// gives the one text "5".
std::vector<QString> ParameterValue::GetStringVector() const
{
    return {m_stringList.begin(), m_stringList.end()};
}

// Assigning a default value drops the content of every field, so nothing of an earlier type
// remains. It also wipes whatever a reference into this object points to, so the setters must save
// such arguments before calling it.
void ParameterValue::reset(int type)
{
    *this = ParameterValue();
    m_valid = true;
    m_type = type;
}

void ParameterValue::SetValue(int value)
{
    reset(IntValue);
    m_int = value;
}

void ParameterValue::SetValue(double value)
{
    reset(DoubleValue);
    m_double = value;
}

void ParameterValue::SetValue(const QString& value)
{
    // The argument may be a member of this value: copy it before the reset.
    QString copy = value;
    reset(StringValue);
    m_string = std::move(copy);
}

void ParameterValue::SetValue(const std::vector<int>& value)
{
    std::vector<int> copy = value;
    reset(IntListValue);
    m_intList = std::move(copy);
}

void ParameterValue::SetValue(const std::vector<double>& value)
{
    std::vector<double> copy = value;
    reset(DoubleListValue);
    m_doubleList = std::move(copy);
}

void ParameterValue::SetValue(const QList<QString>& value)
{
    QList<QString> copy = value;
    reset(StringListValue);
    m_stringList = std::move(copy);
}

void ParameterValue::SetValue(const std::vector<QString>& value)
{
    // Building the QList is already the copy that must exist before the reset; both string list
    // overloads end in the same field and type.
    QList<QString> copy(value.begin(), value.end());
    reset(StringListValue);
    m_stringList = std::move(copy);
}

// A list is represented by its first entry, and an empty list fails. Failure gives 0, which only
// ok can tell from a real 0. Clamping a double is no failure: 1e20 gives 2147483647 with ok true.
int ParameterValue::ToInt(bool* ok) const
{
    bool success = true;
    int result = 0;
    switch (m_type)
    {
    case IntValue:
        result = m_int;
        break;
    case DoubleValue:
        result = saturated(m_double);
        break;
    case StringValue:
        result = textToInt(m_string, success);
        break;
    case IntListValue:
        success = !m_intList.empty();
        result = success ? m_intList.front() : 0;
        break;
    case DoubleListValue:
        success = !m_doubleList.empty();
        result = success ? saturated(m_doubleList.front()) : 0;
        break;
    case StringListValue:
        success = !m_stringList.isEmpty();
        // The condition reads the flag before textToInt overwrites it, so a non-empty list whose
        // first text is no number still ends as a failure.
        result = success ? textToInt(m_stringList.front(), success) : 0;
        break;
    default:
        success = false;
        break;
    }
    report(ok, success);
    return result;
}

double ParameterValue::ToDouble(bool* ok) const
{
    bool success = true;
    double result = 0.0;
    switch (m_type)
    {
    case IntValue:
        result = m_int;
        break;
    case DoubleValue:
        result = m_double;
        break;
    case StringValue:
        result = textToDouble(m_string, success);
        break;
    case IntListValue:
        success = !m_intList.empty();
        result = success ? m_intList.front() : 0.0;
        break;
    case DoubleListValue:
        success = !m_doubleList.empty();
        result = success ? m_doubleList.front() : 0.0;
        break;
    case StringListValue:
        success = !m_stringList.isEmpty();
        result = success ? textToDouble(m_stringList.front(), success) : 0.0;
        break;
    default:
        success = false;
        break;
    }
    report(ok, success);
    return result;
}

// Doubles go through the six-digit form, so 0.12345678 gives "0.123457". Failure gives a null
// text, for an empty list as for a value without a known type.
QString ParameterValue::ToString(bool* ok) const
{
    bool success = true;
    QString result;
    switch (m_type)
    {
    case IntValue:
        result = intText(m_int);
        break;
    case DoubleValue:
        result = doubleText(m_double);
        break;
    case StringValue:
        result = m_string;
        break;
    case IntListValue:
        success = !m_intList.empty();
        if (success)
            result = intText(m_intList.front());
        break;
    case DoubleListValue:
        success = !m_doubleList.empty();
        if (success)
            result = doubleText(m_doubleList.front());
        break;
    case StringListValue:
        success = !m_stringList.isEmpty();
        if (success)
            result = m_stringList.front();
        break;
    default:
        success = false;
        break;
    }
    report(ok, success);
    return result;
}

// A single value becomes a list of one. An unreadable single text still gives one entry, {0}, with
// ok false, while an empty list gives an empty vector and false.
std::vector<int> ParameterValue::ToIntVector(bool* ok) const
{
    bool success = true;
    std::vector<int> result;
    switch (m_type)
    {
    case IntValue:
        result = {m_int};
        break;
    case DoubleValue:
        result = {saturated(m_double)};
        break;
    case StringValue:
        result = {textToInt(m_string, success)};
        break;
    case IntListValue:
        success = !m_intList.empty();
        result = m_intList;
        break;
    case DoubleListValue:
        success = !m_doubleList.empty();
        result = convertAll<std::vector<int>>(m_doubleList, saturated);
        break;
    case StringListValue:
        success = !m_stringList.isEmpty();
        // Bad entries become 0 and keep their place: "1", "x", "3" gives {1, 0, 3} with ok false.
        // Each text needs its own flag, since textToInt overwrites the one it gets and a later
        // good entry would hide an earlier failure.
        result = convertAll<std::vector<int>>(m_stringList, [&success](const QString& text) {
            bool converted = false;
            const int value = textToInt(text, converted);
            success = success && converted;
            return value;
        });
        break;
    default:
        success = false;
        break;
    }
    report(ok, success);
    return result;
}

std::vector<double> ParameterValue::ToDoubleVector(bool* ok) const
{
    bool success = true;
    std::vector<double> result;
    switch (m_type)
    {
    case IntValue:
        result = {static_cast<double>(m_int)};
        break;
    case DoubleValue:
        result = {m_double};
        break;
    case StringValue:
        result = {textToDouble(m_string, success)};
        break;
    case IntListValue:
        success = !m_intList.empty();
        result = convertAll<std::vector<double>>(m_intList, [](int value) { return static_cast<double>(value); });
        break;
    case DoubleListValue:
        success = !m_doubleList.empty();
        result = m_doubleList;
        break;
    case StringListValue:
        success = !m_stringList.isEmpty();
        // As for ints, one unreadable text turns ok false for the whole list but leaves the other
        // entries converted and in position.
        result = convertAll<std::vector<double>>(m_stringList, [&success](const QString& text) {
            bool converted = false;
            const double value = textToDouble(text, converted);
            success = success && converted;
            return value;
        });
        break;
    default:
        success = false;
        break;
    }
    report(ok, success);
    return result;
}

// Numbers become text by the same helpers as in ToString, so list entries look the same as single
// values.
QList<QString> ParameterValue::ToStringList(bool* ok) const
{
    bool success = true;
    QList<QString> result;
    switch (m_type)
    {
    case IntValue:
        result = {intText(m_int)};
        break;
    case DoubleValue:
        result = {doubleText(m_double)};
        break;
    case StringValue:
        result = {m_string};
        break;
    case IntListValue:
        success = !m_intList.empty();
        result = convertAll<QList<QString>>(m_intList, intText);
        break;
    case DoubleListValue:
        success = !m_doubleList.empty();
        result = convertAll<QList<QString>>(m_doubleList, doubleText);
        break;
    case StringListValue:
        success = !m_stringList.isEmpty();
        result = m_stringList;
        break;
    default:
        success = false;
        break;
    }
    // A failed conversion gives one empty text, not an empty list.
    if (!success)
        result = {QString()};
    // A stored empty text also gives a list of one empty text, but with ok true; only the flag
    // separates it from a failure.
    report(ok, success);
    return result;
}

std::vector<QString> ParameterValue::ToStringVector(bool* ok) const
{
    const QList<QString> list = ToStringList(ok);
    return {list.begin(), list.end()};
}

ParameterValue ParameterList::GetValue(const QString& name) const
{
    // The first entry with the name wins if there are duplicates. An unknown name gives a
    // default-constructed value rather than an error; Exists tells the two cases apart.
    const auto found = std::find_if(begin(), end(), [&name](const Parameter& p) { return p.name == name; });
    return found == end() ? ParameterValue() : found->value;
}

bool ParameterList::Exists(const QString& name) const
{
    return std::any_of(begin(), end(), [&name](const Parameter& p) { return p.name == name; });
}
} // namespace SetApi
