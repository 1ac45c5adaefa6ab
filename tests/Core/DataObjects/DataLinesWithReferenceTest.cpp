// The plot object of XY plots: type tags, the length rule between reference and lines,
// index checks, content and tag lookups, and copies.

#include "Core/DataObjects/DataLinesWithReference.h"

#include "Core/Common/Exception.h"

#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
// Makes a line that belongs to no plot yet. Tests about lengths keep the default content, while
// the lookup tests pass content or tags they can recognise later.
DataLine lineOf(unsigned long length, const QString& content = QStringLiteral("y"), const QList<QString>& tags = {})
{
    return DataLine(content, tags, length, false);
}

DataLinesWithReference plotOf(unsigned long referenceLength, int lineCount)
{
    // The reference goes in first, because the appends below are checked against its length.
    DataLinesWithReference plot(STRAIN_XYPLOT_TAG,
                                ReferenceData(QStringLiteral("Time"), QStringLiteral("s"), referenceLength));
    for (int i = 0; i < lineCount; ++i)
        plot.AppendDataLine(lineOf(referenceLength, QStringLiteral("line %1").arg(i)));
    return plot;
}


// One text for the single append, both list appends and the replacement of a line.
const QString otherLength = QStringLiteral("Plot data line has other length than reference data.");
} // namespace

TEST(DataLinesWithReference, TypeTags)
{
    // The texts are spelled out here, so a change to either constant fails the test even where
    // code and tests use the constant by name.
    EXPECT_EQ(ZENTU_XYPLOT_TAG, QStringLiteral("Zentu XY-Plot"));
    EXPECT_EQ(STRAIN_XYPLOT_TAG, QStringLiteral("Tensoria XY-Plot"));
    const DataLinesWithReference invalid(INVALID_TAG);
    EXPECT_EQ(invalid.GetTagList(), QList<QString>({QStringLiteral("Invalid")}));
    EXPECT_EQ(invalid.getTypeIdentifier(), QStringLiteral("DataLinesWithReference"));
    EXPECT_TRUE(DataLinesWithReference::IsTypeTagSupported(ZENTU_XYPLOT_TAG));
    // Matching is exact: a lower-case first letter or one trailing blank is enough to be refused,
    // both by the query and by the constructor.
    for (const char* refused : {"invalid", "zentu XY-Plot", "", "Tensoria XY-Plot "})
    {
        EXPECT_FALSE(DataLinesWithReference::IsTypeTagSupported(QString::fromLatin1(refused))) << refused;
        EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>(
                      [&] { DataLinesWithReference plot(QString::fromLatin1(refused)); }),
                  QString())
            << refused;
    }
}

TEST(DataLinesWithReference, EmptyUntilTheReferenceHoldsAValue)
{
    DataLinesWithReference plot(ZENTU_XYPLOT_TAG);
    EXPECT_TRUE(plot.IsEmpty());
    EXPECT_EQ(plot.GetReferenceData().GetContent(), QString());
    // One value and no lines: the plot stops being empty through its reference alone, and index 0
    // becomes the single valid reference index.
    ReferenceData reference(QStringLiteral("x"), QString(), 1);
    plot.SetReferenceData(reference);
    EXPECT_FALSE(plot.IsEmpty());
    EXPECT_TRUE(plot.IsValidReferenceIndex(0));
    EXPECT_FALSE(plot.IsValidReferenceIndex(1));

    plot.AppendDataLine(lineOf(1));
    // Clearing takes the values away but leaves the description of the reference, so its content
    // is still "x" afterwards.
    plot.ClearAll();
    EXPECT_TRUE(plot.IsEmpty());
    EXPECT_EQ(plot.GetReferenceData().GetContent(), QStringLiteral("x"));
}

TEST(DataLinesWithReference, LinesMustMatchTheReferenceLength)
{
    DataLinesWithReference plot = plotOf(4, 3);
    // The return value is the index of the new line: three lines occupy 0 to 2, so the fourth gets
    // 3.
    EXPECT_EQ(plot.AppendDataLine(lineOf(4)), 3u);

    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { plot.AppendDataLine(lineOf(3)); }), otherLength);
    // The short line comes last on purpose. An append that checked lines one at a time while
    // adding them would leave two behind, and the count of 4 further down would fail.
    const std::vector<DataLine> mixed{lineOf(4), lineOf(4), lineOf(3)};
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { plot.AppendDataLines(mixed); }), otherLength);
    std::vector<DataLine> movable = mixed;
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { plot.AppendDataLines(std::move(movable)); }), otherLength);
    // std::move is just a cast, so a refused call must leave the caller's vector with its three
    // lines.
    EXPECT_EQ(movable.size(), 3u);
    DataLine shortLine = lineOf(3);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { plot.SetDataLine(0, shortLine); }), otherLength);
    EXPECT_EQ(plot.GetDataLineCount(), 4u);
    EXPECT_EQ(plot.GetDataLine(0).GetContent(), QStringLiteral("line 0"));

    // The rule also holds from the other side: with four lines of length 4 present, a reference of
    // length 5 is refused and "Time" stays.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [&] { plot.SetReferenceData(ReferenceData(QStringLiteral("Other"), QString(), 5)); }),
              QStringLiteral("Reference data has not the same length as data lines."));
    EXPECT_EQ(plot.GetReferenceData().GetContent(), QStringLiteral("Time"));

    // Without lines there is nothing to disagree with, so the reference may change its length from
    // 4 to 5.
    DataLinesWithReference noLines = plotOf(4, 0);
    noLines.SetReferenceData(ReferenceData(QStringLiteral("Other"), QString(), 5));
    EXPECT_EQ(noLines.GetReferenceData().GetLength(), 5u);
}

TEST(DataLinesWithReference, IndexChecks)
{
    // Two lines make 0 and 1 the valid indexes, so 2 is the first one past the end.
    DataLinesWithReference plot = plotOf(4, 2);
    DataLine wrongLength = lineOf(3);
    // The index is checked before the length.
    EXPECT_EQ(thrownMessage<RTE::OutOfRangeError>([&] { plot.SetDataLine(5, wrongLength); }),
              QStringLiteral("line index"));
    EXPECT_EQ(thrownMessage<RTE::OutOfRangeError>([&] { plot.SetDataLine(2, lineOf(4)); }),
              QStringLiteral("line index"));
    EXPECT_EQ(thrownMessage<RTE::OutOfRangeError>([&] { plot.RemoveDataLine(2); }), QStringLiteral("line index"));
    // Reading reports a different text from setting and removing, and the const and non-const
    // overloads agree on it.
    EXPECT_EQ(thrownMessage<RTE::OutOfRangeError>([&] { plot.GetDataLine(2); }), QStringLiteral("Invalid line index."));
    const DataLinesWithReference& constPlot = plot;
    EXPECT_EQ(thrownMessage<RTE::OutOfRangeError>([&] { constPlot.GetDataLine(2); }),
              QStringLiteral("Invalid line index."));
    EXPECT_EQ(plot.GetDataLineCount(), 2u);
    EXPECT_FALSE(plot.IsValidLineIndex(2));
}

TEST(DataLinesWithReference, AddingSettingAndRemovingLines)
{
    DataLinesWithReference plot = plotOf(2, 0);
    // The first append meets an empty plot and the second a filled one. Moving elements one by one
    // would leave the source vector at its old size, so the empty checks require the append to
    // clear it in both cases.
    std::vector<DataLine> first{lineOf(2, "a"), lineOf(2, "b")};
    plot.AppendDataLines(std::move(first));
    EXPECT_TRUE(first.empty());
    std::vector<DataLine> second{lineOf(2, "c")};
    plot.AppendDataLines(std::move(second));
    EXPECT_TRUE(second.empty());
    plot.AppendDataLines(std::vector<DataLine>{lineOf(2, "d")});

    // Replacement is tried with a named line and with a temporary. The contents go from a, b, c, d
    // to a, B, c, D, and removing index 0 leaves B, c, D.
    DataLine replacement = lineOf(2, "B");
    plot.SetDataLine(1, replacement);
    plot.SetDataLine(3, lineOf(2, "D"));
    plot.RemoveDataLine(0);

    QList<QString> contents;
    for (const DataLine& line : plot.GetAllDataLines())
        contents.append(line.GetContent());
    EXPECT_EQ(contents, QList<QString>({"B", "c", "D"}));

    // Dropping the lines does not touch the reference, which keeps its length of 2.
    plot.RemoveAllDataLines();
    EXPECT_EQ(plot.GetDataLineCount(), 0u);
    EXPECT_EQ(plot.GetReferenceData().GetLength(), 2u);
}

TEST(DataLinesWithReference, RemoveByKeyAndValueIgnoresCaseAndBlanks)
{
    DataLinesWithReference plot = plotOf(1, 0);
    // The first two tags match key "type" with value "pressure". The others fail through a second
    // equals sign, a missing value, another value or another key.
    const QList<QString> tags{"Type=Pressure", "TYPE = PRESSURE", "Type=Pressure=1", "Type", "Type=Force", "x=1"};
    // The tag doubles as the content, so survivors can be read off directly. "Source=A" stands in
    // front to show that a match need not be the first tag of a line.
    for (const QString& tag : tags)
        plot.AppendDataLine(lineOf(1, tag, {QStringLiteral("Source=A"), tag}));

    EXPECT_EQ(plot.GetLineIndexesByKeyValueTag(QStringLiteral(" type"), QStringLiteral("pressure ")),
              (std::vector<unsigned long>{0, 1}));
    // Both matches go in one call. They are neighbours, so a forward loop that ignored the shift
    // after removing index 0 would skip the second.
    plot.RemoveDataLine(QStringLiteral("type"), QStringLiteral("pressure"));
    QList<QString> kept;
    for (const DataLine& line : plot.GetAllDataLines())
        kept.append(line.GetContent());
    EXPECT_EQ(kept, QList<QString>({"Type=Pressure=1", "Type", "Type=Force", "x=1"}));

    // A pair that matches no line is not an error and removes nothing.
    plot.RemoveDataLine(QStringLiteral("type"), QStringLiteral("nothing"));
    EXPECT_EQ(plot.GetDataLineCount(), 4u);
}

TEST(DataLinesWithReference, TagLookups)
{
    DataLinesWithReference plot = plotOf(1, 0);
    plot.AppendDataLine(lineOf(1, "0", {"Source=A", "SubType=x"}));
    plot.AppendDataLine(lineOf(1, "1", {"source = A"}));
    plot.AppendDataLine(lineOf(1, "2", {"SOURCE=b", "Type=p"}));

    // The result holds values without their keys. "A" occurs on two lines but is listed once, and
    // "b" keeps its case.
    EXPECT_EQ(plot.GetTagsWithKey(QStringLiteral("source")), QList<QString>({"A", "b"}));
    EXPECT_EQ(plot.GetLineIndexWithoutKey(QStringLiteral("type")), (std::vector<unsigned long>{1}));
    EXPECT_TRUE(plot.TagListContainsKey({"a", "MYTYPE"}, QStringLiteral("type")));
    EXPECT_FALSE(plot.TagListContainsKey({"a"}, QStringLiteral("type")));

    // Lookup by a tag list depends on order: the same two tags reversed find no line. The query
    // then returns false, while the index lookup throws.
    EXPECT_EQ(plot.GetLineIndexByTags({"SOURCE=b", "Type=p"}), 2u);
    EXPECT_TRUE(plot.HasLineWithTags({"source = A"}));
    EXPECT_FALSE(plot.HasLineWithTags({"Type=p", "SOURCE=b"}));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] {
                  plot.GetLineIndexByTags({"Type=p", "SOURCE=b"});
              }),
              QStringLiteral("No line found."));
}

TEST(DataLinesWithReference, ContentLookups)
{
    DataLinesWithReference plot = plotOf(1, 0);
    plot.AppendDataLine(lineOf(1, "Force"));
    plot.AppendDataLine(lineOf(1, "Pressure"));
    plot.AppendDataLine(lineOf(1, "Force"));
    // HasContentId also looks at the reference, whose content is "Time"; HasDataLineWithContent
    // looks at the lines alone.
    EXPECT_TRUE(plot.HasContentId(QStringLiteral("Time")));
    EXPECT_FALSE(plot.HasDataLineWithContent(QStringLiteral("Time")));
    EXPECT_TRUE(plot.HasContentId(QStringLiteral("Pressure")));
    EXPECT_FALSE(plot.HasContentId(QStringLiteral("force")));
    // Contents need not be unique, and the indexes of duplicates come back in ascending order.
    EXPECT_EQ(plot.GetDataLineIndicesByContent(QStringLiteral("Force")), (std::vector<unsigned long>{0, 2}));
}

TEST(DataLinesWithReference, CopiesAreIndependent)
{
    DataLinesWithReference plot = plotOf(2, 1);
    plot.SetName(QStringLiteral("Plot 1"));
    plot.AddTag(QStringLiteral("mine"));
    GlobalAndFrameAttributes attributes;
    attributes.globalAttributes.setValue("Operator", QStringLiteral("Ann"));
    plot.setAttributes(attributes);

    const std::unique_ptr<Variant> copy = plot.createCopy();
    // The copy arrives as a Variant pointer. The cast to a reference throws if the copy has
    // another type, so a wrong type cannot pass unnoticed.
    auto& copied = dynamic_cast<DataLinesWithReference&>(*copy);
    EXPECT_EQ(copied.GetName(), QStringLiteral("Plot 1"));
    EXPECT_TRUE(copied.HasTag(QStringLiteral("mine")));
    // The type tag stays at the front of the list although "mine" was added later.
    EXPECT_EQ(copied.GetTagList().front(), STRAIN_XYPLOT_TAG);
    EXPECT_EQ(copied.getAllAttributes().globalAttributes.attributeValue("Operator").toString(), QStringLiteral("Ann"));

    // Changing a value and adding a line in the copy would show up in the original if the two
    // shared their lines.
    copied.GetDataLine(0).SetUnscaledValue(0, 5.0);
    copied.AppendDataLine(lineOf(2));
    EXPECT_EQ(plot.GetDataLine(0).GetUnscaledValue(0), 0.0);
    EXPECT_EQ(plot.GetDataLineCount(), 1u);

    // The move takes over both lines and the name. The source is not read again, since its content
    // is no longer something to rely on.
    DataLinesWithReference moved(std::move(copied));
    EXPECT_EQ(moved.GetDataLineCount(), 2u);
    EXPECT_EQ(moved.GetName(), QStringLiteral("Plot 1"));
}
