/*
 * Checks how a recorded frame turns encoded bytes into an image through its decoder and
 * transformer chain, and how it refuses input that does not fit. The encoded bytes follow a simple
 * formula, so the expected results can be written down or computed by running decoder and chain
 * directly. Probe sits in the chain as a step that changes nothing but records the array it was
 * given and the number of attribute updates. Its records are static and outlive a test, so a test
 * that counts must reset the counter first. Collect receives the bytes a frame writes.
 */
#include "Core/DataObjects/RecordedFrame.h"

#include "Core/Common/Exception.h"
#include "Core/Common/UnmanagedMemory.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"
#include "Core/DataObjects/FrameProcessingAttributes.h"
#include "Core/DataObjects/GeometryTransformers.h"
#include "Core/DataObjects/Mask.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <cstring>
#include <functional>
#include <vector>

using namespace DataObjects;
using namespace DataObjects::FrameDecoder;

namespace
{
// Encoded bytes owned by the test's block.
class Bytes : public RTE::MemoryBlock
{
public:
    explicit Bytes(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes)) {}
    // get() is const but has to return a writable pointer, hence the cast; the vector itself is
    // not const.
    void* get() const override { return const_cast<unsigned char*>(m_bytes.data()); }
    std::uint64_t size() const override { return m_bytes.size(); }
    // Nothing to do here: the vector frees the bytes when the block is destroyed.
    void release() override {}

private:
    std::vector<unsigned char> m_bytes;
};

// Byte i is first + 7 * i, cut to eight bits: bytes(6, 1) holds 1, 8, 15, 22, 29, 36, and with
// first = 0 byte 37 wraps from 259 to 3.
std::unique_ptr<RTE::MemoryBlock> bytes(std::size_t count, unsigned char first = 0)
{
    std::vector<unsigned char> data(count);
    for (std::size_t i = 0; i < count; ++i)
        data[i] = static_cast<unsigned char>(first + 7 * i);
    return std::make_unique<Bytes>(std::move(data));
}

// A step that keeps the frame as it is, remembers its array, and may claim another size.
class Probe : public FrameTransformer
{
public:
    // A default QSize is -1 x -1 and not valid, which makes the probe report the size it was
    // given. A valid size is reported instead, while the frame data stay as they are.
    explicit Probe(QSize claimed = QSize()) : m_claimed(claimed) {}
    QSize transformed(const QSize& size) const override { return m_claimed.isValid() ? m_claimed : size; }
    FrameData transformed(FrameData&& frame) const override
    {
        // The address is noted before the frame is moved on, so a test can compare it with the
        // array in the finished image.
        seen = frame.data();
        return std::move(frame);
    }
    void update(Attributes&) const override { ++updates; }
    QString id() const override { return QStringLiteral("probe"); }
    QVersionNumber minimalZentuVersion() const override { return QVersionNumber(1); }
    QString label() const override { return QStringLiteral("Probe"); }
    Category category() const override { return Offset; }
    void store(const QString&) const override {}
    void load(const QString&) override {}
    std::unique_ptr<FrameTransformer> clone() const override { return std::make_unique<Probe>(*this); }

    // Static, so that clones of a probe and the test share one record. The pointer is meant for
    // comparing only, as the array belongs to the frame that passed through.
    static inline const std::uint16_t* seen = nullptr;
    static inline int updates = 0;
    QSize m_claimed;
};

class Collect : public RecordedFrameWriter
{
public:
    void write(const RTE::MemoryBlock& data) override
    {
        const auto* start = static_cast<const unsigned char*>(data.get());
        // assign() replaces the earlier content, so one Collect can take several writes in a row.
        written.assign(start, start + data.size());
    }
    std::vector<unsigned char> written;
};

// Passes only if the call throws E, or a class derived from it, with exactly this message. An
// exception of another kind leaves the function and fails the test.
template <typename E>
void expectMessage(const std::function<void()>& call, const QString& message)
{
    try
    {
        call();
        ADD_FAILURE() << "no exception, expected " << message.toStdString();
    }
    catch (const E& e)
    {
        EXPECT_EQ(e.message().toStdString(), message.toStdString());
    }
}

TEST(RecordedFrameTest, ConstructionChecks)
{
    const FrameTransformerChain chain;
    struct Case
    {
        QSize size;
        std::size_t bytes;
        bool data;
        bool decoder;
        QString message;
        // Selects the expected exception: LogicError if true, InvalidArgumentError if false.
        bool logic;
    };
    // Raw8 needs one byte per pixel, 640 * 480 = 307200, so the first two cases are one byte short
    // and one byte over. Zero bytes do match 0 x 480, which leaves the empty size as the reason
    // for refusal. A negative width has a message of its own.
    const std::vector<Case> cases = {
        {QSize(640, 480), 307199, true, true, "Size of encoded data is 307199 bytes, but decoder requires 307200 bytes",
         true},
        {QSize(640, 480), 307201, true, true, "Size of encoded data is 307201 bytes, but decoder requires 307200 bytes",
         true},
        {QSize(0, 480), 0, true, true, "Frame size is invalid", false},
        {QSize(-1, 480), 1, true, true, "Invalid frame size", false},
        {QSize(4, 4), 16, false, true, "No data provided for recorded frame", false},
        {QSize(4, 4), 16, true, false, "Frame decoder is null", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message.toStdString());
        // Block and decoder are handed over to the frame, so each call makes new ones.
        auto make = [&] {
            RecordedFrame(c.size, c.data ? bytes(c.bytes) : nullptr, c.decoder ? std::make_unique<Raw8>() : nullptr,
                          chain);
        };
        if (c.logic)
            expectMessage<RTE::LogicError>(make, c.message);
        else
            expectMessage<RTE::InvalidArgumentError>(make, c.message);
    }
    EXPECT_NO_THROW(RecordedFrame(QSize(640, 480), bytes(307200), std::make_unique<Raw8>(), chain));
}

TEST(RecordedFrameTest, GetTakesTheDecodedArrayOverAndAppliesTheChain)
{
    const QSize size(6, 4);
    const FrameTransformerChain chain =
        FrameTransformerChain().with(std::make_unique<Probe>()).with(std::make_unique<RotateCw90>());
    // Mono12p packs 12 bits per pixel: 6 * 4 = 24 pixels take 288 bits, or 36 bytes.
    RecordedFrame frame(size, bytes(36, 3), std::make_unique<Mono12p>(), chain);
    frame.attributes().setValue("Camera", std::string("one"));
    const Hn::LinearScale x(0.5, 2, QStringLiteral("mm"), QStringLiteral("x"));
    const Hn::LinearScale i(3, 0, QStringLiteral("e"), QStringLiteral("light"));
    frame.setXScale(x);
    frame.setIScale(i);
    // size() already includes the quarter turn, before anything has been decoded.
    EXPECT_EQ(frame.size(), QSize(4, 6));
    EXPECT_EQ(frame.untransformedSize(), size);

    const auto image = frame.get();
    ASSERT_TRUE(image);
    // Decoding and the chain by hand.
    std::vector<unsigned char> encoded(36);
    // The same bytes as bytes(36, 3) above.
    for (std::size_t k = 0; k < encoded.size(); ++k)
        encoded[k] = static_cast<unsigned char>(3 + 7 * k);
    const FrameData expected =
        chain.transformed(Mono12p().decode(Hn::span<const unsigned char>(encoded.data(), encoded.size()), size));
    ASSERT_EQ(image->GetWidth(), 4u);
    ASSERT_EQ(image->GetHeight(), 6u);
    EXPECT_TRUE(std::equal(expected.cbegin(), expected.cend(), image->GetRawPointer()));
    EXPECT_FALSE(image->IsMaskSpawned());
    EXPECT_EQ(image->GetAttributes().attributeValue("Camera").value<std::string>(), "one");
    EXPECT_EQ(image->GetScaleX(), x);
    EXPECT_EQ(image->GetScaleI(), i);
    // No Y scale was set, so the image has the preset one.
    EXPECT_EQ(image->GetScaleY(), Hn::LinearScale(Hn::ScalePreset::Y));

    // With only the probe, the image holds the very array the chain saw.
    RecordedFrame plain(size, bytes(36, 3), std::make_unique<Mono12p>(),
                        FrameTransformerChain().with(std::make_unique<Probe>()));
    const auto same = plain.get();
    // Equal addresses show that the array was taken over, not copied. The earlier runs set
    // Probe::seen too, so this relies on plain.get() being the latest.
    EXPECT_EQ(same->GetRawPointer(), Probe::seen);
    EXPECT_TRUE(same->GetMask().GetRawPointer() != nullptr);
}

TEST(RecordedFrameTest, ChainThatMisjudgesItsSizeIsRefused)
{
    // The probe predicts 2 x 2 but passes the 4 x 2 frame on. Construction accepts this; the
    // mismatch is reported by get(), once there is a transformed frame to measure.
    RecordedFrame frame(QSize(4, 2), bytes(8), std::make_unique<Raw8>(),
                        FrameTransformerChain().with(std::make_unique<Probe>(QSize(2, 2))));
    expectMessage<RTE::LogicError>([&] { frame.get(); },
                                   QStringLiteral("Transformed frame has size 4 x 2, but the chain predicts 2 x 2"));
}

TEST(RecordedFrameTest, WriteAndRead)
{
    RecordedFrame frame(QSize(3, 2), bytes(6, 1), std::make_unique<Raw8>(),
                        FrameTransformerChain().with(std::make_unique<RotateCw90>()));
    Collect writer;
    frame.write(writer);
    // The encoded bytes come out in their original order; the rotation applies to the decoded
    // image only.
    EXPECT_EQ(writer.written, (std::vector<unsigned char>{1, 8, 15, 22, 29, 36}));

    QByteArray content("\x09\x08\x07\x06\x05\x04\x03", 7);
    QBuffer device(&content);
    expectMessage<RTE::InvalidArgumentError>([&] { frame.read(device, 6); }, QStringLiteral("Device is not open"));
    device.open(QIODevice::ReadOnly);
    // A wrong byte count is refused before anything is read, so the device stays at position 0.
    expectMessage<RTE::LogicError>([&] { frame.read(device, 5); },
                                   QStringLiteral("Internal frame size is 6 byte, but got 5"));
    EXPECT_EQ(device.pos(), 0);
    device.seek(3);
    // Four bytes left: the frame keeps its data.
    expectMessage<RTE::VerificationFailed>([&] { frame.read(device, 6); },
                                           QStringLiteral("Could not read all frame data"));
    frame.write(writer);
    EXPECT_EQ(writer.written, (std::vector<unsigned char>{1, 8, 15, 22, 29, 36}));

    // From position 1 exactly six of the seven bytes are left, just enough for the frame.
    device.seek(1);
    frame.read(device, 6);
    frame.write(writer);
    EXPECT_EQ(writer.written, (std::vector<unsigned char>{8, 7, 6, 5, 4, 3}));
    // The chain still applies to the new data: 3 x 2 becomes 2 x 3.
    const auto image = frame.get();
    EXPECT_EQ(image->GetWidth(), 2u);
    EXPECT_EQ(image->GetHeight(), 3u);
}

TEST(RecordedFrameTest, DecoderConfigurationAndFinalize)
{
    // Four pixels of 10 bits are 40 bits, hence five bytes.
    RecordedFrame frame(QSize(4, 1), bytes(5), std::make_unique<Mono10p>(),
                        FrameTransformerChain().with(std::make_unique<RotateCw90>()));
    EXPECT_EQ(frame.decoderConfiguration(), DecoderConfiguration(Mono10p()));
    EXPECT_EQ(frame.transformerChain().transformed(QSize(4, 1)), QSize(1, 4));

    RecordedFrame probed(QSize(4, 1), bytes(5), std::make_unique<Mono10p>(),
                         FrameTransformerChain().with(std::make_unique<Probe>()));
    Probe::updates = 0;
    // Without the "Acq.AttributesTransformed" attribute finalize() neither updates nor adds
    // anything.
    probed.finalize();
    EXPECT_EQ(Probe::updates, 0);
    EXPECT_TRUE(probed.attributes().isEmpty());
    // The value 0 marks the update as still to be done. The first finalize() runs it and changes
    // the mark, so the second one leaves the count at 1.
    probed.attributes().setValue("Acq.AttributesTransformed", 0);
    probed.finalize();
    EXPECT_EQ(Probe::updates, 1);
    EXPECT_TRUE(attributesTransformed(probed.attributes()));
    probed.finalize();
    EXPECT_EQ(Probe::updates, 1);

    // An empty block with InvalidDecoder can be constructed; only asking for its configuration
    // throws.
    RecordedFrame invalid(QSize(4, 1), std::make_unique<Bytes>(std::vector<unsigned char>{}),
                          std::make_unique<InvalidDecoder>(), FrameTransformerChain());
    expectMessage<RTE::InvalidArgumentError>([&] { invalid.decoderConfiguration(); },
                                             QStringLiteral("Frame decoder ID is empty"));
}
} // namespace
