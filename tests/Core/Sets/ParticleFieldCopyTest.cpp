// Copying ranges of particle fields into new particle-field sets: the plain copy of
// untracked fields, the track rebuild of time series and of multi-pulse fields, progress,
// cancellation and the errors. Every copy is read back from its folder.

#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/ParticleFieldCopy.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"
#include "Core/Common/IndexRange.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleFieldMemoryManager.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <tuple>
#include <vector>

using DataObjects::I_ParticleShape;
using DataObjects::Particle;
using DataObjects::ParticleField;
using DataObjects::ParticleSnapshot;
using SetApi::C_ParticleFieldSet;

namespace
{
constexpr unsigned long long NoTrack = Particle::InvalidTrackId;
constexpr unsigned int NoIndex = Particle::InvalidParticleIndex;

//! A shape that is only its bytes, so that copied shapes can be compared.
class TagShape : public I_ParticleShape
{
public:
    static constexpr unsigned short Id = 0x5A17;

    explicit TagShape(QByteArray bytes = {}) : m_bytes(std::move(bytes)) {}
    unsigned short GetShapeId() const override { return Id; }
    QByteArray Serialize() const override { return m_bytes; }
    void Deserialize(const QByteArray& bytes) override { m_bytes = bytes; }

private:
    QByteArray m_bytes;
};

void registerTagShape()
{
    static const bool registered = [] {
        I_ParticleShape::Register(TagShape::Id, [] { return std::make_unique<TagShape>(); });
        return true;
    }();
    (void)registered;
}

std::shared_ptr<I_ParticleShape> tag(const QString& text)
{
    return std::make_shared<TagShape>(text.toLatin1());
}

//! Everything a copy must carry of one particle.
struct Seen
{
    float x = 0, y = 0, z = 0, intensity = 0;
    std::vector<float> scalars;
    QByteArray shape;
    bool tracked = false;

    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& p)
{
    out << "(" << p.x << ", " << p.y << ", " << p.z << ", i " << p.intensity << ", scalars";
    for (const float s : p.scalars)
        out << " " << s;
    return out << ", shape '" << p.shape.toStdString() << "'" << (p.tracked ? ", tracked)" : ")");
}

std::vector<Seen> particlesOf(const ParticleField& field, unsigned int block, unsigned int index)
{
    const ParticleSnapshot& snapshot = field.GetSnapshot(block, index);
    std::vector<Seen> seen;
    for (unsigned int j = 0; j < snapshot.GetParticleCount(); ++j)
    {
        const Particle& p = snapshot.GetParticle(j);
        Seen s{p.GetX(), p.GetY(), p.GetZ(), p.GetIntensity(), {}, {}, p.GetTrackId() != NoTrack};
        for (unsigned int k = 0; k < snapshot.GetParticleScalarCount(); ++k)
            s.scalars.push_back(snapshot.GetScalar(j, k));
        if (snapshot.HasShape(j))
            s.shape = snapshot.GetShape(j)->Serialize();
        seen.push_back(std::move(s));
    }
    return seen;
}

//! The particles of a copy's snapshot with the links that a copy must not carry over
//! from its source: unconnected particles have neither track nor neighbours.
void expectUnconnected(const ParticleField& field, unsigned int block, unsigned int index)
{
    const ParticleSnapshot& snapshot = field.GetSnapshot(block, index);
    for (unsigned int j = 0; j < snapshot.GetParticleCount(); ++j)
    {
        const Particle& p = snapshot.GetParticle(j);
        EXPECT_EQ(p.GetTrackId(), NoTrack) << block << "/" << index << "/" << j;
        EXPECT_EQ(p.GetPreviousParticleIndex(), NoIndex) << block << "/" << index << "/" << j;
        EXPECT_EQ(p.GetNextParticleIndex(), NoIndex) << block << "/" << index << "/" << j;
    }
}

//! A set object with the field it loaded; the field may load snapshots through it.
struct LoadedSet
{
    std::unique_ptr<C_ParticleFieldSet> set;
    std::shared_ptr<ParticleField> field;
};

//! With `withScalars` false a lazily loaded field brings its scalars and shapes only
//! once someone activates them.
LoadedSet load(const QString& path, bool withScalars = true)
{
    registerTagShape();
    LoadedSet loaded;
    loaded.set = C_ParticleFieldSet::Open(path);
    RTE::DummyActivityControl control;
    loaded.field = loaded.set->LoadParticleField(control, nullptr);
    if (withScalars)
        loaded.field->ActivateMemoryForScalarsAndShapes();
    return loaded;
}

QString newSetPath()
{
    return TestSupport::makeTempFolder() + QStringLiteral("/copy");
}

bool exists(const QString& setPath, const char* name)
{
    return QFile::exists(setPath + QLatin1Char('/') + QLatin1String(name));
}

template <typename E, typename F>
QString thrownMessage(F&& f)
{
    try
    {
        f();
    }
    catch (const E& e)
    {
        return e.message();
    }
    ADD_FAILURE() << "nothing thrown";
    return {};
}

class RecordingFeedback : public RTE::I_ActivityFeedback
{
public:
    void reportProgress(double progress) override { progress_.push_back(progress); }
    void reportMessage(const QString&) override {}
    std::vector<double> progress_;
};

//! Answers "not cancelled" to the first `polls` questions and "cancelled" after that.
class CancelAfter : public RTE::I_ActivityControl
{
public:
    explicit CancelAfter(int polls) : m_allowed(polls) {}
    void cancel() override { m_allowed = 0; }
    bool isCanceled() const override { return ++m_polls > m_allowed; }
    void reset() override {}

private:
    int m_allowed;
    mutable int m_polls = 0;
};

//! Copies into a new set at `path`; the set object is destroyed before the call returns.
void copyInto(const QString& path, const ParticleField& source, const RTE::IndexRange& range,
              const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback)
{
    std::unique_ptr<C_ParticleFieldSet> set = C_ParticleFieldSet::Create(path, QString());
    SetApi::copyParticleFields(source, range, *set, control, feedback);
}

void copyInto(const QString& path, const ParticleField& source, const RTE::IndexRange& range)
{
    RTE::DummyActivityControl control;
    RecordingFeedback feedback;
    copyInto(path, source, range, control, feedback);
}

// Sources ------------------------------------------------------------------------------

//! Two-pulse recording without tracks: 7 blocks, (b + i) % 3 + 1 particles in snapshot
//! (b, i), two scalars, a shape on every other particle, block attributes and times.
std::unique_ptr<ParticleField> untrackedTwoPulse()
{
    registerTagShape();
    auto field = std::make_unique<ParticleField>(7, 2, 0.5, 0.001, 100.0, 2);
    field->m_scalarNames = {QStringLiteral("Diameter"), QStringLiteral("Speed")};
    field->m_scalarScales[1] = Hn::LinearScale(2.0, 1.0, QStringLiteral("m/s"), QStringLiteral("speed"));
    field->m_attributes.setValue("Campaign", QStringLiteral("c7"));
    for (unsigned int b = 0; b < 7; ++b)
    {
        field->m_blockAttributes[b].setValue("Block", QString::number(b));
        for (unsigned int i = 0; i < 2; ++i)
            for (unsigned int j = 0; j < (b + i) % 3 + 1; ++j)
                field->AppendParticleToSnapshot(
                    b, i, Particle(100.0f * b + 10.0f * i + j, 0.5f * j, -1.0f * b, 1.0f + j),
                    {b + 0.25f * j, float(i) - j},
                    j % 2 == 0 ? tag(QStringLiteral("b%1i%2j%3").arg(b).arg(i).arg(j)) : nullptr);
    }
    return field;
}

//! A time series of `blocks` blocks of one snapshot and one scalar: track A through every
//! block (y 1), track B through blocks 3 to 5 when the series reaches them (y 2) and
//! b % 3 + 1 untracked particles first in block b (y 3), so that a track's particle index
//! changes from block to block. x is the block, the scalar 100 x y + block.
std::unique_ptr<ParticleField> timeSeries(unsigned int blocks)
{
    auto field = std::make_unique<ParticleField>(blocks, 1, 0.01, 0.0, 5.0, 1);
    for (unsigned int b = 0; b < blocks; ++b)
        for (unsigned int k = 0; k <= b % 3; ++k)
            field->AppendParticleToSnapshot(b, 0, Particle(float(b), 3.0f, float(k), 30.0f), {300.0f + b});
    auto add = [&](float y, unsigned int first, unsigned int last) {
        const unsigned long long id = field->CreateTrack(first, 0);
        for (unsigned int b = first; b <= last; ++b)
            field->AppendParticleToTrack(id, Particle(float(b), y, 0.0f, 10.0f * y), {100.0f * y + b});
    };
    add(1.0f, 0, blocks - 1);
    if (blocks > 5)
        add(2.0f, 3, 5);
    return field;
}

//! The particle of a time series' track (y) in source block b as the copy must hold it.
Seen seriesParticle(float y, unsigned int b)
{
    return Seen{float(b), y, 0.0f, 10.0f * y, {100.0f * y + b}, {}, true};
}

//! The tracks of one block of the multi-pulse source, by their y: (y, first snapshot,
//! particle count). All but the last pass through the middle snapshot S / 2 - 1.
using TrackPlacement = std::tuple<float, unsigned int, unsigned int>;

std::unique_ptr<ParticleField> multiPulse(unsigned int blocks, unsigned int perBlock,
                                          const std::vector<TrackPlacement>& tracks)
{
    registerTagShape();
    auto field = std::make_unique<ParticleField>(blocks, perBlock, 1.0, 0.001, 0.0, 1);
    for (unsigned int b = 0; b < blocks; ++b)
        for (const auto& [y, first, count] : tracks)
        {
            const unsigned long long id = field->CreateTrack(b, first);
            for (unsigned int j = 0; j < count; ++j)
                field->AppendParticleToTrack(id, Particle(10.0f * b + first + j, y, 0.0f, y), {y * 100 + first + j},
                                             tag(QStringLiteral("%1/%2/%3").arg(b).arg(y).arg(first + j)));
        }
    return field;
}

Seen pulseParticle(unsigned int b, float y, unsigned int sourceSnapshot)
{
    const QString shape = QStringLiteral("%1/%2/%3").arg(b).arg(y).arg(sourceSnapshot);
    return Seen{10.0f * b + sourceSnapshot, y, 0.0f, y, {y * 100 + sourceSnapshot}, shape.toLatin1(), true};
}

// Plain copy ------------------------------------------------------------------------------

TEST(ParticleFieldCopy, UntrackedSourceGivesTheSelectedBlocksUnconnectedWithScalarsShapesAndTimes)
{
    const std::unique_ptr<ParticleField> inMemory = untrackedTwoPulse();
    // The same field once more, stored and loaded lazily: the copy reads its snapshots
    // through the set as it goes.
    const QString stored = TestSupport::makeTempFolder() + QStringLiteral("/source");
    C_ParticleFieldSet::Store(stored, *inMemory, 0);
    const LoadedSet lazy = load(stored, false);

    for (const ParticleField* source : {inMemory.get(), lazy.field.get()})
    {
        SCOPED_TRACE(source == inMemory.get() ? "in memory" : "loaded from a set");
        const QString path = newSetPath();
        copyInto(path, *source, RTE::IndexRange(2, 6, 2));

        const LoadedSet copy = load(path);
        ASSERT_EQ(copy.field->BlockCount(), 3u);
        ASSERT_EQ(copy.field->SnapshotsPerBlockCount(), 2u);
        ASSERT_EQ(copy.field->ScalarsCount(), 2u);
        EXPECT_EQ(copy.field->TrackCount(), 0u);
        EXPECT_EQ(copy.field->m_scalarNames, inMemory->m_scalarNames);
        EXPECT_EQ(copy.field->m_scalarScales[1].getFactor(), 2.0);
        EXPECT_EQ(copy.field->m_attributes.attributeValue("Campaign").toString(), QStringLiteral("c7"));
        for (unsigned int k = 0; k < 3; ++k)
        {
            const unsigned int b = 2 + 2 * k;
            EXPECT_EQ(copy.field->m_blockAttributes[k].attributeValue("Block").toString(), QString::number(b));
            for (unsigned int i = 0; i < 2; ++i)
            {
                SCOPED_TRACE(testing::Message() << "block " << k << " snapshot " << i);
                EXPECT_EQ(copy.field->GetSnapshotTimeStamp(k, i), inMemory->GetSnapshotTimeStamp(b, i));
                const std::vector<Seen> expected = particlesOf(*inMemory, b, i);
                ASSERT_FALSE(expected.empty());
                EXPECT_EQ(particlesOf(*copy.field, k, i), expected);
                expectUnconnected(*copy.field, k, i);
            }
        }
    }
}

TEST(ParticleFieldCopy, DegenerateRangesEndWithoutHangingAndLeaveOneEmptyBlock)
{
    // An increment of 0 selects nothing: the ways must not step a block index by it.
    const std::unique_ptr<ParticleField> untracked = untrackedTwoPulse();
    const std::unique_ptr<ParticleField> pulses = multiPulse(3, 4, {{4.0f, 0, 4}});
    for (const auto& [source, range] : std::vector<std::pair<const ParticleField*, RTE::IndexRange>>{
             {untracked.get(), RTE::IndexRange(1, 3, 0)},
             {untracked.get(), RTE::IndexRange(3, 1, 1)},
             {pulses.get(), RTE::IndexRange(1, 2, 0)},
         })
    {
        SCOPED_TRACE(testing::Message() << range.GetStart() << ".." << range.GetEnd() << " by "
                                        << range.GetIncrement());
        const QString path = newSetPath();
        copyInto(path, *source, range);
        const LoadedSet copy = load(path);
        EXPECT_FALSE(copy.set->IsCorrupt());
        ASSERT_EQ(copy.field->BlockCount(), 1u);
        for (unsigned int i = 0; i < source->SnapshotsPerBlockCount(); ++i)
            EXPECT_TRUE(copy.field->GetSnapshot(0, i).empty());
    }
}

// Time series -----------------------------------------------------------------------------

TEST(ParticleFieldCopy, TimeSeriesKeepsTracksThatCoverThreeConsecutiveSelectedSteps)
{
    struct Case
    {
        RTE::IndexRange range;
        //! Per copied track: its y in the source and the destination block it starts in.
        std::vector<std::pair<float, unsigned int>> tracks;
    };
    // B (blocks 3 to 5) covers three consecutive steps only with increment 1; the
    // untracked particles never do.
    const std::vector<Case> cases = {
        {RTE::IndexRange(0, 10, 2), {{1.0f, 0}}},
        {RTE::IndexRange(0, 10, 1), {{1.0f, 0}, {2.0f, 3}}},
        {RTE::IndexRange(1, 9, 2), {{1.0f, 0}}},
        {RTE::IndexRange(2, 6, 1), {{1.0f, 0}, {2.0f, 1}}},
    };
    const std::unique_ptr<ParticleField> source = timeSeries(11);
    for (const Case& c : cases)
    {
        const RTE::IndexRange& range = c.range;
        SCOPED_TRACE(testing::Message() << range.GetStart() << ".." << range.GetEnd() << " by "
                                        << range.GetIncrement());
        const QString path = newSetPath();
        copyInto(path, *source, range);

        const LoadedSet copy = load(path);
        const unsigned int count = range.GetCount();
        ASSERT_EQ(copy.field->BlockCount(), count);
        ASSERT_EQ(copy.field->TrackCount(), c.tracks.size());

        // Expected contents of every destination block: the tracked particles of the
        // selected source block whose track is copied there.
        std::vector<std::vector<Seen>> expected(count);
        for (const auto& [y, firstBlock] : c.tracks)
            for (unsigned int k = firstBlock; k < count; ++k)
            {
                const unsigned int b = range.Map(k);
                if (y == 2.0f && (b < 3 || b > 5))
                    continue;
                expected[k].push_back(seriesParticle(y, b));
            }
        for (unsigned int k = 0; k < count; ++k)
        {
            SCOPED_TRACE(testing::Message() << "block " << k);
            std::vector<Seen> seen = particlesOf(*copy.field, k, 0);
            std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.y < b.y; });
            EXPECT_EQ(seen, expected[k]);
            EXPECT_EQ(copy.field->GetSnapshotTimeStamp(k, 0), source->GetSnapshotTimeStamp(range.Map(k), 0));
        }

        // Each track runs through consecutive destination blocks, linked in order.
        for (unsigned long long t = 0; t < copy.field->TrackCount(); ++t)
        {
            const std::vector<Particle> particles = copy.field->GetParticles(t);
            ASSERT_GE(particles.size(), 3u) << "track " << t;
            const unsigned int first = copy.field->GetTrack(t).GetFirstSnapshotIndex();
            for (unsigned int j = 0; j < particles.size(); ++j)
            {
                EXPECT_EQ(particles[j].GetX(), float(range.Map(first + j))) << "track " << t << " particle " << j;
                EXPECT_EQ(particles[j].GetY(), particles[0].GetY()) << "track " << t << " particle " << j;
            }
        }
    }
}

TEST(ParticleFieldCopy, TimeSeriesLargerThanTheSnapshotBudgetIsCopiedWhole)
{
    // 10 blocks of 6000 particles, each on its own track through every block: 2 MB, twice
    // the budget, so that the source unloads snapshots while the copy walks the histories.
    constexpr unsigned int Blocks = 10, Particles = 6000;
    ParticleField field(Blocks, 1, 0.01, 0.0, 0.0, 1);
    std::vector<unsigned long long> ids;
    for (unsigned int p = 0; p < Particles; ++p)
        ids.push_back(field.CreateTrack(0, 0));
    for (unsigned int b = 0; b < Blocks; ++b)
        for (unsigned int p = 0; p < Particles; ++p)
            field.AppendParticleToTrack(ids[p], Particle(float(p), float(b), 0.0f, 1.0f), {float(p + b)});
    const QString stored = TestSupport::makeTempFolder() + QStringLiteral("/big");
    C_ParticleFieldSet::Store(stored, field, 0);

    ASSERT_EQ(DataObjects::ParticleFieldMemoryManager::GetMemoryUsage(), 0u) << "a lazily loaded field is still alive";
    const auto previousLimit =
        static_cast<unsigned int>(DataObjects::ParticleFieldMemoryManager::GetMemoryManagerLimit() >> 20);
    DataObjects::ParticleFieldMemoryManager::SetupMemoryManagerLimit(1, 0);
    const QString path = newSetPath();
    {
        const LoadedSet source = load(stored);
        copyInto(path, *source.field, RTE::IndexRange(0, Blocks - 1, 1));
        const auto records = source.field->GetParticleFieldMemory().GetSnapshotMemoryInfo();
        EXPECT_LT(std::count_if(records.begin(), records.end(), [](const auto& r) { return r.loaded; }), Blocks)
            << "the budget held the whole source";
    }
    {
        const LoadedSet copy = load(path);
        ASSERT_EQ(copy.field->BlockCount(), Blocks);
        EXPECT_EQ(copy.field->TrackCount(), Particles);
        for (unsigned int b = 0; b < Blocks; ++b)
        {
            std::vector<Seen> seen = particlesOf(*copy.field, b, 0);
            ASSERT_EQ(seen.size(), Particles) << "block " << b;
            std::sort(seen.begin(), seen.end(), [](const Seen& x, const Seen& y) { return x.x < y.x; });
            for (unsigned int p = 0; p < Particles; ++p)
                ASSERT_EQ(seen[p], (Seen{float(p), float(b), 0.0f, 1.0f, {float(p + b)}, {}, true}))
                    << "block " << b << " particle " << p;
        }
    }
    DataObjects::ParticleFieldMemoryManager::SetupMemoryManagerLimit(previousLimit, 0);
}

TEST(ParticleFieldCopy, TimeSeriesOfFewerThanThreeStepsClosesTheSetAndThrows)
{
    const std::unique_ptr<ParticleField> source = timeSeries(6);
    for (const RTE::IndexRange& range :
         {RTE::IndexRange(0, 2, 2), RTE::IndexRange(4, 4, 1), RTE::IndexRange(0, 5, 0), RTE::IndexRange(3, 4, 1)})
    {
        SCOPED_TRACE(testing::Message() << range.GetStart() << ".." << range.GetEnd() << " by "
                                        << range.GetIncrement());
        const QString path = newSetPath();
        std::unique_ptr<C_ParticleFieldSet> set = C_ParticleFieldSet::Create(path, QString());
        RTE::DummyActivityControl control;
        RecordingFeedback feedback;
        EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>(
                      [&] { SetApi::copyParticleFields(*source, range, *set, control, feedback); }),
                  QStringLiteral("You need 3 timesteps!"));
        // Closed by the copier, not by the destructor: the finishing files are there while
        // the set object still lives.
        EXPECT_TRUE(exists(path, "snapshotpositions.bin"));
        EXPECT_TRUE(exists(path, "tracks.bin"));
        set.reset();

        const LoadedSet copy = load(path);
        EXPECT_FALSE(copy.set->IsCorrupt());
        const unsigned int blocks = std::max(range.GetCount(), 1u);
        ASSERT_EQ(copy.field->BlockCount(), blocks);
        for (unsigned int k = 0; k < blocks; ++k)
            EXPECT_TRUE(copy.field->GetSnapshot(k, 0).empty()) << "block " << k;
        EXPECT_TRUE(feedback.progress_.empty());
    }
}

// Multi-pulse -----------------------------------------------------------------------------

TEST(ParticleFieldCopy, MultiPulseRecreatesTheTracksThroughTheMiddleSnapshotCentred)
{
    struct Case
    {
        const char* name;
        unsigned int perBlock;
        std::vector<TrackPlacement> tracks;
        //! Per destination snapshot: (y, source snapshot) of the particles, in order.
        std::vector<std::vector<std::pair<float, unsigned int>>> expected;
    };
    const std::vector<Case> cases = {
        {"four pulses",
         4,
         // Through the middle (snapshot 1): 4 particles, 2 centred, 2 placed early, 1 alone;
         // one track (y 9) misses the middle snapshot.
         {{4.0f, 0, 4}, {2.0f, 1, 2}, {7.0f, 0, 2}, {1.0f, 1, 1}, {9.0f, 2, 2}},
         {{{4.0f, 0}}, {{4.0f, 1}, {2.0f, 1}, {7.0f, 0}, {1.0f, 1}}, {{4.0f, 2}, {2.0f, 2}, {7.0f, 1}}, {{4.0f, 3}}}},
        {"two pulses", 2, {{2.0f, 0, 2}, {1.0f, 0, 1}, {9.0f, 1, 1}}, {{{2.0f, 0}, {1.0f, 0}}, {{2.0f, 1}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<ParticleField> source = multiPulse(5, c.perBlock, c.tracks);
        const RTE::IndexRange range(1, 4, 3);
        const QString path = newSetPath();
        copyInto(path, *source, range);

        const LoadedSet copy = load(path);
        ASSERT_EQ(copy.field->BlockCount(), 2u);
        ASSERT_EQ(copy.field->SnapshotsPerBlockCount(), c.perBlock);
        const unsigned long long tracksPerBlock = c.tracks.size() - 1;
        ASSERT_EQ(copy.field->TrackCount(), 2 * tracksPerBlock);
        for (unsigned int e = 0; e < 2; ++e)
            for (unsigned int i = 0; i < c.perBlock; ++i)
            {
                SCOPED_TRACE(testing::Message() << "block " << e << " snapshot " << i);
                std::vector<Seen> expected;
                for (const auto& [y, sourceSnapshot] : c.expected[i])
                    expected.push_back(pulseParticle(range.Map(e), y, sourceSnapshot));
                EXPECT_EQ(particlesOf(*copy.field, e, i), expected);
            }
        // The tracks of each block in the order of the source's middle snapshot, each
        // linked through its snapshots.
        for (unsigned long long t = 0; t < copy.field->TrackCount(); ++t)
        {
            const auto& [y, first, count] = c.tracks[t % tracksPerBlock];
            const std::vector<Particle> particles = copy.field->GetParticles(t);
            ASSERT_EQ(particles.size(), count) << "track " << t;
            EXPECT_EQ(copy.field->GetTrack(t).GetFirstSnapshotIndex(),
                      (t / tracksPerBlock) * c.perBlock + (c.perBlock - count) / 2)
                << "track " << t;
            for (const Particle& p : particles)
                EXPECT_EQ(p.GetY(), y) << "track " << t;
        }
    }
}

// Progress, cancellation, errors ----------------------------------------------------------

TEST(ParticleFieldCopy, ProgressCountsTheSelectedBlocksDone)
{
    const std::unique_ptr<ParticleField> pulses = multiPulse(4, 2, {{2.0f, 0, 2}});
    const std::unique_ptr<ParticleField> series = timeSeries(4);
    const std::unique_ptr<ParticleField> untracked = untrackedTwoPulse();
    for (const auto& [name, source, expected] :
         std::vector<std::tuple<const char*, const ParticleField*, std::vector<double>>>{
             {"multi-pulse", pulses.get(), {25, 50, 75, 100}},
             {"time series", series.get(), {25, 50}},
             {"untracked", untracked.get(), {}},
         })
    {
        SCOPED_TRACE(name);
        RTE::DummyActivityControl control;
        RecordingFeedback feedback;
        copyInto(newSetPath(), *source, RTE::IndexRange(0, 3, 1), control, feedback);
        EXPECT_EQ(feedback.progress_, expected);
    }
}

TEST(ParticleFieldCopy, CancellingKeepsTheBlocksCopiedSoFar)
{
    struct Case
    {
        const char* name;
        bool series;
        int pollsBeforeCancel;
        unsigned int blocks;
        //! Particles in the copy, all on tracks.
        std::size_t particles;
    };
    // A series cancelled before its first step keeps one empty block; after one step
    // it keeps the three blocks that step filled. Multi-pulse copies keep whole blocks.
    const std::vector<Case> cases = {
        {"series before the first step", true, 0, 1, 0},
        {"series after one step", true, 1, 3, 3},
        {"series after three steps", true, 3, 5, 5},
        {"multi-pulse after two blocks", false, 2, 2, 4},
        {"multi-pulse before the first block", false, 0, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<ParticleField> source = c.series ? timeSeries(6) : multiPulse(6, 2, {{2.0f, 0, 2}});
        const QString path = newSetPath();
        CancelAfter control(c.pollsBeforeCancel);
        RecordingFeedback feedback;
        copyInto(path, *source, RTE::IndexRange(0, 5, 1), control, feedback);

        const LoadedSet copy = load(path);
        EXPECT_FALSE(copy.set->IsCorrupt());
        ASSERT_EQ(copy.field->BlockCount(), c.blocks);
        std::size_t particles = 0;
        for (unsigned int k = 0; k < c.blocks; ++k)
            for (unsigned int i = 0; i < copy.field->SnapshotsPerBlockCount(); ++i)
                for (const Seen& p : particlesOf(*copy.field, k, i))
                {
                    EXPECT_TRUE(p.tracked);
                    ++particles;
                }
        EXPECT_EQ(particles, c.particles);
    }
}

TEST(ParticleFieldCopy, AnErrorLeavesAnUnfinishedSetThatReadsAsCorrupt)
{
    // A particle without track in the middle snapshot of a multi-pulse block.
    std::unique_ptr<ParticleField> untrackedMiddle = multiPulse(3, 2, {{2.0f, 0, 2}});
    untrackedMiddle->AppendParticleToSnapshot(1, 0, Particle(1, 2, 3, 4), {5.0f});
    const std::unique_ptr<ParticleField> untracked = untrackedTwoPulse();
    const std::unique_ptr<ParticleField> series = timeSeries(4);

    struct Case
    {
        const char* name;
        const ParticleField* source;
        RTE::IndexRange range;
        QString message;
    };
    const std::vector<Case> cases = {
        {"untracked, range beyond the blocks", untracked.get(), RTE::IndexRange(5, 8, 1),
         QStringLiteral("Assertion failed: 'blockIndex < m_blockCount'!")},
        {"series, range beyond the blocks", series.get(), RTE::IndexRange(0, 6, 2),
         QStringLiteral("Assertion failed: 'blockIndex < m_blockCount'!")},
        {"multi-pulse, particle without track", untrackedMiddle.get(), RTE::IndexRange(0, 2, 1),
         QStringLiteral("Assertion failed: 'trackID < m_tracks.size()'!")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString path = newSetPath();
        {
            std::unique_ptr<C_ParticleFieldSet> set = C_ParticleFieldSet::Create(path, QString());
            RTE::DummyActivityControl control;
            RecordingFeedback feedback;
            EXPECT_EQ(thrownMessage<RTE::AssertionFailed>(
                          [&] { SetApi::copyParticleFields(*c.source, c.range, *set, control, feedback); }),
                      c.message);
            // The set outlives the copy's own field: closing it must not reach for it.
        }
        EXPECT_FALSE(exists(path, "snapshotpositions.bin"));
        EXPECT_TRUE(C_ParticleFieldSet::Open(path)->IsCorrupt());
    }
}
} // namespace
