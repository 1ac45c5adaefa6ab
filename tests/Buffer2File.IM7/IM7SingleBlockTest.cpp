// The single data block of packed frames: blocks large enough to be unpacked from a view
// of the file and frames whose planes lie one after another in memory must give the same
// bytes and pixels as every other way of writing and reading them.

#include "IM7TestSupport.h"

#include "Core/Common/Exception.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace BufferApi;
using namespace IM7Test;

namespace
{
// Word frames of 1200 × 1000 pattern bytes: a few MB each, hardly packable, so that the
// packed block is larger than what is read into memory rather than viewed.
constexpr unsigned int Width = 1200;
constexpr unsigned int Height = 1000;
constexpr unsigned int Frames = 3;
constexpr std::uint64_t PlaneBytes = std::uint64_t(Width) * Height * 2;

//! The buffer of makeImageBuffer with its frames' planes in one block of memory.
BufferPtr consecutiveCopy(const I_Buffer& source)
{
    BufferPtr copy(CreateBuffer());
    EXPECT_TRUE(copy->CreateMultiFrameImage(Width, Height, DT_WORD, source.GetFrameCount()));
    for (unsigned int f = 0; f < source.GetFrameCount(); ++f)
    {
        const Bytes plane = planeBytes(source, f, 0);
        std::memcpy(dynamic_cast<I_FrameImage*>(copy->GetFrame(f))->GetRawPointer(0), plane.data(), plane.size());
    }
    return copy;
}

//! Whether the pixel planes of the frames follow each other in memory.
bool planesFollowEachOther(const I_Buffer& buffer)
{
    const auto* first =
        static_cast<const unsigned char*>(dynamic_cast<I_FrameImage*>(buffer.GetFrame(0))->GetRawPointer(0));
    for (unsigned int f = 1; f < buffer.GetFrameCount(); ++f)
        if (dynamic_cast<I_FrameImage*>(buffer.GetFrame(f))->GetRawPointer(0) != first + f * PlaneBytes)
            return false;
    return true;
}

class IM7SingleBlock : public ::testing::TestWithParam<int>
{
};

TEST_P(IM7SingleBlock, ConsecutiveAndSeparateFramesWriteTheSameBytesAndReadBack)
{
    const int packType = GetParam();
    const BufferPtr separate = makeImageBuffer(DT_WORD, Width, Height, 1, Frames, 5);
    ASSERT_FALSE(planesFollowEachOther(*separate));
    const BufferPtr consecutive = consecutiveCopy(*separate);
    ASSERT_TRUE(planesFollowEachOther(*consecutive));

    const Bytes file = exportToBytes(separate.get(), packType, false);
    ASSERT_EQ(exportToBytes(consecutive.get(), packType, false), file);

    const BufferPtr read = importBytes(file);
    expectSamePixels(*separate, *read);
    // What was read (in one block of memory after an LZ4 file) packs to the same data block.
    const BufferPtr again = importBytes(exportToBytes(read.get(), packType, false, QStringLiteral("again.im7")), false,
                                        QStringLiteral("again.im7"));
    expectSamePixels(*separate, *again);
}

INSTANTIATE_TEST_SUITE_P(PackTypes, IM7SingleBlock, ::testing::Values(1, 2, 19, 20),
                         [](const ::testing::TestParamInfo<int>& info) { return "pack" + std::to_string(info.param); });

TEST(IM7SingleBlockLZ4, FramesShareOneBlockOfMemory)
{
    const BufferPtr buffer = makeImageBuffer(DT_WORD, Width, Height, 1, Frames, 6);
    const BufferPtr read = importBytes(exportToBytes(buffer.get(), 20, false));
    EXPECT_TRUE(planesFollowEachOther(*read));
    expectSamePixels(*buffer, *read);
    // Each frame stays usable on its own after the others are gone.
    read->DeleteFrame(0);
    read->DeleteFrame(0);
    EXPECT_EQ(planeBytes(*read, 0, 0), planeBytes(*buffer, Frames - 1, 0));
}

TEST(IM7SingleBlockLZ4, ShortenedOrCorruptPackedDataFail)
{
    const BufferPtr buffer = makeImageBuffer(DT_WORD, Width, Height, 1, Frames, 7);
    const Bytes file = exportToBytes(buffer.get(), 20, false);
    // The block follows the 256-byte header: its 64-bit packed length, then the packed bytes.
    const std::uint64_t packed = u64At(file, 256);
    ASSERT_GT(packed, 4u << 20);
    ASSERT_LE(264 + packed, file.size());

    Bytes shorter = file;
    putU64(shorter, 256, packed - 1000);
    EXPECT_TRUE(importFailure(shorter).has_value());

    Bytes beyond = file;
    putU64(beyond, 256, file.size());
    EXPECT_TRUE(importFailure(beyond).has_value());

    // A first sequence without literals whose match reaches before the start of the data.
    Bytes corrupt = file;
    corrupt[264] = 0x0F;
    corrupt[265] = 0xFF;
    corrupt[266] = 0xFF;
    EXPECT_TRUE(importFailure(corrupt).has_value());

    Bytes cut(file.begin(), file.begin() + std::ptrdiff_t(264 + packed / 2));
    EXPECT_TRUE(importFailure(cut).has_value());
}
} // namespace
