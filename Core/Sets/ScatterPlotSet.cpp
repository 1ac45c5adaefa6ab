#include "Core/Sets/ScatterPlotSet.h"
#include "Core/Sets/SetStagedCreate.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/PlotSetRecords.h"
#include "Core/Sets/RegularFile.h"
#include "Core/Sets/SetReplace.h"
#include "Core/Sets/SetStagedCreate.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/ReaderWriter/AttributeWriter.h"
#include "Core/Sets/ReaderWriter/ScaleWriter.h"
#include "Core/Sets/ReaderWriter/StreamSetTools.h"
#include "Core/Sets/StreamSetConversion.h"
#include "Core/Sets/Tools.h"

#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"
#include "Core/Common/OperatingSystem/MemoryPages.h"
#include "Core/Common/TimeFormatter.h"
#include "Core/DataObjects/DataObjectAttributeSink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace SetApi
{
using namespace PlotSetRecords;

namespace
{
constexpr int PlotSetType = 0x8000;

QString numbered(const QString& path, const char* name, unsigned int position)
{
    return path + QLatin1Char('/') + QLatin1String(name) + QString::number(position);
}

Hn::LinearScale identityScale()
{
    return Hn::LinearScale(1.0, 0.0, QString(), QString());
}

template <typename Finish>
void finishWriter(QString& failed, const QString& fileName, Finish&& finish)
{
    try
    {
        finish();
    }
    catch (const RTE::Exception&)
    {
        if (failed.isEmpty())
            failed = fileName;
    }
}

QString cannotRead(const QString& fileName)
{
    return QStringLiteral("Can't open file '%1' for reading").arg(fileName);
}

[[noreturn, gnu::cold, gnu::noinline]] void throwCorruptData()
{
    RTE_THROW(RTE::VerificationFailed, corruptData());
}

//! Appends `count` coordinate records (a value and a present flag each) to the values.
inline void appendCoordinates(const char* records, uint32_t count, DataObjects::ScatterPlotValues& values)
{
    for (uint32_t c = 0; c < count; ++c, records += sizeof(ScatterPlotCoordinate))
    {
        double value;
        std::memcpy(&value, records + offsetof(ScatterPlotCoordinate, value), sizeof(value));
        values.push_back({value, records[offsetof(ScatterPlotCoordinate, present)] != 0});
    }
}

//! Reads the point records of one plot from the data file, a block of bytes at a time,
//! and checks every count against the bytes of the record that remain before anything is
//! sized by it. The block is reused, so the bytes pass through the cache once on their way
//! from the file into the points.
class RecordReader
{
public:
    static constexpr std::size_t BlockSize = std::size_t(256) << 10;

    //! Reads a record of `length` bytes from where `file` stands.
    RecordReader(QFile& file, uint64_t length)
        : m_file(file), m_unread(length), m_capacity(static_cast<std::size_t>(std::min<uint64_t>(length, BlockSize))),
          // Not cleared: every byte is read before it is taken.
          m_block(new char[m_capacity + 1])
    {
        m_next = m_end = m_block.get();
    }

    //! A 32-bit count of items of `itemSize` bytes that must fit into what is left.
    uint32_t count(uint64_t itemSize)
    {
        uint32_t value = 0;
        take(&value, sizeof(value));
        if (itemSize != 0 && value > left() / itemSize)
            throwCorruptData();
        return value;
    }

    //! A coordinate count and that many coordinates, into `values`.
    void point(DataObjects::ScatterPlotValues& values)
    {
        const uint32_t coordinates = count(sizeof(ScatterPlotCoordinate));
        values.clear();
        values.reserve(coordinates);
        uint32_t done = 0;
        while (done < coordinates)
        {
            // The count fits into what is left, so a refill brings at least one coordinate.
            if (buffered() < sizeof(ScatterPlotCoordinate))
                refill();
            const auto run = static_cast<uint32_t>(
                std::min<uint64_t>(coordinates - done, buffered() / sizeof(ScatterPlotCoordinate)));
            appendCoordinates(m_next, run, values);
            m_next += std::size_t(run) * sizeof(ScatterPlotCoordinate);
            done += run;
        }
    }

    //! `count` points appended to `points`. Points whose records lie in the block as a whole
    //! are taken in one run; a point across the end of the block goes through `point`.
    void points(std::vector<DataObjects::ScatterPlotPoint>& points, uint32_t count)
    {
        constexpr std::size_t Coordinate = sizeof(ScatterPlotCoordinate);
        while (count != 0)
        {
            const char* next = m_next;
            const char* const end = m_end;
            while (count != 0 && end - next >= 4)
            {
                uint32_t coordinates;
                std::memcpy(&coordinates, next, 4);
                if (uint64_t(coordinates) * Coordinate > uint64_t(end - next - 4))
                    break;
                next += 4;
                DataObjects::ScatterPlotValues& values = points.emplace_back().values;
                values.resize(coordinates);
                for (DataObjects::ScatterPlotValue& value : values)
                {
                    std::memcpy(&value.value, next + offsetof(ScatterPlotCoordinate, value), sizeof(double));
                    value.valid = next[offsetof(ScatterPlotCoordinate, present)] != 0;
                    next += Coordinate;
                }
                --count;
            }
            m_next = next;
            if (count != 0)
            {
                point(points.emplace_back().values);
                --count;
            }
        }
    }

private:
    std::size_t buffered() const { return static_cast<std::size_t>(m_end - m_next); }
    uint64_t left() const { return m_unread + buffered(); }

    void take(void* target, std::size_t size)
    {
        if (buffered() < size)
        {
            if (size > left())
                throwCorruptData();
            refill();
        }
        std::memcpy(target, m_next, size);
        m_next += size;
    }

    //! Keeps the bytes not yet taken and reads what follows them, as much as the block holds.
    [[gnu::noinline]] void refill()
    {
        const std::size_t kept = buffered();
        std::memmove(m_block.get(), m_next, kept);
        const auto wanted = static_cast<std::size_t>(std::min<uint64_t>(m_capacity - kept, m_unread));
        readExactly(m_file, m_block.get() + kept, static_cast<qint64>(wanted));
        m_unread -= wanted;
        m_next = m_block.get();
        m_end = m_next + kept + wanted;
    }

    QFile& m_file;
    //! Bytes of the record still in the file.
    uint64_t m_unread;
    std::size_t m_capacity;
    std::unique_ptr<char[]> m_block;
    const char* m_next = nullptr;
    const char* m_end = nullptr;
};

std::unique_ptr<I_Set> CreateScatterPlotSet(const QString& path, const QString& title)
{
    return ScatterPlotSet::Create(path, title, true);
}

std::unique_ptr<I_Set> CreateScatterPlotSetWithType(const QString& path, const QString& title, I_Set::E_SetType)
{
    return ScatterPlotSet::Create(path, title, true);
}

std::unique_ptr<I_Set> OpenScatterPlotSet(const QString& path)
{
    return ScatterPlotSet::Open(path);
}
} // namespace

ScatterPlotSet::ScatterPlotSet(const QString& path)
    : m_path(C_SetUtilities::PrepareSetName(path)), m_header(std::make_unique<ScatterPlotFileHeader>())
{
    m_parameters.Add("SetIdentifier", SET_TYPE_ID_SCATTER_PLOT);
    m_dataFile.setFileName(m_path + QStringLiteral("/data.scatterplot"));
}

ScatterPlotSet::ScatterPlotSet(Mode mode, const QString& path, const std::vector<DataObjects::ScatterPlot>& plots)
    : m_path(path), m_header(std::make_unique<ScatterPlotFileHeader>()), m_mode(mode), m_plots(plots)
{
    m_parameters.Add("SetIdentifier", SET_TYPE_ID_SCATTER_PLOT);
}

ScatterPlotSet::ScatterPlotSet(const std::vector<DataObjects::ScatterPlot>& plots)
    : ScatterPlotSet(Mode::InMemory, QStringLiteral("ScatterPlot"), plots)
{
}

ScatterPlotSet::~ScatterPlotSet()
{
    try
    {
        Close();
    }
    catch (const RTE::Exception& e)
    {
        e.log();
    }
    catch (...)
    {
        // A destructor throws nothing.
    }
}

std::unique_ptr<ScatterPlotSet> ScatterPlotSet::Open(const QString& path)
{
    if (path.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral(""));
    auto set = std::make_unique<ScatterPlotSet>(EnterSetOpen(SetEntryPoint::FactoryOpen, path));
    set->InitForReading();
    return set;
}

std::unique_ptr<ScatterPlotSet> ScatterPlotSet::Create(const QString& path, const QString& title, bool fixedSizes)
{
    if (path.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral(""));
    const QString target = CheckedCreateTarget(path, SET_TYPE_ID_SCATTER_PLOT, OverASet::OnlyOfItsKind);
    const auto door = EnterSetCreate(SetEntryPoint::CreateScatterPlot, target);
    auto set = std::make_unique<ScatterPlotSet>(target);
    set->InitForWriting(title, fixedSizes);
    return set;
}

std::unique_ptr<ScatterPlotSet> ScatterPlotSet::Create(const std::vector<DataObjects::ScatterPlot>& plots)
{
    return std::make_unique<ScatterPlotSet>(plots);
}

bool ScatterPlotSet::IsScatterPlotSet(const I_Set& set)
{
    return set.GetTypeIdentifier() == SET_TYPE_ID_SCATTER_PLOT;
}

void ScatterPlotSet::InitForReading()
{
    m_open = C_SetUtilities::ReadSetGroupVariables(m_path + QStringLiteral(".set"), m_parameters);
    QFile file(m_dataFile.fileName());
    if (file.fileName().isEmpty() || !openRegularFile(file))
        RTE_THROW(RTE::VerificationFailed, cannotRead(file.fileName()));
    m_open = true;
    *m_header = ScatterPlotFileHeader{};
    if (file.read(reinterpret_cast<char*>(m_header.get()), sizeof(ScatterPlotFileHeader)) !=
        static_cast<qint64>(sizeof(ScatterPlotFileHeader)))
        RTE_THROW(RTE::VerificationFailed, corruptData());
    if (m_header->version != 1 && m_header->version != 2)
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Can't read ScatterPlotSet of version ") + QString::number(m_header->version));
    const auto size = static_cast<uint64_t>(file.size());
    if (m_header->tableOffset > size || m_header->plotCount > (size - m_header->tableOffset) / 8)
        RTE_THROW(RTE::VerificationFailed, corruptData());
    m_version1 = m_header->version == 1;
}

void ScatterPlotSet::InitForWriting(const QString& title, bool fixedSizes)
{
    m_parameters.Add("SetType", PlotSetType);
    m_parameters.Add("SetTime", Common::TimeFormatter::toISOFormat(C_SetUtilities::GetCurrentSetTime()));
    m_parameters.Add("SetTitle", title);
    // A create that fails removes what it made (folders, ".set" file, data file), so that
    // nothing is left that opens as an (empty) set; what was there before stays.
    const QString setFile = m_path + QStringLiteral(".set");
    SetCreateGuard made(m_path, {m_dataFile.fileName()});
    // A new set, and one that replaces a set there, is made whole in its staging folder (the
    // parameter file and the data file's header) and moved in through the journal: a kill
    // leaves the old set or the new one, never the new parameter file beside the old set's
    // data and side files. The plots are appended in place then, as to any set opened for
    // writing.
    if (const QString real = m_dataFile.fileName().isEmpty() ? QString() : StagedReplaceFolder(m_path);
        !real.isEmpty())
    {
        m_version1 = fixedSizes;
        *m_header = ScatterPlotFileHeader{};
        m_header->version = fixedSizes ? 1 : 2;
        // The data file appears as the close of a set without plots leaves it: its (empty)
        // table right behind the header.
        m_header->tableOffset = sizeof(ScatterPlotFileHeader);
        CreatePlotSetStaged(
            real, m_path, m_parameters, m_dataFile.fileName(),
            QByteArrayView(reinterpret_cast<const char*>(m_header.get()), sizeof(ScatterPlotFileHeader)));
        if (!m_dataFile.open(QIODevice::ReadWrite) || !m_dataFile.seek(m_dataFile.size()))
        {
            m_dataFile.close();
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Can't open file '") + m_dataFile.fileName() + QStringLiteral("' for writing"));
        }
        made.keep();
        m_open = true;
        m_writable = true;
        m_tie.tie(m_path);
        return;
    }
    try
    {
        MakeSetFolder(m_path, m_path);
        if (!C_SetUtilities::WriteSettings(setFile, m_parameters, ""))
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't write set file ") + setFile);
        m_version1 = fixedSizes;
        if (m_dataFile.fileName().isEmpty() || !m_dataFile.open(QIODevice::ReadWrite))
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Can't open file '") + m_dataFile.fileName() + QStringLiteral("' for writing"));
        *m_header = ScatterPlotFileHeader{};
        m_header->version = fixedSizes ? 1 : 2;
        writeValue(m_dataFile, *m_header);
        // The header sits in the file's buffer until it is flushed: a write that fails shows here.
        if (!m_dataFile.flush())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't write file ") + m_dataFile.fileName());
    }
    catch (const RTE::Exception&)
    {
        m_dataFile.close();
        throw;
    }
    made.keep();
    m_open = true;
    m_writable = true;
    m_tie.tie(m_path);
}

std::unique_ptr<SetDoor> ScatterPlotSet::verifySameSet()
{
    // Nothing more goes into the other set: the data file and the attribute stream are
    // closed without writing what they still buffer, and the scale files, which Close alone
    // writes, are not begun.
    return m_tie.enter([this] {
        closeUnwritten(m_dataFile);
        m_writable = false;
        if (m_attributeWriter)
            m_attributeWriter->discard();
        m_attributeWriter.reset();
        m_scales.clear();
    });
}

bool ScatterPlotSet::isWriting() const
{
    return m_mode == Mode::OnDisk && m_writable;
}

void ScatterPlotSet::AppendScatterPlot(const DataObjects::ScatterPlot& plot)
{
    // The set's lock for the write, and never into another set at this name.
    std::unique_ptr<SetDoor> door;
    if (m_mode == Mode::OnDisk && m_writable)
        door = verifySameSet();
    if (m_mode == Mode::InMemory)
    {
        m_plots.push_back(plot);
        return;
    }
    if (!m_writable || !m_dataFile.isOpen())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't write scatter plots in read-only mode"));
    const uint32_t points = plot.GetPointCount();
    const uint32_t coordinates = plot.GetDimensionOfPoints();
    if (m_version1)
    {
        if (m_header->plotCount != 0)
        {
            if (points != m_header->pointsPerPlot)
                RTE_THROW(RTE::VerificationFailed, QStringLiteral("Size of ScatterPlot may not change"));
            if (coordinates != m_header->coordinatesPerPoint)
                RTE_THROW(RTE::VerificationFailed, QStringLiteral("Dimension of points of ScatterPlot may not change"));
        }
        m_header->pointsPerPlot = points;
        m_header->coordinatesPerPoint = coordinates;
    }

    const auto offset = static_cast<uint64_t>(m_dataFile.pos());
    if (!m_version1)
        writeValue(m_dataFile, points);
    for (uint32_t p = 0; p < points; ++p)
        writePoint(plot.GetPoint(p));
    m_plotOffsets.push_back(offset);

    if (!m_attributeWriter)
    {
        m_attributeWriter = std::make_unique<AttributeWriter>();
        m_attributeWriter->EnableSystemAttributes();
        m_attributeWriter->Open(m_path + QStringLiteral("/attributes"));
    }
    Private::storeAttributesContainerIntoAttributeSink(DataObjects::AttributesContainer(plot.Attributes()),
                                                       *m_attributeWriter);
    m_attributeWriter->NextImage();

    const auto& scales = plot.GetScales();
    std::vector<CoordinateScales> coordinateScales;
    coordinateScales.reserve(coordinates);
    for (uint32_t d = 0; d < coordinates; ++d)
        coordinateScales.push_back({d < scales.size() ? scales[d] : identityScale(),
                                    Hn::LinearScale(1.0, 0.0, QString(), plot.GetTitle(d))});
    m_scales.push_back(std::move(coordinateScales));
    ++m_header->plotCount;
}

void ScatterPlotSet::AppendScatterPlotPoint(const DataObjects::ScatterPlotPoint& point)
{
    // The set's lock for the write, and never into another set at this name.
    std::unique_ptr<SetDoor> door;
    if (isWriting())
        door = verifySameSet();
    writePoint(point);
}

void ScatterPlotSet::writePoint(const DataObjects::ScatterPlotPoint& point)
{
    const auto count = static_cast<uint32_t>(point.values.size());
    std::vector<ScatterPlotCoordinate> records(count);
    for (uint32_t c = 0; c < count; ++c)
    {
        records[c].value = point.values[c].value;
        records[c].present = point.values[c].valid ? 1 : 0;
    }
    writeValue(m_dataFile, count);
    writeExactly(m_dataFile, records.data(), static_cast<qint64>(count * sizeof(ScatterPlotCoordinate)));
}

void ScatterPlotSet::Close()
{
    if (m_mode == Mode::InMemory)
        return;
    // The set's lock for the close's writes, and never into another set at this name.
    std::unique_ptr<SetDoor> door;
    if (m_writable)
        door = verifySameSet();
    QString failed;
    if (m_dataFile.isOpen())
    {
        if (m_writable)
        {
            finishWriter(failed, m_dataFile.fileName(), [this] {
                m_header->tableOffset = static_cast<uint64_t>(m_dataFile.pos());
                writeExactly(m_dataFile, m_plotOffsets.data(),
                             static_cast<qint64>(m_plotOffsets.size() * sizeof(uint64_t)));
                if (!m_dataFile.seek(0))
                    RTE_THROW(RTE::VerificationFailed, m_dataFile.fileName());
                writeValue(m_dataFile, *m_header);
                if (!m_dataFile.flush())
                    RTE_THROW(RTE::VerificationFailed, m_dataFile.fileName());
            });
        }
        m_dataFile.close();
    }
    m_writable = false;
    if (m_attributeWriter)
        finishWriter(failed, m_path + QStringLiteral("/attributes.attr"), [this] { m_attributeWriter->Close(); });
    m_attributeWriter.reset();
    // The scale file of every coordinate, with the entries of the plots that have it.
    std::size_t coordinates = 0;
    for (const auto& scales : m_scales)
        coordinates = std::max(coordinates, scales.size());
    for (unsigned int d = 0; d < coordinates; ++d)
        finishWriter(failed, numbered(m_path, "scales", d) + QStringLiteral(".scales"), [&] {
            C_ScaleWriter writer(numbered(m_path, "scales", d));
            for (unsigned int i = 0; i < m_scales.size(); ++i)
                if (d < m_scales[i].size())
                    writer.WriteScalesForRangeOfImages(m_scales[i][d].value, identityScale(),
                                                       m_scales[i][d].intensity, i, i);
            writer.Close();
        });
    m_scales.clear();
    if (!failed.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't write file ") + failed);
}

void ScatterPlotSet::ReadTables() const
{
    const uint32_t count = m_header->plotCount;
    if (m_plotOffsets.size() >= count)
        return;
    QFile file(m_dataFile.fileName());
    if (file.fileName().isEmpty() || !openRegularFile(file))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral(""));
    seekInside(file, m_header->tableOffset);
    requireBytes(file, count, 8);
    std::vector<uint64_t> offsets(count);
    readExactly(file, offsets.data(), static_cast<qint64>(count) * 8);
    m_plotOffsets = std::move(offsets);
}

DataObjects::ScatterPlotPoint ScatterPlotSet::ReadScatterPlotPoint() const
{
    if (!m_dataFile.isOpen())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral(""));
    uint32_t count = 0;
    readValue(m_dataFile, count);
    requireBytes(m_dataFile, count, sizeof(ScatterPlotCoordinate));
    const std::unique_ptr<char[]> records(new char[std::size_t(count) * sizeof(ScatterPlotCoordinate) + 1]);
    readExactly(m_dataFile, records.get(), static_cast<qint64>(count * sizeof(ScatterPlotCoordinate)));
    DataObjects::ScatterPlotPoint point;
    point.values.reserve(count);
    appendCoordinates(records.get(), count, point.values);
    return point;
}

PositionReaders& ScatterPlotSet::readersOf(unsigned int coordinate) const
{
    while (m_readers.size() <= coordinate)
        m_readers.push_back(std::make_unique<PositionReaders>());
    return *m_readers[coordinate];
}

DataObjects::ScatterPlot ScatterPlotSet::LoadScatterPlot(unsigned int index) const
{
    if (m_mode == Mode::InMemory)
    {
        if (index < m_plots.size())
            return m_plots[index];
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid index"));
    }
    if (isWriting())
        RTE_THROW(RTE::VerificationFailed, cannotRead(m_dataFile.fileName()));
    if (index >= m_header->plotCount)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid set index"));

    QFile file(m_dataFile.fileName());
    if (!openRegularFile(file))
        RTE_THROW(RTE::VerificationFailed, cannotRead(file.fileName()));
    ReadTables();
    const uint64_t offset = m_plotOffsets[index];
    // The plot's record reaches at most to the next record, the table or the end of file.
    const auto size = static_cast<uint64_t>(file.size());
    uint64_t end = size;
    if (m_header->tableOffset > offset)
        end = std::min(end, m_header->tableOffset);
    for (const uint64_t other : m_plotOffsets)
        if (other > offset)
            end = std::min(end, other);
    if (offset > end)
        RTE_THROW(RTE::VerificationFailed, corruptData());
    const uint64_t length = end - offset;
    seekInside(file, offset);
    RecordReader reader(file, length);
    uint32_t pointCount = m_header->pointsPerPlot;
    if (m_header->version == 2)
        pointCount = reader.count(4);
    else if (static_cast<uint64_t>(pointCount) * 4 > length)
        RTE_THROW(RTE::VerificationFailed, corruptData());
    // Every point takes at least its 4-byte count, so the record bounds the points. Their
    // block is written once from end to end: huge pages make its first touch cheap.
    std::vector<DataObjects::ScatterPlotPoint> points;
    points.reserve(pointCount);
    RTE::MemoryPages::AdviseHugePages(points.data(),
                                      uint64_t(points.capacity()) * sizeof(DataObjects::ScatterPlotPoint));
    reader.points(points, pointCount);
    file.close();

    std::vector<Hn::LinearScale> scales;
    std::vector<QString> titles;
    const auto coordinates = points.empty() ? 0u : static_cast<unsigned int>(points.front().values.size());
    for (unsigned int d = 0; d < coordinates; ++d)
    {
        Hn::LinearScale x = identityScale(), y = identityScale(), z = identityScale(), i = identityScale();
        // A coordinate without a scale file keeps the identity scale and an empty title.
        if (C_ScaleReader* reader = scaleReader(readersOf(d), numbered(m_path, "scales", d)))
            reader->ReadScales(index, x, y, z, i);
        scales.push_back(x);
        titles.push_back(i.getDescription());
    }
    DataObjects::ScatterPlot plot(std::move(points), scales, titles);
    readAttributes(index, plot.Attributes());
    return plot;
}

void ScatterPlotSet::readAttributes(unsigned int index, DataObjects::Attributes& attributes) const
{
    readSetAttributes(m_attributeReader, m_path, index, GetTypeIdentifier(), attributes);
}

QString ScatterPlotSet::GetTypeIdentifier() const
{
    return SET_TYPE_ID_SCATTER_PLOT;
}

QString ScatterPlotSet::GetPath() const
{
    return m_path;
}

QString ScatterPlotSet::GetTitle() const
{
    if (m_path.isEmpty() || m_mode == Mode::InMemory)
        return m_path;
    QString title;
    m_parameters.GetValue("SetTitle", title);
    return title.isEmpty() ? QFileInfo(m_path).fileName() : title;
}

bool ScatterPlotSet::IsOpen() const
{
    return m_mode == Mode::InMemory || m_open;
}

std::unique_ptr<DataObjects::Variant> ScatterPlotSet::load(unsigned int index) const
{
    return std::make_unique<DataObjects::ScatterPlot>(LoadScatterPlot(index));
}

DataObjects::GlobalAndFrameAttributes ScatterPlotSet::GetAttributes(unsigned int index) const
{
    DataObjects::GlobalAndFrameAttributes result;
    if (m_mode == Mode::InMemory)
    {
        if (index < m_plots.size())
            result.globalAttributes = DataObjects::AttributesContainer(m_plots[index].Attributes());
        return result;
    }
    if (isWriting())
        RTE_THROW(RTE::VerificationFailed, cannotRead(m_dataFile.fileName()));
    DataObjects::AttributesContainer attributes;
    readAttributes(index, attributes);
    result.globalAttributes = DataObjects::AttributesContainer(attributes);
    return result;
}

bool ScatterPlotSet::isEmpty() const
{
    return getSize() == 0;
}

unsigned int ScatterPlotSet::getSize() const
{
    if (m_mode == Mode::InMemory)
        return static_cast<unsigned int>(m_plots.size());
    return m_header->plotCount;
}

void ScatterPlotSet::GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const
{
    count = getSize();
    first = 0;
    last = count == 0 ? 0 : count - 1;
}

void ScatterPlotSet::SetSourceName(const QString& sourceSetPath)
{
    m_parameters.Add("SetSourceSet", sourceSetPath);
}

I_Set::E_SetType ScatterPlotSet::GetSetType() const
{
    return static_cast<E_SetType>(PlotSetType);
}

//! Registers the scatter-plot set with the set factory while the library loads, and makes
//! sure the attribute and scale reader plug-ins are there.
class SetRegisterSET_TYPE_ID_SCATTER_PLOT
{
public:
    SetRegisterSET_TYPE_ID_SCATTER_PLOT()
    {
        Private::C_AttributeReader::pluginRegister();
        C_ScaleReader::pluginRegister();
        C_SetFactory::Instance().registerIdentifier(SET_TYPE_ID_SCATTER_PLOT, CreateScatterPlotSet, OpenScatterPlotSet,
                                                    CreateScatterPlotSetWithType);
    }
};
const SetRegisterSET_TYPE_ID_SCATTER_PLOT setRegisterSET_TYPE_ID_SCATTER_PLOT;
} // namespace SetApi
