/*
 * Supplies kernel ids for the calling thread and the process, and accepts naming and priority
 * requests without acting on them.
 */
#include "Core/Common/ThreadHandle.h"

#include <unistd.h>

// Set at run time by the thread that loads the library. Until then it is 0, so IsMainThread
// answers false in initializers that run earlier.
const std::int64_t ThreadHandle_hMainThreadId = static_cast<std::int64_t>(::gettid());

namespace RTE::ThreadHandle
{
std::int64_t GetThreadId()
{
    return static_cast<std::int64_t>(::gettid());
}

std::int64_t GetThreadHandle()
{
    return GetThreadId();
}

std::int64_t GetProcessHandle()
{
    return GetThreadId();
}

std::int64_t GetProcessId()
{
    return static_cast<std::int64_t>(::getpid());
}

std::int64_t GetMainThreadId()
{
    return ThreadHandle_hMainThreadId;
}

bool IsMainThread()
{
    return GetThreadId() == ThreadHandle_hMainThreadId;
}

void SetThreadName(const QString&) {}

int SetPriority(int, unsigned long)
{
    return 0;
}

int SetAppPriorityClass(int)
{
    return 0;
}

int SetProcessGroupAffinity(int)
{
    return 0;
}
} // namespace RTE::ThreadHandle

std::int64_t GetThreadSelfID()
{
    return RTE::ThreadHandle::GetThreadId();
}
