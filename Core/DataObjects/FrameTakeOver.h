#pragma once

// Taking images over from image frames as one transaction. A conversion checks every
// plane it will take first (pixels, masks, typed scalars), then releases the pixel and mask
// memory of all of them, recording each plane, and only then builds its data objects from
// the released memory. A release can still fail (a plane sharing a block copies its values
// out); the record then hands the memory already taken back to its planes, so a failed
// conversion leaves the frames as they were.

#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageVolume.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace BufferApi
{
class I_FrameImage;
class I_PlaneBase;
} // namespace BufferApi

namespace DataObjects::Private
{
//! Plane memory released by a conversion that has not reached its data objects yet.
class PlaneTakeOver
{
public:
    PlaneTakeOver() = default;
    PlaneTakeOver(const PlaneTakeOver&) = delete;
    PlaneTakeOver& operator=(const PlaneTakeOver&) = delete;
    //! Hands every memory not adopted back to the plane it came from.
    ~PlaneTakeOver();

    //! Releases the plane's memory (checked to be there) and records it; returns the entry.
    std::size_t Take(BufferApi::I_PlaneBase& plane);
    //! The memory of the entry, from now on the caller's: it is not handed back.
    void* Adopt(std::size_t entry);

private:
    struct Entry
    {
        BufferApi::I_PlaneBase* plane;
        void* memory;
    };
    std::vector<Entry> m_entries;
};

//! The released planes of one z of an image frame.
struct TakenImagePlanes
{
    BufferApi::I_FrameImage* frame;
    unsigned int z;
    std::size_t pixels;
    std::optional<std::size_t> mask;
};

//! Checks, changing nothing, that plane z of the frame can be taken over as Image<T>, and
//! throws what the take-over would throw: RTE::VerificationFailed "Invalid plane-index <z>",
//! "Pixel-plane of given frame has not the required type", "Frame requires a mask, but has
//! no mask." (with `requireMask`), "plane type cannot be mapped onto a bool array", the
//! errors of the typed scalars' move, and "data-pointer is null" for a plane already taken.
template <typename T>
void CheckImageTakeOver(BufferApi::I_FrameImage& frame, unsigned int z, bool requireMask);
//! The same for every z of the frame.
template <typename T>
void CheckVolumeTakeOver(BufferApi::I_FrameImage& frame, bool requireMask);

//! Releases the pixel and mask memory of plane z (checked before) into `taken`.
TakenImagePlanes TakeImagePlanes(BufferApi::I_FrameImage& frame, unsigned int z, PlaneTakeOver& taken);
//! The same for every z of the frame.
std::vector<TakenImagePlanes> TakeVolumePlanes(BufferApi::I_FrameImage& frame, PlaneTakeOver& taken);

//! The image of released planes: pixels and mask adopted (a frame without mask gives an
//! all-valid mask made on first use), scales and attributes copied from the frame, and
//! plane z of every typed scalar moved into its scalar fields.
template <typename T>
Image<T> AdoptImage(const TakenImagePlanes& planes, PlaneTakeOver& taken);
//! The volume of one frame's released planes.
template <typename T>
ImageVolume<T> AdoptVolume(const std::vector<TakenImagePlanes>& planes, PlaneTakeOver& taken);

#define WEX_DECLARE_FRAME_TAKE_OVER(T)                                                                                 \
    extern template void CheckImageTakeOver<T>(BufferApi::I_FrameImage&, unsigned int, bool);                          \
    extern template void CheckVolumeTakeOver<T>(BufferApi::I_FrameImage&, bool);                                       \
    extern template Image<T> AdoptImage<T>(const TakenImagePlanes&, PlaneTakeOver&);                                   \
    extern template ImageVolume<T> AdoptVolume<T>(const std::vector<TakenImagePlanes>&, PlaneTakeOver&);
WEX_DECLARE_FRAME_TAKE_OVER(unsigned char)
WEX_DECLARE_FRAME_TAKE_OVER(unsigned short)
WEX_DECLARE_FRAME_TAKE_OVER(unsigned int)
WEX_DECLARE_FRAME_TAKE_OVER(int)
WEX_DECLARE_FRAME_TAKE_OVER(float)
WEX_DECLARE_FRAME_TAKE_OVER(double)
#undef WEX_DECLARE_FRAME_TAKE_OVER
} // namespace DataObjects::Private
