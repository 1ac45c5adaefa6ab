#include "Buffer2File.IM7/IM7MasksTypedScalars.h"

#include "Buffer2File.IM7/IM7Attributes.h"
#include "Buffer2File.IM7/IM7Bytes.h"
#include "Buffer2File.IM7/LeadingNumbers.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/MaskOp.h"
#include "Core/Common/Compression.h"
#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"
#include "Utils/StringConversion.h"

#include <cmath>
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

//! The typed-scalar component indices of the frame, in component order.
std::vector<unsigned int> typedScalarIndices(const I_Frame* frame)
{
    std::vector<unsigned int> indices;
    const int count = frame != nullptr ? frame->GetComponentCount() : 0;
    for (int c = 0; c < count; ++c)
        if (IsComponentUsedAsTypedScalar(frame, static_cast<unsigned int>(c)))
            indices.push_back(static_cast<unsigned int>(c));
    return indices;
}

//! The component's scale in the frame; the default scale when the frame lacks the component.
Hn::LinearScale componentScale(const I_Frame* frame, unsigned int index)
{
    return hasComponent(frame, index) ? frame->GetComponentScale(static_cast<int>(index)) : SCScale();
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

//! Sets the frame's mask of every plane from one byte per pixel (0 invalid).
void setMaskFromBytes(I_Frame* frame, const unsigned char* bytes)
{
    const std::size_t planeSize = std::size_t(frame->GetSizeX()) * frame->GetSizeY();
    std::unique_ptr<bool[]> valid(new bool[planeSize]);
    frame->CreateMask();
    for (unsigned int z = 0; z < frame->GetSizeZ(); ++z)
    {
        const unsigned char* plane = bytes + z * planeSize;
        for (std::size_t i = 0; i < planeSize; ++i)
            valid[i] = plane[i] != 0;
        MaskOp::SetMaskFromBoolArray(frame, z, valid.get());
    }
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
    for (unsigned int c : typedScalarIndices(buffer.GetFrame(0)))
        for (unsigned int j = firstFrame; j < buffer.GetFrameCount(); ++j)
        {
            const I_Frame* frame = buffer.GetFrame(j);
            if (hasComponent(frame, c) && test(frame->GetComponentScale(static_cast<int>(c)), c))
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
    std::vector<unsigned char> mask;
    if (maskPosition != 0)
    {
        RTE::FileSystem::SetPosition(file, static_cast<unsigned long long>(maskPosition));
        if (total > reader.remaining())
            RTE_THROW(RTE::Exception, sectionEnds());
    }
    mask.resize(static_cast<std::size_t>(total), 0);
    if (maskPosition != 0)
        reader.readExact(mask.data(), total, sectionEnds());
    if (packedMaskPosition != 0)
    {
        RTE::FileSystem::SetPosition(file, static_cast<unsigned long long>(packedMaskPosition));
        readPackedMask(reader, mask);
    }

    for (int f = 0; f < frameCount; ++f)
    {
        I_Frame* frame = buffer->GetFrame(static_cast<unsigned int>(f));
        setMaskFromBytes(frame, mask.data() + std::size_t(f) * frameBytes);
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
            for (unsigned int y = 0; y < sizeY; ++y)
                for (unsigned int x = 0; x < sizeX; ++x)
                    // A NaN pixel differs from every value: it is valid.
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
                                   const std::vector<unsigned int>& indices)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    std::string bytes;
    appendValue<std::uint32_t>(bytes, static_cast<std::uint32_t>(indices.size()));
    for (unsigned int c : indices)
    {
        appendValue<std::int32_t>(bytes, static_cast<std::int32_t>(c));
        for (unsigned int i = 0; i < frameCount; ++i)
            appendScaleRecord(bytes, componentScale(buffer->GetFrame(i), c));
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
                                     const std::vector<unsigned int>& indices)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr && file != nullptr);
    std::string bytes;
    appendValue<std::uint32_t>(bytes, static_cast<std::uint32_t>(indices.size()));
    IM7Bytes::writeAll(file, bytes, writeFailed());
    for (unsigned int c : indices)
    {
        bytes.clear();
        appendValue<std::int32_t>(bytes, static_cast<std::int32_t>(c));
        IM7Bytes::writeAll(file, bytes, writeFailed());
        for (unsigned int i = 0; i < frameCount; ++i)
        {
            const Hn::LinearScale scale = componentScale(buffer->GetFrame(i), c);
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
} // namespace BufferApi::IM7MasksTypedScalars
