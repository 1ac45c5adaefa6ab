#pragma once

#include "Core/DataObjects/AreaShapeBase.h"

#include <cstdint>

namespace DataObjects
{
//! The axis an arrowed range lies along; stored as a 32-bit int, so any stored value
//! reads as a value of the enumeration.
enum class RangeOrientation : std::int32_t
{
    Vertical = 0,
    Horizontal = 1,
};

//! An arrowed range from position 1 to position 2 along one axis, drawn at a position
//! across it. Settings keys after the area keys: "Position1", "Position2" (double;
//! missing: 0), "Orientation" (int; missing: 1), "Position" (double; missing: 0).
class WEXBASE_EXPORT ArrowedRangeShape : public AreaShapeBase
{
public:
    //! Aspect ratio 0, empty name.
    ArrowedRangeShape(double position1, double position2, double position, RangeOrientation orientation, bool inside);
    ~ArrowedRangeShape() override;

    //! Inside, ratio 0, positions 0, orientation 1.
    static std::unique_ptr<ShapeBase> Create();
    static QString GetStaticTypeId();
    QString GetTypeId() const override;
    //! Same positions, orientation and inside flag; ratio 0, empty name.
    std::unique_ptr<I_Shape> Clone() const override;
    bool operator==(const I_Shape& other) const override;
    void SerializeTo(Storage::Settings& node) const override;
    void DeserializeFrom(const Storage::Settings& node) override;
    virtual void SetOrientation(RangeOrientation orientation);

    double GetPosition1() const { return m_position1; }
    double GetPosition2() const { return m_position2; }
    void SetPositions(double position1, double position2);
    double GetPosition() const { return m_position; }
    void SetPosition(double position) { m_position = position; }
    RangeOrientation GetOrientation() const { return m_orientation; }

private:
    double m_position1 = 0.0;
    double m_position2 = 0.0;
    RangeOrientation m_orientation = RangeOrientation::Horizontal;
    double m_position = 0.0;
};
} // namespace DataObjects
