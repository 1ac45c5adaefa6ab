/*
 * Turns the planes of a frame into images and volumes in three passes that have to run in order:
 * check, take, adopt. The take functions move raw memory out of the planes into a PlaneTakeOver,
 * and the adopt functions build typed objects from it. TakenImagePlanes links these two passes by
 * carrying entry indices instead of pointers to the memory. The record keeps pointers to the
 * planes, so the frames must outlive it, and its destructor returns what was not adopted.
 */
#include "Core/DataObjects/FrameTakeOver.h"

#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/ImageDataFromBuffer.h"
#include "Core/DataObjects/MaskFromBuffer.h"
#include "Core/DataObjects/ScalarFieldMovedFromFrame.h"
#include "Core/DataObjects/ScalarFields.h"

#include <utility>

namespace DataObjects::Private
{
namespace
{
//! Gives released memory back to its plane; memory of a plane that cannot take it back
//! (not one of the system's own planes) is freed instead.
void HandBack(BufferApi::I_PlaneBase& plane, void* memory) noexcept
{
    // The memory arrives without a type, so the plane's element type selects T; the hand-back and
    // delete[] both need the typed pointer.
    visitElementType(
        plane.GetDataType(),
        [&]<typename T>() {
            auto* typed = static_cast<T*>(memory);
            if (auto* own = dynamic_cast<BufferApi::C_Plane<T>*>(&plane))
                own->HandBackDataPointer(typed);
            else
                delete[] typed;
        },
        [] {});
}

// Dereferences component and plane without a test, so z has to be one that the checks accepted.
BufferApi::I_PlaneBase& PixelPlane(const BufferApi::I_FrameImage& frame, unsigned int z)
{
    return *frame.GetComponent(BufferApi::I_FrameImage::COMPONENT_PIXEL)->GetPlane(z);
}
} // namespace

PlaneTakeOver::~PlaneTakeOver()
{
    // Entries go back in reverse order of taking. Adopt() leaves null in its entry, so memory that
    // now belongs to an image is skipped here.
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry)
        if (entry->memory != nullptr)
            HandBack(*entry->plane, entry->memory);
}

std::size_t PlaneTakeOver::Take(BufferApi::I_PlaneBase& plane)
{
    // Room is made before the release: push_back then cannot fail on allocation and lose memory
    // that neither plane nor entry holds.
    m_entries.reserve(m_entries.size() + 1);
    void* memory = plane.ReleaseDataPointer();
    if (memory == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("data-pointer is null"));
    m_entries.push_back({&plane, memory});
    return m_entries.size() - 1;
}

void* PlaneTakeOver::Adopt(std::size_t entry)
{
    return std::exchange(m_entries[entry].memory, nullptr);
}

template <typename T>
void CheckImageTakeOver(BufferApi::I_FrameImage& frame, unsigned int z, bool requireMask)
{
    // The views that the take-over will turn into owners make every check of the pixel
    // and mask planes; a frame without mask is not given one here.
    const ImageData<T> pixels = GetImageDataT<T>(frame, z);
    // An optional mask is checked too when the frame has one, because TakeImagePlanes() releases a
    // present mask whether or not it was required.
    if (requireMask || frame.HasMask())
        (void)GetOrCreateMask(frame, z, requireMask);
    (void)CheckScalarFieldsToMove(ScalarFields(pixels.GetSize()), frame, z);
}

template <typename T>
void CheckVolumeTakeOver(BufferApi::I_FrameImage& frame, bool requireMask)
{
    for (unsigned int z = 0; z < frame.GetSizeZ(); ++z)
        CheckImageTakeOver<T>(frame, z, requireMask);
}

TakenImagePlanes TakeImagePlanes(BufferApi::I_FrameImage& frame, unsigned int z, PlaneTakeOver& taken)
{
    // The pixels are recorded before the mask is touched, so when taking the mask throws, the
    // record already holds them for the hand-back.
    TakenImagePlanes planes{&frame, z, taken.Take(PixelPlane(frame, z)), std::nullopt};
    if (frame.HasMask())
        planes.mask =
            taken.Take(*frame.GetComponentPlane(frame.GetComponentIndex(BufferApi::I_Frame::COMPONENT_MASK), z));
    return planes;
}

std::vector<TakenImagePlanes> TakeVolumePlanes(BufferApi::I_FrameImage& frame, PlaneTakeOver& taken)
{
    std::vector<TakenImagePlanes> planes;
    planes.reserve(frame.GetSizeZ());
    for (unsigned int z = 0; z < frame.GetSizeZ(); ++z)
        planes.push_back(TakeImagePlanes(frame, z, taken));
    return planes;
}

template <typename T>
Image<T> AdoptImage(const TakenImagePlanes& planes, PlaneTakeOver& taken)
{
    BufferApi::I_FrameImage& frame = *planes.frame;
    // The plane is still asked for its size after its memory has been released; the mask is given
    // the same width and height.
    const BufferApi::I_PlaneBase& pixelPlane = PixelPlane(frame, planes.z);
    const unsigned int width = pixelPlane.GetSizeX();
    const unsigned int height = pixelPlane.GetSizeY();
    // The cast relies on CheckImageTakeOver() having passed for the same T, as the record keeps no
    // element type.
    ImageData<T> pixels(static_cast<T*>(taken.Adopt(planes.pixels)), width, height, true);
    // Without a mask in the frame every pixel is valid; the mask is made when first used.
    Image<T> image = planes.mask ? Image<T>(std::move(pixels),
                                            Mask(static_cast<bool*>(taken.Adopt(*planes.mask)), width, height, true))
                                 : Image<T>(std::move(pixels), std::make_unique<LazyMask>(width, height, true));
    image.SetScaleX(frame.GetScaleX());
    image.SetScaleY(frame.GetScaleY());
    image.SetScaleZ(frame.GetScaleZ());
    image.SetScaleI(frame.GetScaleI());
    image.GetAttributes().addAttributes(BufferAttributes(frame), true);
    // std::move is only a cast here: the frame object lives on, and AdoptVolume() comes back to it
    // for the next z.
    MoveScalarFieldFromFrame(image.GetScalarFields(), std::move(frame), planes.z);
    return image;
}

template <typename T>
ImageVolume<T> AdoptVolume(const std::vector<TakenImagePlanes>& planes, PlaneTakeOver& taken)
{
    typename ImageVolume<T>::PlaneList images;
    images.reserve(planes.size());
    for (const TakenImagePlanes& plane : planes)
        images.push_back(std::make_shared<Image<T>>(AdoptImage<T>(plane, taken)));
    return ImageVolume<T>(images);
}

// The templates are defined in this source file, so other files can link only the pixel types
// listed here; keep the list equal to the extern declarations in the header.
#define WEX_INSTANTIATE_FRAME_TAKE_OVER(T)                                                                             \
    template void CheckImageTakeOver<T>(BufferApi::I_FrameImage&, unsigned int, bool);                                 \
    template void CheckVolumeTakeOver<T>(BufferApi::I_FrameImage&, bool);                                              \
    template Image<T> AdoptImage<T>(const TakenImagePlanes&, PlaneTakeOver&);                                          \
    template ImageVolume<T> AdoptVolume<T>(const std::vector<TakenImagePlanes>&, PlaneTakeOver&);
WEX_INSTANTIATE_FRAME_TAKE_OVER(unsigned char)
WEX_INSTANTIATE_FRAME_TAKE_OVER(unsigned short)
WEX_INSTANTIATE_FRAME_TAKE_OVER(unsigned int)
WEX_INSTANTIATE_FRAME_TAKE_OVER(int)
WEX_INSTANTIATE_FRAME_TAKE_OVER(float)
WEX_INSTANTIATE_FRAME_TAKE_OVER(double)
#undef WEX_INSTANTIATE_FRAME_TAKE_OVER
} // namespace DataObjects::Private
