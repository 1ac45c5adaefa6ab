// The vector-buffer step of the data-object writer: the frames of a vector buffer as one
// data block written frame by frame, or plane-wise with a plane record in front of every
// block, then the attribute block, masks, the enabled flags and scalar fields as typed
// scalars, and the section table.

#include "Core/Sets/DataObjectSerialization/StoreBufferLibFile.h"

#include "Buffer2File.IM7/Container/FileWriter.h"
#include "Buffer2File.IM7/Container/FormatTable.h"
#include "Buffer2File.IM7/Container/Records.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"
#include "Core/Sets/DataObjectSerialization/StoreBlocks.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace SetApi
{
namespace
{
using DataObjects::tVectorComponent;
using DataObjects::VectorField;
using DataObjects::VectorVolume;
using IM7Container::VectorPlaneLayout;

//! The planes of one grid point in the data block: the choice block when there is more
//! than one choice, then U and V (and W) of every choice. Vector buffers have no peak
//! ratio; it travels as a typed scalar.
VectorPlaneLayout planeLayoutOf(unsigned int choices, bool threeComponents)
{
    VectorPlaneLayout layout;
    layout.choices = static_cast<int>(choices);
    layout.componentsPerChoice = threeComponents ? 3 : 2;
    layout.selector = choices > 1;
    layout.peakRatio = false;
    return layout;
}

//! Whether every frame has frame 0's choices and components, which the layout of the
//! file holds for all of them.
bool sameStructure(const DataObjects::VectorBuffer& buffer)
{
    const VectorVolume& first = buffer.getFrame(0);
    for (unsigned int f = 1; f < buffer.getFrameCount(); ++f)
    {
        const VectorVolume& frame = buffer.getFrame(f);
        for (unsigned int z = 0; z < frame.GetDepth(); ++z)
            if (frame.getPlane(z).GetChoicesCount() != first.GetChoicesCount() ||
                frame.getPlane(z).HasVz() != first.HasVz())
                return false;
    }
    return true;
}

//! Writes the planes of one frame into `target` in block order: block b, plane p at
//! (b × Z + p) × X × Y values.
void assembleFrame(const VectorVolume& frame, const VectorPlaneLayout& layout, float* target)
{
    const unsigned int depth = frame.GetDepth();
    const std::size_t points = std::size_t(frame.GetWidth()) * frame.GetHeight();
    const auto plane = [&](int block, unsigned int z) { return target + (std::size_t(block) * depth + z) * points; };
    for (unsigned int z = 0; z < depth; ++z)
    {
        const VectorField& field = frame.getPlane(z);
        if (layout.selector)
        {
            // A disabled point has no active choice: 0; an enabled one its choice + 1.
            const auto* enabled = reinterpret_cast<const unsigned char*>(field.GetEnabledRawPointer());
            const int* active = field.GetActiveChoiceRawPointer();
            float* selector = plane(layout.selectorPlane(), z);
            for (std::size_t i = 0; i < points; ++i)
                selector[i] = enabled[i] != 0 ? float(active[i]) + 1.0f : 0.0f;
        }
        for (int c = 0; c < layout.choices; ++c)
            for (int k = 0; k < layout.componentsPerChoice; ++k)
                std::memcpy(plane(layout.uPlane(c) + k, z),
                            field.GetRawPointer(static_cast<tVectorComponent>(k), static_cast<unsigned int>(c)),
                            points * sizeof(float));
    }
}

//! One block of a plane-wise vector file: its plane record and its data.
struct PlaneBlock
{
    IM7Container::PlaneRecord record;
    const void* data;
    std::uint64_t elementBytes;
};

//! Block i of the R' blocks of a plane: the active choices (more than one choice), the
//! components of every choice ("U0", "V0", ...), the enabled flags last.
PlaneBlock planeBlock(const VectorField& field, const VectorPlaneLayout& layout, int i, int blocks)
{
    if (i == 0 && layout.selector)
        return {{static_cast<std::int16_t>(BufferApi::DT_INT32), "ACTIVE_CHOICE"},
                field.GetActiveChoiceRawPointer(),
                sizeof(int)};
    if (i == blocks - 1)
        return {{static_cast<std::int16_t>(BufferApi::DT_BYTE), "ENABLED"}, field.GetEnabledRawPointer(), 1};
    const int j = i - (layout.selector ? 1 : 0);
    const int component = j % layout.componentsPerChoice;
    const int choice = j / layout.componentsPerChoice;
    std::string name(1, "UVW"[component]);
    name += std::to_string(choice);
    return {{static_cast<std::int16_t>(BufferApi::DT_FLOAT), std::move(name)},
            field.GetRawPointer(static_cast<tVectorComponent>(component), static_cast<unsigned int>(choice)),
            sizeof(float)};
}
} // namespace

bool StoreBufferLibFile::storeVectorBuffer(const DataObjects::VectorBuffer& buffer)
{
    // A buffer whose volumes were moved out has no frames and no vector data.
    const unsigned int frames = buffer.getFrameCount();
    if (frames == 0 || buffer.getFrame(0).GetWidth() == 0 || buffer.getFrame(0).GetHeight() == 0 ||
        buffer.getFrame(0).GetDepth() == 0)
    {
        setError(QStringLiteral("Can't store a frame without vector data."), false);
        return false;
    }
    const VectorVolume& first = buffer.getFrame(0);
    const Math::Size3T<unsigned int> size(first.GetWidth(), first.GetHeight(), first.GetDepth());
    std::vector<Math::Size3T<unsigned int>> frameSizes;
    frameSizes.reserve(frames);
    for (unsigned int f = 0; f < frames; ++f)
    {
        const VectorVolume& frame = buffer.getFrame(f);
        frameSizes.emplace_back(frame.GetWidth(), frame.GetHeight(), frame.GetDepth());
        if (frame.GetWidth() != size.width || frame.GetHeight() != size.height || frame.GetDepth() != size.depth)
        {
            setError(QStringLiteral("Can't store a vector field with frames of different size."), false);
            return false;
        }
    }
    // Checked before the first byte: the layout of frame 0 is that of every frame.
    if (!sameStructure(buffer))
    {
        setError(QStringLiteral("Can't store a vector field whose frames differ in choices or components."), false);
        return false;
    }

    const unsigned int choices = first.GetChoicesCount();
    const bool threeComponents = first.HasVz();
    if (!storeHeader(BufferApi::DT_FLOAT, size, frameSizes, false, choices, threeComponents, first.GetGridX(),
                     first.GetGridY(), first.GetGridZ()))
        return headerFailed();

    const VectorPlaneLayout layout = planeLayoutOf(choices, threeComponents);
    const unsigned int sizeX = size.width, sizeY = size.height, sizeZ = size.depth;
    const std::uint64_t points = std::uint64_t(sizeX) * sizeY;
    IM7Container::FileWriter writer(file());
    // A short write is a recorded failure, as for the header and the blocks.
    const auto writeBytes = [this](IM7Container::FileWriter& to, const void* data, std::uint64_t length) {
        try
        {
            to.write(data, length, "Can't write data");
            return true;
        }
        catch (const RTE::Exception&)
        {
            setError(QStringLiteral("Can't write data"), false);
            return false;
        }
    };

    if (m_planeWise)
    {
        const int blocks = layout.planes() + 1;
        std::vector<std::uint64_t> positions(std::size_t(frames) * sizeZ * std::size_t(blocks), 0);
        std::size_t entry = 0;
        for (unsigned int f = 0; f < frames; ++f)
            for (unsigned int z = 0; z < sizeZ; ++z)
            {
                const VectorField& field = buffer.getFrame(f).getPlane(z);
                for (int i = 0; i < blocks; ++i)
                {
                    positions[entry++] = writer.position();
                    const PlaneBlock block = planeBlock(field, layout, i, blocks);
                    unsigned char record[IM7Container::PlaneRecord::Size];
                    block.record.encode(record);
                    if (!writeBytes(writer, record, sizeof record))
                        return false;
                    if (!recorded(PrivateBufferIM7::compressAndWriteData(
                            writer, block.data, block.elementBytes * points, m_effectivePackType, sizeX, false, false)))
                        return false;
                }
            }
        m_sections.planeTable = static_cast<std::int64_t>(writer.position());
        std::string table;
        IM7Container::appendPositionTable(table, positions);
        if (!writeBytes(writer, table.data(), table.size()))
            return false;
    }
    else
    {
        // One frame assembled at a time, streamed into the single block.
        const std::uint64_t frameValues = std::uint64_t(layout.planes()) * sizeZ * points;
        std::vector<float> frameData(frameValues);
        PrivateBufferIM7::WholeBufferBlockWriter block(writer, frameValues * sizeof(float) * frames,
                                                       wholeBufferPackType(), sizeX);
        for (unsigned int f = 0; f < frames; ++f)
        {
            assembleFrame(buffer.getFrame(f), layout, frameData.data());
            if (!block.write(frameData.data(), frameValues * sizeof(float)))
                break;
        }
        if (!recorded(block.finish()))
            return false;
    }

    FrameSections sections(frames);
    for (unsigned int f = 0; f < frames; ++f)
    {
        const VectorVolume& frame = buffer.getFrame(f);
        for (unsigned int z = 0; z < sizeZ; ++z)
        {
            sections.masks[f].push_back(frame.getPlane(z).GetMask().GetRawPointer());
            sections.fields[f].push_back(&frame.getPlane(z).GetScalarFields());
        }
        sections.scales[f].x = frame.GetScaleX();
        sections.scales[f].y = frame.GetScaleY();
        sections.scales[f].z = frame.GetScaleZ();
        sections.scales[f].intensity = frame.GetScaleI();
        sections.attributes[f] = &frame.GetAttributes();
    }

    // One-choice files without plane table keep the enabled flags as the typed scalar "isValid".
    std::vector<unsigned short> validValues;
    IsValidScalarField validFlags;
    if (m_validFlagsAsTypedScalar)
    {
        validValues.resize(std::size_t(frames) * sizeZ * points);
        unsigned short* next = validValues.data();
        for (unsigned int f = 0; f < frames; ++f)
            for (unsigned int z = 0; z < sizeZ; ++z)
            {
                const auto* enabled =
                    reinterpret_cast<const unsigned char*>(buffer.getFrame(f).getPlane(z).GetEnabledRawPointer());
                for (std::uint64_t i = 0; i < points; ++i)
                    *next++ = enabled[i] != 0 ? 1 : 0;
            }
        validFlags = {validValues.data(), sizeX, sizeY, sizeZ, frames};
    }

    // The typed scalars follow U, V (and W) of every choice, the active choice, the
    // enabled flags and the mask.
    unsigned int firstComponent = unsigned(layout.choices * layout.componentsPerChoice) + 2 + (m_storeMasks ? 1 : 0);
    if (choices == 1 || choices == 4)
        firstComponent = IM7Container::firstTypedScalarComponent(
            IM7Container::vectorFormatFor(threeComponents, choices == 4, false), m_storeMasks);
    if (!storeFrameSections(sections, buffer.GetGlobalAttributes(), size, frameSizes, validFlags, firstComponent,
                            sizeZ))
        return false;
    return storeOffsetTable();
}
} // namespace SetApi
