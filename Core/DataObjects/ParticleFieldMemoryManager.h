#pragma once

#include "Core/DataObjects/ParticleSnapshot.h"

#include "Core/Common/WexbaseExport.h"

#include <deque>
#include <functional>
#include <vector>

namespace DataObjects
{
//! The snapshot store of one particle field, addressed by raw snapshot index.
//!
//! Without a loader it is a plain list of snapshots. Once a loader is installed
//! (SetSnapshotLoader, by the set that opened the field) every snapshot is loaded on
//! demand and the oldest loaded snapshots of the same field are unloaded again while
//! all fields together hold more than the process-wide budget; the newest `minimal`
//! snapshots of a field always stay. A snapshot the field has changed since it was
//! loaded (MarkSnapshotModified) is never unloaded by the budget, only by the explicit
//! unloads (ClearSnapshot, ClearSnapshots, the removals), so that no added particle is
//! lost; it stays counted, beyond the limit if need be.
//!
//! The arrays of the snapshot unloaded last are kept, emptied, for the next snapshot
//! loaded (one snapshot's capacity per field, not counted in the budget), so that a
//! pass under a small budget reuses its memory instead of new pages for each load.
//!
//! One process-wide mutex guards the budget, the records and the load orders of all
//! stores and is held while a loader runs: a loader must not call back into any store.
//! A field's own locks are always taken before it, never the reverse.
class WEXBASE_EXPORT ParticleFieldMemoryManager
{
public:
    //! Fills one snapshot: its particles when it is empty, the arrays of the flagged
    //! scalars and, with the shapes flag, its shapes.
    using SnapshotLoader = std::function<void(ParticleSnapshot& snapshot, unsigned int rawIndex,
                                              const std::vector<bool>& scalarFlags, bool shapes)>;

    struct SnapshotMemoryInfo
    {
        bool loaded = false;
        unsigned int particleCount = 0;
        unsigned long long dataSize = 0;
        //! Changed by the field since it was loaded: the budget does not unload it.
        bool modified = false;
    };

    ParticleFieldMemoryManager(unsigned int rawSnapshotCount, unsigned int scalarCount);
    ParticleFieldMemoryManager(const ParticleFieldMemoryManager&) = delete;
    ParticleFieldMemoryManager& operator=(const ParticleFieldMemoryManager&) = delete;
    //! Gives the bytes of its loaded snapshots back to the budget.
    ~ParticleFieldMemoryManager();

    unsigned int RawSnapshotCount() const { return static_cast<unsigned int>(m_snapshots.size()); }

    //! Loads the snapshot first when a loader is installed and it is not loaded. An
    //! exception of the loader reaches the caller; the snapshot is then cleared and
    //! stays unloaded, so the next access calls the loader again. No index check.
    ParticleSnapshot& GetSnapshot(unsigned int rawIndex) const;
    //! The snapshot without loading it; no index check.
    ParticleSnapshot& GetDirectSnapshotAccess(unsigned int rawIndex) { return m_snapshots[rawIndex]; }
    const ParticleSnapshot& GetDirectSnapshotAccess(unsigned int rawIndex) const { return m_snapshots[rawIndex]; }

    //! One load step; the caller holds the process-wide lock.
    void LoadSnapshot(unsigned int rawIndex) const;
    //! Unloads one snapshot (without a loader: clears it).
    void ClearSnapshot(unsigned int rawIndex) const;
    //! Records that the field changed a loaded snapshot: its recorded size follows the
    //! snapshot and the budget no longer unloads it. Nothing without a loader.
    void MarkSnapshotModified(unsigned int rawIndex) const;

    void AppendSnapshots(unsigned int count);
    //! Keeps the first count snapshots. RTE::VerificationFailed "Can't remove snapshot #<i>"
    //! when a snapshot to be removed holds data; nothing changes then.
    void RemoveSnapshots(unsigned int count);
    //! Drops the first count snapshots; the others and the load order move down.
    void RemoveFirstSnapshots(unsigned int count);
    //! Unloads and destroys all snapshots and ends the loader phase.
    void ClearSnapshots();

    //! RTE::VerificationFailed (empty message) unless there is one count per snapshot.
    void SetSnapshotLoader(SnapshotLoader loader, const std::vector<unsigned int>& particleCounts);
    //! 0 counts as 1; unloads at once what the budget no longer allows.
    void SetMinimalNumberOfLoadedSnapshots(unsigned int count);
    unsigned int GetMinimalNumberOfLoadedSnapshots() const { return m_minimalLoaded; }
    bool IsMemoryManagerUsed() const { return m_loaderInstalled; }
    //! Whether the snapshot is in memory: always without a loader; with one, whether it is
    //! loaded now (false for an index beyond the snapshots).
    bool IsSnapshotLoaded(unsigned int rawIndex) const;
    //! A scalar's values, or the shapes, are loaded with every snapshot once activated;
    //! activating calls the loader for exactly that scalar on every loaded snapshot.
    void ActivateMemoryForScalar(unsigned int scalarIndex) const;
    void DeactivateMemoryForScalar(unsigned int scalarIndex) const;
    void ActivateMemoryForShapes() const;
    void DeactivateMemoryForShapes() const;

    //! Recorded counts and sizes, or the actual ones without a loader.
    unsigned long long ParticleCount() const;
    std::vector<unsigned int> ParticleCountPerSnapshot() const;
    unsigned long long GetMaxDataSize() const;
    //! The actual sizes of the snapshots as they are now.
    unsigned long long GetUsedMemoryForSnapshots() const;
    //! The largest data size of count consecutive snapshots.
    unsigned long long GetMaxMemoryForSnapshotSeries(unsigned int count) const;
    //! Whether count consecutive snapshots fit into what the budget leaves this field.
    bool CheckMaxMemoryForSnapshotSeries(unsigned int count) const;

    //! The records (empty without a loader) and the load order, oldest first.
    std::vector<SnapshotMemoryInfo> GetSnapshotMemoryInfo() const;
    std::vector<unsigned int> GetLoadOrder() const;

    //! The limit becomes megabytes x 2^20 bytes; a lower limit while snapshots are
    //! loaded waits until the usage drops to 0. A minimalPerField of 0 keeps the stored one.
    static void SetupMemoryManagerLimit(unsigned int megabytes, unsigned int minimalPerField);
    static void DisableMemoryManager();
    static bool IsMemoryManagerActive();
    //! Half of the physical memory until a host sets it.
    static unsigned long long GetMemoryManagerLimit();
    static unsigned long long GetMemoryUsage();
    static unsigned int GetMinimalNumberOfLoadedSnapshotsPerParticleField();

    static void ManageMemoryLoadSnapshot(const ParticleFieldMemoryManager& manager, unsigned int rawIndex);
    static void ManageMemoryRemoveOldestSnapshot(const ParticleFieldMemoryManager& manager,
                                                 unsigned long long expectedBytes, unsigned long long addedBytes);
    //! The eviction step; the caller holds the process-wide lock.
    static void ManageMemoryRemoveOldestSnapshotInternal(const ParticleFieldMemoryManager& manager,
                                                         unsigned long long expectedBytes,
                                                         unsigned long long addedBytes);
    static void ManageMemoryRemoveSnapshot(const ParticleFieldMemoryManager& manager, unsigned int rawIndex);
    //! Marks every loaded snapshot unloaded and gives its bytes back, keeping contents.
    static void MemoryManagerRemoveAllSnapshots(const ParticleFieldMemoryManager& manager);

private:
    bool isLoaded(unsigned int rawIndex) const;
    void unloadLocked(unsigned int rawIndex) const;
    void callLoaderOnLoaded(const std::vector<bool>& scalarFlags, bool shapes) const;
    unsigned long long sizeOf(unsigned int rawIndex) const;
    void checkRemovable(unsigned int first, unsigned int last) const;
    static void applyQueuedLimitLocked();

    mutable std::vector<ParticleSnapshot> m_snapshots;
    unsigned int m_scalarCount;
    bool m_loaderInstalled = false;
    unsigned int m_minimalLoaded = 1;
    SnapshotLoader m_loader;
    mutable std::vector<SnapshotMemoryInfo> m_records;
    mutable std::deque<unsigned int> m_loadOrder;
    //! The storage of the snapshot unloaded last, for the next one loaded.
    mutable ParticleSnapshotStorage m_spare;
    mutable std::vector<bool> m_scalarFlags;
    mutable bool m_shapesFlag = false;
};
} // namespace DataObjects
