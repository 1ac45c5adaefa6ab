/*
 * Checks how image volumes change pixel type, by conversion into a new volume and by assignment
 * into an existing one. Table-driven cases fix the value rules, clamping to the target's range and
 * cutting off fractions, and further tests fix what is copied along and that source and copy stay
 * independent. For assignment, a matrix of pixel type, ownership and size decides whether the
 * target is resized, written in place or refused. The last test gives each entry point that
 * dispatches on the pixel type a volume with a foreign type code.
 */
#include "Core/DataObjects/ImageVolume.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ImageExtraction.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Utils/LinearScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
using Size3 = Math::Size3T<unsigned int>;
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

//! A volume of two planes of width values x 1 holding the values (converted to T) in row 0
//! of both planes.
template <typename T>
ImageVolume<T> Holding(const std::vector<double>& values)
{
    ImageVolume<T> volume(Size3(unsigned(values.size()), 1, 2), T(0), true);
    // Each value must be representable in T: casting an out-of-range double or NaN to an integer
    // type is undefined in C++. The tables therefore give NaN and infinities only to
    // floating-point sources.
    for (unsigned int z = 0; z < 2; ++z)
        for (unsigned int x = 0; x < values.size(); ++x)
            volume.SetVoxel(x, 0, z, static_cast<T>(values[x]));
    return volume;
}

struct ConversionCase
{
    const char* name;
    BufferApi::E_DataType from;
    BufferApi::E_DataType to;
    // Kept as double for every source type, which loses nothing, because double holds each float
    // and each 32-bit integer exactly.
    std::vector<double> values;
    // Runs parallel to values: entry x is the result for value x, so both lists need the same
    // length.
    std::vector<double> expected;
};

// Keeps test output to the case name instead of a dump of the object's bytes.
void PrintTo(const ConversionCase& c, std::ostream* os)
{
    *os << c.name;
}

class ImageVolumeConversion : public testing::TestWithParam<ConversionCase>
{
};

// NaN compares unequal to itself, so plain equality would fail the cases that expect NaN to be
// preserved.
bool Same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}
} // namespace

TEST_P(ImageVolumeConversion, LimitsAndTruncates)
{
    const ConversionCase& c = GetParam();
    // Turns the run-time code into a compile-time type: the lambda is called with S as the element
    // type for c.from. The second callback is for codes without an element type and fails the
    // test.
    Private::visitElementType(
        c.from,
        [&]<typename S>() {
            // Source values are written as S; floating-point specials only where S has them.
            const ImageVolume<S> source = Holding<S>(c.values);
            // Nested inside the first visit, so that the body is instantiated for each pair of S
            // and T and one table can cover them all.
            Private::visitElementType(
                c.to,
                [&]<typename T>() {
                    const ImageVolume<T> converted = CreateImageVolumeCopyOfType<T>(source);
                    // Stops here if the depth is wrong, since the loop below reads both planes.
                    ASSERT_EQ(converted.GetDepth(), 2u);
                    // Both planes hold the same values, so a conversion that handled only the
                    // first one would be noticed.
                    for (unsigned int z = 0; z < 2; ++z)
                        for (unsigned int x = 0; x < c.expected.size(); ++x)
                            EXPECT_PRED2(Same, double(converted.GetVoxel(x, 0, z)), c.expected[x])
                                << "value " << c.values[x] << " plane " << z;
                },
                [] { FAIL(); });
        },
        [] { FAIL(); });
}

// Integer targets clamp and then cut toward zero: for a byte, -3.7 gives 0, 254.9 gives 254 and
// 300 gives 255. NaN becomes 0 in byte and unsigned int but the lowest value in int. From double
// to float, infinities and 1.0e39 end at the largest finite float while NaN stays NaN; from float
// to double, infinity is kept.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ImageVolumeConversion,
    testing::Values(
        ConversionCase{"FloatToByte",
                       BufferApi::DT_FLOAT,
                       BufferApi::DT_BYTE,
                       {-3.7, 0.5, 254.9, 255, 300, NaN},
                       {0, 0, 254, 255, 255, 0}},
        ConversionCase{"DoubleToInt",
                       BufferApi::DT_DOUBLE,
                       BufferApi::DT_INT32,
                       {3.0e9, -3.0e9, -1.9, NaN},
                       {2147483647, -2147483648.0, -1, -2147483648.0}},
        ConversionCase{
            "DoubleToFloat",
            BufferApi::DT_DOUBLE,
            BufferApi::DT_FLOAT,
            {1.0e39, -Inf, NaN, 0.1},
            {double(std::numeric_limits<float>::max()), -double(std::numeric_limits<float>::max()), NaN, double(0.1f)}},
        ConversionCase{"IntToWord", BufferApi::DT_INT32, BufferApi::DT_WORD, {-5, 70000, 12}, {0, 65535, 12}},
        ConversionCase{"UIntToInt", BufferApi::DT_UINT32, BufferApi::DT_INT32, {3000000000.0}, {2147483647}},
        ConversionCase{"IntToUInt", BufferApi::DT_INT32, BufferApi::DT_UINT32, {-1, 7}, {0, 7}},
        ConversionCase{"WordToFloat", BufferApi::DT_WORD, BufferApi::DT_FLOAT, {65535}, {65535}},
        ConversionCase{
            "FloatToWord", BufferApi::DT_FLOAT, BufferApi::DT_WORD, {65535, 65535.9, -0.9}, {65535, 65535, 0}},
        // NaN into unsigned int is 0 from float as from double.
        ConversionCase{"FloatToUInt",
                       BufferApi::DT_FLOAT,
                       BufferApi::DT_UINT32,
                       {NaN, Inf, -Inf, 3.0e9, 0.7},
                       {0, 4294967295.0, 0, 3.0e9, 0}},
        ConversionCase{
            "DoubleToUInt", BufferApi::DT_DOUBLE, BufferApi::DT_UINT32, {NaN, 5.0e9, -2}, {0, 4294967295.0, 0}},
        ConversionCase{"FloatToDouble", BufferApi::DT_FLOAT, BufferApi::DT_DOUBLE, {NaN, -Inf, 0.5}, {NaN, -Inf, 0.5}},
        ConversionCase{"ByteToInt", BufferApi::DT_BYTE, BufferApi::DT_INT32, {255, 0}, {255, 0}}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

TEST(ImageVolumeConversion, NaNFloatBecomesZeroUnsignedIntInEveryPixel)
{
    // A whole plane of NaN, long enough for any vectorised path.
    ImageVolume<float> source(Size3(67, 3, 2), std::numeric_limits<float>::quiet_NaN(), true);
    // A plane has 67 x 3 = 201 values, which is no multiple of 4, 8 or 16, so a loop working in
    // blocks also has to get its remainder right.
    const ImageVolume<unsigned int> converted(source);
    for (const auto& plane : converted)
        for (unsigned int value : *plane)
            ASSERT_EQ(value, 0u);
}

TEST(ImageVolumeConversion, CopiesEverythingButSharesNothing)
{
    // 65535 is the largest unsigned short and exact in float, so it can go there and back without
    // rounding.
    ImageVolume<unsigned short> source(Size3(3, 2, 2), 65535, true);
    source.SetScaleX(Hn::LinearScale(0.5, 1, QStringLiteral("mm"), QStringLiteral("x")));
    source.GetAttributes().setValue("Key", 7);
    // The invalid pixel is in the second plane, away from the origin, so that mixed-up coordinates
    // or a skipped plane would show. Its neighbour is checked as valid below.
    source.SetMaskValid(2, 1, 1, false);
    for (const auto& plane : source)
        plane->GetScalarFields().Add(QStringLiteral("Speed"));

    ImageVolume<float> converted(source);
    EXPECT_EQ(converted.GetSize().width, 3u);
    EXPECT_EQ(converted.GetSize().height, 2u);
    EXPECT_EQ(converted.GetSize().depth, 2u);
    EXPECT_EQ(converted.GetVoxel(2, 1, 1), 65535.0f);
    EXPECT_FALSE(converted.IsMaskValid(2, 1, 1));
    EXPECT_TRUE(converted.IsMaskValid(1, 1, 1));
    // The converted volume holds its own pixel memory and does not borrow the source's.
    EXPECT_TRUE(converted.HasOwnerShip());
    EXPECT_EQ(converted.GetScaleX().getOffset(), 1.0);
    EXPECT_EQ(converted.GetAttributes().attributeValue("Key").value<int>(), 7);
    const auto field = converted.getPlane(1).GetScalarFields().Get(QStringLiteral("Speed"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->GetDataType(), BufferApi::DT_FLOAT);

    // Set on the volume but read back from plane 1: the scale must reach the planes of the copy,
    // while the source keeps its factor of 0.5.
    converted.SetScaleX(Hn::LinearScale(2, 0, QStringLiteral("m"), QStringLiteral("x")));
    EXPECT_EQ(converted.getPlane(1).GetScaleX().getFactor(), 2.0);
    EXPECT_EQ(source.GetScaleX().getFactor(), 0.5);
    converted.GetAttributes().setValue("Only", 1);
    EXPECT_FALSE(source.GetAttributes().contains("Only"));
    // Compares addresses, not contents: after a conversion the planes must still refer to the
    // volume's one attribute object, or changes made through the volume would not be seen in them.
    EXPECT_EQ(&converted.getPlane(1).GetAttributes(), &converted.GetAttributes());

    // And back again.
    const ImageVolume<unsigned short> back = CreateImageVolumeCopyOfType<unsigned short>(converted);
    EXPECT_EQ(back.GetVoxel(0, 0, 0), 65535);
}

TEST(ImageVolumeConversion, MaskNeverCreatedBecomesAllValid)
{
    ImageVolume<int> source(
        std::make_shared<Image<int>>(ImageData<int>(2, 2, 1), std::make_unique<LazyMask>(2, 2, true)));
    // Precondition of the test: if the mask already existed here, the conversion below would
    // merely copy it and the lazy case would go untested.
    ASSERT_FALSE(source.getPlane(0).IsMaskSpawned());
    const ImageVolume<double> converted(source);
    // The conversion creates a real mask in the target, and its four flags, one for each pixel of
    // the 2 x 2 plane, are read directly from memory.
    EXPECT_TRUE(converted.getPlane(0).IsMaskSpawned());
    for (unsigned int i = 0; i < 4; ++i)
        EXPECT_TRUE(converted.getPlane(0).GetMask().GetRawPointer()[i]);
}

TEST(ImageVolumeConversion, SameTypeGivesAnIndependentCopy)
{
    ImageVolume<float> source(Size3(2, 2, 1), 1.5f, true);
    // Source and target type are equal, so no value needs converting; the result must still be a
    // deep copy and not share planes.
    ImageVolume<float> copy = CreateImageVolumeCopyOfType<float>(source);
    copy.SetVoxel(0, 0, 0, 9);
    EXPECT_EQ(source.GetVoxel(0, 0, 0), 1.5f);
    EXPECT_NE(copy.getPlaneSPtrT(0), source.getPlaneSPtrT(0));
}

// Assignment across and within pixel types into owning and non-owning targets.

namespace
{
// Size of the source compared with the target, which is always 3 x 2 with 2 planes.
enum class Shape
{
    Equal,
    OtherWidth,
    OtherDepth
};

struct AssignCase
{
    const char* name;
    // True for an unsigned short source like the target, false for a float source that has to be
    // converted.
    bool sameType;
    // Whether the target has its own memory and may be resized, or is a view onto a vector and
    // must keep its size.
    bool owning;
    Shape shape;
    const char* message; //!< null: succeeds
    // Whether plane 0 is still the same object afterwards. It is read only when the assignment
    // succeeds.
    bool keepsPlanes;
};

void PrintTo(const AssignCase& c, std::ostream* os)
{
    *os << c.name;
}

class ImageVolumeAssign : public testing::TestWithParam<AssignCase>
{
};

//! A target of 2 planes of 3 x 2 unsigned short pixels, 1 each, owning or over `memory`.
std::unique_ptr<ImageVolume<unsigned short>> Target(bool owning, std::vector<unsigned short>& memory)
{
    // The vector is left empty in this case; only a view puts its pixels there.
    if (owning)
        return std::make_unique<ImageVolume<unsigned short>>(Size3(3, 2, 2), 1, true);
    // 12 values are 2 planes of 6 pixels, with plane z starting at 6 * z. The planes keep raw
    // pointers into the vector, so it must outlive the volume and must not be resized afterwards.
    memory.assign(12, 1);
    std::vector<Image<unsigned short>::SPtr> planes;
    for (unsigned int z = 0; z < 2; ++z)
        planes.push_back(std::make_shared<Image<unsigned short>>(memory.data() + 6 * z, 3, 2, false, true));
    return std::make_unique<ImageVolume<unsigned short>>(planes);
}
} // namespace

TEST_P(ImageVolumeAssign, FollowsTheTargetsOwnership)
{
    const AssignCase& c = GetParam();
    const Size3 size = c.shape == Shape::Equal        ? Size3(3, 2, 2)
                       : c.shape == Shape::OtherWidth ? Size3(4, 2, 2)
                                                      : Size3(3, 2, 3);
    // Held through the base class, so the assignment has to find the source's pixel type at run
    // time.
    std::unique_ptr<ImageVolumeVariant> source;
    if (c.sameType)
        source = std::make_unique<ImageVolume<unsigned short>>(size, 300, true);
    else
        source = std::make_unique<ImageVolume<float>>(size, 300.7f, true);
    source->GetAttributes().setValue("Key", 1);
    // Reached through the base class because the pixel type differs between cases. The flag lies
    // in the last plane, so it also shows that the mask of an added third plane is taken over.
    static_cast<ImageVolumeVariant&>(*source).getPlane(size.depth - 1).GetMask().SetValid(0, 1, false);

    // Declared before the target, and so destroyed after it, because a view's planes point into
    // this vector.
    std::vector<unsigned short> memory;
    auto target = Target(c.owning, memory);
    // Holding the shared pointer keeps the old plane alive. Otherwise a new plane could be
    // allocated at the same address and be mistaken for the old one.
    const auto plane = target->getPlaneSPtrT(0);

    if (c.message != nullptr)
    {
        // Refusals go through the free function and successes through the member function below,
        // so both entry points are used.
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { Assign(*source, *target); }),
                  QString::fromLatin1(c.message));
        // The comparison with 12 ones relies on the target being a view, as it is in each row of
        // the table that expects a message.
        EXPECT_EQ(memory, std::vector<unsigned short>(12, 1));
        EXPECT_EQ(target->GetWidth(), 3u);
        EXPECT_EQ(target->GetDepth(), 2u);
        EXPECT_FALSE(target->GetAttributes().contains("Key"));
        return;
    }
    target->Assign(*source);
    // An owning target of equal size keeps its planes only for the same pixel type; a source of
    // another type replaces them. A view keeps them, since its memory is not its own to exchange.
    EXPECT_EQ(target->getPlaneSPtrT(0) == plane, c.keepsPlanes);
    EXPECT_EQ(target->GetWidth(), size.width);
    EXPECT_EQ(target->GetDepth(), size.depth);
    // The last voxel in all three directions exists only if the target has really taken over the
    // source's size.
    EXPECT_EQ(target->GetVoxel(size.width - 1, 1, size.depth - 1), 300);
    EXPECT_FALSE(target->IsMaskValid(0, 1, size.depth - 1));
    EXPECT_TRUE(target->GetAttributes().contains("Key"));
    if (!c.owning)
    {
        // The values must be in the borrowed memory itself; a view switched to new memory would
        // pass the voxel check but leave ones here.
        EXPECT_EQ(memory, std::vector<unsigned short>(12, 300));
    }
}

// All 12 combinations of type, ownership and shape. Owning targets accept every size, views only
// their own. Which message a view gives depends on the path: the same type has one text for width
// and depth, while conversion tells a wrong depth from a wrong plane size.
INSTANTIATE_TEST_SUITE_P(
    Matrix, ImageVolumeAssign,
    testing::Values(AssignCase{"SameOwningEqual", true, true, Shape::Equal, nullptr, true},
                    AssignCase{"SameOwningOtherWidth", true, true, Shape::OtherWidth, nullptr, false},
                    AssignCase{"SameOwningOtherDepth", true, true, Shape::OtherDepth, nullptr, false},
                    AssignCase{"SameViewEqual", true, false, Shape::Equal, nullptr, true},
                    AssignCase{"SameViewOtherWidth", true, false, Shape::OtherWidth,
                               "Assigment of non owning image volume with different size not possible", true},
                    AssignCase{"SameViewOtherDepth", true, false, Shape::OtherDepth,
                               "Assigment of non owning image volume with different size not possible", true},
                    AssignCase{"OtherOwningEqual", false, true, Shape::Equal, nullptr, false},
                    AssignCase{"OtherOwningOtherWidth", false, true, Shape::OtherWidth, nullptr, false},
                    AssignCase{"OtherOwningOtherDepth", false, true, Shape::OtherDepth, nullptr, false},
                    AssignCase{"OtherViewEqual", false, false, Shape::Equal, nullptr, true},
                    AssignCase{"OtherViewOtherWidth", false, false, Shape::OtherWidth,
                               "Source and destination have different sizes.", true},
                    AssignCase{"OtherViewOtherDepth", false, false, Shape::OtherDepth,
                               "Depth of image volumes has to be identical!", true}),
    [](const testing::TestParamInfo<AssignCase>& info) { return std::string(info.param.name); });

TEST(ImageVolumeAssign, ToItselfAndIntoAMovedFromVolume)
{
    ImageVolume<int> volume(Size3(2, 2, 2), 4, true);
    const auto plane = volume.getPlaneSPtrT(0);
    // Source and target are one object, so an assignment that released or cleared the target first
    // would destroy what it is about to read.
    Assign(volume, volume);
    EXPECT_EQ(volume.getPlaneSPtrT(0), plane);
    EXPECT_EQ(volume.GetVoxel(1, 1, 1), 4);

    ImageVolume<float> target(Size3(1, 1, 1), 0, true);
    // Leaves target in its moved-from state; assigning to it must build it up again to 2 x 2 x 2,
    // with the int 4 converted to 4.0f.
    ImageVolume<float> taken(std::move(target));
    Assign(volume, target);
    EXPECT_EQ(target.GetDepth(), 2u);
    EXPECT_EQ(target.GetVoxel(1, 1, 1), 4.0f);
}

namespace
{
//! A volume class of another library that reports a type code which is no pixel type.
class ForeignVolume : public ImageVolume<unsigned char>
{
public:
    ForeignVolume() : ImageVolume<unsigned char>(Size3(2, 2, 2), 0, true) {}
    // The class is still an unsigned char volume in C++, but dispatch that goes by this code finds
    // no matching pixel type.
    BufferApi::E_DataType GetDataType() const override { return BufferApi::DT_RGB; }
};
} // namespace

TEST(ImageVolumeAssign, UnknownPixelTypeIsRefusedByEveryDispatch)
{
    ForeignVolume foreign;
    ImageVolume<int> volume(Size3(2, 2, 2), 3, true);
    // The calls are stored and not yet run. The 9 lies outside the 2 x 2 x 2 volume, yet the type
    // message is expected there too, so the pixel type is looked at before the position.
    const std::vector<std::function<void()>> uses{
        [&] { Assign(foreign, volume); },    [&] { Assign(volume, foreign); },
        [&] { volume.Assign(foreign); },     [&] { CreateImageVolumeCopyOfType<float>(foreign); },
        [&] { ExtractXYImage(foreign, 9); }, [&] { ExtractYZImage(foreign, 9); },
        [&] { ExtractZYImage(foreign, 0); }, [&] { ExtractXZImage(foreign, 0); },
    };
    for (std::size_t i = 0; i < uses.size(); ++i)
    {
        try
        {
            uses[i]();
            // Records the failure without leaving the loop, so the remaining uses are still tried
            // and the index tells which one failed.
            ADD_FAILURE() << "use " << i << " did not throw";
        }
        catch (const RTE::Exception& e)
        {
            // The handler also catches classes derived from Exception. Comparing the dynamic type
            // makes sure that it is the plain one and not, for instance, a failed verification.
            EXPECT_EQ(typeid(e), typeid(RTE::Exception)) << "use " << i;
            EXPECT_EQ(e.message(), QStringLiteral("Unsupported image type")) << "use " << i;
        }
    }
    // Checked after all the calls: a refused assignment must leave its target alone in both
    // directions.
    EXPECT_EQ(volume.GetVoxel(0, 0, 0), 3);
    EXPECT_EQ(foreign.GetVoxel(0, 0, 0), 0);
}
