#pragma once

#include "Core/DataObjects/AreaShapeBase.h"

#include "Core/Common/Point.h"

#include <vector>

namespace DataObjects
{
//! A polygon through its corners in outline order; the outline runs from the last
//! corner back to the first, which is not repeated. Settings key after the area keys:
//! "Points" (list of point2D; missing: no points).
class WEXBASE_EXPORT PolygonShape : public AreaShapeBase
{
public:
    PolygonShape(const std::vector<Math::Point2T<double>>& points, bool inside, double fixedAspectRatio);
    PolygonShape(std::vector<Math::Point2T<double>>&& points, bool inside, double fixedAspectRatio);
    PolygonShape(const PolygonShape&) = default;
    PolygonShape(PolygonShape&&) = default;
    PolygonShape& operator=(const PolygonShape&) = default;
    PolygonShape& operator=(PolygonShape&&) = default;
    ~PolygonShape() override;

    static QString GetStaticTypeId();
    QString GetTypeId() const override;
    std::unique_ptr<I_Shape> Clone() const override;
    //! The area comparison and the same corners in the same order, exactly.
    bool operator==(const I_Shape& other) const override;
    void SerializeTo(Storage::Settings& node) const override;
    void DeserializeFrom(const Storage::Settings& node) override;
    virtual void SetPoints(const std::vector<Math::Point2T<double>>& points);

    void AddPoint(const Math::Point2T<double>& point) { m_points.push_back(point); }
    std::size_t GetPointCount() const { return m_points.size(); }
    const std::vector<Math::Point2T<double>>& GetPoints() const { return m_points; }

private:
    std::vector<Math::Point2T<double>> m_points;
};
} // namespace DataObjects
