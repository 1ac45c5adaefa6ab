/*
 * Copies, moves and removes folder trees. Two routines do the strict copying: copyPlain recurses
 * directly, while copyWithProgress lists the entries first so that it can report percentages and
 * be cancelled; both throw on a failure. A move tries a rename and copies only across volumes,
 * collecting the copied source paths in CopyMode so that removeCopied deletes just those entries.
 * LazyCopyFolderContent and CopyOverwriteRecursive are the lenient copies, which ignore the result
 * of single file operations. The public functions check their arguments before they change
 * anything on disk.
 */
#include "Core/Common/FolderOperations.h"

#include "Core/Common/Exception.h"
#include "Core/Common/FileOperations.h"
#include "Core/Common/OperatingSystem/FolderListing.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include <unistd.h>

namespace RTE::FileSystem
{
namespace
{
// Failures have no value here because they are thrown; a cancellation is an ordinary end.
enum class CopyEnd
{
    Completed,
    Canceled,
};

// A move takes everything along: hidden entries too, and symbolic links as links.
// A copy takes the visible entries and the content behind links to files.
struct CopyMode
{
    bool includeHidden = false;
    bool preserveLinks = false;
    QStringList* copied = nullptr; //!< receives the source path of each entry copied
};

QDir::Filters entryFilters(const CopyMode& mode)
{
    return QDir::Dirs | QDir::Files | (mode.includeHidden ? QDir::Hidden : QDir::Filters());
}

// Works on the path text without resolving links, so it also serves a target that does not exist
// yet.
QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Whether target is the source folder itself or lies below it: copying there
// would copy the copy again.
bool liesInside(const QString& target, const QString& source)
{
    const QString outer = absoluteClean(source);
    const QString inner = absoluteClean(target);
    // The separator is part of the comparison so that "/data/ab" does not count as lying inside
    // "/data/a". The root folder already ends with one and must not get a second.
    return inner == outer || inner.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/'));
}

// Recreates a symbolic link with its stored (possibly relative) target text.
bool copyLink(const QString& link, const QString& target)
{
    const QByteArray linkPath = QFile::encodeName(link);
    QByteArray stored(4096, '\0');
    const ssize_t length = ::readlink(linkPath.constData(), stored.data(), static_cast<size_t>(stored.size()));
    // readlink cuts a long target silently, so a completely filled buffer may hold only part of it
    // and is refused.
    if (length < 0 || length >= stored.size())
        return false;
    // readlink adds no terminator; cutting the array to the length read gives symlink a properly
    // ended string.
    stored.truncate(length);
    return ::symlink(stored.constData(), QFile::encodeName(target).constData()) == 0;
}

QString progressText(const QString& relativePath, double percent)
{
    // Both texts go into one arg call, so a "%2" inside a file name is not taken for a
    // placeholder. A path a/b.txt at 33.3 percent gives "a/b.txt (33%)".
    return QStringLiteral("%1 (%2%)").arg(relativePath, QString::number(std::round(percent), 'g', 6));
}

// Works depth first and leaves by exception at the first entry that fails. What was copied until
// then stays in the target, so a caller that wants it gone has to remove it, as MoveFolder does.
void copyPlain(const QString& source, const QString& target, const CopyMode& mode)
{
    if (!QDir().mkpath(target))
        RTE_THROW(Exception, QStringLiteral("Could not create the target folder: ") + target);
    const QFileInfoList entries = Internal::listFolder(source, entryFilters(mode));
    for (const QFileInfo& entry : entries)
    {
        const QString from = QDir::cleanPath(source + QLatin1Char('/') + entry.fileName());
        const QString to = QDir::cleanPath(target + QLatin1Char('/') + entry.fileName());
        bool copied = true;
        // The link test comes first because isDir follows links. When links are not preserved, a
        // link to a folder becomes an empty folder further down and is not entered, so a link that
        // points back up the tree can't cause endless recursion.
        if (entry.isSymLink() && mode.preserveLinks)
            copied = copyLink(from, to);
        else if (entry.isDir() && !entry.isSymLink())
        {
            // The folder is recorded before its contents; removeCopied relies on this order when
            // it reverses the list.
            if (mode.copied)
                mode.copied->append(from);
            copyPlain(from, to, mode);
            continue;
        }
        else if (entry.isDir())
            copied = QDir().mkpath(to);
        else
            copied = QFile::copy(entry.absoluteFilePath(), to);
        if (!copied)
            RTE_THROW(Exception, QStringLiteral("Could not copy file: ") + entry.absoluteFilePath());
        if (mode.copied)
            mode.copied->append(from);
    }
}

CopyEnd copyWithProgress(const QString& source, const QString& target, const RTE::I_ActivityControl& control,
                         RTE::I_ActivityFeedback& feedback, bool targetMayExist, bool recursive,
                         const QList<QString>& excludedEndings, bool overwrite, const CopyMode& mode)
{
    // All checks run before mkpath, so a refused call leaves the disk as it was.
    if (source.isEmpty() || target.isEmpty())
        RTE_THROW(InvalidArgumentError,
                  QStringLiteral("The source folder and the target folder name must not be empty."));
    if (QDir::isRelativePath(source) || QDir::isRelativePath(target))
        RTE_THROW(InvalidArgumentError, QStringLiteral("Source and target folders must be absolute paths."));
    if (!QFileInfo(source).isDir())
        RTE_THROW(InvalidArgumentError, QStringLiteral("The source folder must exist."));
    if (!targetMayExist && QFileInfo(target).isDir())
        RTE_THROW(InvalidArgumentError, QStringLiteral("The target folder must not exist."));
    if (liesInside(target, source))
        RTE_THROW(InvalidArgumentError, QStringLiteral("The target folder must not lie inside the source folder."));
    if (!QDir().mkpath(target))
        RTE_THROW(LogicError, QStringLiteral("Could not create the target folder: ") + target);

    QFileInfoList folders;
    QFileInfoList files;
    if (recursive)
    {
        // A link to a folder that is to be preserved goes into the files list, where copyLink
        // recreates it; otherwise it is made as a folder.
        for (const QFileInfo& entry : Internal::walkFolder(source, entryFilters(mode)))
            (entry.isDir() && !(entry.isSymLink() && mode.preserveLinks) ? folders : files).append(entry);
    }
    else
    {
        for (const QFileInfo& entry :
             Internal::listFolder(source, QDir::Files | (mode.includeHidden ? QDir::Hidden : QDir::Filters())))
        {
            const QString path = entry.absoluteFilePath();
            // The endings are compared case-sensitively and only in this branch; a recursive copy
            // does not look at them. The ending ".tmp" leaves out "/a/x.tmp" but not "/a/x.TMP".
            const bool excluded = std::any_of(excludedEndings.begin(), excludedEndings.end(),
                                              [&](const QString& ending) { return path.endsWith(ending); });
            if (!excluded)
                files.append(entry);
        }
    }

    // A target that was allowed to exist may hold files from before this copy, so it is left in
    // place, partial copy included.
    const auto cleanUp = [&] {
        if (!targetMayExist)
            QDir(target).removeRecursively();
    };
    const QDir sourceDir(source);
    // May be 0 for an empty source; it is used as a divisor only while an entry is being handled,
    // and then it is at least 1.
    const double total = static_cast<double>(folders.size() + files.size());
    double done = 0;

    // Counts and reports the next entry; returns its path relative to the source.
    const auto announce = [&](const QFileInfo& entry, double& percent) {
        // The entry is counted before it is copied, so the first of four entries starts at 25
        // percent and the last one at 100.
        done += 1;
        percent = done * 100.0 / total;
        const QString relative = sourceDir.relativeFilePath(entry.absoluteFilePath());
        feedback.reportProgress(percent);
        feedback.reportMessage(progressText(relative, percent));
        return relative;
    };
    // Records a copied entry; true when the copy is to end because of a cancellation.
    const auto canceledAfter = [&](const QFileInfo& entry) {
        // Recorded before the cancellation is looked at, since the entry has been copied by now.
        if (mode.copied)
            mode.copied->append(entry.absoluteFilePath());
        if (!control.isCanceled())
            return false;
        cleanUp();
        return true;
    };

    // All folders are made before the first file, so each file finds its parent, and empty folders
    // are carried over too.
    for (const QFileInfo& folder : folders)
    {
        double percent = 0;
        const QString relative = announce(folder, percent);
        if (!QDir().mkpath(target + QLatin1Char('/') + relative))
        {
            cleanUp();
            RTE_THROW(LogicError, QStringLiteral("The folder \"") + relative +
                                      QStringLiteral("\" could not be created in the target folder."));
        }
        if (canceledAfter(folder))
            return CopyEnd::Canceled;
    }

    for (const QFileInfo& file : files)
    {
        double percent = 0;
        const QString relative = announce(file, percent);
        const QString to = QFileInfo(target + QLatin1Char('/') + relative).absoluteFilePath();
        bool copied = false;
        if (file.isSymLink() && mode.preserveLinks)
            copied = (overwrite || !QFileInfo(to).isSymLink()) && copyLink(file.absoluteFilePath(), to);
        else
        {
            // Advances from the entry's own percentage by a share that shrinks to nothing for the
            // last entry, which keeps the value within 100. With four entries, half of the first
            // file gives 25 + 12.5 * 3 / 3 = 37.5, while half of the fourth stays at 100.
            const auto inFile = [&](unsigned int piece, unsigned int pieces) {
                // With a single entry the share of the remaining entries is empty.
                const double value =
                    total > 1 ? percent + (100.0 * piece / pieces / total) * (total - done) / (total - 1) : percent;
                feedback.reportProgress(value);
                feedback.reportMessage(progressText(relative, value));
            };
            copied = CopyFileInPieces(
                file.absoluteFilePath(), to, inFile, [&] { return control.isCanceled(); }, overwrite);
        }
        if (!copied)
        {
            // Runs before the throw, so a failed copy into a new target leaves no partial tree
            // behind.
            cleanUp();
            RTE_THROW(LogicError, QStringLiteral("The file \"") + file.absoluteFilePath() +
                                      QStringLiteral("\" could not be copied to the target folder."));
        }
        if (canceledAfter(file))
            return CopyEnd::Canceled;
    }
    return CopyEnd::Completed;
}

// Removes exactly the entries a move copied (files and links first, then the folders
// deepest first, then the source folder itself). Anything else stays, and the result
// is false when something could not be removed or the source folder is not empty.
// With a control, a cancellation stops the removal (the copy is complete by then).
bool removeCopied(const QString& source, const QStringList& copied, const RTE::I_ActivityControl* control,
                  RTE::I_ActivityFeedback* feedback)
{
    bool removed = true;
    // The extra one stands for the source folder itself, which is removed last.
    const double total = static_cast<double>(copied.size() + 1);
    double done = 0;
    const auto step = [&](const QString& path) {
        done += 1;
        if (feedback)
        {
            feedback->reportProgress(done * 100.0 / total);
            feedback->reportMessage(QFileInfo(path).fileName());
        }
        // False asks the caller to stop. Without a control the removal can't be interrupted.
        return control == nullptr || !control->isCanceled();
    };
    QStringList folders;
    for (const QString& path : copied)
    {
        const QFileInfo info(path);
        // isDir follows links, so a link to a folder needs the second test; it is then removed as
        // a link and its target is left alone.
        if (info.isDir() && !info.isSymLink())
        {
            // Prepending reverses the recorded order: with /s/a recorded before /s/a/b, the inner
            // folder is removed first and the outer one is empty by its turn.
            folders.prepend(path);
            continue;
        }
        // The removal stands left of && so that it still runs after an earlier failure; the other
        // way round, one failure would skip all later entries.
        removed = QFile::remove(path) && removed;
        // A cancellation is not reported as a failure: MoveFolder then returns normally with a
        // complete target and the rest of the source still in place.
        if (!step(path))
            return true;
    }
    for (const QString& folder : folders)
    {
        // rmdir takes only empty folders, so an entry that was not copied, such as one added
        // meanwhile, survives and makes the result false.
        removed = QDir().rmdir(folder) && removed;
        if (!step(folder))
            return true;
    }
    removed = QDir().rmdir(source) && removed;
    step(source);
    return removed;
}

//! Renames the folder; false when source and target lie on different volumes, so that
//! only a copy can move it. A rename on one volume that fails (a write-protected folder,
//! for example) throws: a copy would stop at the same cause half way through removing the
//! source, and leave the tree split between the two places.
bool renamedOnOneVolume(const QString& source, const QString& target)
{
    // The overload with an error code does not throw for a failed rename, which lets the change of
    // volume be told apart from other causes. The paths are passed as encoded bytes, the native
    // form of a path on Linux.
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(source).toStdString(), QFile::encodeName(target).toStdString(), error);
    if (!error)
        return true;
    if (error == std::errc::cross_device_link)
        return false;
    RTE_THROW(Exception, QStringLiteral("Could not move the folder '%1' to '%2': %3")
                             .arg(source, target, QString::fromLocal8Bit(error.message())));
}

// The checks of the plain copy and move: a new target, an existing source, and a
// target that does not lie inside the source.
void verifyPlainTreeArguments(const QString& source, const QString& target)
{
    // These checks throw VerificationFailed, while the variants with feedback throw
    // InvalidArgumentError for the same conditions; a caller that catches by type depends on the
    // difference.
    if (QFileInfo(target).isDir())
        RTE_THROW(VerificationFailed, QStringLiteral("The target folder must not exist."));
    if (!QFileInfo(source).isDir())
        RTE_THROW(VerificationFailed, QStringLiteral("The source folder must exist."));
    if (liesInside(target, source))
        RTE_THROW(VerificationFailed, QStringLiteral("The target folder must not lie inside the source folder."));
}
} // namespace

void CopyFolder(const QString& source, const QString& target)
{
    verifyPlainTreeArguments(source, target);
    // The default mode leaves hidden entries out and records nothing.
    copyPlain(source, target, CopyMode{});
}

void CopyFolder(const QString& source, const QString& target, const RTE::I_ActivityControl& control,
                RTE::I_ActivityFeedback& feedback, bool targetMayExist, bool recursive,
                const QList<QString>& excludedEndings, bool overwrite)
{
    // The result is dropped, so a cancelled copy returns like a finished one and the caller has to
    // ask its control which it was.
    copyWithProgress(source, target, control, feedback, targetMayExist, recursive, excludedEndings, overwrite,
                     CopyMode{});
}

void LazyCopyFolderContent(const QDir& source, const QDir& target)
{
    // Without this test a target below the source would show up in the source's own listing and be
    // copied into itself, one level deeper each time.
    if (liesInside(target.absolutePath(), source.absolutePath()))
        return;
    QDir().mkpath(target.absolutePath());
    for (const QFileInfo& file : Internal::listFolder(source.absolutePath(), QDir::Files))
    {
        const QString to = target.absoluteFilePath(file.fileName());
        // A file that already exists in the target is kept, even when its content differs from the
        // source.
        if (!QFile::exists(to))
            QFile::copy(file.absoluteFilePath(), to);
    }
    // Links to folders are left out, so the recursion stays within the real tree.
    for (const QFileInfo& folder : Internal::listFolder(source.absolutePath(), QDir::Dirs | QDir::NoSymLinks))
        LazyCopyFolderContent(QDir(folder.absoluteFilePath()), QDir(target.absoluteFilePath(folder.fileName())));
}

void CopyOverwriteRecursive(const QString& source, const QString& target)
{
    if (liesInside(target, source) || !QDir().mkpath(target))
        return;
    for (const QFileInfo& entry : Internal::listFolder(source, QDir::Dirs | QDir::Files))
    {
        const QString from = QDir::cleanPath(source + QLatin1Char('/') + entry.fileName());
        const QString to = QDir::cleanPath(target + QLatin1Char('/') + entry.fileName());
        // isDir is also true for a link to a folder; such a link is neither followed nor
        // recreated.
        if (entry.isDir())
        {
            if (!entry.isSymLink())
                CopyOverwriteRecursive(from, to);
            continue;
        }
        // Removing a target that is the source itself would lose it.
        if (Internal::sameEntry(from, to))
            continue;
        // QFile::copy refuses to overwrite, so the old file has to go first.
        if (QFile::exists(to))
            QFile::remove(to);
        QFile::copy(from, to);
    }
}

void MoveFolder(const QString& source, const QString& target)
{
    if (QDir::isRelativePath(source) || QDir::isRelativePath(target))
        RTE_THROW(VerificationFailed, QStringLiteral("Paths of source and target folders must be absolute paths."));
    verifyPlainTreeArguments(source, target);
    // A successful rename has moved the whole tree at once, hidden entries and links included, so
    // there is nothing left to copy or remove.
    if (renamedOnOneVolume(source, QDir::cleanPath(target)))
        return;

    QStringList copied;
    try
    {
        // Hidden entries and links are taken along because the source is removed afterwards, and
        // whatever the copy left out would keep its folder from being removed.
        copyPlain(source, target, CopyMode{true, true, &copied});
    }
    catch (...)
    {
        // The source is complete; only the partial copy goes.
        QDir(target).removeRecursively();
        throw;
    }
    // The removal starts only after the whole copy has succeeded. If it fails, the target stays
    // complete and the source keeps what could not be removed.
    if (!removeCopied(source, copied, nullptr, nullptr))
        RTE_THROW(Exception, QStringLiteral("Could not remove source folder."));
}

void MoveFolder(const QString& source, const QString& target, const RTE::I_ActivityControl& control,
                RTE::I_ActivityFeedback& feedback)
{
    if (source.isEmpty() || target.isEmpty())
        RTE_THROW(InvalidArgumentError,
                  QStringLiteral("The source folder and the target folder name must not be empty."));
    if (QDir::isRelativePath(source) || QDir::isRelativePath(target))
        RTE_THROW(InvalidArgumentError, QStringLiteral("Source and target folders must be absolute paths."));
    if (!QFileInfo(source).isDir() || QFileInfo(target).isDir())
        RTE_THROW(InvalidArgumentError,
                  QStringLiteral("The source folder must exist and target folder must not exist."));
    if (liesInside(target, source))
        RTE_THROW(InvalidArgumentError, QStringLiteral("The target folder must not lie inside the source folder."));
    // A move by rename ends here without any progress report.
    if (renamedOnOneVolume(QFileInfo(source).absoluteFilePath(), QFileInfo(target).absoluteFilePath()))
        return;

    // The copy reports into the first half of the progress range and the removal into the second.
    RTE::SubActivityFeedback stage(feedback, 0, 50);
    QStringList copied;
    // With targetMayExist false, a failure or a cancellation removes the partial target again, and
    // nothing in the source has been touched at that point.
    const CopyEnd end = copyWithProgress(source, target, control, stage, false, true, QList<QString>(), false,
                                         CopyMode{true, true, &copied});
    // A cancelled copy has removed its target; the source stays as it was.
    if (end == CopyEnd::Canceled)
        return;
    stage.SetProgressRange(50, 100);
    if (!removeCopied(source, copied, &control, &stage))
        RTE_THROW(LogicError, QStringLiteral("Could not remove the folder: ") + source);
}

void RemoveDirectory(const QString& path)
{
    // An empty path is an error here, whereas both RemoveFolder functions return quietly for it.
    if (path.isEmpty())
        RTE_THROW(Exception, QStringLiteral("No directory given to delete."));
    if (!Internal::removeTree(path))
        RTE_THROW(Exception, QStringLiteral("Unknown error during 'RemoveDirectory' :") + path);
}

void RemoveFolder(const QString& folder, bool recursive)
{
    const QFileInfo info(folder);
    // A folder that does not exist counts as removed, and a path to a file is left alone without
    // an error.
    if (!info.isDir())
        return;
    // Without recursive only an empty folder can go; one with contents makes rmdir fail and leads
    // to the exception.
    const bool removed = recursive ? Internal::removeTree(folder) : QDir().rmdir(folder);
    if (!removed)
        RTE_THROW(VerificationFailed, QStringLiteral("Could not remove folder: ") + folder);
}

void RemoveFolder(const QString& folder, const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback,
                  bool keepFolder)
{
    if (folder.isEmpty())
        return;
    if (QDir::isRelativePath(folder))
        RTE_THROW(InvalidArgumentError, QStringLiteral("The folder must be an absolute path."));
    if (!QFileInfo(folder).isDir())
        return;

    QFileInfoList folders;
    QFileInfoList files;
    // Links to folders are handled with the files, so that the link itself is removed and not what
    // it points to.
    for (const QFileInfo& entry : Internal::walkFolder(folder, QDir::Dirs | QDir::Files))
        (entry.isDir() && !entry.isSymLink() ? folders : files).append(entry);
    const double total = static_cast<double>(folders.size() + files.size());
    double done = 0;
    bool removed = true;

    for (const QFileInfo& file : files)
    {
        // A file that can't be removed does not stop the loop; the failure is kept in removed and
        // thrown at the end, after the rest has been tried.
        const bool ok = QFile::remove(file.absoluteFilePath());
        done += 1;
        feedback.reportProgress(done * 100.0 / total);
        feedback.reportMessage(file.fileName());
        // A cancellation returns without an exception, even if a removal failed before, and the
        // files removed so far are gone.
        if (control.isCanceled())
            return;
        removed = removed && ok;
    }
    feedback.reportProgress(100.0);
    feedback.reportMessage(QFileInfo(folder).fileName());

    bool treeRemoved = true;
    if (keepFolder)
    {
        // Continues the count after the files: with 3 files and 2 folders the first folder reports
        // 4 of 5, that is 80 percent, and the second 100.
        done += 1;
        for (const QFileInfo& sub : folders)
        {
            // Only the folders below are removed as trees in this branch; the given folder itself
            // stays.
            const bool ok = Internal::removeTree(sub.absoluteFilePath());
            feedback.reportProgress(done * 100.0 / total);
            feedback.reportMessage(sub.fileName());
            if (control.isCanceled())
                return;
            removed = removed && ok;
            done += 1;
        }
    }
    else
        treeRemoved = Internal::removeTree(folder);
    // Failures of single files and of the tree removal end in the same exception, which names the
    // given folder and not the entry that failed.
    if (!removed || !treeRemoved)
        RTE_THROW(LogicError, QStringLiteral("Could not remove the folder: ") + folder);
}
} // namespace RTE::FileSystem
