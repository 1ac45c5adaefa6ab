// Profile lists into profile buffers: one double row frame per non-empty profile with the
// stored values, the profile's scales, attributes and title, and the display mode plane;
// the buffer keeps all of it through an IM7 file.

#include "Core/DataObjects/ProfileDataToBuffer.h"

#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/ProfileDataList.h"

#include "AttributeTestSupport.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace DataObjects;

namespace
{
// A profile has no scale for the second and third image axes; these are the pixel scales the
// frames are expected to carry there.
const Hn::LinearScale imageY(1.0, 0.0, QStringLiteral("pixel"), QStringLiteral("y"));
const Hn::LinearScale imageZ(1.0, 0.0, QStringLiteral("pixel"), QStringLiteral("z"));

// Position is xFactor * index + 10 and temperature is 2 * value + 1. Because the Y scale is not
// the identity, a frame holding scaled values (3.0 for a stored 1.0) would be noticed.
ProfileData profileOf(const std::vector<double>& values, const QString& title, double xFactor)
{
    ProfileData profile(Hn::LinearScale(xFactor, 10.0, QStringLiteral("mm"), QStringLiteral("Position")), values,
                        Hn::LinearScale(2.0, 1.0, QStringLiteral("K"), QStringLiteral("Temperature")));
    profile.SetTitle(title);
    return profile;
}

const std::vector<double> firstValues{1.0, 2.0, -0.5};
// 1e-300 is far below the range of float and would turn into 0 in one, so it survives only if the
// values stay double all the way.
const std::vector<double> fiveValues{5.0, 4.0, 3.0, 2.0, 1e-300};

//! Profiles of 3, 0 and the given values with attributes, display mode 3 and global attributes.
ProfileDataList sampleList(const std::vector<double>& thirdValues)
{
    ProfileDataList list;
    ProfileData first = profileOf(firstValues, QStringLiteral("Cut A"), 0.5);
    first.getAttributes().setValue("Camera", QStringLiteral("left"));
    first.getAttributes().setValue("Weights", std::vector<float>{1.5f, 2.5f});
    list.append(std::move(first));
    // The empty profile sits between the other two. It gets no frame, so the third profile ends up
    // as frame 1 and frame numbers no longer match list positions.
    list.append(profileOf({}, QStringLiteral("Empty"), 1.0));
    ProfileData third = profileOf(thirdValues, QString(), 0.25);
    // Overwritten by the title.
    third.getAttributes().setValue("_Title", QStringLiteral("stale"));
    list.append(std::move(third));
    list.SetPreferredDisplaymode(static_cast<ProfileDataList::PreferredDisplayMode>(3));
    list.getAttributes().setValue("Operator", QStringLiteral("Ann"));
    list.getAttributes().setValue("Levels", std::vector<double>{0.25, 4.0});
    return list;
}

std::vector<double> pixelsOf(const BufferApi::I_Frame& frame)
{
    // The cast throws for a frame that is not an image, so expectSampleLayout checks the type
    // before calling this. The pixels are read without the intensity scale, which lets them be
    // compared with the stored profile values.
    const auto& image = dynamic_cast<const BufferApi::I_FrameImage&>(frame);
    std::vector<double> pixels;
    for (unsigned int x = 0; x < frame.GetSizeX(); ++x)
        pixels.push_back(image.GetPixelDouble(x, 0, 0));
    return pixels;
}

//! The layout of the buffer made from sampleList(thirdValues), as written or as read back.
void expectSampleLayout(BufferApi::I_Buffer& buffer, const std::vector<double>& thirdValues)
{
    BufferAttributes global(buffer);
    // The mode is read back as a vector with one int, not as a plain number.
    EXPECT_EQ(global.attributeValue("PreferredDisplayMode"), AttributeValue(std::vector<int>{3}));
    EXPECT_EQ(global.attributeValue("Operator").toString(), QStringLiteral("Ann"));
    EXPECT_EQ(global.attributeValue("Levels"), AttributeValue(std::vector<double>{0.25, 4.0}));

    // The loop dereferences frames 0 and 1, so a wrong count has to end the check here. The
    // assertion leaves only this helper, not the calling test.
    ASSERT_EQ(buffer.GetFrameCount(), 2u);
    const std::vector<std::vector<double>> values{firstValues, thirdValues};
    // Factors of the first and third profile; the 1.0 of the empty one must not turn up in a
    // frame.
    const double xFactors[] = {0.5, 0.25};
    for (unsigned int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        BufferApi::I_Frame& frame = *buffer.GetFrame(i);
        ASSERT_NE(dynamic_cast<BufferApi::I_FrameImage*>(&frame), nullptr);
        EXPECT_EQ(frame.GetDataType(), BufferApi::DT_DOUBLE);
        EXPECT_EQ(frame.GetSizeY(), 1u);
        EXPECT_EQ(frame.GetSizeZ(), 1u);
        EXPECT_FALSE(frame.HasMask());
        EXPECT_EQ(frame.GetComponentCount(), 1);
        EXPECT_EQ(pixelsOf(frame), values[i]);
        EXPECT_EQ(frame.GetScaleX(),
                  Hn::LinearScale(xFactors[i], 10.0, QStringLiteral("mm"), QStringLiteral("Position")));
        EXPECT_EQ(frame.GetScaleY(), imageY);
        EXPECT_EQ(frame.GetScaleZ(), imageZ);
        // The profile's Y scale becomes the intensity scale, since the values are stored as
        // pixels: a pixel of 1.0 stands for 2 * 1 + 1 = 3 K.
        EXPECT_EQ(frame.GetScaleI(), Hn::LinearScale(2.0, 1.0, QStringLiteral("K"), QStringLiteral("Temperature")));
    }
    BufferAttributes first(*buffer.GetFrame(0));
    EXPECT_EQ(first.attributeValue("_Title").toString(), QStringLiteral("Cut A"));
    EXPECT_EQ(first.attributeValue("Camera").toString(), QStringLiteral("left"));
    EXPECT_EQ(first.attributeValue("Weights"), AttributeValue(std::vector<float>{1.5f, 2.5f}));
    // The third profile has no title of its own: its Y-data title.
    BufferAttributes second(*buffer.GetFrame(1));
    EXPECT_EQ(second.attributeValue("_Title").toString(), QStringLiteral("Temperature [K]"));
}
} // namespace

TEST(ProfileDataToBuffer, Layout)
{
    const ProfileDataList list = sampleList(fiveValues);
    const std::unique_ptr<BufferApi::I_Buffer> buffer = CreateBufferFromProfileData(list);
    expectSampleLayout(*buffer, fiveValues);
    // In memory the frames may differ in width: five pixels here next to three in frame 0.
    EXPECT_EQ(buffer->GetFrame(1)->GetSizeX(), 5u);
    // The mode is a 1 x 1 int plane.
    ASSERT_NE(buffer->GetAttribute("PreferredDisplayMode"), nullptr);
    EXPECT_EQ(buffer->GetAttribute("PreferredDisplayMode")->GetAttributeType(), BufferApi::AT_PLANE);
}

TEST(ProfileDataToBuffer, KeepsEverythingThroughAnIM7File)
{
    // IM7 files hold frames of one size: profiles of equal length.
    const std::vector<double> thirdValues{-1e300, 0.1, 7.0};
    const std::unique_ptr<BufferApi::I_Buffer> buffer = CreateBufferFromProfileData(sampleList(thirdValues));
    // The same layout check is applied to the buffer read back as to the one in memory. The third
    // profile has three values like the first, and neither -1e300 nor 0.1 would come through a
    // conversion to float unchanged.
    const std::unique_ptr<BufferApi::I_Buffer> read = AttributeTests::writtenAndRead(*buffer, "im7");
    expectSampleLayout(*read, thirdValues);
}

TEST(ProfileDataToBuffer, EmptyListAndGlobalModeAttribute)
{
    ProfileDataList empty;
    empty.getAttributes().setValue("Operator", QStringLiteral("Ann"));
    // Without profiles there is still a buffer: no frames, but the global attributes and the
    // default mode 0 are written.
    const std::unique_ptr<BufferApi::I_Buffer> none = CreateBufferFromProfileData(empty);
    EXPECT_EQ(none->GetFrameCount(), 0u);
    EXPECT_EQ(BufferAttributes(*none).attributeValue("PreferredDisplayMode"), AttributeValue(std::vector<int>{0}));
    EXPECT_EQ(BufferAttributes(*none).attributeValue("Operator").toString(), QStringLiteral("Ann"));

    // A global attribute of that name replaces the mode written first.
    ProfileDataList list = sampleList(fiveValues);
    // sampleList sets mode 3, so reading 9 afterwards shows that the global attributes are written
    // after the mode and win on a name clash. Swapping those two steps would bring the 3 back.
    list.getAttributes().setValue("PreferredDisplayMode", std::vector<int>{9});
    const std::unique_ptr<BufferApi::I_Buffer> replaced = CreateBufferFromProfileData(list);
    EXPECT_EQ(BufferAttributes(*replaced).attributeValue("PreferredDisplayMode"), AttributeValue(std::vector<int>{9}));
}
