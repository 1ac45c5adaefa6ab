/*
 * Checks the thread identity functions, the requests for names and priorities, and the thread
 * count settings. Ids are compared with those of the operating system on the main thread, then
 * with each other on a worker. The requests and the thread limit are expected to have no effect
 * beyond the stored limit.
 */
#include "Core/Common/ThreadCount.h"
#include "Core/Common/ThreadHandle.h"

#include "Core/Common/OperatingSystem/SystemInfo.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace
{
using namespace RTE::ThreadHandle;

// Asks the system directly, so a rename would show even if the wrapper kept its own name.
std::string currentThreadName()
{
    char name[64] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(ThreadHandle, IdsOfTheCallingThread)
{
    // The test main runs on the thread that loaded the library.
    EXPECT_TRUE(IsMainThread());
    EXPECT_EQ(GetThreadId(), static_cast<std::int64_t>(::gettid()));
    EXPECT_EQ(GetThreadId(), static_cast<std::int64_t>(::getpid())); // the main thread's id is the process id
    EXPECT_EQ(GetMainThreadId(), GetThreadId());
    EXPECT_EQ(ThreadHandle_hMainThreadId, GetThreadId());
    EXPECT_EQ(GetProcessId(), static_cast<std::int64_t>(::getpid()));

    std::int64_t other[4] = {};
    // Starts as true, so the check fails if the worker does not overwrite it.
    bool otherIsMain = true;
    std::thread worker([&] {
        other[0] = GetThreadId();
        other[1] = GetThreadHandle();
        // On a worker, even the process handle equals the worker's thread id, not the process id.
        other[2] = GetProcessHandle();
        other[3] = GetThreadSelfID();
        otherIsMain = IsMainThread();
    });
    worker.join();
    EXPECT_FALSE(otherIsMain);
    EXPECT_NE(other[0], GetThreadId());
    EXPECT_GT(other[0], 0);
    for (std::int64_t id : other)
        EXPECT_EQ(id, other[0]);
}

TEST(ThreadHandle, RequestsChangeNothing)
{
    const std::string before = currentThreadName();
    SetThreadName(QStringLiteral("RenamedByTest"));
    EXPECT_EQ(currentThreadName(), before);
    EXPECT_EQ(SetPriority(2, 0), 0);
    EXPECT_EQ(SetAppPriorityClass(3), 0);
    EXPECT_EQ(SetProcessGroupAffinity(1), 0);
}

TEST(ThreadCount, EveryQueryAnswersOneThread)
{
    // Values below 1 are stored as 1: both 0 and -5 read back as 1, while 8 stays 8.
    struct Case
    {
        int set;
        int stored;
    } cases[] = {{0, 1}, {-5, 1}, {8, 8}, {1, 1}};
    for (const Case& c : cases)
    {
        RTE::setMaxThreadCount(c.set);
        EXPECT_EQ(RTE::getConfiguredMaxThreadCount(), c.stored) << c.set;
        // The flag is true for the even requests, so both of its values are tried; the answer
        // stays 1 even when 8 is stored.
        for (int requested : {-3, 0, 1, 2, 8, 1000})
            EXPECT_EQ(RTE::getMaxThreadCount(requested, requested % 2 == 0), 1) << c.set << " " << requested;
        EXPECT_EQ(RTE::getMaxThreadCount(true), 1);
        EXPECT_EQ(RTE::getMaxThreadCount(false), 1);
    }
    RTE::setMaxThreadCount(1);
    EXPECT_EQ(RTE::getProcessorCount(), RTE::C_SystemInfo::GetInstance().GetProcessorNumber());
    EXPECT_GT(RTE::getProcessorCount(), 0u);
}
} // namespace
