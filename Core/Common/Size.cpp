/*
 * Gives the size templates their settings form and their stream text. The settings methods forward
 * to GeometrySettings and share one key table, whose order matches the order of the components.
 * The template bodies exist here alone, so other translation units link against the instantiations
 * at the end.
 */
#include "Core/Common/Size.h"

#include "Core/Common/GeometrySettings.h"

#include <ostream>

namespace Math
{
namespace
{
// No class is written, and none is looked at on reading.
constexpr const char* sizeKeys[] = {"Width", "Height", "Depth", "Time"};
} // namespace

template <typename T>
Storage::Settings& Size2T<T>::SerializeTo(Storage::Settings& node) const
{
    return GeometrySettings::write(node, *this, nullptr, sizeKeys);
}

template <typename T>
void Size2T<T>::DeserializeFrom(const Storage::Settings& node)
{
    // The last argument is the reader for one component, chosen by T, so the same key table serves
    // integer and floating-point sizes.
    GeometrySettings::read(node, *this, sizeKeys, GeometrySettings::readComponent<T>);
}

template <typename T>
Storage::Settings& Size3T<T>::SerializeTo(Storage::Settings& node) const
{
    return GeometrySettings::write(node, *this, nullptr, sizeKeys);
}

template <typename T>
void Size3T<T>::DeserializeFrom(const Storage::Settings& node)
{
    GeometrySettings::read(node, *this, sizeKeys, GeometrySettings::readComponent<T>);
}

template <typename T>
Storage::Settings& Size4T<T>::SerializeTo(Storage::Settings& node) const
{
    return GeometrySettings::write(node, *this, nullptr, sizeKeys);
}

template <typename T>
void Size4T<T>::DeserializeFrom(const Storage::Settings& node)
{
    GeometrySettings::read(node, *this, sizeKeys, GeometrySettings::readComponent<T>);
}

// The components go through the stream's own formatting; nothing is set here.
template <typename T>
std::ostream& operator<<(std::ostream& stream, const Size2T<T>& size)
{
    // Size2T<int>(3, 4) prints "3 x 4". A field width set on the stream applies to the first
    // component alone, because each formatted output resets it.
    return stream << size.width << " x " << size.height;
}

template <typename T>
std::ostream& operator<<(std::ostream& stream, const Size3T<T>& size)
{
    return stream << size.width << " x " << size.height << " x " << size.depth;
}

template <typename T>
std::ostream& operator<<(std::ostream& stream, const Size4T<T>& size)
{
    // Size4T<int>(1, 2, 3, 4) prints "(width: 1 height: 2 depth: 3 time: 4)".
    return stream << "(width: " << size.width << " height: " << size.height << " depth: " << size.depth
                  << " time: " << size.time << ')';
}

// Instantiates the class and its stream operator together, since the operator is a free template
// that the class instantiation does not cover.
#define WEX_INSTANTIATE_SIZE(Template, Type)                                                                           \
    template class Template<Type>;                                                                                     \
    template std::ostream& operator<<(std::ostream&, const Template<Type>&);

// Keep this list in step with the extern template declarations in the header. A type declared
// there but absent here compiles and then fails to link.
WEX_INSTANTIATE_SIZE(Size2T, float)
WEX_INSTANTIATE_SIZE(Size2T, double)
WEX_INSTANTIATE_SIZE(Size2T, unsigned int)
WEX_INSTANTIATE_SIZE(Size2T, int)
WEX_INSTANTIATE_SIZE(Size2T, unsigned long long)
WEX_INSTANTIATE_SIZE(Size3T, float)
WEX_INSTANTIATE_SIZE(Size3T, double)
WEX_INSTANTIATE_SIZE(Size3T, unsigned int)
WEX_INSTANTIATE_SIZE(Size3T, int)
WEX_INSTANTIATE_SIZE(Size4T, float)
WEX_INSTANTIATE_SIZE(Size4T, double)
WEX_INSTANTIATE_SIZE(Size4T, unsigned int)
WEX_INSTANTIATE_SIZE(Size4T, int)

#undef WEX_INSTANTIATE_SIZE
} // namespace Math
