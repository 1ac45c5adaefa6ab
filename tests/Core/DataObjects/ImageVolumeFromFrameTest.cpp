// Image volumes over all z-planes of a frame: views that share one set of scales and one
// attribute store on the frame, and take-overs that empty every plane of the frame.

#include "Core/DataObjects/ImageVolumeFromFrame.h"

#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"

#include "FrameConversionTestSupport.h"

#include <gtest/gtest.h>

using namespace DataObjects;
using namespace FrameConversionTests;

namespace
{
// The reference form of dynamic_cast throws std::bad_cast when the field's data is not double, so
// this helper serves only fields of type DT_DOUBLE, as both fields in full are.
double fieldValue(const ImageVariant& image, const char* name, unsigned int x, unsigned int y)
{
    return dynamic_cast<const ImageData<double>&>(image.GetScalarFields().Get(name)->GetData()).GetPixel(x, y);
}

const FrameContent full{.mask = true, .typedScalars = {{"Q", BufferApi::DT_DOUBLE}, {"R", BufferApi::DT_DOUBLE}}};
} // namespace

TEST(ImageVolumeFromFrame, ViewSharesScalesAndAttributesWithTheFrame)
{
    std::unique_ptr<BufferApi::I_FrameImage> frame(makeFrame(BufferApi::DT_FLOAT, 3, 2, 3, full));
    ImageVolume<float> volume = GetImageVolumeT<float>(*frame, true);
    ASSERT_EQ(volume.GetDepth(), 3u);
    EXPECT_FALSE(volume.HasOwnerShip());
    for (unsigned int z = 0; z < 3; ++z)
    {
        const Image<float>& plane = volume.getPlane(z);
        // Comparing addresses rather than values tells a view from an equal copy.
        EXPECT_EQ(static_cast<const void*>(plane.GetRawPointer()), planeMemory(*frame, "PIXEL", z));
        EXPECT_EQ(static_cast<const void*>(plane.GetMask().GetRawPointer()), planeMemory(*frame, "MASK", z));
        EXPECT_EQ(plane.GetScalarFields().GetNames(), QStringList({"Q", "R"}));
        EXPECT_EQ(fieldValue(plane, "R", 2, 1), scalarValue("R", z, 2, 1)) << "each plane its own z";
    }
    // The next lines write through the volume, and the checks then read back through the frame.
    // Voxel, mask entry, scale and attribute must each arrive there without a separate store step.
    volume.SetVoxel(1, 1, 2, 42.f);
    volume.SetMaskValid(0, 0, 2, true);
    volume.SetScaleX(Hn::LinearScale(8, 0, QStringLiteral("m"), QStringLiteral("x")));
    volume.GetAttributes().setAV("Exposure", AttributeValue(3));
    EXPECT_EQ(frame->GetPixelDouble(1, 1, 2), 42.0);
    EXPECT_TRUE(frame->GetMask(0, 0, 2));
    EXPECT_EQ(frame->GetScaleX().getUnit(), QStringLiteral("m"));
    EXPECT_EQ(volume.getPlane(2).GetScaleX().getFactor(), 8.0);
    EXPECT_EQ(BufferAttributes(*frame).attributeValue("Exposure").toString(), QStringLiteral("3"));
    EXPECT_EQ(&volume.getPlane(1).GetAttributes(), &volume.getPlane(2).GetAttributes());
}

TEST(ImageVolumeFromFrame, TakeOverEmptiesEveryPlaneOfTheFrame)
{
    auto buffer = makeBuffer(BufferApi::DT_DOUBLE, 2, 3, 2, 3, full);
    const BufferApi::I_Frame& frame = *buffer->GetFrame(1);
    // The addresses have to be noted before the take-over, because afterwards the frame answers
    // null for these planes.
    std::vector<void*> pixels;
    for (unsigned int z = 0; z < 3; ++z)
        pixels.push_back(planeMemory(frame, "PIXEL", z));
    const auto frame0 = snapshot(*buffer);
    const double scaleX = frame.GetScaleX().getFactor();

    // std::move only casts here, so the buffer object stays alive in its unique_ptr and the
    // reference frame remains usable until the reset further down.
    std::unique_ptr<ImageVolumeVariant> volume = GetImageVolume(std::move(*buffer), 1, false);
    auto& typed = dynamic_cast<ImageVolume<double>&>(*volume);
    EXPECT_TRUE(typed.HasOwnerShip());
    for (unsigned int z = 0; z < 3; ++z)
    {
        EXPECT_EQ(static_cast<void*>(typed.getPlane(z).GetRawPointer()), pixels[z]);
        for (const char* component : {"PIXEL", "MASK", "TS:Q", "TS:R"})
            EXPECT_EQ(planeMemory(frame, component, z), nullptr) << component << " " << z;
    }
    // Only the plane memory has gone: the frame still reports its depth and its four components,
    // which are the pixels, the mask and the fields Q and R.
    EXPECT_EQ(frame.GetSizeZ(), 3u);
    EXPECT_EQ(frame.GetComponentCount(), 4);
    // The buffer has two frames of equal layout, so the first half of the snapshot belongs to
    // frame 0.
    const auto after = snapshot(*buffer);
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + after.size() / 2, frame0.begin())) << "frame 0 untouched";

    // After a take-over the scales are separate, so the new factor must not show up in the frame.
    typed.SetScaleX(Hn::LinearScale(1, 0, QStringLiteral("m"), QStringLiteral("x")));
    EXPECT_EQ(frame.GetScaleX().getFactor(), scaleX);
    // The remaining reads work only if the volume holds the memory itself. From here on the
    // reference frame dangles and must not be used.
    buffer.reset();
    EXPECT_EQ(typed.GetVoxel(2, 1, 2), pixelValue(1, 2, 2, 1));
    EXPECT_EQ(fieldValue(typed.getPlane(1), "Q", 1, 1), scalarValue("Q", 1, 1, 1));
    EXPECT_EQ(typed.IsMaskValid(1, 0, 2), maskByte(2, 1, 0) != 0);
}

TEST(ImageVolumeFromFrame, MaskDemandIsCheckedBeforeAnyPlane)
{
    auto buffer = makeBuffer(BufferApi::DT_WORD, 1, 3, 2, 2);
    auto& frame = dynamic_cast<BufferApi::I_FrameImage&>(*buffer->GetFrame(0));
    const auto before = snapshot(*buffer);
    // The unary plus turns each captureless lambda into a plain function pointer. Both entries
    // then have one type, which the braced list needs.
    for (auto convert : {+[](BufferApi::I_FrameImage& f) { GetImageVolumeT<unsigned short>(f, true); },
                         +[](BufferApi::I_FrameImage& f) { GetImageVolume(std::move(f), true); }})
        EXPECT_EQ(TestSupport::thrownMessage<RTE::VerificationFailed>([&] { convert(frame); }),
                  QStringLiteral("Frame requires a mask, but has no mask."));
    // The second conversion was handed an rvalue, yet a refusal must leave its pixels in the
    // buffer.
    EXPECT_EQ(snapshot(*buffer), before);

    // Without the demand every plane has a mask of its own, valid everywhere.
    std::unique_ptr<const ImageVolumeVariant> readOnly = GetImageVolume(std::as_const(*buffer), 0);
    EXPECT_TRUE(readOnly->getPlane(1).GetMask().IsValid(2, 1));
    EXPECT_NE(&readOnly->getPlane(0).GetMask(), &readOnly->getPlane(1).GetMask());
}
