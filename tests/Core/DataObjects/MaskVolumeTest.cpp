/*
 * Checks a mask volume as a stack of equally sized masks held by shared pointers. Much of it is
 * about who shares what: volumes built from shared pointers, and moved volumes, write through to
 * the same masks, while copies get their own. Other tests cover filling, combining with and, and
 * the rule that a refused and leaves the target unchanged. Two tables follow: wrong sizes and
 * missing planes must throw with an exact message, and positions out of range must end the
 * process.
 */
#include "Core/DataObjects/MaskVolume.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
// Makes a separate mask for each plane, so a write to one plane cannot show up in another. All
// flags start valid, and a test only has to clear those it wants to follow.
std::vector<std::shared_ptr<Mask>> planes(unsigned int count, unsigned int width = 4, unsigned int height = 2)
{
    std::vector<std::shared_ptr<Mask>> masks;
    for (unsigned int z = 0; z < count; ++z)
        masks.push_back(std::make_shared<Mask>(width, height, true));
    return masks;
}

// Ends at the first invalid element and goes through the volume's own IsValid, so the lookup of
// the plane is exercised as well.
bool allValid(const MaskVolume& volume)
{
    for (unsigned int z = 0; z < volume.GetDepth(); ++z)
        for (unsigned int y = 0; y < volume.GetHeight(); ++y)
            for (unsigned int x = 0; x < volume.GetWidth(); ++x)
                if (!volume.IsValid(x, y, z))
                    return false;
    return true;
}
} // namespace

TEST(MaskVolume, PlanesAreTheSharedMasks)
{
    // Keeping the vector gives the test its own hold on the masks, so it can see what the volume
    // writes into them.
    const auto masks = planes(3);
    MaskVolume volume(masks);
    EXPECT_EQ(volume.GetWidth(), 4u);
    EXPECT_EQ(volume.GetHeight(), 2u);
    EXPECT_EQ(volume.GetDepth(), 3u);
    volume.SetValid(1, 1, 2, false);
    // With a width of 4, (1, 1) is element 1 * 4 + 1 = 5 of the plane.
    EXPECT_FALSE(masks[2]->GetRawPointer()[5]);
    volume.SetValid(Math::Point3T<int>(0, 0, 1), false);
    EXPECT_FALSE(volume.IsValid(Math::Point3T<int>(0, 0, 1)));
    EXPECT_FALSE(masks[1]->IsValid(0, 0));
    EXPECT_EQ(&volume.GetMask(2), masks[2].get());
}

TEST(MaskVolume, MovesShareCopiesOwn)
{
    MaskVolume source(planes(2));
    MaskVolume moved(std::move(source));
    moved.SetValid(3, 1, 1, false);
    // Moving from a volume does not empty it: both volumes hold the same planes afterwards, and
    // the steps below go on using the source.
    EXPECT_FALSE(source.IsValid(3, 1, 1));
    EXPECT_EQ(source.GetDepth(), 2u);

    // A 1 x 1 volume with one plane takes over one of 4 x 2 with two planes. Move assignment
    // accepts another size, whereas copy assignment refuses a different depth (see
    // CopyOfOtherDepth).
    MaskVolume assigned(planes(1, 1, 1));
    assigned = std::move(source);
    EXPECT_EQ(assigned.GetDepth(), 2u);
    EXPECT_EQ(&assigned.GetMask(0), &source.GetMask(0));

    // The copy is taken after (3, 1, 1) was cleared and before (0, 0, 0) is, so it holds the first
    // change but not the second.
    const MaskVolume copy(source);
    source.SetValid(0, 0, 0, false);
    EXPECT_TRUE(copy.IsValid(0, 0, 0));

    // Copy assignment replaces the planes by copies: the masks it shared keep their flags.
    const auto masks = planes(2);
    MaskVolume view(masks);
    // The view arrives at the cleared flag (3, 1, 1) through new masks. Writing into the old ones
    // would have changed masks[1] too.
    view = copy;
    EXPECT_FALSE(view.IsValid(3, 1, 1));
    EXPECT_TRUE(masks[1]->IsValid(3, 1));
    EXPECT_NE(&view.GetMask(0), masks[0].get());
}

TEST(MaskVolume, FromOneMask)
{
    Mask mask(5, 7, true);
    // A moved mask gives up its storage to the single plane and is left empty.
    MaskVolume moved(std::move(mask));
    EXPECT_EQ(moved.GetSize().width, 5u);
    EXPECT_EQ(moved.GetSize().height, 7u);
    EXPECT_EQ(moved.GetDepth(), 1u);
    EXPECT_EQ(mask.GetRawSize(), 0u);

    Mask original(2, 2, true);
    // Passed as an lvalue the mask is copied, in contrast to the shared pointer below, through
    // which writes reach the caller's mask.
    MaskVolume copied(original);
    copied.SetValid(0, 0, 0, false);
    EXPECT_TRUE(original.IsValid(0, 0));

    auto shared = std::make_shared<Mask>(2, 2, true);
    MaskVolume sharing(shared);
    sharing.SetValid(1, 1, 0, false);
    EXPECT_FALSE(shared->IsValid(1, 1));
}

TEST(MaskVolume, FillAndAnd)
{
    MaskVolume a(4, 2, 3);
    a = true;
    EXPECT_TRUE(allValid(a));
    MaskVolume b(4, 2, 3);
    b = true;
    b.SetValid(2, 1, 1, false);
    a.SetValid(0, 0, 0, false);

    // Each operand has one invalid flag that the other lacks. The result must show both, and the
    // operands must stay as they were, unlike with &= below.
    const MaskVolume both = a && b;
    EXPECT_FALSE(both.IsValid(2, 1, 1));
    EXPECT_FALSE(both.IsValid(0, 0, 0));
    EXPECT_TRUE(both.IsValid(1, 1, 1));
    EXPECT_TRUE(a.IsValid(2, 1, 1));
    EXPECT_TRUE(b.IsValid(0, 0, 0));

    a &= b;
    EXPECT_FALSE(a.IsValid(2, 1, 1));
    // Filling also has to work over flags that are already set, here those left valid by the and.
    a = false;
    EXPECT_FALSE(a.IsValid(3, 1, 2));
}

TEST(MaskVolume, AndChecksEveryPlaneFirst)
{
    // The other volume's second plane changes size after the volume was built: the and
    // must refuse before its first plane has been combined.
    auto first = std::make_shared<Mask>(4, 2, false);
    // The first plane is all invalid, so combining it would clear the target's first plane. That
    // is what would make a refusal that comes too late visible.
    auto second = std::make_shared<Mask>(4, 2, true);
    // The volume has to be built while both masks are still 4 x 2, since the constructor refuses
    // planes of different sizes. It shares the masks, so the later change of the second one
    // reaches it.
    const MaskVolume other(std::vector<std::shared_ptr<Mask>>{first, second});
    *second = Mask(3, 3, true);
    MaskVolume target(planes(2));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { target &= other; }), "Other mask has wrong size.");
    EXPECT_TRUE(allValid(target));
}

namespace
{
struct Refusal
{
    const char* name;
    // Holds the whole refused operation, which for some rows is an assignment or an and and not a
    // construction.
    std::function<void()> construct;
    const char* message;
};

//! Test parameters print as their names, not as bytes.
void PrintTo(const Refusal& c, std::ostream* os)
{
    *os << c.name;
}

class MaskVolumeRefusal : public testing::TestWithParam<Refusal>
{
};
} // namespace

TEST_P(MaskVolumeRefusal, Throws)
{
    // The message is compared as a whole and not as a pattern, so even a final full stop counts:
    // the depth form has one and the vector form has none.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(GetParam().construct), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, MaskVolumeRefusal,
    testing::Values(
        Refusal{"DepthZero", [] { MaskVolume(4, 2, 0); }, "At least 1 plane required."},
        Refusal{"EmptyVector", [] { MaskVolume(std::vector<std::shared_ptr<Mask>>{}); }, "At least 1 plane required"},
        Refusal{"EmptyPointer",
                [] {
                    MaskVolume(std::vector<std::shared_ptr<Mask>>{std::make_shared<Mask>(1, 1, true), nullptr});
                },
                "Mask volume plane is null"},
        Refusal{"PlanesOfDifferentSizes",
                [] {
                    // 4 x 2 and 2 x 4 have 8 flags each, so only a comparison of width and height
                    // can tell them apart.
                    MaskVolume(std::vector<std::shared_ptr<Mask>>{std::make_shared<Mask>(4, 2, true),
                                                                  std::make_shared<Mask>(2, 4, true)});
                },
                "Mask volume planes have different sizes"},
        Refusal{"SinglePointerEmpty", [] { MaskVolume(std::shared_ptr<Mask>()); }, "Mask volume plane is null"},
        Refusal{"CopyOfOtherDepth",
                [] {
                    MaskVolume target(4, 2, 2);
                    const MaskVolume deeper(4, 2, 3);
                    target = deeper;
                },
                "Mask volume has a different size"},
        Refusal{"AndOfOtherSize",
                [] {
                    // Both volumes have 16 flags and the same depth, and only the shape of their
                    // planes differs.
                    MaskVolume target(4, 2, 2);
                    target &= MaskVolume(2, 4, 2);
                },
                "Size of mask volumes is different"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

namespace
{
struct PositionCheck
{
    const char* name;
    std::function<void()> access;
    // Matched as a regular expression, which is why the parentheses of size() are escaped in the
    // table.
    const char* expected;
};

//! Test parameters print as their names, not as bytes.
void PrintTo(const PositionCheck& c, std::ostream* os)
{
    *os << c.name;
}

class MaskVolumeDeathTest : public testing::TestWithParam<PositionCheck>
{
};

// Shared by all rows and built on the first call. Its flags are not set because only positions
// matter: x = 3, y = 2 and z = 2 are the first ones outside.
MaskVolume& probe()
{
    static MaskVolume volume(3, 2, 2);
    return volume;
}
using P3 = Math::Point3T<int>;
} // namespace

TEST_P(MaskVolumeDeathTest, EndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(GetParam().access(), GetParam().expected);
}

// Rows differ in which coordinate is wrong while the others stay in range, so the message names
// the check that fired. Points have signed coordinates and can be negative, hence the extra case
// with z = -1, which must fail on the lower bound.
INSTANTIATE_TEST_SUITE_P(
    Positions, MaskVolumeDeathTest,
    testing::Values(PositionCheck{"GetMask", [] { probe().GetMask(2); }, "GetMask: 'z < size\\(\\)'"},
                    PositionCheck{"IsValidPlane", [] { probe().IsValid(0, 0, 2); }, "IsValid: 'z < size\\(\\)'"},
                    PositionCheck{"IsValidColumn", [] { probe().IsValid(3, 0, 0); }, "IsValid: 'x < m_size.Width'"},
                    PositionCheck{"SetValidPointPlane", [] { probe().SetValid(P3(0, 0, 2), true); },
                                  "SetValid: 'p.z < \\(int\\)size\\(\\)'"},
                    PositionCheck{"IsValidNegativePlane", [] { probe().IsValid(P3(0, 0, -1)); }, "IsValid: 'p.z >= 0'"},
                    PositionCheck{"SetValidRow", [] { probe().SetValid(0, 2, 1, true); },
                                  "SetValid: 'y < m_size.Height'"}),
    [](const testing::TestParamInfo<PositionCheck>& info) { return std::string(info.param.name); });
