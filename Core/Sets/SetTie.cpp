#include "Core/Sets/SetTie.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SetApi
{
namespace
{
//! A path descriptor of the entry at the path (not followed when it is a link), -1 when
//! nothing is there.
int hold(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

void release(int& descriptor) noexcept
{
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

//! Whether the entry at the path is the one held (both missing counts as the same).
bool same(int descriptor, const QString& path)
{
    struct stat there
    {
    };
    const bool present = ::lstat(QFile::encodeName(path).constData(), &there) == 0;
    if (descriptor < 0)
        return !present && (errno == ENOENT || errno == ENOTDIR);
    struct stat held
    {
    };
    return present && ::fstat(descriptor, &held) == 0 && held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}
} // namespace

StaleSetError::StaleSetError(const QString& setFolder)
    : RTE::SystemFileIOError(QStringLiteral("The set %1 was replaced, moved or removed since this object made it: "
                                            "nothing was written to it")
                                 .arg(setFolder),
                             setFolder + QStringLiteral(".set"), ESTALE)
{
}

StaleSetError::~StaleSetError() = default;

SetTie::~SetTie()
{
    untie();
}

void SetTie::tie(const QString& setFolder)
{
    untie();
    m_folder = setFolder;
    m_folderDescriptor = hold(setFolder);
    holdParameterFile();
}

void SetTie::untie() noexcept
{
    release(m_folderDescriptor);
    release(m_fileDescriptor);
    m_folder.clear();
}

void SetTie::holdParameterFile()
{
    release(m_fileDescriptor);
    m_fileDescriptor = hold(m_folder + QStringLiteral(".set"));
}

void SetTie::check() const
{
    if (m_folder.isEmpty())
        return;
    // Another folder at the name, or another parameter file: a regular file that is not the
    // one held. A parameter file gone (or anything else in its place) is no other set: the
    // object's next write of it makes it again, as before.
    const QString setFile = m_folder + QStringLiteral(".set");
    struct stat there
    {
    };
    const bool otherFile = ::lstat(QFile::encodeName(setFile).constData(), &there) == 0 && S_ISREG(there.st_mode) &&
                           !same(m_fileDescriptor, setFile);
    if (!same(m_folderDescriptor, m_folder) || otherFile)
        RTE_THROW(StaleSetError, m_folder);
}

void SetTie::check(const std::function<void()>& dropUnwritten)
{
    try
    {
        check();
    }
    catch (const StaleSetError&)
    {
        dropUnwritten();
        untie();
        throw;
    }
}

void SetTie::renew()
{
    if (!m_folder.isEmpty())
        holdParameterFile();
}
} // namespace SetApi
