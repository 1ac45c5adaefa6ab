#pragma once

// What the replacement of a set and the set journal share: native file names, the text of
// an errno, the one way they fail, and the sync of a folder.

#include "Core/Sets/SetReplace.h"

#include <QByteArray>
#include <QFile>
#include <QString>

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
} // namespace SetApi::Detail
