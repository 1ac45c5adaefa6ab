// The entries of a set's folder that a replacement of the set keeps: every entry the set
// does not own by the one rule of a set's own files (SplitSetFolder), a user's files inside
// its sub sets included. A merging or replacing copy and a move over the set plan them with
// this one helper.

#include "Core/Sets/SetManagementDetail.h"

#include "Core/Sets/SetOwnFiles.h"

#include <QDir>

namespace SetApi::Management
{
bool planKeptEntriesOf(const QString& setPath, const QString& from, const QString& into, const QString& arriving,
                       KeptEntries& kept)
{
    const SetFolderSplit split = SplitSetFolder(setPath);
    const auto realFolder = [](const QString& path) { return QFileInfo(path).isDir() && !isLink(path); };
    // A sub set's folder that holds kept entries: the arriving set's folder of that name
    // takes them, or one is made for them; anything else of the name there refuses.
    for (const QString& folder : split.keptSetFolders)
    {
        const QString there = arriving + QLatin1Char('/') + folder;
        if (!present(there))
            kept.folders << folder;
        else if (!realFolder(there))
            return false;
    }
    for (const QString& entry : split.kept)
    {
        // A kept entry goes under its own name: one of the arriving set's would be
        // replaced, so the change is refused before anything moves.
        if (present(arriving + QLatin1Char('/') + entry))
            return false;
        kept.moves.emplace_back(from + QLatin1Char('/') + entry, into + QLatin1Char('/') + entry);
    }
    return true;
}
} // namespace SetApi::Management
