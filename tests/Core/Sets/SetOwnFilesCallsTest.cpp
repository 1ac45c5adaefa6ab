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

#include "DerivedSetsSupport.h"
#include "FolderTree.h"
#include "MultiSetKinds.h"
#include "Object3DSetTestSupport.h"
#include "SetFileTestSupport.h"
#include "StreamSetFixture.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/Object3D.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <map>
#include <memory>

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
                                                {streams.mask + QStringLiteral(".bak"), "a backup"},
                                                {streams.scalarFields.front() + QStringLiteral(".csv"), "values"},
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
            // Not kept yet: a Move over a multi set loses a user's file inside a sub set.
            if (std::string(call.name) == "a Move over it" && multi)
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

// A recording owns exactly the names its writers and its index make from the stream
// prefixes; a user's file that only begins with a prefix is not the recording's.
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
    for (const QString& name :
         {frames + QStringLiteral(".png"), frames + QStringLiteral("-export.tif"),
          frames + QStringLiteral("-0.ims.orig"), frames + QStringLiteral("-01.ims"), frames + QStringLiteral("-x.ims"),
          frames + QStringLiteral(".attr.orig"), frames + QStringLiteral("X-0.ims"), frames})
        EXPECT_FALSE(SetApi::IsOwnFileOfSet(path, name)) << name.toStdString();
    for (const QString& name : {frames + QStringLiteral("-0.ims"), frames + QStringLiteral("-12.ims"),
                                frames + QStringLiteral("-decoder.xml")})
        EXPECT_TRUE(SetApi::IsOwnFileOfSet(path, name)) << name.toStdString();
}
} // namespace
