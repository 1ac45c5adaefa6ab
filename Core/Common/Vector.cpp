/*
 * Supplies the out-of-line half of the two- and three-component vectors: unit scaling, tolerance
 * comparison, text and settings storage. Both sizes hand their components to the shared helpers
 * normalize and format, or themselves to GeometrySettings with a common key list. Stream output
 * goes through ToString, so the two texts cannot diverge. The template bodies are visible only
 * here, so the instantiations at the end decide which element types other translation units can
 * link.
 */
#include "Core/Common/Vector.h"

#include "Core/Common/GeometrySettings.h"

#include <cmath>
#include <locale>
#include <ostream>
#include <sstream>
#include <type_traits>

namespace Math
{
namespace
{
// Scales the components by 1 / sqrt(squaredLength): in single precision for float,
// in double precision otherwise, integers truncated toward zero. A squared length of 0
// (or, for integers, a wrapped squared length that reads negative) leaves them as they are.
template <typename T, typename... Components>
void normalize(T squaredLength, bool testLength, Components&... components)
{
    // Avoids dividing by zero. Tiny float components end here too: 1e-30f squared underflows to 0,
    // so such a vector keeps its length.
    if (squaredLength == T(0))
        return;
    if constexpr (std::is_same_v<T, float>)
    {
        const float length = std::sqrt(squaredLength);
        if (testLength && length == 0.0f)
            return;
        ((components = components / length), ...);
    }
    else
    {
        if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
        {
            // The root of a negative number would be NaN. For short, (200, 0) squares to 40000,
            // which wraps to -25536, and the vector stays (200, 0).
            if (squaredLength < T(0))
                return;
        }
        // Integer results collapse unless the vector lies on an axis: (3, 4) has length 5, and 0.6
        // and 0.8 both truncate to 0, while (0, 7) becomes (0, 1).
        const double length = std::sqrt(static_cast<double>(squaredLength));
        if (testLength && length == 0.0)
            return;
        ((components = Arithmetic::convert<T>(static_cast<double>(components) / length)), ...);
    }
}

// In component order; Vector2T uses the first two. Renaming a key makes nodes stored under the old
// one read as 0 for that component.
constexpr const char* vectorKeys[] = {"V1", "V2", "V3"};

// Writes the text through a string stream in the C locale with its default formatting.
// Integers of every width come out as decimal numbers.
template <typename... Parts>
std::string format(const Parts&... parts)
{
    std::ostringstream stream;
    // Without this the global locale could put in a decimal comma or digit grouping.
    stream.imbue(std::locale::classic());
    auto put = [&stream](const auto& part) {
        using Part = std::decay_t<decltype(part)>;
        // A stream would print one-byte integers as characters.
        if constexpr (std::is_integral_v<Part> && sizeof(Part) == 1)
            stream << static_cast<int>(part);
        else
            stream << part;
    };
    (put(parts), ...);
    return stream.str();
}
} // namespace

template <typename T>
Vector2T<T>& Vector2T<T>::Normalize()
{
    // The squared length is computed before the call, so overwriting x and y through the
    // references cannot disturb it.
    normalize(Dot(*this), false, x, y);
    return *this;
}

template <typename T>
Vector2T<T> Vector2T<T>::Normalized() const
{
    Vector2T copy(*this);
    return copy.Normalize();
}

template <typename T>
std::string Vector2T<T>::ToString() const
{
    return format("( ", x, ", ", y, ")");
}

template <typename T>
Storage::Settings& Vector2T<T>::SerializeTo(Storage::Settings& node) const
{
    return GeometrySettings::write(node, *this, "Vector2D", vectorKeys);
}

template <typename T>
void Vector2T<T>::DeserializeFrom(const Storage::Settings& node)
{
    GeometrySettings::read(node, *this, vectorKeys, GeometrySettings::readComponent<T>);
}

template <typename T>
Vector3T<T>& Vector3T<T>::Normalize()
{
    normalize(Dot(*this), true, x, y, z);
    return *this;
}

template <typename T>
Vector3T<T> Vector3T<T>::Normalized() const
{
    Vector3T copy(*this);
    return copy.Normalize();
}

template <typename T>
bool Vector3T<T>::Equals(const Vector3T& other, double tolerance) const
{
    auto within = [tolerance](T a, T b) {
        double difference;
        // Subtracting in T would wrap: for unsigned 0 and 1 it gives 4294967295, in double it
        // gives 1.
        if constexpr (std::is_integral_v<T>)
            difference = std::fabs(static_cast<double>(a) - static_cast<double>(b)); // exact for 32-bit T
        else
            difference = static_cast<double>(std::fabs(a - b));
        // Comparisons with NaN are false, so equal infinities fail as well, because their
        // difference is NaN.
        return tolerance >= difference;
    };
    return within(x, other.x) && within(y, other.y) && within(z, other.z);
}

template <typename T>
std::string Vector3T<T>::ToString() const
{
    return format("(", x, ", ", y, ", ", z, ")");
}

template <typename T>
Storage::Settings& Vector3T<T>::SerializeTo(Storage::Settings& node) const
{
    return GeometrySettings::write(node, *this, "Vector3d", vectorKeys);
}

template <typename T>
void Vector3T<T>::DeserializeFrom(const Storage::Settings& node)
{
    GeometrySettings::read(node, *this, vectorKeys, GeometrySettings::readComponent<T>);
}

template <typename T>
std::ostream& operator<<(std::ostream& stream, const Vector2T<T>& vector)
{
    // Inserted as one finished string: the target's precision and locale do not affect the
    // numbers, and a field width pads the whole text.
    return stream << vector.ToString();
}

template <typename T>
std::ostream& operator<<(std::ostream& stream, const Vector3T<T>& vector)
{
    return stream << vector.ToString();
}

// Emits the class and its stream operator together; the header's extern declarations cover only
// the class, and each of them needs a matching line here.
#define WEX_INSTANTIATE_VECTOR(Template, Type)                                                                         \
    template class Template<Type>;                                                                                     \
    template std::ostream& operator<<(std::ostream&, const Template<Type>&);

WEX_INSTANTIATE_VECTOR(Vector2T, float)
WEX_INSTANTIATE_VECTOR(Vector2T, double)
WEX_INSTANTIATE_VECTOR(Vector2T, int)
WEX_INSTANTIATE_VECTOR(Vector2T, unsigned short)
WEX_INSTANTIATE_VECTOR(Vector2T, short)
WEX_INSTANTIATE_VECTOR(Vector2T, unsigned int)
WEX_INSTANTIATE_VECTOR(Vector3T, float)
WEX_INSTANTIATE_VECTOR(Vector3T, double)
WEX_INSTANTIATE_VECTOR(Vector3T, int)
WEX_INSTANTIATE_VECTOR(Vector3T, unsigned int)

#undef WEX_INSTANTIATE_VECTOR
} // namespace Math
