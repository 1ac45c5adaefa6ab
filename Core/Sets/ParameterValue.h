#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QList>
#include <QString>

#include <vector>

namespace SetApi
{
//! The typed value of one parameter of a ".set" file as SetFileParser reads it: an int, a
//! double, a text, a list of int, of double or of texts, or no value at all.
//!
//! A value holds its kind's member and zero or empty in all others. The plain getters
//! return the stored member whatever the kind (GetInt() of a double is 0); the To...
//! conversions are lenient and report through the optional flag whether they succeeded.
//! They look at the type code only, not at the valid flag.
//!
//! Numbers as text: ints in decimal, doubles in format 'g' with six significant digits, C
//! locale. A text converts to an int when it is a base-10 number that fits 32 bits. A double
//! converts to an int by saturation: -2147483648.0 and below and NaN give -2147483648,
//! 2147483647.0 and above give 2147483647, everything else is truncated toward zero.
class WEXBASE_EXPORT ParameterValue
{
public:
    //! The type codes returned by GetType().
    enum Type : int
    {
        NoValue = 0,
        IntValue = 1,
        DoubleValue = 2,
        StringValue = 3,
        IntListValue = 4,
        DoubleListValue = 5,
        StringListValue = 6,
    };

    //! The invalid value: not valid, type 0, every member zero or empty.
    ParameterValue() = default;
    explicit ParameterValue(int value);
    explicit ParameterValue(double value);
    explicit ParameterValue(const QString& value);
    explicit ParameterValue(const std::vector<int>& value);
    explicit ParameterValue(const std::vector<double>& value);
    explicit ParameterValue(const QList<QString>& value);
    explicit ParameterValue(const std::vector<QString>& value);

    bool IsValid() const { return m_valid; }
    int GetType() const { return m_type; }

    int GetInt() const { return m_int; }
    double GetDouble() const { return m_double; }
    QString GetString() const { return m_string; }
    std::vector<int> GetIntVector() const { return m_intList; }
    std::vector<double> GetDoubleVector() const { return m_doubleList; }
    QList<QString> GetStringList() const { return m_stringList; }
    std::vector<QString> GetStringVector() const;

    //! Store the new member, reset all others and make the value valid of the new kind.
    void SetValue(int value);
    void SetValue(double value);
    void SetValue(const QString& value);
    void SetValue(const std::vector<int>& value);
    void SetValue(const std::vector<double>& value);
    void SetValue(const QList<QString>& value);
    void SetValue(const std::vector<QString>& value);

    //! Lenient conversions; `ok`, when given, is always set. Lists convert through their
    //! first element (ToInt, ToDouble, ToString) or element by element (the vector forms);
    //! an empty list fails. A failed conversion to a list of texts gives a list holding one
    //! empty text, never an empty list.
    int ToInt(bool* ok = nullptr) const;
    double ToDouble(bool* ok = nullptr) const;
    QString ToString(bool* ok = nullptr) const;
    std::vector<int> ToIntVector(bool* ok = nullptr) const;
    std::vector<double> ToDoubleVector(bool* ok = nullptr) const;
    QList<QString> ToStringList(bool* ok = nullptr) const;
    std::vector<QString> ToStringVector(bool* ok = nullptr) const;

    //! Equal when all eight members are equal (so a NaN differs from itself).
    bool operator==(const ParameterValue& other) const = default;

private:
    void reset(int type);

    bool m_valid = false;
    int m_type = NoValue;
    int m_int = 0;
    double m_double = 0.0;
    QString m_string;
    std::vector<int> m_intList;
    std::vector<double> m_doubleList;
    QList<QString> m_stringList;
};

//! One named parameter.
struct Parameter
{
    QString name;
    ParameterValue value;
};

//! The parameters of one group, in file order.
class WEXBASE_EXPORT ParameterList : public std::vector<Parameter>
{
public:
    using std::vector<Parameter>::vector;

    //! The value of the first parameter of that name (exact comparison); the invalid value
    //! when there is none.
    ParameterValue GetValue(const QString& name) const;
    bool Exists(const QString& name) const;
};
} // namespace SetApi
