#include "Core/Sets/ParallelFrameWriter.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/RecordedFrame.h"
#include "Core/DataObjects/RecordedImage.h"

#include <QThread>

#include <exception>
#include <utility>

namespace SetApi
{
ParallelFrameWorkerCallback::~ParallelFrameWorkerCallback() = default;

ParallelFrameWriter::ParallelFrameWriter(const std::vector<std::shared_ptr<DataObjects::RecordedFrameWriter>>& writers)
    : m_writers(writers)
{
    if (m_writers.empty())
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Invalid argument: 'writers.empty()'"));
    for (const auto& currWriter : m_writers)
        if (!currWriter)
            RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Invalid argument: '!currWriter'"));
    m_currImages.assign(m_writers.size(), nullptr);
}

ParallelFrameWriter::~ParallelFrameWriter()
{
    shutdown();
}

void ParallelFrameWriter::startWorkersIf()
{
    if (m_activeWorkers.load() != 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& writer : m_writers)
    {
        auto thread = std::make_unique<QThread>();
        auto worker = std::make_unique<ParallelFrameWriterWorker>(writer, *this,
                                                                  static_cast<unsigned int>(m_activeWorkers.load()));
        connect(thread.get(), &QThread::started, worker.get(), &ParallelFrameWriterWorker::run);
        connect(worker.get(), &ParallelFrameWriterWorker::done, thread.get(), &QThread::quit, Qt::DirectConnection);
        worker->moveToThread(thread.get());
        QThread* started = thread.get();
        // The worker is deleted here once its thread has ended: a deferred delete on the
        // ending thread is carried out only in a process with an application object.
        m_threads.push_back({std::move(thread), std::move(worker)});
        ++m_activeWorkers;
        started->start(QThread::InheritPriority);
    }
}

void ParallelFrameWriter::setImage(const DataObjects::RecordedImage& image)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& entry : m_currImages)
            entry = &image;
    }
    m_imagesHandedOver.notify_all();
}

QStringList ParallelFrameWriter::write(const DataObjects::RecordedImage& image)
{
    const unsigned int frameCount = image.frameCount();
    if (frameCount != unsigned(m_writers.size()))
        RTE_THROW(RTE::InvalidArgumentError,
                  QStringLiteral("Invalid argument: 'frameCount != unsigned(m_writers.size())'"));
    if (m_shutDown.load() != 0)
        RTE_THROW(RTE::InvalidRequest, QStringLiteral("Parallel frame writer already shut down"));
    startWorkersIf();
    if (m_activeWorkers.load() != static_cast<std::int32_t>(m_writers.size()))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("The number of workers and writers must be identical."));

    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_currImages.size() != m_writers.size())
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("The number of current images and the number of writers must be identical."));
    m_errors.clear();
    m_writtenCount.store(0);
    for (auto& entry : m_currImages)
        entry = &image;
    m_imagesHandedOver.notify_all();
    // Each worker reports its error before it counts its frame as handled, so the list is
    // complete when the count is.
    m_progress.wait(lock, [&] { return m_writtenCount.load() >= static_cast<std::int32_t>(frameCount); });
    QStringList errors = std::move(m_errors);
    m_errors.clear();
    return errors;
}

void ParallelFrameWriter::shutdown()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_shutDown.store(1);
        m_imagesHandedOver.notify_all();
        // A worker leaves its loop once it finds its slot empty and the flag set.
        m_progress.wait(lock, [&] { return m_activeWorkers.load() == 0; });
    }
    std::vector<WorkerThread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        threads.swap(m_threads);
    }
    for (auto& entry : threads)
    {
        entry.thread->wait();
        entry.worker->waitUntilEnded();
        entry.worker.reset();
        entry.thread.reset();
    }
    m_writers.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_currImages.clear();
}

const DataObjects::RecordedImage* ParallelFrameWriter::image(unsigned int writerIndex)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (writerIndex >= m_currImages.size())
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Invalid argument: 'writerIndex >= m_currImages.size()'"));
    m_imagesHandedOver.wait(lock, [&] { return m_currImages[writerIndex] != nullptr || m_shutDown.load() != 0; });
    return std::exchange(m_currImages[writerIndex], nullptr);
}

bool ParallelFrameWriter::isShutDown() const
{
    return m_shutDown.load() != 0;
}

void ParallelFrameWriter::imageWritten(unsigned int /*writerIndex*/)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_writtenCount;
    }
    m_progress.notify_all();
}

void ParallelFrameWriter::workerError(unsigned int /*writerIndex*/, const QString& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errors.append(text.isEmpty() ? tr("Unknown error") : text);
}

void ParallelFrameWriter::workerDone(unsigned int /*writerIndex*/)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_activeWorkers.load() == 0)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("No active workers."));
        --m_activeWorkers;
    }
    m_progress.notify_all();
}

ParallelFrameWriterWorker::ParallelFrameWriterWorker(std::shared_ptr<DataObjects::RecordedFrameWriter> writer,
                                                     ParallelFrameWorkerCallback& callback, unsigned int index)
    : m_writer(std::move(writer)), m_callback(callback), m_index(index)
{
    if (!m_writer)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Invalid argument: '!writer'"));
}

ParallelFrameWriterWorker::~ParallelFrameWriterWorker() = default;

void ParallelFrameWriterWorker::run()
{
    try
    {
        for (;;)
        {
            // Sleeps until an image is handed over or the writer shuts down.
            if (const DataObjects::RecordedImage* image = m_callback.image(m_index))
                writeFrameOf(*image);
            else if (m_callback.isShutDown())
                break;
        }
    }
    catch (...)
    {
        // Only a callback used against its contract throws here; the worker ends all the
        // same, so that the shut-down does not wait for it.
    }
    try
    {
        m_callback.workerDone(m_index);
    }
    catch (...)
    {
        // No exception may leave the thread's slot.
    }
    emit done();
    // The last step on this thread: a thread's end as Qt reports it is not a hand-over that
    // every tool sees, this one is.
    std::lock_guard<std::mutex> lock(m_endMutex);
    m_ended = true;
    m_endCondition.notify_all();
}

void ParallelFrameWriterWorker::waitUntilEnded()
{
    std::unique_lock<std::mutex> lock(m_endMutex);
    m_endCondition.wait(lock, [this] { return m_ended; });
}

void ParallelFrameWriterWorker::writeFrameOf(const DataObjects::RecordedImage& image)
{
    try
    {
        image.writeFrame(*m_writer, m_index);
    }
    catch (const RTE::Exception& error)
    {
        m_callback.workerError(m_index, tr("Failed to write image: ") + error.message());
    }
    catch (...)
    {
        m_callback.workerError(m_index, tr("Failed to write image: Unknown error"));
    }
    m_callback.imageWritten(m_index);
}
} // namespace SetApi
