#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QFileDevice;
class QIODevice;

namespace RTE
{
//! As writeFileSafely() below, for callers that report a failure by their result: false,
//! with the target untouched and nothing left beside it, when the file could not be
//! replaced; errno then holds the system's error number of the failure (EIO when there was
//! none). Nothing is thrown or logged.
WEXBASE_EXPORT bool tryWriteFileSafely(const QString& path, const void* data, qint64 size) noexcept;
WEXBASE_EXPORT bool tryWriteFileSafely(const QString& path, const QByteArray& content) noexcept;
//! As above, with the new content written in `temporaryFolder` (a folder on the target's
//! volume, see SafeFileWriter) rather than beside the target.
WEXBASE_EXPORT bool tryWriteFileSafely(const QString& path, const QByteArray& content,
                                       const QString& temporaryFolder) noexcept;

//! The one way the library replaces a file.
//!
//! The new content is written into a file beside the target; every write, the flush and
//! the sync to disk are checked, and only then is the file renamed over the target. On
//! any failure the target stays as it was, the file beside it is removed, and
//! FileWriteError (a SystemFileWriteError) names the path and the system's reason ("Error
//! writing to file '<path>': <reason>") and carries the system's error number (ENOSPC,
//! EACCES, ...). A target that is not a regular file (a pipe, a device) is refused by its
//! kind and never opened: "Not a regular file" with EEXIST, an entry in the way that is
//! kept. A buffered QSaveFile alone is not enough for this: it can
//! commit a file that a failed buffered write left short.
//!
//! A target that is a symbolic link is replaced as a link: the new file takes the link's
//! place in its folder, and the file the link points at keeps its bytes.
//!
//! Writers that hold the whole content use writeFileSafely(); streaming writers open a
//! SafeFileWriter, write through write() or device(), and commit(). An object that is
//! destroyed before commit() discards what it wrote.
class WEXBASE_EXPORT SafeFileWriter
{
public:
    explicit SafeFileWriter(QString path);
    //! The new content goes into a file in `temporaryFolder` (which must be on the target's
    //! volume, so that the rename is one step) rather than beside the target: for a caller
    //! whose clean-up after a kill looks there, so that a kill before the rename leaves no
    //! file beside the target. Empty: beside the target.
    SafeFileWriter(QString path, QString temporaryFolder);
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;
    ~SafeFileWriter();

    //! Creates the file beside the target. Throws FileWriteError when the target is a
    //! folder or another non-regular file, or when the file cannot be created.
    void open();
    bool isOpen() const;

    //! Appends bytes. Throws FileWriteError (and discards the file) when they cannot be
    //! written.
    void write(const void* data, qint64 size);
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }

    //! A write-only device over write() for stream writers (QTextStream, QDataStream,
    //! QXmlStreamWriter, ...). A failed write makes the device's write() return -1, drops
    //! the file, and is reported by commit(). Valid while the object lives.
    QIODevice& device();

    //! The descriptor of the file beside the target, for writers that write through a
    //! stream of their own on a duplicate of it; they must flush and close that stream
    //! (and check it) before commit(). -1 when the file is not open.
    int handle() const;

    //! The number of bytes written through write() and device() so far.
    qint64 pos() const { return m_written; }

    //! Writes what is still buffered, syncs the file and renames it over the target.
    //! Throws FileWriteError when any of this or an earlier write failed; the target is
    //! then untouched and the file beside it removed.
    void commit();

    //! commit() for writers that stream through device(): commits when `contentComplete`
    //! (e.g. a QXmlStreamWriter reported no error), else discards. True only when the
    //! target was replaced; never throws, so the caller reports the failure its own way.
    bool commitIfComplete(bool contentComplete) noexcept;

    //! Drops the file beside the target; the target stays as it was. Never throws.
    void discard() noexcept;

    QString path() const { return m_path; }
    //! The reason of the first failure; empty when nothing failed.
    QString errorString() const { return m_error; }
    //! The system's error number of the first failure (ENOSPC, EACCES, EEXIST for a target
    //! that is not a regular file, ...); 0 when nothing failed.
    int systemError() const { return m_code; }

private:
    class Device;
    friend bool tryWriteFileSafely(const QString& path, const QByteArray& content,
                                   const QString& temporaryFolder) noexcept;

    bool openFile();
    bool append(const char* data, qint64 size);
    bool writeOut(const char* data, qint64 size);
    bool finish();
    bool failed(const QString& reason, int code);
    [[noreturn]] void raise() const;

    QString m_path;
    QString m_temporaryFolder;
    //! A QSaveFile, or a temporary file renamed over the target (for a target that is a link,
    //! and for a temporary folder of the caller's).
    std::unique_ptr<QFileDevice> m_file;
    bool m_renamesTemporary = false;
    std::unique_ptr<Device> m_device;
    QByteArray m_buffer;
    qint64 m_written = 0;
    QString m_error;
    int m_code = 0;
};

//! Tests: called with the target once its new content is whole and synced in the file beside
//! it (or in the caller's temporary folder), just before that file takes the target's place,
//! to stop the process there. Null for none.
using SafeWriteRenameHook = void (*)(const QString& target);
WEXBASE_EXPORT void SetSafeWriteRenameHook(SafeWriteRenameHook hook);

//! Replaces the file at the path by the bytes through a SafeFileWriter; throws
//! FileWriteError as it does.
WEXBASE_EXPORT void writeFileSafely(const QString& path, const QByteArray& content);
WEXBASE_EXPORT void writeFileSafely(const QString& path, const void* data, qint64 size);
} // namespace RTE
