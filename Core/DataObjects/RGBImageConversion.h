#pragma once

// Colour images and colour image buffers to and from buffer frames.
//
// Colour reaches the buffer model in two frame kinds:
// - RGB32 frames (data type RgbQuad): one packed colour per pixel, 8 bits per channel;
// - Bayer frames: image frames of unsigned 8-bit or 16-bit pixels straight from a colour
//   sensor, one channel per pixel, the arrangement named by the frame attribute
//   "RGBFrame" (see BayerTransformer).
//
// Reading unpacks RGB32 frames and demosaics Bayer frames; writing packs images of bit
// depth 8 into RGB32 frames (each channel saturated at 255) and mosaics deeper images, or
// every image when the caller forces it, into 16-bit Bayer frames. Mask, X, Y and
// intensity scales, attributes and scalar fields go along both ways.
//
// Readers leave their input unchanged. Writers return new frames and buffers owned by the
// caller; a writer that fails releases what it built and returns nothing.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/RGBImage.h"
#include "Core/DataObjects/RGBImageBuffer.h"

#include <QString>

#include <memory>

namespace BufferApi
{
class I_Buffer;
class I_Frame;
class I_FrameImage;
class I_FrameRGB32;
} // namespace BufferApi

namespace DataObjects
{
class Attributes;
class ImageBufferVariant;

// Predicates. Integer attribute values are read through AttributeValue::value<int>(); a
// value that does not convert fails there.

//! The frame's data type is RgbQuad.
WEXBASE_EXPORT bool isRGBFrame(const BufferApi::I_Frame& frame);
//! The buffer has frames and frame 0 is an RGB32 frame.
WEXBASE_EXPORT bool isRGBBuffer(const BufferApi::I_Buffer& buffer);
//! "RGBFrame" is present with an integer value above 0 and the pixels are unsigned short
//! or unsigned char.
WEXBASE_EXPORT bool isBayerPatternImage(const ImageVariant& image);
//! The frame's "RGBFrame" is present with an integer value above 0, whatever its pixels.
WEXBASE_EXPORT bool isBayerPatternImage(const BufferApi::I_Frame& frame);
//! The frame form for frame `frame` of the buffer; false for a frame the buffer lacks.
WEXBASE_EXPORT bool isBayerPatternImage(const BufferApi::I_Buffer& buffer, unsigned int frame);
//! The store holds "RGBFrame" with an integer value above 0.
WEXBASE_EXPORT bool isBayerPatternImage(const Attributes& attributes);
//! The image form holds for some z-plane of some frame.
WEXBASE_EXPORT bool hasBayerPatternImage(const ImageBufferVariant& buffer);
//! The frame form holds for some frame; false without frames.
WEXBASE_EXPORT bool hasBayerPatternImage(const BufferApi::I_Buffer& buffer);

//! The arrangement code of a Bayer frame's "RGBFrame" text: the leading decimal integer
//! after white space and one sign; 0 for a text without leading digits and for digits
//! beyond the int range.
WEXBASE_EXPORT int parseBayerCode(const QString& text);

// Readers.

//! The colour image of plane z of frame `frame`: an RGB32 frame unpacked, a Bayer frame
//! demosaiced (an 8-bit one whose code names no arrangement with code 1). The image then
//! receives every frame attribute (replacing), the mask, the X, Y and intensity scales and a
//! copy of the typed scalars of plane z.
//! RTE::OutOfRangeError "Frame index out of range" or "Z-plane out of range" first;
//! RTE::VerificationFailed "Invalid RGB frame" for a Bayer code below 1 (also a missing or
//! non-numeric "RGBFrame"); RTE::Exception "Invalid RGB image type" for frames of other
//! pixel types; the demosaicer's failures for 16-bit frames.
WEXBASE_EXPORT RGBImage createRGBImageFromBuffer(const BufferApi::I_Buffer& buffer, unsigned int frame, unsigned int z);
//! The colour image of a Bayer image (16-bit, or 8-bit converted, whose code names no
//! arrangement then being 1). A missing "RGBFrame" fails in the attribute value
//! ("Attribute value is null."); RTE::VerificationFailed "Invalid RGB frame" for a value
//! of 0 or less; RTE::Exception "not a rgb frame" for other pixel types.
WEXBASE_EXPORT RGBImage createRGBImageFromImage(const ImageVariant& image);
//! One colour image per frame (plane 0) and a copy of the buffer's attributes; a buffer
//! without frames gives a colour buffer without frames. RTE::NotImplemented "RGB image
//! buffer doesn't support multiply z planes." when any frame has more than one plane,
//! before any frame is read.
WEXBASE_EXPORT RGBImageBuffer createRGBImageBufferFromBuffer(const BufferApi::I_Buffer& buffer);
WEXBASE_EXPORT std::unique_ptr<RGBImageBuffer> createRGBImageBufferUPtrFromBuffer(const BufferApi::I_Buffer& buffer);
//! Frame i = createRGBImageFromImage(plane 0 of volume i); a clone of the global
//! attributes. The same RTE::NotImplemented when any volume has more than one plane.
WEXBASE_EXPORT RGBImageBuffer createRGBImageBufferFromImageBuffer(const ImageBufferVariant& buffer);

// Writers. `pattern` is a Bayer arrangement code; `forceBayer` writes Bayer frames
// whatever the bit depth.

//! An RGB32 frame for an image of bit depth 8 unless forced, otherwise a 16-bit Bayer
//! frame of the pattern with "RGBFrame" = pattern and, unless the image has one of its own,
//! "CameraMaxIntensity" = 65535.
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_FrameImage> createFrameFromRGBImage(const RGBImage& image, int pattern,
                                                                                bool forceBayer);
//! Always an RGB32 frame: "MASK", the scalar fields as typed scalars, the X, Y and
//! intensity scales, "CameraMaxIntensity" = 255 unless the image has one of its own, every
//! image attribute, and the pixels packed with each channel saturated at 255.
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_FrameRGB32> createRGB32FrameFromRGBImage(const RGBImage& image);
//! The mosaic of the pattern (BayerTransformer).
WEXBASE_EXPORT Image<unsigned short> createBayerPatternImageFromRGBImage(const RGBImage& image, int pattern);
//! New buffers of the one frame of the frame writers.
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> createBufferFromRGBImage(const RGBImage& image, int pattern,
                                                                             bool forceBayer);
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> createRGBBufferFromRGBImage(const RGBImage& image);
//! A new buffer holding every global attribute and one frame per image, each chosen as
//! createFrameFromRGBImage chooses it; an empty colour buffer gives a buffer without
//! frames.
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> createBufferFromRGBImageBuffer(const RGBImageBuffer& buffer,
                                                                                   int pattern, bool forceBayer);
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> createRGB32BufferFromRGBImageBuffer(const RGBImageBuffer& buffer);
//! One one-plane volume per frame, of that frame's size, holding the frame's mosaic for
//! code 1, and a copy of the global attributes. RTE::VerificationFailed "Image volume list
//! is empty" for a buffer without frames.
WEXBASE_EXPORT ImageBuffer<unsigned short> createBayerPatternBufferFromRGBImageBuffer(const RGBImageBuffer& buffer);
} // namespace DataObjects
