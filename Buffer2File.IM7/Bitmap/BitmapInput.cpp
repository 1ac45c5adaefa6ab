// Reading of Windows bitmaps: the file into one block of memory, with every size
// checked against the file before the block is allocated, and the block into a buffer
// of one frame.

#include "Buffer2File.IM7/Bitmap/B2FIOHelpers.h"
#include "Buffer2File.IM7/Bitmap/BitmapRecords.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameRGB32.h"
#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace BitmapFormat;

namespace B2FIOHelpers
{
namespace
{
//! Reads exactly `size` bytes at the absolute position; false when the file holds fewer.
bool readAt(FILE* file, std::uint64_t position, void* target, std::size_t size)
{
    // The seek is absolute, so the result does not depend on where an earlier read stopped.
    if (::fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0)
        return false;
    return std::fread(target, 1, size, file) == size;
}

// Lets a unique_ptr own memory from malloc, so that an exception while reading releases the block.
// The default deleter would use delete, which does not match malloc, and the block must come from
// malloc because the caller releases it with free.
struct FreeBlock
{
    void operator()(void* block) const { std::free(block); }
};

//! The colour of one pixel and, for bitmaps with a colour table, its index.
struct Pixel
{
    RgbQuad colour{};
    unsigned int index = 0;
};

//! Writes the pixels of one output row in the mode: into the words of an image, or the
//! colours of an RGB frame.
class RowWriter
{
public:
    // One of the two pointers is set and the other is null: colours for RGB_MODE_COLOUR, words for
    // the other modes. put relies on this match and does not test the pointers.
    RowWriter(RgbColorMode_t mode, bool indexed, unsigned short* words, RgbQuad* colours)
        : m_mode(mode), m_indexed(indexed), m_words(words), m_colours(colours)
    {
    }

    // The position counts pixels from the start of the output row, since the pointers already
    // point at that row.
    void put(std::size_t at, const Pixel& pixel) const
    {
        const unsigned int red = pixel.colour.red, green = pixel.colour.green, blue = pixel.colour.blue;
        switch (m_mode)
        {
        case RGB_MODE_SUM:
            // Three 8-bit channels add up to at most 765, so the word cannot overflow.
            m_words[at] = static_cast<unsigned short>(red + green + blue);
            break;
        case RGB_MODE_GREY:
            // The weights add up to 1000, so white gives 255000 >> 2 = 63750, which still fits 16
            // bits. A smaller shift would overflow the word.
            m_words[at] = static_cast<unsigned short>((299 * red + 587 * green + 114 * blue) >> 2);
            break;
        case RGB_MODE_COLOUR:
            m_colours[at] = pixel.colour;
            break;
        case RGB_MODE_INDEX:
            m_words[at] = static_cast<unsigned short>(m_indexed ? pixel.index : red + green + blue);
            break;
        default:
            break;
        }
    }

private:
    RgbColorMode_t m_mode;
    bool m_indexed;
    unsigned short* m_words;
    RgbQuad* m_colours;
};

// Takes the channels in the order in which the file stores them, blue first, and keeps the low 8
// bits of each.
RgbQuad quad(unsigned int blue, unsigned int green, unsigned int red, unsigned int reserved)
{
    return {static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(red),
            static_cast<std::uint8_t>(reserved)};
}

//! Decodes one stored row of `width` pixels.
template <typename Put>
void decodeRow(const unsigned char* row, std::uint64_t width, const tagBITMAPINFOHEADER& header,
               const unsigned char* table, std::uint32_t tableEntries, Put&& put)
{
    // Indices beyond the table give colour 0 and keep their index.
    const auto indexed = [&](unsigned int index) {
        Pixel pixel;
        pixel.index = index;
        if (index < tableEntries)
        {
            const unsigned char* entry = table + 4 * std::size_t(index);
            pixel.colour = quad(entry[0], entry[1], entry[2], entry[3]);
        }
        return pixel;
    };
    for (std::uint64_t x = 0; x < width; ++x)
    {
        Pixel pixel;
        switch (header.bitCount)
        {
        case 1:
            // The leftmost pixel lies in the highest bit: x = 10 reads bit 5 of byte 1.
            pixel = indexed((row[x / 8] >> (7 - x % 8)) & 1u);
            break;
        case 4:
            // Even columns lie in the high half of a byte: x = 4 reads the high half of byte 2, x
            // = 5 its low half.
            pixel = indexed(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0Fu);
            break;
        case 8:
            pixel = indexed(row[x]);
            break;
        case 16:
        {
            const unsigned int v = IM7Container::loadLE<std::uint16_t>(row + 2 * x);
            // Without the 5-6-5 mark the word is read as 5-5-5 and its top bit is ignored. The
            // channels are not stretched to 8 bits: red and blue reach 31, green 63 or 31, and the
            // sum and grey modes work on these small values.
            if (header.compression == CompressionMask565)
                pixel.colour = quad(v & 31u, (v >> 5) & 63u, v >> 11, 0);
            else
                pixel.colour = quad(v & 31u, (v >> 5) & 31u, (v >> 10) & 31u, 0);
            break;
        }
        case 24:
            pixel.colour = quad(row[3 * x], row[3 * x + 1], row[3 * x + 2], 0);
            break;
        case 32:
        {
            const unsigned char* p = row + 4 * x;
            // With the high-byte masks the unused byte comes first and the colours start at p[1].
            // In the usual layout the fourth byte is kept as the reserved value.
            pixel.colour = header.compression == CompressionMaskHighByte ? quad(p[1], p[2], p[3], 0)
                                                                         : quad(p[0], p[1], p[2], p[3]);
            break;
        }
        default:
            return;
        }
        put(x, pixel);
    }
}
} // namespace

unsigned int GetBitmapSize(tagBITMAPINFOHEADER* header, unsigned int& width, unsigned int& height,
                           unsigned int& rowBytes)
{
    // Cleared first, so that each early return leaves zeros in all three sizes.
    width = height = rowBytes = 0;
    if (header == nullptr)
        return 0;
    const Geometry geometry = geometryOf(*header);
    if (!geometry.readable)
        return 0;
    // The casts lose nothing: a readable geometry has width and height below 2^31 and image bytes
    // within 32 bits, and a row is never larger than the image.
    width = static_cast<unsigned int>(geometry.width);
    height = static_cast<unsigned int>(geometry.height);
    rowBytes = static_cast<unsigned int>(geometry.rowBytes);
    return static_cast<unsigned int>(geometry.imageBytes);
}

// Validates everything in local copies first, then fills one block without gaps: info header,
// colour table, image bytes. CreateBufferFromBitmap finds the parts by this layout alone, so both
// must change together.
tagBITMAPINFOHEADER* ReadBMPtoMem(FILE* file)
{
    if (file == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("No file given."));
    const std::uint64_t fileSize = RTE::FileSystem::GetSize(file);
    unsigned char fileHeader[FileHeader::Size];
    if (std::fread(fileHeader, 1, sizeof fileHeader, file) != sizeof fileHeader)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't read bitmap header"));
    const FileHeader fileRecord = FileHeader::decode(fileHeader);

    // The array has room for the longest header, but only the first 40 bytes are read now, because
    // the real length stands in them.
    std::array<unsigned char, InfoSizeV5> info{};
    if (std::fread(info.data(), 1, InfoSize, file) != InfoSize)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't read bitmap info"));
    // An unknown header size gives 0, which skips the masks and is refused below together with a
    // wrong signature.
    const std::uint32_t length = infoLength(IM7Container::loadLE<std::uint32_t>(info.data()));
    std::uint32_t mark = 0;
    if (length > InfoSize)
    {
        // Reads the longer header again from its start, so that the mask positions count from the
        // beginning of the array.
        if (!readAt(file, FileHeader::Size, info.data(), length))
            RTE_THROW(RTE::Exception, QStringLiteral("Can't read bitmap info"));
        const auto mask = [&](std::size_t at) { return IM7Container::loadLE<std::uint32_t>(info.data() + at); };
        // Masks that match neither layout leave the mark at 0. The compression field then stays as
        // read, and CreateBufferFromBitmap decides by it.
        if (mask(RedMaskAt) == 0xF800u && mask(GreenMaskAt) == 0x07E0u && mask(BlueMaskAt) == 0x001Fu)
            mark = CompressionMask565;
        else if (mask(RedMaskAt) == 0xFF000000u && mask(GreenMaskAt) == 0x00FF0000u && mask(BlueMaskAt) == 0x0000FF00u)
            mark = CompressionMaskHighByte;
    }
    if (length == 0 || fileRecord.signature != Signature)
        RTE_THROW(RTE::Exception, QStringLiteral("File is no valid Windows Bitmap"));

    tagBITMAPINFOHEADER header;
    // Copied instead of cast, because the byte array need not be aligned for the struct.
    std::memcpy(&header, info.data(), sizeof header);
    if (!isSupportedBitCount(header.bitCount))
        RTE_THROW(RTE::Exception, QStringLiteral("Bitmap bit count not supported"));
    const Geometry geometry = geometryOf(header);
    // The offset is compared first, so that the unsigned subtraction after it cannot wrap below
    // zero.
    if (!geometry.readable || fileRecord.pixelOffset > fileSize ||
        geometry.imageBytes > fileSize - fileRecord.pixelOffset)
        RTE_THROW(RTE::Exception, QStringLiteral("Bitmap size not supported"));
    const std::uint64_t tableBytes = 4u * std::uint64_t(colourTableEntries(header));
    if (FileHeader::Size + length + tableBytes > fileSize)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't read bitmap data"));

    // An 8-bit bitmap of 10 × 3 pixels with a 40-byte header and a full table takes 40 + 1024 + 36
    // = 1100 bytes, as each row of 10 bytes is padded to 12.
    std::unique_ptr<unsigned char, FreeBlock> block(
        static_cast<unsigned char*>(std::malloc(length + tableBytes + geometry.imageBytes)));
    if (!block)
        return nullptr;
    // Two reads are needed because the pixel offset of the file may leave a gap behind the table,
    // which the block does not keep.
    if (!readAt(file, FileHeader::Size, block.get(), length + tableBytes) ||
        !readAt(file, fileRecord.pixelOffset, block.get() + length + tableBytes, geometry.imageBytes))
        RTE_THROW(RTE::Exception, QStringLiteral("Can't read bitmap data"));
    auto* result = reinterpret_cast<tagBITMAPINFOHEADER*>(block.get());
    // The mark replaces the compression value only in memory. It must be set after the read, which
    // fills the header from the file.
    if (mark != 0)
        result->compression = mark;
    return reinterpret_cast<tagBITMAPINFOHEADER*>(block.release());
}

BufferApi::I_Buffer* CreateBufferFromBitmap(tagBITMAPINFOHEADER* bitmap, RgbColorMode_t mode)
{
    if (bitmap == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("No bitmap given."));
    const tagBITMAPINFOHEADER& header = *bitmap;
    if (header.compression != 0 && header.compression != 1024 && header.compression != CompressionMask565 &&
        header.compression != CompressionMaskHighByte)
        RTE_THROW(RTE::Exception, QStringLiteral("Bitmap compression not supported"));
    if (infoLength(header.headerSize) == 0)
        RTE_THROW(RTE::Exception, QStringLiteral("File is no valid Windows Bitmap"));
    if (!isSupportedBitCount(header.bitCount))
        RTE_THROW(RTE::Exception, QStringLiteral("Bitmap bit count not supported"));
    const Geometry geometry = geometryOf(header);
    if (!geometry.readable)
        RTE_THROW(RTE::Exception, QStringLiteral("Bitmap size not supported"));

    // Uses the same two functions as ReadBMPtoMem, so the offsets computed here agree with the
    // block. The header fields that they read must not be changed between the two calls.
    const std::uint32_t tableEntries = colourTableEntries(header);
    const auto* table = reinterpret_cast<const unsigned char*>(bitmap) + header.headerSize;
    const unsigned char* pixels = table + 4 * std::size_t(tableEntries);
    const auto sizeX = static_cast<unsigned int>(geometry.width), sizeY = static_cast<unsigned int>(geometry.height);

    // Held by a unique_ptr until the end, so that an exception below also deletes the buffer and
    // its frame.
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    BufferApi::I_FrameImage* frame = nullptr;
    if (mode == RGB_MODE_COLOUR)
        frame = buffer->CreateFrameRGB32(sizeX, sizeY, 1);
    else
        frame = buffer->CreateFrameImage(sizeX, sizeY, 1, BufferApi::DT_WORD);
    // A missing frame and a frame without memory end in the same error.
    void* memory = frame != nullptr ? frame->GetRawPointer(0) : nullptr;
    if (memory == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't create a frame of the bitmap's size."));
    if (mode < RGB_MODE_SUM || mode > RGB_MODE_INDEX)
        return buffer.release();

    // Bit counts up to 8 have a colour table; for the others RGB_MODE_INDEX falls back to the sum
    // of the channels.
    const bool indexed = header.bitCount <= 8;
    for (std::uint64_t y = 0; y < geometry.height; ++y)
    {
        // A positive height means that the bottom row is stored first: with 3 rows, output row 0
        // reads stored row 2. A negative height keeps the stored order.
        const std::uint64_t stored = header.height > 0 ? geometry.height - 1 - y : y;
        // Output rows follow each other without padding, so they advance by the width in pixels,
        // while stored rows advance by the padded rowBytes.
        const std::uint64_t first = y * geometry.width;
        const RowWriter writer(mode, indexed,
                               mode == RGB_MODE_COLOUR ? nullptr : static_cast<unsigned short*>(memory) + first,
                               mode == RGB_MODE_COLOUR ? static_cast<RgbQuad*>(memory) + first : nullptr);
        decodeRow(pixels + stored * geometry.rowBytes, geometry.width, header, table, tableEntries,
                  [&writer](std::uint64_t x, const Pixel& pixel) { writer.put(x, pixel); });
    }
    return buffer.release();
}
} // namespace B2FIOHelpers
