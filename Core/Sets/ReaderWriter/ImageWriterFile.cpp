/*
 * Writes the frames of a stream into numbered files and reports where each one landed. A write
 * takes a permit from the process-wide limiter, lets the frame buffer compress and pad the data,
 * changes to the next file if the frame would not fit, and hands the bytes over in chunks. The
 * recorded file size ties these steps together: it is the next frame's start, it decides the
 * change of file, and a failed write is cut back to it. Name, size limit and codec can only be set
 * while no file is open, and writing needs an open one.
 */
#include "Core/Sets/ReaderWriter/ImageWriterFile.h"

#include "Core/Sets/ReaderWriter/StreamRecords.h"

#include "Core/Common/Compression.h"
#include "Core/Common/Exception.h"
#include "Core/Common/PluginFactory.h"

#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

namespace SetApi
{
namespace
{
using Private::Ims::DefaultParallelWrites;
using Private::Ims::MaxChunkSize;

//! The process-wide bound on frame writes in flight. A permit is always returned to the
//! one count it was taken from, so changing the limit while writes hold permits loses
//! none: a lower limit lets no new write start until enough have finished, a higher one
//! wakes the waiting writes at once.
class FrameWriteLimiter
{
public:
    static FrameWriteLimiter& instance()
    {
        static FrameWriteLimiter limiter;
        return limiter;
    }

    void acquire()
    {
        std::unique_lock lock(m_mutex);
        // The condition is tested again under the lock after every wakeup, so a thread woken too
        // early goes back to waiting. With 10 writes in flight and the limit lowered from 16 to 4,
        // nobody passes until the count has dropped to 3.
        m_changed.wait(lock, [this] { return m_inFlight < m_limit; });
        ++m_inFlight;
    }

    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            --m_inFlight;
        }
        // The lock is gone by now, so the woken thread does not run straight into a held mutex.
        // One return frees one place, hence one wakeup is enough.
        m_changed.notify_one();
    }

    void setLimit(std::uint32_t limit)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_limit == limit)
                return;
            m_limit = limit;
        }
        // A raised limit can free several places at once, so every waiting thread has to look
        // again.
        m_changed.notify_all();
    }

    std::uint32_t limit() const
    {
        std::lock_guard lock(m_mutex);
        return m_limit;
    }

    std::uint32_t inFlight() const
    {
        std::lock_guard lock(m_mutex);
        return m_inFlight;
    }

private:
    FrameWriteLimiter() = default;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    // May exceed m_limit for a while after the limit was lowered; it counts permits handed out,
    // not places left.
    std::uint32_t m_inFlight = 0;
    std::uint32_t m_limit = DefaultParallelWrites;
};

//! Holds one permit of the limiter for the lifetime of a write.
class FrameWritePermit
{
public:
    FrameWritePermit() { FrameWriteLimiter::instance().acquire(); }
    ~FrameWritePermit() { FrameWriteLimiter::instance().release(); }
    FrameWritePermit(const FrameWritePermit&) = delete;
    FrameWritePermit& operator=(const FrameWritePermit&) = delete;
};

[[noreturn]] void throwAlreadyOpen()
{
    RTE_THROW(RTE::InvalidRequest, QStringLiteral("File is already open"));
}

[[noreturn]] void throwWriteError(const QString& fileName, const QString& reason)
{
    RTE::FileWriteError error(fileName);
    error.setMessage(error.message() + QStringLiteral(": ") + reason);
    error.setLocation(QString::fromUtf8(__FILE__), __LINE__);
    error.log();
    throw error;
}
} // namespace

// ---------------------------------------------------------------------------------
// ImageWriterBuffer
// ---------------------------------------------------------------------------------

ImageWriterBuffer::ImageWriterBuffer(std::uint64_t sectorSize, std::shared_ptr<RTE::I_Compression> compressor)
    : m_sectorSize(sectorSize), m_compressor(std::move(compressor))
{
}

ImageWriterBuffer::~ImageWriterBuffer() = default;

// Any codec forces a copy, because its output needs storage of its own. Without one only a length
// that is no multiple of the sector size does, since the padding cannot be written behind the
// caller's data.
bool ImageWriterBuffer::needsBuffer(unsigned long size) const
{
    return m_compressor != nullptr || (m_sectorSize != 0 && size % m_sectorSize != 0);
}

std::uint64_t ImageWriterBuffer::adjustToSectorSize(std::uint64_t size) const
{
    RTE_VERIFY(size != 0, QStringLiteral("Cannot adjust size zero."));
    if (m_sectorSize == 0)
        return size;
    const std::uint64_t rest = size % m_sectorSize;
    if (rest == 0)
        return size;
    // For size 1000 and sector size 512 the rest is 488, so 24 bytes are added and the result is
    // 1024. The check below keeps the sum from wrapping around to a small value.
    const std::uint64_t add = m_sectorSize - rest;
    RTE_VERIFY(size <= UINT64_MAX - add, QStringLiteral("Cannot adjust size zero."));
    return size + add;
}

// The compressed size is unknown before the codec has run, so the storage is sized for the codec's
// upper limit. Rounding that limit up leaves room for the padding added afterwards.
std::uint64_t ImageWriterBuffer::requiredSizeFor(unsigned long size) const
{
    RTE_VERIFY(size != 0, QStringLiteral("No buffer for zero bytes."));
    const std::uint64_t needed = m_compressor ? m_compressor->GetCompressionSizeLimit(size) : size;
    return adjustToSectorSize(needed);
}

// Storage is kept from frame to frame and replaced only when a frame needs more than the current
// capacity. Replacing it discards the old contents and makes pointers from earlier buffer()
// results invalid.
std::uint64_t ImageWriterBuffer::ensureBufferFor(unsigned long size)
{
    const std::uint64_t required = requiredSizeFor(size);
    if (m_raw && m_capacity >= required)
        return required;
    // Freed before the new allocation, so old and new storage never exist together, and an
    // allocation that throws leaves the object empty with capacity 0.
    clearBuffer();
    if (m_sectorSize == 0)
    {
        m_raw = std::make_unique_for_overwrite<char[]>(required);
        m_aligned = m_raw.get();
    }
    else
    {
        // The extra sectorSize - 1 bytes let an aligned start be found wherever the allocation
        // begins: for 1024 bytes and sector size 512, 1535 are allocated and at most 511 skipped.
        // std::align() requires the sector size to be a power of two.
        std::size_t space = required + m_sectorSize - 1;
        m_raw = std::make_unique_for_overwrite<char[]>(space);
        void* pointer = m_raw.get();
        if (std::align(m_sectorSize, required, pointer, space) == nullptr)
        {
            clearBuffer();
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("std::align() failed for image buffer"));
        }
        if (space < required)
        {
            clearBuffer();
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Allocated size is smaller than required size."));
        }
        m_aligned = static_cast<char*>(pointer);
    }
    m_capacity = required;
    return required;
}

void ImageWriterBuffer::clearBuffer()
{
    m_raw.reset();
    m_aligned = nullptr;
    m_capacity = 0;
}

// The result points either into the caller's data or into this object's storage, so it must be
// used up before the input goes away and before the next call that may refill or replace the
// storage.
ImageWriterBuffer::Buffer ImageWriterBuffer::buffer(const char* data, unsigned long size)
{
    RTE_VERIFY(data != nullptr, QStringLiteral("Missing input data."));
    RTE_VERIFY(size != 0, QStringLiteral("Empty input data."));
    if (!needsBuffer(size))
        return Buffer{data, size, size, size};

    const std::uint64_t required = ensureBufferFor(size);
    std::uint64_t dataSize = 0;
    if (m_compressor)
    {
        // Goes in as the room available and is read back as the number of bytes produced.
        unsigned long compressed = static_cast<unsigned long>(required);
        const int code = m_compressor->Compress(reinterpret_cast<const unsigned char*>(data), size,
                                                reinterpret_cast<unsigned char*>(m_aligned), compressed);
        if (code != 0)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Compression of image failed. Code: %1").arg(code));
        dataSize = std::min<std::uint64_t>(compressed, required);
    }
    else
    {
        RTE_VERIFY(required >= size, QStringLiteral("The allocated buffer is too small."));
        std::memcpy(m_aligned, data, size);
        dataSize = size;
    }
    // The rounded size cannot pass the storage, because dataSize is at most the required size and
    // that is already a multiple of the sector size. With sector size 512, 600 stored bytes become
    // 1024 and 424 zeros are appended, so no leftovers of an earlier frame reach the file. A codec
    // result of 0 bytes throws here.
    const std::uint64_t rounded = adjustToSectorSize(dataSize);
    std::memset(m_aligned + dataSize, 0, rounded - dataSize);
    return Buffer{m_aligned, rounded, dataSize, size};
}

// ---------------------------------------------------------------------------------
// ImageWriterFile
// ---------------------------------------------------------------------------------

ImageWriterFile::ImageWriterFile(std::uint64_t maxChunkSize, std::uint32_t maxParallelWrites)
    : m_chunkSize(std::min(maxChunkSize, MaxChunkSize)),
      m_maxParallelWrites(maxParallelWrites == 0 ? DefaultParallelWrites : maxParallelWrites)
{
}

ImageWriterFile::~ImageWriterFile()
{
    // Only the base's own file is closed here: a derived platform file is gone already
    // and closes itself.
    m_frameBuffer.reset();
    if (m_file.isOpen())
        m_file.close();
}

QString ImageWriterFile::errorString() const
{
    return m_file.errorString();
}

void ImageWriterFile::setMaxFileSize(unsigned long size)
{
    if (isOpen())
        throwAlreadyOpen();
    // A limit below one sector could not hold even the smallest aligned write.
    m_maxFileSize = size == 0 ? 0 : std::max<std::uint64_t>(size, effectiveSectorSize());
}

// The name is only recorded. An unknown codec shows up at the first write, when makeCompressor()
// tries to create it.
void ImageWriterFile::setCompressor(const QString& name, int level, unsigned int threads)
{
    if (isOpen())
        throwAlreadyOpen();
    m_compressorName = name;
    m_compressionLevel = level;
    m_compressionThreads = threads == 0 ? 1 : threads;
}

void ImageWriterFile::setFileName(const QString& baseName, const QString& extension)
{
    if (isOpen())
        throwAlreadyOpen();
    if (baseName.isEmpty())
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Invalid argument: 'baseName.isEmpty()'"));
    if (!QFileInfo(baseName).isAbsolute())
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Invalid argument: '!QFileInfo(baseName).isAbsolute()'"));
    m_baseName = baseName;
    m_extension =
        extension.isEmpty() || extension.startsWith(QLatin1Char('.')) ? extension : QStringLiteral(".") + extension;
}

bool ImageWriterFile::open()
{
    if (isOpen())
        throwAlreadyOpen();
    if (m_baseName.isEmpty())
        RTE_THROW(RTE::InvalidRequest, QStringLiteral("No filename assigned"));
    // Index and size are reset before the name is built, so opening again after a close starts
    // over with file 1 and overwrites it.
    m_fileIndex = 1;
    m_fileSize = 0;
    m_rewindPending = false;
    // Takes effect for all writers of the process, and does so even if opening the file then
    // fails.
    FrameWriteLimiter::instance().setLimit(m_maxParallelWrites);
    return openImpl(makeFilename());
}

void ImageWriterFile::close()
{
    if (!isOpen())
        return;
    // The next write after reopening builds a new buffer and thereby picks up the codec recorded
    // by then.
    m_frameBuffer.reset();
    const QString name = makeFilename();
    if (!closeImpl())
        throwWriteError(name, errorString());
}

bool ImageWriterFile::isOpen() const
{
    return isOpenImpl();
}

void ImageWriterFile::flush()
{
    if (!flushImpl())
        throwWriteError(currFilename(), errorString());
}

// Unlike makeFilename(), which throws without a base name, this can be asked at any time.
QString ImageWriterFile::currFilename() const
{
    if (m_baseName.isEmpty())
        return {};
    return makeFilename();
}

QString ImageWriterFile::makeFilename() const
{
    return makeFilenameFrom(m_baseName, m_extension, m_fileIndex);
}

std::uint64_t ImageWriterFile::currFileSize() const
{
    return isOpen() ? m_fileSize : 0;
}

std::uint32_t ImageWriterFile::currFileIndex() const
{
    return isOpen() ? m_fileIndex : 1;
}

// Allowed while a file is open; the next frame is split with the new size. 0 hands a frame over in
// one piece.
void ImageWriterFile::setChunkSize(unsigned int size)
{
    if (size > MaxChunkSize)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Invalid argument: 'chunkSize > maxChunkSize'"));
    m_chunkSize = size;
}

std::uint64_t ImageWriterFile::chunkSize() const
{
    return m_chunkSize;
}

std::uint32_t ImageWriterFile::writeLimit()
{
    return FrameWriteLimiter::instance().limit();
}

std::uint32_t ImageWriterFile::writesInFlight()
{
    return FrameWriteLimiter::instance().inFlight();
}

QString ImageWriterFile::makeFilenameFrom(const QString& baseName, const QString& extension, std::uint32_t index)
{
    if (baseName.isEmpty())
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Invalid argument: 'baseName.isEmpty()'"));
    // Frame files count from 1; index 0 would give "<prefix>-0.ims", the name under which the
    // table of contents is stored.
    if (!index)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Invalid argument: '!index'"));
    const QString dotted =
        extension.isEmpty() || extension.startsWith(QLatin1Char('.')) ? extension : QStringLiteral(".") + extension;
    // Both texts and the number are filled in by one arg() call, so a "%1" inside the base name is
    // not taken for a placeholder.
    return QStringLiteral("%1-%2%3").arg(baseName, QString::number(index), dotted);
}

FrameDescriptor ImageWriterFile::write(const char* data, unsigned long size)
{
    if (data == nullptr || size == 0)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Null buffer or size"));
    if (!isOpen())
        RTE_THROW(RTE::InvalidRequest, QStringLiteral("File is not open"));

    // Taken before the compression, so the limit covers that work too. The destructor returns the
    // permit on every way out, including exceptions from the codec.
    FrameWritePermit permit;
    // Built at the first frame, when the file is open, and kept across changes of file.
    if (!m_frameBuffer)
        m_frameBuffer = std::make_unique<ImageWriterBuffer>(effectiveSectorSize(), makeCompressor());
    const ImageWriterBuffer::Buffer prepared = m_frameBuffer->buffer(data, size);

    // An earlier failed frame may still have bytes behind the recorded size. Until they can be cut
    // off no frame is written, as it would not start where its entry says.
    if (m_rewindPending)
    {
        if (!rewindImpl(m_fileSize))
            return {};
        m_rewindPending = false;
    }
    if (!ensureMaxSize(prepared.writeSize))
        return {};
    if (!writeChunks(prepared.data, prepared.writeSize))
    {
        // Whatever part of the frame reached the file is dropped, so that the next frame
        // starts at the recorded size and its entry stays right.
        m_rewindPending = !rewindImpl(m_fileSize);
        return {};
    }
    // Made before the size is advanced, so the entry holds the frame's start. It carries the
    // length without padding while the file grows by the padded one: with sector size 512, two
    // frames of 600 bytes start at 0 and 1024.
    const FrameDescriptor entry{m_fileIndex, m_fileSize, prepared.dataSize};
    m_fileSize += prepared.writeSize;
    return entry;
}

// Changes to the next file when the frame would pass the limit. With a limit of 100 and 60 bytes
// written, 40 more still fit and 41 open a new file. If closing or opening fails, the frame is
// given up.
bool ImageWriterFile::ensureMaxSize(std::uint64_t bytes)
{
    // Comparing with the room left avoids the sum of size and bytes, which could overflow; the
    // first comparison keeps the subtraction from going below zero.
    if (m_maxFileSize == 0 || (m_fileSize <= m_maxFileSize && bytes <= m_maxFileSize - m_fileSize))
        return true;
    const bool closed = closeImpl();
    ++m_fileIndex;
    m_fileSize = 0;
    // A new file starts empty, so nothing is left to cut back.
    m_rewindPending = false;
    if (!closed)
        return false;
    return openImpl(makeFilename());
}

// Hands the data over in pieces of the chunk size, the last one shorter: 25 bytes with chunk size
// 10 go out as 10, 10 and 5. A piece taken only in part counts as a failure and is not continued,
// because write() then drops the whole frame.
bool ImageWriterFile::writeChunks(const char* data, std::uint64_t size)
{
    const std::uint64_t piece = m_chunkSize == 0 ? size : m_chunkSize;
    std::uint64_t done = 0;
    while (done < size)
    {
        const std::uint64_t count = std::min(piece, size - done);
        const qint64 written = writeImpl(data + done, static_cast<unsigned long>(count));
        if (written < 0 || static_cast<std::uint64_t>(written) != count)
            return false;
        done += count;
    }
    return true;
}

bool ImageWriterFile::openImpl(const QString& name)
{
    if (m_file.isOpen())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("File is already open."));
    m_file.setFileName(name);
    // Unbuffered: a frame's bytes are with the system once its write returns, and a write
    // the disk refuses fails at that frame, which is then rolled back.
    return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
}

bool ImageWriterFile::closeImpl()
{
    if (!m_file.isOpen())
        return true;
    // QFile::close() returns nothing, so the flush result is taken separately. The file ends up
    // closed either way.
    const bool flushed = m_file.flush();
    m_file.close();
    return flushed && m_file.error() == QFileDevice::NoError;
}

bool ImageWriterFile::isOpenImpl() const
{
    return m_file.isOpen();
}

qint64 ImageWriterFile::writeImpl(const char* data, unsigned long size)
{
    return m_file.write(data, static_cast<qint64>(size));
}

bool ImageWriterFile::flushImpl()
{
    return m_file.flush();
}

std::uint64_t ImageWriterFile::effectiveSectorSize() const
{
    return 0;
}

// Called with the recorded size: if a frame starting at byte 1000 fails after 100 bytes, the file
// goes back to 1000 bytes and the next frame starts there.
bool ImageWriterFile::rewindImpl(std::uint64_t size)
{
    if (!m_file.isOpen())
        return false;
    const bool placed = m_file.seek(static_cast<qint64>(size));
    m_file.resize(static_cast<qint64>(size));
    return placed;
}

std::shared_ptr<RTE::I_Compression> ImageWriterFile::makeCompressor() const
{
    if (m_compressorName.isEmpty())
        return nullptr;
    std::unique_ptr<RTE::I_Plugin> plugin = RTE::C_PluginFactory::GetInstance()->CreatePluginObjectPtr(
        RTE::CompressionPluginName, m_compressorName.toStdString());
    auto* codec = dynamic_cast<RTE::I_Compression*>(plugin.get());
    if (!codec)
        RTE_THROW(RTE::Exception, QStringLiteral("Failed to initialize compressor '%1'").arg(m_compressorName));
    // Ownership moves only once the cast has succeeded; until then the unique_ptr destroys a
    // plugin that turns out to be no codec.
    plugin.release();
    return std::shared_ptr<RTE::I_Compression>(codec);
}
} // namespace SetApi
