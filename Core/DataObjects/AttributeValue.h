#pragma once

// The value half of a data-object attribute: one text, one number of ten numeric
// types or one list of four element types, tagged with a type number. The numbers
// of the tags are an interface: stored settings and the Python module "attribute"
// use them.

#include "Core/Common/WexbaseExport.h"

#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Storage
{
class Settings;
}

namespace DataObjects
{
class WEXBASE_EXPORT AttributeValue
{
public:
    enum Type : std::int32_t
    {
        Null = 0,
        String = 1,
        Int8 = 2,
        Int16 = 3,
        Int32 = 4,
        Int64 = 5,
        UInt8 = 6,
        UInt16 = 7,
        UInt32 = 8,
        UInt64 = 9,
        Float = 10,
        Double = 11,
        UInt16List = 12,
        Int32List = 13,
        FloatList = 14,
        DoubleList = 15,
    };

    AttributeValue();
    //! A null pointer gives the empty text.
    AttributeValue(const char* text);
    //! The bytes as they are; they are read as Latin-1 where a Qt text is needed.
    AttributeValue(const std::string& text);
    AttributeValue(const QString& text);
    AttributeValue(const signed char& value);
    AttributeValue(const short& value);
    AttributeValue(const int& value);
    AttributeValue(const long long& value);
    AttributeValue(const unsigned char& value);
    AttributeValue(const unsigned short& value);
    AttributeValue(const unsigned int& value);
    AttributeValue(const unsigned long long& value);
    AttributeValue(const float& value);
    AttributeValue(const double& value);
    AttributeValue(const std::vector<unsigned short>& list);
    AttributeValue(const std::vector<int>& list);
    AttributeValue(const std::vector<float>& list);
    AttributeValue(const std::vector<double>& list);

    Type GetType() const { return m_type; }
    bool IsNull() const { return m_type == Null; }
    //! Tags 1 to 11; a text counts as a scalar.
    bool IsScalar() const { return m_type >= String && m_type <= Double; }
    //! Tags 12 to 15, and every tag outside 0 to 15 (a list without elements).
    bool IsList() const { return !IsNull() && !IsScalar(); }
    //! Exactly the list tag of the element type (unsigned short, int, float, double).
    template <typename T>
    bool IsList() const;
    bool isFloatingPoint() const;
    //! 1 for a scalar, the element count of a list, 0 otherwise.
    std::size_t Count() const;

    std::unique_ptr<AttributeValue> Clone() const;

    //! Typed read. Numbers pass through their text and a double and are range checked:
    //! boost::numeric::negative_overflow and positive_overflow pass to the caller. A
    //! scalar whose text is no number reads 0 (false for bool); an integer read of NaN
    //! gives 0. A one-element list reads as a scalar (not as bool). A null value throws
    //! RTE::InvalidArgumentError "Attribute value is null.", any other list
    //! RTE::VerificationFailed "List is not convertible.". List reads take only the
    //! list of exactly that element type, otherwise RTE::VerificationFailed "Not convertible".
    template <typename T>
    T value() const;

    //! The text form: integers in decimal, scalar floating-point numbers in their
    //! shortest form, lists joined by "," (floating-point elements with the decimals
    //! of their fractional part's six significant digits). Empty for null.
    QString toString() const;
    //! The same text as 8-bit bytes: a byte text as stored, others as Latin-1.
    std::string toStdString() const;
    //! The text form with a byte text read as UTF-8 (as Latin-1 when the bytes are no
    //! UTF-8); a Qt text as it is, so that characters beyond Latin-1 survive.
    QString toUnicode() const;
    //! Replaces the payload with the value the text gives under the current tag; a
    //! text that is no number of the tag's range leaves a scalar unchanged and gives the
    //! list element 0. Never changes the tag and never throws.
    void fromString(const QString& text);

    //! Same tag and equal values: scalars by their text form, lists element by element
    //! (NaN equal to NaN).
    bool operator==(const AttributeValue& other) const;
    bool operator!=(const AttributeValue& other) const { return !(*this == other); }

    //! Writes "TypeId" (the tag) and "ValueId" (the text form; floating-point list
    //! elements in their shortest form, so that they read back exactly).
    void SerializeTo(Storage::Settings& node) const;
    //! Reads the tag from "TypeId" (0 when missing) and the payload from "ValueId".
    void DeserializeFrom(const Storage::Settings& node);

private:
    template <typename T>
    const std::vector<T>* list() const;
    std::string scalarText() const;
    QString listText(bool exact) const;

    QVariant m_value;
    Type m_type = Null;
};

template <>
inline bool AttributeValue::IsList<unsigned short>() const
{
    return m_type == UInt16List;
}
template <>
inline bool AttributeValue::IsList<int>() const
{
    return m_type == Int32List;
}
template <>
inline bool AttributeValue::IsList<float>() const
{
    return m_type == FloatList;
}
template <>
inline bool AttributeValue::IsList<double>() const
{
    return m_type == DoubleList;
}

//! Calls X with each of the twelve number types of the typed reads.
#define DATAOBJECTS_FOR_EACH_NUMBER_READ(X)                                                                            \
    X(signed char)                                                                                                     \
    X(unsigned char)                                                                                                   \
    X(short)                                                                                                           \
    X(unsigned short)                                                                                                  \
    X(int)                                                                                                             \
    X(unsigned int)                                                                                                    \
    X(long)                                                                                                            \
    X(unsigned long)                                                                                                   \
    X(long long)                                                                                                       \
    X(unsigned long long)                                                                                              \
    X(float)                                                                                                           \
    X(double)

#define DATAOBJECTS_DECLARE_NUMBER_READ(T) extern template T AttributeValue::value<T>() const;
DATAOBJECTS_FOR_EACH_NUMBER_READ(DATAOBJECTS_DECLARE_NUMBER_READ)
#undef DATAOBJECTS_DECLARE_NUMBER_READ

template <>
bool AttributeValue::value<bool>() const;
template <>
std::string AttributeValue::value<std::string>() const;
template <>
QString AttributeValue::value<QString>() const;
template <>
std::vector<unsigned short> AttributeValue::value<std::vector<unsigned short>>() const;
template <>
std::vector<int> AttributeValue::value<std::vector<int>>() const;
template <>
std::vector<float> AttributeValue::value<std::vector<float>>() const;
template <>
std::vector<double> AttributeValue::value<std::vector<double>>() const;
} // namespace DataObjects
