// The mask and typed-scalar sections of the data-object writer. The sections are those
// of the buffer writer: the records, tables and scale sections are written by its
// section writers and the container layer, every data block by the writer's block
// writer; here the masks and scalar fields of the data objects are walked.

#include "Core/Sets/DataObjectSerialization/StoreMasksAndTypedScalars.h"

#include "Buffer2File.IM7/Container/Blocks.h"
#include "Buffer2File.IM7/Container/Bytes.h"
#include "Buffer2File.IM7/Container/FileLayout.h"
#include "Buffer2File.IM7/Container/FormatTable.h"
#include "Buffer2File.IM7/Container/Records.h"
#include "Buffer2File.IM7/IM7Attributes.h"
#include "Buffer2File.IM7/IM7MasksTypedScalars.h"
#include "Core/Buffer/MaskOp.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/Sets/DataObjectSerialization/StoreBlocks.h"

#include "Utils/StringConversion.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace PrivateBufferIM7
{
using SetApi::StoreBufferLibFile;
using ErrorInfo = StoreBufferLibFile::ErrorInfo;

namespace
{
// Scalar field names may carry this prefix inside the program. It is cut off before a name goes to
// the file, both for the records and for the numbering of components, so the two must treat it
// alike.
const QString TypedScalarPrefix = QStringLiteral("TS:");

//! Runs the writing of record heads, tables and scale sections, whose short writes the
//! file writer throws, and gives their failure as data.
template <typename Write>
ErrorInfo attempt(Write&& write)
{
    // Two kinds of exception become an ErrorInfo here, and any other passes through to the caller.
    // The bytes that `write` put out before it threw stay in the file, so callers note a section's
    // position as valid after success or give up the whole store.
    try
    {
        write();
    }
    catch (const std::bad_alloc&)
    {
        return failure(QStringLiteral("Out of memory"));
    }
    catch (const RTE::Exception& exception)
    {
        return failure(exception.message());
    }
    return succeeded();
}

//! The list of frame f, plane p; null outside the lists.
const DataObjects::ScalarFields* fieldsAt(const ScalarFieldLists& fields, std::size_t frame, std::size_t plane)
{
    // Both indices are checked because the outer list may be empty and a frame's list may be
    // shorter than the number of planes. An entry inside the lists can itself be null, so callers
    // have one test for every kind of absence.
    return frame < fields.size() && plane < fields[frame].size() ? fields[frame][plane] : nullptr;
}

//! The name a typed scalar is stored under: without "TS:", as Latin-1. An empty one
//! throws RTE::VerificationFailed.
std::string storedNameOf(const QString& name)
{
    // One leading prefix is removed: "TS:Height" is stored as "Height", and a name without prefix
    // stays as it is. "TS:" alone leaves an empty text and throws below.
    const QString stored = name.startsWith(TypedScalarPrefix) ? name.mid(TypedScalarPrefix.size()) : name;
    if (stored.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't store a scalarfield without name."));
    return Hn::toStdString(stored);
}

std::uint64_t elementBytesOf(int code)
{
    // Bytes per element as stored in the file, which can differ from the size in memory: a byte
    // field is stored under the WORD code and so needs 2 bytes per value.
    return IM7Container::bufferFormatOf(code).elementBytes();
}

//! Copies the field's values into `target`, which holds width × height elements of the
//! stored type: unsigned bytes widened to unsigned 16-bit, every other type as it is. Only
//! the part that both cover is copied; the rest of `target` stays as it is.
void copyValues(const DataObjects::ScalarFieldVariant& field, unsigned char* target, unsigned int width,
                unsigned int height)
{
    // The visitor resolves the element type at run time, and T is the type in memory. `target`
    // must have been sized for the stored type that TypedScalarElementCode gives for T, since the
    // offsets below follow from T alone.
    DataObjects::visitScalarField(
        [&](const auto& typed) {
            using T = std::remove_cvref_t<decltype(*typed.begin())>;
            // A field without values leaves `target` untouched, so its plane is stored as whatever
            // the caller put there before, which is zeros in the callers below.
            const T* values = typed.begin();
            if (values == nullptr)
                return;
            const unsigned int fieldWidth = typed.GetWidth();
            // Rows are copied singly because the strides differ. A 4 × 3 field copied into a 6 × 2
            // target gives 4 columns of 2 rows: row 1 is read from value 4 and written from
            // element 6, while columns 4 and 5 keep their content and the field's third row is
            // dropped.
            const unsigned int columns = std::min(width, fieldWidth);
            const unsigned int rows = std::min(height, typed.GetHeight());
            for (unsigned int y = 0; y < rows; ++y)
            {
                const T* row = values + std::size_t(y) * fieldWidth;
                if constexpr (std::is_same_v<T, unsigned char>)
                {
                    // The row offset counts 2 bytes per element, matching the WORD code of byte
                    // fields. The value 200 becomes the bytes 200, 0, whatever the byte order of
                    // the machine.
                    unsigned char* out = target + std::size_t(y) * width * 2u;
                    for (unsigned int x = 0; x < columns; ++x)
                        IM7Container::storeLE<std::uint16_t>(out + std::size_t(x) * 2u, row[x]);
                }
                else
                    std::memcpy(target + std::size_t(y) * width * sizeof(T), row, std::size_t(columns) * sizeof(T));
            }
        },
        field);
}

//! Memory for a block; nothing when there is none.
std::vector<unsigned char> blockMemory(std::uint64_t length, bool& failed)
{
    // The flag is needed because an empty vector is also the correct result for a length of 0. The
    // memory comes zeroed, which copyValues relies on where a field does not cover its plane.
    failed = false;
    try
    {
        return std::vector<unsigned char>(static_cast<std::size_t>(length), 0);
    }
    catch (const std::bad_alloc&)
    {
        failed = true;
    }
    catch (const std::length_error&)
    {
        // The vector throws length_error instead of bad_alloc when the length exceeds what it can
        // ever hold, so both count as missing memory.
        failed = true;
    }
    return {};
}

//! The head of a frame-bound record, every scale the neutral one (factor 1, offset 0, no
//! unit, no description).
IM7Container::TypedScalarRecordHead recordHead(const std::string& name, int code, std::uint32_t width,
                                               std::uint32_t height, std::uint32_t planes, std::uint32_t frames)
{
    IM7Container::TypedScalarRecordHead head;
    head.sizeX = width;
    head.sizeY = height;
    head.sizeZ = planes;
    head.frames = frames;
    head.frameBound = true;
    head.elementCode = code;
    head.name = name;
    // The record of "isValid" keeps these neutral scales. writeFieldRecord replaces the intensity
    // scale and, when frame scales are given, those of x, y and z.
    head.scaleX = head.scaleY = head.scaleZ = head.unusedScale = head.scaleI = BufferApi::SCScale(Hn::LinearScale());
    return head;
}

//! The intensity scale of the named field in frame f, plane 0; the neutral scale when
//! the frame has no such field.
Hn::LinearScale frameScaleOf(const ScalarFieldLists& fields, std::size_t frame, const QString& name)
{
    // Plane 0 speaks for the whole frame: scales of the same field in deeper planes are not looked
    // at. Contains comes before Get because Get throws for a missing name.
    const DataObjects::ScalarFields* list = fieldsAt(fields, frame, 0);
    return list != nullptr && list->Contains(name) ? list->Get(name)->GetScaleI() : Hn::LinearScale();
}

std::vector<BufferApi::IM7MasksTypedScalars::TypedScalarScaleEntry> scaleEntries(
    const ScalarFieldLists& fields, const QList<QString>& names, const std::vector<std::size_t>& positions,
    const std::vector<std::int64_t>& componentIndices)
{
    // `positions` holds indices into both `names` and `componentIndices`, so these two must run in
    // parallel. For position 2 the entry gets the component index of the third name and one
    // intensity scale per frame, in frame order.
    std::vector<BufferApi::IM7MasksTypedScalars::TypedScalarScaleEntry> entries;
    for (std::size_t position : positions)
    {
        BufferApi::IM7MasksTypedScalars::TypedScalarScaleEntry entry;
        entry.componentIndex = static_cast<std::int32_t>(componentIndices.at(position));
        for (std::size_t f = 0; f < fields.size(); ++f)
            entry.scales.push_back(frameScaleOf(fields, f, names.at(qsizetype(position))));
        entries.push_back(std::move(entry));
    }
    return entries;
}

//! Writes the record of one named field: head, pack type, one block of every frame and
//! plane. A frame or plane without lists leaves zeros.
ErrorInfo writeFieldRecord(IM7Container::FileWriter& writer, const ScalarFieldLists& fields,
                           const std::vector<SetApi::FrameScales>& frameScales, const QString& name, int packType)
{
    const std::string stored = storedNameOf(name);
    // Frame 0, plane 0 must have a list here. TypedScalar_Write guarantees it, as it takes the
    // names from that very list and has none without it.
    const DataObjects::ScalarFields& first = *fieldsAt(fields, 0, 0);
    const auto field = first.Get(name);
    const std::optional<int> code = TypedScalarElementCode(field->GetDataType(), false);
    if (!code)
        return failure(QStringLiteral("Can't store scalar field %1 because of unsupported data type").arg(name));

    // The field of frame 0, plane 0 sets the width, height and type of the whole record. Fields of
    // another size in later frames or planes are cut or padded with zeros by copyValues, while
    // another type is refused below.
    const unsigned int width = field->GetWidth(), height = field->GetHeight();
    const auto planes = static_cast<std::uint32_t>(fields[0].size());
    const auto frames = static_cast<std::uint32_t>(fields.size());
    IM7Container::TypedScalarRecordHead head = recordHead(stored, *code, width, height, planes, frames);
    // One record has room for one set of scales, so those of frame 0 are taken. Intensity scales
    // that differ in later frames go to the frame-scale section, which storeScalarFields writes
    // after all records.
    if (!frameScales.empty())
    {
        head.scaleX = BufferApi::SCScale(frameScales[0].x);
        head.scaleY = BufferApi::SCScale(frameScales[0].y);
        head.scaleZ = BufferApi::SCScale(frameScales[0].z);
    }
    head.scaleI = BufferApi::SCScale(field->GetScaleI());

    // Every frame and plane has a field of the name and of the type (a missing one throws,
    // as ScalarFields::Get does) before anything of the record is written.
    for (std::uint32_t f = 0; f < frames; ++f)
        for (std::uint32_t p = 0; p < planes; ++p)
            if (const DataObjects::ScalarFields* list = fieldsAt(fields, f, p);
                list != nullptr && list->Get(name)->GetDataType() != field->GetDataType())
                return failure(
                    QStringLiteral("Can't store scalar field %1 because of unsupported data type").arg(name));

    if (ErrorInfo written =
            attempt([&] { BufferApi::IM7MasksTypedScalars::WriteTypedScalarRecordHead(writer, head, packType); });
        !written.success)
        return written;
    // The block goes to the file plane by plane in the stored type: only one plane of it
    // is held (frames or planes without fields give zeros).
    const std::uint64_t planeBytes = std::uint64_t(width) * height * elementBytesOf(*code);
    bool outOfMemory = false;
    std::vector<unsigned char> plane = blockMemory(planeBytes, outOfMemory);
    if (outOfMemory)
        return failure(QStringLiteral("Can't write data of typed scalar: Out of memory"));
    // The block writer gets the full length before the first plane, so the loops must deliver a
    // plane for each frame and plane, including those without lists.
    WholeBufferBlockWriter block(writer, planeBytes * planes * frames, packType, width);
    for (std::uint32_t f = 0; f < frames; ++f)
        for (std::uint32_t p = 0; p < planes; ++p)
        {
            // The buffer is reused, so it is cleared for every plane. Otherwise a missing list or
            // a smaller field would leave values of the previous plane in the file.
            std::fill(plane.begin(), plane.end(), 0);
            if (const DataObjects::ScalarFields* list = fieldsAt(fields, f, p))
                copyValues(*list->Get(name), plane.data(), width, height);
            if (!block.write(plane.data(), planeBytes))
                break;
        }
    // The outcome of the block is taken from finish(), after the last plane; the result of write()
    // above just ends the loop over planes.
    const ErrorInfo written = block.finish();
    // The message gets its context here, and `retryable` is handed on unchanged so that the caller
    // can still tell the kinds of failure apart.
    if (!written.success)
        return failure(QStringLiteral("Can't write data of typed scalar: %1").arg(written.message), written.retryable);
    return written;
}

//! Writes the record "isValid" of the enabled flags.
ErrorInfo writeValidFlagsRecord(IM7Container::FileWriter& writer, const SetApi::IsValidScalarField& validFlags,
                                int packType)
{
    // The WORD code fits the unsigned 16-bit flags that `validFlags.data` points to, so they need
    // no conversion on the way to the file.
    const IM7Container::TypedScalarRecordHead head =
        recordHead(ValidFlagsName, BufferApi::BUFFER_FORMAT_WORD, validFlags.width, validFlags.height,
                   validFlags.planes, validFlags.frames);
    if (ErrorInfo written =
            attempt([&] { BufferApi::IM7MasksTypedScalars::WriteTypedScalarRecordHead(writer, head, packType); });
        !written.success)
        return written;
    // The flags of all planes and frames must lie in one piece, plane after plane and frame after
    // frame, because they are written in a single call, unlike the fields, which are gathered
    // plane by plane. Two bytes per flag: 10 × 10 points, 1 plane and 3 frames give 600 bytes.
    const std::uint64_t length =
        std::uint64_t(validFlags.width) * validFlags.height * validFlags.planes * validFlags.frames * 2u;
    const ErrorInfo block =
        compressAndWriteData(writer, validFlags.data, length, packType, validFlags.width, true, false);
    if (!block.success)
        return failure(QStringLiteral("Can't write data of typed scalar: %1").arg(block.message), block.retryable);
    return block;
}

//! The mask bytes (1 valid, 0 invalid) of frame f, plane p as a width × height plane of
//! the storage size: the frame's mask where it reaches, valid elsewhere and without mask.
void maskPlane(const bool* mask, const Math::Size3T<unsigned int>& frameSize, unsigned char* target, unsigned int width,
               unsigned int height)
{
    const auto* flags = reinterpret_cast<const unsigned char*>(mask);
    // With equal widths the rows lie in memory as they do in the target, so one run covers the
    // plane. A 640 × 512 frame stored as 640 × 480 takes this way too; its last 32 rows are left
    // out.
    if (mask != nullptr && frameSize.width == width && frameSize.height >= height)
    {
        BufferApi::MaskOp::ValidityBytes(flags, target, std::size_t(width) * height);
        return;
    }
    // Everything starts as valid and the frame's flags are laid over it. With a 4 × 3 frame in a 6
    // × 4 plane, 4 flags in each of 3 rows are replaced, while columns 4 and 5 and the whole of
    // row 3 stay 1.
    std::memset(target, 1, std::size_t(width) * height);
    if (mask == nullptr)
        return;
    const unsigned int columns = std::min(width, frameSize.width);
    const unsigned int rows = std::min(height, frameSize.height);
    // Source and target advance by their own widths; using one for both would shear the mask
    // whenever the frame is narrower or wider than the storage size.
    for (unsigned int y = 0; y < rows; ++y)
        BufferApi::MaskOp::ValidityBytes(flags + std::size_t(y) * frameSize.width, target + std::size_t(y) * width,
                                         columns);
}

const bool* maskAt(const std::vector<std::vector<const bool*>>& masks, std::size_t frame, std::size_t plane)
{
    // Null stands for a plane without mask. The plane-wise form then writes no block for it, and
    // the other two forms store the plane as entirely valid.
    return frame < masks.size() && plane < masks[frame].size() ? masks[frame][plane] : nullptr;
}
} // namespace

// Gives the stored element code of a scalar field, or nothing for a type that cannot be stored.
// Plane records take double, float, int and word; frame-bound records also take bytes and unsigned
// 32-bit values. The sizes must agree with copyValues, which fills memory measured by this code.
std::optional<int> TypedScalarElementCode(BufferApi::E_DataType type, bool planeRecord)
{
    switch (type)
    {
    case BufferApi::DT_DOUBLE:
        return BufferApi::BUFFER_FORMAT_DOUBLE;
    case BufferApi::DT_FLOAT:
        return BufferApi::BUFFER_FORMAT_FLOAT;
    case BufferApi::DT_INT32:
        return BufferApi::BUFFER_FORMAT_INT;
    case BufferApi::DT_WORD:
        return BufferApi::BUFFER_FORMAT_WORD;
    // Bytes are stored as 16-bit words, for which copyValues does the widening. Mapping another
    // type to a code of a different size needs a conversion there as well.
    case BufferApi::DT_BYTE:
        return planeRecord ? std::nullopt : std::optional<int>(BufferApi::BUFFER_FORMAT_WORD);
    // Stored by bit pattern, as both types have 32 bits: 4294967295 goes to the file with the same
    // bits as the int −1.
    case BufferApi::DT_UINT32:
        return planeRecord ? std::nullopt : std::optional<int>(BufferApi::BUFFER_FORMAT_INT);
    default:
        return std::nullopt;
    }
}

QList<QString> TypedScalarRecordNames(const DataObjects::ScalarFields& fields)
{
    // "isValid" is reserved for the record of the enabled flags, so a field of that name gets no
    // record of its own. The order of the remaining names is the order of the records, and the
    // component indices depend on it.
    QList<QString> names = fields.GetNames();
    names.removeAll(QString::fromLatin1(ValidFlagsName));
    return names;
}

std::vector<std::int64_t> TypedScalarComponentIndices(const QList<QString>& names,
                                                      const DataObjects::ScalarFields& fields,
                                                      unsigned int firstComponentIndex)
{
    std::vector<IM7Container::TypedScalarOfFile> records;
    for (const QString& name : names)
    {
        const QString stored = name.startsWith(TypedScalarPrefix) ? name.mid(TypedScalarPrefix.size()) : name;
        // The element stays empty for a missing field or an unsupported type, but an entry is
        // added all the same, so that the list keeps one entry per name in the order of `names`.
        std::optional<IM7Container::ElementType> element;
        if (fields.Contains(name))
            if (const std::optional<int> code = TypedScalarElementCode(fields.Get(name)->GetDataType(), false))
                element = IM7Container::bufferFormatOf(*code).element;
        records.push_back({Hn::toStdString(stored), element, true});
    }
    // The components in front of the typed scalars are numbered as extra planes of an
    // image: the pixels take index 0, the rest up to the first index carry no name.
    const IM7Container::BufferFormatInfo& image = *IM7Container::imageFormatFor(IM7Container::ElementType::Word);
    // For a first index of 7 the pixels take 0 and six unnamed planes take 1 to 6, so the typed
    // scalars start at 7. The test for 0 keeps the unsigned subtraction from wrapping around to a
    // huge count.
    const unsigned int unnamed = firstComponentIndex > 0 ? firstComponentIndex - 1 : 0;
    return IM7Container::typedScalarComponentIndices(image, false, unnamed, records);
}

std::vector<std::size_t> TypedScalarsWithDifferentFrameScales(const ScalarFieldLists& fields,
                                                              const QList<QString>& names)
{
    std::vector<std::size_t> positions;
    // Each later frame is compared with frame 0, whose scale is the one in the record. Frames
    // without a list are skipped, since the neutral scale that frameScaleOf gives for them would
    // look like a difference. A frame that has a list but lacks the field does count with the
    // neutral scale.
    for (qsizetype k = 0; k < names.size(); ++k)
    {
        const Hn::LinearScale first = frameScaleOf(fields, 0, names[k]);
        for (std::size_t f = 1; f < fields.size(); ++f)
            if (fieldsAt(fields, f, 0) != nullptr && frameScaleOf(fields, f, names[k]) != first)
            {
                positions.push_back(std::size_t(k));
                // One differing frame is enough, and stopping here keeps the position from being
                // listed twice. With the factors 1, 2, 3 the name is added at frame 1; the section
                // entry later gets the scales of all three frames.
                break;
            }
    }
    return positions;
}

std::vector<std::size_t> TypedScalarsWithUnicodeScales(const ScalarFieldLists& fields, const QList<QString>& names)
{
    std::vector<std::size_t> positions;
    for (qsizetype k = 0; k < names.size(); ++k)
        for (std::size_t f = 0; f < fields.size(); ++f)
        {
            const Hn::LinearScale scale = frameScaleOf(fields, f, names[k]);
            if (BufferApi::IM7Attributes::isUnicodeString(scale.getUnit()) ||
                BufferApi::IM7Attributes::isUnicodeString(scale.getDescription()))
            {
                positions.push_back(std::size_t(k));
                break;
            }
        }
    return positions;
}

void TypedScalars_WriteFrameScales(IM7Container::FileWriter& writer, const ScalarFieldLists& fields,
                                   const QList<QString>& names, const std::vector<std::size_t>& positions,
                                   const std::vector<std::int64_t>& componentIndices)
{
    // The entries are built the same way as for the Unicode scales; the section writer makes the
    // difference. The caller has to note the writer's position before this call, as nothing is
    // returned, and has to catch the exceptions.
    BufferApi::IM7MasksTypedScalars::WriteFrameScaleSection(writer,
                                                            scaleEntries(fields, names, positions, componentIndices));
}

void TypedScalars_WriteUnicodeScales(IM7Container::FileWriter& writer, const ScalarFieldLists& fields,
                                     const QList<QString>& names, const std::vector<std::size_t>& positions,
                                     const std::vector<std::int64_t>& componentIndices)
{
    BufferApi::IM7MasksTypedScalars::WriteUnicodeScaleSection(writer,
                                                              scaleEntries(fields, names, positions, componentIndices));
}

ErrorInfo TypedScalar_Write(const ScalarFieldLists& fields, const std::vector<SetApi::FrameScales>& frameScales,
                            IM7Container::FileWriter& writer, int packType,
                            const SetApi::IsValidScalarField& validFlags)
{
    // The list of frame 0, plane 0 decides which records exist. Fields that occur just in later
    // frames or planes are not stored, and a name missing from a later list makes writeFieldRecord
    // throw.
    const DataObjects::ScalarFields* first = fieldsAt(fields, 0, 0);
    const QList<QString> names = first != nullptr ? TypedScalarRecordNames(*first) : QList<QString>();
    // The count stands in front of the records and must equal the number that follows, so it is
    // formed from the same filtered names and the same test of `validFlags.data` as the two steps
    // below. Fields "A" and "B" with flags give 3.
    const auto count = static_cast<std::uint32_t>(names.size() + (validFlags.data != nullptr ? 1 : 0));
    if (ErrorInfo written = attempt([&] {
            std::string bytes;
            IM7Container::appendSectionCount(bytes, count);
            writer.write(bytes, "Can't write data to IM7 file.");
        });
        !written.success)
        return written;
    // The first failing record ends the section, with the bytes written so far left in the file.
    // The flags record comes after all named ones.
    for (const QString& name : names)
        if (ErrorInfo record = writeFieldRecord(writer, fields, frameScales, name, packType); !record.success)
            return record;
    if (validFlags.data != nullptr)
        if (ErrorInfo record = writeValidFlagsRecord(writer, validFlags, packType); !record.success)
            return record;
    return succeeded();
}

ErrorInfo TypedScalar_WriteSinglePlane(IM7Container::FileWriter& writer, const QString& name,
                                       const DataObjects::ScalarFieldVariant& scaleField,
                                       const DataObjects::ScalarFieldVariant& data, int packType)
{
    const std::optional<int> code = TypedScalarElementCode(scaleField.GetDataType(), true);
    // Equal types are required because the memory is measured by `scaleField` while copyValues
    // writes in the type of `data`: double values in memory sized for floats would run past its
    // end.
    if (!code || data.GetDataType() != scaleField.GetDataType())
        return failure(
            QStringLiteral("Can't store typed scalar with name %1 because of unsupported data type.").arg(name));
    IM7Container::TypedScalarPlaneHead head;
    head.name = storedNameOf(name);
    head.scale = BufferApi::SCScale(scaleField.GetScaleI());
    head.elementCode = *code;
    head.packType = packType;

    // The size, like the type and the scale, comes from `scaleField`, and `data` supplies the
    // values alone. Where `data` is smaller, the zeros from blockMemory remain.
    const unsigned int width = scaleField.GetWidth(), height = scaleField.GetHeight();
    bool outOfMemory = false;
    std::vector<unsigned char> values = blockMemory(std::uint64_t(width) * height * elementBytesOf(*code), outOfMemory);
    if (outOfMemory)
        return failure(QStringLiteral("Out of memory"));
    copyValues(data, values.data(), width, height);
    if (ErrorInfo written = attempt([&] { BufferApi::IM7MasksTypedScalars::WriteTypedScalarPlaneHead(writer, head); });
        !written.success)
        return written;
    // The same pack type was put into the record head, so the head and the way the data is packed
    // have to change together.
    return compressAndWriteData(writer, values.data(), values.size(), packType, width, false, false);
}
} // namespace PrivateBufferIM7

namespace SetApi
{
using namespace PrivateBufferIM7;

bool StoreBufferLibFile::storeMasks(const std::vector<std::vector<const bool*>>& masks,
                                    const Math::Size3T<unsigned int>& size,
                                    const std::vector<Math::Size3T<unsigned int>>& frameSizes)
{
    // The masks take one of three forms: single blocks with a position table, one unpacked block,
    // or one zlib stream. Each form sets its own entry in `m_sections`.
    IM7Container::FileWriter writer(file());
    const std::size_t frames = frameSizes.size();
    const unsigned int planes = size.depth;

    if (m_planeWise)
    {
        // The table has an entry for every frame and plane, at f × planes + p: with 3 planes,
        // frame 2, plane 1 is entry 7. An entry that stays 0 marks a plane without mask.
        std::vector<std::uint64_t> positions(frames * planes, 0);
        for (std::size_t f = 0; f < frames; ++f)
            for (unsigned int p = 0; p < planes; ++p)
            {
                const bool* mask = maskAt(masks, f, p);
                if (mask == nullptr)
                    continue;
                // Here a plane is written in the frame's own size and straight from its flags,
                // without the fitting to the storage size that maskPlane does for the whole-block
                // forms.
                const Math::Size3T<unsigned int>& frameSize = frameSizes[f];
                const std::uint64_t planeBytes = std::uint64_t(frameSize.width) * frameSize.height;
                // Never a lossy code: zlib for unpacked and fixed-bits data and for IMX planes
                // too short for a 16-bit word.
                const int packType = IM7Container::maskPlanePackType(m_effectivePackType, planeBytes);
                // Taken before the block is written, so that the entry points to the start of the
                // block.
                positions[f * planes + p] = writer.position();
                const ErrorInfo block = blockErrorInfo(writer, packType, planeBytes, [&] {
                    return IM7Container::writeMaskPlane(writer, reinterpret_cast<const unsigned char*>(mask),
                                                        planeBytes, packType, frameSize.width);
                });
                if (!block.success)
                {
                    setError(QStringLiteral("Can't write compressed mask plane: %1").arg(block.message),
                             block.retryable);
                    return false;
                }
            }
        // The table follows the last plane, because its entries are known only then. Its position
        // is read before writing and goes into `m_sections` after success.
        const std::int64_t table = std::int64_t(writer.position());
        if (ErrorInfo written = attempt([&] { IM7Container::writePositions(writer, positions); }); !written.success)
        {
            setError(QStringLiteral("Can't write compressed mask plane: %1").arg(written.message), false);
            return false;
        }
        m_sections.maskPlaneTable = table;
        return true;
    }

    const unsigned int width = size.width, height = size.height;
    const std::uint64_t planeBytes = std::uint64_t(width) * height;
    const std::uint64_t length = planeBytes * planes * frames;

    // The requested pack type decides here, not the effective one, which the plane-wise form above
    // uses.
    if (m_packType == BufferApi::BUFFER_PACK_NONE)
    {
        // Unpacked, the block is its bytes and then, as every mask block, the bytes beyond
        // whole row pairs once more: written plane by plane, without the whole block in memory.
        m_sections.mask = std::int64_t(writer.position());
        // The remainder depends on the length of the whole mask, not of one plane. A single 5 × 3
        // mask has 15 bytes: one row pair covers 10, so the last 5 are repeated at the end. The
        // minimum keeps the width within the range of int.
        const std::uint64_t tail =
            IM7Container::blockShape(length, int(std::min<unsigned int>(width, INT32_MAX)), true).remainder;
        std::vector<unsigned char> bytes(planeBytes);
        // Testing `planeBytes` skips the loops for an empty size. All planes pass through the one
        // buffer, and maskPlane overwrites it completely each time, so it needs no clearing.
        for (std::size_t f = 0; f < frames && planeBytes != 0; ++f)
            for (unsigned int p = 0; p < planes; ++p)
            {
                maskPlane(maskAt(masks, f, p), frameSizes[f], bytes.data(), width, height);
                ErrorInfo block = compressAndWriteData(writer, bytes.data(), planeBytes, BufferApi::BUFFER_PACK_NONE,
                                                       width, false, false);
                // Runs once, right after the last plane of the last frame, while the buffer still
                // holds that plane; the repeated bytes are the end of it. An earlier call would
                // put them between two planes.
                if (block.success && f + 1 == frames && p + 1 == planes && tail != 0)
                    block = compressAndWriteData(writer, bytes.data() + (planeBytes - tail), tail,
                                                 BufferApi::BUFFER_PACK_NONE, width, false, false);
                if (!block.success)
                {
                    setError(QStringLiteral("Can't write mask: %1").arg(block.message), block.retryable);
                    return false;
                }
            }
        return true;
    }

    // Packed plane by plane: the zlib stream takes the planes as they come, so the whole
    // mask is never held.
    m_sections.packedMask = std::int64_t(writer.position());
    std::vector<unsigned char> bytes(planeBytes);
    const ErrorInfo written = blockErrorInfo(writer, BufferApi::BUFFER_PACK_ZLIB, length, [&] {
        // The packed writer is told the total length first, then gets every plane in frame order,
        // and finish() has to follow the last one. All of it runs inside the callback, so that
        // blockErrorInfo turns the outcome of the whole stream into one result.
        BufferApi::IM7MasksTypedScalars::PackedMaskWriter packed(writer, length, width);
        for (std::size_t f = 0; f < frames && planeBytes != 0; ++f)
            for (unsigned int p = 0; p < planes; ++p)
            {
                maskPlane(maskAt(masks, f, p), frameSizes[f], bytes.data(), width, height);
                packed.write(bytes.data(), planeBytes);
            }
        return packed.finish();
    });
    if (!written.success)
    {
        setError(QStringLiteral("Can't write compressed mask: %1").arg(written.message), written.retryable);
        return false;
    }
    return true;
}

bool StoreBufferLibFile::storeScalarFields(const std::vector<std::vector<const DataObjects::ScalarFields*>>& fields,
                                           const std::vector<FrameScales>& frameScales,
                                           const IsValidScalarField& validFlags, unsigned int firstComponentIndex,
                                           unsigned int planes, unsigned int frames)
{
    const DataObjects::ScalarFields* first = fieldsAt(fields, 0, 0);
    // With neither fields nor flags nothing is written and no section entry is set. A list without
    // fields still goes on when there are flags to store.
    if ((first == nullptr || first->empty()) && validFlags.data == nullptr)
        return true;
    IM7Container::FileWriter writer(file());
    // Records carry their pack type: never a lossy one.
    const int recordPackType =
        BufferApi::IM7MasksTypedScalars::TypedScalarRecordPackType(m_packType, m_effectivePackType);

    if (m_planeWise)
    {
        const QList<QString> names = first != nullptr ? first->GetNames() : QList<QString>();
        // The order is name, frame, plane. With 2 names, 3 frames and 4 planes, the second name in
        // frame 2, plane 3 is entry (1 × 3 + 2) × 4 + 3 = 23, the last of 24.
        std::vector<std::uint64_t> positions(std::size_t(names.size()) * frames * planes, 0);
        std::size_t entry = 0;
        // `entry` advances in the loop head, so a plane skipped by `continue` still uses up its
        // place and keeps position 0.
        for (const QString& name : names)
            for (unsigned int f = 0; f < frames; ++f)
                for (unsigned int p = 0; p < planes; ++p, ++entry)
                {
                    const DataObjects::ScalarFields* list = fieldsAt(fields, f, p);
                    if (list == nullptr)
                        continue;
                    positions[entry] = writer.position();
                    // The frame's plane 0 supplies type, size and scale for all planes of the
                    // frame, so the field must exist there as well as in the plane being written.
                    const DataObjects::ScalarFields* framePlane0 = fieldsAt(fields, f, 0);
                    if (framePlane0 == nullptr || !framePlane0->Contains(name) || !list->Contains(name))
                    {
                        setError(QStringLiteral("Scalar component of name %1 does not exist.").arg(name), false);
                        return false;
                    }
                    const auto scaleField = framePlane0->Get(name);
                    if (!TypedScalarElementCode(scaleField->GetDataType(), true))
                    {
                        setError(
                            QStringLiteral("Can't store typed scalar with name %1 because of unsupported data type.")
                                .arg(name),
                            false);
                        return false;
                    }
                    const ErrorInfo plane =
                        TypedScalar_WriteSinglePlane(writer, name, *scaleField, *list->Get(name), recordPackType);
                    if (!plane.success)
                    {
                        setError(QStringLiteral("Can't write plane of typed scalar: %1").arg(plane.message),
                                 plane.retryable);
                        return false;
                    }
                }
        std::uint64_t table = 0;
        // The plane table comes after all plane records, and its position is the return value of
        // the table writer, which is why `table` is set inside the callback.
        if (ErrorInfo written = attempt([&] {
                table = BufferApi::IM7MasksTypedScalars::WriteTypedScalarPlaneTable(
                    writer, static_cast<std::uint32_t>(names.size()), positions);
            });
            !written.success)
        {
            setError(written);
            return false;
        }
        m_sections.typedScalarPlanes = std::int64_t(table);
        // Plane records hold their scales as Latin-1 texts: units and descriptions beyond
        // it travel in the Unicode-scale section, as in files without plane table.
        if (first != nullptr)
        {
            const std::vector<std::size_t> unicode = TypedScalarsWithUnicodeScales(fields, names);
            if (!unicode.empty())
            {
                const std::int64_t position = std::int64_t(writer.position());
                if (ErrorInfo written = attempt([&] {
                        // The indices are worked out from the same unfiltered `names` that the
                        // plane table was written with, so that positions in the list mean the
                        // same field in both.
                        TypedScalars_WriteUnicodeScales(
                            writer, fields, names, unicode,
                            TypedScalarComponentIndices(names, *first, firstComponentIndex));
                    });
                    !written.success)
                {
                    setError(written);
                    return false;
                }
                m_sections.typedScalarTexts = position;
            }
        }
        return true;
    }

    // Packed and unpacked records have separate section entries, and exactly one of them is set.
    // Here the effective pack type decides.
    const bool packed = m_effectivePackType != BufferApi::BUFFER_PACK_NONE;
    (packed ? m_sections.packedTypedScalars : m_sections.typedScalars) = std::int64_t(writer.position());
    if (!recorded(TypedScalar_Write(fields, frameScales, writer, packed ? recordPackType : BufferApi::BUFFER_PACK_NONE,
                                    validFlags)))
        return false;
    // Without a list the records consist of the flags alone, which have neutral scales, so there
    // is nothing for the two scale sections.
    if (first == nullptr)
        return true;

    // The same filtered list that TypedScalar_Write used for the records. With the unfiltered
    // names, a field called "isValid" would shift the component indices of those behind it.
    const QList<QString> names = TypedScalarRecordNames(*first);
    const std::vector<std::int64_t> indices = TypedScalarComponentIndices(names, *first, firstComponentIndex);
    if (const std::vector<std::size_t> differing = TypedScalarsWithDifferentFrameScales(fields, names);
        !differing.empty())
    {
        // The position is noted before the section is written and stored after success. The
        // section is left out, and its entry not set, when every field keeps the scale of frame 0.
        const std::int64_t position = std::int64_t(writer.position());
        if (ErrorInfo written =
                attempt([&] { TypedScalars_WriteFrameScales(writer, fields, names, differing, indices); });
            !written.success)
        {
            setError(written);
            return false;
        }
        m_sections.typedScalarFrameScales = position;
    }
    // Checked independently of the frame scales: a field can appear in both sections, in one or in
    // neither. `indices` serves both, since both select from the same `names`.
    if (const std::vector<std::size_t> unicode = TypedScalarsWithUnicodeScales(fields, names); !unicode.empty())
    {
        const std::int64_t position = std::int64_t(writer.position());
        if (ErrorInfo written =
                attempt([&] { TypedScalars_WriteUnicodeScales(writer, fields, names, unicode, indices); });
            !written.success)
        {
            setError(written);
            return false;
        }
        m_sections.typedScalarTexts = position;
    }
    return true;
}
} // namespace SetApi
