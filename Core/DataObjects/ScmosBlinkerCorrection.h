#pragma once

// The second intensity correction of Lumetra sCMOS cameras: every known blinker (a sensor
// pixel listed as defective) of a 16-bit frame is replaced by the rounded mean of its
// usable direct neighbours.
//
// The blinker positions come as a BlinkerCollection and are turned once, at
// construction, into a flat table of pixel indices (the correction offsets): per corrected
// blinker its index y * width + x, the indices of its usable neighbours (left, right, top,
// bottom, those present), then -1. Only the table is kept, stored in the side file
// "<prefix>-scmos-2.dat" and read back.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/FrameTransformer.h"

#include <QPoint>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class QIODevice;

//! Ascending row-major order: by y, then by x.
WEXBASE_EXPORT bool operator<(const QPoint& a, const QPoint& b);

namespace DataObjects
{
//! Blinker positions (x = column, y = row) in ascending row-major order without
//! duplicates. Copies share the positions. The collection neither sorts nor checks the
//! order; the neighbour lookups rely on it.
class WEXBASE_EXPORT BlinkerCollection
{
public:
    using Points = std::vector<QPoint>;

    //! An empty collection.
    BlinkerCollection();
    //! RTE::InvalidArgumentError "Pointer may not be NULL (<file>, line <n>)" for an
    //! empty pointer.
    explicit BlinkerCollection(std::shared_ptr<Points> points);

    //! Appends the point; RTE::VerificationFailed "Coordinates for blinker collection must
    //! not be negative" for a negative coordinate.
    void append(int x, int y);

    std::size_t size() const { return m_points->size(); }
    bool empty() const { return m_points->empty(); }
    Points::iterator begin() { return m_points->begin(); }
    Points::iterator end() { return m_points->end(); }
    Points::const_iterator begin() const { return m_points->cbegin(); }
    Points::const_iterator end() const { return m_points->cend(); }
    Points::const_iterator cbegin() const { return m_points->cbegin(); }
    Points::const_iterator cend() const { return m_points->cend(); }
    const QPoint& operator[](std::size_t index) const { return (*m_points)[index]; }

    //! The last position; RTE::InvalidRequest "Blinker collection is empty" when there is
    //! none.
    QPoint last() const;

    //! Whether `point` is an entry before `index`, searching downwards and stopping at the
    //! first entry of a row above the point's.
    bool findTopNeighbor(unsigned long index, const QPoint& point) const;
    //! Whether `point` is an entry after `index`, searching upwards and stopping at the
    //! first entry of a row below the point's.
    bool findBottomNeighbor(unsigned long index, const QPoint& point) const;

private:
    std::shared_ptr<Points> m_points;
};

class WEXBASE_EXPORT ScmosBlinkerCorrection : public FrameTransformer
{
public:
    using Table = std::vector<int>;

    //! The registry prototype: an empty table, which corrects nothing.
    ScmosBlinkerCorrection();
    //! A ready table. An empty pointer throws "Pointer may not be NULL (<file>, line
    //! <n>)"; an entry below -1 throws RTE::InvalidArgumentError "Lumetra sCMOS correction
    //! 2: Invalid table entry %1 at index %2".
    explicit ScmosBlinkerCorrection(std::shared_ptr<Table> offsets);
    //! The table of the blinkers in a frame of `frameSize` (RTE::InvalidArgumentError each,
    //! prefixed "Lumetra sCMOS correction 2: "): "Frame dimension too small: W x H" below
    //! 2 x 2; "Frame dimension too large: W x H" beyond int pixels; "Point exceeds
    //! frameSize: (x, y) is not in W x H frame" for a point outside ("Last point exceeds
    //! ..." for the last one); "Points are not in ascending order at (x, y)" for a point
    //! not after its predecessor.
    ScmosBlinkerCorrection(const BlinkerCollection& blinkers, const QSize& frameSize);
    ~ScmosBlinkerCorrection() override;

    QSize transformed(const QSize& size) const override;
    //! Replaces each blinker by the mean of its neighbours, rounded half up, in place.
    //! RTE::InvalidArgumentError "Lumetra sCMOS correction 2: Image size inconsistent:
    //! W x H" when the table indexes beyond the frame; the frame is then untouched.
    FrameData transformed(FrameData&& frame) const override;
    //! Records nothing.
    void update(Attributes& attributes) const override;
    QString id() const override;
    QVersionNumber minimalZentuVersion() const override;
    QString label() const override;
    Category category() const override;
    //! RTE::LogicError "File for intensity correction 2 already exists: <name>" when the
    //! side file exists; RTE::FileWriteError when it cannot be written (nothing is left).
    void store(const QString& prefix) const override;
    //! RTE::LogicError "No file for intensity correction 2 found: <name>" when the side
    //! file is missing; RTE::FileReadError when it cannot be read or holds a table that is
    //! short or has entries below -1. A failed load keeps the previous table.
    void load(const QString& prefix) override;
    std::unique_ptr<FrameTransformer> clone() const override;

    //! False when the table indexes pixels beyond a frame of this size.
    bool imageSizeConsistent(const QSize& size) const;

    const Table& correctionOffsets() const { return *m_offsets; }

    //! Writes the side-file content; false unless all of it went out.
    bool saveCorrectionOffsets(QIODevice& device) const;
    //! Writes the side file through the checked safe write; false when that fails.
    bool saveCorrectionOffsets(const QString& path) const;
    //! Reads the side-file content and installs the table; false (table unchanged) on a
    //! read error, a failed seek, fewer bytes than the entries announced, or an entry
    //! below -1. The announced size is checked before anything is allocated.
    bool loadCorrectionOffsets(QIODevice& device);
    //! Opens the file read-only and reads it as above; false when it cannot be opened.
    bool loadCorrectionOffsets(const QString& path);

private:
    ScmosBlinkerCorrection(std::shared_ptr<const Table> offsets, int largest);
    void cacheCorrectionOffsets(const BlinkerCollection& blinkers, const QSize& frameSize);

    std::shared_ptr<const Table> m_offsets;
    //! The largest entry of the table (-1 for a table without pixel indices).
    int m_largest = -1;
};
} // namespace DataObjects
