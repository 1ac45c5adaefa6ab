#pragma once

// The principal-axes field: a regular grid of points, each with a long and a short axis
// (two-dimensional vectors) and a validity flag, with the grid spacing in x and y. A plain
// container: it computes nothing. The entry of point (x, y) lies at y × width + x in both
// axis lists; the mask uses the same addressing.
//
// The setters end the process for a point outside the field (as the image model's element
// access does); the axis getters and GetOffset do not check the point.

#include "Core/Common/Point.h"
#include "Core/Common/Size.h"
#include "Core/Common/Vector.h"
#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/Mask.h"

#include <cstdint>
#include <vector>

namespace DataObjects
{
class WEXBASE_EXPORT PrincipleAxesField
{
public:
    using Axis = Math::Vector2T<float>;
    using Point = Math::Point2T<unsigned int>;

    //! Every axis (0, 0) and every point invalid.
    PrincipleAxesField(const Math::Size2T<unsigned int>& size, unsigned int gridX, unsigned int gridY);
    PrincipleAxesField(unsigned int width, unsigned int height, unsigned int gridX, unsigned int gridY);
    //! 0 × 0 points, grid spacing 1 and 1.
    PrincipleAxesField();

    //! Copies every member, the mask as an owned copy. Declared non-throwing: an allocation
    //! failure while copying ends the process.
    PrincipleAxesField(const PrincipleAxesField& other) noexcept;
    PrincipleAxesField& operator=(const PrincipleAxesField& other) noexcept;
    // Moves take the axis lists and the mask over and copy grid spacing and size. The
    // source is left as a field of 0 × 0 points (its grid spacing stays), so that its
    // guards keep every later access inside its now empty lists.
    PrincipleAxesField(PrincipleAxesField&& other) noexcept;
    PrincipleAxesField& operator=(PrincipleAxesField&& other) noexcept;
    ~PrincipleAxesField();

    //! Stores both axes at the point; its validity is not touched. Ends the process unless
    //! x < width and y < height.
    void SetAxes(const Point& point, const Axis& longAxis, const Axis& shortAxis);
    void SetAxes(unsigned int x, unsigned int y, const Axis& longAxis, const Axis& shortAxis);
    //! Each component rounded to the nearest float first.
    void SetAxes(const Point& point, const Math::Vector2T<double>& longAxis, const Math::Vector2T<double>& shortAxis);
    void SetAxes(unsigned int x, unsigned int y, const Math::Vector2T<double>& longAxis,
                 const Math::Vector2T<double>& shortAxis);

    //! Sets the point's mask element; the axes are not touched. The mask guards the point.
    void SetValid(const Point& point, bool valid) { SetValid(point.x, point.y, valid); }
    void SetValid(unsigned int x, unsigned int y, bool valid) { m_mask.SetValid(x, y, valid); }
    //! The point's mask element; the mask guards the point.
    bool IsValid(const Point& point) const { return IsValid(point.x, point.y); }
    bool IsValid(unsigned int x, unsigned int y) const { return m_mask.IsValid(x, y); }

    // Unchecked: the point must lie inside the field.
    Axis GetLongAxis(unsigned int x, unsigned int y) const { return m_longAxes[GetOffset(x, y)]; }
    Axis GetLongAxis(const Point& point) const { return GetLongAxis(point.x, point.y); }
    Axis GetShortAxis(unsigned int x, unsigned int y) const { return m_shortAxes[GetOffset(x, y)]; }
    Axis GetShortAxis(const Point& point) const { return GetShortAxis(point.x, point.y); }
    //! y × width + x in 64-bit arithmetic.
    std::uint64_t GetOffset(unsigned int x, unsigned int y) const { return std::uint64_t(y) * m_size.width + x; }

    Mask& GetMask() { return m_mask; }
    const Mask& GetMask() const { return m_mask; }
    Math::Size2T<unsigned int> GetSize() const { return m_size; }
    unsigned int GetWidth() const { return m_size.width; }
    unsigned int GetHeight() const { return m_size.height; }
    unsigned int GetGridX() const { return m_gridX; }
    unsigned int GetGridY() const { return m_gridY; }

private:
    unsigned int m_gridX;
    unsigned int m_gridY;
    Math::Size2T<unsigned int> m_size;
    Mask m_mask;
    std::vector<Axis> m_longAxes;
    std::vector<Axis> m_shortAxes;
};
} // namespace DataObjects
