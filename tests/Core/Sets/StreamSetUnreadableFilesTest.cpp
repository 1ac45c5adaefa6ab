// Stream sets with a file that cannot be read for a while, and stream sets with one damaged
// image in the middle of a stream. A recording of ten images (one camera with a mask and a
// scalar field, every frame in a frame-data file of its own) is written by the fixture.
//
// A table of contents, or a scalar field's header, moved away or without read permission
// (read as the unprivileged account), and an attribute or scale stream's file moved away or
// without read permission: the set names the file and why, reads nothing of the stream (no
// image is read without its attributes or scales), and the repair changes nothing of
// the folder tree around the set; once the file is back, every image reads as written. A
// recording stopped before its streams were made is an empty recording.
//
// One entry of a frame, mask or scalar-field table with its stored size one bit off, or the
// frame-data file of one image missing: the images before and behind it read as written,
// before and after the repair; the damaged image fails to load with an error naming it, and
// the repair's problem list names it. The same damage in the last entry is a tail the repair
// cuts. Frames listed beyond their masks and scalar fields are cut, never read without them.

#include "Core/Sets/FolderTree.h"
#include "Core/Sets/ScriptedRepairDialog.h"
#include "Core/Sets/StreamSetFixture.h"

#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"
#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/Sets/AdditionalSettings.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/RepairCorruptStreamSet.h"
#include "Core/Sets/StreamSet.h"
#include "Core/Sets/StreamSetIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using SetApi::C_SetFactory;
using SetApi::I_Set;
using StreamSetTest::ScriptedDialog;

namespace
{
constexpr unsigned int images = 10;
//! The image whose entry or frame data is damaged.
constexpr unsigned int damagedImage = 3;

enum class Kind
{
    Frames,
    Masks,
    ScalarFields,
    GlobalAttributes,
    FrameAttributes,
    Scales,
};

const char* name(Kind kind)
{
    const char* names[] = {"frames", "masks", "scalar fields", "global attributes", "frame attributes", "scales"};
    return names[static_cast<int>(kind)];
}

std::string testName(Kind kind)
{
    const char* names[] = {"Frames", "Masks", "ScalarFields", "GlobalAttributes", "FrameAttributes", "Scales"};
    return names[static_cast<int>(kind)];
}

//! The message of the RTE::Exception the call throws; empty when it throws none.
QString refusal(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const RTE::Exception& e)
    {
        return e.message();
    }
    return {};
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

//! The folder tree around the set without the set's side-settings files (which opening a set
//! writes), so that it shows what a repair did to the recording.
SetTest::Tree recordingTree(const QString& root)
{
    SetTest::Tree tree = SetTest::folderTree(root);
    std::erase_if(tree, [](const auto& entry) {
        return SetApi::AdditionalSettings::isSettingsFileName(QFileInfo(entry.first).fileName());
    });
    return tree;
}

class StreamSetUnreadable : public ::testing::Test
{
protected:
    StreamSetUnreadable()
    {
        StreamSetFixture::Camera camera;
        camera.width = 7;
        camera.height = 5;
        camera.mask = true;
        camera.scalarFields = {StreamSetFixture::ScalarField{}};
        // Stored as they are, so that a stored size tells whether it holds a frame; every frame
        // of 7 x 5 16-bit pixels in a file of its own.
        camera.compressor = QString();
        camera.splitFileSize = 70;
        m_spec.imageCount = images;
        m_spec.cameras = {camera};
    }
    void TearDown() override { C_SetFactory::Instance().ClearCache(); }

    //! Writes the recording below `root`.
    void write(const QString& root) { m_written = StreamSetFixture::write(m_spec, root + QStringLiteral("/Run")); }

    std::shared_ptr<I_Set> open() const
    {
        C_SetFactory::Instance().ClearCache();
        return C_SetFactory::Instance().Open(m_written.folder, false);
    }

    QString prefix(Kind kind) const
    {
        const StreamSetFixture::CameraStreams& streams = m_written.cameras.at(0);
        switch (kind)
        {
        case Kind::Frames:
            return streams.frames;
        case Kind::Masks:
            return streams.mask;
        case Kind::ScalarFields:
            return streams.scalarFields.at(0);
        case Kind::FrameAttributes:
            return streams.frameAttributes.at(0);
        case Kind::Scales:
            return streams.scales.at(0);
        default:
            return m_written.globalAttributes;
        }
    }
    QString file(const QString& name) const { return m_written.folder + QLatin1Char('/') + name; }

    //! Pixels, mask and scalar field of the image through LoadBuffer and loadPlane, all as written
    //! by the camera, the only frame of the image.
    void expectImage(const I_Set& set, unsigned int image, std::size_t camera = 0) const
    {
        SCOPED_TRACE(::testing::Message() << "image " << image);
        const std::unique_ptr<BufferApi::I_Buffer> buffer = set.LoadBuffer(image);
        ASSERT_EQ(buffer->GetFrameCount(), 1u);
        const BufferApi::I_Frame& frame = *buffer->GetFrame(0);
        ASSERT_TRUE(frame.HasMask());
        const int field = frame.GetComponentIndex("TS:Vorticity");
        ASSERT_GE(field, 0);
        std::size_t wrong = 0;
        for (unsigned int y = 0; y < 5; ++y)
            for (unsigned int x = 0; x < 7; ++x)
                wrong +=
                    frame.GetComponentPixel(0, x, y, 0) != StreamSetFixture::pixel(m_spec, camera, image, 0, x, y) ||
                    frame.GetMask(x, y, 0) != StreamSetFixture::maskValid(m_spec, camera, image, 0, x, y) ||
                    frame.GetComponentPixel(field, x, y, 0) !=
                        StreamSetFixture::scalar(m_spec, camera, 0, image, 0, x, y);
        EXPECT_EQ(wrong, 0u);
        EXPECT_NO_THROW(set.loadPlane(image, 0u, 0u));
    }

    //! The set opens sound: ten images, all as written, nothing to repair.
    void expectWhole() const
    {
        const std::shared_ptr<I_Set> set = open();
        auto* streamSet = dynamic_cast<SetApi::Private::StreamSet*>(set.get());
        ASSERT_NE(streamSet, nullptr);
        EXPECT_FALSE(streamSet->IsCorrupt());
        ASSERT_EQ(set->getSize(), images);
        for (unsigned int image = 0; image < images; ++image)
            expectImage(*set, image);
        ScriptedDialog dialog;
        EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), 0);
        set->Close();
    }

    StreamSetFixture::Spec m_spec;
    StreamSetFixture::Written m_written;
};

const QString cannotBeRead = QStringLiteral("Stream %1 can't be read: %2. Nothing is repaired while it can't be read.");

//! Opens the set, checks that it reads nothing of the stream and offers no repair, and tells
//! what it found as lines of text: the image count, the refusal of image 0, the repair's code
//! and calls, and the refusal of a direct repair.
QByteArray openAndRepair(const QString& folder)
{
    C_SetFactory::Instance().ClearCache();
    std::shared_ptr<I_Set> set = C_SetFactory::Instance().Open(folder, false);
    auto* streamSet = dynamic_cast<SetApi::Private::StreamSet*>(set.get());
    if (streamSet == nullptr)
        return "not a stream set";
    QStringList lines;
    lines << QStringLiteral("corrupt %1").arg(streamSet->IsCorrupt() ? 1 : 0);
    lines << QStringLiteral("images %1").arg(set->getSize());
    if (set->getSize() > 0)
        lines << refusal([&] { set->LoadBuffer(0); });
    ScriptedDialog dialog;
    lines << QStringLiteral("code %1").arg(SetApi::RepairCorruptStreamSet(set, dialog));
    lines << dialog.calls;
    set.reset();
    C_SetFactory::Instance().ClearCache();
    set = C_SetFactory::Instance().Open(folder, false);
    streamSet = dynamic_cast<SetApi::Private::StreamSet*>(set.get());
    if (streamSet == nullptr)
        return "not a stream set when opened again";
    lines << refusal([&] { streamSet->Repair(); });
    set.reset();
    C_SetFactory::Instance().ClearCache();
    return lines.join(QLatin1Char('\n')).toUtf8();
}

struct AwayCase
{
    Kind kind;
    //! The file of the stream without read permission: its table, its one file or a scalar
    //! field's header.
    QString suffix;
};

void PrintTo(const AwayCase& c, std::ostream* os)
{
    *os << name(c.kind) << " " << c.suffix.toStdString() << " without read permission";
}

std::string suffixName(const QString& suffix)
{
    return suffix.endsWith(u".sfn") ? "Header" : suffix.endsWith(u".ims") ? "Table" : "";
}

class StreamSetFileAway : public StreamSetUnreadable, public ::testing::WithParamInterface<AwayCase>
{
};

TEST_P(StreamSetFileAway, TheRepairChangesNothingAndTheSetReadsWholeOnceTheFileIsBack)
{
    const AwayCase& c = GetParam();
    if (!TestSupport::runsAsRoot())
        GTEST_SKIP() << "hands the set to the unprivileged account, which needs root";
    // A folder the unprivileged account can reach, handed over to it when it reads.
    TestSupport::UnprivilegedFolder root;
    write(root.path());
    const QString away = file(prefix(c.kind) + c.suffix);
    const SetTest::Tree original = recordingTree(root.path());

    root.handOver();
    ASSERT_EQ(::chmod(QFile::encodeName(away).constData(), 0), 0);
    const QString reason = QStringLiteral("the file %1 cannot be read: Permission denied").arg(away);
    const SetTest::Tree before = recordingTree(root.path());
    const QByteArray report = TestSupport::runUnprivileged([&] { return openAndRepair(m_written.folder); });
    EXPECT_EQ(recordingTree(root.path()), before);
    ASSERT_EQ(::chmod(QFile::encodeName(away).constData(), 0644), 0);

    // Frames that cannot be read leave no image; masks, values or attributes that cannot be
    // read leave every image unread.
    const QString stream = prefix(c.kind);
    QStringList expected{QStringLiteral("corrupt 1")};
    if (c.kind == Kind::Frames)
        expected << QStringLiteral("images 0");
    else
        expected << QStringLiteral("images %1").arg(images)
                 << QStringLiteral("The stream %1 can't be read: %2.").arg(stream, reason);
    expected << QStringLiteral("code 2") << QStringLiteral("showProblems: ") + cannotBeRead.arg(stream, reason)
             << QStringLiteral("reportNotRepairable: %1").arg(m_written.folder)
             << QStringLiteral("The stream %1 can't be read: %2. Nothing is repaired while it can't be read.")
                    .arg(stream, reason);
    EXPECT_EQ(QString::fromUtf8(report).split(QLatin1Char('\n')), expected);

    // Back again: the recording is the one written, byte for byte, and reads whole.
    EXPECT_EQ(recordingTree(root.path()), original);
    expectWhole();
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamSetFileAway,
                         ::testing::Values(AwayCase{Kind::Frames, QStringLiteral("-0.ims")},
                                           AwayCase{Kind::Masks, QStringLiteral("-0.ims")},
                                           AwayCase{Kind::ScalarFields, QStringLiteral("-0.ims")},
                                           AwayCase{Kind::ScalarFields, QStringLiteral("-0.sfn")},
                                           AwayCase{Kind::GlobalAttributes, QStringLiteral(".attr")},
                                           AwayCase{Kind::FrameAttributes, QStringLiteral(".attr")},
                                           AwayCase{Kind::Scales, QStringLiteral(".scales")}),
                         [](const auto& info) { return testName(info.param.kind) + suffixName(info.param.suffix); });

//! The problem text of a missing stream other than a frame stream.
QString missingStream(const QString& stream, const QString& missingFile, const QString& content)
{
    return QStringLiteral("Missing stream %1: the file %2 is missing. Repairing this set would remove this stream (%3) "
                          "with what is left of its files; the images are kept.")
        .arg(stream, missingFile, content);
}

//! The problem text of a missing frame stream of one frame position.
QString missingFrameStream(const QString& stream, const QString& missingFile, unsigned int frame,
                           const QStringList& with)
{
    return QStringLiteral("Missing stream %1: the file %2 is missing. Repairing this set would remove this stream with "
                          "what is left of its files, and frame %3 of every image with it (the streams %4); the "
                          "images of the other frames are kept, the frames behind it move down.")
        .arg(stream, missingFile)
        .arg(frame)
        .arg(with.join(QStringLiteral(", ")));
}

const QString noFrameStream = QStringLiteral("No frame stream of the recording can be read while its files are "
                                             "missing. Nothing is repaired while they are missing.");

//! The other streams of the frame position that the index lists, in its order.
QStringList streamsOfFrame(const SetApi::StreamSetIndex& index, unsigned int frame, const QString& except)
{
    QStringList streams;
    for (std::size_t i = 0; i < index.size(); ++i)
    {
        const SetApi::ReaderInfo info = index.readerAt(i);
        if (info.purpose().isAssociatedToFrames() && info.purpose().contains(frame) && info.filePrefix() != except)
            streams << info.filePrefix();
    }
    return streams;
}

//! The file prefixes the index file in the folder lists.
QStringList indexedPrefixes(const QString& indexFile)
{
    const SetApi::StreamSetIndex index = SetApi::StreamSetIndex::load(indexFile);
    QStringList prefixes;
    for (std::size_t i = 0; i < index.size(); ++i)
        prefixes << index.readerAt(i).filePrefix();
    return prefixes;
}

struct MissingCase
{
    Kind kind;
    //! The file of the stream deleted: its table, its one file or a scalar field's header.
    QString suffix;
    //! What the problem list says the stream holds.
    QString content;
};

void PrintTo(const MissingCase& c, std::ostream* os)
{
    *os << name(c.kind) << " " << c.suffix.toStdString();
}

class StreamSetFileMissing : public StreamSetUnreadable, public ::testing::WithParamInterface<MissingCase>
{
};

// A stream file that is not there is named as missing with what the repair would remove.
// Declined, nothing changes and the set reads whole once the file is back; agreed to, the
// stream and what is left of its files go, every image reads its frames as written, and
// the set is sound.
TEST_P(StreamSetFileMissing, TheRepairRemovesTheStreamOnlyWithConsent)
{
    const MissingCase& c = GetParam();
    for (const bool consent : {false, true})
    {
        SCOPED_TRACE(consent ? "with consent" : "without consent");
        const QString root = TestSupport::makeTempFolder();
        write(root);
        const QString stream = prefix(c.kind);
        const QString missing = file(stream + c.suffix);
        const SetTest::Tree original = recordingTree(root);
        ASSERT_TRUE(QFile::rename(missing, root + QStringLiteral("/kept")));
        const SetTest::Tree before = recordingTree(root);

        std::shared_ptr<I_Set> set = open();
        auto* streamSet = dynamic_cast<SetApi::Private::StreamSet*>(set.get());
        ASSERT_NE(streamSet, nullptr);
        EXPECT_TRUE(streamSet->IsCorrupt());
        // Nothing is read without the stream: the images offered fail to load, naming it.
        if (set->getSize() > 0)
        {
            EXPECT_EQ(refusal([&] { set->LoadBuffer(0); }),
                      QStringLiteral("The stream %1 can't be read: the file %2 is missing.").arg(stream, missing));
        }
        ScriptedDialog dialog;
        dialog.answer = consent;
        const int code = SetApi::RepairCorruptStreamSet(set, dialog);
        EXPECT_EQ(dialog.calls,
                  (QStringList{QStringLiteral("showProblems: ") + missingStream(stream, missing, c.content),
                               QStringLiteral("askForRepair")}));
        set.reset();
        C_SetFactory::Instance().ClearCache();
        if (!consent)
        {
            EXPECT_EQ(code, 2);
            EXPECT_EQ(recordingTree(root), before);
            ASSERT_TRUE(QFile::rename(root + QStringLiteral("/kept"), missing));
            EXPECT_EQ(recordingTree(root), original);
            expectWhole();
            continue;
        }
        EXPECT_EQ(code, 1);
        // The stream is out of the index, and no file of it is left but frame data that no
        // table names any more (its table is gone: it is not provably the stream's); every
        // other file is there as it was.
        EXPECT_FALSE(indexedPrefixes(m_written.indexFile).contains(stream));
        SetTest::Tree after = recordingTree(root);
        SetTest::Tree expected = before;
        const bool tableGone = missing.endsWith(QStringLiteral("-0.ims"));
        std::erase_if(expected, [&](const auto& entry) {
            const QString name = QFileInfo(entry.first).fileName();
            if (tableGone && name.startsWith(stream + QLatin1Char('-')) && name.endsWith(QStringLiteral(".ims")) &&
                name != stream + QStringLiteral("-0.ims"))
                return false;
            return name.startsWith(stream + QLatin1Char('.')) || name.startsWith(stream + QLatin1Char('-'));
        });
        const QString index = QStringLiteral("Run/") + QFileInfo(m_written.indexFile).fileName();
        expected[index] = after[index];
        EXPECT_EQ(after, expected);

        set = open();
        streamSet = dynamic_cast<SetApi::Private::StreamSet*>(set.get());
        ASSERT_NE(streamSet, nullptr);
        EXPECT_FALSE(streamSet->IsCorrupt());
        ASSERT_EQ(set->getSize(), images);
        for (unsigned int image = 0; image < images; ++image)
        {
            const std::unique_ptr<BufferApi::I_Buffer> buffer = set->LoadBuffer(image);
            ASSERT_EQ(buffer->GetFrameCount(), 1u);
            std::size_t wrong = 0;
            for (unsigned int y = 0; y < 5; ++y)
                for (unsigned int x = 0; x < 7; ++x)
                    wrong += buffer->GetFrame(0)->GetComponentPixel(0, x, y, 0) !=
                             StreamSetFixture::pixel(m_spec, 0, image, 0, x, y);
            EXPECT_EQ(wrong, 0u) << "image " << image;
            EXPECT_EQ(buffer->GetFrame(0)->HasMask(), c.kind != Kind::Masks);
        }
        ScriptedDialog again;
        EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, again), 0);
        set->Close();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamSetFileMissing,
    ::testing::Values(
        MissingCase{Kind::Masks, QStringLiteral("-0.ims"), QStringLiteral("the masks of frame 0")},
        MissingCase{Kind::ScalarFields, QStringLiteral("-0.ims"), QStringLiteral("the scalar fields of frame 0")},
        MissingCase{Kind::ScalarFields, QStringLiteral("-0.sfn"), QStringLiteral("the scalar fields of frame 0")},
        MissingCase{Kind::GlobalAttributes, QStringLiteral(".attr"), QStringLiteral("the global attributes")},
        MissingCase{Kind::FrameAttributes, QStringLiteral(".attr"), QStringLiteral("the attributes of frame 0")},
        MissingCase{Kind::Scales, QStringLiteral(".scales"), QStringLiteral("the scales of frame 0")}),
    [](const auto& info) { return testName(info.param.kind) + suffixName(info.param.suffix); });

//! Moves every file of the set folder but its index into `aside`; returns their names.
QStringList moveStreamFilesAside(const QString& folder, const QString& indexFile, const QString& aside)
{
    QStringList moved;
    EXPECT_TRUE(QDir().mkpath(aside));
    for (const QString& entry : QDir(folder).entryList(QDir::Files))
        if (entry != QFileInfo(indexFile).fileName())
        {
            EXPECT_TRUE(QFile::rename(folder + QLatin1Char('/') + entry, aside + QLatin1Char('/') + entry))
                << entry.toStdString();
            moved << entry;
        }
    return moved;
}

// Every stream file away at once, the index there (as a copy that brought the index first
// leaves it): the files are missing, each named with what a repair would remove, and since
// no frame stream would be left nothing is repaired, with or without consent. Once the files
// are back the set reads whole: its frame scales and attributes were not given up.
TEST_F(StreamSetUnreadable, EveryStreamFileAwayAtOnceIsMissingFilesNeverAnEmptyRecording)
{
    for (const bool consent : {false, true})
    {
        SCOPED_TRACE(consent ? "with consent" : "without consent");
        const QString root = TestSupport::makeTempFolder();
        write(root);
        const SetTest::Tree original = recordingTree(root);
        const QString aside = TestSupport::makeTempFolder();
        const QStringList moved = moveStreamFilesAside(m_written.folder, m_written.indexFile, aside);
        ASSERT_FALSE(moved.isEmpty());
        const SetTest::Tree before = recordingTree(root);

        std::shared_ptr<I_Set> set = open();
        auto* streamSet = dynamic_cast<SetApi::Private::StreamSet*>(set.get());
        ASSERT_NE(streamSet, nullptr);
        EXPECT_TRUE(streamSet->IsCorrupt());
        EXPECT_EQ(set->getSize(), 0u);
        ScriptedDialog dialog;
        dialog.answer = consent;
        EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), 2);
        ASSERT_EQ(dialog.calls.size(), 2);
        const QString frames = prefix(Kind::Frames);
        const QString& shown = dialog.calls[0];
        EXPECT_TRUE(shown.startsWith(QStringLiteral("showProblems: ") +
                                     missingFrameStream(frames, file(frames + QStringLiteral("-0.ims")), 0,
                                                        streamsOfFrame(m_written.index, 0, frames))))
            << shown.toStdString();
        EXPECT_TRUE(
            shown.contains(missingStream(prefix(Kind::Scales), file(prefix(Kind::Scales) + QStringLiteral(".scales")),
                                         QStringLiteral("the scales of frame 0"))))
            << shown.toStdString();
        EXPECT_TRUE(shown.contains(missingStream(prefix(Kind::GlobalAttributes),
                                                 file(prefix(Kind::GlobalAttributes) + QStringLiteral(".attr")),
                                                 QStringLiteral("the global attributes"))))
            << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(noFrameStream)) << shown.toStdString();
        EXPECT_EQ(dialog.calls[1], QStringLiteral("reportNotRepairable: %1").arg(m_written.folder));
        // Nor does a direct repair give anything up.
        set.reset();
        set = open();
        EXPECT_EQ(refusal([&] { dynamic_cast<SetApi::Private::StreamSet&>(*set).Repair(); }), noFrameStream);
        set.reset();
        C_SetFactory::Instance().ClearCache();
        EXPECT_EQ(recordingTree(root), before);

        for (const QString& entry : moved)
            ASSERT_TRUE(QFile::rename(aside + QLatin1Char('/') + entry, file(entry)));
        EXPECT_EQ(recordingTree(root), original);
        expectWhole();
    }
}

// Only an index that says its streams are being made, with no image in any frame stream,
// proves that the streams without a file were never made: the recording was stopped before
// its first image. Declined, nothing changes; agreed to, the streams leave the index and it
// opens as a recording without images.
TEST_F(StreamSetUnreadable, ARecordingStoppedWhileItsStreamsWereMadeRepairsToAnEmptyRecording)
{
    for (const bool consent : {false, true})
    {
        SCOPED_TRACE(consent ? "with consent" : "without consent");
        const QString root = TestSupport::makeTempFolder();
        write(root);
        moveStreamFilesAside(m_written.folder, m_written.indexFile, TestSupport::makeTempFolder());
        SetApi::StreamSetIndex index = SetApi::StreamSetIndex::load(m_written.indexFile);
        index.setStreamsBeingMade(true);
        index.save(m_written.indexFile);
        const QStringList streams = indexedPrefixes(m_written.indexFile);
        const SetTest::Tree before = recordingTree(root);

        std::shared_ptr<I_Set> set = open();
        auto* streamSet = dynamic_cast<SetApi::Private::StreamSet*>(set.get());
        ASSERT_NE(streamSet, nullptr);
        EXPECT_TRUE(streamSet->IsCorrupt());
        EXPECT_EQ(set->getSize(), 0u);
        ScriptedDialog dialog;
        dialog.answer = consent;
        EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), consent ? 1 : 2);
        EXPECT_EQ(dialog.calls,
                  (QStringList{QStringLiteral("showProblems: Recording stopped while its streams were being made, "
                                              "before its first image: the streams %1 were never made. Repairing this "
                                              "set removes them from its index; it is then a recording without images.")
                                   .arg(streams.join(QStringLiteral(", "))),
                               QStringLiteral("askForRepair")}));
        set->Close();
        set.reset();
        SetTest::Tree after = recordingTree(root);
        SetTest::Tree expected = before;
        if (consent)
        {
            const QString indexName = QStringLiteral("Run/") + QFileInfo(m_written.indexFile).fileName();
            expected[indexName] = after[indexName];
            const SetApi::StreamSetIndex repaired = SetApi::StreamSetIndex::load(m_written.indexFile);
            EXPECT_TRUE(repaired.empty());
            EXPECT_TRUE(repaired.hasBeenRepaired());
            EXPECT_FALSE(repaired.streamsBeingMade());
        }
        EXPECT_EQ(after, expected);

        set = open();
        streamSet = dynamic_cast<SetApi::Private::StreamSet*>(set.get());
        ASSERT_NE(streamSet, nullptr);
        EXPECT_EQ(streamSet->IsCorrupt(), !consent);
        EXPECT_EQ(set->getSize(), 0u);
        set->Close();
    }
}

// With the frame scales and attributes of the recording there, the missing tables are
// missing files: named as such, and since no frame stream would be left nothing is repaired.
TEST_F(StreamSetUnreadable, MissingTablesOfARecordingWithImagesAreNoEmptyRecording)
{
    const QString root = TestSupport::makeTempFolder();
    write(root);
    for (const Kind kind : {Kind::Frames, Kind::Masks, Kind::ScalarFields})
        ASSERT_TRUE(QFile::remove(file(prefix(kind) + QStringLiteral("-0.ims"))));
    const SetTest::Tree before = recordingTree(root);

    const std::shared_ptr<I_Set> set = open();
    auto* streamSet = dynamic_cast<SetApi::Private::StreamSet*>(set.get());
    ASSERT_NE(streamSet, nullptr);
    EXPECT_TRUE(streamSet->IsCorrupt());
    EXPECT_EQ(set->getSize(), 0u);
    ScriptedDialog dialog;
    EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), 2);
    ASSERT_EQ(dialog.calls.size(), 2);
    const QString frames = prefix(Kind::Frames);
    const QStringList problems{missingFrameStream(frames, file(frames + QStringLiteral("-0.ims")), 0,
                                                  streamsOfFrame(m_written.index, 0, frames)),
                               missingStream(prefix(Kind::Masks), file(prefix(Kind::Masks) + QStringLiteral("-0.ims")),
                                             QStringLiteral("the masks of frame 0")),
                               missingStream(prefix(Kind::ScalarFields),
                                             file(prefix(Kind::ScalarFields) + QStringLiteral("-0.ims")),
                                             QStringLiteral("the scalar fields of frame 0")),
                               noFrameStream};
    EXPECT_EQ(dialog.calls[0], QStringLiteral("showProblems: ") + problems.join(QStringLiteral(" | ")));
    EXPECT_EQ(dialog.calls[1], QStringLiteral("reportNotRepairable: %1").arg(m_written.folder));
    set->Close();
    EXPECT_EQ(recordingTree(root), before);
}

// A frame table deleted for good in a recording of two cameras: no image is offered, and the
// problem list names the table as missing with everything of its frame that a repair would
// remove. Declined, nothing changes; agreed to, the camera's streams and files go, the other
// camera's frame becomes frame 0 (when it was frame 1) and every image reads as written.
TEST_F(StreamSetUnreadable, AFrameTableGoneForGoodCanBeGivenUpWithItsCamera)
{
    m_spec.cameras.push_back(m_spec.cameras.front());
    for (const std::size_t lost : {std::size_t(0), std::size_t(1)})
        for (const bool consent : {false, true})
        {
            SCOPED_TRACE(::testing::Message() << "camera " << lost << (consent ? " with consent" : " without consent"));
            const std::size_t kept = 1 - lost;
            const QString root = TestSupport::makeTempFolder();
            write(root);
            const QString frames = m_written.cameras.at(lost).frames;
            const QString table = file(frames + QStringLiteral("-0.ims"));
            ASSERT_TRUE(QFile::remove(table));
            const SetTest::Tree before = recordingTree(root);
            const auto lostFrame = static_cast<unsigned int>(lost);
            QStringList gone = streamsOfFrame(m_written.index, lostFrame, frames);

            std::shared_ptr<I_Set> set = open();
            EXPECT_EQ(set->getSize(), 0u);
            ScriptedDialog dialog;
            dialog.answer = consent;
            EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), consent ? 1 : 2);
            EXPECT_EQ(dialog.calls, (QStringList{QStringLiteral("showProblems: ") +
                                                     missingFrameStream(frames, table, lostFrame, gone),
                                                 QStringLiteral("askForRepair")}));
            set->Close();
            set.reset();
            C_SetFactory::Instance().ClearCache();
            if (!consent)
            {
                EXPECT_EQ(recordingTree(root), before);
                continue;
            }

            // The lost camera's streams are out of the index and their files gone; the other
            // camera's streams are those of frame 0 now, their files as they were.
            gone << frames;
            const SetApi::StreamSetIndex repaired = SetApi::StreamSetIndex::load(m_written.indexFile);
            EXPECT_TRUE(repaired.hasBeenRepaired());
            for (std::size_t i = 0; i < repaired.size(); ++i)
            {
                const SetApi::ReaderInfo info = repaired.readerAt(i);
                EXPECT_FALSE(gone.contains(info.filePrefix())) << info.filePrefix().toStdString();
                if (info.purpose().isAssociatedToFrames())
                {
                    EXPECT_EQ(info.purpose().startFrame(), 0u) << info.filePrefix().toStdString();
                }
            }
            EXPECT_EQ(
                streamsOfFrame(repaired, 0, m_written.cameras.at(kept).frames),
                streamsOfFrame(m_written.index, static_cast<unsigned int>(kept), m_written.cameras.at(kept).frames));
            SetTest::Tree after = recordingTree(root);
            SetTest::Tree expected = before;
            // The camera's frame data stays: no table names it any more (the table is gone),
            // so it is not provably the camera's.
            const QString lostFrames = m_written.cameras.at(lost).frames;
            std::erase_if(expected, [&](const auto& entry) {
                const QString name = QFileInfo(entry.first).fileName();
                if (name.startsWith(lostFrames + QLatin1Char('-')) && name.endsWith(QStringLiteral(".ims")))
                    return false;
                return std::any_of(gone.begin(), gone.end(), [&](const QString& prefix) {
                    return name.startsWith(prefix + QLatin1Char('.')) || name.startsWith(prefix + QLatin1Char('-'));
                });
            });
            const QString indexName = QStringLiteral("Run/") + QFileInfo(m_written.indexFile).fileName();
            expected[indexName] = after[indexName];
            EXPECT_EQ(after, expected);

            set = open();
            auto* streamSet = dynamic_cast<SetApi::Private::StreamSet*>(set.get());
            ASSERT_NE(streamSet, nullptr);
            EXPECT_FALSE(streamSet->IsCorrupt());
            ASSERT_EQ(set->getSize(), images);
            for (unsigned int image = 0; image < images; ++image)
                expectImage(*set, image, kept);
            ScriptedDialog again;
            EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, again), 0);
            set->Close();
        }
}

// A recording cut short between the tables' writes of one image, as an older writer left it:
// the frames' table lists more images than the mask and scalar-field tables. The set offers
// only the images whose masks and values are listed, and the repair cuts the frames to them:
// no image is ever read without its masks and scalar fields.
TEST_F(StreamSetUnreadable, FramesListedBeyondTheirMasksAndScalarFieldsAreCut)
{
    for (const unsigned int listed : {0u, 6u})
    {
        SCOPED_TRACE(listed);
        const QString root = TestSupport::makeTempFolder();
        write(root);
        for (const Kind kind : {Kind::Masks, Kind::ScalarFields})
        {
            const QString table = file(prefix(kind) + QStringLiteral("-0.ims"));
            writeAll(table, readAll(table).left(1024 + qsizetype(listed) * 20));
        }

        std::shared_ptr<I_Set> set = open();
        ASSERT_EQ(set->getSize(), listed);
        for (unsigned int image = 0; image < listed; ++image)
            expectImage(*set, image);
        ScriptedDialog dialog;
        EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), 1);
        set->Close();

        set = open();
        auto* streamSet = dynamic_cast<SetApi::Private::StreamSet*>(set.get());
        ASSERT_NE(streamSet, nullptr);
        EXPECT_FALSE(streamSet->IsCorrupt());
        ASSERT_EQ(set->getSize(), listed);
        for (unsigned int image = 0; image < listed; ++image)
            expectImage(*set, image);
        set->Close();
        // The frames' data stay: a cut shortens the table only.
        for (unsigned int image = 0; image < images; ++image)
            EXPECT_TRUE(QFileInfo::exists(file(prefix(Kind::Frames) + QStringLiteral("-%1.ims").arg(image + 1))));
    }
}

enum class Damage
{
    //! The stored size of the image's entry one bit off.
    SizeBitFlipped,
    //! The frame-data file of the image removed.
    DataFileMissing,
};

struct DamageCase
{
    Kind kind;
    Damage damage;
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << name(c.kind) << (c.damage == Damage::SizeBitFlipped ? ", size bit flipped" : ", data file missing");
}

class StreamSetDamagedImage : public StreamSetUnreadable, public ::testing::WithParamInterface<DamageCase>
{
protected:
    //! Damages the entry of the image in the kind's stream; returns why it cannot be read.
    QString damage(const DamageCase& c, unsigned int image)
    {
        const QString table = file(prefix(c.kind) + QStringLiteral("-0.ims"));
        // Frames lie one in a file, masks and scalar fields all in the first.
        const unsigned int fileIndex = c.kind == Kind::Frames ? image + 1 : 1;
        const QString data = file(prefix(c.kind) + QStringLiteral("-%1.ims").arg(fileIndex));
        if (c.damage == Damage::DataFileMissing)
        {
            EXPECT_TRUE(QFile::remove(data));
            return QStringLiteral("the frame-data file %1 is missing").arg(data);
        }
        QByteArray bytes = readAll(table);
        const qsizetype size = 1024 + qsizetype(image) * 20 + 12;
        EXPECT_LT(size, bytes.size());
        bytes[size] = static_cast<char>(bytes[size] ^ 1);
        writeAll(table, bytes);
        return QStringLiteral("Corrupt data for imageIndex %1 and frameIndex 0 in %2").arg(image).arg(data);
    }
};

TEST_P(StreamSetDamagedImage, OnlyTheDamagedImageIsLostBeforeAndAfterTheRepair)
{
    const DamageCase& c = GetParam();
    const QString root = TestSupport::makeTempFolder();
    write(root);
    const QString reason = damage(c, damagedImage);
    const QString stream = prefix(c.kind);
    const QString refused =
        QStringLiteral("Image %1 of the stream %2 can't be read: %3").arg(damagedImage).arg(stream, reason);
    const SetTest::Tree before = recordingTree(root);

    for (const bool repaired : {false, true})
    {
        SCOPED_TRACE(repaired ? "after the repair" : "before the repair");
        const std::shared_ptr<I_Set> set = open();
        auto* streamSet = dynamic_cast<SetApi::Private::StreamSet*>(set.get());
        ASSERT_NE(streamSet, nullptr);
        EXPECT_TRUE(streamSet->IsCorrupt());
        ASSERT_EQ(set->getSize(), images);
        for (unsigned int image = 0; image < images; ++image)
            if (image != damagedImage)
                expectImage(*set, image);
        EXPECT_EQ(refusal([&] { set->LoadBuffer(damagedImage); }), refused);
        EXPECT_EQ(refusal([&] { set->load(damagedImage); }), refused);
        EXPECT_EQ(refusal([&] { set->loadPlane(damagedImage, 0u, 0u); }), refused);
        if (repaired)
            break;

        ScriptedDialog dialog;
        EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), 2);
        if (c.damage == Damage::DataFileMissing)
            // A file that is not there may be away for a while only.
            EXPECT_EQ(dialog.calls,
                      (QStringList{QStringLiteral("showProblems: Image %1 of stream %2 can't be read: %3. Nothing is "
                                                  "repaired while it can't be read.")
                                       .arg(damagedImage)
                                       .arg(stream, reason),
                                   QStringLiteral("reportNotRepairable: %1").arg(m_written.folder)}));
        else
            EXPECT_EQ(
                dialog.calls,
                (QStringList{QStringLiteral("showProblems: Corrupt image %1 in stream %2: %3. This image can't be "
                                            "read; the images behind it are kept.")
                                 .arg(damagedImage)
                                 .arg(stream, reason),
                             QStringLiteral("askForRepair")}));
        set->Close();
        // The stream files as they were (the repair marks the index only).
        SetTest::Tree after = recordingTree(root);
        SetTest::Tree expected = before;
        const QString index = QStringLiteral("Run/") + QFileInfo(m_written.indexFile).fileName();
        if (c.damage == Damage::SizeBitFlipped)
            expected[index] = after[index];
        EXPECT_EQ(after, expected);
    }
}

// The same damage in the last image is the tail of a recording cut short: the repair cuts
// every stream to the images before it, and the set is sound. A missing frame-data file may
// be away for a while only: never cut, at the end neither.
TEST_P(StreamSetDamagedImage, DamageOfTheLastImageIsATailTheRepairCuts)
{
    const DamageCase& c = GetParam();
    const QString root = TestSupport::makeTempFolder();
    write(root);
    const QString reason = damage(c, images - 1);
    const SetTest::Tree before = recordingTree(root);
    const bool cut = c.damage == Damage::SizeBitFlipped;

    std::shared_ptr<I_Set> set = open();
    ASSERT_EQ(set->getSize(), cut ? images - 1 : images);
    if (!cut)
    {
        EXPECT_EQ(
            refusal([&] { set->LoadBuffer(images - 1); }),
            QStringLiteral("Image %1 of the stream %2 can't be read: %3").arg(images - 1).arg(prefix(c.kind), reason));
    }
    ScriptedDialog dialog;
    EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), cut ? 1 : 2);
    set->Close();
    if (!cut)
    {
        EXPECT_EQ(dialog.calls.value(1), QStringLiteral("reportNotRepairable: %1").arg(m_written.folder));
        EXPECT_EQ(recordingTree(root), before);
    }
    set = open();
    auto* streamSet = dynamic_cast<SetApi::Private::StreamSet*>(set.get());
    ASSERT_NE(streamSet, nullptr);
    EXPECT_EQ(streamSet->IsCorrupt(), !cut);
    ASSERT_EQ(set->getSize(), cut ? images - 1 : images);
    for (unsigned int image = 0; image + 1 < images; ++image)
        expectImage(*set, image);
    set->Close();
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamSetDamagedImage,
                         ::testing::Values(DamageCase{Kind::Frames, Damage::SizeBitFlipped},
                                           DamageCase{Kind::Frames, Damage::DataFileMissing},
                                           DamageCase{Kind::Masks, Damage::SizeBitFlipped},
                                           DamageCase{Kind::ScalarFields, Damage::SizeBitFlipped}),
                         [](const auto& info) {
                             return testName(info.param.kind) + (info.param.damage == Damage::SizeBitFlipped
                                                                     ? "SizeBitFlipped"
                                                                     : "DataFileMissing");
                         });

// Every file of the recording missing, cut short or replaced by what is no regular file: the
// reads of the set fail with the error of the file, naming it with the system's error
// number, and never take the recording for an empty one. The check of the files says so
// first where no image could be read; a file that only one image needs fails that image.
enum class Broken
{
    Missing,
    Cut,
    Fifo,
    Folder,
    LinkToNothing,
};

struct BrokenFileCase
{
    //! The stream and its file's suffix; no stream: the index.
    std::optional<Kind> kind;
    QString suffix;
    Broken how;
};

const char* brokenName(Broken how)
{
    const char* names[] = {"Missing", "Cut", "Fifo", "Folder", "LinkToNothing"};
    return names[static_cast<int>(how)];
}

void PrintTo(const BrokenFileCase& c, std::ostream* os)
{
    *os << (c.kind ? name(*c.kind) : "index") << " " << c.suffix.toStdString() << " " << brokenName(c.how);
}

//! What the error of a broken file carries as the system's error number: ENOENT for a file
//! that is not there (a link to nothing included), 0 for one that is there but damaged or
//! no regular file.
int errorNumberOf(Broken how)
{
    return how == Broken::Missing || how == Broken::LinkToNothing ? ENOENT : 0;
}

void breakFile(const QString& path, Broken how)
{
    const QByteArray name = QFile::encodeName(path);
    if (how == Broken::Cut)
    {
        ASSERT_EQ(::truncate(name.constData(), 3), 0) << path.toStdString();
        return;
    }
    ASSERT_TRUE(QFile::remove(path)) << path.toStdString();
    if (how == Broken::Fifo)
    {
        ASSERT_EQ(::mkfifo(name.constData(), 0644), 0);
    }
    else if (how == Broken::Folder)
    {
        ASSERT_TRUE(QDir().mkdir(path));
    }
    else if (how == Broken::LinkToNothing)
    {
        ASSERT_EQ(::symlink((name + ".gone").constData(), name.constData()), 0);
    }
}

std::vector<BrokenFileCase> brokenFileCases()
{
    const std::vector<std::pair<std::optional<Kind>, QString>> files{
        {std::nullopt, QString()},
        {Kind::Frames, QStringLiteral("-0.ims")},
        {Kind::Frames, QStringLiteral("-1.ims")},
        {Kind::Masks, QStringLiteral("-0.ims")},
        {Kind::Masks, QStringLiteral("-1.ims")},
        {Kind::ScalarFields, QStringLiteral("-0.ims")},
        {Kind::ScalarFields, QStringLiteral("-0.sfn")},
        {Kind::GlobalAttributes, QStringLiteral(".attr")},
        {Kind::FrameAttributes, QStringLiteral(".attr")},
        {Kind::Scales, QStringLiteral(".scales")},
    };
    std::vector<BrokenFileCase> cases;
    for (const auto& [kind, suffix] : files)
        for (const Broken how : {Broken::Missing, Broken::Cut, Broken::Fifo, Broken::Folder, Broken::LinkToNothing})
            cases.push_back({kind, suffix, how});
    return cases;
}

class StreamSetBrokenFile : public StreamSetUnreadable, public ::testing::WithParamInterface<BrokenFileCase>
{
};

TEST_P(StreamSetBrokenFile, TheReadsFailNamingTheFileWithItsErrorNumber)
{
    const BrokenFileCase& c = GetParam();
    const QString root = TestSupport::makeTempFolder();
    write(root);
    const QString broken = c.kind ? file(prefix(*c.kind) + c.suffix) : m_written.indexFile;
    breakFile(broken, c.how);

    const std::shared_ptr<I_Set> set = open();
    auto* streamSet = dynamic_cast<SetApi::Private::StreamSet*>(set.get());
    ASSERT_NE(streamSet, nullptr);
    bool failed = false;
    QString named;
    int code = -1;
    try
    {
        streamSet->checkFilesReadable();
        // A set that passes the check offers its images; one of them fails.
        EXPECT_GT(set->getSize(), 0u);
        for (unsigned int image = 0; image < set->getSize(); ++image)
            set->LoadBuffer(image);
    }
    catch (const RTE::FileVerificationFailed& error)
    {
        failed = true;
        named = error.fileName();
        code = error.systemError();
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(named.toStdString(), broken.toStdString());
    EXPECT_EQ(code, errorNumberOf(c.how));
    set->Close();
}

INSTANTIATE_TEST_SUITE_P(Files, StreamSetBrokenFile, ::testing::ValuesIn(brokenFileCases()), [](const auto& info) {
    const BrokenFileCase& c = info.param;
    const std::string file =
        c.kind ? testName(*c.kind) + (c.suffix.endsWith(u"-1.ims") ? std::string("Data") : suffixName(c.suffix))
               : "Index";
    return file + brokenName(c.how);
});

// A recording stopped while its streams were being made passes the check of its files: it
// is a recording without images, before and after the repair.
TEST_F(StreamSetUnreadable, ARecordingStoppedWhileItsStreamsWereMadePassesTheCheckOfItsFiles)
{
    const QString root = TestSupport::makeTempFolder();
    write(root);
    moveStreamFilesAside(m_written.folder, m_written.indexFile, TestSupport::makeTempFolder());
    SetApi::StreamSetIndex index = SetApi::StreamSetIndex::load(m_written.indexFile);
    index.setStreamsBeingMade(true);
    index.save(m_written.indexFile);
    for (const bool repaired : {false, true})
    {
        SCOPED_TRACE(repaired ? "repaired" : "as found");
        const std::shared_ptr<I_Set> set = open();
        auto* streamSet = dynamic_cast<SetApi::Private::StreamSet*>(set.get());
        ASSERT_NE(streamSet, nullptr);
        EXPECT_NO_THROW(streamSet->checkFilesReadable());
        EXPECT_EQ(set->getSize(), 0u);
        if (!repaired)
            streamSet->Repair();
        set->Close();
    }
}
} // namespace
