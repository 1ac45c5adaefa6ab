#pragma once

// The call sites of the mask and typed-scalar sections of IM7/VC7 files whose content
// is read and written by their own functions. Private to Buffer2File.IM7.

#include "Buffer2File.IM7/BufferIM7.h"
#include "Buffer2File.IM7/IM7Format.h"

#include <cstdint>
#include <cstdio>

namespace BufferApi::IM7Sections
{
//! Reads the uncompressed or packed mask section into masks of every frame.
void ReadMask(I_Buffer* buffer, FILE* file, unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ,
              unsigned int frameCount, std::uint64_t maskPosition, std::uint64_t packedMaskPosition);

//! Turns "DisplayReplaceByZero" attributes into masks of the image frames.
void Mask_CreateFromZeroAttribute(I_Buffer* buffer);

//! Reads the typed-scalar sections found at the positions (0: absent) in the order
//! planes, records, packed records, frame scales, Unicode scales.
void ReadTypedScalarSections(I_Buffer* buffer, FILE* file, std::uint64_t planesPosition,
                             std::uint64_t recordsPosition, std::uint64_t packedRecordsPosition,
                             int typedScalarPackType, std::uint64_t frameScalesPosition,
                             std::uint64_t unicodeScalesPosition);

//! Writes the typed scalars of the first frameCount frames at the current position
//! and notes their sections in the offset table: in plane-table mode plane by plane,
//! otherwise as records (unpacked when the data pack type is 0, else packed with
//! recordPackType), followed by the frame-scale and Unicode-scale sections, whose
//! component indices are those the reader will give the components of a file of this
//! format (with masks when `masks`). With enabledFlags (one-choice vector files without
//! plane table) the records end with "TS:isValid" made from the enabled flags of the
//! frames, which stay as they are.
void WriteTypedScalars(const I_Buffer* buffer, unsigned int frameCount, FILE* file, BufferFormat_t format,
                       bool planeTable, bool masks, int dataPackType, int recordPackType, bool enabledFlags,
                       IM7Format::OffsetTable& table);
} // namespace BufferApi::IM7Sections
