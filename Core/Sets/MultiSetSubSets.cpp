// The sub-set list of the stored multi set: counting, naming and opening sub sets,
// appending, renaming and removing them, and the external data files they use.

#include "Core/Sets/MultiSet.h"

#include "Core/Sets/C_NullSet.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/MultiSetDetail.h"
#include "Core/Sets/ScanParser.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetTrashCan.h"
#include "Core/Sets/SubSetParameter.h"

#include "Core/Common/FileOperations.h"
#include "Core/Common/FolderOperations.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <climits>
#include <set>

namespace SetApi
{
namespace
{
//! Scan-value information over a copy of the list, so that it stays valid whatever
//! happens to the multi set.
class ListScanInfo : public I_ScanInfo
{
public:
    explicit ListScanInfo(const Private::SubSetParameter& list) : m_list(list), m_info(m_list) {}

    std::vector<QString> scanValueNames() const override { return m_info.scanValueNames(); }
    QString scanValueAlias(const QString& name) const override { return m_info.scanValueAlias(name); }
    QString scanValueUnit(const QString& name) const override { return m_info.scanValueUnit(name); }
    std::optional<double> scanValue(unsigned int subSetIndex, const QString& name) const override
    {
        return m_info.scanValue(subSetIndex, name);
    }

private:
    Private::SubSetParameter m_list;
    ScanValueScanInfo m_info;
};

//! The canonical path of an existing file or folder; the cleaned absolute path otherwise.
QString resolvedPath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

//! Whether the path lies strictly inside the folder, both resolved.
bool isStrictlyInside(const QString& folder, const QString& path)
{
    const QString root = resolvedPath(folder);
    const QString resolved = resolvedPath(path);
    return resolved.startsWith(root + QLatin1Char('/')) && resolved.size() > root.size() + 1;
}
} // namespace

bool MultiSet::isSubSetNameInside(const QString& multiSetPath, const QString& name)
{
    // Reading needs no more: an entry that leads to the multi set's own files opens no set.
    return !multiSetPath.isEmpty() && Private::isValidSetEntryName(name);
}

namespace Private
{
namespace
{
[[noreturn]] void refuseName(const QString& folder, const QString& name, const QString& why)
{
    MULTISET_THROW(
        RTE::InvalidArgumentError,
        QStringLiteral("The name \"%1\" cannot name an entry of the folder \"%2\": %3").arg(name, folder, why));
}

bool fitsBesideItsFile(const QString& name)
{
    // The parameter file beside the folder carries ".set" on the same name, and the sub
    // set's lock a longer one still: a sub set whose lock cannot be named could never be
    // changed or removed.
    return SetNameFitsItsLock(name);
}
} // namespace

QString setEntryPath(const QString& folder, const QString& name)
{
    const QString path = pathOfNameInFolder(folder, name, NameComponents::One);
    if (!fitsBesideItsFile(name))
        refuseName(folder, name, QStringLiteral("it is too long for a set"));
    return path;
}

bool isValidSetEntryName(const QString& name)
{
    return isValidNameInFolder(name, NameComponents::One) && fitsBesideItsFile(name);
}

QString subSetEntryPath(const QString& multiSetFolder, const QString& name)
{
    const QString path = setEntryPath(multiSetFolder, name);
    // Through a link a fitting name can still mean the multi set's own folder or files.
    const QString folder = QDir::cleanPath(multiSetFolder);
    const QString own[] = {resolvedEntryPath(folder), resolvedEntryPath(folder + QStringLiteral(".set")),
                           resolvedEntryPath(folder + QLatin1Char('/') + SubSetParameter::FileName)};
    for (const QString& entry : {resolvedEntryPath(path), resolvedEntryPath(path + QStringLiteral(".set"))})
    {
        if (std::find(std::begin(own), std::end(own), entry) != std::end(own))
            refuseName(multiSetFolder, name, QStringLiteral("it is the multi set's own folder or file"));
    }
    return path;
}

void verifyNewSubSet(const I_MultiSet& multiSet, const QString& name)
{
    if (name.isEmpty())
        MULTISET_THROW(RTE::VerificationFailed, QStringLiteral("Name of subset must not be empty!"));
    const QString path = subSetEntryPath(multiSet.GetPath(), name);
    if (const auto* stored = dynamic_cast<const MultiSet*>(&multiSet))
        stored->verifyListChangeable();
    // A listed sub set is found by where its name leads, not by its text: another name for
    // it (a link beside it) would otherwise be created over it.
    const QString resolved = resolvedEntryPath(path);
    const QString resolvedFile = resolvedEntryPath(path + QStringLiteral(".set"));
    bool listed = multiSet.Contains(name);
    for (unsigned int k = 0, n = multiSet.GetSubSetCount(); k < n && !listed; ++k)
    {
        const QString other = multiSet.GetSubSetName(k);
        listed =
            resolvedEntryPath(other) == resolved || resolvedEntryPath(other + QStringLiteral(".set")) == resolvedFile;
    }
    if (listed)
        MULTISET_THROW(RTE::InvalidArgumentError,
                       QStringLiteral("A subset with the title \"%1\" exists already.").arg(name));
    // A new sub set is written where its name leads: a link there would carry the writes out.
    if (QFileInfo(path).isSymLink() || QFileInfo(path + QStringLiteral(".set")).isSymLink())
        refuseName(multiSet.GetPath(), name, QStringLiteral("it is a link"));
}
} // namespace Private

unsigned int MultiSet::GetSubSetCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<unsigned int>(m_list.getSubSetNames().size());
}

QString MultiSet::GetSubSetName(unsigned int index) const
{
    std::lock_guard lock(m_mutex);
    const std::vector<QString> names = m_list.getSubSetNames();
    if (names.empty())
        MULTISET_THROW(RTE::Exception, QStringLiteral("MultiSet::GetSubSetName: empty multi set %1").arg(m_path));
    if (index >= names.size())
        MULTISET_THROW(RTE::Exception, QStringLiteral("MultiSet::GetSubSetName: invalid subset index %1").arg(index));
    return QStringLiteral("%1/%2").arg(m_path, names[index]);
}

std::shared_ptr<I_Set> MultiSet::GetSubSetAt(unsigned int index) const
{
    const QString path = GetSubSetName(index);
    const QString name = path.mid(m_path.size() + 1);
    if (!isSubSetNameInside(m_path, name))
        return std::make_shared<C_NullSet>(path);
    return Private::openListedSubSet(path);
}

std::vector<QString> MultiSet::getSubSetList() const
{
    std::lock_guard lock(m_mutex);
    return m_list.getSubSetNames();
}

void MultiSet::AppendSubSet(const QString& name, const std::vector<ScanValueInfo>& scanValues)
{
    if (name.isEmpty())
        MULTISET_THROW(RTE::VerificationFailed, QStringLiteral("Name of subset must not be empty!"));
    Private::subSetEntryPath(m_path, name);
    const QString path = subSetPath(name);
    verifyListChangeable();
    const std::vector<QString> before = getSubSetList();
    // The sub sets are asked before the lock is taken: opening a set may take the
    // factory's lock, and no lock of this object is held while another one is waited for.
    const std::shared_ptr<I_Set> added = C_SetFactory::Instance().Open(path, true);
    const bool addedHasTraces = added->IsOpen() && added->hasTraces();
    const unsigned int addedSize = added->IsOpen() ? added->getSize() : 0;
    // Without a stored count of sets with traces, the first sub set is asked. When it cannot
    // be read (another account's set), the count stays unstored and is asked again later;
    // the sub set is appended all the same.
    bool tracesKnown = true;
    bool hadTraces = false;
    bool firstHasTraces = false;
    try
    {
        hadTraces = hasTraces();
        const std::shared_ptr<I_Set> first = before.empty() ? nullptr : subSet(before.front());
        firstHasTraces = first && first->hasTraces();
    }
    catch (const RTE::Exception& error)
    {
        C_SetUtilities::LogSetNotUsable(QStringLiteral("AppendSubSet"), QStringLiteral("no count of sets with traces"),
                                        before.empty() ? m_path : subSetPath(before.front()), error);
        tracesKnown = false;
    }

    std::lock_guard lock(m_mutex);
    // The change is applied to the list as it stands when it is saved (other sub sets may
    // have been added meanwhile): the counts are taken from that list.
    const auto append = [=](Private::SubSetParameter& list) {
        const unsigned int countBefore = static_cast<unsigned int>(list.getSubSetNames().size());
        list.appendSubSetName(name, scanValues);
        const std::optional<unsigned int> withTraces = list.getSetsWithTracesCount();
        if (!tracesKnown)
        {
            if (const std::optional<unsigned int> maxSize = list.getMaxSetSize(); addedSize != 0 && maxSize)
                list.setMaxSetSize(std::max(addedSize, *maxSize));
        }
        else if (hadTraces != addedHasTraces || withTraces)
        {
            const unsigned int present = withTraces ? *withTraces : (firstHasTraces ? countBefore : 0);
            list.setNumberOfSetsWithTraces(present + (addedHasTraces ? 1 : 0));
            const std::optional<unsigned int> maxSize = list.getMaxSetSize();
            if (addedSize != 0 && (maxSize || countBefore == 0))
                list.setMaxSetSize(std::max(addedSize, maxSize.value_or(addedSize)));
        }
    };
    // A list that cannot be saved is reported: the sub set would be missing from the
    // stored multi set. The list in memory keeps the new entry, and Close saves it again.
    changeListLocked(append, true);
}

bool MultiSet::Contains(const QString& name) const
{
    std::lock_guard lock(m_mutex);
    return m_list.hasSubSetName(name);
}

unsigned int MultiSet::GetSubSetIndex(std::shared_ptr<I_Set> set) const
{
    const QString path = set ? set->GetPath() : QString();
    std::lock_guard lock(m_mutex);
    const std::vector<QString> names = m_list.getSubSetNames();
    for (unsigned int k = 0; k < names.size(); ++k)
    {
        if (subSetPath(names[k]) == path)
            return k;
    }
    MULTISET_THROW(RTE::Exception, QStringLiteral("Specified set '%1' is not a subset of '%2'").arg(path, m_path));
}

void MultiSet::RenameSubSet(const QString& oldName, const QString& newName)
{
    if (!Contains(oldName))
        MULTISET_THROW(RTE::InvalidArgumentError,
                       QStringLiteral("There is no subset with the title \"%1\".").arg(oldName));
    // Both names are checked before anything changes: a listed entry may come from a list
    // file that anyone can edit.
    Private::subSetEntryPath(m_path, oldName);
    const QString newPath = Private::subSetEntryPath(m_path, newName);
    verifyListChangeable();
    // The new name must not lead to a listed sub set, whatever its text.
    const QString resolved = resolvedEntryPath(newPath);
    for (const QString& listed : getSubSetList())
    {
        if (isSubSetNameInside(m_path, listed) && resolvedEntryPath(subSetPath(listed)) == resolved)
            MULTISET_THROW(RTE::LogicError,
                           QStringLiteral("Renaming subset \"%1\" to \"%2\" failed.").arg(oldName, newName));
    }
    // A sub set that cannot be read (another account's set) is refused with the reason: the
    // rename would fail later without one.
    try
    {
        C_SetUtilities::VerifySetReadable(subSetPath(oldName));
    }
    catch (const RTE::Exception& error)
    {
        MULTISET_THROW(
            RTE::FileError,
            QStringLiteral("Renaming subset \"%1\" to \"%2\" failed: %3").arg(oldName, newName, error.message()),
            subSetPath(oldName));
    }
    dropKeptSubSets();
    // The saved list marks the rename first: a kill after the sub set's own rename leaves
    // the next open what it needs to list it by its new name.
    markListChange(oldName, newName);
    bool renamed = false;
    try
    {
        const Private::SubSetChangeByItsMultiSet byThisMultiSet(m_path);
        renamed = C_SetFactory::Instance().Rename(subSetPath(oldName), newName);
    }
    catch (...)
    {
        unmarkListChange(oldName);
        throw;
    }
    if (!renamed)
    {
        unmarkListChange(oldName);
        MULTISET_THROW(RTE::LogicError,
                       QStringLiteral("Renaming subset \"%1\" to \"%2\" failed.").arg(oldName, newName));
    }
    std::lock_guard lock(m_mutex);
    changeListLocked(
        [oldName, newName](Private::SubSetParameter& list) {
            if (const int index = list.indexOfSubSetName(oldName); index >= 0)
                list.replaceSubSetName(index, newName);
        },
        true);
}

namespace
{
//! Deletes a sub set whose folder or parameter file is a link, without a trash can: the
//! links are removed, never what they point at, and the real entries are deleted; true
//! when nothing of the sub set is left under its name.
bool removeLinkedSubSet(const QString& path)
{
    C_SetFactory::Instance().RemoveFromCacheAndClose(path);
    bool removed = true;
    for (const QString& entry : {path, path + QStringLiteral(".set")})
    {
        const QFileInfo info(entry);
        if (info.isSymLink())
            removed = QFile::remove(entry) && removed;
        else if (info.isDir())
            removed = QDir(entry).removeRecursively() && removed;
        else if (info.exists())
            removed = QFile::remove(entry) && removed;
    }
    C_SetFactory::Instance().NotifyOnRemove(path);
    return removed;
}
} // namespace

bool MultiSet::RemoveSubSet(const QString& name, const RTE::I_ActivityControl& control,
                            RTE::I_ActivityFeedback& feedback, std::shared_ptr<SetTrashCan> trashCan)
{
    Private::subSetEntryPath(m_path, name);
    if (!Contains(name))
        return false;
    const QString path = subSetPath(name);
    verifyListChangeable();
    std::shared_ptr<I_Set> set;
    try
    {
        set = subSet(name);
    }
    catch (const RTE::Exception& error)
    {
        // A sub set that cannot be read (another account's set) is not removed: what it
        // holds and which files it uses cannot be known.
        C_SetUtilities::LogSetNotUsable(QStringLiteral("RemoveSubSet"), QStringLiteral("false"), path, error);
        return false;
    }
    const bool hadTraces = set && set->hasTraces();
    const std::vector<QFileInfo> files = set ? set->GetExternalDataFiles() : std::vector<QFileInfo>();
    dropKeptSubSets();
    if (set)
        set->Close();
    // One rule for links: a folder or ".set" file that is a link is taken away as a link,
    // never followed, so what it leads to stays; real entries go into the trash can when
    // one is given, and are deleted only without one. The trash can moves links as links.
    const bool linked = QFileInfo(path).isSymLink() || QFileInfo(path + QStringLiteral(".set")).isSymLink();
    // The saved list marks the removal first: a kill after the sub set's own removal leaves
    // the next open what it needs to take the entry out. A list that cannot be written
    // refuses the removal before anything is removed.
    try
    {
        markListChange(name, QString());
    }
    catch (const RTE::Exception& error)
    {
        C_SetUtilities::LogSetNotUsable(QStringLiteral("RemoveSubSet"), QStringLiteral("false"), m_path, error);
        return false;
    }
    bool removed = false;
    try
    {
        // This multi set takes the sub set out of its list below: the calls that refuse a
        // listed sub set by path let this one pass.
        const Private::SubSetChangeByItsMultiSet byThisMultiSet(m_path);
        if (linked && trashCan)
            removed = trashCan->put(path, control, feedback);
        else if (linked)
            removed = removeLinkedSubSet(path);
        else
            removed = C_SetFactory::Instance().Remove(path, control, feedback, std::move(trashCan));
    }
    catch (...)
    {
        unmarkListChange(name);
        throw;
    }
    if (!removed)
    {
        unmarkListChange(name);
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        changeListLocked(
            [name, hadTraces](Private::SubSetParameter& list) {
                if (!list.hasSubSetName(name))
                    return;
                list.removeSubSetName(name);
                if (hadTraces)
                {
                    if (const std::optional<unsigned int> withTraces = list.getSetsWithTracesCount())
                        list.setNumberOfSetsWithTraces(*withTraces > 0 ? *withTraces - 1 : 0);
                }
            },
            true);
    }
    CleanUpExternalDataFiles(files);
    return true;
}

QString MultiSet::GetLabelForSet() const
{
    return QStringLiteral("Image");
}

QString MultiSet::GetLabelForSubSets() const
{
    std::lock_guard lock(m_mutex);
    return m_list.getIdentifier();
}

bool MultiSet::ChangePathInConfiguration(const QString& oldName, const QString& newName)
{
    if (!Contains(oldName))
        return false;
    Private::subSetEntryPath(m_path, newName);
    verifyListChangeable();
    std::lock_guard lock(m_mutex);
    if (m_list.indexOfSubSetName(oldName) < 0)
        return false;
    changeListLocked(
        [oldName, newName](Private::SubSetParameter& list) {
            if (const int index = list.indexOfSubSetName(oldName); index >= 0)
                list.replaceSubSetName(index, newName);
        },
        true);
    return true;
}

std::unique_ptr<I_ScanInfo> MultiSet::GetScanInfo() const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_list.hasScanValueInfos())
            return std::make_unique<ListScanInfo>(m_list);
    }
    return MultiSetBase::GetScanInfo();
}

std::vector<QFileInfo> MultiSet::GetExternalDataFiles(const QString& name) const
{
    const std::shared_ptr<I_Set> set = subSet(name);
    return set ? set->GetExternalDataFiles() : std::vector<QFileInfo>();
}

QList<QString> MultiSet::GetSubSetTitlesWithExternalData(const std::vector<QFileInfo>& files) const
{
    QList<QString> titles;
    for (const QString& name : getSubSetList())
    {
        // Sub sets are only asked, never closed: others may be reading them. One that cannot
        // be read (another account's set) may use the files: it counts, under its name.
        std::shared_ptr<I_Set> set;
        try
        {
            set = subSet(name);
        }
        catch (const RTE::Exception& error)
        {
            C_SetUtilities::LogSetNotUsable(QStringLiteral("GetSubSetTitlesWithExternalData"),
                                            QStringLiteral("a user of the files"), subSetPath(name), error);
            titles.append(name);
            continue;
        }
        if (!set)
            continue;
        const std::vector<QFileInfo> used = set->GetExternalDataFiles();
        if (used.size() == files.size() && std::equal(used.begin(), used.end(), files.begin()))
            titles.append(set->GetTitle());
    }
    return titles;
}

QList<QString> MultiSet::GetSubSetTitlesWithExternalData(const QList<QString>& files) const
{
    std::vector<QFileInfo> infos;
    for (const QString& file : files)
        infos.emplace_back(file);
    return GetSubSetTitlesWithExternalData(infos);
}

void MultiSet::CleanUpExternalDataFiles(const std::vector<QFileInfo>& files)
{
    if (files.empty() || !GetSubSetTitlesWithExternalData(files).isEmpty())
        return;
    for (const QFileInfo& file : files)
    {
        try
        {
            // Files a sub set names outside the multi set belong to someone else.
            if (!isStrictlyInside(m_path, file.absoluteFilePath()) || QFileInfo(file.absoluteFilePath()).isDir())
                continue;
            RTE::FileSystem::RemoveFile(file.absoluteFilePath());
            const QString folder = file.absolutePath();
            if (isStrictlyInside(m_path, folder) &&
                QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty())
                RTE::FileSystem::RemoveDirectory(folder);
        }
        catch (const RTE::Exception&)
        {
            // The next file is handled all the same.
        }
    }
}
} // namespace SetApi
