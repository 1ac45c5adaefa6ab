#pragma once

// Opening the files of a set for reading. A set folder can hold anything under a file's
// name: a FIFO would make a plain open wait for a writer for ever, a device would hand out
// endless bytes. The readers of the set types open only regular files (links followed) and
// treat anything else as a file that is not there.

#include <QFile>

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
} // namespace SetApi
