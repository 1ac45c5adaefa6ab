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
        // Left empty when the expected text has to be built from the set's own path, as for the
        // factory's set, whose temporary folder differs from run to run.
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
        // The set is dereferenced only when no message is given, so the empty pointer must keep
        // its explicit message.
        const QString expected =
            c.message.isEmpty() ? QStringLiteral("CastToMultiSet failed for %1").arg(c.set->GetPath()) : c.message;
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { CastToMultiSet(c.set); }), expected) << c.what;
    }
}

TEST(MultiSet, TheFactoryOpensAMultiSetThatCastsWithSharedOwnership)
{
    const QString path = TestSupport::makeTempFolder() + "/Loop";
    {
        // The inner block ends the life of the created object, so the factory below opens the
        // multi set from what is on disk.
        auto created = FakeMultiSet::create(path);
        created->addNativeSubSet("X=1", {{"X", "Position", "1", "mm"}});
        created->addNativeSubSet("X=2", {{"X", "Position", "2", "mm"}});
    }
    EXPECT_TRUE(QFile::exists(path + "/RecLoopData.xml"));
    EXPECT_TRUE(QFile::exists(path + "/X=1.set"));

    // Opened by its parameter file name, yet GetPath below gives the path without the .set suffix.
    std::shared_ptr<I_Set> set = C_SetFactory::Instance().Open(path + ".set", false);
    ASSERT_TRUE(set->IsOpen());
    EXPECT_EQ(set->GetTypeIdentifier(), FakeMultiSet::identifier());
    ASSERT_TRUE(IsMultiSet(set));
    const std::shared_ptr<I_MultiSet> multiSet = CastToMultiSet(set);
    // The two owners are set and multiSet: the cast shares ownership with its argument, and
    // nothing else, the factory included, holds a strong reference at this point.
    EXPECT_EQ(set.use_count(), 2);
    EXPECT_EQ(multiSet->GetPath(), path);
    // Stops the test on a wrong count, because the lines below access the indices 0 and 1.
    ASSERT_EQ(multiSet->GetSubSetCount(), 2u);
    // Sub-set names come back as full paths, in the order in which the sub sets were added.
    EXPECT_EQ(multiSet->GetSubSetName(1), path + "/X=2");
    EXPECT_TRUE(multiSet->GetSubSetAt(0)->IsOpen());
    EXPECT_EQ(multiSet->GetSubSetAt(0)->GetPath(), path + "/X=1");

    const std::unique_ptr<SetApi::I_ScanInfo> scanInfo = multiSet->GetScanInfo();
    ASSERT_TRUE(scanInfo);
    EXPECT_EQ(scanInfo->scanValueAlias("X"), QStringLiteral("Position"));
    EXPECT_EQ(scanInfo->scanValueUnit("X"), QStringLiteral("mm"));
    // The value was stored as the text "2" for the second sub set, index 1, and is read back as a
    // number.
    EXPECT_EQ(scanInfo->scanValue(1, "X"), std::optional<double>(2.0));

    // Leaves multiSet as the only owner, so the next check fails if the cast result does not share
    // ownership.
    set.reset();
    EXPECT_EQ(multiSet->GetSubSetCount(), 2u) << "the cast result keeps the set alive";
}

//! A multi set Loop with the sub sets A and B in a fresh folder, a native set Plain beside it
//! and an unlisted native set Stray inside it.
struct Folder
{
    // The path members below are initialised before this body runs, so they can be used here.
    Folder()
    {
        auto multiSet = FakeMultiSet::create(loop);
        a = multiSet->addNativeSubSet("A");
        multiSet->addNativeSubSet("B");
        C_SetFactory::Instance().Create(plain, SetApi::SET_TYPE_ID_IMAGE, false)->Close();
        // Created through the factory and not through multiSet, so it lies in the folder of Loop
        // without being in its list.
        C_SetFactory::Instance().Create(stray, SetApi::SET_TYPE_ID_IMAGE, false)->Close();
    }

    // Has to be declared before loop, plain and stray, whose initialisers build on it in
    // declaration order.
    QString root = TestSupport::makeTempFolder();
    QString loop = root + "/Loop";
    QString plain = root + "/Plain";
    QString stray = loop + "/Stray";
    // The path returned for the sub set A; the tests open the sub set with it.
    QString a;
};

TEST(MultiSetTools, PathTestsOpenOnlyFoldersAndKeepNothingWithTheCacheOff)
{
    const Folder f;
    C_SetFactory& factory = C_SetFactory::Instance();
    struct Case
    {
        QString path;
        bool multiSet;
        bool partOfMultiSet;
    };
    // The multi set's parameter file names the multi set, as in every call that reads a set
    // by its name; a name the set layer would prepare into another names none.
    const std::vector<Case> cases = {
        {f.loop, true, false},       {f.loop + ".set", true, false},
        {f.loop + "/", true, false}, {f.loop + ".", false, false},
        {f.a, false, true},          {f.stray, false, false},
        {f.plain, false, false},     {f.root + "/none", false, false},
        {QString(), false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SetApi::isMultiSet(c.path), c.multiSet) << c.path.toStdString();
        EXPECT_EQ(SetApi::isPartOfMultiSet(c.path), c.partOfMultiSet) << c.path.toStdString();
        // The lookup result is dereferenced without a null check: a miss is expected to give a set
        // object that is not open. Run after both path tests, this shows that neither left an open
        // set in the cache.
        EXPECT_FALSE(factory.findInCache(c.path)->IsOpen()) << c.path.toStdString();
    }
}

TEST(MultiSetTools, SubSetsFindTheirMultiSet)
{
    const Folder f;
    C_SetFactory& factory = C_SetFactory::Instance();
    const std::shared_ptr<I_Set> sub = factory.Open(f.a, false);
    const std::shared_ptr<I_Set> plain = factory.Open(f.plain, false);
    EXPECT_TRUE(SetApi::IsSetPartOfAnyMultiSet(sub));
    // Lying in the multi set's folder is not enough; Stray is refused because the multi set does
    // not list it.
    EXPECT_FALSE(SetApi::IsSetPartOfAnyMultiSet(factory.Open(f.stray, false)));
    EXPECT_FALSE(SetApi::IsSetPartOfAnyMultiSet(plain));
    EXPECT_FALSE(SetApi::IsSetPartOfAnyMultiSet(std::shared_ptr<I_Set>()));

    const std::shared_ptr<I_MultiSet> multiSet = SetApi::GetMultiSetFromSubSet(sub);
    EXPECT_EQ(multiSet->GetPath(), f.loop);
    // A was added first, hence index 0.
    EXPECT_EQ(multiSet->GetSubSetIndex(sub), 0u);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { SetApi::GetMultiSetFromSubSet(nullptr); }),
              QStringLiteral("Sub set is nullptr"));
    const std::optional<QString> refused =
        thrownMessage<RTE::VerificationFailed>([&] { SetApi::GetMultiSetFromSubSet(plain); });
    // The optional must hold a message before the two checks below dereference it.
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->startsWith(QStringLiteral("CastToMultiSet failed for "))) << refused->toStdString();
    // The message names the folder that contains Plain, not Plain itself: the lookup takes the
    // parent folder as the candidate multi set and fails when casting it.
    EXPECT_TRUE(refused->endsWith(QFileInfo(f.root).fileName())) << refused->toStdString();

    // The reference forms.
    const std::shared_ptr<I_Set> loop = factory.Open(f.loop, false);
    EXPECT_TRUE(IsMultiSet(*loop));
    EXPECT_FALSE(IsMultiSet(*plain));
    // The reference form gives the very same object as a dynamic_cast, not a wrapper or a copy.
    EXPECT_EQ(&CastToMultiSet(*loop), dynamic_cast<I_MultiSet*>(loop.get()));
    // Unlike the pointer form, which names the path, the reference form fails with an empty
    // message.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { CastToMultiSet(*plain); }), QString());
    // A const reference selects the const overload, which has to refuse in the same way.
    const I_Set& constant = *plain;
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { CastToMultiSet(constant); }), QString());
}

TEST(MultiSetTools, IndicesAttributesAndLabelsThroughMultiSets)
{
    const Folder f;
    C_SetFactory& factory = C_SetFactory::Instance();
    const std::shared_ptr<I_Set> loop = factory.Open(f.loop, false);
    std::shared_ptr<I_Set> plain = factory.Open(f.plain, false);
    // Set before the mapping checks, which compare with getSourceIndex(5) instead of a fixed
    // number and so hold for whatever this mapping yields.
    plain->SetSourceMapping(3, 2, 40);
    // An ordinary set maps the index within the sub set and drops the sub-set index.
    EXPECT_EQ(SetApi::GetSourceSetIndex(plain, SetApi::SetIndex(5, 3)), SetApi::SetIndex(plain->getSourceIndex(5), 0));
    EXPECT_EQ(SetApi::Private::GetSourceIndexZeroBased(plain, 5), plain->getSourceIndex(5));
    // A multi set returns the index unchanged. Sub set 3 does not exist in Loop, which has only A
    // and B, so the index is not checked against the count either.
    EXPECT_EQ(SetApi::GetSourceSetIndex(loop, SetApi::SetIndex(5, 3)), SetApi::SetIndex(5, 3));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { SetApi::GetSourceSetIndex(nullptr, {}); }),
              QStringLiteral("Set is nullptr"));

    // Attributes of a missing sub set, of an index beyond the size or of no set are empty.
    for (const SetApi::SetIndex& index : {SetApi::SetIndex(0, 2), SetApi::SetIndex(0, 0), SetApi::SetIndex(7, 1)})
    {
        // The second number selects the sub set: (0, 2) asks for a third one where there are two,
        // while (7, 1) asks for item 7 of B. None of these may throw.
        const DataObjects::GlobalAndFrameAttributes attributes = SetApi::GetGlobalAndFrameAttributes(loop, index);
        EXPECT_TRUE(attributes.frameAttributes.empty());
        EXPECT_FALSE(attributes.getGlobalAttribute(QStringLiteral("LoadSet")));
    }
    EXPECT_TRUE(SetApi::GetGlobalAndFrameAttributes(nullptr, {}).frameAttributes.empty());

    EXPECT_EQ(SetApi::GetLabelForSubSets(loop), QStringLiteral("Sub sets"));
    EXPECT_EQ(SetApi::GetLabelForSubSets(plain), QString());
    EXPECT_EQ(SetApi::GetLabelForSubSets(nullptr), QString());
}

TEST(MultiSetTools, AttributesOfASubSetItemComeFromTheSubSet)
{
    // Two buffers make 0 and 1 the valid indices for the calls below.
    const std::vector<DataObjects::GlobalAndFrameAttributes> buffers(2);
    const auto set = std::make_shared<SetTests::AttributeSet>(buffers);
    // The sub-set index 5 does not matter for a set that is not a multi set; buffer 1 is read all
    // the same, as the counter confirms.
    EXPECT_EQ(SetApi::GetGlobalAndFrameAttributes(set, SetApi::SetIndex(1, 5)).frameAttributes.size(), 0u);
    EXPECT_EQ(set->attributeReads, 1);
    // A read that throws gives the empty attributes.
    set->failReads = [](unsigned int) { throw RTE::Exception(QStringLiteral("unreadable")); };
    EXPECT_NO_THROW(SetApi::GetGlobalAndFrameAttributes(set, SetApi::SetIndex(0, 0)));
    // The counter rises to 2, so the read was really attempted and its exception was caught, not
    // avoided by skipping the read.
    EXPECT_EQ(set->attributeReads, 2);
    SetApi::GetGlobalAndFrameAttributes(set, SetApi::SetIndex(2, 0));
    // Index 2 equals the number of buffers and is turned away before any read. Since failReads is
    // still set and its exception would be swallowed, only the unchanged counter can show this.
    EXPECT_EQ(set->attributeReads, 2);
}
} // namespace
