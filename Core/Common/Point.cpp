/*
 * Stores points of two to four coordinates in settings nodes, reads them back, prints them and
 * measures distances in three dimensions. Writing hands a class name and a key list to
 * GeometrySettings; reading goes through readPoint, which tests the class name first, so both
 * sides must keep the same names and keys. The template bodies live here and not in the header, so
 * other code relies on the instantiations at the end.
 */
#include "Core/Common/Point.h"

#include "Core/Common/GeometrySettings.h"

#include <cmath>
#include <ostream>

namespace Math
{
namespace
{
// One list serves all three sizes, so X and Y must stay first and T last.
constexpr const char* upperCaseKeys[] = {"X", "Y", "Z", "T"};
constexpr const char* lowerCaseKeys[] = {"x", "y"};

// Reads the coordinates from the keys, or gives the zero point when the node has another class.
template <typename P>
void readPoint(const Storage::Settings& node, P& point, const char* className, const char* const* keys)
{
    if (!node.IsClass(QString::fromLatin1(className)))
    {
        // Overwrites whatever the point held before, so a reused object keeps no stale
        // coordinates.
        point = P();
        return;
    }
    GeometrySettings::read(node, point, keys, GeometrySettings::readSaturatedComponent<typename P::value_type>);
}
} // namespace

template <typename T>
Storage::Settings& Point2T<T>::SerializeTo(Storage::Settings& node) const
{
    return GeometrySettings::write(node, *this, "point2D", upperCaseKeys);
}

template <typename T>
void Point2T<T>::DeserializeFrom(const Storage::Settings& node)
{
    // The older class has its own lower-case keys, so it is picked out first. A node of neither
    // class falls to the second call, whose class test fails and zeroes the point.
    if (node.IsClass(QStringLiteral("Point2")))
        readPoint(node, *this, "Point2", lowerCaseKeys);
    else
        readPoint(node, *this, "point2D", upperCaseKeys);
}

template <typename T>
Storage::Settings& Point3T<T>::SerializeTo(Storage::Settings& node) const
{
    return GeometrySettings::write(node, *this, "point3D", upperCaseKeys);
}

template <typename T>
void Point3T<T>::DeserializeFrom(const Storage::Settings& node)
{
    readPoint(node, *this, "point3D", upperCaseKeys);
}

template <typename T>
Storage::Settings& Point4T<T>::SerializeTo(Storage::Settings& node) const
{
    return GeometrySettings::write(node, *this, "point4D", upperCaseKeys);
}

template <typename T>
void Point4T<T>::DeserializeFrom(const Storage::Settings& node)
{
    readPoint(node, *this, "point4D", upperCaseKeys);
}

template <typename T>
double Point3T<T>::DistanceToSqr(const Point3T& other) const
{
    // With unsigned int coordinates 3 and 5 this gives -2, where unsigned subtraction would give
    // 4294967294. Squaring in double also keeps large int differences from overflowing: 100000
    // squared is 10000000000.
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

// The stream operators are free functions, which instantiating the classes leaves out, so they are
// listed separately. A new element type needs a line here and one in the header's extern list.
#define WEX_INSTANTIATE_POINTS(Type)                                                                                   \
    template class Point2T<Type>;                                                                                      \
    template class Point3T<Type>;                                                                                      \
    template class Point4T<Type>;                                                                                      \
    template std::ostream& operator<<(std::ostream&, const Point2T<Type>&);                                            \
    template std::ostream& operator<<(std::ostream&, const Point3T<Type>&);                                            \
    template std::ostream& operator<<(std::ostream&, const Point4T<Type>&);

WEX_INSTANTIATE_POINTS(unsigned char)
WEX_INSTANTIATE_POINTS(unsigned short)
WEX_INSTANTIATE_POINTS(unsigned int)
WEX_INSTANTIATE_POINTS(int)
WEX_INSTANTIATE_POINTS(float)
WEX_INSTANTIATE_POINTS(double)

#undef WEX_INSTANTIATE_POINTS
} // namespace Math
