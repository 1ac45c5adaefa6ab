// The sCMOS blinker correction: the table built from blinker positions, the correction
// against a second reading of the rule, the refusals, and the side file byte by byte.

#include "Core/DataObjects/ScmosBlinkerCorrection.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributesContainer.h"

#include "FrameCorrectionTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace DataObjects;
using namespace FrameCorrectionTests;

namespace
{
using Points = std::vector<QPoint>;
using Table = std::vector<int>;

// Wraps the points as they are, without the check for negative coordinates that append makes and
// without sorting. Tests use this to build collections that the correction must refuse.
BlinkerCollection collectionOf(const Points& points)
{
    return BlinkerCollection(std::make_shared<Points>(points));
}

// For the constructor that takes a finished table. No frame size is involved there, so whether the
// indices fit is decided when a frame is transformed.
std::shared_ptr<Table> tableOf(const Table& entries)
{
    return std::make_shared<Table>(entries);
}

//! About `share` of the pixels of the frame as blinkers, in ascending order.
Points randomBlinkers(const QSize& size, double share, unsigned int seed)
{
    std::mt19937 random(seed);
    std::bernoulli_distribution pick(share);
    Points points;
    // Row by row, and from left to right within a row, is the ascending order the correction
    // demands; with the loops swapped its constructor would refuse the points.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (pick(random))
                points.emplace_back(x, y);
    return points;
}

//! The correction as the rule reads, pixel by pixel on a copy: each blinker with at least
//! two direct neighbours inside the frame that are not blinkers becomes their mean,
//! rounded half up.
std::vector<std::uint16_t> referenceCorrection(const FrameData& frame, const Points& blinkers)
{
    const int w = frame.frameSize().width();
    const int h = frame.frameSize().height();
    // Holds all blinkers before any pixel is corrected, so a blinker later in the list is already
    // excluded as a neighbour of an earlier one.
    const std::set<std::pair<int, int>> isBlinker = [&] {
        std::set<std::pair<int, int>> s;
        for (const QPoint& p : blinkers)
            s.emplace(p.x(), p.y());
        return s;
    }();
    // Results go to a copy while the neighbours are read from the frame. As blinkers are not used
    // as neighbours, the order of the corrections cannot change the result.
    std::vector<std::uint16_t> out(frame.cbegin(), frame.cend());
    for (const QPoint& p : blinkers)
    {
        unsigned long sum = 0;
        int count = 0;
        for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
        {
            const int x = p.x() + dx;
            const int y = p.y() + dy;
            // Leaves out neighbours beyond an edge and those that are blinkers. Testing the
            // coordinates matters: the left neighbour of x = 0 would otherwise be the last pixel
            // of the row above.
            if (x < 0 || y < 0 || x >= w || y >= h || isBlinker.count({x, y}))
                continue;
            sum += frame.data()[y * w + x];
            ++count;
        }
        // Adding half the divisor rounds halves up in integers: 10, 11, 12 and 13 sum to 46, and
        // (92 + 4) / 8 is 12 for a mean of 11.5. A blinker with fewer than two neighbours keeps
        // its own value.
        if (count >= 2)
            out[std::size_t(p.y()) * w + p.x()] = std::uint16_t((2 * sum + count) / (2 * count));
    }
    return out;
}

// Both store and load derive the file name from the prefix in this way, so a test can place or
// read the file directly.
QString sideFile(const QString& prefix)
{
    return prefix + QStringLiteral("-scmos-2.dat");
}

//! Accepts only the first `room` bytes written to it.
class ShortDevice : public QIODevice
{
public:
    // The device opens itself and is ready for use once constructed. Being unbuffered, it passes
    // on what it is given without holding data back.
    explicit ShortDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    QByteArray written;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // Takes as much as still fits, so a write across the limit is reported as shorter than
        // asked, and the next one fails with -1. A writer must notice both.
        const qint64 n = std::min(size, m_room - qint64(written.size()));
        if (n <= 0)
            return -1;
        written.append(data, n);
        return n;
    }

private:
    qint64 m_room;
};

// The side file of the empty table and of the table of one blinker at (5, 5) in a 10 x 10
// frame (55; left 54, right 56, top 45, bottom 65; -1).
const char* const emptyTableFile = "01 00 00 00  00 00 00 00  10 00 00 00 00 00 00 00";
// The header of 16 bytes is followed by six entries of 4 bytes, 40 bytes in all. The tests for
// short writes cut within this length.
const char* const oneBlinkerFile = "01 00 00 00  06 00 00 00  10 00 00 00 00 00 00 00"
                                   "37 00 00 00  36 00 00 00  38 00 00 00  2D 00 00 00  41 00 00 00  FF FF FF FF";
} // namespace

TEST(BlinkerCollection, OrderAppendLastAndSharing)
{
    struct Case
    {
        // Rows count before columns: (5, 1) comes before (0, 2) despite its larger x. Equal points
        // are not less than each other, as a strict order requires.
        QPoint a, b;
        bool less;
    };
    for (const Case& c : std::vector<Case>{{{5, 1}, {0, 2}, true},
                                           {{0, 2}, {5, 1}, false},
                                           {{1, 3}, {2, 3}, true},
                                           {{2, 3}, {1, 3}, false},
                                           {{2, 3}, {2, 3}, false}})
        EXPECT_EQ(c.a < c.b, c.less) << c.a.x() << "," << c.a.y() << " < " << c.b.x() << "," << c.b.y();

    BlinkerCollection collection;
    EXPECT_EQ(thrown([&] { collection.last(); }), "InvalidRequest: Blinker collection is empty");
    // A negative coordinate in either place is refused before anything is added, which the check
    // for an empty collection afterwards confirms.
    EXPECT_EQ(thrown([&] { collection.append(-1, 0); }),
              "VerificationFailed: Coordinates for blinker collection must not be negative");
    EXPECT_EQ(thrown([&] { collection.append(0, -1); }),
              "VerificationFailed: Coordinates for blinker collection must not be negative");
    EXPECT_TRUE(collection.empty());

    collection.append(3, 1);
    const BlinkerCollection copy = collection;
    collection.append(1, 2); // no order check; copies share the positions
    // The copy was made when there was one position, yet it reports two, because it refers to the
    // same list as the collection.
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy.last(), QPoint(1, 2));
    EXPECT_EQ(Points(copy.begin(), copy.end()), (Points{{3, 1}, {1, 2}}));

    // The message goes on with the source file and its line, so the test compares the beginning
    // and looks for the file name but leaves the line number open.
    const std::string nullPointer = thrown([] { BlinkerCollection(std::shared_ptr<Points>()); });
    EXPECT_EQ(nullPointer.rfind("InvalidArgumentError: Pointer may not be NULL (", 0), 0u) << nullPointer;
    EXPECT_NE(nullPointer.find("ScmosBlinkerCorrection.cpp, line "), std::string::npos) << nullPointer;
}

TEST(BlinkerCollection, NeighbourLookupsStopAtTheNextRow)
{
    // The positions in this list are the start indices used below: 0 is (2, 0), 1 is (4, 1), 2 to
    // 4 are the three points of row 2, and 5 is (2, 3).
    const BlinkerCollection c = collectionOf({{2, 0}, {4, 1}, {1, 2}, {2, 2}, {3, 2}, {2, 3}});
    struct Case
    {
        const char* name;
        // Computed while the table is being built, so the loop at the end merely compares the two
        // flags.
        bool found;
        bool expected;
    };
    // A search takes the index of the blinker it starts from and the point it looks for. Upwards
    // it walks back through the list: from index 3 it passes (1, 2) and (4, 1) to reach (2, 0).
    // Downwards it walks on towards the end.
    const std::vector<Case> cases = {
        {"top of (2, 2) is (2, 1), not listed", c.findTopNeighbor(3, {2, 1}), false},
        {"top of (2, 3) is (2, 2)", c.findTopNeighbor(5, {2, 2}), true},
        {"search for (2, 0) from (2, 2) passes row 1", c.findTopNeighbor(3, {2, 0}), true},
        {"search for (4, 1) from (2, 2)", c.findTopNeighbor(3, {4, 1}), true},
        {"bottom of (2, 2) is (2, 3)", c.findBottomNeighbor(3, {2, 3}), true},
        {"bottom of (4, 1) is (4, 2), not listed", c.findBottomNeighbor(1, {4, 2}), false},
        {"search for (2, 3) from (2, 0) passes row 2", c.findBottomNeighbor(0, {2, 3}), true},
        // The searches stop at the first entry beyond the point's row, which shows on
        // collections out of order: the point lies behind that entry.
        {"top search stops at a row above", collectionOf({{5, 1}, {0, 0}, {3, 2}}).findTopNeighbor(2, {5, 1}), false},
        {"top search reaches the point before a row above",
         collectionOf({{0, 0}, {5, 1}, {3, 2}}).findTopNeighbor(2, {5, 1}), true},
        {"bottom search stops at a row below", collectionOf({{3, 0}, {0, 2}, {5, 1}}).findBottomNeighbor(0, {5, 1}),
         false},
        {"bottom search reaches the point before a row below",
         collectionOf({{3, 0}, {5, 1}, {0, 2}}).findBottomNeighbor(0, {5, 1}), true},
        {"nothing after the last entry", c.findBottomNeighbor(5, {2, 4}), false},
        {"nothing before the first entry", c.findTopNeighbor(0, {2, 0}), false},
        {"empty collection, top", BlinkerCollection().findTopNeighbor(0, {0, 0}), false},
        {"empty collection, bottom", BlinkerCollection().findBottomNeighbor(0, {0, 0}), false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.found, k.expected) << k.name;
}

TEST(ScmosBlinkerCorrection, TableFromBlinkers)
{
    struct Case
    {
        const char* name;
        Points blinkers;
        QSize size;
        Table table;
    };
    // A run is the index of the blinker, then its usable neighbours in the order left, right, top,
    // bottom, then -1. With a width of 10, (5, 5) is 5 * 10 + 5 = 55 and its top neighbour 45.
    // Neighbours outside the frame or listed as blinkers are left out, and a blinker with fewer
    // than two gets no run at all.
    const std::vector<Case> cases = {
        {"one inside", {{5, 5}}, {10, 10}, {55, 54, 56, 45, 65, -1}},
        {"vertical pair: no bottom for the upper, no top for the lower",
         {{5, 4}, {5, 5}},
         {10, 10},
         {45, 44, 46, 35, -1, 55, 54, 56, 65, -1}},
        {"horizontal pair: no right for the left, no left for the right",
         {{3, 2}, {4, 2}},
         {10, 10},
         {23, 22, 13, 33, -1, 24, 25, 14, 34, -1}},
        {"corner cluster: (0, 0) has no usable neighbour",
         {{0, 0}, {1, 0}, {0, 1}},
         {10, 10},
         {1, 2, 11, -1, 10, 11, 20, -1}},
        {"last corner", {{9, 9}}, {10, 10}, {99, 98, 89, -1}},
        {"one usable neighbour is not enough", {{0, 0}, {1, 0}}, {10, 10}, {1, 2, 11, -1}},
        {"2 x 2 frame, two blinkers on a diagonal", {{1, 0}, {0, 1}}, {2, 2}, {1, 0, 3, -1, 2, 3, 0, -1}},
        {"no blinkers", {}, {4, 4}, {}},
    };
    for (const Case& c : cases)
    {
        // The correction builds its table in the constructor, so no frame is needed to examine it.
        const ScmosBlinkerCorrection correction(collectionOf(c.blinkers), c.size);
        EXPECT_EQ(correction.correctionOffsets(), c.table) << c.name;
    }
}

TEST(ScmosBlinkerCorrection, OneBlinkerBecomesTheRoundedMeanOfItsNeighbours)
{
    const ScmosBlinkerCorrection correction(collectionOf({{5, 5}}), QSize(10, 10));
    struct Case
    {
        std::uint16_t left, right, top, bottom, expected;
    };
    // The sums of the rows are 46, 41, 2 and 262140. The last one exceeds 16 bits, so a sum kept
    // in the pixel type would go wrong there.
    for (const Case& c : std::vector<Case>{{10, 11, 12, 13, 12}, // 11.5 rounds up
                                           {10, 10, 10, 11, 10}, // 10.25
                                           {0, 0, 0, 2, 1},      // 0.5 rounds up
                                           {65535, 65535, 65535, 65535, 65535}})
    {
        FrameData frame = randomFrame(QSize(10, 10), 5);
        std::uint16_t* p = frame.data();
        // The indices follow from the width of 10: 54 and 56 lie beside pixel 55, 45 and 65 one
        // row above and below it.
        p[54] = c.left;
        p[56] = c.right;
        p[45] = c.top;
        p[65] = c.bottom;
        // Copied before the frame is handed over. All pixels except 55 must come back unchanged,
        // including the four neighbours.
        std::vector<std::uint16_t> expected = pixelsOf(frame);
        expected[55] = c.expected;
        // The address is taken before the move; finding it again in the result shows that no
        // second pixel buffer was made.
        const std::uint16_t* storage = frame.data();
        const FrameData out = correction.transformed(std::move(frame));
        EXPECT_EQ(out.data(), storage) << "corrected in place";
        EXPECT_EQ(pixelsOf(out), expected) << c.left << " " << c.right << " " << c.top << " " << c.bottom;
    }
}

TEST(ScmosBlinkerCorrection, RandomBlinkersAgainstTheRuleReadPixelByPixel)
{
    struct Case
    {
        QSize size;
        double share;
    };
    // The shares range from scattered blinkers to clusters. At 0.3 and 0.5 many blinkers touch,
    // which exercises shortened runs and blinkers that are left out for lack of neighbours.
    for (const Case& c : std::vector<Case>{{{64, 48}, 0.005}, {{37, 23}, 0.05}, {{16, 16}, 0.3}, {{2, 2}, 0.5}})
        for (unsigned int seed = 1; seed <= 4; ++seed)
        {
            // Seeding the generators makes a failure repeatable, and the seed is part of the
            // failure text. The frame uses another seed than the blinkers.
            const Points blinkers = randomBlinkers(c.size, c.share, seed);
            const FrameData frame = randomFrame(c.size, seed + 100);
            const ScmosBlinkerCorrection correction(collectionOf(blinkers), c.size);
            // The transform works in place on what it is given, so it receives a frame of its own
            // while the reference reads the untouched one.
            EXPECT_EQ(pixelsOf(correction.transformed(FrameData(frame))), referenceCorrection(frame, blinkers))
                << c.size.width() << " x " << c.size.height() << " share " << c.share << " seed " << seed;
        }
}

TEST(ScmosBlinkerCorrection, ConstructorRefusals)
{
    struct Case
    {
        const char* name;
        Points blinkers;
        QSize size;
        const char* message;
    };
    const std::string prefix = "InvalidArgumentError: Lumetra sCMOS correction 2: ";
    // Pixel indices must fit into a signed 32-bit number, whose largest value is 2147483647. The
    // frame of 65536 x 32768 has one pixel more than that, and 46341 x 46341 has 2147488281, while
    // 46340 x 46340 has 2147395600 and passes. The last point has a message of its own, and points
    // must ascend strictly, so a duplicate is refused too.
    const std::vector<Case> cases = {
        {"narrow", {}, {1, 5}, "Frame dimension too small: 1 x 5"},
        {"flat", {}, {5, 1}, "Frame dimension too small: 5 x 1"},
        {"negative", {}, {-4, 4}, "Frame dimension too small: -4 x 4"},
        {"indices beyond int32", {}, {65536, 32768}, "Frame dimension too large: 65536 x 32768"},
        {"just beyond int32", {}, {46341, 46341}, "Frame dimension too large: 46341 x 46341"},
        {"last point right of the frame",
         {{1, 1}, {10, 3}},
         {10, 10},
         "Last point exceeds frameSize: (10, 3) is not in 10 x 10 frame"},
        {"last point below the frame",
         {{0, 10}},
         {10, 10},
         "Last point exceeds frameSize: (0, 10) is not in 10 x 10 frame"},
        {"earlier point right of the frame",
         {{12, 0}, {1, 1}},
         {10, 10},
         "Point exceeds frameSize: (12, 0) is not in 10 x 10 frame"},
        {"earlier point below the frame",
         {{3, 11}, {1, 1}},
         {10, 10},
         "Point exceeds frameSize: (3, 11) is not in 10 x 10 frame"},
        {"negative point", {{-1, 0}, {1, 1}}, {10, 10}, "Point exceeds frameSize: (-1, 0) is not in 10 x 10 frame"},
        {"descending within a row", {{3, 3}, {2, 3}}, {10, 10}, "Points are not in ascending order at (2, 3)"},
        {"descending rows", {{1, 4}, {5, 3}, {6, 6}}, {10, 10}, "Points are not in ascending order at (5, 3)"},
        {"duplicate", {{3, 3}, {3, 3}}, {10, 10}, "Points are not in ascending order at (3, 3)"},
    };
    // The size rows have no blinkers at all, so the frame size is examined even when there is
    // nothing to correct.
    for (const Case& c : cases)
        EXPECT_EQ(thrown([&] { ScmosBlinkerCorrection(collectionOf(c.blinkers), c.size); }), prefix + c.message)
            << c.name;

    // The largest frame whose indices fit into int32 is accepted.
    EXPECT_EQ(thrown([] { ScmosBlinkerCorrection(collectionOf({{46339, 46339}}), QSize(46340, 46340)); }), "");

    const std::string nullTable = thrown([] { ScmosBlinkerCorrection(std::shared_ptr<Table>()); });
    EXPECT_EQ(nullTable.rfind("InvalidArgumentError: Pointer may not be NULL (", 0), 0u) << nullTable;
    // The value -1 closes a run and is the one negative entry allowed. The two that occur here
    // pass, and the message names the -2 by its position counted from zero.
    EXPECT_EQ(thrown([] {
                  ScmosBlinkerCorrection(tableOf({5, 4, 6, -1, 7, -2, 8, -1}));
              }),
              prefix + "Invalid table entry -2 at index 5");
}

TEST(ScmosBlinkerCorrection, TableBeyondTheFrameIsRefusedAndTheFrameUntouched)
{
    // Up to 40 entries: the whole table counts.
    const ScmosBlinkerCorrection small(tableOf({100, 99, 101, -1}));
    // A large index early in a table of more than 4 x width entries.
    Table longTable = {150, 1, 2, -1};
    // Twelve runs of four entries follow the first one, 52 in all, against 4 x 10 = 40 for a width
    // of 10. The index 150 thus lies before the last 40 entries and would be missed by a check of
    // the end alone.
    for (int i = 0; i < 12; ++i)
        longTable.insert(longTable.end(), {11 + i, 10 + i, 12 + i, -1});
    const ScmosBlinkerCorrection early(tableOf(longTable));
    // Contains no pixel index, so it fits a frame of any size, just like the empty table.
    const ScmosBlinkerCorrection onlyTerminators(tableOf({-1, -1}));
    const ScmosBlinkerCorrection none;

    struct Case
    {
        const char* name;
        // A reference, so the corrections declared above must outlive the rows.
        const ScmosBlinkerCorrection& correction;
        QSize size;
        bool consistent;
    };
    // Indices count from zero: a frame of 100 pixels ends at 99, so 100 is one too many, while 110
    // pixels are enough. For 150 the 160 pixels of 10 x 16 suffice.
    const std::vector<Case> cases = {
        {"100 in 10 x 10", small, {10, 10}, false},
        {"100 in 10 x 11", small, {10, 11}, true},
        {"100 in 11 x 10", small, {11, 10}, true},
        {"150 before the last 40 entries in 10 x 10", early, {10, 10}, false},
        {"150 before the last 40 entries in 10 x 16", early, {10, 16}, true},
        {"terminators only in 2 x 2", onlyTerminators, {2, 2}, true},
        {"empty table in 2 x 2", none, {2, 2}, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.correction.imageSizeConsistent(c.size), c.consistent) << c.name;
        FrameData frame = randomFrame(c.size, 9);
        const std::vector<std::uint16_t> before = pixelsOf(frame);
        // The frame is offered by move, yet it is read again after a refusal. The size therefore
        // has to be checked before the pixels are taken over or changed.
        const std::string error = thrown([&] { c.correction.transformed(std::move(frame)); });
        if (c.consistent)
            EXPECT_EQ(error, "") << c.name;
        else
        {
            EXPECT_EQ(error, "InvalidArgumentError: Lumetra sCMOS correction 2: Image size inconsistent: " +
                                 std::to_string(c.size.width()) + " x " + std::to_string(c.size.height()))
                << c.name;
            EXPECT_EQ(pixelsOf(frame), before) << c.name;
        }
    }

    // The passing case corrects: 100 becomes the mean of 99 and 101.
    FrameData frame = randomFrame(QSize(10, 11), 3);
    frame.data()[99] = 40;
    frame.data()[101] = 61;
    EXPECT_EQ(small.transformed(std::move(frame)).data()[100], 51); // 50.5 rounds up
}

TEST(ScmosBlinkerCorrection, ConstantsAndSharing)
{
    const ScmosBlinkerCorrection correction(collectionOf({{1, 1}}), QSize(4, 4));
    EXPECT_EQ(correction.id(), QStringLiteral("image-intensity-correction-2"));
    EXPECT_EQ(correction.label(), QStringLiteral("Intensity correction 2"));
    EXPECT_EQ(correction.category(), FrameTransformer::IntensityCorrection2);
    EXPECT_EQ(correction.minimalZentuVersion(), QVersionNumber(10, 2, 0));
    // This overload answers for a size instead of pixels: the correction leaves the frame
    // dimensions as they are, even for a size other than the one it was built for.
    EXPECT_EQ(correction.transformed(QSize(640, 480)), QSize(640, 480));

    AttributesContainer attributes;
    attributes.setAV("Other", AttributeValue(std::string("x")));
    // The correction adds nothing to the attributes: the one set above remains the only one, and
    // no FrameProcessing entry appears.
    correction.update(attributes);
    EXPECT_EQ(attributes.toStdVector().size(), 1u);
    EXPECT_FALSE(attributes.contains("FrameProcessing"));

    const auto copy = correction.clone();
    const auto& typed = dynamic_cast<const ScmosBlinkerCorrection&>(*copy);
    EXPECT_NE(&typed, &correction);
    // Compares addresses, not contents. The clone is an object of its own but refers to the same
    // table, so cloning does not duplicate a large one.
    EXPECT_EQ(&typed.correctionOffsets(), &correction.correctionOffsets()) << "clones share the table";
}

// Side file ---------------------------------------------------------------------------

TEST(ScmosBlinkerCorrectionFile, StoredBytesAreTheLayout)
{
    struct Case
    {
        const char* name;
        // Called twice per row, once for the stored object and once for the table to compare with,
        // so it has to yield the same correction again.
        std::function<std::unique_ptr<FrameTransformer>()> make;
        const char* bytes;
    };
    const std::vector<Case> cases = {
        {"registry prototype", [] { return fromRegistry(QStringLiteral("image-intensity-correction-2")); },
         emptyTableFile},
        {"one blinker",
         [] {
             return std::make_unique<ScmosBlinkerCorrection>(collectionOf({{5, 5}}), QSize(10, 10));
         },
         oneBlinkerFile},
    };
    const QString folder = TestSupport::makeTempFolder();
    for (const Case& c : cases)
    {
        const QString prefix = folder + "/" + c.name;
        c.make()->store(prefix);
        EXPECT_EQ(readFile(sideFile(prefix)), bytesOf(TestSupport::fromHex(c.bytes))) << c.name;
        // Counts the names that contain the name of the row, hidden ones included, so a partial
        // file left under a similar name would raise the count to 2.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QString::fromLatin1(c.name)).size(), 1)
            << "nothing left beside the side file";

        // The same bytes load into a fresh prototype.
        auto loaded = fromRegistry(QStringLiteral("image-intensity-correction-2"));
        // The registry hands out a correction without entries; the table compared below therefore
        // comes from the file.
        loaded->load(prefix);
        EXPECT_EQ(dynamic_cast<const ScmosBlinkerCorrection&>(*loaded).correctionOffsets(),
                  dynamic_cast<const ScmosBlinkerCorrection&>(*c.make()).correctionOffsets())
            << c.name;
    }
}

TEST(ScmosBlinkerCorrectionFile, RoundTripCorrectsLikeTheOriginal)
{
    const QSize size(96, 64);
    const Points blinkers = randomBlinkers(size, 0.005, 17);
    // An empty table would correct nothing, and the comparisons below would then hold without
    // proving anything.
    ASSERT_FALSE(blinkers.empty());
    const ScmosBlinkerCorrection original(collectionOf(blinkers), size);
    const QString prefix = TestSupport::makeTempFolder() + "/run";
    original.store(prefix);

    auto loaded = fromRegistry(original.id());
    loaded->load(prefix);
    EXPECT_EQ(dynamic_cast<const ScmosBlinkerCorrection&>(*loaded).correctionOffsets(), original.correctionOffsets());
    for (unsigned int seed = 1; seed <= 5; ++seed)
    {
        const FrameData frame = randomFrame(size, seed);
        EXPECT_EQ(pixelsOf(loaded->transformed(FrameData(frame))), pixelsOf(original.transformed(FrameData(frame))))
            << seed;
    }

    // The path forms of the file functions write and read the same content.
    const QString path = TestSupport::makeTempFolder() + "/table.dat";
    // The path forms report failure by their return value, whereas store and load throw.
    ASSERT_TRUE(original.saveCorrectionOffsets(path));
    EXPECT_EQ(readFile(path), readFile(sideFile(prefix)));
    ScmosBlinkerCorrection fromPath;
    ASSERT_TRUE(fromPath.loadCorrectionOffsets(path));
    EXPECT_EQ(fromPath.correctionOffsets(), original.correctionOffsets());
    // A missing file gives false, and the table read just before must survive the attempt.
    EXPECT_FALSE(fromPath.loadCorrectionOffsets(path + ".missing"));
    EXPECT_EQ(fromPath.correctionOffsets(), original.correctionOffsets());
}

TEST(ScmosBlinkerCorrectionFile, ReadingFilesOfEveryShape)
{
    struct Case
    {
        const char* name;
        const char* bytes;
        bool loads;
        Table table; // when it loads
    };
    // A file shorter than the header counts as an empty table, not as an error. Otherwise the
    // announced number of entries must be present in full from the given offset on, bytes between
    // header and entries are skipped, and an entry below -1 makes the whole file unreadable.
    const std::vector<Case> cases = {
        {"empty file", "", true, {}},
        {"header only", emptyTableFile, true, {}},
        {"short header, zero entries", "01 00 00 00 00 00", true, {}},
        {"format value not examined", "07 00 00 00  01 00 00 00  10 00 00 00 00 00 00 00  FF FF FF FF", true, {-1}},
        {"entries after a gap",
         "01 00 00 00  02 00 00 00  14 00 00 00 00 00 00 00  EE EE EE EE  03 00 00 00  FF FF FF FF",
         true,
         {3, -1}},
        {"one blinker", oneBlinkerFile, true, {55, 54, 56, 45, 65, -1}},
        {"one entry missing", "01 00 00 00  02 00 00 00  10 00 00 00 00 00 00 00  03 00 00 00", false, {}},
        {"half an entry", "01 00 00 00  01 00 00 00  10 00 00 00 00 00 00 00  03 00", false, {}},
        {"4294967295 entries announced", "01 00 00 00  FF FF FF FF  10 00 00 00 00 00 00 00  03 00 00 00", false, {}},
        {"offset beyond the file", "01 00 00 00  01 00 00 00  00 01 00 00 00 00 00 00", false, {}},
        {"negative offset", "01 00 00 00  00 00 00 00  F0 FF FF FF FF FF FF FF", false, {}},
        {"entry below -1",
         "01 00 00 00  03 00 00 00  10 00 00 00 00 00 00 00  05 00 00 00 FE FF FF FF FF FF FF FF",
         false,
         {}},
        {"most negative entry",
         "01 00 00 00  02 00 00 00  10 00 00 00 00 00 00 00  00 00 00 80  FF FF FF FF",
         false,
         {}},
    };
    const QString folder = TestSupport::makeTempFolder();
    // A valid table that differs from the ones in the rows. An expected empty table thus shows
    // that load replaced it, and a failed load must leave exactly these entries.
    const Table previous = {11, 10, 12, -1};
    for (const Case& c : cases)
    {
        const QString prefix = folder + "/" + c.name;
        writeFile(sideFile(prefix), bytesOf(TestSupport::fromHex(c.bytes)));
        ScmosBlinkerCorrection correction(tableOf(previous));
        const std::string error = thrown([&] { correction.load(prefix); });
        if (c.loads)
        {
            EXPECT_EQ(error, "") << c.name;
            EXPECT_EQ(correction.correctionOffsets(), c.table) << c.name;
        }
        else
        {
            // All kinds of damage end in the same message, which names the side file and not the
            // prefix.
            EXPECT_EQ(error, "FileReadError: Error reading from file '" + sideFile(prefix).toStdString() + "'")
                << c.name;
            EXPECT_EQ(correction.correctionOffsets(), previous) << c.name << ": a failed load keeps the table";
        }
    }

    // An empty side file corrects nothing.
    writeFile(sideFile(folder + "/empty"), QByteArray());
    auto empty = fromRegistry(QStringLiteral("image-intensity-correction-2"));
    empty->load(folder + "/empty");
    // The loaded table has no entries, so the frame must come back pixel for pixel.
    const FrameData frame = randomFrame(QSize(8, 8), 4);
    EXPECT_EQ(pixelsOf(empty->transformed(FrameData(frame))), pixelsOf(frame));

    // A table that reads as a whole but indexes beyond the frame is refused per frame.
    writeFile(sideFile(folder + "/far"),
              bytesOf(TestSupport::fromHex("01 00 00 00 04 00 00 00 10 00 00 00 00 00 00 00"
                                           "64 00 00 00 63 00 00 00 65 00 00 00 FF FF FF FF")));
    auto far = fromRegistry(QStringLiteral("image-intensity-correction-2"));
    far->load(folder + "/far");
    // Loading knows no frame size and cannot object to a large index. The check falls to the
    // transform, where 10 x 10 ends at index 99.
    EXPECT_EQ(thrown([&] { far->transformed(randomFrame(QSize(10, 10), 1)); }),
              "InvalidArgumentError: Lumetra sCMOS correction 2: Image size inconsistent: 10 x 10");
}

TEST(ScmosBlinkerCorrectionFile, StoreAndLoadRefusals)
{
    const QString folder = TestSupport::makeTempFolder();
    const ScmosBlinkerCorrection correction(collectionOf({{5, 5}}), QSize(10, 10));

    // Missing file.
    ScmosBlinkerCorrection missing;
    // The message has the full name of the side file, so the caller learns which file was looked
    // for.
    EXPECT_EQ(thrown([&] { missing.load(folder + "/none"); }),
              "LogicError: No file for intensity correction 2 found: " + (folder + "/none-scmos-2.dat").toStdString());

    // A second store keeps the first file.
    correction.store(folder + "/twice");
    // The second correction is an empty one and would write different bytes, so comparing the file
    // with the one-blinker content shows that the first store was kept.
    EXPECT_EQ(thrown([&] { ScmosBlinkerCorrection().store(folder + "/twice"); }),
              "LogicError: File for intensity correction 2 already exists: " +
                  sideFile(folder + "/twice").toStdString());
    EXPECT_EQ(readFile(sideFile(folder + "/twice")), bytesOf(TestSupport::fromHex(oneBlinkerFile)));

    // A prefix whose folder is a file: nothing can be written.
    writeFile(folder + "/plain", "x");
    EXPECT_EQ(thrown([&] {
                  // Compares the beginning of the message alone, since whatever follows the path
                  // is left open.
                  correction.store(folder + "/plain/run");
              }).rfind("FileWriteError: Error writing to file '" + sideFile(folder + "/plain/run").toStdString(), 0),
              0u);
    EXPECT_FALSE(QFileInfo::exists(sideFile(folder + "/plain/run")));
}

TEST(ScmosBlinkerCorrectionFile, AFailedStoreLeavesNoFileAndCanBeRetried)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString prefix = folder + "/full";
    const ScmosBlinkerCorrection correction(collectionOf({{5, 5}}), QSize(10, 10));
    std::string error;
    {
        // Eight bytes are fewer than the 40 of the file, so the store fails partway through. The
        // limit is confined to this block and has to be gone before the second store further down.
        const TestSupport::FileSizeLimit limit(8);
        // Without a working limit the store would succeed, and the test could not show what a
        // failure leaves behind.
        ASSERT_TRUE(limit.active());
        error = thrown([&] { correction.store(prefix); });
    }
    EXPECT_EQ(error.rfind("FileWriteError: Error writing to file '" + sideFile(prefix).toStdString(), 0), 0u) << error;
    // The folder was empty before, so anything found in it, hidden files included, is a remnant of
    // the failed store. Such a remnant under the final name would make the retry fail as already
    // existing.
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "neither the side file nor a partial file beside it";

    // Nothing stands in the way of the next attempt.
    correction.store(prefix);
    EXPECT_EQ(readFile(sideFile(prefix)), bytesOf(TestSupport::fromHex(oneBlinkerFile)));
}

TEST(ScmosBlinkerCorrectionFile, DeviceFormsReportShortWritesAndClosedDevices)
{
    const ScmosBlinkerCorrection correction(collectionOf({{5, 5}}), QSize(10, 10));
    const QByteArray full = bytesOf(TestSupport::fromHex(oneBlinkerFile));
    // The room ends before the first byte, within the header, right after it, after one entry, and
    // one byte before the end of the 40.
    for (const qint64 room : {0, 8, 16, 20, 39})
    {
        ShortDevice device(room);
        EXPECT_FALSE(correction.saveCorrectionOffsets(device)) << room;
        // The device form does not take back what it has written: the bytes that fit are there, in
        // order. A caller that gets false must discard them itself.
        EXPECT_EQ(device.written, full.left(room)) << room;
    }
    // Room for exactly the content has to be enough, so no byte beyond it may be written.
    ShortDevice roomy(full.size());
    EXPECT_TRUE(correction.saveCorrectionOffsets(roomy));
    EXPECT_EQ(roomy.written, full);

    QByteArray bytes;
    QBuffer readOnly(&bytes);
    readOnly.open(QIODevice::ReadOnly);
    // The device is open, but not for writing; the next one was not opened at all. Both are
    // reported as false and not as an exception.
    EXPECT_FALSE(correction.saveCorrectionOffsets(readOnly));
    QBuffer closed(&bytes);
    EXPECT_FALSE(correction.saveCorrectionOffsets(closed));

    QByteArray content = full;
    QBuffer writeOnly(&content);
    // Append keeps the bytes already in the buffer, because they are read again below.
    writeOnly.open(QIODevice::WriteOnly | QIODevice::Append);
    ScmosBlinkerCorrection reader;
    EXPECT_FALSE(reader.loadCorrectionOffsets(writeOnly));
    QBuffer source(&content);
    source.open(QIODevice::ReadOnly);
    // The same bytes load once the device is readable, so the refusal before was due to the open
    // mode and not to the content.
    EXPECT_TRUE(reader.loadCorrectionOffsets(source));
    EXPECT_EQ(reader.correctionOffsets(), correction.correctionOffsets());
}
