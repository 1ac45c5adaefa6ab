#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QString>
#include <QStringList>

namespace Storage
{
class Settings;
}

namespace RTE
{
//! A path of text tokens from the root down, joined by a separator ("/" by
//! default). Tokens may be empty; tokens and separators compare case-sensitively.
class WEXBASE_EXPORT HierarchyPath
{
public:
    //! The tokens are the pieces of path between the separators, empty pieces
    //! kept ("/a/b" gives "", "a", "b"); an empty path has no tokens, and an
    //! empty separator makes a non-empty path one token.
    explicit HierarchyPath(const QString& path = QString(), const QString& separator = QStringLiteral("/"));

    void AddChild(const QString& token);
    HierarchyPath& operator<<(const QString& token);
    //! Removes the last token, if any.
    void RemoveLastChild();

    bool IsEmpty() const { return m_tokens.isEmpty(); }
    unsigned int GetDepth() const { return static_cast<unsigned int>(m_tokens.size()); }
    //! The token at index; empty text outside 0 … depth − 1.
    QString operator[](int index) const;
    //! The tokens joined by the separator.
    QString AsString() const;
    QString GetSeparator() const { return m_separator; }
    QStringList GetTokens() const { return m_tokens; }
    //! False only for the parent of a path without tokens.
    bool IsValid() const { return m_valid; }

    //! Same separator and same tokens; the valid flag is not compared.
    bool operator==(const HierarchyPath& other) const
    {
        return m_separator == other.m_separator && m_tokens == other.m_tokens;
    }

    //! At least two tokens.
    bool hasParent() const { return m_tokens.size() >= 2; }

    //! A valid copy with the same separator and tokens.
    HierarchyPath Clone() const;
    //! All tokens but the last, with separator "/"; not valid when this path has no tokens.
    HierarchyPath GetParent() const;
    //! Up to count tokens from first on, with separator "/". A negative first
    //! throws RTE::InvalidArgumentError.
    HierarchyPath GetSubPath(int first, int count) const;
    //! A copy without the leading tokens of parent when this path starts with it.
    HierarchyPath TrimParents(const HierarchyPath& parent) const;
    //! A copy without the trailing tokens of child when this path ends with it.
    HierarchyPath TrimChilds(const HierarchyPath& child) const;

    //! Other's tokens are the first tokens of this path (an empty other always is).
    bool StartsWith(const HierarchyPath& other) const;
    //! Other's tokens are the last tokens of this path (an empty other always is).
    bool EndsWith(const HierarchyPath& other) const;
    //! Other's tokens appear in this path one after the other (an empty other always does).
    bool Contains(const HierarchyPath& other) const;

    //! Class "HierarchyPath", "Separator" and the list "Tokens"; no version.
    void SerializeTo(Storage::Settings& node) const;
    //! Reads a node of class "HierarchyPath"; another class gives separator "/"
    //! and no tokens. The valid flag does not change.
    void DeserializeFrom(const Storage::Settings& node);

private:
    //! Whether other's tokens stand in this path from position.
    bool matchesAt(const HierarchyPath& other, qsizetype position) const;

    bool m_valid = true;
    QString m_separator;
    QStringList m_tokens;
};
} // namespace RTE
