/*
 * Tests the mirrors and turns of frames against a table with one row for each step, holding its
 * rotation code, a small worked frame and the colour codes it must write. Pixels are checked a
 * second way, by simple reference functions that rebuild each map from the rotation code alone.
 * Attributes are checked against the buffer library's own flag helper and against mosaics that are
 * really moved, so the pixel map, the recorded rotation and the colour code of a step have to
 * agree. The last cases cover refused records and frames without pixels or with a single line.
 */
#include "Core/DataObjects/GeometryTransformers.h"

#include "Core/Buffer/AttributeFlagsHelper.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/BayerTransformer.h"
#include "Core/DataObjects/FrameProcessingAttributes.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

using namespace DataObjects;

namespace
{
// Built from its code point, so the labels do not depend on the encoding of the source file.
const QString degree = QString(QChar(0x00B0));

// One row of expectations. The rotation code drives both the pixel reference and the attribute
// checks, so a wrong code shows up in several tests.
struct Step
{
    // A factory and not a finished step, so each test gets an object of its own from the shared
    // table.
    std::function<std::unique_ptr<FrameTransformer>()> make;
    QString id;
    QString label;
    // Half the code, rounded down, is the number of counterclockwise quarter turns, and an odd
    // code adds a horizontal mirror. Code 5 is thus a half turn plus a horizontal mirror, which
    // equals the vertical mirror.
    int rotationCode;
    // True for the steps that swap width and height, both in the frame and in "RealFrameSize".
    bool quarterTurn;
    // The 3 x 2 frame 1 2 3 / 4 5 6 after the step, row by row.
    std::vector<std::uint16_t> threeByTwo;
    // "RGBFrame" after the step for 1, 257, 513, 769 on frames of even sides.
    std::vector<int> evenColorCodes;
};

// The lambda captures nothing, and the pointer to T is converted to one to the base class when the
// function returns it.
template <typename T>
std::function<std::unique_ptr<FrameTransformer>()> maker()
{
    return [] { return std::make_unique<T>(); };
}

const std::vector<Step>& steps()
{
    // The rows can be checked against each other. A half turn takes 1 to 769, just as the
    // horizontal mirror takes 1 to 257 and the vertical one then 257 to 769. The two plain quarter
    // turns undo each other: counterclockwise takes 1 to 513, clockwise takes 513 back to 1.
    static const std::vector<Step> table = {
        {maker<HorizontalMirror>(),
         "horinzontal-mirror",
         "Horizontal mirroring",
         1,
         false,
         {3, 2, 1, 6, 5, 4},
         {257, 1, 769, 513}},
        {maker<VerticalMirror>(),
         "vertical-mirror",
         "Vertical mirroring",
         5,
         false,
         {4, 5, 6, 1, 2, 3},
         {513, 769, 1, 257}},
        {maker<Rotate180>(),
         "rotate-180",
         "Rotation by 180" + degree,
         4,
         false,
         {6, 5, 4, 3, 2, 1},
         {769, 513, 257, 1}},
        {maker<RotateCcw90>(),
         "rotate-ccw-90",
         "Counterclockwise rotation by 90" + degree,
         2,
         true,
         {3, 6, 2, 5, 1, 4},
         {513, 1, 769, 257}},
        {maker<RotateCw90>(),
         "rotate-cw-90",
         "Clockwise rotation by 90" + degree,
         6,
         true,
         {4, 1, 5, 2, 6, 3},
         {257, 769, 1, 513}},
        {maker<RotateCcw90VMirror>(),
         "rotate-ccw-90-vertical-mirror",
         "Counterclockwise rotation by 90" + degree + " plus vertical mirror",
         7,
         true,
         {1, 4, 2, 5, 3, 6},
         {1, 513, 257, 769}},
        {maker<RotateCw90VMirror>(),
         "rotate-cw-90-vertical-mirror",
         "Clockwise rotation by 90" + degree + " plus vertical mirror",
         3,
         true,
         {6, 3, 5, 2, 4, 1},
         {769, 257, 513, 1}},
    };
    return table;
}

// Expects exactly width times height pixels, row by row: more would be written past the end of the
// frame.
FrameData frameOf(int width, int height, const std::vector<std::uint16_t>& pixels)
{
    FrameData frame(QSize(width, height));
    std::copy(pixels.begin(), pixels.end(), frame.begin());
    return frame;
}

std::vector<std::uint16_t> pixelsOf(const FrameData& frame)
{
    return std::vector<std::uint16_t>(frame.cbegin(), frame.cend());
}

// A plain picture: pixels row by row and the size.
struct Picture
{
    int width;
    int height;
    std::vector<std::uint16_t> pixels;
};

// Turns counterclockwise by a quarter: the last column becomes the first row.
Picture turnedCounterclockwise(const Picture& in)
{
    // The sides are swapped. In the 3 x 2 frame 1 2 3 / 4 5 6 the pixel 3 at x = 2, y = 0 goes to
    // row 3 - 1 - 2 = 0, column 0, and 6 goes next to it, so the first row is 3 6. The pixel 1
    // lands at index 2 * 2 + 0 = 4.
    Picture out{in.height, in.width, std::vector<std::uint16_t>(in.pixels.size())};
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            out.pixels[std::size_t(in.width - 1 - x) * out.width + y] = in.pixels[std::size_t(y) * in.width + x];
    return out;
}

Picture mirroredHorizontally(const Picture& in)
{
    // Reads from the input and writes to a copy, so no pixel is overwritten before it has been
    // read.
    Picture out = in;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            out.pixels[std::size_t(y) * in.width + (in.width - 1 - x)] = in.pixels[std::size_t(y) * in.width + x];
    return out;
}

// The second reading of a rotation code: code / 2 counterclockwise quarter turns, then a
// horizontal mirror when the code is odd.
Picture byRotationCode(Picture picture, int code)
{
    // The turns must come before the mirror, since the two do not commute. Code 7 means three
    // turns and a mirror: 1 2 3 / 4 5 6 becomes 4 1 / 5 2 / 6 3 and then 1 4 / 2 5 / 3 6, as in
    // the table.
    for (int turn = 0; turn < code / 2; ++turn)
        picture = turnedCounterclockwise(picture);
    if (code % 2 == 1)
        picture = mirroredHorizontally(picture);
    return picture;
}

// Values may be texts or number lists, as the attributes in the tests need both.
AttributesContainer attributesOf(std::initializer_list<std::pair<std::string, AttributeValue>> entries)
{
    AttributesContainer attributes;
    for (const auto& [name, value] : entries)
        attributes.setAV(name, value);
    return attributes;
}

// The placeholder lets a case expect that an attribute is absent with the same comparison it uses
// for a value.
QString textOf(const Attributes& attributes, const std::string& name)
{
    return attributes.contains(name) ? attributes.attributeValue(name).toString() : QStringLiteral("<missing>");
}

// 1 red, 2 green, 3 blue for every pixel of a mosaic of the code, from the position
// lists of the demosaicer.
Picture channelTags(int width, int height, int code)
{
    BayerTransformer bayer;
    bayer.makeColorPositions(BayerTransformer::Size(unsigned(width), unsigned(height)),
                             BayerTransformer::patternOf(code));
    // Starts with 0, which is no channel, so a pixel that is in none of the position lists stays
    // recognisable.
    Picture tags{width, height, std::vector<std::uint16_t>(std::size_t(width) * height, 0)};
    const auto tag = [&](const std::vector<BayerTransformer::pair_t>& positions, std::uint16_t value) {
        // In a position, i is the column and j the row; swapping them would tag the transposed
        // mosaic.
        for (const auto& p : positions)
            tags.pixels[std::size_t(p.j) * width + p.i] = value;
    };
    tag(bayer.redPositions(), 1);
    // Both green lists get the same tag, because a moved green pixel may change from one list to
    // the other and is still green.
    tag(bayer.evenGreenPositions(), 2);
    tag(bayer.oddGreenPositions(), 2);
    tag(bayer.bluePositions(), 3);
    return tags;
}
} // namespace

TEST(GeometryTransformers, ConstantsOfEveryStep)
{
    for (const Step& step : steps())
    {
        const auto transformer = step.make();
        EXPECT_EQ(transformer->id(), step.id);
        EXPECT_EQ(transformer->label(), step.label);
        EXPECT_EQ(transformer->category(), FrameTransformer::Geometry);
        EXPECT_EQ(transformer->minimalZentuVersion(), QVersionNumber(10, 2, 0));
        const auto clone = transformer->clone();
        // A clone must be a new object; returning the same one would give it two owners.
        EXPECT_NE(clone.get(), transformer.get());
        EXPECT_EQ(clone->id(), step.id);
    }
}

TEST(GeometryTransformers, ThreeByTwoFrame)
{
    for (const Step& step : steps())
    {
        SCOPED_TRACE(step.id.toStdString());
        const auto transformer = step.make();
        FrameData frame = frameOf(3, 2, {1, 2, 3, 4, 5, 6});
        // Only the address is kept for a comparison. It is not read through after the frame has
        // been moved away.
        const std::uint16_t* const storage = frame.data();
        const FrameData result = transformer->transformed(std::move(frame));
        // The same expected size is used for the frame and for the overload that takes only a
        // size, so the two cannot drift apart.
        const QSize expectedSize = step.quarterTurn ? QSize(2, 3) : QSize(3, 2);
        EXPECT_EQ(result.frameSize(), expectedSize);
        EXPECT_EQ(transformer->transformed(QSize(3, 2)), expectedSize);
        EXPECT_EQ(pixelsOf(result), step.threeByTwo);
        // Steps that keep the size must return the storage they were given. For quarter turns
        // nothing is said about the storage.
        if (!step.quarterTurn)
        {
            EXPECT_EQ(result.data(), storage) << "mirrors and the half turn work in place";
        }
    }
}

TEST(GeometryTransformers, EveryMapEqualsTurnsThenMirrorOfItsRotationCode)
{
    std::mt19937 random(59);
    // The shapes include a single pixel, a single column and row, and even and odd sides. An odd
    // side has a middle line that a mirror must leave in place.
    const QSize sizes[] = {QSize(1, 1), QSize(1, 7), QSize(7, 1),  QSize(2, 2),
                           QSize(5, 3), QSize(4, 6), QSize(70, 3), QSize(131, 67)};
    for (const QSize size : sizes)
    {
        Picture picture{size.width(), size.height(),
                        std::vector<std::uint16_t>(std::size_t(size.width()) * size.height())};
        // The cast keeps the low 16 bits of each random number, so the pixels cover the whole
        // value range.
        for (auto& pixel : picture.pixels)
            pixel = static_cast<std::uint16_t>(random());
        for (const Step& step : steps())
        {
            SCOPED_TRACE(testing::Message()
                         << step.id.toStdString() << " on " << size.width() << " x " << size.height());
            // Computed from the rotation code without using the step itself, so an error in the
            // step's pixel map cannot hide in the expectation.
            const Picture expected = byRotationCode(picture, step.rotationCode);
            const auto transformer = step.make();
            const FrameData result = transformer->transformed(frameOf(picture.width, picture.height, picture.pixels));
            EXPECT_EQ(result.frameSize(), QSize(expected.width, expected.height));
            EXPECT_EQ(transformer->transformed(size), QSize(expected.width, expected.height));
            EXPECT_EQ(pixelsOf(result), expected.pixels);
        }
    }
}

TEST(GeometryTransformers, RecordsWhatTheBufferFlagsHelperRecords)
{
    for (const Step& step : steps())
    {
        SCOPED_TRACE(step.id.toStdString());
        BufferApi::C_FrameImage frame(1, 1, 1, BufferApi::DT_BYTE);
        BufferApi::C_AttributeFlagsHelper helper(&frame);
        // The helper takes the code in its two parts: for code 5 that is two quarter turns and a
        // mirror.
        helper.Rotation_ProcessFlag(step.rotationCode / 2, step.rotationCode % 2 == 1);
        const BufferApi::C_FrameAttributes helperAttributes(&frame);

        // A step refuses a record without "FrameProcessing", and a quarter turn also one without
        // "RealFrameSize", so both are present.
        AttributesContainer attributes =
            attributesOf({{"FrameProcessing", "0"}, {"RealFrameSize", std::vector<int>{8, 6}}});
        step.make()->update(attributes);
        EXPECT_EQ(textOf(attributes, "FrameRotation"), helperAttributes.GetString("FrameRotation"));
        EXPECT_EQ(textOf(attributes, "FrameProcessing"), QString::number(helper.Processed_GetFlag()));
        // Pins the number itself, in addition to the agreement with the helper, so a change on
        // both sides is noticed as well.
        EXPECT_EQ(textOf(attributes, "FrameProcessing"), "2");
        // Quarter turns record 8 x 6 as 6 x 8; the other steps must leave the size as it is.
        EXPECT_EQ(attributes.attributeValue("RealFrameSize").value<std::vector<int>>(),
                  step.quarterTurn ? std::vector<int>({6, 8}) : std::vector<int>({8, 6}));
    }
}

TEST(GeometryTransformers, ColorCodesOfEvenFrames)
{
    const int codes[] = {1, 257, 513, 769};
    for (const Step& step : steps())
        for (std::size_t i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(testing::Message() << step.id.toStdString() << " code " << codes[i]);
            // With an even "RealFrameSize", and without one.
            for (const bool withSize : {true, false})
            {
                AttributesContainer attributes =
                    attributesOf({{"FrameProcessing", "0"}, {"RGBFrame", QString::number(codes[i])}});
                // Quarter turns cannot do without the size, because they have to swap it, so they
                // get it in both passes. The mirrors and the half turn are really run without it.
                if (withSize || step.quarterTurn)
                    attributes.setValue("RealFrameSize", std::vector<int>{640, 480});
                step.make()->update(attributes);
                // Without a recorded size the code must come out as for even sides: a horizontal
                // mirror turns 1 into 257 either way.
                EXPECT_EQ(textOf(attributes, "RGBFrame"), QString::number(step.evenColorCodes[i]));
            }
        }
}

TEST(GeometryTransformers, ColorCodeFollowsTheMovedMosaic)
{
    // Odd sides matter because the mosaic repeats every two pixels. Mirroring a width of 4 moves
    // column 0 to column 3 and so changes the pattern, while with a width of 5 it moves to column
    // 4 and the pattern stays.
    const QSize sizes[] = {QSize(4, 2), QSize(6, 4), QSize(5, 4), QSize(4, 5), QSize(5, 3), QSize(3, 3), QSize(2, 7)};
    for (const QSize size : sizes)
        for (const int code : {1, 257, 513, 769})
            for (const Step& step : steps())
            {
                SCOPED_TRACE(testing::Message() << step.id.toStdString() << " code " << code << " on " << size.width()
                                                << " x " << size.height());
                const Picture tags = channelTags(size.width(), size.height(), code);
                const auto transformer = step.make();
                // The frame carries channel tags in place of brightness, so after the step each
                // pixel still tells which colour it belongs to.
                const FrameData moved = transformer->transformed(frameOf(tags.width, tags.height, tags.pixels));

                // The recorded size is that before the step; update itself adjusts it.
                AttributesContainer attributes =
                    attributesOf({{"FrameProcessing", "0"},
                                  {"RealFrameSize", std::vector<int>{size.width(), size.height()}},
                                  {"RGBFrame", QString::number(code)}});
                transformer->update(attributes);
                const int written = attributes.attributeValue("RGBFrame").value<int>();
                // Stops here if the code is no mosaic code, because the next line builds a mosaic
                // from it.
                ASSERT_TRUE(BayerTransformer::isBayerCode(written)) << written;
                // Built from the written code and the new size. Equal tags mean that the code
                // describes the mosaic as it lies after the move.
                const Picture expected = channelTags(moved.frameSize().width(), moved.frameSize().height(), written);
                EXPECT_EQ(pixelsOf(moved), expected.pixels) << "written code " << written;
            }
}

TEST(GeometryTransformers, UpdateExamplesAndFailures)
{
    AttributesContainer turned =
        attributesOf({{"FrameProcessing", "0"}, {"RealFrameSize", std::vector<int>{640, 480}}, {"RGBFrame", "1"}});
    // This step has rotation code 6, swaps 640 x 480 to 480 x 640 and takes colour code 1 to 257,
    // as its table row says.
    RotateCw90().update(turned);
    EXPECT_EQ(textOf(turned, "FrameRotation"), "6");
    EXPECT_EQ(textOf(turned, "FrameProcessing"), "2");
    EXPECT_EQ(turned.attributeValue("RealFrameSize").value<std::vector<int>>(), (std::vector<int>{480, 640}));
    EXPECT_EQ(textOf(turned, "RGBFrame"), "257");

    // No colour filter: a missing "RGBFrame", or one of 0 or less, stays as it is.
    const struct
    {
        std::optional<QString> rgbFrame;
        // An empty text means that update must return without an exception.
        QString failure;
        // The value is the same as before the call in each row: a code that is not adjusted,
        // refused or not, must not be altered.
        QString after;
    } cases[] = {
        {std::nullopt, "", "<missing>"},
        {QString("0"), "", "0"},
        {QString("-1"), "", "-1"},
        {QString("2"), "Cannot adjust frame attribute RGBFrame", "2"},
        {QString("256"), "Cannot adjust frame attribute RGBFrame", "256"},
        {QString("512"), "Cannot adjust frame attribute RGBFrame", "512"},
        {QString("3"), "Invalid color format", "3"},
    };
    // The rows hold for each step, because these checks of the colour code do not depend on the
    // direction of the move.
    for (const Step& step : steps())
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << step.id.toStdString() << " " << c.after.toStdString());
            AttributesContainer attributes =
                attributesOf({{"FrameProcessing", "0"}, {"RealFrameSize", std::vector<int>{4, 2}}});
            // The row without a value leaves the attribute out entirely, which differs from
            // setting an empty text.
            if (c.rgbFrame)
                attributes.setValue("RGBFrame", *c.rgbFrame);
            QString failure;
            try
            {
                step.make()->update(attributes);
            }
            catch (const RTE::Exception& error)
            {
                // Catches the base class, so this test fixes the message of a refusal but not its
                // exact class.
                failure = error.message();
            }
            EXPECT_EQ(failure, c.failure);
            EXPECT_EQ(textOf(attributes, "RGBFrame"), c.after);
            // The rotation is there even when the colour code was refused, so a failed update
            // leaves a partly changed record. Whoever calls a step directly has to deal with that.
            EXPECT_EQ(textOf(attributes, "FrameRotation"), QString::number(step.rotationCode))
                << "written before the colour code";
        }

    // The first record lacks the size as well, yet the message names the rotation, so the rotation
    // is checked first. The last record has a size of three numbers where exactly two are
    // expected.
    const struct
    {
        AttributesContainer attributes;
        QString failure;
    } failing[] = {
        {attributesOf({{"FrameProcessing", "0"}, {"FrameRotation", "6"}}),
         "Attribute FrameRotation is already updated"},
        {attributesOf({{"RealFrameSize", std::vector<int>{4, 2}}}), "Attribute FrameProcessing does not exist"},
        {attributesOf({{"FrameProcessing", "0"}}), "Attribute RealFrameSize does not exist"},
        {attributesOf({{"FrameProcessing", "0"}, {"RealFrameSize", std::vector<int>{4, 2, 1}}}),
         "Found invalid frame attribute RealFrameSize"},
    };
    // Copied on purpose: the table is const, while update needs a record it can write to.
    for (auto c : failing)
    {
        QString failure;
        try
        {
            // A quarter turn is used because it cannot work without a valid "RealFrameSize".
            RotateCcw90().update(c.attributes);
        }
        catch (const RTE::LogicError& error)
        {
            failure = error.message();
        }
        EXPECT_EQ(failure, c.failure);
    }
}

TEST(GeometryTransformers, DegenerateFrames)
{
    for (const Step& step : steps())
    {
        SCOPED_TRACE(step.id.toStdString());
        const auto transformer = step.make();
        // A frame of width 0 has no pixels, so the step must cope with empty storage and return an
        // empty frame.
        const FrameData empty = transformer->transformed(FrameData(QSize(0, 4)));
        EXPECT_TRUE(empty.empty());
        // The sides are swapped even when one of them is 0, which keeps the size consistent with
        // that of other frames.
        EXPECT_EQ(transformer->transformed(QSize(0, 4)), step.quarterTurn ? QSize(4, 0) : QSize(0, 4));
    }
    // With a single row the top and bottom row are the same, and with a single column the left and
    // right one are, so the mirror must leave the pixels unchanged.
    const FrameData row = VerticalMirror().transformed(frameOf(4, 1, {1, 2, 3, 4}));
    EXPECT_EQ(pixelsOf(row), (std::vector<std::uint16_t>{1, 2, 3, 4}));
    const FrameData column = HorizontalMirror().transformed(frameOf(1, 3, {7, 8, 9}));
    EXPECT_EQ(pixelsOf(column), (std::vector<std::uint16_t>{7, 8, 9}));
}
