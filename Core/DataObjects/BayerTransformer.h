#pragma once

// Bayer-mosaic camera images to colour images and back.
//
// A colour camera delivers one colour component per pixel, arranged in repeating 2 x 2
// cells; the frame attribute "RGBFrame" names the arrangement by its colour-format code
// (RTE::ColorFormat):
//
//   code  red pixels at      blue pixels at     2 x 2 cell
//         column, row        column, row        row 0 / row 1
//   1     even, even         odd, odd           R G / G B
//   257   odd, even          even, odd          G R / B G
//   513   even, odd          odd, even          G B / R G
//   769   odd, odd           even, even         B G / G R
//
// Demosaicing fills the two missing components of every pixel from its 3 x 3
// neighbourhood: a green pixel takes the averages of its two neighbours of each other
// colour along the row and along the column; a red or blue pixel takes the average of
// its four side neighbours for green and of its four corner neighbours for the third
// colour. At the image border the neighbourhood is mirrored into the image (a missing
// west column is column x + 1, and so on), so images of at least 2 x 2 need nothing
// outside. Sums are formed in integers and the averages truncate.
//
// Mosaicing gives every pixel the component of its own colour taken from its own colour
// pixel. Demosaicing keeps every pixel's own component, so mosaicing a demosaiced image
// with the same code restores the mosaic exactly.
//
// Positions are 16-bit values, so images are limited to 65536 pixels in each direction.

#include "Core/Common/Point.h"
#include "Core/Common/Size.h"
#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/RGBImage.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace DataObjects
{
class WEXBASE_EXPORT BayerTransformer
{
public:
    //! Parities (0 or 1) of the red column, red row, blue column and blue row.
    struct bayerPattern_t
    {
        std::uint16_t redI = 0;
        std::uint16_t redJ = 0;
        std::uint16_t blueI = 0;
        std::uint16_t blueJ = 0;

        bool isRedI(unsigned int i) const { return (i & 1u) == redI; }
        bool isRedJ(unsigned int j) const { return (j & 1u) == redJ; }
        //! A column of the blue pixels and of the odd greens.
        bool isGreenI(unsigned int i) const { return (i & 1u) == blueI; }
        bool isBlueJ(unsigned int j) const { return (j & 1u) == blueJ; }
        bool isRed(unsigned int i, unsigned int j) const { return isRedI(i) && isRedJ(j); }
        bool isBlue(unsigned int i, unsigned int j) const { return isGreenI(i) && isBlueJ(j); }
    };

    //! A pixel position: column, then row.
    struct pair_t
    {
        std::uint16_t i = 0;
        std::uint16_t j = 0;

        friend bool operator==(const pair_t&, const pair_t&) = default;
    };

    using Size = Math::Size2T<unsigned int>;
    using Point = Math::Point2T<unsigned int>;
    using PositionMaker = std::function<void(const Size&)>;

    //! The 3 x 3 neighbourhood of a position, mirrored into the image at its border:
    //! centre, north, south, west, east, north-west, north-east, south-west, south-east.
    struct WEXBASE_EXPORT StencilWin3x3
    {
        StencilWin3x3(unsigned int x, unsigned int y, unsigned int width, unsigned int height);
        StencilWin3x3(const pair_t& position, unsigned int width, unsigned int height);

        //! The colour of a red or a blue position of the mosaic.
        Rgb16 red(const Image<unsigned short>& bayer) const;
        Rgb16 blue(const Image<unsigned short>& bayer) const;
        //! Add the components of the colour, as unsigned 16-bit additions, to the points
        //! from which red() or blue() reads them.
        void setRed(Image<unsigned short>& bayer, const Rgb16& value) const;
        void setBlue(Image<unsigned short>& bayer, const Rgb16& value) const;

        //! (NW + NE + SW + SE) >> 2 and (N + S + W + E) >> 2.
        std::uint16_t cornerAverage(const Image<unsigned short>& bayer) const;
        std::uint16_t sideAverage(const Image<unsigned short>& bayer) const;
        //! Add the value to each corner or to each side point.
        void setCornerAverage(Image<unsigned short>& bayer, std::uint16_t value) const;
        void setSideAverage(Image<unsigned short>& bayer, std::uint16_t value) const;

        Point points[9];
    };

    //! The first five points of the 3 x 3 neighbourhood: centre, north, south, west, east.
    struct WEXBASE_EXPORT StencilCross3x3
    {
        StencilCross3x3(unsigned int x, unsigned int y, unsigned int width, unsigned int height);
        StencilCross3x3(const pair_t& position, unsigned int width, unsigned int height);

        //! The colour of a green position in a red column (red north and south) or in a
        //! blue column (red west and east).
        Rgb16 evenGreen(const Image<unsigned short>& bayer) const;
        Rgb16 oddGreen(const Image<unsigned short>& bayer) const;
        void setEvenGreen(Image<unsigned short>& bayer, const Rgb16& value) const;
        void setOddGreen(Image<unsigned short>& bayer, const Rgb16& value) const;

        //! (N + S) >> 1 and (W + E) >> 1.
        std::uint16_t northsouthAverage(const Image<unsigned short>& bayer) const;
        std::uint16_t eastwestAverage(const Image<unsigned short>& bayer) const;
        void setNorthsouthAverage(Image<unsigned short>& bayer, std::uint16_t value) const;
        void setEastwestAverage(Image<unsigned short>& bayer, std::uint16_t value) const;

        Point points[5];
    };

    BayerTransformer() = default;

    // The two conversions work row by row and leave the position lists as they are; the
    // passes over the lists (makeColorPositions, then the interpolate members below, even
    // greens, odd greens, blues, reds) give the same pixels.

    //! Demosaicing: a colour image of the mosaic's size, mask, X, Y and intensity scales,
    //! a copy of its scalar fields and its attributes without "RGBFrame".
    //! RTE::VerificationFailed as verifyImage.
    RGBImage interpolate3x3(const Image<unsigned short>& bayer);
    //! Mosaicing for the arrangement `code`: a 16-bit image of the colour image's size,
    //! mask, X, Y and intensity scales, a copy of its scalar fields and its attributes,
    //! with "RGBFrame" = code. RTE::VerificationFailed "Image to small. Needs to be at
    //! least 2x2", "Image too large. Needs to be at most 65536x65536" and, for a code that
    //! names no arrangement, "Invalid RGBFrame attribute: <code>", in this order.
    Image<unsigned short> interpolate3x3(const RGBImage& rgb, int code);

    //! The mosaic's arrangement code. RTE::VerificationFailed "Image to small. Needs to be
    //! at least 2x2", "Image too large. Needs to be at most 65536x65536", then "Invalid
    //! RGBFrame attribute: <code>"; a missing "RGBFrame" fails in the attribute value
    //! ("Attribute value is null.").
    static int verifyImage(const Image<unsigned short>& bayer);
    //! Whether the code names one of the four arrangements.
    static bool isBayerCode(int code);
    //! The parities of one of the four codes; RTE::VerificationFailed "Invalid RGBFrame
    //! attribute: <code>" for any other.
    static bayerPattern_t patternOf(int code);

    //! For each of the four codes, a function that fills this transformer's position lists
    //! for a size with the code's arrangement.
    std::map<int, PositionMaker> positionMakerMap();
    //! Fills the four position lists for the size, each in row-major order. Sizes beyond
    //! 65536 in either direction are refused as by interpolate3x3.
    void makeColorPositions(const Size& size, const bayerPattern_t& pattern);
    //! Empties the four lists and gives each room for pixelCount / 4 positions.
    void reset(unsigned int pixelCount);

    const std::vector<pair_t>& redPositions() const { return m_red; }
    const std::vector<pair_t>& evenGreenPositions() const { return m_evenGreen; }
    const std::vector<pair_t>& oddGreenPositions() const { return m_oddGreen; }
    const std::vector<pair_t>& bluePositions() const { return m_blue; }

    // One pass over one position list of the last makeColorPositions. Demosaicing forms:
    // read the mosaic and write the colour pixels of the positions. Mosaicing forms: write
    // the mosaic pixels of the positions from the colour pixels of the same positions.
    // Both images must have the size the lists were made for.
    void interpolateEvenGreens(const Image<unsigned short>& bayer, RGBImage& rgb) const;
    void interpolateOddGreens(const Image<unsigned short>& bayer, RGBImage& rgb) const;
    void interpolateBlues(const Image<unsigned short>& bayer, RGBImage& rgb) const;
    void interpolateReds(const Image<unsigned short>& bayer, RGBImage& rgb) const;
    void interpolateEvenGreens(const RGBImage& rgb, Image<unsigned short>& bayer) const;
    void interpolateOddGreens(const RGBImage& rgb, Image<unsigned short>& bayer) const;
    void interpolateBlues(const RGBImage& rgb, Image<unsigned short>& bayer) const;
    void interpolateReds(const RGBImage& rgb, Image<unsigned short>& bayer) const;

private:
    std::vector<pair_t> m_red;
    std::vector<pair_t> m_evenGreen;
    std::vector<pair_t> m_oddGreen;
    std::vector<pair_t> m_blue;
};
} // namespace DataObjects
