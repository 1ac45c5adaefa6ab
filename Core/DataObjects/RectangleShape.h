#pragma once

#include "Core/DataObjects/AreaShapeBase.h"

#include "Core/Common/Point.h"
#include "Core/Common/Size.h"

namespace DataObjects
{
//! An axis-parallel rectangle through its top-left (smaller x and y) and bottom-right
//! corners. The constructor and Clone order the corners; the setters and reading store
//! them as given. Settings keys after the area keys: "TopLeftPoint", "BottomRightPoint"
//! (point2D; each missing: (0, 0)).
class WEXBASE_EXPORT RectangleShape : public AreaShapeBase
{
public:
    //! Any two opposite corners, in any order.
    RectangleShape(const Math::Point2T<double>& point1, const Math::Point2T<double>& point2, bool inside,
                   double fixedAspectRatio);
    ~RectangleShape() override;

    static QString GetStaticTypeId();
    QString GetTypeId() const override;
    std::unique_ptr<I_Shape> Clone() const override;
    bool operator==(const I_Shape& other) const override;
    void SerializeTo(Storage::Settings& node) const override;
    void DeserializeFrom(const Storage::Settings& node) override;

    const Math::Point2T<double>& GetTopLeftPoint() const { return m_topLeft; }
    const Math::Point2T<double>& GetBottomRightPoint() const { return m_bottomRight; }
    void SetTopLeftPoint(const Math::Point2T<double>& point) { m_topLeft = point; }
    void SetBottomRightPoint(const Math::Point2T<double>& point) { m_bottomRight = point; }
    void SetPoints(const Math::Point2T<double>& topLeft, const Math::Point2T<double>& bottomRight);
    //! Counted inclusively: (right - left + 1, bottom - top + 1).
    Math::Size2T<double> GetSize() const;

private:
    Math::Point2T<double> m_topLeft;
    Math::Point2T<double> m_bottomRight;
};
} // namespace DataObjects
