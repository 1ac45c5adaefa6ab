// Plain x/y series: construction checks, points and errors, the composed title, and the
// extraction of one data line of a plot in both modes.

#include "Core/DataObjects/PlotDataExtraction.h"
#include "Core/DataObjects/XYData.h"

#include "Core/DataObjects/DataLinesWithReference.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
// NaN compares unequal to everything, itself included, so a plain equality check cannot confirm
// it. That is why expectSame has a branch of its own for it.
const double notANumber = std::numeric_limits<double>::quiet_NaN();

//! Reference scaled values 0, 1, 2 (unscaled 1, 3, 5 under factor 0.5, offset -0.5); one
//! line without errors, one with errors under a negative factor.
DataLinesWithReference samplePlot()
{
    // The arguments are factor, offset, unit and description. Scaled is factor times unscaled plus
    // offset, so 3.0 becomes 0.5 * 3 - 0.5 = 1.
    ReferenceData reference(Hn::LinearScale(0.5, -0.5, QStringLiteral("s"), QStringLiteral("t")), 0);
    reference.SetUnscaledValues(std::vector<double>{1.0, 3.0, 5.0});
    DataLinesWithReference plot(STRAIN_XYPLOT_TAG, reference);
    // Scaled, this line reads 5, 6, 7 (1 * value + 4). The flag 0 in the middle marks that point
    // invalid, so the two extraction modes give different results.
    DataLine plain(Hn::LinearScale(1.0, 4.0, QStringLiteral("V"), QStringLiteral("U")), {}, 0, false);
    plain.AppendUnscaled(std::vector<double>{1.0, 2.0, 3.0}, std::vector<unsigned char>{1, 0, 1});
    plot.AppendDataLine(plain);
    DataLine withErrors(Hn::LinearScale(-2.0, 0.0, QStringLiteral("V"), QStringLiteral("U")), {}, 0, true);
    // The NaN error sits on the last point, whose flag is 1. It therefore has to survive both
    // extraction modes, while the 0.5 belongs to the invalid middle point.
    withErrors.AppendUnscaled(std::vector<double>{1.0, 2.0, 3.0}, std::vector<unsigned char>{1, 0, 1},
                              std::vector<double>{0.25, 0.5, notANumber});
    plot.AppendDataLine(withErrors);
    return plot;
}

// Compares exactly, without tolerance, and accepts NaN only where NaN is expected. The sample
// numbers are chosen so that scaling them is exact in binary.
void expectSame(const QList<double>& actual, const QList<double>& expected)
{
    // A fatal failure leaves only this helper, which keeps the loop from indexing past the shorter
    // list; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i)
    {
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[i])) << i;
        else
            EXPECT_EQ(actual[i], expected[i]) << i;
    }
}
} // namespace

// Each case either has to throw with the given message or has to build a series of two points with
// the given errors.
TEST(XYData, ConstructionChecks)
{
    struct Case
    {
        const char* name;
        // Construction is deferred so that an exception is raised inside thrownMessage and not
        // while the table is built.
        std::function<XYData()> make;
        // No value means that construction must succeed; only then are the expected errors looked
        // at.
        std::optional<QString> message;
        QList<double> errors;
    };
    const QList<double> two{1.0, 2.0};
    // The second case breaks several rules at once: x and y differ in length and the error is
    // negative. Expecting the x/y message fixes the order of the checks.
    const std::vector<Case> cases = {
        {"XYLengthsDiffer",
         [&] { return XYData(true, two, {1.0}, {}, {}, {}, {}, {}); },
         QStringLiteral("Mismatching size of x and y data."),
         {}},
        {"XYLengthsDifferBeforeErrors",
         [&] { return XYData(true, two, {1.0}, {-1.0}, {}, {}, {}, {}, {}); },
         QStringLiteral("Mismatching size of x and y data."),
         {}},
        {"ErrorLength",
         [&] { return XYData(true, two, two, {0.1}, {}, {}, {}, {}, {}); },
         QStringLiteral("Mismatching size of values and errors."),
         {}},
        {"NegativeError",
         [&] {
             // The first error is valid, so the check has to look beyond the first entry.
             return XYData(true, two, two, {0.1, -0.1}, {}, {}, {}, {}, {});
         },
         QStringLiteral("Errors must not be negative."),
         {}},
        {"NaNErrorPasses",
         [&] {
             // The constructor lets a NaN error through, unlike AppendPoint, which refuses it in
             // the PointsAndErrors test.
             return XYData(true, two, two, {0.1, notANumber}, {}, {}, {}, {}, {});
         },
         std::nullopt,
         {0.1, notANumber}},
        {"EmptyErrorsAreZeros",
         [&] { return XYData(true, two, two, {}, {}, {}, {}, {}, {}); },
         std::nullopt,
         {0.0, 0.0}},
        {"PointsVector",
         [] {
             // A series built without errors still answers GetErrors with one zero per point.
             return XYData(false, std::vector<Math::Point2T<double>>{{1, 2}, {3, 4}}, {}, {}, {}, {}, {});
         },
         std::nullopt,
         {0.0, 0.0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.message)
        {
            EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(c.make), *c.message);
            continue;
        }
        const XYData data = c.make();
        expectSame(data.GetErrors(), c.errors);
        ASSERT_EQ(data.GetSize(), 2u);
        for (unsigned long i = 0; i < 2; ++i)
            expectSame({data.GetErrorAt(i)}, {c.errors[static_cast<qsizetype>(i)]});
    }
}

// Covers growing a series point by point, reading it back, the index limits and the state after a
// move.
TEST(XYData, PointsAndErrors)
{
    XYData data(true, QList<Math::Point2T<double>>{{1.0, 2.0}}, {}, {}, {}, {}, {});
    data.AppendPoint(Math::Point2T<double>(3.0, 4.0), 0.5);
    // Zero is the smallest error that is accepted.
    data.AppendPoint(5.0, 6.0, 0.0);
    // Both AppendPoint overloads have to refuse a negative error and NaN alike, with the same
    // message.
    for (const double bad : {-0.5, notANumber})
    {
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { data.AppendPoint(7.0, 8.0, bad); }),
                  QStringLiteral("The error must not be negative."));
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] {
                      data.AppendPoint({7.0, 8.0}, bad);
                  }),
                  QStringLiteral("The error must not be negative."));
    }
    // One initial point plus two accepted ones: the four refused calls above must not have added
    // anything.
    ASSERT_EQ(data.GetSize(), 3u);
    EXPECT_EQ(data.GetPointAt(1).x, 3.0);
    EXPECT_EQ(data.GetPointAt(2).y, 6.0);
    EXPECT_EQ(data.GetErrorAt(1), 0.5);
    EXPECT_EQ(data.GetQPointList(), (QList<QPointF>{{1.0, 2.0}, {3.0, 4.0}, {5.0, 6.0}}));
    const QList<Math::Point2T<double>> points = data.GetPointList();
    ASSERT_EQ(points.size(), 3);
    EXPECT_EQ(points[2].x, 5.0);
    // Valid indices are 0 to 2, so 3 is the first one past the end.
    for (const unsigned long index : {3ul, 100ul})
    {
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { data.GetPointAt(index); }),
                  QStringLiteral("Invalid index."));
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { data.GetErrorAt(index); }),
                  QStringLiteral("Invalid index."));
    }
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { XYData(false).GetPointAt(0); }),
              QStringLiteral("Invalid index."));

    // Reading data after the move is intended: the test requires the source to be left empty,
    // which the language alone does not promise for a moved-from object.
    XYData moved(std::move(data));
    EXPECT_EQ(moved.GetSize(), 3u);
    EXPECT_TRUE(moved.HasErrors());
    EXPECT_EQ(data.GetSize(), 0u);
}

TEST(XYData, Titles)
{
    struct Case
    {
        const char* name;
        QString title, xLabel, xUnit, yLabel, yUnit;
        QString expected;
    };
    // The composed form is "yLabel [yUnit] vs. xLabel [xUnit]". With four empty parts only the
    // fixed text remains, hence the two spaces before the last brackets. A title of its own
    // replaces the whole composition.
    const std::vector<Case> cases = {
        {"AllEmpty", {}, {}, {}, {}, {}, QStringLiteral(" [] vs.  []")},
        {"Composed", {}, "t", "s", "U", "V", QStringLiteral("U [V] vs. t [s]")},
        {"OwnTitle", "Mine", "t", "s", "U", "V", QStringLiteral("Mine")},
        // A label holding a placeholder stays as it is.
        {"PlaceholderInLabel", {}, "t", "s", "U%3", "%4", QStringLiteral("U%3 [%4] vs. t [s]")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            XYData(false, QList<double>{}, QList<double>{}, c.title, c.xLabel, c.xUnit, c.yLabel, c.yUnit).GetTitle(),
            c.expected)
            << c.name;
}

TEST(ExtractXYDataFromPlotData, Modes)
{
    struct Case
    {
        const char* name;
        unsigned long line;
        XYDataExtractionMode mode;
        QList<double> x, y, errors;
        // The error list alone cannot tell the cases apart, since a series without errors also
        // returns zeros.
        bool hasErrors;
    };
    // Line 1's scaled values are -2 * unscaled, its scaled errors 2 * unscaled.
    const std::vector<Case> cases = {
        {"AllPointsWithoutErrors", 0, AllPoints, {0.0, 1.0, 2.0}, {5.0, 6.0, 7.0}, {0.0, 0.0, 0.0}, false},
        {"ValidPointsWithoutErrors", 0, ValidPointsOnly, {0.0, 2.0}, {5.0, 7.0}, {0.0, 0.0}, false},
        {"AllPointsCarryErrors", 1, AllPoints, {0.0, 1.0, 2.0}, {-2.0, -4.0, -6.0}, {0.5, 1.0, notANumber}, true},
        {"ValidPointsCarryErrors", 1, ValidPointsOnly, {0.0, 2.0}, {-2.0, -6.0}, {0.5, notANumber}, true},
    };
    const DataLinesWithReference plot = samplePlot();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const XYData data = ExtractXYDataFromPlotData(plot, c.line, c.mode);
        expectSame(data.GetXValues(), c.x);
        expectSame(data.GetYValues(), c.y);
        expectSame(data.GetErrors(), c.errors);
        EXPECT_EQ(data.HasErrors(), c.hasErrors);
        // The title is the one that empty labels give, although the scales of the sample plot
        // carry units and descriptions.
        EXPECT_EQ(data.GetTitle(), QStringLiteral(" [] vs.  []"));
    }
}

TEST(ExtractXYDataFromPlotData, EdgesAndRefusals)
{
    // Reference and line both have length 0; extraction then returns an empty series in either
    // mode instead of throwing.
    DataLinesWithReference empty(STRAIN_XYPLOT_TAG, ReferenceData(QStringLiteral("x"), QString(), 0));
    empty.AppendDataLine(DataLine(QStringLiteral("y"), {}, 0, false));
    for (const XYDataExtractionMode mode : {AllPoints, ValidPointsOnly})
        EXPECT_EQ(ExtractXYDataFromPlotData(empty, 0, mode).GetSize(), 0u);

    // A new line of length 3 is all invalid.
    DataLinesWithReference invalid(STRAIN_XYPLOT_TAG, ReferenceData(QStringLiteral("x"), QString(), 3));
    invalid.AppendDataLine(DataLine(QStringLiteral("y"), {}, 3, false));
    EXPECT_EQ(ExtractXYDataFromPlotData(invalid, 0, ValidPointsOnly).GetSize(), 0u);
    EXPECT_EQ(ExtractXYDataFromPlotData(invalid, 0, AllPoints).GetSize(), 3u);

    const DataLinesWithReference plot = samplePlot();
    for (const int mode : {0, 1, 2})
        EXPECT_EQ(thrownMessage<RTE::OutOfRangeError>(
                      [&] { ExtractXYDataFromPlotData(plot, 2, static_cast<XYDataExtractionMode>(mode)); }),
                  QStringLiteral("Invalid data line index."));
    // With a valid line index the mode itself is refused, and with a different exception type.
    for (const int mode : {2, -1})
        EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>(
                      [&] { ExtractXYDataFromPlotData(plot, 0, static_cast<XYDataExtractionMode>(mode)); }),
                  QStringLiteral("Invalid or unsupported extraction mode."));
}
