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

//! Why the file does not open for reading, as the system's error number: asked again of
//! the system, since the Qt file keeps only a text. EIO when it opens now.
int readRefusal(const QString& path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    ::close(descriptor);
    return EIO;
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
    // A file that cannot be created says why (no permission, no such folder, no space).
    const auto refused = [&](const QString& reason) {
        // A file that does not open for reading carries the system's reason as its number.
        if (!write)
            RTE_THROW(SystemFileOpenError, message, m_path, readRefusal(m_path));
        if (reason.isEmpty())
            RTE_THROW(Exception, message);
        RTE_THROW(Exception, message + QStringLiteral(": ") + reason);
    };
    if (m_file != nullptr)
        RTE_THROW(VerificationFailed, QStringLiteral("File already open"));
    m_writing = false;
    m_finished = false;

    const QFileInfo info(m_path);
    // Devices and pipes cannot be replaced; they are written in place.
    if (!write || (info.exists() && !info.isFile() && !info.isDir()))
    {
        QFile file(m_path);
        if (!file.open(write ? QIODevice::WriteOnly : QIODevice::ReadOnly))
            refused(file.errorString());
        m_file = streamOnDuplicate(file.handle(), write ? "wb" : "rb");
        if (m_file == nullptr)
            refused(systemReason(errno));
    }
    else
    {
        auto saveFile = std::make_unique<SafeFileWriter>(m_path);
        try
        {
            saveFile->open();
        }
        catch (const FileWriteError&)
        {
            refused(saveFile->errorString());
        }
        m_file = streamOnDuplicate(saveFile->handle(), "wb");
        if (m_file == nullptr)
        {
            const int error = errno;
            saveFile->discard();
            refused(systemReason(error));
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
