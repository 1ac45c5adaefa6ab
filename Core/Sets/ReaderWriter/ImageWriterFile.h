#pragma once

// Frame-data files of ims streams: the frame bytes of one stream in numbered files
// "<prefix>-1.ims", "<prefix>-2.ims", ..., a new file being started when the current
// one would grow beyond the maximum file size. Each frame is optionally compressed and
// its position returned as a table-of-contents entry.
//
// All frame writes of the process pass one limiter: at most the configured number of
// frames are compressed and written at the same time. Opening a file whose limit
// differs from the current one sets the new limit for the whole process; writes in
// flight keep their permits and later writes wait for the new limit.

#include "Core/Sets/ReaderWriter/ImsFormat.h"

#include "Core/Common/WexbaseExport.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>

namespace RTE
{
class I_Compression;
}

namespace SetApi
{
//! Prepares the bytes of one frame for writing: compression and sector alignment.
class WEXBASE_EXPORT ImageWriterBuffer
{
public:
    //! What to write for one frame.
    struct Buffer
    {
        const char* data = nullptr;
        //! Bytes to write, rounded up to the sector size.
        std::uint64_t writeSize = 0;
        //! The frame's stored bytes without alignment bytes.
        std::uint64_t dataSize = 0;
        std::uint64_t inputSize = 0;
    };

    //! Sector size 0: no alignment; a null compressor: no compression.
    ImageWriterBuffer(std::uint64_t sectorSize, std::shared_ptr<RTE::I_Compression> compressor);
    ImageWriterBuffer(const ImageWriterBuffer&) = delete;
    ImageWriterBuffer& operator=(const ImageWriterBuffer&) = delete;
    ~ImageWriterBuffer();

    //! The input itself when it needs neither compression nor alignment (no copy);
    //! otherwise the compressed or copied bytes in the storage, zero-padded to the
    //! sector size. Throws RTE::VerificationFailed.
    Buffer buffer(const char* data, unsigned long size);

    bool needsBuffer(unsigned long size) const;
    //! The storage the frame needs: the codec's limit (or the size), rounded up to the
    //! sector size. 0 throws RTE::VerificationFailed "No buffer for zero bytes.".
    std::uint64_t requiredSizeFor(unsigned long size) const;
    //! Rounded up to the next multiple of the sector size; 0 throws RTE::VerificationFailed
    //! "Cannot adjust size zero.".
    std::uint64_t adjustToSectorSize(std::uint64_t size) const;
    //! Makes the storage hold the required size; returns it.
    std::uint64_t ensureBufferFor(unsigned long size);
    void clearBuffer();

    //! The aligned storage and its capacity (0 without storage).
    const char* storage() const { return m_aligned; }
    std::uint64_t capacity() const { return m_capacity; }
    std::uint64_t sectorSize() const { return m_sectorSize; }

private:
    std::uint64_t m_sectorSize;
    std::shared_ptr<RTE::I_Compression> m_compressor;
    std::unique_ptr<char[]> m_raw;
    char* m_aligned = nullptr;
    std::uint64_t m_capacity = 0;
};

//! The numbered frame-data files of one ims stream. One thread uses an object at a time;
//! several objects may write from different threads at once.
class WEXBASE_EXPORT ImageWriterFile
{
public:
    //! Chunk size: the smaller of maxChunkSize and 10 MiB (0: a frame in one write);
    //! maxParallelWrites 0 means 16.
    ImageWriterFile(std::uint64_t maxChunkSize, std::uint32_t maxParallelWrites);
    ImageWriterFile(const ImageWriterFile&) = delete;
    ImageWriterFile& operator=(const ImageWriterFile&) = delete;
    //! Closes an open file; never throws.
    virtual ~ImageWriterFile();

    //! The file's error text.
    virtual QString errorString() const;

    //! 0: unlimited; other values are raised to at least the sector size. Refused while
    //! open (RTE::InvalidRequest "File is already open").
    void setMaxFileSize(unsigned long size);
    std::uint64_t maxFileSize() const { return m_maxFileSize; }
    //! Records the codec type, level and threads (0 becomes 1); refused while open.
    void setCompressor(const QString& name, int level, unsigned int threads);
    QString compressor() const { return m_compressorName; }
    int compressionLevel() const { return m_compressionLevel; }
    unsigned int compressionThreads() const { return m_compressionThreads; }
    //! An absolute base name (the stream prefix) and the extension ("." added in front
    //! when missing); refused while open.
    void setFileName(const QString& baseName, const QString& extension);
    std::uint32_t maxParallelWrites() const { return m_maxParallelWrites; }

    //! Opens file 1 (truncating it) and sets the process-wide write limit to this file's
    //! maximum of parallel writes. False when the file cannot be opened.
    bool open();
    //! Drops the frame buffer and closes the file. Throws RTE::FileWriteError when
    //! what was still buffered cannot be written; the file is closed anyway.
    void close();
    bool isOpen() const;
    //! Hands buffered bytes to the system. Throws RTE::FileWriteError when that fails.
    void flush();

    //! The current file's name; empty without a base name.
    QString currFilename() const;
    QString makeFilename() const;
    std::uint64_t currFileSize() const;
    std::uint32_t currFileIndex() const;

    //! Writes one frame and returns its entry once the frame's bytes are with the system
    //! (nothing of it stays in a buffer of the process). A frame that cannot be placed or
    //! written gives the empty entry (size 0); a partly written frame is rolled back so
    //! that the next frame lands at the recorded position.
    FrameDescriptor write(const char* data, unsigned long size);

    //! Above 10 MiB throws RTE::InvalidArgumentError "Invalid argument: 'chunkSize > maxChunkSize'".
    virtual void setChunkSize(unsigned int size);
    virtual std::uint64_t chunkSize() const;

    //! The process-wide frame-write limit and the writes holding a permit now.
    static std::uint32_t writeLimit();
    static std::uint32_t writesInFlight();

    //! "<baseName>-<index><extension>", a "." put in front of an extension without one.
    //! An empty base name and index 0 throw RTE::InvalidArgumentError.
    static QString makeFilenameFrom(const QString& baseName, const QString& extension, std::uint32_t index);

protected:
    //! The platform seam: open (truncating), close, query, write, flush and reposition
    //! the underlying file.
    virtual bool openImpl(const QString& name);
    //! False when buffered bytes could not be written.
    virtual bool closeImpl();
    virtual bool isOpenImpl() const;
    //! Bytes handed to the system, negative on error; a file that buffers them itself
    //! breaks the promise of write().
    virtual qint64 writeImpl(const char* data, unsigned long size);
    virtual bool flushImpl();
    virtual std::uint64_t effectiveSectorSize() const;
    //! Positions the file at that byte and drops what lies behind it.
    virtual bool rewindImpl(std::uint64_t size);

    //! A new codec of the recorded type; null without one. Throws RTE::Exception
    //! "Failed to initialize compressor '<name>'".
    std::shared_ptr<RTE::I_Compression> makeCompressor() const;

private:
    bool ensureMaxSize(std::uint64_t bytes);
    bool writeChunks(const char* data, std::uint64_t size);

    std::uint64_t m_maxFileSize = 0;
    QString m_baseName;
    QString m_extension;
    std::uint32_t m_fileIndex = 1;
    std::uint64_t m_fileSize = 0;
    //! A failed write could not be rolled back yet.
    bool m_rewindPending = false;
    std::uint64_t m_chunkSize = 0;
    std::uint32_t m_maxParallelWrites = 16;
    QString m_compressorName;
    int m_compressionLevel = -1;
    unsigned int m_compressionThreads = 1;
    std::unique_ptr<ImageWriterBuffer> m_frameBuffer;
    QFile m_file;
};
} // namespace SetApi
