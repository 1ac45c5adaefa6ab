// Feeds stream-set index documents to the index loader. A document must load or throw an
// RTE exception; what loaded must save (or throw RTE::FileWriteError) and load again with
// the same entries. Any other exception, a crash, a hang or a sanitizer report is a
// finding.

#include "Core/Sets/StreamSetIndex.h"

#include "Core/Common/Exception.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace
{
std::optional<SetApi::StreamSetIndex> load(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try
    {
        return SetApi::StreamSetIndex::load(buffer);
    }
    catch (const RTE::Exception&)
    {
        return std::nullopt;
    }
}

bool sameEntries(const SetApi::ReaderInfo& a, const SetApi::ReaderInfo& b)
{
    // Bounds of a purpose that is not associated to frames are not stored.
    return a.name() == b.name() && a.type() == b.type() && a.filePrefix() == b.filePrefix() &&
           a.formatDescription() == b.formatDescription() &&
           a.purpose().isAssociatedToFrames() == b.purpose().isAssociatedToFrames() &&
           a.purpose().isAssociatedToEntireImage() == b.purpose().isAssociatedToEntireImage() &&
           a.purpose().isAssociatedToAllImages() == b.purpose().isAssociatedToAllImages();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<SetApi::StreamSetIndex> index =
        load(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!index)
        return 0;

    QByteArray saved;
    {
        QBuffer buffer(&saved);
        buffer.open(QIODevice::WriteOnly);
        try
        {
            index->save(buffer);
        }
        catch (const RTE::FileWriteError&)
        {
            return 0;
        }
    }
    const std::optional<SetApi::StreamSetIndex> again = load(saved);
    if (!again || again->size() != index->size() || again->transformers().size() != index->transformers().size() ||
        again->version() != index->version() || again->hasBeenRepaired() != index->hasBeenRepaired() ||
        again->repairDetails() != index->repairDetails())
        __builtin_trap();
    for (std::size_t i = 0; i < index->size(); ++i)
        if (!sameEntries(again->readerAt(i), index->readerAt(i)))
            __builtin_trap();
    return 0;
}
