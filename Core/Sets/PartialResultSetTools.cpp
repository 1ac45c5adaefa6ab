#include "Core/Sets/PartialResultSetTools.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"

#include "Core/Common/SettingsDocument.h"

#include <chrono>
#include <thread>

namespace SetApi
{
namespace
{
const QString JobID = QStringLiteral("JobID");
const QString ApproximatedSetSize = QStringLiteral("ApproximatedSetSize");
} // namespace

PartialResultSetTools& PartialResultSetTools::instance()
{
    // The factory is made first, so that it outlives the notifier: a refresh job that is
    // still running while the process ends may use it.
    C_SetFactory::Instance();
    static PartialResultSetTools notifier;
    return notifier;
}

PartialResultSetTools::PartialResultSetTools()
    : m_jobs(std::make_unique<RTE::JobQueue>(4294967295u, 1u, m_control, QStringLiteral("PartialResultSetToolsThread")))
{
}

PartialResultSetTools::~PartialResultSetTools()
{
    stopThread();
    // Waits for a job that may be running.
    m_jobs.reset();
}

void PartialResultSetTools::notifyOnPartialResult(const QUuid& jobID, bool isLastOp, const QString& setFilePath,
                                                  int setIndex, int progress)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_pending[setFilePath] = NotificationInfo{jobID, isLastOp, setIndex, progress};
    if (m_control.isCanceled())
        return;
    // Queued under the lock, so that the jobs keep the order of the reports.
    m_jobs->Enqueue([this, setFilePath] { refresh(setFilePath); });
}

void PartialResultSetTools::stopThread()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.clear();
    }
    m_jobs->Cancel();
}

void PartialResultSetTools::refresh(const QString& setFilePath)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    NotificationInfo report;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_control.isCanceled())
            return;
        const auto entry = m_pending.find(setFilePath);
        if (entry == m_pending.end())
            return;
        report = entry->second;
        m_pending.erase(entry);
    }
    // A failing refresh (a set that cannot be read, for example) ends this job without a
    // signal, with the reason in the set log; later reports are still served.
    try
    {
        C_SetFactory& factory = C_SetFactory::Instance();
        const std::shared_ptr<I_Set> cached = factory.findInCache(setFilePath);
        if (cached && cached->IsOpen())
            cached->updateSize();
        else
        {
            factory.Open(setFilePath, true);
            factory.NotifyOnCreate(setFilePath);
        }
    }
    catch (const std::exception& error)
    {
        C_SetUtilities::LogSetNotUsable(QStringLiteral("The partial result notice"), QStringLiteral("no signal"),
                                        setFilePath, error);
        return;
    }
    emit updatePartialResult(report.jobID, report.isLastOp, setFilePath, report.setIndex, report.progress);
}

QString PartialResultSetTools::createInfo(const PartialSetInfo& info) const
{
    Storage::SettingsDocument document;
    document.Set(JobID, info.jobID.toString(QUuid::WithBraces));
    document.Set(ApproximatedSetSize, static_cast<unsigned int>(info.approximatedSetSize));
    return document.GetContent();
}

PartialResultSetTools::PartialSetInfo PartialResultSetTools::getPartialSetInfo(std::shared_ptr<I_Set> set) const
{
    PartialSetInfo info;
    const QString text = C_SetFactory::Instance().getHiddenInfo(set);
    if (text.isEmpty())
        return info;
    const Storage::SettingsStringBasedDocument document(text);
    try
    {
        info.jobID = QUuid::fromString(document.Get(JobID, QString()));
    }
    catch (const std::exception&)
    {
    }
    try
    {
        info.approximatedSetSize = document.Get(ApproximatedSetSize, 0u);
    }
    catch (const std::exception&)
    {
    }
    return info;
}
} // namespace SetApi
