#include "Buffer2File.IM7/IM7MasksTypedScalars.h"

#include "Buffer2File.IM7/Container/Blocks.h"
#include "Buffer2File.IM7/Container/DataBlock.h"
#include "Buffer2File.IM7/Container/LeadingNumbers.h"
#include "Buffer2File.IM7/IM7Attributes.h"

#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/ComponentNames.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVector.h"
#include "Core/Buffer/MaskOp.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneValues.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Buffer/VectorAccess.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Utils/StringConversion.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace BufferApi::IM7MasksTypedScalars
{
using namespace IM7Container;

namespace
{
constexpr const char* WriteFailed = "Could not write the typed-scalar sections.";
constexpr const char* MaskWriteFailed = "Can't write data to IM7 file.";

bool hasComponent(const I_Frame* frame, unsigned int index)
{
    return frame != nullptr && index < static_cast<unsigned int>(std::max(frame->GetComponentCount(), 0));
}

//! The typed-scalar component indices of the frame, in component order. The frame's
//! validity mask is an optional byte component too, but it travels in the mask sections:
//! written again as a typed scalar it would come back as a second component "TS:MASK".
std::vector<unsigned int> typedScalarIndices(const I_Frame* frame)
{
    std::vector<unsigned int> indices;
    const int count = frame != nullptr ? frame->GetComponentCount() : 0;
    for (int c = 0; c < count; ++c)
        if (IsComponentUsedAsTypedScalar(frame, static_cast<unsigned int>(c)) &&
            frame->GetComponentName(c) != I_Frame::COMPONENT_MASK)
            indices.push_back(static_cast<unsigned int>(c));
    return indices;
}

//! The scale of the frame's component named like component `index` of `first` (frames
//! may list their components in different orders); the default scale when the frame
//! lacks it.
Hn::LinearScale componentScale(const I_Frame* frame, const I_Frame* first, unsigned int index)
{
    const int own = frame != nullptr && hasComponent(first, index)
                        ? frame->GetComponentIndex(first->GetComponentName(static_cast<int>(index)))
                        : -1;
    return own >= 0 ? frame->GetComponentScale(own) : SCScale();
}

//! Sets mask slice z of the frame from one byte per pixel (0 invalid) that `fill` puts into
//! the memory it is given: the mask plane's own when it holds one byte per pixel.
template <typename Fill>
void setMaskSlice(I_Frame* frame, unsigned int z, Fill fill)
{
    const std::size_t planeSize = std::size_t(frame->GetSizeX()) * frame->GetSizeY();
    const int index = frame->GetComponentIndex(I_Frame::COMPONENT_MASK);
    I_PlaneBase* plane = index >= 0 ? frame->GetComponentPlane(index, z) : nullptr;
    auto* bytes = plane != nullptr && plane->GetDataType() == DT_BYTE && plane->GetSizeX() == frame->GetSizeX() &&
                          plane->GetSizeY() == frame->GetSizeY()
                      ? static_cast<unsigned char*>(plane->GetDataPointer())
                      : nullptr;
    if (bytes != nullptr)
    {
        fill(bytes);
        MaskOp::ValidityBytes(bytes, bytes, planeSize);
        return;
    }
    std::vector<unsigned char> read(planeSize);
    fill(read.data());
    std::unique_ptr<bool[]> valid(new bool[planeSize]);
    for (std::size_t i = 0; i < planeSize; ++i)
        valid[i] = read[i] != 0;
    MaskOp::SetMaskFromBoolArray(frame, z, valid.get());
}

//! Gives a frame without a mask one whose planes start without values, for a reader that
//! writes every byte of them next: the mask that CreateMask makes (all valid, default value
//! valid) once the reader has written it, without first writing zeros and ones into it.
//! True when the mask is such a new one, whose planes the reader must write.
bool createMaskToOverwrite(I_Frame* frame)
{
    if (frame->HasMask())
        return false;
    const std::uint64_t planeSize = std::uint64_t(frame->GetSizeX()) * frame->GetSizeY();
    const std::vector<void*> planes = AllocateUninitializedPlanes(DT_BYTE, planeSize, frame->GetSizeZ());
    if (planes.empty())
    {
        frame->CreateMask();
        return false;
    }
    // AttachMask fails here only when memory runs out, and then it may have taken some
    // planes over and freed them: the others are left rather than one freed twice.
    if (!frame->AttachMask(planes))
    {
        frame->CreateMask();
        return false;
    }
    const int index = frame->GetComponentIndex(I_Frame::COMPONENT_MASK);
    for (unsigned int z = 0; z < frame->GetSizeZ(); ++z)
        if (I_PlaneBase* plane = frame->GetComponentPlane(index, z))
            plane->SetDefaultValueBase(1.0);
    return true;
}

//! The typed-scalar component indices c of frame 0 for which some frame from `firstFrame`
//! on holds component c with a scale that satisfies the test.
template <typename Test>
std::vector<unsigned int> typedScalarsWhereSomeFrame(const I_Buffer& buffer, unsigned int firstFrame, Test test)
{
    std::vector<unsigned int> indices;
    if (buffer.GetFrameCount() == 0)
        return indices;
    const I_Frame* first = buffer.GetFrame(0);
    for (unsigned int c : typedScalarIndices(first))
        for (unsigned int j = firstFrame; j < buffer.GetFrameCount(); ++j)
        {
            // Frames may list their components in another order: look the component up by name.
            const int own = buffer.GetFrame(j)->GetComponentIndex(first->GetComponentName(static_cast<int>(c)));
            if (own >= 0 && test(buffer.GetFrame(j)->GetComponentScale(own), c))
            {
                indices.push_back(c);
                break;
            }
        }
    return indices;
}

//! How the entries of the frame-scale and Unicode-scale sections find their component:
//! the frame's component of the index the entry names, or the one of the typed scalar
//! that the index names among those read from the file (by name: the frames need not
//! list their components as the file numbers them).
class EntryTarget
{
public:
    //! The frame's component of the index itself.
    EntryTarget() = default;
    //! The typed scalars read from a file of this format, in reading order.
    EntryTarget(const BufferFormatInfo& format, bool masks, unsigned int extraPlanes,
                std::vector<TypedScalarOfFile> typedScalars)
        : m_byName(true), m_typedScalars(std::move(typedScalars)),
          m_indices(typedScalarComponentIndices(format, masks, extraPlanes, m_typedScalars))
    {
    }

    //! The frame's component that the entry of the index sets; −1 for none.
    int component(const I_Frame* frame, std::int32_t index) const
    {
        if (!m_byName)
            return index >= 0 && hasComponent(frame, static_cast<unsigned int>(index)) ? index : -1;
        const std::int64_t position = typedScalarPosition(m_indices, index);
        return position < 0 ? -1
                            : frame->GetComponentIndex(
                                  ComponentNames::TypedScalarComponent(m_typedScalars[std::size_t(position)].name));
    }

private:
    bool m_byName = false;
    std::vector<TypedScalarOfFile> m_typedScalars;
    std::vector<std::int64_t> m_indices;
};

//! Reads a section of a count and entries of a component index and one item per frame
//! of the buffer; the item reader gets the frame, the index the entry names and the
//! frame's component that it sets (−1 for none).
template <typename ReadItem>
void readPerFrameEntries(const I_Buffer* buffer, FileReader& reader, const EntryTarget& target, ReadItem readItem)
{
    const std::uint32_t count = readSectionCount(reader);
    for (std::uint32_t entry = 0; entry < count; ++entry)
    {
        const auto index = reader.value<std::int32_t>(SectionEnds);
        for (unsigned int i = 0; i < buffer->GetFrameCount(); ++i)
        {
            I_Frame* frame = buffer->GetFrame(i);
            readItem(reader, frame, index, target.component(frame, index));
        }
    }
}

template <typename T>
void markOtherThan(const T* pixels, std::size_t count, double value, bool* valid)
{
    for (std::size_t i = 0; i < count; ++i)
        valid[i] = static_cast<double>(pixels[i]) != value;
}

//! Marks the pixels of a plane in memory whose value is not `value`, without a call per
//! pixel; false (nothing marked) for planes of no plain numeric type or without memory.
bool markOtherThan(E_DataType type, const void* pixels, std::size_t count, double value, bool* valid)
{
    if (pixels == nullptr)
        return false;
    switch (type)
    {
    case DT_BYTE:
        markOtherThan(static_cast<const unsigned char*>(pixels), count, value, valid);
        return true;
    case DT_WORD:
        markOtherThan(static_cast<const unsigned short*>(pixels), count, value, valid);
        return true;
    case DT_INT32:
        markOtherThan(static_cast<const int*>(pixels), count, value, valid);
        return true;
    case DT_UINT32:
        markOtherThan(static_cast<const unsigned int*>(pixels), count, value, valid);
        return true;
    case DT_FLOAT:
        markOtherThan(static_cast<const float*>(pixels), count, value, valid);
        return true;
    case DT_DOUBLE:
        markOtherThan(static_cast<const double*>(pixels), count, value, valid);
        return true;
    default:
        return false;
    }
}

double zeroValue(const QString& text)
{
    return LeadingDouble(Hn::toStdString(text));
}

void deleteZeroValueAttribute(I_Buffer* buffer, unsigned int frames)
{
    for (unsigned int i = 0; i < frames; ++i)
        buffer->GetFrame(i)->DeleteAttribute(Attr::displayReplaceByZero);
    buffer->DeleteAttribute(Attr::displayReplaceByZero);
}

ElementType elementTypeOf(E_DataType type)
{
    return static_cast<ElementType>(type);
}

E_DataType dataTypeOf(ElementType element)
{
    return static_cast<E_DataType>(element);
}

[[noreturn]] void throwUnsupported(const std::string& storedName)
{
    RTE_THROW(RTE::Exception, QStringLiteral("Can't store typed scalar with name ") + QString::fromLatin1(storedName) +
                                  QStringLiteral(" because of unsupported data type."));
}

//! The name without a leading "TS:"; RTE::VerificationFailed for an empty one.
std::string storedNameOf(const std::string& name)
{
    const std::string stored = ComponentNames::WithoutTypedScalarPrefix(name);
    if (stored.empty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't store a scalarfield without name."));
    return stored;
}

//! The data types that frame-bound records are read into and plane records hold.
bool isPlaneRecordType(E_DataType type)
{
    return type == DT_DOUBLE || type == DT_FLOAT || type == DT_INT32 || type == DT_WORD;
}

//! The element code under which typed-scalar data of the type are stored; nothing for
//! types that typed scalars cannot store.
std::optional<BufferFormat_t> storedElementCode(E_DataType type)
{
    return typedScalarElementCode(elementTypeOf(type));
}

//! The bytes of one stored element of a type that typed scalars can store.
std::size_t storedElementBytes(E_DataType type)
{
    return bufferFormatOf(*storedElementCode(type)).elementBytes();
}

//! Files hold unsigned bytes and unsigned ints as unsigned 16-bit values: RTE::Exception
//! naming the typed scalar and the value for an unsigned int of the plane that does not fit.
void checkFitsWords(const I_PlaneBase& plane, const std::string& storedName)
{
    const void* pixels = const_cast<I_PlaneBase&>(plane).GetDataPointer();
    if (plane.GetDataType() != DT_UINT32 || pixels == nullptr)
        return;
    const auto* values = static_cast<const std::uint32_t*>(pixels);
    const std::size_t count = std::size_t(plane.GetSizeX()) * plane.GetSizeY();
    const auto beyond = std::find_if(values, values + count, [](std::uint32_t v) { return v > 0xFFFFu; });
    if (beyond != values + count)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't store typed scalar with name %1: its value %2 does not fit the "
                                                 "unsigned 16-bit values of the file.")
                                      .arg(QString::fromLatin1(storedName))
                                      .arg(*beyond));
}

//! Copies the plane's values into the record data at `target`, `sizeX` × `sizeY` elements
//! of the stored type: unchanged for the four stored types, unsigned char and unsigned
//! int as unsigned 16-bit values (checkFitsWords). Only the part the plane covers is copied.
void copyPlaneToRecord(const I_PlaneBase& plane, unsigned char* target, unsigned int sizeX, unsigned int sizeY,
                       const std::string& storedName)
{
    checkFitsWords(plane, storedName);
    const std::size_t size = storedElementBytes(plane.GetDataType());
    const unsigned int width = std::min(sizeX, plane.GetSizeX());
    const unsigned int height = std::min(sizeY, plane.GetSizeY());
    const bool converted = plane.GetDataType() == DT_BYTE || plane.GetDataType() == DT_UINT32;
    const auto* source = static_cast<const unsigned char*>(const_cast<I_PlaneBase&>(plane).GetDataPointer());
    for (unsigned int y = 0; y < height; ++y)
    {
        unsigned char* row = target + std::size_t(y) * sizeX * size;
        if (!converted)
        {
            if (source != nullptr)
                std::memcpy(row, source + std::size_t(y) * plane.GetSizeX() * size, std::size_t(width) * size);
            continue;
        }
        for (unsigned int x = 0; x < width; ++x)
            storeLE(row + std::size_t(x) * 2, static_cast<std::uint16_t>(plane.GetPixelInt32(x, y)));
    }
}

//! Allocates the zeroed data of a record; RTE::Exception with the message when there is no memory.
std::vector<unsigned char> recordData(std::uint64_t length, const char* message)
{
    if (length > std::numeric_limits<std::size_t>::max() / 2)
        RTE_THROW(RTE::Exception, QString::fromLatin1(message));
    try
    {
        return std::vector<unsigned char>(static_cast<std::size_t>(length), 0);
    }
    catch (const std::bad_alloc&)
    {
        RTE_THROW(RTE::Exception, QString::fromLatin1(message));
    }
}

//! Writes a record's head (with its pack type in packed sections) and its data block.
void writeRecord(FileWriter& writer, const TypedScalarRecordHead& head, BufferPackType_t packType,
                 const std::vector<unsigned char>& data)
{
    WriteTypedScalarRecordHead(writer, head, packType);
    if (writeBlock(writer, data.data(), data.size(), packType, head.sizeX, true, false) != 0)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't write data of typed scalar."));
}

enum class RecordKind
{
    Component,
    Global,
};

//! Writes the record of the global typed scalar or of the frame-bound one of that name.
void writeRecord(const I_Buffer* buffer, unsigned int frameCount, FileWriter& writer, const std::string& name,
                 RecordKind kind, BufferPackType_t packType)
{
    const std::string storedName = storedNameOf(name);
    auto* mutableBuffer = const_cast<I_Buffer*>(buffer);
    const C_TypedScalarGlobal global(mutableBuffer, storedName);
    TypedScalarRecordHead head;
    head.name = storedName;
    const bool isGlobal = kind == RecordKind::Global && global.GetSize(head.sizeX, head.sizeY, head.sizeZ, head.frames);
    const I_Frame* first = buffer->GetFrameCount() > 0 ? buffer->GetFrame(0) : nullptr;
    const I_PlaneBase* volumePlane = isGlobal ? global.GetPlaneWithVolumeData() : nullptr;
    int component = -1;
    std::string componentName;
    E_DataType type = DT_UNKNOWN;
    if (isGlobal)
        type = volumePlane->GetDataType();
    else
    {
        // The component of exactly that name; one given without "TS:" is also found under it.
        componentName = name;
        component = first != nullptr ? first->GetComponentIndex(componentName) : -1;
        if (component < 0 && first != nullptr && !name.starts_with(ComponentNames::TypedScalarPrefix))
        {
            componentName = ComponentNames::TypedScalarComponent(storedName);
            component = first->GetComponentIndex(componentName);
        }
        if (component < 0)
            RTE_THROW(RTE::Exception, QStringLiteral("Typed scalar of name ") + QString::fromLatin1(storedName) +
                                          QStringLiteral(" does not exist."));
        type = first->GetComponentType(component);
        head.sizeX = first->GetSizeX();
        head.sizeY = first->GetSizeY();
        head.sizeZ = first->GetSizeZ();
        head.frames = frameCount;
    }
    const std::optional<BufferFormat_t> code = storedElementCode(type);
    if (!code)
        throwUnsupported(storedName);
    head.frameBound = !isGlobal;
    head.elementCode = *code;
    const std::uint64_t size = storedElementBytes(type);
    if (isGlobal)
    {
        head.scaleX = SCScale(global.GetScale(C_TypedScalarGlobal::ScaleX));
        head.scaleY = SCScale(global.GetScale(C_TypedScalarGlobal::ScaleY));
        head.scaleZ = SCScale(global.GetScale(C_TypedScalarGlobal::ScaleZ));
        head.scaleI = SCScale(global.GetScale(C_TypedScalarGlobal::ScaleI));
    }
    else
    {
        head.scaleX = SCScale(first->GetScaleX());
        head.scaleY = SCScale(first->GetScaleY());
        head.scaleZ = SCScale(first->GetScaleZ());
        head.scaleI = SCScale(first->GetComponentScale(component));
    }

    const std::uint64_t planeElements = std::uint64_t(head.sizeX) * head.sizeY;
    std::vector<unsigned char> data =
        recordData(planeElements * head.sizeZ * head.frames * size, "Out of memory when writing typed scalar data.");
    if (isGlobal)
        // The volume plane holds X columns and Y × Z × F rows, the order of the record.
        copyPlaneToRecord(*volumePlane, data.data(), head.sizeX, head.sizeY * head.sizeZ * head.frames, storedName);
    else
    {
        for (unsigned int f = 0; f < std::min(head.frames, buffer->GetFrameCount()); ++f)
        {
            const I_Frame* frame = buffer->GetFrame(f);
            for (int c = 0; c < frame->GetComponentCount(); ++c)
            {
                if (frame->GetComponentName(c) != componentName)
                    continue;
                for (unsigned int z = 0; z < head.sizeZ; ++z)
                    if (const I_PlaneBase* plane = frame->GetComponentPlane(c, z))
                        copyPlaneToRecord(*plane,
                                          data.data() + (std::size_t(f) * head.sizeZ + z) * planeElements * size,
                                          head.sizeX, head.sizeY, storedName);
            }
        }
    }
    writeRecord(writer, head, packType, data);
}

//! The global typed scalars that hold data, in name order. Other attributes whose names
//! begin with "TS:" hold no typed scalar and are not written.
std::vector<std::string> globalTypedScalarNames(const I_Buffer* buffer)
{
    std::vector<std::string> names;
    for (const auto& [name, attribute] : buffer->GetAttributes())
    {
        unsigned int sizeX = 0, sizeY = 0, sizeZ = 0, sizeF = 0;
        if (name.starts_with(ComponentNames::TypedScalarPrefix) &&
            name.size() > ComponentNames::TypedScalarPrefix.size() &&
            C_TypedScalarGlobal(const_cast<I_Buffer*>(buffer), ComponentNames::WithoutTypedScalarPrefix(name))
                .GetSize(sizeX, sizeY, sizeZ, sizeF))
            names.push_back(name);
    }
    return names;
}

//! The names of the typed-scalar components of frame 0 that get a record, in component
//! order. With enabled flags the record "TS:isValid" is made from the flags, so a
//! component of that name is left out.
std::vector<std::string> typedScalarRecordNames(const I_Buffer* buffer, bool enabledFlags)
{
    std::vector<std::string> names;
    if (buffer->GetFrameCount() == 0)
        return names;
    const I_Frame* first = buffer->GetFrame(0);
    for (unsigned int c : typedScalarIndices(first))
    {
        std::string name = first->GetComponentName(static_cast<int>(c));
        if (!(enabledFlags && name == ComponentNames::EnabledFlags))
            names.push_back(std::move(name));
    }
    return names;
}

//! Writes the record "TS:isValid" of one-choice vector files: unsigned 16-bit, 1 for
//! every enabled grid point and 0 for every disabled one, read from the frames.
void writeEnabledFlagsRecord(const I_Buffer* buffer, unsigned int frameCount, FileWriter& writer,
                             BufferPackType_t packType)
{
    const I_Frame* first = buffer->GetFrameCount() > 0 ? buffer->GetFrame(0) : nullptr;
    if (first == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't store the enabled flags of a buffer without frames."));
    TypedScalarRecordHead head;
    head.sizeX = first->GetSizeX();
    head.sizeY = first->GetSizeY();
    head.sizeZ = first->GetSizeZ();
    head.frames = frameCount;
    head.frameBound = true;
    head.elementCode = BUFFER_FORMAT_WORD;
    head.name = storedNameOf(ComponentNames::EnabledFlags);
    head.scaleX = SCScale(first->GetScaleX());
    head.scaleY = SCScale(first->GetScaleY());
    head.scaleZ = SCScale(first->GetScaleZ());
    // The intensity scale that a new component has.
    head.scaleI = SCScale(Hn::LinearScale(1.0, 0.0, QStringLiteral("counts"), QString()));

    const std::uint64_t planeElements = std::uint64_t(head.sizeX) * head.sizeY;
    std::vector<unsigned char> data =
        recordData(planeElements * head.sizeZ * frameCount * 2, "Out of memory when writing typed scalar data.");
    for (unsigned int f = 0; f < std::min(frameCount, buffer->GetFrameCount()); ++f)
    {
        const auto* frame = dynamic_cast<const I_FrameVector*>(buffer->GetFrame(f));
        if (frame == nullptr)
            continue;
        for (unsigned int z = 0; z < std::min(head.sizeZ, frame->GetSizeZ()); ++z)
        {
            C_VectorPlaneAccess access(frame, z);
            unsigned char* plane = data.data() + (std::size_t(f) * head.sizeZ + z) * planeElements * 2;
            for (unsigned int y = 0; y < std::min(head.sizeY, frame->GetSizeY()); ++y)
                for (unsigned int x = 0; x < std::min(head.sizeX, frame->GetSizeX()); ++x)
                    if (access.IsEnabled(x, y))
                        storeLE<std::uint16_t>(plane + (std::size_t(y) * head.sizeX + x) * 2, 1);
        }
    }
    writeRecord(writer, head, packType, data);
}

//! Writes a record section: the count, the records of the components, with enabledFlags
//! that of the enabled flags, then those of the global typed scalars.
void writeRecordSection(const I_Buffer* buffer, unsigned int frameCount, FileWriter& writer, BufferPackType_t packType,
                        const std::vector<std::string>& components, bool enabledFlags)
{
    const std::vector<std::string> globals = globalTypedScalarNames(buffer);
    writer.value<std::uint32_t>(static_cast<std::uint32_t>(components.size() + globals.size() + (enabledFlags ? 1 : 0)),
                                WriteFailed);
    // Frame 0's components first (the enabled flags among them), then the globals.
    for (const std::string& name : components)
        writeRecord(buffer, frameCount, writer, name, RecordKind::Component, packType);
    if (enabledFlags)
        writeEnabledFlagsRecord(buffer, frameCount, writer, packType);
    for (const std::string& name : globals)
        writeRecord(buffer, frameCount, writer, name, RecordKind::Global, packType);
}

void writePlaneRecord(FileWriter& writer, const I_Frame* frame, int plane, const std::string& name,
                      BufferPackType_t packType)
{
    TypedScalarPlaneHead head;
    head.name = storedNameOf(name);
    const int component = frame->GetComponentIndex(name);
    if (component < 0)
        RTE_THROW(RTE::Exception, QStringLiteral("Typed scalar of name ") + QString::fromLatin1(head.name) +
                                      QStringLiteral(" does not exist."));
    const E_DataType type = frame->GetComponentType(component);
    if (!storedElementCode(type))
        throwUnsupported(head.name);
    const I_PlaneBase* data = frame->GetComponentPlane(component, static_cast<unsigned int>(plane));
    if (data == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't write plane of typed scalar."));
    head.scale = SCScale(frame->GetComponentScale(component));
    head.elementCode = *storedElementCode(type);
    head.packType = packType;
    // Unsigned bytes and unsigned ints are stored as unsigned 16-bit values.
    const void* values = const_cast<I_PlaneBase*>(data)->GetDataPointer();
    std::vector<unsigned char> words;
    if (!isPlaneRecordType(type))
    {
        words = recordData(std::uint64_t(data->GetSizeX()) * data->GetSizeY() * 2u,
                           "Out of memory when writing typed scalar data.");
        copyPlaneToRecord(*data, words.data(), data->GetSizeX(), data->GetSizeY(), head.name);
        values = words.data();
    }
    WriteTypedScalarPlaneHead(writer, head);
    const std::uint64_t length = std::uint64_t(data->GetSizeX()) * data->GetSizeY() * storedElementBytes(type);
    if (writeBlock(writer, values, length, packType, data->GetSizeX(), false, false) != 0)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't write plane of typed scalar."));
}

//! Writes a plane section and returns the position of its table.
std::uint64_t writePlaneSection(const I_Buffer* buffer, unsigned int frameCount, FileWriter& writer,
                                BufferPackType_t packType)
{
    const I_Frame* first = buffer->GetFrameCount() > 0 ? buffer->GetFrame(0) : nullptr;
    const std::vector<unsigned int> indices = typedScalarIndices(first);
    const unsigned int sizeZ = first != nullptr ? first->GetSizeZ() : 0;
    std::vector<std::uint64_t> table;
    table.reserve(std::size_t(indices.size()) * frameCount * sizeZ);
    for (unsigned int c : indices)
    {
        const std::string name = first->GetComponentName(static_cast<int>(c));
        for (unsigned int f = 0; f < frameCount; ++f)
            for (unsigned int z = 0; z < sizeZ; ++z)
            {
                table.push_back(writer.position());
                writePlaneRecord(writer, buffer->GetFrame(f), static_cast<int>(z), name, packType);
            }
    }
    return WriteTypedScalarPlaneTable(writer, static_cast<std::uint32_t>(indices.size()), table);
}

//! The entries of a frame-scale or Unicode-scale section: per component of `indices` the
//! index (the one of `fileIndices` when given) and its scale in each frame.
std::vector<TypedScalarScaleEntry> perFrameEntries(const I_Buffer* buffer, unsigned int frameCount,
                                                   const std::vector<unsigned int>& indices,
                                                   const std::vector<unsigned int>& fileIndices)
{
    RTE_CHECK_ARGUMENT(fileIndices.empty() || fileIndices.size() == indices.size());
    std::vector<TypedScalarScaleEntry> entries(indices.size());
    for (std::size_t k = 0; k < indices.size(); ++k)
    {
        const unsigned int c = indices[k];
        entries[k].componentIndex = static_cast<std::int32_t>(fileIndices.empty() ? c : fileIndices[k]);
        for (unsigned int i = 0; i < frameCount; ++i)
            entries[k].scales.push_back(componentScale(buffer->GetFrame(i), buffer->GetFrame(0), c));
    }
    return entries;
}

void writeFrameScales(const I_Buffer* buffer, unsigned int frameCount, FileWriter& writer,
                      const std::vector<unsigned int>& indices, const std::vector<unsigned int>& fileIndices)
{
    WriteFrameScaleSection(writer, perFrameEntries(buffer, frameCount, indices, fileIndices));
}

void writeUnicodeScales(const I_Buffer* buffer, unsigned int frameCount, FileWriter& writer,
                        const std::vector<unsigned int>& indices, const std::vector<unsigned int>& fileIndices)
{
    WriteUnicodeScaleSection(writer, perFrameEntries(buffer, frameCount, indices, fileIndices));
}

void readFrameScales(const I_Buffer* buffer, FileReader& reader, const EntryTarget& target)
{
    readPerFrameEntries(buffer, reader, target, [](FileReader& entries, I_Frame* frame, int, int component) {
        const SCScale scale = readScaleRecord(entries);
        if (component >= 0)
            frame->SetComponentScale(component, scale);
    });
}

void readUnicodeScales(const I_Buffer* buffer, FileReader& reader, const EntryTarget& target)
{
    readPerFrameEntries(buffer, reader, target, [](FileReader& entries, I_Frame* frame, int index, int component) {
        // Two length fields at least.
        if (entries.remaining() < 8)
            IM7_THROW_DAMAGED(entries, SectionEnds);
        const QString unit = readUnicodeText(entries);
        const QString description = readUnicodeText(entries);
        if (component < 0)
        {
            // An index of a frame's component that is no typed scalar is passed over.
            if (index >= 0 && hasComponent(frame, static_cast<unsigned int>(index)))
                return;
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Could not find component with index %1 in frame!").arg(index));
        }
        Hn::LinearScale scale = frame->GetComponentScale(component);
        scale.setUnit(unit);
        scale.setDescription(description);
        frame->SetComponentScale(component, scale);
    });
}

//! Reads one typed-scalar record; notes the typed scalar in `read` when given.
void readRecord(I_Buffer* buffer, FileReader& reader, BufferPackType_t packType,
                std::vector<TypedScalarOfFile>* read = nullptr)
{
    const TypedScalarRecordHead head = TypedScalarRecordHead::read(reader);
    const std::string name = ComponentNames::TypedScalarComponent(head.name);
    const BufferFormatInfo& format = bufferFormatOf(head.elementCode);
    const E_DataType type = dataTypeOf(format.element);
    if (read != nullptr)
        read->push_back({head.name, format.element, head.frameBound});
    if (head.frameBound && !isPlaneRecordType(type))
        RTE_THROW(RTE::Exception, QStringLiteral("TypedScalar_ReadSingle: Can't read data type ") +
                                      QString::number(static_cast<int>(type)));
    // Frame-bound data are those of the frames, which exist already with these sizes.
    if (head.frameBound)
    {
        if (head.frames != buffer->GetFrameCount())
            IM7_THROW_DAMAGED(reader, TypedScalarRecordDoesNotFit);
        for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
        {
            const I_Frame* frame = buffer->GetFrame(f);
            if (frame->GetSizeX() != head.sizeX || frame->GetSizeY() != head.sizeY || frame->GetSizeZ() != head.sizeZ)
                IM7_THROW_DAMAGED(reader, TypedScalarRecordDoesNotFit);
        }
    }
    const auto recordPackType = packType != BUFFER_PACK_NONE
                                    ? static_cast<BufferPackType_t>(reader.value<std::int32_t>(SectionEnds))
                                    : BUFFER_PACK_NONE;
    const std::uint64_t elementSize = format.elementBytes();
    const std::uint64_t length = head.dataLength(reader, format.planesPerPoint * format.elementBytes());
    checkUnpackedLength(reader, length, recordPackType, SectionEnds);
    std::vector<unsigned char> data =
        recordData(length, "TypedScalar_ReadSingle: Out of memory when reading typed scalar data.");
    readBlock(reader, data.data(), length, recordPackType,
              static_cast<int>(std::min<std::uint32_t>(head.sizeX, INT_MAX)), true, false);

    const std::uint64_t planeElements = std::uint64_t(head.sizeX) * head.sizeY;
    if (head.frameBound)
    {
        for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
        {
            I_Frame* frame = buffer->GetFrame(f);
            // A component of that name and another type is replaced.
            CreateTypedScalarInFrame(frame, head.name, type);
            const int component = frame->GetComponentIndex(name);
            frame->SetComponentScale(component, head.scaleI);
            for (unsigned int z = 0; z < head.sizeZ; ++z)
            {
                I_PlaneBase* plane = frame->GetComponentPlane(component, z);
                const std::size_t bytes = planeElements * elementSize;
                std::memcpy(plane->GetDataPointer(), data.data() + (std::size_t(f) * head.sizeZ + z) * bytes, bytes);
            }
        }
        return;
    }
    I_AttributeVolume* volume =
        buffer->CreateAttributeVolume(name, head.sizeX, head.sizeY, head.sizeZ, head.frames, type);
    I_PlaneBase* plane = volume != nullptr ? volume->GetPlane() : nullptr;
    if (plane == nullptr)
        return;
    // A record of no elements leaves an empty volume: there is nothing to copy.
    if (const std::size_t bytes = planeElements * head.sizeZ * head.frames * GetDataTypeSize(type); bytes != 0)
        std::memcpy(plane->GetDataPointer(), data.data(), bytes);
    volume->SetScaleX(head.scaleX);
    volume->SetScaleY(head.scaleY);
    volume->SetScaleZ(head.scaleZ);
    volume->SetScaleI(head.scaleI);
}

void readRecordSection(I_Buffer* buffer, FileReader& reader, BufferPackType_t packType,
                       std::vector<TypedScalarOfFile>* read = nullptr)
{
    const std::uint32_t count = readSectionCount(reader);
    for (std::uint32_t i = 0; i < count; ++i)
        readRecord(buffer, reader, packType, read);
}

//! Reads a plane section; notes its typed scalars (those of the first frame and plane)
//! in `read` when given.
void readPlaneSection(I_Buffer* buffer, FileReader& reader, std::vector<TypedScalarOfFile>* read = nullptr)
{
    const std::uint32_t count = readSectionCount(reader);
    const unsigned int frameCount = buffer->GetFrameCount();
    if (count == 0 || frameCount == 0)
        return;
    const unsigned int sizeZ = buffer->GetFrame(0)->GetSizeZ();
    const std::vector<std::uint64_t> table =
        readPositionTable(reader, saturatingProduct({count, frameCount, sizeZ}), SectionEnds);
    std::size_t entry = 0;
    for (std::uint32_t k = 0; k < count; ++k)
        for (unsigned int f = 0; f < frameCount; ++f)
            for (unsigned int z = 0; z < sizeZ; ++z)
            {
                reader.seek(table[entry++]);
                const TypedScalarPlaneHead head = TypedScalarPlaneHead::read(reader);
                const std::string name = ComponentNames::TypedScalarComponent(head.name);
                const BufferFormatInfo& format = bufferFormatOf(head.elementCode);
                const E_DataType type = dataTypeOf(format.element);
                if (read != nullptr && f == 0 && z == 0)
                    read->push_back({head.name, format.element, true});
                I_Frame* frame = buffer->GetFrame(f);
                int component = frame->GetComponentIndex(name);
                if (component < 0)
                    component = frame->AddComponent(name, type, {});
                // Also a component the frame had already ("TS:Peak ratio") takes the stored scale.
                if (component >= 0)
                    frame->SetComponentScale(component, head.scale);
                I_PlaneBase* plane = frame->GetComponentPlane(component, z);
                // The plane takes the record's elements only when it holds elements of its type.
                if (plane == nullptr || frame->GetComponentType(component) != type)
                    IM7_THROW_DAMAGED(reader, TypedScalarRecordDoesNotFit);
                const std::uint64_t length =
                    std::uint64_t(plane->GetSizeX()) * plane->GetSizeY() * format.elementBytes();
                checkUnpackedLength(reader, length, head.packType, SectionEnds);
                readBlock(reader, plane->GetDataPointer(), length, head.packType, static_cast<int>(plane->GetSizeX()),
                          false, false);
            }
}

//! For each of frame 0's typed-scalar `indices`, the component index by which the file
//! names it: the one it has in the frames that the reader makes of the records written
//! (the typed-scalar components of frame 0 in their order, with enabledFlags followed by
//! "TS:isValid"). Unsigned bytes and unsigned ints are written as unsigned 16-bit values.
std::vector<unsigned int> indicesAfterReading(const I_Buffer* buffer, BufferFormat_t format, bool masks,
                                              bool enabledFlags, const std::vector<unsigned int>& indices)
{
    const I_Frame* first = buffer->GetFrame(0);
    std::vector<TypedScalarOfFile> records;
    for (const std::string& name : typedScalarRecordNames(buffer, enabledFlags))
    {
        const E_DataType type = first->GetComponentType(first->GetComponentIndex(name));
        const std::optional<BufferFormat_t> code = storedElementCode(type);
        records.push_back({ComponentNames::WithoutTypedScalarPrefix(name),
                           code ? std::optional<ElementType>(bufferFormatOf(*code).element) : std::nullopt, true});
    }
    if (enabledFlags)
        records.push_back(
            {ComponentNames::WithoutTypedScalarPrefix(ComponentNames::EnabledFlags), ElementType::Word, true});
    const std::vector<std::int64_t> read = typedScalarComponentIndices(bufferFormatOf(format), masks, 0, records);
    std::vector<unsigned int> result;
    result.reserve(indices.size());
    for (unsigned int c : indices)
    {
        const std::string name = ComponentNames::WithoutTypedScalarPrefix(first->GetComponentName(static_cast<int>(c)));
        const auto found = std::find_if(records.begin(), records.end(),
                                        [&name](const TypedScalarOfFile& record) { return record.name == name; });
        // Every index is one of a typed-scalar component of frame 0, so it has a record;
        // another would be numbered past every component.
        result.push_back(found != records.end() ? static_cast<unsigned int>(read[std::size_t(found - records.begin())])
                                                : firstTypedScalarComponent(bufferFormatOf(format), masks) +
                                                      static_cast<unsigned int>(records.size()));
    }
    return result;
}
} // namespace

// ---- Masks ----

void ReadMask(I_Buffer* buffer, FILE* file, int sizeX, int sizeY, int sizeZ, int frameCount, long long maskPosition,
              long long packedMaskPosition)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    const QString noFit = QStringLiteral("Mask section does not fit the frames.");
    if (sizeX < 0 || sizeY < 0 || sizeZ < 0 || frameCount < 0 || maskPosition < 0 || packedMaskPosition < 0)
        RTE_THROW(RTE::Exception, noFit);
    FileReader reader(file, "mask");
    ReadMask(buffer, reader, unsigned(sizeX), unsigned(sizeY), unsigned(sizeZ), unsigned(frameCount),
             std::uint64_t(maskPosition), std::uint64_t(packedMaskPosition));
}

void ReadMask(I_Buffer* buffer, FileReader& reader, unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ,
              unsigned int frameCount, std::uint64_t maskPosition, std::uint64_t packedMaskPosition)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr);
    // The mask covers frames that exist with these sizes, so that its bytes are as many
    // as the pixels already held in memory.
    const QString noFit = QStringLiteral("Mask section does not fit the frames.");
    if (frameCount > buffer->GetFrameCount())
        RTE_THROW(RTE::Exception, noFit);
    for (unsigned int f = 0; f < frameCount; ++f)
    {
        const I_Frame* frame = buffer->GetFrame(f);
        if (frame->GetSizeX() != sizeX || frame->GetSizeY() != sizeY || frame->GetSizeZ() != sizeZ)
            RTE_THROW(RTE::Exception, noFit);
    }
    const std::uint64_t frameBytes = std::uint64_t(sizeX) * sizeY * sizeZ;
    const std::uint64_t total = frameBytes * frameCount;
    if (frameBytes != 0 && total / frameBytes != frameCount)
        RTE_THROW(RTE::Exception, noFit);

    const char* before = reader.enter("mask");
    if (maskPosition != 0)
    {
        reader.seek(maskPosition);
        if (total > reader.remaining())
            IM7_THROW_DAMAGED(reader, SectionEnds);
    }
    // A packed section unpacks over the bytes of the plain one (zeros without it), all
    // frames in one piece; the plain section alone is read slice by slice into the masks.
    const bool plainOnly = maskPosition != 0 && packedMaskPosition == 0;
    const auto coverTail = [&] { passMaskTail(reader, total, sizeX); };
    std::vector<unsigned char> unpacked;
    if (!plainOnly)
    {
        unpacked.resize(static_cast<std::size_t>(total), 0);
        if (maskPosition != 0)
        {
            reader.read(unpacked.data(), total, SectionEnds);
            coverTail();
        }
        if (packedMaskPosition != 0)
        {
            reader.enter("packed mask");
            reader.seek(packedMaskPosition);
            readPackedMask(reader, unpacked.data(), unpacked.size());
            coverTail();
        }
    }

    const std::uint64_t planeSize = std::uint64_t(sizeX) * sizeY;
    for (unsigned int f = 0; f < frameCount; ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        const bool withoutValues = createMaskToOverwrite(frame);
        unsigned int z = 0;
        try
        {
            for (; z < sizeZ; ++z)
                setMaskSlice(frame, z, [&](unsigned char* bytes) {
                    if (planeSize == 0)
                        return;
                    if (plainOnly)
                        reader.read(bytes, planeSize, SectionEnds);
                    else
                        std::memcpy(bytes, unpacked.data() + std::size_t(f) * frameBytes + std::size_t(z) * planeSize,
                                    static_cast<std::size_t>(planeSize));
                });
        }
        catch (...)
        {
            // The slices of a new mask that the read did not reach hold no values yet: all
            // valid, as CreateMask makes them.
            const int index = frame->GetComponentIndex(I_Frame::COMPONENT_MASK);
            for (; withoutValues && index >= 0 && z < sizeZ; ++z)
                if (I_PlaneBase* plane = frame->GetComponentPlane(index, z))
                    plane->SetConstantValueBase(1.0);
            throw;
        }
    }
    if (plainOnly)
        coverTail();
    reader.enter(before);
    deleteZeroValueAttribute(buffer, frameCount);
}

PackedMaskWriter::PackedMaskWriter(FileWriter& writer, std::uint64_t length, unsigned int columns)
    : m_writer(writer), m_length(length),
      m_remainder(
          blockShape(length, int(std::min<unsigned int>(columns, std::numeric_limits<int>::max())), true).remainder)
{
    m_writer.value<std::uint32_t>(BUFFER_PACK_ZLIB, MaskWriteFailed);
    m_block = std::make_unique<DataBlockWriter>(writer, length, BUFFER_PACK_ZLIB, columns);
}

PackedMaskWriter::~PackedMaskWriter() = default;

void PackedMaskWriter::write(const unsigned char* bytes, std::uint64_t size)
{
    m_block->write(bytes, size);
    // Only the last bytes of the mask are written again after the block.
    const std::uint64_t end = m_written + size;
    m_written = end;
    if (end <= m_length - std::min(m_remainder, m_length))
        return;
    const std::uint64_t tailStart = m_length - m_remainder;
    const std::uint64_t from = std::max(tailStart, end - size);
    const std::uint64_t upTo = std::min(end, m_length);
    m_tail.resize(static_cast<std::size_t>(m_remainder));
    if (from < upTo)
        std::memcpy(m_tail.data() + (from - tailStart), bytes + (from - (end - size)),
                    static_cast<std::size_t>(upTo - from));
}

int PackedMaskWriter::finish()
{
    const int result = m_block->finish();
    if (result != 0)
        return result;
    m_tail.resize(static_cast<std::size_t>(m_remainder));
    m_writer.write(m_tail.data(), m_tail.size(), MaskWriteFailed);
    return 0;
}

void Mask_CreateFromZeroAttribute(I_Buffer* buffer)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr);
    const QString bufferText = C_BufferAttributes(buffer).GetString(Attr::displayReplaceByZero);
    const double bufferZero = zeroValue(bufferText);
    for (unsigned int i = 0; i < buffer->GetFrameCount(); ++i)
    {
        auto* image = dynamic_cast<I_FrameImage*>(buffer->GetFrame(i));
        if (image == nullptr)
            continue;
        const QString frameText = C_FrameAttributes(image).GetString(Attr::displayReplaceByZero);
        if (frameText.isEmpty() && bufferText.isEmpty())
            continue;
        const double zero = frameText.isEmpty() ? bufferZero : zeroValue(frameText);
        const unsigned int sizeX = image->GetSizeX();
        const unsigned int sizeY = image->GetSizeY();
        std::unique_ptr<bool[]> valid(new bool[std::size_t(sizeX) * sizeY]);
        image->CreateMask();
        for (unsigned int z = 0; z < image->GetSizeZ(); ++z)
        {
            // A NaN pixel differs from every value: it is valid.
            if (!markOtherThan(image->GetDataType(), image->GetRawPointer(z), std::size_t(sizeX) * sizeY, zero,
                               valid.get()))
                for (unsigned int y = 0; y < sizeY; ++y)
                    for (unsigned int x = 0; x < sizeX; ++x)
                        valid[std::size_t(y) * sizeX + x] = image->GetPixelDouble(x, y, z) != zero;
            MaskOp::SetMaskFromBoolArray(image, z, valid.get());
        }
    }
    deleteZeroValueAttribute(buffer, buffer->GetFrameCount());
}

// ---- Typed scalars: which there are ----

bool HasTypedScalars(const I_Buffer* buffer)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr);
    if (buffer->GetFrameCount() > 0 && !typedScalarIndices(buffer->GetFrame(0)).empty())
        return true;
    for (const auto& [name, attribute] : buffer->GetAttributes())
        if (name.starts_with(ComponentNames::TypedScalarPrefix))
            return true;
    return false;
}

bool IsComponentUsedAsTypedScalar(const I_Frame* frame, unsigned int index)
{
    if (!hasComponent(frame, index))
        return false;
    const E_DataType type = frame->GetComponentType(static_cast<int>(index));
    return storedElementCode(type) && frame->IsOptionalComponent(static_cast<int>(index));
}

// ---- Scale records and scale sections ----

void WriteScaleRecord(FILE* file, const Hn::LinearScale& scale)
{
    std::string bytes;
    appendScaleRecord(bytes, scale);
    FileWriter(file).write(bytes, WriteFailed);
}

SCScale ReadScaleRecord(FILE* file)
{
    FileReader reader(file, "scale record");
    return readScaleRecord(reader);
}

std::vector<unsigned int> TypedScalarsWithDifferentFrameScales(const I_Buffer* buffer)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr);
    if (buffer->GetFrameCount() < 2)
        return {};
    const I_Frame* first = buffer->GetFrame(0);
    return typedScalarsWhereSomeFrame(*buffer, 1, [first](const Hn::LinearScale& scale, unsigned int c) {
        return scale != first->GetComponentScale(static_cast<int>(c));
    });
}

void TypedScalars_WriteFrameScales(const I_Buffer* buffer, unsigned int frameCount, FILE* file,
                                   const std::vector<unsigned int>& indices,
                                   const std::vector<unsigned int>& fileIndices)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    FileWriter writer(file);
    writeFrameScales(buffer, frameCount, writer, indices, fileIndices);
}

std::vector<unsigned int> TypedScalarsWithUnicodeScales(const I_Buffer* buffer)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr);
    return typedScalarsWhereSomeFrame(*buffer, 0, [](const Hn::LinearScale& scale, unsigned int) {
        return IM7Attributes::isUnicodeString(scale.getUnit()) ||
               IM7Attributes::isUnicodeString(scale.getDescription());
    });
}

void TypedScalars_WriteUnicodeScales(const I_Buffer* buffer, unsigned int frameCount, FILE* file,
                                     const std::vector<unsigned int>& indices,
                                     const std::vector<unsigned int>& fileIndices)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    FileWriter writer(file);
    writeUnicodeScales(buffer, frameCount, writer, indices, fileIndices);
}

void TypedScalars_ReadFrameScales(const I_Buffer* buffer, FILE* file)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    FileReader reader(file, "typed-scalar frame scales");
    readFrameScales(buffer, reader, EntryTarget());
}

void TypedScalars_ReadUnicodeScales(const I_Buffer* buffer, FILE* file)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    FileReader reader(file, "typed-scalar Unicode scales");
    readUnicodeScales(buffer, reader, EntryTarget());
}

// ---- Sections written from other sources than buffers ----

namespace
{
//! Writes a section of entries of a component index and one item per frame, appended by
//! appendItem(bytes, scale).
template <typename AppendItem>
void writeScaleEntries(FileWriter& writer, const std::vector<TypedScalarScaleEntry>& entries, AppendItem appendItem)
{
    std::string bytes;
    appendSectionCount(bytes, static_cast<std::uint32_t>(entries.size()));
    for (const TypedScalarScaleEntry& entry : entries)
    {
        appendLE<std::int32_t>(bytes, entry.componentIndex);
        for (const Hn::LinearScale& scale : entry.scales)
            appendItem(bytes, scale);
    }
    writer.write(bytes, WriteFailed);
}
} // namespace

void WriteFrameScaleSection(FileWriter& writer, const std::vector<TypedScalarScaleEntry>& entries)
{
    writeScaleEntries(writer, entries,
                      [](std::string& bytes, const Hn::LinearScale& scale) { appendScaleRecord(bytes, scale); });
}

void WriteUnicodeScaleSection(FileWriter& writer, const std::vector<TypedScalarScaleEntry>& entries)
{
    writeScaleEntries(writer, entries, [](std::string& bytes, const Hn::LinearScale& scale) {
        appendUnicodeText(bytes, scale.getUnit());
        appendUnicodeText(bytes, scale.getDescription());
    });
}

void WriteTypedScalarRecordHead(FileWriter& writer, const TypedScalarRecordHead& head, int packType)
{
    std::string bytes;
    head.encode(bytes);
    if (packType != BUFFER_PACK_NONE)
        appendLE<std::int32_t>(bytes, packType);
    writer.write(bytes, WriteFailed);
}

void WriteTypedScalarPlaneHead(FileWriter& writer, const TypedScalarPlaneHead& head)
{
    std::string bytes;
    head.encode(bytes);
    writer.write(bytes, WriteFailed);
}

std::uint64_t WriteTypedScalarPlaneTable(FileWriter& writer, std::uint32_t count,
                                         const std::vector<std::uint64_t>& positions)
{
    const std::uint64_t position = writer.position();
    std::string bytes;
    appendSectionCount(bytes, count);
    appendPositionTable(bytes, positions);
    writer.write(bytes, WriteFailed);
    return position;
}

int TypedScalarRecordPackType(int requestedPackType, int dataPackType)
{
    const int packType = requestedPackType == BUFFER_PACK_IMX_PARALLEL ? BUFFER_PACK_IMX_PARALLEL : dataPackType;
    return isFixedBitsPackType(packType) ? BUFFER_PACK_ZLIB : packType;
}

// ---- Typed-scalar records ----

void TypedScalar_Write(const I_Buffer* buffer, unsigned int frameCount, FILE* file, BufferPackType_t packType,
                       bool enabledFlags)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    FileWriter writer(file);
    writeRecordSection(buffer, frameCount, writer, packType, typedScalarRecordNames(buffer, enabledFlags),
                       enabledFlags);
}

void TypedScalar_WriteSingle(const I_Buffer* buffer, unsigned int frameCount, FILE* file, const std::string& name,
                             BufferPackType_t packType)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    FileWriter writer(file);
    writeRecord(buffer, frameCount, writer, name, RecordKind::Global, packType);
}

std::uint64_t TypedScalar_WriteAllPlanes(const I_Buffer* buffer, unsigned int frameCount, FILE* file,
                                         BufferPackType_t packType)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    FileWriter writer(file);
    return writePlaneSection(buffer, frameCount, writer, packType);
}

void TypedScalar_WriteSinglePlane(FILE* file, const I_Frame* frame, int plane, const std::string& name,
                                  BufferPackType_t packType)
{
    RTE_CHECK_ARGUMENT(file != nullptr && frame != nullptr);
    FileWriter writer(file);
    writePlaneRecord(writer, frame, plane, name, packType);
}

void TypedScalar_Read(I_Buffer* buffer, FILE* file, BufferPackType_t packType)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    FileReader reader(file, "typed scalars");
    readRecordSection(buffer, reader, packType);
}

void TypedScalar_ReadSingle(I_Buffer* buffer, FILE* file, BufferPackType_t packType)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    FileReader reader(file, "typed-scalar record");
    readRecord(buffer, reader, packType);
}

void TypedScalar_ReadAllPlanes(I_Buffer* buffer, FILE* file)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    FileReader reader(file, "typed-scalar planes");
    readPlaneSection(buffer, reader);
}

// ---- The typed-scalar sections of a file ----

void ReadTypedScalarSections(I_Buffer* buffer, FileReader& reader, const OffsetTable& table, int typedScalarPackType,
                             const BufferFormatInfo& format, bool masks, unsigned int extraPlanes)
{
    const char* before = reader.section();
    // Moves to a section that the file has.
    const auto at = [&reader](std::uint64_t position, const char* section) {
        if (position == 0)
            return false;
        reader.enter(section);
        reader.seek(position);
        return true;
    };
    std::vector<TypedScalarOfFile> read;
    if (at(table.typedScalarPlanes, "typed-scalar planes"))
        readPlaneSection(buffer, reader, &read);
    if (at(table.typedScalars, "typed scalars"))
        readRecordSection(buffer, reader, BUFFER_PACK_NONE, &read);
    // Packed records carry their own pack type; the header's code only tells that they
    // are packed, so a file that records 0 there still reads them as packed.
    if (at(table.packedTypedScalars, "packed typed scalars"))
        readRecordSection(
            buffer, reader,
            typedScalarPackType != 0 ? static_cast<BufferPackType_t>(typedScalarPackType) : BUFFER_PACK_ZLIB, &read);
    // The scale sections name the typed scalars by the component indices the file gives them.
    const EntryTarget target(format, masks, extraPlanes, std::move(read));
    if (at(table.typedScalarFrameScales, "typed-scalar frame scales"))
        readFrameScales(buffer, reader, target);
    if (at(table.typedScalarUnicodeScales, "typed-scalar Unicode scales"))
        readUnicodeScales(buffer, reader, target);
    reader.enter(before);
}

void CheckTypedScalarsStorable(const I_Buffer* buffer, unsigned int frameCount)
{
    const I_Frame* first = buffer != nullptr && buffer->GetFrameCount() > 0 ? buffer->GetFrame(0) : nullptr;
    if (first == nullptr)
        return;
    for (unsigned int c : typedScalarIndices(first))
    {
        const std::string name = first->GetComponentName(static_cast<int>(c));
        const std::string storedName = storedNameOf(name);
        for (unsigned int f = 0; f < std::min(frameCount, buffer->GetFrameCount()); ++f)
        {
            const I_Frame* frame = buffer->GetFrame(f);
            const int component = frame->GetComponentIndex(name);
            if (component < 0)
                continue;
            if (!storedElementCode(frame->GetComponentType(component)))
                throwUnsupported(storedName);
            for (unsigned int z = 0; z < frame->GetSizeZ(); ++z)
                if (const I_PlaneBase* plane = frame->GetComponentPlane(component, z))
                    checkFitsWords(*plane, storedName);
        }
    }
    for (const std::string& name : globalTypedScalarNames(buffer))
    {
        const std::string storedName = storedNameOf(name);
        const C_TypedScalarGlobal global(const_cast<I_Buffer*>(buffer), storedName);
        if (const I_PlaneBase* plane = global.GetPlaneWithVolumeData())
        {
            if (!storedElementCode(plane->GetDataType()))
                throwUnsupported(storedName);
            checkFitsWords(*plane, storedName);
        }
    }
}

void WriteTypedScalarSections(const I_Buffer* buffer, unsigned int frameCount, FileWriter& writer,
                              BufferFormat_t format, bool planeTable, bool masks, int dataPackType, int recordPackType,
                              bool enabledFlags, OffsetTable& table)
{
    if (!HasTypedScalars(buffer) && !enabledFlags)
        return;
    const auto packType = static_cast<BufferPackType_t>(recordPackType);
    if (planeTable)
    {
        table.typedScalarPlanes = writePlaneSection(buffer, frameCount, writer, packType);
        // The plane section holds only frame-bound typed scalars: the global ones follow
        // in a record section, which the reader reads in either mode.
        const bool packed = dataPackType != BUFFER_PACK_NONE;
        if (!globalTypedScalarNames(buffer).empty())
        {
            (packed ? table.packedTypedScalars : table.typedScalars) = writer.position();
            writeRecordSection(buffer, frameCount, writer, packed ? packType : BUFFER_PACK_NONE, {}, false);
        }
    }
    else if (dataPackType == BUFFER_PACK_NONE)
    {
        table.typedScalars = writer.position();
        writeRecordSection(buffer, frameCount, writer, BUFFER_PACK_NONE, typedScalarRecordNames(buffer, enabledFlags),
                           enabledFlags);
    }
    else
    {
        table.packedTypedScalars = writer.position();
        writeRecordSection(buffer, frameCount, writer, packType, typedScalarRecordNames(buffer, enabledFlags),
                           enabledFlags);
    }
    // The scale sections name components by the index the reader gives them. Plane
    // records carry each frame's scale, but only as Latin-1 text: units and descriptions
    // beyond it need the Unicode-scale section in either mode.
    if (const std::vector<unsigned int> indices = TypedScalarsWithDifferentFrameScales(buffer);
        !planeTable && !indices.empty())
    {
        table.typedScalarFrameScales = writer.position();
        writeFrameScales(buffer, frameCount, writer, indices,
                         indicesAfterReading(buffer, format, masks, enabledFlags, indices));
    }
    if (const std::vector<unsigned int> indices = TypedScalarsWithUnicodeScales(buffer); !indices.empty())
    {
        table.typedScalarUnicodeScales = writer.position();
        writeUnicodeScales(buffer, frameCount, writer, indices,
                           indicesAfterReading(buffer, format, masks, enabledFlags, indices));
    }
}
} // namespace BufferApi::IM7MasksTypedScalars
