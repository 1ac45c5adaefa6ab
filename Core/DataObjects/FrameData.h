#pragma once

// One raw camera frame as it travels through the frame pipeline: a size and an owned
// array of pixels stored row by row (the pixel at column x of row y has index
// y * width + x). FrameData holds unsigned 16-bit pixels, FloatFrame 32-bit floats.
// Neither carries attributes, scales or a mask. The pixels of a new frame are not
// initialised: whoever creates a frame writes every pixel before it is read.

#include "Core/Common/WexbaseExport.h"

#include <QSize>

#include <cstdint>
#include <memory>

namespace DataObjects
{
class WEXBASE_EXPORT FrameData
{
public:
    //! A frame of that size with an uninitialised pixel array; a width or height below 1
    //! gives the empty frame (0 x 0, no array).
    explicit FrameData(const QSize& size);
    FrameData(const FrameData& other);
    FrameData(FrameData&& other) noexcept;
    //! Copies into a fresh array first, then frees the previous one.
    FrameData& operator=(const FrameData& other);
    FrameData& operator=(FrameData&& other) noexcept;
    ~FrameData();

    QSize frameSize() const { return m_size; }
    std::int64_t width() const { return m_size.width(); }
    std::int64_t height() const { return m_size.height(); }
    //! Number of pixels.
    std::int64_t size() const { return width() * height(); }
    //! Bytes of pixel data.
    std::int64_t dataSize() const { return size() * std::int64_t(sizeof(std::uint16_t)); }

    //! The first pixel, writable; null for an empty frame.
    std::uint16_t* data() const { return m_data.get(); }
    std::uint16_t* begin() const { return m_data.get(); }
    std::uint16_t* end() const { return m_data.get() + size(); }
    const std::uint16_t* cbegin() const { return m_data.get(); }
    const std::uint16_t* cend() const { return m_data.get() + size(); }
    bool empty() const { return !m_data; }

    //! Hands the array to the caller, who frees it with delete[]; the frame becomes
    //! empty (0 x 0).
    std::uint16_t* release();

private:
    QSize m_size{0, 0};
    std::unique_ptr<std::uint16_t[]> m_data;
};

//! The float twin of FrameData. A zero width or height (the other not negative) is kept
//! with a zero-length array; only a negative side gives the empty frame (0 x 0). A frame
//! that was moved from or released has no array and the invalid size QSize() (-1 x -1).
class WEXBASE_EXPORT FloatFrame
{
public:
    explicit FloatFrame(const QSize& size);
    FloatFrame(const FloatFrame& other);
    FloatFrame(FloatFrame&& other) noexcept;
    //! Allocates and copies first, then frees the previous array, so that a failed
    //! allocation leaves this frame as it was.
    FloatFrame& operator=(const FloatFrame& other);
    FloatFrame& operator=(FloatFrame&& other) noexcept;
    ~FloatFrame();

    QSize frameSize() const { return m_size; }
    std::int64_t width() const { return m_size.width(); }
    std::int64_t height() const { return m_size.height(); }
    //! Number of pixels; 0 for an empty frame.
    std::int64_t size() const { return m_data ? width() * height() : 0; }
    std::int64_t dataSize() const { return size() * std::int64_t(sizeof(float)); }

    float* data() const { return m_data.get(); }
    float* begin() const { return m_data.get(); }
    float* end() const { return m_data.get() + size(); }
    const float* cbegin() const { return m_data.get(); }
    const float* cend() const { return m_data.get() + size(); }
    bool empty() const { return !m_data; }

    //! Hands the array to the caller, who frees it with delete[]; the frame is left
    //! without array and with size -1 x -1.
    float* release();

private:
    QSize m_size{0, 0};
    std::unique_ptr<float[]> m_data;
};
} // namespace DataObjects
