// Links moved with a set: a link made anew where a set or a part of it goes, its relative
// text rewritten so that it still leads where it led.

#include "Core/Sets/SetManagementDetail.h"

#include "Core/Sets/SetNames.h"

#include "Core/Common/FolderOperations.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace SetApi::Management
{
QByteArray linkText(const QString& link)
{
    // A text of 4096 bytes or more fills the buffer and may be cut short, so it gives the same
    // empty result as a failed read.
    QByteArray text(4096, '\0');
    const ssize_t length = ::readlink(QFile::encodeName(link).constData(), text.data(), size_t(text.size()));
    if (length < 0 || length >= text.size())
        return QByteArray();
    text.truncate(length);
    return text;
}

QString linkDestination(const QString& link, const QByteArray& text)
{
    const QString decoded = QFile::decodeName(text);
    const QString whole = QDir::isAbsolutePath(decoded) ? decoded : QFileInfo(link).path() + QLatin1Char('/') + decoded;
    const QString resolved = resolvedSetPath(whole);
    return resolved.isEmpty() ? resolvedEntryPath(whole) : resolved;
}

QByteArray movedLinkText(const QString& from, const QString& to, const QByteArray& text)
{
    if (text.isEmpty() || QDir::isAbsolutePath(QFile::decodeName(text)))
        return text;
    // The destination is worked out from the old place, then expressed from the new link's folder.
    // With no links among the parent folders, "../x" at /a/S/l leads to /a/x, and moved to
    // /b/c/S/l it becomes "../../../a/x".
    QString relative = QDir(QFileInfo(to).path()).relativeFilePath(linkDestination(from, text));
    if (relative.isEmpty())
        relative = QStringLiteral(".");
    return QFile::encodeName(relative);
}

bool makeLink(const QByteArray& text, const QString& at)
{
    return !text.isEmpty() && ::symlink(text.constData(), QFile::encodeName(at).constData()) == 0;
}

bool replaceLinkText(const QString& link, const QByteArray& text)
{
    // symlink never replaces an existing entry, so the new link is made under a free name and
    // renamed over the old one; a failure leaves the old link in place.
    const QString beside = temporaryName(link);
    if (!makeLink(text, beside))
        return false;
    if (renameEntry(beside, link))
        return true;
    QFile::remove(beside);
    return false;
}

std::vector<OutwardLink> outwardLinks(const QString& from, const QString& to)
{
    std::vector<OutwardLink> links;
    if (isLink(from) || !QFileInfo(from).isDir())
        return links;
    const QDir root(from);
    for (const QFileInfo& entry :
         FS::Internal::walkFolder(from, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System))
    {
        if (!entry.isSymLink())
            continue;
        const QString path = entry.filePath();
        const QByteArray text = linkText(path);
        // Absolute texts lead to the same place after a move, and links that stay within the tree
        // travel with their destination, so neither needs a new text.
        if (text.isEmpty() || QDir::isAbsolutePath(QFile::decodeName(text)) ||
            within(linkDestination(path, text), from))
            continue;
        const QString relative = root.relativeFilePath(path);
        links.push_back({relative, text, movedLinkText(path, to + QLatin1Char('/') + relative, text)});
    }
    return links;
}

std::size_t relink(const QString& root, const std::vector<OutwardLink>& links, bool back)
{
    std::size_t done = 0;
    for (const OutwardLink& link : links)
    {
        // Links changed before a failure keep their new text: if the second of three fails, the
        // result is 1, and a count below links.size() tells the caller so.
        if (!replaceLinkText(root + QLatin1Char('/') + link.relative, back ? link.text : link.movedText))
            break;
        ++done;
    }
    return done;
}
} // namespace SetApi::Management
