/*
 * Converts colour images and recordings to and from the frames of the buffer model, where colour
 * is stored either as packed RGB32 pixels or as a Bayer mosaic whose arrangement is named by the
 * "RGBFrame" attribute. Reading unpacks the first kind and interpolates the second, then adds the
 * frame's attributes, mask, scales and scalar fields to the image. Writing picks one of the two
 * forms, creates the frame and puts the same kinds of data on it. The functions for whole buffers
 * run the single-frame ones in frame order and carry the global attributes across.
 */
#include "Core/DataObjects/RGBImageConversion.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameRGB32.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Attr.h"
#include "Core/Common/ColorFormat.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/BayerTransformer.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/FrameWriting.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageMoveToBuffer.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/MaskFromBuffer.h"
#include "Core/DataObjects/ScalarFieldsOnFrame.h"

#include <QObject>

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace DataObjects
{
namespace
{
// Written as the camera's maximum intensity: the 8-bit value for RGB32 frames, the 16-bit one for
// mosaics.
constexpr int maxIntensity8 = 255;
constexpr int maxIntensity16 = 65535;

// The buffer model hands out frames and planes through non-const pointers; the readers
// below only read through them.
BufferApi::I_Frame& mutableFrame(const BufferApi::I_Frame& frame)
{
    return const_cast<BufferApi::I_Frame&>(frame);
}

bool hasPositiveCode(const Attributes& attributes)
{
    // A missing attribute, a zero and a negative code all count as "not a mosaic".
    return attributes.contains(Attr::rgbFrame) && attributes.attributeValue(Attr::rgbFrame).value<int>() > 0;
}

//! The pixel plane z of an image frame, after the caller checked z.
void* pixelPlane(const BufferApi::I_Frame& frame, unsigned int z)
{
    // Nothing is checked here: the frame must have a pixel component and the plane must exist. The
    // pointer leads into the frame's own memory, so it is valid only while the frame lives, and
    // writing through it changes the frame.
    return frame.GetComponent(BufferApi::I_FrameImage::COMPONENT_PIXEL)->GetPlane(z)->GetDataPointer();
}

//! A 16-bit Bayer image over a copy of plane z's pixels (of type T), carrying only the
//! code: the frame's own attribute is never rewritten. The frame's mask, scales, scalar
//! fields and attributes are added to the colour image afterwards.
template <typename T>
Image<unsigned short> bayerImageOfPlane(const BufferApi::I_Frame& frame, unsigned int z, int code)
{
    const unsigned int width = frame.GetSizeX();
    const unsigned int height = frame.GetSizeY();
    // The plane arrives as an untyped pointer, so T has to match the frame's data type; the caller
    // chooses it in its switch over GetDataType.
    const T* pixels = static_cast<const T*>(pixelPlane(frame, z));
    Image<unsigned short> bayer(width, height, true);
    unsigned short* out = bayer.GetRawPointer();
    // Widened before multiplying, because the product of two 32-bit sizes can wrap: 70000 x 70000
    // is 4,900,000,000, above the 32-bit limit of 4,294,967,295.
    const std::size_t count = std::size_t(width) * height;
    // Equal types allow one block copy. Bytes are widened one by one and keep their value: 200
    // stays 200 and is not stretched to the 16-bit range.
    if constexpr (std::is_same_v<T, unsigned short>)
        std::memcpy(out, pixels, count * sizeof(unsigned short));
    else
        for (std::size_t i = 0; i < count; ++i)
            out[i] = pixels[i];
    bayer.GetAttributes().setValue<int>(Attr::rgbFrame, code);
    return bayer;
}

//! The packed colours of an RGB32 plane as colour pixels.
RGBImage unpackRGB32(const BufferApi::I_Frame& frame, unsigned int z)
{
    const unsigned int width = frame.GetSizeX();
    const unsigned int height = frame.GetSizeY();
    const auto* quads = static_cast<const RgbQuad*>(pixelPlane(frame, z));
    const std::size_t count = std::size_t(width) * height;
    RGBImage::Pixels pixels(count);
    Rgb16* out = pixels.data();
    // The channel values are handed over unscaled, so they stay within 0 to 255 in the 16-bit
    // pixel.
    for (std::size_t i = 0; i < count; ++i)
        out[i] = Rgb16(quads[i].red, quads[i].green, quads[i].blue);
    return RGBImage(std::move(pixels), RGBImage::Size(width, height));
}

//! Attributes, mask, X, Y and intensity scales and typed scalars of plane z of the frame.
void addFrameData(const BufferApi::I_Frame& frame, unsigned int z, RGBImage& image)
{
    BufferApi::I_Frame& source = mutableFrame(frame);
    image.GetAttributes().addAttributes(BufferAttributes(source), true);
    // A copy of the flags: the mask of a frame with mask is a view on the frame's memory.
    const Mask mask = Private::GetOrCreateMask(frame, z, false);
    // The local is const and named, so this is a copy assignment. Assigning the returned temporary
    // directly could select a move and leave the image with the view on the frame's memory.
    image.GetMask() = mask;
    image.SetScaleX(frame.GetScaleX());
    image.SetScaleY(frame.GetScaleY());
    image.SetScaleI(frame.GetScaleI());
    image.GetScalarFields() = *GetScalarFields(source, z);
}

[[noreturn]] void throwMultiplePlanes()
{
    RTE_THROW(RTE::NotImplemented, QObject::tr("RGB image buffer doesn't support multiply z planes."));
}

//! An unsigned 16-bit copy of an unsigned 8-bit or 16-bit image with "RGBFrame" = code
//! (an 8-bit image's code naming no arrangement becomes 1).
Image<unsigned short> bayerImageOf(const ImageVariant& image, int code)
{
    // Sets the code on a copy, so the caller's image keeps its attributes. The data type selects
    // the branch and is also what makes the static_cast to the 16-bit image valid.
    switch (image.GetDataType())
    {
    case BufferApi::DT_WORD:
    {
        Image<unsigned short> copy(static_cast<const Image<unsigned short>&>(image));
        copy.GetAttributes().setValue<int>(Attr::rgbFrame, code);
        return copy;
    }
    case BufferApi::DT_BYTE:
    {
        Image<unsigned short> copy = CreateImageCopyOfType<unsigned short>(image, true);
        copy.GetAttributes().setValue<int>(Attr::rgbFrame, BayerTransformer::isBayerCode(code) ? code : 1);
        return copy;
    }
    default:
        RTE_THROW(RTE::Exception, QStringLiteral("not a rgb frame"));
    }
}

//! Mask, scalar fields, attributes and scales of the image on a new frame of its size.
//! Bayer frames (16-bit) get "RGBFrame" = pattern after the image's attributes, so that
//! the code always names the arrangement the pixels were made for.
void addImageData(const RGBImage& image, int pattern, BufferApi::I_FrameImage& frame)
{
    // A frame may already come with a mask, and then that one is filled. A newly attached mask has
    // no defined contents until the copy below writes it.
    if (!frame.HasMask())
        Private::AttachUninitializedMask(frame);
    // Looked up after the mask is sure to exist. The copy takes its length from the image's mask,
    // so frame and image must have the same size.
    const int maskIndex = frame.GetComponentIndex(BufferApi::I_Frame::COMPONENT_MASK);
    std::memcpy(frame.GetComponentPlane(maskIndex, 0)->GetDataPointer(), Private::FlagsOf(image.GetMask()),
                image.GetMask().GetRawSize());

    // The fields are moved out of what is passed in, so a copy is given and the const image keeps
    // its own.
    MoveScalarFieldsToFrame(ScalarFields(image.GetScalarFields()), frame);

    const bool bayer = frame.GetDataType() == BufferApi::DT_WORD;
    BufferAttributes attributes(frame);
    // Order matters in this block: the default maximum goes in before the image's attributes, the
    // pattern after them. An image read from a mosaic with code 2 can still carry that 2; when it
    // is written with pattern 4, the last step makes the frame say 4.
    attributes.setValue<int>(Attr::cameraMaxIntensity, bayer ? maxIntensity16 : maxIntensity8);
    attributes.addAttributes(image.GetAttributes(), true);
    if (bayer)
        attributes.setValue<int>(Attr::rgbFrame, pattern);

    frame.SetScaleX(image.GetScaleX());
    frame.SetScaleY(image.GetScaleY());
    frame.SetScaleI(image.GetScaleI());
}

std::unique_ptr<BufferApi::I_FrameImage> createBayerFrame(const RGBImage& image, int pattern)
{
    Image<unsigned short> mosaic = createBayerPatternImageFromRGBImage(image, pattern);
    // The mosaic gives up its pixels to the frame and must not be used afterwards. The frame is
    // owned from here on, so it is freed if adding the image data throws.
    std::unique_ptr<BufferApi::I_FrameImage> frame(CreateFrameFromImageT<unsigned short>(std::move(mosaic), true));
    addImageData(image, pattern, *frame);
    return frame;
}

void copyGlobalAttributes(const Attributes& global, BufferApi::I_Buffer& buffer)
{
    BufferAttributes(buffer).addAttributes(global, true);
}
} // namespace

// Predicates ------------------------------------------------------------------------------

bool isRGBFrame(const BufferApi::I_Frame& frame)
{
    return frame.GetDataType() == BufferApi::DT_RGB;
}

bool isRGBBuffer(const BufferApi::I_Buffer& buffer)
{
    // The count is tested first, so an empty buffer gives false without touching frame 0. Frame 0
    // alone decides; later frames may be of another type.
    return buffer.GetFrameCount() > 0 && isRGBFrame(*buffer.GetFrame(0));
}

bool isBayerPatternImage(const ImageVariant& image)
{
    const BufferApi::E_DataType type = image.GetDataType();
    // The code alone is not enough here: a float image with code 2 gives false, matching the two
    // types that bayerImageOf accepts.
    return isBayerPatternImage(image.GetAttributes()) && (type == BufferApi::DT_WORD || type == BufferApi::DT_BYTE);
}

bool isBayerPatternImage(const BufferApi::I_Frame& frame)
{
    // Goes by the attribute alone and ignores the data type; createRGBImageFromBuffer rejects a
    // type it can't read when the frame is converted.
    return hasPositiveCode(BufferAttributes(mutableFrame(frame)));
}

bool isBayerPatternImage(const BufferApi::I_Buffer& buffer, unsigned int frame)
{
    const BufferApi::I_Frame* found = buffer.GetFrame(frame);
    return found != nullptr && isBayerPatternImage(*found);
}

bool isBayerPatternImage(const Attributes& attributes)
{
    return hasPositiveCode(attributes);
}

bool hasBayerPatternImage(const ImageBufferVariant& buffer)
{
    // One matching plane in the whole buffer is enough. A true result doesn't promise that
    // createRGBImageBufferFromImageBuffer succeeds, since that needs single-plane frames and a
    // positive code in each of them.
    for (unsigned int f = 0; f < buffer.getFrameCount(); ++f)
    {
        const ImageVolumeVariant& volume = buffer.getFrame(f);
        for (unsigned int z = 0; z < volume.GetDepth(); ++z)
            if (isBayerPatternImage(volume.getPlane(z)))
                return true;
    }
    return false;
}

bool hasBayerPatternImage(const BufferApi::I_Buffer& buffer)
{
    for (unsigned int f = 0; f < buffer.GetFrameCount(); ++f)
        if (isBayerPatternImage(buffer, f))
            return true;
    return false;
}

// Reads a leading decimal number and ignores what follows: " 3;x" gives 3, "-12" gives -12, and
// empty text or text starting with a letter gives 0. The reader takes anything below 1 as no code,
// so 0 serves as the failure value.
int parseBayerCode(const QString& text)
{
    const QByteArray latin1 = text.toLatin1();
    const char* p = latin1.constData();
    const char* end = p + latin1.size();
    // Skips the space and the control characters from tab to carriage return by hand, independent
    // of any locale.
    while (p != end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-'))
    {
        negative = *p == '-';
        ++p;
    }
    long long value = 0;
    for (; p != end && *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + (*p - '0');
        // Tested after each digit, so the value before a step is at most 2147483647 and the step
        // yields at most 21474836479, which fits a long long. "2147483648" returns 0 at its last
        // digit; "-2147483648" does too, because the sign is applied only at the end.
        if (value > std::numeric_limits<int>::max())
            return 0; // no arrangement code, and no overflow
    }
    return static_cast<int>(negative ? -value : value);
}

// Readers ---------------------------------------------------------------------------------

RGBImage createRGBImageFromBuffer(const BufferApi::I_Buffer& buffer, unsigned int frameIndex, unsigned int z)
{
    const BufferApi::I_Frame* frame = buffer.GetFrame(frameIndex);
    // The frame must be known to exist before its depth is read. Both index checks come before any
    // pixel access, as pixelPlane relies on them.
    if (frame == nullptr)
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("Frame index out of range"));
    if (z >= frame->GetSizeZ())
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("Z-plane out of range"));

    // The data type decides first: an RGB32 frame is read without looking at an "RGBFrame"
    // attribute.
    if (isRGBFrame(*frame))
    {
        RGBImage image = unpackRGB32(*frame, z);
        addFrameData(*frame, z, image);
        return image;
    }

    const BufferAttributes frameAttributes(mutableFrame(*frame));
    const int code = parseBayerCode(frameAttributes.attributeValue(Attr::rgbFrame).toString());
    if (code < 1)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid RGB frame"));

    // The lambda lets the mosaic be initialised straight from the switch. A 16-bit frame passes
    // its code on unchanged, while an 8-bit frame whose code names no arrangement is read as code
    // 1.
    Image<unsigned short> bayer = [&] {
        switch (frame->GetDataType())
        {
        case BufferApi::DT_WORD:
            return bayerImageOfPlane<unsigned short>(*frame, z, code);
        case BufferApi::DT_BYTE:
            return bayerImageOfPlane<unsigned char>(*frame, z, BayerTransformer::isBayerCode(code) ? code : 1);
        default:
            RTE_THROW(RTE::Exception, QStringLiteral("Invalid RGB image type"));
        }
    }();
    // The code reaches the transformer as an attribute of the mosaic. The frame's other data is
    // added to the result, because the mosaic carries none of it.
    RGBImage image = BayerTransformer().interpolate3x3(bayer);
    addFrameData(*frame, z, image);
    return image;
}

RGBImage createRGBImageFromImage(const ImageVariant& image)
{
    const int code = image.GetAttributes().attributeValue(Attr::rgbFrame).value<int>();
    // Tested before the copy is made. An image with a good code but an unsupported type gets past
    // this and fails in bayerImageOf with "not a rgb frame".
    if (code <= 0)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid RGB frame"));
    return BayerTransformer().interpolate3x3(bayerImageOf(image, code));
}

RGBImageBuffer createRGBImageBufferFromBuffer(const BufferApi::I_Buffer& buffer)
{
    const unsigned int count = buffer.GetFrameCount();
    // All depths are checked before the first conversion, so a multi-plane frame at the end
    // doesn't cost the work for the frames before it.
    for (unsigned int f = 0; f < count; ++f)
        if (buffer.GetFrame(f)->GetSizeZ() > 1)
            throwMultiplePlanes();
    std::vector<RGBImage> images;
    images.reserve(count);
    for (unsigned int f = 0; f < count; ++f)
        images.push_back(createRGBImageFromBuffer(buffer, f, 0));
    // The attributes are copied into a container of their own before they go to the new recording.
    // The cast is needed because the attribute wrapper takes a non-const buffer, which is only
    // read here.
    const AttributesContainer global(BufferAttributes(const_cast<BufferApi::I_Buffer&>(buffer)));
    // The images are moved in, so their pixels aren't duplicated. A buffer without frames gives a
    // recording with no images that still has the global attributes.
    return RGBImageBuffer(std::move(images), global);
}

std::unique_ptr<RGBImageBuffer> createRGBImageBufferUPtrFromBuffer(const BufferApi::I_Buffer& buffer)
{
    return std::make_unique<RGBImageBuffer>(createRGBImageBufferFromBuffer(buffer));
}

RGBImageBuffer createRGBImageBufferFromImageBuffer(const ImageBufferVariant& buffer)
{
    const unsigned int count = buffer.getFrameCount();
    for (unsigned int f = 0; f < count; ++f)
        if (buffer.getFrame(f).GetDepth() > 1)
            throwMultiplePlanes();
    std::vector<RGBImage> images;
    images.reserve(count);
    // A frame without a positive code makes the whole conversion throw; no partial recording is
    // returned.
    for (unsigned int f = 0; f < count; ++f)
        images.push_back(createRGBImageFromImage(buffer.getFrame(f).getPlane(0)));
    return RGBImageBuffer(std::move(images), buffer.GetGlobalAttributes());
}

// Writers ---------------------------------------------------------------------------------

std::unique_ptr<BufferApi::I_FrameImage> createFrameFromRGBImage(const RGBImage& image, int pattern, bool forceBayer)
{
    // An 8-bit image goes out as packed RGB32 and `pattern` has no effect. Any other bit depth, or
    // forceBayer, gives a 16-bit mosaic in the given pattern.
    if (image.GetBitDepth() == 8 && !forceBayer)
        return createRGB32FrameFromRGBImage(image);
    return createBayerFrame(image, pattern);
}

std::unique_ptr<BufferApi::I_FrameRGB32> createRGB32FrameFromRGBImage(const RGBImage& image)
{
    const unsigned int width = image.GetWidth();
    const unsigned int height = image.GetHeight();
    // Every pixel is written below: the plane needs no initial values.
    std::unique_ptr<BufferApi::I_FrameImage> created(
        BufferApi::CreateUninitializedImageFrame(BufferApi::DT_RGB, width, height, 1));
    // `created` keeps ownership until the cast has succeeded, so a frame of another class is freed
    // by the throw. Nothing between the two lines that hand the pointer over can throw, so the
    // frame has exactly one owner in the end.
    auto* rgb = dynamic_cast<BufferApi::I_FrameRGB32*>(created.get());
    if (rgb == nullptr)
        Private::ThrowNoImageFrame();
    std::unique_ptr<BufferApi::I_FrameRGB32> frame(rgb);
    created.release();

    // The 0 is never stored: the pattern is written to 16-bit frames only, and this frame is of
    // type DT_RGB.
    addImageData(image, 0, *frame);

    // The pixels go straight into the plane's memory, each packed as GetPixelAsRGBQUAD
    // packs it.
    auto* quads = static_cast<RgbQuad*>(pixelPlane(*frame, 0));
    const Rgb16* pixels = image.GetRawPointer();
    const std::size_t count = std::size_t(width) * height;
    // Frame and image have the same width and height, so both run through the same index. The bit
    // depth isn't checked here; packing a deeper pixel is left to ToRgbQuad.
    for (std::size_t i = 0; i < count; ++i)
        quads[i] = pixels[i].ToRgbQuad();
    return frame;
}

Image<unsigned short> createBayerPatternImageFromRGBImage(const RGBImage& image, int pattern)
{
    // The overload taking a colour image and a pattern works in the opposite direction to the one
    // the readers call: colour pixels in, mosaic out.
    return BayerTransformer().interpolate3x3(image, pattern);
}

std::unique_ptr<BufferApi::I_Buffer> createBufferFromRGBImage(const RGBImage& image, int pattern, bool forceBayer)
{
    std::unique_ptr<BufferApi::I_FrameImage> frame = createFrameFromRGBImage(image, pattern, forceBayer);
    // release() hands the frame over, so from this call on the buffer function is responsible for
    // it.
    return Private::BufferOfFrame(frame.release());
}

std::unique_ptr<BufferApi::I_Buffer> createRGBBufferFromRGBImage(const RGBImage& image)
{
    // Writes the packed form whatever the image's bit depth, unlike createBufferFromRGBImage,
    // which chooses by it.
    std::unique_ptr<BufferApi::I_FrameRGB32> frame = createRGB32FrameFromRGBImage(image);
    return Private::BufferOfFrame(frame.release());
}

std::unique_ptr<BufferApi::I_Buffer> createBufferFromRGBImageBuffer(const RGBImageBuffer& buffer, int pattern,
                                                                    bool forceBayer)
{
    std::unique_ptr<BufferApi::I_Buffer> result(BufferApi::CreateBuffer());
    copyGlobalAttributes(buffer.GetGlobalAttributes(), *result);
    // The form is chosen anew for each frame, so a recording with mixed bit depths gives a buffer
    // with both RGB32 and mosaic frames unless forceBayer is set. Without frames the result holds
    // just the global attributes.
    for (unsigned int f = 0; f < buffer.getFrameCount(); ++f)
        Private::AppendFrame(*result, createFrameFromRGBImage(buffer.getFrame(f), pattern, forceBayer));
    return result;
}

std::unique_ptr<BufferApi::I_Buffer> createRGB32BufferFromRGBImageBuffer(const RGBImageBuffer& buffer)
{
    std::unique_ptr<BufferApi::I_Buffer> result(BufferApi::CreateBuffer());
    copyGlobalAttributes(buffer.GetGlobalAttributes(), *result);
    for (unsigned int f = 0; f < buffer.getFrameCount(); ++f)
        Private::AppendFrame(*result, createRGB32FrameFromRGBImage(buffer.getFrame(f)));
    return result;
}

ImageBuffer<unsigned short> createBayerPatternBufferFromRGBImageBuffer(const RGBImageBuffer& buffer)
{
    std::vector<std::unique_ptr<Image<unsigned short>>> mosaics;
    mosaics.reserve(buffer.getFrameCount());
    // The arrangement is fixed to BayerRG_GB for all frames; a caller who needs another one has to
    // convert image by image with createBayerPatternImageFromRGBImage.
    for (unsigned int f = 0; f < buffer.getFrameCount(); ++f)
        mosaics.push_back(std::make_unique<Image<unsigned short>>(
            createBayerPatternImageFromRGBImage(buffer.getFrame(f), static_cast<int>(RTE::ColorFormat::BayerRG_GB))));
    return ImageBuffer<unsigned short>(std::move(mosaics), AttributesContainer(buffer.GetGlobalAttributes()));
}
} // namespace DataObjects
