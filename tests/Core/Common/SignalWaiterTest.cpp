#include "Core/Common/SignalWaiter.h"

#include "Core/Common/Exception.h"

#include "ThrownMessage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <memory>

namespace
{
// QObject::objectNameChanged serves as the signal: setObjectName emits it on the
// calling thread.
const char* const nameChanged = SIGNAL(objectNameChanged(QString));

TEST(SignalWaiter, SignalBeforeTheWaitReturnsAtOnce)
{
    QObject sender;
    RTE::SignalWaiter waiter(&sender, nameChanged);
    EXPECT_FALSE(waiter.isCaught());
    sender.setObjectName(QStringLiteral("fired"));
    EXPECT_TRUE(waiter.isCaught());
    waiter.wait(); // the sender lives on this thread: the connection was direct
    EXPECT_TRUE(waiter.isCaught());
}

TEST(SignalWaiter, SignalFromAnotherThreadArrivesThroughTheEventLoop)
{
    // Qt delivers queued events only while an application object exists, as it does
    // in every host that waits for signals of other threads.
    int argc = 1;
    char name[] = "test_common";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> application;
    if (QCoreApplication::instance() == nullptr)
        application = std::make_unique<QCoreApplication>(argc, argv);
    QObject sender;
    std::promise<RTE::SignalWaiter*> ready;
    std::future<RTE::SignalWaiter*> readyFuture = ready.get_future();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> waitReturned{false};
    // The waiter lives on another thread; the signal is emitted here, so it is queued
    // to that thread and delivered by the events that wait() processes.
    std::thread thread([&] {
        QEventLoop giveThisThreadAnEventDispatcher;
        RTE::SignalWaiter waiter(&sender, nameChanged);
        ready.set_value(&waiter);
        waiter.wait();
        waitReturned = true;
        released.wait(); // keeps the waiter alive until the test is done with it
    });
    RTE::SignalWaiter* waiter = readyFuture.get();
    EXPECT_FALSE(waiter->isCaught());
    sender.setObjectName(QStringLiteral("go"));
    for (QDeadlineTimer deadline(10000); !deadline.hasExpired() && !waitReturned;)
        QThread::yieldCurrentThread();
    const bool returnedBySignal = waitReturned;
    if (!returnedBySignal) // never hang: end the wait directly and fail
        QMetaObject::invokeMethod(waiter, "catchSignal", Qt::DirectConnection);
    release.set_value();
    thread.join();
    EXPECT_TRUE(returnedBySignal);
}

TEST(MultiSignalWaiter, UnarmedWaitReturnsAtOnceButOnlyOnce)
{
    Common::MultiSignalWaiter waiter;
    EXPECT_FALSE(waiter.isArmed());
    waiter.waitForSignal();
    EXPECT_EQ(TestSupport::thrownMessage<RTE::InvalidRequest>([&] { waiter.waitForSignal(); }),
              QStringLiteral("MultiSignalWaiter::waitForSignal must not be called twice on the same object!"));
    waiter.reset();
    EXPECT_NO_THROW(waiter.waitForSignal());
}

TEST(MultiSignalWaiter, WaitActionRunsOnEveryPassUntilASignalFires)
{
    QObject first;
    QObject second;
    Common::MultiSignalWaiter waiter;
    EXPECT_FALSE(waiter.connectSignal(&first, SIGNAL(noSuchSignal())));
    EXPECT_FALSE(waiter.isArmed());
    ASSERT_TRUE(waiter.connectSignal(&first, nameChanged));
    ASSERT_TRUE(waiter.connectSignal(&second, nameChanged));
    EXPECT_TRUE(waiter.isArmed());

    int passes = 0;
    waiter.setWaitAction([&] {
        if (++passes == 3)
            second.setObjectName(QStringLiteral("third pass"));
        if (passes > 1000) // never hang: end the wait directly; the count check fails
            QMetaObject::invokeMethod(&waiter, "signalCaught", Qt::DirectConnection);
    });
    waiter.waitForSignal();
    EXPECT_EQ(passes, 3);
    EXPECT_TRUE(waiter.isCaught());

    // After reset the waiter waits again, now for the other sender.
    waiter.reset();
    EXPECT_FALSE(waiter.isCaught());
    passes = 0;
    waiter.setWaitAction([&] {
        if (++passes == 2)
            first.setObjectName(QStringLiteral("second pass"));
    });
    waiter.waitForSignal();
    EXPECT_EQ(passes, 2);

    // A signal caught before the wait ends it before the first pass.
    waiter.reset();
    first.setObjectName(QStringLiteral("early"));
    passes = 0;
    waiter.waitForSignal();
    EXPECT_EQ(passes, 0);
}
} // namespace
