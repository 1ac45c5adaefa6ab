#include "Core/DataObjects/VectorFieldToBuffer.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorFieldData.h"
#include "Core/DataObjects/VectorFieldFromBuffer.h"
#include "Core/DataObjects/VectorFrameComponents.h"
#include "Core/DataObjects/VectorFrameCopy.h"

#include "Utils/LinearScale.h"

#include <cstdint>
#include <cstring>

namespace DataObjects
{
namespace Private
{
namespace
{
void CopyBlock(void* destination, const void* source, std::uint64_t bytes)
{
    if (destination != source && bytes != 0)
        std::memcpy(destination, source, bytes);
}

//! The checks of the value copy that the shape checks of the callers leave: each source
//! mask has the field's size (the frame's planes are of that size).
void CheckPlanes(const std::vector<const VectorField*>& planes)
{
    for (const VectorField* plane : planes)
    {
        const Mask& mask = plane->GetMask();
        if (mask.GetSize().width != plane->GetWidth() || mask.GetSize().height != plane->GetHeight())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Source and destination have different sizes."));
    }
}
} // namespace

bool ViewsFramePlane(const VectorField& field, const BufferApi::I_FrameVector& frame, unsigned int z)
{
    const BufferApi::I_Component* u0 = frame.GetComponent(BufferApi::I_FrameVector::COMPONENT_U, 0);
    BufferApi::I_PlaneBase* plane = u0 != nullptr ? u0->GetPlane(z) : nullptr;
    return plane != nullptr && plane->GetDataPointer() == field.GetRawPointer(tVectorComponent(0), 0u);
}

void CopyPlanesToFrame(const std::vector<const VectorField*>& planes, BufferApi::I_FrameVector& frame,
                       unsigned int firstZ, unsigned int gridX, unsigned int gridY, unsigned int gridZ)
{
    CheckPlanes(planes);
    // The frame's components, scale and attribute views and typed-scalar names are looked
    // up once for the views on all of its planes.
    const VectorFrameComponents components(frame);
    const VectorFrameShares shares(frame);
    std::vector<VectorField> views;
    views.reserve(planes.size());
    for (std::size_t k = 0; k < planes.size(); ++k)
        views.push_back(GetVectorField(frame, firstZ + static_cast<unsigned int>(k), false, components, &shares));

    // Scalar fields first: their assignment checks every field before it changes the frame,
    // and the planes of one volume carry the same names.
    for (std::size_t k = 0; k < planes.size(); ++k)
        views[k].GetScalarFields().DeepCopyFrom(planes[k]->GetScalarFields());

    const bool storeMask = frame.HasMask();
    for (std::size_t k = 0; k < planes.size(); ++k)
    {
        const VectorField& source = *planes[k];
        VectorField& view = views[k];
        const std::uint64_t count = source.GetRawSize();
        for (unsigned int c = 0; c < source.GetChoicesCount(); ++c)
            view.GetVectorFieldData(c).DeepCopyFrom(source.GetVectorFieldData(c));
        CopyBlock(view.GetEnabledRawPointer(), source.GetEnabledRawPointer(), count * sizeof(bool));
        CopyBlock(view.GetActiveChoiceRawPointer(), source.GetActiveChoiceRawPointer(), count * sizeof(int));
        if (storeMask)
            view.GetMask() = source.GetMask();
    }

    // Copies first: the source may view this frame's scales and attributes (another plane).
    const VectorField& first = *planes.front();
    const Hn::LinearScale scaleX = first.GetScaleX();
    const Hn::LinearScale scaleY = first.GetScaleY();
    const Hn::LinearScale scaleZ = first.GetScaleZ();
    const Hn::LinearScale scaleI = first.GetScaleI();
    const AttributesContainer attributes(first.GetAttributes());
    VectorField& view = views.front();
    view.SetScaleX(scaleX);
    view.SetScaleY(scaleY);
    view.SetScaleZ(scaleZ);
    view.SetScaleI(scaleI);
    view.SetAttributes(attributes);

    frame.SetVectorGridX(gridX);
    frame.SetVectorGridY(gridY);
    frame.SetVectorGridZ(gridZ);
}

void AppendVectorFrame(BufferApi::I_Buffer& buffer, std::unique_ptr<BufferApi::I_FrameVector> frame)
{
    const unsigned int count = buffer.GetFrameCount();
    buffer.AddFrame(frame.get());
    if (buffer.GetFrameCount() != count + 1 || buffer.GetFrame(count) != frame.get())
        RTE_THROW(RTE::Exception, QStringLiteral("The buffer did not take the vector frame."));
    frame.release(); // the buffer owns it now
}
} // namespace Private

void CopyVectorFieldToFrame(const VectorField& field, BufferApi::I_FrameVector& frame, unsigned int z)
{
    if (field.GetWidth() != frame.GetSizeX())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Vector field and vector frame have different width"));
    if (field.GetHeight() != frame.GetSizeY())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Vector field and vector frame have different height"));
    if (z >= frame.GetSizeZ())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid plane index."));
    if (Private::ViewsFramePlane(field, frame, z))
        return; // a view on this very plane: there is nothing to copy, not even the grid
    if (field.GetChoicesCount() != frame.GetChoices())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Different number of choices"));
    if (field.HasVz() != (frame.GetComponent(BufferApi::I_FrameVector::COMPONENT_W, 0) != nullptr))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame or vector field has no Vz!"));
    // A vector field has no z spacing of its own: the frame's grid z receives its grid x.
    Private::CopyPlanesToFrame({&field}, frame, z, field.GetGridX(), field.GetGridY(), field.GetGridX());
}

void CopyVectorFieldToFrame(const VectorField& field, BufferApi::I_FrameVector* frame, unsigned int z)
{
    if (frame == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Destination frame must not be empty."));
    CopyVectorFieldToFrame(field, *frame, z);
}

BufferApi::I_FrameVector* CreateFrameFromVectorField(const VectorField& field, bool withMask)
{
    const unsigned int choices = field.GetChoicesCount();
    if (choices != 1 && choices != 4)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Choices-count not 1 or 4."));
    // The copy below writes every value of the new frame's vector, enabled and active-choice
    // planes (or fails, and the frame goes).
    std::unique_ptr<BufferApi::I_FrameVector> frame;
    if (field.HasVz())
        frame.reset(BufferApi::CreateUninitializedVectorFrame3C(field.GetWidth(), field.GetHeight(), 1, choices));
    else
        frame.reset(BufferApi::CreateUninitializedVectorFrame2C(field.GetWidth(), field.GetHeight(), 1, choices));
    if (withMask)
        frame->AttachMask({});
    CopyVectorFieldToFrame(field, frame.get(), 0);
    return frame.release();
}

std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromVectorField(const VectorField& field, bool withMask)
{
    std::unique_ptr<BufferApi::I_FrameVector> frame(CreateFrameFromVectorField(field, withMask));
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    Private::AppendVectorFrame(*buffer, std::move(frame));
    return buffer;
}
} // namespace DataObjects
