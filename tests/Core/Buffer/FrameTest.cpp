/*
 * Covers what image, colour and vector frames have in common: scales, mask, components,
 * attributes, assignment, and the ways to create them. Failures come in two forms that callers
 * must tell apart. Some calls throw with a fixed message, which the tests compare word for word,
 * while others answer with null, -1, an empty name or 0. Several tests hand raw memory or
 * attributes to a frame, which then owns them, so the order of handing over and reading matters.
 * The creation tests compare uninitialized frames with zero-filled ones only after writing to
 * both, because fresh contents are undefined.
 */
#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameFactory.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameRGB32.h"
#include "Core/Buffer/FrameVector.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <memory>

using namespace BufferApi;
using TestSupport::thrownMessage;

namespace
{
// The scale a new image frame carries on its x, y and z axes: one pixel per step, starting at 0.
const Hn::LinearScale pixelScale(1, 0, QStringLiteral("pixel"), QString());

TEST(Frame, NewFrameHasPixelScalesAndNoMask)
{
    C_FrameImage frame(4, 3, 2, DT_WORD);
    EXPECT_EQ(frame.GetScaleX(), pixelScale);
    EXPECT_EQ(frame.GetScaleY(), pixelScale);
    EXPECT_EQ(frame.GetScaleZ(), pixelScale);
    EXPECT_FALSE(frame.HasMask());
    // Without a mask, pixels count as valid even outside the 4 x 3 plane. Once a mask exists,
    // positions outside it are invalid instead.
    EXPECT_TRUE(frame.GetMask(0, 0, 0));
    EXPECT_TRUE(frame.GetMask(100, 100, 1));
    EXPECT_EQ(frame.GetName(), "");
    unsigned x = 0, y = 0, z = 0;
    frame.GetSize(x, y, z);
    // Packs the sizes into one number, 4 * 100 + 3 * 10 + 2 = 432, so a swapped pair shows up.
    // This works while each size is below 10.
    EXPECT_EQ(x * 100 + y * 10 + z, 432u);
    // Writing to a missing mask throws rather than creating one, so callers have to call
    // CreateMask or AttachMask first.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { frame.SetMask(0, 0, 0, false); }),
              QStringLiteral("The mask component was not created yet."));
}

TEST(Frame, MaskLifecycle)
{
    C_FrameImage frame(3, 2, 2, DT_FLOAT);
    ASSERT_TRUE(frame.CreateMask());
    ASSERT_TRUE(frame.HasMask());
    // The pixel data is component 0 of an image frame, so the mask comes next.
    const int maskIndex = frame.GetComponentIndex(I_Frame::COMPONENT_MASK);
    EXPECT_EQ(maskIndex, 1);
    EXPECT_EQ(frame.GetComponentType(maskIndex), DT_BYTE);
    EXPECT_EQ(frame.GetComponentScale(maskIndex),
              Hn::LinearScale(1, 0, QStringLiteral("Valid"), QStringLiteral("Mask")));
    // A new mask starts with each pixel valid; creating it must not hide any data.
    for (unsigned z = 0; z < 2; ++z)
        for (unsigned y = 0; y < 2; ++y)
            for (unsigned x = 0; x < 3; ++x)
                EXPECT_TRUE(frame.GetMask(x, y, z));
    frame.SetMask(1, 1, 1, false);
    EXPECT_FALSE(frame.GetMask(1, 1, 1));
    EXPECT_FALSE(frame.GetMask(3, 0, 0)); // outside the plane: invalid
    EXPECT_FALSE(frame.GetMask(0, 0, 5)); // no such slice: invalid
    // A second attach adds nothing.
    EXPECT_TRUE(frame.AttachMask({}));
    // Both calls report success because a mask is there, and the one with the cleared pixel is
    // kept rather than doubled.
    EXPECT_TRUE(frame.CreateMask());
    EXPECT_EQ(frame.GetComponentCount(), 2);

    // The mask cannot be removed by index like an added component; DeleteMask is the way to do it.
    // A second DeleteMask finds nothing and does no harm.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { frame.DeleteComponent(maskIndex); }),
              QStringLiteral("This component must not be deleted."));
    frame.DeleteMask();
    EXPECT_FALSE(frame.HasMask());
    EXPECT_EQ(frame.GetComponentCount(), 1);
    frame.DeleteMask();
    EXPECT_EQ(frame.GetComponentCount(), 1);
}

TEST(Frame, AttachMaskOverCallerMemory)
{
    C_FrameImage frame(2, 2, 2, DT_BYTE);
    // One block per slice, stored row by row, with 0 for invalid. In the first block, index 1 is
    // pixel (1, 0); in the second, index 3 is pixel (1, 1). The blocks are used in place, so they
    // must outlive this call, and the test does not delete them itself.
    auto* first = new unsigned char[4]{1, 0, 1, 1};
    auto* second = new unsigned char[4]{0, 0, 0, 1};
    ASSERT_TRUE(frame.AttachMask({first, second}));
    EXPECT_FALSE(frame.GetMask(1, 0, 0));
    EXPECT_TRUE(frame.GetMask(1, 1, 1));
    EXPECT_EQ(frame.GetComponentPlane(1, 1)->GetDataPointer(), second);

    // One pointer for two slices does not fit. The refusal must leave no half-built mask behind.
    C_FrameImage other(2, 2, 2, DT_BYTE);
    EXPECT_FALSE(other.AttachMask({nullptr})); // wrong number of planes: refused
    EXPECT_FALSE(other.HasMask());
}

TEST(Frame, Components)
{
    C_FrameImage frame(3, 2, 2, DT_WORD);
    // The return value is the index of the new component, which follows the pixel data at 0.
    EXPECT_EQ(frame.AddComponent("TS:Speed", DT_FLOAT, {}), 1);
    // Names are unique within a frame; a different data type does not make the second one
    // acceptable.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { frame.AddComponent("TS:Speed", DT_BYTE, {}); }),
              QStringLiteral("Component already exists."));
    EXPECT_EQ(frame.GetComponentCount(), 2);
    EXPECT_EQ(frame.GetComponentName(1), "TS:Speed");
    // Lookups by an index or name that does not exist answer with an empty name, null or -1, so
    // callers can probe without catching exceptions.
    EXPECT_EQ(frame.GetComponentName(2), "");
    EXPECT_EQ(frame.GetComponent(2), nullptr);
    EXPECT_EQ(frame.GetComponent(-1), nullptr);
    EXPECT_EQ(frame.GetComponent("TS:Speed"), frame.GetComponent(1));
    EXPECT_EQ(frame.GetComponentIndex("TS:Spee"), -1);
    // The frame has slices 0 and 1, so 2 is the first plane index outside.
    EXPECT_EQ(frame.GetComponentPlane(1, 2), nullptr);
    EXPECT_EQ(frame.GetComponentPlane(1, 1)->GetSizeX(), 3u);

    frame.SetComponentPixel(1, 2, 1, 1, 2.5);
    frame.SetComponentPixel(1, 3, 1, 1, 9); // outside: ignored
    frame.SetComponentPixel(7, 0, 0, 0, 9); // no component: ignored
    EXPECT_EQ(frame.GetComponentPixel(1, 2, 1, 1), 2.5);
    EXPECT_EQ(frame.GetComponentPixel(1, 2, 1, 2), 0.0);

    // With two components the valid indices are 0 and 1, and these are the nearest ones on either
    // side. Unlike the name lookup, type and scale throw, with the index in the message.
    for (int bad : {-1, 2})
    {
        const QString expected = QStringLiteral("Could not find component with index %1 in frame!").arg(bad);
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { frame.GetComponentType(bad); }), expected);
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { frame.GetComponentScale(bad); }), expected);
    }

    // Only optional components take new names or go away.
    frame.SetComponentName(0, "RENAMED");
    EXPECT_EQ(frame.GetComponentName(0), "PIXEL");
    frame.SetComponentName(1, "TS:Pace");
    EXPECT_EQ(frame.GetComponentName(1), "TS:Pace");
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { frame.DeleteComponent(0); }),
              QStringLiteral("This component must not be deleted."));
    // Two components remain at this point, so index 2 is one past the end and is told apart from a
    // protected component.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { frame.DeleteComponent(2); }),
              QStringLiteral("The component's index was out of bounds."));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { frame.DeleteComponent(std::string("nothing")); }),
              QStringLiteral("The component was not found."));
    frame.DeleteComponent(std::string("TS:Pace"));
    EXPECT_EQ(frame.GetComponentCount(), 1);
    EXPECT_FALSE(frame.IsOptionalComponent(0));
}

TEST(Frame, Attributes)
{
    C_FrameImage frame(2, 2, 1, DT_BYTE);
    // A null attribute is rejected before its name is needed for the map.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { frame.AddAttribute(nullptr); }),
              QStringLiteral("Attribute does not exist"));
    // The frame creates and keeps the attribute; the returned pointer is just for access and must
    // not be deleted.
    auto* first = frame.SetAttribute("A", AT_DOUBLE);
    ASSERT_NE(first, nullptr);
    // The same name with another type replaces the entry, so the map still holds one. The pointer
    // from the first call is not used after this.
    auto* second = frame.SetAttribute("A", AT_STRING);
    EXPECT_EQ(frame.GetAttributes().size(), 1u);
    EXPECT_EQ(frame.GetAttribute("A"), second);
    EXPECT_EQ(second->GetAttributeType(), AT_STRING);

    // The new plane attribute is stored under its name, which brings the map to two entries, A and
    // P.
    I_AttributePlane* plane = frame.CreateAttributePlane("P", 5, 1, DT_INT32);
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->GetPlane()->GetSizeX(), 5u);

    // Adding an attribute under a used name destroys the one stored before.
    frame.AddAttribute(new C_Attribute<int>("P"));
    EXPECT_EQ(frame.GetAttribute("P")->GetAttributeType(), AT_INT32);
    // Adding the stored attribute again keeps it.
    I_AttributeBase* stored = frame.GetAttribute("P");
    // A replacement that destroyed the old entry without comparing pointers would leave the map
    // holding a deleted attribute.
    frame.AddAttribute(stored);
    EXPECT_EQ(frame.GetAttribute("P"), stored);

    // Copying a map, also the frame's own, replaces entries of the same key.
    frame.CopyAttributes(frame.GetAttributes());
    // A and P are replaced by fresh copies, so the count stays at 2. The old pointer is only
    // compared here, not followed.
    EXPECT_EQ(frame.GetAttributes().size(), 2u);
    EXPECT_NE(frame.GetAttribute("P"), stored);

    // The result is the number of entries removed, so deleting the same name twice gives 1 and
    // then 0.
    EXPECT_EQ(frame.DeleteAttribute("P"), 1u);
    EXPECT_EQ(frame.DeleteAttribute("P"), 0u);
    EXPECT_EQ(frame.GetAttribute("P"), nullptr);
    frame.DeleteAttributes();
    EXPECT_TRUE(frame.GetAttributes().empty());
}

TEST(Frame, ScalesAndBaseData)
{
    C_FrameImage source(2, 2, 1, DT_BYTE);
    source.SetName("first");
    source.SetScaleX(Hn::LinearScale(2, 1, QStringLiteral("mm"), QStringLiteral("x")));
    source.SetScaleI(Hn::LinearScale(4, 0, QStringLiteral("counts"), QString()));
    C_FrameImage target(5, 5, 1, DT_FLOAT);
    // This copies into the frame it is called on and takes the scales, including the intensity
    // scale, but not the name.
    target.CopyScales(&source);
    EXPECT_EQ(target.GetScaleX(), source.GetScaleX());
    EXPECT_EQ(target.GetScaleI(), source.GetScaleI());
    EXPECT_EQ(target.GetName(), "");
    // The direction is the reverse of CopyScales: here the argument is the target. The name goes
    // across, while the target keeps its size of 5.
    source.CopyBaseData(&target);
    EXPECT_EQ(target.GetName(), "first");
    EXPECT_EQ(target.GetSizeX(), 5u);

    // The caller owns the record. Its dynamic type matches the kind of frame, which is how the
    // data type travels with it.
    std::unique_ptr<C_FrameBaseParam> record(source.GetFrameBaseParam());
    auto* image = dynamic_cast<C_FrameImageParam*>(record.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->dataType, DT_BYTE);
    EXPECT_EQ(image->sizeZ, 1u);
}

TEST(Frame, AssignmentReplacesEverythingAndKeepsPixelAccess)
{
    C_FrameImage target(2, 2, 1, DT_BYTE);
    // The attribute and the component are there to show that assignment removes what the target
    // held before.
    target.SetAttribute("Old", AT_INT32);
    target.AddComponent("TS:Old", DT_BYTE, {});
    C_FrameImage source(3, 1, 2, DT_FLOAT);
    source.SetName("source");
    source.SetPixelDouble(2, 0, 1, 1.5);
    ASSERT_TRUE(source.CreateMask());
    // The cast selects the assignment of the base class. The image part must still follow to the
    // new planes, or the pixel reads below would go to planes that were replaced.
    static_cast<C_Frame&>(target) = source;
    EXPECT_EQ(target.GetName(), "source");
    // The packed sizes are 3 * 100 + 1 * 10 + 2 = 312.
    EXPECT_EQ(target.GetSizeX() * 100 + target.GetSizeY() * 10 + target.GetSizeZ(), 312u);
    EXPECT_EQ(target.GetAttribute("Old"), nullptr);
    // The two components are the pixel data and the mask from the source.
    EXPECT_EQ(target.GetComponentCount(), 2);
    EXPECT_TRUE(target.HasMask());
    EXPECT_EQ(target.GetDataType(), DT_FLOAT);
    EXPECT_EQ(target.GetPixelDouble(2, 0, 1), 1.5);
    // Assignment copies the planes. Sharing them would let a write to one frame change the other.
    EXPECT_NE(target.GetPixelPlane(1), source.GetPixelPlane(1));
    EXPECT_EQ(target.AddComponent(nullptr), -1);
}

TEST(FrameFactory, RegistrationAndRecords)
{
    C_FrameFactory* factory = C_FrameFactory::GetInstance();
    // The taken name is what gets reported, even though the creator is null as well.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { factory->Register(I_FrameImage::FT_IMAGE, nullptr); }),
              QStringLiteral("Frame type already registered."));
    EXPECT_FALSE(factory->Unregister("FT_NOTHING"));
    // This record carries sizes but no data type. An image frame needs the image record and is
    // refused, while a colour frame accepts it because its type is fixed.
    const C_FrameBaseParam plain(2, 2, 1, {});
    EXPECT_EQ(factory->CreateFrame("FT_NOTHING", plain), nullptr);
    EXPECT_EQ(factory->CreateFrame(I_FrameImage::FT_IMAGE, plain), nullptr);
    // Creator failures become null results.
    EXPECT_EQ(factory->CreateFrame(I_FrameImage::FT_IMAGE, C_FrameImageParam(2, 2, 1, {}, DT_UNKNOWN)), nullptr);

    std::unique_ptr<I_Frame> rgb(factory->CreateFrame(I_FrameRGB32::FT_RGB, plain));
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(rgb->GetDataType(), DT_RGB);

    // The typed shortcut returns the image interface directly, with the same transfer of ownership
    // as CreateFrame.
    std::unique_ptr<I_FrameImage> image(factory->CreateFrameImage(C_FrameImageParam(3, 2, 2, {}, DT_INT32)));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetSizeZ(), 2u);
    EXPECT_EQ(image->GetDataType(), DT_INT32);
}

TEST(FrameCreation, ImageFrames)
{
    // The data type picks the class: DT_RGB gives a colour frame, while a type such as DT_WORD
    // gives a plain image frame.
    std::unique_ptr<I_FrameImage> rgb(CreateImageFrame(DT_RGB, 4, 3, 1));
    ASSERT_NE(rgb, nullptr);
    EXPECT_NE(dynamic_cast<I_FrameRGB32*>(rgb.get()), nullptr);
    EXPECT_EQ(dynamic_cast<C_Frame&>(*rgb).GetFrameType(), "FT_RGB");

    std::unique_ptr<I_FrameImage> words(CreateImageFrame(DT_WORD, 4, 3, 2));
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(dynamic_cast<C_Frame&>(*words).GetFrameType(), "FT_IMAGE");
    EXPECT_EQ(words->GetDataType(), DT_WORD);
    EXPECT_EQ(words->GetComponentCount(), 1);
    // Depth is held as one plane per z slice within the single pixel component.
    EXPECT_EQ(words->GetComponent(0)->GetPlaneCount(), 2u);
    EXPECT_FALSE(words->HasMask());

    // An unusable type gives null here, so callers have to check the result instead of catching an
    // exception.
    EXPECT_EQ(CreateImageFrame(DT_UNKNOWN, 4, 3, 1), nullptr);
}

TEST(FrameCreation, ImageFramesOverCallerMemory)
{
    // Supplies an address that is not null for the zero width case, which fails before the memory
    // is used.
    int dummy = 0;
    const struct
    {
        // The second case has both a zero height and null memory and expects the message about the
        // height, so sizes are checked before the pointer.
        unsigned sizeX, sizeY;
        void* memory;
        const char* message;
    } checks[] = {{0, 3, &dummy, "Image frame: width is 0."},
                  {4, 0, nullptr, "Image frame: height is 0."},
                  {4, 3, nullptr, "Plane memory must not be null."}};
    for (const auto& c : checks)
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                      [&] { CreateImageFrameWithPlaneMemory(DT_FLOAT, c.sizeX, c.sizeY, c.memory); }),
                  QString::fromLatin1(c.message));
    // An empty list would mean a frame with no slices, and it gets a message of its own.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [&] { CreateImageFrameWithPlaneMemory(DT_FLOAT, 4, 3, std::vector<void*>()); }),
              QStringLiteral("Image frame: Number of z planes is 0."));

    auto* one = new float[12]();
    // Index 11 is row 2 * 4 + column 3, the last pixel of the 4 x 3 plane. Reading it back
    // confirms that the block is used as is, with rows 4 wide.
    one[11] = 1.5f;
    std::unique_ptr<I_FrameImage> single(CreateImageFrameWithPlaneMemory(DT_FLOAT, 4, 3, one));
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->GetRawPointer(0), one);
    EXPECT_EQ(single->GetPixelDouble(3, 2, 0), 1.5);

    // Each block holds 3 * 2 = 6 words. The depth is not passed separately but follows from the
    // number of blocks.
    std::vector<void*> blocks{new unsigned short[6](), new unsigned short[6](), new unsigned short[6]()};
    std::unique_ptr<I_FrameImage> stack(CreateImageFrameWithPlaneMemory(DT_WORD, 3, 2, blocks));
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->GetSizeZ(), 3u);
    for (unsigned z = 0; z < 3; ++z)
        EXPECT_EQ(stack->GetRawPointer(z), blocks[z]);
    // The frame releases the blocks; the leak check of the test run sees it.
}

TEST(FrameCreation, UninitializedImageFrames)
{
    // Frames that cannot be made that way are none; the caller falls back to zeroed ones.
    EXPECT_EQ(CreateUninitializedImageFrame(DT_UNKNOWN, 4, 3, 1), nullptr);
    EXPECT_EQ(CreateUninitializedImageFrame(DT_FLOAT, 0, 3, 1), nullptr);
    EXPECT_EQ(CreateUninitializedImageFrame(DT_FLOAT, 4, 0, 1), nullptr);
    EXPECT_EQ(CreateUninitializedImageFrame(DT_FLOAT, 4, 3, 0), nullptr);
    // The pixel count of one plane just fits into 64 bits, but not once multiplied by 8 bytes per
    // pixel. The size calculation must notice this rather than wrap round to a small allocation.
    EXPECT_EQ(CreateUninitializedImageFrame(DT_DOUBLE, 0xFFFFFFFF, 0xFFFFFFFF, 2), nullptr);

    std::unique_ptr<I_FrameImage> frame(CreateUninitializedImageFrame(DT_INT32, 5, 3, 2));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(dynamic_cast<C_Frame&>(*frame).GetFrameType(), "FT_IMAGE");
    EXPECT_EQ(frame->GetDataType(), DT_INT32);
    EXPECT_EQ(frame->GetSizeX(), 5u);
    EXPECT_EQ(frame->GetSizeY(), 3u);
    ASSERT_EQ(frame->GetSizeZ(), 2u);
    EXPECT_NE(frame->GetRawPointer(0), frame->GetRawPointer(1));
    // The contents are undefined until written, so the frame is filled first and then read at the
    // last pixel of the last slice.
    frame->SetConstantValue(-7);
    EXPECT_EQ(frame->GetPixelDouble(4, 2, 1), -7.0);

    // Colour frames are colour frames whose planes are their own, one per z.
    std::unique_ptr<I_FrameImage> colour(CreateUninitializedImageFrame(DT_RGB, 4, 3, 2));
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(dynamic_cast<C_Frame&>(*colour).GetFrameType(), I_FrameRGB32::FT_RGB);
    ASSERT_NE(dynamic_cast<I_FrameRGB32*>(colour.get()), nullptr);
    EXPECT_EQ(colour->GetDataType(), DT_RGB);
    ASSERT_EQ(colour->GetSizeZ(), 2u);
    EXPECT_NE(colour->GetRawPointer(0), colour->GetRawPointer(1));
    auto* quads = static_cast<RgbQuad*>(colour->GetRawPointer(1));
    // The 4 * 3 = 12 pixels of the slice are written through the raw pointer, so the last one, at
    // index 11, must read back with 11 in its first field.
    for (int i = 0; i < 12; ++i)
        quads[i] = RgbQuad{std::uint8_t(i), 2, 3, 0};
    EXPECT_EQ(static_cast<RgbQuad*>(colour->GetRawPointer(1))[11], (RgbQuad{11, 2, 3, 0}));
}

TEST(FrameCreation, UninitializedVectorFramesHaveTheShapeOfZeroFilledOnes)
{
    // The loops give 2 * 2 * 2 = 8 combinations; the trace message tells which one failed.
    for (const bool threeComponents : {false, true})
        for (const unsigned choices : {1u, 4u})
            for (const unsigned depth : {1u, 3u})
            {
                SCOPED_TRACE(testing::Message()
                             << (threeComponents ? "3C" : "2C") << " choices " << choices << " depth " << depth);
                // Both variants are built from the same arguments, so a difference found below
                // comes from how the memory was set up.
                const auto make = [&](bool uninitialized) -> std::unique_ptr<I_FrameVector> {
                    if (threeComponents)
                        return std::unique_ptr<I_FrameVector>(
                            uninitialized ? CreateUninitializedVectorFrame3C(5, 3, depth, choices)
                                          : CreateVectorFrame3C(5, 3, depth, choices));
                    return std::unique_ptr<I_FrameVector>(uninitialized
                                                              ? CreateUninitializedVectorFrame2C(5, 3, depth, choices)
                                                              : CreateVectorFrame2C(5, 3, depth, choices));
                };
                const std::unique_ptr<I_FrameVector> zeroed = make(false);
                const std::unique_ptr<I_FrameVector> bare = make(true);
                ASSERT_NE(bare, nullptr);
                EXPECT_EQ(dynamic_cast<C_Frame&>(*bare).GetFrameType(), dynamic_cast<C_Frame&>(*zeroed).GetFrameType());
                EXPECT_EQ(bare->GetChoices(), choices);
                EXPECT_FALSE(bare->HasMask());
                // This has to stop the test on a mismatch, because the loops below use one index
                // for both frames.
                ASSERT_EQ(bare->GetComponentCount(), zeroed->GetComponentCount());
                for (int c = 0; c < bare->GetComponentCount(); ++c)
                {
                    const I_Component& made = *bare->GetComponent(c);
                    const I_Component& expected = *zeroed->GetComponent(c);
                    EXPECT_EQ(made.GetName(), expected.GetName());
                    EXPECT_EQ(made.GetDataType(), expected.GetDataType());
                    EXPECT_EQ(made.GetScale(), expected.GetScale());
                    // The plane count is asserted since the next loop follows each plane pointer
                    // up to the depth.
                    ASSERT_EQ(made.GetPlaneCount(), depth);
                    for (unsigned z = 0; z < depth; ++z)
                    {
                        EXPECT_EQ(made.GetPlane(z)->GetSizeX(), 5u);
                        EXPECT_EQ(made.GetPlane(z)->GetSizeY(), 3u);
                        // Comparing with the earlier components is enough to cover each pair once.
                        // Two components sharing memory would overwrite each other's values.
                        for (int other = 0; other < c; ++other)
                            EXPECT_NE(made.GetPlane(z)->GetDataPointer(),
                                      bare->GetComponent(other)->GetPlane(z)->GetDataPointer());
                    }
                }
                // Written values read back as in a zero-filled frame.
                for (I_FrameVector* frame : {zeroed.get(), bare.get()})
                    for (unsigned z = 0; z < depth; ++z)
                        for (unsigned y = 0; y < 3; ++y)
                            for (unsigned x = 0; x < 5; ++x)
                            {
                                // The value encodes its position: x 4, y 2, z 1, choice 3 and axis
                                // 1 give 4 + 20 + 100 + 3000 + 1 = 3125. A plane or choice mixed
                                // up with another therefore reads back wrong. Frames with two
                                // components have no W, so the axis stops at V.
                                for (unsigned choice = 0; choice < choices; ++choice)
                                    for (unsigned axis = 0; axis < (threeComponents ? 3u : 2u); ++axis)
                                        frame->GetComponent(axis == 0   ? "U"
                                                            : axis == 1 ? "V"
                                                                        : "W",
                                                            int(choice))
                                            ->GetPlane(z)
                                            ->SetPixelDouble(x, y, x + 10.0 * y + 100.0 * z + 1000.0 * choice + axis);
                                // Enabled vectors form a chequerboard, so both states occur in
                                // each slice.
                                frame->SetVectorEnabled(int(x), int(y), int(z), (x + y) % 2 == 0);
                                // The remainder keeps the choice between 0 and choices - 1: x 4 in
                                // slice 1 gives 1 with four choices and 0 with one.
                                frame->SetActiveChoice(int(x), int(y), int(z), int((x + z) % choices));
                            }
                // Reading starts after both frames were written completely; before that the
                // uninitialized one has nothing defined to compare.
                for (int c = 0; c < bare->GetComponentCount(); ++c)
                    for (unsigned z = 0; z < depth; ++z)
                        for (unsigned y = 0; y < 3; ++y)
                            for (unsigned x = 0; x < 5; ++x)
                                EXPECT_EQ(bare->GetComponent(c)->GetPlane(z)->GetPixelDouble(x, y),
                                          zeroed->GetComponent(c)->GetPlane(z)->GetPixelDouble(x, y));
            }

    // The same checks; a type without planes fails as a zero-filled frame does, and leaks nothing.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { CreateUninitializedVectorFrame2C(0, 3, 1, 1); }),
              QStringLiteral("Vector frame: width is 0."));
    // A zero number of choices is reported by name, although the sizes before it are fine.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { CreateUninitializedVectorFrame3C(5, 3, 1, 0); }),
              QStringLiteral("Vector frame: Number of choices is 0."));
    // Calls the constructor directly. When it throws, the destructor of the object itself does not
    // run, so whatever was allocated up to then has to be released on the way out.
    EXPECT_EQ(thrownMessage<RTE::Exception>([] { C_FrameVector3C(2, 2, 2, DT_UNKNOWN, 2, true); }),
              QStringLiteral("Plane of of memory."));
}

TEST(FrameCreation, VectorFramesAreCheckedFirst)
{
    // Each row sets exactly one argument to 0, so the message can be traced to that argument.
    const struct
    {
        unsigned x, y, z, choices;
        const char* message;
    } checks[] = {{0, 10, 1, 1, "Vector frame: width is 0."},
                  {10, 0, 1, 1, "Vector frame: height is 0."},
                  {10, 10, 0, 1, "Vector frame: Number of z planes is 0."},
                  {10, 10, 1, 0, "Vector frame: Number of choices is 0."}};
    for (const auto& c : checks)
    {
        // Both kinds of vector frame must give the same message for the same bad argument. The
        // result can be ignored because the call is expected to throw before there is a frame to
        // own.
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { CreateVectorFrame2C(c.x, c.y, c.z, c.choices); }),
                  QString::fromLatin1(c.message));
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { CreateVectorFrame3C(c.x, c.y, c.z, c.choices); }),
                  QString::fromLatin1(c.message));
    }
}
} // namespace
