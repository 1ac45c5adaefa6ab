/*
 * Hands recorded images from the calling thread to one writing thread, which stores them through a
 * BufferStreamWriter. StreamSetWriter owns the thread and forwards its calls to
 * StreamSetWriterWorker, whose run() takes one item at a time from the queue until m_abort is set.
 * stop() lets the queue drain first, abort() empties it. Failures on the writing thread are
 * collected as text instead of being thrown at the producer. The thread must be joined before the
 * writer is released, and the writer released before the written set is opened.
 */
#include "Core/Sets/StreamSetWriter.h"

#include "Core/Sets/BufferStreamWriter.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/I_Set.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/RecordedImage.h"

#include <exception>
#include <utility>

namespace SetApi
{
StreamSetWriterWorker::StreamSetWriterWorker(const QString& setPath, BufferApi::BufferPackType_t packType)
    : m_writer(std::make_unique<BufferStreamWriter>(setPath, I_Set::SET_TYPE_RECORDING, packType))
{
    // Done before the writing thread exists, so it already holds for the first image.
    m_writer->DisableMaskStorage();
}

StreamSetWriterWorker::~StreamSetWriterWorker() = default;

bool StreamSetWriterWorker::enqueue(const QueueItem& item)
{
    // The queue is closed by stop() and abort() under its lock: an item gets in before
    // that or not at all.
    return m_queue.EnqueueUnlessClosed(item);
}

std::optional<StreamSetWriterWorker::QueueItem> StreamSetWriterWorker::nextItem()
{
    // An item taken just before abort() set its flag is dropped here as well. With three images
    // queued at stop(), three calls return them; the fourth gets nothing and sets m_abort, which
    // ends the loop in run().
    std::optional<QueueItem> item = m_queue.DequeueUnlessClosed();
    if (!item || m_abort.load())
    {
        // Closed and drained after stop(): the work is over.
        if (m_stop.load())
            m_abort.store(true);
        return std::nullopt;
    }
    return item;
}

void StreamSetWriterWorker::store(QueueItem& item)
{
    try
    {
        if (item.compressed)
            m_writer->Store(*item.image);
        else
            m_writer->Store(*item.image->get());
        // Reached only when Store() has not thrown: a failed image adds a line to the error text
        // instead.
        ++m_written;
    }
    catch (const RTE::Exception& e)
    {
        appendError(e.message());
    }
    catch (const std::exception& e)
    {
        appendError(QString::fromLocal8Bit(e.what()));
    }
    catch (...)
    {
        appendError(QStringLiteral("Unknown error"));
    }
    // A writer that refuses every further image ends the work: the images still queued
    // could only add the same error.
    if (m_writer->stopped())
        abort();
}

void StreamSetWriterWorker::run()
{
    // store() handles the errors of a single image itself; this block covers the rest of the loop.
    // An exception leaving the thread function would terminate the process.
    try
    {
        while (!m_abort.load())
        {
            std::optional<QueueItem> item = nextItem();
            if (item && !m_abort.load())
                store(*item);
        }
    }
    catch (const std::exception& e)
    {
        appendError(QString::fromLocal8Bit(e.what()));
        abort();
    }
    catch (...)
    {
        appendError(QStringLiteral("Unknown error"));
        abort();
    }
}

void StreamSetWriterWorker::stop()
{
    // The flag comes before the closing, so that a nextItem() woken by Close() finds m_stop set
    // and ends the work at once.
    m_stop.store(true);
    m_queue.Close();
}

void StreamSetWriterWorker::abort()
{
    m_abort.store(true);
    // Closed before it is cleared: in the other order an item could slip in between and stay
    // behind.
    m_queue.Close();
    m_queue.Clear();
}

void StreamSetWriterWorker::setMaxPendingImages(std::size_t count)
{
    m_queue.SetCapacity(count == 0 ? RTE::BlockingQueue<QueueItem>::unbounded : std::uint64_t(count));
}

std::size_t StreamSetWriterWorker::pendingImages() const
{
    return m_queue.Size();
}

std::size_t StreamSetWriterWorker::writtenImages() const
{
    return m_written.load();
}

bool StreamSetWriterWorker::hasError() const
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return !m_errorText.isEmpty();
}

QString StreamSetWriterWorker::errorText() const
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_errorText;
}

void StreamSetWriterWorker::releaseWriter()
{
    // The writing thread dereferences m_writer without a check, so it must have ended. A repeated
    // call does nothing, which lets writtenSet() and the destructor follow close().
    m_writer.reset();
}

void StreamSetWriterWorker::appendError(const QString& message)
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_errorText += message + QLatin1Char('\n');
}

StreamSetWriter::StreamSetWriter(const QString& setPath, BufferApi::BufferPackType_t packType)
    : m_path(C_SetUtilities::AbsoluteSetPath(setPath)), m_worker(std::make_unique<StreamSetWriterWorker>(m_path, packType))
{
    // Started last, when the worker is complete. The thread keeps the worker's address, so
    // m_worker must stay the same object until the join.
    m_thread = std::thread([worker = m_worker.get()] { worker->run(); });
}

StreamSetWriter::~StreamSetWriter()
{
    m_worker->stop();
    std::lock_guard<std::mutex> lock(m_mutex);
    joinLocked();
    try
    {
        m_worker->releaseWriter();
    }
    catch (...)
    {
        // A destructor must not throw; the files are as complete as the writer left them.
    }
}

void StreamSetWriter::store(std::shared_ptr<const DataObjects::RecordedImage> image)
{
    if (!image)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Image must not be empty"));
    m_worker->enqueue({std::move(image), m_compressed.load()});
}

void StreamSetWriter::setCompressed(bool compressed)
{
    m_compressed.store(compressed);
}

void StreamSetWriter::setMaxPendingImages(std::size_t count)
{
    m_worker->setMaxPendingImages(count);
}

void StreamSetWriter::stop()
{
    m_worker->stop();
}

void StreamSetWriter::abort()
{
    m_worker->abort();
}

void StreamSetWriter::waitUntilDone()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    joinLocked();
}

void StreamSetWriter::close()
{
    // Before the lock: a waitUntilDone() on another thread holds m_mutex during its join, and that
    // join returns only once the work has been ended.
    stop();
    std::lock_guard<std::mutex> lock(m_mutex);
    joinLocked();
    m_worker->releaseWriter();
}

std::size_t StreamSetWriter::pendingImages() const
{
    return m_worker->pendingImages();
}

std::size_t StreamSetWriter::writtenImages() const
{
    return m_worker->writtenImages();
}

bool StreamSetWriter::hasError() const
{
    return m_worker->hasError();
}

QString StreamSetWriter::errorText() const
{
    return m_worker->errorText();
}

std::shared_ptr<I_Set> StreamSetWriter::writtenSet()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A finished thread stays joinable until it is joined, so waitUntilDone() or close() must
        // come first even when the queue has long been empty.
        if (m_thread.joinable())
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Stream format set writer did not finish the writing actions."));
        m_worker->releaseWriter();
    }
    return C_SetFactory::Instance().Open(m_path, true);
}

void StreamSetWriter::joinLocked()
{
    // The caller holds m_mutex, since two simultaneous joins of one thread are undefined
    // behaviour. After the first join later calls return at once.
    if (m_thread.joinable())
        m_thread.join();
}
} // namespace SetApi
