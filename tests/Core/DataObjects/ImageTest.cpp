// Images: owning construction, copies, moves and what each shares; images assembled from
// pixel storage and masks; images over caller memory.

#include "Core/DataObjects/Image.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Utils/LinearScale.h"

#include "SizeComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;
using Size = Math::Size2T<unsigned int>;

namespace
{
//! An int image of width × height whose pixel i is i + 1 and whose mask marks the listed
//! pixels invalid.
Image<int> numbered(unsigned int width, unsigned int height, std::vector<unsigned int> invalid = {})
{
    Image<int> image(width, height, true);
    std::iota(image.begin(), image.end(), 1);
    // Indices count row by row: with width 3, index 4 is column 1, row 1. An index must lie below
    // width × height, as SetMaskValid ends the process for positions outside.
    for (unsigned int i : invalid)
        image.SetMaskValid(i % width, i / width, false);
    return image;
}

// Copies the pixels in row order into a vector, so two images can be compared with EXPECT_EQ and a
// failure prints the values.
template <typename T>
std::vector<T> pixelsOf(const Image<T>& image)
{
    return std::vector<T>(image.begin(), image.end());
}

// Reads validity pixel by pixel in row order. Reading is a use that creates a lazy mask, so any
// check of IsMaskSpawned has to come before this call.
std::vector<bool> maskOf(const ImageVariant& image)
{
    std::vector<bool> flags;
    const Mask& mask = image.GetMask();
    for (unsigned int y = 0; y < mask.GetHeight(); ++y)
        for (unsigned int x = 0; x < mask.GetWidth(); ++x)
            flags.push_back(mask.IsValid(x, y));
    return flags;
}

// Only factor and unit vary, since the tests tell scales apart by those; the other two values are
// fixed.
Hn::LinearScale scale(double factor, const QString& unit)
{
    return Hn::LinearScale(factor, 1.5, unit, QStringLiteral("d"));
}

//! An int image built over lazy-mask pixel storage: its mask is never created until used.
Image<int> withLazyMask(unsigned int width, unsigned int height, int value)
{
    // The image takes over both the storage and the strategy. Both must have the same size, or
    // construction throws.
    return Image<int>(ImageData<int>(width, height, value), std::make_unique<LazyMask>(width, height, true));
}
} // namespace

template <typename T>
class ImageOfEveryType : public testing::Test
{
};
using PixelTypes = testing::Types<unsigned char, unsigned short, unsigned int, int, float, double>;
// Instantiates the fixture's tests once per listed type, with TypeParam naming the type inside the
// test body.
TYPED_TEST_SUITE(ImageOfEveryType, PixelTypes);

TYPED_TEST(ImageOfEveryType, OwningConstructionMakesFreshParts)
{
    const Image<TypeParam> image(Size(3, 2), TypeParam(7), true);
    EXPECT_EQ(image.GetDataType(), BufferApi::GetDataType<TypeParam>());
    EXPECT_EQ(image.size(), 6u);
    EXPECT_EQ(pixelsOf(image), std::vector<TypeParam>(6, TypeParam(7)));
    // This constructor creates its mask at once, unlike an image built over a LazyMask.
    EXPECT_TRUE(image.IsMaskSpawned());
    EXPECT_EQ(maskOf(image), std::vector<bool>(6, true));
    // Axis scales start from their presets, so equality with a fresh preset shows that nothing
    // else was set on them.
    EXPECT_EQ(image.GetScaleX(), Hn::LinearScale(Hn::ScalePreset::X));
    EXPECT_EQ(image.GetScaleY(), Hn::LinearScale(Hn::ScalePreset::Y));
    EXPECT_EQ(image.GetScaleZ(), Hn::LinearScale(Hn::ScalePreset::Z));
    EXPECT_EQ(image.GetScaleI().getUnit(), QStringLiteral("count"));
    EXPECT_EQ(image.GetScaleI().getDescription(), QStringLiteral("intensity"));
    EXPECT_TRUE(image.GetAttributes().isEmpty());
    EXPECT_TRUE(image.GetScalarFields().empty());
    // The collection holds no field yet but already knows the image size.
    EXPECT_EQ(image.GetScalarFields().GetSizeOfScalarFields(), Size(3, 2));

    // The four scale objects, the store and the collection belong to this image alone.
    EXPECT_EQ(image.GetScaleXShared().use_count(), 2);
}

TEST(Image, AddressingRowMajor)
{
    Image<int> image = numbered(4, 3);
    // Column 1 of row 2 is index 2 * 4 + 1 = 9, and numbered() stores index + 1, hence 10. The
    // call operator takes the column first.
    EXPECT_EQ(image(1, 2), 10);
    EXPECT_EQ(image[2ul * 4 + 1], 10);
    EXPECT_EQ(image.GetPixel(Math::Point2T<unsigned int>(3, 0)), 4);
    image.SetPixel(2, 1, -5);
    // (2, 1) is index 1 * 4 + 2 = 6, so the setter and the raw pointer agree on the layout.
    EXPECT_EQ(image.GetRawPointer()[6], -5);
    image[Math::Point2T<unsigned int>(0, 1)] = -6;
    EXPECT_EQ(image.GetPixel(0, 1), -6);
    EXPECT_EQ(*image.begin(), 1);
    EXPECT_EQ(image.begin()[3], 4); // row 0 first
    EXPECT_EQ(image.end() - image.begin(), 12);

    image.SetMaskValid(3, 2, false);
    EXPECT_FALSE(image.IsMaskValid(Math::Point2T<unsigned int>(3, 2)));
    // The mask's flags follow the same row order as the pixels: (3, 2) is flag 11.
    EXPECT_FALSE(image.GetMask().GetRawPointer()[2 * 4 + 3]);
}

TEST(Image, EmptyImagesCopyMoveAndDie)
{
    // An image without pixels still has a shape: 0 × 5 must stay 0 × 5 through each copy and move,
    // not collapse to 0 × 0.
    for (const Size size : {Size(0, 5), Size(5, 0), Size(0, 0)})
    {
        Image<float> image(size, 1.0f, true);
        EXPECT_TRUE(image.empty());
        EXPECT_EQ(image.begin(), image.end());
        Image<float> copy(image);
        EXPECT_EQ(copy.GetSize(), size);
        Image<float> moved(std::move(copy));
        EXPECT_EQ(moved.GetSize(), size);
        // Both sides have the same size here, which copy assignment requires even when there is
        // nothing to copy.
        image = moved;
        EXPECT_EQ(image.CreateCopy()->GetSize(), size);
    }
}

TEST(Image, CopyConstructionSharesNothing)
{
    // Gives each part of the source a recognisable value (pixels, mask, scale, attribute, scalar
    // field) so that a part left out of the copy is noticed.
    Image<int> source = numbered(3, 2, {4});
    source.SetScaleX(scale(2, QStringLiteral("mm")));
    source.GetAttributes().setValue("Name", std::string("a"));
    source.GetScalarFields().Add(QStringLiteral("s"), 3.0f);

    Image<int> copy(source);
    EXPECT_EQ(pixelsOf(copy), pixelsOf(source));
    EXPECT_EQ(maskOf(copy), maskOf(source));
    EXPECT_EQ(copy.GetScaleX(), source.GetScaleX());
    EXPECT_EQ(copy.GetAttributes().attributeValue("Name").value<std::string>(), "a");
    EXPECT_TRUE(copy.GetScalarFields().Contains(QStringLiteral("s")));

    // Now each of those parts is changed in the copy. The source is read afterwards, so a part
    // that both images still shared would show the new value there.
    copy(0, 0) = 99;
    copy.SetMaskValid(0, 0, false);
    copy.SetScaleX(scale(5, QStringLiteral("m")));
    copy.GetAttributes().setValue("Name", std::string("b"));
    copy.GetScalarFields().Remove(QStringLiteral("s"));
    EXPECT_EQ(source(0, 0), 1);
    EXPECT_TRUE(source.IsMaskValid(0, 0));
    EXPECT_EQ(source.GetScaleX().getFactor(), 2);
    EXPECT_EQ(source.GetAttributes().attributeValue("Name").value<std::string>(), "a");
    EXPECT_TRUE(source.GetScalarFields().Contains(QStringLiteral("s")));
    // Equal pixels alone do not prove separate storage, so the storage objects are compared by
    // address too.
    EXPECT_NE(copy.GetImageDataSPtr(), source.GetImageDataSPtr());
}

TEST(Image, CopiesOfAnUncreatedMaskCreateNoMask)
{
    const Image<int> lazy = withLazyMask(3, 2, 4);
    const Image<int> copy(lazy);
    // Has to be checked before the next line: IsMaskValid is a const call, yet it creates the
    // mask.
    EXPECT_FALSE(copy.IsMaskSpawned());
    EXPECT_TRUE(copy.IsMaskValid(2, 1));
    EXPECT_TRUE(copy.IsMaskSpawned());

    // CreateCopy gives an instant mask, all valid, and still leaves the source's uncreated.
    const auto created = lazy.CreateCopy();
    EXPECT_TRUE(created->IsMaskSpawned());
    EXPECT_EQ(maskOf(*created), std::vector<bool>(6, true));
    // Neither the copy construction nor CreateCopy may have touched the source's mask; nothing in
    // this test reads its validity directly.
    EXPECT_FALSE(lazy.IsMaskSpawned());

    // CopyMaskFrom between uncreated masks keeps the target's uncreated, and all valid.
    Image<int> target = withLazyMask(3, 2, 0);
    target.CopyMaskFrom(lazy);
    // Checked before maskOf, which would create the mask.
    EXPECT_FALSE(target.IsMaskSpawned());
    EXPECT_EQ(maskOf(target), std::vector<bool>(6, true));

    // A created target mask is set all valid.
    Image<int> created2 = numbered(3, 2, {0, 5});
    // The source never had flags to copy, so the marks on pixels 0 and 5 have to be cleared
    // explicitly, not left as they were.
    created2.CopyMaskFrom(lazy);
    EXPECT_EQ(maskOf(created2), std::vector<bool>(6, true));
}

TEST(Image, CopyAssignmentWritesIntoSharedParts)
{
    Image<int> target(3, 2, 0, true);
    Image<int> sharer(3, 2, 0, true);
    // From here both images point to the same four scale objects, so a write through one is seen
    // through the other.
    sharer.SetSharedScales(target.GetScaleXShared(), target.GetScaleYShared(), target.GetScaleZShared(),
                           target.GetScaleIShared());
    auto store = target.GetAttributesSPtr();
    // Swapping exchanges the pointers: sharer now holds target's attribute store, and the local
    // variable holds the one sharer had before.
    sharer.SwapAttributes(store);
    // The address is remembered to show that copy assignment fills the existing pixel memory
    // instead of replacing it.
    const auto pixels = target.GetRawPointer();

    Image<int> source = numbered(3, 2, {1});
    source.SetScaleX(scale(3, QStringLiteral("px")));
    source.GetAttributes().setValue("Key", 5);
    // Values are written into the parts target already has. Replacing the scale objects or the
    // store would cut the link to sharer, which the checks below would notice.
    target = source;

    EXPECT_EQ(target.GetRawPointer(), pixels);
    EXPECT_EQ(pixelsOf(target), pixelsOf(source));
    EXPECT_EQ(maskOf(target), maskOf(source));
    EXPECT_EQ(sharer.GetScaleX().getFactor(), 3);
    // Same object by address, so the equal factor is not the result of a separate copy.
    EXPECT_EQ(&sharer.GetScaleX(), &target.GetScaleX());
    EXPECT_EQ(sharer.GetAttributes().attributeValue("Key").value<int>(), 5);
    EXPECT_NE(store.get(), &sharer.GetAttributes()); // the swap handed the old store back
}

TEST(Image, FailedCopyLeavesTheTargetAsItWas)
{
    Image<int> target = numbered(3, 2, {2});
    target.SetScaleX(scale(4, QStringLiteral("mm")));
    target.GetAttributes().setValue("Key", 1);
    int callbacks = 0;
    // Counts writes to the scale. Code that changed the scale and then restored it would leave the
    // right factor but still be caught here.
    target.GetScaleX().setChangedCallback([&](const Hn::LinearScale&) { ++callbacks; });
    // 2 × 3 has six pixels just like the 3 × 2 target, so comparing pixel counts would not be
    // enough to refuse it.
    const Image<int> other = numbered(2, 3);

    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { target = other; }),
              "Source and destination have different sizes.");
    // The source differs in pixel type as well; the size is still what gets reported, and no value
    // is converted into the target.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { target.Assign(Image<float>(2, 3, 1.0f, true)); }),
              "Source and destination have different sizes.");
    // Pixels, mask, scale and attributes are all compared, since the size check has to come before
    // the first write to any of them.
    EXPECT_EQ(pixelsOf(target), pixelsOf(numbered(3, 2)));
    EXPECT_EQ(maskOf(target), maskOf(numbered(3, 2, {2})));
    EXPECT_EQ(target.GetScaleX().getFactor(), 4);
    EXPECT_EQ(target.GetAttributes().attributeValue("Key").value<int>(), 1);

    // Onto itself: nothing changes and no scale callback runs.
    target = target;
    target.DeepCopyFrom(target);
    // The counter was not reset since it was installed, so zero covers the two refused copies as
    // well as the two self copies.
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(pixelsOf(target), pixelsOf(numbered(3, 2)));
}

TEST(Image, AttributesSharedWithTheSourceSurviveTheCopy)
{
    // Planes of one volume share one store: copying one plane onto another, or setting an
    // image's attributes from its own store, must not empty it.
    Image<int> a = numbered(2, 2);
    Image<int> b = numbered(2, 2);
    a.GetAttributes().setValue("Kept", 7);
    auto store = a.GetAttributesSPtr();
    // b now uses a's store, and the local pointer keeps the one b had.
    b.SwapAttributes(store);
    // Source and target attributes are one object here. Clearing the target before copying would
    // erase the source too, and "Kept" would be lost.
    b = a;
    EXPECT_EQ(b.GetAttributes().attributeValue("Kept").value<int>(), 7);
    // The same situation without a second image: the argument is a reference to the image's own
    // store.
    a.SetAttributes(a.GetAttributes());
    EXPECT_EQ(a.GetAttributes().attributeValue("Kept").value<int>(), 7);

    // A separate store is replaced as a whole.
    Image<int> c = numbered(2, 2);
    c.GetAttributes().setValue("Gone", 1);
    // Setting attributes does not merge: "Gone" exists only in the old content and must disappear.
    c.SetAttributes(a.GetAttributes());
    EXPECT_FALSE(c.GetAttributes().contains("Gone"));
    EXPECT_TRUE(c.GetAttributes().contains("Kept"));
}

TEST(Image, MoveAssignmentTakesOverOrCopiesIn)
{
    // Owning target: takes the source's storage itself.
    Image<int> owning(3, 2, 0, true);
    Image<int> source = numbered(3, 2, {3});
    // Taken before the move so that the address can be found again in the target.
    const int* memory = source.GetRawPointer();
    owning = std::move(source);
    // The same address proves that the storage changed hands and no pixel was copied.
    EXPECT_EQ(owning.GetRawPointer(), memory);
    EXPECT_EQ(maskOf(owning), maskOf(numbered(3, 2, {3})));

    // A target over caller memory keeps it and receives the values.
    std::vector<int> pixels(6, 0);
    std::vector<bool> unused;
    // The first flag leaves ownership with the vector, so the image is bound to this memory for
    // its whole life.
    Image<int> view(pixels.data(), Size(3, 2), false, true);
    // Taking over the temporary's storage would detach the view from the vector. The values are
    // therefore copied in, and the mask values come along.
    view = numbered(3, 2, {0});
    EXPECT_EQ(view.GetRawPointer(), pixels.data());
    EXPECT_EQ(pixels, pixelsOf(numbered(3, 2)));
    EXPECT_EQ(maskOf(view), maskOf(numbered(3, 2, {0})));
    // Caller memory cannot grow or shrink with the image, so a source of another size is refused
    // as in copy assignment.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { view = numbered(2, 2); }),
              "Source and destination have different sizes.");
}

TEST(Image, MoveIntoOwningPixelsWithABorrowedMask)
{
    // Owning pixels, mask over the caller's flags.
    bool flags[6] = {true, true, true, true, true, true};
    // The two parts differ in ownership, so move assignment has to treat them separately: pixels
    // can be taken over, the borrowed mask cannot simply be dropped.
    Image<int> sameSize(ImageData<int>(3, 2, 0), Mask(flags, 3, 2, false));
    sameSize = numbered(3, 2, {4});
    EXPECT_FALSE(flags[4]); // same size: the values land in the borrowed flags
    EXPECT_EQ(maskOf(sameSize), maskOf(numbered(3, 2, {4})));

    bool small[6] = {true, true, true, true, true, true};
    Image<int> otherSize(ImageData<int>(3, 2, 0), Mask(small, 3, 2, false));
    // Owned pixels allow the image to change size, but six borrowed flags cannot describe 12
    // pixels. The image gets a mask of the new size instead of writing past the caller's array.
    otherSize = numbered(4, 3, {0, 11});
    EXPECT_EQ(otherSize.GetSize(), Size(4, 3));
    EXPECT_EQ(otherSize.GetMask().GetSize(), Size(4, 3));
    EXPECT_EQ(maskOf(otherSize), maskOf(numbered(4, 3, {0, 11})));
    // Pixel 0 is invalid in the source, so writing into the old flags would have turned this one
    // false.
    EXPECT_TRUE(small[0]); // the caller's flags are left alone

    // The array can be used again because the previous image left its flags as they were.
    Image<int> fromLazy(ImageData<int>(3, 2, 0), Mask(small, 3, 2, false));
    // The source mask was never created and the size differs as well; the result must be valid on
    // all four pixels.
    fromLazy = withLazyMask(2, 2, 1);
    EXPECT_EQ(maskOf(fromLazy), std::vector<bool>(4, true));
}

TEST(Image, SharedScalesAndAttributeStores)
{
    Image<int> a(2, 2, 0, true);
    Image<int> b(2, 2, 0, true);
    b.SetSharedScales(a.GetScaleXShared(), a.GetScaleYShared(), a.GetScaleZShared(), a.GetScaleIShared());
    // The setter writes into the scale object and does not install a new one, which is why b sees
    // factor 9 and the pointers below still match.
    a.SetScaleX(scale(9, QStringLiteral("mm")));
    EXPECT_EQ(b.GetScaleX().getFactor(), 9);
    EXPECT_EQ(a.GetScaleXShared(), b.GetScaleXShared());

    auto store = std::shared_ptr<Attributes>(std::make_shared<AttributesContainer>());
    // Plain pointers record which object is which, because the shared pointer itself changes
    // meaning in the swap.
    Attributes* mine = store.get();
    Attributes* previous = &a.GetAttributes();
    // The argument is both input and output: the image takes the given store and the caller
    // receives the previous one, still alive.
    a.SwapAttributes(store);
    EXPECT_EQ(&a.GetAttributes(), mine);
    EXPECT_EQ(store.get(), previous);
}

namespace
{
//! An image whose type code names no pixel type.
class ForeignImage : public Image<unsigned char>
{
public:
    // The storage is an ordinary 2 × 2 byte image; only the reported type code differs. Code that
    // dispatches on GetDataType therefore meets a code without a matching pixel type.
    ForeignImage(BufferApi::E_DataType code) : Image(2, 2, 0, true), m_code(code) {}
    BufferApi::E_DataType GetDataType() const override { return m_code; }

private:
    BufferApi::E_DataType m_code;
};
} // namespace

TEST(Image, DispatchOnThePixelType)
{
    Image<unsigned short> words(2, 1, 3, true);
    const ImageVariant& variant = words;
    // The visitor receives the image as its concrete type. It is instantiated for each pixel type,
    // so its body must compile for each of them.
    EXPECT_EQ(visitImage([](const auto& typed) { return typed.GetDataType(); }, variant), BufferApi::DT_WORD);

    for (auto code : {BufferApi::DT_UNKNOWN, BufferApi::DT_RGB, static_cast<BufferApi::E_DataType>(8)})
    {
        ForeignImage foreign(code);
        // Shows that the visitor is not run with some default type before the exception is thrown.
        bool called = false;
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { visitImage([&](const auto&) { called = true; }, foreign); }),
                  "Unsupported image type");
        EXPECT_FALSE(called);
        Image<int> target(2, 2, 5, true);
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { target.Assign(foreign); }), "Unsupported image type");
        // The free Assign takes the source first, so foreign is the destination here, while in the
        // member call above it is the source. Both directions have to be refused.
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { Assign(target, foreign); }), "Unsupported image type");
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { CreateImageCopyOfType<float>(foreign, true); }),
                  "Unsupported image type");
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { ResizeImage(foreign, Size(1, 1)); }), "Unsupported image type");
        // The value from construction is still there after the refused assignments.
        EXPECT_EQ(target(1, 1), 5);
    }
}

// Images assembled from pixel storage and masks.

TEST(ImageFromStorage, SharingConstructorSharesStorageAndMaskOnly)
{
    auto data = std::make_shared<ImageData<int>>(3, 2, 0);
    auto mask = std::make_shared<Mask>(3, 2, true);
    Image<int> a(data, mask);
    Image<int> b(data, mask);
    // Three owners: the local pointer and one per image.
    EXPECT_EQ(data.use_count(), 3);
    EXPECT_EQ(mask.use_count(), 3);

    // Written through a, read through b and through the storage itself: one block of pixels behind
    // three accesses.
    a(1, 1) = 8;
    EXPECT_EQ(b(1, 1), 8);
    EXPECT_EQ(data->GetPixel(1, 1), 8);
    a.SetMaskValid(2, 0, false);
    EXPECT_FALSE(mask->IsValid(2, 0));
    // Scales and attributes are not part of what the constructor was given, so each image makes
    // its own and b keeps its defaults.
    a.SetScaleX(scale(2, QStringLiteral("mm")));
    a.GetAttributes().setValue("Key", 1);
    EXPECT_EQ(b.GetScaleX(), Hn::LinearScale(Hn::ScalePreset::X));
    EXPECT_FALSE(b.GetAttributes().contains("Key"));

    // A weak pointer observes the storage without keeping it alive, so after the resets only the
    // images can be holding it.
    std::weak_ptr<ImageData<int>> alive = data;
    data.reset();
    mask.reset();
    EXPECT_FALSE(alive.expired());
    EXPECT_EQ(b(1, 1), 8);
}

TEST(ImageFromStorage, MovingConstructorsTakeTheMemory)
{
    ImageData<float> data(3, 2, 1.5f);
    Mask mask(3, 2, true);
    mask.SetValid(1, 0, false);
    // Remembered before the move, since data is empty afterwards.
    const float* memory = data.GetRawPointer();
    Image<float> image(std::move(data), std::move(mask));
    EXPECT_EQ(image.GetRawPointer(), memory);
    // The sources are left as empty 0 × 0 objects, not as a second view of memory the image now
    // owns.
    EXPECT_EQ(data.GetSize(), Size(0, 0));
    EXPECT_EQ(mask.GetSize(), Size(0, 0));
    EXPECT_FALSE(image.IsMaskValid(1, 0));

    ImageData<float> variant(2, 2, 1.0f);
    ImageDataVariant& untyped = variant;
    // The storage arrives through its base type, so the constructor checks the pixel type at run
    // time before it takes the memory.
    Image<float> fromVariant(std::move(untyped), Mask(2, 2, true));
    EXPECT_EQ(variant.GetSize(), Size(0, 0));

    ImageData<float> alone(2, 3, 2.0f);
    // Without a mask argument the image makes an all-valid one in the size of the storage, here 2
    // × 3.
    Image<float> storageOnly(static_cast<ImageDataVariant&&>(alone));
    EXPECT_EQ(maskOf(storageOnly), std::vector<bool>(6, true));
    ImageData<float> none(0, 0);
    Image<float> empty(static_cast<ImageDataVariant&&>(none));
    EXPECT_TRUE(empty.empty());

    // A lazy strategy is installed itself and stays uncreated until used.
    ImageData<float> lazyData(2, 2, 0.0f);
    auto strategy = std::make_unique<LazyMask>(2, 2, true);
    // Must be read before the move below, which leaves the unique pointer null.
    MaskStrategy* installed = strategy.get();
    Image<float> lazy(static_cast<ImageDataVariant&&>(lazyData), std::move(strategy));
    EXPECT_FALSE(lazy.IsMaskSpawned());
    // The same mask object is reached through the image and through the strategy, so the strategy
    // was kept and not copied.
    EXPECT_EQ(&lazy.GetMask(), &installed->ref());
}

TEST(ImageFromStorage, CopyingConstructorConverts)
{
    ImageData<float> data(3, 1, 0.0f);
    data[0] = -0.5f;
    data[1] = 254.99f;
    data[2] = 1.0e10f;
    Mask mask(3, 1, true);
    mask.SetValid(2, 0, false);
    // The const reference selects the constructor that copies. Converting to bytes drops the
    // fraction and clamps to the range: -0.5 becomes 0, 254.99 becomes 254 and 1.0e10 becomes 255.
    Image<unsigned char> image(static_cast<const ImageDataVariant&>(data), mask);
    EXPECT_EQ(pixelsOf(image), (std::vector<unsigned char>{0, 254, 255}));
    // Changing the sources afterwards must not reach the image, for the pixels and the mask alike.
    data[1] = 3.0f;
    mask.SetValid(0, 0, false);
    EXPECT_EQ(image(1, 0), 254);
    EXPECT_TRUE(image.IsMaskValid(0, 0));
    EXPECT_FALSE(image.IsMaskValid(2, 0));
}

TEST(ImageFromStorage, MemoryBlockView)
{
    auto block = std::make_unique<RTE::HeapMemory>(6 * sizeof(int));
    // The address is fetched before the block is moved into the image. It stays usable because the
    // image keeps the block alive.
    int* memory = static_cast<int*>(block->get());
    Image<int> image(std::move(block), std::make_unique<InstantMask>(3, 2, true), 3, 2);
    image(2, 1) = 42;
    // (2, 1) is index 1 * 3 + 2 = 5: the image works directly in the block.
    EXPECT_EQ(memory[5], 42);
    EXPECT_EQ(image.GetRawPointer(), memory);
}

namespace
{
struct Refusal
{
    const char* name;
    // Deferred in a function so that the exception is thrown inside the test body and not while
    // the parameters are being built.
    std::function<void()> construct;
    const char* message;
};

//! Test parameters print as their names, not as bytes.
void PrintTo(const Refusal& c, std::ostream* os)
{
    *os << c.name;
}

class ImageFromStorageRefusal : public testing::TestWithParam<Refusal>
{
};

// Returned as the base type: the wrong pixel type then compiles and can be refused only at run
// time.
std::shared_ptr<ImageDataVariant> wordsStorage()
{
    return std::make_shared<ImageData<unsigned short>>(3, 2, 1);
}

//! A block that claims fewer bytes than it holds.
class ShortBlock : public RTE::MemoryBlock
{
public:
    // The claimed size is independent of the real array, so the size check can be tested without
    // any access beyond real memory.
    explicit ShortBlock(std::uint64_t size) : m_size(size) {}
    void* get() const override { return m_memory; }
    std::uint64_t size() const override { return m_size; }
    // Nothing to free: the array is a member and goes away with the block.
    void release() override {}

private:
    // Mutable because get() is const but hands out a writable pointer.
    mutable int m_memory[8] = {};
    std::uint64_t m_size;
};

class NullBlock : public ShortBlock
{
public:
    // Claims 64 bytes, enough for the 2 × 2 int image, so the size check passes and the null
    // pointer is what gets refused.
    NullBlock() : ShortBlock(64) {}
    void* get() const override { return nullptr; }
};
} // namespace

TEST_P(ImageFromStorageRefusal, BeforeTheImageIsMade)
{
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(GetParam().construct), GetParam().message);
}

// Each entry is meant to fail one check. A 2 × 3 mask has as many pixels as 3 × 2 storage, so
// dimensions are compared, not counts. BlockTooSmall offers 15 bytes where four 4-byte ints need
// 16, while BlockStrategyOfOtherSize offers 32 so that the mask alone is at fault.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ImageFromStorageRefusal,
    testing::Values(
        Refusal{"SharedOtherType", [] { Image<unsigned char>(wordsStorage(), std::make_shared<Mask>(3, 2, true)); },
                "bad image data cast"},
        Refusal{"SharedMaskOfOtherSize",
                [] { Image<unsigned short>(wordsStorage(), std::make_shared<Mask>(2, 3, true)); },
                "Mask has invalid size."},
        Refusal{"SharedWithoutStorage",
                [] { Image<unsigned short>(std::shared_ptr<ImageDataVariant>(), std::make_shared<Mask>(3, 2, true)); },
                "Image data is not valid."},
        Refusal{"SharedWithoutMask", [] { Image<unsigned short>(wordsStorage(), std::shared_ptr<Mask>()); },
                "Mask is not valid."},
        Refusal{"MovedMaskOfOtherSize",
                [] { Image<unsigned short>(ImageData<unsigned short>(3, 2, 0), Mask(3, 3, true)); },
                "Mask has invalid size."},
        Refusal{"CopiedMaskOfOtherSize",
                [] { Image<float>(static_cast<const ImageDataVariant&>(ImageData<int>(3, 2, 0)), Mask(3, 1, true)); },
                "Mask has invalid size."},
        Refusal{"LazyStrategyOfOtherSize",
                [] {
                    ImageData<int> data(3, 2, 0);
                    // The cast to an rvalue of the base type selects the constructor that takes
                    // untyped storage by move.
                    Image<int>(static_cast<ImageDataVariant&&>(data), std::make_unique<LazyMask>(2, 2, true));
                },
                "Mask has invalid size."},
        Refusal{"NoStrategy",
                [] {
                    ImageData<int> data(3, 2, 0);
                    // A null strategy has no size to compare, so it needs its own check ahead of
                    // the size check.
                    Image<int>(static_cast<ImageDataVariant&&>(data), std::unique_ptr<MaskStrategy>());
                },
                "Mask strategy is not valid."},
        Refusal{"BlockStrategyOfOtherSize",
                [] { Image<int>(std::make_unique<ShortBlock>(32), std::make_unique<InstantMask>(2, 1, true), 2, 2); },
                "Mask has invalid size."},
        Refusal{"BlockTooSmall",
                [] { Image<int>(std::make_unique<ShortBlock>(15), std::make_unique<InstantMask>(2, 2, true), 2, 2); },
                "Memory block is too small for the image."},
        Refusal{"BlockWithoutMemory",
                [] { Image<int>(std::make_unique<NullBlock>(), std::make_unique<InstantMask>(2, 2, true), 2, 2); },
                "data-pointer is null"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(ImageFromStorage, RefusedStorageKeepsItsPixels)
{
    ImageData<unsigned short> data(3, 2, 9);
    Mask mask(3, 2, true);
    ImageDataVariant& untyped = data;
    // std::move is just a cast; memory changes hands inside the constructor. The type check has to
    // come first there, or the caller would lose pixels to an image that was never made.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { Image<int>(std::move(untyped), std::move(mask)); }),
              "bad image data cast");
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { Image<int> image(std::move(untyped)); }),
              "bad image data cast");
    // Using the same storage again is possible because the two refused attempts before took
    // nothing from it.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [&] { Image<int>(std::move(untyped), std::make_unique<LazyMask>(3, 2, true)); }),
              "bad image data cast");
    EXPECT_EQ(data.GetSize(), Size(3, 2));
    EXPECT_EQ(data.GetPixel(2, 1), 9);
    EXPECT_EQ(mask.GetSize(), Size(3, 2));
    // The storage is still the same object and still castable to its real type.
    EXPECT_EQ(&CastImageDataTo<unsigned short>(untyped), &data);
}

// Images over caller memory.

TEST(ImageOverMemory, NullPixelsAreRefusedFirst)
{
    bool flags[1] = {true};
    // One entry per constructor form. The 0 × 0 case shows that null is refused even when no pixel
    // would be read, and the last one passes null for everything, so the pixel pointer is checked
    // before the mask and the scales.
    const std::vector<std::function<void()>> forms = {
        [] { Image<int>(nullptr, Size(0, 0), true, true); },
        [] { Image<int>(nullptr, 2u, 2u, false, true); },
        [&] { Image<int>(nullptr, flags, 1, 1); },
        [] { Image<int>(nullptr, Size(2, 2), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
    };
    for (const auto& form : forms)
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(form), "data-pointer is null");
    int pixel = 0;
    // With valid pixels, a null flag pointer is refused with the same message.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { Image<int>(&pixel, nullptr, 1, 1); }),
              "data-pointer is null");
}

TEST(ImageOverMemory, OwnedAndBorrowedPixels)
{
    {
        // Taken over: freed once with the image (the sanitizer sees a leak or double free).
        Image<int> owned(new int[6], 3u, 2u, true, true);
        EXPECT_TRUE(owned.IsMaskSpawned());
        EXPECT_EQ(maskOf(owned), std::vector<bool>(6, true));
        // A second owner of the storage object. Locals are destroyed in reverse order, so it is
        // gone before the image, and the array is freed when the image ends.
        auto share = owned.GetImageDataSPtr();
        EXPECT_TRUE(share->HasOwnerShip());
    }
    std::vector<int> pixels(4, 0);
    {
        Image<int> borrowed(pixels.data(), Size(2, 2), false, false);
        borrowed(1, 1) = 5;
    }
    // Read after the image is gone: (1, 1) is index 1 * 2 + 1 = 3, and the vector still owns its
    // memory.
    EXPECT_EQ(pixels[3], 5);

    bool flags[4] = {true, true, true, true};
    {
        Image<int> both(pixels.data(), flags, 2, 2);
        both.SetMaskValid(0, 1, false);
        // A new image over the same vector sees the 5 left by the previous one, so construction
        // does not reset borrowed pixels.
        EXPECT_EQ(both(1, 1), 5);
    }
    // (0, 1) is flag 1 * 2 + 0 = 2, written in the caller's array.
    EXPECT_FALSE(flags[2]);
}

namespace
{
// A complete, valid set of arguments for the longest constructor. A test either uses it as it is
// or spoils one piece first, so the failure can be traced to that piece.
struct FullForm
{
    std::shared_ptr<Mask> mask = std::make_shared<Mask>(4, 3, true);
    std::shared_ptr<Hn::LinearScale> x = std::make_shared<Hn::LinearScale>(Hn::ScalePreset::X);
    std::shared_ptr<Hn::LinearScale> y = std::make_shared<Hn::LinearScale>(Hn::ScalePreset::Y);
    std::shared_ptr<Hn::LinearScale> z = std::make_shared<Hn::LinearScale>(Hn::ScalePreset::Z);
    std::shared_ptr<Hn::LinearScale> i = std::make_shared<Hn::LinearScale>(Hn::ScalePreset::I);
    std::shared_ptr<Attributes> attributes = std::make_shared<AttributesContainer>();
    std::shared_ptr<ScalarFields> fields = std::make_shared<ScalarFields>(4, 3);
    // Borrowed by the images from make(), unlike the shared parts, so the form has to outlive
    // them.
    std::vector<float> pixels = std::vector<float>(12, 0.0f);

    Image<float> make() { return Image<float>(pixels.data(), Size(4, 3), mask, x, y, z, i, attributes, fields); }
};

struct FullFormFailure
{
    const char* name;
    // Changes a fresh form just before the image is made; forms are not reused between cases.
    std::function<void(FullForm&)> spoil;
    const char* message;
};

//! Test parameters print as their names, not as bytes.
void PrintTo(const FullFormFailure& c, std::ostream* os)
{
    *os << c.name;
}

class ImageOverMemoryFullForm : public testing::TestWithParam<FullFormFailure>
{
};
} // namespace

TEST_P(ImageOverMemoryFullForm, ChecksInOrder)
{
    // Built inside the test, so what one case resets cannot affect the next.
    FullForm form;
    GetParam().spoil(form);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { form.make(); }), GetParam().message);
}

// The 4 × 4 mask and the 4 × 4 fields match the image in width and differ in height, so both
// dimensions have to be compared.
INSTANTIATE_TEST_SUITE_P(
    Failures, ImageOverMemoryFullForm,
    testing::Values(
        FullFormFailure{"NoMask", [](FullForm& f) { f.mask.reset(); }, "Mask is not valid."},
        FullFormFailure{"MaskOfOtherSize", [](FullForm& f) { f.mask = std::make_shared<Mask>(4, 4, true); },
                        "Mask has invalid size."},
        FullFormFailure{"ScaleXBeforeAttributes",
                        [](FullForm& f) {
                            // Two parts are missing at once. The expected message names ScaleX,
                            // which fixes that the scales are checked before the attributes.
                            f.x.reset();
                            f.attributes.reset();
                        },
                        "ScaleX is not valid."},
        FullFormFailure{"ScaleY", [](FullForm& f) { f.y.reset(); }, "ScaleY is not valid."},
        FullFormFailure{"ScaleZ", [](FullForm& f) { f.z.reset(); }, "ScaleZ is not valid."},
        FullFormFailure{"ScaleI", [](FullForm& f) { f.i.reset(); }, "ScaleI is not valid."},
        FullFormFailure{"Attributes", [](FullForm& f) { f.attributes.reset(); }, "Attributes are not valid."},
        FullFormFailure{"ScalarFields", [](FullForm& f) { f.fields.reset(); }, "Scalar fields are not valid."},
        FullFormFailure{"ScalarFieldsOfOtherSize", [](FullForm& f) { f.fields = std::make_shared<ScalarFields>(4, 4); },
                        "Sizes of scalar fields is different to image size."}),
    [](const testing::TestParamInfo<FullFormFailure>& info) { return std::string(info.param.name); });

TEST(ImageOverMemory, FullFormIsALiveView)
{
    FullForm form;
    int callbacks = 0;
    // Installed before the image is made, so the count of 1 below also shows that construction
    // itself does not write to the scale.
    form.x->setChangedCallback([&](const Hn::LinearScale&) { ++callbacks; });
    Image<float> image = form.make();
    // The form and the image each hold one share: the mask was not copied.
    EXPECT_EQ(form.mask.use_count(), 2);
    image(3, 2) = 2.5f;
    // (3, 2) is index 2 * 4 + 3 = 11 in the caller's vector.
    EXPECT_EQ(form.pixels[11], 2.5f);
    image.SetMaskValid(0, 0, false);
    EXPECT_FALSE(form.mask->IsValid(0, 0));
    image.SetScaleX(scale(7, QStringLiteral("mm")));
    EXPECT_EQ(form.x->getFactor(), 7);
    // Setting the scale changes the caller's object in place: its callback stays installed and
    // runs once.
    EXPECT_EQ(callbacks, 1);
    image.GetAttributes().setValue("Key", 3);
    EXPECT_TRUE(form.attributes->contains("Key"));
    EXPECT_EQ(&image.GetScalarFields(), form.fields.get());
}

// Position checks end the process in every build, naming operation and condition.
namespace
{
struct PositionCheck
{
    const char* name;
    std::function<void()> access;
    // A regular expression searched for in the error output of the dying process, which is why the
    // parentheses of operator() are escaped in the table.
    const char* expected;
};

//! Test parameters print as their names, not as bytes.
void PrintTo(const PositionCheck& c, std::ostream* os)
{
    *os << c.name;
}

class ImageDeathTest : public testing::TestWithParam<PositionCheck>
{
};

// One shared image is enough, since an access that ends the process happens in the child process
// and leaves this one unchanged.
Image<int>& probe()
{
    static Image<int> image(3, 2, 0, true);
    return image;
}
// Selects the const overloads, which have checks of their own to exercise.
const Image<int>& constProbe()
{
    return probe();
}
using P = Math::Point2T<unsigned int>;
} // namespace

TEST_P(ImageDeathTest, EndsTheProcess)
{
    // In this style the child process runs the test binary afresh up to this statement instead of
    // continuing from a fork, so other threads cannot disturb it. It must be set before
    // EXPECT_DEATH.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(GetParam().access(), GetParam().expected);
}

// For the 3 × 2 probe, x = 3 and y = 2 are the first positions outside. At (7, 7) both are wrong
// and the message names x, so the column is checked first. SetPixel with two coordinates reports
// operator(), and the mask calls report the mask's own IsValid and SetValid: those names show
// where the check sits.
INSTANTIATE_TEST_SUITE_P(
    Positions, ImageDeathTest,
    testing::Values(
        PositionCheck{"GetPixelColumn", [] { constProbe().GetPixel(3, 0); }, "GetPixel: 'x < m_size.Width'"},
        PositionCheck{"GetPixelPointRow", [] { constProbe().GetPixel(P(0, 2)); }, "GetPixel: 'y < m_size.Height'"},
        PositionCheck{"SetPixelPoint", [] { probe().SetPixel(P(3, 0), 1); }, "SetPixel: 'pos.x < m_size.Width'"},
        PositionCheck{"SetPixelRow", [] { probe().SetPixel(0, 2, 1); }, "operator\\(\\): 'y < m_size.Height'"},
        PositionCheck{"CallColumnFirst", [] { probe()(7, 7) = 1; }, "operator\\(\\): 'x < m_size.Width'"},
        PositionCheck{"IsMaskValidColumn", [] { constProbe().IsMaskValid(3, 0); }, "IsValid: 'x < m_size.Width'"},
        PositionCheck{"IsMaskValidPointRow", [] { constProbe().IsMaskValid(P(0, 2)); }, "IsValid: 'y < m_size.Height'"},
        PositionCheck{"SetMaskValidRow", [] { probe().SetMaskValid(0, 2, false); }, "SetValid: 'y < m_size.Height'"},
        PositionCheck{"SetMaskValidPoint", [] { probe().SetMaskValid(P(3, 0), false); },
                      "SetValid: 'pos.x < m_size.Width'"}),
    [](const testing::TestParamInfo<PositionCheck>& info) { return std::string(info.param.name); });

// Copies of another pixel type.

TEST(ImageCopyOfType, EveryPairConvertsLikeThePixelStorage)
{
    // The image copies convert with the one rule of the pixel storage.
    ImageData<double> values(8, 1);
    // Values at and beyond the limits of the integer types, with fractions and both signs. 1.0e300
    // exceeds even the range of float.
    const double samples[] = {-1.0e10, -2147483648.5, -0.5, 0.0, 254.99, 65535.5, 2147483647.0, 1.0e300};
    std::copy(std::begin(samples), std::end(samples), values.begin());
    const Image<double> doubles(static_cast<const ImageDataVariant&>(values), Mask(8, 1, true));
    auto check = [&]<typename S, typename T>() {
        // The samples are first converted to S, so the source holds what that type can represent;
        // the conversion under test is the one from S to T that follows.
        const Image<S> source = CreateImageCopyOfType<S>(doubles, true);
        const Image<T> copy = CreateImageCopyOfType<T>(source, true);
        const ImageData<T> expected = CreateImageDataCopyOfType<T>(source.GetImageData(), true);
        // Compares bytes, not values: a comparison with == would accept -0.0 for 0.0.
        EXPECT_EQ(std::memcmp(copy.GetRawPointer(), expected.GetRawPointer(), 8 * sizeof(T)), 0);
    };
    // The type is given explicitly because no function argument carries it, hence the .template
    // operator() syntax. Six sources times six targets make 36 pairs, including those of equal
    // type.
    auto forTargets = [&]<typename S>() {
        check.template operator()<S, unsigned char>();
        check.template operator()<S, unsigned short>();
        check.template operator()<S, unsigned int>();
        check.template operator()<S, int>();
        check.template operator()<S, float>();
        check.template operator()<S, double>();
    };
    forTargets.template operator()<unsigned char>();
    forTargets.template operator()<unsigned short>();
    forTargets.template operator()<unsigned int>();
    forTargets.template operator()<int>();
    forTargets.template operator()<float>();
    forTargets.template operator()<double>();
}

TEST(ImageCopyOfType, CopiesMaskScalesAttributesAndFields)
{
    Image<unsigned short> source(3, 2, 300, true);
    source.SetMaskValid(1, 1, false);
    int callbacks = 0;
    source.GetScaleX().setChangedCallback([&](const Hn::LinearScale&) { ++callbacks; });
    source.SetScaleX(scale(2, QStringLiteral("mm")));
    source.GetAttributes().setValue("Key", 4);
    source.GetScalarFields().Add(QStringLiteral("f"), 1.0f);
    // Setting the source's scale above ran the callback; starting again from zero leaves just the
    // calls caused by the copy.
    callbacks = 0;

    Image<unsigned char> copy(source, true, true);
    // 300 does not fit a byte and is clamped to 255 instead of wrapping to 44.
    EXPECT_EQ(pixelsOf(copy), std::vector<unsigned char>(6, 255));
    EXPECT_EQ(maskOf(copy), maskOf(source));
    EXPECT_EQ(copy.GetScaleX(), source.GetScaleX());
    EXPECT_EQ(copy.GetAttributes().attributeValue("Key").value<int>(), 4);
    EXPECT_TRUE(copy.GetScalarFields().Contains(QStringLiteral("f")));
    copy.SetScaleX(scale(9, QStringLiteral("m")));
    copy.GetAttributes().setValue("Key", 5);
    // The copy has a scale object of its own, and the source's callback does not react to changes
    // of it.
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(source.GetScaleX().getFactor(), 2);
    EXPECT_EQ(source.GetAttributes().attributeValue("Key").value<int>(), 4);
    // One share held by the image and one by the returned pointer, so the new storage has no
    // further owner.
    EXPECT_EQ(copy.GetImageDataSPtr().use_count(), 2);

    // With both flags off neither pixels nor mask are taken over. Size and validity are checked,
    // but no pixel value, as none was copied.
    const Image<float> allValid(source, false, false);
    EXPECT_EQ(maskOf(allValid), std::vector<bool>(6, true));
    EXPECT_EQ(allValid.GetSize(), source.GetSize());

    // The single flag here concerns the pixels; the mask is copied regardless.
    const Image<float> noPixels = CreateImageCopyOfType<float>(source, false);
    EXPECT_EQ(maskOf(noPixels), maskOf(source));

    const Image<int> lazy = withLazyMask(2, 2, 3);
    // Conversion gives the copy a created mask, as CreateCopy does, without creating the one of
    // the source.
    const Image<double> fromLazy = CreateImageCopyOfType<double>(lazy, true);
    EXPECT_TRUE(fromLazy.IsMaskSpawned());
    EXPECT_EQ(maskOf(fromLazy), std::vector<bool>(4, true));
    EXPECT_FALSE(lazy.IsMaskSpawned());
}

TEST(ImageCopyOfType, CastOrCreate)
{
    auto floats = std::make_unique<Image<float>>(2, 2, 1.5f, true);
    // Kept as a plain pointer, since the unique pointer is empty after the move.
    ImageVariant* same = floats.get();
    // With a matching type the very same object is handed back, so no pixel is copied.
    EXPECT_EQ(CastOrCreateImageCopyOfType<float>(std::move(floats)).get(), same);

    auto words = std::make_unique<Image<unsigned short>>(2, 2, 7, true);
    words->SetMaskValid(0, 1, false);
    // Another type forces a new image; the result must carry the invalid mark at (0, 1) along with
    // the converted values.
    const auto converted = CastOrCreateImageCopyOfType<float>(std::move(words));
    EXPECT_EQ(pixelsOf(*converted), std::vector<float>(4, 7.0f));
    EXPECT_FALSE(converted->IsMaskValid(0, 1));

    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { CastOrCreateImageCopyOfType<int>(nullptr); }),
              "Image is null");
}

TEST(ImageAssign, ConvertsIntoTheTargetsOwnParts)
{
    Image<unsigned short> source(2, 1, 40000, true);
    source.SetScaleX(Hn::LinearScale(0.5, 2, QStringLiteral("mm"), QStringLiteral("width")));
    Image<float> target(2, 1, 0.0f, true);
    Image<float> sharer(2, 1, 0.0f, true);
    sharer.SetSharedScales(target.GetScaleXShared(), sharer.GetScaleYShared(), sharer.GetScaleZShared(),
                           sharer.GetScaleIShared());
    ImageVariant& untyped = target;
    // Called through the base class, so neither pixel type is known at the call and both are
    // resolved at run time.
    untyped.Assign(source);
    EXPECT_EQ(pixelsOf(target), std::vector<float>(2, 40000.0f));
    // Seen through sharer, so the scale was written into the target's existing object.
    EXPECT_EQ(sharer.GetScaleX(), source.GetScaleX());
    // The free function takes the source first and the target second, the reverse of how the
    // member call reads.
    Assign(Image<int>(2, 1, -5, true), untyped);
    EXPECT_EQ(pixelsOf(target), std::vector<float>(2, -5.0f));
}
