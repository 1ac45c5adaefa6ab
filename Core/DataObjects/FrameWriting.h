#pragma once

// What the conversions of images, volumes and image buffers into buffer frames share:
// plane lookup, checked pixel access, the typed-scalar names of scalar fields, and the
// record of memory handed from data objects to frames, which gives the memory back when
// a frame cannot be completed.

#include "Core/Buffer/DataType.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/Mask.h"

#include "Utils/LinearScale.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace BufferApi
{
class I_Buffer;
class I_Component;
class I_Frame;
class I_FrameImage;
class I_PlaneBase;
} // namespace BufferApi

namespace DataObjects
{
class ScalarFields;
template <typename T>
class ImageVolume;
} // namespace DataObjects

namespace DataObjects::Private
{
//! Plane `z` of the frame's component of the name; null when there is none.
BufferApi::I_PlaneBase* ComponentPlane(const BufferApi::I_Frame& frame, const std::string& component, unsigned int z);

//! The storage's pixels; RTE::VerificationFailed "Image data holds no pixel memory." for a
//! storage whose memory was handed away.
const void* PixelsOf(const ImageDataVariant& data, const void* pixels);
template <typename T>
const T* PixelsOf(const ImageData<T>& data)
{
    return static_cast<const T*>(PixelsOf(data, data.GetRawPointer()));
}
//! The mask's flags; the same failure for a mask whose memory was handed away.
const bool* FlagsOf(const Mask& mask);

//! Sets the frame's X, Y, Z and intensity scales, in this order, to copies of the source's.
template <typename Source>
void CopyScales(const Source& source, BufferApi::I_Frame& frame);

//! Gives a frame without mask a "MASK" component whose planes are not initialised, for
//! a copy that writes every flag.
void AttachUninitializedMask(BufferApi::I_Frame& frame);
//! Adds a component of that name and type whose planes are not initialised, for a writer
//! that fills every value; returns it. The frame must not have a component of that name.
BufferApi::I_Component* AddUninitializedComponent(BufferApi::I_Frame& frame, const std::string& name,
                                                  BufferApi::E_DataType type);
//! Gives a frame without mask a "MASK" component whose plane z holds a copy of masks[z]
//! (one per plane of the frame, each of the frame's width and height).
void AttachMaskCopies(BufferApi::I_Frame& frame, const std::vector<const Mask*>& masks);
//! Copies count bytes unless source and destination are the same memory.
void CopyBytes(void* destination, const void* source, std::uint64_t count);

//! Appends the frame to the buffer, which takes it over.
void AppendFrame(BufferApi::I_Buffer& buffer, std::unique_ptr<BufferApi::I_FrameImage> frame);
//! A new buffer of the one frame, which it takes over.
std::unique_ptr<BufferApi::I_Buffer> BufferOfFrame(BufferApi::I_FrameImage* frame);

//! RTE::VerificationFailed "Invalid data type for image frame.": the buffer model made no
//! frame of the type and size.
[[noreturn]] void ThrowNoImageFrame();
//! RTE::Exception "Image has unsupported data type".
[[noreturn]] void ThrowUnsupportedDataType();

//! The component name "TS:" + name of each scalar field, the name converted as the moving
//! conversions convert it (Hn::toStdString). RTE::VerificationFailed when a name gives no
//! text or two names give the same component, so that no field silently replaces another.
std::vector<std::string> TypedScalarNames(const QList<QString>& names);

//! Memory taken out of data objects for a frame under construction. Until Commit, every
//! piece can be given back to the object it came from, so that a conversion that fails
//! half-way leaves its sources as they were.
class MemoryHandOver
{
public:
    MemoryHandOver() = default;
    MemoryHandOver(const MemoryHandOver&) = delete;
    MemoryHandOver& operator=(const MemoryHandOver&) = delete;
    //! Gives back whatever was neither committed nor given back.
    ~MemoryHandOver() { GiveBack(); }

    //! The storage's memory, taken out of it, when it owns it; null otherwise.
    template <typename T>
    T* Take(ImageData<T>& data)
    {
        T* memory = data.ReleaseRawPointer();
        if (memory != nullptr)
            Record(memory, [&data, size = data.GetSize()](void* back) {
                data = ImageData<T>(static_cast<T*>(back), size, true);
            });
        return memory;
    }
    //! The mask's flags, taken out of it, when it owns them; null otherwise.
    bool* Take(Mask& mask);

    //! Makes every plane of the frame that holds taken memory let go of it, so that the
    //! frame's destruction frees none of it.
    void Detach(BufferApi::I_Frame& frame) const;
    //! Gives every piece back to its object; afterwards nothing is held.
    void GiveBack() noexcept;
    //! The frames own what was taken: nothing is given back any more.
    void Commit() { m_taken.clear(); }

private:
    struct Taken
    {
        void* memory;
        std::function<void(void*)> giveBack;
    };
    void Record(void* memory, std::function<void(void*)> giveBack);

    std::vector<Taken> m_taken;
};

//! Scalar fields of one name over the planes of a frame: the field of every plane, its
//! element type and the intensity scale of plane 0's field.
struct FieldPlanes
{
    QString name;
    std::string component;
    BufferApi::E_DataType type;
    std::vector<ImageDataVariant*> planes;
    Hn::LinearScale scale;
    //! Every plane owns its memory, each its own: it is taken over, not copied.
    bool take = false;
};

//! The memory of a storage (whatever its pixel type) or mask.
const void* RawPointerOf(const ImageDataVariant& data);
template <typename T>
const void* RawPointerOf(const ImageData<T>& data)
{
    return data.GetRawPointer();
}
inline const void* RawPointerOf(const Mask& mask)
{
    return mask.GetRawPointer();
}
//! Whether every object owns its memory, each its own: only then is it taken over.
template <typename Object>
bool AllOwnDistinctMemory(const std::vector<Object*>& objects)
{
    std::set<const void*> distinct;
    for (const Object* object : objects)
        if (!object->HasOwnerShip() || RawPointerOf(*object) == nullptr ||
            !distinct.insert(RawPointerOf(*object)).second)
            return false;
    return true;
}

//! Checks the scalar fields of plane 0's names on every plane (present, of plane 0's
//! element type, of size width × height, with memory) and their component names, and
//! lists them. Nothing changes.
std::vector<FieldPlanes> PlanFieldMoves(const std::vector<ScalarFields*>& planes, unsigned int width,
                                        unsigned int height);
//! Replaces the frame's typed scalar of each entry: the planes' memory is taken over when
//! the entry says so, copied otherwise. The component scale is the entry's when
//! `setScale`. The names of the added components are appended to `added`.
void MoveFields(BufferApi::I_Frame& frame, const std::vector<FieldPlanes>& fields, MemoryHandOver& handOver,
                bool setScale, std::vector<std::string>& added);

//! The checked plan of handing the planes of an image or volume (plane z of the frame is
//! planes[z]) to a new frame: pixels, masks (with `withMask`) and each scalar field are
//! taken over when every plane owns its memory of that kind, copied otherwise.
template <typename T>
struct PlaneMove
{
    std::vector<Image<T>*> planes;
    bool withMask = false;
    bool takePixels = false;
    bool takeMasks = false;
    std::vector<FieldPlanes> fields;
};
//! Checks everything the move needs (sizes not 0, memory present, the masks, the scalar
//! fields of plane 0's names on every plane) before anything is taken. Masks not yet made
//! are made here.
template <typename T>
PlaneMove<T> PlanPlaneMove(std::vector<Image<T>*> planes, bool withMask);
//! Makes the frame of a checked plan: scales and attributes from plane 0. Memory taken is
//! recorded in `handOver`; when a step fails, the half-made frame lets go of it before it
//! is destroyed, and the caller's `handOver` gives it back.
//! The plan of moving the volume's z-planes; RTE::VerificationFailed "z-plane does not
//! exist" for a volume without z-planes.
template <typename T>
PlaneMove<T> PlanVolumeMove(ImageVolume<T>& volume, bool withMask);
template <typename T>
std::unique_ptr<BufferApi::I_FrameImage> ExecutePlaneMove(const PlaneMove<T>& plan, MemoryHandOver& handOver);
} // namespace DataObjects::Private
