#include "Core/DataObjects/DataObjectFromBuffer.h"

#include "Core/DataObjects/ImageBufferFromBuffer.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/RGBImageConversion.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameRGB32.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"

namespace DataObjects
{
namespace
{
[[noreturn]] void refuse()
{
    RTE_THROW(RTE::Exception,
              QStringLiteral("Conversion from this buffer frame type to a DataObject not implemented yet."));
}

bool isRGB32Frame(const BufferApi::I_Frame* frame)
{
    return dynamic_cast<const BufferApi::I_FrameRGB32*>(frame) != nullptr;
}

bool isImageFrame(const BufferApi::I_Frame* frame)
{
    return dynamic_cast<const BufferApi::I_FrameImage*>(frame) != nullptr;
}

std::unique_ptr<Variant> rgbResult(const BufferApi::I_Buffer& buffer)
{
    return std::make_unique<RGBImageBuffer>(createRGBImageBufferFromBuffer(buffer));
}

// The image buffer takes the frames' plane memory over; the emptied buffer is destroyed by
// the caller.
std::unique_ptr<Variant> imageResult(BufferApi::I_Buffer& buffer)
{
    return GetImageBuffer(std::move(buffer), false);
}

// The view shares the buffer's planes, which go with the buffer: the result is a copy, and
// the view is gone before the buffer.
std::unique_ptr<Variant> vectorResult(BufferApi::I_Buffer& buffer)
{
    const VectorBuffer view = GetVectorBufferFromBuffer(buffer);
    return std::make_unique<VectorBuffer>(view);
}
} // namespace

std::unique_ptr<Variant> GetDataObjectFromBuffer(std::unique_ptr<BufferApi::I_Buffer> buffer)
{
    if (!buffer)
        refuse();
    if (buffer->IsVectorFrame(0))
        return vectorResult(*buffer);
    // RGB32 frames are image frames too: they are told apart first.
    const BufferApi::I_Frame* frame = buffer->GetFrame(0);
    if (isRGB32Frame(frame))
        return rgbResult(*buffer);
    if (isImageFrame(frame))
        return imageResult(*buffer);
    refuse();
}

std::unique_ptr<Variant> GetDataObjectAsRGBFromBuffer(std::unique_ptr<BufferApi::I_Buffer> buffer)
{
    BufferApi::I_Frame* frame = buffer ? buffer->GetFrame(0) : nullptr;
    if (frame == nullptr)
        refuse();
    const QString colourFormat = BufferApi::C_FrameAttributes(frame).GetString(Attr::rgbFrame);
    if (isRGB32Frame(frame) || (!colourFormat.isEmpty() && colourFormat != QLatin1String("0")))
        return rgbResult(*buffer);
    if (isImageFrame(frame))
        return imageResult(*buffer);
    refuse();
}
} // namespace DataObjects
