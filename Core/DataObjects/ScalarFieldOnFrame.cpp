/*
 * Links scalar fields and the typed scalars of a buffer frame in both directions. GetScalarField
 * looks up the component and its plane and builds a ScalarFieldOnFrame of the plane's element
 * type, which works on the frame's own memory and scale. CopyScalarFieldToFrameTypedScalar goes
 * the other way: it resolves the field's element type, and its typed form prepares the typed
 * scalar and writes elements and scale into it. Names are passed without "TS:", which is put in
 * front for the component lookups made here.
 */
#include "Core/DataObjects/ScalarFieldOnFrame.h"

#include "Core/Buffer/Component.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/ImageDataFromBuffer.h"
#include "Core/DataObjects/LinearScaleFromBufferScale.h"

namespace DataObjects
{
namespace
{
// Passing the length explicitly keeps the whole string even if it holds a zero byte.
QString Latin1(const std::string& name)
{
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// Being noreturn, it tells the compiler that a plane pointer is not null after a check that ends
// in this call.
[[noreturn]] void ThrowNoPlane(const std::string& name)
{
    RTE_THROW(RTE::VerificationFailed,
              QStringLiteral("No scalar field of name '%1' found for given plane.").arg(Latin1(name)));
}

void ThrowSizeDiffers()
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Size of TS and plane must be equal."));
}
} // namespace

namespace Private
{
template <typename T>
ScalarFieldOnFrame<T>::ScalarFieldOnFrame(BufferApi::I_Frame& frame, const std::string& name, unsigned int plane)
{
    // The frame is passed as an lvalue, so the overload for a frame that is kept is chosen, not
    // the one that takes the memory away.
    this->m_data = std::make_shared<ImageData<T>>(GetImageDataFromTypedScalarT<T>(frame, name, plane));
    // The field shares a scale object tied to the component, so that assigning to the scale also
    // updates the frame.
    this->m_scale = GetScaleOnComponent(frame.GetComponent("TS:" + name));
}

template <typename T>
ScalarFieldOnFrame<T>::~ScalarFieldOnFrame() = default;
} // namespace Private

std::unique_ptr<ScalarFieldVariant> GetScalarField(BufferApi::I_Frame& frame, const std::string& name,
                                                   unsigned int plane)
{
    const BufferApi::I_Component* component = frame.GetComponent("TS:" + name);
    if (component == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("No scalar field of name '%1' found.").arg(Latin1(name)));
    // Component and plane are looked up separately because a missing name and a missing plane are
    // reported with different messages.
    const BufferApi::I_PlaneBase* planeObject = component->GetPlane(plane);
    if (planeObject == nullptr)
        ThrowNoPlane(name);
    const BufferApi::E_DataType type = planeObject->GetDataType();
    return Private::visitElementType(
        type,
        [&]<typename T>() -> std::unique_ptr<ScalarFieldVariant> {
            // The constructor repeats the lookup by name and uses the component without a null
            // check; the tests above make that valid.
            return std::make_unique<Private::ScalarFieldOnFrame<T>>(frame, name, plane);
        },
        [type] {
            if (type == BufferApi::DT_RGB)
                RTE_THROW(RTE::Exception, QStringLiteral("RGB scalar field is not supported."));
            RTE_THROW(RTE::Exception, QStringLiteral("Scalar field has unsupported data type"));
        });
}

bool ContainsScalarField(const BufferApi::I_Frame& frame, const std::string& name)
{
    // The lookup goes by index, where -1 stands for a name the frame does not have.
    return frame.GetComponentIndex("TS:" + name) != -1;
}

template <typename T>
void CopyScalarFieldToFrameTypedScalarT(const ScalarField<T>& field, BufferApi::I_Frame& frame, const std::string& name,
                                        unsigned int plane)
{
    // Checked first, so that a refused copy leaves the frame as it was: every plane of a
    // typed scalar has the frame's size, and there is one per z-plane.
    if (field.GetWidth() != frame.GetSizeX() || field.GetHeight() != frame.GetSizeY())
        ThrowSizeDiffers();
    // Plane indices count from 0: with a Z size of 5, planes 0 to 4 are accepted and 5 is refused.
    if (plane >= frame.GetSizeZ())
        ThrowNoPlane(name);
    // Has to come before the plane is fetched, since the component may be added or given another
    // element type here.
    BufferApi::CreateTypedScalarInFrame(&frame, name, BufferApi::GetDataType<T>());
    BufferApi::I_Component* component = BufferApi::C_TypedScalarFrame(&frame, name).GetComponent(0);
    // A missing component and a missing plane both end as a null target and so share one error.
    BufferApi::I_PlaneBase* target = component ? component->GetPlane(plane) : nullptr;
    if (target == nullptr)
        ThrowNoPlane(name);
    // Compares with the plane that will really be written, so the copy below cannot run with
    // differing sizes.
    if (field.GetWidth() != target->GetSizeX() || field.GetHeight() != target->GetSizeY())
        ThrowSizeDiffers();
    // Wraps the plane's own memory, so the deep copy writes straight into the frame. The cast to
    // T* holds because the typed scalar was created with the data type of T just above.
    ImageData<T> planeMemory(static_cast<T*>(target->GetDataPointer()), target->GetSizeX(), target->GetSizeY(), false);
    planeMemory.DeepCopyFrom(field.GetDataT());
    *Private::GetScaleOnComponent(component) = field.GetScaleI();
}

void CopyScalarFieldToFrameTypedScalar(const ScalarFieldVariant& field, BufferApi::I_Frame& frame,
                                       const std::string& name, unsigned int plane)
{
    // The visitor passes the field as its concrete ScalarField<T>, from which the compiler deduces
    // T for the typed copy.
    visitScalarField([&](const auto& typed) { CopyScalarFieldToFrameTypedScalarT(typed, frame, name, plane); }, field);
}

#define WEX_INSTANTIATE_SCALAR_FIELD_ON_FRAME(T)                                                                       \
    template class Private::ScalarFieldOnFrame<T>;                                                                     \
    template void CopyScalarFieldToFrameTypedScalarT<T>(const ScalarField<T>&, BufferApi::I_Frame&,                    \
                                                        const std::string&, unsigned int);
// Each line provides both the view class and the typed copy for one element type, the pair that
// the header declares as extern.
WEX_INSTANTIATE_SCALAR_FIELD_ON_FRAME(unsigned char)
WEX_INSTANTIATE_SCALAR_FIELD_ON_FRAME(unsigned short)
WEX_INSTANTIATE_SCALAR_FIELD_ON_FRAME(unsigned int)
WEX_INSTANTIATE_SCALAR_FIELD_ON_FRAME(int)
WEX_INSTANTIATE_SCALAR_FIELD_ON_FRAME(float)
WEX_INSTANTIATE_SCALAR_FIELD_ON_FRAME(double)
#undef WEX_INSTANTIATE_SCALAR_FIELD_ON_FRAME
} // namespace DataObjects
