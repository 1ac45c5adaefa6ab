#pragma once

// Private to the set layer's buffer-file reader: the attribute block of IM7/VC7 files
// read into global attributes, per-frame attributes and per-frame scales of data objects.
// The items are parsed by the buffer files' own parser; this side decides what each
// item becomes.

#include "Buffer2File.IM7/Container/SCScale.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <string>

namespace DataObjects
{
struct GlobalAndFrameAttributes;
}

namespace IM7Container
{
class FileReader;
}

namespace PrivateBufferIM7
{
//! The scale with the text forms of the buffer files: factor 1, offset 0, unit "pixel"
//! by default; Read(const QString&) reads the line form, Read(const char*, size) the
//! record form (or the line form as 8-bit text) without looking beyond its bytes,
//! ToString() writes the line form.
using SCScale = BufferApi::SCScale;

//! Reads the items of an attribute block from the reader's position until the block
//! ends (end item, end of the file, a tag above 19) into the attributes, which must
//! already hold one container and one scale of each kind per frame. Scale items set the
//! scale of every frame; texts go through CreateAttribute ("_Comment", "_Time", "_Date",
//! "FrameScale" with fixed names); arrays and tables become lists under the frame their
//! name's digits name, else globally. Throws IM7Container::DamagedFile for an item the
//! file does not hold and for an array or table whose name or counts do not fit its data.
WEXBASE_EXPORT void ReadIM7Attributes(IM7Container::FileReader& reader,
                                      DataObjects::GlobalAndFrameAttributes& attributes);

//! Stores one text attribute under the key by the key rules of the attribute block:
//! trailing digits name a frame ("Gain2" is "Gain" of frame 2); keys holding "." keep
//! their name; "Frame_RGB_MATRIX" marks a frame "RGBFrame"; of the "Component..." keys
//! only "ComponentName<i>" and "ComponentScale<i>" are kept (globally);
//! "FrameScaleX<f>" to "FrameScaleI<f>" set frame f's scales. Digits that name no frame
//! keep the whole key as a global attribute. Empty keys, typed scalars ("TS:") and lone
//! digits store nothing.
WEXBASE_EXPORT void CreateAttribute(DataObjects::GlobalAndFrameAttributes& attributes, const std::string& key,
                                    const QString& value);
} // namespace PrivateBufferIM7
