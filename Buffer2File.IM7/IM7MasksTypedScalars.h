#pragma once

// The mask sections and the typed-scalar sections of IM7/VC7 buffer files. Every
// function works on a FILE* positioned at its section (the callers seek); all values
// are little-endian.

#include "Buffer2File.IM7/ScaleText.h"
#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <cstdio>
#include <vector>

namespace BufferApi
{
class I_Buffer;
class I_Frame;
} // namespace BufferApi

namespace BufferApi::IM7MasksTypedScalars
{
// ---- Masks ----

//! Reads the uncompressed mask section at maskPosition and/or the packed one at
//! packedMaskPosition (0: absent) and gives each of the first frameCount frames its
//! mask (1 byte per pixel in frame, plane, row, column order; 0 invalid). Removes
//! "DisplayReplaceByZero" from those frames and from the buffer. The frames must exist
//! with the sizes given; a section that does not fit them or the file, a missing codec
//! ("Missing compression plugin Zlib" or "... LZ4") or a codec error throws RTE::Exception.
WEXBASE_EXPORT void ReadMask(I_Buffer* buffer, FILE* file, int sizeX, int sizeY, int sizeZ, int frameCount,
                             long long maskPosition, long long packedMaskPosition);

//! Gives every image frame a mask that marks the pixels holding the zero value of the
//! attribute "DisplayReplaceByZero" (the frame's, else the buffer's) invalid; frames
//! without either value get none. Removes the attribute from every frame and the buffer.
WEXBASE_EXPORT void Mask_CreateFromZeroAttribute(I_Buffer* buffer);

// ---- Typed scalars: which there are ----

//! Frame 0 has a typed-scalar component, or the buffer an attribute beginning with "TS:".
WEXBASE_EXPORT bool HasTypedScalars(const I_Buffer* buffer);

//! An optional component of a numeric type (unsigned char, double, float, int, unsigned
//! int, unsigned short), whatever its name.
WEXBASE_EXPORT bool IsComponentUsedAsTypedScalar(const I_Frame* frame, unsigned int index);

// ---- Scale records ----

//! Writes a scale record: a signed 32-bit length m, the zero-separated scale text of m
//! bytes and one more zero byte.
WEXBASE_EXPORT void WriteScaleRecord(FILE* file, const Hn::LinearScale& scale);

//! Reads a scale record; a length of 0 or less gives the default scale and reads nothing
//! more. Throws RTE::Exception when the record runs beyond the end of the file.
WEXBASE_EXPORT SCScale ReadScaleRecord(FILE* file);

// ---- Per-frame scales and Unicode scale texts of typed scalars ----

//! The typed-scalar component indices of frame 0 whose scale differs in some later
//! frame; empty for fewer than 2 frames.
WEXBASE_EXPORT std::vector<unsigned int> TypedScalarsWithDifferentFrameScales(const I_Buffer* buffer);

//! Writes the frame-scale section: the count, then per index the index and the scale
//! record of each of the first frameCount frames.
WEXBASE_EXPORT void TypedScalars_WriteFrameScales(const I_Buffer* buffer, unsigned int frameCount, FILE* file,
                                                  const std::vector<unsigned int>& indices);

//! The typed-scalar component indices of frame 0 whose unit or description in some
//! frame Latin-1 cannot hold.
WEXBASE_EXPORT std::vector<unsigned int> TypedScalarsWithUnicodeScales(const I_Buffer* buffer);

//! Writes the Unicode-scale section: the count, then per index the index and, for each
//! of the first frameCount frames, unit and description as length-prefixed UTF-8.
WEXBASE_EXPORT void TypedScalars_WriteUnicodeScales(const I_Buffer* buffer, unsigned int frameCount, FILE* file,
                                                    const std::vector<unsigned int>& indices);

//! Reads the frame-scale section into the component scales of the buffer's frames.
WEXBASE_EXPORT void TypedScalars_ReadFrameScales(const I_Buffer* buffer, FILE* file);

//! Reads the Unicode-scale section: units and descriptions of the component scales.
WEXBASE_EXPORT void TypedScalars_ReadUnicodeScales(const I_Buffer* buffer, FILE* file);
} // namespace BufferApi::IM7MasksTypedScalars
