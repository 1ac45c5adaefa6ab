#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <mutex>
#include <optional>

namespace RTE
{
//! Crash-dump service. This platform writes no dumps: every request answers with an
//! empty path and there is never a last dump.
class WEXBASE_EXPORT MemoryDumpManager
{
public:
    static MemoryDumpManager& getInstance();

    MemoryDumpManager(const MemoryDumpManager&) = delete;
    MemoryDumpManager& operator=(const MemoryDumpManager&) = delete;

    void registerHandlers();
    QString createMemoryDump(void* context);
    QString createMemoryDump();
    std::optional<QString> getLastCrashDumpFilePath() const;

private:
    MemoryDumpManager() = default;
    ~MemoryDumpManager() = default;

    mutable std::mutex m_mutex;
    std::optional<QString> m_lastCrashDumpFilePath;
};
} // namespace RTE
