/*
 * Checks how attributes kept on buffers, frames and plain containers are gathered into records and
 * found again by scope. In-memory buffers go through GetBufferAttributes or
 * GetBufferStructureInformationForBuffer, and the returned values are compared with what was put
 * in. One record is instead filled through its global attributes, which also carry device data and
 * custom image tags. The tag tests depend on their order of calls, because a stored count decides
 * how many numbered tag attributes are read or deleted.
 */
#include "Core/DataObjects/GlobalAndFrameAttributes.h"

#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/CustomImageTag.h"
#include "Core/DataObjects/DataObjectAttributeSink.h"
#include "Core/DataObjects/Variant.h"

#include "AttributeTestSupport.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/TypedScalar.h"
#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

#include <QMetaType>

using namespace DataObjects;

namespace
{
TEST(GlobalAndFrameAttributes, GatheredFromABuffer)
{
    auto buffer = AttributeTests::imageBuffer(3);
    BufferAttributes(*buffer).setAV("Ratio", AttributeValue(3.5));
    buffer->SetAttribute("Number", BufferApi::AT_DOUBLE);
    BufferApi::CreateTypedScalarGlobal(buffer.get(), "G", BufferApi::DT_FLOAT, 1, 1, 1, 3);
    BufferAttributes(*buffer->GetFrame(2)).setAV("Gain", AttributeValue(std::vector<int>{7}));
    // The X factor is 1, 2 and 3 for frames 0, 1 and 2, so a scale gathered from the wrong frame
    // fails the comparison for frame 1 below.
    for (unsigned int i = 0; i < 3; ++i)
        buffer->GetFrame(i)->SetScaleX(Hn::LinearScale(i + 1.0, 0.5, QStringLiteral("mm"), QStringLiteral("x")));

    const GlobalAndFrameAttributes record = GetBufferAttributes(*buffer);
    std::vector<std::string> names;
    for (const Attribute& a : record.globalAttributes.toStdVector())
        names.push_back(a.name);
    // The exact list also proves that the attribute Number and the typed scalar G are left out of
    // the global attributes.
    EXPECT_EQ(names, std::vector<std::string>{"Ratio"});
    // Ratio was set as the number 3.5 but is gathered as text, whereas the frame attribute Gain
    // below keeps its integer vector.
    EXPECT_EQ(record.getGlobalAttribute(QStringLiteral("Ratio"))->value, AttributeValue(QStringLiteral("3.5")));
    EXPECT_FALSE(record.getGlobalAttribute(QStringLiteral("Number")));
    ASSERT_EQ(record.frameAttributes.size(), 3u);
    ASSERT_EQ(record.frameScalesX.size(), 3u);
    ASSERT_EQ(record.frameScalesI.size(), 3u);
    EXPECT_EQ(record.frameScalesX[1], buffer->GetFrame(1)->GetScaleX());
    EXPECT_EQ(record.frameScalesY[2], buffer->GetFrame(2)->GetScaleY());

    // The result has one entry per frame, indexed by frame number, and an entry is empty where
    // that frame lacks the attribute.
    const auto gain = record.getFrameAttributes(QStringLiteral("Gain"));
    ASSERT_EQ(gain.size(), 3u);
    EXPECT_FALSE(gain[0]);
    EXPECT_FALSE(gain[1]);
    EXPECT_EQ(gain[2]->value, AttributeValue(std::vector<int>{7}));
    EXPECT_TRUE(record.contains(QStringLiteral("Gain"), AttributeScope::Frame));
    EXPECT_FALSE(record.contains(QStringLiteral("Gain"), AttributeScope::Global));
    // Ratio does exist globally, so the scope argument alone makes this lookup and the next one
    // fail.
    EXPECT_FALSE(record.contains(std::string("Ratio"), AttributeScope::None));
    EXPECT_FALSE(record.contains(QStringLiteral("Ratio"), AttributeScope(7)));
    EXPECT_TRUE(record.contains(std::string("Ratio"), AttributeScope::Global));

    const GlobalAndFrameAttributes none = GetBufferAttributes(*AttributeTests::imageBuffer(0));
    EXPECT_TRUE(none.frameAttributes.empty());
    EXPECT_TRUE(none.frameScalesZ.empty());

    // Qt returns an invalid type for an unregistered name, so this lookup depends on the
    // registration having happened before it.
    const QMetaType type = QMetaType::fromName("DataObjects::GlobalAndFrameAttributes");
    EXPECT_TRUE(type.isValid());
    EXPECT_EQ(type, QMetaType::fromType<GlobalAndFrameAttributes>());
}

TEST(GlobalAndFrameAttributes, LookupsByScope)
{
    GlobalAndFrameAttributes record;
    // The lookup below asks for T followed by the euro sign. Its three UTF-8 bytes form one
    // character, so exactly one question mark is needed here.
    record.globalAttributes.setAV("T?", AttributeValue(1));
    // An empty name is a valid key, and a null QString finds it below.
    record.globalAttributes.setAV("", AttributeValue(2));
    RTE::DeviceDataCollection devices;
    devices.Append(std::make_unique<RTE::DeviceDataT<double>>(
        std::make_shared<RTE::DeviceDataStatic>(0, QStringLiteral("Pressure"), QStringLiteral("p"),
                                                Hn::LinearScale(1, 0, {}, {}), Hn::LinearScale(1, 0, {}, {}), 0),
        std::vector<double>{1}));
    // The sink writes into the record's global attributes, so getDeviceData has to rebuild the
    // device data from entries stored there.
    DataObjectAttributeSink sink(record.globalAttributes);
    devices.Write(sink);
    setCustomImageTags({{QStringLiteral("Lens"), QStringLiteral("f/2.8")}}, record.globalAttributes);

    // A character beyond Latin-1 compares as "?".
    EXPECT_EQ(record.getGlobalAttribute(QString::fromUtf8("T\xE2\x82\xAC"))->name, "T?");
    EXPECT_EQ(record.getGlobalAttribute(QString())->value, AttributeValue(2));
    EXPECT_TRUE(record.contains(QStringLiteral("Pressure - mean - x"), AttributeScope::DeviceData));
    EXPECT_EQ(record.getDeviceData(QStringLiteral("Pressure - mean"))->getAlias(), QStringLiteral("p"));
    // The spaces around the hyphen are part of the name, so the same words without them do not
    // match.
    EXPECT_FALSE(record.contains(QStringLiteral("Pressure-mean"), AttributeScope::DeviceData));
    EXPECT_EQ(record.getCustomImageTag(QStringLiteral("Lens"))->value, QStringLiteral("f/2.8"));
    EXPECT_TRUE(record.contains(QStringLiteral("Lens"), AttributeScope::CustomImageTag));
    EXPECT_FALSE(record.contains(QStringLiteral("lens"), AttributeScope::CustomImageTag));
    EXPECT_EQ(getCustomImageTags(record).size(), 1u);
}

TEST(GlobalAndFrameAttributes, StructureOfABuffer)
{
    std::unique_ptr<BufferApi::I_Buffer> vectors(BufferApi::CreateBuffer());
    // Width, height and depth differ from one another, as do the three grid values, so swapped
    // axes would be noticed.
    vectors->CreateFrameVector3C(5, 4, 2, 1, BufferApi::DT_FLOAT, 8, 16, 4);
    BufferStructureInformation info = GetBufferStructureInformationForBuffer(*vectors);
    EXPECT_EQ(info.frameCount, 1u);
    EXPECT_EQ(info.width, 5u);
    EXPECT_EQ(info.height, 4u);
    EXPECT_EQ(info.depth, 2u);
    EXPECT_TRUE(info.isVector);
    EXPECT_TRUE(info.is3Component);
    EXPECT_FALSE(info.isImage);
    EXPECT_EQ(info.gridX, 8u);
    EXPECT_EQ(info.gridY, 16u);
    EXPECT_EQ(info.gridZ, 4u);

    std::unique_ptr<BufferApi::I_Buffer> plane(BufferApi::CreateBuffer());
    plane->CreateFrameVector2C(5, 4, 1, 1, BufferApi::DT_FLOAT, 8, 8, 1);
    EXPECT_FALSE(GetBufferStructureInformationForBuffer(*plane).is3Component);

    auto images = AttributeTests::imageBuffer(2);
    // Only frame 0 is given a mask here, and that is enough for hasMask to be true for the whole
    // buffer.
    images->GetFrame(0)->CreateMask();
    info = GetBufferStructureInformationForBuffer(*images);
    EXPECT_EQ(info.frameCount, 2u);
    EXPECT_EQ(info.dataType, BufferApi::DT_WORD);
    EXPECT_TRUE(info.isImage);
    EXPECT_TRUE(info.hasMask);
    EXPECT_FALSE(info.isVector);
    // The same info object held a grid of 8 before, so zero shows that image buffers report no
    // vector grid.
    EXPECT_EQ(info.gridX, 0u);
    EXPECT_TRUE(info.scalarNames.empty());
    EXPECT_TRUE(info.softwareVersion.isNull());

    // A buffer without frames is described by its frame count alone.
    info = GetBufferStructureInformationForBuffer(*AttributeTests::imageBuffer(0));
    EXPECT_EQ(info.frameCount, 0u);
    EXPECT_EQ(info.width, 0u);
    EXPECT_EQ(info.dataType, BufferApi::DT_UNKNOWN);
    EXPECT_FALSE(info.isImage);
}

TEST(CustomImageTags, WrittenReadAndDeleted)
{
    AttributesContainer attributes;
    setCustomImageTags({{QStringLiteral("Lens"), QStringLiteral("f/2.8")},
                        {QStringLiteral("Lens"), QStringLiteral("x")},
                        {QStringLiteral("Site"), QString::fromUtf8("K\xC3\xB6ln")}},
                       attributes);
    // Both tags named Lens are counted. Numbering starts at 0, so the third tag is stored under
    // index 2.
    EXPECT_EQ(attributes.attributeValue("CustomImageTag_Count"), AttributeValue(3));
    EXPECT_EQ(attributes.attributeValue("CustomImageTag2_Value"), AttributeValue(QString::fromUtf8("K\xC3\xB6ln")));
    const std::vector<CustomImageTag> tags = getCustomImageTags(attributes);
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[2].name, QStringLiteral("Site"));
    // With duplicate names the first tag wins, giving f/2.8 and not x.
    EXPECT_EQ(getCustomImageTag(tags, "Lens"), QStringLiteral("f/2.8"));
    EXPECT_FALSE(getCustomImageTag(tags, "lens"));

    // Writing a shorter list replaces tag 0 and sets the count to 1, but the entries of the old
    // tags 1 and 2 stay in the container.
    setCustomImageTags({{QStringLiteral("One"), QStringLiteral("1")}}, attributes);
    EXPECT_EQ(getCustomImageTags(attributes).size(), 1u);
    EXPECT_TRUE(attributes.contains("CustomImageTag2_Name"));
    // Deletion follows the current count of 1, so it removes the count and tag 0 while the name of
    // tag 1 survives.
    deleteCustomImageTags(attributes);
    EXPECT_FALSE(attributes.contains("CustomImageTag_Count"));
    EXPECT_FALSE(attributes.contains("CustomImageTag0_Name"));
    EXPECT_TRUE(attributes.contains("CustomImageTag1_Name"));

    auto buffer = AttributeTests::imageBuffer(1);
    // The view writes through to the buffer, and the tag functions accept it just like a plain
    // container.
    BufferAttributes view(*buffer);
    setCustomImageTags({{QStringLiteral("Lens"), QStringLiteral("f/2.8")}}, view);
    EXPECT_EQ(getCustomImageTag(getCustomImageTags(view), "Lens"), QStringLiteral("f/2.8"));
    deleteCustomImageTags(view);
    EXPECT_TRUE(view.isEmpty());
}

TEST(CustomImageTags, CountsFromTheStoreAreLimited)
{
    const struct
    {
        AttributeValue count;
        std::size_t tags;
    } cases[] = {
        {AttributeValue(-3), 0},
        {AttributeValue("abc"), 0},
        // No more tags than the store holds attributes (the count and one name).
        {AttributeValue(2000000000), 2},
    };
    // Each case gets a fresh container with two attributes. That bounds the count of 2000000000 to
    // two tags, while a negative or non-numeric count yields none.
    for (const auto& c : cases)
    {
        AttributesContainer attributes;
        attributes.setAV("CustomImageTag_Count", c.count);
        attributes.setAV("CustomImageTag0_Name", AttributeValue("A"));
        EXPECT_EQ(getCustomImageTags(attributes).size(), c.tags) << c.count.toStdString();
        deleteCustomImageTags(attributes);
        EXPECT_FALSE(attributes.contains("CustomImageTag_Count"));
    }
}
} // namespace
