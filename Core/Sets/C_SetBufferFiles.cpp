#include "Core/Sets/C_Set.h"

#include "Core/Sets/SetLogger.h"

#include "Core/Common/FileNameOps.h"
#include "Core/Common/FileSystem.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace SetApi
{
namespace
{
// A buffer file's name contains a "B" (any case) before a later "."; the listing applies
// that part of the rule.
const QString BufferFileFilter = QStringLiteral("B.*\\..*");

bool hasBufferFileSuffix(const QString& fileName)
{
    const QStringView suffix = QStringView(fileName).mid(fileName.lastIndexOf(QLatin1Char('.')) + 1);
    for (const char* known : {"IMX", "IMG", "IM7", "VEC", "VC7"})
        if (suffix.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The buffer number of a file name, read from its second character: blanks, an optional
// sign, decimal digits. Nothing for a number below 1 and for one beyond the range of
// int, which must not wrap into a small number.
std::optional<int> bufferNumber(const QString& fileName)
{
    const QByteArray text = fileName.toLatin1();
    qsizetype at = 1;
    while (at < text.size() && isBlank(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    long long number = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    {
        number = number * 10 + (text[at] - '0');
        if (number > INT_MAX)
            return std::nullopt;
    }
    if (negative || number < 1)
        return std::nullopt;
    return static_cast<int>(number);
}

QString bufferNumberText(unsigned long long number)
{
    return QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0'));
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
    UpdateFilenameMap(UpdateIfStale);
    std::lock_guard lock(m_mutex);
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
    for (const QString& path : RTE::FileSystem::GetFiles(m_path, BufferFileFilter, false, false))
    {
        const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        if (!hasBufferFileSuffix(fileName))
            continue;
        const std::optional<int> number = bufferNumber(fileName);
        if (!number)
            continue;
        // Of two files with one number, the one listed later wins.
        files[*number] = fileName;
        if (firstOnly)
            break;
    }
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
        for (const auto& [number, fileName] : getFileList(false))
            AddFilenameToMap(static_cast<unsigned int>(number - 1), fileName);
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
    UpdateFilenameMap(UpdateIfStale);
    std::lock_guard lock(m_mutex);
    return m_indexMin;
}

unsigned int C_Set::GetIndexMax() const
{
    UpdateFilenameMap(UpdateIfStale);
    std::lock_guard lock(m_mutex);
    return m_indexMax;
}

bool C_Set::isIndexExisting(unsigned int index) const
{
    UpdateFilenameMap(UpdateIfStale);
    std::lock_guard lock(m_mutex);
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
    UpdateFilenameMap(UpdateIfStale);
    std::lock_guard lock(m_mutex);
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
    path = m_path + QLatin1Char('/') + entry->second;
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
