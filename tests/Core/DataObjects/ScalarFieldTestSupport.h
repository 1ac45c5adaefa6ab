#pragma once

#include "Core/DataObjects/ScalarField.h"

#include <vector>

namespace ScalarFieldTests
{
inline const Hn::LinearScale identity(1.0, 0.0, QString(), QString());

template <typename T>
DataObjects::ScalarField<T> filled(unsigned int width, unsigned int height, T value)
{
    DataObjects::ScalarField<T> field(width, height, identity);
    field.GetDataT().Fill(value);
    return field;
}

template <typename T>
std::vector<T> valuesOf(const DataObjects::ImageData<T>& data)
{
    return std::vector<T>(data.begin(), data.end());
}

template <typename T>
std::vector<T> valuesOf(const DataObjects::ScalarField<T>& field)
{
    return valuesOf(field.GetDataT());
}

template <typename F>
void forEachElementType(F&& f)
{
    f.template operator()<unsigned char>();
    f.template operator()<unsigned short>();
    f.template operator()<unsigned int>();
    f.template operator()<int>();
    f.template operator()<float>();
    f.template operator()<double>();
}

//! A float field that answers the RGB code, which is no element type.
class RgbCodedField : public DataObjects::ScalarField<float>
{
public:
    using ScalarField<float>::ScalarField;
    BufferApi::E_DataType GetDataType() const override { return BufferApi::DT_RGB; }
};

//! A field whose scale object counts the calls of its change callback, as a view on a
//! frame writes its changes back.
template <typename T>
class CallbackField : public DataObjects::ScalarField<T>
{
public:
    CallbackField(unsigned int width, unsigned int height, T value, int& calls)
        : DataObjects::ScalarField<T>(filled<T>(width, height, value))
    {
        this->m_scale->setChangedCallback([&calls](const Hn::LinearScale&) { ++calls; });
    }
    using DataObjects::ScalarField<T>::operator=;
};
} // namespace ScalarFieldTests
