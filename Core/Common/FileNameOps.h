#pragma once

// Operations on the text of file and folder paths. None of them looks at the disk.

#include "Core/Common/WexbaseExport.h"

#include <QFileInfo>
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

namespace RTE::FileNameOps
{
//! Whether the trimmed name is a usable file name: not empty, not starting with '.',
//! and free of ':', '|', '>', '<', '?', '*', '\', '/', TAB, CR and LF.
WEXBASE_EXPORT bool IsFileNameValid(const QString& name);

//! The trimmed name with each forbidden character replaced by the character of code
//! (unsigned char)replacement. TAB, CR, LF, '*', '<', '>', '?', '|' and '"' are always
//! replaced; '/' and '\' only when strict; ':' when strict, else only from position 2
//! on (so that a drive "C:" survives).
WEXBASE_EXPORT QString MakeValidFileName(const QString& name, char replacement, bool strict);
} // namespace RTE::FileNameOps

namespace RTE::FileSystem
{
//! The suffix of the last path element (after its last '.'), with a leading "." when
//! withDot is true (also for an empty suffix).
WEXBASE_EXPORT QString ExtractExtension(const QString& path, bool withDot);

//! The last path element; with removeExtension, every "." + suffix is removed from
//! it. A leading drive "X:" is dropped.
WEXBASE_EXPORT QString ExtractFileName(const QString& path, bool removeExtension);

//! The folder part of a path without trailing separator ("" for "/x", "." for "x").
WEXBASE_EXPORT QString ExtractPathName(const QString& path);

//! The text before the last '.' of the whole text (folders included), or the whole text.
WEXBASE_EXPORT QString GetFileNameWithoutExtension(const QString& path);

//! True for exactly an ASCII letter followed by ':'.
WEXBASE_EXPORT bool IsDriveNameValid(const QString& name);

//! Sorted copies in natural order (digit runs by value: "run2" before "run10").
//! Texts the collation finds equal are ordered by their exact text.
WEXBASE_EXPORT std::vector<QString> SortFileInfoList(const std::vector<QString>& paths);
//! As above, ordered by the file names of the entries only.
WEXBASE_EXPORT QList<QFileInfo> SortFileInfoList(const QList<QFileInfo>& files);

//! A short size text: "512 Bytes", "1.5 KB", "1 MB", ..., "16384 PB".
WEXBASE_EXPORT QString SizeToString(unsigned long long bytes);

//! The four-part version number of a program file.
struct WEXBASE_EXPORT FileVersion
{
    bool valid = false;
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t build = 0;
    std::uint16_t privatePart = 0;

    //! Reads "a.b.c.d"; missing or unreadable parts give 0, numbers keep their low 16 bits.
    void fromString(const QString& text);
    //! "major.minor.build.privatePart".
    QString toString() const;

    bool operator==(const FileVersion& other) const;
    bool operator!=(const FileVersion& other) const;
    bool operator>(const FileVersion& other) const;
};
} // namespace RTE::FileSystem
