#pragma once

// Data objects for the tests of the set layer's writer (StoreBufferLibFile) and the
// splitting of an IM7/VC7 file into its named parts for comparisons of two files.
//
// The objects come from the sample buffers of the buffer model (images of every pixel
// type, RGB images, vector frames of every kind, masks, attributes of every kind) turned
// into data objects, with scalar fields of several element types added on the data-object
// side: per-frame scales, units beyond Latin-1 and fields of element types that only data
// objects carry (unsigned char, unsigned int).
//
// A file is split at every position that its offset table and its position tables hold:
// each part is named by what points to it ("data", "attributes", "plane 1.0", "mask plane
// 0.1", "vector plane 0.1 U0", "typed-scalar plane 0.1.0", ...), so that two files whose
// parts lie in another order or at other positions can be compared part by part. The
// position tables and the offset table are kept with their entries replaced by 0 and 1
// (absent, present).

#include "Core/Sets/DataObjectSerialization/StoreBufferLibFile.h"

#include "Buffer2File.IM7/Container/Records.h"
#include "Buffer2File.IM7/SampleBuffers.h"

#include "Core/Buffer/Buffer.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageBufferFromBuffer.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/RGBImageConversion.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/Variant.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include "Utils/LinearScale.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace StoreBufferLibFileTest
{
using Bytes = std::vector<std::uint8_t>;
using ObjectPtr = std::shared_ptr<DataObjects::Variant>;

// ---- Scalar fields added on the data-object side ----

//! The element types of the scalar fields that an object gets.
enum class Fields
{
    None,
    //! float "Speed" (a scale per frame, unit beyond Latin-1), int "Count", unsigned short
    //! "Level", double "Ratio".
    Common,
    //! Common, and unsigned char "Flag" and unsigned int "Bits" (small values).
    Narrow,
};

template <typename T>
void fillField(DataObjects::ScalarFields& fields, const QString& name, double start, double step)
{
    auto field = fields.AddT<T>(name);
    double value = start;
    for (unsigned int y = 0; y < field->GetHeight(); ++y)
        for (unsigned int x = 0; x < field->GetWidth(); ++x, value += step)
            field->SetPixel(x, y, static_cast<T>(value));
}

//! Adds the fields of the kind to the fields of frame f, plane z.
inline void addFields(DataObjects::ScalarFields& fields, Fields kind, unsigned int f, unsigned int z)
{
    if (kind == Fields::None)
        return;
    fillField<float>(fields, QStringLiteral("Speed"), f * 10.0 + z - 0.25, 0.5);
    fields.Get(QStringLiteral("Speed"))
        ->SetScaleI(
            Hn::LinearScale(1.5 + f, -0.5 * f, QString::fromUtf8("\xCE\xBCm/s"), QStringLiteral("frame %1").arg(f)));
    fillField<int>(fields, QStringLiteral("Count"), -5.0 * f - z, 3.0);
    fillField<unsigned short>(fields, QStringLiteral("Level"), 100.0 * f + z, 7.0);
    fillField<double>(fields, QStringLiteral("Ratio"), 1.0 / 3.0 + f, -0.125);
    fields.Get(QStringLiteral("Ratio"))
        ->SetScaleI(Hn::LinearScale(0.25, 2.0, QStringLiteral("mm"),
                                    QString::fromUtf8("Gr\xC3\xB6\xC3\x9F"
                                                      "e")));
    if (kind != Fields::Narrow)
        return;
    fillField<unsigned char>(fields, QStringLiteral("Flag"), 3.0 * f + z, 1.0);
    fillField<unsigned int>(fields, QStringLiteral("Bits"), 1000.0 * f + z, 11.0);
}

// ---- Objects ----

//! Image frames of 7 x 5 pixels of the type, masks on frames 0 and 2 (when there), the
//! sample attributes with a comment beyond ASCII, and the fields of the kind on every plane.
inline ObjectPtr images(BufferApi::E_DataType type, unsigned int sizeZ, unsigned int frames, Fields fields,
                        std::uint32_t seed = 1)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer = SampleBuffers::makeImages(type, 7, 5, sizeZ, frames, seed);
    SampleBuffers::setMask(buffer->GetFrame(0), 3);
    if (frames > 2)
        SampleBuffers::setMask(buffer->GetFrame(2), 4);
    SampleBuffers::addAttributes(buffer.get(), QString::fromUtf8("Kommentar \xC3\x9F \xE2\x86\x92"));
    std::shared_ptr<DataObjects::ImageBufferVariant> object =
        DataObjects::GetImageBuffer(std::as_const(*buffer))->CreateCopy();
    for (unsigned int f = 0; f < object->getFrameCount(); ++f)
        for (unsigned int z = 0; z < object->getFrame(f).GetDepth(); ++z)
            addFields(object->getFrame(f).getPlane(z).GetScalarFields(), fields, f, z);
    return object;
}

//! Two RGB frames of 7 x 5 pixels with the sample attributes and the fields of the kind.
inline ObjectPtr rgbImages(Fields fields)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer = SampleBuffers::makeImages(BufferApi::DT_RGB, 7, 5, 1, 2, 8);
    SampleBuffers::setMask(buffer->GetFrame(1), 5);
    SampleBuffers::addAttributes(buffer.get(), QStringLiteral("rgb"));
    auto object = std::make_shared<DataObjects::RGBImageBuffer>(DataObjects::createRGBImageBufferFromBuffer(*buffer));
    // Components above 255 (which only RGB images of data objects hold) are stored as 255.
    object->getFrame(1)(2, 3).red = 300;
    object->getFrame(0)(6, 4).blue = 65535;
    // The conversion to an RGB32 buffer gives every frame "CameraMaxIntensity" 255; the
    // object holds it as well, so that both writers write the same data.
    for (unsigned int f = 0; f < object->getFrameCount(); ++f)
        object->getFrame(f).GetAttributes().setAttribute(
            {"CameraMaxIntensity", DataObjects::AttributeValue(QStringLiteral("255"))});
    for (unsigned int f = 0; f < object->getFrameCount(); ++f)
        addFields(object->getFrame(f).GetScalarFields(), fields, f, 0);
    return object;
}

//! Two vector frames of 5 x 3 x 2 grid points (grids 8, gridY, 8) with a mask on frame 1,
//! the sample attributes and the fields of the kind on every plane.
inline ObjectPtr vectors(bool threeComponents, int choices, bool peakRatio, unsigned int gridY, Fields fields)
{
    std::shared_ptr<BufferApi::I_Buffer> buffer(
        SampleBuffers::makeVectors(threeComponents, choices, peakRatio, 2, gridY, peakRatio).release());
    SampleBuffers::setMask(buffer->GetFrame(1), 9);
    SampleBuffers::addAttributes(buffer.get(), QStringLiteral("vectors"));
    std::shared_ptr<DataObjects::VectorBuffer> object = DataObjects::createVectorBufferFromBuffer(buffer);
    for (unsigned int f = 0; f < object->getFrameCount(); ++f)
        for (unsigned int z = 0; z < object->getFrame(f).GetDepth(); ++z)
            addFields(object->GetVectorField(f, z).GetScalarFields(), fields, f, z);
    return object;
}

// ---- Writing ----

inline Bytes readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

//! Stores the object with the data-object writer; the writer's outcome.
inline SetApi::StoreBufferLibFile::ErrorInfo store(const DataObjects::Variant& object, const QString& path,
                                                   int packType, bool planeWise)
{
    SetApi::StoreBufferLibFile writer(path);
    writer.setPackType(static_cast<BufferApi::BufferPackType_t>(packType));
    writer.setPlaneWiseStorage(planeWise);
    writer.store(object);
    return writer.error();
}

// ---- Splitting a file into its parts ----

inline std::uint64_t u64At(const Bytes& bytes, std::uint64_t at)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | bytes.at(at + std::uint64_t(i));
    return value;
}

inline std::uint32_t u32At(const Bytes& bytes, std::uint64_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | bytes.at(at + std::uint64_t(i));
    return value;
}

//! The names of the offset table's entries, in its order.
inline const std::vector<std::string>& sectionNames()
{
    static const std::vector<std::string> names = {"attributes",
                                                   "plane table",
                                                   "mask",
                                                   "typed scalars",
                                                   "packed typed scalars",
                                                   "packed mask",
                                                   "typed-scalar frame scales",
                                                   "mask plane table",
                                                   "typed-scalar plane table",
                                                   "typed-scalar texts",
                                                   "frame-size table"};
    return names;
}

struct SplitFile
{
    IM7Container::Header header;
    Bytes headerBytes;
    //! Every part by name: the sections and the records that the position tables point to.
    std::map<std::string, Bytes> parts;
    //! The names in file order.
    std::vector<std::string> order;
};

//! Splits a file with an offset table into its parts; std::runtime_error for a file that
//! does not split (a position outside it, a table that runs past its end).
inline SplitFile splitFile(const Bytes& file)
{
    using namespace IM7Container;
    if (file.size() < Header::Size + OffsetTable::Size)
        throw std::runtime_error("file of " + std::to_string(file.size()) + " bytes");
    SplitFile split;
    split.header = Header::decode(file.data());
    split.headerBytes.assign(file.begin(), file.begin() + Header::Size);
    const std::uint64_t tableAt = file.size() - OffsetTable::Size;
    const std::array<std::uint64_t, OffsetTable::EntryCount> entries =
        OffsetTable::decode(file.data() + tableAt).entries();

    // Starts of parts, with the position tables that are found on the way.
    std::vector<std::pair<std::uint64_t, std::string>> starts = {{Header::Size, "data"}};
    std::vector<std::uint64_t> sectionStarts;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] != 0)
        {
            if (entries[i] < Header::Size || entries[i] >= tableAt)
                throw std::runtime_error(sectionNames()[i] + " at " + std::to_string(entries[i]));
            starts.emplace_back(entries[i], sectionNames()[i]);
            sectionStarts.push_back(entries[i]);
        }
    std::sort(sectionStarts.begin(), sectionStarts.end());
    auto nextSection = [&](std::uint64_t at) {
        const auto next = std::upper_bound(sectionStarts.begin(), sectionStarts.end(), at);
        return next == sectionStarts.end() ? tableAt : *next;
    };

    const std::uint64_t frames = split.header.frameCount, sizeZ = split.header.sizeZ;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> positionTables; // (first entry, count)
    auto addTable = [&](std::uint64_t at, std::uint64_t count, const std::function<std::string(std::uint64_t)>& name) {
        if (at + count * 8 > tableAt)
            throw std::runtime_error("position table at " + std::to_string(at) + " runs past the sections");
        positionTables.emplace_back(at, count);
        for (std::uint64_t i = 0; i < count; ++i)
            if (const std::uint64_t position = u64At(file, at + i * 8); position != 0)
            {
                if (position < Header::Size || position >= tableAt)
                    throw std::runtime_error("table entry " + std::to_string(position));
                starts.emplace_back(position, name(i));
            }
    };
    const bool vectors = split.header.bufferFormat > 0;
    if (const std::uint64_t at = entries[1]; at != 0)
    {
        const std::uint64_t count = (nextSection(at) - at) / 8;
        const std::uint64_t perSlice = frames * sizeZ != 0 ? count / (frames * sizeZ) : 0;
        addTable(at, count, [&](std::uint64_t i) {
            const std::uint64_t slice = perSlice != 0 ? i / perSlice : i;
            std::string name = (vectors ? "vector plane " : "plane ") +
                               std::to_string(slice / std::max<std::uint64_t>(sizeZ, 1)) + "." +
                               std::to_string(slice % std::max<std::uint64_t>(sizeZ, 1));
            if (vectors)
            {
                const std::uint64_t position = u64At(file, at + i * 8);
                if (position + PlaneRecord::Size > tableAt)
                    throw std::runtime_error("vector plane record past the sections");
                name += " " + PlaneRecord::decode(file.data() + position).name;
            }
            return name;
        });
    }
    if (const std::uint64_t at = entries[7]; at != 0)
        addTable(at, frames * sizeZ, [&](std::uint64_t i) {
            return "mask plane " + std::to_string(i / sizeZ) + "." + std::to_string(i % sizeZ);
        });
    if (const std::uint64_t at = entries[8]; at != 0)
    {
        if (at + 4 > tableAt)
            throw std::runtime_error("typed-scalar plane table past the sections");
        const std::uint64_t names = u32At(file, at);
        addTable(at + 4, names * frames * sizeZ, [&](std::uint64_t i) {
            const std::uint64_t perName = frames * sizeZ;
            return "typed-scalar plane " + std::to_string(i / perName) + "." + std::to_string(i % perName / sizeZ) +
                   "." + std::to_string(i % sizeZ);
        });
    }

    // The position tables with presence flags in place of positions.
    Bytes normalised = file;
    for (const auto& [at, count] : positionTables)
        for (std::uint64_t i = 0; i < count; ++i)
        {
            const bool present = u64At(file, at + i * 8) != 0;
            std::memset(normalised.data() + at + i * 8, 0, 8);
            normalised[at + i * 8] = present ? 1 : 0;
        }

    std::stable_sort(starts.begin(), starts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < starts.size(); ++i)
    {
        const std::uint64_t begin = starts[i].first;
        const std::uint64_t end = i + 1 < starts.size() ? starts[i + 1].first : tableAt;
        std::string name = starts[i].second;
        if (split.parts.count(name) != 0)
            name += " (again)";
        split.parts[name] = Bytes(normalised.begin() + std::ptrdiff_t(begin), normalised.begin() + std::ptrdiff_t(end));
        split.order.push_back(name);
    }
    Bytes table(OffsetTable::Size, 0);
    for (std::size_t i = 0; i < entries.size(); ++i)
        table[i * 8] = entries[i] != 0 ? 1 : 0;
    std::copy(file.begin() + std::ptrdiff_t(tableAt + entries.size() * 8), file.end(),
              table.begin() + std::ptrdiff_t(entries.size() * 8));
    split.parts["offset table"] = table;
    split.order.push_back("offset table");
    return split;
}
} // namespace StoreBufferLibFileTest
