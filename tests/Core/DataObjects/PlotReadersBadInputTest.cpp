// The plot readers on buffers that do not fit their layouts: each gives its specified result
// or an RTE exception, and never reads outside a plane (the sanitizers watch the reads).

#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/ProfileDataFromBuffer.h"
#include "Core/DataObjects/XYPlotBuffer.h"
#include "Core/DataObjects/XYPlotListFromBuffer.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace DataObjects;
using BufferPtr = std::unique_ptr<BufferApi::I_Buffer>;

namespace
{
// Not representable in the default DT_WORD frames, so the case that writes it asks frames() for
// DT_DOUBLE.
const double notANumber = std::numeric_limits<double>::quiet_NaN();

//! What a reader did: "<count>" of lines, plots or profiles, or "RTE: <message>".
template <typename Read>
std::string outcome(Read&& read)
{
    // Only RTE::Exception becomes text. An exception of another type leaves this function and
    // fails the test, so a reader cannot pass by throwing something unspecified.
    try
    {
        return std::to_string(read());
    }
    catch (const RTE::Exception& e)
    {
        return "RTE: " + e.message().toStdString();
    }
}

// Builds count image frames of one plane, pixel (x, y) holding x + y: in a 4 x 2 frame, pixel (3,
// 1) is 4. The cases append their odd frame afterwards, so it comes last.
BufferPtr frames(unsigned int count, unsigned int width, unsigned int height,
                 BufferApi::E_DataType type = BufferApi::DT_WORD)
{
    BufferPtr buffer(BufferApi::CreateBuffer());
    // Both attributes are on the buffer of each case, so the outcomes differ through the frames
    // alone. "ViewPlotMode" of "1" does not stop one-row frames from being read as profiles, as
    // ProfilesOfOneRow expects.
    BufferAttributes(*buffer).setValue("ViewPlotMode", QStringLiteral("1"));
    BufferAttributes(*buffer).setValue("NewPlot", QStringLiteral("yes"));
    for (unsigned int f = 0; f < count; ++f)
    {
        BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(width, height, 1, type);
        for (unsigned int y = 0; y < height; ++y)
            for (unsigned int x = 0; x < width; ++x)
                frame->SetPixelDouble(x, y, 0, x + y);
    }
    return buffer;
}

// One buffer and what the three readers make of it, written in the form that outcome() returns.
// The buffer is held as a function because GoogleTest copies parameters, which a unique_ptr does
// not allow, and so that it is built when the test runs.
struct BadCase
{
    const char* name;
    std::function<BufferPtr()> make;
    std::string dataLines;
    std::string plotList;
    std::string profiles;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// raw bytes.
void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlotReadersBadInput : public ::testing::TestWithParam<BadCase>
{
};

const std::string noPlot = "RTE: ";
// Expected texts are compared whole, so rewording a message in a reader fails the cases that use
// it.
const std::string noProfiles = "RTE: Buffer is no profile buffer.";
const std::string rgb = "RTE: BufferApi::DT_RGB not supported yet.";
} // namespace

// The readers run one after the other on the same buffer. outcome() catches what one throws, so
// the others still run and a failure shows all the outcomes.
TEST_P(PlotReadersBadInput, SpecifiedResultOrRteException)
{
    const BadCase& c = GetParam();
    const BufferPtr buffer = c.make();
    EXPECT_EQ(outcome([&] { return DataLinesWithReferenceFromBuffer(*buffer)->GetDataLineCount(); }), c.dataLines);
    EXPECT_EQ(outcome([&] { return XYPlotListFromBuffer(*buffer).getSize(); }), c.plotList);
    EXPECT_EQ(outcome([&] { return ProfileDataFromBuffer(*buffer).GetSize(); }), c.profiles);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlotReadersBadInput,
    ::testing::Values(BadCase{"RgbFrameAmongImageFrames",
                              [] {
                                  // The plot readers refuse the whole buffer instead of skipping
                                  // the RGB frame. The profile reader gives its own message, not
                                  // the RGB one: two-row frames already rule out profiles.
                                  BufferPtr buffer = frames(1, 4, 2);
                                  buffer->CreateFrameImage(4, 2, 1, BufferApi::DT_RGB);
                                  return buffer;
                              },
                              rgb, rgb, noProfiles},
                      BadCase{"RgbFrameAmongProfiles",
                              [] {
                                  // With one row in each frame the buffer does pass as profiles,
                                  // so here it is the profile reader that meets the RGB type. The
                                  // list reader finds no plot and returns an empty list without an
                                  // exception.
                                  BufferPtr buffer = frames(1, 4, 1);
                                  buffer->CreateFrameImage(4, 1, 1, BufferApi::DT_RGB);
                                  return buffer;
                              },
                              noPlot, "0", rgb},
                      BadCase{"VectorFrameAmongImageFrames",
                              [] {
                                  // Two image frames and one vector frame still count 2: the plot
                                  // readers pass over the vector frame.
                                  BufferPtr buffer = frames(2, 4, 2);
                                  buffer->CreateFrameVector2C(4, 2, 1, 1, BufferApi::DT_FLOAT, 1, 1, 1);
                                  return buffer;
                              },
                              "2", "2", noProfiles},
                      BadCase{"ProfileFrameAmongImageFrames",
                              [] {
                                  // A profile frame is passed over in the same way, and its
                                  // presence does not make the buffer a profile buffer.
                                  BufferPtr buffer = frames(1, 4, 2);
                                  buffer->CreateFrameProfile(4, 2, BufferApi::DT_FLOAT);
                                  return buffer;
                              },
                              "1", "1", noProfiles},
                      BadCase{"OneRowFrameAfterPlotFrames",
                              [] {
                                  // The line reader needs all image frames in the size of frame 0,
                                  // since its lines share one reference. The list reader keeps
                                  // plots apart, so it returns the one from frame 0 and nothing
                                  // for the one-row frame.
                                  BufferPtr buffer = frames(1, 4, 2);
                                  buffer->CreateFrameImage(4, 1, 1, BufferApi::DT_WORD);
                                  return buffer;
                              },
                              "RTE: Frame 1 of the XY plot is 4 x 1 pixels; frame 0 is 4 x 2 pixels.", "1", noProfiles},
                      BadCase{"OneColumnFrames", [] { return frames(2, 1, 2); }, "2", "2", noProfiles},
                      BadCase{"NaNValues",
                              [] {
                                  // NaN goes to column 1 of row 0 and column 2 of row 1 of frame
                                  // 0, which leaves only column 0 with two numbers. The counts
                                  // stay 2: NaN may cost points, but not a line or a plot.
                                  BufferPtr buffer = frames(2, 3, 2, BufferApi::DT_DOUBLE);
                                  buffer->GetFrame(0)->SetComponentPixel(0, 1, 0, 0, notANumber);
                                  buffer->GetFrame(0)->SetComponentPixel(0, 2, 1, 0, notANumber);
                                  return buffer;
                              },
                              "2", "2", noProfiles},
                      BadCase{"UncertaintyOfAnIntegerType",
                              [] {
                                  // The uncertainties are given an integer type here, though the
                                  // plots hold them as float. The readers must still deliver the
                                  // line and the plot.
                                  BufferPtr buffer = frames(1, 3, 2);
                                  BufferApi::CreateTypedScalarInFrame(buffer->GetFrame(0), "Uncertainty",
                                                                      BufferApi::DT_INT32);
                                  return buffer;
                              },
                              "1", "1", noProfiles},
                      BadCase{"ProfilesOfOneRow", [] { return frames(3, 4, 1); }, noPlot, "0", "3"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });
