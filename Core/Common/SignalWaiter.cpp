/*
 * Turns Qt signals into an atomic flag that a waiting caller polls while it pumps its own thread's
 * events. The slot sets the flag; for a signal emitted in another thread Qt queues the slot call,
 * so the processEvents calls in the wait loops are what deliver it.
 */
#include "Core/Common/SignalWaiter.h"

#include "Core/Common/Exception.h"

#include <QCoreApplication>
#include <QThread>

namespace RTE
{
SignalWaiter::SignalWaiter(const QObject* sender, const char* signal)
{
    QObject::connect(sender, signal, this, SLOT(catchSignal()));
}

SignalWaiter::~SignalWaiter() = default;

void SignalWaiter::wait(QEventLoop::ProcessEventsFlag flags)
{
    while (!m_caught.load())
    {
        QCoreApplication::processEvents(flags);
        QThread::yieldCurrentThread();
    }
}

void SignalWaiter::catchSignal()
{
    m_caught.store(true);
}
} // namespace RTE

namespace Common
{
MultiSignalWaiter::MultiSignalWaiter() = default;

MultiSignalWaiter::~MultiSignalWaiter() = default;

bool MultiSignalWaiter::connectSignal(const QObject* sender, const char* signal)
{
    const bool connected = static_cast<bool>(QObject::connect(sender, signal, this, SLOT(signalCaught())));
    if (connected)
        m_armed = true;
    return connected;
}

void MultiSignalWaiter::waitForSignal(QFlags<QEventLoop::ProcessEventsFlag> flags) const
{
    // The exchange tests and marks in one step. The mark stays set after the wait ends, also on
    // the unarmed return below, until reset() clears it.
    if (m_waiting.exchange(true))
        RTE_THROW(RTE::InvalidRequest,
                  QStringLiteral("MultiSignalWaiter::waitForSignal must not be called twice on the same object!"));
    if (!m_armed)
        return;
    while (!m_caught.load())
    {
        if (m_waitAction)
            m_waitAction();
        QCoreApplication::processEvents(flags);
        QThread::yieldCurrentThread();
    }
}

void MultiSignalWaiter::setWaitAction(std::function<void()> action)
{
    m_waitAction = std::move(action);
}

void MultiSignalWaiter::reset()
{
    // Connections, the armed state and the wait action survive a reset.
    m_caught.store(false);
    m_waiting.store(false);
}

void MultiSignalWaiter::signalCaught()
{
    m_caught.store(true);
}
} // namespace Common
