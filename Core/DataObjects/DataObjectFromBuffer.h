#pragma once

// Buffers of the buffer model turned into one top-level data object, chosen by the kind of
// the buffer's first frame. The buffer is handed over and no longer exists when the call
// has ended, whatever the outcome; the result never refers to its memory.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/Variant.h"

#include <memory>

namespace BufferApi
{
class I_Buffer;
}

namespace DataObjects
{
//! A vector frame 0 gives a VectorBuffer (a deep copy), an RGB32 frame 0 an RGBImageBuffer,
//! any other image frame 0 the ImageBuffer<T> of its pixel type, which takes the plane
//! memory of the frames over. A buffer without frames, or with a profile frame 0, is
//! refused with RTE::Exception "Conversion from this buffer frame type to a DataObject not
//! implemented yet."; errors of the converters pass through.
WEXBASE_EXPORT std::unique_ptr<Variant> GetDataObjectFromBuffer(std::unique_ptr<BufferApi::I_Buffer> buffer);

//! As GetDataObjectFromBuffer for callers that want colour camera images in colour: an RGB32
//! frame 0, or a frame 0 whose "RGBFrame" attribute is neither empty nor "0", gives an
//! RGBImageBuffer (Bayer patterns demosaiced); other image frames give the ImageBuffer<T>.
//! There is no vector branch: vector frames without a colour format are refused.
WEXBASE_EXPORT std::unique_ptr<Variant> GetDataObjectAsRGBFromBuffer(std::unique_ptr<BufferApi::I_Buffer> buffer);
} // namespace DataObjects
