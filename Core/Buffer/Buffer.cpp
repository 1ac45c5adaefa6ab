/*
 * Implements an owning list of frames with a map of named attributes beside it. The Create methods
 * have a frame built by the factory or copied from another frame, check its type, append it and
 * return a plain pointer that stays valid until the buffer destroys the frame or gives it away.
 * Deep copies run through CopyFrom, while the Move methods pass ownership without copying pixel
 * data. Frames are addressed by position, so removing one shifts the index of those behind it. The
 * list holds no null entries between calls, and the comparison relies on that.
 */
#include "Core/Buffer/Buffer.h"

#include "Core/Buffer/AttributeFactory.h"
#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameFactory.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameProfileInterface.h"
#include "Core/Buffer/FrameRGB32.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/IndexError.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneMemory.h"
#include "Core/Common/Exception.h"

#include <typeinfo>

namespace BufferApi
{
namespace
{
const char* const bufferFile = "C_Buffer";
const char* const sourceIndexText = "The source index is out of bounds.";
const char* const destinationIndexText = "The destination index is out of bounds.";

// Picks the factory key: DT_RGB asks for the RGB frame type, other types for the plain image type.
// Callers request the result as I_FrameImage, so an RGB frame gets through only if it implements
// that interface too.
const std::string& imageFrameType(E_DataType type)
{
    return type == DT_RGB ? I_FrameRGB32::FT_RGB : I_FrameImage::FT_IMAGE;
}
} // namespace

I_Buffer::~I_Buffer() = default;

namespace
{
// Runs during static initialisation, so the handle types are known to Qt by name before a lookup
// by string, such as one for a queued signal argument. Both the written-out type and the alias are
// registered because such lookups go by spelling.
[[maybe_unused]] const bool bufferHandlesRegistered = [] {
    qRegisterMetaType<Buffer>("std::shared_ptr<BufferApi::I_Buffer>");
    qRegisterMetaType<BufferConst>("std::shared_ptr<const BufferApi::I_Buffer>");
    qRegisterMetaType<Buffer>("BufferApi::Buffer");
    qRegisterMetaType<BufferConst>("BufferApi::BufferConst");
    return true;
}();
} // namespace

I_Buffer* CreateBuffer()
{
    return new C_Buffer();
}

C_Buffer::C_Buffer() = default;

// Both members start empty here, so CopyFrom has nothing to clear first. The virtual calls it
// makes resolve to this class while the constructor runs.
C_Buffer::C_Buffer(const C_Buffer& other) : I_Buffer()
{
    CopyFrom(other);
}

C_Buffer& C_Buffer::operator=(const C_Buffer& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

// Defined in this file because the header only forward-declares C_Frame, and destroying the
// unique_ptr elements needs the complete type.
C_Buffer::~C_Buffer()
{
    ClearIntern();
}

// Reads the other buffer through its interface alone, so it need not be a C_Buffer. Nothing is
// cleared here: frames are appended behind those already present. The count is taken once before
// the loop starts, and CopyFrame(true) brings the data along.
void C_Buffer::CopyFrom(const I_Buffer& other)
{
    CopyAttributes(other.GetAttributes());
    const unsigned int count = other.GetFrameCount();
    for (unsigned int i = 0; i < count; ++i)
        AddFrame(other.GetFrame(i)->CopyFrame(true));
}

void C_Buffer::AddAttribute(I_AttributeBase* attribute)
{
    m_attributes.Add(attribute);
}

// The caller must not keep ownership of an accepted frame, nor pass one that a buffer already
// holds, or it would be deleted twice. The cast yields null for a null argument, which is then
// skipped.
void C_Buffer::AddFrame(I_Frame* frame)
{
    if (auto* member = dynamic_cast<C_Frame*>(frame))
        m_frames.emplace_back(member);
}

void C_Buffer::Clear()
{
    ClearIntern();
}

void C_Buffer::ClearIntern()
{
    DeleteAttributes();
    DeleteAllFrames();
}

void C_Buffer::CopyAttributes(const std::map<std::string, I_AttributeBase*>& attributes)
{
    m_attributes.CopyFrom(attributes);
}

void C_Buffer::CopyBuffer(const I_Buffer* source)
{
    if (source == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Source buffer must not be NULL."));
    // Must come before Clear, which would otherwise empty the source before it is copied.
    if (source == this)
        return;
    Clear();
    CopyFrom(*source);
}

I_AttributePlane* C_Buffer::CreateAttributePlane(const std::string& name, unsigned int sizeX, unsigned int sizeY,
                                                 E_DataType type)
{
    return m_attributes.CreatePlane(name, sizeX, sizeY, type);
}

I_AttributeVolume* C_Buffer::CreateAttributeVolume(const std::string& name, unsigned int sizeX, unsigned int sizeY,
                                                   unsigned int sizeZ, unsigned int sizeF, E_DataType type)
{
    return m_attributes.CreateVolume(name, sizeX, sizeY, sizeZ, sizeF, type);
}

// Shared path of the typed Create methods. The new frame has to be both the requested interface
// and a C_Frame; if either cast fails, null is returned, the unique_ptr destroys the frame and the
// list is unchanged. The two casts give two views of one object: member goes into the list, result
// to the caller, who must not delete it.
template <typename Interface>
Interface* C_Buffer::AppendNewFrame(const std::string& frameType, const C_FrameBaseParam& param)
{
    std::unique_ptr<I_Frame> frame(C_FrameFactory::GetInstance()->CreateFrame(frameType, param));
    auto* result = dynamic_cast<Interface*>(frame.get());
    auto* member = dynamic_cast<C_Frame*>(frame.get());
    if (result == nullptr || member == nullptr)
        return nullptr;
    frame.release();
    m_frames.emplace_back(member);
    return result;
}

I_Frame* C_Buffer::CreateFrame(I_Frame* source, bool withData)
{
    if (source == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Source frame must not be NULL."));
    std::unique_ptr<I_Frame> copy(source->CopyFrame(withData));
    auto* member = dynamic_cast<C_Frame*>(copy.get());
    // A copy that is no C_Frame cannot be stored; it is destroyed on return and the caller gets
    // null.
    if (member == nullptr)
        return nullptr;
    copy.release();
    m_frames.emplace_back(member);
    return member;
}

I_FrameImage* C_Buffer::CreateFrameImage(I_PlaneBase* plane)
{
    if (plane == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Source plane must not be NULL."));
    // Only the plane's X and Y sizes count, so the new frame has a depth of 1.
    const C_FrameImageParam param(plane->GetSizeX(), plane->GetSizeY(), 1, {}, plane->GetDataType());
    return AppendNewFrame<I_FrameImage>(I_FrameImage::FT_IMAGE, param);
}

I_FrameImage* C_Buffer::CreateFrameImage(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ, E_DataType type)
{
    return AppendNewFrame<I_FrameImage>(imageFrameType(type), C_FrameImageParam(sizeX, sizeY, sizeZ, {}, type));
}

bool C_Buffer::CreateMultiFrameImage(unsigned int sizeX, unsigned int sizeY, E_DataType type, unsigned int frameCount)
{
    // One allocation request covers all frames. Each param carries the shared pointer to the block
    // together with the address of its own plane i, so frame 0 gets the first plane, frame 1 the
    // second and so on.
    const auto block = std::make_shared<C_ConsecutivePlaneMemory>(sizeX, sizeY, type, frameCount);
    const std::string& frameType = imageFrameType(type);
    for (unsigned int i = 0; i < frameCount; ++i)
    {
        const C_FrameImageParam param(sizeX, sizeY, 1, {}, type,
                                      C_ConsecutivePlaneMemoryParameter(block, block->GetMemoryPointer(i)));
        // Frames appended before a failure stay in the buffer, so a false result can still mean a
        // longer list.
        if (AppendNewFrame<I_FrameImage>(frameType, param) == nullptr)
            return false;
    }
    return true;
}

I_FrameProfile* C_Buffer::CreateFrameProfile(unsigned int sizeX, unsigned int sizeY, E_DataType type)
{
    return AppendNewFrame<I_FrameProfile>(I_FrameProfile::FT_PROFILE, C_FrameProfileParam(sizeX, sizeY, 1, {}, type));
}

I_FrameRGB32* C_Buffer::CreateFrameRGB32(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ)
{
    return AppendNewFrame<I_FrameRGB32>(I_FrameRGB32::FT_RGB, C_FrameBaseParam(sizeX, sizeY, sizeZ, {}));
}

template <typename Interface>
Interface* C_Buffer::AppendVectorFrame(const std::string& frameType, const C_FrameVectorParam& param,
                                       unsigned int gridX, unsigned int gridY, unsigned int gridZ)
{
    auto* frame = AppendNewFrame<Interface>(frameType, param);
    if (frame != nullptr)
    {
        // Y and Z default to the X spacing when given as 0.
        frame->SetVectorGridX(gridX);
        // For example, gridX 16, gridY 0 and gridZ 8 give a spacing of 16, 16 and 8.
        frame->SetVectorGridY(gridY == 0 ? gridX : gridY);
        frame->SetVectorGridZ(gridZ == 0 ? gridX : gridZ);
    }
    return frame;
}

I_FrameVector2C* C_Buffer::CreateFrameVector2C(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ, int choices,
                                               E_DataType type, unsigned int gridX, unsigned int gridY,
                                               unsigned int gridZ)
{
    return AppendVectorFrame<I_FrameVector2C>(
        I_FrameVector2C::FT_VECTOR_2C, C_FrameVectorParam(sizeX, sizeY, sizeZ, {}, type, choices), gridX, gridY, gridZ);
}

I_FrameVector3C* C_Buffer::CreateFrameVector3C(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ, int choices,
                                               E_DataType type, unsigned int gridX, unsigned int gridY,
                                               unsigned int gridZ)
{
    return AppendVectorFrame<I_FrameVector3C>(
        I_FrameVector3C::FT_VECTOR_3C, C_FrameVectorParam(sizeX, sizeY, sizeZ, {}, type, choices), gridX, gridY, gridZ);
}

void C_Buffer::DeleteAttribute(const std::string& name)
{
    m_attributes.Remove(name);
}

void C_Buffer::DeleteAttributes()
{
    m_attributes.Clear();
}

void C_Buffer::DeleteFrame(unsigned int index)
{
    // An index past the end is ignored. Otherwise the frame is destroyed and later frames move
    // down by one.
    if (index < m_frames.size())
        m_frames.erase(m_frames.begin() + index);
}

void C_Buffer::DeleteAllFrames()
{
    // The list is swapped out first, so the buffer already reports no frames while they are being
    // destroyed. The loop then destroys them from first to last.
    std::vector<std::unique_ptr<C_Frame>> frames;
    frames.swap(m_frames);
    for (auto& frame : frames)
        frame.reset();
}

unsigned int C_Buffer::FindFrame(I_Frame* frame) const
{
    // Compares addresses as I_Frame pointers, since the base part of an object can lie at another
    // address than the object itself.
    for (std::size_t i = 0; i < m_frames.size(); ++i)
        if (static_cast<I_Frame*>(m_frames[i].get()) == frame)
            return static_cast<unsigned int>(i);
    return 4294967295u;
}

const std::map<std::string, I_AttributeBase*>& C_Buffer::GetAttributes() const
{
    return m_attributes.Get();
}

I_AttributeBase* C_Buffer::GetAttribute(const std::string& name) const
{
    return m_attributes.Find(name);
}

I_Frame* C_Buffer::GetFrame(unsigned int index) const
{
    return index < m_frames.size() ? m_frames[index].get() : nullptr;
}

unsigned int C_Buffer::GetFrameCount() const
{
    return static_cast<unsigned int>(m_frames.size());
}

void C_Buffer::MoveBuffer(I_Buffer& source)
{
    if (&source == this)
        return;
    // A foreign source is refused before anything of this buffer is destroyed.
    auto& other = dynamic_cast<C_Buffer&>(source);
    // This buffer's own contents go first, so the swaps below hand the source two empty
    // containers. Frame pointers obtained from the source stay valid and now belong to this
    // buffer.
    DeleteAttributes();
    DeleteAllFrames();
    m_attributes.Swap(other.m_attributes);
    m_frames.swap(other.m_frames);
}

// Both indices must be below the count and differ, so at least two frames exist once the checks
// pass. Without replace the count stays the same. With replace it drops by one: moving 0 over 2 in
// A, B, C, D destroys C and gives B, A, D, so the moved frame ends up at index 1.
void C_Buffer::MoveFrame(unsigned int source, unsigned int destination, bool replace)
{
    const unsigned int count = GetFrameCount();
    if (source >= count)
        RTE_THROW(RTE::Exception, IndexErrorMessage(sourceIndexText, source, count - 1u, __LINE__, bufferFile));
    if (destination >= count)
        RTE_THROW(RTE::Exception,
                  IndexErrorMessage(destinationIndexText, destination, count - 1u, __LINE__, bufferFile));
    if (source == destination)
        RTE_THROW(RTE::Exception, QStringLiteral("Frames must be different"));
    if (!replace)
    {
        std::swap(m_frames[source], m_frames[destination]);
        return;
    }
    m_frames[destination] = std::move(m_frames[source]);
    // The move left an empty pointer at the source position, which has to go to keep the list free
    // of nulls.
    m_frames.erase(m_frames.begin() + source);
}

void C_Buffer::MoveFrameFromBuffer(I_Buffer& source, unsigned int sourceIndex, unsigned int destinationIndex)
{
    if (source.GetFrame(sourceIndex) == nullptr)
        RTE_THROW(RTE::Exception,
                  IndexErrorMessage(sourceIndexText, sourceIndex, source.GetFrameCount() - 1u, __LINE__, bufferFile));
    const unsigned int count = GetFrameCount();
    // Unlike the source index, the destination may equal the count, which means append.
    if (destinationIndex > count)
        RTE_THROW(RTE::Exception,
                  IndexErrorMessage(destinationIndexText, destinationIndex, count, __LINE__, bufferFile));
    // Throws std::bad_cast for a source of another class, before either list is changed.
    auto& other = dynamic_cast<C_Buffer&>(source);
    // The frame leaves its old list before it is stored. Within one buffer holding A, B, C, moving
    // 0 to 3 first leaves B, C and then appends A.
    std::unique_ptr<C_Frame> frame = std::move(other.m_frames[sourceIndex]);
    other.m_frames.erase(other.m_frames.begin() + sourceIndex);
    // Taken from this buffer itself, the frame may have been the last one: a destination
    // at or past the end appends it.
    if (destinationIndex >= m_frames.size())
        m_frames.push_back(std::move(frame));
    else
        m_frames[destinationIndex] = std::move(frame);
}

void C_Buffer::ReplaceFrame(unsigned int index, I_Frame* frame)
{
    if (frame == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("The new frame must not be NULL."));
    const unsigned int count = GetFrameCount();
    if (index >= count)
        RTE_THROW(RTE::Exception,
                  IndexErrorMessage("The index is out of bounds.", index, count - 1u, __LINE__, bufferFile));
    // Type and index are checked before the old frame is touched, so a rejected call changes
    // nothing and the caller keeps the frame. An accepted frame must not be held at another index,
    // since two entries would then own it.
    auto* member = dynamic_cast<C_Frame*>(frame);
    if (member == nullptr)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("The new frame is not a frame of the buffer model."));
    // Resetting a unique_ptr to the pointer it already holds would delete the frame and keep its
    // dead address.
    if (m_frames[index].get() == member)
        return;
    m_frames[index].reset(member);
}

I_AttributeBase* C_Buffer::SetAttribute(const std::string& name, E_AttributeType type)
{
    return m_attributes.Set(name, type);
}

bool C_Buffer::IsVectorFrame(unsigned int index) const
{
    // GetFrame returns null for an index out of range and the cast passes null on, so the answer
    // is then false.
    return dynamic_cast<const I_FrameVector*>(GetFrame(index)) != nullptr;
}

bool C_Buffer::operator==(const C_Buffer& other) const
{
    if (!CompareAttributeMaps(GetAttributes(), other.GetAttributes()) || m_frames.size() != other.m_frames.size())
        return false;
    // Sizes are known to be equal here, so one index serves both lists. The cast selects the
    // comparison against an I_Frame.
    for (std::size_t i = 0; i < m_frames.size(); ++i)
        if (!(*m_frames[i] == static_cast<const I_Frame&>(*other.m_frames[i])))
            return false;
    return true;
}

void C_Buffer::RemoveFrameFromList(unsigned int index)
{
    if (index < m_frames.size())
    {
        // Giving up ownership first lets erase remove an empty pointer instead of destroying the
        // frame. The caller needs the pointer from GetFrame beforehand, because nothing is
        // returned, and owns the frame afterwards.
        m_frames[index].release();
        m_frames.erase(m_frames.begin() + index);
    }
}
} // namespace BufferApi
