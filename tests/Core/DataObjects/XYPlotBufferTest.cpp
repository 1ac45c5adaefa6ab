// Which buffers hold XY plots: the rule on height, frame count and buffer attributes,
// through the rule itself, both buffer forms and the image-buffer form.

#include "Core/DataObjects/XYPlotBuffer.h"

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/ImageBuffer.h"

#include "Core/Buffer/Buffer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using namespace DataObjects;

namespace
{
// One row of the table. The test sends the same height, frame count and attributes through the
// bare rule, the buffer forms and the image-buffer form, so a row passes only if they agree on
// `expected`.
struct DetectionCase
{
    const char* name;
    unsigned int height;
    unsigned int frameCount;
    std::map<std::string, QString> attributes;
    bool expected;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DetectionCase; without it a failing case is printed as raw bytes.
void PrintTo(const DetectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class XYPlotDetection : public ::testing::TestWithParam<DetectionCase>
{
};

const std::string loadSetType = "LoadSetType";
const std::string viewPlotMode = "ViewPlotMode";
const std::string minimalVersion = "_Header_MinimalVersion";
} // namespace

TEST_P(XYPlotDetection, AllForms)
{
    const DetectionCase& c = GetParam();
    AttributesContainer attributes;
    for (const auto& [name, value] : c.attributes)
        attributes.setValue(name, value);
    EXPECT_EQ(IsXYPlotBuffer(c.height, c.frameCount, attributes), c.expected);

    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    // With a frame count of 0 the loop adds nothing, so "NoFrames" tests an empty buffer. The
    // width of 5 plays no part in the table.
    for (unsigned int i = 0; i < c.frameCount; ++i)
        buffer->CreateFrameImage(5, c.height, 1, BufferApi::DT_FLOAT);
    // The attributes go on the buffer itself, not on one of its frames.
    BufferAttributes(*buffer).addAttributes(attributes, true);
    EXPECT_EQ(IsXYPlotBuffer(*buffer), c.expected);
    EXPECT_EQ(isDataLinesWithReferenceBuffer(*buffer), c.expected);

    // The image-buffer form reads frame 0's volume and the global attributes.
    // (A sized image buffer has at least one frame; the empty one is default-made.)
    ImageBuffer<double> images =
        c.frameCount == 0 ? ImageBuffer<double>() : ImageBuffer<double>(5, c.height, 1, c.frameCount, true);
    images.SetGlobalAttributes(attributes);
    EXPECT_EQ(isDataLinesWithReferenceBuffer(images), c.expected);
}

// The rows also fix which attribute wins: the set type beats the plot mode (recording with mode
// "1" is false), and the plot mode beats the version (mode "1" with "10.0" is true). The names
// become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, XYPlotDetection,
    ::testing::Values(
        DetectionCase{"TwoRowsNoAttributes", 2, 3, {}, true}, DetectionCase{"ThreeRows", 3, 1, {}, false},
        DetectionCase{"OneRow", 1, 1, {{viewPlotMode, "1"}}, false},
        DetectionCase{"NoFrames", 2, 0, {{viewPlotMode, "1"}}, false},
        DetectionCase{"VersionRulesOut", 2, 1, {{minimalVersion, "10.0"}}, false},
        DetectionCase{"EmptyVersion", 2, 1, {{minimalVersion, ""}}, true},
        DetectionCase{"PlotModeOne", 2, 1, {{viewPlotMode, "1"}, {minimalVersion, "10.0"}}, true},
        DetectionCase{"PlotModeTwo", 2, 1, {{viewPlotMode, "2"}, {minimalVersion, "10.0"}}, true},
        DetectionCase{
            "PlotModeLeadingZeroDoesNotDecide", 2, 1, {{viewPlotMode, "01"}, {minimalVersion, "10.0"}}, false},
        DetectionCase{"PlotModeLeadingBlankDoesNotDecide", 2, 1, {{viewPlotMode, " 1"}}, true},
        DetectionCase{"RecordingRulesOut", 2, 1, {{loadSetType, "SET_TYPE_ID_RECORDING"}, {viewPlotMode, "1"}}, false},
        DetectionCase{
            "FlameFrontRulesIn", 2, 1, {{loadSetType, "SET_TYPE_ID_FLAMEFRONT"}, {minimalVersion, "10.0"}}, true},
        DetectionCase{
            "OtherSetTypeDoesNotDecide", 2, 1, {{loadSetType, "SET_TYPE_ID_IMAGE"}, {minimalVersion, "1"}}, false},
        DetectionCase{"SetTypeIsCaseSensitive", 2, 1, {{loadSetType, "set_type_id_recording"}}, true}),
    [](const ::testing::TestParamInfo<DetectionCase>& info) { return std::string(info.param.name); });

// A plain TEST can share this name because the parameterised suite is registered as
// "Cases/XYPlotDetection".
TEST(XYPlotDetection, FrameZeroMustBeAnImage)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    // An image frame of two rows without attributes would be accepted, so the frame type alone
    // causes the refusal.
    buffer->CreateFrameVector2C(5, 2, 1, 1, BufferApi::DT_FLOAT, 8, 8, 1);
    EXPECT_FALSE(IsXYPlotBuffer(*buffer));
    EXPECT_FALSE(isDataLinesWithReferenceBuffer(*buffer));
}
