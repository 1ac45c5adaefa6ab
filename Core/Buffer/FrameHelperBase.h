#pragma once

#include "Core/Common/WexbaseExport.h"

namespace BufferApi
{
class I_Buffer;
class I_Frame;

//! A helper bound to one frame, which it does not own (possibly none).
class WEXBASE_EXPORT C_FrameHelperBase
{
public:
    //! The buffer's frame at the index; none for a null buffer or an index past its frames.
    C_FrameHelperBase(I_Buffer* buffer, unsigned int frameIndex);
    explicit C_FrameHelperBase(I_Frame* frame) : m_frame(frame) {}
    virtual ~C_FrameHelperBase();

    I_Frame* GetFrame() const { return m_frame; }

private:
    I_Frame* m_frame;
};
} // namespace BufferApi
