#pragma once

// The 256-byte header of the legacy IMG, IMX and VEC buffer files, the one record these
// files own: everything behind it (the single data block and the attribute block) is
// IM7's. Integers are little-endian, texts single-byte and zero-terminated within their
// field unless they fill it. Private to the legacy reader and writer.

#include "Core/Common/WexbaseExport.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace BufferApi
{
class I_Buffer;
}

namespace LegacyFormat
{
//! Type codes at offset 0.
inline constexpr std::int16_t TypeWords = 18;    //!< unpacked data
inline constexpr std::int16_t TypeWordsImx = 19; //!< IMX-packed data
inline constexpr std::int16_t TypeFloat = 20;    //!< floating point (vector layouts in VEC files)
inline constexpr std::int16_t TypeSparse = 21;   //!< sparse buffers, 21 and 22: retired
inline constexpr std::int16_t TypeSparseOther = 22;
inline constexpr std::int16_t TypeBytes = 23;
inline constexpr std::int16_t TypeOldWords = 40; //!< read with buffer format -10

//! Header version written, and the one written for a buffer without stored frames.
inline constexpr std::uint8_t VersionWritten = 55;
inline constexpr std::uint8_t VersionWrittenNoFrames = 54;

//! Sizes up to this are stored in the 16-bit fields; larger ones as −1 and in 32 bits.
inline constexpr std::int32_t ShortSizeLimit = 30000;

inline constexpr const char* CreatorText = "created with Zentu";

//! One of the three axis scales: 30 bytes.
struct ScaleBlock
{
    static constexpr std::size_t Size = 30;
    static constexpr std::size_t TextSize = 11;

    float factor = 1.0f;                      // at 0
    float offset = 0.0f;                      // at 4
    std::array<char, TextSize> description{}; // at 8
    std::array<char, TextSize> unit{};        // at 19
};
} // namespace LegacyFormat

//! The header of a legacy buffer file.
struct WEXBASE_EXPORT Image_Header
{
    static constexpr std::size_t Size = 256;
    static constexpr std::size_t DateSize = 9;
    static constexpr std::size_t CommentSize = 40;

    std::int16_t fileType = 0;                   // at 0
    std::int16_t rowCount = 0;                   // at 10: −1: rowCountLong holds the rows
    std::int16_t columnCount = 0;                // at 12: −1: columnCountLong holds the columns
    std::int16_t legacyBufferFormat = 0;         // at 14
    std::int16_t planeRowCount = 0;              // at 16: rows of one stored plane
    std::int16_t legacyFrameCount = 0;           // at 18
    std::int16_t legacyVectorGrid = 0;           // at 20
    std::uint8_t headerVersion = 0;              // at 33
    std::array<char, DateSize> dateText{};       // at 34
    std::array<char, DateSize> timeText{};       // at 43
    LegacyFormat::ScaleBlock scaleBlockX;        // at 54
    LegacyFormat::ScaleBlock scaleBlockY;        // at 86
    LegacyFormat::ScaleBlock scaleBlockI;        // at 118
    std::array<char, CommentSize> commentText{}; // at 148
    std::array<char, CommentSize> creatorText{}; // at 188
    std::uint32_t rowCountLong = 0;              // at 228
    std::uint32_t columnCountLong = 0;           // at 232
    std::uint32_t planeCount = 0;                // at 236
    std::int16_t legacyExtraPlaneCount = 0;      // at 240

    static Image_Header decode(const unsigned char* bytes);
    //! All 256 bytes: the fields above, every other byte zero.
    void encode(unsigned char* bytes) const;
};

//! Fills the header from the buffer (frame 0 and the frame count given) and gives the
//! bytes per element of the single data block. Every check of the buffer is made here,
//! before anything is written: data types and frames the files cannot hold (double
//! images among them), more frames than the 16-bit count holds, vector fields taller
//! than the 16-bit plane rows.
WEXBASE_EXPORT void CreateHeaderIMGX(Image_Header& header, bool img, int frameCount, const BufferApi::I_Buffer* buffer,
                                     unsigned long& elementSize);
