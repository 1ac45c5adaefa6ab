/*
 * Checks the functions that flatten global and frame attributes into prefixed key/value pairs,
 * replace placeholders in a text with those values, and look up single attributes. The first three
 * tests each build the same record afresh, in which names repeat between the global set and the
 * frames, so that the expected values reveal which source wins. The flattened pairs and the direct
 * lookup follow opposite precedence, and both orders are pinned here.
 */
#include "Core/DataObjects/AttributeTools.h"

#include "Core/DataObjects/DataObjectAttributeSink.h"

#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

using namespace DataObjects;

namespace
{
// Plants conflicts on purpose: Gain is 2 globally and 3 in frame 1, Exposure is 10 in frame 1 and
// 20 in frame 2, and frame 0 stays empty. Custom tags and device data both go into the global
// attributes.
GlobalAndFrameAttributes record()
{
    GlobalAndFrameAttributes attributes;
    attributes.globalAttributes.setAV("Gain", AttributeValue(2));
    // This name and CustomImageTagX below begin like the internal storage names, so they show that
    // such entries are filtered out of the pairs.
    attributes.globalAttributes.setAV("DevDataNote", AttributeValue("x"));
    attributes.globalAttributes.setAV("CustomImageTagX", AttributeValue("x"));
    attributes.globalAttributes.setAV("Self", AttributeValue("<attr:Gain>"));
    attributes.globalAttributes.setAV("Dot", AttributeValue(" .. "));
    attributes.globalAttributes.setAV("Path", AttributeValue(" a/b:c "));
    attributes.frameAttributes.resize(3);
    attributes.frameAttributes[1].setAV("Gain", AttributeValue(3));
    attributes.frameAttributes[1].setAV("Exposure", AttributeValue("10"));
    attributes.frameAttributes[2].setAV("Exposure", AttributeValue("20"));
    setCustomImageTags({{QStringLiteral("Lens"), QStringLiteral("f/2.8")}}, attributes.globalAttributes);
    RTE::DeviceDataCollection devices;
    devices.Append(std::make_unique<RTE::DeviceDataT<double>>(
        std::make_shared<RTE::DeviceDataStatic>(0, QStringLiteral("Pressure"), QStringLiteral("p"),
                                                Hn::LinearScale(1, 0, {}, {}), Hn::LinearScale(1, 0, {}, {}), 0),
        std::vector<double>{1, 4}));
    DataObjectAttributeSink sink(attributes.globalAttributes);
    devices.Write(sink);
    return attributes;
}

TEST(AttributeTools, KeyValuePairs)
{
    const GlobalAndFrameAttributes attributes = record();
    const std::map<QString, QString> all = GetKeyValuePairsFromAttributes(attributes, true, true);
    // Later sources overwrite earlier ones: frame 1 replaces the global 2 with 3, and frame 2
    // replaces Exposure 10 with 20. The device value 2.5 lies midway between its samples 1 and 4.
    EXPECT_EQ(all.at(QStringLiteral("attr:Gain")), QStringLiteral("3"));
    EXPECT_EQ(all.at(QStringLiteral("attr:Exposure")), QStringLiteral("20"));
    EXPECT_EQ(all.at(QStringLiteral("tag:Lens")), QStringLiteral("f/2.8"));
    EXPECT_EQ(all.at(QStringLiteral("device:p")), QStringLiteral("2.5"));
    for (const auto& [key, value] : all)
    {
        EXPECT_FALSE(key.contains(QStringLiteral("DevData"))) << key.toStdString();
        EXPECT_FALSE(key.contains(QStringLiteral("CustomImageTag"))) << key.toStdString();
    }
    for (const auto& [key, value] : GetKeyValuePairsFromAttributes(attributes, false, false))
        EXPECT_TRUE(key.startsWith(QStringLiteral("attr:"))) << key.toStdString();
}

TEST(AttributeTools, Placeholders)
{
    const GlobalAndFrameAttributes attributes = record();
    // An unknown or empty name gives "_", while an unclosed placeholder or one with a line break
    // stays as written. With fileName set, only inserted values are cleaned: " a/b:c " becomes
    // "a_b_c", but the slashes of the surrounding text remain. The prefix is case-sensitive.
    const struct
    {
        const char* text;
        bool fileName;
        const char* result;
    } cases[] = {
        {"Run_<attr:Gain>_<tag:Lens>", true, "Run_3_f_2.8"},
        {"Run_<attr:Gain>_<tag:Lens>", false, "Run_3_f/2.8"},
        {"A<attr:Nope>B", true, "A_B"},
        {"A<ATTR:Gain>B", true, "A_B"},
        {"A<attr:Gain", true, "A<attr:Gain"},
        {"A<attr:Ga\nin>", true, "A<attr:Ga\nin>"},
        {"<attr:Gain>/<attr:Gain>", false, "3/3"},
        {"<device:p> bar", false, "2.5 bar"},
        {"<attr:>", false, "_"},
        {"<<attr:Gain>>", false, "<3>"},
        // Text brought in by a value is not read again.
        {"<attr:Self>", false, "<attr:Gain>"},
        {"<attr:Self>-<attr:Gain>", false, "<attr:Gain>-3"},
        // No value names the parent folder.
        {"x/<attr:Dot>/y", true, "x/_/y"},
        {"x/<attr:Dot>/y", false, "x/ .. /y"},
        {"<attr:Path>", true, "a_b_c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveAttributes(QString::fromLatin1(c.text), attributes, c.fileName), QString::fromLatin1(c.result))
            << c.text;
}

TEST(AttributeTools, LookupsAndScopes)
{
    const GlobalAndFrameAttributes attributes = record();
    // Here the first hit counts, with the global set before the frames: Gain gives 2, not 3, and
    // Exposure gives 10, not 20.
    EXPECT_EQ(getAttributeValue(attributes, "Exposure"), QStringLiteral("10"));
    EXPECT_EQ(getAttributeValue(attributes, "Gain"), QStringLiteral("2"));
    EXPECT_EQ(getAttributeValue(attributes, "Nope"), QString());
    EXPECT_TRUE(containsAttribute(attributes, "Exposure"));
    EXPECT_FALSE(containsAttribute(attributes, "Nope"));

    const std::pair<AttributeScope, const char*> scopes[] = {
        {AttributeScope::None, "None"},
        {AttributeScope::Global, "Global"},
        {AttributeScope::Frame, "Frame"},
        {AttributeScope::DeviceData, "Device Data"},
        {AttributeScope::CustomImageTag, "Custom Image Tag"},
        {AttributeScope(7), "None"},
    };
    for (const auto& [scope, text] : scopes)
        EXPECT_EQ(getAttributeScopeAsString(scope), QString::fromLatin1(text));

    AttributesContainer ellipse;
    EXPECT_FALSE(hasEllipseData(ellipse));
    ellipse.setAV("CellSizeOrientation", AttributeValue(9));
    EXPECT_FALSE(hasEllipseData(ellipse));
    // Setting the same name again replaces the 9; the answer flips between 9 and 10.
    ellipse.setAV("CellSizeOrientation", AttributeValue(10));
    EXPECT_TRUE(hasEllipseData(ellipse));

    EXPECT_FALSE(getTimeStampFromAttributes(ellipse));
    ellipse.setAV("Timestamp", AttributeValue("2024-05-06T07:08:09Z"));
    EXPECT_EQ(getTimeStampFromAttributes(ellipse)->ToISO8601String(), QStringLiteral("2024-05-06T07:08:09Z"));
    EXPECT_EQ(MiscAttributeLevel.AsString(), QStringLiteral("Misc"));
    EXPECT_EQ(MiscAttributeLevel.GetDepth(), 1u);
}
} // namespace
