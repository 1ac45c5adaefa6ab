#pragma once

// Notices of partial results: while a job writes a result set buffer by buffer, it reports
// each written buffer here; a worker thread of the notifier waits 500 ms (merging bursts of
// reports for one set), refreshes the set in the set factory's cache and emits
// updatePartialResult with the latest report. The same class encodes and decodes the small
// record that a set being written keeps as its hidden-set information.

#include "Core/Sets/I_Set.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/JobQueue.h"
#include "Core/Common/WexbaseExport.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace SetApi
{
class WEXBASE_EXPORT PartialResultSetTools : public QObject
{
    Q_OBJECT

public:
    struct NotificationInfo
    {
        QUuid jobID;
        bool isLastOp = false;
        int setIndex = 0;
        int progress = 0;
    };

    struct PartialSetInfo
    {
        QUuid jobID;
        std::uint32_t approximatedSetSize = 0;
    };

    //! The one notifier of the process, made on first use.
    static PartialResultSetTools& instance();

    PartialResultSetTools(const PartialResultSetTools&) = delete;
    PartialResultSetTools& operator=(const PartialResultSetTools&) = delete;

    //! Records the report for the set (replacing one still pending for it) and queues a
    //! refresh; returns at once. Callable from any thread. A refresh that fails (a set that
    //! cannot be read, for example) emits nothing for this report and names the set and the
    //! reason in the set log.
    void notifyOnPartialResult(const QUuid& jobID, bool isLastOp, const QString& setFilePath, int setIndex,
                               int progress);
    //! Drops every pending report; no signal follows, now or later.
    void stopThread();

    //! The hidden-set information text of the record: a settings document with "JobID"
    //! (braced text) and "ApproximatedSetSize" (uint32_t).
    QString createInfo(const PartialSetInfo& info) const;
    //! The record read from the set's hidden-set information; a null id and 0 where a value
    //! is missing or the set is visible.
    PartialSetInfo getPartialSetInfo(std::shared_ptr<I_Set> set) const;

signals:
    //! Emitted on the notifier's worker thread after the set was refreshed.
    void updatePartialResult(const QUuid& jobID, bool isLastOp, const QString& setFilePath, int setIndex, int progress);

private:
    PartialResultSetTools();
    ~PartialResultSetTools() override;

    void refresh(const QString& setFilePath);

    std::mutex m_mutex;
    std::map<QString, NotificationInfo> m_pending;
    RTE::ActivityControl m_control;
    std::unique_ptr<RTE::JobQueue> m_jobs;
};
} // namespace SetApi
