/*
 * Implements two shapes made of straight segments: a line between two points with an optional
 * fixed direction, and a polyline through a list of points. Both write their values to a settings
 * node and read them back under the same keys, so the writing and reading methods have to be
 * changed together. The line normalises directions that come in through constructors and the
 * setter, and it registers a creator during static initialisation so that it can be made from its
 * type id.
 */
#include "Core/DataObjects/LineShape.h"

#include "Core/DataObjects/ShapeSettings.h"

#include <cmath>

namespace DataObjects
{
namespace
{
// The two arrow keys serve both shapes, so changing their text affects the stored form of lines
// and polylines alike.
const QString pointsKey = QStringLiteral("Points");
const QString startArrowKey = QStringLiteral("StartArrow");
const QString endArrowKey = QStringLiteral("EndArrow");

// The vector divided by its length; the zero vector stays zero.
Math::Vector2T<double> unitVector(const Math::Vector2T<double>& vector)
{
    // (3, 4) has length 5 and becomes (0.6, 0.8). hypot avoids overflow in the squares of very
    // large components.
    const double length = std::hypot(vector.x, vector.y);
    // Without this exit a zero vector would be divided by zero and become NaN in both components.
    if (length == 0.0)
        return vector;
    return Math::Vector2T<double>(vector.x / length, vector.y / length);
}

// Starting values for a line that is to be filled later. The arrow flags matter most:
// DeserializeFrom keeps them when their keys are missing, so such a line has no arrows.
std::unique_ptr<ShapeBase> createLine()
{
    return std::make_unique<LineShape>(Math::Point2T<double>(0.0, 0.0), Math::Point2T<double>(0.0, 0.0), false,
                                       Math::Vector2T<double>(1.0, 0.0), LineShape::Orientation::Free, false, false);
}

// The variable exists for its initialiser, which performs the registration.
const bool registered = Private::registerShapeCreator(LineShape::GetStaticTypeId(), createLine);
} // namespace

LineShape::LineShape(const Math::Point2T<double>& point1, const Math::Point2T<double>& point2, bool hasFixedDirection,
                     const Math::Vector2T<double>& fixedDirection, Orientation orientation, bool startArrow,
                     bool endArrow)
    : m_point1(point1), m_point2(point2), m_hasFixedDirection(hasFixedDirection),
      m_fixedDirection(unitVector(fixedDirection)), m_orientation(orientation), m_startArrow(startArrow),
      m_endArrow(endArrow)
{
}

// Delegates, so integer points get the same normalised direction as floating-point ones.
LineShape::LineShape(const Math::Point2T<int>& point1, const Math::Point2T<int>& point2, bool hasFixedDirection,
                     const Math::Vector2T<double>& fixedDirection, Orientation orientation, bool startArrow,
                     bool endArrow)
    : LineShape(Math::Point2T<double>(point1.x, point1.y), Math::Point2T<double>(point2.x, point2.y), hasFixedDirection,
                fixedDirection, orientation, startArrow, endArrow)
{
}

LineShape::~LineShape() = default;

QString LineShape::GetStaticTypeId()
{
    return QStringLiteral("Line");
}

QString LineShape::GetTypeId() const
{
    return GetStaticTypeId();
}

// Passing through the constructor normalises again: a direction read from settings as (0, 2) is
// (0, 1) in the clone.
std::unique_ptr<I_Shape> LineShape::Clone() const
{
    return std::make_unique<LineShape>(m_point1, m_point2, m_hasFixedDirection, m_fixedDirection, m_orientation,
                                       m_startArrow, m_endArrow);
}

// The pointer form of dynamic_cast gives null for another kind of shape, which makes the result
// false instead of throwing.
bool LineShape::operator==(const I_Shape& other) const
{
    const auto* shape = dynamic_cast<const LineShape*>(&other);
    return shape != nullptr && ShapeBase::operator==(other) && m_point1 == shape->m_point1 &&
           m_point2 == shape->m_point2 && m_hasFixedDirection == shape->m_hasFixedDirection &&
           m_fixedDirection == shape->m_fixedDirection && m_orientation == shape->m_orientation &&
           m_startArrow == shape->m_startArrow && m_endArrow == shape->m_endArrow;
}

void LineShape::SerializeTo(Storage::Settings& node) const
{
    ShapeBase::SerializeTo(node);
    node.Set(QStringLiteral("Point1"), m_point1);
    node.Set(QStringLiteral("Point2"), m_point2);
    node.Set(QStringLiteral("HasFixedDirection"), m_hasFixedDirection);
    node.Set(QStringLiteral("FixedDirection"), m_fixedDirection);
    // Stored by number, so the values of the enumerators are part of the settings format and must
    // not be renumbered.
    node.Set(QStringLiteral("Orientation"), static_cast<int>(m_orientation));
    node.Set(startArrowKey, m_startArrow);
    node.Set(endArrowKey, m_endArrow);
}

void LineShape::DeserializeFrom(const Storage::Settings& node)
{
    ShapeBase::DeserializeFrom(node);
    m_point1 = Private::readSetting(node, QStringLiteral("Point1"), Math::Point2T<double>());
    m_point2 = Private::readSetting(node, QStringLiteral("Point2"), Math::Point2T<double>());
    m_hasFixedDirection = Private::readSetting(node, QStringLiteral("HasFixedDirection"), false);
    // Assigned without unitVector, unlike in SetFixedDirection, so the length can differ from 1
    // after reading.
    m_fixedDirection = Private::readSetting(node, QStringLiteral("FixedDirection"), Math::Vector2T<double>());
    // The number is not checked against the enumerators: a stored 7 becomes an Orientation that is
    // none of the three, so a switch over it should expect other values.
    m_orientation = static_cast<Orientation>(Private::readSetting(node, QStringLiteral("Orientation"), 0));
    m_startArrow = Private::readSetting(node, startArrowKey, m_startArrow);
    m_endArrow = Private::readSetting(node, endArrowKey, m_endArrow);
}

void LineShape::SetPoint1(const Math::Point2T<double>& point)
{
    m_point1 = point;
}

void LineShape::SetPoint2(const Math::Point2T<double>& point)
{
    m_point2 = point;
}

// Writes the members directly and does not go through the virtual SetPoint1 and SetPoint2, so a
// class that overrides those has to override this one too.
void LineShape::SetPoints(const Math::Point2T<double>& point1, const Math::Point2T<double>& point2)
{
    m_point1 = point1;
    m_point2 = point2;
}

void LineShape::SetHasFixedDirection(bool hasFixedDirection)
{
    m_hasFixedDirection = hasFixedDirection;
}

// Changes the direction only; whether it counts is the separate flag of SetHasFixedDirection. (0,
// 5) is stored as (0, 1).
void LineShape::SetFixedDirection(const Math::Vector2T<double>& direction)
{
    m_fixedDirection = unitVector(direction);
}

PolylineShape::PolylineShape(const std::vector<Math::Point2T<double>>& points, bool startArrow, bool endArrow)
    : m_points(points), m_startArrow(startArrow), m_endArrow(endArrow)
{
}

// Takes over the caller's list without copying the points.
PolylineShape::PolylineShape(std::vector<Math::Point2T<double>>&& points, bool startArrow, bool endArrow)
    : m_points(std::move(points)), m_startArrow(startArrow), m_endArrow(endArrow)
{
}

PolylineShape::~PolylineShape() = default;

QString PolylineShape::GetStaticTypeId()
{
    return QStringLiteral("Polyline");
}

QString PolylineShape::GetTypeId() const
{
    return GetStaticTypeId();
}

std::unique_ptr<I_Shape> PolylineShape::Clone() const
{
    return std::make_unique<PolylineShape>(m_points, false, false);
}

// Points are compared in order, so the same line drawn from its other end is not equal.
bool PolylineShape::operator==(const I_Shape& other) const
{
    const auto* shape = dynamic_cast<const PolylineShape*>(&other);
    return shape != nullptr && m_points == shape->m_points && m_startArrow == shape->m_startArrow &&
           m_endArrow == shape->m_endArrow;
}

void PolylineShape::SerializeTo(Storage::Settings& node) const
{
    node.Set(pointsKey, m_points);
    node.Set(startArrowKey, m_startArrow);
    node.Set(endArrowKey, m_endArrow);
}

// The base class is not involved, so whatever ShapeBase holds stays as it was before reading.
void PolylineShape::DeserializeFrom(const Storage::Settings& node)
{
    m_points = Private::readSetting(node, pointsKey, std::vector<Math::Point2T<double>>());
    m_startArrow = Private::readSetting(node, startArrowKey, m_startArrow);
    m_endArrow = Private::readSetting(node, endArrowKey, m_endArrow);
}
} // namespace DataObjects
