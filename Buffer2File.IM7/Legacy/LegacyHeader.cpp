/*
 * Converts the 256-byte header of legacy buffer files between its bytes and the Image_Header
 * struct, field by field at fixed offsets, so struct padding plays no part. Decoding and encoding
 * mirror each other: an offset changed in one must change in the other. Neither checks values or
 * lengths, so the caller supplies at least Image_Header::Size bytes.
 */
#include "Buffer2File.IM7/Legacy/LegacyHeader.h"

#include "Buffer2File.IM7/Container/Bytes.h"

#include <cstring>

using IM7Container::loadLE;
using IM7Container::storeLE;

namespace
{
// Copies all N bytes as they are. A text that fills its field has no terminating zero, so users
// must bound their reads by N.
template <std::size_t N>
void loadText(std::array<char, N>& text, const unsigned char* bytes)
{
    std::memcpy(text.data(), bytes, N);
}

template <std::size_t N>
void storeText(unsigned char* bytes, const std::array<char, N>& text)
{
    std::memcpy(bytes, text.data(), N);
}

LegacyFormat::ScaleBlock loadScale(const unsigned char* bytes)
{
    LegacyFormat::ScaleBlock scale;
    scale.factor = loadLE<float>(bytes);
    scale.offset = loadLE<float>(bytes + 4);
    loadText(scale.description, bytes + 8);
    loadText(scale.unit, bytes + 19);
    return scale;
}

void storeScale(unsigned char* bytes, const LegacyFormat::ScaleBlock& scale)
{
    storeLE<float>(bytes, scale.factor);
    storeLE<float>(bytes + 4, scale.offset);
    storeText(bytes + 8, scale.description);
    storeText(bytes + 19, scale.unit);
}
} // namespace

Image_Header Image_Header::decode(const unsigned char* bytes)
{
    Image_Header header;
    header.fileType = loadLE<std::int16_t>(bytes);
    // A -1 here is passed on as it is; the reader then takes the 32-bit count.
    header.rowCount = loadLE<std::int16_t>(bytes + 10);
    header.columnCount = loadLE<std::int16_t>(bytes + 12);
    header.legacyBufferFormat = loadLE<std::int16_t>(bytes + 14);
    header.planeRowCount = loadLE<std::int16_t>(bytes + 16);
    header.legacyFrameCount = loadLE<std::int16_t>(bytes + 18);
    header.legacyVectorGrid = loadLE<std::int16_t>(bytes + 20);
    header.headerVersion = bytes[33];
    loadText(header.dateText, bytes + 34);
    loadText(header.timeText, bytes + 43);
    header.scaleBlockX = loadScale(bytes + 54);
    header.scaleBlockY = loadScale(bytes + 86);
    header.scaleBlockI = loadScale(bytes + 118);
    loadText(header.commentText, bytes + 148);
    loadText(header.creatorText, bytes + 188);
    header.rowCountLong = loadLE<std::uint32_t>(bytes + 228);
    header.columnCountLong = loadLE<std::uint32_t>(bytes + 232);
    header.planeCount = loadLE<std::uint32_t>(bytes + 236);
    header.legacyExtraPlaneCount = loadLE<std::int16_t>(bytes + 240);
    return header;
}

void Image_Header::encode(unsigned char* bytes) const
{
    // Clears the gaps that no store below reaches, such as bytes 2 to 9 and 242 to 255; whatever a
    // decoded file held there is not kept.
    std::memset(bytes, 0, Size);
    storeLE<std::int16_t>(bytes, fileType);
    storeLE<std::int16_t>(bytes + 10, rowCount);
    storeLE<std::int16_t>(bytes + 12, columnCount);
    storeLE<std::int16_t>(bytes + 14, legacyBufferFormat);
    storeLE<std::int16_t>(bytes + 16, planeRowCount);
    storeLE<std::int16_t>(bytes + 18, legacyFrameCount);
    storeLE<std::int16_t>(bytes + 20, legacyVectorGrid);
    bytes[33] = headerVersion;
    storeText(bytes + 34, dateText);
    storeText(bytes + 43, timeText);
    storeScale(bytes + 54, scaleBlockX);
    storeScale(bytes + 86, scaleBlockY);
    storeScale(bytes + 118, scaleBlockI);
    storeText(bytes + 148, commentText);
    storeText(bytes + 188, creatorText);
    storeLE<std::uint32_t>(bytes + 228, rowCountLong);
    storeLE<std::uint32_t>(bytes + 232, columnCountLong);
    storeLE<std::uint32_t>(bytes + 236, planeCount);
    storeLE<std::int16_t>(bytes + 240, legacyExtraPlaneCount);
}
