/*
 * Checks the reading of pixels and colours at fractional positions of a frame slice. The tests put
 * a small frame with known values behind a C_InterpolatedPixelHelper and compare the blended value
 * and the validity flag with results worked out by hand. The frames derive from the real classes
 * and count reads outside their bounds, so each test can also require that clamping happens before
 * the access. The last test covers helpers that have nothing to read and the frame size kept
 * between calls of Init.
 */
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameRGB32.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/InterpolatedPixelHelper.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace BufferApi;

namespace
{
//! Counts reads of pixels and mask values outside the frame.
class WatchedImage : public C_FrameImage
{
public:
    using C_FrameImage::C_FrameImage;
    // Counts first and then forwards the call, so the values are those of the plain frame.
    double GetPixelDouble(unsigned int x, unsigned int y, unsigned int z) const override
    {
        outside += !inside(x, y, z);
        return C_FrameImage::GetPixelDouble(x, y, z);
    }
    bool GetMask(unsigned int x, unsigned int y, unsigned int z) const override
    {
        outside += !inside(x, y, z);
        return C_FrameImage::GetMask(x, y, z);
    }
    // The coordinates are unsigned: a negative position converted on the way here becomes a huge
    // number and counts as outside too.
    bool inside(unsigned int x, unsigned int y, unsigned int z) const
    {
        return x < GetSizeX() && y < GetSizeY() && z < GetSizeZ();
    }
    // Mutable because the counting happens in const getters.
    mutable int outside = 0;
};

// Does the same for colours; only reads through GetRGB are counted.
class WatchedColours : public C_FrameRGB32
{
public:
    using C_FrameRGB32::C_FrameRGB32;
    RgbQuad GetRGB(unsigned int x, unsigned int y, unsigned int z) const override
    {
        outside += !(x < GetSizeX() && y < GetSizeY() && z < GetSizeZ());
        return C_FrameRGB32::GetRGB(x, y, z);
    }
    mutable int outside = 0;
};

//! 0, 10 over 20, 30.
std::unique_ptr<WatchedImage> squareImage()
{
    auto frame = std::make_unique<WatchedImage>(2, 2, 1, DT_FLOAT);
    // Fills row by row, which gives 10 * x + 20 * y. That is linear in both directions, so the
    // expected values between the pixels follow from the same formula: (0.5, 0.5) gives 5 + 10 =
    // 15.
    for (unsigned int i = 0; i < 4; ++i)
        frame->SetPixelDouble(i % 2, i / 2, 0, 10.0 * i);
    return frame;
}

struct Reading
{
    float value;
    bool valid;
};

//! Reads twice, with the flag preset both ways, so that a flag left unwritten shows.
Reading read(C_InterpolatedPixelHelper& helper, float x, float y, bool* mask = nullptr, bool frameMask = false)
{
    bool valid = true;
    bool again = false;
    const float value = helper.GetInterpolatedPixel(x, y, mask, frameMask, &valid);
    EXPECT_EQ(helper.GetInterpolatedPixel(x, y, mask, frameMask, &again), value);
    EXPECT_EQ(again, valid);
    return {value, valid};
}

TEST(InterpolatedPixels, BilinearWithClamping)
{
    const auto frame = squareImage();
    C_InterpolatedPixelHelper helper(frame.get(), 0);
    struct Case
    {
        float x;
        float y;
        float value;
    };
    // Positions outside are moved to the nearest edge, so (7, 7) reads the last pixel, 30. A NaN
    // for x acts like 0, which leaves 20 * 1 = 20.
    for (const Case c : {Case{0.5f, 0.5f, 15}, Case{0.25f, 0, 2.5f}, Case{0, 0.75f, 15}, Case{-3, -3, 0},
                         Case{7, 7, 30}, Case{1, 0.5f, 20}, Case{std::numeric_limits<float>::quiet_NaN(), 1, 20}})
    {
        const Reading r = read(helper, c.x, c.y);
        EXPECT_FLOAT_EQ(r.value, c.value) << c.x << ", " << c.y;
        EXPECT_TRUE(r.valid);
    }
    EXPECT_EQ(helper.GetInterpolatedPixel(0.5f, 0.5f, nullptr, false, nullptr), 15.0f);
    EXPECT_EQ(frame->outside, 0);
}

TEST(InterpolatedPixels, MasksDecideValidity)
{
    const auto frame = squareImage();
    C_InterpolatedPixelHelper helper(frame.get(), 0);

    // The array runs along x first, then y; only the pixel at (0, 0) counts. Its weight is 0.75 *
    // 0.75 = 0.5625 at the first position and 0.25 * 0.75 = 0.1875 at the second, where the
    // reading is no longer valid.
    bool onlyFirst[4] = {true, false, false, false};
    Reading r = read(helper, 0.25f, 0.25f, onlyFirst);
    EXPECT_EQ(r.value, 0.0f);
    EXPECT_TRUE(r.valid);
    r = read(helper, 0.75f, 0.25f, onlyFirst);
    EXPECT_EQ(r.value, 0.0f);
    EXPECT_FALSE(r.valid);

    bool none[4] = {false, false, false, false};
    bool valid = true;
    EXPECT_EQ(helper.GetInterpolatedPixel(0.5f, 0.5f, none, true, &valid), 0.0f);
    EXPECT_FALSE(valid);

    // The value is the average of the valid neighbours alone: 0 and 10 with equal weights give 5
    // at both heights. Validity is decided separately, so the lower position returns 5 and still
    // reports false.
    bool topRow[4] = {true, true, false, false};
    r = read(helper, 0.5f, 0.25f, topRow);
    EXPECT_FLOAT_EQ(r.value, 5.0f);
    EXPECT_TRUE(r.valid);
    r = read(helper, 0.5f, 0.75f, topRow);
    EXPECT_FLOAT_EQ(r.value, 5.0f);
    EXPECT_FALSE(r.valid);

    // The frame's own mask: without one every pixel counts; a mask array wins over it.
    r = read(helper, 0.5f, 0.5f, nullptr, true);
    EXPECT_FLOAT_EQ(r.value, 15.0f);
    EXPECT_TRUE(r.valid);
    ASSERT_TRUE(frame->CreateMask());
    // Leaves only (0, 0) valid, whose weight at (0.75, 0.75) is a mere 0.0625.
    frame->SetMask(1, 0, 0, false);
    frame->SetMask(0, 1, 0, false);
    frame->SetMask(1, 1, 0, false);
    r = read(helper, 0.75f, 0.75f, nullptr, true);
    EXPECT_EQ(r.value, 0.0f);
    EXPECT_FALSE(r.valid);
    // The frame's own mask would leave only the value 0 here, so 5 shows that the array was used.
    r = read(helper, 0.5f, 0.25f, topRow, true);
    EXPECT_FLOAT_EQ(r.value, 5.0f);
    EXPECT_TRUE(r.valid);
    r = read(helper, 0.5f, 0.25f, nullptr, false);
    EXPECT_FLOAT_EQ(r.value, 10.0f) << "no mask asked for";

    // At the last row and column the neighbours beyond are invalid and never read.
    bool all[4] = {true, true, true, true};
    r = read(helper, 1.0f, 1.0f, all);
    EXPECT_FLOAT_EQ(r.value, 30.0f);
    EXPECT_TRUE(r.valid);
    // The last pixel is masked in the frame itself, unlike in the array above.
    r = read(helper, 1.0f, 1.0f, nullptr, true);
    EXPECT_FALSE(r.valid);
    EXPECT_EQ(frame->outside, 0);
}

TEST(InterpolatedPixels, ColoursBlendPerChannel)
{
    WatchedColours line(2, 1, 1);
    line.SetRGB(1, 0, 0, RgbQuad{255, 100, 9, 77});
    C_InterpolatedPixelHelper helper(&line, 0);
    // Halves are cut off, not rounded: 127.5 becomes 127 and 4.5 becomes 4. A blend sets the
    // fourth member to 0, while the last pixel further down is returned whole, with its 77.
    EXPECT_EQ(helper.GetInterpolatedRGB(0.5f, 0), (RgbQuad{127, 50, 4, 0}));
    EXPECT_EQ(helper.GetInterpolatedRGB(1, 0), (RgbQuad{255, 100, 9, 77})) << "the last pixel as it is";
    EXPECT_EQ(helper.GetInterpolatedRGB(9, 9), (RgbQuad{255, 100, 9, 77}));

    WatchedColours square(2, 2, 1);
    square.SetRGB(0, 0, 0, RgbQuad{0, 0, 0, 5});
    square.SetRGB(1, 0, 0, RgbQuad{100, 0, 0, 5});
    square.SetRGB(0, 1, 0, RgbQuad{0, 200, 0, 5});
    square.SetRGB(1, 1, 0, RgbQuad{100, 200, 40, 5});
    C_InterpolatedPixelHelper inside(&square, 0);
    EXPECT_EQ(inside.GetInterpolatedRGB(0.5f, 0.5f), (RgbQuad{50, 100, 10, 0}));
    EXPECT_EQ(inside.GetInterpolatedRGB(1, 0.25f), (RgbQuad{100, 50, 10, 0})) << "last column";
    EXPECT_EQ(inside.GetInterpolatedRGB(0.75f, 1), (RgbQuad{75, 200, 30, 0})) << "last row";
    // An RGB32 frame read as pixels gives the packed colours, also at its edges.
    bool valid = false;
    // The first channel is the lowest byte and the fourth, 5 here, is left out. The sum is below 2
    // to the power of 24, so a float holds it exactly.
    EXPECT_FLOAT_EQ(inside.GetInterpolatedPixel(1, 1, nullptr, true, &valid), 100.0f + 256 * 200 + 65536 * 40);
    EXPECT_TRUE(valid);
    EXPECT_EQ(line.outside + square.outside, 0);
}

TEST(InterpolatedPixels, MissingFramesSlicesAndKindsReadNothing)
{
    const auto frame = squareImage();
    std::unique_ptr<I_Buffer> buffer(CreateBuffer());
    I_FrameImage* empty = buffer->CreateFrameImage(0, 3, 1, DT_FLOAT);
    I_FrameVector2C* vectors = buffer->CreateFrameVector2C(2, 2, 1, 1, DT_FLOAT, 1, 1, 1);
    C_FrameRGB32 colours(2, 2, 1);
    // Not zero, so a colour read that ignored the missing slice would differ from the empty
    // RgbQuad.
    colours.SetConstantValue(RgbQuad{1, 2, 3, 4});

    C_InterpolatedPixelHelper noBuffer(static_cast<I_Buffer*>(nullptr), 0, 0);
    C_InterpolatedPixelHelper pastFrames(buffer.get(), 9, 0);
    C_InterpolatedPixelHelper noFrame(static_cast<I_Frame*>(nullptr), 0);
    C_InterpolatedPixelHelper emptyFrame(empty, 0);
    C_InterpolatedPixelHelper vectorFrame(vectors, 0);
    C_InterpolatedPixelHelper beyondDepth(frame.get(), 1);
    // Kept out of the loop below: as pixels this frame can be read, only its colours are missing.
    C_InterpolatedPixelHelper notColour(frame.get(), 0);
    C_InterpolatedPixelHelper colourBeyondDepth(&colours, 3);
    EXPECT_EQ(pastFrames.GetFrame(), nullptr);
    // All entries are true, so the false flag must come from the missing data and not from the
    // mask.
    bool mask[4] = {true, true, true, true};
    for (C_InterpolatedPixelHelper* helper :
         {&noBuffer, &pastFrames, &noFrame, &emptyFrame, &vectorFrame, &beyondDepth, &colourBeyondDepth})
    {
        bool valid = true;
        EXPECT_EQ(helper->GetInterpolatedPixel(0.5f, 0.5f, mask, true, &valid), 0.0f);
        EXPECT_FALSE(valid);
        EXPECT_EQ(helper->GetInterpolatedRGB(0.5f, 0.5f), RgbQuad{});
    }
    EXPECT_EQ(notColour.GetInterpolatedRGB(0.5f, 0.5f), RgbQuad{});
    EXPECT_EQ(frame->outside, 0);

    // The size is taken by Init: a frame that grows is read in full only afterwards.
    C_InterpolatedPixelHelper later(empty, 0);
    empty->Resize(2u, 3u, 1u);
    empty->SetPixelDouble(1, 2, 0, 8);
    // The helper was made while the frame had a width of 0 and goes on using that size, although
    // the pixel now exists.
    EXPECT_EQ(later.GetInterpolatedPixel(1, 2, nullptr, false, nullptr), 0.0f);
    later.Init();
    EXPECT_EQ(later.GetInterpolatedPixel(1, 2, nullptr, false, nullptr), 8.0f);
}
} // namespace
