/*
 * Builds vector fields that work directly on the memory of one z-plane of a buffer frame. The
 * public overloads reduce buffers, pointers and const frames to a frame reference, then look up
 * the frame's components and pass them to the Private GetVectorField. That function turns each
 * component into a typed raw pointer, wraps the pointers of each choice in a borrowing
 * VectorFieldData, and adds mask, scales, attributes and scalar fields. Component lookups and the
 * frame-wide parts are kept in two separate structs, so a caller that reads several planes of one
 * frame can pass them in again.
 */
#include "Core/DataObjects/VectorFieldFromBuffer.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/LinearScaleFromBufferScale.h"
#include "Core/DataObjects/MaskFromBuffer.h"
#include "Core/DataObjects/ScalarFieldsOnFrame.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorFieldData.h"
#include "Core/DataObjects/VectorFrameComponents.h"

#include <memory>
#include <vector>

namespace DataObjects
{
namespace Private
{
template <typename T>
T* GetPlaneRawPointer(BufferApi::I_Component* component, unsigned int z)
{
    // Passing null on lets the caller decide what a missing component means: without W the choice
    // becomes two-component, while without U the VectorFieldData constructor throws "Invalid Vx
    // plane.".
    if (component == nullptr)
        return nullptr;
    BufferApi::I_PlaneBase* plane = component->GetPlane(z);
    if (plane == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Plane for given frame not valid"));
    // The cast below checks nothing itself, so the element type has to be compared first;
    // otherwise a plane of another type would be read as T.
    if (!BufferApi::IsOfType<T>(*plane))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Plane for given frame has not the required type"));
    return static_cast<T*>(plane->GetDataPointer());
}

// The template body exists only in this source file, so other sources can link just the
// instantiations listed here. A further element type needs a line here and its extern counterpart
// in the header.
template WEXBASE_EXPORT float* GetPlaneRawPointer<float>(BufferApi::I_Component*, unsigned int);
template WEXBASE_EXPORT unsigned char* GetPlaneRawPointer<unsigned char>(BufferApi::I_Component*, unsigned int);
template WEXBASE_EXPORT int* GetPlaneRawPointer<int>(BufferApi::I_Component*, unsigned int);
} // namespace Private

namespace
{
std::shared_ptr<Hn::LinearScale> ScaleOnFrame(BufferApi::I_FrameVector& frame, Private::E_ScaleType type)
{
    return std::shared_ptr<Hn::LinearScale>(Private::GetScaleOnFrame(&frame, type));
}

BufferApi::I_FrameVector& VectorFrame(const BufferApi::I_Buffer& buffer, unsigned int frameIndex)
{
    // GetFrame answers null for an index beyond the frames.
    auto* frame = dynamic_cast<BufferApi::I_FrameVector*>(buffer.GetFrame(frameIndex));
    // dynamic_cast of a null pointer is null as well, so a missing frame and a frame of another
    // type end in the same exception.
    if (frame == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame type is not VECTOR"));
    return *frame;
}
} // namespace

namespace Private
{
VectorFrameComponents::VectorFrameComponents(const BufferApi::I_FrameVector& frame)
    : enabled(frame.GetComponent(BufferApi::I_FrameVector::COMPONENT_ENABLED)),
      activeChoice(frame.GetComponent(BufferApi::I_FrameVector::COMPONENT_ACTIVE_CHOICE))
{
    // The three lists stay parallel, with index c standing for choice c. A null component is
    // stored too, since skipping it would shift the later choices.
    const unsigned int choices = frame.GetChoices();
    u.reserve(choices);
    v.reserve(choices);
    w.reserve(choices);
    for (unsigned int c = 0; c < choices; ++c)
    {
        const int choice = static_cast<int>(c);
        u.push_back(frame.GetComponent(BufferApi::I_FrameVector::COMPONENT_U, choice));
        v.push_back(frame.GetComponent(BufferApi::I_FrameVector::COMPONENT_V, choice));
        w.push_back(frame.GetComponent(BufferApi::I_FrameVector::COMPONENT_W, choice));
    }
}

// Gathers what does not depend on z. The scales and attributes sit in shared pointers, so views
// made with the same shares use the same objects, and a change to one is seen by all of them.
VectorFrameShares::VectorFrameShares(BufferApi::I_FrameVector& frame)
    : scaleX(ScaleOnFrame(frame, ST_X)), scaleY(ScaleOnFrame(frame, ST_Y)), scaleZ(ScaleOnFrame(frame, ST_Z)),
      scaleI(ScaleOnFrame(frame, ST_I)),
      attributes(std::make_shared<BufferAttributes>(static_cast<BufferApi::I_Frame&>(frame))),
      scalarFieldNames(ScalarFieldsOnFrame::NamesOn(frame))
{
}

VectorField GetVectorField(BufferApi::I_FrameVector& frame, unsigned int z, bool requireMask,
                           const VectorFrameComponents& components, const VectorFrameShares* shares)
{
    if (shares == nullptr)
    {
        // Recurses once, as the pointer is now non-null. The struct ends with this call, but the
        // view holds its own references to the scales and attributes.
        const VectorFrameShares own(frame);
        return GetVectorField(frame, z, requireMask, components, &own);
    }

    const Math::Size2T<unsigned int> size(frame.GetSizeX(), frame.GetSizeY());
    const unsigned int gridX = frame.GetVectorGridX();
    const unsigned int gridY = frame.GetVectorGridY();

    std::vector<std::shared_ptr<VectorFieldData>> choices;
    // One VectorFieldData per choice, all with the same size and grid: a frame with 3 choices and
    // a W component for each needs 9 planes. The U list sets the number of choices.
    choices.reserve(components.u.size());
    for (std::size_t c = 0; c < components.u.size(); ++c)
    {
        float* vx = GetPlaneRawPointer<float>(components.u[c], z);
        float* vy = GetPlaneRawPointer<float>(components.v[c], z);
        float* vz = GetPlaneRawPointer<float>(components.w[c], z);
        // A null vz makes the choice two-component. The object borrows the planes, so destroying
        // the view leaves the frame's memory alone.
        choices.push_back(std::make_shared<VectorFieldData>(size, gridX, gridY, vx, vy, vz));
    }

    // The frame keeps its enabled flags as bytes of 0 and 1, read as bool in place.
    bool* enabled = reinterpret_cast<bool*>(GetPlaneRawPointer<unsigned char>(components.enabled, z));
    int* activeChoice = GetPlaneRawPointer<int>(components.activeChoice, z);

    auto mask = GetOrCreateMaskStrategy(frame, z, requireMask);
    auto scalarFields = std::make_shared<ScalarFieldsOnFrame>(frame, z, shares->scalarFieldNames);

    return VectorField(choices, enabled, activeChoice, std::move(mask), shares->scaleX, shares->scaleY, shares->scaleZ,
                       shares->scaleI, shares->attributes, std::move(scalarFields));
}
} // namespace Private

VectorField GetVectorField(BufferApi::I_FrameVector& frame, unsigned int z, bool requireMask)
{
    // The temporary component lookup lives until the call returns, which is long enough because
    // the planes' pointers are taken during the call.
    return Private::GetVectorField(frame, z, requireMask, Private::VectorFrameComponents(frame));
}

VectorField GetVectorField(BufferApi::I_FrameVector* frame, unsigned int z, bool requireMask)
{
    if (frame == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame is NULL"));
    // Dereferencing selects the reference overload, so this does not call itself.
    return GetVectorField(*frame, z, requireMask);
}

VectorField GetVectorField(const BufferApi::I_FrameVector& frame, unsigned int z)
{
    // A view: the promise not to write through it is the caller's.
    return GetVectorField(const_cast<BufferApi::I_FrameVector&>(frame), z, false);
}

VectorField GetVectorField(BufferApi::I_Buffer& buffer, unsigned int frameIndex, unsigned int z, bool requireMask)
{
    return GetVectorField(VectorFrame(buffer, frameIndex), z, requireMask);
}

VectorField GetVectorField(BufferApi::I_Buffer* buffer, unsigned int frameIndex, unsigned int z, bool requireMask)
{
    if (buffer == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Buffer is NULL"));
    return GetVectorField(*buffer, frameIndex, z, requireMask);
}

VectorField GetVectorField(const BufferApi::I_Buffer& buffer, unsigned int frameIndex, unsigned int z)
{
    // VectorFrame returns a non-const frame even from a const buffer, so the three-argument
    // overload is chosen and the view is writable.
    return GetVectorField(VectorFrame(buffer, frameIndex), z, false);
}
} // namespace DataObjects
