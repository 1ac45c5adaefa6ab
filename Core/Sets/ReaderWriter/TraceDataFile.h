#pragma once

// The header of AD trace data files (".trc"), read and written on an open file.

#include <QIODevice>

#include <cstdint>

namespace SetApi::Private
{
//! The three fields of the 512-byte header, in file order; the rest of the header is zero.
struct TraceDataHeader
{
    std::uint32_t fileIdentifier = 0;
    std::uint32_t contentType = 0;
    std::uint64_t count = 0;
};

//! The identifier that opens every trace data file.
constexpr std::uint32_t traceFileIdentifier = 34075; // 0x851B
//! Content types: raw 16-bit samples, or pairs of doubles (x, y).
constexpr std::uint32_t traceContentRawSamples = 1;
constexpr std::uint32_t traceContentDoublePairs = 2;
constexpr std::int64_t traceHeaderSize = 512;
constexpr std::int64_t traceHeaderFieldsSize = 16;

//! Writes the three fields and the zero rest of the header; false when the device refused
//! any of it.
bool WriteTraceDataHeaderToOpenedFile(const TraceDataHeader& header, QIODevice& file);
//! Reads the three fields and positions the file at the data; false when the file is
//! shorter than the header or cannot be positioned, the header then left as it was.
bool ReadTraceDataHeaderFromOpenedFile(TraceDataHeader& header, QIODevice& file);
} // namespace SetApi::Private
