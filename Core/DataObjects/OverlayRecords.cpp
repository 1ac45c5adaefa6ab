/*
 * Formats shapes and labels as text records and appends them to one overlay attribute. Each writer
 * makes up a name if none is given, collects its lines in a Record and hands the finished text to
 * Private::AppendOverlay as its last step. The store is therefore touched once per record, after
 * all formatting is done. The order of the line() calls is the order of the lines in the stored
 * text.
 */
#include "Core/DataObjects/OverlayRecords.h"

#include "Core/Common/Attr.h"

#include <charconv>
#include <cmath>
#include <string>

namespace DataObjects
{
namespace
{
// A real in the general notation with six significant digits, as "%g" writes it in the
// C locale; every NaN is written "nan".
QString real(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    // Six digits need at most 13 characters, as in "-1.23457e-308", so the conversion cannot run
    // out of room and its error code needs no test.
    char buffer[32];
    // 0.5 becomes "0.5" and 1234567 becomes "1.23457e+06".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    // to_chars writes no terminating zero, so the length must be passed.
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString point(const QPointF& p)
{
    return real(p.x()) + QLatin1Char(' ') + real(p.y());
}

// A text on one record line: every line feed becomes a blank.
QString oneLine(QString text)
{
    // Two line feeds in a row inside a name would otherwise read as the empty line that ends a
    // record.
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// Collects the lines of one record.
class Record
{
public:
    // Writing the type here guarantees that it is the first line of each record.
    explicit Record(const char* type) { line("Type", QString::fromLatin1(type)); }

    // The value is written as it comes, so free text has to pass through oneLine first. Returning
    // the record lets calls be chained.
    Record& line(const char* key, const QString& value)
    {
        m_text += QLatin1String(key) + QLatin1Char('=') + value + QLatin1Char('\n');
        return *this;
    }
    Record& line(const char* key, int value) { return line(key, QString::number(value)); }

    //! Ends the record with its empty line and appends it to the store.
    void appendTo(Attributes& attributes)
    {
        // Call this once, as the last step: the text is not cleared, so a second call would store
        // the record again.
        m_text += QLatin1Char('\n');
        Private::AppendOverlay(attributes, m_text);
    }

private:
    QString m_text;
};

// The type line, then name, pen colour, fill colour and line width: the head shared
// by the line, rectangle, ellipse and polygon records.
Record shapeRecord(const char* type, const QString& name, int penColor, int fillColor, int lineWidth)
{
    Record record(type);
    record.line("Name", oneLine(name)).line("PenColor", penColor).line("FillColor", fillColor);
    record.line("LineWidth", lineWidth);
    return record;
}
} // namespace

void addLine(Attributes& attributes, const QPointF& start, const QPointF& end, int penColor, int lineWidth, int arrows,
             QString name)
{
    if (name.isEmpty())
        name = QStringLiteral("Line ") + real(start.x()) + QLatin1Char('/') + real(start.y()) + QLatin1Char(' ') +
               real(end.x()) + QLatin1Char('/') + real(end.y());
    Record record = shapeRecord("Line", name, penColor, -1, lineWidth);
    record.line("Point", point(start)).line("Point", point(end));
    // The flags are tested bit by bit, so 3 sets both arrow heads.
    record.line("SArrow", (arrows & StartArrow) != 0 ? 1 : 0).line("EArrow", (arrows & EndArrow) != 0 ? 1 : 0);
    record.appendTo(attributes);
}

void addRect(Attributes& attributes, const QRectF& rectangle, int penColor, int lineWidth, QString name)
{
    // addFilledRect takes the fill colour before the line width, whereas addEllipse and addPolygon
    // take it after. All are plain int, so the compiler does not notice a swap.
    addFilledRect(attributes, rectangle, penColor, -1, lineWidth, std::move(name));
}

void addFilledRect(Attributes& attributes, const QRectF& rectangle, int penColor, int fillColor, int lineWidth,
                   QString name)
{
    // Origin plus size, not normalised: a negative width or height stays.
    const QPointF origin(rectangle.x(), rectangle.y());
    // An x of 10 with a width of -4 gives a second point at 6, left of the origin point.
    const QPointF corner(rectangle.x() + rectangle.width(), rectangle.y() + rectangle.height());
    if (name.isEmpty())
        name = QStringLiteral("Rect ") + real(origin.x()) + QLatin1Char('/') + real(origin.y()) + QLatin1Char(' ') +
               real(corner.x()) + QLatin1Char('/') + real(corner.y());
    Record record = shapeRecord("Rect", name, penColor, fillColor, lineWidth);
    record.line("Point", point(origin)).line("Point", point(corner));
    record.appendTo(attributes);
}

void addEllipse(Attributes& attributes, const QPointF& center, float radiusX, float radiusY, float angle, int penColor,
                int lineWidth, int fillColor, QString name)
{
    if (name.isEmpty())
        name = QStringLiteral("Ellipse ") + real(center.x()) + QLatin1Char('/') + real(center.y()) +
               QStringLiteral(" rx=") + real(radiusX) + QStringLiteral(" ry=") + real(radiusY);
    Record record = shapeRecord("Ellipse", name, penColor, fillColor, lineWidth);
    // The radii are widened to double for formatting; rounding to six digits hides the widening,
    // so 0.1f is written as "0.1".
    record.line("Center", point(center)).line("XRadius", real(radiusX)).line("YRadius", real(radiusY));
    record.line("RotAngle", real(angle));
    record.appendTo(attributes);
}

void addPolygon(Attributes& attributes, const std::vector<QPointF>& points, int penColor, int lineWidth, int fillColor,
                QString name)
{
    if (name.isEmpty())
        name = QStringLiteral("Polygon %1 points").arg(static_cast<qulonglong>(points.size()));
    // Each point brings its own leading blank: (1, 2) and (3, 4) give "Points= 1 2 3 4", and an
    // empty list leaves nothing after the equals sign.
    QString coordinates;
    for (const QPointF& p : points)
        coordinates += QLatin1Char(' ') + point(p);
    Record record = shapeRecord("Polygon", name, penColor, fillColor, lineWidth);
    record.line("Points", coordinates);
    record.appendTo(attributes);
}

void addText(Attributes& attributes, const QPointF& position, QString text, int fontSize, int textColor, QString name)
{
    if (name.isEmpty())
        name = QStringLiteral("Text_") + real(position.x()) + real(position.y());
    // Built without shapeRecord because a label has no line width; the text colour goes into the
    // pen colour line.
    Record record("Text");
    record.line("Name", oneLine(name)).line("PenColor", textColor).line("FillColor", -1);
    record.line("Font", QStringLiteral("T")).line("Style", QStringLiteral("N")).line("Size", fontSize);
    record.line("Point", point(position)).line("Text", oneLine(text)).line("FixedSize", 0);
    record.appendTo(attributes);
}

// Reads the whole value, extends it and writes it back, so the cost of each call grows with the
// records already stored. Nothing is put between old and new text: the empty line ending the
// previous record is what separates them.
void Private::AppendOverlay(Attributes& attributes, const QString& record)
{
    const std::string& name = Attr::overlay;
    if (!attributes.contains(name))
    {
        attributes.setAV(name, AttributeValue(record));
        return;
    }
    attributes.setAV(name, AttributeValue(attributes.attributeValue(name).toString() + record));
}
} // namespace DataObjects
