#pragma once

// Data objects written as buffer files: images, pixel data, image volumes, image buffers,
// masks and scalar fields as IM7, vector fields, volumes and buffers as VC7. Each object
// becomes a new buffer that is written with zlib-compressed planes and no plane table.
// A file name without an extension gets the default extension of its kind (".im7" or
// ".vc7"); one with any extension keeps it and the file layer chooses the type by it. The
// folder of the file is created when missing; RTE::FileVerificationFailed (a
// VerificationFailed) "Failed to create directory for export: the folder '<folder>' can't be
// made (<reason>)" naming the folder and carrying the system's error number when that fails.
// Errors of the converters and of the file layer ("Can't write files of type '<TYPE>'") pass
// to the caller.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include <QString>

namespace DataObjects
{
WEXBASE_EXPORT void ExportImage(const ImageVariant& image, const QString& path);
WEXBASE_EXPORT void ExportImageData(const ImageDataVariant& imageData, const QString& path);
WEXBASE_EXPORT void ExportImageVolume(const ImageVolumeVariant& volume, const QString& path);
WEXBASE_EXPORT void ExportImageBuffer(const ImageBufferVariant& buffer, const QString& path);

//! One 8-bit image frame: 255 for a valid element (any non-zero flag byte), 0 for an
//! invalid one.
WEXBASE_EXPORT void ExportMask(const Mask& mask, const QString& path);

//! An image of the field's pixels with an all-valid mask and the field's intensity scale;
//! its other scales are those of a new image.
template <typename T>
WEXBASE_EXPORT void ExportScalarFieldT(const ScalarField<T>& field, const QString& path);
//! ExportScalarFieldT of the field's element type; RTE::Exception "Unsupported scalar field
//! type" for a type outside unsigned char, double, float, int, unsigned int, unsigned short.
WEXBASE_EXPORT void ExportScalarField(const ScalarFieldVariant& field, const QString& path);

WEXBASE_EXPORT void ExportVectorField(const VectorField& field, const QString& path);
WEXBASE_EXPORT void ExportVectorVolume(const VectorVolume& volume, const QString& path);
WEXBASE_EXPORT void ExportVectorBuffer(const VectorBuffer& buffer, const QString& path);

#define WEX_DECLARE_EXPORT_SCALAR_FIELD(T)                                                                             \
    extern template void ExportScalarFieldT<T>(const ScalarField<T>&, const QString&);
WEX_DECLARE_EXPORT_SCALAR_FIELD(unsigned char)
WEX_DECLARE_EXPORT_SCALAR_FIELD(unsigned short)
WEX_DECLARE_EXPORT_SCALAR_FIELD(unsigned int)
WEX_DECLARE_EXPORT_SCALAR_FIELD(int)
WEX_DECLARE_EXPORT_SCALAR_FIELD(float)
WEX_DECLARE_EXPORT_SCALAR_FIELD(double)
#undef WEX_DECLARE_EXPORT_SCALAR_FIELD
} // namespace DataObjects
