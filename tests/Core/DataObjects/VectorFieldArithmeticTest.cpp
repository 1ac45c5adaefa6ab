// Arithmetic on vector fields: with another field, with a number and with an image.

#include "Core/DataObjects/VectorField.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Utils/LinearScale.h"
#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace DataObjects;
using TestSupport::thrownMessage;
using V = Math::Vector3T<float>;
using S = Math::Size2T<unsigned int>;

namespace
{
// The product and quotient test expects a double beyond the float range to be clamped to this
// bound with its sign kept.
constexpr float largest = std::numeric_limits<float>::max();

//! A field of one row whose point x holds (x + 1, 2 (x + 1), 3 (x + 1)) in every choice
//! (choice c adds 10 c).
VectorField row(unsigned int width, unsigned int choices, bool hasVz = true)
{
    // The grid is 1 by 1, so two rows of equal width have the same layout and can be combined
    // unless a test changes one of them.
    VectorField field(width, 1, 1, 1, hasVz, choices);
    for (unsigned int c = 0; c < choices; ++c)
        for (unsigned int x = 0; x < width; ++x)
        {
            // Point 0 gets 1 in choice 0, 11 in choice 1 and 31 in choice 3. Up to ten points no
            // base repeats, so reading a wrong point or choice shows in the value.
            const float base = float(x + 1 + 10 * c);
            // Each choice is written through its own data object, which leaves the active choice
            // alone. Tests that call GetVector() on a fresh row rely on choice 0 being active.
            field.GetVectorFieldData(c).SetVector(x, 0, V(base, 2 * base, 3 * base));
        }
    return field;
}

// Collects what GetVector() returns, row by row, which is the active choice of each point. Flags,
// mask and other choices don't enter, so equal lists don't prove equal fields.
std::vector<V> vectorsOf(const VectorField& field)
{
    std::vector<V> vectors;
    for (unsigned int y = 0; y < field.GetHeight(); ++y)
        for (unsigned int x = 0; x < field.GetWidth(); ++x)
            vectors.push_back(field.GetVector(x, y));
    return vectors;
}

//! An image whose type code names no pixel type.
class ForeignImage : public Image<unsigned char>
{
public:
    // The pixels are ordinary unsigned char values of 1 and only the reported code is odd. With a
    // width equal to the field's, an operator can refuse the image for its type alone.
    ForeignImage(unsigned int width, BufferApi::E_DataType code) : Image(width, 1, 1, true), m_code(code) {}
    BufferApi::E_DataType GetDataType() const override { return m_code; }

private:
    BufferApi::E_DataType m_code;
};

//! The image seen through its untyped interface, so that the operators dispatch on its type code.
const ImageVariant& asVariant(const ImageVariant& image)
{
    // The reference is to the argument itself. A temporary image lives until the end of the full
    // expression, so the result can be used in that statement but must not be stored.
    return image;
}
} // namespace

// Runs each refused layout through +=, -=, + and -, and expects the message of the first check
// that fails: size, then grid in x, then grid in y.
TEST(VectorFieldArithmetic, FieldsOfAnotherLayoutAreRefusedBeforeAnyChange)
{
    const char* sizes = "Arithmetic operations on vector fields don't allow vector fields with different sizes.";
    const char* gridX = "Arithmetic operations on vector fields don't allow vector fields with different grid sizes.";
    const char* gridY =
        "Arithmetic operations on vector fields don't allow vector fields with different grid sizes in y.";
    const struct
    {
        const char* name;
        // Compared with a field of 2 by 2 points and a grid of 8 by 8. Two cases break two rules
        // at once to fix the order: 3 by 2 points with a grid of 4 reports the size, and a grid of
        // 16 by 16 reports x.
        VectorField other;
        const char* message;
    } cases[] = {
        {"width", VectorField(3, 2, 8, 8, true, 1), sizes},
        {"height", VectorField(2, 3, 8, 8, true, 1), sizes},
        {"size before grid", VectorField(3, 2, 4, 4, true, 1), sizes},
        {"grid x", VectorField(2, 2, 16, 8, true, 1), gridX},
        {"grid x before grid y", VectorField(2, 2, 16, 16, true, 1), gridX},
        {"grid y 8 and 16", VectorField(2, 2, 8, 16, true, 1), gridY},
    };
    using Op = std::function<void(VectorField&, const VectorField&)>;
    const struct
    {
        const char* name;
        Op op;
    } operators[] = {
        {"+=", [](VectorField& a, const VectorField& b) { a += b; }},
        {"-=", [](VectorField& a, const VectorField& b) { a -= b; }},
        {"+", [](VectorField& a, const VectorField& b) { a + b; }},
        {"-", [](VectorField& a, const VectorField& b) { a - b; }},
    };
    for (const auto& c : cases)
        for (const auto& o : operators)
        {
            // Two choices here against one in the other field: a differing number of choices is no
            // ground for refusal and must not affect the message.
            VectorField field(2, 2, 8, 8, true, 2);
            field.SetVector(1, 1, V(1, 2, 3));
            VectorField other = c.other;
            // These flags differ from the left operand's at points that exist in each of the
            // layouts. An operator that merged mask or enabled flags before its checks would leave
            // a trace at (0, 0) or (1, 1).
            other.SetMaskValid(0, 0, false);
            other.SetEnabled(1, 1, false);
            EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { o.op(field, other); }), c.message)
                << c.name << " " << o.name;
            EXPECT_TRUE(field.IsMaskValid(0, 0)) << c.name << " " << o.name;
            EXPECT_TRUE(field.IsEnabled(1, 1)) << c.name << " " << o.name;
            EXPECT_EQ(field.GetVector(1, 1), V(1, 2, 3)) << c.name << " " << o.name;
        }

    // Masks of another size (equal field layouts) are refused by the mask before anything changes.
    VectorField field = row(2, 1);
    VectorField other = row(2, 1);
    // Only the mask grows to 3 points while the planes stay at 2, so the layout checks pass and
    // the mask's own size check has to stop +=.
    other.GetMask() = Mask(3, 1, true);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { field += other; }), "Other mask has wrong size.");
    EXPECT_EQ(vectorsOf(field), vectorsOf(row(2, 1)));
}

// Each row of the table becomes one point of the field, so a single += or -= covers all the
// states. One and four choices are both run because disabling a point has different effects on
// them.
TEST(VectorFieldArithmetic, CompoundWithAnotherFieldPointByPoint)
{
    // Point by point: the state here and in the other field, and what += and -= leave.
    const struct
    {
        const char* name;
        bool enabledHere, validHere, enabledThere, validThere;
        bool enabledAfter, validAfter;
        bool changed; // the vector of the current choice is the sum (difference)
    } points[] = {
        {"both enabled and valid", true, true, true, true, true, true, true},
        {"invalid there: invalid, vector kept", true, true, true, false, true, false, false},
        {"invalid here: vector kept", true, false, true, true, true, false, false},
        {"disabled there: disabled", true, true, false, true, false, true, false},
        {"disabled here: as it was", false, true, true, true, false, true, false},
        {"disabled here, invalid there", false, true, true, false, false, false, false},
    };
    const unsigned int width = sizeof(points) / sizeof(points[0]);
    for (const unsigned int choices : {1u, 4u})
        for (const bool subtract : {false, true})
        {
            VectorField field = row(width, choices);
            // The other field has one choice and no Vz whatever the target has, so its missing
            // third component has to count as 0.
            VectorField other = row(width, 1, false);
            for (unsigned int x = 0; x < width; ++x)
            {
                // With four choices the six points get 0, 1, 2, 3, 0, 1. Point 3, the one that the
                // operator disables, therefore starts at 3 and its reset to 0 can be seen.
                field.SetActiveChoice(x, 0, x % choices);
                field.SetMaskValid(x, 0, points[x].validHere);
                other.SetMaskValid(x, 0, points[x].validThere);
                // Writing straight into the array changes nothing but the flag. Points disabled
                // beforehand are expected to keep their active choice and vector; with four
                // choices the last point keeps choice 1 and (16, 32, 48).
                if (!points[x].enabledHere)
                    field.GetEnabledRawPointer()[x] = false;
                if (!points[x].enabledThere)
                    other.GetEnabledRawPointer()[x] = false;
            }
            const VectorField before(field);
            if (subtract)
                field -= other;
            else
                field += other;
            for (unsigned int x = 0; x < width; ++x)
            {
                const auto& p = points[x];
                const std::string name =
                    std::string(p.name) + (subtract ? " -=" : " +=") + ", choices " + std::to_string(choices);
                EXPECT_EQ(field.IsEnabled(x, 0), p.enabledAfter) << name;
                EXPECT_EQ(field.IsMaskValid(x, 0), p.validAfter) << name;
                const unsigned int current = x % choices;
                const V was = before.GetVectorAtChoice(x, 0, current);
                const V there = other.GetVector(x, 0); // 2C: Vz reads 0
                EXPECT_EQ(there.z, 0.0f);
                // Point 0 holds (1, 2, 3) here and (1, 2, 0) there, so += gives (2, 4, 3) and -=
                // gives (0, 0, 3). A point that the operator itself disables is zeroed if the
                // field has one choice and keeps its vectors if it has four.
                V expected = was;
                if (p.changed)
                    expected = subtract ? V(was.x - there.x, was.y - there.y, was.z)
                                        : V(was.x + there.x, was.y + there.y, was.z);
                else if (p.enabledHere && !p.enabledThere)
                    expected = choices == 1 ? V(0, 0, 0) : was;
                EXPECT_EQ(field.GetVectorAtChoice(x, 0, current), expected) << name;
                // Disabling a multi-choice point resets its active choice; other choices stay.
                const bool disabledNow = p.enabledHere && !p.enabledThere;
                EXPECT_EQ(field.GetActiveChoice(x, 0), disabledNow ? 0u : current) << name;
                for (unsigned int c = 0; c < choices; ++c)
                {
                    if (c == current)
                        continue;
                    EXPECT_EQ(field.GetVectorAtChoice(x, 0, c), before.GetVectorAtChoice(x, 0, c)) << name;
                }
            }
            EXPECT_EQ(field.GetChoicesCount(), choices);
        }

    // A two-component target drops the Vz of the result.
    VectorField flat = row(1, 1, false);
    // The sums are 1 + 1 and 2 + 2. The 3 from the source has no plane to go to, so the third
    // component reads 0.
    flat += row(1, 1, true);
    EXPECT_EQ(flat.GetVector(0, 0), V(2, 4, 0));
}

TEST(VectorFieldArithmetic, CompoundWithANumber)
{
    const struct
    {
        const char* name;
        std::function<void(VectorField&)> op;
        // The number is added to all three components. Dividing by 0 of either sign gives the zero
        // vector instead of infinities, while dividing by infinity reaches 0 by plain float
        // arithmetic.
        V expected; // for the participating point, which holds (2, 4, 6)
    } cases[] = {
        {"+= 1.5", [](VectorField& f) { f += 1.5f; }, V(3.5f, 5.5f, 7.5f)},
        {"*= -2", [](VectorField& f) { f *= -2.0f; }, V(-4, -8, -12)},
        {"/= 4", [](VectorField& f) { f /= 4.0f; }, V(0.5f, 1, 1.5f)},
        {"/= 0", [](VectorField& f) { f /= 0.0f; }, V(0, 0, 0)},
        {"/= -0", [](VectorField& f) { f /= -0.0f; }, V(0, 0, 0)},
        {"/= infinity", [](VectorField& f) { f /= std::numeric_limits<float>::infinity(); }, V(0, 0, 0)},
    };
    for (const auto& c : cases)
    {
        // Point 0 is disabled, point 1 participates, point 2 is invalid.
        VectorField field = row(3, 2);
        for (unsigned int x = 0; x < 3; ++x)
            field.SetVector(x, 0, V(2, 4, 6));
        field.SetEnabled(0, 0, false);
        // Written again after disabling and directly into choice 0, so the disabled point is sure
        // to hold (2, 4, 6) when the operator runs.
        field.GetVectorFieldData(0u).SetVector(0, 0, V(2, 4, 6));
        field.SetMaskValid(2, 0, false);
        c.op(field);
        EXPECT_EQ(field.GetVector(1, 0), c.expected) << c.name;
        EXPECT_TRUE(field.IsEnabled(1, 0)) << c.name;
        EXPECT_EQ(field.GetVector(0, 0), V(2, 4, 6)) << c.name;
        EXPECT_FALSE(field.IsEnabled(0, 0)) << c.name;
        EXPECT_EQ(field.GetVector(2, 0), V(2, 4, 6)) << c.name;
        // Choice 1 isn't active and keeps what row() gave point 1: a base of 1 + 1 + 10 = 12.
        EXPECT_EQ(field.GetVectorAtChoice(1, 0, 1), V(12, 24, 36)) << c.name;
    }
    // A NaN divisor is not 0.
    VectorField field = row(1, 1);
    // NaN compares unequal to 0, so the rule for zero divisors must not catch it and the division
    // carries it into the vector.
    field /= std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(field.GetVector(0, 0).x));
}

TEST(VectorFieldArithmetic, CompoundWithAnImage)
{
    // Points: 0 participates, 1 is invalid in the image, 2 has pixel 0, 3 is disabled.
    auto field4 = [] {
        VectorField field = row(4, 4);
        // Writing at choice 2 also makes it the active one, so (3, 6, 9) is what the operators
        // scale, while the other choices keep the values of row().
        for (unsigned int x = 0; x < 4; ++x)
            field.SetVectorAtChoice(x, 0, 2, V(3, 6, 9));
        field.SetEnabled(3, 0, false);
        return field;
    };
    const V kept(3, 6, 9);
    for (const bool divide : {false, true})
    {
        // Pixels start at 3, so the participating point becomes (9, 18, 27) or (1, 2, 3). The
        // pixel set to 0 gives the zero vector both ways: dividing by it follows the rule for the
        // number 0.
        Image<unsigned short> image(4, 1, 3, true);
        image.SetMaskValid(1, 0, false);
        image.SetPixel(2, 0, 0);
        VectorField field = field4();
        if (divide)
            field /= static_cast<const ImageVariant&>(image);
        else
            field *= static_cast<const ImageVariant&>(image);
        const char* name = divide ? "/=" : "*=";
        EXPECT_EQ(field.GetVector(0, 0), divide ? V(1, 2, 3) : V(9, 18, 27)) << name;
        EXPECT_EQ(field.GetVector(1, 0), kept) << name;
        EXPECT_EQ(field.GetVector(2, 0), V(0, 0, 0)) << name;
        EXPECT_EQ(field.GetVectorAtChoice(3, 0, 0), V(4, 8, 12)) << name;
        EXPECT_EQ(field.GetVectorAtChoice(0, 0, 1), V(11, 22, 33)) << name;
        EXPECT_EQ(field.GetChoicesCount(), 4u);
    }

    // Division runs in double for every pixel type but float: 16777216 / 16777217 rounds to
    // the float just below 1, while the pixel as a float (16777216) would give exactly 1.
    VectorField big(1, 1, 1, 1, false, 1);
    big.SetVector(0, 0, V(16777216.0f, 1, 0));
    // 2^24 + 1 is the first positive integer that a float can't hold. The quotient lies about
    // 2^-24 below 1, which is the spacing of floats there, so it rounds to one step below 1.
    Image<int> ints(1, 1, 16777217, true);
    big /= ints;
    EXPECT_EQ(big.GetVector(0, 0).x, std::nextafter(1.0f, 0.0f));
    VectorField viaFloat(1, 1, 1, 1, false, 1);
    viaFloat.SetVector(0, 0, V(1, 3, 0));
    viaFloat /= Image<float>(1, 1, 3.0f, true);
    EXPECT_EQ(viaFloat.GetVector(0, 0), V(1.0f / 3.0f, 1, 0));
    // The double image takes (1, 2) to (0.5, 1) and the byte image takes that to (2, 4). Losing
    // the fraction in between would end in a different x.
    VectorField doubled(1, 1, 1, 1, false, 1);
    doubled.SetVector(0, 0, V(1, 2, 0));
    doubled *= static_cast<const ImageVariant&>(Image<double>(1, 1, 0.5, true));
    doubled *= Image<unsigned char>(1, 1, 4, true);
    EXPECT_EQ(doubled.GetVector(0, 0), V(2, 4, 0));

    // Refusals come before any change.
    const struct
    {
        const char* name;
        std::function<void(VectorField&)> op;
        const char* message;
    } failures[] = {
        {"RGB image *=", [](VectorField& f) { f *= asVariant(ForeignImage(4, BufferApi::DT_RGB)); },
         "Unsupported image type"},
        {"unknown type /=", [](VectorField& f) { f /= asVariant(ForeignImage(4, BufferApi::DT_UNKNOWN)); },
         "Unsupported image type"},
        {"RGB image *", [](VectorField& f) { f = f * ForeignImage(4, BufferApi::DT_RGB); }, "Unsupported image type"},
        {"RGB image /", [](VectorField& f) { f = f / ForeignImage(4, BufferApi::DT_RGB); }, "Unsupported image type"},
    };
    for (const auto& f : failures)
    {
        VectorField field = field4();
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { f.op(field); }), f.message) << f.name;
        EXPECT_EQ(vectorsOf(field), vectorsOf(field4())) << f.name;
    }
    const char* size = "The size of the image and this vector field aren't equal.";
    VectorField field = field4();
    // The field has 4 by 1 points. The three images are too high, too narrow and too wide, and
    // they go through *=, /= and * in turn.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { field *= Image<float>(4, 2, 1.0f, true); }), size);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [&] { field /= static_cast<const ImageVariant&>(Image<unsigned int>(3, 1, 1u, true)); }),
              size);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [&] { field* static_cast<const ImageVariant&>(Image<double>(5, 1, 1.0, true)); }),
              size);
    EXPECT_EQ(vectorsOf(field), vectorsOf(field4()));
}

// The operators build a new field from the active vectors of both operands and take scales,
// attributes and scalar fields from the left one. The operands carry different entries so that
// each can be traced to its side.
TEST(VectorFieldArithmetic, SumAndDifferenceOfTwoFields)
{
    // Points: 0 both valid, 1 invalid in a, 2 invalid in b, 3 disabled in a, 4 disabled in b.
    VectorField a = row(5, 4);
    // row() makes a grid of 1 by 1. Both operands need the same new grid, or the operator would
    // refuse them.
    a.SetGrid(8, 8);
    VectorField b = row(5, 4, false);
    b.SetGrid(8, 8);
    for (unsigned int x = 0; x < 5; ++x)
    {
        a.SetActiveChoice(x, 0, 1);
        b.SetActiveChoice(x, 0, 3);
    }
    a.SetMaskValid(1, 0, false);
    b.SetMaskValid(2, 0, false);
    a.SetEnabled(3, 0, false);
    b.SetEnabled(4, 0, false);
    a.SetScaleX(Hn::LinearScale(0.5, 1.0, "mm", "x"));
    a.SetScaleI(Hn::LinearScale(2.0, 0.0, "m/s", "velocity"));
    b.SetScaleI(Hn::LinearScale(3.0, 0.0, "km/h", "speed"));
    a.GetAttributes().setValue("From", std::string("a"));
    b.GetAttributes().setValue("Other", std::string("b"));
    a.GetScalarFields().Add("peak", 2.0f);
    b.GetScalarFields().Add("other", 1.0f);

    for (const bool subtract : {false, true})
    {
        const VectorField result = subtract ? a - b : a + b;
        EXPECT_EQ(result.GetChoicesCount(), 1u);
        EXPECT_TRUE(result.HasVz());
        EXPECT_EQ(result.GetGridX(), 8u);
        // Choice 1 of a holds (11, 22, 33) at point 0, choice 3 of b (31, 62) without Vz.
        const V sum = subtract ? V(-20, -40, 33) : V(42, 84, 33);
        // Where += and -= keep the old vector of an invalid point, the new field holds zero. An
        // invalid side leaves the point enabled but invalid; a disabled side leaves it disabled
        // with a valid mask.
        const struct
        {
            bool enabled, valid;
            V vector;
        } expected[] = {
            {true, true, sum},         {true, false, V(0, 0, 0)}, {true, false, V(0, 0, 0)},
            {false, true, V(0, 0, 0)}, {false, true, V(0, 0, 0)},
        };
        for (unsigned int x = 0; x < 5; ++x)
        {
            EXPECT_EQ(result.IsEnabled(x, 0), expected[x].enabled) << x;
            EXPECT_EQ(result.IsMaskValid(x, 0), expected[x].valid) << x;
            EXPECT_EQ(result.GetVector(x, 0), expected[x].vector) << x;
        }
        EXPECT_EQ(result.GetScaleX(), a.GetScaleX());
        EXPECT_EQ(result.GetScaleI(), a.GetScaleI());
        // The scale is equal in value but is a separate object, so changing it in the result can't
        // reach a. The scalar field below is likewise a copy.
        EXPECT_NE(result.GetScaleIShared(), a.GetScaleIShared());
        EXPECT_TRUE(result.GetAttributes().contains("From"));
        EXPECT_FALSE(result.GetAttributes().contains("Other"));
        EXPECT_TRUE(result.GetScalarFields().Contains("peak"));
        EXPECT_FALSE(result.GetScalarFields().Contains("other"));
        EXPECT_NE(result.GetScalarFields().Get("peak"), a.GetScalarFields().Get("peak"));
    }
}

// The number arrives as a double and becomes a float before it is applied. The expected vectors
// are computed from that float.
TEST(VectorFieldArithmetic, ProductAndQuotientWithANumber)
{
    const struct
    {
        const char* name;
        bool divide;
        double number;
        // 1e300 and infinity both give the largest float, not infinity. 1e-50 is below the
        // smallest positive float and gives 0, which then falls under the rule for zero divisors.
        float converted; // the number as a float, NaN for NaN
    } cases[] = {
        {"* 2", false, 2.0, 2.0f},
        {"* 0.1 rounds to the nearest float", false, 0.1, 0.1f},
        {"* 1e300 saturates", false, 1e300, largest},
        {"* -1e300 saturates", false, -1e300, -largest},
        {"* infinity saturates", false, std::numeric_limits<double>::infinity(), largest},
        {"* -infinity saturates", false, -std::numeric_limits<double>::infinity(), -largest},
        {"* NaN", false, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()},
        {"/ 0", true, 0.0, 0.0f},
        {"/ -0", true, -0.0, -0.0f},
        {"/ 1e-50 underflows to 0", true, 1e-50, 0.0f},
        {"/ 4", true, 4.0, 4.0f},
        {"/ 1e300 saturates", true, 1e300, largest},
        {"/ NaN", true, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()},
    };
    for (const auto& c : cases)
    {
        // Point 0 participates, 1 is invalid, 2 is disabled.
        VectorField field = row(3, 4);
        // Writing at choice 3 makes it active, so its vector is the one that ends up in the single
        // choice of the result.
        for (unsigned int x = 0; x < 3; ++x)
            field.SetVectorAtChoice(x, 0, 3, V(1, -2, 4));
        field.SetMaskValid(1, 0, false);
        field.SetEnabled(2, 0, false);
        field.GetAttributes().setValue("Kept", 1);
        const VectorField result = c.divide ? field / c.number : field * c.number;
        EXPECT_EQ(result.GetChoicesCount(), 1u) << c.name;
        const V v = result.GetVector(0, 0);
        const float f = c.converted;
        // NaN differs from itself and needs its own check. In the saturated products 4 * f
        // overflows to infinity in the result and in the expected vector, and equal infinities
        // compare equal. The test against 0.0f also holds for -0.0f.
        if (std::isnan(f))
            EXPECT_TRUE(std::isnan(v.x) && std::isnan(v.y) && std::isnan(v.z)) << c.name;
        else if (c.divide)
            EXPECT_EQ(v, f == 0.0f ? V(0, 0, 0) : V(1 / f, -2 / f, 4 / f)) << c.name;
        else
            EXPECT_EQ(v, V(1 * f, -2 * f, 4 * f)) << c.name;
        EXPECT_TRUE(result.IsEnabled(0, 0)) << c.name;
        // The number is applied to neither the invalid nor the disabled point, so even NaN leaves
        // no trace there: both come out as zero.
        EXPECT_EQ(result.GetVector(1, 0), V(0, 0, 0)) << c.name;
        EXPECT_TRUE(result.IsEnabled(1, 0)) << c.name;
        EXPECT_FALSE(result.IsMaskValid(1, 0)) << c.name;
        EXPECT_EQ(result.GetVector(2, 0), V(0, 0, 0)) << c.name;
        EXPECT_FALSE(result.IsEnabled(2, 0)) << c.name;
        EXPECT_TRUE(result.GetAttributes().contains("Kept")) << c.name;
    }

    // A product with an image keeps every choice.
    VectorField field = row(2, 4);
    // Only the active choice is scaled: choice 0 of point 1 goes from (2, 4, 6) to (4, 8, 12),
    // while choice 3 keeps its base of 1 + 1 + 30 = 32.
    const VectorField product = field * static_cast<const ImageVariant&>(Image<unsigned short>(2, 1, 2, true));
    EXPECT_EQ(product.GetChoicesCount(), 4u);
    EXPECT_EQ(product.GetVector(1, 0), V(4, 8, 12));
    EXPECT_EQ(product.GetVectorAtChoice(1, 0, 3), V(32, 64, 96));
    EXPECT_EQ(field.GetVector(1, 0), V(2, 4, 6));
    const VectorField quotient = field / static_cast<const ImageVariant&>(Image<unsigned short>(2, 1, 2, true));
    EXPECT_EQ(quotient.GetVector(1, 0), V(1, 2, 3));
}
