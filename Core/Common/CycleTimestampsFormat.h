#pragma once

// On-disk structures of the cycle-timestamps files. Private to their reader and writer.

#include <QByteArray>
#include <QDataStream>
#include <QLatin1StringView>
#include <QString>

#include <cstddef>

namespace RTE::CycleTimestampsFormat
{
// "Timestamps.bin": a Qt data stream of version 19, big-endian, doubles in double precision.
inline constexpr char fileName[] = "Timestamps.bin";
inline constexpr int streamVersion = 19;
inline constexpr int formatVersion = 4;
inline constexpr int oldestFormatVersion = 3;

//! Sets the stream version and the double precision that both directions use.
inline void prepareStream(QDataStream& stream)
{
    stream.setVersion(streamVersion);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
}

//! {11539ace-e11d-4fda-8e92-48ae938585ca} in RFC 4122 byte order.
inline QByteArray magic()
{
    static const unsigned char bytes[] = {0x11, 0x53, 0x9A, 0xCE, 0xE1, 0x1D, 0x4F, 0xDA,
                                          0x8E, 0x92, 0x48, 0xAE, 0x93, 0x85, 0x85, 0xCA};
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

inline constexpr QLatin1StringView formatVersionField("FormatVersion");
inline constexpr QLatin1StringView settingsField("Settings");
inline constexpr QLatin1StringView cdmsField("CDMs");
inline constexpr QLatin1StringView exposuresField("Exposures");
inline constexpr QLatin1StringView recordedCycleField("RecordedCycle");

// "HyperSamplingTimeStamps.bin": little-endian, a header of 324 bytes, then the blocks of
// signed 64-bit picosecond counts at the offsets the header gives.
namespace Legacy
{
inline constexpr char fileName[] = "HyperSamplingTimeStamps.bin";
inline constexpr std::size_t headerSize = 324;
inline constexpr std::size_t versionAt = 0; // int32
inline constexpr std::size_t startAt = 12;  // double, microseconds
inline constexpr std::size_t unitAt = 36;   // 8 bytes, zero-terminated UTF-8
inline constexpr std::size_t unitSize = 8;
inline constexpr std::size_t exposureOffsetAt = 44; // int64
inline constexpr std::size_t exposureCountAt = 52;  // int32
inline constexpr std::size_t cdmOffsetAt = 56;      // int64
inline constexpr std::size_t cdmCountAt = 64;       // int32
inline constexpr std::size_t degreesAt = 68;        // int32, from version 2 on
inline constexpr int firstVersionWithDegrees = 2;
inline constexpr double degreesBeforeVersion2 = 720.0;
} // namespace Legacy

// "HyperSamplingData.bin": little-endian; a signature, the start in ticks of a 5 MHz
// clock, then the exposure and the CDM list, each an int64 count and uint32 ticks.
namespace OldLegacy
{
inline constexpr char fileName[] = "HyperSamplingData.bin";
inline constexpr std::size_t prefixSize = 40;
inline constexpr std::size_t signatureAt = 8;
inline constexpr QLatin1StringView signature("serialization");
inline constexpr std::size_t skippedSize = 8; // at 40, not interpreted
inline constexpr long long picoSecondsPerTick = 200000;
inline constexpr double degreesPerCycle = 720.0;
} // namespace OldLegacy

//! The smallest minimal PPR distance the older files get.
inline constexpr double legacyMinimalPprDistance = 5.0;
} // namespace RTE::CycleTimestampsFormat
