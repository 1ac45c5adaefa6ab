/*
 * Cuts a vector volume along one axis into a separate two-dimensional field. The XY cut starts
 * from the volume's stored plane and adjusts it, while the XZ and YZ cuts build an empty field and
 * let CopyCut gather the points one by one through a small position function. In those two cuts
 * the result's second axis is the volume's z, so grid and scales are passed in the matching order.
 * Each cut checks its index before reading the volume.
 */
#include "Core/DataObjects/VectorFieldExtraction.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/VectorVolume.h"

#include "Utils/LinearScale.h"

namespace DataObjects
{
namespace
{
//! A scale with the factor, unit and description of `scale` and the offset where the cut
//! lies: `scale` applied to the pixel position (an unsigned product, as the grid gives it).
Hn::LinearScale CutScale(const Hn::LinearScale& scale, unsigned int grid, unsigned int index)
{
    // For grid 16 and index 3 the pixel position is 48, and its scaled value becomes the new
    // offset.
    const unsigned int pixel = grid * index;
    return Hn::LinearScale(scale.getFactor(), scale.getScaled(static_cast<double>(pixel)), scale.getUnit(),
                           scale.getDescription());
}

//! Copies the column of volume points (a(i), b(i), z) into the result points (i, z), for
//! every choice, with mask, enabled flag and active choice in this order.
template <typename Position>
void CopyCut(const VectorVolume& volume, VectorField& result, unsigned int length, Position position)
{
    // The result must be `length` wide, as high as the volume is deep, and have as many choices as
    // the volume. For an XZ cut at y = 2, result point (5, 3) is read from volume point (5, 2, 3).
    const unsigned int choices = volume.GetChoicesCount();
    for (unsigned int z = 0; z < volume.GetDepth(); ++z)
        for (unsigned int i = 0; i < length; ++i)
        {
            const VectorVolume::Position p = position(i, z);
            for (unsigned int k = 0; k < choices; ++k)
                result.SetVectorAtChoice(i, z, k, volume.GetVectorAtChoice(p, k));
            result.SetMaskValid(i, z, volume.IsMaskValid(p));
            result.SetEnabled(i, z, volume.IsEnabled(p));
            result.SetActiveChoice(i, z, volume.GetActiveChoice(p));
        }
}
} // namespace

VectorField ExtractXYPlane(const VectorVolume& volume, unsigned int z)
{
    if (z >= volume.GetDepth())
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("z plane index"));
    VectorField result(volume.getPlane(z));
    result.GetScalarFields().Clear();
    result.SetAttributes(volume.GetAttributes());
    const Hn::LinearScale& scaleZ = volume.GetScaleZ();
    result.GetScaleZ().setOffset(scaleZ.getScaled(static_cast<double>(z * volume.GetGridZ())));
    return result;
}

VectorField ExtractXZPlane(const VectorVolume& volume, unsigned int y)
{
    if (y >= volume.GetHeight())
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("y plane index"));
    VectorField result(volume.GetWidth(), volume.GetDepth(), volume.GetGridX(), volume.GetGridZ(), volume.HasVz(),
                       volume.GetChoicesCount());
    CopyCut(volume, result, volume.GetWidth(),
            [y](unsigned int i, unsigned int z) { return VectorVolume::Position(i, y, z); });
    result.SetAttributes(volume.GetAttributes());
    result.SetScaleX(volume.GetScaleX());
    result.SetScaleY(volume.GetScaleZ());
    // The cut runs across the volume's y axis, so that axis supplies the result's Z scale, while
    // the volume's Z scale has moved to the result's Y.
    result.SetScaleZ(CutScale(volume.GetScaleY(), volume.GetGridY(), y));
    result.SetScaleI(volume.GetScaleI());
    return result;
}

VectorField ExtractYZPlane(const VectorVolume& volume, unsigned int x)
{
    if (x >= volume.GetWidth())
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("x plane index"));
    // Here the volume's y runs along the rows: for x = 4, result point (7, 1) is volume point (4,
    // 7, 1).
    VectorField result(volume.GetHeight(), volume.GetDepth(), volume.GetGridY(), volume.GetGridZ(), volume.HasVz(),
                       volume.GetChoicesCount());
    CopyCut(volume, result, volume.GetHeight(),
            [x](unsigned int i, unsigned int z) { return VectorVolume::Position(x, i, z); });
    result.SetAttributes(volume.GetAttributes());
    result.SetScaleX(volume.GetScaleY());
    result.SetScaleY(volume.GetScaleZ());
    result.SetScaleZ(CutScale(volume.GetScaleX(), volume.GetGridX(), x));
    result.SetScaleI(volume.GetScaleI());
    return result;
}
} // namespace DataObjects
