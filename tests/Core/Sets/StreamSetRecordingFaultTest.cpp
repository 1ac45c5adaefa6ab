// Recordings cut short: the tool streamsetrec records deterministic images into a stream
// set in a child process and reports every finished store; the child is killed at a point
// that depends on the seed, or runs into a file-size limit as on a full disk. After a
// consenting repair every image of the set reads back exact, in order, with its
// attributes, and at most the images of the last flush interval of those reported are
// missing.

#include "Core/Sets/tools/StreamSetRecording.h"

#include "support/TestSupport.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/RepairCorruptStreamSet.h"

#include <QByteArray>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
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

class ConsentingDialog : public SetApi::RepairCorruptStreamSetDialog
{
public:
    void showProblems(const QStringList& problems) override { shown = problems; }
    bool askForRepair() override { return true; }
    void reportRepairFailure(const QString&, const QString& fileName) override { failures << fileName; }
    void reportVersionConflict(const QString&, const QVersionNumber&) override { failures << "version"; }
    void reportNotRepairable(const QString&) override { failures << "not repairable"; }
    void reportMissingReader(const QString&, const QString& reader) override { failures << reader; }
    QStringList shown;
    QStringList failures;
};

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
        return list;
    }
};

struct Outcome
{
    unsigned int reported = 0;
    bool done = false;
    QString failure;
    int status = 0;
    bool timedOut = false;
};

//! Runs the tool on `folder`; kills it `delay` after its report number `killAfter` (none:
//! lets it finish). A child that has not ended after 30 s is killed as timed out.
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
                {
                    usleep(static_cast<useconds_t>(delay.count()));
                    kill(child, SIGKILL);
                    reading = false;
                }
            }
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

//! Reads one image and compares it with what the recording stored as that image.
void checkImage(const Recording& recording, SetApi::I_Set& set, unsigned int image)
{
    const unsigned int seed = recording.seed;
    const bool masksAndScalars = hasMasksAndScalars(recording.mode);
    std::unique_ptr<BufferApi::I_Buffer> read = set.LoadBuffer(image);
    EXPECT_EQ(BufferApi::C_BufferAttributes(read.get()).GetString(imageAttributeName()), imageAttribute(seed, image));
    ASSERT_EQ(read->GetFrameCount(), recording.frames);
    for (unsigned int f = 0; f < recording.frames; ++f)
    {
        SCOPED_TRACE(f);
        BufferApi::I_Frame* frame = read->GetFrame(f);
        EXPECT_EQ(BufferApi::C_FrameAttributes(frame).GetString(frameAttributeName()), frameAttribute(seed, image, f));
        ASSERT_EQ(frame->GetSizeX(), recording.width);
        ASSERT_EQ(frame->GetSizeY(), recording.height);
        const int scalar = frame->GetComponentIndex(std::string("TS:") + scalarName());
        ASSERT_EQ(scalar >= 0, masksAndScalars);
        ASSERT_EQ(frame->HasMask(), masksAndScalars);
        bool equal = true;
        for (unsigned int y = 0; equal && y < recording.height; ++y)
            for (unsigned int x = 0; equal && x < recording.width; ++x)
            {
                equal = frame->GetComponentPixel(0, x, y, 0) == readPixel(recording.mode, seed, image, f, x, y);
                if (masksAndScalars)
                    equal = equal && frame->GetMask(x, y, 0) == maskValid(seed, image, f, x, y) &&
                            frame->GetComponentPixel(scalar, x, y, 0) == scalarValue(seed, image, f, x, y);
            }
        EXPECT_TRUE(equal);
    }
}

//! Repairs the set with consent, checks that the repaired set opens sound and every image
//! it then holds; returns the number of images.
unsigned int repairAndCheck(const Recording& recording, const QString& folder)
{
    std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(folder, false);
    EXPECT_TRUE(set);
    if (!set)
        return 0;
    ConsentingDialog dialog;
    const int code = SetApi::RepairCorruptStreamSet(set, dialog);
    EXPECT_TRUE(code == 0 || code == 1) << code << ": " << dialog.shown.join(" / ").toStdString();
    EXPECT_TRUE(dialog.failures.isEmpty()) << dialog.failures.join(", ").toStdString();
    set.reset();
    SetApi::C_SetFactory::Instance().ClearCache();

    set = SetApi::C_SetFactory::Instance().Open(folder, false);
    EXPECT_TRUE(set);
    if (!set)
        return 0;
    ConsentingDialog again;
    EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, again), 0) << again.shown.join(" / ").toStdString();
    const unsigned int count = set->getSize();
    for (unsigned int image = 0; image < count; ++image)
    {
        SCOPED_TRACE(image);
        checkImage(recording, *set, image);
    }
    SetApi::C_SetFactory::Instance().ClearCache();
    return count;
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
    ASSERT_TRUE(WIFSIGNALED(outcome.status)) << outcome.status;
    EXPECT_EQ(WTERMSIG(outcome.status), SIGKILL);

    // The child goes on until the signal lands, so the set may hold images it never
    // reported; every image it holds reads back exact.
    const unsigned int count = repairAndCheck(recording, folder);
    EXPECT_LE(count, recording.images);
    EXPECT_GE(count + allowedMissing(recording.mode), outcome.reported);
}

INSTANTIATE_TEST_SUITE_P(Seeds, StreamSetRecordingKills,
                         ::testing::Combine(::testing::ValuesIn(modeCases), ::testing::Values(1u, 2u, 3u)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "Seed" +
                                    std::to_string(std::get<1>(info.param));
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

    const unsigned int count = repairAndCheck(recording, folder);
    EXPECT_GT(count, 0u);
    if (recording.mode == Mode::Async)
    {
        // Images are reported when queued; after the failure the rest are dropped.
        EXPECT_LT(count, recording.images);
    }
    else
    {
        // The image whose store failed is not in the set, nor any after it.
        EXPECT_LT(outcome.reported, recording.images);
        EXPECT_LE(count, outcome.reported);
        EXPECT_GE(count + flushInterval, outcome.reported);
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

    // Without an index the set holds no image: usable as empty when the folder holds no
    // stream file, else corrupt beyond repair (frame transformers store their side files
    // before the index).
    std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(folder, false);
    ASSERT_TRUE(set);
    ConsentingDialog dialog;
    const int code = SetApi::RepairCorruptStreamSet(set, dialog);
    EXPECT_TRUE(code == 1 || code == 2) << code;
    EXPECT_EQ(set->getSize(), 0u);
    SetApi::C_SetFactory::Instance().ClearCache();
}

INSTANTIATE_TEST_SUITE_P(Modes, StreamSetRecordingFaults, ::testing::ValuesIn(modeCases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
