/*
 * Writes the contents of a vector volume into a vector frame, either an existing one of the same
 * shape or a new one made to fit. The functions build on one another: making a buffer makes a
 * frame, and making a frame ends in the copy, so a failure of the copy reaches the callers of all
 * of them.
 */
#include "Core/DataObjects/VectorVolumeToBuffer.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorFrameCopy.h"
#include "Core/DataObjects/VectorVolume.h"

#include <vector>

namespace DataObjects
{
void CopyVectorVolumeToFrame(const VectorVolume& volume, BufferApi::I_FrameVector& frame)
{
    // All shape checks come before the first write, so a mismatch throws with the frame untouched.
    if (volume.GetWidth() != frame.GetSizeX())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Vector-field and vector-frame have different width."));
    if (volume.GetHeight() != frame.GetSizeY())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Vector-field and vector-frame have different height."));
    if (volume.GetDepth() != frame.GetSizeZ())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Depth is different"));
    if (volume.GetChoicesCount() != frame.GetChoices())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Different number of choices"));
    // Fails in both directions: a volume with Vz against a frame without COMPONENT_W, and the
    // reverse.
    if (volume.HasVz() != (frame.GetComponent(BufferApi::I_FrameVector::COMPONENT_W, 0) != nullptr))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame or vector field has no Vz!"));
    if (Private::ViewsFramePlane(volume.getPlane(0), frame, 0))
        return; // a view on this very frame: there is nothing to copy, not even the grid

    // Borrowed pointers: the volume keeps owning its planes, and the list is needed only during
    // the call below.
    std::vector<const VectorField*> planes;
    planes.reserve(volume.GetDepth());
    for (unsigned int z = 0; z < volume.GetDepth(); ++z)
        planes.push_back(&volume.getPlane(z));
    Private::CopyPlanesToFrame(planes, frame, 0, volume.GetGridX(), volume.GetGridY(), volume.GetGridZ());
}

BufferApi::I_FrameVector* CreateFrameFromVectorVolume(const VectorVolume& volume, bool withMask)
{
    // The copy below writes every vector, enabled flag and active choice of the new frame
    // (or fails, and the frame goes), so its planes need no zero-fill first.
    std::unique_ptr<BufferApi::I_FrameVector> frame;
    // The shape is taken from the volume so that the checks of the copy hold: 64 x 48 with 5
    // planes, 4 choices and no Vz calls the 2C function with (64, 48, 5, 4).
    if (volume.HasVz())
        frame.reset(BufferApi::CreateUninitializedVectorFrame3C(volume.GetWidth(), volume.GetHeight(),
                                                                volume.GetDepth(), volume.GetChoicesCount()));
    else
        frame.reset(BufferApi::CreateUninitializedVectorFrame2C(volume.GetWidth(), volume.GetHeight(),
                                                                volume.GetDepth(), volume.GetChoicesCount()));
    // Attached before the copy, so the frame already has its mask when the planes are written.
    if (withMask)
        frame->AttachMask({});
    CopyVectorVolumeToFrame(volume, *frame);
    // From here the caller owns the frame and must delete it or hand it on.
    return frame.release();
}

std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromVectorVolume(const VectorVolume& volume, bool withMask)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    // The raw frame pointer is wrapped at once, and ownership moves into the append call; if
    // anything throws, the new buffer is destroyed too.
    Private::AppendVectorFrame(
        *buffer, std::unique_ptr<BufferApi::I_FrameVector>(CreateFrameFromVectorVolume(volume, withMask)));
    return buffer;
}
} // namespace DataObjects
