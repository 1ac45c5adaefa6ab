/*
 * Cuts two-dimensional images out of a volume along each of its three axes. Each public function
 * resolves the pixel type through visitImageVolume and passes the typed volume on. A cut along z
 * copies one stored plane, while the others gather one row or column from every plane into a new
 * image. The result carries its own pixels, and its z scale records where the cut lay.
 */
#include "Core/DataObjects/ImageExtraction.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Utils/LinearScale.h"

#include <cstdint>

namespace DataObjects
{
namespace
{
//! The three cuts across the planes, named by the volume axes that become the result's x
//! and y.
enum class Section
{
    // Fixed x: y runs along the result's columns and z along its rows.
    YZ,
    // The same cut as YZ with the two result axes exchanged.
    ZY,
    XZ
};

//! The cut axis's scale with its offset moved to the coordinate of the cut.
Hn::LinearScale CutScale(const Hn::LinearScale& axis, unsigned int index)
{
    // If index 4 of the axis scales to 12, the result has offset 12 with the same factor, so its
    // index 0 denotes the cut.
    return Hn::LinearScale(axis.getFactor(), axis.getScaled(index), axis.getUnit(), axis.getDescription());
}

template <typename T>
std::unique_ptr<ImageVariant> ExtractPlane(const ImageVolume<T>& volume, unsigned int z)
{
    // Valid indices end at depth - 1, so a volume of depth 0 rejects every z.
    if (z >= volume.GetDepth())
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("z plane index"));
    std::unique_ptr<ImageVariant> result = volume.getPlane(z).CreateCopy();
    result->SetScaleZ(CutScale(volume.GetScaleZ(), z));
    return result;
}

template <typename T>
std::unique_ptr<ImageVariant> ExtractSection(const ImageVolume<T>& volume, unsigned int index, Section section)
{
    // Both cuts at fixed x take a column from each plane; XZ takes a row.
    const bool acrossColumns = section != Section::XZ;
    const unsigned int width = volume.GetWidth();
    const unsigned int height = volume.GetHeight();
    const unsigned int depth = volume.GetDepth();
    if (acrossColumns && index >= width)
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("x plane index"));
    if (!acrossColumns && index >= height)
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("y plane index"));

    // The in-plane axis that the cut keeps: rows for the two y-z cuts, columns otherwise.
    const unsigned int kept = acrossColumns ? height : width;
    const bool transposed = section == Section::ZY;
    // The loops below write every pixel and mask flag once, so nothing depends on the initial
    // content.
    auto result =
        transposed ? std::make_unique<Image<T>>(depth, kept, false) : std::make_unique<Image<T>>(kept, depth, false);
    result->SetScaleI(volume.GetScaleI());
    switch (section)
    {
    case Section::YZ:
        result->SetScaleX(volume.GetScaleY());
        result->SetScaleY(volume.GetScaleZ());
        break;
    case Section::ZY:
        result->SetScaleX(volume.GetScaleZ());
        result->SetScaleY(volume.GetScaleY());
        break;
    case Section::XZ:
        result->SetScaleX(volume.GetScaleX());
        result->SetScaleY(volume.GetScaleZ());
        break;
    }
    // The z scale comes from the axis that was cut, not from the volume's z axis, which now lies
    // within the image.
    result->SetScaleZ(CutScale(acrossColumns ? volume.GetScaleX() : volume.GetScaleY(), index));
    result->SetAttributes(volume.GetAttributes());

    T* pixels = result->GetRawPointer();
    bool* mask = result->GetMask().GetRawPointer();
    // Source element k of the cut within a plane, and its place in the result.
    const std::uint64_t sourceStart = acrossColumns ? index : std::uint64_t(index) * width;
    // With width 4 and height 3, the cut x = 1 reads elements 1, 5, 9, and the cut y = 2 reads 8,
    // 9, 10, 11.
    const std::uint64_t sourceStep = acrossColumns ? width : 1;
    const std::uint64_t targetStep = transposed ? depth : 1;
    for (unsigned int z = 0; z < depth; ++z)
    {
        const Image<T>& plane = volume.getPlane(z);
        const T* planePixels = plane.GetRawPointer();
        // Flags lent by a frame may hold any non-zero byte for valid.
        const auto* planeMask = reinterpret_cast<const unsigned char*>(plane.GetMask().GetRawPointer());
        // Each plane fills a result row, or a column when transposed. With kept 3 and depth 5,
        // plane 2 goes to elements 6, 7, 8, or to 2, 7, 12 for ZY.
        const std::uint64_t targetStart = transposed ? z : std::uint64_t(z) * kept;
        for (unsigned int k = 0; k < kept; ++k)
        {
            const std::uint64_t from = sourceStart + k * sourceStep;
            const std::uint64_t to = targetStart + k * targetStep;
            pixels[to] = planePixels[from];
            mask[to] = planeMask[from] != 0;
        }
    }
    return result;
}

std::unique_ptr<ImageVariant> Extract(const ImageVolumeVariant& volume, unsigned int index, Section section)
{
    // The index is checked in ExtractSection, where the section tells which dimension limits it.
    return visitImageVolume([index, section](const auto& typed) { return ExtractSection(typed, index, section); },
                            volume);
}
} // namespace

std::unique_ptr<ImageVariant> ExtractXYImage(const ImageVolumeVariant& volume, unsigned int z)
{
    return visitImageVolume([z](const auto& typed) { return ExtractPlane(typed, z); }, volume);
}

std::unique_ptr<ImageVariant> ExtractYZImage(const ImageVolumeVariant& volume, unsigned int x)
{
    return Extract(volume, x, Section::YZ);
}

std::unique_ptr<ImageVariant> ExtractZYImage(const ImageVolumeVariant& volume, unsigned int x)
{
    return Extract(volume, x, Section::ZY);
}

std::unique_ptr<ImageVariant> ExtractXZImage(const ImageVolumeVariant& volume, unsigned int y)
{
    return Extract(volume, y, Section::XZ);
}
} // namespace DataObjects
