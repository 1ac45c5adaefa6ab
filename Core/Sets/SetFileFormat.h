#pragma once

// The lines of a ".set" file as its reader and its writer see them.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <functional>
#include <utility>

class QIODevice;

namespace SetApi
{
class C_DataSetParameter;
}

namespace SetApi::SetFile
{
//! The first line of a file written for the given ".set" path.
QString headerLine(const QString& setFilePath);
//! Whether a line has the form of the first line: "// set file <...> created by Zentu".
bool isHeaderLine(QByteArrayView line);
//! The group line that follows the header.
inline constexpr QByteArrayView groupLine{"#GROUP Sets"};

//! The escapes of text values: each character and the letter or sign that follows the
//! backslash standing for it.
inline constexpr std::array<std::pair<char16_t, char16_t>, 6> escapes{
    {{u'\\', u'\\'}, {u'\t', u't'}, {u'\n', u'n'}, {u'\f', u'f'}, {u'\r', u'r'}, {u'"', u'"'}}};

//! The largest parameter file, and the longest line in one, that a reader looking through
//! the ".set" files of a folder takes for a set's: a set's parameter file holds a few
//! hundred short lines; a larger file is another program's, and is not read whole.
inline constexpr qint64 largestParameterFile = qint64(64) << 20;
inline constexpr qint64 longestParameterLine = qint64(4) << 20;

//! What readParameterFileBytes found.
enum class ParameterFileBytes
{
    Read,      //!< the whole file is in `content`
    NotOpened, //!< missing, no regular file, or it can't be opened for reading
    TooLarge,  //!< larger than largestParameterFile, or a line longer than longestParameterLine
    //! a read failed before the end: `content` holds what was read before it (the readers
    //! of parameters take that as the file, as they take a file that ends there)
    ReadFailed,
};

//! The one read of a ".set" file: its bytes, never more than largestParameterFile (plus
//! one byte to see that it is more) read into memory, whatever size the file claims or
//! reaches meanwhile. With TooLarge the reason is in `why` and `content` is cleared. Every
//! reader of parameter files reads through it.
ParameterFileBytes readParameterFileBytes(const QString& setFilePath, QByteArray& content, QString* why = nullptr);

//! The reason readParameterFileBytes gives for a file of `size` bytes, above
//! largestParameterFile.
QString tooLargeForAParameterFile(qint64 size);

//! Throws RTE::FileVerificationFailed (no system error: the file is there, its content is
//! no parameter file's) for a ".set" file that readParameterFileBytes found TooLarge.
[[noreturn]] void throwParameterFileTooLarge(const QString& setFilePath, const QString& why);

//! C_SetUtilities::ReadSetGroupVariables for a file that may be no set's at all (a call
//! that looks at every ".set" file of a folder): false, with the reason in `why`, also for
//! a file larger than largestParameterFile or with a line longer than longestParameterLine
//! (without a reason when it can't be opened); never reads more than that limit of a file.
bool readParameterFileWithinLimits(const QString& setFilePath, C_DataSetParameter& parameters, QString* why);

//! Calls the function with every line of the device, without its line feed and with every
//! carriage return dropped; a byte-order mark at the start is skipped. A last line without
//! a line feed counts; nothing after the last line feed does.
void forEachLine(QIODevice& device, const std::function<void(QByteArray& line)>& function);

//! Replaces the file by one that holds the content: the content is written into a new file
//! beside it, which then takes the file's place, so that the old file stays as it was when
//! anything fails. False when the content could not be written completely.
bool replaceFile(const QString& path, const QByteArray& content);

//! Whether the ".set" of the set path is a set's parameter file as the readers take one: a
//! file (or a folder) is there, and it is not a text that holds no set parameter (a user's
//! notes at that name: C_SetUtilities::HoldsNoSetParameters); one this account may not read
//! counts, as another account's set. The factory's Exists answers by it for a set that is
//! not open, and the trash can lists by it the sets it holds.
bool parameterFileAt(const QString& setPath);

//! The system's error number that keeps the parameter file at the path from being read
//! (EACCES for another account's file, ...): 0 when nothing is there or it opens.
int readRefusalOfParameterFile(const QString& setFilePath);

//! Throws RTE::SystemFileIOError "The set file '<named>' can't be read (<reason>)" with the
//! file and the system's error number of the read: a parameter file that a change must read
//! first (a rewrite keeps the lines no reader takes, a replace removes what the old set
//! owns) and can't. Its own error, never one of writing.
[[noreturn]] void throwParameterFileUnreadable(const QString& named, int code);

//! Throws RTE::SystemFileIOError for a parameter file that C_SetUtilities::WriteSettings
//! did not write: throwParameterFileUnreadable() when the file there could not be read
//! (WriteSettings rewrites only a file it can read), else "Could not write the set file
//! '<named>'" with `code` (EIO when 0). `named` is the file as the caller names it, `file`
//! where it is (the same when empty).
[[noreturn]] void throwParameterFileNotWritten(const QString& named, int code, const QString& file = QString());

//! The parameter name of a line: its text before the first blank.
QByteArrayView lineName(QByteArrayView line);
//! Whether the reader takes the line: not empty, no "#" or "/" first, a name that begins
//! with "Set" or is "bpInfoString", and an "=" and a ";" in it.
bool isParameterLine(QByteArrayView line);
} // namespace SetApi::SetFile
