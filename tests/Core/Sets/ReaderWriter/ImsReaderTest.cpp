// ims frame readers: streams written by the writers read back through the plug-ins the
// factory hands out, and streams written by hand that the readers must read or refuse.

#include "ImsTestSupport.h"

#include "Core/Sets/ReaderWriter/ImageWriter.h"
#include "Core/Sets/ReaderWriter/ImsFrameReader.h"
#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"
#include "Core/Sets/ReaderWriter/ScalarFieldReader.h"

#include "Core/DataObjects/FrameDecoders/DecoderConfiguration.h"
#include "Core/DataObjects/FrameDecoders/FrameDecoder.h"

#include "Core/Common/Compression.h"
#include "Core/Common/Exception.h"
#include "Core/Common/UnmanagedMemory.h"

#include "support/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <variant>

using namespace ImsTests;
using SetApi::I_ImageFrameReader;
using SetApi::ImageWriter;

namespace
{
//! A decoder of this test: frames arrive as big-endian 16-bit words behind a 2-byte tag.
class TestSwapDecoder : public DataObjects::FrameDecoder::FrameDecoderCommon
{
public:
    using FrameDecoderCommon::decode;
    using FrameDecoderCommon::encodedSize;

    // The cast widens the count before the multiplication, so the product is formed in 64 bits.
    // For the 24 pixels of the round-trip frames this gives 2 + 48 = 50 bytes, for a 2 x 2 frame
    // 10.
    std::uint64_t encodedSize(const unsigned long& pixelCount) const override
    {
        return 2 + 2 * std::uint64_t(pixelCount);
    }
    // Takes the pixel count from the destination, not from the source: half the destination's
    // bytes is the number of 16-bit pixels. The source must then have exactly the length that
    // encodedSize gives for that count, since the loop indexes it without a further bound check.
    void decode(Hn::span<const unsigned char> source, const RTE::MemoryBlock& destination) const override
    {
        if (source.size() != encodedSize(static_cast<unsigned long>(destination.size() / 2)))
            RTE_THROW(RTE::LogicError, QStringLiteral("wrong source size"));
        auto* out = static_cast<std::uint16_t*>(destination.get());
        // Pixel i sits at source bytes 2 + 2i (high) and 3 + 2i (low), because the tag takes the
        // first two. The bytes AB CD 01 02 give the single pixel 0x0102. The tag's values are not
        // looked at.
        for (std::size_t i = 0; i < destination.size() / 2; ++i)
            out[i] = static_cast<std::uint16_t>((source[2 + 2 * i] << 8) | source[3 + 2 * i]);
    }
    QString id() const override { return QStringLiteral("test-swap-16"); }
    QString label() const override { return QStringLiteral("Test swap 16"); }
    QVersionNumber minimalZentuVersion() const override { return QVersionNumber(10, 2, 0); }
    std::unique_ptr<I_FrameDecoder> clone() const override { return std::make_unique<TestSwapDecoder>(); }
};

// Must run before a reader opens a stream whose decoder file names this decoder; with an id the
// registry does not know, Open throws, as UnknownDecoderIsRefused shows. Each test that needs the
// decoder calls this itself, so it also works when run alone.
void registerTestDecoder()
{
    // The static local makes the registration happen once per process, however many tests call the
    // function.
    static const int registered = DataObjects::FrameDecoder::frameDecoders().registerDecoder<TestSwapDecoder>();
    (void)registered;
}

// The inverse of TestSwapDecoder::decode, and it has to change together with it. The pixel 0x0102
// becomes AB CD 01 02, and the result always has the length that encodedSize demands.
std::vector<std::uint8_t> encodeSwapped(const std::vector<std::uint16_t>& pixels)
{
    std::vector<std::uint8_t> bytes{0xAB, 0xCD};
    for (std::uint16_t pixel : pixels)
    {
        bytes.push_back(static_cast<std::uint8_t>(pixel >> 8));
        bytes.push_back(static_cast<std::uint8_t>(pixel & 0xFF));
    }
    return bytes;
}

// A missing plug-in is recorded as a failure here, but the null pointer is still returned. A
// caller that wants to stop instead of dereferencing it has to assert on the result itself, as the
// round-trip test does.
std::unique_ptr<I_ImageFrameReader> frameReader(const char* family, const char* type)
{
    auto reader = SetApi::createRecordingReader<I_ImageFrameReader>(family, type);
    EXPECT_NE(reader, nullptr) << family << " / " << type;
    return reader;
}

// The same plug-in serves 16-bit, 8-bit, float and double streams; masks need the reader of
// another family.
std::unique_ptr<I_ImageFrameReader> imsReader()
{
    return frameReader("Core.Set.Recording.FrameReader", "Images_16bit_8Bit");
}

//! The codec's own round trip with the settings a reader gives it.
std::vector<std::uint16_t> codecRoundTrip(const QString& codecName, const std::vector<std::uint16_t>& pixels,
                                          unsigned int width, unsigned int height)
{
    // Two separate instances, so nothing the packer remembers can help the unpacker. That matches
    // the real use, where writer and reader each have their own codec.
    std::unique_ptr<RTE::I_Compression> packer = RTE::CreateCompression(codecName.toStdString());
    std::unique_ptr<RTE::I_Compression> unpacker = RTE::CreateCompression(codecName.toStdString());
    const auto bytes = static_cast<unsigned long>(pixels.size() * 2);
    std::vector<unsigned char> packed(packer->GetCompressionSizeLimit(bytes));
    // Goes in as the capacity of the buffer and comes back as the number of bytes used, which
    // Decompress then needs as its input length.
    unsigned long packedSize = static_cast<unsigned long>(packed.size());
    EXPECT_EQ(packer->Compress(reinterpret_cast<const unsigned char*>(pixels.data()), bytes, packed.data(), packedSize),
              0);
    // Only the unpacking side is given the frame's dimensions, and it gets them before Decompress.
    RTE::ParameterMap parameters{{"Columns", static_cast<int>(width)}, {"Rows", static_cast<int>(height)}};
    unpacker->SetParameters(parameters);
    std::vector<std::uint16_t> back(pixels.size());
    unsigned long size = bytes;
    EXPECT_EQ(unpacker->Decompress(packed.data(), packedSize, reinterpret_cast<unsigned char*>(back.data()), size), 0);
    EXPECT_EQ(size, bytes);
    return back;
}

// GoogleTest builds a new fixture object for every test, so each test starts with a folder and a
// prefix of its own. Within one test, repeated calls of writeStream go to the same two files.
class ImsReader : public ::testing::Test
{
protected:
    // Has to stay declared before m_prefix, whose initialiser uses it; members are initialised in
    // the order of their declaration.
    QString m_folder = TestSupport::makeTempFolder();
    QString m_prefix = m_folder + QStringLiteral("/Camera1");

    //! A stream written by hand: table header and entries, frame-data file 1.
    void writeStream(const QByteArray& header, const QByteArray& entries, const QByteArray& data)
    {
        // The table is written exactly as given, so header and entries may contradict each other
        // or the data. Entries have to name file number 1, the one data file written here.
        writeFile(ImageWriter::GetFilenameForTOC(m_prefix), header + entries);
        writeFile(ImageWriter::GetFilenameForFrameData(m_prefix, 1), data);
    }
};
} // namespace

// Each case writes three images with ImageWriter, remembers what every frame should read as, then
// opens the stream through the factory and compares the stream's properties and all frames. Every
// case has its own folder, so no file of one case is seen by the next.
TEST_F(ImsReader, RoundTripThroughThePlugIn)
{
    registerTestDecoder();
    using Pixels =
        std::variant<std::vector<std::uint16_t>, std::vector<float>, std::vector<double>, std::vector<std::uint8_t>>;
    // A splitSize of 0 leaves the writer's own limit untouched. With decoder set, the frames are
    // stored in TestSwapDecoder's layout and a decoder configuration is written beside the stream.
    struct Case
    {
        std::string name;
        ImageWriter::E_BitsPerPixel kind;
        QString codec;
        unsigned int framesPerImage;
        unsigned long long splitSize;
        bool decoder;
    };
    std::vector<Case> cases;
    // The empty name stands for a writer that is given no codec name.
    for (const char* codec : {"", "12bit", "FixedBitsOfWord", "IMX", "LZ4", "Uncompressed", "Zlib"})
        cases.push_back(
            {std::string("16 bits ") + codec, ImageWriter::e16Bit, QString::fromLatin1(codec), 2, 0, false});
    for (unsigned int framesPerImage : {1u, 3u})
        cases.push_back({"16 bits, frames per image " + std::to_string(framesPerImage),
                         ImageWriter::e16Bit,
                         {},
                         framesPerImage,
                         0,
                         false});
    // A frame here has 24 pixels or 48 bytes, so the six frames make 288 bytes and cannot fit in
    // one file of 100. The limits of the other split cases are chosen in the same way, below the
    // size of the whole stream: 9 frames of 24 bytes against 50 in the 8-bit case, for example.
    cases.push_back({"16 bits, split files", ImageWriter::e16Bit, {}, 2, 100, false});
    cases.push_back({"16 bits LZ4, split files", ImageWriter::e16Bit, QStringLiteral("LZ4"), 1, 60, false});
    cases.push_back({"8 bits", ImageWriter::e8Bit, {}, 2, 0, false});
    cases.push_back({"8 bits, split files", ImageWriter::e8Bit, {}, 3, 50, false});
    cases.push_back({"float", ImageWriter::eFloat, {}, 1, 0, false});
    cases.push_back({"float Zlib", ImageWriter::eFloat, QStringLiteral("Zlib"), 2, 0, false});
    cases.push_back({"double", ImageWriter::eDouble, {}, 3, 0, false});
    cases.push_back({"double Zlib, split files", ImageWriter::eDouble, QStringLiteral("Zlib"), 2, 300, false});
    cases.push_back({"mask", ImageWriter::eBool, {}, 2, 0, false});
    cases.push_back({"decoder stream", ImageWriter::e16Bit, {}, 2, 0, true});
    cases.push_back({"decoder stream LZ4", ImageWriter::e16Bit, QStringLiteral("LZ4"), 1, 0, true});
    cases.push_back({"decoder stream Zlib, split", ImageWriter::e16Bit, QStringLiteral("Zlib"), 2, 80, true});

    // Width and height differ so that a reader which swaps them fails the size checks below.
    const unsigned int width = 6;
    const unsigned int height = 4;
    const unsigned int pixels = width * height;
    const unsigned int images = 3;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString prefix = TestSupport::makeTempFolder() + QStringLiteral("/Stream");
        // Holds the frames in the order they are appended. The variant's alternatives are later
        // fetched by index: 0 for 16-bit words, 1 for float, 2 for double, 3 for bytes, so the
        // order of the types in Pixels matters.
        std::vector<Pixels> expected;
        {
            ImageWriter writer(width, height, c.framesPerImage, c.kind, c.codec);
            if (c.splitSize != 0)
                writer.SetSplitFileSize(c.splitSize);
            // The decoder configuration is set before Open, as is the split size.
            if (c.decoder)
                writer.setDecoderConfig(DataObjects::FrameDecoder::DecoderConfiguration(TestSwapDecoder()));
            writer.Open(prefix);
            for (std::uint32_t frame = 0; frame < images * c.framesPerImage; ++frame)
            {
                // Eight bytes per pixel are requested, though each branch that uses the noise
                // takes just the first 24 bytes, one per pixel. The second argument changes with
                // the frame so that frames can be told apart.
                const std::vector<std::uint8_t> noise = frameBytes(pixels * 8, frame + 1);
                std::vector<std::uint8_t> stored;
                switch (c.kind)
                {
                case ImageWriter::e16Bit:
                {
                    std::vector<std::uint16_t> values = smoothPixels(pixels, frame);
                    if (c.decoder)
                    {
                        // The file gets the encoded bytes while the plain values are expected
                        // back, so a reader that skips the decoder, or forgets to unpack before
                        // decoding, cannot pass.
                        stored = encodeSwapped(values);
                        expected.emplace_back(values);
                    }
                    else
                    {
                        stored.resize(pixels * 2);
                        std::memcpy(stored.data(), values.data(), stored.size());
                        // These codecs must return the pixels bit for bit. For the others the
                        // expectation is what the codec itself yields after packing and unpacking,
                        // so the comparison tests the reader's handling and not how faithful the
                        // codec is. A newly added codec is treated as lossy until it is named
                        // here.
                        const bool lossless = c.codec.isEmpty() || c.codec == QLatin1String("LZ4") ||
                                              c.codec == QLatin1String("Zlib") ||
                                              c.codec == QLatin1String("Uncompressed");
                        expected.emplace_back(lossless ? values : codecRoundTrip(c.codec, values, width, height));
                    }
                    break;
                }
                case ImageWriter::e8Bit:
                    stored.assign(noise.begin(), noise.begin() + pixels);
                    expected.emplace_back(stored);
                    break;
                case ImageWriter::eFloat:
                {
                    std::vector<float> values(pixels);
                    // Quarters are exact in binary, so the values can be compared for equality. A
                    // noise byte of 30 in frame 2 gives 7.5 - 7.5 + 2 = 2.
                    for (unsigned int i = 0; i < pixels; ++i)
                        values[i] = static_cast<float>(noise[i]) * 0.25f - 7.5f + static_cast<float>(frame);
                    stored.resize(pixels * 4);
                    std::memcpy(stored.data(), values.data(), stored.size());
                    expected.emplace_back(values);
                    break;
                }
                case ImageWriter::eDouble:
                {
                    std::vector<double> values(pixels);
                    // Thirds have no finite binary form, so they fill the whole mantissa, and a
                    // detour through float on the way would change most of them and fail the exact
                    // comparison.
                    for (unsigned int i = 0; i < pixels; ++i)
                        values[i] = static_cast<double>(noise[i]) / 3.0 - frame;
                    stored.resize(pixels * 8);
                    std::memcpy(stored.data(), values.data(), stored.size());
                    expected.emplace_back(values);
                    break;
                }
                // Reached by eBool alone. The lowest bit of the noise decides: 7 is stored as 1, 4
                // as 0.
                default:
                    for (unsigned int i = 0; i < pixels; ++i)
                        stored.push_back(noise[i] & 1);
                    expected.emplace_back(stored);
                    break;
                }
                // The size passed is that of one whole stored frame: 48 bytes for 16-bit pixels,
                // 50 in the decoder's layout, 24 for 8 bits and masks, 96 for float and 192 for
                // double.
                writer.AppendFrame(RTE::UnmanagedMemory(stored.data(), static_cast<unsigned long>(stored.size())));
            }
            // The writer has to be closed before the reader opens the files, so that the table and
            // the data are complete on disk.
            writer.Close();
        }
        if (c.splitSize != 0)
        {
            // Makes sure that a second data file really came about; without it the split cases
            // would pass without testing the change from file to file.
            EXPECT_TRUE(QFileInfo::exists(ImageWriter::GetFilenameForFrameData(prefix, 2)));
        }

        auto reader =
            c.kind == ImageWriter::eBool ? frameReader("Core.Set.Recording.MaskFrameReader", "Masks") : imsReader();
        // Ends the whole test, not just this case, because the code below dereferences the reader.
        ASSERT_NE(reader, nullptr);
        reader->Open(prefix);
        EXPECT_TRUE(reader->IsValidVersion());
        EXPECT_EQ(reader->GetImageCount(), images);
        EXPECT_EQ(reader->GetFramesPerImageCount(), c.framesPerImage);
        EXPECT_EQ(reader->GetFrameWidth(), width);
        EXPECT_EQ(reader->GetFrameHeight(), height);
        EXPECT_EQ(reader->frameSize().width, width);
        EXPECT_EQ(reader->frameSize().height, height);
        EXPECT_EQ(reader->GetFrameDepth(), 1u);
        EXPECT_TRUE(reader->IsDataConsistent());
        EXPECT_TRUE(reader->GetExternalDataFiles().isEmpty());
        // Both 8-bit and 16-bit streams count as word data and are loaded into 16-bit buffers.
        // Exactly one of the four flags is expected to be true for each kind.
        const bool word = c.kind == ImageWriter::e16Bit || c.kind == ImageWriter::e8Bit;
        EXPECT_EQ(reader->IsWordData(), word);
        EXPECT_EQ(reader->IsFloatData(), c.kind == ImageWriter::eFloat);
        EXPECT_EQ(reader->IsDoubleData(), c.kind == ImageWriter::eDouble);
        EXPECT_EQ(reader->IsBoolData(), c.kind == ImageWriter::eBool);

        for (unsigned int image = 0; image < images; ++image)
            for (unsigned int frame = 0; frame < c.framesPerImage; ++frame)
            {
                SCOPED_TRACE("image " + std::to_string(image) + " frame " + std::to_string(frame));
                // With three frames per image, frame 2 of image 1 is entry 1 * 3 + 2 = 5 of the
                // expected list.
                const Pixels& want = expected[image * c.framesPerImage + frame];
                if (c.kind == ImageWriter::e16Bit)
                {
                    std::vector<std::uint16_t> got(pixels, 0xFFFF);
                    reader->LoadFrame(image, frame, got.data());
                    EXPECT_EQ(got, std::get<0>(want));
                    std::vector<std::uint16_t> plane(pixels, 0xFFFF);
                    // The arguments are image, plane and frame, in that order. For a stream of
                    // depth 1, plane 0 must equal what LoadFrame gives.
                    reader->LoadPlane(image, 0, frame, plane.data());
                    EXPECT_EQ(plane, got);
                }
                else if (c.kind == ImageWriter::e8Bit)
                {
                    // A stored byte widens to 255 at most, so a pixel the reader left at 0xFFFF
                    // can never match.
                    std::vector<std::uint16_t> got(pixels, 0xFFFF);
                    reader->LoadFrame(image, frame, got.data());
                    const auto& bytes = std::get<3>(want);
                    EXPECT_EQ(got, std::vector<std::uint16_t>(bytes.begin(), bytes.end()));
                }
                else if (c.kind == ImageWriter::eFloat)
                {
                    std::vector<float> got(pixels, -1.f);
                    reader->LoadFrame(image, frame, got.data());
                    EXPECT_EQ(got, std::get<1>(want));
                }
                else if (c.kind == ImageWriter::eDouble)
                {
                    std::vector<double> got(pixels, -1.);
                    reader->LoadFrame(image, frame, got.data());
                    EXPECT_EQ(got, std::get<2>(want));
                }
                else
                {
                    // A plain array, since std::vector<bool> packs its elements and has no bool
                    // buffer to hand to the reader.
                    std::unique_ptr<bool[]> got(new bool[pixels]());
                    reader->LoadFrame(image, frame, got.get());
                    const auto& bytes = std::get<3>(want);
                    for (unsigned int i = 0; i < pixels; ++i)
                        EXPECT_EQ(got[i], bytes[i] != 0) << "pixel " << i;
                }
            }
    }
}

// Covers two ways for Open to turn a stream down: a version it does not know is reported quietly
// through IsValidVersion, while a broken header or an unusable codec throws.
TEST_F(ImsReader, OpenRefusalsAndVersions)
{
    struct Case
    {
        const char* name;
        QByteArray toc;
        // Only tested for being empty or not. The type actually caught is fixed by the messageOf
        // call below, so changing the name here does not change what is checked.
        const char* exception; // empty: Open succeeds
        QString message;
        // Checked only when Open succeeds; for the throwing cases the value has no effect.
        bool validVersion;
    };
    const QString tocName = ImageWriter::GetFilenameForTOC(m_prefix);
    // The arguments of tocHeader are, in order: version, image count, frames per image, width,
    // height, bits per pixel, codec, planes and kind of data. The last three may be left out.
    // Kinds used in these tests are 0 for pixels sized by their bits, 1 for float and 3 for masks.
    const Case cases[] = {
        {"version 7", tocHeader(7, 0, 1, 2, 2, 16), "", {}, false},
        {"version 0", tocHeader(0, 0, 1, 2, 2, 16), "", {}, false},
        {"version 3 reads like 2", tocHeader(3, 0, 1, 2, 2, 0, {}, 1, 1) + tocEntry(1, 0, 16), "", {}, true},
        {"short header", tocHeader(1, 0, 1, 2, 2, 16).left(1000), "VerificationFailed",
         QStringLiteral("Reading header from ") + tocName + QStringLiteral(" failed."), false},
        {"12 bits per pixel", tocHeader(1, 0, 1, 2, 2, 12), "VerificationFailed",
         QStringLiteral("Header mismatch of bits_per_pixel [bpp] property: header denotes 12 [bpp] reader supports "
                        "only 16 and 8."),
         false},
        {"unknown codec", tocHeader(1, 0, 1, 2, 2, 16, "Snappy"), "VerificationFailed",
         QStringLiteral("Missing or unsupported compression plugin Snappy"), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The entries are passed as empty because a case that needs one has it appended to its toc
        // already.
        writeStream(c.toc, {}, QByteArray(16, '\0'));
        SetApi::ImsFrameReader reader;
        const QString message = messageOf<RTE::VerificationFailed>([&] { reader.Open(m_prefix); });
        // Looks at the first character of the string, so "" selects the branch in which Open must
        // return normally.
        if (*c.exception)
            EXPECT_EQ(message, c.message);
        else
        {
            // This is the text messageOf returns when the call did not throw.
            EXPECT_EQ(message, QStringLiteral("no exception"));
            EXPECT_EQ(reader.IsValidVersion(), c.validVersion);
            if (!c.validVersion)
            {
                EXPECT_EQ(reader.GetImageCount(), 0u);
            }
        }
        // A reader that has a prefix refuses a second Open, failed or not.
        EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { reader.Open(m_prefix); }),
                  QStringLiteral("Reader is already opened."));
        reader.Close();
    }

    SetApi::ImsFrameReader reader;
    // The error must name the table file, which shows that a stream lacking all its files fails on
    // the table first.
    const QString missing = m_folder + QStringLiteral("/None");
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { reader.Open(missing); }),
              QStringLiteral("Open file error for read-only mode for ") + missing + QStringLiteral("-0.ims"));
}

TEST_F(ImsReader, UnknownDecoderIsRefused)
{
    // Table, entry and data agree with each other (2 x 2 pixels of 16 bits are 8 bytes), so the
    // decoder file is the one thing Open can object to.
    writeStream(tocHeader(1, 0, 1, 2, 2, 16), tocEntry(1, 0, 8), QByteArray(8, '\0'));
    // Id, label and minimal version. The message shown to the user is built from the label and the
    // version, not from the id, and comes as a LogicError, where bad stream data gives
    // VerificationFailed.
    DataObjects::FrameDecoder::DecoderConfiguration(QStringLiteral("no-such-decoder"), QStringLiteral("Fancy 9"),
                                                    QVersionNumber(10, 7, 1))
        .save(m_prefix + QStringLiteral("-decoder.xml"));
    SetApi::ImsFrameReader reader;
    EXPECT_EQ(messageOf<RTE::LogicError>([&] { reader.Open(m_prefix); }),
              QStringLiteral("Cannot create frame decoder 'Fancy 9'. Use at least Zentu 10.7.1!"));
}

// Five frames at two per image make three images, the last with one frame. The incomplete image is
// counted and its existing frame loads, but the stream is reported as inconsistent.
TEST_F(ImsReader, LastImageWithMissingEntries)
{
    ImageWriter writer(2, 2, 2, ImageWriter::e16Bit);
    writer.Open(m_prefix);
    std::vector<std::uint8_t> frame = frameBytes(8, 1);
    for (int i = 0; i < 5; ++i)
        writer.AppendFrame(RTE::UnmanagedMemory(frame.data(), 8));
    writer.Close();

    auto reader = imsReader();
    reader->Open(m_prefix);
    EXPECT_EQ(reader->GetImageCount(), 3u);
    EXPECT_FALSE(reader->IsDataConsistent());
    std::vector<std::uint16_t> pixels(4);
    reader->LoadFrame(2, 0, pixels.data());
    EXPECT_EQ(std::memcmp(pixels.data(), frame.data(), 8), 0);
    // Frame 1 lies within the two frames per image, so it is no range error. What is missing is
    // its table entry, hence the other exception type compared with the index checks in
    // LoadRefusals.
    EXPECT_EQ(messageOf<RTE::InvalidArgumentError>([&] { reader->LoadFrame(2, 1, pixels.data()); }),
              QStringLiteral("Invalid argument: '!index'"));
}

// The image count follows from the header's count, the frames per image and the entries in the
// table. All entries point at data that exists, so the consistency result depends on the shape of
// the table alone.
TEST_F(ImsReader, TableShapes)
{
    struct Case
    {
        const char* name;
        std::uint32_t headerImages;
        std::uint32_t framesPerImage;
        int entries;
        unsigned int images;
        bool consistent;
        // Zero bytes after the entries: the room a writer keeps for the next entries.
        int room = 0;
    };
    // Without a count in the header, entries divided by frames per image is rounded up: 3 entries
    // at 2 give 2 images. A divisor of 0 must yield 0 images. With 0xFFFFFFFF frames per image,
    // rounding up as (3 + 0xFFFFFFFF - 1) / 0xFFFFFFFF in 32 bits would wrap to 1 and give 0
    // images instead of 1. Where the header names 5 images and the table holds 2, the 5 are
    // reported and the stream is inconsistent.
    const Case cases[] = {
        {"no frames per image", 0, 0, 4, 0, false},
        {"no frames per image, no entries", 0, 0, 0, 0, true},
        {"empty table", 0, 2, 0, 0, true},
        {"whole images", 0, 2, 4, 2, true},
        {"header names more images than the table", 5, 2, 4, 5, false},
        {"huge frames per image", 0, 0xFFFFFFFFu, 3, 1, false},
        {"room only", 0, 2, 0, 0, true, 10 * 20},
        {"whole images and room", 0, 2, 4, 2, true, 6 * 20},
        {"whole images and room ending in a piece of an entry", 0, 2, 4, 2, true, 30},
        {"an image cut short and room", 0, 2, 3, 2, false, 4 * 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QByteArray entries;
        // Entry i covers bytes 8i to 8i + 7. With at most four entries that is 32 bytes, well
        // inside the 64 bytes of data.
        for (int i = 0; i < c.entries; ++i)
            entries += tocEntry(1, 8u * i, 8);
        // Zero bytes must not be taken for entries: they add no images, and whole images followed
        // by them remain consistent.
        entries += QByteArray(c.room, '\0');
        writeStream(tocHeader(1, c.headerImages, c.framesPerImage, 2, 2, 16), entries, QByteArray(64, 'x'));
        SetApi::ImsFrameReader reader;
        reader.Open(m_prefix);
        EXPECT_EQ(reader.GetImageCount(), c.images);
        EXPECT_EQ(reader.IsDataConsistent(), c.consistent);
    }
}

// In each case the stream opens without complaint and the fault comes to light when the frame is
// loaded. The reader has to compare the stored size with the size the frame needs before it fills
// the caller's buffer.
TEST_F(ImsReader, StoredSizesAreChecked)
{
    // Needed for the decoder case, which would otherwise be refused by Open and never reach
    // LoadFrame.
    registerTestDecoder();
    const QString data1 = ImageWriter::GetFilenameForFrameData(m_prefix, 1);
    auto corrupt = [&](unsigned image, unsigned frame) {
        return QStringLiteral("Corrupt data for imageIndex %1 and frameIndex %2 in %3")
            .arg(image)
            .arg(frame)
            .arg(data1);
    };
    QByteArray lz4Frame;
    {
        // 2 x 2 pixels packed: 8 bytes once unpacked, but the table says the frame is 4 x 2.
        std::unique_ptr<RTE::I_Compression> codec = RTE::CreateCompression("LZ4");
        std::vector<unsigned char> packed(64);
        // Capacity on the way in, packed length on the way out; the table entry below uses the
        // latter, so the packed data itself is intact.
        unsigned long size = 64;
        const char raw[8] = {1, 0, 2, 0, 3, 0, 4, 0};
        codec->Compress(reinterpret_cast<const unsigned char*>(raw), 8, packed.data(), size);
        lz4Frame = QByteArray(reinterpret_cast<const char*>(packed.data()), static_cast<qsizetype>(size));
    }
    struct Case
    {
        const char* name;
        QByteArray header;
        QByteArray entries;
        QByteArray data;
        bool decoder;
        QString message;
    };
    // A frame of 2 x 2 words needs 8 bytes, so 12 and 6 are wrong. Offset 60 plus 8 ends at 68,
    // past the 64 bytes of the file, while offset 65 cannot even be reached and gives the other
    // message. The LZ4 frame unpacks to 8 bytes where 4 x 2 words need 16. With the decoder 10
    // bytes are due, so the 8 that fit a plain frame are refused. Four floats need 16 bytes, not
    // 32.
    const Case cases[] = {
        {"entry larger than the frame", tocHeader(1, 0, 1, 2, 2, 16), tocEntry(1, 0, 12), QByteArray(64, 'a'), false,
         corrupt(0, 0)},
        {"entry smaller than the frame", tocHeader(1, 0, 1, 2, 2, 16), tocEntry(1, 0, 6), QByteArray(64, 'a'), false,
         corrupt(0, 0)},
        {"entry beyond the file's end", tocHeader(1, 0, 1, 2, 2, 16), tocEntry(1, 60, 8), QByteArray(64, 'a'), false,
         corrupt(0, 0)},
        {"huge entry", tocHeader(1, 0, 1, 2, 2, 16), tocEntry(1, 0, 0xFFFFFFFFFFFFull), QByteArray(64, 'a'), false,
         corrupt(0, 0)},
        {"offset beyond the file", tocHeader(1, 0, 1, 2, 2, 16), tocEntry(1, 65, 8), QByteArray(64, 'a'), false,
         QStringLiteral("Corrupt data in image")},
        {"decompressed frame too small", tocHeader(1, 0, 1, 4, 2, 16, "LZ4"),
         tocEntry(1, 0, static_cast<std::uint64_t>(lz4Frame.size())), lz4Frame, false, corrupt(0, 0)},
        {"decoder entry not the encoded size", tocHeader(1, 0, 1, 2, 2, 16), tocEntry(1, 0, 8), QByteArray(64, 'a'),
         true, corrupt(0, 0)},
        {"float frame of double size", tocHeader(2, 0, 1, 2, 2, 0, {}, 1, 1), tocEntry(1, 0, 32), QByteArray(64, 'a'),
         false, corrupt(0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A decoder file left by the previous case would make the next stream be read through the
        // decoder, and the float case after it would then fail for the wrong reason.
        QFile::remove(m_prefix + QStringLiteral("-decoder.xml"));
        writeStream(c.header, c.entries, c.data);
        if (c.decoder)
            DataObjects::FrameDecoder::DecoderConfiguration(TestSwapDecoder())
                .save(m_prefix + QStringLiteral("-decoder.xml"));
        SetApi::ImsFrameReader reader;
        reader.Open(m_prefix);
        // Room for more than the frame: a reader that trusted the entry would fill it.
        std::vector<double> room(64, 0.0);
        const QString message = messageOf<RTE::VerificationFailed>([&] {
            // The pointer type selects the overload. The one that does not match the stream would
            // be refused for its kind of data before the size is looked at, giving a different
            // message.
            if (reader.IsFloatData())
                reader.LoadFrame(0, 0, reinterpret_cast<float*>(room.data()));
            else
                reader.LoadFrame(0, 0, reinterpret_cast<unsigned short*>(room.data()));
        });
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(ImsReader, LoadRefusals)
{
    // One image of two frames, each 2 x 2 pixels of 8 bits and so 4 bytes long. The data holds no
    // zero byte, so the literal can be given without a length.
    writeStream(tocHeader(1, 0, 2, 2, 2, 8), tocEntry(1, 0, 4) + tocEntry(1, 4, 4),
                QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08"));
    auto reader = imsReader();
    reader->Open(m_prefix);
    std::vector<std::uint16_t> words(4);
    std::vector<float> floats(4);
    std::vector<double> doubles(4);
    std::unique_ptr<bool[]> bits(new bool[4]());
    struct Case
    {
        const char* name;
        std::function<void()> call;
        QString message;
    };
    // The pointer type picks the overload, which is why the null buffer needs a cast: a bare
    // nullptr would fit several of them. Valid indices are image 0, frames 0 and 1 and plane 0,
    // and each index case asks for the first one beyond.
    const Case cases[] = {
        {"float from 8 bits", [&] { reader->LoadFrame(0, 0, floats.data()); }, "No float image data in stream."},
        {"double from 8 bits", [&] { reader->LoadFrame(0, 0, doubles.data()); }, "No double image data in stream."},
        {"bool from 8 bits", [&] { reader->LoadFrame(0, 0, bits.get()); }, "No bool image data in stream."},
        {"float plane from 8 bits", [&] { reader->LoadPlane(0, 0, 0, floats.data()); },
         "No float image data in stream."},
        {"null buffer", [&] { reader->LoadFrame(0, 0, static_cast<unsigned short*>(nullptr)); },
         "No memory for loading frame provided"},
        {"image index", [&] { reader->LoadFrame(1, 0, words.data()); }, "Image index out of range."},
        {"frame index", [&] { reader->LoadFrame(0, 2, words.data()); }, "Frame index out of range."},
        {"plane index", [&] { reader->LoadPlane(0, 1, 0, words.data()); }, "Plane index out of range"},
    };
    // All calls go to the same reader, and the load after the loop shows that a refusal leaves it
    // usable.
    for (const Case& c : cases)
        EXPECT_EQ(messageOf<RTE::VerificationFailed>(c.call), c.message) << c.name;

    // 8-bit pixels widen to their byte values.
    reader->LoadFrame(0, 1, words.data());
    // Frame 1 begins at byte 4 of the data, hence 5 to 8.
    EXPECT_EQ(words, (std::vector<std::uint16_t>{5, 6, 7, 8}));
}

TEST_F(ImsReader, CutFrameDataFile)
{
    ImageWriter writer(2, 2, 1, ImageWriter::e16Bit);
    writer.Open(m_prefix);
    std::vector<std::uint8_t> frame = frameBytes(8, 1);
    for (int i = 0; i < 3; ++i)
        writer.AppendFrame(RTE::UnmanagedMemory(frame.data(), 8));
    writer.Close();
    const QString data1 = ImageWriter::GetFilenameForFrameData(m_prefix, 1);
    // The three frames take 24 bytes. Cut to 20, the file still holds frames 0 and 1 (bytes 0 to
    // 15) but just four bytes of frame 2. The table still lists all three.
    ASSERT_TRUE(QFile::resize(data1, 20));

    auto reader = imsReader();
    reader->Open(m_prefix);
    EXPECT_FALSE(reader->IsDataConsistent());
    std::vector<std::uint16_t> pixels(4);
    // A frame that is whole must load although the stream as a whole is inconsistent.
    reader->LoadFrame(1, 0, pixels.data());
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { reader->LoadFrame(2, 0, pixels.data()); }),
              QStringLiteral("Corrupt data for imageIndex 2 and frameIndex 0 in ") + data1);

    // The reader remains open while its data file disappears. Both the consistency check and the
    // next load must notice, so neither may rely on what was found earlier.
    ASSERT_TRUE(QFile::remove(data1));
    EXPECT_FALSE(reader->IsDataConsistent());
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { reader->LoadFrame(0, 0, pixels.data()); }),
              QStringLiteral("Open file error for read-only mode for ") + data1);
}

TEST_F(ImsReader, MaskBytesReadAsValidOrNot)
{
    // The length 6 is needed because the bytes contain zeros, at which a plain string literal
    // would end. The last header value, 3, marks the stream as a mask.
    writeStream(tocHeader(2, 0, 1, 3, 2, 0, {}, 1, 3), tocEntry(1, 0, 6), QByteArray("\x00\x01\x02\xFF\x00\x80", 6));
    auto reader = frameReader("Core.Set.Recording.MaskFrameReader", "Masks");
    reader->Open(m_prefix);
    // Plain bytes instead of bool, so that the test sees what was really stored. A bool must hold
    // 0 or 1, and 0x02, 0xFF and 0x80 copied unchanged would not be valid values.
    unsigned char raw[6];
    std::memset(raw, 0x55, sizeof raw);
    reader->LoadFrame(0, 0, reinterpret_cast<bool*>(raw));
    EXPECT_EQ(std::vector<unsigned char>(raw, raw + 6), (std::vector<unsigned char>{0, 1, 1, 1, 0, 1}));

    // A wider frame of 9 x 5 bytes, read in runs of sixteen, of eight and single bytes:
    // zeros among bytes with and without the top bit set; only 0 reads as invalid.
    QByteArray wide(45, '\0');
    // The remainder is taken first, then multiplied by 0 or 1. Index 1 gives 37 + 128 = 165, with
    // the top bit set; index 3 gives 111, without it; index 2 and every fifth after it become 0,
    // as does index 0. The 45 bytes split into two runs of sixteen, one of eight and five single
    // bytes, so each way of reading meets zeros and non-zeros.
    for (int i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<char>((i * 37 + (i % 3 == 0 ? 0 : 128)) % 256 * (i % 5 != 2));
    writeStream(tocHeader(2, 0, 1, 9, 5, 0, {}, 1, 3), tocEntry(1, 0, 45), wide);
    // A new reader is needed, because the previous one has not been closed and would refuse a
    // second Open.
    reader = frameReader("Core.Set.Recording.MaskFrameReader", "Masks");
    reader->Open(m_prefix);
    std::vector<unsigned char> wideRaw(45, 0x55), expected;
    reader->LoadFrame(0, 0, reinterpret_cast<bool*>(wideRaw.data()));
    for (char byte : wide)
        expected.push_back(byte != 0 ? 1 : 0);
    EXPECT_EQ(wideRaw, expected);
    // Six words are far fewer than the 45 pixels of the open stream, so the refusal has to come
    // before anything is written.
    std::vector<std::uint16_t> words(6);
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { reader->LoadFrame(0, 0, words.data()); }),
              QStringLiteral("No word image data in stream."));
}

TEST_F(ImsReader, MultiPlaneFrames)
{
    // Two frames of three 2 x 2 planes of 16 bits: an 8-byte length before each plane.
    auto plane = [](std::uint16_t base) {
        QByteArray bytes(8, '\0');
        for (int i = 0; i < 4; ++i)
        {
            bytes[2 * i] = static_cast<char>(base + i);
            bytes[2 * i + 1] = 0x01;
        }
        return bytes;
    };
    auto withLength = [](const QByteArray& bytes) {
        QByteArray out(8, '\0');
        putU64(out, 0, static_cast<std::uint64_t>(bytes.size()));
        return out + bytes;
    };
    // Each plane takes 8 bytes of length and 8 of pixels, so a frame has 48 bytes. The length of
    // plane p stands at offset 16p and its pixels start at 16p + 8. The byte positions overwritten
    // further down follow from this.
    QByteArray frame0 = withLength(plane(10)) + withLength(plane(20)) + withLength(plane(30));
    QByteArray frame1 = withLength(plane(40)) + withLength(plane(50)) + withLength(plane(60));
    writeStream(tocHeader(2, 0, 1, 2, 2, 16, {}, 3, 0),
                tocEntry(1, 0, static_cast<std::uint64_t>(frame0.size())) +
                    tocEntry(1, static_cast<std::uint64_t>(frame0.size()), static_cast<std::uint64_t>(frame1.size())),
                frame0 + frame1);
    auto reader = imsReader();
    reader->Open(m_prefix);
    EXPECT_EQ(reader->GetFrameDepth(), 3u);
    EXPECT_EQ(reader->GetImageCount(), 2u);
    for (unsigned int image = 0; image < 2; ++image)
        for (unsigned int p = 0; p < 3; ++p)
        {
            std::vector<std::uint16_t> words(4);
            reader->LoadPlane(image, p, 0, words.data());
            // Image 1, plane 2 gives 10 + 30 + 20 = 60, the last base put into frame1.
            const std::uint16_t base = static_cast<std::uint16_t>(10 + 30 * image + 10 * p);
            EXPECT_EQ(words, (std::vector<std::uint16_t>{std::uint16_t(0x100 + base), std::uint16_t(0x101 + base),
                                                         std::uint16_t(0x102 + base), std::uint16_t(0x103 + base)}))
                << image << "/" << p;
        }
    std::vector<std::uint16_t> words(4);
    // LoadFrame has no plane argument, so it must refuse a stream with more than one plane instead
    // of choosing one.
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { reader->LoadFrame(0, 0, words.data()); }),
              QStringLiteral("Can't load multi planes with LoadFrame."));
    std::vector<float> floats(4);
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { reader->LoadPlane(0, 1, 0, floats.data()); }),
              QStringLiteral("No float image data in stream."));
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { reader->LoadPlane(0, 3, 0, words.data()); }),
              QStringLiteral("Plane index out of range"));

    // A plane whose length is not the plane's size, and one reaching past its frame.
    QByteArray bad = frame0;
    // Offset 16 is where plane 1's length stands; its 8 becomes 16. The entry in the table still
    // has the right size for the whole frame, so the fault shows up only when the planes are
    // walked.
    putU64(bad, 16, 16); // plane 1 claims twice its size
    writeStream(tocHeader(2, 0, 1, 2, 2, 16, {}, 3, 0), tocEntry(1, 0, static_cast<std::uint64_t>(bad.size())), bad);
    SetApi::ImsFrameReader second;
    second.Open(m_prefix);
    const QString data1 = ImageWriter::GetFilenameForFrameData(m_prefix, 1);
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { second.LoadPlane(0, 1, 0, words.data()); }),
              QStringLiteral("Corrupt data for imageIndex 0 and frameIndex 0 and planeIndex 1 in ") + data1);
    // Skipping the long plane 1 lands on pixel bytes of plane 2, read as a length beyond the frame.
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { second.LoadPlane(0, 2, 0, words.data()); }),
              QStringLiteral("Corrupt data for imageIndex 0 and frameIndex 0 and planeIndex 2 in ") + data1);
    // Plane 0 lies before the damaged length and must still load.
    second.LoadPlane(0, 0, 0, words.data());
    EXPECT_EQ(words[0], 0x100 + 10);

    // A plane before the wanted one reaching past the frame.
    QByteArray longFirst = frame0;
    // The way to plane 1 now leads to byte 8 + 1000, far beyond the 48 bytes of the frame. This
    // fails while the plane is being located, so the message is the general one without indices.
    putU64(longFirst, 0, 1000);
    writeStream(tocHeader(2, 0, 1, 2, 2, 16, {}, 3, 0), tocEntry(1, 0, static_cast<std::uint64_t>(longFirst.size())),
                longFirst);
    SetApi::ImsFrameReader third;
    third.Open(m_prefix);
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { third.LoadPlane(0, 1, 0, words.data()); }),
              QStringLiteral("Corrupt data in image"));
}

// After Close the prefix is gone, so Open is accepted again, unlike the second Open without Close
// in OpenRefusalsAndVersions.
TEST_F(ImsReader, CloseAllowsAnotherOpen)
{
    writeStream(tocHeader(1, 0, 1, 2, 2, 16), tocEntry(1, 0, 8), QByteArray("\x01\x00\x02\x00\x03\x00\x04\x00", 8));
    SetApi::ImsFrameReader reader;
    reader.Open(m_prefix);
    reader.Close();
    EXPECT_EQ(reader.GetImageCount(), 0u);
    // A closed reader has 0 images and is not consistent, whereas an open stream with an empty
    // table has 0 images and is consistent.
    EXPECT_FALSE(reader.IsDataConsistent());
    reader.Open(m_prefix);
    std::vector<std::uint16_t> words(4);
    reader.LoadFrame(0, 0, words.data());
    EXPECT_EQ(words, (std::vector<std::uint16_t>{1, 2, 3, 4}));
}

TEST_F(ImsReader, ScalarFieldStream)
{
    {
        // One frame of 2 x 1 floats per image. The name and the linear scale go into the -0.sfn
        // file beside the stream and have to come back from there.
        SetApi::ScalarFieldWriter writer(2, 1, 1, ImageWriter::eFloat, QStringLiteral("Vorticity"),
                                         Hn::LinearScale(0.5, -3, QStringLiteral("1/s"), QStringLiteral("curl")),
                                         QStringLiteral("Zlib"));
        writer.Open(m_prefix);
        std::vector<float> values{1.25f, -8.f};
        writer.AppendFrame(RTE::UnmanagedMemory(values.data(), 8));
        writer.Close();
    }
    // The scalar field reader is found under a family and an interface of its own, which adds the
    // name and the scale to the frame access.
    auto reader = SetApi::createRecordingReader<SetApi::I_ScalarFieldReader>(
        "Core.Set.Recording.ScalarFieldFrameReader", "ScalarField");
    ASSERT_NE(reader, nullptr);
    reader->Open(m_prefix);
    EXPECT_EQ(reader->GetNameOfScalarField(), QStringLiteral("Vorticity"));
    EXPECT_EQ(reader->GetIntensityScale().getFactor(), 0.5);
    EXPECT_EQ(reader->GetIntensityScale().getOffset(), -3.0);
    EXPECT_EQ(reader->GetIntensityScale().getUnit(), QStringLiteral("1/s"));
    EXPECT_EQ(reader->GetIntensityScale().getDescription(), QStringLiteral("curl"));
    EXPECT_TRUE(reader->IsFloatData());
    EXPECT_TRUE(reader->IsDataConsistent());
    std::vector<float> got(2);
    reader->LoadFrame(0, 0, got.data());
    // The pixels come back as stored and the scale is not applied: with factor 0.5 and offset -3,
    // 1.25 would otherwise read as -2.375.
    EXPECT_EQ(got, (std::vector<float>{1.25f, -8.f}));
    // A second Open reads the header again, then the stream refuses.
    writeFile(m_prefix + QStringLiteral("-0.sfn"), "<ScalarField><Name Name=\"Other\"/></ScalarField>");
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { reader->Open(m_prefix); }),
              QStringLiteral("Reader is already opened."));
    // The new name is in place although Open threw: the field header is read before the refusal
    // and is not restored afterwards.
    EXPECT_EQ(reader->GetNameOfScalarField(), QStringLiteral("Other"));
}

TEST_F(ImsReader, ScalarFieldHeaderFaults)
{
    {
        // Creates the stream files that the cases share. No frame is needed, but without a table
        // the case that is expected to open would fail; the loop replaces nothing but the -0.sfn
        // file.
        SetApi::ScalarFieldWriter writer(1, 1, 1, ImageWriter::eDouble, QStringLiteral("P"), Hn::LinearScale());
        writer.Open(m_prefix);
    }
    struct Case
    {
        const char* name;
        QByteArray sfn;
        QString message;
        // The name the reader must report after Open. It is empty for each refused header, even
        // where a readable name came before the damage.
        QString field;
    };
    const Case cases[] = {
        {"name without attribute", "<ScalarField><Name/></ScalarField>", "Attribute 'Name' is missing.", {}},
        {"no name element",
         "<ScalarField><ScaleI Factor=\"1\" Offset=\"0\" Unit=\"\" Description=\"\"/></ScalarField>",
         "Wrong type of XML file",
         {}},
        {"empty name", "<ScalarField><Name Name=\"\"/></ScalarField>", "Wrong type of XML file", {}},
        {"XML error before the name", "<ScalarField><<Name Name=\"X\"/></ScalarField>", "Wrong type of XML file", {}},
        // A header cut short or damaged after the name may have lost the scale: not read.
        {"XML error after the name", "<ScalarField><Name Name=\"X\"/><</ScalarField>", "Wrong type of XML file", {}},
        {"cut after the name", "<ScalarField><Name Name=\"X\"/><ScaleI Fac", "Wrong type of XML file", {}},
        {"no scale", "<ScalarField><Name Name=\"Y\"/></ScalarField>", "no exception", "Y"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeFile(m_prefix + QStringLiteral("-0.sfn"), c.sfn);
        SetApi::C_ScalarFieldReader reader;
        EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { reader.Open(m_prefix); }), c.message);
        EXPECT_EQ(reader.GetNameOfScalarField(), c.field);
        // Holds in all cases: a header that is refused or has no scale leaves the reader with
        // factor 1 and offset 0.
        EXPECT_EQ(reader.GetIntensityScale().getFactor(), 1.0);
        EXPECT_EQ(reader.GetIntensityScale().getOffset(), 0.0);
    }
    SetApi::C_ScalarFieldReader reader;
    const QString missing = m_folder + QStringLiteral("/None");
    // The message names the -0.sfn file, not the table, because the field header is read first.
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { reader.Open(missing); }),
              QStringLiteral("Open file error for read-only mode for ") + missing + QStringLiteral("-0.sfn"));
}

TEST(ImsStoredSizes, EntriesThatCannotHoldTheirFrameAreRefusedBeforeReading)
{
    // Frames of 2 x 2 16-bit pixels (8 bytes) unless the header says otherwise. An entry
    // holds its frame when, uncompressed, it has the frame's size (planes each with their
    // length before them) or, compressed, lies within the codec's bound for the frame's size
    // and is long enough to unpack to it. An entry that cannot is refused before anything is
    // read or allocated for it, and the image counts as not whole.
    std::unique_ptr<RTE::I_Compression> zlib = RTE::CreateCompression("Zlib");
    ASSERT_NE(zlib, nullptr);
    const std::vector<std::uint8_t> pixels = frameBytes(8, 3);
    // The buffer has the size of the codec's bound and is cut to the bytes really used, so the
    // good case has an entry that matches its data exactly.
    QByteArray packed(static_cast<qsizetype>(zlib->GetCompressionSizeLimit(8)), '\0');
    unsigned long packedSize = static_cast<unsigned long>(packed.size());
    ASSERT_EQ(zlib->Compress(pixels.data(), 8, reinterpret_cast<unsigned char*>(packed.data()), packedSize), 0);
    packed.truncate(static_cast<qsizetype>(packedSize));
    const std::uint64_t zlibBound = zlib->GetCompressionSizeLimit(8);

    struct Case
    {
        const char* name;
        QByteArray header;
        std::uint64_t size;
        QByteArray data;
        bool holds;
    };
    const QByteArray raw = tocHeader(1, 0, 1, 2, 2, 16);
    const QByteArray compressed = tocHeader(1, 0, 1, 2, 2, 16, "Zlib");
    const QByteArray planes = tocHeader(2, 0, 1, 2, 2, 16, {}, 3, 0);
    const QByteArray padding(4096, '\0');
    // The frame of 2^20 + 2 columns needs 4194312 bytes, which a few packed bytes cannot produce,
    // as deflate expands by roughly 1000 to 1 at best. Three planes need 3 * 16 = 48 bytes. With
    // 2^24 + 3 planes 268435504 are needed, yet a count cut to its low 24 bits would read as 3 and
    // make the 48 look right. The padding is much longer than 48 bytes, so there the size rule
    // refuses the entry and not the end of the file.
    const Case cases[] = {
        {"uncompressed of the frame's size", raw, 8, QByteArray(reinterpret_cast<const char*>(pixels.data()), 8), true},
        {"uncompressed, one byte more", raw, 9, padding, false},
        {"uncompressed, one byte less", raw, 7, padding, false},
        {"uncompressed, failed write", raw, 0, padding, false},
        {"compressed", compressed, std::uint64_t(packed.size()), packed, true},
        {"compressed beyond the codec's bound", compressed, zlibBound + 1, padding, false},
        {"compressed, too short for a frame of 2^20 + 2 columns", tocHeader(1, 0, 1, (1u << 20) + 2, 2, 16, "Zlib"),
         std::uint64_t(packed.size()), packed, false},
        {"three planes with their lengths", planes, 3 * (8 + 8), padding, true},
        {"three planes, one byte short", planes, 3 * (8 + 8) - 1, padding, false},
        {"planes as many as 2^24 + 3", tocHeader(2, 0, 1, 2, 2, 16, {}, (1u << 24) + 3, 0), 3 * (8 + 8), padding,
         false},
    };
    const QString folder = TestSupport::makeTempFolder();
    const QString prefix = folder + QStringLiteral("/Camera1");
    const QString data = ImageWriter::GetFilenameForFrameData(prefix, 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeFile(ImageWriter::GetFilenameForTOC(prefix), c.header + tocEntry(1, 0, c.size));
        writeFile(data, c.data);
        SetApi::ImsFrameReader reader;
        reader.Open(prefix);
        // An entry that cannot hold its frame still counts as an image; it merely does not count
        // as usable.
        ASSERT_EQ(reader.GetImageCount(), 1u);
        EXPECT_EQ(reader.imageCondition().usable, c.holds ? 1u : 0u);
        // The damaged list stays empty even for the refused entries; they show in the usable count
        // alone.
        EXPECT_TRUE(reader.imageCondition().damaged.empty());
        const QString refused = QStringLiteral("Corrupt data for imageIndex 0 and frameIndex 0 in ") + data;
        // verifyStoredFrame takes no destination buffer, so it can also be asked about the huge
        // frames. It must refuse with the same text as the load.
        if (c.holds)
            EXPECT_NO_THROW(reader.verifyStoredFrame(0, 0));
        else
            EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { reader.verifyStoredFrame(0, 0); }), refused);
        // The loads refuse as well, for frames small enough to be given a buffer here.
        if (reader.GetFrameWidth() == 2 && reader.GetFrameDepth() == 1)
        {
            std::vector<std::uint16_t> words(4);
            if (c.holds)
            {
                reader.LoadFrame(0, 0, words.data());
                EXPECT_EQ(std::memcmp(words.data(), pixels.data(), 8), 0);
            }
            else
                EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { reader.LoadFrame(0, 0, words.data()); }), refused);
        }
    }
}
