/*
 * Converts 16-bit Bayer mosaics to RGB images and back. Both interpolate3x3() overloads check
 * their input, take the pattern from patternOf(), copy the image's side data and run a raw row
 * loop, demosaic() or mosaic(). A second route works pixel by pixel: makeColorPositions() sorts
 * the positions into four lists, and the list passes go through them, with stencils when colours
 * must be averaged. The lists are shared state and must be filled for the size of the image before
 * a pass runs. Both routes mirror neighbours at the border with before() and after().
 */
#include "Core/DataObjects/BayerTransformer.h"

#include "Core/Common/Attr.h"
#include "Core/Common/ColorFormat.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Utils/LinearScale.h"

#include <QString>

namespace DataObjects
{
namespace
{
// Positions are stored as 16-bit numbers, so the largest index that fits is 65535, the last one of
// a side of 65536.
constexpr unsigned int maxSide = 65536;

// The lower limit belongs to the mirroring: with a side of 1 there is no neighbour to mirror to,
// and after(0, 1) would wrap around to a huge index.
void verifySize(unsigned int width, unsigned int height)
{
    if (width < 2 || height < 2)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Image to small. Needs to be at least 2x2"));
    if (width > maxSide || height > maxSide)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Image too large. Needs to be at most 65536x65536"));
}

// Being noreturn lets patternOf() end its default case with this call and no return value.
[[noreturn]] void throwInvalidCode(int code)
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid RGBFrame attribute: ") + QString::number(code));
}

// Mirrored neighbours of a column or row index in [0, n), n >= 2.
unsigned int before(unsigned int i)
{
    // Index 0 gets 1 in place of -1. Both are odd, so the mirrored pixel has the colour that the
    // missing one would have had; repeating index 0 itself would mix colours.
    return i == 0 ? 1 : i - 1;
}
unsigned int after(unsigned int i, unsigned int n)
{
    // With n = 4, index 3 gets 2 in place of 4, again of the same parity.
    return i + 1 == n ? n - 2 : i + 1;
}

// The sum is cut to 16 bits, so it wraps: 60000 + 10000 gives 4464.
std::uint16_t sum16(std::uint16_t a, std::uint16_t b)
{
    return static_cast<std::uint16_t>(a + b);
}

// This overload returns a reference for the adding setters; the const one below returns a copy for
// the averages.
std::uint16_t& at(Image<unsigned short>& image, const Math::Point2T<unsigned int>& p)
{
    return image(p.x, p.y);
}
std::uint16_t at(const Image<unsigned short>& image, const Math::Point2T<unsigned int>& p)
{
    return image(p.x, p.y);
}

// The row loop of demosaicing. One row holds two kinds of pixels, alternating with the
// column parity; each kind reads the rows above (n) and below (s) and the columns west
// (w) and east (e) of its own.
enum class Kind
{
    Red,
    Blue,
    // The two greens differ in where their red is. EvenGreen lies in a blue row and has red above
    // and below; OddGreen lies in a red row and has red to the left and right.
    EvenGreen,
    OddGreen
};

// The kind is a template argument, so the choice of formula is made at compile time and costs
// nothing per pixel. West and east are passed in rather than computed, which lets demosaicRow()
// mirror them at the ends. The averages round down: 10, 11, 12 and 14 add up to 47, and 47 >> 2 is
// 11.
template <Kind K>
inline void demosaicPixel(const std::uint16_t* n, const std::uint16_t* c, const std::uint16_t* s, Rgb16* out,
                          unsigned int x, unsigned int w, unsigned int e)
{
    Rgb16& p = out[x];
    if constexpr (K == Kind::EvenGreen)
    {
        p.red = static_cast<std::uint16_t>((unsigned(n[x]) + s[x]) >> 1);
        p.green = c[x];
        p.blue = static_cast<std::uint16_t>((unsigned(c[w]) + c[e]) >> 1);
    }
    else if constexpr (K == Kind::OddGreen)
    {
        p.red = static_cast<std::uint16_t>((unsigned(c[w]) + c[e]) >> 1);
        p.green = c[x];
        p.blue = static_cast<std::uint16_t>((unsigned(n[x]) + s[x]) >> 1);
    }
    else
    {
        // Around a red pixel the four corners are blue, around a blue one they are red, and the
        // four sides are green in both cases. Four 16-bit values add up to at most 262140, which
        // fits the unsigned sum.
        const auto corners = static_cast<std::uint16_t>((unsigned(n[w]) + n[e] + s[w] + s[e]) >> 2);
        const auto sides = static_cast<std::uint16_t>((unsigned(n[x]) + s[x] + c[w] + c[e]) >> 2);
        p.green = sides;
        if constexpr (K == Kind::Red)
        {
            p.red = c[x];
            p.blue = corners;
        }
        else
        {
            p.red = corners;
            p.blue = c[x];
        }
    }
}

//! KE is the kind of the even columns, KO of the odd ones.
template <Kind KE, Kind KO>
void demosaicRow(const std::uint16_t* n, const std::uint16_t* c, const std::uint16_t* s, Rgb16* out, unsigned int width)
{
    // Column 0 has no west neighbour, so column 1 stands in for it and is counted twice.
    demosaicPixel<KE>(n, c, s, out, 0, 1, 1);
    unsigned int x = 1;
    // Inner columns go in pairs, odd then even, without border tests. The condition keeps x + 2,
    // the east neighbour of the even column, inside the row. Width 5 handles columns 1 and 2 here,
    // column 3 just after the loop and column 4 as the last one; width 4 handles 1 and 2 here and
    // goes straight to column 3.
    for (; x + 2 < width; x += 2)
    {
        demosaicPixel<KO>(n, c, s, out, x, x - 1, x + 1);
        demosaicPixel<KE>(n, c, s, out, x + 1, x, x + 2);
    }
    // x is width - 1 (an odd column) or width - 2 (odd, with one more even column after it).
    if (x + 1 < width)
        demosaicPixel<KO>(n, c, s, out, x, x - 1, x + 1);
    // The last column mirrors its east neighbour to the west one. Its parity decides the kind:
    // even for an odd width, odd for an even width. With width 2 this is column 1, and the loop
    // has done nothing.
    const unsigned int last = width - 1;
    if (last % 2 == 0)
        demosaicPixel<KE>(n, c, s, out, last, last - 1, last - 1);
    else
        demosaicPixel<KO>(n, c, s, out, last, last - 1, last - 1);
}

// The input and output must be different buffers of width * height pixels, stored row after row
// without gaps. Each row needs the untouched mosaic rows above and below it.
void demosaic(const std::uint16_t* bayer, Rgb16* out, unsigned int width, unsigned int height,
              const BayerTransformer::bayerPattern_t& pattern)
{
    for (unsigned int y = 0; y < height; ++y)
    {
        // Row 0 uses row 1 as its northern neighbour, and the last row uses the one before it as
        // its southern one.
        const std::uint16_t* n = bayer + std::size_t(before(y)) * width;
        const std::uint16_t* c = bayer + std::size_t(y) * width;
        const std::uint16_t* s = bayer + std::size_t(after(y, height)) * width;
        Rgb16* row = out + std::size_t(y) * width;
        if (pattern.isRedJ(y))
        {
            // The greens of a red row have red beside them, so they are OddGreen; those of a blue
            // row are EvenGreen. The parity of the row's own colour tells which kind gets the even
            // columns.
            if (pattern.redI == 0)
                demosaicRow<Kind::Red, Kind::OddGreen>(n, c, s, row, width);
            else
                demosaicRow<Kind::OddGreen, Kind::Red>(n, c, s, row, width);
        }
        else if (pattern.blueI == 0)
            demosaicRow<Kind::Blue, Kind::EvenGreen>(n, c, s, row, width);
        else
            demosaicRow<Kind::EvenGreen, Kind::Blue>(n, c, s, row, width);
    }
}

// Keeps one component of each pixel and drops the other two, with no averaging. demosaic() leaves
// a pixel's own colour unchanged, so running this on its result with the same pattern gives back
// the original mosaic.
void mosaic(const Rgb16* rgb, std::uint16_t* out, unsigned int width, unsigned int height,
            const BayerTransformer::bayerPattern_t& pattern)
{
    for (unsigned int y = 0; y < height; ++y)
    {
        const Rgb16* in = rgb + std::size_t(y) * width;
        std::uint16_t* row = out + std::size_t(y) * width;
        // The component of the own colour for even columns (first) and odd columns.
        const bool redRow = pattern.isRedJ(y);
        // Parity of the columns that hold red or blue in this row; the other columns hold green.
        const unsigned int ownColumn = redRow ? pattern.redI : pattern.blueI;
        if (redRow)
            for (unsigned int x = 0; x < width; ++x)
                row[x] = (x & 1u) == ownColumn ? in[x].red : in[x].green;
        else
            for (unsigned int x = 0; x < width; ++x)
                row[x] = (x & 1u) == ownColumn ? in[x].blue : in[x].green;
    }
}
} // namespace

// Stencils --------------------------------------------------------------------------------

BayerTransformer::StencilWin3x3::StencilWin3x3(unsigned int x, unsigned int y, unsigned int width, unsigned int height)
{
    // The order of the points is a contract with the loops below: 0 is the centre, 1 to 4 are the
    // sides and 5 to 8 the corners. Points may repeat at the border; at (0, 0) all four corners
    // are (1, 1).
    const unsigned int w = before(x);
    const unsigned int e = after(x, width);
    const unsigned int n = before(y);
    const unsigned int s = after(y, height);
    points[0] = Point(x, y);
    points[1] = Point(x, n);
    points[2] = Point(x, s);
    points[3] = Point(w, y);
    points[4] = Point(e, y);
    points[5] = Point(w, n);
    points[6] = Point(e, n);
    points[7] = Point(w, s);
    points[8] = Point(e, s);
}

// In a stored position i is the column and j the row.
BayerTransformer::StencilWin3x3::StencilWin3x3(const pair_t& position, unsigned int width, unsigned int height)
    : StencilWin3x3(position.i, position.j, width, height)
{
}

// The first value is widened to unsigned, so the whole sum is formed in 32 bits and narrowed only
// after the shift.
std::uint16_t BayerTransformer::StencilWin3x3::cornerAverage(const Image<unsigned short>& bayer) const
{
    return static_cast<std::uint16_t>(
        (unsigned(at(bayer, points[5])) + at(bayer, points[6]) + at(bayer, points[7]) + at(bayer, points[8])) >> 2);
}

std::uint16_t BayerTransformer::StencilWin3x3::sideAverage(const Image<unsigned short>& bayer) const
{
    return static_cast<std::uint16_t>(
        (unsigned(at(bayer, points[1])) + at(bayer, points[2]) + at(bayer, points[3]) + at(bayer, points[4])) >> 2);
}

// Adds the full value to each corner; it neither overwrites nor divides. A corner that repeats at
// the border receives the value once for each time it is listed, so at (0, 0) the pixel (1, 1)
// gets it four times.
void BayerTransformer::StencilWin3x3::setCornerAverage(Image<unsigned short>& bayer, std::uint16_t value) const
{
    for (int k = 5; k < 9; ++k)
        at(bayer, points[k]) = sum16(at(bayer, points[k]), value);
}

// Adds in the same way to the four sides. At x = 0 west and east are the same pixel, which gets
// the value twice.
void BayerTransformer::StencilWin3x3::setSideAverage(Image<unsigned short>& bayer, std::uint16_t value) const
{
    for (int k = 1; k < 5; ++k)
        at(bayer, points[k]) = sum16(at(bayer, points[k]), value);
}

// Gives the same result as demosaicPixel() for Kind::Red, with the centre as red, the sides as
// green and the corners as blue.
Rgb16 BayerTransformer::StencilWin3x3::red(const Image<unsigned short>& bayer) const
{
    return Rgb16(at(bayer, points[0]), sideAverage(bayer), cornerAverage(bayer));
}

Rgb16 BayerTransformer::StencilWin3x3::blue(const Image<unsigned short>& bayer) const
{
    return Rgb16(cornerAverage(bayer), sideAverage(bayer), at(bayer, points[0]));
}

// Spreads a colour over the places that red() reads from. Everything is added to what the mosaic
// already holds, so the outcome depends on its earlier content.
void BayerTransformer::StencilWin3x3::setRed(Image<unsigned short>& bayer, const Rgb16& value) const
{
    at(bayer, points[0]) = sum16(at(bayer, points[0]), value.red);
    setSideAverage(bayer, value.green);
    setCornerAverage(bayer, value.blue);
}

void BayerTransformer::StencilWin3x3::setBlue(Image<unsigned short>& bayer, const Rgb16& value) const
{
    setCornerAverage(bayer, value.red);
    setSideAverage(bayer, value.green);
    at(bayer, points[0]) = sum16(at(bayer, points[0]), value.blue);
}

// Order of the points: 0 is the centre, 1 and 2 are north and south, 3 and 4 west and east. The
// averages and the setter loops rely on it.
BayerTransformer::StencilCross3x3::StencilCross3x3(unsigned int x, unsigned int y, unsigned int width,
                                                   unsigned int height)
{
    points[0] = Point(x, y);
    points[1] = Point(x, before(y));
    points[2] = Point(x, after(y, height));
    points[3] = Point(before(x), y);
    points[4] = Point(after(x, width), y);
}

BayerTransformer::StencilCross3x3::StencilCross3x3(const pair_t& position, unsigned int width, unsigned int height)
    : StencilCross3x3(position.i, position.j, width, height)
{
}

std::uint16_t BayerTransformer::StencilCross3x3::northsouthAverage(const Image<unsigned short>& bayer) const
{
    return static_cast<std::uint16_t>((unsigned(at(bayer, points[1])) + at(bayer, points[2])) >> 1);
}

std::uint16_t BayerTransformer::StencilCross3x3::eastwestAverage(const Image<unsigned short>& bayer) const
{
    return static_cast<std::uint16_t>((unsigned(at(bayer, points[3])) + at(bayer, points[4])) >> 1);
}

// Adds the value to both pixels; in row 0 both are row 1, which then gets it twice.
void BayerTransformer::StencilCross3x3::setNorthsouthAverage(Image<unsigned short>& bayer, std::uint16_t value) const
{
    for (int k = 1; k < 3; ++k)
        at(bayer, points[k]) = sum16(at(bayer, points[k]), value);
}

void BayerTransformer::StencilCross3x3::setEastwestAverage(Image<unsigned short>& bayer, std::uint16_t value) const
{
    for (int k = 3; k < 5; ++k)
        at(bayer, points[k]) = sum16(at(bayer, points[k]), value);
}

// Red comes from above and below and blue from the sides, as in Kind::EvenGreen; oddGreen() swaps
// the two.
Rgb16 BayerTransformer::StencilCross3x3::evenGreen(const Image<unsigned short>& bayer) const
{
    return Rgb16(northsouthAverage(bayer), at(bayer, points[0]), eastwestAverage(bayer));
}

Rgb16 BayerTransformer::StencilCross3x3::oddGreen(const Image<unsigned short>& bayer) const
{
    return Rgb16(eastwestAverage(bayer), at(bayer, points[0]), northsouthAverage(bayer));
}

// Adds to the same five points that evenGreen() reads, with red going north and south and blue
// west and east.
void BayerTransformer::StencilCross3x3::setEvenGreen(Image<unsigned short>& bayer, const Rgb16& value) const
{
    setNorthsouthAverage(bayer, value.red);
    at(bayer, points[0]) = sum16(at(bayer, points[0]), value.green);
    setEastwestAverage(bayer, value.blue);
}

void BayerTransformer::StencilCross3x3::setOddGreen(Image<unsigned short>& bayer, const Rgb16& value) const
{
    setEastwestAverage(bayer, value.red);
    at(bayer, points[0]) = sum16(at(bayer, points[0]), value.green);
    setNorthsouthAverage(bayer, value.blue);
}

// Codes and position lists ----------------------------------------------------------------

bool BayerTransformer::isBayerCode(int code)
{
    switch (static_cast<RTE::ColorFormat>(static_cast<unsigned int>(code)))
    {
    case RTE::ColorFormat::BayerRG_GB:
    case RTE::ColorFormat::BayerGR_BG:
    case RTE::ColorFormat::BayerGB_RG:
    case RTE::ColorFormat::BayerBG_GR:
        return true;
    default:
        return false;
    }
}

BayerTransformer::bayerPattern_t BayerTransformer::patternOf(int code)
{
    // In each case the first and third numbers differ, and so do the second and fourth: red and
    // blue share neither a column nor a row. demosaic() and mosaic() build on this when they treat
    // the rest of a red or blue row as green. A new code needs a case here as well as in
    // isBayerCode() and positionMakerMap().
    switch (static_cast<RTE::ColorFormat>(static_cast<unsigned int>(code)))
    {
    case RTE::ColorFormat::BayerRG_GB:
        return {0, 0, 1, 1};
    case RTE::ColorFormat::BayerGR_BG:
        return {1, 0, 0, 1};
    case RTE::ColorFormat::BayerGB_RG:
        return {0, 1, 1, 0};
    case RTE::ColorFormat::BayerBG_GR:
        return {1, 1, 0, 0};
    default:
        throwInvalidCode(code);
    }
}

std::map<int, BayerTransformer::PositionMaker> BayerTransformer::positionMakerMap()
{
    std::map<int, PositionMaker> makers;
    for (const RTE::ColorFormat format : {RTE::ColorFormat::BayerRG_GB, RTE::ColorFormat::BayerGR_BG,
                                          RTE::ColorFormat::BayerGB_RG, RTE::ColorFormat::BayerBG_GR})
    {
        const int code = static_cast<int>(format);
        const bayerPattern_t pattern = patternOf(code);
        // The pattern is captured by value because it ends with this loop step. The captured this
        // ties each function to the object: it fills that object's lists and must not be called
        // after its end.
        makers.emplace(code, [this, pattern](const Size& size) { makeColorPositions(size, pattern); });
    }
    return makers;
}

void BayerTransformer::reset(unsigned int pixelCount)
{
    for (std::vector<pair_t>* list : {&m_red, &m_evenGreen, &m_oddGreen, &m_blue})
    {
        list->clear();
        // A quarter each is exact for even sides, such as 4 of 16 pixels in a 4x4 image. With odd
        // sides a list may grow beyond it, which costs just another allocation.
        list->reserve(pixelCount / 4);
    }
}

void BayerTransformer::makeColorPositions(const Size& size, const bayerPattern_t& pattern)
{
    // Checked before the casts to 16 bits below, which would otherwise cut larger indices. There
    // is no lower limit here; an empty size leaves four empty lists.
    if (size.width > maxSide || size.height > maxSide)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Image too large. Needs to be at most 65536x65536"));
    // Multiplied in 64 bits, since 65536 * 65536 would come out as 0 in 32 bits.
    const std::uint64_t count = std::uint64_t(size.width) * size.height;
    for (std::vector<pair_t>* list : {&m_red, &m_evenGreen, &m_oddGreen, &m_blue})
    {
        list->clear();
        list->reserve(count / 4);
    }
    for (unsigned int r = 0; r < size.height; ++r)
        for (unsigned int c = 0; c < size.width; ++c)
        {
            const pair_t position{static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(r)};
            // The order of the tests matters: the next one looks at the column alone and the one
            // after it at the row alone, so red must be taken out first. The chain puts each
            // position into exactly one list.
            if (pattern.isRed(c, r))
                m_red.push_back(position);
            else if (!pattern.isGreenI(c))
                m_evenGreen.push_back(position);
            else if (pattern.isBlueJ(r))
                m_blue.push_back(position);
            else
                m_oddGreen.push_back(position);
        }
}

// List passes -----------------------------------------------------------------------------

void BayerTransformer::interpolateEvenGreens(const Image<unsigned short>& bayer, RGBImage& rgb) const
{
    // Writes only the pixels of its own list, so all four passes are needed for a full image. They
    // read the mosaic and write the other image, which makes their order free.
    for (const pair_t& p : m_evenGreen)
        rgb(p.i, p.j) = StencilCross3x3(p, bayer.GetWidth(), bayer.GetHeight()).evenGreen(bayer);
}

void BayerTransformer::interpolateOddGreens(const Image<unsigned short>& bayer, RGBImage& rgb) const
{
    for (const pair_t& p : m_oddGreen)
        rgb(p.i, p.j) = StencilCross3x3(p, bayer.GetWidth(), bayer.GetHeight()).oddGreen(bayer);
}

void BayerTransformer::interpolateBlues(const Image<unsigned short>& bayer, RGBImage& rgb) const
{
    for (const pair_t& p : m_blue)
        rgb(p.i, p.j) = StencilWin3x3(p, bayer.GetWidth(), bayer.GetHeight()).blue(bayer);
}

void BayerTransformer::interpolateReds(const Image<unsigned short>& bayer, RGBImage& rgb) const
{
    for (const pair_t& p : m_red)
        rgb(p.i, p.j) = StencilWin3x3(p, bayer.GetWidth(), bayer.GetHeight()).red(bayer);
}

void BayerTransformer::interpolateEvenGreens(const RGBImage& rgb, Image<unsigned short>& bayer) const
{
    // In this direction nothing is averaged: the pass copies the component that the mosaic keeps
    // at these positions.
    for (const pair_t& p : m_evenGreen)
        bayer(p.i, p.j) = rgb(p.i, p.j).green;
}

void BayerTransformer::interpolateOddGreens(const RGBImage& rgb, Image<unsigned short>& bayer) const
{
    for (const pair_t& p : m_oddGreen)
        bayer(p.i, p.j) = rgb(p.i, p.j).green;
}

void BayerTransformer::interpolateBlues(const RGBImage& rgb, Image<unsigned short>& bayer) const
{
    for (const pair_t& p : m_blue)
        bayer(p.i, p.j) = rgb(p.i, p.j).blue;
}

void BayerTransformer::interpolateReds(const RGBImage& rgb, Image<unsigned short>& bayer) const
{
    for (const pair_t& p : m_red)
        bayer(p.i, p.j) = rgb(p.i, p.j).red;
}

// Conversions -----------------------------------------------------------------------------

int BayerTransformer::verifyImage(const Image<unsigned short>& bayer)
{
    verifySize(bayer.GetWidth(), bayer.GetHeight());
    // The size is tested before the code is read. The code is returned so that the caller can pass
    // it to patternOf() without reading the attribute again.
    const int code = bayer.GetAttributes().attributeValue(Attr::rgbFrame).value<int>();
    if (!isBayerCode(code))
        throwInvalidCode(code);
    return code;
}

RGBImage BayerTransformer::interpolate3x3(const Image<unsigned short>& bayer)
{
    const bayerPattern_t pattern = patternOf(verifyImage(bayer));
    const unsigned int width = bayer.GetWidth();
    const unsigned int height = bayer.GetHeight();

    RGBImage result(bayer.GetSize(), Rgb16(0, 0, 0), true);
    result.GetMask() = bayer.GetMask();
    result.SetScaleX(bayer.GetScaleX());
    result.SetScaleY(bayer.GetScaleY());
    result.SetScaleI(bayer.GetScaleI());
    result.GetScalarFields() = bayer.GetScalarFields();
    result.SetAttributes(bayer.GetAttributes());
    // Must follow SetAttributes(), which brings the code along. The result is no longer a mosaic
    // and must not carry the code of one.
    result.GetAttributes().remove(Attr::rgbFrame);

    // Every pixel is written exactly once, row by row; the result equals the passes over
    // the four position lists.
    demosaic(bayer.GetRawPointer(), result.GetRawPointer(), width, height, pattern);
    return result;
}

Image<unsigned short> BayerTransformer::interpolate3x3(const RGBImage& rgb, int code)
{
    verifySize(rgb.GetWidth(), rgb.GetHeight());
    // An invalid code throws here, before the result is allocated.
    const bayerPattern_t pattern = patternOf(code);

    Image<unsigned short> result(rgb.GetSize(), static_cast<unsigned short>(0), true);
    result.GetMask() = rgb.GetMask();
    result.SetScaleX(rgb.GetScaleX());
    result.SetScaleY(rgb.GetScaleY());
    result.SetScaleI(rgb.GetScaleI());
    result.GetScalarFields() = rgb.GetScalarFields();
    result.SetAttributes(rgb.GetAttributes());
    // Set after the attributes are copied, so that the given code replaces any that came with the
    // RGB image. verifyImage() reads it when the mosaic is converted back.
    result.GetAttributes().setValue<int>(Attr::rgbFrame, code);

    mosaic(rgb.GetRawPointer(), result.GetRawPointer(), rgb.GetWidth(), rgb.GetHeight(), pattern);
    return result;
}
} // namespace DataObjects
