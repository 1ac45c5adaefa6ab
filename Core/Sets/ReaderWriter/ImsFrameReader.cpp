/*
 * Reads single frames and planes of an ims stream and judges whether its files still hold them.
 * Open loads the table of contents into memory and sets up the optional codec and decoder; each
 * load then looks up one entry, opens the frame-data file it names and turns the stored bytes into
 * pixels in the caller's buffer. Stored bytes pass through the codec, then the decoder, then a
 * last in-place step for 8-bit and bool data. The size test that guards the loads also serves the
 * check of the whole stream, which unpacks nothing. Open must precede the loads, and Close must
 * precede another Open.
 */
#include "Core/Sets/ReaderWriter/ImsFrameReader.h"

#include "Core/Sets/ReaderWriter/ImageWriter.h"
#include "Core/Sets/ReaderWriter/StreamRecords.h"
#include "Core/Sets/RegularFile.h"

#include "Core/Buffer/MaskOp.h"

#include "Core/DataObjects/FrameDecoders/DecoderConfiguration.h"
#include "Core/DataObjects/FrameDecoders/FrameDecoder.h"

#include "Core/Common/Compression.h"
#include "Core/Common/Exception.h"
#include "Core/Common/FixedBitsOfWordCompression.h"
#include "Core/Common/IMXCompression.h"
#include "Core/Common/LZ4Compression.h"
#include "Core/Common/TwelveBitCompression.h"
#include "Core/Common/UncompressedCompression.h"
#include "Core/Common/ZlibCompression.h"
#include "Core/Common/PluginFactory.h"
#include "Core/Common/UnmanagedMemory.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SetApi
{
namespace
{
using namespace Private::Ims;

// The key of the reader within its plug-in family: registration, removal and PluginName all use
// this one constant, so they cannot drift apart.
constexpr const char* pluginType = "Images_16bit_8Bit";
constexpr const char* pluginDescription =
    "Reader for raw images with 16- or 8-bit, optionally compressed, for float and for double and for bool images.";
constexpr const char* maskPluginType = "Masks";
constexpr const char* maskPluginDescription = "Reader for 8-bit (bool) mask data.";

// Being noreturn, it lets callers such as the switch in requireDataType go without a break or
// return after it.
[[noreturn]] void fail(const QString& message)
{
    RTE_THROW(RTE::VerificationFailed, message);
}

// Used by the loads, by verifyStoredFrame and by imageCondition, so a damaged frame is described
// in the same words wherever it is met.
QString corruptFrame(unsigned int imageIndex, unsigned int frameIndex, const QString& fileName)
{
    return QStringLiteral("Corrupt data for imageIndex %1 and frameIndex %2 in %3")
        .arg(imageIndex)
        .arg(frameIndex)
        .arg(fileName);
}

// While loadPlane walks over earlier planes, the plane index given here is that of the plane whose
// length could not be read, not the one the caller asked for.
QString corruptPlane(unsigned int imageIndex, unsigned int frameIndex, unsigned int planeIndex, const QString& fileName)
{
    return QStringLiteral("Corrupt data for imageIndex %1 and frameIndex %2 and planeIndex %3 in %4")
        .arg(imageIndex)
        .arg(frameIndex)
        .arg(planeIndex)
        .arg(fileName);
}

//! The frame-data file of an entry, open and positioned at the entry's offset.
struct FramePosition
{
    QString name;
    // Held by pointer because a QFile can be neither copied nor moved, while the struct is
    // returned by value.
    std::unique_ptr<QFile> file;
    //! Bytes from the position to the end of the file.
    std::uint64_t remaining = 0;
};

// Throws when the file cannot be opened or the offset lies behind its end. An offset equal to the
// file size passes and leaves nothing to read: with 1000 bytes, offset 400 gives 600 remaining and
// offset 1000 gives 0.
FramePosition openAt(const QString& prefix, const FrameDescriptor& entry)
{
    FramePosition position;
    position.name = ImageWriter::GetFilenameForFrameData(prefix, entry.fileIndex);
    position.file = std::make_unique<QFile>(position.name);
    if (!openRegularFile(*position.file))
        fail(QStringLiteral("Open file error for read-only mode for ") + position.name);
    const auto size = static_cast<std::uint64_t>(position.file->size());
    // QFile may accept a seek past the end of a file, so the offset is compared with the size
    // first. That test also keeps the subtraction below from wrapping, and the second one keeps
    // the cast to the signed qint64 from turning negative.
    if (entry.offset > size || entry.offset > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()) ||
        !position.file->seek(static_cast<qint64>(entry.offset)))
        fail(QStringLiteral("Corrupt data in image"));
    position.remaining = size - entry.offset;
    return position;
}

//! Reads exactly `size` bytes into the memory; false on a short read.
bool readExactly(QFile& file, void* memory, std::uint64_t size)
{
    auto* bytes = static_cast<char*>(memory);
    // Reads in pieces of at most 1 GiB, so 2.5 GiB take three reads. A size of 0 reads nothing and
    // succeeds. After a failure the memory may already hold the earlier pieces.
    while (size > 0)
    {
        const qint64 piece = static_cast<qint64>(std::min<std::uint64_t>(size, 1u << 30));
        const qint64 got = file.read(bytes, piece);
        if (got != piece)
            return false;
        bytes += got;
        size -= static_cast<std::uint64_t>(got);
    }
    return true;
}

//! The stored bytes of one frame, read before they are unpacked or decoded; not cleared,
//! since every byte is read into before it is used.
class Scratch
{
public:
    // Allocates at least one byte, so data() points to real memory for an empty frame too, while
    // size() still reports 0.
    explicit Scratch(std::uint64_t size)
        : m_bytes(std::make_unique_for_overwrite<unsigned char[]>(std::max<std::uint64_t>(size, 1))), m_size(size)
    {
    }
    unsigned char* data() { return m_bytes.get(); }
    std::uint64_t size() const { return m_size; }

private:
    std::unique_ptr<unsigned char[]> m_bytes;
    std::uint64_t m_size;
};

//! Unpacked bytes one stored byte gives at most with the codec of that plug-in type; 0 for a
//! codec of unknown expansion. Two 12-bit words are packed into 3 bytes.
std::uint64_t maximalExpansion(const QString& codec)
{
    const std::string type = codec.toStdString();
    if (type == RTE::C_Zlib::PluginType)
        return RTE::C_Zlib::MaximalExpansion;
    if (type == RTE::C_LZ4::PluginType)
        return RTE::C_LZ4::MaximalExpansion;
    if (type == RTE::C_IMX::PluginType)
        return RTE::C_IMX::MaximalExpansion;
    if (type == RTE::C_FixedBitsOfWord::PluginType)
        return RTE::C_FixedBitsOfWord::MaximalExpansion;
    if (type == RTE::C_Uncompressed::PluginType)
        return RTE::C_Uncompressed::MaximalExpansion;
    // Three packed bytes give two words, that is four bytes, a ratio of 4/3. The bound is a whole
    // number and must be rounded up to 2: with 1, storedSizeHoldsFrame would refuse whole frames.
    if (type == RTE::C_12bit::PluginType)
        return 2;
    // Zero switches off the expansion test in storedSizeHoldsFrame, so a codec not listed here is
    // judged by its own size bound alone.
    return 0;
}

void setCodecSize(RTE::I_Compression& codec, std::uint64_t columns, std::uint64_t rows)
{
    // The parameters are plain ints, so larger sizes are clamped; a bare cast could hand the codec
    // a negative number.
    RTE::ParameterMap parameters{{"Columns", static_cast<int>(std::min<std::uint64_t>(columns, INT32_MAX))},
                                 {"Rows", static_cast<int>(std::min<std::uint64_t>(rows, INT32_MAX))}};
    codec.SetParameters(parameters);
}
} // namespace

ImsFrameReader::ImsFrameReader() = default;

ImsFrameReader::~ImsFrameReader()
{
    Close();
}

std::string ImsFrameReader::PluginName()
{
    return pluginType;
}

std::string ImsFrameReader::GetPluginName()
{
    return RecordingFamily::FrameReader;
}

std::string ImsFrameReader::GetPluginType()
{
    return PluginName();
}

std::string ImsFrameReader::GetPluginDescription()
{
    return pluginDescription;
}

// Takes the prefix, not a file name. A stream of an unsupported version does not throw, so callers
// have to ask IsValidVersion afterwards. The prefix is set before anything is read and stays set
// when opening fails, so Close is needed before the next attempt.
void ImsFrameReader::Open(const QString& prefix)
{
    // A non-empty prefix is the mark of an open reader; Close clears it.
    RTE_VERIFY(m_prefix.isEmpty(), QStringLiteral("Reader is already opened."));
    m_prefix = prefix;
    const QString tocName = ImageWriter::GetFilenameForTOC(prefix);
    // Each failure names the file it was met in: the table of contents, or the decoder's
    // configuration beside it.
    readingSetFile(tocName, [&] {
        QFile toc(tocName);
        if (!openRegularFile(toc))
            fail(QStringLiteral("Open file error for read-only mode for ") + tocName);

        m_header = ImageHeader{};
        m_headerV2 = ImageHeaderV2{};
        m_entries.clear();
        m_wholeEntries = 0;
        m_maximalExpansion = 0;
        m_codec.reset();
        const int headerResult = ReadImageHeaderFromOpenedFile(m_header, m_headerV2, toc);
        // The return leaves only the lambda, and Open ends normally. The cleared header has an
        // image count of 0, so checkIndices refuses every later load.
        if (headerResult == 1)
        {
            m_header = ImageHeader{};
            m_headerV2 = ImageHeaderV2{};
            m_validVersion = false;
            return;
        }
        if (headerResult != 0)
            fail(QStringLiteral("Reading header from ") + tocName + QStringLiteral(" failed."));
        // Only word data takes its pixel size from this field; the other kinds have fixed sizes.
        // bytesPerPixel divides it by 8, so a value such as 12 would give 1 byte per pixel and
        // wrong frame sizes.
        if (m_headerV2.dataType == ImsWordData && m_header.bitsPerPixel != 8 && m_header.bitsPerPixel != 16)
            fail(QStringLiteral("Header mismatch of bits_per_pixel [bpp] property: header denotes %1 [bpp] reader "
                                "supports only 16 and 8.")
                     .arg(m_header.bitsPerPixel));

        if (!m_header.compressorName.isEmpty())
        {
            std::unique_ptr<RTE::I_Plugin> plugin = RTE::C_PluginFactory::GetInstance()->CreatePluginObjectPtr(
                RTE::CompressionPluginName, m_header.compressorName.toStdString());
            // The cast gives null both when no plug-in was created and when the plug-in is no
            // compression, so one test covers both cases.
            auto* codec = dynamic_cast<RTE::I_Compression*>(plugin.get());
            if (!codec)
                fail(QStringLiteral("Missing or unsupported compression plugin ") + m_header.compressorName);
            // Ownership is given up only after the cast has succeeded; on the failing path above,
            // the plug-in pointer still frees the object.
            plugin.release();
            m_codec.reset(codec);
            // The frame's own shape is the codec's normal state. loadFrame changes it for decoder
            // data and puts it back.
            setCodecSize(*m_codec, m_header.width, m_header.height);
            m_maximalExpansion = maximalExpansion(m_header.compressorName);
        }

        // The table: every entry the file holds, a last one cut short read as far as it goes.
        const QByteArray table = toc.readAll();
        // readAll also returns an array when reading broke off, so only the error state tells a
        // failed read from a short table.
        if (toc.error() != QFileDevice::NoError)
            fail(QStringLiteral("Reading header from ") + tocName + QStringLiteral(" failed."));
        // Room a writer kept for entries that never came is no image.
        const std::size_t tableBytes = storedEntryBytes(table.constData(), static_cast<std::size_t>(table.size()));
        m_entries = ImsTableEntries(table.constData(), static_cast<std::size_t>(table.size()));
        // Counts complete entries only. With 50 stored bytes and 20 bytes per entry, m_entries
        // holds 3 entries but this is 2, and imageCondition treats the third as missing.
        m_wholeEntries = tableBytes / EntrySize;

        m_decoder.reset();
        const QString decoderFile = prefix + QString::fromLatin1(DecoderFileSuffix);
        // The presence of this file alone decides whether the frames go through a decoder; the
        // header does not tell.
        if (QFileInfo(decoderFile).isFile())
        {
            DataObjects::FrameDecoder::DecoderConfiguration configuration;
            readingSetFile(decoderFile, [&] { configuration.load(decoderFile); });
            auto decoder = DataObjects::FrameDecoder::frameDecoders().create(configuration.id());
            // An empty result and a result that holds a null pointer both count as a decoder that
            // cannot be created.
            if (!decoder || !*decoder)
                RTE_THROW(RTE::LogicError,
                          QStringLiteral("Cannot create frame decoder '%1'. Use at least Zentu %2!")
                              .arg(configuration.label(), configuration.minimalZentuVersion().toString()));
            m_decoder = std::move(*decoder);
        }

        m_validVersion = true;
        // A header without an image count takes it from the table, so this has to follow the
        // filling of m_entries. A count that is set is kept, even when the table holds fewer
        // images.
        if (m_header.imageCount == 0)
            m_header.imageCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(imagesInTable(), UINT32_MAX));
    });
}

std::uint64_t ImsFrameReader::imagesInTable() const
{
    // Without frames per image there is nothing to divide by, and the stream has no images.
    if (m_header.framesPerImage == 0)
        return 0;
    // Rounds up, so an image with only some of its entries still counts: 7 entries at 3 frames per
    // image give (7 + 2) / 3 = 3 images.
    return (m_entries.size() + m_header.framesPerImage - 1) / m_header.framesPerImage;
}

void ImsFrameReader::Close()
{
    m_prefix.clear();
    m_header = ImageHeader{};
    m_headerV2 = ImageHeaderV2{};
    m_entries.clear();
    // clear keeps the vector's memory; this asks for it back, since a long recording has a large
    // table.
    m_entries.shrink_to_fit();
    m_wholeEntries = 0;
    m_maximalExpansion = 0;
    m_codec.reset();
}

bool ImsFrameReader::IsValidVersion() const
{
    return m_validVersion;
}

unsigned int ImsFrameReader::GetFrameWidth() const
{
    return m_header.width;
}

unsigned int ImsFrameReader::GetFrameHeight() const
{
    return m_header.height;
}

Math::Size2T<unsigned int> ImsFrameReader::frameSize() const
{
    return {m_header.width, m_header.height};
}

unsigned int ImsFrameReader::GetFramesPerImageCount() const
{
    return m_header.framesPerImage;
}

unsigned int ImsFrameReader::GetImageCount() const
{
    // May be larger than the number of images the table holds, so an index below it can still fail
    // to load.
    return m_header.imageCount;
}

unsigned int ImsFrameReader::GetFrameDepth() const
{
    return m_headerV2.frameDepth == 0 ? 1 : m_headerV2.frameDepth;
}

bool ImsFrameReader::IsWordData() const
{
    return m_headerV2.dataType == ImsWordData;
}

bool ImsFrameReader::IsFloatData() const
{
    return m_headerV2.dataType == ImsFloatData;
}

bool ImsFrameReader::IsDoubleData() const
{
    return m_headerV2.dataType == ImsDoubleData;
}

bool ImsFrameReader::IsBoolData() const
{
    return m_headerV2.dataType == ImsBoolData;
}

QList<QFileInfo> ImsFrameReader::GetExternalDataFiles() const
{
    // Always empty: the numbered frame-data files are not reported here.
    return {};
}

// The typed loads share one implementation that takes a void pointer, so this check ties the
// buffer to the stream. Without it a double stream would write 8 bytes per pixel into a float
// buffer with room for 4.
void ImsFrameReader::requireDataType(std::uint32_t dataType) const
{
    if (m_headerV2.dataType == dataType)
        return;
    // The message names the kind the caller asked for, not the kind the stream has.
    switch (dataType)
    {
    case ImsWordData:
        fail(QStringLiteral("No word image data in stream."));
    case ImsFloatData:
        fail(QStringLiteral("No float image data in stream."));
    case ImsDoubleData:
        fail(QStringLiteral("No double image data in stream."));
    default:
        fail(QStringLiteral("No bool image data in stream."));
    }
}

// The buffer needs room for width times height 16-bit words even when the stream has 8-bit pixels,
// since finishPixels widens them in place. A frame of 100 x 50 such pixels unpacks to 5000 bytes
// but needs a buffer of 10000.
void ImsFrameReader::LoadFrame(unsigned int imageIndex, unsigned int frameIndex, unsigned short* buffer)
{
    requireDataType(ImsWordData);
    loadFrame(imageIndex, frameIndex, buffer);
}

void ImsFrameReader::LoadFrame(unsigned int imageIndex, unsigned int frameIndex, float* buffer)
{
    requireDataType(ImsFloatData);
    loadFrame(imageIndex, frameIndex, buffer);
}

void ImsFrameReader::LoadFrame(unsigned int imageIndex, unsigned int frameIndex, double* buffer)
{
    requireDataType(ImsDoubleData);
    loadFrame(imageIndex, frameIndex, buffer);
}

// The stored bytes go into the buffer as they are, and finishPixels turns them into valid bool
// values before the caller sees them.
void ImsFrameReader::LoadFrame(unsigned int imageIndex, unsigned int frameIndex, bool* buffer)
{
    requireDataType(ImsBoolData);
    loadFrame(imageIndex, frameIndex, buffer);
}

// The plane index comes before the frame index. Both are unsigned, so swapped arguments compile
// without a warning.
void ImsFrameReader::LoadPlane(unsigned int imageIndex, unsigned int planeIndex, unsigned int frameIndex,
                               unsigned short* buffer)
{
    requireDataType(ImsWordData);
    loadPlane(imageIndex, planeIndex, frameIndex, buffer);
}

void ImsFrameReader::LoadPlane(unsigned int imageIndex, unsigned int planeIndex, unsigned int frameIndex, float* buffer)
{
    requireDataType(ImsFloatData);
    loadPlane(imageIndex, planeIndex, frameIndex, buffer);
}

void ImsFrameReader::LoadPlane(unsigned int imageIndex, unsigned int planeIndex, unsigned int frameIndex,
                               double* buffer)
{
    requireDataType(ImsDoubleData);
    loadPlane(imageIndex, planeIndex, frameIndex, buffer);
}

void ImsFrameReader::LoadPlane(unsigned int imageIndex, unsigned int planeIndex, unsigned int frameIndex, bool* buffer)
{
    requireDataType(ImsBoolData);
    loadPlane(imageIndex, planeIndex, frameIndex, buffer);
}

// The size of a pixel once unpacked but not yet widened: 8-bit word data counts 1 byte here,
// although it is delivered as 2.
std::uint64_t ImsFrameReader::bytesPerPixel() const
{
    switch (m_headerV2.dataType)
    {
    case ImsFloatData:
        return 4;
    case ImsDoubleData:
        return 8;
    case ImsBoolData:
        return 1;
    default:
        return m_header.bitsPerPixel / 8u;
    }
}

// The unpacked size of one plane, not of all planes of a frame. Width times height always fits,
// being a product of two 32-bit numbers in 64 bits; the factor for the pixel size can overflow,
// hence the checked multiplication.
std::uint64_t ImsFrameReader::frameBytes() const
{
    const std::uint64_t pixels = static_cast<std::uint64_t>(m_header.width) * m_header.height;
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(pixels, bytesPerPixel(), &bytes))
        fail(QStringLiteral("Corrupt data in image"));
    return bytes;
}

void ImsFrameReader::checkIndices(unsigned int imageIndex, unsigned int frameIndex) const
{
    // Checked against the header's count and not against the table. An index that passes may still
    // have no entry, which entry() covers.
    RTE_VERIFY(imageIndex < m_header.imageCount, QStringLiteral("Image index out of range."));
    RTE_VERIFY(frameIndex < m_header.framesPerImage, QStringLiteral("Frame index out of range."));
}

FrameDescriptor ImsFrameReader::entry(unsigned int imageIndex, unsigned int frameIndex) const
{
    // Entries are stored image by image: at 3 frames per image, image 2 and frame 1 give 2 * 3 + 1
    // = 7. The cast keeps the product from wrapping at 32 bits.
    const std::uint64_t index = static_cast<std::uint64_t>(imageIndex) * m_header.framesPerImage + frameIndex;
    // An entry the table does not hold reads as file index 0.
    return index < m_entries.size() ? m_entries[index] : FrameDescriptor{};
}

// The last step of each load. 16-bit, float and double pixels are left as they are.
void ImsFrameReader::finishPixels(void* buffer) const
{
    const std::uint64_t pixels = static_cast<std::uint64_t>(m_header.width) * m_header.height;
    if (m_headerV2.dataType == ImsWordData && m_header.bitsPerPixel == 8)
    {
        // Widened in place from the last pixel to the first, so that no byte is overwritten
        // before it has been read.
        auto* bytes = static_cast<unsigned char*>(buffer);
        auto* words = static_cast<unsigned short*>(buffer);
        // Word i covers bytes 2i and 2i + 1, neither of which lies before byte i, so what is
        // overwritten has already been read: word 3 goes to bytes 6 and 7 while bytes 0 to 2 still
        // wait. The condition tests before it decrements, so the unsigned counter ends after pixel
        // 0.
        for (std::uint64_t i = pixels; i-- > 0;)
            words[i] = bytes[i];
    }
    else if (m_headerV2.dataType == ImsBoolData)
    {
        // Only 0 and 1 may reach a bool; sixteen bytes at a time, else the mask of a large
        // frame costs more than reading it.
        auto* bytes = static_cast<unsigned char*>(buffer);
        BufferApi::MaskOp::ValidityBytes(bytes, bytes, static_cast<std::size_t>(pixels));
    }
}

// Takes one of four paths, depending on whether the stream has a codec, a decoder, both or
// neither. When it throws, the buffer may already be partly written.
void ImsFrameReader::loadFrame(unsigned int imageIndex, unsigned int frameIndex, void* buffer)
{
    RTE_VERIFY(buffer != nullptr, QStringLiteral("No memory for loading frame provided"));
    checkIndices(imageIndex, frameIndex);
    RTE_VERIFY(GetFrameDepth() == 1, QStringLiteral("Can't load multi planes with LoadFrame."));

    const FrameDescriptor stored = entry(imageIndex, frameIndex);
    // Each failure names the frame-data file of the entry.
    readingSetFile(ImageWriter::GetFilenameForFrameData(m_prefix, stored.fileIndex), [&] {
        FramePosition position = openAt(m_prefix, stored);
        const QString corrupt = corruptFrame(imageIndex, frameIndex, position.name);
        // Has to come before the buffers for the stored bytes are allocated: a corrupt size can
        // then ask for no more memory than the file has bytes.
        if (stored.size > position.remaining)
            fail(corrupt);
        verifyStoredFrame(imageIndex, frameIndex);
        const std::uint64_t capacity = frameBytes();
        const std::uint64_t pixels = static_cast<std::uint64_t>(m_header.width) * m_header.height;

        if (!m_codec && !m_decoder)
        {
            // The bytes go straight into the caller's buffer, so the stored size must be the frame
            // size exactly.
            if (stored.size != capacity)
                fail(corrupt);
            if (!readExactly(*position.file, buffer, stored.size))
                fail(corrupt);
        }
        else if (!m_codec)
        {
            // Decoders deliver 16-bit pixels only.
            if (m_headerV2.dataType != ImsWordData)
                fail(QStringLiteral("Invalid data format"));
            // The size of the encoded frame follows from the number of pixels alone, so any other
            // stored size means damage.
            if (stored.size != m_decoder->encodedSize(static_cast<unsigned long>(pixels)))
                fail(corrupt);
            Scratch encoded(stored.size);
            if (!readExactly(*position.file, encoded.data(), stored.size))
                fail(corrupt);
            // An empty frame has nothing to decode. The output size is pixels * 2 because the
            // decoder delivers 16-bit words.
            if (pixels > 0)
                m_decoder->decode(Hn::span<const unsigned char>(encoded.data(), encoded.size()),
                                  RTE::UnmanagedMemory(buffer, static_cast<unsigned long>(pixels * 2)));
        }
        else if (!m_decoder)
        {
            Scratch packed(stored.size);
            if (!readExactly(*position.file, packed.data(), stored.size))
                fail(corrupt);
            // Holds the room in the buffer before the call and is compared with the frame size
            // after it: a codec that reports success but produced fewer bytes still counts as
            // corrupt data.
            unsigned long produced = static_cast<unsigned long>(capacity);
            if (m_codec->Decompress(packed.data(), static_cast<unsigned long>(packed.size()),
                                    static_cast<unsigned char*>(buffer), produced) != 0)
                fail(QStringLiteral("Decompression failed."));
            if (produced != capacity)
                fail(corrupt);
        }
        else
        {
            if (m_headerV2.dataType != ImsWordData)
                fail(QStringLiteral("Invalid data format"));
            Scratch packed(stored.size);
            if (!readExactly(*position.file, packed.data(), stored.size))
                fail(corrupt);
            // Unpacking here gives the decoder's input, not pixels, so the decoder's size and not
            // frameBytes is what the codec has to produce.
            const std::uint64_t encodedSize = m_decoder->encodedSize(static_cast<unsigned long>(pixels));
            // Not cleared: the codec must fill it exactly, which is checked below.
            Scratch encoded(encodedSize);
            // The packed data is the encoded frame, seen as one row of 16-bit words: 12000 encoded
            // bytes are given as 6000 columns and 1 row. The codec object is shared by all loads
            // of this reader, so no other load may use it until the shape is put back.
            setCodecSize(*m_codec, encodedSize / 2, 1);
            unsigned long produced = static_cast<unsigned long>(encodedSize);
            const int code =
                m_codec->Decompress(packed.data(), static_cast<unsigned long>(packed.size()), encoded.data(), produced);
            // Put back before the result is looked at, so that a frame that fails to unpack does
            // not leave the wrong shape for the next one.
            setCodecSize(*m_codec, m_header.width, m_header.height);
            if (code != 0 || produced != encodedSize)
                fail(QStringLiteral("Decompression failed"));
            if (pixels > 0)
                m_decoder->decode(Hn::span<const unsigned char>(encoded.data(), encoded.size()),
                                  RTE::UnmanagedMemory(buffer, static_cast<unsigned long>(pixels * 2)));
        }
        finishPixels(buffer);
    });
}

void ImsFrameReader::loadPlane(unsigned int imageIndex, unsigned int planeIndex, unsigned int frameIndex, void* buffer)
{
    RTE_VERIFY(planeIndex < GetFrameDepth(), QStringLiteral("Plane index out of range"));
    // A frame of a single plane is stored without a length in front, so it cannot take the walk
    // below.
    if (GetFrameDepth() == 1)
    {
        loadFrame(imageIndex, frameIndex, buffer);
        return;
    }
    RTE_VERIFY(buffer != nullptr, QStringLiteral("No memory for loading frame provided"));
    checkIndices(imageIndex, frameIndex);

    const FrameDescriptor stored = entry(imageIndex, frameIndex);
    // Each failure names the frame-data file of the entry.
    readingSetFile(ImageWriter::GetFilenameForFrameData(m_prefix, stored.fileIndex), [&] {
        FramePosition position = openAt(m_prefix, stored);
        verifyStoredFrame(imageIndex, frameIndex);
        // The planes of a frame lie inside its entry.
        std::uint64_t left = std::min(stored.size, position.remaining);
        std::uint64_t skipTo = stored.offset;
        // Steps from length to length, as the place of a plane follows only from those before it.
        // With the entry at 1000 and a first plane of 500 bytes, plane 1 starts at 1000 + 8 + 500
        // = 1508.
        for (unsigned int plane = 0; plane < planeIndex; ++plane)
        {
            unsigned char lengthBytes[PlaneLengthSize];
            if (left < PlaneLengthSize || !readExactly(*position.file, lengthBytes, PlaneLengthSize))
                fail(corruptPlane(imageIndex, frameIndex, plane, position.name));
            left -= PlaneLengthSize;
            const std::uint64_t length = loadU64(lengthBytes);
            // Keeps the subtraction below from wrapping and skipTo within the file, so that its
            // cast to the signed qint64 holds.
            if (length > left)
                fail(QStringLiteral("Corrupt data in image"));
            left -= length;
            skipTo += PlaneLengthSize + length;
            if (!position.file->seek(static_cast<qint64>(skipTo)))
                fail(QStringLiteral("Corrupt data in image"));
        }

        const QString corrupt = corruptFrame(imageIndex, frameIndex, position.name);
        unsigned char lengthBytes[PlaneLengthSize];
        if (left < PlaneLengthSize || !readExactly(*position.file, lengthBytes, PlaneLengthSize))
            fail(corrupt);
        left -= PlaneLengthSize;
        const std::uint64_t length = loadU64(lengthBytes);
        const QString corruptThis = corruptPlane(imageIndex, frameIndex, planeIndex, position.name);
        if (length > left)
            fail(corruptThis);
        // Each plane unpacks to the full width and height, so frameBytes is the size of one plane
        // here.
        const std::uint64_t capacity = frameBytes();
        if (m_codec)
        {
            Scratch packed(length);
            if (!readExactly(*position.file, packed.data(), length))
                fail(corruptThis);
            unsigned long produced = static_cast<unsigned long>(capacity);
            if (m_codec->Decompress(packed.data(), static_cast<unsigned long>(packed.size()),
                                    static_cast<unsigned char*>(buffer), produced) != 0)
                fail(QStringLiteral("Decompression with failed."));
            if (produced != capacity)
                fail(corruptThis);
        }
        else
        {
            // Uncompressed planes are read directly into the caller's buffer, so the length has to
            // match it exactly.
            if (length != capacity)
                fail(corruptThis);
            if (!readExactly(*position.file, buffer, length))
                fail(corruptThis);
        }
        finishPixels(buffer);
    });
}

// Judges by sizes alone and reads no file. For uncompressed data true means the size is exact; for
// packed data it means only that the size is possible, and unpacking can still fail.
bool ImsFrameReader::storedSizeHoldsFrame(std::uint64_t storedSize) const
{
    const std::uint64_t pixels = static_cast<std::uint64_t>(m_header.width) * m_header.height;
    std::uint64_t capacity = 0;
    if (__builtin_mul_overflow(pixels, bytesPerPixel(), &capacity))
        return false;
    // Packed bytes can hold `unpacked` bytes when they are within the codec's bound for
    // them and enough to unpack to them.
    const auto packedHolds = [this](std::uint64_t packed, std::uint64_t unpacked, std::uint64_t times,
                                    bool boundKnown) {
        if (boundKnown)
        {
            // A size that does not fit the codec's unsigned long parameter is given a bound of 0,
            // which is refused below just like a 0 from the codec itself.
            const std::uint64_t bound = unpacked > ULONG_MAX ? 0 : m_codec->GetCompressionSizeLimit(unpacked);
            std::uint64_t bounds = 0;
            if (bound == 0 || __builtin_mul_overflow(bound, times, &bounds) || packed > bounds)
                return false;
        }
        std::uint64_t needed = 0;
        if (__builtin_mul_overflow(unpacked, times, &needed))
            return false;
        std::uint64_t reach = 0;
        // Without a known expansion there is no lower limit to test. If the product overflows, the
        // packed bytes reach further than any 64-bit need, so the answer is true as well.
        if (m_maximalExpansion == 0 || __builtin_mul_overflow(packed, m_maximalExpansion, &reach))
            return true;
        // 100 packed bytes at an expansion of 2 reach 200, so they cannot hold a frame of 300
        // bytes.
        return reach >= needed;
    };
    // A lambda, so that the decoder is asked only on the paths where there is one.
    const auto encodedSize = [&] {
        return m_decoder->encodedSize(static_cast<unsigned long>(std::min<std::uint64_t>(pixels, ULONG_MAX)));
    };
    const std::uint64_t depth = GetFrameDepth();
    if (depth == 1)
    {
        if (!m_codec && !m_decoder)
            return storedSize == capacity;
        if (!m_codec)
            return storedSize == encodedSize();
        if (!m_decoder)
            return packedHolds(storedSize, capacity, 1, true);
        // The codec's bound depends on the shape it is given while it unpacks; only the
        // expansion is known here.
        return packedHolds(storedSize, encodedSize(), 1, false);
    }
    // Planes: each preceded by its 8-byte length.
    std::uint64_t lengths = 0;
    // The second test also keeps the subtractions of the lengths below from wrapping.
    if (__builtin_mul_overflow(depth, std::uint64_t(PlaneLengthSize), &lengths) || storedSize < lengths)
        return false;
    if (!m_codec)
    {
        std::uint64_t planes = 0;
        // Three uncompressed planes of 5000 bytes need 3 * 8 + 15000 = 15024 stored bytes.
        return !__builtin_mul_overflow(capacity, depth, &planes) && planes == storedSize - lengths;
    }
    // Tests the planes as a sum, since the single lengths stand in the frame-data file. loadPlane
    // checks those when it reads them.
    return packedHolds(storedSize - lengths, capacity, depth, true);
}

// Throws where storedSizeHoldsFrame says no. It looks only at the entry and the header, so the
// caller has to compare the size with the file itself.
void ImsFrameReader::verifyStoredFrame(unsigned int imageIndex, unsigned int frameIndex) const
{
    checkIndices(imageIndex, frameIndex);
    const FrameDescriptor stored = entry(imageIndex, frameIndex);
    if (!storedSizeHoldsFrame(stored.size))
        fail(corruptFrame(imageIndex, frameIndex, ImageWriter::GetFilenameForFrameData(m_prefix, stored.fileIndex)));
}

namespace
{
//! What a frame-data file offers: its size, or why it cannot be read now.
struct DataFileState
{
    // Has a meaning only while `unavailable` is empty.
    std::uint64_t size = 0;
    std::optional<QString> unavailable;
    // The errno of the failed call; 0 when the file is available or is no regular file.
    int code = 0;
};

DataFileState probeDataFile(const QString& name)
{
    DataFileState state;
    const QByteArray path = QFile::encodeName(name);
    struct stat found
    {
    };
    if (::stat(path.constData(), &found) != 0)
    {
        // Copied at once, because later calls may change errno.
        state.code = errno;
        state.unavailable = state.code == ENOENT ? QStringLiteral("the frame-data file %1 is missing").arg(name)
                                                 : QStringLiteral("the frame-data file %1 cannot be read: %2")
                                                       .arg(name, QString::fromLocal8Bit(std::strerror(state.code)));
        return state;
    }
    if (!S_ISREG(found.st_mode))
    {
        state.unavailable = QStringLiteral("the frame-data file %1 is no regular file").arg(name);
        return state;
    }
    // Not blocking: the name may have become a FIFO since it was looked at.
    const int probe = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (probe < 0)
    {
        state.code = errno;
        state.unavailable = QStringLiteral("the frame-data file %1 cannot be read: %2")
                                .arg(name, QString::fromLocal8Bit(std::strerror(state.code)));
        return state;
    }
    ::close(probe);
    state.size = static_cast<std::uint64_t>(found.st_size);
    return state;
}
} // namespace

// Finds the first problem of each image, then splits the result: `usable` reaches past the last
// image that is whole or unavailable, and `damaged` lists the problem images before that end. With
// 5 images of which 1, 3 and 4 are damaged, `usable` is 3 and `damaged` holds only image 1.
ImsFrameReader::ImageCondition ImsFrameReader::imageCondition() const
{
    ImageCondition condition;
    const std::uint64_t framesPerImage = m_header.framesPerImage;
    if (m_prefix.isEmpty() || framesPerImage == 0)
        return condition;
    // Images behind the table's entries have none: damaged, and not looked at one by one.
    const std::uint64_t images =
        std::min<std::uint64_t>(m_header.imageCount, (m_entries.size() + framesPerImage - 1) / framesPerImage);
    // Keeps the state of each frame-data file, so that a file is probed once per call however many
    // entries name it.
    std::map<std::uint32_t, DataFileState> files;
    std::vector<ImageDamage> problems;
    for (std::uint64_t image = 0; image < images; ++image)
    {
        std::optional<ImageDamage> problem;
        const auto index = static_cast<unsigned int>(image);
        for (std::uint64_t frame = 0; frame < framesPerImage && !problem; ++frame)
        {
            const std::uint64_t number = image * framesPerImage + frame;
            // An entry cut short has some fields from the file and others at their defaults, so it
            // is replaced by an empty one and reported as damage.
            const FrameDescriptor stored = number < m_wholeEntries ? m_entries[number] : FrameDescriptor{};
            // An entry without a file number has no frame-data file to blame, so the table of
            // contents is named instead.
            const QString file = stored.fileIndex == 0
                                     ? ImageWriter::GetFilenameForTOC(m_prefix)
                                     : ImageWriter::GetFilenameForFrameData(m_prefix, stored.fileIndex);
            const QString corrupt = corruptFrame(index, static_cast<unsigned int>(frame), file);
            // The size 0 is tested on its own because it marks a failed write, and
            // storedSizeHoldsFrame would accept it for a frame without pixels.
            if (stored.fileIndex == 0 || stored.size == 0 || !storedSizeHoldsFrame(stored.size))
            {
                problem = ImageDamage{index, false, corrupt, file, 0};
                break;
            }
            auto known = files.find(stored.fileIndex);
            if (known == files.end())
                known = files
                            .emplace(stored.fileIndex,
                                     probeDataFile(ImageWriter::GetFilenameForFrameData(m_prefix, stored.fileIndex)))
                            .first;
            // An unavailable file is kept apart from damage, with its error code: it may be
            // readable again later. In the other branch the offset is compared first, so the
            // subtraction cannot wrap.
            if (known->second.unavailable)
                problem = ImageDamage{index, true, *known->second.unavailable, file, known->second.code};
            else if (stored.offset > known->second.size || stored.size > known->second.size - stored.offset)
                problem = ImageDamage{index, false, corrupt, file, 0};
        }
        // An image that cannot be read now may be whole: no tail is cut before it.
        if (!problem || problem->unavailable)
            condition.usable = index + 1;
        if (problem)
            problems.push_back(std::move(*problem));
    }
    // Taken from all problems, so it also names a file when the damage lies only in the tail
    // behind `usable`.
    if (!problems.empty())
        condition.firstDamagedFile = problems.front().file;
    for (ImageDamage& problem : problems)
        if (problem.image < condition.usable)
            condition.damaged.push_back(std::move(problem));
    return condition;
}

// A yes or no answer, with a stricter view of the table than imageCondition: the counts must
// agree, the last image must be complete, and each entry must lie within its file. Whether the
// sizes suit the frame's dimensions is not tested here.
bool ImsFrameReader::IsDataConsistent() const
{
    if (m_prefix.isEmpty() || !QFileInfo(ImageWriter::GetFilenameForTOC(m_prefix)).exists())
        return false;
    if (imagesInTable() != m_header.imageCount)
        return false;
    const std::uint64_t framesPerImage = m_header.framesPerImage;
    // No entry could belong to an image then, so only an empty table is consistent. The return
    // also keeps the remainder below from dividing by zero.
    if (framesPerImage == 0)
        return m_entries.empty();
    // imagesInTable rounds up, so 7 entries at 3 frames per image match an image count of 3; only
    // the remainder shows the incomplete last image.
    if (m_entries.size() % framesPerImage != 0)
        return false;
    std::map<std::uint32_t, std::uint64_t> fileSizes;
    for (const FrameDescriptor& stored : m_entries)
    {
        if (stored.fileIndex == 0)
            return false;
        auto known = fileSizes.find(stored.fileIndex);
        if (known == fileSizes.end())
        {
            // A missing file counts as size 0, so an entry with any stored bytes or an offset in
            // it fails the test below.
            const QFileInfo info(ImageWriter::GetFilenameForFrameData(m_prefix, stored.fileIndex));
            known =
                fileSizes.emplace(stored.fileIndex, info.isFile() ? static_cast<std::uint64_t>(info.size()) : 0).first;
        }
        // The offset is compared first, so that the subtraction cannot wrap.
        if (stored.offset > known->second || stored.size > known->second - stored.offset)
            return false;
    }
    return true;
}

// The context is not used: a new reader is empty and gets its stream through Open.
std::unique_ptr<RTE::I_Plugin> ImsFrameReader::CreateObject(RTE::I_CreationContext*)
{
    return std::make_unique<ImsFrameReader>();
}

void ImsFrameReader::pluginRegister()
{
    RTE::C_PluginRegistry::RegisterGuarded(RecordingFamily::FrameReader, pluginType, pluginDescription,
                                           &ImsFrameReader::CreateObject);
}

void ImsFrameReader::pluginUnregister()
{
    // Has to name the same family and type as pluginRegister, since the pair identifies the entry
    // to remove.
    RTE::C_PluginRegistry::GetInstance()->DeregisterPlugin(RecordingFamily::FrameReader, pluginType);
}

// ---------------------------------------------------------------------------------
// MaskReader
// ---------------------------------------------------------------------------------

MaskReader::MaskReader() = default;
MaskReader::~MaskReader() = default;

std::string MaskReader::PluginName()
{
    return maskPluginType;
}

// A family of its own, so mask readers are looked up apart from the image readers registered
// above.
std::string MaskReader::GetPluginName()
{
    return RecordingFamily::MaskFrameReader;
}

std::string MaskReader::GetPluginType()
{
    return PluginName();
}

std::string MaskReader::GetPluginDescription()
{
    return maskPluginDescription;
}

std::unique_ptr<RTE::I_Plugin> MaskReader::CreateObject(RTE::I_CreationContext*)
{
    return std::make_unique<MaskReader>();
}

// Registers the family and type that GetPluginName and GetPluginType return; a change to one side
// has to be made on the other and in pluginUnregister.
void MaskReader::pluginRegister()
{
    RTE::C_PluginRegistry::RegisterGuarded(RecordingFamily::MaskFrameReader, maskPluginType, maskPluginDescription,
                                           &MaskReader::CreateObject);
}

void MaskReader::pluginUnregister()
{
    RTE::C_PluginRegistry::GetInstance()->DeregisterPlugin(RecordingFamily::MaskFrameReader, maskPluginType);
}
} // namespace SetApi

RTE_PLUGIN_AUTO_REGISTER(SetApi::ImsFrameReader)
RTE_PLUGIN_AUTO_REGISTER(SetApi::MaskReader)
