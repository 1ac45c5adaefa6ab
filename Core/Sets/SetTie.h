#pragma once

// The tie of a set object to the set it made or opened. A set object that keeps writing
// into its folder after another process removed the set and made a new one at its name (or
// replaced it) would put its buffers and parameters into that other set, and its reads
// would give that set's buffers. So an object made by a create or an open holds the set's
// folder and parameter file open (a path descriptor each: their inode numbers cannot be
// handed to other files meanwhile) and each write runs
// behind enter(): under the set's lock (the set door, SetAccess::Change), taken for that
// write alone, the entries at the set's name are checked to be still those, so that no
// other call replaces or removes the set between the check and the write. Otherwise the
// write is refused with StaleSetError and writes nothing. A parameter file that the object
// wrote and that is gone (or something else in its place) means the set was removed: its
// folder alone is no set. A read checks the same without the lock (verify()): the set's
// entries are looked at, and another set's data is never given out as the object's.

#include "Core/Common/SystemFileError.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <functional>
#include <memory>

namespace SetApi
{
class SetDoor;

//! A set object's set was replaced, moved or removed since the object made or opened it:
//! nothing was written (or, for a read, nothing read is given out). systemError() is ESTALE, fileName()
//! the set's parameter file.
class WEXBASE_EXPORT StaleSetError : public RTE::SystemFileIOError
{
public:
    enum class Access
    {
        Write,
        Read
    };
    explicit StaleSetError(const QString& setFolder, Access access = Access::Write);
    ~StaleSetError() override;
};

class WEXBASE_EXPORT SetTie
{
public:
    SetTie() = default;
    SetTie(const SetTie&) = delete;
    SetTie& operator=(const SetTie&) = delete;
    ~SetTie();

    //! Ties to the set at the folder (path without ".set") as it is now: its folder and
    //! parameter file (either may be missing).
    void tie(const QString& setFolder);
    //! Unties: enter() passes from now on and locks nothing.
    void untie() noexcept;
    bool isTied() const { return !m_folder.isEmpty(); }

    //! For a read: throws StaleSetError (saying that nothing read is given out) when the set at the
    //! name is no longer the one tied to, by the rule of enter(), without taking the lock.
    //! Passes when untied.
    void verify() const;
    //! A read of the set's files: `readIt` runs without the lock, and the set is verified
    //! once it ran (also when it failed, so that a set gone midway is told as gone): where
    //! the set was replaced before or while it read, what it read may be another set's, and
    //! StaleSetError is thrown in place of its result.
    template <class Read>
    auto read(Read&& readIt) const -> decltype(readIt())
    {
        try
        {
            auto result = readIt();
            verify();
            return result;
        }
        catch (const StaleSetError&)
        {
            throw;
        }
        catch (...)
        {
            verify();
            throw;
        }
    }

    //! The set's lock for one write of the object, held while the returned door lives, with
    //! the set checked under it: throws StaleSetError when another folder is at the set's
    //! name (or the folder is gone), when the parameter file tied to (or written by this
    //! object) is gone or something else is at its name, or when the object has none yet
    //! and a regular file is there. Null when untied (nothing is locked then). Throws
    //! SetReplaceError where the lock cannot be taken. Null too, after the check, for a set
    //! in a folder that takes no new entries from this account (no lock can be made there).
    [[nodiscard]] std::unique_ptr<SetDoor> enter() const;
    //! enter(), and where it finds the set gone or another set at the name: `dropUnwritten`
    //! (the object lets go of what it would have written, so that nothing more goes into
    //! the other set), then the tie is undone and StaleSetError thrown.
    [[nodiscard]] std::unique_ptr<SetDoor> enter(const std::function<void()>& dropUnwritten);
    //! A write of the set's parameter file by the object: behind enter(), `write` is called
    //! with the folder its safe write keeps its temporary file in (a staging folder of the
    //! set, which the settle after a kill removes with what is in it; empty when untied:
    //! beside the file, as any safe write). Then the parameter file there is the set's.
    //! Returns what `write` returned (false with errno set when it failed or the staging
    //! folder could not be made); throws as enter().
    bool writeParameterFile(const std::function<bool(const QString& temporaryFolder)>& write);

private:
    void check(StaleSetError::Access access) const;
    void holdParameterFile();

    QString m_folder;
    int m_folderDescriptor = -1;
    int m_fileDescriptor = -1;
};
} // namespace SetApi
