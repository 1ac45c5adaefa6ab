/*
 * Checks the four functions that cut a two-dimensional image out of a voxel volume. A table holds
 * each function next to an independent account of its result: the index range, the image size, the
 * voxel behind a pixel and the axes that supply the scales. The parameterized tests compare the
 * cuts with that account, mostly on volumes filled from fixed seeds. The plain tests after them
 * cover a worked offset, scalar fields and the relation between the YZ and ZY cuts.
 */
#include "Core/DataObjects/ImageExtraction.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Utils/LinearScale.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
using Size3 = Math::Size3T<unsigned int>;

Hn::LinearScale scale(double factor, double offset, const char* unit, const char* description)
{
    return Hn::LinearScale(factor, offset, QString::fromLatin1(unit), QString::fromLatin1(description));
}

bool SameScale(const Hn::LinearScale& a, const Hn::LinearScale& b)
{
    return a.getFactor() == b.getFactor() && a.getOffset() == b.getOffset() && a.getUnit() == b.getUnit() &&
           a.getDescription() == b.getDescription();
}

//! A volume of random pixels with about one voxel in five invalid, and distinct scales.
template <typename T>
ImageVolume<T> RandomVolume(const Size3& size, unsigned int seed)
{
    std::mt19937 random(seed);
    ImageVolume<T> volume(size, false);
    for (unsigned int z = 0; z < size.depth; ++z)
        for (unsigned int y = 0; y < size.height; ++y)
            for (unsigned int x = 0; x < size.width; ++x)
            {
                // The largest value is 199, which fits unsigned char, so no pixel type used here
                // alters it and exact comparison holds for float too.
                volume.SetVoxel(x, y, z, static_cast<T>(random() % 200));
                volume.SetMaskValid(x, y, z, random() % 5 != 0);
            }
    // Factors, offsets, units and descriptions differ between the axes, so a cut that picks the
    // wrong axis's scale fails the comparison.
    volume.SetScaleX(scale(0.5, 10, "mm", "x axis"));
    volume.SetScaleY(scale(2, -1, "px", "y axis"));
    volume.SetScaleZ(scale(3, 4, "um", "z axis"));
    volume.SetScaleI(scale(1, 0, "counts", "intensity"));
    volume.GetAttributes().setValue("Key", 5);
    return volume;
}

//! Where a cut's pixel (i, j) comes from, and its size, for a volume of the size.
struct Cut
{
    const char* name;
    std::function<std::unique_ptr<ImageVariant>(const ImageVolumeVariant&, unsigned int)> extract;
    std::function<unsigned int(const Size3&)> extent; //!< the index must be below it
    std::function<Math::Size2T<unsigned int>(const Size3&)> size;
    std::function<Math::Point3T<unsigned int>(unsigned int index, unsigned int i, unsigned int j)> voxel;
    // The volume axes whose scales become the cut's X, Y and Z scale.
    char x;
    char y;
    char z;
    const char* indexMessage;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of raw
// bytes, so it must stay in the namespace of Cut.
void PrintTo(const Cut& c, std::ostream* os)
{
    *os << c.name;
}

using P3 = Math::Point3T<unsigned int>;
using S2 = Math::Size2T<unsigned int>;

// The index fills the axis that is cut away, which is also the third letter of a row. For index 4
// and pixel (1, 0), XY reads voxel (1, 0, 4), YZ reads (4, 1, 0), ZY reads (4, 0, 1) and XZ reads
// (1, 4, 0).
const Cut cuts[] = {
    {"XY", ExtractXYImage, [](const Size3& s) { return s.depth; }, [](const Size3& s) { return S2(s.width, s.height); },
     [](unsigned int k, unsigned int i, unsigned int j) { return P3(i, j, k); }, 'X', 'Y', 'Z', "z plane index"},
    {"YZ", ExtractYZImage, [](const Size3& s) { return s.width; }, [](const Size3& s) { return S2(s.height, s.depth); },
     [](unsigned int k, unsigned int i, unsigned int j) { return P3(k, i, j); }, 'Y', 'Z', 'X', "x plane index"},
    {"ZY", ExtractZYImage, [](const Size3& s) { return s.width; }, [](const Size3& s) { return S2(s.depth, s.height); },
     [](unsigned int k, unsigned int i, unsigned int j) { return P3(k, j, i); }, 'Z', 'Y', 'X', "x plane index"},
    {"XZ", ExtractXZImage, [](const Size3& s) { return s.height; }, [](const Size3& s) { return S2(s.width, s.depth); },
     [](unsigned int k, unsigned int i, unsigned int j) { return P3(i, k, j); }, 'X', 'Z', 'Y', "y plane index"},
};

const Hn::LinearScale& AxisScale(const ImageVolumeVariant& volume, char axis)
{
    switch (axis)
    {
    case 'X':
        return volume.GetScaleX();
    case 'Y':
        return volume.GetScaleY();
    default:
        return volume.GetScaleZ();
    }
}

// The instantiation prefixes this suite's name with "Cuts/", which keeps it apart from the plain
// TEST suite of the same name below; GoogleTest rejects one suite with two fixture classes.
class ImageExtraction : public testing::TestWithParam<Cut>
{
};
} // namespace

TEST_P(ImageExtraction, CutsEveryIndexOfEveryPixelType)
{
    const Cut& cut = GetParam();
    // Three different lengths, so exchanged axes show up as a wrong width, height or index range.
    const Size3 size(5, 4, 3);
    // T appears only in the body, so callers must name it explicitly. A failed ASSERT returns from
    // this lambda alone, and the remaining pixel types still run.
    auto check = [&]<typename T>(unsigned int seed) {
        const ImageVolume<T> volume = RandomVolume<T>(size, seed);
        for (unsigned int index = 0; index < cut.extent(size); ++index)
        {
            const auto result = cut.extract(volume, index);
            // Must hold before the static_cast below, which does not check the type at run time.
            ASSERT_EQ(result->GetDataType(), volume.GetDataType());
            const auto& image = static_cast<const Image<T>&>(*result);
            const S2 expected = cut.size(size);
            ASSERT_EQ(image.GetWidth(), expected.width);
            ASSERT_EQ(image.GetHeight(), expected.height);
            for (unsigned int j = 0; j < expected.height; ++j)
                for (unsigned int i = 0; i < expected.width; ++i)
                {
                    const P3 v = cut.voxel(index, i, j);
                    EXPECT_EQ(image.GetPixel(i, j), volume.GetVoxel(v)) << index << ": " << i << ", " << j;
                    EXPECT_EQ(image.IsMaskValid(i, j), volume.IsMaskValid(v)) << index << ": " << i << ", " << j;
                }
            // Z scale: the cut axis's scale, its offset moved to the cut's coordinate.
            const Hn::LinearScale& axis = AxisScale(volume, cut.z);
            EXPECT_EQ(image.GetScaleZ().getFactor(), axis.getFactor());
            // For the XY cut at index 2 the z scale (factor 3, offset 4) gives 3 * 2 + 4 = 10, so
            // position 0 of the image's Z scale is where the plane lay in the volume.
            EXPECT_EQ(image.GetScaleZ().getOffset(), axis.getScaled(index));
            EXPECT_EQ(image.GetScaleZ().getUnit(), axis.getUnit());
            EXPECT_EQ(image.GetScaleZ().getDescription(), axis.getDescription());
            EXPECT_PRED2(SameScale, image.GetScaleX(), AxisScale(volume, cut.x));
            EXPECT_PRED2(SameScale, image.GetScaleY(), AxisScale(volume, cut.y));
            EXPECT_PRED2(SameScale, image.GetScaleI(), volume.GetScaleI());
            EXPECT_EQ(image.GetAttributes().attributeValue("Key").template value<int>(), 5);
        }
        // The extent itself is the first index out of range: 3 for the XY cut of this volume,
        // whose planes are 0 to 2.
        EXPECT_EQ(thrownMessage<RTE::OutOfRangeError>([&] { cut.extract(volume, cut.extent(size)); }),
                  QString::fromLatin1(cut.indexMessage));
    };
    check.template operator()<unsigned char>(1);
    check.template operator()<unsigned short>(2);
    check.template operator()<unsigned int>(3);
    check.template operator()<int>(4);
    check.template operator()<float>(5);
    check.template operator()<double>(6);
}

TEST_P(ImageExtraction, ResultSharesNothingWithTheVolume)
{
    const Cut& cut = GetParam();
    ImageVolume<int> volume = RandomVolume<int>(Size3(3, 3, 3), 7);
    const auto result = cut.extract(volume, 1);
    auto& image = static_cast<Image<int>&>(*result);
    const P3 origin = cut.voxel(1, 0, 0);
    const int before = volume.GetVoxel(origin);
    // The new value differs from the voxel and the flipped flag from the mask, so shared memory
    // would be noticed.
    image.SetPixel(0, 0, before + 1);
    image.SetMaskValid(0, 0, !volume.IsMaskValid(origin));
    image.GetScaleX().setFactor(99);
    image.GetScaleZ().setOffset(99);
    image.GetAttributes().setValue("Only", 1);
    EXPECT_EQ(volume.GetVoxel(origin), before);
    EXPECT_NE(image.IsMaskValid(0, 0), volume.IsMaskValid(origin));
    EXPECT_NE(volume.GetScaleX().getFactor(), 99.0);
    EXPECT_NE(volume.GetScaleZ().getOffset(), 99.0);
    EXPECT_NE(volume.GetScaleY().getOffset(), 99.0);
    EXPECT_FALSE(volume.GetAttributes().contains("Only"));

    // The opposite direction: the image pixel is at most 200, so it cannot equal 1000 by
    // coincidence.
    volume.SetVoxel(origin, 1000);
    EXPECT_EQ(image.GetPixel(0, 0), before + 1);
}

TEST_P(ImageExtraction, DepthOneVolume)
{
    const Cut& cut = GetParam();
    // Only index 0 exists along z. The expected sizes are 4 x 2 for XY, 2 x 1 for YZ, 1 x 2 for ZY
    // and 4 x 1 for XZ.
    const Size3 size(4, 2, 1);
    const ImageVolume<float> volume(size, 1.0f, true);
    const auto result = cut.extract(volume, 0);
    EXPECT_EQ(result->GetWidth(), cut.size(size).width);
    EXPECT_EQ(result->GetHeight(), cut.size(size).height);
}

INSTANTIATE_TEST_SUITE_P(Cuts, ImageExtraction, testing::ValuesIn(cuts),
                         [](const testing::TestParamInfo<Cut>& info) { return std::string(info.param.name); });

// States the shifted offset as a literal, 0.5 * 4 + 10 = 12, whereas the parameterized test takes
// its expectation from getScaled and would follow a mistake made there.
TEST(ImageExtraction, SectionAtColumnFourOfAHalfMillimetreScale)
{
    ImageVolume<unsigned short> volume(Size3(6, 3, 2), 0, true);
    volume.SetScaleX(scale(0.5, 10, "mm", "x axis"));
    const auto result = ExtractYZImage(volume, 4);
    EXPECT_EQ(result->GetScaleZ().getFactor(), 0.5);
    EXPECT_EQ(result->GetScaleZ().getOffset(), 12.0);
    EXPECT_EQ(result->GetScaleZ().getUnit(), QStringLiteral("mm"));
    EXPECT_EQ(result->GetScaleZ().getDescription(), QStringLiteral("x axis"));
}

TEST(ImageExtraction, OnlyThePlaneCutKeepsScalarFields)
{
    ImageVolume<int> volume(Size3(3, 2, 2), 0, true);
    volume.getPlane(0).GetScalarFields().Add(QStringLiteral("Speed"));
    volume.getPlane(1).GetScalarFields().Add(QStringLiteral("Speed"), 2.0f);
    const auto plane = ExtractXYImage(volume, 1);
    ASSERT_TRUE(plane->GetScalarFields().Contains(QStringLiteral("Speed")));
    EXPECT_NE(plane->GetScalarFields().Get(QStringLiteral("Speed")),
              volume.getPlane(1).GetScalarFields().Get(QStringLiteral("Speed")));
    // Both planes carry the field, yet cuts across the planes come back with none.
    EXPECT_TRUE(ExtractYZImage(volume, 0)->GetScalarFields().empty());
    EXPECT_TRUE(ExtractZYImage(volume, 0)->GetScalarFields().empty());
    EXPECT_TRUE(ExtractXZImage(volume, 0)->GetScalarFields().empty());
}

TEST(ImageExtraction, ZYIsTheTransposeOfYZ)
{
    for (unsigned int seed = 10; seed < 16; ++seed)
    {
        std::mt19937 random(seed);
        // The modulo plus one keeps lengths within 1 to 7, so no axis is empty and the modulo by
        // the width below never divides by zero.
        const Size3 size(1 + random() % 7, 1 + random() % 7, 1 + random() % 7);
        const ImageVolume<double> volume = RandomVolume<double>(size, seed);
        const unsigned int x = random() % size.width;
        const auto yz = ExtractYZImage(volume, x);
        const auto zy = ExtractZYImage(volume, x);
        const auto& a = static_cast<const Image<double>&>(*yz);
        const auto& b = static_cast<const Image<double>&>(*zy);
        // The loops take their bounds from a and use i and j swapped on b, so unequal sizes would
        // read outside b. Both pixels compared come from voxel (x, i, j).
        ASSERT_EQ(a.GetWidth(), b.GetHeight());
        ASSERT_EQ(a.GetHeight(), b.GetWidth());
        for (unsigned int j = 0; j < a.GetHeight(); ++j)
            for (unsigned int i = 0; i < a.GetWidth(); ++i)
            {
                EXPECT_EQ(a.GetPixel(i, j), b.GetPixel(j, i));
                EXPECT_EQ(a.IsMaskValid(i, j), b.IsMaskValid(j, i));
            }
        EXPECT_PRED2(SameScale, a.GetScaleX(), b.GetScaleY());
        EXPECT_PRED2(SameScale, a.GetScaleY(), b.GetScaleX());
    }
}
