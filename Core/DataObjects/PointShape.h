/*
 * Declares a shape that adds one point of doubles to the base shape and extends the base
 * comparison and settings with it.
 */
#pragma once

#include "Core/DataObjects/Shape.h"

#include "Core/Common/Point.h"

namespace DataObjects
{
//! A single marked point. Settings key after "Name": "Point" (missing: (0, 0)).
class WEXBASE_EXPORT PointShape : public ShapeBase
{
public:
    explicit PointShape(const Math::Point2T<double>& point);
    ~PointShape() override;

    static QString GetStaticTypeId();
    QString GetTypeId() const override;
    std::unique_ptr<I_Shape> Clone() const override;
    bool operator==(const I_Shape& other) const override;
    void SerializeTo(Storage::Settings& node) const override;
    void DeserializeFrom(const Storage::Settings& node) override;
    // DeserializeFrom writes the member directly, so an override of this setter does not see
    // points loaded from settings.
    virtual void SetPoint(const Math::Point2T<double>& point);

    Math::Point2T<double> GetPoint() const { return m_point; }

private:
    Math::Point2T<double> m_point;
};
} // namespace DataObjects
