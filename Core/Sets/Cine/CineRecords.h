#pragma once

// On-disk records of cine files: sizes, field offsets and codes of the file header, the
// bitmap header, the setup block behind its mark, the tagged blocks and the image records.
// Every multi-byte value is little-endian.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace SetApi::Cine::Records
{
inline constexpr std::uint16_t FileType = 0x4943; // "CI"

inline constexpr std::size_t FileHeaderSize = 44;
namespace FileHeaderAt
{
inline constexpr std::size_t Type = 0, HeaderSize = 2, Compression = 4, Version = 6, FirstMovieImage = 8,
                             TotalImageCount = 12, FirstImageNo = 16, ImageCount = 20, OffImageHeader = 24,
                             OffSetup = 28, OffImageOffsets = 32, TriggerTime = 36;
}

inline constexpr std::size_t BitmapHeaderSize = 40;
namespace BitmapHeaderAt
{
inline constexpr std::size_t Size = 0, Width = 4, Height = 8, Planes = 12, BitCount = 14, Compression = 16,
                             SizeImage = 20, XPelsPerMeter = 24, YPelsPerMeter = 28, ClrUsed = 32, ClrImportant = 36;
}
inline constexpr std::uint32_t CompressionPacked10 = 256;
inline constexpr std::uint32_t CompressionPacked12 = 1024;

//! The mark "ST" must start within this many bytes from "Off Setup".
inline constexpr std::size_t SetupMarkSearchLength = 4097;
//! Bytes of the setup block behind the mark.
inline constexpr std::size_t SetupSize = 6974;
namespace SetupAt
{
inline constexpr std::size_t SetupLength = 0, ImageWidth = 595, ImageHeight = 597, BitsPerPixel = 754,
                             BlackLevel = 5590, WhiteLevel = 5594;
}

//! Head of a tagged block: signed 32-bit size (head included), unsigned 16-bit type, 16 bits.
inline constexpr std::size_t TaggedBlockHeadSize = 8;
inline constexpr std::uint16_t BlockTimeStamps = 1002;
inline constexpr std::uint16_t BlockExposureTimes = 1003;
inline constexpr std::uint16_t FirstKnownBlock = 1000;
inline constexpr std::uint16_t LastKnownBlock = 1007;

//! An image record starts with its annotation size; 8 means no annotation.
inline constexpr std::uint32_t NoAnnotation = 8;

//! How a field of the setup block is written in the setup dump.
enum class Kind
{
    U8,   //!< number
    Char, //!< one character
    I16,
    U16,
    I32,
    U32,
    Float,
    Text,       //!< zero-padded text of `size` bytes, on the label's line
    TextList,   //!< `count` zero-padded texts of `size` bytes, one numbered line each
    I16List,    //!< `count` values, one line each
    FloatList,  //!< `count` values, one line each
    FloatPairs, //!< `count` pairs of floats, "(a,b)" one line each
};

struct SetupField
{
    const char* label;
    std::size_t position;
    Kind kind;
    std::size_t count = 1;
    std::size_t size = 0;
};

//! The labelled fields of the setup block in their order.
inline constexpr SetupField SetupFields[] = {
    {"Setup Length", 0, Kind::U16},
    {"Global Signal Options", 4, Kind::U16},
    {"Number of Binary Channels read from SAM", 6, Kind::I16},
    {"Samples per Image", 8, Kind::U8},
    {"Binary Signal Names", 9, Kind::TextList, 8, 11},
    {"Global Analog Option", 97, Kind::U16},
    {"Number of Analog Channels", 99, Kind::I16},
    {"Analog Board Type", 102, Kind::Char},
    {"Per Channel Analog Options", 103, Kind::I16List, 8},
    {"Per Channel Gain", 119, Kind::FloatList, 8},
    {"Per Channel Measurement Unit", 151, Kind::TextList, 8, 6},
    {"Channel Name", 199, Kind::TextList, 8, 11},
    {"First Image in Range", 287, Kind::I32},
    {"Image Count in Range", 291, Kind::U32},
    {"Quality (Compressed Files)", 295, Kind::I16},
    {"Cine File Type", 297, Kind::U16},
    {"Cine File Save Paths", 299, Kind::TextList, 4, 65},
    {"Image Width", 595, Kind::U16},
    {"Image Height", 597, Kind::U16},
    {"Camera Serial", 601, Kind::U32},
    {"Saturation", 605, Kind::I32},
    {"Auto Exposure", 610, Kind::U32},
    {"Flipped Horizontally", 614, Kind::I32},
    {"Flipped Vertically", 618, Kind::I32},
    {"Grid", 622, Kind::U32},
    {"Frame Rate", 626, Kind::U32},
    {"Number of Post Trigger Frames", 638, Kind::U32},
    {"Color Enabled", 646, Kind::I32},
    {"Camera Version", 650, Kind::U32},
    {"Firmware Version", 654, Kind::U32},
    {"Software Version", 658, Kind::U32},
    {"Recording Time Zone", 662, Kind::I32},
    {"Color Filter Array Type", 666, Kind::U32},
    {"Brightness", 670, Kind::I32},
    {"Contrast", 674, Kind::I32},
    {"Gamma", 678, Kind::I32},
    {"Auto Exposure Level", 686, Kind::U32},
    {"Auto Exposure Speed", 690, Kind::U32},
    {"White Balance Gain", 710, Kind::FloatPairs, 4},
    {"Rotate", 742, Kind::I32},
    {"Bits Per Pixel", 754, Kind::U32},
    {"Minimum Value When Converting to 8 Bits", 758, Kind::U32},
    {"Maximum Value When Converting to 8 Bits", 762, Kind::U32},
    {"Filter Code", 766, Kind::I32},
    {"Filter Param", 770, Kind::I32},
    {"Software Version for Black Reference", 886, Kind::U32},
    {"Software Version for White Reference", 890, Kind::U32},
    {"Software Version for Gray Reference", 894, Kind::U32},
    {"Stamp Time", 898, Kind::I32},
    {"Sound Destination", 902, Kind::U32},
    {"Calibration Width", 1366, Kind::U32},
    {"Calibration Height", 1370, Kind::U32},
    {"Calibration Exposure", 1378, Kind::U32},
    {"Calibration EDR", 1382, Kind::U32},
    {"Calibration Temperature", 1386, Kind::U32},
    {"Range Code", 1406, Kind::U32},
    {"Range Size", 1410, Kind::U32},
    {"Decimation", 1414, Kind::U32},
    {"Master Serial", 1418, Kind::U32},
    {"Sensor", 1422, Kind::U32},
    {"Shutter (ns)", 1426, Kind::U32},
    {"EDR Shutter (ns)", 1430, Kind::U32},
    {"Frame Delay (ns)", 1434, Kind::U32},
    {"Description", 1454, Kind::Text, 1, 4096},
    {"Rising Edge", 5550, Kind::I32},
    {"Filter Time", 5554, Kind::U32},
    {"Long Ready", 5558, Kind::I32},
    {"Shutter Off", 5562, Kind::I32},
    {"Meta White Balance", 5582, Kind::I32},
    {"Hue", 5586, Kind::U32},
    {"Black Level", 5590, Kind::I32},
    {"White Level", 5594, Kind::I32},
    {"Lens Description", 5598, Kind::Text, 1, 256},
    {"Lens Aperture", 5854, Kind::Float},
    {"Lens Focus Distance", 5858, Kind::Float},
    {"Lens Focal Length", 5862, Kind::Float},
    {"Offset", 5866, Kind::Float},
    {"Gain", 5870, Kind::Float},
    {"Saturation", 5874, Kind::Float},
    {"Hue", 5878, Kind::Float},
    {"Gamma", 5882, Kind::Float},
    {"Gamma Red", 5886, Kind::Float},
    {"Gamma Blue", 5890, Kind::Float},
    {"Flare", 5894, Kind::Float},
    {"Pedestal Red", 5898, Kind::Float},
    {"Pedestal Green", 5902, Kind::Float},
    {"Pedestal Blue", 5906, Kind::Float},
    {"Chroma", 5910, Kind::Float},
};

template <typename T>
T readLE(const unsigned char* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    static_assert(std::endian::native == std::endian::little || sizeof(T) == 1);
    return value;
}
} // namespace SetApi::Cine::Records
