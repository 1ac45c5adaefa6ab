/*
 * Runs a set's loadTraces() on a separate thread and hands each outcome back through a locked
 * queue. load() starts the task, the task queues its result and posts deliverResult(), and that
 * slot publishes the list or reports the failure. The loader's thread must run an event loop,
 * otherwise no result is delivered.
 */
#include "Core/Sets/TraceLoader.h"

#include "Core/Sets/I_Set.h"

#include "Core/Common/Exception.h"

#include <QMetaObject>

#include <exception>
#include <utility>
#include <vector>

namespace SetApi
{
TraceLoader* TraceLoader::create(QObject* parent)
{
    return new TraceLoader(parent);
}

TraceLoader::TraceLoader(QObject* parent) : QObject(parent) {}

TraceLoader::~TraceLoader()
{
    // The task uses this object's mutex and queue, and both are destroyed before m_task, so it
    // must have ended by now.
    if (m_task.valid())
        m_task.wait();
}

void TraceLoader::load(std::shared_ptr<I_Set> set)
{
    RTE_CHECK_ARGUMENT(set != nullptr);
    if (m_task.valid())
        m_task.wait();
    m_traces.clear();
    m_task = std::async(std::launch::async, [this, set = std::move(set)]() {
        // The task never touches the loader's list: its result waits in the hand-over
        // queue for the queued delivery, which runs on the loader's thread, or is dropped
        // with the loader.
        Result result;
        // Nothing may escape the task: the future is only waited for, so an exception would be
        // lost and no signal would follow.
        try
        {
            result.traces = set->loadTraces();
        }
        catch (const RTE::Exception& error)
        {
            result.failed = true;
            result.failure = error.message();
        }
        catch (const std::exception& error)
        {
            result.failed = true;
            result.failure = QString::fromLocal8Bit(error.what());
        }
        catch (...)
        {
            result.failed = true;
            result.failure = QStringLiteral("Unknown error while loading traces.");
        }
        if (result.failed)
            result.traces.clear();
        {
            const std::lock_guard<std::mutex> lock(m_resultsMutex);
            m_results.push_back(std::move(result));
        }
        QMetaObject::invokeMethod(this, "deliverResult", Qt::QueuedConnection);
    });
}

void TraceLoader::deliverResult()
{
    Result result;
    {
        // The lock ends before the signals, since a connected slot may call load(), whose task
        // needs the mutex.
        const std::lock_guard<std::mutex> lock(m_resultsMutex);
        if (m_results.empty())
            return;
        result = std::move(m_results.front());
        m_results.pop_front();
    }
    if (result.failed)
    {
        emit loadFailed(result.failure);
        return;
    }
    m_traces = std::move(result.traces);
    emit loadFinished();
}

DataObjects::TraceList TraceLoader::getTraceList() const
{
    return m_traces;
}
} // namespace SetApi
