// Notices of partial results: bursts merge into one signal with the newest report, sets
// are signalled in the order of their reports, an uncached set is announced first, and a
// stopped notifier stays silent. The record of a set being written survives the round
// trip through its hidden-set information. Order and counts are checked, not durations.

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/PartialResultSetTools.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using SetApi::PartialResultSetTools;

// One received signal, kept by value so that a test can check it after the wait. Recorder fills it
// by position, so the order of the members matters: `progress` and `index` are both int, and
// swapping them would still compile.
struct Event
{
    QString kind;
    QString path;
    int progress = 0;
    QUuid job;
    bool last = false;
    int index = 0;
};

//! Records the notifier's signals (and the factory's SetCreated) in the order they come.
class Recorder
{
public:
    Recorder()
    {
        // Both connections have no context object, so the lambdas run directly in whichever thread
        // emits the signal. That is why they take the mutex before touching the list.
        m_connections.push_back(
            QObject::connect(&PartialResultSetTools::instance(), &PartialResultSetTools::updatePartialResult,
                             [this](const QUuid& job, bool last, const QString& path, int index, int progress) {
                                 const std::lock_guard<std::mutex> lock(m_mutex);
                                 // The signal passes index before progress and Event holds them
                                 // the other way round, so the arguments are reordered here.
                                 m_events.push_back({QStringLiteral("update"), path, progress, job, last, index});
                             }));
        m_connections.push_back(QObject::connect(
            &SetApi::C_SetFactory::Instance(), &SetApi::C_SetFactory::SetCreated, [this](const QString& path) {
                const std::lock_guard<std::mutex> lock(m_mutex);
                // SetCreated brings only a path; the other values are placeholders that keep the
                // event in the same list, where its place relative to the updates can be checked.
                m_events.push_back({QStringLiteral("created"), path, 0, QUuid(), false, 0});
            }));
    }
    ~Recorder()
    {
        // The lambdas hold `this`, and the notifier and factory are singletons that outlive the
        // recorder. Connections left in place would write into a destroyed object at the next
        // signal.
        for (const QMetaObject::Connection& connection : m_connections)
            QObject::disconnect(connection);
    }
    // A copy would not receive signals, since the lambdas keep the address of the original, yet
    // its destructor would cut the original's connections.
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    //! Waits until `updates` update signals came (at most a few seconds), then a little
    //! longer for any that should not come; returns every event.
    std::vector<Event> waitFor(std::size_t updates)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The count takes the lock only briefly on each pass, so an emitting thread can add events
        // between polls.
        while (countUpdates() < updates && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // This wait is what lets the callers' exact counts catch a surplus signal: waitFor(1)
        // returns about 800 ms after the first update, not at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

private:
    // Takes the mutex itself, so it must not be called with the lock held: std::mutex is not
    // recursive.
    std::size_t countUpdates()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        std::size_t count = 0;
        for (const Event& event : m_events)
            count += event.kind == QStringLiteral("update") ? 1 : 0;
        return count;
    }

    std::mutex m_mutex;
    std::vector<Event> m_events;
    std::vector<QMetaObject::Connection> m_connections;
};

std::vector<Event> updatesOf(const std::vector<Event>& events)
{
    std::vector<Event> updates;
    for (const Event& event : events)
        if (event.kind == QStringLiteral("update"))
            updates.push_back(event);
    return updates;
}

// The root folder is created once and shared by the tests in this file, so each test needs a set
// name of its own.
QString makeSet(const QString& name)
{
    static const QString root = TestSupport::makeTempFolder();
    const QString path = root + QLatin1Char('/') + name;
    SetApi::C_Set::Create(path, name, SetApi::I_Set::SET_TYPE_IMAGE);
    return path;
}
} // namespace

TEST(PartialResults, ABurstForOneSetGivesOneSignalWithTheNewestReport)
{
    const QString path = makeSet(QStringLiteral("Burst"));
    const QUuid job = QUuid::createUuid();
    Recorder recorder;
    PartialResultSetTools& notifier = PartialResultSetTools::instance();
    // The three reports share one path and follow without a pause; they must merge into the values
    // of the third: progress 30, index 2, last true.
    notifier.notifyOnPartialResult(job, false, path, 0, 10);
    notifier.notifyOnPartialResult(job, false, path, 1, 20);
    notifier.notifyOnPartialResult(job, true, path, 2, 30);
    const std::vector<Event> updates = updatesOf(recorder.waitFor(1));
    // ASSERT rather than EXPECT, because the lines below index the vector and must not run when it
    // is empty.
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].path, path);
    EXPECT_EQ(updates[0].progress, 30);
    EXPECT_EQ(updates[0].index, 2);
    EXPECT_TRUE(updates[0].last);
    EXPECT_EQ(updates[0].job, job);
}

TEST(PartialResults, TwoSetsAreSignalledInTheOrderOfTheirReports)
{
    const QString a = makeSet(QStringLiteral("A"));
    const QString b = makeSet(QStringLiteral("B"));
    Recorder recorder;
    PartialResultSetTools& notifier = PartialResultSetTools::instance();
    // Reports for different paths must not merge, so two updates are awaited, with 50 for the
    // first set and 60 for the second.
    notifier.notifyOnPartialResult(QUuid::createUuid(), false, a, 0, 50);
    notifier.notifyOnPartialResult(QUuid::createUuid(), false, b, 0, 60);
    const std::vector<Event> updates = updatesOf(recorder.waitFor(2));
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].path, a);
    EXPECT_EQ(updates[0].progress, 50);
    EXPECT_EQ(updates[1].path, b);
    EXPECT_EQ(updates[1].progress, 60);
}

TEST(PartialResults, AnUncachedSetIsAnnouncedBeforeItsUpdate)
{
    const QString path = makeSet(QStringLiteral("Uncached"));
    // Creating the set may have left it in the factory's cache; removing it sets up the case under
    // test. The recorder starts afterwards, so a SetCreated emitted during makeSet is not counted.
    SetApi::C_SetFactory::Instance().RemoveFromCache(path);
    Recorder recorder;
    PartialResultSetTools::instance().notifyOnPartialResult(QUuid::createUuid(), false, path, 0, 5);
    const std::vector<Event> events = recorder.waitFor(1);
    std::vector<QString> order;
    for (const Event& event : events)
        if (event.path == path)
            order.push_back(event.kind);
    // Comparing the whole list checks the order and also that neither signal came twice.
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("created"), QStringLiteral("update")}));
}

TEST(PartialResults, TheRecordOfASetBeingWrittenSurvivesTheHiddenInformation)
{
    const QString path = makeSet(QStringLiteral("Hidden"));
    SetApi::C_SetFactory& factory = SetApi::C_SetFactory::Instance();
    PartialResultSetTools& notifier = PartialResultSetTools::instance();
    const std::shared_ptr<SetApi::I_Set> set = factory.Open(path, false);
    ASSERT_TRUE(set->IsOpen());

    // Visible: nothing recorded.
    const PartialResultSetTools::PartialSetInfo visible = notifier.getPartialSetInfo(set);
    EXPECT_TRUE(visible.jobID.isNull());
    EXPECT_EQ(visible.approximatedSetSize, 0u);

    const QUuid job = QUuid::createUuid();
    // The same `set` object is queried before and after this call, so the second query has to see
    // the information stored meanwhile under the set's path.
    factory.makeHidden(path, notifier.createInfo({job, 250u}));
    const PartialResultSetTools::PartialSetInfo info = notifier.getPartialSetInfo(set);
    EXPECT_EQ(info.jobID, job);
    EXPECT_EQ(info.approximatedSetSize, 250u);

    // A foreign text gives the defaults.
    factory.makeHidden(path, QStringLiteral("not a settings document"));
    const PartialResultSetTools::PartialSetInfo foreign = notifier.getPartialSetInfo(set);
    EXPECT_TRUE(foreign.jobID.isNull());
    EXPECT_EQ(foreign.approximatedSetSize, 0u);
    // The factory is shared by the whole process, so the set is not left hidden for later tests.
    factory.makeVisible(path);
}

// Stopping is for good: this case comes last in this file.
TEST(PartialResults, NothingIsSignalledAfterStop)
{
    const QString path = makeSet(QStringLiteral("Stopped"));
    Recorder recorder;
    PartialResultSetTools& notifier = PartialResultSetTools::instance();
    // This report is still pending when the notifier stops, so the test covers dropping a waiting
    // report as well as ignoring a later one.
    notifier.notifyOnPartialResult(QUuid::createUuid(), false, path, 0, 1);
    notifier.stopThread();
    notifier.notifyOnPartialResult(QUuid::createUuid(), true, path, 1, 2);
    // With no update to end the polling, waitFor(1) runs to its deadline, so a passing run takes
    // about 5.8 seconds.
    EXPECT_TRUE(updatesOf(recorder.waitFor(1)).empty());
}
