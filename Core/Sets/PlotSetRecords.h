#pragma once

// The on-disk records of the plot and 3D-object set folders, laid out byte for byte as they
// lie in the files (little-endian, packed), and the checked reads and writes the set types
// share. Only the sets' own sources include this.

#include "Core/Sets/ReaderWriter/AttributeReader.h"
#include "Core/Sets/ReaderWriter/PreferredUnitsReader.h"
#include "Core/Sets/ReaderWriter/ScaleReader.h"
#include "Core/Sets/RegularFile.h"
#include "Core/Sets/StreamSetConversion.h"
#include "Core/Sets/Tools.h"

#include "Core/Common/Euclidean.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/DataObjectAttributeSink.h"

#include <QFile>
#include <QString>

#include <QFileInfo>

#include <bit>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace SetApi::PlotSetRecords
{
static_assert(std::endian::native == std::endian::little, "plot set files are little-endian");

// ---------------------------------------------------------------------------------------
// XY-plot and scatter-plot data files ("data.xyplot", "data.scatterplot")

#pragma pack(push, 1)
//! Head of "data.xyplot" (24 bytes).
struct XYPlotFileHeader
{
    uint32_t version = 0;
    uint32_t listCount = 0;
    //! Version 1: the plot count of every list; version 2: 0.
    uint32_t plotsPerList = 0;
    uint32_t padding = 0;
    uint64_t tableOffset = 0;
};
static_assert(sizeof(XYPlotFileHeader) == 24);

//! Head of "data.scatterplot" (24 bytes).
struct ScatterPlotFileHeader
{
    uint32_t version = 0;
    uint32_t plotCount = 0;
    //! Version 1: the point count of every plot; version 2: 0.
    uint32_t pointsPerPlot = 0;
    //! Version 1: the coordinate count of every point; version 2: 0.
    uint32_t coordinatesPerPoint = 0;
    uint64_t tableOffset = 0;
};
static_assert(sizeof(ScatterPlotFileHeader) == 24);

//! One coordinate of a scatter-plot point (16 bytes).
struct ScatterPlotCoordinate
{
    double value = 0.0;
    uint8_t present = 0;
    uint8_t padding[7] = {};
};
static_assert(sizeof(ScatterPlotCoordinate) == 16);
#pragma pack(pop)

//! Size of an XY-plot point record; the record is DataObjects::XYPlotPoint itself.
constexpr qint64 XYPlotPointSize = 32;
//! The smallest plot record: point count and title length.
constexpr qint64 XYPlotRecordMinimum = 8;

// ---------------------------------------------------------------------------------------
// 3D-object set folders ("config.object3d", "transformation.object3d")

#pragma pack(push, 1)
//! Head of "config.object3d" (8 bytes); the record positions follow it.
struct Object3DConfigHeader
{
    uint32_t version = 0;
    uint32_t count = 0;
};
static_assert(sizeof(Object3DConfigHeader) == 8);

//! One record position of "config.object3d" (16 bytes); the padding is written as zeros
//! and never read.
struct Object3DFilePositionRecord
{
    uint32_t fileIndex = 0;
    uint32_t padding = 0;
    uint64_t offset = 0;
};
static_assert(sizeof(Object3DFilePositionRecord) == 16);

//! One record of "transformation.object3d" (104 bytes): the rotation matrix M1 to M9, the
//! translation x, y, z and the scaling, which is stored but not read back.
struct RandomAccessTransformation
{
    double m[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    double t[3] = {};
    double scaling = 1.0;

    RandomAccessTransformation() = default;
    RandomAccessTransformation(const Math::Euclidean& transformation, double scale)
        : m{transformation.R().M1(), transformation.R().M2(), transformation.R().M3(),
            transformation.R().M4(), transformation.R().M5(), transformation.R().M6(),
            transformation.R().M7(), transformation.R().M8(), transformation.R().M9()},
          t{transformation.T().x, transformation.T().y, transformation.T().z}, scaling(scale)
    {
    }

    Math::Euclidean getTransformation() const
    {
        return Math::Euclidean(Math::RotationMatrix3(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]),
                               Math::Vector3T<double>(t[0], t[1], t[2]));
    }
};
static_assert(sizeof(RandomAccessTransformation) == 104);
#pragma pack(pop)

//! Version of "config.object3d" that the set reads and writes.
constexpr uint32_t Object3DConfigVersion = 2;

// ---------------------------------------------------------------------------------------
// Checked reads and writes

//! "Corrupt data.", the message of every damaged plot data file.
inline QString corruptData()
{
    return QStringLiteral("Corrupt data.");
}

//! RTE::FileVerificationFailed "Corrupt data." naming the file (a VerificationFailed).
[[noreturn]] inline void throwCorruptData(const QFile& file)
{
    throwSetFileFailed(corruptData(), file.fileName());
}

//! Reads exactly `size` bytes; "Corrupt data." naming the file when fewer arrive.
inline void readExactly(QFile& file, void* data, qint64 size)
{
    if (size > 0 && file.read(static_cast<char*>(data), size) != size)
        throwCorruptData(file);
}

template <typename T>
void readValue(QFile& file, T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    readExactly(file, &value, static_cast<qint64>(sizeof(T)));
}

//! The bytes between the file's position and its end.
inline qint64 bytesLeft(const QFile& file)
{
    const qint64 left = file.size() - file.pos();
    return left > 0 ? left : 0;
}

//! "Corrupt data." naming the file unless `count` items of `itemSize` bytes fit into what is
//! left of the file; checked before anything is sized by the count.
inline void requireBytes(const QFile& file, uint64_t count, uint64_t itemSize)
{
    const auto left = static_cast<uint64_t>(bytesLeft(file));
    if (itemSize != 0 && count > left / itemSize)
        throwCorruptData(file);
}

//! Writes all bytes; RTE::VerificationFailed "Can't write file <name>" otherwise.
inline void writeExactly(QFile& file, const void* data, qint64 size)
{
    if (size > 0 && file.write(static_cast<const char*>(data), size) != size)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't write file ") + file.fileName());
}

template <typename T>
void writeValue(QFile& file, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    writeExactly(file, &value, static_cast<qint64>(sizeof(T)));
}

//! Seeks; "Corrupt data." naming the file when the position lies beyond the file.
inline void seekInside(QFile& file, uint64_t position)
{
    if (position > static_cast<uint64_t>(file.size()) || !file.seek(static_cast<qint64>(position)))
        throwCorruptData(file);
}

// ---------------------------------------------------------------------------------------
// Side files of one plot position (or coordinate), parsed on first need and kept for the
// set's life. A reader is null when its file does not exist; a file that exists but cannot
// be read fails with the reader's error, and is tried again by the next load.

struct PositionReaders
{
    bool attributesChecked = false;
    std::unique_ptr<Private::C_AttributeReader> attributes;
    bool scalesChecked = false;
    std::unique_ptr<C_ScaleReader> scales;
    bool unitsChecked = false;
    std::unique_ptr<PreferredUnitsReader> units;
};

//! The attribute stream prefix + ".attr", or null when there is none.
inline Private::C_AttributeReader* attributeReader(PositionReaders& readers, const QString& prefix)
{
    if (!readers.attributesChecked)
    {
        if (QFileInfo::exists(prefix + QStringLiteral(".attr")))
        {
            auto reader = std::make_unique<Private::C_AttributeReader>();
            reader->Open(prefix);
            readers.attributes = std::move(reader);
        }
        readers.attributesChecked = true;
    }
    return readers.attributes.get();
}

//! The frame-scale file prefix + ".scales", or null when there is none.
inline C_ScaleReader* scaleReader(PositionReaders& readers, const QString& prefix)
{
    if (!readers.scalesChecked)
    {
        if (QFileInfo::exists(prefix + QStringLiteral(".scales")))
        {
            auto reader = std::make_unique<C_ScaleReader>();
            reader->Open(prefix);
            readers.scales = std::move(reader);
        }
        readers.scalesChecked = true;
    }
    return readers.scales.get();
}

//! The preferred-units file prefix + ".units", or null when there is none.
inline PreferredUnitsReader* unitsReader(PositionReaders& readers, const QString& prefix)
{
    if (!readers.unitsChecked)
    {
        auto reader = std::make_unique<PreferredUnitsReader>(prefix);
        if (reader->exists())
        {
            reader->open();
            readers.units = std::move(reader);
        }
        readers.unitsChecked = true;
    }
    return readers.units.get();
}
//! The attributes of item `index` from the set's stream path + "/attributes", with the
//! acquisition time converted and the set's own attributes added. The stream must exist; its
//! reader is made on first need and kept in `readers`.
inline void readSetAttributes(std::unique_ptr<PositionReaders>& readers, const QString& path, unsigned int index,
                              const QString& typeIdentifier, DataObjects::Attributes& attributes)
{
    if (!readers)
        readers = std::make_unique<PositionReaders>();
    const QString prefix = path + QStringLiteral("/attributes");
    Private::C_AttributeReader* reader = attributeReader(*readers, prefix);
    if (!reader)
        throwSetFileFailed(QStringLiteral("Can't open ") + prefix, prefix + QStringLiteral(".attr"));
    DataObjects::DataObjectAttributeSink sink(attributes);
    reader->ReadAttributes(index, sink);
    ConvertAcqTimeAttribute(attributes);
    AssignCurrentSetAttributes(attributes, path, index, typeIdentifier);
}
} // namespace SetApi::PlotSetRecords
