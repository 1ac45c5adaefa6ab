/*
 * Pins down the key rules and conversions of the attribute facades for buffers and frames. A
 * buffer key may end in a frame index, so one key string can address the buffer or one of its
 * frames; the parsing test fixes that rule, and the tests on listing, texts, arrays, removal and
 * renaming build on it. Most of them write through a facade and look at the buffer or frame
 * underneath, or the other way round. The rest cover the free functions for array data, type codes
 * and copying, and a helper that keeps flags as text attributes of a frame.
 */
#include "Core/Buffer/AttributeFlagsHelper.h"
#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

using namespace BufferApi;
using TestSupport::thrownMessage;

namespace
{
TEST(AttributeKeys, FrameIndexAndName)
{
    // Trailing digits become the frame index, except for names such as DevData12 or Geo5, which
    // keep them and give -1. Keys starting with TS: fail, as do the empty key and a lone digit,
    // although 42 passes with an empty name. The largest index is 2147483647; one more no longer
    // fits an int, so the key fails and comes back whole.
    const struct
    {
        const char* key;
        bool result;
        const char* name;
        int index;
    } cases[] = {
        {"AcqTime3", true, "AcqTime", 3},
        {"AcqTime", true, "AcqTime", -1},
        {"DevData12", true, "DevData12", -1},
        {"ExpPathValue_Run2", true, "ExpPathValue_Run2", -1},
        {"Geo5", true, "Geo5", -1},
        {"Component0", true, "Component0", -1},
        {"ProfileName1", true, "ProfileName1", -1},
        {"TS:Temp", false, "TS:Temp", -1},
        {"TS:Temp3", false, "TS:Temp3", -1},
        {"", false, "", -1},
        {"7", false, "7", -1},
        {"42", true, "", 42},
        {"A", true, "A", -1},
        {"A007", true, "A", 7},
        {"Cam21", true, "Cam", 21},
        {"X\xB2", true, "X\xB2", -1},
        {"Value2147483647", true, "Value", 2147483647},
        {"Value2147483648", false, "Value2147483648", -1},
        {"Value99999999999999999999", false, "Value99999999999999999999", -1},
    };
    for (const auto& c : cases)
    {
        // The start values differ from each expected result, which proves that both outputs are
        // written even when the key is refused.
        std::string name = "unchanged";
        int index = 99;
        EXPECT_EQ(Attributes::GetFrameIndexAndName(c.key, name, index), c.result) << c.key;
        EXPECT_EQ(name, c.name) << c.key;
        EXPECT_EQ(index, c.index) << c.key;
    }
}

// Gives each test a fresh buffer with three byte frames, so the valid frame indices are 0 to 2.
class BufferAttributes : public ::testing::Test
{
protected:
    BufferAttributes()
    {
        for (int i = 0; i < 3; ++i)
            buffer->CreateFrameImage(2, 2, 1, DT_BYTE);
    }

    I_Frame& frame(unsigned i) { return *buffer->GetFrame(i); }

    // Must stay declared before attributes: members are initialised in this order, and the facade
    // takes its pointer from here.
    std::unique_ptr<I_Buffer> buffer{CreateBuffer()};
    C_BufferAttributes attributes{buffer.get()};
};

TEST_F(BufferAttributes, NullTargetsAreRefused)
{
    EXPECT_EQ(thrownMessage<RTE::Exception>([] { C_BufferAttributes(nullptr); }),
              QStringLiteral("Empty buffer not allowed for C_BufferAttributes"));
    EXPECT_EQ(thrownMessage<RTE::Exception>([] { C_FrameAttributes(nullptr); }),
              QStringLiteral("Empty frame not allowed for C_FrameAttributes"));
}

TEST_F(BufferAttributes, KeysAddressBufferAndFrames)
{
    // B is set before A to show that the listing is sorted by name and not by insertion.
    buffer->SetAttribute("B", AT_INT32);
    buffer->SetAttribute("A", AT_INT32);
    buffer->SetAttribute("Offset2", AT_DOUBLE);
    frame(0).SetAttribute("X", AT_STRING);
    frame(0).SetAttribute("TS:Speed", AT_VOLUME);
    frame(1).SetAttribute("Cam2", AT_STRING);
    frame(2).SetAttribute("Offset", AT_FLOAT);

    std::vector<std::string> keys;
    std::vector<I_AttributeBase*> list;
    attributes.GetList(keys, list);
    // The buffer's own keys come first, then those of each frame with its index appended. Cam2 on
    // frame 1 turns into Cam21, and Offset on frame 2 into a second Offset2. TS:Speed is left out.
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "B", "Offset2", "X0", "Cam21", "Offset2"}));
    ASSERT_EQ(list.size(), keys.size());
    EXPECT_EQ(list[3], frame(0).GetAttribute("X"));

    // Listed keys do not always lead back to their attribute: the trailing digits win.
    EXPECT_EQ(attributes.Get("Offset2"), frame(2).GetAttribute("Offset"));
    // The key is split into Cam and 21, not into Cam2 and 1, and there is no frame 21.
    EXPECT_EQ(attributes.Get("Cam21"), nullptr);
    EXPECT_EQ(attributes.Get("X0"), frame(0).GetAttribute("X"));
    EXPECT_EQ(attributes.Get("A"), buffer->GetAttribute("A"));
    // Index 3 is one past the last frame.
    EXPECT_EQ(attributes.Get("X3"), nullptr);

    // A frame facade lists plain names without an index, and it leaves out the TS: attribute as
    // well.
    std::vector<std::string> frameKeys;
    C_FrameAttributes(&frame(0)).GetList(frameKeys, list);
    EXPECT_EQ(frameKeys, (std::vector<std::string>{"X"}));
}

TEST_F(BufferAttributes, Texts)
{
    // A number attribute has no text, yet it exists: GetN succeeds with an empty value, so an
    // empty string does not mean that the key is missing.
    buffer->SetAttribute("Title", AT_DOUBLE);
    EXPECT_EQ(attributes.GetString("Title"), QString());
    std::string key;
    QString value = QStringLiteral("x");
    ASSERT_TRUE(attributes.GetN(0, key, value));
    EXPECT_EQ(key, "Title");
    EXPECT_TRUE(value.isEmpty());
    EXPECT_FALSE(attributes.GetN(1, key, value));

    // Setting a text replaces the double attribute of that name, type included.
    EXPECT_TRUE(attributes.SetString("Title", QStringLiteral("Run")));
    EXPECT_EQ(attributes.GetType("Title"), BUFATTR_TEXT);
    EXPECT_EQ(attributes.GetString("Title"), QStringLiteral("Run"));
    EXPECT_TRUE(attributes.SetString("Title1", QStringLiteral("One")));
    EXPECT_EQ(C_FrameAttributes(&frame(1)).GetString("Title"), QStringLiteral("One"));
    EXPECT_EQ(attributes.GetString("Title1"), QStringLiteral("One"));
    // For a text attribute the raw pointer leads to the stored QString, so the caller has to know
    // the type before casting.
    EXPECT_EQ(*static_cast<QString*>(attributes.GetRawData("Title1")), QStringLiteral("One"));

    // With no frame 5 the call fails and does not create a buffer attribute named Title5. The
    // count of 1 below covers this and the refused TS: name.
    EXPECT_FALSE(attributes.SetString("Title5", QStringLiteral("Five")));
    EXPECT_FALSE(attributes.SetString("TS:Title", QStringLiteral("x")));
    EXPECT_EQ(buffer->GetAttributes().size(), 1u);
    EXPECT_FALSE(C_FrameAttributes(&frame(0)).SetString("", QStringLiteral("x")));
    EXPECT_EQ(attributes.GetRawData("Nothing"), nullptr);
}

TEST_F(BufferAttributes, Arrays)
{
    // An array is stored as a plane with one row, its width being the number of elements.
    const int values[] = {1, 2, 3};
    ASSERT_TRUE(attributes.SetArray("Arr", 3, DT_INT32, values));
    auto* plane = dynamic_cast<I_AttributePlane*>(buffer->GetAttribute("Arr"));
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->GetPlane()->GetSizeX(), 3u);
    EXPECT_EQ(plane->GetPlane()->GetSizeY(), 1u);
    EXPECT_EQ(plane->GetPlane()->GetDataType(), DT_INT32);

    double doubles[10] = {};
    // The capacity of 10 exceeds the data, so the stored length 3 is returned. The values 1, 2 and
    // 3 weighted by 1, 10 and 100 sum to 321, which checks content and order at once.
    EXPECT_EQ(attributes.GetArray("Arr", 10, DT_DOUBLE, doubles), 3u);
    EXPECT_EQ(doubles[0] + doubles[1] * 10 + doubles[2] * 100, 321.0);
    double two[2] = {};
    // A smaller capacity limits the copy to 2 elements.
    EXPECT_EQ(attributes.GetArray("Arr", 2, DT_DOUBLE, two), 2u);
    // An unsigned 32-bit target still yields the count 3 while the output keeps its 7, so the
    // count alone does not tell a caller that data was written.
    unsigned int untouched[3] = {7, 7, 7};
    EXPECT_EQ(attributes.GetArray("Arr", 3, DT_UINT32, untouched), 3u);
    EXPECT_EQ(untouched[0], 7u);
    EXPECT_EQ(attributes.GetArray("Arr", 0, DT_DOUBLE, doubles), 0u);
    EXPECT_EQ(attributes.GetArray("Nope", 3, DT_DOUBLE, doubles), 0u);

    std::string key;
    unsigned int count = 0;
    BufAttr_Type type = BUFATTR_NONE;
    ASSERT_TRUE(attributes.GetInfoN(0, key, count, type));
    EXPECT_EQ(key, "Arr");
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(type, BUFATTR_INT);
    // The suffix selects the overload by index; a plain 0 could also be taken as a null name. An
    // index past the end gives BUFATTR_NONE.
    EXPECT_EQ(attributes.GetType(0ul), BUFATTR_INT);
    EXPECT_EQ(attributes.GetType(1ul), BUFATTR_NONE);

    // Another type is refused at buffer level before anything changes...
    EXPECT_FALSE(attributes.SetArray("Arr", 3, DT_UINT32, values));
    EXPECT_NE(buffer->GetAttribute("Arr"), nullptr);
    EXPECT_FALSE(attributes.SetArray("Arr", 3, DT_INT32, nullptr));
    EXPECT_NE(buffer->GetAttribute("Arr"), nullptr);
    // ...while the frame facade replaces the attribute first.
    C_FrameAttributes frameAttributes(&frame(0));
    ASSERT_TRUE(frameAttributes.SetArray("Arr", 3, DT_INT32, values));
    EXPECT_FALSE(frameAttributes.SetArray("Arr", 3, DT_UINT32, values));
    // An attribute of the name still exists after the failed call, but it reports no type, so the
    // int array set before is lost.
    EXPECT_NE(frameAttributes.Get("Arr"), nullptr);
    EXPECT_EQ(frameAttributes.GetType("Arr"), BUFATTR_NONE);

    const float floats[] = {0.5f, 1.5f};
    // The key ends in 2, so the array is stored as F on frame 2 and is read back there under that
    // name.
    ASSERT_TRUE(attributes.SetArray("F2", 2, DT_FLOAT, floats));
    unsigned short words[2] = {};
    EXPECT_EQ(C_FrameAttributes(&frame(2)).GetArray("F", 2, DT_WORD, words), 2u);
    // 1.5 loses its fraction on the way to a word.
    EXPECT_EQ(words[1], 1);
}

TEST(AttributeArrays, ScalarsConvert)
{
    // A scalar acts as an array of one element. Converted to an unsigned word, -7 wraps to 65529.
    C_Attribute<int> negative("N");
    negative.SetValue(-7);
    unsigned short word = 0;
    EXPECT_EQ(Attributes::GetArrayData(&negative, 1, DT_WORD, &word), 1u);
    EXPECT_EQ(word, 65536 - 7);
    C_Attribute<float> fraction("F");
    fraction.SetValue(2.9f);
    int integer = 0;
    // The fraction is cut and not rounded, so 2.9 gives 2. The result stays 1 although there is
    // room for 5.
    EXPECT_EQ(Attributes::GetArrayData(&fraction, 5, DT_INT32, &integer), 1u);
    EXPECT_EQ(integer, 2);
    // With a null destination the count is still returned, which lets a caller ask for the size
    // first.
    EXPECT_EQ(Attributes::GetArrayData(&fraction, 5, DT_INT32, nullptr), 1u);
    // Texts, unsigned scalars and a null attribute all count as zero elements here.
    C_Attribute<QString> text("T");
    EXPECT_EQ(Attributes::GetArrayData(&text, 5, DT_INT32, &integer), 0u);
    C_Attribute<unsigned int> unsignedValue("U");
    EXPECT_EQ(Attributes::GetArrayData(&unsignedValue, 5, DT_INT32, &integer), 0u);
    EXPECT_EQ(Attributes::GetArrayData(nullptr, 5, DT_INT32, &integer), 0u);
}

TEST(AttributeArrays, PlanesOfOtherTypesAndShortRowsAreRefused)
{
    // A byte plane has no array view: nothing is written and nothing reported.
    C_AttributePlane bytes("B", DT_BYTE, 4, 1);
    int out[4] = {5, 5, 5, 5};
    EXPECT_EQ(Attributes::GetArrayData(&bytes, 4, DT_INT32, out), 0u);
    EXPECT_EQ(out[0], 5);

    C_AttributePlane row("R", DT_INT32, 2, 1);
    // Three values do not fit a row of width 2. The copy is refused as a whole and not shortened,
    // as the second pixel staying 0 shows.
    const int values[] = {1, 2, 3};
    EXPECT_FALSE(Attributes::CopyArrayToPlane(3, DT_INT32, values, &row));
    EXPECT_EQ(row.GetPlane()->GetPixelDouble(1, 0), 0.0);
    // The element type has to match that of the plane exactly. The check must come before any
    // read, since two doubles would take 16 bytes from an array that holds only three ints.
    EXPECT_FALSE(Attributes::CopyArrayToPlane(2, DT_DOUBLE, values, &row));
    EXPECT_FALSE(Attributes::CopyArrayToPlane(2, DT_BYTE, values, &row));
    // Built with a name alone, the attribute has no plane to receive the data.
    C_AttributePlane empty("E");
    EXPECT_FALSE(Attributes::CopyArrayToPlane(1, DT_INT32, values, &empty));
    EXPECT_TRUE(Attributes::CopyArrayToPlane(2, DT_INT32, values, &row));
    EXPECT_EQ(row.GetPlane()->GetPixelDouble(1, 0), 2.0);

    // Starting from 9 proves that zeros are written for a missing plane, not just left over.
    unsigned int sizeX = 9, sizeY = 9;
    Attributes::GetPlaneSize(&empty, sizeX, sizeY);
    EXPECT_EQ(sizeX + sizeY, 0u);
    Attributes::GetPlaneSize(&row, sizeX, sizeY);
    // Width 2 and height 1 give 2 * 10 + 1 = 21, so swapped values would be noticed.
    EXPECT_EQ(sizeX * 10 + sizeY, 21u);
    // A volume is no plane attribute and reports 0 by 0, whatever its own extent.
    C_AttributeVolume volume("V", DT_INT32, 2, 2, 2, 2);
    Attributes::GetPlaneSize(&volume, sizeX, sizeY);
    EXPECT_EQ(sizeX + sizeY, 0u);
}

TEST(AttributeTypes, LegacyCodes)
{
    C_Attribute<QString> text("T");
    C_Attribute<double> d("D");
    C_Attribute<float> f("F");
    // Signed int and unsigned short have a code of their own, but unsigned int has none, neither
    // as a scalar nor as the element of a plane.
    C_Attribute<int> i("I");
    C_Attribute<unsigned short> w("W");
    C_Attribute<unsigned int> u("U");
    C_AttributeScale scale("S");
    C_AttributePlane noPlane("P");
    const struct
    {
        const I_AttributeBase* attribute;
        BufAttr_Type type;
    } cases[] = {{&text, BUFATTR_TEXT},  {&d, BUFATTR_DOUBLE},     {&f, BUFATTR_FLOAT},
                 {&i, BUFATTR_INT},      {&w, BUFATTR_WORD},       {&u, BUFATTR_NONE},
                 {&scale, BUFATTR_NONE}, {&noPlane, BUFATTR_NONE}, {nullptr, BUFATTR_NONE}};
    for (const auto& c : cases)
        EXPECT_EQ(Attributes::GetType(c.attribute), c.type);
    const struct
    {
        E_DataType element;
        BufAttr_Type type;
    } planes[] = {{DT_DOUBLE, BUFATTR_DOUBLE}, {DT_FLOAT, BUFATTR_FLOAT}, {DT_INT32, BUFATTR_INT},
                  {DT_WORD, BUFATTR_WORD},     {DT_BYTE, BUFATTR_NONE},   {DT_UINT32, BUFATTR_NONE},
                  {DT_RGB, BUFATTR_NONE}};
    for (const auto& c : planes)
    {
        // A plane takes the code of its element type, so a 1 x 1 plane is enough.
        C_AttributePlane plane("P", c.element, 1, 1);
        EXPECT_EQ(Attributes::GetType(&plane), c.type) << c.element;
    }
}

TEST_F(BufferAttributes, Removal)
{
    buffer->SetAttribute("DevData0", AT_INT32);
    buffer->SetAttribute("Keep", AT_INT32);
    frame(1).SetAttribute("DevDataX", AT_INT32);
    frame(1).SetAttribute("Device", AT_INT32);
    frame(2).SetAttribute("Other", AT_INT32);

    // The text before the star is a prefix and what follows it is ignored. The pattern reaches the
    // buffer and its frames; Device stays because it does not begin with DevData.
    attributes.Remove("DevData*ignored");
    EXPECT_EQ(buffer->GetAttribute("DevData0"), nullptr);
    EXPECT_EQ(frame(1).GetAttribute("DevDataX"), nullptr);
    EXPECT_NE(frame(1).GetAttribute("Device"), nullptr);

    // Without a star the key follows the usual index rule: Other on frame 2 is removed.
    attributes.Remove("Other2");
    EXPECT_EQ(frame(2).GetAttribute("Other"), nullptr);
    // Index 9 has no frame, and the key does not fall back to the buffer attribute Keep.
    attributes.Remove("Keep9");
    EXPECT_NE(buffer->GetAttribute("Keep"), nullptr);

    // DevDataX is already gone, so Device is the last one and the frame ends up empty.
    C_FrameAttributes(&frame(1)).Remove("Dev*");
    EXPECT_TRUE(frame(1).GetAttributes().empty());

    frame(0).SetAttribute("F", AT_INT32);
    // A bare star is an empty prefix and clears the buffer and its frames, the same result that
    // RemoveAll gives below.
    attributes.Remove("*");
    EXPECT_TRUE(buffer->GetAttributes().empty());
    EXPECT_TRUE(frame(0).GetAttributes().empty());

    buffer->SetAttribute("B", AT_INT32);
    frame(2).SetAttribute("F", AT_INT32);
    attributes.RemoveAll();
    EXPECT_TRUE(buffer->GetAttributes().empty());
    EXPECT_TRUE(frame(2).GetAttributes().empty());
}

TEST_F(BufferAttributes, Renaming)
{
    attributes.SetString("Old", QStringLiteral("value"));
    attributes.SetString("Taken", QStringLiteral("other"));
    // Renaming never overwrites: an attribute that already has the new name blocks the call and
    // keeps its value.
    EXPECT_FALSE(attributes.Rename("Old", "Taken"));
    EXPECT_EQ(attributes.GetString("Taken"), QStringLiteral("other"));
    EXPECT_FALSE(attributes.Rename("Missing", "New"));
    ASSERT_TRUE(attributes.Rename("Old", "New"));
    EXPECT_EQ(attributes.Get("Old"), nullptr);
    EXPECT_EQ(attributes.GetString("New"), QStringLiteral("value"));
    // The lookup key and the name held by the attribute itself have to change together.
    EXPECT_EQ(buffer->GetAttribute("New")->GetAttributeName(), "New");

    // A frame attribute keeps living where its keys point.
    attributes.SetString("Cam1", QStringLiteral("c"));
    ASSERT_TRUE(attributes.Rename("Cam1", "Lens1"));
    EXPECT_EQ(frame(1).GetAttribute("Cam"), nullptr);
    EXPECT_EQ(C_FrameAttributes(&frame(1)).GetString("Lens"), QStringLiteral("c"));
    EXPECT_EQ(buffer->GetAttribute("Lens1"), nullptr);
    // The target frame must exist before the source is given up. With no frame 7 the attribute
    // stays on frame 1.
    EXPECT_FALSE(attributes.Rename("Lens1", "Lens7"));
    EXPECT_NE(frame(1).GetAttribute("Lens"), nullptr);
}

TEST_F(BufferAttributes, CopyingBetweenBuffers)
{
    // One frame against three in the source, and an attribute of its own that copying must not
    // remove.
    std::unique_ptr<I_Buffer> target(CreateBuffer());
    target->CreateFrameImage(1, 1, 1, DT_BYTE);
    target->SetAttribute("Mine", AT_INT32);
    buffer->SetAttribute("Shared", AT_DOUBLE);
    buffer->SetAttribute("_Hidden", AT_DOUBLE);
    buffer->SetAttribute("TS:Scalar", AT_VOLUME);
    frame(0).SetAttribute("F", AT_STRING);
    frame(1).SetAttribute("G", AT_STRING);

    EXPECT_FALSE(Attributes::Copy(nullptr, target.get(), true, true, true));
    // With the last two flags off, neither the underscore name nor the frame attributes go over.
    // The TS: attribute is skipped as well, and Mine stays since copying adds to the target.
    ASSERT_TRUE(Attributes::Copy(buffer.get(), target.get(), true, false, false));
    EXPECT_NE(target->GetAttribute("Shared"), nullptr);
    EXPECT_NE(target->GetAttribute("Mine"), nullptr);
    EXPECT_EQ(target->GetAttribute("_Hidden"), nullptr);
    EXPECT_EQ(target->GetAttribute("TS:Scalar"), nullptr);
    EXPECT_TRUE(target->GetFrame(0)->GetAttributes().empty());

    // Different numbers of frames are no error; the attributes of frame 0 reach the only frame of
    // the target.
    ASSERT_TRUE(Attributes::Copy(buffer.get(), target.get(), true, true, true));
    EXPECT_NE(target->GetAttribute("_Hidden"), nullptr);
    EXPECT_NE(target->GetFrame(0)->GetAttribute("F"), nullptr);

    // The source has frames 0 to 2, so index 3 is refused. The valid call then shows that source
    // and target index may differ.
    EXPECT_FALSE(Attributes::Copy(buffer.get(), 3, target.get(), 0));
    ASSERT_TRUE(Attributes::Copy(buffer.get(), 1, target.get(), 0));
    EXPECT_NE(target->GetFrame(0)->GetAttribute("G"), nullptr);

    // A buffer copied onto itself keeps its attributes.
    ASSERT_TRUE(Attributes::Copy(buffer.get(), buffer.get(), true, true, false));
    // Shared, _Hidden and TS:Scalar. Clearing the target before reading the source would lose
    // them.
    EXPECT_EQ(buffer->GetAttributes().size(), 3u);
}

TEST(AttributeFlagsHelper, ProcessingAndRotation)
{
    C_FrameImage frame(1, 1, 1, DT_BYTE);
    C_AttributeFlagsHelper helper(&frame);
    C_FrameAttributes attributes(&frame);
    // Helper and facade work on the same frame, so flags set by one can be read as text through
    // the other. A rotation also marks the frame as processed, here with the value 2.
    helper.Rotation_ProcessFlag(1, true);
    EXPECT_EQ(attributes.GetString("FrameRotation"), QStringLiteral("3"));
    EXPECT_EQ(helper.Processed_GetFlag(), 2);
    helper.Rotation_ProcessFlag(3, true);
    EXPECT_EQ(attributes.GetString("FrameRotation"), QStringLiteral("0"));
    // Negative values are stored as plain decimal text too.
    helper.Rotation_ProcessFlag(-1, false);
    EXPECT_EQ(attributes.GetString("FrameRotation"), QStringLiteral("-2"));

    const struct
    {
        // The text is read as far as it forms a number: leading blanks and a sign are accepted,
        // reading stops at the first other character, and no digits at all give 0. A number too
        // large for an int is clamped to INT_MAX.
        const char* text;
        int value;
    } texts[] = {{"12x", 12}, {"abc", 0}, {"  -4", -4}, {"+7", 7}, {"", 0}, {"99999999999", INT_MAX}};
    for (const auto& c : texts)
    {
        attributes.SetString("FrameProcessing", QString::fromLatin1(c.text));
        EXPECT_EQ(helper.Processed_GetFlag(), c.value) << c.text;
    }
    attributes.SetString("FrameProcessing", QStringLiteral("abc"));
    // Unreadable text counts as 0, so adding 5 gives 5. The flags are bits: taking 4 away from 5,
    // binary 101, leaves 1.
    helper.Processed_AddFlag(5);
    EXPECT_EQ(attributes.GetString("FrameProcessing"), QStringLiteral("5"));
    helper.Processed_RemoveFlag(4);
    EXPECT_EQ(attributes.GetString("FrameProcessing"), QStringLiteral("1"));

    // The cast selects the constructor for a buffer. Without a frame, setting flags does nothing
    // and reading them gives 0, so callers need no check of their own.
    C_AttributeFlagsHelper none(static_cast<I_Buffer*>(nullptr), 0);
    EXPECT_EQ(none.GetFrame(), nullptr);
    none.Rotation_ProcessFlag(1, true);
    none.Processed_AddFlag(1);
    EXPECT_EQ(none.Processed_GetFlag(), 0);
    EXPECT_EQ(none.Rotation_GetFlag(), 0);
}
} // namespace
