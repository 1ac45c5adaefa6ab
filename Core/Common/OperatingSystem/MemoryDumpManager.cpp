/*
 * Answers each dump request with a null path and writes nothing; the last dump path is read under
 * the mutex, and no method here sets it.
 */
#include "Core/Common/OperatingSystem/MemoryDumpManager.h"

namespace RTE
{
MemoryDumpManager& MemoryDumpManager::getInstance()
{
    static MemoryDumpManager instance;
    return instance;
}

void MemoryDumpManager::registerHandlers() {}

QString MemoryDumpManager::createMemoryDump(void*)
{
    return QString();
}

QString MemoryDumpManager::createMemoryDump()
{
    return QString();
}

std::optional<QString> MemoryDumpManager::getLastCrashDumpFilePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastCrashDumpFilePath;
}
} // namespace RTE
