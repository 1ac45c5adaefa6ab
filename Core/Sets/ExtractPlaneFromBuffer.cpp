/*
 * Turns one plane of a buffer into an image that owns its data, either consuming the buffer or
 * copying from one the caller keeps.
 */
#include "Core/Sets/ExtractPlaneFromBuffer.h"

#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageFromBuffer.h"
#include "Core/DataObjects/ImageVolume.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/Exception.h"

namespace SetApi
{
std::unique_ptr<DataObjects::ImageVariant> ExtractPlaneFromBuffer(std::unique_ptr<BufferApi::I_Buffer> buffer,
                                                                  unsigned int frame, unsigned int plane)
{
    if (!buffer)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Buffer is NULL"));
    std::unique_ptr<DataObjects::ImageVariant> copy;
    {
        // The view borrows the buffer's memory: copy it and let it go before the buffer.
        const BufferApi::I_Buffer& source = *buffer;
        // Declared inside the block so that it ends before the reset below; if the copy throws,
        // unwinding also destroys the view before the buffer.
        const std::unique_ptr<const DataObjects::ImageVariant> view = DataObjects::GetImage(source, frame, plane);
        copy = view->CreateCopy();
    }
    // Frees the buffer now; the parameter itself may live on until the caller's full expression
    // ends.
    buffer.reset();
    return copy;
}

std::unique_ptr<DataObjects::ImageVariant> ExtractPlaneFromImageBufferVariant(
    const DataObjects::ImageBufferVariant& buffer, unsigned int frame, unsigned int plane)
{
    return buffer.getFrame(frame).getPlane(plane).CreateCopy();
}
} // namespace SetApi
