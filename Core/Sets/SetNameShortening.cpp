#include "Core/Sets/SetNameShortening.h"

#include "Core/Sets/LeadingNumber.h"

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/RegularFile.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetFileFormat.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetRename.h"

#include "Core/Common/SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>
#include <memory>

namespace SetApi
{
int setNameShorteningLimit = 8;

namespace
{
const QString SetSuffix = QStringLiteral(".set");
const QChar Marker = QLatin1Char('~');

QString parameterFile(const QString& setPath)
{
    return C_SetUtilities::PrepareSetName(setPath) + SetSuffix;
}

using Detail::leadingNumber;

//! Run~, Run~01 and Run~7 have the form of a shortened name; ~Run, Run~0 and Run~x do not.
bool hasMarkerForm(const QString& name)
{
    const qsizetype marker = name.lastIndexOf(Marker);
    if (marker <= 0)
        return false;
    return marker == name.size() - 1 || leadingNumber(name.mid(marker + 1)) > 0;
}

//! The parameter files directly in the folder: files whose names end with ".set" in any
//! letter case, in name order. A name such as Data.settings is no parameter file.
QFileInfoList candidatesIn(const QString& folder)
{
    QFileInfoList candidates;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase))
    {
        if (entry.fileName().endsWith(SetSuffix, Qt::CaseInsensitive) && entry.fileName().size() > SetSuffix.size())
            candidates.append(entry);
    }
    return candidates;
}

//! The parameter files of the folder once what a kill left there is settled: a set that a
//! stopped rename left with its parameter file in its staging folder is whole again first.
QFileInfoList settledCandidatesIn(const QString& folder, SetEntryPoint entry);

QFileInfoList candidatesOf(const QString& path, bool pathIsSet, SetEntryPoint entry)
{
    if (pathIsSet)
        return {QFileInfo(C_SetUtilities::PrepareSetName(path) + SetSuffix)};
    return settledCandidatesIn(path, entry);
}

//! The set name of a parameter file: its whole name without ".set", so Run.2.set is Run.2.
QString setNameOf(const QFileInfo& parameterFile)
{
    const QString name = parameterFile.fileName();
    return name.left(name.size() - SetSuffix.size());
}

//! Whether the operation may enter the set's folder: a real folder, not a link to one.
bool mayDescend(const QString& folder)
{
    const QFileInfo info(folder);
    return info.isDir() && !info.isSymLink();
}

void uncache(const QString& path)
{
    C_SetFactory& factory = C_SetFactory::Instance();
    factory.RemoveFromPersistantCache(path);
    factory.RemoveFromCacheInternal(path, true);
}

//! The multi set that lists the set at the path, or none.
std::shared_ptr<I_MultiSet> multiSetHolding(const QString& setPath)
{
    const std::shared_ptr<I_Set> set = C_SetFactory::Instance().Open(setPath, true);
    if (!set || !IsSetPartOfAnyMultiSet(set))
        return nullptr;
    return GetMultiSetFromSubSet(set);
}

QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

//! Finishes or undoes what a kill left at the set: the door of a change settles under the
//! set's lock. Throws as the door does.
void settle(SetEntryPoint entry, const QString& setPath)
{
    const SetDoor door(entry, {setPath}, SetAccess::Change);
}

//! settle() that logs a failure and reports it as false.
bool trySettle(SetEntryPoint entry, const QString& setPath)
{
    try
    {
        settle(entry, setPath);
        return true;
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
        return false;
    }
}

QFileInfoList settledCandidatesIn(const QString& folder, SetEntryPoint entry)
{
    for (const QString& set : SetsStagedIn(folder))
        trySettle(entry, set);
    return candidatesIn(folder);
}

//! Gives the set at setPath back the name kept in its parameters (or a free variant of
//! it), renamed through a journal, and empties the kept name; the multi set holding the
//! set follows. The new name; an empty text when the multi set holding the set refuses the
//! name (nothing changes); none when the rename failed.
std::optional<QString> giveNameBack(const QString& setPath, const QString& title, C_DataSetParameter& parameters)
{
    const QString folder = QFileInfo(setPath).absolutePath();
    const QString base = lastComponent(setPath);
    try
    {
        const QString target = MakeUniqueSetNameIntern(pathOfNameInFolder(folder, title), {title, base}, true);
        const QString targetName = lastComponent(target);
        const std::shared_ptr<I_MultiSet> multiSet = multiSetHolding(setPath + SetSuffix);
        uncache(setPath);
        SetDoor door(SetEntryPoint::Unshorten, {setPath, target}, SetAccess::Change);
        if (multiSet && !multiSet->ChangePathInConfiguration(base, targetName))
            return QString();
        // The kept name goes with the renames, in one journal.
        parameters.SetValue("SetTitle", QString());
        if (!renameSetOrProject(door, setPath, target, SetSuffix, false, &parameters))
        {
            if (multiSet)
                multiSet->ChangePathInConfiguration(targetName, base);
            return std::nullopt;
        }
        return targetName;
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
        return std::nullopt;
    }
}
} // namespace

void SetNameShortening::setLimit(int limit)
{
    setNameShorteningLimit = limit;
}

int SetNameShortening::getLimit()
{
    return setNameShorteningLimit;
}

std::optional<QString> SetNameShortening::shorten(const QString& folder, const QString& title)
{
    const QString full = folder + QLatin1Char('/') + title;
    const int limit = setNameShorteningLimit;
    if (title.size() <= limit)
        return QString();
    try
    {
        // What a kill left at the set is settled before the new name is chosen: a set that a
        // stopped shortening left half renamed is whole again, and its names are free.
        settle(SetEntryPoint::Shorten, full);
        const QString stem = limit < 0 ? title : title.left(limit);
        const QString newPath = MakeUniqueSetName(folder + QLatin1Char('/') + stem + Marker, true);
        const QString keptName = MakeUniqueSetNameIntern(full, {title}, true).mid(folder.size() + 1);
        const QString newName = lastComponent(newPath);
        const std::shared_ptr<I_MultiSet> multiSet = multiSetHolding(full);
        uncache(full);

        SetDoor door(SetEntryPoint::Shorten, {full, newPath}, SetAccess::Change);
        // The parameter file is read before anything changes: a set whose file cannot be
        // read keeps everything as it is.
        const QString file = full + SetSuffix;
        C_DataSetParameter parameters;
        {
            QByteArray content;
            if (SetFile::readParameterFileBytes(file, content) != SetFile::ParameterFileBytes::Read ||
                !C_SetUtilities::ReadSetGroupVariables(file, parameters))
                return std::nullopt;
        }

        if (multiSet && !multiSet->ChangePathInConfiguration(title, newName))
            return QString();
        // The kept name is written into the parameter file that the set has under its new
        // name, in the same journal as the renames: the set has its long name without a
        // kept name, or its short name with it.
        QString kept;
        parameters.GetValue("SetTitle", kept);
        if (kept.isEmpty())
            parameters.SetValue("SetTitle", keptName);
        if (!renameSetOrProject(door, full, newPath, SetSuffix, false, kept.isEmpty() ? &parameters : nullptr))
        {
            if (multiSet)
                multiSet->ChangePathInConfiguration(newName, title);
            return std::nullopt;
        }
        return newPath;
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
        return std::nullopt;
    }
}

SetNameShortening::Result SetNameShortening::shortenRecursive(const QString& path, const QList<QString>& excluded,
                                                              bool pathIsSet)
{
    Result result;
    for (const QFileInfo& candidate : candidatesOf(path, pathIsSet, SetEntryPoint::Shorten))
    {
        const QString base = setNameOf(candidate);
        if (hasMarkerForm(base) || excluded.contains(base))
            continue;
        const QString dir = candidate.absolutePath();
        const QString setFolder = dir + QLatin1Char('/') + base;
        // What a kill left at the set is settled before its folder is entered.
        if (!trySettle(SetEntryPoint::Shorten, setFolder))
        {
            result.failed.push_back(base);
            continue;
        }
        if (!present(candidate.absoluteFilePath()))
            continue;
        const Result child = mayDescend(setFolder) ? shortenRecursive(setFolder, excluded, false) : Result();
        const std::optional<QString> shortened = shorten(dir, base);
        QString newName = base;
        if (!shortened)
            result.failed.push_back(base);
        else if (!shortened->isEmpty())
        {
            newName = lastComponent(*shortened);
            result.newNames[base] = newName;
        }
        for (const auto& [from, to] : child.newNames)
            result.newNames[base + QLatin1Char('/') + from] = newName + QLatin1Char('/') + to;
        result.failed.insert(result.failed.end(), child.failed.begin(), child.failed.end());
    }
    return result;
}

SetNameShortening::Result SetNameShortening::unshorten(const QString& path, bool pathIsSet)
{
    Result result;
    const QString folder = pathIsSet ? QFileInfo(path).absolutePath() : path;
    if (pathIsSet && !trySettle(SetEntryPoint::Unshorten, C_SetUtilities::PrepareSetName(path)))
    {
        result.failed.push_back(lastComponent(C_SetUtilities::PrepareSetName(path)));
        return result;
    }
    for (const QFileInfo& candidate : candidatesOf(path, pathIsSet, SetEntryPoint::Unshorten))
    {
        const QString base = setNameOf(candidate);
        const QString setPath = folder + QLatin1Char('/') + base;
        // Each set of the folder is settled before it is looked at: what the listing found
        // may be half of a set that a kill left between two names.
        if (!pathIsSet && !trySettle(SetEntryPoint::Unshorten, setPath))
        {
            result.failed.push_back(base);
            continue;
        }
        if (!present(candidate.absoluteFilePath()))
            continue;
        const Result child = mayDescend(setPath) ? unshorten(setPath, false) : Result();

        C_DataSetParameter parameters;
        QString title;
        // Within the limits of a parameter file: a file too large to be one gives no title.
        if (SetFile::readParameterFileWithinLimits(candidate.absoluteFilePath(), parameters, nullptr))
            parameters.GetValue("SetTitle", title);

        // The prefix of the entries of the sets inside: the name the set has on disk now.
        QString prefix = base;
        if (!title.isEmpty() && title != base && !isValidNameInFolder(title))
        {
            // Anyone can edit a parameter file: a kept name such as "../Elsewhere" or "A/B"
            // would move the set out of its folder or into another set. The set keeps its
            // name.
            result.failed.push_back(base);
        }
        else if (!title.isEmpty() && title != base)
        {
            const std::optional<QString> target = giveNameBack(setPath, title, parameters);
            if (target && !target->isEmpty())
            {
                result.newNames[base] = *target;
                prefix = *target;
            }
            else if (!target)
            {
                result.failed.push_back(base);
            }
        }
        for (const auto& [from, to] : child.newNames)
            result.newNames[base + QLatin1Char('/') + from] = prefix + QLatin1Char('/') + to;
        result.failed.insert(result.failed.end(), child.failed.begin(), child.failed.end());
    }
    return result;
}

void SetNameShortening::cleanSetTitle(const QString& setPath, const QString& namedAs)
{
    const QString file = parameterFile(setPath);
    C_DataSetParameter parameters;
    if (!C_SetUtilities::ReadSetGroupVariables(file, parameters))
        return;
    parameters.SetValue("SetTitle", QString());
    if (C_SetUtilities::WriteSettings(file, parameters, std::string()) && !namedAs.isEmpty())
        headParameterFileAs(file, parameterFile(namedAs));
}

bool SetNameShortening::isShortened(const QString& setPath)
{
    C_DataSetParameter parameters;
    if (!C_SetUtilities::ReadSetGroupVariables(parameterFile(setPath), parameters))
        return false;
    QString title;
    parameters.GetValue("SetTitle", title);
    return !title.isEmpty();
}
} // namespace SetApi
