/*
 * Builds, cuts, compares and stores paths held as a list of tokens. Text is split once on
 * construction and joined again only for output, so the other operations work on whole tokens and
 * "ab/c" does not start with "a". The trimming methods rest on the prefix and suffix tests, which
 * share matchesAt with the search. These tests ignore the separators, whereas equality compares
 * them.
 */
#include "Core/Common/HierarchyPath.h"

#include "Core/Common/Exception.h"
#include "Core/Common/Settings.h"
#include "Core/Common/SettingsContainers.h"

#include <algorithm>

namespace RTE
{
namespace
{
// The header's default constructor argument repeats this text, and GetParent and GetSubPath take
// their separator from there, so both places must agree.
const QString defaultSeparator = QStringLiteral("/");
const QString className = QStringLiteral("HierarchyPath");

} // namespace

HierarchyPath::HierarchyPath(const QString& path, const QString& separator) : m_separator(separator)
{
    // Splitting an empty text would give one empty token, and the path would have depth 1 instead
    // of 0.
    if (path.isEmpty())
        return;
    // QString::split with an empty separator would cut between all characters, so the text is kept
    // whole.
    if (separator.isEmpty())
        m_tokens.append(path);
    else
        m_tokens = path.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

void HierarchyPath::AddChild(const QString& token)
{
    m_tokens.append(token);
}

HierarchyPath& HierarchyPath::operator<<(const QString& token)
{
    AddChild(token);
    return *this;
}

void HierarchyPath::RemoveLastChild()
{
    if (!m_tokens.isEmpty())
        m_tokens.removeLast();
}

QString HierarchyPath::operator[](int index) const
{
    return index >= 0 && index < m_tokens.size() ? m_tokens.at(index) : QString();
}

QString HierarchyPath::AsString() const
{
    return m_tokens.join(m_separator);
}

HierarchyPath HierarchyPath::Clone() const
{
    HierarchyPath copy(*this);
    // Copying takes over the flag, so it is set here; the trimming methods start from a clone and
    // thus return valid paths.
    copy.m_valid = true;
    return copy;
}

HierarchyPath HierarchyPath::GetParent() const
{
    HierarchyPath parent;
    if (m_tokens.isEmpty())
    {
        parent.m_valid = false;
        return parent;
    }
    // A single token leaves an empty but valid parent; only a path that is already empty gives an
    // invalid one.
    parent.m_tokens = m_tokens.mid(0, m_tokens.size() - 1);
    return parent;
}

HierarchyPath HierarchyPath::GetSubPath(int first, int count) const
{
    RTE_CHECK_ARGUMENT(first >= 0);
    HierarchyPath sub;
    // Negative when first lies beyond the end, which then gives an empty path. With 3 tokens,
    // first 1 and count 5, 2 are available and 2 are copied.
    const qsizetype available = m_tokens.size() - first;
    const qsizetype n = std::min<qsizetype>(count, available);
    // Needed for negative counts too, as mid takes a length of -1 as everything up to the end.
    if (n > 0)
        sub.m_tokens = m_tokens.mid(first, n);
    return sub;
}

HierarchyPath HierarchyPath::TrimParents(const HierarchyPath& parent) const
{
    HierarchyPath copy = Clone();
    // "a/b/c" without "a/b" leaves "c"; without "b" it stays whole, because "b" is not at its
    // start.
    if (StartsWith(parent))
        copy.m_tokens.remove(0, parent.m_tokens.size());
    return copy;
}

HierarchyPath HierarchyPath::TrimChilds(const HierarchyPath& child) const
{
    HierarchyPath copy = Clone();
    if (EndsWith(child))
        copy.m_tokens.remove(m_tokens.size() - child.m_tokens.size(), child.m_tokens.size());
    return copy;
}

// Compares as many tokens as other has, without a bounds check: callers must ensure that position
// is not negative and position plus other's size stays within this path.
bool HierarchyPath::matchesAt(const HierarchyPath& other, qsizetype position) const
{
    return std::equal(other.m_tokens.begin(), other.m_tokens.end(), m_tokens.begin() + position);
}

bool HierarchyPath::StartsWith(const HierarchyPath& other) const
{
    // Must come before matchesAt, which would read past the end for a longer other.
    if (other.m_tokens.size() > m_tokens.size())
        return false;
    return *this == other || other.m_tokens.isEmpty() || matchesAt(other, 0);
}

bool HierarchyPath::EndsWith(const HierarchyPath& other) const
{
    if (other.m_tokens.size() > m_tokens.size())
        return false;
    return *this == other || other.m_tokens.isEmpty() || matchesAt(other, m_tokens.size() - other.m_tokens.size());
}

bool HierarchyPath::Contains(const HierarchyPath& other) const
{
    if (other.m_tokens.size() > m_tokens.size())
        return false;
    if (*this == other || other.m_tokens.isEmpty())
        return true;
    // The last position tried is the one where other just fits: 4 tokens searched for 2 gives
    // positions 0 to 2.
    for (qsizetype position = 0; position + other.m_tokens.size() <= m_tokens.size(); ++position)
        if (matchesAt(other, position))
            return true;
    return false;
}

// The valid flag is not stored, so an invalid path cannot be told from an empty one in the node.
void HierarchyPath::SerializeTo(Storage::Settings& node) const
{
    node.SetClass(className);
    node.Set("Separator", m_separator);
    node.Set("Tokens", m_tokens);
}

void HierarchyPath::DeserializeFrom(const Storage::Settings& node)
{
    if (!node.IsClass(className))
    {
        m_separator = defaultSeparator;
        m_tokens.clear();
        return;
    }
    // Missing keys fall back one by one: a node without a separator still delivers its tokens.
    m_separator = node.Get<QString>("Separator", defaultSeparator);
    m_tokens = node.Get("Tokens", QStringList());
}
} // namespace RTE
