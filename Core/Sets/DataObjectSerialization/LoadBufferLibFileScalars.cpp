// The names and per-frame scales of a buffer file's scalar fields, read while the reader
// is constructed: the extra planes named by the attributes, then the typed scalars of the
// typed-scalar blocks or of the typed-scalar plane table, with the per-frame scales and
// Unicode units of their scale blocks. No data are unpacked.

#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"

#include "Core/Sets/DataObjectSerialization/MasksAndTypedScalars.h"
#include "Core/Sets/DataObjectSerialization/PlaneTables.h"

#include "Buffer2File.IM7/Container/Blocks.h"
#include "Buffer2File.IM7/Container/FileLayout.h"
#include "Buffer2File.IM7/Container/Records.h"
#include "Buffer2File.IM7/Container/SCScale.h"

#include "Core/DataObjects/Attributes.h"

#include "Utils/StringConversion.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace SetApi
{
namespace
{
//! The scalars of a file as the description lists them: names, and per name one scale
//! per frame.
struct ScalarList
{
    std::vector<QString> names;
    std::vector<std::vector<Hn::LinearScale>> scales;

    //! The entry of the name, appended with `frames` copies of the scale when it is new.
    std::size_t add(const QString& name, const Hn::LinearScale& scale, std::size_t frames)
    {
        const auto found = std::find(names.begin(), names.end(), name);
        if (found != names.end())
            return std::size_t(found - names.begin());
        names.push_back(name);
        scales.emplace_back(frames, scale);
        return names.size() - 1;
    }
};

//! Reads a scale block at the file's position: an unsigned 32-bit count, then per entry a
//! component index and one item per frame; `apply(scale, item)` takes each item of an
//! entry whose index names a typed scalar of the list (`entryOf` gives its entry, or −1).
template <typename ReadItem, typename Apply>
void readScaleBlock(IM7Container::FileReader& file, std::size_t frames,
                    const PrivateBufferIM7::TypedScalarNumbering& numbering,
                    const std::vector<std::int64_t>& entryOfPosition, ScalarList& list, ReadItem readItem, Apply apply)
{
    const std::uint32_t count = IM7Container::readSectionCount(file);
    for (std::uint32_t e = 0; e < count; ++e)
    {
        const std::int64_t position = numbering.position(file.value<std::int32_t>(IM7Container::SectionEnds));
        const std::int64_t entry = position >= 0 && std::size_t(position) < entryOfPosition.size()
                                       ? entryOfPosition[std::size_t(position)]
                                       : -1;
        for (std::size_t f = 0; f < frames; ++f)
        {
            const auto item = readItem(file);
            if (entry >= 0)
                apply(list.scales[std::size_t(entry)][f], item);
        }
    }
}
} // namespace

void LoadBufferLibFile::readScalarInformation()
{
    if (!isValid())
        return;
    IM7Container::FileReader& file = fileReader();
    const IM7Container::OffsetTable& table = offsets();
    DataObjects::BufferStructureInformation& structure = m_structureInformation;
    const std::uint64_t frames = structure.frameCount;
    // Every frame of a native file holds at least one element: a frame count beyond what
    // the file's bytes unpack to is no count of this file.
    if (!m_legacyFile && frames > IM7Container::unpackedLimit(m_packType, file.size()))
        IM7_THROW_DAMAGED(file, IM7Container::SizesExceedFile, 20, "header");

    // 1. The extra planes, as long as attributes name them. Image buffers take the names
    // as Latin-1 bytes, RGB image and vector buffers as the attributes' texts.
    ScalarList list;
    const DataObjects::Attributes& global = m_attributes.globalAttributes;
    const bool latin1Names = !m_vectorFile && m_dataType != BufferApi::DT_RGB;
    for (unsigned int i = 0;; ++i)
    {
        const DataObjects::AttributeValue value = global.attributeValue("ComponentName" + std::to_string(i));
        const QString name = latin1Names ? Hn::toQString(value.toStdString()) : value.toString();
        if (name.isEmpty())
            break;
        BufferApi::SCScale scale;
        const std::string scaleText = global.attributeValue("ComponentScale" + std::to_string(i)).toStdString();
        scale.Read(scaleText.c_str());
        list.names.push_back(name);
        list.scales.emplace_back(frames, scale);
    }

    // 2. and 3. The typed scalars: the frame-bound ones, in the order the blocks list
    // them (buffer-global ones make no field of a loaded object and are left out).
    std::vector<IM7Container::TypedScalarOfFile> read;
    std::vector<std::int64_t> entryOfPosition;
    const std::uint64_t before = file.position();
    if (table.typedScalarPlanes == 0)
    {
        std::vector<QString> names;
        std::vector<Hn::LinearScale> scales;
        const auto readBlock = [&](std::uint64_t position, BufferApi::BufferPackType_t packWords) {
            if (position == 0)
                return;
            file.seek(position);
            PrivateBufferIM7::TypedScalar_ReadNamesAndScales(file, packWords, names, scales, &read);
        };
        readBlock(table.typedScalars, BufferApi::BUFFER_PACK_NONE);
        // The records of block B carry their pack type whatever the header's flag says.
        readBlock(table.packedTypedScalars, m_typedScalarPackFlag != 0
                                                ? static_cast<BufferApi::BufferPackType_t>(m_typedScalarPackFlag)
                                                : BufferApi::BUFFER_PACK_ZLIB);
        // One-choice vector files keep their enabled flags in "isValid", which loading turns
        // into the flags of the vectors: no field of that name stays.
        const bool enabledFlags = m_vectorFile && !m_fourChoices && header().validFlagsAsTypedScalar != 0;
        for (std::size_t k = 0; k < read.size(); ++k)
        {
            const bool field = read[k].frameBound && !(enabledFlags && names[k] == QLatin1String("isValid"));
            entryOfPosition.push_back(field ? std::int64_t(list.add(names[k], scales[k], frames)) : -1);
        }
    }
    else
    {
        std::vector<QString> names;
        std::vector<std::vector<Hn::LinearScale>> scales;
        PrivateBufferIM7::TypedScalar_ReadNamesAndScalesFromPlaneTable(
            file, layout(), table.typedScalarPlanes, structure.depth, structure.frameCount, names, scales);
        for (std::size_t k = 0; k < names.size(); ++k)
        {
            read.push_back({Hn::toStdString(names[k]), std::nullopt, true});
            const std::size_t entry = list.add(names[k], Hn::LinearScale(), frames);
            list.scales[entry] = scales[k];
            list.scales[entry].resize(frames);
            entryOfPosition.push_back(std::int64_t(entry));
        }
    }
    file.seek(before);

    // 4. to 6. The scale blocks, when there are scalars to give scales.
    if (!list.names.empty())
    {
        const bool masks = table.mask != 0 || table.packedMask != 0 || table.maskPlaneTable != 0;
        const PrivateBufferIM7::TypedScalarNumbering numbering(IM7Container::bufferFormatOf(header().bufferFormat),
                                                               masks, unsigned(m_extraScalarPlanes), read);
        const char* section = file.section();
        if (table.typedScalarFrameScales != 0)
        {
            file.enter("typed-scalar frame scales");
            file.seek(table.typedScalarFrameScales);
            readScaleBlock(
                file, frames, numbering, entryOfPosition, list,
                [](IM7Container::FileReader& entries) { return IM7Container::readScaleRecord(entries); },
                [](Hn::LinearScale& scale, const BufferApi::SCScale& record) { scale = record; });
        }
        if (table.typedScalarUnicodeScales != 0)
        {
            file.enter("typed-scalar Unicode scales");
            file.seek(table.typedScalarUnicodeScales);
            readScaleBlock(
                file, frames, numbering, entryOfPosition, list,
                [](IM7Container::FileReader& entries) {
                    // Two length fields at least.
                    if (entries.remaining() < 8)
                        IM7_THROW_DAMAGED(entries, IM7Container::SectionEnds);
                    QString unit = PrivateBufferIM7::READ_UNICODE_STRING(entries);
                    QString description = PrivateBufferIM7::READ_UNICODE_STRING(entries);
                    return std::pair(std::move(unit), std::move(description));
                },
                [](Hn::LinearScale& scale, const std::pair<QString, QString>& texts) {
                    scale.setUnit(texts.first);
                    scale.setDescription(texts.second);
                });
        }
        file.enter(section);
        file.seek(before);
    }

    // 7. The scales turned per frame.
    structure.frameScalarScales.assign(frames, std::vector<Hn::LinearScale>());
    for (std::size_t f = 0; f < frames; ++f)
    {
        structure.frameScalarScales[f].reserve(list.names.size());
        for (const std::vector<Hn::LinearScale>& scales : list.scales)
            structure.frameScalarScales[f].push_back(scales[f]);
    }
    structure.scalarNames = std::move(list.names);
}
} // namespace SetApi
