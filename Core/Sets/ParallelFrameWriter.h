#pragma once

// Writes the frames of one recorded image at the same time, frame i through writer i, one
// Qt thread per writer. The threads live from the first write to the shut-down; between
// two images they sleep on a wait condition, and the caller sleeps on another until every
// frame of its image has been handled.

#include "Core/Common/WexbaseExport.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QThread;

namespace DataObjects
{
class RecordedFrameWriter;
class RecordedImage;
} // namespace DataObjects

namespace SetApi
{
class ParallelFrameWriterWorker;

//! What a worker of the parallel frame writer calls, always from its own thread.
class WEXBASE_EXPORT ParallelFrameWorkerCallback
{
public:
    virtual ~ParallelFrameWorkerCallback();

    //! Takes the image that worker writerIndex is to write next and leaves the slot empty.
    //! Waits while the slot is empty and the writer is not shut down; null once it is.
    virtual const DataObjects::RecordedImage* image(unsigned int writerIndex) = 0;
    virtual bool isShutDown() const = 0;
    //! The worker has handled its frame of the current image, written or failed.
    virtual void imageWritten(unsigned int writerIndex) = 0;
    //! The worker's frame of the current image failed; called before imageWritten.
    virtual void workerError(unsigned int writerIndex, const QString& text) = 0;
    //! The worker has left its loop and will touch the callback no more.
    virtual void workerDone(unsigned int writerIndex) = 0;
};

class WEXBASE_EXPORT ParallelFrameWriter : public QObject, public ParallelFrameWorkerCallback
{
    Q_OBJECT

public:
    //! Copies the list; RTE::InvalidArgumentError for an empty list or an empty pointer in
    //! it. No thread is started yet.
    explicit ParallelFrameWriter(const std::vector<std::shared_ptr<DataObjects::RecordedFrameWriter>>& writers);
    //! Shuts down: the worker threads have ended when it returns.
    ~ParallelFrameWriter() override;

    //! Writes frame i of the image through writer i, all at once, and returns when every
    //! frame has been handled: the list holds the texts of the frames that failed, empty
    //! when all were written. The first call starts the threads. Only one write may run at
    //! a time, and never together with shutdown().
    QStringList write(const DataObjects::RecordedImage& image);

    //! Starts one worker thread per writer unless workers are running.
    void startWorkersIf();
    //! Hands the image to every worker.
    void setImage(const DataObjects::RecordedImage& image);
    //! Ends the workers once they are idle, waits for their threads and releases the
    //! writers. Calling it again does nothing more.
    void shutdown();

    const DataObjects::RecordedImage* image(unsigned int writerIndex) override;
    bool isShutDown() const override;
    void imageWritten(unsigned int writerIndex) override;
    void workerError(unsigned int writerIndex, const QString& text) override;
    void workerDone(unsigned int writerIndex) override;

private:
    //! A worker thread and the worker that runs on it, in writer order.
    struct WorkerThread
    {
        std::unique_ptr<QThread> thread;
        std::unique_ptr<ParallelFrameWriterWorker> worker;
    };

    std::vector<std::shared_ptr<DataObjects::RecordedFrameWriter>> m_writers;
    std::atomic<std::int32_t> m_activeWorkers{0};
    std::atomic<std::int32_t> m_writtenCount{0};
    std::atomic<std::int32_t> m_shutDown{0};
    //! Guards m_currImages, m_errors, m_threads and every change that a wait below waits
    //! for, so that no wake-up is lost between a test and the wait.
    std::mutex m_mutex;
    //! Woken when images are handed over and at the shut-down; the workers wait on it.
    std::condition_variable m_imagesHandedOver;
    //! Woken when a frame was handled or a worker ended; write and shutdown wait on it.
    std::condition_variable m_progress;
    std::vector<const DataObjects::RecordedImage*> m_currImages;
    QStringList m_errors;
    std::vector<WorkerThread> m_threads;
};

//! Writes frame m_index of the images it takes from its callback until the callback shuts
//! down. Lives on its own thread; its parallel frame writer deletes it once the thread has
//! ended.
class WEXBASE_EXPORT ParallelFrameWriterWorker : public QObject
{
    Q_OBJECT

public:
    //! RTE::InvalidArgumentError for an empty writer.
    ParallelFrameWriterWorker(std::shared_ptr<DataObjects::RecordedFrameWriter> writer,
                              ParallelFrameWorkerCallback& callback, unsigned int index);
    ~ParallelFrameWriterWorker() override;

    //! Hands frame m_index of the image to the writer and reports the outcome.
    void writeFrameOf(const DataObjects::RecordedImage& image);
    //! Waits until run() has returned. Everything run() did, the emission of done()
    //! included, is then visible to the caller, which may delete the worker.
    void waitUntilEnded();

public slots:
    void run();

signals:
    void done();

private:
    std::shared_ptr<DataObjects::RecordedFrameWriter> m_writer;
    ParallelFrameWorkerCallback& m_callback;
    unsigned int m_index;
    std::mutex m_endMutex;
    std::condition_variable m_endCondition;
    bool m_ended = false;
};
} // namespace SetApi
