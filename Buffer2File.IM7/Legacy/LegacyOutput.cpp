// Writing of buffers as legacy IMG, IMX and VEC files: the header is filled and every
// check made before the first byte is written; the data block and the attribute block
// are IM7's, written by the IM7 writer.

#include "Buffer2File.IM7/BufferIM7.h"
#include "Buffer2File.IM7/IM7Attributes.h"
#include "Buffer2File.IM7/Legacy/LegacyHeader.h"
#include "Buffer2File.IM7/Legacy/OldZentuFormats.h"

#include "Core/Buffer/Attribute.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"

#include "Utils/StringConversion.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

using namespace LegacyFormat;

namespace
{
//! The text in Latin-1 ("?" for other characters), cut to `limit` bytes; the rest of the
//! field stays zero.
template <std::size_t N>
void putText(std::array<char, N>& field, const QString& text, std::size_t limit)
{
    field.fill('\0');
    const std::string bytes = Hn::toStdString(text);
    std::memcpy(field.data(), bytes.data(), std::min({bytes.size(), limit, N}));
}

QString textAttribute(const BufferApi::I_Buffer& buffer, const std::string& name)
{
    const auto* text = dynamic_cast<const BufferApi::I_Attribute<QString>*>(buffer.GetAttribute(name));
    return text != nullptr ? text->GetValue() : QString();
}

ScaleBlock scaleBlock(const Hn::LinearScale& scale)
{
    ScaleBlock block;
    block.factor = static_cast<float>(scale.getFactor());
    block.offset = static_cast<float>(scale.getOffset());
    putText(block.description, scale.getDescription(), ScaleBlock::TextSize);
    putText(block.unit, scale.getUnit(), ScaleBlock::TextSize);
    return block;
}

//! A size in the 16-bit field, or −1 when the 32-bit field must hold it.
std::int16_t shortSize(std::uint64_t size)
{
    return size <= std::uint64_t(ShortSizeLimit) ? static_cast<std::int16_t>(size) : std::int16_t(-1);
}
} // namespace

void CreateHeaderIMGX(Image_Header& header, bool img, int frameCount, const BufferApi::I_Buffer* buffer,
                      unsigned long& elementSize)
{
    using namespace BufferApi;
    unsigned int sizeX = 0, sizeY = 0, sizeZ = 0, storedFrames = 0, optionalComponents = 0, vectorGrid = 1;
    const BufferFormat_t format = BufferIM7::GetStorageBufferInfo(buffer, sizeX, sizeY, sizeZ, storedFrames,
                                                                  optionalComponents, vectorGrid, elementSize);
    const I_Frame* first = buffer->GetFrame(0);
    const E_DataType type = first->GetDataType();
    const IM7Container::BufferFormatInfo& info = IM7Container::bufferFormatOf(format);
    // The type codes know 4-byte floats only: narrowing would lose data, and 8-byte data
    // under the float code read back as other numbers.
    if (type == DT_DOUBLE)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't export double images to IMG, IMX or VEC files."));
    if (frameCount < 0 || frameCount > std::numeric_limits<std::int16_t>::max())
        RTE_THROW(RTE::Exception, QStringLiteral("Can't export more than 32767 frames to IMG, IMX or VEC files."));
    if (info.vector && sizeY > std::uint32_t(std::numeric_limits<std::int16_t>::max()))
        RTE_THROW(RTE::Exception,
                  QStringLiteral("Can't export vector fields of more than 32767 rows to IMG, IMX or VEC files."));

    header = Image_Header();
    // The rows of all planes of a grid point: the reader finds the vector layout from
    // them and the rows of one plane.
    const std::uint64_t rows = std::uint64_t(sizeY) * info.planesPerPoint;
    header.rowCountLong = static_cast<std::uint32_t>(rows);
    header.rowCount = shortSize(rows);
    header.columnCountLong = sizeX;
    header.columnCount = shortSize(sizeX);
    header.headerVersion = storedFrames == 0 ? VersionWrittenNoFrames : VersionWritten;
    header.legacyExtraPlaneCount = 0;

    if (type == DT_FLOAT || type == DT_DOUBLE)
        header.fileType = TypeFloat;
    else
        header.fileType = img ? TypeWords : TypeWordsImx;
    if (type == DT_BYTE)
        header.fileType = TypeBytes;
    else if (type == DT_RGB)
        header.fileType = TypeWords;

    putText(header.dateText, textAttribute(*buffer, Attr::date), Image_Header::DateSize - 1);
    putText(header.timeText, textAttribute(*buffer, Attr::time), Image_Header::DateSize - 1);
    putText(header.commentText, textAttribute(*buffer, Attr::comment), Image_Header::CommentSize - 1);
    putText(header.creatorText, QString::fromLatin1(CreatorText), Image_Header::CommentSize - 1);

    header.legacyBufferFormat =
        static_cast<std::int16_t>(format == BUFFER_FORMAT_WORD ? BUFFER_FORMAT_IMAGE_OLD : format);
    header.planeRowCount = static_cast<std::int16_t>(std::min<std::uint32_t>(sizeY, 32767u));
    header.legacyFrameCount = static_cast<std::int16_t>(frameCount);
    header.legacyVectorGrid = static_cast<std::int16_t>(std::min<unsigned int>(vectorGrid, 32767u));
    header.planeCount = sizeZ;

    header.scaleBlockX = scaleBlock(first->GetScaleX());
    header.scaleBlockY = scaleBlock(first->GetScaleY());
    header.scaleBlockI = scaleBlock(first->GetScaleI());
}

namespace BufferApi::Private
{
void WriteIMGX(const I_Buffer* buffer, FILE* file, bool img)
{
    if (buffer == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("No buffer given."));
    if (file == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("No file given."));
    Image_Header header;
    unsigned long elementSize = 0;
    CreateHeaderIMGX(header, img, static_cast<int>(std::min<unsigned int>(buffer->GetFrameCount(), 32768u)), buffer,
                     elementSize);

    unsigned char bytes[Image_Header::Size];
    header.encode(bytes);
    errno = 0;
    if (std::fwrite(bytes, 1, sizeof bytes, file) != sizeof bytes)
    {
        // The system's error number (a full disk, the file-size limit) goes with the error;
        // the caller that knows the file names it.
        const int error = errno;
        if (error != 0)
            RTE_THROW(RTE::SystemFileWriteError, QStringLiteral("IMG/IMX/VEC can't write header"), QString(), error);
        throw RTE::Exception(QStringLiteral("IMG/IMX/VEC can't write header"));
    }

    const BufferPackType_t packType = header.fileType == TypeWordsImx ? BUFFER_PACK_IMX : BUFFER_PACK_NONE;
    BufferIM7::StoreMainData(buffer, file, static_cast<unsigned int>(header.legacyFrameCount), packType, elementSize);
    IM7Attributes::WriteIM7Attributes(buffer, file, true);
}
} // namespace BufferApi::Private
