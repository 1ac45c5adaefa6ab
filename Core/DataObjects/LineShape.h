#pragma once

#include "Core/DataObjects/Shape.h"

#include "Core/Common/Point.h"
#include "Core/Common/Vector.h"

#include <cstdint>
#include <vector>

namespace DataObjects
{
//! A straight line between two points, optionally held to a fixed direction and with
//! arrow heads. Settings keys after "Name": "Point1", "Point2" (point2D),
//! "HasFixedDirection" (bool), "FixedDirection" (Vector2D), "Orientation" (int32),
//! "StartArrow", "EndArrow" (bool). The shape never applies the direction or the
//! orientation to its points.
class WEXBASE_EXPORT LineShape : public ShapeBase
{
public:
    //! How a host keeps the line's direction; stored as a 32-bit int, so any stored value
    //! reads as a value of the enumeration.
    enum class Orientation : std::int32_t
    {
        Free = 0,
        Horizontal = 1,
        Vertical = 2,
    };

    //! The direction is stored as a unit vector (a zero vector stays zero).
    LineShape(const Math::Point2T<double>& point1, const Math::Point2T<double>& point2, bool hasFixedDirection,
              const Math::Vector2T<double>& fixedDirection, Orientation orientation, bool startArrow, bool endArrow);
    LineShape(const Math::Point2T<int>& point1, const Math::Point2T<int>& point2, bool hasFixedDirection,
              const Math::Vector2T<double>& fixedDirection, Orientation orientation, bool startArrow, bool endArrow);
    ~LineShape() override;

    static QString GetStaticTypeId();
    QString GetTypeId() const override;
    //! Built from all values again, so the direction is normalised; empty name.
    std::unique_ptr<I_Shape> Clone() const override;
    bool operator==(const I_Shape& other) const override;
    void SerializeTo(Storage::Settings& node) const override;
    //! Missing points read as (0, 0), a missing flag as false, a missing direction as
    //! (0, 0) (a stored direction is kept as read), a missing orientation as 0; missing
    //! arrow flags keep the shape's flags.
    void DeserializeFrom(const Storage::Settings& node) override;
    virtual void SetPoint1(const Math::Point2T<double>& point);
    virtual void SetPoint2(const Math::Point2T<double>& point);
    virtual void SetPoints(const Math::Point2T<double>& point1, const Math::Point2T<double>& point2);
    virtual void SetHasFixedDirection(bool hasFixedDirection);
    virtual void SetFixedDirection(const Math::Vector2T<double>& direction);

    Math::Point2T<double> GetPoint1() const { return m_point1; }
    Math::Point2T<double> GetPoint2() const { return m_point2; }
    bool HasFixedDirection() const { return m_hasFixedDirection; }
    Math::Vector2T<double> GetFixedDirection() const { return m_fixedDirection; }
    Orientation GetOrientation() const { return m_orientation; }
    void SetOrientation(Orientation orientation) { m_orientation = orientation; }
    bool HasStartArrow() const { return m_startArrow; }
    void EnableStartArrow(bool enable) { m_startArrow = enable; }
    bool HasEndArrow() const { return m_endArrow; }
    void EnableEndArrow(bool enable) { m_endArrow = enable; }

private:
    Math::Point2T<double> m_point1;
    Math::Point2T<double> m_point2;
    bool m_hasFixedDirection = false;
    Math::Vector2T<double> m_fixedDirection;
    Orientation m_orientation = Orientation::Free;
    bool m_startArrow = false;
    bool m_endArrow = false;
};

//! An open line through any number of points with optional arrow heads. Its settings
//! form holds "Points" (list of point2D), "StartArrow" and "EndArrow" only (no class,
//! no name), names are not compared, and the factory has no creator for it.
class WEXBASE_EXPORT PolylineShape : public ShapeBase
{
public:
    PolylineShape(const std::vector<Math::Point2T<double>>& points, bool startArrow, bool endArrow);
    PolylineShape(std::vector<Math::Point2T<double>>&& points, bool startArrow, bool endArrow);
    PolylineShape(const PolylineShape&) = default;
    PolylineShape(PolylineShape&&) = default;
    PolylineShape& operator=(const PolylineShape&) = default;
    PolylineShape& operator=(PolylineShape&&) = default;
    ~PolylineShape() override;

    static QString GetStaticTypeId();
    QString GetTypeId() const override;
    //! The same points without arrows, empty name.
    std::unique_ptr<I_Shape> Clone() const override;
    bool operator==(const I_Shape& other) const override;
    void SerializeTo(Storage::Settings& node) const override;
    //! Missing points read as the empty list; missing arrow flags keep the shape's flags.
    void DeserializeFrom(const Storage::Settings& node) override;

    void addPoint(const Math::Point2T<double>& point) { m_points.push_back(point); }
    std::size_t getPointCount() const { return m_points.size(); }
    const std::vector<Math::Point2T<double>>& getPoints() const { return m_points; }
    void setPoints(const std::vector<Math::Point2T<double>>& points) { m_points = points; }
    void enableStartArrow(bool enable) { m_startArrow = enable; }
    bool hasStartArrow() const { return m_startArrow; }
    void enableEndArrow(bool enable) { m_endArrow = enable; }
    bool hasEndArrow() const { return m_endArrow; }

private:
    std::vector<Math::Point2T<double>> m_points;
    bool m_startArrow = false;
    bool m_endArrow = false;
};
} // namespace DataObjects
