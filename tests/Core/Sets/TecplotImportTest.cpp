// Import of Tecplot particle files: the folder written for each column layout, byte for
// byte; the progress lines; the limits of the time steps and the tracks; and the lines
// that hold no numbers.

#include "Core/Sets/TecplotImport.h"

#include "Core/Sets/C_ParticleFieldSet.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/SystemAttributes.h"
#include "Core/DataObjects/Particle.h"
#include "Core/DataObjects/ParticleField.h"

#include "ParticleFieldSetTestFolder.h"
#include "support/DecimalCommaLocale.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using ParticleSetTests::Bytes;

// Columns 4 and 5 hold the time step and the track, and the names are separated by a comma and a
// blank. There is no intensity column, so the tests expect the length of (u, v, w) instead: 3 4 0
// gives 5.
const char* const layoutA = "VARIABLES = \"x [mm]\", \"y [mm]\", \"z [mm]\", \"time step\", \"track-id\", \"u [m/s]\", "
                            "\"v [m/s]\", \"w [m/s]\"";
// Names are separated by a blank alone. The intensity is column 8, the time step column 9 and the
// track column 10.
const char* const layoutB = "VARIABLES = \"x\" \"y\" \"z\" \"u\" \"v\" \"w\" \"|V|\" \"I\" \"Time\" \"Track\"";

// The marker returned for an unreadable file keeps a missing file from comparing equal to an empty
// one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

//! The empty attribute stream: header, closing item, a table of one entry, count 1.
QByteArray emptyAttributeStream()
{
    // The first number and the 1020 zeros make a header of 1024 bytes, and the other 12 zeros are
    // the closing item. That item therefore starts at offset 1024, which is the value of the
    // table's single entry.
    Bytes b;
    b.u32(1);
    b.zeros(1020 + 12);
    return b.u64(1024).u32(1).bytes();
}

// Only the unit and the descriptions of the three axes vary. The intensity line is fixed, and the
// layout A test expects it unchanged although its intensities are speeds.
QByteArray scalesXml(const char* unit, const char* x, const char* y, const char* z)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ParticleFieldScales>\n") +
           "    <ScaleX Factor=\"1\" Offset=\"0\" Unit=\"" + unit + "\" Description=\"" + x + "\"/>\n" +
           "    <ScaleY Factor=\"1\" Offset=\"0\" Unit=\"" + unit + "\" Description=\"" + y + "\"/>\n" +
           "    <ScaleZ Factor=\"1\" Offset=\"0\" Unit=\"" + unit + "\" Description=\"" + z + "\"/>\n" +
           "    <ScaleI Factor=\"1\" Offset=\"0\" Unit=\"count\" Description=\"intensity\"/>\n" +
           "</ParticleFieldScales>\n";
}

//! The snapshots and tracks of an old-model folder written in one file group, read from
//! the layouts in the test itself.
struct OldFolder
{
    // One record of 24 bytes in snapshots.bin: 8 for the track and 4 for each of the four floats.
    // `track` is the track's index in the imported set, not the track number of the Tecplot file.
    struct Particle
    {
        std::uint64_t track;
        float x, y, z, intensity;
        bool operator==(const Particle&) const = default;
    };
    // A track covers consecutive snapshots without gaps: `positions[k]` is the place of its
    // particle inside snapshot `first + k`. {2, 0, {0, 0}} would thus be track 0 with the first
    // particle of snapshots 2 and 3.
    struct Track
    {
        std::uint32_t first;
        // Indices follow the order in which tracks first appear in the input: if track 5 comes
        // before track 0, track 5 gets index 0 and track 0 gets index 1.
        std::uint64_t index;
        std::vector<std::uint32_t> positions;
        bool operator==(const Track&) const = default;
    };
    std::vector<std::vector<Particle>> snapshots;
    std::vector<Track> tracks;
};

// Reads one value at `pos` and moves `pos` behind it. The bytes are copied because a value may lie
// at an address that isn't aligned for its type. A short file gives a test failure and a zero
// value instead of a read past the end.
template <typename T>
T take(const QByteArray& bytes, qsizetype& pos)
{
    T value{};
    if (pos + static_cast<qsizetype>(sizeof(T)) > bytes.size())
    {
        ADD_FAILURE() << "file too short at " << pos;
        // Moving to the end lets the loops that test `pos` against the size stop, so one truncated
        // file doesn't yield a failure for each missing record.
        pos = bytes.size();
        return value;
    }
    std::memcpy(&value, bytes.constData() + pos, sizeof(T));
    pos += static_cast<qsizetype>(sizeof(T));
    return value;
}

// Decodes both files without the library's own reader, so a mistake shared by the library's writer
// and reader can't hide here. Format errors are reported with EXPECT, and whatever could be read
// is still returned for the caller to compare.
OldFolder readOldFolder(const QString& folder)
{
    OldFolder result;
    const QByteArray snapshots = readAll(folder + QStringLiteral("/snapshots.bin"));
    qsizetype pos = 0;
    EXPECT_EQ(take<std::uint32_t>(snapshots, pos), 0u);
    const auto count = take<std::uint32_t>(snapshots, pos);
    // 16 is the size of a snapshot's header, two 32-bit numbers and a double. The 24 that follows
    // is the size of a particle record.
    EXPECT_EQ(take<std::uint32_t>(snapshots, pos), 16u);
    EXPECT_EQ(take<std::uint32_t>(snapshots, pos), 24u);
    for (std::uint32_t i = 0; i < count && pos < snapshots.size(); ++i)
    {
        const auto n = take<std::uint32_t>(snapshots, pos);
        EXPECT_EQ(take<std::uint32_t>(snapshots, pos), i);
        // The importer has no physical times, so the time stored for a snapshot is its own number.
        EXPECT_EQ(take<double>(snapshots, pos), static_cast<double>(i));
        auto& particles = result.snapshots.emplace_back();
        for (std::uint32_t k = 0; k < n && pos < snapshots.size(); ++k)
        {
            OldFolder::Particle p{};
            p.track = take<std::uint64_t>(snapshots, pos);
            p.x = take<float>(snapshots, pos);
            p.y = take<float>(snapshots, pos);
            p.z = take<float>(snapshots, pos);
            p.intensity = take<float>(snapshots, pos);
            particles.push_back(p);
        }
    }
    // Equality with the size also catches surplus bytes after the last snapshot, which the loops
    // would never look at.
    EXPECT_EQ(pos, snapshots.size());

    const QByteArray tracks = readAll(folder + QStringLiteral("/tracks.bin"));
    pos = 0;
    EXPECT_EQ(take<std::int32_t>(tracks, pos), 1);
    const auto trackCount = take<std::uint64_t>(tracks, pos);
    // 40 is the fixed part of a track: 4 bytes for the first snapshot, 8 for the index, 4 for the
    // particle count and 24 for the box. The list of positions comes after it and isn't included.
    EXPECT_EQ(take<std::uint32_t>(tracks, pos), 40u);
    for (std::uint64_t t = 0; t < trackCount && pos < tracks.size(); ++t)
    {
        OldFolder::Track track;
        track.first = take<std::uint32_t>(tracks, pos);
        track.index = take<std::uint64_t>(tracks, pos);
        const auto n = take<std::uint32_t>(tracks, pos);
        // Six floats, the smallest and largest x, y and z. They are skipped because the
        // byte-for-byte tests compare them.
        pos += 24; // the box
        for (std::uint32_t k = 0; k < n; ++k)
            track.positions.push_back(take<std::uint32_t>(tracks, pos));
        result.tracks.push_back(track);
    }
    EXPECT_EQ(pos, tracks.size());
    return result;
}

// Gives each test an empty attribute registry and its own folder, and puts the registry back
// afterwards. The registry is shared by the process, so without this a test could change the
// outcome of others.
class TecplotImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The copy has to be taken before the registry is cleared, or there would be nothing to
        // restore.
        m_saved = SetApi::SystemAttributes::Get();
        SetApi::SystemAttributes::Tests::ClearRegistry();
        m_folder = TestSupport::makeTempFolder();
    }
    void TearDown() override
    {
        // Clearing first removes attributes that were registered during the test; registering the
        // saved ones alone would leave those behind.
        SetApi::SystemAttributes::Tests::ClearRegistry();
        for (const auto& [name, value] : m_saved)
            SetApi::SystemAttributes::Register(name, value);
    }

    //! Writes the Tecplot file: a title, the variable line and the data lines.
    QString tecplot(const QByteArray& variables, const QByteArray& data, const QByteArray& lineEnd = "\n")
    {
        // The counter gives input1.dat, input2.dat and so on, so a test can write several inputs,
        // and a message that quotes the path points to a single one.
        const QString path = m_folder + QStringLiteral("/input%1.dat").arg(++m_files);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray text = "TITLE = \"particles\"" + lineEnd + variables + lineEnd + data;
        if (lineEnd != "\n")
            text.replace("\n", lineEnd);
        file.write(text);
        return path;
    }
    // Every import of a test goes to this same path, and the set file is the same name with ".set"
    // added. A test that imports repeatedly must remove both in between.
    QString setPath() const { return m_folder + QStringLiteral("/imported"); }

    //! Imports with standard output captured; returns what was printed.
    std::string import(const QString& file, unsigned int lastTimeStep = 0, bool verbose = false)
    {
        ::testing::internal::CaptureStdout();
        // The capture has to end on the throwing path too, because GoogleTest allows only one
        // capture of standard output at a time and the next import would start another. What was
        // printed before the exception is kept in `m_printed`.
        try
        {
            SetApi::ImportParticleFieldSetFromTecplotFile(file, setPath(), lastTimeStep, verbose);
        }
        catch (...)
        {
            m_printed = ::testing::internal::GetCapturedStdout();
            throw;
        }
        return ::testing::internal::GetCapturedStdout();
    }

    //! The message of the RTE exception the import throws, with nothing written.
    QString failure(const QString& file, unsigned int lastTimeStep = 0)
    {
        // If nothing is thrown, this text is returned and the caller's comparison of messages
        // fails. An exception outside the RTE hierarchy isn't caught here.
        QString message = QStringLiteral("<no exception>");
        try
        {
            import(file, lastTimeStep);
        }
        catch (const RTE::Exception& e)
        {
            message = e.message();
        }
        // Besides checking the failure, this guarantees that the next call in the same test starts
        // without an old output.
        EXPECT_FALSE(QFileInfo::exists(setPath())) << "a folder was written";
        EXPECT_FALSE(QFileInfo::exists(setPath() + QStringLiteral(".set"))) << "a set file was written";
        return message;
    }

    QString m_folder;
    std::string m_printed;

private:
    std::map<QString, QString> m_saved;
    int m_files = 0;
};

// Runs its tests once with the plain locale and once with a decimal comma. Number parsing that
// followed the locale would stop at the point and read "1.5" as 1, and the byte comparison would
// show it.
class TecplotImportLocale : public TecplotImport, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, so the registry and the folder exist even if the test
        // is skipped below; TearDown still runs after a skip.
        TecplotImport::SetUp();
        if (GetParam())
        {
            m_locale = std::make_unique<TestSupport::DecimalCommaLocale>();
            if (!m_locale->active())
                GTEST_SKIP() << "no locale with a decimal comma installed";
        }
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the locale goes before the base fixture restores
        // the attributes.
        m_locale.reset();
        TecplotImport::TearDown();
    }

private:
    std::unique_ptr<TestSupport::DecimalCommaLocale> m_locale;
};

// Covers a negative exponent, an explicit plus sign and two tracks that share a snapshot. Tracks 7
// and 9 of the input become indices 0 and 1 in the output.
TEST_P(TecplotImportLocale, LayoutAFolderByteForByte)
{
    // Track 7 over snapshots 0 and 1, track 9 in snapshot 1; the intensity is the speed.
    const QString file = tecplot(layoutA, "1.5 2 3 0 7 3 4 0\n"
                                          "-1e-1 0 +0 1 7 0 0 0\n"
                                          "4 5 6 1 9 1 2 2\n");
    EXPECT_EQ(import(file), "");
    const QString folder = setPath();

    EXPECT_EQ(readAll(folder + QStringLiteral("/info.bin")), Bytes().infoV1(2, 2).bytes());
    Bytes snapshots;
    snapshots.u32(0).u32(2).u32(16).u32(24);
    // The last value is the speed: (3, 4, 0) gives 5 here, and (1, 2, 2) gives 3 for the second
    // particle of snapshot 1.
    snapshots.u32(1).u32(0).f64(0.0).particleV1(0, 1.5f, 2, 3, 5);
    snapshots.u32(2).u32(1).f64(1.0).particleV1(0, -0.1f, 0, 0, 0).particleV1(1, 4, 5, 6, 3);
    // Comparing as spaced hex makes a difference readable in the failure output.
    EXPECT_EQ(readAll(folder + QStringLiteral("/snapshots.bin")).toHex(' '), snapshots.bytes().toHex(' '));
    Bytes tracks;
    tracks.i32(1).u64(2).u32(40);
    // Track 0 starts in snapshot 0 and has two particles. The box holds a minimum and a maximum
    // per axis, here x from -0.1 to 1.5, y from 0 to 2 and z from 0 to 3. The two numbers after it
    // are the positions, 0 in both snapshots.
    tracks.trackV1(0, 0, 2, -0.1f, 1.5f, 0, 2, 0, 3).u32(0).u32(0);
    // With one particle, minimum and maximum coincide. The position is 1 because track 7 already
    // has place 0 in snapshot 1.
    tracks.trackV1(1, 1, 1, 4, 4, 5, 5, 6, 6).u32(1);
    EXPECT_EQ(readAll(folder + QStringLiteral("/tracks.bin")).toHex(' '), tracks.bytes().toHex(' '));
    // "x [mm]" is split into the unit "mm" and the description "x ", whose trailing blank is kept.
    EXPECT_EQ(readAll(folder + QStringLiteral("/scales.xml")).toStdString(),
              scalesXml("mm", "x ", "y ", "z ").toStdString());
    EXPECT_EQ(readAll(folder + QStringLiteral("/attributes.attr")), emptyAttributeStream());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral(".set")));
}

TEST_P(TecplotImportLocale, LayoutBFolderByteForByte)
{
    // Intensity from its own column; u, v, w and |V| are not stored.
    const QString file = tecplot(layoutB,
                                 "1 2 3 9 9 9 9 42.5 0 3\n"
                                 "0.25 -2 1e3 0 0 0 0 7 1 3\n",
                                 "\r\n");
    EXPECT_EQ(import(file), "");
    const QString folder = setPath();
    EXPECT_EQ(readAll(folder + QStringLiteral("/info.bin")), Bytes().infoV1(2, 1).bytes());
    Bytes snapshots;
    snapshots.u32(0).u32(2).u32(16).u32(24);
    snapshots.u32(1).u32(0).f64(0.0).particleV1(0, 1, 2, 3, 42.5f);
    snapshots.u32(1).u32(1).f64(1.0).particleV1(0, 0.25f, -2, 1000, 7);
    EXPECT_EQ(readAll(folder + QStringLiteral("/snapshots.bin")).toHex(' '), snapshots.bytes().toHex(' '));
    Bytes tracks;
    tracks.i32(1).u64(1).u32(40).trackV1(0, 0, 2, 0.25f, 1, -2, 2, 3, 1000).u32(0).u32(0);
    EXPECT_EQ(readAll(folder + QStringLiteral("/tracks.bin")).toHex(' '), tracks.bytes().toHex(' '));
    // Names without brackets give an empty unit and are used whole as the description.
    EXPECT_EQ(readAll(folder + QStringLiteral("/scales.xml")).toStdString(),
              scalesXml("", "x", "y", "z").toStdString());
    EXPECT_EQ(readAll(folder + QStringLiteral("/attributes.attr")), emptyAttributeStream());
}

// Reads the imported folder back through the library. It is the input of the layout A test, so the
// values expected here are those whose bytes are checked there.
TEST_F(TecplotImport, ImportedSetLoadsAsAField)
{
    import(tecplot(layoutA, "1.5 2 3 0 7 3 4 0\n"
                            "-1e-1 0 +0 1 7 0 0 0\n"
                            "4 5 6 1 9 1 2 2\n"));
    const auto set = SetApi::C_ParticleFieldSet::Open(setPath());
    ASSERT_NE(set, nullptr);
    RTE::DummyActivityControl control;
    const auto field = set->LoadParticleField(control, nullptr);
    ASSERT_NE(field, nullptr);
    // Two snapshots of one block each, since a block holds a single snapshot here.
    EXPECT_EQ(field->BlockCount(), 2u);
    EXPECT_EQ(field->SnapshotsPerBlockCount(), 1u);
    EXPECT_EQ(field->TrackCount(), 2u);
    EXPECT_EQ(field->ParticleCount(), 3u);

    // `k` counts along the track, not within a snapshot: track 0 with k = 1 is its particle in
    // snapshot 1.
    struct Expected
    {
        unsigned long long track;
        unsigned int k;
        float x, y, z, intensity;
    };
    for (const Expected& e :
         {Expected{0, 0, 1.5f, 2, 3, 5}, Expected{0, 1, -0.1f, 0, 0, 0}, Expected{1, 0, 4, 5, 6, 3}})
    {
        SCOPED_TRACE(testing::Message() << "track " << e.track << " particle " << e.k);
        const DataObjects::Particle p = field->GetParticle(e.track, e.k);
        EXPECT_EQ(p.GetX(), e.x);
        EXPECT_EQ(p.GetY(), e.y);
        EXPECT_EQ(p.GetZ(), e.z);
        EXPECT_EQ(p.GetIntensity(), e.intensity);
    }
}

// The parameter says whether the decimal comma is set; the lambda turns it into the suffix of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Locales, TecplotImportLocale, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "DecimalComma" : "C"; });

TEST_F(TecplotImport, VerboseProgressLines)
{
    QByteArray data;
    for (int i = 0; i < 100; ++i)
        data += "0 0 0 " + QByteArray::number(i / 50) + " " + QByteArray::number(i % 50) + " 0 0 0\n";
    const QString file = tecplot(layoutA, data);
    const std::string printed = import(file, 0, true);
    // The variable line is printed in the pieces between its quotes, one per line, so the
    // separators appear as lines of their own. The empty piece after the last quote causes the
    // blank line at the end. The snapshot number printed is 1, the highest time step, while the
    // folder holds snapshots 0 and 1.
    const std::string expected = std::string("VARIABLES = \nx [mm]\n, \ny [mm]\n, \nz [mm]\n, \ntime step\n, \n"
                                             "track-id\n, \nu [m/s]\n, \nv [m/s]\n, \nw [m/s]\n\n") +
                                 "Detecting number of snapshots...\n"
                                 "Snapshot detection - reading line 100\n"
                                 "Found snapshots: 1\n"
                                 "Reading particles...\n"
                                 "Reading particle of line 100\n"
                                 "Number of snapshots: 1\n"
                                 "Number of tracks: 50\n"
                                 "Writing particle set: " +
                                 setPath().toStdString() + "\n";
    EXPECT_EQ(printed, expected);
    const OldFolder folder = readOldFolder(setPath());
    ASSERT_EQ(folder.snapshots.size(), 2u);
    EXPECT_EQ(folder.snapshots[1].size(), 50u);
}

// An input in layout A together with the complete expected outcome: the printed text and the
// decoded folder. A `lastTimeStep` of 0 sets no limit, so steps such as 9 are still read.
struct EdgeCase
{
    const char* what;
    QByteArray data;
    unsigned int lastTimeStep;
    std::string printed;
    OldFolder folder;
};

TEST_F(TecplotImport, EdgeCases)
{
    using P = OldFolder::Particle;
    using T = OldFolder::Track;
    // Rows list the snapshots first, then the tracks. In the limit row, step 6 ends the reading,
    // so the third line is dropped although its step 1 is allowed. In the out-of-order row, track
    // 7 fills snapshots 2, 3 and 4, so its particle of step 9 lands in snapshot 5; snapshots 6 to
    // 9 exist but stay empty. In the last row, "x" as a track reads as 0 and joins the shorter
    // second line, while the speed of (3, 4, 0) is 5.
    const std::vector<EdgeCase> cases = {
        {"only the two header lines", "", 0, "", {{{}}, {}}},
        {"limit 5 stops both passes at the first step above it",
         "1 1 1 0 1 0 0 0\n2 2 2 6 2 0 0 0\n3 3 3 1 3 0 0 0\n",
         5,
         "",
         {{{P{0, 1, 1, 1, 0}}}, {T{0, 0, {0}}}}},
        {"a particle out of order goes into the snapshot after its track's last",
         "0 0 2 2 7 0 0 0\n0 0 3 3 7 0 0 0\n0 0 4 4 7 0 0 0\n0 0 9 9 7 0 0 0\n",
         0,
         "ParticleV1 of track 0 are not in order\n",
         {{{}, {}, {P{0, 0, 0, 2, 0}}, {P{0, 0, 0, 3, 0}}, {P{0, 0, 0, 4, 0}}, {P{0, 0, 0, 9, 0}}, {}, {}, {}, {}},
          {T{2, 0, {0, 0, 0, 0}}}}},
        {"a blank line is a particle at the origin in snapshot 0 of track 0",
         "1 1 1 1 5 0 0 0\n\n",
         0,
         "",
         {{{P{1, 0, 0, 0, 0}}, {P{0, 1, 1, 1, 0}}}, {T{1, 0, {0}}, T{0, 1, {0}}}}},
        {"binary bytes read as 0, a number before them as the number",
         QByteArray("\x00\xff\xfe\x01\x80 \t\x7f 1\x00", 10) + "\n",
         0,
         "",
         {{{P{0, 0, 0, 1, 0}}}, {T{0, 0, {0}}}}},
        {"fields that are no numbers, and missing fields, read as 0",
         "abc 2 3 0 x 3 4 zz\n7 8 9 1\n",
         0,
         "",
         {{{P{0, 0, 2, 3, 5}}, {P{0, 7, 8, 9, 0}}}, {T{0, 0, {0, 0}}}}},
    };
    for (const EdgeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // All rows import to the same path, so the folder and the set file of the row before have
        // to go, or stale files could be taken for the new result.
        QDir(setPath()).removeRecursively();
        QFile::remove(setPath() + QStringLiteral(".set"));
        std::string printed;
        // An unexpected exception is recorded as a failure of this row, and the loop carries on
        // with the others.
        EXPECT_NO_THROW(printed = import(tecplot(layoutA, c.data), c.lastTimeStep));
        EXPECT_EQ(printed, c.printed);
        const OldFolder folder = readOldFolder(setPath());
        EXPECT_EQ(folder.snapshots, c.folder.snapshots);
        EXPECT_EQ(folder.tracks, c.folder.tracks);
    }
}

// The variable line must match a known layout exactly: a trailing blank, another case or the other
// separator is enough for rejection. The remaining rows have a valid header and fail on their
// data.
TEST_F(TecplotImport, FailuresWriteNoSet)
{
    struct Case
    {
        const char* what;
        QByteArray variables;
        QByteArray data;
        unsigned int lastTimeStep;
        QString message;
    };
    const QString unknown = QStringLiteral("Unknown tecplot variables order: ");
    // In the track row, both particles belong to step 0, so there is one snapshot; the second
    // particle would need snapshot 1, and 1 < 1 fails. In the time step rows, a larger limit given
    // by the caller doesn't raise the maximum of 9999999. For step 4294967295, a 32-bit count of
    // step + 1 would wrap to 0.
    const std::vector<Case> cases = {
        {"extra blank after the variables", QByteArray(layoutA) + " ", "", 0, unknown + layoutA + " "},
        {"lower-case first word", QByteArray(layoutB).replace("VARIABLES", "variables"), "", 0,
         unknown + QByteArray(layoutB).replace("VARIABLES", "variables")},
        {"layout A names with layout B separators", QByteArray(layoutA).replace("\", \"", "\" \""), "", 0,
         unknown + QByteArray(layoutA).replace("\", \"", "\" \"")},
        {"a track longer than its snapshots", layoutA, "0 0 0 0 1 0 0 0\n0 0 0 0 1 0 0 0\n", 0,
         QStringLiteral("Assertion failed: 'nextSnapshot < (uint32_t)m_snapshots.size()'!")},
        {"time step 4294967295 under the same limit", layoutA, "0 0 0 4294967295 1 0 0 0\n", 4294967295u,
         QStringLiteral("Time step 4294967295 of tecplot file %1 is beyond the largest time step 9999999")},
        {"time step above the unlimited maximum under a larger limit", layoutB, "0 0 0 0 0 0 0 0 10000000 1\n",
         20000000u, QStringLiteral("Time step 10000000 of tecplot file %1 is beyond the largest time step 9999999")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const QString file = tecplot(c.variables, c.data);
        // The path is known only once the input is written, so the table holds a placeholder. Rows
        // without one are left alone, because QString::arg warns when there is nothing to replace.
        const QString expected = c.message.contains(QStringLiteral("%1")) ? c.message.arg(file) : c.message;
        EXPECT_EQ(failure(file, c.lastTimeStep).toStdString(), expected.toStdString());
    }
    // Binary bytes in the variable line are named in the message as they decode.
    const QByteArray binary("\x00\xc3\xa4VARIABLES", 12);
    EXPECT_EQ(failure(tecplot(binary, "")), unknown + QString::fromUtf8(binary));
    // A file that cannot be opened reads as empty.
    EXPECT_EQ(failure(m_folder + QStringLiteral("/absent.dat")), unknown);
}

// With limit 2, step 2 is kept and step 3 ends the import. Three snapshots result, of which 0 and
// 1 are empty, and the track starts at snapshot 2 with a single particle.
TEST_F(TecplotImport, StepEqualToTheLimitIsImported)
{
    // The limit itself is imported; the first step above it ends the import before its line.
    const QString file = tecplot(layoutA, "1 2 3 2 4 0 0 0\n1 2 3 3 4 0 0 0\n");
    import(file, 2);
    const OldFolder folder = readOldFolder(setPath());
    ASSERT_EQ(folder.snapshots.size(), 3u);
    EXPECT_EQ(folder.tracks, (std::vector<OldFolder::Track>{{2, 0, {0}}}));
}

// The results follow from cutting the name at brackets of either kind: the first piece is the
// description, the second the unit. "a [b [c]" thus gives "a " and "b ", a missing closing bracket
// does no harm, and a second bracketed part is ignored. Blanks aren't trimmed.
TEST(TecplotVariableNames, UnitAndDescription)
{
    struct Case
    {
        const char* name;
        const char* unit;
        const char* description;
    };
    // clang-format off
    const Case cases[] = {
        {"x [mm]",     "mm",  "x "},
        {"x",          "",    "x"},
        {"|V|",        "",    "|V|"},
        {"[m/s]",      "m/s", ""},
        {"u [m/s",     "m/s", "u "},
        {"a [b [c]",   "b ",  "a "},
        {"a [b] [c]",  "b",   "a "},
        {"",           "",    ""},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SetApi::VariableGetUnit(QString::fromUtf8(c.name)).toStdString(), c.unit);
        EXPECT_EQ(SetApi::VariableGetDescription(QString::fromUtf8(c.name)).toStdString(), c.description);
    }
}
} // namespace
