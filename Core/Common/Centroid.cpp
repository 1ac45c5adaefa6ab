/*
 * Averages points through one template that serves both the 2-D and the 3-D function, walking the
 * coordinates by member pointer. An empty weight list selects the plain mean.
 */
#include "Core/Common/Centroid.h"

#include "Core/Common/Exception.h"
#include "Core/Common/GeometryAxes.h"

namespace RTE
{
namespace
{
template <typename P>
P centroid(const std::vector<P>& points, const std::vector<double>& weights)
{
    RTE_VERIFY(weights.empty() || weights.size() == points.size(),
               QStringLiteral("Size of points and weights not identical"));
    constexpr auto coordinates = Math::Axes::coordinates<P>;
    // The accumulation relies on the default point having zero coordinates.
    P sum;
    double divisor = 0.0;
    if (weights.empty())
    {
        for (const P& point : points)
            for (auto c : coordinates)
                sum.*c += point.*c;
        divisor = static_cast<double>(points.size());
    }
    else
    {
        for (std::size_t i = 0; i < points.size(); ++i)
        {
            // Values 0 and 10 with weights 1 and 3 add up to 30 over a divisor of 4, giving 7.5.
            for (auto c : coordinates)
                sum.*c += points[i].*c * weights[i];
            divisor += weights[i];
        }
    }
    // Weights such as 1 and -1 cancel out, and dividing by their sum would give infinities or NaN.
    if (divisor != 0.0)
        for (auto c : coordinates)
            sum.*c /= divisor;
    return sum;
}
} // namespace

Math::Point2T<double> ComputeCentroid2d(const std::vector<Math::Point2T<double>>& points,
                                        const std::vector<double>& weights)
{
    return centroid(points, weights);
}

Math::Point3T<double> ComputeCentroid3d(const std::vector<Math::Point3T<double>>& points,
                                        const std::vector<double>& weights)
{
    return centroid(points, weights);
}
} // namespace RTE
