#pragma once

#include "Core/DataObjects/ScalarField.h"

#include <type_traits>
#include <vector>

namespace ScalarFieldTests
{
inline const Hn::LinearScale identity(1.0, 0.0, QString(), QString());

//! Element k of a sequence of type T whose values all differ (k below 100 for unsigned
//! char) and that no conversion through another element type would keep: beyond float
//! precision, negative, or near the type's maximum.
template <typename T>
T distinctValue(unsigned int k)
{
    if constexpr (std::is_same_v<T, unsigned char>)
        return static_cast<T>(150 + k);
    else if constexpr (std::is_same_v<T, unsigned short>)
        return static_cast<T>(65000 + k);
    else if constexpr (std::is_same_v<T, unsigned int>)
        return 4000000001u + 3 * k;
    else if constexpr (std::is_same_v<T, int>)
        return -2000000001 + 7 * static_cast<int>(k);
    else if constexpr (std::is_same_v<T, float>)
        return -0.1f + static_cast<float>(k);
    else
        return 1.0 / 3.0 + k;
}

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
