#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <cstdio>
#include <memory>

namespace RTE
{
class SafeFileWriter;

//! Opens a file named by a Qt string as a standard-I/O stream for the readers and
//! writers that work on FILE*.
//!
//! A file opened for writing is written beside its final place (SafeFileWriter) and
//! replaces it only when the object is closed without error: an existing file stays untouched until
//! then, and a write that fails (or an exception that unwinds past the object)
//! leaves it as it was. A target that is not a regular file (a device, a pipe, a folder)
//! is refused when it is opened for writing.
//!
//! The stream of a file opened for writing keeps the system's error number of its first
//! write that failed (a full disk, the file-size limit, a quota), however long before the
//! close that was: every later write of the stream fails with it, and close() reports it.
class WEXBASE_EXPORT QFileAsFILE
{
public:
    explicit QFileAsFILE(QString path);
    QFileAsFILE(const QFileAsFILE&) = delete;
    QFileAsFILE& operator=(const QFileAsFILE&) = delete;
    //! Closes as close() does; a write that cannot be completed here is discarded
    //! silently, and so is one whose object is destroyed by an exception.
    ~QFileAsFILE();

    void openForReading() { open(false); }
    void openForWriting() { open(true); }
    //! Throws VerificationFailed "File already open" when a stream was opened before,
    //! SystemFileOpenError "Unable to open file \"<path>\"" (reading) or
    //! SystemFileWriteError "Unable to create file \"<path>\": <reason>" (writing, with the
    //! system's reason and error number; "Not a regular file" and EEXIST for a target that
    //! is no regular file) when the file cannot be opened.
    void open(bool write);

    //! The stream; null before opening and after close().
    FILE* get() const { return m_file; }

    //! Closes the stream when this object owns it. A file written through this object
    //! is then put in place; throws FileWriteError (a SystemFileWriteError naming the file
    //! and carrying the error number of the first write that failed) when the data could
    //! not be stored (the previous file, if any, is then left as it was), with the
    //! system's reason after the file name.
    void close();

    //! Closes the stream without putting a written file in place: the file that was
    //! there before stays as it was and the data written are dropped. Never throws.
    void discard() noexcept;

    //! The caller has closed the stream itself: it is not closed again here, but a
    //! written file is still put in place by close() or the destructor.
    void alreadyClosed() { m_owns = false; }

    //! The system's error number of the first write of the stream opened for writing that
    //! failed; 0 when none failed. Kept after close() and discard() until the next open.
    int systemError() const;

private:
    struct WriteStream;

    void finish(bool commit);

    QString m_path;
    FILE* m_file = nullptr;
    bool m_owns = false;
    bool m_writing = false;
    bool m_finished = false;
    int m_uncaughtAtOpen = 0;
    std::unique_ptr<SafeFileWriter> m_saveFile;
    std::unique_ptr<WriteStream> m_stream;
};
} // namespace RTE
