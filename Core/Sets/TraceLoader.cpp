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
        // The task never touches the loader's members: the result travels with the
        // queued call, which runs on the loader's thread, or is dropped with the loader.
        auto traces = std::make_shared<DataObjects::TraceList>();
        QString failure;
        bool failed = false;
        try
        {
            *traces = set->loadTraces();
        }
        catch (const RTE::Exception& error)
        {
            failed = true;
            failure = error.message();
        }
        catch (const std::exception& error)
        {
            failed = true;
            failure = QString::fromLocal8Bit(error.what());
        }
        catch (...)
        {
            failed = true;
            failure = QStringLiteral("Unknown error while loading traces.");
        }
        if (failed)
        {
            QMetaObject::invokeMethod(
                this, [this, failure]() { emit loadFailed(failure); }, Qt::QueuedConnection);
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [this, traces]() {
                m_traces = std::move(*traces);
                emit loadFinished();
            },
            Qt::QueuedConnection);
    });
}

DataObjects::TraceList TraceLoader::getTraceList() const
{
    return m_traces;
}
} // namespace SetApi
