/*
 * Pins down how the frame attribute helpers read, change and reject values: the transformed flag,
 * the processing bits, rotation, color format, real frame size, used area and sensor size. Tests
 * mostly fill an AttributesContainer, call a helper and read the stored value back as text, while
 * expected exceptions are turned into their messages and compared. Several tests carry one
 * container through a series of steps, so each expectation depends on the calls before it and the
 * steps can't be reordered freely. The size helpers are also run on images, whose own dimensions
 * then serve as the starting point.
 */
#include "Core/DataObjects/FrameProcessingAttributes.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageVolume.h"

#include "SizeComparison.h"

#include <gtest/gtest.h>

#include <functional>

using namespace DataObjects;
using RTE::ColorFormat;
using Size = Math::Size2T<unsigned int>;

namespace
{
// Stores each value as a string, so the helpers under test have to parse numbers out of text.
AttributesContainer withText(std::initializer_list<std::pair<std::string, QString>> entries)
{
    AttributesContainer attributes;
    for (const auto& [name, text] : entries)
        attributes.setAV(name, AttributeValue(text));
    return attributes;
}

// The marker keeps a missing attribute apart from one that holds an empty text.
QString text(const Attributes& attributes, const std::string& name)
{
    return attributes.contains(name) ? attributes.attributeValue(name).toString() : QStringLiteral("<missing>");
}

// The exception class and message a call ends with; "" when it returns.
template <typename Exception>
QString failure(const std::function<void()>& call)
{
    // Only the requested exception type is caught. Any other passes through, which fails the test
    // or lets an enclosing call of this helper catch it.
    try
    {
        call();
    }
    catch (const Exception& error)
    {
        return error.message();
    }
    return QString();
}
} // namespace

// A container without the attribute counts as already transformed, so only an explicit zero asks
// for the work to be done.
TEST(FrameProcessingAttributes, GuardReadsMissingAndNonZeroAsDone)
{
    const struct
    {
        AttributesContainer attributes;
        bool transformed;
    } cases[] = {
        {AttributesContainer(), true},
        {withText({{"Acq.AttributesTransformed", "0"}}), false},
        {withText({{"Acq.AttributesTransformed", "1"}}), true},
        {withText({{"Acq.AttributesTransformed", "2"}}), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(attributesTransformed(c.attributes), c.transformed)
            << text(c.attributes, "Acq.AttributesTransformed").toStdString();
}

// Stricter than the guard above: a missing attribute reads as done there, but marking it is an
// error here, as is marking twice.
TEST(FrameProcessingAttributes, MarkAsTransformedOnlyFromZero)
{
    AttributesContainer unset;
    EXPECT_EQ(failure<RTE::LogicError>([&] { markAsTransformed(unset); }),
              "Attribute Acq.AttributesTransformed is not set");
    AttributesContainer done = withText({{"Acq.AttributesTransformed", "1"}});
    EXPECT_EQ(failure<RTE::LogicError>([&] { markAsTransformed(done); }),
              "Attribute Acq.AttributesTransformed is not zero");
    AttributesContainer due = withText({{"Acq.AttributesTransformed", "0"}});
    markAsTransformed(due);
    EXPECT_EQ(text(due, "Acq.AttributesTransformed"), "1");
    // The flag must stay a string after the change and not turn into an integer value.
    EXPECT_EQ(due.attributeValue("Acq.AttributesTransformed").GetType(), AttributeValue::String);
}

TEST(FrameProcessingAttributes, FrameProcessingBits)
{
    AttributesContainer attributes;
    // Updating does not create the attribute; addFrameProcessing has to come first.
    EXPECT_EQ(failure<RTE::LogicError>([&] { updateFrameProcessing(attributes, 1); }),
              "Attribute FrameProcessing does not exist");
    addFrameProcessing(attributes);
    EXPECT_EQ(text(attributes, "FrameProcessing"), "0");

    // The bits add up over the steps: 2147483648 for bit 31, plus 2 for bit 1, plus 1 for bit 0.
    // Setting bit 1 again changes nothing, which tells setting a bit from adding its value. Bit 31
    // also shows that the text holds an unsigned number, as 2147483648 exceeds a signed 32-bit
    // int.
    const struct
    {
        unsigned int bit;
        QString after;
    } steps[] = {{31, "2147483648"}, {1, "2147483650"}, {1, "2147483650"}, {0, "2147483651"}};
    for (const auto& step : steps)
    {
        updateFrameProcessing(attributes, step.bit);
        EXPECT_EQ(text(attributes, "FrameProcessing"), step.after);
    }
    // 32 is the first position past the accepted range of 0 to 31. The check after the loop shows
    // that the rejected calls left the value alone.
    for (unsigned int bit : {32u, 33u, 1000u})
        EXPECT_EQ(failure<RTE::InvalidArgumentError>([&] { updateFrameProcessing(attributes, bit); }),
                  QStringLiteral("Cannot set bit #%1 for attribute FrameProcessing").arg(bit));
    EXPECT_EQ(text(attributes, "FrameProcessing"), "2147483651");

    addFrameProcessing(attributes);
    EXPECT_EQ(text(attributes, "FrameProcessing"), "2147483651") << "an existing value stays";
}

// A missing attribute and a stored zero both count as not yet rotated. After that the same value
// may be set again without effect, but a different one is refused and the stored value stays.
TEST(FrameProcessingAttributes, FrameRotationChangesOnceFromZero)
{
    AttributesContainer attributes;
    setFrameRotation(attributes, 4);
    EXPECT_EQ(text(attributes, "FrameRotation"), "4");
    setFrameRotation(attributes, 4);
    EXPECT_EQ(text(attributes, "FrameRotation"), "4");
    EXPECT_EQ(failure<RTE::LogicError>([&] { setFrameRotation(attributes, 1); }),
              "Attribute FrameRotation is already updated");
    EXPECT_EQ(text(attributes, "FrameRotation"), "4");

    AttributesContainer zero = withText({{"FrameRotation", "0"}});
    setFrameRotation(zero, 6);
    EXPECT_EQ(text(zero, "FrameRotation"), "6");
}

// Of the values tried, 1 is mapped to 257 and 0 to itself. The rejected ones split into two
// exception types, 2 and 513 against 3 and -1, and in each of those cases the attribute must keep
// its old text.
TEST(FrameProcessingAttributes, RgbFrameMapping)
{
    const std::map<ColorFormat, ColorFormat> map = {{ColorFormat::BayerRG_GB, ColorFormat::BayerGR_BG},
                                                    {ColorFormat::NoColorFilter, ColorFormat::NoColorFilter}};
    const struct
    {
        AttributesContainer attributes;
        QString logicError;
        QString argumentError;
        QString after;
    } cases[] = {
        {AttributesContainer(), "Frame attribute RGBFrame does not exist", "", "<missing>"},
        {withText({{"RGBFrame", "1"}}), "", "", "257"},
        {withText({{"RGBFrame", "0"}}), "", "", "0"},
        {withText({{"RGBFrame", "2"}}), "Cannot adjust frame attribute RGBFrame", "", "2"},
        {withText({{"RGBFrame", "513"}}), "Cannot adjust frame attribute RGBFrame", "", "513"},
        {withText({{"RGBFrame", "3"}}), "", "Invalid color format", "3"},
        {withText({{"RGBFrame", "-1"}}), "", "Invalid color format", "-1"},
    };
    // Taken by value because setRgbFrame changes the container and the table is const.
    for (auto c : cases)
    {
        SCOPED_TRACE(text(c.attributes, "RGBFrame").toStdString());
        QString logic;
        // The inner call catches LogicError and the outer one InvalidArgumentError. When the
        // latter is thrown, the assignment to logic never happens and it stays empty, so each case
        // can check both texts and see that only the expected type occurred.
        const QString argument = failure<RTE::InvalidArgumentError>(
            [&] { logic = failure<RTE::LogicError>([&] { setRgbFrame(c.attributes, map); }); });
        EXPECT_EQ(logic, c.logicError);
        EXPECT_EQ(argument, c.argumentError);
        EXPECT_EQ(text(c.attributes, "RGBFrame"), c.after);
    }
}

// Two readers are compared. getRealFrameSize returns an empty optional unless the list has exactly
// the right form, while GetRealFrameSize takes a fallback size and accepts a longer list. Swapping
// needs an existing list and rejects one with three entries.
TEST(FrameProcessingAttributes, RealFrameSizeSwapAndReads)
{
    AttributesContainer attributes;
    EXPECT_EQ(failure<RTE::LogicError>([&] { swapXAndYInRealFrameSize(attributes); }),
              "Attribute RealFrameSize does not exist");
    EXPECT_FALSE(getRealFrameSize(attributes).has_value());
    EXPECT_EQ(GetRealFrameSize(attributes, Size(7, 8)), Size(7, 8));

    setRealFrameSize(attributes, QSize(640, 480));
    EXPECT_EQ(attributes.attributeValue("RealFrameSize").GetType(), AttributeValue::Int32List);
    swapXAndYInRealFrameSize(attributes);
    EXPECT_EQ(attributes.attributeValue("RealFrameSize").value<std::vector<int>>(), (std::vector<int>{480, 640}));
    EXPECT_EQ(getRealFrameSize(attributes), QSize(480, 640));

    attributes.setValue("RealFrameSize", std::vector<int>{10, 20, 30});
    EXPECT_EQ(failure<RTE::LogicError>([&] { swapXAndYInRealFrameSize(attributes); }),
              "Found invalid frame attribute RealFrameSize");
    EXPECT_FALSE(getRealFrameSize(attributes).has_value());
    EXPECT_EQ(GetRealFrameSize(attributes, Size(1, 1)), Size(10, 20)) << "the fallback reading takes the first two";
    EXPECT_TRUE(ContainsValidRealFrameSizeAttribute(attributes));

    // One entry is too short even for the lenient reader, so the whole fallback is returned, not a
    // mix of 10 and 2.
    attributes.setValue("RealFrameSize", std::vector<int>{10});
    EXPECT_FALSE(ContainsValidRealFrameSizeAttribute(attributes));
    EXPECT_EQ(GetRealFrameSize(attributes, Size(1, 2)), Size(1, 2));

    attributes.setValue("RealFrameSize", std::vector<double>{10, 20});
    EXPECT_FALSE(ContainsValidRealFrameSizeAttribute(attributes)) << "only int lists are valid";
    // The name is checked along with the value: a proper list of two ints under another name is
    // not valid.
    EXPECT_FALSE(IsValidRealFrameSizeAttribute(Attribute("OtherName", AttributeValue(std::vector<int>{1, 2}))));
}

// The setter insists on four values and fails before it stores anything, so the attribute is still
// absent afterwards.
TEST(FrameProcessingAttributes, AoiUsedAsFourInts)
{
    AttributesContainer attributes;
    EXPECT_FALSE(aoiUsed(attributes).has_value());
    EXPECT_EQ(failure<RTE::PreconditionFailed>([&] {
                  setAoiUsed(attributes, {1, 2, 3});
              }),
              "Precondition failed: value.size() == 4");
    EXPECT_FALSE(attributes.contains("AOIused"));
    setAoiUsed(attributes, {1, 2, 3, 4});
    EXPECT_EQ(aoiUsed(attributes), (std::vector<int>{1, 2, 3, 4}));
    // Written past the setter to get a list of the wrong length into the container; the reader
    // must then report no value.
    attributes.setValue("AOIused", std::vector<int>{1, 2, 3, 4, 5});
    EXPECT_FALSE(aoiUsed(attributes).has_value());
}

// The smaller value wins on each axis separately: an image of 100 x 80 with the attribute {200,
// 60} gives 100 x 60, and {50, 70} gives 50 x 70. Without the attribute the image size stands.
TEST(FrameProcessingAttributes, ImagesLimitTheRealFrameSize)
{
    Image<unsigned short> image(Size(100, 80), false);
    EXPECT_EQ(GetRealFrameSize(image), Size(100, 80));
    image.GetAttributes().setValue("RealFrameSize", std::vector<int>{200, 60});
    EXPECT_EQ(GetRealFrameSize(image), Size(100, 60));
    image.GetAttributes().setValue("RealFrameSize", std::vector<int>{50, 70});
    EXPECT_EQ(GetRealFrameSize(image), Size(50, 70));
}

// Each axis falls back on its own, so a lone CameraMaxNx of 2560 gives 2560 x 6. The contains
// check looks at presence, not content: with the text "wide" it is still true, although the width
// then comes from the fallback 5.
TEST(FrameProcessingAttributes, SensorSizeFallsBackPerEntry)
{
    const struct
    {
        AttributesContainer attributes;
        Size expected;
        bool containsBoth;
    } cases[] = {
        {AttributesContainer(), Size(5, 6), false},
        {withText({{"CameraMaxNx", "2560"}, {"CameraMaxNy", "2160"}}), Size(2560, 2160), true},
        {withText({{"CameraMaxNx", "2560"}}), Size(2560, 6), false},
        {withText({{"CameraMaxNx", "wide"}, {"CameraMaxNy", "2160"}}), Size(5, 2160), true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(GetFullSensorSize(c.attributes, Size(5, 6)), c.expected);
        EXPECT_EQ(ContainsValidSensorSizeAttributes(c.attributes), c.containsBoth);
    }
    // An attribute of another name or a list value leaves the fallback entry.
    EXPECT_EQ(GetFullSensorSize(Attribute("CameraMaxNy", AttributeValue(100)),
                                Attribute("CameraMaxNy", AttributeValue(std::vector<int>{1, 2})), Size(5, 6)),
              Size(5, 6));

    Image<unsigned short> image(Size(30, 20), false);
    EXPECT_EQ(GetFullSensorSize(image), Size(30, 20));
    // Unlike the real frame size, the sensor size is not limited by the image: 1000 replaces the
    // height 20, and the width without an attribute stays 30.
    image.GetAttributes().setValue("CameraMaxNy", 1000);
    EXPECT_EQ(GetFullSensorSize(image), Size(30, 1000));
}
