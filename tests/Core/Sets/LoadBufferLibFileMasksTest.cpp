// Masks through the data-object reader: the uncompressed and compressed mask blocks
// copied plane by plane into mask memory, the blocks it refuses, and the masks that
// "DisplayReplaceByZero" gives images of every pixel type.

#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"
#include "Core/Sets/DataObjectSerialization/MasksAndTypedScalars.h"

#include "Buffer2File.IM7/IM7TestSupport.h"
#include "Buffer2File.IM7/ScratchFile.h"
#include "Core/Common/ThrownMessage.h"

#include "Buffer2File.IM7/Container/Blocks.h"
#include "Buffer2File.IM7/Container/Bytes.h"
#include "Buffer2File.IM7/Container/DamagedFile.h"
#include "Buffer2File.IM7/Container/FileReader.h"
#include "Buffer2File.IM7/Container/FileWriter.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace IM7Test;
using namespace PrivateBufferIM7;
using IM7Container::FileReader;

namespace
{
// Two frames of two planes of 3 × 2 pixels; any byte but 0 is valid.
constexpr unsigned int Width = 3, Height = 2, Depth = 2, Frames = 2;
// The length 24 is passed because the literal holds zero bytes, at which the constructor taking
// text alone would stop. Each of the four pieces is one plane of 3 × 2 bytes, in the order frame 0
// plane 0, frame 0 plane 1, frame 1 plane 0, frame 1 plane 1. The bytes 7 and 0xFF stand among the
// ones to show that any nonzero byte means valid.
const std::string RawMask("\1\0\7\0\1\1"
                          "\0\0\0\1\1\1"
                          "\xFF\1\1\1\1\0"
                          "\1\0\1\0\1\0",
                          24);
// The flags expected from RawMask, indexed by frame * Depth + plane. The first plane's bytes 1, 0,
// 7, 0, 1, 1 give "101011".
const char* const RawPlanes[] = {"101011", "000111", "111110", "101010"};
// Another mask, stored compressed beside the uncompressed one.
const std::string OtherMask(24, '\0');

//! The block of the pack type (its length field and packed bytes) that unpacks into the bytes.
std::string packed(int packType, const std::string& bytes)
{
    TestSupport::ScratchFile file;
    IM7Container::FileWriter writer(file);
    // EXPECT is used here since the fatal ASSERT macros of GoogleTest cannot stand in a function
    // that returns a value.
    EXPECT_EQ(IM7Container::writeBlock(writer, bytes.data(), bytes.size(), packType, Width, false, false), 0);
    return file.contents();
}

// Four bytes, lowest first, as the pack type stands in front of a compressed block: u32(20) gives
// 14 00 00 00 in hexadecimal.
std::string u32(std::uint32_t value)
{
    std::string bytes;
    IM7Container::appendLE<std::uint32_t>(bytes, value);
    return bytes;
}

//! Mask memory of every plane, all valid to begin with, and the lists that point at it.
struct MaskMemory
{
    // Owns the flags. A std::vector<bool> would pack them into bits and could not give out a
    // bool*, while these heap arrays also stay in place when the outer vector grows.
    std::vector<std::unique_ptr<bool[]>> planes;
    // Points into the arrays without owning them, as [frame][plane], so a test may set an entry to
    // null and still look at the array behind it.
    MaskDestinations lists;

    // The arrays are added frame by frame, so lists[f][z] points at planes[f * Depth + z], for
    // example lists[1][0] at planes[2]. They start as true so that a plane nobody wrote to reads
    // "111111".
    MaskMemory() : lists(Frames, std::vector<bool*>(Depth, nullptr))
    {
        for (auto& frame : lists)
            for (bool*& plane : frame)
            {
                planes.emplace_back(new bool[Width * Height]);
                std::fill_n(planes.back().get(), Width * Height, true);
                plane = planes.back().get();
            }
    }
    std::string plane(std::size_t index) const
    {
        std::string text;
        for (unsigned int i = 0; i < Width * Height; ++i)
            text += planes[index][i] ? '1' : '0';
        return text;
    }
};

TEST(LoadBufferLibFileMasks, UncompressedAndCompressedBlocks)
{
    // Starts with a length field of 4 bytes, followed by the packed bytes; the 64-bit form below
    // is built from those two parts.
    const std::string zlib = packed(2, RawMask);
    // The long form of the same block: a 32-bit length of 0, then the true length in 8 bytes, then
    // the unchanged packed bytes. The length leaves out the 4 bytes of the old field.
    const std::string zlib64 = u32(0) + [&] {
        std::string length;
        IM7Container::appendLE<std::uint64_t>(length, zlib.size() - 4);
        return length;
    }() + zlib.substr(4);
    // The 4 bytes of "lead" keep real positions away from 0, which stands for a block that is
    // absent. A raw mask therefore starts at 4, and a compressed one behind it at 4 + 24 = 28,
    // which needs packed(0, ...) to write the 24 bytes without a length field.
    const struct
    {
        const char* name;
        std::string file;
        // Positions of the uncompressed bytes and of the pack type that precedes the compressed
        // block.
        std::int64_t mask, packedMask;
    } cases[] = {
        {"uncompressed", "lead" + RawMask, 4, 0},
        {"zlib", "lead" + u32(2) + zlib, 0, 4},
        {"zlib with 64-bit length", "lead" + u32(2) + zlib64, 0, 4},
        {"lz4", "lead" + u32(20) + packed(20, RawMask), 0, 4},
        // The compressed block is read after the uncompressed one and overwrites it.
        {"both", "lead" + packed(0, OtherMask) + u32(2) + zlib, 4, 4 + 24},
        {"both, lz4 over zeros", "lead" + OtherMask + u32(20) + packed(20, RawMask), 4, 4 + 24},
        // A compressed block of another pack type leaves the uncompressed bytes.
        {"uncompressed and another pack type", "lead" + RawMask + u32(1) + "junk", 4, 4 + 24},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestSupport::ScratchFile file(c.file);
        FileReader reader(file);
        MaskMemory memory;
        memory.lists[1][0] = nullptr; // frame 1, plane 0 is passed over
        ReadMask(memory.lists, reader, Width, Height, Depth, Frames, c.mask, c.packedMask);
        // Index 2 is the plane whose pointer was cleared, and it must keep its initial flags. Its
        // six bytes still have to be stepped over, otherwise plane 3 would get bytes 12 to 17
        // instead of 18 to 23.
        for (std::size_t p = 0; p < 4; ++p)
            EXPECT_EQ(memory.plane(p), p == 2 ? "111111" : RawPlanes[p]) << "plane " << p;
        // The flags are 0 and 1 whatever bytes the file holds.
        for (const auto& plane : memory.planes)
            for (unsigned int i = 0; i < Width * Height; ++i)
                EXPECT_LE(reinterpret_cast<const unsigned char*>(plane.get())[i], 1u);
    }
}

TEST(LoadBufferLibFileMasks, BlocksThatCannotFillTheMaskAreRefused)
{
    const std::string zlib = packed(2, RawMask);
    const QString ends = QString::fromLatin1(IM7Container::SectionEnds);
    // The first two files end one byte early. The sizes of the last two ask for 60000 * 60000 * 2
    // * 2 = 14,400,000,000 flags, more than 32 bits can count, while each plane of the test's
    // memory has six, so the refusal must come before any copying.
    const struct
    {
        const char* name;
        std::string file;
        unsigned int width, height;
        std::int64_t mask, packedMask;
        QString damaged;
    } cases[] = {
        {"uncompressed beyond the file", "lead" + RawMask.substr(0, 23), Width, Height, 4, 0, ends},
        {"compressed length beyond the file", "lead" + u32(2) + zlib.substr(0, zlib.size() - 1), Width, Height, 0, 4,
         ends},
        // A mask the few packed bytes cannot make is not allocated.
        {"mask larger than the block unpacks to", "lead" + u32(20) + packed(20, RawMask), 60000, 60000, 0, 4, ends},
        {"uncompressed mask larger than the file", "lead" + RawMask, 60000, 60000, 4, 0, ends},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestSupport::ScratchFile file(c.file);
        FileReader reader(file);
        MaskMemory memory;
        EXPECT_EQ(TestSupport::thrownMessage<IM7Container::DamagedFile>(
                      [&] { ReadMask(memory.lists, reader, c.width, c.height, Depth, Frames, c.mask, c.packedMask); }),
                  c.damaged);
        // A refused block leaves the mask as it was, with no plane filled part of the way.
        for (std::size_t p = 0; p < 4; ++p)
            EXPECT_EQ(memory.plane(p), "111111") << "plane " << p;
    }

    // Without an uncompressed block nothing would fill the mask.
    TestSupport::ScratchFile file("lead" + u32(1) + RawMask);
    FileReader reader(file);
    MaskMemory memory;
    // Pack type 1 was passed over above where an uncompressed block had filled the mask already.
    // Here that position is 0, so the same pack type is an error, and of a different exception
    // type than damaged data.
    EXPECT_EQ(TestSupport::thrownMessage<RTE::Exception>(
                  [&] { ReadMask(memory.lists, reader, Width, Height, Depth, Frames, 0, 4); }),
              QStringLiteral("Can't read mask with pack type 1."));
}

// ---- "DisplayReplaceByZero" ----

template <typename T>
class ZeroValueMasks : public ::testing::Test
{
};
using PixelTypes = ::testing::Types<unsigned char, unsigned short, int, unsigned int, float, double>;
// GoogleTest names the six instances ZeroValueMasks/0 to ZeroValueMasks/5, so the plain tests of
// the same name below form a suite beside them.
TYPED_TEST_SUITE(ZeroValueMasks, PixelTypes);

TYPED_TEST(ZeroValueMasks, MarkThePixelsOfTheValueInEveryPixelType)
{
    using T = TypeParam;
    // Three frames, not the constant Frames, so that there is one without attributes, one with a
    // zero value of its own and one with an unrelated attribute.
    DataObjects::ImageBuffer<T> buffer(Width, Height, Depth, 3, T(5), true);
    // All values fit unsigned char and are exact in float, so one table serves the six types. The
    // value 0 sits at indices 0 and 3, giving "011011", and 100 at 1 and 4, giving "101101".
    const T pixels[] = {T(0), T(100), T(5), T(0), T(100), T(7)};
    for (unsigned int f = 0; f < 3; ++f)
        for (unsigned int z = 0; z < Depth; ++z)
            std::copy(std::begin(pixels), std::end(pixels),
                      static_cast<DataObjects::Image<T>&>(buffer.getFrame(f).getPlane(z)).GetRawPointer());
    // The buffer's value 0 holds for frames 0 and 2; frame 1 has 100 of its own.
    buffer.GetGlobalAttributes().setAV("DisplayReplaceByZero", DataObjects::AttributeValue("0"));
    buffer.getFrame(1).GetAttributes().setAV("DisplayReplaceByZero", DataObjects::AttributeValue("100"));
    buffer.getFrame(2).GetAttributes().setAV("Other", DataObjects::AttributeValue("kept"));

    // Must run after both levels of attributes are set: it resolves the value for each frame,
    // clears the matching pixels in the masks and then takes the attribute out of the buffer and
    // its frames.
    Mask_CreateFromZeroAttribute(buffer);
    for (unsigned int f = 0; f < 3; ++f)
    {
        for (unsigned int z = 0; z < Depth; ++z)
        {
            const DataObjects::Mask& mask = buffer.getFrame(f).getPlane(z).GetMask();
            std::string flags;
            for (unsigned int y = 0; y < Height; ++y)
                for (unsigned int x = 0; x < Width; ++x)
                    flags += mask.IsValid(x, y) ? '1' : '0';
            EXPECT_EQ(flags, f == 1 ? "101101" : "011011") << "frame " << f << " plane " << z;
        }
        EXPECT_FALSE(buffer.getFrame(f).GetAttributes().contains("DisplayReplaceByZero")) << f;
    }
    EXPECT_FALSE(buffer.GetGlobalAttributes().contains("DisplayReplaceByZero"));
    // Removal is limited to the zero value; other attributes of a frame stay.
    EXPECT_TRUE(buffer.getFrame(2).GetAttributes().contains("Other"));
}

TEST(ZeroValueMasks, TextsOfOneImage)
{
    // NaN compares unequal to every number, so the pixel at index 2 stays valid in all cases, even
    // when a text without a number is read as 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        // An empty text counts as not given, unlike "none", which is given and reads as 0.
        std::string global, frame;
        std::string flags;
    } cases[] = {
        {"no text: the mask stays as it was", "", "", "111111"},
        {"global text", "12.5", "", "011111"},
        {"frame text wins", "12.5", "-3", "111101"},
        {"number before other text", "", "-3 counts", "111101"},
        {"no number reads 0", "", "none", "111011"},
    };
    for (const auto& c : cases)
    {
        DataObjects::Image<float> image(Width, Height, 1.0f, true);
        const float pixels[] = {12.5f, 7.0f, nan, 0.0f, -3.0f, 1.0f};
        std::copy(std::begin(pixels), std::end(pixels), image.GetRawPointer());
        image.GetMask().Fill(true);
        // The global text comes first and the frame's second; with "12.5" and "-3" it is the pixel
        // -3 at index 4 that goes.
        Mask_CreateFromZeroAttribute(image, c.global, c.frame);
        std::string flags;
        for (unsigned int y = 0; y < Height; ++y)
            for (unsigned int x = 0; x < Width; ++x)
                flags += image.GetMask().IsValid(x, y) ? '1' : '0';
        EXPECT_EQ(flags, c.flags) << c.name;
    }
}

TEST(ZeroValueMasks, ImageFilesOfEveryTypeAgreeWithTheBufferReader)
{
    for (const BufferApi::E_DataType type :
         {BufferApi::DT_BYTE, BufferApi::DT_INT32, BufferApi::DT_WORD, BufferApi::DT_FLOAT, BufferApi::DT_DOUBLE})
    {
        SCOPED_TRACE(static_cast<int>(type));
        BufferPtr buffer = makeImageBuffer(type, 5, 4, 2, 2, 12);
        // The value of pixel (1, 1, 0) of frame 0 is the zero value: every pixel of that value goes.
        const double zero = dynamic_cast<BufferApi::I_FrameImage*>(buffer->GetFrame(0))->GetPixelDouble(1, 1, 0);
        // 17 significant digits bring any double back exactly. With fewer, the parsed value could
        // miss the pixel it was taken from and mask nothing.
        BufferApi::C_BufferAttributes(buffer.get()).SetString("DisplayReplaceByZero", QString::number(zero, 'g', 17));
        const QString path = tempPath(QStringLiteral("zero.im7"));
        // The same bytes go to the file for the data-object reader and to the buffer reader, so a
        // difference in the masks can come only from the readers.
        const Bytes bytes = exportToBytes(buffer.get(), 0, false, QStringLiteral("zero.im7"));
        writeFile(path, bytes);
        const BufferPtr imported = importBytes(bytes, false, QStringLiteral("zero.im7"));

        SetApi::LoadBufferLibFile reader(path, false, false);
        ASSERT_TRUE(reader.isValid()) << reader.error().toStdString();
        const std::unique_ptr<DataObjects::Variant> object = reader.load({});
        const auto* images = dynamic_cast<const DataObjects::ImageBufferVariant*>(object.get());
        ASSERT_NE(images, nullptr);
        EXPECT_FALSE(images->GetGlobalAttributes().contains("DisplayReplaceByZero"));
        unsigned int invalid = 0;
        for (unsigned int f = 0; f < 2; ++f)
            for (unsigned int z = 0; z < 2; ++z)
                for (unsigned int y = 0; y < 4; ++y)
                    for (unsigned int x = 0; x < 5; ++x)
                    {
                        const bool valid = images->getFrame(f).getPlane(z).GetMask().IsValid(x, y);
                        ASSERT_EQ(valid, imported->GetFrame(f)->GetMask(x, y, z)) << f << z << y << x;
                        invalid += valid ? 0 : 1;
                    }
        // Pixel (1, 1, 0) of frame 0 at least must be invalid. Without this check two readers that
        // both ignored the attribute would agree and pass.
        EXPECT_GE(invalid, 1u);
    }
}
} // namespace
