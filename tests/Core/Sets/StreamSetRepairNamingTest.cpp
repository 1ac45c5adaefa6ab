// Repairs of stream sets whose index or folder is not what the recording left: an index that
// still says its streams are being made although the recording stored images (a save of the
// index that failed after the first image, or a hand-made index), a stream's table replaced by
// a link whose target is away, and a table that comes back between the problem list and the
// repair. Whatever the repair removes it named truly, and every image it did not name still
// reads byte for byte as written.

#include "Core/Sets/FolderTree.h"
#include "Core/Sets/ScriptedRepairDialog.h"
#include "Core/Sets/StreamSetFixture.h"

#include "support/TestSupport.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"
#include "Core/Common/Exception.h"
#include "Core/Sets/AdditionalSettings.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/RepairCorruptStreamSet.h"
#include "Core/Sets/StreamSet.h"
#include "Core/Sets/StreamSetIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

using SetApi::C_SetFactory;
using SetApi::I_Set;
using StreamSetTest::ScriptedDialog;

namespace
{
constexpr unsigned int images = 4;

SetTest::Tree recordingTree(const QString& root)
{
    SetTest::Tree tree = SetTest::folderTree(root);
    std::erase_if(tree, [](const auto& entry) {
        return SetApi::AdditionalSettings::isSettingsFileName(QFileInfo(entry.first).fileName());
    });
    return tree;
}

class StreamSetRepairNaming : public ::testing::Test
{
protected:
    StreamSetRepairNaming()
    {
        StreamSetFixture::Camera camera;
        camera.mask = true;
        camera.scalarFields = {StreamSetFixture::ScalarField{}};
        m_spec.imageCount = images;
        m_spec.cameras = {camera};
    }
    void TearDown() override { C_SetFactory::Instance().ClearCache(); }

    void write(std::size_t cameras)
    {
        m_spec.cameras.resize(cameras, m_spec.cameras.front());
        m_root = TestSupport::makeTempFolder();
        m_written = StreamSetFixture::write(m_spec, m_root + QStringLiteral("/Run"));
    }
    std::shared_ptr<I_Set> open() const
    {
        C_SetFactory::Instance().ClearCache();
        return C_SetFactory::Instance().Open(m_written.folder, false);
    }
    QString file(const QString& name) const { return m_written.folder + QLatin1Char('/') + name; }
    void markStreamsBeingMade() const
    {
        SetApi::StreamSetIndex index = SetApi::StreamSetIndex::load(m_written.indexFile);
        index.setStreamsBeingMade(true);
        index.save(m_written.indexFile);
    }
    //! The pixels of every frame of every image, as the set reads them.
    void expectFramesOf(const I_Set& set, const std::vector<std::size_t>& cameras) const
    {
        ASSERT_EQ(set.getSize(), images);
        for (unsigned int image = 0; image < images; ++image)
        {
            const std::unique_ptr<BufferApi::I_Buffer> buffer = set.LoadBuffer(image);
            ASSERT_EQ(buffer->GetFrameCount(), cameras.size());
            for (std::size_t f = 0; f < cameras.size(); ++f)
            {
                std::size_t wrong = 0;
                for (unsigned int y = 0; y < 3; ++y)
                    for (unsigned int x = 0; x < 5; ++x)
                        wrong += buffer->GetFrame(static_cast<unsigned int>(f))->GetComponentPixel(0, x, y, 0) !=
                                 StreamSetFixture::pixel(m_spec, cameras[f], image, 0, x, y);
                EXPECT_EQ(wrong, 0u) << "image " << image << " camera " << cameras[f];
            }
        }
    }

    StreamSetFixture::Spec m_spec;
    StreamSetFixture::Written m_written;
    QString m_root;
};

//! The text of every dialog call.
QString callsOf(const ScriptedDialog& dialog)
{
    return dialog.calls.join(QLatin1Char('\n'));
}

struct StaleMarkCase
{
    const char* name;
    std::size_t cameras;
    //! Files of the recording deleted, by their names in the set folder.
    QStringList deleted;
    //! The repair's code with consent.
    int code;
};

void PrintTo(const StaleMarkCase& c, std::ostream* os)
{
    *os << c.name;
}

class StreamSetStaleMark : public StreamSetRepairNaming, public ::testing::WithParamInterface<StaleMarkCase>
{
};

// An index that says its streams are being made although the recording stored its images
// (its second save failed, or it was made by hand), with files of the recording deleted: the
// streams whose tables are gone still have their frame data, or frame scales made after them,
// so they are missing streams, never streams never made. No frame stream left: nothing is
// repaired, with or without consent, and not a byte of the folder changes.
TEST_P(StreamSetStaleMark, MissingFilesOfARecordingWithImagesAreNeverStreamsNeverMade)
{
    const StaleMarkCase& c = GetParam();
    for (const bool consent : {false, true})
    {
        SCOPED_TRACE(consent ? "with consent" : "without consent");
        write(c.cameras);
        markStreamsBeingMade();
        for (const QString& name : c.deleted)
            ASSERT_TRUE(QFile::remove(file(name))) << name.toStdString();
        const SetTest::Tree before = recordingTree(m_root);

        std::shared_ptr<I_Set> set = open();
        auto* streamSet = dynamic_cast<SetApi::Private::StreamSet*>(set.get());
        ASSERT_NE(streamSet, nullptr);
        EXPECT_TRUE(streamSet->GetCorruptionStates().streamsNotMade.empty());
        ScriptedDialog dialog;
        dialog.answer = consent;
        EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), c.code);
        const QString calls = callsOf(dialog);
        EXPECT_FALSE(calls.contains(QStringLiteral("never made"))) << calls.toStdString();
        EXPECT_TRUE(calls.contains(
            QStringLiteral("Missing stream Frame0: the file %1 is missing").arg(file(QStringLiteral("Frame0-0.ims")))))
            << calls.toStdString();
        set.reset();
        C_SetFactory::Instance().ClearCache();
        EXPECT_EQ(recordingTree(m_root), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, StreamSetStaleMark,
    ::testing::Values(StaleMarkCase{"OneCameraFrameTable", 1, {QStringLiteral("Frame0-0.ims")}, 2},
                      StaleMarkCase{"OneCameraFrameMaskAndScalarFieldTables",
                                    1,
                                    {QStringLiteral("Frame0-0.ims"), QStringLiteral("Mask0-0.ims"),
                                     QStringLiteral("ScalarField0-0.ims"), QStringLiteral("ScalarField0-0.sfn")},
                                    2},
                      StaleMarkCase{"OneCameraEveryFileOfItsFrameStream",
                                    1,
                                    {QStringLiteral("Frame0-0.ims"), QStringLiteral("Frame0-1.ims")},
                                    2},
                      StaleMarkCase{"TwoCamerasBothFrameTables",
                                    2,
                                    {QStringLiteral("Frame0-0.ims"), QStringLiteral("Frame1-0.ims")},
                                    2},
                      StaleMarkCase{"TwoCamerasEveryFileOfBothFrameStreams",
                                    2,
                                    {QStringLiteral("Frame0-0.ims"), QStringLiteral("Frame0-1.ims"),
                                     QStringLiteral("Frame1-0.ims"), QStringLiteral("Frame1-1.ims")},
                                    2}),
    [](const auto& info) { return std::string(info.param.name); });

// A hand-made index whose frame scales share the prefix of the frame stream, the scale file
// missing: the repair names and removes the scales only, and the frames, their files and
// every image stay as written.
TEST_F(StreamSetRepairNaming, AMissingStreamSharingItsPrefixTakesOnlyItself)
{
    write(1);
    SetApi::StreamSetIndex index = SetApi::StreamSetIndex::load(m_written.indexFile);
    std::vector<SetApi::ReaderInfo> readers;
    for (std::size_t i = 0; i < index.size(); ++i)
        readers.push_back(index.readerAt(i));
    while (index.size() > 0)
        index.removeReaderAt(index.size() - 1);
    for (const SetApi::ReaderInfo& reader : readers)
        index.append(reader.filePrefix() == m_written.cameras[0].scales.at(0)
                         ? SetApi::ReaderInfo(reader.name(), reader.type(), m_written.cameras[0].frames,
                                              reader.formatDescription(), reader.purpose())
                         : reader);
    index.save(m_written.indexFile);
    const QString frameFiles = QStringLiteral("Run/") + m_written.cameras[0].frames;
    SetTest::Tree frames = recordingTree(m_root);
    std::erase_if(frames, [&](const auto& entry) { return !entry.first.startsWith(frameFiles); });
    ASSERT_EQ(frames.size(), 2u);

    std::shared_ptr<I_Set> set = open();
    ScriptedDialog dialog;
    EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), 1);
    EXPECT_EQ(dialog.calls.value(0),
              QStringLiteral("showProblems: Missing stream %1: the file %2 is missing. Repairing this set would remove "
                             "this stream (the scales of frame 0) with what is left of its files; the images are kept.")
                  .arg(m_written.cameras[0].frames, file(m_written.cameras[0].frames + QStringLiteral(".scales"))));
    set.reset();
    SetTest::Tree after = recordingTree(m_root);
    std::erase_if(after, [&](const auto& entry) { return !entry.first.startsWith(frameFiles); });
    EXPECT_EQ(after, frames);
    set = open();
    expectFramesOf(*set, {0});
    set->Close();
}

// One camera's frame table deleted for good and the other camera's table cut to its first
// bytes: giving up the missing camera would not keep the other camera's images, so nothing
// is repaired and not a byte changes.
TEST_F(StreamSetRepairNaming, AMissingCameraIsNotGivenUpBesideACameraWithoutImages)
{
    write(2);
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("Frame0-0.ims"))));
    ASSERT_TRUE(QFile::resize(file(QStringLiteral("Frame1-0.ims")), 10));
    const SetTest::Tree before = recordingTree(m_root);
    std::shared_ptr<I_Set> set = open();
    ScriptedDialog dialog;
    EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), 2);
    EXPECT_TRUE(dialog.calls.value(0).startsWith(
        QStringLiteral("showProblems: Corrupt images: The first image of the recording is missing. This can't be "
                       "repaired.")))
        << callsOf(dialog).toStdString();
    EXPECT_EQ(dialog.calls.value(1), QStringLiteral("reportNotRepairable: %1").arg(m_written.folder));
    set.reset();
    C_SetFactory::Instance().ClearCache();
    EXPECT_EQ(recordingTree(m_root), before);
}

// One camera's frame table deleted for good in a recording of two or three cameras, with
// consent: the camera goes, and every image of every other camera reads byte for byte as
// written, in the order of the cameras.
TEST_F(StreamSetRepairNaming, EveryOtherCameraReadsAsWrittenAfterOneIsGivenUp)
{
    for (const std::size_t cameras : {std::size_t(2), std::size_t(3)})
        for (std::size_t lost = 0; lost < cameras; ++lost)
        {
            SCOPED_TRACE(::testing::Message() << "camera " << lost << " of " << cameras);
            m_spec.cameras.resize(1);
            write(cameras);
            ASSERT_TRUE(QFile::remove(file(m_written.cameras.at(lost).frames + QStringLiteral("-0.ims"))));
            std::shared_ptr<I_Set> set = open();
            ScriptedDialog dialog;
            EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), 1) << callsOf(dialog).toStdString();
            set.reset();
            set = open();
            std::vector<std::size_t> kept;
            for (std::size_t camera = 0; camera < cameras; ++camera)
                if (camera != lost)
                    kept.push_back(camera);
            expectFramesOf(*set, kept);
            ScriptedDialog again;
            EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, again), 0);
            set->Close();
        }
}

//! A dialog that brings the missing file back while it asks for consent, as a copy that
//! brought the index first does when it finishes.
class ReturningDialog : public ScriptedDialog
{
public:
    bool askForRepair() override
    {
        EXPECT_TRUE(QFile::rename(aside, back));
        return ScriptedDialog::askForRepair();
    }
    QString aside;
    QString back;
};

// A table named as missing that is back when the user agrees: the repair removes nothing
// and the recording reads whole. A table replaced by a link whose target is away is there:
// nothing is repaired, the link stays, and once its target is back the recording reads whole.
TEST_F(StreamSetRepairNaming, ATableBackBeforeTheRepairOrBehindALinkIsNeverRemoved)
{
    for (const std::size_t cameras : {std::size_t(1), std::size_t(2)})
    {
        SCOPED_TRACE(::testing::Message() << cameras << " cameras");
        m_spec.cameras.resize(1);
        write(cameras);
        const QString table = file(QStringLiteral("Frame0-0.ims"));
        const SetTest::Tree original = recordingTree(m_root);
        const QString aside = TestSupport::makeTempFolder() + QStringLiteral("/table");
        ASSERT_TRUE(QFile::rename(table, aside));

        std::shared_ptr<I_Set> set = open();
        ReturningDialog dialog;
        dialog.aside = aside;
        dialog.back = table;
        if (cameras == 1)
        {
            // Every frame stream missing: nothing asked, nothing changed.
            EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), 2);
            ASSERT_TRUE(QFile::rename(aside, table));
        }
        else
        {
            EXPECT_THROW(SetApi::RepairCorruptStreamSet(set, dialog), RTE::VerificationFailed);
        }
        set.reset();
        EXPECT_EQ(recordingTree(m_root), original);
        set = open();
        expectFramesOf(*set, cameras == 1 ? std::vector<std::size_t>{0} : std::vector<std::size_t>{0, 1});
        set.reset();

        // The table behind a link whose target is away.
        ASSERT_TRUE(QFile::rename(table, aside));
        ASSERT_TRUE(QFile::link(aside, table));
        const QString away = aside + QStringLiteral(".away");
        ASSERT_TRUE(QFile::rename(aside, away));
        const SetTest::Tree linked = recordingTree(m_root);
        set = open();
        ScriptedDialog refused;
        EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, refused), 2);
        EXPECT_TRUE(callsOf(refused).contains(
            QStringLiteral("Stream Frame0 can't be read: the file %1 is a link whose target is missing").arg(table)))
            << callsOf(refused).toStdString();
        set.reset();
        EXPECT_EQ(recordingTree(m_root), linked);
        ASSERT_TRUE(QFile::rename(away, aside));
        set = open();
        expectFramesOf(*set, cameras == 1 ? std::vector<std::size_t>{0} : std::vector<std::size_t>{0, 1});
        set->Close();
    }
}
} // namespace
