// The folder-size worker. Waits are bounded; the measuring walk pauses 10 ms per entry,
// so a folder of many entries keeps a worker busy long enough to act meanwhile.

#include "Core/Common/FolderSizeCalculator.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using RTE::FolderSizeCalculator;
using namespace std::chrono_literals;

//! A folder of `files` files of `bytes` bytes each; returns its path.
QString makeFolder(int files, int bytes)
{
    const QString folder = TestSupport::makeTempFolder();
    for (int i = 0; i < files; ++i)
    {
        QFile file(folder + QStringLiteral("/f%1").arg(i));
        // An ASSERT cannot be used in a function that returns a value, since it expands to a plain
        // return. The file is closed by its destructor at the end of each round, so all bytes are
        // written before the folder is measured.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
    }
    return folder;
}

//! Records the callbacks and what getSize answered inside each.
class Reports
{
public:
    // Takes the pointer by reference because the callback has to exist before the calculator does:
    // the pointer is still null now and is read only when a report arrives. Both the pointer and
    // this object must outlive the calculator.
    FolderSizeCalculator::Callback callback(FolderSizeCalculator*& calculator)
    {
        return [this, &calculator](const QString& path, long long size) {
            // A callback may query the object.
            const long long stored = calculator->getSize(path);
            // Taken only after getSize has returned, so this lock is never held while calling into
            // the calculator.
            std::lock_guard<std::mutex> lock(m_lock);
            m_sizes[path].push_back(size);
            m_order.push_back(path);
            // A match requires that the size is stored before it is reported.
            if (stored != size)
                ++m_mismatches;
            m_changed.notify_all();
        };
    }

    //! Waits (at most 20 s) until the path was reported `count` times.
    bool waitFor(const QString& path, std::size_t count = 1)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // The predicate is checked before waiting, so a report that came earlier counts too. On a
        // timeout the result is false, which the tests turn into a failure.
        return m_changed.wait_for(lock, 20s, [&] { return m_sizes[path].size() >= count; });
    }
    std::vector<long long> sizes(const QString& path)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Returns a copy made under the lock. A path that was not reported gives an empty list.
        return m_sizes[path];
    }
    std::vector<QString> order()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_order;
    }
    int mismatches()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_mismatches;
    }

private:
    // Guards the members below, which worker threads write and the test thread reads.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<QString, std::vector<long long>> m_sizes;
    std::vector<QString> m_order;
    int m_mismatches = 0;
};

// Ties a calculator to a recorder of its reports. A test calls make() first to choose the number
// of workers; one worker makes the order of jobs predictable, which drain() depends on.
class FolderSize : public testing::Test
{
protected:
    void make(int threads)
    {
        m_calculator = std::make_unique<FolderSizeCalculator>(m_reports.callback(m_raw), threads);
        // The callback reads m_raw through its reference, so it must be set before the first
        // update() is requested.
        m_raw = m_calculator.get();
    }

    //! After this, every job queued before on the single worker has finished.
    void drain()
    {
        // A new folder each time, so its report cannot be confused with an earlier one. With
        // several workers the marker could overtake a longer job and prove nothing.
        const QString marker = makeFolder(1, 1);
        m_calculator->update(marker);
        ASSERT_TRUE(m_reports.waitFor(marker));
    }

    Reports m_reports;
    FolderSizeCalculator* m_raw = nullptr;
    // Declared last and therefore destroyed first, while the recorder and the raw pointer used by
    // the callback still exist.
    std::unique_ptr<FolderSizeCalculator> m_calculator;
};

TEST_F(FolderSize, MeasuresAndReports)
{
    make(2);
    const QString a = makeFolder(3, 1000);
    const QString b = makeFolder(0, 0);
    QDir().mkpath(a + QStringLiteral("/sub"));
    QFile sub(a + QStringLiteral("/sub/g"));
    ASSERT_TRUE(sub.open(QIODevice::WriteOnly));
    sub.write(QByteArray(234, 'y'));
    // Closing writes out the buffered bytes; otherwise the measured size could fall short.
    sub.close();

    // The answer -1 stands for an unknown size, which keeps it apart from 0 for an empty folder.
    EXPECT_EQ(m_calculator->getSize(a), -1);
    m_calculator->update(a);
    m_calculator->update(b);
    ASSERT_TRUE(m_reports.waitFor(a));
    ASSERT_TRUE(m_reports.waitFor(b));
    // 3 * 1000 bytes plus 234 in the subfolder; folders themselves add nothing.
    EXPECT_EQ(m_reports.sizes(a), std::vector<long long>{3234});
    EXPECT_EQ(m_reports.sizes(b), std::vector<long long>{0});
    EXPECT_EQ(m_calculator->getSize(a), 3234);
    EXPECT_EQ(m_reports.mismatches(), 0);

    // A size set by hand is stored without a callback, and the path need not exist.
    m_calculator->setSize(QStringLiteral("/set"), 123);
    EXPECT_EQ(m_calculator->getSize(QStringLiteral("/set")), 123);
    EXPECT_EQ(m_calculator->getSize(QStringLiteral("/never")), -1);
    EXPECT_TRUE(m_reports.sizes(QStringLiteral("/set")).empty());
}

TEST_F(FolderSize, OneMeasurementPerPathAtATime)
{
    make(1);
    // 30 entries at 10 ms hold the only worker for about 300 ms, so both requests for b arrive
    // while b is still waiting.
    const QString slow = makeFolder(30, 1);
    const QString b = makeFolder(2, 10);
    m_calculator->update(slow);
    m_calculator->update(b);
    m_calculator->update(b);
    ASSERT_TRUE(m_reports.waitFor(b));
    // A second measurement of b would have been queued before the marker, so it would be recorded
    // by now.
    drain();
    EXPECT_EQ(m_reports.sizes(b).size(), 1u);
    EXPECT_EQ(m_reports.sizes(slow).size(), 1u);
}

TEST_F(FolderSize, RemovedWhileMeasuredStoresNothing)
{
    make(1);
    // 100 entries take about one second, so after the 50 ms pause the measurement is well under
    // way.
    const QString slow = makeFolder(100, 10);
    m_calculator->update(slow);
    std::this_thread::sleep_for(50ms);
    m_calculator->remove(slow);
    EXPECT_TRUE(m_calculator->isRemoved(slow));
    drain();
    EXPECT_TRUE(m_reports.sizes(slow).empty());
    EXPECT_EQ(m_calculator->getSize(slow), -1);

    // A new request lifts the removed mark, and the folder is measured afresh: 100 * 10 = 1000
    // bytes.
    m_calculator->update(slow);
    ASSERT_TRUE(m_reports.waitFor(slow));
    EXPECT_EQ(m_reports.sizes(slow), std::vector<long long>{1000});
    EXPECT_FALSE(m_calculator->isRemoved(slow));
}

// A measurement overtaken by remove() and a new request neither stores nor reports its
// size: only the new measurement, which sees the grown folder, does.
TEST_F(FolderSize, OvertakenMeasurementIsDropped)
{
    make(1);
    const QString slow = makeFolder(100, 10);
    m_calculator->update(slow);
    std::this_thread::sleep_for(50ms);
    m_calculator->remove(slow);
    m_calculator->update(slow);
    QFile grown(slow + QStringLiteral("/grown"));
    ASSERT_TRUE(grown.open(QIODevice::WriteOnly));
    grown.write(QByteArray(5000, 'z'));
    grown.close();
    ASSERT_TRUE(m_reports.waitFor(slow));
    // Gives a late report of the first measurement time to appear before the list is checked.
    drain();
    // 100 * 10 + 5000 = 6000, reported once.
    EXPECT_EQ(m_reports.sizes(slow), std::vector<long long>{6000});
    EXPECT_EQ(m_calculator->getSize(slow), 6000);
}

TEST_F(FolderSize, DisabledRequestsWaitAndStartInPathOrder)
{
    make(1);
    const QString first = makeFolder(1, 1);
    const QString second = makeFolder(1, 2);
    m_calculator->enable(false);
    // Requested in reverse, so the expected order can only come from sorting by path. This relies
    // on the folder made first having the lower path.
    m_calculator->update(second);
    m_calculator->update(first);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(m_reports.order().empty());
    m_calculator->enable(true);
    ASSERT_TRUE(m_reports.waitFor(first));
    ASSERT_TRUE(m_reports.waitFor(second));
    EXPECT_EQ(m_reports.order(), (std::vector<QString>{first, second}));
}

TEST_F(FolderSize, NothingIsMeasuredAfterStop)
{
    make(1);
    m_calculator->stop();
    const QString later = makeFolder(1, 1);
    m_calculator->update(later);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(m_calculator->getSize(later), -1);
    EXPECT_TRUE(m_reports.order().empty());
}

// stop() waits for a callback that is running and drops the callback only then.
TEST_F(FolderSize, StopWaitsForARunningCallback)
{
    // Declared before the calculator, so these outlive its worker, which uses them by reference.
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool finished = false;
    auto calculator = std::make_unique<FolderSizeCalculator>(
        [&](const QString&, long long) {
            {
                std::lock_guard<std::mutex> guard(lock);
                entered = true;
            }
            changed.notify_all();
            std::this_thread::sleep_for(200ms);
            std::lock_guard<std::mutex> guard(lock);
            finished = true;
        },
        1);
    calculator->update(makeFolder(1, 1));
    {
        // Waits until the callback is running, so that stop() really meets it midway. The braces
        // release the lock again; were it held during stop(), the callback could not set finished
        // and both threads would wait forever.
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, 20s, [&] { return entered; }));
    }
    calculator->stop();
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_TRUE(finished);
}

TEST_F(FolderSize, DestructionCancelsADeepMeasurement)
{
    make(1);
    // A full walk would take 2000 * 10 ms = 20 s, so finishing within 5 s shows that destruction
    // breaks it off instead of waiting for the end.
    const QString deep = makeFolder(2000, 1);
    m_calculator->update(deep);
    std::this_thread::sleep_for(50ms);
    const auto start = std::chrono::steady_clock::now();
    m_calculator.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(m_reports.order().empty());
}
} // namespace
