#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/SetOwnFiles.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"
#include "Core/Common/FileSystem.h"
#include "Core/Sets/C_CopyFiles.h"
#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/SetFileFormat.h"
#include "Core/Sets/SetLogger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SetApi
{
namespace
{
// Trailing blanks, then trailing dots.
QString withoutTrailingBlanksAndDots(QString path)
{
    while (path.endsWith(u' '))
        path.chop(1);
    while (path.endsWith(u'.'))
        path.chop(1);
    return path;
}

// Removes the suffix of the last path component, with its dot, when it is one of the given
// upper-case suffixes.
QString withoutSuffix(QString path, std::initializer_list<QStringView> suffixes)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot <= slash)
        return path;
    const QString suffix = path.mid(dot + 1).toUpper();
    for (const QStringView candidate : suffixes)
    {
        if (suffix == candidate)
        {
            path.truncate(dot);
            break;
        }
    }
    return path;
}

// Two set folders are the same when their paths are equal, or their canonical paths when
// both exist, or their absolute paths when neither does.
bool sameFolder(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    const QFileInfo infoA(a);
    const QFileInfo infoB(b);
    if (infoA.exists() && infoB.exists())
        return infoA.canonicalFilePath() == infoB.canonicalFilePath();
    if (!infoA.exists() && !infoB.exists())
        return QDir::cleanPath(infoA.absoluteFilePath()) == QDir::cleanPath(infoB.absoluteFilePath());
    return false;
}

QString parentFolder(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return QFileInfo(path).path();
}
} // namespace

const QString C_SetUtilities::SetTimeFormat = QStringLiteral("ddd MMMM d hh:mm:ss yyyy");

QString C_SetUtilities::PrepareSetName(const QString& path)
{
    QString result = withoutTrailingBlanksAndDots(path);
    result.replace(u'\\', u'/');
    // A path that begins with "//" names a network share and keeps its doubled slashes.
    for (qsizetype doubled = result.indexOf(QStringLiteral("//")); doubled > 0;
         doubled = result.indexOf(QStringLiteral("//")))
        result.remove(doubled, 1);
    return withoutSuffix(result, {u"SET"});
}

QString C_SetUtilities::PrepareName(const QString& path)
{
    return withoutSuffix(withoutTrailingBlanksAndDots(path), {u"SET", u"EXP"});
}

QString C_SetUtilities::AbsoluteSetPath(const QString& path)
{
    // A name that prepares to nothing ("", "...") stays as it is, for the caller to refuse.
    if (QDir::isAbsolutePath(path) || PrepareSetName(path).isEmpty())
        return path;
    // Not cleaned: the name is prepared afterwards exactly as it was given.
    return QDir::current().absoluteFilePath(path);
}

QString C_SetUtilities::FirstMissingFolder(const QString& path)
{
    QString missing;
    QFileInfo info(QFileInfo(path).absoluteFilePath());
    while (!info.exists() && !info.isSymLink())
    {
        missing = info.absoluteFilePath();
        const QString parent = info.absolutePath();
        if (parent == missing)
            break;
        info = QFileInfo(parent);
    }
    return missing;
}

SetCreateGuard::SetCreateGuard(const QString& setPath, const QStringList& files)
    : m_createdFolder(C_SetUtilities::FirstMissingFolder(setPath))
{
    for (const QString& file : QStringList{setPath + QStringLiteral(".set")} + files)
    {
        if (file.isEmpty())
            continue;
        const QFileInfo info(file);
        // A link counts as there even when it leads nowhere: it is never taken away.
        if (!info.exists() && !info.isSymLink())
            m_newFiles.append(info.absoluteFilePath());
    }
}

SetCreateGuard::~SetCreateGuard()
{
    if (m_kept)
        return;
    for (const QString& file : m_newFiles)
    {
        // A file is removed itself, never followed when it is a link.
        if (QFileInfo(file).isDir() && !QFileInfo(file).isSymLink())
            continue;
        QFile::remove(file);
    }
    // QDir::removeRecursively removes links inside as links, never what they lead to.
    if (!m_createdFolder.isEmpty() && QFileInfo(m_createdFolder).isDir() && !QFileInfo(m_createdFolder).isSymLink())
        QDir(m_createdFolder).removeRecursively();
}

void SetCreateGuard::keep()
{
    m_kept = true;
}

QString C_SetUtilities::GetCurrentSetTime()
{
    return QLocale::c().toString(QDateTime::currentDateTime(), SetTimeFormat);
}

QString C_SetUtilities::GetSourceSet(const QString& setPath, const C_DataSetParameter& parameters)
{
    QString source;
    parameters.GetValue("SetSourceSet", source);
    if (!source.isEmpty())
    {
        source = PrepareSetName(source);
        if (!RTE::FileSystem::Exists(source))
            source.clear();
    }
    if (!source.isEmpty() && !sameFolder(source, setPath))
        return source;
    return parentFolder(setPath);
}

int C_SetUtilities::GetSourceSetIndex(int index, const C_DataSetParameter& parameters)
{
    int start = 0;
    int increment = 0;
    parameters.GetValue("SetStart", start);
    parameters.GetValue("SetInc", increment);
    // 32-bit arithmetic that wraps around rather than overflowing.
    const std::uint32_t result = std::uint32_t(start) + std::uint32_t(index) * std::uint32_t(increment) - 1u;
    return static_cast<int>(result);
}

namespace
{
[[noreturn]] void throwUnreadable(const char* what, const QString& path, int error)
{
    RTE_THROW(RTE::SystemFileOpenError,
              QStringLiteral("Set can't be opened: %1 '%2' can't be read (%3)")
                  .arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(error))),
              path, error);
}
} // namespace

void C_SetUtilities::VerifySetReadable(const QString& setPath)
{
    const QString parameterFile = setPath + QStringLiteral(".set");
    const QByteArray parameterName = QFile::encodeName(parameterFile);
    struct stat info
    {
    };
    // Only a regular file is opened here: a fifo or a device in its place is never read
    // as a parameter file (and opening a fifo would wait for a writer).
    if (stat(parameterName.constData(), &info) == 0 && S_ISREG(info.st_mode))
    {
        const int descriptor = open(parameterName.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (descriptor < 0)
        {
            if (errno != ENOENT)
                throwUnreadable("the parameter file", parameterFile, errno);
        }
        else
        {
            // A file far larger than any parameter file is another program's: never read. One
            // that could hold a line longer than a parameter line is read within the limits
            // (a parameter file of this library is a few kilobytes, and is not read here).
            struct stat opened
            {
            };
            const qint64 size = fstat(descriptor, &opened) == 0 ? qint64(opened.st_size) : 0;
            close(descriptor);
            if (size > SetFile::largestParameterFile)
                SetFile::throwParameterFileTooLarge(parameterFile, SetFile::tooLargeForAParameterFile(size));
            QByteArray content;
            QString why;
            if (size > SetFile::longestParameterLine &&
                SetFile::readParameterFileBytes(parameterFile, content, &why) == SetFile::ParameterFileBytes::TooLarge)
                SetFile::throwParameterFileTooLarge(parameterFile, why);
        }
    }
    const QByteArray folderName = QFile::encodeName(setPath);
    if (stat(folderName.constData(), &info) == 0 && S_ISDIR(info.st_mode))
    {
        DIR* folder = opendir(folderName.constData());
        if (folder == nullptr)
        {
            if (errno != ENOENT)
                throwUnreadable("the set folder", setPath, errno);
            return;
        }
        closedir(folder);
        if (access(folderName.constData(), X_OK) != 0 && errno != ENOENT)
            throwUnreadable("the set folder", setPath, errno);
    }
}

void C_SetUtilities::LogSetNotUsable(const QString& call, const QString& answer, const QString& setPath,
                                     const std::exception& error) noexcept
{
    try
    {
        const auto* rteError = dynamic_cast<const RTE::Exception*>(&error);
        const QString reason = rteError ? rteError->message() : QString::fromLocal8Bit(error.what());
        SetLogger::instance().write(
            QStringLiteral("%1 gives %2 for the set \"%3\": %4").arg(call, answer, setPath, reason));
    }
    catch (...)
    {
        // Logging never fails the call that reports.
    }
}

void C_SetUtilities::ClearSetDirectory(const QString& folder)
{
    // Only what the set recorded at the folder wrote itself goes (its buffer and side files
    // inside the folder); a user's other files and every folder stay, and so does the
    // parameter file, which the new set rewrites.
    RemoveSetFiles(folder, OwnEntriesOfSet(folder).files);
}

QStringList C_SetUtilities::SetFilesToClear(const QString& folder, const QString& newTypeIdentifier)
{
    return OwnEntriesOfSet(folder).files + OwnEntriesOfSetType(folder, newTypeIdentifier).files;
}

void C_SetUtilities::RemoveSetFiles(const QString& folder, const QStringList& files)
{
    const QString inside = QFileInfo(PrepareSetName(AbsoluteSetPath(folder))).absoluteFilePath() + u'/';
    for (const QString& file : files)
    {
        if (file.startsWith(inside))
            QFile::remove(file);
    }
}

int C_SetUtilities::GetIndexFromFileName(const QString& fileName)
{
    qsizetype first = 0;
    while (first < fileName.size() && !fileName[first].isDigit())
        ++first;
    if (first == fileName.size())
        return 0;
    qsizetype end = first;
    while (end < fileName.size() && fileName[end].isDigit())
        ++end;
    bool ok = false;
    const int number = QStringView(fileName).mid(first, end - first).toInt(&ok, 10);
    if (!ok || number == 0)
        return -1;
    return number - 1;
}

bool C_SetUtilities::CopyFiles(const QString& sourceFolder, const QString& targetFolder, bool recursive)
{
    C_CopyFiles copier;
    copier.SetParameters(sourceFolder, QStringLiteral("*.*"), targetFolder, recursive, false);
    copier.Start();
    return copier.WaitUntilFinished();
}

void C_SetUtilities::ResizeSet(std::shared_ptr<I_Set> set, int size, BufferApi::I_Buffer* fill)
{
    RTE_NOT_NULL(set);
    const std::int64_t wanted = size;
    std::unique_ptr<BufferApi::I_Buffer> lastItem;
    if (fill == nullptr && set->getSize() < wanted)
    {
        if (set->isEmpty())
            RTE_THROW(RTE::Exception, QStringLiteral("C_Set::Resize: Can't fill up if buffer==NULL and set is empty"));
        lastItem = set->LoadBuffer(set->getSize() - 1);
        fill = lastItem.get();
    }
    // Each step must change the size; a set type that ignores it would keep this loop going.
    for (unsigned int current = set->getSize(); current < wanted; current = set->getSize())
    {
        set->AppendBuffer(fill);
        if (set->getSize() <= current)
            RTE_THROW(RTE::Exception, QStringLiteral("C_Set::Resize: appending did not enlarge the set"));
    }
    if (wanted <= 0 || set->getSize() <= wanted)
        return;
    if (!set->supportsRemoveItem())
        RTE_THROW(RTE::Exception, QStringLiteral("C_Set::Resize: the set cannot remove items"));
    for (unsigned int current = set->getSize(); current > wanted; current = set->getSize())
    {
        set->removeItem(current - 1);
        if (set->getSize() >= current)
            RTE_THROW(RTE::Exception, QStringLiteral("C_Set::Resize: removing an item did not shrink the set"));
    }
}
} // namespace SetApi
