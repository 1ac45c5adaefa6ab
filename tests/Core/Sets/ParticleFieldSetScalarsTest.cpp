// Adding and removing per-particle scalars of stored particle-field sets: the new scalar
// files in every file group, values at each snapshot's scalar offset whatever order the
// snapshots were written in, sets stored without scalars, and removal with its renames.

#include "ParticleSnapshotFilesSupport.h"

#include "Core/Sets/C_ParticleFieldSet.h"

#include "Core/DataObjects/ParticleFieldManagerV1.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <functional>
#include <tuple>

using namespace ParticleSnapshotFiles;
using DataObjects::Particle;
using DataObjects::ParticleField;
using SetApi::C_ParticleFieldSet;

namespace
{
// Tests that build several sets, such as the removal loop and the refusal cases, call this once
// per set. They need a separate folder each time, because a scalar file left behind by one set
// would count as part of the next.
QString newSetPath()
{
    return TestSupport::makeTempFolder() + QStringLiteral("/Scalars");
}

QString fileOf(const QString& set, const QString& name)
{
    return set + QLatin1Char('/') + name;
}

//! A field of one snapshot per block with the given particle counts; scalar s of particle i
//! in raw snapshot r is 100 s + 10 r + i. Scalars are named "A", "B", ...
std::unique_ptr<ParticleField> fieldWithCounts(const std::vector<unsigned int>& counts, unsigned int scalars)
{
    // With one snapshot per block, the raw snapshot number equals the block number. That is why
    // the helpers here use r and b interchangeably.
    auto field = std::make_unique<ParticleField>(static_cast<unsigned int>(counts.size()), 1, scalars);
    for (unsigned int s = 0; s < scalars; ++s)
    {
        field->m_scalarNames[s] = QString(QChar('A' + s));
        // The factor s + 1 and the unit differ for each scalar, so a scale that ends up with the
        // wrong scalar after an add or a removal shows in a comparison.
        field->m_scalarScales[s] = Hn::LinearScale(s + 1.0, 0.5, QStringLiteral("u%1").arg(s), QString());
    }
    for (unsigned int r = 0; r < counts.size(); ++r)
    {
        for (unsigned int i = 0; i < counts[r]; ++i)
        {
            std::vector<float> values;
            // Particle 1 of block 2 gets 100 + 20 + 1 = 121 for scalar 1. With fewer than ten
            // blocks and ten particles per block, no two values coincide, so a wrong value tells
            // which scalar, snapshot and particle it came from.
            for (unsigned int s = 0; s < scalars; ++s)
                values.push_back(static_cast<float>(100 * s + 10 * r + i));
            field->AppendParticleToSnapshot(r, 0, Particle(float(r), float(i), 1, 2), values);
        }
    }
    return field;
}

//! The value the tests' fill callbacks give particle i of block b.
float added(unsigned int block, unsigned int i)
{
    // Starting at 1000 keeps added values apart from the stored ones, which stay below 300 in
    // these tests. Both kinds are small whole numbers that a float holds exactly, so comparing
    // them with EXPECT_EQ is sound.
    return 1000.0f + 10.0f * block + i;
}

// The length of the list is taken as given and every entry is overwritten. The test therefore
// relies on AddParticleScalar to size the list to the snapshot's particle count before the call.
void fillAdded(unsigned int block, unsigned int, std::vector<float>& values)
{
    for (unsigned int i = 0; i < values.size(); ++i)
        values[i] = added(block, i);
}

//! Values of one scalar for every particle of every snapshot of a freshly loaded set.
std::vector<std::vector<float>> scalarOfLoaded(const QString& path, unsigned int scalar)
{
    LoadedSet loaded(path);
    std::vector<std::vector<float>> result;
    for (unsigned int b = 0; b < loaded.field->BlockCount(); ++b)
    {
        const auto& snapshot = loaded.field->GetSnapshot(b, 0);
        std::vector<float> values;
        for (unsigned int i = 0; i < snapshot.GetParticleCount(); ++i)
            values.push_back(snapshot.GetScalar(i, scalar));
        // An empty snapshot still adds an empty list, so the index in the result stays the block
        // number and can be compared with the expected lists directly.
        result.push_back(values);
    }
    return result;
}

//! The same, loaded eagerly and lazily; both loads must agree.
std::vector<std::vector<float>> scalarOf(const QString& path, unsigned int scalar)
{
    // The inner block ends the first LoadingMode before the second one is created, so the two
    // modes never overlap. Only the plain values leave the block, not the set they were loaded
    // from.
    std::vector<std::vector<float>> eager;
    {
        LoadingMode mode(false);
        eager = scalarOfLoaded(path, scalar);
    }
    LoadingMode mode(true);
    const auto lazy = scalarOfLoaded(path, scalar);
    EXPECT_EQ(eager, lazy) << "scalar " << scalar;
    return lazy;
}

std::vector<std::vector<float>> expectedAdded(const std::vector<unsigned int>& counts)
{
    std::vector<std::vector<float>> result;
    for (unsigned int r = 0; r < counts.size(); ++r)
    {
        std::vector<float> values;
        for (unsigned int i = 0; i < counts[r]; ++i)
            values.push_back(added(r, i));
        result.push_back(values);
    }
    return result;
}

// This repeats the formula of fieldWithCounts and must change with it. The scalar number is the
// one the value was stored under: after scalar 0 is removed, the new scalar 0 is compared with
// expectedStored(counts, 1).
std::vector<std::vector<float>> expectedStored(const std::vector<unsigned int>& counts, unsigned int scalar)
{
    std::vector<std::vector<float>> result;
    for (unsigned int r = 0; r < counts.size(); ++r)
    {
        std::vector<float> values;
        for (unsigned int i = 0; i < counts[r]; ++i)
            values.push_back(static_cast<float>(100 * scalar + 10 * r + i));
        result.push_back(values);
    }
    return result;
}

// Each snapshot has a 49-byte record in the table, with its scalar offset in the 8 bytes from byte
// 13 on. For raw 1 that is byte 62. The offset isn't aligned there, hence the memcpy. A table too
// short for the record gives -1, which matches no expected offset.
int64_t scalarOffsetInTable(const QString& path, unsigned int raw)
{
    const QByteArray table = readAll(fileOf(path, QStringLiteral("snapshotpositions.bin")));
    int64_t offset = -1;
    if (table.size() >= static_cast<qsizetype>((raw + 1) * 49))
        std::memcpy(&offset, table.constData() + raw * 49 + 13, 8);
    return offset;
}
} // namespace

TEST(ParticleFieldSetScalars, AddingFillsTheNewScalarInEveryFileGroup)
{
    // Two scalars, 40 bytes per particle: block 2 exceeds 150 bytes and starts group 1.
    const std::vector<unsigned int> counts = {2, 0, 1};
    const QString path = newSetPath();
    C_ParticleFieldSet::Store(path, *fieldWithCounts(counts, 2), 150);
    // Without a second group the later check of scalars_2_1.bin would have no meaning, so the test
    // stops here if the size limit didn't split the set.
    ASSERT_TRUE(QFileInfo::exists(fileOf(path, QStringLiteral("snapshots_1.bin"))));

    std::vector<std::tuple<unsigned int, unsigned int, std::size_t>> calls;
    {
        auto set = C_ParticleFieldSet::Open(path);
        set->AddParticleScalar(QStringLiteral("Speed"),
                               Hn::LinearScale(2, 1, QStringLiteral("m/s"), QStringLiteral("v")),
                               [&](unsigned int b, unsigned int j, std::vector<float>& values) {
                                   // The size is recorded before fillAdded runs, so the tuple
                                   // shows the list as the set handed it over.
                                   calls.emplace_back(b, j, values.size());
                                   fillAdded(b, j, values);
                               });
    }
    // Once per snapshot, empty ones included, with one zero per particle.
    const std::vector<std::tuple<unsigned int, unsigned int, std::size_t>> expectedCalls = {
        {0, 0, 2}, {1, 0, 0}, {2, 0, 1}};
    EXPECT_EQ(calls, expectedCalls);

    // Group 0 holds blocks 0 and 1, and block 1 is empty, so the file is just 1000 and 1001. Group
    // 1 has its own file, which begins again at byte 0 with the 1020 of block 2.
    EXPECT_EQ(hex(readAll(fileOf(path, QStringLiteral("scalars_2.bin")))),
              hex(Bytes().f32(added(0, 0)).f32(added(0, 1)).bytes()));
    EXPECT_EQ(hex(readAll(fileOf(path, QStringLiteral("scalars_2_1.bin")))), hex(Bytes().f32(added(2, 0)).bytes()));
    EXPECT_EQ(C_ParticleFieldSet::Open(path)->ScalarsCount(), 3u);

    LoadedSet loaded(path);
    ASSERT_EQ(loaded.field->ScalarsCount(), 3u);
    EXPECT_EQ(loaded.field->m_scalarNames, (std::vector<QString>{"A", "B", "Speed"}));
    EXPECT_EQ(loaded.field->m_scalarScales[2], Hn::LinearScale(2, 1, QStringLiteral("m/s"), QStringLiteral("v")));
    // The scale of an existing scalar has to survive the rewrite of the set's description. The
    // factor 2 is s + 1 for s = 1.
    EXPECT_EQ(loaded.field->m_scalarScales[1], Hn::LinearScale(2, 0.5, QStringLiteral("u1"), QString()));
    EXPECT_EQ(scalarOf(path, 2), expectedAdded(counts));
    EXPECT_EQ(scalarOf(path, 0), expectedStored(counts, 0));
    EXPECT_EQ(scalarOf(path, 1), expectedStored(counts, 1));
}

TEST(ParticleFieldSetScalars, AddedValuesLieAtEachSnapshotsOffsetWhateverTheWritingOrder)
{
    // Written in the order raw 2, 0, 1: the values of raw 2 come first in the scalar files.
    const std::vector<unsigned int> counts = {2, 3, 1};
    const QString path = newSetPath();
    const auto field = fieldWithCounts(counts, 1);
    {
        auto set = C_ParticleFieldSet::Create(path, QString());
        // The field is handed over first without fixing the order of its snapshots; the three
        // calls after it decide that order. Close comes last, before the set is opened again to
        // add the scalar.
        set->WriteParticleFieldWithDelayedSnapshotStorage(*field, 0);
        set->WriteParticleFieldSnapshot(2, 0);
        set->WriteParticleFieldSnapshot(0, 0);
        set->WriteParticleFieldSnapshot(1, 0);
        set->Close();
    }
    C_ParticleFieldSet::Open(path)->AddParticleScalar(QStringLiteral("New"), Hn::LinearScale(), fillAdded);

    // The snapshots lie at bytes 0 (raw 2), 4 (raw 0) and 12 (raw 1), giving 1020, 1000, 1001,
    // 1010, 1011, 1012. Values written in raw order would put 1000 first, and the loader would
    // then read raw 2's value from it.
    Bytes expected;
    expected.f32(added(2, 0));
    expected.f32(added(0, 0)).f32(added(0, 1));
    expected.f32(added(1, 0)).f32(added(1, 1)).f32(added(1, 2));
    EXPECT_EQ(hex(readAll(fileOf(path, QStringLiteral("scalars_1.bin")))), hex(expected.bytes()));
    EXPECT_EQ(scalarOf(path, 1), expectedAdded(counts));
    EXPECT_EQ(scalarOf(path, 0), expectedStored(counts, 0));
}

TEST(ParticleFieldSetScalars, ASetStoredWithoutScalarsGetsOffsetsPerGroupInRawOrder)
{
    // 32 bytes per particle: raw 3 exceeds 250 bytes and starts group 1.
    const std::vector<unsigned int> counts = {2, 0, 3, 1};
    const QString path = newSetPath();
    C_ParticleFieldSet::Store(path, *fieldWithCounts(counts, 0), 250);
    // With no scalars stored, every offset is 0. A first scalar can't use these as they are, since
    // raw 2 would land on the values of raw 0; adding it has to lay out new offsets.
    for (unsigned int raw = 0; raw < 4; ++raw)
        ASSERT_EQ(scalarOffsetInTable(path, raw), 0) << raw;

    C_ParticleFieldSet::Open(path)->AddParticleScalar(QStringLiteral("First"), Hn::LinearScale(), fillAdded);

    // Raw 0 takes 2 × 4 = 8 bytes, so raw 1 starts at 8. It is empty and takes none, so raw 2
    // starts at 8 as well. Raw 3 is the first in group 1, whose file counts from 0 again.
    const int64_t offsets[] = {0, 8, 8, 0};
    for (unsigned int raw = 0; raw < 4; ++raw)
        EXPECT_EQ(scalarOffsetInTable(path, raw), offsets[raw]) << raw;
    EXPECT_EQ(
        hex(readAll(fileOf(path, QStringLiteral("scalars_0.bin")))),
        hex(Bytes().f32(added(0, 0)).f32(added(0, 1)).f32(added(2, 0)).f32(added(2, 1)).f32(added(2, 2)).bytes()));
    EXPECT_EQ(hex(readAll(fileOf(path, QStringLiteral("scalars_0_1.bin")))), hex(Bytes().f32(added(3, 0)).bytes()));
    EXPECT_EQ(scalarOf(path, 0), expectedAdded(counts));

    // A second scalar follows the offsets the first one laid out.
    C_ParticleFieldSet::Open(path)->AddParticleScalar(QStringLiteral("Second"), Hn::LinearScale(),
                                                      [](unsigned int b, unsigned int, std::vector<float>& values) {
                                                          // The negative sign keeps the second scalar apart
                                                          // from the first, so values written to the wrong
                                                          // file would be noticed.
                                                          for (unsigned int i = 0; i < values.size(); ++i)
                                                              values[i] = -added(b, i);
                                                      });
    const auto second = scalarOf(path, 1);
    for (unsigned int r = 0; r < counts.size(); ++r)
        for (unsigned int i = 0; i < counts[r]; ++i)
            EXPECT_EQ(second[r][i], -added(r, i)) << r << ',' << i;
    EXPECT_EQ(scalarOf(path, 0), expectedAdded(counts));
}

TEST(ParticleFieldSetScalars, AddingReplacesWhatAnEarlierStoreLeftInTheScalarsFile)
{
    // A store of three scalars, then one of a single scalar into the same folder: the
    // files of scalars 1 and 2 stay behind. The added scalar 1 must not follow their bytes.
    const std::vector<unsigned int> counts = {2, 1};
    const QString path = newSetPath();
    C_ParticleFieldSet::Store(path, *fieldWithCounts({3, 3}, 3), 0);
    C_ParticleFieldSet::Store(path, *fieldWithCounts(counts, 1), 0);
    // The leftover file holds two blocks of three floats, 24 bytes. This makes sure the stale data
    // is really there, as the test would otherwise pass without proving anything.
    ASSERT_EQ(readAll(fileOf(path, QStringLiteral("scalars_1.bin"))).size(), 6 * 4);

    C_ParticleFieldSet::Open(path)->AddParticleScalar(QStringLiteral("New"), Hn::LinearScale(), fillAdded);
    // The comparison covers the whole file: 12 bytes with 1000, 1001 and 1010, and nothing of the
    // former 24 after them.
    EXPECT_EQ(hex(readAll(fileOf(path, QStringLiteral("scalars_1.bin")))),
              hex(Bytes().f32(added(0, 0)).f32(added(0, 1)).f32(added(1, 0)).bytes()));
    EXPECT_EQ(scalarOf(path, 1), expectedAdded(counts));
    EXPECT_EQ(scalarOf(path, 0), expectedStored(counts, 0));
}

TEST(ParticleFieldSetScalars, EachSnapshotKeepsExactlyOneValuePerParticle)
{
    // A callback that lengthens or shortens its list can neither move nor overwrite the
    // values of another snapshot.
    const std::vector<unsigned int> counts = {2, 1, 2};
    const QString path = newSetPath();
    C_ParticleFieldSet::Store(path, *fieldWithCounts(counts, 1), 0);
    C_ParticleFieldSet::Open(path)->AddParticleScalar(QStringLiteral("Odd"), Hn::LinearScale(),
                                                      [](unsigned int b, unsigned int j, std::vector<float>& values) {
                                                          fillAdded(b, j, values);
                                                          // The extra 99 of block 0 is dropped, and the
                                                          // emptied list of block 1 is filled up with 0. The
                                                          // file keeps 5 × 4 = 20 bytes, and block 2 still
                                                          // reads 1020 and 1021 at its own offset.
                                                          if (b == 0)
                                                              values.push_back(99.0f);
                                                          if (b == 1)
                                                              values.clear();
                                                      });
    EXPECT_EQ(readAll(fileOf(path, QStringLiteral("scalars_1.bin"))).size(), 5 * 4);
    const auto values = scalarOf(path, 1);
    const std::vector<std::vector<float>> expected = {{added(0, 0), added(0, 1)}, {0.0f}, {added(2, 0), added(2, 1)}};
    EXPECT_EQ(values, expected);
}

TEST(ParticleFieldSetScalars, RemovingRenamesTheFilesBehindInEveryGroup)
{
    // Three scalars, 44 bytes per particle: block 2 starts group 1 above 150 bytes.
    const std::vector<unsigned int> counts = {2, 0, 1};
    // Indexed by group, then by scalar number. Group 0 has no group suffix in its file names;
    // group 1 adds "_1" after the scalar number.
    const QStringList groupFiles[] = {{"scalars_0.bin", "scalars_1.bin", "scalars_2.bin"},
                                      {"scalars_0_1.bin", "scalars_1_1.bin", "scalars_2_1.bin"}};

    struct Case
    {
        const char* name;
        unsigned int removed;
        std::vector<unsigned int> kept; // former numbers of the remaining scalars
    };
    // Removing scalar 1 keeps 0 and 2, so the old scalars_2 files must now be called scalars_1.
    // Removing the last scalar needs no rename, only the deletion.
    const Case cases[] = {{"First", 0, {1, 2}}, {"Middle", 1, {0, 2}}, {"Last", 2, {0, 1}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString path = newSetPath();
        C_ParticleFieldSet::Store(path, *fieldWithCounts(counts, 3), 150);
        // The bytes are read before the removal so that each renamed file can be compared with its
        // former self, group by group.
        std::vector<std::vector<QByteArray>> before(2);
        for (int g = 0; g < 2; ++g)
            for (const QString& name : groupFiles[g])
                before[g].push_back(readAll(fileOf(path, name)));

        C_ParticleFieldSet::Open(path)->RemoveParticleScalar(c.removed);

        for (int g = 0; g < 2; ++g)
        {
            for (unsigned int s = 0; s < 2; ++s)
                EXPECT_EQ(readAll(fileOf(path, groupFiles[g][s])), before[g][c.kept[s]]) << g << ',' << s;
            // Whichever scalar goes, the highest number is the name that falls free, so this file
            // must be gone in both groups.
            EXPECT_FALSE(QFileInfo::exists(fileOf(path, groupFiles[g][2]))) << g;
        }
        LoadedSet loaded(path);
        ASSERT_EQ(loaded.field->ScalarsCount(), 2u);
        EXPECT_EQ(loaded.field->m_scalarNames,
                  (std::vector<QString>{QString(QChar('A' + c.kept[0])), QString(QChar('A' + c.kept[1]))}));
        // Factors were stored as s + 1, so a kept scalar 2 must still have factor 3 under its new
        // number 1. This shows that the scales move along with the names and files.
        EXPECT_EQ(loaded.field->m_scalarScales[1].getFactor(), c.kept[1] + 1.0);
        EXPECT_EQ(scalarOf(path, 0), expectedStored(counts, c.kept[0]));
        EXPECT_EQ(scalarOf(path, 1), expectedStored(counts, c.kept[1]));
    }
}

TEST(ParticleFieldSetScalars, Refusals)
{
    // Block 1 (2 particles) starts group 1.
    auto currentSet = [](unsigned int scalars) {
        const QString path = newSetPath();
        C_ParticleFieldSet::Store(path, *fieldWithCounts({1, 2}, scalars), 100);
        return path;
    };
    auto oldSet = [] {
        const QString path = newSetPath();
        DataObjects::ParticleFieldManagerV1 field(2, 1.0, 0.0);
        C_ParticleFieldSet::Store(path, field, 0);
        return path;
    };
    struct Case
    {
        const char* name;
        std::function<QString()> makeSet;
        std::function<void(const QString&)> act;
        QString message; // "%1" is the set path
    };
    // An old set refuses even index 0 with the range message, while adding to it fails with a
    // different error, about the info file.
    const Case cases[] = {
        {"RemoveBeyondTheScalars", [&] { return currentSet(2); },
         [](const QString& p) { C_ParticleFieldSet::Open(p)->RemoveParticleScalar(5); },
         QStringLiteral("Scalar index out of range")},
        {"RemoveFromAnOldSet", oldSet, [](const QString& p) { C_ParticleFieldSet::Open(p)->RemoveParticleScalar(0); },
         QStringLiteral("Scalar index out of range")},
        {"AddToAnOldSet", oldSet,
         [](const QString& p) { C_ParticleFieldSet::Open(p)->AddParticleScalar("x", Hn::LinearScale(), fillAdded); },
         QStringLiteral("Corrupt info file")},
        // A file of scalar 0 left in group 2, which the set does not use, without the file
        // of scalar 1 that would take its place.
        {"RenameOfAMissingFile", [&] { return currentSet(2); },
         [](const QString& p) {
             // Opening for writing is enough to create the file, and it may stay empty. The
             // expected message names group 2, so removal goes by the files present in the folder
             // and not just by the groups the set uses.
             QFile stray(p + "/scalars_0_2.bin");
             if (stray.open(QIODevice::WriteOnly))
                 stray.close();
             C_ParticleFieldSet::Open(p)->RemoveParticleScalar(0);
         },
         QStringLiteral("Can't rename file %1/scalars_1_2.bin")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString path = c.makeSet();
        // The set path is known only after makeSet has run, so it is filled in here. QString::arg
        // warns when a text has no place marker, hence the check.
        const QString message = c.message.contains(QStringLiteral("%1")) ? c.message.arg(path) : c.message;
        EXPECT_EQ(errorOf([&] { c.act(path); }), message.toStdString());
    }

    const QString path = currentSet(0);
    // An empty std::function throws std::bad_function_call when called. The test expects that type
    // to reach the caller unchanged, so it is checked by type here and not by message in the table
    // above.
    EXPECT_THROW(C_ParticleFieldSet::Open(path)->AddParticleScalar("x", Hn::LinearScale(), {}), std::bad_function_call);
}
