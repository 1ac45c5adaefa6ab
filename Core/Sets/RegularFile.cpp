#include "Core/Sets/RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SetApi
{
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
