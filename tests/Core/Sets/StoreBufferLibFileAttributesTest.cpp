/*
 * Checks the bytes that the IM7 attribute writer produces and, for two blocks, that the reader
 * takes them back. The helpers write into a scratch file and cut the result into tagged items, so
 * that a test can compare a list of items instead of raw bytes. Single attribute sets, scale texts
 * and pixel access are tested below that level by direct calls. Attribute names get the frame
 * number as a suffix, and the global set has none, which is why many expected texts differ by one
 * digit. The expected bytes are little-endian, and the items are split in the byte order of the
 * host.
 */
#include "Core/Sets/DataObjectSerialization/AttributeBlock.h"
#include "Core/Sets/DataObjectSerialization/StoreAttributeBlock.h"

#include "Buffer2File.IM7/ScratchFile.h"
#include "NoSystemAttributes.h"

#include "Buffer2File.IM7/Container/FileReader.h"
#include "Buffer2File.IM7/Container/FileWriter.h"
#include "Buffer2File.IM7/IM7Attributes.h"

#include "Core/Common/Attr.h"
#include "Core/Common/OperatingSystem/SystemAttributes.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/RGBImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using DataObjects::AttributesContainer;
using DataObjects::AttributeValue;
using SetApi::FrameScales;
using TestSupport::bytes;
using TestSupport::i32;
using TestSupport::ScratchFile;

namespace
{
// One record of an attribute block, in a form that the test framework can compare and print as
// part of a whole list.
struct Item
{
    // Selects how the data is to be read: 1 to 4 are packed scale texts, 6 is "name=value" text,
    // 19 its UTF-8 twin, 8, 9, 10 and 13 are lists, and 0 ends the block.
    std::int32_t tag;
    // The raw bytes with their length, since packed scales and lists contain zero bytes at which a
    // C string would end.
    std::string data;

    // Compares tag and data member by member, which lets a single EXPECT_EQ check the contents,
    // the count and the order of a vector of items.
    friend bool operator==(const Item&, const Item&) = default;
};

// Found by the test framework when a comparison fails; without it an item would be printed as a
// plain byte dump.
std::ostream& operator<<(std::ostream& out, const Item& item)
{
    // The byte count is printed too, because zero bytes in the data can be invisible on a terminal
    // and two different items could look the same.
    return out << "{" << item.tag << ", \"" << item.data << "\" (" << item.data.size() << " bytes)}";
}

//! Splits the bytes of an attribute block into its items (head: tag, length; then the data).
std::vector<Item> itemsOf(const std::string& block)
{
    std::vector<Item> items;
    std::size_t at = 0;
    // Goes on as long as a complete head of 8 bytes is left. An item with tag 0 doesn't stop the
    // loop, so the end item shows up in the list and so would anything written after it.
    while (at + 8 <= block.size())
    {
        std::int32_t tag = 0;
        std::int32_t length = 0;
        // Copied instead of read through a cast pointer, because texts of odd length leave the
        // following heads at unaligned positions.
        std::memcpy(&tag, block.data() + at, 4);
        std::memcpy(&length, block.data() + at + 4, 4);
        at += 8;
        // The sign is tested first: a negative length converted to size_t would become huge, and
        // the sum could wrap round to a small number that passes the second test.
        if (length < 0 || at + std::size_t(length) > block.size())
            throw std::runtime_error("item runs past the block");
        items.push_back({tag, block.substr(at, std::size_t(length))});
        at += std::size_t(length);
    }
    // One to seven bytes too few for another head end the loop quietly, so they are reported here.
    // An empty block passes and gives an empty list.
    if (at != block.size())
        throw std::runtime_error("bytes after the last item");
    return items;
}

//! The whole block as the writer writes it.
std::string blockOf(const std::vector<FrameScales>& scales, const DataObjects::Attributes& global,
                    const std::vector<const DataObjects::Attributes*>& frames)
{
    // The contents are taken while the writer still exists, so the callers also depend on the
    // bytes having reached the file without the writer being destroyed. If the writer throws, the
    // exception passes through to the test.
    ScratchFile file;
    IM7Container::FileWriter writer(file);
    PrivateBufferIM7::WriteIM7Attributes(writer, scales, global, frames);
    return file.contents();
}

//! The items AppendIM7Attributes writes for one set.
std::vector<Item> appended(const DataObjects::Attributes& attributes, const std::string& suffix)
{
    ScratchFile file;
    IM7Container::FileWriter writer(file);
    // An empty result is expected even when some attributes are left out or hold no value. The
    // check doesn't stop the helper, so the items are still returned for comparison.
    EXPECT_TRUE(PrivateBufferIM7::AppendIM7Attributes(writer, attributes, suffix).isEmpty());
    return itemsOf(file.contents());
}

// Shortcut for tests that need a set with exactly one attribute.
AttributesContainer withValue(const std::string& name, const AttributeValue& value)
{
    AttributesContainer attributes;
    attributes.setAV(name, value);
    return attributes;
}

using StoreBufferLibFileAttributeBlock = NoSystemAttributes;

// Factor, a space and offset, then a zero byte, the unit, a zero byte, the description and a last
// zero byte. With both texts empty that makes 3 + 3 = 6 bytes, the length expected for tags 1 to
// 4.
const std::string defaultScaleText = bytes("1 0\0\0\0");
// The same scale as a text item has it: factor, offset, unit and description parted by three line
// feeds, with nothing after the description. Empty texts leave the last two line feeds side by
// side.
const std::string defaultFrameScale = "1\n0\n\n";
} // namespace

TEST(StoreBufferLibFileFrameScales, DefaultIsFactorOneOffsetZeroWithoutTexts)
{
    // The expected blocks below use default scales as their neutral input, so a changed default
    // would break them as well; this test then points to the cause.
    const FrameScales scales;
    for (const Hn::LinearScale* scale : {&scales.x, &scales.y, &scales.z, &scales.intensity})
    {
        EXPECT_EQ(scale->getFactor(), 1.0);
        EXPECT_EQ(scale->getOffset(), 0.0);
        EXPECT_TRUE(scale->getUnit().isEmpty());
        EXPECT_TRUE(scale->getDescription().isEmpty());
    }
}

TEST_F(StoreBufferLibFileAttributeBlock, OneFrameWithoutAttributesGivesTheWholeBlockByteForByte)
{
    const AttributesContainer none;
    const std::string block = blockOf({FrameScales()}, none, {&none});

    // Built by hand instead of with the item splitter, so that a mistake in the heads can't cancel
    // out. The sum is 4 × (8 + 6) + 4 × (8 + 18) + 4 × 8 = 192 bytes.
    std::string expected;
    for (std::int32_t tag = 1; tag <= 4; ++tag)
        expected += i32(tag) + i32(6) + defaultScaleText;
    // The scales of frame 0 appear a second time as named text items. "FrameScaleX0=" has 13
    // characters and the default text 5, which gives the length 18.
    for (const char axis : {'X', 'Y', 'Z', 'I'})
    {
        const std::string text = std::string("FrameScale") + axis + "0=" + defaultFrameScale;
        expected += i32(6) + i32(std::int32_t(text.size())) + text;
    }
    // The items for comment, time and date are present with length 0 even if the attributes were
    // never set, followed by the end item, which is a head alone.
    expected += i32(5) + i32(0) + i32(11) + i32(0) + i32(12) + i32(0) + i32(0) + i32(0);
    EXPECT_EQ(block, expected);
}

TEST_F(StoreBufferLibFileAttributeBlock, ItemOrderScalesGlobalFramesTextsSystemEnd)
{
    AttributesContainer global;
    // This attribute goes out with tag 6 under its plain name, while the three set after it have
    // tags of their own and move behind the items of all frames.
    global.setAV("Camera", AttributeValue("Left"));
    global.setAV(Attr::comment, AttributeValue("note"));
    global.setAV(Attr::time, AttributeValue("12:00"));
    global.setAV(Attr::date, AttributeValue("1.1.2000"));
    // The same name in both frames shows that the suffix keeps them apart: they become Gain0 and
    // Gain1.
    AttributesContainer frame0 = withValue("Gain", AttributeValue(3));
    AttributesContainer frame1 = withValue("Gain", AttributeValue(4));
    FrameScales first;
    // Expected twice, packed under tag 1 and as FrameScaleX0, because the packed items describe
    // the first frame.
    first.x = Hn::LinearScale(0.5, 2, QStringLiteral("mm"), QStringLiteral("X"));
    FrameScales second;
    // Expected once, as FrameScaleI1: frames after the first have no packed items. The empty
    // description leaves the text ending in a line feed.
    second.intensity = Hn::LinearScale(2, -1, QStringLiteral("m/s"), QString());
    // Registered system attributes go into the block without being passed to the writer, here as
    // ProcessedByHost between the date and the end item. Other tests using this fixture expect
    // blocks without such an item.
    SetApi::SystemAttributes::Register(SetApi::SystemAttributes::Worker, QStringLiteral("host"));

    const std::vector<Item> items = itemsOf(blockOf({first, second}, global, {&frame0, &frame1}));
    const std::vector<Item> expected = {
        {1, bytes("0.5 2\0mm\0X\0")},
        {2, defaultScaleText},
        {3, defaultScaleText},
        {4, defaultScaleText},
        {6, "Camera=Left"},
        {6, "Gain0=3"},
        {6, "FrameScaleX0=0.5\n2\nmm\nX"},
        {6, "FrameScaleY0=" + defaultFrameScale},
        {6, "FrameScaleZ0=" + defaultFrameScale},
        {6, "FrameScaleI0=" + defaultFrameScale},
        {6, "Gain1=4"},
        {6, "FrameScaleX1=" + defaultFrameScale},
        {6, "FrameScaleY1=" + defaultFrameScale},
        {6, "FrameScaleZ1=" + defaultFrameScale},
        {6, "FrameScaleI1=2\n-1\nm/s\n"},
        {5, "note"},
        {11, "12:00"},
        {12, "1.1.2000"},
        {6, "ProcessedByHost=host"},
        {0, ""},
    };
    // The whole list is compared, so a missing, additional or moved item fails the test, not just
    // a wrong text.
    EXPECT_EQ(items, expected);
}

TEST_F(StoreBufferLibFileAttributeBlock, CommentTimeAndDateKeepCharactersBeyondLatin1)
{
    // The three texts are treated differently: the comment is written in Latin-1 with a UTF-8 twin
    // under tag 19, while time and date are written in UTF-8 directly and get no twin.
    AttributesContainer global;
    const QString comment = QStringLiteral("Größe Ω");
    const QString time = QStringLiteral("12:00 µs Ω");
    global.setAV(Attr::comment, AttributeValue(comment));
    global.setAV(Attr::time, AttributeValue(time));
    global.setAV(Attr::date, AttributeValue(QStringLiteral("Mär")));
    const AttributesContainer none;

    const std::vector<Item> items = itemsOf(blockOf({FrameScales()}, global, {&none}));
    // Guards the iterator arithmetic in the next statement, which would leave the vector if it
    // held fewer than five items.
    ASSERT_GE(items.size(), 5u);
    const std::vector<Item> tail(items.end() - 5, items.end());
    const std::vector<Item> expected = {
        {5, comment.toLatin1().toStdString()},
        {19, "_Comment=" + comment.toUtf8().toStdString()},
        {11, time.toUtf8().toStdString()},
        {12, QStringLiteral("Mär").toUtf8().toStdString()},
        {0, ""},
    };
    EXPECT_EQ(tail, expected);
    // States the Latin-1 bytes independently of Qt: ö and ß take one byte each, and Ω becomes a
    // question mark. The literal is split because the letter e is a hexadecimal digit and would
    // otherwise be read as part of the escape before it.
    EXPECT_EQ(tail[0].data, "Gr\xF6\xDF"
                            "e ?");
}

TEST_F(StoreBufferLibFileAttributeBlock, ScaleListMustHaveAnEntryAndEveryFrameItsSet)
{
    const AttributesContainer none;
    // Tags 1 to 4 are taken from the first entry of the scale list, so an empty list can't be
    // written even though there is a frame.
    EXPECT_THROW(blockOf({}, none, {&none}), std::out_of_range);
    // The items of frame 0 are written before frame 1 is found missing.
    ScratchFile file;
    IM7Container::FileWriter writer(file);
    // Two scale sets against one attribute set: the number of scale sets decides how many frames
    // the writer asks for.
    EXPECT_THROW(PrivateBufferIM7::WriteIM7Attributes(writer, {FrameScales(), FrameScales()}, none, {&none}),
                 std::out_of_range);
    // The intensity scale is the last item of a frame, so finding it proves that frame 0 was
    // complete. A caller that catches this exception is left with a partly written block.
    EXPECT_NE(file.contents().find("FrameScaleI0="), std::string::npos);
}

TEST_F(StoreBufferLibFileAttributeBlock, ScaleTextsOfAnyLengthAreWrittenWhole)
{
    // Longer than the 1024 bytes of a working copy: the item holds the whole text, and
    // the reader takes it back.
    FrameScales scales;
    const QString unit(1500, QLatin1Char('u'));
    // The intensity scale is used because it is the last of the four packed items, at index 3, so
    // the items before it also have to keep their places.
    scales.intensity = Hn::LinearScale(1, 0, unit, QStringLiteral("d"));
    const AttributesContainer none;
    const std::string block = blockOf({scales}, none, {&none});
    const std::vector<Item> items = itemsOf(block);
    ASSERT_GE(items.size(), 4u);
    // The item has 3 + 1 + 1500 + 3 = 1507 bytes. The first zero byte is added as a string of
    // length one, because a zero inside a plain literal would end it when appended.
    EXPECT_EQ(items[3], (Item{4, "1 0" + std::string(1, '\0') + unit.toStdString() + bytes("\0d\0")}));

    DataObjects::GlobalAndFrameAttributes back;
    // The frame count isn't passed to the reader, so the result gets its entry per frame in all
    // the lists before the read.
    back.frameAttributes.resize(1);
    back.frameScalesX.assign(1, PrivateBufferIM7::SCScale());
    back.frameScalesY = back.frameScalesZ = back.frameScalesI = back.frameScalesX;
    ScratchFile file(block);
    IM7Container::FileReader reader(file);
    PrivateBufferIM7::ReadIM7Attributes(reader, back);
    EXPECT_EQ(back.frameScalesI[0].getUnit(), unit);
    EXPECT_EQ(back.frameScalesI[0].getDescription(), QStringLiteral("d"));
}

TEST_F(StoreBufferLibFileAttributeBlock, RoundTripThroughTheDataObjectReader)
{
    AttributesContainer global;
    // Names and values are chosen to cover the different kinds of items: text within and beyond
    // Latin-1, scalars, and lists of the four element types.
    global.setAV("Camera", AttributeValue(QStringLiteral("Ω-cam")));
    global.setAV("Weights", AttributeValue(std::vector<double>{0.5, -1.25}));
    global.setAV(Attr::comment, AttributeValue(QStringLiteral("Ωmega")));
    global.setAV(Attr::time, AttributeValue(QStringLiteral("10:11 Ω")));
    AttributesContainer frame0;
    frame0.setAV("Gain", AttributeValue(2.5));
    frame0.setAV("Bins", AttributeValue(std::vector<unsigned short>{1, 65535}));
    AttributesContainer frame1;
    frame1.setAV("Counts", AttributeValue(std::vector<int>{-7, 8, 9}));
    frame1.setAV("Ratios", AttributeValue(std::vector<float>{0.25f}));
    frame1.setAV("Note", AttributeValue(QStringLiteral("x → y")));
    FrameScales first;
    first.x = Hn::LinearScale(0.25, 3, QStringLiteral("mm"), QStringLiteral("X axis"));
    first.intensity = Hn::LinearScale(2, -1, QStringLiteral("m/s"), QStringLiteral("Vx"));
    FrameScales second;
    // The second frame has no packed items, so this scale must come back through its text item,
    // including a description with a character beyond Latin-1.
    second.y = Hn::LinearScale(4, 0.5, QStringLiteral("µm"), QStringLiteral("Y Ω"));

    const std::string block = blockOf({first, second}, global, {&frame0, &frame1});

    DataObjects::GlobalAndFrameAttributes back;
    // Two entries per list, matching the two frames in the block; the comparisons below index them
    // by frame.
    back.frameAttributes.resize(2);
    back.frameScalesX.assign(2, PrivateBufferIM7::SCScale());
    back.frameScalesY = back.frameScalesZ = back.frameScalesI = back.frameScalesX;
    ScratchFile file(block);
    IM7Container::FileReader reader(file);
    PrivateBufferIM7::ReadIM7Attributes(reader, back);

    // Compared as text, which suits both the string and the list of doubles and keeps the
    // characters beyond Latin-1.
    for (const char* name : {"Camera", "Weights"})
        EXPECT_EQ(back.globalAttributes.attributeValue(name).toUnicode(), global.attributeValue(name).toUnicode())
            << name;
    EXPECT_EQ(back.globalAttributes.attributeValue(Attr::comment).toUnicode(), QStringLiteral("Ωmega"));
    EXPECT_EQ(back.globalAttributes.attributeValue(Attr::time).toUnicode(), QStringLiteral("10:11 Ω"));
    // A scalar is stored as "name=value" text, so the check is on its text and not on its numeric
    // type. The lists after it are compared as values, since their items carry an element type.
    EXPECT_EQ(back.frameAttributes[0].attributeValue("Gain").toString(), QStringLiteral("2.5"));
    EXPECT_EQ(back.frameAttributes[0].attributeValue("Bins"), frame0.attributeValue("Bins"));
    EXPECT_EQ(back.frameAttributes[1].attributeValue("Counts"), frame1.attributeValue("Counts"));
    EXPECT_EQ(back.frameAttributes[1].attributeValue("Ratios"), frame1.attributeValue("Ratios"));
    EXPECT_EQ(back.frameAttributes[1].attributeValue("Note").toUnicode(), QStringLiteral("x → y"));

    const std::vector<FrameScales> written = {first, second};
    for (std::size_t f = 0; f < 2; ++f)
    {
        // Factors and offsets are compared exactly. That works because the numbers used, such as
        // 0.25 and -1, have short decimal texts that convert back without rounding.
        const auto same = [](const Hn::LinearScale& read, const Hn::LinearScale& scale) {
            EXPECT_EQ(read.getFactor(), scale.getFactor());
            EXPECT_EQ(read.getOffset(), scale.getOffset());
            EXPECT_EQ(read.getUnit(), scale.getUnit());
            EXPECT_EQ(read.getDescription(), scale.getDescription());
        };
        same(back.frameScalesX[f], written[f].x);
        same(back.frameScalesY[f], written[f].y);
        same(back.frameScalesZ[f], written[f].z);
        same(back.frameScalesI[f], written[f].intensity);
    }
}

TEST(StoreBufferLibFileAttributeSet, ScalarsAsTextItemsListsAsArrayItems)
{
    // clang-format off
    struct Case
    {
        const char* what;
        std::string name;
        AttributeValue value;
        std::vector<Item> expected;
    };
    // The suffix 7 belongs to the name, so "abc" is stored as "abc7" and its values begin at byte
    // 8, whereas "W7" is short enough for byte 4. Values are little-endian: 0xABCD appears as CD
    // AB and 1.0f as 00 00 80 3F. The list of doubles also starts at byte 4, so a reader can't
    // count on 8-byte alignment.
    const Case cases[] = {
        {"text", "Camera", AttributeValue("Left"), {{6, "Camera7=Left"}}},
        {"int", "Gain", AttributeValue(-12), {{6, "Gain7=-12"}}},
        {"double", "Rate", AttributeValue(0.5), {{6, "Rate7=0.5"}}},
        {"Latin-1 text needs no twin", "Unit", AttributeValue(QStringLiteral("µm")), {{6, "Unit7=\xB5m"}}},
        {"text beyond Latin-1 gets a UTF-8 twin", "Arrow", AttributeValue(QStringLiteral("x → y")),
         {{6, "Arrow7=x ? y"}, {19, "Arrow7=x \xE2\x86\x92 y"}}},
        {"int list under a 3-byte name: values at 8", "abc", AttributeValue(std::vector<int>{1, 2, -3}),
         {{9, bytes("abc7\0\0\0\0") + i32(1) + i32(2) + i32(-3)}}},
        {"empty list", "ab", AttributeValue(std::vector<int>{}), {{9, bytes("ab7\0\0\0\0\0")}}},
        {"uint16 list", "W", AttributeValue(std::vector<unsigned short>{1, 0xABCD}),
         {{10, bytes("W7\0\0\x01\0\xCD\xAB")}}},
        {"float list", "F", AttributeValue(std::vector<float>{1.0f}), {{8, bytes("F7\0\0\0\0\x80\x3F")}}},
        {"double list", "D", AttributeValue(std::vector<double>{2.0}),
         {{13, bytes("D7\0\0\0\0\0\0\0\0\0\x40")}}},
        {"null value writes nothing", "Gone", AttributeValue(), {}},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        // No end item is expected here, as it belongs to the whole block. That is why the null
        // value can give an entirely empty list.
        const AttributesContainer attributes(std::vector<DataObjects::Attribute>{{c.name, c.value}});
        EXPECT_EQ(appended(attributes, "7"), c.expected) << c.what;
    }
}

TEST(StoreBufferLibFileAttributeSet, ArrayValuesStartAtTheAlignedOffsetAfterTheName)
{
    // Offset ((n + 1) rounded down to 4) + 4 for a name of n bytes; the global set has no suffix.
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 4}, {"ab", 4}, {"abc", 8}, {"abcd", 8}, {"abcdef", 8}, {"abcdefg", 12},
    };
    // For "abcdef", 6 + 1 = 7 rounds down to 4 and gives 8; one more letter makes 8 and gives 12.
    // Between 2 and 5 zero bytes follow the name, so it is terminated whatever its length.
    for (const auto& [name, offset] : cases)
    {
        const std::vector<int> values = {1, 2, 3};
        const std::vector<Item> items = appended(withValue(name, AttributeValue(values)), std::string());
        ASSERT_EQ(items.size(), 1u) << name;
        EXPECT_EQ(items[0].tag, 9) << name;
        // Three values of 4 bytes follow the offset. The size must be right before the parts are
        // cut out, because substr throws when its start lies beyond the end.
        ASSERT_EQ(items[0].data.size(), offset + 12) << name;
        EXPECT_EQ(items[0].data.substr(0, name.size()), name);
        // The gap has to be filled with zeros: other bytes there would be taken as part of the
        // name.
        EXPECT_EQ(items[0].data.substr(name.size(), offset - name.size()), std::string(offset - name.size(), '\0'))
            << name;
        EXPECT_EQ(items[0].data.substr(offset), i32(1) + i32(2) + i32(3)) << name;
    }
}

TEST(StoreBufferLibFileAttributeSet, OwnItemsAndTypedScalarsAreLeftOutOfTheGlobalSetOnly)
{
    // The insertion order differs from the order expected below, which shows that the items come
    // out sorted by name; the underscore sorts after the capital letters.
    AttributesContainer attributes;
    attributes.setAV(Attr::comment, AttributeValue("c"));
    attributes.setAV(Attr::time, AttributeValue("t"));
    attributes.setAV(Attr::date, AttributeValue("d"));
    attributes.setAV("TS:Height", AttributeValue("h"));
    attributes.setAV("Kept", AttributeValue("k"));

    // An empty suffix marks the global set. Comment, time and date have their own items in the
    // block, and writing them here as well would store them twice.
    EXPECT_EQ(appended(attributes, std::string()), (std::vector<Item>{{6, "Kept=k"}}));
    // With a frame suffix nothing is held back, so the same names in a frame are ordinary text
    // attributes.
    const std::vector<Item> frame2 = {
        {6, "Kept2=k"}, {6, "TS:Height2=h"}, {6, "_Comment2=c"}, {6, "_Date2=d"}, {6, "_Time2=t"},
    };
    EXPECT_EQ(appended(attributes, "2"), frame2);
}

TEST(StoreBufferLibFileScaleText, PackedTextAndItsLimit)
{
    struct Case
    {
        const char* what;
        Hn::LinearScale scale;
        std::string text;
    };
    const Case cases[] = {
        {"default", Hn::LinearScale(1, 0, QString(), QString()), bytes("1 0\0\0\0")},
        {"tiny factor in exponent form", Hn::LinearScale(1e-7, 0, QStringLiteral("[mm]"), QStringLiteral("d")),
         bytes("1e-07 0\0[mm]\0d\0")},
        {"Latin-1 unit", Hn::LinearScale(2.5, -4, QStringLiteral("µm"), QStringLiteral("Größe")),
         bytes("2.5 -4\0\xB5m\0Gr\xF6\xDF"
               "e\0")},
    };
    for (const Case& c : cases)
    {
        char buffer[1024];
        // A positive result is the number of bytes used, including the three zero bytes: the
        // default scale gives 6, the one with the tiny factor 7 + 1 + 4 + 1 + 1 + 1 = 15.
        EXPECT_EQ(PrivateBufferIM7::ScaleToCharArray(c.scale, buffer, sizeof buffer), int(c.text.size())) << c.what;
        EXPECT_EQ(std::string(buffer, c.text.size()), c.text) << c.what;
        // Without a buffer the result is the needed size as a negative number, even though the
        // stated room would be enough. A caller can use this to ask for the size first.
        EXPECT_EQ(PrivateBufferIM7::ScaleToCharArray(c.scale, nullptr, 1024), -int(c.text.size())) << c.what;
    }

    // "1 0" and 1018 characters of unit and description: 1021 with three zero bytes fit.
    for (const int extra : {0, 1})
    {
        // Sits right on the limit: 3 + 1000 + 18 + 3 = 1024 bytes fill the buffer, and one more
        // character in the unit needs 1025.
        const Hn::LinearScale scale(1, 0, QString(1000 + extra, QLatin1Char('u')), QString(18, QLatin1Char('d')));
        char buffer[1024];
        // A known filling makes it visible afterwards whether a refused call has written anything.
        std::memset(buffer, 'x', sizeof buffer);
        const int length = PrivateBufferIM7::ScaleToCharArray(scale, buffer, sizeof buffer);
        if (extra == 0)
        {
            EXPECT_EQ(length, 1024);
            EXPECT_EQ(buffer[1023], '\0');
        }
        else
        {
            EXPECT_EQ(length, -1025);
            // On refusal the buffer is unchanged from the first byte to the last, so a caller
            // never finds a cut-off text in it.
            EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));
        }
    }
}

TEST(StoreBufferLibFileTexts, UnicodeStringIsTextThatLatin1CannotHold)
{
    // A zero character inside the text counts as Unicode although its code is within Latin-1. A
    // null string doesn't, so it gets no UTF-8 twin.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("Grad"), false},
        {QStringLiteral("Größe"), false},
        {QString(), false},
        {QStringLiteral("Ω"), true},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), true},
    };
    for (const auto& [text, unicode] : cases)
        EXPECT_EQ(BufferApi::IM7Attributes::isUnicodeString(text), unicode) << text.toStdString();
}

TEST(StoreBufferLibFilePixels, DataTypeAndRawPointerOfEveryPixelStorage)
{
    DataObjects::ImageData<unsigned char> u8(2, 2, 1);
    DataObjects::ImageData<unsigned short> u16(2, 2, 1);
    DataObjects::ImageData<unsigned int> u32(2, 2, 1);
    DataObjects::ImageData<int> i32data(2, 2, 1);
    DataObjects::ImageData<float> f32(2, 2, 1);
    DataObjects::ImageData<double> f64(2, 2, 1);
    // The objects are held through pointers to their common base, so the functions under test have
    // to find the pixel type by themselves.
    const std::pair<const DataObjects::ImageDataVariant*, const void*> storages[] = {
        {&u8, u8.GetRawPointer()},           {&u16, u16.GetRawPointer()}, {&u32, u32.GetRawPointer()},
        {&i32data, i32data.GetRawPointer()}, {&f32, f32.GetRawPointer()}, {&f64, f64.GetRawPointer()},
    };
    for (const auto& [storage, pixels] : storages)
    {
        EXPECT_EQ(PrivateBufferIM7::GetDataTypeOfImageData(storage), storage->GetDataType());
        // Equal addresses mean that the pixels are handed out in place and not copied; the pointer
        // is valid only as long as the image data lives.
        EXPECT_EQ(PrivateBufferIM7::GetRawDataFromImageData(*storage), pixels);
    }
    // A null pointer is an allowed input and is answered with the unknown type.
    EXPECT_EQ(PrivateBufferIM7::GetDataTypeOfImageData(nullptr), BufferApi::DT_UNKNOWN);
}

TEST(StoreBufferLibFilePixels, RgbPixelsRowByRowSaturatedAt255)
{
    DataObjects::RGBImage image(4, 2, DataObjects::Rgb16(0, 0, 0), true);
    // Red runs up to 301 and blue is 300 throughout, so both pass the limit of one byte, while
    // green stays at 0 or 10. Different values per column and row reveal swapped axes.
    for (unsigned int y = 0; y < 2; ++y)
        for (unsigned int x = 0; x < 4; ++x)
            image.SetPixel(
                x, y,
                DataObjects::Rgb16(static_cast<unsigned short>(100 * x + y), static_cast<unsigned short>(10 * y), 300));
    const std::unique_ptr<RgbQuad[]> quads = PrivateBufferIM7::convertRGBImageToRGBQUAD(image);
    for (unsigned int y = 0; y < 2; ++y)
        for (unsigned int x = 0; x < 4; ++x)
        {
            // Rows follow each other without padding, so with a width of 4 the pixel (1, 1) is
            // entry 5.
            const RgbQuad& quad = quads[y * 4 + x];
            const unsigned int red = 100 * x + y;
            EXPECT_EQ(quad.red, red > 255 ? 255 : red) << x << "," << y;
            EXPECT_EQ(quad.green, 10 * y);
            EXPECT_EQ(quad.blue, 255);
            EXPECT_EQ(quad.reserved, 0);
        }
}
