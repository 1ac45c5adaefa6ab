#pragma once

// The path of the file behind an open standard-I/O stream, for messages that name the
// file a reader was given only as a stream.

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <cstdio>

namespace RTE::FileSystem
{
//! The path of the file the stream reads or writes (Linux: the link of its descriptor
//! in /proc/self/fd); empty for a null stream, a stream without descriptor or one whose
//! file has no path.
WEXBASE_EXPORT QString PathOfStream(FILE* stream);
} // namespace RTE::FileSystem
