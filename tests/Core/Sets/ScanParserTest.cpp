// Scan values of multi sets: the scan information over a sub-set list, and the scan points
// and blocks read from sub-set names.

#include "FakeMultiSet.h"

#include "Core/Sets/ScanParser.h"
#include "Core/Sets/SubSetParameter.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include "Utils/QtPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

namespace
{
using DataObjects::ScanParser;
using DataObjects::ScanPoint;
using SetApi::ScanValueInfo;
using SetApi::ScanValueScanInfo;
using SetApi::Private::SubSetParameter;
using SetTests::FakeMultiSet;
using TestSupport::thrownMessage;
using Values = std::map<QString, QString>;

// Keeps the argument order name, label, value, unit. The label is what scanValueAlias returns, and
// the value stays text until scanValue turns it into a number.
ScanValueInfo scanValue(const char* name, const char* label, const char* value, const char* unit)
{
    return {QString::fromUtf8(name), QString::fromUtf8(label), QString::fromUtf8(value), QString::fromUtf8(unit)};
}

TEST(ScanValueScanInfo, AliasesAndUnitsComeFromTheGlobalList)
{
    SubSetParameter model(TestSupport::makeTempFolder());
    model.appendSubSetName("a", {scanValue("T", "Temperature", "300.5", "K"), scanValue("N", "", "1", "")});
    const ScanValueScanInfo info(model);
    // The names come back sorted, not in the order of appending: T was given first but N leads.
    EXPECT_EQ(info.scanValueNames(), (std::vector<QString>{"N", "T"}));
    struct Case
    {
        QString name, alias, unit;
    };
    for (const Case& c : std::vector<Case>{
             {"T", "Temperature", "K"},
             {"P", "P", ""},
             {"t", "t", ""}, // names are case-sensitive
             {"N", "", ""},  // an entry with an empty label gives that empty label
         })
    {
        // A name without an entry is its own alias and has no unit, whereas a known name with an
        // empty label gives an empty alias.
        EXPECT_EQ(info.scanValueAlias(c.name), c.alias) << c.name.toStdString();
        EXPECT_EQ(info.scanValueUnit(c.name), c.unit) << c.name.toStdString();
    }
}

TEST(ScanValueScanInfo, ValuesAreNumbersOfTheSubSetsOwnList)
{
    SubSetParameter model(TestSupport::makeTempFolder());
    model.appendSubSetName("s0", {scanValue("T", "", "300.5", "")});
    model.appendSubSetName("s1", {scanValue("T", "", "abc", "")});
    model.appendSubSetName("s2", {scanValue("P", "", "2", "")});
    // Two rules in one: blanks around the number are ignored, and the first of two entries with
    // the same name counts, so the result is -1000 and not 7.
    model.appendSubSetName("s3", {scanValue("T", "", " -1e3 ", ""), scanValue("T", "", "7", "")});
    model.appendSubSetName("s4", {scanValue("T", "", "1,5", "")});
    model.appendSubSetName("s5", {scanValue("T", "", "", "")});
    const ScanValueScanInfo info(model);
    // Text that is not a number ("abc", "1,5" with a comma, or nothing) gives no value, and so
    // does a sub set without T, such as s2.
    const std::vector<std::optional<double>> expected = {300.5,   std::nullopt, std::nullopt,
                                                         -1000.0, std::nullopt, std::nullopt};
    for (unsigned int index = 0; index < expected.size(); ++index)
        EXPECT_EQ(info.scanValue(index, "T"), expected[index]) << "sub set " << index;
    // The same sub set that has no T does have P, so the lookup goes by name within that sub set's
    // own list.
    EXPECT_EQ(info.scanValue(2, "P"), std::optional<double>(2.0));

    // Six sub sets make 5 the last valid index. An index past the end is an error, unlike a
    // missing value, which is an empty optional.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { info.scanValue(6, "T"); }),
              QStringLiteral("Invalid subset index 6"));
}

TEST(ScanValueScanInfo, ReadsTheModelAsItIsNow)
{
    SubSetParameter model(TestSupport::makeTempFolder());
    // Built while the model is still empty. It reads the model on each query, so the model has to
    // outlive it.
    const ScanValueScanInfo info(model);
    EXPECT_TRUE(info.scanValueNames().empty());
    model.appendSubSetName("s0", {scanValue("X", "Position", "4", "mm")});
    EXPECT_EQ(info.scanValueNames(), std::vector<QString>{"X"});
    EXPECT_EQ(info.scanValueAlias("X"), QStringLiteral("Position"));
    EXPECT_EQ(info.scanValue(0, "X"), std::optional<double>(4.0));
    model.clear();
    // After clear even index 0 is past the end; no value from before may be remembered.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { info.scanValue(0, "X"); }),
              QStringLiteral("Invalid subset index 0"));
}

//! A fake multi set in a fresh folder listing the given sub-set names (no sub sets on disk).
std::shared_ptr<FakeMultiSet> multiSetOf(const std::vector<QString>& names)
{
    // The folder's own name holds "_" and "=": only the sub-set names may count.
    auto multiSet = FakeMultiSet::create(TestSupport::makeTempFolder() + "/Multi_A=1");
    for (const QString& name : names)
        multiSet->AppendSubSet(name, {});
    return multiSet;
}

TEST(ScanParser, PointsCarryTheValuesTheirNamesState)
{
    struct Case
    {
        QString subSetName;
        Values values;
    };
    // A name is cut at each "_", and a piece counts if it holds exactly one "=": "X=3=4" gives
    // nothing. Of two pieces with the same name the later wins, so "X=1_X=2" gives 2. Either side
    // of the "=" may be empty, and in "Sub/X=5" only the part after the slash is read.
    const std::vector<Case> cases = {
        {"X=1_Y=1", {{"X", "1"}, {"Y", "1"}}},
        {"Run_X=3_comment", {{"X", "3"}}},
        {"X=3=4", {}},
        {"X=1_X=2", {{"X", "2"}}},
        // A decimal point is part of the value, not the start of an extension.
        {"X=1.5_Y=2", {{"X", "1.5"}, {"Y", "2"}}},
        {"X=1.5", {{"X", "1.5"}}},
        {"Sub/X=5", {{"X", "5"}}},
        {"plain", {}},
        {"_X=7__", {{"X", "7"}}},
        {"X=_=Y", {{"X", ""}, {"", "Y"}}},
        {"", {}},
    };
    std::vector<QString> names;
    for (const Case& c : cases)
        names.push_back(c.subSetName);
    const auto multiSet = multiSetOf(names);
    const ScanParser parser(*multiSet);
    const std::vector<ScanPoint> points = parser.GetAllScanPoints();
    // Names without values still give a point, so the counts must agree; stopping here also
    // protects the indexing below.
    ASSERT_EQ(points.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        EXPECT_EQ(points[i].name, multiSet->GetPath() + "/" + cases[i].subSetName);
        EXPECT_EQ(points[i].values, cases[i].values) << cases[i].subSetName.toStdString();
    }
}

//! The last path element of every point of every block.
std::vector<std::vector<QString>> blockNames(const std::vector<std::vector<ScanPoint>>& blocks)
{
    std::vector<std::vector<QString>> result;
    for (const std::vector<ScanPoint>& block : blocks)
    {
        // Keeping just the text after the last slash removes the temporary folder's path, so the
        // expected blocks can be written as plain sub-set names.
        std::vector<QString> names;
        for (const ScanPoint& point : block)
            names.push_back(point.name.section('/', -1));
        result.push_back(names);
    }
    return result;
}

TEST(ScanParser, BlocksAlongOneValueAreTheRowsOfTheOthers)
{
    using Blocks = std::vector<std::vector<QString>>;
    struct Case
    {
        const char* what;
        std::vector<QString> names;
        QString along;
        Blocks blocks;
    };
    // A block belongs to one combination of the values other than the one asked for, and blocks
    // follow the first point of each combination. A point joins each block whose values it
    // carries, even if it has more: along X, "X=1" leaves nothing to match, so its block also
    // takes "X=1_Y=1", which then opens a second block for Y=1.
    const std::vector<Case> cases = {
        {"grid along X",
         {"X=1_Y=1", "X=2_Y=1", "X=1_Y=2", "X=2_Y=2"},
         "X",
         {{"X=1_Y=1", "X=2_Y=1"}, {"X=1_Y=2", "X=2_Y=2"}}},
        {"grid along Y",
         {"X=1_Y=1", "X=2_Y=1", "X=1_Y=2", "X=2_Y=2"},
         "Y",
         {{"X=1_Y=1", "X=1_Y=2"}, {"X=2_Y=1", "X=2_Y=2"}}},
        {"rows in the order of their first point",
         {"X=1_Y=2", "X=1_Y=1", "X=2_Y=1", "X=2_Y=2"},
         "X",
         {{"X=1_Y=2", "X=2_Y=2"}, {"X=1_Y=1", "X=2_Y=1"}}},
        {"a name no point carries", {"X=1_Y=1", "X=2_Y=1", "X=1_Y=2"}, "Z", {{"X=1_Y=1"}, {"X=2_Y=1"}, {"X=1_Y=2"}}},
        {"the same point twice", {"X=1", "X=1"}, "Y", {{"X=1", "X=1"}}},
        {"an empty rest takes every point", {"X=1", "X=2", "X=1_Y=1"}, "X", {{"X=1", "X=2", "X=1_Y=1"}, {"X=1_Y=1"}}},
        {"names without values", {"a", "b"}, "X", {{"a", "b"}}},
        {"no sub sets", {}, "X", {}},
    };
    for (const Case& c : cases)
    {
        // The multi set is a temporary that is gone after this statement, so the parser must have
        // taken all it needs while being built.
        const ScanParser parser(*multiSetOf(c.names));
        EXPECT_EQ(blockNames(parser.GetBlocks(c.along)), c.blocks) << c.what;
    }
}

TEST(ScanParser, KeepsNoReferenceToTheMultiSet)
{
    auto multiSet = multiSetOf({"X=1", "X=2"});
    const ScanParser parser(*multiSet);
    // Added after the parser was built, so the point must not appear: the count below stays 2,
    // even with the multi set released.
    multiSet->AppendSubSet("X=3", {});
    multiSet.reset();
    EXPECT_EQ(parser.GetAllScanPoints().size(), 2u);
    // Along X neither point has another value left, so both fall into one block.
    EXPECT_EQ(parser.GetBlocks("X").size(), 1u);
}
} // namespace
