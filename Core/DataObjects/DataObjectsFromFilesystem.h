#pragma once

// Buffer files of every type the buffer-file layer reads, imported as data objects: the
// file is read into a buffer with the defaults of its type's plug-in, which is converted
// and then destroyed, also when the conversion fails. Every result is independent of that
// buffer: the image entries take the imported plane memory over, the vector entries copy.
// Frame and plane indices count from 0. Errors of the import ("Can't read files of type
// '<TYPE>'") and of the conversions (for example "Frame type is not an image.", "RGB image
// is not supported.", "Frame type is not VECTOR") pass to the caller.
//
// The typed forms (suffix T) exist for float, double, int, unsigned char, unsigned short
// and unsigned int: an object imported in pixel type T is moved into the result, any other
// is converted to T.

#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>
#include <vector>

namespace DataObjects
{
//! Plane z of the frame, in the file's pixel type.
WEXBASE_EXPORT std::unique_ptr<ImageVariant> ImportImage(const QString& path, unsigned int frame, unsigned int z);
template <typename T>
WEXBASE_EXPORT Image<T> ImportImageT(const QString& path, unsigned int frame, unsigned int z);

//! The pixel data of a plane of the frame.
WEXBASE_EXPORT std::unique_ptr<ImageDataVariant> ImportImageData(const QString& path, unsigned int frame,
                                                                 unsigned int plane);
template <typename T>
WEXBASE_EXPORT ImageData<T> ImportImageDataT(const QString& path, unsigned int frame, unsigned int plane);

//! Every plane of the frame.
WEXBASE_EXPORT std::unique_ptr<ImageVolumeVariant> ImportImageVolume(const QString& path, unsigned int frame);
template <typename T>
WEXBASE_EXPORT ImageVolume<T> ImportImageVolumeT(const QString& path, unsigned int frame);

//! The image buffer of the file, in the file's pixel type. A file without frames fails
//! with "Given buffer has no frames", an RGB file with "RGB ImageBuffer is not supported.".
WEXBASE_EXPORT std::unique_ptr<ImageBufferVariant> ImportImageBuffer(const QString& path);
template <typename T>
WEXBASE_EXPORT ImageBuffer<T> ImportImageBufferT(const QString& path);

//! One image per frame, each of the frame's first plane; a file without frames gives an
//! empty list.
WEXBASE_EXPORT std::vector<std::unique_ptr<ImageVariant>> ImportImages(const QString& path);

//! Plane `plane` of the frame, a deep copy.
WEXBASE_EXPORT VectorField ImportVectorField(const QString& path, unsigned int frame, unsigned int plane);
//! One vector field per frame, each of the frame's first plane.
WEXBASE_EXPORT std::vector<std::unique_ptr<VectorField>> ImportVectorFields(const QString& path);
//! Every plane of the frame, a deep copy.
WEXBASE_EXPORT VectorVolume ImportVectorVolume(const QString& path, unsigned int frame);
//! The vector buffer of the file, a deep copy. A file without vector frames fails with
//! "Buffer contains no vector-frame(s)".
WEXBASE_EXPORT VectorBuffer ImportVectorBuffer(const QString& path);

#define WEX_DECLARE_IMPORT_IMAGE(T)                                                                                    \
    extern template Image<T> ImportImageT<T>(const QString&, unsigned int, unsigned int);                              \
    extern template ImageData<T> ImportImageDataT<T>(const QString&, unsigned int, unsigned int);                      \
    extern template ImageVolume<T> ImportImageVolumeT<T>(const QString&, unsigned int);                                \
    extern template ImageBuffer<T> ImportImageBufferT<T>(const QString&);
WEX_DECLARE_IMPORT_IMAGE(unsigned char)
WEX_DECLARE_IMPORT_IMAGE(unsigned short)
WEX_DECLARE_IMPORT_IMAGE(unsigned int)
WEX_DECLARE_IMPORT_IMAGE(int)
WEX_DECLARE_IMPORT_IMAGE(float)
WEX_DECLARE_IMPORT_IMAGE(double)
#undef WEX_DECLARE_IMPORT_IMAGE
} // namespace DataObjects
