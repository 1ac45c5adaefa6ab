// A set's own files are the files its reader reads, and every call that replaces or copies
// a set's files takes exactly those: every set type (a native set with a titled buffer,
// look-alike names and a user's "B7.im7"; a recording with user files named after its
// streams; a multi set with user files beside and inside its sub sets; plot, particle-field
// and 3D-object sets) × the calls, each row checking that the set reads exactly what was
// written and that every user file stays byte for byte.

#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/Object3DSet.h"
#include "Core/Sets/SetOwnFiles.h"
#include "Core/Sets/XYPlotSet.h"
#include "Core/Sets/ReaderWriter/ImsFormat.h"

#include "DerivedSetsSupport.h"
#include "FolderTree.h"
#include "MultiSetKinds.h"
#include "Object3DSetTestSupport.h"
#include "SetFileTestSupport.h"
#include "StreamSetFixture.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"
#include "Core/DataObjects/Object3D.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace
{
using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetTest::Tree;

struct Kind
{
    const char* name;
    //! Makes the set at the path, its data from the seed; gives the names (relative to the
    //! set's folder) of the user's files to put there, with their bytes.
    std::function<std::map<QString, QByteArray>(const QString& path, unsigned int seed)> make;
};

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> all = {
        {"native set with titles, look-alike names and B7.im7",
         [](const QString& path, unsigned int seed) {
             {
                 const auto set = DerivedSetsTest::nativeSet(path, DerivedSetsTest::Content::Images, 2);
                 set->StoreBufferWithParametersThrows(DerivedSetsTest::imageBuffer(seed).get(), 2,
                                                      QStringLiteral("Left"), QString());
                 set->Close();
             }
             return std::map<QString, QByteArray>{{QStringLiteral("B00001.im7.orig"), "a copy"},
                                                  {QStringLiteral("B00099_export.tif"), "an export"},
                                                  {QStringLiteral("B7.im7.bak"), "a backup"},
                                                  {QStringLiteral("notes.txt"), "notes"},
                                                  {QStringLiteral("sub/B00001.im7"), "in a sub-folder"}};
         }},
        {"recording with user files named after its streams",
         [](const QString& path, unsigned int seed) {
             StreamSetFixture::Spec spec;
             spec.imageCount = 1 + seed % 2;
             StreamSetFixture::Camera camera;
             camera.width = 2;
             camera.height = 2;
             camera.mask = true;
             camera.scalarFields = {StreamSetFixture::ScalarField{}};
             spec.cameras = {camera};
             const StreamSetFixture::Written written = StreamSetFixture::write(spec, path);
             const StreamSetFixture::CameraStreams& streams = written.cameras.front();
             std::map<QString, QByteArray> user{{streams.frames + QStringLiteral(".png"), "a picture"},
                                                {streams.frames + QStringLiteral("-export.tif"), "an export"},
                                                {streams.frames + QStringLiteral("-export.csv"), "a table"},
                                                // Numbered like frame-data files, but the
                                                // stream's table names only file 1.
                                                {streams.frames + QStringLiteral("-2.ims"), "a second file"},
                                                {streams.frames + QStringLiteral("-9.ims"), "a ninth file"},
                                                {streams.mask + QStringLiteral("-9.ims"), "a mask file"},
                                                {streams.mask + QStringLiteral(".bak"), "a backup"},
                                                {streams.scalarFields.front() + QStringLiteral(".csv"), "values"},
                                                {streams.frames + QStringLiteral("/notes.txt"), "in a folder"},
                                                {QStringLiteral("notes.txt"), "notes"}};
             if (!streams.frameAttributes.empty())
             {
                 user[streams.frameAttributes.front() + QStringLiteral(".attr.orig")] = "a copy";
                 user[streams.frameAttributes.front() + QStringLiteral(".txt")] = "text";
             }
             return user;
         }},
        {"multi set with user files beside and inside its sub sets",
         [](const QString& path, unsigned int seed) {
             const auto multi = SetApi::MultiSet::Create(path, fileName(path), I_Set::SET_TYPE_IMAGE);
             for (const QString& name : {QStringLiteral("Sub1"), QStringLiteral("Sub2")})
             {
                 const QString sub = SetTests::addNativeSubSet(*multi, name);
                 DerivedSetsTest::nativeSet(sub, DerivedSetsTest::Content::Images, 1 + seed % 2)->Close();
             }
             multi->Close();
             return std::map<QString, QByteArray>{{QStringLiteral("analysis.txt"), "beside the sub sets"},
                                                  {QStringLiteral("Sub1/notes.txt"), "inside a sub set"}};
         }},
        {"plot set",
         [](const QString& path, unsigned int) {
             const auto set = SetApi::XYPlotSet::Create(path, fileName(path));
             set->Close();
             return std::map<QString, QByteArray>{{QStringLiteral("data.xyplot.orig"), "a copy"},
                                                  {QStringLiteral("notes.txt"), "notes"}};
         }},
        {"particle-field set",
         [](const QString& path, unsigned int) {
             SetApi::C_ParticleFieldSet::Create(path, fileName(path))->Close();
             return std::map<QString, QByteArray>{{QStringLiteral("info.bin.orig"), "a copy"},
                                                  {QStringLiteral("attributes.txt"), "notes"}};
         }},
        {"3D-object set",
         [](const QString& path, unsigned int seed) {
             const auto set = SetApi::Object3DSet::create(path, fileName(path));
             set->appendWithAbsoluteTransformation(*Object3DTests::makeSampleObject(float(seed)));
             set->Close();
             return std::map<QString, QByteArray>{{QStringLiteral("notes.object3d"), "notes"},
                                                  {QStringLiteral("data-0.object3d.bak"), "a backup"}};
         }},
    };
    return all;
}

//! The entries of the tree inside staging folders or under temporary names.
std::string leftInStaging(const Tree& tree)
{
    std::string text;
    for (const auto& [name, bytes] : tree)
        if (name.contains(QLatin1String(".writing")) || name.contains(QLatin1String("_Temp")))
            text += " " + name.toStdString();
    return text;
}

void put(const QString& folder, const std::map<QString, QByteArray>& files)
{
    for (const auto& [name, bytes] : files)
    {
        const QString path = folder + QLatin1Char('/') + name;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        ASSERT_TRUE(SetTest::writeBytes(path, bytes)) << path.toStdString();
    }
}

//! What the set reads: its own entries by the reader's rule, relative to its folder, with
//! their bytes (a folder with every entry below it); parameter files and a multi set's
//! list by name only (a copy rewrites them).
Tree readsOf(const QString& setPath)
{
    const SetApi::SetOwnEntries own = SetApi::OwnEntriesOfSet(setPath);
    Tree tree;
    const auto masked = [](const QString& name, const QByteArray& bytes) {
        return name.endsWith(QLatin1String(".set")) || name.endsWith(QLatin1String("RecLoopData.xml"))
                   ? QByteArray("<parameters>")
                   : bytes;
    };
    for (const QString& file : own.files)
    {
        if (file == setPath + QStringLiteral(".set") || file == setPath + QStringLiteral(".hidden"))
            continue;
        const QString name = QDir(setPath).relativeFilePath(file);
        tree[name] = masked(name, SetTest::readBytes(file));
    }
    // A sub set that holds a user's file is read by the multi set but is no own folder of
    // it (so that the user's file stays): what it reads is taken by its own rule.
    const bool multi = own.files.contains(setPath + QStringLiteral("/RecLoopData.xml"));
    for (const QFileInfo& entry : QDir(setPath).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
    {
        if (!multi)
            break;
        if (own.folders.contains(entry.absoluteFilePath()) || !QFileInfo::exists(entry.absoluteFilePath() + ".set"))
            continue;
        tree[entry.fileName() + QStringLiteral(".set")] = "<parameters>";
        tree[entry.fileName() + QLatin1Char('/')];
        for (const auto& [name, bytes] : readsOf(entry.absoluteFilePath()))
            tree[entry.fileName() + QLatin1Char('/') + name] = bytes;
    }
    for (const QString& folder : own.folders)
    {
        const QString name = QDir(setPath).relativeFilePath(folder);
        tree[name + QLatin1Char('/')];
        for (const auto& [entry, bytes] : SetTest::folderTree(folder))
            tree[name + QLatin1Char('/') + entry] = masked(entry, bytes);
    }
    return tree;
}

struct Call
{
    const char* name;
    //! Runs the call on the set at target; source is a fresh set of the same kind. Gives
    //! what the target must read afterwards.
    std::function<Tree(const QString& source, const QString& target)> run;
};

const std::vector<Call>& calls()
{
    static const std::vector<Call> all = {
        {"a native create over it",
         [](const QString&, const QString& target) {
             const std::shared_ptr<I_Set> set =
                 C_SetFactory::Instance().Create(target, SetApi::SET_TYPE_ID_IMAGE, false);
             EXPECT_TRUE(set && set->IsOpen());
             EXPECT_EQ(set->getSize(), 0u);
             set->Close();
             return Tree{};
         }},
        {"the merge Copy onto it",
         [](const QString& source, const QString& target) {
             const Tree expected = readsOf(source);
             EXPECT_TRUE(C_SetFactory::Instance().Copy(source, target, true, false));
             EXPECT_EQ(C_SetFactory::Instance().getLastCopyResult(), 0);
             return expected;
         }},
        {"the replacing Copy onto it",
         [](const QString& source, const QString& target) {
             const Tree expected = readsOf(source);
             EXPECT_TRUE(C_SetFactory::Instance().Copy(source, target, true, true));
             EXPECT_EQ(C_SetFactory::Instance().getLastCopyResult(), 0);
             return expected;
         }},
        {"a Move over it",
         [](const QString& source, const QString& target) {
             const Tree expected = readsOf(source);
             EXPECT_TRUE(C_SetFactory::Instance().Move(source, target, false));
             return expected;
         }},
        {"CopyMultiSet onto it",
         [](const QString& source, const QString& target) {
             const Tree expected = readsOf(source);
             EXPECT_TRUE(C_SetFactory::Instance().CopyMultiSet(source, target));
             return expected;
         }},
        // A removal takes the set (it reads nothing afterwards) and names what it kept.
        {"Remove(path, errorText)",
         [](const QString&, const QString& target) {
             QString errorText;
             EXPECT_TRUE(C_SetFactory::Instance().Remove(target, errorText));
             EXPECT_FALSE(C_SetFactory::Instance().Exists(target));
             EXPECT_TRUE(errorText.contains(QLatin1String("were kept"))) << errorText.toStdString();
             return Tree{};
         }},
        {"Remove with progress",
         [](const QString&, const QString& target) {
             RTE::DummyActivityControl control;
             RTE::ActivityFeedback feedback;
             QStringList messages;
             QObject::connect(&feedback, &RTE::ActivityFeedback::messageReported,
                              [&messages](const QString& message) { messages << message; });
             EXPECT_TRUE(C_SetFactory::Instance().Remove(target, control, feedback, nullptr));
             EXPECT_FALSE(C_SetFactory::Instance().Exists(target));
             EXPECT_TRUE(messages.filter(QStringLiteral("were kept")).size() == 1) << messages.join('\n').toStdString();
             return Tree{};
         }},
    };
    return all;
}

TEST(SetOwnFilesCalls, EveryCallTakesTheSetsOwnFilesAndKeepsEveryOther)
{
    for (const Kind& kind : kinds())
    {
        for (const Call& call : calls())
        {
            const bool multi = std::string(kind.name).find("multi") != std::string::npos;
            if (std::string(call.name) == "CopyMultiSet onto it" && !multi)
                continue;
            SCOPED_TRACE(std::string(call.name) + ", " + kind.name);
            const QString root = TestSupport::makeTempFolder();
            const QString target = root + QStringLiteral("/shot");
            const QString source = root + QStringLiteral("/source");
            std::map<QString, QByteArray> user;
            try
            {
                user = kind.make(target, 1);
                kind.make(source, 2);
            }
            catch (const RTE::Exception& error)
            {
                FAIL() << "making the sets: " << error.message().toStdString();
            }
            put(target, user);
            if (QString(kind.name).startsWith(QLatin1String("native")))
            {
                // A user's file that the reader reads as buffer 7 is the set's own.
                ASSERT_TRUE(QFile::copy(target + QStringLiteral("/B00001.im7"), target + QStringLiteral("/B7.im7")));
                ASSERT_TRUE(readsOf(target).count(QStringLiteral("B7.im7")) == 1);
            }
            ASSERT_TRUE(SetTest::writeBytes(root + QStringLiteral("/beside.txt"), "beside the set"));
            C_SetFactory::Instance().RemoveFromCache(target);
            C_SetFactory::Instance().RemoveFromCache(source);
            const Tree before = SetTest::folderTree(root);

            const Tree expected = call.run(source, target);

            const Tree after = SetTest::folderTree(root);
            for (const auto& [name, bytes] : user)
            {
                const QString entry = QStringLiteral("shot/") + name;
                EXPECT_EQ(after.count(entry) ? after.at(entry) : QByteArray("<gone>"), bytes) << entry.toStdString();
            }
            EXPECT_EQ(after.count(QStringLiteral("beside.txt")), 1u);
            // The set reads exactly what the call wrote: nothing of the old set and none of
            // the user's files.
            const Tree reads = readsOf(target);
            EXPECT_TRUE(reads == expected) << SetTest::difference(expected, reads);
            // The source is as it was (a move takes it whole).
            if (std::string(call.name) != "a Move over it")
                EXPECT_TRUE(SetTest::subTree(after, QStringLiteral("source")) ==
                            SetTest::subTree(before, QStringLiteral("source")));
            else
                EXPECT_FALSE(QFileInfo::exists(source + QStringLiteral(".set")));
            C_SetFactory::Instance().RemoveFromCache(target);
        }
    }
}

//! A multi set at the path with native sub sets of the names, one buffer each from the seed.
void makeMulti(const QString& path, const QStringList& subSets, unsigned int seed)
{
    const auto multi = SetApi::MultiSet::Create(path, fileName(path), I_Set::SET_TYPE_IMAGE);
    for (const QString& name : subSets)
    {
        const QString sub = SetTests::addNativeSubSet(*multi, name);
        DerivedSetsTest::nativeSet(sub, DerivedSetsTest::Content::Images, 1 + seed % 2)->Close();
    }
    multi->Close();
}

//! The calls that replace a multi set, each true when it reports success.
struct Replacing
{
    const char* name;
    std::function<bool(const QString& source, const QString& target)> run;
};

const std::vector<Replacing>& replacingCalls()
{
    static const std::vector<Replacing> all = {
        {"Move", [](const QString& s, const QString& t) { return C_SetFactory::Instance().Move(s, t, false); }},
        {"replacing Copy",
         [](const QString& s, const QString& t) { return C_SetFactory::Instance().Copy(s, t, true, true); }},
        {"merging Copy",
         [](const QString& s, const QString& t) { return C_SetFactory::Instance().Copy(s, t, true, false); }},
        {"CopyMultiSet",
         [](const QString& s, const QString& t) { return C_SetFactory::Instance().CopyMultiSet(s, t); }},
    };
    return all;
}

// A user's file inside a sub set of the replaced multi set stays also where the arriving
// multi set has no sub set of that name (a folder is made for it), and the set reads what
// arrived; the user's file beside the sub sets stays too.
TEST(SetOwnFilesCalls, AUsersFileInASubSetTheSourceLacksStays)
{
    for (const Replacing& call : replacingCalls())
    {
        SCOPED_TRACE(call.name);
        const QString root = TestSupport::makeTempFolder();
        const QString target = root + QStringLiteral("/shot");
        const QString source = root + QStringLiteral("/source");
        makeMulti(target, {QStringLiteral("Sub1"), QStringLiteral("Sub2")}, 1);
        makeMulti(source, {QStringLiteral("Other")}, 2);
        const std::map<QString, QByteArray> user{{QStringLiteral("Sub1/notes.txt"), "inside a sub set"},
                                                 {QStringLiteral("Sub1/export/a.csv"), "deeper inside"},
                                                 {QStringLiteral("analysis.txt"), "beside the sub sets"}};
        put(target, user);
        C_SetFactory::Instance().RemoveFromCache(target);
        C_SetFactory::Instance().RemoveFromCache(source);
        const Tree expected = readsOf(source);

        EXPECT_TRUE(call.run(source, target));

        const Tree after = SetTest::folderTree(root);
        for (const auto& [name, bytes] : user)
        {
            const QString entry = QStringLiteral("shot/") + name;
            EXPECT_EQ(after.count(entry) ? after.at(entry) : QByteArray("<gone>"), bytes) << entry.toStdString();
        }
        // Nothing of the old sub set stays beside the user's file.
        EXPECT_EQ(after.count(QStringLiteral("shot/Sub1.set")), 0u);
        EXPECT_EQ(after.count(QStringLiteral("shot/Sub1/B00001.im7")), 0u);
        const Tree reads = readsOf(target);
        EXPECT_TRUE(reads == expected) << SetTest::difference(expected, reads);
        EXPECT_EQ(leftInStaging(after), std::string());
        C_SetFactory::Instance().RemoveFromCache(target);
    }
}

// A user's entry whose name the arriving set holds too (beside the sub sets or inside a sub
// set of the same name) would be replaced: every replacing call refuses, and both sets and
// every file stay byte for byte.
TEST(SetOwnFilesCalls, AReplacementThatWouldTakeAUsersEntryIsRefused)
{
    for (const char* clash : {"notes.txt", "Sub1/notes.txt", "Sub1/export/a.csv"})
    {
        for (const Replacing& call : replacingCalls())
        {
            SCOPED_TRACE(std::string(call.name) + ", " + clash);
            const QString root = TestSupport::makeTempFolder();
            const QString target = root + QStringLiteral("/shot");
            const QString source = root + QStringLiteral("/source");
            makeMulti(target, {QStringLiteral("Sub1")}, 1);
            makeMulti(source, {QStringLiteral("Sub1")}, 2);
            put(target, {{QString::fromUtf8(clash), "the user's"}});
            put(source, {{QString::fromUtf8(clash), "the source's"}});
            C_SetFactory::Instance().RemoveFromCache(target);
            C_SetFactory::Instance().RemoveFromCache(source);
            const Tree before = SetTest::folderTree(root);

            EXPECT_FALSE(call.run(source, target));

            const Tree after = SetTest::folderTree(root);
            EXPECT_TRUE(before == after) << SetTest::difference(before, after);
            C_SetFactory::Instance().RemoveFromCache(target);
        }
    }
}

//! A native set of five buffers (6 × 4 pixels) at the path, and beside them a user's
//! "B7.im7" of 3 × 2 pixels, told apart by its size.
void makeFiveBuffersAndB7(const QString& path)
{
    DerivedSetsTest::nativeSet(path, DerivedSetsTest::Content::Images, 5)->Close();
    const QString other = TestSupport::makeTempFolder() + QStringLiteral("/other");
    const auto set = SetApi::C_Set::Create(other, QStringLiteral("other"), I_Set::SET_TYPE_IMAGE);
    set->StoreBuffer(SampleBuffers::makeImages(BufferApi::DT_WORD, 3, 2, 1, 1, 7).get(), 0);
    set->Close();
    ASSERT_TRUE(QFile::copy(other + QStringLiteral("/B00001.im7"), path + QStringLiteral("/B7.im7")));
    C_SetFactory::Instance().RemoveFromCache(path);
}

//! The indices a walk over the set meets (GetNext from 0), with the file of each.
std::map<unsigned int, QString> walk(const SetApi::C_Set& set)
{
    std::map<unsigned int, QString> met;
    QString path;
    for (unsigned int index = 0; set.GetNext(index, path); ++index)
        met[index] = QFileInfo(path).fileName();
    return met;
}

// A user's "B7.im7" beside five buffers is buffer 7 of the set by the one rule: the size,
// the walk and the loads agree on it (buffer 6 is a gap, named as the missing file it is),
// an append goes after it, and a create or a write of the set takes it away.
TEST(SetOwnFilesCalls, AUsersB7IsBufferSevenOfTheSet)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/shot");
    makeFiveBuffersAndB7(path);
    ASSERT_TRUE(SetTest::writeBytes(path + QStringLiteral("/notes.txt"), "notes"));
    {
        const auto set = std::make_shared<SetApi::C_Set>(path);
        EXPECT_EQ(set->getSize(), 6u);
        EXPECT_EQ(set->GetIndexMax(), 6u);
        const std::map<unsigned int, QString> met = walk(*set);
        const std::map<unsigned int, QString> expected{
            {0, QStringLiteral("B00001.im7")}, {1, QStringLiteral("B00002.im7")}, {2, QStringLiteral("B00003.im7")},
            {3, QStringLiteral("B00004.im7")}, {4, QStringLiteral("B00005.im7")}, {6, QStringLiteral("B7.im7")}};
        EXPECT_TRUE(met == expected);
        for (const auto& [index, name] : expected)
        {
            SCOPED_TRACE(name.toStdString());
            const std::unique_ptr<BufferApi::I_Buffer> buffer = set->LoadBuffer(index);
            ASSERT_TRUE(buffer);
            EXPECT_EQ(buffer->GetFrame(0)->GetSizeX(), index == 6 ? 3u : 6u);
        }
        try
        {
            set->LoadBuffer(5);
            ADD_FAILURE() << "the gap loaded";
        }
        catch (const RTE::SystemFileOpenError& error)
        {
            EXPECT_EQ(error.systemError(), ENOENT);
            EXPECT_EQ(error.fileName(), path + QStringLiteral("/B00006.im7"));
        }
        // An append goes after the highest buffer and is the last one a walk meets.
        set->AppendBuffer(DerivedSetsTest::imageBuffer(9).get());
        EXPECT_EQ(set->getSize(), 7u);
        EXPECT_EQ(walk(*set).rbegin()->second, QStringLiteral("B00008.im7"));
        EXPECT_EQ(set->LoadBuffer(7)->GetFrame(0)->GetSizeX(), 6u);
        set->Close();
    }
    C_SetFactory::Instance().RemoveFromCache(path);
    // A create over the set takes every buffer file of it, the user's B7.im7 too.
    const std::shared_ptr<I_Set> created = C_SetFactory::Instance().Create(path, SetApi::SET_TYPE_ID_IMAGE, false);
    ASSERT_TRUE(created && created->IsOpen());
    EXPECT_EQ(created->getSize(), 0u);
    created->Close();
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("/B7.im7")));
    EXPECT_EQ(SetTest::readBytes(path + QStringLiteral("/notes.txt")), QByteArray("notes"));
    C_SetFactory::Instance().RemoveFromCache(path);
}

// A recording owns exactly the names its writers and its index make from the stream
// prefixes; a user's file that only begins with a prefix is not the recording's. Of the
// numbered frame-data files only those the stream's table names are its own: the files its
// reader reads.
TEST(SetOwnFilesCalls, ARecordingOwnsTheExactNamesOfItsStreams)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/rec");
    StreamSetFixture::Spec spec;
    StreamSetFixture::Camera camera;
    camera.mask = true;
    camera.scalarFields = {StreamSetFixture::ScalarField{}};
    spec.cameras = {camera};
    const StreamSetFixture::Written written = StreamSetFixture::write(spec, path);
    // Every file the writers made is the recording's.
    QStringList made = QDir(path).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    ASSERT_FALSE(made.isEmpty());
    for (const QString& name : made)
        EXPECT_TRUE(SetApi::IsOwnFileOfSet(path, name)) << name.toStdString();
    const QString frames = written.cameras.front().frames;
    ASSERT_TRUE(made.contains(frames + QStringLiteral("-1.ims")));
    ASSERT_FALSE(made.contains(frames + QStringLiteral("-2.ims")));
    for (const QString& name :
         {frames + QStringLiteral(".png"), frames + QStringLiteral("-export.tif"),
          frames + QStringLiteral("-0.ims.orig"), frames + QStringLiteral("-01.ims"), frames + QStringLiteral("-x.ims"),
          frames + QStringLiteral(".attr.orig"), frames + QStringLiteral("X-0.ims"), frames})
        EXPECT_FALSE(SetApi::IsOwnFileOfSet(path, name)) << name.toStdString();
    EXPECT_TRUE(SetApi::IsOwnFileOfSet(path, frames + QStringLiteral("-decoder.xml")));

    // The table as the writer left it, and as the writer of more frame-data files or a cut
    // would leave it: which numbered files are the stream's.
    const QString table = path + QLatin1Char('/') + frames + QStringLiteral("-0.ims");
    const QByteArray written0 = SetTest::readBytes(table);
    const qsizetype header = static_cast<qsizetype>(SetApi::imsHeaderSize());
    const qsizetype entry = static_cast<qsizetype>(SetApi::imsTocEntrySize());
    ASSERT_GT(written0.size(), header);
    const auto withEntries = [&](std::vector<std::uint32_t> files) {
        QByteArray bytes = written0;
        for (const std::uint32_t file : files)
        {
            QByteArray record(entry, '\0');
            qToLittleEndian<quint32>(file, record.data());
            qToLittleEndian<quint64>(8, record.data() + 12);
            bytes += record;
        }
        return bytes;
    };
    struct Case
    {
        const char* name;
        QByteArray table;
        std::vector<int> own;
        std::vector<int> notOwn;
    };
    const std::vector<Case> cases = {
        {"as written: one frame-data file", written0, {1}, {2, 3, 9, 12}},
        {"zero room after the entries", written0 + QByteArray(3 * entry, '\0'), {1}, {2, 9}},
        {"entries naming files 2 and 3", withEntries({2, 3}), {1, 2, 3}, {4, 9, 12}},
        {"an entry naming file 9 after file 1", withEntries({9}), {1, 9}, {2, 8, 10, 12}},
        {"no entries", written0.left(header), {}, {1, 2, 9}},
        {"a header of an unknown version", QByteArray(4, '\x7f') + written0.mid(4), {}, {1, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetTest::writeBytes(table, c.table));
        EXPECT_TRUE(SetApi::IsOwnFileOfSet(path, frames + QStringLiteral("-0.ims")));
        for (const int number : c.own)
            EXPECT_TRUE(SetApi::IsOwnFileOfSet(path, frames + QStringLiteral("-%1.ims").arg(number))) << number;
        for (const int number : c.notOwn)
            EXPECT_FALSE(SetApi::IsOwnFileOfSet(path, frames + QStringLiteral("-%1.ims").arg(number))) << number;
        // A number beyond every file number is no file of the stream.
        EXPECT_FALSE(SetApi::IsOwnFileOfSet(path, frames + QStringLiteral("-99999999999.ims")));
    }
}
} // namespace
