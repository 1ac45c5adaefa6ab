/*
 * Turns the planes of buffer frames into ImageData storages without copying pixels here. A call
 * narrows its argument step by step, from buffer to image frame to plane, and ends in FromPlane,
 * which checks the element type and wraps the memory. The value category of the argument decides
 * ownership: an lvalue is borrowed and must outlive the result, while an rvalue gives up the
 * memory of the selected plane. The GetImageData forms read the data type at run time and then
 * join the same typed path.
 */
#include "Core/DataObjects/ImageDataFromBuffer.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"

#include <utility>

namespace DataObjects
{
namespace
{
//! The plane as storage of T: borrowed, or taken over (`take`) after every check.
template <typename T>
ImageData<T> FromPlane(BufferApi::I_PlaneBase& plane, bool take)
{
    // The type test precedes the release, so a mismatch throws while the plane still has its
    // memory. It also makes the cast below valid.
    if (!BufferApi::IsOfType<T>(plane))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Pixel-plane of given frame has not the required type"));
    // The size is read from the plane only after this call, which relies on the plane keeping its
    // size once its memory is released.
    T* data = static_cast<T*>(take ? plane.ReleaseDataPointer() : plane.GetDataPointer());
    // The same flag serves as owner flag: released memory is freed by the storage with delete[],
    // borrowed memory is left to the plane.
    return ImageData<T>(data, plane.GetSizeX(), plane.GetSizeY(), take);
}

BufferApi::I_PlaneBase& PixelPlane(const BufferApi::I_FrameImage& frame, unsigned int z)
{
    // The frame is const but the plane comes back mutable, so constness of a frame does not
    // protect its pixels on this path.
    BufferApi::I_PlaneBase* plane = frame.GetComponent(BufferApi::I_FrameImage::COMPONENT_PIXEL)->GetPlane(z);
    if (plane == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid plane-index %1").arg(z));
    return *plane;
}

BufferApi::I_FrameImage& ImageFrame(const BufferApi::I_Buffer& buffer, unsigned int frameIndex)
{
    // dynamic_cast maps a null pointer to null, so a missing frame and a frame of another kind end
    // in the same exception.
    auto* frame = dynamic_cast<BufferApi::I_FrameImage*>(buffer.GetFrame(frameIndex));
    if (frame == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame type is not image."));
    return *frame;
}

BufferApi::I_PlaneBase& TypedScalarPlane(const BufferApi::I_Frame& frame, const std::string& name, unsigned int z)
{
    // Typed scalars share the component namespace of the frame under a prefix: the name "Depth"
    // looks up "TS:Depth".
    const BufferApi::I_Component* component = frame.GetComponent("TS:" + name);
    if (component == nullptr)
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("No typed scalar of name '%1' found.").arg(QString::fromLatin1(name)));
    BufferApi::I_PlaneBase* plane = component->GetPlane(z);
    if (plane == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid plane index %1").arg(z));
    return *plane;
}

//! The typed image-frame form for the frame's data type, moved into a new object.
template <typename Frame>
std::unique_ptr<ImageDataVariant> FromFrame(Frame&& frame, unsigned int z)
{
    // Frame is a forwarding reference, deduced as an lvalue reference for a borrowed frame and as
    // a plain type for one given up.
    const BufferApi::E_DataType type = frame.GetDataType();
    return Private::visitElementType(
        type,
        [&]<typename T>() -> std::unique_ptr<ImageDataVariant> {
            // The forward picks the borrowing or the taking overload of GetImageDataT. Its result
            // is moved to the heap, so only the pointer and its ownership travel, not the pixels.
            return std::make_unique<ImageData<T>>(GetImageDataT<T>(std::forward<Frame>(frame), z));
        },
        [type] {
            // Both branches throw, as they must: visitElementType treats returning from this
            // handler as unreachable.
            if (type == BufferApi::DT_RGB)
                RTE_THROW(RTE::Exception, QStringLiteral("BufferApi::DT_RGB not supported yet."));
            RTE_THROW(RTE::Exception, QStringLiteral("Input frame has unsupported data type"));
        });
}
} // namespace

template <typename T>
ImageData<T> GetImageDataT(BufferApi::I_PlaneBase& plane)
{
    return FromPlane<T>(plane, false);
}

template <typename T>
ImageData<T> GetImageDataT(BufferApi::I_PlaneBase&& plane)
{
    // A named rvalue reference is itself an lvalue, so the request to take the memory has to
    // travel as the flag.
    return FromPlane<T>(plane, true);
}

template <typename T>
ImageData<T> GetImageDataT(BufferApi::I_FrameImage& frame, unsigned int z)
{
    return FromPlane<T>(PixelPlane(frame, z), false);
}

template <typename T>
ImageData<T> GetImageDataT(BufferApi::I_FrameImage&& frame, unsigned int z)
{
    // Only plane z gives up its memory; the other planes of the frame are not touched.
    return FromPlane<T>(PixelPlane(frame, z), true);
}

template <typename T>
ImageData<T> GetImageDataT(BufferApi::I_Buffer& buffer, unsigned int frameIndex, unsigned int z)
{
    return GetImageDataT<T>(ImageFrame(buffer, frameIndex), z);
}

template <typename T>
ImageData<T> GetImageDataT(BufferApi::I_Buffer&& buffer, unsigned int frameIndex, unsigned int z)
{
    // ImageFrame returns an lvalue reference, so without the move this would choose the borrowing
    // overload and the result would depend on the buffer's lifetime.
    return GetImageDataT<T>(std::move(ImageFrame(buffer, frameIndex)), z);
}

template <typename T>
ImageData<T> GetImageDataFromTypedScalarT(BufferApi::I_Frame& frame, const std::string& name, unsigned int z)
{
    return FromPlane<T>(TypedScalarPlane(frame, name, z), false);
}

template <typename T>
ImageData<T> GetImageDataFromTypedScalarT(BufferApi::I_Frame&& frame, const std::string& name, unsigned int z)
{
    // A missing scalar or plane throws in TypedScalarPlane, before FromPlane can release anything.
    return FromPlane<T>(TypedScalarPlane(frame, name, z), true);
}

std::unique_ptr<ImageDataVariant> GetImageData(BufferApi::I_FrameImage& frame, unsigned int z)
{
    return FromFrame(frame, z);
}

std::unique_ptr<const ImageDataVariant> GetImageData(const BufferApi::I_FrameImage& frame, unsigned int z)
{
    // A view: the promise not to write through it is the caller's.
    return GetImageData(const_cast<BufferApi::I_FrameImage&>(frame), z);
}

std::unique_ptr<ImageDataVariant> GetImageData(BufferApi::I_FrameImage&& frame, unsigned int z)
{
    return FromFrame(std::move(frame), z);
}

std::unique_ptr<ImageDataVariant> GetImageData(BufferApi::I_Buffer& buffer, unsigned int frameIndex, unsigned int z)
{
    return GetImageData(ImageFrame(buffer, frameIndex), z);
}

std::unique_ptr<const ImageDataVariant> GetImageData(const BufferApi::I_Buffer& buffer, unsigned int frameIndex,
                                                     unsigned int z)
{
    // The cast selects the overload for a mutable buffer; without it the call would resolve to
    // this function again and recurse without end.
    return GetImageData(const_cast<BufferApi::I_Buffer&>(buffer), frameIndex, z);
}

std::unique_ptr<ImageDataVariant> GetImageData(BufferApi::I_Buffer&& buffer, unsigned int frameIndex, unsigned int z)
{
    return GetImageData(std::move(ImageFrame(buffer, frameIndex)), z);
}

// The templates are defined in this source file, so other units can link only to the types
// instantiated here. A further pixel type needs a line below, one in the header's extern list and
// a case in visitElementType.
#define WEX_INSTANTIATE_IMAGE_DATA_FROM_BUFFER(T)                                                                      \
    template ImageData<T> GetImageDataT<T>(BufferApi::I_PlaneBase&);                                                   \
    template ImageData<T> GetImageDataT<T>(BufferApi::I_PlaneBase &&);                                                 \
    template ImageData<T> GetImageDataT<T>(BufferApi::I_FrameImage&, unsigned int);                                    \
    template ImageData<T> GetImageDataT<T>(BufferApi::I_FrameImage&&, unsigned int);                                   \
    template ImageData<T> GetImageDataT<T>(BufferApi::I_Buffer&, unsigned int, unsigned int);                          \
    template ImageData<T> GetImageDataT<T>(BufferApi::I_Buffer&&, unsigned int, unsigned int);                         \
    template ImageData<T> GetImageDataFromTypedScalarT<T>(BufferApi::I_Frame&, const std::string&, unsigned int);      \
    template ImageData<T> GetImageDataFromTypedScalarT<T>(BufferApi::I_Frame&&, const std::string&, unsigned int);
WEX_INSTANTIATE_IMAGE_DATA_FROM_BUFFER(unsigned char)
WEX_INSTANTIATE_IMAGE_DATA_FROM_BUFFER(unsigned short)
WEX_INSTANTIATE_IMAGE_DATA_FROM_BUFFER(unsigned int)
WEX_INSTANTIATE_IMAGE_DATA_FROM_BUFFER(int)
WEX_INSTANTIATE_IMAGE_DATA_FROM_BUFFER(float)
WEX_INSTANTIATE_IMAGE_DATA_FROM_BUFFER(double)
#undef WEX_INSTANTIATE_IMAGE_DATA_FROM_BUFFER
} // namespace DataObjects
