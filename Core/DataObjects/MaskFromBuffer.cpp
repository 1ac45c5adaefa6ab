/*
 * Turns mask planes of frames into Mask objects, either borrowing the plane's bytes or taking them
 * over. The two plane overloads do the conversion and differ by value category: an lvalue plane is
 * borrowed, an rvalue plane gives its memory up. The frame functions choose the plane, or an
 * all-valid mask instead, and then go through one of these two. A borrowed mask must not outlive
 * the memory of its plane.
 */
#include "Core/DataObjects/MaskFromBuffer.h"

#include "Core/Buffer/Frame.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"

namespace DataObjects
{
namespace
{
void CheckMaskPlaneType(const BufferApi::I_PlaneBase& plane)
{
    // The data pointer is cast to bool* without further checking, so the element type has to be
    // settled here.
    if (!BufferApi::IsOfType<unsigned char>(plane))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("plane type cannot be mapped onto a bool array"));
}

//! Plane `z` of the frame's "MASK" component, which the frame has.
BufferApi::I_PlaneBase& MaskPlane(const BufferApi::I_Frame& frame, unsigned int z)
{
    return *frame.GetComponentPlane(frame.GetComponentIndex(BufferApi::I_Frame::COMPONENT_MASK), z);
}

//! Whether the frame's mask plane `z` is to be used; false means a new all-valid mask.
bool UseFrameMask(const BufferApi::I_Frame& frame, unsigned int z, bool requireMask)
{
    const bool hasMask = frame.HasMask();
    // With a required mask the missing one is reported before z is looked at; without the
    // requirement z is ignored for such a frame. For a frame with a mask and depth 2, z = 1 passes
    // and z = 2 throws.
    if (requireMask && !hasMask)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame requires a mask, but has no mask."));
    if (!hasMask)
        return false;
    if (z >= frame.GetSizeZ())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Z is out of range"));
    return true;
}

Mask AllValid(const BufferApi::I_Frame& frame)
{
    return Mask(frame.GetSizeX(), frame.GetSizeY(), true);
}
} // namespace

Mask GetMask(BufferApi::I_PlaneBase& plane)
{
    CheckMaskPlaneType(plane);
    return Mask(static_cast<bool*>(plane.GetDataPointer()), plane.GetSizeX(), plane.GetSizeY(), false);
}

Mask GetMask(BufferApi::I_PlaneBase&& plane)
{
    CheckMaskPlaneType(plane);
    // Released only after the type check, so a refused plane keeps its memory. The size is read
    // after the release and therefore relies on the plane keeping its dimensions.
    auto* flags = static_cast<bool*>(plane.ReleaseDataPointer());
    return Mask(flags, plane.GetSizeX(), plane.GetSizeY(), true);
}

Mask GetMask(const BufferApi::I_Frame& frame, unsigned int z)
{
    if (z >= frame.GetSizeZ())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Z is out of range"));
    const int index = frame.GetComponentIndex(BufferApi::I_Frame::COMPONENT_MASK);
    if (index == -1)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame has no mask"));
    // The dereferenced pointer is an lvalue, which selects the borrowing overload.
    return GetMask(*frame.GetComponentPlane(index, z));
}

namespace Private
{
Mask GetOrCreateMask(const BufferApi::I_Frame& frame, unsigned int z, bool requireMask)
{
    if (!UseFrameMask(frame, z, requireMask))
        return AllValid(frame);
    return GetMask(MaskPlane(frame, z));
}

std::shared_ptr<MaskStrategy> GetOrCreateMaskStrategy(const BufferApi::I_Frame& frame, unsigned int z, bool requireMask)
{
    // The lazy mask copies the size now, so creating the flags later does not need the frame.
    if (!UseFrameMask(frame, z, requireMask))
        return std::make_shared<LazyMask>(frame.GetSizeX(), frame.GetSizeY(), true);
    return std::make_shared<InstantMask>(GetMask(MaskPlane(frame, z)));
}

Mask MoveOrCreateMask(BufferApi::I_Frame&& frame, unsigned int z, bool requireMask)
{
    if (!UseFrameMask(frame, z, requireMask))
        return AllValid(frame);
    // std::move selects the overload that takes the memory; without it the result would only
    // borrow from the frame.
    return GetMask(std::move(MaskPlane(frame, z)));
}
} // namespace Private
} // namespace DataObjects
