/*
 * Turns colour or mixed image data into grey or float pixels, and packs a raw colour field into
 * new buffers. The field writers share one path: check the field, allocate the target, then fill
 * it in one pass, so the buffer and the plain pixel storage get identical grey values. Buffer
 * conversion works frame by frame and chooses the conversion for each plane. The monochrome
 * conversion goes through a float intensity list before it reaches the target pixel type.
 */
#include "Core/DataObjects/GreyConversion.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameRGB32.h"
#include "Core/Buffer/PlaneRGB.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/ImageFromBuffer.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/MaskFromBuffer.h"
#include "Core/DataObjects/PixelTypeConversion.h"
#include "Core/DataObjects/RGBImage.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/ScalarFieldsOnFrame.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace DataObjects
{
namespace
{
// Has to run before a writer allocates or reads, since the copy loops take the pixel pointer and
// both sizes as valid.
void CheckField(const RGBField& field)
{
    if (field.empty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Source image is empty"));
}

//! The number of pixels of the field, in 64 bits.
std::uint64_t PixelCount(const RGBField& field)
{
    // Widening one factor first keeps the product from wrapping: 70000 × 70000 is 4,900,000,000,
    // more than 32 bits hold.
    return std::uint64_t(field.width) * field.height;
}

//! The grey values of the field's pixels, row-major, into `target`.
void WriteGreyValues(const RGBField& field, bool sum, unsigned short* target)
{
    // Both formulas fit 16 bits: the sum reaches at most 765 and the weighted form 255000 >> 2 =
    // 63750. For red 100, green 150, blue 50 the sum is 300 and the weighted value is 123650 >> 2
    // = 30912. The pointer moves 4 bytes per pixel, which skips the unused one.
    const std::uint64_t count = PixelCount(field);
    const unsigned char* pixel = field.pixels;
    if (sum)
        for (std::uint64_t i = 0; i < count; ++i, pixel += 4)
            target[i] = static_cast<unsigned short>(unsigned(pixel[0]) + pixel[1] + pixel[2]);
    else
        for (std::uint64_t i = 0; i < count; ++i, pixel += 4)
            target[i] = static_cast<unsigned short>((299u * pixel[2] + 587u * pixel[1] + 114u * pixel[0]) >> 2);
}

//! Plane z of an RGB32 frame into the float plane: the mean of the three colour bytes, the
//! frame's mask plane and its typed scalars of the plane.
void ConvertRgbPlane(BufferApi::I_FrameImage& frame, unsigned int z, const BufferApi::I_PlaneBase& plane,
                     Image<float>& target)
{
    // The cast only serves GetDataPointer, which needs a non-const plane; the pixels are read
    // through a const pointer.
    const auto* quads = static_cast<const RgbQuad*>(const_cast<BufferApi::I_PlaneBase&>(plane).GetDataPointer());
    float* pixels = target.GetRawPointer();
    const std::uint64_t count = std::uint64_t(target.GetWidth()) * target.GetHeight();
    // The bytes are added as integers and divided as float, so the fraction survives: 10, 20 and
    // 40 give 70 / 3 = 23.33.
    for (std::uint64_t i = 0; i < count; ++i)
        pixels[i] = static_cast<float>(unsigned(quads[i].blue) + quads[i].green + quads[i].red) / 3.0f;
    // Without a frame mask the target keeps the all-valid mask its volume was created with.
    if (frame.HasMask())
        target.GetMask() = GetMask(frame, z);
    target.GetScalarFields() = *GetScalarFields(frame, z);
}
} // namespace

ImageBuffer<float> ConvertToFloat(const BufferApi::I_Buffer& buffer)
{
    if (buffer.GetFrameCount() == 0)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Empty buffer"));
    std::vector<std::unique_ptr<ImageVolume<float>>> volumes;
    volumes.reserve(buffer.GetFrameCount());
    for (unsigned int i = 0; i < buffer.GetFrameCount(); ++i)
    {
        // The cast also yields null for a null frame, so that ends in the same exception as a
        // frame of another kind.
        auto* frame = dynamic_cast<BufferApi::I_FrameImage*>(buffer.GetFrame(i));
        if (!frame)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame of buffer is not from type IMAGE"));
        auto volume =
            std::make_unique<ImageVolume<float>>(frame->GetSizeX(), frame->GetSizeY(), frame->GetSizeZ(), true);
        volume->SetScaleX(frame->GetScaleX());
        volume->SetScaleY(frame->GetScaleY());
        volume->SetScaleZ(frame->GetScaleZ());
        volume->SetScaleI(frame->GetScaleI());
        volume->SetAttributes(BufferAttributes(*frame));
        for (unsigned int z = 0; z < frame->GetSizeZ(); ++z)
        {
            const BufferApi::I_PlaneBase* plane = frame->GetPixelPlane(z);
            Image<float>& target = volume->getPlane(z);
            // Decided for each plane, not once per frame; a null plane also takes the GetImage
            // branch.
            if (plane && dynamic_cast<const BufferApi::I_PlaneRGB*>(plane))
                ConvertRgbPlane(*frame, z, *plane, target);
            else
                target.Assign(*GetImage(static_cast<const BufferApi::I_FrameImage&>(*frame), z));
        }
        volumes.push_back(std::move(volume));
    }
    // The volumes are moved in, so their pixels are not copied again, and the buffer's own
    // attributes are added beside those of the frames.
    return ImageBuffer<float>(std::move(volumes),
                              AttributesContainer(BufferAttributes(const_cast<BufferApi::I_Buffer&>(buffer))));
}

std::unique_ptr<BufferApi::I_Buffer> CreateRGBBufferFromRGBField(const RGBField& field)
{
    CheckField(field);
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    BufferApi::I_FrameRGB32* frame = buffer->CreateFrameRGB32(field.width, field.height, 1);
    // One block copy works because the field is row-major without gaps; the fourth byte of each
    // pixel is copied too. A field of 1920 × 1080 takes 8,294,400 bytes.
    std::memcpy(frame->GetRawPointer(0), field.pixels, PixelCount(field) * 4);
    return buffer;
}

std::unique_ptr<BufferApi::I_Buffer> CreateWordBufferFromRGBField(const RGBField& field, bool sum)
{
    CheckField(field);
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    // The frame belongs to the buffer, so the raw pointer is only used to fill it and is not
    // released here.
    BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(field.width, field.height, 1, BufferApi::DT_WORD);
    WriteGreyValues(field, sum, static_cast<unsigned short*>(frame->GetRawPointer(0)));
    return buffer;
}

ImageData<unsigned short> CreateImageDataWordFromRGBField(const RGBField& field, bool sum)
{
    CheckField(field);
    ImageData<unsigned short> data(field.width, field.height);
    WriteGreyValues(field, sum, data.GetRawPointer());
    return data;
}

template <typename T>
Image<T> createMonochromeImageFromRGBImage(const RGBImage& image)
{
    Image<T> result(image.GetSize(), true);
    result.SetAttributes(image.GetAttributes());
    result.GetMask() = image.GetMask();
    const std::vector<Rgb16>& source = image.GetPixels();
    // Intensities are gathered as float first, so that one ConvertPixels call applies the same
    // conversion rule for each target type.
    std::vector<float> intensities(source.size());
    for (std::size_t i = 0; i < source.size(); ++i)
        intensities[i] = source[i].Intensity();
    Private::ConvertPixels<float, T>(intensities.data(), result.GetRawPointer(), intensities.size());
    return result;
}

// The template body is visible only in this source, so a pixel type without a line here would fail
// to link.
#define WEX_DEFINE_MONOCHROME(T) template WEXBASE_EXPORT Image<T> createMonochromeImageFromRGBImage<T>(const RGBImage&);
WEX_DEFINE_MONOCHROME(float)
WEX_DEFINE_MONOCHROME(double)
WEX_DEFINE_MONOCHROME(unsigned short)
WEX_DEFINE_MONOCHROME(int)
WEX_DEFINE_MONOCHROME(unsigned int)
WEX_DEFINE_MONOCHROME(unsigned char)
#undef WEX_DEFINE_MONOCHROME
} // namespace DataObjects
