#pragma once

// On-disk records of the recording stream files: offsets, sizes and codes, and the
// packing of the records into their little-endian bytes. Private to the readers and
// writers of this folder.

#include "Core/Sets/ReaderWriter/ImsFormat.h"

#include <QtEndian>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace SetApi::Private
{
// ---------------------------------------------------------------------------------
// ims streams
// ---------------------------------------------------------------------------------
namespace Ims
{
//! Table-of-contents header: 1024 bytes, then one 20-byte entry per stored frame.
inline constexpr std::size_t HeaderSize = 1024;
inline constexpr std::size_t EntrySize = 20;

//! Header field offsets.
inline constexpr std::size_t VersionOffset = 0;
inline constexpr std::size_t ImageCountOffset = 4;
inline constexpr std::size_t FramesPerImageOffset = 8;
inline constexpr std::size_t WidthOffset = 12;
inline constexpr std::size_t HeightOffset = 16;
inline constexpr std::size_t BitsPerPixelOffset = 20;
inline constexpr std::size_t CompressorNameOffset = 24;
inline constexpr std::size_t CompressorNameSize = 32;
inline constexpr std::size_t FrameDepthOffset = 56;
inline constexpr std::size_t DataTypeOffset = 60;
//! The fields end here; zero bytes fill the rest of the header.
inline constexpr std::size_t FieldsSize = 64;

//! Versions: writers store 1 (no V2 fields) or 2; 3 is read like 2.
inline constexpr std::uint32_t Version1 = 1;
inline constexpr std::uint32_t Version2 = 2;
inline constexpr std::uint32_t Version3 = 3;

//! Entry field offsets.
inline constexpr std::size_t EntryFileIndexOffset = 0;
inline constexpr std::size_t EntryOffsetOffset = 4;
inline constexpr std::size_t EntrySizeOffset = 12;

//! Planes of a multi-plane frame: each is preceded by its byte length.
inline constexpr std::size_t PlaneLengthSize = 8;

//! File names: table "<prefix>-0.ims", frame data "<prefix>-<n>.ims", decoder
//! configuration "<prefix>-decoder.xml", scalar-field header "<prefix>-0.sfn".
inline constexpr const char* Extension = "ims";
inline constexpr const char* DecoderFileSuffix = "-decoder.xml";

//! Frame-data files: the largest single write, and the default largest file.
inline constexpr std::uint64_t MaxChunkSize = 10485760;
inline constexpr std::uint64_t DefaultMaxFileSize = 68719476736ull;
//! The process-wide frame-write limit before any stream sets it, and for a strategy of 0.
inline constexpr std::uint32_t DefaultParallelWrites = 16;

inline std::uint32_t loadU32(const unsigned char* bytes)
{
    return qFromLittleEndian<quint32>(bytes);
}

inline std::uint64_t loadU64(const unsigned char* bytes)
{
    return qFromLittleEndian<quint64>(bytes);
}

inline void storeU32(unsigned char* bytes, std::uint32_t value)
{
    qToLittleEndian<quint32>(value, bytes);
}

inline void storeU64(unsigned char* bytes, std::uint64_t value)
{
    qToLittleEndian<quint64>(value, bytes);
}

//! The 20 bytes of an entry.
inline void packEntry(const FrameDescriptor& entry, unsigned char* bytes)
{
    storeU32(bytes + EntryFileIndexOffset, entry.fileIndex);
    storeU64(bytes + EntryOffsetOffset, entry.offset);
    storeU64(bytes + EntrySizeOffset, entry.size);
}

//! An entry from its bytes; only the first `available` bytes are taken, the fields they
//! do not fill whole keep their values.
inline void unpackEntry(const unsigned char* bytes, std::size_t available, FrameDescriptor& entry)
{
    if (available >= EntryFileIndexOffset + 4)
        entry.fileIndex = loadU32(bytes + EntryFileIndexOffset);
    if (available >= EntryOffsetOffset + 8)
        entry.offset = loadU64(bytes + EntryOffsetOffset);
    if (available >= EntrySizeOffset + 8)
        entry.size = loadU64(bytes + EntrySizeOffset);
}

//! The bytes of a table's entries (the bytes after its header) that hold entries. A writer
//! keeps room for the entries of the next frames as zero entries at the end of the table
//! and cuts what it did not use when it closes; a recording that ended without its close
//! leaves that room behind. File index 0 never names a file, so zero bytes at the end, in
//! whole entries or in a last piece of one, are room and not entries.
inline std::size_t storedEntryBytes(const char* bytes, std::size_t size)
{
    while (size > 0)
    {
        const std::size_t last = (size - 1) / EntrySize * EntrySize;
        for (std::size_t i = last; i < size; ++i)
            if (bytes[i] != 0)
                return size;
        size = last;
    }
    return 0;
}
} // namespace Ims
// ---------------------------------------------------------------------------------
// end of ims streams
// ---------------------------------------------------------------------------------
// ---------------------------------------------------------------------------------
// AD trace data files ("-<key>.trc")
// ---------------------------------------------------------------------------------
//! The three fields of a trace data file's 512-byte header, in file order; zero bytes
//! fill the rest of the header, and the samples follow it.
struct TraceDataHeader
{
    std::uint32_t fileIdentifier = 0;
    std::uint32_t contentType = 0;
    std::uint64_t count = 0;
};

namespace TraceFile
{
inline constexpr std::uint32_t FileIdentifier = 34075; // 0x851B
//! Content types: `count` raw 16-bit samples, or `count` (x, y) pairs of doubles.
inline constexpr std::uint32_t ContentRawSamples = 1;
inline constexpr std::uint32_t ContentDoublePairs = 2;
inline constexpr std::size_t RawSampleSize = 2;
inline constexpr std::size_t DoublePairSize = 16;

inline constexpr std::size_t HeaderSize = 512;
inline constexpr std::size_t IdentifierOffset = 0;
inline constexpr std::size_t ContentTypeOffset = 4;
inline constexpr std::size_t CountOffset = 8;
//! The fields end here.
inline constexpr std::size_t FieldsSize = 16;
} // namespace TraceFile
// ---------------------------------------------------------------------------------
// end of AD trace data files
// ---------------------------------------------------------------------------------
} // namespace SetApi::Private
