#pragma once

#include "Core/Common/WexbaseExport.h"

#include <exception>
#include <string>

namespace RTE
{
//! A standard exception that crossed a thread through a job queue or a simple thread:
//! its class is not kept, its message is.
class WEXBASE_EXPORT TransferredException : public std::exception
{
public:
    explicit TransferredException(const char* message);
    ~TransferredException() override;
    const char* what() const noexcept override;

private:
    std::string m_message;
};

//! Inside a catch block: the exception being handled as it crosses to its owner's
//! thread. An RTE::Exception of any class becomes a plain RTE::Exception (message,
//! source file and line kept); another std::exception becomes a TransferredException
//! with its message; anything else stays as thrown. Never throws.
WEXBASE_EXPORT std::exception_ptr currentExceptionForTransfer() noexcept;
} // namespace RTE
