// Recordings on a full disk: a forked child records twelve images into a new stream set
// under a file-size limit (RLIMIT_FSIZE with SIGXFSZ ignored, so that a write beyond the
// limit fails as on a full disk) and tells through its exit code how many images its writer
// reported: the stores that returned, or the asynchronous writer's count of images written.
// The limits run from 0 to beyond the largest file of the whole recording. A full disk is
// no kill: after a consenting repair every reported image reads back exact, no image reads
// anything but what was recorded as it, and a set that got no image is an empty recording.

#include "Core/Sets/StreamSetRecordingCheck.h"
#include "Core/Sets/tools/StreamSetRecordingImages.h"

#include "support/TestSupport.h"

#include "Core/Sets/BufferStreamWriter.h"
#include "Core/Sets/StreamSetWriter.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace StreamSetRecording;

namespace
{
const unsigned int imageCount = 12;

const auto recordingSet =
    SetApi::I_Set::E_SetType(SetApi::I_Set::SET_TYPE_IMAGE | SetApi::I_Set::SET_TYPE_RECORDING_FLAG);

//! Records the images; returns how many the writer reported. Never throws: whatever fails
//! ends the recording, as it would end a camera's.
unsigned int record(const RecordingLayout& layout, const QString& folder)
{
    unsigned int reported = 0;
    try
    {
        switch (layout.mode)
        {
        case Mode::Sync:
        {
            SetApi::BufferStreamWriter writer(folder, recordingSet, BufferApi::BufferPackType_t(0));
            for (unsigned int image = 0; image < imageCount; ++image)
            {
                writer.Store(makeBuffer(layout.seed, image, layout.frames).get());
                reported = image + 1;
            }
            break;
        }
        case Mode::Raw:
        {
            SetApi::BufferStreamWriter writer(folder, recordingSet, BufferApi::BufferPackType_t(0));
            for (unsigned int image = 0; image < imageCount; ++image)
            {
                writer.Store(*makeRecordedImage(layout.seed, image, layout.frames));
                reported = image + 1;
            }
            break;
        }
        case Mode::Async:
        {
            SetApi::StreamSetWriter writer(folder, BufferApi::BufferPackType_t(0));
            writer.setMaxPendingImages(2);
            for (unsigned int image = 0; image < imageCount; ++image)
                writer.store(makeRecordedImage(layout.seed, image, layout.frames));
            writer.close();
            reported = static_cast<unsigned int>(writer.writtenImages());
            break;
        }
        }
    }
    catch (...)
    {
        // The images reported so far are what the recording promised.
    }
    return reported;
}

//! Records in a forked child whose files may not grow beyond `limit` bytes; returns the
//! images reported, or nothing when the child did not end on its own within 10 s.
std::optional<unsigned int> recordOnAFullDisk(const RecordingLayout& layout, const QString& folder,
                                              unsigned long long limit)
{
    const pid_t child = fork();
    if (child == 0)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
            _exit(255);
        _exit(static_cast<int>(record(layout, folder)));
    }
    if (child < 0)
        return std::nullopt;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) > static_cast<int>(imageCount))
        return std::nullopt;
    return static_cast<unsigned int>(WEXITSTATUS(status));
}

//! The size of the largest file in the folder.
unsigned long long largestFile(const QString& folder)
{
    unsigned long long largest = 0;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
        largest = std::max(largest, static_cast<unsigned long long>(file.size()));
    return largest;
}

struct FullDiskCase
{
    const char* name;
    RecordingLayout layout;
};

void PrintTo(const FullDiskCase& c, std::ostream* os)
{
    *os << c.name;
}

const QSize small(37, 23);
const QSize large(61, 41);

// Buffers carry a mask and a float scalar per frame; recorded images carry raw frames.
const FullDiskCase fullDiskCases[] = {
    {"BuffersOneCamera", {Mode::Sync, 1, {small}}},
    {"BuffersTwoCameras", {Mode::Sync, 2, {small, large}}},
    {"BuffersThreeCameras", {Mode::Sync, 3, {large, small, large}}},
    {"RecordedImagesOneCamera", {Mode::Raw, 4, {large}}},
    {"RecordedImagesTwoCameras", {Mode::Raw, 5, {small, large}}},
    {"RecordedImagesThreeCameras", {Mode::Raw, 6, {small, large, small}}},
    {"AsynchronousWriterOneCamera", {Mode::Async, 7, {small}}},
    {"AsynchronousWriterTwoCameras", {Mode::Async, 8, {small, large}}},
    {"AsynchronousWriterThreeCameras", {Mode::Async, 9, {large, small, large}}},
};

class StreamSetFullDisk : public ::testing::TestWithParam<FullDiskCase>
{
protected:
    QString root = TestSupport::makeTempFolder();
};

TEST_P(StreamSetFullDisk, EveryReportedImageSurvivesAFullDiskAndNothingReadsWrong)
{
    const RecordingLayout& layout = GetParam().layout;
    // Without a limit every image is reported and kept; the files of that recording give
    // the limits: nothing fits, the set file and the index fit just so or just not (a
    // recording without images), and steps from the first frames to beyond the largest
    // file, on other bytes in every case (a stream fills up before, within or after a
    // flush interval).
    const QString whole = root + QStringLiteral("/Whole");
    const std::optional<unsigned int> all = recordOnAFullDisk(layout, whole, RLIM_INFINITY);
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(*all, imageCount);
    EXPECT_EQ(repairAndCheck(layout, whole), imageCount);
    const unsigned long long end = largestFile(whole);
    std::set<unsigned long long> limits{0};
    for (const QString& name : {whole + QStringLiteral(".set"), whole + QStringLiteral("/ReaderConfiguration.xml"),
                                whole + QStringLiteral("/StreamSet.xml")})
        if (const auto size = static_cast<unsigned long long>(QFileInfo(name).size()); size > 0)
            limits.insert({size - 1, size});
    const unsigned long long step = end / 5 + 1;
    for (unsigned long long limit = 1500 + layout.seed * 397 % step; limit <= end + step; limit += step)
        limits.insert(limit);

    unsigned int run = 0;
    for (const unsigned long long limit : limits)
    {
        SCOPED_TRACE(limit);
        const QString folder = root + QStringLiteral("/Full%1").arg(run++);
        const std::optional<unsigned int> reported = recordOnAFullDisk(layout, folder, limit);
        ASSERT_TRUE(reported.has_value()) << "the recording child did not end on its own";
        if (limit >= end)
        {
            EXPECT_EQ(*reported, imageCount);
        }
        if (!QFileInfo::exists(folder + QStringLiteral(".set")))
        {
            // The set file itself did not fit: no set, and nothing reported.
            EXPECT_EQ(*reported, 0u);
            continue;
        }
        const unsigned int count = repairAndCheck(layout, folder);
        EXPECT_GE(count, *reported);
        EXPECT_LE(count, imageCount);
        if (HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, StreamSetFullDisk, ::testing::ValuesIn(fullDiskCases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
