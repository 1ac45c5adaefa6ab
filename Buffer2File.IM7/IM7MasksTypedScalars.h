#pragma once

// The mask sections and the typed-scalar sections of IM7/VC7 buffer files, read into
// and written from buffers. Every function works on a FILE* positioned at its section
// (the callers seek); the records and blocks are those of the container layer.

#include "Buffer2File.IM7/BufferIM7.h"
#include "Buffer2File.IM7/Container/FileReader.h"
#include "Buffer2File.IM7/Container/FileWriter.h"
#include "Buffer2File.IM7/Container/Records.h"
#include "Buffer2File.IM7/Container/SCScale.h"
#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace IM7Container
{
class DataBlockWriter;
}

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
//! with the sizes given (RTE::Exception otherwise); a missing codec throws RTE::Exception
//! ("Missing compression plugin Zlib" or "... LZ4"), a section that does not fit the file
//! or data the codec refuses IM7Container::DamagedFile.
WEXBASE_EXPORT void ReadMask(I_Buffer* buffer, FILE* file, int sizeX, int sizeY, int sizeZ, int frameCount,
                             long long maskPosition, long long packedMaskPosition);
WEXBASE_EXPORT void ReadMask(I_Buffer* buffer, IM7Container::FileReader& reader, unsigned int sizeX, unsigned int sizeY,
                             unsigned int sizeZ, unsigned int frameCount, std::uint64_t maskPosition,
                             std::uint64_t packedMaskPosition);

//! The packed mask section written piece by piece: the pack type 2, then the zlib block of
//! `length` mask bytes, then the bytes after its whole row pairs once more (blockShape
//! with the remainder option). The bytes are those of IM7Container::writePackedMask of
//! the whole mask, which is never held here: the zlib stream takes the pieces as they
//! come and only the remainder is kept. The pieces must give exactly `length` bytes.
class WEXBASE_EXPORT PackedMaskWriter
{
public:
    //! Writes the pack type and starts the block; `columns` is the mask width.
    PackedMaskWriter(IM7Container::FileWriter& writer, std::uint64_t length, unsigned int columns);
    ~PackedMaskWriter();
    PackedMaskWriter(const PackedMaskWriter&) = delete;
    PackedMaskWriter& operator=(const PackedMaskWriter&) = delete;

    //! The next mask bytes.
    void write(const unsigned char* bytes, std::uint64_t size);
    //! Ends the block and writes the remainder: writeBlock's result (0 on success).
    int finish();

private:
    IM7Container::FileWriter& m_writer;
    std::uint64_t m_length;
    std::uint64_t m_written = 0;
    std::uint64_t m_remainder;
    std::vector<unsigned char> m_tail;
    std::unique_ptr<IM7Container::DataBlockWriter> m_block;
};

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
//! more. Throws IM7Container::DamagedFile when the record runs beyond the end of the file.
WEXBASE_EXPORT SCScale ReadScaleRecord(FILE* file);

// ---- Per-frame scales and Unicode scale texts of typed scalars ----

//! The typed-scalar component indices of frame 0 whose scale differs in some later
//! frame; empty for fewer than 2 frames.
WEXBASE_EXPORT std::vector<unsigned int> TypedScalarsWithDifferentFrameScales(const I_Buffer* buffer);

//! Writes the frame-scale section: the count, then per index the index and the scale
//! record of each of the first frameCount frames. `fileIndices`, when not empty, holds
//! for each of `indices` the index written to the file: the index the component will
//! have in the frames the reader makes.
WEXBASE_EXPORT void TypedScalars_WriteFrameScales(const I_Buffer* buffer, unsigned int frameCount, FILE* file,
                                                  const std::vector<unsigned int>& indices,
                                                  const std::vector<unsigned int>& fileIndices = {});

//! The typed-scalar component indices of frame 0 whose unit or description in some
//! frame Latin-1 cannot hold.
WEXBASE_EXPORT std::vector<unsigned int> TypedScalarsWithUnicodeScales(const I_Buffer* buffer);

//! Writes the Unicode-scale section: the count, then per index the index and, for each
//! of the first frameCount frames, unit and description as length-prefixed UTF-8.
//! `fileIndices` as for the frame-scale section.
WEXBASE_EXPORT void TypedScalars_WriteUnicodeScales(const I_Buffer* buffer, unsigned int frameCount, FILE* file,
                                                    const std::vector<unsigned int>& indices,
                                                    const std::vector<unsigned int>& fileIndices = {});

//! Reads the frame-scale section into the component scales of the buffer's frames.
WEXBASE_EXPORT void TypedScalars_ReadFrameScales(const I_Buffer* buffer, FILE* file);

//! Reads the Unicode-scale section: units and descriptions of the component scales.
WEXBASE_EXPORT void TypedScalars_ReadUnicodeScales(const I_Buffer* buffer, FILE* file);

// ---- Sections written from other sources than buffers ----
//
// The writer of data objects writes the same sections from scalar fields: the record
// heads, plane heads, plane tables and per-frame scale sections are written by these
// functions for both writers.

//! One entry of the frame-scale or Unicode-scale section: the component index that
//! names the typed scalar and its intensity scale in each frame, frame 0 first.
struct TypedScalarScaleEntry
{
    std::int32_t componentIndex = 0;
    std::vector<Hn::LinearScale> scales;
};

//! Writes the frame-scale section: the count, then per entry the index and one scale
//! record per frame.
WEXBASE_EXPORT void WriteFrameScaleSection(IM7Container::FileWriter& writer,
                                           const std::vector<TypedScalarScaleEntry>& entries);

//! Writes the Unicode-scale section: the count, then per entry the index and per frame
//! unit and description as length-prefixed UTF-8.
WEXBASE_EXPORT void WriteUnicodeScaleSection(IM7Container::FileWriter& writer,
                                             const std::vector<TypedScalarScaleEntry>& entries);

//! Writes the fields in front of a record's data block: the head and, when `packType`
//! is not 0 (packed sections), the pack type.
WEXBASE_EXPORT void WriteTypedScalarRecordHead(IM7Container::FileWriter& writer,
                                               const IM7Container::TypedScalarRecordHead& head, int packType);

//! Writes the fields in front of a plane record's data block.
WEXBASE_EXPORT void WriteTypedScalarPlaneHead(IM7Container::FileWriter& writer,
                                              const IM7Container::TypedScalarPlaneHead& head);

//! Writes the table that ends a plane section (the number of typed scalars, then the
//! positions of their plane records) and returns its position.
WEXBASE_EXPORT std::uint64_t WriteTypedScalarPlaneTable(IM7Container::FileWriter& writer, std::uint32_t count,
                                                        const std::vector<std::uint64_t>& positions);

//! The pack type of typed-scalar records written with the requested pack type and the
//! data pack type it resolves to: IMX asked for as 19 stays 19, the lossy fixed-bits
//! codes become zlib, any other code is the data pack type.
WEXBASE_EXPORT int TypedScalarRecordPackType(int requestedPackType, int dataPackType);

// ---- Typed-scalar records ----
//
// A record holds one typed scalar with the data of all frames: sizes X, Y, Z and F,
// frame-bound (1) or global (0), element code, the name without "TS:", five scale
// records (X, Y, Z, an unused default, intensity), the pack type (packed sections only)
// and one data block of F × Z × Y × X elements framed by that pack type. A plane record
// (plane-table mode) holds one plane of one frame of a frame-bound typed scalar.

//! Writes a typed-scalar section: the count, the records of the typed-scalar components
//! of frame 0 (component order), then those of the global typed scalars (name order).
//! With `enabledFlags` (one-choice vector files without plane table) the section ends
//! with the record "TS:isValid", unsigned 16-bit, 1 for every enabled grid point and 0
//! for every disabled one, made from the frames without adding it to them; a component
//! of that name in frame 0 gets no record of its own then.
WEXBASE_EXPORT void TypedScalar_Write(const I_Buffer* buffer, unsigned int frameCount, FILE* file,
                                      BufferPackType_t packType, bool enabledFlags = false);

//! Writes the record of the global typed scalar `name` (with or without "TS:") when it
//! holds data, else that of frame 0's component `name`. Throws RTE::VerificationFailed
//! "Can't store a scalarfield without name." for an empty name and RTE::Exception for a
//! typed scalar that does not exist or whose type cannot be stored.
WEXBASE_EXPORT void TypedScalar_WriteSingle(const I_Buffer* buffer, unsigned int frameCount, FILE* file,
                                            const std::string& name, BufferPackType_t packType);

//! Writes a plane section (the plane records of every typed-scalar component of frame 0,
//! frame and plane, then the count and the table of their positions) and returns the
//! position of the table.
WEXBASE_EXPORT std::uint64_t TypedScalar_WriteAllPlanes(const I_Buffer* buffer, unsigned int frameCount, FILE* file,
                                                        BufferPackType_t packType);

//! Writes the plane record of plane `plane` of the frame's component `name`; only
//! double, float, int and unsigned short components can be written so.
WEXBASE_EXPORT void TypedScalar_WriteSinglePlane(FILE* file, const I_Frame* frame, int plane, const std::string& name,
                                                 BufferPackType_t packType);

//! Reads a typed-scalar section: the count, then that many records. `packType` not 0:
//! the records carry their pack type.
WEXBASE_EXPORT void TypedScalar_Read(I_Buffer* buffer, FILE* file, BufferPackType_t packType);

//! Reads one record into components "TS:" + name of every frame (which must have the
//! record's sizes and be as many as its frames) or into the attribute volume of that
//! name. Throws IM7Container::DamagedFile for records that do not fit the frames or the
//! file.
WEXBASE_EXPORT void TypedScalar_ReadSingle(I_Buffer* buffer, FILE* file, BufferPackType_t packType);

//! Reads a plane section, starting at its table.
WEXBASE_EXPORT void TypedScalar_ReadAllPlanes(I_Buffer* buffer, FILE* file);

// ---- The typed-scalar sections of a file ----

//! Reads the typed-scalar sections that the offset table names, in the order planes,
//! records, packed records (with the header's typed-scalar pack type), frame scales,
//! Unicode scales. The scale sections name a typed scalar by its component index in a
//! file of this format with or without masks and with the header's extra planes
//! (IM7Container::typedScalarComponentIndices); entries of other components are passed over.
WEXBASE_EXPORT void ReadTypedScalarSections(I_Buffer* buffer, IM7Container::FileReader& reader,
                                            const IM7Container::OffsetTable& table, int typedScalarPackType,
                                            const IM7Container::BufferFormatInfo& format, bool masks,
                                            unsigned int extraPlanes);

//! The checks of the typed scalars of the first frameCount frames and of the global ones
//! that must hold before a file is begun: every type can be stored, and every unsigned
//! int fits the unsigned 16-bit values that the file holds for it (RTE::Exception naming
//! the typed scalar, and the value, otherwise).
WEXBASE_EXPORT void CheckTypedScalarsStorable(const I_Buffer* buffer, unsigned int frameCount);

//! Writes the typed scalars of the first frameCount frames at the writer's position and
//! notes their sections in the offset table: in plane-table mode plane by plane (and the
//! global ones as records), otherwise as records (unpacked when the data pack type is 0,
//! else packed with recordPackType), followed by the frame-scale and Unicode-scale
//! sections, whose component indices are those the reader gives the components of a
//! file of this format (with masks when `masks`). With enabledFlags (one-choice vector
//! files without plane table) the records end with "TS:isValid" made from the enabled
//! flags of the frames, which stay as they are.
WEXBASE_EXPORT void WriteTypedScalarSections(const I_Buffer* buffer, unsigned int frameCount,
                                             IM7Container::FileWriter& writer, BufferFormat_t format, bool planeTable,
                                             bool masks, int dataPackType, int recordPackType, bool enabledFlags,
                                             IM7Container::OffsetTable& table);
} // namespace BufferApi::IM7MasksTypedScalars
