#include "Buffer2File.IM7/IM7MasksTypedScalars.h"

#include "Buffer2File.IM7/IM7Attributes.h"
#include "Buffer2File.IM7/IM7Bytes.h"
#include "Buffer2File.IM7/LeadingNumbers.h"

#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVector.h"
#include "Core/Buffer/MaskOp.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Buffer/VectorAccess.h"
#include "Core/Common/Compression.h"
#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"
#include "Utils/StringConversion.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace BufferApi::IM7MasksTypedScalars
{
namespace
{
using IM7Bytes::appendValue;
using IM7Bytes::FileReader;

//! The typed scalar that carries the enabled flags of one-choice vector files.
const std::string enabledFlagsName = "TS:isValid";

//! The text attribute whose value marks invalid pixels in files without mask section.
const std::string zeroValueAttribute = "DisplayReplaceByZero";

QString sectionEnds()
{
    return QStringLiteral("Section of the IM7 file ends before its data.");
}

QString writeFailed()
{
    return QStringLiteral("Could not write the typed-scalar sections.");
}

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

void appendScaleRecord(std::string& bytes, const Hn::LinearScale& scale)
{
    // The whole text, however long unit and description are, and one more zero byte.
    const std::string text = SCScale(scale).ToZeroSeparated();
    if (text.size() >= std::size_t(std::numeric_limits<std::int32_t>::max()))
        RTE_THROW(RTE::Exception, QStringLiteral("Scale text too long for the file."));
    appendValue<std::int32_t>(bytes, static_cast<std::int32_t>(text.size()));
    bytes += text;
    bytes += '\0';
}

SCScale readScaleRecord(FileReader& reader)
{
    SCScale scale;
    const auto length = reader.value<std::int32_t>(sectionEnds());
    if (length <= 0)
        return scale;
    const std::uint64_t size = std::uint64_t(length) + 1;
    if (size > reader.remaining())
        RTE_THROW(RTE::Exception, sectionEnds());
    std::string text(static_cast<std::size_t>(size), '\0');
    reader.readExact(text.data(), size, sectionEnds());
    scale.Read(text.data(), text.size());
    return scale;
}

//! The count that begins a section; 0 when the file ends before it.
std::uint32_t sectionCount(FileReader& reader)
{
    char raw[4];
    return reader.readSome(raw, sizeof(raw)) == sizeof(raw) ? IM7Bytes::loadValue<std::uint32_t>(raw) : 0;
}

//! Sets mask slice z of the frame from one byte per pixel (0 invalid) that `fill` puts into
//! the memory it is given: the mask plane's own when it holds one byte per pixel.
template <typename Fill>
void setMaskSlice(I_Frame* frame, unsigned int z, Fill fill)
{
    const std::size_t planeSize = std::size_t(frame->GetSizeX()) * frame->GetSizeY();
    const int index = frame->GetComponentIndex(I_Frame::COMPONENT_MASK);
    I_PlaneBase* plane = index >= 0 ? frame->GetComponentPlane(index, z) : nullptr;
    auto* bytes = plane != nullptr && plane->GetDataType() == DT_BYTE && plane->GetSizeX() == frame->GetSizeX()
                          && plane->GetSizeY() == frame->GetSizeY()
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

//! Unpacks the packed mask section at the reader's position into the mask bytes.
void readPackedMask(FileReader& reader, std::vector<unsigned char>& mask)
{
    const auto packType = reader.value<std::uint32_t>(sectionEnds());
    std::uint64_t length = 0;
    std::string codecType;
    if (packType == 2)
    {
        codecType = "Zlib";
        length = reader.value<std::uint32_t>(sectionEnds());
        // A 32-bit 0 announces a 64-bit length, as for every zlib block of these files
        // (packed zlib data are never empty).
        if (length == 0)
            length = reader.value<std::uint64_t>(sectionEnds());
    }
    else if (packType == 20)
    {
        codecType = "LZ4";
        length = reader.value<std::uint64_t>(sectionEnds());
    }
    else
        return; // no other pack type packs masks: the bytes stay as they are
    if (length > reader.remaining() || length > std::numeric_limits<unsigned long>::max())
        RTE_THROW(RTE::Exception, sectionEnds());
    std::vector<unsigned char> packed(static_cast<std::size_t>(length));
    reader.readExact(packed.data(), length, sectionEnds());
    const std::unique_ptr<RTE::I_Compression> codec = RTE::CreateCompression(codecType);
    if (!codec)
        RTE_THROW(RTE::Exception, QStringLiteral("Missing compression plugin ") + QString::fromLatin1(codecType));
    unsigned long unpacked = mask.size();
    const int result = codec->Decompress(packed.data(), packed.size(), mask.data(), unpacked);
    if (result != 0)
        RTE_THROW(RTE::Exception, QString::fromStdString(codec->GetErrorMessage(result)));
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

//! Reads a section of a count and entries of a component index and one item per frame
//! of the buffer; the item reader gets the frame and the index, or -1 when the frame
//! has no component of that index (the item is read all the same).
template <typename ReadItem>
void readPerFrameEntries(const I_Buffer* buffer, FILE* file, ReadItem readItem)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    FileReader reader(file);
    const std::uint32_t count = sectionCount(reader);
    for (std::uint32_t entry = 0; entry < count; ++entry)
    {
        const auto index = reader.value<std::int32_t>(sectionEnds());
        for (unsigned int i = 0; i < buffer->GetFrameCount(); ++i)
        {
            I_Frame* frame = buffer->GetFrame(i);
            const bool known = index >= 0 && hasComponent(frame, static_cast<unsigned int>(index));
            readItem(reader, frame, known ? index : -1);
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
    case DT_BYTE: markOtherThan(static_cast<const unsigned char*>(pixels), count, value, valid); return true;
    case DT_WORD: markOtherThan(static_cast<const unsigned short*>(pixels), count, value, valid); return true;
    case DT_INT32: markOtherThan(static_cast<const int*>(pixels), count, value, valid); return true;
    case DT_UINT32: markOtherThan(static_cast<const unsigned int*>(pixels), count, value, valid); return true;
    case DT_FLOAT: markOtherThan(static_cast<const float*>(pixels), count, value, valid); return true;
    case DT_DOUBLE: markOtherThan(static_cast<const double*>(pixels), count, value, valid); return true;
    default: return false;
    }
}

double zeroValue(const QString& text)
{
    return IM7Text::LeadingDouble(Hn::toStdString(text));
}
} // namespace

void ReadMask(I_Buffer* buffer, FILE* file, int sizeX, int sizeY, int sizeZ, int frameCount, long long maskPosition,
              long long packedMaskPosition)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    // The mask covers frames that exist with these sizes, so that its bytes are as many
    // as the pixels already held in memory.
    const QString noFit = QStringLiteral("Mask section does not fit the frames.");
    if (sizeX < 0 || sizeY < 0 || sizeZ < 0 || frameCount < 0 ||
        static_cast<unsigned int>(frameCount) > buffer->GetFrameCount())
        RTE_THROW(RTE::Exception, noFit);
    for (int f = 0; f < frameCount; ++f)
    {
        const I_Frame* frame = buffer->GetFrame(static_cast<unsigned int>(f));
        if (frame->GetSizeX() != unsigned(sizeX) || frame->GetSizeY() != unsigned(sizeY) ||
            frame->GetSizeZ() != unsigned(sizeZ))
            RTE_THROW(RTE::Exception, noFit);
    }
    const std::uint64_t frameBytes = std::uint64_t(sizeX) * std::uint64_t(sizeY) * std::uint64_t(sizeZ);
    const std::uint64_t total = frameBytes * std::uint64_t(frameCount);
    if (frameBytes != 0 && total / frameBytes != std::uint64_t(frameCount))
        RTE_THROW(RTE::Exception, noFit);

    FileReader reader(file);
    if (maskPosition != 0)
    {
        RTE::FileSystem::SetPosition(file, static_cast<unsigned long long>(maskPosition));
        if (total > reader.remaining())
            RTE_THROW(RTE::Exception, sectionEnds());
    }
    // A packed section unpacks over the bytes of the plain one (zeros without it), all
    // frames in one piece; the plain section alone is read slice by slice into the masks.
    const bool plainOnly = maskPosition != 0 && packedMaskPosition == 0;
    std::vector<unsigned char> unpacked;
    if (!plainOnly)
    {
        unpacked.resize(static_cast<std::size_t>(total), 0);
        if (maskPosition != 0)
            reader.readExact(unpacked.data(), total, sectionEnds());
        if (packedMaskPosition != 0)
        {
            RTE::FileSystem::SetPosition(file, static_cast<unsigned long long>(packedMaskPosition));
            readPackedMask(reader, unpacked);
        }
    }

    const std::uint64_t planeSize = std::uint64_t(sizeX) * std::uint64_t(sizeY);
    for (int f = 0; f < frameCount; ++f)
    {
        I_Frame* frame = buffer->GetFrame(static_cast<unsigned int>(f));
        frame->CreateMask();
        for (int z = 0; z < sizeZ; ++z)
            setMaskSlice(frame, static_cast<unsigned int>(z), [&](unsigned char* bytes) {
                if (planeSize == 0)
                    return;
                if (plainOnly)
                    reader.readExact(bytes, planeSize, sectionEnds());
                else
                    std::memcpy(bytes, unpacked.data() + std::size_t(f) * frameBytes + std::size_t(z) * planeSize,
                                static_cast<std::size_t>(planeSize));
            });
        frame->DeleteAttribute(zeroValueAttribute);
    }
    buffer->DeleteAttribute(zeroValueAttribute);
}

void Mask_CreateFromZeroAttribute(I_Buffer* buffer)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr);
    const QString bufferText = C_BufferAttributes(buffer).GetString(zeroValueAttribute);
    const double bufferZero = zeroValue(bufferText);
    for (unsigned int i = 0; i < buffer->GetFrameCount(); ++i)
    {
        auto* image = dynamic_cast<I_FrameImage*>(buffer->GetFrame(i));
        if (image == nullptr)
            continue;
        const QString frameText = C_FrameAttributes(image).GetString(zeroValueAttribute);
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
    for (unsigned int i = 0; i < buffer->GetFrameCount(); ++i)
        buffer->GetFrame(i)->DeleteAttribute(zeroValueAttribute);
    buffer->DeleteAttribute(zeroValueAttribute);
}

bool HasTypedScalars(const I_Buffer* buffer)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr);
    if (buffer->GetFrameCount() > 0 && !typedScalarIndices(buffer->GetFrame(0)).empty())
        return true;
    for (const auto& [name, attribute] : buffer->GetAttributes())
        if (name.starts_with("TS:"))
            return true;
    return false;
}

bool IsComponentUsedAsTypedScalar(const I_Frame* frame, unsigned int index)
{
    if (!hasComponent(frame, index))
        return false;
    switch (frame->GetComponentType(static_cast<int>(index)))
    {
    case DT_BYTE:
    case DT_DOUBLE:
    case DT_FLOAT:
    case DT_INT32:
    case DT_UINT32:
    case DT_WORD:
        return frame->IsOptionalComponent(static_cast<int>(index));
    default:
        return false;
    }
}

void WriteScaleRecord(FILE* file, const Hn::LinearScale& scale)
{
    std::string bytes;
    appendScaleRecord(bytes, scale);
    IM7Bytes::writeAll(file, bytes, writeFailed());
}

SCScale ReadScaleRecord(FILE* file)
{
    FileReader reader(file);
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
    std::string bytes;
    appendValue<std::uint32_t>(bytes, static_cast<std::uint32_t>(indices.size()));
    RTE_CHECK_ARGUMENT(fileIndices.empty() || fileIndices.size() == indices.size());
    for (std::size_t k = 0; k < indices.size(); ++k)
    {
        const unsigned int c = indices[k];
        appendValue<std::int32_t>(bytes, static_cast<std::int32_t>(fileIndices.empty() ? c : fileIndices[k]));
        for (unsigned int i = 0; i < frameCount; ++i)
            appendScaleRecord(bytes, componentScale(buffer->GetFrame(i), buffer->GetFrame(0), c));
    }
    IM7Bytes::writeAll(file, bytes, writeFailed());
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
    std::string bytes;
    appendValue<std::uint32_t>(bytes, static_cast<std::uint32_t>(indices.size()));
    IM7Bytes::writeAll(file, bytes, writeFailed());
    RTE_CHECK_ARGUMENT(fileIndices.empty() || fileIndices.size() == indices.size());
    for (std::size_t k = 0; k < indices.size(); ++k)
    {
        const unsigned int c = indices[k];
        bytes.clear();
        appendValue<std::int32_t>(bytes, static_cast<std::int32_t>(fileIndices.empty() ? c : fileIndices[k]));
        IM7Bytes::writeAll(file, bytes, writeFailed());
        for (unsigned int i = 0; i < frameCount; ++i)
        {
            const Hn::LinearScale scale = componentScale(buffer->GetFrame(i), buffer->GetFrame(0), c);
            IM7Attributes::WRITE_UNICODE_STRING(file, scale.getUnit());
            IM7Attributes::WRITE_UNICODE_STRING(file, scale.getDescription());
        }
    }
}

void TypedScalars_ReadFrameScales(const I_Buffer* buffer, FILE* file)
{
    readPerFrameEntries(buffer, file, [](FileReader& reader, I_Frame* frame, int index) {
        const SCScale scale = readScaleRecord(reader);
        if (index >= 0)
            frame->SetComponentScale(index, scale);
    });
}

void TypedScalars_ReadUnicodeScales(const I_Buffer* buffer, FILE* file)
{
    readPerFrameEntries(buffer, file, [](FileReader& reader, I_Frame* frame, int index) {
        // Two length fields at least.
        if (reader.remaining() < 8)
            RTE_THROW(RTE::Exception, sectionEnds());
        const QString unit = IM7Attributes::READ_UNICODE_STRING(reader.file());
        const QString description = IM7Attributes::READ_UNICODE_STRING(reader.file());
        if (index < 0)
            return;
        Hn::LinearScale scale = frame->GetComponentScale(index);
        scale.setUnit(unit);
        scale.setDescription(description);
        frame->SetComponentScale(index, scale);
    });
}

namespace
{
//! The largest factor by which a codec of these files expands packed data (zlib's).
constexpr std::uint64_t maximalExpansion = 1032;

QString noFitRecord()
{
    return QStringLiteral("Typed scalar record does not fit the frames.");
}

[[noreturn]] void throwUnsupported(const std::string& storedName)
{
    RTE_THROW(RTE::Exception, QStringLiteral("Can't store typed scalar with name ") + QString::fromLatin1(storedName) +
                                  QStringLiteral(" because of unsupported data type."));
}

//! The name without a leading "TS:"; RTE::VerificationFailed for an empty one.
std::string storedNameOf(const std::string& name)
{
    const std::string stored = name.starts_with("TS:") ? name.substr(3) : name;
    if (stored.empty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't store a scalarfield without name."));
    return stored;
}

//! The element code and element size in the file for a data type; false for types that
//! cannot be stored. Unsigned char and unsigned int are stored as unsigned short.
bool elementCodeOf(E_DataType type, std::int32_t& code, std::size_t& size)
{
    switch (type)
    {
    case DT_DOUBLE:
        code = BUFFER_FORMAT_DOUBLE;
        size = 8;
        return true;
    case DT_FLOAT:
        code = BUFFER_FORMAT_FLOAT;
        size = 4;
        return true;
    case DT_INT32:
        code = BUFFER_FORMAT_INT;
        size = 4;
        return true;
    case DT_WORD:
    case DT_BYTE:
    case DT_UINT32:
        code = BUFFER_FORMAT_WORD;
        size = 2;
        return true;
    default:
        return false;
    }
}

void appendName(std::string& bytes, const std::string& storedName)
{
    appendValue<std::int32_t>(bytes, static_cast<std::int32_t>(storedName.size()));
    bytes += storedName;
    bytes += '\0';
}

//! Copies the plane's values into the record data at `target`, `sizeX` × `sizeY` elements
//! of the stored type: unchanged for the four stored types, unsigned char and unsigned
//! int limited to 0 to 65535. Only the part the plane covers is copied.
void copyPlaneToRecord(const I_PlaneBase& plane, unsigned char* target, unsigned int sizeX, unsigned int sizeY)
{
    std::int32_t code = 0;
    std::size_t size = 0;
    elementCodeOf(plane.GetDataType(), code, size);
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
        {
            const int value = plane.GetPixelInt32(x, y);
            const auto word = static_cast<std::uint16_t>(std::clamp(value, 0, 65535));
            std::memcpy(row + std::size_t(x) * 2, &word, 2);
        }
    }
}

//! Allocates the zeroed data of a record; RTE::Exception with the message when there is no memory.
std::vector<unsigned char> recordData(std::uint64_t length, const QString& message)
{
    if (length > std::numeric_limits<std::size_t>::max() / 2)
        RTE_THROW(RTE::Exception, message);
    try
    {
        return std::vector<unsigned char>(static_cast<std::size_t>(length), 0);
    }
    catch (const std::bad_alloc&)
    {
        RTE_THROW(RTE::Exception, message);
    }
}

enum class RecordKind
{
    Component,
    Global,
};

//! Writes the record of the global typed scalar or of the frame-bound one of that name.
void writeRecord(const I_Buffer* buffer, unsigned int frameCount, FILE* file, const std::string& name,
                 RecordKind kind, BufferPackType_t packType)
{
    const std::string storedName = storedNameOf(name);
    const std::string fullName = "TS:" + storedName;
    auto* mutableBuffer = const_cast<I_Buffer*>(buffer);
    const C_TypedScalarGlobal global(mutableBuffer, storedName);
    unsigned int sizeX = 0, sizeY = 0, sizeZ = 0, sizeF = 0;
    const bool isGlobal = kind == RecordKind::Global && global.GetSize(sizeX, sizeY, sizeZ, sizeF);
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
        if (component < 0 && first != nullptr && !name.starts_with("TS:"))
        {
            componentName = fullName;
            component = first->GetComponentIndex(componentName);
        }
        if (component < 0)
            RTE_THROW(RTE::Exception,
                      QStringLiteral("Typed scalar of name ") + QString::fromLatin1(storedName) +
                          QStringLiteral(" does not exist."));
        type = first->GetComponentType(component);
        sizeX = first->GetSizeX();
        sizeY = first->GetSizeY();
        sizeZ = first->GetSizeZ();
        sizeF = frameCount;
    }
    std::int32_t code = 0;
    std::size_t elementSize = 0;
    if (!elementCodeOf(type, code, elementSize))
        throwUnsupported(storedName);

    std::string head;
    for (unsigned int size : {sizeX, sizeY, sizeZ, sizeF})
        appendValue<std::uint32_t>(head, size);
    appendValue<std::int32_t>(head, isGlobal ? 0 : 1);
    appendValue<std::int32_t>(head, code);
    appendName(head, storedName);
    if (isGlobal)
    {
        appendScaleRecord(head, global.GetScale(C_TypedScalarGlobal::ScaleX));
        appendScaleRecord(head, global.GetScale(C_TypedScalarGlobal::ScaleY));
        appendScaleRecord(head, global.GetScale(C_TypedScalarGlobal::ScaleZ));
        appendScaleRecord(head, SCScale());
        appendScaleRecord(head, global.GetScale(C_TypedScalarGlobal::ScaleI));
    }
    else
    {
        appendScaleRecord(head, first->GetScaleX());
        appendScaleRecord(head, first->GetScaleY());
        appendScaleRecord(head, first->GetScaleZ());
        appendScaleRecord(head, SCScale());
        appendScaleRecord(head, first->GetComponentScale(component));
    }
    if (packType != BUFFER_PACK_NONE)
        appendValue<std::int32_t>(head, packType);

    const std::uint64_t planeElements = std::uint64_t(sizeX) * sizeY;
    const std::uint64_t length = planeElements * sizeZ * sizeF * elementSize;
    std::vector<unsigned char> data =
        recordData(length, QStringLiteral("Out of memory when writing typed scalar data."));
    if (isGlobal)
        // The volume plane holds X columns and Y × Z × F rows, the order of the record.
        copyPlaneToRecord(*volumePlane, data.data(), sizeX, sizeY * sizeZ * sizeF);
    else
    {
        for (unsigned int f = 0; f < std::min(sizeF, buffer->GetFrameCount()); ++f)
        {
            const I_Frame* frame = buffer->GetFrame(f);
            for (int c = 0; c < frame->GetComponentCount(); ++c)
            {
                if (frame->GetComponentName(c) != componentName)
                    continue;
                for (unsigned int z = 0; z < sizeZ; ++z)
                    if (const I_PlaneBase* plane = frame->GetComponentPlane(c, z))
                        copyPlaneToRecord(*plane, data.data() + (std::size_t(f) * sizeZ + z) * planeElements * elementSize,
                                          sizeX, sizeY);
            }
        }
    }
    IM7Bytes::writeAll(file, head, writeFailed());
    if (BufferIM7::CompressAndWriteData(file, data.data(), static_cast<unsigned long>(length), packType, sizeX, true,
                                        false) != 0)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't write data of typed scalar."));
}

//! The global typed scalars that hold data, in name order. Other attributes whose names
//! begin with "TS:" hold no typed scalar and are not written.
std::vector<std::string> globalTypedScalarNames(const I_Buffer* buffer)
{
    std::vector<std::string> names;
    for (const auto& [name, attribute] : buffer->GetAttributes())
    {
        unsigned int sizeX = 0, sizeY = 0, sizeZ = 0, sizeF = 0;
        if (name.starts_with("TS:") && name.size() > 3 &&
            C_TypedScalarGlobal(const_cast<I_Buffer*>(buffer), name.substr(3)).GetSize(sizeX, sizeY, sizeZ, sizeF))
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
        if (!(enabledFlags && name == enabledFlagsName))
            names.push_back(std::move(name));
    }
    return names;
}

//! Writes the record "TS:isValid" of one-choice vector files: unsigned 16-bit, 1 for
//! every enabled grid point and 0 for every disabled one, read from the frames.
void writeEnabledFlagsRecord(const I_Buffer* buffer, unsigned int frameCount, FILE* file, BufferPackType_t packType)
{
    const I_Frame* first = buffer->GetFrameCount() > 0 ? buffer->GetFrame(0) : nullptr;
    if (first == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't store the enabled flags of a buffer without frames."));
    const unsigned int sizeX = first->GetSizeX(), sizeY = first->GetSizeY(), sizeZ = first->GetSizeZ();
    std::string head;
    for (unsigned int size : {sizeX, sizeY, sizeZ, frameCount})
        appendValue<std::uint32_t>(head, size);
    appendValue<std::int32_t>(head, 1);
    appendValue<std::int32_t>(head, BUFFER_FORMAT_WORD);
    appendName(head, enabledFlagsName.substr(3));
    appendScaleRecord(head, first->GetScaleX());
    appendScaleRecord(head, first->GetScaleY());
    appendScaleRecord(head, first->GetScaleZ());
    appendScaleRecord(head, SCScale());
    // The intensity scale that a new component has.
    appendScaleRecord(head, Hn::LinearScale(1.0, 0.0, QStringLiteral("counts"), QString()));
    if (packType != BUFFER_PACK_NONE)
        appendValue<std::int32_t>(head, packType);

    const std::uint64_t planeElements = std::uint64_t(sizeX) * sizeY;
    const std::uint64_t length = planeElements * sizeZ * frameCount * 2;
    std::vector<unsigned char> data = recordData(length, QStringLiteral("Out of memory when writing typed scalar data."));
    for (unsigned int f = 0; f < std::min(frameCount, buffer->GetFrameCount()); ++f)
    {
        const auto* frame = dynamic_cast<const I_FrameVector*>(buffer->GetFrame(f));
        if (frame == nullptr)
            continue;
        for (unsigned int z = 0; z < std::min(sizeZ, frame->GetSizeZ()); ++z)
        {
            C_VectorPlaneAccess access(frame, z);
            unsigned char* plane = data.data() + (std::size_t(f) * sizeZ + z) * planeElements * 2;
            for (unsigned int y = 0; y < std::min(sizeY, frame->GetSizeY()); ++y)
                for (unsigned int x = 0; x < std::min(sizeX, frame->GetSizeX()); ++x)
                    if (access.IsEnabled(x, y))
                        plane[(std::size_t(y) * sizeX + x) * 2] = 1; // little-endian 1
        }
    }
    IM7Bytes::writeAll(file, head, writeFailed());
    if (BufferIM7::CompressAndWriteData(file, data.data(), static_cast<unsigned long>(length), packType, sizeX, true,
                                        false) != 0)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't write data of typed scalar."));
}

//! Reads a stored name (length, bytes and a zero byte) and gives "TS:" + name.
std::string readName(FileReader& reader)
{
    const auto length = reader.value<std::int32_t>(sectionEnds());
    if (length < 0 || std::uint64_t(length) + 1 > reader.remaining())
        RTE_THROW(RTE::Exception, sectionEnds());
    std::string name(std::size_t(length) + 1, '\0');
    reader.readExact(name.data(), name.size(), sectionEnds());
    const std::size_t end = name.find('\0');
    if (end == std::string::npos)
        RTE_THROW(RTE::Exception, QStringLiteral("Typed scalar name without terminating zero."));
    name.resize(end);
    return "TS:" + name;
}
} // namespace

namespace
{
//! Writes a record section: the count, the records of the components, those of the
//! global typed scalars and, with enabledFlags, that of the enabled flags.
void writeRecordSection(const I_Buffer* buffer, unsigned int frameCount, FILE* file, BufferPackType_t packType,
                        const std::vector<std::string>& components, bool enabledFlags)
{
    const std::vector<std::string> globals = globalTypedScalarNames(buffer);
    std::string count;
    appendValue<std::uint32_t>(count,
                               static_cast<std::uint32_t>(components.size() + globals.size() + (enabledFlags ? 1 : 0)));
    IM7Bytes::writeAll(file, count, writeFailed());
    for (const std::string& name : components)
        writeRecord(buffer, frameCount, file, name, RecordKind::Component, packType);
    for (const std::string& name : globals)
        writeRecord(buffer, frameCount, file, name, RecordKind::Global, packType);
    if (enabledFlags)
        writeEnabledFlagsRecord(buffer, frameCount, file, packType);
}
} // namespace

void TypedScalar_Write(const I_Buffer* buffer, unsigned int frameCount, FILE* file, BufferPackType_t packType,
                       bool enabledFlags)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    writeRecordSection(buffer, frameCount, file, packType, typedScalarRecordNames(buffer, enabledFlags), enabledFlags);
}

bool TypedScalar_WriteGlobals(const I_Buffer* buffer, unsigned int frameCount, FILE* file, BufferPackType_t packType)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    if (globalTypedScalarNames(buffer).empty())
        return false;
    writeRecordSection(buffer, frameCount, file, packType, {}, false);
    return true;
}

std::vector<std::string> TypedScalarRecordNames(const I_Buffer* buffer, bool enabledFlags)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr);
    return typedScalarRecordNames(buffer, enabledFlags);
}

void TypedScalar_WriteSingle(const I_Buffer* buffer, unsigned int frameCount, FILE* file, const std::string& name,
                             BufferPackType_t packType)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    writeRecord(buffer, frameCount, file, name, RecordKind::Global, packType);
}

namespace
{
struct RecordHead
{
    std::uint32_t sizeX = 0, sizeY = 0, sizeZ = 0, sizeF = 0;
    bool frameBound = false;
    std::int32_t code = 0;
    std::string name; // with "TS:"
    SCScale scaleX, scaleY, scaleZ, scaleI;
};

//! The data type and element size of an element code (RTE::Exception "Can't read this
//! data format yet." for codes that are none).
E_DataType elementTypeOf(std::int32_t code, unsigned long& elementSize, int& planesPerPoint)
{
    bool vector = false, threeComponents = false, fourChoices = false, peakRatio = false;
    return BufferIM7::GetBufferFormat(static_cast<BufferFormat_t>(code), elementSize, planesPerPoint, vector,
                                      threeComponents, fourChoices, peakRatio);
}

//! Checks that `length` unpacked bytes can come from what is left of the file.
void checkUnpackedLength(const FileReader& reader, std::uint64_t length, BufferPackType_t packType)
{
    const std::uint64_t left = reader.remaining();
    const std::uint64_t limit = packType == BUFFER_PACK_NONE ? left
                                : left > std::numeric_limits<std::uint64_t>::max() / maximalExpansion
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : left * maximalExpansion;
    if (length > limit || length > std::numeric_limits<unsigned long>::max())
        RTE_THROW(RTE::Exception, sectionEnds());
}

bool isReadableComponentType(E_DataType type)
{
    return type == DT_DOUBLE || type == DT_FLOAT || type == DT_INT32 || type == DT_WORD;
}
} // namespace

void TypedScalar_Read(I_Buffer* buffer, FILE* file, BufferPackType_t packType)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    FileReader reader(file);
    const std::uint32_t count = sectionCount(reader);
    for (std::uint32_t i = 0; i < count; ++i)
        TypedScalar_ReadSingle(buffer, file, packType);
}

void TypedScalar_ReadSingle(I_Buffer* buffer, FILE* file, BufferPackType_t packType)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    FileReader reader(file);
    RecordHead head;
    head.sizeX = reader.value<std::uint32_t>(sectionEnds());
    head.sizeY = reader.value<std::uint32_t>(sectionEnds());
    head.sizeZ = reader.value<std::uint32_t>(sectionEnds());
    head.sizeF = reader.value<std::uint32_t>(sectionEnds());
    head.frameBound = reader.value<std::int32_t>(sectionEnds()) != 0;
    head.code = reader.value<std::int32_t>(sectionEnds());
    head.name = readName(reader);
    head.scaleX = readScaleRecord(reader);
    head.scaleY = readScaleRecord(reader);
    head.scaleZ = readScaleRecord(reader);
    readScaleRecord(reader); // the fourth scale is not used
    head.scaleI = readScaleRecord(reader);

    unsigned long elementSize = 0;
    int planesPerPoint = 1;
    const E_DataType type = elementTypeOf(head.code, elementSize, planesPerPoint);
    if (head.frameBound && !isReadableComponentType(type))
        RTE_THROW(RTE::Exception, QStringLiteral("TypedScalar_ReadSingle: Can't read data type ") +
                                      QString::number(static_cast<int>(type)));
    const std::uint64_t planeElements = std::uint64_t(head.sizeX) * head.sizeY;
    const std::uint64_t elements = planeElements * head.sizeZ * head.sizeF;
    // Frame-bound data are those of the frames, which exist already with these sizes.
    if (head.frameBound)
    {
        if (head.sizeF != buffer->GetFrameCount())
            RTE_THROW(RTE::Exception, noFitRecord());
        for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
        {
            const I_Frame* frame = buffer->GetFrame(f);
            if (frame->GetSizeX() != head.sizeX || frame->GetSizeY() != head.sizeY || frame->GetSizeZ() != head.sizeZ)
                RTE_THROW(RTE::Exception, noFitRecord());
        }
    }
    const BufferPackType_t recordPackType =
        packType != BUFFER_PACK_NONE ? static_cast<BufferPackType_t>(reader.value<std::int32_t>(sectionEnds()))
                                     : BUFFER_PACK_NONE;
    // Each of the four sizes is below 2^32, so the product of two of them, and of the
    // element count with the small element size and planes per point, is checked here.
    const std::uint64_t perElement = std::uint64_t(std::max(planesPerPoint, 1)) * elementSize;
    if ((head.sizeZ != 0 && planeElements > std::numeric_limits<std::uint64_t>::max() / head.sizeZ) ||
        (head.sizeF != 0 && planeElements * head.sizeZ > std::numeric_limits<std::uint64_t>::max() / head.sizeF) ||
        (perElement != 0 && elements > std::numeric_limits<std::uint64_t>::max() / perElement))
        RTE_THROW(RTE::Exception, sectionEnds());
    const std::uint64_t length = elements * perElement;
    checkUnpackedLength(reader, length, recordPackType);
    std::vector<unsigned char> data =
        recordData(length, QStringLiteral("TypedScalar_ReadSingle: Out of memory when reading typed scalar data."));
    BufferIM7::ReadMainData(file, data.data(), static_cast<unsigned long>(length), recordPackType,
                            static_cast<int>(std::min<std::uint32_t>(head.sizeX, INT_MAX)), true, false);

    if (head.frameBound)
    {
        const std::string storedName = head.name.substr(3);
        for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
        {
            I_Frame* frame = buffer->GetFrame(f);
            // A component of that name and another type is replaced.
            CreateTypedScalarInFrame(frame, storedName, type);
            const int component = frame->GetComponentIndex(head.name);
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
        buffer->CreateAttributeVolume(head.name, head.sizeX, head.sizeY, head.sizeZ, head.sizeF, type);
    I_PlaneBase* plane = volume != nullptr ? volume->GetPlane() : nullptr;
    if (plane == nullptr)
        return;
    std::memcpy(plane->GetDataPointer(), data.data(), elements * GetDataTypeSize(type));
    volume->SetScaleX(head.scaleX);
    volume->SetScaleY(head.scaleY);
    volume->SetScaleZ(head.scaleZ);
    volume->SetScaleI(head.scaleI);
}

std::uint64_t TypedScalar_WriteAllPlanes(const I_Buffer* buffer, unsigned int frameCount, FILE* file,
                                         BufferPackType_t packType)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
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
                table.push_back(RTE::FileSystem::GetPosition(file));
                TypedScalar_WriteSinglePlane(file, buffer->GetFrame(f), static_cast<int>(z), name, packType);
            }
    }
    const std::uint64_t position = RTE::FileSystem::GetPosition(file);
    std::string bytes;
    appendValue<std::uint32_t>(bytes, static_cast<std::uint32_t>(indices.size()));
    for (std::uint64_t entry : table)
        appendValue<std::uint64_t>(bytes, entry);
    IM7Bytes::writeAll(file, bytes, writeFailed());
    return position;
}

void TypedScalar_WriteSinglePlane(FILE* file, const I_Frame* frame, int plane, const std::string& name,
                                  BufferPackType_t packType)
{
    RTE_CHECK_ARGUMENT(file != nullptr && frame != nullptr);
    const std::string storedName = storedNameOf(name);
    const int component = frame->GetComponentIndex(name);
    if (component < 0)
        RTE_THROW(RTE::Exception, QStringLiteral("Typed scalar of name ") + QString::fromLatin1(storedName) +
                                      QStringLiteral(" does not exist."));
    const E_DataType type = frame->GetComponentType(component);
    std::int32_t code = 0;
    std::size_t elementSize = 0;
    if (!isReadableComponentType(type) || !elementCodeOf(type, code, elementSize))
        throwUnsupported(storedName);
    const I_PlaneBase* data = frame->GetComponentPlane(component, static_cast<unsigned int>(plane));
    if (data == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't write plane of typed scalar."));
    std::string head;
    appendName(head, storedName);
    appendScaleRecord(head, frame->GetComponentScale(component));
    appendValue<std::int32_t>(head, code);
    appendValue<std::int32_t>(head, packType);
    IM7Bytes::writeAll(file, head, writeFailed());
    const unsigned long length = static_cast<unsigned long>(data->GetSizeX()) * data->GetSizeY() * elementSize;
    if (BufferIM7::CompressAndWriteData(file, const_cast<I_PlaneBase*>(data)->GetDataPointer(), length, packType,
                                        data->GetSizeX(), false, false) != 0)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't write plane of typed scalar."));
}

void TypedScalar_ReadAllPlanes(I_Buffer* buffer, FILE* file)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    FileReader reader(file);
    const std::uint32_t count = sectionCount(reader);
    const unsigned int frameCount = buffer->GetFrameCount();
    if (count == 0 || frameCount == 0)
        return;
    const unsigned int sizeZ = buffer->GetFrame(0)->GetSizeZ();
    const std::uint64_t entries = std::uint64_t(count) * frameCount * sizeZ;
    if (entries > reader.remaining() / 8)
        RTE_THROW(RTE::Exception, sectionEnds());
    std::vector<std::uint64_t> table(static_cast<std::size_t>(entries));
    reader.readExact(table.data(), entries * 8, sectionEnds());
    std::size_t entry = 0;
    for (std::uint32_t k = 0; k < count; ++k)
        for (unsigned int f = 0; f < frameCount; ++f)
            for (unsigned int z = 0; z < sizeZ; ++z)
            {
                RTE::FileSystem::SetPosition(file, table[entry++]);
                const std::string name = readName(reader);
                const SCScale scale = readScaleRecord(reader);
                unsigned long elementSize = 0;
                int planesPerPoint = 1;
                const E_DataType type =
                    elementTypeOf(reader.value<std::int32_t>(sectionEnds()), elementSize, planesPerPoint);
                const auto packType = static_cast<BufferPackType_t>(reader.value<std::int32_t>(sectionEnds()));
                I_Frame* frame = buffer->GetFrame(f);
                int component = frame->GetComponentIndex(name);
                if (component < 0)
                    component = frame->AddComponent(name, type, {});
                // Also a component the frame had already ("TS:Peak ratio") takes the stored scale.
                if (component >= 0)
                    frame->SetComponentScale(component, scale);
                I_PlaneBase* plane = frame->GetComponentPlane(component, z);
                // The plane takes the record's elements only when it holds elements of its type.
                if (plane == nullptr || frame->GetComponentType(component) != type)
                    RTE_THROW(RTE::Exception, noFitRecord());
                const std::uint64_t length = std::uint64_t(plane->GetSizeX()) * plane->GetSizeY() * elementSize;
                checkUnpackedLength(reader, length, packType);
                BufferIM7::ReadMainData(file, plane->GetDataPointer(), static_cast<unsigned long>(length), packType,
                                        static_cast<int>(plane->GetSizeX()), false, false);
            }
}
} // namespace BufferApi::IM7MasksTypedScalars
