/*
 * Reads and writes the header and the frame entries of a stream's table file "<prefix>-0.ims", and
 * shortens that table. The functions taking an open file work at its current position, so the
 * header comes first and the entries follow one by one. The functions taking a prefix load the
 * whole table into memory instead, and both cutting functions share one helper that replaces the
 * file. Frame data itself is neither read nor changed here.
 */
#include "Core/Sets/ReaderWriter/ImsFormat.h"

#include "Core/Sets/ReaderWriter/StreamRecords.h"
#include "Core/Sets/RegularFile.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SafeFileWriter.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace SetApi
{
using namespace Private::Ims;

unsigned int imsHeaderSize()
{
    return static_cast<unsigned int>(HeaderSize);
}

unsigned int imsTocEntrySize()
{
    return static_cast<unsigned int>(EntrySize);
}

bool WriteImageHeaderToOpenedFile(QFile& file, const ImageHeader& header, const ImageHeaderV2& headerV2)
{
    RTE_VERIFY(file.isOpen(), QStringLiteral("file is not opened"));
    RTE_VERIFY(file.isWritable(), QStringLiteral("Cannot write to file"));

    // Zeroed first, so a codec name shorter than its field is followed by zeros.
    std::array<unsigned char, FieldsSize> fields{};
    // The newer version number is written only if one of the additional fields is in use;
    // otherwise the file stays readable for code that knows just the first version.
    const bool hasV2 = headerV2.frameDepth != 0 || headerV2.dataType != 0;
    storeU32(fields.data() + VersionOffset, hasV2 ? Version2 : Version1);
    storeU32(fields.data() + ImageCountOffset, header.imageCount);
    storeU32(fields.data() + FramesPerImageOffset, header.framesPerImage);
    storeU32(fields.data() + WidthOffset, header.width);
    storeU32(fields.data() + HeightOffset, header.height);
    storeU32(fields.data() + BitsPerPixelOffset, header.bitsPerPixel);
    // Cut to the field's size. A name filling the field completely has no terminating zero, which
    // is why the reader limits its length search to the field.
    const QByteArray name = header.compressorName.toLatin1().left(static_cast<qsizetype>(CompressorNameSize));
    std::memcpy(fields.data() + CompressorNameOffset, name.constData(), static_cast<std::size_t>(name.size()));
    storeU32(fields.data() + FrameDepthOffset, headerV2.frameDepth);
    storeU32(fields.data() + DataTypeOffset, headerV2.dataType);

    const qint64 start = file.pos();
    if (file.write(reinterpret_cast<const char*>(fields.data()), FieldsSize) != static_cast<qint64>(FieldsSize))
        return false;
    // Fills up to the absolute offset HeaderSize, where the reader expects the first entry, so the
    // header belongs at the start of the file.
    const qint64 padding = static_cast<qint64>(HeaderSize) - (start + static_cast<qint64>(FieldsSize));
    if (padding > 0)
    {
        const QByteArray zeros(padding, '\0');
        if (file.write(zeros) != padding)
            return false;
    }
    return file.error() == QFileDevice::NoError;
}

// Returns 0 on success, 1 for an unknown version and 2 for a file that is too short or cannot be
// read. After result 2 the output structures may already be filled, so the result has to be
// checked before they are used.
int ReadImageHeaderFromOpenedFile(ImageHeader& header, ImageHeaderV2& headerV2, QFile& file)
{
    std::array<unsigned char, FieldsSize> fields{};
    const qint64 got = file.read(reinterpret_cast<char*>(fields.data()), FieldsSize);
    // Only the version has to be present at this point; fields behind a short read stay zero. A
    // read error gives -1 and ends here too.
    if (got < 4)
        return 2;
    const std::uint32_t version = loadU32(fields.data() + VersionOffset);
    if (version != Version1 && version != Version2 && version != Version3)
        return 1;

    header.imageCount = loadU32(fields.data() + ImageCountOffset);
    header.framesPerImage = loadU32(fields.data() + FramesPerImageOffset);
    header.width = loadU32(fields.data() + WidthOffset);
    header.height = loadU32(fields.data() + HeightOffset);
    header.bitsPerPixel = loadU32(fields.data() + BitsPerPixelOffset);
    const char* name = reinterpret_cast<const char*>(fields.data() + CompressorNameOffset);
    header.compressorName = QString::fromLatin1(name, static_cast<qsizetype>(qstrnlen(name, CompressorNameSize)));
    headerV2.frameDepth = loadU32(fields.data() + FrameDepthOffset);
    headerV2.dataType = loadU32(fields.data() + DataTypeOffset);

    // The complete header area must exist. On success the file stands at the first entry, ready
    // for reading the table.
    if (file.size() < static_cast<qint64>(HeaderSize) || !file.seek(static_cast<qint64>(HeaderSize)))
        return 2;
    return 0;
}

int ReadImageHeaderFromOpenedFile(ImageHeader& header, QFile& file)
{
    ImageHeaderV2 scratch;
    const int result = ReadImageHeaderFromOpenedFile(header, scratch, file);
    // The caller has no way to receive the additional fields, so a header using them is reported
    // like an unknown version instead of being silently misread.
    if (result == 0 && (scratch.frameDepth != 0 || scratch.dataType != 0))
        return 1;
    return result;
}

bool WriteFrameDescriptorToOpenedFile(const FrameDescriptor& descriptor, QFile& file)
{
    std::array<unsigned char, EntrySize> bytes{};
    packEntry(descriptor, bytes.data());
    if (file.write(reinterpret_cast<const char*>(bytes.data()), EntrySize) != static_cast<qint64>(EntrySize))
        return false;
    return file.error() == QFileDevice::NoError;
}

// A short read passes just the bytes received on to unpackEntry(). At the end of the file this
// returns true as well, so the caller has to know how many entries to read.
bool ReadFrameDescriptorFromOpenedFile(FrameDescriptor& descriptor, QFile& file)
{
    std::array<unsigned char, EntrySize> bytes{};
    const qint64 got = file.read(reinterpret_cast<char*>(bytes.data()), EntrySize);
    if (got < 0)
        return false;
    unpackEntry(bytes.data(), static_cast<std::size_t>(got), descriptor);
    return file.error() == QFileDevice::NoError;
}

std::vector<FrameDescriptor> ImsTableEntries(const char* bytes, std::size_t size)
{
    const std::size_t tableBytes = storedEntryBytes(bytes, size);
    // Rounded up, so a table ending in the middle of an entry still yields that last one: two full
    // entries and one more byte give three, and the last is unpacked from the single byte.
    std::vector<FrameDescriptor> entries((tableBytes + EntrySize - 1) / EntrySize);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < entries.size(); ++i)
        unpackEntry(data + i * EntrySize, std::min(EntrySize, tableBytes - i * EntrySize), entries[i]);
    return entries;
}

// The result is sorted and free of duplicates. It is empty both for a table that cannot be read
// and for one without frames.
std::vector<std::uint32_t> ImsFrameDataFileNumbers(const QString& prefix)
{
    QFile toc(QStringLiteral("%1-0.ims").arg(prefix));
    if (!openRegularFile(toc))
        return {};
    ImageHeader header;
    ImageHeaderV2 headerV2;
    if (ReadImageHeaderFromOpenedFile(header, headerV2, toc) != 0)
        return {};
    const QByteArray table = toc.readAll();
    if (toc.error() != QFileDevice::NoError)
        return {};
    std::vector<std::uint32_t> numbers;
    for (const FrameDescriptor& entry : ImsTableEntries(table.constData(), static_cast<std::size_t>(table.size())))
        if (entry.fileIndex != 0 && (numbers.empty() || numbers.back() != entry.fileIndex))
            numbers.push_back(entry.fileIndex);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

namespace
{
//! Cuts the table of the prefix to its first `images` images (all of them without a number)
//! and drops the room a writer kept behind its entries; see CutImsStream.
bool cutImsTable(const QString& prefix, std::optional<std::uint32_t> images)
{
    const QString tocName = QStringLiteral("%1-0.ims").arg(prefix);
    QFile toc(tocName);
    if (!openRegularFile(toc))
        return false;
    ImageHeader header;
    ImageHeaderV2 headerV2;
    // Reading the header moved the file to the first entry; the rewritten table needs the header
    // bytes too.
    if (ReadImageHeaderFromOpenedFile(header, headerV2, toc) != 0 || !toc.seek(0))
        return false;
    QByteArray table = toc.readAll();
    toc.close();
    // Also keeps the subtraction of HeaderSize below from wrapping around.
    if (table.size() < static_cast<qsizetype>(HeaderSize))
        return false;
    // Room for entries that never came is no part of the table.
    std::uint64_t keep = HeaderSize + storedEntryBytes(table.constData() + HeaderSize,
                                                       static_cast<std::size_t>(table.size()) - HeaderSize);
    bool countAbove = false;
    if (images)
    {
        // A header without frames per image, or with so many that the entries kept would
        // not fit in any table, is damaged: it decides nothing about what to cut.
        const std::uint64_t entriesKept = static_cast<std::uint64_t>(*images) * header.framesPerImage;
        if (header.framesPerImage == 0 || entriesKept > (std::numeric_limits<std::uint64_t>::max() - HeaderSize) /
                                                            static_cast<std::uint64_t>(EntrySize))
            return false;
        keep = std::min(keep, HeaderSize + entriesKept * static_cast<std::uint64_t>(EntrySize));
        countAbove = header.imageCount > *images;
    }
    const bool longer = static_cast<std::uint64_t>(table.size()) > keep;
    // Nothing to change, so the file is not rewritten. False therefore does not tell an unreadable
    // table from one that is already short enough.
    if (!longer && !countAbove)
        return false;
    if (longer)
        table.truncate(static_cast<qsizetype>(keep));
    // The count is only ever lowered; a header naming fewer images than requested stays as it is.
    if (countAbove)
        storeU32(reinterpret_cast<unsigned char*>(table.data()) + ImageCountOffset, *images);
    RTE::writeFileSafely(tocName, table);
    return true;
}
} // namespace

// With 0 images just the header remains. Frame-data files are left alone, even those no longer
// named by any entry.
bool CutImsStream(const QString& prefix, std::uint32_t images)
{
    return cutImsTable(prefix, images);
}

// Without a number of images the header's image count is not touched.
bool CutImsTableRoom(const QString& prefix)
{
    return cutImsTable(prefix, std::nullopt);
}

// One "key=value" pair per line, with no line break after the last. The single arg() call keeps a
// "%" sequence in the codec name from being replaced by a later value.
QString toString(const ImageWritingStrategy& strategy)
{
    return QStringLiteral("maxChunkSize=%1\nunbuffered=%2\nmaxParallelWrites=%3\nvolumeSectorSize=%4\n"
                          "compressionName=%5\ncompressionLevel=%6\ncompressionThreads=%7")
        .arg(QString::number(strategy.m_maxChunkSize), QString::number(strategy.m_unbuffered ? 1 : 0),
             QString::number(strategy.m_maxParallelWrites), QString::number(strategy.m_volumeSectorSize),
             strategy.m_compressionName, QString::number(strategy.m_compressionLevel),
             QString::number(strategy.m_compressionThreads));
}
} // namespace SetApi
