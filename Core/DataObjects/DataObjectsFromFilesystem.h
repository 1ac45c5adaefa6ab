#pragma once

// Buffer files of every type the buffer-file layer reads, imported as data objects: the
// file is read into a buffer, which is converted and then destroyed. Every result is
// independent of that buffer.

#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/VectorBuffer.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>

namespace DataObjects
{
//! The image buffer of the file, in the file's pixel type; the planes take the imported
//! memory over. Import errors ("Can't read files of type '<TYPE>'") and those of the
//! conversion (for example "Given buffer has no frames", "RGB ImageBuffer is not
//! supported.") pass to the caller.
WEXBASE_EXPORT std::unique_ptr<ImageBufferVariant> ImportImageBuffer(const QString& path);

//! The vector buffer of the file, a deep copy of the view on the imported buffer.
//! Import and conversion errors ("Buffer contains no vector-frame(s)") pass to the caller.
WEXBASE_EXPORT VectorBuffer ImportVectorBuffer(const QString& path);
} // namespace DataObjects
