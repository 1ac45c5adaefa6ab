// The repair driver of stream sets with a scripted dialog: which dialog operations it
// calls with which texts, the result codes, and what the repaired sets then hold. The
// sets are small recordings written by the fixture and then damaged the way a recording
// that was cut short or a broken disk leaves them.

#include "Core/Sets/ScriptedRepairDialog.h"
#include "Core/Sets/StreamSetFixture.h"

#include "Core/Sets/AdditionalSettings.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/RepairCorruptStreamSet.h"
#include "Core/Sets/StreamSet.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <vector>

using SetApi::C_SetFactory;
using SetApi::I_Set;
using StreamSetTest::ScriptedDialog;

namespace
{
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

//! Cuts the last `bytes` bytes off the file.
void cutTail(const QString& path, qint64 bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.exists()) << path.toStdString();
    ASSERT_TRUE(file.resize(file.size() - bytes)) << path.toStdString();
}

//! Cuts the closing item, image table and image count off an attribute stream, as a
//! killed recording leaves it (12 + 8 k + 4 bytes for k table entries).
void withoutTrailer(const QString& attributeFile)
{
    QFile file(attributeFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << attributeFile.toStdString();
    ASSERT_TRUE(file.seek(file.size() - 4));
    std::uint32_t count = 0;
    ASSERT_EQ(file.read(reinterpret_cast<char*>(&count), 4), 4);
    file.close();
    cutTail(attributeFile, 12 + 8 * qint64(count) + 4);
}

const QString imagesMissing =
    QStringLiteral("Corrupt images: At least one image of the recording is missing. The number of available images is "
                   "reduced to the minimum of %1 from %2 recorded images.");
const QString globalAttributesCorrupt =
    QStringLiteral("Corrupt global attributes: Repairing this set would remove all global attributes from the data.");
const QString frameAttributesCorrupt = QStringLiteral(
    "Corrupt attributes of frame %1: Repairing this set would remove all attributes of this frame from the data.");
const QString scalesCorrupt = QStringLiteral("Corrupt scales: Repairing would remove all scales from the data.");

class RepairCorruptStreamSet : public ::testing::Test
{
protected:
    void SetUp() override { m_folder = TestSupport::makeTempFolder(); }
    void TearDown() override { C_SetFactory::Instance().ClearCache(); }

    //! Writes a recording of two cameras of `images` images each (the second with
    //! `secondImages` when given).
    StreamSetFixture::Written write(unsigned int images, std::optional<unsigned int> secondImages = std::nullopt)
    {
        m_spec = StreamSetFixture::Spec();
        m_spec.imageCount = images;
        m_spec.cameras = {StreamSetFixture::Camera{}, StreamSetFixture::Camera{}};
        m_spec.cameras[1].imageCount = secondImages;
        m_written = StreamSetFixture::write(m_spec, m_folder + QStringLiteral("/Run%1").arg(++m_sets));
        return m_written;
    }

    std::shared_ptr<I_Set> open() const { return C_SetFactory::Instance().Open(m_written.folder, false); }

    QString path() const { return m_written.folder; }

    //! The index text with one replacement.
    void editIndex(const QString& from, const QString& to)
    {
        QString text = QString::fromUtf8(readAll(m_written.indexFile));
        ASSERT_TRUE(text.contains(from)) << from.toStdString();
        text.replace(from, to);
        writeAll(m_written.indexFile, text.toUtf8());
    }

    QString m_folder;
    int m_sets = 0;
    StreamSetFixture::Spec m_spec;
    StreamSetFixture::Written m_written;
};

TEST_F(RepairCorruptStreamSet, NothingToDoWithoutCorruptStreamSet)
{
    ScriptedDialog dialog;
    EXPECT_EQ(SetApi::RepairCorruptStreamSet(nullptr, dialog), 0);

    // A native set.
    writeAll(m_folder + QStringLiteral("/Native.set"), QByteArray("SetTitle = \"native\";\n"));
    ASSERT_TRUE(QDir().mkpath(m_folder + QStringLiteral("/Native")));
    EXPECT_EQ(SetApi::RepairCorruptStreamSet(C_SetFactory::Instance().Open(m_folder + QStringLiteral("/Native"), false),
                                             dialog),
              0);

    // A healthy stream set.
    write(3);
    EXPECT_EQ(SetApi::RepairCorruptStreamSet(open(), dialog), 0);
    EXPECT_EQ(dialog.calls, QStringList());
}

TEST_F(RepairCorruptStreamSet, VersionConflictsAreReportedEveryTime)
{
    // A reader entry whose plug-in type no plug-in has.
    write(2);
    editIndex(QStringLiteral("Name=\"Images_16bit_8Bit\""), QStringLiteral("Name=\"NoSuchReader\""));
    std::shared_ptr<I_Set> set = open();
    ScriptedDialog dialog;
    EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), 5);
    EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), 5);
    const QString missing = QStringLiteral("reportMissingReader: %1, NoSuchReader").arg(path());
    EXPECT_EQ(dialog.calls, (QStringList{missing, missing}));

    // An index of a version this program cannot read.
    write(2);
    QString text = QString::fromUtf8(readAll(m_written.indexFile));
    text.replace(QRegularExpression(QStringLiteral("<Version>\\d+</Version>")), QStringLiteral("<Version>3</Version>"));
    text.replace(QRegularExpression(QStringLiteral("<MinZentuVersion>[^<]*</MinZentuVersion>")), QString());
    text.replace(QStringLiteral("</Version>"), QStringLiteral("</Version>\n<MinZentuVersion>12.1</MinZentuVersion>"));
    writeAll(m_written.indexFile, text.toUtf8());
    dialog.calls.clear();
    set = open();
    EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), 4);
    EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), 4);
    const QString conflict = QStringLiteral("reportVersionConflict: %1, 12.1").arg(path());
    EXPECT_EQ(dialog.calls, (QStringList{conflict, conflict}));
}

struct DamageCase
{
    const char* what;
    unsigned int images;
    std::optional<unsigned int> secondImages;
    //! Damages the written set (the fixture's record at hand).
    std::function<void(const StreamSetFixture::Written&)> damage;
    bool answer;
    int result;
    //! The problems shown, with %1 and %2 already filled in.
    QStringList problems;
    bool asked;
    bool notRepairable;
};

TEST_F(RepairCorruptStreamSet, ProblemsAreShownInOrderAndTheAnswerDecides)
{
    const auto scalesOfSecondCamera = [](const StreamSetFixture::Written& w) {
        writeAll(w.folder + QLatin1Char('/') + w.cameras[1].scales[0] + QStringLiteral(".scales"),
                 QByteArray("<not xml"));
    };
    const std::vector<DamageCase> cases = {
        {"fewer images in one camera, declined", 4, 3, {}, false, 2, {imagesMissing.arg(3).arg(4)}, true, false},
        {"fewer images in one camera, repaired: the longer streams are cut to the images all hold",
         4,
         3,
         {},
         true,
         1,
         {imagesMissing.arg(3).arg(4)},
         true,
         false},
        // A recording stopped before the second camera listed its first image is whole but
        // holds no image yet: it repairs to an empty recording.
        {"no image listed in one camera", 3, 0, {}, true, 1, {imagesMissing.arg(0).arg(3)}, true, false},
        {"no image listed in one camera, declined", 3, 0, {}, false, 2, {imagesMissing.arg(0).arg(3)}, true, false},
        {"corrupt scales and fewer images",
         4,
         2,
         scalesOfSecondCamera,
         true,
         1,
         {imagesMissing.arg(2).arg(4), scalesCorrupt},
         true,
         false},
        {"corrupt scales only", 3, {}, scalesOfSecondCamera, true, 1, {scalesCorrupt}, true, false},
        {"frame attributes without trailer",
         3,
         {},
         [](const StreamSetFixture::Written& w) {
             withoutTrailer(w.folder + QLatin1Char('/') + w.cameras[1].frameAttributes[0] + QStringLiteral(".attr"));
         },
         true,
         1,
         {frameAttributesCorrupt.arg(1)},
         true,
         false},
        {"global attributes without trailer",
         3,
         {},
         [](const StreamSetFixture::Written& w) {
             withoutTrailer(w.folder + QLatin1Char('/') + w.globalAttributes + QStringLiteral(".attr"));
         },
         true,
         1,
         {globalAttributesCorrupt},
         true,
         false},
        {"global attributes beyond salvage",
         3,
         {},
         [](const StreamSetFixture::Written& w) {
             // A header of version 1, then bytes that make no item.
             QByteArray bytes(1024, '\0');
             bytes[0] = 1;
             writeAll(w.folder + QLatin1Char('/') + w.globalAttributes + QStringLiteral(".attr"),
                      bytes + QByteArray(10, '\x01'));
         },
         true,
         1,
         {globalAttributesCorrupt},
         true,
         false},
        {"index unreadable",
         2,
         {},
         [](const StreamSetFixture::Written& w) { writeAll(w.indexFile, QByteArray("<StreamCfg><Version>")); },
         true,
         2,
         {QStringLiteral("Configuration file corrupt or missing.")},
         false,
         true},
    };
    for (const DamageCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const StreamSetFixture::Written written = write(c.images, c.secondImages);
        if (c.damage)
            c.damage(written);
        const std::shared_ptr<I_Set> set = open();
        ScriptedDialog dialog;
        dialog.answer = c.answer;
        EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), c.result);
        QStringList expected{QStringLiteral("showProblems: ") + c.problems.join(QStringLiteral(" | "))};
        if (c.asked)
            expected << QStringLiteral("askForRepair");
        if (c.notRepairable)
            expected << QStringLiteral("reportNotRepairable: %1").arg(path());
        EXPECT_EQ(dialog.calls, expected);

        // Asked once: the second call answers without a dialog, as usable (1) while the
        // set is still corrupt, and as nothing to do once it was repaired.
        dialog.calls.clear();
        EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), c.result == 1 ? 0 : 1);
        EXPECT_EQ(dialog.calls, QStringList());
    }
}

TEST_F(RepairCorruptStreamSet, SalvagedAttributesStayReadable)
{
    const StreamSetFixture::Written written = write(3);
    for (const QString& file :
         {written.folder + QLatin1Char('/') + written.globalAttributes + QStringLiteral(".attr"),
          written.folder + QLatin1Char('/') + written.cameras[0].frameAttributes[0] + QStringLiteral(".attr")})
        withoutTrailer(file);
    std::shared_ptr<I_Set> set = open();
    ScriptedDialog dialog;
    EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), 1);
    EXPECT_EQ(dialog.calls, (QStringList{QStringLiteral("showProblems: ") + globalAttributesCorrupt +
                                             QStringLiteral(" | ") + frameAttributesCorrupt.arg(0),
                                         QStringLiteral("askForRepair")}));
    set->Close();

    set = open();
    auto* streamSet = dynamic_cast<SetApi::Private::StreamSet*>(set.get());
    ASSERT_NE(streamSet, nullptr);
    EXPECT_FALSE(streamSet->IsCorrupt());
    // The fixture begins every image after the first with a separator, so the last image
    // is not ended by one: its items are not known to be complete and go.
    for (unsigned int image = 0; image < 3; ++image)
    {
        SCOPED_TRACE(image);
        const DataObjects::GlobalAndFrameAttributes attributes = set->GetAttributes(image);
        const bool kept = image < 2;
        for (const auto& [name, value] : StreamSetFixture::globalAttributes(image))
            EXPECT_EQ(attributes.globalAttributes.attributeValue(name.toStdString()).toString(),
                      kept ? value : QString())
                << name.toStdString();
        ASSERT_FALSE(attributes.frameAttributes.empty());
        for (const auto& [name, value] : StreamSetFixture::frameAttributes(0, image))
            EXPECT_EQ(attributes.frameAttributes[0].attributeValue(name.toStdString()).toString(),
                      kept ? value : QString())
                << name.toStdString();
    }
    EXPECT_TRUE(streamSet->HasBeenRepaired());
    EXPECT_EQ(streamSet->GetDetailsOfRepair(),
              QStringLiteral("attributes of frame 0 salvaged, global attributes salvaged,"));
}

TEST_F(RepairCorruptStreamSet, StreamsAheadOfTheOthersAreCutToTheImagesAllHold)
{
    // A recording cut short leaves some image streams one image ahead of the others; masks
    // and scalar fields count as much as frames. The repair cuts the tables of contents of
    // the longer streams to the images every stream holds, byte for byte their first
    // entries, and the repaired set reads those images as written.
    struct Case
    {
        const char* what;
        //! The stream of the second camera that loses its last image.
        QString (*behind)(const StreamSetFixture::CameraStreams&);
    };
    const Case cases[] = {
        {"frames behind", [](const StreamSetFixture::CameraStreams& c) { return c.frames; }},
        {"mask behind the frames", [](const StreamSetFixture::CameraStreams& c) { return c.mask; }},
        {"scalar field behind the frames",
         [](const StreamSetFixture::CameraStreams& c) { return c.scalarFields.at(0); }},
    };
    const unsigned int images = 4;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_spec = StreamSetFixture::Spec();
        m_spec.imageCount = images;
        m_spec.cameras = {StreamSetFixture::Camera{}, StreamSetFixture::Camera{}};
        m_spec.cameras[1].mask = true;
        m_spec.cameras[1].scalarFields = {StreamSetFixture::ScalarField{}};
        m_written = StreamSetFixture::write(m_spec, m_folder + QStringLiteral("/Run%1").arg(++m_sets));
        const auto toc = [&](const QString& prefix) { return path() + QLatin1Char('/') + prefix + "-0.ims"; };
        const StreamSetFixture::CameraStreams& second = m_written.cameras[1];
        const QStringList tables{toc(m_written.cameras[0].frames), toc(second.frames), toc(second.mask),
                                 toc(second.scalarFields.at(0))};
        std::vector<QByteArray> before;
        for (const QString& table : tables)
            before.push_back(readAll(table));
        cutTail(toc(c.behind(second)), 20);

        std::shared_ptr<I_Set> set = open();
        EXPECT_EQ(set->getSize(), images - 1);
        ScriptedDialog dialog;
        EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), 1);
        EXPECT_EQ(dialog.calls, (QStringList{QStringLiteral("showProblems: ") + imagesMissing.arg(3).arg(4),
                                             QStringLiteral("askForRepair")}));
        set->Close();
        C_SetFactory::Instance().ClearCache();

        for (int t = 0; t < tables.size(); ++t)
            EXPECT_EQ(readAll(tables[t]), before[static_cast<std::size_t>(t)].left(1024 + 3 * 20))
                << tables[t].toStdString();
        set = open();
        auto* streamSet = dynamic_cast<SetApi::Private::StreamSet*>(set.get());
        ASSERT_NE(streamSet, nullptr);
        EXPECT_FALSE(streamSet->IsCorrupt());
        EXPECT_EQ(streamSet->GetDetailsOfRepair().toStdString(), "images cut to 3,");
        ASSERT_EQ(set->getSize(), images - 1);
        for (unsigned int image = 0; image + 1 < images; ++image)
        {
            SCOPED_TRACE(image);
            const std::unique_ptr<BufferApi::I_Buffer> buffer = set->LoadBuffer(image);
            ASSERT_EQ(buffer->GetFrameCount(), 2u);
            for (unsigned int camera = 0; camera < 2; ++camera)
            {
                BufferApi::I_Frame* frame = buffer->GetFrame(camera);
                const int field = frame->GetComponentIndex("TS:Vorticity");
                if (camera == 1)
                {
                    ASSERT_TRUE(frame->HasMask());
                    ASSERT_GE(field, 0);
                }
                bool equal = true;
                for (unsigned int y = 0; y < 3; ++y)
                    for (unsigned int x = 0; x < 5; ++x)
                    {
                        equal = equal && frame->GetComponentPixel(0, x, y, 0) ==
                                             StreamSetFixture::pixel(m_spec, camera, image, 0, x, y);
                        if (camera == 1)
                            equal = equal &&
                                    frame->GetMask(x, y, 0) ==
                                        StreamSetFixture::maskValid(m_spec, camera, image, 0, x, y) &&
                                    frame->GetComponentPixel(field, x, y, 0) ==
                                        StreamSetFixture::scalar(m_spec, camera, 0, image, 0, x, y);
                    }
                EXPECT_TRUE(equal) << "camera " << camera;
            }
        }
        set->Close();
        C_SetFactory::Instance().ClearCache();
    }
}

// A folder without index and without stream files is a recording stopped before its
// first image: an empty recording, not a corrupt one, however often it is opened (the
// settings file that opening writes is no stream file).
TEST_F(RepairCorruptStreamSet, NoStreamFilesIsAnEmptyRecordingWithoutDialog)
{
    write(2);
    const QDir folder(path());
    for (const QString& file : folder.entryList(QDir::Files))
        ASSERT_TRUE(QFile::remove(folder.filePath(file)));
    for (int opening = 0; opening < 3; ++opening)
    {
        SCOPED_TRACE(opening);
        const std::shared_ptr<I_Set> set = open();
        ASSERT_TRUE(set);
        ScriptedDialog dialog;
        EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), 0);
        EXPECT_EQ(dialog.calls, QStringList());
        EXPECT_EQ(set->getSize(), 0u);
        EXPECT_FALSE(SetApi::AdditionalSettings::readSetInfo(path()).corrupt);
        C_SetFactory::Instance().ClearCache();
        // A host's own settings files in the folder change nothing.
        SetApi::AdditionalSettings::writeSetInfo(path(), SetApi::AdditionalSettings::AdditionalSetInfo{});
    }
}

// A recording killed while its streams were being made leaves tables without a header:
// no frame stream holds an image. With consent the frame streams leave the index (their
// files stay) and the set is an empty recording from then on; a table emptied in one
// camera only, beside another that holds images, stays beyond repair.
TEST_F(RepairCorruptStreamSet, FrameTablesWithoutHeaderInEveryCameraRepairToAnEmptyRecording)
{
    struct Case
    {
        const char* what;
        std::vector<std::size_t> emptied;
        int result;
    };
    const Case cases[] = {
        {"every camera", {0, 1}, 1},
        {"one camera", {1}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        write(3);
        const QDir folder(path());
        for (const std::size_t camera : c.emptied)
            writeAll(folder.filePath(m_written.cameras[camera].frames + QStringLiteral("-0.ims")), QByteArray());
        std::map<QString, QByteArray> before;
        for (const QString& file : folder.entryList(QDir::Files))
            if (file.startsWith(m_written.cameras[0].frames) || file.startsWith(m_written.cameras[1].frames))
                before[file] = readAll(folder.filePath(file));

        std::shared_ptr<I_Set> set = open();
        EXPECT_EQ(set->getSize(), 0u);
        ScriptedDialog dialog;
        EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), c.result);
        set.reset();
        C_SetFactory::Instance().ClearCache();

        // Nothing of the frame streams is deleted, whatever the answer.
        for (const auto& [file, bytes] : before)
            EXPECT_EQ(readAll(folder.filePath(file)), bytes) << file.toStdString();
        set = open();
        ScriptedDialog again;
        EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, again), c.result == 1 ? 0 : 2);
        EXPECT_EQ(set->getSize(), 0u);
        set.reset();
        C_SetFactory::Instance().ClearCache();
    }
}

TEST_F(RepairCorruptStreamSet, WriteFailureOfTheRepairNamesTheFile)
{
    write(3);
    const QString scales = path() + QLatin1Char('/') + m_written.cameras[1].scales[0] + QStringLiteral(".scales");
    writeAll(scales, QByteArray("<not xml"));
    const std::shared_ptr<I_Set> set = open();
    auto* streamSet = dynamic_cast<SetApi::Private::StreamSet*>(set.get());
    ASSERT_NE(streamSet, nullptr);
    // Opened and found corrupt before the limit, so that what the set records of that is
    // written already.
    ASSERT_TRUE(streamSet->IsCorrupt());
    ScriptedDialog dialog;
    int result = -1;
    {
        // Every file write beyond a few bytes fails while the repair runs.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit tight = saved;
        tight.rlim_cur = 16;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
        try
        {
            result = SetApi::RepairCorruptStreamSet(set, dialog);
        }
        catch (const std::exception& e)
        {
            ADD_FAILURE() << e.what();
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    EXPECT_EQ(result, 3);
    EXPECT_EQ(dialog.calls,
              (QStringList{QStringLiteral("showProblems: ") + scalesCorrupt, QStringLiteral("askForRepair"),
                           QStringLiteral("reportRepairFailure: %1, %2").arg(path(), m_written.indexFile)}));
    // The index was not replaced: the scales are still listed.
    EXPECT_TRUE(QString::fromUtf8(readAll(m_written.indexFile)).contains(m_written.cameras[1].scales[0]));
}
TEST_F(RepairCorruptStreamSet, CutFramesAreCorruptionTheRepairCutsAway)
{
    // A table of contents whose last entry is cut short, or a frame-data file cut in its
    // last frame, leaves that image unreadable: the set offers the images before it, names
    // the stream among its problems, and the repair cuts every stream to them. The images
    // kept read as written, before the repair and after it.
    struct Cut
    {
        const char* what;
        QString (*file)(const StreamSetFixture::Written&);
        qint64 bytes;
    };
    const Cut cuts[] = {
        {"table of contents cut in its last entry",
         [](const StreamSetFixture::Written& w) {
             return w.folder + QLatin1Char('/') + w.cameras[1].frames + QStringLiteral("-0.ims");
         },
         13},
        {"frame-data file cut in its last frame",
         [](const StreamSetFixture::Written& w) {
             return w.folder + QLatin1Char('/') + w.cameras[1].frames + QStringLiteral("-1.ims");
         },
         7},
    };
    const auto readsAsWritten = [this](I_Set& set, unsigned int image) {
        const std::unique_ptr<BufferApi::I_Buffer> buffer = set.LoadBuffer(image);
        ASSERT_EQ(buffer->GetFrameCount(), 2u);
        const auto* frame = dynamic_cast<const BufferApi::I_FrameImage*>(buffer->GetFrame(1));
        ASSERT_NE(frame, nullptr);
        for (unsigned int y = 0; y < m_spec.cameras[1].height; ++y)
            for (unsigned int x = 0; x < m_spec.cameras[1].width; ++x)
                ASSERT_EQ(frame->GetPixelDouble(x, y, 0), StreamSetFixture::pixel(m_spec, 1, image, 0, x, y))
                    << "image " << image << " pixel " << x << ", " << y;
    };
    for (const Cut& c : cuts)
    {
        SCOPED_TRACE(c.what);
        const StreamSetFixture::Written written = write(4);
        cutTail(c.file(written), c.bytes);
        std::shared_ptr<I_Set> set = open();
        ASSERT_EQ(set->getSize(), 3u);
        for (unsigned int image = 0; image < 3; ++image)
            readsAsWritten(*set, image);
        ScriptedDialog dialog;
        EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), 1);
        EXPECT_EQ(dialog.calls,
                  (QStringList{QStringLiteral("showProblems: ") + imagesMissing.arg(3).arg(4) + QStringLiteral(" | ") +
                                   QStringLiteral("Corrupt stream %1: Only the first 3 of its 4 images are whole.")
                                       .arg(written.cameras[1].frames),
                               QStringLiteral("askForRepair")}));
        set->Close();
        C_SetFactory::Instance().ClearCache();
        set = open();
        EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), 0);
        ASSERT_EQ(set->getSize(), 3u);
        for (unsigned int image = 0; image < 3; ++image)
            readsAsWritten(*set, image);
        set->Close();
        C_SetFactory::Instance().ClearCache();
    }
}
} // namespace
