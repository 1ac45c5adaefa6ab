/*
 * Holds the out-of-line parts of the named scalar attributes, instantiates their templates for six
 * value types and registers a creator for each with the attribute factory. A static initialiser
 * does the registering, so no caller has to start it. A factory request then reaches
 * CreateScalarAttribute, which builds the attribute from the record's name and, if the types
 * agree, its value.
 */
#include "Core/Buffer/Attribute.h"

#include "Core/Buffer/AttributeFactory.h"

namespace BufferApi
{
I_AttributeBase::~I_AttributeBase() = default;

template <typename T>
I_Attribute<T>::~I_Attribute() = default;

C_AttributeBase& C_AttributeBase::operator=(const C_AttributeBase& other)
{
    CopyMembers(other);
    return *this;
}

C_AttributeBase::~C_AttributeBase() = default;

template <typename T>
C_Attribute<T>::~C_Attribute() = default;

template <typename T>
I_AttributeBase* C_Attribute<T>::CopyAttribute() const
{
    return new C_Attribute<T>(*this);
}

C_AttributeBaseParam::~C_AttributeBaseParam() = default;

template <typename T>
C_AttributeParam<T>::~C_AttributeParam() = default;

#define BUFFER_DEFINE_ATTRIBUTE_TYPE(T)                                                                                \
    template class I_Attribute<T>;                                                                                     \
    template class C_Attribute<T>;                                                                                     \
    template class C_AttributeParam<T>;
// Must follow the member definitions above: an explicit class instantiation covers only members
// already defined at this point.
BUFFER_FOR_EACH_SCALAR_ATTRIBUTE_TYPE(BUFFER_DEFINE_ATTRIBUTE_TYPE)
#undef BUFFER_DEFINE_ATTRIBUTE_TYPE

namespace
{
//! A scalar attribute of the record's name; its value comes from the record only
//! when the record carries a value of the same type.
template <typename T>
I_AttributeBase* CreateScalarAttribute(const C_AttributeBaseParam& param)
{
    auto* attribute = new C_Attribute<T>(param.attributeName);
    // An AT_DOUBLE request with an int record holding 5 fails this cast and yields 0.0, not 5.0.
    if (const auto* valued = dynamic_cast<const C_AttributeParam<T>*>(&param))
        attribute->SetValue(valued->value);
    return attribute;
}

[[maybe_unused]] const bool scalarAttributesRegistered = [] {
    // GetInstance builds the factory on first use, so this works whichever static initialiser runs
    // first.
    C_AttributeFactory* factory = C_AttributeFactory::GetInstance();
    factory->Register(AT_DOUBLE, &CreateScalarAttribute<double>);
    factory->Register(AT_FLOAT, &CreateScalarAttribute<float>);
    factory->Register(AT_INT32, &CreateScalarAttribute<int>);
    factory->Register(AT_STRING, &CreateScalarAttribute<QString>);
    factory->Register(AT_UINT32, &CreateScalarAttribute<unsigned int>);
    factory->Register(AT_WORD, &CreateScalarAttribute<unsigned short>);
    return true;
}();
} // namespace
} // namespace BufferApi
