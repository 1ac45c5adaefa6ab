#include "Core/Sets/RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SetApi
{
void closeUnwritten(QFileDevice& file) noexcept
{
    if (!file.isOpen())
        return;
    // QFile flushes its buffer as it closes and offers no way to skip that: its descriptor
    // is pointed at the null device first, so that the flush writes nowhere and the close
    // then closes that. Where the null device cannot be opened, the end of a pipe that only
    // reads takes its place (the flush then fails, which the close ignores).
    const int descriptor = file.handle();
    if (descriptor >= 0)
    {
        int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        int ends[2] = {-1, -1};
        if (nowhere < 0 && ::pipe2(ends, O_CLOEXEC) == 0)
        {
            nowhere = ends[0];
            ::close(ends[1]);
        }
        if (nowhere >= 0)
        {
            ::dup3(nowhere, descriptor, O_CLOEXEC);
            ::close(nowhere);
        }
    }
    file.close();
}

bool openRegularFile(QFile& file, QIODevice::OpenMode mode)
{
    if (file.isOpen())
        file.close();
    // Tested without waiting first: a plain open of a FIFO without writer would block.
    const int probe =
        ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (probe < 0)
        return false;
    struct stat tested
    {
    };
    const bool regular = ::fstat(probe, &tested) == 0 && S_ISREG(tested.st_mode);
    // Opened by name, so that the file keeps its name for the messages of its readers, and
    // read only when it is still the file tested.
    const bool opened = regular && file.open((mode & ~QIODevice::WriteOnly) | QIODevice::ReadOnly);
    ::close(probe);
    if (!opened)
        return false;
    struct stat read
    {
    };
    if (::fstat(file.handle(), &read) != 0 || read.st_dev != tested.st_dev || read.st_ino != tested.st_ino)
    {
        file.close();
        return false;
    }
    return true;
}

int readRefusal(const QString& path)
{
    const int probe = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (probe < 0)
        return errno;
    ::close(probe);
    return 0;
}

void throwSetFileFailed(const QString& message, const QString& path)
{
    const int code = readRefusal(path);
    QString text = message;
    struct stat status
    {
    };
    if (code == 0 && ::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode))
        text += QStringLiteral(" (not a regular file)");
    RTE_THROW(RTE::FileVerificationFailed, text, path, code);
}
} // namespace SetApi
