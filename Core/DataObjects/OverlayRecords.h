#pragma once

// Writers of the records of the attribute "Overlay": vector graphics (lines,
// rectangles, ellipses, polygons, text labels) that viewers draw over a buffer, frame or
// data object. The value is one text of records; each record is a run of "key=value"
// lines, each ended by a line feed, beginning with its "Type=" line and ended by an
// empty line. Integers are written in decimal, reals as with "%g" in the C locale
// (single-precision arguments widened first), points as "x y". Colours are copied as
// signed 32-bit integers; a fill colour of -1 marks an outline. An empty name is
// replaced by a name made from the geometry. Line feeds in names and texts are written
// as blanks, so that a record always keeps its lines.
//
// The writers check nothing; errors of the attribute store pass to the caller, and the
// attribute then keeps its previous value.

#include "Core/DataObjects/Attributes.h"

#include "Core/Common/WexbaseExport.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <vector>

namespace DataObjects
{
//! Arrow flags of addLine: bit 0 an arrow head at the start point, bit 1 at the end point.
enum OverlayArrows : int
{
    NoArrow = 0,
    StartArrow = 1,
    EndArrow = 2,
};

//! "Type=Line", name, pen colour, "FillColor=-1", width, both points, "SArrow", "EArrow".
WEXBASE_EXPORT void addLine(Attributes& attributes, const QPointF& start, const QPointF& end, int penColor,
                            int lineWidth, int arrows, QString name);
//! addFilledRect with the fill colour -1.
WEXBASE_EXPORT void addRect(Attributes& attributes, const QRectF& rectangle, int penColor, int lineWidth, QString name);
//! "Type=Rect": the origin and origin plus size (not normalised) as the two points.
//! The fill colour comes before the line width.
WEXBASE_EXPORT void addFilledRect(Attributes& attributes, const QRectF& rectangle, int penColor, int fillColor,
                                  int lineWidth, QString name);
//! "Type=Ellipse": centre, radii and the rotation angle as given.
WEXBASE_EXPORT void addEllipse(Attributes& attributes, const QPointF& center, float radiusX, float radiusY, float angle,
                               int penColor, int lineWidth, int fillColor, QString name);
//! "Type=Polygon": "Points=" followed by " x y" for every point in order.
WEXBASE_EXPORT void addPolygon(Attributes& attributes, const std::vector<QPointF>& points, int penColor, int lineWidth,
                               int fillColor, QString name);
//! "Type=Text": the label on one line; the font size comes before the colour.
WEXBASE_EXPORT void addText(Attributes& attributes, const QPointF& position, QString text, int fontSize, int textColor,
                            QString name);

namespace Private
{
//! Appends a record to the attribute "Overlay" of the store. An existing value of
//! another type is taken in its text form; the attribute becomes a text.
void AppendOverlay(Attributes& attributes, const QString& record);
} // namespace Private
} // namespace DataObjects
