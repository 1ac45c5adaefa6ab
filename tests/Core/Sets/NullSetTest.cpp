#include "SetTestSupport.h"

#include "Core/Sets/C_NullSet.h"

#include "Core/DataObjects/Variant.h"

#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/Variant.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <typeinfo>
#include <vector>

#include "support/TestSupport.h"

using SetApi::C_NullSet;
using TestSupport::thrownMessage;

namespace
{
TEST(NullSet, ReportsItsPathAndNothingElse)
{
    const C_NullSet set(QStringLiteral("/data/run.exp"));
    EXPECT_EQ(set.GetPath(), QStringLiteral("/data/run.exp"));
    EXPECT_EQ(set.GetTitle(), QStringLiteral("run.exp"));
    EXPECT_EQ(set.GetTypeIdentifier(), QStringLiteral("NullSet"));
    EXPECT_FALSE(set.IsOpen());
    EXPECT_TRUE(set.isEmpty());
    EXPECT_EQ(set.getSize(), 0u);
    EXPECT_EQ(set.GetSetType(), 0u);
    EXPECT_EQ(set.GetSourceIndex(7), 1u);
    EXPECT_EQ(set.getSourceIndex(7ul), 1ul);
    EXPECT_EQ(set.GetSourceSet(), QString());
    EXPECT_FALSE(set.supportsRemoveItem());
    EXPECT_FALSE(set.IsVirtualDataSet());

    const C_NullSet unnamed;
    EXPECT_EQ(unnamed.GetPath(), QString());
    EXPECT_EQ(unnamed.GetTitle(), QString());
}

struct ReadCase
{
    const char* name;
    std::function<void(const C_NullSet&)> call;
    const char* message; // nullptr: "Null set without data: " and the path
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class NullSetReads : public testing::TestWithParam<ReadCase>
{
};

const ReadCase readCases[] = {
    {"LoadBuffer", [](const C_NullSet& set) { set.LoadBuffer(0); }, nullptr},
    {"load", [](const C_NullSet& set) { set.load(5u); }, nullptr},
    {"load64", [](const C_NullSet& set) { set.load(5ul); }, nullptr},
    {"loadPlane", [](const C_NullSet& set) { set.loadPlane(0u, 0u, 0u); }, nullptr},
    {"loadPlane64", [](const C_NullSet& set) { set.loadPlane(0ul, 0ul, 0ul); }, nullptr},
    {"GetAttributes", [](const C_NullSet& set) { set.GetAttributes(3); }, nullptr},
    {"getAttributes", [](const C_NullSet& set) { set.getAttributes(3ul); }, nullptr},
    {"GetBufferStructureInformation", [](const C_NullSet& set) { set.GetBufferStructureInformation(0); },
     "No buffer found in the set."},
    {"getBufferStructureInformation", [](const C_NullSet& set) { set.getBufferStructureInformation(0ul); },
     "No buffer found in the set."},
    {"removeItem", [](const C_NullSet& set) { const_cast<C_NullSet&>(set).removeItem(0); },
     "The method is not implemented."},
    {"removeItemRange", [](const C_NullSet& set) { const_cast<C_NullSet&>(set).removeItemRange(0, 1); },
     "The method is not implemented."},
};

TEST_P(NullSetReads, FailWithTheirMessage)
{
    for (const QString& path : {QStringLiteral("/data/run.exp"), QString()})
    {
        const C_NullSet set(path);
        const QString expected = GetParam().message ? QString::fromLatin1(GetParam().message)
                                                    : QStringLiteral("Null set without data: ") + path;
        // The exact type is the root of the hierarchy, not one of its specialisations.
        try
        {
            GetParam().call(set);
            ADD_FAILURE() << "no exception";
        }
        catch (const RTE::Exception& error)
        {
            EXPECT_EQ(typeid(error), typeid(RTE::Exception));
            EXPECT_EQ(error.message(), expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRead, NullSetReads, testing::ValuesIn(readCases),
                         [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(NullSet, WritesAreDroppedAndChangeNothing)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString path = folder + QStringLiteral("/run1");
    C_NullSet set(path);
    const SetTests::NoVariant object;
    set.StoreBuffer(nullptr, 0);
    set.AppendBuffer(nullptr);
    set.store(object, 0u);
    set.store(object, 0ul);
    set.append(object);
    set.SetSourceMapping(1, 1, 5);
    set.SetSourceName(QStringLiteral("/data/source"));
    set.updateSize();
    set.Close();
    set.ViewCallback_Set("view");
    set.LoadCallback_Set("load");
    EXPECT_FALSE(set.WriteSetFile());
    EXPECT_FALSE(set.SetPackTypeWord(BufferApi::BUFFER_PACK_ZLIB));
    EXPECT_FALSE(set.SetPackTypeFloat(BufferApi::BUFFER_PACK_ZLIB));
    EXPECT_FALSE(set.EnablePlaneWiseIM7StorageForWord());
    EXPECT_FALSE(set.EnablePlaneWiseIM7StorageForFloat());
    EXPECT_EQ(set.GetParameterTree(), nullptr);
    EXPECT_EQ(set.getSize(), 0u);
    EXPECT_EQ(set.GetSourceSet(), QString());
    EXPECT_EQ(set.GetPath(), path);
    EXPECT_FALSE(set.IsOpen());
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST(NullSet, GetInfoReportsZeros)
{
    const C_NullSet set(QStringLiteral("/data/run1"));
    unsigned int count = 7, first = 8, last = 9;
    set.GetInfo(count, first, last);
    EXPECT_EQ(std::vector<unsigned int>({count, first, last}), std::vector<unsigned int>({0, 0, 0}));
}

TEST(NullSet, KeepsTheCommonDefaults)
{
    const C_NullSet set(QStringLiteral("/data/run1"));
    EXPECT_FALSE(set.hasTraces());
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { set.loadTraces(); }),
              QStringLiteral("Set has no analog data trace."));
    EXPECT_TRUE(set.getRangeUnits().empty());
    EXPECT_EQ(set.GetBufferTitle(0), QString());
    EXPECT_FALSE(set.HasExternalDataFiles());
    QString text;
    EXPECT_FALSE(set.GetParameter("SetTitle", text));
}
} // namespace
