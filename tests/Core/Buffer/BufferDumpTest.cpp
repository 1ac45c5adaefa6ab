/*
 * Compares the text dump of a buffer with exact expected strings, whitespace included. Buffers are
 * built in memory and passed to the dump, which prints the global attributes first and then each
 * frame with its size, scales, value range and components. Separate tests cover the full layout,
 * the null and empty cases, the attribute kinds, the frame kinds and independence from the process
 * locale. Any change to spacing or number format in the dump shows up here.
 */
#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/BufferDump.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameProfileInterface.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "support/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace BufferApi;

namespace
{
std::unique_ptr<I_Buffer> newBuffer()
{
    // CreateBuffer hands out a raw pointer, and wrapping it at once makes the caller its owner.
    return std::unique_ptr<I_Buffer>(CreateBuffer());
}

//! The buffer with a text attribute Title = Test and the 4 x 3 word image F0 whose rows
//! are 1 2 3 4 / 5 6 7 8 / 0 0 0 0.
std::unique_ptr<I_Buffer> titledWordImage()
{
    auto buffer = newBuffer();
    C_BufferAttributes(buffer.get()).SetString("Title", QStringLiteral("Test"));
    // The frame belongs to the buffer, so the pointer is only borrowed.
    I_FrameImage* frame = buffer->CreateFrameImage(4, 3, 1, DT_WORD);
    frame->SetName("F0");
    // Replaces the default scales, whose unit is pixel on the first three axes, so that the dump
    // shows empty brackets.
    const Hn::LinearScale plain(1.0, 0.0, QString(), QString());
    frame->SetScaleX(plain);
    frame->SetScaleY(plain);
    frame->SetScaleZ(plain);
    frame->SetScaleI(plain);
    // The index runs through the first two rows: 5 gives column 1, row 1 and the value 6. The
    // third row is not written and supplies the minimum of 0.
    for (unsigned int i = 0; i < 8; ++i)
        frame->SetPixelDouble(i % 4, i / 4, 0, i + 1);
    return buffer;
}

TEST(BufferDump, TitledWordImage)
{
    // The pixel line samples the top left 3 x 2 corner, hence 1 2 3 from the first row and 5 6 7
    // from the second. The count of 12 covers the whole image.
    const auto buffer = titledWordImage();
    EXPECT_EQ(C_BufferDump(buffer.get()).ToString(), "Global Attributes: 1\n"
                                                     " Attribute: Title\n"
                                                     " (string): Test\n"
                                                     "Frames: 1\n"
                                                     "Frame #0\n"
                                                     "\tName: F0\n"
                                                     "\tType: Word-Image\n"
                                                     "\tSize: 4 x 3 x 1\n"
                                                     "\tX-Scale: 1 0 [] \n"
                                                     "\tY-Scale: 1 0 [] \n"
                                                     "\tZ-Scale: 1 0 [] \n"
                                                     "\tI-Scale: 1 0 [] \n"
                                                     "\tMin= 0, Max= 8, Count= 12\n"
                                                     "\tPixel 1 2 3 5 6 7\n"
                                                     "\tComponents: 1\n"
                                                     "\t#0 Name: PIXEL\n");
}

TEST(BufferDump, EmptyAndNullBuffers)
{
    // A null buffer gives no text at all, whereas an existing empty one still prints its two
    // counts.
    EXPECT_EQ(C_BufferDump(nullptr).ToString(), "");
    const auto buffer = newBuffer();
    EXPECT_EQ(C_BufferDump(buffer.get()).ToString(), "Global Attributes: 0\nFrames: 0\n");
}

TEST(BufferDump, AttributesByKind)
{
    const auto buffer = newBuffer();
    C_BufferAttributes attributes(buffer.get());
    const double doubles[5] = {1, 2, 3, 4, 5};
    const unsigned short words[2] = {1, 2};
    const int ints[3] = {1, 2, 3};
    attributes.SetArray("D", 5, DT_DOUBLE, doubles);
    attributes.SetArray("W", 2, DT_WORD, words);
    attributes.SetArray("I", 3, DT_INT32, ints);
    buffer->SetAttribute("S", AT_DOUBLE);
    buffer->SetAttribute("Scale", AT_SCALE);
    buffer->CreateAttributePlane("Bytes", 2, 3, DT_BYTE);
    buffer->CreateAttributeVolume("Vol", 2, 2, 2, 1, DT_FLOAT);
    // Has a name but no plane, and lives outside the buffer, so it is passed to the dump directly.
    C_AttributePlane empty("Empty");
    C_BufferDump dump(buffer.get());

    struct Case
    {
        const char* name;
        // Holds the second line of the expected text; the first is put together from the name.
        std::string second;
    };
    // Word and int32 planes print their element type, while the double and byte planes print
    // float. Single numbers, scales and volumes are not spelled out and end as an unknown type.
    for (const Case& c :
         {Case{"D", " (plane): 5 x 1 of type float"}, Case{"W", " (plane): 2 x 1 of type word"},
          Case{"I", " (plane): 3 x 1 of type int32"}, Case{"Bytes", " (plane): 2 x 3 of type float"},
          Case{"S", " (unknown type)"}, Case{"Scale", " (unknown type)"}, Case{"Vol", " (unknown type)"}})
        EXPECT_EQ(dump.DumpAttribute(buffer->GetAttribute(c.name), "> "),
                  std::string("> Attribute: ") + c.name + "\n" + c.second + "\n");
    EXPECT_EQ(dump.DumpAttribute(&empty, ""), "Attribute: Empty\n (plane): 0 x 0 of type float\n")
        << "an attribute without plane";
    // Factors are printed with the shortest common notation, so -1e-7 appears as -1e-07. The micro
    // sign comes out as one Latin-1 byte, not as UTF-8.
    EXPECT_EQ(dump.DumpScale(Hn::LinearScale(0.25, -1e-7, QStringLiteral("\u00b5m"), QStringLiteral("depth")), 'Z'),
              "Z-Scale: 0.25 -1e-07 [\xb5m] depth\n");
}

TEST(BufferDump, FrameKinds)
{
    // One frame of each kind, in the order in which the dump lists them.
    auto buffer = newBuffer();
    I_FrameImage* floats = buffer->CreateFrameImage(3, 2, 1, DT_FLOAT);
    floats->SetPixelDouble(0, 0, 0, 1.5);
    floats->SetPixelDouble(1, 0, 0, -2.25);
    // Chosen to tell the two number formats apart: the maximum has six significant digits,
    // 1234.57, while the pixel line has three fixed decimals, 1234.568.
    floats->SetPixelDouble(2, 1, 0, 1234.5678);
    I_FrameImage* narrow = buffer->CreateFrameImage(1, 1, 1, DT_BYTE);
    narrow->SetPixelDouble(0, 0, 0, 200);
    buffer->CreateFrameImage(2, 2, 1, DT_INT32);
    I_FrameVector2C* vectors = buffer->CreateFrameVector2C(2, 2, 1, 1, DT_FLOAT, 8, 8, 8);
    vectors->SetScaleI(Hn::LinearScale(2, 0, QStringLiteral("m/s"), QString()));
    I_FrameProfile* profiles = buffer->CreateFrameProfile(3, 2, DT_DOUBLE);
    profiles->SetScaleI(Hn::LinearScale(5, 0, QStringLiteral("V"), QString()));

    const std::string text = C_BufferDump(buffer.get()).ToString();
    EXPECT_NE(text.find("\tType: Float-Image\n"), std::string::npos);
    EXPECT_NE(text.find("\tMin= -2.25, Max= 1234.57, Count= 6\n"
                        "\tPixel      1.500     -2.250      0.000      0.000      0.000   1234.568\n"),
              std::string::npos)
        << text;
    // A frame narrower than the sample: positions outside read 0.
    EXPECT_NE(text.find("\tType: Byte-Image\n"), std::string::npos);
    // In an image with a single value the maximum is reported one above the minimum, so 200 gives
    // 201. The int32 image of zeros below shows 0 and 1 for the same reason.
    EXPECT_NE(text.find("\tMin= 200, Max= 201, Count= 1\n\tPixel 200 0 0 0 0 0\n"), std::string::npos) << text;
    // The int32 image has no type name of its own and gets no pixel line; its component line
    // follows the range directly.
    EXPECT_NE(text.find("\tType: Image\n"), std::string::npos);
    EXPECT_NE(text.find("\tMin= 0, Max= 1, Count= 4\n\t\tComponents: 1\n"), std::string::npos) << text;
    // Vector frames keep their own intensity scale; profile frames show the neutral one.
    EXPECT_NE(text.find("\tI-Scale: 2 0 [m/s] \n\tMin= 0, Max= 0, Count= 0\n\t\tComponents: 4\n"), std::string::npos)
        << text;
    // Frames that are not images report a range and count of 0 but still print size, scales and
    // components.
    EXPECT_NE(text.find("\tSize: 3 x 2 x 1\n"
                        "\tX-Scale: 1 0 [pixel] \n\tY-Scale: 1 0 [pixel] \n\tZ-Scale: 1 0 [pixel] \n"
                        "\tI-Scale: 1 0 [] \n\tMin= 0, Max= 0, Count= 0\n\t\tComponents: 2\n"
                        "\t#0 Name: XVALUES\n\t#1 Name: PROFILES\n"),
              std::string::npos)
        << text;
    // Five frame headers plus the component lines of the frames in order, 14 in total. A component
    // listed twice or left out changes the sum.
    EXPECT_EQ(std::count(text.begin(), text.end(), '#'), 5 + 1 + 1 + 1 + 4 + 2) << "frame and component lines";
}

TEST(BufferDump, NumbersIgnoreTheProcessLocale)
{
    const auto buffer = titledWordImage();
    // The offset 0.5 would turn into 0,5 under a decimal comma, and the large factor could also
    // pick up group separators.
    buffer->GetFrame(0)->SetScaleX(Hn::LinearScale(1234567.5, 0.5, QString(), QString()));
    // Has to be taken before the locale is switched, or both texts would carry the same error and
    // still match.
    const std::string expected = C_BufferDump(buffer.get()).ToString();
    ASSERT_NE(expected.find("X-Scale: 1.23457e+06 0.5 []"), std::string::npos) << expected;
    TestSupport::DecimalCommaLocale comma;
    // Without such a locale on the machine the comparison would pass without testing anything, so
    // the test is skipped.
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma";
    EXPECT_EQ(C_BufferDump(buffer.get()).ToString(), expected);
}
} // namespace
