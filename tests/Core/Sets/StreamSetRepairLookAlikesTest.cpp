// Repairs that drop streams of a recording whose folder also holds files that only look like
// the streams' files: a user's notes, backups and exports named after every stream, and kept
// streams whose names begin with the name of a dropped one. Whichever way the repair drops a
// stream (missing, never readable, corrupt, beyond salvage), it removes exactly the files
// that stream wrote; every other file keeps every byte. A file of a dropped stream that is
// there but cannot be read now stops the repair, and nothing changes.

#include "Core/Sets/FolderTree.h"
#include "Core/Sets/ScriptedRepairDialog.h"
#include "Core/Sets/StreamSetFixture.h"

#include "support/TestSupport.h"

#include "Core/Common/Exception.h"
#include "Core/Sets/AdditionalSettings.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"
#include "Core/Sets/RepairCorruptStreamSet.h"
#include "Core/Sets/StreamSetIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using SetApi::C_SetFactory;
using SetApi::I_Set;
using StreamSetFixture::Written;
using StreamSetTest::ScriptedDialog;

namespace
{
constexpr unsigned int images = 3;

//! The names that a user's files beside a stream of the prefix are given: each begins with
//! the prefix followed by "." or "-", none is a name the stream writes.
QStringList lookAlikeNames(const QString& prefix)
{
    QStringList names;
    for (const char* suffix : {"-backup.txt", ".notes", ".attr.orig", ".scales.bak", "-export.tif", "-7.ims",
                               "-0.ims.bak", "-9-0.ims", ".xml~", "-decoder.xml.old"})
        names << prefix + QLatin1String(suffix);
    return names;
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

//! Every prefix the index names, of streams and frame transformers.
QStringList prefixesOf(const QString& indexFile)
{
    const SetApi::StreamSetIndex index = SetApi::StreamSetIndex::load(indexFile);
    QStringList prefixes;
    for (std::size_t i = 0; i < index.size(); ++i)
        prefixes << index.readerAt(i).filePrefix();
    for (const SetApi::TransformerInfo& transformer : index.transformers())
        prefixes << transformer.filePrefix();
    return prefixes;
}

//! The stream a file of the recording was written for: the longest prefix followed by "."
//! or "-" in its name (the writers name every file so).
QString writerOf(const QString& file, const QStringList& prefixes)
{
    QString owner;
    for (const QString& prefix : prefixes)
        if (prefix.size() > owner.size() && file.size() > prefix.size() && file.startsWith(prefix) &&
            (file.at(prefix.size()) == u'.' || file.at(prefix.size()) == u'-'))
            owner = prefix;
    return owner;
}

struct LookAlikeCase
{
    const char* name;
    //! Damages the recording so that the repair drops streams.
    std::function<void(const Written&)> damage;
    //! The streams the repair drops, by prefix.
    std::function<QStringList(const Written&)> dropped;
    //! Files the dropped streams wrote that stay: frame data that no table names any more
    //! (the table is gone), which the repair cannot prove its own.
    std::function<QStringList(const Written&)> unproven;
};

class StreamSetRepairLookAlikes : public ::testing::Test
{
protected:
    void TearDown() override { C_SetFactory::Instance().ClearCache(); }

    //! A recording of two cameras with masks and a scalar field; camera 0's frame attributes
    //! renamed to begin with the name of camera 1's scales, and camera 0's scales to begin
    //! with the name of the global attributes, so that a kept stream's name begins with
    //! that of a stream a repair drops.
    void write()
    {
        StreamSetFixture::Spec spec;
        StreamSetFixture::Camera camera;
        camera.mask = true;
        camera.scalarFields = {StreamSetFixture::ScalarField{}};
        spec.imageCount = images;
        spec.cameras = {camera, camera};
        m_root = TestSupport::makeTempFolder();
        m_written = StreamSetFixture::write(spec, m_root + QStringLiteral("/Run"));
        renameStream(m_written.cameras[0].frameAttributes.at(0), m_written.cameras[1].scales.at(0) + QStringLiteral("-1"),
                     QStringLiteral(".attr"));
        renameStream(m_written.cameras[0].scales.at(0), m_written.globalAttributes + QStringLiteral("-1"), QStringLiteral(".scales"));
    }

    void renameStream(const QString& from, const QString& to, const QString& suffix)
    {
        SetApi::StreamSetIndex index = SetApi::StreamSetIndex::load(m_written.indexFile);
        std::vector<SetApi::ReaderInfo> readers;
        for (std::size_t i = 0; i < index.size(); ++i)
            readers.push_back(index.readerAt(i));
        while (index.size() > 0)
            index.removeReaderAt(index.size() - 1);
        for (const SetApi::ReaderInfo& r : readers)
            index.append(r.filePrefix() == from
                             ? SetApi::ReaderInfo(r.name(), r.type(), to, r.formatDescription(), r.purpose())
                             : r);
        index.save(m_written.indexFile);
        ASSERT_TRUE(QFile::rename(file(from + suffix), file(to + suffix))) << from.toStdString();
    }

    //! Puts the look-alike files of every stream into the folder.
    void addLookAlikes() const
    {
        for (const QString& prefix : prefixesOf(m_written.indexFile))
            for (const QString& name : lookAlikeNames(prefix))
                writeAll(file(name), QByteArray("a user's file named ") + name.toUtf8());
    }

    QString file(const QString& name) const { return m_written.folder + QLatin1Char('/') + name; }

    //! The folder's entries but the index, which the repair rewrites, and side settings.
    SetTest::Tree folderTree() const
    {
        SetTest::Tree tree = SetTest::folderTree(m_written.folder);
        std::erase_if(tree, [&](const auto& entry) {
            return entry.first == QFileInfo(m_written.indexFile).fileName() ||
                   SetApi::AdditionalSettings::isSettingsFileName(QFileInfo(entry.first).fileName());
        });
        return tree;
    }

    std::shared_ptr<I_Set> open() const
    {
        C_SetFactory::Instance().ClearCache();
        return C_SetFactory::Instance().Open(m_written.folder, false);
    }

    QString m_root;
    Written m_written;
};

TEST_F(StreamSetRepairLookAlikes, ARepairRemovesOnlyTheFilesOfTheStreamsItDrops)
{
    const auto cameraOne = [](const Written& w) {
        QStringList prefixes{w.cameras[1].frames, w.cameras[1].mask};
        for (const QString& p : w.cameras[1].scalarFields)
            prefixes << p;
        for (const QString& p : w.cameras[1].scales)
            prefixes << p;
        for (const QString& p : w.cameras[1].frameAttributes)
            prefixes << p;
        return prefixes;
    };
    const std::vector<LookAlikeCase> cases = {
        {"a camera whose frame table is missing",
         [](const Written& w) { ASSERT_TRUE(QFile::remove(w.folder + u'/' + w.cameras[1].frames + QStringLiteral("-0.ims"))); },
         cameraOne,
         [](const Written& w) {
             QStringList data;
             for (const QString& name : QDir(w.folder).entryList({w.cameras[1].frames + QStringLiteral("-*.ims")}, QDir::Files))
                 data << name;
             return data;
         }},
        {"a scalar field whose header is missing",
         [](const Written& w) {
             ASSERT_TRUE(QFile::remove(w.folder + u'/' + w.cameras[1].scalarFields.at(0) + QStringLiteral("-0.sfn")));
         },
         [](const Written& w) { return QStringList{w.cameras[1].scalarFields.at(0)}; },
         [](const Written&) { return QStringList(); }},
        {"masks whose frame data is empty",
         [](const Written& w) { ASSERT_TRUE(QFile::resize(w.folder + u'/' + w.cameras[1].mask + QStringLiteral("-1.ims"), 0)); },
         [](const Written& w) { return QStringList{w.cameras[1].mask}; },
         [](const Written&) { return QStringList(); }},
        {"corrupt scales",
         [](const Written& w) {
             writeAll(w.folder + u'/' + w.cameras[1].scales.at(0) + QStringLiteral(".scales"), QByteArray("<not xml"));
         },
         // Corrupt scales go all together, the renamed ones of camera 0 with them.
         [](const Written& w) {
             const SetApi::StreamSetIndex index = SetApi::StreamSetIndex::load(w.indexFile);
             QStringList scales;
             for (std::size_t i = 0; i < index.size(); ++i)
                 if (index.readerAt(i).type() == QLatin1String(SetApi::RecordingFamily::ScaleReader))
                     scales << index.readerAt(i).filePrefix();
             return scales;
         },
         [](const Written&) { return QStringList(); }},
        {"global attributes beyond salvage",
         [](const Written& w) {
             // A header of version 1, then bytes that make no item.
             QByteArray bytes(1024, '\0');
             bytes[0] = 1;
             writeAll(w.folder + u'/' + w.globalAttributes + QStringLiteral(".attr"), bytes + QByteArray(10, '\x01'));
         },
         [](const Written& w) { return QStringList{w.globalAttributes}; },
         [](const Written&) { return QStringList(); }},
    };
    for (const LookAlikeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        write();
        const QStringList prefixes = prefixesOf(m_written.indexFile);
        c.damage(m_written);
        const QStringList unproven = c.unproven(m_written);
        const QStringList dropped = c.dropped(m_written);
        // What the recording wrote for the dropped streams, before any look-alike is there.
        QStringList goes;
        for (const auto& [name, bytes] : folderTree())
            if (dropped.contains(writerOf(name, prefixes)) && !unproven.contains(name))
                goes << name;
        ASSERT_FALSE(goes.isEmpty());
        addLookAlikes();
        SetTest::Tree expected = folderTree();
        for (const QString& name : goes)
            expected.erase(name);

        std::shared_ptr<I_Set> set = open();
        ScriptedDialog dialog;
        EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, dialog), 1) << dialog.calls.join(u'\n').toStdString();
        set.reset();
        const SetTest::Tree after = folderTree();
        EXPECT_TRUE(after == expected) << SetTest::difference(expected, after);
        for (const QString& prefix : prefixes)
            for (const QString& name : lookAlikeNames(prefix))
                EXPECT_TRUE(after.count(name)) << name.toStdString();

        // The kept streams, the renamed ones among them, read whole: nothing left to repair.
        set = open();
        ScriptedDialog again;
        EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, again), 0) << again.calls.join(u'\n').toStdString();
        set->Close();
    }
}

// A camera's frame table deleted and the decoder file of that camera's frames a link whose
// target is away (a disk not mounted now): the file may come back whole, so the repair that
// would give the camera up removes nothing, and not a byte of the folder changes.
TEST_F(StreamSetRepairLookAlikes, AFileOfADroppedStreamThatCannotBeReadStopsTheRepair)
{
    write();
    addLookAlikes();
    ASSERT_TRUE(QFile::remove(file(m_written.cameras[1].frames + QStringLiteral("-0.ims"))));
    const QString decoder = file(m_written.cameras[1].frames + QStringLiteral("-decoder.xml"));
    QFile::remove(decoder);
    ASSERT_TRUE(QFile::link(m_root + QStringLiteral("/away/decoder.xml"), decoder));
    const SetTest::Tree before = folderTree();
    const QByteArray index = SetTest::readBytes(m_written.indexFile);

    std::shared_ptr<I_Set> set = open();
    ScriptedDialog dialog;
    QString refusal;
    try
    {
        SetApi::RepairCorruptStreamSet(set, dialog);
    }
    catch (const RTE::VerificationFailed& error)
    {
        refusal = error.message();
    }
    EXPECT_EQ(refusal, QStringLiteral("The file %1 of a stream to remove can't be read: it is a link whose target is "
                                      "missing. Nothing is repaired while it can't be read.")
                           .arg(decoder));
    EXPECT_EQ(dialog.calls.value(1), QStringLiteral("askForRepair")) << dialog.calls.join(u'\n').toStdString();
    set.reset();
    C_SetFactory::Instance().ClearCache();
    const SetTest::Tree after = folderTree();
    EXPECT_TRUE(after == before) << SetTest::difference(before, after);
    EXPECT_EQ(SetTest::readBytes(m_written.indexFile), index);
}
} // namespace
