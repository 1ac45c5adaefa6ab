#pragma once

// The attribute block ("extended header") of IM7/VC7 and legacy IMG/IMX/VEC buffer
// files: a flat sequence of tagged items, each an 8-byte head (signed 32-bit tag and
// data length, little-endian) and its data, ended by the end item (8 zero bytes). It
// carries the axis scales, comment, date and time, the text and array attributes of
// the buffer and of every frame, the frame scales and the process's system attributes.

#include "Buffer2File.IM7/ScaleText.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <string>

namespace BufferApi
{
class I_AttributeBase;
class I_Buffer;
} // namespace BufferApi

namespace BufferApi::IM7Attributes
{
//! Tags of the items of the attribute block.
enum ItemTag : std::int32_t
{
    TAG_END = 0,
    TAG_SCALE_X = 1,
    TAG_SCALE_Y = 2,
    TAG_SCALE_Z = 3,
    TAG_SCALE_I = 4,
    TAG_COMMENT = 5,         //!< Latin-1 text
    TAG_TEXT = 6,            //!< key "=" value, Latin-1
    TAG_FRAME_SCALE = 7,     //!< legacy "_FrameScale"
    TAG_ARRAY_FLOAT = 8,
    TAG_ARRAY_INT = 9,
    TAG_ARRAY_WORD = 10,
    TAG_TIME = 11,
    TAG_DATE = 12,
    TAG_ARRAY_DOUBLE = 13,
    TAG_PLANE_FLOAT = 14,
    TAG_PLANE_INT = 15,
    TAG_PLANE_WORD = 16,
    TAG_PLANE_DOUBLE = 17,
    TAG_UNICODE_TEXT = 19,   //!< key "=" value, UTF-8
    TAG_LAST = 19,
};

//! Reads items from the file's current position into the buffer, whose frames must
//! exist, until the end item, the end of the file or a damaged item. A tag outside
//! 0 to 19 prints "Warning: Tag error in extended header" and ends reading. Throws
//! RTE::Exception "Extended header: no tag data." when an item announces data and the
//! file has none, and RTE::Exception for an array item whose name or sizes do not fit
//! its data. A last item cut short by the end of the file is dropped and ends reading.
//! What earlier items set stays in the buffer.
WEXBASE_EXPORT void ReadIM7Attributes(I_Buffer* buffer, FILE* file);

//! Writes the whole block for the buffer (which must have a frame), ending with the
//! end item. `legacy` is true for IMG/IMX files: double and 2-D arrays are left out,
//! "_FrameScale" goes into its own item, and neither the date nor the system
//! attributes are written. Throws RTE::Exception "Data type of attribute <key> not
//! allowed for IM7 export." for an attribute the block cannot carry, and RTE::Exception
//! when the file cannot be written.
WEXBASE_EXPORT void WriteIM7Attributes(const I_Buffer* buffer, FILE* file, bool legacy);

//! Writes one attribute under its name followed by `suffix` (empty for a buffer
//! attribute, the decimal frame index for a frame attribute).
WEXBASE_EXPORT void WriteIM7Attribute(const I_AttributeBase* attribute, const std::string& suffix, FILE* file,
                                      bool legacy);

//! Applies one text item (key and value) to the buffer.
WEXBASE_EXPORT void CreateAttribute(I_Buffer* buffer, const std::string& key, const QString& value);

//! Writes a text item "key=value" in Latin-1, followed by a Unicode text item with the
//! exact value when Latin-1 cannot hold it.
WEXBASE_EXPORT void WRITE_ITEM_STRING(FILE* file, const std::string& key, const QString& value);

//! Writes the text item "FrameScale<axis><frameIndex>" with the line-separated scale text.
WEXBASE_EXPORT void WRITE_FRAME_SCALE(FILE* file, char axis, int frameIndex, const SCScale& scale);

//! True when the text survives the trip to Latin-1 (cut at the first zero byte) and back:
//! every character lies in U+0001 to U+00FF.
WEXBASE_EXPORT bool isPureAsciiString(const QString& text);

//! The negation of isPureAsciiString.
WEXBASE_EXPORT bool isUnicodeString(const QString& text);

//! Writes a signed 32-bit byte count and the text's UTF-8 bytes.
WEXBASE_EXPORT void WRITE_UNICODE_STRING(FILE* file, const QString& text);

//! Reads a text written by WRITE_UNICODE_STRING. A count of 0 or less reads nothing more
//! and gives an empty text; a count beyond the end of the file throws RTE::Exception.
WEXBASE_EXPORT QString READ_UNICODE_STRING(FILE* file);
} // namespace BufferApi::IM7Attributes
