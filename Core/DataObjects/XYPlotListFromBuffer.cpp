#include "Core/DataObjects/XYPlotListFromBuffer.h"

#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/ImageDataFromBuffer.h"
#include "Core/DataObjects/PlotRows.h"
#include "Core/DataObjects/XYPlotBuffer.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/MemoryPages.h"

#include "Utils/LinearScale.h"

#include <cmath>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace DataObjects
{
namespace
{
//! What one point is made of. The point is made from it where it is converted, so that
//! the vector that keeps the points constructs each straight in its place: a point made
//! first and copied there would be written byte by byte into a temporary and read back
//! whole, which stalls on every point.
struct PointValues
{
    double x;
    double y;
    bool valid;
    double uncertainty;

    operator XYPlotPoint() const { return XYPlotPoint(x, y, valid, uncertainty); }
};

//! The rows a frame's points are made of: x from row 1, y and the uncertainty (negative
//! ones as 0) from row 0, valid where both rows' masks are; a null mask or uncertainty row
//! is left out.
template <typename Pixel, typename Error>
struct PointRows
{
    const Pixel* y;
    const Pixel* x;
    const unsigned char* yMask;
    const unsigned char* xMask;
    const Error* errors;

    PointValues operator[](std::size_t j) const
    {
        return {static_cast<double>(x[j]), static_cast<double>(y[j]),
                (yMask == nullptr || yMask[j] != 0) && (xMask == nullptr || xMask[j] != 0),
                errors == nullptr ? 0.0 : PlotRows::clampedError(static_cast<double>(errors[j]))};
    }
};

//! The points of a frame's rows as a random-access range over their indices, each point's
//! values read as the iterator is, so that assigning the range to a vector with room for
//! it constructs every point once in its place instead of value-initialising it first and
//! overwriting it. Reading yields the values by value, as a counting iterator does.
template <typename Rows>
class PointIterator
{
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = XYPlotPoint;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = PointValues;

    PointIterator(const Rows& rows, std::size_t index) : m_rows(&rows), m_index(index) {}

    PointValues operator*() const { return (*m_rows)[m_index]; }
    PointValues operator[](difference_type offset) const { return (*m_rows)[m_index + offset]; }
    PointIterator& operator++()
    {
        ++m_index;
        return *this;
    }
    PointIterator operator++(int)
    {
        PointIterator before = *this;
        ++m_index;
        return before;
    }
    PointIterator& operator--()
    {
        --m_index;
        return *this;
    }
    PointIterator operator--(int)
    {
        PointIterator before = *this;
        --m_index;
        return before;
    }
    PointIterator& operator+=(difference_type offset)
    {
        m_index += offset;
        return *this;
    }
    PointIterator& operator-=(difference_type offset)
    {
        m_index -= offset;
        return *this;
    }
    friend PointIterator operator+(PointIterator it, difference_type offset) { return it += offset; }
    friend PointIterator operator+(difference_type offset, PointIterator it) { return it += offset; }
    friend PointIterator operator-(PointIterator it, difference_type offset) { return it -= offset; }
    friend difference_type operator-(const PointIterator& a, const PointIterator& b)
    {
        return static_cast<difference_type>(a.m_index) - static_cast<difference_type>(b.m_index);
    }
    friend bool operator==(const PointIterator& a, const PointIterator& b) { return a.m_index == b.m_index; }
    friend auto operator<=>(const PointIterator& a, const PointIterator& b) { return a.m_index <=> b.m_index; }

private:
    const Rows* m_rows;
    std::size_t m_index;
};

//! The points of one frame in one pass over its rows, in a vector of exactly their number
//! whose pages, fresh for a large plot, are asked to be huge before the points are written.
template <typename Pixel, typename Error>
std::vector<XYPlotPoint> MakePoints(unsigned int width, const Pixel* y, const Pixel* x, const unsigned char* yMask,
                                    const unsigned char* xMask, const Error* errors)
{
    using Rows = PointRows<Pixel, Error>;
    const Rows rows{y, x, yMask, xMask, errors};
    std::vector<XYPlotPoint> points;
    points.reserve(width);
    RTE::MemoryPages::AdviseHugePages(points.data(), std::uint64_t(width) * sizeof(XYPlotPoint));
    points.assign(PointIterator<Rows>(rows, 0), PointIterator<Rows>(rows, width));
    return points;
}

//! The points of a frame at least one row high, read from the planes' memory straight into
//! the points; none for a frame of one row. Row 0 is checked (mask, uncertainty) before
//! row 1.
std::vector<XYPlotPoint> FramePoints(const BufferApi::I_FrameImage& frame, unsigned int frameIndex,
                                     const ImageDataVariant& pixels)
{
    const unsigned int width = frame.GetSizeX();
    const std::vector<std::string> names = GetUncertaintyComponentNames(frame);
    std::vector<XYPlotPoint> points;
    visitImageData(
        [&](const auto& typed) {
            const auto* y = typed.GetRawPointer();
            const unsigned char* yMask = PlotRows::maskRow(frame, frameIndex, 0, width);
            const auto withErrors = [&](const auto* errors) {
                if (typed.GetHeight() < 2)
                    return;
                const unsigned char* xMask = PlotRows::maskRow(frame, frameIndex, 1, width);
                points = MakePoints(width, y, y + std::size_t(typed.GetWidth()), yMask, xMask, errors);
            };
            if (names.empty())
            {
                withErrors(static_cast<const double*>(nullptr));
                return;
            }
            const QString what = QStringLiteral("The component '%1' of frame %2")
                                     .arg(QString::fromLatin1(names.front().c_str()))
                                     .arg(frameIndex);
            PlotRows::withComponentRow(*frame.GetComponent(names.front()), 0, width, what, withErrors);
        },
        pixels);
    return points;
}

Hn::LinearScale WithDefaultDescription(Hn::LinearScale scale, const QString& description)
{
    if (scale.getDescription().isEmpty())
        scale.setDescription(description);
    return scale;
}
} // namespace

XYPlotList XYPlotListFromBuffer(const BufferApi::I_Buffer& buffer)
{
    XYPlotList list;
    if (!isDataLinesWithReferenceBuffer(buffer))
        return list;
    AttributesContainer global;
    global.addAttributes(BufferAttributes(const_cast<BufferApi::I_Buffer&>(buffer)), true);
    list.setGlobalAttributes(global);

    const unsigned int count = buffer.GetFrameCount();
    for (unsigned int i = 0; i < count; ++i)
    {
        const auto* frame = dynamic_cast<const BufferApi::I_FrameImage*>(buffer.GetFrame(i));
        if (frame == nullptr)
            continue;
        // A frame without pixels gives no plot.
        if (frame->GetSizeX() == 0 || frame->GetSizeY() == 0)
            continue;
        const std::unique_ptr<const ImageDataVariant> pixels = GetImageData(*frame, 0);
        std::vector<XYPlotPoint> points = FramePoints(*frame, i, *pixels);
        if (points.empty())
            continue;
        const Hn::LinearScale scaleY = WithDefaultDescription(frame->GetScaleI(), QStringLiteral("Intensity"));
        const Hn::LinearScale scaleX = WithDefaultDescription(frame->GetScaleX(), Hn::scalePresetXDescription);

        // The plot drops points with a NaN coordinate.
        XYPlot plot(QStringLiteral("Frame_%1").arg(i), std::move(points), scaleX, scaleY);
        AttributesContainer attributes;
        attributes.addAttributes(BufferAttributes(const_cast<BufferApi::I_FrameImage&>(*frame)), true);
        plot.setAttributes(attributes);
        list.addXYPlot(std::move(plot));
    }
    return list;
}

bool isXYPlotEquidistant(const XYPlot& plot)
{
    std::vector<double> x;
    x.reserve(plot.getSize());
    for (const XYPlotPoint& point : plot.getPoints())
        if (point.isValid() || (!std::isnan(point.x) && !std::isnan(point.y)))
            x.push_back(point.x);
    const std::size_t n = x.size();
    if (n < 3)
        return true;
    const double step = x[1] - x[0];
    const double tolerance = std::fabs(x[n - 1] - x[0]) / 1000000.0;
    for (std::size_t i = 2; i < n; ++i)
        // A NaN difference compares false and does not stop the test.
        if (std::fabs((x[i] - x[i - 1]) - step) >= tolerance)
            return false;
    return true;
}
} // namespace DataObjects
