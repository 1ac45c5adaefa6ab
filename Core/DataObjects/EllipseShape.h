#pragma once

#include "Core/DataObjects/AreaShapeBase.h"

#include "Core/Common/Point.h"

namespace DataObjects
{
//! An ellipse: centre, two radii and a rotation angle (stored unchanged, no unit).
//! Settings keys after the area keys: "CenterPoint" (point2D), "RadiusX", "RadiusY",
//! "Angle" (double; each missing: 0).
class WEXBASE_EXPORT EllipseShape : public AreaShapeBase
{
public:
    EllipseShape(const Math::Point2T<double>& center, double radiusX, double radiusY, double angle, bool inside,
                 double fixedAspectRatio);
    ~EllipseShape() override;

    static QString GetStaticTypeId();
    QString GetTypeId() const override;
    std::unique_ptr<I_Shape> Clone() const override;
    //! The area comparison, exactly equal centres, and radii and angles within 1e-5.
    bool operator==(const I_Shape& other) const override;
    void SerializeTo(Storage::Settings& node) const override;
    void DeserializeFrom(const Storage::Settings& node) override;

    Math::Point2T<double> GetCenterPoint() const { return m_center; }
    double GetRadiusX() const { return m_radiusX; }
    double GetRadiusY() const { return m_radiusY; }
    double GetAngle() const { return m_angle; }

private:
    Math::Point2T<double> m_center;
    double m_radiusX = 0.0;
    double m_radiusY = 0.0;
    double m_angle = 0.0;
};
} // namespace DataObjects
