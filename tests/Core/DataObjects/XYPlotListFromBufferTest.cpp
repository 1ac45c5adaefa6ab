// XY-plot buffers read into plot lists frame by frame: acceptance, ids, rows, masks,
// uncertainties, scales, skipped frames, agreement with the data-lines reader on what the
// writer produced, and the equidistance test.

#include "Core/DataObjects/XYPlotListFromBuffer.h"

#include "PlotDataTestSupport.h"

#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/XYPlotBuffer.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include "support/BufferDescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace DataObjects;
using namespace PlotDataTest;
using TestSupport::thrownMessage;
using BufferPtr = std::unique_ptr<BufferApi::I_Buffer>;

namespace
{
//! Frames of two rows: y = x + 100 * frame in row 0, x = 2 * x in row 1.
BufferPtr plotBuffer(unsigned int frames, unsigned int width,
                     const std::map<std::string, QString>& attributes = {{"ViewPlotMode", QStringLiteral("1")}})
{
    // The default argument sets ViewPlotMode to "1", which makes the two-row buffer count as XY
    // plots. A caller that passes its own map replaces this default entirely. The attributes go on
    // the buffer, not on the frames, and the caller owns the result.
    BufferPtr buffer(BufferApi::CreateBuffer());
    for (const auto& [name, value] : attributes)
        BufferAttributes(*buffer).setValue(name, value);
    for (unsigned int f = 0; f < frames; ++f)
    {
        BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(width, 2, 1, BufferApi::DT_FLOAT);
        for (unsigned int x = 0; x < width; ++x)
        {
            // In frame 2, column 3 gets 203 in row 0 and 6 in row 1. These are whole numbers small
            // enough for a float to hold exactly, so the tests may compare them with EXPECT_EQ
            // instead of a tolerance.
            frame->SetPixelDouble(x, 0, 0, x + 100.0 * f);
            frame->SetPixelDouble(x, 1, 0, 2.0 * x);
        }
    }
    return buffer;
}

void addTypedScalar(BufferApi::I_Frame& frame, const std::string& name, const std::vector<double>& row0)
{
    // The component is created under the plain name but fetched with the prefix "TS:". Only row 0
    // is filled, one value for each column, so row0 must not be longer than the frame is wide.
    BufferApi::CreateTypedScalarInFrame(&frame, name, BufferApi::DT_FLOAT);
    BufferApi::I_PlaneBase* plane = frame.GetComponent("TS:" + name)->GetPlane(0);
    for (unsigned int x = 0; x < row0.size(); ++x)
        plane->SetPixelDouble(x, 0, row0[x]);
}

std::vector<double> uncertainties(const XYPlot& plot)
{
    // Returns the values in point order. Compare them with expectSameNumbers where NaN may occur,
    // since a plain vector comparison fails on NaN.
    std::vector<double> values;
    for (const XYPlotPoint& point : plot.getPoints())
        values.push_back(point.uncertainty);
    return values;
}

std::vector<bool> validFlags(const XYPlot& plot)
{
    // Goes through isValid() rather than the raw byte, so a test sees the flag as users of the
    // point do.
    std::vector<bool> flags;
    for (const XYPlotPoint& point : plot.getPoints())
        flags.push_back(point.isValid());
    return flags;
}
} // namespace

TEST(XYPlotListFromBuffer, Acceptance)
{
    struct Case
    {
        const char* name;
        unsigned int height;
        std::map<std::string, QString> attributes;
        bool accepted;
    };
    // The rows mirror the precedence of the detection rule: a recording is refused even with plot
    // mode "1", and a flame front is accepted even with a version that would rule the buffer out
    // on its own.
    const std::vector<Case> cases = {
        {"ThreeRows", 3, {{"ViewPlotMode", "1"}}, false},
        {"RecordingDespitePlotMode", 2, {{"LoadSetType", "SET_TYPE_ID_RECORDING"}, {"ViewPlotMode", "1"}}, false},
        {"FlameFrontDespiteVersion",
         2,
         {{"LoadSetType", "SET_TYPE_ID_FLAMEFRONT"}, {"_Header_MinimalVersion", "10"}},
         true},
        {"VersionAlone", 2, {{"_Header_MinimalVersion", "10"}}, false},
        {"NoAttributes", 2, {}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BufferPtr buffer(BufferApi::CreateBuffer());
        for (const auto& [name, value] : c.attributes)
            BufferAttributes(*buffer).setValue(name, value);
        // The frame is DT_WORD, while the other tests here use DT_FLOAT, so acceptance is shown
        // not to hang on float pixels.
        buffer->CreateFrameImage(4, c.height, 1, BufferApi::DT_WORD);
        const XYPlotList list = XYPlotListFromBuffer(*buffer);
        EXPECT_EQ(list.getSize(), c.accepted ? 1u : 0u);
        // A refused buffer gives a list without global attributes, although the buffer has some.
        // An accepted one passes them on, so the list is empty of them only in "NoAttributes",
        // where there was nothing to pass.
        EXPECT_EQ(list.getGlobalAttributes().isEmpty(), !c.accepted || c.attributes.empty());
    }
}

TEST(XYPlotListFromBuffer, FramesRowsAndScales)
{
    BufferPtr buffer = plotBuffer(3, 4);
    // Frame 1 gets descriptions of its own, "U" and "t", to show that the default texts are filled
    // in only where a description is empty. Frames 0 and 2 keep the scales they were created with.
    buffer->GetFrame(1)->SetScaleI(Hn::LinearScale(2.0, 1.0, QStringLiteral("V"), QStringLiteral("U")));
    buffer->GetFrame(1)->SetScaleX(Hn::LinearScale(0.5, 0.0, QStringLiteral("s"), QStringLiteral("t")));
    BufferAttributes(*buffer->GetFrame(2)).setValue("Camera", QStringLiteral("left"));
    // Taken after the setup and compared after the read: filling in default descriptions must
    // change the plot's scales and leave the frame's own untouched.
    const std::string before = TestSupport::describeBuffer(*buffer);

    const XYPlotList list = XYPlotListFromBuffer(*buffer);
    EXPECT_EQ(TestSupport::describeBuffer(*buffer), before);
    EXPECT_EQ(list.getGlobalAttributes().attributeValue("ViewPlotMode").toString(), QStringLiteral("1"));
    ASSERT_EQ(list.getSize(), 3u);
    for (unsigned int f = 0; f < 3; ++f)
    {
        SCOPED_TRACE(f);
        const XYPlot& plot = list[f];
        EXPECT_EQ(plot.getId(), QStringLiteral("Frame_%1").arg(f));
        ASSERT_EQ(plot.getSize(), 4u);
        for (unsigned int j = 0; j < 4; ++j)
        {
            // Points hold the stored pixel values; the scales travel beside them and are not
            // applied. Frame 1 has an intensity scale of factor 2 and offset 1, yet its last point
            // is still x = 6, y = 103.
            EXPECT_EQ(plot.getPoint(j).x, 2.0 * j);
            EXPECT_EQ(plot.getPoint(j).y, j + 100.0 * f);
            EXPECT_TRUE(plot.getPoint(j).isValid());
            EXPECT_EQ(plot.getPoint(j).uncertainty, 0.0);
        }
    }
    // Empty descriptions become "Intensity" and "x"; others stay.
    EXPECT_EQ(list[0].getScaleY().getDescription(), QStringLiteral("Intensity"));
    EXPECT_EQ(list[0].getScaleX().getDescription(), QStringLiteral("x"));
    EXPECT_EQ(list[1].getScaleY(), buffer->GetFrame(1)->GetScaleI());
    EXPECT_EQ(list[1].getScaleX(), buffer->GetFrame(1)->GetScaleX());
    EXPECT_EQ(list[2].getAttributes().attributeValue("Camera").toString(), QStringLiteral("left"));
}

TEST(XYPlotListFromBuffer, SkippedAndRefusedFrames)
{
    struct Case
    {
        const char* name;
        std::function<void(BufferApi::I_Buffer&)> add;
        std::vector<QString> ids;
    };
    // Each case adds one frame between two good ones. A skipped frame leaves a gap in the ids,
    // because the number in "Frame_2" is the index of the frame in the buffer and not the position
    // in the list.
    const std::vector<Case> cases = {
        {"VectorFrame",
         [](BufferApi::I_Buffer& b) { b.CreateFrameVector2C(4, 2, 1, 1, BufferApi::DT_FLOAT, 1, 1, 1); },
         {QStringLiteral("Frame_0"), QStringLiteral("Frame_2")}},
        {"OneRowFrame",
         [](BufferApi::I_Buffer& b) { b.CreateFrameImage(4, 1, 1, BufferApi::DT_FLOAT); },
         {QStringLiteral("Frame_0"), QStringLiteral("Frame_2")}},
        // Each frame is a plot of its own: another width is no refusal here.
        {"NarrowerFrame",
         [](BufferApi::I_Buffer& b) { b.CreateFrameImage(3, 2, 1, BufferApi::DT_FLOAT); },
         {QStringLiteral("Frame_0"), QStringLiteral("Frame_1"), QStringLiteral("Frame_2")}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BufferPtr buffer = plotBuffer(1, 4);
        c.add(*buffer);
        // This good frame after the odd one shows that reading goes on past a skipped frame.
        buffer->CreateFrameImage(4, 2, 1, BufferApi::DT_FLOAT);
        const XYPlotList list = XYPlotListFromBuffer(*buffer);
        std::vector<QString> ids;
        for (unsigned int i = 0; i < list.getSize(); ++i)
            ids.push_back(list[i].getId());
        EXPECT_EQ(ids, c.ids);
    }

    BufferPtr withRgb = plotBuffer(1, 4);
    // An RGB frame is not skipped like a vector frame: the read throws, and the good frame 0
    // before it is not returned either.
    withRgb->CreateFrameImage(4, 2, 1, BufferApi::DT_RGB);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { XYPlotListFromBuffer(*withRgb); }),
              QStringLiteral("BufferApi::DT_RGB not supported yet."));
}

TEST(XYPlotListFromBuffer, MasksUncertaintiesAndNaN)
{
    struct Case
    {
        const char* name;
        std::function<void(BufferApi::I_Frame&)> prepare;
        std::vector<bool> valid;
        std::vector<double> uncertainty;
        unsigned int size;
    };
    // Builds a function that masks out column 2 in the given row. It sets the mask of all eight
    // pixels itself, so the result does not depend on what CreateMask fills in. The inner lambda
    // must capture `row` by value, as it runs after the outer call has returned.
    const auto maskedAt = [](unsigned int row) {
        return [row](BufferApi::I_Frame& frame) {
            frame.CreateMask();
            for (unsigned int y = 0; y < 2; ++y)
                for (unsigned int x = 0; x < 4; ++x)
                    frame.SetMask(x, y, 0, !(x == 2 && y == row));
        };
    };
    const std::vector<Case> cases = {
        {"NoMask", [](BufferApi::I_Frame&) {}, {true, true, true, true}, {0, 0, 0, 0}, 4},
        {"MaskedInRow0", maskedAt(0), {true, true, false, true}, {0, 0, 0, 0}, 4},
        {"MaskedInRow1", maskedAt(1), {true, true, false, true}, {0, 0, 0, 0}, 4},
        {"FirstOfTwoUncertainties",
         [](BufferApi::I_Frame& frame) {
             // The negative value is read as 0 while NaN is passed on unchanged. The second
             // scalar's 9s must not show up, because the first uncertainty found is the one used.
             addTypedScalar(frame, "Uncertainty", {0.5, -0.5, 2.0, notANumber});
             addTypedScalar(frame, "Uncertainty2", {9, 9, 9, 9});
         },
         {true, true, true, true},
         {0.5, 0.0, 2.0, notANumber},
         4},
        {"LowerCaseName",
         [](BufferApi::I_Frame& frame) {
             // The name is matched without regard to case.
             addTypedScalar(frame, "uncertainty", {1, 2, 3, 4});
         },
         {true, true, true, true},
         {1, 2, 3, 4},
         4},
        {"OtherTypedScalarOnly",
         [](BufferApi::I_Frame& frame) {
             // A typed scalar of another name is no uncertainty, so the points keep 0.
             addTypedScalar(frame, "Error", {1, 2, 3, 4});
         },
         {true, true, true, true},
         {0, 0, 0, 0},
         4},
        {"NaNValueDropsThePoint",
         [](BufferApi::I_Frame& frame) { frame.SetComponentPixel(0, 1, 0, 0, notANumber); },
         {true, true, true},
         {0, 0, 0},
         3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BufferPtr buffer = plotBuffer(1, 4);
        c.prepare(*buffer->GetFrame(0));
        const XYPlotList list = XYPlotListFromBuffer(*buffer);
        // Must stop the test here, because list[0] throws when the list is empty.
        ASSERT_EQ(list.getSize(), 1u);
        EXPECT_EQ(list[0].getSize(), c.size);
        EXPECT_EQ(validFlags(list[0]), c.valid);
        // One case expects a NaN, which never equals itself, so this column cannot use EXPECT_EQ
        // like the flags above.
        expectSameNumbers(
            QList<double>(c.uncertainty.begin(), c.uncertainty.end()),
            [&] {
                // Kept in a local because uncertainties() returns by value: begin() and end()
                // taken from two calls would belong to two different vectors.
                const std::vector<double> u = uncertainties(list[0]);
                return QList<double>(u.begin(), u.end());
            }(),
            "uncertainty");
    }
}

// A frame whose points take more than two huge pages: every point is made from its own
// column, whatever the memory they are written to, as the record a file gets.
TEST(XYPlotListFromBuffer, EveryPointOfALargeFrame)
{
    // 150000 points of 32 bytes each. The largest pixel value, 2 * 149999 in row 1, is still exact
    // in a float.
    constexpr unsigned int width = 150000; // 4.8 MB of points
    BufferPtr buffer = plotBuffer(1, width);
    BufferApi::I_Frame& frame = *buffer->GetFrame(0);
    frame.CreateMask();
    for (unsigned int x = 0; x < width; ++x)
    {
        // The two rows mask different columns, and a point is valid only if both pixels are.
        // Column 3 fails through row 0, column 5 through row 1 and column 38 through both. The
        // periods 7, 11, 13 and 9 share no factor, so the pattern repeats only after 9009 columns
        // and a point built from a nearby column is noticed.
        frame.SetMask(x, 0, 0, x % 7 != 3);
        frame.SetMask(x, 1, 0, x % 11 != 5);
    }
    std::vector<double> errors(width);
    // Multiples of 0.25 are exact in a float. Column 14 holds 1.25; column 26 holds -1, which must
    // be read as 0.
    for (unsigned int x = 0; x < width; ++x)
        errors[x] = x % 13 == 0 ? -1.0 : 0.25 * (x % 9);
    addTypedScalar(frame, "Uncertainty", errors);

    const XYPlotList list = XYPlotListFromBuffer(*buffer);
    ASSERT_EQ(list.getSize(), 1u);
    const std::vector<XYPlotPoint>& points = list[0].getPoints();
    ASSERT_EQ(points.size(), std::size_t(width));
    // Mismatches are counted and tested once, so a fault gives one failure instead of up to 150000
    // messages.
    unsigned int wrong = 0;
    for (unsigned int x = 0; x < width; ++x)
    {
        const XYPlotPoint& point = points[x];
        const bool valid = x % 7 != 3 && x % 11 != 5;
        const double uncertainty = x % 13 == 0 ? 0.0 : 0.25 * (x % 9);
        // The record as it reaches a file: valid byte 1 or 0, padding zero.
        const bool paddingZero = std::all_of(std::begin(point.padding), std::end(point.padding),
                                             [](std::uint8_t byte) { return byte == 0; });
        // Plain comparisons are enough, since no NaN is put into this frame. `valid` is compared
        // with exactly 1 or 0, not just tested for non-zero, because the byte itself reaches the
        // file.
        if (point.x != 2.0 * x || point.y != double(x) || point.valid != (valid ? 1 : 0) ||
            point.uncertainty != uncertainty || !paddingZero)
            ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(XYPlotListFromBuffer, AgreesWithTheWrittenPlot)
{
    const DataLinesWithReference plot = strainPlot();
    // A round trip: the plot is written to a buffer and read back as a plot list, and the outcome
    // is compared with the original plot rather than with fixed numbers.
    const BufferPtr buffer = CreateBufferFromDataLinesWithReference(plot);
    const XYPlotList list = XYPlotListFromBuffer(*buffer);
    expectPlotListOf(list, plot);
    // Line 0 holds a NaN value: its plot has one point fewer.
    EXPECT_EQ(list[0].getSize(), plot.GetReferenceData().GetLength() - 1);
}

TEST(XYPlotListFromBuffer, Equidistance)
{
    struct Case
    {
        const char* name;
        std::vector<double> x;
        bool expected;
    };
    // The tolerance is bracketed, not stated: with a range of about 3, an error of 0.000001 in the
    // last value passes and 0.00001 does not. Equal steps alone are not enough, as {5, 5, 5} has
    // no range and is refused, whereas a plot without points counts as equidistant.
    const std::vector<Case> cases = {
        {"DeviationBelowTolerance", {0, 1, 2, 3.000001}, true},
        {"DeviationAboveTolerance", {0, 1, 2, 3.00001}, false},
        {"Descending", {3, 2, 1}, true},
        {"NoRange", {5, 5, 5}, false},
        {"TwoValues", {0, 1}, true},
        {"NoPoints", {}, true},
    };
    for (const Case& c : cases)
    {
        std::vector<XYPlotPoint> points;
        for (const double x : c.x)
            points.emplace_back(x, 1.0);
        // The id must not be empty, or the plot's constructor throws. The y values are all 1.0
        // because only x matters to the test.
        EXPECT_EQ(isXYPlotEquidistant(XYPlot(QStringLiteral("p"), points, Hn::LinearScale(), Hn::LinearScale())),
                  c.expected)
            << c.name;
    }
}
