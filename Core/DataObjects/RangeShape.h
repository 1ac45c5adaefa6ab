#pragma once

#include "Core/DataObjects/AreaShapeBase.h"

#include "Core/Common/Range.h"

namespace DataObjects
{
//! An interval along one axis. Settings keys after the area keys: "Range" (class
//! "range"; missing: (0, 0)) and "Horizontal" (bool; missing: true).
class WEXBASE_EXPORT RangeShape : public AreaShapeBase
{
public:
    //! The orientation flag comes before the inside flag; the aspect ratio becomes 0.
    RangeShape(const RTE::RangeT<double>& range, bool horizontal, bool inside);
    ~RangeShape() override;

    static QString GetStaticTypeId();
    QString GetTypeId() const override;
    //! Range, orientation and inside flag; ratio 0, empty name.
    std::unique_ptr<I_Shape> Clone() const override;
    bool operator==(const I_Shape& other) const override;
    void SerializeTo(Storage::Settings& node) const override;
    void DeserializeFrom(const Storage::Settings& node) override;
    virtual void SetRange(const RTE::RangeT<double>& range);
    virtual void SetHorizontal(bool horizontal);

    RTE::RangeT<double> GetRange() const { return m_range; }
    bool IsHorizontal() const { return m_horizontal; }

private:
    RTE::RangeT<double> m_range;
    bool m_horizontal = true;
};
} // namespace DataObjects
