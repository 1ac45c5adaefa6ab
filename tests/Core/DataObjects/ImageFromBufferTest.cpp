// Images over one z-plane of a frame: views that write back to the frame, take-overs
// that move pixel, mask and typed-scalar memory out of it, and masks attached on demand.

#include "Core/DataObjects/ImageFromBuffer.h"

#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"

#include "FrameConversionTestSupport.h"

#include <gtest/gtest.h>

using namespace DataObjects;
using namespace FrameConversionTests;

namespace
{
// Address of a float field's values, for comparison with planeMemory. The reference form of
// dynamic_cast throws std::bad_cast when the field holds another type, so this serves float fields
// only.
const void* fieldMemory(const ImageVariant& image, const char* name)
{
    const auto field = image.GetScalarFields().Get(name);
    return dynamic_cast<const ImageData<float>&>(field->GetData()).GetRawPointer();
}

// A frame made with this has a mask and a float typed scalar "Q", which the tests look up in the
// frame under the component name "TS:Q".
const FrameContent full{.mask = true, .typedScalars = {{"Q", BufferApi::DT_FLOAT}}};
} // namespace

TEST(ImageFromBuffer, ViewWritesEveryChangeIntoTheFrame)
{
    auto buffer = makeBuffer(BufferApi::DT_FLOAT, 1, 3, 2, 3, full);
    auto& frame = dynamic_cast<BufferApi::I_FrameImage&>(*buffer->GetFrame(0));
    {
        // The view lives in an inner block. The checks after it read the frame alone, so they see
        // just what had arrived there by the time the view was destroyed.
        Image<float> image = GetImageT<float>(*buffer, 0, 1, true);
        EXPECT_EQ(static_cast<void*>(image.GetRawPointer()), planeMemory(frame, "PIXEL", 1));
        EXPECT_EQ(static_cast<void*>(image.GetMask().GetRawPointer()), planeMemory(frame, "MASK", 1));
        EXPECT_EQ(fieldMemory(image, "Q"), planeMemory(frame, "TS:Q", 1));
        EXPECT_FALSE(image.GetImageData().HasOwnerShip());
        EXPECT_EQ(image.GetPixel(2, 1), float(pixelValue(0, 1, 2, 1)));
        EXPECT_EQ(scaleValues(image.GetScaleX()), scaleValues(frame.GetScaleX()));

        image.SetPixel(2, 1, -5.f);
        image.SetMaskValid(0, 0, true);
        image.GetScaleX().setFactor(11);
        // The image's intensity scale corresponds to the scale of the frame's PIXEL component,
        // where the offset is read back below.
        image.GetScaleI().setOffset(-7);
        image.GetAttributes().setAV("Exposure", AttributeValue(12));
    }
    EXPECT_EQ(frame.GetPixelDouble(2, 1, 1), -5.0);
    EXPECT_TRUE(frame.GetMask(0, 0, 1));
    EXPECT_EQ(frame.GetScaleX().getFactor(), 11.0);
    EXPECT_EQ(frame.GetComponent("PIXEL")->GetScale().getOffset(), -7.0);
    EXPECT_EQ(BufferAttributes(frame).attributeValue("Exposure").toString(), QStringLiteral("12"));
    EXPECT_NE(planeMemory(frame, "PIXEL", 1), nullptr) << "destroying the view leaves the frame's memory";
}

TEST(ImageFromBuffer, ViewOfFrameWithoutMaskIsValidEverywhereAndLeavesTheFrameWithoutMask)
{
    std::unique_ptr<BufferApi::I_FrameImage> frame(makeFrame(BufferApi::DT_WORD, 3, 2, 1));
    // std::as_const selects the overload for a const frame; both views still point at the same
    // pixels.
    const Image<unsigned short> readOnly = GetImageT<unsigned short>(std::as_const(*frame), 0);
    Image<unsigned short> image = GetImageT<unsigned short>(frame.get(), 0, false);
    for (unsigned int y = 0; y < 2; ++y)
        for (unsigned int x = 0; x < 3; ++x)
            EXPECT_TRUE(image.IsMaskValid(x, y) && readOnly.IsMaskValid(x, y));
    EXPECT_EQ(readOnly.GetRawPointer(), image.GetRawPointer());
    // The all-valid mask belongs to the image, so this edit must not give the frame a mask.
    image.SetMaskValid(1, 1, false);
    EXPECT_FALSE(frame->HasMask());
}

TEST(ImageFromBuffer, TakeOverMovesPlaneMemoryAndCopiesScalesAndAttributes)
{
    auto buffer = makeBuffer(BufferApi::DT_FLOAT, 1, 3, 2, 2, full);
    auto& frame = dynamic_cast<BufferApi::I_FrameImage&>(*buffer->GetFrame(0));
    // Addresses have to be noted now, since the frame's pointers for plane 0 are null after the
    // take-over.
    void* pixels = planeMemory(frame, "PIXEL", 0);
    void* mask = planeMemory(frame, "MASK", 0);
    void* field = planeMemory(frame, "TS:Q", 0);
    // Plane 1 must keep its three addresses: taking plane 0 affects that plane alone.
    const auto plane1 =
        std::make_tuple(planeMemory(frame, "PIXEL", 1), planeMemory(frame, "MASK", 1), planeMemory(frame, "TS:Q", 1));
    const auto scaleX = scaleValues(frame.GetScaleX());

    // std::move only casts here; the buffer and its frame stay alive without the memory of plane
    // 0, which is why frame can still be used below.
    std::unique_ptr<ImageVariant> image = GetImage(std::move(*buffer), 0, 0, true);
    auto& typed = dynamic_cast<Image<float>&>(*image);
    EXPECT_EQ(static_cast<void*>(typed.GetRawPointer()), pixels);
    EXPECT_EQ(static_cast<void*>(typed.GetMask().GetRawPointer()), mask);
    EXPECT_EQ(fieldMemory(typed, "Q"), field);
    EXPECT_TRUE(typed.GetImageData().HasOwnerShip());
    EXPECT_TRUE(typed.GetMask().HasOwnerShip());
    for (const char* component : {"PIXEL", "MASK", "TS:Q"})
        EXPECT_EQ(planeMemory(frame, component, 0), nullptr) << component;
    EXPECT_EQ(
        std::make_tuple(planeMemory(frame, "PIXEL", 1), planeMemory(frame, "MASK", 1), planeMemory(frame, "TS:Q", 1)),
        plane1);
    EXPECT_EQ(scaleValues(typed.GetScaleX()), scaleX);
    EXPECT_EQ(scaleValues(typed.GetScalarFields().Get("Q")->GetScaleI()),
              scaleValues(frame.GetComponent("TS:Q")->GetScale()));
    EXPECT_EQ(typed.GetAttributes().attributeValue("FrameNumber").toString(), QStringLiteral("0"));

    // Scales and attributes, unlike the memory, were copied, so edits no longer reach the frame as
    // they do with a view.
    typed.GetScaleX().setFactor(99);
    typed.GetAttributes().setAV("FrameNumber", AttributeValue(5));
    EXPECT_EQ(scaleValues(frame.GetScaleX()), scaleX);
    EXPECT_EQ(BufferAttributes(frame).attributeValue("FrameNumber").toString(), QStringLiteral("0"));

    // The buffer takes its frame with it, so the frame reference must not be used from here on.
    buffer.reset();
    EXPECT_EQ(typed.GetPixel(1, 1), float(pixelValue(0, 0, 1, 1))) << "the image outlives the buffer";
    EXPECT_EQ(typed.IsMaskValid(1, 0), maskByte(0, 1, 0) != 0);
}

TEST(ImageFromBuffer, TakeOverOfFrameWithoutMaskGivesAllValidAndHonoursTheMaskDemand)
{
    std::unique_ptr<BufferApi::I_FrameImage> frame(makeFrame(BufferApi::DT_INT32, 3, 2, 1));
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    // Taken before release() empties the unique_ptr; the buffer owns the frame afterwards.
    BufferApi::I_FrameImage& held = *frame;
    buffer->AddFrame(frame.release());
    const auto before = snapshot(*buffer);
    // The refusal has to come before anything is taken out: the snapshot is unchanged and the same
    // frame still serves the take-over without the demand.
    EXPECT_EQ(TestSupport::thrownMessage<RTE::VerificationFailed>([&] { GetImageT<int>(std::move(held), 0, true); }),
              QStringLiteral("Frame requires a mask, but has no mask."));
    EXPECT_EQ(snapshot(*buffer), before);

    Image<int> image = GetImageT<int>(std::move(held), 0, false);
    EXPECT_FALSE(image.IsMaskSpawned()) << "the all-valid mask is made when first used";
    EXPECT_TRUE(image.IsMaskValid(2, 1));
}

TEST(ImageFromBuffer, AttachMaskAndGetImageEditsTheFramesMask)
{
    std::unique_ptr<BufferApi::I_FrameImage> frame(makeFrame(BufferApi::DT_BYTE, 3, 2, 2));
    // Differs from GetImageT, which leaves a frame without mask as it is: here the frame gets a
    // real mask, and the image edits it in place.
    std::unique_ptr<ImageVariant> image = AttachMaskAndGetImage(frame.get(), 1);
    ASSERT_TRUE(frame->HasMask());
    EXPECT_FALSE(image->GetMask().IsValid(0, 0)) << "a new mask starts invalid";
    EXPECT_EQ(static_cast<void*>(image->GetMask().GetRawPointer()), planeMemory(*frame, "MASK", 1));
    image->GetMask().SetValid(2, 1, true);
    EXPECT_TRUE(frame->GetMask(2, 1, 1));

    // A frame that has a mask keeps it.
    std::unique_ptr<ImageVariant> again = AttachMaskAndGetImage(frame.get(), 1);
    // A mask made afresh would fail the first check, since it would start invalid; one reset to
    // valid would fail the second.
    EXPECT_TRUE(again->GetMask().IsValid(2, 1));
    EXPECT_FALSE(again->GetMask().IsValid(1, 1));
}
