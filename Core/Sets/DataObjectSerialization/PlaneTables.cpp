// Reading of the position tables of files stored plane by plane: masks and typed scalars
// of one plane, the names and per-frame scales of the typed scalars, and the mapping of
// vector plane records to the planes of a plane group.

#include "Core/Sets/DataObjectSerialization/PlaneTables.h"

#include "Buffer2File.IM7/Container/Blocks.h"
#include "Buffer2File.IM7/Container/FormatTable.h"
#include "Core/Buffer/DataType.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/RGBImage.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"

#include <charconv>
#include <memory>

namespace PrivateBufferIM7
{
using namespace IM7Container;

namespace
{
// The labels go to FileReader::enter while a table is read. Each reader keeps the label that enter
// returns and sets it again when it is done, so nested reads leave the caller's section in place.
constexpr const char* MaskTableSection = "mask plane table";
constexpr const char* TypedScalarTableSection = "typed-scalar plane table";

//! The entry of (frame, plane) in a table of frames × depth entries per item.
std::size_t entryOf(std::uint64_t item, unsigned int frames, unsigned int depth, unsigned int frame, unsigned int plane)
{
    // The plane index runs fastest, then the frame, then the item. With 3 frames and 2 planes,
    // item 1, frame 2, plane 1 gives (1 * 3 + 2) * 2 + 1 = 11, the last of the 12 entries of two
    // items. The result is not checked here; callers compare frame, plane and table size first.
    return std::size_t((item * frames + frame) * depth + plane);
}

//! Element memory of a field that a scalar-field collection takes over (new T[]).
template <typename T>
void* newElements(std::uint64_t count)
{
    // The nothrow form returns null when memory runs out, which the caller turns into its own
    // exception. The elements of these arithmetic types are left uninitialised, so they must be
    // filled before use.
    return new (std::nothrow) T[count];
}

//! Memory for `count` elements of the type, in the form ScalarFields::Add takes over.
void* allocateElements(BufferApi::E_DataType type, std::uint64_t count)
{
    // The array is created with its real element type because it must later be deleted as that
    // same type. Null stands both for a type without a case and for failed memory; callers tell
    // them apart by asking isScalarFieldType beforehand. The three switches on the type must list
    // the same cases.
    switch (type)
    {
    case BufferApi::DT_BYTE:
        return newElements<unsigned char>(count);
    case BufferApi::DT_DOUBLE:
        return newElements<double>(count);
    case BufferApi::DT_FLOAT:
        return newElements<float>(count);
    case BufferApi::DT_INT32:
        return newElements<int>(count);
    case BufferApi::DT_UINT32:
        return newElements<unsigned int>(count);
    case BufferApi::DT_WORD:
        return newElements<unsigned short>(count);
    default:
        return nullptr;
    }
}

void freeElements(BufferApi::E_DataType type, void* data)
{
    // Deleting through void* is undefined, so the pointer is cast back to the type used in
    // allocateElements. A type without a case never got memory there, so nothing is left to free.
    switch (type)
    {
    case BufferApi::DT_BYTE:
        delete[] static_cast<unsigned char*>(data);
        break;
    case BufferApi::DT_DOUBLE:
        delete[] static_cast<double*>(data);
        break;
    case BufferApi::DT_FLOAT:
        delete[] static_cast<float*>(data);
        break;
    case BufferApi::DT_INT32:
        delete[] static_cast<int*>(data);
        break;
    case BufferApi::DT_UINT32:
        delete[] static_cast<unsigned int*>(data);
        break;
    case BufferApi::DT_WORD:
        delete[] static_cast<unsigned short*>(data);
        break;
    default:
        break;
    }
}

bool isScalarFieldType(BufferApi::E_DataType type)
{
    // Decides which element types of a record may become a field; it has to be asked before
    // allocateElements. A type added here also needs its case in the allocating and the freeing
    // switch.
    switch (type)
    {
    case BufferApi::DT_BYTE:
    case BufferApi::DT_DOUBLE:
    case BufferApi::DT_FLOAT:
    case BufferApi::DT_INT32:
    case BufferApi::DT_UINT32:
    case BufferApi::DT_WORD:
        return true;
    default:
        return false;
    }
}

//! The choice number after the letter of a U, V or W record: decimal digits up to the
//! end of the name; nothing for another form.
std::optional<int> choiceOf(const std::string& name)
{
    // A letter alone has no choice number: "U" gives nothing, whereas "U0" gives 0.
    if (name.size() < 2)
        return std::nullopt;
    int choice = 0;
    const char* end = name.data() + name.size();
    const auto [next, error] = std::from_chars(name.data() + 1, end, choice);
    // from_chars stops at the first character that is no digit, so "U1x" leaves next short of end
    // and is refused. It accepts a minus sign, hence the test for negative values, and reports
    // numbers too large for int as an error.
    if (error != std::errc() || next != end || choice < 0)
        return std::nullopt;
    return choice;
}
} // namespace

Math::Size3T<unsigned int> FrameExtent(const FileReader& file, unsigned int width, unsigned int height,
                                       unsigned int depth, const FrameSizeTable& frameSizes, unsigned int frame)
{
    // Without a frame-size table every frame has the size given by the caller.
    if (frameSizes.empty())
        return {width, height, depth};
    if (frame >= frameSizes.size())
        IM7_THROW_DAMAGED(file, SizesExceedFile, 80, "offset table");
    const Math::Size3T<unsigned int>& size = frameSizes[frame];
    // A frame may be smaller than the common size but not larger in any direction, since the
    // position tables hold only `depth` entries per frame. With a common size of 100 × 80 × 1, a
    // frame of 60 × 80 × 1 passes and one of 120 × 80 × 1 throws.
    if (size.width > width || size.height > height || size.depth > depth)
        IM7_THROW_DAMAGED(file, SizesExceedFile, 80, "offset table");
    return size;
}

namespace
{
//! A position table whose entries 0 stand for planes that have no record (the planes a
//! smaller frame of a file with a frame-size table lacks): the other entries are checked.
std::vector<std::uint64_t> readPositionsWithAbsent(FileReader& file, const FileLayout& layout,
                                                   std::uint64_t tablePosition, std::uint64_t count,
                                                   const char* section)
{
    const char* before = file.enter(section);
    // This check has to precede the subtraction below, which is unsigned and would wrap for a
    // table position beyond the end of the data.
    layout.checkPosition(file, tablePosition, tablePosition);
    // Dividing the remaining bytes by the 8 bytes of an entry avoids the overflow that count * 8
    // could have. With 40 bytes left, at most 5 entries are accepted. The count comes from the
    // file, so it is bounded before the table is read.
    if (count > (layout.dataEnd() - tablePosition) / 8u)
        IM7_THROW_DAMAGED(file, PositionOutsideFile, tablePosition);
    file.seek(tablePosition);
    std::vector<std::uint64_t> positions = readPositionTable(file, count);
    // The last argument is the place of the entry itself: entry 3 of a table at 200 lies at 224.
    // Entries of 0 stay in the result, and whoever seeks to a position must test for them first.
    for (std::size_t i = 0; i < positions.size(); ++i)
        if (positions[i] != 0)
            layout.checkPosition(file, positions[i], tablePosition + 8 * i);
    file.enter(before);
    return positions;
}
} // namespace

std::vector<std::uint64_t> ReadMaskTable(FileReader& file, const FileLayout& layout, std::uint64_t tablePosition,
                                         unsigned int depth, unsigned int frames)
{
    // One entry per frame and plane; the cast comes first so that the product is formed in 64
    // bits.
    return readPositionsWithAbsent(file, layout, tablePosition, std::uint64_t(frames) * depth, MaskTableSection);
}

void ReadMaskPlaneWithTable(FileReader& file, const std::vector<std::uint64_t>& table, unsigned int depth,
                            unsigned int frames, unsigned int plane, unsigned int frame, DataObjects::Mask& mask)
{
    // The table must have been read with the same frames and depth, otherwise the computed index
    // would address another plane or lie beyond the vector.
    if (frame >= frames || plane >= depth || table.size() != std::uint64_t(frames) * depth)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid plane index"));
    const std::uint64_t at = table[entryOf(0, frames, depth, frame, plane)];
    if (at == 0)
        return; // a plane without a mask record keeps its mask
    const char* before = file.enter("mask plane");
    file.seek(at);
    // The bytes are read into the mask's own memory and made flags there.
    auto* bytes = reinterpret_cast<unsigned char*>(mask.GetRawPointer());
    // The length comes from the mask and not from the file, so the mask must already have the size
    // of the plane.
    const std::uint64_t length = mask.GetRawSize();
    readMaskPlane(file, bytes, length, int(mask.GetWidth()));
    // A bool may only hold 0 or 1, and reading another byte through it is undefined. The bytes are
    // therefore normalised while still accessed as unsigned char; 255, for example, becomes 1.
    for (std::uint64_t i = 0; i < length; ++i)
        bytes[i] = bytes[i] != 0 ? 1 : 0;
    file.enter(before);
}

// The block starts with a 32-bit count, and the 64-bit positions follow directly behind it,
// ordered by scalar, frame and plane.
TypedScalarPlaneTable ReadTypedScalarTable(FileReader& file, const FileLayout& layout, std::uint64_t tablePosition,
                                           unsigned int depth, unsigned int frames)
{
    TypedScalarPlaneTable table;
    const char* before = file.enter(TypedScalarTableSection);
    layout.checkPosition(file, tablePosition, tablePosition);
    file.seek(tablePosition);
    table.count = readSectionCount(file);
    file.enter(before);
    // Without frames or planes the count is reset too, so that loops over it do not run and the
    // size check in ReadTypedScalarPlaneWithTable still holds with an empty position list.
    // Otherwise the product goes through saturatingProduct, because three 32-bit factors can
    // exceed 64 bits; the result is then held against the file's size.
    if (table.count == 0 || frames == 0 || depth == 0)
        table.count = 0;
    else
        table.positions =
            readPositionsWithAbsent(file, layout, tablePosition + sizeof(std::uint32_t),
                                    saturatingProduct({table.count, frames, depth}), TypedScalarTableSection);
    return table;
}

// Walks through the scalars of the table and adds one field per record of this plane to the
// target. When a later record throws, the fields added before it remain in the target.
void ReadTypedScalarPlaneWithTable(FileReader& file, const TypedScalarPlaneTable& table, unsigned int depth,
                                   unsigned int frames, unsigned int plane, unsigned int frame,
                                   DataObjects::ScalarFields& target)
{
    // Ties the table to the given frames and depth, which keeps entryOf inside the positions for
    // each scalar below the count.
    if (frame >= frames || plane >= depth || table.positions.size() != std::uint64_t(table.count) * frames * depth)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid plane index"));
    const DataObjects::ScalarFields::Size size = target.GetSizeOfScalarFields();
    const char* before = file.enter("typed-scalar plane");
    for (std::uint32_t s = 0; s < table.count; ++s)
    {
        const std::uint64_t at = table.positions[entryOf(s, frames, depth, frame, plane)];
        if (at == 0)
            continue; // a plane without the record
        file.seek(at);
        const TypedScalarPlaneHead head = TypedScalarPlaneHead::read(file);
        const BufferFormatInfo& format = bufferFormatOf(head.elementCode);
        const auto type = static_cast<BufferApi::E_DataType>(format.element);
        // Refusing other types here means that a null pointer from allocateElements below can only
        // be failed memory.
        if (!isScalarFieldType(type))
            RTE_THROW(RTE::Exception, QStringLiteral("Unsupported scalar data type"));
        // The field takes the collection's size: its memory holds that many elements.
        const std::uint64_t elements = std::uint64_t(size.width) * size.height;
        // A 64 × 32 plane has 2048 elements; at 4 bytes each that makes 8192 bytes. The length is
        // checked against the file before the memory is allocated.
        const std::uint64_t length = elements * format.elementBytes();
        checkUnpackedLength(file, length, head.packType, SectionEnds);
        void* data = allocateElements(type, elements);
        if (data == nullptr)
            RTE_THROW(RTE::Exception, QStringLiteral("Out of memory when reading the packed data."));
        try
        {
            // Until Add is called the memory belongs to this function, so a failing read must free
            // it with the type it was allocated for before the exception goes on.
            readBlock(file, data, length, head.packType, int(size.width), false, false);
        }
        catch (...)
        {
            freeElements(type, data);
            throw;
        }
        // The collection takes the memory over.
        target.Add(type, QString::fromUtf8(head.name.c_str()), data)->SetScaleI(head.scale);
    }
    file.enter(before);
}

void ReadMaskFromFileWithOffsetTable(FileReader& file, const FileLayout& layout, std::uint64_t tablePosition,
                                     unsigned int width, unsigned int height, unsigned int depth, unsigned int frames,
                                     const FrameSizeTable& frameSizes, unsigned int plane, unsigned int frame,
                                     DataObjects::Mask& mask)
{
    // Position 0 means that the file has no mask table; the mask is left as it is.
    if (tablePosition == 0)
        return;
    const Math::Size3T<unsigned int> extent = FrameExtent(file, width, height, depth, frameSizes, frame);
    // The comparison uses the frame's own extent, not the common size, because
    // ReadMaskPlaneWithTable takes its length from the mask and would otherwise read the wrong
    // number of bytes.
    if (mask.GetWidth() != extent.width || mask.GetHeight() != extent.height)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Mask does not match the plane of the file."));
    // The whole table is read for a single plane. To read many planes, call ReadMaskTable once and
    // ReadMaskPlaneWithTable per plane, as ReadRGBImageBufferWithPlaneTable does.
    ReadMaskPlaneWithTable(file, ReadMaskTable(file, layout, tablePosition, depth, frames), depth, frames, plane, frame,
                           mask);
}

void ReadTypedScalarsFromFileWithOffsetTable(FileReader& file, const FileLayout& layout, std::uint64_t tablePosition,
                                             unsigned int width, unsigned int height, unsigned int depth,
                                             unsigned int frames, const FrameSizeTable& frameSizes, unsigned int plane,
                                             unsigned int frame, DataObjects::ScalarFields& target)
{
    if (tablePosition == 0)
        return;
    const Math::Size3T<unsigned int> extent = FrameExtent(file, width, height, depth, frameSizes, frame);
    const DataObjects::ScalarFields::Size size = target.GetSizeOfScalarFields();
    // The fields are read with the collection's size, so it has to equal the extent of this frame
    // in the file.
    if (size.width != extent.width || size.height != extent.height)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Source scalar field has wrong size."));
    ReadTypedScalarPlaneWithTable(file, ReadTypedScalarTable(file, layout, tablePosition, depth, frames), depth, frames,
                                  plane, frame, target);
}

// Reads just the record heads of plane 0 and no element data. Each scalar appends one entry to
// both lists, which keeps them parallel, and its scale list has exactly one element per frame.
// With table position 0 nothing is appended.
void TypedScalar_ReadNamesAndScalesFromPlaneTable(FileReader& file, const FileLayout& layout,
                                                  std::uint64_t tablePosition, unsigned int depth, unsigned int frames,
                                                  std::vector<QString>& names,
                                                  std::vector<std::vector<Hn::LinearScale>>& scales)
{
    if (tablePosition == 0)
        return;
    const TypedScalarPlaneTable table = ReadTypedScalarTable(file, layout, tablePosition, depth, frames);
    const char* before = file.enter("typed-scalar plane");
    for (std::uint32_t s = 0; s < table.count; ++s)
    {
        std::vector<Hn::LinearScale> perFrame(frames, BufferApi::SCScale());
        QString name;
        for (unsigned int k = 0; k < frames; ++k)
        {
            const std::uint64_t at = table.positions[entryOf(s, frames, depth, k, 0)];
            if (at == 0)
                continue; // no record: the default scale
            file.seek(at);
            const TypedScalarPlaneHead head = TypedScalarPlaneHead::read(file);
            // The name is taken from frame 0 alone and stays empty when that frame has no record;
            // the other frames contribute their scales.
            if (k == 0)
                name = QString::fromUtf8(head.name.c_str());
            perFrame[k] = head.scale;
        }
        names.push_back(name);
        scales.push_back(std::move(perFrame));
    }
    file.enter(before);
}

std::unique_ptr<DataObjects::RGBImageBuffer> ReadRGBImageBufferWithPlaneTable(FileReader& file,
                                                                              const FileLayout& layout,
                                                                              const Header& header,
                                                                              const FrameSizeTable& frameSizes)
{
    const unsigned int frames = header.frameCount, depth = header.sizeZ;
    // RGB frames are supported with a single plane only. A file without frames passes whatever its
    // depth and gives an empty buffer.
    if (frames > 0 && depth != 1)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't read multi plane RGB images into DataObjects yet."));
    const OffsetTable& table = layout.table();
    const std::vector<std::uint64_t> planes =
        layout.readPositions(file, table.planeTable, std::uint64_t(frames) * depth, "plane table");
    // The mask and scalar tables are read once before the loop and shared by the frames; the seeks
    // inside the loop are absolute, so the position left behind by these reads does not matter.
    std::vector<std::uint64_t> masks;
    if (table.maskPlaneTable != 0)
        masks = ReadMaskTable(file, layout, table.maskPlaneTable, depth, frames);
    TypedScalarPlaneTable typedScalars;
    if (table.typedScalarPlanes != 0)
        typedScalars = ReadTypedScalarTable(file, layout, table.typedScalarPlanes, depth, frames);
    std::vector<DataObjects::RGBImage> images;
    images.reserve(frames);
    for (unsigned int f = 0; f < frames; ++f)
    {
        const Math::Size3T<unsigned int> extent = FrameExtent(file, header.sizeX, header.sizeY, depth, frameSizes, f);
        // Each pixel takes one 32-bit word: a frame of 100 × 50 needs 20000 bytes. The frame's own
        // extent counts, so frames of one buffer may differ in size.
        const std::uint64_t length = std::uint64_t(extent.width) * extent.height * sizeof(std::uint32_t);
        const char* before = file.enter("image plane");
        // The frame number alone serves as index because the depth is 1 here.
        file.seek(planes[f]);
        checkUnpackedLength(file, length, header.packType, SizesExceedFile);
        const std::unique_ptr<unsigned char[]> packed =
            allocateBytes(length, "Out of memory when reading the packed data.");
        readBlock(file, packed.get(), length, header.packType, int(extent.width), false, false);
        file.enter(before);
        images.emplace_back(reinterpret_cast<const unsigned int*>(packed.get()), extent.width, extent.height);
        // Mask and scalar fields belong to the image just built with the frame's extent, so the
        // size comparison of the single-plane functions is not repeated.
        if (table.maskPlaneTable != 0)
            ReadMaskPlaneWithTable(file, masks, depth, frames, 0, f, images.back().GetMask());
        if (table.typedScalarPlanes != 0)
            ReadTypedScalarPlaneWithTable(file, typedScalars, depth, frames, 0, f, images.back().GetScalarFields());
    }
    // No attributes are read here; the buffer starts with a default-constructed container.
    return std::make_unique<DataObjects::RGBImageBuffer>(std::move(images), DataObjects::AttributesContainer());
}

// Maps a record name to its plane in the group, or to −1 when the group has no place for it. With
// four choices plane 0 is kept for 'A'; then come the components of choice 0, those of choice 1
// and so on, then 'P' and, with a peak record, 'E'. Three components and four choices put 'P' at 1
// + 3 * 4 = 13.
int GetComponentIndex(const PlaneWiseVectorComponent& record, bool threeComponents, bool fourChoices, bool peakRecord)
{
    if (record.name.empty())
        return -1;
    const int components = threeComponents ? 3 : 2;
    const int first = fourChoices ? 1 : 0;
    const int choices = fourChoices ? 4 : 1;
    const int peakRatioPlane = first + components * choices;
    const auto choicePlane = [&](int offset) {
        const std::optional<int> choice = choiceOf(record.name);
        // Bounds the choice so that a component cannot land on the planes behind the vectors: "U4"
        // is refused with four choices, "U1" with one.
        if (!choice || *choice >= choices)
            return -1;
        // With three components and four choices "V2" gives 2 * 3 + 1 + 1 = 8 and "W3" gives 12,
        // the last plane before 'P'. With two components and one choice "V0" gives 1.
        return *choice * components + first + offset;
    };
    switch (record.name.front())
    {
    case 'U':
        return choicePlane(0);
    case 'V':
        return choicePlane(1);
    case 'W':
        return threeComponents ? choicePlane(2) : -1;
    case 'P':
        return peakRatioPlane;
    case 'E':
        // With a peak record 'E' follows directly after the plane of 'P'; without one it takes
        // that plane itself.
        return peakRatioPlane + (peakRecord ? 1 : 0);
    case 'A':
        // Plane 0 is free for 'A' only with four choices; otherwise it holds the first component.
        return fourChoices ? 0 : -1;
    default:
        return -1;
    }
}

bool HasElementTypeOfComponent(const PlaneWiseVectorComponent& record)
{
    const auto type = static_cast<BufferApi::E_DataType>(record.dataType);
    // front() on an empty string is undefined, so an empty name is turned into a character without
    // a case and gives false. Only the first letter decides; the rest of the name is left to
    // GetComponentIndex.
    switch (record.name.empty() ? '\0' : record.name.front())
    {
    case 'E':
        return type == BufferApi::DT_BYTE;
    case 'A':
        return type == BufferApi::DT_INT32;
    case 'U':
    case 'V':
    case 'W':
    case 'P':
        return type == BufferApi::DT_FLOAT;
    default:
        return false;
    }
}
} // namespace PrivateBufferIM7
