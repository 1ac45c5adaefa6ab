// Reading of legacy IMG, IMX and VEC files: the header's sizes and layout are worked out
// by header version and type code and checked against the file before a frame is made;
// the data block, the attribute block and the post-load fix-ups are IM7's.

#include "Buffer2File.IM7/BufferIM7.h"
#include "Buffer2File.IM7/Container/Blocks.h"
#include "Buffer2File.IM7/Container/FileReader.h"
#include "Buffer2File.IM7/IM7Attributes.h"
#include "Buffer2File.IM7/Legacy/LegacyHeader.h"
#include "Buffer2File.IM7/Legacy/OldZentuFormats.h"
#include "Buffer2File.IM7/PostLoadIM7.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/ComponentNames.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

using namespace LegacyFormat;

namespace BufferApi::Private
{
namespace
{
constexpr const char* SizesDoNotFit = "IMG/IMX/VEC file corrupt: the frame sizes do not fit the file.";

//! Header fields that the damaged-file messages point at, as offsets into the header.
constexpr std::uint64_t RowsAt = 10, ColumnsAt = 12, FormatAt = 14, PlaneRowsAt = 16, FramesAt = 18,
                        ExtraPlanesAt = 240;

//! The damaged-file exception for the header field at `field` bytes into the header
//! that begins at `header`.
[[noreturn]] void refuse(const IM7Container::FileReader& reader, std::uint64_t header, std::uint64_t field,
                         const char* message)
{
    IM7_THROW_DAMAGED(reader, message, header + field);
}

//! A text field up to its first zero byte (or whole), UTF-8 or else Latin-1.
template <std::size_t N>
QString fieldText(const std::array<char, N>& field, std::size_t limit = N)
{
    const std::string_view bytes(field.data(), std::min(limit, N));
    return IM7Attributes::TextFromFileBytes(bytes.substr(0, bytes.find('\0')));
}

Hn::LinearScale scaleOf(const ScaleBlock& block)
{
    return Hn::LinearScale(block.factor, block.offset, fieldText(block.unit), fieldText(block.description));
}

bool newerLayout(unsigned int version)
{
    return (version >= 55 && version <= 99) || version >= 211;
}

//! The rows of the vector layout that the ratio of all rows to the rows of one plane
//! names, and its buffer format; nothing for other ratios.
bool vectorLayout(std::int64_t ratio, BufferFormat_t& format)
{
    switch (ratio)
    {
    case 9:
        format = BUFFER_FORMAT_VECTOR_2C_4CHOICES;
        return true;
    case 2:
        format = BUFFER_FORMAT_VECTOR_2C;
        return true;
    case 10:
        format = BUFFER_FORMAT_VECTOR_2C_4CHOICES_PEAK;
        return true;
    case 3:
        format = BUFFER_FORMAT_VECTOR_3C;
        return true;
    case 14:
        format = BUFFER_FORMAT_VECTOR_3C_4CHOICES_PEAK;
        return true;
    case 13:
        format = BUFFER_FORMAT_VECTOR_3C_4CHOICES;
        return true;
    case 0:
        format = BUFFER_FORMAT_IMAGE_OLD;
        return true;
    default:
        return false;
    }
}

//! A size field: the 16-bit value, or the 32-bit one when the 16-bit one is −1. Other
//! negative values are refused (the field lies at `field` bytes into the header).
std::int64_t sizeField(const IM7Container::FileReader& reader, std::uint64_t header, std::uint64_t field,
                       std::int16_t shortValue, std::uint32_t longValue)
{
    if (shortValue == -1)
        return longValue;
    if (shortValue < 0)
        refuse(reader, header, field, "IMG/IMX/VEC file corrupt: negative frame size.");
    return shortValue;
}

//! Appends an image frame whose pixel planes the data block fills, without initial values
//! where they can be had that way.
I_Frame* createImageFrame(I_Buffer* buffer, unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ, E_DataType type)
{
    if (I_FrameImage* frame = CreateUninitializedImageFrame(type, sizeX, sizeY, sizeZ))
    {
        buffer->AddFrame(frame);
        return frame;
    }
    return buffer->CreateFrameImage(sizeX, sizeY, sizeZ, type);
}

void replaceCommas(I_AttributeBase* attribute)
{
    if (auto* text = dynamic_cast<I_Attribute<QString>*>(attribute); text != nullptr && !text->GetValue().isEmpty())
        text->SetValue(QString(text->GetValue()).replace(QLatin1Char(','), QLatin1Char(' ')));
}
} // namespace

void ReadIMGX(I_Buffer* buffer, FILE* file, bool asVector, bool convertByteToWord)
{
    if (buffer == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("No buffer given."));
    if (file == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("No file given."));
    IM7Container::FileReader reader(file, "legacy header");
    const std::uint64_t start = reader.position();
    unsigned char bytes[Image_Header::Size];
    // A damaged file, named like the others, but without source location or log entry.
    if (reader.remaining() < sizeof bytes || reader.readSome(bytes, sizeof bytes) != sizeof bytes)
        throw IM7Container::DamagedFile(QStringLiteral("IMG/IMX/VEC incomplete header"), reader.place(start));
    const Image_Header header = Image_Header::decode(bytes);

    C_BufferAttributes attributes(buffer);
    attributes.SetString(Attr::date, fieldText(header.dateText));
    attributes.SetString(Attr::time, fieldText(header.timeText));
    QString comment = fieldText(header.commentText, Image_Header::CommentSize - 1);
    if (header.creatorText[0] != '\0')
        comment += QLatin1Char('\n') + fieldText(header.creatorText, Image_Header::CommentSize - 1);
    attributes.SetString(Attr::comment, comment);

    const unsigned int version = header.headerVersion;
    const std::int16_t type = header.fileType;
    const bool fixedSize = version >= 100 && version <= 209;
    const std::int32_t storedFormat =
        type == TypeOldWords ? std::int32_t(BUFFER_FORMAT_WORD_OLD) : header.legacyBufferFormat;
    const std::int32_t headerFormat = (version >= 43 && version <= 99) || version == 211 ? storedFormat : 0;
    std::int64_t frames = version >= 54 && version <= 99 ? header.legacyFrameCount : 1;
    std::int64_t planes = version >= 55 && version <= 99 ? std::int64_t(header.planeCount) : 1;
    std::int64_t rows = fixedSize ? 286 : sizeField(reader, start, RowsAt, header.rowCount, header.rowCountLong);
    const std::int64_t columns =
        fixedSize ? 384 : sizeField(reader, start, ColumnsAt, header.columnCount, header.columnCountLong);
    if (type == TypeSparse || type == TypeSparseOther)
        throw RTE::Exception(QStringLiteral("IMG/IMX/VEC Sparse buffers retired, please use Zentu 7!"));

    std::int32_t format = headerFormat;
    int extraPlanes = 0;
    if (!newerLayout(version))
    {
        // The frames are stacked in the rows.
        planes = std::max<std::int64_t>(planes, 1);
        frames = std::max<std::int64_t>(frames, 1);
        rows /= frames;
        if (type == TypeFloat && headerFormat == 0)
            format = BUFFER_FORMAT_FLOAT;
    }
    else
    {
        extraPlanes = version >= 62 && version <= 99 ? header.legacyExtraPlaneCount : 0;
        if (type == TypeFloat)
            format = BUFFER_FORMAT_FLOAT;
        else if (type == TypeBytes)
            format = BUFFER_FORMAT_BYTE;
        if (type == TypeFloat && asVector)
        {
            if (header.planeRowCount <= 0)
                refuse(reader, start, PlaneRowsAt,
                       "IMG/IMX/VEC file corrupt: no rows per plane for the vector layout.");
            BufferFormat_t vector = BUFFER_FORMAT_FLOAT;
            if (vectorLayout(rows / header.planeRowCount, vector))
            {
                format = vector;
                rows = header.planeRowCount;
            }
        }
    }

    unsigned long elementSize = 0;
    int planesPerPoint = 0;
    bool isVector = false, threeComponents = false, fourChoices = false, peakRatio = false;
    const E_DataType dataType =
        BufferIM7::GetBufferFormat(static_cast<BufferFormat_t>(format), elementSize, planesPerPoint, isVector,
                                   threeComponents, fourChoices, peakRatio);
    if (version == 43 && format > 0 && planesPerPoint > 0)
        rows /= planesPerPoint;

    // Every frame alike: image frames hold E − 1 extra planes beside their pixels, vector
    // frames E beside their layout.
    if (extraPlanes < 0)
        refuse(reader, start, ExtraPlanesAt, "IMG/IMX/VEC file corrupt: negative number of extra planes.");
    const int extraComponents = isVector ? extraPlanes : std::max(extraPlanes - 1, 0);

    if (frames < 1)
        refuse(reader, start, FramesAt, "IMG/IMX/VEC file corrupt: no frames.");
    if (planes < 1 || rows < 1 || columns < 1 || columns > std::numeric_limits<int>::max() ||
        rows > std::numeric_limits<unsigned int>::max() || planes > std::numeric_limits<unsigned int>::max())
        refuse(reader, start, RowsAt, "IMG/IMX/VEC file corrupt: empty or invalid frame size.");
    const BufferPackType_t packType = type == TypeWordsImx ? BUFFER_PACK_IMX : BUFFER_PACK_NONE;
    const std::uint64_t length = IM7Container::saturatingProduct(
        {std::uint64_t(planesPerPoint) + std::uint64_t(extraComponents), std::uint64_t(planes), std::uint64_t(frames),
         std::uint64_t(rows), std::uint64_t(columns), elementSize});
    if (length == 0)
        refuse(reader, start, FormatAt, "Can't read buffer with empty size.");
    IM7Container::checkUnpackedLength(reader, length, packType, SizesDoNotFit);

    const auto sizeX = static_cast<unsigned int>(columns), sizeY = static_cast<unsigned int>(rows),
               sizeZ = static_cast<unsigned int>(planes);
    const unsigned int grid = static_cast<unsigned int>(std::max<int>(header.legacyVectorGrid, 0));
    const Hn::LinearScale scaleX = scaleOf(header.scaleBlockX), scaleY = scaleOf(header.scaleBlockY),
                          scaleI = scaleOf(header.scaleBlockI);
    // Image planes start without values: the data block fills every one. Until it has, a
    // failure leaves them zeroed.
    try
    {
        for (std::int64_t f = 0; f < frames; ++f)
        {
            I_Frame* frame = nullptr;
            if (isVector)
            {
                const int choices = fourChoices ? 4 : 1;
                frame = threeComponents
                            ? static_cast<I_Frame*>(
                                  buffer->CreateFrameVector3C(sizeX, sizeY, sizeZ, choices, dataType, grid, 0, 0))
                            : buffer->CreateFrameVector2C(sizeX, sizeY, sizeZ, choices, dataType, grid, 0, 0);
                if (frame != nullptr && peakRatio)
                    frame->AddComponent(ComponentNames::PeakRatio, DT_FLOAT, {});
            }
            else
                frame = createImageFrame(buffer, sizeX, sizeY, sizeZ, dataType);
            if (frame == nullptr)
                RTE_THROW(RTE::VerificationFailed, QStringLiteral("Could not create frame"));
            C_FrameAttributes(frame).SetString(Attr::componentIndex, QString::number(frame->GetComponentCount()));
            for (int j = 0; j < extraComponents; ++j)
            {
                std::string name = "#";
                name += std::to_string(j);
                name += '#';
                frame->AddComponent(name, dataType, {});
            }
            frame->SetScaleX(scaleX);
            frame->SetScaleY(scaleY);
            frame->SetScaleI(scaleI);
        }

        BufferIM7::ReadDataAndFillFrames(file, packType, buffer, elementSize, planesPerPoint, extraComponents,
                                         fourChoices, peakRatio, false);
    }
    catch (...)
    {
        for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
            buffer->GetFrame(f)->SetZero();
        throw;
    }
    if ((version >= 54 && version <= 99) || version >= 211)
        IM7Attributes::ReadIM7Attributes(buffer, file);
    if (version >= 54 && version <= 99)
    {
        replaceCommas(buffer->GetAttribute(Attr::overlay));
        for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
            replaceCommas(buffer->GetFrame(f)->GetAttribute(Attr::overlay));
    }
    for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
        buffer->GetFrame(f)->DeleteAttribute(Attr::componentIndex);
    buffer->DeleteAttribute(Attr::componentIndex);
    PostLoadIM7::Execute(buffer, packType, convertByteToWord, false, false, false);
}
} // namespace BufferApi::Private
