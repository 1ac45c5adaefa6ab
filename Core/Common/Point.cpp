#include "Core/Common/Point.h"

#include <cmath>
#include <ostream>

namespace Math
{
template <typename T>
double Point3T<T>::DistanceToSqr(const Point3T& other) const
{
    const double dx = static_cast<double>(x) - static_cast<double>(other.x);
    const double dy = static_cast<double>(y) - static_cast<double>(other.y);
    const double dz = static_cast<double>(z) - static_cast<double>(other.z);
    return (dx * dx + dy * dy) + dz * dz;
}

template <typename T>
double Point3T<T>::DistanceTo(const Point3T& other) const
{
    return std::sqrt(DistanceToSqr(other));
}

// The coordinates go through the stream's own formatting; nothing is set here.
template <typename T>
std::ostream& operator<<(std::ostream& stream, const Point2T<T>& point)
{
    return stream << '(' << point.x << ',' << point.y << ')';
}

template <typename T>
std::ostream& operator<<(std::ostream& stream, const Point3T<T>& point)
{
    return stream << '(' << point.x << ',' << point.y << ',' << point.z << ')';
}

template <typename T>
std::ostream& operator<<(std::ostream& stream, const Point4T<T>& point)
{
    return stream << '(' << point.x << ',' << point.y << ", " << point.z << ", " << point.t << ')';
}

#define WEX_INSTANTIATE_POINTS(Type)                                                               \
    template class Point2T<Type>;                                                                  \
    template class Point3T<Type>;                                                                  \
    template class Point4T<Type>;                                                                  \
    template std::ostream& operator<<(std::ostream&, const Point2T<Type>&);                        \
    template std::ostream& operator<<(std::ostream&, const Point3T<Type>&);                        \
    template std::ostream& operator<<(std::ostream&, const Point4T<Type>&);

WEX_INSTANTIATE_POINTS(unsigned char)
WEX_INSTANTIATE_POINTS(unsigned short)
WEX_INSTANTIATE_POINTS(unsigned int)
WEX_INSTANTIATE_POINTS(int)
WEX_INSTANTIATE_POINTS(float)
WEX_INSTANTIATE_POINTS(double)

#undef WEX_INSTANTIATE_POINTS
} // namespace Math
