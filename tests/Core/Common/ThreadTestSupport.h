#pragma once

#include <gtest/gtest.h>

#include <chrono>

namespace TestSupport
{
// Bounded waits for the thread tests: a fault makes a test fail, never hang. The short
// wait only checks that something is still blocked; it synchronises nothing.
constexpr int boundMs = 10000;
constexpr std::chrono::milliseconds bound(boundMs);
constexpr std::chrono::milliseconds stillBlocked(50);

//! Calls rethrow, which must throw an exception of class E, and hands it to check.
template <typename E, typename Rethrow, typename Check>
void expectRethrows(Rethrow&& rethrow, Check&& check, const char* label = "")
{
    try
    {
        rethrow();
        ADD_FAILURE() << label << ": nothing was rethrown";
    }
    catch (const E& e)
    {
        check(e);
    }
    catch (...)
    {
        ADD_FAILURE() << label << ": an exception of another class was rethrown";
    }
}
} // namespace TestSupport
