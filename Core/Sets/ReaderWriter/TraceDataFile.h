#pragma once

// The header of AD trace data files (".trc"), read and written on an open file.

#include "Core/Sets/ReaderWriter/StreamRecords.h"

#include <QIODevice>

namespace SetApi::Private
{
//! Writes the three fields and the zero rest of the header; false when the device refused
//! any of it.
bool WriteTraceDataHeaderToOpenedFile(const TraceDataHeader& header, QIODevice& file);
//! Reads the three fields and positions the file at the data; false when the fields cannot
//! be read or the file cannot be positioned, the header then left as it was. A file
//! shorter than the header is positioned beyond its end: the caller's length checks see
//! no data.
bool ReadTraceDataHeaderFromOpenedFile(TraceDataHeader& header, QIODevice& file);
} // namespace SetApi::Private
