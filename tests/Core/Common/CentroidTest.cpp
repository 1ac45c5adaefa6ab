/*
 * Checks the centroid of 2D and 3D points, either as a plain mean when no weights are given or as
 * the weighted sum divided by the sum of the weights. Any weights given must match the points in
 * number.
 */
#include "Core/Common/Centroid.h"
#include "Core/Common/Exception.h"

#include "ThrownMessage.h"
#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

#include <vector>

using Math::Point2T;
using Math::Point3T;

namespace
{
TEST(Centroid, MeanAndWeightedMean)
{
    struct Case
    {
        std::vector<Point2T<double>> points;
        std::vector<double> weights;
        Point2T<double> expected;
    };
    // With weights 1 and 3 the second case gives x = (0 + 6) / 4 = 1.5 and y = 12 / 4 = 3.
    // Negative weights are allowed: the last case gives x = (-1 + 6 + 5) / 2 = 5.
    const Case cases[] = {
        {{{0, 0}, {2, 4}}, {}, {1, 2}},
        {{{0, 0}, {2, 4}}, {1, 3}, {1.5, 3}},
        {{}, {}, {0, 0}},
        {{{5, 5}, {1, 1}, {2, 2}}, {0, 0, 0}, {0, 0}},
        // Weights adding up to exactly zero: the weighted sum comes back undivided.
        {{{1, 1}, {3, 3}}, {1, -1}, {-2, -2}},
        {{{1, 2}, {3, 4}, {5, 9}}, {-1, 2, 1}, {5, 7.5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RTE::ComputeCentroid2d(c.points, c.weights), c.expected);

    const std::vector<Point3T<double>> points{{0, 0, 0}, {2, 4, 6}, {4, 2, 0}};
    EXPECT_EQ(RTE::ComputeCentroid3d(points, {}), Point3T<double>(2, 2, 2));
    EXPECT_EQ(RTE::ComputeCentroid3d(points, {2, 1, 1}), Point3T<double>(1.5, 1.5, 1.5));
    // The weights cancel, so the result is the bare difference of the two points.
    EXPECT_EQ(RTE::ComputeCentroid3d({{1, 2, 3}, {3, 2, 1}}, {1, -1}), Point3T<double>(-2, 0, 2));
}

// Weights without points are refused as well; only an empty weight list stands for no weighting.
TEST(Centroid, WeightsMustMatchThePoints)
{
    const QString message = QStringLiteral("Size of points and weights not identical");
    using TestSupport::thrownMessage;
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { RTE::ComputeCentroid2d({{0, 0}, {1, 1}}, {1}); }), message);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { RTE::ComputeCentroid2d({}, {1}); }), message);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { RTE::ComputeCentroid3d({{0, 0, 0}}, {1, 2}); }), message);
}
} // namespace
