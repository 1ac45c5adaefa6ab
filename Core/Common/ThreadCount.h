#pragma once

#include "Core/Common/WexbaseExport.h"

#include <cstdint>

//! Processor count and the process-wide maximum thread count for hosts that size their
//! own parallel work. The maximum starts at 1 and is never below 1; every query of the
//! thread count answers 1.
namespace RTE
{
//! Processors online, queried once and then kept.
WEXBASE_EXPORT std::uint32_t getProcessorCount();
//! Stores the larger of count and 1.
WEXBASE_EXPORT void setMaxThreadCount(int count);
//! The request capped at one thread; the flag has no effect.
WEXBASE_EXPORT int getMaxThreadCount(int requested, bool flag);
//! One thread; the flag has no effect.
WEXBASE_EXPORT int getMaxThreadCount(bool flag);
//! The stored maximum, as setMaxThreadCount left it.
WEXBASE_EXPORT int getConfiguredMaxThreadCount();
} // namespace RTE
