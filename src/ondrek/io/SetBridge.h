#pragma once

// C++ helpers of the set module: the cross-cast to the multi-set interface, the buffer
// loaded from a set handed over as a raw pointer, the process's Qt application object, and
// the replacement of a set through the set layer (SetApi::MoveSetIntoPlace and its lock).

#include "Core/Buffer/Buffer.h"
#include "Core/Common/SystemFileError.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetJournal.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetOwnFiles.h"
#include "Core/Sets/SetReplace.h"
#include "Core/Sets/StreamSet.h"
#include "Utils/QCoreApplicationForBoostTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Ondrek
{
//! The multi-set interface of a set, or null for a single set.
inline SetApi::I_MultiSet* asMultiSet(const std::shared_ptr<SetApi::I_Set>& set)
{
    return dynamic_cast<SetApi::I_MultiSet*>(set.get());
}

//! LoadBuffer's buffer, owned by the caller.
inline BufferApi::I_Buffer* loadBuffer(const SetApi::I_Set& set, unsigned int index)
{
    return set.LoadBuffer(index).release();
}

//! How many indices a set's buffers take: getSize(), and for a native set whose buffer
//! files leave a gap in their numbering (a user's "B7.im7" beside five buffers, a deleted
//! "B00002.im7") its highest index + 1, so that every buffer file is reached by its own
//! index and a gap below it is read as the missing file it is. A recording whose files keep
//! every image from being read (its index or a stream file missing, unreadable or damaged)
//! has no count: the error names the file, rather than the recording passing for an empty
//! one.
inline unsigned int bufferIndexCount(const SetApi::I_Set& set)
{
    if (const auto* recording = dynamic_cast<const SetApi::Private::StreamSet*>(&set))
        recording->checkFilesReadable();
    const unsigned int count = set.getSize();
    const auto* native = dynamic_cast<const SetApi::C_Set*>(&set);
    if (count == 0 || native == nullptr)
        return count;
    const unsigned int last = native->GetIndexMax();
    if (last < count)
        return count;
    return last == std::numeric_limits<unsigned int>::max() ? last : last + 1;
}

//! The Qt application object for a process that has none; null when the process already
//! has one (a Qt program on the same Qt), which is then used as it is: Qt allows one.
inline Hn::QCoreApplicationForBoostTest* makeApplicationIfMissing()
{
    if (QCoreApplication::instance())
        return nullptr;
    return new Hn::QCoreApplicationForBoostTest();
}

//! The pack type of the set's later stored word data, then of its float data.
inline void setPackTypes(SetApi::I_Set& set, int packType)
{
    set.SetPackTypeWord(static_cast<BufferApi::BufferPackType_t>(packType));
    set.SetPackTypeFloat(static_cast<BufferApi::BufferPackType_t>(packType));
}

//! Why the set cannot hold the buffer as its next one, in the set types' own words; empty
//! when it can. The buffer's frames must be of the set's kind (vector frames for a vector
//! set, image frames for an image set; no test for other kinds), and a set that holds
//! buffers keeps the layout of its first one: frame count, size and data type of each
//! frame. `typeError` tells a refusal of the kind or data type from one of the layout.
inline std::string appendRefusal(const SetApi::I_Set& set, const BufferApi::I_Buffer& buffer, int kind, bool& typeError)
{
    typeError = false;
    const unsigned int frames = buffer.GetFrameCount();
    if (frames == 0)
        return "Buffer must not be empty";
    if (kind != 0)
    {
        const bool vectorSet = kind == 2;
        for (unsigned int i = 0; i < frames; ++i)
        {
            if (buffer.IsVectorFrame(i) != vectorSet)
            {
                typeError = true;
                return vectorSet ? "Buffer must contain vector frames" : "Buffer must contain image frames";
            }
        }
    }
    if (set.getSize() == 0)
        return {};
    std::unique_ptr<BufferApi::I_Buffer> first;
    try
    {
        first = set.LoadBuffer(0);
    }
    catch (const std::exception&)
    {
        // A first buffer that cannot be read gives no layout to compare with.
    }
    if (!first)
        return {};
    const auto change = [](const char* text, unsigned long long held, unsigned long long given) {
        return std::string(text) + " (the set's buffers: " + std::to_string(held) +
               ", this buffer: " + std::to_string(given) + ")";
    };
    if (first->GetFrameCount() != frames)
        return change("Number of frames must not change", first->GetFrameCount(), frames);
    for (unsigned int i = 0; i < frames; ++i)
    {
        const BufferApi::I_Frame* held = first->GetFrame(i);
        const BufferApi::I_Frame* given = buffer.GetFrame(i);
        if (held == nullptr || given == nullptr)
            continue;
        if (held->GetSizeX() != given->GetSizeX())
            return change("Image width must not change", held->GetSizeX(), given->GetSizeX());
        if (held->GetSizeY() != given->GetSizeY())
            return change("Image height must not change", held->GetSizeY(), given->GetSizeY());
        if (held->GetSizeZ() != given->GetSizeZ())
            return change("Image depth must not change", held->GetSizeZ(), given->GetSizeZ());
        // Bytes are stored and read back as words.
        const auto stored = [](BufferApi::E_DataType type) {
            return type == BufferApi::DT_BYTE ? BufferApi::DT_WORD : type;
        };
        if (stored(held->GetDataType()) != stored(given->GetDataType()))
        {
            typeError = true;
            return "Data type must not change";
        }
    }
    return {};
}

//! Drops a cached set of the path, whose files were replaced beside the factory.
inline void forgetSet(const QString& path)
{
    SetApi::C_SetFactory::Instance().RemoveFromCache(path);
}

//! The files (returned) and the folders (into `folders`) that the set at the path wrote
//! itself, by the set layer's rule (SetApi::OwnEntriesOfSet), as absolute UTF-8 paths.
inline std::vector<std::string> ownEntriesOfSet(const QString& path, std::vector<std::string>& folders)
{
    const SetApi::SetOwnEntries entries = SetApi::OwnEntriesOfSet(path);
    const auto utf8 = [](const QStringList& paths) {
        std::vector<std::string> result;
        result.reserve(static_cast<std::size_t>(paths.size()));
        for (const QString& path : paths)
            result.push_back(path.toUtf8().toStdString());
        return result;
    };
    folders = utf8(entries.folders);
    return utf8(entries.files);
}

//! Called while an exception is being handled: true, with the system's error number of
//! the cause, when it is a set replacement's error (so that Python raises the OSError
//! class of that number).
inline bool setReplaceErrorCode(int& code)
{
    try
    {
        throw;
    }
    catch (const SetApi::SetReplaceError& error)
    {
        code = error.systemError();
        return true;
    }
    catch (...)
    {
        return false;
    }
}

//! The lock of the calls on a set, held by a Python object.
inline SetApi::SetReplaceLock* newSetReplaceLock(const QString& setFolder)
{
    return new SetApi::SetReplaceLock(setFolder);
}

//! Takes the lock of the calls on a set, waiting for it when `wait` is true. Called without
//! Python's interpreter lock: a holder of the set's lock in another thread of the process may
//! need the interpreter lock to end its call. Never throws: an error is kept in `error`, to be
//! raised by rethrowIf() once the interpreter lock is held again.
inline bool acquireSetLockWithoutPython(SetApi::SetReplaceLock& lock, bool wait, std::exception_ptr& error) noexcept
{
    try
    {
        return lock.acquire(wait);
    }
    catch (...)
    {
        error = std::current_exception();
        return false;
    }
}

//! The factory's open of the set at the path, made without Python's interpreter lock: the
//! open waits for a replacement of the set under way in another call (which may be a thread
//! of this process that needs the interpreter lock to end it). Never throws: an error is
//! kept in `error`, to be raised by rethrowIf() once the interpreter lock is held again.
inline std::shared_ptr<SetApi::I_Set> openSetWithoutPython(const QString& path, std::exception_ptr& error) noexcept
{
    try
    {
        return SetApi::C_SetFactory::Instance().Open(path, true);
    }
    catch (...)
    {
        error = std::current_exception();
        return nullptr;
    }
}

//! Throws the exception that a call made without the interpreter lock kept, if any.
inline void rethrowIf(const std::exception_ptr& error)
{
    if (error)
        std::rethrow_exception(error);
}

inline std::string stagingFolderOfSet(const QString& setFolder)
{
    return SetApi::MakeSetStagingFolder(setFolder).toUtf8().toStdString();
}

inline std::string stagedSetPath(const QString& work, const QString& setFolder)
{
    return SetApi::StagedSetPath(work, setFolder).toUtf8().toStdString();
}

//! The Python calls that pass the set layer's door (SetApi::SetDoor).
enum PyDoorCall
{
    PyDoorWriteSet = 0,
    PyDoorAppendToSet = 1,
    PyDoorReadSet = 2,
    PyDoorIsMultiSet = 3,
    PyDoorOther = 4,
    PyDoorScribe = 5,
    PyDoorLector = 6
};

//! The door of a Python call on the set the path names, owned by the caller (delete it to
//! leave): resolves the name to the real set, takes the set's lock when `change` (and
//! waits for it; the door adds the locks of the sets whose folders hold it), and
//! settles what a killed call left. Needs no Python: construct it with
//! the interpreter lock released (`with nogil`), so that a wait for another call's lock
//! never stops the other threads. With `wait` false a lock that another call holds is not
//! waited for (SetApi::SetDoor: SetReplaceError EWOULDBLOCK).
inline SetApi::SetDoor* newSetDoor(int call, const QString& path, bool change, bool wait = true)
{
    SetApi::SetEntryPoint entry = SetApi::SetEntryPoint::PyOther;
    switch (call)
    {
    case PyDoorWriteSet:
        entry = SetApi::SetEntryPoint::PyWriteSet;
        break;
    case PyDoorAppendToSet:
        entry = SetApi::SetEntryPoint::PyAppendToSet;
        break;
    case PyDoorReadSet:
        entry = SetApi::SetEntryPoint::PyReadSet;
        break;
    case PyDoorIsMultiSet:
        entry = SetApi::SetEntryPoint::PyIsMultiSet;
        break;
    case PyDoorScribe:
        entry = SetApi::SetEntryPoint::PyScribe;
        break;
    case PyDoorLector:
        entry = SetApi::SetEntryPoint::PyLector;
        break;
    default:
        break;
    }
    auto* door =
        new SetApi::SetDoor(entry, QStringList{path}, change ? SetApi::SetAccess::Change : SetApi::SetAccess::Read, wait);
    // A set written anew is never hidden by a marker that a set no longer there left behind.
    if (call == PyDoorWriteSet)
        SetApi::DropLeftoverHiddenMarker(door->path(0));
    return door;
}

//! newSetDoor() for a call made without Python's interpreter lock (the door may wait for
//! the set's lock, which a call in another thread may hold while it needs the interpreter
//! lock). Never throws: an error is kept in `error` for rethrowIf(); null then.
inline SetApi::SetDoor* newSetDoorWithoutPython(int call, const QString& path, bool change,
                                                std::exception_ptr& error) noexcept
{
    try
    {
        return newSetDoor(call, path, change);
    }
    catch (...)
    {
        error = std::current_exception();
        return nullptr;
    }
}

//! newSetDoor() without waiting for a lock that another call holds: null with `busy` set
//! then (nothing locked or settled; the caller pauses, handles signals and tries again). A
//! lock that this thread holds outside a door is no other call's: the door is asked for it
//! as a waiting door is, which refuses it (EDEADLK) rather than letting the caller try for
//! ever. Made without Python's interpreter lock; never throws: an error is kept in `error`
//! for rethrowIf(), null then.
inline SetApi::SetDoor* trySetDoorWithoutPython(int call, const QString& path, bool change, bool& busy,
                                                std::exception_ptr& error) noexcept
{
    busy = false;
    try
    {
        try
        {
            return newSetDoor(call, path, change, false);
        }
        catch (const SetApi::SetReplaceError& refusal)
        {
            if (refusal.systemError() != EWOULDBLOCK)
                throw;
            if (SetApi::SetLockHeldByThisThread(refusal.fileName()))
                return newSetDoor(call, path, change, true);
            busy = true;
            return nullptr;
        }
    }
    catch (...)
    {
        error = std::current_exception();
        return nullptr;
    }
}

//! The folder of the set whose folder holds the file directly, as UTF-8 (absolute, as
//! named); empty for a file that lies in no set's folder. The folder is a set's when the
//! ".set" file of its name is beside it, or when a change of the set left its staging
//! beside it (a killed change may have moved the parameter file aside), or when it is a
//! link to such a folder: a call on such a file settles and locks the set as a call on the
//! set does.
inline std::string setOfFile(const QString& file)
{
    const QString folder = QFileInfo(QDir::cleanPath(QFileInfo(file).absoluteFilePath())).absolutePath();
    if (!QFileInfo(folder).isDir())
        return std::string();
    QString real;
    try
    {
        real = SetApi::RealSetPath(folder);
    }
    catch (const RTE::InvalidArgumentError&)
    {
        return std::string();
    }
    // A folder that is a link to a set's folder is that set's (its name has no parameter
    // file of its own): a file written through it changes the set.
    if (!QFileInfo(folder + QStringLiteral(".set")).isFile() && !QFileInfo(real + QStringLiteral(".set")).isFile() &&
        !SetApi::SetHasStaging(real))
        return std::string();
    return folder.toUtf8().toStdString();
}

//! What a file that scribe is asked to write is to a set: 0 a loose file (outside any set,
//! a buffer file of a native set, or a file of the user's in a set's folder); 1 the
//! parameter file of a set (a ".set" file that holds set parameters, or that this account
//! can't read: the set layer takes such a file for a set's); 2 another file that a set's
//! reader reads as its own (the own-files rule: side files, a multi set's list and sub
//! sets' parameter files, a recording's stream files). The set is put into `set` (UTF-8,
//! absolute). The file's folder is taken with its links followed, so a linked folder does
//! not hide the set.
inline int ownFileKind(const QString& file, std::string& set)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(file).absoluteFilePath()));
    const QString name = info.fileName();
    QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        folder = info.absolutePath();
    if (name.size() > 4 && name.endsWith(QStringLiteral(".set"), Qt::CaseInsensitive))
    {
        const QString stem = folder + QLatin1Char('/') + name.chopped(4);
        const QString parameters = folder + QLatin1Char('/') + name;
        if (QFileInfo(parameters).isFile() && !SetApi::C_SetUtilities::HoldsNoSetParameters(parameters))
        {
            set = stem.toUtf8().toStdString();
            return 1;
        }
    }
    if (SetApi::IsOwnFileOfSet(folder, name) && !SetApi::IsNativeBufferFileName(name))
    {
        set = folder.toUtf8().toStdString();
        return 2;
    }
    return 0;
}

//! The real set (folder, links followed) that a door acts on, as UTF-8.
inline std::string setDoorPath(const SetApi::SetDoor& door)
{
    return door.path(0).toUtf8().toStdString();
}

//! The real set a name means (SetApi::RealSetPath), as UTF-8: where C++ and Python lock
//! and settle the set.
inline std::string realSetPath(const QString& path)
{
    return SetApi::RealSetPath(path).toUtf8().toStdString();
}

//! The set layer's rule for the name of a set a caller gives (SetApi::CheckedSetName, the
//! rule of every create and of the management calls; SetApi::CheckedReadSetName for a call
//! that reads an existing set, when not `creating`): 0 for a name it keeps; else the
//! reason in `reason` (UTF-8) and the system's error number of the refusal (ENAMETOOLONG
//! for a name too long for the set's lock), or -1 for a name that names no set.
inline int setNameRefusal(const QString& name, std::string& reason, bool creating = true)
{
    try
    {
        if (creating)
            SetApi::CheckedSetName(name);
        else
            SetApi::CheckedReadSetName(name);
        return 0;
    }
    catch (const RTE::Exception& error)
    {
        reason = error.message().toUtf8().toStdString();
        const int code = RTE::SystemErrorOf(error);
        return code != 0 ? code : -1;
    }
}

//! Whether the ".set" file at the path is there as a file that holds nothing of a set's
//! parameters (a user's text, an empty file): the set layer takes no set from it.
inline bool holdsNoSetParameters(const QString& file)
{
    return QFileInfo(file).isFile() && SetApi::C_SetUtilities::HoldsNoSetParameters(file);
}

inline bool hasApplication()
{
    return QCoreApplication::instance() != nullptr;
}
} // namespace Ondrek
