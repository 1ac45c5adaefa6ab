/*
 * Keeps a camera frame in its encoded form and produces pixels on demand. The constructor ties the
 * byte count to the decoder and the untransformed size, and read() keeps that tie when it swaps
 * the bytes. get() decodes, runs the transformer chain, checks the resulting size and then
 * attaches attributes and scales; nothing is cached, so each call repeats the work.
 */
#include "Core/DataObjects/RecordedFrame.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/FrameProcessingAttributes.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/Mask.h"

#include <QIODevice>

#include <vector>

namespace DataObjects
{
namespace
{
QString sizeText(const QSize& size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

// Encoded bytes read from a device.
class ReadBlock : public RTE::MemoryBlock
{
public:
    explicit ReadBlock(std::size_t size) : m_bytes(size) {}
    // The interface returns a writable pointer from a const method, hence the cast; read() fills
    // the vector through it.
    void* get() const override { return const_cast<unsigned char*>(m_bytes.data()); }
    std::uint64_t size() const override { return m_bytes.size(); }
    // Swapping with an empty vector gives up the storage, which clear() would keep as capacity.
    // Afterwards size() is 0.
    void release() override { std::vector<unsigned char>().swap(m_bytes); }

private:
    std::vector<unsigned char> m_bytes;
};
} // namespace

RecordedFrameWriter::~RecordedFrameWriter() = default;

RecordedFrame::RecordedFrame(const QSize& size, std::unique_ptr<RTE::MemoryBlock> data,
                             std::unique_ptr<FrameDecoder::I_FrameDecoder> decoder, const FrameTransformerChain& chain)
    : m_size(size), m_xScale(Hn::ScalePreset::X), m_yScale(Hn::ScalePreset::Y), m_iScale(Hn::ScalePreset::I),
      m_data(std::move(data)), m_decoder(std::move(decoder)), m_chain(chain)
{
    if (size.width() < 0 || size.height() < 0)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Invalid frame size"));
    // The arguments were already moved into the members, so the checks must test the members. If
    // one throws, the members' destructors free the data and the decoder.
    if (!m_data)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("No data provided for recorded frame"));
    if (!m_decoder)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Frame decoder is null"));
    // Must follow the null checks, since it dereferences both pointers. The decoder is asked with
    // the untransformed size, the same one get() decodes with.
    const std::uint64_t required = m_decoder->encodedSize(size);
    if (m_data->size() != required)
        RTE_THROW(RTE::LogicError, QStringLiteral("Size of encoded data is %1 bytes, but decoder requires %2 bytes")
                                       .arg(QString::number(m_data->size()), QString::number(required)));
}

RecordedFrame::~RecordedFrame() = default;

QSize RecordedFrame::size() const
{
    return m_chain.transformed(m_size);
}

std::unique_ptr<Image<unsigned short>> RecordedFrame::get() const
{
    const Hn::span<const unsigned char> source(static_cast<const unsigned char*>(m_data->get()), m_data->size());
    FrameData frame = m_chain.transformed(m_decoder->decode(source, m_size));
    // Comparing both sides matters, not just the pixel count: 1024 x 2048 pixels read as 2048 x
    // 1024 would fill the array exactly but break every row.
    const QSize predicted = m_chain.transformed(m_size);
    // The image is built over the array the chain returned: it must be of the size the
    // image will claim.
    if (frame.frameSize() != predicted)
        RTE_THROW(RTE::LogicError, QStringLiteral("Transformed frame has size %1, but the chain predicts %2")
                                       .arg(sizeText(frame.frameSize()), sizeText(predicted)));
    const auto width = static_cast<unsigned int>(predicted.width());
    const auto height = static_cast<unsigned int>(predicted.height());
    ImageData<unsigned short> pixels(frame.release(), width, height, true);
    auto image =
        std::make_unique<Image<unsigned short>>(std::move(pixels), std::make_unique<LazyMask>(width, height, true));
    image->SetAttributes(m_attributes);
    image->SetScaleX(m_xScale);
    image->SetScaleY(m_yScale);
    image->SetScaleI(m_iScale);
    return image;
}

void RecordedFrame::write(RecordedFrameWriter& writer) const
{
    writer.write(*m_data);
}

void RecordedFrame::read(QIODevice& device, unsigned long byteCount)
{
    if (!device.isOpen())
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Device is not open"));
    if (byteCount != m_data->size())
        RTE_THROW(RTE::LogicError, QStringLiteral("Internal frame size is %1 byte, but got %2")
                                       .arg(QString::number(m_data->size()), QString::number(byteCount)));
    auto block = std::make_unique<ReadBlock>(byteCount);
    auto* bytes = static_cast<char*>(block->get());
    std::uint64_t done = 0;
    // A device may deliver less than asked, so reading goes on behind what has arrived: for 1000
    // bytes, 600 and then 400. End of data (0) or an error (-1) ends the loop, and the count check
    // below rejects the short block.
    while (done < byteCount)
    {
        const qint64 got = device.read(bytes + done, qint64(byteCount - done));
        if (got <= 0)
            break;
        done += std::uint64_t(got);
    }
    if (done != byteCount)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Could not read all frame data"));
    m_data = std::move(block);
}

FrameDecoder::DecoderConfiguration RecordedFrame::decoderConfiguration() const
{
    return FrameDecoder::DecoderConfiguration(*m_decoder);
}

void RecordedFrame::finalize()
{
    // The test keeps a repeated call from recording the chain's effect a second time on attributes
    // that already carry it.
    if (!attributesTransformed(m_attributes))
        m_chain.update(m_attributes);
}
} // namespace DataObjects
