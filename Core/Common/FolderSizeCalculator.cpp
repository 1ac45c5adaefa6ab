/*
 * Measures folder sizes on worker threads and keeps one result per path. A request passes from
 * update() through enqueue() into the job queue, where determineFolderSize() walks the folder
 * without holding m_lock, stores the size and then calls the callback. State and generation in
 * m_paths decide whether a job's result is still wanted. m_lock guards m_paths and m_callbackLock
 * guards m_callback; where both are held, m_callbackLock is taken first.
 */
#include "Core/Common/FolderSizeCalculator.h"

#include "Core/Common/FileSystem.h"

#include <limits>

namespace RTE
{
FolderSizeCalculator::FolderSizeCalculator(Callback callback, int threadCount)
    : m_callback(std::move(callback)),
      m_queue(std::numeric_limits<unsigned int>::max(), threadCount > 0 ? static_cast<unsigned int>(threadCount) : 1u,
              m_control, QStringLiteral("FolderSizeCalculatorThread"))
{
}

FolderSizeCalculator::~FolderSizeCalculator()
{
    stop();
}

void FolderSizeCalculator::update(const QString& path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    enqueue(path);
}

// Takes no lock itself, because std::mutex is not recursive and both update() and enable() call it
// while holding m_lock.
void FolderSizeCalculator::enqueue(const QString& path)
{
    PathInfo& info = m_paths[path];
    if (!m_enabled.load())
    {
        info.state = State::waiting;
        return;
    }
    if (info.state == State::queued)
        return;
    info.state = State::queued;
    // A path requested, removed and requested again gets generations 1 and 2; the job carrying 1
    // then fails isCurrentJob() and its size is dropped.
    const std::uint64_t generation = ++info.generation;
    m_queue.Enqueue([this, path, generation] { determineFolderSize(path, generation); });
}

bool FolderSizeCalculator::isCurrentJob(const QString& path, std::uint64_t generation) const
{
    const auto entry = m_paths.find(path);
    return entry != m_paths.end() && entry->second.generation == generation && entry->second.state != State::removed;
}

void FolderSizeCalculator::determineFolderSize(const QString& path, std::uint64_t generation)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!isCurrentJob(path, generation))
            return;
    }
    const auto size = static_cast<long long>(FileSystem::DirSize(path, m_control, true));
    if (m_control.isCanceled())
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A job overtaken by remove() and a new request measured what may be stale.
        if (!isCurrentJob(path, generation))
            return;
        PathInfo& info = m_paths[path];
        info.size = size;
        info.state = State::known;
    }
    // Called under a lock of its own, so that stop() cannot drop the callback while it
    // runs; m_lock is free, so the callback may query the object.
    std::lock_guard<std::mutex> callbackLock(m_callbackLock);
    if (!m_callback)
        return;
    {
        // The path may have been removed while this job waited for another worker's callback to
        // finish.
        std::lock_guard<std::mutex> lock(m_lock);
        if (!isCurrentJob(path, generation))
            return;
    }
    m_callback(path, size);
}

long long FolderSizeCalculator::getSize(const QString& path) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto entry = m_paths.find(path);
    return entry == m_paths.end() ? -1 : entry->second.size;
}

void FolderSizeCalculator::setSize(const QString& path, long long size)
{
    std::lock_guard<std::mutex> lock(m_lock);
    PathInfo& info = m_paths[path];
    info.size = size;
    info.state = State::known;
}

void FolderSizeCalculator::remove(const QString& path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The entry stays in the map because a fresh one would count from 1 again, and an old job with
    // generation 1 could then pass for the latest.
    m_paths[path].state = State::removed;
}

bool FolderSizeCalculator::isRemoved(const QString& path) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto entry = m_paths.find(path);
    return entry != m_paths.end() && entry->second.state == State::removed;
}

void FolderSizeCalculator::enable(bool on)
{
    // Set before m_lock is taken, so an update() that still read false has marked its path as
    // waiting by the time the loop below runs.
    m_enabled.store(on);
    if (!on)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& [path, info] : m_paths)
        if (info.state == State::waiting)
            enqueue(path);
}

void FolderSizeCalculator::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto& entry : m_paths)
            entry.second.state = State::removed;
    }
    m_control.cancel();
    {
        std::lock_guard<std::mutex> callbackLock(m_callbackLock);
        m_callback = nullptr;
    }
    m_queue.Cancel();
}
} // namespace RTE
