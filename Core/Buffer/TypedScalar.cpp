/*
 * Attaches named extra data to a buffer in two forms: a component in each frame, or one attribute
 * volume for the whole buffer. Both are stored under the name with "TS:" in front, which tells
 * them from other components and attributes. The two handle classes keep no values, just where to
 * look, the name, and the result of the lookup. Imports and CopyFrom first make the target in the
 * source's data type, then look it up and copy plane values and scales into it; exports build a
 * new buffer of image frames.
 */
#include "Core/Buffer/TypedScalar.h"

#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/ComponentLookup.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneAccess.h"
#include "Core/Common/Exception.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace BufferApi
{
namespace
{
// Belongs to the stored name only: callers pass names without it, and the functions that list
// names cut it off again.
const std::string prefix = "TS:";

std::string prefixed(const std::string& name)
{
    return prefix + name;
}

bool isTypedScalarName(const std::string& name)
{
    return name.starts_with(prefix);
}

Hn::LinearScale defaultScale()
{
    return Hn::LinearScale(1.0, 0.0, QString(), QString());
}

void checkBuffer(const I_Buffer* buffer)
{
    if (buffer == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Buffer must not be empty."));
}

void checkName(const std::string& name)
{
    if (name.empty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Name of typed scalar must not be empty."));
}

//! Copies `count` values from element `fromStart` of one plane to element `toStart` of the
//! other (values lie row after row), converting when the types differ. Nothing happens, and
//! the answer is false, when either range leaves its plane or a plane has no memory.
bool copyElements(I_PlaneBase& from, std::uint64_t fromStart, I_PlaneBase& to, std::uint64_t toStart,
                  std::uint64_t count)
{
    // Counted in 64 bits, because the product of two unsigned sizes can exceed 32 bits.
    const std::uint64_t fromTotal = std::uint64_t(from.GetSizeX()) * from.GetSizeY();
    const std::uint64_t toTotal = std::uint64_t(to.GetSizeX()) * to.GetSizeY();
    // The count is compared with what is left after the start, since a sum of start and count
    // could wrap. With 100 values and start 90, a count of 10 passes and 11 is refused.
    if (fromStart > fromTotal || count > fromTotal - fromStart || toStart > toTotal || count > toTotal - toStart)
        return false;
    // An empty range inside both planes succeeds before the memory is looked at.
    if (count == 0)
        return true;
    const auto* source = static_cast<const unsigned char*>(from.GetDataPointer());
    auto* target = static_cast<unsigned char*>(to.GetDataPointer());
    if (source == nullptr || target == nullptr)
        return false;
    if (from.GetDataType() == to.GetDataType())
    {
        // Equal types need no conversion, so element positions become byte positions and the block
        // is copied at once. memcpy demands that the two ranges do not overlap.
        const std::uint64_t size = GetDataTypeSize(from.GetDataType());
        std::memcpy(target + toStart * size, source + fromStart * size, count * size);
        return true;
    }
    Detail::CopyElements(from, fromStart, to, toStart, count);
    return true;
}

//! Copies a whole plane into a plane of the same size (converting other types).
void copyPlane(I_PlaneBase* from, I_PlaneBase* to)
{
    // Planes of different size are left alone without a message; a caller that must report this
    // has to compare the sizes itself, as the frame-bound ImportFromBuffer does.
    if (from != nullptr && to != nullptr && from->GetSizeX() == to->GetSizeX() && from->GetSizeY() == to->GetSizeY())
        copyElements(*from, 0, *to, 0, std::uint64_t(from->GetSizeX()) * from->GetSizeY());
}

//! The component of the frame, or its pixel component for an image frame; null otherwise.
I_Component* pixelsOf(const I_Frame* frame)
{
    // The cast of a null frame is null as well, so a missing frame gives null and not a crash.
    return dynamic_cast<const I_FrameImage*>(frame) != nullptr ? frame->GetComponent(I_FrameImage::COMPONENT_PIXEL)
                                                               : nullptr;
}

//! The source's frame 0 as image frame; throws the import messages otherwise.
const I_FrameImage& sourceImage(const I_Buffer* source)
{
    if (source == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Source is empty!"));
    // Later frames are not looked at here, which is why the import loops test the result of
    // pixelsOf for each frame.
    const auto* image = dynamic_cast<const I_FrameImage*>(source->GetFrame(0));
    if (image == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Source is no image!"));
    return *image;
}

//! Adds the component of exactly that name to the frame.
void addComponent(I_Frame& frame, const std::string& name, E_DataType type)
{
    // The frame classes' own check would refuse a name that only their choice-0 fallback finds.
    if (auto* member = dynamic_cast<C_Frame*>(&frame))
        member->AddComponent(member->CreateComponent(type, name, {}));
    else
        frame.AddComponent(name, type, {});
}

//! A new buffer, owned by the caller, with an image frame of the planes' sizes and type
//! appended for each call of Add.
class ImageExport
{
public:
    ImageExport() : m_buffer(CreateBuffer()) {}

    //! A new image frame of sizeX × sizeY × sizeZ values; null when none can be made.
    I_Component* Add(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ, E_DataType type,
                     const Hn::LinearScale& scale)
    {
        I_FrameImage* frame = m_buffer->CreateFrameImage(sizeX, sizeY, sizeZ, type);
        I_Component* pixels = frame != nullptr ? frame->GetComponent(I_FrameImage::COMPONENT_PIXEL) : nullptr;
        if (pixels != nullptr)
            pixels->SetScale(scale);
        return pixels;
    }
    I_Buffer* Release() { return m_buffer.release(); }

private:
    // Owns the buffer until Release, so an export that returns null midway also frees the frames
    // it has already made.
    std::unique_ptr<I_Buffer> m_buffer;
};
} // namespace

// Free functions.

void CreateTypedScalarInFrame(I_Frame* frame, const std::string& name, E_DataType type)
{
    if (frame == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame must not be empty."));
    checkName(name);
    const std::string component = prefixed(name);
    const int index = Detail::FindExactComponentIndex(*frame, component);
    if (index >= 0)
    {
        // A component that already has the type stays, values included. One of another type is
        // deleted and made anew, so its values are lost.
        if (frame->GetComponentType(index) == type)
            return;
        frame->DeleteComponent(index);
    }
    addComponent(*frame, component, type);
}

C_TypedScalarFrame CreateTypedScalarFrameBound(I_Buffer* buffer, const std::string& name, E_DataType type)
{
    // Gives the component to the frames the buffer has now; frames added later get none from this
    // call. The returned handle looks the name up again in frame 0.
    checkBuffer(buffer);
    for (unsigned int i = 0; i < buffer->GetFrameCount(); ++i)
        CreateTypedScalarInFrame(buffer->GetFrame(i), name, type);
    return C_TypedScalarFrame(buffer, name);
}

bool HasTypedScalarFrameBound(const I_Buffer* buffer, const std::string& name)
{
    // Frame 0 answers for the whole buffer, so a typed scalar that exists just in later frames is
    // not reported.
    return buffer != nullptr && C_TypedScalarFrame::FindComponent(buffer->GetFrame(0), name) != nullptr;
}

bool HasTypedScalarFrameBound(const I_Frame* frame, const std::string& name)
{
    return C_TypedScalarFrame::FindComponent(frame, name) != nullptr;
}

unsigned int GetNumberOfFrameBoundTypedScalars(const I_Frame* frame)
{
    // Counts by building the list of names, so that number and names follow the same rule.
    return static_cast<unsigned int>(GetNamesOfFrameBoundTypedScalars(frame).size());
}

std::vector<std::string> GetNamesOfFrameBoundTypedScalars(const I_Frame* frame)
{
    std::vector<std::string> names;
    if (frame == nullptr)
        return names;
    for (int i = 0; i < frame->GetComponentCount(); ++i)
    {
        const std::string name = frame->GetComponentName(i);
        // Other components are passed over, and the names come in component order without the
        // prefix: "TS:height" is listed as "height".
        if (isTypedScalarName(name))
            names.push_back(name.substr(prefix.size()));
    }
    return names;
}

void ChangeDataTypeOfTypedScalar(I_Buffer* buffer, const std::string& name, E_DataType type)
{
    checkBuffer(buffer);
    checkName(name);
    const std::string component = prefixed(name);
    // Frames without the typed scalar are left as they are.
    for (unsigned int i = 0; i < buffer->GetFrameCount(); ++i)
        if (I_Frame* frame = buffer->GetFrame(i); Detail::FindExactComponentIndex(*frame, component) >= 0)
            frame->ChangeComponentsDataType(component, type, true);
}

C_TypedScalarGlobal CreateTypedScalarGlobal(I_Buffer* buffer, const std::string& name, E_DataType type,
                                            unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ,
                                            unsigned int sizeF)
{
    checkBuffer(buffer);
    checkName(name);
    // The volume must be made before the handle, whose constructor looks it up in the buffer once.
    buffer->CreateAttributeVolume(prefixed(name), sizeX, sizeY, sizeZ, sizeF, type);
    return C_TypedScalarGlobal(buffer, name);
}

bool HasTypedScalarGlobal(const I_Buffer* buffer, const std::string& name)
{
    // The cast serves the constructor's parameter type; the temporary handle is used for the
    // lookup alone. A null buffer does not throw here, as Find answers it with null.
    return C_TypedScalarGlobal(const_cast<I_Buffer*>(buffer), name).IsExisting();
}

// Frame-bound typed scalars.

C_TypedScalarFrame::C_TypedScalarFrame(I_Buffer* buffer, const std::string& name) : m_buffer(buffer), m_name(name)
{
    checkBuffer(buffer);
    // Looked up once, in frame 0. Components added or deleted later by other means leave the flag
    // as it is.
    m_existing = FindComponent(buffer->GetFrame(0), name) != nullptr;
}

C_TypedScalarFrame::C_TypedScalarFrame(I_Frame* frame, const std::string& name) : m_frame(frame), m_name(name)
{
    if (frame == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame must not be empty."));
    m_existing = FindComponent(frame, name) != nullptr;
}

I_Component* C_TypedScalarFrame::FindComponent(const I_Frame* frame, const std::string& name)
{
    // Adds the prefix itself, so the plain name must be passed; a name that already has it would
    // be searched as "TS:TS:…".
    return frame != nullptr ? Detail::FindExactComponent(*frame, prefixed(name)) : nullptr;
}

I_Component* C_TypedScalarFrame::FindComponent(unsigned int index) const
{
    return FindComponent(FrameAt(index), m_name);
}

I_Frame* C_TypedScalarFrame::FrameAt(unsigned int index) const
{
    // A handle bound to one frame answers every index with that frame, so loops must stay below
    // FrameCount, which is 1 then.
    if (m_frame != nullptr)
        return m_frame;
    return m_buffer != nullptr ? m_buffer->GetFrame(index) : nullptr;
}

unsigned int C_TypedScalarFrame::FrameCount() const
{
    return m_frame != nullptr ? 1u : m_buffer->GetFrameCount();
}

void C_TypedScalarFrame::SetLinearScale(double factor, double offset, const QString& unit, const QString& description)
{
    const Hn::LinearScale scale(factor, offset, unit, description);
    if (!m_existing)
        return;
    // Written to each frame that has the component, because GetLinearScale reads frame 0 alone and
    // the others would otherwise differ from it.
    for (unsigned int i = 0; i < FrameCount(); ++i)
        if (I_Component* component = FindComponent(i))
            component->SetScale(scale);
}

void C_TypedScalarFrame::GetLinearScale(double& factor, double& offset, QString& unit, QString& description) const
{
    // The outputs are set in any case: without the typed scalar they describe the neutral scale
    // with factor 1 and offset 0.
    Hn::LinearScale scale = defaultScale();
    if (const I_Component* component = m_existing ? FindComponent(0u) : nullptr)
        scale = component->GetScale();
    factor = scale.getFactor();
    offset = scale.getOffset();
    unit = scale.getUnit();
    description = scale.getDescription();
}

void C_TypedScalarFrame::Remove()
{
    // Without a buffer nothing is removed and the flag stays as it was.
    if (m_buffer == nullptr)
        return;
    if (m_existing)
    {
        const std::string component = prefixed(m_name);
        for (unsigned int i = 0; i < m_buffer->GetFrameCount(); ++i)
        {
            I_Frame* frame = m_buffer->GetFrame(i);
            // Searched anew in each frame, since the component need not have the same index
            // everywhere.
            const int index = Detail::FindExactComponentIndex(*frame, component);
            if (index >= 0)
                frame->DeleteComponent(index);
        }
    }
    m_existing = false;
}

I_Buffer* C_TypedScalarFrame::ExportToBuffer(int index) const
{
    if (!m_existing)
        return nullptr;
    double factor = 1, offset = 0;
    QString unit, description;
    // The scale of frame 0 is given to all exported frames, whatever scales the later frames have.
    GetLinearScale(factor, offset, unit, description);
    const Hn::LinearScale scale(factor, offset, unit, description);
    // A negative index exports all frames, another one just that frame: index 2 runs from 2 to 3,
    // index -1 with five frames from 0 to 5.
    const unsigned int first = index >= 0 ? unsigned(index) : 0u;
    const unsigned int end = index >= 0 ? first + 1 : FrameCount();
    ImageExport result;
    for (unsigned int i = first; i < end; ++i)
    {
        const I_Component* component = FindComponent(i);
        const I_PlaneBase* plane0 = component != nullptr ? component->GetPlane(0) : nullptr;
        // One frame without the component or its first plane ends the whole export with null, so a
        // result is never short of frames unnoticed.
        if (plane0 == nullptr)
            return nullptr;
        const unsigned int planes = component->GetPlaneCount();
        I_Component* pixels =
            result.Add(plane0->GetSizeX(), plane0->GetSizeY(), planes, component->GetDataType(), scale);
        if (pixels == nullptr)
            return nullptr;
        for (unsigned int k = 0; k < planes; ++k)
            copyPlane(component->GetPlane(k), pixels->GetPlane(k));
    }
    return result.Release();
}

void C_TypedScalarFrame::ImportFromBuffer(const I_Buffer* source)
{
    // Throws for a missing source or one that is no image before anything in this buffer changes.
    const I_FrameImage& image = sourceImage(source);
    const I_Frame* target = m_buffer != nullptr ? m_buffer->GetFrame(0) : nullptr;
    if (target == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("The typed scalar has no buffer frames to import into."));
    unsigned int x = 0, y = 0, z = 0;
    image.GetSize(x, y, z);
    // Tested before Remove, so a refused import leaves the old typed scalar in place. Frame 0
    // stands for all frames on both sides.
    if (x != target->GetSizeX() || y != target->GetSizeY() || z != target->GetSizeZ())
        RTE_THROW(RTE::Exception, QStringLiteral("Source image has other size than typed scalar in destination!"));
    // Deleting first matters when the type is already right: creation would then keep the old
    // component, and frames for which the source has no image would go on showing old values.
    Remove();
    CreateTypedScalarFrameBound(m_buffer, m_name, image.GetDataType());
    // Remove has cleared the flag, and the handle returned by the call above is another object, so
    // this one must be set here.
    m_existing = true;
    // The shorter buffer decides. With three source frames and five here, frames 0 to 2 are
    // filled, while 3 and 4 just have the new component.
    const unsigned int frames = std::min(source->GetFrameCount(), m_buffer->GetFrameCount());
    for (unsigned int i = 0; i < frames; ++i)
    {
        const I_Component* pixels = pixelsOf(source->GetFrame(i));
        I_Component* component = FindComponent(i);
        // Source frames that are no images are skipped, and the frames after them still go to
        // their own index.
        if (pixels == nullptr || component == nullptr)
            continue;
        for (unsigned int k = 0; k < z; ++k)
            copyPlane(pixels->GetPlane(k), component->GetPlane(k));
        component->SetScale(pixels->GetScale());
    }
}

void C_TypedScalarFrame::CopyFrom(const C_TypedScalarFrame& source)
{
    if (!source.m_existing)
        return;
    // The type is taken from frame 0; without a component there, nothing is copied and this typed
    // scalar stays unchanged.
    const I_Component* first = source.FindComponent(0u);
    if (first == nullptr)
        return;
    // Throws when this handle has no buffer, so the loop below can use m_buffer untested.
    // Components of another type are replaced, those of the same type are kept and written over.
    CreateTypedScalarFrameBound(m_buffer, m_name, first->GetDataType());
    m_existing = true;
    for (unsigned int i = 0; i < m_buffer->GetFrameCount(); ++i)
    {
        // The count test matters for a source bound to one frame: FrameAt would hand out that
        // frame for every i, but with a count of 1 it fills frame 0 alone.
        const I_Component* component = i < source.FrameCount() ? source.FindComponent(i) : nullptr;
        I_Frame* frame = m_buffer->GetFrame(i);
        if (component != nullptr && FindComponent(frame, m_name) != nullptr)
            Copy(component, m_name, frame);
    }
}

void C_TypedScalarFrame::Copy(const I_Component* source, const std::string& name, I_Frame* destination)
{
    if (source == nullptr || destination == nullptr)
        return;
    // A target that exists keeps its data type and the values are converted to it; just a missing
    // one is made in the source's type.
    I_Component* target = FindComponent(destination, name);
    if (target == nullptr)
    {
        CreateTypedScalarInFrame(destination, name, source->GetDataType());
        // The creating function returns nothing, so the new component has to be looked up.
        target = FindComponent(destination, name);
    }
    // Source and target can be the same component when both frames are one; copying it onto itself
    // would break memcpy's rule against overlap.
    if (target == nullptr || target == source)
        return;
    // Planes that one side has more than the other are left out. The scale is taken over even when
    // copyPlane skipped planes for their size.
    for (unsigned int k = 0; k < std::min(source->GetPlaneCount(), target->GetPlaneCount()); ++k)
        copyPlane(source->GetPlane(k), target->GetPlane(k));
    target->SetScale(source->GetScale());
}

void C_TypedScalarFrame::Copy(const I_Buffer* source, const std::list<std::string>& names, I_Buffer* destination)
{
    if (source == nullptr || destination == nullptr || source == destination)
        return;
    // An empty list of names stands for all typed scalars, here those in frame 0 of the source;
    // the copy of the list is what gets filled.
    std::list<std::string> copied = names;
    if (copied.empty())
        for (const std::string& name : GetNamesOfFrameBoundTypedScalars(source->GetFrame(0)))
            copied.push_back(name);
    for (const std::string& name : copied)
    {
        // The constructor wants a non-const buffer, but CopyFrom just reads through this handle,
        // which is const itself.
        const C_TypedScalarFrame from(const_cast<I_Buffer*>(source), name);
        if (from.IsExisting())
            C_TypedScalarFrame(destination, name).CopyFrom(from);
    }
}

void C_TypedScalarFrame::Copy(const I_Frame* source, const std::list<std::string>& names, I_Frame* destination)
{
    if (source == nullptr || destination == nullptr)
        return;
    std::list<std::string> copied = names;
    if (copied.empty())
        for (const std::string& name : GetNamesOfFrameBoundTypedScalars(source))
            copied.push_back(name);
    // A name the source lacks yields a null component, which Copy ignores, so unknown names are
    // passed over.
    for (const std::string& name : copied)
        Copy(FindComponent(source, name), name, destination);
}

// Global typed scalars.

namespace
{
I_AttributeVolume* volumeOf(I_AttributeBase* attribute)
{
    // Null for a null attribute and also for one of another kind, so the callers need a single
    // test.
    return dynamic_cast<I_AttributeVolume*>(attribute);
}
} // namespace

C_TypedScalarGlobal::C_TypedScalarGlobal(I_Buffer* buffer, const std::string& name)
    : m_buffer(buffer), m_name(name), m_attribute(nullptr)
{
    // A null buffer gives a null attribute and no exception, unlike the frame-bound handles. The
    // pointer is kept and not refreshed when attributes change by other routes.
    m_attribute = Find();
}

I_AttributeBase* C_TypedScalarGlobal::Find() const
{
    if (m_buffer == nullptr)
        return nullptr;
    const std::string wanted = prefixed(m_name);
    // Goes by the name the attribute itself reports and not by the key it is filed under; the
    // first match wins.
    for (const auto& [key, attribute] : m_buffer->GetAttributes())
        if (attribute != nullptr && attribute->GetAttributeName() == wanted)
            return attribute;
    return nullptr;
}

bool C_TypedScalarGlobal::GetSize(unsigned int& sizeX, unsigned int& sizeY, unsigned int& sizeZ,
                                  unsigned int& sizeF) const
{
    const I_AttributeVolume* volume = volumeOf(m_attribute);
    const I_PlaneBase* plane = volume != nullptr ? volume->GetPlane() : nullptr;
    // Zero depth or frame count is refused because both are divisors below. On false the outputs
    // are left as they were.
    if (plane == nullptr || volume->GetSizeZ() == 0 || volume->GetSizeF() == 0)
        return false;
    sizeX = plane->GetSizeX();
    sizeZ = volume->GetSizeZ();
    sizeF = volume->GetSizeF();
    // The volume is a single plane with all slices stacked in Y, so its height is sizeY × sizeZ ×
    // sizeF. A height of 2400 with 4 slices and 3 frames gives sizeY 200.
    sizeY = static_cast<unsigned int>(plane->GetSizeY() / (std::uint64_t(sizeZ) * sizeF));
    return true;
}

I_PlaneBase* C_TypedScalarGlobal::GetPlaneWithVolumeData() const
{
    const I_AttributeVolume* volume = volumeOf(m_attribute);
    return volume != nullptr ? volume->GetPlane() : nullptr;
}

void C_TypedScalarGlobal::SetScale(ScaleAxis_t axis, const Hn::LinearScale& scale)
{
    I_AttributeVolume* volume = volumeOf(m_attribute);
    // Without a volume the scale is dropped silently, so the volume must be created and looked up
    // before scales are set.
    if (volume == nullptr)
        return;
    switch (axis)
    {
    case ScaleX:
        volume->SetScaleX(scale);
        break;
    case ScaleY:
        volume->SetScaleY(scale);
        break;
    case ScaleZ:
        volume->SetScaleZ(scale);
        break;
    case ScaleI:
        volume->SetScaleI(scale);
        break;
    default:
        break;
    }
}

Hn::LinearScale C_TypedScalarGlobal::GetScale(ScaleAxis_t axis) const
{
    const I_AttributeVolume* volume = volumeOf(m_attribute);
    // Answers with factor 1 and offset 0 when there is no volume, the same as for an unknown axis.
    if (volume == nullptr)
        return defaultScale();
    switch (axis)
    {
    case ScaleX:
        return volume->GetScaleX();
    case ScaleY:
        return volume->GetScaleY();
    case ScaleZ:
        return volume->GetScaleZ();
    case ScaleI:
        return volume->GetScaleI();
    default:
        return defaultScale();
    }
}

void C_TypedScalarGlobal::SetLinearScale(double factor, double offset, const QString& unit, const QString& description,
                                         ScaleAxis_t axis)
{
    SetScale(axis, Hn::LinearScale(factor, offset, unit, description));
}

void C_TypedScalarGlobal::GetLinearScale(double& factor, double& offset, QString& unit, QString& description,
                                         ScaleAxis_t axis) const
{
    const Hn::LinearScale scale = GetScale(axis);
    factor = scale.getFactor();
    offset = scale.getOffset();
    unit = scale.getUnit();
    description = scale.getDescription();
}

void C_TypedScalarGlobal::Remove()
{
    // The name is read from the attribute itself, so this must come before the pointer is cleared.
    if (m_attribute != nullptr && m_buffer != nullptr)
        m_buffer->DeleteAttribute(m_attribute->GetAttributeName());
    m_attribute = nullptr;
}

I_Buffer* C_TypedScalarGlobal::ExportToBuffer(int index) const
{
    unsigned int x = 0, y = 0, z = 0, f = 0;
    I_PlaneBase* volume = GetPlaneWithVolumeData();
    if (volume == nullptr || !GetSize(x, y, z, f))
        return nullptr;
    // Just the ScaleI scale goes into the exported frames; those of X, Y and Z are not carried
    // over.
    const Hn::LinearScale scale = GetScale(ScaleI);
    const std::uint64_t planeValues = std::uint64_t(x) * y;
    ImageExport result;
    for (unsigned int frame = 0; frame < f; ++frame)
    {
        // Here -1 alone means all frames. Another index that matches no frame, such as -2 or f,
        // gives a buffer without image frames and not null.
        if (index != -1 && (index < 0 || unsigned(index) != frame))
            continue;
        I_Component* pixels = result.Add(x, y, z, volume->GetDataType(), scale);
        if (pixels == nullptr)
            return nullptr;
        // Slices lie frame by frame in the volume. With x = 4, y = 3 and z = 2, slice 1 of frame 2
        // starts at value (2 × 2 + 1) × 12 = 60.
        for (unsigned int k = 0; k < z; ++k)
            if (I_PlaneBase* plane = pixels->GetPlane(k))
                copyElements(*volume, (std::uint64_t(frame) * z + k) * planeValues, *plane, 0, planeValues);
    }
    return result.Release();
}

void C_TypedScalarGlobal::ImportFromBuffer(I_Buffer* source)
{
    // Throws before Remove is reached, so a source that is no image leaves the old volume in
    // place.
    const I_FrameImage& image = sourceImage(source);
    unsigned int x = 0, y = 0, z = 0;
    image.GetSize(x, y, z);
    const unsigned int frames = source->GetFrameCount();
    Remove();
    CreateTypedScalarGlobal(m_buffer, m_name, image.GetDataType(), x, y, z, frames);
    // Remove has set the pointer to null, and the handle returned by the creating call is dropped,
    // so this handle must look up the new volume itself.
    m_attribute = Find();
    I_PlaneBase* volume = GetPlaneWithVolumeData();
    if (volume == nullptr)
        return;
    // Every source frame has its place in the volume, however many frames this buffer has.
    const std::uint64_t planeValues = std::uint64_t(x) * y;
    for (unsigned int f = 0; f < frames; ++f)
    {
        // Null for a source frame that is no image; its slices are then left unwritten.
        const I_Component* pixels = pixelsOf(source->GetFrame(f));
        for (unsigned int k = 0; pixels != nullptr && k < z; ++k)
        {
            I_PlaneBase* plane = pixels->GetPlane(k);
            // A slice of another size is skipped. The later ones still land correctly, since each
            // offset is worked out from f and k and not from a running position.
            if (plane != nullptr && plane->GetSizeX() == x && plane->GetSizeY() == y)
                copyElements(*plane, 0, *volume, (std::uint64_t(f) * z + k) * planeValues, planeValues);
        }
    }
    // The scales come from source frame 0 and are set last, because SetScale does nothing until
    // the volume is there.
    SetScale(ScaleX, image.GetScaleX());
    SetScale(ScaleY, image.GetScaleY());
    SetScale(ScaleZ, image.GetScaleZ());
    SetScale(ScaleI, image.GetScaleI());
}

void C_TypedScalarGlobal::CopyFrom(const C_TypedScalarGlobal& source)
{
    unsigned int x = 0, y = 0, z = 0, f = 0;
    I_PlaneBase* from = source.GetPlaneWithVolumeData();
    // Left before anything is created, so a source without a usable volume does not touch this
    // one.
    if (from == nullptr || !source.GetSize(x, y, z, f))
        return;
    CreateTypedScalarGlobal(m_buffer, m_name, from->GetDataType(), x, y, z, f);
    m_attribute = Find();
    // copyPlane compares width and stacked height, so values are copied just when the new plane
    // has the source's shape.
    if (I_PlaneBase* to = GetPlaneWithVolumeData())
        copyPlane(from, to);
    for (ScaleAxis_t axis : {ScaleX, ScaleY, ScaleZ, ScaleI})
        SetScale(axis, source.GetScale(axis));
}

void C_TypedScalarGlobal::Copy(I_Buffer* source, const std::list<std::string>& names, I_Buffer* destination)
{
    if (source == nullptr || destination == nullptr || source == destination)
        return;
    std::list<std::string> copied = names;
    // An empty list stands for all global typed scalars of the source. The prefix is cut off
    // because the handles below add it again.
    if (copied.empty())
        for (const auto& [key, attribute] : source->GetAttributes())
            if (attribute != nullptr && isTypedScalarName(attribute->GetAttributeName()))
                copied.push_back(attribute->GetAttributeName().substr(prefix.size()));
    for (const std::string& name : copied)
    {
        const C_TypedScalarGlobal from(source, name);
        // Names that the source lacks are skipped, so nothing is created for them in the
        // destination.
        if (from.IsExisting())
            C_TypedScalarGlobal(destination, name).CopyFrom(from);
    }
}
} // namespace BufferApi
