#pragma once

#include "Core/Common/Condition.h"
#include "Core/Common/Thread.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <cstdint>
#include <mutex>

namespace SetApi
{
//! Copies the files of a folder into another folder on a worker thread of its own,
//! optionally with its subfolders, while the starting thread polls the progress or waits
//! for the result. Each file arrives under a temporary name beside its target and is
//! renamed over it, so a copy that fails keeps the file that was there. A copier is reused
//! by SetParameters and Start once its copy has finished; destroying it waits for the
//! worker.
class WEXBASE_EXPORT C_CopyFiles : public RTE::Thread
{
public:
    C_CopyFiles();
    ~C_CopyFiles() override;

    //! Prepares a copy of the files of sourceFolder whose names match nameFilter (a Qt name
    //! filter, such as "*.*") into destinationFolder, which must exist. With recursive, the
    //! subfolders matching the filter are copied too, into folders created as needed. With
    //! trackProgress, the counts are made before and kept while the copy runs.
    void SetParameters(const QString& sourceFolder, const QString& nameFilter, const QString& destinationFolder,
                       bool recursive, bool trackProgress);
    //! Starts the copy on a worker thread (after a previous worker has ended).
    void Start();
    //! The progress so far; returns whether the copy has finished.
    bool GetProgress(int& filesToCopy, int& filesCopied, unsigned long& bytesToCopy, unsigned long& bytesCopied,
                     QString& currentFile);
    //! Waits until the copy has finished; true when every file arrived. An exception that
    //! ends the worker makes the result false.
    bool WaitUntilFinished();

    //! The worker's two steps: counting the files and bytes to copy, and copying them.
    //! False when a folder is missing or a file cannot be copied (copying stops there).
    bool UpdateNumberOfFiles(const QString& source, const QString& destination, bool recursive);
    bool CopyFiles(const QString& source, const QString& destination, bool recursive);

protected:
    void ThreadFunction() override;

private:
    QString m_sourceFolder;
    QString m_nameFilter;
    QString m_destinationFolder;
    bool m_recursive = false;
    bool m_trackProgress = false;
    bool m_result = true;
    RTE::Condition m_finished;

    std::mutex m_progressMutex;
    int m_filesToCopy = 0;
    int m_filesCopied = 0;
    std::uint64_t m_bytesToCopy = 0;
    std::uint64_t m_bytesCopied = 0;
    QString m_currentFile;
};
} // namespace SetApi
