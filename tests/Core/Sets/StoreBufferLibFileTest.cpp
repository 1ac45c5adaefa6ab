// The set layer's IM7/VC7 writer: its block writers (the framing of every pack type, the
// raw tail of mask blocks, the refusals and their error data, the block streamed in pieces
// against the block written whole), the writer's state and error reporting, the header
// with the pack-type resolution and versions, the section table, and what a failed or
// thrown store leaves on disk.

#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"
#include "Core/Sets/DataObjectSerialization/StoreBlocks.h"
#include "Core/Sets/DataObjectSerialization/StoreBufferLibFile.h"
#include "Core/Sets/Tools.h"

#include "Buffer2File.IM7/Container/Blocks.h"
#include "Buffer2File.IM7/Container/FileReader.h"
#include "Buffer2File.IM7/Container/FileWriter.h"
#include "Buffer2File.IM7/Container/Records.h"
#include "Buffer2File.IM7/ScratchFile.h"

#include "Core/Common/Compression.h"
#include "Core/Common/Exception.h"
#include "Core/Common/PluginFactory.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/Variant.h"

#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;
using ErrorInfo = SetApi::StoreBufferLibFile::ErrorInfo;
using TestSupport::ScratchFile;

// Fills a block with bytes that depend only on size and seed, so two calls with the same arguments
// give equal data. The i / 5 term adds an extra step at every fifth byte; with seed 3, byte 0 is
// 39, byte 4 is 67 and byte 5 is 77.
Bytes pattern(std::size_t size, unsigned int seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7u + seed * 13u + (i / 5u) * 3u) & 0xFFu);
    return bytes;
}

// Takes the file's text over byte by byte. The conversion to an unsigned byte works modulo 256, so
// a char of -1 becomes 0xFF whether or not char is signed.
Bytes contents(const ScratchFile& file)
{
    const std::string text = file.contents();
    return Bytes(text.begin(), text.end());
}

// Gives an empty result both for a file that can't be opened and for one without bytes. Callers
// that need to tell these apart check first that the store succeeded, or compare with content that
// isn't empty.
Bytes fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

// Reads a little-endian unsigned number by shifting in its bytes from the last one down: 34 12
// (hex) with size 2 gives 0x1234. The size may be at most 8. A read past the end throws
// std::out_of_range through at(), so a file that is too short fails the test instead of reading
// stray memory.
std::uint64_t le(const Bytes& bytes, std::size_t at, std::size_t size)
{
    std::uint64_t value = 0;
    // The decrement inside the condition lets the unsigned index run down to 0 without wrapping,
    // and a size of 0 gives the value 0.
    for (std::size_t i = size; i-- > 0;)
        value = (value << 8) | bytes.at(at + i);
    return value;
}

// The same two bytes as a signed word, needed for the negative format codes in the header: FC FF
// (hex) is 65532 unsigned and becomes -4.
std::int16_t i16At(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::int16_t>(le(bytes, at, 2));
}

//! The bytes that the codec of the type gives back from packed ones.
Bytes unpack(const char* type, const Bytes& packed, std::size_t size)
{
    auto codec = RTE::CreateCompression(type);
    Bytes out(size + 1); // never a null destination, also for an empty block
    // The length goes in as the room in the destination and comes back as the number of bytes
    // unpacked. The spare byte of the vector is not counted in it, so a codec that yields too few
    // bytes shows in the second check.
    unsigned long length = static_cast<unsigned long>(size);
    EXPECT_EQ(codec->Decompress(packed.data(), static_cast<unsigned long>(packed.size()), out.data(), length), 0);
    EXPECT_EQ(length, size);
    out.resize(size);
    return out;
}

// Writes one block at the start of a scratch file and hands back the error data. The columns count
// 16-bit words, so a row takes 2 * columns bytes, while the size of the data is in bytes and need
// not fill whole rows. The prefix matters to the tests for the IMX types, where it asks for the
// three lead-in bytes; the tail asks for the raw bytes after the last whole row.
ErrorInfo writeData(ScratchFile& file, const Bytes& data, int packType, unsigned int columns, bool prefix, bool tail)
{
    IM7Container::FileWriter writer(file.get());
    return PrivateBufferIM7::compressAndWriteData(writer, data.data(), data.size(), packType, columns, prefix, tail);
}

// ---- The block writer ----

TEST(StoreBufferLibFileBlocks, LengthFramedBlocksCarryTheirPackedSizeAndTheRawTail)
{
    struct Case
    {
        const char* name;
        int packType;
        std::size_t size;
        // Words in a row. The number of rows follows as size / columns / 2, but at least 1, and
        // what these rows don't cover is the tail.
        unsigned int columns;
        bool tail;
        std::size_t lengthField; //!< bytes of the packed length in front of the data
        std::size_t tailBytes;   //!< unpacked bytes after the packed ones
    };
    // clang-format off
    const Case cases[] = {
        {"zlib",                   2, 4000, 40, false, 4, 0},
        {"zlib mask 5 x 3",        2,   15,  5, true,  4, 5}, // rows 1: 2 x 5 bytes packed, 5 raw
        {"zlib mask 5 x 1",        2,    5,  5, true,  4, 1}, // rows 1, columns 2: 4 packed, 1 raw
        {"zlib mask of whole rows",2,   40,  4, true,  4, 0}, // rows 5 of 4 words: nothing left
        {"zlib empty block",       2,    0,  4, false, 4, 0},
        {"LZ4",                   20, 4000, 40, false, 8, 0},
        {"LZ4 with tail",         20,   15,  5, true,  8, 5},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScratchFile file;
        const Bytes data = pattern(c.size, 3);
        const ErrorInfo result = writeData(file, data, c.packType, c.columns, true, c.tail);
        ASSERT_TRUE(result.success) << result.message.toStdString();
        EXPECT_TRUE(result.message.isEmpty());
        EXPECT_FALSE(result.retryable);

        const Bytes written = contents(file);
        // Must hold before the length is read and the iterators below are built, since both reach
        // into the first bytes of the file.
        ASSERT_GE(written.size(), c.lengthField);
        const std::uint64_t packedSize = le(written, 0, c.lengthField);
        // Proves that length field, packed bytes and tail together make up the whole file, with
        // nothing between or after them. It also keeps the range of packed bytes built below
        // inside the vector.
        ASSERT_EQ(written.size(), c.lengthField + packedSize + c.tailBytes);
        // The codec packs the whole input, the raw tail is its last bytes once more.
        const Bytes packed(written.begin() + std::ptrdiff_t(c.lengthField),
                           written.begin() + std::ptrdiff_t(c.lengthField + packedSize));
        EXPECT_EQ(unpack(c.packType == 2 ? "Zlib" : "LZ4", packed, data.size()), data);
        // With no tail both ranges are empty and the comparison holds by itself, which also covers
        // the block of size 0.
        EXPECT_TRUE(std::equal(written.end() - std::ptrdiff_t(c.tailBytes), written.end(),
                               data.end() - std::ptrdiff_t(c.tailBytes)));
    }
}

// Writes each framing and reads it back with the container's own reader, so writer and reader have
// to agree on the layout. The unpacked type and the lead-in are also compared byte for byte,
// because a mistake made alike on both sides would pass the round trip.
TEST(StoreBufferLibFileBlocks, EveryFramingReadsBackThroughTheContainer)
{
    struct Case
    {
        const char* name;
        int packType;
        bool prefix;
        bool tail;
    };
    // clang-format off
    const Case cases[] = {
        {"unpacked",               0, true,  false},
        {"unpacked with tail",     0, true,  true},
        {"IMX with lead-in",       1, true,  false},
        {"IMX plane without",      1, false, false},
        {"IMX mask plane",         1, false, true},
        {"parallel IMX",          19, true,  false},
        {"zlib",                   2, true,  false},
        {"zlib with tail",         2, false, true},
        {"LZ4",                   20, true,  false},
    };
    // clang-format on
    const unsigned int columns = 9;
    // With 9 columns a row has 18 bytes. The first size, 108 bytes, is exactly 6 rows; the second,
    // 45 bytes, is 2 rows and 9 bytes over, which brings the tail into play.
    for (const Case& c : cases)
        for (const std::size_t size : {std::size_t(2 * 9 * 6), std::size_t(9 * 5)})
        {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(size) + " bytes");
            // Drops the 45-byte size for the IMX cases without a tail: 45 % 18 leaves 9 bytes. The
            // IMX mask plane keeps it, since its tail takes the rest.
            if (!c.tail && size % (2 * columns) != 0 && (c.packType == 1 || c.packType == 19))
                continue; // IMX without the tail packs whole rows only
            ScratchFile file;
            const Bytes data = pattern(size, 5);
            const ErrorInfo result = writeData(file, data, c.packType, columns, c.prefix, c.tail);
            ASSERT_TRUE(result.success) << result.message.toStdString();
            const Bytes written = contents(file);
            // Unpacked blocks carry no length or other framing, so the whole file can be predicted
            // from the data.
            if (c.packType == 0)
            {
                // The bytes beyond the whole rows: for 45 bytes, 45 / 9 / 2 gives 2 rows, and 45 -
                // 2 * 9 * 2 leaves 9. For 108 bytes the 6 rows cover everything and the tail is
                // empty. The max keeps at least one row for blocks shorter than that.
                const std::size_t tail = c.tail ? size - 2 * columns * std::max<std::size_t>(size / columns / 2, 1) : 0;
                // The tail repeats bytes that the block already holds, so the file grows from 45
                // to 54 bytes.
                Bytes expected = data;
                expected.insert(expected.end(), data.end() - std::ptrdiff_t(tail), data.end());
                EXPECT_EQ(written, expected);
            }
            // The reader must be told whether the lead-in is there, as it would otherwise take
            // these bytes for packed data or skip real ones. Only the IMX types have it: the zlib
            // and LZ4 cases set the prefix too and are still read without a lead-in.
            const bool leadIn = c.prefix && (c.packType == 1 || c.packType == 19);
            if (leadIn)
            {
                EXPECT_EQ(Bytes(written.begin(), written.begin() + 3), (Bytes{1, 1, 0}));
            }

            IM7Container::FileReader reader(file.get());
            Bytes back(size);
            IM7Container::readBlock(reader, back.data(), size, c.packType, int(columns), leadIn, c.tail);
            EXPECT_EQ(back, data);
        }
}

// The two forms may differ in the three leading bytes alone. Comparing the rest byte by byte shows
// that the prefix has no influence on how the pixels are packed.
TEST(StoreBufferLibFileBlocks, PlaneBlocksHaveNoLeadInWholeBlocksHaveIt)
{
    const Bytes data = pattern(2 * 8 * 4, 1);
    ScratchFile whole, plane;
    ASSERT_TRUE(writeData(whole, data, 1, 8, true, false).success);
    ASSERT_TRUE(writeData(plane, data, 1, 8, false, false).success);
    const Bytes a = contents(whole), b = contents(plane);
    ASSERT_EQ(a.size(), b.size() + 3);
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 3), (Bytes{1, 1, 0}));
    EXPECT_EQ(Bytes(a.begin() + 3, a.end()), b);
}

//! A codec registered under the type of a real one for the length of a test: it refuses
//! blocks from a size on, fails to compress, or throws; the real one comes back after.
class TestCodec : public RTE::I_Compression
{
public:
    // SmallBound refuses through the size limit, before any packing. The other two modes let the
    // size pass, so that the failure comes from Compress itself, once as a return code and once as
    // an exception.
    enum Mode
    {
        SmallBound,
        CompressFails,
        Throws
    };
    // Static because the factory creates the codec through a plain function that gets nothing from
    // the test. The value outlives a test, so each test that puts this codec in place sets the
    // mode first.
    static inline Mode mode = SmallBound;

    std::string GetPluginName() override { return RTE::CompressionPluginName; }
    std::string GetPluginType() override { return "LZ4"; }
    std::string GetPluginDescription() override { return "test codec"; }
    // A limit of 0 is the refusal. In SmallBound a block of 64 bytes still gets a limit of 128,
    // while 65 bytes get 0; in the other modes 100 bytes get 164.
    unsigned long GetCompressionSizeLimit(unsigned long size) override
    {
        return mode == SmallBound && size > 64 ? 0 : size + 64;
    }
    void SetParameters(RTE::ParameterMap&) override {}
    RTE::ParameterMap GetParameters() const override { return {}; }
    // Has no successful outcome in any mode: it either throws or returns code 7 with no bytes.
    // Tests that need a packed block must therefore run with the real codec.
    int Compress(const unsigned char*, unsigned long, unsigned char*, unsigned long& destinationSize) override
    {
        if (mode == Throws)
            throw std::runtime_error("codec threw");
        destinationSize = 0;
        return 7;
    }
    int Decompress(const unsigned char*, unsigned long, unsigned char*, unsigned long&) override { return 7; }
    // The code is put into the text, so the expected message "test codec failure 7" proves that
    // the return value of Compress reached the error data.
    std::string GetErrorMessage(int code) override { return "test codec failure " + std::to_string(code); }
    static std::unique_ptr<RTE::I_Plugin> CreateObject(RTE::I_CreationContext*)
    {
        return std::make_unique<TestCodec>();
    }
};

// Changes the factory shared by the whole process and undoes it in the destructor, so the real
// codec also comes back when a failed ASSERT leaves the test early or a store throws. Tests must
// keep it in a scope that ends before they need the real codec again.
class ReplacedCodec
{
public:
    //! Replaces the codec of the type by the test codec in the mode, or removes it (null).
    ReplacedCodec(const char* type, RTE::PluginCreateFunction replacement) : m_type(type)
    {
        auto* factory = RTE::C_PluginFactory::GetInstance();
        RTE::C_PluginObject* original = factory->Find(RTE::CompressionPluginName, type);
        // What is needed to register the codec again is copied out before the deregistration, and
        // the plugin object found here is not used after it.
        m_original = original != nullptr ? original->GetCreateFunction() : nullptr;
        m_description = original != nullptr ? original->GetDescription() : std::string();
        factory->DeregisterPlugin(RTE::CompressionPluginName, type);
        if (replacement != nullptr)
            factory->RegisterPlugin(RTE::CompressionPluginName, type, "test codec", replacement);
    }
    ~ReplacedCodec()
    {
        auto* factory = RTE::C_PluginFactory::GetInstance();
        // Makes room for the original, since both are registered under the same name and type.
        // After a plain removal there is no replacement left to take out.
        factory->DeregisterPlugin(RTE::CompressionPluginName, m_type);
        // A type that had no codec before the test is left without one.
        if (m_original != nullptr)
            factory->RegisterPlugin(RTE::CompressionPluginName, m_type, m_description, m_original);
    }

private:
    std::string m_type;
    std::string m_description;
    RTE::PluginCreateFunction m_original = nullptr;
};

// Runs each refusal through both ways of writing, the block in one call and the block in pieces,
// and expects the same error data from both. Retryable is set just for the codec's size refusal,
// the one case where smaller blocks could still get through.
TEST(StoreBufferLibFileBlocks, RefusalsAreErrorDataAndOnlyASizeRefusalIsRetryable)
{
    struct Case
    {
        const char* name;
        // Has to be a resolved code here. The automatic code 4098 is refused at this level,
        // although a store of 16-bit or float images with the same request succeeds, because the
        // pack type is resolved before the blocks are written.
        int packType;
        unsigned int columns;
        const char* codecType; //!< replaced for the case (null: none)
        bool removeCodec;
        // Has an effect only where the case puts the test codec in place of the real one.
        TestCodec::Mode mode;
        const char* message;
        bool retryable;
        bool nothingWritten;
    };
    // clang-format off
    const Case cases[] = {
        {"code above 20",   21,   4, nullptr, false, TestCodec::SmallBound, "Unknown compression type 21", false, true},
        {"negative code",   -1,   4, nullptr, false, TestCodec::SmallBound, "Unknown compression type -1", false, true},
        {"automatic code", 4098,  4, nullptr, false, TestCodec::SmallBound, "Unknown compression type 4098", false, true},
        {"no columns",       2,   0, nullptr, false, TestCodec::SmallBound,
         "Can't compress a data block without columns.", false, true},
        {"missing codec",   20,   4, "LZ4",   true,  TestCodec::SmallBound, "Missing compression plugin LZ4", false, true},
        {"size refused",    20,   4, "LZ4",   false, TestCodec::SmallBound,
         "Can't compress data block of size 100 byte with compression type LZ4 (20)", true, true},
        {"codec fails",     20,   4, "LZ4",   false, TestCodec::CompressFails, "test codec failure 7", false, true},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestCodec::mode = c.mode;
        // Declared before the files and writers so that it is destroyed after them, and inside the
        // loop so that each case starts with the real codec registered.
        std::optional<ReplacedCodec> replaced;
        if (c.codecType != nullptr)
            replaced.emplace(c.codecType, c.removeCodec ? nullptr : &TestCodec::CreateObject);
        ScratchFile file;
        // 100 bytes are above the 64 that the test codec accepts in SmallBound, which gives the
        // size named in the expected message.
        const ErrorInfo result = writeData(file, pattern(100, 1), c.packType, c.columns, true, false);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message.toStdString(), c.message);
        EXPECT_EQ(result.retryable, c.retryable);
        if (c.nothingWritten)
        {
            EXPECT_TRUE(contents(file).empty());
        }

        // The streamed block reports the same.
        ScratchFile streamed;
        IM7Container::FileWriter writer(streamed.get());
        PrivateBufferIM7::WholeBufferBlockWriter block(writer, 100, c.packType, c.columns);
        const Bytes data = pattern(100, 1);
        // The results of the two calls are left unchecked on purpose of the comparison: a refusal
        // may show at any piece, but finish() has to report it in the end.
        block.write(data.data(), 60);
        block.write(data.data() + 60, 40);
        const ErrorInfo end = block.finish();
        EXPECT_FALSE(end.success);
        EXPECT_EQ(end.message.toStdString(), c.message);
        EXPECT_EQ(end.retryable, c.retryable);
    }
    // The real codec is back.
    ScratchFile file;
    // Packs with LZ4 once more after the last replacement has gone out of scope; it would fail if
    // the destructor had not restored the codec.
    EXPECT_TRUE(writeData(file, pattern(100, 1), 20, 4, true, false).success);
}

TEST(StoreBufferLibFileBlocks, StreamedBlockEqualsTheBlockWrittenWhole)
{
    struct Case
    {
        const char* name;
        int packType;
        unsigned int columns;
        // 240 bytes are 10 rows of 24. The three bytes more in the odd case leave an incomplete
        // row.
        std::size_t size;
    };
    // clang-format off
    const Case cases[] = {
        {"unpacked",          0, 12, 2 * 12 * 10},
        {"IMX",               1, 12, 2 * 12 * 10},
        {"parallel IMX",     19, 12, 2 * 12 * 10},
        {"IMX of odd bytes",  1, 12, 2 * 12 * 10 + 3}, // not whole rows: packed in one piece
        {"zlib",              2, 12, 2 * 12 * 10},
        {"LZ4",              20, 12, 2 * 12 * 10},
        {"fixed bits",        6, 12, 2 * 12 * 10},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes data = pattern(c.size, 9);
        ScratchFile whole;
        ASSERT_TRUE(writeData(whole, data, c.packType, c.columns, true, false).success);

        ScratchFile streamed;
        IM7Container::FileWriter writer(streamed.get());
        PrivateBufferIM7::WholeBufferBlockWriter block(writer, data.size(), c.packType, c.columns);
        // Pieces that split rows and words.
        std::size_t at = 0;
        // The cuts fall at bytes 1, 31 and 108. The first two split a 16-bit word, and the last
        // lies in the middle of the fifth row (108 / 24 = 4.5), so the writer has to carry
        // incomplete words and rows from one call to the next.
        for (const std::size_t piece : {std::size_t(1), std::size_t(30), std::size_t(77)})
        {
            ASSERT_TRUE(block.write(data.data() + at, piece));
            at += piece;
        }
        // The rest, 132 bytes or 135 in the odd case, brings the total to exactly the size
        // announced to the constructor. A different total would make finish() fail.
        ASSERT_TRUE(block.write(data.data() + at, data.size() - at));
        const ErrorInfo result = block.finish();
        ASSERT_TRUE(result.success) << result.message.toStdString();
        EXPECT_EQ(contents(streamed), contents(whole));
    }
}

// The size given to the constructor is binding. Too few bytes can't be noticed before finish(), so
// the write still succeeds; too many are refused by the write itself, and finish() must keep that
// failure. Type 0 and type 2 stand for unpacked and packed blocks.
TEST(StoreBufferLibFileBlocks, StreamedBlockOfTheWrongLengthFails)
{
    const Bytes data = pattern(48, 2);
    for (const int packType : {0, 2})
    {
        SCOPED_TRACE(packType);
        ScratchFile shortFile;
        IM7Container::FileWriter shortWriter(shortFile.get());
        PrivateBufferIM7::WholeBufferBlockWriter shortBlock(shortWriter, 48, packType, 4);
        ASSERT_TRUE(shortBlock.write(data.data(), 40));
        EXPECT_FALSE(shortBlock.finish().success);

        ScratchFile longFile;
        IM7Container::FileWriter longWriter(longFile.get());
        PrivateBufferIM7::WholeBufferBlockWriter longBlock(longWriter, 40, packType, 4);
        EXPECT_FALSE(longBlock.write(data.data(), 48));
        EXPECT_FALSE(longBlock.finish().success);
    }
}

// ---- The writer ----

class StoreBufferLibFileTest : public ::testing::Test
{
protected:
    void SetUp() override { m_folder = TestSupport::makeTempFolder(); }
    // The switch holds for the whole process, so it is set back after each test to keep one test
    // from changing the file layout seen by the next.
    void TearDown() override { SetApi::enableDifferentFrameSizeSupport(false); }

    QString path(const QString& name = QStringLiteral("B00001.im7")) const { return QDir(m_folder).filePath(name); }
    // Lists hidden files too, so that a working file left behind under a dotted name is found as
    // well.
    QStringList folderEntries() const { return QDir(m_folder).entryList(QDir::Files | QDir::Hidden); }

    QString m_folder;
};

// The pixel values depend on index, frame and plane, so swapped planes or frames show up in the
// data. They stay within 0 to 99 and fit all the pixel types used here: index 30 in frame 1, plane
// 0 gives 107 % 100 = 7.
template <typename T>
std::unique_ptr<DataObjects::ImageBuffer<T>> imageBuffer(unsigned int width, unsigned int height, unsigned int depth,
                                                         unsigned int frames)
{
    auto buffer = std::make_unique<DataObjects::ImageBuffer<T>>(width, height, depth, frames, true);
    for (unsigned int f = 0; f < frames; ++f)
        for (unsigned int p = 0; p < depth; ++p)
        {
            // The cast is valid because the buffer was created with the same pixel type T.
            auto& data = static_cast<DataObjects::ImageData<T>&>(buffer->getFrame(f).getPlane(p).GetImageData());
            for (std::uint64_t i = 0; i < data.GetRawSize(); ++i)
                data.GetRawPointer()[i] = static_cast<T>((i * 3 + f * 17 + p * 5) % 100);
        }
    return buffer;
}

//! A data object of a kind the writer does not store.
class PlotList : public DataObjects::Variant
{
public:
    // This name appears in the error message of the refused store.
    QString getTypeIdentifier() const override { return QStringLiteral("XYPlotList"); }
    DataObjects::GlobalAndFrameAttributes getAllAttributes() const override { return {}; }
    std::unique_ptr<DataObjects::Variant> createCopy() const override { return std::make_unique<PlotList>(); }
};

TEST_F(StoreBufferLibFileTest, ErrorStateThroughOpenStoreAndFailure)
{
    // Opened: success, nothing written yet, nothing in place yet.
    {
        SetApi::StoreBufferLibFile writer(path());
        EXPECT_TRUE(writer.isValid());
        EXPECT_TRUE(writer.error().success);
        EXPECT_TRUE(writer.error().message.isEmpty());
        EXPECT_FALSE(QFile::exists(path()));

        ASSERT_TRUE(writer.store(*imageBuffer<unsigned short>(4, 3, 1, 1)));
        EXPECT_TRUE(writer.error().success);
        EXPECT_TRUE(writer.error().message.isEmpty());
        EXPECT_FALSE(writer.error().retryable);
        EXPECT_FALSE(writer.isValid()) << "the store closes the file";
        EXPECT_TRUE(QFile::exists(path()));

        // A second store without reopen finds the file closed.
        EXPECT_FALSE(writer.store(*imageBuffer<unsigned short>(4, 3, 1, 1)));
        EXPECT_EQ(writer.error().message.toStdString(),
                  "Can't store data object of type ImageBufferVariant: Can't store the header.");

        // Clears the recorded failure and opens the writer for another store. setError() then ends
        // it without a finished file, and the one from the first store must still be there when
        // the folder is listed.
        writer.reopen();
        EXPECT_TRUE(writer.isValid());
        EXPECT_TRUE(writer.error().success);
        writer.setError(QStringLiteral("reason"), true);
        // Setting an error also makes an open writer invalid, so no store can follow without a
        // reopen.
        EXPECT_FALSE(writer.isValid());
        const ErrorInfo error = writer.error();
        EXPECT_FALSE(error.success);
        EXPECT_EQ(error.message, QStringLiteral("reason"));
        EXPECT_TRUE(error.retryable);
    }
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("B00001.im7")}) << "no file left beside it";
}

// The constructor doesn't throw for a folder that doesn't exist; it leaves the reason in error().
// A store tried all the same fails at the header and replaces that reason with its own message, of
// which the test fixes the start and the end.
TEST_F(StoreBufferLibFileTest, UnopenablePathIsReportedNotThrown)
{
    const QString missing = QDir(m_folder).filePath(QStringLiteral("no such folder/B00001.im7"));
    SetApi::StoreBufferLibFile writer(missing);
    EXPECT_FALSE(writer.isValid());
    EXPECT_FALSE(writer.error().success);
    EXPECT_EQ(writer.error().message, QStringLiteral("Can't open file %1 for writing.").arg(missing));
    EXPECT_FALSE(writer.store(*imageBuffer<unsigned short>(4, 3, 1, 1)));
    EXPECT_TRUE(writer.error().message.endsWith(QStringLiteral("Can't store the header.")));
    EXPECT_TRUE(
        writer.error().message.startsWith(QStringLiteral("Can't store data object of type ImageBufferVariant: ")));
}

// The writer was opened successfully, so the refusal also has to clear away what the opening
// created. The folder is listed while the writer still exists, which shows that the cleanup
// doesn't wait for the destructor.
TEST_F(StoreBufferLibFileTest, ObjectsOfOtherKindsAreRefusedAndLeaveNoFile)
{
    SetApi::StoreBufferLibFile writer(path());
    EXPECT_FALSE(writer.store(PlotList()));
    EXPECT_FALSE(writer.error().success);
    EXPECT_EQ(writer.error().message.toStdString(), "Can't store data object of type XYPlotList: ");
    EXPECT_FALSE(writer.isValid());
    EXPECT_TRUE(folderEntries().isEmpty());
}

TEST_F(StoreBufferLibFileTest, OptionsPersistAndMaskStorageStaysOff)
{
    SetApi::StoreBufferLibFile writer(path());
    EXPECT_EQ(writer.getPackType(), BufferApi::BUFFER_PACK_NONE);
    EXPECT_FALSE(writer.getPlaneWiseStorage());
    writer.setPackType(BufferApi::BUFFER_PACK_AUTO_SMALL);
    writer.setPlaneWiseStorage(true);
    ASSERT_TRUE(writer.store(*imageBuffer<float>(4, 3, 1, 1)));
    // The requested pack type is kept, never the resolved one.
    EXPECT_EQ(writer.getPackType(), BufferApi::BUFFER_PACK_AUTO_SMALL);
    EXPECT_TRUE(writer.getPlaneWiseStorage());
}

//! Writes the object with the writer's options and gives the file's bytes (empty on failure).
struct StoreOutcome
{
    bool stored = false;
    ErrorInfo error;
    Bytes bytes;
};

// Stores one object with a writer of its own and collects the result. The pack type is an int so
// that tests can also ask for codes the writer must refuse, such as 21.
StoreOutcome storeWith(const QString& file, const DataObjects::Variant& object, int packType, bool planeWise,
                       bool masks = true)
{
    SetApi::StoreBufferLibFile writer(file);
    writer.setPackType(static_cast<BufferApi::BufferPackType_t>(packType));
    writer.setPlaneWiseStorage(planeWise);
    if (!masks)
        writer.disableMaskStorage();
    StoreOutcome outcome;
    outcome.stored = writer.store(object);
    outcome.error = writer.error();
    // Reads whatever stands under the name after the store. After a refused store this is the old
    // file, and the bytes are empty only if there was none.
    outcome.bytes = fileBytes(file);
    return outcome;
}

// Checks the fixed 256-byte header field by field. The pack type recorded is the one really used:
// a request for 4098 becomes 1 for 16-bit words, 2 for floats and 0 for bytes, and parallel IMX
// (19) is recorded as 1 for words and 0 for floats. Version 10.2 appears for LZ4 and for
// plane-wise files, the other cases keep 0.0.
TEST_F(StoreBufferLibFileTest, HeaderRecordsTheResolvedPackTypeFormatAndVersion)
{
    struct Case
    {
        const char* name;
        BufferApi::E_DataType type;
        int requested;
        bool planeWise;
        // Depends on the pixel type alone, not on packing or plane-wise storage.
        int format;
        int packType; //!< at offsets 2 and 30
        int major, minor;
    };
    // clang-format off
    const Case cases[] = {
        {"u16 smallest",       BufferApi::DT_WORD,   4098, false, -4, 1, 0, 0},
        {"float smallest",     BufferApi::DT_FLOAT,  4098, false, -3, 2, 0, 0},
        {"u8 smallest",        BufferApi::DT_BYTE,   4098, false, -2, 0, 0, 0},
        {"u16 fast",           BufferApi::DT_WORD,   4097, false, -4, 1, 0, 0},
        {"double fast",        BufferApi::DT_DOUBLE, 4097, false, -5, 0, 0, 0},
        {"int none",           BufferApi::DT_INT32,  4096, false, -21, 0, 0, 0},
        {"u16 parallel IMX",   BufferApi::DT_WORD,     19, false, -4, 1, 0, 0},
        {"float parallel IMX", BufferApi::DT_FLOAT,    19, false, -3, 0, 0, 0},
        {"float fixed bits",   BufferApi::DT_FLOAT,     6, false, -3, 0, 0, 0},
        {"u16 LZ4",            BufferApi::DT_WORD,     20, false, -4, 20, 10, 2},
        {"u16 plane-wise",     BufferApi::DT_WORD,      0, true,  -4, 0, 10, 2},
        {"double plane-wise zlib", BufferApi::DT_DOUBLE, 2, true, -5, 2, 10, 2},
        {"int zlib",           BufferApi::DT_INT32,     2, false, -21, 2, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<DataObjects::ImageBufferVariant> buffer;
        switch (c.type)
        {
        case BufferApi::DT_WORD:
            buffer = imageBuffer<unsigned short>(5, 3, 2, 2);
            break;
        case BufferApi::DT_FLOAT:
            buffer = imageBuffer<float>(5, 3, 2, 2);
            break;
        case BufferApi::DT_BYTE:
            buffer = imageBuffer<unsigned char>(5, 3, 2, 2);
            break;
        case BufferApi::DT_DOUBLE:
            buffer = imageBuffer<double>(5, 3, 2, 2);
            break;
        // Stands for DT_INT32. A new pixel type in the table needs a case of its own, otherwise an
        // int buffer is stored for it.
        default:
            buffer = imageBuffer<int>(5, 3, 2, 2);
            break;
        }
        const StoreOutcome out = storeWith(path(), *buffer, c.requested, c.planeWise);
        ASSERT_TRUE(out.stored) << out.error.message.toStdString();
        // The smallest possible file here is the header of 256 bytes and the section table of 256
        // bytes. The check keeps the iterators used below inside the data.
        ASSERT_GE(out.bytes.size(), 512u);
        const Bytes& b = out.bytes;
        EXPECT_EQ(i16At(b, 0), c.planeWise ? 1 : 0);
        EXPECT_EQ(i16At(b, 2), c.packType);
        EXPECT_EQ(i16At(b, 4), c.format);
        // The extents follow as four 32-bit numbers: width 5, height 3, 2 planes, 2 frames.
        EXPECT_EQ(le(b, 8, 4), 5u);
        EXPECT_EQ(le(b, 12, 4), 3u);
        EXPECT_EQ(le(b, 16, 4), 2u);
        EXPECT_EQ(le(b, 20, 4), 2u);
        EXPECT_EQ(i16At(b, 26), 1);
        EXPECT_EQ(i16At(b, 28), 5) << "offset table and version words";
        EXPECT_EQ(i16At(b, 30), c.packType);
        EXPECT_EQ(i16At(b, 32), 0);
        EXPECT_EQ(i16At(b, 34), 0);
        EXPECT_EQ(i16At(b, 36), 0);
        EXPECT_EQ(i16At(b, 38), c.major);
        EXPECT_EQ(i16At(b, 40), c.minor);
        // The rest of the header, from the end of the version words to where the pixels start,
        // must be zero.
        EXPECT_TRUE(std::all_of(b.begin() + 42, b.begin() + 256, [](std::uint8_t v) { return v == 0; }));
        EXPECT_EQ(i16At(b, 6), 0);
        EXPECT_EQ(i16At(b, 24), 0);
    }
}

// A refusal must not cost the user the file already there. Each case puts a small old file in
// place, lets the store fail and expects the same bytes under the name and nothing beside it.
TEST_F(StoreBufferLibFileTest, RefusalsBeforeTheFirstByteLeaveTheOldFile)
{
    // The file in place before the store.
    const Bytes old = {'o', 'l', 'd'};
    struct Case
    {
        const char* name;
        // Builds the object when the case runs, which lets one table hold buffers of different
        // pixel types.
        std::function<std::unique_ptr<DataObjects::Variant>()> object;
        int packType;
        const char* message;
    };
    const Case cases[] = {
        {"int with an automatic code", [] { return imageBuffer<int>(4, 3, 1, 2); }, 4098,
         "Can't store data object of type ImageBufferVariant: Unknown compression type 4098"},
        {"code above 20", [] { return imageBuffer<unsigned short>(4, 3, 1, 2); }, 21,
         "Can't store data object of type ImageBufferVariant: Unknown compression type 21"},
        {"unsigned int pixels", [] { return imageBuffer<unsigned int>(4, 3, 1, 2); }, 0,
         "Can't store data object of type ImageBufferVariant: Can't store the header."},
        {"no frames", [] { return std::make_unique<DataObjects::ImageBuffer<float>>(); }, 0,
         "Can't store data object of type ImageBufferVariant: Can't store an image without frames."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        {
            // The inner scope closes the file, so its bytes are on disk before the writer opens
            // the same path.
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(reinterpret_cast<const char*>(old.data()), qint64(old.size()));
        }
        const StoreOutcome out = storeWith(path(), *c.object(), c.packType, false);
        EXPECT_FALSE(out.stored);
        EXPECT_EQ(out.error.message.toStdString(), c.message);
        EXPECT_FALSE(out.error.retryable);
        EXPECT_EQ(out.bytes, old);
        EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("B00001.im7")});
    }
}

// An exception from the codec passes through store() to the caller. By then the writer must
// already be closed and its unfinished output gone, since both are checked while the writer is
// still alive.
TEST_F(StoreBufferLibFileTest, AStoreThatThrowsLeavesTheOldFile)
{
    const Bytes old = {'o', 'l', 'd'};
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(old.data()), qint64(old.size()));
    }
    TestCodec::mode = TestCodec::Throws;
    ReplacedCodec replaced("LZ4", &TestCodec::CreateObject);
    SetApi::StoreBufferLibFile writer(path());
    writer.setPackType(BufferApi::BUFFER_PACK_LZ4);
    EXPECT_THROW(writer.store(*imageBuffer<unsigned short>(4, 3, 1, 2)), std::runtime_error);
    EXPECT_FALSE(writer.isValid());
    EXPECT_EQ(fileBytes(path()), old);
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("B00001.im7")});
}

TEST_F(StoreBufferLibFileTest, ACodecSizeRefusalIsRetryableAndPlaneWiseSucceeds)
{
    // The test codec refuses blocks above 64 bytes: the whole block of 2 frames of 4 x 3
    // words (48 bytes) passes, 3 frames (72 bytes) do not; one plane (24 bytes) always does.
    TestCodec::mode = TestCodec::SmallBound;
    // One block for the whole buffer takes 4 * 3 * 2 * 3 = 72 bytes, above the limit of 64, while
    // a single plane takes 24.
    const auto buffer = imageBuffer<unsigned short>(4, 3, 1, 3);
    const Bytes old = {'o', 'l', 'd'};
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(old.data()), qint64(old.size()));
    }
    {
        // The scope ends the replacement before the plane-wise store below, which needs a codec
        // that really packs.
        ReplacedCodec replaced("LZ4", &TestCodec::CreateObject);
        const StoreOutcome whole = storeWith(path(), *buffer, BufferApi::BUFFER_PACK_LZ4, false);
        EXPECT_FALSE(whole.stored);
        EXPECT_TRUE(whole.error.retryable);
        EXPECT_EQ(whole.error.message.toStdString(),
                  "Can't store data object of type ImageBufferVariant: Can't compress data block of size 72 byte "
                  "with compression type LZ4 (20)");
        EXPECT_EQ(whole.bytes, old) << "the header written before the refusal is dropped";
        EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("B00001.im7")});
    }
    // Repeated plane-wise with the real codec.
    const StoreOutcome planes = storeWith(path(), *buffer, BufferApi::BUFFER_PACK_LZ4, true);
    ASSERT_TRUE(planes.stored) << planes.error.message.toStdString();
    EXPECT_FALSE(planes.error.retryable);
}

// Follows the file from its end: the last 256 bytes are a table of 64-bit offsets from the start
// of the file, where 0 means that the section is absent. With 144 bytes of pixels behind the
// header, the attribute block starts at 400; plane-wise, the plane table of 6 * 8 = 48 bytes comes
// first at 400 and moves the attributes to 448.
TEST_F(StoreBufferLibFileTest, SectionTableEndsTheFileAndPointsAtTheAttributeBlock)
{
    for (const bool planeWise : {false, true})
        for (const bool masks : {false, true})
        {
            SCOPED_TRACE(std::string(planeWise ? "plane-wise" : "one block") + (masks ? ", masks" : ""));
            const auto buffer = imageBuffer<unsigned short>(4, 3, 2, 3);
            const StoreOutcome out = storeWith(path(), *buffer, 0, planeWise, masks);
            ASSERT_TRUE(out.stored) << out.error.message.toStdString();
            const Bytes& b = out.bytes;
            const std::size_t table = b.size() - 256;
            // The pixels come first: 3 frames of 2 planes of 4 x 3 words, unpacked.
            const std::uint64_t pixels = 3u * 2u * 4u * 3u * 2u;
            const std::uint64_t planeTable = planeWise ? 3u * 2u * 8u : 0u;
            EXPECT_EQ(le(b, table, 8), 256u + pixels + planeTable) << "the attribute block";
            EXPECT_EQ(le(b, table + 8, 8), planeWise ? 256u + pixels : 0u) << "the plane table";
            // Entries 2 to 10 are either 0 or point in front of the table, so no section may start
            // inside it or beyond the end.
            for (std::size_t entry = 2; entry < 11; ++entry)
                EXPECT_LT(le(b, table + 8 * entry, 8), table) << entry;
            EXPECT_EQ(le(b, table + 80, 8), 0u) << "no frame-size table";
            // Behind the 11 entries of 8 bytes, from byte 88 on, the table is unused and must be
            // zero.
            EXPECT_TRUE(
                std::all_of(b.begin() + std::ptrdiff_t(table + 88), b.end(), [](std::uint8_t v) { return v == 0; }));
            // Runs for plane-wise files only. The unpacked planes lie directly behind one another,
            // 24 bytes each, so plane 5 starts at 376 and ends at 400, where the plane table
            // begins.
            for (unsigned int i = 0; planeWise && i < 6; ++i)
                EXPECT_EQ(le(b, 256 + pixels + 8 * i, 8), 256u + i * 24u) << "plane " << i;
        }
}

TEST_F(StoreBufferLibFileTest, WritesTheDeviceRefusesAreFailedStores)
{
    // A disk that takes no more bytes (here the file-size limit): every write fails.
    struct Case
    {
        const char* name;
        // With 100 rows of 16-bit words, width 200 makes a plane of 40000 bytes and width 4 one of
        // 800, on either side of the stream's buffer.
        unsigned int width;
        const char* message;
    };
    // clang-format off
    const Case cases[] = {
        // A plane larger than the stream's buffer fails while its block is written.
        {"large block", 200, "Can't store data object of type ImageBufferVariant: Can't write data to IM7 file."},
        // A small file stays in the stream's buffer and fails when the file is closed.
        {"small file",    4, "Can't store data object of type ImageBufferVariant: Can't write complete IM7 file. "
                             "Maybe no space left on device."},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString target = path();
        {
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("the file as it was");
        }
        // Opened before the limit applies, so the failure comes from writing and not from opening.
        SetApi::StoreBufferLibFile writer(target);
        ASSERT_TRUE(writer.isValid());
        {
            // The limit ends with this scope, so the next case can write its old file again.
            TestSupport::FileSizeLimit limit(16);
            ASSERT_TRUE(limit.active());
            EXPECT_FALSE(writer.store(*imageBuffer<unsigned short>(c.width, 100, 1, 1)));
        }
        EXPECT_FALSE(writer.error().success);
        // Not retryable, unlike a size refusal by the codec: the device would refuse the data in
        // another layout too.
        EXPECT_FALSE(writer.error().retryable);
        EXPECT_EQ(writer.error().message.toStdString(), c.message);
        EXPECT_FALSE(writer.isValid());
        QFile kept(target);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("the file as it was"));
    }
}

TEST_F(StoreBufferLibFileTest, ATargetThatIsNoRegularFileIsNotOpened)
{
    // A device is not written in place: the writer is not valid and names the file.
    const QString full = QStringLiteral("/dev/full");
    // The device exists only on some platforms; elsewhere the test is skipped, not failed.
    if (!QFileInfo(full).exists())
        GTEST_SKIP() << "no /dev/full";
    SetApi::StoreBufferLibFile writer(full);
    EXPECT_FALSE(writer.isValid());
    EXPECT_FALSE(writer.error().success);
    EXPECT_EQ(writer.error().message, QStringLiteral("Can't open file /dev/full for writing."));
}

TEST(StoreBufferLibFileFlag, DifferentFrameSizesFollowTheSwitchOfThisProcess)
{
    EXPECT_EQ(SetApi::FF_DifferentFrameSizes, QStringLiteral("SetApiSupportsDifferentFrameSizes"));
    SetApi::enableDifferentFrameSizeSupport(true);
    EXPECT_TRUE(SetApi::supportsDifferentFrameSize());
    // This test doesn't use the fixture with its TearDown, so it has to leave the switch off
    // itself.
    SetApi::enableDifferentFrameSizeSupport(false);
    EXPECT_FALSE(SetApi::supportsDifferentFrameSize());
}
} // namespace
