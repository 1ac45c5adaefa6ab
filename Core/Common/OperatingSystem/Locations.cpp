// Process-wide state of the application folders. Everything lives in this one unit
// so that the order of creation at load is the order of definition below; the
// remover of the temporary folders is defined last, so that at exit it runs first,
// while the state it reads still exists.
#include "Core/Common/OperatingSystem/Locations.h"

#include "Core/Common/Exception.h"
#include "Core/Common/FolderCreation.h"
#include "Core/Common/SystemFileError.h"
#include "Core/Common/FolderOperations.h"
#include "Core/Common/OperatingSystem/FolderListing.h"
#include "Core/Common/OperatingSystem/OperatingSystem.h"
#include "Core/Common/OperatingSystem/SystemInfo.h"
#include "Core/Common/ThreadHandle.h"
#include "Utils/Startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QUuid>

#include <cstdlib>

namespace RTE::Locations
{
namespace
{
// ---------------------------------------------------------------------------
// Names and texts.

bool isLinux()
{
    return OperatingSystem::GetInstance().IsLinux();
}

const QString noApplicationMessage = QStringLiteral(
    "QCoreApplication not initialized yet! Can't detect application path yet. Please move your code away from "
    "global static initialization. Ask KB/RM about details.");
const QString alreadyInitializedMessage = QStringLiteral("Locations are already initialized!");
const QString noTemporaryPathMessage =
    QStringLiteral("Temporary path not initialized or already removed during shutdown.");

//! A user name that names a folder of its own directly below "Users/": a name that
//! is empty, "." or "..", or holds a separator would place the user's folder on the
//! users' root, on the application folder or elsewhere.
bool isFolderName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

//! The system's user name as the portable layout uses it; "unknown" stands in for a
//! name that cannot name a folder.
QString portableSystemUserName()
{
    const QString name = C_SystemInfo::GetInstance().getUserName();
    return isFolderName(name) ? name : QStringLiteral("unknown");
}

// A settings format that reads and writes nothing: it serves only to ask Qt's
// settings class where a settings file of an application lies.
bool refuseToRead(QIODevice&, QSettings::SettingsMap&)
{
    return false;
}

bool refuseToWrite(QIODevice&, const QSettings::SettingsMap&)
{
    return false;
}

const QSettings::Format xmlFormat =
    QSettings::registerFormat(QStringLiteral("xml"), refuseToRead, refuseToWrite, Qt::CaseSensitive);

// ---------------------------------------------------------------------------
// The state.

struct State
{
    bool initialized = false;
    bool forceAppData = false;
    bool useAppData = false;
    bool useAppDataWithVersionNumber = true;
    bool appIsOneLevelUp = false;
    bool isFirstTimeUser = false;
    QString userName = portableSystemUserName();
    QString userNameForTests;
    QString executableFolderForTests;
    QString userSettingsPath;
    QString allUsersRootPath;
    QString allUsersSettingsPath;
    QString programSettingsPath;
    QString readOnlySettingsPath;
    QString globalProgramDataPath;
    TemporaryPathSettings temporaryPathSettings;
    QString temporaryPathAppNameModifier;
    QString defaultTemporaryPath;
    QString currentTemporaryPath;
    QStringList formerTemporaryPaths;
    QString allUsersProfilePath;
};

State state;

const QString configAllUsersFileName = QStringLiteral("Locations.ini");
const QString configAllUsersMode = QStringLiteral("AllUsersMode");

//! Removes, when the process ends, the temporary folders of the application and the
//! settings folders that this process created for forced test users.
struct TemporaryPathRemover
{
    QStringList testUserFolders;

    ~TemporaryPathRemover()
    {
        removeTemporaryFolders();
        for (const QString& path : testUserFolders)
            FileSystem::Internal::removeTree(path);
    }

    static void removeTemporaryFolders()
    {
        if (!state.currentTemporaryPath.isEmpty())
            FileSystem::Internal::removeTree(state.currentTemporaryPath);
        state.currentTemporaryPath.clear();
        for (const QString& path : state.formerTemporaryPaths)
            FileSystem::Internal::removeTree(path);
        state.formerTemporaryPaths.clear();
    }
};

TemporaryPathRemover tempPathRemoverInstance;

// ---------------------------------------------------------------------------
// Computing the folders.

QString withSlash(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString applicationFolder(bool oneLevelUp)
{
    if (!QCoreApplication::instance())
        RTE_THROW(VerificationFailed, noApplicationMessage);
    QDir folder(state.executableFolderForTests.isEmpty() ? QCoreApplication::applicationDirPath()
                                                         : state.executableFolderForTests);
    if (oneLevelUp)
        folder.cdUp();
    return withSlash(folder.absolutePath());
}

//! Makes an application folder with the folders above it. One that can't be made is
//! reported as the other failures here are, by a VerificationFailed, naming the folder and
//! carrying the system's reason (EACCES, EROFS, ENOSPC, ENOTDIR for a file in the way, ...):
//! the settings and temporary files would otherwise fail later without it.
void createFolder(const QString& path)
{
    if (const int code = FileSystem::MakeFolderPath(path); code != 0)
        RTE_THROW(FileVerificationFailed,
                  QStringLiteral("An application folder can't be made: ") + FileSystem::FolderNotMadeText(path, code),
                  path, code);
}

QString allUsersRootFolder()
{
    if (state.allUsersRootPath.isEmpty())
    {
        const QString folder = applicationFolder(state.appIsOneLevelUp) + QStringLiteral("Users/");
        createFolder(folder);
        state.allUsersRootPath = folder;
    }
    return state.allUsersRootPath;
}

QString locationsIniPath()
{
    return allUsersRootFolder() + configAllUsersFileName;
}

//! Where Qt keeps the user-scope settings file of the given application name of the
//! Qt application's organisation, without the ".xml" and with a final "/".
QString qtUserSettingsFolder(const QString& applicationName)
{
    const QSettings settings(xmlFormat, QSettings::UserScope, QCoreApplication::organizationName(), applicationName);
    QString path = settings.fileName();
    path.chop(4);
    return withSlash(path);
}

bool isFirstTimeUserFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return true;
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    return entries.isEmpty() || (entries.size() == 1 && entries.front() == QLatin1String("log"));
}

//! A folder name below base that no folder has yet: "<app><modifier>__<host>_<main
//! thread id>", followed by "_<uuid>" when that name is taken.
QString makeTemporaryFolderName(const QString& base)
{
    QString name = base + QLatin1Char('/') + QCoreApplication::applicationName() + state.temporaryPathAppNameModifier +
                   QLatin1Char('_');
    if (isLinux())
    {
        const QString host = C_SystemInfo::GetInstance().GetHostName();
        if (!host.isEmpty())
            name += QLatin1Char('_') + host;
    }
    const QString candidate = name + QStringLiteral("_%1").arg(ThreadHandle::GetMainThreadId());
    QString result = candidate;
    while (QFileInfo::exists(result))
        result = candidate + QLatin1Char('_') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    return result;
}

QString defaultTemporaryBase()
{
    if (!isLinux())
        return QDir::tempPath();
    const char* home = std::getenv("HOME");
    if (!home)
        return QStringLiteral("/tmp");
    const QString homeText = QString::fromUtf8(home);
    if (homeText == QLatin1String("/root"))
        return state.userSettingsPath + QStringLiteral("tmp");
    return homeText + QStringLiteral("/tmp");
}

//! The temporary folder that the settings choose; an empty base stands for the
//! default one, so that no folder is ever made in the file system's root.
QString chosenTemporaryPath(const TemporaryPathSettings& settings)
{
    if (settings.useDefault || settings.path.isEmpty())
        return state.defaultTemporaryPath;
    return makeTemporaryFolderName(settings.path);
}

//! Makes path the current temporary folder. A different folder that was current is
//! kept for removal at exit, since its files may still be in use.
void replaceTemporaryPath(const QString& path)
{
    if (!state.currentTemporaryPath.isEmpty() && state.currentTemporaryPath != path &&
        !state.formerTemporaryPaths.contains(state.currentTemporaryPath))
        state.formerTemporaryPaths.append(state.currentTemporaryPath);
    state.currentTemporaryPath = path;
    createFolder(path);
}

QString userSettingsFolder(const QString& applicationRoot)
{
    QSettings locations(locationsIniPath(), QSettings::IniFormat);
    if (locations.value(configAllUsersMode, false).toBool())
        return state.allUsersSettingsPath;
    if (state.useAppData)
    {
        QString applicationName = QCoreApplication::applicationName();
        if (state.useAppDataWithVersionNumber)
            applicationName += QLatin1Char('/') + QCoreApplication::applicationVersion();
        return qtUserSettingsFolder(applicationName);
    }
    const bool forced = !state.userNameForTests.isEmpty();
    const QString folder = applicationRoot + QStringLiteral("Users/") +
                           (forced ? state.userNameForTests : state.userName) + QLatin1Char('/');
    // Only a folder that this process creates is a test folder to remove: a forced
    // name must never cost a real user the settings already there.
    if (forced && !QFileInfo::exists(folder) && !tempPathRemoverInstance.testUserFolders.contains(folder))
        tempPathRemoverInstance.testUserFolders.append(folder);
    return folder;
}

void initialize()
{
    if (state.initialized)
        return;
    const QString applicationRoot = applicationFolder(state.appIsOneLevelUp);
    state.useAppData = state.forceAppData || QFileInfo::exists(applicationFolder(false) + QStringLiteral("useAppData"));
    state.allUsersSettingsPath = allUsersRootFolder() + QStringLiteral("All users/");

    const QString userFolder = userSettingsFolder(applicationRoot);
    state.isFirstTimeUser = isFirstTimeUserFolder(userFolder);
    createFolder(userFolder);
    state.userSettingsPath = userFolder;
    createFolder(state.allUsersSettingsPath);

    state.globalProgramDataPath =
        qtUserSettingsFolder(QCoreApplication::applicationName() + QLatin1Char('/') +
                             QCoreApplication::applicationVersion() + QStringLiteral("/AppScope/"));
    createFolder(state.globalProgramDataPath);
    if (state.useAppData)
        state.programSettingsPath = state.globalProgramDataPath;
    else
    {
        state.programSettingsPath = applicationRoot + QStringLiteral("ProgramData/");
        createFolder(state.programSettingsPath);
    }
    state.readOnlySettingsPath = applicationRoot + QStringLiteral("ReadOnlySettings/");

    state.defaultTemporaryPath = makeTemporaryFolderName(defaultTemporaryBase());
    replaceTemporaryPath(chosenTemporaryPath(state.temporaryPathSettings));

    state.allUsersProfilePath = isLinux() ? QString() : QString::fromUtf8(qgetenv("ALLUSERSPROFILE"));
    state.initialized = true;
}

const State& initialized()
{
    initialize();
    return state;
}
} // namespace

QString getUserSettingsPath()
{
    return initialized().userSettingsPath;
}

QString getAllUsersSettingsPath()
{
    return initialized().allUsersSettingsPath;
}

QString getProgramDataSettingsPath()
{
    return initialized().programSettingsPath;
}

QString getReadOnlySettingsPath()
{
    return initialized().readOnlySettingsPath;
}

QString getAllUsersProfilePath()
{
    return initialized().allUsersProfilePath;
}

QString getDefaultTemporaryPath()
{
    return initialized().defaultTemporaryPath;
}

QString getTemporaryPath()
{
    const QString& path = initialized().currentTemporaryPath;
    RTE_VERIFY(!path.isEmpty(), noTemporaryPathMessage);
    return path;
}

const TemporaryPathSettings& getTemporaryPathSettings()
{
    return initialized().temporaryPathSettings;
}

void setTemporaryPathSettings(const TemporaryPathSettings& settings)
{
    if (!state.currentTemporaryPath.isEmpty() && !FileSystem::Internal::removeTree(state.currentTemporaryPath))
        state.formerTemporaryPaths.append(state.currentTemporaryPath);
    state.temporaryPathSettings = settings;
    state.currentTemporaryPath = chosenTemporaryPath(settings);
    createFolder(state.currentTemporaryPath);
}

void useDefaultTemporaryPath()
{
    TemporaryPathSettings settings = state.temporaryPathSettings;
    settings.useDefault = true;
    setTemporaryPathSettings(settings);
}

QString getGlobalProgramDataPath()
{
    return state.globalProgramDataPath;
}

QString getApplicationRootPath()
{
    return applicationFolder(state.appIsOneLevelUp);
}

QString getAppDataPath()
{
    return QString(Hn::Locations::appDataPath()) + QLatin1Char('/');
}

bool applicationUsesPortableSettings()
{
    return !initialized().useAppData;
}

bool appDataUsageConfigured()
{
    return QFileInfo::exists(applicationFolder(state.appIsOneLevelUp) + QStringLiteral("useAppData"));
}

bool areLocationsWorking()
{
    return QCoreApplication::instance() != nullptr;
}

void setApplicationPathOneLevelUp()
{
    RTE_VERIFY(!state.initialized, alreadyInitializedMessage);
    state.appIsOneLevelUp = true;
}

void modifyTemporaryPathApplicationName(const QString& modifier)
{
    RTE_VERIFY(!state.initialized, alreadyInitializedMessage);
    state.temporaryPathAppNameModifier = modifier;
}

void forceAppDataUsage(bool force, bool withVersionNumber)
{
    state.initialized = false;
    state.forceAppData = force;
    state.allUsersRootPath.clear();
    state.useAppDataWithVersionNumber = withVersionNumber;
}

void forceUserName(const QString& userName)
{
    if (!isFolderName(userName))
        RTE_THROW(InvalidArgumentError, QStringLiteral("Not a user name: '%1'").arg(userName));
    state.userNameForTests = userName;
}

void changeUsersMode(bool allUsers)
{
    QSettings locations(locationsIniPath(), QSettings::IniFormat);
    locations.setValue(configAllUsersMode, allUsers);
    locations.sync();
}

void initializeUserSettingsFromDefaults()
{
    initialize();
    if (!state.isFirstTimeUser)
        return;
    const QString defaults = state.programSettingsPath + QStringLiteral("DefaultUser/");
    if (QFileInfo(defaults).isDir())
        FileSystem::LazyCopyFolderContent(QDir(defaults), QDir(state.userSettingsPath));
    state.isFirstTimeUser = false;
}

void Testing::setExecutableFolder(const QString& folder)
{
    state.executableFolderForTests = folder;
}

void Testing::reset()
{
    TemporaryPathRemover::removeTemporaryFolders();
    state = State();
}
} // namespace RTE::Locations
