#pragma once

#include "Core/DataObjects/Shape.h"

#include "Core/Common/Point.h"

#include <vector>

namespace DataObjects
{
//! A list of points; an angle measurement uses three. Its settings form holds "Points"
//! only (no class, no name), names are not compared, and the factory has no creator
//! for it.
class WEXBASE_EXPORT AngleMeasurementShape : public ShapeBase
{
public:
    explicit AngleMeasurementShape(const std::vector<Math::Point2T<double>>& points);
    AngleMeasurementShape(const AngleMeasurementShape&) = default;
    AngleMeasurementShape(AngleMeasurementShape&&) = default;
    AngleMeasurementShape& operator=(const AngleMeasurementShape&) = default;
    AngleMeasurementShape& operator=(AngleMeasurementShape&&) = default;
    ~AngleMeasurementShape() override;

    static QString GetStaticTypeId();
    QString GetTypeId() const override;
    std::unique_ptr<I_Shape> Clone() const override;
    //! The same number of points, pairwise exactly equal; names are not compared.
    bool operator==(const I_Shape& other) const override;
    void SerializeTo(Storage::Settings& node) const override;
    void DeserializeFrom(const Storage::Settings& node) override;

    std::size_t getPointCount() const { return m_points.size(); }
    const std::vector<Math::Point2T<double>>& getPoints() const { return m_points; }
    void setPoints(const std::vector<Math::Point2T<double>>& points) { m_points = points; }
    void addPoint(const Math::Point2T<double>& point) { m_points.push_back(point); }
    //! Overwrite point 1, 2 or 3 when the shape holds that many points, else append.
    void setPoint1(double x, double y) { setPoint(0, x, y); }
    void setPoint2(double x, double y) { setPoint(1, x, y); }
    void setPoint3(double x, double y) { setPoint(2, x, y); }
    //! Moves every point by (dx, dy).
    void translate(double dx, double dy);
    //! "Point1: (x, y), Point2: (x, y)", numbers in Qt's general format; empty without points.
    QString pointsToString() const;

private:
    void setPoint(std::size_t index, double x, double y);

    std::vector<Math::Point2T<double>> m_points;
};
} // namespace DataObjects
