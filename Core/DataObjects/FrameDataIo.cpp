/*
 * Reads and writes camera frames through the general image import and export, using ImageData of
 * the matching pixel type in between. One pair of templates does the work, and the public
 * functions only fix the pixel and frame types.
 */
#include "Core/DataObjects/FrameDataIo.h"

#include "Core/DataObjects/DataObjectsFromFilesystem.h"
#include "Core/DataObjects/DataObjectsToFilesystem.h"
#include "Core/DataObjects/ImageData.h"

#include <QSize>

#include <cstring>

namespace DataObjects::FrameDataIo
{
namespace
{
template <typename Pixel, typename Frame>
std::unique_ptr<Frame> load(const QString& path)
{
    const std::unique_ptr<ImageDataVariant> imported = ImportImageData(path, 0, 0);
    // The cast selects and does not convert: a float image asked for as 16-bit gives null, and so
    // does a null import result.
    const auto* data = dynamic_cast<const ImageData<Pixel>*>(imported.get());
    if (!data)
        return nullptr;
    auto frame = std::make_unique<Frame>(QSize(int(data->GetWidth()), int(data->GetHeight())));
    // The pixels are copied because the imported image is destroyed on return. A frame without
    // pixels may have no array, so it skips the copy.
    if (frame->size() > 0)
        std::memcpy(frame->data(), data->GetRawPointer(), std::size_t(frame->dataSize()));
    return frame;
}

template <typename Pixel, typename Frame>
void save(const QString& path, const Frame& frame)
{
    const ImageData<Pixel> data(frame.data(), unsigned(frame.width()), unsigned(frame.height()), false);
    ExportImageData(data, path);
}
} // namespace

std::unique_ptr<FrameData> loadWord(const QString& path)
{
    return load<unsigned short, FrameData>(path);
}

std::unique_ptr<FloatFrame> loadFloat(const QString& path)
{
    return load<float, FloatFrame>(path);
}

void save(const QString& path, const FrameData& frame)
{
    save<unsigned short>(path, frame);
}

void save(const QString& path, const FloatFrame& frame)
{
    save<float>(path, frame);
}
} // namespace DataObjects::FrameDataIo
