#pragma once

// Grey values from colour data without demosaicing: a buffer of image frames as a float
// image buffer (RGB32 planes averaged), a packed 8-bit colour field handed over by a host as
// an RGB32 buffer or as 16-bit grey values, and an RGB image as a monochrome image.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageData.h"

#include <memory>

namespace BufferApi
{
class I_Buffer;
}

namespace DataObjects
{
class RGBImage;

//! A packed colour field that the caller owns: width × height pixels, row-major, 4 bytes each
//! (blue, green, red, unused). Empty when width or height is 0 or the pointer is null.
struct RGBField
{
    unsigned int width = 0;
    unsigned int height = 0;
    const unsigned char* pixels = nullptr;

    bool empty() const { return width == 0 || height == 0 || pixels == nullptr; }
};

//! One float volume per frame, of the frame's size, with the frame's scales and attributes.
//! An RGB32 plane gives (blue + green + red) / 3 per pixel, the frame's mask plane (all
//! valid without one) and the frame's typed scalars of the plane; any other plane is
//! converted to float. RTE::VerificationFailed "Empty buffer" without frames, "Frame of
//! buffer is not from type IMAGE" for a frame that is no image frame.
WEXBASE_EXPORT ImageBuffer<float> ConvertToFloat(const BufferApi::I_Buffer& buffer);

// The colour-field writers throw RTE::VerificationFailed "Source image is empty" for an
// empty field. The grey value of a pixel (red r, green g, blue b) is r + g + b with `sum`,
// otherwise (299 r + 587 g + 114 b) >> 2 (250 times its luma, truncated).
//! A new buffer of one RGB32 frame holding a byte copy of the field.
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> CreateRGBBufferFromRGBField(const RGBField& field);
//! A new buffer of one unsigned 16-bit image frame of the grey values.
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> CreateWordBufferFromRGBField(const RGBField& field, bool sum);
//! Owned pixel storage of the grey values.
WEXBASE_EXPORT ImageData<unsigned short> CreateImageDataWordFromRGBField(const RGBField& field, bool sum);

//! An image of the colour image's size whose pixel is the colour pixel's intensity
//! (Rgb16::Intensity), converted by the image model's rule (truncated toward zero, and at
//! most 255 for unsigned char), with copies of the colour image's mask and attributes;
//! preset scales and no scalar fields. Instantiated for the six pixel types.
template <typename T>
WEXBASE_EXPORT Image<T> createMonochromeImageFromRGBImage(const RGBImage& image);

#define WEX_DECLARE_MONOCHROME(T) extern template Image<T> createMonochromeImageFromRGBImage<T>(const RGBImage&);
WEX_DECLARE_MONOCHROME(float)
WEX_DECLARE_MONOCHROME(double)
WEX_DECLARE_MONOCHROME(unsigned short)
WEX_DECLARE_MONOCHROME(int)
WEX_DECLARE_MONOCHROME(unsigned int)
WEX_DECLARE_MONOCHROME(unsigned char)
#undef WEX_DECLARE_MONOCHROME
} // namespace DataObjects
