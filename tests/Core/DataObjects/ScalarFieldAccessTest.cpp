/*
 * Checks how scalar fields attached to images, vector fields and their volumes are turned into
 * images of their own. Fixtures build small sources with known patterns, scales, masks and
 * attributes; the tests pass them to the functions under test and compare the results with the
 * source. Two behaviours are kept apart: the readers and the wrap work on the field's own storage,
 * so writes show on both sides, while the creators and the untyped volume functions return
 * independent copies. Typed tests run once per element type, and some loop over the six types
 * again to cover pairs. Failures are compared by exact exception class and message, which also
 * fixes the order in which type, name and size are checked.
 */
#include "Core/DataObjects/ScalarFieldAccess.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"
#include "ScalarFieldTestSupport.h"
#include "SizeComparison.h"
#include "Utils/LinearScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

using namespace DataObjects;
using ScalarFieldTests::forEachElementType;
using TestSupport::thrownMessage;

namespace
{
using Size2 = Math::Size2T<unsigned int>;
using Size3 = Math::Size3T<unsigned int>;

// Values that differ per element and fit every element type.
template <typename T>
T valueAt(unsigned int index, unsigned int seed = 0)
{
    // The remainder keeps results in 0 to 119, which even unsigned char can hold. As 7 and 120
    // share no factor, values repeat only after 120 elements, so the small fields here hold no
    // duplicates and a misplaced element shows. Index 0 gives 1, index 16 gives 113 and index 17
    // gives 0. Each seed step shifts the pattern by 3.
    return static_cast<T>((index * 7 + seed * 3 + 1) % 120);
}

// Fills by linear index, so it overwrites the whole field. The counter is 64 bits wide and is
// narrowed for valueAt, which is harmless for the small fields used here.
template <typename T>
void fillPattern(ScalarField<T>& field, unsigned int seed = 0)
{
    for (std::uint64_t i = 0; i < field.size(); ++i)
        field[i] = valueAt<T>(static_cast<unsigned int>(i), seed);
}

// T must be the image's real element type: the variant does not carry it, so callers name it and
// the static_cast does not check it. The result is a copy and can serve as a snapshot taken before
// a later write.
template <typename T>
std::vector<T> pixelsOf(const ImageVariant& image)
{
    const auto& data = static_cast<const ImageData<T>&>(image.GetImageData());
    return std::vector<T>(data.begin(), data.end());
}

// For fields T is deduced from the argument, so calls can omit it, unlike with the image overload.
template <typename T>
std::vector<T> pixelsOf(const ScalarField<T>& field)
{
    return std::vector<T>(field.begin(), field.end());
}

// Flattens the mask row by row, so the flag of (x, y) is at x + y * width. Tests index the result
// by that formula, for example 3 + 2 * 10 for (3, 2) in an image of width 10.
std::vector<bool> validityOf(const Mask& mask)
{
    std::vector<bool> flags;
    for (unsigned int y = 0; y < mask.GetSize().height; ++y)
        for (unsigned int x = 0; x < mask.GetSize().width; ++x)
            flags.push_back(mask.IsValid(x, y));
    return flags;
}

// Reads the stored bytes instead of asking IsValid, so a test can demand exactly 0 or 1 and would
// notice a 2 carried over. Treats the mask as width * height consecutive bytes; the product is
// formed in 64 bits.
std::vector<unsigned char> bytesOf(const Mask& mask)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(mask.GetRawPointer());
    return std::vector<unsigned char>(bytes, bytes + std::uint64_t(mask.GetSize().width) * mask.GetSize().height);
}

Hn::LinearScale scale(double factor, double offset, const char* unit, const char* description)
{
    return Hn::LinearScale(factor, offset, QString::fromLatin1(unit), QString::fromLatin1(description));
}

// The three axes differ in factor and offset, so a mix-up of axes fails the comparison. The
// factors are powers of two, which keeps products with the grids 16 and 8 exact and allows plain
// equality.
const Hn::LinearScale scaleX = scale(0.5, 3.0, "mm", "x position");
const Hn::LinearScale scaleY = scale(0.25, -2.0, "mm", "y position");
const Hn::LinearScale scaleZ = scale(2.0, 1.5, "um", "depth");
// Intensity scale of the field, chosen to differ from the one setGeometry gives an image, so a
// result shows which of the two it took.
const Hn::LinearScale fieldScale = scale(4.0, 0.5, "counts", "peak height");

void setGeometry(ImageVariant& image)
{
    image.SetScaleX(scaleX);
    image.SetScaleY(scaleY);
    image.SetScaleZ(scaleZ);
    // This intensity belongs to the image's own pixels. Images made from a field have to carry
    // fieldScale instead, so a function that copied all four scales from the source would be
    // caught.
    image.SetScaleI(scale(9.0, 9.0, "grey", "pixel intensity"));
    // One text and one number, so that attribute copies are compared for two value types.
    image.GetAttributes().setValue("Camera", std::string("left"));
    image.GetAttributes().setValue("Exposure", 12);
}

// Gives a vector field the same axis scales and attributes as the image overload. No intensity
// scale is set, so the only known one in these tests comes from the scalar field.
void setGeometry(VectorField& field)
{
    field.GetScaleX().set(scaleX);
    field.GetScaleY().set(scaleY);
    field.GetScaleZ().set(scaleZ);
    field.GetAttributes().setValue("Camera", std::string("left"));
    field.GetAttributes().setValue("Exposure", 12);
}

// Compares names and values position by position, so the order counts too. The size assertion must
// come before the loop, which indexes both lists with one counter, and the check for emptiness
// keeps two empty sets from passing as a successful copy. A failed ASSERT leaves this helper only;
// the calling test goes on.
void expectSameAttributes(const Attributes& actual, const Attributes& expected)
{
    const auto a = actual.toStdVector();
    const auto e = expected.toStdVector();
    ASSERT_EQ(a.size(), e.size());
    ASSERT_FALSE(a.empty());
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i].name, e[i].name);
        EXPECT_EQ(a[i].value, e[i].value) << a[i].name;
    }
}

// Builds the expected scale by changing the factor of a copy; offset, unit and description stay as
// they were. scaleX with grid 16 becomes factor 0.5 * 16 = 8.0 with offset 3.0, still in mm.
Hn::LinearScale timesFactor(const Hn::LinearScale& source, unsigned int grid)
{
    Hn::LinearScale result(source);
    result.setFactor(source.getFactor() * double(grid));
    return result;
}

//! A float field that answers a type code of no element type.
template <int Code>
class CodedField : public ScalarField<float>
{
public:
    using ScalarField<float>::ScalarField;
    // The object stays a complete ScalarField<float>; just the answer to the type query changes.
    // Functions that choose their typed branch by this code therefore find no match.
    BufferApi::E_DataType GetDataType() const override { return BufferApi::E_DataType(Code); }
};

//! A float image that answers a type code of no pixel type.
template <int Code>
class CodedImage : public Image<float>
{
public:
    using Image<float>::Image;
    // Same device as in CodedField, here for functions that choose by the pixel type of the source
    // image.
    BufferApi::E_DataType GetDataType() const override { return BufferApi::E_DataType(Code); }
};

// Runs f and requires an exception whose dynamic type is exactly E. A derived class does not
// count: where RTE::Exception is expected, a VerificationFailed is a failure. Exceptions outside
// the RTE::Exception family are not caught here and reach the test framework. The context text
// names the case, since many calls come from loops.
template <typename E, typename F>
void expectThrows(F&& f, const QString& message, const std::string& context)
{
    // Needed because the checks in the handler do not run if f returns normally; without the flag,
    // a missing exception would pass.
    bool thrown = false;
    try
    {
        f();
    }
    catch (const RTE::Exception& e)
    {
        thrown = true;
        EXPECT_EQ(typeid(e), typeid(E)) << context;
        EXPECT_EQ(e.message(), message) << context;
    }
    EXPECT_TRUE(thrown) << context;
}

// Holds no state; it exists to give the typed tests a suite, and each test builds its own sources.
template <typename T>
class ScalarFieldAccessTyped : public ::testing::Test
{
};
using ElementTypes = ::testing::Types<unsigned char, unsigned short, unsigned int, int, float, double>;
// Makes every TYPED_TEST of this suite run six times, with TypeParam set to one element type per
// run.
TYPED_TEST_SUITE(ScalarFieldAccessTyped, ElementTypes);

//! A 4 × 3 vector field with grid 16 × 8 carrying the field "peak" of element type T.
template <typename T>
struct VectorFieldWithPeak
{
    // The size 4 × 3 counts vectors, not pixels, and an image made from the field has that size.
    // The grid spacings 16 and 8 differ so that a swap of X and Y shows in the scaled factors.
    VectorFieldWithPeak() : vectors(4, 3, 16, 8, false, 1)
    {
        setGeometry(vectors);
        auto added = vectors.GetScalarFields().template AddT<T>(QStringLiteral("peak"));
        fillPattern(*added);
        added->SetScaleI(fieldScale);
    }
    // Looks the field up by name on each call and dereferences the result unchecked, so it must
    // not be called once the field has been removed or replaced by one of another type.
    ScalarField<T>& peak() { return *vectors.GetScalarFields().template GetT<T>(QStringLiteral("peak")); }
    VectorField vectors;
};

//! An image of pixel type U, 10 × 5, carrying the field "count" of element type T.
template <typename U, typename T>
struct ImageWithCount
{
    // The pixels are a constant 77 while the field holds the pattern, so a result filled from the
    // pixels instead of the field is noticed.
    ImageWithCount() : image(10, 5, U(77), true)
    {
        setGeometry(image);
        // One invalid element makes the mask distinguishable from a fresh, fully valid one.
        image.SetMaskValid(3, 2, false);
        auto added = image.GetScalarFields().template AddT<T>(QStringLiteral("count"));
        fillPattern(*added, 1);
        added->SetScaleI(fieldScale);
    }
    // Has the same precondition as VectorFieldWithPeak::peak: the field must still be in the
    // collection under this name and type.
    ScalarField<T>& count() { return *image.GetScalarFields().template GetT<T>(QStringLiteral("count")); }
    Image<U> image;
};
} // namespace

// The vector-field reader shares the field's storage both ways and outlives the field's
// entry in the collection.
TYPED_TEST(ScalarFieldAccessTyped, VectorFieldReaderSharesTheFieldStorage)
{
    using T = TypeParam;
    VectorFieldWithPeak<T> source;
    Image<T> image = GetScalarFieldAsImageT<T>(source.vectors, QStringLiteral("peak"));

    EXPECT_EQ(image.GetSize(), Size2(4, 3));
    // Equal addresses prove that both sides use one storage object; equal values alone would also
    // hold for a copy.
    EXPECT_EQ(&image.GetImageData(), &source.peak().GetDataT());
    EXPECT_EQ(image.GetPixel(2, 1), source.peak().GetPixel(2, 1));

    // One write goes through the image and the next through the field, so sharing is shown in both
    // directions.
    image.SetPixel(2, 1, T(99));
    EXPECT_EQ(source.peak().GetPixel(2, 1), T(99));
    source.peak().SetPixel(3, 2, T(55));
    EXPECT_EQ(image.GetPixel(3, 2), T(55));

    // The snapshot has to be taken before the removal and already contains the 99 and 55 written
    // above. Afterwards source.peak() can no longer be used, so the image is compared with the
    // snapshot and then written once more to show that its storage is still usable.
    const std::vector<T> before = pixelsOf<T>(image);
    source.vectors.GetScalarFields().Remove(QStringLiteral("peak"));
    EXPECT_EQ(pixelsOf<T>(image), before);
    image.SetPixel(0, 0, T(3));
    EXPECT_EQ(image.GetPixel(0, 0), T(3));
}

// The scales of a vector field's image: X and Z factors times the X grid spacing, Y times
// the Y spacing; everything else as copied. The creator gives the same.
TEST(ScalarFieldAccess, VectorFieldImageScalesUseTheGridSpacings)
{
    VectorFieldWithPeak<float> source;
    const Image<float> read = GetScalarFieldAsImageT<float>(source.vectors, QStringLiteral("peak"));
    const auto created = CreateImageVariantFromScalarField(source.peak(), source.vectors);

    // Reader and creator results go through the same checks by way of their common base class.
    for (const ImageVariant* image :
         {static_cast<const ImageVariant*>(&read), static_cast<const ImageVariant*>(created.get())})
    {
        EXPECT_EQ(image->GetScaleX(), timesFactor(scaleX, 16));
        EXPECT_EQ(image->GetScaleY(), timesFactor(scaleY, 8));
        // Z uses the X spacing: 2.0 * 16 = 32. Using the Y spacing would give 16, which the grid
        // of 16 × 8 makes visible.
        EXPECT_EQ(image->GetScaleZ(), timesFactor(scaleZ, 16));
        // The literal factors repeat the check without timesFactor, so an error in that helper
        // cannot hide one in the code under test.
        EXPECT_EQ(image->GetScaleX().getFactor(), 8.0);
        EXPECT_EQ(image->GetScaleY().getFactor(), 2.0);
        EXPECT_EQ(image->GetScaleZ().getFactor(), 32.0);
        EXPECT_EQ(image->GetScaleI(), fieldScale);
        expectSameAttributes(image->GetAttributes(), source.vectors.GetAttributes());
        // The image does not inherit the source's scalar fields, yet its empty collection already
        // knows the size 4 × 3 that fields added later will have.
        EXPECT_TRUE(image->GetScalarFields().empty());
        EXPECT_EQ(image->GetScalarFields().GetSizeOfScalarFields(), Size2(4, 3));
    }
    // The scales are the image's own.
    EXPECT_EQ(source.vectors.GetScaleX(), scaleX);
    EXPECT_EQ(source.vectors.GetScaleZ(), scaleZ);
}

// The mask of a vector field's scalar fields: the enabled flag where the mask byte is 1,
// 0 elsewhere (a mask byte of 2 counts as invalid).
TEST(ScalarFieldAccess, VectorFieldMaskRule)
{
    // One row per vector: the raw mask byte, the enabled flag and the byte the resulting mask must
    // contain.
    struct Row
    {
        unsigned char mask;
        bool enabled;
        unsigned char expected;
    };
    // clang-format off
    const std::vector<Row> rows = {
        {1, true,  1},
        {1, false, 0},
        {0, true,  0},
        {0, false, 0},
        {2, true,  0},
        {2, false, 0},
    };
    // clang-format on
    VectorField vectors(unsigned(rows.size()), 1, 8, 8, false, 1);
    vectors.GetScalarFields().AddT<int>(QStringLiteral("count"));
    // Written through the raw pointer because the mask byte 2 cannot be expressed by SetMaskValid,
    // which takes a yes or no.
    auto* maskBytes = reinterpret_cast<unsigned char*>(vectors.GetMask().GetRawPointer());
    for (unsigned int i = 0; i < rows.size(); ++i)
    {
        maskBytes[i] = rows[i].mask;
        vectors.SetEnabled(i, 0, rows[i].enabled);
    }
    std::vector<unsigned char> expected;
    for (const Row& row : rows)
        expected.push_back(row.expected);

    // The three ways to such a mask, called directly, through the reader and through the creator,
    // have to agree byte for byte. With the rows above, only the first byte is 1.
    EXPECT_EQ(bytesOf(CreateMaskForScalarField(vectors)), expected);
    const auto field = vectors.GetScalarFields().GetT<int>(QStringLiteral("count"));
    EXPECT_EQ(bytesOf(GetScalarFieldAsImageT<int>(vectors, QStringLiteral("count")).GetMask()), expected);
    EXPECT_EQ(bytesOf(CreateImageVariantFromScalarFieldT<int>(*field, vectors)->GetMask()), expected);
}

// The image readers, all 36 pairs of field type T and image pixel type U, typed and
// dispatching: the field's storage and the image's own mask object are shared, the scales
// and attributes are copied from the image without change.
TYPED_TEST(ScalarFieldAccessTyped, ImageReadersShareStorageAndMaskForEveryPixelType)
{
    using T = TypeParam;
    // The lambda is called once per pixel type U, and the typed test supplies T, which together
    // gives the 36 pairs.
    forEachElementType([]<typename U>() {
        // A failure inside the lambda would otherwise not tell which U it belongs to.
        const std::string context = std::string(typeid(T).name()) + " field on " + typeid(U).name() + " image";
        ImageWithCount<U, T> source;
        // Seen through the base class, the image no longer reveals U at compile time. The
        // dispatching reader has to find it from the type code, whereas the typed reader is told
        // Image<U>.
        const ImageVariant& variant = source.image;
        Image<T> typed = GetScalarFieldAsImageT<T, Image<U>>(source.image, QStringLiteral("count"));
        Image<T> dispatched = GetScalarFieldAsImage<T>(variant, QStringLiteral("count"));

        for (Image<T>* image : {&typed, &dispatched})
        {
            EXPECT_EQ(image->GetSize(), Size2(10, 5)) << context;
            EXPECT_EQ(&image->GetImageData(), &source.count().GetDataT()) << context;
            // Compares the pointers, not the contents: this is the very mask object of the source.
            // A vector field cannot offer that, as its result mask combines mask and enabled flag.
            EXPECT_EQ(image->GetMaskSPtr(), source.image.GetMaskSPtr()) << context;
            EXPECT_EQ(pixelsOf<T>(*image), pixelsOf(source.count())) << context;
            EXPECT_EQ(image->GetScaleX(), scaleX) << context;
            EXPECT_EQ(image->GetScaleY(), scaleY) << context;
            EXPECT_EQ(image->GetScaleZ(), scaleZ) << context;
            EXPECT_EQ(image->GetScaleI(), fieldScale) << context;
            expectSameAttributes(image->GetAttributes(), source.image.GetAttributes());
            EXPECT_TRUE(image->GetScalarFields().empty()) << context;
            EXPECT_EQ(image->GetScalarFields().GetSizeOfScalarFields(), Size2(10, 5)) << context;
        }

        // Three writes cover the shared parts: a mask change from reader to source, one from
        // source to reader, and a pixel change from reader to field. (3, 2) was made invalid by
        // the fixture, so turning it valid is a visible change.
        typed.SetMaskValid(1, 1, false);
        EXPECT_FALSE(source.image.IsMaskValid(1, 1)) << context;
        source.image.SetMaskValid(3, 2, true);
        EXPECT_TRUE(dispatched.IsMaskValid(3, 2)) << context;
        dispatched.SetPixel(4, 4, T(42));
        EXPECT_EQ(source.count().GetPixel(4, 4), T(42)) << context;

        // The reader's scales and attributes are its own.
        typed.GetScaleX().setFactor(100.0);
        typed.GetAttributes().setValue("Camera", std::string("right"));
        EXPECT_EQ(source.image.GetScaleX(), scaleX) << context;
        EXPECT_EQ(source.image.GetAttributes().attributeValue("Camera").template value<std::string>(), "left");

        // The 42 was written through the dispatched image and is read here through the typed one
        // after the entry is gone, so the storage is common to both and outlives the collection's
        // entry. count() must not be called after this line.
        source.image.GetScalarFields().Remove(QStringLiteral("count"));
        EXPECT_EQ(typed.GetPixel(4, 4), T(42)) << context;
    });
}

// A lazily made mask is created by the reader, and that very mask object is shared.
TEST(ScalarFieldAccess, ImageReaderCreatesALazyMaskAndSharesIt)
{
    Image<unsigned short> source(ImageData<unsigned short>(Size2(3, 2), 5), std::make_unique<LazyMask>(3, 2, true));
    source.GetScalarFields().AddT<double>(QStringLiteral("speed"));
    // Precondition of the test: neither the constructor nor AddT may have created the mask, or the
    // check after the reader would prove nothing.
    ASSERT_FALSE(source.IsMaskSpawned());

    Image<double> image = GetScalarFieldAsImage<double>(source, QStringLiteral("speed"));
    // Asked before GetMaskSPtr is called on the source, so that the creation can be attributed to
    // the reader.
    EXPECT_TRUE(source.IsMaskSpawned());
    EXPECT_EQ(image.GetMaskSPtr(), source.GetMaskSPtr());
    EXPECT_EQ(validityOf(image.GetMask()), std::vector<bool>(6, true));
}

// No value is converted: every reader refuses a field of another element type, and a
// missing name is reported as missing whatever the type.
TYPED_TEST(ScalarFieldAccessTyped, ReadersAcceptOnlyTheirOwnElementType)
{
    using T = TypeParam;
    // Covers every pair of requested type T and stored type Stored. Only the six pairs with equal
    // types may succeed.
    forEachElementType([]<typename Stored>() {
        VectorFieldWithPeak<Stored> vectors;
        // The pixel type is float whatever Stored is. When T is float and the field is not, the
        // reader must still refuse, which shows that the field's type is decisive and not the
        // image's.
        ImageWithCount<float, Stored> image;
        auto volume = ImageVolume<int>(std::make_shared<Image<int>>(2, 2, 0, true));
        volume.getPlane(0).GetScalarFields().template AddT<Stored>(QStringLiteral("peak"));
        VectorVolume vectorVolume(Size3(2, 2, 1), 8, 8, 1, false, 1);
        vectorVolume.getPlane(0).GetScalarFields().template AddT<Stored>(QStringLiteral("peak"));

        // Wraps the five readers in one signature and discards their results, as only success or
        // failure matters here. The lambdas hold references to the sources above, which therefore
        // have to outlive this list.
        const std::vector<std::pair<std::string, std::function<void(const QString&)>>> readers = {
            {"vector field", [&](const QString& n) { GetScalarFieldAsImageT<T>(vectors.vectors, n); }},
            {"image", [&](const QString& n) { GetScalarFieldAsImageT<T, Image<float>>(image.image, n); }},
            {"image variant", [&](const QString& n) { GetScalarFieldAsImage<T>(image.image, n); }},
            {"image volume", [&](const QString& n) { GetScalarFieldAsImageVolumeT<T>(volume, n); }},
            {"vector volume", [&](const QString& n) { GetScalarFieldAsImageVolumeT<T>(vectorVolume, n); }},
        };
        const QString present = QStringLiteral("peak");
        for (const auto& [kind, read] : readers)
        {
            const std::string context = kind + ": " + typeid(T).name() + " reader, " + typeid(Stored).name() + " field";
            // ImageWithCount names its field "count"; the other sources use "peak".
            const QString name = kind == "image" || kind == "image variant" ? QStringLiteral("count") : present;
            if (std::is_same_v<T, Stored>)
                EXPECT_NO_THROW(read(name)) << context;
            else
                expectThrows<RTE::VerificationFailed>(
                    [&] { read(name); }, QStringLiteral("Scalar field '%1' is not of given type").arg(name), context);
            // "Peak" differs from the stored "peak" only in its capital letter, so the lookup must
            // respect case. The expected message is the same for matching and differing types,
            // because a field that was not found has no type to compare.
            expectThrows<RTE::VerificationFailed>([&] { read(QStringLiteral("Peak")); },
                                                  QStringLiteral("Scalar field 'Peak' is not existing."), context);
        }
    });
}

// The wrap compares the sizes before it makes anything; with equal sizes it hands out a
// read-only image over the field's storage and the image's own mask object.
TYPED_TEST(ScalarFieldAccessTyped, WrapSharesStorageAndMaskAndRefusesOtherSizes)
{
    using T = TypeParam;
    Image<int> image(10, 5, 1, true);
    setGeometry(image);
    // The last element of the image, so a mask of a wrong size or a fresh one is easily noticed.
    image.SetMaskValid(9, 4, false);
    // The field stands alone and is in no collection of the image; the wrap needs just an equal
    // size.
    ScalarField<T> field(10, 5, fieldScale);
    fillPattern(field);

    const auto typed = WrapImageVariantFromScalarFieldT<T>(field, image);
    const auto untyped = WrapImageVariantFromScalarField(field, image);
    for (const ImageVariant* wrapped : {typed.get(), untyped.get()})
    {
        // The type code follows the field's T, not the int pixels of the image that supplies mask
        // and scales.
        EXPECT_EQ(wrapped->GetDataType(), BufferApi::GetDataType<T>());
        EXPECT_EQ(&wrapped->GetImageData(), &field.GetDataT());
        EXPECT_EQ(wrapped->GetMaskSPtr(), image.GetMaskSPtr());
        EXPECT_EQ(wrapped->GetScaleX(), scaleX);
        EXPECT_EQ(wrapped->GetScaleY(), scaleY);
        EXPECT_EQ(wrapped->GetScaleZ(), scaleZ);
        EXPECT_EQ(wrapped->GetScaleI(), fieldScale);
        expectSameAttributes(wrapped->GetAttributes(), image.GetAttributes());
        EXPECT_TRUE(wrapped->GetScalarFields().empty());
    }
    // Changes made after wrapping must be visible through the wrapped image: first a value of the
    // field, then a flag of the image's mask.
    field.SetPixel(1, 1, T(17));
    EXPECT_EQ(pixelsOf<T>(*untyped), pixelsOf(field));
    image.SetMaskValid(0, 0, false);
    EXPECT_FALSE(typed->GetMask().IsValid(0, 0));

    // One size differs in height, one in width and one in both, so a check of a single dimension
    // would not be enough.
    for (const Size2 other : {Size2(10, 6), Size2(11, 5), Size2(9, 4)})
    {
        ScalarField<T> misfit(other, fieldScale);
        const std::string context = std::to_string(other.width) + " x " + std::to_string(other.height);
        const QString message = QStringLiteral("size of scalar field and image has to be identical!");
        expectThrows<RTE::VerificationFailed>([&] { WrapImageVariantFromScalarFieldT<T>(misfit, image); }, message,
                                              context);
        expectThrows<RTE::VerificationFailed>([&] { WrapImageVariantFromScalarField(misfit, image); }, message,
                                              context);
    }
}

// The creators copy: the new image shares nothing with the field or the source, and its
// mask, scales and attributes come from the source.
TYPED_TEST(ScalarFieldAccessTyped, CreatorsCopyFromImagesAndVectorFields)
{
    using T = TypeParam;
    ImageWithCount<float, T> image;
    VectorFieldWithPeak<T> vectors;
    // One vector is disabled and another is masked out. Both have to end up invalid in the created
    // mask, each for its own reason.
    vectors.vectors.SetEnabled(1, 1, false);
    vectors.vectors.SetMaskValid(2, 2, false);

    // One source with the results of both creators. expectedMask is fixed when the case is built,
    // whereas sourceMask reads the source's current state whenever it is called.
    struct Case
    {
        std::string name;
        ScalarField<T>* field;
        std::unique_ptr<ImageVariant> typed;
        std::unique_ptr<ImageVariant> untyped;
        Mask expectedMask;
        std::function<void()> changeSourceMask;
        std::function<std::vector<bool>()> sourceMask;
    };
    // Case holds unique_ptr members and cannot be copied, so the entries are moved in one at a
    // time; an initializer list would need copies.
    std::vector<Case> cases;
    // The lambdas refer to the sources by reference, which works because image and vectors are
    // declared before cases and so live longer. The mask is copied here, before any of the changes
    // below.
    cases.push_back({"image", &image.count(), CreateImageVariantFromScalarFieldT<T>(image.count(), image.image),
                     CreateImageVariantFromScalarField(image.count(), image.image), Mask(image.image.GetMask()),
                     [&] { image.image.SetMaskValid(0, 0, false); },
                     [&] { return validityOf(image.image.GetMask()); }});
    // The expected mask also takes the enabled flags into account, while sourceMask returns the
    // plain mask of the vector field. The two therefore differ at the disabled vector (1, 1).
    cases.push_back(
        {"vector field", &vectors.peak(), CreateImageVariantFromScalarFieldT<T>(vectors.peak(), vectors.vectors),
         CreateImageVariantFromScalarField(vectors.peak(), vectors.vectors), CreateMaskForScalarField(vectors.vectors),
         [&] { vectors.vectors.SetMaskValid(0, 0, false); }, [&] { return validityOf(vectors.vectors.GetMask()); }});
    // Makes sure the expected masks really contain the prepared invalid elements: (3, 2) at index
    // 23 in the image, and (1, 1) at 5 and (2, 2) at 10 in the vector field. Otherwise a
    // comparison of fully valid masks could pass unnoticed.
    ASSERT_FALSE(validityOf(cases[0].expectedMask)[3 + 2 * 10]);
    ASSERT_FALSE(validityOf(cases[1].expectedMask)[1 + 1 * 4]);
    ASSERT_FALSE(validityOf(cases[1].expectedMask)[2 + 2 * 4]);

    for (Case& c : cases)
    {
        ScalarField<T>& field = *c.field;
        const std::vector<T> values = pixelsOf(field);
        const std::vector<bool> mask = validityOf(c.expectedMask);
        for (ImageVariant* created : {c.typed.get(), c.untyped.get()})
        {
            EXPECT_EQ(created->GetDataType(), BufferApi::GetDataType<T>()) << c.name;
            EXPECT_EQ(created->GetSize(), field.GetSize()) << c.name;
            // Different storage objects with equal values, checked on the next line, are what
            // distinguishes a copy from a reader's result.
            EXPECT_NE(&created->GetImageData(), &field.GetDataT()) << c.name;
            EXPECT_EQ(pixelsOf<T>(*created), values) << c.name;
            EXPECT_EQ(validityOf(created->GetMask()), mask) << c.name;
            EXPECT_EQ(created->GetScaleI(), fieldScale) << c.name;
            EXPECT_TRUE(created->GetScalarFields().empty()) << c.name;
            EXPECT_EQ(created->GetScalarFields().GetSizeOfScalarFields(), field.GetSize()) << c.name;

            // Recorded just before the copy is altered, to compare the source with its own earlier
            // state.
            const std::vector<bool> sourceMask = c.sourceMask();
            auto& typedImage = static_cast<Image<T>&>(*created);
            typedImage.SetPixel(0, 1, T(101));
            // Inverts the flag instead of setting a fixed value, so the mask changes whatever it
            // held before.
            typedImage.SetMaskValid(0, 1, !typedImage.IsMaskValid(0, 1));
            EXPECT_EQ(pixelsOf(field), values) << c.name;
            EXPECT_EQ(c.sourceMask(), sourceMask) << c.name;
        }
        // Changes on the sources stay out of the copies.
        const std::vector<T> copied = pixelsOf<T>(*c.typed);
        // Taken after the typed copy was itself altered at (0, 1), so the expected state includes
        // that change; comparing with the original values and mask would fail.
        const std::vector<bool> copiedMask = validityOf(c.typed->GetMask());
        field.SetPixel(1, 0, T(102));
        c.changeSourceMask();
        EXPECT_EQ(pixelsOf<T>(*c.typed), copied) << c.name;
        EXPECT_EQ(validityOf(c.typed->GetMask()), copiedMask) << c.name;
    }
    // Scales of an image source are taken over without a factor. For the vector field only the
    // attributes are compared here, because its factors depend on the grid and have a test of
    // their own.
    EXPECT_EQ(cases[0].typed->GetScaleX(), scaleX);
    EXPECT_EQ(cases[0].typed->GetScaleZ(), scaleZ);
    expectSameAttributes(cases[0].untyped->GetAttributes(), image.image.GetAttributes());
    expectSameAttributes(cases[1].untyped->GetAttributes(), vectors.vectors.GetAttributes());
}

// A field that does not have the source's size is refused before anything is made, by
// every creator: otherwise the image would join element storage and a mask of different
// sizes.
TYPED_TEST(ScalarFieldAccessTyped, CreatorsRefuseAFieldOfAnotherSize)
{
    using T = TypeParam;
    Image<unsigned char> image(4, 3, 0, true);
    VectorField vectors(4, 3, 8, 8, false, 1);
    const QString message = QStringLiteral("size of scalar field and image has to be identical!");
    // 12 × 1 has the same number of elements as 4 × 3, so a check that compared only the element
    // count would let it through. The others differ in height, in width and in both.
    for (const Size2 other : {Size2(4, 4), Size2(5, 3), Size2(2, 2), Size2(12, 1)})
    {
        const ScalarField<T> misfit(other, fieldScale);
        const std::string context = std::to_string(other.width) + " x " + std::to_string(other.height);
        expectThrows<RTE::VerificationFailed>([&] { CreateImageVariantFromScalarFieldT<T>(misfit, image); }, message,
                                              "image " + context);
        expectThrows<RTE::VerificationFailed>([&] { CreateImageVariantFromScalarField(misfit, image); }, message,
                                              "image, untyped " + context);
        expectThrows<RTE::VerificationFailed>([&] { CreateImageVariantFromScalarFieldT<T>(misfit, vectors); }, message,
                                              "vector field " + context);
        expectThrows<RTE::VerificationFailed>([&] { CreateImageVariantFromScalarField(misfit, vectors); }, message,
                                              "vector field, untyped " + context);
    }
}

// Byte sizes of the elements, typed and untyped, in 64-bit arithmetic.
TEST(ScalarFieldAccess, ByteSizesOfFields)
{
    // Expected bytes for 100 × 50 = 5000 elements, so each figure is 5000 times the size of one
    // element, for example 5000 * 8 = 40000 for DT_DOUBLE.
    struct Row
    {
        BufferApi::E_DataType type;
        std::uint64_t bytesOf100x50;
    };
    // clang-format off
    const std::vector<Row> rows = {
        {BufferApi::DT_BYTE,   5000},
        {BufferApi::DT_WORD,   10000},
        {BufferApi::DT_FLOAT,  20000},
        {BufferApi::DT_INT32,  20000},
        {BufferApi::DT_UINT32, 20000},
        {BufferApi::DT_DOUBLE, 40000},
    };
    // clang-format on
    forEachElementType([&]<typename T>() {
        const auto row =
            std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.type == BufferApi::GetDataType<T>(); });
        // Has to come before row is dereferenced: a type without a table row would leave the
        // iterator at the end.
        ASSERT_NE(row, rows.end());
        const ScalarField<T> field(100, 50, fieldScale);
        EXPECT_EQ(GetSizeOfScalarFieldT<T>(field), row->bytesOf100x50) << typeid(T).name();
        EXPECT_EQ(GetSizeOfScalarField(field), row->bytesOf100x50) << typeid(T).name();

        // 70000 × 70000 elements exceed 32 bits; the memory is never touched.
        T element{};
        // Hands over the address of a single element in place of real storage, which is enough
        // because the size functions need the dimensions and the type but no values.
        const ScalarField<T> huge(70000, 70000, &element, false, fieldScale);
        // Dividing by 5000 gives the bytes per element. 70000 * 70000 is 4,900,000,000, which
        // 32-bit arithmetic would wrap to 605,032,704, so the first operand is widened before
        // multiplying. For double the result is 39,200,000,000.
        const std::uint64_t expected = std::uint64_t(70000) * 70000 * (row->bytesOf100x50 / 5000);
        EXPECT_EQ(GetSizeOfScalarFieldT<T>(huge), expected) << typeid(T).name();
        EXPECT_EQ(GetSizeOfScalarField(huge), expected) << typeid(T).name();
    });
}

// Element and pixel type codes of classes outside the six types: the untyped functions
// fail with their own messages, as RTE::Exception itself.
TEST(ScalarFieldAccess, CodesOfNoElementTypeAreRefused)
{
    Image<float> image(2, 2, 0.0f, true);
    VectorField vectors(2, 2, 8, 8, false, 1);
    // Apart from the last entry the fields match the 2 × 2 sources, so the type code is the only
    // thing to object to. The 3 × 1 field is wrong in both respects and must still give the type
    // message; comparing sizes first would raise a VerificationFailed instead.
    const std::vector<std::pair<std::string, std::shared_ptr<ScalarFieldVariant>>> fields = {
        {"code 0", std::make_shared<CodedField<0>>(2, 2, fieldScale)},
        {"code 2", std::make_shared<CodedField<2>>(2, 2, fieldScale)},
        {"code 8", std::make_shared<CodedField<8>>(2, 2, fieldScale)},
        {"code -1", std::make_shared<CodedField<-1>>(2, 2, fieldScale)},
        // The type is tested before the sizes are compared.
        {"code 2, other size", std::make_shared<CodedField<2>>(3, 1, fieldScale)},
    };
    const QString unsupported = QStringLiteral("Unsupported scalar field type");
    for (const auto& [name, field] : fields)
    {
        expectThrows<RTE::Exception>([&] { WrapImageVariantFromScalarField(*field, image); }, unsupported,
                                     "wrap " + name);
        expectThrows<RTE::Exception>([&] { CreateImageVariantFromScalarField(*field, image); }, unsupported,
                                     "image creator " + name);
        expectThrows<RTE::Exception>([&] { CreateImageVariantFromScalarField(*field, vectors); }, unsupported,
                                     "vector-field creator " + name);
        expectThrows<RTE::Exception>([&] { GetSizeOfScalarField(*field); }, unsupported, "size " + name);
    }

    const std::vector<std::pair<std::string, std::shared_ptr<ImageVariant>>> images = {
        {"image code 0", std::make_shared<CodedImage<0>>(2, 2, 0.0f, true)},
        {"image code 2", std::make_shared<CodedImage<2>>(2, 2, 0.0f, true)},
        {"image code 9", std::make_shared<CodedImage<9>>(2, 2, 0.0f, true)},
    };
    for (const auto& [name, coded] : images)
    {
        // The field is a regular int field and is requested as int, so the image's type code is
        // the only possible cause of the failure.
        coded->GetScalarFields().AddT<int>(QStringLiteral("count"));
        expectThrows<RTE::Exception>([&] { GetScalarFieldAsImage<int>(*coded, QStringLiteral("count")); },
                                     QStringLiteral("Unsupported image type"), name);
    }
}

namespace
{
//! A volume of three int planes, each carrying the field "Speed" of element type T with
//! intensity factors 2, 2 and 5 and plane-specific values and masks.
template <typename T>
ImageVolume<int> imageVolumeWithSpeed(bool withPlane1Field = true)
{
    // Each plane is filled with its own index, values that must not turn up in results made from
    // the fields.
    std::vector<Image<int>::SPtr> planes;
    for (unsigned int z = 0; z < 3; ++z)
        planes.push_back(std::make_shared<Image<int>>(4, 3, int(z), true));
    ImageVolume<int> volume(planes);
    volume.SetScaleX(scaleX);
    volume.SetScaleY(scaleY);
    volume.SetScaleZ(scaleZ);
    // Belongs to the volume's own pixels. A result with factor 7 would have taken its intensity
    // from the volume instead of a field.
    volume.SetScaleI(scale(7.0, 0.0, "grey", "intensity"));
    volume.GetAttributes().setValue("Camera", std::string("left"));
    // Only the last factor differs, so a result with 5 must come from plane 2 and not from plane 0
    // or 1.
    const double factors[] = {2.0, 2.0, 5.0};
    for (unsigned int z = 0; z < 3; ++z)
    {
        // Invalidates (0, 0), (1, 1) and (2, 2) on planes 0, 1 and 2, so masks assigned to the
        // wrong plane are noticed.
        volume.getPlane(z).SetMaskValid(z, z, false);
        // Leaves out the field on the middle plane. Plane 0 still has it, so a function that looks
        // only at the first plane would overlook the gap.
        if (z == 1 && !withPlane1Field)
            continue;
        auto field = volume.getPlane(z).GetScalarFields().template AddT<T>(QStringLiteral("Speed"));
        // The plane index as seed makes the planes differ: their first elements are 1, 4 and 7.
        fillPattern(*field, z);
        field->SetScaleI(scale(factors[z], 0.25, "m/s", "speed"));
    }
    return volume;
}

//! A vector volume of 4 × 3 × 3 points, grid 8 × 8 and Z spacing 3, with the field
//! "Speed" of element type T on every plane.
template <typename T>
VectorVolume vectorVolumeWithSpeed()
{
    VectorVolume volume(Size3(4, 3, 3), 8, 8, 3, false, 1);
    // Scales are set on plane 0 only. The volume reports them as its own, which the test relies on
    // when it expects 0.1 * 8 = 0.8 for X.
    VectorField& plane0 = volume.getPlane(0);
    plane0.GetScaleX().set(scale(0.1, 1.0, "mm", "x"));
    plane0.GetScaleY().set(scale(0.1, 2.0, "mm", "y"));
    plane0.GetScaleZ().set(scale(2.0, 3.0, "mm", "z"));
    volume.GetAttributes().setValue("Camera", std::string("left"));
    const double factors[] = {2.0, 2.0, 5.0};
    for (unsigned int z = 0; z < 3; ++z)
    {
        auto field = volume.getPlane(z).GetScalarFields().template AddT<T>(QStringLiteral("Speed"));
        fillPattern(*field, z);
        field->SetScaleI(scale(factors[z], 0.25, "m/s", "speed"));
    }
    return volume;
}

// Read access to one plane's field. The result of the lookup is dereferenced unchecked, so the
// field must exist with element type T.
template <typename T>
const ScalarField<T>& speedOf(const ScalarFields& fields)
{
    return *fields.GetT<T>(QStringLiteral("Speed"));
}
} // namespace

// The image-volume reader: one plane per source plane over the source fields' storage,
// copies of the plane masks, the volume's scales and attributes and the intensity scale of
// the last plane's field.
TYPED_TEST(ScalarFieldAccessTyped, ImageVolumeReaderSharesThePlaneFields)
{
    using T = TypeParam;
    ImageVolume<int> source = imageVolumeWithSpeed<T>();
    ImageVolume<T> result = GetScalarFieldAsImageVolumeT<T>(source, QStringLiteral("Speed"));

    // Stops the test on a wrong depth, because the loop accesses planes 0 to 2.
    ASSERT_EQ(result.GetDepth(), 3u);
    for (unsigned int z = 0; z < 3; ++z)
    {
        const auto& field = speedOf<T>(source.getPlane(z).GetScalarFields());
        EXPECT_EQ(&result.getPlane(z).GetImageData(), &field.GetDataT()) << z;
        EXPECT_EQ(validityOf(result.getPlane(z).GetMask()), validityOf(source.getPlane(z).GetMask())) << z;
        // Equal flags in a different object: unlike the reader for a single image, the volume
        // reader copies the masks.
        EXPECT_NE(result.getPlane(z).GetMaskSPtr(), source.getPlane(z).GetMaskSPtr()) << z;
        // Every plane gets the scale of plane 2, although the fields of planes 0 and 1 have factor
        // 2.
        EXPECT_EQ(result.getPlane(z).GetScaleI(), speedOf<T>(source.getPlane(2).GetScalarFields()).GetScaleI()) << z;
        EXPECT_EQ(result.getPlane(z).GetScaleI().getFactor(), 5.0) << z;
        EXPECT_TRUE(result.getPlane(z).GetScalarFields().empty()) << z;
    }
    EXPECT_EQ(result.GetScaleX(), scaleX);
    EXPECT_EQ(result.GetScaleY(), scaleY);
    EXPECT_EQ(result.GetScaleZ(), scaleZ);
    expectSameAttributes(result.GetAttributes(), source.GetAttributes());

    // As for single images, one write goes through the result and one through the source field,
    // here on two different planes.
    result.getPlane(1).SetPixel(2, 1, T(66));
    EXPECT_EQ(speedOf<T>(source.getPlane(1).GetScalarFields()).GetPixel(2, 1), T(66));
    source.getPlane(2).GetScalarFields().template GetT<T>(QStringLiteral("Speed"))->SetPixel(0, 0, T(67));
    EXPECT_EQ(result.getPlane(2).GetPixel(0, 0), T(67));

    // Masks, scales and attributes of the result are its own.
    result.getPlane(0).SetMaskValid(3, 2, false);
    result.GetAttributes().setValue("Camera", std::string("right"));
    result.SetScaleX(scale(1.0, 0.0, "", ""));
    // (3, 2) on plane 0 was valid in the source, where only (0, 0) is masked out, so a shared mask
    // would now read false.
    EXPECT_TRUE(source.getPlane(0).IsMaskValid(3, 2));
    EXPECT_EQ(source.GetAttributes().attributeValue("Camera").template value<std::string>(), "left");
    EXPECT_EQ(source.GetScaleX(), scaleX);

    // Removing the fields leaves the result's storage alive.
    for (unsigned int z = 0; z < 3; ++z)
        source.getPlane(z).GetScalarFields().Remove(QStringLiteral("Speed"));
    EXPECT_EQ(result.getPlane(1).GetPixel(2, 1), T(66));
}

// The vector-volume reader: factors times the grid spacing of their own axis, masks by the
// vector-field rule, intensity from the last plane.
TYPED_TEST(ScalarFieldAccessTyped, VectorVolumeReaderSharesThePlaneFields)
{
    using T = TypeParam;
    VectorVolume source = vectorVolumeWithSpeed<T>();
    // Disables the point (1, 0) on plane 1 and masks out (2, 1) on plane 2, so both parts of the
    // mask rule are exercised, on separate planes.
    source.SetEnabled(1, 0, 1, false);
    source.SetMaskValid(2, 1, 2, false);
    ImageVolume<T> result = GetScalarFieldAsImageVolumeT<T>(source, QStringLiteral("Speed"));

    ASSERT_EQ(result.GetDepth(), 3u);
    for (unsigned int z = 0; z < 3; ++z)
    {
        EXPECT_EQ(&result.getPlane(z).GetImageData(), &speedOf<T>(source.getPlane(z).GetScalarFields()).GetDataT());
        for (unsigned int y = 0; y < 3; ++y)
            for (unsigned int x = 0; x < 4; ++x)
                EXPECT_EQ(result.getPlane(z).IsMaskValid(x, y), source.IsMaskValidAndEnabled(x, y, z))
                    << x << ", " << y << ", " << z;
        EXPECT_EQ(result.getPlane(z).GetScaleI().getFactor(), 5.0);
    }
    // The loop compares result and source with each other and would also pass if both ignored the
    // two settings, so the prepared points are checked by value.
    EXPECT_FALSE(result.getPlane(1).IsMaskValid(1, 0));
    EXPECT_FALSE(result.getPlane(2).IsMaskValid(2, 1));

    EXPECT_EQ(result.GetScaleX(), timesFactor(source.GetScaleX(), 8));
    EXPECT_EQ(result.GetScaleY(), timesFactor(source.GetScaleY(), 8));
    // Z is multiplied by the volume's own Z spacing, 2.0 * 3 = 6, and not by the X spacing as for
    // a single vector field.
    EXPECT_EQ(result.GetScaleZ(), timesFactor(source.GetScaleZ(), 3));
    // 0.1 has no exact binary representation, so this comparison allows for rounding, unlike the
    // one for 6.0.
    EXPECT_DOUBLE_EQ(result.GetScaleX().getFactor(), 0.8);
    EXPECT_EQ(result.GetScaleZ().getFactor(), 6.0);
    expectSameAttributes(result.GetAttributes(), source.GetAttributes());

    result.getPlane(2).SetPixel(3, 2, T(88));
    EXPECT_EQ(speedOf<T>(source.getPlane(2).GetScalarFields()).GetPixel(3, 2), T(88));
    source.getPlane(0).GetScalarFields().Remove(QStringLiteral("Speed"));
    result.getPlane(0).SetPixel(0, 0, T(89));
    EXPECT_EQ(result.getPlane(0).GetPixel(0, 0), T(89));
}

// Failures of the volume readers: a missing field on a later plane, a type that differs
// from T on any plane (also when plane 0 matches).
TEST(ScalarFieldAccess, VolumeReaderFailures)
{
    // Plane 0 has the field and plane 1 does not, so the typed and the untyped function both have
    // to look beyond the first plane.
    const ImageVolume<int> missing = imageVolumeWithSpeed<float>(false);
    expectThrows<RTE::VerificationFailed>(
        [&] { GetScalarFieldAsImageVolumeT<float>(missing, QStringLiteral("Speed")); },
        QStringLiteral("Scalar field 'Speed' is not existing."), "missing on plane 1");
    expectThrows<RTE::VerificationFailed>([&] { CreateImageVolumeFromScalarField(missing, QStringLiteral("Speed")); },
                                          QStringLiteral("Scalar field 'Speed' is not existing."),
                                          "untyped, missing on plane 1");

    ImageVolume<int> mixed = imageVolumeWithSpeed<float>();
    // Adding under an existing name puts an int field in place of the float one. The untyped
    // function derives the element type from plane 0, float here, so the mismatch appears only at
    // plane 2.
    mixed.getPlane(2).GetScalarFields().AddT<int>(QStringLiteral("Speed"));
    expectThrows<RTE::VerificationFailed>([&] { CreateImageVolumeFromScalarField(mixed, QStringLiteral("Speed")); },
                                          QStringLiteral("Scalar field 'Speed' is not of given type"),
                                          "int field on plane 2");

    VectorVolume mixedVectors = vectorVolumeWithSpeed<float>();
    mixedVectors.getPlane(1).GetScalarFields().AddT<double>(QStringLiteral("Speed"));
    expectThrows<RTE::VerificationFailed>(
        [&] { GetScalarFieldAsImageVolumeT<float>(mixedVectors, QStringLiteral("Speed")); },
        QStringLiteral("Scalar field 'Speed' is not of given type"), "double field on vector plane 1");

    // A field of no element type on plane 0.
    ImageVolume<int> coded = imageVolumeWithSpeed<float>();
    // The collection takes ownership of the field. Its size equals that of the plane, 4 × 3, so
    // the type code alone is at fault.
    coded.getPlane(0).GetScalarFields().Add(QStringLiteral("Speed"),
                                            std::unique_ptr<ScalarFieldVariant>(new CodedField<2>(4, 3, fieldScale)));
    expectThrows<RTE::Exception>([&] { CreateImageVolumeFromScalarField(coded, QStringLiteral("Speed")); },
                                 QStringLiteral("Scalar field type is not supported."), "coded image volume");
    VectorVolume codedVectors = vectorVolumeWithSpeed<float>();
    codedVectors.getPlane(0).GetScalarFields().Add(
        QStringLiteral("Speed"), std::unique_ptr<ScalarFieldVariant>(new CodedField<0>(4, 3, fieldScale)));
    // The message for volumes is worded differently from the "Unsupported scalar field type" of
    // the single-field functions, and again the exception must be RTE::Exception itself.
    expectThrows<RTE::Exception>([&] { CreateImageVolumeFromScalarField(codedVectors, QStringLiteral("Speed")); },
                                 QStringLiteral("Scalar field type is not supported."), "coded vector volume");
}

// The untyped volume readers return an independent volume of plane 0's element type with
// the typed reader's content.
TYPED_TEST(ScalarFieldAccessTyped, UntypedVolumeReadersCopy)
{
    using T = TypeParam;
    ImageVolume<int> images = imageVolumeWithSpeed<T>();
    VectorVolume vectors = vectorVolumeWithSpeed<T>();
    vectors.SetEnabled(0, 2, 1, false);

    // copy is the result under test, shared is the typed reader's result that serves as the
    // reference, and fieldOf gives access to the source field of a plane.
    struct Case
    {
        std::string name;
        std::unique_ptr<ImageVolumeVariant> copy;
        ImageVolume<T> shared;
        std::function<ScalarField<T>&(unsigned int)> fieldOf;
    };
    std::vector<Case> cases;
    cases.push_back({"image volume", CreateImageVolumeFromScalarField(images, QStringLiteral("Speed")),
                     GetScalarFieldAsImageVolumeT<T>(images, QStringLiteral("Speed")), [&](unsigned int z) -> auto& {
                         // The return type auto& is essential: with plain auto the lambda would
                         // return a copy of the field, and the reference handed on by
                         // std::function would not refer to the source.
                         return *images.getPlane(z).GetScalarFields().template GetT<T>(QStringLiteral("Speed"));
}
});
    cases.push_back({"vector volume", CreateImageVolumeFromScalarField(vectors, QStringLiteral("Speed")),
                     GetScalarFieldAsImageVolumeT<T>(vectors, QStringLiteral("Speed")), [&](unsigned int z) -> auto& {
                         return *vectors.getPlane(z).GetScalarFields().template GetT<T>(QStringLiteral("Speed"));
    }
    });
    for (Case& c : cases)
    {
        // An ASSERT rather than an EXPECT, because the static_cast on the next line is valid only
        // if the volume really has element type T.
        ASSERT_EQ(c.copy->GetDataType(), BufferApi::GetDataType<T>()) << c.name;
        auto& copy = static_cast<ImageVolume<T>&>(*c.copy);
        ASSERT_EQ(copy.GetDepth(), 3u) << c.name;
        EXPECT_EQ(copy.GetScaleX(), c.shared.GetScaleX()) << c.name;
        EXPECT_EQ(copy.GetScaleY(), c.shared.GetScaleY()) << c.name;
        EXPECT_EQ(copy.GetScaleZ(), c.shared.GetScaleZ()) << c.name;
        EXPECT_EQ(copy.GetScaleI(), c.shared.GetScaleI()) << c.name;
        expectSameAttributes(copy.GetAttributes(), c.shared.GetAttributes());
        for (unsigned int z = 0; z < 3; ++z)
        {
            // Different storage from the source field. shared would not pass this check, since it
            // uses the fields' own storage.
            EXPECT_NE(&copy.getPlane(z).GetImageData(), &c.fieldOf(z).GetDataT()) << c.name;
            EXPECT_EQ(pixelsOf<T>(copy.getPlane(z)), pixelsOf(c.fieldOf(z))) << c.name;
            EXPECT_EQ(validityOf(copy.getPlane(z).GetMask()), validityOf(c.shared.getPlane(z).GetMask())) << c.name;
        }
        // Independence is tested in both directions on different planes: a write to the copy of
        // plane 1 must not reach the source, and then a write to the source of plane 0 must not
        // reach the copy. Both are compared with snapshots taken just before.
        const std::vector<T> before = pixelsOf(c.fieldOf(1));
        copy.getPlane(1).SetPixel(1, 1, T(111));
        EXPECT_EQ(pixelsOf(c.fieldOf(1)), before) << c.name;
        const std::vector<T> copied = pixelsOf<T>(copy.getPlane(0));
        c.fieldOf(0).SetPixel(0, 0, T(112));
        EXPECT_EQ(pixelsOf<T>(copy.getPlane(0)), copied) << c.name;
    }
    }

    // The volume copies of scales and attributes leave the target's intensity scale alone.
    TEST(ScalarFieldAccess, VolumeScaleCopiesKeepTheTargetIntensity)
    {
        const ImageVolume<int> images = imageVolumeWithSpeed<float>();
        const VectorVolume vectors = vectorVolumeWithSpeed<float>();
        const Hn::LinearScale intensity = scale(3.0, 1.0, "K", "temperature");

        // Has two planes where the source has three, and double pixels instead of int, so the copy
        // must not depend on equal depth or pixel type.
        ImageVolume<double> fromImages(Size3(4, 3, 2), 0.0, true);
        // Set before the copy, so that an overwritten intensity would show. It differs from the
        // source volume's own scale with factor 7 and from those of the fields.
        fromImages.SetScaleI(intensity);
        CopyScalesAndAttributes(images, fromImages);
        EXPECT_EQ(fromImages.GetScaleI(), intensity);
        EXPECT_EQ(fromImages.GetScaleX(), images.GetScaleX());
        EXPECT_EQ(fromImages.GetScaleY(), images.GetScaleY());
        EXPECT_EQ(fromImages.GetScaleZ(), images.GetScaleZ());
        expectSameAttributes(fromImages.GetAttributes(), images.GetAttributes());

        ImageVolume<double> fromVectors(Size3(4, 3, 2), 0.0, true);
        fromVectors.SetScaleI(intensity);
        CopyScalesAndAttributes(vectors, fromVectors);
        EXPECT_EQ(fromVectors.GetScaleI(), intensity);
        // For vector volumes the factors are multiplied by the grid of the same axis, as in the
        // volume reader: 0.1 * 8 for X and Y, and 2.0 * 3 = 6 for Z.
        EXPECT_EQ(fromVectors.GetScaleX(), timesFactor(vectors.GetScaleX(), vectors.GetGridX()));
        EXPECT_EQ(fromVectors.GetScaleY(), timesFactor(vectors.GetScaleY(), vectors.GetGridY()));
        EXPECT_EQ(fromVectors.GetScaleZ(), timesFactor(vectors.GetScaleZ(), vectors.GetGridZ()));
        expectSameAttributes(fromVectors.GetAttributes(), vectors.GetAttributes());
    }
