#include "Core/DataObjects/VectorBufferToBuffer.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorFrameCopy.h"
#include "Core/DataObjects/VectorVolume.h"
#include "Core/DataObjects/VectorVolumeToBuffer.h"

namespace DataObjects
{
void CopyVectorBufferToBuffer(const VectorBuffer& vectorBuffer, BufferApi::I_Buffer& buffer, bool withMask)
{
    // Everything is built in a buffer of its own first: a failure leaves the caller's buffer
    // as it was, and a vector buffer viewing that very buffer is read before its frames go.
    std::unique_ptr<BufferApi::I_Buffer> built(BufferApi::CreateBuffer());
    for (unsigned int i = 0; i < vectorBuffer.getFrameCount(); ++i)
        Private::AppendVectorFrame(*built, std::unique_ptr<BufferApi::I_FrameVector>(
                                               CreateFrameFromVectorVolume(vectorBuffer.getFrame(i), withMask)));
    BufferAttributes(*built).addAttributes(vectorBuffer.GetGlobalAttributes(), true);
    buffer.MoveBuffer(*built);
}

std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromVectorBuffer(const VectorBuffer& vectorBuffer, bool withMask)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    CopyVectorBufferToBuffer(vectorBuffer, *buffer, withMask);
    return buffer;
}
} // namespace DataObjects
