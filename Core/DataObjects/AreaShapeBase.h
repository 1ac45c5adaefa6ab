#pragma once

#include "Core/DataObjects/Shape.h"

namespace DataObjects
{
//! The base of the closed shapes (ellipse, polygon, rectangle, range, arrowed range):
//! whether the area inside (true) or outside the outline is meant, and a fixed aspect
//! ratio (0: none). Settings keys after "Name": "IsInside" (missing: true) and
//! "FixedAspectRatio" (missing: 1.0).
class WEXBASE_EXPORT AreaShapeBase : public ShapeBase
{
public:
    AreaShapeBase(bool inside, double fixedAspectRatio);
    ~AreaShapeBase() override;

    bool IsInside() const { return m_inside; }
    void SetInside(bool inside) { m_inside = inside; }
    //! Sets the inside flag to the negation of outside.
    void SetOutside(bool outside) { m_inside = !outside; }
    double GetFixedAspectRatio() const { return m_fixedAspectRatio; }
    void SetFixedAspectRatio(const double& ratio) { m_fixedAspectRatio = ratio; }
    bool HasFixedAspect() const { return m_fixedAspectRatio != 0.0; }

    //! An area shape with an equal name and inside flag whose aspect ratio differs by
    //! less than 1e-5.
    bool operator==(const I_Shape& other) const override;
    bool operator!=(const I_Shape& other) const override;
    void SerializeTo(Storage::Settings& node) const override;
    void DeserializeFrom(const Storage::Settings& node) override;

protected:
    AreaShapeBase(const AreaShapeBase&) = default;
    AreaShapeBase(AreaShapeBase&&) = default;
    AreaShapeBase& operator=(const AreaShapeBase&) = default;
    AreaShapeBase& operator=(AreaShapeBase&&) = default;

private:
    bool m_inside = true;
    double m_fixedAspectRatio = 0.0;
};
} // namespace DataObjects
