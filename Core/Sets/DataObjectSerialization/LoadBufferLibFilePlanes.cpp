// The buffer-file reader for files stored plane by plane, and single planes: image and
// vector buffers built plane by plane through the position tables, and one plane of a
// file with plane table or of an unpacked file.

#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"

#include "Core/Sets/DataObjectSerialization/BufferFileFormat.h"
#include "Core/Sets/DataObjectSerialization/MasksAndTypedScalars.h"
#include "Core/Sets/DataObjectSerialization/PlaneTables.h"
#include "Core/Sets/ExtractPlaneFromBuffer.h"

#include "Buffer2File.IM7/Container/Blocks.h"
#include "Buffer2File.IM7/Container/FileLayout.h"
#include "Buffer2File.IM7/Container/FileReader.h"
#include "Buffer2File.IM7/Container/FormatTable.h"
#include "Buffer2File.IM7/Container/Records.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include "Utils/StringConversion.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace SetApi
{
using namespace IM7Container;
using PrivateBufferIM7::FrameSizeTable;

namespace
{
const std::string& zeroValueKey()
{
    return Attr::displayReplaceByZero;
}

//! Entry `frame` of a per-frame list of the attribute block; a list that ends before it
//! comes from a damaged block.
template <typename List>
const typename List::value_type& frameEntry(const List& list, unsigned int frame)
{
    if (frame >= list.size())
        RTE_THROW(RTE::Exception,
                  QStringLiteral("File corrupt: frame %1 has no attributes or scales in the file.").arg(frame));
    return list[frame];
}

//! The frame's attributes without "DisplayReplaceByZero" and its X, Y, Z and intensity
//! scales, given to a frame volume or an image.
template <typename Target>
void applyFrameAttributesAndScales(Target& target, const DataObjects::GlobalAndFrameAttributes& attributes,
                                   unsigned int frame)
{
    target.SetAttributes(frameEntry(attributes.frameAttributes, frame));
    target.GetAttributes().remove(zeroValueKey());
    target.SetScaleX(frameEntry(attributes.frameScalesX, frame));
    target.SetScaleY(frameEntry(attributes.frameScalesY, frame));
    target.SetScaleZ(frameEntry(attributes.frameScalesZ, frame));
    target.SetScaleI(frameEntry(attributes.frameScalesI, frame));
}

//! The file's global attributes, then the extra text attributes in key order.
void applyGlobalAttributes(DataObjects::Attributes& target, const DataObjects::GlobalAndFrameAttributes& attributes,
                           const std::map<std::string, QString>& extra)
{
    target.clear();
    target.addAttributes(attributes.globalAttributes, true);
    target.remove(zeroValueKey());
    for (const auto& [key, value] : extra)
        target.setAV(key, DataObjects::AttributeValue(value));
}

//! The Latin-1 text of "DisplayReplaceByZero" in the store; empty when absent.
std::string zeroValueText(const DataObjects::Attributes& attributes)
{
    const DataObjects::AttributeValue value = attributes.attributeValue(zeroValueKey());
    return value.IsNull() ? std::string() : Hn::toStdString(value.toString());
}

//! "LoadPlane_Plane" and "LoadPlane_Frame" with the indices, when `tag` is set.
void tagPlane(DataObjects::ImageVariant& image, unsigned int frame, unsigned int plane, bool tag)
{
    if (!tag)
        return;
    image.GetAttributes().setValue(Attr::loadPlanePlane, QString::number(plane));
    image.GetAttributes().setValue(Attr::loadPlaneFrame, QString::number(frame));
}

//! An image of pixel type T that owns the plane memory, all elements valid.
template <typename T>
std::unique_ptr<DataObjects::ImageVariant> imageOwning(std::unique_ptr<T[]> plane, unsigned int width,
                                                       unsigned int height)
{
    auto image = std::make_unique<DataObjects::Image<T>>(plane.get(), width, height, true, true);
    plane.release(); // the image owns it now
    return image;
}

//! Reads a plane of pixel type T: `fill` puts `length` bytes into the memory.
template <typename T, typename Fill>
std::unique_ptr<DataObjects::ImageVariant> readImagePlane(unsigned int width, unsigned int height, Fill&& fill)
{
    const std::uint64_t count = std::uint64_t(width) * height;
    std::unique_ptr<T[]> plane = PrivateBufferIM7::NewPlane<T>(count);
    fill(static_cast<void*>(plane.get()), count * sizeof(T));
    return imageOwning(std::move(plane), width, height);
}

//! The image of one plane of the file's pixel type: 8-bit pixels widened to 16 bits with
//! `byteToWord`. The type is checked before anything is read.
template <typename Fill>
std::unique_ptr<DataObjects::ImageVariant> readPlaneOfType(BufferApi::E_DataType type, bool byteToWord,
                                                           unsigned int width, unsigned int height, Fill&& fill)
{
    switch (type)
    {
    case BufferApi::DT_BYTE:
    {
        const std::uint64_t count = std::uint64_t(width) * height;
        std::unique_ptr<unsigned char[]> bytes = PrivateBufferIM7::NewPlane<unsigned char>(count);
        fill(static_cast<void*>(bytes.get()), count);
        if (!byteToWord)
            return imageOwning(std::move(bytes), width, height);
        std::unique_ptr<unsigned short[]> words(new (std::nothrow) unsigned short[count]);
        if (!words)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Out of memory"));
        std::copy(bytes.get(), bytes.get() + count, words.get());
        bytes.reset();
        return imageOwning(std::move(words), width, height);
    }
    case BufferApi::DT_DOUBLE:
        return readImagePlane<double>(width, height, fill);
    case BufferApi::DT_FLOAT:
        return readImagePlane<float>(width, height, fill);
    case BufferApi::DT_INT32:
        return readImagePlane<int>(width, height, fill);
    case BufferApi::DT_UINT32:
        return readImagePlane<unsigned int>(width, height, fill);
    case BufferApi::DT_WORD:
        return readImagePlane<unsigned short>(width, height, fill);
    default:
        RTE_THROW(RTE::Exception, QStringLiteral("Data type not supported by plane reader."));
    }
}

//! For every position of a table, the bytes up to the next position of the table, the
//! most that a block starting there can hold (word codecs carry no length of their own).
class PackedBounds
{
public:
    explicit PackedBounds(std::vector<std::uint64_t> positions) : m_starts(std::move(positions))
    {
        std::sort(m_starts.begin(), m_starts.end());
    }
    std::uint64_t at(std::uint64_t position) const
    {
        const auto next = std::upper_bound(m_starts.begin(), m_starts.end(), position);
        return next != m_starts.end() ? *next - position : std::numeric_limits<std::uint64_t>::max();
    }

private:
    std::vector<std::uint64_t> m_starts;
};

//! What the plane readers take from the reader's state.
struct PlaneFile
{
    FileReader& file;
    const FileLayout& layout;
    const Header& header;
    const OffsetTable& table;
    const FrameSizeTable& frameSizes;
    const DataObjects::GlobalAndFrameAttributes& attributes;
    int typedScalarPackFlag;
    int extraScalarPlanes;

    unsigned int frames() const { return header.frameCount; }
    unsigned int depth() const { return header.sizeZ; }
    bool maskBlocks() const { return table.mask != 0 || table.packedMask != 0; }
    bool typedScalarBlocks() const
    {
        return table.typedScalars != 0 || table.packedTypedScalars != 0 || table.typedScalarFrameScales != 0 ||
               table.typedScalarUnicodeScales != 0;
    }
    //! Masks or typed scalars are kept in blocks rather than position tables, or the
    //! masks come from "DisplayReplaceByZero".
    bool extrasInBlocks() const
    {
        return table.maskPlaneTable == 0 || (table.typedScalarPlanes == 0 && typedScalarBlocks()) ||
               unicodeScalesOfTable();
    }
    //! The units and descriptions beyond Latin-1 of the typed scalars of the position table.
    bool unicodeScalesOfTable() const { return table.typedScalarPlanes != 0 && table.typedScalarUnicodeScales != 0; }
    Math::Size3T<unsigned int> extent(unsigned int frame) const
    {
        return PrivateBufferIM7::FrameExtent(file, header.sizeX, header.sizeY, header.sizeZ, frameSizes, frame);
    }
};

//! The position tables of the masks and typed scalars, each read once.
struct ExtraTables
{
    std::vector<std::uint64_t> masks;
    PrivateBufferIM7::TypedScalarPlaneTable typedScalars;

    explicit ExtraTables(const PlaneFile& source)
    {
        if (source.table.maskPlaneTable != 0)
            masks = PrivateBufferIM7::ReadMaskTable(source.file, source.layout, source.table.maskPlaneTable,
                                                    source.depth(), source.frames());
        if (source.table.typedScalarPlanes != 0)
            typedScalars = PrivateBufferIM7::ReadTypedScalarTable(
                source.file, source.layout, source.table.typedScalarPlanes, source.depth(), source.frames());
    }
};

//! Mask and typed scalars of one plane from their position tables.
void readPlaneExtrasWithTables(const PlaneFile& source, const ExtraTables& tables, unsigned int frame,
                               unsigned int plane, DataObjects::Mask& mask, DataObjects::ScalarFields& fields)
{
    if (source.table.maskPlaneTable != 0)
        PrivateBufferIM7::ReadMaskPlaneWithTable(source.file, tables.masks, source.depth(), source.frames(), plane,
                                                 frame, mask);
    if (source.table.typedScalarPlanes != 0)
        PrivateBufferIM7::ReadTypedScalarPlaneWithTable(source.file, tables.typedScalars, source.depth(),
                                                        source.frames(), plane, frame, fields);
}

//! The Unicode-scale block of a file with a typed-scalar position table: it names the
//! typed scalars by the component indices that the plane records give them in every frame
//! (after the frame's own components and the mask), in the order of the table.
void readUnicodeScalesOfTable(const PlaneFile& source, const ExtraTables& tables,
                              const PrivateBufferIM7::TypedScalarDestinations& fields)
{
    if (!source.unicodeScalesOfTable() || tables.typedScalars.count == 0)
        return;
    std::vector<TypedScalarOfFile> typedScalars;
    QList<QString> names;
    const std::uint64_t planes = std::uint64_t(source.frames()) * source.depth();
    const char* before = source.file.enter("typed-scalar plane");
    for (std::uint32_t s = 0; s < tables.typedScalars.count; ++s)
    {
        source.file.seek(tables.typedScalars.positions[std::size_t(s * planes)]);
        const TypedScalarPlaneHead head = TypedScalarPlaneHead::read(source.file);
        const BufferFormatInfo* format = findBufferFormat(head.elementCode);
        typedScalars.push_back({head.name, format != nullptr ? std::optional(format->element) : std::nullopt, true});
        names.push_back(QString::fromUtf8(head.name.c_str()));
    }
    source.file.enter(before);
    const PrivateBufferIM7::TypedScalarNumbering numbering(
        bufferFormatOf(source.header.bufferFormat), source.table.maskPlaneTable != 0,
        unsigned(std::max(source.extraScalarPlanes, 0)), typedScalars);
    source.file.seek(source.table.typedScalarUnicodeScales);
    PrivateBufferIM7::TypedScalars_ReadUnicodeScales(source.file, fields, names, numbering);
}

//! Masks and typed scalars that a file keeps in blocks rather than position tables: the
//! mask blocks (or, for images, "DisplayReplaceByZero"; `images` lists the images by frame
//! and plane) and the typed-scalar blocks, for the planes the destinations name.
void readPlaneExtrasFromBlocks(const PlaneFile& source, const PrivateBufferIM7::MaskDestinations& masks,
                               const PrivateBufferIM7::TypedScalarDestinations& fields,
                               const std::vector<std::vector<DataObjects::ImageVariant*>>& images,
                               const ExtraTables& tables, bool readMasks = true)
{
    readUnicodeScalesOfTable(source, tables, fields);
    if (readMasks && source.table.maskPlaneTable == 0)
    {
        if (source.maskBlocks())
            PrivateBufferIM7::ReadMask(masks, source.file, source.header.sizeX, source.header.sizeY, source.depth(),
                                       source.frames(), std::int64_t(source.table.mask),
                                       std::int64_t(source.table.packedMask));
        else
        {
            const std::string global = zeroValueText(source.attributes.globalAttributes);
            for (unsigned int f = 0; f < images.size(); ++f)
                for (DataObjects::ImageVariant* image : images[f])
                    if (image != nullptr)
                        PrivateBufferIM7::Mask_CreateFromZeroAttribute(
                            *image, global, zeroValueText(frameEntry(source.attributes.frameAttributes, f)));
        }
    }
    if (source.table.typedScalarPlanes == 0 && source.typedScalarBlocks())
        PrivateBufferIM7::ReadTypedScalarBlocks(source.file, source.table, source.typedScalarPackFlag,
                                                bufferFormatOf(source.header.bufferFormat), source.maskBlocks(),
                                                unsigned(std::max(source.extraScalarPlanes, 0)), fields);
}

//! Destination lists of frames × depth entries, all empty.
template <typename T>
std::vector<std::vector<T*>> emptyDestinations(const PlaneFile& source)
{
    return std::vector<std::vector<T*>>(source.frames(), std::vector<T*>(source.depth(), nullptr));
}

//! The plane table of an image file, every position checked against the file. With a
//! frame-size table the planes that a smaller frame lacks have no block: their entries are
//! 0 and are neither checked nor read.
std::vector<std::uint64_t> readImagePlaneTable(const PlaneFile& source)
{
    const std::uint64_t count = std::uint64_t(source.frames()) * source.depth();
    if (source.frameSizes.empty())
        return source.layout.readPositions(source.file, source.table.planeTable, count, "plane table");
    const std::uint64_t position = source.table.planeTable;
    const char* before = source.file.enter("plane table");
    source.layout.checkPosition(source.file, position, position);
    if (count > (source.layout.dataEnd() - position) / 8u)
        IM7_THROW_DAMAGED(source.file, PositionOutsideFile, position);
    source.file.seek(position);
    std::vector<std::uint64_t> positions = readPositionTable(source.file, count);
    for (unsigned int f = 0; f < source.frames(); ++f)
        for (unsigned int z = 0; z < source.depth(); ++z)
        {
            const std::size_t i = std::size_t(f) * source.depth() + z;
            if (z < source.extent(f).depth)
                source.layout.checkPosition(source.file, positions[i], position + 8 * i);
            else
                positions[i] = 0;
        }
    source.file.enter(before);
    return positions;
}

//! Reads plane (frame, plane) of an image file from the plane table into a new image
//! without mask and typed scalars.
std::unique_ptr<DataObjects::ImageVariant> readImagePlaneWithTable(const PlaneFile& source,
                                                                   const std::vector<std::uint64_t>& planeTable,
                                                                   const PackedBounds& bounds,
                                                                   BufferApi::E_DataType type, bool byteToWord,
                                                                   unsigned int frame, unsigned int plane)
{
    if (frame >= source.frames())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid frame index"));
    const Math::Size3T<unsigned int> extent = source.extent(frame);
    if (plane >= extent.depth)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid plane index"));
    const std::uint64_t at = planeTable[std::size_t(frame) * source.depth() + plane];
    const char* before = source.file.enter("image plane");
    source.file.seek(at);
    auto image =
        readPlaneOfType(type, byteToWord, extent.width, extent.height, [&](void* target, std::uint64_t length) {
            checkUnpackedLength(source.file, length, source.header.packType, SizesExceedFile);
            readBlock(source.file, target, length, source.header.packType, int(extent.width), false, false,
                      bounds.at(at));
        });
    source.file.enter(before);
    return image;
}

//! The frames' planes read through the tables into images of pixel type T.
template <typename T>
std::unique_ptr<DataObjects::ImageBufferVariant> imageBufferFromTables(const PlaneFile& source,
                                                                       BufferApi::E_DataType type, bool byteToWord)
{
    const std::vector<std::uint64_t> planeTable = readImagePlaneTable(source);
    const PackedBounds bounds(planeTable);
    const ExtraTables tables(source);
    std::vector<std::unique_ptr<DataObjects::ImageVolume<T>>> volumes;
    volumes.reserve(source.frames());
    for (unsigned int f = 0; f < source.frames(); ++f)
    {
        const unsigned int depth = source.extent(f).depth;
        std::vector<std::unique_ptr<DataObjects::Image<T>>> planes;
        planes.reserve(depth);
        for (unsigned int z = 0; z < depth; ++z)
        {
            auto image = readImagePlaneWithTable(source, planeTable, bounds, type, byteToWord, f, z);
            readPlaneExtrasWithTables(source, tables, f, z, image->GetMask(), image->GetScalarFields());
            planes.push_back(DataObjects::CastOrCreateImageCopyOfType<T>(std::move(image)));
        }
        volumes.push_back(std::make_unique<DataObjects::ImageVolume<T>>(std::move(planes)));
    }
    // What the file keeps in blocks is read once for every plane.
    auto masks = emptyDestinations<bool>(source);
    auto fields = emptyDestinations<DataObjects::ScalarFields>(source);
    auto images = emptyDestinations<DataObjects::ImageVariant>(source);
    for (unsigned int f = 0; f < source.frames(); ++f)
        for (unsigned int z = 0; z < volumes[f]->GetDepth() && z < source.depth(); ++z)
        {
            DataObjects::Image<T>& image = volumes[f]->getPlane(z);
            // The mask blocks hold planes of the header's sizes.
            if (image.GetWidth() == source.header.sizeX && image.GetHeight() == source.header.sizeY)
                masks[f][z] = image.GetMask().GetRawPointer();
            fields[f][z] = &image.GetScalarFields();
            images[f][z] = &image;
        }
    readPlaneExtrasFromBlocks(source, masks, fields, images, tables);
    return std::make_unique<DataObjects::ImageBuffer<T>>(std::move(volumes), DataObjects::AttributesContainer());
}
} // namespace

// ---- Whole buffers of files with plane table ----

template <typename T>
std::unique_ptr<DataObjects::ImageBufferVariant> LoadBufferLibFile::createImageBufferVariantFromFileWithPlaneTable()
{
    if (!isValid())
        return nullptr;
    const PlaneFile source{
        fileReader(),          layout(),           header(), offsets(), m_structureInformation.frameSizes, m_attributes,
        m_typedScalarPackFlag, m_extraScalarPlanes};
    return imageBufferFromTables<T>(source, m_dataType, m_byteToWord);
}

template std::unique_ptr<DataObjects::ImageBufferVariant> LoadBufferLibFile::
    createImageBufferVariantFromFileWithPlaneTable<unsigned char>();
template std::unique_ptr<DataObjects::ImageBufferVariant> LoadBufferLibFile::
    createImageBufferVariantFromFileWithPlaneTable<unsigned short>();
template std::unique_ptr<DataObjects::ImageBufferVariant> LoadBufferLibFile::
    createImageBufferVariantFromFileWithPlaneTable<int>();
template std::unique_ptr<DataObjects::ImageBufferVariant> LoadBufferLibFile::
    createImageBufferVariantFromFileWithPlaneTable<unsigned int>();
template std::unique_ptr<DataObjects::ImageBufferVariant> LoadBufferLibFile::
    createImageBufferVariantFromFileWithPlaneTable<float>();
template std::unique_ptr<DataObjects::ImageBufferVariant> LoadBufferLibFile::
    createImageBufferVariantFromFileWithPlaneTable<double>();

std::unique_ptr<DataObjects::ImageBufferVariant> LoadBufferLibFile::loadFromImageFileWithPlaneTables(
    const std::map<std::string, QString>& attributes)
{
    if (!isValid())
        return nullptr;
    // The planes must be in the file at the pack type's largest expansion before any is made.
    const std::uint64_t planes = 1 + std::uint64_t(std::max(m_extraScalarPlanes, 0));
    IM7Container::Header described = header();
    const PrivateBufferIM7::FrameSizeTable& frameSizes = m_structureInformation.frameSizes;
    if (!frameSizes.empty())
    {
        // Frames of their own sizes hold their own points, not the header's largest sizes:
        // as many frames of the mean size (rounded down: the blocks are checked as read).
        std::uint64_t points = 0;
        for (const auto& size : frameSizes)
            points = std::min(points + saturatingProduct({size.width, size.height, size.depth}),
                              std::uint64_t(std::numeric_limits<std::uint32_t>::max()) * frameSizes.size());
        described.frameCount = static_cast<std::uint32_t>(frameSizes.size());
        described.sizeX = static_cast<std::uint32_t>(points / frameSizes.size());
        described.sizeY = described.sizeZ = 1;
    }
    layout().checkFrameData(fileReader(), described, planes, planes * m_elementSize);
    std::unique_ptr<DataObjects::ImageBufferVariant> buffer;
    switch (m_dataType)
    {
    case BufferApi::DT_BYTE:
        buffer = m_byteToWord ? createImageBufferVariantFromFileWithPlaneTable<unsigned short>()
                              : createImageBufferVariantFromFileWithPlaneTable<unsigned char>();
        break;
    case BufferApi::DT_DOUBLE:
        buffer = createImageBufferVariantFromFileWithPlaneTable<double>();
        break;
    case BufferApi::DT_FLOAT:
        buffer = createImageBufferVariantFromFileWithPlaneTable<float>();
        break;
    case BufferApi::DT_INT32:
        buffer = createImageBufferVariantFromFileWithPlaneTable<int>();
        break;
    case BufferApi::DT_UINT32:
        buffer = createImageBufferVariantFromFileWithPlaneTable<unsigned int>();
        break;
    case BufferApi::DT_WORD:
        buffer = createImageBufferVariantFromFileWithPlaneTable<unsigned short>();
        break;
    default:
        RTE_THROW(RTE::Exception, QStringLiteral("Data type not supported yet."));
    }
    for (unsigned int f = 0; f < buffer->getFrameCount(); ++f)
        applyFrameAttributesAndScales(buffer->getFrame(f), m_attributes, f);
    applyGlobalAttributes(buffer->GetGlobalAttributes(), m_attributes, attributes);
    return buffer;
}

std::unique_ptr<DataObjects::VectorBuffer> LoadBufferLibFile::loadFromVectorFileWithPlaneTables(
    const std::map<std::string, QString>& attributes)
{
    if (!isValid())
        return nullptr;
    FileReader& file = fileReader();
    const Header& head = header();
    const unsigned int width = head.sizeX, height = head.sizeY, depth = head.sizeZ, frames = head.frameCount;
    const bool validFlags = head.validFlagsAsTypedScalar != 0;
    const int records = m_planesPerElement + (validFlags ? 1 : 0) - (m_peakRatio ? 1 : 0) + 1;
    // The planes as the plane-wise components hold them: U, V (and W) of every choice as
    // floats, the active choice of four choices as 32-bit ints, the enabled flags as bytes.
    const std::uint64_t components = std::uint64_t(m_fourChoices ? 4 : 1) * (m_threeComponents ? 3 : 2);
    const std::uint64_t extra = std::uint64_t(std::max(m_extraScalarPlanes, 0));
    layout().checkFrameData(file, head, components + (m_fourChoices ? 2 : 1) + extra,
                            (components + (m_fourChoices ? 1 : 0) + extra) * sizeof(float) + 1);
    const std::vector<std::uint64_t> planeTable = layout().readPositions(
        file, offsets().planeTable, saturatingProduct({frames, depth, std::uint64_t(records)}), "plane table");
    const PackedBounds bounds(planeTable);

    auto buffer = std::make_unique<DataObjects::VectorBuffer>(
        width, height, depth, frames, m_structureInformation.gridX, m_structureInformation.gridY,
        m_structureInformation.gridZ, m_threeComponents, m_fourChoices ? 4u : 1u);

    // The plane group holds every plane a record can be mapped to: the planes per vector,
    // the enabled flags behind them and behind a peak-ratio record.
    const std::uint64_t planeSize = std::uint64_t(width) * height;
    const int groupPlanes = std::max(records, m_planesPerElement + 2);
    const std::uint64_t groupSize = saturatingProduct({std::uint64_t(groupPlanes), planeSize});
    const std::unique_ptr<unsigned char[]> groupMemory =
        allocateBytes(saturatingProduct({groupSize, sizeof(float)}), "Out of memory when reading the packed data.");
    float* const group = reinterpret_cast<float*>(groupMemory.get());
    std::vector<std::int32_t> storedChoices(m_fourChoices ? std::size_t(planeSize) : 0);

    const PlaneFile source{file,
                           layout(),
                           head,
                           offsets(),
                           m_structureInformation.frameSizes,
                           m_attributes,
                           m_typedScalarPackFlag,
                           m_extraScalarPlanes};
    const ExtraTables tables(source);
    auto masks = emptyDestinations<bool>(source);
    auto fields = emptyDestinations<DataObjects::ScalarFields>(source);

    const char* before = file.enter("vector plane");
    std::vector<std::pair<PrivateBufferIM7::PlaneWiseVectorComponent, std::uint64_t>> heads;
    heads.resize(std::size_t(records));
    for (unsigned int f = 0; f < frames; ++f)
        for (unsigned int z = 0; z < depth; ++z)
        {
            DataObjects::VectorField& field = buffer->getFrame(f).getPlane(z);
            // First pass: the record heads, and whether one of them holds the peak ratio.
            bool peakRecord = false;
            for (int r = 0; r < records; ++r)
            {
                const std::uint64_t at = planeTable[(std::size_t(f) * depth + z) * std::size_t(records) + r];
                file.seek(at);
                heads[r] = {PlaneRecord::read(file), at};
                peakRecord = peakRecord || (!heads[r].first.name.empty() && heads[r].first.name.front() == 'P');
            }
            // Second pass: the data of every record that maps to a plane of the group.
            std::fill(group, group + groupSize, 0.0f);
            int enabledPlane = -1, activePlane = -1;
            for (const auto& [record, at] : heads)
            {
                const int target =
                    PrivateBufferIM7::GetComponentIndex(record, m_threeComponents, m_fourChoices, peakRecord);
                if (target < 0)
                    continue;
                if (!PrivateBufferIM7::HasElementTypeOfComponent(record))
                    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid plane wise vector component data type"));
                if (target >= groupPlanes)
                    IM7_THROW_DAMAGED(file, "Invalid plane wise vector component name", at);
                const std::uint64_t length =
                    planeSize * BufferApi::GetDataTypeSize(static_cast<BufferApi::E_DataType>(record.dataType));
                file.seek(at + PlaneRecord::Size);
                checkUnpackedLength(file, length, head.packType, SizesExceedFile);
                readBlock(file, group + std::size_t(target) * planeSize, length, head.packType, int(width), false,
                          false, bounds.at(at) - std::min<std::uint64_t>(bounds.at(at), PlaneRecord::Size));
                if (record.name.front() == 'E')
                    enabledPlane = target;
                else if (record.name.front() == 'A')
                    activePlane = target;
            }
            const auto* enabled =
                enabledPlane >= 0 ? reinterpret_cast<const unsigned char*>(group + enabledPlane * planeSize) : nullptr;
            // Four choices: the active choices and enabled flags become the choice codes of
            // plane 0; the stored choices of disabled vectors are kept aside.
            if (m_fourChoices && (enabled != nullptr || activePlane >= 0))
                for (std::uint64_t i = 0; i < planeSize; ++i)
                {
                    std::int32_t active = 0;
                    if (activePlane >= 0)
                        std::memcpy(&active, group + i, sizeof active);
                    if (enabled != nullptr)
                        storedChoices[i] = active;
                    group[i] = enabled != nullptr && enabled[i] == 0 ? 0.0f : float(active) + 1.0f;
                }
            PrivateBufferIM7::FillVectorPlaneFromRawData(field, group, planeSize, m_threeComponents, m_fourChoices,
                                                         peakRecord, validFlags, m_planesPerElement);
            // Disabled vectors of four choices keep the choice the file stores for them, as
            // the buffer reader keeps it (SetEnabled made it 0).
            if (m_fourChoices && enabled != nullptr && activePlane >= 0)
            {
                int* choices = field.GetActiveChoiceRawPointer();
                for (std::uint64_t i = 0; i < planeSize; ++i)
                    if (enabled[i] == 0)
                        choices[i] = std::clamp(storedChoices[i], 0, 3);
            }
            // One choice: the flags alone, so that a disabled vector keeps the values the
            // file stores (SetEnabled would make it the null vector), as the whole-buffer load.
            if (!m_fourChoices && enabled != nullptr)
            {
                bool* flags = field.GetEnabledRawPointer();
                for (std::uint64_t i = 0; i < planeSize; ++i)
                    flags[i] = enabled[i] != 0;
            }
            readPlaneExtrasWithTables(source, tables, f, z, field.GetMask(), field.GetScalarFields());
            masks[f][z] = field.GetMask().GetRawPointer();
            fields[f][z] = &field.GetScalarFields();
        }
    file.enter(before);
    readPlaneExtrasFromBlocks(source, masks, fields, {}, tables);

    for (unsigned int f = 0; f < frames; ++f)
        applyFrameAttributesAndScales(buffer->getFrame(f), m_attributes, f);
    applyGlobalAttributes(buffer->GetGlobalAttributes(), m_attributes, attributes);
    return buffer;
}

// ---- Single planes ----

std::unique_ptr<DataObjects::ImageVariant> LoadBufferLibFile::loadPlaneFromFileWithPlaneTables(unsigned int frame,
                                                                                               unsigned int plane)
{
    if (!isValid())
        return nullptr;
    const PlaneFile source{
        fileReader(),          layout(),           header(), offsets(), m_structureInformation.frameSizes, m_attributes,
        m_typedScalarPackFlag, m_extraScalarPlanes};
    if (frame >= source.frames())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid frame index"));
    if (plane >= source.extent(frame).depth)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid plane index"));
    const std::vector<std::uint64_t> planeTable = readImagePlaneTable(source);
    auto image =
        readImagePlaneWithTable(source, planeTable, PackedBounds(planeTable), m_dataType, m_byteToWord, frame, plane);
    const ExtraTables tables(source);
    readPlaneExtrasWithTables(source, tables, frame, plane, image->GetMask(), image->GetScalarFields());
    if (!source.extrasInBlocks())
        return image;
    auto masks = emptyDestinations<bool>(source);
    auto fields = emptyDestinations<DataObjects::ScalarFields>(source);
    auto images = emptyDestinations<DataObjects::ImageVariant>(source);
    if (image->GetWidth() == source.header.sizeX && image->GetHeight() == source.header.sizeY)
        masks[frame][plane] = image->GetMask().GetRawPointer();
    fields[frame][plane] = &image->GetScalarFields();
    images[frame][plane] = image.get();
    readPlaneExtrasFromBlocks(source, masks, fields, images, tables);
    return image;
}

std::unique_ptr<DataObjects::ImageVariant> LoadBufferLibFile::loadPlaneFromUncompressedData(unsigned int frame,
                                                                                            unsigned int plane)
{
    if (!isValid())
        return nullptr;
    FileReader& file = fileReader();
    const PlaneFile source{file,
                           layout(),
                           header(),
                           offsets(),
                           m_structureInformation.frameSizes,
                           m_attributes,
                           m_typedScalarPackFlag,
                           m_extraScalarPlanes};
    const unsigned int width = source.header.sizeX, height = source.header.sizeY;
    if (frame >= source.frames())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid frame index"));
    if (plane >= source.depth())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid plane index"));
    // The pixel data follow the header without gaps, plane after plane.
    const std::uint64_t planeIndex = std::uint64_t(frame) * source.depth() + plane;
    const std::uint64_t planeBytes = saturatingProduct({width, height, m_elementSize});
    const std::uint64_t at = saturatingProduct({planeIndex, planeBytes});
    const char* before = file.enter("frame data");
    if (at > layout().dataEnd() - Header::Size)
        IM7_THROW_DAMAGED(file, IncompleteData, layout().dataEnd());
    file.seek(Header::Size + at);
    auto image = readPlaneOfType(m_dataType, m_byteToWord, width, height, [&](void* target, std::uint64_t length) {
        readBlock(file, target, length, BufferApi::BUFFER_PACK_NONE, int(width), false, false);
    });
    file.enter(before);

    auto masks = emptyDestinations<bool>(source);
    auto fields = emptyDestinations<DataObjects::ScalarFields>(source);
    auto images = emptyDestinations<DataObjects::ImageVariant>(source);
    fields[frame][plane] = &image->GetScalarFields();
    images[frame][plane] = image.get();
    masks[frame][plane] = image->GetMask().GetRawPointer();
    // An unpacked mask block alone gives the plane's mask with one read: its planes lie
    // one after another, W × H bytes each.
    const bool maskPlaneOnly = offsets().mask != 0 && offsets().packedMask == 0;
    if (maskPlaneOnly)
    {
        const std::uint64_t maskBytes = std::uint64_t(width) * height;
        const std::uint64_t maskAt = saturatingProduct({planeIndex, maskBytes});
        before = file.enter("mask");
        if (maskAt > layout().dataEnd() - std::min(layout().dataEnd(), offsets().mask))
            IM7_THROW_DAMAGED(file, SectionEnds, offsets().mask);
        file.seek(offsets().mask + maskAt);
        auto* bytes = reinterpret_cast<unsigned char*>(image->GetMask().GetRawPointer());
        file.read(bytes, maskBytes, SectionEnds);
        for (std::uint64_t i = 0; i < maskBytes; ++i)
            bytes[i] = bytes[i] != 0 ? 1 : 0;
        file.enter(before);
    }
    readPlaneExtrasFromBlocks(source, masks, fields, images, ExtraTables(source), !maskPlaneOnly);
    return image;
}

std::unique_ptr<DataObjects::ImageVariant> LoadBufferLibFile::loadPlane(unsigned int frame, unsigned int plane,
                                                                        bool tag)
{
    if (!isValid() || m_vectorFile)
        return nullptr;
    // Legacy files describe their sizes through the buffer-file import, and a profile read
    // in its legacy form has a frame per row; native files are described by the header.
    const bool described = m_legacyFile || m_legacyProfile;
    const unsigned int frames = described ? m_structureInformation.frameCount : header().frameCount;
    const unsigned int depth = described ? m_structureInformation.depth : header().sizeZ;
    if (frame >= frames || plane >= depth)
        return nullptr;
    // Legacy files are laid out otherwise, and profiles are converted as a whole: their
    // planes come from the whole buffer.
    if (m_structureInformation.planeAddressable && !described)
    {
        std::unique_ptr<DataObjects::ImageVariant> image = offsets().planeTable != 0
                                                               ? loadPlaneFromFileWithPlaneTables(frame, plane)
                                                               : loadPlaneFromUncompressedData(frame, plane);
        applyFrameAttributesAndScales(*image, m_attributes, frame);
        tagPlane(*image, frame, plane, tag);
        return image;
    }
    const std::unique_ptr<DataObjects::Variant> object = load({});
    const auto* buffer = dynamic_cast<const DataObjects::ImageBufferVariant*>(object.get());
    // The loaded buffer may hold fewer frames or planes than the header names (a legacy profile).
    if (buffer == nullptr || frame >= buffer->getFrameCount() || plane >= buffer->getFrame(frame).GetDepth())
        return nullptr;
    std::unique_ptr<DataObjects::ImageVariant> image = ExtractPlaneFromImageBufferVariant(*buffer, frame, plane);
    // A plane the description calls addressable carries its tags whichever way it was read.
    tagPlane(*image, frame, plane, tag && m_structureInformation.planeAddressable);
    return image;
}
} // namespace SetApi
