// The set factory's management of whole sets on disk: existence, removal, moving, copying,
// renaming and hiding. A set at P is the parameter file P + ".set" beside the folder P.

#include "Core/Sets/C_SetFactory.h"

#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetManagementFaults.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetNameShortening.h"
#include "Core/Sets/SetRename.h"
#include "Core/Sets/SetTrashCan.h"
#include "Core/Sets/SubSetParameter.h"
#include "Core/Sets/RegularFile.h"

#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"
#include "Core/Common/FileOperations.h"
#include "Core/Common/FileSystem.h"
#include "Core/Common/FolderOperations.h"
#include "Core/Common/SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>

#include <limits>
#include <vector>

namespace SetApi
{
namespace Private
{
namespace
{
ManagementFault& faultFunction()
{
    static ManagementFault fault;
    return fault;
}
} // namespace

void setManagementFault(ManagementFault fault)
{
    faultFunction() = std::move(fault);
}
} // namespace Private

namespace FS = RTE::FileSystem;
using Private::ManagementStep;

namespace
{
const QString SetSuffix = QStringLiteral(".set");
const QString HiddenSuffix = QStringLiteral(".hidden");

QString prepared(const QString& path)
{
    return C_SetUtilities::PrepareSetName(path);
}

bool faulty(ManagementStep step, const QString& path)
{
    const Private::ManagementFault& fault = Private::faultFunction();
    return fault && fault(step, path);
}

//! Throws as a failing file operation would when a test made the step fail.
void failIf(ManagementStep step, const QString& path)
{
    if (faulty(step, path))
        RTE_THROW(RTE::Exception, QStringLiteral("File operation failed: %1").arg(path));
}

bool sameLetters(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

//! A free name beside P: its folder + "/_Temp" and two non-negative random numbers.
QString temporaryName(const QString& preparedName)
{
    const QString folder = QFileInfo(preparedName).absolutePath();
    QString name;
    do
    {
        name = folder + QStringLiteral("/_Temp") +
               QString::number(QRandomGenerator::global()->bounded(std::numeric_limits<int>::max())) +
               QString::number(QRandomGenerator::global()->bounded(std::numeric_limits<int>::max()));
    } while (QFileInfo::exists(name) || QFileInfo::exists(name + SetSuffix));
    return name;
}

//! Where a set of a list that is moved or copied into the folder goes: the folder and the
//! set's title. A title comes from the set's parameter file, which anyone can edit; one
//! that cannot name an entry of the folder ("..", "../Elsewhere", "A/B") gives way to the
//! name the set has on disk, so that nothing lands outside the folder. Throws
//! RTE::InvalidArgumentError when that name cannot name an entry either.
QString titledPathInFolder(const QString& targetFolder, const QString& title, const QString& source)
{
    const QString name = isValidNameInFolder(title) ? title : QFileInfo(prepared(source)).fileName();
    (void)pathOfNameInFolder(targetFolder, name);
    return QStringLiteral("%1/%2").arg(targetFolder, name);
}

//! A roll-back step; whether it works is not tested further.
void renameBack(const QString& from, const QString& to)
{
    try
    {
        FS::Rename(from, to);
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
    }
}

//! The nearest existing folder at or above the path.
QString existingAncestor(const QString& path)
{
    QFileInfo info(QFileInfo(path).absolutePath());
    while (!info.exists() && !info.isRoot() && info.absoluteFilePath() != info.absolutePath())
        info = QFileInfo(info.absolutePath());
    return info.absoluteFilePath();
}

//! Whether the target parameter file lies on the volume of the source parameter file: it
//! must lie below the source volume's root, and below no other volume mounted there.
bool sameVolume(const QString& sourceFile, const QString& targetFile)
{
    if (faulty(ManagementStep::OtherVolume, targetFile))
        return false;
    const QString root = QStorageInfo(sourceFile).rootPath();
    if (root.isEmpty() || !targetFile.startsWith(root))
        return false;
    const QStorageInfo target(existingAncestor(targetFile));
    return target.isValid() && target.rootPath() == root;
}

//! Removes the folder and the parameter file of a copy that did not complete.
void dropCopy(const QString& folder, bool folderIsOurs, const QString& file)
{
    try
    {
        if (folderIsOurs)
            FS::RemoveDirectory(folder);
        FS::RemoveFile(file);
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
    }
}

//! A set moved to a temporary name, part by part.
struct MovedAside
{
    QString path;
    bool folder = false;
    bool file = false;
};

//! Moves the present parts of the set at P to a temporary name; on failure whatever moved
//! is moved back and the text says which part failed.
bool moveAside(const QString& preparedName, bool folderPresent, bool filePresent, MovedAside& aside, QString& errorText)
{
    aside.path = temporaryName(preparedName);
    if (folderPresent)
    {
        try
        {
            failIf(ManagementStep::RenameFolderAside, preparedName);
            FS::Rename(preparedName, aside.path);
            aside.folder = true;
        }
        catch (const std::exception&)
        {
            errorText = QStringLiteral("SET folder may be used by other application");
            return false;
        }
    }
    if (filePresent)
    {
        try
        {
            failIf(ManagementStep::RenameFileAside, preparedName + SetSuffix);
            FS::Rename(preparedName + SetSuffix, aside.path + SetSuffix);
            aside.file = true;
        }
        catch (const std::exception&)
        {
            if (aside.folder)
                renameBack(aside.path, preparedName);
            errorText = QStringLiteral("SET file may be used by other application");
            return false;
        }
    }
    return true;
}
} // namespace

namespace
{
//! The full paths of the sub sets of a multi set, in index order; empty for any other set.
std::vector<QString> getSubSetsFromMultiSet(const QString& path)
{
    std::vector<QString> subSets;
    const std::shared_ptr<I_Set> set = C_SetFactory::Instance().Open(path, true);
    if (!IsMultiSet(set))
        return subSets;
    const std::shared_ptr<I_MultiSet> multiSet = CastToMultiSet(set);
    for (unsigned int i = 0; i < multiSet->GetSubSetCount(); ++i)
        subSets.push_back(multiSet->GetSubSetName(i));
    return subSets;
}

void uncache(C_SetFactory& factory, const QString& path)
{
    factory.RemoveFromPersistantCache(path);
    factory.RemoveFromCacheInternal(path, true);
}
} // namespace

bool C_SetFactory::Exists(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (findInCache(path)->IsOpen())
        return true;
    return FS::Exists(prepared(path) + SetSuffix);
}

bool C_SetFactory::Remove(const QString& path)
{
    QString errorText;
    return Remove(path, errorText);
}

bool C_SetFactory::Remove(const QString& path, QString& errorText)
{
    errorText.clear();
    if (!Exists(path))
        return true;
    uncache(*this, path);
    if (!Exists(path))
        return true;

    const QString setPath = prepared(path);
    const QString setFile = setPath + SetSuffix;
    const bool filePresent = FS::Exists(setFile);
    const bool folderPresent = FS::Exists(setPath);
    if (!filePresent && !folderPresent)
    {
        errorText = QStringLiteral("SET does not exist");
        return false;
    }
    if (filePresent && (faulty(ManagementStep::WriteAccess, setFile) || !FS::HasWritePermissions(setFile)))
    {
        errorText = QStringLiteral("No write access to SET");
        return false;
    }

    // Both parts are renamed before anything is deleted, so that a set that cannot be
    // removed completely is, in the common cases, left whole under its name.
    MovedAside aside;
    if (!moveAside(setPath, folderPresent, filePresent, aside, errorText))
        return false;
    const QString asideFile = aside.path + SetSuffix;
    if (FS::Exists(aside.path))
    {
        try
        {
            failIf(ManagementStep::DeleteFolderAside, aside.path);
            FS::RemoveDirectory(aside.path);
        }
        catch (const std::exception&)
        {
            renameBack(aside.path, setPath);
            if (aside.file)
                renameBack(asideFile, setFile);
            errorText = QStringLiteral("SET directory can't be removed");
            return false;
        }
    }
    if (FS::Exists(asideFile))
    {
        try
        {
            failIf(ManagementStep::DeleteFileAside, asideFile);
            FS::RemoveFile(asideFile);
        }
        catch (const std::exception&)
        {
            renameBack(asideFile, setFile);
            errorText = QStringLiteral("SET file can't be removed");
            return false;
        }
        emit SetRemoved(aside.path);
    }
    emit SetRemoved(path);
    return true;
}

bool C_SetFactory::Remove(const QString& path, const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback,
                          std::shared_ptr<SetTrashCan> trashCan)
{
    // An empty path would name the current folder below.
    if (path.isEmpty())
        return true;
    uncache(*this, path);
    const QString setFile = QStringLiteral("%1.set").arg(path);
    if (!QFile::exists(setFile) && !QDir(path).exists())
        return true;
    if (trashCan)
        return trashCan->put(path, control, feedback);
    try
    {
        FS::RemoveFolder(path, control, feedback, false);
    }
    catch (const RTE::Exception&)
    {
        return false;
    }
    const bool removed = QFile::remove(setFile);
    emit SetRemoved(path);
    return removed;
}

bool C_SetFactory::Remove(const QList<QString>& paths, const RTE::I_ActivityControl& control,
                          RTE::I_ActivityFeedback& feedback, std::shared_ptr<SetTrashCan> trashCan)
{
    bool all = true;
    const double count = static_cast<double>(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i)
    {
        {
            RTE::SubActivityFeedback item(feedback, 100.0 * static_cast<double>(i) / count,
                                          100.0 * static_cast<double>(i + 1) / count);
            all = Remove(paths[i], control, item, trashCan) && all;
        }
        if (control.isCanceled())
            return false;
    }
    return all;
}

bool C_SetFactory::Move(const QString& source, const QString& target, bool notifyCreated)
{
    const QString sourcePath = prepared(source);
    uncache(*this, sourcePath);
    const QString sourceFile = sourcePath + SetSuffix;
    const QString targetPath = prepared(target);
    const QString targetFile = targetPath + SetSuffix;
    if (targetPath.isEmpty() || !Exists(source) || sameLetters(sourcePath, targetPath))
        return false;
    if (Exists(targetPath) && !Remove(targetPath))
        return false;

    if (sameVolume(sourceFile, targetFile))
    {
        if (faulty(ManagementStep::RenameFolder, sourcePath) || !QDir().rename(sourcePath, targetPath))
            return false;
        if (faulty(ManagementStep::RenameFile, sourceFile) || !QFile::rename(sourceFile, targetFile))
        {
            // The folder goes back, so that the set is not left split between the names.
            QDir().rename(targetPath, sourcePath);
            return false;
        }
    }
    else
    {
        // Across volumes: a copy, then the source is removed. Whatever fails, the copy is
        // taken away again and the source stays whole.
        if (faulty(ManagementStep::CopyParameterFile, sourceFile) || !QFile::copy(sourceFile, targetFile))
            return false;
        if (faulty(ManagementStep::CreateFolder, targetPath) || !QDir().mkdir(targetPath))
        {
            dropCopy(targetPath, false, targetFile);
            return false;
        }
        if (faulty(ManagementStep::CopyFolderFiles, targetPath) ||
            !C_SetUtilities::CopyFiles(sourcePath, targetPath, true))
        {
            dropCopy(targetPath, true, targetFile);
            return false;
        }
        if (faulty(ManagementStep::RemoveSource, sourcePath) || !Remove(source))
        {
            dropCopy(targetPath, true, targetFile);
            return false;
        }
    }
    emit SetRemoved(sourcePath);
    if (notifyCreated)
        emit SetCreated(targetPath);
    return true;
}

bool C_SetFactory::Move(const QString& source, const QString& target, const RTE::I_ActivityControl& control,
                        RTE::I_ActivityFeedback& feedback, bool notifyCreated)
{
    uncache(*this, source);
    const QString sourceFile = QStringLiteral("%1.set").arg(source);
    const QString targetFile = QStringLiteral("%1.set").arg(target);
    if (target.isEmpty() || !Exists(source) || sameLetters(source, target) || Exists(target))
        return false;
    try
    {
        FS::MoveFolder(source, target, control, feedback);
    }
    catch (const RTE::Exception&)
    {
        return false;
    }
    // From here on the set is split between the names until its parameter file follows:
    // a cancel or a failure takes the folder back, so that the set stays whole.
    const auto folderBack = [&] {
        if (QFileInfo(target).isDir() && !QFileInfo::exists(source))
        {
            try
            {
                FS::MoveFolder(target, source);
            }
            catch (const std::exception& error)
            {
                logCaughtException(error);
            }
        }
        return false;
    };
    if (control.isCanceled())
        return folderBack();
    feedback.reportProgress(50.0);
    try
    {
        failIf(ManagementStep::RenameFile, sourceFile);
        FS::MoveFile(sourceFile, targetFile, true);
    }
    catch (const RTE::Exception&)
    {
        return folderBack();
    }
    feedback.reportProgress(100.0);
    emit SetRemoved(source);
    if (notifyCreated)
        emit SetCreated(target);
    return true;
}

bool C_SetFactory::Move(const QList<QString>& sources, const QString& targetFolder,
                        const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback, bool notifyCreated)
{
    bool all = true;
    const double count = static_cast<double>(sources.size());
    for (qsizetype i = 0; i < sources.size(); ++i)
    {
        {
            RTE::SubActivityFeedback item(feedback, 100.0 * static_cast<double>(i) / count,
                                          100.0 * static_cast<double>(i + 1) / count);
            const QString title = Open(sources[i], true)->GetTitle();
            QString target;
            try
            {
                target = MakeUniqueSetName(titledPathInFolder(targetFolder, title, sources[i]), true);
            }
            catch (const RTE::InvalidArgumentError& error)
            {
                logCaughtException(error);
                all = false;
            }
            if (!target.isEmpty())
                all = Move(sources[i], target, control, item, notifyCreated) && all;
        }
        if (control.isCanceled())
            return false;
    }
    return all;
}

bool C_SetFactory::Same(const QString& a, const QString& b)
{
    return sameLetters(a, b);
}

bool C_SetFactory::Copy(const QString& source, const QString& target, bool withSubFolders, bool replace)
{
    m_lastCopyResult = 0;
    const QString sourcePath = prepared(source);
    const QString targetPath = prepared(target);
    const QString sourceFile = sourcePath + SetSuffix;
    if (!Exists(sourceFile))
    {
        m_lastCopyResult = 1;
        return false;
    }
    if (targetPath.isEmpty() || sameLetters(sourcePath, targetPath))
    {
        m_lastCopyResult = 2;
        return false;
    }

    // An existing target that is replaced keeps its place until the copy is complete: the
    // copy is made under a free name beside it and swapped in at the end.
    QString copyPath = targetPath;
    bool swap = false;
    if (Exists(targetPath))
    {
        uncache(*this, targetPath);
        if (replace)
        {
            copyPath = temporaryName(targetPath);
            swap = true;
        }
        else
        {
            for (const QString& subSet : getSubSetsFromMultiSet(targetPath))
                Remove(subSet);
            uncache(*this, targetPath);
            try
            {
                for (const QString& file : FS::GetFiles(targetPath, QStringLiteral(".*"), false, false))
                {
                    if (FS::ExtractExtension(file, false).toUpper() == QLatin1String("SET"))
                        continue;
                    failIf(ManagementStep::ClearTarget, file);
                    FS::RemoveFile(file);
                }
            }
            catch (const std::exception&)
            {
                m_lastCopyResult = 3;
                return false;
            }
            emit SetRemoved(targetPath);
        }
    }

    const QString copyFile = copyPath + SetSuffix;
    const auto fail = [&](int result, bool folderIsOurs) {
        if (swap)
            dropCopy(copyPath, folderIsOurs, copyFile);
        m_lastCopyResult = result;
        return false;
    };
    try
    {
        failIf(ManagementStep::CopyParameterFile, sourceFile);
        FS::CopyFile(sourceFile, copyFile, true);
        if (!swap)
            SetNameShortening::cleanSetTitle(targetPath);
    }
    catch (const std::exception&)
    {
        return fail(4, false);
    }
    try
    {
        failIf(ManagementStep::CreateFolder, copyPath);
        FS::CreateDirectory(copyPath, "Set");
    }
    catch (const std::exception&)
    {
        return fail(5, false);
    }
    if (faulty(ManagementStep::CopyFolderFiles, copyPath) ||
        !C_SetUtilities::CopyFiles(sourcePath, copyPath, withSubFolders))
        return fail(4, true);
    if (replace && !withSubFolders)
    {
        // They would name sub sets whose folders were not copied.
        std::vector<QString> parameterFiles;
        try
        {
            parameterFiles = FS::GetFiles(copyPath, QStringLiteral(".*\\.set$"), false, false);
        }
        catch (const std::exception& error)
        {
            logCaughtException(error);
        }
        for (const QString& file : parameterFiles)
        {
            try
            {
                FS::RemoveFile(file);
            }
            catch (const std::exception& error)
            {
                logCaughtException(error);
            }
        }
    }

    if (swap)
    {
        MovedAside old;
        QString errorText;
        const bool oldFolder = FS::Exists(targetPath);
        const bool oldFile = FS::Exists(targetPath + SetSuffix);
        if (!moveAside(targetPath, oldFolder, oldFile, old, errorText))
            return fail(3, true);
        try
        {
            failIf(ManagementStep::SwapIntoPlace, targetPath);
            FS::Rename(copyPath, targetPath);
        }
        catch (const std::exception&)
        {
            if (old.folder)
                renameBack(old.path, targetPath);
            if (old.file)
                renameBack(old.path + SetSuffix, targetPath + SetSuffix);
            return fail(3, true);
        }
        try
        {
            FS::Rename(copyFile, targetPath + SetSuffix);
        }
        catch (const std::exception&)
        {
            renameBack(targetPath, copyPath);
            if (old.folder)
                renameBack(old.path, targetPath);
            if (old.file)
                renameBack(old.path + SetSuffix, targetPath + SetSuffix);
            return fail(3, true);
        }
        // The copy is in place; what is left of the old target under its temporary name
        // is only logged when it cannot be deleted.
        dropCopy(old.path, old.folder, old.path + SetSuffix);
        emit SetRemoved(old.path);
        emit SetRemoved(targetPath);
        emit SetRemoved(targetPath);
        SetNameShortening::cleanSetTitle(targetPath);
    }
    emit SetCreated(targetPath);
    return true;
}

int C_SetFactory::getLastCopyResult() const
{
    return m_lastCopyResult;
}

bool C_SetFactory::Copy(const QString& givenSource, const QString& givenTarget, const RTE::I_ActivityControl& control,
                        RTE::I_ActivityFeedback& feedback, bool notifyCreated, bool withSubFolders)
{
    // Folders are copied by absolute paths: relative ones are taken from the working folder now.
    const QString source = C_SetUtilities::AbsoluteSetPath(givenSource);
    const QString target = C_SetUtilities::AbsoluteSetPath(givenTarget);
    if (Exists(target))
        return false;
    try
    {
        if (withSubFolders)
            FS::CopyFolder(source, target, control, feedback, false, true, {}, false);
        else
            FS::CopyFolder(source, target, control, feedback, false, false, {SetSuffix}, false);
    }
    catch (const RTE::Exception&)
    {
        return false;
    }
    if (control.isCanceled())
        return false;
    if (QFile::copy(QStringLiteral("%1.set").arg(source), QStringLiteral("%1.set").arg(target)))
    {
        if (notifyCreated)
            emit SetCreated(target);
        return true;
    }
    try
    {
        FS::RemoveFolder(target, true);
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
    }
    return false;
}

std::pair<bool, std::map<QString, QString>> C_SetFactory::Copy(const QList<QString>& sources,
                                                               const QString& targetFolder,
                                                               const RTE::I_ActivityControl& control,
                                                               RTE::I_ActivityFeedback& feedback, bool addToCache)
{
    std::pair<bool, std::map<QString, QString>> result{true, {}};
    const double count = static_cast<double>(sources.size());
    for (qsizetype i = 0; i < sources.size(); ++i)
    {
        const QString& source = sources[i];
        RTE::SubActivityFeedback item(feedback, 100.0 * static_cast<double>(i) / count,
                                      100.0 * static_cast<double>(i + 1) / count);
        const QString title = Open(source, true)->GetTitle();
        const bool shortened = SetNameShortening::isShortened(source);
        QString target;
        try
        {
            target = MakeUniqueSetName(titledPathInFolder(targetFolder, title, source), addToCache);
        }
        catch (const RTE::InvalidArgumentError& error)
        {
            logCaughtException(error);
        }
        if (!target.isEmpty() && Copy(source, target, control, item, false, true))
        {
            if (shortened)
            {
                SetNameShortening::cleanSetTitle(target);
                // The whole last component: a name such as Run.2 is not cut at its dot.
                const std::optional<QString> renamed =
                    SetNameShortening::shorten(targetFolder, QFileInfo(target).fileName());
                if (renamed && !renamed->isEmpty())
                    target = *renamed;
            }
            emit SetCreated(target);
            result.second[source] = target;
        }
        else
        {
            result.first = false;
        }
        if (control.isCanceled())
        {
            result.first = false;
            break;
        }
    }
    return result;
}

bool C_SetFactory::CopyMultiSet(const QString& source, const QString& target)
{
    const QString sourceFile = QStringLiteral("%1.set").arg(source);
    const QString targetFile = QStringLiteral("%1.set").arg(target);
    if (!Exists(sourceFile) || sameLetters(source, target) || target.isEmpty())
        return false;
    if (Exists(target))
    {
        for (const QString& subSet : getSubSetsFromMultiSet(target))
            Remove(subSet);
        uncache(*this, target);
        std::vector<QString> files;
        try
        {
            files = FS::GetFiles(target, QStringLiteral(".*"), false, false);
        }
        catch (const std::exception&)
        {
            return false;
        }
        for (const QString& file : files)
        {
            if (FS::ExtractExtension(file, false).toUpper() != QLatin1String("SET") && !QFile::remove(file))
                return false;
        }
    }
    try
    {
        FS::CopyFile(sourceFile, targetFile, true);
        SetNameShortening::cleanSetTitle(target);
        FS::CreateDirectory(target, "Set");
    }
    catch (const std::exception&)
    {
        return false;
    }
    if (!C_SetUtilities::CopyFiles(source, target, false))
        return false;

    const std::vector<QString> subSets = getSubSetsFromMultiSet(source);
    if (!subSets.empty())
    {
        Private::SubSetParameter list(target);
        for (const QString& subSet : subSets)
        {
            const QString copy =
                FS::MakeUniqueFolderPath(QStringLiteral("%1/%2").arg(target, QFileInfo(subSet).fileName()));
            Copy(subSet, copy, false, true);
            list.appendSubSetName(QFileInfo(copy).fileName(), {});
        }
        list.Save();
    }
    emit SetCreated(target);
    return true;
}

bool C_SetFactory::Rename(const QString& path, const QString& newName)
{
    const QString oldPath = QDir::cleanPath(prepared(path));
    uncache(*this, oldPath);
    const QString newPath = QDir::cleanPath(QStringLiteral("%1/%2").arg(QFileInfo(oldPath).absolutePath(), newName));
    const bool renamed =
        !faulty(ManagementStep::RenameSet, oldPath) && renameSetOrProject(oldPath, newPath, SetSuffix, true);
    if (renamed)
        emit SetRenamed(oldPath, newPath);
    return renamed;
}

void C_SetFactory::makeHidden(const QString& path, const QString& info)
{
    const qsizetype end = info.indexOf(QChar(0));
    const QByteArray text = (end < 0 ? info : info.left(end)).toUtf8();
    // A marker that cannot be written is not reported; an earlier one stays as it was.
    RTE::tryWriteFileSafely(prepared(path) + HiddenSuffix, text);
    emit SetVisibilityChanged(path, false);
}

bool C_SetFactory::isHidden(std::shared_ptr<I_Set> set)
{
    return set && QFileInfo::exists(set->GetPath() + HiddenSuffix);
}

QString C_SetFactory::getHiddenInfo(std::shared_ptr<I_Set> set)
{
    if (!isHidden(set))
        return QString();
    QFile marker(set->GetPath() + HiddenSuffix);
    if (!openRegularFile(marker))
        return QString();
    return QString::fromUtf8(marker.readAll());
}

bool C_SetFactory::allVisible(const QList<QString>& paths)
{
    for (const QString& path : paths)
    {
        if (!Exists(path))
            return false;
        if (isHidden(Open(path, true)))
            return false;
    }
    return true;
}
} // namespace SetApi
