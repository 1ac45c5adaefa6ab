/*
 * Manages the pixel arrays of both frame types: allocating, deep copying, moving and handing them
 * over. Copies go through one helper that maps a null array to null, so an empty frame stays
 * empty. Moves and release reset the size together with the array, because the pixel count is
 * computed from the size.
 */
#include "Core/DataObjects/FrameData.h"

#include <algorithm>
#include <utility>

namespace DataObjects
{
namespace
{
// The count must not be negative when there are pixels. A count of 0 gives a zero-length array
// rather than null, so a copied 0 x 5 FloatFrame is still not empty().
template <typename T>
std::unique_ptr<T[]> copiedPixels(const T* pixels, std::int64_t count)
{
    if (!pixels)
        return nullptr;
    std::unique_ptr<T[]> copy(new T[static_cast<std::size_t>(count)]);
    std::copy_n(pixels, count, copy.get());
    return copy;
}
} // namespace

FrameData::FrameData(const QSize& size)
{
    if (size.width() < 1 || size.height() < 1)
        return;
    // Widened to 64 bits before multiplying: 50000 x 50000 is 2,500,000,000, which overflows a
    // 32-bit int.
    m_data.reset(new std::uint16_t[static_cast<std::size_t>(std::int64_t(size.width()) * size.height())]);
    m_size = size;
}

FrameData::FrameData(const FrameData& other)
{
    if (other.empty())
        return;
    m_data = copiedPixels(other.data(), other.size());
    m_size = other.m_size;
}

FrameData::FrameData(FrameData&& other) noexcept
    : m_size(std::exchange(other.m_size, QSize(0, 0))), m_data(std::move(other.m_data))
{
}

FrameData& FrameData::operator=(const FrameData& other)
{
    if (this == &other)
        return *this;
    // If this allocation throws, size and array are still the old, matching pair.
    std::unique_ptr<std::uint16_t[]> pixels = copiedPixels(other.data(), other.size());
    m_size = other.empty() ? QSize(0, 0) : other.m_size;
    m_data = std::move(pixels);
    return *this;
}

FrameData& FrameData::operator=(FrameData&& other) noexcept
{
    if (this == &other)
        return *this;
    m_size = std::exchange(other.m_size, QSize(0, 0));
    m_data = std::move(other.m_data);
    return *this;
}

FrameData::~FrameData() = default;

std::uint16_t* FrameData::release()
{
    // size() and end() here rely on the size alone, so a size left behind would make end() point
    // beyond a null array.
    m_size = QSize(0, 0);
    return m_data.release();
}

FloatFrame::FloatFrame(const QSize& size)
{
    if (size.width() < 0 || size.height() < 0)
        return;
    m_data.reset(new float[static_cast<std::size_t>(std::int64_t(size.width()) * size.height())]);
    m_size = size;
}

FloatFrame::FloatFrame(const FloatFrame& other) : m_size(other.m_size), m_data(copiedPixels(other.data(), other.size()))
{
}

FloatFrame::FloatFrame(FloatFrame&& other) noexcept
    : m_size(std::exchange(other.m_size, QSize())), m_data(std::move(other.m_data))
{
}

FloatFrame& FloatFrame::operator=(const FloatFrame& other)
{
    if (this == &other)
        return *this;
    std::unique_ptr<float[]> pixels = copiedPixels(other.data(), other.size());
    m_size = other.m_size;
    m_data = std::move(pixels);
    return *this;
}

FloatFrame& FloatFrame::operator=(FloatFrame&& other) noexcept
{
    if (this == &other)
        return *this;
    // QSize() is -1 x -1, whose product would be 1; FloatFrame::size() therefore looks at the
    // array first and reports 0.
    m_size = std::exchange(other.m_size, QSize());
    m_data = std::move(other.m_data);
    return *this;
}

FloatFrame::~FloatFrame() = default;

float* FloatFrame::release()
{
    m_size = QSize();
    return m_data.release();
}
} // namespace DataObjects
