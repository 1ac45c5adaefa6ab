#pragma once

#include "Core/Common/ActivityControl.h"
#include "Core/Common/JobQueue.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace RTE
{
//! Measures the sizes of folders in the background: worker threads measure the named
//! paths one by one with a throttled walk (FileSystem::DirSize), keep the result per
//! path and report it through the callback, on the worker thread. While measuring is
//! disabled, requests wait and start when it is enabled again.
//!
//! Every operation may be called from any thread. The callback runs without the
//! object's lock, so it may query or request (getSize, update); it must not call
//! stop() or destroy the object. Once stop() has returned, no callback runs any more.
class WEXBASE_EXPORT FolderSizeCalculator
{
public:
    using Callback = std::function<void(const QString& path, long long size)>;

    enum class State
    {
        waiting, //!< requested while measuring was disabled
        queued,  //!< a measuring job is queued or running
        known,   //!< the size is measured or set
        removed  //!< withdrawn: nothing is stored or reported for it
    };

    struct PathInfo
    {
        long long size = -1;
        State state = State::waiting;
        //! Counts the jobs started for the path; a job stores only while it is the
        //! path's latest one.
        std::uint64_t generation = 0;
    };

    //! Starts threadCount workers (0 counts as 1); the callback may be empty.
    FolderSizeCalculator(Callback callback, int threadCount);
    //! stop(), then waits until the workers have finished.
    ~FolderSizeCalculator();
    FolderSizeCalculator(const FolderSizeCalculator&) = delete;
    FolderSizeCalculator& operator=(const FolderSizeCalculator&) = delete;

    //! Requests a measurement; nothing happens while one is queued or running.
    void update(const QString& path);
    //! The size of the path; -1 when it was never measured or set.
    long long getSize(const QString& path) const;
    //! Stores a size without measuring and without a callback.
    void setSize(const QString& path, long long size);
    //! Withdraws the path: a running measurement of it stores and reports nothing.
    void remove(const QString& path);
    bool isRemoved(const QString& path) const;
    //! Pauses new measurements, or resumes them and starts the waiting ones in path order.
    void enable(bool on);
    //! Withdraws every path, cancels the measurements and drops the callback; the
    //! object then answers queries but measures nothing more.
    void stop();

private:
    //! The request itself; the caller holds m_lock.
    void enqueue(const QString& path);
    //! The body of one measuring job.
    void determineFolderSize(const QString& path, std::uint64_t generation);
    //! Whether the job of that generation is still the path's latest and not withdrawn.
    bool isCurrentJob(const QString& path, std::uint64_t generation) const;

    Callback m_callback;
    std::mutex m_callbackLock;
    ActivityControl m_control;
    std::atomic<bool> m_enabled{true};
    std::map<QString, PathInfo> m_paths;
    mutable std::mutex m_lock;
    // Last member: destroyed first, so the workers have finished before anything they
    // use goes away.
    JobQueue m_queue;
};
} // namespace RTE
