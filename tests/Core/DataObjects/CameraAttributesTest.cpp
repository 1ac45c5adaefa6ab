#include "Core/DataObjects/CameraAttributes.h"

#include "support/DecimalCommaLocale.h"

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include <gtest/gtest.h>

using namespace DataObjects;

namespace
{
AttributesContainer camera(const char* name)
{
    AttributesContainer attributes;
    if (name != nullptr)
        attributes.setAV("CameraName", AttributeValue(name));
    return attributes;
}

TEST(CameraAttributes, NumbersOfOneStore)
{
    const struct
    {
        const char* name;
        int number;
        std::vector<int> numbers;
    } cases[] = {
        {"Camera 3", 3, {}},
        {"1:2", 1, {1, 2}},
        {"1:2:3", 1, {1, 2, 3}},
        {"3:1:3", 3, {3, 1}},
        {"1, 2", 1, {1, 2}},
        {"-4", -4, {4}},
        {"1.5", 1, {1, 5}},
        {"2 Cam 3", 2, {2}},
        {"Camera-1", -1, {}},
        {"Cam--2", 7, {}},
        {"99999999999", 7, {}},
        {"-2147483648", -2147483648, {}},
        // A run of digits beyond int gives no number in a list either.
        {"99999999999:5", 7, {5}},
        {"12:", 12, {12}},
        {"", 7, {}},
        {"\xB5 5:6", 5, {5, 6}},
    };
    for (const auto& c : cases)
    {
        const AttributesContainer attributes = camera(c.name);
        EXPECT_EQ(GetCameraNumber(attributes, 7), c.number) << c.name;
        EXPECT_EQ(ContainsValidCameraNumber(attributes), c.number != 7) << c.name;
        EXPECT_EQ(GetCameraNumbers(attributes), c.numbers) << c.name;
    }
    EXPECT_EQ(GetCameraNumber(camera(nullptr), 7), 7);
    EXPECT_FALSE(ContainsValidCameraNumber(camera(nullptr)));
    EXPECT_TRUE(GetCameraNumbers(camera(nullptr)).empty());
    EXPECT_TRUE(CouldBeValidCameraNumber(Attribute("x", AttributeValue(5))));
}

TEST(CameraAttributes, Labels)
{
    EXPECT_EQ(GetCameraLabel(camera("Camera 3")), "Camera 3");
    EXPECT_EQ(GetCameraLabel(camera(nullptr)), "Camera -1");
    AttributesContainer labelled = camera("2");
    labelled.setAV("Acq.Camera.Label", AttributeValue(""));
    EXPECT_EQ(GetCameraLabel(labelled), "");
    labelled.setAV("Acq.Camera.Label", AttributeValue("Left"));

    const std::vector<AttributesContainer> frames = {camera("1:2"), labelled, camera(nullptr), camera("2:3")};
    const std::vector<CameraLabelAndNumber> records = GetCameraLabelsAndNumber(frames);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].label, "Camera 1");
    EXPECT_EQ(records[1].label, "Camera 1");
    EXPECT_EQ(records[1].number, 2);
    EXPECT_EQ(records[2].label, "Camera 2");
    EXPECT_EQ(records[2].number, 3);
    EXPECT_EQ(GetCameraNumbers(frames), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(createFrameIndexToCameraMapping(frames), (std::map<unsigned int, int>{{0, 1}, {1, 2}, {2, -1}, {3, 2}}));
}

TEST(CameraAttributes, InfraredFrames)
{
    const auto frame = [](const char* spectrum, const char* name) {
        AttributesContainer attributes = camera(name);
        if (spectrum != nullptr)
            attributes.setAV("Acq.Camera.Spectrum", AttributeValue(spectrum));
        return attributes;
    };
    const std::vector<AttributesContainer> frames = {frame("VIS,IR", "1"), frame("VIS, IR", "2"), frame("ir", nullptr),
                                                     frame("IR2", "3"),    frame(nullptr, "4"),    frame("IR", "1")};
    EXPECT_EQ(indicesOfIRFrames(frames), (std::vector<unsigned int>{0, 5}));
    EXPECT_EQ(indicesOfNonIRFrames(frames), (std::vector<unsigned int>{1, 2, 3, 4}));
    EXPECT_EQ(getIRCameraNumbers(frames), (std::vector<int>{1, 1}));
    EXPECT_EQ(getNonIRCameraNumbers(frames), (std::vector<int>{2, -1, 3, 4}));
}

void runSensorCases()
{
    const auto sized = [](AttributeValue size) {
        AttributesContainer attributes;
        attributes.setAV("CamPixelSize", size);
        return attributes;
    };
    EXPECT_DOUBLE_EQ(GetCameraPixelSizeInMm(sized(AttributeValue("6.5 \xB5m")), 1), 0.0065);
    EXPECT_DOUBLE_EQ(GetCameraPixelSizeInMm(sized(AttributeValue("size -6.5")), 1), -0.0065);
    EXPECT_DOUBLE_EQ(GetCameraPixelSizeInMm(sized(AttributeValue(12.25)), 1), 0.01225);
    EXPECT_EQ(GetCameraPixelSizeInMm(sized(AttributeValue("abc")), 1), 1);
    EXPECT_EQ(GetCameraPixelSizeInMm(AttributesContainer(), 2), 2);
    EXPECT_THROW(GetCameraPixelSizeInMm(sized(AttributeValue("--6.5")), 1), boost::bad_lexical_cast);

    AttributesContainer sensor;
    sensor.setAV("Acq.Camera.ConversionFactor", AttributeValue("0.46"));
    sensor.setAV("Acq.Camera.Noise", AttributeValue("noisy"));
    EXPECT_EQ(getConversionFactor(sensor, 1), 0.46);
    EXPECT_EQ(getReadOutNoise(sensor, 3), 3);
    sensor.setAV("Acq.Camera.Noise", AttributeValue(std::vector<int>{1, 2}));
    EXPECT_EQ(getReadOutNoise(sensor, 3), 3);
    EXPECT_EQ(getConversionFactor(AttributesContainer(), 5), 5);
}

TEST(CameraAttributes, SensorValues)
{
    runSensorCases();
}

TEST(CameraAttributes, SensorValuesWhateverTheProcessLocale)
{
    TestSupport::DecimalCommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no locale with a decimal comma";
    runSensorCases();
}
} // namespace
