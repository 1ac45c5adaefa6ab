/*
 * Fills masks and scalar fields that the caller provides from the mask and typed-scalar blocks of
 * a buffer file, derives masks from an attribute value, and can list typed scalars without keeping
 * their data. Destinations are indexed by frame, then plane, and a null entry means that plane is
 * passed over. Typed scalars come in dependent steps: the records give names, data and a first
 * scale, the same records in file order give the numbering from component index to name, and only
 * then can per-frame scales and Unicode texts be put on the fields. So the list of names and the
 * list of records read have to grow in step. The steps share one file reader, whose position and
 * section name they move.
 */
#include "Core/Sets/DataObjectSerialization/MasksAndTypedScalars.h"

#include "Buffer2File.IM7/Container/Blocks.h"
#include "Buffer2File.IM7/Container/LeadingNumbers.h"

#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace PrivateBufferIM7
{
using namespace IM7Container;

namespace
{
//! The destination of frame f, plane z; null beyond the lists.
template <typename T>
T* destinationAt(const std::vector<std::vector<T*>>& destinations, std::size_t f, std::size_t z)
{
    // ReadMask walks the frames and planes of the file, which can be more than the caller has
    // lists for; the surplus ends here as null and is passed over.
    return f < destinations.size() && z < destinations[f].size() ? destinations[f][z] : nullptr;
}

//! The data types whose frame-bound typed scalars are read into fields: those the
//! writers store typed scalars in.
bool isFieldType(BufferApi::E_DataType type)
{
    return type == BufferApi::DT_DOUBLE || type == BufferApi::DT_FLOAT || type == BufferApi::DT_INT32 ||
           type == BufferApi::DT_WORD;
}

//! Frame-bound data go to fields that exist with the record's sizes: as many frames as
//! the record has, each with its planes, each plane of its width and height.
void checkRecordFits(const FileReader& file, const TypedScalarRecordHead& head,
                     const TypedScalarDestinations& destinations)
{
    // TypedScalar_ReadSingle later indexes the destinations by the record's frame and plane
    // numbers without a bounds check, so the counts have to be equal here, not merely large
    // enough.
    const auto fits = [&] {
        if (head.frames != destinations.size())
            return false;
        for (const std::vector<DataObjects::ScalarFields*>& planes : destinations)
        {
            if (planes.size() != head.sizeZ)
                return false;
            // A null collection fits any width and height, because its plane is never copied.
            for (const DataObjects::ScalarFields* fields : planes)
                if (fields != nullptr && (fields->GetSizeOfScalarFields().width != head.sizeX ||
                                          fields->GetSizeOfScalarFields().height != head.sizeY))
                    return false;
        }
        return true;
    };
    if (!fits())
        IM7_THROW_DAMAGED(file, TypedScalarRecordDoesNotFit);
}

//! The field of the name and type in the collection, made (or replaced) when it has none.
std::shared_ptr<DataObjects::ScalarFieldVariant> fieldOfType(DataObjects::ScalarFields& fields, const QString& name,
                                                             BufferApi::E_DataType type)
{
    // A field of the same type is reused and its values are overwritten. One of another type is
    // removed first, so when two records share a name but not a type, the later record replaces
    // the earlier one's field.
    if (fields.Contains(name))
    {
        std::shared_ptr<DataObjects::ScalarFieldVariant> field = fields.Get(name);
        if (field->GetDataType() == type)
            return field;
        fields.Remove(name);
    }
    return fields.Add(type, name, nullptr);
}

//! Reads a block of a count and entries of a component index and one item per frame of
//! the destinations; `apply(fields, name, item)` takes the item read for frame f into each
//! destination of the frame when the index names a typed scalar that the destination has.
template <typename ReadItem, typename Apply>
void readPerFrameEntries(FileReader& file, const TypedScalarDestinations& destinations, const QList<QString>& names,
                         const TypedScalarNumbering& numbering, ReadItem readItem, Apply apply)
{
    // The entries do not state how many items they hold: one is read per frame of the
    // destinations. The destinations therefore need the file's frame count, or the next component
    // index would be read from the middle of an item.
    const std::uint32_t count = readSectionCount(file);
    for (std::uint32_t entry = 0; entry < count; ++entry)
    {
        const auto index = file.value<std::int32_t>(SectionEnds);
        // The position counts typed scalars in the order their records were read, so names must
        // list them in that same order, buffer-global ones included.
        const std::int64_t position = numbering.position(index);
        const bool named = position >= 0 && position < names.size();
        for (const std::vector<DataObjects::ScalarFields*>& planes : destinations)
        {
            // The item is read even when the index names nothing, to bring the file to the next
            // entry. With two frames, an unknown index still uses up two items.
            const auto item = readItem(file);
            if (!named)
                continue;
            const QString& name = names[static_cast<qsizetype>(position)];
            // All planes of a frame get the same item.
            for (DataObjects::ScalarFields* fields : planes)
                if (fields != nullptr && fields->Contains(name))
                    apply(*fields->Get(name), item);
        }
    }
}
} // namespace

// ---- Masks ----

void ReadMask(const MaskDestinations& destinations, FileReader& file, unsigned int width, unsigned int height,
              unsigned int depth, unsigned int frames, std::int64_t maskPosition, std::int64_t packedMaskPosition)
{
    // Position 0 stands for an absent block; with neither block there the destinations keep what
    // they hold.
    if (maskPosition == 0 && packedMaskPosition == 0)
        return;
    const char* before = file.enter("mask");
    // The seeks below convert the positions to unsigned, where a negative one would become a huge
    // offset.
    if (maskPosition < 0 || packedMaskPosition < 0)
        IM7_THROW_DAMAGED(file, PositionOutsideFile);
    // Widened before multiplying: 70000 x 70000 is 4900000000, more than 32 bits hold.
    const std::uint64_t planeSize = std::uint64_t(width) * height;
    const std::uint64_t total = saturatingProduct({planeSize, depth, frames});

    // The pack type of the compressed block decides whether it holds the mask.
    std::uint32_t packType = BufferApi::BUFFER_PACK_NONE;
    if (packedMaskPosition != 0)
    {
        file.enter("packed mask");
        file.seek(std::uint64_t(packedMaskPosition));
        // Only looked at here, to choose between the blocks; the unpacking below seeks back to the
        // start of this block.
        packType = file.value<std::uint32_t>(SectionEnds);
        const bool known = packType == BufferApi::BUFFER_PACK_ZLIB || packType == BufferApi::BUFFER_PACK_LZ4;
        // Without the uncompressed block nothing would fill the mask.
        if (!known && maskPosition == 0)
            RTE_THROW(RTE::Exception, QStringLiteral("Can't read mask with pack type %1.").arg(packType));
        // An unknown pack type is tolerated when the uncompressed block exists: the packed block
        // is then treated as absent. The unpacked length is checked only for a packed block on its
        // own, since otherwise the uncompressed block has to hold the full length anyway.
        if (!known)
            packedMaskPosition = 0;
        else if (maskPosition == 0)
            checkUnpackedLength(file, total, int(packType), SectionEnds);
    }
    if (maskPosition != 0)
    {
        file.enter("mask");
        file.seek(std::uint64_t(maskPosition));
        if (total > file.remaining())
            IM7_THROW_DAMAGED(file, SectionEnds);
    }

    // Allocated only after the length was checked against the file, so that damaged sizes are
    // reported before memory is asked for.
    const std::unique_ptr<unsigned char[]> area = allocateBytes(total, "Out of memory when reading the mask.");
    if (maskPosition != 0)
    {
        file.read(area.get(), total, SectionEnds);
        passMaskTail(file, total, width);
    }
    if (packedMaskPosition != 0)
    {
        // When both blocks are present this one is unpacked over the bytes just read, so its
        // contents decide the mask.
        file.enter("packed mask");
        file.seek(std::uint64_t(packedMaskPosition));
        readPackedMask(file, area.get(), total);
        passMaskTail(file, total, width);
    }

    // The planes lie one after another, with the frames outermost. With 2 frames of depth 3, plane
    // 2 of frame 1 starts at 5 * planeSize. The pointer advances in the loop header, so it also
    // moves past planes without a destination.
    const unsigned char* plane = area.get();
    for (unsigned int f = 0; f < frames; ++f)
        for (unsigned int z = 0; z < depth; ++z, plane += planeSize)
            if (bool* target = destinationAt(destinations, f, z))
                std::transform(plane, plane + planeSize, target, [](unsigned char byte) { return byte != 0; });
    file.enter(before);
}

void Mask_CreateFromZeroAttribute(DataObjects::ImageBufferVariant& buffer)
{
    // The global text is fetched once, before the loop, and serves as the fallback for frames
    // without a text of their own.
    const std::string& key = Attr::displayReplaceByZero;
    const std::string globalText = buffer.GetGlobalAttributes().attributeValue(key).toStdString();
    for (unsigned int i = 0; i < buffer.getFrameCount(); ++i)
    {
        DataObjects::ImageVolumeVariant& volume = buffer.getFrame(i);
        const std::string frameText = volume.GetAttributes().attributeValue(key).toStdString();
        for (unsigned int z = 0; z < volume.GetDepth(); ++z)
            Mask_CreateFromZeroAttribute(volume.getPlane(z), globalText, frameText);
        // Removed only after the planes of the frame have used it; the global attribute likewise
        // goes after the last frame.
        volume.GetAttributes().remove(key);
    }
    buffer.GetGlobalAttributes().remove(key);
}

void Mask_CreateFromZeroAttribute(DataObjects::ImageVariant& image, const std::string& globalText,
                                  const std::string& frameText)
{
    // With no text at all the image's mask is left untouched.
    if (globalText.empty() && frameText.empty())
        return;
    // The frame's text takes precedence: with "0" globally and "5" at the frame, pixels equal to 5
    // become invalid and those equal to 0 stay valid.
    const double value = LeadingDouble(frameText.empty() ? globalText : frameText);
    DataObjects::Mask& mask = image.GetMask();
    DataObjects::visitImage(
        [&](auto& typed) {
            // Pixels and mask are walked with one running index, so the mask must have the image's
            // width and height, with the rows of both stored without gaps.
            const std::uint64_t count = std::uint64_t(typed.GetWidth()) * typed.GetHeight();
            const auto* pixels = typed.GetRawPointer();
            bool* valid = mask.GetRawPointer();
            // A NaN pixel differs from every value: it is valid.
            for (std::uint64_t i = 0; i < count; ++i)
                valid[i] = static_cast<double>(pixels[i]) != value;
        },
        image);
}

// ---- Typed scalars ----

QList<QString> TypedScalar_Read(FileReader& file, BufferApi::BufferPackType_t packWords,
                                const TypedScalarDestinations& destinations, std::vector<TypedScalarOfFile>* read)
{
    // Gets one name per record, buffer-global ones too, although those make no field; leaving them
    // out would shift the positions that the scale blocks refer to.
    QList<QString> names;
    const std::uint32_t count = readSectionCount(file);
    for (std::uint32_t i = 0; i < count; ++i)
        names.append(TypedScalar_ReadSingle(file, packWords, destinations, read));
    return names;
}

QString TypedScalar_ReadSingle(FileReader& file, BufferApi::BufferPackType_t packWords,
                               const TypedScalarDestinations& destinations, std::vector<TypedScalarOfFile>* read)
{
    const TypedScalarRecordHead head = TypedScalarRecordHead::read(file);
    const QString name = QString::fromLatin1(head.name);
    if (name.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't read scalar field with empty name."));
    const BufferFormatInfo& format = bufferFormatOf(head.elementCode);
    const auto type = static_cast<BufferApi::E_DataType>(format.element);
    // Type and sizes matter only for data that go into fields, and are checked before any data are
    // unpacked. A buffer-global record is not held to them.
    if (head.frameBound)
    {
        if (!isFieldType(type))
            RTE_THROW(RTE::Exception, QStringLiteral("TypedScalar_ReadSingle: Can't read data type ") +
                                          QString::number(static_cast<int>(type)));
        checkRecordFits(file, head, destinations);
    }
    // Noted for buffer-global records as well, because the numbering is built from the whole
    // sequence.
    if (read != nullptr)
        read->push_back({head.name, format.element, head.frameBound});

    // The argument only tells whether records of this block carry a pack type word; the packing
    // itself is taken from the word in the record.
    const int packType = packWords != BufferApi::BUFFER_PACK_NONE ? file.value<std::int32_t>(SectionEnds) : 0;
    const std::uint64_t length = head.dataLength(file, format.planesPerPoint * format.elementBytes());
    checkUnpackedLength(file, length, packType, SectionEnds);
    const std::unique_ptr<unsigned char[]> data =
        allocateBytes(length, "TypedScalar_ReadSingle: Out of memory when reading typed scalar data.");
    // Reading also brings the file to the next record, which is why buffer-global data are read
    // too. The row width is unsigned in the record but passed as an int, hence the limit:
    // 3000000000 becomes 2147483647.
    readBlock(file, data.get(), length, packType, static_cast<int>(std::min<std::uint32_t>(head.sizeX, INT_MAX)), true,
              false);
    // A buffer-global typed scalar is read and dropped.
    if (!head.frameBound)
        return name;

    const std::uint64_t planeBytes = std::uint64_t(head.sizeX) * head.sizeY * format.elementBytes();
    for (std::uint32_t i = 0; i < head.frames; ++i)
        for (std::uint32_t j = 0; j < head.sizeZ; ++j)
        {
            DataObjects::ScalarFields* fields = destinations[i][j];
            if (fields == nullptr)
                continue;
            const std::shared_ptr<DataObjects::ScalarFieldVariant> field = fieldOfType(*fields, name, type);
            // Every frame starts with the scale of the record head; a frame scale block read later
            // can replace it frame by frame.
            field->SetScaleI(head.scaleI);
            // For 4-byte elements in planes of 10 x 5, planeBytes is 200; with 3 planes per frame,
            // plane 2 of frame 1 starts at (1 * 3 + 2) * 200 = 1000.
            const unsigned char* plane = data.get() + (std::uint64_t(i) * head.sizeZ + j) * planeBytes;
            // The copy relies on two earlier steps: checkRecordFits matched the plane's width and
            // height, and fieldOfType gave a field of the record's element type.
            DataObjects::visitImageData(
                [&](auto& values) { std::memcpy(values.GetRawPointer(), plane, static_cast<std::size_t>(planeBytes)); },
                field->GetData());
        }
    return name;
}

// The indices are worked out here, once, from the list as it stands, so the records of both
// typed-scalar blocks must have been read before.
TypedScalarNumbering::TypedScalarNumbering(const BufferFormatInfo& format, bool masks, unsigned int extraPlanes,
                                           const std::vector<TypedScalarOfFile>& typedScalars)
    : m_indices(typedScalarComponentIndices(format, masks, extraPlanes, typedScalars))
{
}

// Callers take a negative result, or one beyond their names, as an index without a typed scalar
// and drop its items.
std::int64_t TypedScalarNumbering::position(std::int64_t componentIndex) const
{
    return typedScalarPosition(m_indices, componentIndex);
}

void TypedScalars_ReadFrameScales(FileReader& file, const TypedScalarDestinations& destinations,
                                  const QList<QString>& names, const TypedScalarNumbering& numbering)
{
    // Replaces the whole scale of the field, including unit and description.
    readPerFrameEntries(
        file, destinations, names, numbering, [](FileReader& entries) { return readScaleRecord(entries); },
        [](DataObjects::ScalarFieldVariant& field, const BufferApi::SCScale& scale) { field.SetScaleI(scale); });
}

void TypedScalars_ReadUnicodeScales(FileReader& file, const TypedScalarDestinations& destinations,
                                    const QList<QString>& names, const TypedScalarNumbering& numbering)
{
    readPerFrameEntries(
        file, destinations, names, numbering,
        [](FileReader& entries) {
            // Two length fields at least.
            if (entries.remaining() < 8)
                IM7_THROW_DAMAGED(entries, SectionEnds);
            // Read in two statements because the unit comes first in the file; as two arguments of
            // one call, their order of reading would be unspecified.
            QString unit = READ_UNICODE_STRING(entries);
            QString description = READ_UNICODE_STRING(entries);
            return std::pair(std::move(unit), std::move(description));
        },
        [](DataObjects::ScalarFieldVariant& field, const std::pair<QString, QString>& texts) {
            // The scale is changed as a copy and set again, so that only the two texts differ.
            // This has to follow the frame scales, which would otherwise overwrite the texts.
            Hn::LinearScale scale = field.GetScaleI();
            scale.setUnit(texts.first);
            scale.setDescription(texts.second);
            field.SetScaleI(scale);
        });
}

QString READ_UNICODE_STRING(FileReader& file)
{
    return readUnicodeText(file);
}

void TypedScalar_ReadNamesAndScales(FileReader& file, BufferApi::BufferPackType_t packWords,
                                    std::vector<QString>& names, std::vector<Hn::LinearScale>& scales,
                                    std::vector<TypedScalarOfFile>* read)
{
    // The lists are appended to, not cleared, so a caller can pass the same ones for both blocks.
    // Each record adds one entry to names, scales and, if given, read, which keeps equal indices
    // on the same record.
    const std::uint32_t count = readSectionCount(file);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const TypedScalarRecordHead head = TypedScalarRecordHead::read(file);
        const BufferFormatInfo& format = bufferFormatOf(head.elementCode);
        names.push_back(QString::fromLatin1(head.name));
        scales.push_back(head.scaleI);
        if (read != nullptr)
            read->push_back({head.name, format.element, head.frameBound});

        // The data are passed: by their length where the block has one, else unpacked.
        const int packType = packWords != BufferApi::BUFFER_PACK_NONE ? file.value<std::int32_t>(SectionEnds) : 0;
        const std::uint64_t length = head.dataLength(file, format.planesPerPoint * format.elementBytes());
        // Each branch has to leave the file exactly behind the data, where the head of the next
        // record begins.
        switch (packType)
        {
        case BufferApi::BUFFER_PACK_NONE:
            file.skip(length, SectionEnds);
            break;
        case BufferApi::BUFFER_PACK_ZLIB:
            file.skip(readPackedLength(file, Framing::Zlib, SectionEnds), SectionEnds);
            break;
        case BufferApi::BUFFER_PACK_LZ4:
            file.skip(readPackedLength(file, Framing::Lz4, SectionEnds), SectionEnds);
            break;
        default:
        {
            checkUnpackedLength(file, length, packType, SectionEnds);
            // Holds the data only while they are passed. One byte is allocated for an empty
            // record, and a failed allocation gives null here instead of std::bad_alloc.
            std::unique_ptr<unsigned char[]> area(new (std::nothrow) unsigned char[length == 0 ? 1 : length]);
            if (area == nullptr)
                RTE_THROW(RTE::VerificationFailed, QStringLiteral("Out of memory."));
            readBlock(file, area.get(), length, packType,
                      static_cast<int>(std::min<std::uint32_t>(head.sizeX, INT_MAX)), true, false);
        }
        }
    }
}

QList<QString> ReadTypedScalarBlocks(FileReader& file, const OffsetTable& table, int typedScalarPackFlag,
                                     const BufferFormatInfo& format, bool masks, unsigned int extraPlanes,
                                     const TypedScalarDestinations& destinations)
{
    const char* before = file.section();
    // Goes to a block and names its section for error reports; false for position 0, where the
    // block is absent and its reader must not run.
    const auto at = [&file](std::uint64_t position, const char* section) {
        if (position == 0)
            return false;
        file.enter(section);
        file.seek(position);
        return true;
    };
    // Both lists run through the first block and then the packed one. With two records in the
    // first, the packed block's first record has position 2.
    QList<QString> names;
    std::vector<TypedScalarOfFile> read;
    if (at(table.typedScalars, "typed scalars"))
        names += TypedScalar_Read(file, BufferApi::BUFFER_PACK_NONE, destinations, &read);
    // The records of block B carry their pack type whatever the header's flag says.
    if (at(table.packedTypedScalars, "packed typed scalars"))
        names +=
            TypedScalar_Read(file,
                             typedScalarPackFlag != 0 ? static_cast<BufferApi::BufferPackType_t>(typedScalarPackFlag)
                                                      : BufferApi::BUFFER_PACK_ZLIB,
                             destinations, &read);
    // Built only now, since the component indices depend on the records of both blocks.
    const TypedScalarNumbering numbering(format, masks, extraPlanes, read);
    if (at(table.typedScalarFrameScales, "typed-scalar frame scales"))
        TypedScalars_ReadFrameScales(file, destinations, names, numbering);
    // Must come after the frame scales: it changes unit and description within the scale each
    // field has by then.
    if (at(table.typedScalarUnicodeScales, "typed-scalar Unicode scales"))
        TypedScalars_ReadUnicodeScales(file, destinations, names, numbering);
    // Only the section name is restored; the file stays where the last block read ended.
    file.enter(before);
    return names;
}
} // namespace PrivateBufferIM7
