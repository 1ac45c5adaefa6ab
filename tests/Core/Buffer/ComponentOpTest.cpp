/*
 * Tests the static functions of C_ComponentOp, which copy one plane of values between components
 * and images or fill it with a constant. The sources come from withComponent(), whose values
 * encode their position, so a value read from the target shows which source pixel it came from. In
 * these frames the pixels themselves are component 0, named "PIXEL", and the first added component
 * has index 1, which the calls by index rely on. The cases differ mainly in what happens outside
 * the common area of source and target, in whether a missing component is created, and in how a
 * value is converted to the component's type.
 */
#include "Core/Buffer/Component.h"
#include "Core/Buffer/ComponentOp.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <memory>

using namespace BufferApi;
using TestSupport::thrownMessage;

namespace
{
//! An image frame with an optional component "C" holding x + 1000 y in every slice.
std::unique_ptr<C_FrameImage> withComponent(unsigned sizeX, unsigned sizeY, unsigned sizeZ, E_DataType type = DT_INT32)
{
    auto frame = std::make_unique<C_FrameImage>(sizeX, sizeY, sizeZ, DT_WORD);
    const int index = frame->AddComponent("C", type, {});
    // A value names one position as long as x stays below 1000 and the type can hold it: (79, 49)
    // gives 79 + 49000 = 49079. The slices are all alike, so a value does not tell which slice it
    // came from.
    for (unsigned z = 0; z < sizeZ; ++z)
        for (unsigned y = 0; y < sizeY; ++y)
            for (unsigned x = 0; x < sizeX; ++x)
                frame->SetComponentPixel(index, x, y, z, x + 1000.0 * y);
    return frame;
}

TEST(ComponentOp, RectangleRuleWithShorterSource)
{
    auto source = withComponent(100, 50, 1);
    C_FrameImage target(80, 60, 2, DT_WORD);
    const int index = target.AddComponent("C", DT_INT32, {});
    // The default is set for plane 1 alone, the plane that receives the copy.
    target.GetComponentPlane(index, 1)->SetDefaultValueBase(-1);
    // An old value in row 55, below the 50 rows of the source. It has to give way to the default
    // -1, so the rows without a source are overwritten and not just skipped.
    target.SetComponentPixel(index, 10, 55, 1, 5);
    C_ComponentOp::CopyComponent(source.get(), std::string("C"), 0, &target, 1);
    // The last pixel of the common area, which is 80 columns by 50 rows.
    EXPECT_EQ(target.GetComponentPixel(index, 79, 49, 1), 49079.0);
    EXPECT_EQ(target.GetComponentPixel(index, 10, 55, 1), -1.0);
    EXPECT_EQ(target.GetComponentPixel(index, 79, 59, 1), -1.0);
    // Plane 0 was not the destination and keeps its zeros.
    EXPECT_EQ(target.GetComponentPixel(index, 79, 49, 0), 0.0);
}

TEST(ComponentOp, RectangleRuleWithNarrowerSource)
{
    auto source = withComponent(40, 40, 1);
    C_FrameImage target(60, 40, 1, DT_WORD);
    const int index = target.AddComponent("C", DT_FLOAT, {});
    target.GetComponentPlane(index, 0)->SetDefaultValueBase(0.5);
    // Plants an old value in the last column, beyond the 40 columns of the source; it must end up
    // as the default 0.5.
    target.SetComponentPixel(index, 59, 39, 0, 7);
    C_ComponentOp::CopyComponent(source.get(), 1u, 0, &target, 0);
    // Column 39 is the last one copied and column 40 the first to get the default. The values go
    // from a 32-bit integer source into a float component on the way.
    EXPECT_EQ(target.GetComponentPixel(index, 39, 39, 0), 39039.0);
    EXPECT_EQ(target.GetComponentPixel(index, 40, 0, 0), 0.5);
    EXPECT_EQ(target.GetComponentPixel(index, 59, 39, 0), 0.5);
}

TEST(ComponentOp, CopyAddsTheMissingComponent)
{
    auto source = withComponent(3, 2, 1, DT_FLOAT);
    C_FrameImage target(3, 2, 4, DT_BYTE);
    // The target has nothing but its pixels here. The component is made with the source's type and
    // one plane for each of the target's four slices, and then slice 3 is filled.
    C_ComponentOp::CopyComponent(source.get(), std::string("C"), 0, &target, 3);
    const int index = target.GetComponentIndex("C");
    ASSERT_EQ(index, 1);
    EXPECT_EQ(target.GetComponentType(index), DT_FLOAT);
    EXPECT_EQ(target.GetComponent(index)->GetPlaneCount(), 4u);
    EXPECT_EQ(target.GetComponentPixel(index, 2, 1, 3), 1002.0);
}

TEST(ComponentOp, CopyChecks)
{
    auto frame = withComponent(2, 2, 2);
    // The texts are shared by several rows because the different copy functions word these errors
    // alike.
    const QString framesNull = QStringLiteral("The source and the destination frame must not be NULL.");
    const QString sourcePlane =
        QStringLiteral("The source frame's plane index must not exceed the frame's boundaries.");
    const QString destinationPlane =
        QStringLiteral("The destination frame's plane index must not exceed the frame's boundaries.");
    const QString missing = QStringLiteral("The component does not exist in the source frame.");
    // The frame has the components 0 and 1 and the planes 0 and 1, so 2 is the first bad index of
    // either kind. Without a destination image a new one with a single slice is meant, which makes
    // plane 1 a bad destination there. Many rows pass the same frame as source and destination, so
    // that just the argument under test is wrong.
    const struct
    {
        std::function<void()> call;
        QString message;
    } cases[] = {
        {[&] { C_ComponentOp::CopyComponent(nullptr, 0u, 0, frame.get(), 0); },
         QStringLiteral("The source frame must not be NULL.")},
        {[&] { C_ComponentOp::CopyComponent(frame.get(), 2u, 0, frame.get(), 0); }, missing},
        {[&] { C_ComponentOp::CopyComponent(frame.get(), 0u, 0, nullptr, 0); }, framesNull},
        {[&] { C_ComponentOp::CopyComponent(frame.get(), std::string("C"), 2, frame.get(), 0); }, sourcePlane},
        {[&] { C_ComponentOp::CopyComponent(frame.get(), std::string("C"), 0, frame.get(), 2); }, destinationPlane},
        {[&] { C_ComponentOp::CopyComponent(frame.get(), std::string("D"), 0, frame.get(), 0); }, missing},
        {[&] { C_ComponentOp::CopyComponentToImage(nullptr, 0u, 0, nullptr, 0); }, framesNull},
        {[&] { C_ComponentOp::CopyComponentToImage(frame.get(), 5u, 0, nullptr, 0); }, missing},
        {[&] { C_ComponentOp::CopyComponentToImage(frame.get(), std::string("C"), 2, nullptr, 0); }, sourcePlane},
        {[&] { C_ComponentOp::CopyComponentToImage(frame.get(), std::string("C"), 0, nullptr, 1); }, destinationPlane},
        {[&] { C_ComponentOp::CopyImageToComponent(frame.get(), 0, nullptr, 0u, 0); },
         QStringLiteral("The destination frame must not be NULL.")},
        {[&] { C_ComponentOp::CopyImageToComponent(frame.get(), 0, frame.get(), 2u, 0); },
         QStringLiteral("The component does not exist in the destination frame.")},
        {[&] { C_ComponentOp::CopyImageToComponent(nullptr, 0, frame.get(), std::string("C"), 0); }, framesNull},
        {[&] { C_ComponentOp::CopyImageToComponent(frame.get(), 3, frame.get(), std::string("C"), 0); }, sourcePlane},
        {[&] { C_ComponentOp::CopyImageToComponent(frame.get(), 0, frame.get(), std::string("C"), 3); },
         destinationPlane},
    };
    // The row number goes into the failure text because the stored calls can't be printed.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(thrownMessage<RTE::Exception>(cases[i].call), cases[i].message) << "case " << i;
    // The refused calls must not have created anything, not even the component "D" that was asked
    // for by name.
    EXPECT_EQ(frame->GetComponentCount(), 2);
}

TEST(ComponentOp, ComponentToImageAndBack)
{
    auto source = withComponent(3, 2, 2, DT_FLOAT);
    // With a null destination the function makes a new image of one slice, which the caller has to
    // free.
    std::unique_ptr<I_FrameImage> made(
        C_ComponentOp::CopyComponentToImage(source.get(), std::string("C"), 1, nullptr, 0));
    ASSERT_NE(made, nullptr);
    // Packs the three sizes into decimal digits: 3 × 100 + 2 × 10 + 1 = 321.
    EXPECT_EQ(made->GetSizeX() * 100 + made->GetSizeY() * 10 + made->GetSizeZ(), 321u);
    EXPECT_EQ(made->GetDataType(), DT_FLOAT);
    EXPECT_EQ(made->GetPixelDouble(2, 1, 0), 1002.0);

    C_FrameImage given(3, 2, 2, DT_WORD);
    // A given image is filled in place and returned itself, so nothing new has to be freed.
    EXPECT_EQ(C_ComponentOp::CopyComponentToImage(source.get(), 1u, 0, &given, 1), &given);
    EXPECT_EQ(given.GetPixelDouble(1, 1, 1), 1001.0);

    // The copied value at (0, 0) is 0, the same as in a fresh plane. Writing 77 makes sure that
    // the check below sees a real copy.
    made->SetPixelDouble(0, 0, 0, 77);
    C_FrameImage back(3, 2, 1, DT_BYTE);
    // The component "NEW" does not exist yet and is created with the image's type, float, not with
    // the byte type of the frame it is added to.
    EXPECT_EQ(C_ComponentOp::CopyImageToComponent(made.get(), 0, &back, std::string("NEW"), 0), &back);
    const int index = back.GetComponentIndex("NEW");
    ASSERT_NE(index, -1);
    EXPECT_EQ(back.GetComponentType(index), DT_FLOAT);
    EXPECT_EQ(back.GetComponentPixel(index, 0, 0, 0), 77.0);
    C_ComponentOp::CopyImageToComponent(made.get(), 0, &back, unsigned(index), 0);
    EXPECT_EQ(back.GetComponentPixel(index, 2, 1, 0), 1002.0);
}

TEST(ComponentOp, NonDataComponentsCopyTheirOverlapOnly)
{
    // The source is 4 × 3 and the target 3 × 4, so each is larger in one direction and the common
    // area is 3 × 3.
    auto source = withComponent(4, 3, 1);
    ASSERT_TRUE(source->CreateMask());
    source->SetMask(0, 0, 0, false);
    source->AddComponent("OnlyHere", DT_BYTE, {});
    C_FrameImage target(3, 4, 2, DT_WORD);
    const int index = target.AddComponent("C", DT_DOUBLE, {});
    ASSERT_TRUE(target.CreateMask());
    // A default other than 0 and an old value in row 3, outside the common area, show whether the
    // rest of the plane gets filled. Unlike CopyComponent(), this function must leave the 5 there.
    target.GetComponentPlane(index, 1)->SetDefaultValueBase(9);
    target.SetComponentPixel(index, 2, 3, 1, 5);
    C_ComponentOp::CopyNonDataComponents(source.get(), 0, &target, 1);
    EXPECT_EQ(target.GetComponentPixel(index, 2, 2, 1), 2002.0);
    EXPECT_EQ(target.GetComponentPixel(index, 2, 3, 1), 5.0); // no default values written
    EXPECT_TRUE(target.GetMask(0, 0, 1));                     // the mask is data, not copied
    // A component that the target lacks is passed over, where CopyComponent() would create it.
    EXPECT_EQ(target.GetComponentIndex("OnlyHere"), -1);
    EXPECT_EQ(target.GetPixelDouble(0, 0, 1), 0.0);

    // Invalid calls do nothing.
    C_ComponentOp::CopyNonDataComponents(nullptr, 0, &target, 0);
    // Plane 1 does not exist in the source, which has one slice; in the next call plane 2 does not
    // exist in the target, which has two.
    C_ComponentOp::CopyNonDataComponents(source.get(), 1, &target, 0);
    C_ComponentOp::CopyNonDataComponents(source.get(), 0, &target, 2);
    EXPECT_EQ(target.GetComponentPixel(index, 2, 2, 0), 0.0);
}

TEST(ComponentOp, SetComponentConst)
{
    C_FrameImage frame(2, 2, 3, DT_WORD);
    frame.AddComponent("F", DT_FLOAT, {});
    // The last argument asks for all planes, so the plane index 1 does not limit the fill and the
    // three slices all hold 2.5.
    C_ComponentOp::SetComponentConst(&frame, 1u, 2.5, 1, true);
    for (unsigned z = 0; z < 3; ++z)
        EXPECT_EQ(frame.GetComponentPixel(1, 1, 1, z), 2.5);
    // With false just slice 2 is filled. The value is limited to the range of the type, so 70000
    // becomes 65535 in a 16-bit component.
    C_ComponentOp::SetComponentConst(&frame, std::string("PIXEL"), 70000.0, 2, false);
    EXPECT_EQ(frame.GetPixelDouble(1, 1, 2), 65535.0);
    EXPECT_EQ(frame.GetPixelDouble(1, 1, 1), 0.0);

    // The plane index is checked even when all planes are to be filled and it would not be needed.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { C_ComponentOp::SetComponentConst(&frame, 1u, 2.5, 3, true); }),
              QStringLiteral("Plane index is out of bounds."));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { C_ComponentOp::SetComponentConst(&frame, 2u, 2.5, 0, true); }),
              QStringLiteral("Component index is out of bounds."));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { C_ComponentOp::SetComponentConst(nullptr, 0u, 2.5, 0, true); }),
              QStringLiteral("Frame must not be NULL."));
    EXPECT_EQ(thrownMessage<RTE::Exception>(
                  [&] { C_ComponentOp::SetComponentConst(&frame, std::string("X"), 2.5, 0, true); }),
              QStringLiteral("The component does not exist."));
}

TEST(ComponentOp, SetImagePlaneConstConvertsWithoutClamping)
{
    // The arguments after the frame are component, plane and value. Fractions are cut off towards
    // zero, so 2.7 gives 2 and -2.7 gives -2. In the 16-bit component the integer part wraps: -1
    // becomes 65535 and 70000.9 becomes 70000 - 65536 = 4464, where SetComponentConst() gave
    // 65535. 1e12 ends at the largest signed 32-bit value.
    const struct
    {
        E_DataType component;
        std::function<void(I_FrameImage*)> set;
        // Held as double, the type the pixels are compared in. 0.1 has no exact binary form, so a
        // value that passed through float must be expected as double(0.1f) and not as 0.1.
        double expected;
    } cases[] = {
        {DT_INT32, [](I_FrameImage* f) { C_ComponentOp::SetImagePlaneConst(f, 1, 1, 2.7); }, 2},
        {DT_INT32, [](I_FrameImage* f) { C_ComponentOp::SetImagePlaneConst(f, 1, 1, -2.7); }, -2},
        {DT_FLOAT, [](I_FrameImage* f) { C_ComponentOp::SetImagePlaneConst(f, 1, 1, 3); }, 3},
        {DT_WORD, [](I_FrameImage* f) { C_ComponentOp::SetImagePlaneConst(f, 1, 1, -1); }, 65535},
        {DT_WORD, [](I_FrameImage* f) { C_ComponentOp::SetImagePlaneConst(f, 1, 1, 70000.9); }, 4464},
        {DT_WORD, [](I_FrameImage* f) { C_ComponentOp::SetImagePlaneConst(f, 1, 1, 2.5f); }, 2},
        {DT_DOUBLE, [](I_FrameImage* f) { C_ComponentOp::SetImagePlaneConst(f, 1, 1, 0.1f); }, double(0.1f)},
        {DT_DOUBLE, [](I_FrameImage* f) { C_ComponentOp::SetImagePlaneConst(f, 1, 1, (unsigned short)65535); }, 65535},
        {DT_INT32, [](I_FrameImage* f) { C_ComponentOp::SetImagePlaneConst(f, 1, 1, 1e12); }, 2147483647},
        {DT_FLOAT, [](I_FrameImage* f) { C_ComponentOp::SetImagePlaneConst(f, 1, 1, 0.1); }, double(0.1f)},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        C_FrameImage frame(3, 2, 2, DT_BYTE);
        frame.AddComponent("C", cases[i].component, {});
        cases[i].set(&frame);
        // The last and the first pixel of plane 1 stand for the whole plane, and plane 0 must
        // remain zero.
        EXPECT_EQ(frame.GetComponentPixel(1, 2, 1, 1), cases[i].expected) << "case " << i;
        EXPECT_EQ(frame.GetComponentPixel(1, 0, 0, 1), cases[i].expected) << "case " << i;
        EXPECT_EQ(frame.GetComponentPixel(1, 2, 1, 0), 0.0) << "case " << i;
    }

    C_FrameImage frame(2, 2, 1, DT_BYTE);
    frame.AddComponent("U", DT_UINT32, {});
    // Index 0 is the byte pixel data and index 1 the DT_UINT32 component; both types are refused,
    // not converted.
    for (unsigned index : {0u, 1u})
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { C_ComponentOp::SetImagePlaneConst(&frame, index, 0, 1); }),
                  QStringLiteral("Component's data type is not supported."));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { C_ComponentOp::SetImagePlaneConst(&frame, 2, 0, 1.0); }),
              QStringLiteral("Component index is out of bounds."));
    // The byte component 0 would be refused for its type as well, so this message shows that the
    // plane index is checked first.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { C_ComponentOp::SetImagePlaneConst(&frame, 0, 1, 1.0); }),
              QStringLiteral("Plane index is out of bounds."));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { C_ComponentOp::SetImagePlaneConst(nullptr, 0, 0, 1.0); }),
              QStringLiteral("Frame must not be NULL."));
}
} // namespace
