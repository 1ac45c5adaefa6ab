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
//! What the stream of a file opened for writing writes to: the descriptor of the file beside
//! the target, which the SafeFileWriter owns, and the error number of the first write that
//! failed. Standard I/O keeps only an error flag, and a write that fails at once leaves no
//! bytes for the close to fail on again, so that errno at the close would say nothing.
struct QFileAsFILE::WriteStream
{
    int descriptor = -1;
    int firstError = 0;

    static ssize_t write(void* cookie, const char* data, size_t size)
    {
        auto& stream = *static_cast<WriteStream*>(cookie);
        // After a failure the file lacks bytes: nothing more goes into it.
        if (stream.firstError != 0)
        {
            errno = stream.firstError;
            return 0;
        }
        size_t done = 0;
        while (done < size)
        {
            const ssize_t written = ::write(stream.descriptor, data + done, size - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
            {
                stream.firstError = written < 0 && errno != 0 ? errno : EIO;
                errno = stream.firstError;
                return static_cast<ssize_t>(done);
            }
            done += static_cast<size_t>(written);
        }
        return static_cast<ssize_t>(done);
    }

    static int seek(void* cookie, off64_t* position, int whence)
    {
        const off64_t moved = ::lseek64(static_cast<WriteStream*>(cookie)->descriptor, *position, whence);
        if (moved < 0)
            return -1;
        *position = moved;
        return 0;
    }

    // The descriptor stays with the SafeFileWriter, which commits or drops the file.
    static int close(void*) { return 0; }
};

namespace
{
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
    m_stream.reset();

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
        auto stream = std::make_unique<WriteStream>();
        stream->descriptor = saveFile->handle();
        const cookie_io_functions_t functions = {nullptr, &WriteStream::write, &WriteStream::seek, &WriteStream::close};
        m_file = ::fopencookie(stream.get(), "wb", functions);
        if (m_file == nullptr)
        {
            const int error = errno;
            saveFile->discard();
            refused(systemReason(error), error);
        }
        m_saveFile = std::move(saveFile);
        m_stream = std::move(stream);
    }
    m_writing = write;
    m_owns = true;
    m_uncaughtAtOpen = std::uncaught_exceptions();
}

int QFileAsFILE::systemError() const
{
    return m_stream ? m_stream->firstError : 0;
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
            code = errno;
        stored = closed && clean;
        m_file = nullptr;
        m_owns = false;
    }
    // The first write that failed names the cause (also of a stream its caller closed),
    // whatever the close said after it.
    if (m_stream && m_stream->firstError != 0)
    {
        stored = false;
        code = m_stream->firstError;
    }
    if (code != 0)
        reason = systemReason(code);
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
