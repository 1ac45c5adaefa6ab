// The virtual set: a list of (member set, buffer index) pairs read as one set. Its data
// equal the members' at the mapped index; what it adds is where the data came from; it
// refuses every write and never keeps an empty member.

#include "SetTestSupport.h"
#include "VirtualSetSupport.h"

#include "Core/Sets/VirtualSet.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SettingsDocument.h"

#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using SetApi::C_VirtualSet;
using SetApi::I_Set;
using namespace VirtualSetTests;

namespace
{
//! The kind and message of what the call throws; "none" when it returns.
template <typename Call>
std::string thrown(Call&& call)
{
    // The specific kinds are caught before RTE::Exception because handlers are tried in order, and
    // a base type placed first would take them all. The kind goes in front of the message so that
    // one string comparison checks both, as in "VerificationFailed: Invalid index!". An exception
    // outside these four types leaves the function and fails the test.
    try
    {
        call();
    }
    catch (const RTE::NotImplemented& e)
    {
        return "NotImplemented: " + e.message().toStdString();
    }
    catch (const RTE::VerificationFailed& e)
    {
        return "VerificationFailed: " + e.message().toStdString();
    }
    catch (const RTE::InvalidArgumentError& e)
    {
        return "InvalidArgumentError: " + e.message().toStdString();
    }
    catch (const RTE::Exception& e)
    {
        return "Exception: " + e.message().toStdString();
    }
    // Reached only when the call returned. An exception with an empty message still differs from
    // this, since its kind is in the text: "NotImplemented: ".
    return "none";
}

//! A member that has no buffer to give.
class SetWithoutBuffers : public SetTests::BareSet
{
public:
    using BareSet::BareSet;
    // An image identifier gets this member past the type check in AppendSetAndIndex, so that a
    // test reaches LoadBuffer.
    QString GetTypeIdentifier() const override { return SetApi::SET_TYPE_ID_IMAGE; }
    // Returns null without throwing, which the virtual set has to turn into an error of its own.
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int) const override { return nullptr; }
};

//! A member of the given identifier that holds nothing.
class TypedSet : public SetTests::BareSet
{
public:
    // In the initializer identifier(std::move(identifier)) the outer name is the member and the
    // inner one the parameter. The default path serves tests that look only at the type.
    TypedSet(QString identifier, QString path = QStringLiteral("/data/member"))
        : BareSet(std::move(path)), identifier(std::move(identifier))
    {
    }
    // This is what AppendSetAndIndex judges a member by. Reading is left to BareSet, whose
    // LoadBuffer and GetAttributes end in NotImplemented.
    QString GetTypeIdentifier() const override { return identifier; }
    QString identifier;
};

// Fixture for the tests whose members are native sets on disk. The VirtualSetIdentity tests do
// without it, as their members live in memory and their paths are only text.
class VirtualSet : public testing::Test
{
protected:
    // gtest builds a new fixture object for each test, so this initializer runs once per test and
    // names such as A and View can recur between tests.
    QString folder = TestSupport::makeTempFolder();
};

TEST(VirtualSetIdentity, IdentifiersGiveTheirSetTypesAndOthersAreRefused)
{
    struct Case
    {
        QString identifier;
        unsigned int type;
    };
    // Identifiers and type numbers are written out instead of taken from the SetApi constants, so
    // a changed constant or a renumbered enum fails here.
    for (const Case& c :
         {Case{QStringLiteral("SET_TYPE_ID_RECORDING"), 0x1000u}, Case{QStringLiteral("SET_TYPE_ID_IMAGE"), 0x100u},
          Case{QStringLiteral("SET_TYPE_ID_VECTOR"), 0x200u}, Case{QStringLiteral("SET_TYPE_ID_PLOT"), 0x400u}})
    {
        const C_VirtualSet set(c.identifier, QStringLiteral("/data/project/View"));
        EXPECT_EQ(static_cast<unsigned int>(set.GetSetType()), c.type) << c.identifier.toStdString();
        EXPECT_EQ(set.GetTypeIdentifier(), c.identifier);
        EXPECT_EQ(set.GetPath(), QStringLiteral("/data/project/View"));
        // The title is the last part of the path: "/data/project/View" gives "View".
        EXPECT_EQ(set.GetTitle(), QStringLiteral("View"));
        // The set counts as open straight after construction; there is no separate open step.
        EXPECT_TRUE(set.IsOpen());
        EXPECT_TRUE(set.IsVirtualDataSet());
    }
    // The match is exact, letter case included: "set_type_id_image" is refused although its
    // upper-case form is accepted above. The constructor itself throws, so no object of an
    // unsupported type can exist.
    for (const char* refused : {"SET_TYPE_ID_RGB", "set_type_id_image", "SET_TYPE_ID_FOLDER", ""})
        EXPECT_EQ(thrown([&] { C_VirtualSet(QString::fromLatin1(refused), QStringLiteral("/data/v")); }),
                  "VerificationFailed: Unsupported set type identifier!")
            << refused;
}

TEST(VirtualSetIdentity, NewSetIsEmptyAndItsLastIndexWraps)
{
    C_VirtualSet set(SetApi::SET_TYPE_ID_VECTOR, QStringLiteral("/data/v"));
    EXPECT_EQ(set.getSize(), 0u);
    EXPECT_TRUE(set.isEmpty());
    EXPECT_FALSE(set.isIndexValid(0));
    // Preset to 7, a value expected nowhere below, so that an output GetInfo left untouched would
    // show.
    unsigned int count = 7, first = 7, last = 7;
    set.GetInfo(count, first, last);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(first, 0u);
    // The last index is count - 1 in unsigned arithmetic, so 0 - 1 becomes 4294967295. A caller
    // that loops from first to last has to test the count before.
    EXPECT_EQ(last, 4294967295u);
    EXPECT_EQ(thrown([&] { set.LoadBuffer(0); }), "VerificationFailed: Invalid index!");

    // 3 and 9 are indexes within the members. The virtual set numbers its own entries 0 and 1,
    // hence a count of 2 and a last index of 1.
    set.AppendSetAndIndex(std::make_shared<TypedSet>(SetApi::SET_TYPE_ID_VECTOR), 3);
    set.AppendSetAndIndex(std::make_shared<TypedSet>(SetApi::SET_TYPE_ID_VECTOR), 9);
    set.GetInfo(count, first, last);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(last, 1u);
    EXPECT_TRUE(set.isIndexValid(1));
    EXPECT_FALSE(set.isIndexValid(2));
}

TEST(VirtualSetIdentity, OperationsThatWouldWriteOrReadOutsideRefuse)
{
    C_VirtualSet set(SetApi::SET_TYPE_ID_IMAGE, QStringLiteral("/data/v"));
    set.AppendSetAndIndex(std::make_shared<TypedSet>(SetApi::SET_TYPE_ID_IMAGE), 0);
    const std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    Storage::SettingsDocument settings;
    settings.Set(QStringLiteral("Exposure"), 12);
    struct Case
    {
        const char* name;
        // The lambdas capture the one set by reference, so the rows run in order on the same
        // object and an effect of one row would carry into the next.
        std::function<void()> call;
        // The complete text that thrown() gives, compared exactly.
        std::string outcome;
    };
    // The set has one entry, so index 1 is the first one outside. The u suffixes pick the unsigned
    // int forms of load, loadPlane and store. writeSettings is the odd one among the writes: it
    // returns without an exception.
    const std::vector<Case> cases = {
        {"StoreBuffer", [&] { set.StoreBuffer(buffer.get(), 0); }, "Exception: Virtual sets can not be stored!"},
        {"AppendBuffer", [&] { set.AppendBuffer(buffer.get()); },
         "Exception: A buffer can not be appended to a virtual set!"},
        {"readSettings", [&] { set.readSettings(SetApi::SettingsAcquisition, QString()); },
         "Exception: It is not possible to read settings from the set."},
        {"writeSettings", [&] { set.writeSettings(SetApi::SettingsAcquisition, settings, QString(), true); }, "none"},
        {"LoadBuffer beyond", [&] { set.LoadBuffer(1); }, "VerificationFailed: Invalid index!"},
        {"GetAttributes beyond", [&] { set.GetAttributes(1); }, "VerificationFailed: Invalid index!"},
        {"GetBufferStructureInformation beyond", [&] { set.GetBufferStructureInformation(1); },
         "VerificationFailed: Invalid index!"},
        {"load beyond", [&] { set.load(1u); }, "VerificationFailed: Invalid index!"},
        {"loadPlane beyond", [&] { set.loadPlane(1u, 0u, 0u); }, "VerificationFailed: Invalid index!"},
        {"store", [&] { set.store(SetTests::NoVariant(), 0u); }, "NotImplemented: "},
        {"Close", [&] { set.Close(); }, "none"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(thrown(c.call), c.outcome) << c.name;
        // Checked after every row, as neither a refused call nor Close may change the list of
        // members.
        EXPECT_EQ(set.getSize(), 1u) << c.name;
    }
    // The writeSettings call above was accepted silently but kept nothing.
    EXPECT_FALSE(set.hasSettings(SetApi::SettingsAcquisition, QString()));
}

TEST(VirtualSetIdentity, MembersMustBeOfTheVirtualSetsKind)
{
    struct Case
    {
        QString virtualType;
        QString memberType;
        bool accepted;
    };
    // Image and recording sets accept each other. Otherwise the kinds have to match: an RGB set is
    // no image set here, and an XY plot is no plot.
    const std::vector<Case> cases = {
        {SetApi::SET_TYPE_ID_IMAGE, SetApi::SET_TYPE_ID_IMAGE, true},
        {SetApi::SET_TYPE_ID_IMAGE, SetApi::SET_TYPE_ID_RECORDING, true},
        {SetApi::SET_TYPE_ID_RECORDING, SetApi::SET_TYPE_ID_IMAGE, true},
        {SetApi::SET_TYPE_ID_IMAGE, SetApi::SET_TYPE_ID_RGB, false},
        {SetApi::SET_TYPE_ID_IMAGE, SetApi::SET_TYPE_ID_VECTOR, false},
        {SetApi::SET_TYPE_ID_VECTOR, SetApi::SET_TYPE_ID_VECTOR, true},
        {SetApi::SET_TYPE_ID_VECTOR, SetApi::SET_TYPE_ID_IMAGE, false},
        {SetApi::SET_TYPE_ID_PLOT, SetApi::SET_TYPE_ID_PLOT, true},
        {SetApi::SET_TYPE_ID_PLOT, SetApi::SET_TYPE_ID_IMAGE, false},
        {SetApi::SET_TYPE_ID_PLOT, SetApi::SET_TYPE_ID_XY_PLOT, false},
    };
    for (const Case& c : cases)
    {
        const std::string label = c.virtualType.toStdString() + " <- " + c.memberType.toStdString();
        C_VirtualSet set(c.virtualType, QStringLiteral("/data/v"));
        // isValidSetType only answers, while AppendSetAndIndex enforces. Both are checked on the
        // same row so that they cannot drift apart.
        EXPECT_EQ(set.isValidSetType(c.memberType), c.accepted) << label;
        EXPECT_EQ(thrown([&] { set.AppendSetAndIndex(std::make_shared<TypedSet>(c.memberType), 0); }),
                  c.accepted ? "none" : "VerificationFailed: Wrong set type!")
            << label;
        // The set is new for each row, so a refused member has to leave it at 0 entries.
        EXPECT_EQ(set.getSize(), c.accepted ? 1u : 0u) << label;
    }
}

TEST(VirtualSetIdentity, AnEmptyMemberIsRefusedAndTheListStays)
{
    C_VirtualSet set(SetApi::SET_TYPE_ID_IMAGE, QStringLiteral("/data/v"));
    set.AppendSetAndIndex(std::make_shared<TypedSet>(SetApi::SET_TYPE_ID_IMAGE), 0);
    const std::string outcome = thrown([&] { set.AppendSetAndIndex(nullptr, 4); });
    // The message goes on after the parenthesis, so only its beginning is compared. rfind with
    // position 0 can match at the start alone and returns 0 when it does.
    EXPECT_EQ(outcome.rfind("InvalidArgumentError: Pointer may not be NULL (", 0), 0u) << outcome;
    EXPECT_EQ(set.getSize(), 1u);
    // Index 1 is where the null member would have landed.
    EXPECT_EQ(thrown([&] { set.LoadBuffer(1); }), "VerificationFailed: Invalid index!");
}

TEST(VirtualSetIdentity, AMemberWithoutBufferAndAMembersOwnErrorsAreReported)
{
    C_VirtualSet set(SetApi::SET_TYPE_ID_IMAGE, QStringLiteral("/data/v"));
    set.AppendSetAndIndex(std::make_shared<SetWithoutBuffers>(QStringLiteral("/data/empty")), 0);
    set.AppendSetAndIndex(std::make_shared<TypedSet>(SetApi::SET_TYPE_ID_IMAGE), 0);
    // The null from SetWithoutBuffers is reported as an exception, so a caller never receives an
    // empty pointer for a valid index.
    EXPECT_EQ(thrown([&] { set.LoadBuffer(0); }), "VerificationFailed: Unable to load buffer!");
    // The member's refusal passes through unchanged.
    EXPECT_EQ(thrown([&] { set.LoadBuffer(1); }), "NotImplemented: ");
    EXPECT_EQ(thrown([&] { set.GetAttributes(1); }), "NotImplemented: ");
}

TEST_F(VirtualSet, DataEqualTheMembersAtTheMappedIndex)
{
    struct Case
    {
        const char* name;
        QString identifier;
        Content first;
        I_Set::E_SetType firstType;
        Content second;
        I_Set::E_SetType secondType;
    };
    // Each row mixes two unlike members in one view: an image set with a recording, and
    // two-component with three-component vectors.
    const std::vector<Case> cases = {
        {"images", SetApi::SET_TYPE_ID_IMAGE, Content::WordImages, I_Set::SET_TYPE_IMAGE, Content::WordImages,
         I_Set::SET_TYPE_RECORDING},
        {"vectors", SetApi::SET_TYPE_ID_VECTOR, Content::TwoComponentVectors, I_Set::SET_TYPE_VECTOR,
         Content::ThreeComponentVectors, I_Set::SET_TYPE_VECTOR},
    };
    for (const Case& c : cases)
    {
        // The seeds 1 and 2 give the buffers of A the numbers 100 to 103 and those of B 200 to
        // 202. As no two are alike, a wrong mapping shows up as different data.
        const auto a =
            nativeSet(folder + QStringLiteral("/A_") + QString::fromLatin1(c.name), c.first, 4, c.firstType, 1);
        const auto b =
            nativeSet(folder + QStringLiteral("/B_") + QString::fromLatin1(c.name), c.second, 3, c.secondType, 2);
        C_VirtualSet set(c.identifier, folder + QStringLiteral("/View"));
        // Out of order and with {a, 3} twice, so the mapping can rely neither on rising indexes
        // nor on unique entries. Virtual index 3, for example, has to read buffer 2 of B.
        const std::vector<std::pair<std::shared_ptr<SetApi::C_Set>, unsigned int>> picks = {
            {a, 3}, {b, 0}, {a, 3}, {b, 2}, {a, 0}};
        for (const auto& [member, index] : picks)
            set.AppendSetAndIndex(member, index);
        // An assertion that stops the test, because the loop below uses picks.size() as the range
        // of valid indexes of the set.
        ASSERT_EQ(set.getSize(), picks.size());
        for (unsigned int i = 0; i < picks.size(); ++i)
            expectSameData(set, i, *picks[i].first, picks[i].second,
                           std::string(c.name) + " virtual index " + std::to_string(i));
    }
}

TEST_F(VirtualSet, LoadingSaysThroughWhichSetAndFromWhereTheDataCame)
{
    const auto a = nativeSet(folder + QStringLiteral("/A"), Content::WordImages, 6, I_Set::SET_TYPE_IMAGE, 1);
    const auto b = nativeSet(folder + QStringLiteral("/B"), Content::WordImages, 1, I_Set::SET_TYPE_RECORDING, 2);
    const QString path = folder + QStringLiteral("/View");
    C_VirtualSet set(SetApi::SET_TYPE_ID_RECORDING, path);
    set.AppendSetAndIndex(a, 5);
    set.AppendSetAndIndex(b, 0);
    // The same pair as at virtual index 0. Loading index 2 must still report "3" and not "1", so
    // the position asked for counts, not the first matching entry.
    set.AppendSetAndIndex(a, 5);

    struct Expected
    {
        // Zero-based as passed to the calls, whereas the attribute texts count from one: virtual
        // index 2 reads buffer 5 of A and gives LoadSetIndex "3" and SourceSetIndex "6".
        unsigned int index;
        QString loadSetIndex;
        QString sourceSet;
        QString sourceSetIndex;
    };
    for (const Expected& e : {Expected{2, QStringLiteral("3"), a->GetPath(), QStringLiteral("6")},
                              Expected{1, QStringLiteral("2"), b->GetPath(), QStringLiteral("1")}})
    {
        const std::unique_ptr<BufferApi::I_Buffer> buffer = set.LoadBuffer(e.index);
        const DataObjects::GlobalAndFrameAttributes attributes = set.GetAttributes(e.index);
        const std::unique_ptr<DataObjects::Variant> object = set.load(e.index);
        const auto objectText = [&](const char* name) {
            return DataObjectDescription::globalAttributes(*object).attributeValue(name).toString();
        };
        EXPECT_EQ(bufferText(*buffer, "LoadSet"), path);
        EXPECT_EQ(bufferText(*buffer, "LoadSetIndex"), e.loadSetIndex);
        // The type is that of the virtual set, not of the member: A is an image set, yet the text
        // says recording.
        EXPECT_EQ(bufferText(*buffer, "LoadSetType"), SetApi::SET_TYPE_ID_RECORDING);
        EXPECT_EQ(bufferText(*buffer, "SourceSet"), e.sourceSet);
        EXPECT_EQ(bufferText(*buffer, "SourceSetIndex"), e.sourceSetIndex);
        EXPECT_EQ(attributeText(attributes, "LoadSet"), path);
        EXPECT_EQ(attributeText(attributes, "LoadSetIndex"), e.loadSetIndex);
        EXPECT_EQ(attributeText(attributes, "SourceSet"), e.sourceSet);
        EXPECT_EQ(attributeText(attributes, "SourceSetIndex"), e.sourceSetIndex);
        EXPECT_EQ(objectText("LoadSetIndex"), e.loadSetIndex);
        EXPECT_EQ(objectText("SourceSetIndex"), e.sourceSetIndex);
        // Without the flag no multi-set pair.
        EXPECT_TRUE(bufferText(*buffer, "MultiSetProcessedAsSingleSet").isEmpty());
    }

    // With the flag the pair comes with LoadBuffer only.
    set.createMultiSetAsSingleSetAttributes();
    // The flag was set after the members were appended and still takes effect, on loads from then
    // on. The pair repeats the source: the path of A and its one-based index 6.
    const std::unique_ptr<BufferApi::I_Buffer> buffer = set.LoadBuffer(2);
    EXPECT_EQ(bufferText(*buffer, "MultiSetProcessedAsSingleSet"), a->GetPath());
    EXPECT_EQ(bufferText(*buffer, "MultiSetProcessedAsSingleSetIndex"), QStringLiteral("6"));
    const DataObjects::GlobalAndFrameAttributes attributes = set.GetAttributes(2);
    // contains() is asked because attributeText alone would not tell a missing attribute from an
    // empty one.
    EXPECT_FALSE(attributes.globalAttributes.contains("MultiSetProcessedAsSingleSet"));
    EXPECT_FALSE(attributes.globalAttributes.contains("MultiSetProcessedAsSingleSetIndex"));
}

TEST_F(VirtualSet, MembersOutliveTheVirtualSetAndStayOpen)
{
    // Observes the member without owning it, so expired() tells when the last owner has let go.
    std::weak_ptr<SetApi::C_Set> watched;
    {
        auto a = nativeSet(folder + QStringLiteral("/A"), Content::WordImages, 2, I_Set::SET_TYPE_IMAGE);
        watched = a;
        auto set = std::make_unique<C_VirtualSet>(SetApi::SET_TYPE_ID_IMAGE, folder + QStringLiteral("/View"));
        set->AppendSetAndIndex(a, 1);
        // Drops the test's own reference, which leaves the virtual set as the one owner.
        a.reset();
        // The virtual set alone keeps its member alive and readable.
        ASSERT_FALSE(watched.expired());
        // Closing the view neither closes nor releases its members, and loading through it goes on
        // working.
        set->Close();
        EXPECT_TRUE(watched.lock()->IsOpen());
        EXPECT_NE(set->LoadBuffer(0), nullptr);
    }
    // The virtual set was destroyed at the end of the block and released the member with it.
    EXPECT_TRUE(watched.expired());
    // Nothing was written beside the members: the virtual set's path holds no files.
    EXPECT_FALSE(QDir(folder + QStringLiteral("/View")).exists());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/View.set")));
}
} // namespace
