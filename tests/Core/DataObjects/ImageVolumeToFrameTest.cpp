/*
 * Checks how a volume of z-planes becomes a multi-plane frame by three routes: copying into a new
 * buffer or frame, moving the volume's memory into a new frame, and copying into an existing
 * frame. Volumes come from sampleVolume, and expectPlanesOf compares the result plane by plane.
 * Equal or different addresses tell memory that was taken over from memory that was copied. Where
 * a move may empty the source, the expected values or addresses are recorded beforehand. Refusals
 * are caught through thrown, after which the tests look at the source or target for traces of a
 * partial conversion.
 */
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/ImageVolumeToFrame.h"

#include "ImageToFrameTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace DataObjects;
using namespace FrameConversionTests;
using BufferApi::I_Frame;
using BufferApi::I_FrameImage;

namespace
{
//! Plane z of the frame equals z-plane z of the volume in pixels, mask and both fields.
template <typename T>
void expectPlanesOf(const ImageVolume<T>& volume, const I_Frame& frame, bool withMask)
{
    // Sizes come first because the loop below indexes the frame with the volume's depth. A failing
    // ASSERT leaves only this helper, so the calling test still runs on.
    ASSERT_EQ((std::array{frame.GetSizeX(), frame.GetSizeY(), frame.GetSizeZ()}),
              (std::array{volume.GetWidth(), volume.GetHeight(), volume.GetDepth()}));
    ASSERT_EQ(frame.HasMask(), withMask);
    for (unsigned int z = 0; z < volume.GetDepth(); ++z)
    {
        SCOPED_TRACE(z);
        const Image<T>& plane = volume.getPlane(z);
        EXPECT_EQ(planeValues<T>(frame, PIXEL, z), pixelsOf(plane));
        if (withMask)
        {
            EXPECT_EQ(planeValues<unsigned char>(frame, MASK, z), flagsOf(plane.GetMask()));
        }
        // A volume field "Speed" is the frame component "TS:Speed". Volumes passed here need both
        // "Speed" and "Count" in each plane.
        EXPECT_EQ(planeValues<float>(frame, "TS:Speed", z), fieldValues<float>(plane.GetScalarFields(), "Speed"));
        EXPECT_EQ(planeValues<int>(frame, "TS:Count", z), fieldValues<int>(plane.GetScalarFields(), "Count"));
    }
    EXPECT_TRUE(sameScale(frame.GetScaleX(), volume.GetScaleX()));
    EXPECT_TRUE(sameScale(frame.GetScaleZ(), volume.GetScaleZ()));
    EXPECT_TRUE(sameScale(frame.GetScaleI(), volume.GetScaleI()));
    // Compared with a constant and not with the volume, so a volume whose "Speed" field has
    // another scale fails here even if it was converted correctly.
    EXPECT_TRUE(
        sameScale(frame.GetComponentScale(frame.GetComponentIndex("TS:Speed")), scale(2.0, 0.0, "m/s", "speed")));
}

// Empty fixture, needed because typed tests require a class template. The plain TEST cases named
// VolumeToFrame don't use it; typed suites get an index appended, as in VolumeToFrame/0, so the
// names don't clash.
template <typename T>
class VolumeToFrame : public ::testing::Test
{
};
TYPED_TEST_SUITE(VolumeToFrame, PixelTypes);

TYPED_TEST(VolumeToFrame, CopyHoldsEveryPlaneAndLeavesTheVolumeAlone)
{
    using T = TypeParam;
    // The last argument, 1, shows up in the attribute expected below as "image 10"; a later test
    // passes 3 and expects "image 30".
    const ImageVolume<T> volume = sampleVolume<T>(4, 3, 3, 1);
    for (const bool withMask : {false, true})
    {
        SCOPED_TRACE(withMask);
        const std::unique_ptr<BufferApi::I_Buffer> buffer = CreateBufferFromImageVolume(volume, withMask);
        // Must hold before GetFrame(0) is dereferenced.
        ASSERT_EQ(buffer->GetFrameCount(), 1u);
        expectPlanesOf(volume, *buffer->GetFrame(0), withMask);
        // Equal pixels at a different address prove a real copy.
        EXPECT_NE(planeMemory(*buffer->GetFrame(0), PIXEL, 1), volume.getPlane(1).GetRawPointer());
        EXPECT_EQ(BufferAttributes(*buffer->GetFrame(0)).attributeValue("Name").value<std::string>(), "image 10");
    }
}

TYPED_TEST(VolumeToFrame, MoveTakesEveryPlaneOverWhenAllOwnTheirMemory)
{
    using T = TypeParam;
    ImageVolume<T> volume = sampleVolume<T>(4, 3, 2, 2);
    // Copied before the move, since the volume's pixel and mask pointers are null afterwards and
    // it could no longer serve for comparison.
    const ImageVolume<T> expected(volume);
    std::vector<const void*> pixels, masks, speeds;
    for (unsigned int z = 0; z < 2; ++z)
    {
        pixels.push_back(volume.getPlane(z).GetRawPointer());
        masks.push_back(volume.getPlane(z).GetMask().GetRawPointer());
        speeds.push_back(volume.getPlane(z).GetScalarFields().template GetT<float>(QStringLiteral("Speed"))->begin());
    }
    // The cast passes the volume as an ImageVolumeVariant rvalue, so the argument's static type no
    // longer names T.
    const std::unique_ptr<BufferApi::I_Buffer> buffer =
        CreateBufferFromImageVolume(std::move(static_cast<ImageVolumeVariant&>(volume)), true);
    const I_Frame& frame = *buffer->GetFrame(0);
    expectPlanesOf(expected, frame, true);
    for (unsigned int z = 0; z < 2; ++z)
    {
        // The same address for each z means the frame keeps the volume's own blocks instead of
        // gathering the planes into new memory.
        EXPECT_EQ(planeMemory(frame, PIXEL, z), pixels[z]);
        EXPECT_EQ(planeMemory(frame, MASK, z), masks[z]);
        EXPECT_EQ(planeMemory(frame, "TS:Speed", z), speeds[z]);
        // The volume must let go of what the frame took, or both would refer to the same memory.
        EXPECT_EQ(volume.getPlane(z).GetRawPointer(), nullptr);
        EXPECT_EQ(volume.getPlane(z).GetMask().GetRawPointer(), nullptr);
    }
}

// Taking over or copying is decided separately for pixels and for fields: here the pixels are
// copied while the fields are still moved. One borrowed plane out of three is enough to have plane
// 0's pixels copied too.
TEST(VolumeToFrame, OnePlaneNotOwningItsMemoryMakesEveryPlaneOfThatKindCopied)
{
    ImageVolume<float> volume = sampleVolume<float>(3, 2, 3, 0);
    // Six values fill one 3 x 2 plane. The vector and the flag array stay owned by this test, so
    // the frame must not adopt their addresses.
    std::vector<float> foreign(6, 4.0f);
    bool foreignFlags[6] = {true, true, false, true, true, true};
    // Plane 1's pixels and mask are borrowed; the fields of every plane are owned.
    volume[1] = std::make_shared<Image<float>>(foreign.data(), foreignFlags, 3, 2);
    // The replacement plane needs plane 0's fields, because a move is refused when a later plane
    // lacks one of them.
    volume[1]->GetScalarFields() = volume.getPlane(0).GetScalarFields();
    const ImageVolume<float> expected(volume);
    const float* plane0 = volume.getPlane(0).GetRawPointer();
    const void* speed0 = volume.getPlane(0).GetScalarFields().GetT<float>(QStringLiteral("Speed"))->begin();
    const FramePtr frame(MoveImageVolumeToFrameT(std::move(volume), true));
    EXPECT_NE(planeMemory(*frame, PIXEL, 0), plane0);
    // Copied pixels stay with the volume, unlike in the test above, where the pointers become
    // null.
    EXPECT_EQ(volume.getPlane(0).GetRawPointer(), plane0);
    EXPECT_EQ(volume.getPlane(1).GetRawPointer(), foreign.data());
    EXPECT_EQ(planeValues<float>(*frame, PIXEL, 1), foreign);
    EXPECT_EQ(planeValues<unsigned char>(*frame, MASK, 1), (std::vector<unsigned char>{1, 1, 0, 1, 1, 1}));
    // The fields own their memory in every plane and are taken over.
    EXPECT_EQ(planeMemory(*frame, "TS:Speed", 0), speed0);
    // Read from the earlier copy because the volume's own fields have been taken over by now.
    EXPECT_EQ(planeValues<int>(*frame, "TS:Count", 2),
              fieldValues<int>(expected.getPlane(2).GetScalarFields(), "Count"));
}

TEST(VolumeToFrame, RefusedMoveLeavesTheVolumeAsItWas)
{
    // Plane 2 lacks plane 0's field "Count": found before any memory moves.
    ImageVolume<unsigned short> volume = sampleVolume<unsigned short>(3, 2, 3, 0);
    volume.getPlane(2).GetScalarFields().Remove(QStringLiteral("Count"));
    std::vector<const void*> pixels;
    for (unsigned int z = 0; z < 3; ++z)
        pixels.push_back(volume.getPlane(z).GetRawPointer());
    // std::move is only a cast, so the volume stays usable if the function throws before taking
    // anything. The delete matters only if the call unexpectedly returns a frame, which the caller
    // would own.
    const Thrown refusal = thrown([&] { delete MoveImageVolumeToFrameT(std::move(volume), true); });
    EXPECT_EQ(refusal.kind, "VerificationFailed");
    EXPECT_EQ(refusal.message, QStringLiteral("Scalar field 'Count' is not existing."));
    for (unsigned int z = 0; z < 3; ++z)
    {
        EXPECT_EQ(volume.getPlane(z).GetRawPointer(), pixels[z]);
        EXPECT_NE(volume.getPlane(z).GetMask().GetRawPointer(), nullptr);
    }
    EXPECT_NE(volume.getPlane(0).GetScalarFields().GetT<int>(QStringLiteral("Count"))->begin(), nullptr);

    // A field of another type in a later plane is refused alike.
    volume.getPlane(2).GetScalarFields().AddT<double>(QStringLiteral("Count"));
    // Reuses the same volume, which works only because the first refusal left it intact.
    EXPECT_EQ(thrown([&] { delete MoveImageVolumeToFrameT(std::move(volume), false); }).kind, "VerificationFailed");
    EXPECT_EQ(volume.getPlane(0).GetRawPointer(), pixels[0]);
}

// ---------------------------------------------------------------------------------------
// Copies into an existing frame

struct VolumeCopyRefusal
{
    // Becomes the end of the generated test name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    BufferApi::E_DataType frameType;
    // Sizes of the target frame; the volume copied into it is 4 x 3 x 2 in each case.
    unsigned int width, height, depth;
    const char* message;
};

// GoogleTest finds this overload by argument type and prints the name instead of the struct's raw
// bytes.
void PrintTo(const VolumeCopyRefusal& c, std::ostream* os)
{
    *os << c.name;
}

class VolumeToExistingFrameRefusal : public ::testing::TestWithParam<VolumeCopyRefusal>
{
};

TEST_P(VolumeToExistingFrameRefusal, RefusesBeforeWritingAnything)
{
    const VolumeCopyRefusal& c = GetParam();
    const ImageVolume<float> volume = sampleVolume<float>(4, 3, 2, 0);
    const FramePtr frame(BufferApi::CreateImageFrame(c.frameType, c.width, c.height, c.depth));
    const Thrown refusal = thrown([&] { CopyImageVolumeToFrame(volume, *frame); });
    EXPECT_EQ(refusal.kind, "VerificationFailed");
    EXPECT_EQ(refusal.message, QString::fromLatin1(c.message));
    // An untouched frame made with the same arguments is the reference for "nothing written".
    const FramePtr fresh(BufferApi::CreateImageFrame(c.frameType, c.width, c.height, c.depth));
    EXPECT_EQ(*frame, *fresh);
    EXPECT_TRUE(sameScale(frame->GetScaleX(), fresh->GetScaleX()));
}

// The cases also fix the order of the checks, since the earlier ones break several rules at once.
// 5 x 5 x 5 words differ in everything but report the type; 5 x 4 x 1 reports the width, 4 x 4 x 1
// the height, and 4 x 3 x 3 differs in depth alone.
INSTANTIATE_TEST_SUITE_P(
    Checks, VolumeToExistingFrameRefusal,
    ::testing::Values(VolumeCopyRefusal{"TypeBeforeSizes", BufferApi::DT_WORD, 5, 5, 5,
                                        "Pixel-plane of given frame has not the required type!"},
                      VolumeCopyRefusal{"Width", BufferApi::DT_FLOAT, 5, 4, 1,
                                        "Image volume field and image frame have different width"},
                      VolumeCopyRefusal{"Height", BufferApi::DT_FLOAT, 4, 4, 1,
                                        "Image volume field and image frame have different height"},
                      VolumeCopyRefusal{"Depth", BufferApi::DT_FLOAT, 4, 3, 3,
                                        "Image volume field and image frame have different depth"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VolumeToExistingFrame, AttributesBecomeTheVolumesAndMasksOnlyWhereTheFrameHasOne)
{
    const ImageVolume<int> volume = sampleVolume<int>(3, 2, 2, 3);
    const FramePtr frame(BufferApi::CreateImageFrame(BufferApi::DT_INT32, 3, 2, 2));
    // Set beforehand to show that the frame's attributes are replaced, not merged.
    BufferAttributes(*frame).setAV("Before", "gone");
    CopyImageVolumeToFrameT(volume, *frame);
    expectPlanesOf(volume, *frame, false);
    const BufferAttributes attributes(*frame);
    EXPECT_FALSE(attributes.contains("Before"));
    EXPECT_EQ(attributes.attributeValue("Name").value<std::string>(), "image 30");
}

TEST(VolumeToExistingFrame, ScalarFieldsAPlaneCannotTakeAreRefusedBeforeThePixels)
{
    // Plane 1 lacks "Count", which plane 0's assignment gives the two-plane frame; the
    // assignment of plane 1 would have to remove it. Nothing is written.
    ImageVolume<float> volume = sampleVolume<float>(3, 2, 2, 0);
    volume.getPlane(1).GetScalarFields().Remove(QStringLiteral("Count"));
    const FramePtr frame(BufferApi::CreateImageFrame(BufferApi::DT_FLOAT, 3, 2, 2));
    const Thrown refusal = thrown([&] { CopyImageVolumeToFrameT(volume, *frame); });
    // The kind is "Exception" here, while the other refusals checked by kind give
    // "VerificationFailed".
    EXPECT_EQ(refusal.kind, "Exception");
    EXPECT_EQ(
        refusal.message,
        QStringLiteral("Assignment not possible: Removing scalar fields of multi-plane-frames is not supported."));
    EXPECT_EQ(planeValues<float>(*frame, PIXEL, 0), std::vector<float>(6, 0.0f));
    // One component means that neither "Speed" nor "Count" was left behind by the refused copy.
    EXPECT_EQ(frame->GetComponentCount(), 1);

    // A field only a later plane has becomes a component of its own; non-Latin-1 names
    // are refused as the frame cannot store them.
    ImageVolume<float> extra = sampleVolume<float>(3, 2, 2, 0);
    extra.getPlane(1).GetScalarFields().AddT<float>(QStringLiteral("Late"));
    const FramePtr copy(CreateFrameFromImageVolumeT(extra, false));
    // Only plane 1 has "Late", so plane 0 of the new component reads as six zeros.
    EXPECT_EQ(planeValues<float>(*copy, "TS:Late", 0), std::vector<float>(6, 0.0f));
    extra.getPlane(0).GetScalarFields().AddT<float>(QString::fromUtf8("\xCE\xBC"));
    EXPECT_EQ(thrown([&] { CopyImageVolumeToFrameT(extra, *frame); }).kind, "VerificationFailed");
    // The frame was refused twice by now, so zeros here cover both attempts.
    EXPECT_EQ(planeValues<float>(*frame, PIXEL, 1), std::vector<float>(6, 0.0f));
}

TEST(VolumeToFrame, VolumeWithoutZPlanesIsRefused)
{
    ImageVolume<float> volume = sampleVolume<float>(2, 2, 1, 0);
    ImageVolume<float> taker(std::move(volume)); // leaves `volume` without z-planes
    // The error comes from looking up a plane in the emptied volume, before a frame exists to
    // delete.
    EXPECT_EQ(thrown([&] { delete MoveImageVolumeToFrameT(std::move(volume), false); }).message,
              QStringLiteral("z-plane does not exist"));
}
} // namespace
