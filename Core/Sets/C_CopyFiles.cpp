/*
 * Runs a folder copy on a worker thread in up to two passes over the same filtered listing: an
 * optional one that adds up files and bytes, then the one that copies. SetParameters stores the
 * job and clears the finished state, Start creates the thread, and ThreadFunction runs the passes.
 * The counts and the current file name are shared with polling threads under m_progressMutex. The
 * job's parameters have no lock, so they may change only while no worker runs.
 */
#include "Core/Sets/C_CopyFiles.h"

#include "Core/Common/FileOperations.h"
#include "Core/Sets/CopyFilesDetail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <array>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace SetApi
{
namespace
{
// write may take fewer bytes than asked, so the rest is offered again: of 65536 bytes with 40000
// taken, the next call gets 25536. A return of 0 counts as failure, which keeps the loop from
// spinning.
bool writeAll(int fd, const char* data, ssize_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// Copies the bytes of one open file into another: in the kernel where the file system
// allows it, else through a buffer.
bool copyData(int in, int out)
{
    for (;;)
    {
        // The null offsets make the kernel use and advance both descriptors' own positions. A call
        // moves at most 1 GiB, so a 2.5 GiB file needs at least three calls and one more that
        // returns 0.
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, std::size_t(1) << 30, 0);
        if (copied == 0)
            return true;
        if (copied < 0)
        {
            if (errno == EINTR)
                continue;
            // Both positions stand right after the last byte copied, so the buffer loop carries on
            // from there instead of starting again.
            break;
        }
    }
    std::array<char, 1 << 16> buffer;
    for (;;)
    {
        const ssize_t read = ::read(in, buffer.data(), buffer.size());
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return false;
        if (read == 0)
            return true;
        if (!writeAll(out, buffer.data(), read))
            return false;
    }
}

// Copies a file under a temporary name beside the target and renames it over the target,
// so that the target is replaced only by a complete copy, and a file copied onto itself
// stays whole.
bool copyFile(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    const QFileInfo targetInfo(target);
    // The temporary file lies in the target's folder because rename cannot cross file systems. For
    // /data/B1.im7 the template is /data/.B1.im7.XXXXXX.
    QTemporaryFile out(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName() +
                       QStringLiteral(".XXXXXX"));
    if (!out.open() || !copyData(in.handle(), out.handle()))
        return false;
    // QFile's own rename refuses an existing target, while the POSIX call replaces it in one step.
    // On failure the destructor of out removes the temporary file.
    if (std::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    out.setAutoRemove(false);
    return true;
}

// The name filter applies to folders as well: with "*.im7" a recursive copy enters only subfolders
// whose own names end in .im7.
QStringList entries(const QString& folder, const QString& nameFilter, QDir::Filters kind)
{
    return QDir(folder).entryList({nameFilter}, kind | QDir::NoDotAndDotDot, QDir::Unsorted);
}
} // namespace

C_CopyFiles::C_CopyFiles() : RTE::Thread(RTE::CreateDefaultThreadExeptionHandler()) {}

C_CopyFiles::~C_CopyFiles()
{
    // The worker uses this class's members, which are gone by the time the base destructor runs,
    // so it has to end here.
    Join();
}

void C_CopyFiles::SetParameters(const QString& sourceFolder, const QString& nameFilter,
                                const QString& destinationFolder, bool recursive, bool trackProgress)
{
    m_sourceFolder = sourceFolder;
    m_nameFilter = nameFilter;
    m_destinationFolder = destinationFolder;
    m_recursive = recursive;
    m_trackProgress = trackProgress;
    // Without the reset, GetProgress and WaitUntilFinished would report the previous run's end as
    // that of the new one.
    m_finished.Reset();
    m_result = true;
}

void C_CopyFiles::Start()
{
    Create();
}

bool C_CopyFiles::GetProgress(int& filesToCopy, int& filesCopied, unsigned long& bytesToCopy,
                              unsigned long& bytesCopied, QString& currentFile)
{
    {
        std::lock_guard lock(m_progressMutex);
        filesToCopy = m_filesToCopy;
        filesCopied = m_filesCopied;
        bytesToCopy = m_bytesToCopy;
        bytesCopied = m_bytesCopied;
        currentFile = m_currentFile;
    }
    return m_finished.IsSignaled();
}

bool C_CopyFiles::WaitUntilFinished()
{
    m_finished.Wait();
    return m_result;
}

void C_CopyFiles::ThreadFunction()
{
    Detail::runAndSignal(m_result, m_finished, [this] {
        {
            std::lock_guard lock(m_progressMutex);
            m_filesToCopy = 0;
            m_filesCopied = 0;
            m_bytesToCopy = 0;
            m_bytesCopied = 0;
            m_currentFile.clear();
        }
        // Counting comes first so that pollers see full totals while files arrive. Its return
        // value is dropped, since CopyFiles checks the folders itself and decides the result.
        if (m_trackProgress)
            UpdateNumberOfFiles(m_sourceFolder, m_destinationFolder, m_recursive);
        return CopyFiles(m_sourceFolder, m_destinationFolder, m_recursive);
    });
}

bool C_CopyFiles::UpdateNumberOfFiles(const QString& source, const QString& destination, bool recursive)
{
    const QDir folder(source);
    if (!folder.exists())
        return false;
    for (const QString& name : entries(source, m_nameFilter, QDir::Files))
    {
        // The size is read before the lock is taken, so pollers do not wait for the disk.
        const std::uint64_t size = static_cast<std::uint64_t>(QFileInfo(folder.filePath(name)).size());
        std::lock_guard lock(m_progressMutex);
        ++m_filesToCopy;
        m_bytesToCopy += size;
    }
    if (!recursive)
        return true;
    for (const QString& name : entries(source, m_nameFilter, QDir::Dirs))
    {
        if (!UpdateNumberOfFiles(source + u'/' + name, destination + u'/' + name, m_recursive))
            return false;
    }
    return true;
}

bool C_CopyFiles::CopyFiles(const QString& source, const QString& destination, bool recursive)
{
    const QDir sourceDir(source);
    const QDir destinationDir(destination);
    if (!sourceDir.exists() || !destinationDir.exists())
        return false;
    for (const QString& name : entries(source, m_nameFilter, QDir::Files))
    {
        const QString file = sourceDir.absoluteFilePath(name);
        if (m_trackProgress)
        {
            std::lock_guard lock(m_progressMutex);
            // A file is counted when its copy begins, its bytes only once it has arrived: during
            // the third file a poller sees 3 files but the bytes of two.
            ++m_filesCopied;
            m_currentFile = file;
        }
        const QString target = destinationDir.absoluteFilePath(name);
        if (!copyFile(file, target))
            return false;
        RTE::FileSystem::SetWritePermission(target);
        if (m_trackProgress)
        {
            const std::uint64_t size = static_cast<std::uint64_t>(QFileInfo(target).size());
            std::lock_guard lock(m_progressMutex);
            m_bytesCopied += size;
        }
    }
    if (recursive)
    {
        for (const QString& name : entries(source, m_nameFilter, QDir::Dirs))
        {
            destinationDir.mkpath(name); // a failure shows in the copy below
            if (!CopyFiles(source + u'/' + name, destination + u'/' + name, m_recursive))
                return false;
        }
    }
    return true;
}
} // namespace SetApi
