/*
 * Holds one text, number or list in a QVariant beside a type tag, and converts between the typed,
 * text and stored forms. The tag decides how a new text is parsed and which list may be read,
 * while the type of the payload decides how a scalar is printed. Number reads of scalars go
 * through the text form and a double, then through a range-checked cast; list reads take the
 * vector straight from the variant. Parsing replaces the payload and keeps the tag, so when a
 * stored value is loaded the tag has to be set before the text.
 */
#include "Core/DataObjects/AttributeValue.h"

#include "Core/DataObjects/NumberText.h"

#include "Core/Common/Exception.h"
#include "Core/Common/Settings.h"

#include "Utils/StringConversion.h"

#include <boost/numeric/conversion/cast.hpp>

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

namespace DataObjects
{
namespace
{
//! The range-checked conversion of boost::numeric_cast; an integer read of NaN gives 0
//! (truncating NaN would be undefined).
template <typename T, typename S>
T convertNumber(S x)
{
    // Only floating-point sources read as integers need this. Otherwise the cast truncates toward
    // zero and throws when out of range: 3.9 read as int gives 3, 300 read as unsigned char throws
    // positive_overflow.
    if constexpr (std::is_integral_v<T> && std::is_floating_point_v<S>)
        if (std::isnan(x))
            return T(0);
    return boost::numeric_cast<T>(x);
}

[[noreturn]] void throwNull()
{
    RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Attribute value is null."));
}

[[noreturn]] void throwListNotConvertible()
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("List is not convertible."));
}

[[noreturn]] void throwNotConvertible()
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Not convertible"));
}

//! The bytes up to the first zero byte, one character each.
QString latin1(const std::string& bytes)
{
    return QString::fromLatin1(bytes.c_str(), static_cast<qsizetype>(std::strlen(bytes.c_str())));
}

//! A list element in the display form: the element in fixed notation with as many
//! decimals as the six-significant-digit text of its fractional part has past "0.".
template <typename T>
void appendDisplayElement(std::string& text, T element)
{
    const double x = element;
    if (std::isnan(x))
    {
        text += "nan";
        return;
    }
    // Infinity has to leave before the fraction is taken, because infinity minus its own
    // truncation is NaN.
    if (std::isinf(x))
    {
        text += x < 0 ? "-inf" : "inf";
        return;
    }
    const T fraction = std::fabs(element - std::trunc(element));
    std::array<char, 32> fractionText{};
    const auto fractionEnd = std::to_chars(fractionText.data(), fractionText.data() + fractionText.size(),
                                           double(fraction), std::chars_format::general, 6)
                                 .ptr;
    // For 12.25 the fraction prints as "0.25", four characters, so two decimals and "12.25". A
    // whole number has the fraction "0", one character, and max() turns the -1 into no decimals.
    // The fraction is taken in the element's own type, so 0.1f prints as "0.1".
    const int decimals = std::max(int(fractionEnd - fractionText.data()) - 2, 0);
    // Fixed notation of the largest double needs 309 digits before the point, so 400 characters
    // leave room for sign, point and decimals.
    std::array<char, 400> fixed{};
    const auto fixedEnd =
        std::to_chars(fixed.data(), fixed.data() + fixed.size(), x, std::chars_format::fixed, decimals).ptr;
    text.append(fixed.data(), fixedEnd);
}

//! A list element in its shortest form that reads back to the same number.
template <typename T>
void appendExactElement(std::string& text, T element)
{
    // A NaN with its sign bit set may print as "-nan"; writing the text here keeps one spelling.
    if (std::isnan(element))
    {
        text += "nan";
        return;
    }
    std::array<char, 64> buffer{};
    // The overload for T is chosen, so a float gets float digits: 0.1f gives "0.1", not the long
    // decimal expansion of the widened double.
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), element).ptr;
    text.append(buffer.data(), end);
}

// The exact flag matters for floating-point elements only; integers have one text form.
template <typename T>
QString joinList(const std::vector<T>& list, bool exact)
{
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        if (i > 0)
            text += ',';
        if constexpr (std::is_floating_point_v<T>)
        {
            if (exact)
                appendExactElement(text, list[i]);
            else
                appendDisplayElement(text, list[i]);
        }
        else
        {
            text += std::to_string(list[i]);
        }
    }
    return QString::fromLatin1(text);
}

//! A float of a C-locale text (white space around it allowed), nearest to the decimal
//! number: the shortest text of the largest float reads back as that float.
std::optional<float> parseFloat(const QString& text)
{
    const QByteArray bytes = text.trimmed().toLatin1();
    std::string_view digits(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // from_chars() takes no leading plus sign, so it is removed here. In "+-5" it stays, which
    // makes the parse fail instead of reading -5.
    if (digits.starts_with('+') && !digits.starts_with("+-"))
        digits.remove_prefix(1);
    float v = 0.0f;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // The number must fill the whole text: "1.5x" is refused, and so is "1e50", which is out of
    // range for a float.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return v;
}

//! The shortest text of a float in the form Qt gives numbers ("0.1", "1e+20").
QString floatText(float value)
{
    // Infinity and NaN have no mantissa digits to count.
    if (!std::isfinite(value))
        return QString::number(double(value));
    std::array<char, 32> digits{};
    const char* end =
        std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::scientific).ptr;
    const auto mantissa = std::string_view(digits.data(), end).find('e');
    // Counts the digits the shortest form needs and lets Qt format with that precision: 12.5f
    // prints as "1.25e+01", three digits, and 'g' with 3 gives "12.5".
    const int significant =
        int(std::count_if(digits.data(), digits.data() + mantissa, [](char c) { return c >= '0' && c <= '9'; }));
    return QString::number(double(value), 'g', significant);
}

//! One element of a list text; 0 for a part that is no number of the element type.
template <typename T>
T parseElement(const QString& part)
{
    bool ok = false;
    if constexpr (std::is_same_v<T, unsigned short>)
    {
        const uint v = part.toUInt(&ok);
        // Read as uint first and then checked, so "70000" gives 0 rather than the wrapped value
        // 4464.
        return ok && v <= std::numeric_limits<unsigned short>::max() ? static_cast<unsigned short>(v) : 0;
    }
    else if constexpr (std::is_same_v<T, int>)
    {
        const int v = part.toInt(&ok);
        return ok ? v : 0;
    }
    else if constexpr (std::is_same_v<T, float>)
    {
        // Parsed directly as a float; going through a double would round twice and could end on a
        // neighbouring float.
        return parseFloat(part).value_or(0.0f);
    }
    else
    {
        const double v = part.toDouble(&ok);
        return ok ? v : 0.0;
    }
}

template <typename T>
QVariant parseList(const QString& text)
{
    // Empty parts are kept so that later elements hold their index: "1,,3" gives 1, 0, 3.
    const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive);
    std::vector<T> list;
    list.reserve(static_cast<std::size_t>(parts.size()));
    for (const QString& part : parts)
        list.push_back(parseElement<T>(part));
    return QVariant::fromValue(list);
}

//! The text as a signed number within [low, high]; nothing when it is none.
std::optional<long long> signedIn(const QString& text, long long low, long long high)
{
    bool ok = false;
    const long long v = text.toLongLong(&ok);
    // The limits come from the caller's tag, so one parser serves all signed widths: "200" is a
    // number but gives nothing for Int8, whose high limit is 127.
    if (!ok || v < low || v > high)
        return std::nullopt;
    return v;
}

// The counterpart for unsigned tags. A text with a minus sign is no unsigned number for Qt, so
// "-1" gives nothing instead of wrapping to a huge value.
std::optional<unsigned long long> unsignedUpTo(const QString& text, unsigned long long high)
{
    bool ok = false;
    const unsigned long long v = text.toULongLong(&ok);
    if (!ok || v > high)
        return std::nullopt;
    return v;
}

// A null pointer counts as an empty list, so the loop never dereferences one: with a null on
// either side the sizes are equal only at 0.
template <typename T>
bool sameElements(const std::vector<T>* a, const std::vector<T>* b)
{
    const std::size_t na = a != nullptr ? a->size() : 0;
    const std::size_t nb = b != nullptr ? b->size() : 0;
    if (na != nb)
        return false;
    for (std::size_t i = 0; i < na; ++i)
    {
        const T x = (*a)[i];
        const T y = (*b)[i];
        if constexpr (std::is_floating_point_v<T>)
            if (std::isnan(x) && std::isnan(y))
                continue;
        if (x != y)
            return false;
    }
    return true;
}
} // namespace

AttributeValue::AttributeValue() = default;

// Byte texts are stored as std::string and Qt texts as QString under the same String tag. The
// difference lives on in the payload: toUnicode() tries UTF-8 on bytes only, and the bool read has
// separate rules for the two.
AttributeValue::AttributeValue(const char* text)
    : m_value(QVariant::fromValue(std::string(text != nullptr ? text : ""))), m_type(String)
{
}

AttributeValue::AttributeValue(const std::string& text) : m_value(QVariant::fromValue(text)), m_type(String) {}
AttributeValue::AttributeValue(const QString& text) : m_value(text), m_type(String) {}
// The 8-bit and 16-bit integers are stored as int and only the tag remembers the width. The
// variant therefore prints them as decimal numbers, and the bool read meets them as
// QMetaType::Int.
AttributeValue::AttributeValue(const signed char& value) : m_value(int(value)), m_type(Int8) {}
AttributeValue::AttributeValue(const short& value) : m_value(int(value)), m_type(Int16) {}
AttributeValue::AttributeValue(const int& value) : m_value(value), m_type(Int32) {}
AttributeValue::AttributeValue(const long long& value) : m_value(qlonglong(value)), m_type(Int64) {}
AttributeValue::AttributeValue(const unsigned char& value) : m_value(int(value)), m_type(UInt8) {}
AttributeValue::AttributeValue(const unsigned short& value) : m_value(int(value)), m_type(UInt16) {}
AttributeValue::AttributeValue(const unsigned int& value) : m_value(value), m_type(UInt32) {}
AttributeValue::AttributeValue(const unsigned long long& value) : m_value(qulonglong(value)), m_type(UInt64) {}
AttributeValue::AttributeValue(const float& value) : m_value(value), m_type(Float) {}
AttributeValue::AttributeValue(const double& value) : m_value(value), m_type(Double) {}
AttributeValue::AttributeValue(const std::vector<unsigned short>& list)
    : m_value(QVariant::fromValue(list)), m_type(UInt16List)
{
}
AttributeValue::AttributeValue(const std::vector<int>& list) : m_value(QVariant::fromValue(list)), m_type(Int32List) {}
AttributeValue::AttributeValue(const std::vector<float>& list) : m_value(QVariant::fromValue(list)), m_type(FloatList)
{
}
AttributeValue::AttributeValue(const std::vector<double>& list) : m_value(QVariant::fromValue(list)), m_type(DoubleList)
{
}

// Both the tag and the payload type must match, since constData() is untyped and the cast relies
// on it. The pointer leads into m_value and holds only until the payload is replaced or the object
// is gone.
template <typename T>
const std::vector<T>* AttributeValue::list() const
{
    if (!IsList<T>() || m_value.metaType() != QMetaType::fromType<std::vector<T>>())
        return nullptr;
    return static_cast<const std::vector<T>*>(m_value.constData());
}

bool AttributeValue::isFloatingPoint() const
{
    return m_type == Float || m_type == Double || m_type == FloatList || m_type == DoubleList;
}

std::size_t AttributeValue::Count() const
{
    if (IsScalar())
        return 1;
    std::size_t count = 0;
    // Each call requires its own tag, so at most one branch applies. Null and unknown tags match
    // none and keep the count 0.
    if (const auto* l = list<unsigned short>())
        count = l->size();
    else if (const auto* l = list<int>())
        count = l->size();
    else if (const auto* l = list<float>())
        count = l->size();
    else if (const auto* l = list<double>())
        count = l->size();
    return count;
}

std::unique_ptr<AttributeValue> AttributeValue::Clone() const
{
    return std::make_unique<AttributeValue>(*this);
}

std::string AttributeValue::scalarText() const
{
    // Byte texts are returned whole, including zero bytes, whereas toString() stops at the first
    // zero byte.
    if (m_value.metaType() == QMetaType::fromType<std::string>())
        return *static_cast<const std::string*>(m_value.constData());
    return Hn::toStdString(toString());
}

// Null is refused first, because IsList() and IsScalar() are both false for it and it would
// otherwise pass as a scalar without text. After that a list needs exactly one element, and a
// scalar is read from its text whatever its tag.
template <typename T>
T AttributeValue::value() const
{
    if (IsNull())
        throwNull();
    if (IsList())
    {
        if (Count() != 1)
            throwListNotConvertible();
        if (const auto* l = list<unsigned short>())
            return convertNumber<T>(l->front());
        if (const auto* l = list<int>())
            return convertNumber<T>(l->front());
        if (const auto* l = list<float>())
            return convertNumber<T>(l->front());
        // A count of 1 means that one of the four lists matched, and three are ruled out by now,
        // so the pointer is not null.
        return convertNumber<T>(list<double>()->front());
    }
    const std::optional<double> x = Detail::wholeNumber(scalarText());
    return x ? convertNumber<T>(*x) : T(0);
}

// The template body is visible in this file only, so every number type must be instantiated here.
// The header declares the same list as extern, and sharing one macro keeps both in step; a type
// outside the list fails at link time.
#define DATAOBJECTS_DEFINE_NUMBER_READ(T) template T AttributeValue::value<T>() const;
DATAOBJECTS_FOR_EACH_NUMBER_READ(DATAOBJECTS_DEFINE_NUMBER_READ)
#undef DATAOBJECTS_DEFINE_NUMBER_READ

template <>
bool AttributeValue::value<bool>() const
{
    if (IsNull())
        throwNull();
    if (IsList())
        throwListNotConvertible();
    // Chosen by payload type, not by tag, because a String tag may carry a QString or bytes.
    switch (m_value.typeId())
    {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return m_value.toLongLong() != 0 || m_value.toULongLong() != 0;
    case QMetaType::Float:
    case QMetaType::Double:
    {
        // Non-zero as an int or else as a float: a value too small for a float is false.
        const double x = m_value.toDouble();
        // Magnitudes from 1 up are settled before the cast, since a double such as 1e300 lies
        // outside the range of float. 1e-60 becomes 0 as a float and reads false.
        return std::fabs(x) >= 1.0 || static_cast<float>(x) != 0.0f;
    }
    case QMetaType::QString:
    {
        const QString text = m_value.toString();
        // "0.5" is no int but a non-zero float and so true; a word such as "true" parses as
        // neither and reads false.
        return text.toInt() != 0 || text.toFloat() != 0.0f;
    }
    default:
        break;
    }
    // The bytes of a byte text as boost::lexical_cast<bool> reads them: "1" after an
    // optional "+" and any number of zeros.
    const std::string bytes = scalarText();
    std::string_view text = bytes;
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // The last character is always left, so "000" shrinks to "0" and not to an empty text. "+001"
    // ends as "1" and is true, while "2" is false here although the same characters in a QString
    // are true.
    while (text.size() > 1 && text.front() == '0')
        text.remove_prefix(1);
    return text == "1";
}

// Differs from toStdString() in one point: null throws here and gives an empty text there. The
// QString read and toString() differ in the same way.
template <>
std::string AttributeValue::value<std::string>() const
{
    if (IsNull())
        throwNull();
    return toStdString();
}

template <>
QString AttributeValue::value<QString>() const
{
    if (IsNull())
        throwNull();
    return toString();
}

// Lists are returned as copies and never converted: an Int32List read as a list of double throws.
// Null also ends in "Not convertible" here, unlike in the scalar reads, because the tag test comes
// first.
#define DATAOBJECTS_ATTRIBUTE_LIST_READ(T)                                                                             \
    template <>                                                                                                        \
    std::vector<T> AttributeValue::value<std::vector<T>>() const                                                       \
    {                                                                                                                  \
        if (!IsList<T>())                                                                                              \
            throwNotConvertible();                                                                                     \
        const std::vector<T>* l = list<T>();                                                                           \
        return l != nullptr ? *l : std::vector<T>();                                                                   \
    }
DATAOBJECTS_ATTRIBUTE_LIST_READ(unsigned short)
DATAOBJECTS_ATTRIBUTE_LIST_READ(int)
DATAOBJECTS_ATTRIBUTE_LIST_READ(float)
DATAOBJECTS_ATTRIBUTE_LIST_READ(double)
#undef DATAOBJECTS_ATTRIBUTE_LIST_READ

QString AttributeValue::listText(bool exact) const
{
    // Null and unknown tags match none of the lists and give the empty text.
    if (const auto* l = list<unsigned short>())
        return joinList(*l, exact);
    if (const auto* l = list<int>())
        return joinList(*l, exact);
    if (const auto* l = list<float>())
        return joinList(*l, exact);
    if (const auto* l = list<double>())
        return joinList(*l, exact);
    return QString();
}

QString AttributeValue::toString() const
{
    if (IsScalar())
    {
        if (m_value.metaType() == QMetaType::fromType<std::string>())
            return latin1(*static_cast<const std::string*>(m_value.constData()));
        // Floats take their own path so that the text has float precision; doubles are left to the
        // variant's conversion.
        if (m_value.typeId() == QMetaType::Float)
            return floatText(m_value.toFloat());
        return m_value.toString();
    }
    return listText(false);
}

std::string AttributeValue::toStdString() const
{
    if (IsScalar())
        return scalarText();
    return Hn::toStdString(listText(false));
}

QString AttributeValue::toUnicode() const
{
    if (!IsScalar() || m_value.metaType() != QMetaType::fromType<std::string>())
        return toString();
    const std::string& bytes = *static_cast<const std::string*>(m_value.constData());
    // Stateless makes a multi-byte sequence cut off at the end count as an error rather than be
    // kept for a next call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode() returns a lazy object, and the conversion to QString does the work. The type must
    // stay spelled out, because hasError() says nothing useful before the decoding has run.
    const QString text =
        decoder.decode(QByteArrayView(bytes.c_str(), static_cast<qsizetype>(std::strlen(bytes.c_str()))));
    return decoder.hasError() ? latin1(bytes) : text;
}

void AttributeValue::fromString(const QString& text)
{
    bool ok = false;
    // Null and unknown tags reach the default case, and the text is then ignored.
    switch (m_type)
    {
    case String:
        // The payload becomes a QString even if bytes were stored before, so toUnicode() then
        // returns it without decoding.
        m_value = text;
        break;
    case Int8:
        // Each integer case stores the same variant type as the matching constructor. A refused
        // text, such as "200" for Int8, leaves the old number in place.
        if (const auto v =
                signedIn(text, std::numeric_limits<signed char>::min(), std::numeric_limits<signed char>::max()))
            m_value = int(*v);
        break;
    case Int16:
        if (const auto v = signedIn(text, std::numeric_limits<short>::min(), std::numeric_limits<short>::max()))
            m_value = int(*v);
        break;
    case Int32:
        if (const auto v = signedIn(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
            m_value = int(*v);
        break;
    case Int64:
        if (const auto v = signedIn(text, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max()))
            m_value = qlonglong(*v);
        break;
    case UInt8:
        if (const auto v = unsignedUpTo(text, std::numeric_limits<unsigned char>::max()))
            m_value = int(*v);
        break;
    case UInt16:
        if (const auto v = unsignedUpTo(text, std::numeric_limits<unsigned short>::max()))
            m_value = int(*v);
        break;
    case UInt32:
        if (const auto v = unsignedUpTo(text, std::numeric_limits<unsigned int>::max()))
            m_value = static_cast<unsigned int>(*v);
        break;
    case UInt64:
        if (const auto v = unsignedUpTo(text, std::numeric_limits<unsigned long long>::max()))
            m_value = qulonglong(*v);
        break;
    case Float:
        if (const auto v = parseFloat(text))
            m_value = *v;
        break;
    case Double:
    {
        const double v = text.toDouble(&ok);
        if (ok)
            m_value = v;
        break;
    }
    // Unlike scalars, lists are replaced whatever the text holds; parts that do not parse become 0
    // one by one.
    case UInt16List:
        m_value = parseList<unsigned short>(text);
        break;
    case Int32List:
        m_value = parseList<int>(text);
        break;
    case FloatList:
        m_value = parseList<float>(text);
        break;
    case DoubleList:
        m_value = parseList<double>(text);
        break;
    default:
        break;
    }
}

bool AttributeValue::operator==(const AttributeValue& other) const
{
    // The tag is part of the value: 5 as Int32 and 5 as Int64 are not equal.
    if (m_type != other.m_type)
        return false;
    switch (m_type)
    {
    // Lists are compared by element because their text is rounded: 0.12345678 and 0.12345679 both
    // print as "0.123457".
    case UInt16List:
        return sameElements(list<unsigned short>(), other.list<unsigned short>());
    case Int32List:
        return sameElements(list<int>(), other.list<int>());
    case FloatList:
        return sameElements(list<float>(), other.list<float>());
    case DoubleList:
        return sameElements(list<double>(), other.list<double>());
    default:
        // Comparing texts makes NaN equal to NaN, makes two null values equal, and lets a byte
        // text equal a QString with the same Latin-1 characters.
        return toString() == other.toString();
    }
}

void AttributeValue::SerializeTo(Storage::Settings& node) const
{
    node.Set(QStringLiteral("TypeId"), static_cast<int>(m_type));
    // Lists need the exact form since their display text drops digits; the text of a scalar is
    // already the shortest that reads back.
    node.Set(QStringLiteral("ValueId"), IsList() ? listText(true) : toString());
}

void AttributeValue::DeserializeFrom(const Storage::Settings& node)
{
    const QString typeKey = QStringLiteral("TypeId");
    // The tag comes first because fromString() parses by it. A number outside the known tags is
    // taken as it is; such a value counts as a list without elements, and its text is ignored.
    m_type = node.Contains(typeKey) ? static_cast<Type>(node.GetChild(typeKey, false, 0)->Get<int>()) : Null;
    fromString(node.Get<QString>(QStringLiteral("ValueId"), QString()));
}
} // namespace DataObjects
