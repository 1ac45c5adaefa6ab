/*
 * Presents a sequence of images through one interface, backed either by a complete image buffer or
 * by a list of recorded frames. Whether m_buffer is set decides the mode, and the accessors branch
 * on it after checking the index. In buffer mode m_frames stays empty, because append() refuses.
 * Operations on encoded data go through recorded() and work only on recorded frames, while write()
 * works only on a buffer.
 */
#include "Core/DataObjects/RecordedImage.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageVolume.h"

namespace DataObjects
{
ImageBufferWriter::~ImageBufferWriter() = default;

RecordedImage::RecordedImage(const std::shared_ptr<const ImageBufferVariant>& buffer)
{
    if (!buffer)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Image pointer is null"));
    // The copy keeps later changes made through the setters and attribute references away from the
    // caller's const buffer.
    m_buffer = buffer->CreateCopy();
}

// Takes the buffer over without a copy. A null pointer is accepted and leaves an object in frame
// mode with no frames, to which append() can add.
RecordedImage::RecordedImage(std::unique_ptr<ImageBufferVariant> buffer) : m_buffer(std::move(buffer)) {}

RecordedImage::RecordedImage(std::vector<std::unique_ptr<RecordedFrame>> frames) : m_frames(std::move(frames)) {}

RecordedImage::~RecordedImage() = default;

void RecordedImage::append(std::unique_ptr<RecordedFrame> frame)
{
    if (m_buffer)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Cannot append recorded frame"));
    m_frames.push_back(std::move(frame));
}

void RecordedImage::finalize()
{
    // Does nothing in buffer mode, where the list is empty.
    for (const auto& frame : m_frames)
        frame->finalize();
}

unsigned int RecordedImage::frameCount() const
{
    return m_buffer ? m_buffer->getFrameCount() : static_cast<unsigned int>(m_frames.size());
}

Attributes& RecordedImage::globalAttributes()
{
    // The buffer holds its own global attributes; m_globalAttributes serves frame mode only.
    if (m_buffer)
        return m_buffer->GetGlobalAttributes();
    return m_globalAttributes;
}

const Attributes& RecordedImage::globalAttributes() const
{
    // A const unique_ptr still gives access to a non-const object, so as_const is needed to select
    // the const overload.
    if (m_buffer)
        return std::as_const(*m_buffer).GetGlobalAttributes();
    return m_globalAttributes;
}

std::unique_ptr<ImageBufferVariant> RecordedImage::get() const
{
    if (m_buffer)
        return m_buffer->CreateCopy();
    // Every recorded frame is decoded and transformed here, so the cost and memory grow with the
    // frame count. A failure in one frame abandons the whole result.
    std::vector<std::unique_ptr<Image<unsigned short>>> images;
    images.reserve(m_frames.size());
    for (const auto& frame : m_frames)
        images.push_back(frame->get());
    auto buffer = std::make_unique<ImageBuffer<unsigned short>>(std::move(images), AttributesContainer());
    buffer->SetGlobalAttributes(m_globalAttributes);
    return buffer;
}

void RecordedImage::write(ImageBufferWriter& writer) const
{
    if (!m_buffer)
        RTE_THROW(RTE::LogicError, QStringLiteral("Does not wrap an image buffer"));
    writer.write(*m_buffer);
}

void RecordedImage::checkIndex(unsigned int index) const
{
    // With 3 frames, indexes 0 to 2 pass and 3 throws; without frames every index throws.
    if (index >= frameCount())
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("Invalid frame index"));
}

const RecordedFrame& RecordedImage::recorded(unsigned int index) const
{
    // The index is checked first, so a bad index on a buffer reports the range error and only a
    // valid one reports the missing recorded frames.
    checkIndex(index);
    if (m_buffer)
        RTE_THROW(RTE::LogicError, QStringLiteral("No recorded frames available"));
    return *m_frames[index];
}

std::unique_ptr<ImageVariant> RecordedImage::getFrame(unsigned int index) const
{
    checkIndex(index);
    // Only plane 0 of the volume is copied; further planes are reachable through get(). In both
    // modes the caller owns a new image.
    if (m_buffer)
        return m_buffer->getFrame(index).getPlane(0).CreateCopy();
    return m_frames[index]->get();
}

QSize RecordedImage::frameSize(unsigned int index) const
{
    checkIndex(index);
    if (m_buffer)
    {
        const ImageVolumeVariant& volume = m_buffer->getFrame(index);
        return QSize(int(volume.GetWidth()), int(volume.GetHeight()));
    }
    // This is the size after the chain, matching the image from getFrame(); untransformedSize()
    // gives the one before it.
    return m_frames[index]->size();
}

Attributes& RecordedImage::frameAttributes(unsigned int index)
{
    checkIndex(index);
    // The reference points into the stored frame, so changes through it show up in images fetched
    // later.
    return m_buffer ? m_buffer->getFrame(index).GetAttributes() : m_frames[index]->attributes();
}

const Attributes& RecordedImage::frameAttributes(unsigned int index) const
{
    checkIndex(index);
    return m_buffer ? std::as_const(*m_buffer).getFrame(index).GetAttributes()
                    : std::as_const(*m_frames[index]).attributes();
}

Hn::LinearScale RecordedImage::xScaleForFrame(unsigned int index) const
{
    checkIndex(index);
    return m_buffer ? m_buffer->getFrame(index).GetScaleX() : m_frames[index]->xScale();
}

Hn::LinearScale RecordedImage::yScaleForFrame(unsigned int index) const
{
    checkIndex(index);
    return m_buffer ? m_buffer->getFrame(index).GetScaleY() : m_frames[index]->yScale();
}

Hn::LinearScale RecordedImage::iScaleForFrame(unsigned int index) const
{
    checkIndex(index);
    return m_buffer ? m_buffer->getFrame(index).GetScaleI() : m_frames[index]->iScale();
}

void RecordedImage::setXScaleForFrame(unsigned int index, const Hn::LinearScale& scale)
{
    checkIndex(index);
    // In buffer mode the scale is set on the whole volume. For a recorded frame it is only stored,
    // and put on the image when that is decoded.
    if (m_buffer)
        m_buffer->getFrame(index).SetScaleX(scale);
    else
        m_frames[index]->setXScale(scale);
}

void RecordedImage::setYScaleForFrame(unsigned int index, const Hn::LinearScale& scale)
{
    checkIndex(index);
    if (m_buffer)
        m_buffer->getFrame(index).SetScaleY(scale);
    else
        m_frames[index]->setYScale(scale);
}

void RecordedImage::setIScaleForFrame(unsigned int index, const Hn::LinearScale& scale)
{
    checkIndex(index);
    if (m_buffer)
        m_buffer->getFrame(index).SetScaleI(scale);
    else
        m_frames[index]->setIScale(scale);
}

void RecordedImage::writeFrame(RecordedFrameWriter& writer, unsigned int index) const
{
    // Passes on the encoded bytes without decoding; recorded() throws first for a bad index or a
    // wrapped buffer.
    recorded(index).write(writer);
}

FrameDecoder::DecoderConfiguration RecordedImage::frameDecoderConfiguration(unsigned int index) const
{
    return recorded(index).decoderConfiguration();
}

QSize RecordedImage::untransformedSize(unsigned int index) const
{
    return recorded(index).untransformedSize();
}

FrameTransformerChain RecordedImage::chainFor(unsigned int index) const
{
    // The chain is returned by value, so replacing or extending the result leaves the frame's own
    // chain as it is.
    return recorded(index).transformerChain();
}
} // namespace DataObjects
