#pragma once

#include "Core/DataObjects/Shape.h"

#include <QPointF>

namespace DataObjects
{
//! An axis through two points. Settings keys after "Name": "Position1" and "Position2"
//! (class "point2DF"; missing: (0, 0)). Positions compare with FuzzyPointsEqual.
class WEXBASE_EXPORT AxisShape : public ShapeBase
{
public:
    AxisShape(const QPointF& position1, const QPointF& position2);
    ~AxisShape() override;

    static std::unique_ptr<ShapeBase> Create();
    static QString GetStaticTypeId();
    QString GetTypeId() const override;
    std::unique_ptr<I_Shape> Clone() const override;
    bool operator==(const I_Shape& other) const override;
    void SerializeTo(Storage::Settings& node) const override;
    void DeserializeFrom(const Storage::Settings& node) override;

    QPointF GetPosition1() const { return m_position1; }
    void SetPosition1(const QPointF& position) { m_position1 = position; }
    QPointF GetPosition2() const { return m_position2; }
    void SetPosition2(const QPointF& position) { m_position2 = position; }

private:
    QPointF m_position1;
    QPointF m_position2;
};
} // namespace DataObjects
