// XY, XZ and YZ slices of a named scalar field of vector volumes and image volumes.

#include "Core/DataObjects/ScalarFieldAccess.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/AoiAttributes.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/VectorVolume.h"

#include "Utils/LinearScale.h"

#include "ScalarFieldTestSupport.h"
#include "SizeComparison.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using namespace DataObjects;
using namespace ScalarFieldTests;

namespace
{
struct Shape
{
    unsigned int width;
    unsigned int height;
    unsigned int depth;
};

//! A value of type T that differs for every point of the small volumes below and that no
//! conversion through another element type would keep (beyond float precision, negative,
//! near the type's maximum).
template <typename T>
T sample(unsigned int x, unsigned int y, unsigned int z)
{
    return ScalarFieldTests::distinctValue<T>(x + 6 * y + 36 * z);
}

//! Per point of the vector volumes: 0 enabled and valid, 1 disabled, 2 mask invalid, 3
//! both. The image volumes mark the points of codes 2 and 3 invalid in their masks.
unsigned int validityCode(unsigned int x, unsigned int y, unsigned int z)
{
    return (x + 2 * y + 3 * z) % 4;
}

template <typename T>
void addSampleField(ScalarFields& fields, unsigned int z, const QString& name = "p")
{
    const auto field = fields.AddT<T>(name);
    const auto size = fields.GetSizeOfScalarFields();
    for (unsigned int y = 0; y < size.height; ++y)
        for (unsigned int x = 0; x < size.width; ++x)
            field->SetPixel(x, y, sample<T>(x, y, z));
}

//! A vector volume of the shape (grid 16, 8, 4) whose planes carry field "p" of type T
//! filled with `sample`, points disabled and invalid by `validityCode`.
template <typename T>
std::unique_ptr<VectorVolume> sampleVectorVolume(const Shape& s)
{
    auto volume = std::make_unique<VectorVolume>(s.width, s.height, s.depth, 16, 8, 4, false, 1);
    for (unsigned int z = 0; z < s.depth; ++z)
    {
        VectorField& plane = volume->getPlane(z);
        addSampleField<T>(plane.GetScalarFields(), z);
        for (unsigned int y = 0; y < s.height; ++y)
            for (unsigned int x = 0; x < s.width; ++x)
            {
                const unsigned int code = validityCode(x, y, z);
                plane.SetEnabled(x, y, code == 0 || code == 2);
                plane.SetMaskValid(x, y, code < 2);
            }
    }
    return volume;
}

//! The same for an image volume (pixel type float, never read), masks by `validityCode`.
template <typename T>
std::unique_ptr<ImageVolume<float>> sampleImageVolume(const Shape& s)
{
    auto volume = std::make_unique<ImageVolume<float>>(s.width, s.height, s.depth, true);
    for (unsigned int z = 0; z < s.depth; ++z)
    {
        ImageVariant& plane = volume->getPlane(z);
        addSampleField<T>(plane.GetScalarFields(), z);
        for (unsigned int y = 0; y < s.height; ++y)
            for (unsigned int x = 0; x < s.width; ++x)
                plane.GetMask().SetValid(x, y, validityCode(x, y, z) < 2);
    }
    return volume;
}

bool vectorPointValid(unsigned int x, unsigned int y, unsigned int z)
{
    return validityCode(x, y, z) == 0;
}
bool imagePointValid(unsigned int x, unsigned int y, unsigned int z)
{
    return validityCode(x, y, z) < 2;
}

//! Exception class, message and source file (base name) of what the call throws; empty
//! texts when it returns.
struct Thrown
{
    std::string type;
    QString message;
    QString source;

    bool operator==(const Thrown&) const = default;
};

Thrown thrownBy(const std::function<void()>& call)
{
    auto describe = [](const char* type, const RTE::Exception& e) {
        return Thrown{type, e.message(), QFileInfo(e.sourceFile()).completeBaseName()};
    };
    try
    {
        call();
    }
    catch (const RTE::OutOfRangeError& e)
    {
        return describe("OutOfRangeError", e);
    }
    catch (const RTE::VerificationFailed& e)
    {
        return describe("VerificationFailed", e);
    }
    catch (const RTE::Exception& e)
    {
        return describe("Exception", e);
    }
    return {};
}

void PrintTo(const Thrown& t, std::ostream* os)
{
    *os << t.type << " \"" << t.message.toStdString() << "\" from " << t.source.toStdString();
}

const Hn::LinearScale scaleX(0.5, 10.0, "mm", "x pos");
const Hn::LinearScale scaleY(0.25, -3.0, "cm", "y pos");
const Hn::LinearScale scaleZ(2.0, 1.0, "m", "z pos");
const Hn::LinearScale scaleI(4.0, -2.0, "m/s", "speed");

template <typename Volume>
void setScales(Volume& volume)
{
    volume.SetScaleX(scaleX);
    volume.SetScaleY(scaleY);
    volume.SetScaleZ(scaleZ);
    volume.SetScaleI(Hn::LinearScale(9.0, 9.0, "volume", "not the field's"));
}
} // namespace

// Sizes, element placement and mask placement of the stacked cuts, for both volume kinds,
// every element type, and volumes of depth 1.
TEST(ScalarFieldSlice, StackedCutsPlaceElementsAndValidity)
{
    const Shape shapes[] = {{4, 3, 2}, {2, 5, 1}, {3, 3, 3}};
    forEachElementType([&]<typename T>() {
        for (const Shape& s : shapes)
        {
            SCOPED_TRACE(testing::Message() << "element type " << BufferApi::GetDataType<T>() << ", shape " << s.width
                                            << "x" << s.height << "x" << s.depth);
            const auto vectors = sampleVectorVolume<T>(s);
            const auto images = sampleImageVolume<T>(s);

            auto check = [&](const char* what, const std::unique_ptr<ImageVariant>& slice, unsigned int length,
                             auto pointOf, bool (*valid)(unsigned int, unsigned int, unsigned int)) {
                SCOPED_TRACE(what);
                ASSERT_NE(slice, nullptr);
                ASSERT_EQ(slice->GetDataType(), BufferApi::GetDataType<T>());
                const auto& typed = static_cast<const Image<T>&>(*slice);
                ASSERT_EQ(typed.GetWidth(), length);
                ASSERT_EQ(typed.GetHeight(), s.depth);
                for (unsigned int j = 0; j < s.depth; ++j)
                    for (unsigned int i = 0; i < length; ++i)
                    {
                        const auto [x, y] = pointOf(i);
                        EXPECT_EQ(typed.GetPixel(i, j), sample<T>(x, y, j)) << "at " << i << ", " << j;
                        EXPECT_EQ(typed.IsMaskValid(i, j), valid(x, y, j)) << "at " << i << ", " << j;
                    }
                EXPECT_TRUE(typed.GetScalarFields().empty());
                EXPECT_EQ(typed.GetScalarFields().GetSizeOfScalarFields(), typed.GetSize());
            };

            for (unsigned int y = 0; y < s.height; ++y)
            {
                auto row = [y](unsigned int i) { return std::pair{i, y}; };
                check("XZ of vector volume", ExtractScalarFieldXZ(*vectors, y, "p"), s.width, row, vectorPointValid);
                check("XZ of image volume", ExtractScalarFieldXZ(*images, y, "p"), s.width, row, imagePointValid);
            }
            for (unsigned int x = 0; x < s.width; ++x)
            {
                auto column = [x](unsigned int i) { return std::pair{x, i}; };
                check("YZ of vector volume", ExtractScalarFieldYZ(*vectors, x, "p"), s.height, column,
                      vectorPointValid);
                check("YZ of image volume", ExtractScalarFieldYZ(*images, x, "p"), s.height, column, imagePointValid);
            }
        }
    });
}

// The XY cut is the field of one plane at its own positions, with the plane's validity;
// only the vector volume's Z offset records the plane's position.
TEST(ScalarFieldSlice, XYCutIsThePlanesField)
{
    const Shape s{4, 3, 3};
    forEachElementType([&]<typename T>() {
        SCOPED_TRACE(testing::Message() << "element type " << BufferApi::GetDataType<T>());
        const auto vectors = sampleVectorVolume<T>(s);
        const auto images = sampleImageVolume<T>(s);
        setScales(*vectors);
        setScales(*images);
        for (unsigned int z = 0; z < s.depth; ++z)
        {
            const auto fromVectors = ExtractScalarFieldXY(*vectors, z, "p");
            const auto fromImages = ExtractScalarFieldXY(*images, z, "p");
            for (const auto* slice : {fromVectors.get(), fromImages.get()})
            {
                ASSERT_EQ(slice->GetDataType(), BufferApi::GetDataType<T>());
                ASSERT_EQ(slice->GetSize(), Math::Size2T<unsigned int>(s.width, s.height));
            }
            const auto& v = static_cast<const Image<T>&>(*fromVectors);
            const auto& i = static_cast<const Image<T>&>(*fromImages);
            for (unsigned int y = 0; y < s.height; ++y)
                for (unsigned int x = 0; x < s.width; ++x)
                {
                    EXPECT_EQ(v.GetPixel(x, y), sample<T>(x, y, z));
                    EXPECT_EQ(i.GetPixel(x, y), sample<T>(x, y, z));
                    EXPECT_EQ(v.IsMaskValid(x, y), vectorPointValid(x, y, z)) << x << ", " << y << ", " << z;
                    EXPECT_EQ(i.IsMaskValid(x, y), imagePointValid(x, y, z)) << x << ", " << y << ", " << z;
                }
            // Vector volume (grid 16, 8, 4): factors times the grid spacings, the Z factor
            // times the X spacing as for any vector field; the offset at z × grid z.
            EXPECT_EQ(v.GetScaleX(), Hn::LinearScale(0.5 * 16, 10.0, "mm", "x pos"));
            EXPECT_EQ(v.GetScaleY(), Hn::LinearScale(0.25 * 8, -3.0, "cm", "y pos"));
            EXPECT_EQ(v.GetScaleZ(), Hn::LinearScale(2.0 * 16, 2.0 * (z * 4) + 1.0, "m", "z pos"));
            // Image volume: the volume's scales whatever z is.
            EXPECT_EQ(i.GetScaleX(), scaleX);
            EXPECT_EQ(i.GetScaleY(), scaleY);
            EXPECT_EQ(i.GetScaleZ(), scaleZ);
        }
    });
}

// Scales of the stacked cuts: the two axes of the slice, and a Z scale whose offset is the
// physical position of the cut and whose factor is one index step along the cut axis.
TEST(ScalarFieldSlice, StackedCutScales)
{
    // Grid spacings of the vector volumes: 16 (x), 8 (y), 4 (z).
    const auto vectors = sampleVectorVolume<float>({4, 3, 2});
    const auto images = sampleImageVolume<float>({4, 3, 2});
    setScales(*vectors);
    setScales(*images);
    for (unsigned int z = 0; z < 2; ++z)
        for (ScalarFields* fields : {&vectors->getPlane(z).GetScalarFields(), &images->getPlane(z).GetScalarFields()})
            fields->Get("p")->SetScaleI(scaleI);

    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<ImageVariant>()> cut;
        Hn::LinearScale x, y, z;
    };
    // clang-format off
    const Case cases[] = {
        {"XZ of vector volume at y 2", [&] { return ExtractScalarFieldXZ(*vectors, 2, "p"); },
         {0.5 * 16, 10, "mm", "x pos"}, {2.0 * 4, 1, "m", "z pos"}, {0.25 * 8, 0.25 * (2 * 8) - 3, "cm", "y pos"}},
        {"YZ of vector volume at x 3", [&] { return ExtractScalarFieldYZ(*vectors, 3, "p"); },
         {0.25 * 8, -3, "cm", "y pos"}, {2.0 * 4, 1, "m", "z pos"}, {0.5 * 16, 0.5 * (3 * 16) + 10, "mm", "x pos"}},
        {"XZ of image volume at y 2", [&] { return ExtractScalarFieldXZ(*images, 2, "p"); },
         scaleX, scaleZ, {0.25, 0.25 * 2 - 3, "cm", "y pos"}},
        {"YZ of image volume at x 3", [&] { return ExtractScalarFieldYZ(*images, 3, "p"); },
         scaleY, scaleZ, {0.5, 0.5 * 3 + 10, "mm", "x pos"}},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto slice = c.cut();
        EXPECT_EQ(slice->GetScaleX(), c.x);
        EXPECT_EQ(slice->GetScaleY(), c.y);
        EXPECT_EQ(slice->GetScaleZ(), c.z);
        EXPECT_EQ(slice->GetScaleI(), scaleI);
    }
}

// A Y scale of factor 0.5 and offset 10 with grid spacing 8 in y, cut at y 3: one step is 4
// and the cut lies at 22 for the vector volume, 0.5 and 11.5 for the image volume. The
// product of index and grid spacing is formed in unsigned 32-bit arithmetic, as stored
// volumes always had it: at grid 2^31 the index 3 gives 2^31.
TEST(ScalarFieldSlice, CutPositionAlongY)
{
    struct Case
    {
        unsigned int gridY;
        unsigned int height;
        double factor;
        double offset;
    };
    const Case cases[] = {
        {8, 4, 4.0, 22.0},
        {2147483648u, 4, 0.5 * 2147483648.0, 0.5 * 2147483648.0 + 10.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.gridY);
        VectorVolume vectors(2, c.height, 2, 1, c.gridY, 1, false, 1);
        vectors.SetScaleY(Hn::LinearScale(0.5, 10.0, "mm", "y"));
        for (unsigned int z = 0; z < 2; ++z)
            addSampleField<double>(vectors.getPlane(z).GetScalarFields(), z);
        const auto slice = ExtractScalarFieldXZ(vectors, 3, "p");
        EXPECT_EQ(slice->GetScaleZ(), Hn::LinearScale(c.factor, c.offset, "mm", "y"));
    }

    ImageVolume<unsigned char> images(2, 4, 2, true);
    images.SetScaleY(Hn::LinearScale(0.5, 10.0, "mm", "y"));
    for (unsigned int z = 0; z < 2; ++z)
        addSampleField<double>(images.getPlane(z).GetScalarFields(), z);
    EXPECT_EQ(ExtractScalarFieldXZ(images, 3, "p")->GetScaleZ(), Hn::LinearScale(0.5, 11.5, "mm", "y"));
}

// The slice gets a copy of the volume's attributes; for a vector volume the copy's AOI-used
// factors are multiplied by the grid spacings in x and y (for YZ too), the volume's own AOI
// stays as it was.
TEST(ScalarFieldSlice, AttributesAreCopiedAndTheCopysAoiScaled)
{
    const auto vectors = sampleVectorVolume<int>({4, 3, 2});
    const auto images = sampleImageVolume<int>({4, 3, 2});
    AoiInfo aoi;
    aoi.position = Math::Point2T<double>(5, 6);
    aoi.factorX = 2;
    aoi.factorY = 3;
    for (Attributes* attributes : {&vectors->GetAttributes(), &images->GetAttributes()})
    {
        SetAOIused(*attributes, aoi);
        attributes->setAV("Name", AttributeValue("run 7"));
    }

    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<ImageVariant>()> cut;
        double factorX, factorY;
    };
    const Case cases[] = {
        {"XZ of vector volume", [&] { return ExtractScalarFieldXZ(*vectors, 1, "p"); }, 2.0 * 16, 3.0 * 8},
        {"YZ of vector volume", [&] { return ExtractScalarFieldYZ(*vectors, 1, "p"); }, 2.0 * 16, 3.0 * 8},
        {"XZ of image volume", [&] { return ExtractScalarFieldXZ(*images, 1, "p"); }, 2.0, 3.0},
        {"YZ of image volume", [&] { return ExtractScalarFieldYZ(*images, 1, "p"); }, 2.0, 3.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto slice = c.cut();
        const AoiInfo sliced = GetAOIused(slice->GetAttributes());
        EXPECT_EQ(sliced.position, aoi.position);
        EXPECT_EQ(sliced.factorX, c.factorX);
        EXPECT_EQ(sliced.factorY, c.factorY);
        EXPECT_EQ(slice->GetAttributes().attributeValue("Name"), AttributeValue("run 7"));
        for (const Attributes* volume : {&vectors->GetAttributes(), &images->GetAttributes()})
        {
            const AoiInfo kept = GetAOIused(*volume);
            EXPECT_EQ(kept.factorX, 2.0);
            EXPECT_EQ(kept.factorY, 3.0);
        }
    }
}

// A slice shares nothing with its volume: later changes on either side stay there.
TEST(ScalarFieldSlice, SliceIsIndependentOfTheVolume)
{
    const auto vectors = sampleVectorVolume<unsigned short>({4, 3, 2});
    const auto images = sampleImageVolume<unsigned short>({4, 3, 2});
    setScales(*vectors);
    setScales(*images);

    auto check = [](auto& volume, std::unique_ptr<ImageVariant> slice) {
        auto& typed = static_cast<Image<unsigned short>&>(*slice);
        auto& field = CastScalarFieldTo<unsigned short>(*volume.getPlane(0).GetScalarFields().Get("p"));
        const std::vector<unsigned short> sliceValues(typed.begin(), typed.end());
        const std::vector<unsigned short> fieldValues = valuesOf(field);
        const Hn::LinearScale sliceScale = typed.GetScaleX();

        // Changes on the volume's side stay there ...
        field.GetDataT().Fill(1);
        volume.SetScaleX(Hn::LinearScale(7.0, 7.0, "changed", "changed"));
        volume.SetScaleY(Hn::LinearScale(7.0, 7.0, "changed", "changed"));
        EXPECT_EQ(std::vector<unsigned short>(typed.begin(), typed.end()), sliceValues);
        EXPECT_EQ(typed.GetScaleX(), sliceScale);
        std::copy(fieldValues.begin(), fieldValues.end(), field.GetDataT().begin());

        // ... and so do those on the slice's side.
        typed = 7;
        typed.SetMaskValid(0, 0, !typed.IsMaskValid(0, 0));
        EXPECT_EQ(valuesOf(field), fieldValues);
    };
    {
        SCOPED_TRACE("vector volume");
        check(*vectors, ExtractScalarFieldXZ(*vectors, 0, "p"));
        check(*vectors, ExtractScalarFieldXY(*vectors, 0, "p"));
        EXPECT_TRUE(vectors->getPlane(0).IsMaskValidAndEnabled(0, 0));
    }
    {
        SCOPED_TRACE("image volume");
        check(*images, ExtractScalarFieldYZ(*images, 0, "p"));
        check(*images, ExtractScalarFieldXY(*images, 0, "p"));
        EXPECT_TRUE(images->getPlane(0).GetMask().IsValid(0, 0));
    }
}

// Every index and name the cuts check, and the order of the checks: the XY cuts test the
// index first, the XZ and YZ cuts the name and element type on plane 0 first.
TEST(ScalarFieldSlice, RefusedIndicesNamesAndTypes)
{
    const Shape s{4, 3, 2};
    const auto vectors = sampleVectorVolume<float>(s);
    const auto images = sampleImageVolume<float>(s);
    // "rgb" answers a code that is no element type; "mixed" is float on plane 0 and double
    // on plane 1; "partial" exists on plane 0 only.
    for (ScalarFields* fields : {&vectors->getPlane(0).GetScalarFields(), &images->getPlane(0).GetScalarFields()})
    {
        fields->Add("rgb", std::make_unique<RgbCodedField>(s.width, s.height, identity));
        addSampleField<float>(*fields, 0, "mixed");
        addSampleField<float>(*fields, 0, "partial");
    }
    for (ScalarFields* fields : {&vectors->getPlane(1).GetScalarFields(), &images->getPlane(1).GetScalarFields()})
    {
        fields->Add("rgb", std::make_unique<RgbCodedField>(s.width, s.height, identity));
        addSampleField<double>(*fields, 1, "mixed");
    }

    const Thrown ok{};
    const Thrown z{"OutOfRangeError", "z plane index", "ScalarFieldAccess"};
    const Thrown y{"OutOfRangeError", "y plane index", "ScalarFieldAccess"};
    const Thrown x{"OutOfRangeError", "x plane index", "ScalarFieldAccess"};
    const Thrown absent{"VerificationFailed", "Scalar field 'absent' is not existing.", "ScalarFields"};
    const Thrown partial{"VerificationFailed", "Scalar field 'partial' is not existing.", "ScalarFields"};
    const Thrown mixed{"VerificationFailed", "Scalar field 'mixed' is not of given type", "ScalarFields"};
    const Thrown rgb{"Exception", "Unsupported scalar field type", "ScalarField"};

    struct Case
    {
        const char* name;
        std::function<void()> call;
        Thrown expected;
    };
    const VectorVolume& v = *vectors;
    const ImageVolumeVariant& i = *images;
    // clang-format off
    const Case cases[] = {
        {"vector XY, last plane",          [&] { ExtractScalarFieldXY(v, 1, "p"); },      ok},
        {"vector XY, depth",               [&] { ExtractScalarFieldXY(v, 2, "p"); },      z},
        {"vector XY, huge z",              [&] { ExtractScalarFieldXY(v, 4294967295u, "p"); }, z},
        {"vector XZ, last row",            [&] { ExtractScalarFieldXZ(v, 2, "p"); },      ok},
        {"vector XZ, height",              [&] { ExtractScalarFieldXZ(v, 3, "p"); },      y},
        {"vector YZ, last column",         [&] { ExtractScalarFieldYZ(v, 3, "p"); },      ok},
        {"vector YZ, width",               [&] { ExtractScalarFieldYZ(v, 4, "p"); },      x},
        {"image XY, last plane",           [&] { ExtractScalarFieldXY(i, 1, "p"); },      ok},
        {"image XY, depth",                [&] { ExtractScalarFieldXY(i, 2, "p"); },      z},
        {"image XZ, last row",             [&] { ExtractScalarFieldXZ(i, 2, "p"); },      ok},
        {"image XZ, height",               [&] { ExtractScalarFieldXZ(i, 3, "p"); },      y},
        {"image YZ, last column",          [&] { ExtractScalarFieldYZ(i, 3, "p"); },      ok},
        {"image YZ, width",                [&] { ExtractScalarFieldYZ(i, 4, "p"); },      x},
        // Missing names, alone and beside a bad index.
        {"vector XY, absent",              [&] { ExtractScalarFieldXY(v, 0, "absent"); }, absent},
        {"vector XY, absent and depth",    [&] { ExtractScalarFieldXY(v, 2, "absent"); }, z},
        {"vector XZ, absent and height",   [&] { ExtractScalarFieldXZ(v, 3, "absent"); }, absent},
        {"vector YZ, absent and width",    [&] { ExtractScalarFieldYZ(v, 4, "absent"); }, absent},
        {"image XY, absent",               [&] { ExtractScalarFieldXY(i, 0, "absent"); }, absent},
        {"image XY, absent and depth",     [&] { ExtractScalarFieldXY(i, 2, "absent"); }, z},
        {"image XZ, absent and height",    [&] { ExtractScalarFieldXZ(i, 3, "absent"); }, absent},
        {"image YZ, absent and width",     [&] { ExtractScalarFieldYZ(i, 4, "absent"); }, absent},
        {"names are exact",                [&] { ExtractScalarFieldXZ(v, 0, "P"); },
         {"VerificationFailed", "Scalar field 'P' is not existing.", "ScalarFields"}},
        // A code that is no element type, before the index.
        {"vector XY, rgb",                 [&] { ExtractScalarFieldXY(v, 0, "rgb"); },    rgb},
        {"vector XZ, rgb and height",      [&] { ExtractScalarFieldXZ(v, 3, "rgb"); },    rgb},
        {"vector YZ, rgb",                 [&] { ExtractScalarFieldYZ(v, 0, "rgb"); },    rgb},
        {"image XY, rgb",                  [&] { ExtractScalarFieldXY(i, 0, "rgb"); },    rgb},
        {"image XZ, rgb",                  [&] { ExtractScalarFieldXZ(i, 0, "rgb"); },    rgb},
        {"image YZ, rgb and width",        [&] { ExtractScalarFieldYZ(i, 4, "rgb"); },    rgb},
        // Later planes: another element type, or no field at all.
        {"vector XZ, mixed",               [&] { ExtractScalarFieldXZ(v, 0, "mixed"); },  mixed},
        {"vector YZ, partial",             [&] { ExtractScalarFieldYZ(v, 0, "partial"); }, partial},
        {"image XZ, partial",              [&] { ExtractScalarFieldXZ(i, 0, "partial"); }, partial},
        {"image YZ, mixed",                [&] { ExtractScalarFieldYZ(i, 0, "mixed"); },  mixed},
        {"vector XY, mixed on plane 1",    [&] { ExtractScalarFieldXY(v, 1, "mixed"); },  ok},
        {"image XY, partial on plane 0",   [&] { ExtractScalarFieldXY(i, 0, "partial"); }, ok},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(thrownBy(c.call), c.expected) << c.name;
}

// A plane whose collection was replaced by one of another size carries a field that does
// not match the planes: the stacked cuts refuse it instead of reading beside it.
TEST(ScalarFieldSlice, FieldOfAnotherSizeOnALaterPlaneIsRefused)
{
    const Shape s{4, 3, 3};
    const auto vectors = sampleVectorVolume<double>(s);
    const auto images = sampleImageVolume<double>(s);
    for (const Shape& other : {Shape{2, 3, 1}, Shape{4, 2, 1}, Shape{5, 4, 1}})
    {
        ScalarFields replacement(other.width, other.height);
        addSampleField<double>(replacement, 1);
        vectors->getPlane(1).GetScalarFields() = replacement;
        images->getPlane(1).GetScalarFields() = replacement;
        const Thrown refused{"VerificationFailed", "size of scalar field and image has to be identical!",
                             "ScalarFieldAccess"};
        EXPECT_EQ(thrownBy([&] { ExtractScalarFieldXZ(*vectors, 2, "p"); }), refused);
        EXPECT_EQ(thrownBy([&] { ExtractScalarFieldYZ(*vectors, 3, "p"); }), refused);
        EXPECT_EQ(thrownBy([&] { ExtractScalarFieldXZ(*images, 2, "p"); }), refused);
        EXPECT_EQ(thrownBy([&] { ExtractScalarFieldYZ(*images, 3, "p"); }), refused);
        EXPECT_EQ(thrownBy([&] { ExtractScalarFieldXY(*vectors, 1, "p"); }), refused);
        EXPECT_EQ(thrownBy([&] { ExtractScalarFieldXY(*images, 1, "p"); }), refused);
    }
}
