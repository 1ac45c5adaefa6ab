// The sub-set list of the stored multi set: counting, naming and opening sub sets,
// appending, renaming and removing them, and the external data files they use.

#include "Core/Sets/MultiSet.h"

#include "Core/Sets/C_NullSet.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/MultiSetDetail.h"
#include "Core/Sets/ScanParser.h"

#include "Core/Common/FileOperations.h"
#include "Core/Common/FolderOperations.h"

#include <QDir>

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

void throwInvalidTitle(const QString& name)
{
    MULTISET_THROW(RTE::InvalidArgumentError, QStringLiteral("Invalid sub set title \"%1\".").arg(name));
}
} // namespace

bool MultiSet::isSubSetNameInside(const QString& multiSetPath, const QString& name)
{
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.startsWith(QLatin1Char('\\')))
        return false;
    // The path as the factory will prepare it, then compared without following links.
    const QString root = QDir::cleanPath(QDir(multiSetPath).absolutePath());
    const QString path =
        QDir::cleanPath(QDir(C_SetUtilities::PrepareSetName(multiSetPath + QLatin1Char('/') + name)).absolutePath());
    return path.startsWith(root + QLatin1Char('/')) && path.size() > root.size() + 1;
}

namespace Private
{
void verifyNewSubSet(const I_MultiSet& multiSet, const QString& name)
{
    if (name.isEmpty())
        MULTISET_THROW(RTE::VerificationFailed, QStringLiteral("Name of subset must not be empty!"));
    if (!MultiSet::isSubSetNameInside(multiSet.GetPath(), name))
        throwInvalidTitle(name);
    if (const auto* stored = dynamic_cast<const MultiSet*>(&multiSet))
        stored->verifyListChangeable();
    if (multiSet.Contains(name))
        MULTISET_THROW(RTE::InvalidArgumentError,
                       QStringLiteral("A subset with the title \"%1\" exists already.").arg(name));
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
    return C_SetFactory::Instance().Open(path, true);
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
    if (!isSubSetNameInside(m_path, name))
        throwInvalidTitle(name);
    verifyListChangeable();
    const bool hadTraces = hasTraces();
    const std::vector<QString> before = getSubSetList();
    // The sub sets are asked before the lock is taken: opening a set may take the
    // factory's lock, and no lock of this object is held while another one is waited for.
    const std::shared_ptr<I_Set> added = C_SetFactory::Instance().Open(subSetPath(name), true);
    const bool addedHasTraces = added->IsOpen() && added->hasTraces();
    const unsigned int addedSize = added->IsOpen() ? added->getSize() : 0;
    const std::shared_ptr<I_Set> first = before.empty() ? nullptr : subSet(before.front());
    const bool firstHasTraces = first && first->hasTraces();

    std::lock_guard lock(m_mutex);
    const unsigned int countBefore = static_cast<unsigned int>(m_list.getSubSetNames().size());
    m_list.appendSubSetName(name, scanValues);
    listChangedLocked();
    const std::optional<unsigned int> withTraces = m_list.getSetsWithTracesCount();
    if (hadTraces != addedHasTraces || withTraces)
    {
        const unsigned int present = withTraces ? *withTraces : (firstHasTraces ? countBefore : 0);
        m_list.setNumberOfSetsWithTraces(present + (addedHasTraces ? 1 : 0));
        const std::optional<unsigned int> maxSize = m_list.getMaxSetSize();
        if (addedSize != 0 && (maxSize || countBefore == 0))
            m_list.setMaxSetSize(std::max(addedSize, maxSize.value_or(addedSize)));
    }
    // A list that cannot be saved is reported: the sub set would be missing from the
    // stored multi set. The list in memory keeps the new entry, and Close saves it again.
    saveListLocked();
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
    if (!isSubSetNameInside(m_path, oldName) || !isSubSetNameInside(m_path, newName) || newName.contains('/') ||
        newName.contains('\\'))
        MULTISET_THROW(RTE::LogicError,
                       QStringLiteral("Renaming subset \"%1\" to \"%2\" failed.").arg(oldName, newName));
    verifyListChangeable();
    dropKeptSubSets();
    if (!C_SetFactory::Instance().Rename(subSetPath(oldName), newName))
        MULTISET_THROW(RTE::LogicError,
                       QStringLiteral("Renaming subset \"%1\" to \"%2\" failed.").arg(oldName, newName));
    std::lock_guard lock(m_mutex);
    m_list.replaceSubSetName(m_list.indexOfSubSetName(oldName), newName);
    listChangedLocked();
    saveListLocked();
}

bool MultiSet::RemoveSubSet(const QString& name, const RTE::I_ActivityControl& control,
                            RTE::I_ActivityFeedback& feedback, std::shared_ptr<SetTrashCan> trashCan)
{
    if (!Contains(name) || !isSubSetNameInside(m_path, name))
        return false;
    verifyListChangeable();
    const std::shared_ptr<I_Set> set = subSet(name);
    const bool hadTraces = set && set->hasTraces();
    const std::vector<QFileInfo> files = set ? set->GetExternalDataFiles() : std::vector<QFileInfo>();
    dropKeptSubSets();
    if (set)
        set->Close();
    if (!C_SetFactory::Instance().Remove(subSetPath(name), control, feedback, std::move(trashCan)))
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_list.removeSubSetName(name);
        if (hadTraces)
        {
            if (const std::optional<unsigned int> withTraces = m_list.getSetsWithTracesCount())
                m_list.setNumberOfSetsWithTraces(*withTraces > 0 ? *withTraces - 1 : 0);
        }
        listChangedLocked();
        saveListLocked();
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
    if (!isSubSetNameInside(m_path, newName))
        throwInvalidTitle(newName);
    verifyListChangeable();
    std::lock_guard lock(m_mutex);
    const int index = m_list.indexOfSubSetName(oldName);
    if (index < 0)
        return false;
    m_list.replaceSubSetName(index, newName);
    listChangedLocked();
    saveListLocked();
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
        // Sub sets are only asked, never closed: others may be reading them.
        const std::shared_ptr<I_Set> set = subSet(name);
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
