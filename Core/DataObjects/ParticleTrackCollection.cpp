/*
 * Gathers tracks with their per-particle values and answers which scalar range covers a central
 * share of them. AddTrack widens the running minimum and maximum and drops the histogram, which
 * GetScalarRangeWithHistogram builds again when it next needs it. An empty histogram vector
 * therefore means "not built", while a built one with a count of 0 means there are no finite
 * values. Because const calls can fill this cache, concurrent readers need a lock of their own. A
 * second small class holds plain values of one track and finds their range.
 */
#include "Core/DataObjects/ParticleTrackCollection.h"

#include "Core/DataObjects/ParticleField.h"

#include "Core/Common/Exception.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace DataObjects
{
namespace
{
constexpr unsigned int BinCount = 512;
constexpr float LargestFloat = std::numeric_limits<float>::max();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// False for NaN as well as for both infinities, since a comparison with NaN is false.
bool isFinite(float value)
{
    return std::fabs(value) <= LargestFloat;
}

RTE::RangeT<float> ordered(float a, float b)
{
    return a <= b ? RTE::RangeT<float>(a, b) : RTE::RangeT<float>(b, a);
}
} // namespace

// The later initializers read through m_field, so it has to stay the first member declared. The
// scalar range starts crossed, minimum above maximum, so that the first finite value replaces both
// ends.
ParticleTrackCollection::ParticleTrackCollection(std::shared_ptr<const ParticleField> field,
                                                 const QString& scalarAlgorithmIdentifier, bool hasTracks)
    : m_field(RTE_NOT_NULL(std::move(field))), m_scalarMinimum(LargestFloat), m_scalarMaximum(-LargestFloat),
      m_hasTracks(hasTracks), m_hasDiameterInformation(m_field->hasDiameterInformation()),
      m_snapshotsPerBlock(m_field->SnapshotsPerBlockCount()), m_scaleX(m_field->m_scaleX), m_scaleY(m_field->m_scaleY),
      m_scaleZ(m_field->m_scaleZ), m_scaleI(m_field->m_scaleI), m_scalarAlgorithmIdentifier(scalarAlgorithmIdentifier)
{
}

void ParticleTrackCollection::AddTrack(unsigned long long trackId, std::vector<Particle>&& particles,
                                       std::vector<float>&& scalars, std::vector<float>&& diameters,
                                       std::vector<Math::Vector3T<double>> filteredPositions,
                                       unsigned int headParticleIndex)
{
    // Runs before the test for empty particles, so the scalars of a track that gets no entry still
    // count toward the range.
    for (const float value : scalars)
    {
        if (!isFinite(value))
            continue;
        m_scalarMinimum = std::min(m_scalarMinimum, value);
        m_scalarMaximum = std::max(m_scalarMaximum, value);
    }
    // The bins are laid out from the minimum and the width, so a changed range makes the old
    // counts useless.
    m_histogram.clear();
    if (particles.empty())
        return;
    // Halved in place in the caller's moved vector, which then becomes the radii: 4.0 is stored as
    // 2.0.
    for (float& diameter : diameters)
        diameter *= 0.5f;
    m_entries.push_back({trackId, std::move(particles), std::move(scalars), std::move(diameters),
                         std::move(filteredPositions), headParticleIndex});
}

const ParticleTrackCollection::TrackEntry& ParticleTrackCollection::entry(unsigned long long index) const
{
    RTE_ASSERT(index < TrackCount());
    return m_entries[index];
}

unsigned long long ParticleTrackCollection::GetTrackID(unsigned long long index) const
{
    return entry(index).trackId;
}

const std::vector<Particle>& ParticleTrackCollection::GetParticlesForTrack(unsigned long long index) const
{
    return entry(index).particles;
}

const std::vector<float>& ParticleTrackCollection::GetScalarsForTrack(unsigned long long index) const
{
    return entry(index).scalars;
}

const std::vector<float>& ParticleTrackCollection::GetRadiiForTrack(unsigned long long index) const
{
    return entry(index).radii;
}

const std::vector<Math::Vector3T<double>>& ParticleTrackCollection::GetFilteredPositionsForTrack(
    unsigned long long index) const
{
    return entry(index).filteredPositions;
}

unsigned long long ParticleTrackCollection::ParticleCountForTrack(unsigned long long index) const
{
    return entry(index).particles.size();
}

unsigned int ParticleTrackCollection::GetHeadParticleIndex(unsigned long long index) const
{
    return entry(index).headParticleIndex;
}

bool ParticleTrackCollection::isTimeResolved() const
{
    return m_field && m_field->isTimeResolved();
}

Math::BoundingBoxT<double> ParticleTrackCollection::GetScaledVolumeBounds() const
{
    const auto map = [this](const Math::Point3T<double>& point) {
        return Math::Point3T<double>(static_cast<float>(m_scaleX.getScaled(point.x)),
                                     static_cast<float>(m_scaleY.getScaled(point.y)),
                                     static_cast<float>(m_scaleZ.getScaled(point.z)));
    };
    return Math::BoundingBoxT<double>(map(m_volumeBounds.GetMin()), map(m_volumeBounds.GetMax()));
}

void ParticleTrackCollection::buildHistogram() const
{
    m_histogram.assign(BinCount, 0);
    // The lower limit keeps the width above zero when all values are equal, as buildHistogram
    // divides by it below. A range of 0 to 512 gives width 1, so 3.7 falls into bin 3 and 512 into
    // bin 511.
    m_binWidth = std::max(1e-5f, (m_scalarMaximum - m_scalarMinimum) * (1.0f / BinCount));
    m_histogramCount = 0;
    for (const TrackEntry& track : m_entries)
    {
        for (const float value : track.scalars)
        {
            if (!isFinite(value))
                continue;
            const float position = (value - m_scalarMinimum) / m_binWidth;
            // Truncated toward zero; the maximum and anything beyond go into the last bin.
            const unsigned int bin = position >= 0.0f && position < static_cast<float>(BinCount)
                                         ? static_cast<unsigned int>(position)
                                         : (position < 0.0f ? 0 : BinCount - 1);
            ++m_histogram[bin];
            ++m_histogramCount;
        }
    }
}

RTE::RangeT<float> ParticleTrackCollection::GetScalarRangeWithHistogram(float percent) const
{
    // Written as a negation so that a NaN percent is caught too.
    if (!(percent > 0.0f))
        return {NaN, NaN};
    // Needs no histogram. While no finite value has been added, ordered turns the crossed start
    // pair into the full float range.
    if (percent >= 100.0f)
        return ordered(m_scalarMinimum, m_scalarMaximum);
    if (m_histogram.empty())
        buildHistogram();
    if (m_histogramCount == 0)
        return {NaN, NaN};
    // Works out to half of the excluded share, as a number of values: 90 percent of 1000 values
    // leaves 5 percent on each side, so cut is 50.
    const float cut = (100.0f - ((100.0f - percent) * 0.5f + percent)) * static_cast<float>(m_histogramCount) / 100.0f;
    int upper = -1;
    unsigned long long sum = 0;
    // The index is signed because the loop ends by going below 0. The scan stops at the first bin
    // from the top where the sum exceeds cut; with cut 50 that is the bin holding the 51st largest
    // value.
    for (int bin = BinCount - 1; bin >= 0; --bin)
    {
        sum += m_histogram[bin];
        if (static_cast<float>(sum) > cut)
        {
            upper = bin;
            break;
        }
    }
    int lower = BinCount;
    sum = 0;
    for (unsigned int bin = 0; bin < BinCount; ++bin)
    {
        sum += m_histogram[bin];
        if (static_cast<float>(sum) > cut)
        {
            lower = static_cast<int>(bin);
            break;
        }
    }
    // The two scans can cross for a tiny percent, hence the ordering. Two values in bins 0 and 511
    // with percent 1e-6 give cut 1, so the lower scan ends at 511 and the upper one at 0.
    return ordered(m_scalarMinimum + static_cast<float>(lower) * m_binWidth,
                   m_scalarMinimum + static_cast<float>(upper) * m_binWidth);
}

void ParticleTrackCollection::Clear()
{
    m_scalarMinimum = LargestFloat;
    m_scalarMaximum = -LargestFloat;
    // The bin width and the count can keep their old values, because an empty histogram forces a
    // rebuild before they are read.
    m_histogram.clear();
    m_entries.clear();
    m_scaleX = Hn::LinearScale(Hn::ScalePreset::X);
    m_scaleY = Hn::LinearScale(Hn::ScalePreset::Y);
    m_scaleZ = Hn::LinearScale(Hn::ScalePreset::Z);
    m_scaleI = Hn::LinearScale(Hn::ScalePreset::I);
    m_scaleScalar = Hn::LinearScale();
}

void ParticleTrackScalars::SetScalar(unsigned int index, float value)
{
    if (index >= scalars.size())
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("Scalar index %1 out of range.").arg(index));
    scalars[index] = value;
}

RTE::RangeT<float> ParticleTrackScalars::GetValueRange() const
{
    float minimum = LargestFloat;
    float maximum = -LargestFloat;
    bool any = false;
    for (const float value : scalars)
    {
        // Only NaN is skipped here; unlike in AddTrack, an infinite value takes part in the range.
        if (std::isnan(value))
            continue;
        minimum = std::min(minimum, value);
        maximum = std::max(maximum, value);
        any = true;
    }
    if (!any)
        return {-LargestFloat, LargestFloat};
    return {minimum, maximum};
}
} // namespace DataObjects
