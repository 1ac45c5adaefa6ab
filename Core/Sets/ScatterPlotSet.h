#pragma once

// The scatter-plot set: a sequence of scatter plots, kept on disk as a parameter file
// P + ".set" beside a folder P that holds "data.scatterplot" (the points of every plot, an
// offset table at the end), one attribute stream with the attributes of every plot and
// per coordinate a frame-scale file carrying the coordinate's scale and title; or kept in
// memory. The on-disk records are defined in PlotSetRecords.h.
//
// A set either reads (after Open) or writes (after Create, until Close); appending after
// Close is refused. Every write is checked: a failure throws, in Close after every side
// file has been finished.

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetBase.h"
#include "Core/Sets/SetTie.h"

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/ScatterPlot.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace SetApi
{
class AttributeWriter;

namespace PlotSetRecords
{
struct ScatterPlotFileHeader;
struct PositionReaders;
} // namespace PlotSetRecords

class WEXBASE_EXPORT ScatterPlotSet : public C_SetBase
{
public:
    enum class Mode : std::int32_t
    {
        OnDisk = 0,
        InMemory = 1
    };

    //! An on-disk set at the prepared path; nothing is read or written yet.
    explicit ScatterPlotSet(const QString& path);
    //! A set of the mode with the path taken as is and copies of the plots.
    ScatterPlotSet(Mode mode, const QString& path, const std::vector<DataObjects::ScatterPlot>& plots);
    //! An in-memory set "ScatterPlot" with copies of the plots.
    explicit ScatterPlotSet(const std::vector<DataObjects::ScatterPlot>& plots);
    //! Runs Close(); a failure is logged, not thrown.
    ~ScatterPlotSet() override;

    ScatterPlotSet(const ScatterPlotSet&) = delete;
    ScatterPlotSet& operator=(const ScatterPlotSet&) = delete;

    //! RTE::VerificationFailed (empty message) for an empty path; else the set read from disk.
    //! The name is taken as the factory's Open takes it (SetApi::EnterSetOpen): a name the
    //! reading calls refuse ("x.", "D/x/.", "D/U/..", ...) throws RTE::InvalidArgumentError
    //! "No set can be read at ..." before anything is read or written, and a set that is
    //! there but cannot be read throws RTE::FileError.
    static std::unique_ptr<ScatterPlotSet> Open(const QString& path);
    //! A new set on disk: version 1 (every plot of the first plot's point and coordinate
    //! counts) with fixedSizes, else version 2.
    static std::unique_ptr<ScatterPlotSet> Create(const QString& path, const QString& title, bool fixedSizes);
    //! An in-memory set "ScatterPlot" with copies of the plots.
    static std::unique_ptr<ScatterPlotSet> Create(const std::vector<DataObjects::ScatterPlot>& plots);
    static bool IsScatterPlotSet(const I_Set& set);

    void InitForReading();
    void InitForWriting(const QString& title, bool fixedSizes);

    void AppendScatterPlot(const DataObjects::ScatterPlot& plot);
    //! Writes the point's coordinate count and coordinates at the data file's position.
    //! StaleSetError, with nothing written, when the set at its name is no longer the one
    //! this object made.
    void AppendScatterPlotPoint(const DataObjects::ScatterPlotPoint& point);
    DataObjects::ScatterPlot LoadScatterPlot(unsigned int index) const;
    //! Reads one point at the data file's position.
    DataObjects::ScatterPlotPoint ReadScatterPlotPoint() const;
    //! Reads the offset table once.
    void ReadTables() const;

    // I_Set
    QString GetTypeIdentifier() const override;
    QString GetPath() const override;
    QString GetTitle() const override;
    bool IsOpen() const override;
    std::unique_ptr<DataObjects::Variant> load(unsigned int index) const override;
    using C_SetBase::load;
    DataObjects::GlobalAndFrameAttributes GetAttributes(unsigned int index) const override;
    bool isEmpty() const override;
    unsigned int getSize() const override;
    void GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const override;
    //! Sets "SetSourceSet" of this object only; the ".set" file stays as written.
    void SetSourceName(const QString& sourceSetPath) override;
    E_SetType GetSetType() const override;
    void Close() override;

    //! The parameters as read from or written to the ".set" file.
    const C_DataSetParameter& parameters() const { return m_parameters; }

private:
    bool isWriting() const;
    //! One point record at the data file's position.
    void writePoint(const DataObjects::ScatterPlotPoint& point);
    PlotSetRecords::PositionReaders& readersOf(unsigned int coordinate) const;
    void readAttributes(unsigned int index, DataObjects::Attributes& attributes) const;

    QString m_path;
    bool m_open = false;
    bool m_writable = false;
    // A set this object made: written only while it is the set at its name (SetTie.h).
    SetTie m_tie;
    // The set's lock for one write (SetTie::enter): throws StaleSetError, after dropping what
    // this object still had to write, when the set at its name is no longer the one it made.
    [[nodiscard]] std::unique_ptr<SetDoor> verifySameSet();
    bool m_version1 = true;
    C_DataSetParameter m_parameters;
    std::unique_ptr<PlotSetRecords::ScatterPlotFileHeader> m_header;
    mutable QFile m_dataFile;
    std::unique_ptr<AttributeWriter> m_attributeWriter;
    //! The scale of one coordinate of a plot and the intensity scale that carries its title.
    struct CoordinateScales
    {
        Hn::LinearScale value;
        Hn::LinearScale intensity;
    };
    //! Those of every plot appended, per plot: Close writes the scale files of the
    //! coordinates from them, so that none of them is on disk (not even as a temporary file)
    //! while the set is being written.
    std::vector<std::vector<CoordinateScales>> m_scales;
    mutable std::vector<uint64_t> m_plotOffsets;
    Mode m_mode = Mode::OnDisk;
    std::vector<DataObjects::ScatterPlot> m_plots;
    //! Parsed side files per coordinate (and of the attribute stream), kept for the set's life.
    mutable std::vector<std::unique_ptr<PlotSetRecords::PositionReaders>> m_readers;
    mutable std::unique_ptr<PlotSetRecords::PositionReaders> m_attributeReader;
};
} // namespace SetApi
