// Vector volumes as views on every plane of a vector frame, and copied into frames and
// buffers.

#include "VectorVolumeTestSupport.h"

#include "Core/DataObjects/VectorFieldFromBuffer.h"
#include "Core/DataObjects/VectorVolumeFromBuffer.h"
#include "Core/DataObjects/VectorVolumeToBuffer.h"
#include "support/BufferDescription.h"

#include <gtest/gtest.h>

#include <functional>

using namespace DataObjects;
using namespace VectorFrameTests;
using BufferApi::I_Frame;
using BufferApi::I_FrameVector;
using TestSupport::describeFrame;

namespace
{
class VectorVolumeLayout : public testing::TestWithParam<Shape>
{
};

// Plane z of the volume views plane z of the frame; all planes share the frame's scales
// and attributes; a change at (x, y, z) reaches plane z of the frame.
TEST_P(VectorVolumeLayout, ViewCoversEveryPlane)
{
    const Shape shape = GetParam();
    BufferPtr buffer = makeVectorBuffer({shape, shape}, true, true);
    I_FrameVector& frame = vectorFrame(*buffer, 1);
    VectorVolume volume = GetVectorVolume(*buffer, 1);

    ASSERT_EQ(volume.GetDepth(), shape.depth);
    EXPECT_FALSE(volume.HasOwnerShip());
    EXPECT_EQ(volume.GetGridX(), 8u);
    EXPECT_EQ(volume.GetGridY(), 6u);
    EXPECT_EQ(volume.GetGridZ(), shape.depth == 1 ? 1u : 4u);
    for (unsigned int z = 0; z < shape.depth; ++z)
    {
        SCOPED_TRACE(z);
        expectValuesOfPlane(volume.getPlane(z), frame, z);
        EXPECT_EQ(volume.getPlane(z).GetRawPointer(tVectorComponent(0), 0u), planeOf<float>(frame, "U0", z));
        expectScalesAndAttributes(volume.getPlane(z), frame);
        // One set of scale objects and one attribute store for all planes; each plane's
        // typed scalars are those of its frame plane, in the collection and its iteration.
        const VectorField& plane = volume.getPlane(z);
        const VectorField& first = volume.getPlane(0);
        EXPECT_EQ(plane.GetScaleXShared(), first.GetScaleXShared());
        EXPECT_EQ(plane.GetScaleYShared(), first.GetScaleYShared());
        EXPECT_EQ(plane.GetScaleZShared(), first.GetScaleZShared());
        EXPECT_EQ(plane.GetScaleIShared(), first.GetScaleIShared());
        EXPECT_EQ(&plane.GetAttributes(), &first.GetAttributes());
        EXPECT_EQ(plane.GetScalarFields().GetNames(),
                  (QList<QString>{QStringLiteral("Count"), QStringLiteral("Speed")}));
        EXPECT_EQ(FrameConversionTests::fieldValues<float>(plane.GetScalarFields(), "Speed"),
                  planeValues<float>(frame, "TS:Speed", z));
        EXPECT_EQ(FrameConversionTests::fieldValues<int>(plane.GetScalarFields(), "Count"),
                  planeValues<int>(frame, "TS:Count", z));
        QStringList iterated;
        for (const auto& entry : volume.getPlane(z).GetScalarFields())
            iterated.append(entry.first);
        EXPECT_EQ(iterated, (QStringList{QStringLiteral("Count"), QStringLiteral("Speed")}));
    }

    const unsigned int z = shape.depth - 1;
    const unsigned int current = volume.getPlane(z).GetActiveChoice(2, 1);
    volume.SetVector(2, 1, z, Math::Vector3T<float>(11, 12, 13));
    const std::size_t at = 2 + shape.width;
    EXPECT_EQ(planeOf<float>(frame, U + std::to_string(current), z)[at], 11.0f);
    EXPECT_EQ(planeOf<float>(frame, V + std::to_string(current), z)[at], 12.0f);
    volume.SetScaleY(scale(5, 5, "cm", "y"));
    EXPECT_TRUE(sameScale(frame.GetScaleY(), scale(5, 5, "cm", "y")));
    volume.SetGrid(1, 2, 3);
    EXPECT_EQ((std::array{frame.GetVectorGridX(), frame.GetVectorGridY(), frame.GetVectorGridZ()}),
              (std::array{8u, 6u, 4u}));
    // The other frame was not touched.
    expectValuesOfPlane(GetVectorField(*buffer, 0, z, false), vectorFrame(*makeVectorBuffer({shape}, true, true), 0),
                        z);
}

// A volume copied into a new frame reads back as the same volume (masks with withMask),
// and the frame carries the volume's grid, scales and attributes; the one-frame buffer
// holds exactly that frame. Any choice count is accepted.
TEST_P(VectorVolumeLayout, CopyIntoNewFrameReadsBack)
{
    const Shape shape = GetParam();
    const VectorVolume volume = sampleVolume(shape, 3, true);
    for (bool withMask : {false, true})
    {
        SCOPED_TRACE(withMask);
        FrameVectorPtr frame(CreateFrameFromVectorVolume(volume, withMask));
        ASSERT_EQ(frame->GetSizeZ(), shape.depth);
        EXPECT_EQ(frame->HasMask(), withMask);
        EXPECT_EQ((std::array{frame->GetVectorGridX(), frame->GetVectorGridY(), frame->GetVectorGridZ()}),
                  (std::array{7u, 5u, volume.GetGridZ()}));
        expectScalesAndAttributes(volume.getPlane(0), *frame);
        for (unsigned int z = 0; z < shape.depth; ++z)
            expectValuesOfPlane(volume.getPlane(z), *frame, z);
        if (withMask)
            expectSameVolume(GetVectorVolume(*frame), volume);

        const BufferPtr buffer = CreateBufferFromVectorVolume(volume, withMask);
        ASSERT_EQ(buffer->GetFrameCount(), 1u);
        EXPECT_EQ(describeFrame(buffer->GetFrame(0)), describeFrame(frame.get()));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Shapes, VectorVolumeLayout, testing::Values(
    Shape{false, 4, 3, 1, 1}, Shape{true, 4, 3, 1, 4}, Shape{false, 3, 2, 3, 4}, Shape{true, 3, 2, 3, 1},
    Shape{false, 3, 2, 2, 2}),
    [](const testing::TestParamInfo<Shape>& info) { return shapeName(info.param); });
// clang-format on

// A one-plane frame reads as grid z 1 whatever it holds; an owning copy of that volume
// written back sets the frame's grid z to 1, while the view itself written back onto its
// own frame changes nothing at all.
TEST(VectorVolumeFromFrame, OnePlaneFrameReadsAsGridZOne)
{
    FrameVectorPtr frame = makeVectorFrame({true, 3, 2, 1, 1}, 0, false, true);
    frame->SetVectorGridZ(5);
    VectorVolume view = GetVectorVolume(*frame);
    EXPECT_EQ(view.GetGridZ(), 1u);

    const std::string before = describeFrame(frame.get());
    view.SetGrid(2, 2, 2);
    CopyVectorVolumeToFrame(view, *frame);
    EXPECT_EQ(describeFrame(frame.get()), before);

    const VectorVolume fresh = GetVectorVolume(*frame);
    const VectorVolume copy(fresh);
    ASSERT_TRUE(copy.HasOwnerShip());
    CopyVectorVolumeToFrame(copy, *frame);
    EXPECT_EQ(frame->GetVectorGridZ(), 1u);
    EXPECT_EQ(frame->GetVectorGridX(), 8u);
}

// Reading a frame and copying the view back onto it leaves data, scales, attributes and
// grid as they were.
TEST(VectorVolumeToFrame, ViewCopiedBackChangesNothing)
{
    FrameVectorPtr frame = makeVectorFrame({false, 3, 2, 3, 4}, 0, true, true);
    const std::string before = describeFrame(frame.get());
    CopyVectorVolumeToFrame(GetVectorVolume(static_cast<const I_FrameVector&>(*frame)), *frame);
    EXPECT_EQ(describeFrame(frame.get()), before);
}

// Every refused copy leaves the frame as it was, grid included.
TEST(VectorVolumeToFrame, RefusedCopiesLeaveTheFrame)
{
    const Shape target{false, 3, 2, 2, 4};
    struct Case
    {
        const char* name;
        std::function<VectorVolume()> volume;
        const char* message;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"width", [] { return sampleVolume({false, 4, 2, 2, 4}, 1, true); },
         "Vector-field and vector-frame have different width."},
        {"height", [] { return sampleVolume({false, 3, 1, 2, 4}, 1, true); },
         "Vector-field and vector-frame have different height."},
        {"depth", [] { return sampleVolume({false, 3, 2, 3, 4}, 1, true); }, "Depth is different"},
        {"choices", [] { return sampleVolume({false, 3, 2, 2, 2}, 1, true); }, "Different number of choices"},
        {"components", [] { return sampleVolume({true, 3, 2, 2, 4}, 1, true); }, "Frame or vector field has no Vz!"},
        {"typed scalars missing in a frame of planes", [] { return sampleVolume(Shape{false, 3, 2, 2, 4}, 1, false); },
         "Assignment not possible: Removing scalar fields of multi-plane-frames is not supported."},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FrameVectorPtr frame = makeVectorFrame(target, 0, true, true);
        const VectorVolume volume = c.volume();
        const std::string before = describeFrame(frame.get());
        const auto failure = thrown([&] { CopyVectorVolumeToFrame(volume, *frame); });
        EXPECT_FALSE(failure.kind.empty());
        EXPECT_EQ(failure.message.toStdString(), c.message);
        EXPECT_EQ(describeFrame(frame.get()), before);
    }
}

TEST(VectorVolumeFromFrame, RefusedReads)
{
    BufferPtr buffer = makeVectorBuffer({{false, 3, 2, 1, 1}, {true, 3, 2, 2, 1}}, false, false);
    EXPECT_THROW(
        {
            try
            {
                GetVectorVolume(*buffer, 2);
            }
            catch (const RTE::OutOfRangeError& e)
            {
                EXPECT_EQ(e.message(), QStringLiteral("frameIndex"));
                throw;
            }
        },
        RTE::OutOfRangeError);
    buffer->CreateFrameImage(3, 2, 1, BufferApi::DT_WORD);
    const auto failure = thrown([&] { GetVectorVolume(static_cast<const BufferApi::I_Buffer&>(*buffer), 2); });
    EXPECT_EQ(failure.kind, "VerificationFailed");
    EXPECT_EQ(failure.message, QStringLiteral("Buffer contains no vector-frame(s)"));
}
} // namespace
