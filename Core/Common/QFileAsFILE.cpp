#include "Core/Common/QFileAsFILE.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SafeFileWriter.h"
#include "Core/Common/SystemFileError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <exception>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RTE
{
namespace
{
// A stream on a duplicate of the descriptor, so that the Qt file can be closed (or
// kept for committing) independently. The duplicate never leaks.
FILE* streamOnDuplicate(int descriptor, const char* mode)
{
    if (descriptor < 0)
        return nullptr;
    const int duplicate = ::dup(descriptor);
    if (duplicate < 0)
        return nullptr;
    FILE* stream = ::fdopen(duplicate, mode);
    if (stream == nullptr)
        ::close(duplicate);
    return stream;
}

//! The system's text for an error number ("No space left on device", ...).
QString systemReason(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}
} // namespace

QFileAsFILE::QFileAsFILE(QString path) : m_path(std::move(path)) {}

QFileAsFILE::~QFileAsFILE()
{
    try
    {
        if (std::uncaught_exceptions() > m_uncaughtAtOpen)
            finish(false);
        else
            close();
    }
    catch (...)
    {
    }
}

void QFileAsFILE::open(bool write)
{
    const QString failure = write ? QStringLiteral("Unable to create file") : QStringLiteral("Unable to open file");
    const QString message = failure + QStringLiteral(" \"") + m_path + QLatin1Char('"');
    // A file that cannot be created says why (no permission, no such folder, no space, not
    // a regular file), with the system's error number where there is one.
    const auto refused = [&](const QString& reason, int code) {
        RTE_THROW(SystemFileWriteError, reason.isEmpty() ? message : message + QStringLiteral(": ") + reason, m_path,
                  code);
    };
    if (m_file != nullptr)
        RTE_THROW(VerificationFailed, QStringLiteral("File already open"));
    m_writing = false;
    m_finished = false;

    if (!write)
    {
        // Opened without waiting and tested by its descriptor: a pipe, a device or a folder
        // under the name is no file to read and is refused by its kind (a pipe without
        // writer would block a plain open).
        const int descriptor =
            ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (descriptor < 0)
        {
            const int error = errno;
            RTE_THROW(SystemFileOpenError, message, m_path, error);
        }
        struct stat status = {};
        if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        {
            const bool folder = S_ISDIR(status.st_mode);
            ::close(descriptor);
            if (folder)
                RTE_THROW(SystemFileOpenError, message + QStringLiteral(": ") + systemReason(EISDIR), m_path, EISDIR);
            RTE_THROW(FileVerificationFailed, message + QStringLiteral(": not a regular file"), m_path, 0);
        }
        const int flags = ::fcntl(descriptor, F_GETFL);
        if (flags != -1)
            ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
        m_file = ::fdopen(descriptor, "rb");
        if (m_file == nullptr)
        {
            const int error = errno;
            ::close(descriptor);
            RTE_THROW(SystemFileOpenError, message, m_path, error);
        }
    }
    else
    {
        // Every file is written through the one safe write, which refuses a target that is
        // not a regular file (a pipe, a device, a folder) without opening it: a pipe without
        // reader would make an open for writing wait for ever.
        auto saveFile = std::make_unique<SafeFileWriter>(m_path);
        try
        {
            saveFile->open();
        }
        catch (const FileWriteError&)
        {
            refused(saveFile->errorString(), saveFile->systemError());
        }
        m_file = streamOnDuplicate(saveFile->handle(), "wb");
        if (m_file == nullptr)
        {
            const int error = errno;
            saveFile->discard();
            refused(systemReason(error), error);
        }
        m_saveFile = std::move(saveFile);
    }
    m_writing = write;
    m_owns = true;
    m_uncaughtAtOpen = std::uncaught_exceptions();
}

void QFileAsFILE::close()
{
    if (m_file == nullptr && !m_writing)
        return;
    finish(true);
}

void QFileAsFILE::discard() noexcept
{
    try
    {
        finish(false);
    }
    catch (...)
    {
    }
}

void QFileAsFILE::finish(bool commit)
{
    if (m_finished)
        return;
    bool stored = true;
    QString reason;
    int code = 0;
    if (m_owns && m_file != nullptr)
    {
        // A write that failed earlier leaves the error flag; a failed flush shows at fclose.
        const bool clean = std::ferror(m_file) == 0;
        errno = 0;
        const bool closed = std::fclose(m_file) == 0;
        if (!closed && errno != 0)
        {
            code = errno;
            reason = systemReason(code);
        }
        stored = closed && clean;
        m_file = nullptr;
        m_owns = false;
    }
    if (!m_writing)
        return;
    m_finished = true;
    if (m_saveFile)
    {
        std::unique_ptr<SafeFileWriter> saveFile = std::move(m_saveFile);
        if (commit && stored)
            saveFile->commit();
        else
            saveFile->discard();
    }
    if (commit && !stored)
    {
        // The system's reason, when it gave one, follows the file name.
        SystemFileWriteError error(FileWriteError(m_path).message(), m_path, code == 0 ? EIO : code);
        if (!reason.isEmpty())
            error.setMessage(error.message() + QStringLiteral(": ") + reason);
        error.setLocation(QString::fromUtf8(__FILE__), __LINE__);
        error.log();
        throw error;
    }
}
} // namespace RTE
