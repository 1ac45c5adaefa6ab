/*
 * Builds one test image in either of two forms from a seed, an image number and a list of frame
 * sizes. Both builders walk the frames by index and take pixels and attributes from the functions
 * of StreamSetRecording.h, so a reader can compute the same values again. makeBuffer stores
 * finished values together with validity and scalar, while makeRecordedImage stores raw bytes and
 * leaves the offset to each frame's transformer chain. Neither keeps state between calls.
 */
#pragma once

// The images of the recordings of StreamSetRecording.h: buffers with a mask and one typed
// scalar per frame, or recorded camera images of raw 16-bit frames whose transformer chain
// adds the frame's offset. Every frame (camera) has a size of its own.

#include "Core/Sets/tools/StreamSetRecording.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/DataType.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/MemoryBlock.h"
#include "Core/DataObjects/AddOffset.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"
#include "Core/DataObjects/FrameTransformerChain.h"
#include "Core/DataObjects/RecordedFrame.h"
#include "Core/DataObjects/RecordedImage.h"

#include <QSize>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace StreamSetRecording
{
// The caller owns the returned buffer. An empty size list skips the loop, so that only the image
// attribute is set.
inline std::unique_ptr<BufferApi::I_Buffer> makeBuffer(unsigned int seed, unsigned int image,
                                                       const std::vector<QSize>& frames)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    for (unsigned int f = 0; f < frames.size(); ++f)
    {
        const auto width = static_cast<unsigned int>(frames[f].width());
        const auto height = static_cast<unsigned int>(frames[f].height());
        BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(width, height, 1, BufferApi::DT_WORD);
        frame->CreateMask();
        BufferApi::CreateTypedScalarInFrame(frame, scalarName(), BufferApi::DT_FLOAT);
        // The scalar is addressed like any other component, by an index looked up under its
        // prefixed name, here "TS:V". The lookup has to follow the creation of the scalar.
        const int scalar = frame->GetComponentIndex(std::string("TS:") + scalarName());
        for (unsigned int y = 0; y < height; ++y)
            for (unsigned int x = 0; x < width; ++x)
            {
                // Component 0 gets the value without frameOffset, which is what readPixel returns
                // for Mode::Sync.
                frame->SetComponentPixel(0, x, y, 0, rawPixel(seed, image, f, x, y));
                frame->SetMask(x, y, 0, maskValid(seed, image, f, x, y));
                frame->SetComponentPixel(scalar, x, y, 0, scalarValue(seed, image, f, x, y));
            }
        BufferApi::C_FrameAttributes(frame).SetString(frameAttributeName(), frameAttribute(seed, image, f));
    }
    BufferApi::C_BufferAttributes(buffer.get()).SetString(imageAttributeName(), imageAttribute(seed, image));
    return buffer;
}

inline std::shared_ptr<DataObjects::RecordedImage> makeRecordedImage(unsigned int seed, unsigned int image,
                                                                     const std::vector<QSize>& frames)
{
    std::vector<std::unique_ptr<DataObjects::RecordedFrame>> recorded;
    for (unsigned int f = 0; f < frames.size(); ++f)
    {
        const auto width = static_cast<unsigned int>(frames[f].width());
        const auto height = static_cast<unsigned int>(frames[f].height());
        // Two bytes per pixel; the cast comes first so that the whole product is computed as
        // unsigned long.
        auto data = std::make_unique<RTE::HeapMemory>(static_cast<unsigned long>(width) * height * 2);
        auto* bytes = static_cast<unsigned char*>(data->get());
        for (unsigned int y = 0; y < height; ++y)
            for (unsigned int x = 0; x < width; ++x)
            {
                // Raw 16-bit pixels, least significant byte first.
                const std::uint16_t value = rawPixel(seed, image, f, x, y);
                // Rows follow each other without padding: with width 4, pixel x = 1, y = 2 starts
                // at byte (2 * 4 + 1) * 2 = 18.
                const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 2;
                // Seed 1, image 2, frame 1 at x = y = 0 gives 100 + 186 = 286, stored as 0x1E,
                // 0x01.
                bytes[at] = static_cast<unsigned char>(value & 0xff);
                bytes[at + 1] = static_cast<unsigned char>(value >> 8);
            }
        // The frame takes over the filled block. Its chain adds frameOffset, so the raw 286 of
        // frame 1 is to be read as 290, as readPixel computes for the recorded modes.
        auto frame = std::make_unique<DataObjects::RecordedFrame>(
            frames[f], std::move(data), std::make_unique<DataObjects::FrameDecoder::Raw16>(),
            DataObjects::FrameTransformerChain().with(std::make_unique<DataObjects::AddOffset>(frameOffset(f))));
        frame->attributes().setAttribute(DataObjects::Attribute(frameAttributeName(), frameAttribute(seed, image, f)));
        recorded.push_back(std::move(frame));
    }
    auto result = std::make_shared<DataObjects::RecordedImage>(std::move(recorded));
    result->globalAttributes().setAttribute(DataObjects::Attribute(imageAttributeName(), imageAttribute(seed, image)));
    return result;
}
} // namespace StreamSetRecording
