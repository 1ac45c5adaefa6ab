/*
 * Copies pixels, and for whole images also the mask, scales, attributes and scalar fields, into a
 * new frame, a buffer around such a frame, one plane of a given frame, or one plane of a typed
 * scalar. The creating and copying functions that take a variant find the pixel type at run time
 * and forward to the template whose name ends in T. The templates fetch pointers and compare sizes
 * and types before they write, because the copy itself is a bare memcpy that checks nothing. New
 * frames stay in a unique_ptr until they are complete and are then released to the caller.
 */
#include "Core/DataObjects/ImageToBuffer.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/FrameWriting.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/ScalarFieldsOnFrame.h"

#include <cstring>

namespace DataObjects
{
namespace
{
[[noreturn]] void ThrowInvalidDestinationPlane()
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid destination plane."));
}

[[noreturn]] void ThrowSizeMismatch()
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Size of image and image plane must be equal."));
}

//! The "PIXEL" plane `z` that the pixels may be copied into, after every check.
template <typename T>
BufferApi::I_PlaneBase& CheckedPixelPlane(const ImageData<T>& imageData, const BufferApi::I_FrameImage& frame,
                                          unsigned int z)
{
    // The plane is looked up first because both later checks read from it.
    BufferApi::I_PlaneBase* plane = Private::ComponentPlane(frame, BufferApi::I_FrameImage::COMPONENT_PIXEL, z);
    if (plane == nullptr)
        ThrowInvalidDestinationPlane();
    // Width and height must match exactly, with no cropping or padding: a 640 x 480 image is
    // refused by a 640 x 512 plane.
    if (imageData.GetWidth() != plane->GetSizeX() || imageData.GetHeight() != plane->GetSizeY())
        ThrowSizeMismatch();
    if (plane->GetDataType() != BufferApi::GetDataType<T>())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Date type of image and image plane must be equal."));
    // The returned pointer is dropped; the call is made here so that, if PixelsOf throws, it does
    // so before the caller's first write.
    Private::PixelsOf(imageData);
    return *plane;
}

// Needs a plane that CheckedPixelPlane has accepted: the length comes from the image alone, so a
// smaller plane or a narrower pixel type would be written past its end.
template <typename T>
void CopyPixels(const ImageData<T>& imageData, BufferApi::I_PlaneBase& plane)
{
    // GetRawSize counts pixels, not bytes: 307200 pixels of a 2-byte type give 614400 bytes.
    std::memcpy(plane.GetDataPointer(), Private::PixelsOf(imageData), imageData.GetRawSize() * sizeof(T));
}

} // namespace

template <typename T>
BufferApi::I_FrameImage* CreateFrameFromImageDataT(const ImageData<T>& imageData)
{
    // Fetched before the frame is allocated, so a failure here costs no allocation.
    const T* pixels = Private::PixelsOf(imageData);
    // Every pixel is written by the copy, so the plane is not cleared first.
    std::unique_ptr<BufferApi::I_FrameImage> frame(BufferApi::CreateUninitializedImageFrame(
        BufferApi::GetDataType<T>(), imageData.GetWidth(), imageData.GetHeight(), 1));
    if (frame == nullptr)
        Private::ThrowNoImageFrame();
    std::memcpy(Private::ComponentPlane(*frame, BufferApi::I_FrameImage::COMPONENT_PIXEL, 0)->GetDataPointer(), pixels,
                imageData.GetRawSize() * sizeof(T));
    // Up to this point the unique_ptr frees the frame if anything throws; from here on the caller
    // must delete it.
    return frame.release();
}

// Builds on CreateFrameFromImageDataT for the pixels and then adds the rest to the same frame. The
// frame goes back into a unique_ptr at once, so an exception from the mask, scale, attribute or
// scalar-field step does not leak it.
template <typename T>
BufferApi::I_FrameImage* CreateFrameFromImageT(const Image<T>& image, bool withMask)
{
    std::unique_ptr<BufferApi::I_FrameImage> frame(CreateFrameFromImageDataT(image.GetImageData()));
    // The list has a single entry because the frame has a single plane.
    if (withMask)
        Private::AttachMaskCopies(*frame, {&image.GetMask()});
    Private::CopyScales<ImageVariant>(image, *frame);
    BufferAttributes(*frame).addAttributes(image.GetAttributes(), true);
    GetScalarFields(*frame, 0)->DeepCopyFrom(image.GetScalarFields());
    return frame.release();
}

template <typename T>
std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageDataT(const ImageData<T>& imageData)
{
    return Private::BufferOfFrame(CreateFrameFromImageDataT(imageData));
}

template <typename T>
std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageT(const Image<T>& image, bool withMask)
{
    return Private::BufferOfFrame(CreateFrameFromImageT(image, withMask));
}

// The checks run while the argument for CopyPixels is evaluated, so they are all finished before
// the first byte is copied.
template <typename T>
void CopyImageDataToFrameT(const ImageData<T>& imageData, BufferApi::I_FrameImage& frame, unsigned int z)
{
    CopyPixels(imageData, CheckedPixelPlane(imageData, frame, z));
}

// Works in three stages: detect a view on the target plane, collect everything that can be refused
// or overwritten, then write. Keep new checks above the scalar-field assignment, or a refused
// image would leave the frame half changed.
template <typename T>
void CopyImageToFrameT(const Image<T>& image, BufferApi::I_FrameImage& frame, unsigned int z)
{
    BufferApi::I_PlaneBase* plane = Private::ComponentPlane(frame, BufferApi::I_FrameImage::COMPONENT_PIXEL, z);
    if (plane == nullptr)
        ThrowInvalidDestinationPlane();
    // Compares addresses, before the size and type checks. Going on would run memcpy on
    // overlapping memory, which is undefined, and clear attributes that belong to the image
    // itself.
    if (plane->GetDataPointer() == image.GetImageData().GetRawPointer())
    {
        // A view on this very plane: pixels, mask, attributes and scalar fields are the
        // frame's own already.
        Private::CopyScales<ImageVariant>(image, frame);
        return;
    }
    // Called for its checks only; the plane it returns is the one already held in plane.
    CheckedPixelPlane(image.GetImageData(), frame, z);
    // A frame without a mask gives nullptr here, and the image's mask is then left out rather than
    // a mask being added to the frame.
    BufferApi::I_PlaneBase* maskPlane =
        frame.HasMask() ? Private::ComponentPlane(frame, BufferApi::I_Frame::COMPONENT_MASK, z) : nullptr;
    const bool* flags = maskPlane != nullptr ? Private::FlagsOf(image.GetMask()) : nullptr;
    // The image's attributes may live on this frame (a view on another plane): they are
    // read before the frame's are cleared.
    const AttributesContainer attributes(image.GetAttributes());

    // The scalar-field assignment checks every field before it changes the frame, so it
    // comes first among the writes.
    GetScalarFields(frame, z)->DeepCopyFrom(image.GetScalarFields());
    CopyPixels(image.GetImageData(), *plane);
    // The raw size serves directly as the byte count, one byte for each flag.
    if (maskPlane != nullptr)
        std::memcpy(maskPlane->GetDataPointer(), flags, image.GetMask().GetRawSize());
    BufferAttributes frameAttributes(frame);
    // Clearing first makes this a replacement, not a merge: a frame with attributes A and B that
    // receives an image with B and C ends up with B and C.
    frameAttributes.clear();
    frameAttributes.addAttributes(attributes, false);
    // The scales go on last, so nothing done to the attributes above can override them.
    Private::CopyScales<ImageVariant>(image, frame);
}

template <typename T>
void CopyImageDataToTypedScalarT(const ImageData<T>& imageData, BufferApi::I_Frame& frame, const std::string& name,
                                 unsigned int z)
{
    // Tested against the frame, since the typed scalar may not exist yet. A frame of depth 5
    // accepts z from 0 to 4.
    if (z >= frame.GetSizeZ())
        ThrowInvalidDestinationPlane();
    if (imageData.GetWidth() != frame.GetSizeX() || imageData.GetHeight() != frame.GetSizeY())
        ThrowSizeMismatch();
    const T* pixels = Private::PixelsOf(imageData);
    // The typed scalar must exist with the right type before the wrapper below opens it by name.
    // Only plane z is filled afterwards.
    BufferApi::CreateTypedScalarInFrame(&frame, name, BufferApi::GetDataType<T>());
    const BufferApi::C_TypedScalarFrame typedScalar(&frame, name);
    BufferApi::I_PlaneBase* plane = typedScalar.GetComponent(0)->GetPlane(z);
    std::memcpy(plane->GetDataPointer(), pixels, imageData.GetRawSize() * sizeof(T));
}

// The pixel copy comes first because it creates the typed scalar whose scale is set afterwards; if
// it throws, no scale is written. The scale is set without a plane index, so with several images
// copied into different planes the last one's scale stands.
template <typename T>
void CopyImageToTypedScalarT(const Image<T>& image, BufferApi::I_Frame& frame, const std::string& name, unsigned int z)
{
    CopyImageDataToTypedScalarT(image.GetImageData(), frame, name, z);
    const Hn::LinearScale& scale = image.GetScaleI();
    BufferApi::C_TypedScalarFrame(&frame, name)
        .SetLinearScale(scale.getFactor(), scale.getOffset(), scale.getUnit(), scale.getDescription());
}

template <typename T>
BufferApi::E_DataType GetImageDataTypeT(T)
{
    return BufferApi::GetDataType<T>();
}

// The generic lambda is compiled once for each pixel type, and visitImageData calls the one that
// fits the run-time type. The other variant functions below work the same way.
BufferApi::I_FrameImage* CreateFrameFromImageData(const ImageDataVariant& imageData)
{
    return visitImageData([](const auto& typed) { return CreateFrameFromImageDataT(typed); }, imageData);
}

BufferApi::I_FrameImage* CreateFrameFromImage(const ImageVariant& image, bool withMask)
{
    return visitImage([withMask](const auto& typed) { return CreateFrameFromImageT(typed, withMask); }, image);
}

std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageData(const ImageDataVariant& imageData)
{
    return visitImageData([](const auto& typed) { return CreateBufferFromImageDataT(typed); }, imageData);
}

std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImage(const ImageVariant& image, bool withMask)
{
    return visitImage([withMask](const auto& typed) { return CreateBufferFromImageT(typed, withMask); }, image);
}

void CopyImageToFrame(const ImageVariant& image, BufferApi::I_FrameImage& frame, unsigned int z)
{
    visitImage([&frame, z](const auto& typed) { CopyImageToFrameT(typed, frame, z); }, image);
}

void CopyImageToTypedScalar(const ImageVariant& image, BufferApi::I_Frame& frame, const std::string& name,
                            unsigned int z)
{
    visitImage([&](const auto& typed) { CopyImageToTypedScalarT(typed, frame, name, z); }, image);
}

void CopyImageDataToTypedScalar(const ImageDataVariant& imageData, BufferApi::I_Frame& frame, const std::string& name,
                                unsigned int z)
{
    visitImageData([&](const auto& typed) { CopyImageDataToTypedScalarT(typed, frame, name, z); }, imageData);
}

namespace
{
// Passes the six pixel types through and turns every other code into DT_UNKNOWN. The cases must
// stay in step with the types instantiated at the end of the file.
BufferApi::E_DataType PixelTypeOrZero(BufferApi::E_DataType type)
{
    switch (type)
    {
    case BufferApi::DT_BYTE:
    case BufferApi::DT_DOUBLE:
    case BufferApi::DT_FLOAT:
    case BufferApi::DT_INT32:
    case BufferApi::DT_UINT32:
    case BufferApi::DT_WORD:
        return type;
    default:
        return BufferApi::DT_UNKNOWN;
    }
}
} // namespace

// Reads the type code directly instead of going through visitImageData, so an unsupported type
// yields DT_UNKNOWN and not an exception.
BufferApi::E_DataType GetImageDataType(const ImageDataVariant& imageData)
{
    return PixelTypeOrZero(imageData.GetDataType());
}

BufferApi::E_DataType GetImageDataType(const ImageVariant& image)
{
    return PixelTypeOrZero(image.GetImageData().GetDataType());
}

// The templates are defined in this source file, so other files can link only against the pixel
// types instantiated here. A new pixel type needs its own line below and a case in
// PixelTypeOrZero.
#define WEX_INSTANTIATE_IMAGE_TO_BUFFER(T)                                                                             \
    template BufferApi::I_FrameImage* CreateFrameFromImageDataT<T>(const ImageData<T>&);                               \
    template BufferApi::I_FrameImage* CreateFrameFromImageT<T>(const Image<T>&, bool);                                 \
    template std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageDataT<T>(const ImageData<T>&);                  \
    template std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageT<T>(const Image<T>&, bool);                    \
    template void CopyImageDataToFrameT<T>(const ImageData<T>&, BufferApi::I_FrameImage&, unsigned int);               \
    template void CopyImageToFrameT<T>(const Image<T>&, BufferApi::I_FrameImage&, unsigned int);                       \
    template void CopyImageDataToTypedScalarT<T>(const ImageData<T>&, BufferApi::I_Frame&, const std::string&,         \
                                                 unsigned int);                                                        \
    template void CopyImageToTypedScalarT<T>(const Image<T>&, BufferApi::I_Frame&, const std::string&, unsigned int);  \
    template BufferApi::E_DataType GetImageDataTypeT<T>(T);
WEX_INSTANTIATE_IMAGE_TO_BUFFER(unsigned char)
WEX_INSTANTIATE_IMAGE_TO_BUFFER(unsigned short)
WEX_INSTANTIATE_IMAGE_TO_BUFFER(unsigned int)
WEX_INSTANTIATE_IMAGE_TO_BUFFER(int)
WEX_INSTANTIATE_IMAGE_TO_BUFFER(float)
WEX_INSTANTIATE_IMAGE_TO_BUFFER(double)
#undef WEX_INSTANTIATE_IMAGE_TO_BUFFER
} // namespace DataObjects
