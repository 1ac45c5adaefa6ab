// Legacy IMG, IMX and VEC files: the header bytes the writer stores, and what the reader
// makes of headers of every version and type code.

#include "Buffer2File.IM7/Legacy/LegacyTestSupport.h"
#include "Buffer2File.IM7/SampleBuffers.h"

#include "Buffer2File.IM7/BufferIM7.h"
#include "Buffer2File.IM7/IM7Attributes.h"
#include "Buffer2File.IM7/Legacy/OldZentuFormats.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/VectorAccess.h"

#include <QFile>

#include <cmath>

using namespace LegacyTest;
using namespace BufferApi;

namespace
{
QString textAttribute(I_Buffer* buffer, const char* name)
{
    return C_BufferAttributes(buffer).GetString(name);
}

// Copies the bit pattern of the float into an integer with memcpy, which avoids an aliasing cast,
// and stores it through putU32, so floats land in the same byte order as the 32-bit integer
// fields.
void putFloat(Bytes& bytes, std::size_t at, float value)
{
    std::uint32_t raw = 0;
    std::memcpy(&raw, &value, 4);
    putU32(bytes, at, raw);
}

// Writes the characters without a terminating zero; what follows keeps its old content, which is
// zero in a fresh header. The caller must have sized bytes to at least at + text.size().
void putText(Bytes& bytes, std::size_t at, const std::string& text)
{
    std::memcpy(bytes.data() + at, text.data(), text.size());
}

//! A buffer of three word frames of 5 × 4 with comment, date, time and frame-0 scales.
BufferPtr wordBuffer()
{
    BufferPtr buffer = SampleBuffers::makeImages(DT_WORD, 5, 4, 1, 3, 7);
    C_BufferAttributes attributes(buffer.get());
    attributes.SetString("_Comment", QStringLiteral("wind tunnel run"));
    attributes.SetString("_Date", QStringLiteral("24.01.02"));
    attributes.SetString("_Time", QStringLiteral("12:34:56"));
    // The factors and offsets used here (0.5, -3, 2, 1, 0.25, 0) are exact in a 32-bit float, so a
    // header holding them can be compared byte by byte without rounding.
    I_Frame* frame = buffer->GetFrame(0);
    frame->SetScaleX(Hn::LinearScale(0.5, -3.0, QStringLiteral("mm"), QStringLiteral("position")));
    frame->SetScaleY(Hn::LinearScale(2.0, 1.0, QStringLiteral("mm"), QStringLiteral("height")));
    frame->SetScaleI(Hn::LinearScale(0.25, 0.0, QStringLiteral("counts"), QStringLiteral("intensity")));
    return buffer;
}
} // namespace

// Builds the expected 256 bytes by hand and compares the whole header at once, so a stray byte in
// a gap between two fields fails the test just as a wrong field does.
TEST(LegacyHeader, HoldsEveryFieldAtItsOffsetAndZerosElsewhere)
{
    const BufferPtr buffer = wordBuffer();
    // With "IMG" set the words are stored unpacked (type 18), which lets the pixel block be
    // compared with the raw planes below. Without it the same buffer would be packed as type 19.
    const Bytes file = exportAs(buffer.get(), QStringLiteral("header.img"), {{"IMG", true}});
    // 256 header bytes plus 3 frames of 5 × 4 words of 2 bytes, 376 in all. The iterator ranges
    // below rely on this length.
    ASSERT_GE(file.size(), 256u + 3 * 5 * 4 * 2);

    // Starts as zeros, so a byte that no put call below touches is required to be zero in the file
    // as well.
    Bytes expected(256, 0);
    putU16(expected, 0, 18); // words, unpacked
    putU16(expected, 10, 4); // rows
    putU16(expected, 12, 5); // columns
    putU16(expected, 14, 0); // word format, stored as 0
    putU16(expected, 16, 4); // rows of one plane
    putU16(expected, 18, 3); // frames
    putU16(expected, 20, 1); // vector grid of images
    expected[33] = 55;
    // Date and time take 9 bytes each, 34 to 42 and 43 to 51: eight characters and a zero.
    putText(expected, 34, "24.01.02");
    putText(expected, 43, "12:34:56");
    // Each scale is a float factor, a float offset, 11 bytes of description and 11 bytes of unit.
    // The three scales start 32 bytes apart, at 54, 86 and 118; the unit of the last one ends at
    // 147, right before the comment.
    putFloat(expected, 54, 0.5f);
    putFloat(expected, 58, -3.0f);
    putText(expected, 62, "position");
    putText(expected, 73, "mm");
    putFloat(expected, 86, 2.0f);
    putFloat(expected, 90, 1.0f);
    putText(expected, 94, "height");
    putText(expected, 105, "mm");
    putFloat(expected, 118, 0.25f);
    putFloat(expected, 122, 0.0f);
    putText(expected, 126, "intensity");
    putText(expected, 137, "counts");
    // The comment and the creator line have 40 bytes each, 148 to 187 and 188 to 227, directly
    // followed by the 32-bit sizes.
    putText(expected, 148, "wind tunnel run");
    putText(expected, 188, "created with Zentu");
    // Rows and columns again, now in 32 bits, then the number of z planes. The 16-bit fields at 10
    // and 12 cannot hold large sizes, so these are the ones that count for wide or tall frames.
    putU32(expected, 228, 4);
    putU32(expected, 232, 5);
    putU32(expected, 236, 1);
    EXPECT_EQ(TestSupport::toHex(Bytes(file.begin(), file.begin() + 256)), TestSupport::toHex(expected));

    // The data block behind the header: every frame's pixels as they lie.
    Bytes pixels;
    for (unsigned int f = 0; f < 3; ++f)
    {
        const Bytes plane = planeBytes(*buffer, f, 0);
        pixels.insert(pixels.end(), plane.begin(), plane.end());
    }
    // Compares just as many bytes as the pixels have, because the attribute block follows them in
    // the file.
    EXPECT_EQ(Bytes(file.begin() + 256, file.begin() + 256 + long(pixels.size())), pixels);
}

TEST(LegacyHeader, LongTextsAreCutToTheirFieldsWithTheLastByteZero)
{
    BufferPtr buffer = SampleBuffers::makeImages(DT_WORD, 2, 2, 1, 1, 1);
    C_BufferAttributes attributes(buffer.get());
    // 60 characters go into a field of 40 bytes: 39 of them are kept and the last byte stays zero.
    attributes.SetString("_Comment", QString(60, QLatin1Char('c')));
    attributes.SetString("_Date", QStringLiteral("2024-01-02 extra"));
    // The eight ASCII characters use up the room before the closing zero, so the two-byte
    // character behind them is dropped whole and leaves no half sequence in the file.
    attributes.SetString("_Time", QString::fromUtf8("12:34:56\xC3\xA4"));
    // The unit has 12 characters, one more than its field, and loses the "!". In the description,
    // the a-umlaut becomes the single byte E4, and the euro sign, which Latin-1 does not have,
    // becomes "?".
    buffer->GetFrame(0)->SetScaleX(
        Hn::LinearScale(1.0, 0.0, QStringLiteral("millimetres!"), QString::fromUtf8("L\xC3\xA4nge \xE2\x82\xAC")));
    const Bytes file = exportAs(buffer.get(), QStringLiteral("texts.imx"));
    // The zero is appended as a character because a zero inside a plain string literal would end
    // the std::string there. The comparison thus covers all 9 bytes of the field.
    EXPECT_EQ(std::string(file.begin() + 34, file.begin() + 43), std::string("2024-01-") + '\0');
    EXPECT_EQ(std::string(file.begin() + 43, file.begin() + 52), std::string("12:34:56") + '\0');
    EXPECT_EQ(std::string(file.begin() + 148, file.begin() + 188), std::string(39, 'c') + '\0');
    // Scale texts fill all 11 bytes, in Latin-1 with "?" for other characters.
    EXPECT_EQ(std::string(file.begin() + 62, file.begin() + 73), std::string("L\xE4nge ?") + std::string(4, '\0'));
    EXPECT_EQ(std::string(file.begin() + 73, file.begin() + 84), std::string("millimetres"));
}

namespace
{
// One data type exported under a given file name and parameters, with the two header fields that
// are expected to identify it. The extension of fileName is also the one the bytes are read back
// under.
struct WrittenCase
{
    const char* name;
    E_DataType type;
    const char* fileName;
    FileParameters parameters;
    int typeCode;
    // Expected signed value of the 16-bit field at offset 14. It separates data types that share a
    // type code: words and RGB are both 18 when unpacked, but have format 0 and -11.
    int format;
};

//! Test parameters print as their names, not as bytes.
void PrintTo(const WrittenCase& c, std::ostream* os)
{
    *os << c.name;
}

class LegacyWritten : public ::testing::TestWithParam<WrittenCase>
{
};
} // namespace

// Type code and format by data type and parameter, each read back to the same pixels.
TEST_P(LegacyWritten, StoresTypeCodeAndFormatAndReadsBack)
{
    const WrittenCase& c = GetParam();
    const BufferPtr buffer = SampleBuffers::makeImages(c.type, 7, 3, 2, 2, 5);
    const Bytes file = exportAs(buffer.get(), QString::fromLatin1(c.fileName), c.parameters);
    ASSERT_GE(file.size(), 256u);
    // The header helper returns unsigned values; the cast restores the sign, so a format stored as
    // 65533 compares equal to -3.
    EXPECT_EQ(std::int16_t(u16At(file, 0)), c.typeCode);
    EXPECT_EQ(std::int16_t(u16At(file, 14)), c.format);
    // The sample has two z planes of three rows. The row counts stay at 3 and do not become 6; the
    // depth is stored on its own at offset 236.
    EXPECT_EQ(u32At(file, 228), 3u);
    EXPECT_EQ(u16At(file, 16), 3u);
    EXPECT_EQ(u32At(file, 236), 2u);
    const BufferPtr read = importAs(file, QString::fromLatin1(c.fileName).section(QLatin1Char('.'), -1));
    expectSamePixels(*buffer, *read);
}

// The parameter picks between packed and unpacked words, not the extension: "w.img" without it
// gives 19 and "w.imx" with it gives 18. Bytes stay 23 even with "IMG" set, and RGB stays 18 even
// with "IMG" false.
INSTANTIATE_TEST_SUITE_P(
    Types, LegacyWritten,
    ::testing::Values(WrittenCase{"WordsPackedByDefaultEvenAsImg", DT_WORD, "w.img", {}, 19, 0},
                      WrittenCase{"WordsUnpackedWithImg", DT_WORD, "w.imx", {{"IMG", true}}, 18, 0},
                      WrittenCase{"Float", DT_FLOAT, "f.imx", {}, 20, -3},
                      WrittenCase{"Bytes", DT_BYTE, "b.imx", {{"IMG", true}}, 23, -2},
                      WrittenCase{"RgbUnpackedWhateverImgSays", DT_RGB, "c.imx", {{"IMG", false}}, 18, -11},
                      WrittenCase{"IntPacked", DT_INT32, "i.imx", {}, 19, -21}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LegacyWriter, WideFramesStoreTheirWidthIn32Bits)
{
    const BufferPtr buffer = SampleBuffers::makeImages(DT_WORD, 30001, 2, 1, 1, 3);
    const Bytes file = exportAs(buffer.get(), QStringLiteral("wide.imx"));
    // A width above 30000 is not written to the 16-bit column field, which holds -1 instead; the
    // real width is found at offset 232. The rows are treated on their own: 2 is small enough and
    // still stands in the 16-bit field at 10.
    EXPECT_EQ(std::int16_t(u16At(file, 12)), -1);
    EXPECT_EQ(u32At(file, 232), 30001u);
    EXPECT_EQ(u16At(file, 10), 2u);
    expectSamePixels(*buffer, *importAs(file, QStringLiteral("imx")));
}

// The rows count the stored planes only: a mask is not stored, so a masked image keeps
// its height (and reads back without mask).
TEST(LegacyWriter, MaskedImagesCountTheirPixelRowsOnly)
{
    const BufferPtr buffer = SampleBuffers::makeImages(DT_WORD, 4, 6, 1, 2, 3);
    SampleBuffers::setMask(buffer->GetFrame(0), 2);
    SampleBuffers::setMask(buffer->GetFrame(1), 3);
    const Bytes file = exportAs(buffer.get(), QStringLiteral("masked.imx"));
    // Six rows, as without a mask. Were the mask planes counted, the total would exceed the rows
    // of one plane, and that ratio is what describes a vector layout in a "*.vec" file.
    EXPECT_EQ(u32At(file, 228), 6u);
    EXPECT_EQ(u16At(file, 10), 6u);
    EXPECT_EQ(u16At(file, 16), 6u);
    const BufferPtr read = importAs(file, QStringLiteral("imx"));
    expectSamePixels(*buffer, *read);
    EXPECT_FALSE(read->GetFrame(0)->HasMask());
}

namespace
{
// A kind of vector field and the layout its file must show: the format number at offset 14 and the
// number of float planes per z plane.
struct VectorCase
{
    const char* name;
    bool threeComponents;
    int choices;
    bool peakRatio;
    int format;
    // Component planes stacked in the rows of one z plane. One choice needs its components alone,
    // 2 or 3. Four choices need one plane more, 1 + 4 × 2 = 9 or 1 + 4 × 3 = 13, and the peak
    // ratio adds another, giving 10 or 14.
    unsigned int planes;
};

//! Test parameters print as their names, not as bytes.
void PrintTo(const VectorCase& c, std::ostream* os)
{
    *os << c.name;
}

class LegacyVectors : public ::testing::TestWithParam<VectorCase>
{
};
} // namespace

// Every vector format: the rows of all planes over the rows of one plane name the
// layout, which a "*.vec" file reads back; as "*.imx" it is a float image of all rows.
TEST_P(LegacyVectors, RowsNameTheLayout)
{
    const VectorCase& c = GetParam();
    const BufferPtr buffer = SampleBuffers::makeVectors(c.threeComponents, c.choices, c.peakRatio, 2, 8, false);
    const Bytes file = exportAs(buffer.get(), QStringLiteral("field.vec"));
    // Vector files carry the type code of float images, so the type alone cannot tell the two
    // apart; the file name decides, as the two imports below show.
    EXPECT_EQ(u16At(file, 0), 20u);
    EXPECT_EQ(std::int16_t(u16At(file, 14)), c.format);
    // With nine planes the file has 27 rows in total at offset 228 and 3 rows of one plane at
    // offset 16; 27 / 3 = 9 leads the reader back to the layout. The six plane counts in the test
    // values all differ, so the quotient is unambiguous.
    EXPECT_EQ(u32At(file, 228), 3u * c.planes);
    EXPECT_EQ(u16At(file, 16), 3u);
    EXPECT_EQ(u16At(file, 20), 8u);

    const BufferPtr read = importAs(file, QStringLiteral("vec"));
    ASSERT_EQ(read->GetFrameCount(), 2u);
    for (unsigned int f = 0; f < 2; ++f)
    {
        auto* expected = dynamic_cast<I_FrameVector*>(buffer->GetFrame(f));
        auto* actual = dynamic_cast<I_FrameVector*>(read->GetFrame(f));
        // Stops here if the reader made an image frame, since the pointer is used from the next
        // line on.
        ASSERT_NE(actual, nullptr);
        EXPECT_EQ(actual->GetChoices(), expected->GetChoices());
        EXPECT_EQ(dynamic_cast<I_FrameVector3C*>(actual) != nullptr, c.threeComponents);
        EXPECT_EQ(actual->GetVectorGridX(), 8u);
        ASSERT_EQ(actual->GetSizeY(), 3u);
        ASSERT_EQ(actual->GetSizeZ(), 2u);
        for (unsigned int z = 0; z < 2; ++z)
        {
            C_VectorPlaneAccess a(expected, z), b(actual, z);
            for (unsigned int y = 0; y < 3; ++y)
                for (unsigned int x = 0; x < 5; ++x)
                    for (int choice = 0; choice < c.choices; ++choice)
                    {
                        // Starting from zero makes a component that GetVector might leave unset,
                        // such as w of a two-component field, compare equal on both sides.
                        float u1 = 0, v1 = 0, w1 = 0, u2 = 0, v2 = 0, w2 = 0;
                        a.GetVector(x, y, u1, v1, w1, choice);
                        b.GetVector(x, y, u2, v2, w2, choice);
                        ASSERT_EQ(u1, u2);
                        ASSERT_EQ(v1, v2);
                        ASSERT_EQ(w1, w2);
                    }
        }
    }

    // The same bytes under an image name: the component planes stay stacked as rows, so the
    // nine-plane case gives an image 27 rows high.
    const BufferPtr image = importAs(file, QStringLiteral("imx"));
    ASSERT_EQ(image->GetFrameCount(), 2u);
    EXPECT_NE(dynamic_cast<I_FrameImage*>(image->GetFrame(0)), nullptr);
    EXPECT_EQ(image->GetFrame(0)->GetDataType(), DT_FLOAT);
    EXPECT_EQ(image->GetFrame(0)->GetSizeY(), 3u * c.planes);
}

INSTANTIATE_TEST_SUITE_P(Formats, LegacyVectors,
                         ::testing::Values(VectorCase{"TwoComponentsFourChoices", false, 4, false, 1, 9},
                                           VectorCase{"TwoComponents", false, 1, false, 2, 2},
                                           VectorCase{"TwoComponentsPeakRatio", false, 4, true, 3, 10},
                                           VectorCase{"ThreeComponents", true, 1, false, 4, 3},
                                           VectorCase{"ThreeComponentsPeakRatio", true, 4, true, 5, 14},
                                           VectorCase{"ThreeComponentsFourChoices", true, 4, false, 6, 13}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each refusal must come before the target is opened for writing, because opening would already
// truncate an existing file. The test therefore checks what is on disk after the exception, not
// just the exception.
TEST(LegacyWriter, RefusesWhatTheFormatCannotHoldBeforeWriting)
{
    const QString path = tempPath(QStringLiteral("kept.imx"));
    const BufferPtr words = SampleBuffers::makeImages(DT_WORD, 3, 2, 1, 1, 1);
    // A valid file is written first, so that the refused exports below have content they could
    // destroy.
    ExportBuffer(words.get(), path, {});
    const Bytes before = readFile(path);

    const BufferPtr doubles = SampleBuffers::makeImages(DT_DOUBLE, 3, 2, 1, 1, 1);
    EXPECT_THROW(ExportBuffer(doubles.get(), path, {}), RTE::Exception);
    EXPECT_EQ(readFile(path), before);

    // More frames than the 16-bit count holds: nothing is written.
    BufferPtr many(CreateBuffer());
    // 32768 is one more than the largest signed 16-bit value, 32767. Frames of a single byte keep
    // the buffer small.
    for (int f = 0; f < 32768; ++f)
        many->CreateFrameImage(1, 1, 1, DT_BYTE);
    const QString manyPath = tempPath(QStringLiteral("many.imx"));
    EXPECT_THROW(ExportBuffer(many.get(), manyPath, {}), RTE::Exception);
    EXPECT_FALSE(QFile::exists(manyPath));

    // A vector field taller than the 16-bit rows of one plane.
    BufferPtr tall(CreateBuffer());
    // The total row count has a 32-bit field, but the rows of one plane have just the 16-bit field
    // at offset 16, and the vector layout cannot be worked out without them.
    tall->CreateFrameVector2C(1, 32768, 1, 1, DT_FLOAT, 1, 1, 1);
    EXPECT_THROW(exportAs(tall.get(), QStringLiteral("tall.vec")), RTE::Exception);

    // A parameter of another kind.
    EXPECT_THROW(ExportBuffer(words.get(), path, {{"IMG", 1}}), RTE::InvalidArgumentError);
    // "IMG" takes a bool; passing the integer 1 is rejected rather than converted, and the
    // existing file is again left as it was.
    EXPECT_EQ(readFile(path), before);
}

namespace
{
// A header version and what the reader should make of the one common header under it. The sizes
// are the expected result, not what the header says: versions 100 to 209 ignore the 4 columns and
// 6 rows.
struct VersionCase
{
    const char* name;
    std::uint8_t version;
    unsigned int frames, sizeX, sizeY;
    bool attributes; //!< the attribute block behind the data is read
};

//! Test parameters print as their names, not as bytes.
void PrintTo(const VersionCase& c, std::ostream* os)
{
    *os << c.name;
}

class LegacyVersions : public ::testing::TestWithParam<VersionCase>
{
};
} // namespace

// One header (rows 6, columns 4, frames 2, planes 1, format 0, words unpacked) read by
// every header version: the frames, sizes and attribute block that version gives.
TEST_P(LegacyVersions, GiveTheirFramesAndSizes)
{
    const VersionCase& c = GetParam();
    LegacyBytes file;
    file.type(18).rows(6).columns(4).frames(2).planes(1).version(c.version);
    // The body is sized by what this version will read, so that the attribute block starts exactly
    // where the reader looks for it. Version 55 needs 2 × 4 × 6 = 48 words, version 54 needs 2 × 4
    // × 3 = 24, and the fixed-size versions need 384 × 286 = 109824.
    const std::size_t count = std::size_t(c.frames) * c.sizeX * c.sizeY;
    file.words(count);
    // An attribute block of one comment item, then the end item.
    const BufferPtr commented = SampleBuffers::makeImages(DT_WORD, 1, 1, 1, 1, 1);
    C_BufferAttributes(commented.get()).SetString("_Comment", QStringLiteral("from the block"));
    {
        const QString path = tempPath(QStringLiteral("block.bin"));
        FILE* out = std::fopen(path.toLocal8Bit().constData(), "wb");
        ASSERT_NE(out, nullptr);
        IM7Attributes::WriteIM7Attributes(commented.get(), out, true);
        // Closing flushes the buffered bytes; the block must be complete on disk before it is read
        // back.
        std::fclose(out);
        const Bytes block = readFile(path);
        file.body.insert(file.body.end(), block.begin(), block.end());
    }
    // The header and the block carry different comments, so "_Comment" reveals which one was used.
    // The block is present for every version, which shows that the versions without attributes
    // really skip it.
    file.text(148, "from the header");

    const BufferPtr read = importAs(file.bytes(), QStringLiteral("img"));
    ASSERT_EQ(read->GetFrameCount(), c.frames);
    // Runs on across frames and is not reset, so a frame that starts at the wrong place in the
    // data fails. The expected value 1 + i × 3 wraps at 16 bits: in the fixed-size frames, word
    // 21845 gives 65536 and is stored as 0.
    std::size_t i = 0;
    for (unsigned int f = 0; f < c.frames; ++f)
    {
        I_Frame* frame = read->GetFrame(f);
        ASSERT_EQ(frame->GetSizeX(), c.sizeX);
        ASSERT_EQ(frame->GetSizeY(), c.sizeY);
        ASSERT_EQ(frame->GetDataType(), DT_WORD);
        for (unsigned int y = 0; y < c.sizeY; ++y)
            for (unsigned int x = 0; x < c.sizeX; ++x, ++i)
                ASSERT_EQ(dynamic_cast<I_FrameImage*>(frame)->GetPixelInt32(x, y, 0), int(std::uint16_t(1 + i * 3)));
    }
    EXPECT_EQ(textAttribute(read.get(), "_Comment"),
              c.attributes ? QStringLiteral("from the block") : QStringLiteral("from the header"));
}

// Version 54 divides the 6 rows among its 2 frames, 3 each, while 55, 62 and 99 give each frame
// all 6. The remaining versions yield a single frame whatever the frame field holds, and of these
// 211 alone reads the attribute block.
INSTANTIATE_TEST_SUITE_P(
    Versions, LegacyVersions,
    ::testing::Values(VersionCase{"V43", 43, 1, 4, 6, false}, VersionCase{"V54FramesStackedInRows", 54, 2, 4, 3, true},
                      VersionCase{"V55", 55, 2, 4, 6, true}, VersionCase{"V62", 62, 2, 4, 6, true},
                      VersionCase{"V99", 99, 2, 4, 6, true}, VersionCase{"V100FixedSize", 100, 1, 384, 286, false},
                      VersionCase{"V150FixedSize", 150, 1, 384, 286, false},
                      VersionCase{"V209FixedSize", 209, 1, 384, 286, false}, VersionCase{"V210", 210, 1, 4, 6, false},
                      VersionCase{"V211", 211, 1, 4, 6, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LegacyReader, Version54StacksItsFramesInTheRows)
{
    LegacyBytes file;
    // 900 rows shared by 3 frames leave 300 rows each.
    file.type(18).rows(900).columns(2).frames(3).version(54).words(900 * 2);
    const BufferPtr read = importAs(file.bytes(), QStringLiteral("img"));
    ASSERT_EQ(read->GetFrameCount(), 3u);
    for (unsigned int f = 0; f < 3; ++f)
        EXPECT_EQ(read->GetFrame(f)->GetSizeY(), 300u);
    // The third frame starts after 2 × 300 rows of 2 columns, at word 1200, where the test pattern
    // holds 1 + 1200 × 3 = 3601.
    EXPECT_EQ(dynamic_cast<I_FrameImage*>(read->GetFrame(2))->GetPixelInt32(0, 0, 0), 1 + 1200 * 3);
}

namespace
{
struct TypeCase
{
    const char* name;
    std::int16_t type;
    E_DataType dataType; //!< DT_UNKNOWN: refused
    // Bytes per pixel, used to size the data; for the refused codes it just gives the file a body.
    unsigned int elementBytes;
};

//! Test parameters print as their names, not as bytes.
void PrintTo(const TypeCase& c, std::ostream* os)
{
    *os << c.name;
}

class LegacyTypes : public ::testing::TestWithParam<TypeCase>
{
};
} // namespace

// The type codes of a version-55 file of 3 × 2 pixels and two frames.
TEST_P(LegacyTypes, GiveTheirDataType)
{
    const TypeCase& c = GetParam();
    LegacyBytes file;
    file.type(c.type).rows(2).columns(3).frames(2).planes(1).version(55);
    Bytes data(2 * 3 * 2 * std::size_t(std::max(c.elementBytes, 1u)));
    // An arbitrary byte pattern, not meaningful pixel values. The result is compared as bytes too,
    // so float pixels need not be proper numbers.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    if (c.type == 40)
        file.u16(14, 123); // the format field is not read for this code
    // Type 19 expects packed data, so the body is made by the compressor of the IM7 writer. Both
    // frames go in as one run of bytes, and the file must be closed before it is read back.
    if (c.type == 19)
    {
        const QString path = tempPath(QStringLiteral("packed.bin"));
        FILE* out = std::fopen(path.toLocal8Bit().constData(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(BufferIM7::CompressAndWriteData(out, data.data(), data.size(), BUFFER_PACK_IMX, 3, true, false), 0);
        std::fclose(out);
        file.body = readFile(path);
    }
    else
        file.body = data;

    if (c.dataType == DT_UNKNOWN)
    {
        // The exact message is checked, so a failure for another reason, such as a short file,
        // does not pass as the intended refusal.
        EXPECT_EQ(importFailureAs(file.bytes(), QStringLiteral("imx")),
                  QStringLiteral("IMG/IMX/VEC Sparse buffers retired, please use Zentu 7!"));
        return;
    }
    const BufferPtr read = importAs(file.bytes(), QStringLiteral("imx"));
    ASSERT_EQ(read->GetFrameCount(), 2u);
    EXPECT_EQ(read->GetFrame(0)->GetDataType(), c.dataType);
    // The planes of both frames joined must equal the input, which also proves that the second
    // frame starts right behind the first.
    Bytes pixels = planeBytes(*read, 0, 0);
    const Bytes second = planeBytes(*read, 1, 0);
    pixels.insert(pixels.end(), second.begin(), second.end());
    EXPECT_EQ(pixels, data);
}

INSTANTIATE_TEST_SUITE_P(Codes, LegacyTypes,
                         ::testing::Values(TypeCase{"WordsUnpacked18", 18, DT_WORD, 2},
                                           TypeCase{"WordsImx19", 19, DT_WORD, 2}, TypeCase{"Float20", 20, DT_FLOAT, 4},
                                           TypeCase{"Sparse21", 21, DT_UNKNOWN, 2},
                                           TypeCase{"Sparse22", 22, DT_UNKNOWN, 2}, TypeCase{"Bytes23", 23, DT_BYTE, 1},
                                           TypeCase{"OldWords40", 40, DT_WORD, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LegacyReader, CommentGetsTheCreatorLineWithoutAttributeBlock)
{
    LegacyBytes file;
    // Version 210 reads no attribute block, so the comment can come only from the two header texts
    // at 148 and 188, which are joined by a line feed.
    file.type(18).rows(1).columns(1).version(210).words(1).text(148, "old run").text(188, "second line");
    EXPECT_EQ(textAttribute(importAs(file.bytes(), QStringLiteral("img")).get(), "_Comment"),
              QStringLiteral("old run\nsecond line"));
}

// Header texts: UTF-8 where they are, Latin-1 otherwise (date and time of older files),
// each within its field; scale texts may fill all 11 bytes.
TEST(LegacyReader, HeaderTextsAreUtf8ElseLatin1WithinTheirFields)
{
    LegacyBytes file;
    file.type(18).rows(1).columns(1).version(210).words(1);
    // Both texts fill their 9 bytes without a closing zero, so the reader must stop at the field's
    // end or the date would run into the time. Repeated E4 bytes are not valid UTF-8 and fall back
    // to Latin-1, whereas C3 BC is valid and becomes one character. The second literal is split
    // because "12" would otherwise be taken into the hex escape.
    file.text(34, "2.1.\xE4\xE4\xE4\xE4\xE4")
        .text(43, "\xC3\xBC"
                  "12:00:0");
    // The description ends at byte 72 and the unit begins at 73, with no zero between them; both
    // must come back with 11 characters and nothing of their neighbour.
    file.text(62, "abcdefghijk").text(73, "millimetres");
    file.header[58] = 0;
    putFloat(file.header, 54, 1.5f);
    const BufferPtr read = importAs(file.bytes(), QStringLiteral("img"));
    EXPECT_EQ(textAttribute(read.get(), "_Date"), QString::fromUtf8("2.1.\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"));
    EXPECT_EQ(textAttribute(read.get(), "_Time"), QString::fromUtf8("\xC3\xBC"
                                                                    "12:00:0"));
    const Hn::LinearScale& scale = read->GetFrame(0)->GetScaleX();
    EXPECT_EQ(scale.getFactor(), 1.5);
    EXPECT_EQ(scale.getDescription(), QStringLiteral("abcdefghijk"));
    EXPECT_EQ(scale.getUnit(), QStringLiteral("millimetres"));
}

// A float file of version 55 whose rows are twice its plane rows.
TEST(LegacyReader, FloatFileIsAVectorFieldOnlyAsVec)
{
    LegacyBytes file;
    // Four rows over two plane rows give two planes, the layout of two components with one choice.
    file.type(20).rows(4).planeRows(2).columns(3).frames(1).planes(1).version(55).grid(16);
    for (int i = 0; i < 12; ++i)
    {
        file.body.resize(file.body.size() + 4);
        const float value = float(i) - 2.5f;
        std::memcpy(file.body.data() + file.body.size() - 4, &value, 4);
    }
    const BufferPtr vectors = importAs(file.bytes(), QStringLiteral("vec"));
    auto* frame = dynamic_cast<I_FrameVector2C*>(vectors->GetFrame(0));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetSizeY(), 2u);
    EXPECT_EQ(frame->GetVectorGridX(), 16u);
    C_VectorPlaneAccess access(frame, 0);
    float u = 0, v = 0, w = 0;
    // Column 2 of row 1 is value 1 × 3 + 2 = 5 of the U plane. The V plane begins after 2 × 3 = 6
    // values, so its counterpart is value 11.
    access.GetVector(2, 1, u, v, w, 0);
    EXPECT_EQ(u, 5.0f - 2.5f);
    EXPECT_EQ(v, 11.0f - 2.5f);

    const BufferPtr image = importAs(file.bytes(), QStringLiteral("imx"));
    EXPECT_EQ(image->GetFrame(0)->GetSizeY(), 4u);
    EXPECT_EQ(image->GetFrame(0)->GetDataType(), DT_FLOAT);
}

// More than 30000 rows of all planes: the layout comes from the 32-bit row count.
TEST(LegacyReader, TallVectorFieldsTakeTheirLayoutFromTheLongRowCount)
{
    LegacyBytes file;
    // The short row field holds -1, which could not be divided into planes; 40000 / 20000 = 2
    // gives the two-component layout.
    file.type(20).rows(-1).rowsLong(40000).planeRows(20000).columns(1).frames(1).planes(1).version(55);
    file.body.assign(40000 * 4, 0);
    const BufferPtr read = importAs(file.bytes(), QStringLiteral("vec"));
    ASSERT_NE(dynamic_cast<I_FrameVector2C*>(read->GetFrame(0)), nullptr);
    EXPECT_EQ(read->GetFrame(0)->GetSizeY(), 20000u);
}

// Extra planes: every frame alike, images with one fewer (their pixels count among
// them), the data reader told where they begin; the marker attribute is gone after.
TEST(LegacyReader, ExtraPlanesFillEveryFrame)
{
    LegacyBytes images;
    // Two planes of 4 words per frame make 8 words: the pixels first, then the single extra plane,
    // so 3 × 2 × 4 = 24 words in total.
    images.type(18).rows(2).columns(2).frames(3).planes(1).version(62).extraPlanes(2).words(3 * 2 * 4);
    const BufferPtr read = importAs(images.bytes(), QStringLiteral("img"));
    ASSERT_EQ(read->GetFrameCount(), 3u);
    for (unsigned int f = 0; f < 3; ++f)
    {
        I_Frame* frame = read->GetFrame(f);
        const int extra = frame->GetComponentIndex("#0#");
        ASSERT_GE(extra, 0) << "frame " << f;
        // Two planes were declared but the first one is the image itself, so the frame gets "#0#"
        // and no second component.
        EXPECT_LT(frame->GetComponentIndex("#1#"), 0);
        EXPECT_EQ(dynamic_cast<I_FrameImage*>(frame)->GetPixelInt32(0, 0, 0), int(1 + f * 8 * 3));
        // The last pixel of the extra plane is word 7 of its frame. For the third frame that is
        // word 2 × 8 + 7 = 23, with the value 1 + 23 × 3 = 70.
        EXPECT_EQ(frame->GetComponentPlane(extra, 0)->GetPixelInt32(1, 1), int(1 + (f * 8 + 7) * 3));
        EXPECT_EQ(frame->GetAttribute("COMPONENT_INDEX"), nullptr);
    }

    LegacyBytes vectors;
    // Here the extra plane comes on top of U and V, so each frame holds 3 floats of one pixel
    // each.
    vectors.type(20).rows(2).planeRows(1).columns(1).frames(2).planes(1).version(62).extraPlanes(1);
    for (int i = 0; i < 2 * 3; ++i)
    {
        vectors.body.resize(vectors.body.size() + 4);
        const float value = float(i + 1);
        std::memcpy(vectors.body.data() + vectors.body.size() - 4, &value, 4);
    }
    const BufferPtr field = importAs(vectors.bytes(), QStringLiteral("vec"));
    ASSERT_EQ(field->GetFrameCount(), 2u);
    for (unsigned int f = 0; f < 2; ++f)
    {
        I_Frame* frame = field->GetFrame(f);
        const int extra = frame->GetComponentIndex("#0#");
        ASSERT_GE(extra, 0);
        // The values count up from 1, and the extra plane is the third in its frame: 3 in the
        // first frame and 6 in the second.
        EXPECT_EQ(frame->GetComponentPlane(extra, 0)->GetPixelDouble(0, 0), double(f * 3 + 3));
        EXPECT_EQ(frame->GetAttribute("COMPONENT_INDEX"), nullptr);
    }
}

// An IM7 file named "*.imx" is read as IM7; IM7 and VC7 plug-ins hand legacy files to
// the legacy reader.
TEST(LegacyReader, ImportFallsBackToIm7AndIm7HandsLegacyFilesOver)
{
    const BufferPtr buffer = SampleBuffers::makeImages(DT_WORD, 4, 3, 1, 2, 9);
    // The file is recognised by its content, not its extension: IM7 bytes are read back correctly
    // under a legacy name.
    const Bytes im7 = exportToBytes(buffer.get(), 1, false);
    expectSamePixels(*buffer, *importAs(im7, QStringLiteral("imx")));

    const Bytes imx = exportAs(buffer.get(), QStringLiteral("data.imx"));
    expectSamePixels(*buffer, *importAs(imx, QStringLiteral("im7")));
    // A word image stays an image even under the vector extension "vc7"; the pixels must match
    // just as they do under "im7".
    expectSamePixels(*buffer, *importAs(imx, QStringLiteral("vc7")));
}
