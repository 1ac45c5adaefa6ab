#include "Core/Sets/C_Set.h"
#include "Core/Sets/SetDoor.h"

#include "Core/Sets/Tools.h"

#include "Core/Common/Exception.h"
#include "Core/Common/FileNameOps.h"
#include "Core/Common/FileOperations.h"
#include "Core/Common/FileSystem.h"

#include <QFile>

#include <cstdio>

namespace SetApi
{

void C_Set::removeItem(unsigned int index)
{
    // The set's lock for the write, and never into another set at this name.
    const std::unique_ptr<SetDoor> door = m_tie.enter();
    UpdateFilenameMap(UpdateIfStale);
    bool firstBufferChanged = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The map is the bound: an index in a gap has no file to remove, and an existing
        // index beyond a gap is removed like any other.
        const auto entry = m_fileNames.find(index);
        if (entry == m_fileNames.end())
            RTE_THROW(RTE::Exception,
                      QStringLiteral("C_Set::removeItem: Can't remove file with index ") + QString::number(index));
        const unsigned int highest = m_indexMax;
        RTE::FileSystem::RemoveFile(GetPath() + QLatin1Char('/') + entry->second);
        m_fileNames.erase(entry);
        firstBufferChanged = index == 0;
        try
        {
            if (index == highest)
                UpdateFilenameMap(UpdateAlways);
            else if (renumberBufferFiles())
                firstBufferChanged = true;
        }
        catch (...)
        {
            finishRemoval(true);
            throw;
        }
    }
    finishRemoval(firstBufferChanged);
}

void C_Set::removeItemRange(unsigned int first, unsigned int last)
{
    // The set's lock for the write, and never into another set at this name.
    const std::unique_ptr<SetDoor> door = m_tie.enter();
    UpdateFilenameMap(UpdateIfStale);
    if (last < first)
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("C_Set::removeItemRange: End index must not be smaller than start index."));
    if (first < GetIndexMin())
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("C_Set::removeItemRange: Start index must not be smaller than minimum index."));
    if (last > GetIndexMax())
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("C_Set::removeItemRange: End index must not be higher than maximum index."));

    bool firstBufferChanged = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const unsigned int highest = m_indexMax;
        try
        {
            // Indices without a file are passed over; each entry leaves the map with its file.
            for (auto entry = m_fileNames.lower_bound(first); entry != m_fileNames.end() && entry->first <= last;)
            {
                RTE::FileSystem::RemoveFile(GetPath() + QLatin1Char('/') + entry->second);
                if (entry->first == 0)
                    firstBufferChanged = true;
                entry = m_fileNames.erase(entry);
            }
            if (last == highest)
                UpdateFilenameMap(UpdateAlways);
            else if (renumberBufferFiles())
                firstBufferChanged = true;
        }
        catch (...)
        {
            // What was removed or renamed stays so; the map follows the folder.
            UpdateFilenameMap(UpdateAlways);
            finishRemoval(true);
            throw;
        }
    }
    finishRemoval(firstBufferChanged);
}

void C_Set::ReorganizeBufferFileNames()
{
    // The set's lock for the write, and never into another set at this name.
    const std::unique_ptr<SetDoor> door = m_tie.enter();
    bool firstBufferChanged = false;
    try
    {
        firstBufferChanged = renumberBufferFiles();
    }
    catch (...)
    {
        resetFirstBufferCaches();
        notifyDataOrSizeChanged();
        throw;
    }
    if (firstBufferChanged)
        resetFirstBufferCaches();
    notifyDataOrSizeChanged();
}

bool C_Set::renumberBufferFiles()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    UpdateFilenameMap(UpdateAlways);
    bool firstBufferChanged = false;
    try
    {
        // Upwards from the lowest index, so that each file moves to a number that no file
        // still waiting holds.
        unsigned int i = 0;
        for (const auto& [index, fileName] : m_fileNames)
        {
            if (index != i)
            {
                const QString oldPath = GetPath() + QLatin1Char('/') + fileName;
                const QString newName = GetStorageName(false, i, GetParameterStrFromFileName(fileName),
                                                       RTE::FileSystem::ExtractExtension(oldPath, false));
                RTE::FileSystem::Rename(oldPath, GetPath() + QLatin1Char('/') + newName);
                if (i == 0)
                    firstBufferChanged = true;
            }
            ++i;
        }
    }
    catch (...)
    {
        UpdateFilenameMap(UpdateAlways);
        throw;
    }
    UpdateFilenameMap(UpdateAlways);
    return firstBufferChanged;
}

void C_Set::finishRemoval(bool firstBufferChanged)
{
    const bool empty = isEmpty();
    if (empty)
        m_emptied = true;
    if (empty || firstBufferChanged)
        resetFirstBufferCaches();
    notifyDataOrSizeChanged();
}

QFileInfo C_Set::GetFileInfoForIndex(unsigned int index) const
{
    UpdateFilenameMap(UpdateIfStale);
    const QString fileName = filenameFor(index);
    if (fileName.isEmpty())
        RTE_THROW(RTE::Exception,
                  QStringLiteral("Filename for index ") + QString::number(index) + QStringLiteral(" not available."));
    return QFileInfo(GetPath() + QLatin1Char('/') + fileName);
}

void C_Set::CopyBufferFromSet(const I_FileBasedSet& source, unsigned int sourceIndex, unsigned int targetIndex,
                              CopyParameterValueSpec rule)
{
    // The set's lock for the write, and never into another set at this name.
    const std::unique_ptr<SetDoor> door = m_tie.enter();
    UpdateFilenameMap(UpdateIfStale);
    const QFileInfo info = source.GetFileInfoForIndex(sourceIndex);

    QString name;
    QString value;
    switch (rule.GetCopyMode())
    {
    case CopyParameterValueSpec::ParameterFromFileName:
    {
        const QString base = info.completeBaseName();
        name = ExtractParameterNameFromFilename(base);
        value = ExtractParameterValueFromFilename(base, name);
        break;
    }
    case CopyParameterValueSpec::SpecifiedParameter:
    {
        name = rule.GetSpecifiedParameterName();
        const QString sourcePath = info.absoluteFilePath();
        value = ExtractParameterValueFromFilename(sourcePath, name);
        // A value that ends the file name runs into its extension, which the target
        // gets anyway.
        const QString extension = QLatin1Char('.') + info.suffix();
        if (!info.suffix().isEmpty() && value.endsWith(extension) &&
            sourcePath.endsWith(name + QLatin1Char('=') + value))
            value.chop(extension.size());
        if (value.isEmpty())
            name.clear();
        break;
    }
    default:
        break;
    }

    const QFileInfo target = BuildFileNameForBufferIndex(targetIndex, info.suffix(), name, value);
    // A buffer copied onto its own file is in place already.
    const QString sourceFile = QFileInfo(info.absoluteFilePath()).canonicalFilePath();
    if (sourceFile.isEmpty() || sourceFile != QFileInfo(target.absoluteFilePath()).canonicalFilePath())
        RTE::FileSystem::CopyFile(info.absoluteFilePath(), target.absoluteFilePath(), true);

    // The copy is in place: the map names it, and a file that held the index under
    // another name goes, so that no later listing can pick it instead.
    // Listeners hear of the copy once the map and the caches know it, also when the old
    // file cannot be removed.
    const QString previous = filenameFor(targetIndex);
    AddFilenameToMap(targetIndex, target.fileName());
    if (targetIndex == 0)
        resetFirstBufferCaches();
    const auto notify = [&] {
        notifyStoreBuffer(targetIndex);
        notifyDataOrSizeChanged();
    };
    try
    {
        if (!previous.isEmpty() && previous != target.fileName())
            RTE::FileSystem::RemoveFile(GetPath() + QLatin1Char('/') + previous);
    }
    catch (...)
    {
        notify();
        throw;
    }
    notify();
}
} // namespace SetApi
