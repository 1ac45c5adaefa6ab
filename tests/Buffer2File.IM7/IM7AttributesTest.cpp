/*
 * Checks the attribute block of IM7 files byte by byte, as it is written and as it is read back
 * into a buffer. A block is a run of items, each a tag, a byte count and data, closed by an item
 * with tag 0. The helpers build such items by hand, send the code under test to scratch files and
 * turn attributes into plain values that can be compared. The tests go from exact bytes through
 * round trips to refused writes, unusual keys and damaged input. System attributes live in a
 * registry shared by the whole process, so the fixture clears it around each test.
 */
#include "Buffer2File.IM7/IM7Attributes.h"
#include "ScratchFile.h"

#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameProfileInterface.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/SystemAttributes.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

using namespace BufferApi;
using namespace BufferApi::IM7Attributes;
using TestSupport::bytes;
using TestSupport::i32;
using TestSupport::le;
using TestSupport::ScratchFile;
using TestSupport::thrownMessage;

namespace
{
// Builds one item by hand: 4 bytes of tag, 4 bytes of data length, then the data. For example
// item(6, "k=") takes 8 + 2 bytes and carries the length 2. The length comes from the string, so
// tests that need a wrong one put i32 values together themselves.
std::string item(std::int32_t tag, const std::string& data)
{
    return i32(tag) + i32(static_cast<std::int32_t>(data.size())) + data;
}

// Closes a block: tag 0 and length 0, together 8 zero bytes.
const std::string endItem = item(0, std::string());

// Gives a buffer with the wanted number of square one-plane word images. The frame count matters
// to many tests, because digits at the end of a key are taken as a frame index only if that frame
// exists.
std::unique_ptr<I_Buffer> imageBuffer(unsigned int frames, unsigned int size = 2)
{
    std::unique_ptr<I_Buffer> buffer(CreateBuffer());
    for (unsigned int i = 0; i < frames; ++i)
        buffer->CreateFrameImage(size, size, 1, DT_WORD);
    return buffer;
}

Hn::LinearScale scaleOf(double factor, double offset, const QString& unit, const QString& description)
{
    return Hn::LinearScale(factor, offset, unit, description);
}

// Works for buffers and frames alike. The result is empty both for a missing attribute and for one
// that is not a text, so a comparison with a text also checks the attribute's kind.
template <typename Owner>
std::optional<QString> textOf(const Owner& owner, const std::string& name)
{
    const auto* text = dynamic_cast<const I_Attribute<QString>*>(owner.GetAttribute(name));
    if (text == nullptr)
        return std::nullopt;
    return text->GetValue();
}

// Names come in the order in which the owner lists its attributes. The tests expect that to be
// sorted order by character code, so "Floats" stands before "_Time".
template <typename Owner>
std::vector<std::string> namesOf(const Owner& owner)
{
    std::vector<std::string> names;
    for (const auto& [name, attribute] : owner.GetAttributes())
        names.push_back(name);
    return names;
}

// Creates the attribute in the owner and fills it row by row: values[y * sizeX + x] goes to pixel
// (x, y), so with sizeX 3 the value at index 4 lands at (1, 1). The vector must hold sizeX × sizeY
// values. The element type follows from T.
template <typename T, typename Owner>
I_AttributePlane* makePlane(Owner& owner, const std::string& name, unsigned int sizeX, unsigned int sizeY,
                            const std::vector<T>& values)
{
    I_AttributePlane* attribute = owner.CreateAttributePlane(name, sizeX, sizeY, GetDataType<T>());
    // A cast to a reference throws if the plane's type does not match T, so a wrong helper call
    // cannot go on with a null pointer.
    auto& plane = dynamic_cast<I_Plane<T>&>(*attribute->GetPlane());
    for (unsigned int y = 0; y < sizeY; ++y)
        for (unsigned int x = 0; x < sizeX; ++x)
            plane.SetPixel(x, y, values[y * sizeX + x]);
    return attribute;
}

//! The plane's size and its values as bytes, for exact comparisons (NaN included).
struct PlaneContents
{
    E_DataType type = DT_UNKNOWN;
    unsigned int sizeX = 0;
    unsigned int sizeY = 0;
    // Raw bytes tell -0.0 from 0.0 and let a NaN equal itself, which comparing the numbers would
    // not.
    std::string values;
    bool operator==(const PlaneContents&) const = default;
};

// Empty for a missing attribute, for one of another kind and for one without a plane. Two missing
// planes therefore compare equal, and callers that need the plane to exist must check that first.
template <typename Owner>
std::optional<PlaneContents> planeOf(const Owner& owner, const std::string& name)
{
    const auto* attribute = dynamic_cast<const I_AttributePlane*>(owner.GetAttribute(name));
    if (attribute == nullptr || attribute->GetPlane() == nullptr)
        return std::nullopt;
    I_PlaneBase* plane = attribute->GetPlane();
    PlaneContents contents{plane->GetDataType(), plane->GetSizeX(), plane->GetSizeY(), {}};
    // The first factor is widened so that the product is formed in size_t and not in 32 bits.
    const std::size_t size = std::size_t(contents.sizeX) * contents.sizeY * GetDataTypeSize(contents.type);
    // A plane of size 0 keeps an empty string, and its data pointer is not touched.
    if (size > 0)
        contents.values.assign(static_cast<const char*>(plane->GetDataPointer()), size);
    return contents;
}

// Sets the attribute on the buffer itself under exactly this name, without going through
// C_BufferAttributes, which gives names such as "Gain0" to a frame.
void setText(I_Buffer& buffer, const std::string& name, const QString& value)
{
    dynamic_cast<I_Attribute<QString>&>(*buffer.SetAttribute(name, AT_STRING)).SetValue(value);
}

// Each call starts with an empty file of its own, so the result holds just the bytes the callback
// wrote.
std::string written(const std::function<void(FILE*)>& write)
{
    ScratchFile file;
    write(file);
    return file.contents();
}

//! Reads the bytes as an attribute block into the buffer.
void readBlock(I_Buffer& buffer, const std::string& block)
{
    // The file starts with the block at position 0, and no rewind is needed before reading.
    ScratchFile file(block);
    ReadIM7Attributes(&buffer, file);
}

//! A profile frame that keeps an intensity scale of its own, as the real frame classes do.
class FakeProfileFrame : public C_Frame, public I_FrameProfile
{
public:
    FakeProfileFrame() : C_Frame(2, 1, 1) {}
    I_Frame* CopyFrame(bool) override { return nullptr; }
    E_DataType GetDataType() const override { return DT_FLOAT; }
    void SetZero() override {}
    void SetConstantValue(double) override {}
    std::string GetFrameType() const override { return FT_PROFILE; }
    using C_Frame::Resize;
    void AddProfile() override {}
    I_PlaneBase* GetProfilePlane() const override { return nullptr; }
    double GetProfileValue(int, int) const override { return 0; }
    std::vector<double> GetProfileValues(int) const override { return {}; }
    void GetValue(int, double&, int, double&) const override {}
    std::vector<double> GetValues(int, double&, int) const override { return {}; }
    double GetXValue(int) const override { return 0; }
    I_PlaneBase* GetXValuesPlane() const override { return nullptr; }
    // Declaring this overload hides the Resize of C_Frame, which is why the using declaration
    // above brings that one back.
    void Resize(unsigned int) override {}
    void SetProfileValue(int, int, double) override {}
    void SetProfileValues(int, std::vector<double>) override {}
    void SetValue(int, double, int, double) override {}
    void SetValues(int, double, std::vector<double>) override {}
    void SetXValue(int, double) override {}
    // The scale is really stored, unlike the other stubbed values, so that a test can see whether
    // the reader set it.
    const Hn::LinearScale& GetScaleI() const override { return m_scaleI; }
    void SetScaleI(const Hn::LinearScale& scale) override { m_scaleI = scale; }

private:
    // Starts as "counts" with factor 1, the same scale the test gives its image frame, so a frame
    // left alone is recognised by this value.
    Hn::LinearScale m_scaleI{1, 0, QStringLiteral("counts"), QString()};
};

// Clears the system attribute registry before and after each test. Registered attributes are
// written into the blocks of any buffer, so an entry left behind would add items to the expected
// bytes of another test.
class IM7Attributes : public ::testing::Test
{
protected:
    void SetUp() override { SetApi::SystemAttributes::Tests::ClearRegistry(); }
    void TearDown() override { SetApi::SystemAttributes::Tests::ClearRegistry(); }
};

// ---------------------------------------------------------------------------------------
// Bytes as written

TEST_F(IM7Attributes, TextItemsInLatin1WithUnicodeTwins)
{
    // A text goes out as tag 6 in Latin-1. If that loses something, a twin with tag 19 and the
    // same key follows in UTF-8: U+03A9 becomes "?" in the first and the bytes CE A9 in the
    // second. Some literals are split after a hex escape because a following "e" would be read as
    // one more hex digit.
    const struct
    {
        const char* key;
        QString value;
        std::string expected;
    } cases[] = {
        {"Gain3", QStringLiteral("abc"), item(6, "Gain3=abc")},
        {"k", QStringLiteral("Gr\u00F6\u00DFe"),
         item(6, "k=Gr\xF6\xDF"
                 "e")},
        {"k", QString(), item(6, "k=")},
        {"k", QStringLiteral("\u03A9m"), item(6, "k=?m") + item(19, "k=\xCE\xA9m")},
        // A zero character ends the Latin-1 text; the twin carries the whole value.
        {"k", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), item(6, "k=a") + item(19, bytes("k=a\0b"))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(written([&](FILE* file) { WRITE_ITEM_STRING(file, c.key, c.value); }), c.expected) << c.key;

    // The key is made of the axis letter and the frame number. Factor, offset, unit and
    // description follow, parted by line breaks, so the empty description leaves a line break at
    // the end.
    EXPECT_EQ(written([](FILE* file) {
                  WRITE_FRAME_SCALE(file, 'Y', 12, SCScale(scaleOf(0.5, -3, QStringLiteral("mm"), QString())));
              }),
              item(6, "FrameScaleY12=0.5\n-3\nmm\n"));
}

// Despite its name, isPureAsciiString accepts characters up to U+00FF. It is the zero character
// and anything above U+00FF that it refuses, the same cases in which a text item gets a Unicode
// twin.
TEST_F(IM7Attributes, Latin1Test)
{
    EXPECT_TRUE(isPureAsciiString(QStringLiteral("Grad")));
    EXPECT_TRUE(isPureAsciiString(QStringLiteral("Gr\u00F6\u00DFe \u00FF")));
    EXPECT_TRUE(isPureAsciiString(QString()));
    EXPECT_FALSE(isPureAsciiString(QStringLiteral("\u03A9")));
    EXPECT_FALSE(isPureAsciiString(QStringLiteral("a") + QChar(0)));
    // A character outside the 16-bit range, which QString holds as two surrogates.
    EXPECT_FALSE(isPureAsciiString(QString::fromUtf8("\xF0\x9F\x98\x80")));
    EXPECT_TRUE(isUnicodeString(QStringLiteral("\u20AC")));
    EXPECT_FALSE(isUnicodeString(QStringLiteral("\u00E4")));
}

// The key and its zero byte are filled up with zeros to the next multiple of 4, and by four more
// bytes if they already end on one. So 3 characters take 3 + 1 + 4 = 8 bytes, 4 take 4 + 1 + 3 =
// 8, and 7 take 7 + 1 + 4 = 12. Planes of one row use the tags 8, 9, 10 and 13; the others use 14
// to 17 and put both sizes before the values.
TEST_F(IM7Attributes, ArrayItemsAlignTheirValues)
{
    auto buffer = imageBuffer(1);
    // Supplies the fill bytes; each case cuts off as many as its key needs.
    const std::string zeros(8, '\0');
    const struct
    {
        const char* name;
        I_AttributePlane* attribute;
        // The writer appends this to the attribute's name, which is how a frame's index gets into
        // the key. The fill is counted with it: "abc" and "7" make 4 characters and need 3 fill
        // bytes.
        const char* suffix;
        std::string expected;
    } cases[] = {
        {"3-character key: values at 8", makePlane<float>(*buffer, "abc", 2, 1, {1.5f, -2.0f}), "",
         item(8, bytes("abc\0") + zeros.substr(0, 4) + le(1.5f) + le(-2.0f))},
        {"4-character key: values at 8", makePlane<unsigned short>(*buffer, "abcd", 2, 1, {1, 65535}), "",
         item(10, bytes("abcd\0") + zeros.substr(0, 3) + le<std::uint16_t>(1) + le<std::uint16_t>(65535))},
        {"7-character key, 2-D: sizes at 12", makePlane<int>(*buffer, "abcdefg", 2, 2, {1, -2, 3, -4}), "",
         item(15, bytes("abcdefg\0") + zeros.substr(0, 4) + i32(2) + i32(2) + i32(1) + i32(-2) + i32(3) + i32(-4))},
        {"8-character key: values at 12", makePlane<double>(*buffer, "Calib123", 1, 1, {1.0 / 3.0}), "",
         item(13, bytes("Calib123\0") + zeros.substr(0, 3) + le(1.0 / 3.0))},
        {"1-character key, 2-D rows in order", makePlane<float>(*buffer, "p", 3, 2, {1, 2, 3, 4, 5, 6}), "",
         item(14, bytes("p\0") + zeros.substr(0, 2) + i32(3) + i32(2) + le(1.f) + le(2.f) + le(3.f) + le(4.f) +
                      le(5.f) + le(6.f))},
        {"frame suffix joins the key", makePlane<int>(*buffer->GetFrame(0), "abc", 1, 1, {7}), "7",
         item(9, bytes("abc7\0") + zeros.substr(0, 3) + i32(7))},
        {"empty 2-D plane", makePlane<double>(*buffer, "e", 0, 0, {}), "",
         item(17, bytes("e\0") + zeros.substr(0, 2) + i32(0) + i32(0))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(written([&](FILE* file) { WriteIM7Attribute(c.attribute, c.suffix, file, false); }), c.expected)
            << c.name;

    // Legacy files carry neither double arrays nor 2-D arrays.
    for (std::size_t i : {2u, 3u, 4u, 6u})
        EXPECT_EQ(written([&](FILE* file) { WriteIM7Attribute(cases[i].attribute, "", file, true); }), "")
            << cases[i].name;
    // A one-row float array has the same bytes in both formats.
    EXPECT_EQ(written([&](FILE* file) { WriteIM7Attribute(cases[0].attribute, "", file, true); }), cases[0].expected);
}

// Tests the lower step directly, where the caller passes key, element type, sizes and ready-made
// value bytes instead of an attribute.
TEST_F(IM7Attributes, ArrayItemsFromPlainValues)
{
    // Wraps the FILE in a FileWriter, because WriteArrayItem takes that. The writer ends before
    // the file's contents are looked at.
    const auto arrayItem = [](const std::string& key, IM7Container::ElementType element, std::uint32_t sizeX,
                              std::uint32_t sizeY, const std::string& values) {
        return written([&](FILE* file) {
            IM7Container::FileWriter writer(file);
            WriteArrayItem(writer, key, element, sizeX, sizeY, values);
        });
    };
    using IM7Container::ElementType;
    // Readers take the key up to its zero byte and the values behind its aligned end.
    EXPECT_EQ(arrayItem(std::string("ab\0cd", 5), ElementType::Int32, 1, 1, i32(9)), item(9, bytes("ab\0\0") + i32(9)));
    // Zero columns in one row still count as one-dimensional: tag 9, with the 8 bytes of the
    // aligned key and nothing behind them.
    EXPECT_EQ(arrayItem("abc", ElementType::Int32, 0, 1, std::string()), item(9, bytes("abc\0\0\0\0\0")));
    // Two rows choose the two-dimensional tag 16 even at a width of 1, and the sizes 1 and 2 stand
    // between key and values.
    EXPECT_EQ(arrayItem("m", ElementType::Word, 1, 2, le<std::uint16_t>(1) + le<std::uint16_t>(2)),
              item(16, bytes("m\0\0\0") + i32(1) + i32(2) + le<std::uint16_t>(1) + le<std::uint16_t>(2)));
    // The item tags have no place for these element types. The call throws and names the key,
    // rather than choosing a similar tag.
    for (const ElementType refused : {ElementType::Byte, ElementType::Rgb, ElementType::UInt32})
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { arrayItem("ab", refused, 1, 1, std::string(4, '\0')); }),
                  QStringLiteral("Data type of attribute ab not allowed for IM7 export."));
    // Values that are not sizeX × sizeY elements are a caller error, never a short item.
    EXPECT_THROW(arrayItem("ab", ElementType::Float, 2, 1, le(1.0f)), RTE::Exception);
}

// Fixes the order of a complete block: scales of frame 0, buffer attributes sorted by name, frame
// attributes with their index, frame scales, comment, time, date, system attributes, end item. The
// order matters when reading, since the scale items set all frames and the FrameScale keys behind
// them then correct single ones.
TEST_F(IM7Attributes, WholeBlock)
{
    auto buffer = imageBuffer(1, 1);
    I_Frame* frame = buffer->GetFrame(0);
    frame->SetScaleX(scaleOf(0.5, -3, QStringLiteral("[mm]"), QStringLiteral("x")));
    frame->SetScaleY(scaleOf(2, 0, QStringLiteral("px"), QString()));
    frame->SetScaleZ(scaleOf(1, 0, QStringLiteral("pixel"), QString()));
    frame->SetScaleI(scaleOf(1, 0, QStringLiteral("counts"), QString()));
    C_BufferAttributes attributes(buffer.get());
    attributes.SetString("Title", QStringLiteral("T"));
    attributes.SetString("_Comment", QStringLiteral("hello"));
    attributes.SetString("_Time", QStringLiteral("12:00:00"));
    attributes.SetString("_Date", QStringLiteral("2024-01-02"));
    attributes.SetString("_FrameScale", QStringLiteral("2\n1\nmm\nd"));
    // Names that start with "TS:" are left out of the block, so this text must not show up in the
    // expected bytes.
    setText(*buffer, "TS:Speed", QStringLiteral("not written"));
    makePlane<float>(*buffer, "arr", 1, 1, {1.0f});
    // The digit sends the attribute to frame 0 under the name "Gain". That is why its item comes
    // after "arr", although "Gain0" would sort before "Title".
    attributes.SetString("Gain0", QStringLiteral("2"));

    // The tags 1 to 4 stand for X, Y, Z and intensity. Factor and offset share one text with a
    // space between them; unit and description follow, each closed by a zero byte, also when
    // empty.
    const std::string scales = item(1, bytes("0.5 -3\0[mm]\0x\0")) + item(2, bytes("2 0\0px\0\0")) +
                               item(3, bytes("1 0\0pixel\0\0")) + item(4, bytes("1 0\0counts\0\0"));
    const std::string attributeItems = item(6, "Title=T") + item(6, "_FrameScale=2\n1\nmm\nd") +
                                       item(8, bytes("arr\0\0\0\0\0") + le(1.0f)) + item(6, "Gain0=2") +
                                       item(6, "FrameScaleX0=0.5\n-3\n[mm]\nx") + item(6, "FrameScaleY0=2\n0\npx\n") +
                                       item(6, "FrameScaleZ0=1\n0\npixel\n") + item(6, "FrameScaleI0=1\n0\ncounts\n");

    EXPECT_EQ(written([&](FILE* file) { WriteIM7Attributes(buffer.get(), file, false); }),
              scales + attributeItems + item(5, "hello") + item(11, "12:00:00") + item(12, "2024-01-02") + endItem);
    // The legacy block carries "_FrameScale" a second time as tag 7, with zero bytes in place of
    // the line breaks, and it has no date item. The other items are the same bytes as before.
    EXPECT_EQ(written([&](FILE* file) { WriteIM7Attributes(buffer.get(), file, true); }),
              scales + item(7, bytes("2 1\0mm\0d\0")) + attributeItems + item(5, "hello") + item(11, "12:00:00") +
                  endItem);

    // Missing comment, time and date still give their items; system attributes follow the date.
    auto bare = imageBuffer(1, 1);
    // Gives the bare buffer a known intensity scale; the comparison below covers only the end of
    // the block.
    bare->GetFrame(0)->SetScaleI(scaleOf(1, 0, QStringLiteral("counts"), QString()));
    // Registered first but written last: the block lists system attributes by name, and "Host"
    // sorts before a name with an underscore.
    SetApi::SystemAttributes::Register(QStringLiteral("_ZentuVersion"), QStringLiteral("7.1"));
    SetApi::SystemAttributes::Register(QStringLiteral("Host"), QStringLiteral("\u03A9"));
    const std::string block = written([&](FILE* file) { WriteIM7Attributes(bare.get(), file, false); });
    const std::string tail = item(5, "") + item(11, "") + item(12, "") + item(6, "Host=?") + item(19, "Host=\xCE\xA9") +
                             item(6, "_ZentuVersion=7.1") + endItem;
    // Must hold before the subtraction below, which would wrap around for a block shorter than the
    // expected tail.
    ASSERT_GE(block.size(), tail.size());
    EXPECT_EQ(block.substr(block.size() - tail.size()), tail);
}

// The comment follows the rule for texts, Latin-1 and if needed a twin under the key "_Comment".
// Time and date have no twin; they are written once, in UTF-8.
TEST_F(IM7Attributes, CommentDateAndTimeKeepTheirCharacters)
{
    auto buffer = imageBuffer(1, 1);
    C_BufferAttributes attributes(buffer.get());
    attributes.SetString("_Comment", QStringLiteral("Gr\u00FC\u00DFe \u03A9"));
    attributes.SetString("_Time", QStringLiteral("12:00 \u00E4"));
    attributes.SetString("_Date", QStringLiteral("2. M\u00E4rz \u03A9"));
    const std::string block = written([&](FILE* file) { WriteIM7Attributes(buffer.get(), file, false); });
    // The comment in Latin-1 with its exact twin; time and date in UTF-8.
    const std::string expected = item(5, "Gr\xFC\xDF"
                                         "e ?") +
                                 item(19, "_Comment=Gr\xC3\xBC\xC3\x9F"
                                          "e \xCE\xA9") +
                                 item(11, "12:00 \xC3\xA4") + item(12, "2. M\xC3\xA4rz \xCE\xA9") + endItem;
    // The scales come first in the block and are not of interest here, so just its end is
    // compared.
    ASSERT_GE(block.size(), expected.size());
    EXPECT_EQ(block.substr(block.size() - expected.size()), expected);

    // Reading the same bytes back shows that the twin replaces the "?" of the Latin-1 comment.
    auto back = imageBuffer(1, 1);
    readBlock(*back, block);
    EXPECT_EQ(textOf(*back, "_Comment"), QStringLiteral("Gr\u00FC\u00DFe \u03A9"));
    EXPECT_EQ(textOf(*back, "_Time"), QStringLiteral("12:00 \u00E4"));
    EXPECT_EQ(textOf(*back, "_Date"), QStringLiteral("2. M\u00E4rz \u03A9"));

    // Files of older writers hold time and date in Latin-1: they read as Latin-1.
    auto old = imageBuffer(1, 1);
    // In UTF-8 the byte E4 must be followed by two continuation bytes. Here it stands at the end
    // or before an "r", so the bytes cannot be UTF-8, and the encoding can be told without any
    // mark in the file.
    readBlock(*old, item(11, "12:00 \xE4") + item(12, "2. M\xE4rz") +
                        item(5, "Gr\xF6\xDF"
                                "e\0junk") +
                        endItem);
    EXPECT_EQ(textOf(*old, "_Time"), QStringLiteral("12:00 \u00E4"));
    EXPECT_EQ(textOf(*old, "_Date"), QStringLiteral("2. M\u00E4rz"));
    EXPECT_EQ(textOf(*old, "_Comment"), QStringLiteral("Gr\u00F6\u00DFe"));
}

// ---------------------------------------------------------------------------------------
// Round trips

TEST_F(IM7Attributes, EveryAttributeKindRoundTrips)
{
    auto buffer = imageBuffer(3);
    C_BufferAttributes attributes(buffer.get());
    // Each entry is a case of its own: characters outside Latin-1, a "=" in the value, an empty
    // value, a zero character, a dot in the name. "DevData12" ends in digits and still belongs to
    // the buffer.
    const std::vector<std::pair<std::string, QString>> bufferTexts = {
        {"Title", QStringLiteral("Hello")},
        {"Greek", QStringLiteral("\u03B1\u03B2\u03B3")},
        {"Latin", QStringLiteral("Gr\u00F6\u00DFe")},
        {"Equals", QStringLiteral("a=b")},
        {"Empty", QString()},
        {"Nul", QStringLiteral("a") + QChar(0) + QStringLiteral("b")},
        {"Cam.Pos", QStringLiteral("left")},
        {"DevData12", QStringLiteral("device")},
        {"_Comment", QStringLiteral("comment")},
        {"_Time", QStringLiteral("10:11")},
        {"_Date", QStringLiteral("2024")},
    };
    for (const auto& [name, value] : bufferTexts)
        ASSERT_TRUE(attributes.SetString(name, value)) << name;
    // Arrays travel as raw values, so NaN and infinity must come back with the same bits.
    makePlane<float>(*buffer, "Floats", 3, 1,
                     {1.5f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()});
    makePlane<int>(*buffer, "Ints", 3, 2, {1, -2, INT_MAX, INT_MIN, 0, 5});
    makePlane<unsigned short>(*buffer, "Words", 2, 1, {0, 65535});
    makePlane<double>(*buffer, "Doubles", 2, 1, {1.0 / 3.0, 1e300});
    // One column and three rows make this a two-dimensional item. Negative zero and the smallest
    // positive double would be lost if the values went through rounding or text.
    makePlane<double>(*buffer, "Doubles2D", 1, 3, {-0.0, 5e-324, 2.0});
    makePlane<unsigned short>(*buffer, "Words2D", 2, 2, {1, 2, 3, 4});

    // Names ending in 0, 1 or 2 go to that frame, as the buffer has three. "Cam.Gain1" shows that
    // a dot in the name does not prevent this.
    ASSERT_TRUE(attributes.SetString("Gain0", QStringLiteral("1")));
    ASSERT_TRUE(attributes.SetString("Gain1", QStringLiteral("2")));
    ASSERT_TRUE(attributes.SetString("Cam.Gain1", QStringLiteral("5")));
    ASSERT_TRUE(attributes.SetString("_Comment0", QStringLiteral("frame comment")));
    ASSERT_TRUE(attributes.SetString("Note2", QStringLiteral("\u20AC")));
    // Set on the frames directly. The writer adds the index, so the keys in the file are "Map1"
    // and "Calib2".
    makePlane<float>(*buffer->GetFrame(1), "Map", 2, 2, {1, 2, 3, 4});
    makePlane<int>(*buffer->GetFrame(2), "Calib", 1, 1, {9});

    const Hn::LinearScale scales[3][4] = {
        {scaleOf(0.0123456789, 1234567.891, QStringLiteral("mm"), QStringLiteral("x")),
         scaleOf(2, 0, QStringLiteral("mm"), QStringLiteral("y")), scaleOf(1, 0, QStringLiteral("pixel"), QString()),
         scaleOf(3, -1, QStringLiteral("counts"), QStringLiteral("I"))},
        {scaleOf(2, 0, QStringLiteral("\u00B5m"), QStringLiteral("\u03A9 axis")),
         scaleOf(-1, 7, QStringLiteral("m"), QString()), scaleOf(5, 5, QStringLiteral("z"), QString()),
         scaleOf(1, 0, QStringLiteral("m/s"), QStringLiteral("speed"))},
        {scaleOf(1e-9, 0, QStringLiteral("s"), QString()), scaleOf(1, 0, QString(), QString()),
         scaleOf(1, 0, QStringLiteral("pixel"), QString()), scaleOf(1, 0, QStringLiteral("\u2103"), QString())},
    };
    for (unsigned int f = 0; f < 3; ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        frame->SetScaleX(scales[f][0]);
        frame->SetScaleY(scales[f][1]);
        frame->SetScaleZ(scales[f][2]);
        frame->SetScaleI(scales[f][3]);
    }

    // System attributes belong to no buffer. The writer adds them to the block, and after reading
    // they are ordinary attributes of the buffer.
    SetApi::SystemAttributes::Register(QStringLiteral("_ZentuVersion"), QStringLiteral("7.1"));
    SetApi::SystemAttributes::Register(QStringLiteral("Host\u00E4"), QStringLiteral("\u03A9"));

    ScratchFile file;
    WriteIM7Attributes(buffer.get(), file, false);
    // Remembers where the writer stopped, so that the reader can be held to the same position.
    const long end = file.position();
    // Goes back to the block's start. C also demands a repositioning or flush between writing to a
    // stream and reading from it.
    std::rewind(file);
    auto back = imageBuffer(3);
    ReadIM7Attributes(back.get(), file);
    // The reader must stop right behind the end item, because it shares the stream with whatever
    // comes next.
    EXPECT_EQ(file.position(), end);

    for (const auto& [name, value] : bufferTexts)
        EXPECT_EQ(textOf(*back, name), value) << name;
    EXPECT_EQ(textOf(*back, "_ZentuVersion"), QStringLiteral("7.1"));
    // The attribute's name comes back as Latin-1 in a std::string, so U+00E4 is the single byte
    // E4.
    EXPECT_EQ(textOf(*back, "Host\xE4"), QStringLiteral("\u03A9"));
    for (const char* name : {"Floats", "Ints", "Words", "Doubles", "Doubles2D", "Words2D"})
    {
        // Checked first, since two missing planes would compare equal below.
        ASSERT_TRUE(planeOf(*back, name).has_value()) << name;
        EXPECT_EQ(planeOf(*back, name), planeOf(*buffer, name)) << name;
    }
    std::vector<std::string> expectedNames;
    for (const auto& [name, value] : bufferTexts)
        expectedNames.push_back(name);
    for (const char* name : {"Floats", "Ints", "Words", "Doubles", "Doubles2D", "Words2D", "_ZentuVersion", "Host\xE4"})
        expectedNames.push_back(name);
    // The names are gathered by kind, but the buffer lists them sorted.
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(namesOf(*back), expectedNames);

    for (unsigned int f = 0; f < 3; ++f)
    {
        const I_Frame& original = *buffer->GetFrame(f);
        const I_Frame& frame = *back->GetFrame(f);
        EXPECT_EQ(namesOf(frame), namesOf(original)) << f;
        // Both helpers run for each name: for a text the plane is empty on both sides, and for a
        // plane the text is. An attribute that changed its kind would differ in one of the two.
        for (const auto& name : namesOf(original))
        {
            EXPECT_EQ(textOf(frame, name), textOf(original, name)) << f << name;
            EXPECT_EQ(planeOf(frame, name), planeOf(original, name)) << f << name;
        }
        EXPECT_EQ(frame.GetScaleX(), scales[f][0]) << f;
        EXPECT_EQ(frame.GetScaleY(), scales[f][1]) << f;
        EXPECT_EQ(frame.GetScaleZ(), scales[f][2]) << f;
        EXPECT_EQ(frame.GetScaleI(), scales[f][3]) << f;
    }
}

// Reads a legacy block back and checks what is left. The date, the double array, the
// two-dimensional array and the system attribute are gone without an exception.
TEST_F(IM7Attributes, LegacyBlockLeavesOutWhatLegacyFilesCannotHold)
{
    auto buffer = imageBuffer(2);
    C_BufferAttributes attributes(buffer.get());
    attributes.SetString("_Date", QStringLiteral("2024"));
    attributes.SetString("_Time", QStringLiteral("10:11"));
    attributes.SetString("_FrameScale", QStringLiteral("2\n1\nmm\nd"));
    makePlane<float>(*buffer, "Floats", 2, 1, {1, 2});
    makePlane<double>(*buffer, "Doubles", 2, 1, {1, 2});
    makePlane<int>(*buffer->GetFrame(1), "Map", 2, 2, {1, 2, 3, 4});
    SetApi::SystemAttributes::Register(QStringLiteral("_ZentuVersion"), QStringLiteral("7.1"));

    ScratchFile file;
    WriteIM7Attributes(buffer.get(), file, true);
    std::rewind(file);
    auto back = imageBuffer(2);
    ReadIM7Attributes(back.get(), file);
    // An exact list, so the empty comment item must not create a "_Comment" attribute either.
    EXPECT_EQ(namesOf(*back), (std::vector<std::string>{"Floats", "_FrameScale", "_Time"}));
    // The text is in the block twice, as tag 7 and as a text item, and both give the same four
    // lines.
    EXPECT_EQ(textOf(*back, "_FrameScale"), QStringLiteral("2\n1\nmm\nd"));
    EXPECT_EQ(planeOf(*back, "Floats"), planeOf(*buffer, "Floats"));
    EXPECT_TRUE(namesOf(*back->GetFrame(1)).empty());
}

TEST_F(IM7Attributes, UnicodeStrings)
{
    const struct
    {
        QString text;
        std::string bytes;
    } cases[] = {
        {QStringLiteral("\u03A9m"), i32(3) + "\xCE\xA9m"},
        {QString(), i32(0)},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), i32(3) + bytes("a\0b")},
    };
    for (const auto& c : cases)
    {
        ScratchFile file;
        WRITE_UNICODE_STRING(file, c.text);
        EXPECT_EQ(file.contents(), c.bytes);
        // There is no rewind here; the read relies on contents() leaving the file at its start.
        EXPECT_EQ(READ_UNICODE_STRING(file), c.text);
        EXPECT_EQ(file.position(), static_cast<long>(c.bytes.size()));
    }

    // A negative count gives an empty text and consumes just the 4 bytes of the count.
    ScratchFile negative(i32(-4) + "abcd");
    EXPECT_EQ(READ_UNICODE_STRING(negative), QString());
    EXPECT_EQ(negative.position(), 4);
    // Announces 100 bytes where 2 are left. This is reported by an exception, not answered with a
    // shortened text.
    ScratchFile beyond(i32(100) + "ab");
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { READ_UNICODE_STRING(beyond); }),
              QStringLiteral("Text of 100 bytes runs beyond the end of the file."));
    // The largest count that fits. It has to end in an exception like any other count beyond the
    // file.
    ScratchFile huge(i32(std::numeric_limits<std::int32_t>::max()));
    EXPECT_TRUE(thrownMessage<RTE::Exception>([&] { READ_UNICODE_STRING(huge); }).has_value());
    // Two bytes are not enough for a count, which gives an empty text without an exception.
    ScratchFile shortCount("ab");
    EXPECT_EQ(READ_UNICODE_STRING(shortCount), QString());
}

// ---------------------------------------------------------------------------------------
// Writing failures

TEST_F(IM7Attributes, AttributesTheBlockCannotCarry)
{
    auto buffer = imageBuffer(1);
    auto* number = dynamic_cast<I_Attribute<double>*>(buffer->SetAttribute("Dbl", AT_DOUBLE));
    number->SetValue(1.5);
    const auto* scale = buffer->SetAttribute("Scale", AT_SCALE);
    const auto* volume = buffer->CreateAttributeVolume("Vol", 1, 1, 1, 1, DT_FLOAT);
    const auto* bytePlane = buffer->CreateAttributePlane("Bytes", 2, 1, DT_BYTE);
    // Without a name there is no key to write, so this one gives no bytes and no exception.
    const auto* unnamed = dynamic_cast<I_AttributeBase*>(buffer->SetAttribute("", AT_INT32));

    const struct
    {
        const I_AttributeBase* attribute;
        // Becomes part of the name in the message: "Dbl" with suffix "3" is reported as "Dbl3",
        // the key it would have had in the file.
        const char* suffix;
        const char* message;
    } cases[] = {
        {number, "", "Data type of attribute Dbl not allowed for IM7 export."},
        {number, "3", "Data type of attribute Dbl3 not allowed for IM7 export."},
        {scale, "", "Data type of attribute Scale not allowed for IM7 export."},
        {volume, "", "Data type of attribute Vol not allowed for IM7 export."},
        {bytePlane, "0", "Data type of attribute Bytes0 not allowed for IM7 export."},
    };
    for (const auto& c : cases)
    {
        ScratchFile file;
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { WriteIM7Attribute(c.attribute, c.suffix, file, false); }),
                  QString::fromLatin1(c.message));
        // The type is refused before the first byte, so no half-written item stays behind.
        EXPECT_EQ(file.contents(), "") << c.message;
    }
    EXPECT_EQ(written([&](FILE* file) { WriteIM7Attribute(unnamed, "", file, false); }), "");

    // The whole block stops at the attribute, without end item.
    auto numbers = imageBuffer(1);
    numbers->SetAttribute("Dbl", AT_DOUBLE);
    ScratchFile file;
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { WriteIM7Attributes(numbers.get(), file, false); }),
              QStringLiteral("Data type of attribute Dbl not allowed for IM7 export."));
    // The scale items come before the attributes and are already in the file when the exception is
    // thrown. Callers must not take what is there for a complete block.
    const std::string partial = file.contents();
    EXPECT_EQ(partial.substr(0, 4), i32(1));
    // An end item is 8 bytes long, so comparing the last 8 bytes shows that none was written.
    EXPECT_NE(partial.substr(partial.size() - 8), endItem);

    // A buffer without frames has no frame 0 to take the scales from. This breaks a precondition
    // and throws a type of its own.
    std::unique_ptr<I_Buffer> empty(CreateBuffer());
    EXPECT_THROW(WriteIM7Attributes(empty.get(), file, false), RTE::PreconditionFailed);
}

// A write that fails in the C library must come out as an exception that also carries the system's
// error text.
TEST_F(IM7Attributes, FailedWritesAreReported)
{
    // The file must exist already, because mode "rb" does not create one.
    ScratchFile existing("x");
    // A second stream on the same file, open for reading only, so that writing to it fails.
    FILE* readOnly = std::fopen(existing.path().c_str(), "rb");
    ASSERT_NE(readOnly, nullptr);
    auto buffer = imageBuffer(1);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { WriteIM7Attributes(buffer.get(), readOnly, false); }),
              QStringLiteral("Could not write the extended header. (Bad file descriptor)"));
    // This stream was opened by hand and is not the one ScratchFile holds, so it is closed by
    // hand.
    std::fclose(readOnly);
}

// ---------------------------------------------------------------------------------------
// Reading

TEST_F(IM7Attributes, EmptyBlocks)
{
    for (const std::string& block : {endItem, std::string(), endItem + item(6, "After=1")})
    {
        auto buffer = imageBuffer(2);
        // A copy taken before reading, to show that a block without scale items leaves the frames'
        // scales as they were.
        const Hn::LinearScale before = buffer->GetFrame(1)->GetScaleX();
        readBlock(*buffer, block);
        EXPECT_TRUE(namesOf(*buffer).empty());
        EXPECT_TRUE(namesOf(*buffer->GetFrame(0)).empty());
        EXPECT_EQ(buffer->GetFrame(1)->GetScaleX(), before);
    }
}

// The scale items 1 to 4 set all frames of the buffer here, in whatever order they come. Square
// brackets around a unit are dropped, closing zero bytes may be missing, and tag 7 becomes the
// text "_FrameScale" with line breaks in place of zeros.
TEST_F(IM7Attributes, ScaleItems)
{
    auto buffer = imageBuffer(2);
    // An item with an empty text repeats the scale read before it.
    readBlock(*buffer, item(1, bytes("2 3\0[mm]\0d\0")) + item(2, bytes("\0")) + item(4, bytes("4 5\0V\0\0")) +
                           item(3, bytes("6 7\0z")) + item(7, bytes("0.5 1\0s\0t\0")) + endItem);
    for (unsigned int f = 0; f < 2; ++f)
    {
        const I_Frame& frame = *buffer->GetFrame(f);
        EXPECT_EQ(frame.GetScaleX(), scaleOf(2, 3, QStringLiteral("mm"), QStringLiteral("d")));
        // Item 2 holds just a zero byte, so Y takes over what item 1 gave to X.
        EXPECT_EQ(frame.GetScaleY(), scaleOf(2, 3, QStringLiteral("mm"), QStringLiteral("d")));
        EXPECT_EQ(frame.GetScaleI(), scaleOf(4, 5, QStringLiteral("V"), QString()));
        EXPECT_EQ(frame.GetScaleZ(), scaleOf(6, 7, QStringLiteral("z"), QString()));
    }
    EXPECT_EQ(textOf(*buffer, "_FrameScale"), QStringLiteral("0.5\n1\ns\nt"));

    // Frame scale keys set one frame's scale; the intensity key too.
    readBlock(*buffer, item(6, "FrameScaleY1=8\n9\nm\n") + item(6, "FrameScaleI0=1\n2\nK\nT") + endItem);
    // The second block goes into the same buffer. The digit 1 selects the second frame, and the Y
    // scale of the first keeps its value from the block before.
    EXPECT_EQ(buffer->GetFrame(1)->GetScaleY(), scaleOf(8, 9, QStringLiteral("m"), QString()));
    EXPECT_EQ(buffer->GetFrame(0)->GetScaleY(), scaleOf(2, 3, QStringLiteral("mm"), QStringLiteral("d")));
    EXPECT_EQ(buffer->GetFrame(0)->GetScaleI(), scaleOf(1, 2, QStringLiteral("K"), QStringLiteral("T")));
    // A key that was used as a scale is not kept as a text attribute as well.
    EXPECT_FALSE(textOf(*buffer->GetFrame(1), "FrameScaleY").has_value());
}

// Tag 4 sets the intensity scale of image and vector frames but passes over a profile frame. The
// key "FrameScaleI" with an index sets it there too.
TEST_F(IM7Attributes, IntensityScaleItemSkipsProfileFrames)
{
    auto buffer = imageBuffer(1);
    buffer->AddFrame(new FakeProfileFrame());
    ASSERT_NE(buffer->CreateFrameVector2C(2, 2, 1, 1, DT_FLOAT, 1, 1, 1), nullptr);
    ASSERT_EQ(buffer->GetFrameCount(), 3u);
    const Hn::LinearScale counts(1, 0, QStringLiteral("counts"), QString());
    // Gives the image frame the scale the profile frame starts with, so that after reading a
    // changed frame and an untouched one can be told apart.
    buffer->GetFrame(0)->SetScaleI(counts);

    readBlock(*buffer, item(4, bytes("4 5\0V\0\0")) + endItem);
    const Hn::LinearScale volts(4, 5, QStringLiteral("V"), QString());
    EXPECT_EQ(buffer->GetFrame(0)->GetScaleI(), volts);
    EXPECT_EQ(buffer->GetFrame(1)->GetScaleI(), counts);
    EXPECT_EQ(buffer->GetFrame(2)->GetScaleI(), volts);

    // The frame scale key reaches every frame type.
    readBlock(*buffer, item(6, "FrameScaleI1=2\n0\nmm\n") + endItem);
    EXPECT_EQ(buffer->GetFrame(1)->GetScaleI(), scaleOf(2, 0, QStringLiteral("mm"), QString()));
}

// Digits at the end of a key are a frame index if the buffer has that frame: "Camera1" becomes
// "Camera" of frame 1 with three frames, but stays "Camera1" of the buffer with one. Each case
// reads a single key and checks its owner, its remaining name and its value.
TEST_F(IM7Attributes, KeysAndTheFramesTheyName)
{
    const std::optional<std::string> array; // no text to compare
    const struct
    {
        const char* name;
        // Decides together with the digits whether the key names a frame.
        unsigned int frames;
        std::string block;
        int owner; // -1: the buffer, else the frame index
        const char* attribute;
        std::optional<std::string> value; // UTF-8
    } cases[] = {
        {"frame attribute", 3, item(6, "Camera1=c"), 1, "Camera", "c"},
        {"digits beyond the frames keep the whole name", 1, item(6, "Camera1=c"), -1, "Camera1", "c"},
        {"key with a dot", 4, item(6, "Cam.Gain3=g"), 3, "Cam.Gain", "g"},
        {"key with a dot beyond the frames", 2, item(6, "Cam.Gain3=g"), -1, "Cam.Gain3", "g"},
        {"scale key with a dot is no scale key", 1, item(6, "FrameScaleX.2=1\n0\nm\n"), -1, "FrameScaleX.2",
         "1\n0\nm\n"},
        {"scale key with a dot in a frame", 3, item(6, "FrameScaleX.2=v"), 2, "FrameScaleX.", "v"},
        {"prefix without frame index", 2, item(6, "DevData1=d"), -1, "DevData1", "d"},
        {"Unicode item replaces the Latin-1 one", 2, item(6, "K1=?") + item(19, "K1=\xCE\xA9"), 1, "K", "\xCE\xA9"},
        {"value after the first =", 1, item(6, "K=a=b"), -1, "K", "a=b"},
        {"Latin-1 value ends at its zero byte", 1, item(6, bytes("K=a\0b")), -1, "K", "a"},
        {"Unicode value runs to the item's end", 1, item(19, bytes("K=a\0b")), -1, "K", bytes("a\0b")},
        {"1-D array of a frame", 3, item(9, bytes("Calib2\0\0") + i32(5)), 2, "Calib", array},
        {"1-D array beyond the frames keeps the whole name", 2, item(9, bytes("Calib2\0\0") + i32(5)), -1, "Calib2",
         array},
    };
    for (const auto& c : cases)
    {
        auto buffer = imageBuffer(c.frames);
        readBlock(*buffer, c.block + endItem);
        // When the buffer is the expected owner, frame 0 stands in as the one that must stay
        // empty.
        const I_Frame& frame = *buffer->GetFrame(c.owner < 0 ? 0 : static_cast<unsigned int>(c.owner));
        const std::vector<std::string> bufferNames = namesOf(*buffer);
        const std::vector<std::string> frameNames = namesOf(frame);
        EXPECT_EQ(c.owner < 0 ? bufferNames : frameNames, std::vector<std::string>{c.attribute}) << c.name;
        // The attribute must not show up on the other side as well.
        EXPECT_TRUE((c.owner < 0 ? frameNames : bufferNames).empty()) << c.name;
        if (c.value)
        {
            // The size is passed along because the expected value may hold a zero byte, which
            // would otherwise end it.
            EXPECT_EQ(c.owner < 0 ? textOf(*buffer, c.attribute) : textOf(frame, c.attribute),
                      QString::fromUtf8(c.value->data(), static_cast<qsizetype>(c.value->size())))
                << c.name;
        }
        else
        {
            EXPECT_EQ(c.owner < 0 ? planeOf(*buffer, c.attribute) : planeOf(frame, c.attribute),
                      (PlaneContents{DT_INT32, 1, 1, i32(5)}))
                << c.name;
        }
    }
}

// Each of these is consumed without effect: names starting with "TS:", keys that are empty or just
// digits, texts with no "=" before their end or first zero byte, tag 18, an empty comment, and a
// negative length.
TEST_F(IM7Attributes, ItemsThatSetNothing)
{
    const std::string ignored[] = {
        item(6, "TS:Speed=1"),
        item(6, "TS:Speed1=1"),
        item(9, bytes("TS:Speed\0\0\0\0") + i32(1)),
        item(6, "=1"),
        item(6, "7=1"),
        item(6, "novalue"),
        item(6, bytes("a\0b=c")),
        item(18, "junk"),
        item(5, ""),
        i32(6) + i32(-5),
    };
    for (const std::string& block : ignored)
    {
        auto buffer = imageBuffer(2);
        // The item behind the ignored one must still be read, which shows that the reader found
        // the right place to go on.
        readBlock(*buffer, block + item(6, "After=1") + endItem);
        // Some of these blocks are not printable, so a failure shows them in hex.
        EXPECT_EQ(namesOf(*buffer), std::vector<std::string>{"After"})
            << TestSupport::toHex(reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
        EXPECT_TRUE(namesOf(*buffer->GetFrame(0)).empty());
        EXPECT_TRUE(namesOf(*buffer->GetFrame(1)).empty());
    }
}

// The value counts frames from 1 and is accepted up to the frame count: with two frames "2" is
// valid, "3" and "0" are not. Parsing is lenient, so " +1x" counts as 1. An accepted value gives
// "RGBFrame" with the text "1", also when the value was 2, and the original key is not kept.
TEST_F(IM7Attributes, RgbFrameMatrix)
{
    const struct
    {
        const char* value;
        unsigned int frames;
        bool rgbFrame;
    } cases[] = {
        {"2", 2, true}, {"3", 2, false}, {"0", 2, false}, {" +1x", 1, true}, {"-1", 2, false}, {"", 2, false},
    };
    for (const auto& c : cases)
    {
        auto buffer = imageBuffer(c.frames);
        readBlock(*buffer, item(6, std::string("Frame_RGB_MATRIX=") + c.value) + endItem);
        EXPECT_EQ(namesOf(*buffer), c.rgbFrame ? std::vector<std::string>{"RGBFrame"} : std::vector<std::string>{})
            << c.value;
        if (c.rgbFrame)
        {
            EXPECT_EQ(textOf(*buffer, "RGBFrame"), QStringLiteral("1"));
        }
    }
}

// The number in a component key is an offset that is added to the frame's "COMPONENT_INDEX". With
// 3 there, "ComponentName1" means component 4 and "ComponentScale0" component 3. These keys apply
// to each frame that has such a component and become no attributes.
TEST_F(IM7Attributes, ComponentItemsCountFromTheFirstExtraComponent)
{
    auto buffer = imageBuffer(2);
    // The image frame already has one component, so the added "#0#" is component 1 and "#2#" is
    // component 3.
    for (int c = 0; c < 4; ++c)
        buffer->GetFrame(0)->AddComponent("#" + std::to_string(c) + "#", DT_FLOAT, {});
    for (int c = 0; c < 3; ++c)
        buffer->GetFrame(1)->AddComponent("#" + std::to_string(c) + "#", DT_FLOAT, {});
    C_FrameAttributes(buffer->GetFrame(0)).SetString("COMPONENT_INDEX", QStringLiteral("3"));
    C_FrameAttributes(buffer->GetFrame(1)).SetString("COMPONENT_INDEX", QStringLiteral("3"));
    // The first frame has the components 0 to 4 and the second 0 to 3, so component 4 is missing
    // in the second.
    ASSERT_EQ(buffer->GetFrame(0)->GetComponentCount(), 5);
    ASSERT_EQ(buffer->GetFrame(1)->GetComponentCount(), 4);

    readBlock(*buffer, item(6, "ComponentName1=Speed") + item(6, "ComponentScale0=2\n1\n[m/s]\nv") +
                           item(6, "ComponentName0=") + item(6, "ComponentOther1=x") + endItem);
    // The name from the file gets the prefix "TS:" when it is given to the component.
    EXPECT_EQ(buffer->GetFrame(0)->GetComponentName(4), "TS:Speed");
    // The offset 1 leads past the last component here, so the name is dropped and no other
    // component takes it.
    EXPECT_EQ(buffer->GetFrame(1)->GetComponentName(3), "#2#");
    for (unsigned int f = 0; f < 2; ++f)
    {
        // An empty name gives no typed scalar "TS:".
        EXPECT_EQ(buffer->GetFrame(f)->GetComponentName(3), "#2#");
        EXPECT_EQ(buffer->GetFrame(f)->GetComponentScale(3), scaleOf(2, 1, QStringLiteral("m/s"), QStringLiteral("v")));
    }
    EXPECT_TRUE(namesOf(*buffer).empty());

    // Without "COMPONENT_INDEX" the offset counts from component 0.
    auto plain = imageBuffer(1);
    plain->GetFrame(0)->AddComponent("#0#", DT_FLOAT, {});
    readBlock(*plain, item(6, "ComponentName1=Flags") + endItem);
    EXPECT_EQ(plain->GetFrame(0)->GetComponentName(1), "TS:Flags");
}

// The width of a one-dimensional array follows from the item's length: "abc" has 16 bytes, the
// values start at 8, and 8 / 4 gives 2 floats. Bytes that do not fill a whole value, or that
// follow the sizes' worth of data, are ignored.
TEST_F(IM7Attributes, ArrayItemsAsRead)
{
    auto buffer = imageBuffer(1);
    // Fill bytes are not looked at; a 2-D item of one row gives a plane of one row.
    readBlock(*buffer, item(8, bytes("abc\0") + "\xFF\xFF\xFF\xFF" + le(1.5f) + le(2.5f)) +
                           item(10, bytes("abcdefgh\0") + "\xEE\xEE\xEE" + le<std::uint16_t>(7)) +
                           item(16, bytes("row\0") + "\xAA\xAA\xAA\xAA" + i32(3) + i32(1) + le<std::uint16_t>(1) +
                                        le<std::uint16_t>(2) + le<std::uint16_t>(3) + "extra") +
                           item(13, bytes("odd\0\0\0\0\0") + le(2.0) + "abc") + endItem);
    EXPECT_EQ(planeOf(*buffer, "abc"), (PlaneContents{DT_FLOAT, 2, 1, le(1.5f) + le(2.5f)}));
    EXPECT_EQ(planeOf(*buffer, "abcdefgh"), (PlaneContents{DT_WORD, 1, 1, le<std::uint16_t>(7)}));
    EXPECT_EQ(planeOf(*buffer, "row"),
              (PlaneContents{DT_WORD, 3, 1, le<std::uint16_t>(1) + le<std::uint16_t>(2) + le<std::uint16_t>(3)}));
    // Behind the 8 key bytes stand 11 bytes, enough for one double; the other 3 are dropped.
    EXPECT_EQ(planeOf(*buffer, "odd"), (PlaneContents{DT_DOUBLE, 1, 1, le(2.0)}));
}

// ---------------------------------------------------------------------------------------
// Damaged blocks

//! Collects what is logged through Qt's message handler while it lives, a line each.
class CapturedWarnings
{
public:
    // Swaps in the collecting handler and starts with an empty text, since the text is shared and
    // may still hold lines of an earlier object.
    CapturedWarnings()
    {
        s_text.clear();
        m_previous = qInstallMessageHandler(&collect);
    }
    // Restores the former handler also when an exception or a failed check leaves the scope.
    ~CapturedWarnings() { qInstallMessageHandler(m_previous); }
    // A copy would restore the handler a second time, and maybe too early.
    CapturedWarnings(const CapturedWarnings&) = delete;
    CapturedWarnings& operator=(const CapturedWarnings&) = delete;
    std::string text() const { return s_text; }

private:
    // Qt takes a plain function pointer without user data, so the handler is static and can reach
    // just static state.
    static void collect(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        s_text += message.toStdString() + "\n";
    }
    // Shared by all objects of the class, so two of them must not collect at the same time.
    static inline std::string s_text;
    QtMessageHandler m_previous = nullptr;
};

// Puts one damaged item between two good ones. The item before must stay applied, even if an
// exception follows. Whether the one behind is read depends on the damage: a bad tag ends reading
// with a warning, a negative or zero length is passed over, and data that contradicts its own
// sizes throws.
TEST_F(IM7Attributes, DamagedBlocks)
{
    const std::string before = item(6, "Before=1");
    const std::string after = item(6, "After=1") + endItem;
    const char* runsPast = "Extended header: the item runs past the end of the file.";
    const struct
    {
        const char* name;
        // Some sizes are chosen to mislead a simple check. 3 × 3 floats need 36 bytes where 32 are
        // present. -1 × -1 gives 1, which would fit the 4 bytes there. 0x10000 × 0x10000 is 2^32,
        // which becomes 0 in 32 bits. A huge width with no rows needs no data and is accepted.
        std::string damage;
        const char* message; // null: reading ends or goes on without exception
        // Tells whether the reader went on behind the damage, seen by the attribute "After".
        bool afterRead;
        // Expected warnings, as collected from Qt's message handler.
        const char* output;
    } cases[] = {
        {"truncated item head", std::string("\x06\x00\x00", 3), nullptr, false, ""},
        {"tag above 19", item(20, "x"), nullptr, false, "Warning: Tag error in extended header\n"},
        {"negative tag", item(-1, "x"), nullptr, false, "Warning: Tag error in extended header\n"},
        {"negative length", i32(6) + i32(-100), nullptr, true, ""},
        {"zero length", i32(12) + i32(0), nullptr, true, ""},
        {"end item with data", item(0, "junk"), nullptr, false, ""},
        {"huge length", i32(6) + i32(std::numeric_limits<std::int32_t>::max()), runsPast, false, ""},
        {"length beyond the file by one", i32(6) + i32(static_cast<std::int32_t>(after.size()) + 1), runsPast, false,
         ""},
        // Bytes of the file that are not a name stay out of the message.
        {"array name without zero", item(8, "abcdefgh"), "Extended header: damaged array item.", false, ""},
        {"unprintable array name", item(8, bytes("a\x01\x1b\0") + "1"), "Extended header: damaged array item.", false,
         ""},
        {"1-D array shorter than its value offset", item(8, bytes("abcdefg\0") + "12"),
         "Extended header: damaged array item \"abcdefg\".", false, ""},
        {"2-D array without sizes", item(14, bytes("k\0\0\0") + "ab"), "Extended header: damaged array item \"k\".",
         false, ""},
        {"2-D sizes beyond the data", item(14, bytes("k\0\0\0") + i32(3) + i32(3) + std::string(32, '\0')),
         "Extended header: damaged array item \"k\".", false, ""},
        {"2-D negative sizes", item(15, bytes("k\0\0\0") + i32(-1) + i32(-1) + i32(1)),
         "Extended header: damaged array item \"k\".", false, ""},
        {"2-D sizes overflowing", item(17, bytes("k\0\0\0") + i32(0x10000) + i32(0x10000) + std::string(8, '\0')),
         "Extended header: damaged array item \"k\".", false, ""},
        {"2-D huge width of no rows", item(15, bytes("k\0\0\0") + i32(INT_MAX) + i32(0)), nullptr, true, ""},
        {"scale text without zeros", item(1, bytes("2 3\0[mm")), nullptr, true, ""},
    };
    for (const auto& c : cases)
    {
        auto buffer = imageBuffer(1);
        // Nothing may follow the truncated head, because the next bytes would complete it to a
        // full one. For the length that is one too long, the item and end item behind it have 15 +
        // 8 = 23 bytes and the length says 24.
        const std::string block = before + c.damage + (c.name == std::string("truncated item head") ? "" : after);
        // Warnings go through Qt's message handler; a library prints nothing itself.
        testing::internal::CaptureStdout();
        // Declared outside the inner scope so that the checks run after Qt's own handler is back
        // in place.
        std::optional<QString> message;
        std::string warnings;
        {
            const CapturedWarnings captured;
            message = thrownMessage<RTE::Exception>([&] { readBlock(*buffer, block); });
            warnings = captured.text();
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
        EXPECT_EQ(message, c.message != nullptr ? std::optional<QString>(QString::fromLatin1(c.message)) : std::nullopt)
            << c.name;
        EXPECT_EQ(warnings, c.output) << c.name;
        // There is no rollback: what was read before the damage stays in the buffer.
        EXPECT_EQ(textOf(*buffer, "Before"), QStringLiteral("1")) << c.name;
        EXPECT_EQ(textOf(*buffer, "After").has_value(), c.afterRead) << c.name;
    }

    // An item head at the very end of the file announces data that is not there.
    auto buffer = imageBuffer(1);
    // The head is complete but no byte follows it, which has a message of its own, apart from the
    // one for an item that is cut off.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { readBlock(*buffer, before + i32(6) + i32(4)); }),
              QStringLiteral("Extended header: no tag data."));
    EXPECT_EQ(textOf(*buffer, "Before"), QStringLiteral("1"));
}
} // namespace
