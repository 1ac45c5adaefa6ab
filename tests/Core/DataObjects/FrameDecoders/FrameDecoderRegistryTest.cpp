/*
 * Checks the registry that maps decoder ids to prototypes and hands out new decoders from them.
 * The shared instance behind frameDecoders() is only queried here, for the built-in decoders and
 * for ids it must not know. Registering and deregistering is done on a local FrameDecoders object
 * with small decoder classes defined below, so the shared one stays unchanged for other tests. The
 * last test covers InvalidDecoder, which stands for a device without frame data and is not
 * registered.
 */
#include "Core/DataObjects/FrameDecoders/FrameDecoder.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"

#include "Core/Common/UnmanagedMemory.h"
#include "tests/Core/DataObjects/FrameDecoders/FrameDecoderTestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace DataObjects;
using namespace DataObjects::FrameDecoder;
using FrameDecoderTest::expectThrowMessage;

namespace
{
// A decoder of its own, to register and deregister without touching the built-in ones.
class TestDecoder : public FrameDecoderCommon
{
public:
    using FrameDecoderCommon::decode;
    using FrameDecoderCommon::encodedSize;
    // Overriding one overload hides the inherited ones of the same name, so the using declarations
    // above bring them back. One byte per pixel gives a result that is easy to recognise later: 5
    // pixels, 5 bytes.
    std::uint64_t encodedSize(const unsigned long& pixelCount) const override { return pixelCount; }
    void decode(Hn::span<const unsigned char>, const RTE::MemoryBlock&) const override {}
    QString id() const override { return QStringLiteral("test-decoder"); }
    QString label() const override { return QStringLiteral("Test decoder"); }
    QVersionNumber minimalZentuVersion() const override { return QVersionNumber(1); }
    std::unique_ptr<I_FrameDecoder> clone() const override { return std::make_unique<TestDecoder>(); }
};

// Another class with a built-in id.
class SecondMono12p : public TestDecoder
{
public:
    // The id clashes with Mono12p while the label differs, so a test can see which of the two the
    // registry holds.
    QString id() const override { return QStringLiteral("mono-12p"); }
    QString label() const override { return QStringLiteral("Second Mono12p"); }
};

struct BuiltIn
{
    const char* id;
    const char* label;
    QVersionNumber version;
};

// The values each registered decoder must report. They are also what a DecoderConfiguration saves,
// so a change to one of them changes the files written. Rgb24 is left out because it is not
// registered.
const std::vector<BuiltIn> builtIns = {
    {"mono-10p", "Mono10p to 16 bit", QVersionNumber(10, 2, 0)},
    {"mono-10pmsb", "Mono10pmsb to 16 bit", QVersionNumber(10, 2, 0)},
    {"mono-12p", "Mono12p to 16 bit", QVersionNumber(10, 2, 0)},
    {"mono-12packed", "Mono12packed to 16 bit", QVersionNumber(10, 2, 0)},
    {"mono-12pmsb", "Mono12pmsb to 16 bit", QVersionNumber(10, 2, 0)},
    {"raw-16-bit", "Raw 16 bit", QVersionNumber(10, 0, 3)},
    {"raw-8-bit", "8 to 16 bit", QVersionNumber(10, 2, 0)},
};

TEST(FrameDecoderRegistryTest, BuiltInDecodersAreRegisteredAtLoad)
{
    for (const BuiltIn& b : builtIns)
    {
        SCOPED_TRACE(b.id);
        const QString id = QString::fromLatin1(b.id);
        // Nothing in this test registers a decoder; the entries must exist before it starts.
        ASSERT_TRUE(frameDecoders().exists(id));
        auto first = frameDecoders().create(id);
        auto second = frameDecoders().create(id);
        ASSERT_TRUE(first.has_value() && *first);
        ASSERT_TRUE(second.has_value() && *second);
        // Each create() gives a separate object, so callers do not share a decoder.
        EXPECT_NE(first->get(), second->get());
        EXPECT_EQ((*first)->id(), id);
        EXPECT_EQ((*first)->label(), QString::fromLatin1(b.label));
        EXPECT_EQ((*first)->minimalZentuVersion(), b.version);
        const auto clone = (*first)->clone();
        EXPECT_EQ(clone->id(), id);
        EXPECT_NE(clone.get(), first->get());
    }
}

TEST(FrameDecoderRegistryTest, UnknownIdsAreNotFound)
{
    // Ids match exactly: other case, a trailing space or only the beginning of an id finds
    // nothing, and a null or empty id is simply unknown rather than an error.
    for (const QString& id : {QStringLiteral("rgb-24"), QString(), QStringLiteral(""), QStringLiteral("MONO-12P"),
                              QStringLiteral("Mono-12p"), QStringLiteral("mono-12p "), QStringLiteral("mono")})
    {
        SCOPED_TRACE(id.toStdString());
        EXPECT_FALSE(frameDecoders().exists(id));
        EXPECT_FALSE(frameDecoders().create(id).has_value());
    }
    EXPECT_EQ(Rgb24().id(), QStringLiteral("rgb-24"));
}

TEST(FrameDecoderRegistryTest, RegisterAndDeregister)
{
    // A new registry starts empty, so even the built-in raw-16-bit is unknown to it.
    FrameDecoders registry;
    expectThrowMessage<RTE::InvalidArgumentError>([&] { registry.deregisterDecoder(QString()); },
                                                  QStringLiteral("ID must not be empty"));
    expectThrowMessage<RTE::InvalidArgumentError>(
        [&] { registry.deregisterDecoder(QStringLiteral("raw-16-bit")); },
        QStringLiteral("No frame decoder with id 'raw-16-bit' has been registered"));

    // Success returns 0; a refused registration is reported by an exception instead. TestDecoder
    // is registered between two others so that its later removal can be seen to spare both
    // neighbours.
    EXPECT_EQ(registry.registerDecoder<Mono12p>(), 0);
    EXPECT_EQ(registry.registerDecoder<TestDecoder>(), 0);
    EXPECT_EQ(registry.registerDecoder<Raw16>(), 0);
    expectThrowMessage<RTE::InvalidArgumentError>([&] { registry.registerDecoder<SecondMono12p>(); },
                                                  QStringLiteral("Frame decoder 'Second Mono12p' is already "
                                                                 "registered (id: mono-12p"));
    // Nothing was added: the prototype found is still the first.
    EXPECT_EQ((*registry.create(QStringLiteral("mono-12p")))->label(), QStringLiteral("Mono12p to 16 bit"));

    // Created before the entry is removed, to show that a decoder does not depend on its registry
    // entry.
    auto kept = registry.create(QStringLiteral("test-decoder"));
    registry.deregisterDecoder(QStringLiteral("test-decoder"));
    EXPECT_FALSE(registry.exists(QStringLiteral("test-decoder")));
    EXPECT_TRUE(registry.exists(QStringLiteral("mono-12p")));
    EXPECT_TRUE(registry.exists(QStringLiteral("raw-16-bit")));
    // A decoder handed out before stays usable.
    EXPECT_EQ((*kept)->encodedSize(5ul), 5u);
    expectThrowMessage<RTE::InvalidArgumentError>(
        [&] { registry.deregisterDecoder(QStringLiteral("test-decoder")); },
        QStringLiteral("No frame decoder with id 'test-decoder' has been registered"));
    // Deregistering frees the id, so the same class can be registered again.
    EXPECT_EQ(registry.registerDecoder<TestDecoder>(), 0);
    EXPECT_TRUE(registry.exists(QStringLiteral("test-decoder")));
}

TEST(FrameDecoderRegistryTest, InvalidDecoder)
{
    const InvalidDecoder decoder;
    EXPECT_TRUE(decoder.id().isNull());
    EXPECT_EQ(decoder.label(), QStringLiteral("INVALID"));
    EXPECT_EQ(decoder.minimalZentuVersion(), QVersionNumber(10, 2, 0));
    EXPECT_EQ(decoder.threadCount(), 2);
    // The real decoders refuse 0 pixels, but here every count gives 0 bytes without an exception.
    for (unsigned long n : {0ul, 1ul, 7ul, 1000000ul})
        EXPECT_EQ(decoder.encodedSize(n), 0u);
    EXPECT_EQ(decoder.encodedSize(QSize(640, 480)), 0u);
    EXPECT_EQ(decoder.encodedSize(QSize(0, 0)), 0u);
    const unsigned char byte = 0;
    std::uint16_t pixel = 0;
    // Source and destination are both usable, one byte and one 16-bit pixel, so the exception can
    // only come from the decoder having no data to offer, not from a check of the arguments.
    RTE::UnmanagedMemory block(&pixel, 2);
    expectThrowMessage<RTE::LogicError>([&] { decoder.decode(Hn::span<const unsigned char>(&byte, 1), block); },
                                        QStringLiteral("The associated device does not provide frame data"));
    // The clone lives until the end of the full expression, long enough for the cast to look at
    // it.
    EXPECT_NE(dynamic_cast<InvalidDecoder*>(decoder.clone().get()), nullptr);
    EXPECT_FALSE(frameDecoders().exists(decoder.id()));
}
} // namespace
