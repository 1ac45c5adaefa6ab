/*
 * Checks the functions that derive camera numbers, labels, exposure order, infrared frames and
 * sensor values from attributes. The same questions are put to single attribute stores, lists of
 * stores, image buffers, images and vector data, and the answers have to agree where the same rule
 * applies. Two rules for numbers run through the tests: one takes a single number from a camera
 * name, the other takes a list of numbers, and they can differ for the same name. Missing or
 * unusable attributes lead to the caller's default, to -1 or to an empty list, depending on the
 * function.
 */
#include "Core/DataObjects/CameraAttributes.h"

#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include "ImageBufferTestSupport.h"

#include "support/DecimalCommaLocale.h"

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include <gtest/gtest.h>

using namespace DataObjects;

namespace
{
// A null name leaves the attribute out, whereas "" stores an empty text.
AttributesContainer camera(const char* name)
{
    AttributesContainer attributes;
    if (name != nullptr)
        attributes.setAV("CameraName", AttributeValue(name));
    return attributes;
}

TEST(CameraAttributes, NumbersOfOneStore)
{
    // The single rule finds a number after letters and accepts one minus: "Camera-1" gives -1, but
    // "Cam--2" gives the default. The list rule stops at the first letter, treats the minus as a
    // separator and drops repeats: "Camera 3" gives nothing, "-4" gives 4 and "3:1:3" gives 3 and
    // 1. "-2147483648" fits int as a single number, but its digits without the sign are one too
    // large for the list.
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
        // The default 7 doubles as the mark for "no number", so no name in the table may really
        // contain camera 7.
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
    // Without a name the number falls back to -1, which then shows up in the label.
    EXPECT_EQ(GetCameraLabel(camera(nullptr)), "Camera -1");
    AttributesContainer labelled = camera("2");
    // A label that is present wins over the name even when it is empty.
    labelled.setAV("Acq.Camera.Label", AttributeValue(""));
    EXPECT_EQ(GetCameraLabel(labelled), "");
    labelled.setAV("Acq.Camera.Label", AttributeValue("Left"));

    const std::vector<AttributesContainer> frames = {camera("1:2"), labelled, camera(nullptr), camera("2:3")};
    // Each number is recorded once, with a label from the first frame that lists it. Number 2
    // first occurs in "1:2", so it gets "Camera 1" and not "Left". Number 3 comes from "2:3",
    // whose label is built from its single number 2.
    const std::vector<CameraLabelAndNumber> records = GetCameraLabelsAndNumber(frames);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].label, "Camera 1");
    EXPECT_EQ(records[1].label, "Camera 1");
    EXPECT_EQ(records[1].number, 2);
    EXPECT_EQ(records[2].label, "Camera 2");
    EXPECT_EQ(records[2].number, 3);
    EXPECT_EQ(GetCameraNumbers(frames), (std::vector<int>{1, 2, 3}));
    // The mapping uses the single rule, with -1 for the frame without a name.
    EXPECT_EQ(createFrameIndexToCameraMapping(frames), (std::map<unsigned int, int>{{0, 1}, {1, 2}, {2, -1}, {3, 2}}));

    // The same frames as an image buffer.
    const ImageBuffer<unsigned short> buffer = TestSupport::bufferOfFrames(frames);
    EXPECT_EQ(createFrameIndexToCameraMapping(buffer), createFrameIndexToCameraMapping(frames));
    EXPECT_EQ(GetCameraLabels(buffer), (std::vector<std::string>{"Camera 1", "Left", "Camera -1", "Camera 2"}));
    // One number per frame by the single-number rule, not the list rule.
    EXPECT_EQ(GetCameraNumbers(buffer), (std::vector<int>{1, 2}));
    EXPECT_EQ(GetCameraLabel(buffer.getFrame(1)), "Left");
    EXPECT_EQ(GetCameraNumber(buffer.getFrame(3), 7), 2);
    EXPECT_EQ(GetCameraNumber(buffer.getFrame(2), 7), 7);
}

TEST(CameraAttributes, CameraNumbersOfAnImageBuffer)
{
    // Frames without a number, and the number 2147483647, are left out.
    const auto buffer = TestSupport::bufferOfFrames(
        {camera("Camera 3"), camera(nullptr), camera("2147483647"), camera("Cam--2"), camera("1:5"), camera("3")});
    // The numbers keep the order of first appearance: 3 from "Camera 3", then 1 from "1:5"; the
    // final "3" is a repeat.
    EXPECT_EQ(GetCameraNumbers(buffer), (std::vector<int>{3, 1}));
    EXPECT_TRUE(GetCameraNumbers(ImageBuffer<int>()).empty());
}

// A frame is a second exposure when an earlier frame has the same camera number, so in "1", "2",
// "Camera 1", "2" the last two qualify. Frames with no number do not match each other, and neither
// do frames numbered -1.
TEST(CameraAttributes, SecondExposure)
{
    const struct
    {
        std::vector<const char*> names;
        std::vector<bool> second; // per frame, then one index beyond the last
    } cases[] = {
        {{"1", "1", "1"}, {false, true, true, false}},
        {{nullptr, nullptr}, {false, false, false}},
        {{"1", "2", "Camera 1", "2"}, {false, false, true, true, false}},
        {{"Camera-1", "-1"}, {false, false, false}},
        {{}, {false}},
    };
    for (const auto& c : cases)
    {
        std::vector<AttributesContainer> frames;
        for (const char* name : c.names)
            frames.push_back(camera(name));
        const ImageBuffer<unsigned short> buffer = TestSupport::bufferOfFrames(frames);
        // The loop runs over the expectations, not the frames, so it also asks for the index just
        // past the last frame and expects false.
        for (unsigned int i = 0; i < c.second.size(); ++i)
            EXPECT_EQ(isSecondExposure(buffer, i), c.second[i]) << "frame " << i << " of " << c.names.size();
    }
}

// The spectrum is split at commas and a part must be exactly "IR". "VIS,IR" qualifies, but "VIS,
// IR" fails on the space, "ir" on its case and "IR2" on the extra digit.
TEST(CameraAttributes, InfraredFrames)
{
    const auto frame = [](const char* spectrum, const char* name) {
        AttributesContainer attributes = camera(name);
        if (spectrum != nullptr)
            attributes.setAV("Acq.Camera.Spectrum", AttributeValue(spectrum));
        return attributes;
    };
    const std::vector<AttributesContainer> frames = {frame("VIS,IR", "1"), frame("VIS, IR", "2"), frame("ir", nullptr),
                                                     frame("IR2", "3"),    frame(nullptr, "4"),   frame("IR", "1")};
    EXPECT_EQ(indicesOfIRFrames(frames), (std::vector<unsigned int>{0, 5}));
    EXPECT_EQ(indicesOfNonIRFrames(frames), (std::vector<unsigned int>{1, 2, 3, 4}));
    // These lists hold one entry per frame: camera 1 appears twice, and a frame without a name
    // contributes -1.
    EXPECT_EQ(getIRCameraNumbers(frames), (std::vector<int>{1, 1}));
    EXPECT_EQ(getNonIRCameraNumbers(frames), (std::vector<int>{2, -1, 3, 4}));

    const ImageBuffer<unsigned short> buffer = TestSupport::bufferOfFrames(frames);
    EXPECT_EQ(indicesOfIRFrames(buffer), indicesOfIRFrames(frames));
    EXPECT_EQ(indicesOfNonIRFrames(buffer), indicesOfNonIRFrames(frames));
    EXPECT_EQ(getNonIRCameraNumbers(buffer), getNonIRCameraNumbers(frames));
}

// Kept apart from the tests so that the same expectations run under the default locale and under
// one with a decimal comma.
void runSensorCases()
{
    const auto sized = [](AttributeValue size) {
        AttributesContainer attributes;
        attributes.setAV("CamPixelSize", size);
        return attributes;
    };
    // The first number in the text is taken as micrometres and divided by 1000, so 6.5 becomes
    // 0.0065. The unit behind it may contain a non-ASCII byte.
    EXPECT_DOUBLE_EQ(GetCameraPixelSizeInMm(sized(AttributeValue("6.5 \xB5m")), 1), 0.0065);
    EXPECT_DOUBLE_EQ(GetCameraPixelSizeInMm(sized(AttributeValue("size -6.5")), 1), -0.0065);
    EXPECT_DOUBLE_EQ(GetCameraPixelSizeInMm(sized(AttributeValue(12.25)), 1), 0.01225);
    // The default is returned as given, without the division by 1000.
    EXPECT_EQ(GetCameraPixelSizeInMm(sized(AttributeValue("abc")), 1), 1);
    EXPECT_EQ(GetCameraPixelSizeInMm(AttributesContainer(), 2), 2);
    // Two minus signs do not lead to the default: the conversion fails and its exception reaches
    // the caller.
    EXPECT_THROW(GetCameraPixelSizeInMm(sized(AttributeValue("--6.5")), 1), boost::bad_lexical_cast);

    AttributesContainer sensor;
    sensor.setAV("Acq.Camera.ConversionFactor", AttributeValue("0.46"));
    // A text that is no number and, further down, a list both give the default.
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
    // Must be created before the cases run. The texts use a decimal point, so parsing that
    // followed the process locale would stop at "6".
    TestSupport::DecimalCommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no locale with a decimal comma";
    runSensorCases();
}
} // namespace

TEST(CameraAttributes, ReadFromAnImagesStore)
{
    DataObjects::Image<unsigned short> image(1, 1, 0, true);
    DataObjects::Attributes& store = image.GetAttributes();
    store.setValue("CameraName", std::string("Camera 3"));
    store.setValue("CamPixelSize", std::string("6.5 um"));
    store.setValue("Acq.Camera.ConversionFactor", 0.25);
    store.setValue("Acq.Camera.Noise", 4.5);
    // A reference to the same image, so clearing the store below is visible through it.
    const DataObjects::ImageVariant& variant = image;
    EXPECT_EQ(DataObjects::GetCameraNumber(variant, -1), 3);
    EXPECT_EQ(DataObjects::GetCameraLabel(variant), "Camera 3");
    EXPECT_DOUBLE_EQ(DataObjects::GetCameraPixelSizeInMm(variant, 0), 0.0065);
    EXPECT_EQ(DataObjects::getConversionFactor(variant, 1), 0.25);
    EXPECT_EQ(DataObjects::getReadOutNoise(variant, 1), 4.5);
    store.clear();
    EXPECT_EQ(DataObjects::GetCameraNumber(variant, -7), -7);
    EXPECT_EQ(DataObjects::getReadOutNoise(variant, 1), 1);
}

TEST(CameraAttributes, ReadFromAVectorFieldsStore)
{
    DataObjects::VectorField field(2, 2, 8, 8, false, 4);
    EXPECT_EQ(DataObjects::GetCameraNumber(field, -1), -1);
    field.GetAttributes().setValue("CameraName", std::string("Camera 2"));
    EXPECT_EQ(DataObjects::GetCameraNumber(field, -1), 2);
    // Overwrites the earlier name. The doubled minus yields the default, not the 2 read before.
    field.GetAttributes().setValue("CameraName", std::string("--2"));
    EXPECT_EQ(DataObjects::GetCameraNumber(field, 9), 9);
}

TEST(CameraAttributes, ReadFromVectorVolumesAndBuffers)
{
    DataObjects::VectorBuffer buffer(2, 2, 2, 4, 8, 8, 1, true, 1);
    // Before any name is set, no frame contributes a number.
    EXPECT_TRUE(DataObjects::GetCameraNumbers(buffer).empty());
    const char* names[] = {"Camera 3", nullptr, "1:3:2", "2"};
    for (unsigned int i = 0; i < 4; ++i)
        if (names[i] != nullptr)
            buffer.getFrame(i).GetAttributes().setValue("CameraName", std::string(names[i]));
    // The list rule reads each part up to its first letter: "Camera 3" gives none.
    EXPECT_EQ(DataObjects::GetCameraNumbers(buffer), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(DataObjects::GetCameraNumber(buffer.getFrame(0), -1), 3);
    // as_const selects the const access to the frame, so that path is covered too.
    EXPECT_EQ(DataObjects::GetCameraNumber(std::as_const(buffer).getFrame(1), -1), -1);
    // Every plane of a volume reads the volume's store.
    EXPECT_EQ(DataObjects::GetCameraNumber(buffer.getFrame(3).getPlane(1), -1), 2);
}
