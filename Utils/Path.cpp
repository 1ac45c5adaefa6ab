#include "Utils/Path.h"

#include <QDataStream>
#include <QDebug>
#include <QFileInfo>
#include <QHashFunctions>
#include <QTextStream>

#include <algorithm>
#include <ostream>
#include <string_view>
#include <utility>

namespace Hn
{
namespace
{
constexpr QChar slash = u'/';

// A drive is a letter followed by ":". The letter test matches what the
// case-insensitive pattern "[a-z]:" accepts under Unicode case folding, which
// also folds the long s (U+017F) and the Kelvin sign (U+212A) onto "s" and "k".
bool isDriveLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == 0x017F || u == 0x212A;
}

bool beginsWithDrive(QStringView text)
{
    return text.size() >= 2 && isDriveLetter(text[0]) && text[1] == u':';
}

// Two "/" followed by at least one other character.
bool beginsWithShare(QStringView text)
{
    return text.size() >= 3 && text[0] == slash && text[1] == slash && text[2] != slash;
}

bool isShareRoot(QStringView text)
{
    return beginsWithShare(text) && text.indexOf(slash, 2) < 0;
}

// The elements of a text without doubled separators (apart from a leading
// share) and without a trailing "/": the root ("//server", "/", "C:") or the
// first relative part, then the parts between separators.
std::vector<QStringView> elementsOf(QStringView text)
{
    std::vector<QStringView> elements;
    if (text.isEmpty())
        return elements;
    qsizetype next = 0;
    if (beginsWithShare(text))
    {
        const qsizetype end = text.indexOf(slash, 2);
        if (end < 0)
        {
            elements.push_back(text);
            return elements;
        }
        elements.push_back(text.left(end));
        next = end + 1;
    }
    else if (text[0] == slash)
    {
        elements.push_back(text.left(1));
        if (text.size() == 1)
            return elements;
        next = 1;
    }
    for (;;)
    {
        const qsizetype end = text.indexOf(slash, next);
        if (end < 0)
        {
            elements.push_back(text.mid(next));
            return elements;
        }
        elements.push_back(text.mid(next, end - next));
        next = end + 1;
    }
}

// Collapses runs of "/" into one, except that two "/" followed by another
// character at the very start (a share) stay.
void collapseSeparators(QString& text)
{
    if (!text.contains(QLatin1String("//")))
        return;
    qsizetype leading = 0;
    while (leading < text.size() && text[leading] == slash)
        ++leading;
    QString out;
    out.reserve(text.size());
    if (leading >= 2 && leading < text.size())
        out += QLatin1String("//");
    else if (leading >= 1)
        out += slash;
    for (qsizetype i = leading; i < text.size(); ++i)
    {
        const QChar c = text[i];
        if (c != slash || !out.endsWith(slash))
            out += c;
    }
    text = std::move(out);
}

// Resolves ".." against the element before it, whatever that is (a root too);
// ".." that finds nothing to remove is kept.
void resolveParents(QString& text)
{
    std::vector<QStringView> kept;
    for (QStringView element : elementsOf(text))
    {
        if (element != u"..")
            kept.push_back(element);
        else if (kept.empty() || kept.back() == u"..")
            kept.push_back(element);
        else
            kept.pop_back();
    }
    QString out;
    out.reserve(text.size());
    auto it = kept.begin();
    if (it != kept.end() && *it == u"/")
    {
        out += slash;
        ++it;
    }
    for (auto first = it; it != kept.end(); ++it)
    {
        if (it != first)
            out += slash;
        out += *it;
    }
    text = std::move(out);
}

QString withoutLeadingDot(const QString& extension)
{
    return extension.startsWith(u'.') ? extension.mid(1) : extension;
}

QString fromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Reads one string as the stream reads strings and stores it normalised.
template <typename Stream>
Stream& readNormalised(Stream& stream, Path& path)
{
    QString text;
    stream >> text;
    path = text;
    return stream;
}
} // namespace

Path::Path(const QString& text) : m_path(text)
{
    normalize();
}

Path::Path(const char* text) : m_path(fromUtf8(text))
{
    normalize();
}

Path::Path(const Path& base, const QString& part) : m_path(base.m_path)
{
    normalize();
    append(part);
}

Path& Path::operator=(const QString& text)
{
    setText(text);
    return *this;
}

Path& Path::operator=(const char* text)
{
    setText(fromUtf8(text));
    return *this;
}

void Path::setText(const QString& text)
{
    m_path = text;
    normalize();
}

void Path::normalize()
{
    m_hash = 0;
    m_path.replace(u'\\', slash);
    if (m_path.contains(QLatin1String("/./")))
        m_path.replace(QLatin1String("/./"), QLatin1String("/"));
    collapseSeparators(m_path);
    if (m_path.size() >= 2 && m_path.endsWith(slash))
        m_path.chop(1);
    if (m_path.contains(QLatin1String("/../")) || m_path.endsWith(QLatin1String("/..")))
        resolveParents(m_path);
}

Path& Path::append(const QString& part)
{
    if (!m_path.isEmpty() && !m_path.endsWith(slash))
        m_path += slash;
    m_path += part;
    normalize();
    return *this;
}

Path& Path::operator+=(const char* part)
{
    if (part)
        append(QString::fromUtf8(part));
    return *this;
}

Path Path::operator+(const QString& part) const
{
    Path joined(*this);
    joined.append(part);
    return joined;
}

Path Path::operator+(const char* part) const
{
    Path joined(*this);
    joined += part;
    return joined;
}

void Path::clear()
{
    m_path.clear();
    m_hash = 0;
}

void Path::swap(Path& other) noexcept
{
    m_path.swap(other.m_path);
    std::swap(m_hash, other.m_hash);
}

QString Path::toString() const
{
    if (m_path.size() == 2 && m_path[1] == u':')
        return m_path + slash;
    return m_path;
}

unsigned int Path::elementCount() const
{
    if (m_path.isEmpty())
        return 0;
    const auto separators = static_cast<unsigned int>(m_path.count(slash));
    if (separators == 0)
        return 1;
    if (m_path.startsWith(QLatin1String("//")))
        return separators - 1;
    if (m_path == u"/")
        return 1;
    return separators + 1;
}

QString Path::elementAt(unsigned int index) const
{
    const std::vector<QStringView> elements = elementsOf(m_path);
    return index < elements.size() ? elements[index].toString() : QString();
}

QString Path::root() const
{
    if (beginsWithDrive(m_path))
        return m_path.left(2);
    if (beginsWithShare(m_path))
    {
        const qsizetype end = m_path.indexOf(slash, 2);
        return end < 0 ? m_path : m_path.left(end);
    }
    if (m_path.startsWith(slash) && (m_path.size() == 1 || m_path[1] != slash))
        return QString(slash);
    return QString();
}

bool Path::isRoot() const
{
    return m_path == u"/" || (m_path.size() == 2 && beginsWithDrive(m_path)) || isShareRoot(m_path);
}

qsizetype Path::findName() const
{
    const qsizetype last = m_path.lastIndexOf(slash);
    if (last < 0)
        return beginsWithDrive(m_path) ? -1 : 0;
    if (isShareRoot(m_path))
        return -1;
    return last + 1;
}

QString Path::name() const
{
    const qsizetype start = findName();
    return start < 0 ? QString() : m_path.mid(start);
}

Path Path::path() const
{
    const qsizetype last = m_path.lastIndexOf(slash);
    if (last < 0)
        return beginsWithDrive(m_path) ? *this : Path();
    if (isShareRoot(m_path))
        return *this;
    return Path(m_path.left(last + 1));
}

int Path::compare(const QString& other) const
{
    return QString::compare(m_path, other, Qt::CaseSensitive);
}

bool Path::operator==(const char* other) const
{
    return m_path == fromUtf8(other);
}

bool Path::operator<(const char* other) const
{
    return m_path < fromUtf8(other);
}

std::size_t Path::hash() const
{
    if (m_hash == 0)
        m_hash = qHash(QStringView(m_path), 0);
    return m_hash;
}

void Path::setRoot(const QString& root)
{
    if (m_path.isEmpty())
    {
        setText(root);
        return;
    }
    const QString current = this->root();
    if (current == root)
        return;
    const bool rootFolder = root == u"/" || root == u"\\";
    if (!current.isEmpty())
    {
        if (rootFolder)
        {
            m_path.remove(0, current.size());
            if (!m_path.startsWith(slash))
                m_path.prepend(slash);
        }
        else if (!root.isEmpty())
        {
            if (current == u"/")
                m_path.prepend(root);
            else
                m_path.replace(0, current.size(), root);
        }
        else
        {
            m_path.remove(0, current.size());
            if (current != u"/" && m_path.startsWith(slash))
                m_path.remove(0, 1);
        }
    }
    else
    {
        if (root.isEmpty())
            return;
        m_path.prepend(rootFolder ? QString(slash) : root + slash);
    }
    normalize();
}

void Path::setPath(const QString& folder)
{
    Path joined(folder);
    joined.append(name());
    *this = std::move(joined);
}

void Path::setName(const QString& name)
{
    const qsizetype last = m_path.lastIndexOf(slash);
    if (last < 0 && !beginsWithDrive(m_path))
        m_path = name;
    else if (last >= 0 && !isShareRoot(m_path))
        m_path.replace(last + 1, m_path.size() - last - 1, name);
    else if (isRoot())
        m_path += slash + name;
    else
        m_path = name;
    normalize();
}

QString Path::pureName() const
{
    const qsizetype start = findName();
    const qsizetype extension = findExtension();
    if (start < 0 || extension < 0 || extension == m_path.size())
        return name();
    return m_path.mid(start, extension - 1 - start);
}

void Path::setPureName(const QString& pureName)
{
    const QString current = name();
    if (current.isEmpty())
    {
        append(pureName);
        return;
    }
    const qsizetype dot = current.lastIndexOf(u'.');
    setName(dot <= 0 ? pureName : pureName + current.mid(dot));
}

qsizetype Path::findExtension() const
{
    if (isRoot())
        return -1;
    const qsizetype dot = m_path.lastIndexOf(u'.');
    if (dot <= 0)
        return -1;
    // The "." must follow at least one other character of the name.
    for (qsizetype i = m_path.lastIndexOf(slash) + 1; i < dot; ++i)
        if (m_path[i] != u'.')
            return dot + 1;
    return -1;
}

QString Path::extension() const
{
    const qsizetype start = findExtension();
    return start < 0 ? QString() : m_path.mid(start);
}

void Path::setExtension(const QString& extension)
{
    if (isRoot())
        return;
    const QString dotted = !extension.isEmpty() && !extension.startsWith(u'.') ? u'.' + extension : extension;
    const qsizetype start = findExtension();
    if (start < 0)
        m_path += dotted;
    else
        m_path.replace(start - 1, m_path.size() - start + 1, dotted);
    normalize();
}

void Path::ensureExtension(const QString& extension)
{
    const QString wanted = withoutLeadingDot(extension);
    if (this->extension() == wanted)
        return;
    m_path += u'.' + wanted;
    normalize();
}

void Path::removeExtension(const QString& extension)
{
    if (hasExtension(extension))
        setExtension(QString());
}

bool Path::hasExtension(const QString& extension) const
{
    return this->extension() == withoutLeadingDot(extension);
}

void Path::stripLeading()
{
    if (!m_path.contains(slash))
        m_path.clear();
    else if (beginsWithDrive(m_path))
        m_path.remove(0, 2);
    else if (beginsWithShare(m_path))
    {
        const qsizetype end = m_path.indexOf(slash, 2);
        if (end < 0)
            m_path.clear();
        else
            m_path.remove(0, end);
    }
    else
        m_path.remove(0, m_path.indexOf(slash) + 1);
    normalize();
}

void Path::stripTrailing()
{
    Path folder = path();
    if (folder == *this)
        clear();
    else
        *this = std::move(folder);
}

bool Path::isValid() const
{
    if (m_path.isEmpty())
        return false;
    for (QChar c : m_path)
    {
        switch (c.unicode())
        {
        case u'*':
        case u'?':
        case u'"':
        case u'<':
        case u'>':
        case u'|':
        case u'\n':
        case u'\r':
        case u'\t':
            return false;
        default:
            break;
        }
    }
    const qsizetype colon = m_path.indexOf(u':');
    if (colon < 0)
        return true;
    return colon == 1 && m_path.indexOf(u':', 2) < 0 && (m_path.size() <= 2 || m_path[2] == slash);
}

bool Path::isUsable() const
{
    return isValid() && !isRoot() && m_path != u"." && m_path != u".." && !m_path.endsWith(QLatin1String("/.")) &&
           !m_path.endsWith(QLatin1String("/.."));
}

bool Path::isAbsolute() const
{
    // A share begins with "/" as well.
    return isValid() && (beginsWithDrive(m_path) || m_path.startsWith(slash));
}

bool Path::isRelative() const
{
    return isValid() && !isAbsolute();
}

bool Path::exists() const
{
    return QFileInfo(toString()).exists();
}

bool Path::isFile() const
{
    return QFileInfo(toString()).isFile();
}

bool Path::isDir() const
{
    return QFileInfo(toString()).isDir();
}

bool Path::makeRelative(const Path& base)
{
    // An invalid path is not relative and may go on; it only succeeds when the
    // result is valid.
    if (isRelative() || !base.isAbsolute())
        return false;
    if (m_path == base.m_path)
    {
        setText(QStringLiteral("."));
        return true;
    }
    const std::vector<QStringView> mine = elementsOf(m_path);
    const std::vector<QStringView> theirs = elementsOf(base.m_path);
    const std::size_t common = std::min(mine.size(), theirs.size());
    std::size_t shared = 0;
    while (shared < common && mine[shared] == theirs[shared])
        ++shared;
    if (shared == 0)
        return false;
    Path result;
    for (std::size_t i = shared; i < theirs.size(); ++i)
        result.append(QStringLiteral(".."));
    for (std::size_t i = shared; i < mine.size(); ++i)
        result.append(mine[i].toString());
    if (!result.isValid())
        return false;
    *this = std::move(result);
    return true;
}

Path Path::toRelative(const Path& base) const
{
    Path result(*this);
    return result.makeRelative(base) ? result : Path();
}

bool Path::makeAbsolute(const Path& base)
{
    if (isAbsolute() || !base.isAbsolute())
        return false;
    Path candidate(base, m_path);
    if (!candidate.isAbsolute())
        return false;
    *this = std::move(candidate);
    return true;
}

Path Path::toAbsolute(const Path& base) const
{
    Path result(*this);
    return result.makeAbsolute(base) ? result : Path();
}

bool Path::isParentOf(const Path& other, bool strict) const
{
    if (!isAbsolute() || !other.isValid())
        return false;
    if (other.isRelative())
    {
        Path absolute(other);
        return absolute.makeAbsolute(*this) && isParentOf(absolute, strict);
    }
    if (m_path == other.m_path)
        return !strict;
    if (m_path == u"/")
        return other.m_path.startsWith(slash);
    return other.m_path.size() > m_path.size() && other.m_path.startsWith(m_path) &&
           other.m_path[m_path.size()] == slash;
}

bool operator==(const QString& left, const Path& right)
{
    return right.compare(left) == 0;
}

bool operator!=(const QString& left, const Path& right)
{
    return right.compare(left) != 0;
}

bool operator<(const QString& left, const Path& right)
{
    return right.compare(left) > 0;
}

bool operator==(const char* left, const Path& right)
{
    return Path(left) == right;
}

bool operator!=(const char* left, const Path& right)
{
    return Path(left) != right;
}

bool operator<(const char* left, const Path& right)
{
    return Path(left) < right;
}

QTextStream& operator<<(QTextStream& stream, const Path& path)
{
    return stream << path.toString();
}

QTextStream& operator>>(QTextStream& stream, Path& path)
{
    return readNormalised(stream, path);
}

QDataStream& operator<<(QDataStream& stream, const Path& path)
{
    return stream << path.toString();
}

QDataStream& operator>>(QDataStream& stream, Path& path)
{
    return readNormalised(stream, path);
}

std::ostream& operator<<(std::ostream& stream, const Path& path)
{
    const QByteArray bytes = path.toString().toUtf8();
    return stream << std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QDebug operator<<(QDebug debug, const Path& path)
{
    return debug << static_cast<QString>(path);
}
} // namespace Hn
