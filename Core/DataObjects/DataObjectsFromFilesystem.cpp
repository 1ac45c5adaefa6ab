#include "Core/DataObjects/DataObjectsFromFilesystem.h"

#include "Core/DataObjects/ImageBufferFromBuffer.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Core/Buffer/Buffer.h"

namespace DataObjects
{
namespace
{
//! The buffer of the file, read with the defaults of its type's plug-in.
std::unique_ptr<BufferApi::I_Buffer> importWithDefaults(const QString& path)
{
    return std::unique_ptr<BufferApi::I_Buffer>(BufferApi::ImportBuffer(path, {}));
}
} // namespace

std::unique_ptr<ImageBufferVariant> ImportImageBuffer(const QString& path)
{
    const std::unique_ptr<BufferApi::I_Buffer> buffer = importWithDefaults(path);
    return GetImageBuffer(std::move(*buffer), false);
}

VectorBuffer ImportVectorBuffer(const QString& path)
{
    const std::unique_ptr<BufferApi::I_Buffer> buffer = importWithDefaults(path);
    // The view shares the buffer's planes, which go with the buffer: the result is a copy.
    const VectorBuffer view = GetVectorBufferFromBuffer(*buffer);
    return VectorBuffer(view);
}
} // namespace DataObjects
