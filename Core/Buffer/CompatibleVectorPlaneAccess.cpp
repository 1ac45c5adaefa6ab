/*
 * Gives access to one z slice of a float vector frame, found through a buffer and index or passed
 * directly; both constructors hand over to Init, which checks the frame before binding m_slice.
 */
#include "Core/Buffer/CompatibleVectorPlaneAccess.h"

#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/VectorSliceBinding.h"
#include "Core/Common/Exception.h"

namespace BufferApi
{
C_CompatibleVectorPlaneAccess::C_CompatibleVectorPlaneAccess(const I_Buffer* buffer, unsigned int frameIndex,
                                                             unsigned int z)
{
    Init(Detail::VectorFrameOf(buffer, frameIndex), z);
}

C_CompatibleVectorPlaneAccess::C_CompatibleVectorPlaneAccess(const I_FrameVector* frame, unsigned int z)
{
    Init(frame, z);
}

C_CompatibleVectorPlaneAccess::~C_CompatibleVectorPlaneAccess() = default;

void C_CompatibleVectorPlaneAccess::Init(const I_FrameVector* frame, unsigned int z)
{
    // The null test comes first so that GetDataType is not called without a frame. Throwing here
    // makes the constructor fail before any slice is bound.
    if (frame == nullptr || frame->GetDataType() != DT_FLOAT)
        RTE_THROW(RTE::Exception, QStringLiteral("C_CompatibleVectorPlaneAccess requires float vector frames!"));
    Detail::BindVectorSlice(m_slice, frame, z, false);
}
} // namespace BufferApi
