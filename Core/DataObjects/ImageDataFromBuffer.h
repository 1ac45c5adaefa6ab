#pragma once

// Pixel storage over the planes of buffer frames: a view borrows a plane's memory, a
// take-over (from a plane, frame or buffer given up) owns it and leaves the plane without
// memory, keeping its size. No pixel is copied, except by a plane that shares a block with
// other planes, which hands over a copy. Every check comes before the memory is taken.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/ImageData.h"

#include <memory>
#include <string>

namespace BufferApi
{
class I_Buffer;
class I_Frame;
class I_FrameImage;
class I_PlaneBase;
} // namespace BufferApi

namespace DataObjects
{
//! The plane as storage of T. RTE::VerificationFailed "Pixel-plane of given frame has not
//! the required type" for a plane of another type, "data-pointer is null" for a plane
//! without memory.
template <typename T>
WEXBASE_EXPORT ImageData<T> GetImageDataT(BufferApi::I_PlaneBase& plane);
template <typename T>
WEXBASE_EXPORT ImageData<T> GetImageDataT(BufferApi::I_PlaneBase&& plane);
//! Plane `z` of the frame's "PIXEL" component; RTE::VerificationFailed "Invalid
//! plane-index <z>" when there is none.
template <typename T>
WEXBASE_EXPORT ImageData<T> GetImageDataT(BufferApi::I_FrameImage& frame, unsigned int z);
template <typename T>
WEXBASE_EXPORT ImageData<T> GetImageDataT(BufferApi::I_FrameImage&& frame, unsigned int z);
//! Plane `z` of the pixels of frame `frameIndex`; RTE::VerificationFailed "Frame type is
//! not image." for an index beyond the frames or a frame that is no image frame.
template <typename T>
WEXBASE_EXPORT ImageData<T> GetImageDataT(BufferApi::I_Buffer& buffer, unsigned int frameIndex, unsigned int z);
template <typename T>
WEXBASE_EXPORT ImageData<T> GetImageDataT(BufferApi::I_Buffer&& buffer, unsigned int frameIndex, unsigned int z);

//! A view on plane `z` of the typed scalar `name` (the component "TS:" + name) of the
//! frame. Throws RTE::VerificationFailed "No typed scalar of name '<name>' found.",
//! "Invalid plane index <z>" or "Pixel-plane of given frame has not the required type".
template <typename T>
WEXBASE_EXPORT ImageData<T> GetImageDataFromTypedScalarT(BufferApi::I_Frame& frame, const std::string& name,
                                                         unsigned int z);
//! The same plane's memory taken over: the storage owns it, the plane holds none
//! afterwards. Every check comes before the memory is taken.
template <typename T>
WEXBASE_EXPORT ImageData<T> GetImageDataFromTypedScalarT(BufferApi::I_Frame&& frame, const std::string& name,
                                                         unsigned int z);

// The storage of the frame's pixel type, chosen by its data type before anything else:
// RTE::Exception "BufferApi::DT_RGB not supported yet." for an RGB frame, "Input frame has
// unsupported data type" for a type without pixel type. The const forms are views.
WEXBASE_EXPORT std::unique_ptr<ImageDataVariant> GetImageData(BufferApi::I_FrameImage& frame, unsigned int z);
WEXBASE_EXPORT std::unique_ptr<const ImageDataVariant> GetImageData(const BufferApi::I_FrameImage& frame,
                                                                    unsigned int z);
WEXBASE_EXPORT std::unique_ptr<ImageDataVariant> GetImageData(BufferApi::I_FrameImage&& frame, unsigned int z);
//! Frame `frameIndex` of the buffer; "Frame type is not image." as the typed form.
WEXBASE_EXPORT std::unique_ptr<ImageDataVariant> GetImageData(BufferApi::I_Buffer& buffer, unsigned int frameIndex,
                                                              unsigned int z);
WEXBASE_EXPORT std::unique_ptr<const ImageDataVariant> GetImageData(const BufferApi::I_Buffer& buffer,
                                                                    unsigned int frameIndex, unsigned int z);
WEXBASE_EXPORT std::unique_ptr<ImageDataVariant> GetImageData(BufferApi::I_Buffer&& buffer, unsigned int frameIndex,
                                                              unsigned int z);

#define WEX_DECLARE_IMAGE_DATA_FROM_BUFFER(T)                                                                          \
    extern template ImageData<T> GetImageDataT<T>(BufferApi::I_PlaneBase&);                                            \
    extern template ImageData<T> GetImageDataT<T>(BufferApi::I_PlaneBase &&);                                          \
    extern template ImageData<T> GetImageDataT<T>(BufferApi::I_FrameImage&, unsigned int);                             \
    extern template ImageData<T> GetImageDataT<T>(BufferApi::I_FrameImage&&, unsigned int);                            \
    extern template ImageData<T> GetImageDataT<T>(BufferApi::I_Buffer&, unsigned int, unsigned int);                   \
    extern template ImageData<T> GetImageDataT<T>(BufferApi::I_Buffer&&, unsigned int, unsigned int);                  \
    extern template ImageData<T> GetImageDataFromTypedScalarT<T>(BufferApi::I_Frame&, const std::string&,              \
                                                                 unsigned int);                                        \
    extern template ImageData<T> GetImageDataFromTypedScalarT<T>(BufferApi::I_Frame&&, const std::string&,             \
                                                                 unsigned int);
WEX_DECLARE_IMAGE_DATA_FROM_BUFFER(unsigned char)
WEX_DECLARE_IMAGE_DATA_FROM_BUFFER(unsigned short)
WEX_DECLARE_IMAGE_DATA_FROM_BUFFER(unsigned int)
WEX_DECLARE_IMAGE_DATA_FROM_BUFFER(int)
WEX_DECLARE_IMAGE_DATA_FROM_BUFFER(float)
WEX_DECLARE_IMAGE_DATA_FROM_BUFFER(double)
#undef WEX_DECLARE_IMAGE_DATA_FROM_BUFFER
} // namespace DataObjects
