/*
 * Stores two axis vectors and a validity flag per grid point, in two flat lists and a mask that
 * share one size. The constructors size all three together, and copies and moves transfer them
 * together, because the offset computed from the size is used directly as an index into both
 * lists. The SetAxes overloads end in the one that takes float axes by x and y, which checks the
 * point before writing.
 */
#include "Core/DataObjects/PrincipleAxesField.h"

#include "Core/DataObjects/NearestFloat.h"
#include "Core/DataObjects/Precondition.h"

#include <utility>

namespace DataObjects
{
namespace
{
Math::Vector2T<float> nearestFloats(const Math::Vector2T<double>& axis)
{
    return {Private::NearestFloat(axis.x), Private::NearestFloat(axis.y)};
}

// One factor is widened before multiplying, since the product can exceed 32 bits: 70000 × 70000 is
// 4,900,000,000, above the 32-bit limit of 4,294,967,295.
std::uint64_t pointCount(const Math::Size2T<unsigned int>& size)
{
    return std::uint64_t(size.width) * size.height;
}
} // namespace

PrincipleAxesField::PrincipleAxesField(const Math::Size2T<unsigned int>& size, unsigned int gridX, unsigned int gridY)
    : m_gridX(gridX), m_gridY(gridY), m_size(size), m_mask(size, false), m_longAxes(pointCount(size)),
      m_shortAxes(pointCount(size))
{
}

PrincipleAxesField::PrincipleAxesField(unsigned int width, unsigned int height, unsigned int gridX, unsigned int gridY)
    : PrincipleAxesField(Math::Size2T<unsigned int>(width, height), gridX, gridY)
{
}

PrincipleAxesField::PrincipleAxesField() : PrincipleAxesField(Math::Size2T<unsigned int>(0, 0), 1, 1) {}

PrincipleAxesField::PrincipleAxesField(const PrincipleAxesField& other) noexcept
    : m_gridX(other.m_gridX), m_gridY(other.m_gridY), m_size(other.m_size), m_mask(other.m_mask),
      m_longAxes(other.m_longAxes), m_shortAxes(other.m_shortAxes)
{
}

PrincipleAxesField& PrincipleAxesField::operator=(const PrincipleAxesField& other) noexcept
{
    if (this == &other)
        return *this;
    // Mask's copy assignment only fills a mask of the same size: take a copy over instead.
    m_mask = Mask(other.m_mask);
    // From here on the size and both lists must follow the mask, or the offsets would no longer
    // fit the lists.
    m_gridX = other.m_gridX;
    m_gridY = other.m_gridY;
    m_size = other.m_size;
    m_longAxes = other.m_longAxes;
    m_shortAxes = other.m_shortAxes;
    return *this;
}

// The size is exchanged and not merely copied: after moving from a 4 × 3 field the source has
// width 0, so SetAxes(0, 0) on it fails the check 0 < 0 instead of writing into an empty list.
PrincipleAxesField::PrincipleAxesField(PrincipleAxesField&& other) noexcept
    : m_gridX(other.m_gridX), m_gridY(other.m_gridY), m_size(std::exchange(other.m_size, {})),
      m_mask(std::move(other.m_mask)), m_longAxes(std::exchange(other.m_longAxes, {})),
      m_shortAxes(std::exchange(other.m_shortAxes, {}))
{
}

PrincipleAxesField& PrincipleAxesField::operator=(PrincipleAxesField&& other) noexcept
{
    if (this == &other)
        return *this;
    // An owning mask takes the other's memory over; the field's mask always owns its memory.
    m_mask = std::move(other.m_mask);
    m_gridX = other.m_gridX;
    m_gridY = other.m_gridY;
    m_size = std::exchange(other.m_size, {});
    m_longAxes = std::exchange(other.m_longAxes, {});
    m_shortAxes = std::exchange(other.m_shortAxes, {});
    return *this;
}

PrincipleAxesField::~PrincipleAxesField() = default;

void PrincipleAxesField::SetAxes(unsigned int x, unsigned int y, const Axis& longAxis, const Axis& shortAxis)
{
    // Both coordinates are checked, not just the offset: in a field 10 wide, x = 12 and y = 0
    // would give offset 12, which is the valid entry of point (2, 1). The text argument is what
    // gets reported, so it has to be kept in step with the condition by hand.
    WEX_EXPECTS("SetAxes", x < m_size.width, "x < m_size.Width");
    WEX_EXPECTS("SetAxes", y < m_size.height, "y < m_size.Height");
    const std::uint64_t offset = GetOffset(x, y);
    m_longAxes[offset] = longAxis;
    m_shortAxes[offset] = shortAxis;
}

void PrincipleAxesField::SetAxes(const Point& point, const Axis& longAxis, const Axis& shortAxis)
{
    SetAxes(point.x, point.y, longAxis, shortAxis);
}

void PrincipleAxesField::SetAxes(unsigned int x, unsigned int y, const Math::Vector2T<double>& longAxis,
                                 const Math::Vector2T<double>& shortAxis)
{
    // The converted vectors have the type Axis, so this call selects the float overload, which
    // does the checking, and does not call itself.
    SetAxes(x, y, nearestFloats(longAxis), nearestFloats(shortAxis));
}

void PrincipleAxesField::SetAxes(const Point& point, const Math::Vector2T<double>& longAxis,
                                 const Math::Vector2T<double>& shortAxis)
{
    SetAxes(point.x, point.y, nearestFloats(longAxis), nearestFloats(shortAxis));
}
} // namespace DataObjects
