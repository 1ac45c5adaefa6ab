#include "Core/Sets/ReaderWriter/AttributeStreamSalvage.h"

#include "Core/Sets/ReaderWriter/AttributeReaderWriterShared.h"
#include "Core/Sets/RegularFile.h"

#include "Core/Common/SafeFileWriter.h"

#include <QFile>

#include <array>
#include <vector>

namespace SetApi::Private
{
namespace
{
//! Whether a head read from the file can start a well-formed item.
bool isWellFormed(const AttributeItem& head)
{
    switch (head.type)
    {
    case AttributeItem::Text:
    case AttributeItem::WordArray:
    case AttributeItem::IntArray:
    case AttributeItem::FloatArray:
    case AttributeItem::DoubleArray:
        return head.nameLength != 0;
    case AttributeItem::EndOfImage:
    case AttributeItem::EndOfStream:
        return head.nameLength == 0 && head.dataLength == 0;
    default:
        return false;
    }
}

//! The offsets behind every complete separator, found by walking the items from the end
//! of the header. Nothing is allocated from a length read from the file: each item is
//! skipped after its lengths were checked against the bytes that remain.
std::vector<std::uint64_t> separatorEnds(QFile& file)
{
    std::vector<std::uint64_t> ends;
    const std::int64_t size = file.size();
    std::int64_t position = AttributeHeaderSize;
    for (;;)
    {
        const std::int64_t headSize = static_cast<std::int64_t>(sizeof(AttributeItem));
        if (size - position < headSize || !file.seek(position))
            return ends;
        AttributeItem head;
        if (file.read(reinterpret_cast<char*>(&head), headSize) != headSize || !isWellFormed(head))
            return ends;
        if (head.type == AttributeItem::EndOfStream)
            return ends;
        position += headSize;
        if (head.type == AttributeItem::EndOfImage)
        {
            ends.push_back(static_cast<std::uint64_t>(position));
            continue;
        }
        const std::int64_t body = static_cast<std::int64_t>(head.nameLength) + head.dataLength;
        if (body > size - position)
            return ends;
        position += body;
    }
}
} // namespace

std::optional<std::uint32_t> SalvageAttributeStream(const QString& pathPrefix)
{
    const QString path = pathPrefix + QStringLiteral(".attr");
    QFile file(path);
    if (!openRegularFile(file) || file.size() < AttributeHeaderSize)
        return std::nullopt;
    std::uint32_t version = 0;
    if (file.read(reinterpret_cast<char*>(&version), sizeof(version)) != sizeof(version) || version != 1)
        return std::nullopt;

    const std::vector<std::uint64_t> ends = separatorEnds(file);
    // One table entry per separator plus the first: the count has to fit its 32 bits.
    if (ends.empty() || ends.size() >= 0xFFFFFFFFu)
        return std::nullopt;

    RTE::SafeFileWriter writer(path);
    writer.open();
    // The kept part is copied as it lies: header and every item up to the last separator.
    const std::int64_t keep = static_cast<std::int64_t>(ends.back());
    if (!file.seek(0))
        return std::nullopt;
    std::array<char, 64 * 1024> chunk{};
    for (std::int64_t copied = 0; copied < keep;)
    {
        const std::int64_t wanted = std::min<std::int64_t>(keep - copied, static_cast<std::int64_t>(chunk.size()));
        const qint64 got = file.read(chunk.data(), wanted);
        if (got != wanted)
            return std::nullopt; // the writer discards the file beside the target
        writer.write(chunk.data(), got);
        copied += got;
    }

    const AttributeItem closing;
    writer.write(&closing, sizeof(closing));
    std::vector<std::uint64_t> table;
    table.reserve(ends.size() + 1);
    table.push_back(static_cast<std::uint64_t>(AttributeHeaderSize));
    table.insert(table.end(), ends.begin(), ends.end());
    writer.write(table.data(), static_cast<qint64>(table.size() * sizeof(std::uint64_t)));
    const auto count = static_cast<std::uint32_t>(table.size());
    writer.write(&count, sizeof(count));
    file.close();
    writer.commit();
    return static_cast<std::uint32_t>(ends.size());
}
} // namespace SetApi::Private
