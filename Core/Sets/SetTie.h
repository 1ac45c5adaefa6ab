#pragma once

// The tie of a set object to the set it made. A set object that keeps writing into its
// folder after another process removed the set and made a new one at its name (or
// replaced it) would put its buffers and parameters into that other set. So an object made
// by a create holds the set's folder and parameter file open (a path descriptor each:
// their inode numbers cannot be handed to other files meanwhile) and, before each write,
// checks that the entries at the set's name are still those: otherwise it refuses with
// StaleSetError and writes nothing.

#include "Core/Common/SystemFileError.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <functional>

namespace SetApi
{
//! A set object's set was replaced, moved or removed since the object made it: nothing was
//! written. systemError() is ESTALE, fileName() the set's parameter file.
class WEXBASE_EXPORT StaleSetError : public RTE::SystemFileIOError
{
public:
    explicit StaleSetError(const QString& setFolder);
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
    //! Unties: check() passes from now on.
    void untie() noexcept;
    bool isTied() const { return !m_folder.isEmpty(); }

    //! Throws StaleSetError when another folder is at the set's name (or the folder is
    //! gone), or a parameter file that is not the one tied to (a regular file this object
    //! did not write; a parameter file gone is none). Passes when untied.
    void check() const;
    //! check(), and where it finds another set at the name: `dropUnwritten` (the object
    //! lets go of what it would have written, so that nothing more goes into the other set),
    //! then the tie is undone and StaleSetError thrown.
    void check(const std::function<void()>& dropUnwritten);
    //! After this object wrote its parameter file (a safe write puts a new file in place):
    //! the parameter file there now is the set's.
    void renew();

private:
    void holdParameterFile();

    QString m_folder;
    int m_folderDescriptor = -1;
    int m_fileDescriptor = -1;
};
} // namespace SetApi
