// Profile buffers read into profile lists: the rule that tells a profile buffer, through
// the rule itself, the buffer and the image-buffer form; ids, titles, attributes and the
// display mode; and lists written by the profile writer and read back.

#include "Core/DataObjects/ProfileDataFromBuffer.h"

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageBufferFromBuffer.h"
#include "Core/DataObjects/ProfileDataToBuffer.h"

#include "Core/Buffer/Attribute.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include "support/BufferDescription.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;
using BufferPtr = std::unique_ptr<BufferApi::I_Buffer>;

namespace
{
// One row of the decision table: a height for each frame, the buffer's attributes as text, and
// whether this makes a profile buffer.
struct RuleCase
{
    const char* name;
    std::vector<unsigned int> heights;
    std::map<std::string, QString> attributes;
    bool expected;
};

void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProfileBufferRule : public ::testing::TestWithParam<RuleCase>
{
};

// The reader's message for a refused buffer, whichever condition refused it.
const QString noProfileBuffer = QStringLiteral("Buffer is no profile buffer.");

//! Row frames of the given heights and width 5, pixels x + 10 * frame.
BufferPtr rowBuffer(const std::vector<unsigned int>& heights)
{
    // Only row 0 is written, which is all a profile has; pixel 3 of frame 2 holds 23. The factor
    // of 10 keeps the values of different frames apart. No heights give a buffer without frames.
    BufferPtr buffer(BufferApi::CreateBuffer());
    for (unsigned int f = 0; f < heights.size(); ++f)
    {
        BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(5, heights[f], 1, BufferApi::DT_WORD);
        for (unsigned int x = 0; x < 5; ++x)
            frame->SetPixelDouble(x, 0, 0, x + 10.0 * f);
    }
    return buffer;
}
} // namespace

TEST_P(ProfileBufferRule, AllForms)
{
    // The same case goes through the bare rule, the buffer and the image buffer, which must agree.
    // A change to the rule that reaches only one of the forms fails here.
    const RuleCase& c = GetParam();
    AttributesContainer attributes;
    for (const auto& [name, value] : c.attributes)
        attributes.setValue(name, value);
    EXPECT_EQ(IsProfileDataBuffer(c.heights, attributes), c.expected);

    BufferPtr buffer = rowBuffer(c.heights);
    BufferAttributes(*buffer).addAttributes(attributes, true);
    EXPECT_EQ(IsProfileDataBuffer(*buffer), c.expected);
    // The reader has to follow the rule: one profile for each frame if it holds, otherwise an
    // exception and not an empty list.
    if (c.expected)
        EXPECT_EQ(ProfileDataFromBuffer(*buffer).GetSize(), c.heights.size());
    else
        EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>([&] { ProfileDataFromBuffer(*buffer); }), noProfileBuffer);

    // Without frames the image form is tested on an ImageBuffer made here, and the return keeps
    // the conversion below from being reached.
    if (c.heights.empty())
    {
        ImageBuffer<double> none;
        none.SetGlobalAttributes(attributes);
        EXPECT_FALSE(IsProfileDataBuffer(none));
        EXPECT_FALSE(ProfileDataFromImageBuffer(none).has_value());
        return;
    }
    const auto images = GetImageBuffer(std::as_const(*buffer));
    EXPECT_EQ(IsProfileDataBuffer(*images), c.expected);
    // The image form reports a refused buffer as an empty optional, where the buffer form throws.
    EXPECT_EQ(ProfileDataFromImageBuffer(*images).has_value(), c.expected);
}

// The cases fix an order of precedence. Each frame must have one row, and there must be a frame.
// Then a recording set type refuses and a plot set type accepts. Failing those, "ViewPlotMode" of
// exactly "0" accepts, and after that a header version of "10.0" refuses. What is left is
// accepted: a set type in small letters is not recognised, so that case ends as a profile buffer.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileBufferRule,
    ::testing::Values(
        RuleCase{"NoFrames", {}, {}, false}, RuleCase{"OneRowNoAttributes", {1}, {}, true},
        RuleCase{"TwoRows", {1, 2}, {}, false},
        RuleCase{
            "RecordingWinsOverPlotMode", {1}, {{"LoadSetType", "SET_TYPE_ID_RECORDING"}, {"ViewPlotMode", "0"}}, false},
        RuleCase{"PlotSetWinsOverVersion",
                 {1},
                 {{"LoadSetType", "SET_TYPE_ID_PLOT"}, {"_Header_MinimalVersion", "10.0"}},
                 true},
        RuleCase{"ImageSetPlotModeOneVersion",
                 {1, 1},
                 {{"LoadSetType", "SET_TYPE_ID_IMAGE"}, {"ViewPlotMode", "1"}, {"_Header_MinimalVersion", "10.0"}},
                 false},
        RuleCase{"ImageSetPlotModeOneEmptyVersion",
                 {1},
                 {{"LoadSetType", "SET_TYPE_ID_IMAGE"}, {"ViewPlotMode", "1"}, {"_Header_MinimalVersion", ""}},
                 true},
        RuleCase{"PlotModeZeroWinsOverVersion", {1}, {{"ViewPlotMode", "0"}, {"_Header_MinimalVersion", "10.0"}}, true},
        RuleCase{"PlotModeIsComparedExactly", {1}, {{"ViewPlotMode", "00"}, {"_Header_MinimalVersion", "10.0"}}, false},
        RuleCase{"SetTypeIsComparedExactly", {1}, {{"LoadSetType", "set_type_id_recording"}}, true}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST(ProfileDataFromBuffer, OtherFrameKindsAreNoProfileBuffers)
{
    // The added frame has one row as well, so the height cannot be what refuses the buffer; the
    // kind of frame does. The second buffer shows that a profile frame does not count either:
    // profiles are read from image frames.
    BufferPtr withVectors = rowBuffer({1});
    withVectors->CreateFrameVector2C(5, 1, 1, 1, BufferApi::DT_FLOAT, 1, 1, 1);
    BufferPtr withProfile(BufferApi::CreateBuffer());
    withProfile->CreateFrameProfile(5, 1, BufferApi::DT_FLOAT);
    // The loop borrows plain pointers; the two buffers keep ownership and outlive it.
    for (const BufferApi::I_Buffer* buffer : {withVectors.get(), withProfile.get()})
    {
        EXPECT_FALSE(IsProfileDataBuffer(*buffer));
        EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>([&] { ProfileDataFromBuffer(*buffer); }), noProfileBuffer);
    }
}

TEST(ProfileDataFromBuffer, IdsTitlesAttributesAndModeThroughBothReaders)
{
    // Three frames cover the title sources: frame 0 has "Title", frame 1 has both "_Title" and
    // "Title", frame 2 has neither. Scales are set on frame 0 only, so the others check that
    // default scales are carried over too.
    BufferPtr buffer = rowBuffer({1, 1, 1});
    const std::int32_t mode = 2;
    // The mode is stored as an array of one number, the form both readers accept.
    BufferApi::C_BufferAttributes(buffer.get()).SetArray("PreferredDisplayMode", 1, BufferApi::DT_INT32, &mode);
    BufferAttributes(*buffer).setValue("LoadSetType", QStringLiteral("SET_TYPE_ID_PLOT"));
    BufferApi::I_Frame* frame0 = buffer->GetFrame(0);
    frame0->SetScaleX(Hn::LinearScale(0.5, 3.0, QStringLiteral("mm"), QStringLiteral("Weg")));
    frame0->SetScaleI(Hn::LinearScale(2.0, -1.0, QStringLiteral("K"), QStringLiteral("T")));
    BufferAttributes(*frame0).setValue("Title", QStringLiteral("plain"));
    BufferAttributes(*buffer->GetFrame(1)).setValue("_Title", QString::fromUtf8("Schnitt \xE2\x86\x92"));
    BufferAttributes(*buffer->GetFrame(1)).setValue("Title", QStringLiteral("second"));
    BufferAttributes(*buffer->GetFrame(2)).setValue("Camera", QStringLiteral("left"));
    // Taken before reading and compared afterwards: the profiles lose "_Title" from their
    // attributes, but the frames of the buffer must keep it.
    const std::string before = TestSupport::describeBuffer(*buffer);

    const ProfileDataList fromBuffer = ProfileDataFromBuffer(*buffer);
    EXPECT_EQ(TestSupport::describeBuffer(*buffer), before);
    const auto images = GetImageBuffer(std::as_const(*buffer));
    const std::optional<ProfileDataList> fromImages = ProfileDataFromImageBuffer(*images);
    // Has to stop the test on failure, since the optional is dereferenced below.
    ASSERT_TRUE(fromImages.has_value());

    // "_Title" wins over "Title" for frame 1. There are only two entries, hence the check for i <
    // 2 further down.
    const QString titles[] = {QStringLiteral("plain"), QString::fromUtf8("Schnitt \xE2\x86\x92")};
    for (const ProfileDataList* list : {&fromBuffer, &*fromImages})
    {
        EXPECT_EQ(list->GetPreferredDisplayMode(), 2);
        EXPECT_EQ(list->getAttributes().attributeValue("LoadSetType").toString(), QStringLiteral("SET_TYPE_ID_PLOT"));
        // The mode is read into the list's own setting and also stays among its attributes, still
        // as an array.
        EXPECT_EQ(list->getAttributes().attributeValue("PreferredDisplayMode"), AttributeValue(std::vector<int>{2}));
        ASSERT_EQ(list->GetSize(), 3u);
        for (unsigned int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            const ProfileData& profile = (*list)[i];
            EXPECT_EQ(profile.GetId(), QStringLiteral("Frame %1").arg(i));
            EXPECT_EQ(profile.GetYValues(),
                      (std::vector<double>{10.0 * i, 10.0 * i + 1, 10.0 * i + 2, 10.0 * i + 3, 10.0 * i + 4}));
            EXPECT_EQ(profile.GetXScale(), buffer->GetFrame(i)->GetScaleX());
            // The values of a profile are the pixel intensities, so its Y scale is the frame's
            // intensity scale and not the frame's Y scale.
            EXPECT_EQ(profile.GetYScale(), buffer->GetFrame(i)->GetScaleI());
            if (i < 2)
            {
                EXPECT_EQ(profile.GetTitle(), titles[i]);
            }
            // "_Title" is used up as the profile's title, whereas a plain "Title" remains an
            // attribute, as the checks after the loop show.
            EXPECT_FALSE(profile.getAttributes().contains("_Title"));
        }
        EXPECT_EQ((*list)[0].getAttributes().attributeValue("Title").toString(), QStringLiteral("plain"));
        EXPECT_EQ((*list)[1].getAttributes().attributeValue("Title").toString(), QStringLiteral("second"));
        EXPECT_EQ((*list)[2].getAttributes().attributeValue("Camera").toString(), QStringLiteral("left"));
        // No title attribute: the profile's own title stays empty and the Y title shows.
        EXPECT_EQ((*list)[2].GetTitle(), (*list)[2].GetTitleForYData());
    }
}

TEST(ProfileDataFromBuffer, DisplayModeForms)
{
    // One way of storing the mode, with the result of each reader, because the two do not accept
    // the same forms.
    struct Case
    {
        const char* name;
        std::function<void(BufferApi::I_Buffer&)> set;
        int fromBuffer;
        int fromImages;
    };
    const std::vector<Case> cases = {
        {"Missing", [](BufferApi::I_Buffer&) {}, 0, 0},
        {"IntArray",
         [](BufferApi::I_Buffer& b) {
             // Of several numbers the first one counts, so 7 is expected.
             const std::int32_t values[] = {7, 8};
             BufferApi::C_BufferAttributes(&b).SetArray("PreferredDisplayMode", 2, BufferApi::DT_INT32, values);
         },
         7, 7},
        // A scalar number counts for the buffer reader only.
        {"ScalarNumber",
         [](BufferApi::I_Buffer& b) {
             // The cast is to a reference, so an attribute of another type would throw
             // std::bad_cast here instead of yielding a null pointer.
             dynamic_cast<BufferApi::I_Attribute<int>&>(*b.SetAttribute("PreferredDisplayMode", BufferApi::AT_INT32))
                 .SetValue(4);
         },
         4, 0},
        {"Text",
         [](BufferApi::I_Buffer& b) { BufferAttributes(b).setValue("PreferredDisplayMode", QStringLiteral("5")); }, 0,
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BufferPtr buffer = rowBuffer({1});
        c.set(*buffer);
        EXPECT_EQ(ProfileDataFromBuffer(*buffer).GetPreferredDisplayMode(), c.fromBuffer);
        // The optional is used unchecked. That holds because a single one-row frame with no
        // attribute that the rule looks at is a profile buffer.
        EXPECT_EQ(ProfileDataFromImageBuffer(*GetImageBuffer(std::as_const(*buffer)))->GetPreferredDisplayMode(),
                  c.fromImages);
    }
}

TEST(ProfileDataFromBuffer, WrittenListsComeBack)
{
    ProfileDataList list;
    const Hn::LinearScale x(0.25, -2.0, QStringLiteral("mm"), QString::fromUtf8("Position \xCE\xBC"));
    const Hn::LinearScale y(-3.0, 1.0, QStringLiteral("K"), QStringLiteral("Temperatur"));
    // 1e300 would not survive a float, so the values must be written and read in double precision.
    ProfileData titled(x, std::vector<double>{1.0, -2.5, 1e300}, y);
    titled.SetTitle(QString::fromUtf8("Schnitt \xE2\x86\x92"));
    // The id is not kept: the reader numbers profiles by frame, and this one comes back as "Frame
    // 0".
    titled.SetId(QStringLiteral("mine"));
    titled.getAttributes().setValue("Camera", QStringLiteral("left"));
    list.append(titled);
    // A profile without values gets no frame, so three profiles are written and two come back.
    list.append(ProfileData(x, std::vector<double>{}, y));
    // The scales are exchanged against the first profile, so a reader that reused the scales of
    // frame 0 would be noticed.
    list.append(ProfileData(y, std::vector<double>{4.0, 5.0, 6.0}, x));
    list.SetPreferredDisplaymode(static_cast<ProfileDataList::PreferredDisplayMode>(3));
    list.getAttributes().setValue("Operator", QStringLiteral("Ann"));

    const BufferPtr buffer = CreateBufferFromProfileData(list);
    // The writer marks the buffer with "0". This is what lets the profiles be found again below,
    // because the mark is tested before the header version.
    EXPECT_EQ(BufferAttributes(*buffer).attributeValue("ViewPlotMode").toString(), QStringLiteral("0"));
    // A file reader's header version does not hide the profiles.
    BufferAttributes(*buffer).setValue("_Header_MinimalVersion", QStringLiteral("10.0"));
    const ProfileDataList back = ProfileDataFromBuffer(*buffer);
    EXPECT_EQ(back.GetPreferredDisplayMode(), 3);
    EXPECT_EQ(back.getAttributes().attributeValue("Operator").toString(), QStringLiteral("Ann"));
    ASSERT_EQ(back.GetSize(), 2u);
    // With the empty profile left out, frame 1 corresponds to list[2]. The pointers refer into the
    // list, to which no profile may be added while they are in use.
    const ProfileData* written[] = {&list[0], &list[2]};
    for (unsigned int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i].GetId(), QStringLiteral("Frame %1").arg(i));
        EXPECT_EQ(back[i].GetYValues(), written[i]->GetYValues());
        EXPECT_EQ(back[i].GetXScale(), written[i]->GetXScale());
        EXPECT_EQ(back[i].GetYScale(), written[i]->GetYScale());
        EXPECT_EQ(back[i].GetTitle(), written[i]->GetTitle());
    }
    EXPECT_EQ(back[0].getAttributes().attributeValue("Camera").toString(), QStringLiteral("left"));

    // The list's own "ViewPlotMode" replaces the mark.
    list.getAttributes().setValue("ViewPlotMode", QStringLiteral("2"));
    // The mark is therefore only a default: the list's attributes are applied over it.
    EXPECT_EQ(BufferAttributes(*CreateBufferFromProfileData(list)).attributeValue("ViewPlotMode").toString(),
              QStringLiteral("2"));
}

TEST(ProfileDataFromBuffer, NumbersReadAsText)
{
    // An integer "ViewPlotMode" of 0 reads as "0".
    AttributesContainer attributes;
    // The number has to be turned into text before the comparison. If it were not, the header
    // version would decide and refuse the buffer.
    attributes.setValue("ViewPlotMode", 0);
    attributes.setValue("_Header_MinimalVersion", QStringLiteral("10.0"));
    EXPECT_TRUE(IsProfileDataBuffer({1, 1}, attributes));
    // The counter-check: only the number changes from 0 to 1 and the answer turns, so it was the 0
    // that outweighed the version.
    attributes.setValue("ViewPlotMode", 1);
    EXPECT_FALSE(IsProfileDataBuffer({1, 1}, attributes));

    // The image-buffer reader takes a title of any type as text.
    ImageBuffer<double> images(5, 1, 1, 2, true);
    // The integer sits under "_Title" in one frame and the decimal number under "Title" in the
    // other, so both names are tried with a type that is not text. They become "42" and "2.5".
    images.getFrame(0).GetAttributes().setValue("_Title", 42);
    images.getFrame(1).GetAttributes().setValue("Title", 2.5);
    const std::optional<ProfileDataList> list = ProfileDataFromImageBuffer(images);
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->GetSize(), 2u);
    EXPECT_EQ((*list)[0].GetTitle(), QStringLiteral("42"));
    EXPECT_EQ((*list)[1].GetTitle(), QStringLiteral("2.5"));
    // One value for each of the five columns of the frame.
    EXPECT_EQ((*list)[0].GetYValues().size(), 5u);
}
