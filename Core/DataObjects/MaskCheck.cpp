/*
 * Reduces the question for each kind of data object to a search for a zero byte in single masks.
 * Images and fields pass their own mask on, volumes ask plane by plane and buffers frame by frame,
 * so a frame made of planes descends through the volume overload. A false answer returns at once
 * through the loops above it, and an object with nothing to loop over gives true.
 */
#include "Core/DataObjects/MaskCheck.h"

#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/RGBImage.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include <cstring>

namespace DataObjects
{
bool AllValuesValid(const Mask& mask)
{
    // Flags lent by a frame may hold any non-zero byte for valid: only 0 is invalid.
    const auto* bytes = reinterpret_cast<const unsigned char*>(mask.GetRawPointer());
    const std::uint64_t count = mask.GetRawSize();
    // The count is tested first because an empty mask may hold a null pointer, which memchr must
    // not get even for zero bytes. A 4 × 2 mask searches 8 bytes: a 0 at index 5 (x = 1, y = 1)
    // makes memchr return its address, so the result is false.
    return count == 0 || std::memchr(bytes, 0, count) == nullptr;
}

bool AllValuesValid(const ImageVariant& image)
{
    return AllValuesValid(image.GetMask());
}

bool AllValuesValid(const ImageVolumeVariant& volume)
{
    for (unsigned int z = 0; z < volume.GetDepth(); ++z)
        if (!AllValuesValid(volume.getPlane(z)))
            return false;
    return true;
}

bool AllValuesValid(const ImageBufferVariant& buffer)
{
    for (unsigned int i = 0; i < buffer.getFrameCount(); ++i)
        if (!AllValuesValid(buffer.getFrame(i)))
            return false;
    return true;
}

bool AllValuesValid(const VectorField& field)
{
    return AllValuesValid(field.GetMask());
}

bool AllValuesValid(const VectorVolume& volume)
{
    for (unsigned int z = 0; z < volume.GetDepth(); ++z)
        if (!AllValuesValid(volume.getPlane(z)))
            return false;
    return true;
}

bool AllValuesValid(const VectorBuffer& buffer)
{
    for (unsigned int i = 0; i < buffer.getFrameCount(); ++i)
        if (!AllValuesValid(buffer.getFrame(i)))
            return false;
    return true;
}

bool AllValuesValid(const RGBImage& image)
{
    return AllValuesValid(image.GetMask());
}

bool AllValuesValid(const RGBImageBuffer& buffer)
{
    for (unsigned int i = 0; i < buffer.getFrameCount(); ++i)
        if (!AllValuesValid(buffer.getFrame(i)))
            return false;
    return true;
}
} // namespace DataObjects
