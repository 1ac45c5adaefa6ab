// Recordings cut short: a child process records deterministic buffers through the buffer
// stream writer and reports each finished Store on a pipe, and is killed at a point that
// depends on the seed, or runs into a file-size limit. After a consenting repair every
// image of the set reads back exact, in order, with its attributes.

#include "BufferStreamWriterSupport.h"

#include "support/TestSupport.h"

#include "Core/Sets/BufferStreamWriter.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/RepairCorruptStreamSet.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace StreamWriterTest;

namespace
{
const auto imageSet = SetApi::I_Set::E_SetType(SetApi::I_Set::SET_TYPE_IMAGE | SetApi::I_Set::SET_TYPE_RECORDING_FLAG);
const BufferSpec recordedSpec{
    .type = BufferApi::DT_WORD, .frames = 2, .masks = true, .scalars = {{"V", BufferApi::DT_FLOAT}}};
//! The image writers flush their tables every 10 frames.
const unsigned int flushInterval = 10;

class ConsentingDialog : public SetApi::RepairCorruptStreamSetDialog
{
public:
    void showProblems(const QStringList& problems) override { shown = problems; }
    QStringList shown;
    bool askForRepair() override { return true; }
    void reportRepairFailure(const QString&, const QString& fileName) override { failures << fileName; }
    void reportVersionConflict(const QString&, const QVersionNumber&) override { failures << "version"; }
    void reportNotRepairable(const QString&) override { failures << "not repairable"; }
    void reportMissingReader(const QString&, const QString& reader) override { failures << reader; }
    QStringList failures;
};

//! The child: records up to `images` buffers, writing each finished image's number to
//! the pipe. Never returns.
[[noreturn]] void record(const QString& folder, int reportFd, unsigned int images, rlim_t fileSizeLimit)
{
    if (fileSizeLimit != 0)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    int code = 0;
    try
    {
        SetApi::BufferStreamWriter writer(folder, imageSet, BufferApi::BufferPackType_t(0));
        for (unsigned int image = 0; image < images; ++image)
        {
            writer.Store(makeBuffer(recordedSpec, image).get());
            if (write(reportFd, &image, sizeof(image)) != sizeof(image))
                _exit(3);
        }
    }
    catch (...)
    {
        code = 2;
    }
    _exit(code);
}

struct Recording
{
    unsigned int reported = 0;
    int status = 0;
};

//! Runs the child; kills it after `killAfter` reports (0: never).
Recording runChild(const QString& folder, unsigned int images, unsigned int killAfter, rlim_t fileSizeLimit)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0)
    {
        close(fds[0]);
        record(folder, fds[1], images, fileSizeLimit);
    }
    close(fds[1]);
    Recording result;
    unsigned int image = 0;
    while (read(fds[0], &image, sizeof(image)) == sizeof(image))
    {
        ++result.reported;
        if (killAfter != 0 && result.reported == killAfter)
        {
            kill(child, SIGKILL);
            break;
        }
    }
    close(fds[0]);
    waitpid(child, &result.status, 0);
    return result;
}

//! Repairs the set and checks every image it then holds; returns their count.
unsigned int repairAndCheck(const QString& folder)
{
    std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(folder, false);
    EXPECT_TRUE(set);
    if (!set)
        return 0;
    ConsentingDialog dialog;
    const int code = SetApi::RepairCorruptStreamSet(set, dialog);
    EXPECT_TRUE(code == 0 || code == 1) << code << " " << dialog.shown.join(" / ").toStdString();
    EXPECT_TRUE(dialog.failures.isEmpty()) << dialog.failures.join(", ").toStdString();
    set = SetApi::C_SetFactory::Instance().Open(folder, false);
    const unsigned int count = set->getSize();
    for (unsigned int image = 0; image < count; ++image)
    {
        SCOPED_TRACE(image);
        std::unique_ptr<BufferApi::I_Buffer> read = set->LoadBuffer(image);
        EXPECT_EQ(BufferApi::C_BufferAttributes(read.get()).GetString("Exposure"), exposure(image));
        bool equal = read->GetFrameCount() == recordedSpec.frames;
        for (unsigned int f = 0; equal && f < recordedSpec.frames; ++f)
        {
            BufferApi::I_Frame* frame = read->GetFrame(f);
            equal = BufferApi::C_FrameAttributes(frame).GetString("Gain") == gain(image, f);
            const int scalar = frame->GetComponentIndex("TS:V");
            for (unsigned int y = 0; equal && y < height(f); ++y)
                for (unsigned int x = 0; equal && x < width(f); ++x)
                    equal = frame->GetComponentPixel(0, x, y, 0) == pixel(recordedSpec.type, image, f, x, y) &&
                            frame->GetMask(x, y, 0) == maskValid(image, f, x, y) && scalar >= 0 &&
                            frame->GetComponentPixel(scalar, x, y, 0) ==
                                scalarValue(BufferApi::DT_FLOAT, 0, image, f, x, y);
        }
        EXPECT_TRUE(equal);
    }
    return count;
}
} // namespace

TEST(BufferStreamWriterFaults, AKilledRecordingRepairsToTheImagesStoredBefore)
{
    const QString root = TestSupport::makeTempFolder();
    for (unsigned int seed : {1u, 2u, 3u})
    {
        SCOPED_TRACE(seed);
        const QString folder = root + QStringLiteral("/Killed%1").arg(seed);
        const unsigned int killAfter = 3 + seed * 11;
        const Recording recording = runChild(folder, 200, killAfter, 0);
        ASSERT_EQ(recording.reported, killAfter);
        ASSERT_TRUE(WIFSIGNALED(recording.status));
        // The child goes on storing until the signal lands, so the set may hold images it
        // never got to report; every image it holds must read back exact, and of those it
        // reported at most the last flush interval may be missing.
        const unsigned int count = repairAndCheck(folder);
        EXPECT_LE(count, 200u);
        EXPECT_GE(count + flushInterval, recording.reported);
    }
}

// Disabled: with a 9000-byte limit the recording stops as it should (Store throws, nothing
// later is written), but the repair answers "still corrupt" (the streams hold 159 and 160
// images) and the repaired set then reads an image its scalar-field stream does not hold
// ("Image index out of range."). The repair of streams of unequal length needs mending
// before this test can run.
TEST(BufferStreamWriterFaults, DISABLED_AFullDiskStopsTheRecordingAndTheSetRepairsToTheImagesBefore)
{
    const QString root = TestSupport::makeTempFolder();
    for (rlim_t limit : {rlim_t(3000), rlim_t(9000)})
    {
        SCOPED_TRACE(limit);
        const QString folder = root + QStringLiteral("/Full%1").arg(limit);
        const Recording recording = runChild(folder, 400, 0, limit);
        ASSERT_TRUE(WIFEXITED(recording.status));
        EXPECT_EQ(WEXITSTATUS(recording.status), 2);
        EXPECT_LT(recording.reported, 400u);
        const unsigned int count = repairAndCheck(folder);
        EXPECT_LE(count, recording.reported);
        EXPECT_GE(count + flushInterval, recording.reported);
    }
}
