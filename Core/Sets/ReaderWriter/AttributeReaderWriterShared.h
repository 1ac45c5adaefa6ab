#pragma once

// On-disk pieces of attribute streams shared by the writer and the reader: the 1024-byte
// header and the 12-byte item head. All integers are little-endian.

#include "Core/Common/WexbaseExport.h"

#include <bit>
#include <cstdint>

class QFile;

namespace SetApi::Private
{
static_assert(std::endian::native == std::endian::little,
              "attribute streams are read and written as they lie in memory");

//! Bytes of the stream header: the version, then zero bytes up to this size.
inline constexpr std::int64_t AttributeHeaderSize = 1024;

//! The header in memory: only the version (1 for every stream this library writes).
struct AttributeHeader
{
    std::uint32_t version = 1;
};

//! Head of one item: type, name length and data length; the name and the data follow.
struct AttributeItem
{
    enum AttributeType : std::uint32_t
    {
        EndOfStream = 0,
        Text = 1,
        WordArray = 2,
        IntArray = 3,
        FloatArray = 4,
        DoubleArray = 5,
        EndOfImage = 0xFFFFFFFFu,
    };

    std::uint32_t type = EndOfStream;
    std::uint32_t nameLength = 0;
    std::uint32_t dataLength = 0;
};
static_assert(sizeof(AttributeItem) == 12);

//! Writes the version and 1020 zero bytes at the file's position; RTE::VerificationFailed
//! "Writing to file '<name>' failed: <error>" when the file reports an error.
WEXBASE_EXPORT void WriteAttributeHeaderToOpenedFile(const AttributeHeader& header, QFile& file);
//! The version stored in the header; leaves the file at offset 1024. RTE::VerificationFailed
//! "Reading from file '<name>' failed." when the file is too short to hold a header.
WEXBASE_EXPORT std::uint32_t ReadAttributeHeaderFromOpenedFile(QFile& file);
} // namespace SetApi::Private
