#pragma once

// ims streams: a table-of-contents file "<prefix>-0.ims" (a 1024-byte header and one
// 20-byte entry per stored frame) and numbered frame-data files "<prefix>-1.ims", ...
// This header holds the in-memory records, the header and entry functions and the
// process-wide writing strategy.

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <cstdint>
#include <vector>

class QFile;

namespace SetApi
{
//! The header fields that every version has.
struct WEXBASE_EXPORT ImageHeader
{
    std::uint32_t imageCount = 0;
    std::uint32_t framesPerImage = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    //! 16, 8, or 0 for float, double and mask streams.
    std::uint32_t bitsPerPixel = 0;
    //! Type of the compression plug-in; empty for uncompressed data. At most 32 characters.
    QString compressorName;
};

//! The header fields of version 2 (and 3).
struct WEXBASE_EXPORT ImageHeaderV2
{
    //! Planes per frame; 0 reads as 1.
    std::uint32_t frameDepth = 0;
    //! One of ImsDataType.
    std::uint32_t dataType = 0;
};

//! Pixel data kinds of the header's data-type field.
enum ImsDataType : std::uint32_t
{
    ImsWordData = 0,
    ImsFloatData = 1,
    ImsDoubleData = 2,
    ImsBoolData = 3,
};

//! One table-of-contents entry: where the stored bytes of a frame lie.
struct WEXBASE_EXPORT FrameDescriptor
{
    //! Number of the frame-data file, from 1; 0 names no file.
    std::uint32_t fileIndex = 0;
    std::uint64_t offset = 0;
    //! Stored bytes (after compression); 0 marks a failed write.
    std::uint64_t size = 0;

    bool operator==(const FrameDescriptor&) const = default;
};

WEXBASE_EXPORT unsigned int imsHeaderSize();
WEXBASE_EXPORT unsigned int imsTocEntrySize();

//! Writes the 1024-byte header at the current position (version 2 when either V2 field
//! is set, else 1); zero bytes fill up to offset 1024. Throws RTE::VerificationFailed
//! "file is not opened" or "Cannot write to file"; false when a write failed.
WEXBASE_EXPORT bool WriteImageHeaderToOpenedFile(QFile& file, const ImageHeader& header, const ImageHeaderV2& headerV2);
//! 0: read, the file positioned at the first entry; 1: unsupported version (only the
//! version was read); 2: the file is shorter than the header.
WEXBASE_EXPORT int ReadImageHeaderFromOpenedFile(ImageHeader& header, ImageHeaderV2& headerV2, QFile& file);
//! As above for callers that know version 1 only: a set V2 field gives 1.
WEXBASE_EXPORT int ReadImageHeaderFromOpenedFile(ImageHeader& header, QFile& file);
//! Writes the 20 packed bytes at the current position; false on a failed write.
WEXBASE_EXPORT bool WriteFrameDescriptorToOpenedFile(const FrameDescriptor& descriptor, QFile& file);
//! Reads 20 bytes at the current position. Bytes missing at the end of the file are no
//! error: the fields they would fill keep their values. False on a read error.
WEXBASE_EXPORT bool ReadFrameDescriptorFromOpenedFile(FrameDescriptor& descriptor, QFile& file);

//! The entries of a table of contents as the stream's reader takes them, from the bytes
//! after its header: every entry stored, a last one cut short read as far as it goes, and
//! none of the zero room that a writer keeps at the end for the entries of later frames.
WEXBASE_EXPORT std::vector<FrameDescriptor> ImsTableEntries(const char* bytes, std::size_t size);
//! The numbers of the frame-data files "<prefix>-<n>.ims" of the ims stream of that prefix,
//! ascending: the files the entries of its table "<prefix>-0.ims" name (ImsTableEntries),
//! which are the files its reader reads. The writer starts at 1 and counts up. None when
//! the table names no file, cannot be read or has a header of an unknown version (its
//! reader then reads no frame-data file either).
WEXBASE_EXPORT std::vector<std::uint32_t> ImsFrameDataFileNumbers(const QString& prefix);

//! Cuts the ims stream of that prefix to its first `images` images: its table of contents
//! "<prefix>-0.ims" keeps the header and the entries of those images (an image count in
//! the header is lowered to `images`), replaced through the checked safe write
//! (RTE::FileWriteError when that fails, the file then untouched). Zero entries at the
//! end (room that a writer kept and did not cut, as after a kill) go as well. The
//! frame-data files stay as they are: bytes no entry lists are never read. Returns true
//! when the table changed; false, changing nothing, when it holds no more than that,
//! cannot be read or has a header of an unknown version.
WEXBASE_EXPORT bool CutImsStream(const QString& prefix, std::uint32_t images);
//! Cuts only the zero entries at the end of the table of contents, keeping every image, in
//! the same way; true when the table changed.
WEXBASE_EXPORT bool CutImsTableRoom(const QString& prefix);

//! How image writers write; one process-wide record that each writer copies when it is
//! constructed (ImageWriter::setWritingStrategy, ImageWriter::writingStrategy).
struct WEXBASE_EXPORT ImageWritingStrategy
{
    //! Largest single write to a frame-data file (capped at 10 MiB there); 0 writes a frame at once.
    std::uint64_t m_maxChunkSize = 0;
    //! Recorded only: frame-data files are written through buffered files.
    bool m_unbuffered = false;
    //! Frame writes that may run at the same time in the process; 0 means 16.
    std::uint32_t m_maxParallelWrites = 4;
    //! Recorded only: frame-data files use no sector alignment.
    std::uint32_t m_volumeSectorSize = 0;
    //! Compressor of writers constructed without one; at most 32 characters.
    QString m_compressionName;
    std::int32_t m_compressionLevel = -1;
    std::uint32_t m_compressionThreads = 1;
};

//! "maxChunkSize=...\nunbuffered=0|1\nmaxParallelWrites=...\nvolumeSectorSize=...\n
//! compressionName=...\ncompressionLevel=...\ncompressionThreads=..."
WEXBASE_EXPORT QString toString(const ImageWritingStrategy& strategy);
} // namespace SetApi
