#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QEventLoop>
#include <QObject>

#include <atomic>
#include <functional>

namespace RTE
{
//! Lets a thread wait for one Qt signal while its own event loop keeps turning. One
//! waiter serves one wait: once the signal was caught there is no way back.
class WEXBASE_EXPORT SignalWaiter : public QObject
{
    Q_OBJECT
public:
    //! Connects the sender's signal, in Qt's text form (SIGNAL(done())), to this waiter.
    //! The connection's result is not examined.
    SignalWaiter(const QObject* sender, const char* signal);
    ~SignalWaiter() override;

    //! Processes the calling thread's pending events and yields until the signal was
    //! caught; returns at once when it already was.
    void wait(QEventLoop::ProcessEventsFlag flags = QEventLoop::AllEvents);

    bool isCaught() const { return m_caught.load(); }

private slots:
    void catchSignal();

private:
    std::atomic<bool> m_caught{false};
};
} // namespace RTE

namespace Common
{
//! Lets a thread wait for any of several Qt signals while its own event loop keeps
//! turning. A host connects its senders with connectSignal, which arms the waiter; a
//! waiter that is not armed returns from waitForSignal at once.
class WEXBASE_EXPORT MultiSignalWaiter : public QObject
{
    Q_OBJECT
public:
    MultiSignalWaiter();
    ~MultiSignalWaiter() override;

    //! Connects the sender's signal (Qt's text form) to this waiter and arms it when the
    //! connection succeeds; returns whether it did.
    bool connectSignal(const QObject* sender, const char* signal);

    //! Waits until a connected signal fired, calling the wait action, processing pending
    //! events and yielding on every pass. Throws RTE::InvalidRequest when called a second
    //! time without reset().
    void waitForSignal(QFlags<QEventLoop::ProcessEventsFlag> flags = QEventLoop::AllEvents) const;

    //! Replaces the function called on every pass of the wait loop; empty removes it.
    void setWaitAction(std::function<void()> action);

    //! Makes the waiter ready for another wait.
    void reset();

    bool isArmed() const { return m_armed; }
    bool isCaught() const { return m_caught.load(); }

private slots:
    void signalCaught();

private:
    std::atomic<bool> m_caught{false};
    bool m_armed = false;
    mutable std::atomic<bool> m_waiting{false};
    std::function<void()> m_waitAction;
};
} // namespace Common
