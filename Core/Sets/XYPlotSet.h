#pragma once

// The XY-plot set: a sequence of XY-plot lists, kept on disk as a parameter file P + ".set"
// beside a folder P that holds "data.xyplot" (points and titles of every plot, offset
// tables at the end) and per plot position an attribute stream, a frame-scale file and a
// preferred-units file, plus one attribute stream of the lists' global attributes; or kept
// in memory. The on-disk records are defined in PlotSetRecords.h.
//
// A set either reads (after Open) or writes (after Create, until Close). Loading from a
// set that is still writing is refused; so is appending after Close. Every write is
// checked: a failure throws, in Close after every side file has been finished.

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetBase.h"
#include "Core/Sets/SetTie.h"

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/XYPlotList.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace SetApi
{
class AttributeWriter;

namespace PlotSetRecords
{
struct XYPlotFileHeader;
struct PositionReaders;
} // namespace PlotSetRecords

class WEXBASE_EXPORT XYPlotSet : public C_SetBase
{
public:
    enum class Mode : std::int32_t
    {
        OnDisk = 0,
        InMemory = 1
    };

    //! An on-disk set at the prepared path; nothing is read or written yet.
    explicit XYPlotSet(const QString& path);
    //! A set of the mode with the path taken as is and copies of the lists.
    XYPlotSet(Mode mode, const QString& path, const std::vector<DataObjects::XYPlotList>& lists);
    //! An in-memory set "XYPlot" with copies of the lists.
    explicit XYPlotSet(const std::vector<DataObjects::XYPlotList>& lists);
    //! Runs Close(); a failure is logged, not thrown.
    ~XYPlotSet() override;

    XYPlotSet(const XYPlotSet&) = delete;
    XYPlotSet& operator=(const XYPlotSet&) = delete;

    //! RTE::VerificationFailed (empty message) for an empty path; else the set read from disk.
    //! The name is taken as the factory's Open takes it (SetApi::EnterSetOpen): a name the
    //! reading calls refuse ("x.", "D/x/.", "D/U/..", ...) throws RTE::InvalidArgumentError
    //! "No set can be read at ..." before anything is read or written, and a set that is
    //! there but cannot be read throws RTE::FileError.
    static std::unique_ptr<XYPlotSet> Open(const QString& path);
    //! A new version-2 set on disk (lists of any size). A create that fails throws
    //! RTE::VerificationFailed and removes the files and folders it made.
    static std::unique_ptr<XYPlotSet> Create(const QString& path, const QString& title);
    //! A new in-memory set under the path, without lists.
    static std::unique_ptr<XYPlotSet> CreateInMemory(const QString& path, const QString& title);
    //! A new version-1 set on disk (every list of the same size), kept for tests of old sets.
    static std::unique_ptr<XYPlotSet> CreateV1ForTests(const QString& path);
    //! An in-memory set "XYPlot" with copies of the lists.
    static std::unique_ptr<XYPlotSet> Create(const std::vector<DataObjects::XYPlotList>& lists);
    static bool IsXYPlotSet(const I_Set& set);

    void InitForReading();
    void InitForWriting(const QString& title, bool variableSizes);

    //! Appends the list: plot records into the data file, attributes, scales and preferred
    //! units into the side files of each plot position.
    void AppendXYPlotList(const DataObjects::XYPlotList& list);
    //! Writes one plot record at the data file's position; no side files. StaleSetError, with
    //! nothing written, when the set at its name is no longer the one this object made.
    void AppendXYPlot(const DataObjects::XYPlot& plot);
    DataObjects::XYPlotList LoadXYPlotList(unsigned int index) const;
    //! Reads one plot record at the data file's position.
    DataObjects::XYPlot ReadXYPlot() const;
    //! Reads the offset and plot-count tables once.
    void ReadTables() const;
    void readGlobalAttributes(unsigned int index, DataObjects::Attributes& attributes) const;

    // I_Set
    QString GetTypeIdentifier() const override;
    QString GetPath() const override;
    QString GetTitle() const override;
    bool IsOpen() const override;
    std::unique_ptr<DataObjects::Variant> load(unsigned int index) const override;
    using C_SetBase::load;
    DataObjects::BufferStructureInformation GetBufferStructureInformation(unsigned int index) const override;
    DataObjects::GlobalAndFrameAttributes GetAttributes(unsigned int index) const override;
    bool isEmpty() const override;
    unsigned int getSize() const override;
    void GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const override;
    E_SetType GetSetType() const override;
    void Close() override;

    //! The parameters as read from or written to the ".set" file.
    const C_DataSetParameter& parameters() const { return m_parameters; }

private:
    bool isWriting() const;
    void requireNotWriting() const;
    uint32_t plotCountOf(unsigned int index) const;
    PlotSetRecords::PositionReaders& readersOf(unsigned int position) const;
    DataObjects::XYPlot readPlot(QFile& file) const;
    //! One plot record at the data file's position.
    void writePlot(const DataObjects::XYPlot& plot);

    C_DataSetParameter m_parameters;
    Mode m_mode = Mode::OnDisk;
    QString m_path;
    bool m_open = false;
    bool m_writable = false;
    // A set this object made: written only while it is the set at its name (SetTie.h).
    SetTie m_tie;
    // The set's lock for one write (SetTie::enter): throws StaleSetError, after dropping what
    // this object still had to write, when the set at its name is no longer the one it made.
    [[nodiscard]] std::unique_ptr<SetDoor> verifySameSet();
    std::vector<DataObjects::XYPlotList> m_lists;
    mutable uint32_t m_idCounter = 0;
    mutable std::mutex m_loadMutex;
    std::unique_ptr<PlotSetRecords::XYPlotFileHeader> m_header;
    mutable QFile m_dataFile;
    mutable std::recursive_mutex m_fileMutex;
    std::unique_ptr<AttributeWriter> m_globalAttributeWriter;
    std::vector<std::unique_ptr<AttributeWriter>> m_attributeWriters;
    //! The scales and preferred units of one plot of a list.
    struct PlotSides
    {
        Hn::LinearScale x;
        Hn::LinearScale y;
        RTE::PreferredUnits units;
    };
    //! Those of every plot of every list appended, per list: Close writes the scale and unit
    //! files of the plot positions from them, so that none of them is on disk (not even as a
    //! temporary file) while the set is being written.
    std::vector<std::vector<PlotSides>> m_sides;
    mutable std::vector<uint64_t> m_listOffsets;
    mutable std::vector<uint32_t> m_plotCounts;
    //! Parsed side files per plot position, kept for the set's life; they hold no file open.
    mutable std::vector<std::unique_ptr<PlotSetRecords::PositionReaders>> m_readers;
    mutable std::unique_ptr<PlotSetRecords::PositionReaders> m_globalReader;
};
} // namespace SetApi
