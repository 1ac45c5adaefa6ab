#include "Buffer2File.IM7/IM7Sections.h"

#include "Buffer2File.IM7/IM7MasksTypedScalars.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"
#include "Core/Common/FileSystem.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace BufferApi::IM7Sections
{
void ReadMask(I_Buffer* buffer, FILE* file, unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ,
              unsigned int frameCount, std::uint64_t maskPosition, std::uint64_t packedMaskPosition)
{
    // The reader has checked the sizes against the file: each fits an int, and so do the
    // positions, which lie inside the file.
    IM7MasksTypedScalars::ReadMask(buffer, file, int(sizeX), int(sizeY), int(sizeZ), int(frameCount),
                                   static_cast<long long>(maskPosition), static_cast<long long>(packedMaskPosition));
}

void Mask_CreateFromZeroAttribute(I_Buffer* buffer)
{
    IM7MasksTypedScalars::Mask_CreateFromZeroAttribute(buffer);
}

void ReadTypedScalarSections(I_Buffer* buffer, FILE* file, std::uint64_t planesPosition,
                             std::uint64_t recordsPosition, std::uint64_t packedRecordsPosition,
                             int typedScalarPackType, std::uint64_t frameScalesPosition,
                             std::uint64_t unicodeScalesPosition)
{
    using namespace IM7MasksTypedScalars;
    if (planesPosition != 0)
    {
        RTE::FileSystem::SetPosition(file, planesPosition);
        TypedScalar_ReadAllPlanes(buffer, file);
    }
    if (recordsPosition != 0)
    {
        RTE::FileSystem::SetPosition(file, recordsPosition);
        TypedScalar_Read(buffer, file, BUFFER_PACK_NONE);
    }
    if (packedRecordsPosition != 0)
    {
        // Packed records carry their own pack type; the header's code only tells that
        // they are packed, so a file that records 0 there still reads them as packed.
        RTE::FileSystem::SetPosition(file, packedRecordsPosition);
        TypedScalar_Read(buffer, file,
                         typedScalarPackType != 0 ? static_cast<BufferPackType_t>(typedScalarPackType)
                                                  : BUFFER_PACK_ZLIB);
    }
    if (frameScalesPosition != 0)
    {
        RTE::FileSystem::SetPosition(file, frameScalesPosition);
        TypedScalars_ReadFrameScales(buffer, file);
    }
    if (unicodeScalesPosition != 0)
    {
        RTE::FileSystem::SetPosition(file, unicodeScalesPosition);
        TypedScalars_ReadUnicodeScales(buffer, file);
    }
}

namespace
{
//! The component names of frame 0 as the reader makes it from a file of this format
//! without plane table: the frame's own components (with "TS:Peak ratio" for formats
//! with peak ratio), then "MASK" when the file has masks.
std::vector<std::pair<std::string, E_DataType>> componentsOfReadFrame(BufferFormat_t format, bool masks)
{
    IM7Format::Header header;
    header.bufferFormat = static_cast<std::int16_t>(format);
    header.vectorGrid = 1;
    const std::unique_ptr<I_Buffer> prototype(CreateBuffer());
    I_Frame* frame = IM7Format::createFrameOfFile(prototype.get(), header, 1, 1, 1);
    if (masks)
        frame->CreateMask();
    std::vector<std::pair<std::string, E_DataType>> components;
    for (int c = 0; c < frame->GetComponentCount(); ++c)
        components.emplace_back(frame->GetComponentName(c), frame->GetComponentType(c));
    return components;
}

//! The type a frame-bound record of a component of this type is read as: unsigned char
//! and unsigned int are stored as unsigned short.
E_DataType storedType(E_DataType type)
{
    return type == DT_BYTE || type == DT_UINT32 ? DT_WORD : type;
}

//! For each of frame 0's typed-scalar `indices`, the index the component gets in the
//! frames the reader makes: it lists the frame's own components and "MASK", then adds
//! each record's component unless one of that name and type exists (one of another type
//! is replaced and moves to the end).
std::vector<unsigned int> indicesAfterReading(const I_Buffer* buffer, BufferFormat_t format, bool masks,
                                              bool enabledFlags, const std::vector<unsigned int>& indices)
{
    std::vector<std::pair<std::string, E_DataType>> components = componentsOfReadFrame(format, masks);
    const I_Frame* first = buffer->GetFrame(0);
    auto readName = [](const std::string& name) { return name.starts_with("TS:") ? name : "TS:" + name; };
    for (const std::string& name : IM7MasksTypedScalars::TypedScalarRecordNames(buffer, enabledFlags))
    {
        const std::string component = readName(name);
        const E_DataType type = storedType(first->GetComponentType(first->GetComponentIndex(name)));
        const auto found = std::find_if(components.begin(), components.end(),
                                        [&](const auto& entry) { return entry.first == component; });
        if (found != components.end() && found->second == type)
            continue;
        if (found != components.end())
            components.erase(found);
        components.emplace_back(component, type);
    }
    std::vector<unsigned int> result;
    for (unsigned int c : indices)
    {
        const std::string component = readName(first->GetComponentName(static_cast<int>(c)));
        const auto found = std::find_if(components.begin(), components.end(),
                                        [&](const auto& entry) { return entry.first == component; });
        result.push_back(static_cast<unsigned int>(found - components.begin()));
    }
    return result;
}
} // namespace

void WriteTypedScalars(const I_Buffer* buffer, unsigned int frameCount, FILE* file, BufferFormat_t format,
                       bool planeTable, bool masks, int dataPackType, int recordPackType, bool enabledFlags,
                       IM7Format::OffsetTable& table)
{
    using namespace IM7MasksTypedScalars;
    if (!HasTypedScalars(buffer) && !enabledFlags)
        return;
    const auto packType = static_cast<BufferPackType_t>(recordPackType);
    if (planeTable)
    {
        table.typedScalarPlanes = TypedScalar_WriteAllPlanes(buffer, frameCount, file, packType);
        // The plane section holds only frame-bound typed scalars: the global ones follow
        // in a record section, which the reader reads in either mode.
        const bool packed = dataPackType != BUFFER_PACK_NONE;
        const std::uint64_t position = RTE::FileSystem::GetPosition(file);
        if (TypedScalar_WriteGlobals(buffer, frameCount, file, packed ? packType : BUFFER_PACK_NONE))
            (packed ? table.packedTypedScalars : table.typedScalars) = position;
    }
    else if (dataPackType == BUFFER_PACK_NONE)
    {
        table.typedScalars = RTE::FileSystem::GetPosition(file);
        TypedScalar_Write(buffer, frameCount, file, BUFFER_PACK_NONE, enabledFlags);
    }
    else
    {
        table.packedTypedScalars = RTE::FileSystem::GetPosition(file);
        TypedScalar_Write(buffer, frameCount, file, packType, enabledFlags);
    }
    // The scale sections name components by the index the reader gives them. Plane
    // records carry each frame's scale, but only as Latin-1 text: units and descriptions
    // beyond it need the Unicode-scale section in either mode.
    if (const std::vector<unsigned int> indices = TypedScalarsWithDifferentFrameScales(buffer);
        !planeTable && !indices.empty())
    {
        table.typedScalarFrameScales = RTE::FileSystem::GetPosition(file);
        TypedScalars_WriteFrameScales(buffer, frameCount, file, indices,
                                      indicesAfterReading(buffer, format, masks, enabledFlags, indices));
    }
    if (const std::vector<unsigned int> indices = TypedScalarsWithUnicodeScales(buffer); !indices.empty())
    {
        table.typedScalarUnicodeScales = RTE::FileSystem::GetPosition(file);
        TypedScalars_WriteUnicodeScales(buffer, frameCount, file, indices,
                                        indicesAfterReading(buffer, format, masks, enabledFlags, indices));
    }
}
} // namespace BufferApi::IM7Sections
