/*
 * Checks a value that holds an int, a double, a text or a list of one of these, and the named list
 * such values are looked up in. Constructors and setters must leave the members of the other kinds
 * at zero or empty. The plain getters read their member whatever the kind is, while the To...
 * conversions follow the kind and report success through an optional flag. Most conversion tests
 * are tables of cases passed to expectConversion, which calls each conversion with and without the
 * flag.
 */
#include "Core/Sets/ParameterValue.h"
#include "Core/Sets/ParameterValuePrinter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using SetApi::ParameterList;
using SetApi::ParameterValue;

// The limits at which doubles are cut off when converted to int.
constexpr int intMin = std::numeric_limits<int>::min();
constexpr int intMax = std::numeric_limits<int>::max();
// NaN is unequal even to itself, so it serves only as input here, in cases whose expected result
// is an int.
const double nan = std::numeric_limits<double>::quiet_NaN();

using Texts = std::vector<QString>;

// Goes through the QList constructor. An empty braced list gives a valid string list value without
// entries, which is not the same as an invalid value.
ParameterValue texts(std::initializer_list<const char*> items)
{
    QList<QString> list;
    for (const char* item : items)
        list.append(QString::fromUtf8(item));
    return ParameterValue(list);
}

// The brackets keep the borders visible: "a", "b" gives [a][b] but "ab" gives [ab], and one empty
// text gives [] where no text at all gives nothing. A null and an empty QString look the same.
std::string join(const std::vector<QString>& texts)
{
    std::string result;
    for (const QString& text : texts)
        result += "[" + text.toStdString() + "]";
    return result;
}

// Every conversion sets the flag, whatever it held before, and gives the same result
// without a flag.
template <typename Result>
void expectConversion(const char* name, const ParameterValue& value,
                      const std::function<Result(const ParameterValue&, bool*)>& convert, const Result& expected,
                      bool expectedOk)
{
    // Starts as the opposite of what is expected, so a conversion that leaves the flag alone fails
    // the check.
    bool ok = !expectedOk;
    const Result result = convert(value, &ok);
    EXPECT_EQ(ok, expectedOk) << name;
    // The flag is optional. Passing null must neither crash nor change the result.
    EXPECT_EQ(convert(value, nullptr), result) << name;
    // Lists of texts are compared in joined form, so that a failure prints readable text.
    if constexpr (std::is_same_v<Result, std::vector<QString>>)
        EXPECT_EQ(join(result), join(expected)) << name;
    else
        EXPECT_EQ(result, expected) << name;
}

// One row of a conversion table. The expected result counts for failing conversions too, since
// they return a defined value along with the false flag.
template <typename Result>
struct ConversionCase
{
    const char* name;
    ParameterValue value;
    Result expected;
    bool ok;
};

// Builds one value of each kind and reads it through every plain getter, so a member filled by the
// wrong constructor shows up.
TEST(ParameterValue, ConstructorsSetTheirKindAndNothingElse)
{
    const ParameterValue invalid;
    EXPECT_FALSE(invalid.IsValid());
    // Type 0 is kept for the invalid value; the valid kinds are numbered from 1 to 6.
    EXPECT_EQ(invalid.GetType(), 0);

    struct Case
    {
        const char* name;
        ParameterValue value;
        int type;
    };
    // The last two rows differ in the container they are built from, QList or std::vector, but
    // both give type 6.
    const Case cases[] = {
        {"Int", ParameterValue(7), 1},
        {"Double", ParameterValue(2.5), 2},
        {"String", ParameterValue(QStringLiteral("a")), 3},
        {"IntList", ParameterValue(std::vector<int>{1, 2}), 4},
        {"DoubleList", ParameterValue(std::vector<double>{1.5}), 5},
        {"StringList", texts({"a", "b"}), 6},
        {"StringVector", ParameterValue(Texts{QStringLiteral("a"), QStringLiteral("b")}), 6},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(c.value.IsValid()) << c.name;
        EXPECT_EQ(c.value.GetType(), c.type) << c.name;
        // The plain getters return the members as they are: zero or empty for the other kinds.
        EXPECT_EQ(c.value.GetInt(), c.type == 1 ? 7 : 0) << c.name;
        // For the Double row this expects 2.5, for the other rows 0.0. In particular the Int row
        // must not give 7.0, because the getter does not convert.
        EXPECT_EQ(c.value.GetDouble(), c.type == 2 ? 2.5 : 0.0) << c.name;
        EXPECT_EQ(c.value.GetString(), c.type == 3 ? QStringLiteral("a") : QString()) << c.name;
        EXPECT_EQ(c.value.GetIntVector(), (c.type == 4 ? std::vector<int>({1, 2}) : std::vector<int>())) << c.name;
        EXPECT_EQ(c.value.GetDoubleVector(), c.type == 5 ? std::vector<double>{1.5} : std::vector<double>{}) << c.name;
        // The joined form of an empty list is an empty text, which is what the rows of other kinds
        // must give.
        EXPECT_EQ(join(c.value.GetStringVector()), c.type == 6 ? "[a][b]" : "") << c.name;
        EXPECT_EQ(c.value.GetStringList().size(), c.type == 6 ? 2 : 0) << c.name;
    }
    // The container used for construction must not matter to the comparison either.
    EXPECT_EQ(texts({"a", "b"}), ParameterValue(Texts{QStringLiteral("a"), QStringLiteral("b")}));
}

// Runs seven setters over seven starting values, the invalid one among them, so each change of
// kind is covered, including a kind set over itself.
TEST(ParameterValue, SetValueReplacesEveryMember)
{
    const std::vector<ParameterValue> starts = {
        ParameterValue(),
        ParameterValue(7),
        ParameterValue(2.5),
        ParameterValue(QStringLiteral("a")),
        ParameterValue(std::vector<int>{1}),
        ParameterValue(std::vector<double>{1.5}),
        texts({"x"}),
    };
    struct Setter
    {
        const char* name;
        std::function<void(ParameterValue&)> set;
        ParameterValue expected;
    };
    // The last setter captures this by reference, so it has to live as long as the table.
    const Texts vector{QStringLiteral("v")};
    const Setter setters[] = {
        {"Int", [](ParameterValue& v) { v.SetValue(3); }, ParameterValue(3)},
        {"Double", [](ParameterValue& v) { v.SetValue(0.5); }, ParameterValue(0.5)},
        {"String", [](ParameterValue& v) { v.SetValue(QStringLiteral("s")); }, ParameterValue(QStringLiteral("s"))},
        {"IntList", [](ParameterValue& v) { v.SetValue(std::vector<int>{4}); }, ParameterValue(std::vector<int>{4})},
        {"DoubleList", [](ParameterValue& v) { v.SetValue(std::vector<double>{4.5}); },
         ParameterValue(std::vector<double>{4.5})},
        {"StringList", [](ParameterValue& v) { v.SetValue(QList<QString>{QStringLiteral("l")}); }, texts({"l"})},
        {"StringVector", [&vector](ParameterValue& v) { v.SetValue(vector); }, texts({"v"})},
    };
    for (const ParameterValue& start : starts)
    {
        for (const Setter& setter : setters)
        {
            // Each setter works on a fresh copy. Otherwise it would start from what the setter
            // before it left behind.
            ParameterValue value = start;
            setter.set(value);
            // The result must equal a newly built value, which means nothing of the start may
            // remain.
            EXPECT_EQ(value, setter.expected) << setter.name << " over type " << start.GetType();
        }
    }

    // Looks at the old member directly and without relying on the comparison operator: the 7 must
    // be gone once the value is a text.
    ParameterValue value(7);
    value.SetValue(QStringLiteral("text"));
    EXPECT_EQ(value.GetType(), 3);
    EXPECT_EQ(value.GetInt(), 0);

    // A value set from its own member.
    ParameterValue self(QStringLiteral("same"));
    // The argument may refer to the very member being replaced. A setter that cleared its members
    // before taking over the argument would then lose the text.
    self.SetValue(self.GetString());
    EXPECT_EQ(self, ParameterValue(QStringLiteral("same")));
}

TEST(ParameterValue, ToInt)
{
    // Doubles are cut toward zero and limited to the int range, and both count as success: -2.7
    // gives -2, 3e9 gives intMax, and NaN gives intMin. Texts are not limited: "3000000000" and
    // "2.5" fail with 0. Of a list the first entry decides, so "12", "x" succeeds while "x", "12"
    // fails.
    const ConversionCase<int> cases[] = {
        {"Invalid", ParameterValue(), 0, false},
        {"Int", ParameterValue(-3), -3, true},
        {"DoubleTruncated", ParameterValue(-2.7), -2, true},
        {"DoubleAbove", ParameterValue(3e9), intMax, true},
        {"DoubleAtMax", ParameterValue(2147483647.0), intMax, true},
        {"DoubleJustBelowMax", ParameterValue(2147483646.9), 2147483646, true},
        {"DoubleBelow", ParameterValue(-3e9), intMin, true},
        {"DoubleAtMin", ParameterValue(-2147483648.0), intMin, true},
        {"DoubleJustAboveMin", ParameterValue(-2147483647.5), -2147483647, true},
        {"DoubleNaN", ParameterValue(nan), intMin, true},
        {"DoubleInfinity", ParameterValue(std::numeric_limits<double>::infinity()), intMax, true},
        {"String", ParameterValue(QStringLiteral("12")), 12, true},
        {"StringMin", ParameterValue(QStringLiteral("-2147483648")), intMin, true},
        {"StringBeyond32Bits", ParameterValue(QStringLiteral("3000000000")), 0, false},
        {"StringNotANumber", ParameterValue(QStringLiteral("abc")), 0, false},
        {"StringDouble", ParameterValue(QStringLiteral("2.5")), 0, false},
        {"IntListFirst", ParameterValue(std::vector<int>{4, 5}), 4, true},
        {"IntListEmpty", ParameterValue(std::vector<int>{}), 0, false},
        {"DoubleListFirstSaturated", ParameterValue(std::vector<double>{3e9, 1.0}), intMax, true},
        {"DoubleListEmpty", ParameterValue(std::vector<double>{}), 0, false},
        {"StringListFirst", texts({"12", "x"}), 12, true},
        {"StringListFirstFails", texts({"x", "12"}), 0, false},
        {"StringListEmpty", texts({}), 0, false},
    };
    // The member function pointer becomes a std::function whose first argument is the value it is
    // called on. The default argument for the flag is lost that way, so expectConversion always
    // passes one, if need be null.
    for (const auto& c : cases)
        expectConversion<int>(c.name, c.value, &ParameterValue::ToInt, c.expected, c.ok);
}

TEST(ParameterValue, ToDouble)
{
    // Exponent notation is accepted in texts. Entries after the first are not looked at, so "1.5",
    // "x" converts without an error. A failure gives 0.0, which the flag alone tells apart from a
    // real zero.
    const ConversionCase<double> cases[] = {
        {"Invalid", ParameterValue(), 0.0, false},
        {"Int", ParameterValue(7), 7.0, true},
        {"Double", ParameterValue(2.5), 2.5, true},
        {"String", ParameterValue(QStringLiteral("2.5")), 2.5, true},
        {"StringExponent", ParameterValue(QStringLiteral("1e5")), 1e5, true},
        {"StringNotANumber", ParameterValue(QStringLiteral("abc")), 0.0, false},
        {"IntListFirst", ParameterValue(std::vector<int>{4, 5}), 4.0, true},
        {"IntListEmpty", ParameterValue(std::vector<int>{}), 0.0, false},
        {"DoubleListFirst", ParameterValue(std::vector<double>{1.5, 2.0}), 1.5, true},
        {"DoubleListEmpty", ParameterValue(std::vector<double>{}), 0.0, false},
        {"StringListOnlyFirstCounts", texts({"1.5", "x"}), 1.5, true},
        {"StringListFirstFails", texts({"x"}), 0.0, false},
        {"StringListEmpty", texts({}), 0.0, false},
    };
    for (const auto& c : cases)
        expectConversion<double>(c.name, c.value, &ParameterValue::ToDouble, c.expected, c.ok);
}

TEST(ParameterValue, ToString)
{
    // Doubles are written with six significant digits: 0.1 + 0.2 gives "0.3" and 1234567 gives
    // "1.23457e+06", so going through text and back can lose digits. A list gives its first entry
    // and not a joined text.
    const ConversionCase<QString> cases[] = {
        {"Invalid", ParameterValue(), QString(), false},
        {"Int", ParameterValue(-3), QStringLiteral("-3"), true},
        {"DoubleSixDigits", ParameterValue(0.1 + 0.2), QStringLiteral("0.3"), true},
        {"DoubleSmall", ParameterValue(1e-7), QStringLiteral("1e-07"), true},
        {"DoubleLarge", ParameterValue(1234567.0), QStringLiteral("1.23457e+06"), true},
        {"String", ParameterValue(QStringLiteral("abc")), QStringLiteral("abc"), true},
        {"IntListFirst", ParameterValue(std::vector<int>{4, 5}), QStringLiteral("4"), true},
        {"IntListEmpty", ParameterValue(std::vector<int>{}), QString(), false},
        {"DoubleListFirst", ParameterValue(std::vector<double>{2.5, 1.0}), QStringLiteral("2.5"), true},
        {"DoubleListEmpty", ParameterValue(std::vector<double>{}), QString(), false},
        {"StringListFirst", texts({"a", "b"}), QStringLiteral("a"), true},
        {"StringListEmpty", texts({}), QString(), false},
    };
    for (const auto& c : cases)
        expectConversion<QString>(c.name, c.value, &ParameterValue::ToString, c.expected, c.ok);
}

TEST(ParameterValue, ToIntVector)
{
    using V = std::vector<int>;
    // Every entry is converted on its own. One that fails leaves 0 in its place, so the positions
    // stay the same: "1", "x", "3" gives 1, 0, 3 with a false flag. A single bad text still gives
    // one 0, whereas an invalid value or an empty list gives an empty result; these also count as
    // failures.
    const ConversionCase<V> cases[] = {
        {"Invalid", ParameterValue(), V{}, false},
        {"Int", ParameterValue(7), V{7}, true},
        {"DoubleSaturated", ParameterValue(3e9), V{intMax}, true},
        {"String", ParameterValue(QStringLiteral("12")), V{12}, true},
        {"StringNotANumber", ParameterValue(QStringLiteral("abc")), V{0}, false},
        {"StringBeyond32Bits", ParameterValue(QStringLiteral("3000000000")), V{0}, false},
        {"IntList", ParameterValue(V{4, 5}), V{4, 5}, true},
        {"IntListEmpty", ParameterValue(V{}), V{}, false},
        {"DoubleListEachSaturated", ParameterValue(std::vector<double>{3e9, -2.7, nan, -3e9}),
         V{intMax, -2, intMin, intMin}, true},
        {"DoubleListEmpty", ParameterValue(std::vector<double>{}), V{}, false},
        {"StringList", texts({"1", "-2"}), V{1, -2}, true},
        {"StringListOneFails", texts({"1", "x", "3"}), V{1, 0, 3}, false},
        {"StringListEmpty", texts({}), V{}, false},
    };
    for (const auto& c : cases)
        expectConversion<V>(c.name, c.value, &ParameterValue::ToIntVector, c.expected, c.ok);
}

TEST(ParameterValue, ToDoubleVector)
{
    using V = std::vector<double>;
    // Follows the same rules as ToIntVector: a bad text leaves 0.0 in its place and clears the
    // flag for the whole result, and an empty list is a failure.
    const ConversionCase<V> cases[] = {
        {"Invalid", ParameterValue(), V{}, false},
        {"Int", ParameterValue(7), V{7.0}, true},
        {"Double", ParameterValue(2.5), V{2.5}, true},
        {"String", ParameterValue(QStringLiteral("2.5")), V{2.5}, true},
        {"StringNotANumber", ParameterValue(QStringLiteral("x")), V{0.0}, false},
        {"IntList", ParameterValue(std::vector<int>{4, 5}), V{4.0, 5.0}, true},
        {"IntListEmpty", ParameterValue(std::vector<int>{}), V{}, false},
        {"DoubleList", ParameterValue(V{1.5, -2.0}), V{1.5, -2.0}, true},
        {"DoubleListEmpty", ParameterValue(V{}), V{}, false},
        {"StringList", texts({"1.5", "2"}), V{1.5, 2.0}, true},
        {"StringListOneFails", texts({"1.5", "x"}), V{1.5, 0.0}, false},
        {"StringListEmpty", texts({}), V{}, false},
    };
    for (const auto& c : cases)
        expectConversion<V>(c.name, c.value, &ParameterValue::ToDoubleVector, c.expected, c.ok);
}

TEST(ParameterValue, ToStringListAndVector)
{
    // Unlike the number vectors, an invalid value or an empty list gives one empty text here and
    // not an empty result. A caller cannot tell this from a list holding one empty text except by
    // the flag. Doubles are written with six digits, as in ToString.
    const ConversionCase<Texts> cases[] = {
        {"InvalidGivesOneEmptyText", ParameterValue(), Texts{QString()}, false},
        {"Int", ParameterValue(7), Texts{QStringLiteral("7")}, true},
        {"Double", ParameterValue(0.1 + 0.2), Texts{QStringLiteral("0.3")}, true},
        {"String", ParameterValue(QStringLiteral("a")), Texts{QStringLiteral("a")}, true},
        {"IntList", ParameterValue(std::vector<int>{4, 5}), Texts{QStringLiteral("4"), QStringLiteral("5")}, true},
        {"IntListEmpty", ParameterValue(std::vector<int>{}), Texts{QString()}, false},
        {"DoubleList", ParameterValue(std::vector<double>{2.5, 1e-7}),
         Texts{QStringLiteral("2.5"), QStringLiteral("1e-07")}, true},
        {"DoubleListEmpty", ParameterValue(std::vector<double>{}), Texts{QString()}, false},
        {"StringList", texts({"a", "b"}), Texts{QStringLiteral("a"), QStringLiteral("b")}, true},
        {"StringListEmpty", texts({}), Texts{QString()}, false},
    };
    for (const auto& c : cases)
    {
        // Both functions must agree, so they share one table. join() shows a lone empty text as
        // [], which keeps it apart from an empty list.
        expectConversion<Texts>(c.name, c.value, &ParameterValue::ToStringVector, c.expected, c.ok);
        expectConversion<Texts>(
            c.name, c.value,
            [](const ParameterValue& v, bool* ok) {
                // The list is named because begin() and end() have to come from the same object.
                // Returning a vector lets the result be compared like the one above.
                const QList<QString> list = v.ToStringList(ok);
                return Texts(list.begin(), list.end());
            },
            c.expected, c.ok);
    }
}

TEST(ParameterValue, ConversionsLookAtTheTypeOnly)
{
    // The plain getters ignore the kind, the conversions follow it.
    const ParameterValue value(2.5);
    // The int member of a double value was never set and stays 0, while ToInt() starts from the
    // double and cuts 2.5 to 2.
    EXPECT_EQ(value.GetInt(), 0);
    EXPECT_EQ(value.ToInt(), 2);
    EXPECT_EQ(ParameterValue(QStringLiteral("9")).GetInt(), 0);
    EXPECT_EQ(ParameterValue(QStringLiteral("9")).ToInt(), 9);
}

TEST(ParameterList, LookupTakesTheFirstAndAMissingNameIsInvalid)
{
    // "A" is entered twice, as 1 and later as 3, which the list accepts. The lookup must return
    // the 1.
    const ParameterList list{{QStringLiteral("A"), ParameterValue(1)},
                             {QStringLiteral("B"), ParameterValue(2.5)},
                             {QStringLiteral("A"), ParameterValue(3)}};
    EXPECT_EQ(list.GetValue(QStringLiteral("A")), ParameterValue(1));
    EXPECT_EQ(list.GetValue(QStringLiteral("B")), ParameterValue(2.5));
    EXPECT_TRUE(list.Exists(QStringLiteral("B")));
    // Names are compared with regard to case, so "b" does not find "B".
    EXPECT_FALSE(list.Exists(QStringLiteral("b")));

    // A missing name is no error and gives a default value, so callers have to check IsValid() or
    // the flag of a conversion.
    const ParameterValue missing = list.GetValue(QStringLiteral("a"));
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing, ParameterValue());
    // One flag for each of the seven conversions. They start as true, so one that did not write
    // its flag would be noticed.
    bool ok[7] = {true, true, true, true, true, true, true};
    (void)missing.ToInt(&ok[0]);
    (void)missing.ToDouble(&ok[1]);
    (void)missing.ToString(&ok[2]);
    (void)missing.ToIntVector(&ok[3]);
    (void)missing.ToDoubleVector(&ok[4]);
    (void)missing.ToStringList(&ok[5]);
    (void)missing.ToStringVector(&ok[6]);
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(ok[i]) << "conversion " << i;
}
} // namespace
