/*
 * Writes a sequence of XY-plot lists to a set folder and reads them back one list at a time, or
 * keeps them in a vector when the mode is in memory. Appending puts points and titles into the
 * data file at once, while list offsets, plot counts, scales and units collect in members until
 * Close writes them. Loading takes the reverse path: header, then tables, then the plot records,
 * and last the side files of each plot position, which are merged into the plots. On disk, the
 * writing state must end with Close before a list can be loaded. Each write to disk through the
 * append calls and Close first passes the tie to the set that was created, so a replaced set is
 * not written into.
 */
#include "Core/Sets/XYPlotSet.h"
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
#include "Core/Sets/ReaderWriter/PreferredUnitsWriter.h"
#include "Core/Sets/ReaderWriter/ScaleWriter.h"
#include "Core/Sets/ReaderWriter/StreamSetTools.h"
#include "Core/Sets/StreamSetConversion.h"
#include "Core/Sets/Tools.h"

#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"
#include "Core/Common/TimeFormatter.h"
#include "Core/DataObjects/BufferStructureInformation.h"
#include "Core/DataObjects/DataObjectAttributeSink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace SetApi
{
using namespace PlotSetRecords;

namespace
{
// Written as SetType into the parameters and returned by GetSetType, so the stored and the
// reported type agree.
constexpr int PlotSetType = 0x8000;

// Gives the side-file prefix of one plot position without an extension: path P, name "scales" and
// position 2 give "P/scales2". Callers add ".attr", ".scales" or ".units" only to name a file in
// an error.
QString numbered(const QString& path, const char* name, unsigned int position)
{
    return path + QLatin1Char('/') + QLatin1String(name) + QString::number(position);
}

// Stands in wherever no scale is known: for a plot just read from the data file, and as the third
// scale written to each scale file.
Hn::LinearScale identityScale()
{
    return Hn::LinearScale(1.0, 0.0, QString(), QString());
}

//! Ends the writer's file; the name of the file that could not be finished, or empty.
template <typename Finish>
void finishWriter(QString& failed, const QString& fileName, Finish&& finish)
{
    // Only RTE exceptions are held back, so that Close can go on to the remaining files; the name
    // is kept for its final throw.
    try
    {
        finish();
    }
    catch (const RTE::Exception&)
    {
        // The first failure wins; a later one does not replace the name already noted.
        if (failed.isEmpty())
            failed = fileName;
    }
}

std::unique_ptr<I_Set> CreateXYPlotList(const QString& path, const QString& title)
{
    return XYPlotSet::Create(path, title);
}

std::unique_ptr<I_Set> OpenXYPlotSet(const QString& path)
{
    return XYPlotSet::Open(path);
}
} // namespace

// Only names the data file; InitForReading or InitForWriting must follow before the set is of use.
XYPlotSet::XYPlotSet(const QString& path)
    : m_path(C_SetUtilities::PrepareSetName(path)), m_header(std::make_unique<XYPlotFileHeader>())
{
    m_parameters.Add("SetIdentifier", SET_TYPE_ID_XY_PLOT);
    m_dataFile.setFileName(m_path + QStringLiteral("/data.xyplot"));
}

// The data file gets no name here, and the path is not passed through PrepareSetName.
XYPlotSet::XYPlotSet(Mode mode, const QString& path, const std::vector<DataObjects::XYPlotList>& lists)
    : m_mode(mode), m_path(path), m_lists(lists), m_header(std::make_unique<XYPlotFileHeader>())
{
    m_parameters.Add("SetIdentifier", SET_TYPE_ID_XY_PLOT);
}

XYPlotSet::XYPlotSet(const std::vector<DataObjects::XYPlotList>& lists)
    : XYPlotSet(Mode::InMemory, QStringLiteral("XYPlot"), lists)
{
}

// Close may throw, for a failed write or a replaced set, and that must not leave a destructor,
// least of all during unwinding.
XYPlotSet::~XYPlotSet()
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

std::unique_ptr<XYPlotSet> XYPlotSet::Open(const QString& path)
{
    if (path.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral(""));
    // If InitForReading throws, the unique_ptr destroys the object, so a caller never holds a set
    // that is half open.
    auto set = std::make_unique<XYPlotSet>(EnterSetOpen(SetEntryPoint::FactoryOpen, path));
    set->InitForReading();
    return set;
}

std::unique_ptr<XYPlotSet> XYPlotSet::Create(const QString& path, const QString& title)
{
    if (path.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral(""));
    const QString target = CheckedCreateTarget(path, SET_TYPE_ID_XY_PLOT, OverASet::OnlyOfItsKind);
    // The door is a local that lives until the function returns, so it covers all of
    // InitForWriting and not just the check of the target.
    const auto door = EnterSetCreate(SetEntryPoint::CreateXYPlot, target);
    auto set = std::make_unique<XYPlotSet>(target);
    set->InitForWriting(title, true);
    return set;
}

std::unique_ptr<XYPlotSet> XYPlotSet::CreateInMemory(const QString& path, const QString& title)
{
    if (path.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral(""));
    auto set = std::make_unique<XYPlotSet>(Mode::InMemory, path, std::vector<DataObjects::XYPlotList>());
    // For this mode InitForWriting fills in the parameters and returns before it touches the disk.
    set->InitForWriting(title, true);
    return set;
}

std::unique_ptr<XYPlotSet> XYPlotSet::CreateV1ForTests(const QString& path)
{
    if (path.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral(""));
    auto set = std::make_unique<XYPlotSet>(path);
    set->InitForWriting(QString(), false);
    return set;
}

std::unique_ptr<XYPlotSet> XYPlotSet::Create(const std::vector<DataObjects::XYPlotList>& lists)
{
    return std::make_unique<XYPlotSet>(lists);
}

bool XYPlotSet::IsXYPlotSet(const I_Set& set)
{
    return set.GetTypeIdentifier() == SET_TYPE_ID_XY_PLOT;
}

// Either the parameter file or the data file is enough to open a set; it throws only when neither
// can be read. The data file is opened through a local QFile, so m_dataFile stays closed in a set
// that reads.
void XYPlotSet::InitForReading()
{
    m_open = C_SetUtilities::ReadSetGroupVariables(m_path + QStringLiteral(".set"), m_parameters);
    QFile file(m_dataFile.fileName());
    const bool dataOpen = !file.fileName().isEmpty() && openRegularFile(file);
    if (!m_open && !dataOpen)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral(""));
    m_open = m_open || dataOpen;
    *m_header = XYPlotFileHeader{};
    // The header is read only when the data file opened; otherwise the default header set just
    // above goes through the checks below.
    if (dataOpen && file.read(reinterpret_cast<char*>(m_header.get()), sizeof(XYPlotFileHeader)) !=
                        static_cast<qint64>(sizeof(XYPlotFileHeader)))
        RTE_THROW(RTE::VerificationFailed, corruptData());
    // The version has to be settled first, because it decides the size of a table entry.
    if (m_header->version != 1 && m_header->version != 2)
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Can't read XYPlotSet of version ") + QString::number(m_header->version));
    // The tables must fit behind their offset before any count is trusted.
    const uint64_t tableEntry = m_header->version == 2 ? 12 : 8;
    const auto size = static_cast<uint64_t>(file.size());
    // The offset is compared first so that the subtraction cannot wrap, and the division avoids an
    // overflow of count times entry size. With 1000 bytes, offset 900 and version 2, 100 / 12
    // gives 8: a count of 8 passes and 9 is refused.
    if (m_header->tableOffset > size || m_header->listCount > (size - m_header->tableOffset) / tableEntry)
        RTE_THROW(RTE::VerificationFailed, corruptData());
}

// With variableSizes the file gets version 2, which stores a plot count per list; without it
// version 1, which has one count for the whole set.
void XYPlotSet::InitForWriting(const QString& title, bool variableSizes)
{
    m_parameters.Add("SetType", PlotSetType);
    m_parameters.Add("SetTime", Common::TimeFormatter::toISOFormat(C_SetUtilities::GetCurrentSetTime()));
    m_parameters.Add("SetTitle", title);
    if (m_mode == Mode::InMemory)
        return;

    // A create that fails removes what it made, so that nothing is left that opens as an
    // (empty) set; what was there before stays.
    const QString setFile = m_path + QStringLiteral(".set");
    // The guard undoes the create unless keep() is reached, so each step that can fail has to come
    // before keep().
    SetCreateGuard made(m_path, {m_dataFile.fileName()});
    // A new set, and one that replaces a set there, is made whole in its staging folder (the
    // parameter file and the data file's header) and moved in through the journal: a kill
    // leaves the old set or the new one, never the new parameter file beside the old set's
    // data and side files. The lists are appended in place then, as to any set opened for
    // writing.
    if (const QString real = StagedReplaceFolder(m_path); !real.isEmpty())
    {
        *m_header = XYPlotFileHeader{};
        m_header->version = variableSizes ? 2 : 1;
        // The data file appears as the close of a set without lists leaves it: its (empty)
        // table right behind the header.
        m_header->tableOffset = sizeof(XYPlotFileHeader);
        // The member header is what goes into the file, so memory and disk agree from the start.
        // The data file is opened only afterwards, when the finished folder is in its place.
        CreatePlotSetStaged(real, m_path, m_parameters, m_dataFile.fileName(),
                            QByteArrayView(reinterpret_cast<const char*>(m_header.get()), sizeof(XYPlotFileHeader)));
        // Writing goes on at the end of the file; the table there is empty, so the first list
        // lands right behind the header and overwrites nothing.
        if (!m_dataFile.open(QIODevice::ReadWrite) || !m_dataFile.seek(m_dataFile.size()))
        {
            // The file is closed before the throw, so that the guard does not try to remove a file
            // this object still holds open.
            m_dataFile.close();
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Can't open file '") + m_dataFile.fileName() + QStringLiteral("' for writing"));
        }
        made.keep();
        m_open = true;
        m_writable = true;
        // From here on verifySameSet can tell whether the set at this path is still the one just
        // made.
        m_tie.tie(m_path);
        return;
    }
    try
    {
        MakeSetFolder(m_path, m_path);
        if (!C_SetUtilities::WriteSettings(setFile, m_parameters, ""))
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't write set file ") + setFile);
        if (!m_dataFile.open(QIODevice::ReadWrite))
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Can't open file '") + m_dataFile.fileName() + QStringLiteral("' for writing"));
        *m_header = XYPlotFileHeader{};
        m_header->version = variableSizes ? 2 : 1;
        // Reserves the header's place at the start of the file; Close returns to position 0 and
        // writes it again with the final offset and count.
        writeValue(m_dataFile, *m_header);
        if (!m_dataFile.flush())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't write file ") + m_dataFile.fileName());
    }
    catch (const RTE::Exception&)
    {
        // The guard's cleanup runs after this handler rethrows, by which time the data file must
        // be closed.
        m_dataFile.close();
        throw;
    }
    made.keep();
    m_open = true;
    m_writable = true;
    m_tie.tie(m_path);
}

// Returns the lock the caller must hold for as long as it writes. The lambda drops all pending
// state, so that a later Close, also the one in the destructor, finds nothing left to write.
std::unique_ptr<SetDoor> XYPlotSet::verifySameSet()
{
    // Nothing more goes into the other set: the data file and the attribute streams are
    // closed without writing what they still buffer, and the scale and unit files, which
    // Close alone writes, are not begun.
    return m_tie.enter([this] {
        closeUnwritten(m_dataFile);
        // With this cleared, Close neither asks for the door again nor writes tables, and further
        // lists are refused.
        m_writable = false;
        if (m_globalAttributeWriter)
            m_globalAttributeWriter->discard();
        m_globalAttributeWriter.reset();
        for (const auto& writer : m_attributeWriters)
            writer->discard();
        m_attributeWriters.clear();
        m_sides.clear();
    });
}

bool XYPlotSet::isWriting() const
{
    return m_mode == Mode::OnDisk && m_writable;
}

// While writing, the table offset and list count on disk are not final and the side files are
// incomplete, so reading has to wait for Close.
void XYPlotSet::requireNotWriting() const
{
    if (isWriting())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't read XYPlotSet while it is being written"));
}

void XYPlotSet::AppendXYPlotList(const DataObjects::XYPlotList& list)
{
    // The set's lock for the write, and never into another set at this name.
    std::unique_ptr<SetDoor> door;
    // Taken before the first byte is written and held to the end of the method, so the data file
    // and the attribute streams change under one lock.
    if (m_mode == Mode::OnDisk && m_writable)
        door = verifySameSet();
    if (m_mode == Mode::InMemory)
    {
        m_lists.push_back(list);
        return;
    }
    if (!m_writable || !m_dataFile.isOpen())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't write xyplots in read-only mode"));
    const unsigned int plots = list.getSize();
    if (m_header->version == 1)
    {
        // A plotsPerList of 0 means that no size is fixed yet. If the first list has 3 plots, the
        // field becomes 3 and a later list of 2 is refused.
        if (m_header->plotsPerList != 0 && m_header->plotsPerList != plots)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Size of XYPlotList may not change"));
        m_header->plotsPerList = plots;
    }

    // The offset must be taken before the plots are written, since it marks where the list's first
    // record starts.
    const auto offset = static_cast<uint64_t>(m_dataFile.pos());
    for (unsigned int k = 0; k < plots; ++k)
        writePlot(list.getPlot(k));
    // Both vectors grow together, so entry i of each belongs to list i; Close writes them out as
    // the tables.
    m_plotCounts.push_back(plots);
    m_listOffsets.push_back(offset);

    // The number of lists already in the set; the new list's index equals it.
    const unsigned int before = m_header->listCount;
    // Opened with the first list, so the global stream needs no filling up for earlier lists.
    if (!m_globalAttributeWriter)
    {
        m_globalAttributeWriter = std::make_unique<AttributeWriter>();
        m_globalAttributeWriter->EnableSystemAttributes();
        m_globalAttributeWriter->Open(m_path + QStringLiteral("/attributes"));
    }
    Private::storeAttributesContainerIntoAttributeSink(list.getGlobalAttributes(), *m_globalAttributeWriter);
    m_globalAttributeWriter->NextImage();

    // A position that first appears now gets one empty entry per earlier list, so that entry i
    // always belongs to list i. With lists of 2, 2 and 3 plots, the third list opens the writer of
    // position 2 and skips two entries before storing its own.
    for (auto k = static_cast<unsigned int>(m_attributeWriters.size()); k < plots; ++k)
    {
        auto writer = std::make_unique<AttributeWriter>();
        writer->Open(numbered(m_path, "attributes", k));
        for (unsigned int i = 0; i < before; ++i)
            writer->NextImage();
        m_attributeWriters.push_back(std::move(writer));
    }
    // Runs over all writers and not just the plots of this list: a shorter list must still advance
    // the higher positions, or their later entries would slip to a lower index.
    for (unsigned int k = 0; k < m_attributeWriters.size(); ++k)
    {
        if (k < plots)
            Private::storeAttributesContainerIntoAttributeSink(list.getPlot(k).getAttributes(), *m_attributeWriters[k]);
        m_attributeWriters[k]->NextImage();
    }

    std::vector<PlotSides> sides;
    sides.reserve(plots);
    for (unsigned int k = 0; k < plots; ++k)
    {
        const DataObjects::XYPlot& plot = list.getPlot(k);
        sides.push_back({plot.getScaleX(), plot.getScaleY(), plot.getUnits()});
    }
    m_sides.push_back(std::move(sides));

    // Counted last, after the list's records and attributes have been handed over.
    ++m_header->listCount;
}

// Adds a bare record: no offset, no plot count and no increase of the list count, so
// LoadXYPlotList has no index for it.
void XYPlotSet::AppendXYPlot(const DataObjects::XYPlot& plot)
{
    // The set's lock for the write, and never into another set at this name.
    std::unique_ptr<SetDoor> door;
    if (isWriting())
        door = verifySameSet();
    writePlot(plot);
}

// Record layout: 32-bit point count, the points, 32-bit title length, the title. The length counts
// UTF-8 bytes, not characters, and no terminator is stored: "µm" is written as 3 and three bytes.
// readPlot must follow the same order.
void XYPlotSet::writePlot(const DataObjects::XYPlot& plot)
{
    const auto count = static_cast<uint32_t>(plot.getSize());
    writeValue(m_dataFile, count);
    writeExactly(m_dataFile, plot.getPoints().data(), static_cast<qint64>(count) * XYPlotPointSize);
    const QByteArray title = plot.getTitle().toUtf8();
    writeValue(m_dataFile, static_cast<uint32_t>(title.size()));
    writeExactly(m_dataFile, title.constData(), title.size());
}

// Can be called again: a finished close leaves the data file closed, the writers gone and the
// sides empty, so nothing is written twice. Failures are gathered and thrown at the very end.
void XYPlotSet::Close()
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
                // The tables start where the last record ended, so the position must be taken
                // before they are written. For 2 lists in version 2 they take 2 * 8 + 2 * 4 = 24
                // bytes.
                m_header->tableOffset = static_cast<uint64_t>(m_dataFile.pos());
                writeExactly(m_dataFile, m_listOffsets.data(),
                             static_cast<qint64>(m_listOffsets.size() * sizeof(uint64_t)));
                if (m_header->version >= 2)
                    writeExactly(m_dataFile, m_plotCounts.data(),
                                 static_cast<qint64>(m_plotCounts.size() * sizeof(uint32_t)));
                // The header goes last, once the tables it points to have been written.
                if (!m_dataFile.seek(0))
                    RTE_THROW(RTE::VerificationFailed, m_dataFile.fileName());
                writeValue(m_dataFile, *m_header);
                // Brings out a write error that buffering held back, while it can still be
                // reported under this file's name.
                if (!m_dataFile.flush())
                    RTE_THROW(RTE::VerificationFailed, m_dataFile.fileName());
            });
        }
        m_dataFile.close();
    }
    // Cleared also after a failed write, so the destructor's Close does not try the tables a
    // second time.
    m_writable = false;

    if (m_globalAttributeWriter)
        finishWriter(failed, m_path + QStringLiteral("/attributes.attr"), [this] { m_globalAttributeWriter->Close(); });
    for (unsigned int k = 0; k < m_attributeWriters.size(); ++k)
        finishWriter(failed, numbered(m_path, "attributes", k) + QStringLiteral(".attr"),
                     [&] { m_attributeWriters[k]->Close(); });
    m_globalAttributeWriter.reset();
    m_attributeWriters.clear();

    // The scale and unit files of every plot position, each with the entries of the lists
    // that have a plot there.
    std::size_t positions = 0;
    // The longest list decides how many positions get files: lists of 2, 3 and 1 plots give
    // positions 0 to 2.
    for (const auto& sides : m_sides)
        positions = std::max(positions, sides.size());
    for (unsigned int k = 0; k < positions; ++k)
        finishWriter(failed, numbered(m_path, "scales", k) + QStringLiteral(".scales"), [&] {
            C_ScaleWriter writer(numbered(m_path, "scales", k));
            // Each entry carries its list index as a range of one, so lists without a plot at this
            // position are just left out.
            for (unsigned int i = 0; i < m_sides.size(); ++i)
                if (k < m_sides[i].size())
                    writer.WriteScalesForRangeOfImages(m_sides[i][k].x, m_sides[i][k].y, identityScale(), i, i);
            // Closed inside the lambda, so that a failure here is noted under the file's name
            // instead of ending the loop.
            writer.Close();
        });
    for (unsigned int k = 0; k < positions; ++k)
        finishWriter(failed, numbered(m_path, "units", k) + QStringLiteral(".units"), [&] {
            PreferredUnitsWriter writer(numbered(m_path, "units", k));
            writer.open();
            for (const auto& sides : m_sides)
            {
                // Units are appended without an index, so a list that has no plot here needs an
                // empty entry to keep entry i with list i.
                if (k < sides.size())
                    writer.append(sides[k].units);
                else
                    writer.appendEmpty();
            }
            writer.close();
        });
    m_sides.clear();
    if (!failed.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't write file ") + failed);
}

// Takes no lock itself; LoadXYPlotList and GetAttributes call it with m_loadMutex held, which
// protects the two cached vectors.
void XYPlotSet::ReadTables() const
{
    const uint32_t count = m_header->listCount;
    // Also true for a set without lists, and for one this object wrote and closed, whose tables
    // are still in memory from appending.
    if (m_listOffsets.size() >= count)
        return;
    QFile file(m_dataFile.fileName());
    if (file.fileName().isEmpty() || !openRegularFile(file))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral(""));
    seekInside(file, m_header->tableOffset);
    const uint64_t entry = m_header->version == 2 ? 12 : 8;
    // The count is checked against the bytes in the file before vectors of that size are
    // allocated.
    requireBytes(file, count, entry);
    std::vector<uint64_t> offsets(count);
    readExactly(file, offsets.data(), static_cast<qint64>(count) * 8);
    std::vector<uint32_t> plotCounts;
    if (m_header->version == 2)
    {
        plotCounts.resize(count);
        readExactly(file, plotCounts.data(), static_cast<qint64>(count) * 4);
    }
    // Handed over only after both reads succeeded; a failed read leaves the members as they were,
    // and the next call tries again.
    m_listOffsets = std::move(offsets);
    m_plotCounts = std::move(plotCounts);
}

// For version 2 ReadTables must have run before; an index outside the table counts as a list of no
// plots.
uint32_t XYPlotSet::plotCountOf(unsigned int index) const
{
    if (m_header->version == 1)
        return m_header->plotsPerList;
    return index < m_plotCounts.size() ? m_plotCounts[index] : 0;
}

PositionReaders& XYPlotSet::readersOf(unsigned int position) const
{
    // Fills up all positions below as well. The elements are unique_ptr, so references returned
    // earlier stay valid when the vector grows.
    while (m_readers.size() <= position)
        m_readers.push_back(std::make_unique<PositionReaders>());
    return *m_readers[position];
}

DataObjects::XYPlot XYPlotSet::readPlot(QFile& file) const
{
    uint32_t count = 0;
    readValue(file, count);
    // The count comes from the file, so it must fit into the remaining bytes before memory is
    // taken for it; the title length gets the same check.
    requireBytes(file, count, XYPlotPointSize);
    std::vector<DataObjects::XYPlotPoint> points(count);
    readExactly(file, points.data(), static_cast<qint64>(count) * XYPlotPointSize);
    // Whatever a file holds in the padding stays out of memory, so that a loaded plot
    // stored again writes zeros there.
    for (DataObjects::XYPlotPoint& point : points)
        std::memset(point.padding, 0, sizeof(point.padding));
    uint32_t titleLength = 0;
    readValue(file, titleLength);
    requireBytes(file, titleLength, 1);
    QByteArray title(static_cast<qsizetype>(titleLength), Qt::Uninitialized);
    readExactly(file, title.data(), titleLength);
    // The title ends at the first zero byte even if the stored length is larger: the bytes "ab",
    // zero, "c" give "ab".
    const auto end = title.indexOf('\0');
    if (end >= 0)
        title.truncate(end);

    // The scales are placeholders, since the record holds none; LoadXYPlotList replaces them from
    // the scale files.
    DataObjects::XYPlot plot(QStringLiteral("AUTO_ID_%1").arg(m_idCounter++), std::move(points), identityScale(),
                             identityScale());
    plot.setTitle(QString::fromUtf8(title));
    return plot;
}

// Reads through the member file, which InitForWriting alone opens, and moves its position past the
// record. The id counter is not reset here, so successive calls get successive ids.
DataObjects::XYPlot XYPlotSet::ReadXYPlot() const
{
    if (!m_dataFile.isOpen())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral(""));
    return readPlot(m_dataFile);
}

DataObjects::XYPlotList XYPlotSet::LoadXYPlotList(unsigned int index) const
{
    // Guards the cached tables, the side readers and the id counter. The mutex is not recursive,
    // so nothing called below may lock it again.
    std::lock_guard<std::mutex> lock(m_loadMutex);
    if (m_mode == Mode::InMemory)
    {
        if (index < m_lists.size())
            return m_lists[index];
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid index"));
    }
    requireNotWriting();
    if (index >= m_header->listCount)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid set index"));
    ReadTables();
    const uint32_t count = plotCountOf(index);

    std::lock_guard<std::recursive_mutex> fileLock(m_fileMutex);
    // The automatic ids start from 0 for every list, also after a failed load.
    struct ResetIds
    {
        uint32_t& counter;
        ~ResetIds() { counter = 0; }
    } resetIds{m_idCounter};

    std::vector<DataObjects::XYPlot> plots;
    {
        // A QFile of its own gives this load its own position, and the block closes it before the
        // side files are read.
        QFile file(m_dataFile.fileName());
        if (!openRegularFile(file))
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Can't open file '") + file.fileName() + QStringLiteral("' for reading"));
        seekInside(file, m_listOffsets[index]);
        // Each record takes at least XYPlotRecordMinimum bytes, so a count the file cannot hold is
        // refused before the reserve.
        requireBytes(file, count, XYPlotRecordMinimum);
        plots.reserve(count);
        for (uint32_t k = 0; k < count; ++k)
            plots.push_back(readPlot(file));
    }

    for (unsigned int k = 0; k < count; ++k)
    {
        // A position without an attribute reader is skipped and its plot keeps the attributes it
        // has; GetAttributes throws in the same case.
        if (Private::C_AttributeReader* reader = attributeReader(readersOf(k), numbered(m_path, "attributes", k)))
        {
            DataObjects::AttributesContainer attributes(plots[k].getAttributes());
            DataObjects::DataObjectAttributeSink sink(attributes);
            reader->ReadAttributes(index, sink);
            ConvertAcqTimeAttribute(attributes);
            plots[k].setAttributes(DataObjects::AttributesContainer(attributes));
        }
    }
    for (unsigned int k = 0; k < count; ++k)
    {
        if (C_ScaleReader* reader = scaleReader(readersOf(k), numbered(m_path, "scales", k)))
        {
            Hn::LinearScale x = identityScale(), y = identityScale(), z = identityScale(), i = identityScale();
            // The call fills four scales, but a plot uses just the first two; z and i are dropped.
            reader->ReadScales(index, x, y, z, i);
            plots[k].setScaleX(x);
            plots[k].setScaleY(y);
        }
    }
    for (unsigned int k = 0; k < count; ++k)
    {
        if (PreferredUnitsReader* reader = unitsReader(readersOf(k), numbered(m_path, "units", k)))
            plots[k].setUnits(reader->read(index));
    }

    DataObjects::XYPlotList list(std::move(plots));
    DataObjects::AttributesContainer global;
    if (!m_globalReader)
        m_globalReader = std::make_unique<PositionReaders>();
    // Without a global attribute stream the list still loads, with empty global attributes.
    if (attributeReader(*m_globalReader, m_path + QStringLiteral("/attributes")))
        readGlobalAttributes(index, global);
    list.setGlobalAttributes(DataObjects::AttributesContainer(global));
    return list;
}

// Takes no lock; both callers in this class already hold m_loadMutex, which protects
// m_globalReader.
void XYPlotSet::readGlobalAttributes(unsigned int index, DataObjects::Attributes& attributes) const
{
    readSetAttributes(m_globalReader, m_path, index, GetTypeIdentifier(), attributes);
}

QString XYPlotSet::GetTypeIdentifier() const
{
    return SET_TYPE_ID_XY_PLOT;
}

QString XYPlotSet::GetPath() const
{
    return m_path;
}

// An in-memory set is titled by its path. On disk an empty or absent SetTitle falls back to the
// last part of the path, so "D/plots/a" gives "a".
QString XYPlotSet::GetTitle() const
{
    if (m_path.isEmpty() || m_mode == Mode::InMemory)
        return m_path;
    QString title;
    m_parameters.GetValue("SetTitle", title);
    return title.isEmpty() ? QFileInfo(m_path).fileName() : title;
}

// Stays true after Close, which ends just the writing state; a created set can then be loaded
// through the same object.
bool XYPlotSet::IsOpen() const
{
    return m_mode == Mode::InMemory || m_open;
}

std::unique_ptr<DataObjects::Variant> XYPlotSet::load(unsigned int index) const
{
    return std::make_unique<DataObjects::XYPlotList>(LoadXYPlotList(index));
}

DataObjects::BufferStructureInformation XYPlotSet::GetBufferStructureInformation(unsigned int) const
{
    return DataObjects::BufferStructureInformation();
}

DataObjects::GlobalAndFrameAttributes XYPlotSet::GetAttributes(unsigned int index) const
{
    DataObjects::GlobalAndFrameAttributes result;
    // The in-memory branch answers an index outside the range with an empty result, where
    // LoadXYPlotList throws.
    if (m_mode == Mode::InMemory)
    {
        if (index < m_lists.size())
        {
            const DataObjects::XYPlotList& list = m_lists[index];
            result.globalAttributes = list.getGlobalAttributes();
            for (unsigned int k = 0; k < list.getSize(); ++k)
                result.frameAttributes.push_back(list.getPlot(k).getAttributes());
        }
        return result;
    }
    std::lock_guard<std::mutex> lock(m_loadMutex);
    requireNotWriting();
    DataObjects::AttributesContainer global;
    readGlobalAttributes(index, global);
    result.globalAttributes = DataObjects::AttributesContainer(global);
    ReadTables();
    // The global attributes read so far are returned alone when the table has no entry for the
    // index.
    if (m_header->version == 2 && index >= m_plotCounts.size())
        return result;
    const uint32_t count = plotCountOf(index);
    for (unsigned int k = 0; k < count; ++k)
    {
        const QString prefix = numbered(m_path, "attributes", k);
        Private::C_AttributeReader* reader = attributeReader(readersOf(k), prefix);
        if (!reader)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't open ") + prefix);
        DataObjects::AttributesContainer attributes;
        DataObjects::DataObjectAttributeSink sink(attributes);
        reader->ReadAttributes(index, sink);
        result.frameAttributes.emplace_back(attributes);
    }
    return result;
}

bool XYPlotSet::isEmpty() const
{
    return getSize() == 0;
}

// On disk this is the header's count, which grows with each appended list, so it is current while
// writing too.
unsigned int XYPlotSet::getSize() const
{
    if (m_mode == Mode::InMemory)
        return static_cast<unsigned int>(m_lists.size());
    return m_header->listCount;
}

// An empty set gives first 0 and last 0, the same as a set of one list; callers must look at count
// to tell them apart.
void XYPlotSet::GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const
{
    count = getSize();
    first = 0;
    last = count == 0 ? 0 : count - 1;
}

I_Set::E_SetType XYPlotSet::GetSetType() const
{
    return static_cast<E_SetType>(PlotSetType);
}

//! Registers the XY-plot set with the set factory while the library loads, and makes sure
//! the attribute and scale reader plug-ins are there.
class SetRegisterSET_TYPE_ID_XY_PLOT
{
public:
    SetRegisterSET_TYPE_ID_XY_PLOT()
    {
        Private::C_AttributeReader::pluginRegister();
        C_ScaleReader::pluginRegister();
        C_SetFactory::Instance().registerIdentifier(SET_TYPE_ID_XY_PLOT, CreateXYPlotList, OpenXYPlotSet, {});
    }
};
// Nothing refers to this object; constructing it is what makes the set type known to the factory,
// so it must stay.
const SetRegisterSET_TYPE_ID_XY_PLOT setRegisterSET_TYPE_ID_XY_PLOT;
} // namespace SetApi
