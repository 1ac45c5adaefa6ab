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
//! The points of a frame: x from row 1, y, validity and uncertainty from row 0, both rows
//! read from the planes' memory straight into the points. Valid where both rows' masks are.
std::vector<XYPlotPoint> FramePoints(const BufferApi::I_FrameImage& frame, unsigned int frameIndex,
                                     const ImageDataVariant& pixels)
{
    const unsigned int width = frame.GetSizeX();
    std::vector<XYPlotPoint> points(width);
    PlotRows::withPixelRow(pixels, 0, [&](const auto* y) {
        for (unsigned int j = 0; j < width; ++j)
            points[j].y = static_cast<double>(y[j]);
    });
    const unsigned char* yMask = PlotRows::maskRow(frame, frameIndex, 0, width);
    const std::vector<std::string> names = GetUncertaintyComponentNames(frame);
    if (!names.empty())
    {
        const QString what = QStringLiteral("The component '%1' of frame %2")
                                 .arg(QString::fromLatin1(names.front().c_str()))
                                 .arg(frameIndex);
        PlotRows::withComponentRow(*frame.GetComponent(names.front()), 0, width, what, [&](const auto* errors) {
            for (unsigned int j = 0; j < width; ++j)
                points[j].uncertainty = PlotRows::clampedError(static_cast<double>(errors[j]));
        });
    }
    if (frame.GetSizeY() < 2)
        return {};
    PlotRows::withPixelRow(pixels, 1, [&](const auto* x) {
        for (unsigned int j = 0; j < width; ++j)
            points[j].x = static_cast<double>(x[j]);
    });
    const unsigned char* xMask = PlotRows::maskRow(frame, frameIndex, 1, width);
    for (unsigned int j = 0; j < width; ++j)
        points[j].valid = (yMask == nullptr || yMask[j] != 0) && (xMask == nullptr || xMask[j] != 0) ? 1 : 0;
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
