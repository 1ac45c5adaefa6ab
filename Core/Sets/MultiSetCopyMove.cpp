// Copying and moving sub sets of the stored multi set into another multi set, with the
// external data files that groups of sub sets share.

#include "Core/Sets/MultiSet.h"

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/MultiSetDetail.h"
#include "Core/Sets/SetNames.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/FileOperations.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>

namespace SetApi
{
namespace
{
//! The canonical path of an existing file; the cleaned absolute path otherwise.
QString resolvedPath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

//! Whether the two files hold the same bytes.
bool sameContent(const QString& a, const QString& b)
{
    QFile first(a);
    QFile second(b);
    // Sizes are compared first, so files of different length are told apart without reading them.
    // A file that can't be opened counts as different.
    if (first.size() != second.size() || !first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    std::array<char, 65536> x{};
    std::array<char, 65536> y{};
    for (;;)
    {
        // Both files are read in step, in blocks of up to 65536 bytes. Two equal files of 100000
        // bytes give 65536, then 34464, then 0, which ends the loop with true.
        const qint64 n = first.read(x.data(), x.size());
        const qint64 m = second.read(y.data(), y.size());
        // A read error (-1) in either file ends here as "different": equal negative counts are
        // caught by the second test.
        if (n != m || n < 0)
            return false;
        if (n == 0)
            return true;
        // Only the first n bytes are compared, since a short last block leaves bytes of the block
        // before it in the rest of the arrays.
        if (!std::equal(x.begin(), x.begin() + n, y.begin()))
            return false;
    }
}

//! Every given name, listed or not, must be able to name a sub set, and the names the
//! chosen ones get in the target too; all is checked before anything is copied or moved.
void verifyChosen(const QString& sourceFolder, const QString& sourceTitle, const QList<QString>& names,
                  const QList<QString>& sorted, const QString& targetFolder)
{
    for (const QString& name : names)
    {
        // An empty name gets its own message here, before the path check sees it.
        if (name.isEmpty())
            MULTISET_THROW(RTE::InvalidArgumentError, QStringLiteral("Invalid sub set title \"%1\".").arg(name));
        // Called only for the exception it throws on a name that can't be a sub set entry; the
        // path itself is not needed.
        Private::subSetEntryPath(sourceFolder, name);
    }
    // The name checked is the one the target is asked for first: sub set "S1" of a multi set
    // titled "A" becomes "A_S1". CopyMoveSubSet checks again the title that
    // CreateUniqueSubSetTitle finally gives.
    for (const QString& name : sorted)
        Private::subSetEntryPath(targetFolder, QStringLiteral("%1_%2").arg(sourceTitle, name));
}
} // namespace

// The result follows the order of the multi set's list, not that of the request, and holds each
// listed name once. With the list a, b, c and the request c, x, a, c it gives a, c; the unlisted x
// is dropped without an error.
QList<QString> MultiSet::SortSubSets(const QList<QString>& names) const
{
    std::lock_guard lock(m_mutex);
    QList<QString> sorted;
    for (const QString& listed : m_list.getSubSetNames())
    {
        if (names.contains(listed) && !sorted.contains(listed))
            sorted.append(listed);
    }
    return sorted;
}

// Sub sets share a group when their external files have the same absolute paths in the same order,
// since the path list is the key. The empty key collects those without external files. Inside a
// group the names keep the order they were passed in.
MultiSet::ExternalDataGroups MultiSet::GroupSubSetsByExternalData(const QList<QString>& names) const
{
    ExternalDataGroups groups;
    for (const QString& name : names)
    {
        // A sub set that cannot be read (another account's set) goes with the sets without
        // external data: it is copied or moved whole by the factory, or refused there.
        QList<QString> key;
        try
        {
            for (const QFileInfo& file : GetExternalDataFiles(name))
                key.append(file.absoluteFilePath());
        }
        catch (const RTE::Exception& error)
        {
            C_SetUtilities::LogSetNotUsable(QStringLiteral("GroupSubSetsByExternalData"),
                                            QStringLiteral("no external data files"), subSetPath(name), error);
            // Paths gathered before the exception are dropped, so the sub set lands under the
            // empty key and not under a partial file list.
            key.clear();
        }
        groups[key].append(name);
    }
    return groups;
}

// Transfers one sub set as a whole entry through the factory, then lists it in the target. Some
// failures come back as false, while others, such as a refused name or an exception from the
// factory's move, reach the caller. External data files are not handled here; the callers pass
// them to CopyMoveExternalDataFiles afterwards.
bool MultiSet::CopyMoveSubSet(CopyMove mode, const QString& name, std::shared_ptr<I_MultiSet> target,
                              const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback, bool copyFlag)
{
    if (!target)
        return false;
    const QString source = Private::subSetEntryPath(m_path, name);
    const QString newName = target->CreateUniqueSubSetTitle(QStringLiteral("%1_%2").arg(GetTitle(), name));
    const QString destination = Private::subSetEntryPath(target->GetPath(), newName);
    if (mode == CopyMove::Move)
    {
        verifyListChangeable();
        std::shared_ptr<I_Set> set;
        try
        {
            set = subSet(name);
        }
        catch (const RTE::Exception& error)
        {
            // A sub set that cannot be read is not moved: its traces and size cannot be
            // counted out of the list.
            C_SetUtilities::LogSetNotUsable(QStringLiteral("MoveSubSetsToMultiSet"), QStringLiteral("false"), source,
                                            error);
            return false;
        }
        // Read before the move, because the entry is no longer at its source path afterwards and
        // the list update below needs both values.
        const bool hadTraces = set && set->hasTraces();
        const unsigned int size = set ? set->getSize() : 0;
        dropKeptSubSets();
        // The saved list marks the sub set as leaving first: a kill after the move leaves
        // the next open what it needs to take the entry out.
        try
        {
            markListChange(name, QString());
        }
        catch (const RTE::Exception& error)
        {
            C_SetUtilities::LogSetNotUsable(QStringLiteral("MoveSubSetsToMultiSet"), QStringLiteral("false"), m_path,
                                            error);
            return false;
        }
        bool moved = false;
        try
        {
            // The factory refuses to move a listed sub set by its path unless the call acts for
            // its multi set. The object's scope is the try block, so this permission ends with the
            // move, also when it throws.
            const Private::SubSetChangeByItsMultiSet byThisMultiSet(m_path);
            moved = C_SetFactory::Instance().Move(source, destination, control, feedback, true);
        }
        catch (...)
        {
            // The sub set was not moved, so its mark as leaving is taken back before the exception
            // goes on.
            unmarkListChange(name);
            throw;
        }
        if (!moved)
        {
            unmarkListChange(name);
            return false;
        }
        // The mutex is taken only after the factory's move, so it is not held by this function
        // during the file work.
        std::lock_guard lock(m_mutex);
        changeListLocked(
            [name, hadTraces, size](Private::SubSetParameter& list) {
                // A name that is already gone from the list leaves the counts alone, so one sub
                // set is not subtracted twice.
                if (!list.hasSubSetName(name))
                    return;
                list.removeSubSetName(name);
                if (hadTraces)
                {
                    // The count is changed only where the list has one, and it stops at 0 because
                    // an unsigned value would wrap around.
                    if (const std::optional<unsigned int> withTraces = list.getSetsWithTracesCount())
                        list.setNumberOfSetsWithTraces(*withTraces > 0 ? *withTraces - 1 : 0);
                }
                if (size != 0)
                {
                    if (const std::optional<unsigned int> largest = list.getMaxSetSize())
                        list.setMaxSetSize(std::max(*largest, size));
                }
            },
            true);
    }
    else if (!C_SetFactory::Instance().Copy(source, destination, control, feedback, true, copyFlag))
    {
        return false;
    }
    // Listed last, once the entry is in place, so that a failed copy or move adds no name to the
    // target's list.
    target->AppendSubSet(newName, {});
    return true;
}

bool MultiSet::CopyMoveExternalDataFiles(CopyMove mode, const QList<QString>& files, const QString& targetFolder)
{
    // The root and each file are resolved the same way, so the prefix test and the relative path
    // below also hold when the multi set is reached through a link.
    const QString root = resolvedPath(m_path);
    const QDir folder(root);
    bool ok = true;
    for (const QString& file : files)
    {
        // The added slash limits the match to the folder itself: with the root "/d/m", the file
        // "/d/m2/x" is not taken as inside.
        const QString resolved = resolvedPath(file);
        // Only what lies inside this multi set goes along; a file elsewhere stays where it is.
        if (!resolved.startsWith(root + QLatin1Char('/')))
        {
            ok = false;
            continue;
        }
        // The place relative to the multi set is kept: "/d/m/ext/a.raw" with the target "/d/t"
        // goes to "/d/t/ext/a.raw".
        const QString destination = targetFolder + QLatin1Char('/') + folder.relativeFilePath(resolved);
        try
        {
            const QString destinationFolder = QFileInfo(destination).absolutePath();
            if (!QDir().mkpath(destinationFolder))
                return false;
            if (QFileInfo::exists(destination))
            {
                // A file that is there already is kept; it must be the same one.
                if (!sameContent(resolved, destination))
                    return false;
                // The target already holds the same bytes, so removing the source file completes
                // the move.
                if (mode == CopyMove::Move)
                    RTE::FileSystem::RemoveFile(resolved);
                continue;
            }
            if (mode == CopyMove::Move)
                RTE::FileSystem::MoveFile(resolved, destination, false);
            else
                RTE::FileSystem::CopyFile(resolved, destination, false);
        }
        catch (const RTE::Exception&)
        {
            // Stops at the first file that fails; files handled before it stay where they were
            // put.
            return false;
        }
    }
    return ok;
}

// Rebuilds a sub set in the target buffer by buffer instead of copying its entry. The callers use
// it for groups whose external files are not taken along.
void MultiSet::materialise(const QString& name, I_MultiSet& target)
{
    const std::shared_ptr<I_Set> source = subSet(name);
    if (!source)
        return;
    const QString newName = target.CreateUniqueSubSetTitle(QStringLiteral("%1_%2").arg(GetTitle(), name));
    std::unique_ptr<C_Set> copy = target.CreateSubSet<C_Set>(newName, source->GetSetType());
    for (unsigned int i = 0; i < source->getSize(); ++i)
    {
        // One buffer is loaded per pass and released at its end, so the whole sub set is not held
        // here at once.
        const std::unique_ptr<BufferApi::I_Buffer> buffer = source->LoadBuffer(i);
        copy->AppendBuffer(buffer.get());
    }
    copy->Close();
}

bool MultiSet::CopySubSetsToMultiSet(const QList<QString>& names, std::shared_ptr<I_MultiSet> target,
                                     const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback,
                                     bool copyFlag)
{
    if (!target)
        return false;
    const QList<QString> sorted = SortSubSets(names);
    const QString targetPath = target->GetPath();
    verifyChosen(m_path, GetTitle(), names, sorted, targetPath);
    const ExternalDataGroups groups = GroupSubSetsByExternalData(sorted);
    bool ok = true;
    for (const auto& [files, group] : groups)
    {
        // The share is the part of all sub sets using these files that is in this group: 2 of 3
        // gives 0.67, so entries and files are copied; 1 of 4 gives 0.25, so the sub set is
        // rebuilt. The lower bound of 1 avoids a division by zero.
        const double share = files.isEmpty()
                                 ? 1.0
                                 : static_cast<double>(group.size()) /
                                       std::max<qsizetype>(1, GetSubSetTitlesWithExternalData(files).size());
        if (files.isEmpty() || share >= 0.5)
        {
            // The call stands left of "&& ok", so the remaining sub sets are still tried after one
            // returns false.
            for (const QString& name : group)
                ok = CopyMoveSubSet(CopyMove::Copy, name, target, control, feedback, copyFlag) && ok;
            if (!files.isEmpty() && ok)
                ok = CopyMoveExternalDataFiles(CopyMove::Copy, files, targetPath);
        }
        else
        {
            for (const QString& name : group)
                materialise(name, *target);
        }
    }
    C_SetFactory::Instance().UpdateSet(targetPath);
    return ok;
}

bool MultiSet::MoveSubSetsToMultiSet(const QList<QString>& names, std::shared_ptr<I_MultiSet> target,
                                     const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback)
{
    if (!target)
        return false;
    const QList<QString> sorted = SortSubSets(names);
    const QString targetPath = target->GetPath();
    verifyChosen(m_path, GetTitle(), names, sorted, targetPath);
    // The same multi set under another name (a link) is the same multi set.
    if (targetPath == m_path || resolvedEntryPath(targetPath) == resolvedEntryPath(m_path))
        MULTISET_THROW(
            RTE::InvalidArgumentError,
            QStringLiteral("The sub set must be moved to a different multi set than the multi set of origin."));
    verifyListChangeable();
    const ExternalDataGroups groups = GroupSubSetsByExternalData(sorted);
    bool ok = true;
    for (const auto& [files, group] : groups)
    {
        if (files.isEmpty())
        {
            // The last argument has no effect here: CopyMoveSubSet uses its copy flag only when
            // copying.
            for (const QString& name : group)
                ok = CopyMoveSubSet(CopyMove::Move, name, target, control, feedback, true) && ok;
            continue;
        }
        // Worked out before the loop below, because moving sub sets away changes which titles
        // still use these files.
        const double share =
            static_cast<double>(group.size()) / std::max<qsizetype>(1, GetSubSetTitlesWithExternalData(files).size());
        if (share >= 0.5)
        {
            for (const QString& name : group)
                ok = CopyMoveSubSet(CopyMove::Move, name, target, control, feedback, true) && ok;
            // With a share of 1.0 no other sub set here uses the files, so they move. With 3 of 4
            // (0.75) the one that stays still needs them, so they are copied.
            if (ok)
                ok = CopyMoveExternalDataFiles(share >= 1.0 ? CopyMove::Move : CopyMove::Copy, files, targetPath);
        }
        else
        {
            for (const QString& name : group)
            {
                // The new sub set is written before the old one is removed, so an exception while
                // rebuilding leaves the original in place.
                materialise(name, *target);
                RemoveSubSet(name, control, feedback, nullptr);
            }
        }
    }
    // Both multi sets are updated, as a move changes the source as well as the target.
    C_SetFactory::Instance().UpdateSet(m_path);
    C_SetFactory::Instance().UpdateSet(targetPath);
    return ok;
}
} // namespace SetApi
