#pragma once

// The text of the exception being handled, for a benchmark that reports a failed path.

#include "Core/Common/Exception.h"

#include <exception>
#include <string>

namespace Bench
{
//! Called inside a catch block: the system's message of an RTE::Exception, what() of any
//! other standard exception, or "unknown exception".
inline std::string currentFailure()
{
    try
    {
        throw;
    }
    catch (const RTE::Exception& e)
    {
        return e.message().toStdString();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    catch (...)
    {
        return "unknown exception";
    }
}
} // namespace Bench
