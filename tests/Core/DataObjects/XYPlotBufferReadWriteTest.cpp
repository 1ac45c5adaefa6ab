// XY plots written into buffers and read back: the frame layout the writer produces (pixel
// rows, masks, uncertainty components, frame attributes), both layouts read from buffers
// built by hand, the uncertainty rules, the refusals, and the round trips through the
// buffer and the image-buffer form.

#include "Core/DataObjects/XYPlotBuffer.h"

#include "PlotDataTestSupport.h"

#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/ImageBufferFromBuffer.h"
#include "Core/DataObjects/ImageBufferVariant.h"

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
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;
using BufferPtr = std::unique_ptr<BufferApi::I_Buffer>;

namespace
{
using namespace PlotDataTest;

// The cast to a reference throws std::bad_cast for a frame that is not an image frame, so a test
// fails there instead of going on with a null pointer. The result refers to the frame inside the
// buffer and must not be used after the buffer is gone.
const BufferApi::I_FrameImage& imageFrame(const BufferApi::I_Buffer& buffer, unsigned int index)
{
    return dynamic_cast<const BufferApi::I_FrameImage&>(*buffer.GetFrame(index));
}

// Collects one row of plane 0 as doubles, whatever the pixel type. The tests compare the result
// with unscaled values, because the scale is kept beside the pixels.
std::vector<double> pixelRow(const BufferApi::I_FrameImage& frame, unsigned int row)
{
    std::vector<double> values;
    for (unsigned int x = 0; x < frame.GetSizeX(); ++x)
        values.push_back(frame.GetPixelDouble(x, row, 0));
    return values;
}

// Folds every non-zero mask value to 1, so that the row can be compared with the output of
// toFlags.
std::vector<unsigned char> maskRow(const BufferApi::I_FrameImage& frame, unsigned int row)
{
    std::vector<unsigned char> flags;
    for (unsigned int x = 0; x < frame.GetSizeX(); ++x)
        flags.push_back(frame.GetMask(x, row, 0) ? 1 : 0);
    return flags;
}

// Overload for rows read with pixelRow. The call has to be qualified: inside this unnamed
// namespace the plain name finds this overload first and hides the one from PlotDataTest.
void expectSameNumbers(const std::vector<double>& actual, const QList<double>& expected, const std::string& what)
{
    PlotDataTest::expectSameNumbers(QList<double>(actual.begin(), actual.end()), expected, what);
}

// Needs a writable frame, so callers pass the frame from GetFrame and not the const view that
// imageFrame returns.
QString textAttribute(BufferApi::I_Frame& frame, const std::string& name)
{
    return BufferAttributes(frame).attributeValue(name).toString();
}

//! A hand-made buffer of two-row double frames; values x + 10 * row + 100 * frame.
BufferPtr handMadeBuffer(unsigned int frames, unsigned int width, bool strain)
{
    BufferPtr buffer(BufferApi::CreateBuffer());
    // Marks the buffer as a plot, with the same attribute and value that the writer sets.
    BufferAttributes(*buffer).setValue("ViewPlotMode", QStringLiteral("1"));
    // This attribute tells the layouts apart. With it, row 1 is read as the reference of the line
    // in row 0; without it, the two rows are a pair of lines.
    if (strain)
        BufferAttributes(*buffer).setValue("NewPlot", QStringLiteral("yes"));
    for (unsigned int f = 0; f < frames; ++f)
    {
        BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(width, 2, 1, BufferApi::DT_DOUBLE);
        // Each pixel tells where it came from: x 3 in row 1 of frame 2 holds 3 + 10 + 200 = 213. A
        // reader that mixes up rows or frames is caught by the values.
        for (unsigned int y = 0; y < 2; ++y)
            for (unsigned int x = 0; x < width; ++x)
                frame->SetPixelDouble(x, y, 0, x + 10.0 * y + 100.0 * f);
    }
    return buffer;
}

// Adds a float component with a scale of its own to the frame and fills row 0 from the list. Row 1
// is left alone, since errors belong to the line in row 0. The list must not be longer than the
// frame is wide.
void addUncertainty(BufferApi::I_Frame& frame, const std::string& name, const Hn::LinearScale& scale,
                    const std::vector<double>& row0)
{
    BufferApi::CreateTypedScalarInFrame(&frame, name, BufferApi::DT_FLOAT);
    // The component is created under the bare name but is found only with the "TS:" prefix in
    // front.
    BufferApi::I_Component* component = frame.GetComponent("TS:" + name);
    component->SetScale(scale);
    for (unsigned int x = 0; x < row0.size(); ++x)
        component->GetPlane(0)->SetPixelDouble(x, 0, row0[x]);
}
} // namespace

// The strain layout gives each line a frame: line f goes to row 0 of frame f, and row 1 repeats
// the shared reference in every frame. The test compares pixels, masks, scales, texts and errors
// with the plot they came from.
TEST(XYPlotBufferWriter, StrainFramesHoldRowsMasksErrorsAndTexts)
{
    const DataLinesWithReference plot = strainPlot();
    const BufferPtr buffer = CreateBufferFromDataLinesWithReference(plot);
    BufferAttributes global(*buffer);
    EXPECT_EQ(global.attributeValue("ViewPlotMode").toString(), QStringLiteral("1"));
    EXPECT_EQ(global.attributeValue("ViewWinType").toString(), QStringLiteral("22"));
    EXPECT_EQ(global.attributeValue("NewPlot").toString(), QStringLiteral("yes"));
    ASSERT_EQ(buffer->GetFrameCount(), 3u);

    const ReferenceData& reference = plot.GetReferenceData();
    for (unsigned int f = 0; f < 3; ++f)
    {
        SCOPED_TRACE(f);
        const DataLine& line = plot.GetDataLine(f);
        const BufferApi::I_FrameImage& frame = imageFrame(*buffer, f);
        EXPECT_EQ(frame.GetDataType(), BufferApi::DT_DOUBLE);
        // The width is the length of the reference, 5 in strainPlot.
        EXPECT_EQ(frame.GetSizeX(), 5u);
        EXPECT_EQ(frame.GetSizeY(), 2u);
        expectSameNumbers(pixelRow(frame, 0), line.GetUnscaledValues(), "row 0");
        expectSameNumbers(pixelRow(frame, 1), reference.GetUnscaledValues(), "row 1");
        EXPECT_EQ(maskRow(frame, 0), toFlags(line.GetValidFlags()));
        // The reference has no validity flags, so its row is masked as valid throughout.
        EXPECT_EQ(maskRow(frame, 1), std::vector<unsigned char>(5, 1));
        // One frame has two scales to offer: the intensity scale takes that of the line, the x
        // scale that of the reference.
        expectSameScale(frame.GetScaleI(), line.GetScale(), "intensity");
        expectSameScale(frame.GetScaleX(), reference.GetScale(), "x");

        auto& writable = *buffer->GetFrame(f);
        EXPECT_EQ(textAttribute(writable, "ReferenceDataContent"), reference.GetContent());
        EXPECT_EQ(textAttribute(writable, "DataLineContent"), line.GetContent());
        // A line without tags gets no attribute at all, rather than an empty one.
        EXPECT_EQ(BufferAttributes(writable).contains("DataLineTags"), !line.GetTags().isEmpty());
        if (!line.GetTags().isEmpty())
        {
            // Tags are joined with line feeds into one text, the form the reader splits again.
            EXPECT_EQ(textAttribute(writable, "DataLineTags"), line.GetTags().join(QLatin1Char('\n')));
        }

        // Only a line with errors gets the uncertainty component.
        const BufferApi::I_Component* uncertainty = frame.GetComponent("TS:Uncertainty");
        ASSERT_EQ(uncertainty != nullptr, line.HasErrors());
        if (uncertainty == nullptr)
            continue;
        EXPECT_EQ(uncertainty->GetDataType(), BufferApi::DT_FLOAT);
        // The errors keep their own scale, separate from the intensity scale of the frame.
        expectSameScale(uncertainty->GetScale(), line.GetErrorScale(), "error scale");
        // The component stores float, so the expected double has to be narrowed first. An error
        // such as 0.1 has no exact float form and would otherwise compare unequal.
        for (unsigned int x = 0; x < 5; ++x)
            EXPECT_EQ(uncertainty->GetPlane(0)->GetPixelDouble(x, 0), static_cast<float>(line.GetUnscaledError(x)));
    }
}

TEST(XYPlotBufferWriter, ZentuFramesHoldPairs)
{
    const DataLinesWithReference plot = zentuPlot();
    const BufferPtr buffer = CreateBufferFromDataLinesWithReference(plot);
    // The absence of this attribute is what marks the Zentu layout for the reader.
    EXPECT_FALSE(BufferAttributes(*buffer).contains("NewPlot"));
    ASSERT_EQ(buffer->GetFrameCount(), 2u);
    for (unsigned int f = 0; f < 2; ++f)
    {
        SCOPED_TRACE(f);
        const DataLine& first = plot.GetDataLine(2 * f);
        const DataLine& second = plot.GetDataLine(2 * f + 1);
        const BufferApi::I_FrameImage& frame = imageFrame(*buffer, f);
        expectSameNumbers(pixelRow(frame, 0), first.GetUnscaledValues(), "row 0");
        expectSameNumbers(pixelRow(frame, 1), second.GetUnscaledValues(), "row 1");
        EXPECT_EQ(maskRow(frame, 0), toFlags(first.GetValidFlags()));
        EXPECT_EQ(maskRow(frame, 1), toFlags(second.GetValidFlags()));
        expectSameScale(frame.GetScaleI(), first.GetScale(), "intensity");
        // The x scale is free in this layout, as no reference is stored, and carries the scale of
        // the second line.
        expectSameScale(frame.GetScaleX(), second.GetScale(), "x");
        // Whether the component exists depends on the first line of the pair alone.
        EXPECT_EQ(frame.GetComponent("TS:Uncertainty") != nullptr, first.HasErrors());
        EXPECT_FALSE(BufferAttributes(*buffer->GetFrame(f)).contains("DataLineContent"));
    }
}

//! The bytes of `count` values at `data`, for comparisons that hold for NaN too.
template <typename T>
std::vector<unsigned char> bytesOf(const T* data, std::size_t count)
{
    const auto* first = reinterpret_cast<const unsigned char*>(data);
    // The braces choose the iterator-pair constructor, which copies the bytes. Reading an object
    // through unsigned char pointers is allowed for any type. A count of 0 gives an empty vector.
    return {first, first + count * sizeof(T)};
}

// Turns the expected rows into bytes, to be compared with the raw plane memory.
template <typename T>
std::vector<unsigned char> bytesOf(const std::vector<T>& values)
{
    return bytesOf(values.data(), values.size());
}

// The writer's planes start without values: every byte of them must be one it wrote, so
// the raw memory of each plane is compared with the rows the layout asks for (in the
// sanitizer build fresh small allocations are filled with a non-zero pattern, so a byte
// left unwritten shows here).
TEST(XYPlotBufferWriter, EveryPlaneByteIsWritten)
{
    struct Case
    {
        const char* name;
        DataLinesWithReference plot;
        // Tells the test which layout to expect; it has to agree with the tag of the plot.
        bool zentu;
    };
    // The reference has length 0 and the line is created with errors. All byte ranges are then
    // empty, so this case checks that the frame keeps its two rows, its mask and its uncertainty
    // component at width 0.
    DataLinesWithReference empty(STRAIN_XYPLOT_TAG, ReferenceData(QStringLiteral("x"), QString(), 0));
    empty.AppendDataLine(DataLine(QStringLiteral("y"), {}, 0, true));
    const std::vector<Case> cases = {
        {"Strain", strainPlot(), false},
        {"Zentu", zentuPlot(), true},
        {"EmptyReference", empty, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const BufferPtr buffer = CreateBufferFromDataLinesWithReference(c.plot);
        const unsigned long lines = c.plot.GetDataLineCount();
        // Strain plots give one frame per line, Zentu plots one per pair.
        ASSERT_EQ(buffer->GetFrameCount(), c.zentu ? lines / 2 : lines);
        const std::size_t width = c.plot.GetReferenceData().GetLength();
        for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
        {
            SCOPED_TRACE(f);
            const DataLine& first = c.plot.GetDataLine(c.zentu ? 2 * f : f);
            std::vector<double> pixels = toVector(first.GetUnscaledValues());
            std::vector<unsigned char> flags = toFlags(first.GetValidFlags());
            // The expected second row is appended to the first, because a plane stores its rows
            // one after the other. At width 5, entries 0 to 4 are row 0 and entries 5 to 9 are row
            // 1.
            if (c.zentu)
            {
                const DataLine& second = c.plot.GetDataLine(2 * f + 1);
                const std::vector<double> values = toVector(second.GetUnscaledValues());
                const std::vector<unsigned char> secondFlags = toFlags(second.GetValidFlags());
                pixels.insert(pixels.end(), values.begin(), values.end());
                flags.insert(flags.end(), secondFlags.begin(), secondFlags.end());
            }
            else
            {
                const std::vector<double> reference = toVector(c.plot.GetReferenceData().GetUnscaledValues());
                pixels.insert(pixels.end(), reference.begin(), reference.end());
                // The reference row counts as valid everywhere, so its mask bytes are all 1.
                flags.insert(flags.end(), width, 1);
            }

            auto& frame = dynamic_cast<BufferApi::I_FrameImage&>(*buffer->GetFrame(f));
            ASSERT_EQ(frame.GetSizeX(), width);
            ASSERT_EQ(frame.GetSizeY(), 2u);
            EXPECT_EQ(bytesOf(static_cast<const double*>(frame.GetRawPointer(0)), 2 * width), bytesOf(pixels));

            // A negative index means that the frame has no mask. The assertion has to come before
            // the index is used to fetch the plane.
            const int maskIndex = frame.GetComponentIndex(BufferApi::I_Frame::COMPONENT_MASK);
            ASSERT_GE(maskIndex, 0);
            // The cast gives access to the raw bytes; it yields null if the mask is stored with
            // another element type.
            auto* mask = dynamic_cast<BufferApi::C_Plane<unsigned char>*>(frame.GetComponentPlane(maskIndex, 0));
            ASSERT_NE(mask, nullptr);
            // Stricter than maskRow: the stored bytes have to be exactly 0 or 1, not merely zero
            // or non-zero.
            EXPECT_EQ(bytesOf(mask->Data(), 2 * width), flags);
            // Pixels added to the mask later count as valid.
            EXPECT_EQ(mask->GetDefaultValue(), 1);

            const BufferApi::I_Component* uncertainty = frame.GetComponent("TS:Uncertainty");
            ASSERT_EQ(uncertainty != nullptr, first.HasErrors());
            if (uncertainty == nullptr)
                continue;
            // Sized for both rows and filled with zeros. The transform overwrites only the first
            // width entries, so the second row of the component is required to be zero.
            std::vector<float> errors(2 * width, 0.0f);
            const QList<double> unscaled = first.GetUnscaledErrors();
            std::transform(unscaled.begin(), unscaled.end(), errors.begin(),
                           [](double error) { return static_cast<float>(error); });
            // The comparison goes byte by byte, so it also holds for a NaN error.
            EXPECT_EQ(bytesOf(static_cast<const float*>(uncertainty->GetPlane(0)->GetDataPointer()), 2 * width),
                      bytesOf(errors));
        }
    }
}

TEST(XYPlotBufferWriter, Refusals)
{
    struct Case
    {
        const char* name;
        std::function<DataLinesWithReference()> make;
        // The exception type is a template argument of thrownMessage, so the table can only hold a
        // switch between the two types.
        bool outOfRange;
        QString message;
    };
    const auto resized = [] {
        DataLinesWithReference plot = strainPlot();
        plot.GetDataLine(1).Resize(7);
        return plot;
    };
    // The first two cases are refused with an empty message. The Zentu case takes the three lines
    // of strainPlot, of which the last has no partner.
    const std::vector<Case> cases = {
        {"NoLines", [] { return DataLinesWithReference(STRAIN_XYPLOT_TAG); }, false, QString()},
        {"InvalidTagOnly",
         [] {
             // Reference and line agree in length here, which leaves the tag as the only reason
             // for the refusal.
             DataLinesWithReference plot(INVALID_TAG, ReferenceData(QStringLiteral("x"), QString(), 2));
             plot.AppendDataLine(DataLine(QStringLiteral("y"), {}, 2, false));
             return plot;
         },
         false, QString()},
        {"LineResizedThroughTheWritableAccess", resized, false,
         QStringLiteral("Data line 1 has 7 values; the reference has 5.")},
        {"OddZentuLineCount", [] { return strainPlot(ZENTU_XYPLOT_TAG); }, true,
         QStringLiteral("The Zentu layout stores lines in pairs; the plot has an odd number of lines (3).")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DataLinesWithReference plot = c.make();
        const auto write = [&] { CreateBufferFromDataLinesWithReference(plot); };
        if (c.outOfRange)
            EXPECT_EQ(thrownMessage<RTE::OutOfRangeError>(write), c.message);
        else
            EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(write), c.message);
    }
}

// Each plot is written once and read back twice, directly from the buffer and through the
// image-buffer form. Both results have to match the original as far as the layout can keep it.
TEST(XYPlotBufferRoundTrip, BothFormsGiveThePlotBack)
{
    struct Case
    {
        const char* name;
        std::function<DataLinesWithReference()> make;
        // Tells expectReadBack which layout the plot went through, since a Zentu buffer does not
        // store the reference.
        bool zentuBack;
    };
    // With the Zentu tag alone this plot of three lines is refused, as the Refusals test shows.
    // The added strain tag makes the writer choose the strain layout, where an odd number of lines
    // is fine.
    const auto bothTags = [] {
        DataLinesWithReference plot = strainPlot(ZENTU_XYPLOT_TAG);
        plot.AddTag(STRAIN_XYPLOT_TAG);
        return plot;
    };
    const std::vector<Case> cases = {
        {"Strain", [] { return strainPlot(); }, false},
        {"Zentu", zentuPlot, true},
        // Both tags: the strain layout alone keeps every line and the reference.
        {"BothTags", bothTags, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DataLinesWithReference plot = c.make();
        const BufferPtr buffer = CreateBufferFromDataLinesWithReference(plot);
        // The description is taken before and after reading, to show that the reader leaves the
        // buffer unchanged.
        const std::string before = TestSupport::describeBuffer(*buffer);
        const std::optional<DataLinesWithReference> back = DataLinesWithReferenceFromBuffer(*buffer);
        EXPECT_EQ(TestSupport::describeBuffer(*buffer), before);

        // as_const selects the overload of GetImageBuffer for a const buffer.
        const auto images = GetImageBuffer(std::as_const(*buffer));
        const std::optional<DataLinesWithReference> fromImages = DataLinesWithReferenceFromImageBuffer(*images);
        // Both results are optional, so they are checked before they are dereferenced below.
        ASSERT_TRUE(back.has_value());
        ASSERT_TRUE(fromImages.has_value());
        expectReadBack(*back, plot, c.zentuBack);
        expectReadBack(*fromImages, plot, c.zentuBack);
        // The image-buffer form takes the buffer's attributes over.
        EXPECT_EQ(fromImages->getAllAttributes().globalAttributes.attributeValue("ViewPlotMode").toString(),
                  QStringLiteral("1"));
    }
}

// The hand-made buffer lacks the strain attribute, so three frames of two rows become six lines.
// The reader has to make up a reference, and it counts the pixels: 0 to 4 for a width of 5.
TEST(XYPlotBufferReader, ZentuBufferReadsPairsOverTheIndex)
{
    BufferPtr buffer = handMadeBuffer(3, 5, false);
    // Only frame 1 gets scales with descriptions. Frame 0 keeps its initial ones, which lets the
    // same buffer show the fallback names as well.
    BufferApi::I_Frame* frame1 = buffer->GetFrame(1);
    frame1->SetScaleI(Hn::LinearScale(2.0, 1.0, QStringLiteral("V"), QStringLiteral("Spannung")));
    frame1->SetScaleX(Hn::LinearScale(4.0, 0.0, QStringLiteral("A"), QStringLiteral("Strom")));

    const DataLinesWithReference plot = *DataLinesWithReferenceFromBuffer(*buffer);
    EXPECT_EQ(plot.GetTagList(), QList<QString>{ZENTU_XYPLOT_TAG});
    EXPECT_EQ(plot.GetReferenceData().GetContent(), QStringLiteral("Index"));
    expectSameNumbers(plot.GetReferenceData().GetUnscaledValues(), {0.0, 1.0, 2.0, 3.0, 4.0}, "index");
    ASSERT_EQ(plot.GetDataLineCount(), 6u);
    for (unsigned long i = 0; i < 6; ++i)
    {
        const double base = 100.0 * (i / 2) + 10.0 * (i % 2);
        expectSameNumbers(plot.GetDataLine(i).GetUnscaledValues(), {base, base + 1, base + 2, base + 3, base + 4},
                          "line " + std::to_string(i));
        // No mask was written into these frames, and their pixels then count as valid.
        EXPECT_EQ(plot.GetDataLine(i).GetValidFlags(), QList<bool>(5, true));
    }
    // Empty descriptions: "Intensity" for the first line, "x" for the second.
    EXPECT_EQ(plot.GetDataLine(0).GetContent(), QStringLiteral("Intensity"));
    EXPECT_EQ(plot.GetDataLine(1).GetContent(), QStringLiteral("x"));
    expectSameScale(plot.GetDataLine(2).GetScale(), frame1->GetScaleI(), "first of frame 1");
    expectSameScale(plot.GetDataLine(3).GetScale(), frame1->GetScaleX(), "second of frame 1");
    EXPECT_TRUE(plot.GetName().isEmpty());
    // The buffer does have a global attribute, ViewPlotMode, but the direct reader does not pass
    // it on. The image-buffer form does, as the round-trip test shows.
    EXPECT_TRUE(plot.getAllAttributes().globalAttributes.isEmpty());
}

// The name of a line comes from the DataLineContent attribute if the frame has one, otherwise from
// the intensity description, and "Intensity" stands in for an empty text. An attribute that exists
// but is empty still wins over the description, so that case gives "Intensity" and not "Kraft".
TEST(XYPlotBufferReader, StrainTagsAndContents)
{
    struct Case
    {
        const char* name;
        std::map<std::string, QString> attributes;
        QString intensityDescription;
        QList<QString> tags;
        QString content;
    };
    // In the first case two line feeds in a row enclose an empty tag, which has to be kept:
    // "a=1\n\nb=2" gives three tags, not two.
    const std::vector<Case> cases = {
        {"TagsWithAnEmptyOne",
         {{"DataLineTags", QStringLiteral("a=1\n\nb=2")}},
         QString(),
         {QStringLiteral("a=1"), QString(), QStringLiteral("b=2")},
         QStringLiteral("Intensity")},
        {"NoTagsAttribute", {}, QStringLiteral("Kraft"), {}, QStringLiteral("Kraft")},
        {"ContentAttributeWins",
         {{"DataLineContent", QString::fromUtf8("\xE5\x8A\x9B")}},
         QStringLiteral("Kraft"),
         {},
         QString::fromUtf8("\xE5\x8A\x9B")},
        {"EmptyContentAttribute",
         {{"DataLineContent", QString()}},
         QStringLiteral("Kraft"),
         {},
         QStringLiteral("Intensity")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BufferPtr buffer = handMadeBuffer(1, 3, true);
        BufferApi::I_Frame* frame = buffer->GetFrame(0);
        frame->SetScaleI(Hn::LinearScale(1.0, 0.0, QString(), c.intensityDescription));
        for (const auto& [name, value] : c.attributes)
            BufferAttributes(*frame).setValue(name, value);
        const DataLinesWithReference plot = *DataLinesWithReferenceFromBuffer(*buffer);
        ASSERT_EQ(plot.GetDataLineCount(), 1u);
        EXPECT_EQ(plot.GetDataLine(0).GetTags(), c.tags);
        EXPECT_EQ(plot.GetDataLine(0).GetContent(), c.content);
        // Row 1 of frame 0 holds x + 10, which is the reference in the strain layout.
        expectSameNumbers(plot.GetReferenceData().GetUnscaledValues(), {10.0, 11.0, 12.0}, "reference from row 1");
        // Without a stored reference text or an x description the reference is called "X", in
        // upper case, unlike the "x" of a second Zentu line.
        EXPECT_EQ(plot.GetReferenceData().GetContent(), QStringLiteral("X"));
    }
}

TEST(XYPlotBufferReader, UncertaintySourceAndScale)
{
    const Hn::LinearScale valueScale(-2.0, 7.0, QStringLiteral("m"), QStringLiteral("h"));
    // Fits the value scale because it has the same unit and no offset. Factor and description may
    // differ.
    const Hn::LinearScale fitting(2.0, 0.0, QStringLiteral("m"), QStringLiteral("dh"));
    struct Component
    {
        // Without the "TS:" prefix, which addUncertainty puts in front when it looks the component
        // up.
        std::string name;
        Hn::LinearScale scale;
        std::vector<double> row0;
    };
    struct Case
    {
        const char* name;
        std::vector<Component> components;
        bool hasErrors;
        // True when a component with a matching name was found but its scale was refused. A frame
        // with no such component has neither errors nor this mark.
        bool discarded;
        QList<double> errors;
    };
    // The negative entry is read back as 0.0, so the expected errors are 0.5, 0.0, 2.0.
    const std::vector<double> values = {0.5, -0.5, 2.0};
    // Of two matching components the first one counts, and the nines of the second must not show
    // up. An offset of 0.1 or the unit cm against m is enough to drop the errors, while the line
    // itself is still read. NaN is not turned into zero as a negative error is.
    const std::vector<Case> cases = {
        {"LowerCaseName", {{"uncertainty", fitting, values}}, true, false, {0.5, 0.0, 2.0}},
        {"FirstOfTwoMatching",
         {{"Uncertainty", fitting, values}, {"FitUncertaintyX", fitting, {9.0, 9.0, 9.0}}},
         true,
         false,
         {0.5, 0.0, 2.0}},
        {"OtherTypedScalarOnly", {{"Error", fitting, values}}, false, false, {}},
        {"OffsetRefused",
         {{"Uncertainty", Hn::LinearScale(2.0, 0.1, QStringLiteral("m"), QString()), values}},
         false,
         true,
         {}},
        {"OtherUnitRefused",
         {{"Uncertainty", Hn::LinearScale(2.0, 0.0, QStringLiteral("cm"), QString()), values}},
         false,
         true,
         {}},
        {"NaNErrorStays", {{"Uncertainty", fitting, {notANumber, 1.0, 1.0}}}, true, false, {notANumber, 1.0, 1.0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BufferPtr buffer = handMadeBuffer(1, 3, true);
        BufferApi::I_Frame* frame = buffer->GetFrame(0);
        frame->SetScaleI(valueScale);
        for (const Component& component : c.components)
            addUncertainty(*frame, component.name, component.scale, component.row0);
        // The line is copied, because the plot it belongs to is a temporary that ends with this
        // statement.
        const DataLine line = DataLinesWithReferenceFromBuffer(*buffer)->GetDataLine(0);
        EXPECT_EQ(line.HasErrors(), c.hasErrors);
        EXPECT_EQ(line.uncertaintyDiscarded, c.discarded);
        if (c.hasErrors)
        {
            expectSameNumbers(line.GetUnscaledErrors(), c.errors, "errors");
            // The description comes from the scale of the component, not from that of the values.
            EXPECT_EQ(line.GetErrorDescription(), QStringLiteral("dh"));
        }
    }
}

// A name matches if it starts with "TS:" and has "uncertainty" somewhere behind it, both in any
// case. Text before or after the word is allowed, blanks too, but a line feed in front of it
// prevents the match. "XTS:Uncertainty" fails because the prefix is not at the start.
TEST(XYPlotBufferReader, UncertaintyComponentNames)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"TS:Uncertainty", true},     {"TS:uncertainty", true},     {"ts:UNCERTAINTY", true},
        {"TS:FitUncertaintyX", true}, {"TS:Uncertainty2", true},    {"Uncertainty", false},
        {"TS:Error", false},          {"XTS:Uncertainty", false},   {"TS:Uncertaint", false},
        {"TS:Un\ncertainty", false},  {"TS:a\nUncertainty", false}, {"TS: Uncertainty ", true},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(IsUncertaintyComponentName(name), expected) << name;
}

// Later frames have to be as large as frame 0, in either layout. The message names the index of
// the offending frame and both sizes.
TEST(XYPlotBufferReader, Refusals)
{
    struct Case
    {
        const char* name;
        std::function<BufferPtr()> make;
        QString message;
    };
    const std::vector<Case> cases = {
        {"NarrowerLaterFrame",
         [] {
             // The helper makes frames 0 and 1, so the added one is frame 2. Only its width
             // differs in size, 4 against 5.
             BufferPtr buffer = handMadeBuffer(2, 5, true);
             buffer->CreateFrameImage(4, 2, 1, BufferApi::DT_FLOAT);
             return buffer;
         },
         QStringLiteral("Frame 2 of the XY plot is 4 x 2 pixels; frame 0 is 5 x 2 pixels.")},
        {"OneRowLaterFrame",
         [] {
             // Here the width agrees and the height alone is wrong: a frame with a single row has
             // no place for the second line of a pair.
             BufferPtr buffer = handMadeBuffer(1, 5, false);
             buffer->CreateFrameImage(5, 1, 1, BufferApi::DT_WORD);
             return buffer;
         },
         QStringLiteral("Frame 1 of the XY plot is 5 x 1 pixels; frame 0 is 5 x 2 pixels.")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const BufferPtr buffer = c.make();
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { DataLinesWithReferenceFromBuffer(*buffer); }),
                  c.message);
    }
    // Not a plot: an empty message from the buffer reader, an empty result from the other.
    BufferPtr versioned = handMadeBuffer(1, 3, true);
    // Takes away the plot mark that the helper has set. NewPlot stays in the buffer, and the
    // readers must still not take it for a plot.
    BufferAttributes(*versioned).remove("ViewPlotMode");
    BufferAttributes(*versioned).setValue("_Header_MinimalVersion", QStringLiteral("10.0"));
    EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>([&] { DataLinesWithReferenceFromBuffer(*versioned); }),
              QString());
    EXPECT_FALSE(DataLinesWithReferenceFromImageBuffer(*GetImageBuffer(std::as_const(*versioned))).has_value());
}

TEST(XYPlotBufferReader, OtherFramesAmongImageFrames)
{
    // A vector frame is skipped; an RGB frame is refused by the pixel access.
    BufferPtr withVectors = handMadeBuffer(2, 4, true);
    // Becomes frame 2, between image frames, so the reader has to step over it and go on rather
    // than stop there.
    withVectors->CreateFrameVector2C(4, 2, 1, 1, BufferApi::DT_FLOAT, 1, 1, 1);
    const BufferApi::I_FrameImage* last = withVectors->CreateFrameImage(4, 2, 1, BufferApi::DT_DOUBLE);
    ASSERT_NE(last, nullptr);
    // Four frames, of which 0, 1 and 3 are image frames, give three lines.
    EXPECT_EQ(DataLinesWithReferenceFromBuffer(*withVectors)->GetDataLineCount(), 3u);

    BufferPtr withRgb = handMadeBuffer(1, 4, true);
    // The frame has the same size as frame 0, so a size mismatch cannot be the reason for the
    // refusal.
    withRgb->CreateFrameImage(4, 2, 1, BufferApi::DT_RGB);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { DataLinesWithReferenceFromBuffer(*withRgb); }),
              QStringLiteral("BufferApi::DT_RGB not supported yet."));
}
