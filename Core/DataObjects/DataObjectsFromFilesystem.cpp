/*
 * Reads a buffer file and turns its content into image or vector data objects. Each untyped entry
 * holds the imported buffer in a local owner, runs one converter family on it and returns a result
 * that outlives that buffer. The typed templates build on the untyped image entries and only
 * settle the pixel type afterwards. Their bodies are visible only here, so the instantiations at
 * the end decide which pixel types callers can link.
 */
#include "Core/DataObjects/DataObjectsFromFilesystem.h"

#include "Core/DataObjects/ImageBufferFromBuffer.h"
#include "Core/DataObjects/ImageDataFromBuffer.h"
#include "Core/DataObjects/ImageFromBuffer.h"
#include "Core/DataObjects/ImageVolumeFromFrame.h"
#include "Core/DataObjects/TypedImport.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"
#include "Core/DataObjects/VectorFieldFromBuffer.h"
#include "Core/DataObjects/VectorVolumeFromBuffer.h"

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Core/Buffer/Buffer.h"

namespace DataObjects
{
namespace
{
//! The buffer of the file, read with the defaults of its type's plug-in. It goes with the
//! caller's scope, after a conversion and when one throws.
std::unique_ptr<BufferApi::I_Buffer> importWithDefaults(const QString& path)
{
    // The result gets its owner at once, so the entries need no cleanup code on their error paths.
    return std::unique_ptr<BufferApi::I_Buffer>(BufferApi::ImportBuffer(path, {}));
}
} // namespace

std::unique_ptr<ImageVariant> ImportImage(const QString& path, unsigned int frame, unsigned int z)
{
    const std::unique_ptr<BufferApi::I_Buffer> buffer = importWithDefaults(path);
    // The move is only a cast that permits GetImage to take plane memory out of the buffer. The
    // local pointer still owns the buffer object and destroys what is left of it on return.
    return GetImage(std::move(*buffer), frame, z, false);
}

// The untyped import has finished, and its buffer is gone, before the pixel type is looked at. For
// a file of unsigned short pixels, T = unsigned short moves the image into the result, while T =
// float runs the lambda and holds both images until the conversion is done.
template <typename T>
Image<T> ImportImageT(const QString& path, unsigned int frame, unsigned int z)
{
    return Private::movedOrConverted<Image<T>>(
        ImportImage(path, frame, z), [](const ImageVariant& image) { return CreateImageCopyOfType<T>(image, true); });
}

std::unique_ptr<ImageDataVariant> ImportImageData(const QString& path, unsigned int frame, unsigned int plane)
{
    const std::unique_ptr<BufferApi::I_Buffer> buffer = importWithDefaults(path);
    return GetImageData(std::move(*buffer), frame, plane);
}

template <typename T>
ImageData<T> ImportImageDataT(const QString& path, unsigned int frame, unsigned int plane)
{
    // The lambda only reads the imported object, which is a temporary that lives until the return
    // expression is complete.
    return Private::movedOrConverted<ImageData<T>>(
        ImportImageData(path, frame, plane),
        [](const ImageDataVariant& data) { return CreateImageDataCopyOfType<T>(data, true); });
}

std::unique_ptr<ImageVolumeVariant> ImportImageVolume(const QString& path, unsigned int frame)
{
    const std::unique_ptr<BufferApi::I_Buffer> buffer = importWithDefaults(path);
    return GetImageVolume(std::move(*buffer), frame, false);
}

template <typename T>
ImageVolume<T> ImportImageVolumeT(const QString& path, unsigned int frame)
{
    return Private::movedOrConverted<ImageVolume<T>>(
        ImportImageVolume(path, frame),
        [](const ImageVolumeVariant& volume) { return CreateImageVolumeCopyOfType<T>(volume); });
}

// Takes no frame index: the whole buffer goes to the converter in one call, unlike ImportImages,
// which goes frame by frame and gives separate images.
std::unique_ptr<ImageBufferVariant> ImportImageBuffer(const QString& path)
{
    const std::unique_ptr<BufferApi::I_Buffer> buffer = importWithDefaults(path);
    return GetImageBuffer(std::move(*buffer), false);
}

template <typename T>
ImageBuffer<T> ImportImageBufferT(const QString& path)
{
    return Private::movedOrConverted<ImageBuffer<T>>(ImportImageBuffer(path), [](const ImageBufferVariant& buffer) {
        return CreateImageBufferCopyOfType<T>(buffer);
    });
}

// All or nothing: when one frame fails to convert, the exception discards the images collected so
// far together with the buffer. The position in the list is the frame index, so a file of three
// frames gives entries 0, 1 and 2.
std::vector<std::unique_ptr<ImageVariant>> ImportImages(const QString& path)
{
    const std::unique_ptr<BufferApi::I_Buffer> buffer = importWithDefaults(path);
    std::vector<std::unique_ptr<ImageVariant>> images;
    // Read before the first image is taken out, so the loop bound does not depend on the state of
    // a buffer that has already given up planes.
    const unsigned int count = buffer->GetFrameCount();
    images.reserve(count);
    // Each image takes plane 0 of its frame out of the buffer; further planes stay behind.
    for (unsigned int frame = 0; frame < count; ++frame)
        images.push_back(GetImage(std::move(*buffer), frame, 0, false));
    return images;
}

// The vector converters give views that share the buffer's planes, which go with the
// buffer: the vector entries return copies.

VectorField ImportVectorField(const QString& path, unsigned int frame, unsigned int plane)
{
    const std::unique_ptr<BufferApi::I_Buffer> buffer = importWithDefaults(path);
    // Declared after the buffer, so the view is destroyed first, while the planes it refers to
    // still exist.
    const VectorField view = GetVectorField(*buffer, frame, plane, false);
    // The explicit copy is needed. Returning the view by its name would allow the compiler to
    // build it directly in the caller's object, which would then refer to planes destroyed with
    // the buffer.
    return VectorField(view);
}

std::vector<std::unique_ptr<VectorField>> ImportVectorFields(const QString& path)
{
    const std::unique_ptr<BufferApi::I_Buffer> buffer = importWithDefaults(path);
    std::vector<std::unique_ptr<VectorField>> fields;
    const unsigned int count = buffer->GetFrameCount();
    fields.reserve(count);
    for (unsigned int frame = 0; frame < count; ++frame)
    {
        const VectorField view = GetVectorField(*buffer, frame, 0, false);
        // The view is an lvalue, so make_unique calls the copy constructor; the heap object owns
        // its planes when the view ends with this pass of the loop.
        fields.push_back(std::make_unique<VectorField>(view));
    }
    return fields;
}

// Takes no plane index, as the volume spans the planes of the frame. View and copy follow the same
// order as in ImportVectorField.
VectorVolume ImportVectorVolume(const QString& path, unsigned int frame)
{
    const std::unique_ptr<BufferApi::I_Buffer> buffer = importWithDefaults(path);
    const VectorVolume view = GetVectorVolume(*buffer, frame);
    return VectorVolume(view);
}

VectorBuffer ImportVectorBuffer(const QString& path)
{
    const std::unique_ptr<BufferApi::I_Buffer> buffer = importWithDefaults(path);
    const VectorBuffer view = GetVectorBufferFromBuffer(*buffer);
    return VectorBuffer(view);
}

// Emits the four typed imports for one pixel type. The macro's last line ends in a semicolon, so
// its uses need none.
#define WEX_DEFINE_IMPORT_IMAGE(T)                                                                                     \
    template Image<T> ImportImageT<T>(const QString&, unsigned int, unsigned int);                                     \
    template ImageData<T> ImportImageDataT<T>(const QString&, unsigned int, unsigned int);                             \
    template ImageVolume<T> ImportImageVolumeT<T>(const QString&, unsigned int);                                       \
    template ImageBuffer<T> ImportImageBufferT<T>(const QString&);
// This list has to match the extern template declarations in the header. A type declared there but
// missing here compiles in the callers and then fails to link.
WEX_DEFINE_IMPORT_IMAGE(unsigned char)
WEX_DEFINE_IMPORT_IMAGE(unsigned short)
WEX_DEFINE_IMPORT_IMAGE(unsigned int)
WEX_DEFINE_IMPORT_IMAGE(int)
WEX_DEFINE_IMPORT_IMAGE(float)
WEX_DEFINE_IMPORT_IMAGE(double)
#undef WEX_DEFINE_IMPORT_IMAGE
} // namespace DataObjects
