#pragma once

#include <QString>

#include <functional>

namespace DataObjectTests
{
//! The message of the exception of that type that the operation throws; a marker text when
//! it throws nothing (an exception of another type passes through).
template <typename Exception>
QString messageOf(const std::function<void()>& operation)
{
    try
    {
        operation();
    }
    catch (const Exception& e)
    {
        return e.message();
    }
    return QStringLiteral("<no exception>");
}
} // namespace DataObjectTests
