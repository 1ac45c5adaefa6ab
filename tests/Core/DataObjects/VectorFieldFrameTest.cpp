// Vector fields as views on one plane of a vector frame, and copied into frames and buffers.

#include "VectorFrameTestSupport.h"

#include "Core/Buffer/FrameImage.h"
#include "Core/DataObjects/VectorFieldFromBuffer.h"
#include "Core/DataObjects/VectorFieldToBuffer.h"
#include "support/BufferDescription.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <vector>

using namespace DataObjects;
using namespace VectorFrameTests;
using BufferApi::I_Frame;
using BufferApi::I_FrameVector;
using TestSupport::describeFrame;

namespace
{
struct LayoutCase
{
    Shape shape;
    bool mask;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << shapeName(c.shape) << (c.mask ? ", mask" : ", no mask");
}

std::string layoutName(const testing::TestParamInfo<LayoutCase>& info)
{
    return shapeName(info.param.shape) + (info.param.mask ? "_mask" : "_nomask");
}

class VectorFieldLayout : public testing::TestWithParam<LayoutCase>
{
};

class VectorFieldCopy : public testing::TestWithParam<LayoutCase>
{
};

// Every plane of the frame reads as a field over the frame's own memory: the vectors of
// every choice, the flags, the stored active choices (processing-flag codes and -1 as they
// are), the mask, the scales, the attributes and the typed scalars of that plane.
TEST_P(VectorFieldLayout, ViewReadsEveryPlaneInPlace)
{
    const LayoutCase& param = GetParam();
    FrameVectorPtr frame = makeVectorFrame(param.shape, 2, param.mask, true);
    for (unsigned int z = 0; z < param.shape.depth; ++z)
    {
        SCOPED_TRACE(z);
        const VectorField view = GetVectorField(*frame, z, param.mask);
        expectValuesOfPlane(view, *frame, z);
        EXPECT_FALSE(view.HasOwnerShip());
        for (unsigned int c = 0; c < param.shape.choices; ++c)
        {
            const std::string n = std::to_string(c);
            EXPECT_EQ(view.GetRawPointer(tVectorComponent(0), c), planeOf<float>(*frame, U + n, z));
            EXPECT_EQ(view.GetRawPointer(tVectorComponent(1), c), planeOf<float>(*frame, V + n, z));
            EXPECT_EQ(view.GetRawPointer(tVectorComponent(2), c),
                      param.shape.threeC ? planeOf<float>(*frame, W + n, z) : nullptr);
        }
        EXPECT_EQ(static_cast<void*>(view.GetEnabledRawPointer()), planeOf<unsigned char>(*frame, ENABLED, z));
        EXPECT_EQ(view.GetActiveChoiceRawPointer(), planeOf<int>(*frame, ACTIVE, z));
        if (param.mask)
        {
            EXPECT_EQ(static_cast<const void*>(view.GetMask().GetRawPointer()),
                      planeOf<unsigned char>(*frame, MASK, z));
        }
        else
        {
            for (unsigned int y = 0; y < param.shape.height; ++y)
                for (unsigned int x = 0; x < param.shape.width; ++x)
                    EXPECT_TRUE(view.IsMaskValid(x, y));
        }
        EXPECT_EQ(view.GetGridX(), 8u);
        EXPECT_EQ(view.GetGridY(), 6u);
        expectScalesAndAttributes(view, *frame);
        EXPECT_EQ(FrameConversionTests::fieldValues<float>(view.GetScalarFields(), "Speed"),
                  planeValues<float>(*frame, "TS:Speed", z));
        EXPECT_EQ(FrameConversionTests::fieldValues<int>(view.GetScalarFields(), "Count"),
                  planeValues<int>(*frame, "TS:Count", z));
        EXPECT_TRUE(sameScale(view.GetScalarFields().Get(QStringLiteral("Speed"))->GetScaleI(),
                              frame->GetComponent("TS:Speed")->GetScale()));
    }
}

// Everything a view holds writes through to the frame at once, except the grid, which is
// the view's own copy.
TEST_P(VectorFieldLayout, ViewWritesThroughAtOnce)
{
    const LayoutCase& param = GetParam();
    FrameVectorPtr frame = makeVectorFrame(param.shape, 1, param.mask, true);
    const unsigned int z = param.shape.depth - 1;
    const unsigned int last = param.shape.choices - 1;
    const std::size_t at11 = 1 + param.shape.width;
    VectorField view = GetVectorField(*frame, z, false);

    view.SetVectorAtChoice(1, 1, last, Math::Vector3T<float>(-1.5f, -2.5f, -3.5f));
    EXPECT_EQ(planeOf<float>(*frame, U + std::to_string(last), z)[at11], -1.5f);
    EXPECT_EQ(planeOf<float>(*frame, V + std::to_string(last), z)[at11], -2.5f);
    if (param.shape.threeC)
    {
        EXPECT_EQ(planeOf<float>(*frame, W + std::to_string(last), z)[at11], -3.5f);
    }
    EXPECT_EQ(planeOf<int>(*frame, ACTIVE, z)[at11], int(last));
    EXPECT_EQ(planeOf<unsigned char>(*frame, ENABLED, z)[at11], 1);

    view.SetEnabled(2, 0, false);
    EXPECT_EQ(planeOf<unsigned char>(*frame, ENABLED, z)[2], 0);
    view.SetProcessingFlag(0, 1, 2);
    EXPECT_EQ(planeOf<int>(*frame, ACTIVE, z)[param.shape.width], 5);

    view.SetMaskValid(0, 0, false);
    view.SetMaskValid(1, 0, true);
    if (param.mask)
    {
        EXPECT_EQ(planeOf<unsigned char>(*frame, MASK, z)[0], 0);
        EXPECT_EQ(planeOf<unsigned char>(*frame, MASK, z)[1], 1);
    }
    else
    {
        EXPECT_FALSE(frame->HasMask()); // the detached mask is recorded nowhere
    }

    view.SetScaleX(scale(9, 8, "m", "x2"));
    view.SetScaleI(scale(0.5, 0, "px/s", "shift"));
    EXPECT_TRUE(sameScale(frame->GetScaleX(), scale(9, 8, "m", "x2")));
    EXPECT_TRUE(sameScale(frame->GetScaleI(), scale(0.5, 0, "px/s", "shift")));

    view.GetAttributes().setAV("Note", AttributeValue(QStringLiteral("written")));
    EXPECT_EQ(BufferAttributes(static_cast<I_Frame&>(*frame)).attributeValue("Note").value<QString>(),
              QStringLiteral("written"));

    view.GetScalarFields().GetT<float>(QStringLiteral("Speed"))->SetPixel(1, 1, 42.0f);
    EXPECT_EQ(planeOf<float>(*frame, "TS:Speed", z)[at11], 42.0f);
    view.GetScalarFields().Add(BufferApi::DT_DOUBLE, QStringLiteral("Added"), nullptr);
    ASSERT_NE(frame->GetComponent("TS:Added"), nullptr);
    EXPECT_EQ(frame->GetComponent("TS:Added")->GetDataType(), BufferApi::DT_DOUBLE);

    view.SetGrid(3, 2);
    EXPECT_EQ(view.GetGridX(), 3u);
    EXPECT_EQ((std::array{frame->GetVectorGridX(), frame->GetVectorGridY(), frame->GetVectorGridZ()}),
              (std::array{8u, 6u, 4u}));
}

// A field copied into a new frame lands in the same layout: reading the frame back gives
// the field again (its mask only when the frame was given one), grid z is the field's
// grid x, and the one-frame buffer holds exactly that frame.
TEST_P(VectorFieldCopy, CopyIntoNewFrameReadsBack)
{
    const LayoutCase& param = GetParam();
    const VectorField field = sampleField(param.shape, 4, true);
    FrameVectorPtr frame(CreateFrameFromVectorField(field, param.mask));

    ASSERT_EQ(frame->GetSizeZ(), 1u);
    EXPECT_EQ(dynamic_cast<BufferApi::I_FrameVector3C*>(frame.get()) != nullptr, param.shape.threeC);
    EXPECT_EQ(frame->HasMask(), param.mask);
    expectValuesOfPlane(field, *frame, 0);
    expectScalesAndAttributes(field, *frame);
    EXPECT_EQ((std::array{frame->GetVectorGridX(), frame->GetVectorGridY(), frame->GetVectorGridZ()}),
              (std::array{7u, 5u, 7u}));
    EXPECT_EQ(planeValues<float>(*frame, "TS:Speed", 0),
              FrameConversionTests::fieldValues<float>(field.GetScalarFields(), "Speed"));

    const VectorField back = GetVectorField(*frame, 0, param.mask);
    if (param.mask)
    {
        expectSameField(back, field);
    }
    else
    {
        for (unsigned int y = 0; y < field.GetHeight(); ++y)
            for (unsigned int x = 0; x < field.GetWidth(); ++x)
                EXPECT_TRUE(back.IsMaskValid(x, y)); // the field's invalid points were not stored
    }

    const BufferPtr buffer = CreateBufferFromVectorField(field, param.mask);
    ASSERT_EQ(buffer->GetFrameCount(), 1u);
    EXPECT_EQ(describeFrame(buffer->GetFrame(0)), describeFrame(frame.get()));
}

// clang-format off
const LayoutCase layouts[] = {
    {{false, 4, 3, 1, 1}, false}, {{false, 4, 3, 1, 4}, true},
    {{true, 4, 3, 1, 1}, true},   {{true, 4, 3, 1, 4}, false},
    {{false, 3, 2, 3, 1}, true},  {{false, 3, 2, 3, 4}, false},
    {{true, 3, 2, 3, 1}, false},  {{true, 3, 2, 3, 4}, true}};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Shapes, VectorFieldLayout, testing::ValuesIn(layouts), layoutName);

// A field fills one plane, so a copy into a new frame has no depth to vary: it runs over
// every layout above with the depth set to one. The layouts of three planes so give each
// kind of field (two or three components, one or four choices) the other mask choice, and
// every kind is copied with and without a mask.
std::vector<LayoutCase> onePlaneLayouts()
{
    std::vector<LayoutCase> cases(std::begin(layouts), std::end(layouts));
    for (LayoutCase& c : cases)
        c.shape.depth = 1;
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Shapes, VectorFieldCopy, testing::ValuesIn(onePlaneLayouts()), layoutName);

// A field copied into one plane of a frame of several planes changes that plane only;
// its other planes keep their values.
TEST(VectorFieldToFrame, CopyChangesOnlyItsPlane)
{
    const Shape shape{true, 3, 2, 3, 4};
    FrameVectorPtr frame = makeVectorFrame(shape, 0, true, true);
    const FrameVectorPtr original = makeVectorFrame(shape, 0, true, true);
    const VectorField field = sampleField(shape, 5, true);

    CopyVectorFieldToFrame(field, frame.get(), 1);

    expectValuesOfPlane(field, *frame, 1);
    for (unsigned int z : {0u, 2u})
    {
        SCOPED_TRACE(z);
        for (int c = 0; c < frame->GetComponentCount(); ++c)
        {
            const std::string name = frame->GetComponentName(c);
            EXPECT_EQ(planeValues<unsigned char>(*frame, name, z).size(), 6u);
            EXPECT_EQ(std::memcmp(frame->GetComponent(name)->GetPlane(z)->GetDataPointer(),
                                  original->GetComponent(name)->GetPlane(z)->GetDataPointer(),
                                  6 * FrameConversionTests::elementSize(frame->GetComponent(name)->GetDataType())),
                      0)
                << name;
        }
    }
}

// A view copied onto the plane it views writes nothing, not even its changed grid; copied
// onto another plane of its frame, it copies its values there and the frame keeps its
// attributes (the view's attributes are the frame's own).
TEST(VectorFieldToFrame, ViewOntoItsOwnFrame)
{
    const Shape shape{false, 3, 2, 3, 4};
    FrameVectorPtr frame = makeVectorFrame(shape, 0, true, true);
    VectorField view = GetVectorField(*frame, 1, false);
    view.SetGrid(2, 3);
    const std::string before = describeFrame(frame.get());
    CopyVectorFieldToFrame(view, *frame, 1);
    EXPECT_EQ(describeFrame(frame.get()), before);

    const VectorField plane0 = GetVectorField(*frame, 0, false);
    CopyVectorFieldToFrame(plane0, *frame, 2);
    for (unsigned int y = 0; y < shape.height; ++y)
        for (unsigned int x = 0; x < shape.width; ++x)
            EXPECT_EQ(planeOf<float>(*frame, "U3", 2)[x + y * shape.width], componentValue(0, 3, 0, 0, x, y));
    EXPECT_EQ(planeValues<int>(*frame, ACTIVE, 2), planeValues<int>(*frame, ACTIVE, 0));
    EXPECT_EQ(planeValues<float>(*frame, "TS:Speed", 2), planeValues<float>(*frame, "TS:Speed", 0));
    EXPECT_EQ(BufferAttributes(static_cast<I_Frame&>(*frame)).attributeValue("Name").value<QString>(),
              QStringLiteral("frame 0"));
}

// Every refused copy leaves the frame as it was, grid included: the shape checks in their
// order, and refusals of the value copy itself (typed scalars the frame cannot take).
TEST(VectorFieldToFrame, RefusedCopiesLeaveTheFrame)
{
    struct Case
    {
        const char* name;
        Shape frameShape;
        std::function<VectorField()> field;
        unsigned int z;
        const char* message;
    };
    const Shape frame2C{false, 3, 2, 3, 4};
    const Shape frame3C{true, 3, 2, 1, 1};
    // clang-format off
    const std::vector<Case> cases = {
        {"width", frame2C, [] { return sampleField({false, 4, 2, 1, 4}, 1, false); }, 0,
         "Vector field and vector frame have different width"},
        {"height", frame2C, [] { return sampleField({false, 3, 3, 1, 4}, 1, false); }, 0,
         "Vector field and vector frame have different height"},
        {"plane", frame2C, [] { return sampleField({false, 3, 2, 1, 4}, 1, false); }, 3, "Invalid plane index."},
        {"choices", frame2C, [] { return sampleField({false, 3, 2, 1, 1}, 1, false); }, 0,
         "Different number of choices"},
        {"3C into 2C", frame2C, [] { return sampleField({true, 3, 2, 1, 4}, 1, false); }, 0,
         "Frame or vector field has no Vz!"},
        {"2C into 3C", frame3C, [] { return sampleField({false, 3, 2, 1, 1}, 1, false); }, 0,
         "Frame or vector field has no Vz!"},
        {"name not Latin-1", frame3C,
         [] {
             VectorField field = sampleField({true, 3, 2, 1, 1}, 1, true);
             field.GetScalarFields().Add(QString::fromUtf8("\xe2\x82\xac"));
             return field;
         }, 0, nullptr},
        {"typed scalar missing in a frame of planes", frame2C,
         [] { return sampleField({false, 3, 2, 1, 4}, 1, false); }, 1,
         "Assignment not possible: Removing scalar fields of multi-plane-frames is not supported."},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FrameVectorPtr frame = makeVectorFrame(c.frameShape, 0, true, true);
        const VectorField field = c.field();
        const std::string before = describeFrame(frame.get());
        const auto failure = thrown([&] { CopyVectorFieldToFrame(field, *frame, c.z); });
        EXPECT_FALSE(failure.kind.empty());
        if (c.message != nullptr)
        {
            EXPECT_EQ(failure.message.toStdString(), c.message);
        }
        EXPECT_EQ(describeFrame(frame.get()), before);
    }
    const VectorField field = sampleField({false, 3, 2, 1, 4}, 1, false);
    EXPECT_EQ(thrown([&] { CopyVectorFieldToFrame(field, static_cast<I_FrameVector*>(nullptr), 0); }).message,
              QStringLiteral("Destination frame must not be empty."));
}

TEST(VectorFieldToFrame, NewFramesTakeOneOrFourChoices)
{
    for (unsigned int choices : {2u, 3u, 5u})
    {
        SCOPED_TRACE(choices);
        const VectorField field(3, 2, 1, 1, false, choices);
        const auto failure = thrown([&] { delete CreateFrameFromVectorField(field, false); });
        EXPECT_EQ(failure.kind, "VerificationFailed");
        EXPECT_EQ(failure.message, QStringLiteral("Choices-count not 1 or 4."));
        EXPECT_EQ(thrown([&] { CreateBufferFromVectorField(field, true); }).message,
                  QStringLiteral("Choices-count not 1 or 4."));
    }
    const FrameVectorPtr frame(CreateFrameFromVectorField(VectorField(3, 2, 1, 1, false, 4), false));
    EXPECT_EQ(frame->GetChoices(), 4u);
    for (const char* name : {"U0", "U1", "U2", "U3", "V3"})
        EXPECT_NE(frame->GetComponent(name), nullptr) << name;
    EXPECT_EQ(frame->GetComponent("U4"), nullptr);
}

// The reading forms refuse what they cannot view, each with its message.
TEST(VectorFieldFromFrame, RefusedReads)
{
    const Shape shape{false, 3, 2, 2, 1};
    BufferPtr buffer = makeVectorBuffer({shape}, false, false);
    buffer->CreateFrameImage(3, 2, 1, BufferApi::DT_WORD);
    I_FrameVector& frame = vectorFrame(*buffer, 0);
    const BufferApi::I_Buffer& constBuffer = *buffer;

    FrameVectorPtr retyped = makeVectorFrame(shape, 0, false, false);
    FrameConversionTests::replacePlane<RetypedFloatPlane, float>(*retyped, "U0", 1).retype(BufferApi::DT_INT32);

    // clang-format off
    const std::vector<std::pair<std::function<void()>, const char*>> cases = {
        {[&] { GetVectorField(static_cast<I_FrameVector*>(nullptr), 0, false); }, "Frame is NULL"},
        {[&] { GetVectorField(static_cast<BufferApi::I_Buffer*>(nullptr), 0, 0, false); }, "Buffer is NULL"},
        {[&] { GetVectorField(*buffer, 2, 0, false); }, "Frame type is not VECTOR"},
        {[&] { GetVectorField(*buffer, 1, 0, false); }, "Frame type is not VECTOR"},
        {[&] { GetVectorField(constBuffer, 1, 0); }, "Frame type is not VECTOR"},
        {[&] { GetVectorField(frame, 2, false); }, "Plane for given frame not valid"},
        {[&] { GetVectorField(constBuffer, 0, 2); }, "Plane for given frame not valid"},
        {[&] { GetVectorField(frame, 0, true); }, "Frame requires a mask, but has no mask."},
        {[&] { GetVectorField(*retyped, 1, false); }, "Plane for given frame has not the required type"},
    };
    // clang-format on
    for (const auto& [call, message] : cases)
    {
        SCOPED_TRACE(message);
        const auto failure = thrown(call);
        EXPECT_EQ(failure.kind, "VerificationFailed");
        EXPECT_EQ(failure.message.toStdString(), message);
    }
    EXPECT_NO_THROW(GetVectorField(*retyped, 0, false)); // plane 0 of "U0" is still float
    EXPECT_EQ(Private::GetPlaneRawPointer<float>(nullptr, 0), nullptr);
    EXPECT_EQ(Private::GetPlaneRawPointer<int>(frame.GetComponent(ACTIVE), 1), planeOf<int>(frame, ACTIVE, 1));
}
} // namespace
