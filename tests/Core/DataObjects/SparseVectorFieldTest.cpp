/*
 * Tests a field of positioned vectors that answers nearest-entry queries from a lazily built k-d
 * tree, along with the entry type and the tree class beneath it. Small hand-computed layouts pin
 * down exact answers, while random sets are compared with a plain scan over the same entries. Many
 * tests follow one cycle: a query builds the tree, a change marks it stale, and the next query
 * rebuilds it. Queries return an index into the list, not the entry's identifier, so results are
 * used to subscript the field or a copy of its entries. The last tests run copies, assignments and
 * queries on several threads.
 */
#include "Core/DataObjects/SparseVectorField.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace DataObjects;
using P3 = Math::Point3T<float>;
using V3 = Math::Vector3T<float>;
using V3d = Math::Vector3T<double>;

namespace
{
constexpr double dInf = std::numeric_limits<double>::infinity();
constexpr double dNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float fInf = std::numeric_limits<float>::infinity();
constexpr float fNaN = std::numeric_limits<float>::quiet_NaN();

// Both coordinates are widened to double before the subtraction, so no single-precision rounding
// enters. The tests compare these distances with ==, which only works because both sides come from
// this same function.
double squaredDistance(const VectorData& entry, const QPointF& query)
{
    const double dx = double(entry.getPosition().x) - query.x();
    const double dy = double(entry.getPosition().y) - query.y();
    return dx * dx + dy * dy;
}

//! The smallest squared distance over the entries with finite x and y, by a plain scan.
std::optional<double> bruteForceNearest(const std::vector<VectorData>& entries, const QPointF& query)
{
    // Stays empty when no entry has a finite position, so callers that dereference the result need
    // at least one finite entry.
    std::optional<double> best;
    for (const VectorData& entry : entries)
    {
        // Skipping these matters for NaN in particular: a NaN distance taken as the first best
        // would stay there, since no later distance compares less than NaN.
        if (!std::isfinite(entry.getPosition().x) || !std::isfinite(entry.getPosition().y))
            continue;
        const double distance = squaredDistance(entry, query);
        if (!best || distance < *best)
            best = distance;
    }
    return best;
}

//! The rectangle's numbers as they are (QRectF's own comparison is fuzzy).
std::array<double, 4> exact(const QRectF& rect)
{
    return {rect.left(), rect.top(), rect.width(), rect.height()};
}

// A snapshot by value. Later changes to the field do not reach it, so it can serve as the expected
// state.
std::vector<VectorData> entriesOf(const SparseVectorField& field)
{
    return std::vector<VectorData>(field.begin(), field.end());
}

//! Entries at (0, 0), (10, 0) and (0, 10), identifiers 100, 101, 102.
SparseVectorField threeEntries()
{
    // The identifiers start at 100 so that they cannot be confused with the indices 0, 1 and 2
    // that a query returns.
    SparseVectorField field;
    field.addVector(P3(0, 0, 0), V3(1, 0, 0), 100);
    field.addVector(P3(10, 0, 0), V3(0, 1, 0), 101);
    field.addVector(P3(0, 10, 0), V3(0, 0, 1), 102);
    return field;
}
} // namespace

TEST(SparseVectorData, KeepsItsFieldsAndCachesTheLength)
{
    const VectorData zero;
    EXPECT_EQ(zero.getPosition(), P3(0, 0, 0));
    EXPECT_EQ(zero.getIdentifier(), 0u);
    EXPECT_EQ(zero.getComponents(), V3(0, 0, 0));
    EXPECT_EQ(zero.getLength(), 0.0f);

    // The components form whole-number lengths: 9 + 16 + 144 = 169 gives 13, and below 36 + 64 =
    // 100 gives 10, so exact float comparison is possible. The identifier is the largest 64-bit
    // value and shows that no bits are lost.
    VectorData entry(P3(1, 2, 3), V3(3, 4, 12), 0xFFFF'FFFF'FFFF'FFFFull);
    EXPECT_EQ(entry.getPosition(), P3(1, 2, 3));
    EXPECT_EQ(entry.getIdentifier(), 0xFFFF'FFFF'FFFF'FFFFull);
    EXPECT_EQ(entry.getLength(), 13.0f);
    entry.setComponents(V3(0, -6, 8));
    EXPECT_EQ(entry.getComponents(), V3(0, -6, 8));
    EXPECT_EQ(entry.getLength(), 10.0f);
    entry.setPosition(P3(-1, -2, -3));
    entry.setIdentifier(5);
    EXPECT_EQ(entry.getPosition(), P3(-1, -2, -3));
    EXPECT_EQ(entry.getIdentifier(), 5u);
    EXPECT_EQ(entry.getLength(), 10.0f) << "the position does not change the length";
}

// The rectangle runs between the position and the position plus the components, with width and
// height kept non-negative. For position (2, 3) and components (-4, 1), x runs from -2 to 2 and y
// from 3 to 4, which gives left -2, top 3, width 4 and height 1. The z values have no influence.
TEST(SparseVectorData, VectorRectSpansTheSegmentInXAndY)
{
    struct Case
    {
        P3 position;
        V3 components;
        QRectF expected;
    };
    // clang-format off
    const Case cases[] = {
        {P3(2, 3, 9),     V3(-4, 1, 7),  QRectF(-2, 3, 4, 1)},
        {P3(2, 3, 0),     V3(4, -1, 0),  QRectF(2, 2, 4, 1)},
        {P3(-1, -1, 0),   V3(-2, -3, 5), QRectF(-3, -4, 2, 3)},
        {P3(5, 6, 0),     V3(0, 0, 99),  QRectF(5, 6, 0, 0)},
        // Summed in single precision: 1 + 2^-30 is 1 in float.
        {P3(1, 0, 0),     V3(0x1p-30f, 0, 0), QRectF(1, 0, 0, 0)},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(exact(VectorData(c.position, c.components, 0).getVectorRect()), exact(c.expected))
            << c.position.x << ", " << c.position.y;
}

TEST(SparseVectorField, FindsTheNearestOfThreeAndFollowsSetVector)
{
    SparseVectorField field = threeEntries();
    // The squared distances from (6, 1) are 37 to entry 0, 17 to entry 1 and 117 to entry 2.
    EXPECT_EQ(field.findVectorAroundPosition(QPointF(6, 1)), 1u);
    EXPECT_EQ(field.findVectorAroundPosition(QPointF(1, 6)), 2u);
    EXPECT_EQ(field.findVectorAroundPosition(QPointF(-5, -5)), 0u);

    // Moving entry 1 away leaves entry 0 at 37 as the nearest. The query before this call had
    // already built a tree, so the new answer proves that setVector leads to a rebuild.
    field.setVector(1, P3(100, 100, 0), V3(0, 1, 0), 101);
    EXPECT_EQ(field.findVectorAroundPosition(QPointF(6, 1)), 0u);

    // Only 1 away from the query in squared distance, so it beats entry 0 and is reported by its
    // index 3.
    field.addVector(P3(7, 1, 0), V3(0, 0, 0), 103);
    EXPECT_EQ(field.findVectorAroundPosition(QPointF(6, 1)), 3u) << "a new entry is seen without explicit rebuild";
}

// Entries 0 and 1 differ in z alone and therefore tie for each query. Either index is accepted,
// but entry 2 is not.
TEST(SparseVectorField, OnlyXAndYTakePart)
{
    SparseVectorField field;
    field.addVector(P3(1, 1, 0), V3(0, 0, 0), 0);
    field.addVector(P3(1, 1, 50), V3(0, 0, 0), 1);
    // Components pointing at the query do not bring an entry nearer.
    field.addVector(P3(3, 1, 0), V3(-2, 0, 0), 2);
    // The line halfway between x = 1 and x = 3 is x = 2. At 1.9 the first two entries are 0.9 away
    // and entry 2 is 1.1 away; at 2.1, checked after the loop, this is reversed.
    for (const QPointF& query : {QPointF(1, 1), QPointF(-4, 7), QPointF(1.9, 1)})
    {
        const std::optional<std::uint64_t> found = field.findVectorAroundPosition(query);
        ASSERT_TRUE(found.has_value());
        EXPECT_LE(*found, 1u) << query.x();
        EXPECT_EQ(squaredDistance(field[*found], query), squaredDistance(field[0], query));
    }
    EXPECT_EQ(field.findVectorAroundPosition(QPointF(2.1, 1)), 2u);
}

TEST(SparseVectorField, AgreesWithABruteForceScanOnRandomSets)
{
    struct Case
    {
        std::size_t count;
        float spread;
        unsigned int seed;
    };
    // Small spreads give many equal positions (ties); large counts give deep trees.
    const Case cases[] = {{1, 100.0f, 1}, {2, 100.0f, 2},     {10, 100.0f, 3}, {11, 100.0f, 4},
                          {257, 4.0f, 5}, {5000, 1000.0f, 6}, {5000, 1e30f, 7}};
    // The spread of 1e30 makes squared distances of about 1e60, which overflow float but fit in
    // double, so a search that squared in single precision would fail that case.
    for (const Case& c : cases)
    {
        std::mt19937 random(c.seed);
        std::uniform_real_distribution<float> position(-c.spread, c.spread);
        SparseVectorField field;
        for (std::size_t i = 0; i < c.count; ++i)
        {
            // Drawn in separate statements because the order in which function arguments are
            // evaluated is unspecified. The seeded sequence then gives the same x and y for each
            // entry whichever order the z and component draws take.
            float x = position(random);
            float y = position(random);
            // With spread 4, rounding leaves at most 9 x 9 = 81 different positions for 257
            // entries, so duplicates are certain.
            if (c.spread < 10.0f)
            {
                x = std::round(x);
                y = std::round(y);
            }
            field.addVector(P3(x, y, position(random)), V3(position(random), 0, 0), i);
        }
        const std::vector<VectorData> entries = entriesOf(field);
        // Reaches half a spread beyond the entries on each side, so queries from outside their
        // bounding box are covered too.
        std::uniform_real_distribution<double> query(-1.5 * c.spread, 1.5 * c.spread);
        for (int q = 0; q < 200; ++q)
        {
            const QPointF point(query(random), query(random));
            const std::optional<std::uint64_t> found = field.findVectorAroundPosition(point);
            ASSERT_TRUE(found.has_value()) << "count " << c.count;
            ASSERT_LT(*found, c.count);
            // Distances are compared instead of indices, because with ties the tree and the scan
            // may settle on different entries that are equally near.
            EXPECT_EQ(squaredDistance(entries[*found], point), *bruteForceNearest(entries, point))
                << "count " << c.count << " seed " << c.seed << " query " << point.x() << ", " << point.y();
        }
    }
}

// An empty field stays stale even after a query, since there is nothing to build a tree from. Its
// rectangle is all zeros instead of an inverted or infinite one.
TEST(SparseVectorField, EmptyFieldFindsNothingAndBuildsNothing)
{
    SparseVectorField field;
    EXPECT_EQ(field.findVectorAroundPosition(QPointF(0, 0)), std::nullopt);
    EXPECT_TRUE(field.isKdTreeStale());
    EXPECT_EQ(field.getVectorCount(), 0u);
    EXPECT_EQ(field.begin(), field.end());
    EXPECT_EQ(exact(field.getDataRect()), exact(QRectF(0, 0, 0, 0)));
    EXPECT_EQ(field.getWidth(), 0);
    EXPECT_EQ(field.getHeight(), 0);

    // A field emptied by resize after a build finds nothing either.
    field.addVector(P3(1, 1, 1), V3(0, 0, 0), 1);
    // The tree is built over one entry first, so the query after resize(0) would find index 0 if
    // it still used that tree.
    field.buildKdTree();
    EXPECT_FALSE(field.isKdTreeStale());
    field.resize(0);
    EXPECT_EQ(field.findVectorAroundPosition(QPointF(1, 1)), std::nullopt);
}

// Accessors and iterators hand out entries that can be changed without the field noticing, so the
// tree keeps the old positions until one of the operations in the table marks it stale. Each
// operation is combined with each way of editing. An operation added to the field that replaces or
// changes entries belongs in this table.
TEST(SparseVectorField, EditsThroughAccessorsStayUnseenUntilAListedOperationRuns)
{
    struct Case
    {
        const char* name;
        //! Runs the operation on the field and returns the field to query afterwards.
        std::function<SparseVectorField&(SparseVectorField&, SparseVectorField&)> operation;
    };
    // So far from the query point (6, 1) that adding it cannot change the answer. What changes the
    // answer is the earlier edit becoming visible.
    const VectorData farAway(P3(1000, 1000, 0), V3(0, 0, 0), 9);
    // clang-format off
    const Case cases[] = {
        {"addVector entry", [&](SparseVectorField& f, SparseVectorField&) -> SparseVectorField& {
            f.addVector(farAway); return f; }},
        {"addVector float", [](SparseVectorField& f, SparseVectorField&) -> SparseVectorField& {
            f.addVector(P3(1000, 1000, 0), V3(0, 0, 0), 9); return f; }},
        {"addVector double", [](SparseVectorField& f, SparseVectorField&) -> SparseVectorField& {
            f.addVector(P3(1000, 1000, 0), V3d(0, 0, 0), 9); return f; }},
        {"setVector entry", [](SparseVectorField& f, SparseVectorField&) -> SparseVectorField& {
            // Writes back the value entry 2 already has. The call itself must mark the tree stale,
            // whether or not the data differs.
            f.setVector(2, VectorData(f[2])); return f; }},
        {"setVector float", [](SparseVectorField& f, SparseVectorField&) -> SparseVectorField& {
            f.setVector(2, P3(0, 10, 0), V3(0, 0, 1), 102); return f; }},
        {"setVector double", [](SparseVectorField& f, SparseVectorField&) -> SparseVectorField& {
            f.setVector(2, P3(0, 10, 0), V3d(0, 0, 1), 102); return f; }},
        {"resize to the same count", [](SparseVectorField& f, SparseVectorField&) -> SparseVectorField& {
            f.resize(3); return f; }},
        {"copy assignment", [](SparseVectorField& f, SparseVectorField& built) -> SparseVectorField& {
            built = f; return built; }},
        {"move assignment", [](SparseVectorField& f, SparseVectorField& built) -> SparseVectorField& {
            built = std::move(f); return built; }},
    };
    // clang-format on
    const std::function<void(SparseVectorField&)> edits[] = {
        [](SparseVectorField& f) { f[1].setPosition(P3(100, 100, 0)); },
        [](SparseVectorField& f) { (f.begin() + 1)->setPosition(P3(100, 100, 0)); },
        [](SparseVectorField& f) { (f.end() - 2)->setPosition(P3(100, 100, 0)); },
    };
    for (const Case& c : cases)
        for (const auto& edit : edits)
        {
            // Made anew for each combination, because the operations alter the field and move
            // assignment empties it.
            SparseVectorField field = threeEntries();
            // The target of the assignments: a field with a built tree of other positions.
            SparseVectorField built = threeEntries();
            ASSERT_EQ(built.findVectorAroundPosition(QPointF(6, 1)), 1u);
            ASSERT_EQ(field.findVectorAroundPosition(QPointF(6, 1)), 1u);
            // All three edits reach the entry at index 1; with three entries, end() - 2 is the
            // same element as begin() + 1.
            edit(field);
            // The tree still holds (10, 0) for entry 1, at squared distance 17, although the entry
            // itself is now at (100, 100).
            EXPECT_EQ(field.findVectorAroundPosition(QPointF(6, 1)), 1u) << c.name << ": the edit is not seen yet";
            EXPECT_FALSE(field.isKdTreeStale()) << c.name;

            SparseVectorField& result = c.operation(field, built);
            // For the two assignments the result is the target, whose tree was built over its own
            // old positions. Keeping that tree would give the old answer 1 on the next line.
            EXPECT_TRUE(result.isKdTreeStale()) << c.name;
            EXPECT_EQ(result.findVectorAroundPosition(QPointF(6, 1)), 0u) << c.name << ": the edit is seen";
            EXPECT_FALSE(result.isKdTreeStale()) << c.name;
        }
}

TEST(SparseVectorField, CopiesStartStaleAndBuildTheirOwnTree)
{
    SparseVectorField field = threeEntries();
    ASSERT_EQ(field.findVectorAroundPosition(QPointF(6, 1)), 1u);
    // Changed behind the tree's back, so source and copy hold the same entries and yet answer
    // differently: the copy builds from the current positions, while the source uses its earlier
    // tree.
    field[1].setPosition(P3(100, 100, 0));

    const SparseVectorField copy(field);
    EXPECT_TRUE(copy.isKdTreeStale());
    // The copy is const, so a query must be able to build the tree on a const object.
    EXPECT_EQ(copy.findVectorAroundPosition(QPointF(6, 1)), 0u);
    EXPECT_EQ(field.findVectorAroundPosition(QPointF(6, 1)), 1u) << "the source keeps its tree";

    // The polymorphic copy has to keep the concrete type, and it follows the same rule as the copy
    // constructor: same entries, no tree.
    const std::unique_ptr<Variant> variant = field.createCopy();
    const auto* made = dynamic_cast<const SparseVectorField*>(variant.get());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isKdTreeStale());
    EXPECT_EQ(entriesOf(*made), entriesOf(field));
    EXPECT_EQ(made->findVectorAroundPosition(QPointF(6, 1)), 0u);
    field.setVector(0, P3(-50, -50, 0), V3(0, 0, 0), 7);
    EXPECT_EQ(made->operator[](0), VectorData(P3(0, 0, 0), V3(1, 0, 0), 100)) << "the copy is independent";

    // Entry 0 was replaced just above, hence the identifier 7 expected in the moved-to field.
    SparseVectorField moved(std::move(field));
    EXPECT_TRUE(moved.isKdTreeStale());
    EXPECT_EQ(moved.getVectorCount(), 3u);
    EXPECT_EQ(moved[0].getIdentifier(), 7u);
    // Reading the source after the move is intended. The field promises more than the usual valid
    // but unspecified state: it is empty, answers queries with nothing and accepts new entries.
    EXPECT_EQ(field.getVectorCount(), 0u);
    EXPECT_EQ(field.findVectorAroundPosition(QPointF(6, 1)), std::nullopt);
    field.addVector(P3(5, 5, 0), V3(0, 0, 0), 1);
    EXPECT_EQ(field.findVectorAroundPosition(QPointF(6, 1)), 0u) << "a moved-from field is usable";
}

TEST(SparseVectorField, AssignmentToItselfChangesNothing)
{
    SparseVectorField field = threeEntries();
    ASSERT_EQ(field.findVectorAroundPosition(QPointF(6, 1)), 1u);
    const std::vector<VectorData> before = entriesOf(field);
    SparseVectorField& alias = field;
    field = alias;
    EXPECT_EQ(entriesOf(field), before);
    // Self-copy returns with the tree intact, unlike a real assignment, which leaves the target
    // stale.
    EXPECT_FALSE(field.isKdTreeStale());
    // A move that emptied the source after taking its list would lose the entries here, because
    // source and target are one object. Staleness is not checked after this step, only the list
    // and the answer.
    field = std::move(alias);
    EXPECT_EQ(entriesOf(field), before) << "moving into itself keeps the list";
    EXPECT_EQ(field.findVectorAroundPosition(QPointF(6, 1)), 1u);
}

TEST(SparseVectorField, ResizeAppendsZeroEntriesAndTruncates)
{
    SparseVectorField field;
    field.addVector(P3(1, 2, 3), V3(1, 1, 1), 11);
    field.addVector(P3(4, 5, 6), V3(2, 2, 2), 12);
    const std::vector<VectorData> first = entriesOf(field);
    // Building before each resize clears the stale flag, so the checks that follow show that
    // resize sets it, both when growing and when shrinking.
    field.buildKdTree();
    field.resize(5);
    EXPECT_TRUE(field.isKdTreeStale());
    ASSERT_EQ(field.getVectorCount(), 5u);
    EXPECT_EQ(field[0], first[0]);
    EXPECT_EQ(field[1], first[1]);
    for (unsigned long i = 2; i < 5; ++i)
    {
        EXPECT_EQ(field[i], VectorData()) << i;
        EXPECT_EQ(field[i].getLength(), 0.0f) << i;
    }
    field.buildKdTree();
    field.resize(1);
    EXPECT_TRUE(field.isKdTreeStale());
    ASSERT_EQ(field.getVectorCount(), 1u);
    EXPECT_EQ(field[0], first[0]);
    // Entry 1 was at exactly (4, 5) before the list was cut. A leftover tree would return index 1,
    // which is past the end of a list with one entry.
    EXPECT_EQ(field.findVectorAroundPosition(QPointF(4, 5)), 0u) << "no index beyond the list";
}

// Components given as double are rounded to the nearest float, and values far out of range become
// infinite. FLT_MAX * (1 + 2^-30) exceeds FLT_MAX by about 2^98, less than the 2^103 that is half
// the float spacing there, so it rounds back to FLT_MAX. 1e-50 lies below half of the smallest
// subnormal, 2^-149, and becomes zero.
TEST(SparseVectorField, DoubleComponentsBecomeTheNearestFloats)
{
    struct Case
    {
        V3d given;
        V3 stored;
    };
    // clang-format off
    const Case cases[] = {
        {V3d(0.1, 0.2, 0.3),                V3(0.1f, 0.2f, 0.3f)},
        {V3d(-1e300, 1e300, 0),             V3(-fInf, fInf, 0)},
        // Above FLT_MAX but nearer to it than to 2^128.
        {V3d(double(FLT_MAX) * (1 + 0x1p-30), -double(FLT_MAX) * (1 + 0x1p-30), 1),
                                            V3(FLT_MAX, -FLT_MAX, 1)},
        {V3d(dInf, -dInf, 2),                 V3(fInf, -fInf, 2)},
        {V3d(1e-50, -1e-50, 0x1p-149),      V3(0, -0.0f, 0x1p-149f)},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SparseVectorField field;
        field.addVector(P3(1, 2, 3), c.given, 4);
        // A placeholder for setVector to overwrite, so that both double overloads are checked
        // against the same expected entry.
        field.addVector(P3(0, 0, 0), V3(0, 0, 0), 0);
        field.setVector(1, P3(1, 2, 3), c.given, 4);
        const VectorData expected(P3(1, 2, 3), c.stored, 4);
        EXPECT_EQ(field[0], expected) << c.given.x;
        EXPECT_EQ(field[1], expected) << c.given.x;
    }
    // Kept out of the table because NaN is unequal to itself, so an equality check against an
    // expected entry could not succeed.
    SparseVectorField field;
    field.addVector(P3(0, 0, 0), V3d(dNaN, 0, 0), 0);
    EXPECT_TRUE(std::isnan(field[0].getComponents().x));
    EXPECT_TRUE(std::isnan(field[0].getLength()));
}

TEST(SparseVectorField, WholeEntriesAreCopiedAsTheyAre)
{
    SparseVectorField field = threeEntries();
    VectorData entry(P3(7, 8, 9), V3(1, 2, 2), 42);
    field.setVector(0, entry);
    field.addVector(entry);
    EXPECT_EQ(field[0], entry);
    EXPECT_EQ(field[3], entry);
    EXPECT_EQ(field[0].getLength(), 3.0f);
    const SparseVectorField& constField = field;
    // The address of the last element equals end() - 1, which ties the subscript operator and the
    // iterators to the same storage; neither works on a copy.
    EXPECT_EQ(&constField[3], constField.end() - 1);
    EXPECT_EQ(&constField[0], constField.begin());
}

// The rectangle is the union of the rectangles that the single vectors span. In "ends and starts"
// the vectors run from (0, 0) to (5, -1) and from (-3, 2) to (-2, 8), so x covers -3 to 5 and y
// covers -1 to 8, giving 8 by 9. Width and height as integers drop the fraction: 2.9 becomes 2 and
// 0.9 becomes 0. A NaN extent becomes 0.
TEST(SparseVectorField, DataRectangleCoversEveryVectorFromStartToEnd)
{
    struct Case
    {
        const char* name;
        std::vector<VectorData> entries;
        QRectF rect;
        std::int64_t width;
        std::int64_t height;
    };
    const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    // clang-format off
    const Case cases[] = {
        {"one entry", {VectorData(P3(2, 3, 0), V3(-4, 1, 0), 0)}, QRectF(-2, 3, 4, 1), 4, 1},
        {"2.9 wide", {VectorData(P3(0, 0, 0), V3(2.9f, 0.9f, 0), 0)},
            QRectF(0, 0, double(2.9f), double(0.9f)), 2, 0},
        {"ends and starts", {VectorData(P3(0, 0, 0), V3(5, -1, 0), 0), VectorData(P3(-3, 2, 0), V3(1, 6, 0), 1),
                             VectorData(P3(1, 1, 7), V3(0, 0, 0), 2)},
            QRectF(-3, -1, 8, 9), 8, 9},
        // Ends beyond the float range: the width saturates instead of overflowing.
        {"infinite end", {VectorData(P3(FLT_MAX, 0, 0), V3(FLT_MAX, 0, 0), 0), VectorData(P3(0, 0, 0), V3(0, 1, 0), 1)},
            QRectF(0, 0, dInf, 1), largest, 1},
        {"NaN position", {VectorData(P3(fNaN, fNaN, 0), V3(0, 0, 0), 0)}, QRectF(dNaN, dNaN, dNaN, dNaN), 0, 0},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SparseVectorField field;
        for (const VectorData& entry : c.entries)
            field.addVector(entry);
        const QRectF rect = field.getDataRect();
        // Treats two NaNs as equal, which the NaN case needs, and is otherwise exact, which also
        // lets infinite widths match.
        const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
        EXPECT_TRUE(same(rect.left(), c.rect.left()) && same(rect.top(), c.rect.top()) &&
                    same(rect.width(), c.rect.width()) && same(rect.height(), c.rect.height()))
            << c.name << ": " << rect.left() << ", " << rect.top() << ", " << rect.width() << ", " << rect.height();
        EXPECT_EQ(field.getWidth(), c.width) << c.name;
        EXPECT_EQ(field.getHeight(), c.height) << c.name;
    }
}

TEST(SparseVectorField, NonFinitePositionsAreNeverFoundAndDoNotHarmTheTree)
{
    struct Case
    {
        const char* name;
        float x;
        float y;
    };
    const Case kinds[] = {{"NaN x", fNaN, 0}, {"NaN y", 0, fNaN}, {"+inf", fInf, 1}, {"-inf", -fInf, -fInf}};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> position(-100.0f, 100.0f);
    SparseVectorField field;
    // Enough non-finite entries of each kind to fill several leaves of the tree.
    for (int i = 0; i < 400; ++i)
    {
        const Case& kind = kinds[i % 4];
        // Finite entries are mixed in between, 134 of them against 100 of each non-finite kind.
        // List index and identifier therefore drift apart, and the result has to be looked up in
        // the list and not by i.
        field.addVector(P3(kind.x, kind.y, 0), V3(0, 0, 0), i);
        if (i % 3 == 0)
            field.addVector(P3(position(random), position(random), 0), V3(0, 0, 0), i);
    }
    const std::vector<VectorData> entries = entriesOf(field);
    for (int q = 0; q < 100; ++q)
    {
        const QPointF point(position(random), position(random));
        const std::optional<std::uint64_t> found = field.findVectorAroundPosition(point);
        ASSERT_TRUE(found.has_value());
        EXPECT_TRUE(std::isfinite(entries[*found].getPosition().x) && std::isfinite(entries[*found].getPosition().y));
        EXPECT_EQ(squaredDistance(entries[*found], point), *bruteForceNearest(entries, point));
    }

    for (const Case& kind : kinds)
    {
        // With no finite entry at all the answer is empty, the same as for an empty field,
        // although the list holds 30 entries.
        SparseVectorField onlyNonFinite;
        for (int i = 0; i < 30; ++i)
            onlyNonFinite.addVector(P3(kind.x, kind.y, 0), V3(0, 0, 0), i);
        EXPECT_EQ(onlyNonFinite.findVectorAroundPosition(QPointF(0, 0)), std::nullopt) << kind.name;
    }
}

TEST(SparseVectorField, QueriesOutsideTheFiniteRange)
{
    SparseVectorField field = threeEntries();
    // A query with a NaN or infinite coordinate has no meaningful nearest entry and gives an empty
    // result, even though the field has finite entries.
    for (const QPointF& query : {QPointF(dNaN, 0), QPointF(0, dNaN), QPointF(dInf, 0), QPointF(0, -dInf)})
        EXPECT_EQ(field.findVectorAroundPosition(query), std::nullopt) << query.x() << ", " << query.y();

    // Squared distances overflow to infinity here; seen from so far away every entry is
    // equally near in double precision, and one of them is still found.
    for (const QPointF& query : {QPointF(1e200, 0), QPointF(0, -1e300), QPointF(-1e300, 1e300)})
    {
        const std::optional<std::uint64_t> found = field.findVectorAroundPosition(query);
        ASSERT_TRUE(found.has_value()) << query.x() << ", " << query.y();
        EXPECT_LT(*found, 3u);
    }
}

TEST(SparseVectorField, IsATopLevelDataObjectWithoutAttributes)
{
    const SparseVectorField field = threeEntries();
    // Looked at through the base class, so the checks cover the overrides that generic code would
    // reach.
    const Variant& variant = field;
    EXPECT_EQ(variant.getTypeIdentifier(), QStringLiteral("SparseVectorField"));
    const GlobalAndFrameAttributes attributes = variant.getAllAttributes();
    EXPECT_TRUE(attributes.globalAttributes.isEmpty());
    EXPECT_TRUE(attributes.frameAttributes.empty());
    EXPECT_TRUE(attributes.frameScalesX.empty());
    EXPECT_TRUE(attributes.frameScalesY.empty());
    EXPECT_TRUE(attributes.frameScalesZ.empty());
    EXPECT_TRUE(attributes.frameScalesI.empty());
}

namespace
{
//! A tree whose index making can be made to fail, as an allocation failure would.
class FailingKdTree : public SparseVectorKdTree
{
public:
    // Public so that a test can switch failure on between two builds of the same tree.
    bool fail = false;

protected:
    // Replaces the step of a build that makes the index. Throwing here interrupts the build
    // midway, after the new points have been handed over.
    std::shared_ptr<SparseVectorKdTreeIndexHolder> makeIndex(const std::vector<Point>& points) const override
    {
        if (fail)
            throw std::bad_alloc();
        return SparseVectorKdTree::makeIndex(points);
    }
};
} // namespace

TEST(SparseVectorKdTree, AFailedBuildKeepsThePreviousPointsAndIndex)
{
    FailingKdTree tree;
    EXPECT_EQ(tree.findNearest(QPointF(0, 0)), std::nullopt) << "nothing before the first build";
    std::vector<SparseVectorKdTree::Point> points;
    // The points are (i, i mod 7) with identifiers 1000 + i. The last is (49, 0), since 49 is a
    // multiple of 7, so it is 0.2 away from the query (49.2, 0) and 1049 is expected. The tree
    // returns the stored identifier, not a position in the list.
    for (std::uint64_t i = 0; i < 50; ++i)
        points.push_back({double(i), double(i % 7), 1000 + i});
    tree.build(points);
    EXPECT_EQ(tree.findNearest(QPointF(49.2, 0)), 1049u);

    tree.fail = true;
    EXPECT_THROW(tree.build({{-5.0, -5.0, 1}}), std::bad_alloc);
    // The index still runs over the 50 points it was made for.
    EXPECT_EQ(tree.findNearest(QPointF(49.2, 0)), 1049u);
    // The failed build brought a point at exactly (-5, -5) with identifier 1. Getting 1000, the
    // point at (0, 0), shows that nothing of it was taken over.
    EXPECT_EQ(tree.findNearest(QPointF(-5, -5)), 1000u);

    tree.fail = false;
    tree.build({{-5.0, -5.0, 1}});
    EXPECT_EQ(tree.findNearest(QPointF(49.2, 0)), 1u);
    // Building from no points is allowed and discards the earlier index, so the tree is back to
    // finding nothing.
    tree.build({});
    EXPECT_EQ(tree.findNearest(QPointF(0, 0)), std::nullopt);
}

TEST(SparseVectorField, CopiesAndAssignmentsHoldTheSourceStill)
{
    // The writer switches the field between two lists by assignment; every copy made
    // meanwhile must be one of the two lists, never a mixture or a torn vector.
    SparseVectorField small;
    // The lists differ in length and in identifier, 40 entries with 1 against 900 with 2, so a
    // copy that took its length from one and its entries from the other is recognised.
    SparseVectorField large;
    for (int i = 0; i < 40; ++i)
        small.addVector(P3(float(i), 0, 0), V3(1, 0, 0), 1);
    for (int i = 0; i < 900; ++i)
        large.addVector(P3(0, float(i), 0), V3(0, 1, 0), 2);
    SparseVectorField shared = small;
    // The count selects the identifier that the entries must carry; a count other than 40 or 900
    // is rejected before the entries are looked at.
    const auto isOneOfTheLists = [](const SparseVectorField& copy) {
        const std::uint64_t count = copy.getVectorCount();
        const unsigned long long id = count == 40 ? 1 : 2;
        if (count != 40 && count != 900)
            return false;
        for (const VectorData& entry : copy)
            if (entry.getIdentifier() != id)
                return false;
        return true;
    };
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i)
        {
            // Alternates copy assignment with move assignment from a temporary, so both kinds of
            // write run against the readers.
            if (i % 2 == 0)
                shared = large;
            else
                shared = SparseVectorField(small);
        }
    });
    int bad = 0;
    SparseVectorField target;
    for (int i = 0; i < 1000; ++i)
    {
        // Each round reads the shared field in three ways: copy construction, copy assignment, and
        // a temporary copy that is then moved into the target. The results are private to this
        // thread, so they can be examined without locking.
        const SparseVectorField copy(shared);
        bad += isOneOfTheLists(copy) ? 0 : 1;
        target = shared;
        bad += isOneOfTheLists(target) ? 0 : 1;
        target = SparseVectorField(shared);
        bad += isOneOfTheLists(target) ? 0 : 1;
    }
    // Has to come before the join, because the writer loops until it sees the flag.
    stop = true;
    writer.join();
    EXPECT_EQ(bad, 0);
}

TEST(SparseVectorField, CrossedAssignmentsAndConcurrentQueriesFinish)
{
    SparseVectorField a;
    for (int i = 0; i < 2000; ++i)
        a.addVector(P3(float(i), 0, 0), V3(0, 0, 0), i);
    SparseVectorField b = a;
    // Makes the two lists differ, 2000 entries against 2001, so the first assignment has something
    // to change.
    b.addVector(P3(6, 1, 0), V3(0, 0, 0), 3);
    // Each assignment takes both locks together, so two threads assigning in opposite
    // directions cannot each hold one lock and wait for the other.
    std::atomic<int> ready{0};
    // The counter is a starting gate: each thread announces itself and spins until both have
    // arrived, so that the assignments overlap. It relies on two threads being started; with one
    // it would spin forever.
    const auto assignRepeatedly = [&ready](SparseVectorField& target, const SparseVectorField& source) {
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        for (int i = 0; i < 1000; ++i)
            target = source;
    };
    // std::thread copies its arguments, so the reference wrappers are needed for the threads to
    // work on a and b themselves.
    std::thread forward(assignRepeatedly, std::ref(a), std::cref(b));
    std::thread backward(assignRepeatedly, std::ref(b), std::cref(a));
    forward.join();
    backward.join();
    // Whichever assignment finishes last makes its target equal to its source, and nothing changes
    // afterwards, so the lists must agree regardless of timing.
    EXPECT_EQ(entriesOf(a), entriesOf(b));

    // Queries on a stale field from several threads: one rebuild at a time, each answer exact.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> position(-50.0f, 50.0f);
    SparseVectorField field;
    for (int i = 0; i < 3000; ++i)
        field.addVector(P3(position(random), position(random), 0), V3(0, 0, 0), i);
    // Taken before the readers start, and without a query, so the tree is still stale when the
    // threads make their first queries.
    const std::vector<VectorData> entries = entriesOf(field);
    const SparseVectorField& constField = field;
    std::vector<std::thread> readers;
    // One slot for each thread, so the counters need no synchronisation. They are read only after
    // all the readers have been joined.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            // Each thread has its own generator, as a shared one would be a data race. The seeds
            // differ, so the threads ask different questions.
            std::mt19937 own(100 + t);
            std::uniform_real_distribution<double> query(-60.0, 60.0);
            for (int q = 0; q < 300; ++q)
            {
                const QPointF point(query(own), query(own));
                const std::optional<std::uint64_t> found = constField.findVectorAroundPosition(point);
                if (!found || squaredDistance(entries[*found], point) != *bruteForceNearest(entries, point))
                    ++wrong[t];
            }
        });
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}
