#pragma once

// Stores recorded camera images into a new stream set without making the caller wait for
// the disk: store() queues the image and one background thread writes the queue in order
// through a buffer stream writer. The queue may be bounded; store() then waits while it is
// full, so a recording faster than the disk slows its producer down instead of growing
// memory without limit, and no image is dropped.

#include "Core/Common/BlockingQueue.h"
#include "Core/Common/WexbaseExport.h"

#include "Buffer2File.IM7/Container/FormatTable.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace DataObjects
{
class RecordedImage;
}

namespace SetApi
{
class BufferStreamWriter;
class I_Set;

//! Owns the queue and the buffer stream writer; its run() is the writing thread.
class WEXBASE_EXPORT StreamSetWriterWorker
{
public:
    //! One queued image.
    struct QueueItem
    {
        std::shared_ptr<const DataObjects::RecordedImage> image;
        //! Stored as recorded (true) or decoded to 16 bits (false).
        bool compressed = true;
    };

    //! Creates the buffer stream writer, and with it the new set, for a recording without
    //! mask streams; its errors pass to the caller.
    StreamSetWriterWorker(const QString& setPath, BufferApi::BufferPackType_t packType);
    ~StreamSetWriterWorker();

    StreamSetWriterWorker(const StreamSetWriterWorker&) = delete;
    StreamSetWriterWorker& operator=(const StreamSetWriterWorker&) = delete;

    //! Queues the item, waiting while the queue is at its bound. An item that comes after
    //! stop() or abort(), or is still waiting for room when one of them comes, is dropped:
    //! false then.
    bool enqueue(const QueueItem& item);
    //! The oldest item, waiting while the queue is empty and the work goes on; nothing
    //! once the work is over (aborted, or stopped and drained).
    std::optional<QueueItem> nextItem();
    //! Stores one image; a failure is added to the error text, and a failure that leaves
    //! the writer unable to store more ends the work as abort() does. A stored image is
    //! counted once its store has returned.
    void store(QueueItem& item);
    //! The writing loop; returns when the work is over. Never throws.
    void run();

    //! Accept no more images; the queued ones are still written.
    void stop();
    //! Accept no more images and drop the queued ones; the image in progress is finished.
    void abort();

    //! The bound of the queue, 0 for none.
    void setMaxPendingImages(std::size_t count);
    std::size_t pendingImages() const;
    //! Images whose store has returned without error; see StreamSetWriter::writtenImages.
    std::size_t writtenImages() const;
    bool hasError() const;
    QString errorText() const;

    //! Destroys the buffer stream writer, which completes the set's files. Only once the
    //! writing thread has ended.
    void releaseWriter();

private:
    void appendError(const QString& message);

    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_written{0};
    std::unique_ptr<BufferStreamWriter> m_writer;
    //! Closed by stop() and abort(), under its own lock, so that an image is either queued
    //! before the flag or refused after it, never left behind in a queue nobody empties.
    RTE::BlockingQueue<QueueItem> m_queue;
    mutable std::mutex m_errorMutex;
    //! Messages of failed stores, each followed by "\n"; guarded by m_errorMutex.
    QString m_errorText;
};

class WEXBASE_EXPORT StreamSetWriter
{
public:
    //! Creates the set (path without ".set") and starts the writing thread. Errors of the
    //! set's creation pass to the caller, and no thread is started.
    StreamSetWriter(const QString& setPath, BufferApi::BufferPackType_t packType);
    //! Stops, waits until every queued image is written and completes the set.
    ~StreamSetWriter();

    StreamSetWriter(const StreamSetWriter&) = delete;
    StreamSetWriter& operator=(const StreamSetWriter&) = delete;

    //! Queues the image with the current compression flag. Returns at once unless the
    //! queue is at its bound, then when there is room. Dropped after stop, abort or close.
    //! RTE::VerificationFailed "Image must not be empty" for a null pointer.
    void store(std::shared_ptr<const DataObjects::RecordedImage> image);
    //! Store the images queued from now on as recorded (true, the default) or decoded.
    void setCompressed(bool compressed);
    //! At most that many images wait in the queue (0, the default: no bound); store()
    //! waits for room. May be changed at any time.
    void setMaxPendingImages(std::size_t count);

    void stop();
    void abort();
    //! Waits until the writing thread has ended; without stop() or abort() it waits for
    //! ever.
    void waitUntilDone();
    //! stop(), waitUntilDone(), then completes the set's files.
    void close();

    //! Images waiting in the queue, without the one being written.
    std::size_t pendingImages() const;
    //! The number of images written so far (a refused image is not counted): their frames
    //! and attributes are with the system, and the set keeps them whatever fails later, a
    //! full disk included (a kill may take those of the last flush interval). Queued is
    //! not written: an image that store() accepted may still be dropped by a failure or an
    //! abort.
    std::size_t writtenImages() const;
    bool hasError() const;
    QString errorText() const;

    //! The finished set, opened through the set factory and kept in its cache.
    //! RTE::VerificationFailed "Stream format set writer did not finish the writing
    //! actions." while the writing thread has not been waited for.
    std::shared_ptr<I_Set> writtenSet();

private:
    void joinLocked();

    QString m_path;
    std::unique_ptr<StreamSetWriterWorker> m_worker;
    std::thread m_thread;
    //! Serialises the joins of m_thread and the release of the writer.
    std::mutex m_mutex;
    std::atomic<bool> m_compressed{true};
};
} // namespace SetApi
