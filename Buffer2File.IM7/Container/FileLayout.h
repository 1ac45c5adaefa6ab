#pragma once

// Where the parts of an open IM7/VC7 file lie, from its header and offset table, and the
// checks of every position, table and size taken from the file against the file: a
// section lies between the header and the offset table, the frame data end before the
// first section and hold no more than the pack type's codec can make of those bytes.

#include "Buffer2File.IM7/Container/FileReader.h"
#include "Buffer2File.IM7/Container/Records.h"
#include "Core/Common/WexbaseExport.h"

#include <cstdint>
#include <vector>

namespace IM7Container
{
class WEXBASE_EXPORT FileLayout
{
public:
    //! The layout of a file whose header has been read; reads the offset table when the
    //! header announces one (OffsetTable::read), leaves the position where it was and
    //! lets the reader read no further than the start of the table.
    FileLayout(FileReader& reader, const Header& header);

    const OffsetTable& table() const { return m_table; }
    //! The start of the offset table, or the file size without one.
    std::uint64_t dataEnd() const { return m_dataEnd; }

    //! Checks that every section position of the offset table lies between the header
    //! and the offset table and notes the first of them (the per-frame size table, which
    //! is never read, excepted), where the frame data end. DamagedFile "File corrupt: a
    //! section position lies outside the file." otherwise.
    void checkSectionPositions(const FileReader& reader);

    //! Checks that frame data of the header's sizes, with `planesPerFrame` planes per
    //! slice that hold `bytesPerPoint` bytes together at each point, fit between the
    //! header and the first section at the largest expansion of the header's pack type,
    //! and that the planes to make for them are bounded the same way (with room for small
    //! files). DamagedFile "File corrupt: the frame sizes do not fit the file." otherwise.
    void checkFrameData(const FileReader& reader, const Header& header, std::uint64_t planesPerFrame,
                        std::uint64_t bytesPerPoint) const;

    //! Once every section has been read: the last of them ends where the offset table
    //! begins. DamagedFile "File corrupt: the sections end before the offset table."
    //! otherwise (a file cut short whose last bytes read as a table). Files without an
    //! offset table have nothing to check, and neither has a file whose attribute block,
    //! not read (`attributesRead` false), lies behind everything that was. Every reader of
    //! whole files makes this check once it has read the data, masks and typed scalars.
    void checkSectionsEnd(const FileReader& reader, bool attributesRead = true) const;

    //! DamagedFile "File corrupt: a section position lies outside the file." unless the
    //! position lies between the header and the offset table; `field` is the offset at
    //! which the position was read, in the reader's section or the one named.
    void checkPosition(const FileReader& reader, std::uint64_t position, std::uint64_t field,
                       const char* section = nullptr) const;

    //! Reads a table of `count` 64-bit positions at `position` in the named section, each
    //! checked with checkPosition; the table itself must end before the offset table.
    std::vector<std::uint64_t> readPositions(FileReader& reader, std::uint64_t position, std::uint64_t count,
                                             const char* section) const;

private:
    OffsetTable m_table;
    std::uint64_t m_dataEnd = 0;
    std::uint64_t m_dataLimit = 0;
};

//! Writes a table of 64-bit positions (plane tables); RTE::Exception "Can't write data to
//! IM7 file." when that fails.
WEXBASE_EXPORT void writePositions(FileWriter& writer, const std::vector<std::uint64_t>& positions);
} // namespace IM7Container
