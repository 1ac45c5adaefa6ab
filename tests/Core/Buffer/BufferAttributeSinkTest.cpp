/*
 * Checks how attribute sinks write arrays and texts onto a frame or a buffer, and how registered
 * system attributes reach a buffer. Each test builds a small buffer, writes through a sink or the
 * registry, then reads the result back from the buffer itself, so a sink's own view is never the
 * proof. Failures are checked twice: by the message or type of the exception and, where an
 * attribute existed before, by that attribute still being there. The system attribute test also
 * depends on a registry outside the buffer, which it clears before and after its work.
 */
#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributeSink.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/SystemAttributes.h"
#include "Core/Common/ThrownMessage.h"
#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace BufferApi;
using TestSupport::thrownMessage;

namespace
{
using FrameSink = Private::C_AttributeSink<C_FrameAttributes, I_Frame>;
using BufferSink = Private::C_AttributeSink<C_BufferAttributes, I_Buffer>;

// Owns a buffer with two word frames, so frame indices 0 and 1 exist and a key ending in 7 has no
// target.
struct Fixture
{
    Fixture() : buffer(CreateBuffer())
    {
        buffer->CreateFrameImage(2, 2, 1, DT_WORD);
        buffer->CreateFrameImage(2, 2, 1, DT_WORD);
    }
    // The reference points into the buffer, so it must not outlive the fixture.
    I_Frame& frame(unsigned int i) const { return *buffer->GetFrame(i); }

    std::unique_ptr<I_Buffer> buffer;
};

//! The values of an array attribute read back as doubles, with its element type.
std::vector<double> arrayOf(I_AttributeBase* attribute, E_DataType& type)
{
    // Anything but a plane with exactly one row gives an empty vector and leaves type untouched,
    // so a caller must set type first.
    const auto* plane = dynamic_cast<I_AttributePlane*>(attribute);
    if (plane == nullptr || plane->GetPlane() == nullptr || plane->GetPlane()->GetSizeY() != 1)
        return {};
    type = plane->GetPlane()->GetDataType();
    std::vector<double> values;
    for (unsigned int i = 0; i < plane->GetPlane()->GetSizeX(); ++i)
        values.push_back(plane->GetPlane()->GetPixelDouble(i, 0));
    return values;
}

TEST(AttributeSinks, ArraysOfEveryElementType)
{
    Fixture f;
    FrameSink sink(f.frame(0));
    // The values sit where a wrong element type would show: 65535 read as a signed 16-bit number
    // would be -1, and 1e300 does not fit a float.
    const unsigned short words[] = {1, 65535};
    const int ints[] = {-5, 7, 9};
    const float floats[] = {0.5f};
    const double doubles[] = {1e300, -2.5, 0, 4};
    struct Case
    {
        const char* name;
        // A count of 0 goes along with a null pointer, so one closure drives both the successful
        // and the failing call.
        std::function<void(const QString&, unsigned long)> add;
        E_DataType type;
        std::vector<double> values;
        QString typeName;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"Words", [&](const QString& n, unsigned long c) { sink.AddArray(n, c, c ? words : nullptr); }, DT_WORD, {1, 65535}, "word"},
        {"Ints", [&](const QString& n, unsigned long c) { sink.AddArray(n, c, c ? ints : nullptr); }, DT_INT32, {-5, 7, 9}, "int32"},
        {"Floats", [&](const QString& n, unsigned long c) { sink.AddArray(n, c, c ? floats : nullptr); }, DT_FLOAT, {0.5}, "float"},
        {"Doubles", [&](const QString& n, unsigned long c) { sink.AddArray(n, c, c ? doubles : nullptr); }, DT_DOUBLE, {1e300, -2.5, 0, 4}, "double"},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A text attribute of the name is replaced by the array.
        ASSERT_TRUE(C_FrameAttributes(&f.frame(0)).SetString(c.name, QStringLiteral("old")));
        c.add(QString::fromLatin1(c.name), c.values.size());
        // Declared outside the checks because the second read after the failed call fills it
        // again.
        E_DataType type = DT_UNKNOWN;
        EXPECT_EQ(arrayOf(f.frame(0).GetAttribute(c.name), type), c.values);
        EXPECT_EQ(type, c.type);

        // A failing array leaves the attribute there as it was.
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { c.add(QString::fromLatin1(c.name), 0); }),
                  QStringLiteral("Can't create the %1 array attribute.").arg(c.typeName));
        EXPECT_EQ(arrayOf(f.frame(0).GetAttribute(c.name), type), c.values);
    }
    // Counts beyond the 32-bit plane width are refused, the old attribute kept.
    EXPECT_EQ(
        thrownMessage<RTE::VerificationFailed>([&] { sink.AddArray(QStringLiteral("Ints"), 4294967296ul, ints); }),
        QStringLiteral("Can't create the int32 array attribute."));
    // The refused count is 2 to the power of 32, which would become 0 if cut to 32 bits. The three
    // values written in the loop must have survived.
    E_DataType type = DT_UNKNOWN;
    EXPECT_EQ(arrayOf(f.frame(0).GetAttribute("Ints"), type), (std::vector<double>{-5, 7, 9}));
    // An empty name is refused even though count and data are valid.
    EXPECT_THROW(sink.AddArray(QString(), 2, words), RTE::VerificationFailed);
    // The sink was bound to frame 0, so nothing may have leaked to its neighbour.
    EXPECT_EQ(f.frame(1).GetAttributes().size(), 0u);
}

TEST(AttributeSinks, TextsReplaceWhateverWasThere)
{
    Fixture f;
    FrameSink frameSink(&f.frame(1));
    const double doubles[] = {1, 2};
    // The array comes first so that the text has to replace an attribute of another kind.
    frameSink.AddArray(QStringLiteral("Gain"), 2, doubles);
    frameSink.Add(QStringLiteral("Gain"), QStringLiteral("high"));
    EXPECT_EQ(C_FrameAttributes(&f.frame(1)).GetString("Gain"), QStringLiteral("high"));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { frameSink.Add(QString(), QStringLiteral("x")); }),
              QStringLiteral("Can't add/create the string attribute."));
    // Names are taken as Latin-1, cut at a zero character.
    frameSink.Add(QStringLiteral("Gr\u00fc\u00dfe \u4e2d") + QChar(0) + QStringLiteral("rest"), QStringLiteral("v"));
    // The umlaut and the sharp s keep their Latin-1 bytes, the Chinese character becomes a
    // question mark and the text after the zero is dropped. The literal is split because the e
    // would otherwise be read as a further hex digit of the escape before it.
    EXPECT_NE(f.frame(1).GetAttribute("Gr\xfc\xdf"
                                      "e ?"),
              nullptr);

    // The buffer sink places names that end in a frame index on that frame.
    BufferSink bufferSink(*f.buffer);
    bufferSink.Add(QStringLiteral("Title"), QStringLiteral("run"));
    // The trailing 1 is taken off the name: the text ends up as Exposure on frame 1.
    bufferSink.Add(QStringLiteral("Exposure1"), QStringLiteral("5 ms"));
    const unsigned short words[] = {3};
    bufferSink.AddArray(QStringLiteral("Counts0"), 1, words);
    EXPECT_EQ(C_BufferAttributes(f.buffer.get()).GetString("Title"), QStringLiteral("run"));
    EXPECT_EQ(C_FrameAttributes(&f.frame(1)).GetString("Exposure"), QStringLiteral("5 ms"));
    E_DataType type = DT_UNKNOWN;
    EXPECT_EQ(arrayOf(f.frame(0).GetAttribute("Counts"), type), std::vector<double>{3});
    // Index 7 is beyond the two frames. The call throws instead of falling back to a buffer
    // attribute named Counts7.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { bufferSink.AddArray(QStringLiteral("Counts7"), 1, words); }),
              QStringLiteral("Can't create the word array attribute."));
    EXPECT_EQ(
        thrownMessage<RTE::VerificationFailed>([&] { bufferSink.Add(QStringLiteral("Title7"), QStringLiteral("x")); }),
        QStringLiteral("Can't add/create the string attribute."));
    // The cast selects the double overload, which a bare nullptr could not do. The failed array
    // must not cost the buffer its existing Title text.
    EXPECT_THROW(bufferSink.AddArray(QStringLiteral("Title"), 1, static_cast<const double*>(nullptr)),
                 RTE::VerificationFailed);
    EXPECT_EQ(C_BufferAttributes(f.buffer.get()).GetString("Title"), QStringLiteral("run"));
}

TEST(AttributeSinks, SystemAttributesGoOntoTheBuffer)
{
    namespace System = SetApi::SystemAttributes;
    // Registrations left by another test in the same process would otherwise show up in the
    // emptiness check below.
    System::Tests::ClearRegistry();
    Fixture f;
    SystemAttributes::ApplyToBuffer(*f.buffer);
    EXPECT_TRUE(f.buffer->GetAttributes().empty());

    System::Register(QStringLiteral("SinkTestA"), QStringLiteral("1"));
    System::Register(System::Worker, QStringLiteral("node\u00e9"));
    SystemAttributes::ApplyToBuffer(*f.buffer);
    // The facade is built once and reused after later changes: it reads through to the buffer and
    // keeps no snapshot.
    const C_BufferAttributes attributes(f.buffer.get());
    EXPECT_EQ(attributes.GetString("SinkTestA"), QStringLiteral("1"));
    EXPECT_EQ(attributes.GetString("ProcessedByHost"), QStringLiteral("node\u00e9"));

    System::Deactivate(QStringLiteral("SinkTestA"));
    System::Register(QStringLiteral("SinkTestB"), QStringLiteral("2"));
    // The first apply left the value 1 here. A different text makes both a rewrite and a removal
    // by the next apply visible.
    C_BufferAttributes(f.buffer.get()).SetString("SinkTestA", QStringLiteral("kept"));
    SystemAttributes::ApplyToBuffer(*f.buffer);
    EXPECT_EQ(attributes.GetString("SinkTestA"), QStringLiteral("kept")) << "deactivated: neither written nor removed";
    EXPECT_EQ(attributes.GetString("SinkTestB"), QStringLiteral("2"));
    // SinkTestA, ProcessedByHost and SinkTestB.
    EXPECT_EQ(f.buffer->GetAttributes().size(), 3u);
    System::Tests::ClearRegistry();
}
} // namespace
