#pragma once

// File errors that carry the error number the system gave for them (errno), so that a
// caller can tell a full disk from a missing file or a refused permission without reading
// the message.

#include "Core/Common/Exception.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

namespace RTE
{
//! The system's error number of a failed file operation; mixed into the file errors below.
class WEXBASE_EXPORT SystemErrorNumber
{
public:
    explicit SystemErrorNumber(int code) : m_code(code) {}
    SystemErrorNumber(const SystemErrorNumber&) = default;
    SystemErrorNumber& operator=(const SystemErrorNumber&) = default;
    virtual ~SystemErrorNumber();

    //! The errno of the cause (ENOENT, EACCES, ENOSPC, ...).
    int systemError() const { return m_code; }

private:
    int m_code;
};

//! A file that could not be opened for reading (or that is missing where it is expected):
//! the message, the file and the system's error number.
class WEXBASE_EXPORT SystemFileOpenError : public FileOpenError, public SystemErrorNumber
{
public:
    SystemFileOpenError(const QString& message, const QString& fileName, int code);
    ~SystemFileOpenError() override;
};

//! A file that could not be written or completed: the message, the file (empty when the
//! writer does not know it; a caller that knows it sets it) and the system's error number.
class WEXBASE_EXPORT SystemFileWriteError : public FileWriteError, public SystemErrorNumber
{
public:
    SystemFileWriteError(const QString& message, const QString& fileName, int code);
    ~SystemFileWriteError() override;
};

//! A file of a set or a format that failed where the callers of its reader or writer expect a
//! verification failure: the message, the file, and the system's error number of an open,
//! read or write that the system refused (ENOENT, EACCES, ENOSPC, ...), or 0 when the file is
//! there and readable but its content is damaged.
class WEXBASE_EXPORT FileVerificationFailed : public VerificationFailed, public SystemErrorNumber
{
public:
    FileVerificationFailed(const QString& message, const QString& fileName, int code);
    ~FileVerificationFailed() override;

    QString fileName() const { return m_fileName; }

private:
    QString m_fileName;
};

//! A file that could not be written where the callers of its writer expect a FileIOError
//! (a set's parameter file): the message, the file and the system's error number.
class WEXBASE_EXPORT SystemFileIOError : public FileIOError, public SystemErrorNumber
{
public:
    SystemFileIOError(const QString& message, const QString& fileName, int code);
    ~SystemFileIOError() override;

    QString fileName() const { return m_fileName; }

private:
    QString m_fileName;
};

//! The system's error number that an exception carries, or 0 when it carries none.
WEXBASE_EXPORT int SystemErrorOf(const std::exception& error) noexcept;
} // namespace RTE
