/*
 * Opens a cine file, decodes its headers, setup block and image offsets, and reads single images
 * on request. Loader::load runs the steps in file order: the two headers come from consecutive
 * reads, and the file header then supplies the positions of the setup block and the offset table.
 * Loader::read turns an image number into an offset and lets Image::load decode the record with
 * the shared bitmap header. The steps all move the position of one QFile, so each part that does
 * not follow directly on the previous read seeks first. Sizes taken from the file are compared
 * with its length before buffers are sized by them.
 */
#include "Core/Sets/Cine/CineReader.h"

#include "Core/Sets/Cine/CinePixels.h"
#include "Core/Sets/Cine/CineRecords.h"
#include "Core/Sets/RegularFile.h"

#include <algorithm>
#include <limits>

namespace SetApi::Cine
{
using Records::readLE;

namespace
{
[[noreturn]] void truncated(const QString& what)
{
    RTE_THROW(RTE::VerificationFailed,
              QStringLiteral("Cine file is truncated: %1 runs past the end of the file.").arg(what));
}

//! Reads exactly `size` bytes at the current position; a short read means a truncated file.
void readExactly(QFile& file, void* destination, std::int64_t size, const QString& what)
{
    // QFile::read may deliver less than asked for, so the loop goes on until the request is
    // complete. Both 0 (end of file) and -1 (read error) are reported as truncation; a size of 0
    // reads nothing.
    char* out = static_cast<char*>(destination);
    while (size > 0)
    {
        const qint64 got = file.read(out, size);
        if (got <= 0)
            truncated(what);
        out += got;
        size -= got;
    }
}

void seekTo(QFile& file, std::int64_t position, const QString& what)
{
    // QFile::seek can succeed beyond the end of a file, hence the explicit comparison. A position
    // equal to the file size passes, and a following read of one or more bytes then fails.
    if (position < 0 || position > file.size() || !file.seek(position))
        truncated(what);
}
} // namespace

// ---------------------------------------------------------------------------------------
exceptionMarkNotFound::exceptionMarkNotFound() : RTE::VerificationFailed(QStringLiteral("Mark not found in Cine file"))
{
}

exceptionMarkNotFound::~exceptionMarkNotFound() = default;

// Returning a literal needs no allocation, which keeps the noexcept promise, and the pointer stays
// valid after the exception object is gone.
const char* exceptionMarkNotFound::what() const noexcept
{
    return "Mark not found in Cine file";
}

// ---------------------------------------------------------------------------------------
FileHeader FileHeader::fromBytes(const unsigned char* p)
{
    namespace At = Records::FileHeaderAt;
    // Each field is read at its own record offset instead of overlaying the struct, so the padding
    // and member order of FileHeader have no bearing on the file layout. The caller supplies the
    // complete record; no length is checked here.
    FileHeader h;
    h.type = readLE<std::uint16_t>(p + At::Type);
    h.headerSize = readLE<std::uint16_t>(p + At::HeaderSize);
    h.compression = readLE<std::uint16_t>(p + At::Compression);
    h.version = readLE<std::uint16_t>(p + At::Version);
    h.firstMovieImage = readLE<std::int32_t>(p + At::FirstMovieImage);
    h.totalImageCount = readLE<std::uint32_t>(p + At::TotalImageCount);
    h.firstImageNo = readLE<std::int32_t>(p + At::FirstImageNo);
    h.imageCount = readLE<std::uint32_t>(p + At::ImageCount);
    h.offImageHeader = readLE<std::uint32_t>(p + At::OffImageHeader);
    h.offSetup = readLE<std::uint32_t>(p + At::OffSetup);
    h.offImageOffsets = readLE<std::uint32_t>(p + At::OffImageOffsets);
    // The trigger time is kept as its eight raw bytes and is not interpreted.
    std::copy_n(p + At::TriggerTime, h.triggerTime.size(), h.triggerTime.begin());
    return h;
}

BitmapHeader BitmapHeader::fromBytes(const unsigned char* p)
{
    namespace At = Records::BitmapHeaderAt;
    BitmapHeader h;
    h.size = readLE<std::uint32_t>(p + At::Size);
    h.width = readLE<std::int32_t>(p + At::Width);
    h.height = readLE<std::int32_t>(p + At::Height);
    h.planes = readLE<std::uint16_t>(p + At::Planes);
    h.bitCount = readLE<std::uint16_t>(p + At::BitCount);
    h.compression = readLE<std::uint32_t>(p + At::Compression);
    h.sizeImage = readLE<std::uint32_t>(p + At::SizeImage);
    h.xPelsPerMeter = readLE<std::int32_t>(p + At::XPelsPerMeter);
    h.yPelsPerMeter = readLE<std::int32_t>(p + At::YPelsPerMeter);
    h.clrUsed = readLE<std::uint32_t>(p + At::ClrUsed);
    h.clrImportant = readLE<std::uint32_t>(p + At::ClrImportant);
    return h;
}

std::uint64_t BitmapHeader::valueCount() const
{
    // Negative sizes must be refused before the unsigned conversion, which would turn -1 into 2^64
    // - 1.
    RTE_VERIFY(width >= 0 && height >= 0, QStringLiteral("Invalid image size in cine file."));
    // Both factors are below 2^31, so even three times their product fits in 64 bits. A 640 x 480
    // image with 24 bits per pixel gives 921600 values.
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    return isColour() ? 3 * pixels : pixels;
}

// ---------------------------------------------------------------------------------------
template <>
std::vector<unsigned char> BitReader::readArray<unsigned char>(std::size_t count)
{
    // Unlike readExactly, a short read is no error here: the vector keeps its full length and the
    // unread tail stays zero.
    std::vector<unsigned char> bytes(count, 0);
    std::size_t done = 0;
    while (done < count)
    {
        const qint64 got = m_file.read(reinterpret_cast<char*>(bytes.data() + done), qint64(count - done));
        if (got <= 0)
            break;
        done += std::size_t(got);
    }
    return bytes;
}

// ---------------------------------------------------------------------------------------
Setup::Setup(QFile& file, const FileHeader& header)
{
    load(file, header);
}

void Setup::load(QFile& file, const FileHeader& header)
{
    // Old results go first, so a load that fails cannot leave the lists of a previous file behind.
    m_bytes.clear();
    m_exposureTimes.clear();
    m_timeStamps.clear();
    seekTo(file, header.offSetup, QStringLiteral("the setup block"));
    BitReader reader(file);
    seekSTMark(reader);
    // The buffer may start uninitialised because readExactly either fills it completely or throws.
    // It becomes m_bytes only after that, so a failed read leaves the block empty.
    QByteArray bytes(qsizetype(Records::SetupSize), Qt::Uninitialized);
    readExactly(file, bytes.data(), bytes.size(), QStringLiteral("the setup block"));
    m_bytes = std::move(bytes);
    // This has to come after m_bytes is set, because the walk starts at a position computed from
    // setupLength(), which reads m_bytes.
    loadExposureTimes(file, header);
}

void Setup::seekSTMark(BitReader& reader)
{
    QFile& file = reader.file();
    // The start is remembered because reading the window moves the file position far past the
    // mark.
    const qint64 start = file.pos();
    // The last pair compared starts at the 4097th byte.
    const qint64 available = std::max<qint64>(0, file.size() - start);
    // The window is limited to what the file still holds, so the zero filling of readArray does
    // not come into play at the end of a short file.
    const std::size_t window = std::size_t(std::min<qint64>(available, Records::SetupMarkSearchLength + 1));
    const std::vector<unsigned char> bytes = reader.readArray<unsigned char>(window);
    // The bound i + 1 keeps the second byte of the pair inside the window; a window of zero or one
    // byte goes straight to the exception.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
    {
        if (bytes[i] == 'S' && bytes[i + 1] == 'T')
        {
            // The block starts right behind the two mark bytes: with start 1000 and the mark at i
            // = 140, reading continues at 1142.
            file.seek(start + qint64(i) + 2);
            return;
        }
    }
    // A missing mark is thrown as its own type, so a caller can tell it from other failures, while
    // a handler for RTE::VerificationFailed still catches it.
    exceptionMarkNotFound error;
    error.setLocation(QString::fromUtf8(__FILE__), __LINE__);
    error.log();
    throw error;
}

void Setup::loadExposureTimes(QFile& file, const FileHeader& header)
{
    const std::int64_t fileSize = file.size();
    // The walk starts from the setup offset plus the length stored in the block, not from where
    // the previous read stopped.
    std::int64_t position = std::int64_t(header.offSetup) + setupLength();
    for (;;)
    {
        // The walk ends at the end of the file.
        if (position + std::int64_t(Records::TaggedBlockHeadSize) > fileSize || !file.seek(position))
            return;
        unsigned char head[Records::TaggedBlockHeadSize];
        readExactly(file, head, sizeof head, QStringLiteral("a tagged block"));
        const std::int32_t size = readLE<std::int32_t>(head);
        const std::uint16_t type = readLE<std::uint16_t>(head + 4);
        // An unknown type ends the walk quietly, and before the size is looked at, so other data
        // behind the last tagged block is not taken for a damaged block.
        if (type < Records::FirstKnownBlock || type > Records::LastKnownBlock)
            return;
        // The stored size includes the head. This check also guarantees progress: for a skipped
        // block, a size of 0 would lead back to the same position and the loop would not end.
        RTE_VERIFY(size >= std::int32_t(Records::TaggedBlockHeadSize),
                   QStringLiteral("Tagged block in cine file is shorter than its head."));
        const std::int64_t body = size - std::int64_t(Records::TaggedBlockHeadSize);
        const std::int64_t bodyStart = position + std::int64_t(Records::TaggedBlockHeadSize);
        if (type == Records::BlockTimeStamps || type == Records::BlockExposureTimes)
        {
            // A time stamp is a 32-bit fraction followed by 32-bit seconds; an exposure time is a
            // 32-bit fraction alone.
            const std::int64_t entrySize = type == Records::BlockTimeStamps ? 8 : 4;
            // Integer division drops an incomplete last entry: a time stamp body of 20 bytes
            // yields 2 entries from 16 bytes.
            const std::int64_t entries = body / entrySize;
            const std::int64_t used = entries * entrySize;
            // Comparing with the rest of the file before the allocation keeps a damaged size from
            // requesting a huge buffer.
            if (used > fileSize - bodyStart)
                truncated(QStringLiteral("a tagged block"));
            std::vector<unsigned char> bytes(std::size_t(used), 0);
            readExactly(file, bytes.data(), used, QStringLiteral("a tagged block"));
            if (type == Records::BlockTimeStamps)
            {
                // assign replaces the list, so if a file has several blocks of this type, the last
                // one counts.
                m_timeStamps.assign(std::size_t(entries), 0.0);
                double first = 0.0;
                for (std::int64_t i = 0; i < entries; ++i)
                {
                    const std::uint32_t fraction = readLE<std::uint32_t>(bytes.data() + 8 * i);
                    const std::uint32_t seconds = readLE<std::uint32_t>(bytes.data() + 8 * i + 4);
                    // The fraction counts units of 2^-32 s: seconds 10 with fraction 0x80000000
                    // gives 10.5. A double has 53 significant bits, so for seconds between 2^30
                    // and 2^31 the resolution is 2^-22 s, about 0.24 microseconds.
                    const double t = double(seconds) + double(fraction) / 4294967296.0;
                    if (i == 0)
                        first = t;
                    // The first entry becomes 0, and an entry earlier than the first comes out
                    // negative.
                    m_timeStamps[std::size_t(i)] = t - first;
                }
            }
            else
            {
                // Without a seconds part, a stored exposure stays below one second before it is
                // rounded to float; 0x40000000 gives 0.25 s.
                m_exposureTimes.assign(std::size_t(entries), 0.0f);
                for (std::int64_t i = 0; i < entries; ++i)
                    m_exposureTimes[std::size_t(i)] =
                        static_cast<float>(double(readLE<std::uint32_t>(bytes.data() + 4 * i)) / 4294967296.0);
            }
            position = bodyStart + used;
        }
        else
        {
            // Skipped bodies are stepped over, not read.
            position = bodyStart + body;
        }
    }
}

template <typename T>
T Setup::field(std::size_t position) const
{
    // A block that does not reach the field yields zero, so the accessors also work on a Setup
    // that was never loaded. Positions count from the first byte behind the mark.
    if (std::size_t(m_bytes.size()) < position + sizeof(T))
        return T{};
    return readLE<T>(reinterpret_cast<const unsigned char*>(m_bytes.constData()) + position);
}

std::uint16_t Setup::setupLength() const
{
    return field<std::uint16_t>(Records::SetupAt::SetupLength);
}
std::uint16_t Setup::imageWidth() const
{
    return field<std::uint16_t>(Records::SetupAt::ImageWidth);
}
std::uint16_t Setup::imageHeight() const
{
    return field<std::uint16_t>(Records::SetupAt::ImageHeight);
}
std::uint32_t Setup::bitsPerPixel() const
{
    return field<std::uint32_t>(Records::SetupAt::BitsPerPixel);
}
std::int32_t Setup::blackLevel() const
{
    return field<std::int32_t>(Records::SetupAt::BlackLevel);
}
std::int32_t Setup::whiteLevel() const
{
    return field<std::int32_t>(Records::SetupAt::WhiteLevel);
}

// ---------------------------------------------------------------------------------------
Image::Image(QFile& file, std::int64_t offset, const BitmapHeader& bitmap, const Setup&)
{
    load(file, offset, bitmap);
}

void Image::load(QFile& file, std::int64_t offset, const BitmapHeader& bitmap)
{
    // If the checks on the offset, the annotation or the image size fail, the image reports a
    // width and height of 0 instead of those of the previous frame.
    m_words = false;
    m_width = m_height = 0;
    const std::int64_t fileSize = file.size();
    const QString record = QStringLiteral("an image record");
    // A record begins with two 32-bit words, the annotation size and the image size, so 8 bytes
    // must follow the offset. For a file shorter than 8 bytes the upper limit is negative and
    // every offset is refused.
    RTE_VERIFY(offset >= 0 && offset <= fileSize - 8, QStringLiteral("Image offset outside the cine file."));
    seekTo(file, offset, record);
    unsigned char word[4];
    readExactly(file, word, 4, record);
    const std::uint32_t annotationSize = readLE<std::uint32_t>(word);
    if (annotationSize != Records::NoAnnotation)
    {
        // The lower bound keeps the unsigned subtraction below from wrapping, and the upper bound
        // limits the allocation to what the file can hold.
        RTE_VERIFY(annotationSize > Records::NoAnnotation && annotationSize <= fileSize - offset,
                   QStringLiteral("Invalid annotation size in cine file."));
        QByteArray annotation(qsizetype(annotationSize - Records::NoAnnotation), Qt::Uninitialized);
        readExactly(file, annotation.data(), annotation.size(), record);
        // The annotation text ends at its first zero byte, or at its full length if there is none.
        // It goes into the message, since a record with an annotation is not decoded.
        const qsizetype zero = annotation.indexOf('\0');
        RTE_THROW(RTE::Exception, QStringLiteral("Optional packing style of cine images not implemented yet: ") +
                                      QString::fromLatin1(zero < 0 ? annotation : annotation.left(zero)));
    }
    readExactly(file, word, 4, record);
    const std::uint32_t imageSize = readLE<std::uint32_t>(word);
    // The offset check above keeps this at 0 or more, so the unsigned conversions further down
    // preserve its value.
    const std::int64_t remaining = fileSize - (offset + 8);

    // valueCount() throws for negative sizes, so it must run before the two casts that follow.
    const std::uint64_t count = bitmap.valueCount();
    m_width = std::uint32_t(bitmap.width);
    m_height = std::uint32_t(bitmap.height);
    // Buffers are reused without clearing: resizing to the size they had touches nothing.
    if (count == 0)
    {
        m_bytes.clear();
        m_wordValues.clear();
        return;
    }

    const QString pixels = QStringLiteral("an image");
    if (bitmap.hasWordValues())
    {
        m_words = true;
        // Only one of the two value buffers is filled at a time. clear() keeps the capacity, so
        // switching back need not allocate again.
        m_bytes.clear();
        if (bitmap.compression == Records::CompressionPacked12 || bitmap.compression == Records::CompressionPacked10)
        {
            const bool ten = bitmap.compression == Records::CompressionPacked10;
            const QString message = ten ? QStringLiteral("Something wrong with 10 bit image data in cine file.")
                                        : QStringLiteral("Something wrong with 12 bit image data in cine file.");
            // For packed images the size in the record must match the bitmap header and also cover
            // the pixels: 640 x 480 pixels need 384000 bytes with 10 bits and 460800 with 12.
            RTE_VERIFY(imageSize == bitmap.sizeImage, message);
            RTE_VERIFY((ten ? packedBytesTouched10(count) : packedBytesTouched12(count)) <= imageSize, message);
            if (std::int64_t(imageSize) > remaining)
                truncated(pixels);
            m_packed.resize(imageSize);
            const std::vector<std::uint8_t>& packed = m_packed;
            readExactly(file, m_packed.data(), imageSize, pixels);
            // The unpackers take the number of pixels from the length of the target, so it must
            // have its final size before the call.
            m_wordValues.resize(std::size_t(count));
            if (ten)
            {
                unpackMono10g(packed, m_wordValues);
                // The table turns 10-bit values into linear ones of up to 4095, the same upper
                // limit as the 12-bit packing, which needs no table. Packed images keep their
                // stored row order.
                applyLookupTable10bit(m_wordValues);
            }
            else
            {
                unpackMono12g(packed, m_wordValues);
            }
            return;
        }
        // Halving the remaining length avoids computing 2 * count, which could overflow for huge
        // sizes in a damaged header.
        if (count > std::uint64_t(remaining) / 2)
            truncated(pixels);
        m_wordValues.resize(std::size_t(count));
        readExactly(file, m_wordValues.data(), std::int64_t(2 * count), pixels);
        // The words are read straight into memory without conversion, which gives correct values
        // only on a little-endian machine.
        static_assert(std::endian::native == std::endian::little);
        // Unpacked word images are stored bottom row first.
        const std::uint64_t width = m_width;
        // The width cannot be 0 here because count is not. In a 16-bit image of 5 rows, rows 0 and
        // 4 and rows 1 and 3 trade places and row 2 stays.
        if (count % width == 0 && count / width >= 2)
        {
            const std::uint64_t rows = count / width;
            for (std::uint64_t r = 0; r < rows / 2; ++r)
                std::swap_ranges(m_wordValues.begin() + std::ptrdiff_t(r * width),
                                 m_wordValues.begin() + std::ptrdiff_t((r + 1) * width),
                                 m_wordValues.begin() + std::ptrdiff_t((rows - 1 - r) * width));
        }
        return;
    }
    // Bit counts other than 16 and 48 end up here with one byte per value, and the rows stay in
    // stored order.
    if (count > std::uint64_t(remaining))
        truncated(pixels);
    m_wordValues.clear();
    m_bytes.resize(std::size_t(count));
    readExactly(file, m_bytes.data(), std::int64_t(count), pixels);
}

// ---------------------------------------------------------------------------------------
Loader::Loader(const QString& path)
{
    if (!path.isEmpty())
        load(path);
}

void Loader::load(const QString& path)
{
    // Everything from the previous file is dropped before the new one is opened. The offsets are
    // filled last, so after a failed load the table is empty and read() refuses every image
    // number.
    m_file.close();
    m_fileHeader = FileHeader();
    m_bitmapHeader = BitmapHeader();
    m_offsets.clear();
    m_setup = Setup();
    m_file.setFileName(path);
    if (!openRegularFile(m_file))
        throwSetFileFailed(QStringLiteral("Can't open file ") + path, path);
    loadCineHeader();
    loadBitmapHeader();
    m_setup.load(m_file, m_fileHeader);
    loadOffsets();
}

void Loader::loadCineHeader()
{
    unsigned char bytes[Records::FileHeaderSize] = {};
    const qint64 got = m_file.read(reinterpret_cast<char*>(bytes), qint64(sizeof bytes));
    // The type is tested before the length, so a short file of another kind is reported as not
    // being a cine file rather than as truncated.
    if (got >= 2 && readLE<std::uint16_t>(bytes) != Records::FileType)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("File is not a CINE file"));
    if (got != qint64(sizeof bytes))
    {
        if (got < 2)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("File is not a CINE file"));
        truncated(QStringLiteral("the file header"));
    }
    m_fileHeader = FileHeader::fromBytes(bytes);
}

void Loader::loadBitmapHeader()
{
    unsigned char bytes[Records::BitmapHeaderSize];
    // There is no seek: this relies on loadCineHeader() having just left the position behind the
    // file header.
    readExactly(m_file, bytes, qint64(sizeof bytes), QStringLiteral("the bitmap header"));
    m_bitmapHeader = BitmapHeader::fromBytes(bytes);
}

void Loader::loadOffsets()
{
    const QString table = QStringLiteral("the image offset table");
    const std::int64_t bytes = std::int64_t(m_fileHeader.imageCount) * 8;
    // The table must fit in the file before the vector is allocated; an image count of 2^32 - 1
    // would otherwise request about 32 GiB.
    if (std::int64_t(m_fileHeader.offImageOffsets) + bytes > m_file.size())
        truncated(table);
    seekTo(m_file, m_fileHeader.offImageOffsets, table);
    std::vector<std::int64_t> offsets(m_fileHeader.imageCount);
    readExactly(m_file, offsets.data(), bytes, table);
    // The old table is replaced only after a complete read. The offsets themselves are not checked
    // here; Image::load checks each one when it is used.
    m_offsets = std::move(offsets);
}

Image Loader::operator()(std::int64_t imageNumber)
{
    Image image;
    read(imageNumber, image);
    return image;
}

void Loader::read(std::int64_t imageNumber, Image& image)
{
    std::int64_t index = 0;
    // Image numbers count from firstImageNo, which may be negative: with -100 as the first number,
    // image 25 has index 125. The builtin reports a subtraction that would overflow for extreme
    // numbers, and the sign test must come before the unsigned comparison.
    if (__builtin_sub_overflow(imageNumber, std::int64_t(m_fileHeader.firstImageNo), &index) || index < 0 ||
        std::uint64_t(index) >= m_offsets.size() || !m_file.isOpen())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame index out of bounds"));
    image.load(m_file, m_offsets[std::size_t(index)], m_bitmapHeader);
}
} // namespace SetApi::Cine
