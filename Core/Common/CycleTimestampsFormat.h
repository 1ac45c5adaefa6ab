#pragma once

// On-disk structures of the cycle-timestamps files. Private to their reader and writer.

#include "Core/Common/TimeSpan.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QLatin1StringView>
#include <QString>

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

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

// Little-endian numbers of the older files.
template <typename T>
T loadLE(const char* bytes)
{
    using Word = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
    static_assert(sizeof(T) == sizeof(Word));
    Word word = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        word |= static_cast<Word>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return std::bit_cast<T>(word);
}

template <typename T>
void storeLE(char* bytes, T value)
{
    using Word = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
    static_assert(sizeof(T) == sizeof(Word));
    const Word word = std::bit_cast<Word>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<char>((word >> (8 * i)) & 0xFF);
}

//! The opaque 8 bytes that the older files carry for their acquisition.
using OpaqueValue = std::array<unsigned char, 8>;

// "HyperSamplingTimeStamps.bin": little-endian, a header of 324 bytes, then the blocks of
// signed 64-bit picosecond counts at the offsets the header gives.
namespace Legacy
{
inline constexpr char fileName[] = "HyperSamplingTimeStamps.bin";
inline constexpr std::size_t headerSize = 324;
inline constexpr std::size_t versionAt = 0;          // int32
inline constexpr std::size_t opaqueAt = 4;           // 8 bytes
inline constexpr std::size_t startAt = 12;           // double, microseconds
inline constexpr std::size_t firstFrequencyAt = 20;  // double, hertz
inline constexpr std::size_t secondFrequencyAt = 28; // double, hertz
inline constexpr std::size_t unitAt = 36;            // 8 bytes, zero-terminated UTF-8
inline constexpr std::size_t unitSize = 8;
inline constexpr std::size_t exposureOffsetAt = 44; // uint64
inline constexpr std::size_t exposureCountAt = 52;  // int32
inline constexpr std::size_t cdmOffsetAt = 56;      // uint64
inline constexpr std::size_t cdmCountAt = 64;       // int32
inline constexpr std::size_t degreesAt = 68;        // int32, from version 2 on
inline constexpr int firstVersionWithDegrees = 2;
inline constexpr qint32 writtenVersion = 2;
inline constexpr double degreesBeforeVersion2 = 720.0;
inline constexpr char unitPicoSeconds[] = "ps";
inline constexpr std::size_t timeSize = 8;

//! The header fields as they stand in the file.
struct Header
{
    qint32 version = writtenVersion;
    OpaqueValue opaque{};
    double startMicroSeconds = 0.0;
    double firstFrequencyHz = 0.0;
    double secondFrequencyHz = 0.0;
    QString unit;
    quint64 exposureOffset = 0;
    qint32 exposureCount = 0;
    quint64 cdmOffset = 0;
    qint32 cdmCount = 0;
    qint32 degrees = 0;

    //! 720 before version 2, whatever the field holds.
    double degreesPerCycle() const
    {
        return version < firstVersionWithDegrees ? degreesBeforeVersion2 : static_cast<double>(degrees);
    }
};

//! Reads the header; empty when the device holds fewer than headerSize bytes.
inline std::optional<Header> readHeader(QIODevice& device)
{
    const QByteArray bytes = device.read(static_cast<qint64>(headerSize));
    if (bytes.size() != static_cast<qsizetype>(headerSize))
        return std::nullopt;
    const char* h = bytes.constData();
    Header header;
    header.version = loadLE<qint32>(h + versionAt);
    std::memcpy(header.opaque.data(), h + opaqueAt, header.opaque.size());
    header.startMicroSeconds = loadLE<double>(h + startAt);
    header.firstFrequencyHz = loadLE<double>(h + firstFrequencyAt);
    header.secondFrequencyHz = loadLE<double>(h + secondFrequencyAt);
    const char* unit = h + unitAt;
    header.unit = QString::fromUtf8(unit, static_cast<qsizetype>(strnlen(unit, unitSize)));
    header.exposureOffset = loadLE<quint64>(h + exposureOffsetAt);
    header.exposureCount = loadLE<qint32>(h + exposureCountAt);
    header.cdmOffset = loadLE<quint64>(h + cdmOffsetAt);
    header.cdmCount = loadLE<qint32>(h + cdmCountAt);
    header.degrees = loadLE<qint32>(h + degreesAt);
    return header;
}

//! The 324 header bytes; the unit is written as given, cut to 7 bytes.
inline QByteArray encodeHeader(const Header& header)
{
    QByteArray bytes(static_cast<qsizetype>(headerSize), '\0');
    char* h = bytes.data();
    storeLE<qint32>(h + versionAt, header.version);
    std::memcpy(h + opaqueAt, header.opaque.data(), header.opaque.size());
    storeLE<double>(h + startAt, header.startMicroSeconds);
    storeLE<double>(h + firstFrequencyAt, header.firstFrequencyHz);
    storeLE<double>(h + secondFrequencyAt, header.secondFrequencyHz);
    const QByteArray unit = header.unit.toUtf8().left(static_cast<qsizetype>(unitSize - 1));
    std::memcpy(h + unitAt, unit.constData(), static_cast<std::size_t>(unit.size()));
    storeLE<quint64>(h + exposureOffsetAt, header.exposureOffset);
    storeLE<qint32>(h + exposureCountAt, header.exposureCount);
    storeLE<quint64>(h + cdmOffsetAt, header.cdmOffset);
    storeLE<qint32>(h + cdmCountAt, header.cdmCount);
    storeLE<qint32>(h + degreesAt, header.degrees);
    return bytes;
}

//! Reads `count` picosecond counts from the device's position. Empty unless exactly that
//! many are there and count is above 0; the count is checked against the bytes that
//! remain before anything is allocated, with the result a short read would give.
inline std::vector<TimeSpan> readBlock(QIODevice& device, qint32 count)
{
    if (count <= 0)
        return {};
    const qint64 size = static_cast<qint64>(count) * static_cast<qint64>(timeSize);
    if (!device.isSequential() && device.size() - device.pos() < size)
    {
        device.seek(device.size());
        return {};
    }
    const QByteArray bytes = device.read(size);
    if (bytes.size() != size)
        return {};
    std::vector<TimeSpan> times;
    times.reserve(static_cast<std::size_t>(count));
    for (qint64 i = 0; i < count; ++i)
        times.emplace_back(loadLE<qint64>(bytes.constData() + timeSize * static_cast<std::size_t>(i)));
    return times;
}

//! The block at an absolute offset; empty when the offset cannot be reached.
inline std::vector<TimeSpan> readBlockAt(QIODevice& device, quint64 offset, qint32 count)
{
    if (offset > static_cast<quint64>(std::numeric_limits<qint64>::max()) || !device.seek(static_cast<qint64>(offset)))
        return {};
    return readBlock(device, count);
}

//! A block as signed 64-bit picosecond counts.
inline QByteArray encodeBlock(const std::vector<TimeSpan>& times)
{
    QByteArray bytes(static_cast<qsizetype>(times.size() * timeSize), '\0');
    for (std::size_t i = 0; i < times.size(); ++i)
        storeLE<qint64>(bytes.data() + timeSize * i, times[i].ToPicoSeconds());
    return bytes;
}

//! Microseconds to picoseconds, truncated toward zero and saturated at the 64-bit range;
//! empty for NaN.
inline std::optional<TimeSpan> fromMicroSeconds(double microSeconds)
{
    constexpr double limit = 9223372036854.775;
    if (std::isnan(microSeconds))
        return std::nullopt;
    if (microSeconds >= limit)
        return TimeSpan::Maximum();
    if (microSeconds <= -limit)
        return TimeSpan::Minimum();
    return TimeSpan(static_cast<long long>(microSeconds * 1e6));
}
} // namespace Legacy

// "HyperSamplingData.bin": little-endian; an archive signature, then the data: the opaque
// 8 bytes, the start in ticks of a 5 MHz clock, then the exposure and the CDM list, each
// a count and uint32 ticks. Archives written with 64-bit sizes have an 8-byte length
// before the signature and 8-byte counts; those written with 32-bit sizes have 4-byte
// ones, and everything from the signature on is 4 bytes earlier.
namespace OldLegacy
{
inline constexpr char fileName[] = "HyperSamplingData.bin";
inline constexpr std::size_t prefixSize = 40;
inline constexpr QLatin1StringView signature("serialization");
inline constexpr long long picoSecondsPerTick = 200000;
inline constexpr double degreesPerCycle = 720.0;
inline constexpr double firstFrequencyHz = 100000.0;
inline constexpr double clockFrequencyHz = 5000000.0;

//! Where the signature stands, where the data starts and how wide the counts are.
struct Layout
{
    std::size_t signatureAt;
    qint64 dataAt;
    std::size_t countSize;
};
inline constexpr Layout layout64{8, 40, 8};
inline constexpr Layout layout32{4, 36, 4};

//! The layout whose signature the first prefixSize bytes hold, the 64-bit one first;
//! empty for a prefix that is short or holds neither.
inline std::optional<Layout> detectLayout(const QByteArray& prefix)
{
    if (prefix.size() < static_cast<qsizetype>(prefixSize))
        return std::nullopt;
    for (const Layout& layout : {layout64, layout32})
        if (QLatin1StringView(prefix.constData() + layout.signatureAt, signature.size()) == signature)
            return layout;
    return std::nullopt;
}

//! The opaque value and the start ticks at the start of the data; empty on a short read.
struct Lead
{
    OpaqueValue opaque{};
    qint32 startTicks = 0;
};

inline std::optional<Lead> readLead(QIODevice& device)
{
    const QByteArray bytes = device.read(12);
    if (bytes.size() != 12)
        return std::nullopt;
    Lead lead;
    std::memcpy(lead.opaque.data(), bytes.constData(), lead.opaque.size());
    lead.startTicks = loadLE<qint32>(bytes.constData() + 8);
    return lead;
}

//! A tick count as a time.
inline TimeSpan ticksToTime(double ticks)
{
    return TimeSpan(picoSecondsPerTick) * ticks;
}

//! A count of the layout's width and as many uint32 tick counts, as times. A missing or
//! negative count gives an empty list, and so does a list longer than the rest of the
//! device, whose bytes are then passed over as a read of them would have done.
inline std::vector<TimeSpan> readTickList(QIODevice& device, const Layout& layout)
{
    const QByteArray countBytes = device.read(static_cast<qint64>(layout.countSize));
    if (countBytes.size() != static_cast<qsizetype>(layout.countSize))
        return {};
    const qint64 count =
        layout.countSize == 8 ? loadLE<qint64>(countBytes.constData()) : loadLE<qint32>(countBytes.constData());
    if (count < 0)
        return {};
    if (!device.isSequential() && count > (device.size() - device.pos()) / 4)
    {
        device.seek(device.size());
        return {};
    }
    const QByteArray bytes = device.read(count * 4);
    if (bytes.size() != count * 4)
        return {};
    std::vector<TimeSpan> times;
    times.reserve(static_cast<std::size_t>(count));
    for (qint64 i = 0; i < count; ++i)
        times.push_back(ticksToTime(static_cast<double>(loadLE<quint32>(bytes.constData() + 4 * i))));
    return times;
}
} // namespace OldLegacy

//! The smallest minimal PPR distance the older files get.
inline constexpr double legacyMinimalPprDistance = 5.0;
} // namespace RTE::CycleTimestampsFormat
