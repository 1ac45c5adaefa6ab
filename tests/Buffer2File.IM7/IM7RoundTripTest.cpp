// Write-read round trips of image buffers over element types, pack types (the
// automatic codes included), plane-table mode, frame counts and z slices.

#include "IM7TestSupport.h"

#include "Core/Buffer/BufferAttributes.h"
#include "Core/Common/Exception.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

using namespace BufferApi;
using namespace IM7Test;

namespace
{
// The pack-type resolution of the writer: the requested code, the automatic codes per
// data type, and zlib in place of the 16-bit word codecs for every other data type.
std::optional<int> expectedPackType(E_DataType type, int requested)
{
    // The two flags steer the result: `word` lets the codes 1 to 18 stand as requested, while
    // `floating` turns 1, 19 and the fixed-bits codes 3 to 18 into 0.
    const bool word = type == DT_WORD;
    const bool floating = type == DT_FLOAT || type == DT_DOUBLE;
    int resolved = requested;
    // The same request can end differently per type. Code 19 gives 1 for words, 0 for float and
    // double, and for bytes first 1 here and then 2 in the last step.
    switch (requested)
    {
    case 4096:
        resolved = 0;
        break;
    case 4097:
        // The automatic codes 4097 and 4098 have no resolution for 32-bit integers. The empty
        // result tells the test to expect an exception from the export instead of a file.
        if (type == DT_INT32)
            return std::nullopt;
        resolved = word ? 1 : 0;
        break;
    case 4098:
        if (type == DT_INT32)
            return std::nullopt;
        // Words and RGB both get 1 here. For RGB that is not final, as the last step turns it into
        // 2.
        resolved = floating ? 2 : type == DT_BYTE ? 0 : 1;
        break;
    case 0:
    case 2:
    case 20:
        break;
    case 19:
        resolved = floating ? 0 : 1;
        break;
    default:
        // Code 1 and the fixed-bits codes 3 to 18 land here. Floating data fall back to 0, and the
        // other types keep the request until the check below.
        resolved = floating ? 0 : requested;
        break;
    }
    // This has to follow the switch, because explicit and automatic requests alike can yield a
    // word codec for data that are not words. Codes 0 and 20 lie outside the range and pass
    // unchanged.
    if (!word && resolved >= 1 && resolved <= 19)
        resolved = 2;
    return resolved;
}

//! What a lossy fixed-bits code keeps of word x of a row of `width` words: the window
//! of bits from `start`, wrapped or saturated; the reader hands the window back
//! unshifted. 12-bit rows keep their last (width mod 4) words whole, only shifted.
std::uint16_t fixedBitsWindow(std::uint16_t value, int code, unsigned int x, unsigned int width)
{
    // Both tables are indexed by the position within a family of eight codes: 3 to 10 saturate, 11
    // to 18 wrap. Codes 4 and 12 both give index 1, which is 12 bits from bit 2. A code outside 3
    // to 18 would index past the tables.
    static constexpr int Bits[8] = {12, 12, 12, 8, 8, 8, 8, 8};
    static constexpr int Start[8] = {0, 2, 4, 0, 2, 4, 6, 8};
    const bool wrapping = code >= 11;
    const int index = code - (wrapping ? 11 : 3);
    const unsigned window = unsigned(value) >> Start[index];
    // For a row of 7 words, width / 4 * 4 is 4, so the words at x = 4, 5 and 6 return here with
    // the bits above the window still in place. The 8-bit codes have no such remainder.
    if (Bits[index] == 12 && x >= width / 4 * 4)
        return static_cast<std::uint16_t>(window);
    // With the value 0x1234 and 8 bits from bit 0, code 6 saturates to 255, while code 14 masks
    // the value down to 0x34.
    const unsigned largest = (1u << Bits[index]) - 1u;
    return static_cast<std::uint16_t>(wrapping ? (window & largest) : std::min(window, largest));
}

// Keeping both counts in one parameter stops Combine from crossing them, so just the listed pairs
// run.
struct Shape
{
    unsigned int frames;
    unsigned int slices;
};

//! Test parameters print as their values, not as bytes.
void PrintTo(const Shape& shape, std::ostream* os)
{
    *os << shape.frames << " frames of " << shape.slices << " slices";
}

using RoundTripCase = std::tuple<E_DataType, int, bool, Shape>;

class IM7RoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

// Each case exports a patterned buffer, checks header fields in the raw bytes against
// expectedPackType, then imports those bytes. Pixels must match exactly for lossless codes and
// match fixedBitsWindow for lossy ones.
TEST_P(IM7RoundTrip, ReadsBackWhatWasWritten)
{
    const auto [type, requested, planeTable, shape] = GetParam();
    const std::optional<int> resolved = expectedPackType(type, requested);
    // Odd sizes: a byte image with an odd number of rows, rows of odd width.
    const BufferPtr buffer = makeImageBuffer(type, 7, 5, shape.slices, shape.frames, std::uint32_t(requested));
    if (!resolved)
    {
        EXPECT_THROW(exportToBytes(buffer.get(), requested, planeTable), RTE::Exception);
        return;
    }
    const Bytes file = exportToBytes(buffer.get(), requested, planeTable);
    // The header checks below read through at(), which throws on a short file, so the size is
    // asserted first.
    ASSERT_GE(file.size(), 512u);
    EXPECT_EQ(u16At(file, 0), planeTable ? 1 : 0);
    // The header holds the resolved code, not the requested one, and holds it at two offsets. A
    // word image requested with 4098 must show 1 at both.
    EXPECT_EQ(u16At(file, 2), *resolved);
    EXPECT_EQ(u16At(file, 30), *resolved);
    EXPECT_EQ(u32At(file, 20), shape.frames);
    EXPECT_EQ(u32At(file, 16), shape.slices);
    // The fields at 38 and 40 are filled for pack type 20 or a plane table and stay zero
    // otherwise. Looking at the request is enough, since no other request resolves to 20.
    const bool version = requested == 20 || planeTable;
    EXPECT_EQ(u16At(file, 38), version ? 10 : 0);
    EXPECT_EQ(u16At(file, 40), version ? 2 : 0);

    const BufferPtr read = importBytes(file);
    // Word images alone can reach this range, because expectedPackType takes the other types out
    // of it. The 16-bit cast of the source pixel below relies on that.
    const bool lossy = *resolved >= 3 && *resolved <= 18;
    if (!lossy)
    {
        expectSamePixels(*buffer, *read);
        return;
    }
    ASSERT_EQ(read->GetFrameCount(), shape.frames);
    for (unsigned int f = 0; f < shape.frames; ++f)
        for (unsigned int z = 0; z < shape.slices; ++z)
            for (unsigned int y = 0; y < 5; ++y)
                for (unsigned int x = 0; x < 7; ++x)
                {
                    const auto* source = dynamic_cast<I_FrameImage*>(buffer->GetFrame(f));
                    const auto* target = dynamic_cast<I_FrameImage*>(read->GetFrame(f));
                    ASSERT_EQ(target->GetPixelInt32(x, y, z),
                              fixedBitsWindow(std::uint16_t(source->GetPixelInt32(x, y, z)), *resolved, x, 7))
                        << "frame " << f << " slice " << z << " at " << x << "," << y;
                }
}

std::vector<int> allPackTypes()
{
    // The list has 24 entries: 0 to 20 plus the three automatic codes. A code added here also
    // needs an answer in expectedPackType.
    std::vector<int> codes;
    for (int code = 0; code <= 20; ++code)
        codes.push_back(code);
    codes.insert(codes.end(), {4096, 4097, 4098});
    return codes;
}

std::string caseName(const ::testing::TestParamInfo<RoundTripCase>& info)
{
    // The data type's numeric value is the index, so the order must follow E_DataType. GoogleTest
    // wants unique names of letters, digits and underscores, such as "u8_pack4096_planes_f3z2".
    static const char* const Names[] = {"", "u8", "rgb", "double", "float", "int", "uint", "u16"};
    const auto& [type, pack, planeTable, shape] = info.param;
    return std::string(Names[type]) + "_pack" + std::to_string(pack) + (planeTable ? "_planes" : "_block") + "_f" +
           std::to_string(shape.frames) + "z" + std::to_string(shape.slices);
}

// Six types, 24 codes, two plane-table modes and two shapes make 576 cases. The first shape is the
// plain single image; the second shows frames or slices stored in the wrong order.
INSTANTIATE_TEST_SUITE_P(Images, IM7RoundTrip,
                         ::testing::Combine(::testing::Values(DT_BYTE, DT_WORD, DT_INT32, DT_FLOAT, DT_DOUBLE, DT_RGB),
                                            ::testing::ValuesIn(allPackTypes()), ::testing::Bool(),
                                            ::testing::Values(Shape{1, 1}, Shape{3, 2})),
                         caseName);

// One frame takes 300 * 211 * 2 = 126600 bytes, and four of them are written.
TEST(IM7RoundTripLarge, WordImagesOfSeveralFramesKeepEveryByte)
{
    // Frames larger than a stdio buffer, so that unpacked data stream in several pieces.
    const BufferPtr buffer = makeImageBuffer(DT_WORD, 300, 211, 1, 4, 7);
    // The lossy codes are left out because the comparison is byte for byte.
    for (const int pack : {0, 1, 2, 19, 20})
        for (const bool planeTable : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "pack " << pack << " plane table " << planeTable);
            expectSamePixels(*buffer, *importBytes(exportToBytes(buffer.get(), pack, planeTable)));
        }
}

// The `true` passed to importBytes requests the conversion; the helper itself leaves bytes as they
// are. The pixel type must change to DT_WORD while the values stay equal.
TEST(IM7RoundTripLarge, ByteImagesAreConvertedToWordsByDefault)
{
    const BufferPtr buffer = makeImageBuffer(DT_BYTE, 9, 3, 1, 2, 3);
    const BufferPtr read = importBytes(exportToBytes(buffer.get(), 0, false), true);
    ASSERT_EQ(read->GetFrameCount(), 2u);
    for (unsigned int f = 0; f < 2; ++f)
    {
        const auto* source = dynamic_cast<I_FrameImage*>(buffer->GetFrame(f));
        const auto* target = dynamic_cast<I_FrameImage*>(read->GetFrame(f));
        ASSERT_EQ(target->GetDataType(), DT_WORD);
        for (unsigned int y = 0; y < 3; ++y)
            for (unsigned int x = 0; x < 9; ++x)
                EXPECT_EQ(target->GetPixelInt32(x, y, 0), source->GetPixelInt32(x, y, 0));
    }
}
} // namespace

namespace
{
// Frames 0 and 2 get a mask and frame 1 does not, so the reader must also assign masks to the
// right frames. The pattern index runs on over frames, slices, rows and columns, which gives the
// planes different masks.
TEST(IM7RoundTripMasks, MasksComeBackInEveryMode)
{
    BufferPtr buffer = makeImageBuffer(DT_WORD, 7, 5, 2, 3, 9);
    for (unsigned int f : {0u, 2u})
    {
        I_Frame* frame = buffer->GetFrame(f);
        frame->CreateMask();
        for (unsigned int z = 0; z < 2; ++z)
            for (unsigned int y = 0; y < 5; ++y)
                for (unsigned int x = 0; x < 7; ++x)
                    frame->SetMask(x, y, z, patternByte(((f * 2 + z) * 5 + y) * 7 + x, 4) % 3 != 0);
    }
    // Code 3 loses pixel bits, but only masks are compared here, and those must survive it
    // unchanged.
    for (const int packType : {0, 1, 2, 3, 20})
        for (const bool planeTable : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "pack " << packType << " plane table " << planeTable);
            const BufferPtr read = importBytes(exportToBytes(buffer.get(), packType, planeTable));
            ASSERT_EQ(read->GetFrameCount(), 3u);
            for (unsigned int f = 0; f < 3; ++f)
                for (unsigned int z = 0; z < 2; ++z)
                    for (unsigned int y = 0; y < 5; ++y)
                        for (unsigned int x = 0; x < 7; ++x)
                            ASSERT_EQ(read->GetFrame(f)->GetMask(x, y, z), buffer->GetFrame(f)->GetMask(x, y, z))
                                << f << " " << z << " " << y << " " << x;
        }
}

// The label contains the frame number, so attributes attached to the wrong frame would be noticed.
// The buffer attribute is checked separately from those of the frames.
TEST(IM7RoundTripAttributes, ScalesAndAttributesTravelWithTheData)
{
    BufferPtr buffer = makeImageBuffer(DT_FLOAT, 6, 4, 1, 2, 2);
    const Hn::LinearScale scaleX(0.5, -3.0, QStringLiteral("mm"), QStringLiteral("position"));
    for (unsigned int f = 0; f < 2; ++f)
    {
        buffer->GetFrame(f)->SetScaleX(scaleX);
        C_FrameAttributes(buffer->GetFrame(f)).SetString("Label", QStringLiteral("frame %1").arg(f));
    }
    C_BufferAttributes(buffer.get()).SetString("Experiment", QStringLiteral("tunnel"));
    for (const bool planeTable : {false, true})
    {
        const BufferPtr read = importBytes(exportToBytes(buffer.get(), 2, planeTable));
        expectSamePixels(*buffer, *read);
        EXPECT_EQ(C_BufferAttributes(read.get()).GetString("Experiment"), QStringLiteral("tunnel"));
        for (unsigned int f = 0; f < 2; ++f)
        {
            EXPECT_EQ(read->GetFrame(f)->GetScaleX(), scaleX);
            EXPECT_EQ(C_FrameAttributes(read->GetFrame(f)).GetString("Label"), QStringLiteral("frame %1").arg(f));
        }
    }
}
} // namespace

namespace
{
// The codes sample the range that is replaced: 1, the first saturating code 3, the first wrapping
// code 11, and 19. Floating types are absent because expectedPackType gives 0, not 2, for these
// codes.
TEST(IM7RoundTripWordCodecs, OneRowImagesOfOtherTypesKeepEveryByte)
{
    // Word codecs would see half a row of words per row, or none at all: these types are
    // stored with zlib in their place.
    for (const E_DataType type : {DT_BYTE, DT_RGB, DT_INT32})
        for (const int packType : {1, 3, 11, 19})
            for (const bool planeTable : {false, true})
            {
                SCOPED_TRACE(testing::Message()
                             << "type " << type << " pack " << packType << " plane table " << planeTable);
                const BufferPtr buffer = makeImageBuffer(type, 9, 1, 1, 1, std::uint32_t(packType));
                const Bytes file = exportToBytes(buffer.get(), packType, planeTable);
                EXPECT_EQ(u16At(file, 2), 2);
                expectSamePixels(*buffer, *importBytes(file));
            }
}
} // namespace
