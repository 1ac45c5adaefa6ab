/*
 * Checks how ImageVolume stacks Image planes of one size into a volume whose planes share four
 * scale objects and one attribute store. Planes come in by size, from shared, moved or owned
 * images, or as views of memory held elsewhere, and the tests follow them through copying,
 * assignment, arithmetic and voxel or mask access. Ownership decides what an assignment may do: an
 * owning volume can exchange its planes, while a viewing one can only have values written into
 * them. Refused constructions, assignments and plane lookups throw and are compared by message,
 * whereas a voxel position outside the volume ends the process and is tested in a child process.
 */
#include "Core/DataObjects/ImageVolume.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ImageExtraction.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Utils/LinearScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
using Size3 = Math::Size3T<unsigned int>;

// The description is the same in each call, so two results with equal factor, offset and unit are
// alike in their text too.
Hn::LinearScale scale(double factor, double offset, const QString& unit = QStringLiteral("mm"))
{
    return Hn::LinearScale(factor, offset, unit, QStringLiteral("axis"));
}

// Plane z is filled with the value z. The images start with scales and attribute stores of their
// own, which lets a test change one plane without touching the others until a volume joins them.
std::vector<Image<int>::SPtr> images(unsigned int count, unsigned int width = 4, unsigned int height = 3)
{
    std::vector<Image<int>::SPtr> list;
    for (unsigned int z = 0; z < count; ++z)
        list.push_back(std::make_shared<Image<int>>(width, height, int(z), true));
    return list;
}

//! Every plane holds plane 0's four scale objects and its attribute store.
template <typename T>
bool SharesOneSet(const ImageVolume<T>& volume)
{
    // The comparison is by address, so equal copies of a scale or store do not count as shared.
    // Plane 0 must exist, because getPlane throws on an empty volume, and a single plane trivially
    // passes.
    const Image<T>& first = volume.getPlane(0);
    for (const auto& plane : volume)
        if (plane->GetScaleXShared() != first.GetScaleXShared() ||
            plane->GetScaleYShared() != first.GetScaleYShared() ||
            plane->GetScaleZShared() != first.GetScaleZShared() ||
            plane->GetScaleIShared() != first.GetScaleIShared() || &plane->GetAttributes() != &first.GetAttributes())
            return false;
    return true;
}

//! A volume whose planes view the caller's memory (depth planes of width x height).
struct Viewed
{
    // The size is widened to size_t before multiplying, so the product is not formed in unsigned
    // int.
    Viewed(unsigned int width, unsigned int height, unsigned int depth, int value)
        : pixels(std::size_t(width) * height * depth, value)
    {
        std::vector<Image<int>::SPtr> planes;
        // Plane z starts at element z * width * height. For planes of 3 x 2 the second one starts
        // at pixels[6], an index the copy test relies on.
        for (unsigned int z = 0; z < depth; ++z)
            planes.push_back(std::make_shared<Image<int>>(pixels.data() + std::size_t(z) * width * height, width,
                                                          height, false, true));
        volume = std::make_unique<ImageVolume<int>>(planes);
    }
    // The planes point into this vector, so it must not be resized while the volume is in use.
    // Being declared before volume, it is destroyed after it.
    std::vector<int> pixels;
    std::unique_ptr<ImageVolume<int>> volume;
};
} // namespace

// Construction.

TEST(ImageVolumeConstruction, SizeFormsShareOneScaleSetAndOneEmptyStore)
{
    // With one fill value and valid masks throughout, the loops below can visit each voxel without
    // a table of expected values.
    const ImageVolume<unsigned short> filled(Size3(3, 2, 4), 7, true);
    EXPECT_EQ(filled.GetDepth(), 4u);
    EXPECT_TRUE(SharesOneSet(filled));
    EXPECT_TRUE(filled.GetAttributes().isEmpty());
    for (unsigned int z = 0; z < 4; ++z)
        for (unsigned int y = 0; y < 2; ++y)
            for (unsigned int x = 0; x < 3; ++x)
            {
                EXPECT_EQ(filled.GetVoxel(x, y, z), 7);
                EXPECT_TRUE(filled.IsMaskValid(x, y, z));
            }

    // A width and height of zero are accepted: the planes exist but hold no pixels. Only a depth
    // of zero is refused, as the constructor cases below show.
    const ImageVolume<float> bare(0, 0, 3, false);
    EXPECT_EQ(bare.GetDepth(), 3u);
    EXPECT_EQ(bare.getPlane(2).size(), 0u);
    EXPECT_TRUE(SharesOneSet(bare));
}

namespace
{
// One construction that must fail, together with the exact text it must fail with.
struct Refusal
{
    // Becomes the last part of the test name, so it may hold only letters and digits and must be
    // unique within its suite.
    const char* name;
    // Builds the volume inside the call, so the exception arises where thrownMessage can catch it
    // and not while the table is set up.
    std::function<void()> build;
    const char* message;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name for a failing
// case. Otherwise it would fall back to a dump of the object's bytes.
void PrintTo(const Refusal& c, std::ostream* os)
{
    *os << c.name;
}

class ImageVolumeRefusal : public testing::TestWithParam<Refusal>
{
};

// Applies the change before any volume exists, while the scales still belong to single images.
// Once a volume has joined the planes, the same change would reach all of them and no disagreement
// could arise. The default index 1 leaves plane 0 as it was and puts the odd plane in the middle.
std::vector<Image<int>::SPtr> withChangedPlane(std::function<void(Image<int>&)> change, unsigned int index = 1)
{
    auto list = images(3);
    change(*list[index]);
    return list;
}
} // namespace

TEST_P(ImageVolumeRefusal, ThrowsItsMessage)
{
    // The whole message is compared, so rewording one in the constructor means changing the table
    // as well.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(GetParam().build), QString::fromLatin1(GetParam().message));
}

// Runs the refusals through the different constructor forms: a size with or without a fill value,
// three numbers, the three kinds of list and a single image. A null single image counts as having
// no plane, while a null entry within a list has a message of its own.
INSTANTIATE_TEST_SUITE_P(
    Constructors, ImageVolumeRefusal,
    testing::Values(Refusal{"DepthZeroWithValue", [] { ImageVolume<int> v(Size3(2, 2, 0), 1, true); },
                            "ImageVolume must have at least one z-plane"},
                    Refusal{"DepthZero", [] { ImageVolume<int> v(Size3(2, 2, 0), true); },
                            "ImageVolume must have at least one z-plane"},
                    Refusal{"DepthZeroNumbers", [] { ImageVolume<int> v(2, 2, 0, true); },
                            "ImageVolume must have at least one z-plane"},
                    Refusal{"EmptySharedList", [] { ImageVolume<int> v{std::vector<Image<int>::SPtr>{}}; },
                            "ImageVolume must have at least one z-plane"},
                    Refusal{"EmptyMovedList", [] { ImageVolume<int> v{std::vector<Image<int>>{}}; },
                            "ImageVolume must have at least one z-plane"},
                    Refusal{"EmptyOwnedList", [] { ImageVolume<int> v{std::vector<std::unique_ptr<Image<int>>>{}}; },
                            "ImageVolume must have at least one z-plane"},
                    Refusal{"NullSingleImage", [] { ImageVolume<int> v{Image<int>::SPtr()}; },
                            "ImageVolume must have at least one z-plane"},
                    Refusal{"NullSharedEntry",
                            [] {
                                // The null sits between two good images, so looking only at the
                                // first or last entry would not find it.
                                auto list = images(3);
                                list[1].reset();
                                ImageVolume<int> v(list);
                            },
                            "Given plane data pointer is null!"},
                    Refusal{"NullOwnedEntry",
                            [] {
                                // The list is filled step by step because an initializer list
                                // copies its elements and unique_ptr cannot be copied.
                                std::vector<std::unique_ptr<Image<int>>> list;
                                list.push_back(std::make_unique<Image<int>>(2, 2, 0, true));
                                // Without arguments this appends a null pointer.
                                list.emplace_back();
                                ImageVolume<int> v(std::move(list));
                            },
                            "Given plane data pointer is null!"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The consistency check: the first disagreement in the order X, Y, Z factor, intensity,
// size, scalar-field names wins.
INSTANTIATE_TEST_SUITE_P(
    Consistency, ImageVolumeRefusal,
    testing::Values(
        Refusal{"XScale", [] { ImageVolume<int> v(withChangedPlane([](auto& i) { i.SetScaleX(scale(2, 0)); })); },
                "x axis has different scaling."},
        Refusal{
            "XUnit",
            [] { ImageVolume<int> v(withChangedPlane([](auto& i) { i.GetScaleX().setUnit(QStringLiteral("m")); })); },
            "x axis has different scaling."},
        Refusal{"YScale", [] { ImageVolume<int> v(withChangedPlane([](auto& i) { i.SetScaleY(scale(1, 3)); })); },
                "y axis has different scaling."},
        Refusal{"ZFactor", [] { ImageVolume<int> v(withChangedPlane([](auto& i) { i.GetScaleZ().setFactor(2); })); },
                "z axis has different scaling."},
        Refusal{"Intensity",
                [] {
                    // Only the description changes here. Factor, offset and unit stay equal, so
                    // the text alone is enough for a refusal.
                    ImageVolume<int> v(
                        withChangedPlane([](auto& i) { i.GetScaleI().setDescription(QStringLiteral("I")); }));
                },
                "intensity has different scaling."},
        Refusal{"Size",
                [] {
                    // Width and value agree and only the heights differ, 3 against 2.
                    std::vector<Image<int>::SPtr> list{std::make_shared<Image<int>>(4, 3, 0, true),
                                                       std::make_shared<Image<int>>(4, 2, 0, true)};
                    ImageVolume<int> v(list);
                },
                "z-planes have different sizes."},
        Refusal{"ScalesBeforeSize",
                [] {
                    // Both the X scale and the height differ in this list, and the scale must be
                    // the one reported.
                    std::vector<Image<int>> list;
                    list.emplace_back(4, 3, 0, true);
                    list.emplace_back(4, 2, 0, true);
                    list[1].SetScaleX(scale(2, 0));
                    ImageVolume<int> v(std::move(list));
                },
                "x axis has different scaling."},
        Refusal{"FieldNameCase",
                [] {
                    // Field names are compared with regard to case, so "a" and "A" are two
                    // different names.
                    auto list = images(2);
                    list[0]->GetScalarFields().Add(QStringLiteral("a"));
                    list[1]->GetScalarFields().Add(QStringLiteral("A"));
                    ImageVolume<int> v(list);
                },
                "scalar field names are different."},
        Refusal{"FieldCount",
                [] {
                    // One field against none: a missing name is refused just like a differing one.
                    auto list = images(2);
                    list[0]->GetScalarFields().Add(QStringLiteral("a"));
                    ImageVolume<int> v(list);
                },
                "scalar field names are different."},
        Refusal{"NaNAgainstNumber",
                [] {
                    // NaN against an ordinary factor is a real difference. Only NaN against NaN is
                    // accepted, as the next test shows.
                    auto list = images(2);
                    list[0]->GetScaleX().setFactor(std::nan(""));
                    ImageVolume<int> v(list);
                },
                "x axis has different scaling."}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(ImageVolumeConstruction, NaNScalesAgreeWithThemselves)
{
    // A scale read with a NaN factor or offset must not make its own planes disagree.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN compares unequal even to itself, so a plain comparison of factors would refuse a volume
    // whose only plane is compared with its own scale.
    auto one = images(1);
    one[0]->SetScaleX(scale(nan, 0));
    EXPECT_NO_THROW(ImageVolume<int>{one});

    // Three separate scale objects now carry NaN in the same places, in the factor, the offset or
    // both, and have to count as equal.
    auto three = images(3);
    for (const auto& plane : three)
    {
        plane->SetScaleY(scale(1, nan));
        plane->SetScaleZ(scale(nan, 1));
        plane->SetScaleI(scale(nan, nan));
    }
    const ImageVolume<int> volume(three);
    // The NaN must survive as it is and not be replaced by a usable number when the planes are
    // joined.
    EXPECT_TRUE(std::isnan(volume.GetScaleY().getOffset()));
    EXPECT_TRUE(SharesOneSet(volume));
}

TEST(ImageVolumeConstruction, SharedImagesAreThePlanesAndShareAfterwards)
{
    auto list = images(3);
    // Different attributes are no reason for a refusal. Plane 0's store becomes the common one, so
    // "Frame" reaches plane 2 while "Other" is dropped.
    list[0]->GetAttributes().setValue("Frame", 1);
    list[2]->GetAttributes().setValue("Other", 2);
    // Of the Z scale only the factor is compared, because the offset may differ from plane to
    // plane. The factor is 1 here as in the other planes, so offset 5 is accepted and then gives
    // way to plane 0's offset.
    list[1]->SetScaleZ(scale(1, 5));
    // Plane 0 gets its fields in the order b, a and the others in the order a, b. The order of
    // adding does not count as a difference in names.
    list[0]->GetScalarFields().Add(QStringLiteral("b"));
    list[0]->GetScalarFields().Add(QStringLiteral("a"));
    list[1]->GetScalarFields().Add(QStringLiteral("a"));
    list[1]->GetScalarFields().Add(QStringLiteral("b"));
    list[2]->GetScalarFields().Add(QStringLiteral("a"));
    list[2]->GetScalarFields().Add(QStringLiteral("b"));
    ImageVolume<int> volume(list);

    // The volume holds the caller's own image objects and not copies of them.
    EXPECT_EQ(volume.getPlaneSPtrT(1), list[1]);
    EXPECT_TRUE(SharesOneSet(volume));
    EXPECT_EQ(list[1]->GetScaleZ().getOffset(), 0.0); // plane 0's Z scale remains
    EXPECT_TRUE(list[2]->GetAttributes().contains("Frame"));
    EXPECT_FALSE(volume.GetAttributes().contains("Other"));

    // Setting a scale through one image has to write into the shared scale object. If it swapped
    // in a new object for that image alone, the volume and plane 0 would keep the old factor.
    list[2]->SetScaleX(scale(3, 1));
    EXPECT_EQ(volume.GetScaleX().getFactor(), 3.0);
    EXPECT_EQ(list[0]->GetScaleX().getFactor(), 3.0);
}

TEST(ImageVolumeConstruction, RefusedSharedImagesStayUnchanged)
{
    auto list = images(2);
    list[0]->GetAttributes().setValue("Frame", 1);
    // The attributes and a field name now differ. Only the name causes the refusal, and it is the
    // last thing checked, so the scales and sizes have already passed by then.
    list[1]->GetScalarFields().Add(QStringLiteral("a"));
    EXPECT_THROW(ImageVolume<int>{list}, RTE::VerificationFailed);
    // A count of 1 means that the failed constructor left no reference to the image behind.
    EXPECT_EQ(list[0].use_count(), 1);
    // Joining scales and stores may start only after the whole check has passed, otherwise a
    // refused list would come back half joined.
    EXPECT_NE(list[1]->GetScaleXShared(), list[0]->GetScaleXShared());
    EXPECT_FALSE(list[1]->GetAttributes().contains("Frame"));

    // Images moved in have left the caller's list even when the volume is refused.
    std::vector<Image<int>> moved;
    // The widths 2 and 3 make the volume refuse this list.
    moved.emplace_back(2, 2, 0, true);
    moved.emplace_back(3, 2, 0, true);
    EXPECT_THROW(ImageVolume<int>{std::move(moved)}, RTE::VerificationFailed);
    // The vector keeps its two entries because the images are moved out one by one. What remains
    // are images without pixel data, so the caller cannot try again with this list.
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_FALSE(moved[0].GetImageDataSPtr());
    EXPECT_FALSE(moved[1].GetImageDataSPtr());
}

TEST(ImageVolumeConstruction, SameImageTwiceIsOnePlaneObject)
{
    // No rule forbids listing an image twice. Both z positions then lead to the same pixels, so a
    // write at z 0 is read at z 1.
    auto image = std::make_shared<Image<int>>(2, 2, 5, true);
    ImageVolume<int> volume(std::vector<Image<int>::SPtr>{image, image});
    EXPECT_EQ(volume.GetDepth(), 2u);
    volume.SetVoxel(1, 1, 0, 9);
    EXPECT_EQ(volume.GetVoxel(1, 1, 1), 9);
}

TEST(ImageVolumeConstruction, MovedAndOwnedListsHandTheirImagesOver)
{
    std::vector<Image<int>> moved;
    moved.emplace_back(2, 2, 1, true);
    moved.emplace_back(2, 2, 2, true);
    const ImageVolume<int> fromMoved(std::move(moved));
    // A list of images keeps its length after the move, and only the contents of its entries are
    // gone.
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(fromMoved.GetVoxel(0, 0, 1), 2);
    EXPECT_TRUE(SharesOneSet(fromMoved));

    std::vector<std::unique_ptr<Image<int>>> owned;
    for (int i = 0; i < 4; ++i)
        owned.push_back(std::make_unique<Image<int>>(2, 2, i, true));
    // Noted before the move, because the entries of the list are null afterwards.
    Image<int>* second = owned[1].get();
    const ImageVolume<int> fromOwned(std::move(owned));
    EXPECT_EQ(&fromOwned.getPlane(1), second);
    EXPECT_FALSE(owned[3]);

    // A null entry: those before it are taken (and gone), those after it untouched.
    std::vector<std::unique_ptr<Image<int>>> broken;
    // Each image is filled with its index, so the value 3 further down identifies the last one.
    for (int i = 0; i < 4; ++i)
        broken.push_back(std::make_unique<Image<int>>(2, 2, i, true));
    // The list is worked through from the front. Entries 0 and 1 have been handed over when the
    // null at 2 is met, and they are destroyed with the failed volume.
    broken[2].reset();
    EXPECT_THROW(ImageVolume<int>{std::move(broken)}, RTE::VerificationFailed);
    EXPECT_FALSE(broken[0]);
    EXPECT_FALSE(broken[1]);
    // ASSERT ends the test here if the entry is null, before the next line dereferences it.
    ASSERT_TRUE(broken[3]);
    EXPECT_EQ((*broken[3])(0, 0), 3);
}

TEST(ImageVolumeConstruction, SingleImageKeepsItsOwnScalesAndStore)
{
    auto image = std::make_shared<Image<int>>(2, 2, 5, true);
    // Holding the shared pointer lets the later check compare addresses. A single image has no
    // other plane to agree with, so its own scale object stays in use.
    const auto x = image->GetScaleXShared();
    const ImageVolume<int> shared(image);
    EXPECT_EQ(&shared.getPlane(0), image.get());
    EXPECT_EQ(&shared.GetScaleX(), x.get());

    // Width 3 and height 1 differ, so swapped dimensions would be noticed.
    Image<int> single(3, 1, 4, true);
    const ImageVolume<int> moved(std::move(single));
    EXPECT_EQ(moved.GetSize().width, 3u);
    EXPECT_EQ(moved.GetVoxel(2, 0, 0), 4);
}

// Copies, moves and assignment.

TEST(ImageVolumeCopy, IsDeepAndOwningAndSharesItsOwnSet)
{
    // Starting from a volume that views outside memory shows that the copy does not inherit this:
    // it has to allocate planes of its own.
    Viewed source(3, 2, 2, 4);
    source.volume->GetAttributes().setValue("Key", 1);
    ASSERT_FALSE(source.volume->HasOwnerShip());

    ImageVolume<int> copy(*source.volume);
    EXPECT_TRUE(copy.HasOwnerShip());
    EXPECT_TRUE(SharesOneSet(copy));
    EXPECT_TRUE(copy.GetAttributes().contains("Key"));
    copy.SetVoxel(0, 0, 1, 99);
    copy.SetScaleX(scale(5, 0));
    copy.GetAttributes().setValue("Only", 2);
    // Element 6 is voxel (0, 0, 1), since a plane has 3 * 2 = 6 pixels. The 99 written into the
    // copy must not arrive here.
    EXPECT_EQ(source.pixels[6], 4);
    // The scale was set on the copy as a whole and is read from plane 1, so the copy's planes must
    // be joined among themselves and not with the source.
    EXPECT_EQ(copy.getPlane(1).GetScaleX().getFactor(), 5.0);
    EXPECT_EQ(source.volume->GetScaleX().getFactor(), 1.0);
    EXPECT_FALSE(source.volume->GetAttributes().contains("Only"));

    // Through the base class the pixel type is known only at run time. The type is therefore
    // asserted before the static_cast, which checks nothing itself.
    const auto viaBase = static_cast<const ImageVolumeVariant&>(*source.volume).CreateCopy();
    ASSERT_EQ(viaBase->GetDataType(), BufferApi::DT_INT32);
    EXPECT_EQ(static_cast<ImageVolume<int>&>(*viaBase).GetVoxel(2, 1, 1), 4);
}

TEST(ImageVolumeCopy, MoveConstructorTakesThePlanes)
{
    ImageVolume<int> source(2, 2, 3, true);
    // Keeps a plane of the source, so that the move can be told from a copy by comparing pointers.
    const auto plane = source.getPlaneSPtrT(2);
    ImageVolume<int> moved(std::move(source));
    EXPECT_EQ(source.size(), 0u);
    EXPECT_TRUE(source.empty());
    // A volume without planes counts as owning. This is what lets a later move assignment give it
    // planes again.
    EXPECT_TRUE(source.HasOwnerShip());
    // An empty range means that loops over the planes simply do nothing.
    EXPECT_EQ(source.begin(), source.end());
    EXPECT_EQ(moved.getPlaneSPtrT(2), plane);
}

TEST(ImageVolumeCopy, AssigningToItselfChangesNothing)
{
    ImageVolume<int> volume(Size3(2, 2, 2), 3, true);
    const auto plane = volume.getPlaneSPtrT(0);
    // The alias keeps compilers from warning about an assignment of a variable to itself.
    ImageVolume<int>& alias = volume;
    volume = alias;
    // A move assignment normally leaves its source without planes. With source and target the same
    // object, this would lose the planes unless the case is recognised.
    volume = std::move(alias);
    EXPECT_EQ(volume.getPlaneSPtrT(0), plane);
    EXPECT_EQ(volume.GetVoxel(1, 1, 1), 3);
}

TEST(ImageVolumeCopy, CopyAssignmentOfEqualSizeKeepsThePlaneObjects)
{
    // The source differs from the target in values, one mask entry, the Z scale, attributes and a
    // field, so each part of the copy can be seen on its own.
    ImageVolume<int> source(Size3(2, 2, 2), 8, true);
    source.SetMaskValid(1, 0, 1, false);
    source.SetScaleZ(scale(2, 1));
    source.GetAttributes().setValue("Key", 1);
    // Only plane 1 gets the field. Names are compared when a volume is built from images, not when
    // a field is added later.
    source.getPlane(1).GetScalarFields().Add(QStringLiteral("f"));

    ImageVolume<int> target(Size3(2, 2, 2), 0, true);
    target.GetAttributes().setValue("Old", 1);
    // A caller may hold a plane across an assignment. With equal sizes the new contents must
    // appear in that same object, so the checks below read through this pointer.
    const auto plane = target.getPlaneSPtrT(1);
    target = source;
    EXPECT_EQ(target.getPlaneSPtrT(1), plane);
    EXPECT_EQ(plane->GetPixel(1, 1), 8);
    EXPECT_FALSE(plane->IsMaskValid(1, 0));
    EXPECT_TRUE(plane->GetScalarFields().Contains(QStringLiteral("f")));
    EXPECT_EQ(plane->GetScaleZ().getOffset(), 1.0);
    EXPECT_TRUE(target.GetAttributes().contains("Key"));
    // The store's contents are replaced and not merged.
    EXPECT_FALSE(target.GetAttributes().contains("Old"));
    // Equal values but separate objects: a later scale change in one volume must not reach the
    // other.
    EXPECT_NE(&target.GetScaleZ(), &source.GetScaleZ());
}

TEST(ImageVolumeCopy, CopyAssignmentOfOtherSizeReplacesOwningPlanes)
{
    const ImageVolume<int> source(Size3(4, 3, 2), 8, true);
    ImageVolume<int> target(Size3(2, 2, 5), 0, true);
    // Holding the old plane also keeps its address occupied. A new plane can then not be placed
    // there by chance and pass for the old one.
    const auto plane = target.getPlaneSPtrT(0);
    target = source;
    EXPECT_EQ(target.GetSize().width, 4u);
    EXPECT_EQ(target.GetSize().height, 3u);
    EXPECT_EQ(target.GetSize().depth, 2u);
    EXPECT_NE(target.getPlaneSPtrT(0), plane);
    // Newly made planes have to be joined again, just as after construction.
    EXPECT_TRUE(SharesOneSet(target));
    EXPECT_EQ(target.GetVoxel(3, 2, 1), 8);
}

TEST(ImageVolumeCopy, NonOwningTargetsTakeValuesOnlyInTheirOwnShape)
{
    Viewed target(2, 2, 2, 0);
    // Equal width, height and depth: the values go through the view into the caller's vector, all
    // 2 * 2 * 2 = 8 of them.
    const ImageVolume<int> equal(Size3(2, 2, 2), 6, true);
    *target.volume = equal;
    EXPECT_EQ(target.pixels, std::vector<int>(8, 6));

    // Only the width differs. A viewing volume cannot exchange its planes, since the caller's
    // memory would then no longer be what it shows, so the assignment is refused.
    const ImageVolume<int> wider(Size3(3, 2, 2), 1, true);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { *target.volume = wider; }),
              QStringLiteral("Assigment of non owning image volume with different size not possible"));
    EXPECT_EQ(target.volume->GetWidth(), 2u);
    // The refusal must come before the first pixel is written, so the values of the earlier
    // assignment are still there.
    EXPECT_EQ(target.pixels, std::vector<int>(8, 6));
}

TEST(ImageVolumeCopy, MoveAssignment)
{
    // Into an owning volume: the planes are taken over.
    ImageVolume<int> source(Size3(3, 1, 2), 4, true);
    const auto plane = source.getPlaneSPtrT(1);
    // The sizes differ on purpose: an owning target drops its planes and takes the new ones,
    // whatever their size.
    ImageVolume<int> owning(Size3(1, 1, 1), 0, true);
    owning = std::move(source);
    EXPECT_EQ(owning.getPlaneSPtrT(1), plane);
    EXPECT_TRUE(source.empty());

    // Into a non-owning volume of equal depth: the values are written through and the
    // source keeps its planes.
    Viewed view(2, 1, 2, 0);
    // The target views memory of the same shape, 2 x 1 x 2, which makes 4 values to write.
    ImageVolume<int> values(Size3(2, 1, 2), 7, true);
    values.GetAttributes().setValue("Key", 1);
    *view.volume = std::move(values);
    EXPECT_EQ(view.pixels, std::vector<int>(4, 7));
    // Moving from a volume therefore does not always empty it. Code that uses the source
    // afterwards has to consider whether the target was owning.
    EXPECT_EQ(values.GetDepth(), 2u);
    EXPECT_TRUE(view.volume->GetAttributes().contains("Key"));

    // Depth 3 against 2 is refused for the volume as a whole.
    ImageVolume<int> deeper(Size3(2, 1, 3), 1, true);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { *view.volume = std::move(deeper); }),
              QStringLiteral("Depth of image volumes has to be identical!"));
    // The depth agrees and only the width differs, so the refusal comes with another message,
    // about the sizes of source and destination.
    ImageVolume<int> wider(Size3(3, 1, 2), 1, true);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { *view.volume = std::move(wider); }),
              QStringLiteral("Source and destination have different sizes."));
    EXPECT_EQ(view.pixels, std::vector<int>(4, 7));
    // A refused move leaves the source with its planes.
    EXPECT_EQ(deeper.GetDepth(), 3u);
}

TEST(ImageVolumeValues, SetAttributesReplacesTheSharedStore)
{
    ImageVolume<int> volume(2, 2, 2, true);
    // Five names first and two afterwards: merging would leave seven, replacing leaves two.
    for (const char* name : {"a", "b", "c", "d", "e"})
        volume.GetAttributes().setValue(name, 1);
    AttributesContainer two;
    two.setValue("x", 1);
    two.setValue("y", 2);
    volume.SetAttributes(two);
    // Read through plane 1, so the new contents must have gone into the store that the planes
    // share and not just into plane 0.
    EXPECT_EQ(volume.getPlane(1).GetAttributes().toStdVector().size(), 2u);
    EXPECT_TRUE(volume.getPlane(1).GetAttributes().contains("y"));

    // Its own store, and a copy between volumes that share one store, keep the attributes.
    volume.SetAttributes(volume.GetAttributes());
    // Here the argument is the very store being replaced. Clearing it before reading the argument
    // would leave nothing to copy.
    EXPECT_EQ(volume.GetAttributes().toStdVector().size(), 2u);
    auto list = images(2);
    list[0]->GetAttributes().setValue("Key", 3);
    // Building this volume joins both images to one attribute store, which the second volume then
    // uses too.
    ImageVolume<int> first(list);
    // The same two images in reverse order, so the volumes are different objects with common
    // planes and a common store.
    ImageVolume<int> second(std::vector<Image<int>::SPtr>{list[1], list[0]});
    // Source and target attributes are one object in this assignment, so the copy must not empty
    // the store first.
    first = second;
    EXPECT_TRUE(first.GetAttributes().contains("Key"));
}

TEST(ImageVolumeValues, ScalesAndSizesAreThoseOfEveryPlane)
{
    // Three different dimensions, so a mix-up between width, height and depth cannot go unnoticed.
    ImageVolume<float> volume(640, 480, 3, true);
    const Size3 size = volume.GetSize();
    EXPECT_EQ(size.width, 640u);
    EXPECT_EQ(size.height, 480u);
    EXPECT_EQ(size.depth, 3u);
    EXPECT_EQ(volume.GetDataType(), BufferApi::DT_FLOAT);
    volume.SetScaleI(scale(0.5, 1, QStringLiteral("counts")));
    // Changing the scale through the returned reference, without a setter, must reach the other
    // planes as well.
    volume.GetScaleY().setOffset(4);
    EXPECT_EQ(volume.getPlane(2).GetScaleI().getUnit(), QStringLiteral("counts"));
    EXPECT_EQ(volume.getPlane(1).GetScaleY().getOffset(), 4.0);
}

// Arithmetic: the image rules per pixel type, over every plane.

namespace
{
// One calculation for one pixel type. Operands and results are kept as double, which represents
// each 32-bit integer exactly, so the results can be compared without a tolerance.
struct ArithmeticCase
{
    const char* name;
    BufferApi::E_DataType type;
    double pixel;
    // One of + - * and /. The helpers below treat whatever is not one of the first three as a
    // division.
    char op;
    double operand;
    double expected;
};

void PrintTo(const ArithmeticCase& c, std::ostream* os)
{
    *os << c.name;
}

class ImageVolumeArithmetic : public testing::TestWithParam<ArithmeticCase>
{
};

// Changes the volume in place through the compound operators. Together with Applied below it lets
// one table row test both forms of an operation.
template <typename T>
void Apply(ImageVolume<T>& volume, char op, double operand)
{
    switch (op)
    {
    case '+':
        volume += operand;
        break;
    case '-':
        volume -= operand;
        break;
    case '*':
        volume *= operand;
        break;
    default:
        volume /= operand;
        break;
    }
}

// Uses the binary operators, which take the volume as const and return a new one.
template <typename T>
ImageVolume<T> Applied(const ImageVolume<T>& volume, char op, double operand)
{
    switch (op)
    {
    case '+':
        return volume + operand;
    case '-':
        return volume - operand;
    case '*':
        return volume * operand;
    default:
        return volume / operand;
    }
}
} // namespace

TEST_P(ImageVolumeArithmetic, AppliesToEveryPlane)
{
    const ArithmeticCase& c = GetParam();
    // Turns the run-time type into the template parameter T and calls the first lambda with it.
    // The second lambda is for types without a pixel type and makes the test fail instead of
    // passing unexecuted.
    Private::visitElementType(
        c.type,
        [&]<typename T>() {
            const T start = static_cast<T>(c.pixel);
            ImageVolume<T> volume(Size3(2, 1, 3), start, true);
            const ImageVolume<T> result = Applied(volume, c.op, c.operand);
            // Each plane is looked at, since an operation that stopped after plane 0 would still
            // give a right first value.
            for (unsigned int z = 0; z < 3; ++z)
            {
                EXPECT_EQ(double(result.GetVoxel(1, 0, z)), c.expected) << "z " << z;
                EXPECT_EQ(volume.GetVoxel(1, 0, z), start); // left unchanged
            }
            // This has to come after the loop above, which needs the untouched volume to show that
            // the binary operator left it alone.
            Apply(volume, c.op, c.operand);
            for (unsigned int z = 0; z < 3; ++z)
                EXPECT_EQ(double(volume.GetVoxel(0, 0, z)), c.expected) << "z " << z;
        },
        [] { FAIL() << "no pixel type"; });
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ImageVolumeArithmetic,
    testing::Values(ArithmeticCase{"WordAddsRoundedUp", BufferApi::DT_WORD, 100, '+', 0.5, 101},
                    ArithmeticCase{"WordAddsRoundedDown", BufferApi::DT_WORD, 100, '+', 0.4, 100},
                    ArithmeticCase{"WordClampsAbove", BufferApi::DT_WORD, 65000, '+', 1000, 65535},
                    ArithmeticCase{"WordClampsBelow", BufferApi::DT_WORD, 10, '-', 20, 0},
                    ArithmeticCase{"WordHalfAwayFromZero", BufferApi::DT_WORD, 3, '/', 2, 2},
                    ArithmeticCase{"WordProductClamps", BufferApi::DT_WORD, 60000, '*', 1000000, 65535},
                    ArithmeticCase{"WordQuotientClamps", BufferApi::DT_WORD, 60000, '/', 0.000001, 65535},
                    ArithmeticCase{"ByteProductClamps", BufferApi::DT_BYTE, 200, '*', 2, 255},
                    ArithmeticCase{"ByteQuotientTruncates", BufferApi::DT_BYTE, 7, '/', 2, 3},
                    ArithmeticCase{"IntAddTruncates", BufferApi::DT_INT32, 5, '+', 0.7, 5},
                    ArithmeticCase{"IntSubtractTruncates", BufferApi::DT_INT32, 5, '-', 0.7, 4},
                    ArithmeticCase{"UIntClampsBelow", BufferApi::DT_UINT32, 3, '-', 10, 0},
                    ArithmeticCase{"FloatAdds", BufferApi::DT_FLOAT, 1.5, '+', 0.25, 1.75},
                    ArithmeticCase{"DoubleMultiplies", BufferApi::DT_DOUBLE, 1.5, '*', -3, -4.5},
                    ArithmeticCase{"FloatByZero", BufferApi::DT_FLOAT, -2, '/', 0,
                                   double(std::numeric_limits<float>::max())},
                    ArithmeticCase{"DoubleByZero", BufferApi::DT_DOUBLE, 5, '/', 0, std::numeric_limits<double>::max()},
                    ArithmeticCase{"ByteByZero", BufferApi::DT_BYTE, 7, '/', 0, 255},
                    ArithmeticCase{"WordByZero", BufferApi::DT_WORD, 7, '/', 0, 65535},
                    ArithmeticCase{"IntByZero", BufferApi::DT_INT32, -5, '/', 0, 2147483647},
                    ArithmeticCase{"UIntByZero", BufferApi::DT_UINT32, 3, '/', 0, 4294967295.0},
                    ArithmeticCase{"ZeroByZeroStaysZero", BufferApi::DT_INT32, 0, '/', 0, 0},
                    ArithmeticCase{"FloatZeroByZeroStaysZero", BufferApi::DT_FLOAT, 0, '/', 0, 0}),
    [](const testing::TestParamInfo<ArithmeticCase>& info) { return std::string(info.param.name); });

TEST(ImageVolumeValues, FillingSetsEveryPixelAndKeepsTheMasks)
{
    ImageVolume<double> volume(Size3(2, 2, 3), 1.0, true);
    // Marked invalid before the fill, so the test can see both that the pixel gets the value all
    // the same and that its mask entry stays.
    volume.SetMaskValid(1, 1, 2, false);
    volume = 2.5;
    for (unsigned int z = 0; z < 3; ++z)
        for (unsigned int i = 0; i < 4; ++i)
            EXPECT_EQ(volume.getPlane(z)[i], 2.5);
    EXPECT_FALSE(volume.IsMaskValid(1, 1, 2));
    EXPECT_TRUE(volume.IsMaskValid(1, 1, 1));
}

// Planes, voxels and masks.

TEST(ImageVolumePlanes, LookupsStopAtTheDepth)
{
    const ImageVolume<int> volume(Size3(2, 2, 3), 0, true);
    // The index operator hands out the shared pointer and getPlane a reference, and both must lead
    // to the same object.
    EXPECT_EQ(&volume.getPlane(2), volume[2].get());
    const auto untyped = volume.getPlaneSPtr(2);
    // The typed pointer is converted to the base class first, so that both sides compare as the
    // same pointer type.
    EXPECT_EQ(untyped.get(), static_cast<const ImageVariant*>(volume.getPlaneSPtrT(2).get()));
    const QString missing = QStringLiteral("z-plane does not exist");
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { volume.getPlane(3); }), missing);
    // The cast selects the non-const overload, which has a check of its own. Nothing is modified,
    // as the call only looks up a plane.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { const_cast<ImageVolume<int>&>(volume).getPlane(3); }),
              missing);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { volume.getPlaneSPtr(3); }), missing);
    // -1u is the largest unsigned value, so a check that adds one to the index would wrap to 0 and
    // let it through.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { volume.getPlaneSPtrT(-1u); }), missing);
}

TEST(ImageVolumePlanes, SharedPlanesOutliveTheVolume)
{
    // Declared outside the block, so it is still there when the volume has been destroyed.
    Image<int>::SPtr plane;
    {
        ImageVolume<int> volume(Size3(2, 2, 2), 6, true);
        plane = volume.getPlaneSPtrT(1);
    }
    // The plane shares ownership of its pixels, so they must not depend on the volume's lifetime.
    EXPECT_EQ(plane->GetPixel(1, 1), 6);
}

TEST(ImageVolumePlanes, PositionTest)
{
    const ImageVolume<int> volume(Size3(4, 3, 2), 0, true);
    using P = Math::Point3T<unsigned int>;
    struct Case
    {
        P p;
        bool valid;
    };
    // In a volume of 4 x 3 x 2 the last valid position is (3, 2, 1). Each of the refused points
    // goes exactly one step too far on a single axis.
    for (const Case& c : {Case{P(3, 2, 1), true}, Case{P(4, 0, 0), false}, Case{P(0, 3, 0), false},
                          Case{P(0, 0, 2), false}, Case{P(0, 0, 0), true}})
    {
        EXPECT_EQ(volume.IsValidPosition(c.p), c.valid) << c.p.x << " " << c.p.y << " " << c.p.z;
        EXPECT_EQ(volume.IsValidPosition(c.p.x, c.p.y, c.p.z), c.valid);
    }
}

TEST(ImageVolumePlanes, VoxelsRoundTripUnchangedInEveryPixelType)
{
    auto check = [&]<typename T>() {
        ImageVolume<T> volume(Size3(3, 2, 2), T(0), true);
        const T high = std::numeric_limits<T>::max();
        // lowest() is needed because min() is the smallest positive normal number for float and
        // double. For the unsigned types it is 0, the same as the fill value.
        const T low = std::numeric_limits<T>::lowest();
        // The extreme values show that nothing passes through a narrower type on the way. The
        // writes and reads also switch between the coordinate form and the point form, so each
        // must address the same voxel.
        volume.SetVoxel(2, 1, 1, high);
        volume.SetVoxel(Math::Point3T<unsigned int>(0, 1, 0), low);
        EXPECT_EQ(volume.GetVoxel(Math::Point3T<unsigned int>(2, 1, 1)), high);
        EXPECT_EQ(volume.getPlane(1).GetPixel(2, 1), high);
        EXPECT_EQ(volume.GetVoxel(0, 1, 0), low);
        // Same column and row as the first write but one plane lower, so this voxel must still
        // have the fill value.
        EXPECT_EQ(volume.GetVoxel(2, 1, 0), T(0));
    };
    // The lambda has no argument to deduce T from, so the type is given to its call operator
    // explicitly.
    check.template operator()<unsigned char>();
    check.template operator()<unsigned short>();
    check.template operator()<unsigned int>();
    check.template operator()<int>();
    check.template operator()<float>();
    check.template operator()<double>();
}

TEST(ImageVolumePlanes, MaskEntriesBelongToTheirPlane)
{
    ImageVolume<int> volume(Size3(2, 2, 3), 0, true);
    // One entry is set by coordinates and one by point, in different planes, and each is read back
    // through the other form.
    volume.SetMaskValid(1, 0, 1, false);
    volume.SetMaskValid(Math::Point3T<unsigned int>(0, 1, 2), false);
    EXPECT_FALSE(volume.IsMaskValid(Math::Point3T<unsigned int>(1, 0, 1)));
    EXPECT_FALSE(volume.getPlane(1).IsMaskValid(1, 0));
    // The same column and row in the planes below and above stay valid, so the planes do not share
    // one mask.
    EXPECT_TRUE(volume.IsMaskValid(1, 0, 0));
    EXPECT_TRUE(volume.IsMaskValid(1, 0, 2));
    EXPECT_FALSE(volume.IsMaskValid(0, 1, 2));
}

TEST(ImageVolumePlanes, MaskVolumeSharesThePlanesMasks)
{
    // Planes that hold their masks lazily until they are asked for.
    std::vector<Image<int>::SPtr> list;
    for (int i = 0; i < 2; ++i)
        list.push_back(std::make_shared<Image<int>>(ImageData<int>(3, 2, 0), std::make_unique<LazyMask>(3, 2, true)));
    ImageVolume<int> volume(list);
    // Building the volume must not create the masks. Without this check the spawning seen below
    // could have happened earlier.
    ASSERT_FALSE(list[0]->IsMaskSpawned());

    // Asking for the masks creates them for each plane, because the returned volume refers to the
    // planes' masks.
    MaskVolume masks = volume.GetMaskVolume();
    EXPECT_TRUE(list[0]->IsMaskSpawned());
    EXPECT_TRUE(list[1]->IsMaskSpawned());
    EXPECT_EQ(masks.GetWidth(), 3u);
    EXPECT_EQ(masks.GetHeight(), 2u);
    EXPECT_EQ(masks.GetDepth(), 2u);
    // Writes are visible in both directions: first from the mask volume to the image volume, then
    // the other way round.
    masks.SetValid(2, 1, 1, false);
    EXPECT_FALSE(volume.IsMaskValid(2, 1, 1));
    volume.SetMaskValid(0, 0, 0, false);
    EXPECT_FALSE(masks.IsValid(0, 0, 0));

    // The cast selects the const overload, which must also refer to the planes' own masks and not
    // to copies.
    const MaskVolume constMasks = static_cast<const ImageVolume<int>&>(volume).GetMaskVolume();
    EXPECT_EQ(&constMasks.GetMask(1), &volume.getPlane(1).GetMask());
}

// A volume left behind by a move answers only what needs no plane.

namespace
{
// One use of a volume without planes, with the message it has to throw.
struct MovedFromCase
{
    const char* name;
    // Takes the volume by non-const reference, so a case that needs the const overload adds
    // as_const itself.
    std::function<void(ImageVolume<int>&)> use;
    const char* message;
};

void PrintTo(const MovedFromCase& c, std::ostream* os)
{
    *os << c.name;
}

class ImageVolumeMovedFrom : public testing::TestWithParam<MovedFromCase>
{
};
} // namespace

TEST_P(ImageVolumeMovedFrom, Throws)
{
    ImageVolume<int> volume(2, 2, 2, true);
    // After this line volume has no planes left, while taken keeps them until the test ends.
    ImageVolume<int> taken(std::move(volume));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { GetParam().use(volume); }),
              QString::fromLatin1(GetParam().message));
}

// Scales, attributes and sizes are read from a plane, so these calls end in the plane lookup and
// its message. Only the mask volume reports the lack of planes in its own words.
INSTANTIATE_TEST_SUITE_P(
    Operations, ImageVolumeMovedFrom,
    testing::Values(
        MovedFromCase{"GetScaleX", [](auto& v) { std::as_const(v).GetScaleX(); }, "z-plane does not exist"},
        MovedFromCase{"SetScaleI", [](auto& v) { v.SetScaleI(Hn::LinearScale()); }, "z-plane does not exist"},
        MovedFromCase{"GetAttributes", [](auto& v) { v.GetAttributes(); }, "z-plane does not exist"},
        MovedFromCase{"SetAttributes", [](auto& v) { v.SetAttributes(AttributesContainer()); },
                      "z-plane does not exist"},
        MovedFromCase{"GetSize", [](auto& v) { v.GetSize(); }, "z-plane does not exist"},
        MovedFromCase{"GetHeight", [](auto& v) { v.GetHeight(); }, "z-plane does not exist"},
        MovedFromCase{"CopyFrom", [](auto& v) { ImageVolume<int> copy(v); }, "z-plane does not exist"},
        MovedFromCase{"CreateCopy", [](auto& v) { v.CreateCopy(); }, "z-plane does not exist"},
        MovedFromCase{"Product", [](auto& v) { v * 2.0; }, "z-plane does not exist"},
        MovedFromCase{"AssignFrom",
                      [](auto& v) {
                          // Copying from an emptied volume is refused even though the target owns
                          // its planes and could replace them.
                          ImageVolume<int> target(1, 1, 1, true);
                          target = v;
                      },
                      "z-plane does not exist"},
        MovedFromCase{"AssignTo",
                      [](auto& v) {
                          // Copying into an emptied volume is refused too. Only a move assignment
                          // fills it again, as the next test shows.
                          const ImageVolume<int> source(1, 1, 1, true);
                          v = source;
                      },
                      "z-plane does not exist"},
        MovedFromCase{"ConvertFrom", [](auto& v) { ImageVolume<float> converted(v); }, "z-plane does not exist"},
        MovedFromCase{"GetPlane", [](auto& v) { v.getPlane(0); }, "z-plane does not exist"},
        MovedFromCase{"CrossSection", [](auto& v) { ExtractYZImage(v, 0); }, "z-plane does not exist"},
        MovedFromCase{"MaskVolume", [](auto& v) { v.GetMaskVolume(); }, "At least 1 plane required"}),
    [](const testing::TestParamInfo<MovedFromCase>& info) { return std::string(info.param.name); });

TEST(ImageVolumeMovedFrom, AnswersWhatNeedsNoPlane)
{
    ImageVolume<int> volume(2, 2, 2, true);
    ImageVolume<int> taken(std::move(volume));
    EXPECT_EQ(volume.GetDepth(), 0u);
    EXPECT_TRUE(volume.HasOwnerShip());
    EXPECT_FALSE(volume.IsValidPosition(0, 0, 0));
    // In-place arithmetic and filling go over zero planes and so do nothing. The product v * 2.0
    // in the table above throws instead, as it needs a new volume for its result.
    volume *= 2.0;
    volume = 3;
    // This cut checks its plane index against the depth, so index 0 is already out of range and
    // gives another exception type than ExtractYZImage in the table above.
    EXPECT_EQ(thrownMessage<RTE::OutOfRangeError>([&] { ExtractXYImage(volume, 0); }), QStringLiteral("z plane index"));

    // A move assignment fills it again.
    volume = std::move(taken);
    EXPECT_EQ(volume.GetDepth(), 2u);
    EXPECT_TRUE(taken.empty());
}

// Positions outside the volume end the process, as those outside an image do.
namespace
{
// One access beyond the volume, with the text the dying process has to write.
struct VoxelCheck
{
    const char* name;
    std::function<void()> access;
    // A regular expression that is searched for in the error output of the child process, so
    // characters such as brackets need escaping.
    const char* expected;
};

void PrintTo(const VoxelCheck& c, std::ostream* os)
{
    *os << c.name;
}

// GoogleTest runs suites whose names end in DeathTest before the others, while there are still few
// threads about.
class ImageVolumeDeathTest : public testing::TestWithParam<VoxelCheck>
{
};

// Built on first use and then shared by the cases. The table's lambdas call it only when their
// test runs, so it does not depend on the order of static initialisation.
ImageVolume<int>& probe()
{
    static ImageVolume<int> volume(Math::Size3T<unsigned int>(3, 2, 2), 0, true);
    return volume;
}
// Makes the const overloads of the accessors the ones that are called.
const ImageVolume<int>& constProbe()
{
    return probe();
}
using P3 = Math::Point3T<unsigned int>;
} // namespace

TEST_P(ImageVolumeDeathTest, EndsTheProcess)
{
    // In this style the child process starts the test program anew and runs up to the failing
    // statement, instead of only forking, which is unreliable once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The access happens in the child, so the probe volume of the parent stays as it was even for
    // the writing cases.
    EXPECT_DEATH(GetParam().access(), GetParam().expected);
}

// With depth 2, z 2 is the first invalid plane and the volume's own check must name it. In
// ColumnOfAPlane z 1 is valid and x 3 equals the width, so the volume passes the call on and the
// check inside the plane's GetPixel reports it.
INSTANTIATE_TEST_SUITE_P(
    Positions, ImageVolumeDeathTest,
    testing::Values(
        VoxelCheck{"GetVoxel", [] { constProbe().GetVoxel(0, 0, 2); }, "GetVoxel: 'z < m_zPlanes.size\\(\\)'"},
        VoxelCheck{"GetVoxelPoint", [] { constProbe().GetVoxel(P3(0, 0, 7)); }, "GetVoxel: 'z < m_zPlanes.size\\(\\)'"},
        VoxelCheck{"SetVoxel", [] { probe().SetVoxel(0, 0, 2, 1); }, "SetVoxel: 'z < m_zPlanes.size\\(\\)'"},
        VoxelCheck{"SetVoxelPoint", [] { probe().SetVoxel(P3(0, 0, 2), 1); }, "SetVoxel: 'z < m_zPlanes.size\\(\\)'"},
        VoxelCheck{"IsMaskValid", [] { constProbe().IsMaskValid(P3(0, 0, 2)); },
                   "IsMaskValid: 'z < m_zPlanes.size\\(\\)'"},
        VoxelCheck{"SetMaskValid", [] { probe().SetMaskValid(0, 0, 2, false); },
                   "SetMaskValid: 'z < m_zPlanes.size\\(\\)'"},
        VoxelCheck{"Index", [] { constProbe()[2]; }, "operator\\[\\]: 'i < m_zPlanes.size\\(\\)'"},
        VoxelCheck{"ColumnOfAPlane", [] { constProbe().GetVoxel(3, 0, 1); }, "GetPixel: 'x < m_size.Width'"}),
    [](const testing::TestParamInfo<VoxelCheck>& info) { return std::string(info.param.name); });
