#pragma once

// Colour images. Rgb16 is one pixel of three unsigned 16-bit channels; RGBImage is a
// row-major raster of them with the companions of a monochrome image (validity mask, X, Y
// and intensity scales, attributes, scalar fields; no Z scale) and a bit depth of 8 to 16
// bits. An RGB image owns every part by value: a copy shares nothing with its source.
//
// Channel arithmetic saturates: sums stop at 65535, differences at 0. Packing a pixel into
// the 8-bit channels of an RgbQuad saturates each channel at 255.

#include "Core/Buffer/DataType.h"
#include "Core/Common/Point.h"
#include "Core/Common/Size.h"
#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/ScalarFields.h"

#include "Utils/LinearScale.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Storage
{
class Settings;
}

namespace DataObjects
{
//! One colour pixel. A plain value of three channels (6 bytes, no virtual operations), so
//! that an image's pixels are one contiguous array.
struct WEXBASE_EXPORT Rgb16
{
    unsigned short red = 0;
    unsigned short green = 0;
    unsigned short blue = 0;

    constexpr Rgb16() = default;
    constexpr Rgb16(unsigned short r, unsigned short g, unsigned short b) : red(r), green(g), blue(b) {}
    //! From a packed colour: red bits 16-23, green bits 8-15, blue bits 0-7; bits 24-31 are
    //! ignored, so each channel is 0 to 255.
    explicit constexpr Rgb16(unsigned int packed)
        : red(static_cast<unsigned short>((packed >> 16) & 0xFFu)),
          green(static_cast<unsigned short>((packed >> 8) & 0xFFu)), blue(static_cast<unsigned short>(packed & 0xFFu))
    {
    }
    constexpr Rgb16& operator=(unsigned int packed) { return *this = Rgb16(packed); }

    friend constexpr bool operator==(const Rgb16&, const Rgb16&) = default;

    //! (blue + green + red) / 3 in single precision.
    float Intensity() const { return static_cast<float>(unsigned(blue) + (unsigned(green) + unsigned(red))) / 3.0f; }
    unsigned short maxComponent() const
    {
        const unsigned short gb = green > blue ? green : blue;
        return red > gb ? red : gb;
    }

    //! Channel-wise saturating sum and difference.
    Rgb16& operator+=(const Rgb16& other);
    Rgb16& operator-=(const Rgb16& other);

    //! The packed colour with every channel saturated at 255 and a zero reserved byte.
    RgbQuad ToRgbQuad() const { return RgbQuad{Saturate8(blue), Saturate8(green), Saturate8(red), 0}; }
    //! The packed colour as a number: red bits 16-23, green 8-15, blue 0-7 (each saturated
    //! at 255), bits 24-31 zero.
    std::uint32_t ToPacked() const
    {
        return (std::uint32_t(Saturate8(red)) << 16) | (std::uint32_t(Saturate8(green)) << 8) | Saturate8(blue);
    }

    // Settings form: class "RGB16", version 1, unsigned 16-bit "Red", "Green", "Blue".
    void SerializeTo(Storage::Settings& node) const;
    //! Reads a node of class "RGB16" and version 1 (a missing channel reads 0); a node of
    //! another class or version leaves the pixel as it is.
    void DeserializeFrom(const Storage::Settings& node);

private:
    static constexpr std::uint8_t Saturate8(unsigned short channel)
    {
        return channel > 255 ? std::uint8_t(255) : static_cast<std::uint8_t>(channel);
    }
};
static_assert(sizeof(Rgb16) == 6);

WEXBASE_EXPORT Rgb16 operator+(const Rgb16& left, const Rgb16& right);
WEXBASE_EXPORT Rgb16 operator-(const Rgb16& left, const Rgb16& right);

class WEXBASE_EXPORT RGBImage
{
public:
    using Size = Math::Size2T<unsigned int>;
    using Position = Math::Point2T<unsigned int>;
    using UPtr = std::unique_ptr<RGBImage>;
    using SPtr = std::shared_ptr<RGBImage>;
    using ConstSPtr = std::shared_ptr<const RGBImage>;
    using Pixels = std::vector<Rgb16>;

    //! Every pixel the colour, every mask flag `valid`; preset scales, no attributes, no
    //! scalar fields, bit depth not yet determined.
    RGBImage(const Size& size, const Rgb16& colour, bool valid);
    RGBImage(unsigned int width, unsigned int height, const Rgb16& colour, bool valid);
    //! Pixel i = (red i, green i, blue i). Size, X, Y and intensity scales, attributes and
    //! scalar fields come from `red`; the mask is the AND of the three masks. Throws
    //! RTE::VerificationFailed, checked in this order: "Size of the R/G/B frames aren't
    //! equal", "X scale of the R/G/B frames aren't equal", "Y scale ...", "I scale ...".
    RGBImage(const Image<unsigned short>& red, const Image<unsigned short>& green, const Image<unsigned short>& blue);
    //! A copy of the pixels, every mask flag valid; RTE::VerificationFailed "Invalid sizes"
    //! unless the list holds width × height pixels.
    RGBImage(const Pixels& pixels, const Size& size);
    RGBImage(const Pixels& pixels, unsigned int width, unsigned int height);
    //! Moves the pixels in; otherwise as the copying form.
    RGBImage(Pixels&& pixels, const Size& size);
    //! width × height packed colours read row-major (see Rgb16(unsigned int)); a null
    //! pointer gives an all-black image. Every mask flag valid.
    RGBImage(const unsigned int* packed, const Size& size);
    RGBImage(const unsigned int* packed, unsigned int width, unsigned int height);

    RGBImage(const RGBImage& other);
    RGBImage(RGBImage&& other) noexcept;
    ~RGBImage();

    //! Copy or take over every part, the bit depth included; self-assignment does nothing.
    RGBImage& operator=(const RGBImage& other);
    RGBImage& operator=(RGBImage&& other);
    //! Sets every pixel to the colour.
    RGBImage& operator=(const Rgb16& colour);

    //! Copies pixels, mask, scale values, scalar fields and attributes of an image of the
    //! same size; the bit depth stays. RTE::VerificationFailed "Source RGB image has
    //! different size" otherwise, before anything changes.
    RGBImage& DeepCopyFrom(const RGBImage& other);
    UPtr CreateCopy() const;

    const Size& GetSize() const { return m_size; }
    unsigned int GetWidth() const { return m_size.width; }
    unsigned int GetHeight() const { return m_size.height; }
    //! width × height × 3, the number of 16-bit channel values.
    std::uint64_t GetRawSize() const { return std::uint64_t(m_size.width) * m_size.height * 3; }
    //! Always 1: an RGB image is its own only plane.
    unsigned int GetDepth() const { return 1; }
    RGBImage& getPlane(unsigned int) { return *this; }
    const RGBImage& getPlane(unsigned int) const { return *this; }

    // Pixels, row-major. Positions are not checked: keep x below the width and y below the
    // height.
    std::size_t index(unsigned int x, unsigned int y) const { return std::size_t(y) * m_size.width + x; }
    Rgb16& operator()(unsigned int x, unsigned int y) { return m_pixels[index(x, y)]; }
    const Rgb16& operator()(unsigned int x, unsigned int y) const { return m_pixels[index(x, y)]; }
    Rgb16& operator[](const Position& pos) { return m_pixels[index(pos.x, pos.y)]; }
    const Rgb16& operator[](const Position& pos) const { return m_pixels[index(pos.x, pos.y)]; }
    Rgb16& GetPixel(unsigned int x, unsigned int y) { return m_pixels[index(x, y)]; }
    const Rgb16& GetPixel(unsigned int x, unsigned int y) const { return m_pixels[index(x, y)]; }
    Rgb16& GetPixel(const Position& pos) { return m_pixels[index(pos.x, pos.y)]; }
    const Rgb16& GetPixel(const Position& pos) const { return m_pixels[index(pos.x, pos.y)]; }
    void SetPixel(unsigned int x, unsigned int y, const Rgb16& value) { m_pixels[index(x, y)] = value; }
    void SetPixel(const Position& pos, const Rgb16& value) { m_pixels[index(pos.x, pos.y)] = value; }
    //! The pixel packed into 8-bit channels, each saturated at 255; reserved byte 0.
    RgbQuad GetPixelAsRGBQUAD(unsigned int x, unsigned int y) const { return m_pixels[index(x, y)].ToRgbQuad(); }
    bool IsValidPosition(unsigned int x, unsigned int y) const { return x < m_size.width && y < m_size.height; }
    //! The whole pixel array, width × height pixels in index order.
    Pixels& GetPixels() { return m_pixels; }
    const Pixels& GetPixels() const { return m_pixels; }
    Rgb16* GetRawPointer() { return m_pixels.data(); }
    const Rgb16* GetRawPointer() const { return m_pixels.data(); }

    // Mask; a position outside the mask ends the process.
    Mask& GetMask() { return m_mask; }
    const Mask& GetMask() const { return m_mask; }
    void SetMaskValid(unsigned int x, unsigned int y, bool valid) { m_mask.SetValid(x, y, valid); }
    void SetMaskValid(const Position& pos, bool valid) { m_mask.SetValid(pos, valid); }
    bool IsMaskValid(unsigned int x, unsigned int y) const { return m_mask.IsValid(x, y); }
    bool IsMaskValid(const Position& pos) const { return m_mask.IsValid(pos.x, pos.y); }

    Hn::LinearScale& GetScaleX() { return m_scaleX; }
    const Hn::LinearScale& GetScaleX() const { return m_scaleX; }
    Hn::LinearScale& GetScaleY() { return m_scaleY; }
    const Hn::LinearScale& GetScaleY() const { return m_scaleY; }
    Hn::LinearScale& GetScaleI() { return m_scaleI; }
    const Hn::LinearScale& GetScaleI() const { return m_scaleI; }
    void SetScaleX(const Hn::LinearScale& scale) { m_scaleX = scale; }
    void SetScaleY(const Hn::LinearScale& scale) { m_scaleY = scale; }
    void SetScaleI(const Hn::LinearScale& scale) { m_scaleI = scale; }

    Attributes& GetAttributes() { return m_attributes; }
    const Attributes& GetAttributes() const { return m_attributes; }
    //! Replaces every attribute by those of the given store; given the image's own store it
    //! changes nothing.
    void SetAttributes(const Attributes& attributes);

    ScalarFields& GetScalarFields() { return m_scalarFields; }
    const ScalarFields& GetScalarFields() const { return m_scalarFields; }

    //! The bit depth, determined on first use and kept until SetBitDepth or an assignment
    //! replaces it: from the attribute "CameraMaxIntensity" when present (read as double),
    //! otherwise from the largest channel (0 without pixels), as ceil(log2(m + 1)) limited
    //! to 8..16. A maximum of 65535 or more gives 16; a negative or NaN maximum gives 8.
    //! An attribute that does not convert to double throws its conversion error.
    unsigned short GetBitDepth() const;
    //! RTE::VerificationFailed "Bit depth must be between 8 and 16" outside 8..16.
    void SetBitDepth(unsigned short bitDepth);

    //! Maps every channel c to clamp((c - low) / (high - low), 0, 1) × (2^bitdepth - 1),
    //! truncated; nothing happens unless high - low > 0.
    void ApplyColorRange(double low, double high);

    //! Replaces every pixel p by f(p), in index order.
    RGBImage& apply(const std::function<Rgb16(const Rgb16&)>& f);
    //! Replaces pixel i by f(pixel i, other's pixel i); RTE::VerificationFailed "Invalid
    //! sizes" unless both have the same number of pixels (their shapes may differ).
    RGBImage& apply(const RGBImage& other, const std::function<Rgb16(const Rgb16&, const Rgb16&)>& f);

    // Saturating arithmetic, pixel by pixel; with an image the pixel counts must agree
    // ("Invalid sizes").
    RGBImage& operator+=(const Rgb16& colour);
    RGBImage& operator-=(const Rgb16& colour);
    RGBImage& operator+=(const RGBImage& other);
    RGBImage& operator-=(const RGBImage& other);

    // Monochrome images of the same size with copies of the mask, the X, Y and intensity
    // scale values, the attributes and the scalar fields.
    Image<unsigned short> RedImage() const;
    Image<unsigned short> GreenImage() const;
    Image<unsigned short> BlueImage() const;
    //! Rgb16::Intensity() per pixel.
    Image<float> IntensityImage() const;
    //! Pixel i = f(pixel i), with the companions as above. Instantiated for unsigned short
    //! and float.
    template <typename T>
    Image<T> channel(const std::function<T(const Rgb16&)>& f) const;

private:
    //! Preset scales, empty attributes and scalar fields of the size, an all-`valid` mask.
    RGBImage(const Size& size, Pixels&& pixels, bool valid);

    mutable unsigned short m_bitDepth = 0;
    Size m_size;
    Pixels m_pixels;
    Mask m_mask;
    Hn::LinearScale m_scaleX;
    Hn::LinearScale m_scaleY;
    Hn::LinearScale m_scaleI;
    AttributesContainer m_attributes;
    ScalarFields m_scalarFields;
};

// A copy of the left image with the compound operation applied; the operands stay.
WEXBASE_EXPORT RGBImage operator+(const RGBImage& left, const Rgb16& right);
WEXBASE_EXPORT RGBImage operator-(const RGBImage& left, const Rgb16& right);
WEXBASE_EXPORT RGBImage operator+(const RGBImage& left, const RGBImage& right);
WEXBASE_EXPORT RGBImage operator-(const RGBImage& left, const RGBImage& right);

extern template WEXBASE_EXPORT Image<unsigned short> RGBImage::channel<unsigned short>(
    const std::function<unsigned short(const Rgb16&)>&) const;
extern template WEXBASE_EXPORT Image<float> RGBImage::channel<float>(const std::function<float(const Rgb16&)>&) const;
} // namespace DataObjects
