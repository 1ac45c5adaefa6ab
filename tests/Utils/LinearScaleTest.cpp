/*
 * Checks a linear map, value times factor plus offset, that carries a unit text and a description
 * text. Tables of cases cover the presets, arithmetic, composition, inversion, equality and text
 * output, and the helper expectScale() compares the four stored parts at once. The remaining tests
 * follow the change callback: a setter or assignment first stores, then reports once to the
 * target's own callback, which copying, moving and assigning leave where it is. The
 * LinearScaleCallback fixture shares one scale and its call record with the tests built on it, and
 * a new fixture object is made for each test.
 */
#include "Utils/LinearScale.h"

#include "QtPrinters.h"

#include <QBuffer>
#include <QDataStream>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace
{
using Hn::LinearScale;
using Hn::ScalePreset;

// NaN is unequal to everything, itself included, so results expected to be NaN go through
// std::isnan() and not EXPECT_EQ.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Compares the doubles exactly, without tolerance, so callers pass numbers whose results are exact
// in binary. Two differences go unnoticed: 0.0 equals -0.0, and a null QString equals an empty
// one.
void expectScale(const LinearScale& s, double factor, double offset, const QString& unit, const QString& description)
{
    EXPECT_EQ(s.getFactor(), factor);
    EXPECT_EQ(s.getOffset(), offset);
    EXPECT_EQ(s.getUnit(), unit);
    EXPECT_EQ(s.getDescription(), description);
}

TEST(LinearScale, PresetsAndOutOfRangePresetValues)
{
    struct Case
    {
        // Held as a plain int so that the table can also carry 7 and -1, which expect empty texts
        // but still factor 1 and offset 0.
        int preset;
        const char* unit;
        const char* description;
    };
    const Case cases[] = {
        {0, "pixel", "x"}, {1, "pixel", "y"}, {2, "pixel", "z"}, {3, "count", "intensity"}, {7, "", ""}, {-1, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.preset);
        const auto preset = static_cast<ScalePreset>(c.preset);
        expectScale(LinearScale(preset), 1.0, 0.0, QString::fromLatin1(c.unit), QString::fromLatin1(c.description));
        EXPECT_EQ(Hn::unitFor(preset), QString::fromLatin1(c.unit));
        EXPECT_EQ(Hn::descriptionFor(preset), QString::fromLatin1(c.description));
        EXPECT_EQ(Hn::factorFor(preset), 1.0);
        EXPECT_EQ(Hn::offsetFor(preset), 0.0);
    }
    EXPECT_EQ(Hn::scalePresetXDescription, QStringLiteral("x"));
    EXPECT_EQ(Hn::scalePresetYDescription, QStringLiteral("y"));
    EXPECT_EQ(Hn::scalePresetZDescription, QStringLiteral("z"));
    EXPECT_EQ(Hn::scalePresetIDescription, QStringLiteral("intensity"));
    // The default scale is the identity without texts.
    expectScale(LinearScale(), 1.0, 0.0, QString(), QString());
    EXPECT_EQ(LinearScale(), LinearScale(1.0, 0.0, QString(), QString()));
}

TEST(LinearScale, ScaledAndUnscaledValues)
{
    struct Case
    {
        // The expected numbers are value * factor + offset and (value - offset) / factor. For 2, 1
        // and 3 that gives 3 * 2 + 1 = 7 and (3 - 1) / 2 = 1.
        double factor, offset, value, scaled, unscaled;
    };
    // In the last row 0 * inf makes the scaled value NaN, while the way back still gives 0 because
    // the zero factor is decided before any division.
    const Case cases[] = {
        {2.0, 1.0, 3.0, 7.0, 1.0},
        {-0.5, 10.0, 4.0, 8.0, 12.0},
        {1.0, 0.0, -7.25, -7.25, -7.25},
        // A zero factor of either sign maps everything back to 0.
        {0.0, 5.0, 3.0, 5.0, 0.0},
        {-0.0, 5.0, 3.0, 5.0, 0.0},
        {0.0, 5.0, inf, nan, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.factor << " " << c.offset << " " << c.value);
        const LinearScale s(c.factor, c.offset, "u", "d");
        if (std::isnan(c.scaled))
            EXPECT_TRUE(std::isnan(s.getScaled(c.value)));
        else
            EXPECT_EQ(s.getScaled(c.value), c.scaled);
        EXPECT_EQ(s.getUnscaled(c.value), c.unscaled);
    }
    // A NaN factor does not compare equal to zero, so it misses the zero rule and the NaN reaches
    // the result.
    EXPECT_TRUE(std::isnan(LinearScale(nan, 0.0, "", "").getUnscaled(1.0)));
    // Multiplied first, then added, in double precision: 0.1 * 3 + 0.2 rounds differently
    // from a fused multiply-add.
    EXPECT_EQ(LinearScale(0.1, 0.2, "", "").getScaled(3.0), 0.1 * 3.0 + 0.2);

    // Uniform means factor 1 and offset 0 whatever the texts say. Either sign of zero counts as no
    // offset, but there is no tolerance: 1e-300 is already too much.
    EXPECT_TRUE(LinearScale(1.0, 0.0, "mm", "x").isUniform());
    EXPECT_TRUE(LinearScale(1.0, -0.0, "", "").isUniform());
    EXPECT_FALSE(LinearScale(1.0, 1e-300, "", "").isUniform());
    EXPECT_FALSE(LinearScale(-1.0, 0.0, "", "").isUniform());
}

TEST(LinearScale, CompositionAndInversion)
{
    const LinearScale a(2.0, 1.0, "a", "b");
    const LinearScale b(3.0, 5.0, "mm", "x");
    // Applying a first and then b gives (2v + 1) * 3 + 5 = 6v + 8. applyScaling() takes the texts
    // of its argument, whereas combineScales() keeps those of its first argument.
    expectScale(a.applyScaling(b), 6.0, 8.0, "mm", "x");
    expectScale(Hn::combineScales(a, b), 6.0, 8.0, "a", "b");
    // Applying the composition equals applying one after the other.
    for (double v : {-3.0, 0.0, 1.5, 1000.0})
        EXPECT_EQ(a.applyScaling(b).getScaled(v), b.getScaled(a.getScaled(v)));
    // The arguments are left alone.
    expectScale(a, 2.0, 1.0, "a", "b");
    expectScale(b, 3.0, 5.0, "mm", "x");

    // The inverse of 2v + 4 is 0.5v - 2, the offset being -4 / 2. The unit and description do not
    // carry over, since they described the other side of the map.
    const auto inverse = Hn::invertScale(LinearScale(2.0, 4.0, "mm", "x"));
    ASSERT_TRUE(inverse.has_value());
    expectScale(*inverse, 0.5, -2.0, "", "");
    for (double v : {-3.0, 0.0, 2.5, 1e6})
        EXPECT_EQ(inverse->getScaled(LinearScale(2.0, 4.0, "", "").getScaled(v)), v);

    // A zero factor sends every finite value to the offset, so there is nothing to invert and the
    // result holds no value. The sign of the zero makes no difference.
    EXPECT_FALSE(Hn::invertScale(LinearScale(0.0, 4.0, "mm", "x")).has_value());
    EXPECT_FALSE(Hn::invertScale(LinearScale(-0.0, 4.0, "mm", "x")).has_value());
    // Non-finite numbers pass through ordinary arithmetic.
    EXPECT_TRUE(std::isnan(LinearScale(nan, 0.0, "", "").applyScaling(b).getFactor()));
    EXPECT_EQ(Hn::combineScales(LinearScale(inf, 0.0, "", ""), b).getFactor(), inf);
}

TEST(LinearScale, EqualityComparesNumbersAndExactTexts)
{
    struct Case
    {
        LinearScale left, right;
        bool equal;
    };
    // Numbers follow floating-point equality, so 0.0 matches -0.0 and a NaN in either number makes
    // two otherwise identical scales unequal. Texts must match in letter case too.
    const Case cases[] = {
        {{2.0, 1.0, "mm", "x"}, {2.0, 1.0, "mm", "x"}, true},  {{0.0, -0.0, "mm", "x"}, {-0.0, 0.0, "mm", "x"}, true},
        {{2.0, 1.0, "mm", "x"}, {2.0, 1.0, "MM", "x"}, false}, {{2.0, 1.0, "mm", "x"}, {2.0, 1.0, "mm", "X"}, false},
        {{2.0, 1.0, "mm", "x"}, {2.0, 1.5, "mm", "x"}, false}, {{2.0, 1.0, "mm", "x"}, {2.5, 1.0, "mm", "x"}, false},
        {{nan, 1.0, "mm", "x"}, {nan, 1.0, "mm", "x"}, false}, {{1.0, nan, "", ""}, {1.0, nan, "", ""}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE((c.left.toString() + QStringLiteral(" / ") + c.right.toString()).toStdString());
        EXPECT_EQ(c.left == c.right, c.equal);
        // Inequality has to be the exact opposite of equality, also for the rows with NaN.
        EXPECT_EQ(c.left != c.right, !c.equal);
    }
    const LinearScale withNan(nan, 0.0, "", "");
    // Comparing an object with itself must not be answered early from its address, because the NaN
    // rule holds there as well.
    EXPECT_FALSE(withNan == withNan);
    EXPECT_TRUE(withNan != withNan);

    // The callback plays no part.
    LinearScale withCallback(2.0, 1.0, "mm", "x");
    withCallback.setChangedCallback([](const LinearScale&) {});
    EXPECT_TRUE(withCallback == LinearScale(2.0, 1.0, "mm", "x"));
}

// A scale whose callback counts the calls and records the value it was called with.
class LinearScaleCallback : public testing::Test
{
protected:
    // The callback is set in the constructor body, after the members are initialised, so building
    // the scale is not counted and calls starts at 0 in each test. The lambda holds this, which is
    // valid because the scale is itself a member of the fixture.
    LinearScaleCallback()
    {
        scale.setChangedCallback([this](const LinearScale& s) {
            ++calls;
            // The text is taken during the call, so it shows what the scale already held at that
            // moment. Reading the scale afterwards could not prove that storing comes first.
            seen = s.toString();
            self = &s;
        });
    }

    LinearScale scale{2.0, 1.0, "mm", "x"};
    int calls = 0;
    QString seen;
    // Address of the object handed to the callback, which shows that it is the changed scale
    // itself and not a copy.
    const LinearScale* self = nullptr;
};

TEST_F(LinearScaleCallback, EveryChangeRunsItOnceAfterStoring)
{
    scale.setFactor(3.0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(self, &scale);
    EXPECT_EQ(seen, QStringLiteral("factor: 3, offset: 1, unit: mm, description: x"));
    scale.setFactor(3.0); // unchanged value still reports
    EXPECT_EQ(calls, 2);
    scale.setOffset(-1.0);
    EXPECT_EQ(seen, QStringLiteral("factor: 3, offset: -1, unit: mm, description: x"));
    scale.setUnit("m");
    EXPECT_EQ(seen, QStringLiteral("factor: 3, offset: -1, unit: m, description: x"));
    scale.setDescription("y");
    EXPECT_EQ(seen, QStringLiteral("factor: 3, offset: -1, unit: m, description: y"));
    // Five setter calls have run by now, two of them with the same factor, and each was reported.
    EXPECT_EQ(calls, 5);

    const LinearScale other(4.0, 0.5, "s", "t");
    scale.set(other);
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(seen, other.toString());
    scale = LinearScale(5.0, 0.0, "u", "v");
    EXPECT_EQ(calls, 7);
    EXPECT_EQ(seen, QStringLiteral("factor: 5, offset: 0, unit: u, description: v"));
    // The count still rises after an earlier assignment, so assigning does not replace the
    // target's callback with that of the source.
    scale = other;
    EXPECT_EQ(calls, 8);
    EXPECT_EQ(scale, other);
}

TEST_F(LinearScaleCallback, SelfAssignmentStoresNothingButReportsOnce)
{
    const QString before = scale.toString();
    scale.set(scale);
    EXPECT_EQ(calls, 1);
    // The reference names the same object, so the copy and the move below are both
    // self-assignments. The move must not lose the texts.
    LinearScale& alias = scale;
    scale = alias;
    EXPECT_EQ(calls, 2);
    scale = std::move(alias);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(scale.toString(), before);
}

TEST_F(LinearScaleCallback, CopiesAndMovesDoNotTakeTheCallback)
{
    LinearScale copy(scale);
    copy.setFactor(9.0);
    // The temporary is moved into the copy, and this assignment does not reach the fixture's
    // callback either.
    copy = LinearScale(1.0, 0.0, "", "");
    EXPECT_EQ(calls, 0);

    LinearScale moved(std::move(scale));
    moved.setOffset(7.0);
    EXPECT_EQ(calls, 0);
    expectScale(moved, 2.0, 7.0, "mm", "x");
    // The source keeps its numbers and its callback but loses its texts.
    expectScale(scale, 2.0, 1.0, "", "");
    scale.setUnit("px");
    EXPECT_EQ(calls, 1);

    // The results of composition start with a do-nothing callback as well.
    LinearScale composed = scale.applyScaling(scale);
    composed.setFactor(1.0);
    EXPECT_EQ(calls, 1);
}

TEST_F(LinearScaleCallback, MoveAssignmentExchangesTheTexts)
{
    LinearScale source(3.0, 4.0, "s", "t");
    int sourceCalls = 0;
    source.setChangedCallback([&sourceCalls](const LinearScale&) { ++sourceCalls; });
    // The numbers are copied but the texts are swapped, so the source ends with 3 and 4 together
    // with the target's old "mm" and "x". Only the target reports.
    scale = std::move(source);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sourceCalls, 0);
    expectScale(scale, 3.0, 4.0, "s", "t");
    expectScale(source, 3.0, 4.0, "mm", "x");
}

TEST_F(LinearScaleCallback, EmptyCallbackAndReplacement)
{
    // Both a null pointer and a default-constructed callback mean that nobody is told. Setter and
    // assignment must cope with that, and the fixture's earlier callback no longer runs.
    scale.setChangedCallback(nullptr);
    EXPECT_NO_THROW(scale.setOffset(2.0));
    EXPECT_EQ(calls, 0);
    scale.setChangedCallback(LinearScale::ChangedCallback());
    EXPECT_NO_THROW(scale = LinearScale(1.0, 0.0, "", ""));
    EXPECT_EQ(calls, 0);
}

TEST(LinearScale, CallbackExceptionReachesCallerAfterStoring)
{
    LinearScale scale(1.0, 0.0, "", "");
    scale.setChangedCallback([](const LinearScale&) { throw std::runtime_error("refused"); });
    EXPECT_THROW(scale.setFactor(4.0), std::runtime_error);
    // The new value stays although the callback threw: there is no rollback.
    EXPECT_EQ(scale.getFactor(), 4.0);
    const LinearScale other(2.0, 3.0, "a", "b");
    EXPECT_THROW(scale = other, std::runtime_error);
    expectScale(scale, 2.0, 3.0, "a", "b");
}

TEST(LinearScale, DetachedCopyWritesBackToItsOwner)
{
    // What an owner that hands out a copy of its scale does.
    LinearScale owned(1.0, 0.0, "pixel", "x");
    int writes = 0;
    LinearScale handedOut(owned);
    handedOut.setChangedCallback([&](const LinearScale& changed) {
        // Assigning to the owner here does not start a loop, because the owner has no callback of
        // its own and keeps it that way.
        owned = changed;
        ++writes;
    });
    handedOut.setFactor(0.25);
    handedOut.setUnit("mm");
    EXPECT_EQ(writes, 2);
    expectScale(owned, 0.25, 0.0, "mm", "x");
}

TEST(LinearScale, TextForm)
{
    struct Case
    {
        LinearScale scale;
        const char* text;
    };
    // Numbers are printed with up to six significant digits, so 1234567 becomes 1.23457e+06 while
    // 123456 stays whole. The last row has place markers inside the texts, which must come out
    // untouched and not be filled in by later arguments.
    const Case cases[] = {
        {{1.0, 0.0, "pixel", "x"}, "factor: 1, offset: 0, unit: pixel, description: x"},
        {{1234567.0, -0.25, "", ""}, "factor: 1.23457e+06, offset: -0.25, unit: , description: "},
        {{0.5, 0.0000001, "mm", "y"}, "factor: 0.5, offset: 1e-07, unit: mm, description: y"},
        {{123456.0, 1e100, "a", "b"}, "factor: 123456, offset: 1e+100, unit: a, description: b"},
        {{1.0, 0.0, "%1 %2", "%4"}, "factor: 1, offset: 0, unit: %1 %2, description: %4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.scale.toString(), QString::fromLatin1(c.text));
}

TEST(LinearScale, StreamOutput)
{
    const LinearScale scale(2.0, 0.5, QStringLiteral("\u00b5m"), "x");
    const QString text = scale.toString();

    QString written;
    QTextStream textStream(&written);
    textStream << scale;
    textStream.flush();
    EXPECT_EQ(written, text);

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << scale;
    }
    QByteArray expected;
    {
        QDataStream out(&expected, QIODevice::WriteOnly);
        // The data stream form is the text written as a QString, so the reference bytes come from
        // streaming that QString with the same settings.
        out << text;
    }
    EXPECT_EQ(bytes, expected);

    std::ostringstream os;
    os << std::setw(60) << std::setfill('*') << scale;
    // Latin-1: the micro sign is the single byte B5; the width pads like a std::string.
    const std::string body("factor: 2, offset: 0.5, unit: \xb5m, description: x");
    // The length fixes the encoding as well: in UTF-8 the micro sign would take two bytes and make
    // 49. With 48 bytes and a width of 60, 12 fill characters go in front.
    ASSERT_EQ(body.size(), 48u);
    EXPECT_EQ(os.str(), std::string(12, '*') + body);
}
} // namespace
