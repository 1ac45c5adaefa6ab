#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace BufferApi
{
class I_Buffer;
}

namespace SetApi
{
class C_DataSetParameter;
class I_Set;

// The ".set" parameter file beside a set folder P is named P + ".set". It is UTF-8 text
// with LF line ends:
//
//     // set file <P.set> created by Zentu
//
//     #GROUP Sets
//     SetType = 256;
//     SetTitle = "Cam1";
//     ...
//
// one line per parameter, in the order of the store: name, " = ", value, ";". Text values
// stand in double quotes and are escaped by ConvertToFileString; floating-point values have
// six significant digits; integers are decimal. A reader takes every line whose name (the
// text before the line's first blank) begins with "Set" or is "bpInfoString", in any group;
// a rewrite keeps the other lines of the file after the parameters.

//! Escapes a text for a quoted value: backslash, tab, line feed, form feed, carriage return
//! and double quote become "\\", "\t", "\n", "\f", "\r" and "\"".
WEXBASE_EXPORT QString ConvertToFileString(const QString& text);

//! Undoes ConvertToFileString. A backslash followed by another character vanishes together
//! with it, and so does a backslash at the end of the text.
WEXBASE_EXPORT QString ConvertFromFileString(const QString& text);

//! The value of a parameter line: the text between the first "=" and the last ";", blanks
//! around it removed. `first` is true when the value ends in a double quote (a text value,
//! unescaped, its quotes removed). Empty when the line has no "=" or no ";".
WEXBASE_EXPORT std::optional<std::pair<bool, QString>> ParseLine(const QString& line);

//! Stores the value of a parameter line under the name. Text is set or appended as text.
//! A number is appended as an integer when the name is new, set as floating point when the
//! store holds the name as floating point, and else set as an integer; a value of another
//! kind than the stored one changes nothing, and so does an integer outside 32 bits.
WEXBASE_EXPORT void AddParameter(C_DataSetParameter& parameters, const std::string& name, const QString& line);

//! The toolbox every set type uses for its set path and its ".set" file.
class WEXBASE_EXPORT C_SetUtilities
{
public:
    C_SetUtilities() = delete;

    //! "ddd MMMM d hh:mm:ss yyyy", with English day and month names.
    static const QString SetTimeFormat;

    //! The set path: trailing blanks, then trailing dots removed; "\" made "/"; doubled
    //! slashes made single (except in a path that begins with "//"); one ".set" ending (in
    //! any case) removed.
    static QString PrepareSetName(const QString& path);
    //! Trailing blanks and dots removed, then one ".set" or ".exp" ending (in any case).
    static QString PrepareName(const QString& path);
    //! The path of a set that is created or linked: a relative path is taken as relative to
    //! the working folder at the call and made absolute, so that the set stays where it was
    //! made when the working folder changes later; an absolute path, and one that
    //! PrepareSetName makes empty, is returned as it is.
    static QString AbsoluteSetPath(const QString& path);
    //! The topmost folder of the path that does not exist yet (what a create makes and
    //! removes again when it fails); empty when the path exists.
    static QString FirstMissingFolder(const QString& path);

    //! Throws RTE::FileError naming the path and the reason when the set's parameter file
    //! (setPath + ".set") or its folder is there but cannot be read (a folder also when it
    //! cannot be searched), so that such a set is never taken for an empty one, and
    //! RTE::FileVerificationFailed naming the parameter file (no system error) when that file
    //! is larger than a parameter file can be (SetFile::largestParameterFile; nothing of it
    //! is read) or holds a longer line than one (a file of more than
    //! SetFile::longestParameterLine bytes is read within those limits to see that). A
    //! missing file or folder is no error here.
    static void VerifySetReadable(const QString& setPath);
    //! For the calls that report by bool, by code or by an empty result instead of throwing:
    //! hands to the set log (SetLogger) that `call` gave `answer` for the set at the path
    //! because working with it failed, with the error's reason. Never throws.
    static void LogSetNotUsable(const QString& call, const QString& answer, const QString& setPath,
                                const std::exception& error) noexcept;
    //! Whether the ".set" file is no set's parameter file: a regular file that can be read,
    //! within the limits of a parameter file, and holds no parameter line the reader takes
    //! (an empty file too). The header line and the "#GROUP Sets" line this library writes
    //! first prove nothing alone: anyone can type them, and this library never writes a
    //! parameter file without parameter lines (and replaces one only whole). A user's notes
    //! or report under that name is such a file: no set is at the name, the factory opens
    //! none there and no call that takes a set's name takes it. A damaged parameter file
    //! that still holds a parameter line is read as the set's. False for a file that is
    //! missing, cannot be read here or is too large to be a parameter file (the reader's own
    //! checks answer for those).
    static bool HoldsNoSetParameters(const QString& setFilePath);
    //! Reads a ".set" file into the store; false, and the store unchanged, when the file
    //! cannot be opened. Reads no more than a parameter file can hold: a file larger than
    //! that, or with a longer line (SetFile::readParameterFileBytes), throws
    //! RTE::FileVerificationFailed naming the file, the store unchanged.
    static bool ReadSetGroupVariables(const QString& setFilePath, C_DataSetParameter& parameters);
    //! Writes the store as a ".set" file; a file that is there already is replaced only by a
    //! completely written new one, and the lines of it that no reader takes follow the
    //! parameters. A non-empty extra follows after an empty line. False when the file cannot
    //! be written (the old file then stays as it was).
    static bool WriteSettings(const QString& setFilePath, const C_DataSetParameter& parameters,
                              const std::string& extra);
    //! As above, with the new file written in `temporaryFolder` (on the set's volume: a
    //! staging folder of the set, where the settle after a kill removes it) rather than
    //! beside the file.
    static bool WriteSettings(const QString& setFilePath, const C_DataSetParameter& parameters,
                              const std::string& extra, const QString& temporaryFolder);

    //! The current local time in SetTimeFormat.
    static QString GetCurrentSetTime();
    //! "SetSourceSet" when it names an existing set other than setPath, else the folder that
    //! holds setPath.
    static QString GetSourceSet(const QString& setPath, const C_DataSetParameter& parameters);
    //! The index in the source set of an index of this set: SetStart + index * SetInc - 1.
    static int GetSourceSetIndex(int index, const C_DataSetParameter& parameters);
    //! Removes the files inside the folder that the set recorded there wrote itself (see
    //! OwnEntriesOfSet: buffer and side files of its type). Its parameter file, sub-folders
    //! and every other file stay; a folder without a parameter file keeps everything.
    //! Failures are ignored.
    static void ClearSetDirectory(const QString& folder);
    //! The files ClearSetDirectory removes, and also those named as a set of the type
    //! newTypeIdentifier (empty: the default native type) names its own
    //! (OwnEntriesOfSetType), which a set created there would read as its own; listed now: a
    //! create lists them while the old parameter file still says whose they are, and
    //! removes them (RemoveSetFiles) only once its own parameter file is written.
    static QStringList SetFilesToClear(const QString& folder, const QString& newTypeIdentifier);
    //! Removes the listed files that lie inside the set folder. Failures are ignored.
    static void RemoveSetFiles(const QString& folder, const QStringList& files);
    //! The zero-based buffer index of a numbered file name: the first run of decimal digits
    //! minus 1 ("B00001.im7" gives 0). 0 without digits; -1 for the number 0 and for a run
    //! that does not fit 32 bits.
    static int GetIndexFromFileName(const QString& fileName);
    //! Copies the files of a folder whose names hold a dot into an existing folder (with the
    //! subfolders whose names hold a dot when recursive) and waits; true when all arrived.
    static bool CopyFiles(const QString& sourceFolder, const QString& targetFolder, bool recursive);
    //! Appends `fill` (or, when it is null, the set's last item) until the set holds `size`
    //! items, or removes its last items down to `size` when `size` is above 0. Fails with
    //! RTE::Exception when the set is empty and there is nothing to fill with, when the set
    //! cannot remove items, and when an append or a removal leaves the size as it was.
    static void ResizeSet(std::shared_ptr<I_Set> set, int size, BufferApi::I_Buffer* fill);
};
//! What a set create is about to make, noted before it makes anything: the topmost folder
//! of the set path that does not exist yet (C_SetUtilities::FirstMissingFolder) and which
//! of the set's ".set" file and the other given files are not there yet. Unless keep() is
//! called once the create has succeeded, the destructor removes again what the create made:
//! the files that were not there, then the folders it made with everything in them. What
//! was there before stays, so a failed create leaves nothing that opens as a set. Every
//! set type's create uses it.
class WEXBASE_EXPORT SetCreateGuard
{
public:
    explicit SetCreateGuard(const QString& setPath, const QStringList& files = {});
    ~SetCreateGuard();
    SetCreateGuard(const SetCreateGuard&) = delete;
    SetCreateGuard& operator=(const SetCreateGuard&) = delete;

    //! The create succeeded: what it made stays.
    void keep();

private:
    QString m_createdFolder;
    QStringList m_newFiles;
    bool m_kept = false;
};
} // namespace SetApi
