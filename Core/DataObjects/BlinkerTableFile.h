#pragma once

// On-disk layout of the blinker table side file "<prefix>-scmos-2.dat", little-endian,
// no padding:
//
//   offset  size        field
//   0       int32       format value, written 1, not examined on reading
//   4       int32       number of entries N, read as unsigned 32-bit
//   8       int64       byte offset of the first entry from the start of the file, written 16
//   16      N x int32   the table entries, in table order
//
// A file shorter than the header reads as if the missing header bytes were zero, so an
// empty file holds an empty table.

#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <cstring>

namespace DataObjects::BlinkerTableFile
{
constexpr std::int32_t formatValue = 1;
constexpr qint64 headerSize = 16;
constexpr qint64 countOffset = 4;
constexpr qint64 firstEntryOffset = 8;
constexpr qint64 entrySize = 4;

struct Header
{
    std::uint32_t count = 0;
    qint64 firstEntry = 0;
};

//! The 16 header bytes of a table of `count` entries that follow directly.
inline QByteArray encodeHeader(std::uint32_t count)
{
    QByteArray bytes(headerSize, '\0');
    qToLittleEndian<std::int32_t>(formatValue, bytes.data());
    qToLittleEndian<std::uint32_t>(count, bytes.data() + countOffset);
    qToLittleEndian<qint64>(headerSize, bytes.data() + firstEntryOffset);
    return bytes;
}

//! The header fields of 16 bytes (missing bytes already zero).
inline Header decodeHeader(const char* bytes)
{
    Header header;
    header.count = qFromLittleEndian<std::uint32_t>(bytes + countOffset);
    header.firstEntry = qFromLittleEndian<qint64>(bytes + firstEntryOffset);
    return header;
}

//! The entries as little-endian int32 values.
inline QByteArray encodeEntries(const int* entries, std::size_t count)
{
    QByteArray bytes(qsizetype(count * entrySize), Qt::Uninitialized);
    for (std::size_t i = 0; i < count; ++i)
        qToLittleEndian<std::int32_t>(entries[i], bytes.data() + i * entrySize);
    return bytes;
}

//! Entry i of little-endian int32 bytes.
inline int decodeEntry(const char* bytes, std::size_t i)
{
    return qFromLittleEndian<std::int32_t>(bytes + i * entrySize);
}
} // namespace DataObjects::BlinkerTableFile
