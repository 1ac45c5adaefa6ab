#include "Core/Sets/MultiSetConversion.h"

#include "Core/Sets/C_SetBase.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/LoadSource.h"
#include "Core/Sets/MultiSetDetail.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetStagedCreate.h"
#include "Core/Sets/Tools.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <memory>

#include <unistd.h>

namespace SetApi
{
const QString HISTORY_FILENAME = QStringLiteral("JobHistory.xml");

namespace
{
//! The name of the target set for the buffer position of the first sub set. A buffer title
//! comes from a file name that anyone can choose: one that cannot name a set in the target
//! folder ("..", ".", "a/b", ...) falls back to the numbered name, as no title does.
QString targetName(const I_Set& first, unsigned int position, unsigned int positions, const QString& targetPath,
                   const QString& titlePrefix)
{
    if (const auto* base = dynamic_cast<const C_SetBase*>(&first))
    {
        const QString title = base->GetBufferTitle(position);
        const QString folder = QFileInfo(targetPath).absolutePath();
        if (!title.isEmpty() && Private::isValidSetEntryName(titlePrefix + title))
            return Private::setEntryPath(folder, titlePrefix + title);
    }
    if (positions > 1)
        return QStringLiteral("%1_%2").arg(targetPath).arg(position + 1, 2, 10, QLatin1Char('0'));
    return targetPath;
}

std::atomic<Private::ConversionNameHook> nameHook{nullptr};

//! Refuses a conversion target that lies inside the folder of a set (a multi set's or a
//! native set's): the new sets would be made there unlisted, taken by no set's reader,
//! and removed with that set. Every name the conversion makes lies in the target's folder,
//! so the target alone is judged; links of its folders are followed.
void refuseTargetInsideASet(const QString& targetPath)
{
    const QString target = resolvedSetPath(C_SetUtilities::AbsoluteSetPath(CheckedSetName(targetPath)));
    for (QFileInfo folder(QFileInfo(target).absolutePath());; folder = QFileInfo(folder.absolutePath()))
    {
        const QString parameters = folder.absoluteFilePath() + QStringLiteral(".set");
        if (QFileInfo(parameters).isFile() && !C_SetUtilities::HoldsNoSetParameters(parameters))
            RTE_THROW(RTE::InvalidArgumentError,
                      QStringLiteral("A set can't be created at \"%1\": it lies inside the folder of the set \"%2\"")
                          .arg(targetPath, folder.absoluteFilePath()));
        if (folder.isRoot() || folder.absolutePath() == folder.absoluteFilePath())
            break;
    }
}

//! A free name for a new set and the door of its create, taken as one step: the name is
//! chosen, its lock taken, and only a name that is still free under its lock is used.
//! Another call may make an entry at the name between the choice and the lock; the next
//! free name is chosen then, so that no set is ever written into an entry of another's.
struct LockedName
{
    QString name;
    std::unique_ptr<SetDoor> door;
    //! The real folder the set is made at through its staging folder.
    QString real;
};

LockedName chooseAndLock(const QString& wanted)
{
    QString takenMeanwhile;
    for (;;)
    {
        LockedName locked;
        locked.name = MakeUniqueSetName(wanted, true);
        // The create's own rule for the name: a file where a folder above it would be is
        // refused at once with ENOTDIR.
        CheckedCreateTarget(locked.name, QString(), OverASet::ReplacesAnyKind);
        if (const Private::ConversionNameHook hook = nameHook.load())
            hook(locked.name);
        locked.door = std::make_unique<SetDoor>(SetEntryPoint::ConvertMultiSetToSingleSets, QStringList{locked.name},
                                                SetAccess::Change);
        locked.real = StagedCreateFolder(locked.name);
        if (!locked.real.isEmpty())
            return locked;
        // A name that reads as free again although it is taken under its lock cannot be
        // made: refused rather than chosen for ever.
        if (locked.name == takenMeanwhile)
        {
            // A folder that takes no new entries from this account says why.
            const QString parent = QFileInfo(locked.name).absolutePath();
            if (::access(QFile::encodeName(parent).constData(), W_OK | X_OK) != 0)
            {
                const int code = errno;
                RTE_THROW(RTE::SystemFileIOError, QStringLiteral("Could not create the set '%1'").arg(locked.name),
                          parent, code);
            }
            RTE_THROW(RTE::FileIOError, QStringLiteral("Could not create the set '%1'").arg(locked.name));
        }
        takenMeanwhile = locked.name;
    }
}
} // namespace

namespace Private
{
void setConversionNameHook(ConversionNameHook hook)
{
    nameHook.store(hook);
}
} // namespace Private

std::vector<QString> ConvertMultiSetToSingleSets(I_MultiSet& multiSet, const QString& sourceName,
                                                 const QString& targetPath, const QString& titlePrefix,
                                                 I_Set::E_SetType setType)
{
    // The target's name is checked before anything is made: the numbered and titled names
    // are made from it and would hide a name that names no set ("D/x/." gives "D/x/._01").
    CheckedSetName(targetPath);
    refuseTargetInsideASet(targetPath);
    // The multi set is settled before its sub sets are read; each new set passes the door
    // of its own create.
    const SetDoor door(SetEntryPoint::ConvertMultiSetToSingleSets, {multiSet.GetPath()}, SetAccess::Read);
    const unsigned int subSetCount = multiSet.GetSubSetCount();
    if (subSetCount == 0)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't convert empty multi set"));

    // Every sub set is opened once and kept for the copies. A sub set longer than the first
    // would have buffers without a target set: refused before anything is created.
    std::vector<std::shared_ptr<I_Set>> subSets;
    subSets.reserve(subSetCount);
    for (unsigned int i = 0; i < subSetCount; ++i)
    {
        // A sub set that cannot be read (another account's set) would leave its cycle out of
        // every new set: refused, naming it, before anything is created.
        try
        {
            subSets.push_back(RTE_NOT_NULL(multiSet.GetSubSetAt(i)));
        }
        catch (const RTE::FileError& error)
        {
            const QString subSet = multiSet.GetSubSetName(i);
            RTE_THROW(
                RTE::FileError,
                QStringLiteral("Can't convert multi set: sub set '%1' can't be read (%2)").arg(subSet, error.message()),
                subSet);
        }
    }
    const I_Set& first = *subSets.front();
    const unsigned int positions = first.getSize();
    for (const std::shared_ptr<I_Set>& subSet : subSets)
    {
        const unsigned int size = subSet->getSize();
        if (size > positions)
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Can't convert multi set: sub set '%1' holds %2 buffers, more than the %3 of "
                                     "the first sub set")
                          .arg(subSet->GetPath())
                          .arg(size)
                          .arg(positions));
    }

    // Each new set is written whole in its staging folder and moved in through its journal
    // before the next is begun: a kill leaves the sets made so far whole, and nothing of
    // the one it met at its name.
    std::vector<QString> names;
    names.reserve(positions);
    C_SetFactory& factory = C_SetFactory::Instance();
    const CopyParameterValueSpec noParameter(CopyParameterValueSpec::NoParameter, QString());
    for (unsigned int position = 0; position < positions; ++position)
    {
        const auto [name, targetDoor, real] =
            chooseAndLock(targetName(first, position, positions, targetPath, titlePrefix));
        CreateSetStaged(
            real, C_SetUtilities::AbsoluteSetPath(name) + QStringLiteral(".set"), [&](const QString& staged) {
                // A create that fails on the disk throws its file error (errno and file).
                std::shared_ptr<I_Set> target = factory.CreateWithTypeOrThrow(QString(), staged, setType, false);
                if (!target || !target->IsOpen())
                    RTE_THROW(RTE::FileIOError, QStringLiteral("Could not create the set '%1'").arg(name));
                target->SetSourceName(sourceName);
                // A set that keeps a failed write of its ".set" file for later is asked now: the
                // source must reach the file before the set is moved in.
                errno = 0;
                if (!target->WriteSetFile())
                {
                    const int code = errno != 0 ? errno : EIO;
                    const QString setFile = name + QStringLiteral(".set");
                    RTE_THROW(RTE::SystemFileIOError, QStringLiteral("Could not write the set file '%1'").arg(setFile),
                              setFile, code);
                }
                for (unsigned int i = 0; i < subSetCount; ++i)
                {
                    I_Set& subSet = *subSets[i];
                    if (position >= subSet.getSize())
                        continue;
                    CopyBuffer(subSet, position, *target, i, noParameter);
                    // The processing history of the first sub set goes with its buffers; a
                    // missing history is left out.
                    if (i == 0)
                        QFile::copy(subSet.GetPath() + QStringLiteral("/") + HISTORY_FILENAME,
                                    staged + QStringLiteral("/") + HISTORY_FILENAME);
                }
                // The set writes its parameter file before it moves in.
                target->Close();
            });
        names.push_back(name);
    }

    for (const QString& name : names)
        factory.NotifyOnCreate(name);
    return names;
}
} // namespace SetApi
