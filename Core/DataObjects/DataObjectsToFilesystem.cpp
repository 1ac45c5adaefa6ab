#include "Core/DataObjects/DataObjectsToFilesystem.h"

#include "Core/DataObjects/ImageBufferToBuffer.h"
#include "Core/DataObjects/ImageMoveToBuffer.h"
#include "Core/DataObjects/ImageToBuffer.h"
#include "Core/DataObjects/ImageVolumeToFrame.h"
#include "Core/DataObjects/VectorBufferToBuffer.h"
#include "Core/DataObjects/VectorFieldToBuffer.h"
#include "Core/DataObjects/VectorVolumeToBuffer.h"

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Common/Exception.h"
#include "Core/Common/FolderCreation.h"
#include "Core/Common/SystemFileError.h"

#include <QDir>
#include <QFileInfo>

#include <cstdint>

namespace DataObjects
{
namespace
{
const QString ImageExtension = QStringLiteral(".im7");
const QString VectorExtension = QStringLiteral(".vc7");

//! Every exported file: zlib-compressed planes, no plane table.
BufferApi::FileParameters parameter()
{
    return {{"PackType", 2}, {"PlaneTable", false}};
}

//! The path with the default extension when its file name has none (a name ending in "."
//! has none either); a path with any extension keeps it, and the file layer chooses the
//! type by it.
QString withDefaultExtension(const QString& path, const QString& extension)
{
    return QFileInfo(path).completeSuffix().isEmpty() ? path + extension : path;
}

//! Makes the folder of the target; one that can't be made is a VerificationFailed that names
//! it and carries the system's reason (EACCES, ENOSPC, ENOTDIR for a file in the way, ...).
void createFolderOf(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (const int code = RTE::FileSystem::MakeFolderPath(folder); code != 0)
        RTE_THROW(RTE::FileVerificationFailed,
                  QStringLiteral("Failed to create directory for export: ") +
                      RTE::FileSystem::FolderNotMadeText(folder, code),
                  folder, code);
}

//! The target path, extended and with its folder in place; nothing is built before.
QString prepareTarget(const QString& path, const QString& extension)
{
    const QString target = withDefaultExtension(path, extension);
    createFolderOf(target);
    return target;
}

void write(const std::unique_ptr<BufferApi::I_Buffer>& buffer, const QString& path)
{
    BufferApi::ExportBuffer(buffer.get(), path, parameter());
}
} // namespace

void ExportImage(const ImageVariant& image, const QString& path)
{
    const QString target = prepareTarget(path, ImageExtension);
    write(CreateBufferFromImage(image, true), target);
}

void ExportImageData(const ImageDataVariant& imageData, const QString& path)
{
    const QString target = prepareTarget(path, ImageExtension);
    write(CreateBufferFromImageData(imageData), target);
}

void ExportImageVolume(const ImageVolumeVariant& volume, const QString& path)
{
    const QString target = prepareTarget(path, ImageExtension);
    write(CreateBufferFromImageVolume(volume, true), target);
}

void ExportImageBuffer(const ImageBufferVariant& buffer, const QString& path)
{
    const QString target = prepareTarget(path, ImageExtension);
    write(CreateBufferFromImageBuffer(buffer, true), target);
}

void ExportMask(const Mask& mask, const QString& path)
{
    const QString target = prepareTarget(path, ImageExtension);
    // A valid element becomes 255, an invalid one 0. The flags are read as bytes, as the
    // mask reads them: memory lent by a frame may hold other values than 1 for a valid
    // element, which must not become other grey values.
    ImageData<unsigned char> pixels(mask.GetWidth(), mask.GetHeight());
    const auto* flags = reinterpret_cast<const unsigned char*>(mask.GetRawPointer());
    unsigned char* out = pixels.GetRawPointer();
    for (std::uint64_t i = 0; i < mask.GetRawSize(); ++i)
        out[i] = flags[i] != 0 ? 255 : 0;
    write(CreateBufferFromImageData(std::move(pixels)), target);
}

template <typename T>
void ExportScalarFieldT(const ScalarField<T>& field, const QString& path)
{
    // The folder is made here, before the image is built; ExportImage extends the path
    // that the caller passed.
    prepareTarget(path, ImageExtension);
    const ImageData<T>& data = field.GetDataT();
    Image<T> image(ImageData<T>(data), Mask(data.GetWidth(), data.GetHeight(), true));
    image.SetScaleI(field.GetScaleI());
    ExportImage(image, path);
}

void ExportScalarField(const ScalarFieldVariant& field, const QString& path)
{
    switch (field.GetDataType())
    {
    case BufferApi::DT_BYTE:
        return ExportScalarFieldT(dynamic_cast<const ScalarField<unsigned char>&>(field), path);
    case BufferApi::DT_DOUBLE:
        return ExportScalarFieldT(dynamic_cast<const ScalarField<double>&>(field), path);
    case BufferApi::DT_FLOAT:
        return ExportScalarFieldT(dynamic_cast<const ScalarField<float>&>(field), path);
    case BufferApi::DT_INT32:
        return ExportScalarFieldT(dynamic_cast<const ScalarField<int>&>(field), path);
    case BufferApi::DT_UINT32:
        return ExportScalarFieldT(dynamic_cast<const ScalarField<unsigned int>&>(field), path);
    case BufferApi::DT_WORD:
        return ExportScalarFieldT(dynamic_cast<const ScalarField<unsigned short>&>(field), path);
    default:
        RTE_THROW(RTE::Exception, QStringLiteral("Unsupported scalar field type"));
    }
}

void ExportVectorField(const VectorField& field, const QString& path)
{
    const QString target = prepareTarget(path, VectorExtension);
    write(CreateBufferFromVectorField(field, true), target);
}

void ExportVectorVolume(const VectorVolume& volume, const QString& path)
{
    const QString target = prepareTarget(path, VectorExtension);
    write(CreateBufferFromVectorVolume(volume, true), target);
}

void ExportVectorBuffer(const VectorBuffer& buffer, const QString& path)
{
    const QString target = prepareTarget(path, VectorExtension);
    write(CreateBufferFromVectorBuffer(buffer, true), target);
}

#define WEX_DEFINE_EXPORT_SCALAR_FIELD(T) template void ExportScalarFieldT<T>(const ScalarField<T>&, const QString&);
WEX_DEFINE_EXPORT_SCALAR_FIELD(unsigned char)
WEX_DEFINE_EXPORT_SCALAR_FIELD(unsigned short)
WEX_DEFINE_EXPORT_SCALAR_FIELD(unsigned int)
WEX_DEFINE_EXPORT_SCALAR_FIELD(int)
WEX_DEFINE_EXPORT_SCALAR_FIELD(float)
WEX_DEFINE_EXPORT_SCALAR_FIELD(double)
#undef WEX_DEFINE_EXPORT_SCALAR_FIELD
} // namespace DataObjects
