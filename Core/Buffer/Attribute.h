#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <cstdint>
#include <string>

namespace BufferApi
{
//! The kind of an attribute.
enum E_AttributeType : std::int32_t
{
    AT_DOUBLE = 1,
    AT_FLOAT = 2,
    AT_INT32 = 3,
    AT_STRING = 4, //!< QString
    AT_UINT32 = 5,
    AT_WORD = 6, //!< unsigned short
    AT_PLANE = 7,
    AT_SCALE = 8,
    AT_VOLUME = 9,
};

//! A named piece of typed metadata of a buffer or a frame.
class WEXBASE_EXPORT I_AttributeBase
{
public:
    virtual ~I_AttributeBase();
    //! A new copy owned by the caller.
    virtual I_AttributeBase* CopyAttribute() const = 0;
    virtual std::string GetAttributeName() const = 0;
    virtual E_AttributeType GetAttributeType() const = 0;
    virtual void SetAttributeName(const std::string& name) = 0;
    //! The raw value: the stored value of a scalar (the QString object of a text), the
    //! plane's values of a plane or volume, null for a scale or without plane.
    virtual void* GetDataPointer() = 0;
};

//! A scalar attribute: double, float, int, QString, unsigned int or unsigned short.
template <typename T>
class WEXBASE_EXPORT I_Attribute : public virtual I_AttributeBase
{
public:
    ~I_Attribute() override;
    virtual T GetValue() const = 0;
    virtual void SetValue(T value) = 0;
};

//! The name every attribute implementation holds.
class WEXBASE_EXPORT C_AttributeBase : public virtual I_AttributeBase
{
public:
    explicit C_AttributeBase(const std::string& name) : m_name(name) {}
    C_AttributeBase(const C_AttributeBase& other) : I_AttributeBase(), m_name(other.m_name) {}
    C_AttributeBase& operator=(const C_AttributeBase& other);
    ~C_AttributeBase() override;

    std::string GetAttributeName() const override { return m_name; }
    void SetAttributeName(const std::string& name) override { m_name = name; }

    //! Compares the names byte for byte.
    bool operator==(const C_AttributeBase& other) const { return m_name == other.m_name; }
    bool operator!=(const C_AttributeBase& other) const { return !(*this == other); }

protected:
    void CopyMembers(const C_AttributeBase& other) { m_name = other.m_name; }

private:
    std::string m_name;
};

template <typename T>
constexpr E_AttributeType AttributeTypeOf();
// clang-format off
template <> constexpr E_AttributeType AttributeTypeOf<double>() { return AT_DOUBLE; }
template <> constexpr E_AttributeType AttributeTypeOf<float>() { return AT_FLOAT; }
template <> constexpr E_AttributeType AttributeTypeOf<int>() { return AT_INT32; }
template <> constexpr E_AttributeType AttributeTypeOf<QString>() { return AT_STRING; }
template <> constexpr E_AttributeType AttributeTypeOf<unsigned int>() { return AT_UINT32; }
template <> constexpr E_AttributeType AttributeTypeOf<unsigned short>() { return AT_WORD; }
// clang-format on

//! A scalar attribute; a new one holds 0 (the null text for QString). Scalar
//! attributes compare by name only (C_AttributeBase::operator==).
template <typename T>
class WEXBASE_EXPORT C_Attribute : public C_AttributeBase, public I_Attribute<T>
{
public:
    explicit C_Attribute(const std::string& name) : C_AttributeBase(name) {}
    C_Attribute(const C_Attribute& other)
        : I_AttributeBase(), C_AttributeBase(other), I_Attribute<T>(), m_value(other.m_value)
    {
    }
    ~C_Attribute() override;

    I_AttributeBase* CopyAttribute() const override;
    E_AttributeType GetAttributeType() const override { return AttributeTypeOf<T>(); }
    void* GetDataPointer() override { return &m_value; }
    T GetValue() const override { return m_value; }
    void SetValue(T value) override { m_value = std::move(value); }
    void SetDefaultValue() { m_value = T(); }

private:
    T m_value{};
};

//! The record from which the attribute factory makes an attribute: its name.
class WEXBASE_EXPORT C_AttributeBaseParam
{
public:
    C_AttributeBaseParam() = default;
    explicit C_AttributeBaseParam(const std::string& name) : attributeName(name) {}
    C_AttributeBaseParam(const C_AttributeBaseParam&) = default;
    C_AttributeBaseParam& operator=(const C_AttributeBaseParam&) = default;
    virtual ~C_AttributeBaseParam();

    std::string attributeName;
};

//! A record with the initial value of a scalar attribute.
template <typename T>
class WEXBASE_EXPORT C_AttributeParam : public C_AttributeBaseParam
{
public:
    C_AttributeParam(const std::string& name, T value) : C_AttributeBaseParam(name), value(std::move(value)) {}
    ~C_AttributeParam() override;

    T value;
};

//! Calls X with each of the six value types of scalar attributes.
#define BUFFER_FOR_EACH_SCALAR_ATTRIBUTE_TYPE(X) X(double) X(float) X(int) X(QString) X(unsigned int) X(unsigned short)

#define BUFFER_DECLARE_ATTRIBUTE_TYPE(T)                                                                               \
    extern template class I_Attribute<T>;                                                                              \
    extern template class C_Attribute<T>;                                                                              \
    extern template class C_AttributeParam<T>;
BUFFER_FOR_EACH_SCALAR_ATTRIBUTE_TYPE(BUFFER_DECLARE_ATTRIBUTE_TYPE)
#undef BUFFER_DECLARE_ATTRIBUTE_TYPE
} // namespace BufferApi
