/*
 * Fills buffer frames with pixels, masks and scalar fields, either by copying or by passing plane
 * memory on without a copy. Scalar fields go through two stages: PlanFieldMoves checks every plane
 * and decides per field between taking and copying, then MoveFields carries out the entries.
 * Memory that is taken is recorded in a MemoryHandOver, which can rebuild the source objects
 * around it. When a frame fails, Detach has to run before GiveBack, because GiveBack empties the
 * record that Detach searches; on success Commit drops the record.
 */
#include "Core/DataObjects/FrameWriting.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneValues.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/ScalarFields.h"

#include "Utils/StringConversion.h"

#include <cstring>
#include <map>
#include <set>

namespace DataObjects::Private
{
BufferApi::I_PlaneBase* ComponentPlane(const BufferApi::I_Frame& frame, const std::string& component, unsigned int z)
{
    const int index = frame.GetComponentIndex(component);
    // A negative index means the frame has no component of that name; z is passed on without a
    // check here.
    return index < 0 ? nullptr : frame.GetComponentPlane(index, z);
}

const void* PixelsOf(const ImageDataVariant& data, const void* pixels)
{
    // Missing memory is accepted when either side is 0, since such an image has no pixels: 0 x 5
    // passes with null, 4 x 5 with null throws.
    if (pixels == nullptr && data.GetWidth() != 0 && data.GetHeight() != 0)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Image data holds no pixel memory."));
    return pixels;
}

const bool* FlagsOf(const Mask& mask)
{
    // A mask of size 0 may have a null pointer; its callers then have nothing to read.
    if (mask.GetRawPointer() == nullptr && mask.GetRawSize() != 0)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Mask holds no memory."));
    return mask.GetRawPointer();
}

template <typename Source>
void CopyScales(const Source& source, BufferApi::I_Frame& frame)
{
    frame.SetScaleX(source.GetScaleX());
    frame.SetScaleY(source.GetScaleY());
    frame.SetScaleZ(source.GetScaleZ());
    frame.SetScaleI(source.GetScaleI());
}
// The template body is visible only in this file, so each source type needs its instantiation
// here; another type would compile at the caller but fail to link.
template void CopyScales<ImageVariant>(const ImageVariant&, BufferApi::I_Frame&);
template void CopyScales<ImageVolumeVariant>(const ImageVolumeVariant&, BufferApi::I_Frame&);

void AttachUninitializedMask(BufferApi::I_Frame& frame)
{
    // The cast comes before the multiplication so that the product is formed in 64 bits: 70000 x
    // 70000 is 4,900,000,000, more than 32 bits hold.
    const std::uint64_t count = std::uint64_t(frame.GetSizeX()) * frame.GetSizeY();
    // Two parallel lists: this one owns the planes until the frame has accepted them, the other
    // holds the same addresses in the form AttachMask takes.
    std::vector<std::unique_ptr<unsigned char[]>> planes;
    std::vector<void*> memory;
    // With the room reserved, adding a plane below cannot reallocate and fail while the new array
    // is still a bare pointer.
    planes.reserve(frame.GetSizeZ());
    memory.reserve(frame.GetSizeZ());
    for (unsigned int z = 0; z < frame.GetSizeZ(); ++z)
    {
        planes.emplace_back(new unsigned char[count]);
        memory.push_back(planes.back().get());
    }
    // An existing mask is ruled out before anything is attached. In both failing cases the throw
    // leaves the planes with their unique_ptrs, which free them.
    if (frame.HasMask() || !frame.AttachMask(memory))
        RTE_THROW(RTE::Exception, QStringLiteral("The mask could not be attached to the frame."));
    for (auto& plane : planes)
        plane.release(); // the mask planes own them now
}

BufferApi::I_Component* AddUninitializedComponent(BufferApi::I_Frame& frame, const std::string& name,
                                                  BufferApi::E_DataType type)
{
    // One plane per z-plane, each with room for width x height values of the type; the size is
    // again computed in 64 bits.
    const std::vector<void*> memory = BufferApi::AllocateUninitializedPlanes(
        type, std::uint64_t(frame.GetSizeX()) * frame.GetSizeY(), frame.GetSizeZ());
    // A list shorter than the number of z-planes is how a failed allocation shows itself.
    if (memory.size() != frame.GetSizeZ())
        RTE_THROW(RTE::Exception, QStringLiteral("Not enough free memory available."));
    int index = -1;
    try
    {
        index = frame.AddComponent(name, type, memory);
    }
    catch (...)
    {
        // A component that could not be made leaves the memory with us.
        for (void* values : memory)
            BufferApi::FreePlaneValues(values, type);
        throw;
    }
    return frame.GetComponent(index);
}

void AttachMaskCopies(BufferApi::I_Frame& frame, const std::vector<const Mask*>& masks)
{
    // Called only for its check. All masks are tested before the frame is touched, so a mask
    // without memory leaves the frame without a half-filled mask component.
    for (const Mask* mask : masks)
        FlagsOf(*mask);
    AttachUninitializedMask(frame);
    const int index = frame.GetComponentIndex(BufferApi::I_Frame::COMPONENT_MASK);
    // The length copied is the mask's own size, so each mask has to match the plane it is written
    // to.
    for (std::size_t z = 0; z < masks.size(); ++z)
        std::memcpy(frame.GetComponentPlane(index, unsigned(z))->GetDataPointer(), masks[z]->GetRawPointer(),
                    masks[z]->GetRawSize());
}

void CopyBytes(void* destination, const void* source, std::uint64_t count)
{
    // memcpy must not be given overlapping ranges, and identical pointers are such a case. Ranges
    // that overlap only partly are not handled.
    if (destination != source)
        std::memcpy(destination, source, count);
}

void AppendFrame(BufferApi::I_Buffer& buffer, std::unique_ptr<BufferApi::I_FrameImage> frame)
{
    buffer.AddFrame(frame.get());
    // Ownership is given up only after AddFrame has returned; if it throws, the unique_ptr still
    // frees the frame.
    frame.release();
}

std::unique_ptr<BufferApi::I_Buffer> BufferOfFrame(BufferApi::I_FrameImage* frame)
{
    // The raw pointer is wrapped before the buffer is created, so a failure in CreateBuffer does
    // not leak the frame.
    std::unique_ptr<BufferApi::I_FrameImage> owned(frame);
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    AppendFrame(*buffer, std::move(owned));
    return buffer;
}

void ThrowNoImageFrame()
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid data type for image frame."));
}

void ThrowUnsupportedDataType()
{
    RTE_THROW(RTE::Exception, QStringLiteral("Image has unsupported data type"));
}

std::vector<std::string> TypedScalarNames(const QList<QString>& names)
{
    std::vector<std::string> components;
    // Maps each converted text to the name it came from, so that the error for a clash can quote
    // both names.
    std::map<std::string, QString> seen;
    components.reserve(std::size_t(names.size()));
    for (const QString& name : names)
    {
        const std::string text = Hn::toStdString(name);
        if (text.empty())
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Scalar field '%1' gives no typed scalar name.").arg(name));
        // emplace leaves an existing entry alone and returns it, so on a clash `it->second` is the
        // earlier name.
        const auto [it, added] = seen.emplace(text, name);
        if (!added)
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Scalar fields '%1' and '%2' would both be stored as typed scalar 'TS:%3'.")
                          .arg(it->second, name, QString::fromLatin1(text)));
        components.push_back("TS:" + text);
    }
    return components;
}

bool* MemoryHandOver::Take(Mask& mask)
{
    // The size is read while the mask still has its memory, because the rebuilding function needs
    // it later. That function refers to the mask itself, so the mask must outlive this record or
    // its Commit.
    const Mask::Size size = mask.GetSize();
    bool* memory = mask.ReleaseRawPointer();
    if (memory != nullptr)
        Record(memory, [&mask, size](void* back) { mask = Mask(static_cast<bool*>(back), size, true); });
    return memory;
}

void MemoryHandOver::Record(void* memory, std::function<void(void*)> giveBack)
{
    try
    {
        m_taken.push_back(Taken{memory, std::move(giveBack)});
    }
    catch (...)
    {
        giveBack(memory);
        throw;
    }
}

void MemoryHandOver::Detach(BufferApi::I_Frame& frame) const
{
    // Planes are matched by address, so it does not matter which component took the memory. Planes
    // the frame allocated itself are not in the set and stay with the frame.
    std::set<void*> taken;
    for (const Taken& entry : m_taken)
        taken.insert(entry.memory);
    for (int c = 0; c < frame.GetComponentCount(); ++c)
    {
        const BufferApi::I_Component* component = frame.GetComponent(c);
        for (unsigned int z = 0; component != nullptr && z < component->GetPlaneCount(); ++z)
        {
            BufferApi::I_PlaneBase* plane = component->GetPlane(z);
            if (plane != nullptr && taken.count(plane->GetDataPointer()) != 0)
                plane->ReleaseDataPointer();
        }
    }
}

void MemoryHandOver::GiveBack() noexcept
{
    // Being noexcept, this ends the program if rebuilding an object throws. Clearing the list
    // afterwards makes a second call, such as the destructor's, do nothing.
    for (Taken& entry : m_taken)
        entry.giveBack(entry.memory);
    m_taken.clear();
}

const void* RawPointerOf(const ImageDataVariant& data)
{
    return visitImageData([](const auto& typed) -> const void* { return typed.GetRawPointer(); }, data);
}

std::vector<FieldPlanes> PlanFieldMoves(const std::vector<ScalarFields*>& planes, unsigned int width,
                                        unsigned int height)
{
    std::vector<FieldPlanes> fields;
    if (planes.empty())
        return fields;
    // Plane 0 decides which fields are moved; fields that exist only on later planes are ignored.
    const QList<QString> names = planes.front()->GetNames();
    const std::vector<std::string> components = TypedScalarNames(names);
    for (qsizetype i = 0; i < names.size(); ++i)
    {
        FieldPlanes field{names[i], components[std::size_t(i)], BufferApi::DT_UNKNOWN, {}, Hn::LinearScale()};
        for (std::size_t z = 0; z < planes.size(); ++z)
        {
            // Throws "Scalar field '<name>' is not existing." for a plane that lacks it.
            const std::shared_ptr<ScalarFieldVariant> entry = planes[z]->Get(field.name);
            // The plan keeps plain pointers to this data and keeps nothing alive, so the scalar
            // fields must stay in place until MoveFields has run.
            ImageDataVariant& data = entry->GetData();
            if (z == 0)
            {
                field.type = entry->GetDataType();
                // The scale comes from plane 0 alone; later planes are not compared with it.
                field.scale = entry->GetScaleI();
                // The visitor does nothing: the call is made only so that an unsupported element
                // type throws now, before anything is moved.
                visitElementType(
                    field.type, []<typename>() {}, [] { ThrowUnsupportedDataType(); });
            }
            else if (entry->GetDataType() != field.type)
                RTE_THROW(RTE::VerificationFailed,
                          QStringLiteral("Scalar field '%1' of z-plane %2 has another data type than in z-plane 0.")
                              .arg(field.name)
                              .arg(z));
            if (data.GetWidth() != width || data.GetHeight() != height)
                RTE_THROW(RTE::VerificationFailed,
                          QStringLiteral("Size of scalar field and frame size must be equal!"));
            visitImageData([](const auto& typed) { PixelsOf(typed); }, std::as_const(data));
            field.planes.push_back(&data);
        }
        // Decided for the field as a whole: if one of three planes does not own its memory, or two
        // share it, all three are copied.
        field.take = AllOwnDistinctMemory(field.planes);
        fields.push_back(std::move(field));
    }
    return fields;
}

namespace
{
template <typename T>
void MoveField(BufferApi::I_Frame& frame, const FieldPlanes& field, MemoryHandOver& handOver)
{
    std::vector<ImageData<T>*> planes;
    // The cast to a reference throws std::bad_cast for a plane of another pixel type, before any
    // memory is taken or a component deleted.
    for (ImageDataVariant* plane : field.planes)
        planes.push_back(&dynamic_cast<ImageData<T>&>(*plane));
    // Stays empty for a field that is copied; AddComponent then gets no memory, and the planes it
    // provides are filled below.
    std::vector<void*> memory;
    if (field.take)
        for (ImageData<T>* plane : planes)
            memory.push_back(handOver.Take(*plane));
    // The old component has to go first, as the new one gets the same name.
    if (frame.GetComponentIndex(field.component) >= 0)
        frame.DeleteComponent(field.component);
    const int index = frame.AddComponent(field.component, BufferApi::GetDataType<T>(), memory);
    if (memory.empty())
        for (std::size_t z = 0; z < planes.size(); ++z)
            std::memcpy(frame.GetComponentPlane(index, unsigned(z))->GetDataPointer(), planes[z]->GetRawPointer(),
                        planes[z]->GetRawSize() * sizeof(T));
}
} // namespace

void MoveFields(BufferApi::I_Frame& frame, const std::vector<FieldPlanes>& fields, MemoryHandOver& handOver,
                bool setScale, std::vector<std::string>& added)
{
    for (const FieldPlanes& field : fields)
    {
        // Checked entry by entry, so fields before a failing one are already in the frame.
        if (field.planes.size() != frame.GetSizeZ())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("scalar field planes and frame size z has to be equal!"));
        visitElementType(
            field.type, [&]<typename T>() { MoveField<T>(frame, field, handOver); },
            [] { ThrowUnsupportedDataType(); });
        // Appended once the component exists, so after a failure the list names just the fields
        // that were completed.
        added.push_back(field.component);
        if (setScale)
            frame.SetComponentScale(frame.GetComponentIndex(field.component), field.scale);
    }
}
} // namespace DataObjects::Private
