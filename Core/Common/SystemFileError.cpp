/*
 * Builds file errors that carry an errno beside their message, and reads that number back from a
 * caught exception. Each constructor fills two bases, the error kind that handlers catch and the
 * number holder.
 */
#include "Core/Common/SystemFileError.h"

namespace RTE
{
SystemErrorNumber::~SystemErrorNumber() = default;

SystemFileOpenError::SystemFileOpenError(const QString& message, const QString& fileName, int code)
    : FileOpenError(fileName), SystemErrorNumber(code)
{
    // The base constructor is given only the file name, so the message has to be set afterwards.
    setMessage(message);
}

SystemFileOpenError::~SystemFileOpenError() = default;

SystemFileWriteError::SystemFileWriteError(const QString& message, const QString& fileName, int code)
    : FileWriteError(fileName), SystemErrorNumber(code)
{
    setMessage(message);
}

SystemFileWriteError::~SystemFileWriteError() = default;

FileVerificationFailed::FileVerificationFailed(const QString& message, const QString& fileName, int code)
    : VerificationFailed(message), SystemErrorNumber(code), m_fileName(fileName)
{
}

FileVerificationFailed::~FileVerificationFailed() = default;

SystemFileIOError::SystemFileIOError(const QString& message, const QString& fileName, int code)
    : FileIOError(message), SystemErrorNumber(code), m_fileName(fileName)
{
}

SystemFileIOError::~SystemFileIOError() = default;

int SystemErrorOf(const std::exception& error) noexcept
{
    // Casts sideways to an unrelated base; the pointer form yields null instead of throwing, as
    // noexcept requires.
    if (const auto* carrier = dynamic_cast<const SystemErrorNumber*>(&error))
        return carrier->systemError();
    return 0;
}
} // namespace RTE
