#pragma once

// Windows bitmaps (BMP) for host applications: reading a bitmap file into one block of
// memory, turning it into a buffer of one frame, and the checks and pixel shift of a
// buffer that a host writes as a bitmap. No bitmap file type is registered.

#include "Core/Common/WexbaseExport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

namespace BufferApi
{
class I_Buffer;
}

//! The info header of a bitmap as it lies in the file and in memory (40 bytes, this
//! machine's little-endian byte order). The 84- and 100-byte headers continue behind it
//! with the red, green and blue masks.
struct tagBITMAPINFOHEADER
{
    std::uint32_t headerSize;       // at 0: 40, 84 or 100
    std::int32_t width;             // at 4
    std::int32_t height;            // at 8: positive: bottom row first
    std::uint16_t planes;           // at 12
    std::uint16_t bitCount;         // at 14: bits per pixel
    std::uint32_t compression;      // at 16
    std::uint32_t imageSize;        // at 20
    std::int32_t pixelsPerMeterX;   // at 24
    std::int32_t pixelsPerMeterY;   // at 28
    std::uint32_t coloursUsed;      // at 32: 0: the full table of the bit count
    std::uint32_t coloursImportant; // at 36
};
static_assert(sizeof(tagBITMAPINFOHEADER) == 40 && std::is_standard_layout_v<tagBITMAPINFOHEADER> &&
                  offsetof(tagBITMAPINFOHEADER, bitCount) == 14 && offsetof(tagBITMAPINFOHEADER, coloursUsed) == 32,
              "the info header lies in memory as in the file");

namespace B2FIOHelpers
{
//! What the colours of a bitmap become.
enum RgbColorMode_t : std::int32_t
{
    RGB_MODE_SUM = 0,    //!< red + green + blue, unsigned 16-bit image
    RGB_MODE_GREY = 1,   //!< (299 red + 587 green + 114 blue) >> 2, unsigned 16-bit image
    RGB_MODE_COLOUR = 2, //!< the colours, RGB frame
    RGB_MODE_INDEX = 3,  //!< the colour-table index (the sum for bitmaps without table)
};

//! Compression values that mark the mask layouts in the block that ReadBMPtoMem returns.
inline constexpr std::uint32_t CompressionMask565 = 1025;
inline constexpr std::uint32_t CompressionMaskHighByte = 1026;

//! Reads the bitmap file (positioned at its start) into one block allocated with malloc,
//! which the caller releases with free: the info header as read, the colour table and
//! the image bytes; the compression field marks the 5-6-5 and high-byte mask layouts.
//! Null when the block finds no memory. RTE::Exception for files that are no bitmap, bit
//! counts and sizes that cannot be read, and files that end before their data.
WEXBASE_EXPORT tagBITMAPINFOHEADER* ReadBMPtoMem(FILE* file);

//! A new buffer of one frame (owned by the caller) from a block made by ReadBMPtoMem,
//! which stays the caller's: an RGB frame in mode 2, else an unsigned 16-bit image (an
//! unknown mode writes no pixel). Row 0 is the top row.
WEXBASE_EXPORT BufferApi::I_Buffer* CreateBufferFromBitmap(tagBITMAPINFOHEADER* bitmap, RgbColorMode_t mode);

//! |width|, |height| and the bytes of a stored row (rounded up to 4; 0 for bit counts
//! other than 1, 4, 8, 16, 24 and 32); returns the image bytes. 0 for sizes that cannot
//! be read: a zero or most negative width or height, image bytes beyond 32 bits.
WEXBASE_EXPORT unsigned int GetBitmapSize(tagBITMAPINFOHEADER* header, unsigned int& width, unsigned int& height,
                                          unsigned int& rowBytes);

//! Checks a buffer for being written as a bitmap (frames of images or RGB) and gives the
//! sizes of frame 0, the frame count, the rows of all planes of all frames and whether
//! the last frame is an RGB frame. Messages begin with typeName.
WEXBASE_EXPORT void CheckExport(const std::string& typeName, const BufferApi::I_Buffer* buffer, unsigned int& sizeX,
                                unsigned int& sizeY, unsigned int& sizeZ, unsigned int& frameCount,
                                unsigned int& rowTotal, bool& isRgb);

//! The right shift that brings word pixels to 8 bits: requestedShift − 1 when a shift is
//! requested, else the one that the largest "PIXEL" value of all frames needs.
WEXBASE_EXPORT unsigned int GetBitshift(const BufferApi::I_Buffer* buffer, int requestedShift);
} // namespace B2FIOHelpers

namespace Wexbase
{
//! Returns 42; a module that calls it is bound to the core library.
WEXBASE_EXPORT int DummyForExportedFunction();
} // namespace Wexbase
