#include "Core/DataObjects/XYPlotBuffer.h"

#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageVolume.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Attr.h"

namespace DataObjects
{
bool IsXYPlotBuffer(unsigned int height, unsigned int frameCount, const Attributes& attributes)
{
    if (height != 2 || frameCount == 0)
        return false;
    if (attributes.contains(Attr::loadSetType))
    {
        const QString setType = attributes.attributeValue(Attr::loadSetType).toString();
        if (setType == QLatin1String("SET_TYPE_ID_RECORDING"))
            return false;
        if (setType == QLatin1String("SET_TYPE_ID_FLAMEFRONT"))
            return true;
    }
    if (attributes.contains(Attr::viewPlotMode))
    {
        const QString plotMode = attributes.attributeValue(Attr::viewPlotMode).toString();
        if (plotMode == QLatin1String("1") || plotMode == QLatin1String("2"))
            return true;
    }
    if (!attributes.contains(Attr::headerMinimalVersion))
        return true;
    return attributes.attributeValue(Attr::headerMinimalVersion).toString().isEmpty();
}

bool IsXYPlotBuffer(const BufferApi::I_Buffer& buffer)
{
    if (buffer.GetFrameCount() == 0)
        return false;
    const auto* frame = dynamic_cast<const BufferApi::I_FrameImage*>(buffer.GetFrame(0));
    if (frame == nullptr)
        return false;
    // The view only reads here.
    const BufferAttributes attributes(const_cast<BufferApi::I_Buffer&>(buffer));
    return IsXYPlotBuffer(frame->GetSizeY(), buffer.GetFrameCount(), attributes);
}

bool isDataLinesWithReferenceBuffer(const BufferApi::I_Buffer& buffer)
{
    return IsXYPlotBuffer(buffer);
}

bool isDataLinesWithReferenceBuffer(const ImageBufferVariant& buffer)
{
    if (buffer.getFrameCount() == 0)
        return false;
    return IsXYPlotBuffer(buffer.getFrame(0).GetHeight(), buffer.getFrameCount(), buffer.GetGlobalAttributes());
}
} // namespace DataObjects
