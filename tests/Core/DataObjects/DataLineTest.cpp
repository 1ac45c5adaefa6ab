// Data lines: appending and setting in both scale forms, the checks that refuse wrong use
// without changing the line, the error scale, copies and moves, and tag lookups.

#include "Core/DataObjects/DataLine.h"

#include "Core/Common/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace DataObjects;

namespace
{
// NaN compares unequal to itself, so single results are checked with std::isnan instead of an
// equality.
const double NaN = std::numeric_limits<double>::quiet_NaN();

//! Everything a failed operation must leave as it was.
struct Contents
{
    QList<double> values;
    QList<bool> flags;
    QList<double> errors;
    // The defaulted comparison covers all three lists, so a failed operation that had already
    // extended one of them would be noticed.
    bool operator==(const Contents&) const = default;
};

// Asking a line without errors for its errors throws, so an empty list takes their place.
Contents contentsOf(const DataLine& line)
{
    return {line.GetUnscaledValues(), line.GetValidFlags(),
            line.HasErrors() ? line.GetUnscaledErrors() : QList<double>()};
}

// The common starting point: the scale has factor -4 and offset 1, so the unscaled values 1, 2 and
// 3 read as -3, -7 and -11 when scaled. The negative factor matters, because a scaled error must
// not change sign with it.
DataLine lineOfThree(bool withErrors)
{
    DataLine line(QStringLiteral("Pressure"), QStringLiteral("bar"), {}, 0, withErrors);
    line.SetScale(Hn::LinearScale(-4.0, 1.0, QStringLiteral("bar"), QStringLiteral("Pressure")));
    if (withErrors)
        line.AppendUnscaled(std::vector<double>{1.0, 2.0, 3.0}, std::vector<double>{0.1, 0.2, 0.3});
    else
        line.AppendUnscaled(std::vector<double>{1.0, 2.0, 3.0}, true);
    return line;
}
} // namespace

TEST(DataLine, ConstructionForms)
{
    // Points made by the constructor are placeholders: value 0.0 and not valid.
    const DataLine plain(QStringLiteral("Force"), {QStringLiteral("Type=A")}, 3, false);
    EXPECT_EQ(plain.GetLength(), 3u);
    EXPECT_EQ(plain.GetUnscaledValues(), QList<double>({0.0, 0.0, 0.0}));
    EXPECT_EQ(plain.GetValidFlags(), QList<bool>({false, false, false}));
    EXPECT_FALSE(plain.HasErrors());
    // Given just a name, the line gets the identity scale with an empty unit, and the name becomes
    // the scale's description.
    EXPECT_EQ(plain.GetScale(), Hn::LinearScale(1.0, 0.0, QString(), QStringLiteral("Force")));
    EXPECT_EQ(plain.GetErrorDescription(), QString());
    EXPECT_EQ(plain.GetTags(), QList<QString>({QStringLiteral("Type=A")}));
    EXPECT_FALSE(plain.uncertaintyDiscarded);

    const DataLine withUnit(QStringLiteral("Force"), QStringLiteral("N"), {}, 2, true);
    EXPECT_EQ(withUnit.GetUnit(), QStringLiteral("N"));
    EXPECT_EQ(withUnit.GetUnscaledErrors(), QList<double>({0.0, 0.0}));

    const Hn::LinearScale scale(2.0, 5.0, QStringLiteral("mm"), QStringLiteral("Height"));
    const DataLine fromScale(scale, {}, 1, false);
    EXPECT_EQ(fromScale.GetScale(), scale);
    EXPECT_EQ(fromScale.GetContent(), QStringLiteral("Height"));
    // The error description is derived from the scale's description, unlike the first form above,
    // which leaves it empty.
    EXPECT_EQ(fromScale.GetErrorDescription(), QStringLiteral("Uncertainty of Height"));
}

// Reading, setting, appending and copying errors are all refused with the same message on a line
// built without errors, and the line's contents stay as they were.
TEST(DataLine, LineWithoutErrorsRefusesEveryErrorOperation)
{
    const std::vector<std::pair<const char*, std::function<void(DataLine&)>>> operations = {
        {"GetUnscaledErrors", [](DataLine& l) { l.GetUnscaledErrors(); }},
        {"GetScaledErrors", [](DataLine& l) { l.GetScaledErrors(); }},
        {"GetUnscaledError", [](DataLine& l) { l.GetUnscaledError(0); }},
        {"GetScaledError", [](DataLine& l) { l.GetScaledError(0); }},
        {"SetUnscaledError", [](DataLine& l) { l.SetUnscaledError(0, 1.0); }},
        {"SetScaledError", [](DataLine& l) { l.SetScaledError(0, 1.0); }},
        // The error check comes before the index check.
        {"SetUnscaled with error", [](DataLine& l) { l.SetUnscaled(7, 1.0, 1.0, true); }},
        {"AppendUnscaled value and error", [](DataLine& l) { l.AppendUnscaled(1.0, 1.0, true); }},
        {"AppendScaled value and error", [](DataLine& l) { l.AppendScaled(1.0, 1.0, true); }},
        {"AppendUnscaled lists with errors",
         [](DataLine& l) { l.AppendUnscaled(QList<double>{1.0}, QList<double>{1.0}); }},
        {"AppendUnscaled values, flags, errors",
         [](DataLine& l) {
             l.AppendUnscaled(std::vector<double>{1.0}, std::vector<unsigned char>{1}, std::vector<double>{1.0});
         }},
        {"CopyUnscaledErrorsTo",
         [](DataLine& l) {
             // One float for each of the three points, enough room for the copy if it were not
             // refused.
             float out[3];
             l.CopyUnscaledErrorsTo(out);
         }},
    };
    for (const auto& [name, operation] : operations)
    {
        // A fresh line for each operation, so one that wrongly changed its line cannot disturb the
        // next.
        DataLine line = lineOfThree(false);
        const Contents before = contentsOf(line);
        // A try block instead of EXPECT_THROW, because the message is compared as well.
        // ADD_FAILURE does not throw, so an operation that returns normally is reported and the
        // contents are still compared.
        try
        {
            operation(line);
            ADD_FAILURE() << name << " did not throw";
        }
        catch (const RTE::VerificationFailed& e)
        {
            EXPECT_EQ(e.message(), QStringLiteral("Plotline has no errors.")) << name;
        }
        EXPECT_EQ(contentsOf(line), before) << name;
    }

    // The forms without errors work and touch no error.
    DataLine line = lineOfThree(false);
    line.AppendUnscaled(9.0, true);
    // The index form without an error overwrites value and flag together, so the first point
    // becomes 8.0 and invalid.
    line.SetUnscaled(0, 8.0, false);
    EXPECT_EQ(line.GetUnscaledValues(), QList<double>({8.0, 2.0, 3.0, 9.0}));
    EXPECT_EQ(line.GetValidFlags(), QList<bool>({false, true, true, true}));
}

// One refused operation: the kind of line it needs, the call, and the exception type and text it
// must produce.
struct RefusedCase
{
    const char* name;
    bool withErrors;
    std::function<void(DataLine&)> operation;
    // Selects the expected exception type: RTE::OutOfRangeError when true, RTE::VerificationFailed
    // when false.
    bool outOfRange;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusedCase. Failures then show the case name instead of the object's bytes.
void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class DataLineRefusal : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P(DataLineRefusal, ThrowsAndLeavesTheLineUnchanged)
{
    const RefusedCase& c = GetParam();
    DataLine line = lineOfThree(c.withErrors);
    const Contents before = contentsOf(line);
    // Both handlers compare the text, and the flag check inside each one catches the right message
    // arriving with the wrong exception type.
    try
    {
        c.operation(line);
        ADD_FAILURE() << "no exception";
    }
    catch (const RTE::OutOfRangeError& e)
    {
        EXPECT_TRUE(c.outOfRange);
        EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
    }
    catch (const RTE::VerificationFailed& e)
    {
        EXPECT_FALSE(c.outOfRange);
        EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
    }
    // Runs after either handler, so each refusal is also checked for leftovers.
    EXPECT_EQ(contentsOf(line), before);
}

using V = std::vector<double>;
using F = std::vector<unsigned char>;

// The single-value forms reject NaN as well as negative errors. A negative error is reported
// before missing errors, as the scaled append to a line without errors shows. The line has three
// points, so index 3 is the first one out of range.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataLineRefusal,
    ::testing::Values(
        RefusedCase{"NaNError", true, [](DataLine& l) { l.AppendUnscaled(1.0, NaN, true); }, false,
                    "The error must not be negative."},
        RefusedCase{"NegativeScaledErrorBeforeMissingErrors", false,
                    [](DataLine& l) { l.AppendScaled(5.0, -1.0, true); }, false, "The error must not be negative."},
        RefusedCase{"SetNegativeUnscaledError", true, [](DataLine& l) { l.SetUnscaledError(0, -2.0); }, false,
                    "The error must not be negative."},
        RefusedCase{"SetUnscaledWithNaNError", true, [](DataLine& l) { l.SetUnscaled(1, 0.0, NaN, true); }, false,
                    "The error must not be negative."},
        RefusedCase{"FlagCount", false,
                    [](DataLine& l) {
                        // Two values with one flag: the counts must match, and a missing flag is
                        // not filled in.
                        l.AppendUnscaled(V{1, 2}, F{1});
                    },
                    false, "The values and flags do not have the same size."},
        RefusedCase{"ScaledFlagCount", false,
                    [](DataLine& l) {
                        l.AppendScaled(V{1}, F{1, 0});
                    },
                    false, "The values and flags do not have the same size."},
        RefusedCase{"FlagAndErrorCount", true,
                    [](DataLine& l) {
                        // Values and flags match here, so it is the single error that breaks the
                        // count.
                        l.AppendUnscaled(V{1, 2}, F{1, 1}, V{0.5});
                    },
                    false, "The values, flags and errors do not have the same size."},
        RefusedCase{"NegativeInErrorList", true,
                    [](DataLine& l) {
                        // The faulty error is the second one. The line must still be unchanged
                        // afterwards, so the first point may not have been appended either.
                        l.AppendUnscaled(V{1, 2}, F{1, 1}, V{0.5, -0.5});
                    },
                    false, "Errors must not be negative."},
        RefusedCase{"NegativeScaledInErrorList", true, [](DataLine& l) { l.AppendScaled(V{1}, F{1}, V{-2.0}); }, false,
                    "Errors must not be negative."},
        RefusedCase{"ErrorCount", true,
                    [](DataLine& l) {
                        // The form with values and errors but no flags has a count check and a
                        // message of its own.
                        l.AppendUnscaled(V{1, 2}, V{0.5});
                    },
                    false, "The values and errors do not have the same size."},
        RefusedCase{"NegativeWithValueErrorLists", true,
                    [](DataLine& l) { l.AppendUnscaled(QList<double>{1}, QList<double>{-1}); }, false,
                    "Errors must not be negative."},
        RefusedCase{"GetBeyondLength", false, [](DataLine& l) { l.GetScaledValue(3); }, true, "data line index"},
        RefusedCase{"IsValidBeyondLength", false, [](DataLine& l) { l.IsValid(3); }, true, "data line index"},
        RefusedCase{"SetBeyondLength", false, [](DataLine& l) { l.SetUnscaled(3, 1.0, true); }, true,
                    "data line index"},
        RefusedCase{"SetValueBeyondLength", false, [](DataLine& l) { l.SetScaledValue(3, 1.0); }, true,
                    "data line index"},
        RefusedCase{"SetValidBeyondLength", false, [](DataLine& l) { l.SetValid(3, true); }, true, "data line index"},
        RefusedCase{"SetErrorBeyondLength", true, [](DataLine& l) { l.SetScaledError(3, 1.0); }, true,
                    "data line index"},
        RefusedCase{"GetErrorBeyondLength", true, [](DataLine& l) { l.GetUnscaledError(3); }, true, "data line index"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// Unscaling a value subtracts the offset and divides by the factor, while an error is divided by
// the magnitude of the factor with no offset. The calls here pass negative scaled errors to
// setters and to the list form without flags, which take their magnitude; the single append and
// the form with flags refuse them, as the cases above show.
TEST(DataLine, ScaledFormsUnscaleValuesAndTakeErrorMagnitudes)
{
    // Value scale: factor -4, offset 1; error scale factor 4.
    DataLine line = lineOfThree(true);
    // The error scale follows from the value scale: factor 4 from -4, offset 0, the same unit.
    EXPECT_EQ(line.GetErrorScale(),
              Hn::LinearScale(4.0, 0.0, QStringLiteral("bar"), QStringLiteral("Uncertainty of Pressure")));
    // The second value is 2, and 2 times -4 plus 1 is -7.
    EXPECT_DOUBLE_EQ(line.GetScaledValue(1), -7.0);

    // The magnitude 2 divided by 4 is stored as 0.5, and reading it scaled gives 2 without the
    // sign.
    line.SetScaledError(0, -2.0);
    EXPECT_DOUBLE_EQ(line.GetUnscaledError(0), 0.5);
    EXPECT_DOUBLE_EQ(line.GetScaledError(0), 2.0);

    // The value becomes (9 - 1) / -4 = -2 and the error 8 / 4 = 2.
    line.SetScaled(1, 9.0, -8.0, false);
    EXPECT_DOUBLE_EQ(line.GetUnscaledValue(1), -2.0);
    EXPECT_DOUBLE_EQ(line.GetUnscaledError(1), 2.0);
    EXPECT_FALSE(line.IsValid(1));

    // The value becomes (-3 - 1) / -4 = 1 and the error 4 / 4 = 1. This form takes no flags and
    // marks its points valid.
    line.AppendScaled(QList<double>{-3.0}, QList<double>{-4.0});
    EXPECT_DOUBLE_EQ(line.GetUnscaledValue(3), 1.0);
    EXPECT_DOUBLE_EQ(line.GetUnscaledError(3), 1.0);
    EXPECT_TRUE(line.IsValid(3));

    // The value becomes (-7 - 1) / -4 = 2 and the error 8 / 4 = 2.
    line.AppendScaled(-7.0, 8.0, true);
    EXPECT_DOUBLE_EQ(line.GetUnscaledValue(4), 2.0);
    EXPECT_DOUBLE_EQ(line.GetUnscaledError(4), 2.0);

    // The line has five points by now, so mid(5) below picks out these two. The values become -1
    // and 1, and a flag of 7 counts as true like any nonzero one.
    line.AppendScaled(V{5.0, -3.0}, F{0, 7}, V{4.0, 0.0});
    EXPECT_EQ(line.GetUnscaledValues().mid(5), QList<double>({-1.0, 1.0}));
    EXPECT_EQ(line.GetValidFlags().mid(5), QList<bool>({false, true}));
    EXPECT_EQ(line.GetScaledErrors().mid(5), QList<double>({4.0, 0.0}));
    EXPECT_EQ(line.GetScaledValues().mid(5), QList<double>({5.0, -3.0}));

    // Setting a value without error resets the error.
    line.SetScaled(4, 1.0, true);
    EXPECT_DOUBLE_EQ(line.GetUnscaledError(4), 0.0);
}

// Values, flags and errors must keep the same length whichever append form is used. Forms that
// take no errors fill in 0.0 on a line that has them.
TEST(DataLine, ListAppendsExtendFlagsAndErrors)
{
    DataLine line(QStringLiteral("x"), {}, 1, true);
    // The single flag applies to both appended values.
    line.AppendUnscaled(QList<double>{4.0, 5.0}, false);
    EXPECT_EQ(line.GetUnscaledValues(), QList<double>({0.0, 4.0, 5.0}));
    EXPECT_EQ(line.GetValidFlags(), QList<bool>({false, false, false}));
    EXPECT_EQ(line.GetUnscaledErrors(), QList<double>({0.0, 0.0, 0.0}));

    line.AppendUnscaled(V{6.0}, true);
    // One flag per value here: 0 is false and 2 is true.
    line.AppendUnscaled(V{7.0, 8.0}, F{0, 2});
    EXPECT_EQ(line.GetValidFlags(), QList<bool>({false, false, false, true, false, true}));
    EXPECT_EQ(line.GetUnscaledErrors().size(), 6);

    // A NaN error passes the list checks.
    line.AppendUnscaled(V{9.0}, F{1}, V{NaN});
    EXPECT_TRUE(std::isnan(line.GetUnscaledError(6)));

    // One float for each of the seven points: the first from the constructor, then 2, 1, 2 and 1
    // appended.
    float errors[7] = {};
    line.SetUnscaledError(1, 0.25);
    line.CopyUnscaledErrorsTo(errors);
    // The copy narrows to float. 0.25 is exact in both types, so a plain equality is enough.
    EXPECT_EQ(errors[1], 0.25f);
    EXPECT_TRUE(std::isnan(errors[6]));
}

// A reader fills appended points in place: they follow the existing ones, start as
// 0.0, invalid, error 0.0, and what is written there is the line's content; a copy taken
// before keeps its own points.
TEST(DataLine, AppendedPointsAreFilledInPlace)
{
    // Run with and without errors, since the line without them hands out a null error pointer.
    for (const bool withErrors : {true, false})
    {
        SCOPED_TRACE(withErrors ? "with errors" : "without errors");
        DataLine line = lineOfThree(withErrors);
        // Copying a QList shares its storage until one side changes. Appending must therefore
        // detach the line's lists, or writes through the pointers would reach this copy.
        const DataLine before = line;
        const Contents original = contentsOf(before);

        // The pointers lead into the line's lists and start at the first appended point, so index
        // 0 is point 3 of the line. A later append may move the lists, so the pointers are used up
        // before the next one.
        const DataLine::AppendedPoints points = line.AppendUnscaledPoints(2);
        ASSERT_EQ(line.GetLength(), 5u);
        EXPECT_EQ(points.values[0], 0.0);
        EXPECT_EQ(points.values[1], 0.0);
        EXPECT_FALSE(points.valid[0]);
        EXPECT_FALSE(points.valid[1]);
        ASSERT_EQ(points.errors != nullptr, withErrors);

        points.values[0] = 7.0;
        points.values[1] = 8.0;
        // Only the first flag is set; the second point keeps its initial false, as the flags below
        // show.
        points.valid[0] = true;
        if (withErrors)
        {
            EXPECT_EQ(points.errors[0], 0.0);
            EXPECT_EQ(points.errors[1], 0.0);
            points.errors[0] = 0.5;
            // NaN is accepted here, as the pointer write passes no error check.
            points.errors[1] = NaN;
        }
        EXPECT_EQ(line.GetUnscaledValues(), QList<double>({1.0, 2.0, 3.0, 7.0, 8.0}));
        EXPECT_EQ(line.GetValidFlags(), QList<bool>({true, true, true, true, false}));
        if (withErrors)
        {
            EXPECT_EQ(line.GetUnscaledError(3), 0.5);
            EXPECT_TRUE(std::isnan(line.GetUnscaledError(4)));
            EXPECT_EQ(line.GetUnscaledErrors().mid(0, 3), QList<double>({0.1, 0.2, 0.3}));
        }
        EXPECT_EQ(contentsOf(before), original);

        // Appending zero points is allowed and leaves the length alone.
        line.AppendUnscaledPoints(0);
        EXPECT_EQ(line.GetLength(), 5u);
    }
}

// The form that lets a reader write appended points without the lists being set first:
// whatever the points were filled with is the line's content, points before them survive
// every way a list grows (first block, spare room, new block, a block shared with a copy,
// blocks large enough for huge pages), a copy taken before keeps its own points, and a
// fill that throws leaves the line as it was.
TEST(DataLine, PointsWrittenByAFillAreTheLinesContent)
{
    struct Case
    {
        const char* name;
        std::vector<unsigned long> appends; //!< counts appended one after another
        bool copyBeforeEach;                //!< a copy shares the lists at every append
    };
    // The counts steer how the lists grow. The large case brings the values to 600003 doubles,
    // about 4.8 million bytes, which is more than two pages of 2 MiB. Zero counts come before and
    // after real points to show that they disturb nothing.
    const std::vector<Case> cases = {
        {"OneAppendToAnEmptyLine", {5}, false},         {"ManySmallAppends", std::vector<unsigned long>(40, 3), false},
        {"SharedWithACopy", {4, 4, 1, 7}, true},        {"NothingAppended", {0, 2, 0}, false},
        {"LargerThanTwoHugePages", {3, 600000}, false},
    };
    // Point i of the line: value i + 0.5, valid on every third, error i / 4 or NaN.
    const auto value = [](unsigned long i) { return double(i) + 0.5; };
    const auto valid = [](unsigned long i) { return i % 3 == 0; };
    const auto error = [](unsigned long i) { return i % 5 == 4 ? NaN : double(i) / 4.0; };
    for (const bool withErrors : {true, false})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (withErrors ? ", with errors" : ", without errors"));
            DataLine line(QStringLiteral("Speed"), {}, 0, withErrors);
            std::vector<Contents> copies;
            std::vector<DataLine> lines;
            unsigned long length = 0;
            for (const unsigned long count : c.appends)
            {
                // Both the copied line and its contents at that time are kept, so the copy can be
                // compared after the original has grown.
                if (c.copyBeforeEach)
                {
                    lines.push_back(line);
                    copies.push_back(contentsOf(line));
                }
                // Length is captured by reference and raised after the call returns, so inside the
                // fill it is still the position of the first new point.
                line.AppendUnscaledPoints(count, [&](const DataLine::AppendedPoints& points) {
                    // With no points to write, nothing is demanded of the error pointer.
                    if (count > 0)
                    {
                        // A failed assertion here leaves just the lambda, not the test.
                        ASSERT_EQ(points.errors != nullptr, withErrors);
                    }
                    for (unsigned long j = 0; j < count; ++j)
                    {
                        points.values[j] = value(length + j);
                        points.valid[j] = valid(length + j);
                        if (withErrors)
                            points.errors[j] = error(length + j);
                    }
                });
                length += count;
                ASSERT_EQ(line.GetLength(), length);
            }
            const Contents contents = contentsOf(line);
            // The sizes are asserted before the loop below indexes the lists.
            ASSERT_EQ(contents.values.size(), qsizetype(length));
            ASSERT_EQ(contents.flags.size(), qsizetype(length));
            ASSERT_EQ(contents.errors.size(), withErrors ? qsizetype(length) : 0);
            // Mismatches are counted and reported once; a check per point could print hundreds of
            // thousands of failures in the large case.
            unsigned long wrong = 0;
            for (unsigned long i = 0; i < length; ++i)
            {
                const auto at = qsizetype(i);
                bool same = contents.values[at] == value(i) && contents.flags[at] == valid(i);
                // NaN needs its own branch, because == would call a correctly stored NaN wrong.
                if (withErrors)
                    same = same &&
                           (std::isnan(error(i)) ? std::isnan(contents.errors[at]) : contents.errors[at] == error(i));
                wrong += same ? 0 : 1;
            }
            EXPECT_EQ(wrong, 0u);
            // Checked after all appends, so a copy whose storage was written to by any later
            // append is found.
            for (std::size_t k = 0; k < lines.size(); ++k)
                EXPECT_EQ(contentsOf(lines[k]), copies[k]) << "copy " << k;
        }
}

// An exception from the fill passes through to the caller, and the half-written points must not
// become part of the line.
TEST(DataLine, AFillThatThrowsLeavesTheLineAsItWas)
{
    for (const bool withErrors : {true, false})
        for (const unsigned long count : {2ul, 1000ul})
        {
            SCOPED_TRACE(::testing::Message() << (withErrors ? "with errors, " : "without errors, ") << count);
            DataLine line = lineOfThree(withErrors);
            const Contents before = contentsOf(line);
            EXPECT_THROW(line.AppendUnscaledPoints(count,
                                                   [](const DataLine::AppendedPoints& points) {
                                                       // A value is written before the throw, so the test
                                                       // covers a fill that stops halfway and not just one
                                                       // that does nothing.
                                                       points.values[0] = 9.0;
                                                       RTE_THROW(RTE::VerificationFailed,
                                                                 QStringLiteral("row refused"));
                                                   }),
                         RTE::VerificationFailed);
            EXPECT_EQ(line.GetLength(), 3u);
            EXPECT_EQ(contentsOf(line), before);

            // The line takes points again afterwards.
            line.AppendUnscaledPoints(1, [](const DataLine::AppendedPoints& points) {
                points.values[0] = 4.0;
                points.valid[0] = true;
                // The same fill serves both kinds of line, so it tests the pointer before writing
                // an error.
                if (points.errors != nullptr)
                    points.errors[0] = 0.4;
            });
            // The new 4.0 follows 3.0 directly; a 9.0 left by the failed fill would show here.
            EXPECT_EQ(line.GetUnscaledValues(), QList<double>({1.0, 2.0, 3.0, 4.0}));
            EXPECT_EQ(line.GetValidFlags(), QList<bool>({true, true, true, true}));
            if (withErrors)
            {
                EXPECT_EQ(line.GetUnscaledErrors(), QList<double>({0.1, 0.2, 0.3, 0.4}));
            }
        }
}

// Growing adds points of value 0.0 that are invalid and have error 0.0. Shrinking cuts from the
// end, and the three lists change length together.
TEST(DataLine, ResizeAndScaleKeepTheRules)
{
    DataLine line(QStringLiteral("x"), {}, 0, true);
    line.AppendUnscaled(1.0, 0.5, true);
    line.Resize(3);
    EXPECT_EQ(line.GetUnscaledValues(), QList<double>({1.0, 0.0, 0.0}));
    EXPECT_EQ(line.GetValidFlags(), QList<bool>({true, false, false}));
    EXPECT_EQ(line.GetUnscaledErrors(), QList<double>({0.5, 0.0, 0.0}));
    line.Resize(1);
    EXPECT_EQ(line.GetUnscaledErrors(), QList<double>({0.5}));
    // One point is left, so index 0 is inside and index 1 is not.
    EXPECT_TRUE(line.IsIndexValid(0));
    EXPECT_FALSE(line.IsIndexValid(1));

    DataLine described(QStringLiteral("x"), {}, 0, false);
    // The first scale with a description also sets the error description, which was empty until
    // then.
    described.SetScale(Hn::LinearScale(2.0, 0.0, QStringLiteral("Pa"), QStringLiteral("Pressure")));
    EXPECT_EQ(described.GetErrorDescription(), QStringLiteral("Uncertainty of Pressure"));
    EXPECT_EQ(described.GetUnit(), QStringLiteral("Pa"));
    // A second scale changes unit and content but not the error description, which stays at
    // "Pressure" once it is set.
    described.SetScale(Hn::LinearScale(1.0, 0.0, QStringLiteral("N"), QStringLiteral("Force")));
    EXPECT_EQ(described.GetErrorDescription(), QStringLiteral("Uncertainty of Pressure"));
    EXPECT_EQ(described.GetContent(), QStringLiteral("Force"));
}

TEST(DataLine, CopiesAndMoves)
{
    DataLine source = lineOfThree(true);
    // Set by hand because it is a plain public member; copying and moving must both carry it
    // along.
    source.uncertaintyDiscarded = true;
    source.AddTag(QStringLiteral("Source=cam"));

    DataLine copy(source);
    // Writing to the copy must not reach the source, although the two may share list storage until
    // then.
    copy.SetUnscaledValue(0, 42.0);
    EXPECT_DOUBLE_EQ(source.GetUnscaledValue(0), 1.0);
    EXPECT_TRUE(copy.uncertaintyDiscarded);
    EXPECT_EQ(copy.GetErrorDescription(), source.GetErrorDescription());

    // Starts with five points and no errors, so the assignment has to replace the length and the
    // error setting as well as the values.
    DataLine assigned(QStringLiteral("other"), {}, 5, false);
    assigned = source;
    EXPECT_TRUE(assigned.HasErrors());
    EXPECT_EQ(contentsOf(assigned), contentsOf(source));
    EXPECT_EQ(assigned.GetScale(), source.GetScale());

    DataLine moved(std::move(copy));
    EXPECT_EQ(moved.GetLength(), 3u);
    EXPECT_EQ(moved.GetTags(), QList<QString>({QStringLiteral("Source=cam")}));
    EXPECT_TRUE(moved.uncertaintyDiscarded);
    // The source keeps scale, descriptions and flags, with empty lists.
    EXPECT_EQ(copy.GetLength(), 0u);
    EXPECT_TRUE(copy.GetTags().isEmpty());
    EXPECT_EQ(copy.GetScale(), source.GetScale());
    // The moved-from line still counts as having errors, with an empty error list to match its
    // zero points.
    EXPECT_TRUE(copy.HasErrors());
    EXPECT_TRUE(copy.GetUnscaledErrors().isEmpty());

    // Move assignment must also turn errors on in a target that was built without them, and leave
    // the source empty.
    DataLine target(QStringLiteral("t"), {}, 1, false);
    target = std::move(moved);
    EXPECT_TRUE(target.HasErrors());
    EXPECT_EQ(target.GetLength(), 3u);
    EXPECT_EQ(moved.GetLength(), 0u);
}

// One tag lookup: the line's tags, the key searched for and the text expected.
struct TagCase
{
    const char* name;
    QList<QString> tags;
    QString key;
    QString expected; // null: not found
};

// Must stay in the namespace of TagCase, where GoogleTest looks it up to print the case name.
void PrintTo(const TagCase& c, std::ostream* os)
{
    *os << c.name;
}

class DataLineTag : public ::testing::TestWithParam<TagCase>
{
};

TEST_P(DataLineTag, Content)
{
    const TagCase& c = GetParam();
    const DataLine line(QStringLiteral("x"), c.tags, 0, false);
    const QString found = line.GetTagContent(c.key);
    // A null QString equals an empty one, so the comparison below cannot tell "not found" from an
    // empty result. Nullness is therefore compared separately.
    EXPECT_EQ(found.isNull(), c.expected.isNull());
    EXPECT_EQ(found, c.expected);
}

// The key works as a pattern for the start of a tag, but the key and its equals sign are removed
// as literal text. "a.b" thus matches "axb=1" and removes nothing, while "Type=AType=B" loses both
// keys and gives "AB". A tag with nothing after the equals sign, or with a line break in it, does
// not match, and the search goes on to the next tag.
INSTANTIATE_TEST_SUITE_P(Cases, DataLineTag,
                         ::testing::Values(TagCase{"FirstMatchWins", {"Type=A", "Type=B"}, "Type", "A"},
                                           TagCase{"NothingAfterEquals", {"Type="}, "Type", QString()},
                                           TagCase{"KeyMustStartTheTag", {"XType=A"}, "Type", QString()},
                                           TagCase{"EveryKeyEqualsRemoved", {"Type=AType=B"}, "Type", "AB"},
                                           TagCase{"KeyIsAPattern", {"axb=1"}, "a.b", "axb=1"},
                                           TagCase{"LineBreakDoesNotMatch", {"Type=a\nb", "Type=c"}, "Type", "c"},
                                           TagCase{"CaseSensitive", {"type=A"}, "Type", QString()},
                                           TagCase{"NoTags", {}, "Type", QString()}),
                         [](const ::testing::TestParamInfo<TagCase>& info) { return std::string(info.param.name); });

// The two shortcuts must each pick their own tag from a line that carries both, and a space inside
// the content is kept.
TEST(DataLine, SourceAndTypeTags)
{
    DataLine line(QStringLiteral("x"), {}, 0, false);
    line.AddTag(QStringLiteral("Source=camera 1"));
    line.AddTag(QStringLiteral("Type=Pressure"));
    EXPECT_EQ(line.GetSourceTagContent(), QStringLiteral("camera 1"));
    EXPECT_EQ(line.GetTypeTagContent(), QStringLiteral("Pressure"));
    // The constants are the key texts without the equals sign, matching the tags added above.
    EXPECT_EQ(DataLine::SOURCE_TAG, QStringLiteral("Source"));
    EXPECT_EQ(DataLine::TYPE_TAG, QStringLiteral("Type"));
}
