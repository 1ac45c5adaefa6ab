/*
 * Binds one z slice of a vector frame to raw table addresses, so that later point access needs no
 * lookups or type checks. BindVectorSlice finds each component and passes it to planeValues, which
 * checks the plane's type and size before handing out its address. Missing or unsuitable parts end
 * in an exception, except for components that are optional. The addresses belong to the frame's
 * planes; nothing is copied or owned here.
 */
#include "Core/Buffer/VectorSlice.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/ComponentLookup.h"
#include "Core/Buffer/ComponentNames.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/VectorSliceBinding.h"
#include "Core/Common/Exception.h"

#include <string>

namespace BufferApi::Detail
{
// Null means that the frame is no vector frame, and the caller decides whether this is an error.
// Only a null buffer throws here.
const I_FrameVector* VectorFrameOf(const I_Buffer* buffer, unsigned int frameIndex)
{
    if (buffer == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Buffer must not be NULL."));
    return dynamic_cast<const I_FrameVector*>(buffer->GetFrame(frameIndex));
}

namespace
{
// Being noreturn, it lets callers dereference the component right after their null test.
[[noreturn]] void throwMissingComponent(const std::string& name)
{
    RTE_THROW(RTE::Exception,
              QStringLiteral("The vector frame has no component %1.").arg(QString::fromStdString(name)));
}

//! The values of plane z of the component; the plane must hold the type at the frame's size.
template <typename T>
T* planeValues(I_Component& component, unsigned int z, const VectorSlice& slice, const QString& missingPlane)
{
    // The slice's sizeX and sizeY must be set before this is called, because the plane is compared
    // with them. The placeholder in missingPlane is filled with z only when the plane is absent.
    I_PlaneBase* plane = component.GetPlane(z);
    if (plane == nullptr)
        RTE_THROW(RTE::VerificationFailed, missingPlane.arg(z));
    void* values = plane->GetDataPointer();
    // A slice without points may have no data, so a null address is accepted for it alone.
    const bool empty = slice.sizeX == 0 || slice.sizeY == 0;
    // The type has to match before the cast below. The sizes have to be equal because one index
    // serves all tables: with sizeX 10, point (3, 2) is element 23 in each.
    if (plane->GetDataType() != GetDataType<T>() || plane->GetSizeX() != slice.sizeX ||
        plane->GetSizeY() != slice.sizeY || (values == nullptr && !empty))
        RTE_THROW(RTE::Exception, QStringLiteral("Plane %1 of component %2 does not hold values of the type and size "
                                                 "the vector frame needs.")
                                      .arg(z)
                                      .arg(QString::fromStdString(component.GetName())));
    return static_cast<T*>(values);
}

float* vectorValues(const I_FrameVector& frame, const std::string& name, unsigned int choice, unsigned int z,
                    const VectorSlice& slice)
{
    const std::string full = name + std::to_string(choice);
    I_Component* component = frame.GetComponent(name, int(choice));
    if (component == nullptr)
        throwMissingComponent(full);
    // The second argument puts a literal %1 back into the text, which planeValues later replaces
    // by z. For W and choice 1 the text passed on is "No vector component W1 of plane %1 found".
    return planeValues<float>(*component, z, slice,
                              QStringLiteral("No vector component %1 of plane %2 found")
                                  .arg(QString::fromStdString(full), QStringLiteral("%1")));
}
} // namespace

void BindVectorSlice(VectorSlice& slice, const I_FrameVector* frame, unsigned int z, bool needPeakRatio)
{
    // Resetting first means that a failed binding leaves an empty slice and not addresses of the
    // previously bound frame.
    slice = VectorSlice();
    if (frame == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("The vector frame must not be NULL."));
    const unsigned int choices = frame->GetChoices();
    // The tables have room for maxChoices entries, so a larger count must be refused before the
    // loop below fills them.
    if (choices > unsigned(VectorSlice::maxChoices))
        RTE_THROW(RTE::Exception, QStringLiteral("Vector frames with %1 choices cannot be accessed plane by plane; "
                                                 "at most %2 choices are supported.")
                                      .arg(choices)
                                      .arg(VectorSlice::maxChoices));
    if (choices == 0)
        RTE_THROW(RTE::Exception, QStringLiteral("The vector frame has no vector component!"));

    // Everything is collected in a local slice and handed over at the end, so the caller never
    // sees a partly bound one. The sizes come first because planeValues needs them.
    VectorSlice bound;
    bound.sizeX = frame->GetSizeX();
    bound.sizeY = frame->GetSizeY();
    bound.choices = int(choices);
    // This component is optional: without it the address stays null. If it exists, its plane must
    // hold int values.
    if (I_Component* active = FindExactComponent(*frame, I_FrameVector::COMPONENT_ACTIVE_CHOICE))
        bound.active = planeValues<int>(*active, z, bound, QStringLiteral("No active choice of plane %1 found"));
    // W belongs to three-component frames only; a two-component frame's optional
    // components named W0, W1 ... are not vector data.
    bound.hasW = dynamic_cast<const I_FrameVector3C*>(frame) != nullptr;
    for (unsigned int k = 0; k < choices; ++k)
    {
        bound.u[k] = vectorValues(*frame, I_FrameVector::COMPONENT_U, k, z, bound);
        bound.v[k] = vectorValues(*frame, I_FrameVector::COMPONENT_V, k, z, bound);
        if (bound.hasW)
            bound.w[k] = vectorValues(*frame, I_FrameVector::COMPONENT_W, k, z, bound);
    }
    // The flag table is required, since IsEnabled and SetEnabled use its address without a null
    // test.
    I_Component* enabled = FindExactComponent(*frame, I_FrameVector::COMPONENT_ENABLED);
    if (enabled == nullptr)
        throwMissingComponent(I_FrameVector::COMPONENT_ENABLED);
    // The plane is checked as unsigned char, the underlying type of EnabledFlag, so each flag
    // still takes one byte.
    bound.enabled = reinterpret_cast<EnabledFlag*>(
        planeValues<unsigned char>(*enabled, z, bound, QStringLiteral("No enabled flag component of plane %1 found")));
    if (I_Component* peak = FindExactComponent(*frame, ComponentNames::PeakRatio))
    {
        const QString missing = QStringLiteral("No peak ratio component of plane %1 found");
        // An existing peak ratio without this plane is an error even when needPeakRatio is false.
        if (peak->GetPlane(z) == nullptr)
            RTE_THROW(RTE::VerificationFailed, missing.arg(z));
        // A caller that does not need the peak ratio gets a null address for another type; for one
        // that does, planeValues throws.
        if (needPeakRatio || peak->GetDataType() == DT_FLOAT)
            bound.peakRatio = planeValues<float>(*peak, z, bound, missing);
    }
    if (I_Component* mask = FindExactComponent(*frame, I_Frame::COMPONENT_MASK))
        bound.mask = planeValues<unsigned char>(*mask, z, bound, QStringLiteral("No mask component of plane %1 found"));
    slice = bound;
}
} // namespace BufferApi::Detail
