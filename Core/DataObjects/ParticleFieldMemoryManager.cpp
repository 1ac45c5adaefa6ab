/*
 * Keeps the snapshots of a particle field in memory under a byte budget shared by all stores of
 * the process. An access through GetSnapshot tests the loaded flag without the lock; on a miss,
 * ManageMemoryLoadSnapshot takes the budget mutex, evicts old snapshots of this store, runs the
 * loader and evicts again with the real size. The record's dataSize is what was added to the
 * shared usage, so a code path that changes a loaded snapshot's size or unloads it must adjust
 * both together. The mutex is not recursive: functions that already hold it call the Internal or
 * Locked helpers, not the public ones that lock.
 */
#include "Core/DataObjects/ParticleFieldMemoryManager.h"

#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/SystemInfo.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace DataObjects
{
namespace
{
//! The budget of all particle fields of the process. The values are atomics so that
//! the getters may read them without the lock; every change happens under the lock.
struct Budget
{
    std::mutex mutex;
    std::atomic<bool> active{true};
    std::atomic<unsigned int> minimalPerField{13};
    std::atomic<unsigned long long> limit;
    std::atomic<unsigned long long> usage{0};
    //! A lower limit waiting until the usage drops to 0; 0 for none.
    unsigned long long queued = 0;

    // The limit is in bytes and starts at half the physical memory, so the total is taken as KiB:
    // 16 GiB is 16777216 KiB, times 512 gives 8 GiB. The ULL factor keeps the product in 64 bits.
    Budget() : limit(RTE::C_SystemInfo::GetInstance().GetMemoryTotal() * 512ULL) {}
};

//! Created on first use, so that the physical memory is asked for only when a field
//! needs the budget.
Budget& budget()
{
    // Initialisation of a function-local static is thread-safe, so two fields that need the budget
    // first at the same time still share one instance.
    static Budget instance;
    return instance;
}

// The loaded flag is read without the lock by GetSnapshot's first test and written
// only under the lock.
bool loadedFlag(ParticleFieldMemoryManager::SnapshotMemoryInfo& info)
{
    // The flag is a plain bool reached through atomic_ref, which leaves the record copyable for
    // vector resizes and for GetSnapshotMemoryInfo. The acquire pairs with the release in
    // setLoadedFlag: a reader that sees true also sees the particles written before it.
    return std::atomic_ref<bool>(info.loaded).load(std::memory_order_acquire);
}

void setLoadedFlag(ParticleFieldMemoryManager::SnapshotMemoryInfo& info, bool loaded)
{
    std::atomic_ref<bool>(info.loaded).store(loaded, std::memory_order_release);
}
} // namespace

ParticleFieldMemoryManager::ParticleFieldMemoryManager(unsigned int rawSnapshotCount, unsigned int scalarCount)
    : m_snapshots(rawSnapshotCount, ParticleSnapshot(scalarCount)), m_scalarCount(scalarCount)
{
}

ParticleFieldMemoryManager::~ParticleFieldMemoryManager()
{
    // The usage counter outlives this store, so bytes not given back here would shrink the budget
    // of the other fields for the rest of the process.
    ClearSnapshots();
}

bool ParticleFieldMemoryManager::isLoaded(unsigned int rawIndex) const
{
    return loadedFlag(m_records[rawIndex]);
}

bool ParticleFieldMemoryManager::IsSnapshotLoaded(unsigned int rawIndex) const
{
    if (!m_loaderInstalled)
        return true;
    // The lock covers the size test as well as the flag, because AppendSnapshots and the removals
    // resize the records under the same mutex.
    std::lock_guard lock(budget().mutex);
    return rawIndex < m_records.size() && isLoaded(rawIndex);
}

ParticleSnapshot& ParticleFieldMemoryManager::GetSnapshot(unsigned int rawIndex) const
{
    // A hit neither locks nor moves the snapshot in the load order, so eviction goes by age of
    // loading and not by last use. The returned reference does not pin the snapshot: a later load
    // in this store may empty it once it is no longer among the newest m_minimalLoaded entries.
    if (m_loaderInstalled && !isLoaded(rawIndex))
        ManageMemoryLoadSnapshot(*this, rawIndex);
    return m_snapshots[rawIndex];
}

void ParticleFieldMemoryManager::LoadSnapshot(unsigned int rawIndex) const
{
    ParticleSnapshot& snapshot = m_snapshots[rawIndex];
    snapshot.takeStorage(m_spare);
    try
    {
        m_loader(snapshot, rawIndex, m_scalarFlags, m_shapesFlag);
    }
    catch (...)
    {
        // A partly filled snapshot must not pass for stored data: it stays unloaded
        // and the next access asks the loader again.
        snapshot.clear();
        throw;
    }
    // The loader's actual figures replace the expected ones, since later unloading subtracts
    // exactly this dataSize. The usage itself is not raised here; ManageMemoryLoadSnapshot does
    // that by passing the size as addedBytes.
    SnapshotMemoryInfo& info = m_records[rawIndex];
    info.particleCount = snapshot.GetParticleCount();
    info.dataSize = snapshot.GetSizeOfData();
    info.modified = false;
    m_loadOrder.push_back(rawIndex);
    // The flag is set last, after contents and record are complete, because GetSnapshot may read
    // it without the lock and use the snapshot at once.
    setLoadedFlag(info, true);
}

void ParticleFieldMemoryManager::unloadLocked(unsigned int rawIndex) const
{
    SnapshotMemoryInfo& info = m_records[rawIndex];
    if (!info.loaded)
        return;
    // dataSize and particleCount stay in the record after unloading: they feed the totals and tell
    // the next load how much room to make.
    setLoadedFlag(info, false);
    info.modified = false;
    budget().usage -= info.dataSize;
    m_snapshots[rawIndex].clearInto(m_spare);
    // The entry has to leave the load order too, or the eviction loop would later pick this
    // snapshot again and subtract its bytes twice.
    const auto entry = std::find(m_loadOrder.begin(), m_loadOrder.end(), rawIndex);
    if (entry != m_loadOrder.end())
        m_loadOrder.erase(entry);
}

void ParticleFieldMemoryManager::ClearSnapshot(unsigned int rawIndex) const
{
    if (!m_loaderInstalled)
    {
        m_snapshots[rawIndex].clear();
        return;
    }
    ManageMemoryRemoveSnapshot(*this, rawIndex);
}

void ParticleFieldMemoryManager::MarkSnapshotModified(unsigned int rawIndex) const
{
    if (!m_loaderInstalled)
        return;
    std::lock_guard lock(budget().mutex);
    SnapshotMemoryInfo& info = m_records[rawIndex];
    if (!info.loaded)
        return;
    const unsigned long long size = m_snapshots[rawIndex].GetSizeOfData();
    Budget& shared = budget();
    // Swaps the old recorded size for the new one: with a usage of 100 and a snapshot grown from
    // 30 to 45 the usage becomes 115. info.dataSize must be overwritten only after this line.
    shared.usage = shared.usage - info.dataSize + size;
    info.dataSize = size;
    info.particleCount = m_snapshots[rawIndex].GetParticleCount();
    info.modified = true;
    // Growth may have passed the limit, so older unmodified snapshots can go now. The Internal
    // variant is needed because the mutex is already held.
    ManageMemoryRemoveOldestSnapshotInternal(*this, 0, 0);
}

unsigned long long ParticleFieldMemoryManager::sizeOf(unsigned int rawIndex) const
{
    return m_records.empty() ? m_snapshots[rawIndex].GetSizeOfData() : m_records[rawIndex].dataSize;
}

void ParticleFieldMemoryManager::checkRemovable(unsigned int first, unsigned int last) const
{
    // The whole range is checked before the callers change anything, so a failure leaves the store
    // as it was. With records the size is the recorded one, so a snapshot that is not loaded but
    // is expected to hold particles also blocks its removal.
    for (unsigned int raw = first; raw < last; ++raw)
        RTE_VERIFY(sizeOf(raw) == 0, QStringLiteral("Can't remove snapshot #%1").arg(raw));
}

void ParticleFieldMemoryManager::AppendSnapshots(unsigned int count)
{
    m_snapshots.resize(m_snapshots.size() + count, ParticleSnapshot(m_scalarCount));
    if (m_loaderInstalled)
    {
        std::lock_guard lock(budget().mutex);
        m_records.resize(m_snapshots.size());
    }
}

void ParticleFieldMemoryManager::RemoveSnapshots(unsigned int count)
{
    if (count >= m_snapshots.size())
        return;
    checkRemovable(count, RawSnapshotCount());
    if (m_loaderInstalled)
    {
        // Unloading comes before the erase, while the raw index still addresses the right record
        // and load order entry. Each call takes the mutex itself, so the lock must not be held
        // around this loop.
        for (unsigned int raw = count; raw < m_snapshots.size(); ++raw)
            ManageMemoryRemoveSnapshot(*this, raw);
    }
    m_snapshots.erase(m_snapshots.begin() + count, m_snapshots.end());
    if (!m_records.empty())
    {
        std::lock_guard lock(budget().mutex);
        m_records.resize(count);
    }
}

void ParticleFieldMemoryManager::RemoveFirstSnapshots(unsigned int count)
{
    count = std::min(count, RawSnapshotCount());
    if (count == 0)
        return;
    checkRemovable(0, count);
    if (m_loaderInstalled)
    {
        for (unsigned int raw = 0; raw < count; ++raw)
            ManageMemoryRemoveSnapshot(*this, raw);
    }
    m_snapshots.erase(m_snapshots.begin(), m_snapshots.begin() + count);
    if (!m_records.empty())
    {
        std::lock_guard lock(budget().mutex);
        m_records.erase(m_records.begin(), m_records.begin() + count);
        // No entry can wrap below 0: the first count snapshots were unloaded above and so are out
        // of the order. With count 2 an order of 5, 3 becomes 3, 1.
        for (unsigned int& raw : m_loadOrder)
            raw -= count;
    }
}

void ParticleFieldMemoryManager::ClearSnapshots()
{
    if (m_loaderInstalled)
    {
        std::lock_guard lock(budget().mutex);
        for (SnapshotMemoryInfo& info : m_records)
        {
            if (info.loaded)
            {
                setLoadedFlag(info, false);
                budget().usage -= info.dataSize;
            }
        }
        // Runs after the loop has given the bytes back, since a waiting limit is taken over only
        // at a usage of 0.
        applyQueuedLimitLocked();
        m_records.clear();
        m_loadOrder.clear();
    }
    // Swapping with an empty vector releases the allocation as well, which clear() would keep.
    std::vector<ParticleSnapshot>().swap(m_snapshots);
    m_spare = ParticleSnapshotStorage();
    m_loaderInstalled = false;
}

void ParticleFieldMemoryManager::SetSnapshotLoader(SnapshotLoader loader,
                                                   const std::vector<unsigned int>& particleCounts)
{
    RTE_VERIFY(particleCounts.size() == m_snapshots.size(), QString{});
    std::lock_guard lock(budget().mutex);
    m_loaderInstalled = true;
    m_loader = std::move(loader);
    m_records.resize(m_snapshots.size());
    m_scalarFlags.resize(m_scalarCount, false);
    m_shapesFlag = false;
    for (std::size_t raw = 0; raw < m_records.size(); ++raw)
    {
        SnapshotMemoryInfo& info = m_records[raw];
        // A loaded snapshot keeps the size the budget counts for it.
        if (info.loaded)
            continue;
        info.particleCount = particleCounts[raw];
        // An estimate from the announced count that includes all scalars; it lets the first load
        // make room in advance and is replaced by the real size once loaded.
        info.dataSize = ParticleSnapshot::SizeOfData(particleCounts[raw], m_scalarCount);
    }
}

void ParticleFieldMemoryManager::SetMinimalNumberOfLoadedSnapshots(unsigned int count)
{
    m_minimalLoaded = std::max(count, 1U);
    std::lock_guard lock(budget().mutex);
    ManageMemoryRemoveOldestSnapshotInternal(*this, 0, 0);
}

void ParticleFieldMemoryManager::callLoaderOnLoaded(const std::vector<bool>& scalarFlags, bool shapes) const
{
    for (unsigned int raw = 0; raw < m_snapshots.size(); ++raw)
    {
        if (isLoaded(raw))
            m_loader(m_snapshots[raw], raw, scalarFlags, shapes);
    }
}

void ParticleFieldMemoryManager::ActivateMemoryForScalar(unsigned int scalarIndex) const
{
    if (!m_loaderInstalled || scalarIndex >= m_scalarFlags.size() || m_scalarFlags[scalarIndex])
        return;
    // Set before the loaded snapshots are filled in, so that later loads bring this scalar too.
    // The separate vector asks the loader for this scalar alone, leaving out those that are
    // already active.
    m_scalarFlags[scalarIndex] = true;
    std::vector<bool> only(m_scalarFlags.size(), false);
    only[scalarIndex] = true;
    callLoaderOnLoaded(only, false);
}

void ParticleFieldMemoryManager::DeactivateMemoryForScalar(unsigned int scalarIndex) const
{
    // Affects later loads only; values already in loaded snapshots stay there.
    if (scalarIndex < m_scalarFlags.size())
        m_scalarFlags[scalarIndex] = false;
}

void ParticleFieldMemoryManager::ActivateMemoryForShapes() const
{
    if (!m_loaderInstalled || m_shapesFlag)
        return;
    m_shapesFlag = true;
    callLoaderOnLoaded(std::vector<bool>(m_scalarFlags.size(), false), true);
}

void ParticleFieldMemoryManager::DeactivateMemoryForShapes() const
{
    m_shapesFlag = false;
}

unsigned long long ParticleFieldMemoryManager::ParticleCount() const
{
    unsigned long long count = 0;
    // Reading the records gives a total without loading anything.
    for (unsigned int raw = 0; raw < m_snapshots.size(); ++raw)
        count += m_records.empty() ? m_snapshots[raw].GetParticleCount() : m_records[raw].particleCount;
    return count;
}

std::vector<unsigned int> ParticleFieldMemoryManager::ParticleCountPerSnapshot() const
{
    std::vector<unsigned int> counts(m_snapshots.size());
    for (unsigned int raw = 0; raw < m_snapshots.size(); ++raw)
        counts[raw] = m_records.empty() ? m_snapshots[raw].GetParticleCount() : m_records[raw].particleCount;
    return counts;
}

unsigned long long ParticleFieldMemoryManager::GetMaxDataSize() const
{
    unsigned long long size = 0;
    for (unsigned int raw = 0; raw < m_snapshots.size(); ++raw)
        size += sizeOf(raw);
    return size;
}

unsigned long long ParticleFieldMemoryManager::GetUsedMemoryForSnapshots() const
{
    unsigned long long size = 0;
    for (const ParticleSnapshot& snapshot : m_snapshots)
        size += snapshot.GetSizeOfData();
    return size;
}

unsigned long long ParticleFieldMemoryManager::GetMaxMemoryForSnapshotSeries(unsigned int count) const
{
    unsigned long long sum = 0;
    unsigned long long maximum = 0;
    for (unsigned int raw = 0; raw < m_snapshots.size(); ++raw)
    {
        // A sliding window: the new size enters and the one count places back leaves. Sizes 5, 3,
        // 8, 2 with count 2 give sums 5, 8, 11, 10, so the result is 11. A count of 0 gives 0.
        sum += sizeOf(raw);
        if (raw >= count)
            sum -= sizeOf(raw - count);
        maximum = std::max(maximum, sum);
    }
    return maximum;
}

bool ParticleFieldMemoryManager::CheckMaxMemoryForSnapshotSeries(unsigned int count) const
{
    if (!m_loaderInstalled)
        return true;
    const unsigned long long limit = GetMemoryManagerLimit();
    const unsigned long long usage = GetMemoryUsage();
    // This field's own snapshots count as available because they can make way for the series. With
    // limit 100, usage 80 and 30 of it held here, 50 are available, and a series of exactly 50
    // does not fit. The first branch keeps the unsigned subtraction from wrapping.
    const unsigned long long available = usage > limit ? limit : limit - usage + GetUsedMemoryForSnapshots();
    return GetMaxMemoryForSnapshotSeries(count) < available;
}

std::vector<ParticleFieldMemoryManager::SnapshotMemoryInfo> ParticleFieldMemoryManager::GetSnapshotMemoryInfo() const
{
    std::lock_guard lock(budget().mutex);
    return m_records;
}

std::vector<unsigned int> ParticleFieldMemoryManager::GetLoadOrder() const
{
    std::lock_guard lock(budget().mutex);
    return std::vector<unsigned int>(m_loadOrder.begin(), m_loadOrder.end());
}

void ParticleFieldMemoryManager::applyQueuedLimitLocked()
{
    Budget& shared = budget();
    if (shared.queued != 0 && shared.usage == 0)
    {
        shared.limit = shared.queued;
        shared.queued = 0;
    }
}

void ParticleFieldMemoryManager::SetupMemoryManagerLimit(unsigned int megabytes, unsigned int minimalPerField)
{
    Budget& shared = budget();
    std::lock_guard lock(shared.mutex);
    // Widened before the shift, as 4096 megabytes are 2^32 bytes and would become 0 in 32 bits.
    const unsigned long long limit = static_cast<unsigned long long>(megabytes) << 20;
    if (limit < shared.limit && shared.usage != 0 && shared.active)
        shared.queued = limit;
    else
        shared.limit = limit;
    if (minimalPerField != 0)
        shared.minimalPerField = minimalPerField;
    shared.active = true;
}

void ParticleFieldMemoryManager::DisableMemoryManager()
{
    budget().active = false;
}

bool ParticleFieldMemoryManager::IsMemoryManagerActive()
{
    return budget().active;
}

unsigned long long ParticleFieldMemoryManager::GetMemoryManagerLimit()
{
    return budget().limit;
}

unsigned long long ParticleFieldMemoryManager::GetMemoryUsage()
{
    return budget().usage;
}

unsigned int ParticleFieldMemoryManager::GetMinimalNumberOfLoadedSnapshotsPerParticleField()
{
    return budget().minimalPerField;
}

void ParticleFieldMemoryManager::ManageMemoryLoadSnapshot(const ParticleFieldMemoryManager& manager,
                                                          unsigned int rawIndex)
{
    std::lock_guard lock(budget().mutex);
    // Tested again under the lock: another thread may have loaded the snapshot since GetSnapshot
    // saw it missing, and a second load would count its bytes twice.
    if (manager.isLoaded(rawIndex))
        return;
    const unsigned long long expected = manager.m_records[rawIndex].dataSize;
    // Room is made before loading to keep the peak low. With limit 100, three loaded snapshots of
    // 30 and 30 expected, 90 + 30 exceeds 100, so the oldest goes and the usage ends at 90 after
    // the load.
    if (expected != 0)
        ManageMemoryRemoveOldestSnapshotInternal(manager, expected, 0);
    manager.LoadSnapshot(rawIndex);
    // Books the real size and evicts again in case it exceeds the estimate. The new snapshot is
    // the newest entry and m_minimalLoaded is at least 1, so it cannot be evicted itself.
    ManageMemoryRemoveOldestSnapshotInternal(manager, 0, manager.m_records[rawIndex].dataSize);
}

void ParticleFieldMemoryManager::ManageMemoryRemoveOldestSnapshot(const ParticleFieldMemoryManager& manager,
                                                                  unsigned long long expectedBytes,
                                                                  unsigned long long addedBytes)
{
    std::lock_guard lock(budget().mutex);
    ManageMemoryRemoveOldestSnapshotInternal(manager, expectedBytes, addedBytes);
}

void ParticleFieldMemoryManager::ManageMemoryRemoveOldestSnapshotInternal(const ParticleFieldMemoryManager& manager,
                                                                          unsigned long long expectedBytes,
                                                                          unsigned long long addedBytes)
{
    Budget& shared = budget();
    shared.usage += addedBytes;
    std::deque<unsigned int>& order = manager.m_loadOrder;
    // Only this store's snapshots are candidates, even when other fields hold most of the usage,
    // so the loop may end with the usage still above the limit.
    while (shared.usage + expectedBytes > shared.limit && order.size() > manager.m_minimalLoaded)
    {
        // The newest `minimal` entries stay; of the older ones the oldest unmodified goes.
        const std::size_t candidates = order.size() - manager.m_minimalLoaded;
        // With a minimum of 2 and the order 4, 7, 9, 5, the candidates are 4 and 7. If 4 is
        // modified, 7 goes; in the next round 4 is the only candidate left and the loop stops.
        std::size_t position = 0;
        while (position < candidates && manager.m_records[order[position]].modified)
            ++position;
        if (position == candidates)
            break;
        const unsigned int raw = order[position];
        order.erase(order.begin() + static_cast<std::ptrdiff_t>(position));
        SnapshotMemoryInfo& info = manager.m_records[raw];
        setLoadedFlag(info, false);
        shared.usage -= info.dataSize;
        manager.m_snapshots[raw].clearInto(manager.m_spare);
    }
}

void ParticleFieldMemoryManager::ManageMemoryRemoveSnapshot(const ParticleFieldMemoryManager& manager,
                                                            unsigned int rawIndex)
{
    if (!manager.m_loaderInstalled)
        return;
    std::lock_guard lock(budget().mutex);
    manager.unloadLocked(rawIndex);
}

void ParticleFieldMemoryManager::MemoryManagerRemoveAllSnapshots(const ParticleFieldMemoryManager& manager)
{
    std::lock_guard lock(budget().mutex);
    for (SnapshotMemoryInfo& info : manager.m_records)
    {
        if (info.loaded)
        {
            setLoadedFlag(info, false);
            info.modified = false;
            budget().usage -= info.dataSize;
        }
    }
    // The order must list loaded snapshots only, so it is emptied together with the flags.
    manager.m_loadOrder.clear();
    applyQueuedLimitLocked();
}
} // namespace DataObjects
