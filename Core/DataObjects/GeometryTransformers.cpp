/*
 * Mirrors and turns 16-bit frames and updates their attributes to match. A table of Geometry
 * constants gives, for each step, the input pixel that an output pixel comes from. The quarter
 * turns derive both their pixel loop and their colour-filter update from it, while the mirrors and
 * the half turn move pixels with loops of their own that must agree with their table entry. Pixels
 * and attributes are handled by separate calls, transformed and update. A static initializer
 * enters all seven steps in the transformer registry.
 */
#include "Core/DataObjects/GeometryTransformers.h"

#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/BayerTransformer.h"
#include "Core/DataObjects/FrameProcessingAttributes.h"

#include "Utils/Startup.h"

#include <algorithm>
#include <cstddef>
#include <map>

namespace DataObjects
{
namespace
{
using RTE::ColorFormat;

// Where output pixel (x, y) of a step comes from in a W x H input, as column and row.
struct Source
{
    long long x;
    long long y;
};
using SourceOf = Source (*)(long long x, long long y, long long width, long long height);

// One step as data. The source function is given the size of the input, not of the output, also
// for quarter turns.
struct Geometry
{
    int rotationCode;
    // Width and height change places, so the recorded frame size has to be swapped too.
    bool quarterTurn;
    // Has to stay linear in x and y: turned() samples it at three points and extrapolates the
    // rest.
    SourceOf source;
};

const Geometry horizontalMirror{1, false, [](long long x, long long y, long long w, long long) {
                                    return Source{w - 1 - x, y};
                                }};
const Geometry verticalMirror{5, false, [](long long x, long long y, long long, long long h) {
                                  return Source{x, h - 1 - y};
                              }};
const Geometry rotate180{4, false, [](long long x, long long y, long long w, long long h) {
                             return Source{w - 1 - x, h - 1 - y};
                         }};
// For a 3 x 2 input, output pixel (0, 0) comes from (2, 0), the top right corner, as a
// counterclockwise turn requires.
const Geometry rotateCcw90{2, true, [](long long x, long long y, long long w, long long) {
                               return Source{w - 1 - y, x};
                           }};
const Geometry rotateCw90{6, true, [](long long x, long long y, long long, long long h) {
                              return Source{y, h - 1 - x};
                          }};
// Turning counterclockwise and then mirroring vertically puts W-1-y in place of y in (W-1-y, x),
// which leaves (y, x): a plain transposition.
const Geometry rotateCcw90VMirror{7, true, [](long long x, long long y, long long, long long) { return Source{y, x}; }};
// The same substitution in the clockwise turn's (y, H-1-x) gives the transposition along the other
// diagonal.
const Geometry rotateCw90VMirror{3, true, [](long long x, long long y, long long w, long long h) {
                                     return Source{w - 1 - y, h - 1 - x};
                                 }};

const std::string rgbFrameName = "RGBFrame";
// The codes the map covers; besides them it holds only the entry for no colour filter.
const int bayerCodes[] = {1, 257, 513, 769};

// The colour-filter code a frame has after the step, found by moving one 2 x 2 cell of
// a frame of the given parities: the output cell's red and blue positions name the code.
std::map<ColorFormat, ColorFormat> colorFormatMap(const Geometry& geometry, bool oddWidth, bool oddHeight)
{
    // Only the parity of the sides matters, so the smallest frame that has it and holds a whole
    // cell stands for all sizes: 2 for even, 3 for odd.
    const long long width = 2 + (oddWidth ? 1 : 0);
    const long long height = 2 + (oddHeight ? 1 : 0);
    std::map<ColorFormat, ColorFormat> map{{ColorFormat::NoColorFilter, ColorFormat::NoColorFilter}};
    for (const int code : bayerCodes)
    {
        const BayerTransformer::bayerPattern_t pattern = BayerTransformer::patternOf(code);
        BayerTransformer::bayerPattern_t moved;
        for (long long y = 0; y < 2; ++y)
            for (long long x = 0; x < 2; ++x)
            {
                // Example for the horizontal mirror: at width 2, output columns 0 and 1 come from
                // 1 and 0, so red and blue change columns. At width 3 they come from 2 and 1,
                // which have the parities of 0 and 1, so the cell keeps its layout.
                const Source s = geometry.source(x, y, width, height);
                // The cast cannot wrap: for output positions 0 and 1 and sides of 2 or 3, each
                // source coordinate lies between 0 and 2.
                const auto column = static_cast<unsigned int>(s.x);
                const auto row = static_cast<unsigned int>(s.y);
                // Positions that are neither red nor blue are skipped; the places of red and blue
                // are enough to tell the codes apart.
                if (pattern.isRed(column, row))
                {
                    moved.redI = static_cast<std::uint16_t>(x);
                    moved.redJ = static_cast<std::uint16_t>(y);
                }
                else if (pattern.isBlue(column, row))
                {
                    moved.blueI = static_cast<std::uint16_t>(x);
                    moved.blueJ = static_cast<std::uint16_t>(y);
                }
            }
        // Looks for the code whose own cell has red and blue where the step has put them.
        for (const int candidate : bayerCodes)
        {
            const BayerTransformer::bayerPattern_t p = BayerTransformer::patternOf(candidate);
            if (p.redI == moved.redI && p.redJ == moved.redJ && p.blueI == moved.blueI && p.blueJ == moved.blueJ)
                map.emplace(RTE::toColorFormat(code), RTE::toColorFormat(candidate));
        }
    }
    return map;
}

// The parities of "RealFrameSize" when it is a list of exactly two ints; even otherwise.
std::pair<bool, bool> sizeParities(const Attributes& attributes)
{
    const AttributeValue value = attributes.attributeValue(REAL_FRAME_SIZE_ATTRIBUTE_NAME);
    if (!value.IsList<int>() || value.Count() != 2)
        return {false, false};
    const std::vector<int> size = value.value<std::vector<int>>();
    // A size of {1921, 1080} gives {true, false}: the first value is taken as the width.
    return {(size[0] & 1) != 0, (size[1] & 1) != 0};
}

void updateGeometry(Attributes& attributes, const Geometry& geometry)
{
    setFrameRotation(attributes, geometry.rotationCode);
    updateFrameProcessing(attributes, 1);
    // Must be read before the swap below, because colorFormatMap works with the sides of the input
    // frame.
    const auto [oddWidth, oddHeight] = sizeParities(attributes);
    if (geometry.quarterTurn)
        swapXAndYInRealFrameSize(attributes);
    // No "RGBFrame", or a code of 0 or less: a frame without colour filter.
    if (!attributes.contains(rgbFrameName) || attributes.attributeValue(rgbFrameName).value<int>() <= 0)
        return;
    setRgbFrame(attributes, colorFormatMap(geometry, oddWidth, oddHeight));
}

// A quarter turn into a new H x W frame: output pixel (x, y) reads the input index
// origin + x * xStep + y * yStep. Square tiles keep the strided side inside the cache.
FrameData turned(FrameData&& frame, const Geometry& geometry)
{
    // Nothing to move, and the steps below need no special case for a side of 0.
    if (frame.empty())
        return std::move(frame);
    const long long width = frame.width();
    const long long height = frame.height();
    // The three samples fix the whole mapping. nextX or nextY may lie outside a frame with a side
    // of 1, which does no harm as they only serve to form differences.
    const Source origin = geometry.source(0, 0, width, height);
    const Source nextX = geometry.source(1, 0, width, height);
    const Source nextY = geometry.source(0, 1, width, height);
    // Clockwise turn of a 3 x 2 input: origin (0, 1) gives start 3, xStep is -3 and yStep 1. The
    // output rows then read the indices 3 0, 4 1 and 5 2.
    const std::ptrdiff_t start = std::ptrdiff_t(origin.y * width + origin.x);
    // Signed, because a step can run backwards through the input.
    const std::ptrdiff_t xStep = std::ptrdiff_t((nextX.y - origin.y) * width + (nextX.x - origin.x));
    const std::ptrdiff_t yStep = std::ptrdiff_t((nextY.y - origin.y) * width + (nextY.x - origin.x));

    FrameData result(frame.frameSize().transposed());
    const std::uint16_t* const in = frame.data();
    std::uint16_t* const out = result.data();
    const long long outWidth = height;
    const long long outHeight = width;
    // Tile side in pixels. The last tile of a row or column is cut at the edge: an output width of
    // 100 is covered by columns 0 to 63 and 64 to 99.
    constexpr long long tile = 64;
    for (long long ty = 0; ty < outHeight; ty += tile)
    {
        const long long yEnd = std::min(ty + tile, outHeight);
        for (long long tx = 0; tx < outWidth; tx += tile)
        {
            const long long xEnd = std::min(tx + tile, outWidth);
            for (long long y = ty; y < yEnd; ++y)
            {
                std::uint16_t* row = out + y * outWidth;
                // Computed anew for each tile row, so the tiles do not depend on the order in
                // which they are visited.
                std::ptrdiff_t index = start + std::ptrdiff_t(y) * yStep + std::ptrdiff_t(tx) * xStep;
                // The last increment may leave the input range, but that index is not read.
                for (long long x = tx; x < xEnd; ++x, index += xStep)
                    row[x] = in[index];
            }
        }
    }
    return result;
}

QString degree()
{
    return Hn::Unicode::degree;
}

// Shared by all steps of this file; raising it changes what each of them reports.
const QVersionNumber minimalVersion(10, 2, 0);

// The value itself is not used: initializing the constant is what runs the registrations when the
// program or library is loaded. A new step has to be added here as well.
const int registered = [] {
    FrameTransformers& registry = frameTransformers();
    registry.registerTransformer<HorizontalMirror>();
    registry.registerTransformer<VerticalMirror>();
    registry.registerTransformer<Rotate180>();
    registry.registerTransformer<RotateCcw90>();
    registry.registerTransformer<RotateCcw90VMirror>();
    registry.registerTransformer<RotateCw90>();
    return registry.registerTransformer<RotateCw90VMirror>();
}();
} // namespace

FrameData HorizontalMirror::transformed(FrameData&& frame) const
{
    const long long width = frame.width();
    // Rows follow each other without padding, so stepping by the width ends exactly at end().
    for (std::uint16_t* row = frame.begin(); row != frame.end(); row += width)
        std::reverse(row, row + width);
    return std::move(frame);
}

FrameData VerticalMirror::transformed(FrameData&& frame) const
{
    const long long width = frame.width();
    const long long height = frame.height();
    // Swaps row pairs from the outside in and stops at the middle, since going on would undo the
    // swaps. For height 5, rows 0 and 4 and rows 1 and 3 change places and row 2 stays.
    for (long long y = 0; y < height / 2; ++y)
    {
        std::uint16_t* top = frame.data() + y * width;
        std::swap_ranges(top, top + width, frame.data() + (height - 1 - y) * width);
    }
    return std::move(frame);
}

FrameData Rotate180::transformed(FrameData&& frame) const
{
    // Reversing the whole buffer turns both axes at once: index y*W + x goes to W*H - 1 - (y*W +
    // x), which is (H-1-y)*W + (W-1-x).
    std::reverse(frame.begin(), frame.end());
    return std::move(frame);
}

FrameData RotateCcw90::transformed(FrameData&& frame) const
{
    // Uses the same table entry as update() of this class, so pixels and attributes cannot drift
    // apart; the other quarter turns do likewise.
    return turned(std::move(frame), rotateCcw90);
}

FrameData RotateCw90::transformed(FrameData&& frame) const
{
    return turned(std::move(frame), rotateCw90);
}

FrameData RotateCcw90VMirror::transformed(FrameData&& frame) const
{
    return turned(std::move(frame), rotateCcw90VMirror);
}

FrameData RotateCw90VMirror::transformed(FrameData&& frame) const
{
    return turned(std::move(frame), rotateCw90VMirror);
}

void HorizontalMirror::update(Attributes& attributes) const
{
    // Changes attributes only. It has to run once for each time the pixels are transformed, as the
    // frame size and colour-filter code are rewritten relative to their current values.
    updateGeometry(attributes, horizontalMirror);
}
void VerticalMirror::update(Attributes& attributes) const
{
    updateGeometry(attributes, verticalMirror);
}
void Rotate180::update(Attributes& attributes) const
{
    updateGeometry(attributes, rotate180);
}
void RotateCcw90::update(Attributes& attributes) const
{
    updateGeometry(attributes, rotateCcw90);
}
void RotateCw90::update(Attributes& attributes) const
{
    updateGeometry(attributes, rotateCw90);
}
void RotateCcw90VMirror::update(Attributes& attributes) const
{
    updateGeometry(attributes, rotateCcw90VMirror);
}
void RotateCw90VMirror::update(Attributes& attributes) const
{
    updateGeometry(attributes, rotateCw90VMirror);
}

QString HorizontalMirror::id() const
{
    // Recordings store the id with this spelling.
    return QStringLiteral("horinzontal-mirror");
}
QString VerticalMirror::id() const
{
    // Ids are identifiers, not display text: changing one would break the match with ids already
    // stored.
    return QStringLiteral("vertical-mirror");
}
QString Rotate180::id() const
{
    return QStringLiteral("rotate-180");
}
QString RotateCcw90::id() const
{
    return QStringLiteral("rotate-ccw-90");
}
QString RotateCw90::id() const
{
    return QStringLiteral("rotate-cw-90");
}
QString RotateCcw90VMirror::id() const
{
    return QStringLiteral("rotate-ccw-90-vertical-mirror");
}
QString RotateCw90VMirror::id() const
{
    return QStringLiteral("rotate-cw-90-vertical-mirror");
}

QString HorizontalMirror::label() const
{
    return QStringLiteral("Horizontal mirroring");
}
QString VerticalMirror::label() const
{
    return QStringLiteral("Vertical mirroring");
}
QString Rotate180::label() const
{
    return QStringLiteral("Rotation by 180") + degree();
}
QString RotateCcw90::label() const
{
    return QStringLiteral("Counterclockwise rotation by 90") + degree();
}
QString RotateCw90::label() const
{
    return QStringLiteral("Clockwise rotation by 90") + degree();
}
QString RotateCcw90VMirror::label() const
{
    // Built from the plain turn's label through a temporary object, so a change to that wording
    // shows up here too.
    return RotateCcw90().label() + QStringLiteral(" plus vertical mirror");
}
QString RotateCw90VMirror::label() const
{
    return RotateCw90().label() + QStringLiteral(" plus vertical mirror");
}

QVersionNumber HorizontalMirror::minimalZentuVersion() const
{
    return minimalVersion;
}
QVersionNumber VerticalMirror::minimalZentuVersion() const
{
    return minimalVersion;
}
QVersionNumber Rotate180::minimalZentuVersion() const
{
    return minimalVersion;
}
QVersionNumber RotateCcw90::minimalZentuVersion() const
{
    return minimalVersion;
}
QVersionNumber RotateCw90::minimalZentuVersion() const
{
    return minimalVersion;
}
QVersionNumber RotateCcw90VMirror::minimalZentuVersion() const
{
    return minimalVersion;
}
QVersionNumber RotateCw90VMirror::minimalZentuVersion() const
{
    return minimalVersion;
}
} // namespace DataObjects
