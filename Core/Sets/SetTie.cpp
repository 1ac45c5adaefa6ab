#include "Core/Sets/SetTie.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetReplace.h"

#include <QFile>
#include <QFileInfo>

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

StaleSetError::StaleSetError(const QString& setFolder, Access access)
    : RTE::SystemFileIOError(QStringLiteral("The set %1 was replaced, moved or removed since this object made or opened "
                                            "it: %2")
                                 .arg(setFolder, access == Access::Read ? QStringLiteral("nothing read through this object is given out; open the set again")
                                                                        : QStringLiteral("nothing was written to it")),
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
    // Only a regular file is a parameter file: an object opened where something else stands
    // at the name (a folder, which makes its writes fail) has no parameter file yet.
    m_fileDescriptor = hold(m_folder + QStringLiteral(".set"));
    struct stat held
    {
    };
    if (m_fileDescriptor >= 0 && (::fstat(m_fileDescriptor, &held) != 0 || !S_ISREG(held.st_mode)))
        release(m_fileDescriptor);
}

void SetTie::check(StaleSetError::Access access) const
{
    if (m_folder.isEmpty())
        return;
    // Another folder at the name (or none), or a parameter file that is not the one held:
    // where the object has (or had) a parameter file, anything else at its name (nothing, a
    // folder, another file) means its set was removed, and its folder alone is no set; where
    // it has none yet, a regular file there is another set's.
    const QString setFile = m_folder + QStringLiteral(".set");
    bool otherFile = false;
    if (m_fileDescriptor >= 0)
        otherFile = !same(m_fileDescriptor, setFile);
    else
    {
        struct stat there
        {
        };
        otherFile = ::lstat(QFile::encodeName(setFile).constData(), &there) == 0 && S_ISREG(there.st_mode);
    }
    if (!same(m_folderDescriptor, m_folder) || otherFile)
        RTE_THROW(StaleSetError, m_folder, access);
}

void SetTie::verify() const
{
    check(StaleSetError::Access::Read);
}

std::unique_ptr<SetDoor> SetTie::enter() const
{
    if (m_folder.isEmpty())
        return nullptr;
    // A set already gone is told as such before its lock is asked for (whose file would go
    // beside it, in a parent folder that may be gone too); the check under the lock is the
    // one that counts.
    check(StaleSetError::Access::Write);
    auto door = std::make_unique<SetDoor>(SetEntryPoint::WriteCreatedSet, QStringList{m_folder}, SetAccess::Change);
    check(StaleSetError::Access::Write);
    return door;
}

std::unique_ptr<SetDoor> SetTie::enter(const std::function<void()>& dropUnwritten)
{
    try
    {
        return enter();
    }
    catch (const StaleSetError&)
    {
        dropUnwritten();
        untie();
        throw;
    }
}

bool SetTie::writeParameterFile(const std::function<bool(const QString& temporaryFolder)>& write)
{
    if (m_folder.isEmpty())
        return write(QString());
    const std::unique_ptr<SetDoor> door = enter();
    // The temporary file of the safe write goes into a staging folder of the set (on its
    // volume): a kill before its rename leaves it where the next call's settle removes it,
    // never beside the parameter file.
    QString work;
    try
    {
        work = MakeSetStagingFolder(door->path(0));
    }
    catch (const SetReplaceError& error)
    {
        errno = error.systemError() != 0 ? error.systemError() : EIO;
        return false;
    }
    errno = 0;
    const bool written = write(work);
    const int code = errno;
    RemoveSetStaging(work);
    // The safe write put a new file in place: that one is the set's now.
    if (written)
        holdParameterFile();
    errno = code;
    return written;
}
} // namespace SetApi
