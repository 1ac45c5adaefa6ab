#include "Core/Common/ExceptionTransfer.h"

#include "Core/Common/Exception.h"

namespace RTE
{
TransferredException::TransferredException(const char* message) : m_message(message ? message : "") {}

TransferredException::~TransferredException() = default;

const char* TransferredException::what() const noexcept
{
    return m_message.c_str();
}

std::exception_ptr currentExceptionForTransfer() noexcept
{
    try
    {
        try
        {
            throw;
        }
        catch (const RTE::Exception& e)
        {
            return std::make_exception_ptr(RTE::Exception(e));
        }
        catch (const std::exception& e)
        {
            return std::make_exception_ptr(TransferredException(e.what()));
        }
    }
    catch (...)
    {
        // Anything else, and a failure to make the copy (out of memory), travels as is.
    }
    return std::current_exception();
}
} // namespace RTE
