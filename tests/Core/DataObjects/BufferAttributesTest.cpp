/*
 * Checks a view that reads and writes attributes directly on a buffer or on one frame. Each test
 * builds a small in-memory buffer, lays one or more views over it, and changes attributes through
 * the view or through the buffer API. It then compares what the view reports with what the buffer
 * holds. The buffer has to outlive its views, which work on it by reference. The last test also
 * swaps the creator in the process-wide plane factory and relies on a scope object to put it back.
 */
#include "Core/DataObjects/BufferAttributes.h"

#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneFactory.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace BufferApi;
using DataObjects::Attribute;
using DataObjects::AttributeValue;
using DataObjects::BufferAttributes;
using TestSupport::thrownMessage;

namespace
{
// The caller owns the buffer. Its frames are 4 by 3 word images, so GetFrame(i) may be used for i
// below the requested count.
std::unique_ptr<I_Buffer> bufferWithFrames(unsigned int frames)
{
    std::unique_ptr<I_Buffer> buffer(CreateBuffer());
    for (unsigned int i = 0; i < frames; ++i)
        buffer->CreateFrameImage(4, 3, 1, DT_WORD);
    return buffer;
}

void setText(I_Buffer& buffer, const std::string& name, const QString& text)
{
    // The cast is to a reference, so an attribute that is not a text one throws std::bad_cast
    // instead of being skipped.
    dynamic_cast<I_Attribute<QString>&>(*buffer.SetAttribute(name, AT_STRING)).SetValue(text);
}

void setText(I_Frame& frame, const std::string& name, const QString& text)
{
    dynamic_cast<I_Attribute<QString>&>(*frame.SetAttribute(name, AT_STRING)).SetValue(text);
}

// std::map iterates in key order, so the lists compared with this result are written sorted:
// "Cam1" before "FooBar" before "TS:x".
std::vector<std::string> keysOf(const std::map<std::string, I_AttributeBase*>& attributes)
{
    std::vector<std::string> keys;
    for (const auto& entry : attributes)
        keys.push_back(entry.first);
    return keys;
}

// A scalar is stored as text, so the number 5 reads back as the text "5" and not as a number. A
// list becomes a plane of one row whose data type follows the list's element type.
TEST(BufferAttributes, ScalarsBecomeTextsAndListsOneRowPlanes)
{
    auto buffer = bufferWithFrames(1);
    BufferAttributes view(*buffer);
    view.setAV("Gain", AttributeValue(5));
    auto* gain = buffer->GetAttribute("Gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->GetAttributeType(), AT_STRING);
    EXPECT_EQ(dynamic_cast<I_Attribute<QString>&>(*gain).GetValue(), QStringLiteral("5"));
    EXPECT_EQ(view.attributeValue("Gain"), AttributeValue(QStringLiteral("5")));

    // The elements would show a detour through a narrower type: 65535 does not fit a signed 16-bit
    // number, and 1e300 does not fit a float.
    const struct
    {
        AttributeValue list;
        E_DataType planeType;
    } cases[] = {
        {AttributeValue(std::vector<unsigned short>{1, 65535}), DT_WORD},
        {AttributeValue(std::vector<int>{-1, 2, 3}), DT_INT32},
        {AttributeValue(std::vector<float>{1.5f, -2.25f, 3.0f}), DT_FLOAT},
        {AttributeValue(std::vector<double>{0.1, 1e300}), DT_DOUBLE},
    };
    BufferAttributes frameView(*buffer->GetFrame(0));
    for (const auto& c : cases)
    {
        // The buffer view and the frame view use the same name, and each result is looked up in
        // that view's own target.
        for (BufferAttributes* v : {&view, &frameView})
        {
            v->setAV("List", c.list);
            // The pointer cast gives null both for a missing attribute and for one of another
            // kind, so the assertion below covers both.
            const auto* attribute = dynamic_cast<const I_AttributePlane*>(
                v == &view ? buffer->GetAttribute("List") : buffer->GetFrame(0)->GetAttribute("List"));
            ASSERT_NE(attribute, nullptr);
            EXPECT_EQ(attribute->GetPlane()->GetDataType(), c.planeType);
            EXPECT_EQ(attribute->GetPlane()->GetSizeX(), c.list.Count());
            EXPECT_EQ(attribute->GetPlane()->GetSizeY(), 1u);
            EXPECT_EQ(v->attributeValue("List"), c.list) << c.list.toStdString();
            // The attribute must go before the next case: an existing plane keeps its data type,
            // and the next list has a different one.
            v->remove("List");
        }
    }
}

// Writing to an existing name keeps the attribute's kind and plane type. A value that does not fit
// them is refused with a message naming the reason, and is not stored by replacing the attribute.
TEST(BufferAttributes, WritesIntoExistingAttributes)
{
    auto buffer = bufferWithFrames(1);
    BufferAttributes view(*buffer);
    buffer->CreateAttributePlane("Float", 3, 1, DT_FLOAT);
    buffer->CreateAttributePlane("Double", 3, 1, DT_DOUBLE);
    buffer->CreateAttributePlane("Rows", 2, 2, DT_DOUBLE);
    buffer->CreateAttributePlane("Bytes", 2, 1, DT_BYTE);
    buffer->CreateAttributePlane("Unsigned", 2, 1, DT_UINT32);
    setText(*buffer, "Text", QStringLiteral("t"));
    buffer->SetAttribute("Int", AT_INT32);
    buffer->SetAttribute("Scale", AT_SCALE);

    // The elements are doubles, so the float plane refuses them although 1 to 5 would fit a float
    // exactly. Five elements also differ from the three columns, which makes a resize visible
    // later on.
    const std::vector<double> five = {1, 2, 3, 4, 5};
    const struct
    {
        const char* name;
        AttributeValue value;
        const char* error;
    } failures[] = {
        {"Float", AttributeValue(five), "Cannot convert attribute value to plane's type."},
        {"Rows", AttributeValue(five), "Invalid plane y-size"},
        {"Double", AttributeValue(2.0), "Can't assign scalar attribute to AT_PLANE"},
        {"Text", AttributeValue(five), "Can't assign list attribute to AT_STRING"},
        {"Int", AttributeValue(1), "Can't assign to unsupported attribute types"},
        {"Scale", AttributeValue(five), "Can't assign to unsupported attribute types"},
        {"Bytes", AttributeValue(five), "Can't assign AttributeValue object to DT_BYTE plane."},
        {"Unsigned", AttributeValue(five), "Unsupported plane type"},
    };
    for (const auto& c : failures)
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { view.setAV(c.name, c.value); }), c.error) << c.name;
    // Two of the refused targets are read again to show that a failed write left them as they
    // were: the text is still "t" and the float plane still has three columns.
    EXPECT_EQ(view.attributeValue("Text"), AttributeValue(QStringLiteral("t")));
    EXPECT_EQ(dynamic_cast<I_AttributePlane&>(*buffer->GetAttribute("Float")).GetPlane()->GetSizeX(), 3u);

    // With a matching element type the length may change: the plane goes from three columns to
    // five.
    view.setAV("Double", AttributeValue(five));
    EXPECT_EQ(view.attributeValue("Double"), AttributeValue(five));
    EXPECT_EQ(dynamic_cast<I_AttributePlane&>(*buffer->GetAttribute("Double")).GetPlane()->GetSizeX(), 5u);
    // A text attribute takes a scalar as text, so 2.5 replaces "t" with "2.5".
    view.setAV("Text", AttributeValue(2.5));
    EXPECT_EQ(view.attributeValue("Text"), AttributeValue(QStringLiteral("2.5")));

    // An empty list into a plane with columns leaves a plane of no columns.
    view.setAV("Double", AttributeValue(std::vector<double>{}));
    EXPECT_EQ(dynamic_cast<I_AttributePlane&>(*buffer->GetAttribute("Double")).GetPlane()->GetSizeX(), 0u);
    EXPECT_EQ(view.attributeValue("Double"), AttributeValue(std::vector<double>{}));
    view.setAV("New", AttributeValue(std::vector<int>{}));
    EXPECT_EQ(view.attributeValue("New"), AttributeValue(std::vector<int>{}));
}

// Covers attributes made through the buffer API that a view would not write itself. Some read as
// null, one as an empty list, and others throw because their plane type has no list form.
TEST(BufferAttributes, ReadsWhatTheBufferModelHolds)
{
    auto buffer = bufferWithFrames(1);
    BufferAttributes view(*buffer);
    buffer->SetAttribute("Number", AT_DOUBLE);
    buffer->CreateAttributePlane("Rows", 2, 2, DT_INT32);
    buffer->CreateAttributePlane("Bytes", 2, 1, DT_BYTE);
    buffer->CreateAttributePlane("Rgb", 2, 1, DT_RGB);
    buffer->CreateAttributePlane("Unsigned", 2, 1, DT_UINT32);
    buffer->SetAttribute("Empty", AT_PLANE);

    // A null value does not mean the attribute is absent: "Number" reads as null and is still
    // contained. Use contains() to tell it from "Absent" further down.
    EXPECT_TRUE(view.attributeValue("Number").IsNull());
    EXPECT_TRUE(view.contains("Number"));
    EXPECT_TRUE(view.attributeValue("Empty").IsNull());
    // A plane of two rows reads as an empty list of its element type, not as its first row.
    EXPECT_EQ(view.attributeValue("Rows"), AttributeValue(std::vector<int>{}));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { view.attributeValue("Bytes"); }),
              "Can't create AttributeValue object from DT_BYTE plane.");
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { view.attributeValue("Rgb"); }),
              "Can't create AttributeValue object from DT_RGB plane.");
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { view.attributeValue("Unsigned"); }), "Unsupported plane type");
    EXPECT_TRUE(view.attributeValue("Absent").IsNull());

    // The planes whose reading throws are deleted first, because the full list carries a value for
    // each entry. "Empty", "Number" and "Rows" remain in key order, which puts "Number" at index
    // 1.
    buffer->DeleteAttribute("Bytes");
    buffer->DeleteAttribute("Rgb");
    buffer->DeleteAttribute("Unsigned");
    const std::vector<Attribute> list = view.toStdVector();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].name, "Number");
    EXPECT_TRUE(list[1].value.IsNull());
}

// An empty name is refused by all four operations. The comparison is exact, and the message from
// attributeValue ends in a full stop while the others do not.
TEST(BufferAttributes, EmptyNames)
{
    auto buffer = bufferWithFrames(1);
    BufferAttributes view(*buffer);
    EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>([&] { view.contains(""); }), "Empty name");
    EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>([&] { view.remove(""); }), "Empty name");
    EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>([&] { view.setAV("", AttributeValue(1)); }), "Empty name");
    EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>([&] { view.attributeValue(""); }), "Empty name.");
}

TEST(BufferAttributes, RemovalReachesFramesThroughPatternsOnly)
{
    auto buffer = bufferWithFrames(2);
    BufferAttributes view(*buffer);
    for (const char* name : {"Foo", "Foo.a", "Foo.a.b", "FooBar", "Cam1", "TS:x"})
        setText(*buffer, name, QStringLiteral("b"));
    for (const char* name : {"Foo.c", "FooBar", "Cam"})
        setText(*buffer->GetFrame(1), name, QStringLiteral("f"));

    // Writing a null value removes the attribute together with the names below it. "Foo", "Foo.a"
    // and "Foo.a.b" leave the buffer and "Foo.c" leaves the frame, while "FooBar" stays because no
    // dot follows "Foo".
    view.setAV("Foo", AttributeValue());
    EXPECT_EQ(keysOf(buffer->GetAttributes()), (std::vector<std::string>{"Cam1", "FooBar", "TS:x"}));
    EXPECT_EQ(keysOf(buffer->GetFrame(1)->GetAttributes()), (std::vector<std::string>{"Cam", "FooBar"}));

    // A name ending in a digit is the buffer attribute of that name, not an attribute
    // of the frame its digits would number.
    view.remove("Cam1");
    view.remove("TS:x");
    EXPECT_EQ(keysOf(buffer->GetAttributes()), (std::vector<std::string>{"FooBar"}));
    EXPECT_EQ(keysOf(buffer->GetFrame(1)->GetAttributes()), (std::vector<std::string>{"Cam", "FooBar"}));

    // The star matches without a dot, so "FooBar" now goes from the buffer and from the frame as
    // well.
    view.remove("Foo*");
    EXPECT_TRUE(buffer->GetAttributes().empty());
    EXPECT_EQ(keysOf(buffer->GetFrame(1)->GetAttributes()), (std::vector<std::string>{"Cam"}));

    // The same rules hold on a frame view: "A" takes "A.b" along but not "AB", and "C*" takes
    // "C1", "C2" and the "Cam" left from above.
    BufferAttributes frameView(*buffer->GetFrame(1));
    for (const char* name : {"A", "A.b", "AB", "C1", "C2"})
        setText(*buffer->GetFrame(1), name, QStringLiteral("f"));
    frameView.remove("A");
    frameView.remove("C*");
    EXPECT_EQ(keysOf(buffer->GetFrame(1)->GetAttributes()), (std::vector<std::string>{"AB"}));
}

// A typed scalar of the buffer does not count as an attribute here: the view is empty while it
// exists, and clear() removes "Gain" but leaves the scalar in place.
TEST(BufferAttributes, TypedScalarsAreNeitherListedNorCleared)
{
    auto buffer = bufferWithFrames(1);
    CreateTypedScalarGlobal(buffer.get(), "G", DT_DOUBLE, 2, 1, 1, 1);
    BufferAttributes view(*buffer);
    EXPECT_TRUE(view.isEmpty());
    EXPECT_TRUE(view.toStdVector().empty());
    view.setAV("Gain", AttributeValue(1));
    EXPECT_FALSE(view.isEmpty());
    view.clear();
    EXPECT_TRUE(view.isEmpty());
    EXPECT_TRUE(HasTypedScalarGlobal(buffer.get(), "G"));
    EXPECT_EQ(buffer->GetAttribute("Gain"), nullptr);

    BufferAttributes frameView(*buffer->GetFrame(0));
    // A plain text is hidden and kept in the same way once its name starts with "TS:". Removing
    // such a name explicitly does work, as the removal test shows with "TS:x".
    setText(*buffer->GetFrame(0), "TS:t", QStringLiteral("x"));
    setText(*buffer->GetFrame(0), "Other", QStringLiteral("x"));
    frameView.clear();
    EXPECT_EQ(keysOf(buffer->GetFrame(0)->GetAttributes()), (std::vector<std::string>{"TS:t"}));
    EXPECT_TRUE(frameView.isEmpty());
}

TEST(BufferAttributes, ClonesViewTheSameTarget)
{
    auto buffer = bufferWithFrames(1);
    BufferAttributes view(*buffer->GetFrame(0));
    // The clone is taken before the write and still sees it, so it refers to the frame and holds
    // no snapshot. Removal through the clone is seen by the first view in turn.
    const std::unique_ptr<DataObjects::Attributes> clone = view.clone();
    view.setAV("A", AttributeValue(std::vector<int>{1}));
    EXPECT_EQ(clone->attributeValue("A"), AttributeValue(std::vector<int>{1}));
    clone->remove("A");
    EXPECT_FALSE(view.contains("A"));
}

//! Replaces the plane creator of a type for the lifetime of the object.
class PlaneCreatorOverride
{
public:
    // The previous creator must be passed in, since it is not read from the factory. The old entry
    // is unregistered before the new one is registered for the same type.
    PlaneCreatorOverride(E_DataType type, C_PlaneFactory::Creator creator, C_PlaneFactory::Creator original)
        : m_type(type), m_original(original)
    {
        C_PlaneFactory::GetInstance()->UnregisterObject(type);
        C_PlaneFactory::GetInstance()->Register(type, creator);
    }
    // Runs on early returns and exceptions too. Without it, later tests in the same process would
    // get the replacement creator from the shared factory.
    ~PlaneCreatorOverride()
    {
        C_PlaneFactory::GetInstance()->UnregisterObject(m_type);
        C_PlaneFactory::GetInstance()->Register(m_type, m_original);
    }

private:
    E_DataType m_type;
    C_PlaneFactory::Creator m_original;
};

// Plays a factory that cannot deliver a plane, whatever the parameters.
I_PlaneBase* noPlane(const C_PlaneBaseParam&)
{
    return nullptr;
}

// The creator put back after the override. Consecutive plane memory takes precedence over a raw
// pointer, and with neither given the plane is built from its size alone.
I_PlaneBase* doublePlane(const C_PlaneBaseParam& param)
{
    if (param.consecutivePlaneMemory.IsSet())
        return new C_Plane<double>(param.sizeX, param.sizeY, param.consecutivePlaneMemory);
    if (param.planeMemory != nullptr)
        return new C_Plane<double>(param.sizeX, param.sizeY, static_cast<double*>(param.planeMemory));
    return new C_Plane<double>(param.sizeX, param.sizeY);
}

TEST(BufferAttributes, NoPlaneFromTheFactoryLeavesNoAttribute)
{
    auto buffer = bufferWithFrames(1);
    BufferAttributes view(*buffer);
    // Written before the override, because this plane still needs the working creator.
    view.setAV("Old", AttributeValue(std::vector<double>{1, 2}));
    const PlaneCreatorOverride failing(DT_DOUBLE, &noPlane, &doublePlane);
    // Asks only that an exception with a message was thrown; its text is not compared.
    EXPECT_TRUE(thrownMessage<RTE::Exception>([&] { view.setAV("New", AttributeValue(std::vector<double>{1})); }));
    EXPECT_FALSE(view.contains("New"));
    // One element instead of two needs a new plane. When the factory gives none, the old plane
    // with 1 and 2 must still be there.
    EXPECT_TRUE(thrownMessage<RTE::Exception>([&] { view.setAV("Old", AttributeValue(std::vector<double>{1})); }));
    EXPECT_EQ(view.attributeValue("Old"), AttributeValue(std::vector<double>{1, 2}));
}
} // namespace
