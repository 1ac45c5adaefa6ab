#pragma once

#include "Utils/HnUtilsExport.h"

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <iosfwd>
#include <vector>

class QDataStream;
class QDebug;
class QTextStream;

namespace Hn
{
//! A file-system path held in one normal form with "/" as the only separator.
//!
//! Three kinds of root are understood: drives ("C:"), shares ("//server") and the
//! root folder "/". Every change brings the text back into normal form:
//! backslashes become "/", "/./" is folded once, doubled separators collapse
//! (except the two that start a share), a trailing "/" goes (except for "/"),
//! and ".." elements are resolved against the elements before them.
//! All comparisons are case-sensitive. No operation throws.
class HN_UTILS_EXPORT Path
{
public:
    Path() = default;
    Path(const QString& text);
    //! UTF-8; a null pointer gives the empty path.
    Path(const char* text);
    //! base, normalised, with part joined as by append().
    Path(const Path& base, const QString& part);

    Path& operator=(const QString& text);
    Path& operator=(const char* text);

    //! Joins part with a "/" (none after "/" or on the empty path), then normalises.
    Path& append(const QString& part);
    Path& operator+=(const QString& part) { return append(part); }
    //! A null pointer changes nothing.
    Path& operator+=(const char* part);
    Path operator+(const QString& part) const;
    Path operator+(const char* part) const;

    void clear();
    void swap(Path& other) noexcept;

    operator QString() const { return m_path; }
    //! The stored text; a bare drive gets its "/" back ("C:" gives "C:/").
    QString toString() const;
    QString toNativeSeparators() const { return toString(); }
    qsizetype length() const { return m_path.length(); }
    bool isEmpty() const { return m_path.isEmpty(); }

    //! Elements: element 0 is the root ("/", "//server", "C:") or the first
    //! relative part; the others are the parts between separators.
    unsigned int elementCount() const;
    //! Empty at or beyond elementCount().
    QString elementAt(unsigned int index) const;
    QString operator[](unsigned int index) const { return elementAt(index); }

    QString root() const;
    bool isRoot() const;
    QString name() const;
    //! Position of the name; -1 for a drive text without "/" and for a share root.
    qsizetype findName() const;
    //! The folder part.
    Path path() const;

    static bool isCaseSensitive() { return true; }

    int compare(const Path& other) const { return compare(other.m_path); }
    int compare(const QString& other) const;

    bool operator==(const Path& other) const { return m_path == other.m_path; }
    bool operator!=(const Path& other) const { return m_path != other.m_path; }
    bool operator<(const Path& other) const { return m_path < other.m_path; }
    //! Texts on the right are compared as they are, not normalised.
    bool operator==(const QString& other) const { return m_path == other; }
    bool operator!=(const QString& other) const { return m_path != other; }
    bool operator<(const QString& other) const { return m_path < other; }
    bool operator==(const char* other) const;
    bool operator!=(const char* other) const { return !(*this == other); }
    bool operator<(const char* other) const;

    //! Qt's string hash of the text with seed 0, cached until the text changes.
    std::size_t hash() const;

    void setRoot(const QString& root);
    //! Keeps the name and replaces the folder part.
    void setPath(const QString& folder);
    void setName(const QString& name);
    QString pureName() const;
    void setPureName(const QString& pureName);
    QString extension() const;
    void setExtension(const QString& extension);
    //! Appends the extension unless the path already has exactly this one.
    void ensureExtension(const QString& extension);
    void removeExtension(const QString& extension);
    bool hasExtension(const QString& extension) const;
    //! Position of the first character of the extension, or -1.
    qsizetype findExtension() const;
    //! Removes the first element.
    void stripLeading();
    //! Removes the last element; a root becomes empty.
    void stripTrailing();

    //! Not empty, none of * ? " < > | and no line feed, carriage return or tab, and
    //! a ":" only as the second character, followed by nothing or "/".
    bool isValid() const;
    //! Valid, not a root and not ending in a "." or ".." element.
    bool isUsable() const;
    bool isAbsolute() const;
    bool isRelative() const;
    bool exists() const;
    bool isFile() const;
    bool isDir() const;

    //! Makes the path relative to an absolute base; false and unchanged when not possible.
    bool makeRelative(const Path& base);
    //! The relative form, or the empty path.
    Path toRelative(const Path& base) const;
    //! Makes a relative path absolute against an absolute base; false and unchanged
    //! when not possible.
    bool makeAbsolute(const Path& base);
    //! The absolute form, or the empty path.
    Path toAbsolute(const Path& base) const;
    //! Whether other lies inside this folder; a relative other is taken relative to
    //! this path. Without strict a path is also its own parent.
    bool isParentOf(const Path& other, bool strict) const;
    bool isChildOf(const Path& other, bool strict) const { return other.isParentOf(*this, strict); }

private:
    void normalize();
    void setText(const QString& text);

    QString m_path;
    mutable std::uint64_t m_hash = 0;
};

//! The list of paths, known to Qt's meta types as "Hn::Paths" (registered with
//! Hn::Path when the library is loaded).
using Paths = std::vector<Path>;

//! Texts on the left: a QString as it is, a character string made into a path first.
HN_UTILS_EXPORT bool operator==(const QString& left, const Path& right);
HN_UTILS_EXPORT bool operator!=(const QString& left, const Path& right);
HN_UTILS_EXPORT bool operator<(const QString& left, const Path& right);
HN_UTILS_EXPORT bool operator==(const char* left, const Path& right);
HN_UTILS_EXPORT bool operator!=(const char* left, const Path& right);
HN_UTILS_EXPORT bool operator<(const char* left, const Path& right);

inline void swap(Path& a, Path& b) noexcept
{
    a.swap(b);
}
inline std::size_t qHash(const Path& path)
{
    return path.hash();
}
inline std::size_t hash(const Path& path)
{
    return path.hash();
}

//! Writes toString().
HN_UTILS_EXPORT QTextStream& operator<<(QTextStream& stream, const Path& path);
//! Reads one word (up to white space) and normalises it.
HN_UTILS_EXPORT QTextStream& operator>>(QTextStream& stream, Path& path);
//! Writes toString() as one Qt string.
HN_UTILS_EXPORT QDataStream& operator<<(QDataStream& stream, const Path& path);
//! Reads one Qt string and normalises it.
HN_UTILS_EXPORT QDataStream& operator>>(QDataStream& stream, Path& path);
//! Writes toString() as UTF-8.
HN_UTILS_EXPORT std::ostream& operator<<(std::ostream& stream, const Path& path);
//! The stored text, quoted as Qt writes a string.
HN_UTILS_EXPORT QDebug operator<<(QDebug debug, const Path& path);
} // namespace Hn

Q_DECLARE_METATYPE(Hn::Path)
