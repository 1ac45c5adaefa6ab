// Recordings cut short: the tool streamsetrec records deterministic images into a stream
// set in a child process and reports every finished store; the child is killed at a point
// that depends on the seed, or runs into a file-size limit as on a full disk. After a
// consenting repair every image of the set reads back exact, in order, with its
// attributes, and at most the images of the last flush interval of those reported are
// missing. A child that finished before the signal reached it has lost nothing.

#include "Core/Sets/FolderTree.h"
#include "Core/Sets/ScriptedRepairDialog.h"
#include "Core/Sets/StreamSetRecordingCheck.h"

#include "support/TestSupport.h"

#include "Core/Sets/AdditionalSettings.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/RepairCorruptStreamSet.h"
#include "Core/Sets/StreamSetIndex.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <csignal>
#include <optional>
#include <poll.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace StreamSetRecording;

namespace
{
//! The image writers flush their tables of contents every 10 frames.
const unsigned int flushInterval = 10;
//! The bound of the asynchronous writer's queue in these recordings.
const unsigned int maxPending = 4;

struct Recording
{
    Mode mode = Mode::Sync;
    unsigned int seed = 1;
    unsigned int images = 100;
    unsigned int width = 12;
    unsigned int height = 8;
    unsigned int frames = 2;
    bool decoded = false;
    unsigned long long fileSizeLimit = 0;
    //! The image in whose store the recorder kills itself between the tables; none when negative.
    int killBetweenTables = -1;
    //! The count of stream files made at which the recorder kills itself while the first image
    //! lays out the streams (0: right after the index); none when negative.
    int killMakingStreams = -1;

    RecordingLayout layout() const
    {
        return RecordingLayout{mode, seed,
                               std::vector<QSize>(frames, QSize(static_cast<int>(width), static_cast<int>(height)))};
    }

    QStringList arguments(const QString& folder) const
    {
        QStringList list{QStringLiteral("--mode"),        QString::fromLatin1(modeName(mode)),
                         QStringLiteral("--folder"),      folder,
                         QStringLiteral("--seed"),        QString::number(seed),
                         QStringLiteral("--images"),      QString::number(images),
                         QStringLiteral("--size"),        QStringLiteral("%1x%2").arg(width).arg(height),
                         QStringLiteral("--frames"),      QString::number(frames),
                         QStringLiteral("--max-pending"), QString::number(maxPending)};
        if (decoded)
            list << QStringLiteral("--decoded");
        if (fileSizeLimit != 0)
            list << QStringLiteral("--file-size-limit") << QString::number(fileSizeLimit);
        if (killBetweenTables >= 0)
            list << QStringLiteral("--kill-between-tables") << QString::number(killBetweenTables);
        if (killMakingStreams >= 0)
            list << QStringLiteral("--kill-making-streams") << QString::number(killMakingStreams);
        return list;
    }
};

struct Outcome
{
    unsigned int reported = 0;
    //! The asynchronous writer's count of images written, told at its close.
    std::optional<unsigned int> written;
    bool done = false;
    QString failure;
    int status = 0;
    bool timedOut = false;
};

//! Runs the tool on `folder`; kills it `delay` after its report number `killAfter` (0: after
//! it created the set, before its first image; none: lets it finish). A child that has not
//! ended after 30 s is killed as timed out.
Outcome runRecorder(const Recording& recording, const QString& folder, std::optional<unsigned int> killAfter,
                    std::chrono::microseconds delay)
{
    Outcome outcome;
    std::vector<QByteArray> texts{QByteArray(WEX_STREAMSETREC)};
    for (const QString& argument : recording.arguments(folder))
        texts.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0)
    {
        ADD_FAILURE() << "pipe failed";
        return outcome;
    }
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    EXPECT_GT(child, 0);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    QByteArray pending;
    bool reading = child > 0;
    const auto killNow = [&] {
        usleep(static_cast<useconds_t>(delay.count()));
        kill(child, SIGKILL);
        reading = false;
    };
    while (reading)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd poller{fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&poller, 1, static_cast<int>(left.count())) == 0)
        {
            outcome.timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        char chunk[256];
        const ssize_t got = read(fds[0], chunk, sizeof(chunk));
        if (got <= 0)
            break;
        pending.append(chunk, got);
        qsizetype end = 0;
        while (reading && (end = pending.indexOf('\n')) >= 0)
        {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.startsWith("stored "))
            {
                // Reports come in the order of the images.
                EXPECT_EQ(line.mid(7).toUInt(), outcome.reported);
                ++outcome.reported;
                if (killAfter && outcome.reported == *killAfter)
                    killNow();
            }
            else if (line == "created")
            {
                if (killAfter && *killAfter == 0)
                    killNow();
            }
            else if (line.startsWith("written "))
                outcome.written = line.mid(8).toUInt();
            else if (line == "done")
                outcome.done = true;
            else if (line.startsWith("failed: "))
                outcome.failure = QString::fromUtf8(line.mid(8));
            else
                ADD_FAILURE() << "unexpected output: " << line.toStdString();
        }
    }
    close(fds[0]);
    if (child > 0)
        waitpid(child, &outcome.status, 0);
    return outcome;
}

//! Images that may be missing of those reported: the last flush interval, and for the
//! asynchronous writer the images still queued and the one being written.
unsigned int allowedMissing(Mode mode)
{
    return mode == Mode::Async ? flushInterval + maxPending + 1 : flushInterval;
}

//! A recording mode and what the cases of that mode record.
struct ModeCase
{
    const char* name;
    Recording recording;
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

const ModeCase modeCases[] = {
    {"BuffersStoredSynchronously", Recording{.mode = Mode::Sync}},
    {"RecordedImagesStoredSynchronously", Recording{.mode = Mode::Raw}},
    {"RecordedImagesThroughTheAsynchronousWriter", Recording{.mode = Mode::Async}},
    {"DecodedImagesThroughTheAsynchronousWriter", Recording{.mode = Mode::Async, .decoded = true}},
};

//! A child killed, or one that finished before the signal reached it: on a busy machine the
//! signal may come late, and then nothing of the recording may be missing.
bool finishedBeforeTheSignal(const Outcome& outcome)
{
    if (WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0)
        return true;
    EXPECT_TRUE(WIFSIGNALED(outcome.status)) << outcome.status;
    EXPECT_EQ(WTERMSIG(outcome.status), SIGKILL);
    return false;
}

//! One child process per case: a case stays well under 10 s even on a busy machine.
class StreamSetRecordingKills : public ::testing::TestWithParam<std::tuple<ModeCase, unsigned int>>
{
protected:
    QString root = TestSupport::makeTempFolder();
};

TEST_P(StreamSetRecordingKills, AKilledRecordingRepairsToTheImagesStoredBefore)
{
    const unsigned int seed = std::get<1>(GetParam());
    Recording recording = std::get<0>(GetParam()).recording;
    recording.seed = seed;
    if (recording.mode != Mode::Sync)
        recording.frames = 2 + seed % 3;
    // Kill points and delays are fixed per seed; where the signal lands within the child's
    // work still varies from run to run.
    std::mt19937 random(seed * 7919 + static_cast<unsigned int>(recording.mode));
    const unsigned int killAfter = 5 + random() % (recording.images * 3 / 4);
    const std::chrono::microseconds delay(random() % 3000);
    const QString folder = root + QStringLiteral("/Killed");

    const Outcome outcome = runRecorder(recording, folder, killAfter, delay);
    ASSERT_FALSE(outcome.timedOut);
    ASSERT_EQ(outcome.reported, killAfter);
    // The child goes on until the signal lands, so the set may hold images it never
    // reported; every image it holds reads back exact.
    const unsigned int count = repairAndCheck(recording.layout(), folder);
    EXPECT_LE(count, recording.images);
    if (finishedBeforeTheSignal(outcome))
    {
        EXPECT_EQ(count, recording.images);
    }
    else
    {
        EXPECT_GE(count + allowedMissing(recording.mode), outcome.reported);
    }
}

// Killed once the set exists, before or while its first image is stored: the repair makes
// it a recording without images, or with the images it holds whole, and it opens as such.
TEST_P(StreamSetRecordingKills, AKillBeforeTheFirstImageRepairsToAnEmptyRecording)
{
    const unsigned int seed = std::get<1>(GetParam());
    Recording recording = std::get<0>(GetParam()).recording;
    recording.seed = seed;
    // From at once to about the time of the first image's store.
    const std::chrono::microseconds delay((seed - 1) * 1500);
    const QString folder = root + QStringLiteral("/Killed");

    const Outcome outcome = runRecorder(recording, folder, 0u, delay);
    ASSERT_FALSE(outcome.timedOut);
    ASSERT_EQ(outcome.reported, 0u);
    const unsigned int count = repairAndCheck(recording.layout(), folder);
    if (finishedBeforeTheSignal(outcome))
    {
        EXPECT_EQ(count, recording.images);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, StreamSetRecordingKills,
                         ::testing::Combine(::testing::ValuesIn(modeCases), ::testing::Values(1u, 2u, 3u)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "Seed" +
                                    std::to_string(std::get<1>(info.param));
                         });

//! The entries a table of contents lists: those before the zero room a writer keeps behind.
unsigned int listedEntries(const QString& table)
{
    QFile file(table);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << table.toStdString();
    const QByteArray bytes = file.readAll();
    unsigned int listed = 0;
    for (qsizetype at = 1024; at + 20 <= bytes.size(); at += 20)
    {
        std::uint32_t fileIndex = 0;
        std::memcpy(&fileIndex, bytes.constData() + at, sizeof fileIndex);
        if (fileIndex == 0)
            break;
        ++listed;
    }
    return listed;
}

class StreamSetRecordingKillBetweenTables : public ::testing::TestWithParam<unsigned int>
{
protected:
    QString root = TestSupport::makeTempFolder();
};

// Killed while an image is stored, after its masks and scalar fields were appended and
// before its frames: at every tenth image the mask and scalar-field tables list their
// entries there. No table of the frames lists an image whose masks and scalar fields are not
// listed, and after the repair every image reported but the last flush interval reads back
// with its masks and scalar fields.
TEST_P(StreamSetRecordingKillBetweenTables, EveryImageKeptReadsWithItsMasksAndScalarFields)
{
    const unsigned int killed = GetParam();
    Recording recording{.mode = Mode::Sync, .images = 40};
    recording.killBetweenTables = static_cast<int>(killed);
    const QString folder = root + QStringLiteral("/Killed");

    const Outcome outcome = runRecorder(recording, folder, std::nullopt, {});
    ASSERT_FALSE(outcome.timedOut);
    ASSERT_TRUE(WIFSIGNALED(outcome.status)) << outcome.status;
    EXPECT_EQ(WTERMSIG(outcome.status), SIGKILL);
    ASSERT_EQ(outcome.reported, killed);

    // Per frame position: the entries listed by the frames', the masks' and the scalar
    // fields' tables.
    const SetApi::StreamSetIndex index = SetApi::StreamSetIndex::load(SetApi::getStreamSetConfigurationName(folder));
    std::map<unsigned int, unsigned int> frames;
    std::map<unsigned int, std::vector<unsigned int>> sides;
    for (std::size_t i = 0; i < index.size(); ++i)
    {
        const SetApi::ReaderInfo info = index.readerAt(i);
        const QString table = folder + QLatin1Char('/') + info.filePrefix() + QStringLiteral("-0.ims");
        if (info.type() == QLatin1String("Core.Set.Recording.FrameReader"))
            frames[info.purpose().startFrame()] = listedEntries(table);
        else if (info.type() == QLatin1String("Core.Set.Recording.MaskFrameReader") ||
                 info.type() == QLatin1String("Core.Set.Recording.ScalarFieldFrameReader"))
            sides[info.purpose().startFrame()].push_back(listedEntries(table));
    }
    ASSERT_EQ(frames.size(), recording.frames);
    for (const auto& [position, listed] : frames)
    {
        SCOPED_TRACE(position);
        EXPECT_EQ(listed, killed / flushInterval * flushInterval);
        ASSERT_EQ(sides[position].size(), 2u);
        for (const unsigned int side : sides[position])
            EXPECT_EQ(side, (killed + 1) / flushInterval * flushInterval);
    }

    // checkImage requires every image's masks and scalar fields.
    const unsigned int count = repairAndCheck(recording.layout(), folder);
    EXPECT_EQ(count, killed / flushInterval * flushInterval);
    EXPECT_GE(count + flushInterval, outcome.reported);
}

INSTANTIATE_TEST_SUITE_P(Images, StreamSetRecordingKillBetweenTables, ::testing::Values(9u, 14u, 19u, 29u),
                         [](const auto& info) { return "Image" + std::to_string(info.param); });

//! A recording mode and a count of stream files made at which the recorder is killed.
struct MakingStreamsCase
{
    Mode mode;
    unsigned int made;
};

void PrintTo(const MakingStreamsCase& c, std::ostream* os)
{
    *os << modeName(c.mode) << " killed after " << c.made << " stream files";
}

class StreamSetRecordingKillMakingStreams : public ::testing::TestWithParam<MakingStreamsCase>
{
protected:
    QString root = TestSupport::makeTempFolder();
};

//! The folder tree without the set's side-settings files, which opening a set writes.
SetTest::Tree recordingTree(const QString& folder)
{
    SetTest::Tree tree = SetTest::folderTree(folder);
    std::erase_if(tree, [](const auto& entry) {
        return SetApi::AdditionalSettings::isSettingsFileName(QFileInfo(entry.first).fileName());
    });
    return tree;
}

// Killed while the first image lays out the streams: after the index, with some of the
// streams made. The index proves it (it says its streams are being made, no frame stream
// lists an image): the streams without a file were never made. Declined, the repair changes
// nothing; agreed to, the set is a recording without images, which opens sound.
TEST_P(StreamSetRecordingKillMakingStreams, TheRecordingRepairsToAnEmptyOneWithConsent)
{
    const MakingStreamsCase& c = GetParam();
    Recording recording{.mode = c.mode, .images = 5};
    recording.killMakingStreams = static_cast<int>(c.made);
    const QString folder = root + QStringLiteral("/Killed");

    const Outcome outcome = runRecorder(recording, folder, std::nullopt, {});
    ASSERT_FALSE(outcome.timedOut);
    ASSERT_TRUE(WIFSIGNALED(outcome.status)) << outcome.status;
    EXPECT_EQ(WTERMSIG(outcome.status), SIGKILL);
    EXPECT_EQ(outcome.reported, 0u);
    EXPECT_TRUE(SetApi::StreamSetIndex::load(SetApi::getStreamSetConfigurationName(folder)).streamsBeingMade());

    const SetTest::Tree before = recordingTree(root);
    {
        std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(folder, false);
        ASSERT_TRUE(set);
        EXPECT_EQ(set->getSize(), 0u);
        StreamSetTest::ScriptedDialog declining;
        declining.answer = false;
        EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, declining), 2);
        ASSERT_EQ(declining.calls.size(), 2);
        EXPECT_TRUE(declining.calls[0].startsWith(QStringLiteral(
            "showProblems: Recording stopped while its streams were being made, before its first image")))
            << declining.calls[0].toStdString();
        EXPECT_EQ(declining.calls[1], QStringLiteral("askForRepair"));
        set.reset();
        SetApi::C_SetFactory::Instance().ClearCache();
    }
    EXPECT_EQ(recordingTree(root), before);

    EXPECT_EQ(repairAndCheck(recording.layout(), folder), 0u);
    EXPECT_FALSE(SetApi::StreamSetIndex::load(SetApi::getStreamSetConfigurationName(folder)).streamsBeingMade());
}

// Buffers lay out, per frame, a frame and a mask stream, then a scalar-field stream per
// frame, then the frame scales (8 files for two frames); recorded images a frame stream per
// frame, then the frame scales (4 files).
INSTANTIATE_TEST_SUITE_P(Points, StreamSetRecordingKillMakingStreams,
                         ::testing::Values(MakingStreamsCase{Mode::Sync, 0}, MakingStreamsCase{Mode::Sync, 1},
                                           MakingStreamsCase{Mode::Sync, 3}, MakingStreamsCase{Mode::Sync, 5},
                                           MakingStreamsCase{Mode::Sync, 7}, MakingStreamsCase{Mode::Sync, 8},
                                           MakingStreamsCase{Mode::Raw, 0}, MakingStreamsCase{Mode::Raw, 1},
                                           MakingStreamsCase{Mode::Raw, 2}, MakingStreamsCase{Mode::Raw, 4}),
                         [](const auto& info) {
                             return std::string(modeName(info.param.mode)) + "Made" + std::to_string(info.param.made);
                         });

class StreamSetRecordingFullDisk : public ::testing::TestWithParam<std::tuple<ModeCase, unsigned long long>>
{
protected:
    QString root = TestSupport::makeTempFolder();
};

// Frame-data files, tables of contents and attribute streams each reach the limit at
// another image; the smaller limit stops the recording early, the larger one late.
TEST_P(StreamSetRecordingFullDisk, AFullDiskStopsTheRecordingAndTheSetRepairsToTheImagesBefore)
{
    Recording recording = std::get<0>(GetParam()).recording;
    recording.images = 300;
    recording.width = 5;
    recording.height = 3;
    recording.fileSizeLimit = std::get<1>(GetParam());
    const QString folder = root + QStringLiteral("/Full");

    const Outcome outcome = runRecorder(recording, folder, std::nullopt, {});
    ASSERT_FALSE(outcome.timedOut);
    ASSERT_TRUE(WIFEXITED(outcome.status)) << outcome.status;
    EXPECT_EQ(WEXITSTATUS(outcome.status), 2);
    EXPECT_FALSE(outcome.done);
    EXPECT_FALSE(outcome.failure.isEmpty());

    const unsigned int count = repairAndCheck(recording.layout(), folder);
    EXPECT_GT(count, 0u);
    if (recording.mode == Mode::Async)
    {
        // Images are queued before they are written; after the failure the rest are
        // dropped. Those the writer counted as written are all kept.
        EXPECT_LT(count, recording.images);
        ASSERT_TRUE(outcome.written.has_value());
        EXPECT_GE(count, *outcome.written);
    }
    else
    {
        // A full disk is no kill: every image whose store returned is kept. The image
        // whose store failed is not in the set, nor any after it.
        EXPECT_LT(outcome.reported, recording.images);
        EXPECT_EQ(count, outcome.reported);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, StreamSetRecordingFullDisk,
                         ::testing::Combine(::testing::ValuesIn(modeCases), ::testing::Values(4500ull, 8000ull)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "Limit" +
                                    std::to_string(std::get<1>(info.param));
                         });

class StreamSetRecordingFaults : public ::testing::TestWithParam<ModeCase>
{
protected:
    QString root = TestSupport::makeTempFolder();
};

TEST_P(StreamSetRecordingFaults, ADiskFullBeforeTheIndexLeavesASetWithoutImages)
{
    Recording recording = GetParam().recording;
    recording.fileSizeLimit = 1000;
    const QString folder = root + QStringLiteral("/Full");

    const Outcome outcome = runRecorder(recording, folder, std::nullopt, {});
    ASSERT_FALSE(outcome.timedOut);
    ASSERT_TRUE(WIFEXITED(outcome.status)) << outcome.status;
    EXPECT_EQ(WEXITSTATUS(outcome.status), 2);
    EXPECT_FALSE(outcome.failure.isEmpty());
    if (recording.mode != Mode::Async)
    {
        EXPECT_EQ(outcome.reported, 0u);
    }

    // Without an index the set holds no image: it repairs to an empty recording, which
    // opens as such (a second repair has nothing to do).
    EXPECT_EQ(repairAndCheck(recording.layout(), folder), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, StreamSetRecordingFaults, ::testing::ValuesIn(modeCases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
