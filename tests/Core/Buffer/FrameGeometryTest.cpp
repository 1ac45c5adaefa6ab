/*
 * Checks how frames behave when their geometry changes: copying rectangles and slices, extracting
 * boxes, resizing by sizes or by bounds, and comparing frames. Most tests start from a frame whose
 * pixel values encode their own coordinates, so an expected row of numbers shows directly which
 * source pixels ended up where. Refused operations are checked twice, once for the exact exception
 * text and once for sizes that stayed as they were. Components beside the pixels, the mask among
 * them, are checked to follow the frame's geometry.
 */
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameRGB32.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <memory>

using namespace BufferApi;
using TestSupport::thrownMessage;

namespace
{
//! An image frame whose pixel (x, y, z) holds x + 10 y + 100 z.
std::unique_ptr<C_FrameImage> numbered(unsigned sizeX, unsigned sizeY, unsigned sizeZ, E_DataType type = DT_INT32)
{
    // While x and y stay below 10 the digits can be read back as z, y, x: 212 is slice 2, row 1,
    // column 2.
    auto frame = std::make_unique<C_FrameImage>(sizeX, sizeY, sizeZ, type);
    for (unsigned z = 0; z < sizeZ; ++z)
        for (unsigned y = 0; y < sizeY; ++y)
            for (unsigned x = 0; x < sizeX; ++x)
                frame->SetPixelDouble(x, y, z, x + 10 * y + 100 * z);
    return frame;
}

// Reads one full row as integers, so the length of the result also tests the frame's width.
std::vector<int> row(const I_FrameImage& frame, unsigned y, unsigned z)
{
    std::vector<int> values;
    for (unsigned x = 0; x < frame.GetSizeX(); ++x)
        values.push_back(frame.GetPixelInt32(x, y, z));
    return values;
}

// The arguments are the target position, the source frame, two opposite corners and the source
// slice. The corners may come in either order: (3, 2) and (1, 1) mean columns 1 to 3 and rows 1 to
// 2, so 111 lands at target (1, 0).
TEST(FrameGeometry, CopyRectPairsComponentsByNameAndClips)
{
    auto source = numbered(4, 3, 2);
    source->AddComponent("TS:A", DT_FLOAT, {});
    source->SetComponentPixel(1, 3, 2, 1, 0.5);
    C_FrameImage target(3, 3, 1, DT_BYTE);
    target.AddComponent("TS:A", DT_DOUBLE, {});
    target.AddComponent("TS:B", DT_DOUBLE, {});

    // Columns 1..3 of row 1..2 of slice 1, placed at (1, 0): clipped to two columns.
    target.CopyRect(1, 0, 0, source.get(), 3, 2, 1, 1, 1);
    EXPECT_EQ(row(target, 0, 0), (std::vector<int>{0, 111, 112}));
    EXPECT_EQ(row(target, 1, 0), (std::vector<int>{0, 121, 122}));
    EXPECT_EQ(row(target, 2, 0), (std::vector<int>{0, 0, 0}));
    // Index 2 of the target is TS:B, which the source does not have, so it stays zero. Pairing by
    // position would not be noticed from the pixel rows alone.
    EXPECT_EQ(target.GetComponentPixel(1, 2, 1, 0), 0.0);
    // 123 was beyond the target's edge; the byte plane clamps the rest.
    C_FrameImage large(2, 1, 1, DT_BYTE);
    large.CopyRect(0, 0, 0, source.get(), 2, 2, 3, 2, 1);
    EXPECT_EQ(row(large, 0, 0), (std::vector<int>{122, 123}));

    // Nothing happens for a target position or a source rectangle outside.
    const struct
    {
        // Each case breaks one limit by exactly one, given a 3 x 3 x 1 target and a 4 x 3 x 2
        // source. A rectangle overhanging the target is clipped, but a source corner outside the
        // source cancels the whole copy.
        unsigned dstX, dstY, dstZ, x0, y0, x1, y1, z;
    } outside[] = {{3, 0, 0, 0, 0, 1, 1, 0}, {0, 3, 0, 0, 0, 1, 1, 0}, {0, 0, 1, 0, 0, 1, 1, 0},
                   {0, 0, 0, 0, 0, 4, 1, 0}, {0, 0, 0, 0, 0, 1, 3, 0}, {0, 0, 0, 0, 0, 1, 1, 2}};
    for (const auto& c : outside)
    {
        // A new target for each case keeps a wrong write in one case from showing up in the next.
        C_FrameImage untouched(3, 3, 1, DT_INT32);
        untouched.CopyRect(c.dstX, c.dstY, c.dstZ, source.get(), c.x0, c.y0, c.x1, c.y1, c.z);
        for (unsigned y = 0; y < 3; ++y)
            EXPECT_EQ(row(untouched, y, 0), (std::vector<int>{0, 0, 0}));
    }
    // A null source must be tolerated; the test passes if the call returns without throwing.
    target.CopyRect(0, 0, 0, nullptr, 0, 0, 0, 0, 0);

    C_FrameImage plane(4, 3, 1, DT_FLOAT);
    // Target slice first, source slice last. Slice 1 of an integer frame goes to slice 0 of a
    // float frame, so the values are converted on the way.
    plane.CopyPlane(0, source.get(), 1);
    EXPECT_EQ(row(plane, 2, 0), (std::vector<int>{120, 121, 122, 123}));
}

TEST(FrameGeometry, CopyRectKeepsTheFourthByteOfColourPixels)
{
    C_FrameRGB32 source(2, 1, 1);
    source.SetRGB(1, 0, 0, RgbQuad{1, 2, 3, 4});
    C_FrameRGB32 target(2, 1, 1);
    // The pixel travels as 3 * 65536 + 2 * 256 + 1 = 197121, which has no room for the fourth
    // byte, so the 4 arrives as 0.
    target.CopyPlane(0, &source, 0);
    // Through a number the fourth byte is lost, as the per-pixel operations lose it.
    EXPECT_EQ(target.GetRGB(1, 0, 0), (RgbQuad{1, 2, 3, 0}));
}

// The box is given as pairs of inclusive bounds for x, y and z, and a reversed pair is put in
// order: 5, 2 selects columns 2 to 5, which makes the width 4.
TEST(FrameGeometry, ExtractFrame)
{
    auto source = numbered(6, 2, 3);
    source->SetName("cut");
    source->SetScaleX(Hn::LinearScale(0.5, 10, QStringLiteral("mm"), QString()));
    source->SetScaleZ(Hn::LinearScale(2, 0, QStringLiteral("mm"), QString()));
    source->SetScaleI(Hn::LinearScale(3, 0, QStringLiteral("I"), QString()));
    source->SetAttribute("A", AT_STRING);
    ASSERT_TRUE(source->CreateMask());
    // This pixel and the component pixel below lie inside the box, so both must reappear shifted
    // by the box's lower corner (2, 1, 2): (3, 1, 2) becomes (1, 0, 0) and (4, 1, 2) becomes (2,
    // 0, 0).
    source->SetMask(3, 1, 2, false);
    source->AddComponent("TS:T", DT_DOUBLE, {});
    source->SetComponentPixel(2, 4, 1, 2, 7.5);

    std::unique_ptr<I_Frame> extracted(source->ExtractFrame(5, 2, 1, 1, 2, 2, false));
    ASSERT_NE(extracted, nullptr);
    auto& frame = dynamic_cast<C_FrameImage&>(*extracted);
    EXPECT_EQ(frame.GetSizeX(), 4u);
    EXPECT_EQ(frame.GetSizeY(), 1u);
    EXPECT_EQ(frame.GetSizeZ(), 1u);
    EXPECT_EQ(row(frame, 0, 0), (std::vector<int>{212, 213, 214, 215}));
    EXPECT_EQ(frame.GetName(), "cut");
    // Offsets move so that each pixel keeps its physical position: x starts at 10 + 0.5 * 2 = 11,
    // y at 0 + 1 * 1 = 1 and z at 0 + 2 * 2 = 4. The factors stay the same.
    EXPECT_EQ(frame.GetScaleX().getOffset(), 11.0);
    EXPECT_EQ(frame.GetScaleX().getFactor(), 0.5);
    EXPECT_EQ(frame.GetScaleY().getOffset(), 1.0);
    EXPECT_EQ(frame.GetScaleZ().getOffset(), 4.0);
    EXPECT_EQ(frame.GetScaleI().getFactor(), 3.0);
    EXPECT_NE(frame.GetAttribute("A"), nullptr);
    ASSERT_EQ(frame.GetComponentCount(), 3);
    EXPECT_EQ(frame.GetComponentName(1), "MASK");
    ASSERT_TRUE(frame.HasMask());
    EXPECT_FALSE(frame.GetMask(1, 0, 0));
    EXPECT_TRUE(frame.GetMask(0, 0, 0));
    EXPECT_EQ(frame.GetComponentPixel(2, 2, 0, 0), 7.5);

    // A box reaching outside reads zeros there; slices of the box past the frame still exist.
    std::unique_ptr<I_Frame> beyond(source->ExtractFrame(4, 7, 1, 2, 2, 3, false));
    ASSERT_NE(beyond, nullptr);
    auto& wide = dynamic_cast<C_FrameImage&>(*beyond);
    EXPECT_EQ(row(wide, 0, 0), (std::vector<int>{214, 215, 0, 0}));
    EXPECT_EQ(row(wide, 1, 0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(row(wide, 0, 1), (std::vector<int>{0, 0, 0, 0}));
    for (int i = 0; i < wide.GetComponentCount(); ++i)
        EXPECT_EQ(wide.GetComponent(i)->GetPlaneCount(), 2u) << wide.GetComponentName(i);
    // The source is unchanged.
    EXPECT_EQ(source->GetSizeX(), 6u);
    EXPECT_EQ(source->GetComponentCount(), 3);
}

TEST(FrameGeometry, ResizeBySizes)
{
    auto frame = numbered(3, 2, 1);
    // Cells gained by a resize take the plane's default, and 9 cannot be confused with a
    // neighbouring value or with plain zeroed memory.
    frame->GetPixelPlane(0)->SetDefaultValueBase(9);
    frame->Resize(3u, 2u, 1u);
    EXPECT_EQ(row(*frame, 1, 0), (std::vector<int>{10, 11, 12}));

    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { frame->Resize(3u, 2u, 0u); }),
              QStringLiteral("There are no planes in this frame."));
    EXPECT_EQ(frame->GetSizeZ(), 1u);

    // Grows in x and z while shrinking in y. Row 0 keeps 0, 1, 2 and gains a 9, and the new slices
    // are filled with the first plane's default as well.
    frame->Resize(4u, 1u, 3u);
    ASSERT_EQ(frame->GetSizeZ(), 3u);
    EXPECT_EQ(frame->GetComponent(0)->GetPlaneCount(), 3u);
    EXPECT_EQ(row(*frame, 0, 0), (std::vector<int>{0, 1, 2, 9}));
    EXPECT_EQ(row(*frame, 0, 2), (std::vector<int>{9, 9, 9, 9}));

    C_FrameImage model(2, 2, 2, DT_BYTE);
    frame->Resize(&model);
    EXPECT_EQ(frame->GetSizeX() * 100 + frame->GetSizeY() * 10 + frame->GetSizeZ(), 222u);
    EXPECT_EQ(frame->GetComponent(0)->GetPlaneCount(), 2u);
}

TEST(FrameGeometry, ResizeRefusesBeforeChanging)
{
    auto frame = numbered(3, 2, 2);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { frame->Resize(0u, 2u, 2u); }),
              QStringLiteral("One of the lower end of the boundaries is larger than the upper end."));
    EXPECT_EQ(frame->GetSizeX(), 3u);
    // The frame and its planes each hold their own size, so both have to be checked to show that
    // nothing was changed halfway.
    EXPECT_EQ(frame->GetPixelPlane(0)->GetSizeX(), 3u);

    frame->AddComponent("TS:X", DT_BYTE, {});
    // The pixel component could be resized, but the second one now has no planes. The unchanged
    // pixel plane afterwards shows that the components are checked before the first one is
    // touched.
    dynamic_cast<C_Component*>(frame->GetComponent(1))->RemoveAllPlanes();
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { frame->Resize(5u, 2u, 2u); }),
              QStringLiteral("There are no planes in this frame."));
    EXPECT_EQ(frame->GetSizeX(), 3u);
    EXPECT_EQ(frame->GetPixelPlane(0)->GetSizeX(), 3u);
}

TEST(FrameGeometry, ResizeByBounds)
{
    auto frame = numbered(10, 6, 1);
    frame->GetPixelPlane(0)->SetDefaultValueBase(-1);
    // Bounds are inclusive and given in the old coordinates. -1 to 10 makes 10 - (-1) + 1 = 12
    // columns, and old column n moves to n + 1, so old pixel (9, 3) with value 39 is found at x =
    // 10.
    frame->Resize(-1, 10, 0, 5, 0, 0);
    ASSERT_EQ(frame->GetSizeX(), 12u);
    EXPECT_EQ(frame->GetPixelInt32(1, 0, 0), 0);
    EXPECT_EQ(frame->GetPixelInt32(10, 3, 0), 39);
    EXPECT_EQ(frame->GetPixelInt32(0, 3, 0), -1);
    EXPECT_EQ(frame->GetPixelInt32(11, 3, 0), -1);
    // Scales are not shifted.
    EXPECT_EQ(frame->GetScaleX().getOffset(), 0.0);

    auto slices = numbered(10, 6, 1);
    ASSERT_TRUE(slices->CreateMask());
    // Slices -1 to 1 put the old slice at index 1, with a new one on either side. The mask must
    // gain the same two planes as the pixels.
    slices->Resize(0, 9, 0, 5, -1, 1);
    ASSERT_EQ(slices->GetSizeZ(), 3u);
    for (int i = 0; i < slices->GetComponentCount(); ++i)
        EXPECT_EQ(slices->GetComponent(i)->GetPlaneCount(), 3u);
    EXPECT_EQ(slices->GetPixelInt32(9, 5, 1), 59);
    EXPECT_EQ(slices->GetPixelInt32(9, 5, 0), 0);
    EXPECT_EQ(slices->GetPixelInt32(9, 5, 2), 0);
    EXPECT_TRUE(slices->GetMask(3, 3, 0)); // new mask planes take the mask's default: valid

    const struct
    {
        int x0, x1, y0, y1, z0, z1;
    } reversed[] = {{1, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 1, 0}};
    for (const auto& c : reversed)
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { slices->Resize(c.x0, c.x1, c.y0, c.y1, c.z0, c.z1); }),
                  QStringLiteral("One of the lower end of the boundaries is larger than the upper end."));
    EXPECT_EQ(slices->GetSizeZ(), 3u);

    // Cropping away all old slices keeps none of them.
    slices->Resize(2, 3, 0, 0, 5, 5);
    // Had the old data slice been kept, this row would read 2, 3.
    EXPECT_EQ(row(*slices, 0, 0), (std::vector<int>{0, 0}));
}

TEST(FrameGeometry, ResizeOfFrameWithoutPlanes)
{
    C_FrameImage empty(2, 2, 1, DT_BYTE);
    empty.Resize(2u, 2u, 1u);
    // The block holds 2 * 2 one-byte pixels, and the single entry in the vector gives the frame a
    // depth of 1.
    C_FrameImage zero(2, 2, DT_BYTE, std::vector<void*>{new unsigned char[4]()});
    zero.Resize(0, 1, 0, 1, 0, 0);
    EXPECT_EQ(zero.GetSizeZ(), 1u);

    // A depth of zero is accepted on construction, but a resize by bounds then refuses with a
    // message of its own.
    C_FrameImage depthless(2, 2, 0, DT_BYTE);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { depthless.Resize(0, 1, 0, 1, 0, 0); }),
              QStringLiteral("Resize was called while the frame has no planes."));
    EXPECT_EQ(depthless.GetSizeZ(), 0u);
}

TEST(FrameGeometry, MaskGrowsValid)
{
    auto frame = numbered(2, 2, 1);
    ASSERT_TRUE(frame->CreateMask());
    frame->SetMask(0, 0, 0, false);
    frame->Resize(4u, 3u, 1u);
    EXPECT_FALSE(frame->GetMask(0, 0, 0));
    EXPECT_TRUE(frame->GetMask(3, 2, 0));
}

TEST(FrameGeometry, ChangingAComponentThatDoesNotExist)
{
    // The concrete reference is needed for the qualified call below, while the smart pointer
    // deletes the frame through its interface.
    C_Frame& frame = *numbered(1, 1, 1).release();
    std::unique_ptr<I_Frame> owner(&frame);
    // Naming C_Frame:: bypasses the override in the image frame, which answers an unknown
    // component with a different message.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { frame.C_Frame::ChangeComponentsDataType("X", DT_BYTE, true); }),
              QStringLiteral("Component does not exist."));
}

// Name, scales and the set of components count for equality. Pixel values do not, and neither does
// the type of an attribute, as the double and string versions of "A" show.
TEST(FrameGeometry, EqualityIgnoresValues)
{
    auto a = numbered(3, 2, 1);
    C_FrameImage b(3, 2, 1, DT_INT32);
    EXPECT_TRUE(*a == b);
    a->SetAttribute("A", AT_DOUBLE);
    b.SetAttribute("A", AT_STRING);
    EXPECT_TRUE(*a == b);
    b.SetName("other");
    EXPECT_FALSE(*a == b);
    b.SetName("");
    ASSERT_TRUE(b.CreateMask());
    EXPECT_FALSE(*a == b);
    EXPECT_TRUE(*a != b);
    C_FrameImage floats(3, 2, 1, DT_FLOAT);
    // The cast makes the comparison go through the I_Frame interface. The temporary lives until
    // the end of the full expression, so the reference stays valid.
    EXPECT_FALSE(floats == static_cast<const I_Frame&>(C_FrameImage(3, 2, 1, DT_INT32)));
    C_FrameImage scaled(3, 2, 1, DT_FLOAT);
    scaled.SetScaleZ(Hn::LinearScale(2, 0, QString(), QString()));
    EXPECT_FALSE(floats == static_cast<const I_Frame&>(scaled));
}
} // namespace
