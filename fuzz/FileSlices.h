#pragma once

// How the set targets turn a slice of fuzzer input into a changed file: the first byte
// chooses the change, the next two (little-endian) give an offset.

#include <QByteArray>
#include <QtGlobal>

namespace FuzzSlices
{
//! The little-endian 16-bit number at `at`; the caller checks that two bytes are there.
inline unsigned int u16(const QByteArray& bytes, qsizetype at)
{
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned int>(static_cast<unsigned char>(bytes[at + 1]))
                                                       << 8;
}

//! The file after the slice's change: replaced by the slice's rest, cut at the offset, or
//! overwritten from the offset (grown with zeros as needed).
inline QByteArray apply(const QByteArray& original, const QByteArray& slice)
{
    const int mode = static_cast<unsigned char>(slice[0]) % 3;
    if (mode == 0 || slice.size() < 3)
        return slice.mid(1);
    const unsigned int at = u16(slice, 1);
    if (mode == 2)
        return original.left(static_cast<qsizetype>(at));
    QByteArray result = original;
    const QByteArray data = slice.mid(3);
    if (result.size() < qsizetype(at) + data.size())
        result.resize(qsizetype(at) + data.size(), '\0');
    result.replace(qsizetype(at), data.size(), data);
    return result;
}
} // namespace FuzzSlices
