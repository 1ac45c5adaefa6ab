/*
 * Checks the two forms a recorded image can take: a wrapped image buffer, or a list of recorded
 * frames that are decoded on request. Frame count, scales and get() work for both, whereas
 * appending and access to encoded bytes, decoder and chain need recorded frames, and write() needs
 * a wrapped buffer. The tests fill frames with rising byte values, so a pixel or byte tells which
 * frame it came from. KeepBuffer and KeepBytes stand in for the writers and keep what they are
 * handed.
 */
#include "Core/DataObjects/RecordedImage.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"
#include "Core/DataObjects/GeometryTransformers.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageVolume.h"

#include <gtest/gtest.h>

#include <QMetaType>
#include <QVariant>

#include <functional>
#include <vector>

using namespace DataObjects;
using namespace DataObjects::FrameDecoder;

namespace
{
class Bytes : public RTE::MemoryBlock
{
public:
    explicit Bytes(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes)) {}
    // The cast gives the writable pointer the interface asks for from a const method; the block
    // still owns the bytes.
    void* get() const override { return const_cast<unsigned char*>(m_bytes.data()); }
    std::uint64_t size() const override { return m_bytes.size(); }
    void release() override {}

private:
    std::vector<unsigned char> m_bytes;
};

// Byte i is first + i, with one byte per pixel as Raw8 requires. The size is the one before the
// chain: a 3 x 2 frame with first = 10 holds 10 to 15.
std::unique_ptr<RecordedFrame> rawFrame(const QSize& size, unsigned char first, const FrameTransformerChain& chain)
{
    std::vector<unsigned char> data(std::size_t(size.width() * size.height()));
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(first + i);
    return std::make_unique<RecordedFrame>(size, std::make_unique<Bytes>(std::move(data)), std::make_unique<Raw8>(),
                                           chain);
}

// The message must match exactly and the exception must be an E; one of another kind passes
// through and fails the test.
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

class KeepBuffer : public ImageBufferWriter
{
public:
    // Only the address is kept, so it may be used no longer than the image that passed the buffer
    // lives.
    void write(const ImageBufferVariant& buffer) override { seen = &buffer; }
    const ImageBufferVariant* seen = nullptr;
};

class KeepBytes : public RecordedFrameWriter
{
public:
    void write(const RTE::MemoryBlock& data) override
    {
        const auto* start = static_cast<const unsigned char*>(data.get());
        // The bytes are copied, so they stay usable whatever happens to the frame's block.
        bytes.assign(start, start + data.size());
    }
    std::vector<unsigned char> bytes;
};

TEST(RecordedImageTest, WrappedBuffer)
{
    auto source = std::make_shared<ImageBuffer<unsigned short>>(3u, 2u, 1u, 5u, static_cast<unsigned short>(7), true);
    // The braces matter: with round brackets this line would declare a function with a parameter
    // named source.
    RecordedImage image{std::shared_ptr<const ImageBufferVariant>(source)};
    EXPECT_TRUE(image.wrapsImageBuffer());
    EXPECT_EQ(image.frameCount(), 5u);
    EXPECT_TRUE(image.validFrameIndex(4));
    EXPECT_FALSE(image.validFrameIndex(5));
    // The caller's buffer changes afterwards: the recorded image kept its own copy.
    source->getFrame(0).getPlane(0).GetAttributes().setValue("Late", 1);
    // The source pixel becomes 99 after wrapping, while the copy read below must still hold 7.
    dynamic_cast<Image<unsigned short>&>(source->getFrame(0).getPlane(0))(0, 0) = 99;
    const auto copy = image.get();
    EXPECT_EQ(dynamic_cast<const Image<unsigned short>&>(copy->getFrame(0).getPlane(0)).GetPixel(0u, 0u), 7);
    EXPECT_EQ(image.frameSize(4), QSize(3, 2));

    expectMessage<RTE::InvalidArgumentError>([&] { image.append(rawFrame(QSize(2, 2), 0, {})); },
                                             QStringLiteral("Cannot append recorded frame"));
    KeepBytes bytes;
    // Frame 2 exists, so the complaint is about the missing encoded data. Index 5 is one past the
    // end and gives OutOfRangeError instead, which shows that the index is checked first.
    expectMessage<RTE::LogicError>([&] { image.writeFrame(bytes, 2); }, QStringLiteral("No recorded frames available"));
    expectMessage<RTE::OutOfRangeError>([&] { image.writeFrame(bytes, 5); }, QStringLiteral("Invalid frame index"));
    for (const auto& call :
         std::vector<std::function<void()>>{[&] { image.frameDecoderConfiguration(1); },
                                            [&] { image.untransformedSize(1); }, [&] { image.chainFor(1); }})
        expectMessage<RTE::LogicError>(call, QStringLiteral("No recorded frames available"));

    KeepBuffer writer;
    image.write(writer);
    ASSERT_NE(writer.seen, nullptr);
    // The writer is given the image's own copy, not the caller's buffer.
    EXPECT_NE(writer.seen, source.get());
    EXPECT_EQ(writer.seen->getFrameCount(), 5u);

    const Hn::LinearScale x(2, 1, QStringLiteral("mm"), QStringLiteral("x"));
    // The writer's pointer still leads to the live buffer, so a scale set after write() is visible
    // through it, on the frame as well as on its plane.
    image.setXScaleForFrame(1, x);
    EXPECT_EQ(image.xScaleForFrame(1), x);
    EXPECT_EQ(writer.seen->getFrame(1).GetScaleX(), x);
    EXPECT_EQ(writer.seen->getFrame(1).getPlane(0).GetScaleX(), x);

    expectMessage<RTE::InvalidArgumentError>([] { RecordedImage(std::shared_ptr<const ImageBufferVariant>()); },
                                             QStringLiteral("Image pointer is null"));
}

TEST(RecordedImageTest, RecordedFramesOfDifferentSizes)
{
    // Only the first frame is rotated; the second gets an empty chain. Frames of one image may
    // thus differ in both size and chain.
    const FrameTransformerChain rotate = FrameTransformerChain().with(std::make_unique<RotateCw90>());
    std::vector<std::unique_ptr<RecordedFrame>> frames;
    frames.push_back(rawFrame(QSize(3, 2), 10, rotate));
    RecordedImage image(std::move(frames));
    image.append(rawFrame(QSize(4, 4), 50, {}));
    image.globalAttributes().setValue("Global", std::string("g"));
    image.frameAttributes(1).setValue("Own", 2);
    const Hn::LinearScale i(4, 0, QStringLiteral("e"), QStringLiteral("light"));
    // Scales and attributes are set before get(), which has to carry them into the buffer it
    // builds.
    image.setIScaleForFrame(0, i);

    EXPECT_FALSE(image.wrapsImageBuffer());
    EXPECT_EQ(image.frameCount(), 2u);
    // 3 x 2 before the chain, 2 x 3 after the quarter turn.
    EXPECT_EQ(image.frameSize(0), QSize(2, 3));
    EXPECT_EQ(image.untransformedSize(0), QSize(3, 2));
    EXPECT_EQ(image.frameDecoderConfiguration(1), DecoderConfiguration(Raw8()));
    EXPECT_EQ(image.chainFor(0).transformed(QSize(3, 2)), QSize(2, 3));

    const auto buffer = image.get();
    ASSERT_EQ(buffer->getFrameCount(), 2u);
    EXPECT_EQ(buffer->GetDataType(), image.getFrame(0)->GetDataType());
    EXPECT_EQ(buffer->GetGlobalAttributes().attributeValue("Global").value<std::string>(), "g");
    const ImageVolumeVariant& first = buffer->getFrame(0);
    const ImageVolumeVariant& second = buffer->getFrame(1);
    EXPECT_EQ(first.GetWidth(), 2u);
    EXPECT_EQ(first.GetHeight(), 3u);
    EXPECT_EQ(second.GetWidth(), 4u);
    EXPECT_EQ(first.getPlane(0).GetScaleI(), i);
    EXPECT_EQ(second.getPlane(0).GetAttributes().attributeValue("Own").value<int>(), 2);
    // Each frame equals its own get().
    const auto direct = image.getFrame(1);
    const auto& pixels = dynamic_cast<const Image<unsigned short>&>(second.getPlane(0));
    const auto& expected = dynamic_cast<const Image<unsigned short>&>(*direct);
    // The 16 values are the whole 4 x 4 frame.
    EXPECT_TRUE(std::equal(expected.GetRawPointer(), expected.GetRawPointer() + 16, pixels.GetRawPointer()));
    // Raw8 bytes become 16-bit pixels without scaling, so the first byte, 50, is also the first
    // pixel.
    EXPECT_EQ(pixels.GetPixel(0u, 0u), 50);

    KeepBytes bytes;
    image.writeFrame(bytes, 1);
    // writeFrame() hands over the encoded form, one byte for each of the 4 * 4 pixels.
    ASSERT_EQ(bytes.bytes.size(), 16u);
    EXPECT_EQ(bytes.bytes.front(), 50);
    KeepBuffer writer;
    expectMessage<RTE::LogicError>([&] { image.write(writer); }, QStringLiteral("Does not wrap an image buffer"));
}

TEST(RecordedImageTest, NoFrames)
{
    // An empty list is accepted, and with no frames even index 0 is out of range.
    RecordedImage image(std::vector<std::unique_ptr<RecordedFrame>>{});
    EXPECT_EQ(image.frameCount(), 0u);
    KeepBytes bytes;
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { image.getFrame(0); }, [&] { image.frameSize(0); }, [&] { image.frameAttributes(0); },
             [&] { image.xScaleForFrame(0); }, [&] { image.writeFrame(bytes, 0); }, [&] { image.untransformedSize(0); },
             [&] { image.chainFor(0); }})
        expectMessage<RTE::OutOfRangeError>(call, QStringLiteral("Invalid frame index"));
    // Building a buffer from no frames must fail, but the kind of exception is left open.
    EXPECT_ANY_THROW(image.get());
}

TEST(RecordedImageTest, MetaTypesKeepThePointer)
{
    // fromName() finds a type only if it is registered under exactly this spelling, so renaming
    // the class or its alias breaks the lookup.
    const QMetaType single = QMetaType::fromName("DataObjects::RecordedImage::SPtr");
    const QMetaType list = QMetaType::fromName("std::vector<DataObjects::RecordedImage::SPtr>");
    ASSERT_TRUE(single.isValid());
    ASSERT_TRUE(list.isValid());
    EXPECT_EQ(single, QMetaType::fromType<RecordedImage::SPtr>());
    EXPECT_EQ(list, QMetaType::fromType<std::vector<RecordedImage::SPtr>>());
    auto image = std::make_shared<RecordedImage>(std::vector<std::unique_ptr<RecordedFrame>>{});
    const QVariant value = QVariant::fromValue(image);
    // The variant holds the shared pointer, so taking it out leads to the same object and not to a
    // copy of the image.
    EXPECT_EQ(value.value<RecordedImage::SPtr>().get(), image.get());
}
} // namespace
