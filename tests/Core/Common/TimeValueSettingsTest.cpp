/*
 * Checks that time spans, frequencies and percentages survive being stored in a settings document,
 * and pins the exact XML they are stored as. The first test sends values through text and back,
 * the second compares written documents with literal text, and the third feeds hand-written nodes
 * to the readers. Comparisons of read values use the stored number itself: picoseconds for a time
 * span, the period in picoseconds for a frequency, a double for a percentage. The third test
 * drives a table whose entries carry their own read-and-compare function, run on a node that
 * records what the reader reports.
 */
#include "Core/Common/Frequency.h"
#include "Core/Common/SettingsDocument.h"
#include "Core/Common/TimeSpan.h"

#include "RecordingSettings.h"

#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

using RTE::Frequency;
using RTE::Percentage;
using RTE::TimeSpan;
using Storage::Settings;
using Storage::SettingsStringBasedDocument;

namespace
{
// Stores the value under "v", passes the whole document through its XML text and
// reads the value back from the copy.
template <typename T>
T throughDocument(const T& value)
{
    // The copy is built from text alone, so nothing can reach it except what was written out. The
    // Contains check matters because Get is given T{} as its default: a lost value equal to that
    // default would otherwise pass unnoticed.
    SettingsStringBasedDocument doc;
    doc.Set("v", value);
    const SettingsStringBasedDocument copy(doc.GetContent());
    EXPECT_TRUE(copy.Contains("v"));
    return copy.Get("v", T{});
}

// Sets the period directly, so a test can choose the exact integer that gets stored instead of a
// rate in hertz that must first be converted.
Frequency period(unsigned long long picoSeconds)
{
    Frequency frequency;
    frequency.SetPeriodPicoSec(picoSeconds);
    return frequency;
}

TEST(TimeValueSettings, ValuesReadBackThroughADocument)
{
    // In picoseconds, -1500000000 is -1.5 ms and 90000000000000 is 90 s. Maximum and Minimum cover
    // both ends of the range, where a detour through a double would lose digits.
    for (const TimeSpan span : {TimeSpan(0), TimeSpan(1), TimeSpan(-1), TimeSpan(-1500000000), TimeSpan(90000000000000),
                                TimeSpan::Maximum(), TimeSpan::Minimum()})
        EXPECT_EQ(throughDocument(span).ToPicoSeconds(), span.ToPicoSeconds());

    // The two explicit periods, 2^63 - 2 and 2^63, lie on either side of the largest signed 64-bit
    // number, so reading the period as a signed value would show up here. 3 Hz has no whole period
    // in picoseconds, which is why the periods are compared and not the rates.
    for (const Frequency frequency :
         {Frequency(), Frequency::Maximum(), Frequency::FromHertz(50), Frequency::FromHertz(3),
          period(9223372036854775806ULL), period(9223372036854775808ULL), Frequency::Zero()})
        EXPECT_EQ(throughDocument(frequency).GetPeriodPicoSec(), frequency.GetPeriodPicoSec());

    // The comparison is exact, so the text must carry enough digits to rebuild the same double.
    // 99.99999999999 would turn into 100 if rounded to a few places, and 1e-300 would become 0 in
    // a short fixed notation.
    for (const double value : {0.0, 12.5, 99.99999999999, 100.0, 1e-300})
        EXPECT_EQ(throughDocument(Percentage(value)).get(), value);
}

TEST(TimeValueSettings, WrittenDocuments)
{
    const struct
    {
        const char* label;
        // Takes the general Settings interface, so a case can call Set with its own value type
        // while the loop handles all cases alike.
        std::function<void(Settings&)> write;
        const char* xml;
    } cases[] = {
        {"time span", [](Settings& doc) { doc.Set("span", TimeSpan::Minimum()); },
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<root>\n"
         "\t<span class=\"RTE::TimeSpan\" version=\"1\">\n"
         "\t\t<timespan class=\"int64\" value=\"-9223372036854775808\" />\n"
         "\t</span>\n"
         "</root>"},
        {"frequency", [](Settings& doc) { doc.Set("rate", Frequency::Zero()); },
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<root>\n"
         "\t<rate class=\"RTE::Frequency\" version=\"1\">\n"
         "\t\t<period class=\"uint64\" value=\"18446744073709551615\" />\n"
         "\t</rate>\n"
         "</root>"},
        {"percentage", [](Settings& doc) { doc.Set("share", Percentage(12.5)); },
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<root>\n"
         "\t<share class=\"Percentage\" version=\"1\">\n"
         "\t\t<value class=\"double\" value=\"12.5\" />\n"
         "\t</share>\n"
         "</root>"},
    };
    for (const auto& c : cases)
    {
        // A new document per case keeps the keys of earlier cases out of the compared text.
        SettingsStringBasedDocument doc;
        c.write(doc);
        EXPECT_EQ(doc.GetContent(), QString::fromUtf8(c.xml)) << c.label;
    }

    // Each form writes into the node it is given and hands that node back; writing
    // again replaces the value rather than adding a second one.
    SettingsStringBasedDocument doc;
    // Comparing addresses proves that the very same node comes back, not an equal copy.
    EXPECT_EQ(&TimeSpan(5).SerializeTo(doc), &doc);
    EXPECT_EQ(&TimeSpan(6).SerializeTo(doc), &doc);
    // Only the 6 is left of the two writes. SerializeTo puts class and version on the node itself,
    // here the root, whereas Set above put them on a child named after the key. ToString also
    // differs from GetContent: no XML declaration, and one space of indentation instead of a tab.
    EXPECT_EQ(doc.ToString(), "<root class=\"RTE::TimeSpan\" version=\"1\">\n"
                              " <timespan class=\"int64\" value=\"6\" />\n"
                              "</root>");
    // The document still holds the time span at this point. For these two types only the returned
    // reference is checked, not the resulting text.
    EXPECT_EQ(&Frequency::FromHertz(50).SerializeTo(doc), &doc);
    EXPECT_EQ(&Percentage(1).SerializeTo(doc), &doc);
}

// One hand-written node with the outcome expected from reading it. The root text is pasted in
// right after "<root ", so it must itself contain the ">" that ends the opening tag.
struct ReadCase
{
    const char* label;
    const char* root;                                     // attributes and content of the root element
    std::function<bool(const Settings&)> readsAsExpected; // reads a value from the node and compares
    QStringList reports;                                  // what the reader reports on the node
};

// The raw overloads give reads one name for the stored number of each type. They return the
// full-width integer or the double unchanged, so the comparison there involves no rounding.
long long raw(const TimeSpan& span)
{
    return span.ToPicoSeconds();
}

unsigned long long raw(const Frequency& frequency)
{
    return frequency.GetPeriodPicoSec();
}

double raw(const Percentage& percentage)
{
    return percentage.get();
}

// Starts from start, reads the node and compares the stored number with expected's.
template <typename T>
std::function<bool(const Settings&)> reads(T start, T expected)
{
    // Captures by copy because start and expected are parameters that are gone by the time the
    // table runs the function.
    return [=](const Settings& node) {
        // Each call works on its own copy of start, so whatever was there before the read is
        // known. That is how a case tells a kept value from an overwritten one.
        T value = start;
        value.DeserializeFrom(node);
        return raw(value) == raw(expected);
    };
}

// Nodes a reader cannot take as they are: a time span or a frequency falls back to 0
// and reports only a foreign version; a percentage reports a foreign class or version
// and keeps its value. A missing key reads as 0 for all three, silently. Nothing throws.
TEST(TimeValueSettings, NodesOfOtherClassesVersionsOrWithoutTheirKey)
{
    // The starting value, the number in the node and the fallback differ, so the result shows
    // which path was taken. A span starts at 7 and the foreign nodes hold 5: a result of 0 means
    // neither was kept. A percentage starts at 40, so 40 means the node was refused. Accepted
    // percentages are limited to 0 to 100: 250 reads as 100, -5 as 0, and nan as 0. An absent
    // version attribute is reported as version 0.
    const ReadCase cases[] = {
        {"span of another class",
         "class=\"RTE::Frequency\" version=\"1\"><timespan class=\"int64\" value=\"5\"/>",
         reads(TimeSpan(7), TimeSpan(0)),
         {}},
        {"span class differs in case",
         "class=\"rte::timespan\" version=\"1\"><timespan class=\"int64\" value=\"5\"/>",
         reads(TimeSpan(7), TimeSpan(0)),
         {}},
        {"span without class",
         "version=\"1\"><timespan class=\"int64\" value=\"5\"/>",
         reads(TimeSpan(7), TimeSpan(0)),
         {}},
        {"span of version 2",
         "class=\"RTE::TimeSpan\" version=\"2\"><timespan class=\"int64\" value=\"5\"/>",
         reads(TimeSpan(7), TimeSpan(0)),
         {"Not supported version (2)"}},
        {"span without version",
         "class=\"RTE::TimeSpan\"><timespan class=\"int64\" value=\"5\"/>",
         reads(TimeSpan(7), TimeSpan(0)),
         {"Not supported version (0)"}},
        {"span without key",
         "class=\"RTE::TimeSpan\" version=\"1\"><other class=\"int64\" value=\"5\"/>",
         reads(TimeSpan(7), TimeSpan(0)),
         {}},
        {"span of version 1",
         "class=\"RTE::TimeSpan\" version=\"1\"><timespan class=\"int64\" value=\"-5\"/>",
         reads(TimeSpan(7), TimeSpan(-5)),
         {}},

        {"frequency of another class",
         "class=\"RTE::TimeSpan\" version=\"1\"><period class=\"uint64\" value=\"5\"/>",
         reads(period(7), period(0)),
         {}},
        {"frequency without class",
         "version=\"1\"><period class=\"uint64\" value=\"5\"/>",
         reads(period(7), period(0)),
         {}},
        {"frequency of version 4294967295",
         "class=\"RTE::Frequency\" version=\"4294967295\"><period class=\"uint64\" value=\"5\"/>",
         reads(period(7), period(0)),
         {"Not supported version (4294967295)"}},
        {"frequency without version",
         "class=\"RTE::Frequency\"><period class=\"uint64\" value=\"5\"/>",
         reads(period(7), period(0)),
         {"Not supported version (0)"}},
        {"frequency without key", "class=\"RTE::Frequency\" version=\"1\">", reads(period(7), period(0)), {}},
        {"frequency of version 1",
         "class=\"RTE::Frequency\" version=\"1\"><period class=\"uint64\" value=\"5\"/>",
         reads(period(7), period(5)),
         {}},

        {"percentage of another class",
         "class=\"RTE::Percentage\" version=\"1\"><value class=\"double\" value=\"5\"/>",
         reads(Percentage(40), Percentage(40)),
         {"Wrong class: RTE::Percentage"}},
        {"percentage without class",
         "version=\"1\"><value class=\"double\" value=\"5\"/>",
         reads(Percentage(40), Percentage(40)),
         {"Wrong class: "}},
        {"percentage of version 2",
         "class=\"Percentage\" version=\"2\"><value class=\"double\" value=\"5\"/>",
         reads(Percentage(40), Percentage(40)),
         {"Unsupported version: 2"}},
        {"percentage without version",
         "class=\"Percentage\"><value class=\"double\" value=\"5\"/>",
         reads(Percentage(40), Percentage(40)),
         {"Unsupported version: 0"}},
        {"percentage without key", "class=\"Percentage\" version=\"1\">", reads(Percentage(40), Percentage(0)), {}},
        {"percentage above 100",
         "class=\"Percentage\" version=\"1\"><value class=\"double\" value=\"250\"/>",
         reads(Percentage(40), Percentage(100)),
         {}},
        {"percentage below 0",
         "class=\"Percentage\" version=\"1\"><value class=\"double\" value=\"-5\"/>",
         reads(Percentage(40), Percentage(0)),
         {}},
        {"percentage not a number",
         "class=\"Percentage\" version=\"1\"><value class=\"double\" value=\"nan\"/>",
         reads(Percentage(40), Percentage(0)),
         {}},
    };
    for (const auto& c : cases)
    {
        SettingsStringBasedDocument doc(QStringLiteral("<root %1</root>").arg(QString::fromUtf8(c.root)));
        // The reader sees the document through this wrapper, which collects the reports so that
        // their texts can be compared.
        TestSupport::RecordingSettings node(doc);
        // Starts as false so that a read that throws also fails the next check.
        bool asExpected = false;
        EXPECT_NO_THROW(asExpected = c.readsAsExpected(node)) << c.label;
        EXPECT_TRUE(asExpected) << c.label;
        // Compares the whole list, so an extra report fails a case just as a lost or reworded one
        // does.
        EXPECT_EQ(node.reports(), c.reports) << c.label;
        // The wrapped document must also know about the reports, and must have none when the case
        // expects silence.
        EXPECT_EQ(doc.HasReports(), !c.reports.isEmpty()) << c.label;
    }
}
} // namespace
