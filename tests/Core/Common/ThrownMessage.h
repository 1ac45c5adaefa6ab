#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace TestSupport
{
//! Runs the function and returns the message of the exception of type E that it throws,
//! or nothing when it returns normally. Other exceptions pass through.
template <typename E, typename F>
std::optional<QString> thrownMessage(F&& f)
{
    try
    {
        std::forward<F>(f)();
    }
    catch (const E& e)
    {
        return e.message();
    }
    return std::nullopt;
}
} // namespace TestSupport
