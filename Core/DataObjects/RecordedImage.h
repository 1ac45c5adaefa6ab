#pragma once

// What one acquisition step of a recording produces: either recorded frames, still
// encoded with their decoders and chains, or an image buffer made some other way.
// Global attributes belong to the recorded image, per-frame attributes and scales to
// each frame.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/RecordedFrame.h"

#include <memory>
#include <vector>

namespace DataObjects
{
//! A consumer of whole image buffers.
class WEXBASE_EXPORT ImageBufferWriter
{
public:
    virtual ~ImageBufferWriter();
    virtual void write(const ImageBufferVariant& buffer) = 0;
};

class WEXBASE_EXPORT RecordedImage
{
public:
    using SPtr = std::shared_ptr<RecordedImage>;

    //! Wraps a deep copy of the buffer; a null pointer throws RTE::InvalidArgumentError.
    explicit RecordedImage(const std::shared_ptr<const ImageBufferVariant>& buffer);
    //! Takes the buffer over.
    explicit RecordedImage(std::unique_ptr<ImageBufferVariant> buffer);
    explicit RecordedImage(std::vector<std::unique_ptr<RecordedFrame>> frames);
    RecordedImage(const RecordedImage&) = delete;
    RecordedImage& operator=(const RecordedImage&) = delete;
    ~RecordedImage();

    //! Throws RTE::InvalidArgumentError for a recorded image that wraps a buffer.
    void append(std::unique_ptr<RecordedFrame> frame);
    void finalize();

    bool wrapsImageBuffer() const { return m_buffer != nullptr; }
    unsigned int frameCount() const;
    bool validFrameIndex(unsigned int index) const { return index < frameCount(); }
    Attributes& globalAttributes();
    const Attributes& globalAttributes() const;

    //! A deep copy of the wrapped buffer, or a 16-bit buffer of the decoded frames.
    std::unique_ptr<ImageBufferVariant> get() const;
    //! Hands the wrapped buffer itself to the writer; RTE::LogicError without one.
    void write(ImageBufferWriter& writer) const;

    // Per frame; an index at or beyond frameCount() throws RTE::OutOfRangeError.
    std::unique_ptr<ImageVariant> getFrame(unsigned int index) const;
    QSize frameSize(unsigned int index) const;
    Attributes& frameAttributes(unsigned int index);
    const Attributes& frameAttributes(unsigned int index) const;
    Hn::LinearScale xScaleForFrame(unsigned int index) const;
    Hn::LinearScale yScaleForFrame(unsigned int index) const;
    Hn::LinearScale iScaleForFrame(unsigned int index) const;
    void setXScaleForFrame(unsigned int index, const Hn::LinearScale& scale);
    void setYScaleForFrame(unsigned int index, const Hn::LinearScale& scale);
    void setIScaleForFrame(unsigned int index, const Hn::LinearScale& scale);
    // Recorded frames only: RTE::LogicError for a wrapped buffer.
    void writeFrame(RecordedFrameWriter& writer, unsigned int index) const;
    FrameDecoder::DecoderConfiguration frameDecoderConfiguration(unsigned int index) const;
    QSize untransformedSize(unsigned int index) const;
    FrameTransformerChain chainFor(unsigned int index) const;

private:
    void checkIndex(unsigned int index) const;
    const RecordedFrame& recorded(unsigned int index) const;

    std::unique_ptr<ImageBufferVariant> m_buffer;
    std::vector<std::unique_ptr<RecordedFrame>> m_frames;
    AttributesContainer m_globalAttributes;
};
} // namespace DataObjects
