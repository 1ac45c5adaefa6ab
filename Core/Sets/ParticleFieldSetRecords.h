#pragma once

// The fixed-size records of a particle-field set folder, laid out byte for byte as they
// lie in the files (little-endian, packed). Only the set's own sources include this.

#include "Core/Sets/C_ParticleFieldSet.h"

#include "Core/Common/BoundingBox.h"
#include "Core/Common/Exception.h"
#include "Core/Common/SafeFileWriter.h"
#include "Core/Common/SystemFileError.h"

#include <QFile>

#include <bit>
#include <cerrno>

#include <cstdint>
#include <cstring>

namespace SetApi
{
// The records are read and written in one call each, as they lie in memory.
static_assert(std::endian::native == std::endian::little, "particle-field set files are little-endian");

#pragma pack(push, 1)
//! "info.bin", version 2 (112 bytes).
struct C_ParticleFieldSet::ParticleFieldInfo_Version2
{
    int32_t version = 2;
    uint32_t snapshotsPerBlock = 0;
    uint32_t blockCount = 0;
    uint32_t scalarCount = 0;
    //! Minimum x, y, z, then maximum x, y, z.
    double measurementVolume[6] = {};
    double calibrationVolume[6] = {};
};
static_assert(sizeof(C_ParticleFieldSet::ParticleFieldInfo_Version2) == 112);

//! "info.bin", version 1 (56 bytes): the old particle model. Version 0 is its first 32 bytes.
struct C_ParticleFieldSet::ParticleFieldInfo_Version1
{
    int32_t version = 1;
    uint32_t snapshotCount = 0;
    double startTime = 0;
    double timeStep = 0;
    uint64_t trackCount = 0;
    //! Minimum x, y, z, then maximum x, y, z.
    float volume[6] = {};
};
static_assert(sizeof(C_ParticleFieldSet::ParticleFieldInfo_Version1) == 56);

//! Track record of the version-1 track files (40 bytes).
struct C_ParticleFieldSet::ParticleTrackInfo
{
    uint32_t firstSnapshot = 0;
    uint64_t trackIndex = 0;
    uint32_t particleCount = 0;
    float xRange[2] = {};
    float yRange[2] = {};
    float zRange[2] = {};
};
static_assert(sizeof(C_ParticleFieldSet::ParticleTrackInfo) == 40);

//! Where one stored snapshot lies (49 bytes), one per raw index in "snapshotpositions.bin".
struct C_ParticleFieldSet::SnapshotFilePosition
{
    uint8_t stored = 0;
    uint32_t group = 0;
    int64_t snapshotOffset = 0;
    int64_t scalarOffset = 0;
    int64_t shapeOffset = 0;
    uint32_t particleCount = 0;
    int64_t seconds = 0;
    uint64_t picoseconds = 0;
};
static_assert(sizeof(C_ParticleFieldSet::SnapshotFilePosition) == 49);

namespace Private
{
//! Reads exactly sizeof(T) bytes over the record; false when fewer arrive.
template <typename T>
bool readRecord(QFile& file, T& record)
{
    return file.read(reinterpret_cast<char*>(&record), sizeof(T)) == static_cast<qint64>(sizeof(T));
}

//! Writes the record's bytes; false on a short write.
template <typename T>
bool writeRecord(QIODevice& file, const T& record)
{
    return file.write(reinterpret_cast<const char*>(&record), sizeof(T)) == static_cast<qint64>(sizeof(T));
}

//! Head of "snapshots.bin" (16 bytes); files of groups 1 and above have none.
struct ParticleSnapshotFileHeader
{
    uint32_t formatVersion = 1;
    uint32_t snapshotCount = 0;
    //! 24 in version 1 (current model), 16 in version 0 (old model).
    uint32_t snapshotRecordSize = 24;
    //! 32 in version 1, 24 in version 0.
    uint32_t particleRecordSize = 32;
};
static_assert(sizeof(ParticleSnapshotFileHeader) == 16);

//! Snapshot record of the current model (24 bytes), followed by its particle records.
struct ParticleSnapshotRecord
{
    uint32_t particleCount = 0;
    uint32_t rawIndex = 0;
    int64_t seconds = 0;
    uint64_t picoseconds = 0;
};
static_assert(sizeof(ParticleSnapshotRecord) == 24);

//! Snapshot record of the old model (16 bytes).
struct ParticleSnapshotRecordV1
{
    uint32_t particleCount = 0;
    uint32_t snapshotIndex = 0;
    double timeSeconds = 0;
};
static_assert(sizeof(ParticleSnapshotRecordV1) == 16);

//! Particle record of the old model (24 bytes).
struct ParticleRecordV1
{
    uint64_t trackIndex = 0;
    float x = 0;
    float y = 0;
    float z = 0;
    float intensity = 0;
};
static_assert(sizeof(ParticleRecordV1) == 24);

//! Head of "tracks.bin" (16 bytes): version 2 (current model, records of 12 bytes) or
//! version 0/1 (old model, records of 48/40 bytes each followed by its position list).
struct ParticleTrackFileHead
{
    int32_t version = 2;
    uint64_t trackCount = 0;
    uint32_t recordSize = 12;
};
static_assert(sizeof(ParticleTrackFileHead) == 16);
} // namespace Private
#pragma pack(pop)

namespace Private
{
//! The box of six stored values of type T (minimum x, y, z, then maximum x, y, z), taken
//! from a record field (copied: packed fields are not aligned). Stored corners that are
//! not ordered on every axis (the empty box among them) give the empty box.
template <typename T>
Math::BoundingBoxT<double> boxFromStoredCorners(const void* stored)
{
    T corners[6];
    std::memcpy(corners, stored, sizeof(corners));
    for (int axis = 0; axis < 3; ++axis)
        if (corners[axis] > corners[axis + 3])
            return {};
    return {Math::Point3T<double>(corners[0], corners[1], corners[2]),
            Math::Point3T<double>(corners[3], corners[4], corners[5])};
}

//! Writes the six float64 values of a box, minimum corner first, into a record field.
inline void storeBoxCorners(const Math::BoundingBoxT<double>& box, void* stored)
{
    const double corners[6] = {box.GetMin().x, box.GetMin().y, box.GetMin().z,
                               box.GetMax().x, box.GetMax().y, box.GetMax().z};
    std::memcpy(stored, corners, sizeof(corners));
}

//! The same for a record's corner array.
template <typename T>
Math::BoundingBoxT<double> boxFromStoredCorners(const T (&stored)[6])
{
    return boxFromStoredCorners<T>(static_cast<const void*>(stored));
}

inline void storeBoxCorners(const Math::BoundingBoxT<double>& box, double (&stored)[6])
{
    storeBoxCorners(box, static_cast<void*>(stored));
}

//! A file of the set that the safe write could not replace (the file that was there is
//! kept): the message, the file, and the system's error number (ENOSPC, EACCES, ...; EIO
//! when the writer has none, as for a target that is no regular file).
[[noreturn]] inline void throwSafeWriteFailed(const RTE::SafeFileWriter& file, const QString& message)
{
    RTE_THROW(RTE::FileVerificationFailed, message, file.path(), file.systemError() != 0 ? file.systemError() : EIO);
}

//! Replaces the file by the bytes through the safe write; throwSafeWriteFailed() with the
//! message when it cannot.
inline void writeFileSafelyOrThrow(const QString& fileName, const void* data, qint64 size, const QString& message)
{
    RTE::SafeFileWriter file(fileName);
    try
    {
        file.open();
        file.write(data, size);
        file.commit();
    }
    catch (const RTE::FileWriteError&)
    {
        throwSafeWriteFailed(file, message);
    }
}
} // namespace Private
} // namespace SetApi
