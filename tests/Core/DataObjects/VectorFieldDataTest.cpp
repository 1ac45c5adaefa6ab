/*
 * Tests the storage of one set of vectors: row-major float planes for Vx, Vy and optionally Vz,
 * either owned or borrowed from the caller. The copy and move tests fill objects with values made
 * from the positions and compare the vectors read back, so misplaced or partly copied elements
 * show up. Copies refuse a target of another shape, a move into an owner hands over the planes,
 * and a move into a view writes into the borrowed memory. Positions out of range end the process,
 * so they are checked in child processes.
 */
#include "Core/DataObjects/VectorFieldData.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "SizeComparison.h"
#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;
using V = Math::Vector3T<float>;
using P = Math::Point2T<unsigned int>;
using S = Math::Size2T<unsigned int>;

namespace
{
//! Sets every vector of the object to a value made from its position and a seed.
void fill(VectorFieldData& data, float seed)
{
    // With seed 1 the position (2, 1) gets (3, 11, 301). Each component depends on the position in
    // its own way, so swapped coordinates or planes change the values.
    for (unsigned int y = 0; y < data.GetHeight(); ++y)
        for (unsigned int x = 0; x < data.GetWidth(); ++x)
            data.SetVector(x, y, V(seed + x, seed + 10 * y, seed + 100 * (x + y)));
}

std::vector<V> vectorsOf(const VectorFieldData& data)
{
    std::vector<V> vectors;
    for (unsigned int y = 0; y < data.GetHeight(); ++y)
        for (unsigned int x = 0; x < data.GetWidth(); ++x)
            vectors.push_back(data.GetVector(x, y));
    return vectors;
}
} // namespace

TEST(VectorFieldData, OwningObjectsStartAtZeroAndKeepRowMajorPlanes)
{
    // Zeroed planes are expected for both values of the flag.
    for (const bool zeroFill : {true, false})
    {
        VectorFieldData flat(3, 2, 16, 16, false, zeroFill);
        EXPECT_TRUE(flat.HasOwnerShip());
        EXPECT_FALSE(flat.HasVz());
        // A missing Vz is a null plane, so code that indexes it has to check first. GetVector()
        // reads it as 0, even after a 3 was written.
        EXPECT_EQ(flat.GetRawPointer(tVectorComponent::Vz), nullptr);
        for (const V& v : vectorsOf(flat))
            EXPECT_EQ(v, V(0, 0, 0));
        flat.SetVector(1, 1, V(1, 2, 3));
        EXPECT_EQ(flat.GetVector(1, 1), V(1, 2, 0));

        VectorFieldData full(S(3, 2), 1, 1, true, zeroFill);
        EXPECT_EQ(full.GetRawPointer(tVectorComponent::Vz)[5], 0.0f);
        full.SetVector(P(2, 1), V(4, 5, 6));
        // Element (2, 1) of a width of 3 lies at index 5 of every plane.
        EXPECT_EQ(full.GetRawPointer(tVectorComponent::Vx)[5], 4.0f);
        EXPECT_EQ(full.GetRawPointer(tVectorComponent::Vy)[5], 5.0f);
        EXPECT_EQ(full.GetRawPointer(tVectorComponent::Vz)[5], 6.0f);
        EXPECT_EQ(full(2, 1), V(4, 5, 6));
        EXPECT_EQ(full(P(2, 1)), V(4, 5, 6));
        EXPECT_EQ(full[P(2, 1)], V(4, 5, 6));
    }
}

TEST(VectorFieldData, OffsetsAndPixelPositions)
{
    // Unequal sides tell x from y: (2, 1) lies at 1 * 5 + 2 = 7, while swapped coordinates would
    // give 11.
    const VectorFieldData wide(5, 2, 1, 1, false, true);
    EXPECT_EQ(wide.GetArrayOffset(2, 1), 7u);
    EXPECT_EQ(wide.GetArrayOffset(P(2, 1)), 7u);
    EXPECT_TRUE(wide.IsValidPosition(4, 1));
    EXPECT_FALSE(wide.IsValidPosition(5, 1));
    EXPECT_FALSE(wide.IsValidPosition(P(0, 2)));

    // The pixel is the middle of the grid cell, with the half rounded down: a grid of 7 by 5 at
    // (2, 3) gives 2 * 7 + 3 = 17 and 3 * 5 + 2 = 17. A grid of 1 adds nothing.
    const struct
    {
        unsigned int gridX, gridY;
        P grid;
        P pixel;
    } cases[] = {
        {16, 16, P(0, 0), P(8, 8)},
        {7, 5, P(2, 3), P(17, 17)},
        {1, 1, P(3, 2), P(3, 2)},
        {2, 3, P(1, 1), P(3, 4)},
    };
    for (const auto& c : cases)
    {
        const VectorFieldData data(4, 4, c.gridX, c.gridY, true, true);
        EXPECT_EQ(data.GetPixelPos(c.grid.x, c.grid.y), c.pixel) << c.gridX << "x" << c.gridY;
        EXPECT_EQ(data.GetPixelPos(c.grid), c.pixel) << c.gridX << "x" << c.gridY;
    }
}

TEST(VectorFieldData, RefusedConstructionAndComponents)
{
    float vx[6] = {}, vy[6] = {}, vz[6] = {};
    // Planes are checked before the grid: a null Vx with a grid x of 0 reports Vx. A null Vz is no
    // error but means two components, so the last case fails on its grid alone.
    const struct
    {
        const char* name;
        std::function<void()> make;
        const char* message;
    } cases[] = {
        {"owning, grid x 0", [] { VectorFieldData(3, 2, 0, 4, true, true); }, "Invalid grid."},
        {"owning, grid y 0", [] { VectorFieldData(S(3, 2), 4, 0, false, true); }, "Invalid grid."},
        {"null Vx before the grid", [&] { VectorFieldData(S(3, 2), 0, 4, nullptr, vy, vz); }, "Invalid Vx plane."},
        {"null Vy", [&] { VectorFieldData(S(3, 2), 4, 4, vx, nullptr, vz); }, "Invalid Vy plane."},
        {"borrowing, grid y 0", [&] { VectorFieldData(S(3, 2), 4, 0, vx, vy, nullptr); }, "Invalid grid."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(c.make), c.message) << c.name;

    const VectorFieldData data(2, 2, 1, 1, true, true);
    // Codes 3 and -1 name no component and raise an exception, unlike a valid code whose plane is
    // missing, which returns null.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { data.GetRawPointer(static_cast<tVectorComponent>(3)); }),
              "Invalid component type");
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { data.GetRawPointer(static_cast<tVectorComponent>(-1)); }),
              "Invalid component type");
}

TEST(VectorFieldData, BorrowedPlanesAreWrittenInPlace)
{
    float vx[6] = {}, vy[6] = {}, vz[6] = {};
    // The view writes to the caller's arrays, which must outlive it. They need 3 * 2 = 6 elements
    // each; (2, 1) lands at index 5 and (0, 1) at index 3.
    VectorFieldData flat(S(3, 2), 8, 4, vx, vy, nullptr);
    EXPECT_FALSE(flat.HasOwnerShip());
    EXPECT_FALSE(flat.HasVz());
    flat.SetVector(2, 1, V(1, 2, 3));
    EXPECT_EQ(vx[5], 1.0f);
    EXPECT_EQ(vy[5], 2.0f);
    EXPECT_EQ(flat.GetRawPointer(tVectorComponent::Vx), vx);

    VectorFieldData full(S(3, 2), 8, 4, vx, vy, vz);
    EXPECT_TRUE(full.HasVz());
    full.SetVector(0, 1, V(7, 8, 9));
    EXPECT_EQ(vz[3], 9.0f);

    // A copy of a view owns its planes: later changes stay apart.
    VectorFieldData copy(full);
    EXPECT_TRUE(copy.HasOwnerShip());
    EXPECT_EQ(copy.GetGridX(), 8u);
    EXPECT_EQ(copy.GetGridY(), 4u);
    EXPECT_EQ(vectorsOf(copy), vectorsOf(full));
    copy.SetVector(0, 1, V(0, 0, 0));
    EXPECT_EQ(vz[3], 9.0f);
}

TEST(VectorFieldData, CopiesCheckSizeThenComponents)
{
    const struct
    {
        const char* name;
        VectorFieldData source;
        VectorFieldData target;
        const char* message;
    } cases[] = {
        {"4x4 onto 4x5", VectorFieldData(4, 4, 1, 1, true, true), VectorFieldData(4, 5, 1, 1, true, true),
         "Source and destination have different sizes."},
        {"size before components", VectorFieldData(4, 4, 1, 1, true, true), VectorFieldData(5, 4, 1, 1, false, true),
         "Source and destination have different sizes."},
        {"3C onto 2C", VectorFieldData(4, 4, 1, 1, true, true), VectorFieldData(4, 4, 1, 1, false, true),
         "Source and destination have different number of vector components."},
        {"2C onto 3C", VectorFieldData(4, 4, 1, 1, false, true), VectorFieldData(4, 4, 1, 1, true, true),
         "Source and destination have different number of vector components."},
    };
    for (const auto& c : cases)
    {
        VectorFieldData source = c.source;
        fill(source, 1);
        VectorFieldData target = c.target;
        // The seed differs from the source's, so a copy that wrote some elements before refusing
        // would show in the comparison.
        fill(target, 50);
        const std::vector<V> before = vectorsOf(target);
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { target = source; }), c.message) << c.name;
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { target.DeepCopyFrom(source); }), c.message) << c.name;
        EXPECT_EQ(vectorsOf(target), before) << c.name;
    }
}

TEST(VectorFieldData, DeepCopyKeepsTheGridAndAssignmentTakesIt)
{
    VectorFieldData source(3, 2, 7, 5, true, true);
    fill(source, 1);
    VectorFieldData target(3, 2, 16, 8, true, true);
    // DeepCopyFrom() transfers the vectors alone, while the assignment below also replaces the
    // grid of 16 by 8 with 7 by 5.
    target.DeepCopyFrom(source);
    EXPECT_EQ(vectorsOf(target), vectorsOf(source));
    EXPECT_EQ(target.GetGridX(), 16u);
    EXPECT_EQ(target.GetGridY(), 8u);

    VectorFieldData assigned(3, 2, 16, 8, true, true);
    assigned = source;
    EXPECT_EQ(vectorsOf(assigned), vectorsOf(source));
    EXPECT_EQ(assigned.GetGridX(), 7u);
    EXPECT_EQ(assigned.GetGridY(), 5u);

    const std::vector<V> own = vectorsOf(assigned);
    auto& self = assigned;
    // Both ways of copying must cope with the source being the target itself.
    assigned = self;
    assigned.DeepCopyFrom(self);
    EXPECT_EQ(vectorsOf(assigned), own);

    // A 0 grid is taken without complaint once the object exists.
    assigned.SetGrid(0, 3);
    EXPECT_EQ(assigned.GetGridX(), 0u);
    EXPECT_EQ(assigned.GetGridY(), 3u);
}

TEST(VectorFieldData, MovesTakeOverOrWriteIntoBorrowedPlanes)
{
    float vx[6] = {}, vy[6] = {}, vz[6] = {};
    VectorFieldData view(S(3, 2), 4, 4, vx, vy, vz);
    VectorFieldData source(3, 2, 9, 9, true, true);
    fill(source, 1);
    const std::vector<V> values = vectorsOf(source);

    // The view can't take over the planes without losing its tie to the arrays, so the values are
    // copied into them. It keeps its own grid of 4, and the source stays intact for the next move.
    view = std::move(source);
    EXPECT_FALSE(view.HasOwnerShip());
    EXPECT_EQ(view.GetRawPointer(tVectorComponent::Vx), vx);
    EXPECT_EQ(vectorsOf(view), values);
    EXPECT_EQ(vy[4], values[4].y);
    EXPECT_EQ(view.GetGridX(), 4u);
    EXPECT_EQ(source.GetWidth(), 3u);
    EXPECT_EQ(vectorsOf(source), values);

    VectorFieldData owner(5, 5, 2, 2, false, true);
    // Remembered before the move, because the source gives up its pointers; finding the same
    // address in the owner proves that nothing was copied.
    const float* planeOfSource = source.GetRawPointer(tVectorComponent::Vy);
    // An owning target accepts another size and number of components here, 3 by 2 with Vz in place
    // of 5 by 5 without, which a copy would refuse.
    owner = std::move(source);
    EXPECT_EQ(owner.GetSize(), S(3, 2));
    EXPECT_TRUE(owner.HasVz());
    EXPECT_EQ(owner.GetGridX(), 9u);
    EXPECT_EQ(owner.GetRawPointer(tVectorComponent::Vy), planeOfSource);
    EXPECT_EQ(vectorsOf(owner), values);
    EXPECT_EQ(source.GetSize(), S(0, 0));
    EXPECT_EQ(source.GetRawPointer(tVectorComponent::Vx), nullptr);

    VectorFieldData moved(std::move(owner));
    EXPECT_EQ(vectorsOf(moved), values);
    EXPECT_EQ(owner.GetSize(), S(0, 0));
    EXPECT_EQ(owner.GetGridX(), 9u);
    // An emptied object keeps its grid and still reports Vz although the plane is gone, so HasVz()
    // alone doesn't promise a usable pointer after a move.
    EXPECT_TRUE(owner.HasVz());
    EXPECT_EQ(owner.GetRawPointer(tVectorComponent::Vz), nullptr);
}

namespace
{
struct PositionCheck
{
    const char* name;
    std::function<void()> access;
    const char* expected;
};

// GoogleTest finds this by the argument's namespace and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const PositionCheck& c, std::ostream* os)
{
    *os << c.name;
}

class VectorFieldDataDeathTest : public testing::TestWithParam<PositionCheck>
{
};

// Built on first use, so the captureless lambdas of the table can share it and each child process
// makes its own.
VectorFieldData& probe()
{
    static VectorFieldData data(3, 2, 1, 1, true, true);
    return data;
}
} // namespace

TEST_P(VectorFieldDataDeathTest, EndsTheProcess)
{
    // The threadsafe style starts the test binary anew for the child instead of continuing from a
    // bare fork, which matters if other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(GetParam().access(), GetParam().expected);
}

// The positions lie just past the edge of 3 by 2. Column 3 of row 0 would still be index 3 of the
// 6 elements, so only a check of the position itself can catch it. (3, 2) breaks both limits and
// must report the column. The last argument turns the names into test names, which have to be
// unique.
INSTANTIATE_TEST_SUITE_P(
    Positions, VectorFieldDataDeathTest,
    testing::Values(PositionCheck{"GetVectorColumn", [] { probe().GetVector(3, 0); }, "GetVector: 'x < m_size.Width'"},
                    PositionCheck{"GetVectorRow", [] { probe().GetVector(P(0, 2)); }, "GetVector: 'y < m_size.Height'"},
                    PositionCheck{"OperatorColumnFirst", [] { probe()(3, 2); }, "'x < m_size.Width'"},
                    PositionCheck{"SetVectorRow", [] { probe().SetVector(0, 2, V(1, 1, 1)); },
                                  "SetVector: 'y < m_size.Height'"}),
    [](const testing::TestParamInfo<PositionCheck>& info) { return std::string(info.param.name); });
