// The multi-set view of sets (IsMultiSet, CastToMultiSet), over the fake multi set that
// the set factory opens from disk.

#include "FakeMultiSet.h"
#include "SetTestSupport.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_MultiSet.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include "Utils/QtPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>
#include <vector>

namespace
{
using SetApi::C_SetFactory;
using SetApi::CastToMultiSet;
using SetApi::I_MultiSet;
using SetApi::I_Set;
using SetApi::IsMultiSet;
using SetTests::FakeMultiSet;
using TestSupport::thrownMessage;

TEST(MultiSet, SetsThatAreNotMultiSetsAreRefused)
{
    struct Case
    {
        const char* what;
        std::shared_ptr<I_Set> set;
        QString message;
    };
    const std::vector<Case> cases = {
        {"empty pointer", nullptr, "CastToMultiSet failed for <empty set>"},
        {"plain set", std::make_shared<SetTests::BareSet>("/data/plain"), "CastToMultiSet failed for /data/plain"},
        {"null set from the factory", C_SetFactory::Instance().Open(TestSupport::makeTempFolder() + "/none", false),
         QString()},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(IsMultiSet(c.set)) << c.what;
        const QString expected =
            c.message.isEmpty() ? QStringLiteral("CastToMultiSet failed for %1").arg(c.set->GetPath()) : c.message;
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { CastToMultiSet(c.set); }), expected) << c.what;
    }
}

TEST(MultiSet, TheFactoryOpensAMultiSetThatCastsWithSharedOwnership)
{
    const QString path = TestSupport::makeTempFolder() + "/Loop";
    {
        auto created = FakeMultiSet::create(path);
        created->addNativeSubSet("X=1", {{"X", "Position", "1", "mm"}});
        created->addNativeSubSet("X=2", {{"X", "Position", "2", "mm"}});
    }
    EXPECT_TRUE(QFile::exists(path + "/RecLoopData.xml"));
    EXPECT_TRUE(QFile::exists(path + "/X=1.set"));

    std::shared_ptr<I_Set> set = C_SetFactory::Instance().Open(path + ".set", false);
    ASSERT_TRUE(set->IsOpen());
    EXPECT_EQ(set->GetTypeIdentifier(), FakeMultiSet::identifier());
    ASSERT_TRUE(IsMultiSet(set));
    const std::shared_ptr<I_MultiSet> multiSet = CastToMultiSet(set);
    EXPECT_EQ(set.use_count(), 2);
    EXPECT_EQ(multiSet->GetPath(), path);
    ASSERT_EQ(multiSet->GetSubSetCount(), 2u);
    EXPECT_EQ(multiSet->GetSubSetName(1), path + "/X=2");
    EXPECT_TRUE(multiSet->GetSubSetAt(0)->IsOpen());
    EXPECT_EQ(multiSet->GetSubSetAt(0)->GetPath(), path + "/X=1");

    const std::unique_ptr<SetApi::I_ScanInfo> scanInfo = multiSet->GetScanInfo();
    ASSERT_TRUE(scanInfo);
    EXPECT_EQ(scanInfo->scanValueAlias("X"), QStringLiteral("Position"));
    EXPECT_EQ(scanInfo->scanValueUnit("X"), QStringLiteral("mm"));
    EXPECT_EQ(scanInfo->scanValue(1, "X"), std::optional<double>(2.0));

    set.reset();
    EXPECT_EQ(multiSet->GetSubSetCount(), 2u) << "the cast result keeps the set alive";
}
} // namespace
