/*
 * Presents sets that are already open as one multi set and, through the same object, as a single
 * set whose data is that of the first list entry. Calls that take a sub set index go through
 * subSet, which checks it, while name and pointer lookups scan the list. Buffer and attribute
 * calls lock m_mutex, fetch the front entry and pass the buffer index on unchanged. List order
 * therefore matters: once the front entry is removed, the next one supplies the data. Operations
 * that a plain list of pointers does not support throw or do nothing.
 */
#include "Core/Sets/VirtualMultiSet.h"

#include "Core/Sets/C_SetFactory.h"

#include "Core/Buffer/Buffer.h"

#include "Core/Common/Exception.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace SetApi
{
VirtualMultiSet::VirtualMultiSet(const QString& path, const QString& title) : m_path(path), m_title(title) {}

VirtualMultiSet::~VirtualMultiSet() = default;

// Order of appending decides both the sub set index and, for the very first call, which set
// supplies the data.
void VirtualMultiSet::AppendSubSet(std::shared_ptr<I_Set> set)
{
    // The null test runs before push_back, so the other methods can dereference every entry
    // without testing it again.
    m_subSets.push_back(RTE_NOT_NULL(std::move(set)));
}

// Takes no lock itself, because the loading methods call it while they already hold m_mutex, which
// is not recursive.
std::shared_ptr<I_Set> VirtualMultiSet::GetSourceDataSet() const
{
    // The held sub set itself: opening it again by path would give nothing for sets that
    // live only in memory and would rescan the folder on every call without the cache.
    if (m_subSets.empty())
        return {};
    return m_subSets.front();
}

// The returned reference points into m_subSets and holds only until the list changes; GetSubSetAt
// copies the pointer for its caller.
const std::shared_ptr<I_Set>& VirtualMultiSet::subSet(unsigned int index) const
{
    // Tested apart from the range so that an empty list is reported with the path of the multi set
    // instead of as a bad index.
    if (m_subSets.empty())
        RTE_THROW(RTE::Exception, QStringLiteral("MultiSet::GetSubSetName: empty multi set %1").arg(m_path));
    // With three sub sets the indices 0 to 2 pass and 3 throws.
    if (index >= m_subSets.size())
        RTE_THROW(RTE::Exception, QStringLiteral("MultiSet::GetSubSetName: invalid subset index %1").arg(index));
    return m_subSets[index];
}

QString VirtualMultiSet::GetPath() const
{
    return m_path;
}

QString VirtualMultiSet::GetTitle() const
{
    return m_title;
}

unsigned int VirtualMultiSet::GetSubSetCount() const
{
    return static_cast<unsigned int>(m_subSets.size());
}

QString VirtualMultiSet::GetSubSetName(unsigned int index) const
{
    return subSet(index)->GetPath();
}

std::shared_ptr<I_Set> VirtualMultiSet::GetSubSetAt(unsigned int index) const
{
    return subSet(index);
}

// The list holds only set pointers, with no place for a name or scan values, so this overload
// refuses instead of dropping them.
void VirtualMultiSet::AppendSubSet(const QString&, const std::vector<ScanValueInfo>&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

bool VirtualMultiSet::Contains(const QString& name) const
{
    return std::any_of(m_subSets.begin(), m_subSets.end(), [&name](const std::shared_ptr<I_Set>& set) {
        // The complete base name runs up to the last dot, so "run.v1.set" is found as "run.v1",
        // not as "run". The comparison is case-sensitive.
        return QFileInfo(set->GetPath()).completeBaseName() == name;
    });
}

unsigned int VirtualMultiSet::GetSubSetIndex(std::shared_ptr<I_Set> set) const
{
    // Must come before the search, since the error text below calls GetPath on the pointer.
    RTE_NOT_NULL(set);
    // Compares pointers, not paths: a second object opened from the same path is not found. For
    // the list A, B, A the answer for A is 0.
    const auto found = std::find(m_subSets.begin(), m_subSets.end(), set);
    if (found == m_subSets.end())
        RTE_THROW(RTE::Exception,
                  QStringLiteral("Specified set '%1' is not a subset of '%2'").arg(set->GetPath(), m_path));
    return static_cast<unsigned int>(found - m_subSets.begin());
}

void VirtualMultiSet::RenameSubSet(const QString&, const QString&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

// A sub set goes only if the name passes both lookups: some entry has it as base name of its path,
// and some entry has it as title. False means that the list was left as it was.
bool VirtualMultiSet::RemoveSubSet(const QString& name, const RTE::I_ActivityControl& control,
                                   RTE::I_ActivityFeedback& feedback, std::shared_ptr<SetTrashCan> trashCan)
{
    if (!Contains(name))
        return false;
    const auto titled = std::find_if(m_subSets.begin(), m_subSets.end(),
                                     [&name](const std::shared_ptr<I_Set>& set) { return set->GetTitle() == name; });
    if (titled == m_subSets.end())
        return false;
    // A copy of the pointer keeps the set alive through the factory call and the erase, whoever
    // else lets go of it.
    const std::shared_ptr<I_Set> removed = *titled;
    // Disk comes first: if the factory reports failure, the entry stays in the list and can still
    // be read.
    if (!C_SetFactory::Instance().Remove(removed->GetPath(), control, feedback, std::move(trashCan)))
        return false;
    // Searched again by pointer, so the position fits the list as it stands after the factory
    // call. Only one entry is erased, even if the same set was appended twice.
    m_subSets.erase(std::find(m_subSets.begin(), m_subSets.end(), removed));
    return true;
}

SetIndex VirtualMultiSet::GetSetIndexInSourceSet(const SetIndex&) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

QString VirtualMultiSet::GetLabelForSet() const
{
    return QStringLiteral("Image");
}

QString VirtualMultiSet::GetLabelForSubSets() const
{
    return QStringLiteral("Image");
}

// Looks at every sub set, unlike getSize, which answers for the first alone: sizes 3, 7 and 5 give
// 7 here and 3 there. Without sub sets the result is 0.
unsigned int VirtualMultiSet::getMaxSetSize() const
{
    unsigned int largest = 0;
    for (const std::shared_ptr<I_Set>& set : m_subSets)
        largest = std::max(largest, set->getSize());
    return largest;
}

bool VirtualMultiSet::CopySubSetsToMultiSet(const QList<QString>&, std::shared_ptr<I_MultiSet>,
                                            const RTE::I_ActivityControl&, RTE::I_ActivityFeedback&, bool)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

bool VirtualMultiSet::MoveSubSetsToMultiSet(const QList<QString>&, std::shared_ptr<I_MultiSet>,
                                            const RTE::I_ActivityControl&, RTE::I_ActivityFeedback&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

bool VirtualMultiSet::ChangePathInConfiguration(const QString&, const QString&)
{
    return false;
}

QString VirtualMultiSet::GetTypeIdentifier() const
{
    return SET_TYPE_ID_FOLDER;
}

// There is no file handle behind this object, so it stays open even after Close.
bool VirtualMultiSet::IsOpen() const
{
    return true;
}

void VirtualMultiSet::StoreBuffer(const BufferApi::I_Buffer*, unsigned int)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void VirtualMultiSet::AppendBuffer(const BufferApi::I_Buffer*)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::unique_ptr<BufferApi::I_Buffer> VirtualMultiSet::LoadBuffer(unsigned int index) const
{
    // Held until the sub set has finished loading, so two threads never read the first sub set
    // through this object at once. Calling another locking method such as getSize from here would
    // deadlock.
    const std::lock_guard lock(m_mutex);
    const std::shared_ptr<I_Set> source = GetSourceDataSet();
    if (!source)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid set."));
    std::unique_ptr<BufferApi::I_Buffer> buffer = source->LoadBuffer(index);
    if (!buffer)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Load buffer failed."));
    return buffer;
}

DataObjects::BufferStructureInformation VirtualMultiSet::GetBufferStructureInformation(unsigned int index) const
{
    const std::lock_guard lock(m_mutex);
    const std::shared_ptr<I_Set> source = GetSourceDataSet();
    if (!source)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("No buffer found in source set."));
    return source->GetBufferStructureInformation(index);
}

DataObjects::GlobalAndFrameAttributes VirtualMultiSet::GetAttributes(unsigned int index) const
{
    const std::lock_guard lock(m_mutex);
    const std::shared_ptr<I_Set> source = GetSourceDataSet();
    if (!source)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("No buffer found in source set."));
    return source->GetAttributes(index);
}

bool VirtualMultiSet::isEmpty() const
{
    const std::lock_guard lock(m_mutex);
    // The front entry alone decides: a multi set whose first sub set has no buffers counts as
    // empty even if later ones hold data.
    return m_subSets.empty() || m_subSets.front()->isEmpty();
}

unsigned int VirtualMultiSet::getSize() const
{
    const std::lock_guard lock(m_mutex);
    return m_subSets.empty() ? 0u : m_subSets.front()->getSize();
}

void VirtualMultiSet::GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const
{
    // getSize takes the lock and releases it again, so this method must not hold m_mutex around
    // the call.
    count = getSize();
    first = 0;
    // Without the test for zero the unsigned subtraction would wrap. A size of 5 gives last = 4.
    last = count == 0 ? 0u : count - 1u;
}

// Mapping and source name are ignored without an error; the source stays the first sub set and its
// buffers keep their own numbering.
void VirtualMultiSet::SetSourceMapping(unsigned int, unsigned int, unsigned int) {}

void VirtualMultiSet::SetSourceName(const QString&) {}

QString VirtualMultiSet::GetSourceSet() const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

unsigned int VirtualMultiSet::GetSourceIndex(unsigned int) const
{
    return 0;
}

I_Set::E_SetType VirtualMultiSet::GetSetType() const
{
    return m_setType;
}

void VirtualMultiSet::updateSize() {}

// Reports success because there is no ".set" file to bring up to date; a caller that saves its
// sets in turn is not stopped here.
bool VirtualMultiSet::WriteSetFile()
{
    return true;
}

bool VirtualMultiSet::IsVirtualDataSet() const
{
    return true;
}

// Goes together with removeItem and removeItemRange, which throw; ask here before calling them.
bool VirtualMultiSet::supportsRemoveItem() const
{
    return false;
}

void VirtualMultiSet::removeItem(unsigned int)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void VirtualMultiSet::removeItemRange(unsigned int, unsigned int)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

// Hands out the tree of the first sub set itself, or an empty pointer without sub sets, so callers
// have to test the result.
std::shared_ptr<RTE::Parameter::C_Tree> VirtualMultiSet::GetParameterTree()
{
    if (m_subSets.empty())
        return {};
    return m_subSets.front()->GetParameterTree();
}

void VirtualMultiSet::Close() {}
} // namespace SetApi
