// The trace loader: a set's traces loaded on a thread of their own and handed to the
// loader's thread with its notification, under a Qt event loop.

#include "SetTestSupport.h"

#include "Core/Sets/TraceLoader.h"

#include "Core/DataObjects/TraceList.h"

#include "Core/Common/Exception.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QPointer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using TracePointer = std::shared_ptr<DataObjects::I_Trace>;

//! A gate a loading thread waits at until the test opens it.
class Gate
{
public:
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

//! A set whose traces are given; loading runs `during` first (which may wait or throw).
class TraceSet : public SetTests::BareSet
{
public:
    explicit TraceSet(std::vector<TracePointer> traces = {}) : m_traces(std::move(traces)) {}

    bool hasTraces() const override { return !m_traces.empty(); }
    std::vector<TracePointer> loadTraces() const override
    {
        ++calls;
        started = true;
        if (during)
            during();
        finished = true;
        return m_traces;
    }

    std::function<void()> during;
    mutable std::atomic<int> calls{0};
    mutable std::atomic<bool> started{false};
    mutable std::atomic<bool> finished{false};

private:
    std::vector<TracePointer> m_traces;
};

TracePointer trace(const QString& name)
{
    auto t = std::make_shared<DataObjects::Trace>(name);
    t->append(0, 1);
    return t;
}

std::vector<QString> namesOf(const DataObjects::TraceList& list)
{
    std::vector<QString> names;
    for (unsigned int k = 0; k < list.getTraceCount(); ++k)
        names.push_back(list[k]->name());
    return names;
}

//! Turns the event loop until the condition holds; false after five seconds.
bool turnUntil(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition())
    {
        if (timer.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

//! Counts the loader's notifications.
struct Notifications
{
    explicit Notifications(SetApi::TraceLoader& loader)
    {
        QObject::connect(&loader, &SetApi::TraceLoader::loadFinished, [this] { ++finished; });
        QObject::connect(&loader, &SetApi::TraceLoader::loadFailed, [this](const QString& message) {
            ++failed;
            messages.push_back(message);
        });
    }
    int finished = 0;
    int failed = 0;
    std::vector<QString> messages;
};

class TraceLoaderThreads : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test_sets";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            s_app = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        delete s_app;
        s_app = nullptr;
    }

    static QCoreApplication* s_app;
};

QCoreApplication* TraceLoaderThreads::s_app = nullptr;

TEST_F(TraceLoaderThreads, NotificationIsTheClassesFirstSignal)
{
    const QMetaObject& meta = SetApi::TraceLoader::staticMetaObject;
    EXPECT_STREQ(meta.className(), "SetApi::TraceLoader");
    const QMetaMethod first = meta.method(meta.methodOffset());
    EXPECT_EQ(first.methodType(), QMetaMethod::Signal);
    EXPECT_EQ(first.methodSignature(), QByteArray("loadFinished()"));
    EXPECT_GE(meta.indexOfSignal("loadFailed(QString)"), meta.methodOffset());
}

TEST_F(TraceLoaderThreads, TracesArriveWithTheNotification)
{
    SetApi::TraceLoader loader;
    Notifications notes(loader);
    EXPECT_TRUE(loader.getTraceList().isEmpty());

    const TracePointer a = trace(QStringLiteral("A"));
    const TracePointer b = trace(QStringLiteral("B"));
    auto set = std::make_shared<TraceSet>(std::vector<TracePointer>{a, b});
    loader.load(set);
    // The list is handed over by the notification: until the loader's thread turns its
    // event loop, it stays as load() left it, however long ago the set delivered.
    ASSERT_TRUE(turnUntil([&] { return set->finished.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(loader.getTraceList().isEmpty());
    EXPECT_EQ(notes.finished, 0);

    ASSERT_TRUE(turnUntil([&] { return notes.finished == 1; }));
    const DataObjects::TraceList list = loader.getTraceList();
    ASSERT_EQ(list.getTraceCount(), 2u);
    // The list shares the set's traces and gives them identifiers of their own.
    EXPECT_EQ(list[0], a);
    EXPECT_EQ(list[1], b);
    EXPECT_NE(a->getIdentifier(), b->getIdentifier());
    EXPECT_FALSE(a->getIdentifier().isEmpty());
    EXPECT_EQ(notes.failed, 0);
}

TEST_F(TraceLoaderThreads, SetWithoutTracesIsNotifiedWithAnEmptyList)
{
    SetApi::TraceLoader loader;
    Notifications notes(loader);
    loader.load(std::make_shared<TraceSet>());
    ASSERT_TRUE(turnUntil([&] { return notes.finished == 1; }));
    EXPECT_TRUE(loader.getTraceList().isEmpty());
}

TEST_F(TraceLoaderThreads, FailedLoadIsReportedWithItsMessage)
{
    struct Case
    {
        const char* name;
        std::function<void()> failure;
        QString message;
    };
    const std::vector<Case> cases = {
        {"library error", [] { RTE_THROW(RTE::VerificationFailed, QStringLiteral("Reader is not opened.")); },
         QStringLiteral("Reader is not opened.")},
        {"standard error", [] { throw std::runtime_error("disk gone"); }, QStringLiteral("disk gone")},
        {"anything else", [] { throw 42; }, QStringLiteral("Unknown error while loading traces.")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetApi::TraceLoader loader;
        Notifications notes(loader);
        // A list from an earlier load is dropped by the next one.
        loader.load(std::make_shared<TraceSet>(std::vector<TracePointer>{trace(QStringLiteral("old"))}));
        ASSERT_TRUE(turnUntil([&] { return notes.finished == 1; }));
        auto set = std::make_shared<TraceSet>(std::vector<TracePointer>{trace(QStringLiteral("A"))});
        set->during = c.failure;
        loader.load(set);
        ASSERT_TRUE(turnUntil([&] { return notes.failed == 1; }));
        EXPECT_EQ(notes.messages, std::vector<QString>{c.message});
        EXPECT_EQ(notes.finished, 1);
        EXPECT_TRUE(loader.getTraceList().isEmpty());
    }
}

TEST_F(TraceLoaderThreads, NullSetIsRefused)
{
    SetApi::TraceLoader loader;
    Notifications notes(loader);
    EXPECT_THROW(loader.load(nullptr), RTE::InvalidArgumentError);
    QCoreApplication::processEvents();
    EXPECT_EQ(notes.finished + notes.failed, 0);
}

TEST_F(TraceLoaderThreads, SecondLoadWaitsForTheFirstAndItsTracesStay)
{
    SetApi::TraceLoader loader;
    Notifications notes(loader);
    Gate gate;
    auto first = std::make_shared<TraceSet>(std::vector<TracePointer>{trace(QStringLiteral("first"))});
    first->during = [&gate] { gate.pass(); };
    auto second = std::make_shared<TraceSet>(
        std::vector<TracePointer>{trace(QStringLiteral("second")), trace(QStringLiteral("third"))});
    std::atomic<bool> overlapped{false};
    second->during = [&] { overlapped = !first->finished.load(); };

    loader.load(first);
    ASSERT_TRUE(turnUntil([&] { return first->started.load(); }));
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.open();
    });
    loader.load(second); // returns once the first task has ended
    EXPECT_TRUE(first->finished.load());
    opener.join();

    ASSERT_TRUE(turnUntil([&] { return notes.finished == 2; }));
    EXPECT_FALSE(overlapped.load());
    EXPECT_EQ(namesOf(loader.getTraceList()),
              (std::vector<QString>{QStringLiteral("second"), QStringLiteral("third")}));
    EXPECT_EQ(first->calls.load(), 1);
    EXPECT_EQ(second->calls.load(), 1);
}

TEST_F(TraceLoaderThreads, DestroyingTheLoaderWaitsForItsTaskAndDropsTheNotification)
{
    Gate gate;
    auto set = std::make_shared<TraceSet>(std::vector<TracePointer>{trace(QStringLiteral("A"))});
    set->during = [&gate] { gate.pass(); };
    int finished = 0;
    QObject receiver;
    {
        auto loader = std::make_unique<SetApi::TraceLoader>();
        QObject::connect(loader.get(), &SetApi::TraceLoader::loadFinished, &receiver, [&finished] { ++finished; });
        loader->load(set);
        ASSERT_TRUE(turnUntil([&] { return set->started.load(); }));
        std::thread opener([&gate] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            gate.open();
        });
        loader.reset();
        EXPECT_TRUE(set->finished.load()) << "destruction waited for the task";
        opener.join();
    }
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 0);
    // The task has let go of the set.
    EXPECT_EQ(set.use_count(), 1);
}

TEST_F(TraceLoaderThreads, CreateGivesTheLoaderToItsParent)
{
    auto parent = std::make_unique<QObject>();
    QPointer<SetApi::TraceLoader> loader = SetApi::TraceLoader::create(parent.get());
    ASSERT_FALSE(loader.isNull());
    EXPECT_EQ(loader->parent(), parent.get());
    Notifications notes(*loader);
    loader->load(std::make_shared<TraceSet>(std::vector<TracePointer>{trace(QStringLiteral("A"))}));
    ASSERT_TRUE(turnUntil([&] { return notes.finished == 1; }));
    parent.reset();
    EXPECT_TRUE(loader.isNull());
}
} // namespace
