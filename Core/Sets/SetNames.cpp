#include "Core/Sets/SetNames.h"

#include "Core/Sets/LeadingNumber.h"

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_NullSet.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/RegularFile.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetFileFormat.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetOwnFiles.h"

#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"
#include "Core/Common/SafeFileWriter.h"
#include "Core/Common/SystemFileError.h"

#include <QDir>
#include <QFile>
#include <QStringConverter>
#include <QTextStream>

#include <cerrno>
#include <climits>
#include <limits>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace SetApi
{
namespace
{
const QString invalidStorageNameCharacters = QStringLiteral("<>:\"/\\|?*");
const QChar shorteningMarker = QLatin1Char('~');
const QString numberSeparator = QStringLiteral("_");
//! Finds the parameter files of a folder (searched anywhere in a name, ignoring case).
const QString parameterFilePattern = QStringLiteral(".*\\.set");
const QString parameterFileFilter = QStringLiteral("*.set");

using Detail::leadingNumber;

//! What a name is taken for: a set to make (or to change), or an existing set to read.
enum class NameUse
{
    Making,
    Reading,
};

//! The set path a caller's name gives, prepared as a create prepares it (not made
//! absolute); throws RTE::InvalidArgumentError "<what> \"<name>\": <reason>" for a name
//! that the management calls refuse as a target (see CheckedReadSetName for Reading).
QString checkedSetName(const QString& given, const QString& what, NameUse use = NameUse::Making);

QString counterText(unsigned long long counter)
{
    return QStringLiteral("%1").arg(counter, 2, 10, QLatin1Char('0'));
}

//! Whether anything (a folder, a file or a link, even one that leads nowhere) is at the
//! path or at its ".set" file: a set made there would clear or follow what a user keeps
//! under that name, so the name is not free for a set.
bool occupied(const QString& path)
{
    for (const QString& entry : {path, path + QStringLiteral(".set")})
    {
        const QFileInfo info(entry);
        if (info.exists() || info.isSymLink())
            return true;
    }
    return false;
}

QFileInfoList parameterFilesOf(const QString& folder)
{
    return QDir(folder).entryInfoList({parameterFileFilter}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}
} // namespace

QString MakeUniqueSetName(const QString& path, bool addToCache)
{
    return MakeUniqueSetNameIntern(path, {}, addToCache);
}

QString MakeUniqueSetNameIntern(const QString& given, const QList<QString>& acceptedNames, bool)
{
    // The name is checked and prepared as a create checks and prepares it, so that the name
    // given back is one a create takes and makes its set at (never "D/x/_01" inside the set
    // "D/x" for "D/x/").
    const QString path = checkedSetName(given, QStringLiteral("No set name can be made from"));

    // The titles of the folder's sets, read from their parameter files: no set is opened.
    QList<QString> titles;
    for (const QString& file :
         RTE::FileSystem::GetFiles(QFileInfo(path).absolutePath(), parameterFilePattern, false, false))
    {
        // Read within the limits of a parameter file: a large file of another program that
        // only carries the ending is not read whole, and holds no set's title.
        C_DataSetParameter parameters;
        QString title;
        QString why;
        if (!SetFile::readParameterFileWithinLimits(file, parameters, &why))
        {
            if (!why.isEmpty())
                SetLogger::instance().write(
                    QStringLiteral("MakeUniqueSetName: \"%1\" is passed over as no set's parameter file: %2")
                        .arg(file, why));
            continue;
        }
        if (parameters.GetValue("SetTitle", title) && !title.isEmpty())
            titles.append(title);
    }

    QString base = path;
    QString separator = numberSeparator;
    const qsizetype marker = path.lastIndexOf(shorteningMarker);
    const qsizetype separatorPosition =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (marker > 0 && marker > separatorPosition)
    {
        const QString behind = path.mid(marker + 1);
        if (behind.isEmpty() || leadingNumber(behind) > 0)
        {
            base = path.left(marker + 1);
            separator.clear();
        }
    }

    const auto taken = [&](const QString& candidate) {
        const QString name = QFileInfo(candidate).fileName();
        if (acceptedNames.contains(name))
            return false;
        // What a kill left at the name is settled first: a set that a killed change left in
        // its staging folder takes its name.
        const SetDoor door(SetEntryPoint::MakeUniqueSetName, {candidate}, SetAccess::Read);
        return titles.contains(name) || candidate.endsWith(shorteningMarker) || occupied(candidate);
    };
    if (!taken(base))
        return base;
    for (unsigned long long counter = 1;; ++counter)
    {
        const QString candidate = base + separator + counterText(counter);
        // A variant is never longer than a create takes: where the free names left are too
        // long for a set's lock, no name can be made, and the caller is told why.
        if (!SetNameFitsItsLock(candidate))
            RTE_THROW(RTE::SystemFileWriteError,
                      QStringLiteral("No set name can be made from \"%1\": \"%2\" is taken, and its free variants are "
                                     "too long for a set's lock (at most %3 bytes)")
                          .arg(given, QFileInfo(path).fileName())
                          .arg(longestSetNameWithLock),
                      C_SetUtilities::AbsoluteSetPath(path), ENAMETOOLONG);
        if (!taken(candidate))
            return candidate;
    }
}

void verifyStorageName(const QString& name)
{
    QString invalid;
    for (const QChar c : name)
    {
        if ((c.unicode() < 32 || invalidStorageNameCharacters.contains(c)) && !invalid.contains(c))
            invalid.append(c);
    }
    if (!invalid.isEmpty())
        RTE_THROW(RTE::Exception,
                  QStringLiteral("The storage name '%1' contains invalid characters: %2").arg(name, invalid));
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        RTE_THROW(RTE::Exception, QStringLiteral("The storage name '%1' must not end with a dot or space.").arg(name));
}

bool HasChildSets(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = info.isFile() ? info.absolutePath() + QLatin1Char('/') + info.completeBaseName() : path;
    return !parameterFilesOf(folder).isEmpty();
}

QList<QString> GetSetNamesFromPath(const QString& folder, bool excludeSubSets)
{
    if (!QFileInfo(folder).isDir())
        return {};
    // A folder whose own set cannot be opened (another account's parameter file beside it, or
    // a folder that cannot be read) is listed as a folder that is no multi set: the sets that
    // can be found in it, none when it cannot be read.
    std::shared_ptr<I_Set> set;
    try
    {
        set = C_SetFactory::Instance().Open(folder, true);
    }
    catch (const RTE::Exception& error)
    {
        C_SetUtilities::LogSetNotUsable(QStringLiteral("GetSetNamesFromPath"),
                                        QStringLiteral("the sets found in the folder"), folder, error);
    }
    const QFileInfoList files = parameterFilesOf(folder);
    QList<QString> paths;
    if (excludeSubSets && IsMultiSet(set))
    {
        std::set<QString> names;
        for (const QFileInfo& file : files)
            names.insert(file.completeBaseName());
        const std::shared_ptr<I_MultiSet> multiSet = CastToMultiSet(set);
        if (const auto stored = std::dynamic_pointer_cast<MultiSet>(multiSet))
        {
            // The stored multi set lists its sub sets by name, as the folder holds them.
            for (const QString& name : stored->getSubSetList())
                names.erase(name);
        }
        else
        {
            // Other multi sets name their sub sets by path.
            for (unsigned int i = 0, count = multiSet->GetSubSetCount(); i < count; ++i)
                names.erase(QFileInfo(multiSet->GetSubSetName(i)).fileName());
        }
        for (const QString& name : names)
            paths.append(folder + QLatin1Char('/') + name);
        return paths;
    }
    for (const QFileInfo& file : files)
        paths.append(file.absolutePath() + QLatin1Char('/') + file.completeBaseName());
    return paths;
}

std::vector<std::shared_ptr<I_Set>> GetSetsFromPath(const QString& folder, bool excludeSubSets)
{
    std::vector<std::shared_ptr<I_Set>> sets;
    for (const QString& path : GetSetNamesFromPath(folder, excludeSubSets))
    {
        // One set that cannot be opened (another account's set that cannot be read) takes
        // its place in the list as a closed set; the others are listed all the same.
        try
        {
            sets.push_back(C_SetFactory::Instance().Open(path, true));
        }
        catch (const RTE::Exception& error)
        {
            C_SetUtilities::LogSetNotUsable(QStringLiteral("GetSetsFromPath"), QStringLiteral("a closed set"), path,
                                            error);
            sets.push_back(std::make_shared<C_NullSet>(path));
        }
    }
    return sets;
}

bool CopySetFileWithoutSetIdentifier(const QFileInfo& source, const QFileInfo& target)
{
    if (source.absoluteFilePath() == target.absoluteFilePath())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Source and target set file must not be the same!"));
    if (!source.exists())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Source set file does not exists"));
    if (!source.isFile())
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("sourceSetFile is not a file. Make sure you have created the QFileInfo object from "
                                 "the set file path with the extension!"));
    if (target.exists() || target.isSymLink())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Target set file already exists"));

    QByteArray content;
    if (SetFile::readParameterFileBytes(source.absoluteFilePath(), content) != SetFile::ParameterFileBytes::Read)
        return false;
    QTextStream reader(&content, QIODevice::ReadOnly);
    reader.setEncoding(QStringConverter::Utf8);
    QByteArray copy;
    while (!reader.atEnd())
    {
        const QString line = reader.readLine();
        if (line.trimmed().startsWith(QLatin1String("SetIdentifier")))
            continue;
        copy.append(line.toUtf8());
        copy.append('\n');
    }
    if (reader.status() != QTextStream::Ok)
        return false;
    return RTE::tryWriteFileSafely(target.absoluteFilePath(), copy);
}
} // namespace SetApi

namespace SetApi
{
bool isValidNameInFolder(const QString& name, NameComponents components, QString* why)
{
    const auto refuse = [why](const char* reason) {
        if (why)
            *why = QString::fromLatin1(reason);
        return false;
    };
    if (name.isEmpty())
        return refuse("the name is empty");
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return refuse("it contains a control character");
    if (name.contains(QLatin1Char('\\')))
        return refuse("it contains a \"\\\"");
    if (QDir::isAbsolutePath(name))
        return refuse("it is an absolute path");
    const QStringList parts = name.split(QLatin1Char('/'));
    if (components == NameComponents::One && parts.size() > 1)
        return refuse("it is not one name (it contains a \"/\")");
    for (const QString& part : parts)
    {
        if (part.isEmpty())
            return refuse("it has an empty component");
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return refuse("it has a \".\" or \"..\" component");
        if (part.endsWith(QLatin1Char('.')) || part.endsWith(QLatin1Char(' ')))
            return refuse("a component ends in a dot or a space");
        if (part.endsWith(QLatin1String(".set"), Qt::CaseInsensitive))
            return refuse("a component ends with \".set\"");
    }
    return true;
}

QString pathOfNameInFolder(const QString& folder, const QString& name, NameComponents components)
{
    QString why;
    if (!isValidNameInFolder(name, components, &why))
        RTE_THROW(
            RTE::InvalidArgumentError,
            QStringLiteral("The name \"%1\" cannot name an entry of the folder \"%2\": %3").arg(name, folder, why));
    return QDir::cleanPath(folder) + QLatin1Char('/') + name;
}

namespace
{
QString checkedSetName(const QString& given, const QString& what, NameUse use)
{
    const auto refuse = [&](const QString& reason) {
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("%1 \"%2\": %3").arg(what, given, reason));
    };
    QString name = given;
    // An existing set's folder may be named as a folder is, with trailing slashes; a name
    // of slashes alone stays as it is (and names no set).
    if (use == NameUse::Reading)
    {
        qsizetype end = name.size();
        while (end > 0 && name[end - 1] == QLatin1Char('/'))
            --end;
        if (end > 0)
            name.truncate(end);
    }
    if (name.endsWith(QStringLiteral(".set"), Qt::CaseInsensitive))
        name.chop(4);
    QString why;
    if (name.contains(QLatin1Char('\\')))
        refuse(QStringLiteral("the name contains a \"\\\""));
    if (!isValidNameInFolder(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1), NameComponents::One, &why))
        refuse(QStringLiteral("the set's name is not one the set layer keeps as it is (%1)").arg(why));
    const QString path = C_SetUtilities::PrepareSetName(name);
    if (path.isEmpty() || resolvedSetPath(path).isEmpty())
        refuse(QStringLiteral("it names no set"));
    // A set whose lock cannot be named could never be changed, renamed or removed by this
    // library (every change holds the set's lock): such a set is not made. One made
    // elsewhere stays readable.
    if (use == NameUse::Making && !SetNameFitsItsLock(path))
        RTE_THROW(RTE::SystemFileWriteError,
                  QStringLiteral("%1 \"%2\": the set's name is too long for its lock (%3 bytes, at most %4)")
                      .arg(what, given)
                      .arg(QFile::encodeName(QFileInfo(path).fileName()).size())
                      .arg(longestSetNameWithLock),
                  C_SetUtilities::AbsoluteSetPath(path), ENAMETOOLONG);
    return path;
}
} // namespace

static_assert(longestSetNameWithLock + int(sizeof(".") + sizeof(".writing.lock")) - 2 == NAME_MAX);

bool SetNameFitsItsLock(const QString& path)
{
    return QFile::encodeName(QFileInfo(path).fileName()).size() <= longestSetNameWithLock;
}

QString CheckedSetName(const QString& name)
{
    return checkedSetName(name, QStringLiteral("No set can be made at"));
}

QString CheckedReadSetName(const QString& name)
{
    return checkedSetName(name, QStringLiteral("No set can be read at"), NameUse::Reading);
}

QString EnterSetOpen(SetEntryPoint entry, const QString& name)
{
    QString path = CheckedReadSetName(name);
    {
        const SetDoor door(entry, {path}, SetAccess::Read);
        // A name of which one part is a link and the other is missing (a link to a set's
        // folder without a parameter file beside it, a link to a set's parameter file
        // without a folder) holds no set at the name itself: it means the set the link
        // leads to, as for every other call on the name (RealSetPath), and that set is
        // opened. A name with both parts there opens as it is named.
        const QString named = door.namedPath(0);
        struct stat entryStatus
        {
        };
        const auto there = [&entryStatus](const QString& entryPath) {
            return ::lstat(QFile::encodeName(entryPath).constData(), &entryStatus) == 0;
        };
        if (door.path(0) != named && !(there(named) && there(named + QStringLiteral(".set"))))
            path = door.path(0);
    }
    // A set that is there but cannot be read is an error, never an empty set.
    C_SetUtilities::VerifySetReadable(path);
    return path;
}

QString CheckedCreateTarget(const QString& given, const QString& typeIdentifier, OverASet overASet)
{
    const auto refuse = [&given](const QString& reason) {
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("A set can't be created at \"%1\": %2").arg(given, reason));
    };
    const QString path =
        C_SetUtilities::AbsoluteSetPath(checkedSetName(given, QStringLiteral("A set can't be created at")));
    const QFileInfo folder(path);
    if ((folder.exists() || folder.isSymLink()) && !folder.isDir())
        refuse(QStringLiteral("a file of that name is in the way"));
    // A file where a folder above the set would be: no folder can be made there, and the
    // creation would only try again and again. Refused at once, with the system's number
    // for it (ENOTDIR) and the file that is in the way.
    for (QFileInfo above(folder.absolutePath());; above = QFileInfo(above.absolutePath()))
    {
        if (above.exists())
        {
            if (!above.isDir())
                RTE_THROW(RTE::SystemFileWriteError,
                          QStringLiteral("A set can't be created at \"%1\": \"%2\" is a file, no folder")
                              .arg(given, above.absoluteFilePath()),
                          above.absoluteFilePath(), ENOTDIR);
            break;
        }
        if (above.isRoot() || above.absolutePath() == above.absoluteFilePath())
            break;
    }
    // A folder that is a link to another set's folder: the create would write its files,
    // and clear the old ones, inside that set.
    if (folder.isSymLink() && folder.isDir())
    {
        const QString linked = folder.canonicalFilePath();
        if (!linked.isEmpty() && QFileInfo(linked + QStringLiteral(".set")).exists())
            refuse(QStringLiteral("its folder is a link to the folder of the set \"%1\"").arg(linked));
    }
    const QString parameters = path + QStringLiteral(".set");
    // A set there whose parameter file this account can't read (another account's): what it
    // owns, which the create would replace, can't be known. Refused before anything is made,
    // as the file that can't be read, with the system's reason.
    if (QFileInfo(parameters).isFile())
        if (const int refusal = SetFile::readRefusalOfParameterFile(parameters); refusal != 0)
            SetFile::throwParameterFileUnreadable(parameters, refusal);
    // A ".set" that holds no set parameters (a user's text) is no set of any kind: the
    // create's door refuses it as it refuses it for every create (EEXIST naming the file).
    if (overASet == OverASet::OnlyOfItsKind && QFileInfo(parameters).isFile() &&
        !C_SetUtilities::HoldsNoSetParameters(parameters) && !IsSetOfKind(path, typeIdentifier))
        refuse(QStringLiteral("another kind of set is stored there"));
    return path;
}

namespace
{
QString joined(const QString& folder, const QString& name)
{
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

//! An absolute path with every link in it followed, as realpath does ("." and ".." taken
//! in the order they come, after the links before them), each link checked by
//! checkLinkMayBeFollowed. `whole` tells whether every part of the path is there; where
//! one is not, the path is the followed part with the rest as given. Empty (and not whole)
//! for a loop of links.
struct FollowedPath
{
    QString path;
    bool whole = false;
};

FollowedPath followLinks(const QString& absolute, int& linksLeft)
{
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = QStringLiteral("/");
    for (qsizetype i = 0; i < parts.size(); ++i)
    {
        const QString& part = parts[i];
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
        {
            current = QFileInfo(current).absolutePath();
            continue;
        }
        const QString next = joined(current, part);
        struct stat info
        {
        };
        if (::lstat(QFile::encodeName(next).constData(), &info) != 0)
        {
            QString rest = next;
            for (qsizetype j = i + 1; j < parts.size(); ++j)
                rest = joined(rest, parts[j]);
            return {QDir::cleanPath(rest), false};
        }
        if (!S_ISLNK(info.st_mode))
        {
            current = next;
            continue;
        }
        CheckLinkMayBeFollowed(next, current, info.st_uid);
        if (--linksLeft < 0)
            return {};
        QByteArray raw(PATH_MAX + 1, '\0');
        const ssize_t length = ::readlink(QFile::encodeName(next).constData(), raw.data(), PATH_MAX);
        if (length < 0)
            return {};
        raw.truncate(length);
        const QString linkText = QFile::decodeName(raw);
        const FollowedPath followed =
            followLinks(linkText.startsWith(QLatin1Char('/')) ? linkText : joined(current, linkText), linksLeft);
        if (!followed.whole)
        {
            if (followed.path.isEmpty())
                return {};
            QString rest = followed.path;
            for (qsizetype j = i + 1; j < parts.size(); ++j)
                rest = joined(rest, parts[j]);
            return {QDir::cleanPath(rest), false};
        }
        current = followed.path;
    }
    return {current, true};
}

} // namespace

void CheckLinkMayBeFollowed(const QString& link, const QString& folder, uid_t linkOwner)
{
    if (linkOwner == ::geteuid())
        return;
    struct stat folderInfo
    {
    };
    if (::stat(QFile::encodeName(folder).constData(), &folderInfo) != 0)
        return;
    if ((folderInfo.st_mode & S_ISVTX) == 0 || (folderInfo.st_mode & S_IWOTH) == 0 ||
        folderInfo.st_uid == linkOwner)
        return;
    throw RTE::SystemFileIOError(
        QStringLiteral("The link %1 is not followed: another account made it in a shared folder that anyone "
                       "may write to")
            .arg(link),
        link, EACCES);
}

QString FollowedLinks(const QString& absolute, bool* whole)
{
    int linksLeft = 40;
    const FollowedPath followed = followLinks(absolute, linksLeft);
    if (whole != nullptr)
        *whole = followed.whole;
    return followed.path;
}

QString FollowedExistingPath(const QString& path)
{
    bool whole = false;
    const QString followed = FollowedLinks(QFileInfo(path).absoluteFilePath(), &whole);
    return whole ? followed : QString();
}

QString resolvedEntryPath(const QString& path)
{
    // The longest existing ancestor is resolved (links followed), the rest appended.
    const QString cleaned = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString followed = FollowedLinks(cleaned);
    return followed.isEmpty() ? cleaned : followed;
}

QString resolvedSetPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    // Not cleaned here: "S/../S" names its parent through S, as the system reads it.
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
    const QString name = absolute.mid(slash + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    const QString parent = slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
    QString resolvedParent = FollowedExistingPath(parent);
    if (resolvedParent.isEmpty())
        resolvedParent = resolvedEntryPath(parent);
    return resolvedParent.endsWith(QLatin1Char('/')) ? resolvedParent + name : resolvedParent + QLatin1Char('/') + name;
}
} // namespace SetApi
