#pragma once

// Images, pixel storage and scalar fields that are given up, handed to new buffer frames
// without copying what can be handed over: memory a data object owns is taken out of it
// (it keeps its size over a null pointer) and adopted by the frame's planes; memory it
// only borrows is copied.
//
// Every check runs before the first piece of memory changes hands. When a later step
// still fails, the memory goes back to the objects it came from and the half-made frame
// is destroyed, so a refused conversion leaves its sources as they were.
//
// Scalar fields become typed scalars "TS:" + name, the name converted with
// Hn::toStdString; names that would give one component name twice are refused.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageData.h"

#include <QString>

#include <memory>
#include <vector>

namespace BufferApi
{
class I_Buffer;
class I_Frame;
class I_FrameImage;
} // namespace BufferApi

namespace Hn
{
class LinearScale;
}

namespace DataObjects
{
class ImageVolumeVariant;
class ScalarFields;

//! A new one-plane image frame over the storage's memory (taken over when owned, copied
//! otherwise), with the preset scales. RTE::VerificationFailed "Image frame: width is 0.",
//! "Image frame: height is 0." and "Invalid data type for image frame.".
template <typename T>
WEXBASE_EXPORT BufferApi::I_FrameImage* CreateFrameFromImageDataT(ImageData<T>&& imageData);
//! The same from an image: its pixels, with `withMask` its mask (made first when it was
//! not yet), its four scales, its attributes and its scalar fields.
template <typename T>
WEXBASE_EXPORT BufferApi::I_FrameImage* CreateFrameFromImageT(Image<T>&& image, bool withMask);
//! Replaces the frame's typed scalar "TS:" + name (of one plane) by the storage, whose
//! memory is taken over when owned and copied otherwise. The component keeps the scale
//! AddComponent gives it.
template <typename T>
WEXBASE_EXPORT void MoveScalarFieldToFrameT(ImageData<T>& data, BufferApi::I_Frame& frame, const QString& name);
//! One typed scalar from one storage per plane of the frame (all of type T): taken over
//! when every plane owns its memory, copied otherwise; its scale becomes `scale`.
//! RTE::VerificationFailed "scalar field planes and frame size z has to be equal!".
template <typename T>
WEXBASE_EXPORT void MoveScalarFieldMultiPlaneToFrame(std::vector<std::shared_ptr<ImageDataVariant>>& planes,
                                                     BufferApi::I_FrameImage& frame, const QString& name,
                                                     const Hn::LinearScale& scale);

//! MoveScalarFieldToFrameT of the storage's pixel type; "Unsupported image data type" for
//! any other code.
WEXBASE_EXPORT void MoveScalarFieldToFrame(ImageDataVariant& data, BufferApi::I_Frame& frame, const QString& name);
//! Every field of the collection into the frame (of one plane), each with its intensity
//! scale as component scale. RTE::VerificationFailed "Size of scalar field and frame size
//! must be equal!"; RTE::Exception "Image has unsupported data type".
WEXBASE_EXPORT void MoveScalarFieldsToFrame(ScalarFields&& fields, BufferApi::I_FrameImage& frame);
//! The fields of plane 0's names over every plane of the volume into the frame of the
//! volume's size, each with plane 0's intensity scale. RTE::VerificationFailed "Size of
//! volume and frame size must be equal!"; a plane lacking a field of plane 0 fails with
//! "Scalar field '<name>' is not existing.".
WEXBASE_EXPORT void MoveScalarFieldsFromVolumeToFrame(ImageVolumeVariant& volume, BufferApi::I_FrameImage& frame);

//! The typed frame forms for the image's pixel type; RTE::Exception "Image has
//! unsupported data type" (images) or "Unsupported image data type" (storage) otherwise.
WEXBASE_EXPORT BufferApi::I_FrameImage* CreateFrameFromImage(ImageVariant&& image, bool withMask);
WEXBASE_EXPORT BufferApi::I_FrameImage* CreateFrameFromImageData(ImageDataVariant&& imageData);
//! A new buffer of the one frame that the frame forms make.
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImage(ImageVariant&& image, bool withMask);
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageData(ImageDataVariant&& imageData);
} // namespace DataObjects
