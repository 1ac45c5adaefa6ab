#pragma once

// Loads the AD traces of a set on a background thread and tells the loader's own thread,
// through its event loop, when they are ready or why they could not be loaded.

#include "Core/DataObjects/TraceList.h"

#include "Core/Common/WexbaseExport.h"

#include <QObject>
#include <QString>

#include <deque>
#include <future>
#include <memory>
#include <mutex>

namespace SetApi
{
class I_Set;

class WEXBASE_EXPORT TraceLoader : public QObject
{
    Q_OBJECT

public:
    //! A new loader with that Qt parent, which then owns it (the caller owns it without one).
    static TraceLoader* create(QObject* parent);

    explicit TraceLoader(QObject* parent = nullptr);
    //! Waits for a running load; its notification is dropped with the loader.
    ~TraceLoader() override;

    //! Waits for a load still running, empties the list and starts loading the set's
    //! traces on a thread of their own; returns at once. The list is handed to this
    //! loader's thread with the notification: loadFinished() after a load, loadFailed()
    //! with the error's text when the set could not deliver its traces (the list then
    //! stays empty). RTE::InvalidArgumentError for a null set.
    void load(std::shared_ptr<I_Set> set);

    //! A copy of the list of the last load notified, sharing its traces. Only this
    //! loader's thread touches the list.
    DataObjects::TraceList getTraceList() const;

signals:
    void loadFinished();
    void loadFailed(const QString& message);

private slots:
    //! Runs on the loader's thread, once per finished task: takes the oldest result.
    void deliverResult();

private:
    //! What a task hands to the loader's thread.
    struct Result
    {
        DataObjects::TraceList traces;
        bool failed = false;
        QString failure;
    };

    std::future<void> m_task;
    DataObjects::TraceList m_traces;
    //! Results of finished tasks not yet delivered, oldest first. A task puts its result
    //! here under the lock before it posts the delivery, so that the hand-over does not
    //! rest on the event queue's own locking alone.
    std::mutex m_resultsMutex;
    std::deque<Result> m_results;
};
} // namespace SetApi
