/*
 * Estimates a value inside one grid cell whose corners may be partly invalid. The number and
 * position of valid corners pick the formula; the awkward patterns build a 3x3 node grid and reuse
 * the plain bilinear formula on one quadrant of it.
 */
#include "Core/Common/BilinearInterpolation.h"

namespace Interpolation
{
namespace
{
// The four weights add up to 1: fx = 0.25 and fy = 0.5 give 0.375, 0.125, 0.375 and 0.125 in
// argument order.
double bilinear(double fx, double fy, double v00, double v10, double v01, double v11)
{
    return v00 * (1 - fx) * (1 - fy) + v10 * fx * (1 - fy) + v01 * (1 - fx) * fy + v11 * fx * fy;
}

double linear(double f, double a, double b)
{
    return a * (1 - f) + b * f;
}

// Midpoint of an edge: the mean of its valid corners, or the centre value when neither is valid.
double edgeMidpoint(double a, bool validA, double b, bool validB, double center)
{
    if (validA && validB)
        return (a + b) * 0.5;
    if (validA)
        return a;
    if (validB)
        return b;
    return center;
}
} // namespace

bool BilinearInterpolationGetMaskedValue(double fx, double fy, double value00, double value10, double value01,
                                         double value11, bool valid00, bool valid10, bool valid01, bool valid11,
                                         double& value)
{
    const bool right = fx >= 0.5;
    const bool top = fy >= 0.5;
    const double values[2][2] = {{value00, value10}, {value01, value11}}; // [y][x]
    const bool valid[2][2] = {{valid00, valid10}, {valid01, valid11}};
    const int count = int(valid00) + int(valid10) + int(valid01) + int(valid11);

    // With no valid corner the raw corner values still go into the formula; the caller learns of
    // it from the false result.
    if (count == 0 || count == 4)
        value = bilinear(fx, fy, value00, value10, value01, value11);
    else if (count == 1)
        value = valid00 ? value00 : valid10 ? value10 : valid01 ? value01 : value11;
    else if (count == 2 && valid00 && valid10)
        value = linear(fx, value00, value10);
    else if (count == 2 && valid01 && valid11)
        value = linear(fx, value01, value11);
    else if (count == 2 && valid00 && valid01)
        value = linear(fy, value00, value01);
    else if (count == 2 && valid10 && valid11)
        value = linear(fy, value10, value11);
    else
    {
        // Two diagonal or three valid corners: refine the cell into four quadrants.
        double center = 0.0;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                if (valid[j][i])
                    center += values[j][i];
        // Only counts of two and three reach this point, so corners 3, 6 and 9 give 18 / 3 = 6.
        center = count == 3 ? center / 3 : center * 0.5;

        double nodes[3][3]; // [y][x] over corners, edge midpoints and centre
        // Corners sit at the even indices; an invalid one takes the centre value, so its own
        // number never enters the result.
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                nodes[2 * j][2 * i] = valid[j][i] ? values[j][i] : center;
        for (int j = 0; j < 2; ++j) // bottom and top edges
            nodes[2 * j][1] = edgeMidpoint(values[j][0], valid[j][0], values[j][1], valid[j][1], center);
        for (int i = 0; i < 2; ++i) // left and right edges
            nodes[1][2 * i] = edgeMidpoint(values[0][i], valid[0][i], values[1][i], valid[1][i], center);
        nodes[1][1] = center;

        // Stretches the position to 0..1 within its quadrant: fx = 0.75 gives i0 = 1 and t = 0.5.
        const double t = right ? 2 * (fx - 0.5) : 2 * fx;
        const double u = top ? 2 * (fy - 0.5) : 2 * fy;
        const int i0 = right ? 1 : 0;
        const int j0 = top ? 1 : 0;
        value = bilinear(t, u, nodes[j0][i0], nodes[j0][i0 + 1], nodes[j0 + 1][i0], nodes[j0 + 1][i0 + 1]);
    }
    return valid[top ? 1 : 0][right ? 1 : 0];
}
} // namespace Interpolation
