#pragma once

// Folder listings in one fixed order whatever order the file system returns, so
// that every "first entry" rule gives the same answer on every machine.

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <functional>

namespace RTE::FileSystem::Internal
{
//! Orders names ignoring case, and names equal but for case by their exact text.
bool listingLess(const QString& a, const QString& b);

//! The direct entries of a folder that pass the filters (never "." and ".."), sorted
//! by listingLess. Name filters are wildcards matched ignoring case.
QFileInfoList listFolder(const QString& folder, QDir::Filters filters, const QStringList& nameFilters = QStringList());

//! Every entry below a folder at any depth, a folder before its contents, each level
//! in listing order. Symbolic links are reported but never descended into, so a
//! link that points back up the tree cannot make the walk endless.
QFileInfoList walkFolder(const QString& folder, QDir::Filters filters);

//! Whether the path names a regular file (links followed): never a device or pipe.
bool isRegularFile(const QString& path);

//! Removes a folder tree (a missing one counts as removed); a symbolic link is
//! removed as a link, never followed. False when something could not be removed.
bool removeTree(const QString& path);

//! Whether both paths name the same existing entry.
bool sameEntry(const QString& a, const QString& b);
} // namespace RTE::FileSystem::Internal
