#pragma once

// Image volumes written into one image frame of the volume's depth (plane z of the frame
// is z-plane z of the volume), or into a one-frame buffer: by copying from a const volume,
// or by taking over the memory the z-planes own from a volume that is given up.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/ImageVolume.h"

#include <memory>

namespace BufferApi
{
class I_Buffer;
class I_FrameImage;
} // namespace BufferApi

namespace DataObjects
{
//! Copies every z-plane into the frame: pixels, masks when the frame has a mask, the
//! scalar fields as the typed scalars of each plane; then the volume's four scales, and
//! the frame's attributes become the volume's. RTE::VerificationFailed, checked in this
//! order before anything is written: "Z-Plane for given frame not valid!", "Pixel-plane of
//! given frame has not the required type!", "Image volume field and image frame have
//! different width" (height, depth); and the refusals of the scalar-field assignment.
template <typename T>
WEXBASE_EXPORT void CopyImageVolumeToFrameT(const ImageVolume<T>& volume, BufferApi::I_FrameImage& frame);
//! A new frame (owned by the caller) holding a copy of the volume, with `withMask` its
//! masks. RTE::VerificationFailed "Invalid data type for image frame." when no frame of
//! the size can be made.
template <typename T>
WEXBASE_EXPORT BufferApi::I_FrameImage* CreateFrameFromImageVolumeT(const ImageVolume<T>& volume, bool withMask);
//! A new frame over the volume's memory: pixels, masks (with `withMask`) and each scalar
//! field of plane 0's names are taken over when every z-plane owns its memory of that
//! kind and copied otherwise. Everything is checked first; a failure afterwards gives the
//! memory back to the z-planes, so a refused move leaves the volume as it was.
template <typename T>
WEXBASE_EXPORT BufferApi::I_FrameImage* MoveImageVolumeToFrameT(ImageVolume<T>&& volume, bool withMask);

// The same for a pixel type known at run time; RTE::Exception "Unsupported image type"
// for a type code that is no pixel type.
WEXBASE_EXPORT void CopyImageVolumeToFrame(const ImageVolumeVariant& volume, BufferApi::I_FrameImage& frame);
WEXBASE_EXPORT BufferApi::I_FrameImage* CreateFrameFromImageVolume(const ImageVolumeVariant& volume, bool withMask);
WEXBASE_EXPORT BufferApi::I_FrameImage* CreateFrameFromImageVolume(ImageVolumeVariant&& volume, bool withMask);
//! A new buffer of the one frame that CreateFrameFromImageVolume makes.
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageVolume(const ImageVolumeVariant& volume,
                                                                                bool withMask);
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageVolume(ImageVolumeVariant&& volume,
                                                                                bool withMask);
} // namespace DataObjects
