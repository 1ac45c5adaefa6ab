/*
 * Copies single planes between components of two frames and fills planes with a constant. The copy
 * overloads that take a component index check it, translate it to a name and pass on to the name
 * overloads, which do the work; SetComponentConst goes the other way, from name to index. Copies
 * run through copyByRectangleRule, except in CopyNonDataComponents, which leaves the area outside
 * the common rectangle alone. Bad arguments raise an RTE::Exception before the first write, while
 * CopyNonDataComponents returns silently. The SetImagePlaneConst overloads share one template that
 * converts the value to the component's type.
 */
#include "Core/Buffer/ComponentOp.h"

#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameFactory.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/PixelConversion.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneAccess.h"
#include "Core/Common/Exception.h"

#include <algorithm>
#include <memory>
#include <type_traits>

namespace BufferApi
{
namespace
{
[[noreturn]] void fail(const char* message)
{
    RTE_THROW(RTE::Exception, QString::fromLatin1(message));
}

const char* const framesNull = "The source and the destination frame must not be NULL.";
const char* const sourcePlaneOutside = "The source frame's plane index must not exceed the frame's boundaries.";
const char* const destinationPlaneOutside =
    "The destination frame's plane index must not exceed the frame's boundaries.";
const char* const missingInSource = "The component does not exist in the source frame.";
const char* const frameNull = "Frame must not be NULL.";
const char* const componentOutside = "Component index is out of bounds.";
const char* const planeOutside = "Plane index is out of bounds.";

//! The rectangle rule between the planes of two frames of the given sizes.
void copyByRectangleRule(const I_PlaneBase* source, unsigned int sourceWidth, unsigned int sourceHeight,
                         I_PlaneBase* target, unsigned int targetWidth, unsigned int targetHeight)
{
    if (source == nullptr || target == nullptr)
        return;
    // The frames' sizes, bounded by the planes' own, so that nothing outside a plane is touched.
    sourceWidth = std::min(sourceWidth, source->GetSizeX());
    sourceHeight = std::min(sourceHeight, source->GetSizeY());
    targetWidth = std::min(targetWidth, target->GetSizeX());
    targetHeight = std::min(targetHeight, target->GetSizeY());
    const unsigned int w = std::min(sourceWidth, targetWidth);
    const unsigned int h = std::min(sourceHeight, targetHeight);
    Detail::CopyRect(*source, 0, 0, *target, 0, 0, w, h);
    // A 4x3 source on a 6x5 target copies 4x3, then fills the strip to its right (from x 4, 2
    // wide, 3 high) and the rows below at full width (from y 3, 6 wide, 2 high), so the two fills
    // do not overlap. A source larger than the target is cut off and neither fill runs.
    if (sourceWidth < targetWidth)
        Detail::FillDefault(*target, w, 0, targetWidth - w, h);
    if (sourceHeight < targetHeight)
        Detail::FillDefault(*target, 0, h, targetWidth, targetHeight - h);
}

//! The index of the component in the destination; added with the type when missing.
int componentOf(I_Frame& destination, const std::string& name, E_DataType type)
{
    // The type matters only for a component that has to be added; one already there keeps its own
    // type.
    const int index = destination.GetComponentIndex(name);
    return index != -1 ? index : destination.AddComponent(name, type, {});
}

//! The value converted to the component type T as the table of SetImagePlaneConst says.
template <typename T, typename V>
T convertTo(V value)
{
    // Equal types skip the conversion, so an int for a DT_INT32 component stays exact. A floating
    // value bound for an integer type goes through Pixel::ClampToInt first, because casting an
    // out-of-range floating value straight to an integer is undefined. An int for a DT_WORD
    // component is reduced modulo 65536, so 70000 is stored as 4464.
    if constexpr (std::is_same_v<T, V>)
        return value;
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(value);
    else if constexpr (std::is_floating_point_v<V>)
        return static_cast<T>(Pixel::ClampToInt(value));
    else
        return static_cast<T>(value);
}

//! The checks of the copies between two frames, in their order.
void checkFramesAndPlanes(const I_Frame* source, unsigned int sourcePlane, const I_Frame* destination,
                          unsigned int destinationPlane)
{
    if (source == nullptr || destination == nullptr)
        fail(framesNull);
    if (sourcePlane >= source->GetSizeZ())
        fail(sourcePlaneOutside);
    if (destinationPlane >= destination->GetSizeZ())
        fail(destinationPlaneOutside);
}

//! The checks of the operations that fill one plane of a component.
void checkComponentPlane(const I_Frame* frame, unsigned int componentIndex, unsigned int plane)
{
    if (frame == nullptr)
        fail(frameNull);
    if (componentIndex >= static_cast<unsigned int>(frame->GetComponentCount()))
        fail(componentOutside);
    // Passing this test also proves that the frame has at least one slice, which SetComponentConst
    // relies on when it computes GetSizeZ() - 1.
    if (plane >= frame->GetSizeZ())
        fail(planeOutside);
}

template <typename T>
void fillPlane(const I_FrameImage& frame, I_PlaneBase* plane, T value)
{
    // The cast gives null for a null plane and for one whose element type is not T; such a plane
    // is left as it is, without an error.
    auto* typed = dynamic_cast<C_Plane<T>*>(plane);
    if (typed == nullptr || typed->Data() == nullptr)
        return;
    const unsigned int w = std::min(frame.GetSizeX(), typed->GetSizeX());
    const unsigned int h = std::min(frame.GetSizeY(), typed->GetSizeY());
    // Rows are filled one by one since the plane may be wider than the frame: with a plane 8 wide
    // and a frame 6 wide, row 2 covers elements 16 to 21. The size_t product keeps the offset from
    // wrapping at 32 bits on 64-bit builds.
    for (unsigned int y = 0; y < h; ++y)
        std::fill_n(typed->Data() + std::size_t(y) * typed->GetSizeX(), w, value);
}

template <typename V>
void setImagePlaneConst(I_FrameImage* frame, unsigned int componentIndex, unsigned int planeIndex, V value)
{
    checkComponentPlane(frame, componentIndex, planeIndex);
    const int index = static_cast<int>(componentIndex);
    I_PlaneBase* plane = frame->GetComponentPlane(index, planeIndex);
    // The component's declared type picks the conversion, and fillPlane deduces its T from the
    // converted value. Types without a case are refused before anything is written.
    switch (frame->GetComponentType(index))
    {
    case DT_DOUBLE:
        fillPlane(*frame, plane, convertTo<double>(value));
        break;
    case DT_FLOAT:
        fillPlane(*frame, plane, convertTo<float>(value));
        break;
    case DT_INT32:
        fillPlane(*frame, plane, convertTo<int>(value));
        break;
    case DT_WORD:
        fillPlane(*frame, plane, convertTo<unsigned short>(value));
        break;
    default:
        fail("Component's data type is not supported.");
    }
}
} // namespace

void C_ComponentOp::CopyComponent(I_Frame* source, unsigned int componentIndex, unsigned int sourcePlane,
                                  I_Frame* destination, unsigned int destinationPlane)
{
    if (source == nullptr)
        fail("The source frame must not be NULL.");
    if (componentIndex >= static_cast<unsigned int>(source->GetComponentCount()))
        fail(missingInSource);
    // Only the name is taken from the index; the name overload looks it up in both frames, so the
    // component may sit at a different index in the destination. That overload also checks the
    // destination and the planes.
    CopyComponent(source, source->GetComponentName(static_cast<int>(componentIndex)), sourcePlane, destination,
                  destinationPlane);
}

void C_ComponentOp::CopyComponent(I_Frame* source, std::string name, unsigned int sourcePlane, I_Frame* destination,
                                  unsigned int destinationPlane)
{
    checkFramesAndPlanes(source, sourcePlane, destination, destinationPlane);
    const int sourceIndex = source->GetComponentIndex(name);
    // Tested before componentOf, so an unknown name does not add a component to the destination.
    if (sourceIndex == -1)
        fail(missingInSource);
    const int targetIndex = componentOf(*destination, name, source->GetComponentType(sourceIndex));
    copyByRectangleRule(source->GetComponentPlane(sourceIndex, sourcePlane), source->GetSizeX(), source->GetSizeY(),
                        destination->GetComponentPlane(targetIndex, destinationPlane), destination->GetSizeX(),
                        destination->GetSizeY());
}

I_FrameImage* C_ComponentOp::CopyComponentToImage(I_Frame* source, unsigned int componentIndex,
                                                  unsigned int sourcePlane, I_FrameImage* destination,
                                                  unsigned int destinationPlane)
{
    if (source == nullptr)
        fail(framesNull);
    if (componentIndex >= static_cast<unsigned int>(source->GetComponentCount()))
        fail(missingInSource);
    return CopyComponentToImage(source, source->GetComponentName(static_cast<int>(componentIndex)), sourcePlane,
                                destination, destinationPlane);
}

I_FrameImage* C_ComponentOp::CopyComponentToImage(I_Frame* source, std::string name, unsigned int sourcePlane,
                                                  I_FrameImage* destination, unsigned int destinationPlane)
{
    if (source == nullptr)
        fail(framesNull);
    if (sourcePlane >= source->GetSizeZ())
        fail(sourcePlaneOutside);
    const int sourceIndex = source->GetComponentIndex(name);
    if (sourceIndex == -1)
        fail(missingInSource);
    // Owns a frame made here until the copy is done, so that a throw in between deletes it; when
    // the caller gave a destination it stays empty.
    std::unique_ptr<I_FrameImage> created;
    if (destination == nullptr)
    {
        const C_FrameImageParam param(source->GetSizeX(), source->GetSizeY(), 1, {},
                                      source->GetComponentType(sourceIndex));
        created.reset(C_FrameFactory::GetInstance()->CreateFrameImage(param));
        if (!created)
            fail("Invalid component type.");
        destination = created.get();
    }
    if (destinationPlane >= destination->GetSizeZ())
        fail(destinationPlaneOutside);
    copyByRectangleRule(source->GetComponentPlane(sourceIndex, sourcePlane), source->GetSizeX(), source->GetSizeY(),
                        destination->GetPixelPlane(destinationPlane), destination->GetSizeX(), destination->GetSizeY());
    // Hands a newly made frame over to the caller; does nothing when the destination was given.
    created.release();
    return destination;
}

I_Frame* C_ComponentOp::CopyImageToComponent(I_FrameImage* source, unsigned int sourcePlane, I_Frame* destination,
                                             unsigned int componentIndex, unsigned int destinationPlane)
{
    // Only the destination is tested here, because its component list is read next; a null source
    // is reported by the name overload.
    if (destination == nullptr)
        fail("The destination frame must not be NULL.");
    if (componentIndex >= static_cast<unsigned int>(destination->GetComponentCount()))
        fail("The component does not exist in the destination frame.");
    return CopyImageToComponent(source, sourcePlane, destination,
                                destination->GetComponentName(static_cast<int>(componentIndex)), destinationPlane);
}

I_Frame* C_ComponentOp::CopyImageToComponent(I_FrameImage* source, unsigned int sourcePlane, I_Frame* destination,
                                             std::string name, unsigned int destinationPlane)
{
    checkFramesAndPlanes(source, sourcePlane, destination, destinationPlane);
    const I_PlaneBase* pixels = source->GetPixelPlane(sourcePlane);
    // Leaves before componentOf, so that a source without a pixel plane does not add a component
    // to the destination.
    if (pixels == nullptr)
        return destination;
    const int targetIndex = componentOf(*destination, name, pixels->GetDataType());
    copyByRectangleRule(pixels, source->GetSizeX(), source->GetSizeY(),
                        destination->GetComponentPlane(targetIndex, destinationPlane), destination->GetSizeX(),
                        destination->GetSizeY());
    return destination;
}

void C_ComponentOp::CopyNonDataComponents(I_Frame* source, unsigned int sourcePlane, I_Frame* destination,
                                          unsigned int destinationPlane)
{
    if (source == nullptr || destination == nullptr || sourcePlane >= source->GetSizeZ() ||
        destinationPlane >= destination->GetSizeZ())
        return;
    for (int i = 0; i < source->GetComponentCount(); ++i)
    {
        // The source alone decides what is optional; the destination is matched by name, and a
        // component it lacks is skipped rather than added.
        if (!source->IsOptionalComponent(i))
            continue;
        const int j = destination->GetComponentIndex(source->GetComponentName(i));
        if (j == -1)
            continue;
        const I_PlaneBase* from = source->GetComponentPlane(i, sourcePlane);
        I_PlaneBase* to = destination->GetComponentPlane(j, destinationPlane);
        if (from == nullptr || to == nullptr)
            continue;
        // No default fill follows: with a 4x3 source and a 6x5 destination, the elements outside
        // the 4x3 corner keep their values.
        const unsigned int w =
            std::min({source->GetSizeX(), destination->GetSizeX(), from->GetSizeX(), to->GetSizeX()});
        const unsigned int h =
            std::min({source->GetSizeY(), destination->GetSizeY(), from->GetSizeY(), to->GetSizeY()});
        Detail::CopyRect(*from, 0, 0, *to, 0, 0, w, h);
    }
}

void C_ComponentOp::SetComponentConst(I_Frame* frame, unsigned int componentIndex, double value, unsigned int plane,
                                      bool allPlanes)
{
    // The plane index must be valid even when allPlanes is set and it is not used any further.
    checkComponentPlane(frame, componentIndex, plane);
    const unsigned int first = allPlanes ? 0 : plane;
    const unsigned int last = allPlanes ? frame->GetSizeZ() - 1 : plane;
    // Both bounds are inclusive: a frame of three slices gives 0 to 2 with allPlanes, and plane 1
    // alone gives 1 to 1. Slices without a plane are skipped.
    for (unsigned int z = first; z <= last; ++z)
        if (I_PlaneBase* target = frame->GetComponentPlane(static_cast<int>(componentIndex), z))
            Detail::FillValue(*target, value);
}

void C_ComponentOp::SetComponentConst(I_Frame* frame, std::string name, double value, unsigned int plane,
                                      bool allPlanes)
{
    if (frame == nullptr)
        fail(frameNull);
    const int index = frame->GetComponentIndex(name);
    if (index == -1)
        fail("The component does not exist.");
    SetComponentConst(frame, static_cast<unsigned int>(index), value, plane, allPlanes);
}

void C_ComponentOp::SetImagePlaneConst(I_FrameImage* frame, unsigned int componentIndex, unsigned int plane,
                                       double value)
{
    setImagePlaneConst(frame, componentIndex, plane, value);
}

void C_ComponentOp::SetImagePlaneConst(I_FrameImage* frame, unsigned int componentIndex, unsigned int plane,
                                       float value)
{
    setImagePlaneConst(frame, componentIndex, plane, value);
}

void C_ComponentOp::SetImagePlaneConst(I_FrameImage* frame, unsigned int componentIndex, unsigned int plane, int value)
{
    // A DT_FLOAT component cannot hold every int above 2^24 exactly: 16777217 is stored as
    // 16777216.
    setImagePlaneConst(frame, componentIndex, plane, value);
}

void C_ComponentOp::SetImagePlaneConst(I_FrameImage* frame, unsigned int componentIndex, unsigned int plane,
                                       unsigned short value)
{
    // The values 0 to 65535 fit the four supported component types exactly, so nothing is rounded
    // or cut off here.
    setImagePlaneConst(frame, componentIndex, plane, value);
}
} // namespace BufferApi
