#pragma once

// The set trash can: a folder into which sets are moved instead of being deleted, and from
// which they can be moved back to where they were. A set keeps its name in the trash can
// when that is free, else it gets a free variant of it; when the name in the trash can does
// not tell where the set came from, the side file <name>.originalSetName beside it records
// its former path (relative to the project folder, or absolute for a set outside it). Only
// a record that this library wrote for the calling account is followed (the record and the
// trashed set this account's, the record writable by no other account): in a shared trash
// can another account's record would choose where this account's restore moves files. A
// set with any other record goes back into the project by its name, or, without a
// project, stays in the trash can; the reason goes to the set logger. A set's hidden marker
// goes into the trash can and back with it.
//
// A trash can whose folder is empty, is the root of the file system, or lies at or above the
// project folder would hold the project itself: it is invalid and refuses every operation,
// so that emptying it can never delete the project.

#include "Core/Common/WexbaseExport.h"

#include <QDir>
#include <QList>
#include <QString>

#include <future>

namespace RTE
{
class I_ActivityControl;
class I_ActivityFeedback;
} // namespace RTE

namespace SetApi
{
enum class SetEntryPoint;
class SetDoor;

class WEXBASE_EXPORT SetTrashCan
{
public:
    //! Creates the trash folder with its parents when it does not exist. With
    //! removeWhenDestroyed the destructor deletes the trash folder with everything in it;
    //! with emptyInBackground empty() runs on a thread of its own.
    SetTrashCan(const QString& trashFolder, const QString& projectRoot, bool removeWhenDestroyed,
                bool emptyInBackground);
    ~SetTrashCan();
    SetTrashCan(const SetTrashCan&) = delete;
    SetTrashCan& operator=(const SetTrashCan&) = delete;

    bool isValid() const;
    //! The absolute path of the trash folder.
    QString getRootFolder() const;

    //! Moves the set into the trash can; false when nothing exists at the path, the set lies
    //! on another volume (or share), the trash can is invalid, the set cannot be locked or
    //! read (another account's, for example) or the move fails; the reason of a failure goes
    //! to the set logger, and no call of the trash can throws for it. A failed move leaves the
    //! set whole where it was and no side file behind; a killed one is finished or undone by
    //! the next call on the set's old or new name (open, exists, the trash can's listing, a
    //! put or restore), so that the set is whole at one of them. The set takes its name in
    //! the trash can, or the first free one of name_01, name_02, ... (only names are looked
    //! at, never the sets already in the trash can); where that name leaves no room for the
    //! record beside it (longer than NAME_MAX - 16 bytes), its beginning with "~01", "~02",
    //! ... instead, and the record keeps where the set came from. A folder or ".set" file
    //! that is a link goes into the trash can as a link that leads where it led (a relative
    //! one stays relative); what it leads to stays where it is.
    //! The set is named as the factory's calls name it: "x" and "x.set" (any letter case of
    //! the suffix) are the set x; a name the factory refuses ("", ".", "..", a trailing "/",
    //! dot or blank) is refused, and so is a sub set its multi set lists (a sub set is
    //! removed through its multi set). A refused path is in getErrors(), the reason in the
    //! set log.
    bool put(const QString& setPath, const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback);
    bool put(const QString& setPath);
    //! Each set in turn; true when all were moved. The paths that failed are in getErrors().
    bool put(const QList<QString>& setPaths, const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback);
    bool put(const QList<QString>& setPaths);
    //! Moves sets of the trash can back to where they were (under a free variant of the name
    //! when that place is taken); true when all were moved. The paths that failed are in
    //! getErrors().
    bool restore(const QList<QString>& trashedSetPaths, const RTE::I_ActivityControl& control,
                 RTE::I_ActivityFeedback& feedback);
    bool restore(const QList<QString>& trashedSetPaths);

    bool moveToTrash(const QString& setPath, const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback);
    bool restoreFromTrash(const QString& trashedSetPath, const RTE::I_ActivityControl& control,
                          RTE::I_ActivityFeedback& feedback);

    //! The paths that failed in the last put or restore.
    QList<QString> getErrors() const;
    //! The paths (without ".set") of the sets in the trash folder, once what a killed put or
    //! restore left there is settled. Only sets as the factory's Exists takes them are listed
    //! (a name CheckedReadSetName takes, and a parameter file at its ".set" name): a ".set"
    //! file that holds no set parameter (a user's text) is none.
    QList<QString> getSetsInTrashCan() const;

    //! The former path recorded beside a trashed set, trimmed; a null text without one or
    //! with one this library did not write for the calling account (another account's
    //! record, or a set of another account's): such a record is never followed.
    static QString getOriginalSetName(QString trashedSetPath);
    static void removeOriginalSetName(QString trashedSetPath);

    //! Deletes everything in the trash folder; symbolic links are removed, never what they
    //! point to. The trash folder itself stays.
    void empty();

private:
    QString restoreTarget(const QString& trashedSetPath) const;
    //! Moves a set into or out of the trash can by renames of its folder and ".set" file and
    //! of its record (recordText written beside the target when not empty, recordToTakeAway
    //! removed when not empty), in one journal behind the door of both names: a failed move
    //! leaves the set whole where it was, and a killed one is settled by the next call on
    //! either name; links move as links (never what they lead to).
    static bool moveSet(SetEntryPoint entry, const QString& source, const QString& target, const QByteArray& recordText,
                        const QString& recordToTakeAway, const RTE::I_ActivityControl& control,
                        RTE::I_ActivityFeedback& feedback);
    //! Puts the set at the source into the trash can at the target name (chosen free and
    //! entered: the door holds both names), with the record of where it came from.
    //! Whether the set at `source` can be moved now: a set is there (or entries named
    //! through links), the factory's cached object of it is closed, and no cancel was asked.
    static bool readyToMove(const QString& source, const RTE::I_ActivityControl& control);
    bool putAt(SetDoor& door, const QString& source, const QString& target);
    //! put of one path; false with the reason in the set log.
    bool putOne(const QString& setPath, const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback);

    QDir m_trashFolder;
    QString m_projectRoot;
    bool m_valid = false;
    bool m_removeWhenDestroyed = false;
    bool m_emptyInBackground = false;
    std::future<void> m_pendingEmptying;
    QList<QString> m_errors;
    bool m_share = false;
};
} // namespace SetApi
