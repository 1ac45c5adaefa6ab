// The read-only memory sets over shared image buffers and vector buffers: what they read
// equals the elements (and a native set of the same data), they add nothing, refuse every
// change, and a missing element or frame is refused instead of read.

#include "DerivedSetsSupport.h"
#include "StoreBufferLibFileTestSupport.h"

#include "Core/Sets/ImageBufferMemorySet.h"
#include "Core/Sets/MemorySet.h"
#include "Core/Sets/VectorBufferMemorySet.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/DataObjectFromBuffer.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageBufferFromBuffer.h"
#include "Core/DataObjects/ImageBufferToBuffer.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"
#include "Core/DataObjects/VectorBufferToBuffer.h"

#include "support/TestSupport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using DerivedSetsTest::Content;
using SetApi::I_Set;
using SetApi::ImageBufferMemorySet;
using SetApi::VectorBufferMemorySet;

namespace
{
template <typename E>
QString messageOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const E& e)
    {
        return e.message();
    }
    catch (const std::exception& e)
    {
        return QStringLiteral("another exception: ") + QString::fromLatin1(e.what());
    }
    return QStringLiteral("no exception");
}

std::shared_ptr<const DataObjects::ImageBufferVariant> imageElement(std::uint32_t seed)
{
    return DataObjects::GetImageBuffer(std::as_const(*DerivedSetsTest::imageBuffer(seed)))->CreateCopy();
}

std::shared_ptr<const DataObjects::VectorBuffer> vectorElement(std::uint32_t seed, bool threeComponents)
{
    std::shared_ptr<BufferApi::I_Buffer> buffer = DerivedSetsTest::vectorBuffer(seed, threeComponents);
    return DataObjects::createVectorBufferFromBuffer(buffer);
}

//! What both kinds of set have in common, for the tests that run over both.
struct Kind
{
    const char* name;
    std::function<std::shared_ptr<SetApi::C_SetBase>()> make;
    //! Sets element `index` to sample data of the seed.
    std::function<void(SetApi::C_SetBase&, std::uint32_t seed, unsigned int index)> fill;
    //! Sets element `index` to null.
    std::function<void(SetApi::C_SetBase&, unsigned int index)> clear;
    //! Sets element `index` to an element without frames, where the kind has such elements.
    std::function<void(SetApi::C_SetBase&, unsigned int index)> frameless;
    QString identifier;
    unsigned int type;
};

const Kind kinds[] = {
    {"Images", [] { return std::make_shared<ImageBufferMemorySet>(); },
     [](SetApi::C_SetBase& set, std::uint32_t seed, unsigned int index) {
         dynamic_cast<ImageBufferMemorySet&>(set).setBuffer(imageElement(seed), index);
     },
     [](SetApi::C_SetBase& set, unsigned int index) { dynamic_cast<ImageBufferMemorySet&>(set).setBuffer({}, index); },
     [](SetApi::C_SetBase& set, unsigned int index) {
         dynamic_cast<ImageBufferMemorySet&>(set).setBuffer(
             std::make_shared<DataObjects::ImageBuffer<unsigned short>>(), index);
     },
     QStringLiteral("SET_TYPE_ID_IMAGE"), 0x100},
    {"Vectors", [] { return std::make_shared<VectorBufferMemorySet>(); },
     [](SetApi::C_SetBase& set, std::uint32_t seed, unsigned int index) {
         dynamic_cast<VectorBufferMemorySet&>(set).setBuffer(vectorElement(seed, seed % 2 == 1), index);
     },
     [](SetApi::C_SetBase& set, unsigned int index) { dynamic_cast<VectorBufferMemorySet&>(set).setBuffer({}, index); },
     // A vector buffer always has frames.
     nullptr, QStringLiteral("SET_TYPE_ID_VECTOR"), 0x200},
};

void PrintTo(const Kind& kind, std::ostream* os)
{
    *os << kind.name;
}

class BufferMemorySets : public testing::TestWithParam<Kind>
{
};

//! The comment of the element that a read returned.
QString comment(const DataObjects::Variant& object)
{
    DataObjects::Variant& mutableObject = const_cast<DataObjects::Variant&>(object);
    return DataObjectDescription::globalAttributes(mutableObject).attributeValue("_Comment").toUnicode();
}
} // namespace

TEST_P(BufferMemorySets, ANewSetIsEmptyOpenAndNamedByAUuid)
{
    const Kind& kind = GetParam();
    const std::shared_ptr<SetApi::C_SetBase> set = kind.make();
    const std::shared_ptr<SetApi::C_SetBase> other = kind.make();
    EXPECT_TRUE(set->isEmpty());
    EXPECT_EQ(set->getSize(), 0u);
    EXPECT_TRUE(set->IsOpen());
    EXPECT_EQ(set->GetTypeIdentifier(), kind.identifier);
    EXPECT_EQ(static_cast<unsigned int>(set->GetSetType()), kind.type);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"))
            .match(set->GetPath())
            .hasMatch());
    EXPECT_NE(set->GetPath(), other->GetPath());
    EXPECT_EQ(set->GetTitle(), set->GetPath());
    EXPECT_TRUE(SetApi::isMemorySet(set->GetPath()));
    EXPECT_FALSE(SetApi::isMemorySet(*set));
    EXPECT_FALSE(set->supportsRemoveItem());
    unsigned int count = 9, first = 9, last = 9;
    set->GetInfo(count, first, last);
    EXPECT_EQ(std::vector<unsigned int>({count, first, last}), std::vector<unsigned int>({0, 0, 0}));
}

TEST_P(BufferMemorySets, SetBufferGrowsAndReplaces)
{
    const Kind& kind = GetParam();
    const std::shared_ptr<SetApi::C_SetBase> set = kind.make();
    kind.fill(*set, 7, 3);
    ASSERT_EQ(set->getSize(), 4u);
    EXPECT_NE(set->LoadBuffer(3), nullptr);
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { set->LoadBuffer(4); }), QStringLiteral("Invalid set index"));
    kind.fill(*set, 8, 3);
    EXPECT_EQ(set->getSize(), 4u);
    EXPECT_TRUE(comment(*set->load(3u)).endsWith(QStringLiteral(" 8")));
    unsigned int count = 9, first = 9, last = 9;
    kind.fill(*set, 1, 1);
    kind.fill(*set, 1, 0);
    kind.fill(*set, 1, 2);
    set->GetInfo(count, first, last);
    EXPECT_EQ(std::vector<unsigned int>({count, first, last}), std::vector<unsigned int>({4, 0, 3}));
    set->Close();
    EXPECT_EQ(set->getSize(), 0u);
    EXPECT_TRUE(set->isEmpty());
    EXPECT_TRUE(set->IsOpen());
}

TEST_P(BufferMemorySets, MissingElementsAndFramesAreRefused)
{
    const Kind& kind = GetParam();
    const bool images = std::string(kind.name) == "Images";
    const std::shared_ptr<SetApi::C_SetBase> set = kind.make();
    kind.fill(*set, 1, 2); // elements 0 and 1 stay null
    kind.fill(*set, 1, 3);
    if (kind.frameless)
        kind.frameless(*set, 3);
    const std::vector<std::pair<const char*, std::function<void(unsigned int)>>> reads = {
        {"LoadBuffer", [&](unsigned int i) { set->LoadBuffer(i); }},
        {"load", [&](unsigned int i) { set->load(i); }},
        {"GetBufferStructureInformation", [&](unsigned int i) { set->GetBufferStructureInformation(i); }},
        {"GetAttributes", [&](unsigned int i) { set->GetAttributes(i); }},
    };
    for (const auto& [name, read] : reads)
    {
        EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { read(1); }), QStringLiteral("Set index 1 holds no buffer"))
            << name;
        EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { read(4); }), QStringLiteral("Invalid set index")) << name;
    }
    if (kind.frameless)
    {
        EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { set->GetBufferStructureInformation(3); }),
                  QStringLiteral("Set index 3 holds a buffer without frames"));
    }
    if (images)
    {
        EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { set->loadPlane(1u, 0u, 0u); }),
                  QStringLiteral("Set index 1 holds no buffer"));
        EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { set->loadPlane(3u, 0u, 0u); }).left(5),
                  QStringLiteral("Frame"));
        EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { set->loadPlane(2u, 2u, 0u); }).left(5),
                  QStringLiteral("Frame"));
        EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { set->loadPlane(2u, 1u, 1u); }),
                  QStringLiteral("z-plane does not exist"));
    }
    EXPECT_EQ(set->getSize(), 4u);
}

TEST_P(BufferMemorySets, EveryChangeIsRefused)
{
    const Kind& kind = GetParam();
    const std::shared_ptr<SetApi::C_SetBase> set = kind.make();
    const std::unique_ptr<BufferApi::I_Buffer> buffer = DerivedSetsTest::imageBuffer(1);
    const std::unique_ptr<DataObjects::Variant> object = DataObjects::GetDataObjectFromBuffer(
        std::unique_ptr<BufferApi::I_Buffer>(DerivedSetsTest::imageBuffer(1).release()));
    for (const auto& [name, change] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"StoreBuffer", [&] { set->StoreBuffer(buffer.get(), 0u); }},
             {"AppendBuffer", [&] { set->AppendBuffer(buffer.get()); }},
             {"removeItem", [&] { set->removeItem(0); }},
         })
        EXPECT_EQ(messageOf<RTE::Exception>(change), QStringLiteral("not implemented")) << name;
    EXPECT_EQ(messageOf<RTE::NotImplemented>([&] { set->store(*object, 0u); }), QString());
    EXPECT_EQ(messageOf<RTE::NotImplemented>([&] { set->append(*object); }), QString());
    EXPECT_TRUE(set->isEmpty());
    set->removeItemRange(0, 3);
    set->SetSourceName(QStringLiteral("/data/elsewhere"));
    EXPECT_EQ(set->GetSourceSet(), QString());
}

INSTANTIATE_TEST_SUITE_P(Kinds, BufferMemorySets, testing::ValuesIn(kinds),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

TEST(ImageBufferMemorySet, ReadsTheElementsAsANativeSetReadsTheSameData)
{
    const std::shared_ptr<SetApi::C_Set> native =
        DerivedSetsTest::nativeSet(TestSupport::makeTempFolder() + "/N", Content::Images, 2);
    ImageBufferMemorySet set;
    std::vector<std::shared_ptr<const DataObjects::ImageBufferVariant>> elements;
    for (unsigned int i = 0; i < 2; ++i)
    {
        std::shared_ptr<DataObjects::ImageBufferVariant> element(
            dynamic_cast<DataObjects::ImageBufferVariant*>(native->load(i).release()));
        ASSERT_NE(element, nullptr);
        elements.push_back(element);
        set.setBuffer(element, i);
    }
    for (unsigned int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const DataObjects::ImageBufferVariant& element = *elements[i];
        // Nothing is added: the reads are the element's own data.
        EXPECT_EQ(TestSupport::describeBuffer(*set.LoadBuffer(i)),
                  TestSupport::describeBuffer(*DataObjects::CreateBufferFromImageBuffer(element, true)));
        EXPECT_EQ(DataObjectDescription::describe(*set.load(i)), DataObjectDescription::describe(element));
        EXPECT_EQ(DerivedSetsTest::describeAttributes(set.GetAttributes(i)),
                  DerivedSetsTest::describeAttributes(element.getAllAttributes()));
        EXPECT_EQ(DataObjectDescription::describe(*set.loadPlane(i, 1u, 0u), false),
                  DataObjectDescription::describe(*native->loadPlane(i, 1u, 0u), false));
        // The structure reports a mask whatever the element holds.
        DataObjects::BufferStructureInformation expected = native->GetBufferStructureInformation(i);
        expected.hasMask = true;
        EXPECT_EQ(DerivedSetsTest::describeStructure(set.GetBufferStructureInformation(i)),
                  DerivedSetsTest::describeStructure(expected));
    }

    // load hands out a copy: changing it leaves the element and a later load as they were.
    const std::string before = DataObjectDescription::describe(*elements[0]);
    std::unique_ptr<DataObjects::Variant> copy = set.load(0u);
    auto& image = dynamic_cast<DataObjects::ImageBuffer<unsigned short>&>(*copy);
    image[0]->getPlane(0).SetPixel(1, 1, 999);
    image.GetGlobalAttributes().setValue<QString>("_Comment", QStringLiteral("changed"));
    EXPECT_EQ(DataObjectDescription::describe(*elements[0]), before);
    EXPECT_EQ(DataObjectDescription::describe(*set.load(0u)), before);
}

TEST(VectorBufferMemorySet, ReadsTheElementsAsANativeSetReadsTheSameData)
{
    for (const Content content : {Content::Vectors2C, Content::Vectors3C})
    {
        const bool three = content == Content::Vectors3C;
        SCOPED_TRACE(three ? "three components" : "two components");
        const std::shared_ptr<SetApi::C_Set> native =
            DerivedSetsTest::nativeSet(TestSupport::makeTempFolder() + "/N", content, 1);
        std::shared_ptr<DataObjects::VectorBuffer> element(
            dynamic_cast<DataObjects::VectorBuffer*>(native->load(0u).release()));
        ASSERT_NE(element, nullptr);
        VectorBufferMemorySet set;
        set.setBuffer(element, 0);

        EXPECT_EQ(TestSupport::describeBuffer(*set.LoadBuffer(0)),
                  TestSupport::describeBuffer(*DataObjects::CreateBufferFromVectorBuffer(*element, true)));
        EXPECT_EQ(DataObjectDescription::describe(*set.load(0u)), DataObjectDescription::describe(*element));
        EXPECT_EQ(DerivedSetsTest::describeAttributes(set.GetAttributes(0)),
                  DerivedSetsTest::describeAttributes(element->getAllAttributes()));
        const DataObjects::BufferStructureInformation structure = set.GetBufferStructureInformation(0);
        EXPECT_EQ(structure.is3Component, three);
        EXPECT_EQ(structure.dataType, BufferApi::DT_FLOAT);
        EXPECT_TRUE(structure.hasMask);
        EXPECT_TRUE(structure.isVector);
        EXPECT_FALSE(structure.isImage);
        const DataObjects::BufferStructureInformation stored = native->GetBufferStructureInformation(0);
        EXPECT_EQ(std::vector<unsigned int>({structure.frameCount, structure.width, structure.height, structure.depth}),
                  std::vector<unsigned int>({stored.frameCount, stored.width, stored.height, stored.depth}));
        EXPECT_EQ(messageOf<RTE::NotImplemented>([&] { set.loadPlane(0u, 0u, 0u); }), QString());

        const std::string before = DataObjectDescription::describe(*element);
        std::unique_ptr<DataObjects::Variant> copy = set.load(0u);
        dynamic_cast<DataObjects::VectorBuffer&>(*copy).GetGlobalAttributes().setValue<QString>(
            "_Comment", QStringLiteral("changed"));
        EXPECT_EQ(DataObjectDescription::describe(*element), before);
    }
}
