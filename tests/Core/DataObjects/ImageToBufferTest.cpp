/*
 * Checks how images and bare pixel data are copied into buffer frames: new ones, planes of
 * existing ones and typed scalars. Sample images with numbered pixels, a mask pattern and own
 * scales go in, and planeValues reads the stored planes back for comparison. Refused copies run
 * inside thrown, which turns the exception into a kind and a message, and the frame is then
 * checked for leftovers of the attempt. Calls ending in T know the pixel type at compile time; the
 * others find it at run time, which CodedData provokes with codes that fit no pixel type.
 */
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/ImageToBuffer.h"
#include "Core/DataObjects/ScalarFieldsOnFrame.h"

#include "ImageToFrameTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace DataObjects;
using namespace FrameConversionTests;
using BufferApi::I_Frame;
using BufferApi::I_FrameImage;

namespace
{
// Empty on purpose: it only carries the pixel type, and every typed test below is run once for
// each entry of PixelTypes.
template <typename T>
class ImageToFrameCopy : public ::testing::Test
{
};
TYPED_TEST_SUITE(ImageToFrameCopy, PixelTypes);

TYPED_TEST(ImageToFrameCopy, NewFrameHoldsCopiesOfEverythingTheImageCarries)
{
    using T = TypeParam;
    // Seed 1 gives pixel i the value (7i + 13) % 97 + 1, so the plane starts 14, 21, 28. Results
    // stay between 1 and 97 and are therefore exact in each pixel type; pixels 0, 3, 6, 9 and 12
    // are invalid in the mask.
    const Image<T> image = sampleImage<T>(5, 3, 1);
    for (const bool withMask : {false, true})
    {
        SCOPED_TRACE(withMask);
        // The function returns a raw pointer that the caller owns; FramePtr releases it at the end
        // of each round.
        const FramePtr frame(CreateFrameFromImageT(image, withMask));
        EXPECT_EQ(frame->GetDataType(), BufferApi::GetDataType<T>());
        // The code is derived from a value of T here, and must agree with the one the buffer
        // library gives for the same type.
        EXPECT_EQ(GetImageDataTypeT(T()), BufferApi::GetDataType<T>());
        EXPECT_EQ((std::array{frame->GetSizeX(), frame->GetSizeY(), frame->GetSizeZ()}), (std::array{5u, 3u, 1u}));
        EXPECT_EQ(planeValues<T>(*frame, PIXEL, 0), pixelsOf(image));
        // Equal values could also come from a frame that borrows the image's memory; different
        // addresses show that the pixels were copied.
        EXPECT_NE(planeMemory(*frame, PIXEL, 0), image.GetRawPointer());
        // The mask is made only on request, although the image has one in both rounds. The
        // assertion stops the round before a missing mask plane is read.
        ASSERT_EQ(frame->HasMask(), withMask);
        if (withMask)
        {
            EXPECT_EQ(planeValues<unsigned char>(*frame, MASK, 0), flagsOf(image.GetMask()));
        }
        EXPECT_TRUE(sameScale(frame->GetScaleX(), image.GetScaleX()));
        EXPECT_TRUE(sameScale(frame->GetScaleY(), image.GetScaleY()));
        EXPECT_TRUE(sameScale(frame->GetScaleZ(), image.GetScaleZ()));
        EXPECT_TRUE(sameScale(frame->GetScaleI(), image.GetScaleI()));
        EXPECT_EQ(BufferAttributes(*frame).attributeValue("Name").value<std::string>(), "image 1");
        // Scalar fields arrive as components named with the prefix "TS:", each keeping its own
        // element type whatever the pixel type T is.
        EXPECT_EQ(frame->GetComponentType(frame->GetComponentIndex("TS:Speed")), BufferApi::DT_FLOAT);
        EXPECT_EQ(frame->GetComponentType(frame->GetComponentIndex("TS:Count")), BufferApi::DT_INT32);
        EXPECT_EQ(planeValues<float>(*frame, "TS:Speed", 0), fieldValues<float>(image.GetScalarFields(), "Speed"));
        EXPECT_EQ(planeValues<int>(*frame, "TS:Count", 0), fieldValues<int>(image.GetScalarFields(), "Count"));
        // A field has an intensity scale of its own, separate from that of the image, and it must
        // end up on the component made for that field.
        EXPECT_TRUE(
            sameScale(frame->GetComponentScale(frame->GetComponentIndex("TS:Speed")), scale(2.0, 0.0, "m/s", "speed")));
    }
}

TYPED_TEST(ImageToFrameCopy, BufferOfOneFrameThroughTheUntypedForms)
{
    using T = TypeParam;
    const Image<T> image = sampleImage<T>(4, 2, 2);
    // Through the base reference the static type T is gone, so the calls below have to pick the
    // pixel type from the object itself.
    const ImageVariant& variant = image;
    EXPECT_EQ(GetImageDataType(variant), BufferApi::GetDataType<T>());
    // The cast selects the form for pixel storage alone, which must report the same code as the
    // form for the whole image.
    EXPECT_EQ(GetImageDataType(static_cast<const ImageDataVariant&>(image.GetImageData())),
              BufferApi::GetDataType<T>());
    const std::unique_ptr<BufferApi::I_Buffer> buffer = CreateBufferFromImage(variant, true);
    ASSERT_EQ(buffer->GetFrameCount(), 1u);
    // The image does have a "Name" attribute, but it is not put on the buffer that wraps the
    // frame.
    EXPECT_TRUE(buffer->GetAttributes().empty());
    // GetFrame hands out the general frame interface; the cast proves that the frame inside is an
    // image frame, and the assertion guards the dereferences after it.
    const auto* frame = dynamic_cast<const I_FrameImage*>(buffer->GetFrame(0));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(planeValues<T>(*frame, PIXEL, 0), pixelsOf(image));
    EXPECT_EQ(planeValues<unsigned char>(*frame, MASK, 0), flagsOf(image.GetMask()));

    // Pixel data alone: no mask, no typed scalars, the scales of a new frame.
    const std::unique_ptr<BufferApi::I_Buffer> bare = CreateBufferFromImageData(image.GetImageData());
    const I_Frame* plain = bare->GetFrame(0);
    // A newly created frame of the same type and size serves as the reference for default scales,
    // so the test need not repeat their numbers.
    const FramePtr fresh(BufferApi::CreateImageFrame(BufferApi::GetDataType<T>(), 4, 2, 1));
    EXPECT_EQ(planeValues<T>(*plain, PIXEL, 0), pixelsOf(image));
    EXPECT_FALSE(plain->HasMask());
    // The pixel component is the only one: a mask or a typed scalar would raise the count.
    EXPECT_EQ(plain->GetComponentCount(), 1);
    EXPECT_TRUE(sameScale(plain->GetScaleX(), fresh->GetScaleX()));
    EXPECT_TRUE(sameScale(plain->GetScaleI(), fresh->GetScaleI()));
}

TEST(ImageToFrameCopy, ChangesAfterTheCopyReachNeitherSide)
{
    // With seed 0, pixel 0 is 1 and mask flag 1 is valid, since only indexes divisible by 3 are
    // invalid. The edits below change exactly these, so a frame sharing memory with the image
    // would show 99 and 0.
    Image<float> image = sampleImage<float>(3, 2, 0);
    const FramePtr frame(CreateFrameFromImageT(image, true));
    image.SetScaleX(scale(9.0, 9.0, "km", "changed"));
    image[0ul] = 99.0f;
    image.SetMaskValid(1, 0, false);
    // The opposite direction: the image must keep its Y factor of 0.25 when the frame's scale is
    // replaced.
    frame->SetScaleY(scale(7.0, 7.0, "nm", "frame"));
    EXPECT_EQ(frame->GetScaleX().getFactor(), 0.5);
    EXPECT_NE(planeValues<float>(*frame, PIXEL, 0)[0], 99.0f);
    EXPECT_EQ(planeValues<unsigned char>(*frame, MASK, 0)[1], 1);
    EXPECT_EQ(image.GetScaleY().getFactor(), 0.25);
}

// ---------------------------------------------------------------------------------------
// Copies into existing frames

struct PlaneCopyRefusal
{
    // Used both as the suffix of the generated test and as its printed form, so it has to be
    // unique and made of characters allowed in a test name.
    const char* name;
    // Size of the source image; the destination frame is always 4 x 3 with 2 planes, so a row
    // matches only with 4 and 3.
    unsigned int width;
    unsigned int height;
    // Type of the destination frame. The source is always float, so DT_FLOAT is the matching
    // value.
    BufferApi::E_DataType frameType;
    // Destination plane; with a depth of 2 only 0 and 1 exist.
    unsigned int z;
    const char* message;
};

// Found by GoogleTest through argument lookup; without it a failing case would be printed as raw
// bytes instead of its name.
void PrintTo(const PlaneCopyRefusal& c, std::ostream* os)
{
    *os << c.name;
}

class ImageDataToFrameRefusal : public ::testing::TestWithParam<PlaneCopyRefusal>
{
};

TEST_P(ImageDataToFrameRefusal, RefusesBeforeWritingAnything)
{
    const PlaneCopyRefusal& c = GetParam();
    const FramePtr frame(BufferApi::CreateImageFrame(c.frameType, 4, 3, 2));
    // The source is 5 everywhere, not 0, so that a write into the new frame would make it differ
    // from a fresh one.
    const ImageData<float> data(c.width, c.height, 5.0f);
    const Image<float> image(ImageData<float>(data), Mask(c.width, c.height, true));
    const Thrown dataCopy = thrown([&] { CopyImageDataToFrameT(data, *frame, c.z); });
    EXPECT_EQ(dataCopy.kind, "VerificationFailed");
    EXPECT_EQ(dataCopy.message, QString::fromLatin1(c.message));
    // The whole-image form must fail with the same message. It uses the same frame as the call
    // above, so the comparison below covers both attempts.
    const Thrown imageCopy = thrown([&] { CopyImageToFrameT(image, *frame, c.z); });
    EXPECT_EQ(imageCopy.message, QString::fromLatin1(c.message));
    // Nothing written, the scales neither.
    const FramePtr fresh(BufferApi::CreateImageFrame(c.frameType, 4, 3, 2));
    EXPECT_EQ(*frame, *fresh);
    EXPECT_TRUE(sameScale(frame->GetScaleX(), fresh->GetScaleX()));
}

// Some rows break several conditions at once to fix the order of the checks: plane, then size,
// then type. PlaneCheckedBeforeSize has plane 2 of 2, 8 x 6 instead of 4 x 3 and the wrong type,
// yet must report the plane. Messages are compared in full, so rewording one in the conversion
// means changing it here too.
INSTANTIATE_TEST_SUITE_P(Checks, ImageDataToFrameRefusal,
                         ::testing::Values(PlaneCopyRefusal{"PlaneBeyondTheDepth", 4, 3, BufferApi::DT_FLOAT, 2,
                                                            "Invalid destination plane."},
                                           PlaneCopyRefusal{"PlaneCheckedBeforeSize", 8, 6, BufferApi::DT_WORD, 2,
                                                            "Invalid destination plane."},
                                           PlaneCopyRefusal{"OtherWidth", 8, 3, BufferApi::DT_FLOAT, 0,
                                                            "Size of image and image plane must be equal."},
                                           PlaneCopyRefusal{"SizeCheckedBeforeType", 4, 6, BufferApi::DT_WORD, 1,
                                                            "Size of image and image plane must be equal."},
                                           PlaneCopyRefusal{"OtherType", 4, 3, BufferApi::DT_WORD, 1,
                                                            "Date type of image and image plane must be equal."}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImageToExistingFrame, WritesPlaneMaskScalesAttributesAndFieldsOfPlaneZ)
{
    const FramePtr frame(BufferApi::CreateImageFrame(BufferApi::DT_WORD, 3, 2, 2));
    frame->CreateMask();
    // An attribute the image does not have, to tell replacing the frame's attributes from merging
    // into them.
    BufferAttributes(*frame).setAV("Old", "gone");
    const Image<unsigned short> image = sampleImage<unsigned short>(3, 2, 4, false);
    CopyImageToFrameT(image, *frame, 1);
    EXPECT_EQ(planeValues<unsigned short>(*frame, PIXEL, 1), pixelsOf(image));
    // Plane 0 still holds the zeros of a new frame, so the copy kept to the plane it was given.
    // The mask check below does the same with ones, the state of a new mask.
    EXPECT_EQ(planeValues<unsigned short>(*frame, PIXEL, 0), std::vector<unsigned short>(6, 0));
    EXPECT_EQ(planeValues<unsigned char>(*frame, MASK, 1), flagsOf(image.GetMask()));
    EXPECT_EQ(planeValues<unsigned char>(*frame, MASK, 0), std::vector<unsigned char>(6, 1));
    EXPECT_TRUE(sameScale(frame->GetScaleI(), image.GetScaleI()));
    const BufferAttributes attributes(*frame);
    EXPECT_FALSE(attributes.contains("Old"));
    EXPECT_EQ(attributes.attributeValue("Name").value<std::string>(), "image 4");

    // A frame without mask stays without one.
    const FramePtr plain(BufferApi::CreateImageFrame(BufferApi::DT_WORD, 3, 2, 1));
    // The form without T is used here, so finding the pixel type at run time is covered for
    // existing frames as well.
    CopyImageToFrame(image, *plain, 0);
    EXPECT_FALSE(plain->HasMask());
    EXPECT_EQ(planeValues<unsigned short>(*plain, PIXEL, 0), pixelsOf(image));
}

TEST(ImageToExistingFrame, RefusedScalarFieldsLeavePixelsAndScalesUnwritten)
{
    // Two planes and a typed scalar the image lacks: the assignment would have to remove
    // it, which frames of several planes refuse. Nothing of the image may arrive.
    const FramePtr frame(BufferApi::CreateImageFrame(BufferApi::DT_FLOAT, 3, 2, 2));
    // Appears in the frame as component "TS:Other"; sampleImage creates only "Speed" and "Count".
    BufferApi::CreateTypedScalarInFrame(frame.get(), "Other", BufferApi::DT_FLOAT);
    const Image<float> image = sampleImage<float>(3, 2, 1);
    const Thrown refusal = thrown([&] { CopyImageToFrameT(image, *frame, 0); });
    // The helper catches VerificationFailed first, so this kind means that the refusal is not one
    // of the argument checks but comes from the scalar field assignment.
    EXPECT_EQ(refusal.kind, "Exception");
    EXPECT_EQ(
        refusal.message,
        QStringLiteral("Assignment not possible: Removing scalar fields of multi-plane-frames is not supported."));
    // Sample pixels are at least 1, so a plane of zeros proves that the fields are dealt with
    // before any pixel is written.
    EXPECT_EQ(planeValues<float>(*frame, PIXEL, 0), std::vector<float>(6, 0.0f));
    EXPECT_FALSE(sameScale(frame->GetScaleX(), image.GetScaleX()));
    // A negative index means that there is no such component: the image's fields must not be added
    // before the refusal either.
    EXPECT_LT(frame->GetComponentIndex("TS:Speed"), 0);
}

TEST(ImageToExistingFrame, ViewOfTheSamePlaneWritesOnlyTheScales)
{
    const FramePtr frame(BufferApi::CreateImageFrame(BufferApi::DT_INT32, 3, 2, 2));
    BufferAttributes(*frame).setAV("Kept", "yes");
    // The plane is exposed read-only; the constness is cast away so that the test can write to it
    // and let an image borrow it.
    auto* plane1 = static_cast<int*>(const_cast<void*>(planeMemory(*frame, PIXEL, 1)));
    plane1[2] = 42;
    Image<int> view(plane1, 3, 2, false, false); // borrows plane 1; its own mask is garbage
    view.SetScaleX(scale(4.0, 0.0, "px", "view"));
    // A new mask is valid everywhere. Were the view's mask copied although the pixels are already
    // in place, these ones would be overwritten.
    frame->CreateMask();
    CopyImageToFrameT(view, *frame, 1);
    EXPECT_TRUE(sameScale(frame->GetScaleX(), view.GetScaleX()));
    // The view was given no attributes of its own, so replacing the frame's attributes by them
    // would drop "Kept".
    EXPECT_EQ(BufferAttributes(*frame).attributeValue("Kept").value<std::string>(), "yes");
    EXPECT_EQ(planeValues<unsigned char>(*frame, MASK, 1), std::vector<unsigned char>(6, 1));
    EXPECT_EQ(plane1[2], 42);
}

TEST(ImageToExistingFrame, ImageViewingAnotherPlaneOfTheFrameKeepsItsAttributes)
{
    // The image's attributes are the frame's own store: replacing the frame's attributes
    // by the image's must not lose them.
    const FramePtr frame(BufferApi::CreateImageFrame(BufferApi::DT_INT32, 2, 2, 2));
    BufferAttributes(*frame).setAV("Kept", "yes");
    auto* plane0 = static_cast<int*>(const_cast<void*>(planeMemory(*frame, PIXEL, 0)));
    // This object works on the attributes of the frame itself; after the swap below, source and
    // destination of the attribute copy are the same store.
    std::shared_ptr<Attributes> store = std::make_shared<BufferAttributes>(*frame);
    Image<int> view(plane0, 2, 2, false, true);
    view.SwapAttributes(store);
    // Source is plane 0 and destination plane 1, so this is a real copy and not the case of a view
    // onto its own plane, where attributes are left alone.
    CopyImageToFrameT(view, *frame, 1);
    EXPECT_EQ(BufferAttributes(*frame).attributeValue("Kept").value<std::string>(), "yes");
}

// ---------------------------------------------------------------------------------------
// Typed scalars

TEST(ImageToTypedScalar, PlaneBeyondTheDepthAndOtherSizesLeaveTheTypedScalarAlone)
{
    const FramePtr frame(BufferApi::CreateImageFrame(BufferApi::DT_FLOAT, 3, 2, 2));
    BufferApi::CreateTypedScalarInFrame(frame.get(), "T", BufferApi::DT_INT32);
    auto* stored = static_cast<int*>(const_cast<void*>(planeMemory(*frame, "TS:T", 1)));
    // A marker in an int scalar, while the sources below are float. A copy that remade the scalar
    // before checking its arguments would lose both the 17 and the int type.
    stored[0] = 17;
    const ImageData<float> fits(3, 2, 1.5f);
    const ImageData<float> wider(4, 2, 1.5f);

    const Thrown beyond = thrown([&] { CopyImageDataToTypedScalarT(fits, *frame, "T", 2); });
    EXPECT_EQ(beyond.kind, "VerificationFailed");
    EXPECT_EQ(beyond.message, QStringLiteral("Invalid destination plane."));
    const Thrown size = thrown([&] { CopyImageDataToTypedScalarT(wider, *frame, "T", 1); });
    EXPECT_EQ(size.message, QStringLiteral("Size of image and image plane must be equal."));
    // The int typed scalar was not replaced by a float one: its values are still there.
    EXPECT_EQ(frame->GetComponentType(frame->GetComponentIndex("TS:T")), BufferApi::DT_INT32);
    EXPECT_EQ(planeValues<int>(*frame, "TS:T", 1)[0], 17);
    EXPECT_LT(frame->GetComponentIndex("TS:New"), 0);
    // For a name that does not exist yet, the plane check has to come before the creation, or the
    // refused call would leave an empty "TS:New" behind.
    EXPECT_EQ(thrown([&] { CopyImageDataToTypedScalarT(fits, *frame, "New", 5); }).message,
              QStringLiteral("Invalid destination plane."));
    EXPECT_LT(frame->GetComponentIndex("TS:New"), 0);
}

TEST(ImageToTypedScalar, SameTypeOverwritesPlaneZOtherTypeIsRemade)
{
    const FramePtr frame(BufferApi::CreateImageFrame(BufferApi::DT_FLOAT, 3, 2, 2));
    BufferApi::CreateTypedScalarInFrame(frame.get(), "T", BufferApi::DT_FLOAT);
    // Marks the plane that is not written; it survives only if the existing scalar is reused and
    // not remade.
    static_cast<float*>(const_cast<void*>(planeMemory(*frame, "TS:T", 0)))[0] = 8.0f;
    const Image<float> image = sampleImage<float>(3, 2, 3, false);
    CopyImageDataToTypedScalar(image.GetImageData(), *frame, "T", 1);
    EXPECT_EQ(planeValues<float>(*frame, "TS:T", 1), pixelsOf(image));
    EXPECT_EQ(planeValues<float>(*frame, "TS:T", 0)[0], 8.0f);
    // Pixel data carries no scale, so this form leaves the component's scale as it was. The
    // whole-image form below does bring the intensity scale along.
    EXPECT_FALSE(sameScale(frame->GetComponentScale(frame->GetComponentIndex("TS:T")), image.GetScaleI()));

    const Image<double> doubles = sampleImage<double>(3, 2, 5, false);
    CopyImageToTypedScalar(doubles, *frame, "T", 0);
    // Looked up again after the copy, because the float component has been replaced by a double
    // one.
    const int index = frame->GetComponentIndex("TS:T");
    EXPECT_EQ(frame->GetComponentType(index), BufferApi::DT_DOUBLE);
    EXPECT_EQ(planeValues<double>(*frame, "TS:T", 0), pixelsOf(doubles));
    // Remaking affects the whole component: plane 1 held the sample pixels written above and is
    // now zero, though only plane 0 was the destination.
    EXPECT_EQ(planeValues<double>(*frame, "TS:T", 1), std::vector<double>(6, 0.0));
    EXPECT_TRUE(sameScale(frame->GetComponentScale(index), doubles.GetScaleI()));
}

// ---------------------------------------------------------------------------------------
// Type codes that are no pixel type

//! Pixel storage that answers a code of its choice.
class CodedData : public ImageData<float>
{
public:
    CodedData(BufferApi::E_DataType type) : ImageData<float>(2, 2, 0.0f), m_type(type) {}
    // Run-time dispatch asks this function, so the object claims the chosen code while its memory
    // remains 2 x 2 floats.
    BufferApi::E_DataType GetDataType() const override { return m_type; }

private:
    BufferApi::E_DataType m_type;
};

TEST(ImageToFrameCopy, StorageOfNoPixelTypeIsRefused)
{
    // One code for unknown, one named type that is no pixel type, and a bare number cast to the
    // enum: the lookup must not rely on the value being one it knows.
    for (const auto type : {BufferApi::DT_UNKNOWN, BufferApi::DT_RGB, BufferApi::E_DataType(8)})
    {
        const CodedData data(type);
        EXPECT_EQ(GetImageDataType(data), BufferApi::DT_UNKNOWN);
        // Should the call return a frame instead of throwing, the delete frees it and the empty
        // kind makes the next check fail.
        const Thrown frame = thrown([&] { delete CreateFrameFromImageData(data); });
        EXPECT_EQ(frame.kind, "Exception");
        EXPECT_EQ(frame.message, QStringLiteral("Unsupported image data type"));
        EXPECT_EQ(thrown([&] { CreateBufferFromImageData(data); }).message,
                  QStringLiteral("Unsupported image data type"));
    }
}
} // namespace
