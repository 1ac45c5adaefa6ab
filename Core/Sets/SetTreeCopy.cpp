// Copies of folder trees for the set management, with progress and cancellation.

#include "Core/Sets/SetManagementDetail.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/FolderOperations.h"

#include <QDir>

#include <algorithm>

namespace SetApi::Management
{
namespace
{
//! Whether a file directly in the folder is left out by the ending: a file with the ending,
//! and the hidden marker of a set whose parameter file that leaves out (the marker is that
//! set's own file and goes where the set goes, never as a loose file without it).
bool excluded(const QString& folder, const QString& name, const QString& ending)
{
    if (ending.isEmpty())
        return false;
    if (name.endsWith(ending))
        return true;
    return name.endsWith(MarkerSuffix) &&
           present(folder + QLatin1Char('/') + name.chopped(MarkerSuffix.size()) + ending);
}

bool copyEntry(const QString& from, const QString& to, TreeCopy& copy, QStringList& ancestors, bool top)
{
    if (copy.control && copy.control->isCanceled())
    {
        copy.cancelled = true;
        return false;
    }
    const QFileInfo info(from);
    if (info.isSymLink())
    {
        const QString real = info.canonicalFilePath();
        bool loop = false;
        for (const QString& ancestor : ancestors)
            loop = loop || within(ancestor, real);
        if (!copy.followLinks || real.isEmpty() || (info.isDir() && loop))
            return makeLink(linkText(from), to);
    }
    if (info.isDir())
    {
        if (!QDir().mkdir(to))
            return false;
        ancestors.append(info.canonicalFilePath());
        bool copied = true;
        for (const QFileInfo& entry :
             FS::Internal::listFolder(from, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System))
        {
            const QString name = entry.fileName();
            if (top && copy.topFilesOnly && (entry.isDir() || excluded(from, name, copy.excludedEnding)))
                continue;
            if (!copyEntry(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name, copy, ancestors, false))
            {
                copied = false;
                break;
            }
        }
        ancestors.removeLast();
        return copied;
    }
    // A pipe or a device is no file a set holds: copying one could wait for ever.
    if (!info.isFile())
        return false;
    copy.done += 1;
    const double start = copy.done * 100.0 / std::max(copy.total, copy.done);
    if (copy.feedback)
    {
        copy.feedback->reportProgress(start);
        copy.feedback->reportMessage(info.fileName());
    }
    const bool copied = FS::CopyFileInPieces(
        from, to, [](unsigned int, unsigned int) {}, [&copy] { return copy.control && copy.control->isCanceled(); },
        false);
    if (!copied && copy.control && copy.control->isCanceled())
        copy.cancelled = true;
    return copied;
}
} // namespace


bool copyTree(const QString& from, const QString& to, TreeCopy& copy)
{
    if (present(to) || !present(from))
        return false;
    copy.total = std::max<double>(
        1.0, double(FS::Internal::walkFolder(from, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System).size()));
    QStringList ancestors;
    if (copyEntry(from, to, copy, ancestors, true))
        return true;
    removeEntry(to);
    return false;
}
} // namespace SetApi::Management
