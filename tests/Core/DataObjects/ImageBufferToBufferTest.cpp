/*
 * Checks the conversion of an image buffer with several volumes into a frame buffer, both as a
 * copy and as a take-over of the pixel memory. The tests build their source, convert it, and
 * compare the planes of the new frames and the global attributes with what went in. Plane
 * addresses tell the two modes apart: a copy has new memory, a take-over has the old address in
 * the frame and null in the source. Tests that move the source therefore take their reference copy
 * or address before the conversion.
 */
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/ImageBufferToBuffer.h"

#include "ImageToFrameTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace DataObjects;
using namespace FrameConversionTests;
using BufferApi::I_Frame;
using BufferApi::I_FrameImage;

namespace
{
ImageBuffer<unsigned short> twoVolumes()
{
    std::vector<ImageVolume<unsigned short>> volumes;
    volumes.push_back(sampleVolume<unsigned short>(4, 3, 2, 1));
    volumes.push_back(sampleVolume<unsigned short>(4, 3, 2, 2));
    AttributesContainer global;
    global.setAV("Operator", "A");
    global.setAV("Run", "7");
    ImageBuffer<unsigned short> buffer(std::move(volumes), global);
    return buffer;
}

TEST(ImageBufferToBuffer, CopyMakesOneFramePerVolumeInOrderWithTheGlobalAttributes)
{
    const ImageBuffer<unsigned short> imageBuffer = twoVolumes();
    // Both mask settings convert the same const source, so the second pass also shows that the
    // first one left it usable.
    for (const bool withMask : {false, true})
    {
        const std::unique_ptr<BufferApi::I_Buffer> buffer = CreateBufferFromImageBuffer(imageBuffer, withMask);
        ASSERT_EQ(buffer->GetFrameCount(), 2u);
        for (unsigned int f = 0; f < 2; ++f)
        {
            const I_Frame& frame = *buffer->GetFrame(f);
            EXPECT_EQ(frame.GetDataType(), BufferApi::DT_WORD);
            EXPECT_EQ(frame.GetSizeZ(), 2u);
            EXPECT_EQ(frame.HasMask(), withMask);
            for (unsigned int z = 0; z < 2; ++z)
                EXPECT_EQ(planeValues<unsigned short>(frame, PIXEL, z), pixelsOf(imageBuffer.getFrame(f).getPlane(z)));
        }
        BufferAttributes global(*buffer);
        EXPECT_EQ(global.attributeValue("Operator").value<std::string>(), "A");
        EXPECT_EQ(global.attributeValue("Run").value<std::string>(), "7");
        // Writing to the new buffer's attributes must not reach the source, so the two sides need
        // separate attribute stores.
        global.setAV("Operator", "B");
        EXPECT_EQ(imageBuffer.GetGlobalAttributes().attributeValue("Operator").value<std::string>(), "A");
        EXPECT_NE(imageBuffer.getFrame(0).getPlane(0).GetRawPointer(), nullptr);
    }
}

TEST(ImageBufferToBuffer, EmptyImageBufferGivesABufferWithoutFramesThatKeepsTheAttributes)
{
    ImageBuffer<float> empty;
    empty.GetGlobalAttributes().setAV("Kept", "yes");
    // With no volume to convert, the attributes are all that is left to carry over, and asking for
    // masks must not add a frame.
    const std::unique_ptr<BufferApi::I_Buffer> buffer = CreateBufferFromImageBuffer(std::move(empty), true);
    EXPECT_EQ(buffer->GetFrameCount(), 0u);
    EXPECT_EQ(BufferAttributes(*buffer).attributeValue("Kept").value<std::string>(), "yes");
}

TEST(ImageBufferToBuffer, TakeOverHandsEveryOwnedPlaneToItsFrame)
{
    ImageBuffer<unsigned short> imageBuffer = twoVolumes();
    // Copied before the take-over, because the source planes have no pixels left to compare with
    // afterwards.
    const ImageBuffer<unsigned short> expected(imageBuffer);
    const void* memory = imageBuffer.getFrame(1).getPlane(1).GetRawPointer();
    // The cast passes the buffer as its untyped base, so the pixel type is not known from the
    // argument's static type.
    const std::unique_ptr<BufferApi::I_Buffer> buffer =
        CreateBufferFromImageBuffer(std::move(static_cast<ImageBufferVariant&>(imageBuffer)), false);
    // An equal address proves a hand-over rather than a copy; the null pointer in the source shows
    // that the plane has only one holder afterwards.
    EXPECT_EQ(planeMemory(*buffer->GetFrame(1), PIXEL, 1), memory);
    EXPECT_EQ(imageBuffer.getFrame(1).getPlane(1).GetRawPointer(), nullptr);
    EXPECT_EQ(planeValues<unsigned short>(*buffer->GetFrame(1), PIXEL, 1), pixelsOf(expected.getFrame(1).getPlane(1)));
    EXPECT_EQ(BufferAttributes(*buffer).attributeValue("Run").value<std::string>(), "7");
}

TEST(ImageBufferToBuffer, VolumeRefusedLateLeavesEveryVolumeItsMemory)
{
    // Volume 1 cannot be handed over (a plane lacks plane 0's field): volume 0 must not
    // have given its memory away to a buffer that is then destroyed.
    ImageBuffer<unsigned short> imageBuffer = twoVolumes();
    imageBuffer.getFrame(1).getPlane(1).GetScalarFields().Remove(QStringLiteral("Speed"));
    const ImageBuffer<unsigned short> before(imageBuffer);
    const void* memory = imageBuffer.getFrame(0).getPlane(0).GetRawPointer();
    const Thrown refusal = thrown([&] { CreateBufferFromImageBufferT(std::move(imageBuffer), true); });
    EXPECT_EQ(refusal.message, QStringLiteral("Scalar field 'Speed' is not existing."));
    // The address is compared and not only the values: a volume moved out and restored by copying
    // would pass the pixel checks below but fail here.
    EXPECT_EQ(imageBuffer.getFrame(0).getPlane(0).GetRawPointer(), memory);
    for (unsigned int f = 0; f < 2; ++f)
        for (unsigned int z = 0; z < 2; ++z)
        {
            EXPECT_EQ(pixelsOf(imageBuffer.getFrame(f).getPlane(z)), pixelsOf(before.getFrame(f).getPlane(z)));
            EXPECT_EQ(flagsOf(imageBuffer.getFrame(f).getPlane(z).GetMask()),
                      flagsOf(before.getFrame(f).getPlane(z).GetMask()));
        }
}

TEST(ImageBufferToBuffer, VolumeListedTwiceIsCopiedNotHandedOverTwice)
{
    // Both list entries share this one volume, so handing its planes to frame 0 would leave
    // nothing for frame 1.
    auto volume = std::make_shared<ImageVolume<float>>(sampleVolume<float>(3, 2, 2, 0));
    ImageBuffer<float> imageBuffer({volume, volume}, AttributesContainer());
    const std::unique_ptr<BufferApi::I_Buffer> buffer = CreateBufferFromImageBuffer(std::move(imageBuffer), true);
    ASSERT_EQ(buffer->GetFrameCount(), 2u);
    for (unsigned int f = 0; f < 2; ++f)
    {
        // Each frame needs memory of its own, and the shared volume must keep its pixels, which
        // serve as the reference in the next checks.
        EXPECT_NE(planeMemory(*buffer->GetFrame(f), PIXEL, 0), volume->getPlane(0).GetRawPointer());
        EXPECT_EQ(planeValues<float>(*buffer->GetFrame(f), PIXEL, 1), pixelsOf(volume->getPlane(1)));
        EXPECT_EQ(planeValues<float>(*buffer->GetFrame(f), "TS:Speed", 1),
                  fieldValues<float>(volume->getPlane(1).GetScalarFields(), "Speed"));
    }
}
} // namespace
