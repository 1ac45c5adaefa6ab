// Attributes written through buffer views survive the buffer files: lists keep their
// element type and elements, every scalar comes back as the text of its value.

#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"

#include "AttributeTestSupport.h"
#include "Core/Buffer/Frame.h"

#include <gtest/gtest.h>

#include <limits>

using namespace DataObjects;

namespace
{
// Serves both as the data written and as the expectation, so each call must return the same
// entries and the names must stay distinct. Many numbers sit at the ends of their type's range,
// where a conversion through a narrower type would show.
std::vector<Attribute> values()
{
    return {
        {"Text", AttributeValue(QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                                  "e \xE2\x82\xAC; \"x\"\nnext"))},
        {"Bytes", AttributeValue(std::string("abc"))},
        {"SignedByte", AttributeValue(static_cast<signed char>(-8))},
        {"Short", AttributeValue(short(-16000))},
        {"Int", AttributeValue(-2147483647)},
        {"Long", AttributeValue(std::numeric_limits<long long>::min())},
        {"Byte", AttributeValue(static_cast<unsigned char>(255))},
        {"Word", AttributeValue(static_cast<unsigned short>(65535))},
        {"UInt", AttributeValue(4294967295u)},
        {"ULong", AttributeValue(std::numeric_limits<unsigned long long>::max())},
        {"Float", AttributeValue(0.1f)},
        {"Double", AttributeValue(1.0 / 3.0)},
        {"Words", AttributeValue(std::vector<unsigned short>{0, 1, 65535})},
        {"Ints", AttributeValue(std::vector<int>{std::numeric_limits<int>::min(), 0, 7})},
        {"Floats", AttributeValue(std::vector<float>{1e-7f, -2.5f, std::numeric_limits<float>::max()})},
        {"Doubles", AttributeValue(std::vector<double>{1e-300, 0.1, -1e300})},
        {"Empty", AttributeValue(std::vector<double>{})},
    };
}

//! What a view reads back: lists as they are, scalars as their text.
AttributeValue asRead(const AttributeValue& value)
{
    // The integer -2147483647, for example, is expected back as its text, while a list of ints is
    // expected as a list of ints.
    return value.IsList() ? value : AttributeValue(value.toString());
}

void expectValues(const Attributes& attributes, const char* where)
{
    for (const Attribute& attribute : values())
        EXPECT_EQ(attributes.attributeValue(attribute.name), asRead(attribute.value)) << where << " " << attribute.name;
}

class BufferFileAttributes : public ::testing::TestWithParam<const char*>
{
};

// The parameter is the file type. Both the buffer and its second frame get all values, then the
// buffer is written, read and compared.
TEST_P(BufferFileAttributes, ReadBackEqual)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    for (int i = 0; i < 2; ++i)
    {
        // The vc7 case uses vector frames and the other case image frames, so each file type gets
        // a buffer of its own kind.
        if (std::string(GetParam()) == "vc7")
            buffer->CreateFrameVector2C(4, 3, 1, 1, BufferApi::DT_FLOAT, 8, 8, 1);
        else
            buffer->CreateFrameImage(4, 3, 1, BufferApi::DT_WORD);
    }
    BufferAttributes global(*buffer);
    BufferAttributes second(*buffer->GetFrame(1));
    for (const Attribute& attribute : values())
    {
        global.setAttribute(attribute);
        second.setAttribute(attribute);
    }
    // Checking before the file is written separates a fault in the view from one in writing or
    // reading.
    expectValues(global, "before");

    const auto read = AttributeTests::writtenAndRead(*buffer, GetParam());
    // An assertion, because frame 1 is accessed below.
    ASSERT_EQ(read->GetFrameCount(), 2u);
    expectValues(BufferAttributes(*read), "global");
    expectValues(BufferAttributes(*read->GetFrame(1)), "frame");

    const GlobalAndFrameAttributes record = GetBufferAttributes(*read);
    expectValues(record.globalAttributes, "record");
    // The first frame was given no attributes, so finding "Words" there would mean that global
    // values or those of another frame had leaked into it.
    EXPECT_FALSE(record.frameAttributes[0].contains("Words"));
    expectValues(record.frameAttributes[1], "record frame");
}

// The name generator makes the file type the last part of the test name.
INSTANTIATE_TEST_SUITE_P(Files, BufferFileAttributes, ::testing::Values("im7", "vc7"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
} // namespace
