/*
 * Checks reading and writing of mask sections, scale records, frame scale sections and Unicode
 * scale sections. Most tests assemble the expected file bytes by hand as a string, put them in a
 * ScratchFile, run one function on it and compare the buffer, the file contents or the message of
 * the exception. Scales also make a round trip: written from one buffer, compared byte for byte,
 * then read into a second one. The last test has no hand-made bytes and instead compares two ways
 * of writing the same packed mask. The helpers at the top turn a frame's mask into text, so that a
 * failed comparison shows which pixels differ.
 */
#include "Buffer2File.IM7/IM7MasksTypedScalars.h"
#include "Buffer2File.IM7/Container/Blocks.h"
#include "Buffer2File.IM7/Container/FileReader.h"
#include "SectionTestSupport.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Compression.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

using namespace BufferApi;
using namespace BufferApi::IM7MasksTypedScalars;
using TestSupport::bytes;
using TestSupport::i32;
using TestSupport::imageBuffer;
using TestSupport::le;
using TestSupport::packedWith;
using TestSupport::recordOf;
using TestSupport::ScratchFile;
using TestSupport::sectionEnds;
using TestSupport::thrownMessage;

namespace
{
//! The frame's mask, one character per pixel in plane, row, column order: '1' valid,
//! '0' invalid; empty without mask.
std::string maskOf(const I_Frame& frame)
{
    // Without this a missing mask could not be told from one that is all invalid: the first gives
    // an empty string, the second a row of zeros.
    if (!frame.HasMask())
        return {};
    // Plane, row, column is also the order of the bytes in a mask section, so the text can be
    // compared with the raw bytes one to one.
    std::string mask;
    for (unsigned int z = 0; z < frame.GetSizeZ(); ++z)
        for (unsigned int y = 0; y < frame.GetSizeY(); ++y)
            for (unsigned int x = 0; x < frame.GetSizeX(); ++x)
                mask += frame.GetMask(x, y, z) ? '1' : '0';
    return mask;
}

// ---------------------------------------------------------------------------------------
// Masks

//! The mask bytes of two frames in every form of mask section, after 4 bytes of lead.
struct MaskSection
{
    const char* name;
    std::string file;
    // Position 0 stands for a section that is absent, which is why the lead bytes are needed: they
    // keep a real section from starting at 0.
    long long maskPosition;
    long long packedMaskPosition;
};

// An uncompressed section is the raw bytes alone. A packed one starts with a 32-bit pack type:
// after type 2 comes a 32-bit length, where 0 means that a 64-bit length follows; after type 20
// the length has 64 bits from the start. The last entry gives both positions: for 24 raw bytes the
// uncompressed ones start at 4 and the packed section at 4 + 24 = 28, and since its type 1 packs
// no masks, the result has to come from the bytes at 4.
std::vector<MaskSection> maskSections(const std::string& raw)
{
    const std::string zlib = packedWith("Zlib", raw);
    const std::string lz4 = packedWith("LZ4", raw);
    const std::string lead = "lead";
    return {
        {"uncompressed", lead + raw, 4, 0},
        {"zlib", lead + le<std::uint32_t>(2) + le<std::uint32_t>(std::uint32_t(zlib.size())) + zlib, 0, 4},
        {"zlib with 64-bit length",
         lead + le<std::uint32_t>(2) + le<std::uint32_t>(0) + le<std::uint64_t>(zlib.size()) + zlib, 0, 4},
        {"lz4", lead + le<std::uint32_t>(20) + le<std::uint64_t>(lz4.size()) + lz4, 0, 4},
        {"packed with another pack type keeps the uncompressed bytes", lead + raw + le<std::uint32_t>(1) + "junk", 4,
         4 + std::int64_t(raw.size())},
    };
}

//! Whether every mask plane of the frame has the default value valid, as the planes of a
//! mask that CreateMask makes: a new plane made from it is all valid.
bool defaultIsValid(I_Frame* frame)
{
    // The index is negative for a frame without a mask component, so such a frame counts as not
    // having the default.
    const int index = frame->GetComponentIndex(I_Frame::COMPONENT_MASK);
    if (index < 0)
        return false;
    for (unsigned int z = 0; z < frame->GetSizeZ(); ++z)
    {
        // The caller owns the plane that CreateNewPlane returns. Its pixels are read without being
        // written first, so they show the default value and not the mask that was loaded.
        std::unique_ptr<I_PlaneBase> fresh(frame->GetComponentPlane(index, z)->CreateNewPlane());
        for (unsigned int y = 0; y < fresh->GetSizeY(); ++y)
            for (unsigned int x = 0; x < fresh->GetSizeX(); ++x)
                if (fresh->GetPixelDouble(x, y) != 1.0)
                    return false;
    }
    return true;
}

TEST(IM7Masks, UncompressedAndPackedSections)
{
    // Two frames of 2 slices, any byte but 0 valid: 3 x 2 pixels, and 37 x 3 pixels holding
    // 222 byte values a frame with zeros between (slices longer than one 8-byte word).
    std::string wide;
    // The expectation is taken from the byte itself and not from i % 4, because the formula gives
    // 0 at other places too. In frame 0 the bytes start 0, 0, 14, 21, expected "0011"; in frame 1
    // they start 3, 0, 17, 24, expected "1011". A slice has 37 * 3 = 111 bytes, that is 13 words
    // of 8 bytes and a rest of 7, so both whole words and the rest are covered.
    std::string wideExpected[2];
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < 37 * 3 * 2; ++i)
        {
            const int byte = i % 4 == 1 ? 0 : (i * 7 + f * 3) % 256;
            wide += static_cast<char>(byte);
            wideExpected[f] += byte != 0 ? '1' : '0';
        }
    const struct
    {
        unsigned int sizeX, sizeY;
        std::string raw;
        // One string per frame, both slices in a row. In the small mask the first frame's bytes 1
        // 0 7 0 1 1 give "101011" and 0 0 0 1 1 1 give "000111"; 7 and 0xFF show that values other
        // than 1 count as valid.
        std::string expected[2];
    } masks[] = {
        {3,
         2,
         bytes("\1\0\7\0\1\1"
               "\0\0\0\1\1\1"
               "\xFF\1\1\1\1\0"
               "\1\0\1\0\1\0"),
         {"101011000111", "111110101010"}},
        {37, 3, wide, {wideExpected[0], wideExpected[1]}},
    };
    for (const auto& mask : masks)
        for (const auto& c : maskSections(mask.raw))
        {
            auto buffer = imageBuffer(2, mask.sizeX, mask.sizeY, 2);
            // A mask read from the file replaces the zero values, so ReadMask has to remove them,
            // both the one of the buffer and the one with the suffix 1, which belongs to frame 1.
            // Left in place, they would describe invalid pixels a second time.
            C_BufferAttributes(buffer.get()).SetString("DisplayReplaceByZero", QStringLiteral("0"));
            C_BufferAttributes(buffer.get()).SetString("DisplayReplaceByZero1", QStringLiteral("5"));
            ScratchFile file(c.file);
            ReadMask(buffer.get(), file, int(mask.sizeX), int(mask.sizeY), 2, 2, c.maskPosition, c.packedMaskPosition);
            EXPECT_EQ(maskOf(*buffer->GetFrame(0)), mask.expected[0]) << c.name << ", width " << mask.sizeX;
            EXPECT_EQ(maskOf(*buffer->GetFrame(1)), mask.expected[1]) << c.name << ", width " << mask.sizeX;
            for (unsigned int f = 0; f < 2; ++f)
                EXPECT_TRUE(defaultIsValid(buffer->GetFrame(f))) << c.name << ", frame " << f;
            EXPECT_EQ(buffer->GetAttribute("DisplayReplaceByZero"), nullptr) << c.name;
            EXPECT_EQ(buffer->GetFrame(1)->GetAttribute("DisplayReplaceByZero"), nullptr) << c.name;
        }

    // A packed section of a pack type that packs no masks leaves every pixel invalid.
    auto buffer = imageBuffer(1, 2, 1, 1);
    // Here maskPosition is 0, so there are no uncompressed bytes to fall back on. The expected
    // "00" and not an empty string shows that the mask is created all the same.
    ScratchFile file("x" + le<std::uint32_t>(1) + "junk");
    ReadMask(buffer.get(), file, 2, 1, 1, 1, 0, 1);
    EXPECT_EQ(maskOf(*buffer->GetFrame(0)), "00");
}

TEST(IM7Masks, ReadThatFailsLeavesTheSlicesItDidNotReachValid)
{
    // Two frames of 3 x 2 pixels in two slices. The file shrinks after the reader took its
    // size, so that the read fails in the second slice of the first frame, after two of its
    // six bytes (zeros: invalid) have arrived.
    auto buffer = imageBuffer(2, 3, 2, 2);
    // The file starts at full size, 4 bytes of lead and 2 * 2 * 6 = 24 of mask, so that the
    // section passes a check against the size the reader knows.
    ScratchFile file("lead" + bytes("\0\1\0\1\0\1") + std::string(18, '\0'));
    std::unique_ptr<FILE, int (*)(FILE*)> unbuffered(std::fopen(file.path().c_str(), "rb"), &std::fclose);
    ASSERT_NE(unbuffered, nullptr);
    // Without buffering, stdio cannot have fetched the bytes beyond the cut in advance, which
    // would let the read succeed. The call has to come before any other operation on the stream.
    std::setvbuf(unbuffered.get(), nullptr, _IONBF, 0);
    // The reader must exist before the truncation. Made afterwards, it would know the short size,
    // and the failure would no longer come in the middle of a slice.
    IM7Container::FileReader reader(unbuffered.get());
    ASSERT_EQ(::truncate(file.path().c_str(), 4 + 6 + 2), 0);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { ReadMask(buffer.get(), reader, 3, 2, 2, 2, 4, 0); }), sectionEnds);
    // The second slice stays all valid although two zero bytes of it arrived: a slice that is read
    // in part is not applied.
    EXPECT_EQ(maskOf(*buffer->GetFrame(0)), "010101"
                                            "111111");
    EXPECT_TRUE(defaultIsValid(buffer->GetFrame(0)));
    // The second frame has no mask at all, so masks are made frame by frame as the read gets to
    // them and not for all frames in advance.
    EXPECT_FALSE(buffer->GetFrame(1)->HasMask());
}

TEST(IM7Masks, AFrameWithAMaskKeepsItsMaskComponent)
{
    auto buffer = imageBuffer(1, 3, 1, 1);
    I_Frame* frame = buffer->GetFrame(0);
    ASSERT_TRUE(frame->CreateMask());
    const int components = frame->GetComponentCount();
    // The data pointer is taken before the read and compared after it. An equal component count
    // alone would not notice a mask that was removed and created anew.
    const void* before =
        frame->GetComponentPlane(frame->GetComponentIndex(I_Frame::COMPONENT_MASK), 0)->GetDataPointer();
    ScratchFile file("lead" + bytes("\0\3\1"));
    ReadMask(buffer.get(), file, 3, 1, 1, 1, 4, 0);
    EXPECT_EQ(maskOf(*frame), "011");
    EXPECT_EQ(frame->GetComponentCount(), components);
    EXPECT_EQ(frame->GetComponentPlane(frame->GetComponentIndex(I_Frame::COMPONENT_MASK), 0)->GetDataPointer(), before);
}

TEST(IM7Masks, DamagedSections)
{
    const std::string raw(12, '\1');
    const std::string zlib = packedWith("Zlib", raw);
    // Two bytes change but the length stays, so the section still fits the file and the failure
    // has to come from the codec.
    std::string corrupt = zlib;
    corrupt[corrupt.size() / 2] ^= 0x55;
    corrupt[2] ^= 0x7F;
    std::string codecMessage;
    {
        auto codec = RTE::CreateCompression("Zlib");
        std::string target(12, '\0');
        unsigned long length = target.size();
        const int result = codec->Decompress(reinterpret_cast<const unsigned char*>(corrupt.data()), corrupt.size(),
                                             reinterpret_cast<unsigned char*>(target.data()), length);
        // Makes sure that the altered bytes really fail to unpack. The codec's own text then
        // serves as the expected message, which keeps the test independent of its wording.
        ASSERT_NE(result, 0);
        codecMessage = codec->GetErrorMessage(result);
    }
    // The frames are checked before the length of the file. With 3 frames the section would need
    // 18 bytes and only 11 follow position 1, yet the message is this one and not sectionEnds.
    // With a width of 2 the 8 bytes needed are there, and the read is refused all the same.
    const QString noFit = QStringLiteral("Mask section does not fit the frames.");
    // The buffer always has 2 frames of 3 x 2 pixels, 12 mask bytes in total; a case differs in
    // what it tells ReadMask or in the file. In the case with the huge length, the data starts at
    // 1 + 4 + 8 = 13, and 13 plus the largest 64-bit number wraps round to 12, so a bounds check
    // that merely adds the two would let it through.
    const struct
    {
        const char* name;
        std::string file;
        int frames; // frame count given to ReadMask
        int sizeX;
        long long maskPosition;
        long long packedMaskPosition;
        QString message;
    } cases[] = {
        {"uncompressed section beyond the file", raw.substr(1), 2, 3, 1, 0, sectionEnds},
        {"more frames than the buffer has", raw, 3, 3, 1, 0, noFit},
        {"frames of another size", raw, 2, 2, 1, 0, noFit},
        {"negative size", raw, 2, -3, 1, 0, noFit},
        {"packed length beyond the file",
         "x" + le<std::uint32_t>(2) + le<std::uint32_t>(std::uint32_t(zlib.size()) + 1) + zlib, 2, 3, 0, 1,
         sectionEnds},
        {"huge 64-bit length", "x" + le<std::uint32_t>(20) + le<std::uint64_t>(~0ull) + zlib, 2, 3, 0, 1, sectionEnds},
        {"truncated pack type", "x" + bytes("\2\0"), 2, 3, 0, 1, sectionEnds},
        {"corrupt packed data", "x" + le<std::uint32_t>(2) + le<std::uint32_t>(std::uint32_t(corrupt.size())) + corrupt,
         2, 3, 0, 1, QString::fromStdString(codecMessage)},
    };
    for (const auto& c : cases)
    {
        // Each case needs a new buffer, since a read that throws can leave masks behind, as the
        // test of the failing read shows.
        auto buffer = imageBuffer(2, 3, 2, 1);
        ScratchFile file(c.file);
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] {
                      ReadMask(buffer.get(), file, c.sizeX, 2, 1, c.frames, c.maskPosition, c.packedMaskPosition);
                  }),
                  c.message)
            << c.name;
    }
}

TEST(IM7Masks, MasksFromTheZeroValueAttribute)
{
    std::unique_ptr<I_Buffer> buffer(CreateBuffer());
    for (int i = 0; i < 3; ++i)
    {
        I_FrameImage* frame = buffer->CreateFrameImage(2, 2, 1, DT_FLOAT);
        // Each value except the NaN is the zero value of one of the three frames, so each mask has
        // its single '0' at a different place.
        const double values[4] = {0, 100, std::nan(""), 7};
        for (unsigned int p = 0; p < 4; ++p)
            frame->SetPixelDouble(p % 2, p / 2, 0, values[p]);
    }
    // This becomes frame 3. It is not an image frame, so it gets no mask although a zero value is
    // set for it below, but that attribute has to disappear as well.
    ASSERT_NE(buffer->CreateFrameVector2C(2, 2, 1, 1, DT_FLOAT, 1, 1, 1), nullptr);
    C_BufferAttributes attributes(buffer.get());
    attributes.SetString("DisplayReplaceByZero", QStringLiteral("0"));
    attributes.SetString("DisplayReplaceByZero1", QStringLiteral("100"));
    // The number is read from the start of the text: leading blanks are skipped and what follows
    // the number is ignored, so this is 7 and hits the fourth pixel of frame 2.
    attributes.SetString("DisplayReplaceByZero2", QStringLiteral("  7.0abc"));
    attributes.SetString("DisplayReplaceByZero3", QStringLiteral("0"));

    // Frame 0 has no numbered attribute and goes by the one of the buffer, 0; frames 1 and 2 go by
    // their own, 100 and 7.
    Mask_CreateFromZeroAttribute(buffer.get());
    // A NaN pixel is valid.
    EXPECT_EQ(maskOf(*buffer->GetFrame(0)), "0111");
    EXPECT_EQ(maskOf(*buffer->GetFrame(1)), "1011");
    EXPECT_EQ(maskOf(*buffer->GetFrame(2)), "1110");
    EXPECT_FALSE(buffer->GetFrame(3)->HasMask());
    EXPECT_EQ(buffer->GetAttribute("DisplayReplaceByZero"), nullptr);
    for (unsigned int i = 0; i < 4; ++i)
        EXPECT_EQ(buffer->GetFrame(i)->GetAttribute("DisplayReplaceByZero"), nullptr) << i;

    // Without any zero value no frame gets a mask.
    auto plain = imageBuffer(2, 2, 2, 1);
    Mask_CreateFromZeroAttribute(plain.get());
    EXPECT_FALSE(plain->GetFrame(0)->HasMask());
    EXPECT_FALSE(plain->GetFrame(1)->HasMask());
}

// ---------------------------------------------------------------------------------------
// Typed scalars: which there are, scale records, frame scales, Unicode scales

TEST(IM7TypedScalars, WhichComponentsAreTypedScalars)
{
    auto buffer = imageBuffer(1, 2, 2, 1);
    I_Frame* frame = buffer->GetFrame(0);
    EXPECT_FALSE(HasTypedScalars(buffer.get()));
    EXPECT_FALSE(IsComponentUsedAsTypedScalar(frame, 0)); // the pixels
    // DT_RGB has to stay last: the loop below relies on component c having the type types[c - 1]
    // and expects only c = 7 to be refused. The names carry no prefix, so it is not the name that
    // makes a component a typed scalar.
    const E_DataType types[] = {DT_BYTE, DT_DOUBLE, DT_FLOAT, DT_INT32, DT_UINT32, DT_WORD, DT_RGB};
    for (E_DataType type : types)
        frame->AddComponent("C" + std::to_string(int(type)), type, {});
    for (unsigned int c = 1; c <= 7; ++c)
        EXPECT_EQ(IsComponentUsedAsTypedScalar(frame, c), c != 7) << c;
    // The pixels and the seven added components take the indices 0 to 7, so 8 is the first index
    // past the end. It gives false and does not throw, as does a null frame.
    EXPECT_FALSE(IsComponentUsedAsTypedScalar(frame, 8));
    EXPECT_FALSE(IsComponentUsedAsTypedScalar(nullptr, 0));
    EXPECT_TRUE(HasTypedScalars(buffer.get()));

    std::unique_ptr<I_Buffer> global(CreateBuffer());
    EXPECT_FALSE(HasTypedScalars(global.get()));
    CreateTypedScalarGlobal(global.get(), "Temp", DT_FLOAT, 1, 1, 1, 1);
    EXPECT_TRUE(HasTypedScalars(global.get()));
}

TEST(IM7TypedScalars, ScaleRecords)
{
    const struct
    {
        Hn::LinearScale scale;
        std::string bytes;
    } cases[] = {
        {SCScale(), recordOf(bytes("1 0\0pixel\0\0"))},
        {Hn::LinearScale(0.5, -3, QStringLiteral("[mm]"), QStringLiteral("x")), recordOf(bytes("0.5 -3\0[mm]\0x\0"))},
    };
    for (const auto& c : cases)
    {
        ScratchFile file;
        WriteScaleRecord(file, c.scale);
        EXPECT_EQ(file.contents(), c.bytes);
        // The writer stores the unit as it is, "[mm]" with its brackets, while the reader adapts
        // it to the style of the library. The expected scale therefore needs the same step before
        // the comparison.
        SCScale expected(c.scale);
        expected.ApplyBufferLibStyleOnUnit();
        EXPECT_EQ(ReadScaleRecord(file), expected);
        // Reading must stop exactly behind the record, because in a section of frame scales the
        // next record follows without a gap.
        EXPECT_EQ(file.position(), static_cast<long>(c.bytes.size()));
    }
    // A length of zero or less means that there is no text: the result is the default scale, and
    // only the 4 bytes of the length are used up, so "rest" stays unread.
    for (std::int32_t length : {0, -3})
    {
        ScratchFile file(i32(length) + "rest");
        EXPECT_EQ(ReadScaleRecord(file), SCScale());
        EXPECT_EQ(file.position(), 4);
    }
    // A text without its zero bytes reads as far as it goes.
    ScratchFile open(i32(4) + "2 3x" + "\1");
    EXPECT_EQ(ReadScaleRecord(open), SCScale(Hn::LinearScale(2, 3, QString(), QString())));
    // Three ways to run past the end: a length larger than the text, the largest possible length
    // with no text at all, and a length field cut off after 2 of its 4 bytes.
    for (const std::string& damaged : {i32(1000) + "ab", i32(std::numeric_limits<std::int32_t>::max()), bytes("\1\0")})
    {
        ScratchFile file(damaged);
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { ReadScaleRecord(file); }), sectionEnds);
    }
}

class TypedScalarScales : public ::testing::Test
{
protected:
    //! Three image frames with the typed scalar "TS:Speed" (component 1) and a plain
    //! float component "Other" (component 2).
    static std::unique_ptr<I_Buffer> makeBuffer()
    {
        // The order of the calls fixes the component indices that the tests use as plain numbers:
        // 0 for the pixels, 1 for "TS:Speed", 2 for "Other".
        auto buffer = imageBuffer(3, 2, 2, 1);
        CreateTypedScalarFrameBound(buffer.get(), "Speed", DT_FLOAT);
        for (unsigned int f = 0; f < 3; ++f)
            buffer->GetFrame(f)->AddComponent("Other", DT_FLOAT, {});
        return buffer;
    }

    // The scale component 1 has when nothing has touched it, taken from a new buffer, as reference
    // for reads that must change nothing.
    static Hn::LinearScale scale(unsigned int frame) { return makeBuffer()->GetFrame(frame)->GetComponentScale(1); }
};

TEST_F(TypedScalarScales, FrameScaleSection)
{
    auto buffer = makeBuffer();
    const Hn::LinearScale doubled(2, 0, QStringLiteral("m/s"), QStringLiteral("v"));
    buffer->GetFrame(2)->SetComponentScale(1, doubled);
    buffer->GetFrame(1)->SetComponentScale(2, doubled); // "Other" is a typed scalar too
    EXPECT_EQ(TypedScalarsWithDifferentFrameScales(buffer.get()), (std::vector<unsigned int>{1, 2}));
    EXPECT_TRUE(TypedScalarsWithDifferentFrameScales(imageBuffer(1, 1, 1, 1).get()).empty());
    EXPECT_TRUE(TypedScalarsWithDifferentFrameScales(makeBuffer().get()).empty());

    ScratchFile file;
    // Only the components listed in the last argument are written, so "Other" is left out although
    // its scales differ too. The section holds the number of entries, then for each entry the
    // component index and one scale record per frame.
    TypedScalars_WriteFrameScales(buffer.get(), 3, file, {1});
    const std::string first = SCScale(buffer->GetFrame(0)->GetComponentScale(1)).ToZeroSeparated();
    EXPECT_EQ(file.contents(),
              le<std::uint32_t>(1) + i32(1) + recordOf(first) + recordOf(first) + recordOf(bytes("2 0\0m/s\0v\0")));

    auto back = makeBuffer();
    // Frame 0 gets a wrong scale first, so the comparison below fails if the reader skips the
    // first frame and sets only the later ones.
    back->GetFrame(0)->SetComponentScale(1, doubled);
    TypedScalars_ReadFrameScales(back.get(), file);
    EXPECT_EQ(back->GetFrame(0)->GetComponentScale(1), buffer->GetFrame(0)->GetComponentScale(1));
    EXPECT_EQ(back->GetFrame(1)->GetComponentScale(1), buffer->GetFrame(1)->GetComponentScale(1));
    EXPECT_EQ(back->GetFrame(2)->GetComponentScale(1), doubled);
}

TEST_F(TypedScalarScales, UnicodeScaleSection)
{
    auto buffer = makeBuffer();
    const Hn::LinearScale greek(1, 0, QStringLiteral("\u03BCm"), QStringLiteral("\u0394x"));
    buffer->GetFrame(1)->SetComponentScale(1, greek);
    EXPECT_EQ(TypedScalarsWithUnicodeScales(buffer.get()), std::vector<unsigned int>{1});
    EXPECT_TRUE(TypedScalarsWithUnicodeScales(makeBuffer().get()).empty());

    ScratchFile file;
    TypedScalars_WriteUnicodeScales(buffer.get(), 3, file, {1});
    const Hn::LinearScale plain = buffer->GetFrame(0)->GetComponentScale(1);
    // The length in front of a text counts UTF-8 bytes and not characters: the two characters of
    // the Greek unit take 3 bytes, CE BC for the letter and one for the m.
    const auto text = [](const QString& t) {
        const QByteArray utf8 = t.toUtf8();
        return i32(static_cast<std::int32_t>(utf8.size())) + utf8.toStdString();
    };
    const std::string plainTexts = text(plain.getUnit()) + text(plain.getDescription());
    // Frames with plain texts are written as well, since an entry has unit and description for
    // every frame in order and nothing that names the frame. In the literals a hex escape runs on
    // over all hex digits that follow; m and x are none, but a letter from a to f there would need
    // a split string.
    EXPECT_EQ(file.contents(),
              le<std::uint32_t>(1) + i32(1) + plainTexts + i32(3) + "\xCE\xBCm" + i32(3) + "\xCE\x94x" + plainTexts);

    // The records carried "?" for the Greek letters; the section restores them.
    auto back = makeBuffer();
    back->GetFrame(1)->SetComponentScale(1, Hn::LinearScale(1, 0, QStringLiteral("?m"), QStringLiteral("?x")));
    TypedScalars_ReadUnicodeScales(back.get(), file);
    EXPECT_EQ(back->GetFrame(1)->GetComponentScale(1), greek);
    EXPECT_EQ(back->GetFrame(0)->GetComponentScale(1), plain);

    // An entry that names no component of the frames is refused, unlike a frame scale.
    const std::string stray = le<std::uint32_t>(1) + i32(999) + plainTexts + plainTexts + plainTexts;
    ScratchFile strayFile(stray);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { TypedScalars_ReadUnicodeScales(back.get(), strayFile); }),
              QStringLiteral("Could not find component with index 999 in frame!"));
}

TEST_F(TypedScalarScales, DamagedScaleSections)
{
    const std::string record = recordOf(bytes("2 0\0m\0\0"));
    // Entries for components the frames lack are read and dropped.
    {
        auto buffer = makeBuffer();
        // One index is negative and one is beyond the last component. Each entry still has its
        // three records, and the position checked below shows that they are read over, without
        // which the next entry would start at the wrong place.
        const std::string section =
            le<std::uint32_t>(2) + i32(-1) + record + record + record + i32(9) + record + record + record;
        ScratchFile file(section);
        TypedScalars_ReadFrameScales(buffer.get(), file);
        EXPECT_EQ(buffer->GetFrame(0)->GetComponentScale(1), scale(0));
        EXPECT_EQ(file.position(), static_cast<long>(section.size()));
    }
    // A section that ends early throws; a missing count reads as none.
    const std::string damaged[] = {
        le<std::uint32_t>(0xFFFFFFFF) + i32(1) + record,
        le<std::uint32_t>(1) + i32(1) + record + i32(50) + "ab",
        le<std::uint32_t>(1) + bytes("\1\0"),
    };
    for (const std::string& section : damaged)
    {
        auto buffer = makeBuffer();
        ScratchFile file(section);
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { TypedScalars_ReadFrameScales(buffer.get(), file); }),
                  sectionEnds);
        // The same bytes mean something else when taken as Unicode texts, so here only the
        // throwing is checked and not the message. A second file is needed because the first read
        // has moved the position of the other.
        ScratchFile unicode(section);
        EXPECT_TRUE(
            thrownMessage<RTE::Exception>([&] { TypedScalars_ReadUnicodeScales(buffer.get(), unicode); }).has_value())
            << TestSupport::toHex(reinterpret_cast<const std::uint8_t*>(section.data()), section.size());
    }
    auto buffer = makeBuffer();
    ScratchFile empty;
    TypedScalars_ReadFrameScales(buffer.get(), empty);
    TypedScalars_ReadUnicodeScales(buffer.get(), empty);
    EXPECT_EQ(buffer->GetFrame(2)->GetComponentScale(1), scale(2));
}
} // namespace

// ---- The packed mask section written piece by piece ----

TEST(PackedMaskWriter, SameBytesAsTheWholeMaskPackedAtOnce)
{
    struct Case
    {
        unsigned int columns;
        std::vector<std::uint64_t> pieces; // the sizes of the pieces, in order
    };
    const Case cases[] = {
        {5, {5, 5, 5}},                              // three rows: the last row once more after the block
        {5, {5}},                                    // one row: columns halved, one byte after the block
        {4, {4}},                                    // one row of an even width: nothing after the block
        {3, {6, 6}},                                 // four rows
        {7, {35, 35}},                               // ten rows in two pieces
        {3, {}},                                     // nothing
        {100, std::vector<std::uint64_t>(301, 100)}, // many rows, an odd number of them
        {64, {1000, 1, 63, 3000, 64}},               // pieces that split rows
    };
    for (const Case& c : cases)
    {
        // The writer is told the total before the first piece, so it is added up here. The last
        // case gives 4128 bytes, which is 64 rows of 64 and half a row more, so the length need
        // not be a multiple of the columns.
        std::uint64_t length = 0;
        for (std::uint64_t piece : c.pieces)
            length += piece;
        SCOPED_TRACE(testing::Message() << c.columns << " columns, " << length << " bytes");
        std::vector<unsigned char> mask(length);
        // The zeros come every fifth byte, at 0, 5 and 10, and move by one place after every 13
        // bytes, so the next ones are at 17 and 22. Rows thus differ from each other, and a row
        // that is repeated or left out changes the packed bytes.
        for (std::uint64_t i = 0; i < length; ++i)
            mask[i] = (i * 7 + i / 13) % 5 != 0 ? 1 : 0;

        // The mask packed in one call is the reference; a result of 0 means success.
        ScratchFile whole;
        IM7Container::FileWriter wholeWriter(whole);
        ASSERT_EQ(IM7Container::writePackedMask(wholeWriter, mask.data(), length, c.columns), 0);

        ScratchFile pieces;
        IM7Container::FileWriter piecesWriter(pieces);
        PackedMaskWriter writer(piecesWriter, length, c.columns);
        std::uint64_t at = 0;
        for (std::uint64_t piece : c.pieces)
        {
            // Pieces have to arrive in order and without gaps. With an empty list this is never
            // called, and finish alone must produce what the call for the whole mask writes for
            // length 0.
            writer.write(mask.data() + at, piece);
            at += piece;
        }
        // The file is compared only after finish, since the section is complete only then.
        ASSERT_EQ(writer.finish(), 0);
        EXPECT_EQ(pieces.contents(), whole.contents());
    }
}
