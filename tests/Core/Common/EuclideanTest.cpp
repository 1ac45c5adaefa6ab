/*
 * Checks a rigid motion, a rotation followed by a translation, through construction, products,
 * inverses, comparison, shifting and stream output. Results that need no rounding are compared
 * exactly, the others within a small tolerance. The tests share no state beyond the constant pi;
 * text turns a value into the message of a failed check.
 */
#include "Core/Common/Euclidean.h"

#include "GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <numbers>
#include <random>
#include <sstream>

using namespace Math;
using GeometryTest::text;

namespace
{
constexpr double pi = std::numbers::pi;

TEST(Euclidean, IdentityAndConstruction)
{
    const Euclidean identity;
    EXPECT_EQ(identity * Point3T<double>(1, 2, 3), Point3T<double>(1, 2, 3));
    EXPECT_EQ(identity.GetInverted(), identity);
    EXPECT_EQ(identity.R(), RotationMatrix3());
    EXPECT_EQ(identity.T(), Vector3T<double>(0, 0, 0));

    const Euclidean fromSix(0.1, 0.2, 0.3, 4, 5, 6);
    EXPECT_EQ(fromSix, Euclidean(Vector3T<double>(0.1, 0.2, 0.3), Vector3T<double>(4, 5, 6)));
    EXPECT_EQ(fromSix, Euclidean(RotationMatrix3(0.1, 0.2, 0.3), Vector3T<double>(4, 5, 6)));

    Euclidean edited;
    edited.setRotationMatrix(RotationMatrix3(0, 0, pi));
    edited.setTranslation(Vector3T<double>(1, 1, 1));
    // T() and R() give access to the stored parts themselves, so an assignment through them
    // changes the transform.
    edited.T().z = 2;
    edited.R().M9() = -1;
    EXPECT_EQ(edited.T(), Vector3T<double>(1, 1, 2));
    EXPECT_EQ(edited.R().M9(), -1.0);
}

TEST(Euclidean, ApplicationAndCompositionOrder)
{
    // The quarter turn takes (1, 0, 0) to (0, 1, 0) and the shift then adds (1, 0, 0). The
    // tolerance is needed because the cosine of pi / 2 is not exactly zero in double.
    const Euclidean turn(0, 0, pi / 2, 1, 0, 0);
    EXPECT_TRUE((turn * Vector3T<double>(1, 0, 0)).Equals(Vector3T<double>(1, 1, 0), 1e-15));
    const Point3T<double> p = turn * Point3T<double>(1, 0, 0);
    EXPECT_TRUE(Vector3T<double>(p.x, p.y, p.z).Equals(Vector3T<double>(1, 1, 0), 1e-15)) << text(p);

    const Euclidean a(0, 0, 0, 1, 0, 0);      // translation by (1, 0, 0)
    const Euclidean b(0, 0, pi / 2, 0, 0, 0); // rotation about z
    // The right factor acts first. a * b turns to (0, 1, 0) and shifts to (1, 1, 0); b * a shifts
    // to (2, 0, 0) and turns to (0, 2, 0).
    EXPECT_TRUE(((a * b) * Vector3T<double>(1, 0, 0)).Equals(Vector3T<double>(1, 1, 0), 1e-15));
    EXPECT_TRUE(((b * a) * Vector3T<double>(1, 0, 0)).Equals(Vector3T<double>(0, 2, 0), 1e-15));

    Euclidean c = a;
    EXPECT_EQ(&(c *= b), &c);
    EXPECT_EQ(c, a * b);
    Euclidean d = b;
    d *= a; // the translation is taken from the rotation before the product replaces it
    EXPECT_EQ(d, b * a);

    const RotationMatrix3 m(0.3, -0.2, 0.1);
    const Euclidean rotated = turn * m;
    // A rotation on the right changes only the rotation part; the translation stays exactly as it
    // was.
    EXPECT_EQ(rotated.R(), turn.R() * m);
    EXPECT_EQ(rotated.T(), turn.T());
    Euclidean e = turn;
    EXPECT_EQ(&(e *= m), &e);
    EXPECT_EQ(e, rotated);
}

TEST(Euclidean, RandomCompositionsAndInverses)
{
    // The fixed seed repeats the same draws on each run of a build.
    std::mt19937_64 random(99);
    std::uniform_real_distribution<double> angle(-pi, pi), shift(-1, 1);
    auto draw = [&] {
        return Euclidean(angle(random), angle(random), angle(random), shift(random), shift(random), shift(random));
    };
    for (int n = 0; n < 300; ++n)
    {
        const Euclidean a = draw(), b = draw();
        const Vector3T<double> v(shift(random), shift(random), shift(random));
        EXPECT_TRUE((a * a.GetInverted()).Equals(Euclidean(), 1e-12)) << text(a);
        EXPECT_TRUE((a.GetInverted() * a).Equals(Euclidean(), 1e-12)) << text(a);
        EXPECT_TRUE(((a * b) * v).Equals(a * (b * v), 1e-12));
        EXPECT_TRUE((a.GetInverted() * (a * v)).Equals(v, 1e-12));
    }
}

TEST(Euclidean, EqualsAndTranslate)
{
    const Euclidean zero;
    // The tolerance is inclusive: a difference of exactly 0.5 still counts as equal.
    EXPECT_TRUE(zero.Equals(Euclidean(0, 0, 0, 0.5, 0, 0), 0.5));
    EXPECT_FALSE(zero.Equals(Euclidean(0, 0, 0, 0.6, 0, 0), 0.5));
    EXPECT_FALSE(zero.Equals(Euclidean(0.6, 0, 0, 0, 0, 0), 0.5));
    // Comparison by operator has no tolerance, so even 1e-300 makes a difference.
    EXPECT_NE(zero, Euclidean(0, 0, 0, 0, 0, 1e-300));

    Euclidean moved(0, 0, pi / 2, 0, 0, 0);
    // The shift is given in the turned axes: R * (1, 0, 0) is (0, 1, 0), which is added to the
    // translation.
    moved.Translate(Vector3T<double>(1, 0, 0));
    EXPECT_TRUE(moved.T().Equals(Vector3T<double>(0, 1, 0), 1e-15)) << text(moved.T());
    Euclidean moved2(0, 0, pi / 2, 0, 0, 0);
    moved2.Translate(Vector2T<double>(1, 0));
    EXPECT_EQ(moved2, moved);
    EXPECT_EQ(moved.R(), RotationMatrix3(0, 0, pi / 2));

    Euclidean tilted(0.4, -0.7, 1.1, 1, 2, 3);
    Euclidean tilted2 = tilted;
    tilted.Translate(Vector3T<double>(0.5, -2, 0));
    tilted2.Translate(Vector2T<double>(0.5, -2));
    EXPECT_TRUE(tilted.Equals(tilted2, 1e-15));
    EXPECT_TRUE(tilted.T().Equals(Euclidean(0.4, -0.7, 1.1, 1, 2, 3) * Vector3T<double>(0.5, -2, 0), 1e-15));
}

TEST(Euclidean, TextForm)
{
    // The default identity prints its second angle as -0, the one built from zero angles as 0. The
    // two spaces after the first translation value belong to the format.
    EXPECT_EQ(text(Euclidean()), "rotation: 0, -0, 0\ntranslation: 0,  0, 0");
    EXPECT_EQ(text(Euclidean(0, 0, 0, 1.5, -2, 1e-7)), "rotation: 0, 0, 0\ntranslation: 1.5,  -2, 1e-07");
    std::ostringstream stream;
    stream << std::fixed << std::setprecision(2) << Euclidean(0.1, 0.2, 0.3, 1, 2, 3);
    EXPECT_EQ(stream.str(), "rotation: 0.10, 0.20, 0.30\ntranslation: 1.00,  2.00, 3.00");
}
} // namespace
