#pragma once

#include "Core/DataObjects/Shape.h"

#include <QPointF>

namespace DataObjects
{
//! Three positions and a mirror flag. Settings keys after "Name": "Position1" to
//! "Position3" (class "point2DF"; each missing: (0, 0)) and "IsMirrored" (bool; missing:
//! false). Positions compare with FuzzyPointsEqual.
class WEXBASE_EXPORT MarkDefinitionShape : public ShapeBase
{
public:
    MarkDefinitionShape(const QPointF& position1, const QPointF& position2, const QPointF& position3, bool mirrored);
    ~MarkDefinitionShape() override;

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
    QPointF GetPosition3() const { return m_position3; }
    void SetPosition3(const QPointF& position) { m_position3 = position; }
    bool IsMirrored() const { return m_mirrored; }
    void SetMirrored(bool mirrored) { m_mirrored = mirrored; }

private:
    QPointF m_position1;
    QPointF m_position2;
    QPointF m_position3;
    bool m_mirrored = false;
};
} // namespace DataObjects
