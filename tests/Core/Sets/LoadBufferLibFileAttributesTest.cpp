/*
 * Checks how the attribute block of an IM7 file becomes global attributes, frame attributes and
 * frame scales. Most tests join hand-made items into a block, let ReadIM7Attributes fill a
 * container already sized for its frames, and compare the result as a map of texts or as scales.
 * The key rules are tested by calling CreateAttribute directly. The last tests write whole files,
 * by the buffer export or from a hand-made header, open them with LoadBufferLibFile and compare
 * with the source buffer, the file's bytes or the buffer import.
 */
#include "Core/Sets/DataObjectSerialization/AttributeBlock.h"
#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"

#include "Buffer2File.IM7/IM7TestSupport.h"
#include "Buffer2File.IM7/SampleBuffers.h"
#include "Buffer2File.IM7/ScratchFile.h"
#include "Core/Common/ThrownMessage.h"

#include "Buffer2File.IM7/Container/DamagedFile.h"
#include "Buffer2File.IM7/Container/FileReader.h"
#include "Buffer2File.IM7/Container/FileWriter.h"
#include "Buffer2File.IM7/Container/Records.h"

#include "Core/DataObjects/GlobalAndFrameAttributes.h"

#include "Core/Common/Exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using DataObjects::AttributeValue;
using DataObjects::GlobalAndFrameAttributes;
using TestSupport::bytes;
using TestSupport::i32;
using TestSupport::le;
using TestSupport::ScratchFile;
using TestSupport::thrownMessage;

namespace
{
//! One item of an attribute block, written by the container layer's item writer.
std::string item(std::int32_t tag, const std::string& data)
{
    // The item writer works on a file, so the item goes through a scratch file and comes back as a
    // string that tests can join with others.
    ScratchFile file;
    IM7Container::FileWriter writer(file);
    IM7Container::writeAttributeItem(writer, tag, data);
    return file.contents();
}

std::string textItem(const std::string& text)
{
    return item(IM7Container::TAG_TEXT, text);
}

//! The head of an item whose length the test chooses freely (also lengths the data do not have).
std::string head(std::int32_t tag, std::int32_t length)
{
    // Tag first, then length, with no data behind them: the caller appends as many bytes as the
    // case needs, fewer than announced or none.
    return i32(tag) + i32(length);
}

const std::string endItem = item(IM7Container::TAG_END, std::string());

// The frame count must be fixed before reading, because digits at the end of a key are matched
// against it. All five lists get the same length, so one frame index fits each of them. A scale no
// item touches keeps the default: factor 1, offset 0, unit "pixel", no description.
GlobalAndFrameAttributes framesOf(unsigned int frames)
{
    GlobalAndFrameAttributes attributes;
    attributes.frameAttributes.resize(frames);
    const PrivateBufferIM7::SCScale scale;
    attributes.frameScalesX.assign(frames, scale);
    attributes.frameScalesY.assign(frames, scale);
    attributes.frameScalesZ.assign(frames, scale);
    attributes.frameScalesI.assign(frames, scale);
    return attributes;
}

//! Reads the block from a file that holds it into new attributes of `frames` frames.
GlobalAndFrameAttributes readBlock(const std::string& block, unsigned int frames = 1)
{
    // The container is local, so what was read is lost if the reader throws. Tests that look at
    // the state after a failure therefore make these calls themselves.
    GlobalAndFrameAttributes attributes = framesOf(frames);
    ScratchFile file(block);
    IM7Container::FileReader reader(file);
    PrivateBufferIM7::ReadIM7Attributes(reader, attributes);
    return attributes;
}

//! Every attribute as "global:<name>" or "frame<i>:<name>" → its text form.
std::map<std::string, QString> textsOf(const GlobalAndFrameAttributes& attributes)
{
    // Comparing the whole map fails for a surplus attribute as well as for a missing one, and the
    // prefix shows an attribute that landed in the wrong frame.
    std::map<std::string, QString> texts;
    for (const auto& attribute : attributes.globalAttributes.toStdVector())
        texts["global:" + attribute.name] = attribute.value.toString();
    for (std::size_t f = 0; f < attributes.frameAttributes.size(); ++f)
        for (const auto& attribute : attributes.frameAttributes[f].toStdVector())
            texts["frame" + std::to_string(f) + ":" + attribute.name] = attribute.value.toString();
    return texts;
}

// The doubles are compared without tolerance. That works because the tests use values with an
// exact binary form, such as 0.25 or 1.5.
void expectScale(const Hn::LinearScale& scale, double factor, double offset, const QString& unit,
                 const QString& description)
{
    EXPECT_EQ(scale.getFactor(), factor);
    EXPECT_EQ(scale.getOffset(), offset);
    EXPECT_EQ(scale.getUnit(), unit);
    EXPECT_EQ(scale.getDescription(), description);
}

using Texts = std::map<std::string, QString>;
} // namespace

TEST(LoadBufferLibFileAttributes, BlockEndsAtTheEndItemATagAbove19OrTheFileEnd)
{
    struct Case
    {
        const char* what;
        std::string block;
        Texts expected;
    };
    // Where "B=2" follows the item in question, it tells the outcome: B in the result means the
    // item was passed over, B missing means the block ended there. Tag -1 counts as 4294967295
    // when read as unsigned, hence above 19. The cut head has 3 of the 8 bytes that tag and length
    // take.
    const Case cases[] = {
        {"tag 0 with 5 data bytes is read whole and ends the block",
         textItem("A=1") + item(0, "abcde") + textItem("B=2"),
         {{"global:A", "1"}}},
        {"tag 3 with length 0 is skipped without data",
         textItem("A=1") + head(3, 0) + textItem("B=2") + endItem,
         {{"global:A", "1"}, {"global:B", "2"}}},
        {"a negative length reads no data either", head(6, -4) + textItem("B=2") + endItem, {{"global:B", "2"}}},
        {"tag 20 ends the block quietly",
         textItem("A=1") + item(20, "C=3") + textItem("B=2") + endItem,
         {{"global:A", "1"}}},
        {"a tag above 19 read as unsigned ends it too",
         textItem("A=1") + head(-1, 4) + "B=2" + endItem,
         {{"global:A", "1"}}},
        {"the file may end without end item", textItem("A=1"), {{"global:A", "1"}}},
        {"a head cut short ends the block", textItem("A=1") + bytes("\x06\0\0"), {{"global:A", "1"}}},
        {"unused tags at most 19 are read and change nothing",
         item(18, "X=1") + textItem("B=2") + endItem,
         {{"global:B", "2"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textsOf(readBlock(c.block)), c.expected) << c.what;
}

TEST(LoadBufferLibFileAttributes, ItemsLongerThanTheFileThrowAndKeepWhatWasRead)
{
    // The same messages as the buffer reader's: the two share one parser.
    const std::pair<std::string, QString> cases[] = {
        {head(6, 10), QStringLiteral("Extended header: no tag data.")},
        {head(6, 10) + "A=12", QStringLiteral("Extended header: the item runs past the end of the file.")},
    };
    for (const auto& [cut, message] : cases)
    {
        // Declared outside the lambda so that it outlives the exception. Items are stored as they
        // are read, so "Kept=1", which precedes the cut item, must still be there. The two cases
        // announce 10 bytes and supply 0 and 4.
        GlobalAndFrameAttributes attributes = framesOf(1);
        ScratchFile file(textItem("Kept=1") + cut);
        IM7Container::FileReader reader(file);
        EXPECT_EQ(
            thrownMessage<IM7Container::DamagedFile>([&] { PrivateBufferIM7::ReadIM7Attributes(reader, attributes); }),
            message);
        EXPECT_EQ(textsOf(attributes), (Texts{{"global:Kept", "1"}}));
    }
}

// A trailing number below the frame count is cut off and selects the frame: with 3 frames, "Gain2"
// becomes "Gain" of frame 2. Keys with their own rule come first: "ComponentName0" stays global
// although frame 0 exists, and "ComponentUnit1" stores nothing. The value of "Frame_RGB_MATRIX"
// counts frames from 1, so "2" of two frames marks frame 1 with "1", while 0, 3 or a text that is
// no usable number stores nothing. Keys that are empty or only digits are dropped.
TEST(LoadBufferLibFileAttributes, KeyRules)
{
    struct Case
    {
        std::string key;
        QString value;
        unsigned int frames;
        Texts expected;
    };
    // clang-format off
    const Case cases[] = {
        {"Camera", "Left", 3, {{"global:Camera", "Left"}}},
        {"Gain2", "5", 3, {{"frame2:Gain", "5"}}},
        // Digits that name no frame stay part of the name of a global attribute.
        {"Gain7", "5", 3, {{"global:Gain7", "5"}}},
        {"Acq.Time", "12 us", 2, {{"global:Acq.Time", "12 us"}}},
        {"Acq.Time1", "12 us", 2, {{"frame1:Acq.Time", "12 us"}}},
        {"Acq.Time4", "12 us", 2, {{"global:Acq.Time4", "12 us"}}},
        {"Frame_RGB_MATRIX", "2", 2, {{"frame1:RGBFrame", "1"}}},
        {"Frame_RGB_MATRIX", "3", 2, {}},
        {"Frame_RGB_MATRIX", "0", 2, {}},
        {"Frame_RGB_MATRIX", "red", 2, {}},
        {"Frame_RGB_MATRIX", "-9999999999999999999999", 2, {}},
        {"ComponentName0", "Height", 2, {{"global:ComponentName0", "Height"}}},
        {"ComponentScale12", "2\n0\nmm\nh", 2, {{"global:ComponentScale12", "2\n0\nmm\nh"}}},
        {"ComponentUnit1", "mm", 2, {}},
        {"Component", "x", 2, {}},
        {"TS:Peak ratio", "1", 2, {}},
        {"7", "seven", 2, {}},
        {"", "empty", 2, {}},
        {"ExpPathValue_3", "x", 1, {{"global:ExpPathValue_3", "x"}}},
        {"_Title0", "Run", 1, {{"frame0:_Title", "Run"}}},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        GlobalAndFrameAttributes attributes = framesOf(c.frames);
        // Called without a block around it, so the outcome depends only on key, value and the
        // number of frames.
        PrivateBufferIM7::CreateAttribute(attributes, c.key, c.value);
        EXPECT_EQ(textsOf(attributes), c.expected) << c.key;
    }
}

TEST(LoadBufferLibFileAttributes, FrameScaleKeysSetTheScalesOfTheirFrame)
{
    // The value has four lines: factor, offset, unit and description. Brackets around the unit are
    // taken off, so "[mm]" is expected as "mm".
    const std::string block = textItem("FrameScaleX1=0.5\n10\n[mm]\nx") + textItem("FrameScaleI0=2\n-1\ncounts\nI") +
                              textItem("FrameScaleY5=3\n0\nm\ny") + endItem;
    const GlobalAndFrameAttributes attributes = readBlock(block, 2);
    expectScale(attributes.frameScalesX[1], 0.5, 10, "mm", "x");
    expectScale(attributes.frameScalesI[0], 2, -1, "counts", "I");
    expectScale(attributes.frameScalesX[0], 1, 0, "pixel", "");
    expectScale(attributes.frameScalesY[1], 1, 0, "pixel", "");
    // "FrameScaleY5" names no frame of two: it is an attribute like any other.
    EXPECT_EQ(textsOf(attributes), (Texts{{"global:FrameScaleY5", "3\n0\nm\ny"}}));
}

TEST(LoadBufferLibFileAttributes, ScaleRecordsSetEveryFrameAndTheFrameScaleAttribute)
{
    // In the record form a blank separates the two numbers, and a zero byte ends the numbers, the
    // unit and the description. The literal goes through the helper because a plain conversion to
    // std::string would stop at the first zero byte.
    const std::string record = bytes("1.5 -2\0px\0Height\0");
    const GlobalAndFrameAttributes attributes =
        readBlock(item(4, record) + item(1, bytes("0.25 3\0[mm]\0x\0")) + item(7, record) + endItem, 3);
    for (unsigned int f = 0; f < 3; ++f)
    {
        expectScale(attributes.frameScalesI[f], 1.5, -2, "px", "Height");
        expectScale(attributes.frameScalesX[f], 0.25, 3, "mm", "x");
        expectScale(attributes.frameScalesY[f], 1, 0, "pixel", "");
    }
    EXPECT_EQ(textsOf(attributes), (Texts{{"global:FrameScale", "1.5\n-2\npx\nHeight"}}));

    // Read accepts both forms, the record with its zero bytes and the text with line breaks.
    // Writing the scale as text and reading that again must give an equal scale.
    PrivateBufferIM7::SCScale scale;
    scale.Read(record.data(), record.size());
    EXPECT_EQ(scale.ToString(), QStringLiteral("1.5\n-2\npx\nHeight"));
    PrivateBufferIM7::SCScale back;
    back.Read(scale.ToString());
    EXPECT_EQ(back, scale);
}

TEST(LoadBufferLibFileAttributes, ScaleTextsLongerThanAnyWorkingCopyOrWithoutTheirPieces)
{
    struct Case
    {
        const char* what;
        std::string data;
        double factor, offset;
        QString unit, description;
    };
    const std::string longUnit(600, 'u');
    const std::string longDescription(2000, 'd');
    // The zero bytes are added as separate characters because a literal ends at its first zero
    // byte when it is turned into a std::string. Pieces that are absent are expected as empty
    // texts, while the numbers before them still count.
    const Case cases[] = {
        {"a unit and description far beyond 511 bytes are read whole",
         "2 5" + std::string(1, '\0') + longUnit + '\0' + longDescription + '\0', 2, 5, QString::fromLatin1(longUnit),
         QString::fromLatin1(longDescription)},
        {"numbers of 700 bytes", std::string(690, ' ') + "3 4" + std::string(1, '\0') + "mm" + '\0' + "x" + '\0', 3, 4,
         "mm", "x"},
        {"numbers only, no zero bytes", "1.5 -2", 1.5, -2, "", ""},
        {"unit without its zero byte", bytes("1.5 -2\0mm"), 1.5, -2, "mm", ""},
        {"line form with two lines only", "7\n8", 7, 8, "", ""},
        {"line form without description", "7\n8\n[m]", 7, 8, "m", ""},
    };
    for (const Case& c : cases)
    {
        // Item 2 carries the Y scale, which both frames must receive.
        const GlobalAndFrameAttributes attributes = readBlock(item(2, c.data) + endItem, 2);
        for (unsigned int f = 0; f < 2; ++f)
            expectScale(attributes.frameScalesY[f], c.factor, c.offset, c.unit, c.description);
        // Repeats the length check with the name of the case, which the messages from expectScale
        // do not give.
        EXPECT_EQ(attributes.frameScalesY[0].getDescription().size(), c.description.size()) << c.what;
    }
}

namespace
{
//! The data of an array item: the name, its zero byte, zero fill up to the value offset, the values.
std::string arrayData(const std::string& name, const std::string& values)
{
    // The integer division rounds the name plus its zero byte down to whole groups of four, and
    // four more bytes are added. Seven characters give 4 * (8 / 4) + 4 = 12, so even a name that
    // fills its groups exactly is followed by four zero bytes.
    const std::size_t offset = 4 * ((name.size() + 1) / 4) + 4;
    std::string data = name;
    data.resize(offset, '\0');
    return data + values;
}
} // namespace

TEST(LoadBufferLibFileAttributes, ArraysAndTablesBecomeListsOfTheirFrameOrGlobal)
{
    const std::string threeFloats = le(1.5f) + le(-2.0f) + le(4.25f);
    // A two-character name puts the values at offset 4: 16 bytes hold three floats.
    const std::string shortName = arrayData("Ab", threeFloats);
    ASSERT_EQ(shortName.size(), 16u);
    // A three-character name and its zero fill four bytes: the values start at 8.
    const std::string longName = arrayData("Abc", threeFloats);
    ASSERT_EQ(longName.size(), 20u);
    ASSERT_EQ(longName.substr(8), threeFloats);

    // Tags 8, 9, 10 and 13 hold plain arrays of float, int, unsigned 16-bit and double values,
    // whose count follows from the data left after the value offset. Tags 14 and 15 hold tables of
    // float and int: two counts come first, then the values, which end up in one flat list. Table0
    // with 2 and 3 gives six ints. Names follow the frame rule of text keys, so "Counts1" goes to
    // frame 1 as "Counts".
    const std::string block =
        item(8, shortName) + item(8, longName) + item(9, arrayData("Counts1", i32(7) + i32(-8))) +
        item(10, arrayData("Words", le<std::uint16_t>(65535) + le<std::uint16_t>(2))) +
        item(13, arrayData("Times9", le(0.125) + le(1e300))) +
        item(15, arrayData("Table0", i32(2) + i32(3) + i32(1) + i32(2) + i32(3) + i32(4) + i32(5) + i32(6))) +
        item(14, arrayData("Empty", i32(0) + i32(4))) + item(9, arrayData("TS:Peak ratio", i32(1))) + endItem;
    const GlobalAndFrameAttributes attributes = readBlock(block, 2);

    const DataObjects::AttributesContainer& global = attributes.globalAttributes;
    EXPECT_EQ(global.attributeValue("Ab"), AttributeValue(std::vector<float>{1.5f, -2.0f, 4.25f}));
    EXPECT_EQ(global.attributeValue("Abc"), AttributeValue(std::vector<float>{1.5f, -2.0f, 4.25f}));
    EXPECT_EQ(attributes.frameAttributes[1].attributeValue("Counts"), AttributeValue(std::vector<int>{7, -8}));
    EXPECT_EQ(global.attributeValue("Words"), AttributeValue(std::vector<unsigned short>{65535, 2}));
    // Frame 9 of two: the whole name stays, globally.
    EXPECT_EQ(global.attributeValue("Times9"), AttributeValue(std::vector<double>{0.125, 1e300}));
    EXPECT_EQ(attributes.frameAttributes[0].attributeValue("Table"),
              AttributeValue(std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(global.attributeValue("Empty"), AttributeValue(std::vector<float>{}));
    // Eight items went in. The one named "TS:Peak ratio" must store nothing, which leaves seven.
    EXPECT_EQ(textsOf(attributes).size(), 7u) << "no typed scalar among them";
}

TEST(LoadBufferLibFileAttributes, ArraysAndTablesWhoseCountsExceedTheirDataAreDamage)
{
    struct Case
    {
        const char* what;
        std::string item;
    };
    // The counts 2 and 3 ask for six values where two are present. 65536 * 65536 is 2^32, which is
    // 0 in 32 bits and would match the empty rest of the data. -1 * -4 is a plausible 4, so the
    // signs have to be checked before the product. "Abcdefg" with its zero byte has 8 bytes, but
    // its values would start at 12.
    const Case cases[] = {
        {"table counts beyond the data", item(15, arrayData("T", i32(2) + i32(3) + i32(1) + i32(2)))},
        {"table counts whose product overflows", item(17, arrayData("T", i32(65536) + i32(65536)))},
        {"a negative table count", item(16, arrayData("T", i32(-1) + i32(-4)))},
        {"a table too short for its counts", item(14, arrayData("T", i32(1)))},
        {"an array shorter than its value offset", item(8, "Abcdefg" + std::string(1, '\0'))},
        {"a name without end", item(9, "Abcdefgh")},
    };
    for (const Case& c : cases)
    {
        GlobalAndFrameAttributes attributes = framesOf(1);
        ScratchFile file(textItem("Kept=1") + c.item + textItem("After=1") + endItem);
        IM7Container::FileReader reader(file);
        EXPECT_THROW(PrivateBufferIM7::ReadIM7Attributes(reader, attributes), RTE::Exception) << c.what;
        // "After=1" stands behind the damaged item and must be missing: the exception ends the
        // block, and reading does not resume at the next item.
        EXPECT_EQ(textsOf(attributes), (Texts{{"global:Kept", "1"}})) << c.what;
    }
}

TEST(LoadBufferLibFileAttributes, TextItems)
{
    // The first literal is split because "\xDF" directly followed by "e" would be read as one
    // longer hex escape. The bytes of items 5 and 12 and of the plain text items are expected as
    // Latin-1, those of items 11 and 19 as UTF-8. Item 5 is cut at its zero byte. A text without
    // an equals sign stores nothing, one with nothing after it stores an empty value, and
    // "Url=a=b" is split at the first sign only.
    const std::string block = item(5, bytes("Gr\xFC\xDF"
                                            "e\0junk")) +
                              item(11, "12:00 \xC3\xA4") + item(12, "2. M\xE4rz") + textItem("Operator=J\xFCrgen") +
                              item(19, bytes("Note=\xCE\xA9\0tail")) + textItem("NoEquals") + textItem("Empty=") +
                              textItem("Url=a=b") + endItem;
    // The length is given for "Note" because fromUtf8 would otherwise stop at the zero byte. Its 7
    // bytes are two for the omega, the zero byte and four for "tail", which makes the 6 characters
    // checked below.
    const Texts expected = {
        {"global:_Comment", QStringLiteral("Gr\u00FC\u00DFe")},
        {"global:_Time", QStringLiteral("12:00 \u00E4")},
        {"global:_Date", QStringLiteral("2. M\u00E4rz")},
        {"global:Operator", QStringLiteral("J\u00FCrgen")},
        {"global:Note", QString::fromUtf8("\xCE\xA9\0tail", 7)},
        {"global:Empty", QString()},
        {"global:Url", QStringLiteral("a=b")},
    };
    const GlobalAndFrameAttributes attributes = readBlock(block);
    EXPECT_EQ(textsOf(attributes), expected);
    // The Unicode value keeps its zero byte: it is stored as a Qt text, not cut.
    EXPECT_EQ(attributes.globalAttributes.attributeValue("Note").toUnicode().size(), 6);
}

// ---------------------------------------------------------------------------------------
// The block as the reader opens files written by the buffer export

namespace
{
// Keeps the raw bytes next to the path, so a test can compare what the reader reports with the
// header fields in the file.
struct WrittenFile
{
    QString path;
    IM7Test::Bytes bytes;
};

WrittenFile exported(const BufferApi::I_Buffer& buffer, int packType)
{
    // The pack type is part of the name, so the files of a loop over pack types do not share one.
    const QString path = IM7Test::tempPath(QStringLiteral("attributes%1.im7").arg(packType));
    BufferApi::FileParameters parameters;
    parameters["PackType"] = packType;
    BufferApi::ExportBuffer(&buffer, path, parameters);
    return {path, IM7Test::readFile(path)};
}

std::unique_ptr<BufferApi::I_Buffer> bufferWithOldAttributes()
{
    using namespace BufferApi;
    // Three frames, with attributes that opening must drop, keep or rewrite. "ExpPathValue_" and
    // "ExpPathValue_Speed" have to go while "ExpPathValue" without the underscore stays, and the
    // stale "LoadFile" must give way to the path really opened.
    std::unique_ptr<I_Buffer> buffer = SampleBuffers::makeImages(DT_WORD, 4, 3, 1, 3, 5);
    C_BufferAttributes attributes(buffer.get());
    for (const char* name : {"SourceFileExp", "SourceSet", "SourceSetIndex", "LoadSet", "LoadSetIndex", "LoadSetType",
                             "ExpPathValue_Speed", "ExpPathValue_"})
        attributes.SetString(name, QStringLiteral("old"));
    attributes.SetString("Experiment", QStringLiteral("tunnel"));
    attributes.SetString("ExpPathValue", QStringLiteral("kept"));
    attributes.SetString("LoadFile", QStringLiteral("elsewhere.im7"));
    attributes.SetString("PreferredDisplayMode", QStringLiteral("3"));
    attributes.SetString("PivDt", QStringLiteral("10 us"));
    for (unsigned int f = 0; f < 3; ++f)
        C_FrameAttributes(buffer->GetFrame(f)).SetString("CameraName", QStringLiteral("1"));
    C_FrameAttributes(buffer->GetFrame(0)).SetString("Title", QStringLiteral("Curve A"));
    C_FrameAttributes(buffer->GetFrame(2)).SetString("Title", QStringLiteral("Curve C"));
    return buffer;
}
} // namespace

TEST(LoadBufferLibFileAttributes, OpeningCleansUpAndFixesTheAttributes)
{
    const std::unique_ptr<BufferApi::I_Buffer> buffer = bufferWithOldAttributes();
    // Everything but the reported pack type and the path must come out the same however the pixels
    // are packed.
    for (const int packType : {0, 2, 20})
    {
        const WrittenFile file = exported(*buffer, packType);
        SetApi::LoadBufferLibFile reader(file.path, false, true);
        ASSERT_TRUE(reader.isValid()) << reader.error().toStdString();
        const GlobalAndFrameAttributes& attributes = reader.attributes();
        const Texts texts = textsOf(attributes);
        // Returns an empty optional for an absent attribute, so that absent and present with an
        // empty text remain different results.
        const auto text = [&texts](const std::string& key) {
            const auto it = texts.find(key);
            return it != texts.end() ? std::optional<QString>(it->second) : std::nullopt;
        };

        EXPECT_EQ(text("global:LoadFile"), file.path);
        for (const char* gone : {"SourceFileExp", "SourceSet", "SourceSetIndex", "LoadSet", "LoadSetIndex",
                                 "LoadSetType", "ExpPathValue_Speed", "ExpPathValue_", "PivDt"})
            EXPECT_EQ(text(std::string("global:") + gone), std::nullopt) << gone;
        EXPECT_EQ(text("global:ExpPathValue"), QStringLiteral("kept"));
        EXPECT_EQ(text("global:Experiment"), QStringLiteral("tunnel"));
        EXPECT_EQ(text("global:_Header_PackType"), QString::number(packType));

        // The version the writer stored, as the header holds it.
        const bool versionStored = (IM7Test::u16At(file.bytes, 28) & 4) != 0;
        EXPECT_EQ(text("global:_Header_MinimalVersion"),
                  versionStored ? std::optional<QString>(QStringLiteral("%1.%2")
                                                             .arg(std::int16_t(IM7Test::u16At(file.bytes, 38)))
                                                             .arg(std::int16_t(IM7Test::u16At(file.bytes, 40))))
                                : std::nullopt);

        // Titles of profile data, and acquisition times from "PivDt" for one camera.
        EXPECT_EQ(text("frame0:_Title"), QStringLiteral("Curve A"));
        EXPECT_EQ(text("frame2:_Title"), QStringLiteral("Curve C"));
        for (unsigned int f = 0; f < 3; ++f)
        {
            const std::string frame = "frame" + std::to_string(f) + ":";
            EXPECT_EQ(text(frame + "Title"), std::nullopt);
            EXPECT_EQ(text(frame + "AcqTime"), std::nullopt);
            EXPECT_EQ(text(frame + "AcqTimeSeries"), QStringLiteral("no acquisition time series value"));
            // "PivDt" was "10 us": frame 1 is expected at 10, frames 0 and 2 at 0, each as a list
            // with one double. "PivDt" itself is among the attributes checked as gone above.
            EXPECT_EQ(attributes.frameAttributes[f].attributeValue("Acq.Time"),
                      AttributeValue(std::vector<double>{f == 1 ? 10.0 : 0.0}));
            EXPECT_EQ(attributes.frameScalesX[f], buffer->GetFrame(f)->GetScaleX());
            EXPECT_EQ(attributes.frameScalesI[f], buffer->GetFrame(f)->GetScaleI());
        }
    }
}

TEST(LoadBufferLibFileAttributes, DisplayReplaceByZeroGivesImagesAMask)
{
    using namespace BufferApi;
    struct Case
    {
        const char* what;
        std::unique_ptr<I_Buffer> buffer;
        int frameWithAttribute; // -1: global, -2: none
        bool hasMask;
    };
    // The vector case sets the same global attribute as the first case. Only the kind of buffer
    // differs, so the differing mask result must come from that.
    Case cases[] = {
        {"global attribute", SampleBuffers::makeImages(DT_FLOAT, 3, 2, 1, 2, 1), -1, true},
        {"attribute of frame 1", SampleBuffers::makeImages(DT_WORD, 3, 2, 1, 2, 1), 1, true},
        {"no such attribute", SampleBuffers::makeImages(DT_WORD, 3, 2, 1, 2, 1), -2, false},
        {"vector files have masks of their own", SampleBuffers::makeVectors(false, 1, false, 2, 8, false), -1, false},
    };
    for (Case& c : cases)
    {
        // The value -2 matches neither branch and leaves the buffer without the attribute. The
        // second condition also keeps negative values away from the cast to unsigned.
        if (c.frameWithAttribute == -1)
            C_BufferAttributes(c.buffer.get()).SetString("DisplayReplaceByZero", QStringLiteral("1"));
        else if (c.frameWithAttribute >= 0)
            C_FrameAttributes(c.buffer->GetFrame(unsigned(c.frameWithAttribute)))
                .SetString("DisplayReplaceByZero", QStringLiteral("1"));
        const WrittenFile file = exported(*c.buffer, 0);
        SetApi::LoadBufferLibFile reader(file.path, false, true);
        ASSERT_TRUE(reader.isValid()) << c.what;
        EXPECT_EQ(reader.bufferStructureInformation().hasMask, c.hasMask) << c.what;
    }
}

TEST(LoadBufferLibFileAttributes, ScalesTheBlockDoesNotSetAreThoseOfTheBufferReader)
{
    // Two frames of 2 x 1 words without offset table: the block follows the data and sets
    // the X scale only.
    IM7Container::Header header;
    header.sizeX = 2;
    header.sizeY = 1;
    header.sizeZ = 1;
    header.frameCount = 2;
    // The string must have the full header size before encode writes into its memory. The pixels
    // follow directly: 2 x 1 words in each of two frames are the four words, 8 bytes, appended
    // next.
    std::string bytes(IM7Container::Header::Size, '\0');
    header.encode(reinterpret_cast<unsigned char*>(bytes.data()));
    bytes += le<std::uint16_t>(1) + le<std::uint16_t>(2) + le<std::uint16_t>(3) + le<std::uint16_t>(4);
    // The helper is named with its namespace because the local string "bytes" hides it here.
    bytes += item(1, TestSupport::bytes("0.5 1\0mm\0x\0")) + textItem("Run=7") + endItem;
    const QString path = IM7Test::tempPath(QStringLiteral("noscales.im7"));
    IM7Test::writeFile(path, IM7Test::Bytes(bytes.begin(), bytes.end()));

    SetApi::LoadBufferLibFile reader(path, false, true);
    ASSERT_TRUE(reader.isValid()) << reader.error().toStdString();
    const std::unique_ptr<BufferApi::I_Buffer> imported(BufferApi::ImportBuffer(path, {}));
    // An assertion rather than an expectation, since the loop below takes frames 0 and 1 from the
    // imported buffer.
    ASSERT_EQ(imported->GetFrameCount(), 2u);
    const GlobalAndFrameAttributes& attributes = reader.attributes();
    EXPECT_EQ(attributes.globalAttributes.attributeValue("Run").toString(), QStringLiteral("7"));
    for (unsigned int f = 0; f < 2; ++f)
    {
        expectScale(attributes.frameScalesX[f], 0.5, 1, "mm", "x");
        expectScale(attributes.frameScalesY[f], 1, 0, "pixel", "");
        expectScale(attributes.frameScalesZ[f], 1, 0, "pixel", "");
        expectScale(attributes.frameScalesI[f], 1, 0, "counts", "");
        const BufferApi::I_Frame* frame = imported->GetFrame(f);
        EXPECT_EQ(attributes.frameScalesX[f], frame->GetScaleX());
        EXPECT_EQ(attributes.frameScalesY[f], frame->GetScaleY());
        EXPECT_EQ(attributes.frameScalesZ[f], frame->GetScaleZ());
        EXPECT_EQ(attributes.frameScalesI[f], frame->GetScaleI());
    }
}
