/*
 * Turns a closed shape into one overlay record by comparing its type id with those of the polygon,
 * ellipse and rectangle classes and passing its geometry on to the matching add function. The id
 * alone picks the branch and the cast then confirms it, so a new kind of shape needs its own
 * branch here.
 */
#include "Core/DataObjects/ShapeToOverlay.h"

#include "Core/DataObjects/EllipseShape.h"
#include "Core/DataObjects/NearestFloat.h"
#include "Core/DataObjects/OverlayRecords.h"
#include "Core/DataObjects/PolygonShape.h"
#include "Core/DataObjects/RectangleShape.h"

#include "Core/Common/Exception.h"

namespace DataObjects
{
void AddShapeToOverlayAttribute(Attributes& attributes, const AreaShapeBase& shape, unsigned int penColor,
                                unsigned int lineWidth, int fillColor)
{
    // Same bits, signed reading: a colour of 0xFF0000FF is passed on as -16776961.
    const int pen = static_cast<int>(penColor);
    const int width = static_cast<int>(lineWidth);
    const QString type = shape.GetTypeId();
    if (type == PolygonShape::GetStaticTypeId())
    {
        const auto* polygon = dynamic_cast<const PolygonShape*>(&shape);
        RTE_VERIFY(polygon != nullptr, QStringLiteral("Type Id does not match to polygon type."));
        std::vector<QPointF> points;
        points.reserve(polygon->GetPointCount() + 1);
        for (const Math::Point2T<double>& p : polygon->GetPoints())
            points.emplace_back(p.x, p.y);
        // The size test keeps front() away from an empty list and leaves a single point single; a
        // triangle becomes four points, the last equal to the first.
        if (points.size() >= 2)
            points.push_back(points.front());
        addPolygon(attributes, points, pen, width, fillColor, QString());
    }
    else if (type == EllipseShape::GetStaticTypeId())
    {
        const auto* ellipse = dynamic_cast<const EllipseShape*>(&shape);
        RTE_VERIFY(ellipse != nullptr, QStringLiteral("Type Id does not match to ellipse type."));
        const Math::Point2T<double> center = ellipse->GetCenterPoint();
        addEllipse(attributes, QPointF(center.x, center.y), Private::NearestFloat(ellipse->GetRadiusX()),
                   Private::NearestFloat(ellipse->GetRadiusY()), Private::NearestFloat(ellipse->GetAngle()), pen, width,
                   fillColor, QString());
    }
    else if (type == RectangleShape::GetStaticTypeId())
    {
        const auto* rectangle = dynamic_cast<const RectangleShape*>(&shape);
        RTE_VERIFY(rectangle != nullptr, QStringLiteral("Type Id does not match to rectangle type."));
        const Math::Point2T<double>& topLeft = rectangle->GetTopLeftPoint();
        const Math::Point2T<double>& bottomRight = rectangle->GetBottomRightPoint();
        // Corners (2, 3) and (10, 8) give the rectangle (2, 3, 8, 5); corners stored the other way
        // round give negative extents, as nothing is normalised here. The fill colour stands
        // before the width in this call, unlike in the two above.
        addFilledRect(attributes, QRectF(topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y),
                      pen, fillColor, width, QString());
    }
    else
    {
        RTE_THROW(RTE::Exception, QStringLiteral("Shape type not supported"));
    }
}
} // namespace DataObjects
