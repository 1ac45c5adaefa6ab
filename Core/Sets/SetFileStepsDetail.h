#pragma once

// What the replacement of a set and the set journal share: native file names, the text of
// an errno, and the one way they fail.

#include "Core/Sets/SetReplace.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>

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
} // namespace SetApi::Detail
