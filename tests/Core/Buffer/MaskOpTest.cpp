/*
 * Checks the MaskOp functions, which copy, combine, convert and fill the validity masks of frames.
 * A typical test sets masks from rows of text, calls one function and compares the rows read back,
 * so a failure shows as a small picture. Sources and targets often differ in size, which pins down
 * the area a call writes and what becomes of the rest of the target. Null pointers and slices that
 * do not exist must give a null result or leave the frames alone. The last test works on plain
 * byte arrays and needs no frame.
 */
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVector.h"
#include "Core/Buffer/MaskOp.h"
#include "Core/Buffer/Plane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace BufferApi;
using namespace BufferApi::MaskOp;

namespace
{
//! Rows of the mask of slice z: '1' valid, '0' invalid.
std::vector<std::string> maskRows(const I_Frame& frame, unsigned z = 0)
{
    std::vector<std::string> rows;
    for (unsigned y = 0; y < frame.GetSizeY(); ++y)
    {
        std::string row;
        for (unsigned x = 0; x < frame.GetSizeX(); ++x)
            row += frame.GetMask(x, y, z) ? '1' : '0';
        rows.push_back(row);
    }
    return rows;
}

//! Sets the mask of slice z from rows of '1' and '0'.
void setMask(I_Frame& frame, const std::vector<std::string>& rows, unsigned z = 0)
{
    // The mask has to exist before single values are set. Pixels not covered by the rows, and the
    // other slices, keep what CreateMask left or what was set before.
    frame.CreateMask();
    for (unsigned y = 0; y < rows.size(); ++y)
        for (unsigned x = 0; x < rows[y].size(); ++x)
            frame.SetMask(x, y, z, rows[y][x] == '1');
}

// Writes the pixels of slice z as rows of numbers without a separator, so a row is unambiguous
// only while each pixel is a single digit, as in a mask converted to 0 and 1.
std::vector<std::string> pixelRows(const I_FrameImage& image, unsigned z = 0)
{
    std::vector<std::string> rows;
    for (unsigned y = 0; y < image.GetSizeY(); ++y)
    {
        std::string row;
        for (unsigned x = 0; x < image.GetSizeX(); ++x)
            row += std::to_string(image.GetPixelInt32(x, y, z));
        rows.push_back(row);
    }
    return rows;
}

TEST(MaskOp, CopyMask)
{
    C_FrameImage source(4, 4, 2, DT_BYTE);
    // Only slice 1 gets the pattern, so a copy that took slice 0 by mistake would fail the
    // comparison.
    setMask(source, {"1011", "0110", "1111", "0000"}, 1);
    C_FrameImage target(8, 2, 1, DT_FLOAT);
    EXPECT_EQ(CopyMask(&source, 1, &target, 0), &target);
    // The 4 x 4 source and the 8 x 2 target share 4 x 2 pixels: source rows 2 and 3 are dropped,
    // and target columns 4 to 7 become invalid.
    EXPECT_EQ(maskRows(target), (std::vector<std::string>{"10110000", "01100000"}));

    // From a frame without mask: an all-valid area.
    C_FrameImage plain(3, 3, 1, DT_BYTE);
    C_FrameVector2C vectors(4, 4, 1, DT_FLOAT, 1);
    EXPECT_EQ(CopyMask(&plain, 0, &vectors, 0), &vectors);
    EXPECT_EQ(maskRows(vectors), (std::vector<std::string>{"1110", "1110", "1110", "0000"}));

    // One bad argument per call: no source, no target, slice 2 of a source with slices 0 and 1,
    // and slice 1 of a target with slice 0 only.
    for (auto [s, sz, t, tz] : std::vector<std::tuple<I_Frame*, unsigned, I_Frame*, unsigned>>{
             {nullptr, 0, &target, 0}, {&source, 0, nullptr, 0}, {&source, 2, &target, 0}, {&source, 0, &target, 1}})
        EXPECT_EQ(CopyMask(s, sz, t, tz), nullptr);
    // Reading a frame without mask as all valid must not create a mask in it as a side effect.
    EXPECT_FALSE(plain.HasMask());
}

TEST(MaskOp, ImagesAndMasks)
{
    C_FrameImage image(3, 2, 2, DT_INT32);
    // One positive and one negative pixel: a value other than 0 makes the mask valid, whatever its
    // sign.
    image.SetPixelInt32(0, 0, 1, 5);
    image.SetPixelInt32(2, 1, 1, -1);
    C_FrameImage target(4, 3, 1, DT_BYTE);
    EXPECT_EQ(CopyImageToMask(&image, 1, &target, 0), &target);
    EXPECT_EQ(maskRows(target), (std::vector<std::string>{"1000", "0010", "0000"}));
    EXPECT_EQ(CopyImageToMask(&image, 2, &target, 0), nullptr);
    EXPECT_EQ(CopyImageToMask(nullptr, 0, &target, 0), nullptr);

    // Mask to image: into a given image, and into a new unsigned short one.
    C_FrameImage output(2, 4, 1, DT_FLOAT);
    // The 7 makes unwritten pixels visible. The mask is 4 x 3 and the output 2 x 4, so output row
    // 3 has no mask value and must still turn to 0.
    output.SetConstantValue(7);
    EXPECT_EQ(CopyMaskToImage(&target, 0, &output, 0, false), &output);
    EXPECT_EQ(pixelRows(output), (std::vector<std::string>{"10", "00", "00", "00"}));
    C_FrameImage plain(3, 2, 1, DT_BYTE);
    EXPECT_EQ(CopyMaskToImage(&plain, 0, nullptr, 0, false), nullptr);
    // With the last argument true and no image given, a new one is made that the caller must
    // delete. It has a single slice, so the slice number 5 plays no part.
    std::unique_ptr<I_FrameImage> made(CopyMaskToImage(&plain, 0, nullptr, 5, true));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetDataType(), DT_WORD);
    EXPECT_EQ(made->GetSizeZ(), 1u);
    EXPECT_EQ(pixelRows(*made), (std::vector<std::string>{"111", "111"}));
    EXPECT_EQ(CopyMaskToImage(&target, 0, &output, 1, false), nullptr);
    EXPECT_EQ(CopyMaskToImage(&target, 1, &output, 0, false), nullptr);
}

TEST(MaskOp, ApplyMaskToImage)
{
    // The value -5 goes through the pixel type: unsigned bytes and words clamp it to 0, the signed
    // and floating types keep it.
    const struct
    {
        E_DataType type;
        double expected;
    } cases[] = {{DT_BYTE, 0}, {DT_FLOAT, -5}, {DT_INT32, -5}, {DT_WORD, 0}, {DT_DOUBLE, -5}};
    for (const auto& c : cases)
    {
        C_FrameImage image(100, 50, 1, c.type);
        image.SetConstantValue(9);
        C_FrameImage mask(100, 50, 1, DT_BYTE);
        mask.CreateMask();
        for (unsigned y = 0; y < 50; ++y)
            for (unsigned x = 0; x < 100; ++x)
                mask.SetMask(x, y, 0, (x + y) % 3 != 0);
        ApplyMaskToImage(&image, &mask, -5);
        // Of 5000 pixels, 1667 have (x + y) % 3 == 0. Remainders 0, 1, 2 occur 34, 33, 33 times in
        // x and 17, 17, 16 times in y, which gives 34 * 17 + 33 * 16 + 33 * 17.
        unsigned changed = 0;
        for (unsigned y = 0; y < 50; ++y)
            for (unsigned x = 0; x < 100; ++x)
            {
                const double expected = (x + y) % 3 == 0 ? c.expected : 9.0;
                changed += image.GetPixelDouble(x, y, 0) != 9.0;
                ASSERT_EQ(image.GetPixelDouble(x, y, 0), expected) << x << "," << y;
            }
        EXPECT_EQ(changed, c.expected == 9.0 ? 0u : 1667u);
    }
    // Only the common size is visited; without mask or pixels nothing happens.
    C_FrameImage small(2, 2, 2, DT_FLOAT);
    // The frames share 2 x 1 pixels in two slices. Pixel (1, 0, 1) lies inside and becomes 4,
    // while (1, 1, 1) lies in a row that the mask frame lacks and stays 0.
    C_FrameImage large(3, 1, 3, DT_BYTE);
    large.CreateMask();
    SetMaskConst(&large, false, -1);
    ApplyMaskToImage(&small, &large, 4);
    EXPECT_EQ(small.GetPixelDouble(1, 0, 1), 4.0);
    EXPECT_EQ(small.GetPixelDouble(1, 1, 1), 0.0);
    C_FrameImage unmasked(2, 2, 1, DT_FLOAT);
    ApplyMaskToImage(&small, &unmasked, 8);
    C_FrameVector2C vectors(2, 2, 1, DT_FLOAT, 1);
    ApplyMaskToImage(&vectors, &large, 8);
    ApplyMaskToImage(nullptr, &large, 8);
    // This pixel lies inside the unmasked 2 x 2 frame, so an 8 here would mean that a missing mask
    // had been taken as all invalid.
    EXPECT_EQ(small.GetPixelDouble(0, 1, 0), 0.0);
}

TEST(MaskOp, CombinePlaneMasks)
{
    C_FrameImage a(4, 4, 1, DT_BYTE);
    C_FrameImage b(4, 4, 2, DT_BYTE);
    setMask(a, {"1100", "1100", "0000", "1111"});
    setMask(b, {"1010", "1010", "1111", "0000"}, 1);
    // The first rows 1100 and 1010 give 1000, 1110 and 0110 for the three named modes. Mode 7 is
    // none of them: the target keeps its own values where the planes overlap, 0101 in the first
    // row. In each mode the target outside the 4 x 4 planes becomes invalid, which is why 010111
    // ends as 010100.
    const struct
    {
        int mode;
        std::vector<std::string> rows;
    } cases[] = {
        {CVP_AND, {"100000", "100000", "000000", "000000", "000000", "000000"}},
        {CVP_OR, {"111000", "111000", "111100", "111100", "000000", "000000"}},
        {CVP_XOR, {"011000", "011000", "111100", "111100", "000000", "000000"}},
        {7, {"010100", "000100", "000000", "111100", "000000", "000000"}},
    };
    for (const auto& c : cases)
    {
        C_FrameImage target(6, 6, 1, DT_BYTE);
        setMask(target, {"010111", "000111", "000000", "111111", "111111", "111111"});
        EXPECT_EQ(CombinePlaneMasks(static_cast<CVP_ModesT>(c.mode), &a, 0, &b, 1, &target, 0), &target);
        EXPECT_EQ(maskRows(target), c.rows) << c.mode;
    }
    // Both operands may be the same plane; XOR with itself clears the mask.
    C_FrameImage same(4, 4, 1, DT_BYTE);
    CombinePlaneMasks(CVP_XOR, &a, 0, &a, 0, &same, 0);
    EXPECT_EQ(maskRows(same), (std::vector<std::string>{"0000", "0000", "0000", "0000"}));
    // The slices tried are a negative one, one past the end of a, one past the end of b and one
    // past the end of the target.
    for (auto [az, bz, tz] : std::vector<std::tuple<int, int, int>>{{-1, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 1}})
        EXPECT_EQ(CombinePlaneMasks(CVP_AND, &a, az, &b, bz, &same, tz), nullptr);
    EXPECT_EQ(CombinePlaneMasks(CVP_AND, &a, 0, nullptr, 0, &same, 0), nullptr);
}

TEST(MaskOp, BoolArrays)
{
    C_FrameImage frame(3, 2, 2, DT_FLOAT);
    // The returned array belongs to the caller and needs delete[], hence the array form of
    // unique_ptr. A frame without mask gives all true.
    std::unique_ptr<bool[]> all(GetMaskAsBoolArray(&frame, 1));
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(all[i]);
    EXPECT_EQ(GetMaskAsBoolArray(&frame, 2), nullptr);
    EXPECT_EQ(GetMaskAsBoolArray(nullptr, 0), nullptr);

    // The array runs row after row: the first three values are row 0 and the last three row 1.
    const bool values[] = {true, false, true, false, false, true};
    SetMaskFromBoolArray(&frame, 1, values);
    EXPECT_EQ(maskRows(frame, 1), (std::vector<std::string>{"101", "001"}));
    EXPECT_EQ(maskRows(frame, 0), (std::vector<std::string>{"111", "111"}));
    std::unique_ptr<bool[]> back(GetMaskAsBoolArray(&frame, 1));
    EXPECT_TRUE(std::equal(values, values + 6, back.get()));
    // A slice past the end and a null array are ignored, without a crash.
    SetMaskFromBoolArray(&frame, 2, values);
    SetMaskFromBoolArray(&frame, 0, nullptr);

    // Mask bytes other than 0 and 1 read as valid, and arrays hold real bools.
    auto* mask = static_cast<unsigned char*>(frame.GetComponent("MASK")->GetPlane(0)->GetDataPointer());
    mask[0] = 255;
    mask[1] = 0;
    mask[2] = 2;
    std::unique_ptr<bool[]> bytes(GetMaskAsBoolArray(&frame, 0));
    EXPECT_EQ(std::vector<bool>(bytes.get(), bytes.get() + 3), (std::vector<bool>{true, false, true}));
    // Looks at the stored bytes, because a bool holding 255 could still compare as true. Bytes 1,
    // 0, 1 give 1 + 0 + 100 = 101.
    unsigned char raw[3];
    std::memcpy(raw, bytes.get(), 3);
    EXPECT_EQ(raw[0] + raw[1] * 10 + raw[2] * 100, 101);

    C_Plane<int> plane(2, 2);
    // The plane's value at (1, 1) is element 3 of the array, and a negative number counts as true.
    plane.SetPixel(1, 1, -3);
    std::unique_ptr<bool[]> fromPlane(ConvertPlaneToBoolArray(&plane));
    EXPECT_EQ(std::vector<bool>(fromPlane.get(), fromPlane.get() + 4), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(ConvertPlaneToBoolArray(nullptr), nullptr);
}

TEST(MaskOp, SetMaskConst)
{
    C_FrameImage frame(2, 2, 3, DT_BYTE);
    // A slice that does not exist must not even create the mask. Slice -1, used next, means all
    // slices.
    SetMaskConst(&frame, false, 5);
    EXPECT_FALSE(frame.HasMask());
    SetMaskConst(&frame, true, -1);
    ASSERT_TRUE(frame.HasMask());
    EXPECT_EQ(maskRows(frame, 2), (std::vector<std::string>{"11", "11"}));
    SetMaskConst(&frame, false, 1);
    EXPECT_EQ(maskRows(frame, 1), (std::vector<std::string>{"00", "00"}));
    EXPECT_EQ(maskRows(frame, 0), (std::vector<std::string>{"11", "11"}));
    SetMaskConst(&frame, false, -1);
    EXPECT_EQ(maskRows(frame, 2), (std::vector<std::string>{"00", "00"}));
    SetMaskConst(&frame, true, 2);
    EXPECT_EQ(maskRows(frame, 2), (std::vector<std::string>{"11", "11"}));
    // Setting one slice of a frame without mask creates the mask; the other slice then reads as
    // valid.
    C_FrameImage fresh(2, 2, 2, DT_BYTE);
    SetMaskConst(&fresh, false, 0);
    EXPECT_EQ(maskRows(fresh, 0), (std::vector<std::string>{"00", "00"}));
    EXPECT_EQ(maskRows(fresh, 1), (std::vector<std::string>{"11", "11"}));
    SetMaskConst(nullptr, false, 0);
}
} // namespace

// Blocks of sixteen and eight bytes and the bytes after them: every byte that is not 0 becomes 1,
// including those of a set top bit only or of all bits, in place or into other memory.
TEST(MaskOp, ValidityBytes)
{
    const unsigned char values[] = {0, 1, 2, 0x7F, 0x80, 0x81, 0xFE, 0xFF, 0, 0x40, 0, 0x01, 0x10, 0, 0, 0x08, 0xC3};
    // Lengths 0 to 51 cover several blocks of sixteen with each possible remainder. The step of 5
    // shares no factor with the 17 values, so 17 bytes in a row contain each value once, at
    // shifting places within the blocks.
    for (std::size_t count = 0; count <= 3 * sizeof(values); ++count)
    {
        std::vector<unsigned char> source(count), expected(count);
        for (std::size_t i = 0; i < count; ++i)
        {
            source[i] = values[(i * 5) % sizeof(values)];
            expected[i] = source[i] != 0 ? 1 : 0;
        }
        // The extra byte 0xAA is a guard that shows a write past the end.
        std::vector<unsigned char> target(count + 1, 0xAA);
        ValidityBytes(source.data(), target.data(), count);
        EXPECT_EQ(std::vector<unsigned char>(target.begin(), target.begin() + std::ptrdiff_t(count)), expected)
            << count;
        EXPECT_EQ(target[count], 0xAA) << "written past the end, count " << count;
        // The in-place call comes last because it overwrites the source that the first call reads.
        ValidityBytes(source.data(), source.data(), count);
        EXPECT_EQ(source, expected) << "in place, count " << count;
    }
}
