/*
 * Turns data with several candidate vectors per point into one-choice data by allocating an empty
 * target of the same shape and filling it point by point with the current vectors. The field
 * functions do this work directly, the volume form repeats it for each plane, and the buffer form
 * calls the volume form for each frame. Sources that already have one choice take a shortcut and
 * are copied. The rvalue overloads go further and take such a source over, but hand every other
 * source on to the const overloads.
 */
#include "Core/DataObjects/VectorFieldReduction.h"

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/ScalarFields.h"

#include "Utils/LinearScale.h"

#include <memory>
#include <utility>

namespace DataObjects
{
namespace
{
// Size, x and y grid and component count follow the source; only the choice count is fixed at 1.
// Scales, attributes, mask and scalar fields are left for the caller to fill in.
VectorField NewSingleChoiceField(const VectorField& field)
{
    return VectorField(field.GetWidth(), field.GetHeight(), field.GetGridX(), field.GetGridY(), field.HasVz(), 1);
}

void CopyScales(const VectorField& source, VectorField& target)
{
    target.SetScaleX(source.GetScaleX());
    target.SetScaleY(source.GetScaleY());
    target.SetScaleZ(source.GetScaleZ());
    target.SetScaleI(source.GetScaleI());
}
} // namespace

VectorField CreateSimpleVectorField(const VectorField& field)
{
    if (field.GetChoicesCount() == 1)
        return VectorField(field);
    VectorField result = NewSingleChoiceField(field);
    CopyScales(field, result);
    result.GetMask() = field.GetMask();
    result.GetAttributes().addAttributes(field.GetAttributes(), true);
    result.GetScalarFields() = field.GetScalarFields();
    for (unsigned int y = 0; y < field.GetHeight(); ++y)
        for (unsigned int x = 0; x < field.GetWidth(); ++x)
        {
            // There are three outcomes here, not two. An enabled point that the mask marks invalid
            // enters neither branch and keeps the zero vector of the new field: a current vector
            // (3, 4) becomes (0, 0) and the point stays enabled. createSingleChoiceFromMultiChoice
            // would keep (3, 4) there.
            if (!field.IsEnabled(x, y))
                result.SetEnabled(x, y, false);
            else if (field.IsMaskValid(x, y))
                result.SetVector(x, y, field.GetVector(x, y));
        }
    return result;
}

VectorField createSingleChoiceFromMultiChoice(const VectorField& field)
{
    VectorField result = NewSingleChoiceField(field);
    if (field.GetChoicesCount() < 2)
    {
        result.DeepCopyFrom(field);
        return result;
    }
    for (unsigned int y = 0; y < field.GetHeight(); ++y)
        for (unsigned int x = 0; x < field.GetWidth(); ++x)
        {
            // The mask is not consulted, so vectors at masked points survive and the mask copied
            // below still tells which they are.
            if (field.IsEnabled(x, y))
                result.SetVector(x, y, field.GetVector(x, y));
            else
                result.SetEnabled(x, y, false);
        }
    CopyScales(field, result);
    result.SetAttributes(field.GetAttributes());
    result.GetMask() = field.GetMask();
    result.GetScalarFields() = field.GetScalarFields();
    return result;
}

VectorFieldData createSingleChoiceDataFromMultiChoice(const VectorField& field)
{
    if (field.GetChoicesCount() < 2)
        return VectorFieldData(field.GetVectorFieldData(0u));
    VectorFieldData result(field.GetWidth(), field.GetHeight(), field.GetGridX(), field.GetGridY(), field.HasVz(),
                           true);
    // Only vectors are written here, so a disabled point keeps its initial zero vector and cannot
    // be told from a measured zero in the result.
    for (unsigned int y = 0; y < field.GetHeight(); ++y)
        for (unsigned int x = 0; x < field.GetWidth(); ++x)
            if (field.IsEnabled(x, y))
                result.SetVector(x, y, field.GetVector(x, y));
    return result;
}

VectorVolume createSingleChoiceFromMultiChoice(const VectorVolume& volume)
{
    if (volume.GetChoicesCount() < 2)
        return VectorVolume(volume);
    VectorVolume result(volume.GetSize(), volume.GetGridX(), volume.GetGridY(), volume.GetGridZ(), volume.HasVz(), 1);
    for (unsigned int z = 0; z < volume.GetDepth(); ++z)
        for (unsigned int y = 0; y < volume.GetHeight(); ++y)
            for (unsigned int x = 0; x < volume.GetWidth(); ++x)
            {
                if (volume.IsEnabled(x, y, z))
                    result.SetVector(x, y, z, volume.GetVector(x, y, z));
                else
                    result.SetEnabled(x, y, z, false);
            }
    result.SetScaleX(volume.GetScaleX());
    result.SetScaleY(volume.GetScaleY());
    result.SetScaleZ(volume.GetScaleZ());
    result.SetScaleI(volume.GetScaleI());
    result.SetAttributes(volume.GetAttributes());
    // Scalar fields and masks belong to the single planes and need this loop, while the scales and
    // attributes set above are shared by all planes of the new volume.
    for (unsigned int z = 0; z < volume.GetDepth(); ++z)
    {
        result.getPlane(z).GetScalarFields() = volume.getPlane(z).GetScalarFields();
        result.getPlane(z).GetMask() = volume.getPlane(z).GetMask();
    }
    return result;
}

VectorVolume createSingleChoiceFromMultiChoice(VectorVolume&& volume)
{
    if (volume.GetChoicesCount() == 1)
        return VectorVolume(std::move(volume));
    return createSingleChoiceFromMultiChoice(std::as_const(volume));
}

VectorBuffer createSingleChoiceFromMultiChoice(const VectorBuffer& buffer)
{
    VectorBuffer::Volumes volumes;
    if (buffer.getFrameCount() == 0)
        return VectorBuffer(volumes); // refused: a buffer has at least one frame
    volumes.reserve(buffer.getFrameCount());
    for (unsigned int i = 0; i < buffer.getFrameCount(); ++i)
        volumes.push_back(std::make_shared<VectorVolume>(createSingleChoiceFromMultiChoice(buffer.getFrame(i))));
    return VectorBuffer(volumes, AttributesContainer(buffer.GetGlobalAttributes()));
}

VectorBuffer createSingleChoiceFromMultiChoice(VectorBuffer&& buffer)
{
    // One frame with several choices sends the whole buffer through the copying overload: with
    // choice counts 1, 1 and 4 all three frames are newly made and the source keeps its own.
    for (unsigned int i = 0; i < buffer.getFrameCount(); ++i)
        if (buffer.getFrame(i).GetChoicesCount() != 1)
            return createSingleChoiceFromMultiChoice(std::as_const(buffer));
    return VectorBuffer(std::move(buffer));
}
} // namespace DataObjects
