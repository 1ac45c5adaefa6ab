#include "Core/Sets/C_Set.h"

#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetOwnFiles.h"

#include "Core/Common/FileNameOps.h"

#include <QFile>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace SetApi
{
namespace
{
// Whether a listed entry is a regular file (links followed); the file system's entry type
// answers without a stat where it knows it.
bool isRegularFile(int folder, const dirent& entry)
{
    if (entry.d_type == DT_REG)
        return true;
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK)
        return false;
    struct stat info
    {
    };
    return fstatat(folder, entry.d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

// Of two files with one number the set takes a name it writes itself ("B00001.im7") over
// another spelling of the number (a user's "B1.im7" or "b00001.im7", which the set neither
// writes nor replaces), and otherwise the one that is last in the order of names ignoring
// case (then exactly), whatever order the folder is listed in.
bool listedBefore(const QString& a, const QString& b)
{
    const bool ownA = IsWrittenBufferFileName(a);
    if (ownA != IsWrittenBufferFileName(b))
        return !ownA;
    const int order = QString::compare(a, b, Qt::CaseInsensitive);
    return order < 0 || (order == 0 && a < b);
}

class FolderReader
{
public:
    explicit FolderReader(const QString& path) : m_folder(opendir(QFile::encodeName(path).constData())) {}
    ~FolderReader()
    {
        if (m_folder != nullptr)
            closedir(m_folder);
    }
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    DIR* folder() const { return m_folder; }

private:
    DIR* m_folder;
};

QString bufferNumberText(unsigned long long number)
{
    return QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0'));
}

using Listing = std::vector<std::pair<int, QString>>;

// The buffer files of a folder as buffer number and file name, in ascending number, one
// file per number. One pass over the folder's entries: the name rules are tested on the
// bytes, and only the names that pass are decoded. A folder that cannot be read lists as
// empty. With firstOnly the listing stops at the first buffer file.
Listing listBufferFiles(const QString& path, bool firstOnly)
{
    Listing files;
    const FolderReader reader(path);
    if (reader.folder() == nullptr)
        return files;
    const int descriptor = dirfd(reader.folder());
    while (const dirent* entry = readdir(reader.folder()))
    {
        const char* name = entry->d_name;
        const std::size_t length = std::strlen(name);
        // The rule is tested on the bytes; only the names that pass are decoded.
        const std::optional<int> number = NativeBufferFileNumber(name, length);
        if (!number || !isRegularFile(descriptor, *entry))
            continue;
        QString fileName = QString::fromUtf8(name, static_cast<qsizetype>(length));
        files.emplace_back(*number, std::move(fileName));
        if (firstOnly)
            break;
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : listedBefore(a.second, b.second);
    });
    // Of the files of one number the last one stays.
    const auto last =
        std::unique(files.rbegin(), files.rend(), [](const auto& a, const auto& b) { return a.first == b.first; });
    files.erase(files.begin(), last.base());
    return files;
}
} // namespace

bool C_Set::isEmpty() const
{
    std::lock_guard lock(m_mutex);
    // A stale map is not built for this: the listing stops at the first buffer file.
    if (m_stale)
        return getFileList(true).empty();
    return m_fileNames.empty();
}

unsigned int C_Set::getSize() const
{
    std::lock_guard lock(m_mutex);
    UpdateFilenameMap(UpdateIfStale);
    return static_cast<unsigned int>(m_fileNames.size());
}

void C_Set::GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const
{
    count = getSize();
    first = GetIndexMin();
    last = GetIndexMax();
}

void C_Set::updateSize()
{
    UpdateFilenameMap(UpdateAlways);
    resetFirstBufferCaches();
}

std::map<int, QString> C_Set::getFileList(bool firstOnly) const
{
    std::map<int, QString> files;
    for (auto& [number, fileName] : listBufferFiles(m_path, firstOnly))
        files.emplace_hint(files.end(), number, std::move(fileName));
    return files;
}

void C_Set::UpdateFilenameMap(E_UpdateMode mode) const
{
    std::lock_guard lock(m_mutex);
    if (mode != UpdateAlways && !m_stale)
        return;
    m_stale = false;
    m_indexMin = 0;
    m_indexMax = 0;
    m_fileNames.clear();
    try
    {
        // The listing comes in ascending number: the map is filled from its end.
        for (auto& [number, fileName] : listBufferFiles(m_path, false))
        {
            const auto index = static_cast<unsigned int>(number - 1);
            if (m_fileNames.empty())
                m_indexMin = index;
            m_indexMax = index;
            m_fileNames.emplace_hint(m_fileNames.end(), index, std::move(fileName));
        }
    }
    catch (const std::exception& error)
    {
        // The map keeps what was added; the set behaves as if the rest were not there.
        logCaughtException(error);
    }
}

void C_Set::AddFilenameToMap(unsigned int index, const QString& fileName) const
{
    std::lock_guard lock(m_mutex);
    if (m_fileNames.empty())
    {
        m_indexMin = index;
        m_indexMax = index;
    }
    else
    {
        m_indexMin = std::min(m_indexMin, index);
        m_indexMax = std::max(m_indexMax, index);
    }
    m_fileNames[index] = fileName;
}

unsigned int C_Set::GetIndexMin() const
{
    std::lock_guard lock(m_mutex);
    UpdateFilenameMap(UpdateIfStale);
    return m_indexMin;
}

unsigned int C_Set::GetIndexMax() const
{
    std::lock_guard lock(m_mutex);
    UpdateFilenameMap(UpdateIfStale);
    return m_indexMax;
}

bool C_Set::isIndexExisting(unsigned int index) const
{
    std::lock_guard lock(m_mutex);
    UpdateFilenameMap(UpdateIfStale);
    return m_fileNames.count(index) != 0;
}

QString C_Set::filenameFor(unsigned int index) const
{
    std::lock_guard lock(m_mutex);
    const auto entry = m_fileNames.find(index);
    return entry == m_fileNames.end() ? QString() : entry->second;
}

bool C_Set::GetNext(unsigned int& index, QString& path) const
{
    std::lock_guard lock(m_mutex);
    if (m_stale)
        UpdateFilenameMap(UpdateIfStale);
    // The first index present at or after the one asked for; without one, the index
    // ends one above the highest index present (when it was not above it already).
    const auto entry = m_fileNames.lower_bound(index);
    if (entry == m_fileNames.end())
    {
        if (index <= m_indexMax)
            index = m_indexMax + 1;
        return false;
    }
    index = entry->first;
    QString found;
    found.reserve(m_path.size() + 1 + entry->second.size());
    found.append(m_path).append(QLatin1Char('/')).append(entry->second);
    path = std::move(found);
    return true;
}

QString C_Set::GetStorageName(bool isVector, unsigned int index, const QString& title, const QString& extension)
{
    QString name = QStringLiteral("B") + bufferNumberText(static_cast<unsigned long long>(index) + 1);
    if (!title.isEmpty())
    {
        const QString part = title.startsWith(QLatin1Char('_')) ? title : QStringLiteral("_") + title;
        name += RTE::FileNameOps::MakeValidFileName(part, '_', true);
    }
    QString suffix = extension;
    if (suffix.isEmpty())
        suffix = isVector ? QStringLiteral("vc7") : QStringLiteral("im7");
    else if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    return name + QLatin1Char('.') + suffix;
}

QFileInfo C_Set::BuildFileNameForBufferIndex(unsigned int index, const QString& extension, const QString& name,
                                             const QString& value) const
{
    QString path = m_path + QStringLiteral("/B") + bufferNumberText(static_cast<unsigned long long>(index) + 1);
    if (!name.isEmpty())
    {
        path += QLatin1Char('_') + name;
        if (!value.isEmpty())
            path += QLatin1Char('=') + value;
    }
    return QFileInfo(path + QLatin1Char('.') + extension);
}

QString C_Set::GetParameterStrFromFileName(const QString& fileName)
{
    const qsizetype underscore = fileName.indexOf(QLatin1Char('_'));
    if (underscore < 0)
        return QString();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot > underscore)
        return fileName.mid(underscore + 1, dot - underscore - 1);
    return fileName.mid(underscore + 1);
}
} // namespace SetApi
