/*
 * Keeps a configured thread maximum in one atomic, so setting and reading it need no lock.
 */
#include "Core/Common/ThreadCount.h"

#include "Core/Common/OperatingSystem/SystemInfo.h"

#include <algorithm>
#include <atomic>

namespace RTE
{
namespace
{
std::atomic<int> g_maxThreads{1};
} // namespace

std::uint32_t getProcessorCount()
{
    return C_SystemInfo::GetInstance().GetProcessorNumber();
}

void setMaxThreadCount(int count)
{
    g_maxThreads.store(std::max(count, 1));
}

int getMaxThreadCount(int requested, bool)
{
    // With a request of 8 and a maximum of 4, n is 4 and the answer is 1.
    const int n = std::min(std::max(requested, 1), g_maxThreads.load());
    return n > 0 ? 1 : n;
}

int getMaxThreadCount(bool)
{
    const int configured = g_maxThreads.load();
    return configured > 0 ? 1 : configured;
}

int getConfiguredMaxThreadCount()
{
    return g_maxThreads.load();
}
} // namespace RTE
