/*
 * Copies, combines, converts and fills the validity masks of frame slices. The operations that
 * write a mask from another source check their frames and slices, work out the common area and
 * hand a per-pixel rule to writeMask, which creates a missing mask and walks the target through
 * writeTarget. CopyMaskToImage uses the same walk but writes image pixels. The bool array
 * functions and ApplyMaskToImage work on the component planes directly, with a faster path for
 * planes of unsigned char in the array functions.
 */
#include "Core/Buffer/MaskOp.h"

#include "Core/Buffer/Component.h"
#include "Core/Buffer/ComponentLookup.h"
#include "Core/Buffer/FrameFactory.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneAccess.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace BufferApi::MaskOp
{
namespace
{
//! What a pixel of the common area becomes: valid, invalid, or left as it is.
enum class Pixel
{
    Invalid,
    Valid,
    // Lets a rule leave a pixel untouched, which CombinePlaneMasks needs for a mode it does not
    // know.
    Keep,
};

Pixel pixelOf(bool valid)
{
    return valid ? Pixel::Valid : Pixel::Invalid;
}

//! Visits every pixel of a width × height target: inside the common area it writes what
//! `value(x, y)` gives, outside it writes invalid.
template <typename Value, typename Write>
void writeTarget(unsigned int width, unsigned int height, unsigned int commonWidth, unsigned int commonHeight,
                 Value value, Write write)
{
    for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = 0; x < width; ++x)
        {
            // value is called just inside the common area, so a source smaller than the target is
            // not read beyond its own size.
            const Pixel pixel = x < commonWidth && y < commonHeight ? value(x, y) : Pixel::Invalid;
            if (pixel != Pixel::Keep)
                write(x, y, pixel == Pixel::Valid);
        }
}

//! Writes the mask of slice z of the target (created when missing) from `value`.
template <typename Value>
I_Frame* writeMask(I_Frame* target, unsigned int z, unsigned int commonWidth, unsigned int commonHeight, Value value)
{
    // The mask has to exist before the walk, since the writer below sets single pixels of it. This
    // also holds when the rule then keeps every pixel: the frame still ends up with a mask.
    if (!target->HasMask())
        target->CreateMask();
    writeTarget(target->GetSizeX(), target->GetSizeY(), commonWidth, commonHeight, value,
                [&](unsigned int x, unsigned int y, bool valid) { target->SetMask(x, y, z, valid); });
    return target;
}

// Gives null both for a frame without a mask and for a mask without that slice. The plane still
// belongs to the frame.
I_PlaneBase* maskPlane(const I_Frame& frame, unsigned int z)
{
    I_Component* mask = Detail::FindExactComponent(frame, I_Frame::COMPONENT_MASK);
    return mask != nullptr ? mask->GetPlane(z) : nullptr;
}

bool hasSlice(const I_Frame* frame, int z)
{
    // Slices arrive as int here, so a negative one is refused before the conversion to unsigned.
    return frame != nullptr && z >= 0 && unsigned(z) < frame->GetSizeZ();
}
} // namespace

I_Frame* CopyMask(I_Frame* source, unsigned int sourceZ, I_Frame* target, unsigned int targetZ)
{
    if (source == nullptr || target == nullptr || sourceZ >= source->GetSizeZ() || targetZ >= target->GetSizeZ())
        return nullptr;
    // For a 4 × 3 source and a 6 × 5 target the common area is 4 × 3: those 12 pixels are copied
    // and the other 18 of the target slice become invalid.
    return writeMask(target, targetZ, std::min(source->GetSizeX(), target->GetSizeX()),
                     std::min(source->GetSizeY(), target->GetSizeY()),
                     [&](unsigned int x, unsigned int y) { return pixelOf(source->GetMask(x, y, sourceZ)); });
}

I_Frame* CopyImageToMask(I_FrameImage* image, unsigned int imageZ, I_Frame* target, unsigned int targetZ)
{
    if (image == nullptr || target == nullptr || imageZ >= image->GetSizeZ() || targetZ >= target->GetSizeZ())
        return nullptr;
    return writeMask(target, targetZ, std::min(image->GetSizeX(), target->GetSizeX()),
                     std::min(image->GetSizeY(), target->GetSizeY()),
                     [&](unsigned int x, unsigned int y) { return pixelOf(image->GetPixelInt32(x, y, imageZ) != 0); });
}

I_FrameImage* CopyMaskToImage(I_Frame* source, unsigned int sourceZ, I_FrameImage* image, unsigned int imageZ,
                              bool allowNoMask)
{
    if (source == nullptr || sourceZ >= source->GetSizeZ())
        return nullptr;
    // Without allowNoMask a source that has no mask is refused before an image is created or
    // changed.
    if (!source->HasMask() && !allowNoMask)
        return nullptr;
    // Holds a newly made image until all pixels are written, so that it is freed if a read or
    // write throws. It stays empty when the caller passed an image.
    std::unique_ptr<I_FrameImage> created;
    if (image == nullptr)
    {
        created.reset(C_FrameFactory::GetInstance()->CreateFrameImage(
            C_FrameImageParam(source->GetSizeX(), source->GetSizeY(), 1, {}, DT_WORD)));
        image = created.get();
        // The new image has a single slice, so the caller's index does not apply to it.
        imageZ = 0;
        if (image == nullptr)
            return nullptr;
    }
    else if (imageZ >= image->GetSizeZ())
        return nullptr;
    writeTarget(
        image->GetSizeX(), image->GetSizeY(), std::min(source->GetSizeX(), image->GetSizeX()),
        std::min(source->GetSizeY(), image->GetSizeY()),
        [&](unsigned int x, unsigned int y) { return pixelOf(source->GetMask(x, y, sourceZ)); },
        [&](unsigned int x, unsigned int y, bool valid) { image->SetPixelInt32(x, y, imageZ, valid ? 1 : 0); });
    // Ownership passes to the caller only now; for an image the caller supplied this does nothing.
    created.release();
    return image;
}

void ApplyMaskToImage(I_Frame* image, I_Frame* maskFrame, int value)
{
    if (image == nullptr || maskFrame == nullptr)
        return;
    I_Component* pixels = Detail::FindExactComponent(*image, I_FrameImage::COMPONENT_PIXEL);
    I_Component* mask = Detail::FindExactComponent(*maskFrame, I_Frame::COMPONENT_MASK);
    if (pixels == nullptr || mask == nullptr)
        return;
    // Slices are paired by index up to the smaller depth. Image slices beyond it, and pixels
    // outside the common width and height, keep their values.
    const unsigned int depth = std::min(image->GetSizeZ(), maskFrame->GetSizeZ());
    for (unsigned int z = 0; z < depth; ++z)
    {
        const I_PlaneBase* from = mask->GetPlane(z);
        I_PlaneBase* to = pixels->GetPlane(z);
        if (from == nullptr || to == nullptr)
            continue;
        // Bounded by the planes too, so that no pixel outside either plane is touched.
        const unsigned int width =
            std::min({image->GetSizeX(), maskFrame->GetSizeX(), from->GetSizeX(), to->GetSizeX()});
        const unsigned int height =
            std::min({image->GetSizeY(), maskFrame->GetSizeY(), from->GetSizeY(), to->GetSizeY()});
        Detail::FillWhereMaskZero(*from, *to, width, height, value);
    }
}

I_Frame* CombinePlaneMasks(CVP_ModesT mode, I_Frame* a, int aZ, I_Frame* b, int bZ, I_Frame* target, int targetZ)
{
    if (!hasSlice(a, aZ) || !hasSlice(b, bZ) || !hasSlice(target, targetZ))
        return nullptr;
    // Three sizes count here, as both inputs must cover a pixel before they can be joined. Target
    // pixels outside this area become invalid, whatever the mode.
    const unsigned int width = std::min({a->GetSizeX(), b->GetSizeX(), target->GetSizeX()});
    const unsigned int height = std::min({a->GetSizeY(), b->GetSizeY(), target->GetSizeY()});
    return writeMask(target, unsigned(targetZ), width, height, [&](unsigned int x, unsigned int y) {
        // Each pixel of a and b is read before the same target pixel is written, so the target may
        // also be one of the inputs.
        const bool first = a->GetMask(x, y, unsigned(aZ));
        switch (mode)
        {
        case CVP_AND:
            return pixelOf(first && b->GetMask(x, y, unsigned(bZ)));
        case CVP_OR:
            return pixelOf(first || b->GetMask(x, y, unsigned(bZ)));
        case CVP_XOR:
            return pixelOf(first != b->GetMask(x, y, unsigned(bZ)));
        default:
            // An unknown mode changes nothing within the common area, yet the pixels outside it
            // are still set to invalid.
            return Pixel::Keep;
        }
    });
}

bool* ConvertPlaneToBoolArray(I_PlaneBase* plane)
{
    if (plane == nullptr)
        return nullptr;
    const unsigned int width = plane->GetSizeX();
    const unsigned int height = plane->GetSizeY();
    // Widening to size_t before multiplying keeps large planes from overflowing 32 bits: 65536 ×
    // 65536 would otherwise come out as 0.
    auto* values = new bool[std::size_t(width) * height];
    // Planes of unsigned char are read straight from memory, with rows following each other
    // without gaps; for other types the pointer stays null and each pixel goes through
    // GetPixelInt32.
    const auto* bytes =
        IsOfType<unsigned char>(*plane) ? static_cast<const unsigned char*>(plane->GetDataPointer()) : nullptr;
    for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = 0; x < width; ++x)
        {
            const std::size_t i = std::size_t(y) * width + x;
            // Any byte other than 0 is a valid pixel; a bool holds only 0 or 1.
            values[i] = bytes != nullptr ? bytes[i] != 0 : plane->GetPixelInt32(x, y) != 0;
        }
    return values;
}

bool* GetMaskAsBoolArray(I_Frame* frame, unsigned int z)
{
    if (frame == nullptr || z >= frame->GetSizeZ())
        return nullptr;
    const unsigned int width = frame->GetSizeX();
    const unsigned int height = frame->GetSizeY();
    I_PlaneBase* plane = maskPlane(*frame, z);
    // The plane's own array can stand for the frame's only if both sizes agree, because callers
    // index the result by the frame's width.
    if (plane != nullptr && plane->GetSizeX() == width && plane->GetSizeY() == height)
        return ConvertPlaneToBoolArray(plane);
    // Without a mask all valid; a mask plane of another size reads invalid outside itself.
    auto* values = new bool[std::size_t(width) * height];
    for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = 0; x < width; ++x)
            values[std::size_t(y) * width + x] = plane == nullptr || plane->GetPixelInt32(x, y) != 0;
    return values;
}

void SetMaskFromBoolArray(I_Frame* frame, unsigned int z, const bool* values)
{
    if (frame == nullptr || values == nullptr || z >= frame->GetSizeZ())
        return;
    // Must happen before the plane is looked up, as a frame without a mask has no mask plane to
    // find.
    if (!frame->HasMask())
        frame->CreateMask();
    I_PlaneBase* plane = maskPlane(*frame, z);
    if (plane == nullptr)
        return;
    const unsigned int width = frame->GetSizeX();
    const unsigned int height = frame->GetSizeY();
    auto* bytes = IsOfType<unsigned char>(*plane) ? static_cast<unsigned char*>(plane->GetDataPointer()) : nullptr;
    // One running index serves both arrays only if the plane has the frame's size; with another
    // size the rows would shift against each other, so the loop further down addresses pixels by x
    // and y.
    if (bytes != nullptr && plane->GetSizeX() == width && plane->GetSizeY() == height)
    {
        for (std::size_t i = 0; i < std::size_t(width) * height; ++i)
            bytes[i] = values[i] ? 1 : 0;
        return;
    }
    for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = 0; x < width; ++x)
            plane->SetPixelInt32(x, y, values[std::size_t(y) * width + x] ? 1 : 0);
}

// Three stages share the index i, each taking over where the one before stopped. With SSE2 and a
// count of 37, the first handles 32 bytes, the second none because fewer than 8 remain, and the
// last handles 5. Each block is loaded in full before it is stored, which allows source and target
// to be the same memory.
void ValidityBytes(const unsigned char* source, unsigned char* target, std::size_t count)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // The unsigned minimum of a byte and 1 is its validity; sixteen bytes at a time.
    const __m128i one = _mm_set1_epi8(1);
    for (; i + 16 <= count; i += 16)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_min_epu8(bytes, one));
    }
#endif
    // Per byte: its low seven bits plus 0x7F carry into bit 7 when any is set, bit 7 itself
    // is or-ed in; no carry crosses into the next byte.
    constexpr std::uint64_t Low = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t Ones = 0x0101010101010101ULL;
    for (; i + 8 <= count; i += 8)
    {
        // memcpy reads the eight bytes without requiring alignment and without breaking the
        // aliasing rules.
        std::uint64_t word;
        std::memcpy(&word, source + i, 8);
        // Byte 0x00 gives 0x7F, bit 7 clear, so 0. Byte 0x01 gives 0x80, and byte 0x80 gives 0x7F
        // or-ed with 0x80, so both end as 1. The final mask removes the bits the shift brings in
        // from neighbouring bytes.
        word = ((((word & Low) + Low) | word) >> 7) & Ones;
        std::memcpy(target + i, &word, 8);
    }
    for (; i < count; ++i)
        target[i] = source[i] != 0 ? 1 : 0;
}

void SetMaskConst(I_Frame* frame, bool value, int z)
{
    if (frame == nullptr || (z >= 0 && unsigned(z) >= frame->GetSizeZ()))
        return;
    if (!frame->HasMask())
    {
        frame->CreateMask();
        // A created mask is already all valid, so there is nothing left to do for true. For false
        // the code goes on, and with a given z the other slices of the new mask stay valid.
        if (value)
            return;
    }
    I_Component* mask = Detail::FindExactComponent(*frame, I_Frame::COMPONENT_MASK);
    if (mask == nullptr)
        return;
    // A negative z selects every plane, otherwise just the one whose index matches.
    for (unsigned int k = 0; k < mask->GetPlaneCount(); ++k)
        if (z < 0 || unsigned(z) == k)
            mask->GetPlane(k)->SetConstantValueBase(value ? 1.0 : 0.0);
}
} // namespace BufferApi::MaskOp
