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

#include <memory>
#include <vector>

namespace DataObjects
{
namespace Private
{
template <typename T>
T* GetPlaneRawPointer(BufferApi::I_Component* component, unsigned int z)
{
    if (component == nullptr)
        return nullptr;
    BufferApi::I_PlaneBase* plane = component->GetPlane(z);
    if (plane == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Plane for given frame not valid"));
    if (!BufferApi::IsOfType<T>(*plane))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Plane for given frame has not the required type"));
    return static_cast<T*>(plane->GetDataPointer());
}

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
    if (frame == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame type is not VECTOR"));
    return *frame;
}
} // namespace

VectorField GetVectorField(BufferApi::I_FrameVector& frame, unsigned int z, bool requireMask)
{
    const Math::Size2T<unsigned int> size(frame.GetSizeX(), frame.GetSizeY());
    const unsigned int gridX = frame.GetVectorGridX();
    const unsigned int gridY = frame.GetVectorGridY();

    std::vector<std::shared_ptr<VectorFieldData>> choices;
    choices.reserve(frame.GetChoices());
    for (unsigned int c = 0; c < frame.GetChoices(); ++c)
    {
        const int choice = static_cast<int>(c);
        float* vx =
            Private::GetPlaneRawPointer<float>(frame.GetComponent(BufferApi::I_FrameVector::COMPONENT_U, choice), z);
        float* vy =
            Private::GetPlaneRawPointer<float>(frame.GetComponent(BufferApi::I_FrameVector::COMPONENT_V, choice), z);
        float* vz =
            Private::GetPlaneRawPointer<float>(frame.GetComponent(BufferApi::I_FrameVector::COMPONENT_W, choice), z);
        choices.push_back(std::make_shared<VectorFieldData>(size, gridX, gridY, vx, vy, vz));
    }

    // The frame keeps its enabled flags as bytes of 0 and 1, read as bool in place.
    bool* enabled = reinterpret_cast<bool*>(
        Private::GetPlaneRawPointer<unsigned char>(frame.GetComponent(BufferApi::I_FrameVector::COMPONENT_ENABLED), z));
    int* activeChoice =
        Private::GetPlaneRawPointer<int>(frame.GetComponent(BufferApi::I_FrameVector::COMPONENT_ACTIVE_CHOICE), z);

    auto mask = Private::GetOrCreateMaskStrategy(frame, z, requireMask);
    auto attributes = std::make_shared<BufferAttributes>(static_cast<BufferApi::I_Frame&>(frame));
    auto scalarFields = std::make_shared<Private::ScalarFieldsOnFrame>(frame, z);

    return VectorField(choices, enabled, activeChoice, std::move(mask), ScaleOnFrame(frame, Private::ST_X),
                       ScaleOnFrame(frame, Private::ST_Y), ScaleOnFrame(frame, Private::ST_Z),
                       ScaleOnFrame(frame, Private::ST_I), std::move(attributes), std::move(scalarFields));
}

VectorField GetVectorField(BufferApi::I_FrameVector* frame, unsigned int z, bool requireMask)
{
    if (frame == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame is NULL"));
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
    return GetVectorField(VectorFrame(buffer, frameIndex), z, false);
}
} // namespace DataObjects
