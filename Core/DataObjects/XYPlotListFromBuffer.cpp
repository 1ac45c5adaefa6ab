#include "Core/DataObjects/XYPlotListFromBuffer.h"

#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/ImageDataFromBuffer.h"
#include "Core/DataObjects/XYPlotBuffer.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"

#include "Utils/LinearScale.h"

#include <cmath>
#include <optional>
#include <vector>

namespace DataObjects
{
namespace
{
//! One row of a frame: raw values, validity and, when asked for and present, uncertainties.
struct FrameRowData
{
    std::vector<double> values;
    std::vector<unsigned char> valid;
    std::optional<std::vector<double>> uncertainty;
};

FrameRowData getDataFromFrameRow(const BufferApi::I_FrameImage& frame, unsigned int frameIndex, unsigned int row,
                                 bool withUncertainty)
{
    FrameRowData data;
    data.values = getImageDataLine(*GetImageData(frame, 0), row);
    const auto n = static_cast<unsigned int>(data.values.size());
    data.valid.assign(n, 1);
    if (n == 0)
        return data;
    if (frame.HasMask())
    {
        BufferApi::I_PlaneBase& plane =
            *frame.GetComponentPlane(frame.GetComponentIndex(BufferApi::I_Frame::COMPONENT_MASK), 0);
        if (plane.GetDataType() != BufferApi::DT_BYTE)
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("The mask of frame %1 does not hold one byte per pixel.").arg(frameIndex));
        const std::vector<double> mask =
            Private::GetPlaneRow(plane, row, n, QStringLiteral("The mask of frame %1").arg(frameIndex));
        for (unsigned int j = 0; j < n; ++j)
            data.valid[j] = mask[j] != 0.0 ? 1 : 0;
    }
    if (!withUncertainty)
        return data;
    const std::vector<std::string> names = GetUncertaintyComponentNames(frame);
    if (names.empty())
        return data;
    const BufferApi::I_Component* component = frame.GetComponent(names.front());
    const QString what = QStringLiteral("The component '%1' of frame %2")
                             .arg(QString::fromLatin1(names.front().c_str()))
                             .arg(frameIndex);
    if (component->GetPlaneCount() == 0)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("%1 holds no values.").arg(what));
    std::vector<double> uncertainty = Private::GetPlaneRow(*component->GetPlane(0), row, n, what);
    for (double& value : uncertainty)
        if (value < 0.0)
            value = 0.0;
    data.uncertainty = std::move(uncertainty);
    return data;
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
        const FrameRowData yRow = getDataFromFrameRow(*frame, i, 0, true);
        if (yRow.values.empty())
            continue;
        const Hn::LinearScale scaleY = WithDefaultDescription(frame->GetScaleI(), QStringLiteral("Intensity"));
        const FrameRowData xRow = getDataFromFrameRow(*frame, i, 1, false);
        if (xRow.values.empty())
            continue;
        const Hn::LinearScale scaleX = WithDefaultDescription(frame->GetScaleX(), Hn::scalePresetXDescription);

        std::vector<XYPlotPoint> points;
        points.reserve(xRow.values.size());
        for (std::size_t j = 0; j < xRow.values.size(); ++j)
            points.emplace_back(xRow.values[j], yRow.values[j], yRow.valid[j] != 0 && xRow.valid[j] != 0,
                                yRow.uncertainty ? (*yRow.uncertainty)[j] : 0.0);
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
