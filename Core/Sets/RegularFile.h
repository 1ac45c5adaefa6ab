#pragma once

// Opening the files of a set for reading. A set folder can hold anything under a file's
// name: a FIFO would make a plain open wait for a writer for ever, a device would hand out
// endless bytes. The readers of the set types open only regular files (links followed) and
// treat anything else as a file that is not there.

#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"
#include "Core/Common/WexbaseExport.h"

#include <QFile>

#include <typeinfo>

namespace SetApi
{
//! Opens the file named by `file.fileName()` for reading (`mode` adds Text or Unbuffered)
//! when it is a regular file; false, and the file left closed, when it is missing, cannot be
//! opened or is not a regular file. A FIFO under the name is refused without waiting for
//! its other end.
bool openRegularFile(QFile& file, QIODevice::OpenMode mode = QIODevice::ReadOnly);

//! Why a file does not open for reading, as the system's error number (ENOENT, EACCES, ...),
//! asked again of the system; 0 when it opens now (it is there and readable, so what failed
//! was its content or its kind).
int readRefusal(const QString& path);

//! Closes a file open for writing without writing what it still buffers: the bytes that
//! QFile holds in its write buffer are dropped, what reached the file before stays. For a
//! writer that lets go of a file that is no longer its set's (a flush on close would put
//! those bytes into it). Nothing happens when the file is not open.
void closeUnwritten(QFileDevice& file) noexcept;

//! Throws RTE::FileVerificationFailed for the file at `path` that its reader could not use:
//! the message, the file, and the system's error number when the file does not open now
//! (ENOENT, EACCES, ...), else 0 (its content is damaged). An entry that is there but is
//! no regular file (a FIFO, a device, a folder) gets 0 and says so after the message; it
//! is never opened in a way that waits.
[[noreturn]] WEXBASE_EXPORT void throwSetFileFailed(const QString& message, const QString& path);

//! Runs `work`, which reads the file at `path`: a verification failure of the reading that
//! names no file (or a plain library error of it) leaves as RTE::FileVerificationFailed
//! naming the file, by throwSetFileFailed(). Errors that name their file already, and
//! errors of other kinds, go on unchanged.
template <typename Work>
decltype(auto) readingSetFile(const QString& path, Work&& work)
{
    try
    {
        return work();
    }
    catch (const RTE::FileVerificationFailed&)
    {
        throw;
    }
    catch (const RTE::VerificationFailed& error)
    {
        throwSetFileFailed(error.message(), path);
    }
    catch (const RTE::Exception& error)
    {
        if (typeid(error) != typeid(RTE::Exception))
            throw;
        throwSetFileFailed(error.message(), path);
    }
}
} // namespace SetApi
