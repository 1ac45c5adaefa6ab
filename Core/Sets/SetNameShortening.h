#pragma once

// Shortening of long set names on disk. A set whose name is longer than a process-wide
// limit (8 characters at start) gets its first characters, the marker "~" and a counter
// (ExperimentRun17 becomes Experime~01); the former name is kept in the text parameter
// "SetTitle" of its parameter file, so that the shortening can be undone. A set counts as
// shortened while that text is not empty.
//
// Each set is renamed with its parameter file's new "SetTitle" in one journal behind the
// set door (what a kill left at the set is settled first): after a kill at any moment the
// set is whole under its old name with its old parameters or under its new name with the
// new ones.

#include "Core/Common/WexbaseExport.h"

#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace SetApi
{
//! The number of characters a shortened name keeps before the marker; 8 at start.
extern WEXBASE_EXPORT int setNameShorteningLimit;

class WEXBASE_EXPORT SetNameShortening
{
public:
    SetNameShortening() = delete;

    //! The outcome of the operations on a folder tree.
    struct Result
    {
        //! From the path a set had to the path it has now, both relative to the folder the
        //! operation started from (Name or Parent/Child).
        std::map<QString, QString> newNames;
        //! The names of the sets whose rename failed, without their parent path.
        std::vector<QString> failed;
    };

    static void setLimit(int limit);
    static int getLimit();

    //! Shortens the set folder/title. No value when it failed (the set then keeps its name,
    //! its parameter file and its place in a multi set); an empty text when nothing changed
    //! (the name is short enough, or the multi set holding it refuses the new name);
    //! otherwise the new path. A parameter file that cannot be read is a failure.
    static std::optional<QString> shorten(const QString& folder, const QString& title);

    //! Shortens every set in the folder (with pathIsSet: the set path itself), each after
    //! the sets inside its own folder. Sets whose name already has the marker form, and
    //! those named in excluded, are skipped with everything inside them. Folders behind
    //! symbolic links are not entered.
    static Result shortenRecursive(const QString& path, const QList<QString>& excluded, bool pathIsSet);

    //! Gives every set in the folder (with pathIsSet: the set path itself), and the sets
    //! inside them, back the name kept in "SetTitle", and empties it.
    static Result unshorten(const QString& path, bool pathIsSet);

    //! Empties "SetTitle" in the parameter file of the set (prepared path + ".set") and
    //! writes it back. A file that cannot be read is left alone; a failed write is ignored.
    //! A file written where it is made (a staging folder) for the set at `namedAs` names
    //! that set's file in its first line.
    static void cleanSetTitle(const QString& setPath, const QString& namedAs = QString());
    //! Whether the parameter file of the set can be read and holds a non-empty "SetTitle".
    static bool isShortened(const QString& setPath);
};
} // namespace SetApi
