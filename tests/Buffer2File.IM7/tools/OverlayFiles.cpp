// The overlay mode of im7tool: "Overlay" records built from random values are written onto
// the attributes of a buffer and of its frames, the buffer is exported, and a manifest
// lists the arguments of every record, so that im7check.py can build the records it expects
// on its own and compare them with the attribute block of the file.

#include "OverlayFiles.h"

#include "Buffer2File.IM7/BufferImportExport.h"

#include "../SampleBuffers.h"
#include "support/BufferDescription.h"

#include "Core/Buffer/Buffer.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/OverlayRecords.h"

#include <QFile>
#include <QPointF>
#include <QRectF>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using TestSupport::quoted;

//! A double as JSON, exactly; the non-finite values as Python's json module reads them.
std::string jsonNumber(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    // Always with a point or an exponent, so that JSON reads a real (and keeps -0).
    std::string text = TestSupport::number(value);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

std::string jsonPoint(const QPointF& point)
{
    return "[" + jsonNumber(point.x()) + "," + jsonNumber(point.y()) + "]";
}

class RecordMaker
{
public:
    explicit RecordMaker(std::uint32_t seed) : m_random(seed) {}

    //! Appends one record of a kind drawn at random and returns its manifest entry.
    std::string addTo(DataObjects::Attributes& attributes)
    {
        const QString name = nextName();
        switch (m_random() % 6)
        {
        case 0:
        {
            const QPointF start = point();
            const QPointF end = point();
            const int pen = colour();
            const int width = lineWidth();
            const int arrows = static_cast<int>(m_random() % 4);
            DataObjects::addLine(attributes, start, end, pen, width, arrows, name);
            return "{\"type\":\"Line\",\"start\":" + jsonPoint(start) + ",\"end\":" + jsonPoint(end) +
                   ",\"pen\":" + std::to_string(pen) + ",\"width\":" + std::to_string(width) +
                   ",\"arrows\":" + std::to_string(arrows) + ",\"name\":" + quoted(name) + "}";
        }
        case 1:
        case 2:
        {
            const bool filled = m_random() % 2 == 0;
            const QRectF rectangle(real(), real(), real(), real());
            const int pen = colour();
            const int fill = filled ? colour() : -1;
            const int width = lineWidth();
            if (filled)
                DataObjects::addFilledRect(attributes, rectangle, pen, fill, width, name);
            else
                DataObjects::addRect(attributes, rectangle, pen, width, name);
            return "{\"type\":\"Rect\",\"rect\":[" + jsonNumber(rectangle.x()) + "," + jsonNumber(rectangle.y()) + "," +
                   jsonNumber(rectangle.width()) + "," + jsonNumber(rectangle.height()) +
                   "],\"pen\":" + std::to_string(pen) + ",\"fill\":" + std::to_string(fill) +
                   ",\"width\":" + std::to_string(width) + ",\"name\":" + quoted(name) + "}";
        }
        case 3:
        {
            const QPointF center = point();
            const float radiusX = static_cast<float>(finite());
            const float radiusY = static_cast<float>(finite());
            const float angle = static_cast<float>(finite());
            const int pen = colour();
            const int width = lineWidth();
            const int fill = colour();
            DataObjects::addEllipse(attributes, center, radiusX, radiusY, angle, pen, width, fill, name);
            return "{\"type\":\"Ellipse\",\"center\":" + jsonPoint(center) + ",\"radii\":[" + jsonNumber(radiusX) +
                   "," + jsonNumber(radiusY) + "],\"angle\":" + jsonNumber(angle) + ",\"pen\":" + std::to_string(pen) +
                   ",\"width\":" + std::to_string(width) + ",\"fill\":" + std::to_string(fill) +
                   ",\"name\":" + quoted(name) + "}";
        }
        case 4:
        {
            std::vector<QPointF> points(m_random() % 6);
            std::string list;
            for (QPointF& p : points)
            {
                p = point();
                list += (list.empty() ? "" : ",") + jsonPoint(p);
            }
            const int pen = colour();
            const int width = lineWidth();
            const int fill = colour();
            DataObjects::addPolygon(attributes, points, pen, width, fill, name);
            return "{\"type\":\"Polygon\",\"points\":[" + list + "],\"pen\":" + std::to_string(pen) +
                   ",\"width\":" + std::to_string(width) + ",\"fill\":" + std::to_string(fill) +
                   ",\"name\":" + quoted(name) + "}";
        }
        default:
        {
            const QPointF position = point();
            const QString text = nextText();
            const int size = static_cast<int>(m_random() % 200) - 20;
            const int pen = colour();
            DataObjects::addText(attributes, position, text, size, pen, name);
            return "{\"type\":\"Text\",\"position\":" + jsonPoint(position) + ",\"text\":" + quoted(text) +
                   ",\"size\":" + std::to_string(size) + ",\"pen\":" + std::to_string(pen) +
                   ",\"name\":" + quoted(name) + "}";
        }
        }
    }

private:
    //! A finite double over many decades, both signs, now and then a whole number or 0.
    double finite()
    {
        switch (m_random() % 8)
        {
        case 0:
            return 0.0;
        case 1:
            return static_cast<double>(static_cast<int>(m_random() % 2000001) - 1000000);
        default:
        {
            std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
            std::uniform_int_distribution<int> exponent(-9, 9);
            return mantissa(m_random) * std::pow(10.0, exponent(m_random));
        }
        }
    }

    //! A finite double, or now and then NaN or an infinity.
    double real()
    {
        switch (m_random() % 24)
        {
        case 0:
            return std::numeric_limits<double>::quiet_NaN();
        case 1:
            return std::numeric_limits<double>::infinity();
        case 2:
            return -std::numeric_limits<double>::infinity();
        default:
            return finite();
        }
    }

    QPointF point() { return QPointF(real(), real()); }

    //! Colours with the top bit set now and then, as viewers' opaque colours have it.
    int colour()
    {
        const std::uint32_t value = static_cast<std::uint32_t>(m_random());
        return static_cast<int>(m_random() % 2 == 0 ? value | 0x80000000u : value & 0x00ffffffu);
    }

    int lineWidth() { return static_cast<int>(m_random() % 12) - 1; }

    QString nextName()
    {
        static const char* const names[] = {
            "",
            "",
            "Region 1",
            "Bereich \xC3\x9F\xC3\xA4",
            "\xCE\xA9 Messung",
            "\xE5\x8C\xBA\xE5\x9F\x9F \xF0\x9F\x93\x90",
            "two\nlines",
            "x\n\nType=Line\nName=y",
            "a=b",
            "tab\tand\rreturn",
        };
        return QString::fromUtf8(names[m_random() % std::size(names)]);
    }

    QString nextText()
    {
        static const char* const texts[] = {
            "",
            "label",
            "Wert \xE2\x82\xAC",
            "first\nsecond\n",
            "\xE6\xB8\xA9\xE5\xBA\xA6\r\n37 \xC2\xB0"
            "C",
            "=\n=",
        };
        return QString::fromUtf8(texts[m_random() % std::size(texts)]);
    }

    std::mt19937 m_random;
};

//! Adds `count` records to the store and returns their manifest entries as a JSON list.
std::string addRecords(DataObjects::Attributes& attributes, RecordMaker& maker, int count)
{
    std::string list = "[";
    for (int i = 0; i < count; ++i)
        list += (i == 0 ? "" : ",\n  ") + maker.addTo(attributes);
    return list + "]";
}
} // namespace

namespace Im7Tool
{
int writeOverlayFile(const QString& folder)
{
    const std::unique_ptr<BufferApi::I_Buffer> buffer = SampleBuffers::makeImages(BufferApi::DT_WORD, 5, 4, 1, 3, 11);
    RecordMaker maker(20261216);
    // The attribute block names the attributes of frame f with the suffix f.
    std::string stores = "{\"Overlay\": ";
    DataObjects::BufferAttributes global(*buffer);
    stores += addRecords(global, maker, 40);
    for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
    {
        DataObjects::BufferAttributes frame(*buffer->GetFrame(f));
        stores += ",\n \"Overlay" + std::to_string(f) + "\": " + addRecords(frame, maker, 30);
    }
    stores += "}";

    const QString file = QStringLiteral("overlay.im7");
    BufferApi::ExportBuffer(buffer.get(), folder + QLatin1Char('/') + file, {});
    const std::string manifest = "{\"file\": " + quoted(file) + ",\n\"stores\": " + stores + "}\n";
    QFile out(folder + QStringLiteral("/manifest.json"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(manifest.data(), static_cast<qint64>(manifest.size())) != static_cast<qint64>(manifest.size()))
        throw std::runtime_error("cannot write the manifest");
    return 0;
}
} // namespace Im7Tool
