#pragma once

// Images and pixel storage written into buffer frames by copying: a new image frame, a
// new buffer of one such frame, or one plane of an existing frame or typed scalar. The
// frame holds copies afterwards; nothing links it to the data object.
//
// Every check of an operation runs before it writes, so a refused copy leaves the frame
// as it was.

#include "Core/Buffer/DataType.h"
#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageData.h"

#include <memory>
#include <string>

namespace BufferApi
{
class I_Buffer;
class I_Frame;
class I_FrameImage;
} // namespace BufferApi

namespace DataObjects
{
//! A new image frame (owned by the caller) of depth 1 holding a copy of the pixels, with
//! the scales and attributes of a new frame and no mask. RTE::VerificationFailed "Invalid
//! data type for image frame." when no frame of the size can be made.
template <typename T>
WEXBASE_EXPORT BufferApi::I_FrameImage* CreateFrameFromImageDataT(const ImageData<T>& imageData);
//! The same from an image: pixels, the four scales, the attributes and the scalar fields
//! (as typed scalars "TS:" + name of plane 0), and with `withMask` a "MASK" copy.
template <typename T>
WEXBASE_EXPORT BufferApi::I_FrameImage* CreateFrameFromImageT(const Image<T>& image, bool withMask);
//! A new buffer of the one frame made by the frame forms.
template <typename T>
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageDataT(const ImageData<T>& imageData);
template <typename T>
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageT(const Image<T>& image, bool withMask);

//! Copies the pixels into plane `z` of the frame's "PIXEL" component. RTE::
//! VerificationFailed, checked in this order: "Invalid destination plane.", "Size of image
//! and image plane must be equal.", "Date type of image and image plane must be equal.".
template <typename T>
WEXBASE_EXPORT void CopyImageDataToFrameT(const ImageData<T>& imageData, BufferApi::I_FrameImage& frame,
                                          unsigned int z);
//! Copies the image into plane `z`: pixels, the mask when the frame has one, the scalar
//! fields as the typed scalars of plane `z`, and then the four scales; the frame's
//! attributes become the image's. An image that is a view on this very plane writes only
//! its scales. The checks of CopyImageDataToFrameT and of the scalar-field assignment all
//! come before the first write.
template <typename T>
WEXBASE_EXPORT void CopyImageToFrameT(const Image<T>& image, BufferApi::I_FrameImage& frame, unsigned int z);
//! Copies the pixels into plane `z` of the typed scalar "TS:" + name, which is made (or
//! remade when of another type) as needed. RTE::VerificationFailed "Invalid destination
//! plane." for `z` beyond the frame's depth and "Size of image and image plane must be
//! equal." both come before the typed scalar is touched.
template <typename T>
WEXBASE_EXPORT void CopyImageDataToTypedScalarT(const ImageData<T>& imageData, BufferApi::I_Frame& frame,
                                                const std::string& name, unsigned int z);
//! As CopyImageDataToTypedScalarT, and the typed scalar takes the image's intensity scale.
template <typename T>
WEXBASE_EXPORT void CopyImageToTypedScalarT(const Image<T>& image, BufferApi::I_Frame& frame, const std::string& name,
                                            unsigned int z);
//! The type code of T (the argument only selects the type).
template <typename T>
WEXBASE_EXPORT BufferApi::E_DataType GetImageDataTypeT(T);

// The same for a pixel type known at run time. The image forms throw RTE::Exception
// "Unsupported image type", the image-data forms "Unsupported image data type", for a
// type code that is no pixel type.
WEXBASE_EXPORT BufferApi::I_FrameImage* CreateFrameFromImageData(const ImageDataVariant& imageData);
WEXBASE_EXPORT BufferApi::I_FrameImage* CreateFrameFromImage(const ImageVariant& image, bool withMask);
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageData(const ImageDataVariant& imageData);
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImage(const ImageVariant& image, bool withMask);
WEXBASE_EXPORT void CopyImageToFrame(const ImageVariant& image, BufferApi::I_FrameImage& frame, unsigned int z);
WEXBASE_EXPORT void CopyImageToTypedScalar(const ImageVariant& image, BufferApi::I_Frame& frame,
                                           const std::string& name, unsigned int z);
WEXBASE_EXPORT void CopyImageDataToTypedScalar(const ImageDataVariant& imageData, BufferApi::I_Frame& frame,
                                               const std::string& name, unsigned int z);
//! The pixel type's code (1, 3, 4, 5, 6, 7), 0 for anything else; never throws.
WEXBASE_EXPORT BufferApi::E_DataType GetImageDataType(const ImageDataVariant& imageData);
WEXBASE_EXPORT BufferApi::E_DataType GetImageDataType(const ImageVariant& image);
} // namespace DataObjects
