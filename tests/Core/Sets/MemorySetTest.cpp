// The memory set: slots of buffers and data objects in memory behind the set interface.
// Each form converts into the other once per slot and the reads hand out independent
// copies with the current-set attributes and the version marker; the buffers handed to the
// constructor stay shared with the caller. Faults that would grow the set and then fail,
// or read a missing buffer, are refused before anything changes.

#include "DerivedSetsSupport.h"
#include "SetTestSupport.h"
#include "StoreBufferLibFileTestSupport.h"

#include "Core/Sets/MemorySet.h"
#include "Core/Sets/SetFileDesc.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/DataObjectFromBuffer.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageBufferToBuffer.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/RGBImage.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/VectorBufferToBuffer.h"

#include "support/TestSupport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using DerivedSetsTest::Content;
using SetApi::I_Set;
using SetApi::MemorySet;

namespace
{
// Gives the caller a buffer of its own, so a test can convert or strip it while the source keeps
// its content.
std::unique_ptr<BufferApi::I_Buffer> copyOf(const BufferApi::I_Buffer& buffer)
{
    std::unique_ptr<BufferApi::I_Buffer> copy(BufferApi::CreateBuffer());
    copy->CopyBuffer(&buffer);
    return copy;
}

// The conversion gets a temporary copy, which leaves the caller's const buffer as it was.
std::unique_ptr<DataObjects::Variant> objectOf(const BufferApi::I_Buffer& buffer)
{
    return DataObjects::GetDataObjectFromBuffer(copyOf(buffer));
}

// C_BufferAttributes wants a non-const pointer even for reading. The cast is acceptable because
// only GetString is called through it.
QString text(const BufferApi::I_Buffer& buffer, const std::string& name)
{
    return BufferApi::C_BufferAttributes(const_cast<BufferApi::I_Buffer*>(&buffer)).GetString(name);
}

QString text(const DataObjects::Attributes& attributes, const std::string& name)
{
    return attributes.contains(name) ? attributes.attributeValue(name).toUnicode() : QStringLiteral("<none>");
}

//! The attributes a memory set adds to what it reads.
const std::vector<std::string> addedNames = {"LoadSet", "LoadSetIndex", "LoadSetType", "_Header_MinimalVersion"};

// Checks the attributes that a read adds, which name the set and the slot. LoadSetIndex counts
// from one, so slot 0 reads "1". The "0.0" marker is expected as well, so this does not fit a set
// after supportDeprecatedProfileImageBuffer() or a slot with a marker of its own.
void expectAdded(const DataObjects::Attributes& attributes, const MemorySet& set, unsigned int index,
                 const std::string& label)
{
    EXPECT_EQ(text(attributes, "LoadSet"), set.GetPath()) << label;
    EXPECT_EQ(text(attributes, "LoadSetIndex"), QString::number(index + 1)) << label;
    EXPECT_EQ(text(attributes, "LoadSetType"), set.GetTypeIdentifier()) << label;
    EXPECT_EQ(text(attributes, "_Header_MinimalVersion"), QStringLiteral("0.0")) << label;
}

// Strips the added attributes from the buffer itself, not from a copy, and then describes the
// rest. Checks of those attributes must therefore run before this call.
std::string withoutAdded(BufferApi::I_Buffer& buffer)
{
    for (const std::string& name : addedNames)
        buffer.DeleteAttribute(name);
    return TestSupport::describeBuffer(buffer);
}

// The data-object counterpart, which also changes the object it is given.
std::string withoutAdded(DataObjects::Variant& object)
{
    for (const std::string& name : addedNames)
        DataObjectDescription::globalAttributes(object).remove(name);
    return DataObjectDescription::describe(object);
}

// Turns the outcome of a call into one text, so a single comparison checks both the exception type
// and its message. An E gives its plain message, another std::exception gets a prefix, and a
// normal return gives "no exception". E has to be caught first, or the handler for std::exception
// could take it.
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

//! The "_Comment" of each slot's buffer: which sample buffer it holds ("<empty>" for none).
std::vector<QString> comments(const MemorySet& set)
{
    std::vector<QString> result;
    for (unsigned int i = 0; i < set.getSize(); ++i)
    {
        const std::shared_ptr<BufferApi::I_Buffer> buffer = set.getBuffer(i);
        result.push_back(buffer ? text(*buffer, "_Comment") : QStringLiteral("<empty>"));
    }
    return result;
}

// Slot i holds sample image i, whose comment reads "image i", so comments() shows which slots
// survived and in what order. Each temporary buffer may die after its append because AppendBuffer
// stores a copy.
MemorySet imageSlots(unsigned int count)
{
    MemorySet set(SetApi::SET_TYPE_ID_IMAGE);
    for (unsigned int i = 0; i < count; ++i)
        set.AppendBuffer(DerivedSetsTest::imageBuffer(i).get());
    return set;
}
} // namespace

TEST(MemorySet, IsNamedByAFreshUuid)
{
    // The anchors make the whole name count: lower-case hex digits in groups of 8-4-4-4-12 within
    // braces.
    const QRegularExpression braced(
        QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"));
    MemorySet first(SetApi::SET_TYPE_ID_IMAGE);
    const MemorySet second(SetApi::SET_TYPE_ID_IMAGE);
    EXPECT_TRUE(braced.match(first.GetPath()).hasMatch()) << first.GetPath().toStdString();
    EXPECT_NE(first.GetPath(), second.GetPath());
    EXPECT_EQ(first.GetTitle(), first.GetPath());
    EXPECT_TRUE(SetApi::isMemorySet(first.GetPath()));
    EXPECT_TRUE(SetApi::isMemorySet(first));
    // A set of another class under the same name is not a memory set: the overload for sets does
    // not go by the name alone.
    EXPECT_FALSE(SetApi::isMemorySet(SetTests::BareSet(first.GetPath())));

    const QString previous = first.GetPath();
    first.CreateUniqueName();
    EXPECT_NE(first.GetPath(), previous);

    // The title is the last part of the path. For a UUID name, which has no separators, title and
    // path are the same.
    first.SetName(QStringLiteral("runs/day1/Cam1"));
    EXPECT_EQ(first.GetPath(), QStringLiteral("runs/day1/Cam1"));
    EXPECT_EQ(first.GetTitle(), QStringLiteral("Cam1"));

    // The overload for names goes by whether the text is a usable UUID. Braces are optional and
    // case does not matter, while the all-zero UUID, one without its last group and an empty name
    // are refused.
    const std::vector<std::pair<QString, bool>> names = {
        {QStringLiteral("runs/day1/Cam1"), false},
        {QStringLiteral("{00000000-0000-0000-0000-000000000000}"), false},
        {QStringLiteral("6f1c3a2e-9b4d-4c8e-a1f0-3d2b7e5c9a10"), true},
        {QStringLiteral("{6F1C3A2E-9B4D-4C8E-A1F0-3D2B7E5C9A10}"), true},
        {QStringLiteral("{6f1c3a2e-9b4d-4c8e-a1f0}"), false},
        {QString(), false},
    };
    for (const auto& [name, memory] : names)
        EXPECT_EQ(SetApi::isMemorySet(name), memory) << name.toStdString();
}

TEST(MemorySet, SetTypeFollowsTheTypeIdentifier)
{
    // The order matters, because the loop compares the supported list position by position. The
    // mapping cannot be reversed: image and recording share 0x100, plot and strain plot share
    // 0x400, and two identifiers map to 0.
    const std::vector<std::pair<QString, unsigned int>> types = {
        {QStringLiteral("SET_TYPE_ID_IMAGE"), 0x100},    {QStringLiteral("SET_TYPE_ID_RECORDING"), 0x100},
        {QStringLiteral("SET_TYPE_ID_VECTOR"), 0x200},   {QStringLiteral("SET_TYPE_ID_PLOT"), 0x400},
        {QStringLiteral("SET_TYPE_ID_XY_PLOT"), 0x8000}, {QStringLiteral("SET_TYPE_ID_STRAIN_PLOT"), 0x400},
        {QStringLiteral("SET_TYPE_ID_RGB"), 0},          {QStringLiteral("Object3D"), 0},
    };
    // This has to stop the test on a mismatch, since the loop would otherwise index past the end
    // of a shorter supported list.
    ASSERT_EQ(MemorySet::SupportedSetTypeIdentifiers.size(), types.size());
    for (std::size_t i = 0; i < types.size(); ++i)
    {
        const auto& [identifier, type] = types[i];
        EXPECT_EQ(MemorySet::SupportedSetTypeIdentifiers[i], identifier);
        const MemorySet set(identifier);
        EXPECT_EQ(static_cast<unsigned int>(set.GetSetType()), type) << identifier.toStdString();
        EXPECT_EQ(set.GetTypeIdentifier(), identifier);
        EXPECT_TRUE(set.IsSetTypeIdentifierSupported(identifier));
    }
    // Identifiers are case-sensitive, and an empty one is refused too. The expected
    // InvalidArgumentError carries an empty message. A missing or different exception makes
    // messageOf return a non-empty text, so the comparison still catches it.
    for (const QString& unsupported :
         {QStringLiteral("SET_TYPE_ID_FOLDER"), QStringLiteral("set_type_id_image"), QString()})
        EXPECT_EQ(messageOf<RTE::InvalidArgumentError>([&] { MemorySet set(unsupported); }), QString())
            << unsupported.toStdString();
}

TEST(MemorySet, AnEmptySetAndItsState)
{
    MemorySet set(SetApi::SET_TYPE_ID_VECTOR);
    // The values start at 9, so the zeros must have been written by GetInfo. An empty set reports
    // first and last as 0, just as a set of one slot would, which leaves the count to tell them
    // apart.
    unsigned int count = 9, first = 9, last = 9;
    set.GetInfo(count, first, last);
    EXPECT_EQ(std::vector<unsigned int>({count, first, last}), std::vector<unsigned int>({0, 0, 0}));
    EXPECT_TRUE(set.isEmpty());
    EXPECT_TRUE(set.IsOpen());
    EXPECT_TRUE(set.supportsRemoveItem());
    // Removing a range from an empty set does nothing, whereas removeItem with an index beyond the
    // end throws.
    set.removeItemRange(0, 3);
    EXPECT_EQ(set.getSize(), 0u);

    set.SetSourceName(QStringLiteral("/data/source"));
    EXPECT_EQ(set.GetSourceSet(), QStringLiteral("/data/source"));
    for (std::uint32_t i = 0; i < 3; ++i)
        set.AppendBuffer(DerivedSetsTest::vectorBuffer(i, false).get());
    set.GetInfo(count, first, last);
    EXPECT_EQ(std::vector<unsigned int>({count, first, last}), std::vector<unsigned int>({3, 0, 2}));
    // Close neither closes the set nor drops its slots; only clear() empties it.
    set.Close();
    EXPECT_TRUE(set.IsOpen());
    EXPECT_EQ(set.getSize(), 3u);
    // clearElement empties the slot but keeps its place, so later indices stay valid. removeItem,
    // in contrast, moves the following slots down.
    set.clearElement(1);
    EXPECT_EQ(set.getSize(), 3u);
    EXPECT_EQ(set.getBuffer(1), nullptr);
    EXPECT_EQ(set.load(1u), nullptr);
    set.clear();
    EXPECT_TRUE(set.isEmpty());
}

// The fixture has no state of its own. It exists so that the two tests below run once for each
// kind of content.
class MemorySetRoundTrips : public testing::TestWithParam<Content>
{
};

TEST_P(MemorySetRoundTrips, BuffersAndDataObjectsReadBackAsTheyWereStored)
{
    const Content content = GetParam();
    const bool images = content == Content::Images;
    const std::unique_ptr<BufferApi::I_Buffer> buffer = DerivedSetsTest::sampleBuffer(content, 3);
    const std::unique_ptr<DataObjects::Variant> object = objectOf(*buffer);
    MemorySet set(images ? SetApi::SET_TYPE_ID_IMAGE : SetApi::SET_TYPE_ID_VECTOR);

    // Slot 0 holds the buffer, slot 1 the data object; each reads back in both forms.
    set.StoreBuffer(buffer.get(), 0u);
    // Storing at an index equal to the size adds one slot, so after both calls the set has two.
    set.store(*object, 1u);
    const std::string bufferText = TestSupport::describeBuffer(*buffer);
    const std::string objectText = DataObjectDescription::describe(*object);
    // getBuffer makes slot 1 convert its data object and returns the slot's own buffer. That
    // buffer lacks the attributes a read adds, so its text can be compared directly with the
    // library's conversion at the end of the test.
    const std::string convertedBufferText = TestSupport::describeBuffer(*copyOf(*set.getBuffer(1)));
    for (unsigned int index : {0u, 1u})
    {
        const std::string label = index == 0 ? "stored as buffer" : "stored as data object";
        std::unique_ptr<BufferApi::I_Buffer> loaded = set.LoadBuffer(index);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(text(*loaded, "LoadSet"), set.GetPath()) << label;
        EXPECT_EQ(text(*loaded, "LoadSetIndex"), QString::number(index + 1)) << label;
        EXPECT_EQ(text(*loaded, "LoadSetType"), set.GetTypeIdentifier()) << label;
        EXPECT_EQ(text(*loaded, "_Header_MinimalVersion"), QStringLiteral("0.0")) << label;
        // Each slot has its own expected text: slot 0 returns the buffer as stored, slot 1 the
        // buffer made from the object. The strip comes after the attribute checks above because it
        // deletes what they read.
        EXPECT_EQ(withoutAdded(*loaded), index == 0 ? bufferText : convertedBufferText) << label;

        std::unique_ptr<DataObjects::Variant> read = set.load(index);
        ASSERT_NE(read, nullptr);
        expectAdded(DataObjectDescription::globalAttributes(*read), set, index, label);
        // Both slots must give the same data object, whichever form was stored.
        DataObjectDescription::expectSameDescription(objectText, withoutAdded(*read), label);

        DataObjects::GlobalAndFrameAttributes attributes = set.GetAttributes(index);
        expectAdded(attributes.globalAttributes, set, index, label);
        for (const std::string& name : addedNames)
            attributes.globalAttributes.remove(name);
        // The rest must equal the attributes of the form that was stored: those of the buffer for
        // slot 0, those of the object for slot 1.
        EXPECT_EQ(DerivedSetsTest::describeAttributes(attributes),
                  DerivedSetsTest::describeAttributes(index == 0 ? DataObjects::GetBufferAttributes(*buffer)
                                                                 : object->getAllAttributes()))
            << label;
    }
    // The buffer made of the data object is its buffer form with masks.
    const std::unique_ptr<BufferApi::I_Buffer> converted =
        images
            ? DataObjects::CreateBufferFromImageBuffer(dynamic_cast<const DataObjects::ImageBufferVariant&>(*object),
                                                       true)
            : DataObjects::CreateBufferFromVectorBuffer(dynamic_cast<const DataObjects::VectorBuffer&>(*object), true);
    EXPECT_EQ(convertedBufferText, TestSupport::describeBuffer(*converted));
}

TEST_P(MemorySetRoundTrips, ReadsEqualANativeSetOfTheSameBuffers)
{
    const Content content = GetParam();
    const bool images = content == Content::Images;
    const std::shared_ptr<SetApi::C_Set> native =
        DerivedSetsTest::nativeSet(TestSupport::makeTempFolder() + "/N", content, 2);
    std::vector<std::shared_ptr<BufferApi::I_Buffer>> buffers;
    for (unsigned int i = 0; i < 2; ++i)
        buffers.push_back(native->LoadBuffer(i));
    // This constructor shares the buffers with the vector instead of copying them. The expected
    // values below are loaded from the native set again, so no buffer is compared with itself.
    MemorySet set(buffers, images ? SetApi::SET_TYPE_ID_IMAGE : SetApi::SET_TYPE_ID_VECTOR);
    for (unsigned int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        std::unique_ptr<BufferApi::I_Buffer> expected = native->LoadBuffer(i);
        std::unique_ptr<BufferApi::I_Buffer> actual = set.LoadBuffer(i);
        // LoadSet names the set a buffer was read from and so cannot match between two sets. The
        // added attributes are removed on both sides before comparing.
        EXPECT_EQ(withoutAdded(*actual), withoutAdded(*expected));
        // The data object is the buffer's: attribute planes of more than one row, which a
        // native set reads from its file as lists, have no data-object form in a buffer.
        std::unique_ptr<DataObjects::Variant> expectedObject = objectOf(*native->LoadBuffer(i));
        std::unique_ptr<DataObjects::Variant> actualObject = set.load(i);
        DataObjectDescription::expectSameDescription(withoutAdded(*expectedObject), withoutAdded(*actualObject),
                                                     "load");
        EXPECT_EQ(DerivedSetsTest::describeStructure(set.GetBufferStructureInformation(i)),
                  DerivedSetsTest::describeStructure(native->GetBufferStructureInformation(i)));
        if (images)
        {
            // This asks for plane 0 of frame 1. Only image content is tested here, since loadPlane
            // returns null for a vector slot.
            std::unique_ptr<DataObjects::ImageVariant> plane = set.loadPlane(i, 1u, 0u);
            ASSERT_NE(plane, nullptr);
            EXPECT_EQ(DataObjectDescription::describe(*plane, false),
                      DataObjectDescription::describe(*native->loadPlane(i, 1u, 0u), false));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Contents, MemorySetRoundTrips,
                         testing::Values(Content::Images, Content::Vectors2C, Content::Vectors3C),
                         [](const testing::TestParamInfo<Content>& info) {
                             // The returned text becomes part of the test name, where GoogleTest
                             // allows no spaces or dashes. Without it the cases would only be
                             // numbered.
                             return info.param == Content::Images      ? std::string("Images")
                                    : info.param == Content::Vectors2C ? std::string("Vectors2C")
                                                                       : std::string("Vectors3C");
                         });

TEST(MemorySet, ASlotConvertsOnceAndHandsOutIndependentCopies)
{
    MemorySet set(SetApi::SET_TYPE_ID_IMAGE);
    set.StoreBuffer(DerivedSetsTest::imageBuffer(1).get(), 0u);
    std::unique_ptr<DataObjects::Variant> first = set.load(0u);
    // The text is taken before the returned copy is changed below. The added attributes can stay
    // in, because both loads read the same slot of the same set.
    const std::string firstText = DataObjectDescription::describe(*first);

    // The data object made on the first load stays in the slot: a change made in place to
    // the slot's buffer afterwards is not converted again.
    BufferApi::C_BufferAttributes(set.getBuffer(0).get()).SetString("_Comment", QStringLiteral("changed in place"));
    // A change to a returned copy reaches neither the slot nor a later copy.
    auto& image = dynamic_cast<DataObjects::ImageBufferVariant&>(*first);
    image.GetGlobalAttributes().setValue<QString>("_Comment", QStringLiteral("changed copy"));
    // The cast to unsigned short pixels relies on the sample image having that type; any other
    // type would throw std::bad_cast here.
    dynamic_cast<DataObjects::ImageBuffer<unsigned short>&>(image)[0]->getPlane(0).SetPixel(0, 0, 4242);

    std::unique_ptr<DataObjects::Variant> second = set.load(0u);
    EXPECT_EQ(DataObjectDescription::describe(*second), firstText);
    EXPECT_NE(DataObjectDescription::describe(*first), firstText);
    // The two forms of the slot now differ: LoadBuffer shows the new comment while load still
    // gives the old one. Code that edits through getBuffer must do so before the first load, or
    // store the buffer again.
    EXPECT_EQ(text(*set.LoadBuffer(0), "_Comment"), QStringLiteral("changed in place"));

    // Storing replaces the other form: the next load converts the new buffer.
    set.StoreBuffer(DerivedSetsTest::imageBuffer(2).get(), 0u);
    EXPECT_EQ(text(DataObjectDescription::globalAttributes(*set.load(0u)), "_Comment"), QStringLiteral("image 2"));
    // The other direction: the slot holds a buffer with "image 2", and storing an object must drop
    // it, or LoadBuffer would return the outdated one.
    set.store(*objectOf(*DerivedSetsTest::imageBuffer(3)), 0u);
    EXPECT_EQ(text(*set.LoadBuffer(0), "_Comment"), QStringLiteral("image 3"));
}

TEST(MemorySet, StoredObjectsAreCopiesAndConstructorBuffersAreShared)
{
    std::shared_ptr<BufferApi::I_Buffer> shared = DerivedSetsTest::imageBuffer(4);
    MemorySet set({shared}, SetApi::SET_TYPE_ID_IMAGE);
    // This compares pointers, so it proves that the slot holds the caller's buffer itself.
    EXPECT_EQ(set.getBuffer(0), shared);
    BufferApi::C_BufferAttributes(shared.get()).SetString("_Comment", QStringLiteral("seen by both"));
    EXPECT_EQ(text(*set.LoadBuffer(0), "_Comment"), QStringLiteral("seen by both"));

    // setSourceSet writes into the slot's buffer, so the caller sees the change in the shared one.
    // The index is stored counting from one: 6 becomes "7".
    set.setSourceSet(0, SetApi::SetFileDesc(QStringLiteral("/data/origin"), 6));
    EXPECT_EQ(text(*shared, "SourceSet"), QStringLiteral("/data/origin"));
    EXPECT_EQ(text(*shared, "SourceSetIndex"), QStringLiteral("7"));

    std::unique_ptr<BufferApi::I_Buffer> appended = DerivedSetsTest::imageBuffer(5);
    set.AppendBuffer(appended.get());
    // The change comes after the append, and slot 1 must still read "image 5", which shows that
    // AppendBuffer copied the buffer.
    BufferApi::C_BufferAttributes(appended.get()).SetString("_Comment", QStringLiteral("after the store"));
    EXPECT_EQ(text(*set.LoadBuffer(1), "_Comment"), QStringLiteral("image 5"));

    std::unique_ptr<DataObjects::Variant> object = objectOf(*DerivedSetsTest::imageBuffer(6));
    set.append(*object);
    DataObjectDescription::globalAttributes(*object).setValue<QString>("_Comment", QStringLiteral("after"));
    EXPECT_EQ(text(DataObjectDescription::globalAttributes(*set.load(2u)), "_Comment"), QStringLiteral("image 6"));
    // Slot 2 was filled from a data object, and setSourceSet has to reach the attributes of that
    // form as well.
    set.setSourceSet(2, SetApi::SetFileDesc(QStringLiteral("/data/other"), 0));
    EXPECT_EQ(text(set.GetAttributes(2).globalAttributes, "SourceSet"), QStringLiteral("/data/other"));
}

TEST(MemorySet, StoringBeyondTheEndLeavesEmptySlots)
{
    MemorySet set(SetApi::SET_TYPE_ID_IMAGE);
    // Storing at index 5 in an empty set grows it to six slots, leaving 0 to 4 without content.
    set.store(*objectOf(*DerivedSetsTest::imageBuffer(1)), 5u);
    ASSERT_EQ(set.getSize(), 6u);
    for (unsigned int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        // Empty slots answer in two ways. load, loadPlane and getBuffer return null, while
        // LoadBuffer, GetAttributes and GetBufferStructureInformation throw, so callers of the
        // latter three need to know that the slot is filled.
        EXPECT_EQ(set.load(i), nullptr);
        EXPECT_EQ(set.loadPlane(i, 0u, 0u), nullptr);
        EXPECT_EQ(set.getBuffer(i), nullptr);
        EXPECT_EQ(messageOf<RTE::Exception>([&] { set.LoadBuffer(i); }),
                  QStringLiteral("Source buffer must not be NULL."));
        const QString noBuffer = QStringLiteral("Set index %1 holds no buffer").arg(i);
        EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { set.GetAttributes(i); }), noBuffer);
        EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { set.GetBufferStructureInformation(i); }), noBuffer);
    }
    // Reading empty slots neither adds nor removes any.
    EXPECT_EQ(set.getSize(), 6u);
}

TEST(MemorySet, IndicesBeyondTheSizeAreRefused)
{
    MemorySet set = imageSlots(2);
    // Index 2 equals the size and is the first invalid one, which catches a check that is off by
    // one. The lambdas hold the set by reference and run only in the loop below.
    const std::vector<std::pair<const char*, std::function<void()>>> reads = {
        {"getBuffer", [&] { set.getBuffer(2); }},
        {"getVariant", [&] { set.getVariant(2); }},
        {"LoadBuffer", [&] { set.LoadBuffer(2); }},
        {"load", [&] { set.load(2u); }},
        {"loadPlane", [&] { set.loadPlane(2u, 0u, 0u); }},
        {"GetBufferStructureInformation", [&] { set.GetBufferStructureInformation(2); }},
        {"GetAttributes", [&] { set.GetAttributes(7); }},
        {"setSourceSet", [&] { set.setSourceSet(2, SetApi::SetFileDesc(QStringLiteral("/x"), 0)); }},
        {"clearElement", [&] { set.clearElement(2); }},
        {"removeItem", [&] { set.removeItem(2); }},
    };
    for (const auto& [name, read] : reads)
        EXPECT_EQ(messageOf<RTE::VerificationFailed>(read), QStringLiteral("Invalid set index")) << name;
    // The list also covers the calls that modify: after the refused setSourceSet, clearElement and
    // removeItem both slots are still there in order.
    EXPECT_EQ(comments(set), (std::vector<QString>{"image 0", "image 1"}));
}

TEST(MemorySet, NullBuffersAreRefusedBeforeTheSetGrows)
{
    MemorySet set = imageSlots(2);
    // The order of check and growth matters: growing first would leave eight slots behind after
    // the throw. Index 1 covers replacing an existing slot, and AppendBuffer covers adding one at
    // the end.
    EXPECT_EQ(messageOf<RTE::Exception>([&] { set.StoreBuffer(nullptr, 7u); }),
              QStringLiteral("Source buffer must not be NULL."));
    EXPECT_EQ(messageOf<RTE::Exception>([&] { set.StoreBuffer(nullptr, 1u); }),
              QStringLiteral("Source buffer must not be NULL."));
    EXPECT_EQ(messageOf<RTE::Exception>([&] { set.AppendBuffer(nullptr); }),
              QStringLiteral("Source buffer must not be NULL."));
    EXPECT_EQ(comments(set), (std::vector<QString>{"image 0", "image 1"}));
}

// Both first and last belong to the range to remove. The numbers in remaining are those of the
// sample images expected to be left, in slot order.
struct RemoveCase
{
    const char* name;
    unsigned int first;
    unsigned int last;
    std::vector<int> remaining;
};

TEST(MemorySet, RemoveItemRangeClampsToTheLastSlot)
{
    // Last is limited to the final slot: 3 to 100 in a set of five removes slots 3 and 4 and
    // leaves 0, 1, 2. A range that starts beyond the end removes nothing.
    const std::vector<RemoveCase> cases = {
        {"beyond the end", 3, 100, {0, 1, 2}}, {"wholly beyond the end", 7, 9, {0, 1, 2, 3}}, {"all", 0, 4, {}},
        {"one", 2, 2, {0, 1, 3, 4}},           {"first beyond last", 3, 1, {0, 1, 2, 3, 4}},
    };
    for (const RemoveCase& c : cases)
    {
        MemorySet set = imageSlots(5);
        // A reversed range is refused even though slots 3 and 1 both exist, and the set must keep
        // all five.
        if (c.first > c.last)
            EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { set.removeItemRange(c.first, c.last); }),
                      QStringLiteral("Invalid set index"))
                << c.name;
        else
            set.removeItemRange(c.first, c.last);
        std::vector<QString> expected;
        for (const int seed : c.remaining)
            expected.push_back(QStringLiteral("image %1").arg(seed));
        EXPECT_EQ(comments(set), expected) << c.name;
    }
    MemorySet set = imageSlots(3);
    set.removeItem(1);
    EXPECT_EQ(comments(set), (std::vector<QString>{"image 0", "image 2"}));
}

TEST(MemorySet, TheVersionMarkerCanBeLeftOut)
{
    MemorySet set(SetApi::SET_TYPE_ID_PLOT);
    set.AppendBuffer(DerivedSetsTest::imageBuffer(1).get());
    // The second buffer brings its own version marker, to tell a stored marker from one the set
    // adds.
    std::unique_ptr<BufferApi::I_Buffer> marked = DerivedSetsTest::imageBuffer(2);
    BufferApi::C_BufferAttributes(marked.get()).SetString("_Header_MinimalVersion", QStringLiteral("7.1"));
    set.AppendBuffer(marked.get());
    EXPECT_EQ(text(*set.LoadBuffer(0), "_Header_MinimalVersion"), QStringLiteral("0.0"));

    // From here on the set adds no marker. Slot 0 was read with "0.0" just before and now has
    // none, so the marker went into the returned copy and not into the slot.
    set.supportDeprecatedProfileImageBuffer();
    EXPECT_EQ(set.LoadBuffer(0)->GetAttribute("_Header_MinimalVersion"), nullptr);
    EXPECT_FALSE(set.GetAttributes(0).globalAttributes.contains("_Header_MinimalVersion"));
    EXPECT_FALSE(DataObjectDescription::globalAttributes(*set.load(0u)).contains("_Header_MinimalVersion"));
    // A marker stored with the buffer is kept, and the other added attributes still appear.
    EXPECT_EQ(text(*set.LoadBuffer(1), "_Header_MinimalVersion"), QStringLiteral("7.1"));
    EXPECT_EQ(text(*set.LoadBuffer(1), "LoadSetIndex"), QStringLiteral("2"));
}

TEST(MemorySet, LoadPlaneChecksFrameAndPlane)
{
    MemorySet set(SetApi::SET_TYPE_ID_IMAGE);
    set.StoreBuffer(SampleBuffers::makeImages(BufferApi::DT_WORD, 5, 3, 2, 2, 9).get(), 0u);
    std::unique_ptr<DataObjects::Variant> object = set.load(0u);
    // This refers into the loaded object, which must stay alive while the loops compare its planes
    // with those loadPlane reads one by one.
    const auto& image = dynamic_cast<const DataObjects::ImageBufferVariant&>(*object);
    for (unsigned int frame = 0; frame < 2; ++frame)
        for (unsigned int plane = 0; plane < 2; ++plane)
        {
            std::unique_ptr<DataObjects::ImageVariant> read = set.loadPlane(0u, frame, plane);
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(DataObjectDescription::describe(*read, false),
                      DataObjectDescription::describe(image.getFrame(frame).getPlane(plane), false));
        }
    // The slot has two planes per frame, so index 2 is the first that does not exist.
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { set.loadPlane(0u, 0u, 2u); }),
              QStringLiteral("z-plane does not exist"));
    EXPECT_FALSE(messageOf<RTE::VerificationFailed>([&] { set.loadPlane(0u, 2u, 0u); }).startsWith("no exception"));
    EXPECT_FALSE(messageOf<RTE::VerificationFailed>([&] { set.loadPlane(0u, 4000000000u, 0u); }).startsWith("another"));

    // Vector slots have no planes to read.
    set.StoreBuffer(DerivedSetsTest::vectorBuffer(1, true).get(), 1u);
    EXPECT_EQ(set.loadPlane(1u, 0u, 0u), nullptr);
}

TEST(MemorySet, OtherKindsOfDataObjectsLoadAsCopies)
{
    MemorySet set(SetApi::SET_TYPE_ID_RGB);
    const StoreBufferLibFileTest::ObjectPtr rgb =
        StoreBufferLibFileTest::rgbImages(StoreBufferLibFileTest::Fields::None);
    set.store(*rgb, 0u);
    std::unique_ptr<DataObjects::Variant> first = set.load(0u);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getTypeIdentifier(), QStringLiteral("RGBImageBuffer"));
    expectAdded(DataObjectDescription::globalAttributes(*first), set, 0, "rgb");
    // Described before the stored object is changed further down, so the text stands for what the
    // slot received.
    const std::string expected = DataObjectDescription::describe(*rgb);
    EXPECT_EQ(withoutAdded(*first), expected);

    // Neither the stored object nor a later copy shares pixels with a returned copy.
    dynamic_cast<DataObjects::RGBImageBuffer&>(*first).getFrame(0)(1, 1).green = 77;
    dynamic_cast<DataObjects::RGBImageBuffer&>(*rgb).getFrame(0)(2, 2).red = 66;
    std::unique_ptr<DataObjects::Variant> second = set.load(0u);
    EXPECT_EQ(withoutAdded(*second), expected);
    // An RGB object has a buffer form, so LoadBuffer works although the slot was filled with a
    // data object.
    EXPECT_NE(set.LoadBuffer(0), nullptr);

    // This object has no buffer form. The slot is not empty, as load still returns a copy, yet
    // getBuffer gives null. A null buffer is therefore no proof of an empty slot.
    set.append(SetTests::NoVariant());
    std::unique_ptr<DataObjects::Variant> other = set.load(1u);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->getTypeIdentifier(), QString());
    EXPECT_EQ(set.getBuffer(1), nullptr);
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { set.GetBufferStructureInformation(1); }),
              QStringLiteral("Set index 1 holds no buffer"));
    // Its attributes are only what the set adds.
    DataObjects::GlobalAndFrameAttributes attributes = set.GetAttributes(1);
    expectAdded(attributes.globalAttributes, set, 1, "other");
    EXPECT_TRUE(attributes.frameAttributes.empty());
}
