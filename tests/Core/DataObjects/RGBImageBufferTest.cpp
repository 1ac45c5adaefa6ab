/*
 * Checks the ownership and arithmetic rules of a buffer of colour images. Copying a buffer shares
 * its frames but clones the global attributes, so a pixel written through one copy shows in the
 * others while an attribute does not. That rule shapes the rest: the free operators have to
 * produce frames of their own, and the compound ones must check every frame pair before writing
 * the first pixel. Moves hand over frames and attribute store and leave a usable empty buffer, and
 * channel images can be split off and joined again. Sample builds the inputs, and Pixels and RunOf
 * take snapshots for comparison.
 */
#include "Core/DataObjects/RGBImageBuffer.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/MaskCheck.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Utils/LinearScale.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
using Size = Math::Size2T<unsigned int>;

//! Frame i is width × 2 pixels of colour (i + 1, 2 (i + 1), 3 (i + 1)), carrying the attribute
//! "Frame" = i; the buffer's global attribute "Run" = "first".
RGBImageBuffer Sample(unsigned int frames, unsigned int width = 3)
{
    std::vector<RGBImage> images;
    for (unsigned int i = 0; i < frames; ++i)
    {
        // Colours start at 1, so no channel of a sample pixel is 0 and the three channels always
        // differ: frame 1 is (2, 4, 6).
        const auto n = static_cast<unsigned short>(i + 1);
        // The last argument is the initial mask value; true marks every pixel valid.
        images.emplace_back(width, 2, Rgb16(n, 2 * n, 3 * n), true);
        // Stored as int because the tests read it back with value<int>().
        images.back().GetAttributes().setValue("Frame", int(i));
    }
    AttributesContainer global;
    global.setValue("Run", QStringLiteral("first"));
    return RGBImageBuffer(images, global);
}

// Copies the pixel values of all frames one after another. The result is independent of the
// buffer, which matters because buffer copies share frames: a second buffer would change along
// with the first and could not serve as a "before" state.
std::vector<Rgb16> Pixels(const RGBImageBuffer& buffer)
{
    std::vector<Rgb16> pixels;
    for (unsigned int i = 0; i < buffer.getFrameCount(); ++i)
    {
        const std::vector<Rgb16>& frame = buffer.getFrame(i).GetPixels();
        pixels.insert(pixels.end(), frame.begin(), frame.end());
    }
    return pixels;
}

QString RunOf(const RGBImageBuffer& buffer)
{
    return buffer.GetGlobalAttributes().attributeValue("Run").value<QString>();
}
} // namespace

TEST(RGBImageBuffer, ConstructorsAndFrameAccess)
{
    const RGBImageBuffer empty;
    EXPECT_EQ(empty.getFrameCount(), 0u);
    EXPECT_TRUE(empty.GetGlobalAttributes().isEmpty());
    // With no frames there is nothing that could differ, so the answer is true.
    EXPECT_TRUE(empty.AllFramesHaveSameSize());
    EXPECT_EQ(empty.getTypeIdentifier(), TypeIdentifier::RGBImageBuffer);

    // Two frames, 4 wide and 3 high, so (3, 2) is the last pixel. The final false marks every
    // pixel invalid from the start.
    const RGBImageBuffer sized(Size(4, 3), 2, Rgb16(1, 2, 3), false);
    ASSERT_EQ(sized.getFrameCount(), 2u);
    // Both frames come from one size and one colour but must be separate images, or writing to one
    // would change the other.
    EXPECT_NE(&sized.getFrame(0), &sized.getFrame(1));
    EXPECT_EQ(sized.getFrame(1)(3, 2), Rgb16(1, 2, 3));
    EXPECT_FALSE(sized.getFrame(1).IsMaskValid(3, 2));
    EXPECT_TRUE(sized.AllFramesHaveSameSize());

    // The list constructor copies the images and clones the global store.
    std::vector<RGBImage> images = {RGBImage(2, 2, Rgb16(1, 1, 1), true), RGBImage(3, 1, Rgb16(2, 2, 2), true)};
    AttributesContainer global;
    global.setValue("Run", QStringLiteral("first"));
    RGBImageBuffer listed(images, global);
    // The originals are changed after construction; the buffer must still show the old pixel and
    // the old "Run".
    images[0] = Rgb16(9, 9, 9);
    global.setValue("Run", QStringLiteral("changed"));
    EXPECT_EQ(listed.getFrame(0)(0, 0), Rgb16(1, 1, 1));
    EXPECT_EQ(RunOf(listed), QStringLiteral("first"));
    EXPECT_FALSE(listed.AllFramesHaveSameSize());

    // Indices beyond the frames.
    const RGBImageBuffer two = Sample(2);
    EXPECT_TRUE(two.isValidIndex(1));
    EXPECT_FALSE(two.isValidIndex(2));
    EXPECT_EQ(two.GetWidth(1), 3u);
    EXPECT_EQ(two.GetHeight(1), 2u);
    // The accessors treat a bad index differently: sizes come back as 0 and getFrameSPtr as null,
    // while getFrame throws. Callers of the first group have to check the result themselves.
    EXPECT_EQ(two.GetWidth(5), 0u);
    EXPECT_EQ(two.GetHeight(5), 0u);
    EXPECT_EQ(two.GetSize(5).width, 0u);
    EXPECT_EQ(two.GetSize(5).height, 0u);
    EXPECT_EQ(two.getFrameSPtr(5), nullptr);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { two.getFrame(5); }), QStringLiteral("Invalid frame index"));
    // A non-const buffer selects the other getFrame overload. Index 2 equals the frame count and
    // is the smallest invalid one.
    RGBImageBuffer mutableTwo = Sample(2);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { mutableTwo.getFrame(2); }),
              QStringLiteral("Invalid frame index"));
    EXPECT_EQ(mutableTwo.getFrameSPtr(1).get(), &mutableTwo.getFrame(1));

    // AppendImage copies or moves the image in.
    RGBImage image(2, 2, Rgb16(4, 4, 4), true);
    // The address of the pixel storage tells a copy from a move: a copied image gets new storage,
    // a moved one brings its own.
    const Rgb16* pixels = image.GetRawPointer();
    mutableTwo.AppendImage(image);
    EXPECT_NE(mutableTwo.getFrame(2).GetRawPointer(), pixels);
    mutableTwo.AppendImage(std::move(image));
    EXPECT_EQ(mutableTwo.getFrame(3).GetRawPointer(), pixels);
    EXPECT_EQ(mutableTwo.getFrameCount(), 4u);
    // The appended images are 2 x 2, the first two 3 x 2.
    EXPECT_FALSE(mutableTwo.AllFramesHaveSameSize());
}

TEST(RGBImageBuffer, CopiesShareFramesAndCloneGlobalAttributes)
{
    RGBImageBuffer source = Sample(2);
    const RGBImageBuffer copied(source);
    // Declared first and assigned afterwards, so that the assignment operator runs and not the
    // copy constructor.
    RGBImageBuffer assigned;
    assigned = source;
    const RGBImageBuffer::UPtr created = source.CreateCopy();
    // createCopy() returns the base type Variant, CreateCopy() the buffer type itself; both have
    // to follow the same sharing rule.
    const std::unique_ptr<Variant> variant = source.createCopy();
    const auto* fromVariant = dynamic_cast<const RGBImageBuffer*>(variant.get());
    ASSERT_NE(fromVariant, nullptr);

    // Equal frame addresses prove sharing, and different store addresses prove that the global
    // attributes were cloned.
    for (const RGBImageBuffer* copy :
         std::vector<const RGBImageBuffer*>{&copied, &assigned, created.get(), fromVariant})
    {
        ASSERT_EQ(copy->getFrameCount(), 2u);
        for (unsigned int i = 0; i < 2; ++i)
            EXPECT_EQ(copy->getFrameSPtr(i).get(), source.getFrameSPtr(i).get());
        EXPECT_NE(&copy->GetGlobalAttributes(), &source.GetGlobalAttributes());
    }

    // A pixel changed through the source is seen by every copy; a global attribute is not.
    source.getFrame(1).SetPixel(0, 0, Rgb16(77, 77, 77));
    source.GetGlobalAttributes().setValue("Run", QStringLiteral("source"));
    assigned.GetGlobalAttributes().setValue("Run", QStringLiteral("assigned"));
    // assigned is left out because its own "Run" was changed just above; it is checked separately
    // below.
    for (const RGBImageBuffer* copy : std::vector<const RGBImageBuffer*>{&copied, created.get(), fromVariant})
    {
        EXPECT_EQ(copy->getFrame(1)(0, 0), Rgb16(77, 77, 77));
        EXPECT_EQ(RunOf(*copy), QStringLiteral("first"));
    }
    EXPECT_EQ(RunOf(source), QStringLiteral("source"));
    EXPECT_EQ(RunOf(assigned), QStringLiteral("assigned"));

    // Self-assignment changes nothing.
    RGBImageBuffer& self = assigned;
    // An assignment that dropped its own frames or attributes before reading the source would
    // empty the buffer here.
    assigned = self;
    EXPECT_EQ(assigned.getFrameSPtr(0).get(), source.getFrameSPtr(0).get());
    EXPECT_EQ(RunOf(assigned), QStringLiteral("assigned"));
}

TEST(RGBImageBuffer, MovedFromBuffersStayUsable)
{
    RGBImageBuffer source = Sample(2);
    // These addresses are compared after each move: the same frame object and the same attribute
    // store must turn up in the new owner, with nothing copied.
    const RGBImage* frame = &source.getFrame(0);
    const Attributes* global = &source.GetGlobalAttributes();

    RGBImageBuffer moved(std::move(source));
    EXPECT_EQ(&moved.getFrame(0), frame);
    EXPECT_EQ(&moved.GetGlobalAttributes(), global);
    // The moved-from buffer is used on purpose. It has to own a fresh empty store, because the
    // next lines write an attribute into it and then copy the buffer, which clones that store.
    EXPECT_EQ(source.getFrameCount(), 0u);
    EXPECT_TRUE(source.GetGlobalAttributes().isEmpty());
    source.GetGlobalAttributes().setValue("Again", 1);
    const RGBImageBuffer copyOfEmpty(source);
    EXPECT_TRUE(copyOfEmpty.GetGlobalAttributes().contains("Again"));

    RGBImageBuffer target = Sample(1);
    // The target already holds a frame and a "Run" of its own; both are replaced by what moved
    // brings.
    target = std::move(moved);
    EXPECT_EQ(&target.getFrame(0), frame);
    EXPECT_EQ(&target.GetGlobalAttributes(), global);
    EXPECT_EQ(moved.getFrameCount(), 0u);
    EXPECT_TRUE(moved.GetGlobalAttributes().isEmpty());
    EXPECT_TRUE(AllValuesValid(moved));
}

TEST(RGBImageBuffer, Attributes)
{
    RGBImageBuffer buffer = Sample(3);
    // One attribute set per frame in frame order. The scale lists of the structure stay empty for
    // colour images. The snapshot is reused further down as the base for the fitting set.
    const GlobalAndFrameAttributes all = buffer.getAllAttributes();
    EXPECT_EQ(all.globalAttributes.attributeValue("Run").value<QString>(), QStringLiteral("first"));
    ASSERT_EQ(all.frameAttributes.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(all.frameAttributes[i].attributeValue("Frame").value<int>(), i);
    EXPECT_TRUE(all.frameScalesX.empty());
    EXPECT_TRUE(all.frameScalesY.empty());
    EXPECT_TRUE(all.frameScalesZ.empty());
    EXPECT_TRUE(all.frameScalesI.empty());

    // A per-frame count that does not fit is refused before anything changes.
    GlobalAndFrameAttributes wrong;
    wrong.globalAttributes.setValue("Run", QStringLiteral("second"));
    // Two sets for three frames. The new "Run" is there to show that the global attributes are not
    // written before the count is checked.
    wrong.frameAttributes.resize(2);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { buffer.setAllAttributes(wrong); }),
              QStringLiteral("Mismatch between frame count and frame attributes count"));
    EXPECT_EQ(RunOf(buffer), QStringLiteral("first"));
    EXPECT_TRUE(buffer.getFrame(0).GetAttributes().contains("Frame"));

    // A fitting one replaces the global and every frame's attributes; the global store stays
    // the same object.
    const Attributes* store = &buffer.GetGlobalAttributes();
    GlobalAndFrameAttributes next = all;
    next.globalAttributes.clear();
    next.globalAttributes.setValue("Run", QStringLiteral("second"));
    for (int i = 0; i < 3; ++i)
    {
        // Clearing first leaves "Index" as the only entry, so the loss of "Frame" after the call
        // shows that sets are replaced and not merged.
        next.frameAttributes[i].clear();
        next.frameAttributes[i].setValue("Index", 10 + i);
    }
    buffer.setAllAttributes(next);
    EXPECT_EQ(&buffer.GetGlobalAttributes(), store);
    EXPECT_EQ(RunOf(buffer), QStringLiteral("second"));
    EXPECT_FALSE(buffer.getFrame(2).GetAttributes().contains("Frame"));
    // Frame 2 received 10 + 2 = 12.
    EXPECT_EQ(buffer.getFrame(2).GetAttributes().attributeValue("Index").value<int>(), 12);

    // The buffer's own attributes written back leave them as they were.
    buffer.setAllAttributes(buffer.getAllAttributes());
    EXPECT_EQ(RunOf(buffer), QStringLiteral("second"));
    EXPECT_EQ(buffer.getFrame(1).GetAttributes().attributeValue("Index").value<int>(), 11);

    AttributesContainer replacement;
    replacement.setValue("Run", QStringLiteral("third"));
    buffer.SetGlobalAttributes(replacement);
    // The setter copies the values, so a later change to the container does not reach the buffer.
    replacement.setValue("Run", QStringLiteral("later"));
    EXPECT_EQ(RunOf(buffer), QStringLiteral("third"));
    // Source and target are the same store here. Emptying it before reading would lose "Run".
    buffer.SetGlobalAttributes(buffer.GetGlobalAttributes());
    EXPECT_EQ(RunOf(buffer), QStringLiteral("third"));
}

TEST(RGBImageBuffer, AddScalarFieldToEveryFrame)
{
    RGBImageBuffer buffer = Sample(2);
    const Hn::LinearScale scale(2.0, 1.0, "K", "temperature");
    // Each frame gets its own float field, as large as the image, with the given scale as its
    // intensity scale.
    buffer.AddScalarField(QStringLiteral("heat"), scale);
    for (unsigned int i = 0; i < 2; ++i)
    {
        const ScalarFields& fields = buffer.getFrame(i).GetScalarFields();
        ASSERT_TRUE(fields.Contains(QStringLiteral("heat")));
        const auto field = fields.Get(QStringLiteral("heat"));
        EXPECT_EQ(field->GetDataType(), BufferApi::DT_FLOAT);
        EXPECT_EQ(field->GetScaleI(), scale);
        EXPECT_EQ(field->GetWidth(), 3u);
    }
}

TEST(RGBImageBuffer, ChannelBuffers)
{
    RGBImageBuffer buffer = Sample(2);
    // Mask, X scale, scalar field and one pixel are changed in frame 1 only, so a channel that
    // took these from the wrong frame would be noticed.
    buffer.getFrame(1).SetMaskValid(2, 1, false);
    buffer.getFrame(1).SetScaleX(Hn::LinearScale(4.0, 0.0, "mm", "x"));
    buffer.getFrame(1).GetScalarFields().Add(QStringLiteral("weight"), 1.0f);
    // The channel sum is 4, which 3 does not divide; this makes the intensity check below
    // sensitive to integer division.
    buffer.getFrame(1).SetPixel(1, 0, Rgb16(1, 1, 2));

    const ImageBuffer<unsigned short> red = buffer.redImage();
    const ImageBuffer<unsigned short> green = buffer.greenImage();
    const ImageBuffer<unsigned short> blue = buffer.blueImage();
    const ImageBuffer<float> intensity = buffer.intensityImage();
    // The four results differ in pixel type, so they are checked through their common base.
    const std::vector<const ImageBufferVariant*> all = {&red, &green, &blue, &intensity};
    for (const ImageBufferVariant* channel : all)
    {
        ASSERT_EQ(channel->getFrameCount(), 2u);
        EXPECT_EQ(channel->GetGlobalAttributes().attributeValue("Run").value<QString>(), QStringLiteral("first"));
        for (unsigned int i = 0; i < 2; ++i)
        {
            // Every colour image becomes a volume with a single plane, hence depth 1 and plane 0
            // throughout.
            const ImageVolumeVariant& volume = channel->getFrame(i);
            EXPECT_EQ(volume.GetDepth(), 1u);
            EXPECT_EQ(volume.GetWidth(), 3u);
            EXPECT_EQ(volume.GetHeight(), 2u);
            const ImageVariant& plane = volume.getPlane(0);
            EXPECT_EQ(plane.GetScaleX(), buffer.getFrame(i).GetScaleX());
            EXPECT_EQ(plane.GetAttributes().attributeValue("Frame").value<int>(), int(i));
            // The masked pixel and the "weight" field belong to frame 1, so validity is expected
            // for i == 0 and the field for i == 1.
            EXPECT_EQ(plane.GetMask().IsValid(2, 1), i == 0);
            EXPECT_EQ(plane.GetScalarFields().Contains(QStringLiteral("weight")), i == 1);
        }
    }
    // Sample gives frame 1 the colour (2, 4, 6), and each channel buffer picks out one component.
    EXPECT_EQ(red.getFrame(1).getPlane(0).GetPixel(0, 0), 2);
    EXPECT_EQ(green.getFrame(1).getPlane(0).GetPixel(0, 0), 4);
    EXPECT_EQ(blue.getFrame(1).getPlane(0).GetPixel(0, 0), 6);
    // Intensity is the mean of the channels in float: (1 + 1 + 2) / 3 = 1.333, where an integer
    // mean would give 1.
    EXPECT_EQ(intensity.getFrame(1).getPlane(0).GetPixel(1, 0), 4.0f / 3.0f);

    const RGBImageBuffer empty;
    // A channel buffer cannot be made without frames, so all four conversions throw on an empty
    // buffer instead of returning an empty result.
    for (const auto& call :
         std::vector<std::function<void()>>{[&] { empty.redImage(); }, [&] { empty.greenImage(); },
                                            [&] { empty.blueImage(); }, [&] { empty.intensityImage(); }})
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(call), QStringLiteral("Image volume list is empty"));

    // And back: the channel buffers make the colour buffer again.
    const RGBImageBuffer rebuilt(red, green, blue);
    EXPECT_EQ(Pixels(rebuilt), Pixels(buffer));
    // The mask also survives the way through the channels and back, and the global attributes are
    // cloned, not shared with the red buffer.
    EXPECT_FALSE(rebuilt.getFrame(1).IsMaskValid(2, 1));
    EXPECT_EQ(RunOf(rebuilt), QStringLiteral("first"));
    EXPECT_NE(&rebuilt.GetGlobalAttributes(), &red.GetGlobalAttributes());

    // One frame against two. The short buffer is tried once as green and once as blue, so that
    // comparing red with only one of them is not enough.
    const ImageBuffer<unsigned short> oneFrame = Sample(1).redImage();
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { RGBImageBuffer(red, oneFrame, blue); }),
              QStringLiteral("The frame count of the R/G/B images aren't equal"));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { RGBImageBuffer(red, green, oneFrame); }),
              QStringLiteral("The frame count of the R/G/B images aren't equal"));
}

TEST(RGBImageBuffer, ArithmeticWithColours)
{
    RGBImageBuffer buffer = Sample(2);
    // Channels saturate instead of wrapping: red 2 + 65535 stays at 65535, while green remains 4
    // and blue becomes 6 + 1 = 7.
    buffer += Rgb16(65535, 0, 1);
    EXPECT_EQ(buffer.getFrame(1)(0, 0), Rgb16(65535, 4, 7));
    // Subtraction stops at 0. Frame 0 was (65535, 2, 4) after the addition, so it becomes (65534,
    // 0, 3), as green 2 - 5 is held at 0.
    buffer -= Rgb16(1, 5, 1);
    EXPECT_EQ(buffer.getFrame(0)(2, 1), Rgb16(65534, 0, 3));
    // Assigning a colour fills every frame and leaves the layout as it is: 2 frames of 3 x 2
    // pixels make 12.
    buffer = Rgb16(8, 8, 8);
    EXPECT_EQ(Pixels(buffer), std::vector<Rgb16>(12, Rgb16(8, 8, 8)));
}

TEST(RGBImageBuffer, ArithmeticWithBuffersChecksEveryPairFirst)
{
    const RGBImageBuffer other = Sample(2);
    RGBImageBuffer buffer = Sample(2);
    buffer += other;
    EXPECT_EQ(buffer.getFrame(1)(0, 0), Rgb16(4, 8, 12));
    buffer -= other;
    // No channel reached its limit in the addition, so the subtraction restores the start values
    // exactly.
    EXPECT_EQ(Pixels(buffer), Pixels(Sample(2)));

    // Three frames, the last of 3 × 2 pixels, and the same with a last frame of `width` × 2.
    const auto withThirdFrame = [](unsigned int width) {
        RGBImageBuffer buffer = Sample(2);
        buffer.AppendImage(RGBImage(width, 2, Rgb16(5, 5, 5), true));
        return buffer;
    };
    struct Case
    {
        const char* name;
        RGBImageBuffer target;
        RGBImageBuffer other;
        QString message;
    };
    // A different frame count and a different pixel count within a pair are reported by different
    // messages. In the last case the third pair has 6 against 8 pixels.
    const Case cases[] = {
        {"two frames with three", Sample(2), Sample(3), QStringLiteral("Invalid volume sizes")},
        {"three frames with two", Sample(3), Sample(2), QStringLiteral("Invalid volume sizes")},
        // The first two pairs fit: they must stay unchanged as well.
        {"last pair differs", withThirdFrame(3), withThirdFrame(4), QStringLiteral("Invalid sizes")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases are const, so the operators work on a copy. It shares its frames with
        // c.target, which does no harm as long as the failing operators write nothing.
        RGBImageBuffer target = c.target;
        const std::vector<Rgb16> before = Pixels(target);
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { target += c.other; }), c.message);
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { target -= c.other; }), c.message);
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { (void)(target + c.other); }), c.message);
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { (void)(target - c.other); }), c.message);
        // One comparison after all four calls is enough: a pixel written by any of them before the
        // exception would show here.
        EXPECT_EQ(Pixels(target), before);
    }

    // Equal pixel counts of other shapes combine element by element.
    RGBImageBuffer threeFrames = withThirdFrame(3);
    RGBImageBuffer otherShape = Sample(2);
    // 2 x 3 and 3 x 2 both hold 6 pixels, so the pair is accepted, and 5 + 1 = 6 is expected at
    // the last position. Only the pixel count of a pair matters, not its shape.
    otherShape.AppendImage(RGBImage(2, 3, Rgb16(1, 1, 1), true));
    threeFrames += otherShape;
    EXPECT_EQ(threeFrames.getFrame(2)(2, 1), Rgb16(6, 6, 6));
}

TEST(RGBImageBuffer, FreeOperatorsLeaveTheOperandsAndTheirCopiesUnchanged)
{
    const RGBImageBuffer a = Sample(2);
    // Shares its frames with a. An operator that merely copied the buffer and then applied +=
    // would write into those shared frames and alter both a and this copy.
    const RGBImageBuffer copyOfA(a);
    const RGBImageBuffer c = Sample(2);
    const std::vector<Rgb16> before = Pixels(a);

    const std::vector<std::function<RGBImageBuffer()>> operations = {[&] { return a + Rgb16(1, 1, 1); },
                                                                     [&] { return a - Rgb16(1, 1, 1); },
                                                                     [&] { return a + c; }, [&] { return a - c; }};
    // Expected pixels in the same order as the operations, since the loop pairs them by index.
    // Each lambda is called on the spot to compute its entry from the pixels of a.
    const std::vector<std::vector<Rgb16>> expected = {[&] {
                                                          std::vector<Rgb16> p = before;
                                                          for (Rgb16& x : p)
                                                              x += Rgb16(1, 1, 1);
                                                          return p;
                                                      }(),
                                                      [&] {
                                                          std::vector<Rgb16> p = before;
                                                          for (Rgb16& x : p)
                                                              x -= Rgb16(1, 1, 1);
                                                          return p;
                                                      }(),
                                                      [&] {
                                                          std::vector<Rgb16> p = before;
                                                          // a and c hold equal pixels, so a + c doubles every
                                                          // value and a - c, the last entry, is 0 throughout.
                                                          for (Rgb16& x : p)
                                                              x += x;
                                                          return p;
                                                      }(),
                                                      std::vector<Rgb16>(before.size(), Rgb16(0, 0, 0))};
    for (std::size_t k = 0; k < operations.size(); ++k)
    {
        SCOPED_TRACE(k);
        RGBImageBuffer result = operations[k]();
        EXPECT_EQ(Pixels(result), expected[k]);
        // The result must own new frames and a store of its own, while the attribute values are
        // still carried over from the left operand.
        for (unsigned int i = 0; i < 2; ++i)
            EXPECT_NE(result.getFrameSPtr(i).get(), a.getFrameSPtr(i).get());
        EXPECT_NE(&result.GetGlobalAttributes(), &a.GetGlobalAttributes());
        EXPECT_EQ(RunOf(result), QStringLiteral("first"));
        EXPECT_EQ(Pixels(a), before);
        EXPECT_EQ(Pixels(copyOfA), before);
        EXPECT_EQ(Pixels(c), before);
    }
}

TEST(RGBImageBuffer, AllValuesValid)
{
    // A buffer without frames has no invalid pixel and so counts as valid.
    EXPECT_TRUE(AllValuesValid(RGBImageBuffer()));
    RGBImageBuffer buffer(Size(3, 2), 3, Rgb16(), true);
    EXPECT_TRUE(AllValuesValid(buffer));
    buffer.getFrame(1).SetMaskValid(2, 1, false); // last element of the second frame
    EXPECT_FALSE(AllValuesValid(buffer));
    // Restoring this pixel leaves the next one as the only invalid one, so the second failure
    // cannot stem from the first.
    buffer.getFrame(1).SetMaskValid(2, 1, true);
    // The first pixel of the last frame, after the last pixel of the middle one: a scan that stops
    // a frame early or looks at one frame only would miss one of them.
    buffer.getFrame(2).SetMaskValid(0, 0, false);
    EXPECT_FALSE(AllValuesValid(buffer));
}
