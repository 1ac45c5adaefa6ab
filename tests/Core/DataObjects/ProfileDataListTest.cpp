// Profiles and profile lists: scaled points, axis titles, equality, the assignment rule
// that keeps a target's attributes, and the attribute setters that change nothing on failure.

#include "Core/DataObjects/ProfileDataList.h"

#include "Core/Common/Exception.h"
#include "Core/Common/UnitFamilies.h"
#include "Core/Common/UnitsRegistry.h"

#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <limits>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
// NaN compares unequal to everything, itself included, which both the skipped points and the
// equality rule below depend on.
const double NaN = std::numeric_limits<double>::quiet_NaN();

Hn::LinearScale scale(double factor, double offset, const QString& unit = QString(),
                      const QString& description = QString())
{
    return Hn::LinearScale(factor, offset, unit, description);
}

// The id is derived from the title ("A" gives "A-id") and the attribute is passed separately, so
// after a copy or a move a test can tell which side each of the three came from.
ProfileData profile(const std::vector<double>& values, const QString& title, const QString& attribute)
{
    ProfileData p(scale(1, 0, "mm", "x"), values, scale(1, 0, "K", "T"));
    p.SetTitle(title);
    p.SetId(title + QStringLiteral("-id"));
    p.getAttributes().setValue("Name", attribute);
    return p;
}

QString attributeOf(const ProfileData& p)
{
    return p.getAttributes().attributeValue("Name").toString();
}
} // namespace

TEST(ProfileData, ScaledPointsSkipNaNButKeepPositions)
{
    // The x position is 2 * index + 10. The NaN at index 1 yields no point, but index 2 still maps
    // to 14 and does not close up to 12. GetSize() counts stored values, so it stays 3 although
    // only two points come out.
    const ProfileData p(scale(2, 10), QList<double>{1.0, NaN, 3.0}, Hn::LinearScale());
    EXPECT_EQ(p.GetData(), QList<QPointF>({QPointF(10, 1), QPointF(14, 3)}));
    EXPECT_EQ(p.GetSize(), 3u);
    EXPECT_FALSE(p.IsEmpty());

    // Index access applies both scales: index 1 gives x = 2 * 1 + 10 = 12 and y = 2 * 5 + 0 = 10.
    const ProfileData doubled(scale(2, 10), std::vector<double>{1.0, 5.0}, scale(2, 0));
    EXPECT_EQ(doubled[1], QPointF(12, 10));
    // The iterator scales x only and hands out y as stored, so the walk ends with (12, 5) where
    // doubled[1] is (12, 10). Code that switches between the two kinds of access has to account
    // for the Y scale.
    ProfileData::ProfileDataIterator it(doubled, 0);
    const ProfileData::ProfileDataIterator end(doubled, static_cast<int>(doubled.GetSize()));
    std::vector<std::pair<double, double>> walked;
    for (; it != end; ++it)
        walked.push_back(*it);
    EXPECT_EQ(walked, (std::vector<std::pair<double, double>>{{10, 1}, {12, 5}}));
}

TEST(ProfileData, AxisTitlesUseTheUnitLabel)
{
    // The registry is reached through one shared instance, and the unit has to be registered
    // before a title is requested: "rev" then appears under its label "revolutions", while "mm"
    // appears as written.
    RTE::UnitsRegistry::getInstance()->registerUnits(
        std::make_unique<RTE::ArbitraryUnits>(QStringLiteral("rev"), QStringLiteral("revolutions")));
    struct Case
    {
        QString description;
        QString unit;
        QString expected;
    };
    // An empty unit drops the brackets altogether, whereas an empty description keeps the
    // separating blank, giving " [mm]".
    for (const Case& c : {Case{"x", "mm", "x [mm]"}, Case{"x", "", "x"}, Case{"", "mm", " [mm]"},
                          Case{"angle", "rev", "angle [revolutions]"}})
    {
        ProfileData p;
        p.SetXScale(scale(1, 0, c.unit, c.description));
        p.SetYScale(scale(1, 0, c.unit, c.description));
        EXPECT_EQ(p.GetTitleForXData(), c.expected);
        EXPECT_EQ(p.GetTitleForYData(), c.expected);
        // Without a title of its own a profile falls back to an axis title. Both axes carry the
        // same scale here, so this line does not show which axis is used.
        EXPECT_EQ(p.GetTitle(), c.expected);
        p.SetTitle(QStringLiteral("Own"));
        EXPECT_EQ(p.GetTitle(), QStringLiteral("Own"));
    }
}

TEST(ProfileData, Equality)
{
    const ProfileData base = profile({1.0, 2.0}, "A", "a");
    // Differs from base in attribute and, after the next line, in id; neither takes part in the
    // comparison.
    ProfileData otherIdAndAttributes = profile({1.0, 2.0}, "A", "b");
    otherIdAndAttributes.SetId(QStringLiteral("different"));
    EXPECT_TRUE(base == otherIdAndAttributes);

    ProfileData otherTitle = base;
    otherTitle.SetTitle(QStringLiteral("B"));
    ProfileData otherDescription = base;
    otherDescription.SetYScale(scale(1, 0, "K", "Temperature"));
    ProfileData otherValue = base;
    // GetYValues() gives write access to the stored values. The copy holds its own, so base keeps
    // 2.0 at index 1.
    otherValue.GetYValues()[1] = 2.5;
    ProfileData longer = base;
    longer.AppendData(3.0);
    // Each variant departs from base in one respect: title, Y scale description, one value, or
    // length. A single difference is enough for inequality.
    for (const ProfileData* other : {&otherTitle, &otherDescription, &otherValue, &longer})
    {
        EXPECT_FALSE(base == *other);
        EXPECT_TRUE(base != *other);
    }

    // Values are compared as doubles, so a profile holding a NaN is not even equal to itself.
    // Comparing whole profiles is therefore no use in tests with NaN data.
    const ProfileData withNaN = profile({NaN}, "A", "a");
    EXPECT_FALSE(withNaN == withNaN);
}

TEST(ProfileData, DataChangesKeepIdTitleAndAttributes)
{
    ProfileData p = profile({1.0, 2.0}, "A", "a");
    p.AppendData(QList<double>{3.0});
    p.AppendData(std::vector<double>{4.0});
    EXPECT_EQ(p.GetUnscaledYValues(), QList<double>({1.0, 2.0, 3.0, 4.0}));

    // Clearing drops the values and puts both scales back to the default, while id and attributes
    // stay.
    p.ClearData();
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_EQ(p.GetXScale(), Hn::LinearScale());
    EXPECT_EQ(p.GetYScale(), Hn::LinearScale());
    EXPECT_EQ(p.GetId(), QStringLiteral("A-id"));
    EXPECT_EQ(attributeOf(p), QStringLiteral("a"));

    // New data brings its own scales: index 0 gives x = 3 * 0 = 0 and y = 4 * 7 = 28. The title
    // set at the start is still there afterwards.
    p.SetData(scale(3, 0), QList<double>{7.0}, scale(4, 0));
    EXPECT_EQ(p[0], QPointF(0, 28));
    EXPECT_EQ(p.GetTitle(), QStringLiteral("A"));
}

TEST(ProfileData, AssignmentKeepsTheTargetsAttributes)
{
    const ProfileData source = profile({1.0}, "S", "source");
    // Construction takes the attributes along; assignment, tested next, does not.
    ProfileData copied(source);
    EXPECT_EQ(attributeOf(copied), QStringLiteral("source"));

    ProfileData target = profile({5.0, 6.0}, "T", "target");
    target = source;
    // Equality ignores id and attributes, so this holds although the attributes differ; those two
    // need the separate checks that follow.
    EXPECT_EQ(target, source);
    EXPECT_EQ(target.GetId(), QStringLiteral("S-id"));
    EXPECT_EQ(attributeOf(target), QStringLiteral("target"));

    ProfileData movedFrom = profile({9.0}, "M", "moved");
    ProfileData moveTarget = profile({5.0}, "T", "target");
    // Move assignment follows the same attribute rule as copy assignment: each side keeps its own,
    // and only data, id and title change hands.
    moveTarget = std::move(movedFrom);
    EXPECT_EQ(moveTarget.GetYValues(), std::vector<double>{9.0});
    EXPECT_EQ(moveTarget.GetTitle(), QStringLiteral("M"));
    EXPECT_EQ(attributeOf(moveTarget), QStringLiteral("target"));
    // Id and title are exchanged, the values taken.
    EXPECT_EQ(movedFrom.GetId(), QStringLiteral("T-id"));
    EXPECT_TRUE(movedFrom.IsEmpty());
    EXPECT_EQ(attributeOf(movedFrom), QStringLiteral("moved"));

    // Move construction does take the attributes. At this point moveTarget holds the title "M" but
    // still the attribute "target", and the latter must arrive.
    ProfileData constructed(std::move(moveTarget));
    EXPECT_EQ(attributeOf(constructed), QStringLiteral("target"));
    EXPECT_TRUE(moveTarget.IsEmpty());
    // A newly constructed object has no earlier id to exchange, so the source is left with an
    // empty one, unlike after move assignment.
    EXPECT_EQ(moveTarget.GetId(), QString());
}

TEST(ProfileData, SetAttributesFromItsOwnStoreKeepsThem)
{
    ProfileData p = profile({1.0}, "A", "a");
    // The argument is the very store being written. A setter that emptied its store before reading
    // the argument would lose "Name" here.
    p.setAttributes(p.getAttributes());
    EXPECT_EQ(attributeOf(p), QStringLiteral("a"));

    AttributesContainer other;
    other.setValue("Other", 1);
    // The setter replaces the whole set and does not merge: "Name" goes because the new set lacks
    // it.
    p.setAttributes(other);
    EXPECT_FALSE(p.getAttributes().contains("Name"));
    EXPECT_TRUE(p.getAttributes().contains("Other"));
}

TEST(ProfileDataList, ConstructionAccessAndClear)
{
    ProfileDataList list(3);
    EXPECT_EQ(list.GetSize(), 3u);
    EXPECT_TRUE(list[2].IsEmpty());
    EXPECT_EQ(list.getTypeIdentifier(), QStringLiteral("ProfileDataList"));
    EXPECT_EQ(ProfileDataList::TypeIdentifier, QStringLiteral("ProfileDataList"));
    EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>([&] { list[3]; }), QString());
    // The const reference selects the const index operator, which throws for index 3, the first
    // one past the three profiles.
    const ProfileDataList& constList = list;
    EXPECT_THROW(constList[3], RTE::InvalidArgumentError);

    list.append(profile({1.0}, "A", "a"));
    list.SetPreferredDisplaymode(static_cast<ProfileDataList::PreferredDisplayMode>(4));
    list.getAttributes().setValue("Global", 1);
    // Clearing a list resets more than its profiles: the display mode returns to 0 and the global
    // attributes go too. By contrast, ProfileData::ClearData() keeps the attributes.
    list.clear();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.GetPreferredDisplayMode(), 0);
    EXPECT_TRUE(list.getAttributes().isEmpty());

    const ProfileDataList fromList{profile({1.0}, "A", "a"), profile({2.0}, "B", "b")};
    EXPECT_EQ(fromList[1].GetTitle(), QStringLiteral("B"));
    const ProfileDataList fromVector(std::vector<ProfileData>{profile({1.0}, "C", "c")});
    EXPECT_EQ(attributeOf(fromVector[0]), QStringLiteral("c"));
}

TEST(ProfileDataList, CopyAssignmentGoesProfileByProfile)
{
    ProfileDataList source{profile({1.0}, "S0", "s0"), profile({2.0}, "S1", "s1")};
    source.SetPreferredDisplaymode(static_cast<ProfileDataList::PreferredDisplayMode>(2));
    source.getAttributes().setValue("Global", QStringLiteral("source"));

    // The target is longer than the source, so it must shrink to two. The two remaining profiles
    // are assigned one by one and so keep "t0" and "t1", while the list's own global attributes
    // and display mode are taken from the source.
    ProfileDataList target{profile({7.0}, "T0", "t0"), profile({8.0}, "T1", "t1"), profile({9.0}, "T2", "t2")};
    target = source;
    ASSERT_EQ(target.GetSize(), 2u);
    EXPECT_EQ(target[0], source[0]);
    EXPECT_EQ(target[1].GetId(), QStringLiteral("S1-id"));
    EXPECT_EQ(attributeOf(target[0]), QStringLiteral("t0"));
    EXPECT_EQ(attributeOf(target[1]), QStringLiteral("t1"));
    EXPECT_EQ(target.GetPreferredDisplayMode(), 2);
    EXPECT_EQ(target.getAttributes().attributeValue("Global").toString(), QStringLiteral("source"));

    // Profiles beyond the target's own come with their attributes.
    ProfileDataList shorter{profile({7.0}, "T0", "t0")};
    shorter = source;
    EXPECT_EQ(attributeOf(shorter[0]), QStringLiteral("t0"));
    EXPECT_EQ(attributeOf(shorter[1]), QStringLiteral("s1"));

    // Copy construction and createCopy() build new profiles instead of assigning to existing ones,
    // so here the source's attributes do come along.
    const ProfileDataList copied(source);
    EXPECT_EQ(attributeOf(copied[1]), QStringLiteral("s1"));
    const std::unique_ptr<Variant> clone = source.createCopy();
    // The cast to a reference throws if the clone is of another type, which fails the test.
    const auto& cloned = dynamic_cast<const ProfileDataList&>(*clone);
    EXPECT_EQ(attributeOf(cloned[0]), QStringLiteral("s0"));
    EXPECT_EQ(cloned.GetPreferredDisplayMode(), 2);
    EXPECT_EQ(cloned.getAttributes().attributeValue("Global").toString(), QStringLiteral("source"));
}

TEST(ProfileDataList, AllAttributes)
{
    ProfileDataList empty;
    empty.getAttributes().setValue("Global", 1);
    const GlobalAndFrameAttributes none = empty.getAllAttributes();
    EXPECT_TRUE(none.globalAttributes.contains("Global"));
    EXPECT_TRUE(none.frameAttributes.empty());

    ProfileDataList list{profile({1.0}, "A", "a"), profile({2.0}, "B", "b"), profile({3.0}, "C", "c")};
    list.getAttributes().setValue("Global", QStringLiteral("old"));
    // A snapshot with one attribute set per profile, in list order. It is edited further down and
    // handed back.
    GlobalAndFrameAttributes all = list.getAllAttributes();
    ASSERT_EQ(all.frameAttributes.size(), 3u);
    EXPECT_EQ(all.frameAttributes[2].attributeValue("Name").toString(), QStringLiteral("c"));
    EXPECT_TRUE(all.frameScalesX.empty());

    // A count mismatch changes nothing, the global attributes included.
    GlobalAndFrameAttributes mismatch;
    mismatch.globalAttributes.setValue("Global", QStringLiteral("new"));
    // Two sets for three profiles. The count has to be checked before the first write, or "Global"
    // would already read "new" when the exception leaves.
    mismatch.frameAttributes.resize(2);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { list.setAllAttributes(mismatch); }),
              QStringLiteral("Mismatch between profile count and profile attributes count"));
    EXPECT_EQ(list.getAttributes().attributeValue("Global").toString(), QStringLiteral("old"));
    EXPECT_EQ(attributeOf(list[0]), QStringLiteral("a"));

    all.globalAttributes.setValue("Global", QStringLiteral("new"));
    // Only the middle set is edited, and the size still matches the three profiles, so the call is
    // accepted and "B2" lands in list[1].
    all.frameAttributes[1].setValue("Name", QStringLiteral("B2"));
    list.setAllAttributes(all);
    EXPECT_EQ(list.getAttributes().attributeValue("Global").toString(), QStringLiteral("new"));
    EXPECT_EQ(attributeOf(list[1]), QStringLiteral("B2"));

    // Its own attributes given back leave everything as it is.
    list.setAllAttributes(list.getAllAttributes());
    EXPECT_EQ(attributeOf(list[2]), QStringLiteral("c"));
}

TEST(ProfileDataList, TravelsInAQVariant)
{
    ProfileDataList list{profile({1.0, 2.0}, "A", "a")};
    const QVariant value = QVariant::fromValue(list);
    const ProfileDataList back = value.value<ProfileDataList>();
    ASSERT_EQ(back.GetSize(), 1u);
    // This comparison covers values, scales and title, but not id or attributes, which profile
    // equality ignores.
    EXPECT_EQ(back[0], list[0]);
}
