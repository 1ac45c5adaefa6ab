#pragma once

// Top-level data objects with a buffer form turned into a new buffer of the buffer model.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/Variant.h"

#include <memory>

namespace BufferApi
{
class I_Buffer;
}

namespace DataObjects
{
//! A new buffer holding a copy of the object, chosen by its type identifier:
//! "ImageBufferVariant" (image frames with masks), "RGBImageBuffer" (RGB32 frames),
//! "VectorBuffer" (vector frames with masks) and "ProfileDataList" (profile frames). Any
//! other identifier gives an empty result. An object whose identifier names one of these
//! classes without being of it throws std::bad_cast; errors of the converters pass through.
//! The object is only read and shares no memory with the buffer.
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> createBufferFromVariant(const Variant& object);
} // namespace DataObjects
