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

#include "Utils/LinearScale.h"

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace DataObjects
{
namespace
{
//! The points of one frame in one pass over its rows: x from row 1, y and the uncertainty
//! (negative ones as 0) from row 0, valid where both rows' masks are.
template <typename Pixel, typename Error>
std::vector<XYPlotPoint> MakePoints(unsigned int width, const Pixel* y, const Pixel* x, const unsigned char* yMask,
                                    const unsigned char* xMask, const Error* errors)
{
    std::vector<XYPlotPoint> points;
    points.reserve(width);
    for (unsigned int j = 0; j < width; ++j)
        points.emplace_back(static_cast<double>(x[j]), static_cast<double>(y[j]),
                            (yMask == nullptr || yMask[j] != 0) && (xMask == nullptr || xMask[j] != 0),
                            errors == nullptr ? 0.0 : PlotRows::clampedError(static_cast<double>(errors[j])));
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
