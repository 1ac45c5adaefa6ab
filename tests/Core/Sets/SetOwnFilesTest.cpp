#include "Core/Sets/AdditionalSettings.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/SetOwnFiles.h"
#include "Core/Sets/FolderTree.h"
#include "Core/Sets/SetFileTestSupport.h"
#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include "Core/Common/Exception.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace
{
using SetApi::IsNativeBufferFileName;
using SetApi::IsOwnFileOfSet;
using SetApi::OwnEntriesOfSet;

// A set folder with a parameter file naming the identifier (none for a plain native set).
QString makeSet(const QString& parent, const QString& identifier)
{
    const QString path = parent + QStringLiteral("/shot");
    EXPECT_TRUE(QDir().mkpath(path));
    QByteArray text = "// set file\n\n#GROUP Sets\nSetType = 1;\nSetTitle = \"shot\";\n";
    if (!identifier.isEmpty())
        text += "SetIdentifier = \"" + identifier.toUtf8() + "\";\n";
    EXPECT_TRUE(SetTest::writeBytes(path + QStringLiteral(".set"), text));
    return path;
}

struct NameCase
{
    const char* identifier;
    const char* name;
    bool own;
};

// Which names in a set folder the set's type wrote itself; everything else is a user's.
TEST(SetOwnFiles, NamesTheTypeWritesAreTheSetsOthersStay)
{
    const NameCase cases[] = {
        // Native sets: buffer files as the set names them, the traces and the side settings.
        {"", "B00001.im7", true},
        {"", "B00002.vc7", true},
        {"", "B123456.im7", true},
        {"", "B00007_Cam 1.im7", true},
        {"", "B00003_Time=0.5.vc7", true},
        {"", "B00004.IMX", true},
        {"", "B00005.img", true},
        {"", "B00006.vec", true},
        {"", "AnalogData.im7", true},
        {"", "Settings.PlotCalc.xml", true},
        {"SET_TYPE_ID_IMAGE", "B00001.im7", true},
        {"SET_TYPE_ID_VECTOR", "B00001.vc7", true},
        {"Set", "AnalogData.im7", true},
        // A user's files that only look like buffer files.
        {"", "B00001.im7.orig", false},
        {"", "B00099_export.tif", false},
        {"", "B00001_user-calibration.txt", false},
        {"", "B12345.xml", false},
        // Every other name the set's reader reads as a buffer is the set's too: one rule.
        {"", "B1.im7", true},
        {"", "B7.im7", true},
        {"", "B0001.im7", true},
        {"", "b00001.im7", true},
        {"", "X12b.im7", true},
        {"", "B  7.IMX", true},
        {"", "B00000.im7", false},
        {"", "XB00001.im7", false},
        {"", "B-3.im7", false},
        {"", "notes.im7", false},
        {"", "B7.im7.orig", false},
        {"", "B00001im7", false},
        {"", ".B00001.im7", false},
        {"", "notes.txt", false},
        {"", "AnalogData.im7.bak", false},
        {"", "Settings_notes.txt", false},
        {"", "data.xyplot", false},
        {"", "info.bin", false},
        // Particle fields.
        {"ParticleField", "info.bin", true},
        {"ParticleField", "snapshots_2.bin", true},
        {"ParticleField", "scalars_1_3.bin", true},
        {"ParticleField", "tracks.bin", true},
        {"ParticleField", "scales.xml", true},
        {"ParticleField", "attributes.attr", true},
        {"ParticleField", "B00001.im7", false},
        {"ParticleField", "info.bin.orig", false},
        // Plots and 3D objects.
        {"SET_TYPE_ID_XY_PLOT", "data.xyplot", true},
        {"SET_TYPE_ID_XY_PLOT", "scales0.scales", true},
        {"SET_TYPE_ID_XY_PLOT", "units2.units", true},
        {"SET_TYPE_ID_XY_PLOT", "B00001.im7", false},
        {"SET_TYPE_ID_SCATTER_PLOT", "data.scatterplot", true},
        {"SET_TYPE_ID_SCATTER_PLOT", "data.xyplot", false},
        {"Object3D", "data-0.object3d", true},
        {"Object3D", "config.object3d", true},
        {"Object3D", "notes.object3d", false},
        // Multi sets without a list own the list file only.
        {"RecordingLoop", "RecLoopData.xml", true},
        {"RecordingLoop", "B00001.im7", false},
        // Stream sets without an index own the index names only.
        {"StreamSet", "StreamSet.xml", true},
        {"StreamSet", "ReaderConfiguration.xml", true},
        {"StreamSet", "notes.txt", false},
        // A type that keeps nothing but side settings.
        {"SomeHostType", "Settings_Acquisition.xml", true},
        {"SomeHostType", "B00001.im7", false},
    };
    for (const auto& c : cases)
    {
        const QString parent = TestSupport::makeTempFolder();
        const QString set = makeSet(parent, QString::fromLatin1(c.identifier));
        EXPECT_EQ(IsOwnFileOfSet(set, QString::fromUtf8(c.name)), c.own) << c.identifier << " " << c.name;
        EXPECT_EQ(IsOwnFileOfSet(set + QStringLiteral(".set"), QString::fromUtf8(c.name)), c.own)
            << c.identifier << " " << c.name;
    }
}

TEST(SetOwnFiles, BufferFileNames)
{
    EXPECT_TRUE(IsNativeBufferFileName(SetApi::C_Set::GetStorageName(false, 0, QString(), QString())));
    EXPECT_TRUE(IsNativeBufferFileName(SetApi::C_Set::GetStorageName(true, 99998, QStringLiteral("a b"), QString())));
    EXPECT_TRUE(IsNativeBufferFileName(SetApi::C_Set::GetStorageName(false, 4, QStringLiteral("x/y"), QString())));
    EXPECT_FALSE(IsNativeBufferFileName(QStringLiteral("B00001.im")));
    EXPECT_FALSE(IsNativeBufferFileName(QStringLiteral("B00001_a/b.im7")));
    // The names the set writes are the spelling that wins where two files claim a number.
    EXPECT_TRUE(SetApi::IsWrittenBufferFileName(SetApi::C_Set::GetStorageName(false, 6, QString(), QString())));
    EXPECT_FALSE(SetApi::IsWrittenBufferFileName(QStringLiteral("B7.im7")));
    EXPECT_TRUE(IsNativeBufferFileName(QStringLiteral("B7.im7")));
}

// The side-settings files are every set type's.
TEST(SetOwnFiles, SideSettingsAreEveryTypesOwn)
{
    const QString parent = TestSupport::makeTempFolder();
    const QString set = makeSet(parent, QStringLiteral("ParticleField"));
    for (const char* name : {"Settings_Acquisition.xml", "ProcessingTime.xml"})
    {
        const QString file = QString::fromLatin1(name);
        EXPECT_EQ(IsOwnFileOfSet(set, file), SetApi::AdditionalSettings::isSettingsFileName(file)) << name;
    }
}

// Without a parameter file a folder is no set: nothing in it is a set's.
TEST(SetOwnFiles, AFolderWithoutParameterFileOwnsNothing)
{
    const QString folder = TestSupport::makeTempFolder() + QStringLiteral("/plain");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(SetTest::writeBytes(folder + QStringLiteral("/B00001.im7"), "x"));
    EXPECT_FALSE(IsOwnFileOfSet(folder, QStringLiteral("B00001.im7")));
    const SetApi::SetOwnEntries entries = OwnEntriesOfSet(folder);
    EXPECT_TRUE(entries.files.isEmpty());
    EXPECT_TRUE(entries.folders.isEmpty());
}

// The entries of a native set: its parameter file and hidden marker beside the folder, its
// buffer and side files inside; a user's files and sub-folders are not listed.
TEST(SetOwnFiles, EntriesOfANativeSet)
{
    const QString parent = TestSupport::makeTempFolder();
    const QString set = makeSet(parent, QString());
    ASSERT_TRUE(SetTest::writeBytes(set + QStringLiteral(".hidden"), "job"));
    for (const char* name : {"B00001.im7", "B00002.im7", "AnalogData.im7", "Settings_Acquisition.xml",
                             "B00001.im7.orig", "B00099_export.tif", "B1.im7", "notes.txt", ".B00003.im7"})
        ASSERT_TRUE(SetTest::writeBytes(set + u'/' + QLatin1String(name), "x"));
    ASSERT_TRUE(QDir().mkpath(set + QStringLiteral("/B00004.im7")));
    ASSERT_TRUE(QDir().mkpath(set + QStringLiteral("/sub")));
    ASSERT_TRUE(QFile::link(QStringLiteral("B00002.im7"), set + QStringLiteral("/B00005.im7")));

    const SetApi::SetOwnEntries entries = OwnEntriesOfSet(set + QStringLiteral(".set"));
    QStringList expected;
    for (const char* name : {"shot.hidden", "shot.set", "shot/AnalogData.im7", "shot/B00001.im7", "shot/B00002.im7",
                             "shot/B00005.im7", "shot/B1.im7", "shot/Settings_Acquisition.xml"})
        expected << parent + u'/' + QLatin1String(name);
    expected.sort();
    EXPECT_EQ(entries.files, expected);
    EXPECT_TRUE(entries.folders.isEmpty());
}

// A multi set owns its list, its sub sets' folders and their parameter files.
TEST(SetOwnFiles, EntriesOfAMultiSet)
{
    const QString parent = TestSupport::makeTempFolder();
    const QString set = parent + QStringLiteral("/shot");
    {
        std::shared_ptr<SetApi::MultiSet> multi =
            SetApi::C_SetFactory::Instance().CreateMultiSet(set, SetApi::I_Set::SET_TYPE_IMAGE);
        ASSERT_TRUE(multi);
        for (const char* name : {"Cycle1", "Cycle2"})
            ASSERT_TRUE(multi->CreateSubSet<SetApi::C_Set>(QLatin1String(name), SetApi::I_Set::SET_TYPE_IMAGE));
    }
    ASSERT_TRUE(QDir().mkpath(set + QStringLiteral("/mine")));
    ASSERT_TRUE(SetTest::writeBytes(set + QStringLiteral("/notes.txt"), "x"));
    ASSERT_TRUE(SetTest::writeBytes(set + QStringLiteral("/mine.set"), "x"));
    const SetApi::SetOwnEntries entries = OwnEntriesOfSet(set);
    EXPECT_EQ(entries.folders, (QStringList{set + QStringLiteral("/Cycle1"), set + QStringLiteral("/Cycle2")}));
    EXPECT_EQ(entries.files,
              (QStringList{set + QStringLiteral(".set"), set + QStringLiteral("/Cycle1.set"),
                           set + QStringLiteral("/Cycle2.set"), set + QStringLiteral("/RecLoopData.xml")}));
}
// A sub set whose folder holds a user's file (or folder) is not the multi set's to move or
// remove as a whole: it stays a set of its own, parameter file included; a sub set holding
// only its own files is the multi set's.
TEST(SetOwnFiles, ASubSetHoldingAUsersFilesStaysWhole)
{
    struct Case
    {
        const char* name;
        const char* userEntry; // in Cycle1; a trailing "/" makes a folder
    };
    for (const Case& row : {Case{"a user's file", "notes.txt"}, Case{"a copy of a buffer file", "B00001.im7.orig"},
                            Case{"a user's folder", "mine/"}, Case{"a hidden file", ".keep"}})
    {
        SCOPED_TRACE(row.name);
        const QString parent = TestSupport::makeTempFolder();
        const QString set = parent + QStringLiteral("/shot");
        {
            std::shared_ptr<SetApi::MultiSet> multi =
                SetApi::C_SetFactory::Instance().CreateMultiSet(set, SetApi::I_Set::SET_TYPE_IMAGE);
            ASSERT_TRUE(multi);
            for (const char* name : {"Cycle1", "Cycle2"})
                ASSERT_TRUE(multi->CreateSubSet<SetApi::C_Set>(QLatin1String(name), SetApi::I_Set::SET_TYPE_IMAGE));
        }
        const QString user = set + QStringLiteral("/Cycle1/") + QLatin1String(row.userEntry);
        if (user.endsWith(u'/'))
            ASSERT_TRUE(QDir().mkpath(user));
        else
            ASSERT_TRUE(SetTest::writeBytes(user, "mine"));
        const SetApi::SetOwnEntries entries = OwnEntriesOfSet(set);
        EXPECT_EQ(entries.folders, (QStringList{set + QStringLiteral("/Cycle2")}));
        EXPECT_EQ(entries.files, (QStringList{set + QStringLiteral(".set"), set + QStringLiteral("/Cycle2.set"),
                                              set + QStringLiteral("/RecLoopData.xml")}));
    }
}

// Creating a native set over a multi set clears the multi set's own files: its list and
// the parameter files of the sub sets that hold only their own files. A sub set that holds
// a user's file keeps its parameter file and its folder byte for byte, so that it stays a
// set with the user's file in it; the folder of a sub set that held only its own files goes
// with the old set, as a replacement takes the old set's own entries.
TEST(SetOwnFiles, CreatingOverAMultiSetKeepsASubSetHoldingAUsersFile)
{
    const QString parent = TestSupport::makeTempFolder();
    const QString set = parent + QStringLiteral("/shot");
    {
        std::shared_ptr<SetApi::MultiSet> multi =
            SetApi::C_SetFactory::Instance().CreateMultiSet(set, SetApi::I_Set::SET_TYPE_IMAGE);
        ASSERT_TRUE(multi);
        for (const char* name : {"Cycle1", "Cycle2"})
            ASSERT_TRUE(multi->CreateSubSet<SetApi::C_Set>(QLatin1String(name), SetApi::I_Set::SET_TYPE_IMAGE));
    }
    ASSERT_TRUE(SetTest::writeBytes(set + QStringLiteral("/Cycle1/notes.txt"), "mine"));
    SetApi::C_SetFactory::Instance().RemoveFromCache(set);
    const SetTest::Tree before = SetTest::folderTree(parent);
    {
        const std::shared_ptr<SetApi::I_Set> created =
            SetApi::C_SetFactory::Instance().Create(set, SetApi::SET_TYPE_ID_IMAGE, false);
        ASSERT_TRUE(created && created->IsOpen());
        created->Close();
    }
    const SetTest::Tree after = SetTest::folderTree(parent);
    EXPECT_EQ(SetTest::subTree(after, QStringLiteral("shot/Cycle1")),
              SetTest::subTree(before, QStringLiteral("shot/Cycle1")));
    EXPECT_EQ(after.count(QStringLiteral("shot/Cycle1.set")), 1U);
    EXPECT_EQ(after.at(QStringLiteral("shot/Cycle1.set")), before.at(QStringLiteral("shot/Cycle1.set")));
    EXPECT_EQ(after.count(QStringLiteral("shot/Cycle2.set")), 0U);
    EXPECT_EQ(after.count(QStringLiteral("shot/RecLoopData.xml")), 0U);
    EXPECT_EQ(after.count(QStringLiteral("shot/Cycle2/")), 0U);
}

struct UnreadableCase
{
    const char* name;
    int folderMode;
    int fileMode;
    const char* named; // the entry the error names, relative to the parent folder
};

// A set folder or parameter file that the account may not read is an error of the
// factory's open naming the path and the reason, never an empty set; one it may read opens.
TEST(SetOwnFiles, TheFactoryRefusesASetItCannotRead)
{
    if (!TestSupport::runsAsRoot())
        GTEST_SKIP() << "needs root to drop to an unprivileged account";
    const UnreadableCase cases[] = {
        {"unreadable folder", 0700, 0644, "shot"},
        {"unsearchable folder", 0744, 0644, "shot"},
        {"unreadable parameter file", 0755, 0600, "shot.set"},
        {"readable set", 0755, 0644, nullptr},
    };
    for (const UnreadableCase& c : cases)
    {
        const TestSupport::UnprivilegedFolder parent;
        ASSERT_EQ(::chmod(QFile::encodeName(parent.path()).constData(), 0755), 0);
        const QString path = parent.path() + QStringLiteral("/shot");
        {
            std::shared_ptr<SetApi::I_Set> set =
                SetApi::C_SetFactory::Instance().Create(path, SetApi::SET_TYPE_ID_IMAGE, false);
            ASSERT_TRUE(set->IsOpen()) << c.name;
            set->Close();
        }
        ASSERT_TRUE(SetTest::writeBytes(path + QStringLiteral("/B00001.im7"), "x"));
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.folderMode), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path + QStringLiteral(".set")).constData(), c.fileMode), 0);
        const QByteArray reply = TestSupport::runUnprivileged([&path] {
            try
            {
                std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(path, false);
                return QByteArray("opened ") + QByteArray::number(set->IsOpen()) + " " +
                       QByteArray::number(set->getSize());
            }
            catch (const RTE::FileError& error)
            {
                return QByteArray("FileError ") + error.fileName().toUtf8() + "|" + error.message().toUtf8();
            }
        });
        if (c.named == nullptr)
        {
            EXPECT_EQ(reply, QByteArray("opened 1 1")) << c.name;
            continue;
        }
        const QString named = parent.path() + u'/' + QLatin1String(c.named);
        const QString what = QLatin1String(c.named).endsWith(QLatin1String(".set"))
                                 ? QStringLiteral("the parameter file")
                                 : QStringLiteral("the set folder");
        EXPECT_EQ(QString::fromUtf8(reply),
                  QStringLiteral("FileError %1|Set can't be opened: %2 '%1' can't be read (Permission denied)")
                      .arg(named, what))
            << c.name;
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
    }
}
} // namespace
