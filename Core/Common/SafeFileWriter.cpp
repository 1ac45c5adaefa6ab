#include "Core/Common/SafeFileWriter.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"

#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace RTE
{
namespace
{
//! Bytes collected before they go to the file in one write.
constexpr qsizetype bufferSize = 64 * 1024;

QString systemReason(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

//! Whether the path itself (not what it points at) is a symbolic link.
bool isLink(const QString& path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

//! Why no file can be made beside the target, as the system's error number, when the file
//! device kept only a text: asked of the target's folder (missing, not a folder, not
//! writable); `fallback` when the folder takes new files.
int creationRefusal(const QString& path, int fallback)
{
    // An existing target that may not be written (its folder may still take new files).
    const QByteArray target = QFile::encodeName(path);
    if (::access(target.constData(), F_OK) == 0 && ::access(target.constData(), W_OK) != 0)
        return errno;
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat status = {};
    if (::stat(folder.constData(), &status) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return errno;
    return fallback;
}
std::atomic<SafeWriteRenameHook>& renameHook()
{
    static std::atomic<SafeWriteRenameHook> hook{nullptr};
    return hook;
}
} // namespace

void SetSafeWriteRenameHook(SafeWriteRenameHook hook)
{
    renameHook().store(hook);
}

//! The stream writers' view of a SafeFileWriter: every write goes through its checked
//! append, and a failed one returns -1.
class SafeFileWriter::Device : public QIODevice
{
public:
    explicit Device(SafeFileWriter& writer) : m_writer(writer) { QIODevice::open(WriteOnly | Unbuffered); }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (!m_writer.append(data, size))
        {
            setErrorString(m_writer.errorString());
            return -1;
        }
        return size;
    }

private:
    SafeFileWriter& m_writer;
};

SafeFileWriter::SafeFileWriter(QString path) : m_path(std::move(path)) {}

SafeFileWriter::SafeFileWriter(QString path, QString temporaryFolder)
    : m_path(std::move(path)), m_temporaryFolder(std::move(temporaryFolder))
{
}

SafeFileWriter::~SafeFileWriter()
{
    discard();
}

void SafeFileWriter::open()
{
    if (!openFile())
        raise();
}

bool SafeFileWriter::isOpen() const
{
    return m_file != nullptr;
}

bool SafeFileWriter::openFile()
{
    discard();
    m_error.clear();
    m_code = 0;
    m_written = 0;
    // A folder, a device or a pipe is never replaced by a file (also not through a link).
    const QFileInfo target(m_path);
    // A pipe is never opened here (that would wait for its reader): it is refused by its
    // kind, as an entry in the way that is kept (EEXIST).
    if (target.exists() && !target.isFile())
        return target.isDir() ? failed(systemReason(EISDIR), EISDIR)
                              : failed(QStringLiteral("Not a regular file"), EEXIST);
    // Unbuffered: each write reaches the system at once and its result is checked here.
    m_renamesTemporary = isLink(m_path) || !m_temporaryFolder.isEmpty();
    if (m_renamesTemporary)
    {
        // QSaveFile would follow a link and replace the file it points at, which may lie
        // anywhere; the new file is written beside the link (or in the caller's temporary
        // folder) and renamed over the target's entry. QSaveFile also takes no folder.
        const QString temporary =
            m_temporaryFolder.isEmpty() ? m_path : m_temporaryFolder + QLatin1Char('/') + QFileInfo(m_path).fileName();
        auto file = std::make_unique<QTemporaryFile>(temporary + QStringLiteral(".XXXXXX"));
        errno = 0;
        if (!file->open())
        {
            const int code = errno;
            return failed(file->errorString(), creationRefusal(m_path, code == 0 ? EIO : code));
        }
        // The permissions the replaced file had (those of the file the link points at), or
        // those of a new file, not the owner-only ones of a temporary file.
        struct stat status = {};
        const mode_t mode = ::stat(QFile::encodeName(m_path).constData(), &status) == 0 ? status.st_mode & 07777 : 0644;
        if (::fchmod(file->handle(), mode) != 0)
        {
            const int code = errno;
            return failed(systemReason(code), code);
        }
        m_file = std::move(file);
    }
    else
    {
        auto file = std::make_unique<QSaveFile>(m_path);
        errno = 0;
        if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        {
            const int code = errno;
            return failed(file->errorString(), creationRefusal(m_path, code == 0 ? EIO : code));
        }
        m_file = std::move(file);
    }
    m_buffer.reserve(bufferSize);
    return true;
}

void SafeFileWriter::write(const void* data, qint64 size)
{
    if (!append(static_cast<const char*>(data), size))
        raise();
}

QIODevice& SafeFileWriter::device()
{
    if (!m_device)
        m_device = std::make_unique<Device>(*this);
    return *m_device;
}

int SafeFileWriter::handle() const
{
    return m_file ? m_file->handle() : -1;
}

bool SafeFileWriter::append(const char* data, qint64 size)
{
    if (!m_error.isEmpty())
        return false;
    if (!m_file)
        return failed(QStringLiteral("File not open"), EBADF);
    if (size <= 0)
        return true;
    if (m_buffer.size() + size <= bufferSize)
        m_buffer.append(data, static_cast<qsizetype>(size));
    else
    {
        if (!writeOut(m_buffer.constData(), m_buffer.size()))
            return false;
        m_buffer.clear();
        if (size < bufferSize)
            m_buffer.append(data, static_cast<qsizetype>(size));
        else if (!writeOut(data, size))
            return false;
    }
    m_written += size;
    return true;
}

bool SafeFileWriter::writeOut(const char* data, qint64 size)
{
    // Straight to the descriptor, so that a short write is continued and a failed one
    // gives the system's reason (a full disk, the file-size limit, ...).
    const int descriptor = m_file->handle();
    while (size > 0)
    {
        const std::size_t chunk = static_cast<std::size_t>(std::min<qint64>(size, qint64(1) << 30));
        const ssize_t written = ::write(descriptor, data, chunk);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            const int code = errno;
            return failed(systemReason(code), code);
        }
        if (written == 0)
            return failed(systemReason(EIO), EIO);
        data += written;
        size -= written;
    }
    return true;
}

bool SafeFileWriter::finish()
{
    if (!m_error.isEmpty())
        return false;
    if (!m_file)
        return failed(QStringLiteral("File not open"), EBADF);
    if (!writeOut(m_buffer.constData(), m_buffer.size()))
        return false;
    m_buffer.clear();
    errno = 0;
    if (!m_file->flush())
    {
        const int code = errno;
        return failed(m_file->errorString(), code == 0 ? EIO : code);
    }
    // The data must be on the disk before the new name points at them.
    int synced = 0;
    do
        synced = ::fsync(m_file->handle());
    while (synced != 0 && errno == EINTR);
    if (synced != 0)
    {
        const int code = errno;
        return failed(systemReason(code), code);
    }
    if (const SafeWriteRenameHook hook = renameHook().load())
        hook(m_path);
    if (!m_renamesTemporary)
    {
        errno = 0;
        if (!static_cast<QSaveFile&>(*m_file).commit())
        {
            const int code = errno;
            return failed(m_file->errorString(), code == 0 ? EIO : code);
        }
        m_file.reset();
        return true;
    }
    auto& file = static_cast<QTemporaryFile&>(*m_file);
    file.close();
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(m_path).constData()) != 0)
    {
        const int code = errno;
        return failed(systemReason(code), code);
    }
    file.setAutoRemove(false);
    m_file.reset();
    return true;
}

void SafeFileWriter::commit()
{
    if (!finish())
        raise();
}

bool SafeFileWriter::commitIfComplete(bool contentComplete) noexcept
{
    if (contentComplete && finish())
        return true;
    discard();
    return false;
}

void SafeFileWriter::discard() noexcept
{
    // The save file removes what it wrote when it is destroyed uncommitted.
    m_file.reset();
    m_buffer.clear();
}

bool SafeFileWriter::failed(const QString& reason, int code)
{
    if (m_error.isEmpty())
    {
        m_error = reason.isEmpty() ? QStringLiteral("Unknown error") : reason;
        m_code = code;
    }
    discard();
    return false;
}

void SafeFileWriter::raise() const
{
    SystemFileWriteError error(FileWriteError(m_path).message(), m_path, m_code);
    error.setMessage(error.message() + QStringLiteral(": ") + m_error);
    error.setLocation(QString::fromUtf8(__FILE__), __LINE__);
    error.log();
    throw error;
}

void writeFileSafely(const QString& path, const void* data, qint64 size)
{
    SafeFileWriter writer(path);
    writer.open();
    writer.write(data, size);
    writer.commit();
}

void writeFileSafely(const QString& path, const QByteArray& content)
{
    writeFileSafely(path, content.constData(), content.size());
}

bool tryWriteFileSafely(const QString& path, const void* data, qint64 size) noexcept
{
    return tryWriteFileSafely(
        path, QByteArray::fromRawData(static_cast<const char*>(data), qsizetype(std::max<qint64>(size, 0))), QString());
}

bool tryWriteFileSafely(const QString& path, const QByteArray& content, const QString& temporaryFolder) noexcept
{
    int code = EIO;
    try
    {
        SafeFileWriter writer(path, temporaryFolder);
        if (writer.openFile() && writer.append(content.constData(), content.size()) && writer.finish())
            return true;
        code = writer.systemError() != 0 ? writer.systemError() : EIO;
    }
    catch (...)
    {
    }
    // Set once the writer is gone: removing its file could change errno.
    errno = code;
    return false;
}

bool tryWriteFileSafely(const QString& path, const QByteArray& content) noexcept
{
    return tryWriteFileSafely(path, content, QString());
}
} // namespace RTE
