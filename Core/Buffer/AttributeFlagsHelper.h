#pragma once

#include "Core/Buffer/FrameHelperBase.h"
#include "Core/Common/WexbaseExport.h"

namespace BufferApi
{
//! Keeps processing flags ("FrameProcessing") and a rotation state ("FrameRotation",
//! rotation steps × 2 + flip) of a frame as decimal text attributes.
class WEXBASE_EXPORT C_AttributeFlagsHelper : public C_FrameHelperBase
{
public:
    using C_FrameHelperBase::C_FrameHelperBase;
    ~C_AttributeFlagsHelper() override;

    int Processed_GetFlag();
    void Processed_AddFlag(int flags);
    void Processed_RemoveFlag(int flags);
    int Rotation_GetFlag();
    //! Stores the rotation state and marks the frame with processing flag 2.
    void Rotation_SetFlag(int value);
    //! Adds rotation steps (modulo 4) and a flip to the stored state.
    void Rotation_ProcessFlag(int steps, bool flip);

private:
    int ReadNumber(const char* name) const;
    void WriteNumber(const char* name, int value);
};
} // namespace BufferApi
