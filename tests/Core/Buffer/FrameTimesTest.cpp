/*
 * Checks how acquisition times, time differences and camera numbers are read from the text
 * attributes of buffer frames. The time tests build a small buffer, point a C_FrameTimesHelper at
 * one of its frames and compare the returned code as well as the time written through the
 * reference argument. Code 0 means that a time was found; in the tables a nonzero code goes with a
 * time of 0. The camera test asks C_FrameTimesHelper frame by frame, then gives the whole buffer
 * to C_CameraFrameMapping, so the frame indices expected there follow the order of its table.
 */
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameTimes.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

using namespace BufferApi;
using TestSupport::thrownMessage;

namespace
{
struct Attribute
{
    const char* name;
    const char* text;
};

//! A buffer of one image frame and one vector frame carrying the attributes.
std::unique_ptr<I_Buffer> frames(const std::vector<Attribute>& image, const std::vector<Attribute>& vector = {})
{
    std::unique_ptr<I_Buffer> buffer(CreateBuffer());
    // The order of creation fixes the indices used by the tests: frame 0 is the image, frame 1 the
    // vector frame.
    buffer->CreateFrameImage(2, 2, 1, DT_WORD);
    buffer->CreateFrameVector2C(2, 2, 1, 1, DT_FLOAT, 1, 0, 0);
    for (const Attribute& a : image)
        C_FrameAttributes(buffer->GetFrame(0)).SetString(a.name, QString::fromLatin1(a.text));
    for (const Attribute& a : vector)
        C_FrameAttributes(buffer->GetFrame(1)).SetString(a.name, QString::fromLatin1(a.text));
    return buffer;
}

TEST(FrameTimes, AbsoluteAndIntraFrameTimes)
{
    const struct
    {
        std::vector<Attribute> attributes;
        unsigned absCode;
        double acq, series;
        // 16 goes with an "AcqTime" that has no colon, 2 with a frame that has no text "AcqTime"
        // at all.
        unsigned intraCode;
        // End minus start of "AcqTime": "100:350" gives 350 - 100 = 250, and "  -2.5e1 : 7.5 us"
        // gives 7.5 - (-25) = 32.5. A part that is no number counts as 0 without an error code, so
        // "1e3:x" gives 0 - 1000 = -1000.
        double intra;
    } cases[] = {
        {{{"AcqTime", "100:350"}}, 0, 100, 0, 0, 250},
        {{{"AcqTime", "100"}}, 0, 100, 0, 16, 0},
        {{{"AcqTime", "  -2.5e1 : 7.5 us"}}, 0, -25, 0, 0, 32.5},
        {{{"AcqTime", "1e3:x"}}, 0, 1000, 0, 0, -1000},
        {{{"AcqTime", "abc"}}, 0, 0, 0, 16, 0},
        {{{"AcqTime", "+-3"}}, 0, 0, 0, 16, 0},
        {{{"AcqTimeSeries", "5"}}, 0, 0, 5, 2, 0},
        {{{"AcqTimeSeries", "5"}, {"AcqTime", "7:9"}}, 0, 7, 5, 0, 2},
        {{}, 3, 0, 0, 2, 0},
        // Only text attributes count.
        {{{"Other", "1"}}, 3, 0, 0, 2, 0},
    };
    for (const auto& c : cases)
    {
        // One row has no attributes, and back() on an empty vector is undefined, hence the
        // separate name for it.
        SCOPED_TRACE(c.attributes.empty() ? std::string("none")
                                          : std::string(c.attributes.back().name) + "=" + c.attributes.back().text);
        auto buffer = frames(c.attributes);
        const C_FrameTimesHelper helper(buffer.get(), 0);
        // No row expects -1, so an output that the helper leaves unwritten fails the comparison,
        // also where a nonzero code is expected.
        double acq = -1, series = -1, dt = -1;
        EXPECT_EQ(helper.GetAbsFrameTime(acq, series), c.absCode);
        EXPECT_DOUBLE_EQ(acq, c.acq);
        EXPECT_DOUBLE_EQ(series, c.series);
        EXPECT_EQ(helper.GetIntraFrameTime(dt), c.intraCode);
        EXPECT_DOUBLE_EQ(dt, c.intra);
    }

    // The name is right but the attribute holds a double, so the code is the same as for a frame
    // without any time.
    auto numeric = frames({});
    numeric->GetFrame(0)->SetAttribute("AcqTime", AT_DOUBLE);
    double acq = -1, series = -1;
    EXPECT_EQ(C_FrameTimesHelper(numeric.get(), 0).GetAbsFrameTime(acq, series), 3u);
}

TEST(FrameTimes, VectorFramesUseFrameDt)
{
    const struct
    {
        std::vector<Attribute> attributes;
        unsigned code;
        double dt;
    } cases[] = {
        {{{"FrameDt", "12.5"}}, 0, 12.5},
        {{{"FrameDt", "12.5"}, {"AcqTime", "1:100"}}, 0, 12.5},
        {{{"AcqTime", "1:100"}}, 2, 0},
        {{{"FrameDt", "fast"}}, 0, 0},
    };
    for (const auto& c : cases)
    {
        auto buffer = frames({}, c.attributes);
        // Asked for the distance to its own frame, GetInterFrameTime gives the time within that
        // frame, so one expected code serves all three calls.
        const C_FrameTimesHelper helper(buffer.get(), 1);
        double dt = -1;
        EXPECT_EQ(helper.GetIntraFrameTime(dt), c.code);
        EXPECT_EQ(dt, c.dt);
        EXPECT_EQ(helper.GetVectorIntraFrameTime(dt), c.code);
        EXPECT_EQ(helper.GetInterFrameTime(buffer->GetFrame(1), dt), c.code);
        EXPECT_EQ(dt, c.dt);
    }
    // Both frames carry the same attribute, so differing results come from the frame kind alone.
    // GetVectorIntraFrameTime reads "FrameDt" on the image frame too, whereas GetIntraFrameTime
    // picks the attribute by kind.
    auto buffer = frames({{"FrameDt", "12.5"}}, {{"FrameDt", "12.5"}});
    double acq = 0, series = 0, dt = -1;
    EXPECT_EQ(C_FrameTimesHelper(buffer.get(), 1).GetAbsFrameTime(acq, series), 3u);
    // An image frame goes by "AcqTime" only.
    EXPECT_EQ(C_FrameTimesHelper(buffer.get(), 0).GetIntraFrameTime(dt), 2u);
    EXPECT_EQ(C_FrameTimesHelper(buffer.get(), 0).GetVectorIntraFrameTime(dt), 0u);
    EXPECT_EQ(dt, 12.5);
}

TEST(FrameTimes, InterFrameTimes)
{
    auto buffer = frames({{"AcqTime", "1000"}}, {{"AcqTime", "1250"}});
    buffer->CreateFrameImage(1, 1, 1, DT_BYTE);
    C_FrameAttributes(buffer->GetFrame(2)).SetString("AcqTimeSeries", QStringLiteral("40"));
    C_FrameAttributes(buffer->GetFrame(2)).SetString("AcqTime", QStringLiteral("1100:1300"));
    buffer->CreateFrameImage(1, 1, 1, DT_BYTE);
    const C_FrameTimesHelper first(buffer.get(), 0);
    const struct
    {
        I_Frame* other;
        unsigned code;
        // Absolute time of the other frame minus that of frame 0. The absolute time is
        // "AcqTimeSeries" plus the start of "AcqTime", so frame 2 gives 40 + 1100 - 1000 = 140 and
        // its end time 1300 plays no part. Without another frame the helper's own absolute time
        // comes back, and with frame 0 itself the result is that of the time within the frame.
        double dt;
    } cases[] = {
        {buffer->GetFrame(1), 0, 250}, {nullptr, 0, 1000},          {buffer->GetFrame(0), 16, 0},
        {buffer->GetFrame(2), 0, 140}, {buffer->GetFrame(3), 3, 0},
    };
    for (const auto& c : cases)
    {
        double dt = -1;
        EXPECT_EQ(first.GetInterFrameTime(c.other, dt), c.code);
        EXPECT_EQ(dt, c.dt);
    }
    double dt = -1;
    EXPECT_EQ(C_FrameTimesHelper(buffer.get(), 3).GetInterFrameTime(buffer->GetFrame(0), dt), 3u);
    EXPECT_EQ(C_FrameTimesHelper(buffer.get(), 2).GetInterFrameTime(nullptr, dt), 0u);
    EXPECT_EQ(dt, 1140.0);
}

TEST(FrameTimes, NoFrame)
{
    // Frame 0 has a valid time and camera, so a helper that fell back to it instead of reporting
    // the missing frame would be noticed.
    auto buffer = frames({{"AcqTime", "1:2"}, {"CameraName", "2"}});
    for (const C_FrameTimesHelper& helper : {C_FrameTimesHelper(nullptr, 0), C_FrameTimesHelper(buffer.get(), 2),
                                             C_FrameTimesHelper(static_cast<I_Frame*>(nullptr))})
    {
        double a = -1, b = -1;
        EXPECT_EQ(helper.GetAbsFrameTime(a, b), 4u);
        EXPECT_EQ(a + b, 0.0);
        EXPECT_EQ(helper.GetIntraFrameTime(a), 4u);
        EXPECT_EQ(helper.GetVectorIntraFrameTime(a), 4u);
        EXPECT_EQ(helper.GetInterFrameTime(buffer->GetFrame(0), a), 4u);
        EXPECT_EQ(helper.GetInterFrameTime(nullptr, a), 4u);
        EXPECT_EQ(helper.GetCameraOfFrame(), -1);
        EXPECT_EQ(helper.GetCameraOfFrame0Based(), -1);
    }
}

TEST(FrameTimes, Cameras)
{
    const struct
    {
        const char* text; // null: no attribute
        int camera;
        // One less than the camera but never below -1: "-2" gives -1, not -3.
        int zeroBased;
    } cases[] = {
        {"3", 3, 2},  {" 12 (left)", 12, 11}, {"Camera 3", 0, -1},
        {"+7", 7, 6}, {"-2", -2, -1},         {"0", 0, -1},
        {"", -1, -1}, {nullptr, -1, -1},      {"99999999999", 2147483647, 2147483646},
    };
    std::unique_ptr<I_Buffer> buffer(CreateBuffer());
    for (const auto& c : cases)
    {
        I_FrameImage* frame = buffer->CreateFrameImage(1, 1, 1, DT_BYTE);
        if (c.text != nullptr)
            C_FrameAttributes(frame).SetString("CameraName", QString::fromLatin1(c.text));
        const C_FrameTimesHelper helper(frame);
        EXPECT_EQ(helper.GetCameraOfFrame(), c.camera) << (c.text ? c.text : "none");
        EXPECT_EQ(helper.GetCameraOfFrame0Based(), c.zeroBased) << (c.text ? c.text : "none");
    }

    const C_CameraFrameMapping mapping(buffer.get());
    EXPECT_EQ(mapping.GetCameraOfFrame(0), 3);
    EXPECT_EQ(mapping.GetCameraOfFrame(2), 0);
    EXPECT_EQ(mapping.GetCameraOfFrame(100), -1);
    // The indices are rows of the table above. Text without a leading number ("Camera 3", row 2)
    // counts as camera 0 together with "0" in row 5, while frames without a camera are collected
    // under -1.
    EXPECT_EQ(mapping.GetFramesOfCamera(0), (std::list<unsigned>{2, 5}));
    EXPECT_EQ(mapping.GetFramesOfCamera(-1), (std::list<unsigned>{6, 7}));
    EXPECT_EQ(mapping.GetFramesOfCamera(3), (std::list<unsigned>{0}));
    EXPECT_TRUE(mapping.GetFramesOfCamera(42).empty());
    EXPECT_EQ(thrownMessage<RTE::Exception>([] { C_CameraFrameMapping(nullptr); }),
              QStringLiteral("Buffer must not be NULL."));
}
} // namespace
