// One plane of a frame's typed scalar seen as an image over the plane's memory.

#include "Core/DataObjects/ScalarFieldAccess.h"

#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/ScalarFields.h"

#include "Utils/LinearScale.h"

#include "ScalarFieldTestSupport.h"
#include "SizeComparison.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using namespace DataObjects;
using namespace ScalarFieldTests;

namespace
{
// Width and height differ, so exchanged axes or a wrong row length show up in the comparisons.
constexpr unsigned int width = 6;
constexpr unsigned int height = 4;

//! A value of type T that differs for every element of the planes below and that no
//! conversion through another element type would keep.
template <typename T>
T sample(unsigned int x, unsigned int y, unsigned int z)
{
    // The number is the element's running index over all planes. With two planes it goes from 0 to
    // 5 + 6 * 3 + 24 * 1 = 47, so no two elements share one.
    return ScalarFieldTests::distinctValue<T>(x + width * y + width * height * z);
}

// Gives the plane's memory past the image under test, as an independent view of it. The name comes
// without the prefix TS:, which is added here. T must be the component's element type, since the
// cast does not check it.
template <typename T>
T* planeData(const BufferApi::I_Frame& frame, const std::string& name, unsigned int z)
{
    return static_cast<T*>(frame.GetComponent("TS:" + name)->GetPlane(z)->GetDataPointer());
}

//! Adds the typed scalar of type T to the frame and fills every plane with `sample`.
template <typename T>
void addTypedScalar(BufferApi::I_Frame& frame, const std::string& name)
{
    // The component has to exist before its planes can be filled. The loops use the fixed width
    // and height, so the frame must have been created with these.
    BufferApi::CreateTypedScalarInFrame(&frame, name, BufferApi::GetDataType<T>());
    for (unsigned int z = 0; z < frame.GetSizeZ(); ++z)
        for (unsigned int y = 0; y < height; ++y)
            for (unsigned int x = 0; x < width; ++x)
                planeData<T>(frame, name, z)[x + width * y] = sample<T>(x, y, z);
}

// What a call threw, as a value that can be compared. A default-constructed one stands for a call
// that threw nothing.
struct Thrown
{
    std::string type;
    QString message;
    // Base name of the source file the exception reports, which tells a refusal of the function
    // under test from one raised deeper down.
    QString source;

    // Compares type, message and source together.
    bool operator==(const Thrown&) const = default;
};

void PrintTo(const Thrown& t, std::ostream* os)
{
    *os << t.type << " \"" << t.message.toStdString() << "\" from " << t.source.toStdString();
}

// Exceptions outside the RTE::Exception family are not caught here and fail the calling test. The
// more specific class must be caught first, or the general handler would take both and the type
// would be lost.
Thrown thrownBy(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const RTE::VerificationFailed& e)
    {
        // Folder and extension are cut off, so the result does not depend on where the sources
        // were built.
        return {"VerificationFailed", e.message(), QFileInfo(e.sourceFile()).completeBaseName()};
    }
    catch (const RTE::Exception& e)
    {
        return {"Exception", e.message(), QFileInfo(e.sourceFile()).completeBaseName()};
    }
    // Equal to Thrown{}, the mark for success.
    return {};
}

// The expected result for a refusal: the same class and the same source file throughout, so that
// cases differ by message alone.
Thrown refused(const QString& message)
{
    return {"VerificationFailed", message, "ScalarFieldAccess"};
}
} // namespace

// Every element type: the image is the plane's memory itself, in both directions, on the
// plane asked for.
TEST(TypedScalarAsImage, BorrowsThePlaneMemory)
{
    // The lambda is a template that is run for each element type; the trace message names the type
    // in a failure.
    forEachElementType([]<typename T>() {
        SCOPED_TRACE(testing::Message() << "element type " << BufferApi::GetDataType<T>());
        // The frame's pixels are words whatever T is, so the typed scalar's type cannot come from
        // the pixel component.
        BufferApi::C_FrameImage frame(width, height, 2, BufferApi::DT_WORD);
        addTypedScalar<T>(frame, "Peak");
        for (unsigned int z = 0; z < 2; ++z)
        {
            Image<T> image = GetScalarFieldAsImageT<T>(frame, "Peak", z);
            T* plane = planeData<T>(frame, "Peak", z);
            ASSERT_EQ(image.GetSize(), Math::Size2T<unsigned int>(width, height));
            EXPECT_EQ(image.GetRawPointer(), plane);
            // The image does not own the memory, so the frame has to outlive it.
            EXPECT_FALSE(image.GetImageData().HasOwnerShip());
            for (unsigned int y = 0; y < height; ++y)
                for (unsigned int x = 0; x < width; ++x)
                    EXPECT_EQ(image.GetPixel(x, y), sample<T>(x, y, z));

            // Written through the image and read from the plane at 3 + 6 * 2 = 15, then the other
            // way round at the last element, 5 + 6 * 3 = 23. The values belong to other elements,
            // so the change is visible.
            image.SetPixel(3, 2, sample<T>(0, 0, 1));
            EXPECT_EQ(plane[3 + width * 2], sample<T>(0, 0, 1));
            plane[5 + width * 3] = sample<T>(1, 0, 0);
            EXPECT_EQ(image.GetPixel(5, 3), sample<T>(1, 0, 0));
        }
    });
}

// A member reads planes of its own element type only: every other type is refused, and no
// value is converted.
TEST(TypedScalarAsImage, OnlyThePlanesOwnElementType)
{
    // Tries to read one frame's scalar as each element type in turn and returns a flag for each,
    // in the order in which the types are visited.
    auto readAs = [](BufferApi::I_Frame& frame) {
        std::vector<bool> read;
        forEachElementType([&]<typename T>() {
            const Thrown thrown = thrownBy([&] { GetScalarFieldAsImageT<T>(frame, "s", 0); });
            if (thrown == Thrown{})
                read.push_back(true);
            else
            {
                // A refusal must be the one about the type; a failure by name or index would not
                // count as a proper no.
                EXPECT_EQ(thrown, refused("Invalid plane data type"));
                read.push_back(false);
            }
        });
        return read;
    };
    // One row per plane type and one column per requested type. Both come from the same visiting
    // order, so equal indices mean equal types.
    std::vector<std::vector<bool>> accepted;
    forEachElementType([&]<typename T>() {
        BufferApi::C_FrameImage frame(width, height, 1, BufferApi::DT_FLOAT);
        addTypedScalar<T>(frame, "s");
        accepted.push_back(readAs(frame));
    });
    // Plane types and members in the same order: only the diagonal reads.
    for (std::size_t plane = 0; plane < accepted.size(); ++plane)
        for (std::size_t member = 0; member < accepted[plane].size(); ++member)
            EXPECT_EQ(accepted[plane][member], plane == member) << "plane type " << plane << ", member " << member;
}

// The name is matched exactly and given without the prefix; the checks run name, plane
// index, element type, so each failure names the first that fails.
TEST(TypedScalarAsImage, RefusedNamesPlanesAndTypes)
{
    BufferApi::C_FrameImage frame(width, height, 2, BufferApi::DT_WORD);
    // The sole typed scalar: floats named Peak on planes 0 and 1. The cases vary name, index and
    // type against it.
    addTypedScalar<float>(frame, "Peak");

    // A call and its outcome; an empty `expected` means that the call must succeed. The cases with
    // two errors at once fix the order of the checks: a wrong name with index 2 reports the name,
    // and index 2 with a wrong type reports the index. The largest index is the biggest 32-bit
    // unsigned value, which must not be taken for -1.
    struct Case
    {
        const char* what;
        std::function<void()> call;
        Thrown expected;
    };
    // clang-format off
    const Case cases[] = {
        {"plane 1 of 2",           [&] { GetScalarFieldAsImageT<float>(frame, "Peak", 1); },           {}},
        {"plane 2 of 2",           [&] { GetScalarFieldAsImageT<float>(frame, "Peak", 2); },           refused("Invalid plane index 2")},
        {"largest plane index",    [&] { GetScalarFieldAsImageT<float>(frame, "Peak", 4294967295u); }, refused("Invalid plane index 4294967295")},
        {"other case",             [&] { GetScalarFieldAsImageT<float>(frame, "peak", 0); },           refused("No typed scalar of name 'peak' found")},
        {"prefix given",           [&] { GetScalarFieldAsImageT<float>(frame, "TS:Peak", 0); },        refused("No typed scalar of name 'TS:Peak' found")},
        {"longer name",            [&] { GetScalarFieldAsImageT<float>(frame, "Peak2", 0); },          refused("No typed scalar of name 'Peak2' found")},
        {"empty name",             [&] { GetScalarFieldAsImageT<float>(frame, "", 0); },               refused("No typed scalar of name '' found")},
        {"pixel component",        [&] { GetScalarFieldAsImageT<unsigned short>(frame, "PIXEL", 0); }, refused("No typed scalar of name 'PIXEL' found")},
        {"wrong type",             [&] { GetScalarFieldAsImageT<double>(frame, "Peak", 0); },          refused("Invalid plane data type")},
        {"name before index",      [&] { GetScalarFieldAsImageT<float>(frame, "peak", 2); },           refused("No typed scalar of name 'peak' found")},
        {"index before type",      [&] { GetScalarFieldAsImageT<int>(frame, "Peak", 2); },             refused("Invalid plane index 2")},
        {"float form, plane 5",    [&] { GetScalarFieldFloatAsImage(frame, "Peak", 5); },              refused("Invalid plane index 5")},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(thrownBy(c.call), c.expected) << c.what;
}

// X, Y and Z scales are copies of the frame's; a vector frame multiplies each factor by
// its own axis's grid spacing.
TEST(TypedScalarAsImage, GeometryScalesFollowTheFrame)
{
    // The factors are equal, while offset, unit and description differ, so a scale taken from the
    // wrong axis is noticed by these.
    const Hn::LinearScale x(0.5, 3.0, "mm", "x"), y(0.5, -1.0, "cm", "y"), z(0.5, 7.0, "m", "z");
    // Builds the expected scale: the grid changes the factor, and offset, unit and description
    // stay.
    auto withFactor = [](const Hn::LinearScale& scale, double factor) {
        return Hn::LinearScale(factor, scale.getOffset(), scale.getUnit(), scale.getDescription());
    };

    struct Case
    {
        const char* what;
        std::function<BufferApi::I_Frame*()> make;
        // The expected factors are 0.5 times the grid of the axis: a grid of 8, 6, 4 gives 4.0,
        // 3.0 and 2.0. For the image frame they remain 0.5.
        double factorX, factorY, factorZ;
    };
    // Returns an owning raw pointer, which the loop below puts into a unique_ptr.
    auto vectorFrame = [](unsigned int gridX, unsigned int gridY, unsigned int gridZ) {
        BufferApi::I_FrameVector* frame = BufferApi::CreateVectorFrame2C(width, height, 1, 1);
        frame->SetVectorGridX(gridX);
        frame->SetVectorGridY(gridY);
        frame->SetVectorGridZ(gridZ);
        return frame;
    };
    // The second case has a different grid on each axis, which the first one could not tell apart
    // for X and Y.
    const Case cases[] = {
        {"vector frame, grid 16, 16, 1", [&] { return vectorFrame(16, 16, 1); }, 8.0, 8.0, 0.5},
        {"vector frame, grid 8, 6, 4", [&] { return vectorFrame(8, 6, 4); }, 4.0, 3.0, 2.0},
        {"image frame", [] { return new BufferApi::C_FrameImage(width, height, 1, BufferApi::DT_BYTE); }, 0.5, 0.5,
         0.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<BufferApi::I_Frame> frame(c.make());
        // The scales are set before the image is made, because it takes copies at that moment.
        frame->SetScaleX(x);
        frame->SetScaleY(y);
        frame->SetScaleZ(z);
        addTypedScalar<double>(*frame, "s");
        Image<double> image = GetScalarFieldAsImageT<double>(*frame, "s", 0);
        EXPECT_EQ(image.GetScaleX(), withFactor(x, c.factorX));
        EXPECT_EQ(image.GetScaleY(), withFactor(y, c.factorY));
        EXPECT_EQ(image.GetScaleZ(), withFactor(z, c.factorZ));

        // The copies are the image's own.
        image.SetScaleX(Hn::LinearScale(9.0, 9.0, "changed", "changed"));
        // Changes the offset in place through what the getter returns; the frame's Z scale must
        // not follow.
        image.GetScaleZ().setOffset(99.0);
        EXPECT_EQ(frame->GetScaleX(), x);
        EXPECT_EQ(frame->GetScaleZ(), z);
    }
}

// The intensity scale is a live view on the typed scalar's component.
TEST(TypedScalarAsImage, IntensityScaleWritesToTheComponent)
{
    BufferApi::C_FrameImage frame(width, height, 2, BufferApi::DT_WORD);
    addTypedScalar<unsigned int>(frame, "count");
    // A second typed scalar of the same type. Its scale and that of the pixels are noted below to
    // show that a write reaches the one component and no other.
    addTypedScalar<unsigned int>(frame, "other");
    const Hn::LinearScale initial(0.25, 4.0, "1/px", "count");
    frame.GetComponent("TS:count")->SetScale(initial);
    const Hn::LinearScale otherScale = frame.GetComponent("TS:other")->GetScale();
    const Hn::LinearScale pixelScale = frame.GetScaleI();

    // Plane 1 is used although the scale was set on the component: the scale belongs to the
    // component as a whole, not to a plane.
    Image<unsigned int> image = GetScalarFieldAsImageT<unsigned int>(frame, "count", 1);
    EXPECT_EQ(image.GetScaleI(), initial);

    const Hn::LinearScale set(2.0, 1.0, "n", "particles");
    image.SetScaleI(set);
    EXPECT_EQ(frame.GetComponent("TS:count")->GetScale(), set);
    // Changing the factor in place reaches the component as well. It goes from 2 to 3, while
    // offset, unit and description keep the values set before.
    image.GetScaleI().setFactor(3.0);
    EXPECT_EQ(frame.GetComponent("TS:count")->GetScale(), Hn::LinearScale(3.0, 1.0, "n", "particles"));
    EXPECT_EQ(frame.GetComponent("TS:other")->GetScale(), otherScale);
    EXPECT_EQ(frame.GetScaleI(), pixelScale);
}

// Mask, attributes and scalar fields are the image's own: all valid, empty, empty.
TEST(TypedScalarAsImage, OwnMaskAttributesAndScalarFields)
{
    BufferApi::C_FrameImage frame(width, height, 1, BufferApi::DT_WORD);
    addTypedScalar<unsigned char>(frame, "q");
    frame.AttachMask({}); // every element of the frame's mask invalid
    BufferAttributes(static_cast<BufferApi::I_Frame&>(frame)).setAV("Name", AttributeValue("frame 1"));
    // Points into the frame's own mask, to look later at whether the image has written there.
    unsigned char* frameMask = static_cast<unsigned char*>(frame.GetComponent("MASK")->GetPlane(0)->GetDataPointer());

    Image<unsigned char> image = GetScalarFieldAsImageT<unsigned char>(frame, "q", 0);
    // The image starts with all elements valid although the frame's mask marks none as valid, so
    // the frame's mask was not taken over.
    for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = 0; x < width; ++x)
            EXPECT_TRUE(image.IsMaskValid(x, y)) << x << ", " << y;
    image.SetMaskValid(1, 1, false);
    // All 24 elements of the frame's mask are still 0: neither making the image nor editing its
    // mask has changed them.
    EXPECT_EQ(std::vector<unsigned char>(frameMask, frameMask + width * height),
              std::vector<unsigned char>(width * height, 0));

    // The attribute Name set on the frame does not appear on the image.
    EXPECT_TRUE(image.GetAttributes().isEmpty());
    EXPECT_TRUE(image.GetScalarFields().empty());
    // The container is empty but already has the image's size, so fields can be added to it.
    EXPECT_EQ(image.GetScalarFields().GetSizeOfScalarFields(), image.GetSize());
    image.GetScalarFields().Add("new");
    // An index of -1 means that the frame has no such component: the new field exists in the image
    // alone.
    EXPECT_EQ(frame.GetComponentIndex("TS:new"), -1);
}

// The float form is the float member.
TEST(TypedScalarAsImage, FloatFormIsTheFloatMember)
{
    // The raw pointer is kept beside the owning one because the grid setter belongs to the vector
    // interface.
    BufferApi::I_FrameVector* raw = BufferApi::CreateVectorFrame2C(width, height, 2, 1);
    std::unique_ptr<BufferApi::I_Frame> frame(raw);
    // A grid of 4 turns the X factor 0.5 into 2.0, so the comparison of the X scales would reveal
    // a form that ignored the grid.
    raw->SetVectorGridX(4);
    frame->SetScaleX(Hn::LinearScale(0.5, 1.0, "mm", "x"));
    addTypedScalar<float>(*frame, "Peak");
    for (unsigned int z = 0; z < 2; ++z)
    {
        Image<float> general = GetScalarFieldAsImageT<float>(*frame, "Peak", z);
        Image<float> floats = GetScalarFieldFloatAsImage(*frame, "Peak", z);
        // Equal addresses on both planes show that the float form passes the plane index on and
        // makes no copy.
        EXPECT_EQ(floats.GetRawPointer(), general.GetRawPointer());
        EXPECT_EQ(floats.GetSize(), general.GetSize());
        EXPECT_EQ(floats.GetScaleX(), general.GetScaleX());
        EXPECT_EQ(floats.GetScaleY(), general.GetScaleY());
        EXPECT_EQ(floats.GetScaleZ(), general.GetScaleZ());
        EXPECT_EQ(floats.GetScaleI(), general.GetScaleI());
    }
}
