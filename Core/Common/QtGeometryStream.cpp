/*
 * Writes Qt geometry values as readable text, with the rectangle operators reusing the point
 * operators for their corners.
 */
#include "Core/Common/QtGeometryStream.h"

std::ostream& operator<<(std::ostream& stream, const QSize& size)
{
    return stream << "QSize(" << size.width() << ", " << size.height() << ")";
}

std::ostream& operator<<(std::ostream& stream, const QPoint& point)
{
    return stream << "QPoint(" << point.x() << ", " << point.y() << ")";
}

std::ostream& operator<<(std::ostream& stream, const QPointF& point)
{
    return stream << "QPointF(" << point.x() << ", " << point.y() << ")";
}

std::ostream& operator<<(std::ostream& stream, const QRect& rect)
{
    // QRect's bottom-right is the last pixel inside, so a 10 by 5 rectangle at (0, 0) ends in
    // QPoint(9, 4).
    return stream << "QRect(" << rect.topLeft() << ", " << rect.bottomRight() << ")";
}

std::ostream& operator<<(std::ostream& stream, const QRectF& rect)
{
    return stream << "QRectF(" << rect.topLeft() << ", " << QPointF(rect.x() + rect.width(), rect.y() + rect.height())
                  << ")";
}
