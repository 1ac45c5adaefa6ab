/*
 * Checks where Locations puts settings, program data and temporary folders, and when it creates,
 * refuses or removes them. The state behind these calls is shared by the whole process, so the
 * fixture resets it around each test, points it at an executable folder inside a fresh temporary
 * folder and then creates the application object. The first request for a path initialises the
 * locations and fixes the layout. Tests that need several starts in one process call
 * forceAppDataUsage, which goes back to the state before initialisation. Clean-up at process exit
 * can't be seen from inside, so a child process does the work and the parent inspects what
 * remains.
 */
#include "Core/Common/OperatingSystem/Locations.h"

#include "Core/Common/Exception.h"
#include "Core/Common/FileTestHelpers.h"
#include "Core/Common/OperatingSystem/SystemInfo.h"
#include "Core/Common/ThreadHandle.h"
#include "Core/Common/SettingsDocument.h"
#include "Core/Common/SystemFileError.h"
#include "Core/Common/TestApplication.h"
#include "support/EnvironmentOverride.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace Locations = RTE::Locations;
using FileTest::readFile;
using FileTest::tree;
using FileTest::writeFile;
using TestSupport::thrownMessage;

namespace
{
// Both messages are compared as whole strings with the thrown ones, so a change of wording in the
// implementation has to be repeated here.
const QString noApplication = QStringLiteral(
    "QCoreApplication not initialized yet! Can't detect application path yet. Please move your code away from "
    "global static initialization. Ask KB/RM about details.");
const QString alreadyInitialized = QStringLiteral("Locations are already initialized!");

using TestSupport::makeTestApplication;

// HOME is read anew on each call, so the result follows an override that is in force at that
// moment. A path that must refer to the temporary home has to be built before HOME is overridden.
QString home()
{
    return QString::fromUtf8(qgetenv("HOME"));
}

//! Where Qt keeps the settings of the test application below the temporary home.
QString qtSettingsFolder(const QString& tail)
{
    return home() + QStringLiteral("/.config/Halvoren Test/") + tail;
}

// False for a missing path and also for a plain file, so one check covers both existence and kind.
bool isFolder(const QString& path)
{
    return QFileInfo(path).isDir();
}

using TestSupport::EnvironmentOverride;

//! The executable's folder is "<temp>/app/bin", so nothing is ever created beside
//! the test program.
class LocationsTest : public ::testing::Test
{
protected:
    // The reset comes first because an earlier test in the same process may have left the
    // locations initialised. The executable folder is set before a test can ask for a path, as the
    // first request settles the layout.
    void SetUp() override
    {
        Locations::Testing::reset();
        m_root = TestSupport::makeTempFolder();
        m_bin = m_root + QStringLiteral("/app/bin");
        QDir().mkpath(m_bin);
        Locations::Testing::setExecutableFolder(m_bin);
        m_app = makeTestApplication();
    }

    // Qt allows one application object per process, so this one is destroyed here before the next
    // SetUp makes its own. The test without an application relies on that too.
    void TearDown() override
    {
        m_app.reset();
        Locations::Testing::reset();
    }

    // Ends with a slash, as the folders returned by Locations do, so tests can append names
    // directly. m_bin itself has no slash at its end.
    QString appFolder() const { return m_bin + QLatin1Char('/'); }

    // New for each test. Besides "app/bin" it takes the "scratch" folders for temporary files and,
    // in the exit tests, the child's own "bin".
    QString m_root;
    QString m_bin;
    std::unique_ptr<QCoreApplication> m_app;
};
} // namespace

// A plain TEST rather than a fixture test, because the fixture would already have created the
// application object whose absence is examined here.
TEST(LocationsWithoutApplication, FoldersNeedTheApplicationObject)
{
    Locations::Testing::reset();
    const QString bin = TestSupport::makeTempFolder() + QStringLiteral("/bin");
    QDir().mkpath(bin);
    Locations::Testing::setExecutableFolder(bin);
    ASSERT_EQ(QCoreApplication::instance(), nullptr);

    EXPECT_FALSE(Locations::areLocationsWorking());
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { Locations::getUserSettingsPath(); }), noApplication);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { Locations::getApplicationRootPath(); }), noApplication);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { Locations::appDataUsageConfigured(); }), noApplication);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { Locations::changeUsersMode(true); }), noApplication);
    // The settings documents take the folders as unknown meanwhile.
    Storage::SetScopeFolderProvider({});
    // Unlike the direct calls above, which throw, a missing application object gives an empty path
    // here. Settings documents can therefore be asked for their file this early without an
    // exception.
    EXPECT_EQ(Storage::SettingsDocument::FilePathFor(Storage::UserScope, QStringLiteral("A")), QString());
    EXPECT_EQ(Locations::getGlobalProgramDataPath(), QString());
    // The refused calls must not leave half a layout behind: nothing has been created beside the
    // executable so far.
    EXPECT_EQ(tree(bin), QStringList());

    {
        // The application object lives only to the end of this block, so the check after it sees
        // the locations stop working again.
        const auto app = makeTestApplication();
        EXPECT_TRUE(Locations::areLocationsWorking());
        Locations::forceUserName(QStringLiteral("user1"));
        EXPECT_EQ(Locations::getUserSettingsPath(), bin + QStringLiteral("/Users/user1/"));
    }
    EXPECT_FALSE(Locations::areLocationsWorking());
    Locations::Testing::reset();
}

// The portable layout is what results when there is no marker file and application data usage
// isn't forced.
TEST_F(LocationsTest, PortableLayoutPlacesEveryFolderBelowTheApplicationFolder)
{
    Locations::forceUserName(QStringLiteral("user1"));

    EXPECT_EQ(Locations::getUserSettingsPath(), appFolder() + QStringLiteral("Users/user1/"));
    EXPECT_EQ(Locations::getAllUsersSettingsPath(), appFolder() + QStringLiteral("Users/All users/"));
    EXPECT_EQ(Locations::getProgramDataSettingsPath(), appFolder() + QStringLiteral("ProgramData/"));
    EXPECT_EQ(Locations::getReadOnlySettingsPath(), appFolder() + QStringLiteral("ReadOnlySettings/"));
    EXPECT_EQ(Locations::getApplicationRootPath(), appFolder());
    // This folder stays in Qt's settings location even in the portable layout, in contrast to
    // ProgramData above, which lies beside the executable.
    EXPECT_EQ(Locations::getGlobalProgramDataPath(), qtSettingsFolder(QStringLiteral("Viewer/12.3/AppScope/")));
    EXPECT_EQ(Locations::getAllUsersProfilePath(), QString());
    EXPECT_EQ(Locations::getAppDataPath(), home() + QStringLiteral("/.config/Halvoren GmbH/"));
    EXPECT_TRUE(Locations::applicationUsesPortableSettings());
    EXPECT_FALSE(Locations::appDataUsageConfigured());

    // Asking for a path also creates the folder, so callers can write there at once. The read-only
    // folder and the "Halvoren GmbH" folder are merely named, and must not appear on disk through
    // a query.
    EXPECT_TRUE(isFolder(Locations::getUserSettingsPath()));
    EXPECT_TRUE(isFolder(Locations::getAllUsersSettingsPath()));
    EXPECT_TRUE(isFolder(Locations::getProgramDataSettingsPath()));
    EXPECT_TRUE(isFolder(Locations::getGlobalProgramDataPath()));
    EXPECT_FALSE(QFileInfo::exists(Locations::getReadOnlySettingsPath()));
    EXPECT_FALSE(QFileInfo::exists(home() + QStringLiteral("/.config/Halvoren GmbH")));

    // The settings documents keep their files in these folders.
    Storage::SetScopeFolderProvider({});
    using Storage::SettingsDocument;
    EXPECT_EQ(SettingsDocument::FilePathFor(Storage::UserScope, QStringLiteral("Viewer")),
              appFolder() + QStringLiteral("Users/user1/Viewer.xml"));
    // A document name may contain a folder part: "Plots/Main" becomes
    // "ProgramData/Plots/Main.xml", whereas the simple name "Viewer" lands directly in its scope's
    // folder.
    EXPECT_EQ(SettingsDocument::FilePathFor(Storage::AppScope, QStringLiteral("Plots/Main")),
              appFolder() + QStringLiteral("ProgramData/Plots/Main.xml"));
    EXPECT_EQ(SettingsDocument::FilePathFor(Storage::ReadOnlyScope, QStringLiteral("Units")),
              appFolder() + QStringLiteral("ReadOnlySettings/Units.xml"));
}

// USER is changed after SetUp, so the locations are reset again, and the executable folder set
// again, before the path is asked for. No user name is forced, as that would replace the name
// under test.
TEST_F(LocationsTest, ThePortableUserFolderIsNamedAfterTheSystemUser)
{
    const EnvironmentOverride user("USER", "alice");
    Locations::Testing::reset();
    Locations::Testing::setExecutableFolder(m_bin);
    EXPECT_EQ(Locations::getUserSettingsPath(), appFolder() + QStringLiteral("Users/alice/"));

    // A name that cannot name a folder of its own never leads out of "Users/".
    for (const char* name : {"..", ".", "../..", "a/b"})
    {
        // Used as they are, "." would mean "Users/" itself, ".." the application folder and "a/b"
        // a folder nested in another user's. Each of them must fall back to "unknown".
        const EnvironmentOverride hostile("USER", name);
        Locations::Testing::reset();
        Locations::Testing::setExecutableFolder(m_bin);
        EXPECT_EQ(Locations::getUserSettingsPath(), appFolder() + QStringLiteral("Users/unknown/")) << name;
    }
}

// The shared mode takes precedence over both the forced user name and forced application data
// usage: with either value of forceAppData the user's settings go to "Users/All users/".
TEST_F(LocationsTest, AllUsersModeFromLocationsIni)
{
    writeFile(appFolder() + QStringLiteral("Users/Locations.ini"), "[General]\nAllUsersMode=true\n");
    struct Case
    {
        bool forceAppData;
    };
    for (const Case& c : {Case{false}, Case{true}})
    {
        // Besides setting the flag, this drops the previous round's initialisation, so the ini
        // file is taken into account afresh for each case.
        Locations::forceAppDataUsage(c.forceAppData, true);
        Locations::forceUserName(QStringLiteral("user1"));
        EXPECT_EQ(Locations::getUserSettingsPath(), appFolder() + QStringLiteral("Users/All users/")) << c.forceAppData;
        EXPECT_EQ(Locations::getAllUsersSettingsPath(), Locations::getUserSettingsPath());
        // The forced name must not even leave an empty folder behind when the shared mode is on.
        EXPECT_FALSE(QFileInfo::exists(appFolder() + QStringLiteral("Users/user1")));
    }
}

// The mode is stored in "Users/Locations.ini" and read at initialisation. A running program
// therefore keeps the folder it started with, and files already open don't end up split between
// two folders.
TEST_F(LocationsTest, ChangeUsersModeAppliesFromTheNextInitialisation)
{
    Locations::forceUserName(QStringLiteral("user1"));
    const QString own = appFolder() + QStringLiteral("Users/user1/");
    const QString shared = appFolder() + QStringLiteral("Users/All users/");
    ASSERT_EQ(Locations::getUserSettingsPath(), own);

    Locations::changeUsersMode(true);
    EXPECT_EQ(Locations::getUserSettingsPath(), own);
    EXPECT_TRUE(readFile(appFolder() + QStringLiteral("Users/Locations.ini")).contains("AllUsersMode=true"));
    // Stands in for a restart of the program: the next request initialises again and finds the
    // changed ini file.
    Locations::forceAppDataUsage(false, true);
    EXPECT_EQ(Locations::getUserSettingsPath(), shared);

    Locations::changeUsersMode(false);
    Locations::forceAppDataUsage(false, true);
    // The name "user1" was forced once at the top and still holds after two calls of
    // forceAppDataUsage, which discards the initialisation but not the forced name.
    EXPECT_EQ(Locations::getUserSettingsPath(), own);
}

TEST_F(LocationsTest, MarkerSelectsTheApplicationDataLayout)
{
    struct Case
    {
        const char* name;
        // Has no effect in a forced case, since no marker is put down then.
        bool markerIsFolder;
        bool forced;
        // Decides whether the user's folder has the version in its path: "Viewer/12.3/" with it,
        // "Viewer/" without.
        bool withVersion;
        QString userFolder;
    };
    const Case cases[] = {
        {"marker file", false, false, true, qtSettingsFolder(QStringLiteral("Viewer/12.3/"))},
        {"marker folder", true, false, true, qtSettingsFolder(QStringLiteral("Viewer/12.3/"))},
        {"forced without version", false, true, false, qtSettingsFolder(QStringLiteral("Viewer/"))},
    };
    for (const Case& c : cases)
    {
        // The previous round may have left a file or a folder of this name. QFile::remove deals
        // with the one and removeRecursively with the other, so a forced case really runs without
        // a marker.
        const QString marker = appFolder() + QStringLiteral("useAppData");
        QFile::remove(marker);
        QDir(marker).removeRecursively();
        if (!c.forced && c.markerIsFolder)
            QDir().mkpath(marker);
        else if (!c.forced)
            writeFile(marker, "");
        // Called after the marker is in place, because the next request for a path decides the
        // layout. With false as first argument the decision is left to the marker.
        Locations::forceAppDataUsage(c.forced, c.withVersion);

        EXPECT_EQ(Locations::getUserSettingsPath(), c.userFolder) << c.name;
        EXPECT_TRUE(isFolder(c.userFolder)) << c.name;
        // The version stays in this path even when the user's folder leaves it out: the last case
        // has "Viewer/" for the user but still "Viewer/12.3/AppScope/" here.
        EXPECT_EQ(Locations::getGlobalProgramDataPath(), qtSettingsFolder(QStringLiteral("Viewer/12.3/AppScope/")))
            << c.name;
        EXPECT_EQ(Locations::getProgramDataSettingsPath(), Locations::getGlobalProgramDataPath()) << c.name;
        EXPECT_EQ(Locations::getReadOnlySettingsPath(), appFolder() + QStringLiteral("ReadOnlySettings/")) << c.name;
        EXPECT_FALSE(Locations::applicationUsesPortableSettings()) << c.name;
        // Reports the marker, not the layout in use. In the forced case the layout is the
        // application data one, yet this is false because no marker exists.
        EXPECT_EQ(Locations::appDataUsageConfigured(), !c.forced) << c.name;
    }
    // None of the rounds may create the portable ProgramData folder as a side effect.
    EXPECT_FALSE(QFileInfo::exists(appFolder() + QStringLiteral("ProgramData")));
}

TEST_F(LocationsTest, ApplicationFolderOneLevelUpLooksForTheMarkerBesideTheExecutable)
{
    const QString parent = m_root + QStringLiteral("/app/");
    struct Case
    {
        const char* name;
        QString marker;
        bool portable;
        bool configured;
    };
    // With the application folder moved up, two answers depend on two places. A marker in
    // "app/bin/" switches the layout but isn't reported as configured; a marker in "app/" is
    // reported as configured but leaves the layout portable.
    const Case cases[] = {
        {"no marker", QString(), true, false},
        {"marker beside the executable", appFolder() + QStringLiteral("useAppData"), false, false},
        {"marker in the application folder", parent + QStringLiteral("useAppData"), true, true},
    };
    // One call before the loop is enough: the setting outlives forceAppDataUsage, so each round
    // still expects "app/" as its root. Inside the loop it would have to come before the round's
    // first path request.
    Locations::setApplicationPathOneLevelUp();
    for (const Case& c : cases)
    {
        if (!c.marker.isEmpty())
            writeFile(c.marker, "");
        Locations::forceAppDataUsage(false, true);
        Locations::forceUserName(QStringLiteral("user1"));

        EXPECT_EQ(Locations::getApplicationRootPath(), parent) << c.name;
        EXPECT_EQ(Locations::applicationUsesPortableSettings(), c.portable) << c.name;
        EXPECT_EQ(Locations::appDataUsageConfigured(), c.configured) << c.name;
        if (c.portable)
        {
            EXPECT_EQ(Locations::getUserSettingsPath(), parent + QStringLiteral("Users/user1/")) << c.name;
        }
        EXPECT_EQ(Locations::getReadOnlySettingsPath(), parent + QStringLiteral("ReadOnlySettings/")) << c.name;
        // Without this the next row would also see this row's marker, and its result would no
        // longer belong to one place alone.
        if (!c.marker.isEmpty())
            QFile::remove(c.marker);
    }
    EXPECT_FALSE(QFileInfo::exists(appFolder() + QStringLiteral("Users")));
}

TEST_F(LocationsTest, SetUpCallsAreRefusedOnceInitialised)
{
    Locations::setApplicationPathOneLevelUp();
    Locations::modifyTemporaryPathApplicationName(QStringLiteral("-a"));
    // The result isn't needed; the call is there to initialise the locations, after which the two
    // set-up calls are refused.
    Locations::getUserSettingsPath();

    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { Locations::setApplicationPathOneLevelUp(); }),
              alreadyInitialized);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [] { Locations::modifyTemporaryPathApplicationName(QStringLiteral("-b")); }),
              alreadyInitialized);
    // The refused "-b" has changed nothing: the folder name still carries the "-a" given before
    // initialisation.
    EXPECT_TRUE(Locations::getTemporaryPath().contains(QStringLiteral("/Viewer-a__")));

    // forceAppDataUsage returns to a state before the initialisation.
    Locations::forceAppDataUsage(false, true);
    EXPECT_NO_THROW(Locations::modifyTemporaryPathApplicationName(QStringLiteral("-b")));
    EXPECT_TRUE(Locations::getTemporaryPath().contains(QStringLiteral("/Viewer-b__")));
}

TEST_F(LocationsTest, ForcedUserNamesMustNameAFolderOfTheirOwn)
{
    // The refused names are empty, refer to the current or parent folder, contain a separator of
    // either kind, or contain a zero character, at which a C string would end.
    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                                QStringLiteral("/"), QStringLiteral("..\\x"), QStringLiteral("a") + QChar(0)})
        EXPECT_TRUE(thrownMessage<RTE::InvalidArgumentError>([&] { Locations::forceUserName(name); }))
            << name.toStdString();
    // Spaces and a dot inside a name are fine; just the names "." and ".." as a whole are special.
    Locations::forceUserName(QStringLiteral("Test User.1"));
    EXPECT_EQ(Locations::getUserSettingsPath(), appFolder() + QStringLiteral("Users/Test User.1/"));
}

TEST_F(LocationsTest, FirstTimeUsersGetTheDefaultSettings)
{
    struct Case
    {
        const char* name;
        QStringList present; // entries in the user's folder before the start; "-" for no folder
        // Whether the user counts as new and so receives the defaults.
        bool firstTime;
    };
    // A folder still counts as fresh if it holds nothing, just a "log" folder or just hidden
    // entries. One further entry makes the user an existing one, and so does a file called "LOG",
    // because the exception is for the folder.
    const Case cases[] = {
        {"no folder", {QStringLiteral("-")}, true},
        {"empty folder", {}, true},
        {"only a log folder", {QStringLiteral("log/")}, true},
        {"only hidden entries", {QStringLiteral(".cache")}, true},
        {"a settings file", {QStringLiteral("settings.xml")}, false},
        {"a log folder and more", {QStringLiteral("log/"), QStringLiteral("x.xml")}, false},
        {"a file named LOG", {QStringLiteral("LOG")}, false},
    };
    // The template for new users lies in the program data folder. One file sits in a subfolder to
    // show that the copy includes nested folders.
    const QString defaults = appFolder() + QStringLiteral("ProgramData/DefaultUser/");
    writeFile(defaults + QStringLiteral("Viewer.xml"), "<root/>");
    writeFile(defaults + QStringLiteral("Plots/Main.xml"), "<root>plot</root>");

    int index = 0;
    for (const Case& c : cases)
    {
        // Each case gets its own user, "user1" to "user7", so what one case copies can't make the
        // next user look like an existing one.
        const QString name = QStringLiteral("user%1").arg(++index);
        const QString folder = appFolder() + QStringLiteral("Users/") + name + QLatin1Char('/');
        // An empty list still creates the folder, which keeps "empty folder" apart from "no
        // folder".
        if (c.present != QStringList{QStringLiteral("-")})
        {
            QDir().mkpath(folder);
            for (const QString& entry : c.present)
            {
                if (entry.endsWith(QLatin1Char('/')))
                    QDir().mkpath(folder + entry);
                else
                    writeFile(folder + entry, "own");
            }
        }
        Locations::forceAppDataUsage(false, true);
        Locations::forceUserName(name);
        Locations::initializeUserSettingsFromDefaults();

        EXPECT_EQ(QFileInfo::exists(folder + QStringLiteral("Viewer.xml")), c.firstTime) << c.name;
        if (c.firstTime)
        {
            EXPECT_EQ(readFile(folder + QStringLiteral("Plots/Main.xml")), "<root>plot</root>") << c.name;
            // Once filled, the folder is no first-time user's any more.
            QFile::remove(folder + QStringLiteral("Viewer.xml"));
            // "Plots/Main.xml" from the first copy is still there, so the folder counts as used
            // and the file the user deleted isn't brought back.
            Locations::initializeUserSettingsFromDefaults();
            EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("Viewer.xml"))) << c.name;
        }
        // Whether or not defaults were copied, the user's own files keep their content, for
        // example ".cache" beside the new "Viewer.xml".
        for (const QString& entry : c.present)
        {
            if (entry != QLatin1String("-") && !entry.endsWith(QLatin1Char('/')))
            {
                EXPECT_EQ(readFile(folder + entry), "own") << c.name;
            }
        }
    }
}

// No "ProgramData/DefaultUser" folder is prepared here. Missing defaults are no error, and nothing
// is put into the user's folder.
TEST_F(LocationsTest, WithoutDefaultsAFirstTimeUserKeepsAnEmptyFolder)
{
    Locations::forceUserName(QStringLiteral("user1"));
    Locations::initializeUserSettingsFromDefaults();
    EXPECT_EQ(tree(Locations::getUserSettingsPath()), QStringList());
}

TEST_F(LocationsTest, DefaultTemporaryFolderLiesInTheHomeFolder)
{
    const QString host = RTE::C_SystemInfo::GetInstance().GetHostName();
    ASSERT_FALSE(host.isEmpty());
    const QString path = Locations::getTemporaryPath();
    // The name is built from application name, two underscores, host name, one underscore and main
    // thread id. For host "lab7" and id 42 it would be "Viewer__lab7_42".
    EXPECT_EQ(path, home() + QStringLiteral("/tmp/Viewer__") + host + QLatin1Char('_') +
                        QString::number(RTE::ThreadHandle::GetMainThreadId()));
    EXPECT_EQ(Locations::getDefaultTemporaryPath(), path);
    // A repeated request returns the same folder; it doesn't take its own existing folder for a
    // name already in use.
    EXPECT_EQ(Locations::getTemporaryPath(), path);
    EXPECT_TRUE(isFolder(path));
    EXPECT_TRUE(Locations::getTemporaryPathSettings().useDefault);
}

TEST_F(LocationsTest, TemporaryFolderOfRootLiesInTheUserSettingsFolder)
{
    Locations::forceUserName(QStringLiteral("user1"));
    Locations::getUserSettingsPath(); // Qt's settings folders are known before HOME changes
    Locations::forceAppDataUsage(false, true);
    {
        // Built while HOME still names the temporary home, so it must stand above the next
        // override. It keeps the configuration folder out of "/root" while HOME points there.
        const EnvironmentOverride config("XDG_CONFIG_HOME", (home() + QStringLiteral("/.config")).toUtf8());
        const EnvironmentOverride rootHome("HOME", "/root");
        // This initialises the locations while HOME is "/root". The temporary path is read after
        // the block, when HOME is back, and still lies in the user's settings folder: the choice
        // was made at initialisation.
        Locations::getUserSettingsPath();
    }
    const QString base = appFolder() + QStringLiteral("Users/user1/tmp/Viewer_");
    EXPECT_TRUE(Locations::getTemporaryPath().startsWith(base)) << Locations::getTemporaryPath().toStdString();
    EXPECT_TRUE(isFolder(Locations::getTemporaryPath()));
}

// A folder that the locations make and that can't be made (a file is in its way) is
// reported by every call that makes it, naming the folder with the system's reason, rather
// than handed out as if it were there.
TEST_F(LocationsTest, AFolderThatCannotBeMadeIsReportedWithItsPathAndReason)
{
    struct Row
    {
        const char* name;
        //! The file put in the way, below the test's root folder.
        const char* blocker;
        std::function<void(const QString& root)> call;
        //! The folder the error names, below the root ("*" at the end: any name in it).
        const char* folder;
    };
    // The first three rows share one blocker and name "Users/" itself, not the deeper folder that
    // was asked for, because that is the one that can't be made. In the last row the error names
    // the temporary folder, whose name depends on host and thread.
    const Row rows[] = {
        {"the users' root: user settings", "/app/bin/Users", [](const QString&) { Locations::getUserSettingsPath(); },
         "/app/bin/Users/"},
        {"the users' root: all users' settings", "/app/bin/Users",
         [](const QString&) { Locations::getAllUsersSettingsPath(); }, "/app/bin/Users/"},
        {"the users' root: temporary folder", "/app/bin/Users", [](const QString&) { Locations::getTemporaryPath(); },
         "/app/bin/Users/"},
        {"the program data folder", "/app/bin/ProgramData",
         [](const QString&) { Locations::getProgramDataSettingsPath(); }, "/app/bin/ProgramData/"},
        {"a chosen temporary base", "/scratch",
         [](const QString& root) { Locations::setTemporaryPathSettings({root + QStringLiteral("/scratch/tmp"), false}); },
         "/scratch/tmp/*"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row starts uninitialised with a root of its own, so neither the blocking file nor a
        // folder from an earlier row has an influence.
        Locations::Testing::reset();
        const QString root = TestSupport::makeTempFolder();
        QDir().mkpath(root + QStringLiteral("/app/bin"));
        Locations::Testing::setExecutableFolder(root + QStringLiteral("/app/bin"));
        writeFile(root + QString::fromLatin1(row.blocker), "in the way");
        QString folder;
        // Not a valid system error number, so a row in which nothing is thrown can't pass the
        // check of the code below.
        int code = -1;
        QString message;
        try
        {
            row.call(root);
            ADD_FAILURE() << "nothing thrown";
        }
        catch (const RTE::FileVerificationFailed& error)
        {
            folder = error.fileName();
            code = error.systemError();
            message = error.message();
        }
        catch (const std::exception& error)
        {
            ADD_FAILURE() << "another error: " << error.what();
        }
        QString expected = root + QString::fromLatin1(row.folder);
        if (expected.endsWith(QLatin1Char('*')))
        {
            expected.chop(1);
            EXPECT_TRUE(folder.startsWith(expected)) << folder.toStdString();
            expected = folder;
        }
        EXPECT_EQ(folder.toStdString(), expected.toStdString());
        // The system gives this code when a part of a path that should be a folder is a file. The
        // words in brackets in the message are its text for the same code.
        EXPECT_EQ(code, ENOTDIR);
        EXPECT_EQ(message.toStdString(),
                  ("An application folder can't be made: the folder '" + expected + "' can't be made (Not a directory)")
                      .toStdString());
        // The file in the way may belong to the user, so it must be neither deleted nor
        // overwritten to make room.
        EXPECT_EQ(readFile(root + QString::fromLatin1(row.blocker)), QByteArray("in the way"));
    }
}

TEST_F(LocationsTest, ReplacingTheTemporaryFolderRemovesThePreviousOne)
{
    const QString first = Locations::getTemporaryPath();
    // Puts a file in a subfolder, so the removal is shown to work on a folder with content and not
    // just on an empty one.
    writeFile(first + QStringLiteral("/work/data.bin"), "data");

    const QString base = m_root + QStringLiteral("/scratch");
    Locations::setTemporaryPathSettings({base, false});
    const QString second = Locations::getTemporaryPath();
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(second.startsWith(base + QStringLiteral("/Viewer_"))) << second.toStdString();
    EXPECT_TRUE(isFolder(second));
    EXPECT_EQ(Locations::getTemporaryPathSettings().path, base);
    EXPECT_FALSE(Locations::getTemporaryPathSettings().useDefault);
    // The default path is still known after its folder has been removed; it is a name, not a
    // promise that the folder exists.
    EXPECT_EQ(Locations::getDefaultTemporaryPath(), first);

    Locations::useDefaultTemporaryPath();
    // Going back creates the default folder again under its old name. No suffix is added, since
    // the earlier removal made the name free.
    EXPECT_EQ(Locations::getTemporaryPath(), first);
    EXPECT_TRUE(isFolder(first));
    EXPECT_FALSE(QFileInfo::exists(second));
    // The chosen base is remembered while the default is in use, so a settings dialog can offer it
    // again.
    EXPECT_EQ(Locations::getTemporaryPathSettings().path, base);
    EXPECT_TRUE(Locations::getTemporaryPathSettings().useDefault);
}

TEST_F(LocationsTest, SettingsChosenBeforeTheStartDecideTheFirstTemporaryFolder)
{
    const QString base = m_root + QStringLiteral("/scratch");
    // Set before a path has been requested, so the first temporary folder is made in "scratch"
    // straight away instead of being made in the default place and then moved.
    Locations::setTemporaryPathSettings({base, false});
    const QString early = Locations::getTemporaryPathSettings().path;
    const QString path = Locations::getTemporaryPath();
    EXPECT_EQ(early, base);
    EXPECT_TRUE(path.startsWith(base + QStringLiteral("/Viewer_"))) << path.toStdString();
    // The default folder is made only when it is the current one.
    EXPECT_NE(Locations::getDefaultTemporaryPath(), path);
    EXPECT_FALSE(QFileInfo::exists(Locations::getDefaultTemporaryPath()));
}

TEST_F(LocationsTest, AnEmptyBaseFolderMeansTheDefaultTemporaryFolder)
{
    const QString defaultPath = Locations::getTemporaryPath();
    // The flag asks for a chosen base, but an empty one gives no place to put the folder, so the
    // default is kept and its folder must still exist afterwards.
    Locations::setTemporaryPathSettings({QString(), false});
    EXPECT_EQ(Locations::getTemporaryPath(), defaultPath);
    EXPECT_TRUE(isFolder(defaultPath));
}

TEST_F(LocationsTest, TemporaryFolderNameCarriesApplicationModifierHostAndThread)
{
    const EnvironmentOverride hostName("HOSTNAME", "lab7");
    // Has to come before the request on the next line, which initialises the locations; afterwards
    // the modifier would be refused.
    Locations::modifyTemporaryPathApplicationName(QStringLiteral("-batch"));
    Locations::getUserSettingsPath();
    const QString base = m_root + QStringLiteral("/scratch");
    Locations::setTemporaryPathSettings({base, false});
    EXPECT_EQ(Locations::getTemporaryPath(),
              base + QStringLiteral("/Viewer-batch__lab7_") + QString::number(RTE::ThreadHandle::GetMainThreadId()));
}

TEST_F(LocationsTest, ATakenTemporaryFolderNameGetsAUuid)
{
    const QString first = Locations::getTemporaryPath();
    // Makes the locations forget the first folder without removing it, so its name is taken when
    // the second one is created.
    Locations::forceAppDataUsage(false, true);
    const QString second = Locations::getTemporaryPath();

    // The pattern must match the whole path: the first folder's path, an underscore and a UUID in
    // lower case without braces. The path is escaped because characters such as dots have a
    // meaning in a pattern.
    const QRegularExpression uuid(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(first) +
        QStringLiteral("_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    EXPECT_TRUE(uuid.match(second).hasMatch()) << second.toStdString();
    EXPECT_TRUE(isFolder(second));
    // The earlier folder may still be in use: it stays until the process ends.
    EXPECT_TRUE(isFolder(first));
}

// At process exit the temporary folders and the folder of a forced test user go.
// A child process runs the disabled test below and ends; this test looks at what
// it left behind.
namespace
{
// These two variables are how the parent hands root folder and user name to the child, whose
// command line is already used for the test filter.
const char* const childRootVariable = "WEX_LOCATIONS_CHILD_ROOT";
const char* const childUserVariable = "WEX_LOCATIONS_CHILD_USER";

//! Runs the child with the given folder and forced user name; true when it passed.
bool runChild(const QString& root, const QString& user)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childRootVariable), root);
    environment.insert(QString::fromLatin1(childUserVariable), user);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same test program with just the child test selected. The first flag is needed
    // because a disabled test is otherwise skipped. The program's path comes from
    // QCoreApplication, so the caller needs an application object.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=LocationsAtExit.DISABLED_Child")});
    // Waits at most 60000 ms, one minute. On a timeout the caller's assertion reports the failure,
    // and the QProcess destructor ends a child that is still running.
    if (!child.waitForFinished(60000))
        return false;
    const QByteArray output = child.readAll();
    // The exit code alone isn't enough: a filter that matches no test also ends with 0. The text
    // "1 test" proves that the child test really ran.
    const bool passed =
        child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && output.contains("[  PASSED  ] 1 test");
    if (!passed)
        ADD_FAILURE() << output.toStdString();
    return passed;
}
} // namespace

// Uses no fixture, whose TearDown would reset the locations. They stay initialised when the test
// ends, so it is the exit of the process that has to clean up, with the application object already
// gone.
TEST(LocationsAtExit, DISABLED_Child)
{
    const QString root = qEnvironmentVariable(childRootVariable);
    // Stops at once if the test is run by hand without the variables, before files are written
    // relative to an empty root.
    ASSERT_FALSE(root.isEmpty());
    const QString bin = root + QStringLiteral("/bin");
    Locations::Testing::reset();
    Locations::Testing::setExecutableFolder(bin);
    const auto app = makeTestApplication();

    Locations::forceUserName(qEnvironmentVariable(childUserVariable));
    Locations::setTemporaryPathSettings({root + QStringLiteral("/scratch"), false});
    const QString userFolder = Locations::getUserSettingsPath();
    writeFile(userFolder + QStringLiteral("Viewer.xml"), "<root/>");
    const QString first = Locations::getTemporaryPath();
    writeFile(first + QStringLiteral("/a.bin"), "a");
    Locations::forceAppDataUsage(false, true); // a second folder; the first stays in use
    const QString second = Locations::getTemporaryPath();
    writeFile(second + QStringLiteral("/b.bin"), "b");
    ASSERT_NE(first, second);
    ASSERT_TRUE(isFolder(first));
    // The parent can't predict the names, as they contain the child's thread id and a UUID, so
    // they are passed on one per line. The file lies outside "scratch" and so isn't part of the
    // clean-up.
    writeFile(root + QStringLiteral("/paths.txt"), (first + QLatin1Char('\n') + second).toUtf8());
}

// Gives the exit tests a suite name of their own while reusing the fixture. The child works in
// "bin" below m_root, apart from the parent's "app/bin".
class LocationsAtExitTest : public LocationsTest
{
};

TEST_F(LocationsAtExitTest, TemporaryFoldersAndTheTestUsersFolderAreRemoved)
{
    // An assertion rather than an expectation, because "paths.txt" and the checks below mean
    // something only after the child has passed and ended.
    ASSERT_TRUE(runChild(m_root, QStringLiteral("test1")));
    const QStringList paths =
        QString::fromUtf8(readFile(m_root + QStringLiteral("/paths.txt"))).split(QLatin1Char('\n'));
    ASSERT_EQ(paths.size(), 2);
    for (const QString& path : paths)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_EQ(tree(m_root + QStringLiteral("/scratch")), QStringList());
    // The child created this folder itself, so it goes together with the "Viewer.xml" in it. The
    // shared folders checked next belong to no single user and stay.
    EXPECT_FALSE(QFileInfo::exists(m_root + QStringLiteral("/bin/Users/test1")));
    EXPECT_TRUE(isFolder(m_root + QStringLiteral("/bin/Users/All users")));
    EXPECT_TRUE(isFolder(m_root + QStringLiteral("/bin/ProgramData")));
}

TEST_F(LocationsAtExitTest, AUsersFolderThatExistedBeforeIsKept)
{
    // Created before the child starts, which is what makes the difference to the test above: this
    // folder isn't the child's to remove.
    writeFile(m_root + QStringLiteral("/bin/Users/alice/settings.xml"), "mine");
    ASSERT_TRUE(runChild(m_root, QStringLiteral("alice")));
    EXPECT_EQ(readFile(m_root + QStringLiteral("/bin/Users/alice/settings.xml")), "mine");
    // The folder is kept as a whole, including the file the child added, while the temporary
    // folders are still cleaned up.
    EXPECT_EQ(readFile(m_root + QStringLiteral("/bin/Users/alice/Viewer.xml")), "<root/>");
    EXPECT_EQ(tree(m_root + QStringLiteral("/scratch")), QStringList());
}
