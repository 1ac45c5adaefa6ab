// Image buffers over whole buffers, in every pixel type; and the take-over as one
// transaction: malformed or exhausted buffers are refused and left exactly as they were.

#include "Core/DataObjects/ImageBufferFromBuffer.h"

#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/ImageDataFromBuffer.h"
#include "Core/DataObjects/ImageFromBuffer.h"
#include "Core/DataObjects/ImageVolumeFromFrame.h"
#include "Core/DataObjects/MaskFromBuffer.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"

#include "FrameConversionTestSupport.h"
#include "ImageBufferTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace DataObjects;
using namespace FrameConversionTests;

namespace
{
// Has no members; it exists so that the test below is built and run once for each type in the
// list.
template <typename T>
class ImageBufferFromBufferTyped : public testing::Test
{
};
TYPED_TEST_SUITE(ImageBufferFromBufferTyped, PixelTypes);
} // namespace

TYPED_TEST(ImageBufferFromBufferTyped, ViewAndTakeOverShowEveryValueWithoutCopying)
{
    using T = TypeParam;
    // The mask and the float field "Q" are included because a conversion has to bring along more
    // than the pixels.
    const FrameContent content{.mask = true, .typedScalars = {{"Q", BufferApi::DT_FLOAT}}};
    auto buffer = makeBuffer(BufferApi::GetDataType<T>(), 2, 3, 2, 2, content);

    // Shared by the view and the taken-over result, which must look the same apart from ownership.
    // Its fatal assertions leave only the lambda, not the whole test.
    const auto check = [&](const ImageBufferVariant& result, bool owner) {
        // A cast to a reference throws std::bad_cast on a wrong pixel type, so the test fails here
        // rather than reading foreign memory.
        const auto& typed = dynamic_cast<const ImageBuffer<T>&>(result);
        ASSERT_EQ(typed.getFrameCount(), 2u);
        EXPECT_EQ(typed.GetGlobalAttributes().attributeValue("Source"), AttributeValue("camera"));
        for (unsigned int f = 0; f < 2; ++f)
        {
            const ImageVolume<T>& volume = typed.getFrame(f);
            ASSERT_EQ(volume.GetDepth(), 2u);
            EXPECT_EQ(volume.HasOwnerShip(), owner);
            // The factor is 2 in frame 0 and 3 in frame 1, which would reveal a scale taken from
            // the wrong frame.
            EXPECT_EQ(volume.GetScaleX().getFactor(), 2.0 + f);
            EXPECT_EQ(volume.GetAttributes().attributeValue("FrameNumber").toString(), QString::number(f));
            for (unsigned int z = 0; z < 2; ++z)
            {
                const auto field = volume.getPlane(z).GetScalarFields().Get("Q");
                for (unsigned int y = 0; y < 2; ++y)
                    for (unsigned int x = 0; x < 3; ++x)
                    {
                        // The helper takes frame, plane, x, y; the volume takes x, y, plane.
                        EXPECT_EQ(volume.GetVoxel(x, y, z), T(pixelValue(f, z, x, y)));
                        EXPECT_EQ(volume.IsMaskValid(x, y, z), maskByte(z, x, y) != 0);
                        // The expected scalar depends on plane and position but not on the frame,
                        // so both frames hold the same field.
                        EXPECT_EQ(dynamic_cast<const ImageData<float>&>(field->GetData()).GetPixel(x, y),
                                  float(scalarValue("Q", z, x, y)));
                    }
            }
        }
    };

    // The plane addresses before any conversion, frame by frame and plane by plane. pixelsOf walks
    // in the same order, so comparing the two lists proves that nothing was copied or swapped.
    std::vector<const void*> memory;
    for (unsigned int f = 0; f < 2; ++f)
        for (unsigned int z = 0; z < 2; ++z)
            memory.push_back(planeMemory(*buffer, f, "PIXEL", z));
    const auto pixelsOf = [](const ImageBufferVariant& result) {
        const auto& typed = dynamic_cast<const ImageBuffer<T>&>(result);
        std::vector<const void*> pointers;
        for (unsigned int f = 0; f < typed.getFrameCount(); ++f)
            for (const auto& plane : typed.getFrame(f))
                pointers.push_back(plane->GetRawPointer());
        return pointers;
    };

    {
        const std::unique_ptr<ImageBufferVariant> view = GetImageBuffer(*buffer, true);
        check(*view, false);
        EXPECT_EQ(pixelsOf(*view), memory);
        const std::unique_ptr<const ImageBufferVariant> readOnly = GetImageBuffer(std::as_const(*buffer));
        EXPECT_EQ(pixelsOf(*readOnly), memory);
        // A view shares its attributes with the buffer, so an edit shows up there; after the
        // take-over further down the opposite holds.
        view->GetGlobalAttributes().setAV("Source", AttributeValue("edited"));
        EXPECT_EQ(BufferAttributes(*buffer).attributeValue("Source"), AttributeValue("edited"));
        // Put back because the take-over reads this attribute and the final check expects
        // "camera".
        view->GetGlobalAttributes().setAV("Source", AttributeValue("camera"));
    }

    const std::unique_ptr<ImageBufferVariant> taken = GetImageBuffer(std::move(*buffer), false);
    EXPECT_EQ(pixelsOf(*taken), memory);
    // Taking over moves the memory out of the planes but leaves the frames in the buffer, which
    // can still be asked for their count.
    EXPECT_EQ(buffer->GetFrameCount(), 2u);
    taken->GetGlobalAttributes().setAV("Source", AttributeValue("edited"));
    EXPECT_EQ(BufferAttributes(*buffer).attributeValue("Source"), AttributeValue("camera"));
    taken->GetGlobalAttributes().setAV("Source", AttributeValue("camera"));
    // The buffer goes before the last check, so the values must come from memory that the images
    // now own.
    buffer.reset();
    check(*taken, true);
}

TEST(ImageBufferFromBuffer, FramesOfOneTypeAndDifferentSizesMakeVolumesOfTheirOwnSizes)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    buffer->AddFrame(makeFrame(BufferApi::DT_FLOAT, 3, 2, 1));
    // Width, height and depth all differ from frame 0, so a size taken once from the first frame
    // would fail.
    buffer->AddFrame(makeFrame(BufferApi::DT_FLOAT, 2, 3, 2, {}, 1));
    ImageBuffer<float> images = GetImageBufferT<float>(std::move(*buffer), false);
    EXPECT_EQ(TestSupport::dims(images.getFrame(0).GetSize()), (std::array<unsigned int, 3>{3, 2, 1}));
    EXPECT_EQ(TestSupport::dims(images.getFrame(1).GetSize()), (std::array<unsigned int, 3>{2, 3, 2}));
}

TEST(ImageBufferFromBuffer, PlanesSharingABlockHandOverCopiesAndTheOthersKeepTheBlock)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    // Creates the three frames together; their planes lie in one block, which cannot be given away
    // piece by piece.
    ASSERT_TRUE(buffer->CreateMultiFrameImage(3, 2, BufferApi::DT_WORD, 3));
    for (unsigned int f = 0; f < 3; ++f)
        numberFrame(*buffer->GetFrame(f), f);
    void* frame0 = planeMemory(*buffer, 0, "PIXEL", 0);
    void* frame1 = planeMemory(*buffer, 1, "PIXEL", 0);
    void* frame2 = planeMemory(*buffer, 2, "PIXEL", 0);

    ImageVolume<unsigned short> volume = GetImageVolumeT<unsigned short>(std::move(*buffer), 1, false);
    // Only frame 1 is taken, so its pixels arrive in new memory while frames 0 and 2 stay at their
    // addresses.
    EXPECT_NE(static_cast<void*>(volume.getPlane(0).GetRawPointer()), frame1);
    EXPECT_EQ(volume.GetVoxel(2, 1, 0), pixelValue(1, 0, 2, 1));
    EXPECT_EQ(planeMemory(*buffer, 0, "PIXEL", 0), frame0);
    EXPECT_EQ(planeMemory(*buffer, 2, "PIXEL", 0), frame2);
    EXPECT_EQ(imageFrame(*buffer, 2).GetPixelDouble(2, 1, 0), pixelValue(2, 0, 2, 1));
}

namespace
{
//! A buffer to convert, damaged in one place, and the conversion that must refuse it.
struct BadInput
{
    // Also becomes part of the test name, so it may hold only letters, digits and underscores.
    const char* name;
    // A function rather than a finished buffer, so each test damages a fresh one and none is built
    // while the table is set up.
    std::function<std::unique_ptr<BufferApi::I_Buffer>()> make;
    std::function<void(BufferApi::I_Buffer&)> convert;
    bool verification; //!< RTE::VerificationFailed, otherwise RTE::Exception itself
    // Compared as a whole, which shows that the intended check refused the buffer and not an
    // earlier one.
    const char* message;
    bool samePlaces = true; //!< false: the planes hold the same values, in new memory
};

// GoogleTest finds this overload by the argument type and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const BadInput& c, std::ostream* os)
{
    *os << c.name;
}

const FrameContent withMask{.mask = true, .typedScalars = {{"Q", BufferApi::DT_FLOAT}}};

// The intact starting point for most cases: three float frames of 3 x 2 pixels and 2 planes.
// Damage is often placed in frame 2, so a conversion that checked and took frame by frame would
// already have emptied frames 0 and 1.
std::unique_ptr<BufferApi::I_Buffer> threeFrames()
{
    return makeBuffer(BufferApi::DT_FLOAT, 3, 3, 2, 2, withMask);
}

// The false means that a mask is not demanded, so frames without one are not refused for that
// reason.
void takeBuffer(BufferApi::I_Buffer& buffer)
{
    GetImageBuffer(std::move(buffer), false);
}

const BadInput badInputs[] = {
    {"MixedPixelTypes",
     [] {
         auto buffer = threeFrames();
         buffer->ReplaceFrame(2, makeFrame(BufferApi::DT_DOUBLE, 3, 2, 2, withMask, 2));
         return buffer;
     },
     takeBuffer, true, "Pixel-plane of given frame has not the required type"},
    {"VectorFrameAtIndex1",
     [] {
         // Frame 0 is a valid image, so the wrong kind of frame is met only at index 1.
         auto buffer = makeBuffer(BufferApi::DT_FLOAT, 1, 3, 2, 2, withMask);
         buffer->CreateFrameVector2C(3, 2, 1, 1, BufferApi::DT_FLOAT, 1, 1, 1);
         return buffer;
     },
     takeBuffer, true, "Frame of buffer is not from type image!"},
    {"RgbFrame0",
     [] {
         std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
         buffer->CreateFrameRGB32(3, 2, 1);
         buffer->AddFrame(makeFrame(BufferApi::DT_FLOAT, 3, 2, 1));
         return buffer;
     },
     takeBuffer, false, "RGB ImageBuffer is not supported."},
    {"BoolMaskPlane",
     [] {
         auto buffer = threeFrames();
         // Only the second mask plane of the last frame is retyped; checking just the first plane
         // of a mask would miss it.
         replacePlane<RetypedPlane, unsigned char>(*buffer->GetFrame(2), "MASK", 1).retype(BufferApi::DT_UNKNOWN);
         return buffer;
     },
     takeBuffer, true, "plane type cannot be mapped onto a bool array"},
    {"FloatMaskPlane",
     [] {
         auto buffer = threeFrames();
         replacePlane<RetypedPlane, unsigned char>(*buffer->GetFrame(1), "MASK", 0).retype(BufferApi::DT_FLOAT);
         return buffer;
     },
     [](BufferApi::I_Buffer& buffer) { GetImageVolumeT<float>(std::move(buffer), 1, false); }, true,
     "plane type cannot be mapped onto a bool array"},
    {"RgbTypedScalar",
     [] {
         auto buffer = threeFrames();
         // The "TS:" prefix makes the component a typed scalar field; the pixels and the mask stay
         // valid.
         buffer->GetFrame(2)->AddComponent("TS:Colour", BufferApi::DT_RGB, {});
         return buffer;
     },
     takeBuffer, false, "RGB scalar field is not supported."},
    {"PixelPlaneTakenBefore",
     [] {
         auto buffer = threeFrames();
         // Takes one plane out beforehand and drops the result, which leaves that plane without
         // memory. The snapshot is made after this step, so the empty plane belongs to the state
         // to be kept.
         GetImageDataT<float>(std::move(imageFrame(*buffer, 2)), 1);
         return buffer;
     },
     takeBuffer, true, "data-pointer is null"},
    {"MaskPlaneTakenBefore",
     [] {
         auto buffer = threeFrames();
         Private::MoveOrCreateMask(std::move(*buffer->GetFrame(1)), 1, false);
         return buffer;
     },
     [](BufferApi::I_Buffer& buffer) { GetImage(std::move(buffer), 1, 1, false); }, true, "data-pointer is null"},
    {"TypedScalarPlaneTakenBefore",
     [] {
         auto buffer = threeFrames();
         GetImageDataFromTypedScalarT<float>(std::move(*buffer->GetFrame(2)), "Q", 0);
         return buffer;
     },
     takeBuffer, true, "data-pointer is null"},
    {"MaskDemandedOfAFrameWithout",
     [] {
         auto buffer = threeFrames();
         // The fourth frame is the only one without a mask; the first three would meet the demand.
         buffer->AddFrame(makeFrame(BufferApi::DT_FLOAT, 3, 2, 2, {}, 3));
         return buffer;
     },
     [](BufferApi::I_Buffer& buffer) { GetImageBuffer(std::move(buffer), true); }, true,
     "Frame requires a mask, but has no mask."},
    // A release that fails after others succeeded: the memory goes back to its planes.
    {"ReleaseFailsInTheLastFrame",
     [] {
         auto buffer = threeFrames();
         // The plane is well-formed and passes the checks made in advance; it fails only when its
         // memory is to be released. It is the last of the six pixel planes.
         replacePlane<UnreleasablePlane<float>, float>(*buffer->GetFrame(2), "PIXEL", 1);
         return buffer;
     },
     takeBuffer, false, "Not enough free memory available."},
    {"ReleaseFailsInASharedBlock",
     [] {
         std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
         buffer->CreateMultiFrameImage(3, 2, BufferApi::DT_FLOAT, 3);
         for (unsigned int f = 0; f < 3; ++f)
             fillFrame(*buffer->GetFrame(f), f, withMask);
         // The other planes share a block, so keeping their values may cost them their old place.
         // The false at the end of this case therefore limits the comparison to the contents.
         replacePlane<UnreleasablePlane<float>, float>(*buffer->GetFrame(2), "PIXEL", 0);
         return buffer;
     },
     takeBuffer, false, "Not enough free memory available.", false},
};

class ImageBufferTakeOverRefusal : public testing::TestWithParam<BadInput>
{
};
} // namespace

TEST_P(ImageBufferTakeOverRefusal, LeavesTheBufferAsItWas)
{
    const BadInput& c = GetParam();
    std::unique_ptr<BufferApi::I_Buffer> buffer = c.make();
    // Made after the damage and before the conversion, so it describes exactly the state that must
    // survive.
    const auto before = snapshot(*buffer);
    // Stays empty if nothing is thrown, and an empty optional never equals the expected message,
    // so a missing refusal fails too.
    std::optional<QString> message;
    bool verification = false;
    try
    {
        c.convert(*buffer);
    }
    catch (const RTE::Exception& e)
    {
        message = e.message();
        // Both kinds arrive through the base class reference; the cast tells the derived class
        // from the rest.
        verification = dynamic_cast<const RTE::VerificationFailed*>(&e) != nullptr;
    }
    EXPECT_EQ(message, QString(c.message));
    EXPECT_EQ(verification, c.verification);
    // A snapshot includes where the planes lie; contents reduces it to the values for the case in
    // which the memory may move.
    if (c.samePlaces)
        EXPECT_EQ(snapshot(*buffer), before);
    else
        EXPECT_EQ(contents(snapshot(*buffer)), contents(before));
}

INSTANTIATE_TEST_SUITE_P(BadInput, ImageBufferTakeOverRefusal, testing::ValuesIn(badInputs),
                         [](const testing::TestParamInfo<BadInput>& info) { return info.param.name; });
