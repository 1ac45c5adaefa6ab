#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <cstdint>

//! The id of the thread that loaded the library, taken when the library loads.
extern WEXBASE_EXPORT const std::int64_t ThreadHandle_hMainThreadId;

//! Ids of the calling thread and process, the main-thread test, and thread naming and
//! priority requests (which change nothing on this platform). A thread id is the
//! kernel's id of the thread (gettid).
namespace RTE::ThreadHandle
{
WEXBASE_EXPORT std::int64_t GetThreadId();
//! The calling thread's id, as GetThreadId().
WEXBASE_EXPORT std::int64_t GetThreadHandle();
//! The calling thread's id, as GetThreadId().
WEXBASE_EXPORT std::int64_t GetProcessHandle();
WEXBASE_EXPORT std::int64_t GetProcessId();
WEXBASE_EXPORT std::int64_t GetMainThreadId();
//! Whether the caller is the thread that loaded the library.
WEXBASE_EXPORT bool IsMainThread();
//! Does nothing: the thread keeps its name.
WEXBASE_EXPORT void SetThreadName(const QString& name);
//! Do nothing and answer 0.
WEXBASE_EXPORT int SetPriority(int priority, unsigned long flags);
WEXBASE_EXPORT int SetAppPriorityClass(int priorityClass);
WEXBASE_EXPORT int SetProcessGroupAffinity(int group);
} // namespace RTE::ThreadHandle

//! The calling thread's id, as RTE::ThreadHandle::GetThreadId().
WEXBASE_EXPORT std::int64_t GetThreadSelfID();
