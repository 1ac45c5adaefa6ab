#pragma once

// A way for tests to make single file-system steps of the factory's set management fail,
// so that the roll-backs behind them can be seen to work. Nothing in the library installs
// one; without it every step does its real work.

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <functional>

namespace SetApi::Private
{
enum class ManagementStep
{
    //! Whether the parameter file may be written (a fault answers "no").
    WriteAccess,
    //! Remove: moving the folder, then the parameter file, to the temporary name.
    RenameFolderAside,
    RenameFileAside,
    //! Remove: deleting the folder, then the parameter file, under the temporary name.
    DeleteFolderAside,
    DeleteFileAside,
    //! Move: the volume test (a fault makes source and target lie on different volumes,
    //! so that a part is copied and its source removed once the whole set has arrived).
    OtherVolume,
    //! Move on one volume: renaming the folder, then the parameter file (the parameter
    //! file also for the move with progress).
    RenameFolder,
    RenameFile,
    //! Copy without replace (merge): taking the existing target's files into the copy
    //! (checked once for the target folder, then for each entry moved).
    ClearTarget,
    //! Copying the parameter file, creating the folder, copying the folder's files.
    CopyParameterFile,
    CreateFolder,
    CopyFolderFiles,
    //! Move across volumes: removing the source after the copy.
    RemoveSource,
    //! Copy: moving the complete copy into the target's place.
    SwapIntoPlace,
    //! Rename: giving the set its new name in its folder.
    RenameSet,
    //! Move over a set: moving an entry of the user's from the replaced set's folder into
    //! the moved set's folder.
    KeepUserEntry,
    //! A roll-back: moving a part back to where it was.
    MoveBack,
    //! List Move and list Copy: a free name was chosen for a set, before its lock is taken
    //! (where another call may take the name). A fault makes the name count as taken.
    ChooseFreeName,
};

//! Called before each step with the path the step works on; returning true makes it fail.
using ManagementFault = std::function<bool(ManagementStep step, const QString& path)>;

//! Installs the fault function (an empty one removes it). Not thread-safe: for tests only.
WEXBASE_EXPORT void setManagementFault(ManagementFault fault);
} // namespace SetApi::Private
