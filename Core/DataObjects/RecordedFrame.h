#pragma once

// One camera frame as it was recorded: the encoded bytes as the camera delivered them,
// the decoder that turns them into 16-bit pixels, the chain of frame transformers that
// applies to them, and the frame's attributes and scales. The bytes are decoded and
// corrected only when the image is asked for.

#include "Core/Common/MemoryBlock.h"
#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/FrameDecoders/DecoderConfiguration.h"
#include "Core/DataObjects/FrameDecoders/FrameDecoder.h"
#include "Core/DataObjects/FrameTransformerChain.h"
#include "Core/DataObjects/Image.h"
#include "Utils/LinearScale.h"

#include <QSize>

#include <memory>

class QIODevice;

namespace DataObjects
{
//! A consumer of the raw encoded bytes of recorded frames.
class WEXBASE_EXPORT RecordedFrameWriter
{
public:
    virtual ~RecordedFrameWriter();
    virtual void write(const RTE::MemoryBlock& encodedData) = 0;
};

class WEXBASE_EXPORT RecordedFrame
{
public:
    //! Takes data and decoder over and copies the chain. Throws RTE::InvalidArgumentError
    //! for a negative side, no data or no decoder, RTE::LogicError when the data's size is
    //! not the decoder's encoded size of `size`; errors of encodedSize pass through.
    RecordedFrame(const QSize& size, std::unique_ptr<RTE::MemoryBlock> data,
                  std::unique_ptr<FrameDecoder::I_FrameDecoder> decoder, const FrameTransformerChain& chain);
    RecordedFrame(const RecordedFrame&) = delete;
    RecordedFrame& operator=(const RecordedFrame&) = delete;
    ~RecordedFrame();

    //! The size of the image that get() returns.
    QSize size() const;
    QSize untransformedSize() const { return m_size; }

    //! The decoded and transformed image, with the frame's attributes and scales. Throws
    //! RTE::LogicError when the transformed frame does not have the size the chain
    //! predicts.
    std::unique_ptr<Image<unsigned short>> get() const;

    Attributes& attributes() { return m_attributes; }
    const Attributes& attributes() const { return m_attributes; }

    Hn::LinearScale xScale() const { return m_xScale; }
    Hn::LinearScale yScale() const { return m_yScale; }
    Hn::LinearScale iScale() const { return m_iScale; }
    void setXScale(const Hn::LinearScale& scale) { m_xScale = scale; }
    void setYScale(const Hn::LinearScale& scale) { m_yScale = scale; }
    void setIScale(const Hn::LinearScale& scale) { m_iScale = scale; }

    //! Hands the encoded bytes, unchanged, to the writer.
    void write(RecordedFrameWriter& writer) const;
    //! Replaces the encoded bytes by exactly byteCount bytes from the device. The bytes are
    //! read into a new block that replaces the old one only once all have been read, so a
    //! failed read leaves the frame as it was.
    void read(QIODevice& device, unsigned long byteCount);

    //! The configuration of the decoder; throws as its constructor does.
    FrameDecoder::DecoderConfiguration decoderConfiguration() const;
    FrameTransformerChain transformerChain() const { return m_chain; }
    //! Records the chain's effect in the attributes unless they say it is done already.
    void finalize();

private:
    QSize m_size;
    AttributesContainer m_attributes;
    Hn::LinearScale m_xScale;
    Hn::LinearScale m_yScale;
    Hn::LinearScale m_iScale;
    std::unique_ptr<RTE::MemoryBlock> m_data;
    std::unique_ptr<FrameDecoder::I_FrameDecoder> m_decoder;
    FrameTransformerChain m_chain;
};
} // namespace DataObjects
