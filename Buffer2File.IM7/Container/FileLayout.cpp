/*
 * Turns the header and the offset table into two bounds and holds positions and sizes against
 * them. The constructor sets both m_dataEnd and m_dataLimit to the start of the offset table, or
 * to the file size without one. checkSectionPositions then lowers m_dataLimit to the first
 * section, so it has to run before checkFrameData, which measures the room for frame data up to
 * that limit. checkSectionsEnd belongs after the reading, because it compares m_dataEnd with the
 * furthest point the reader has reached.
 */
#include "Buffer2File.IM7/Container/FileLayout.h"

#include "Buffer2File.IM7/Container/Blocks.h"

#include "Core/Common/Exception.h"

#include <algorithm>
#include <limits>

namespace IM7Container
{
FileLayout::FileLayout(FileReader& reader, const Header& header) : m_dataEnd(reader.size())
{
    if (header.hasOffsetTable())
    {
        const std::uint64_t furthest = reader.furthest();
        m_table = OffsetTable::read(reader);
        m_dataEnd = reader.size() - OffsetTable::Size;
        reader.endAt(m_dataEnd);
        // The table itself is no section: what the sections reach is counted from here.
        reader.resetFurthest(furthest);
    }
    m_dataLimit = m_dataEnd;
}

void FileLayout::checkPosition(const FileReader& reader, std::uint64_t position, std::uint64_t field,
                               const char* section) const
{
    if (position < Header::Size || position >= m_dataEnd)
        IM7_THROW_DAMAGED(reader, PositionOutsideFile, field, section != nullptr ? section : reader.section());
}

void FileLayout::checkSectionPositions(const FileReader& reader)
{
    const auto positions = m_table.entries();
    const std::uint64_t tableStart = m_dataEnd;
    for (std::size_t i = 0; i < positions.size(); ++i)
        if (positions[i] != 0)
        {
            // The table starts at m_dataEnd and its entries take 8 bytes, so a bad entry 2 is
            // reported at m_dataEnd + 16.
            checkPosition(reader, positions[i], tableStart + 8 * i, "offset table");
            if (i + 1 < positions.size()) // the per-frame size table is never read
                m_dataLimit = std::min(m_dataLimit, positions[i]);
        }
}

void FileLayout::checkFrameData(const FileReader& reader, const Header& header, std::uint64_t planesPerFrame,
                                std::uint64_t bytesPerPoint) const
{
    // A limit at or below the header's end gives no room, where the plain unsigned difference
    // could wrap to a huge one.
    const std::uint64_t room = m_dataLimit > Header::Size ? m_dataLimit - Header::Size : 0;
    const std::uint64_t budget = unpackedLimit(header.packType, room);
    const std::uint64_t planes = saturatingProduct({header.frameCount, header.sizeZ, planesPerFrame});
    const std::uint64_t bytes =
        saturatingProduct({header.frameCount, header.sizeZ, header.sizeX, header.sizeY, bytesPerPoint});
    // The allowance lets small files through: even with a budget of 0, 4 MiB / 128 = 32768 planes
    // still pass.
    constexpr std::uint64_t BytesPerPlaneObject = 128;
    constexpr std::uint64_t ObjectAllowance = std::uint64_t(4) << 20;
    if (bytes > budget || saturatingProduct({planes, BytesPerPlaneObject}) > budget + ObjectAllowance)
        IM7_THROW_DAMAGED(reader, SizesExceedFile, 8, "header");
    // A zero size can make the byte product 0, which passes the budget whatever the other sizes
    // are: sizeX 0 with sizeY 3000000000 is stopped here, being above 2147483647.
    constexpr auto largest = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    if (header.sizeX > largest || header.sizeY > largest || header.sizeZ > largest || header.frameCount > largest)
        IM7_THROW_DAMAGED(reader, SizesExceedFile, 8, "header");
}

void FileLayout::checkSectionsEnd(const FileReader& reader, bool attributesRead) const
{
    // An attribute block left unread at the end of the file is taken as it stands.
    if (!attributesRead && m_table.attributes != 0 && m_table.attributes >= reader.furthest())
        return;
    if (m_dataEnd != reader.size() && reader.furthest() != m_dataEnd)
        IM7_THROW_DAMAGED(reader, SectionsEndEarly, reader.furthest(), "file");
}

std::vector<std::uint64_t> FileLayout::readPositions(FileReader& reader, std::uint64_t position, std::uint64_t count,
                                                     const char* section) const
{
    // Entered before the checks, so that their exceptions name this section.
    const char* before = reader.enter(section);
    checkPosition(reader, position, position);
    // Dividing avoids the overflow that count * 8 could have: 100 bytes left allow 12 positions,
    // and a count of 13 is refused before the table is read.
    if (count > (m_dataEnd - position) / 8u)
        IM7_THROW_DAMAGED(reader, PositionOutsideFile, position);
    reader.seek(position);
    const std::vector<std::uint64_t> positions = readPositionTable(reader, count);
    for (std::size_t i = 0; i < positions.size(); ++i)
        checkPosition(reader, positions[i], position + 8 * i);
    reader.enter(before);
    return positions;
}

void writePositions(FileWriter& writer, const std::vector<std::uint64_t>& positions)
{
    std::string bytes;
    appendPositionTable(bytes, positions);
    writer.write(bytes, "Can't write data to IM7 file.");
}
} // namespace IM7Container
