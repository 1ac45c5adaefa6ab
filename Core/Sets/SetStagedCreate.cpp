#include "Core/Sets/SetStagedCreate.h"

#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetFileFormat.h"
#include "Core/Sets/SetReplace.h"

#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"
#include "Core/Common/FolderCreation.h"
#include "Core/Common/SystemFileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace SetApi
{
namespace
{
//! The first line of a parameter file names the file it was written as: the one written in
//! the staging folder is made to name the file it becomes.
void nameParameterFileAt(const QString& written, const QString& setFile)
{
    const QString message = QStringLiteral("Could not write the set file '%1'").arg(setFile);
    QByteArray content;
    errno = 0;
    if (SetFile::readParameterFileBytes(written, content) != SetFile::ParameterFileBytes::Read)
    {
        const int code = errno != 0 ? errno : EIO;
        RTE_THROW(RTE::SystemFileIOError, message, setFile, code);
    }
    const qsizetype end = content.indexOf('\n');
    if (!SetFile::isHeaderLine(QByteArrayView(content).first(end < 0 ? content.size() : end)))
        return;
    content.replace(0, end < 0 ? content.size() : end, SetFile::headerLine(setFile).toUtf8());
    // The safe write leaves the system's reason in errno.
    if (!SetFile::replaceFile(written, content))
    {
        const int code = errno != 0 ? errno : EIO;
        RTE_THROW(RTE::SystemFileIOError, message, setFile, code);
    }
}

bool anythingAt(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}
} // namespace

void NameStagedParameterFile(const QString& written, const QString& setFile)
{
    nameParameterFileAt(written, setFile);
}

QString StagedCreateFolder(const QString& path)
{
    QString real;
    try
    {
        real = RealSetPath(path);
    }
    catch (const RTE::Exception&)
    {
        return QString();
    }
    if (anythingAt(real) || anythingAt(real + QStringLiteral(".set")) || !SetLockHeldByThisThread(real))
        return QString();
    return real;
}

QString StagedReplaceFolder(const QString& path)
{
    QString real;
    try
    {
        real = RealSetPath(path);
    }
    catch (const RTE::Exception&)
    {
        return QString();
    }
    if (!SetLockHeldByThisThread(real))
        return QString();
    const QFileInfo setFile(real + QStringLiteral(".set"));
    const QFileInfo folder(real);
    // A folder without a parameter file (an empty one, which the door of a create takes):
    // the new set's entries move into it, so that the folder stays the user's own (its
    // permissions, owner and identity), and a kill leaves it as it was or the set whole.
    if (!setFile.exists() && !setFile.isSymLink())
        return !anythingAt(real) || (folder.isDir() && !folder.isSymLink()) ? real : QString();
    if (!setFile.isFile() || setFile.isSymLink() || folder.isSymLink() || (folder.exists() && !folder.isDir()))
        return QString();
    return real;
}

void CreateSetStaged(const QString& setFolder, const QString& setFile, const std::function<void(const QString&)>& write)
{
    MakeSetFolder(setFolder, QFileInfo(setFolder).absolutePath(), setFolder);
    const QString work = MakeSetStagingFolder(setFolder);
    try
    {
        const QString staged = StagedSetPath(work, setFolder);
        write(staged);
        nameParameterFileAt(staged + QStringLiteral(".set"), setFile);
        MoveSetIntoPlace(work, setFolder);
    }
    catch (...)
    {
        // A move that could not be undone keeps its journal for the settle.
        RemoveSetStaging(work);
        throw;
    }
}

void CreateSetStagedOrFail(const QString& setFolder, const QString& setFile,
                           const std::function<void(const QString&)>& write)
{
    try
    {
        CreateSetStaged(setFolder, setFile, write);
    }
    catch (const SetReplaceError& error)
    {
        RTE_THROW(RTE::SystemFileIOError, QStringLiteral("Could not write the set file '%1'").arg(setFile),
                  error.fileName().isEmpty() ? setFile : error.fileName(),
                  error.systemError() != 0 ? error.systemError() : EIO);
    }
}

void CreatePlotSetStaged(const QString& setFolder, const QString& setPath, const C_DataSetParameter& parameters,
                         const QString& dataFile, QByteArrayView head)
{
    const QString setFile = setPath + QStringLiteral(".set");
    const auto cannotOpen = [&] {
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't open file '") + dataFile +
                                               QStringLiteral("' for writing"));
    };
    try
    {
        CreateSetStaged(setFolder, setFile, [&](const QString& staged) {
            MakeSetFolder(setPath, staged, setPath);
            if (!C_SetUtilities::WriteSettings(staged + QStringLiteral(".set"), parameters, ""))
                RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't write set file ") + setFile);
            QFile data(staged + QLatin1Char('/') + QFileInfo(dataFile).fileName());
            if (!data.open(QIODevice::WriteOnly))
                cannotOpen();
            if (data.write(head.data(), head.size()) != head.size() || !data.flush())
                RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't write file ") + dataFile);
        });
    }
    catch (const SetReplaceError&)
    {
        // The staging folder or its journal could not be written, or an entry of the
        // user's is where the new set's would go: nothing of what was there changed. An
        // entry at the data file's name that is no file is named as the data file that
        // cannot be made, as a create in place names it.
        const QFileInfo data(dataFile);
        if (data.exists() && !data.isFile())
            cannotOpen();
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't write set file ") + setFile);
    }
}

void MakeSetFolder(const QString& setPath, const QString& folder, const QString& named)
{
    try
    {
        RTE::FileSystem::CreateDirectory(folder, "Set");
    }
    catch (const RTE::SystemFileIOError& error)
    {
        ThrowSetFolderNotMade(setPath, named.isEmpty() ? folder : named, error.systemError());
    }
}

void ThrowSetFolderNotMade(const QString& setPath, const QString& named, int code)
{
    const int reason = code != 0 ? code : EIO;
    RTE_THROW(RTE::SystemFileWriteError,
              QStringLiteral("A set can't be created at \"%1\": %2")
                  .arg(setPath, RTE::FileSystem::FolderNotMadeText(named, reason)),
              named, reason);
}
} // namespace SetApi
