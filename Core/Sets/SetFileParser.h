#pragma once

// A general reader and writer of ".set" parameter files for hosts. The set types read and
// write their files through C_SetUtilities; nothing in the library uses this parser.

#include "Core/Common/WexbaseExport.h"
#include "Core/Sets/ParameterValue.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

class QTextStream;

namespace SetApi
{
//! A "#GROUP" of a ".set" file: its name and its parameters in file order.
struct ParameterGroup
{
    QString name;
    ParameterList parameters;
};

//! Reads a whole ".set" text into ordered groups of typed parameters, lets a host query,
//! change, append and remove parameters, and writes the text back.
//!
//! Reading, line by line, each line trimmed: the first line that begins with "//" gives the
//! comment (the rest of the line, trimmed); a line that begins with "#GROUP" opens a group
//! named by the rest of the line, trimmed; a line that holds a name of letters, digits and
//! "_", an "=" and later a ";" is a parameter of the last group. Its name is all of the
//! text before the first "=", trimmed; its value is the text after that "=", trimmed, less
//! one final ";". Values are typed, first rule that fits: an int ("-" and digits; 0 when it
//! does not fit 32 bits), a double ([+-]digits[.digits][e[+-]digits]), a quoted text, a
//! list of ints or of doubles ("{ 1, 2 }": items split at ", "), a list of quoted texts
//! ('{ "a", "b" }': items split at '", "'), else no value. Texts are de-escaped: "\\",
//! "\"", "\f", "\n", "\r" and "\t" stand for their character; any other character after a
//! backslash vanishes with it, and so does a backslash that ends the text.
//!
//! Writing: "// " and the comment, an empty line, and for each group "#GROUP " and its
//! name, one line "name = value;" per parameter and an empty line. Text values are escaped
//! the other way round, except that a double quote is written as it is.
//!
//! A written text loses nothing of what was read: a parameter line keeps its text as read
//! until its value is changed (so a value that could not be typed, an int beyond 32 bits or
//! a double of more than six digits is written as it stood), and the lines that are neither
//! the comment, a group nor a parameter (later comments, lines before the first group, empty
//! lines inside a group) are written where they stood. The writer adds the empty line after
//! the comment and at the end of each group itself, so empty lines at those places are not
//! doubled.
//!
//! Names are compared exactly. Two groups may share a name: lookups by group name take the
//! first. A parsed text may hold a parameter name more than once: GetValue takes the first,
//! SetValue and RemoveParameter act on all.
//!
//! Errors are RTE::VerificationFailed (logged, source location "SetFileParser"), and the
//! parser is unchanged when one is raised.
class WEXBASE_EXPORT SetFileParser
{
public:
    //! Parses the rest of the stream. A stream at its end fails with "Cannot read from
    //! stream: no more data available.". Write() does nothing for such a parser.
    explicit SetFileParser(QTextStream& stream);
    //! Parses the file (UTF-8); a file that cannot be opened leaves the parser empty. A file
    //! larger than a parameter file can be (64 MiB, or a line of more than 4 MiB) is not
    //! read: RTE::FileVerificationFailed naming it.
    explicit SetFileParser(const QString& path);
    //! Writes the file through Write() when the parser was changed; a failed write is
    //! handed to the "Set" logger.
    ~SetFileParser();

    SetFileParser(const SetFileParser&) = delete;
    SetFileParser& operator=(const SetFileParser&) = delete;

    //! Parses the rest of the stream and appends its groups to the groups there are.
    void ParseSetFile(QTextStream& stream);

    //! Writes the text to the path the parser was built from: into a new file beside it,
    //! which then replaces the old one, so that a failed write leaves the old file as it
    //! was. True when the file was written (the parser is then no longer modified); false
    //! without a path and when the file could not be written.
    bool Write();
    //! Writes the whole text (UTF-8, lines ended by a line feed) and clears the modified flag.
    void Write(QTextStream& stream);

    //! The text of the first comment line, without "//"; empty when there was none.
    QString GetComment() const { return m_comment; }
    //! Whether a change has not been written yet.
    bool IsModified() const { return m_modified; }

    bool ParameterExists(const QString& name) const;
    //! The value of the first parameter of that name; the invalid value when there is none.
    ParameterValue GetValue(const QString& name) const;
    bool GroupExists(const QString& name) const;
    //! The parameters of the first group of that name; empty when there is none.
    ParameterList GetParameters(const QString& groupName) const;
    //! The group names in order, repeated names included.
    std::vector<QString> GetGroupNames() const;
    //! The number of groups.
    std::size_t GetParameterCount() const;

    //! Replaces the value of every parameter of that name in all groups. Fails, in this
    //! order, with "parameter name must not be empty", "parameter name must not contain
    //! whitespace characters" and "Parameter does not exist. Append a new one instead".
    void SetValue(const QString& name, int value);
    void SetValue(const QString& name, double value);
    void SetValue(const QString& name, const QString& value);
    void SetValue(const QString& name, const std::vector<int>& value);
    void SetValue(const QString& name, const std::vector<double>& value);
    void SetValue(const QString& name, const QList<QString>& value);
    void SetValue(const QString& name, const std::vector<QString>& value);

    //! Appends a parameter to the first group of that name, which is made at the end when
    //! there is none. Fails, in this order, with "group name must not be empty", "parameter
    //! name must not be empty", "parameter name must not contain whitespace characters" and
    //! "Parameter already exists" (a parameter of that name in any group).
    void AppendParameter(const QString& groupName, const QString& name, int value);
    void AppendParameter(const QString& groupName, const QString& name, double value);
    void AppendParameter(const QString& groupName, const QString& name, const QString& value);
    void AppendParameter(const QString& groupName, const QString& name, const std::vector<int>& value);
    void AppendParameter(const QString& groupName, const QString& name, const std::vector<double>& value);
    void AppendParameter(const QString& groupName, const QString& name, const QList<QString>& value);
    void AppendParameter(const QString& groupName, const QString& name, const std::vector<QString>& value);

    //! Removes every parameter of that name from every group. An empty name does nothing;
    //! otherwise the parser counts as modified whenever it holds a group.
    void RemoveParameter(const QString& name);

private:
    //! A line of a group as the writer repeats it: a parameter (the next one of the group's
    //! list), with its line as read until its value changes, or a line kept as it was read.
    struct GroupLine
    {
        bool parameter = false;
        std::optional<QString> text;
    };

    void writeText(QTextStream& stream) const;
    void setValue(const QString& name, const ParameterValue& value);
    void appendParameter(const QString& groupName, const QString& name, const ParameterValue& value);

    std::vector<ParameterGroup> m_groups;
    //! Beside each group, its lines in file order.
    std::vector<std::vector<GroupLine>> m_groupLines;
    //! Lines before the first group other than the comment.
    std::vector<QString> m_leadingLines;
    QString m_comment;
    std::optional<QString> m_path;
    bool m_modified = false;
};
} // namespace SetApi
