#pragma once

// Named, typed metadata of data objects: the pair of a name and a value, and the
// abstract store through which all code reads and writes it. Names are byte strings
// compared byte for byte. Stores report absent names without throwing.

#include "Core/DataObjects/AttributeValue.h"

#include "Core/Common/Exception.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace DataObjects
{
struct WEXBASE_EXPORT Attribute
{
    Attribute(const std::string& name, const AttributeValue& value) : name(name), value(value) {}

    //! False for a name that ends in a digit (after trimming white space) or holds a
    //! byte other than an ASCII letter, a digit, "_" or a space. The empty name is valid.
    static bool isNameValid(const std::string& name);
    //! The Latin-1 form of the name (cut at the first zero character), tested as above.
    static bool isNameValid(const QString& name);

    std::string name;
    AttributeValue value;
};

class WEXBASE_EXPORT Attributes
{
public:
    virtual ~Attributes();

    virtual void setAttribute(const Attribute& attribute) = 0;
    //! A copy of the value; a null value for an absent name.
    virtual AttributeValue attributeValue(const std::string& name) const = 0;
    virtual Attribute attribute(const std::string& name) const = 0;
    //! Removes the name and its dotted children ("name." …); a name holding "*" removes
    //! every name that begins with the text before the "*".
    virtual void remove(const std::string& name) = 0;
    virtual bool contains(const std::string& name) const = 0;
    virtual void clear() = 0;
    virtual std::unique_ptr<Attributes> clone() const = 0;
    virtual bool isEmpty() const = 0;
    //! Every attribute, in ascending byte order of the names.
    virtual std::vector<Attribute> toStdVector() const = 0;
    //! Stores a copy of the value under the name; a null value removes the name.
    virtual void setAV(const std::string& name, const AttributeValue& value) = 0;

    template <typename T>
    void setValue(const std::string& name, const T& value)
    {
        setAV(name, AttributeValue(value));
    }

    //! Element index of the list of T stored under the name. A value of another type
    //! fails as AttributeValue::value does; RTE::PreconditionFailed beyond the list.
    template <typename T>
    T listValue(const std::string& name, unsigned long index) const
    {
        const std::vector<T> list = attributeValue(name).template value<std::vector<T>>();
        RTE_PRECONDITION(list.size() > index);
        return list[index];
    }

    //! Copies every attribute of the other store: names this store lacks are added;
    //! present names are replaced (with their dotted children removed first) only when
    //! `replace` is true.
    void addAttributes(const Attributes& other, bool replace);

protected:
    Attributes() = default;
    Attributes(const Attributes&) = default;
    Attributes& operator=(const Attributes&) = default;
};
} // namespace DataObjects
