#pragma once

// Image buffers for tests: buffers with numbered pixels, views whose frames wrap memory the
// test holds, and buffers whose frames carry given attribute stores.

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageVolume.h"

#include <array>
#include <memory>
#include <vector>

namespace TestSupport
{
//! Width, height and depth, for comparing sizes in assertions.
inline std::array<unsigned int, 3> dims(const Math::Size3T<unsigned int>& size)
{
    return {size.width, size.height, size.depth};
}

//! The pixel at (x, y) of plane z of frame f of a numbered buffer; below 256 for up to 4
//! frames of 2 planes of 4 × 4 pixels.
template <typename T>
T numberAt(unsigned int f, unsigned int z, unsigned int x, unsigned int y)
{
    return static_cast<T>(f * 50 + z * 20 + y * 4 + x + 1);
}

//! Every pixel of a buffer numbered as numberAt says, plus `offset`.
template <typename T>
void numberPixels(DataObjects::ImageBuffer<T>& buffer, T offset = T(0))
{
    for (unsigned int f = 0; f < buffer.getFrameCount(); ++f)
    {
        unsigned int z = 0;
        for (const auto& plane : buffer.getFrame(f))
        {
            for (unsigned int y = 0; y < plane->GetHeight(); ++y)
                for (unsigned int x = 0; x < plane->GetWidth(); ++x)
                    plane->SetPixel(x, y, static_cast<T>(numberAt<T>(f, z, x, y) + offset));
            ++z;
        }
    }
}

//! A buffer of `frames` owning frames of the size, numbered.
template <typename T>
DataObjects::ImageBuffer<T> numberedBuffer(unsigned int frames, unsigned int width, unsigned int height,
                                           unsigned int depth)
{
    DataObjects::ImageBuffer<T> buffer(Math::Size3T<unsigned int>(width, height, depth), frames, true);
    numberPixels(buffer);
    return buffer;
}

//! Whether every pixel of the buffer is numbered as numberAt says, plus `offset`.
template <typename T>
bool isNumbered(const DataObjects::ImageBuffer<T>& buffer, T offset = T(0))
{
    for (unsigned int f = 0; f < buffer.getFrameCount(); ++f)
    {
        unsigned int z = 0;
        for (const auto& plane : buffer.getFrame(f))
        {
            for (unsigned int y = 0; y < plane->GetHeight(); ++y)
                for (unsigned int x = 0; x < plane->GetWidth(); ++x)
                    if (plane->GetPixel(x, y) != static_cast<T>(numberAt<T>(f, z, x, y) + offset))
                        return false;
            ++z;
        }
    }
    return true;
}

//! Memory held by the test and a buffer whose frames wrap it, every pixel 0 at first: plane
//! z of frame f is pixels[f][z], row-major.
template <typename T>
struct View
{
    std::vector<Math::Size3T<unsigned int>> sizes;
    std::vector<std::vector<std::vector<T>>> pixels;
    DataObjects::ImageBuffer<T> buffer;

    explicit View(std::vector<Math::Size3T<unsigned int>> frameSizes)
        : sizes(std::move(frameSizes)), pixels(memoryFor(sizes)), buffer(framesOver(sizes, pixels))
    {
    }
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    T pixel(unsigned int f, unsigned int z, unsigned int x, unsigned int y) const
    {
        return pixels[f][z][std::size_t(y) * sizes[f].width + x];
    }

private:
    static std::vector<std::vector<std::vector<T>>> memoryFor(const std::vector<Math::Size3T<unsigned int>>& sizes)
    {
        std::vector<std::vector<std::vector<T>>> memory;
        for (const auto& size : sizes)
            memory.emplace_back(size.depth, std::vector<T>(std::size_t(size.width) * size.height, T(0)));
        return memory;
    }

    static DataObjects::ImageBuffer<T> framesOver(const std::vector<Math::Size3T<unsigned int>>& sizes,
                                                  std::vector<std::vector<std::vector<T>>>& memory)
    {
        std::vector<std::shared_ptr<DataObjects::ImageVolume<T>>> frames;
        for (std::size_t f = 0; f < sizes.size(); ++f)
        {
            std::vector<typename DataObjects::Image<T>::SPtr> planes;
            for (auto& plane : memory[f])
                planes.push_back(std::make_shared<DataObjects::Image<T>>(plane.data(), sizes[f].width, sizes[f].height,
                                                                         false, true));
            frames.push_back(std::make_shared<DataObjects::ImageVolume<T>>(planes));
        }
        return DataObjects::ImageBuffer<T>(frames, DataObjects::AttributesContainer());
    }
};

//! A buffer of 1 × 1 × 1 frames, one per store, each frame carrying a copy of its store.
inline DataObjects::ImageBuffer<unsigned short> bufferOfFrames(
    const std::vector<DataObjects::AttributesContainer>& stores)
{
    DataObjects::ImageBuffer<unsigned short> buffer;
    for (const DataObjects::AttributesContainer& store : stores)
    {
        DataObjects::ImageVolume<unsigned short> frame(Math::Size3T<unsigned int>(1, 1, 1), 0, true);
        frame.SetAttributes(store);
        buffer.AppendImageVolume(std::move(frame));
    }
    return buffer;
}
} // namespace TestSupport
