/*
 * Binds a helper to a buffer's frame, or to none when the buffer is null.
 */
#include "Core/Buffer/FrameHelperBase.h"

#include "Core/Buffer/Buffer.h"

namespace BufferApi
{
C_FrameHelperBase::C_FrameHelperBase(I_Buffer* buffer, unsigned int frameIndex)
    : m_frame(buffer != nullptr ? buffer->GetFrame(frameIndex) : nullptr)
{
}

C_FrameHelperBase::~C_FrameHelperBase() = default;
} // namespace BufferApi
