/*
 * Translates Windows drive and share paths to Unix paths and back through two process-wide tables,
 * and wraps a few stream and file calls. The setters, called directly or for lines of a
 * configuration file, change the tables under an exclusive lock; lookups share it. MapLinuxDrive
 * works on the text alone, while LinuxDriveMapping builds on it and then asks the file system for
 * names whose case differs. UnmapLinuxDrive goes the other way, and GetDeviceType only tests
 * whether it changed the path.
 */
#include "Core/Common/OperatingSystem/FileSystem_linux.h"

#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/FolderListing.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <shared_mutex>

#include <sys/types.h>

namespace RTE::FileSystem
{
const QString Slash = QStringLiteral("/");

namespace
{
// The tables are filled by the host before paths are mapped; the lock only makes a
// host that changes them while other threads map paths safe.
struct MappingTables
{
    std::shared_mutex lock;
    // Keys are the upper-case letters A to Z; the map's order makes UnmapLinuxDrive try A first.
    std::map<char, QString> drives;
    // Keys are upper-cased names such as "//SERVER/SHARE" with forward slashes, the form
    // MapLinuxDrive builds for its lookup.
    std::map<QString, QString> shares;
};

MappingTables& tables()
{
    static MappingTables instance;
    return instance;
}

char upperAscii(char letter)
{
    if (letter >= 'a' && letter <= 'z')
        return static_cast<char>(letter - 'a' + 'A');
    return letter;
}

bool isDriveLetter(char letter)
{
    return letter >= 'A' && letter <= 'Z';
}

// Whether a path below a mapped folder climbs out of it through "..".
bool leavesFolder(const QString& rest)
{
    // Counts the levels below the mapped folder: "a/../b" goes 1, 0, 1 and stays inside,
    // "a/../../b" goes 1, 0, -1 and leaves it, even though it names "b" afterwards.
    int depth = 0;
    const QStringList parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts)
    {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
        {
            if (--depth < 0)
                return true;
        }
        else
            ++depth;
    }
    return false;
}

bool entryExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString withTrailingSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
} // namespace

void ReadLinuxDriveMappingConfiguration(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    QString line;
    while (stream.readLineInto(&line))
    {
        // Empty parts are kept so that a share followed by a tab and nothing else still has two
        // fields; its empty folder then removes that share.
        const QStringList fields = line.split(QLatin1Char('\t'), Qt::KeepEmptyParts);
        if (fields.size() != 2)
            continue;
        const QString& first = fields[0];
        // A non-ASCII first character passes its UTF-8 lead byte on, which is no letter from A to
        // Z, so the setter ignores the line.
        if (first.size() == 2 && first[1] == QLatin1Char(':'))
            SetLinuxDriveMapping(first.toUtf8().at(0), fields[1]);
        else if (first.size() > 2 && first.startsWith(QLatin1String("//")))
            SetLinuxShareMapping(first, fields[1]);
    }
}

void SetLinuxDriveMapping(char letter, const QString& folder)
{
    MappingTables& t = tables();
    std::unique_lock guard(t.lock);
    if (letter == 0)
    {
        t.drives.clear();
        return;
    }
    letter = upperAscii(letter);
    if (isDriveLetter(letter))
        t.drives[letter] = folder;
}

QString GetLinuxDriveMapping(char letter)
{
    letter = upperAscii(letter);
    if (!isDriveLetter(letter))
        return QString();
    MappingTables& t = tables();
    std::shared_lock guard(t.lock);
    const auto found = t.drives.find(letter);
    return found == t.drives.end() ? QString() : found->second;
}

void SetLinuxShareMapping(const QString& share, const QString& folder)
{
    MappingTables& t = tables();
    std::unique_lock guard(t.lock);
    if (share.isEmpty())
    {
        // An empty share with a non-empty folder changes nothing.
        if (folder.isEmpty())
            t.shares.clear();
        return;
    }
    if (folder.isEmpty())
        t.shares.erase(share.toUpper());
    else
        t.shares[share.toUpper()] = folder;
}

bool MapLinuxDrive(QString& path)
{
    // This edit remains even when false is returned: an unmapped "X:\a" comes back as "X:/a".
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype length = path.size();

    if (path.startsWith(QLatin1String("//")))
    {
        qsizetype serverEnd = path.indexOf(QLatin1Char('/'), 2);
        if (serverEnd < 0)
            serverEnd = length;
        qsizetype shareEnd = serverEnd < length ? path.indexOf(QLatin1Char('/'), serverEnd + 1) : length;
        if (shareEnd < 0)
            shareEnd = length;
        // For "//srv/data/x" serverEnd is 5 and shareEnd is 10, so the key is "//SRV/DATA" and the
        // rest "/x". Without a share name the key is the whole text.
        const QString key = path.left(shareEnd).toUpper();
        QString folder;
        {
            MappingTables& t = tables();
            std::shared_lock guard(t.lock);
            const auto found = t.shares.find(key);
            if (found == t.shares.end())
                return false;
            // Copied, so that the lock can be released before the text is checked and joined.
            folder = found->second;
        }
        const QString rest = path.mid(shareEnd);
        if (leavesFolder(rest))
            return false;
        // The rest is empty or brings its own leading slash, so none is added here, unlike for a
        // drive.
        path = folder + rest;
        return true;
    }

    path.replace(QLatin1String("//"), QLatin1String("/"));
    if (path.size() < 2 || path[1] != QLatin1Char(':'))
        return true;

    // A plain cast would keep only the low byte and turn U+0143 into 0x43, the letter C; 0 has no
    // mapping instead.
    const char16_t unit = path[0].unicode();
    const char letter = unit > 255 ? char(0) : static_cast<char>(unit);
    const QString folder = GetLinuxDriveMapping(letter);
    // An unmapped drive keeps its "X:" so that it can never be taken for a path
    // below the root folder.
    if (folder.isEmpty())
        return false;
    QString rest;
    // "C:/a" and "C:a" both leave "a": a path without the slash is taken from the drive's root
    // too.
    if (path.size() >= 3)
        rest = path.mid(path[2] == QLatin1Char('/') ? 3 : 2);
    if (leavesFolder(rest))
        return false;
    path = withTrailingSlash(folder) + rest;
    return true;
}

QString LinuxDriveMapping(const QString& path)
{
    QString mapped = path;
    if (!MapLinuxDrive(mapped) || entryExists(mapped))
        return mapped;

    qsizetype slash = mapped.lastIndexOf(QLatin1Char('/'));
    if (slash >= 1)
    {
        // The parent is resolved first, because the last name can only be looked up in a folder
        // that exists. Each call gets a shorter path, so the recursion ends.
        const QString folder = mapped.left(slash);
        if (!entryExists(folder))
        {
            mapped = LinuxDriveMapping(folder) + mapped.mid(slash);
            slash = mapped.lastIndexOf(QLatin1Char('/'));
        }
    }

    const qsizetype start = slash + 1;
    const QString element = mapped.mid(start);
    // Two cheap probes for the common spellings come before the full listing; all lower case wins
    // over all upper case.
    const QString lower = mapped.left(start) + element.toLower();
    if (entryExists(lower))
        return lower;
    const QString upper = mapped.left(start) + element.toUpper();
    if (entryExists(upper))
        return upper;

    // Names directly below "/" and paths without a folder are not searched.
    if (slash <= 0)
        return mapped;
    const QString folder = mapped.left(slash);
    if (!QFileInfo(folder).isDir())
        return mapped;
    // If several entries differ only by case, the first in listFolder's fixed order is taken.
    const QString wanted = element.toUpper();
    const QFileInfoList entries = Internal::listFolder(folder, QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries)
    {
        const QString name = entry.fileName();
        if (name.toUpper() == wanted)
            return mapped.left(start) + name;
    }
    // Nothing matched: the last name stays as given below the resolved parent, which suits a file
    // still to be created.
    return mapped;
}

QString UnmapLinuxDrive(const QString& path)
{
    MappingTables& t = tables();
    std::shared_lock guard(t.lock);
    for (const auto& [letter, folder] : t.drives)
    {
        // The final slash keeps "/mnt/c" from matching "/mnt/cd/x"; it also means that "/mnt/c"
        // itself, without a slash, is not mapped back.
        const QString prefix = withTrailingSlash(folder);
        if (path.startsWith(prefix))
            return QString(QLatin1Char(letter)) + QLatin1String(":/") + path.mid(prefix.size());
    }
    for (const auto& [share, folder] : t.shares)
    {
        const QString prefix = withTrailingSlash(folder);
        if (path.startsWith(prefix))
            return share + QLatin1Char('/') + path.mid(prefix.size());
    }
    return path;
}

int GetDeviceType(const QString& path)
{
    return UnmapLinuxDrive(path) == path ? 0 : 4;
}

QString FixPath(const QString& path)
{
    QString fixed = path;
    fixed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    fixed.replace(QLatin1String("//"), QLatin1String("/"));
    return fixed;
}

int getMaxPathLength()
{
    return 32767;
}

bool RemoveFileNative(const QString& path)
{
    // The C library's remove() also deletes an empty directory, but fails on one with contents.
    return std::remove(path.toUtf8().constData()) == 0;
}

std::uint64_t GetPosition(FILE* file)
{
    const off_t position = ::ftello(file);
    return position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

void SetPosition(FILE* file, unsigned long long position)
{
    // The range is checked before the cast, since off_t is signed and a larger position would not
    // fit.
    if (position > static_cast<unsigned long long>(std::numeric_limits<off_t>::max()) ||
        ::fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0)
        RTE_THROW(Exception, QStringLiteral("Could not set the file position to ") + QString::number(position));
}
} // namespace RTE::FileSystem
