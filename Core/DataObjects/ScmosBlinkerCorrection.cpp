/*
 * Replaces listed pixels of 16-bit frames by the mean of their direct neighbours. The work is
 * prepared as a flat table of groups, each a target index, its neighbour indices and a closing -1,
 * which is built from a sorted point list, handed in ready-made or loaded from a file. The largest
 * index is kept beside the table, so one comparison with the frame size guards the whole walk;
 * table and largest index must be replaced together. Tables are read through pointers to const and
 * can be shared between clones.
 */
#include "Core/DataObjects/ScmosBlinkerCorrection.h"

#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/FolderListing.h"
#include "Core/Common/SafeFileWriter.h"
#include "Core/DataObjects/BlinkerTableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

// Orders points row by row and by x within a row, so (5, 1) comes before (0, 2). The neighbour
// lookups below rely on this order.
bool operator<(const QPoint& a, const QPoint& b)
{
    return a.y() < b.y() || (a.y() == b.y() && a.x() < b.x());
}

namespace DataObjects
{
namespace
{
// Initialising this constant is what performs the registration; its value is not read afterwards.
[[maybe_unused]] const int registered = frameTransformers().registerTransformer<ScmosBlinkerCorrection>();

// store() and load() both build the name here, so they agree on it: the prefix "run" gives
// "run-scmos-2.dat".
QString blinkerFileName(const QString& prefix)
{
    return QStringLiteral("%1-scmos-2.dat").arg(prefix);
}

QString asString(const QSize& size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

QString asString(const QPoint& point)
{
    return QStringLiteral("(%1, %2)").arg(point.x()).arg(point.y());
}

[[noreturn]] void throwInvalid(const QString& text)
{
    RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Lumetra sCMOS correction 2: ") + text);
}

//! The largest entry, or -1 for a table without pixel indices; the index of the first
//! entry below -1 in `bad` (the table's size when there is none).
int largestEntry(const ScmosBlinkerCorrection::Table& table, std::size_t& bad)
{
    int largest = -1;
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        // An index below -1 would point in front of the frame's first pixel. Callers detect this
        // by comparing `bad` with the table's size, and do not use the largest entry in that case.
        if (table[i] < -1)
        {
            bad = i;
            return largest;
        }
        largest = std::max(largest, table[i]);
    }
    bad = table.size();
    return largest;
}

//! Reads exactly `size` bytes unless the device ends or fails first; the bytes read.
qint64 readFully(QIODevice& device, char* data, qint64 size)
{
    qint64 total = 0;
    while (total < size)
    {
        // A device may return fewer bytes than asked for, so reading goes on until the block is
        // full; 0 or a negative result ends it, and the caller compares the total.
        const qint64 got = device.read(data + total, size - total);
        if (got <= 0)
            break;
        total += got;
    }
    return total;
}
} // namespace

// BlinkerCollection ---------------------------------------------------------------------

BlinkerCollection::BlinkerCollection() : m_points(std::make_shared<Points>()) {}

// The points stay shared with the caller's pointer, so append() adds to the caller's list as well.
BlinkerCollection::BlinkerCollection(std::shared_ptr<Points> points) : m_points(RTE_NOT_NULL(std::move(points))) {}

// Only the sign is tested here. The order of the points and the upper bounds are tested when a
// ScmosBlinkerCorrection is built from the collection.
void BlinkerCollection::append(int x, int y)
{
    if (x < 0 || y < 0)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Coordinates for blinker collection must not be negative"));
    m_points->emplace_back(x, y);
}

QPoint BlinkerCollection::last() const
{
    if (m_points->empty())
        RTE_THROW(RTE::InvalidRequest, QStringLiteral("Blinker collection is empty"));
    return m_points->back();
}

// Walks backwards from the entry before `index` and needs sorted points: once a row above the
// wanted one appears, the point cannot follow. Looking for (4, 1) passes entries of rows 2 and 1
// and gives up at the first one in row 0. An index past the end is cut to the size, so the walk
// starts at the last point.
bool BlinkerCollection::findTopNeighbor(unsigned long index, const QPoint& point) const
{
    const Points& points = *m_points;
    for (std::size_t i = std::min<std::size_t>(index, points.size()); i-- > 0;)
    {
        if (points[i] == point)
            return true;
        if (points[i].y() < point.y())
            return false;
    }
    return false;
}

// The mirror of findTopNeighbor: walks forwards from the entry after `index` and stops at the
// first row below the wanted one.
bool BlinkerCollection::findBottomNeighbor(unsigned long index, const QPoint& point) const
{
    const Points& points = *m_points;
    for (std::size_t i = std::size_t(index) + 1; i < points.size(); ++i)
    {
        if (points[i] == point)
            return true;
        if (points[i].y() > point.y())
            return false;
    }
    return false;
}

// ScmosBlinkerCorrection ------------------------------------------------------------------

ScmosBlinkerCorrection::ScmosBlinkerCorrection() : m_offsets(std::make_shared<const Table>()) {}

// Keeps the caller's table without copying it. The largest entry is determined only once, here, so
// the table must not be changed through the caller's pointer afterwards.
ScmosBlinkerCorrection::ScmosBlinkerCorrection(std::shared_ptr<Table> offsets)
    : m_offsets(RTE_NOT_NULL(std::move(offsets)))
{
    std::size_t bad = 0;
    m_largest = largestEntry(*m_offsets, bad);
    if (bad != m_offsets->size())
        throwInvalid(QStringLiteral("Invalid table entry %1 at index %2").arg((*m_offsets)[bad]).arg(bad));
}

// Takes the pair as given, without scanning the table; clone() passes values that already belong
// together.
ScmosBlinkerCorrection::ScmosBlinkerCorrection(std::shared_ptr<const Table> offsets, int largest)
    : m_offsets(std::move(offsets)), m_largest(largest)
{
}

ScmosBlinkerCorrection::ScmosBlinkerCorrection(const BlinkerCollection& blinkers, const QSize& frameSize)
{
    const int width = frameSize.width();
    const int height = frameSize.height();
    // From 2 x 2 upwards even a corner pixel has two neighbours inside the frame, the least that
    // cacheCorrectionOffsets accepts.
    if (width < 2 || height < 2)
        throwInvalid(QStringLiteral("Frame dimension too small: %1").arg(asString(frameSize)));
    // Pixel indices are stored as int32.
    if (std::int64_t(width) * height > std::numeric_limits<int>::max())
        throwInvalid(QStringLiteral("Frame dimension too large: %1").arg(asString(frameSize)));
    for (std::size_t i = 0; i < blinkers.size(); ++i)
    {
        const QPoint& point = blinkers[i];
        if (point.x() < 0 || point.x() >= width || point.y() < 0 || point.y() >= height)
            throwInvalid(QStringLiteral("%1 exceeds frameSize: %2 is not in %3 frame")
                             .arg(i + 1 == blinkers.size() ? QStringLiteral("Last point") : QStringLiteral("Point"),
                                  asString(point), asString(frameSize)));
        // The comparison is strict, so a repeated point is refused as well as one out of order.
        if (i > 0 && !(blinkers[i - 1] < point))
            throwInvalid(QStringLiteral("Points are not in ascending order at %1").arg(asString(point)));
    }
    cacheCorrectionOffsets(blinkers, frameSize);
}

ScmosBlinkerCorrection::~ScmosBlinkerCorrection() = default;

// Needs sorted points that lie inside the frame, as the constructor has checked. In a 4 x 3 frame
// the points (1, 1) and (2, 1) have the indices 5 and 6 and give the groups 5, 4, 1, 9, -1 and 6,
// 7, 2, 10, -1, with 10 as the largest entry. Neither target lists the other, because a blinker is
// not used as a neighbour.
void ScmosBlinkerCorrection::cacheCorrectionOffsets(const BlinkerCollection& blinkers, const QSize& frameSize)
{
    const int width = frameSize.width();
    const int height = frameSize.height();
    const std::size_t count = blinkers.size();
    auto table = std::make_shared<Table>();
    int largest = -1;
    int neighbours[4];
    for (std::size_t i = 0; i < count; ++i)
    {
        const QPoint& p = blinkers[i];
        const int x = p.x();
        const int y = p.y();
        // This cannot overflow, because the constructor limits width times height to the range of
        // int.
        const int index = y * width + x;
        int found = 0;
        // In sorted order the left neighbour can only be the entry directly before, and the right
        // one only the entry directly after, so one comparison each is enough.
        if (x >= 1 && (i == 0 || blinkers[i - 1] != QPoint(x - 1, y)))
            neighbours[found++] = index - 1;
        if (x + 1 < width && (i + 1 == count || blinkers[i + 1] != QPoint(x + 1, y)))
            neighbours[found++] = index + 1;
        // Other points of the two rows may lie between a point and the one above or below it, so
        // these two directions need a search.
        if (y > 0 && (i == 0 || !blinkers.findTopNeighbor(i, QPoint(x, y - 1))))
            neighbours[found++] = index - width;
        if (y + 1 < height && (i + 1 == count || !blinkers.findBottomNeighbor(i, QPoint(x, y + 1))))
            neighbours[found++] = index + width;
        // A point with fewer than two usable neighbours gets no group and keeps its measured
        // value, for example (0, 0) when (1, 0) is listed too.
        if (found < 2)
            continue;
        table->push_back(index);
        table->insert(table->end(), neighbours, neighbours + found);
        table->push_back(-1);
        // Neighbours count as well, since the pixel below has a higher index than the target
        // itself.
        largest = std::max({largest, index, *std::max_element(neighbours, neighbours + found)});
    }
    m_offsets = std::move(table);
    m_largest = largest;
}

QSize ScmosBlinkerCorrection::transformed(const QSize& size) const
{
    return size;
}

// The product is formed in 64 bits because a frame's pixel count may exceed int. A largest entry
// of 10 needs at least 11 pixels: 4 x 3 passes, 5 x 2 does not.
bool ScmosBlinkerCorrection::imageSizeConsistent(const QSize& size) const
{
    // Every entry lies in [-1, m_largest], so this one comparison keeps the walk inside
    // the frame.
    return m_offsets->empty() || std::int64_t(m_largest) < std::int64_t(size.width()) * size.height();
}

FrameData ScmosBlinkerCorrection::transformed(FrameData&& frame) const
{
    // Tested before the first write, so a refused frame is unchanged.
    if (!imageSizeConsistent(frame.frameSize()))
        throwInvalid(QStringLiteral("Image size inconsistent: %1").arg(asString(frame.frameSize())));
    // One group at a time: a target, its neighbours, -1. A -1 without a target only ends
    // the group; a target after the last -1 stays as it is.
    std::uint16_t* pixels = frame.data();
    const int* entry = m_offsets->data();
    const int* const end = entry + m_offsets->size();
    while (entry != end)
    {
        if (*entry == -1)
        {
            ++entry;
            continue;
        }
        // Targets are overwritten in place, so a later group that lists an earlier target would
        // read the corrected value. Tables from cacheCorrectionOffsets list no target as a
        // neighbour, so there the order of the groups does not matter.
        std::uint16_t* target = pixels + *entry++;
        double sum = 0.0;
        std::int64_t count = 0;
        for (; entry != end && *entry != -1; ++entry, ++count)
            sum += pixels[*entry];
        if (entry == end)
            break;
        // Steps over the closing -1. Adding 0.5 before the cast rounds to nearest: 10 and 11 give
        // 10.5 + 0.5 = 11. The highest mean, 65535, becomes 65535.5 and is cut back to 65535, so
        // the result fits. A target without neighbours becomes 0.
        ++entry;
        *target = count == 0 ? std::uint16_t(0) : static_cast<std::uint16_t>(sum / double(count) + 0.5);
    }
    return std::move(frame);
}

void ScmosBlinkerCorrection::update(Attributes&) const {}

QString ScmosBlinkerCorrection::id() const
{
    return QStringLiteral("image-intensity-correction-2");
}

QVersionNumber ScmosBlinkerCorrection::minimalZentuVersion() const
{
    return QVersionNumber(10, 2, 0);
}

QString ScmosBlinkerCorrection::label() const
{
    return QStringLiteral("Intensity correction 2");
}

FrameTransformer::Category ScmosBlinkerCorrection::category() const
{
    return IntensityCorrection2;
}

// The clone shares the table. Loading into either object later swaps only that object's pointer,
// so the other keeps its entries.
std::unique_ptr<FrameTransformer> ScmosBlinkerCorrection::clone() const
{
    return std::unique_ptr<FrameTransformer>(new ScmosBlinkerCorrection(m_offsets, m_largest));
}

void ScmosBlinkerCorrection::store(const QString& prefix) const
{
    const QString name = blinkerFileName(prefix);
    if (QFileInfo::exists(name))
        RTE_THROW(RTE::LogicError, QStringLiteral("File for intensity correction 2 already exists: %1").arg(name));
    RTE::SafeFileWriter writer(name);
    writer.open();
    // Header and entries must both be written in full before commit(); otherwise the writer is
    // discarded and the error names the file.
    if (!saveCorrectionOffsets(writer.device()))
    {
        writer.discard();
        RTE_THROW(RTE::FileWriteError, name);
    }
    writer.commit();
}

// A missing file is a LogicError, one that cannot be opened or decoded a FileReadError. In both
// cases the present table stays in use.
void ScmosBlinkerCorrection::load(const QString& prefix)
{
    const QString name = blinkerFileName(prefix);
    if (!QFileInfo::exists(name))
        RTE_THROW(RTE::LogicError, QStringLiteral("No file for intensity correction 2 found: %1").arg(name));
    // A FIFO under the name is refused, not waited on.
    QFile file(name);
    if (!RTE::FileSystem::Internal::isRegularFile(name) || !file.open(QIODevice::ReadOnly) ||
        !loadCorrectionOffsets(file))
        RTE_THROW(RTE::FileReadError, name);
}

bool ScmosBlinkerCorrection::saveCorrectionOffsets(QIODevice& device) const
{
    if (!device.isOpen() || !device.isWritable())
        return false;
    const Table& table = *m_offsets;
    // The header receives the number of entries as a 32-bit value.
    if (table.size() > std::numeric_limits<std::uint32_t>::max())
        return false;
    const QByteArray header = BlinkerTableFile::encodeHeader(static_cast<std::uint32_t>(table.size()));
    if (device.write(header) != BlinkerTableFile::headerSize)
        return false;
    const QByteArray entries = BlinkerTableFile::encodeEntries(table.data(), table.size());
    // A short write counts as a failure, just as for the header.
    return device.write(entries) == qint64(table.size()) * BlinkerTableFile::entrySize;
}

bool ScmosBlinkerCorrection::saveCorrectionOffsets(const QString& path) const
{
    const Table& table = *m_offsets;
    if (table.size() > std::numeric_limits<std::uint32_t>::max())
        return false;
    return RTE::tryWriteFileSafely(path, BlinkerTableFile::encodeHeader(static_cast<std::uint32_t>(table.size())) +
                                             BlinkerTableFile::encodeEntries(table.data(), table.size()));
}

bool ScmosBlinkerCorrection::loadCorrectionOffsets(QIODevice& device)
{
    if (!device.isOpen() || !device.isReadable())
        return false;
    // Zeroed so that decodeHeader gets defined bytes even if the device delivers fewer than
    // headerSize.
    char headerBytes[BlinkerTableFile::headerSize] = {};
    if (device.read(headerBytes, BlinkerTableFile::headerSize) < 0)
        return false;
    const BlinkerTableFile::Header header = BlinkerTableFile::decodeHeader(headerBytes);
    if (header.firstEntry < 0 || !device.seek(header.firstEntry))
        return false;
    // The announced entries must be in the file before a table is made for them.
    const qint64 bytes = qint64(header.count) * BlinkerTableFile::entrySize;
    if (bytes > 0 && device.size() - header.firstEntry < bytes)
        return false;
    auto table = std::make_shared<Table>(header.count);
    if (readFully(device, reinterpret_cast<char*>(table->data()), bytes) != bytes)
        return false;
    // The file holds little-endian integers that were read straight into the table; they are
    // converted in place, which changes nothing on a little-endian machine.
    for (int& entry : *table)
        entry = qFromLittleEndian<std::int32_t>(&entry);
    std::size_t bad = 0;
    const int largest = largestEntry(*table, bad);
    // The same rule as in the constructor for ready-made tables, but reported by the return value
    // instead of an exception.
    if (bad != table->size())
        return false;
    // Members change only after every check has passed, so a failed load leaves the previous table
    // and its largest entry in place.
    m_offsets = std::move(table);
    m_largest = largest;
    return true;
}

bool ScmosBlinkerCorrection::loadCorrectionOffsets(const QString& path)
{
    QFile file(path);
    return RTE::FileSystem::Internal::isRegularFile(path) && file.open(QIODevice::ReadOnly) &&
           loadCorrectionOffsets(file);
}
} // namespace DataObjects
