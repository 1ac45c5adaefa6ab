#pragma once

// What the replacement of a set and the set journal share: native file names, the text of
// an errno, the one way they fail, the sync of a folder, and the record of a staging
// folder's identity in the set's lock file.

#include "Core/Sets/SetReplace.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace SetApi::Detail
{
inline QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

inline QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

[[noreturn]] inline void fail(const QString& message, const QString& fileName, int code)
{
    RTE_THROW(SetReplaceError, message, fileName, code);
}
//! Syncs a folder's entries (its renames and removals) to the disk; best effort.
inline void syncFolder(const QString& path)
{
    const int descriptor = open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    fsync(descriptor);
    close(descriptor);
}

//! Writes into the lock of the set that this thread holds, when that lock file is this
//! library's, that the staging folder (one of the set's staging names) with the identity is
//! this library's: a folder killed before its marker was written, or after it was removed,
//! is then still known as the library's own. Device and inode 0 mark a folder about to be
//! made (with mode 0, before its identity is known). Best effort; never throws.
void recordStaging(const QString& setFolder, const QString& work, quint64 device, quint64 inode) noexcept;
//! Removes that record again once the staging folder is gone. Never throws.
void forgetStaging(const QString& setFolder, const QString& work) noexcept;
//! Writes into the lock of the set that this thread holds the other sets (real folders)
//! that the holder's call locks with it, before it locks them: a kill at any point of a
//! change of several sets leaves, at each set with anything left, a lock file that names
//! the others, and the settle of either set settles them all. Never throws.
void recordPartners(const QString& setFolder, const QStringList& sets) noexcept;
//! The other sets that the lock of the set this thread holds records: its own call's, and
//! those of a killed call whose lock files it took over.
QStringList recordedPartners(const QString& setFolder);
//! Removes the record of the other set once it is settled. Never throws.
void forgetPartner(const QString& setFolder, const QString& partner) noexcept;
//! Whether a lock file of this library at one of the set's lock names (a regular file of
//! this account) records the staging folder with the identity, or (asMade: the folder is
//! as mkdir made it, empty and of mode 0) records it as about to be made.
bool stagingRecorded(const QString& setFolder, const QString& work, quint64 device, quint64 inode, bool asMade);
//! SetStagingNames() and SetLockNames() with the folder listed whatever is at the first
//! names, so that every name that is there is among them (a holder of a lock past a gap,
//! a staging folder past one): for the check that a lock has one holder and the settle.
QStringList stagingNamesListed(const QString& setFolder);
QStringList lockNamesListed(const QString& setFolder);
//! Whether the set's lock name with the number (0 for ".<name>.writing.lock") is one the
//! file system takes (at most NAME_MAX bytes).
bool lockNameFits(const QString& setFolder, qsizetype index);
//! The first four staging names and the first four lock names of the set (no look at the
//! disk): where anything a call left would be, when nothing is at a later name.
QStringList firstStagingAndLockNames(const QString& setFolder);
//! The names for a message: all of them when few, else how many, the first and the last.
QString namesText(const QStringList& names);
} // namespace SetApi::Detail
