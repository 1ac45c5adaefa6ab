// Bayer demosaicing and mosaicing: the four arrangements against a per-pixel reference,
// the border mirroring, the position lists, the companions of the results and the
// refusals.

#include "Core/Common/Attr.h"
#include "Core/DataObjects/BayerTransformer.h"
#include "Core/DataObjects/ScalarFields.h"

#include "RGBTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace DataObjects;
using namespace RGBTests;

namespace
{
// Puts a flat row-major pixel list into the same text form as a result image, so a mismatch can be
// read from the two texts. The height is the list size divided by the width, so the width must not
// be zero and the list must hold whole rows: 4 pixels at width 2 describe a 2 x 2 image.
std::string pixelsOf(const std::vector<Rgb16>& pixels, unsigned int width)
{
    return describePixels(RGBImage(pixels, width, static_cast<unsigned int>(pixels.size() / width)));
}

// At (0, 0) north and south both fall on the 60 and west and east both on the 50, so green is (60
// + 60 + 50 + 50) / 4 = 55. All four corners fall on the 20, which gives blue.
TEST(BayerTransformer, TwoByTwoCellMirrorsEveryNeighbourBackIntoTheCell)
{
    Image<unsigned short> mosaic(2, 2, true);
    mosaic(0, 0) = 100;
    mosaic(1, 0) = 50;
    mosaic(0, 1) = 60;
    mosaic(1, 1) = 20;
    // Demosaicing takes the arrangement from this attribute rather than from an argument, and
    // throws when it is absent. Code 1 has red at (0, 0).
    mosaic.GetAttributes().setValue<int>(Attr::rgbFrame, 1);

    const RGBImage rgb = BayerTransformer().interpolate3x3(mosaic);
    // The two greens keep their measured 50 and 60 and take red and blue from the neighbours
    // beside and above them; only red and blue pixels need an average for green.
    const std::vector<Rgb16> expected = {{100, 55, 20}, {100, 50, 20}, {100, 60, 20}, {100, 55, 20}};
    EXPECT_EQ(describePixels(rgb), pixelsOf(expected, 2));
}

struct MosaicShape
{
    unsigned int width;
    unsigned int height;
};

// googletest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of MosaicShape. Without it a failing case would show the raw bytes of the struct instead of a
// size such as 64x33.
void PrintTo(const MosaicShape& s, std::ostream* os)
{
    *os << s.width << "x" << s.height;
}

class BayerDemosaicing : public ::testing::TestWithParam<std::pair<MosaicShape, Arrangement>>
{
};

// Holds two routes against one reference: the single call, and the four passes run by hand. The
// reference is given the letters of the cell, not the code, so a wrong link between code and
// arrangement also fails here.
TEST_P(BayerDemosaicing, EqualsThePerPixelReferenceAndTheListPasses)
{
    const auto& [shape, arrangement] = GetParam();
    const Image<unsigned short> mosaic =
        randomMosaic(shape.width, shape.height, arrangement.code, shape.width * 131 + shape.height + arrangement.code);

    BayerTransformer transformer;
    const RGBImage rgb = transformer.interpolate3x3(mosaic);
    const std::string expected = pixelsOf(referenceDemosaic(mosaic, arrangement.cell), shape.width);
    EXPECT_EQ(describePixels(rgb), expected);

    // The passes over the four position lists, in the order even greens, odd greens,
    // blues, reds, give the same image.
    RGBImage byLists(mosaic.GetSize(), Rgb16(1, 2, 3), true);
    // Has to run before the passes, and with the size of this mosaic, because it fills the lists
    // they walk. The target starts as (1, 2, 3) in all pixels, so one that no pass writes stands
    // out against the reference.
    transformer.positionMakerMap().at(arrangement.code)(mosaic.GetSize());
    transformer.interpolateEvenGreens(mosaic, byLists);
    transformer.interpolateOddGreens(mosaic, byLists);
    transformer.interpolateBlues(mosaic, byLists);
    transformer.interpolateReds(mosaic, byLists);
    EXPECT_EQ(describePixels(byLists), expected);
}

// The round trip is exact although demosaicing divides: each pixel keeps its measured sample in
// its own channel, and mosaicing picks just that channel. A red pixel (100, 55, 20) gives back
// 100, and the interpolated 55 and 20 are dropped.
TEST_P(BayerDemosaicing, MosaicingTheDemosaicedImageRestoresTheMosaic)
{
    const auto& [shape, arrangement] = GetParam();
    const Image<unsigned short> mosaic = randomMosaic(shape.width, shape.height, arrangement.code, 7 + shape.width);

    const RGBImage rgb = BayerTransformer().interpolate3x3(mosaic);
    // This overload needs the code as an argument, since a demosaiced image no longer carries the
    // attribute. It writes the code to its result, as the attribute check below confirms.
    const Image<unsigned short> again = BayerTransformer().interpolate3x3(rgb, arrangement.code);
    EXPECT_EQ(describeData(again), describeData(mosaic));
    EXPECT_EQ(again.GetAttributes().attributeValue(Attr::rgbFrame).value<int>(), arrangement.code);

    // The list passes of mosaicing write the same pixels.
    BayerTransformer transformer;
    transformer.positionMakerMap().at(arrangement.code)(rgb.GetSize());
    Image<unsigned short> byLists(rgb.GetSize(), static_cast<unsigned short>(0), true);
    transformer.interpolateEvenGreens(rgb, byLists);
    transformer.interpolateOddGreens(rgb, byLists);
    transformer.interpolateBlues(rgb, byLists);
    transformer.interpolateReds(rgb, byLists);
    // Compares pixel values only; the passes are run on a bare image, which was never given the
    // attribute that the full call sets.
    EXPECT_TRUE(std::equal(byLists.begin(), byLists.end(), mosaic.begin()));
}

// Crosses each shape with each arrangement. The shapes 2 x 2, 5 x 2 and 2 x 3 consist of border
// pixels alone, so mirroring is at work everywhere, while 3 x 5 and 64 x 33 have inner pixels as
// well and an odd side that cuts the last cell in half.
std::vector<std::pair<MosaicShape, Arrangement>> demosaicCases()
{
    std::vector<std::pair<MosaicShape, Arrangement>> cases;
    for (const MosaicShape shape :
         {MosaicShape{2, 2}, MosaicShape{3, 5}, MosaicShape{64, 33}, MosaicShape{5, 2}, MosaicShape{2, 3}})
        for (const Arrangement& arrangement : arrangements())
            cases.emplace_back(shape, arrangement);
    return cases;
}

// Test names must be unique and may hold only letters, digits and underscores, hence forms such as
// 2x2_code1. Two cases with the same shape and code would clash.
INSTANTIATE_TEST_SUITE_P(Mosaics, BayerDemosaicing, ::testing::ValuesIn(demosaicCases()), [](const auto& info) {
    return std::to_string(info.param.first.width) + "x" + std::to_string(info.param.first.height) + "_code" +
           std::to_string(info.param.second.code);
});

TEST(BayerTransformer, PositionListsFollowTheArrangementInRowMajorOrder)
{
    for (const Arrangement& arrangement : arrangements())
    {
        SCOPED_TRACE(arrangement.code);
        BayerTransformer transformer;
        // The odd width leaves half a cell at the right edge, so the lists differ in length and a
        // maker that steps in whole cells would miss or overrun the last column.
        const BayerTransformer::Size size(5, 4);
        transformer.positionMakerMap().at(arrangement.code)(size);

        // Every pixel in exactly one list, of the colour the cell gives it; greens split by
        // the colour above them.
        std::set<std::pair<unsigned int, unsigned int>> seen;
        // The set is shared by all four calls, so a pixel is caught when it appears twice in one
        // list and also when it appears in two lists. Together with the final count of 20, for 5 x
        // 4 pixels, this shows that none is left out.
        const auto check = [&](const std::vector<BayerTransformer::pair_t>& list, const char* what, auto belongs) {
            for (std::size_t k = 0; k < list.size(); ++k)
            {
                const BayerTransformer::pair_t p = list[k];
                EXPECT_TRUE(belongs(p.i, p.j)) << what << " at " << p.i << "," << p.j;
                EXPECT_TRUE(seen.emplace(p.i, p.j).second) << what << " twice at " << p.i << "," << p.j;
                if (k > 0)
                {
                    // Row times 100 plus column orders positions row by row as long as columns
                    // stay below 100; here they end at 4. (4, 0) gives 4 and (0, 1) gives 100.
                    EXPECT_LT(list[k - 1].j * 100 + list[k - 1].i, p.j * 100 + p.i) << what << " not row-major";
                }
            }
        };
        const char* cell = arrangement.cell;
        check(transformer.redPositions(), "red", [&](unsigned i, unsigned j) { return colourAt(cell, i, j) == 'R'; });
        check(transformer.bluePositions(), "blue", [&](unsigned i, unsigned j) { return colourAt(cell, i, j) == 'B'; });
        // An even green has red above and below it, an odd green has red to its left and right.
        // Looking one step down or right is enough because the cell repeats every two pixels, and
        // it may leave the image because colourAt is given only the cell and the coordinates.
        check(transformer.evenGreenPositions(), "even green",
              [&](unsigned i, unsigned j) { return colourAt(cell, i, j) == 'G' && colourAt(cell, i, j + 1) == 'R'; });
        check(transformer.oddGreenPositions(), "odd green",
              [&](unsigned i, unsigned j) { return colourAt(cell, i, j) == 'G' && colourAt(cell, i + 1, j) == 'R'; });
        EXPECT_EQ(seen.size(), 20u);
    }
}

// Pins the meaning of each code by literal positions, independent of the cell letters used
// elsewhere: red starts at (0, 0), (1, 0), (0, 1) or (1, 1) and recurs every two pixels. Of 16
// pixels, 4 are red, 4 blue and 8 green.
TEST(BayerTransformer, RedPixelsOfTheArrangementsOnAFourByFourImage)
{
    // clang-format off
    const std::vector<std::pair<int, std::vector<BayerTransformer::pair_t>>> cases = {
        {1,   {{0, 0}, {2, 0}, {0, 2}, {2, 2}}},
        {257, {{1, 0}, {3, 0}, {1, 2}, {3, 2}}},
        {513, {{0, 1}, {2, 1}, {0, 3}, {2, 3}}},
        {769, {{1, 1}, {3, 1}, {1, 3}, {3, 3}}},
    };
    // clang-format on
    for (const auto& [code, reds] : cases)
    {
        BayerTransformer transformer;
        transformer.positionMakerMap().at(code)(BayerTransformer::Size(4, 4));
        EXPECT_EQ(transformer.redPositions(), reds) << code;
        EXPECT_EQ(transformer.bluePositions().size(), 4u) << code;
        EXPECT_EQ(transformer.evenGreenPositions().size() + transformer.oddGreenPositions().size(), 8u) << code;
    }
    // The loop has found a maker for each of its four codes, so a size of four means that no other
    // code has one.
    EXPECT_EQ(BayerTransformer().positionMakerMap().size(), 4u);
}

// Follows mask, scales, scalar fields and attributes through both directions. Only the arrangement
// code is treated differently: demosaicing drops it, mosaicing adds it.
TEST(BayerTransformer, ResultsCarryTheCompanionsOfTheirSource)
{
    Image<unsigned short> mosaic = randomMosaic(4, 3, 513, 5);
    mosaic.SetMaskValid(1, 2, false);
    mosaic.SetScaleX(scale(0.5, 1, "mm", "x"));
    mosaic.SetScaleY(scale(2, 3, "mm", "y"));
    mosaic.SetScaleI(scale(4, 5, "counts", "light"));
    mosaic.GetAttributes().setAV("Camera", "colour");
    auto field = mosaic.GetScalarFields().AddT<float>(QStringLiteral("Speed"));
    for (std::uint64_t i = 0; i < field->size(); ++i)
        (*field)[i] = float(i);

    RGBImage rgb = BayerTransformer().interpolate3x3(mosaic);
    EXPECT_EQ(describe(rgb.GetMask()), describe(mosaic.GetMask()));
    EXPECT_EQ(describe(rgb.GetScaleX()), describe(mosaic.GetScaleX()));
    EXPECT_EQ(describe(rgb.GetScaleY()), describe(mosaic.GetScaleY()));
    EXPECT_EQ(describe(rgb.GetScaleI()), describe(mosaic.GetScaleI()));
    EXPECT_EQ(describe(rgb.GetScalarFields()), describe(mosaic.GetScalarFields()));
    EXPECT_EQ(describe(rgb.GetAttributes()), "Camera=colour\n") << "RGBFrame is removed, the rest kept";

    // The fields are copies: changing the result's leaves the mosaic's.
    (*rgb.GetScalarFields().GetT<float>(QStringLiteral("Speed")))[0] = 99.0f;
    EXPECT_EQ((*field)[0], 0.0f);

    // Uses another code than the 513 of the first mosaic, so the 257 found below can only come
    // from the argument.
    const Image<unsigned short> back = BayerTransformer().interpolate3x3(rgb, 257);
    // The comparison starts at the word "mask" because the two images hold different pixel types.
    // Should the word be absent from a description, substr throws and the test fails rather than
    // comparing nothing.
    EXPECT_EQ(describeData(back).substr(describeData(back).find("mask")),
              describeData(rgb).substr(describeData(rgb).find("mask")));
    EXPECT_EQ(describe(back.GetAttributes()), "Camera=colour\nRGBFrame=257\n");
    EXPECT_EQ(back.GetAttributes().attributeValue(Attr::rgbFrame).GetType(), AttributeValue::Int32);
    EXPECT_FALSE(rgb.GetAttributes().contains(Attr::rgbFrame)) << "the source keeps its attributes";
}

// The expected texts also fix the order of the checks: a 1 x 8 mosaic with the invalid code 2 is
// refused for its size, not its code. The upper limit is inclusive, as 65536 is accepted and 65537
// is not.
TEST(BayerTransformer, RefusalsNameTheFaultBeforeAnyWork)
{
    // Returns a closure that runs later in the loop, so it captures by value; the parameters are
    // gone by then. A null code leaves the attribute unset, which is a different error from an
    // invalid number.
    const auto demosaic = [](unsigned int w, unsigned int h, const char* code) {
        return [=] {
            Image<unsigned short> mosaic(w, h, static_cast<unsigned short>(0), true);
            if (code != nullptr)
                mosaic.GetAttributes().setAV(Attr::rgbFrame, QString::fromLatin1(code).toInt());
            BayerTransformer().interpolate3x3(mosaic);
        };
    };
    const auto mosaic = [](unsigned int w, unsigned int h, int code) {
        return [=] { BayerTransformer().interpolate3x3(RGBImage(w, h, Rgb16(), true), code); };
    };
    const std::string small = "VerificationFailed: Image to small. Needs to be at least 2x2";
    const std::string large = "VerificationFailed: Image too large. Needs to be at most 65536x65536";
    // clang-format off
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"VerificationFailed: Invalid RGBFrame attribute: 2",      demosaic(2, 2, "2")},
        {"VerificationFailed: Invalid RGBFrame attribute: 0",      demosaic(2, 2, "0")},
        {"VerificationFailed: Invalid RGBFrame attribute: -1",     demosaic(2, 2, "-1")},
        {"VerificationFailed: Invalid RGBFrame attribute: 256",    demosaic(2, 2, "256")},
        {"InvalidArgumentError: Attribute value is null.",         demosaic(2, 2, nullptr)},
        {small,                                                    demosaic(1, 8, "1")},
        {small,                                                    demosaic(8, 1, "1")},
        {small,                                                    demosaic(1, 8, "2")},
        {large,                                                    demosaic(65537, 2, "1")},
        {large,                                                    demosaic(2, 65537, "1")},
        {"",                                                       demosaic(65536, 2, "769")},
        {"VerificationFailed: Invalid RGBFrame attribute: 2",      mosaic(2, 2, 2)},
        {"VerificationFailed: Invalid RGBFrame attribute: 0",      mosaic(2, 2, 0)},
        {"VerificationFailed: Invalid RGBFrame attribute: -257",   mosaic(2, 2, -257)},
        {small,                                                    mosaic(1, 8, 1)},
        {small,                                                    mosaic(8, 1, 5)},
        {large,                                                    mosaic(65537, 2, 1)},
        {large,                                                    mosaic(2, 65537, 7)},
        {"",                                                       mosaic(2, 65536, 513)},
    };
    // clang-format on
    for (std::size_t k = 0; k < cases.size(); ++k)
        EXPECT_EQ(thrown(cases[k].second), cases[k].first) << "case " << k;

    // The list maker checks the upper limit itself, so calling it directly does not get round the
    // limit. The height of 1 is not what gets reported.
    EXPECT_EQ(thrown([] { BayerTransformer().makeColorPositions(BayerTransformer::Size(65537, 1), {}); }), large);
}

TEST(BayerTransformer, StencilSumsAddEveryPixelIntoThePointsItsDemosaicingReads)
{
    // Adding each demosaiced pixel of the 2 x 2 cell back through the stencil members sums
    // every value that the mirrored neighbourhoods read, with no division.
    Image<unsigned short> mosaic(2, 2, true);
    mosaic(0, 0) = 100;
    mosaic(1, 0) = 50;
    mosaic(0, 1) = 60;
    mosaic(1, 1) = 20;
    mosaic.GetAttributes().setValue<int>(Attr::rgbFrame, 1);
    BayerTransformer transformer;
    const RGBImage rgb = transformer.interpolate3x3(mosaic);

    transformer.positionMakerMap().at(1)(rgb.GetSize());
    // Must start at zero, because the stencil members add to what is there instead of assigning.
    Image<unsigned short> sums(2, 2, static_cast<unsigned short>(0), true);
    for (const auto& p : transformer.redPositions())
        BayerTransformer::StencilWin3x3(p, 2, 2).setRed(sums, rgb(p.i, p.j));
    for (const auto& p : transformer.bluePositions())
        BayerTransformer::StencilWin3x3(p, 2, 2).setBlue(sums, rgb(p.i, p.j));
    for (const auto& p : transformer.evenGreenPositions())
        BayerTransformer::StencilCross3x3(p, 2, 2).setEvenGreen(sums, rgb(p.i, p.j));
    for (const auto& p : transformer.oddGreenPositions())
        BayerTransformer::StencilCross3x3(p, 2, 2).setOddGreen(sums, rgb(p.i, p.j));
    // The 900 at (0, 0) is red 100 from its own pixel, 4 x 100 from the corners of the blue pixel
    // and 2 x 100 from each green. The greens collect 50 + 4 x 55 = 270 and 60 + 4 x 55 = 280, and
    // blue collects 20 + 4 x 20 + 2 x 20 + 2 x 20 = 180.
    EXPECT_EQ(std::vector<unsigned short>(sums.begin(), sums.end()), (std::vector<unsigned short>{900, 270, 280, 180}));

    // The sums wrap as 16-bit additions.
    Image<unsigned short> wrapped(2, 2, static_cast<unsigned short>(65535), true);
    // 65535 + 2 wraps to 1, and the second addition makes 3. The centre is not a side and keeps
    // its value.
    BayerTransformer::StencilWin3x3(0, 0, 2, 2).setSideAverage(wrapped, 2);
    EXPECT_EQ(wrapped(1, 0), 3) << "east and the mirrored west are the same pixel: two additions";
    EXPECT_EQ(wrapped(0, 0), 65535);
}

// A step over the border lands one pixel inside it: in a side of 3, -1 becomes 1 and 3 becomes 1.
// This keeps the coordinate odd or even as before, so the mirrored pixel has the colour the
// missing one would have had.
TEST(BayerTransformer, StencilPointsMirrorAtEveryBorder)
{
    // (x, y) in a 3 x 3 image: the points in the order centre, N, S, W, E, NW, NE, SW, SE.
    const auto points = [](unsigned int x, unsigned int y) {
        std::string text;
        for (const auto& p : BayerTransformer::StencilWin3x3(x, y, 3, 3).points)
            text += std::to_string(p.x) + std::to_string(p.y) + " ";
        return text;
    };
    // Each group is x followed by y, readable because coordinates here have one digit. At the
    // corner (0, 0) north mirrors onto south and west onto east, and all four diagonals meet in
    // (1, 1).
    EXPECT_EQ(points(0, 0), "00 01 01 10 10 11 11 11 11 ");
    EXPECT_EQ(points(1, 1), "11 10 12 01 21 00 20 02 22 ");
    EXPECT_EQ(points(2, 2), "22 21 21 12 12 11 11 11 11 ");
    EXPECT_EQ(points(2, 0), "20 21 21 10 10 11 11 11 11 ");

    // The cross has the first five points of the window, in the same order and without the
    // diagonals. It is built here from a position pair instead of two coordinates.
    std::string cross;
    for (const auto& p : BayerTransformer::StencilCross3x3(BayerTransformer::pair_t{0, 2}, 3, 3).points)
        cross += std::to_string(p.x) + std::to_string(p.y) + " ";
    EXPECT_EQ(cross, "02 01 01 12 12 ");
}
} // namespace
