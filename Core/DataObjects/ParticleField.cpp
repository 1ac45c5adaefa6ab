/*
 * Stores particles in snapshots grouped into equally long blocks and connects them over time into
 * tracks. A block and an index in it are folded into one raw snapshot index, which addresses the
 * memory manager that holds the particles. Tracks keep a first raw snapshot plus particle indices,
 * while the particles carry the track id and next/previous links, so the adding methods update
 * both sides together. Missing track indices are resolved from those links on demand. Block start
 * times, intra-block times and the particle box are computed lazily and must be invalidated when
 * their source data changes.
 */
#include "Core/DataObjects/ParticleField.h"

#include "Core/DataObjects/AcquisitionTimes.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/Exception.h"
#include "Core/Common/TimeSpan.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace DataObjects
{
namespace
{
// Zero has to be rejected because the value later serves as divisor and modulus when raw indices
// are split into block and position.
unsigned int checkedSnapshotsPerBlock(unsigned int snapshotsPerBlock)
{
    RTE_VERIFY(snapshotsPerBlock != 0, QStringLiteral("snapshotsPerBlock must not be 0"));
    return snapshotsPerBlock;
}

unsigned int checkedSnapshotCount(unsigned int blockCount, unsigned int snapshotsPerBlock)
{
    // Multiplied in 64 bits so that the limit test sees the true product. 70000 blocks of 70000
    // snapshots give 4900000000 and are refused; in 32 bits the product would wrap to 605032704
    // and pass.
    const unsigned long long count = static_cast<unsigned long long>(std::max(blockCount, 1U)) * snapshotsPerBlock;
    RTE_VERIFY(count <= std::numeric_limits<unsigned int>::max(), QStringLiteral("Too many snapshots"));
    return static_cast<unsigned int>(count);
}

//! to - from in seconds. Within the range of a picosecond span exactly as the span gives
//! it; beyond (time stamps far apart, e.g. seconds since the epoch) from the whole
//! seconds and the fractions, where a span would overflow.
double secondsBetween(const RTE::TimeStamp& to, const RTE::TimeStamp& from)
{
    const long long seconds = to.GetSecondsSinceEpoch() - from.GetSecondsSinceEpoch();
    // Signed, because the fraction of the later stamp can be the smaller one. From 3.7 s to 5.2 s
    // the whole seconds give 2 and the fractions -0.5 s, together 1.5 s.
    const long long fraction =
        static_cast<long long>(to.GetSecondsFraction()) - static_cast<long long>(from.GetSecondsFraction());
    // 9000000 s are 9e18 ps, just under the signed 64-bit limit of about 9.22e18, which leaves
    // room for adding the fraction.
    if (std::llabs(seconds) < 9000000)
        return RTE::TimeSpan(seconds * RTE::TimeSpan::PicoSecondsPerSecond + fraction).ToSecondsAsDouble();
    return static_cast<double>(seconds) + static_cast<double>(fraction) / 1e12;
}

RTE::TimeSpan spanOfSeconds(double seconds)
{
    // The bounds are 2^63 picoseconds expressed in seconds. Offsets at or beyond them saturate to
    // the shortest or longest span instead of reaching the conversion below.
    if (seconds <= -9223372.036854776)
        return RTE::TimeSpan::Minimum();
    if (seconds >= 9223372.036854776)
        return RTE::TimeSpan::Maximum();
    return RTE::TimeSpan(RTE::checkedPicoSeconds(seconds * 1e12));
}

void widen(Math::BoundingBoxT<double>& box, const Math::Point3T<double>& low, const Math::Point3T<double>& high)
{
    // An empty box has no corners that may take part in the min/max below, so the first extent
    // replaces it outright.
    if (box.IsEmpty())
    {
        box = Math::BoundingBoxT<double>(low, high);
        return;
    }
    const auto& min = box.GetMin();
    const auto& max = box.GetMax();
    box = Math::BoundingBoxT<double>(
        Math::Point3T<double>(std::min(min.x, low.x), std::min(min.y, low.y), std::min(min.z, low.z)),
        Math::Point3T<double>(std::max(max.x, high.x), std::max(max.y, high.y), std::max(max.z, high.z)));
}

Math::Point3T<double> toDouble(const Math::Point3T<float>& point)
{
    return Math::Point3T<double>(point.x, point.y, point.z);
}

float scaled(const Hn::LinearScale& scale, float value)
{
    return static_cast<float>(scale.getScaled(value));
}
} // namespace

// A block count of 0 still creates one block, both here and in checkedSnapshotCount, so the two
// must apply the same minimum. m_blockAttributes is sized from m_blockCount, which therefore has
// to be declared before it in the class. m_noTrack is the stand-by result of GetTrackForParticle
// for particles without a track.
ParticleField::ParticleField(unsigned int blockCount, unsigned int snapshotsPerBlock, unsigned int scalarCount)
    : m_snapshotsPerBlockCount(checkedSnapshotsPerBlock(snapshotsPerBlock)), m_blockCount(std::max(blockCount, 1U)),
      m_memory(checkedSnapshotCount(blockCount, snapshotsPerBlock), scalarCount),
      m_noTrack(Particle::InvalidTrackId, 0, 0, 0), m_scalarScales(scalarCount), m_scalarNames(scalarCount),
      m_blockAttributes(m_blockCount)
{
}

ParticleField::ParticleField(unsigned int blockCount, unsigned int snapshotsPerBlock, double blockTimeStep,
                             double snapshotTimeStep, double startTime, unsigned int scalarCount)
    : ParticleField(blockCount, snapshotsPerBlock, scalarCount)
{
    // With a start of 5 s, a block step of 1 s and a snapshot step of 0.1 s, snapshot 3 of block 2
    // is stamped 7.3 s.
    for (unsigned int i = 0; i < m_blockCount; ++i)
    {
        for (unsigned int j = 0; j < m_snapshotsPerBlockCount; ++j)
            m_memory.GetDirectSnapshotAccess(rawIndex(i, j))
                .SetTimeStamp((i * blockTimeStep + startTime) + j * snapshotTimeStep);
    }
}

ParticleField::ParticleField(const std::vector<double>& blockStartTimes, const std::vector<double>& intraBlockTimes,
                             unsigned int scalarCount)
    : ParticleField(static_cast<unsigned int>(blockStartTimes.size()),
                    static_cast<unsigned int>(intraBlockTimes.size()), scalarCount)
{
    for (unsigned int i = 0; i < m_blockCount; ++i)
    {
        // An empty list of start times still yields one block through the delegated constructor,
        // so the index is tested and that block starts at 0. An empty intraBlockTimes never gets
        // this far, since zero snapshots per block is refused.
        const double start = i < blockStartTimes.size() ? blockStartTimes[i] : 0.0;
        for (unsigned int j = 0; j < m_snapshotsPerBlockCount; ++j)
            m_memory.GetDirectSnapshotAccess(rawIndex(i, j)).SetTimeStamp(start + intraBlockTimes[j]);
    }
}

ParticleField::~ParticleField()
{
    // The destructor body runs before the members are destroyed, so the snapshots are cleared
    // while the rest of the object still exists.
    m_memory.ClearSnapshots();
}

unsigned int ParticleField::rawIndex(unsigned int blockIndex, unsigned int indexInBlock) const
{
    // Both parts are tested separately, because an index too large for its block would otherwise
    // silently address a later block. With 4 snapshots per block, block 2 and index 3 give raw 11.
    RTE_ASSERT(indexInBlock < m_snapshotsPerBlockCount);
    RTE_ASSERT(blockIndex < m_blockCount);
    return indexInBlock + blockIndex * m_snapshotsPerBlockCount;
}

unsigned int ParticleField::checkedRaw(unsigned long long raw) const
{
    const unsigned long long block = raw / m_snapshotsPerBlockCount;
    // Clamped rather than cut to 32 bits, so a huge raw value cannot turn into a valid block. With
    // 4 snapshots per block, raw 17179869184 is block 4294967296, which would truncate to 0;
    // clamped to 4294967295 it fails the block test in rawIndex.
    const unsigned int blockIndex =
        static_cast<unsigned int>(std::min<unsigned long long>(block, std::numeric_limits<unsigned int>::max()));
    return rawIndex(blockIndex, static_cast<unsigned int>(raw % m_snapshotsPerBlockCount));
}

const ParticleSnapshot& ParticleField::checkedSnapshot(unsigned long long raw) const
{
    return m_memory.GetSnapshot(checkedRaw(raw));
}

void ParticleField::invalidateTimes()
{
    // The equality result is derived from the intra-block times, so its flag has to be reset
    // together with the two caches.
    ClearSnapshotTimesCaches();
    m_allIntraBlockTimesEqualStale = true;
}

// Blocks ------------------------------------------------------------------------------

void ParticleField::CreateNewBlock(double timeOffset)
{
    const RTE::TimeSpan span = spanOfSeconds(timeOffset);
    std::vector<RTE::TimeStamp> stamps;
    for (unsigned int j = 0; j < m_snapshotsPerBlockCount; ++j)
    {
        // The offset counts from block 0; without blocks from the epoch.
        RTE::TimeStamp stamp = j < snapshotCount() ? stampAt(j) : RTE::TimeStamp();
        // If block 0 has snapshots at 0.0 and 0.1 s, an offset of 2.0 s gives the new block 2.0
        // and 2.1 s, however many blocks lie between.
        stamp.AddTimeSpan(span);
        stamps.push_back(stamp);
    }
    // Read before the append and before m_blockCount rises, so it is the raw index of the new
    // block's first snapshot.
    const unsigned int first = snapshotCount();
    m_memory.AppendSnapshots(m_snapshotsPerBlockCount);
    for (unsigned int j = 0; j < m_snapshotsPerBlockCount; ++j)
        m_memory.GetDirectSnapshotAccess(first + j).SetTimeStamp(stamps[j]);
    // Snapshots, block count and block attributes have to grow in step, since block indices are
    // used for all three.
    ++m_blockCount;
    m_blockAttributes.emplace_back();
    invalidateTimes();
}

// Here count is the number of blocks that stay, not the number removed: with 5 blocks and a count
// of 2, blocks 0 and 1 remain. A count at or above the current number changes nothing.
// RemoveFirstBlocks counts the other way round.
void ParticleField::RemoveBlocks(unsigned int count)
{
    if (count >= m_blockCount)
        return;
    m_memory.RemoveSnapshots(count * m_snapshotsPerBlockCount);
    m_blockCount = count;
    // Tested first so that resize can only shorten the list and never adds empty attributes.
    if (m_blockAttributes.size() > count)
        m_blockAttributes.resize(count);
    invalidateTimes();
}

// Here count is the number of blocks dropped from the front, limited to the blocks present, so
// this can leave the field with no blocks at all.
void ParticleField::RemoveFirstBlocks(unsigned int count)
{
    count = std::min(count, m_blockCount);
    if (count == 0)
        return;
    m_memory.RemoveFirstSnapshots(count * m_snapshotsPerBlockCount);
    m_blockAttributes.erase(m_blockAttributes.begin(),
                            m_blockAttributes.begin() + std::min<std::size_t>(count, m_blockAttributes.size()));
    m_blockCount -= count;
    invalidateTimes();
    // Tracks store raw indices, which have to follow the snapshots that moved forward. Dropping 2
    // blocks of 4 snapshots passes 8 and 2, as what was raw 10 in block 2 is now raw 2 in block 0.
    for (ParticleTrack& track : m_tracks)
        track.MoveEarlier(count * m_snapshotsPerBlockCount, count);
}

// Snapshots ---------------------------------------------------------------------------

ParticleSnapshot& ParticleField::GetSnapshot(unsigned int blockIndex, unsigned int indexInBlock)
{
    return m_memory.GetSnapshot(rawIndex(blockIndex, indexInBlock));
}

const ParticleSnapshot& ParticleField::GetSnapshot(unsigned int blockIndex, unsigned int indexInBlock) const
{
    return m_memory.GetSnapshot(rawIndex(blockIndex, indexInBlock));
}

// The caller gets a writable reference, so times and bounds count as changed before anything is
// written. A write made through a kept reference after those caches were filled again goes
// unnoticed; fetch the reference anew for later changes.
ParticleSnapshot& ParticleField::GetDirectSnapshotAccess(unsigned int blockIndex, unsigned int indexInBlock)
{
    const unsigned long long rawSnapshotIndex =
        indexInBlock + static_cast<unsigned long long>(blockIndex) * m_snapshotsPerBlockCount;
    // Only the combined index is tested, against the manager's own count. Unlike with rawIndex, an
    // indexInBlock beyond the block length addresses a snapshot of a later block.
    RTE_ASSERT(rawSnapshotIndex < m_memory.RawSnapshotCount());
    invalidateTimes();
    m_particleBoundsStale = true;
    m_memory.MarkSnapshotModified(static_cast<unsigned int>(rawSnapshotIndex));
    return m_memory.GetDirectSnapshotAccess(static_cast<unsigned int>(rawSnapshotIndex));
}

const ParticleSnapshot& ParticleField::GetDirectSnapshotAccess(unsigned int blockIndex, unsigned int indexInBlock) const
{
    const unsigned long long rawSnapshotIndex =
        indexInBlock + static_cast<unsigned long long>(blockIndex) * m_snapshotsPerBlockCount;
    RTE_ASSERT(rawSnapshotIndex < m_memory.RawSnapshotCount());
    return m_memory.GetDirectSnapshotAccess(static_cast<unsigned int>(rawSnapshotIndex));
}

// Particles can be changed through the returned manager, so the cached box is given up and the
// next GetParticleBounds scans again.
ParticleFieldMemoryManager& ParticleField::GetParticleFieldMemory()
{
    m_particleBoundsStale = true;
    return m_memory;
}

void ParticleField::ActivateMemoryForScalarsAndShapes() const
{
    m_memory.ActivateMemoryForShapes();
    for (unsigned int s = 0; s < ScalarsCount(); ++s)
        m_memory.ActivateMemoryForScalar(s);
}

// Times -------------------------------------------------------------------------------

RTE::TimeStamp ParticleField::referenceTime() const
{
    // The sources are tried in order of rank: a time stamp in the field's attributes wins over one
    // in the first block's attributes, and the snapshots are consulted only when neither has one.
    if (const auto stamp = getTimestamp(m_attributes))
        return *stamp;
    if (!m_blockAttributes.empty())
    {
        if (const auto stamp = getTimestamp(m_blockAttributes.front()))
            return *stamp;
    }
    // With a single snapshot per block the first snapshot becomes the zero point. With longer
    // blocks the default stamp is returned instead, so GetSnapshotTime then gives times counted
    // from the epoch.
    if (m_snapshotsPerBlockCount < 2 && snapshotCount() > 0)
        return stampAt(0);
    return RTE::TimeStamp();
}

double ParticleField::GetSnapshotTime(unsigned int blockIndex, unsigned int indexInBlock) const
{
    const RTE::TimeStamp& time = stampAt(rawIndex(blockIndex, indexInBlock));
    const RTE::TimeStamp reference = referenceTime();
    // A snapshot earlier than the reference is measured from the default stamp, so it does not
    // come out negative against the reference. With a reference at 100 s, a stamp at 103 s gives
    // 3.0, while one at 2.5 s gives 2.5.
    return secondsBetween(time, time >= reference ? reference : RTE::TimeStamp());
}

double ParticleField::GetSnapshotRelativeTime(unsigned int blockIndex, unsigned int indexInBlock) const
{
    // The zero point is raw snapshot 0, whatever the attributes say, so a stamp earlier than that
    // one gives a negative time.
    return secondsBetween(stampAt(rawIndex(blockIndex, indexInBlock)), stampAt(0));
}

double ParticleField::GetDifferentialTime(unsigned int blockIndex, unsigned int indexInBlock) const
{
    const unsigned int raw = rawIndex(blockIndex, indexInBlock);
    // The successor is the next raw snapshot, so for the last snapshot of a block the result is
    // the gap to the next block. The last snapshot of the field has no successor and yields 0.
    if (raw + 1 >= snapshotCount())
        return 0.0;
    return secondsBetween(stampAt(raw + 1), stampAt(raw));
}

RTE::TimeStamp ParticleField::GetSnapshotTimeStamp(unsigned int blockIndex, unsigned int indexInBlock) const
{
    return stampAt(rawIndex(blockIndex, indexInBlock));
}

void ParticleField::SetSnapshotTime(unsigned int blockIndex, unsigned int indexInBlock, double seconds)
{
    m_memory.GetDirectSnapshotAccess(rawIndex(blockIndex, indexInBlock)).SetTimeStamp(seconds);
    // Positions are untouched, so the particle box stays valid and only the time caches are
    // dropped.
    invalidateTimes();
}

void ParticleField::SetSnapshotTimeStamp(unsigned int blockIndex, unsigned int indexInBlock,
                                         const RTE::TimeStamp& timeStamp)
{
    m_memory.GetDirectSnapshotAccess(rawIndex(blockIndex, indexInBlock)).SetTimeStamp(timeStamp);
    invalidateTimes();
}

const std::vector<double>& ParticleField::GetBlockStartTimes() const
{
    // An empty vector stands for "not computed yet", so no separate flag is needed. The returned
    // reference is to the cache itself, and its content disappears with the next time or block
    // change.
    if (!m_blockStartTimes.empty() || m_blockCount == 0)
        return m_blockStartTimes;
    const RTE::TimeStamp& first = stampAt(0);
    std::optional<RTE::TimeStamp> blockReference;
    if (!m_blockAttributes.empty())
        blockReference = getTimestamp(m_blockAttributes.front());
    // 400 days, or 34560000 s. A block whose stamp is further than that from block 0, in either
    // direction, keeps the start time 0.0.
    constexpr long long maximumSeconds = 400LL * 86400;
    for (unsigned int k = 0; k < m_blockCount; ++k)
    {
        const RTE::TimeStamp& time = stampAt(k * m_snapshotsPerBlockCount);
        double value = 0.0;
        if (std::llabs(time.GetSecondsSinceEpoch() - first.GetSecondsSinceEpoch()) <= maximumSeconds)
        {
            // Single-snapshot blocks are counted from the first block's attribute time or, without
            // one, from the first snapshot: stamps of 10 and 12 s give 0 and 2. Longer blocks are
            // counted from the default stamp, which gives 10 and 12.
            if (m_snapshotsPerBlockCount == 1)
                value = secondsBetween(time, blockReference ? *blockReference : first);
            else
                value = secondsBetween(time, RTE::TimeStamp());
        }
        m_blockStartTimes.push_back(value);
    }
    return m_blockStartTimes;
}

const std::vector<std::vector<double>>& ParticleField::GetIntraBlockTimes() const
{
    // Emptiness marks the cache as not filled, as for the block start times. Each block is
    // measured from its own first snapshot, so every inner list begins with 0.
    if (!m_intraBlockTimes.empty())
        return m_intraBlockTimes;
    m_intraBlockTimes.resize(m_blockCount);
    for (unsigned int k = 0; k < m_blockCount; ++k)
    {
        const RTE::TimeStamp& blockStart = stampAt(k * m_snapshotsPerBlockCount);
        for (unsigned int j = 0; j < m_snapshotsPerBlockCount; ++j)
            m_intraBlockTimes[k].push_back(secondsBetween(stampAt(k * m_snapshotsPerBlockCount + j), blockStart));
    }
    return m_intraBlockTimes;
}

std::vector<double> ParticleField::GetIntraBlockTimesForBlockIndex(unsigned int blockIndex) const
{
    RTE_ASSERT(blockIndex < m_blockCount);
    // Returned by value, so the caller's list survives a later clearing of the cache.
    return GetIntraBlockTimes()[blockIndex];
}

bool ParticleField::AreAllIntraBlockTimesEqual() const
{
    if (!m_allIntraBlockTimesEqualStale)
        return m_allIntraBlockTimesEqual;
    m_allIntraBlockTimesEqualStale = false;
    const std::vector<std::vector<double>>& times = GetIntraBlockTimes();
    // This is the answer when there is nothing to compare: a single block counts as equal, while
    // no blocks, or several blocks of one snapshot each, give false.
    m_allIntraBlockTimesEqual = m_blockCount == 1;
    if (m_blockCount < 2 || m_snapshotsPerBlockCount < 2)
        return m_allIntraBlockTimesEqual;
    m_allIntraBlockTimesEqual = true;
    // Comparing each block with its predecessor is enough, because exact equality carries on from
    // block to block.
    for (unsigned int k = 1; k < m_blockCount; ++k)
    {
        const std::vector<double>& previous = times[k - 1];
        const std::vector<double>& current = times[k];
        for (std::size_t j = 1; j < previous.size() && j < current.size(); ++j)
        {
            // The comparison has no tolerance, so the smallest difference between two offsets
            // makes the blocks unequal. Written as a negated equality it also treats NaN as
            // unequal.
            if (!(previous[j] - previous[0] == current[j] - current[0]))
            {
                m_allIntraBlockTimesEqual = false;
                return false;
            }
        }
    }
    return true;
}

void ParticleField::ClearSnapshotTimesCaches()
{
    // Swapping with a temporary releases the storage, which clear() would keep. The empty vectors
    // are what makes the getters compute again.
    std::vector<double>().swap(m_blockStartTimes);
    std::vector<std::vector<double>>().swap(m_intraBlockTimes);
}

// Bounds ------------------------------------------------------------------------------

void ParticleField::widenParticleBounds(const Math::Point3T<float>& position) const
{
    const Math::Point3T<double> point = toDouble(position);
    widen(m_particleBounds, point, point);
}

const Math::BoundingBoxT<double>& ParticleField::GetParticleBounds() const
{
    // Held during the whole scan, so that threads asking at the same time wait for one computation
    // rather than each filling the box.
    std::lock_guard lock(m_boundsMutex);
    if (m_particleBoundsStale)
    {
        // The full scan fetches every snapshot and is needed only after the box was given up.
        // Particles added through addParticle widen the existing box instead.
        m_particleBoundsStale = false;
        m_particleBounds = Math::BoundingBoxT<double>();
        for (unsigned int raw = 0; raw < snapshotCount(); ++raw)
        {
            const ParticleSnapshot& snapshot = m_memory.GetSnapshot(raw);
            for (const Particle& particle : snapshot.GetParticles())
                widenParticleBounds(particle.GetPosition());
        }
    }
    return m_particleBounds;
}

// Nothing is cached, so each call goes through all particles of all snapshots. Without any
// particle the start values come back, with the minimum larger than the maximum, and callers can
// recognise the empty case by that.
std::pair<double, double> ParticleField::GetIntensityBounds() const
{
    std::lock_guard lock(m_intensityMutex);
    double minimum = std::numeric_limits<double>::max();
    double maximum = -std::numeric_limits<double>::max();
    for (unsigned int raw = 0; raw < snapshotCount(); ++raw)
    {
        for (const Particle& particle : m_memory.GetSnapshot(raw).GetParticles())
        {
            minimum = std::min(minimum, static_cast<double>(particle.GetIntensity()));
            maximum = std::max(maximum, static_cast<double>(particle.GetIntensity()));
        }
    }
    return {minimum, maximum};
}

bool ParticleField::is3D() const
{
    // A measurement volume that has been set decides alone. Otherwise the particle box is used,
    // which may start a full scan; particles lying in one z plane have depth 0 and count as not
    // 3D.
    const Math::BoundingBoxT<double>& bounds =
        m_measurementVolumeBounds.IsEmpty() ? GetParticleBounds() : m_measurementVolumeBounds;
    return bounds.GetDepth() > 0.0;
}

Math::Vector3T<double> ParticleField::getScaleFactorMeter() const
{
    // Each axis factor is divided by 1000, so 25 comes back as 0.025.
    return Math::Vector3T<double>(m_scaleX.getFactor() / 1000.0, m_scaleY.getFactor() / 1000.0,
                                  m_scaleZ.getFactor() / 1000.0);
}

// Scalars, attributes, identity ---------------------------------------------------------

std::optional<unsigned int> ParticleField::getScalarIndex(const QString& name) const
{
    // With duplicate names the lowest index wins, matching GetScalarInformation, which also keeps
    // the first entry of a name.
    const auto found = std::find(m_scalarNames.begin(), m_scalarNames.end(), name);
    if (found == m_scalarNames.end())
        return std::nullopt;
    return static_cast<unsigned int>(found - m_scalarNames.begin());
}

bool ParticleField::hasDiameterInformation() const
{
    return getScalarIndex(Constants::ParticleField::DiameterID).has_value();
}

// Unnamed scalars and repeated names are left out, so a position in the result is not a scalar
// index; getScalarIndex gives that for a name. Of two scalars with the same name the scale of the
// first is reported.
std::vector<ParticleField::ScalarInformation> ParticleField::GetScalarInformation() const
{
    std::vector<ScalarInformation> result;
    for (std::size_t s = 0; s < m_scalarNames.size() && s < m_scalarScales.size(); ++s)
    {
        const QString& name = m_scalarNames[s];
        const bool known = std::any_of(result.begin(), result.end(),
                                       [&name](const ScalarInformation& entry) { return entry.name == name; });
        if (!name.isEmpty() && !known)
            result.push_back({name, m_scalarScales[s]});
    }
    return result;
}

GlobalAndFrameAttributes ParticleField::getAllAttributes() const
{
    GlobalAndFrameAttributes attributes;
    attributes.globalAttributes = m_attributes;
    attributes.frameAttributes = m_blockAttributes;
    return attributes;
}

GlobalAndFrameAttributes ParticleField::getAllAttributes(unsigned int blockIndex) const
{
    RTE_VERIFY(blockIndex < m_blockAttributes.size(), QStringLiteral("Block index out of range."));
    GlobalAndFrameAttributes attributes;
    attributes.globalAttributes = m_attributes;
    // The chosen block's attributes end up at position 0 of frameAttributes, not at blockIndex as
    // in the variant for the whole field.
    attributes.frameAttributes.push_back(m_blockAttributes[blockIndex]);
    return attributes;
}

std::unique_ptr<Variant> ParticleField::createCopy() const
{
    RTE_THROW(RTE::InvalidRequest, QStringLiteral("ParticleField does not support creating copies."));
}

// Tracks ------------------------------------------------------------------------------

const ParticleTrack& ParticleField::trackAt(unsigned long long trackID) const
{
    // A track id is the position in m_tracks. Erasing or reordering entries would therefore break
    // the ids stored in the particles.
    RTE_ASSERT(trackID < m_tracks.size());
    return m_tracks[trackID];
}

ParticleTrack& ParticleField::checkedTrack(unsigned long long trackId)
{
    RTE_VERIFY(trackId < m_tracks.size(), QStringLiteral("Invalid track ID"));
    return m_tracks[trackId];
}

// Common last step of all methods that add a particle. It stores the particle, marks the snapshot
// as modified and widens the box, but leaves tracks and the links of neighbouring particles to the
// caller.
unsigned int ParticleField::addParticle(unsigned int raw, const Particle& particle, const std::vector<float>& scalars,
                                        std::shared_ptr<I_ParticleShape> shape)
{
    ParticleSnapshot& snapshot = m_memory.GetSnapshot(raw);
    snapshot.AddParticle(particle, scalars, std::move(shape));
    m_memory.MarkSnapshotModified(raw);
    widenParticleBounds(particle.GetPosition());
    // The particle was added at the end, so its index is the new count minus one. Callers store
    // this value in tracks and links.
    return snapshot.GetParticleCount() - 1;
}

// Sets one direction of a connection only; the other direction belongs to the particle in the
// neighbouring snapshot and has to be set separately. The snapshot is fetched here by its raw
// index, so callers need not keep a reference to it.
void ParticleField::link(unsigned int raw, unsigned int particleIndex, bool next, unsigned int target)
{
    Particle& particle = m_memory.GetSnapshot(raw).GetParticle(particleIndex);
    if (next)
        particle.SetNextParticleIndex(target);
    else
        particle.SetPreviousParticleIndex(target);
    m_memory.MarkSnapshotModified(raw);
}

unsigned long long ParticleField::CreateTrack(unsigned int blockIndex, unsigned int indexInBlock)
{
    const unsigned int raw = rawIndex(blockIndex, indexInBlock);
    std::lock_guard lock(m_trackMutex);
    // Size and insertion must happen under one lock, or two callers could obtain the same id.
    const unsigned long long id = m_tracks.size();
    // The track starts without particles, but its first snapshot is fixed already and decides
    // where the first append or prepend goes. Growing the vector may move the tracks, so
    // references obtained earlier from GetTrack or a track list must not be used afterwards.
    m_tracks.emplace_back(id, raw, blockIndex, 0, blockIndex);
    return id;
}

unsigned int ParticleField::AppendParticleToTrack(unsigned long long trackId, const Particle& particle,
                                                  const std::vector<float>& scalars,
                                                  std::shared_ptr<I_ParticleShape> shape)
{
    ParticleTrack& track = checkedTrack(trackId);
    const unsigned int count = track.GetNumberOfParticles();
    // An empty track takes its first particle at the snapshot it was created for; otherwise the
    // one after the last is used, so a track ending at raw 4 continues at raw 5. The sum is formed
    // in 64 bits so that adding 1 cannot wrap past the range test.
    const unsigned long long target =
        count == 0 ? track.GetFirstSnapshotIndex() : static_cast<unsigned long long>(track.GetLastSnapshotIndex()) + 1;
    RTE_VERIFY(target < snapshotCount(), QStringLiteral("Snapshot index out of range"));
    const unsigned int raw = static_cast<unsigned int>(target);
    // The last entry may not be known yet (tracks rebuilt from stored records).
    const unsigned int previous =
        count == 0 ? Particle::InvalidParticleIndex : GetParticleIndexInSnapshotForTrack(track, count - 1);

    // The caller's particle is const and may come from elsewhere, so a copy receives the track id
    // and the link back to the predecessor.
    Particle stored(particle);
    stored.SetTrackId(trackId);
    if (count != 0)
        stored.SetPreviousParticleIndex(previous);
    const unsigned int k = addParticle(raw, stored, scalars, std::move(shape));
    track.AppendIndexForNextSnapshot(k, raw / m_snapshotsPerBlockCount);
    // The forward link can be set only now, because k is not known before the particle has been
    // stored.
    if (count != 0)
        link(raw - 1, previous, true, k);
    // This is the position within the track, not the index within the snapshot that
    // AppendParticleToSnapshot returns.
    return track.GetNumberOfParticles() - 1;
}

unsigned int ParticleField::AppendParticleToTrack(unsigned long long trackId, float x, float y, float z,
                                                  float intensity, const std::vector<float>& scalars,
                                                  std::shared_ptr<I_ParticleShape> shape)
{
    return AppendParticleToTrack(trackId, Particle(Math::Point3T<float>(x, y, z), intensity), scalars,
                                 std::move(shape));
}

void ParticleField::PrependParticleToTrack(unsigned long long trackId, const Particle& particle,
                                           const std::vector<float>& scalars, std::shared_ptr<I_ParticleShape> shape)
{
    ParticleTrack& track = checkedTrack(trackId);
    const bool hasEntries = track.GetNumberOfParticles() != 0;
    // A track at raw 0 with entries wraps below 0 and fails the test.
    const unsigned int raw = hasEntries ? track.GetFirstSnapshotIndex() - 1 : track.GetFirstSnapshotIndex();
    RTE_VERIFY(raw < snapshotCount(), QStringLiteral("Snapshot index out of range"));
    // Resolved before the track is changed, because afterwards position 0 belongs to the new
    // particle.
    const unsigned int next =
        hasEntries ? GetParticleIndexInSnapshotForTrack(track, 0) : Particle::InvalidParticleIndex;

    Particle stored(particle);
    stored.SetTrackId(trackId);
    if (hasEntries)
        stored.SetNextParticleIndex(next);
    const unsigned int k = addParticle(raw, stored, scalars, std::move(shape));
    track.PrependIndexForPrecedingSnapshot(k, raw / m_snapshotsPerBlockCount);
    // The former first particle sits one snapshot later and now points back to the new one. For a
    // track starting at raw 5, the new particle goes to raw 4 and the link is set at raw 5.
    if (hasEntries)
        link(raw + 1, next, false, k);
}

void ParticleField::PrependParticleToTrack(unsigned long long trackId, float x, float y, float z, float intensity,
                                           const std::vector<float>& scalars, std::shared_ptr<I_ParticleShape> shape)
{
    PrependParticleToTrack(trackId, Particle(Math::Point3T<float>(x, y, z), intensity), scalars, std::move(shape));
}

// Whatever track id the passed particle carries is overwritten, so it starts untracked. The
// returned index is the one AppendParticleToParticle expects as particleIndex when the particle is
// to be continued.
unsigned int ParticleField::AppendParticleToSnapshot(unsigned int blockIndex, unsigned int indexInBlock,
                                                     const Particle& particle, const std::vector<float>& scalars,
                                                     std::shared_ptr<I_ParticleShape> shape)
{
    const unsigned int raw = rawIndex(blockIndex, indexInBlock);
    RTE_VERIFY(raw < snapshotCount(), QStringLiteral("Invalid snapshot index"));
    Particle stored(particle);
    stored.SetTrackId(Particle::InvalidTrackId);
    return addParticle(raw, stored, scalars, std::move(shape));
}

unsigned int ParticleField::AppendParticleToParticle(unsigned int blockIndex, unsigned int indexInBlock,
                                                     unsigned int particleIndex, const Particle& particle,
                                                     const std::vector<float>& scalars,
                                                     std::shared_ptr<I_ParticleShape> shape)
{
    const unsigned int raw = rawIndex(blockIndex, indexInBlock);
    // The continuation goes into the next raw snapshot, which may belong to the next block, so
    // only the very last snapshot of the field is excluded.
    RTE_VERIFY(static_cast<unsigned long long>(raw) + 1 < snapshotCount(),
               QStringLiteral("Can't append particle to last snapshot in last block"));
    {
        // All conditions are tested before anything is changed, so a refused call leaves particles
        // and tracks as they were. The extra scope ends the references before another snapshot is
        // fetched.
        const ParticleSnapshot& source = m_memory.GetSnapshot(raw);
        RTE_VERIFY(particleIndex < source.GetParticleCount(), QStringLiteral("Invalid particle index"));
        const Particle& predecessor = source.GetParticle(particleIndex);
        RTE_VERIFY(predecessor.GetNextParticleIndex() == Particle::InvalidParticleIndex,
                   QStringLiteral("Particle is already connected in a track"));
        const unsigned long long trackId = predecessor.GetTrackId();
        RTE_VERIFY(trackId == Particle::InvalidTrackId || trackId < m_tracks.size(),
                   QStringLiteral("Invalid track ID"));
    }
    // Kept loaded while the next snapshot is fetched: its particle gets the link.
    m_memory.MarkSnapshotModified(raw);

    // Only the back link is set here. The track id follows at the end, since the track may not
    // exist yet.
    Particle stored(particle);
    stored.SetPreviousParticleIndex(particleIndex);
    const unsigned int k = addParticle(raw + 1, stored, scalars, std::move(shape));

    // Fetched again by index after the other snapshot was accessed, rather than relying on the
    // reference used for the tests.
    Particle& predecessor = m_memory.GetSnapshot(raw).GetParticle(particleIndex);
    predecessor.SetNextParticleIndex(k);
    unsigned long long trackId = predecessor.GetTrackId();
    // An untracked predecessor becomes the first entry of a new track. With 4 snapshots per block
    // and particle 7 at raw 3, the track starts in block 0 at index 3 with entry 7, and the new
    // particle follows at raw 4 in block 1.
    if (trackId == Particle::InvalidTrackId)
    {
        trackId = CreateTrack(raw / m_snapshotsPerBlockCount, raw % m_snapshotsPerBlockCount);
        predecessor.SetTrackId(trackId);
        // The block of this first entry was already given to CreateTrack, hence NoBlock.
        m_tracks[trackId].AppendIndexForNextSnapshot(particleIndex, ParticleTrack::NoBlock);
    }
    m_memory.MarkSnapshotModified(raw);
    m_tracks[trackId].AppendIndexForNextSnapshot(k, (raw + 1) / m_snapshotsPerBlockCount);
    m_memory.GetSnapshot(raw + 1).GetParticle(k).SetTrackId(trackId);
    return k;
}

// The particles go into consecutive snapshots beginning at the given one. If the list is longer
// than the snapshots left, the append that no longer fits throws, and the track remains with the
// particles added so far. An empty list yields an empty track.
unsigned long long ParticleField::CreateTrackFromParticleList(const std::vector<Particle>& particles,
                                                              unsigned int blockIndex, unsigned int indexInBlock)
{
    const unsigned long long id = CreateTrack(blockIndex, indexInBlock);
    for (const Particle& particle : particles)
        AppendParticleToTrack(id, particle);
    return id;
}

void ParticleField::SetTrack(unsigned long long trackId, unsigned int firstSnapshot,
                             const std::vector<unsigned int>& particleIndices)
{
    // An id beyond the end fills the gap with default tracks, so ids may arrive in any order.
    if (trackId >= m_tracks.size())
        m_tracks.resize(trackId + 1);
    const unsigned int count = static_cast<unsigned int>(particleIndices.size());
    const unsigned int firstBlock = firstSnapshot / m_snapshotsPerBlockCount;
    // A track of 6 particles from raw 3 ends at raw 8, which is block 2 with 4 snapshots per
    // block. The empty track is handled apart because count - 1 would wrap.
    const unsigned int lastBlock = count == 0 ? firstBlock : (firstSnapshot + count - 1) / m_snapshotsPerBlockCount;
    ParticleTrack track(trackId, firstSnapshot, firstBlock, count, lastBlock);
    // Only the track's own list is written. Track ids and links in the particles are not touched
    // here, so they must already agree with these indices.
    for (unsigned int i = 0; i < count; ++i)
        track.SetSnapshotIndexOfParticle(i, particleIndices[i]);
    m_tracks[trackId] = std::move(track);
}

void ParticleField::SetTrackInfo(const std::vector<ParticleTrackInfo>& infos, const RTE::I_ActivityControl& control)
{
    // Records come from files: nothing may reach beyond the snapshots.
    for (const ParticleTrackInfo& info : infos)
    {
        // All records are tested before the first track is built, so one bad record leaves the
        // present tracks in place. The sum is taken in 64 bits to keep it from wrapping; with 15
        // snapshots, a start of 10 and 5 particles just fits.
        RTE_VERIFY(info.firstSnapshotIndex < snapshotCount() &&
                       static_cast<unsigned long long>(info.firstSnapshotIndex) + info.particleCount <= snapshotCount(),
                   QStringLiteral("Invalid track info"));
    }
    std::lock_guard lock(m_trackMutex);
    // Built in place in one allocation; a cancelled build leaves default tracks after
    // the ones it made.
    std::vector<ParticleTrack> tracks;
    tracks.reserve(infos.size());
    for (std::size_t i = 0; i < infos.size(); ++i)
    {
        if (control.isCanceled())
            break;
        const ParticleTrackInfo& info = infos[i];
        const unsigned int first = info.firstSnapshotIndex;
        const unsigned int count = info.particleCount;
        const unsigned int firstBlock = first / m_snapshotsPerBlockCount;
        const unsigned int lastBlock = count == 0 ? firstBlock : (first + count - 1) / m_snapshotsPerBlockCount;
        // A record knows only the particle index at position 0. The remaining positions stay open
        // until GetParticleIndexInSnapshotForTrack follows the links of the stored particles.
        tracks.emplace_back(i, first, firstBlock, count, lastBlock)
            .SetSnapshotIndexOfParticle(0, info.firstParticleIndex);
    }
    // Brings the list to full length after a cancelled build, so that each record's id still has
    // an entry. After a complete build it changes nothing.
    tracks.resize(infos.size());
    m_tracks.swap(tracks);
}

// Counterpart of SetTrackInfo, with the records in order of track id. Storing the first particle
// index is enough, as the rest of the chain is contained in the particles' next links.
std::vector<ParticleTrackInfo> ParticleField::GetTrackInfo() const
{
    std::vector<ParticleTrackInfo> infos;
    infos.reserve(m_tracks.size());
    for (const ParticleTrack& track : m_tracks)
        infos.push_back({track.GetFirstSnapshotIndex(), track.GetParticleIndex(0), track.GetNumberOfParticles()});
    return infos;
}

const ParticleTrack& ParticleField::GetTrack(unsigned long long trackId) const
{
    return trackAt(trackId);
}

const ParticleTrack& ParticleField::GetTrackForParticle(unsigned int blockIndex, unsigned int indexInBlock,
                                                        unsigned int particleIndex) const
{
    const ParticleSnapshot& snapshot = m_memory.GetSnapshot(rawIndex(blockIndex, indexInBlock));
    RTE_VERIFY(particleIndex < snapshot.GetParticleCount(), QStringLiteral("Invalid particle index"));
    const unsigned long long trackId = snapshot.GetParticle(particleIndex).GetTrackId();
    // An untracked particle is a normal case and gets the shared empty track, recognisable by its
    // invalid id. An id without an entry in m_tracks, on the other hand, is an error.
    if (trackId == Particle::InvalidTrackId)
        return m_noTrack;
    RTE_VERIFY(trackId < m_tracks.size(), QStringLiteral("Invalid track ID"));
    return m_tracks[trackId];
}

// Returns the stored index if there is one; otherwise it finds the nearest known position, follows
// the particle links from there to i and records each index on the way. Later queries for the same
// stretch are then answered directly. The indices are written although the track is const, so they
// act as a cache.
unsigned int ParticleField::GetParticleIndexInSnapshotForTrack(const ParticleTrack& track, unsigned int i) const
{
    unsigned int index = track.GetParticleIndex(i);
    if (index != Particle::InvalidParticleIndex)
        return index;
    const unsigned int count = track.GetNumberOfParticles();
    unsigned int anchor = 0;
    bool found = false;
    // Searches outwards from i, one step further on both sides each time, and prefers the earlier
    // position when both are equally near. The 64-bit distance keeps i + d from wrapping.
    for (unsigned long long d = 1; !found; ++d)
    {
        const bool before = d <= i;
        const bool after = i + d < count;
        // Once neither side has a position left, no index in the track is known and there is no
        // particle to start from.
        RTE_VERIFY(before || after, QStringLiteral("Incomplete track info"));
        if (before && track.GetParticleIndex(static_cast<unsigned int>(i - d)) != Particle::InvalidParticleIndex)
        {
            anchor = static_cast<unsigned int>(i - d);
            found = true;
        }
        else if (after && track.GetParticleIndex(static_cast<unsigned int>(i + d)) != Particle::InvalidParticleIndex)
        {
            anchor = static_cast<unsigned int>(i + d);
            found = true;
        }
    }
    const unsigned long long first = track.GetFirstSnapshotIndex();
    index = track.GetParticleIndex(anchor);
    // Runs only when the anchor lies before i. With anchor 2 and i = 5, the next links of the
    // particles at positions 2, 3 and 4 supply the indices for 3, 4 and 5.
    for (unsigned int p = anchor + 1; anchor < i && p <= i; ++p)
    {
        index = checkedSnapshot(first + p - 1).GetParticle(index).GetNextParticleIndex();
        track.SetSnapshotIndexOfParticle(p, index);
    }
    // The reverse direction, for an anchor behind i. With anchor 6 and i = 4, the previous links
    // at positions 6 and 5 supply the indices for 5 and 4.
    for (unsigned int p = anchor; anchor > i && p > i; --p)
    {
        index = checkedSnapshot(first + p).GetParticle(index).GetPreviousParticleIndex();
        track.SetSnapshotIndexOfParticle(p - 1, index);
    }
    return index;
}

Particle ParticleField::GetParticle(unsigned long long trackId, unsigned int i) const
{
    return GetParticle(trackAt(trackId), i);
}

Particle ParticleField::GetParticle(const ParticleTrack& track, unsigned int i) const
{
    // The position is tested against the field before any links are followed.
    const unsigned int raw = checkedRaw(static_cast<unsigned long long>(track.GetFirstSnapshotIndex()) + i);
    // Resolving the index may fetch other snapshots along the track, so the wanted snapshot is
    // fetched only afterwards.
    const unsigned int index = GetParticleIndexInSnapshotForTrack(track, i);
    return m_memory.GetSnapshot(raw).GetParticle(index);
}

Particle ParticleField::GetParticle(unsigned int blockIndex, unsigned int indexInBlock,
                                    unsigned int particleIndex) const
{
    const unsigned int rawSnapshotIndex = rawIndex(blockIndex, indexInBlock);
    RTE_ASSERT(particleIndex < m_memory.GetSnapshot(rawSnapshotIndex).size());
    return m_memory.GetSnapshot(rawSnapshotIndex).GetParticle(particleIndex);
}

std::vector<Particle> ParticleField::GetParticles(unsigned long long trackId) const
{
    return GetParticles(trackAt(trackId));
}

std::vector<Particle> ParticleField::GetParticles(const ParticleTrack& track) const
{
    std::vector<Particle> particles;
    // A position within the track, not a raw index: snapshots 3 to 6 give 3, hence the four
    // positions 0 to 3. The 1ULL below keeps the size from wrapping.
    const unsigned int last = track.GetLastSnapshotIndex() - track.GetFirstSnapshotIndex();
    particles.reserve(last + 1ULL);
    for (unsigned int i = 0; i <= last; ++i)
        particles.push_back(GetParticle(track, i));
    return particles;
}

std::vector<Particle> ParticleField::GetParticles(unsigned long long trackId, unsigned int firstBlock,
                                                  unsigned int lastBlock, unsigned int firstIndexInBlock,
                                                  unsigned int lastIndexInBlock) const
{
    return GetParticles(trackAt(trackId), firstBlock, lastBlock, firstIndexInBlock, lastIndexInBlock);
}

std::vector<Particle> ParticleField::GetParticles(const ParticleTrack& track, unsigned int firstBlock,
                                                  unsigned int lastBlock, unsigned int firstIndexInBlock,
                                                  unsigned int lastIndexInBlock) const
{
    // Intersects the track with the requested range. A track over raw 3 to 8 and a range of 5 to
    // 20 leave raw 5 to 8, which are positions 2 to 5; without an overlap start exceeds end and
    // the result is empty.
    const auto [rangeStart, rangeEnd] = snapshotRange(firstBlock, lastBlock, firstIndexInBlock, lastIndexInBlock);
    const unsigned int first = track.GetFirstSnapshotIndex();
    const unsigned int start = std::max(first, rangeStart);
    const unsigned int end = std::min(track.GetLastSnapshotIndex(), rangeEnd);
    std::vector<Particle> particles;
    // The counter is wider than the limit, so the loop also ends if end is the largest unsigned
    // value. The other raw loops over such ranges do the same.
    for (unsigned long long raw = start; raw <= end; ++raw)
        particles.push_back(GetParticle(track, static_cast<unsigned int>(raw - first)));
    return particles;
}

std::vector<Particle> ParticleField::GetParticles(const TrackList& tracks) const
{
    std::vector<Particle> particles;
    particles.reserve(tracks.size());
    // Only the first entry of each track is read, and its index is taken as stored without
    // following links. That fits the one-particle tracks from GetIPRTracksFromBlockRange, whose
    // index is set on creation.
    for (const ParticleTrack& track : tracks)
        particles.push_back(checkedSnapshot(track.GetFirstSnapshotIndex()).GetParticle(track.GetParticleIndex(0)));
    return particles;
}

std::vector<Particle> ParticleField::GetParticles(unsigned int firstBlock, unsigned int lastBlock,
                                                  unsigned int firstIndexInBlock, unsigned int lastIndexInBlock) const
{
    const auto [start, end] = snapshotRange(firstBlock, lastBlock, firstIndexInBlock, lastIndexInBlock);
    std::vector<Particle> particles;
    for (unsigned long long raw = start; raw <= end; ++raw)
    {
        const ParticleVector& snapshot = m_memory.GetSnapshot(static_cast<unsigned int>(raw)).GetParticles();
        particles.insert(particles.end(), snapshot.begin(), snapshot.end());
    }
    return particles;
}

void ParticleField::checkScalarIndex(unsigned int scalarIndex) const
{
    RTE_VERIFY(scalarIndex < m_scalarScales.size(), QStringLiteral("Scalar index out of range."));
}

float ParticleField::GetParticleScalar(const ParticleTrack& track, unsigned int i, unsigned int scalarIndex) const
{
    const unsigned int raw = checkedRaw(static_cast<unsigned long long>(track.GetFirstSnapshotIndex()) + i);
    // The scalar is activated before its value is read. The value comes back as stored, whereas
    // the GetParticleScalars methods apply the scale of the scalar.
    m_memory.ActivateMemoryForScalar(scalarIndex);
    const unsigned int index = GetParticleIndexInSnapshotForTrack(track, i);
    return m_memory.GetSnapshot(raw).GetScalar(index, scalarIndex);
}

float ParticleField::GetParticleScalar(unsigned int blockIndex, unsigned int indexInBlock, unsigned int particleIndex,
                                       unsigned int scalarIndex) const
{
    const unsigned int rawSnapshotIndex = rawIndex(blockIndex, indexInBlock);
    RTE_ASSERT(particleIndex < m_memory.GetSnapshot(rawSnapshotIndex).size());
    m_memory.ActivateMemoryForScalar(scalarIndex);
    return m_memory.GetSnapshot(rawSnapshotIndex).GetScalar(particleIndex, scalarIndex);
}

// Values are scaled and come in the same order as the particles from GetParticles for the same
// range, so equal positions in both results belong to the same particle.
std::vector<float> ParticleField::GetParticleScalars(unsigned int scalarIndex, unsigned int firstBlock,
                                                     unsigned int lastBlock, unsigned int firstIndexInBlock,
                                                     unsigned int lastIndexInBlock) const
{
    checkScalarIndex(scalarIndex);
    const auto [start, end] = snapshotRange(firstBlock, lastBlock, firstIndexInBlock, lastIndexInBlock);
    const Hn::LinearScale& scale = m_scalarScales[scalarIndex];
    std::vector<float> values;
    for (unsigned long long raw = start; raw <= end; ++raw)
    {
        const ParticleSnapshot& snapshot = m_memory.GetSnapshot(static_cast<unsigned int>(raw));
        for (unsigned int p = 0; p < snapshot.GetParticleCount(); ++p)
            values.push_back(scaled(scale, snapshot.GetScalar(p, scalarIndex)));
    }
    return values;
}

// One scaled value per track, in the order of the list, and thus parallel to the particles
// GetParticles returns for the same list.
std::vector<float> ParticleField::GetParticleScalarsForIPR(unsigned int scalarIndex, const TrackList& tracks) const
{
    checkScalarIndex(scalarIndex);
    const Hn::LinearScale& scale = m_scalarScales[scalarIndex];
    std::vector<float> values;
    values.reserve(tracks.size());
    for (const ParticleTrack& track : tracks)
        values.push_back(scaled(
            scale, checkedSnapshot(track.GetFirstSnapshotIndex()).GetScalar(track.GetParticleIndex(0), scalarIndex)));
    return values;
}

std::vector<float> ParticleField::GetParticleScalars(const ParticleTrack& track, unsigned int scalarIndex,
                                                     unsigned int firstBlock, unsigned int lastBlock) const
{
    checkScalarIndex(scalarIndex);
    const auto [rangeStart, rangeEnd] = snapshotRange(firstBlock, lastBlock, 0, 0);
    const unsigned int first = track.GetFirstSnapshotIndex();
    const unsigned int start = std::max(first, rangeStart);
    const unsigned int end = std::min(track.GetLastSnapshotIndex(), rangeEnd);
    const Hn::LinearScale& scale = m_scalarScales[scalarIndex];
    std::vector<float> values;
    for (unsigned long long raw = start; raw <= end; ++raw)
    {
        // The distance from the track's first snapshot is the position in the track, which is then
        // turned into the particle index of that snapshot.
        const unsigned int index = GetParticleIndexInSnapshotForTrack(track, static_cast<unsigned int>(raw - first));
        values.push_back(scaled(scale, checkedSnapshot(raw).GetScalar(index, scalarIndex)));
    }
    return values;
}

// The range is one continuous stretch: the first index applies to the first block only and the
// last index to the last block only. With 4 snapshots per block, blocks 1 to 2 with indices 2 and
// 1 give raw 6 to 9. Nothing is clamped, so all four values must be valid.
std::pair<unsigned int, unsigned int> ParticleField::snapshotRange(unsigned int firstBlock, unsigned int lastBlock,
                                                                   unsigned int firstIndexInBlock,
                                                                   unsigned int lastIndexInBlock) const
{
    return {rawIndex(firstBlock, firstIndexInBlock), rawIndex(lastBlock, lastIndexInBlock)};
}

std::pair<unsigned int, unsigned int> ParticleField::clampedSnapshotRange(unsigned int firstBlock,
                                                                          unsigned int lastBlock,
                                                                          unsigned int firstIndexInBlock,
                                                                          unsigned int lastIndexInBlock) const
{
    const unsigned int spb = m_snapshotsPerBlockCount;
    // The index is limited to the block, but firstBlock is not and must exist, as rawIndex tests
    // it.
    const unsigned int start = rawIndex(firstBlock, std::min(firstIndexInBlock, spb - 1));
    // The end is first raised to at least the start values and then cut to the field, so it never
    // lies before start and a large value means "up to the end". With 3 blocks of 4, blocks 1 to
    // 99 and indices 0 to 99 give raw 4 to 11. A last index below the first is replaced by the
    // first, even in a later block.
    const unsigned int end = std::min(std::max(firstBlock, lastBlock), m_blockCount - 1) * spb +
                             std::min(std::max(firstIndexInBlock, lastIndexInBlock), spb - 1);
    return {start, end};
}

ParticleField::TrackList ParticleField::GetTracksFromBlockRange(unsigned int firstBlock, unsigned int lastBlock,
                                                                unsigned int firstIndexInBlock,
                                                                unsigned int lastIndexInBlock, bool onlyStartingInRange,
                                                                bool onlyEndingInRange) const
{
    const auto [start, end] = clampedSnapshotRange(firstBlock, lastBlock, firstIndexInBlock, lastIndexInBlock);
    TrackList tracks;
    for (unsigned int raw = start; raw <= end; ++raw)
    {
        const ParticleSnapshot& snapshot = m_memory.GetSnapshot(raw);
        for (const Particle& particle : snapshot.GetParticles())
        {
            const unsigned long long id = particle.GetTrackId();
            // A particle whose id has no entry in m_tracks contributes nothing to the result.
            if (id >= m_tracks.size())
                continue;
            const ParticleTrack& track = m_tracks[id];
            // Lets each track appear once. The start snapshot yields the tracks already running
            // there, and later ones only those that begin in them. For raw 4 to 8, a track from 2
            // to 6 is found at 4 and one from 5 to 7 at 5, but not again at 6.
            if (raw > start && track.GetFirstSnapshotIndex() != raw)
                continue;
            // Only tracks found in the start snapshot can be dropped here, since those found later
            // begin inside the range.
            if (onlyStartingInRange && track.GetFirstSnapshotIndex() < start)
                continue;
            if (onlyEndingInRange && track.GetLastSnapshotIndex() > end)
                continue;
            tracks.push_back(std::cref(track));
        }
    }
    return tracks;
}

ParticleField::TrackList ParticleField::GetIPRTracksFromBlockRange(unsigned int firstBlock, unsigned int lastBlock,
                                                                   unsigned int firstIndexInBlock,
                                                                   unsigned int lastIndexInBlock) const
{
    const auto [start, end] = clampedSnapshotRange(firstBlock, lastBlock, firstIndexInBlock, lastIndexInBlock);
    // The returned list refers to entries of this member, so the next call invalidates lists
    // handed out before.
    m_iprTracks.clear();
    for (unsigned int raw = start; raw <= end; ++raw)
    {
        const unsigned int count = m_memory.GetSnapshot(raw).GetParticleCount();
        for (unsigned int j = 0; j < count; ++j)
        {
            // Every particle gets a temporary track of its own with one entry, whether or not it
            // belongs to a real track. The id is 0 for all of them and must not be used to look up
            // a track.
            ParticleTrack track(0, raw, firstBlock, 1, firstBlock);
            track.SetSnapshotIndexOfParticle(0, j);
            m_iprTracks.push_back(std::move(track));
        }
    }
    // The references are formed only after the last insertion, so growth of m_iprTracks during the
    // loop cannot affect them.
    return TrackList(m_iprTracks.begin(), m_iprTracks.end());
}
} // namespace DataObjects
