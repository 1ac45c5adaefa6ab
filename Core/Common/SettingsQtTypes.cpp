/*
 * Converts Qt value types to settings nodes and back, with a SerializeTo and DeserializeFrom pair
 * for each type. Writers call begin to mark the node and then store the parts as children; readers
 * ask holds before they fetch those children and otherwise assign a default value. Both halves of
 * a pair must use the same class name, version flag and child keys. Compound types build on
 * simpler ones: lines store points, and a variant stores a byte array.
 */
#include "Core/Common/SettingsQtTypes.h"

#include <QDataStream>
#include <QIODevice>

namespace Storage
{
namespace
{
// These names are written into the settings, so changing one makes existing nodes of that type
// read as the default value.
const QString classSize = QStringLiteral("size");
const QString classSizeF = QStringLiteral("sizef");
const QString classPoint = QStringLiteral("point2D");
const QString classPointF = QStringLiteral("point2DF");
const QString classRect = QStringLiteral("rect");
const QString classRectF = QStringLiteral("rectf");
const QString classLine = QStringLiteral("line");
const QString classLineF = QStringLiteral("linef");
const QString classString = QStringLiteral("qstring");
const QString classChar = QStringLiteral("char");
const QString classFileInfo = QStringLiteral("fileinfo");
const QString classByteArray = QStringLiteral("bytearray");
const QString classUuid = QStringLiteral("uuid");
const QString classVariant = QStringLiteral("variant");
const QString classDateTime = QStringLiteral("datetime");

//! Whether the node holds the type: its class, and version 1 for versioned types.
bool holds(const Settings& node, const QString& className, bool versioned)
{
    // For unversioned types the version is not looked at, so a node with any version is accepted.
    return versioned ? HoldsClassAndVersion(node, className, 1) : node.IsClass(className);
}

void begin(Settings& node, const QString& className, bool versioned)
{
    node.SetClass(className);
    // An unversioned type leaves the node's version as it is.
    if (versioned)
        node.SetVersion(1);
}

//! left + extent - 1 with the wrap of 32-bit arithmetic, never overflowing.
int lastOf(int first, int extent)
{
    // With first 10 and extent 5 the last coordinate is 14. The sum is formed in 64 bits, so first
    // 2147483647 with extent 2 reaches 2147483648 without overflow and only then narrows to
    // -2147483648.
    return static_cast<int>(static_cast<qint64>(first) + extent - 1);
}

// Writer and reader must set the same stream version, because the byte layout of a variant depends
// on it and would otherwise follow the Qt release in use.
constexpr QDataStream::Version variantStreamVersion = QDataStream::Qt_5_6;
} // namespace

Settings& SerializeTo(Settings& node, const QSize& value)
{
    begin(node, classSize, false);
    // A negative side is stored as its unsigned counterpart: -1 becomes 4294967295, and the cast
    // in the reader turns it back into -1.
    node.Set("Width", static_cast<unsigned int>(value.width()));
    node.Set("Height", static_cast<unsigned int>(value.height()));
    return node;
}

void DeserializeFrom(const Settings& node, QSize& value)
{
    if (!holds(node, classSize, false))
    {
        value = QSize();
        return;
    }
    // Missing keys give a size of 0 by 0, whereas a node of another class gives QSize(), which is
    // -1 by -1.
    value = QSize(static_cast<int>(node.Get("Width", 0u)), static_cast<int>(node.Get("Height", 0u)));
}

Settings& SerializeTo(Settings& node, const QSizeF& value)
{
    begin(node, classSizeF, false);
    node.Set("Width", value.width());
    node.Set("Height", value.height());
    return node;
}

void DeserializeFrom(const Settings& node, QSizeF& value)
{
    if (!holds(node, classSizeF, false))
    {
        value = QSizeF();
        return;
    }
    value = QSizeF(node.Get("Width", 0.0), node.Get("Height", 0.0));
}

Settings& SerializeTo(Settings& node, const QPoint& value)
{
    begin(node, classPoint, false);
    node.Set("X", value.x());
    node.Set("Y", value.y());
    return node;
}

void DeserializeFrom(const Settings& node, QPoint& value)
{
    if (!holds(node, classPoint, false))
    {
        value = QPoint();
        return;
    }
    value = QPoint(node.Get("X", 0), node.Get("Y", 0));
}

Settings& SerializeTo(Settings& node, const QPointF& value)
{
    begin(node, classPointF, true);
    // The keys are lower case here but upper case for QPoint, and element names are
    // case-sensitive.
    node.Set("x", value.x());
    node.Set("y", value.y());
    return node;
}

void DeserializeFrom(const Settings& node, QPointF& value)
{
    if (!holds(node, classPointF, true))
    {
        value = QPointF();
        return;
    }
    value = QPointF(node.Get("x", 0.0), node.Get("y", 0.0));
}

Settings& SerializeTo(Settings& node, const QRect& value)
{
    begin(node, classRect, false);
    node.Set("X", value.left());
    node.Set("Y", value.top());
    // QRect counts both edges, so left 10 and right 14 are stored as width 5.
    node.Set("W", value.width());
    node.Set("H", value.height());
    return node;
}

void DeserializeFrom(const Settings& node, QRect& value)
{
    if (!holds(node, classRect, false))
    {
        value = QRect();
        return;
    }
    const int left = node.Get("X", 0);
    const int top = node.Get("Y", 0);
    // Built from corners so that lastOf does the sum: X 10 and W 5 give right 14, hence width 5
    // again. A missing W counts as 0 and puts right at left - 1, an empty rectangle.
    value = QRect(QPoint(left, top), QPoint(lastOf(left, node.Get("W", 0)), lastOf(top, node.Get("H", 0))));
}

Settings& SerializeTo(Settings& node, const QRectF& value)
{
    begin(node, classRectF, false);
    node.Set("X", value.x());
    node.Set("Y", value.y());
    node.Set("W", value.width());
    node.Set("H", value.height());
    return node;
}

void DeserializeFrom(const Settings& node, QRectF& value)
{
    if (!holds(node, classRectF, false))
    {
        value = QRectF();
        return;
    }
    // The floating-point rectangle keeps its width and height directly, so no last coordinate has
    // to be derived.
    value = QRectF(node.Get("X", 0.0), node.Get("Y", 0.0), node.Get("W", 0.0), node.Get("H", 0.0));
}

Settings& SerializeTo(Settings& node, const QLine& value)
{
    begin(node, classLine, true);
    // Each end is a nested node of the point class, written by the QPoint overload above.
    node.Set("Point1", value.p1());
    node.Set("Point2", value.p2());
    return node;
}

void DeserializeFrom(const Settings& node, QLine& value)
{
    if (!holds(node, classLine, true))
    {
        value = QLine();
        return;
    }
    // A missing end reads as the point (0, 0).
    value = QLine(node.Get("Point1", QPoint()), node.Get("Point2", QPoint()));
}

Settings& SerializeTo(Settings& node, const QLineF& value)
{
    begin(node, classLineF, true);
    node.Set("PointF1", value.p1());
    node.Set("PointF2", value.p2());
    return node;
}

void DeserializeFrom(const Settings& node, QLineF& value)
{
    if (!holds(node, classLineF, true))
    {
        value = QLineF();
        return;
    }
    value = QLineF(node.Get("PointF1", QPointF()), node.Get("PointF2", QPointF()));
}

Settings& SerializeTo(Settings& node, const QString& value)
{
    begin(node, classString, false);
    // This stores a plain leaf below the node, so the call does not come back to this overload.
    node.Set("string", value);
    return node;
}

void DeserializeFrom(const Settings& node, QString& value)
{
    value = holds(node, classString, false) ? node.Get<QString>("string", QString()) : QString();
}

Settings& SerializeTo(Settings& node, const QChar& value)
{
    begin(node, classChar, false);
    // The UTF-16 code unit is stored as a number, for example 65 for "A", so characters that XML
    // text cannot carry survive as well.
    node.Set("Unicode", static_cast<unsigned short>(value.unicode()));
    return node;
}

void DeserializeFrom(const Settings& node, QChar& value)
{
    value = holds(node, classChar, false) ? QChar(node.Get("Unicode", static_cast<unsigned short>(0))) : QChar();
}

Settings& SerializeTo(Settings& node, const QFileInfo& value)
{
    begin(node, classFileInfo, false);
    // A relative path is resolved against the working directory at the time of writing and comes
    // back absolute.
    node.Set("AbsoluteFilePath", value.absoluteFilePath());
    return node;
}

void DeserializeFrom(const Settings& node, QFileInfo& value)
{
    value =
        holds(node, classFileInfo, false) ? QFileInfo(node.Get<QString>("AbsoluteFilePath", QString())) : QFileInfo();
}

Settings& SerializeTo(Settings& node, const QByteArray& value)
{
    begin(node, classByteArray, false);
    // Base64 is pure ASCII, so Latin-1 conversion loses nothing and zero bytes survive; the bytes
    // of "abc" become "YWJj".
    node.Set("ContentString", QString::fromLatin1(value.toBase64()));
    return node;
}

void DeserializeFrom(const Settings& node, QByteArray& value)
{
    // Decoding skips characters outside the Base64 alphabet, so damaged text gives some bytes
    // instead of an error.
    value = holds(node, classByteArray, false)
                ? QByteArray::fromBase64(node.Get<QString>("ContentString", QString()).toLatin1())
                : QByteArray();
}

Settings& SerializeTo(Settings& node, const QUuid& value)
{
    begin(node, classUuid, true);
    node.Set("value", value.toString(QUuid::WithBraces));
    return node;
}

void DeserializeFrom(const Settings& node, QUuid& value)
{
    // A missing key, malformed text and a wrong class all end in the null UUID.
    value = holds(node, classUuid, true)
                ? QUuid::fromString(node.Get<QString>("value", QUuid().toString(QUuid::WithBraces)))
                : QUuid();
}

Settings& SerializeTo(Settings& node, const QVariant& value)
{
    begin(node, classVariant, true);
    QByteArray bytes;
    {
        // The block ends the stream before the buffer is stored.
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(variantStreamVersion);
        stream << value;
    }
    node.Set("variant", bytes);
    return node;
}

void DeserializeFrom(const Settings& node, QVariant& value)
{
    // Assigned first, so each path that gives up below leaves an invalid variant.
    value = QVariant();
    if (!holds(node, classVariant, true))
        return;
    const QByteArray bytes = node.Get("variant", QByteArray());
    QDataStream stream(bytes);
    stream.setVersion(variantStreamVersion);
    // Read into a local so that a truncated stream cannot leave a partial result in value. Empty
    // bytes end with a status other than Ok, and value stays invalid.
    QVariant read;
    stream >> read;
    if (stream.status() == QDataStream::Ok)
        value = read;
}

Settings& SerializeTo(Settings& node, const QDateTime& value)
{
    begin(node, classDateTime, true);
    // Instants before 1970 are negative and go through the unsigned form: -1 is stored as
    // 18446744073709551615 and cast back to -1 on reading.
    node.Set("msSinceEpoch", static_cast<unsigned long long>(value.toMSecsSinceEpoch()));
    return node;
}

void DeserializeFrom(const Settings& node, QDateTime& value)
{
    // Only the instant is stored, not the time zone, so the result is in local time. A missing key
    // gives the epoch itself, not an invalid date.
    value = holds(node, classDateTime, true)
                ? QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(node.Get("msSinceEpoch", 0ull)))
                : QDateTime();
}
} // namespace Storage
