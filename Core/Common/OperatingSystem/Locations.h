#pragma once

// The application folders: where the system keeps its settings and its temporary
// files. The folders are computed once per process, on the first query, from the
// folder of the executable and the Qt application's name, version and organisation,
// so a Qt core application object must exist by then.
//
// Two layouts exist. In the portable layout every folder lies below the application
// folder and each user has a folder "Users/<name>/" there. A file or folder
// "useAppData" beside the executable selects the application-data layout, where the
// per-user and program-wide folders lie in Qt's per-user settings area
// ("$HOME/.config/<organisation>/<application>/..."). "Locations.ini" in the users'
// root folder may switch every user onto the one folder "All users".
//
// The state is process-wide and takes no lock: query and change it from one thread
// at a time. At process exit the temporary folders of the application are removed.

#include "Core/Common/WexbaseExport.h"

#include <QString>

namespace RTE::Locations
{
//! The choice of the temporary folder.
struct TemporaryPathSettings
{
    //! Base folder below which the temporary folder is made when useDefault is false.
    QString path;
    //! True: the default temporary folder; false: a new folder below path (an empty
    //! path also means the default base).
    bool useDefault = true;
};

// Every folder path below ends with "/", except the temporary folders and the
// all-users profile folder. Functions marked "initialises" compute the folders first
// when that has not happened yet, and throw VerificationFailed when no Qt core
// application object exists. A folder that the computation or a change makes and that
// can't be made throws RTE::FileVerificationFailed "An application folder can't be made:
// the folder '<path>' can't be made (<reason>)", with the folder and the system's error
// number (the initialisation is then tried again by the next query).

//! Initialises; the current user's settings folder.
WEXBASE_EXPORT QString getUserSettingsPath();
//! Initialises; the settings folder shared by all users ("Users/All users/").
WEXBASE_EXPORT QString getAllUsersSettingsPath();
//! Initialises; the program-data settings folder.
WEXBASE_EXPORT QString getProgramDataSettingsPath();
//! Initialises; the read-only settings folder (never created).
WEXBASE_EXPORT QString getReadOnlySettingsPath();
//! Initialises; the all-users profile folder of the operating system, empty here.
WEXBASE_EXPORT QString getAllUsersProfilePath();
//! Initialises; the default temporary folder (created only while it is the current one).
WEXBASE_EXPORT QString getDefaultTemporaryPath();
//! Initialises; the temporary folder in use. Throws VerificationFailed "Temporary path
//! not initialized or already removed during shutdown." once it has been removed at exit.
WEXBASE_EXPORT QString getTemporaryPath();
//! Initialises; the current choice of the temporary folder.
WEXBASE_EXPORT const TemporaryPathSettings& getTemporaryPathSettings();
//! Removes the current temporary folder with its content and makes and creates a new
//! one as the settings say. Does not initialise.
WEXBASE_EXPORT void setTemporaryPathSettings(const TemporaryPathSettings& settings);
//! setTemporaryPathSettings with the current settings switched to the default folder.
WEXBASE_EXPORT void useDefaultTemporaryPath();
//! The per-version folder of the application in the per-user application-data area,
//! as the last initialisation left it ("AppScope/" at its end); empty before the
//! first initialisation. Does not initialise.
WEXBASE_EXPORT QString getGlobalProgramDataPath();
//! The application folder: the executable's folder, or its parent after
//! setApplicationPathOneLevelUp(). Does not initialise.
WEXBASE_EXPORT QString getApplicationRootPath();
//! Hn::Locations::appDataPath() followed by "/"; neither initialises nor creates it.
WEXBASE_EXPORT QString getAppDataPath();
//! Initialises; true unless the application-data layout is in use.
WEXBASE_EXPORT bool applicationUsesPortableSettings();
//! Whether "useAppData" exists in the application folder as it is now computed.
WEXBASE_EXPORT bool appDataUsageConfigured();
//! Whether a Qt core application object exists, so that the folders can be computed.
WEXBASE_EXPORT bool areLocationsWorking();
//! Makes the parent of the executable's folder the application folder (the marker
//! "useAppData" is still looked for beside the executable). Throws VerificationFailed
//! "Locations are already initialized!" after the initialisation.
WEXBASE_EXPORT void setApplicationPathOneLevelUp();
//! Text added to the application name in the names of temporary folders. Throws
//! VerificationFailed "Locations are already initialized!" after the initialisation.
WEXBASE_EXPORT void modifyTemporaryPathApplicationName(const QString& modifier);
//! Forces (or stops forcing) the application-data layout and chooses whether its
//! per-user folder includes the application version; the next query initialises again.
WEXBASE_EXPORT void forceAppDataUsage(bool force, bool withVersionNumber);
//! Replaces the system user name from the next initialisation on, for tests. The
//! portable folder of a forced user is removed at process exit when this process
//! created it. Throws InvalidArgumentError for a name that cannot name a folder of
//! its own: empty, "." or "..", or containing "/", "\" or a zero character.
WEXBASE_EXPORT void forceUserName(const QString& userName);
//! Writes "AllUsersMode" into "Locations.ini" of the users' root folder; the mode
//! applies from the next initialisation on.
WEXBASE_EXPORT void changeUsersMode(bool allUsers);
//! Initialises; copies "DefaultUser/" of the program-data settings folder into the
//! settings folder of a first-time user (one whose folder was missing, empty or held
//! only "log"). Files already there are kept; a second call does nothing.
WEXBASE_EXPORT void initializeUserSettingsFromDefaults();

//! Hooks for tests, which must not create folders beside their own executable.
namespace Testing
{
//! Takes the given folder in place of the executable's folder; an empty text
//! restores the executable's folder. A Qt core application object is still required.
WEXBASE_EXPORT void setExecutableFolder(const QString& folder);
//! Removes the temporary folders as at exit, then returns the state to what it was
//! when the library was loaded (the user name is taken from the system again).
WEXBASE_EXPORT void reset();
} // namespace Testing
} // namespace RTE::Locations
