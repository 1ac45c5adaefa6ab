/*
 * Tests stepped index ranges and sets of indices written as text such as "1-5,9,!3".
 * ParseRangeString turns a text into one flag per index plus flags for indices named singly, and
 * ConvertBoolVectorToRangeVector joins these into ranges; Indices must reach the same ranges from
 * the text. Texts given to Indices count from 1, while the stored indices count from 0. Further
 * tests cover stepping through the ranges, arithmetic at the 32-bit limit, the kinds of errors,
 * and reading and writing settings nodes.
 */
#include "Core/Common/IndexRange.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SettingsDocument.h"

#include "RecordingSettings.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <typeinfo>

namespace
{
using RTE::IndexRange;
using RTE::Indices;
using Range = RTE::RangeT<unsigned int>;
using Ranges = std::vector<Range>;

// Comparing texts such as "[0,4][8,8]" instead of vectors makes a failed check print the ranges
// themselves.
std::string describe(const Ranges& ranges)
{
    std::string text;
    for (const Range& r : ranges)
        text += "[" + std::to_string(r.min) + "," + std::to_string(r.max) + "]";
    return text;
}

// Collects the indices through the iterators, so tests using it check the stepping and the end
// condition together.
std::vector<unsigned int> walk(const Indices& indices)
{
    return std::vector<unsigned int>(indices.begin(), indices.end());
}

TEST(IndexRange, CountAndMap)
{
    // The count is (end - start) / increment + 1, so 2 to 10 by 4 gives 2, 6, 10 and thus 3, and
    // an end of 11 adds none. A reversed range or an increment of 0 gives 0. The full range 0 to
    // 4294967295 has 2^32 elements, which wraps to 0 in 32 bits.
    const struct
    {
        IndexRange range;
        unsigned int count;
    } cases[] = {
        {{5, 4, 1}, 0},
        {{0, 0, 0}, 0},
        {{0, 0, 1}, 1},
        {{2, 10, 4}, 3},
        {{2, 11, 4}, 3},
        {{0, 4294967295u, 1}, 0},
        {{1, 4294967295u, 2}, 2147483648u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.range.GetCount(), c.count) << c.range.GetStart() << " " << c.range.GetEnd();
    // Start plus position times increment: 2 + 2 * 4 = 10.
    EXPECT_EQ(IndexRange(2, 10, 4).Map(2), 10u);
    EXPECT_EQ(IndexRange(2, 10, 4).Map(5), 22u) << "not checked against the count";
    EXPECT_EQ(IndexRange(4294967295u, 0, 1).Map(1), 0u) << "32-bit arithmetic";
    EXPECT_EQ(IndexRange(1, 2, 3), IndexRange(1, 2, 3));
    EXPECT_NE(IndexRange(1, 2, 3), IndexRange(1, 2, 4));
}

TEST(IndexRange, Settings)
{
    Storage::SettingsStringBasedDocument doc;
    // An end above the largest signed 32-bit value shows that the numbers are stored unsigned.
    doc.Set("r", IndexRange(3, 4000000000u, 7));
    EXPECT_EQ(doc.GetNode("r")->ToString(), "<r class=\"IndexRange\">\n"
                                            " <Start class=\"uint32_t\" value=\"3\" />\n"
                                            " <End class=\"uint32_t\" value=\"4000000000\" />\n"
                                            " <Increment class=\"uint32_t\" value=\"7\" />\n"
                                            "</r>");
    EXPECT_EQ(doc.Get("r", IndexRange()), IndexRange(3, 4000000000u, 7));

    const Storage::SettingsStringBasedDocument partial(QStringLiteral(
        "<root><p class=\"IndexRange\"/><o class=\"Other\"><Start class=\"uint32_t\" value=\"9\"/></o></root>"));
    IndexRange range(5, 6, 7);
    range.DeserializeFrom(*partial.GetNode("p"));
    // Missing keys do not keep the old 5, 6, 7 but give the defaults, of which the increment is 1.
    EXPECT_EQ(range, IndexRange(0, 0, 1));
    range = IndexRange(5, 6, 7);
    range.DeserializeFrom(*partial.GetNode("o"));
    // A node of another class leaves the range as it was, even though it has a "Start" key, and
    // makes no report. Indices behaves differently here and does report.
    EXPECT_EQ(range, IndexRange(5, 6, 7));
    EXPECT_FALSE(partial.HasReports());
}

TEST(RangeT, Text)
{
    EXPECT_EQ(RTE::RangeT<double>(0.5, 10).ToString(), "0.5-10");
    // The separator is a plain minus sign, so a negative minimum puts one in front as well.
    EXPECT_EQ(RTE::RangeT<long long>(-5, 5).ToString(), "-5-5");
    EXPECT_EQ(RTE::RangeT<double>(0.1, 1e21).ToString(), "0.1-1e+21");
    EXPECT_EQ(Range(1, 2), Range(1, 2));
    EXPECT_NE(Range(1, 2), Range(2, 1));
}

TEST(RangeText, Examples)
{
    // The maximum is the largest index counted from 0, so 20 admits the numbers 1 to 21 and "18-"
    // becomes [17,20]. In "3,1-5" the singly named 3 stays a range of its own and splits the five
    // indices into [0,1][2,2][3,4], while "1-3,4-5" joins into [0,4]. Exclusions apply after all
    // inclusions, wherever they stand. Spaces vanish before the numbers are read, so "1 0" is 10.
    const struct
    {
        const char* text;
        unsigned int max;
        Ranges ranges;
        const char* written;
    } cases[] = {
        {"1-5", 20, {{0, 4}}, "1-5"},
        {"1,2,3", 20, {{0, 0}, {1, 1}, {2, 2}}, "1,2,3"},
        {"3,1-5", 20, {{0, 1}, {2, 2}, {3, 4}}, "1-2,3,4-5"},
        {"1-10,!5", 20, {{0, 3}, {5, 9}}, "1-4,6-10"},
        {"!5,1-10", 20, {{0, 3}, {5, 9}}, "1-4,6-10"},
        {"18-", 20, {{17, 20}}, "18-21"},
        {"", 20, {}, ""},
        {" , ;; ,", 20, {}, ""},
        {"1;3", 20, {{0, 0}, {2, 2}}, "1,3"},
        {"3-1", 20, {{0, 2}}, "1-3"},
        {"1 - 5", 20, {{0, 4}}, "1-5"},
        {"1 0", 20, {{9, 9}}, "10"},
        {"!5", 20, {}, ""},
        {"!!5,1-6,!5!", 20, {{0, 3}, {5, 5}}, "1-4,6"},
        {"1-3,4-5", 20, {{0, 4}}, "1-5"},
        {"1-3,2-5,9", 20, {{0, 4}, {8, 8}}, "1-5,9"},
        {"5,1-10,!5", 20, {{0, 3}, {5, 9}}, "1-4,6-10"},
        {"1,1-3", 20, {{0, 0}, {1, 2}}, "1,2-3"},
        {"10", 9, {{9, 9}}, "10"},
        {"-3", 9, {{0, 2}}, "1-3"},
        {"8-", 9, {{7, 9}}, "8-10"},
        {"1-,!1", 9, {{1, 9}}, "2-10"},
        {"1,,2,", 9, {{0, 0}, {1, 1}}, "1,2"},
        {"4294967297", 9, {}, ""},
    };
    for (const auto& c : cases)
    {
        // This row is checked only for the exception, so its ranges and written text are not
        // compared.
        if (QString::fromLatin1(c.text) == "4294967297")
        {
            // The number wraps to 0, which counts as 4294967295 when 1-based.
            EXPECT_THROW(Indices(c.text, c.max, 1), RTE::OutOfRangeError);
            continue;
        }
        const Indices indices(c.text, c.max, 1);
        EXPECT_EQ(describe(indices.ranges()), describe(c.ranges)) << c.text;
        EXPECT_EQ(indices.toString(), c.written) << c.text;
        std::vector<bool> singles;
        // The second route to the same ranges: flags and singles first, then the conversion. The
        // last argument makes the numbers count from 1, as Indices does.
        const std::vector<bool> flags = RTE::ParseRangeString(c.text, 0, c.max, singles, true);
        EXPECT_EQ(describe(RTE::ConvertBoolVectorToRangeVector(flags, 0, c.max, singles)), describe(c.ranges))
            << c.text;
    }
}

TEST(RangeText, FlagsAndSingles)
{
    // Starts with a wrong size and content to show that the parser replaces what the caller passes
    // in.
    std::vector<bool> singles{true};
    const std::vector<bool> flags = RTE::ParseRangeString("2,4-5,!2", 0, 6, singles, false);
    // The last argument is false, so the numbers are indices directly. 2 is set and then excluded,
    // which leaves 4 and 5.
    EXPECT_EQ(flags, std::vector<bool>({false, false, false, false, true, true, false}));
    EXPECT_EQ(singles, std::vector<bool>({false, false, true, false, false, false, false}))
        << "an exclusion keeps the singles flag";

    // "-n" starts at index 0, below min.
    const std::vector<bool> low = RTE::ParseRangeString("-7", 5, 20, false);
    // The vector is indexed from 0 and not from the minimum, so it has 20 + 1 entries although the
    // minimum is 5.
    ASSERT_EQ(low.size(), 21u);
    for (unsigned int i = 0; i <= 20; ++i)
        EXPECT_EQ(low[i], i <= 7) << i;
    EXPECT_EQ(RTE::ParseRangeString("", 3, 3, false), std::vector<bool>(4, false)) << "min equal to max";

    // A minimum above the maximum yields no ranges and no exception, unlike in ParseRangeString.
    EXPECT_TRUE(RTE::ConvertBoolVectorToRangeVector({true, true}, 1, 0).empty());
    // Index 0 is set too but lies below the minimum, so the first range begins at 1.
    EXPECT_EQ(describe(RTE::ConvertBoolVectorToRangeVector({true, true, false, true, true}, 1, 4)), "[1,1][3,4]");
    // A maximum of 2 needs three flags. The next line passes enough flags but a list of singles
    // that is too short.
    EXPECT_THROW(RTE::ConvertBoolVectorToRangeVector({true, true}, 0, 2), RTE::InvalidArgumentError);
    EXPECT_THROW(RTE::ConvertBoolVectorToRangeVector({true, true, true}, 0, 2, {false}), RTE::InvalidArgumentError);
}

TEST(RangeText, Errors)
{
    const QString invalid = QStringLiteral("ParseRangeString: Range string contains invalid range statements");
    // With a maximum of 9 and counting from 1, the numbers 1 to 10 are valid. A bad number in an
    // inclusion gives OutOfRangeError, but in an exclusion, as in "!0" or "!11", a plain
    // Exception. An exclusion takes a single number only, so "!3-4" fails. The last entry is a
    // digit outside ASCII, which is not accepted.
    const struct
    {
        const char* text;
        bool outOfRange; // RTE::OutOfRangeError, else a plain RTE::Exception
    } cases[] = {
        {"11", true},   {"0", true},          {"-11", true},  {"0-", true},      {"11-", true},
        {"0-3", true},  {"3-11", true},       {"a", false},   {"1-2-3", false},  {"5!", false},
        {"--3", false}, {"-", false},         {"!0", false},  {"!11", false},    {"!x", false},
        {"!", false},   {"1-10,!3-4", false}, {"1.5", false}, {"\u0661", false},
    };
    for (const auto& c : cases)
    {
        try
        {
            RTE::ParseRangeString(QString::fromUtf8(c.text), 0, 9, true);
            ADD_FAILURE() << "accepted " << c.text;
        }
        catch (const RTE::Exception& e)
        {
            EXPECT_EQ(e.message(), invalid) << c.text;
            // The message is the same for both kinds, and the handler also catches derived
            // classes, so only the exact dynamic type tells them apart.
            EXPECT_EQ(typeid(e) == typeid(RTE::OutOfRangeError), c.outOfRange) << c.text;
            EXPECT_TRUE(typeid(e) == typeid(RTE::OutOfRangeError) || typeid(e) == typeid(RTE::Exception)) << c.text;
        }
    }
    // Inclusions are all checked before any exclusion.
    try
    {
        // Both parts are invalid. If "!x" were examined first, a plain Exception would be thrown,
        // which the handler below does not catch, and the test would fail.
        RTE::ParseRangeString("!x,11", 0, 9, true);
        ADD_FAILURE() << "accepted";
    }
    catch (const RTE::OutOfRangeError&)
    {
    }
    try
    {
        // Only a minimum above the maximum is refused; equal bounds are accepted, as
        // FlagsAndSingles shows.
        RTE::ParseRangeString("1", 5, 4, true);
        ADD_FAILURE() << "accepted";
    }
    catch (const RTE::VerificationFailed& e)
    {
        EXPECT_EQ(e.message(), "ParseRangeString: Min index must be smaller than max index.");
    }
    // The flag vectors need max + 1 entries: the largest index has none.
    EXPECT_THROW(RTE::ParseRangeString("1", 0, 4294967295u, false), RTE::InvalidArgumentError);
    EXPECT_THROW(Indices("1", 4294967295u, 1), RTE::InvalidArgumentError);
}

// The ranges computed from the parts alone equal those of the flag vectors.
TEST(RangeText, RangesEqualThoseOfTheFlags)
{
    std::mt19937 random(11);
    const unsigned int max = 40;
    std::uniform_int_distribution<int> kind(0, 5);
    // The numbers run from 1 to 41, all valid when counted from 1, so no text makes the parser
    // throw.
    std::uniform_int_distribution<unsigned int> number(1, max + 1);
    for (int round = 0; round < 3000; ++round)
    {
        QStringList parts;
        const int count = 1 + round % 6;
        for (int i = 0; i < count; ++i)
        {
            const unsigned int a = number(random);
            const unsigned int b = number(random);
            switch (kind(random))
            {
            // Single numbers get two of the six kinds, because they are what splits ranges that
            // would otherwise join.
            case 0:
            case 1:
                parts << QString::number(a);
                break;
            case 2:
                // The two numbers come in random order, so reversed ranges such as "9-4" occur as
                // well.
                parts << QStringLiteral("%1-%2").arg(a).arg(b);
                break;
            case 3:
                parts << QStringLiteral("-%1").arg(a);
                break;
            case 4:
                parts << QStringLiteral("%1-").arg(a);
                break;
            default:
                parts << QStringLiteral("!%1").arg(a);
                break;
            }
        }
        const QString text = parts.join(QLatin1Char(','));
        std::vector<bool> singles;
        const std::vector<bool> flags = RTE::ParseRangeString(text, 0, max, singles, true);
        const Indices indices(text, max, 1);
        ASSERT_EQ(describe(indices.ranges()), describe(RTE::ConvertBoolVectorToRangeVector(flags, 0, max, singles)))
            << text.toStdString();
        unsigned int selected = 0;
        for (const bool flag : flags)
            selected += flag ? 1 : 0;
        // With a step of 1 and ranges that do not overlap, the size must equal the number of flags
        // set.
        ASSERT_EQ(indices.size(), selected) << text.toStdString();
    }
}

TEST(Indices, SizesAndSteps)
{
    const Indices stepped("1-10,21-26", 30, 3);
    // The step starts afresh at each range's minimum: 0, 3, 6, 9 in the first and 20, 23 in the
    // second, since 26 lies beyond its end at 25. That makes the size 4 + 2.
    EXPECT_EQ(walk(stepped), std::vector<unsigned int>({0, 3, 6, 9, 20, 23}));
    EXPECT_EQ(stepped.size(), 6u);
    EXPECT_TRUE(stepped.isValid());
    EXPECT_FALSE(stepped.isIndexRange());
    // With two ranges there is no single equivalent, so the default range is returned. Callers
    // need to ask isIndexRange first to tell the two apart.
    EXPECT_EQ(stepped.indexRange(), IndexRange(0, 0, 1));
    EXPECT_EQ(stepped.toString(), "1-10,21-26") << "the step is not part of the text";

    const Indices single("3-8", 9, 2);
    EXPECT_TRUE(single.isIndexRange());
    EXPECT_EQ(single.indexRange(), IndexRange(2, 7, 2));

    const Indices empty(" ;, ", 9, 1);
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.toString(), "");
    EXPECT_TRUE(empty.begin() == empty.end());

    const Indices reversed(IndexRange(9, 3, 2));
    // The bounds are put in order, but the maximum index remains the end that was given, here 3,
    // and is thus smaller than the largest index walked.
    EXPECT_EQ(describe(reversed.ranges()), "[3,9]");
    EXPECT_EQ(reversed.stepSize(), 2u);
    EXPECT_EQ(reversed.maxIndex(), 3u);
    EXPECT_EQ(walk(reversed), std::vector<unsigned int>({3, 5, 7, 9}));

    // Steps that would pass the largest index end the walk instead of wrapping.
    const Indices top(IndexRange(4294967290u, 4294967294u, 3));
    EXPECT_EQ(walk(top), std::vector<unsigned int>({4294967290u, 4294967293u}));

    EXPECT_THROW(Indices("1", 9, 0), RTE::InvalidArgumentError);
    EXPECT_THROW(Indices(IndexRange(0, 0, 0)), RTE::InvalidArgumentError);

    EXPECT_EQ(Indices("1-3", 9, 1), Indices("1-3", 20, 1)) << "the maximum index is not compared";
    EXPECT_NE(Indices("1-3", 9, 1), Indices("1-3", 9, 2));
    // The same three indices, but named singly they form three ranges, and equality compares
    // ranges and not the indices covered.
    EXPECT_NE(Indices("1-3", 9, 1), Indices("1,2,3", 9, 1));
}

TEST(Indices, Iterators)
{
    const Indices indices("1-10,21-26", 30, 3);
    EXPECT_EQ(*Indices::iterator(indices, 20), 20u);
    Indices::iterator it(indices, 9);
    EXPECT_EQ(*it++, 9u);
    // Stepping from 9 would give 12, outside the first range, so the iterator goes on with the
    // minimum of the second.
    EXPECT_EQ(*it, 20u);
    EXPECT_EQ(*++it, 23u);
    ++it;
    EXPECT_TRUE(it == indices.end());
    ++it;
    EXPECT_TRUE(it == indices.end()) << "the end stays the end";

    // 4 lies in the first range but is no multiple of 3 from its start, and 24 is 4 above the
    // second range's start. 15 falls between the ranges, and 26 would fit the step from 20 but
    // passes the end at 25.
    const struct
    {
        unsigned int index;
        const char* message;
    } errors[] = {
        {4, "Indices::iterator: currentIndex does not fit the stepSize."},
        {15, "Indices::iterator: currentIndex must be in one of the ranges."},
        {26, "Indices::iterator: currentIndex must be in one of the ranges."},
        {24, "Indices::iterator: currentIndex does not fit the stepSize."},
    };
    for (const auto& c : errors)
    {
        try
        {
            Indices::iterator(indices, c.index);
            ADD_FAILURE() << "accepted " << c.index;
        }
        catch (const RTE::Exception& e)
        {
            EXPECT_EQ(e.message(), c.message) << c.index;
        }
    }
    // The range is [4,8], so 2 lies before the first minimum, which has a message of its own.
    const Indices late("5-9", 9, 1);
    try
    {
        Indices::iterator(late, 2);
        ADD_FAILURE() << "accepted";
    }
    catch (const RTE::Exception& e)
    {
        EXPECT_EQ(e.message(), "Indices::iterator: currentIndex must be more than minimum.");
    }
    // Without any range there is no minimum to compare with, and the exception is the standard
    // library's.
    EXPECT_THROW(Indices::iterator(Indices(), 0), std::out_of_range);

    const Indices same("1-10,21-26", 30, 3);
    EXPECT_TRUE(same == indices);
    EXPECT_FALSE(same.begin() == indices.begin()) << "iterators of different objects differ";
    EXPECT_TRUE(indices.begin() == indices.cbegin());
}

TEST(Indices, Settings)
{
    Storage::SettingsStringBasedDocument doc;
    doc.Set("i", Indices("3,1-5,9-", 12, 2));
    // The text is rebuilt from the ranges and not kept as entered. The 3 is still written singly,
    // so reading it back splits the ranges in the same places.
    EXPECT_EQ(doc.GetNode("i")->ToString(), "<i class=\"Indices\" version=\"1\">\n"
                                            " <RangeString class=\"string\" value=\"1-2,3,4-5,9-13\" />\n"
                                            " <StepSize class=\"uint32_t\" value=\"2\" />\n"
                                            " <Max class=\"uint32_t\" value=\"12\" />\n"
                                            "</i>");
    const Indices back = doc.Get("i", Indices());
    EXPECT_EQ(back, Indices("3,1-5,9-", 12, 2));
    // Equality ignores the maximum index, so it needs a check of its own.
    EXPECT_EQ(back.maxIndex(), 12u);
    EXPECT_FALSE(doc.HasReports());

    // The indices read over `start`, and the reports made on the node.
    const auto read = [](const char* xml, Indices start) {
        Storage::SettingsStringBasedDocument source{QString::fromUtf8(xml)};
        TestSupport::RecordingSettings node(source);
        start.DeserializeFrom(node);
        EXPECT_EQ(source.HasReports(), !node.reports().isEmpty());
        return std::make_pair(start, node.reports());
    };
    const Indices before("2-4", 9, 1);
    // Another version or class: unchanged, reported.
    auto [v2, v2Reported] =
        read("<root class=\"Indices\" version=\"2\"><Max class=\"uint32_t\" value=\"50\"/></root>", before);
    EXPECT_EQ(v2, before);
    EXPECT_EQ(v2.maxIndex(), 9u);
    EXPECT_EQ(v2Reported, QStringList{QStringLiteral("Not supported version (2)")});
    auto [other, otherReported] = read("<root class=\"Other\" version=\"1\"/>", before);
    EXPECT_EQ(other, before);
    EXPECT_EQ(otherReported.size(), 1);
    // A text that does not parse keeps the ranges; step size and maximum index are taken.
    auto [bad, badReported] =
        read("<root class=\"Indices\" version=\"1\"><RangeString class=\"string\" value=\"x\"/>"
             "<StepSize class=\"uint32_t\" value=\"3\"/><Max class=\"uint32_t\" value=\"7\"/></root>",
             before);
    // The ranges of "2-4" survive as [1,3], while the step and the maximum come from the node. No
    // report is made for the unreadable text.
    EXPECT_EQ(describe(bad.ranges()), "[1,3]");
    EXPECT_EQ(bad.stepSize(), 3u);
    EXPECT_EQ(bad.maxIndex(), 7u);
    EXPECT_TRUE(badReported.isEmpty());
    // Missing keys: empty text, step 1, maximum index 1.
    auto [bare, bareReported] = read("<root class=\"Indices\" version=\"1\"/>", before);
    EXPECT_TRUE(bare.ranges().empty());
    EXPECT_EQ(bare.stepSize(), 1u);
    EXPECT_EQ(bare.maxIndex(), 1u);
    EXPECT_TRUE(bareReported.isEmpty());
    // A step of 0 would divide by zero later: the node is refused and reported.
    auto [zero, zeroReported] =
        read("<root class=\"Indices\" version=\"1\"><StepSize class=\"uint32_t\" value=\"0\"/></root>", before);
    EXPECT_EQ(zero, before);
    EXPECT_EQ(zeroReported.size(), 1);
}
} // namespace
