// Preferred-units files: the text the writer produces for a run of items, and the unit
// families the reader rebuilds from it, entry by entry.

#include "RecordingFilesTestSupport.h"

#include "Core/Sets/ReaderWriter/PreferredUnitsReader.h"
#include "Core/Sets/ReaderWriter/PreferredUnitsReaderWriterShared.h"
#include "Core/Sets/ReaderWriter/PreferredUnitsWriter.h"

#include "Core/Common/PreferredUnits.h"

#include "support/DecimalCommaLocale.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <ostream>
#include <vector>

using namespace RecordingFilesTests;
using SetApi::PreferredUnitsReader;
using SetApi::PreferredUnitsWriter;

namespace
{
//! A length family around millimetres: no filter, metres preferred.
RTE::PreferredUnits lengths()
{
    RTE::PreferredUnits units(QStringLiteral("mm"), QStringLiteral("mm"));
    // The numbers are the factor to the base unit, the offset and the sort order: one metre is
    // 1000 mm.
    units.AppendTargetUnit(RTE::Unit(QStringLiteral("m"), QStringLiteral("m"), 1000, 0, 1));
    units.AppendTargetUnit(RTE::Unit(QStringLiteral("um"), QString::fromUtf8("\xc2\xb5m"), 0.001, 0, 2));
    units.AppendTargetUnit(RTE::Unit(QStringLiteral("nm"), QStringLiteral("nm"), 1e-06, 0, 3));
    // Has 14 significant digits, one more than the file keeps, so it comes back as
    // 9.460730472581e18 and shows the rounding.
    units.AppendTargetUnit(RTE::Unit(QStringLiteral("ly"), QStringLiteral("ly"), 9.4607304725808e18, 0, 4));
    units.setPreferredUnitId(QStringLiteral("m"));
    return units;
}

//! A temperature family around kelvin whose filter lets only degrees Celsius pass.
RTE::PreferredUnits temperatures()
{
    RTE::PreferredUnits units(QStringLiteral("K"), QStringLiteral("K"));
    // The label is split into two literals because C is a hex digit and would otherwise be read as
    // part of the escape before it.
    units.AppendTargetUnit(RTE::Unit(QStringLiteral("degC"),
                                     QString::fromUtf8("\xc2\xb0"
                                                       "C"),
                                     1, 273.15, 1));
    // Factor and offset turn a value into kelvin: 32 degrees give 32 * 5/9 + 459.67 * 5/9, about
    // 17.78 + 255.37 = 273.15.
    units.AppendTargetUnit(RTE::Unit(QStringLiteral("degF"),
                                     QString::fromUtf8("\xc2\xb0"
                                                       "F"),
                                     5.0 / 9.0, 459.67 * 5.0 / 9.0, 2));
    // The filter lists the units that pass. degF stays in the family and is written to the file,
    // but it is not among the units offered.
    units.SetFilter({QStringLiteral("degC")});
    units.setPreferredUnitId(QStringLiteral("degC"));
    return units;
}

//! Entry 0 the lengths, no entry 1, entry 2 the temperatures.
const char* const twoEntriesText = R"(<?xml version="1.0" encoding="UTF-8"?>
<Stream>
    <PreferredUnits Index="0" Id="m">
        <BaseUnit ID="mm" Label="mm" FactorToBaseUnit="1" OffsetToBaseUnit="0" SortOrder="0"/>
        <Units Count="4">
            <Unit Index="0" ID="m" Label="m" FactorToBaseUnit="1000" OffsetToBaseUnit="0" SortOrder="1"/>
            <Unit Index="1" ID="um" Label="µm" FactorToBaseUnit="0.001" OffsetToBaseUnit="0" SortOrder="2"/>
            <Unit Index="2" ID="nm" Label="nm" FactorToBaseUnit="1e-06" OffsetToBaseUnit="0" SortOrder="3"/>
            <Unit Index="3" ID="ly" Label="ly" FactorToBaseUnit="9.460730472581e+18" OffsetToBaseUnit="0" SortOrder="4"/>
        </Units>
        <Filters Count="0"/>
    </PreferredUnits>
    <PreferredUnits Index="2" Id="degC">
        <BaseUnit ID="K" Label="K" FactorToBaseUnit="1" OffsetToBaseUnit="0" SortOrder="0"/>
        <Units Count="2">
            <Unit Index="0" ID="degC" Label="°C" FactorToBaseUnit="1" OffsetToBaseUnit="273.15" SortOrder="1"/>
            <Unit Index="1" ID="degF" Label="°F" FactorToBaseUnit="0.5555555555556" OffsetToBaseUnit="255.3722222222" SortOrder="2"/>
        </Units>
        <Filters Count="1">
            <FilterName Index="0" Value="degC"/>
        </Filters>
    </PreferredUnits>
</Stream>
)";

struct UnitValues
{
    QString id, label;
    double factor = 0, offset = 0, sortOrder = 0;
    // Compares the doubles exactly, so an expected family has to go through asStored before it is
    // compared with one read from a file.
    bool operator==(const UnitValues&) const = default;
};

// Lets GoogleTest print readable values when a comparison fails; without it the values would
// appear as raw bytes.
std::ostream& operator<<(std::ostream& out, const UnitValues& u)
{
    return out << u.id.toStdString() << '/' << u.label.toStdString() << ' ' << u.factor << ' ' << u.offset << ' '
               << u.sortOrder;
}

//! A family as plain values: base unit, all target units in insertion order, filter, preferred id.
struct FamilyValues
{
    UnitValues base;
    std::vector<UnitValues> targets;
    std::vector<QString> filter;
    QString preferred;
    bool operator==(const FamilyValues&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FamilyValues& f)
{
    out << "base " << f.base << "; targets";
    for (const UnitValues& u : f.targets)
        out << " [" << u << ']';
    out << "; filter";
    for (const QString& id : f.filter)
        out << ' ' << id.toStdString();
    return out << "; preferred " << f.preferred.toStdString();
}

UnitValues valuesOf(const RTE::Unit& u)
{
    return {u.id, u.label, u.factorToBaseUnit, u.offsetToBaseUnit, u.sortOrder};
}

FamilyValues valuesOf(const RTE::PreferredUnits& units)
{
    FamilyValues family;
    family.base = valuesOf(units.GetBaseUnit());
    // The argument true includes units that the filter holds back, so a unit lost on the way
    // through the file is noticed.
    for (const RTE::Unit& unit : units.GetTargetUnits(true))
        family.targets.push_back(valuesOf(unit));
    family.filter = units.GetFilter();
    family.preferred = units.getPreferredUnitId();
    return family;
}

//! Rounds a family's numbers to the 13 significant digits the file keeps.
FamilyValues asStored(FamilyValues family)
{
    auto round = [](double v) { return QString::number(v, 'g', 13).toDouble(); };
    // The base unit needs no rounding, as its factor 1 and offset 0 are exact in 13 digits.
    for (UnitValues& u : family.targets)
    {
        u.factor = round(u.factor);
        u.offset = round(u.offset);
    }
    return family;
}

class PreferredUnitsFile : public ::testing::Test
{
protected:
    // Each test gets its own folder. The prefix has no suffix, because writer and reader are given
    // the path without ".units".
    void SetUp() override { m_prefix = TestSupport::makeTempFolder() + QStringLiteral("/Plots"); }
    QString path() const { return m_prefix + QStringLiteral(".units"); }

    void writeTwoEntries() const
    {
        PreferredUnitsWriter writer(m_prefix);
        writer.open();
        writer.append(lengths());
        // Uses up index 1 without writing an element, so the temperatures get index 2.
        writer.appendEmpty();
        writer.append(temperatures());
        writer.close();
    }

    //! Writes the text as the file and opens a reader on it.
    void openOn(PreferredUnitsReader& reader, const QByteArray& text) const
    {
        writeFile(path(), text);
        // Parses the whole text, so a fault in it is thrown here and not at a later read.
        reader.open();
    }

    QString m_prefix;
};

TEST_F(PreferredUnitsFile, EntriesAtIndicesZeroAndTwoHaveTheFormatsText)
{
    writeTwoEntries();
    // Compares the full text, which fixes the attribute order, the indent and the 13 digits as
    // part of the format.
    EXPECT_EQ(QString::fromUtf8(readFile(path())), QString::fromUtf8(twoEntriesText));
}

TEST_F(PreferredUnitsFile, NumbersIgnoreTheProcessLocale)
{
    // Stays in force to the end of the test, so that both the writing and the reading run under a
    // decimal comma.
    TestSupport::DecimalCommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma installed";
    writeTwoEntries();
    EXPECT_EQ(QString::fromUtf8(readFile(path())), QString::fromUtf8(twoEntriesText));
    PreferredUnitsReader reader(m_prefix);
    // Reading is checked under the same locale: a parser that follows it would not take 273.15 for
    // a number.
    reader.open();
    EXPECT_EQ(valuesOf(reader.read(2)), asStored(valuesOf(temperatures())));
}

TEST_F(PreferredUnitsFile, FamiliesComeBackWithFilterAndPreferredUnit)
{
    writeTwoEntries();
    PreferredUnitsReader reader(m_prefix);
    EXPECT_TRUE(reader.exists());
    reader.open();
    EXPECT_EQ(valuesOf(reader.read(0)), asStored(valuesOf(lengths())));
    EXPECT_EQ(valuesOf(reader.read(2)), asStored(valuesOf(temperatures())));
    // The filtered-out unit is kept, and stays filtered out.
    EXPECT_EQ(reader.read(2).GetTargetUnits(false).size(), 1u);
    // An index left empty and an index past the end, 3 here, are reported in the same way.
    EXPECT_RTE_THROW(RTE::VerificationFailed, reader.read(1), QStringLiteral("No preferred units defined for index 1"));
    EXPECT_RTE_THROW(RTE::VerificationFailed, reader.read(3), QStringLiteral("No preferred units defined for index 3"));

    // Opening again reloads: a file with one entry leaves only that one.
    PreferredUnitsWriter writer(m_prefix);
    writer.open();
    writer.appendEmpty();
    writer.append(lengths());
    writer.close();
    // The reader still holds entries 0 and 2 of the first file; opening must drop them before it
    // loads the new one.
    reader.open();
    EXPECT_EQ(valuesOf(reader.read(1)), asStored(valuesOf(lengths())));
    EXPECT_RTE_THROW(RTE::VerificationFailed, reader.read(0), QStringLiteral("No preferred units defined for index 0"));
}

TEST_F(PreferredUnitsFile, WriterStates)
{
    {
        PreferredUnitsWriter writer(m_prefix);
        // Both append calls need an open file and name the path in their message, while close
        // without an open is allowed.
        EXPECT_RTE_THROW(RTE::VerificationFailed, writer.append(lengths()),
                         QStringLiteral("Preferred units file not open for writing: ") + path());
        EXPECT_RTE_THROW(RTE::VerificationFailed, writer.appendEmpty(),
                         QStringLiteral("Preferred units file not open for writing: ") + path());
        writer.close();
    }
    EXPECT_FALSE(QFileInfo::exists(path())) << "close without open creates nothing";

    {
        // The destructor completes the file; open starts the indices anew.
        PreferredUnitsWriter writer(m_prefix);
        writer.open();
        writer.appendEmpty();
        writer.appendEmpty();
        // Starts over: the two empty entries before it no longer count, so the temperatures below
        // get index 1 and not 3.
        writer.open();
        writer.appendEmpty();
        writer.append(temperatures());
        // The writer is still open here. The file appears under its final name when the destructor
        // ends the scope.
        EXPECT_FALSE(QFileInfo::exists(path())) << "nothing in place before the file is complete";
    }
    PreferredUnitsReader reader(m_prefix);
    reader.open();
    EXPECT_EQ(valuesOf(reader.read(1)), asStored(valuesOf(temperatures())));

    // The folder "missing" is not created, so the writer cannot make its file and the reader finds
    // none.
    const QString nowhere = TestSupport::makeTempFolder() + QStringLiteral("/missing/P");
    PreferredUnitsWriter lost(nowhere);
    EXPECT_RTE_THROW(RTE::Exception, lost.open(),
                     QStringLiteral("Create file error for ") + nowhere + QStringLiteral(".units"));
    PreferredUnitsReader absent(nowhere);
    EXPECT_FALSE(absent.exists());
    EXPECT_RTE_THROW(RTE::Exception, absent.open(),
                     QStringLiteral("Open file error for ") + nowhere + QStringLiteral(".units"));
}

TEST_F(PreferredUnitsFile, FullDiskLeavesThePreviousFileAndThrows)
{
    // Writes a complete file before the size limit is in force; it has to survive both failed
    // attempts below.
    writeTwoEntries();
    const QByteArray before = readFile(path());
    {
        TestSupport::FileSizeLimit limit(4096);
        // Without a working limit the writes would succeed and the checks below would mean
        // nothing.
        ASSERT_TRUE(limit.active());
        PreferredUnitsWriter writer(m_prefix);
        writer.open();
        // Each entry takes more than 600 bytes of text, so twenty come to over 12000, well past
        // the limit of 4096.
        for (int k = 0; k < 20; ++k)
            writer.append(lengths());
        // The appends above pass without an exception; the failure is reported at the close, with
        // the system's reason in brackets.
        EXPECT_RTE_THROW(RTE::VerificationFailed, writer.close(),
                         QStringLiteral("Writing preferred units to file failed: ") + path() +
                             QStringLiteral(" (File too large)"));
        // Closed either way: a second close has nothing to do.
        writer.close();

        // This writer is not closed by hand. Its destructor meets the same failure and has to keep
        // it to itself, since an exception leaving a destructor ends the process.
        PreferredUnitsWriter quiet(m_prefix);
        quiet.open();
        for (int k = 0; k < 20; ++k)
            quiet.append(lengths());
    }
    // The scope above has ended, so the limit is lifted and both writers are gone when the old
    // content is compared.
    EXPECT_EQ(readFile(path()), before);
    // The one file is the old one; a partial file left by either writer would make the count 2 or
    // more.
    EXPECT_EQ(QDir(QFileInfo(path()).path()).entryList(QDir::Files).size(), 1) << "nothing left beside the file";
}

TEST_F(PreferredUnitsFile, ReaderFaultsAndWhatItPassesOver)
{
    const QByteArray base = R"(<BaseUnit ID="K" Label="K" FactorToBaseUnit="1" OffsetToBaseUnit="0" SortOrder="0"/>)";
    // Carries no Index attribute, and the last case still opens: the reader does not ask for one
    // on a Unit.
    const QByteArray unit = R"(<Unit ID="C" Label="C" FactorToBaseUnit="1" OffsetToBaseUnit="273.15" SortOrder="1"/>)";
    // Puts an entry together from its attributes, units and filters, so that each case can spoil
    // one part and leave the others sound.
    auto entry = [&](const QByteArray& attributes, const QByteArray& units, const QByteArray& filters) {
        return "<PreferredUnits " + attributes + ">" + base + units + filters + "</PreferredUnits>";
    };
    const QByteArray oneUnit = "<Units Count=\"1\">" + unit + "</Units>";
    const QByteArray noFilter = "<Filters Count=\"0\"/>";
    struct Case
    {
        const char* name;
        QByteArray body;
        const char* failure; // nullptr: opens
    };
    // Count sets how many children the reader expects. With 0 it looks for Filters at once and
    // meets a Unit; with 4294967295 it reads the one Unit and stops at the first that is missing.
    // FilterName indices must run 0, 1, 2 without a gap, so 0 and 2 are refused.
    const std::vector<Case> cases = {
        {"Units count below its children",
         entry("Index=\"0\" Id=\"C\"", "<Units Count=\"0\">" + unit + "</Units>", noFilter),
         "Node 'Filters' is missing."},
        {"Units count beyond its children",
         entry("Index=\"0\" Id=\"C\"", "<Units Count=\"4294967295\">" + unit + "</Units>", noFilter),
         "Node 'Unit' is missing."},
        {"filter indices 0 and 2",
         entry("Index=\"0\" Id=\"C\"", oneUnit,
               "<Filters Count=\"2\"><FilterName Index=\"0\" Value=\"C\"/><FilterName Index=\"2\" Value=\"K\"/>"
               "</Filters>"),
         "Wrong order of FilterName attributes."},
        {"entry with other attributes but no Index", entry("Id=\"C\"", oneUnit, noFilter), "'Index' attribute missing"},
        {"index twice",
         entry("Index=\"0\" Id=\"C\"", oneUnit, noFilter) + entry("Index=\"0\" Id=\"K\"", oneUnit, noFilter),
         "Preferred units of index 0 are stored twice."},
        {"entry without Id", entry("Index=\"0\"", oneUnit, noFilter),
         "PreferredUnits-node: Attribute 'Id' is missing."},
        {"Units without Count", entry("Index=\"0\" Id=\"C\"", "<Units>" + unit + "</Units>", noFilter),
         "Units-node: Attribute 'Count' is missing."},
        {"Filters without Count", entry("Index=\"0\" Id=\"C\"", oneUnit, "<Filters/>"),
         "Filter-node: Attribute 'Count' is missing."},
        {"FilterName without Index",
         entry("Index=\"0\" Id=\"C\"", oneUnit, "<Filters Count=\"1\"><FilterName Value=\"C\"/></Filters>"),
         "FilterName-node: Attribute 'Index' is missing."},
        {"FilterName without Value",
         entry("Index=\"0\" Id=\"C\"", oneUnit, "<Filters Count=\"1\"><FilterName Index=\"0\"/></Filters>"),
         "FilterName-node: Attribute 'Value' is missing."},
        {"other element where FilterName belongs",
         entry("Index=\"0\" Id=\"C\"", oneUnit, "<Filters Count=\"1\"><Filter Index=\"0\" Value=\"C\"/></Filters>"),
         "Node 'FilterName' is missing."},
        {"unit without SortOrder",
         entry("Index=\"0\" Id=\"C\"",
               "<Units Count=\"1\"><Unit ID=\"C\" Label=\"C\" FactorToBaseUnit=\"1\" OffsetToBaseUnit=\"0\"/></Units>",
               noFilter),
         "Unit-node: Attribute 'SortOrder' is missing."},
        {"unit without ID", entry("Index=\"0\" Id=\"C\"", "<Units Count=\"1\"><Unit Label=\"C\"/></Units>", noFilter),
         "Unit-node: Attribute 'ID' is missing."},
        {"other element where Units belongs", entry("Index=\"0\" Id=\"C\"", "<Unit/>", noFilter),
         "Node 'Units' is missing."},
        {"entry without attributes is passed over, the next one read",
         "<PreferredUnits/>" + entry("Index=\"4\" Id=\"C\"", oneUnit, noFilter), nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new reader for each case, so entries from an earlier case cannot hide a failure.
        PreferredUnitsReader reader(m_prefix);
        if (c.failure)
        {
            // The exception comes from the open inside openOn, and its whole message must match.
            EXPECT_RTE_THROW(RTE::VerificationFailed, openOn(reader, "<Stream>" + c.body + "</Stream>"),
                             QString::fromUtf8(c.failure));
            continue;
        }
        openOn(reader, "<Stream>" + c.body + "</Stream>");
        // Index 4 is the first entry stored, so the indices in a file need not start at 0 or
        // follow one another.
        EXPECT_EQ(reader.read(4).getPreferredUnitId(), QStringLiteral("C"));
    }
}

TEST_F(PreferredUnitsFile, ReaderReadsNoNumberAsZeroAndKeepsOnlyKnownFilterIds)
{
    PreferredUnitsReader reader(m_prefix);
    // The index "x" reads as 0, which is why the entry is found under 0 below. The filter index
    // "zero" reads as 0 too and so passes the order check in first place.
    openOn(reader, R"(<Stream><PreferredUnits Index="x" Id="C">
        <BaseUnit ID="K" Label="K" FactorToBaseUnit="1" OffsetToBaseUnit="0" SortOrder="0"/>
        <Units Count="1"><Unit Index="0" ID="C" Label="C" FactorToBaseUnit="abc" OffsetToBaseUnit="2,5" SortOrder="1"/></Units>
        <Filters Count="2"><FilterName Index="zero" Value="unknown"/><FilterName Index="1" Value="C"/></Filters>
        </PreferredUnits></Stream>)");
    const FamilyValues family = valuesOf(reader.read(0));
    ASSERT_EQ(family.targets.size(), 1u);
    // Neither "abc" nor "2,5" is a number with a decimal point, so factor and offset are both 0
    // while the sort order 1 is kept.
    EXPECT_EQ(family.targets[0], (UnitValues{QStringLiteral("C"), QStringLiteral("C"), 0, 0, 1}));
    // "unknown" names no unit of the family and is dropped from the filter without an error.
    EXPECT_EQ(family.filter, std::vector<QString>{QStringLiteral("C")});
}

TEST_F(PreferredUnitsFile, MalformedXmlKeepsTheEntriesBeforeTheFault)
{
    writeTwoEntries();
    QByteArray text = readFile(path());
    // Cuts ten characters into the second entry, leaving "<Preferred" at the end: the first entry
    // is complete, the second breaks off within its tag name.
    text.truncate(text.indexOf("<PreferredUnits Index=\"2\"") + 10);
    PreferredUnitsReader reader(m_prefix);
    const Thrown thrown = thrownBy<RTE::VerificationFailed>([&] { openOn(reader, text); });
    ASSERT_TRUE(thrown.ofType) << thrown.type;
    const QString head = QStringLiteral("Reading preferred units from XML-content failed:\nXML-error is:\n");
    EXPECT_TRUE(thrown.message.startsWith(head)) << thrown.message.toStdString();
    // The parser's own description must follow the heading; its wording is not compared.
    EXPECT_GT(thrown.message.size(), head.size());
    // A failed open does not discard what was read before the fault, so entry 0 can still be used.
    EXPECT_EQ(valuesOf(reader.read(0)), asStored(valuesOf(lengths())));
}

TEST(UnitElement, IndexAttributeOnlyForAnIndexOfZeroOrMore)
{
    QByteArray text;
    {
        QXmlStreamWriter writer(&text);
        writer.writeStartElement(QStringLiteral("R"));
        // A negative offset, a small exponent and a sort order with a fraction check that none of
        // the values is cut to a whole number.
        const RTE::Unit unit(QStringLiteral("ms"), QStringLiteral("ms"), 0.001, -1e-05, 2.5);
        // An index of -1 writes no Index attribute, the form a base unit has in the file; 0 is a
        // real index and is written.
        SetApi::Private::writeUnit(writer, QStringLiteral("A"), unit, -1);
        SetApi::Private::writeUnit(writer, QStringLiteral("B"), unit, 0);
        writer.writeEndElement();
    }
    EXPECT_EQ(QString::fromUtf8(text),
              QStringLiteral("<R><A ID=\"ms\" Label=\"ms\" FactorToBaseUnit=\"0.001\" OffsetToBaseUnit=\"-1e-05\" "
                             "SortOrder=\"2.5\"/><B Index=\"0\" ID=\"ms\" Label=\"ms\" FactorToBaseUnit=\"0.001\" "
                             "OffsetToBaseUnit=\"-1e-05\" SortOrder=\"2.5\"/></R>"));

    QXmlStreamReader reader(text);
    // The first call moves to R and the second to A, as readUnit expects the reader to stand on
    // the element already.
    reader.readNextStartElement();
    reader.readNextStartElement();
    // The refusal must not move the reader, because the next call reads A from the same place.
    EXPECT_RTE_THROW(RTE::VerificationFailed, SetApi::Private::readUnit(reader, QStringLiteral("Unit")),
                     QStringLiteral("Node 'Unit' is missing."));
    EXPECT_EQ(valuesOf(SetApi::Private::readUnit(reader, QStringLiteral("A"))),
              (UnitValues{QStringLiteral("ms"), QStringLiteral("ms"), 0.001, -1e-05, 2.5}));
    EXPECT_EQ(reader.name(), QLatin1String("A")) << "the reader stays on the element";
}
} // namespace
