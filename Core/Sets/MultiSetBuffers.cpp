// The stored multi set as one long read-only set: the mapping of an index to a sub set
// and an index in it, the reads built on it, sizes and their stored counters.

#include "Core/Sets/MultiSet.h"

#include "Core/Sets/C_NullSet.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/MultiSetDetail.h"
#include "Core/Sets/SetReplace.h"

#include "Core/Common/SystemFileError.h"

#include "Core/Buffer/Buffer.h"
#include "Core/DataObjects/BufferStructureInformation.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/Variant.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace SetApi
{
std::shared_ptr<I_Set> Private::openListedSubSet(const QString& path)
{
    std::shared_ptr<I_Set> set = C_SetFactory::Instance().Open(path, true);
    if (set && set->IsOpen())
        return set;
    const QString parameterFile = path + QStringLiteral(".set");
    const QFileInfo entry(parameterFile);
    if (entry.exists() || entry.isSymLink())
        MULTISET_THROW(RTE::FileError,
                       QStringLiteral("The sub set '%1' is there but can't be opened: its parameter file '%2' is "
                                      "damaged, no parameter file or of a set type this library does not read")
                           .arg(path, parameterFile),
                       path);
    return set;
}

std::shared_ptr<I_Set> MultiSet::subSet(const QString& name) const
{
    const unsigned long generation = m_listGeneration.load();
    {
        // Only names that passed the check below are kept: a kept sub set needs no check again.
        std::lock_guard lock(m_keptMutex);
        const auto found = m_kept.find(name);
        if (found != m_kept.end() && found->second->IsOpen())
            return found->second;
    }
    if (!isSubSetNameInside(m_path, name))
        return {};
    std::shared_ptr<I_Set> set = Private::openListedSubSet(subSetPath(name));
    if (!set || !set->IsOpen())
        return set;
    std::lock_guard lock(m_keptMutex);
    // A sub set opened while the list changed may no longer be listed: it is not kept.
    if (!m_closed && generation == m_listGeneration.load())
        m_kept[name] = set;
    return set;
}

std::shared_ptr<I_Set> MultiSet::readableSubSet(const QString& name, const QString& call, const QString& answer,
                                                bool& unreadable) const
{
    try
    {
        return subSet(name);
    }
    catch (const RTE::Exception& error)
    {
        C_SetUtilities::LogSetNotUsable(call, answer, subSetPath(name), error);
        unreadable = true;
        return {};
    }
}

std::shared_ptr<I_Set> MultiSet::firstReadableSubSet(const QString& call, const QString& answer) const
{
    for (const QString& name : getSubSetList())
    {
        bool unreadable = false;
        std::shared_ptr<I_Set> set = readableSubSet(name, call, answer, unreadable);
        if (!unreadable)
            return set;
    }
    return {};
}

void MultiSet::dropKeptSubSets() const
{
    std::map<QString, std::shared_ptr<I_Set>> dropped;
    {
        std::lock_guard lock(m_keptMutex);
        dropped.swap(m_kept);
    }
    // Released here, outside the lock: a sub set's destructor may take locks of its own.
}

std::shared_ptr<I_Set> MultiSet::readableSubSet(const QString& name,
                                                const std::function<QString(const QString&)>& refusal) const
{
    try
    {
        return subSet(name);
    }
    catch (const SetReplaceError&)
    {
        throw; // a lock of the sub set that cannot be taken is no fault of the sub set's files
    }
    catch (const RTE::Exception& error)
    {
        MULTISET_THROW(RTE::FileError, refusal(error.message()), subSetPath(name));
    }
}

std::pair<std::shared_ptr<I_Set>, unsigned int> MultiSet::getSubSetAndItemIndex(unsigned int index) const
{
    unsigned int rest = index;
    for (const QString& name : getSubSetList())
    {
        // Sub sets are placed one after the other and no sub set's own size is stored: a sub
        // set that cannot be read (another account's set) hides where every later item lies.
        // The items before it are placed; any other index is refused, naming the sub set,
        // rather than mapped onto another sub set's item.
        const std::shared_ptr<I_Set> set = readableSubSet(name, [&](const QString& reason) {
            return QStringLiteral("Item %1 of the multi set '%2' can't be placed: its sub set '%3' can't be read, so "
                                  "the items from there on have no known place (%4)")
                .arg(index)
                .arg(m_path, subSetPath(name), reason);
        });
        if (!set)
            continue;
        const unsigned int size = set->getSize();
        if (rest < size)
            return {set, rest};
        rest -= size;
    }
    return {std::make_shared<C_NullSet>(m_path), 0};
}

void MultiSet::StoreBuffer(const BufferApi::I_Buffer*, unsigned int)
{
    MULTISET_THROW(RTE::NotImplemented, QString());
}

void MultiSet::AppendBuffer(const BufferApi::I_Buffer*)
{
    MULTISET_THROW(RTE::NotImplemented, QString());
}

std::unique_ptr<BufferApi::I_Buffer> MultiSet::LoadBuffer(unsigned int index) const
{
    const auto [set, subIndex] = getSubSetAndItemIndex(index);
    if (!set->IsOpen())
        MULTISET_THROW(RTE::VerificationFailed, QStringLiteral("Invalid set."));
    std::unique_ptr<BufferApi::I_Buffer> buffer = set->LoadBuffer(subIndex);
    if (!buffer)
        MULTISET_THROW(RTE::VerificationFailed, QStringLiteral("Load buffer failed."));
    return buffer;
}

std::unique_ptr<DataObjects::Variant> MultiSet::load(unsigned int index) const
{
    const auto [set, subIndex] = getSubSetAndItemIndex(index);
    if (!set->IsOpen())
        MULTISET_THROW(RTE::VerificationFailed, QStringLiteral("Invalid set."));
    return set->load(subIndex);
}

std::unique_ptr<DataObjects::ImageVariant> MultiSet::loadPlane(unsigned int index, unsigned int frame,
                                                               unsigned int plane) const
{
    const auto [set, subIndex] = getSubSetAndItemIndex(index);
    if (!set->IsOpen())
        MULTISET_THROW(RTE::VerificationFailed, QStringLiteral("Invalid set."));
    return set->loadPlane(subIndex, frame, plane);
}

DataObjects::BufferStructureInformation MultiSet::GetBufferStructureInformation(unsigned int index) const
{
    const auto [set, subIndex] = getSubSetAndItemIndex(index);
    if (set->isEmpty())
        MULTISET_THROW(RTE::VerificationFailed, QStringLiteral("No buffer found in source set."));
    return set->GetBufferStructureInformation(subIndex);
}

DataObjects::GlobalAndFrameAttributes MultiSet::GetAttributes(unsigned int index) const
{
    const auto [set, subIndex] = getSubSetAndItemIndex(index);
    if (set->isEmpty())
        MULTISET_THROW(RTE::VerificationFailed, QStringLiteral("No buffer found in source set."));
    return set->GetAttributes(subIndex);
}

bool MultiSet::isEmpty() const
{
    for (const QString& name : getSubSetList())
    {
        // A sub set that cannot be read may hold items, but none that this set can give.
        bool unreadable = false;
        const std::shared_ptr<I_Set> set = readableSubSet(
            name, QStringLiteral("isEmpty"), QStringLiteral("the answer of the other sub sets"), unreadable);
        if (set && !set->isEmpty())
            return false;
    }
    return true;
}

unsigned int MultiSet::getSize() const
{
    if (GetSubSetCount() == 0)
        return 0;
    {
        std::lock_guard lock(m_mutex);
        if (const std::optional<unsigned int> total = m_list.getTotalElementCount())
            return *total;
    }
    unsigned int total = 0;
    const ScanResult result =
        scanSizes(total, QStringLiteral("getSize"), QStringLiteral("the total of the other sub sets, not stored"));
    return result == ScanResult::Stopped ? 0 : total;
}

void MultiSet::GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const
{
    count = getSize();
    first = 0;
    last = 0;
}

bool MultiSet::determineTotalSubSetInfo() const
{
    unsigned int total = 0;
    // A sub set that cannot be read (another account's set) has no size to count.
    const ScanResult result = scanSizes(total, QStringLiteral("determineTotalSubSetInfo"), QStringLiteral("false"));
    return result == ScanResult::Stored || result == ScanResult::NotStored;
}

MultiSet::ScanResult MultiSet::scanSizes(unsigned int& total, const QString& call, const QString& answer) const
{
    m_stop.exchange(false);
    const unsigned long generation = m_listGeneration.load();
    total = 0;
    unsigned int largest = 0;
    bool unreadable = false;
    for (const QString& name : getSubSetList())
    {
        if (const std::shared_ptr<I_Set> set = readableSubSet(name, call, answer, unreadable))
        {
            const unsigned int size = set->getSize();
            total += size;
            largest = std::max(largest, size);
        }
        if (m_stop.load())
            return ScanResult::Stopped;
    }
    // A total that leaves out a sub set that cannot be read is never stored: every later
    // reader, whoever it is, would take it for the size of the whole set.
    if (unreadable)
        return ScanResult::Incomplete;
    std::lock_guard lock(m_mutex);
    // Sizes taken while the list changed describe the list as it was when the scan began:
    // they answer this call but are not stored.
    if (generation != m_listGeneration.load())
        return ScanResult::NotStored;
    // The counters describe the names scanned: a list that lists others when it is saved
    // keeps its own.
    const auto store = [names = m_list.getSubSetNames(), largest, total](Private::SubSetParameter& list) {
        if (list.getSubSetNames() != names)
            return;
        list.setMaxSetSize(largest);
        list.setTotalElementCount(total);
    };
    // A read writes no file: only an object that writes the list anyway saves the counters.
    if (m_writesList)
        changeListLocked(store, false);
    else
        store(m_list);
    return ScanResult::Stored;
}

unsigned int MultiSet::getMaxSetSize() const
{
    const unsigned int count = GetSubSetCount();
    if (count == 0)
        return 0;
    {
        std::lock_guard lock(m_mutex);
        if (const std::optional<unsigned int> stored = m_list.getMaxSetSize())
            return *stored;
    }
    const std::vector<QString> names = getSubSetList();
    const auto sizeOf = [&](std::size_t k) -> unsigned int {
        bool unreadable = false;
        const std::shared_ptr<I_Set> set =
            k < names.size() ? readableSubSet(names[k], QStringLiteral("getMaxSetSize"),
                                              QStringLiteral("the largest size of the other sub sets"), unreadable)
                             : nullptr;
        return set ? set->getSize() : 0;
    };
    unsigned int largest = 0;
    const std::size_t n = names.size();
    if (n <= 20)
    {
        for (std::size_t k = 0; k < n; ++k)
            largest = std::max(largest, sizeOf(k));
        return largest;
    }
    for (std::size_t k = 0; k < 10; ++k)
    {
        largest = std::max(largest, sizeOf(k));
        largest = std::max(largest, sizeOf(n - 1 - k));
    }
    return largest;
}

void MultiSet::updateMaxSubSetSize(unsigned int size)
{
    std::lock_guard lock(m_mutex);
    verifyListChangeable();
    changeListLocked(
        [size](Private::SubSetParameter& list) {
            list.setMaxSetSize(std::max(size, list.getMaxSetSize().value_or(size)));
        },
        false);
}

void MultiSet::breakSubSetLoop()
{
    m_stop.exchange(true);
}

bool MultiSet::hasTraces() const
{
    if (GetSubSetCount() == 0)
        return false;
    {
        std::lock_guard lock(m_mutex);
        if (const std::optional<unsigned int> withTraces = m_list.getSetsWithTracesCount())
            return *withTraces != 0;
    }
    const std::shared_ptr<I_Set> first =
        firstReadableSubSet(QStringLiteral("hasTraces"), QStringLiteral("the answer of the next sub set"));
    return first && first->hasTraces();
}

bool MultiSet::supportsRemoveItem() const
{
    const std::shared_ptr<I_Set> first =
        firstReadableSubSet(QStringLiteral("supportsRemoveItem"), QStringLiteral("the answer of the next sub set"));
    return first && first->supportsRemoveItem();
}

void MultiSet::removeItem(unsigned int index)
{
    removeItemRange(index, index);
}

void MultiSet::removeItemRange(unsigned int first, unsigned int last)
{
    const std::vector<QString> names = getSubSetList();
    // Every sub set loses the same items: all of them are opened before the first changes,
    // so that a sub set that cannot be read (another account's set) refuses the whole
    // removal instead of leaving the sub sets before it changed and the others not.
    std::vector<std::shared_ptr<I_Set>> sets;
    sets.reserve(names.size());
    for (const QString& name : names)
    {
        sets.push_back(readableSubSet(name, [&](const QString& reason) {
            return QStringLiteral("Items %1 to %2 can't be removed from the multi set '%3': its sub set '%4' can't be "
                                  "read, nothing was removed (%5)")
                .arg(first)
                .arg(last)
                .arg(m_path, subSetPath(name), reason);
        }));
    }
    const auto refuse = [&](const QString& path, const QString& reason) {
        MULTISET_THROW(
            RTE::VerificationFailed,
            QStringLiteral("Items %1 to %2 can't be removed from the multi set '%3': %4, nothing was removed")
                .arg(first)
                .arg(last)
                .arg(m_path, path.isEmpty() ? reason : QStringLiteral("its sub set '%1' %2").arg(path, reason)));
    };
    if (last < first)
        refuse(QString(), QStringLiteral("the range ends before it starts"));
    // Every sub set that will change must take the change: a sub set that can be read but
    // not written (a read-only folder or parameter file), that takes no removal or that
    // does not hold the whole range would stop the removal part way, with the sub sets
    // before it shorter than the others.
    for (std::size_t k = 0; k < sets.size(); ++k)
    {
        const QString path = subSetPath(names[k]);
        // A sub set that is missing (the null set stands for it) holds no item to remove.
        if (!sets[k] || !sets[k]->IsOpen())
            refuse(path, QStringLiteral("is missing"));
        if (!sets[k]->supportsRemoveItem())
            refuse(path, QStringLiteral("takes no removal of items"));
        // A native set's own bound: its lowest and highest index (gaps between them are
        // passed over); any other set's, its size.
        if (const auto* native = dynamic_cast<const C_Set*>(sets[k].get()))
        {
            const unsigned int lowest = native->GetIndexMin();
            const unsigned int highest = native->GetIndexMax();
            if (native->isEmpty() || first < lowest || last > highest)
                refuse(path, native->isEmpty()
                                 ? QStringLiteral("holds no items")
                                 : QStringLiteral("holds the items %1 to %2 only").arg(lowest).arg(highest));
        }
        else if (const unsigned int size = sets[k]->getSize(); last >= size)
        {
            refuse(path, QStringLiteral("holds %1 items only").arg(size));
        }
        for (const QString& entry : {path, path + QStringLiteral(".set")})
        {
            const QFileInfo info(entry);
            if (!info.exists())
                continue;
            const int mode = info.isDir() ? W_OK | X_OK : W_OK;
            if (::access(QFile::encodeName(entry).constData(), mode) != 0)
            {
                const int code = errno;
                MULTISET_THROW(RTE::SystemFileWriteError,
                               QStringLiteral("Items %1 to %2 can't be removed from the multi set '%3': its sub set "
                                              "'%4' can't be changed ('%5': %6), nothing was removed")
                                   .arg(first)
                                   .arg(last)
                                   .arg(m_path, path, entry, QString::fromLocal8Bit(std::strerror(code))),
                               path, code);
            }
        }
    }
    for (const std::shared_ptr<I_Set>& set : sets)
    {
        if (set)
            set->removeItemRange(first, last);
    }
    // Sizes changed: the stored total goes, the next getSize scans again.
    std::lock_guard lock(m_mutex);
    if (!m_damagedList && m_list.getTotalElementCount())
    {
        changeListLocked([](Private::SubSetParameter& list) { list.resetTotalElementCount(); }, false);
    }
}

void MultiSet::SetSourceMapping(unsigned int, unsigned int, unsigned int) {}

unsigned int MultiSet::GetSourceIndex(unsigned int) const
{
    return 0;
}

void MultiSet::updateSize()
{
    dropKeptSubSets();
    if (GetSubSetCount() > 0 && !m_damagedList)
        determineTotalSubSetInfo();
}

bool MultiSet::IsVirtualDataSet() const
{
    return true;
}
} // namespace SetApi
