/*
 * Checks how acquisition times, series times, frame intervals and time stamps are read from and
 * written to attribute stores, and from there to images, vector fields, volumes and buffers. Times
 * are in microseconds; an absolute time is the series time plus the acquisition time. Table-driven
 * cases pair a prepared store with the expected results, and runTimeCases is shared by two tests
 * so that the same numbers must come out under a locale with a decimal comma. The last test sends
 * the values through a written and reread buffer file.
 */
#include "Core/DataObjects/AcquisitionTimes.h"

#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include "AttributeTestSupport.h"
#include "ImageBufferTestSupport.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "support/DecimalCommaLocale.h"
#include "Utils/LinearScale.h"
#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace DataObjects;
using AttributeTests::store;
using TestSupport::thrownMessage;

namespace
{
// Holds the expectations shared by the plain test and the locale test. It must not depend on the
// process locale itself, since both callers expect identical numbers and texts.
void runTimeCases()
{
    const struct
    {
        AttributesContainer attributes;
        // Expected result of GetMultiAcqTimes: ascending, with duplicates removed, so 30, 10, 10,
        // 20 becomes 10, 20, 30.
        std::vector<double> times;
        // Expected result of GetAcqTime: the first value as stored, not the smallest.
        // "5.5:1.25:5.5" gives 5.5, although the sorted list starts with 1.25.
        double acqTime;
    } cases[] = {
        {store({{"Acq.Time", AttributeValue(std::vector<double>{30, 10, 10, 20})}}), {10, 20, 30}, 30},
        {store({{"Acq.Time", AttributeValue("12.5")}}), {12.5}, 12.5},
        {store({{"AcqTime", AttributeValue("5.5:1.25:5.5")}}), {1.25, 5.5}, 5.5},
        {store({{"AcqTime", AttributeValue("5:")}}), {5}, 5},
        {store({{"AcqTime", AttributeValue(":5")}}), {0, 5}, 0},
        {store({{"AcqTime", AttributeValue("")}}), {0}, 0},
        {store({{"AcqTime", AttributeValue(" 2.5e1 us:x:-1")}}), {-1, 0, 25}, 25},
        {store({{"Acq.Time", AttributeValue(std::vector<int>{1})}, {"AcqTime", AttributeValue("7")}}), {7}, 7},
        {store({{"Acq.Time", AttributeValue(std::vector<double>{})}, {"AcqTime", AttributeValue("7")}}), {}, 7},
        {store({{"AcqTimeList", AttributeValue(std::vector<float>{2.5f, 1.0f})}, {"AcqTime", AttributeValue("9")}}),
         {1, 2.5},
         9},
    };
    // The two getters are compared side by side because they choose their source differently. An
    // empty double list in "Acq.Time" is a valid empty answer for the list getter, while the
    // single getter moves on to "AcqTime" and finds 7. A list of int in "Acq.Time" is passed over
    // by both. In texts, a piece without a number counts as 0, but an empty piece after the last
    // colon adds nothing.
    for (const auto& c : cases)
    {
        EXPECT_EQ(GetMultiAcqTimes(c.attributes), c.times);
        EXPECT_EQ(GetAcqTime(c.attributes), c.acqTime);
    }
    // "AcqTimeList" serves the list getter only. The single getter does not fall back to it and
    // reports "AcqTime" as missing.
    const AttributesContainer listOnly = store({{"AcqTimeList", AttributeValue(std::vector<double>{3, 1})}});
    EXPECT_EQ(GetMultiAcqTimes(listOnly), (std::vector<double>{1, 3}));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { GetAcqTime(listOnly); }),
              "Attribute with the name AcqTime does not exist in the attribute set.");

    AttributesContainer series;
    SetAcqTimeSeries(series, 12.5);
    // The series time is written with exactly three decimals, and the micro sign is the single
    // byte B5 in the std::string.
    EXPECT_EQ(series.attributeValue("AcqTimeSeries").toStdString(), "12.500 \xB5s");
    EXPECT_EQ(GetAcqTimeSeries(series), 12.5);
    // Rounding to three decimals leaves no digit of -0.0004, yet the minus sign stays in the text.
    SetAcqTimeSeries(series, -0.0004);
    EXPECT_EQ(series.attributeValue("AcqTimeSeries").toStdString(), "-0.000 \xB5s");
    // Unlike the series time, the frame interval is written with only as many digits as it needs:
    // "250", "0.1", and sixteen decimals for a third, which is enough to read the same double
    // back.
    SetFrameDt(series, 250);
    EXPECT_EQ(series.attributeValue("FrameDt").value<QString>(), QString::fromUtf8("250 \xC2\xB5s"));
    EXPECT_EQ(GetFrameDt(series), 250);
    SetFrameDt(series, 0.1);
    EXPECT_EQ(series.attributeValue("FrameDt").value<QString>(), QString::fromUtf8("0.1 \xC2\xB5s"));
    SetFrameDt(series, 1.0 / 3.0);
    EXPECT_EQ(series.attributeValue("FrameDt").value<QString>(), QString::fromUtf8("0.3333333333333333 \xC2\xB5s"));
    EXPECT_EQ(GetFrameDt(series), 0.3333333333333333);
}

TEST(AcquisitionTimes, ListsTextsAndSeries)
{
    runTimeCases();
}

TEST(AcquisitionTimes, ListsTextsAndSeriesWhateverTheProcessLocale)
{
    // A named local, so that it lives until runTimeCases has returned.
    TestSupport::DecimalCommaLocale locale;
    // Skipped rather than passed when no such locale could be activated, because the run would
    // then only repeat the previous test.
    if (!locale.active())
        GTEST_SKIP() << "no locale with a decimal comma";
    runTimeCases();
}

TEST(AcquisitionTimes, SettersAndAbsoluteTimes)
{
    AttributesContainer attributes;
    SetAcqTime(attributes, 12.5);
    // A single time is stored as a list with one element, which is why the list getter can read it
    // too.
    EXPECT_EQ(attributes.attributeValue("Acq.Time"), AttributeValue(std::vector<double>{12.5}));
    EXPECT_EQ(GetMultiAcqTimes(attributes), std::vector<double>{12.5});
    // An empty list is ignored by setAcqTimes, so 12.5 stays. SetMultiAcqTimes below stores the
    // empty list and thereby drops the earlier times.
    setAcqTimes(attributes, {});
    EXPECT_EQ(GetAcqTime(attributes), 12.5);
    SetMultiAcqTimes(attributes, {});
    EXPECT_TRUE(GetMultiAcqTimes(attributes).empty());
    setAcqTimes(attributes, {100, 200});

    // Starts from the times 100 and 200 set above. Afterwards there is no series time, and both
    // getters return 0 instead of throwing or returning 100.
    SetAcqTimeInvalid(attributes);
    EXPECT_FALSE(HasAcqTimeSeries(attributes));
    EXPECT_FALSE(HasAbsoluteTime(attributes));
    EXPECT_EQ(GetAcqTimeSeries(attributes), 0);
    EXPECT_EQ(GetAcqTime(attributes), 0);

    // In contrast to the invalid state, the null state has a series time, and the absolute time is
    // a real 0.
    SetAcqTimeNull(attributes);
    EXPECT_TRUE(HasAcqTimeSeries(attributes));
    EXPECT_EQ(GetAbsoluteTime(attributes), 0);

    SetAcqTime(attributes, 100);
    SetAcqTimeSeries(attributes, 400);
    EXPECT_TRUE(HasAbsoluteTime(attributes));
    // 100 + 400 = 500 microseconds, which is 0.0005 seconds or 5e8 picoseconds in the two getters
    // below.
    EXPECT_EQ(GetAbsoluteTime(attributes), 500);
    EXPECT_EQ(getAbsoluteTime_sec(attributes), 0.0005);
    EXPECT_EQ(getAbsoluteTime_picoSec(attributes), 5e8);

    // Both names are added so that the removal has something to act on: "AcqTime" has to go
    // together with the series time, while "AcqTimeList" stays and does not count for HasAcqTime.
    attributes.setAV("AcqTime", AttributeValue("1"));
    attributes.setAV("AcqTimeList", AttributeValue(std::vector<double>{1}));
    RemoveAcqTime(attributes);
    EXPECT_FALSE(HasAcqTime(attributes));
    EXPECT_FALSE(attributes.contains("AcqTimeSeries"));
    EXPECT_TRUE(attributes.contains("AcqTimeList"));
}

TEST(AcquisitionTimes, TimeBetweenImages)
{
    AttributesContainer first, second;
    SetAcqTimeSeries(first, 1000);
    SetAcqTimeSeries(second, 3000);
    // The 50 is passed first on purpose: the last time of the first store is its largest one,
    // wherever it stands in the list.
    SetMultiAcqTimes(first, {50, 0});
    SetMultiAcqTimes(second, {0, 50});
    // From the last time of the first store to the first time of the second: (3000 + 0) - (1000 +
    // 50) = 1950.
    EXPECT_EQ(GetDtFromAttributesInMicroSeconds(first, second), 1950);
    Image<float> firstImage(1, 1, 0.0f, true);
    Image<float> secondImage(1, 1, 0.0f, true);
    firstImage.SetAttributes(first);
    secondImage.SetAttributes(second);
    EXPECT_EQ(GetImageDtInMicroSeconds(firstImage, secondImage), 1950);

    const char* missing = "Missing acq time attribute.";
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [&] { GetDtFromAttributesInMicroSeconds(first, AttributesContainer()); }),
              missing);
    // An acquisition-time list without elements has no last or first time.
    SetMultiAcqTimes(second, {});
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { GetDtFromAttributesInMicroSeconds(first, second); }),
              missing);
    // With the arguments swapped, the empty list belongs to the earlier image, so its last time is
    // the missing one.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { GetDtFromAttributesInMicroSeconds(second, first); }),
              missing);
}

TEST(AcquisitionTimes, TimeStampsAndIdentifiers)
{
    AttributesContainer attributes;
    EXPECT_FALSE(getTimestamp(attributes));
    // Without any time attribute the identifier is an empty string, not an error.
    EXPECT_EQ(getTimingIdentifier(attributes), QString());
    attributes.setAV("_Time", AttributeValue("07:08:09"));
    // Colons are replaced by hyphens; other characters, such as the comma in the next case, are
    // kept.
    EXPECT_EQ(getTimingIdentifier(attributes), QStringLiteral("07-08-09"));
    // "_Time" is still present here, so this also shows that "Timestamp" takes precedence over it.
    attributes.setAV("Timestamp", AttributeValue("2024-05-06T07:08:09,5Z"));
    EXPECT_EQ(getTimingIdentifier(attributes), QStringLiteral("2024-05-06T07-08-09,5Z"));

    // Twelve decimals check that a single picosecond survives the way into the text and back.
    const RTE::TimeStamp stamp = RTE::TimeStamp::FromISO8601String(QStringLiteral("2024-05-06T07:08:09,000000000001Z"));
    setTimeStamp(attributes, stamp);
    EXPECT_EQ(attributes.attributeValue("Timestamp").toString(), QStringLiteral("2024-05-06T07:08:09,000000000001Z"));
    EXPECT_EQ(getTimestamp(attributes), stamp);
    // The fallback differs from the stored stamp, so the two calls below show which of them was
    // returned.
    const RTE::TimeStamp fallback = RTE::TimeStamp::FromISO8601String(QStringLiteral("2000-01-01T00:00:00Z"));
    EXPECT_EQ(getTimeStamp(attributes, fallback), stamp);
    EXPECT_EQ(getTimeStamp(AttributesContainer(), fallback), fallback);
}

TEST(AcquisitionTimes, FrameDtAndCorrelation)
{
    AttributesContainer attributes;
    EXPECT_FALSE(HasFrameDt(attributes));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { GetFrameDt(attributes); }),
              "Attribute with the name FrameDt does not exist in the attribute set.");
    // The mode is recognized as text here and as a number for the volume below; in both forms 2
    // means differential.
    attributes.setAV("CorrelationMode", AttributeValue("2"));
    EXPECT_TRUE(isDifferential(attributes));
    EXPECT_FALSE(getValidFrameDtIfDifferentialMode(attributes));
    // An interval of 0 is present but not valid, so the result stays empty just as with no
    // attribute.
    attributes.setAV("FrameDt", AttributeValue(QString::fromUtf8("0 \xC2\xB5s")));
    EXPECT_FALSE(getValidFrameDtIfDifferentialMode(attributes));
    SetFrameDt(attributes, 12);
    EXPECT_EQ(getValidFrameDtIfDifferentialMode(attributes), 12.0);
    // The interval of 12 is still stored; only the mode has changed, and that alone empties the
    // result.
    attributes.setAV("CorrelationMode", AttributeValue(1));
    EXPECT_FALSE(isDifferential(attributes));
    EXPECT_FALSE(getValidFrameDtIfDifferentialMode(attributes));

    VectorField field(2, 2, 8, 8, true, 1);
    EXPECT_FALSE(isDifferential(field));
    field.GetAttributes().setAV("CorrelationMode", AttributeValue("2"));
    EXPECT_TRUE(isDifferential(field));

    // The volume goes through the same steps as the store: mode missing, interval missing,
    // interval 0, interval 40, and finally another mode.
    VectorVolume volume(2, 2, 3, 8, 8, 1, true, 1);
    EXPECT_FALSE(isDifferential(volume));
    EXPECT_FALSE(getValidFrameDtIfDifferentialMode(volume));
    volume.GetAttributes().setAV("CorrelationMode", AttributeValue(2));
    EXPECT_TRUE(isDifferential(volume));
    EXPECT_FALSE(getValidFrameDtIfDifferentialMode(volume));
    volume.GetAttributes().setAV("FrameDt", AttributeValue(QString::fromUtf8("0 \xC2\xB5s")));
    EXPECT_FALSE(getValidFrameDtIfDifferentialMode(volume));
    SetFrameDt(volume.GetAttributes(), 40);
    EXPECT_EQ(getValidFrameDtIfDifferentialMode(volume), 40.0);
    volume.GetAttributes().setAV("CorrelationMode", AttributeValue(1));
    EXPECT_FALSE(isDifferential(volume));
    EXPECT_FALSE(getValidFrameDtIfDifferentialMode(volume));
}

TEST(AcquisitionTimes, FrameDtOfAVectorField)
{
    // Marks the cases in which no interval can be derived. NaN never compares equal, so the loop
    // has to ask std::isnan instead of comparing.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* name;
        const char* frameDt; // stored "FrameDt", or null
        QString unitI;
        double factorI;
        QString unitX;
        double factorX;
        double expected;
    } cases[] = {
        {"from the scales", nullptr, "[m/s]", 2, "mm", 0.05, 25},
        {"the stored value wins", "250 \xC2\xB5s", "[m/s]", 2, "mm", 0.05, 250},
        {"stored without a number", "fast", "px", 2, "mm", 0.05, 0},
        {"blanks and parentheses", nullptr, " ( m/s ) ", 2, "[mm]", 0.05, 25},
        {"acceleration", nullptr, "m/s^2", 4, "mm", 0.05, 25},
        {"negative factor", nullptr, "m/s", -2, "mm", 0.05, 25},
        {"metres", nullptr, "m/s", 0.5, "m", 0.0001, 200},
        {"pixel units", nullptr, "px", 2, "mm", 0.05, nan},
        {"case counts", nullptr, "M/S", 2, "mm", 0.05, nan},
        {"factor 0", nullptr, "m/s", 0, "mm", 0.05, nan},
        {"x in pixels", nullptr, "m/s", 2, "pixel", 1, nan},
        {"x without unit", nullptr, "m/s", 2, "", 1, nan},
    };
    // Without a stored value the interval is the size of a pixel divided by the velocity factor:
    // 0.05 mm / 2 m/s = 25 microseconds, and 0.0001 m / 0.5 m/s = 200 microseconds. The sign of
    // the factor does not matter, units may be wrapped in blanks, brackets or parentheses, and
    // their case counts. A stored text without a number is read as 0 and still keeps the scales
    // from being used.
    for (const auto& c : cases)
    {
        VectorField field(2, 2, 8, 8, true, 1);
        if (c.frameDt != nullptr)
            field.GetAttributes().setAV("FrameDt", AttributeValue(QString::fromUtf8(c.frameDt)));
        field.SetScaleI(Hn::LinearScale(c.factorI, 0.0, c.unitI, "velocity"));
        // The offset of 7 must not influence the result, since only the factor of the scale enters
        // the interval.
        field.SetScaleX(Hn::LinearScale(c.factorX, 7.0, c.unitX, "x"));
        const double dt = GetFrameDtFromDataObject(field);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(dt)) << c.name << ": " << dt;
        else
            EXPECT_NEAR(dt, c.expected, 1e-9) << c.name;
        // HasFrameDt has to agree with the getter: it is false exactly where the getter gives NaN,
        // and true for the stored text that reads as 0.
        EXPECT_EQ(HasFrameDt(field), !std::isnan(c.expected)) << c.name;
    }
}

TEST(AcquisitionTimes, SingleExposure)
{
    // Builds one store per name; a null pointer gives a store without "CameraName".
    const auto frames = [](std::initializer_list<const char*> names) {
        std::vector<AttributesContainer> list;
        for (const char* name : names)
            list.push_back(name != nullptr ? store({{"CameraName", AttributeValue(name)}}) : AttributesContainer());
        return list;
    };
    // The answer is true as long as no camera name occurs twice. Two frames without a name count
    // as a repetition, whereas an empty list has none and gives true.
    EXPECT_TRUE(isSingleExposure(frames({"1", "2", "3"})));
    EXPECT_FALSE(isSingleExposure(frames({"1", "2", "1"})));
    EXPECT_FALSE(isSingleExposure(frames({nullptr, nullptr})));
    EXPECT_TRUE(isSingleExposure(frames({})));
    GlobalAndFrameAttributes record;
    record.frameAttributes = frames({"Camera 1", "Camera 2"});
    EXPECT_TRUE(isSingleExposure(record));

    // An image buffer answers as the list of its frames' stores.
    for (const auto& list : {frames({"1", "2", "3"}), frames({"1", "2", "1"}), frames({nullptr, nullptr}), frames({}),
                             frames({"Camera 1", "Camera 2"})})
        EXPECT_EQ(isSingleExposure(TestSupport::bufferOfFrames(list)), isSingleExposure(list));
}

TEST(AcquisitionTimes, AllAbsoluteTimesOfAnImageBuffer)
{
    const auto timed = [](double acquisition, double series) {
        AttributesContainer attributes;
        SetAcqTime(attributes, acquisition);
        SetAcqTimeSeries(attributes, series);
        return attributes;
    };
    // Frames of 100 + 400, 50 + 400 and again 100 + 400: ascending, each value once.
    ImageBuffer<unsigned short> buffer =
        TestSupport::bufferOfFrames({timed(100, 400), timed(50, 400), timed(100, 400)});
    // The three frames above have the indices 0 to 2, so index 3 below addresses the appended
    // volume. It contributes one time, 0 + 1000.
    buffer._appendImageVolumeDontCheckSize(ImageVolume<unsigned short>(Math::Size3T<unsigned int>(1, 1, 3), 0, true));
    buffer.getFrame(3).SetAttributes(timed(0, 1000));
    EXPECT_EQ(GetAllAbsoluteTimes(buffer), (std::vector<double>{450, 500, 1000}));
    EXPECT_TRUE(GetAllAbsoluteTimes(ImageBuffer<float>()).empty());
    // A frame without an acquisition time makes the whole call throw; it is not left out of the
    // list.
    EXPECT_EQ(thrownMessage<RTE::Exception>(
                  [] { GetAllAbsoluteTimes(TestSupport::bufferOfFrames({AttributesContainer()})); }),
              QString("Attribute with the name AcqTime does not exist in the attribute set."));
}

TEST(AcquisitionTimes, ThroughABufferFile)
{
    auto buffer = AttributeTests::imageBuffer(1);
    // Setting values through this object changes the frame inside the buffer, which is how they
    // reach the file written below.
    BufferAttributes frame(*buffer->GetFrame(0));
    SetAcqTimeSeries(frame, 12.5);
    SetMultiAcqTimes(frame, {3.25, 1.5});
    SetFrameDt(frame, 250);
    // The checks read from the returned buffer, so the values must have come from the file and not
    // from the original frame.
    const auto read = AttributeTests::writtenAndRead(*buffer, "im7");
    BufferAttributes readFrame(*read->GetFrame(0));
    EXPECT_EQ(GetAcqTimeSeries(readFrame), 12.5);
    // Set as 3.25, 1.5 and read in ascending order.
    EXPECT_EQ(GetMultiAcqTimes(readFrame), (std::vector<double>{1.5, 3.25}));
    EXPECT_EQ(GetFrameDt(readFrame), 250);
    EXPECT_EQ(readFrame.attributeValue("FrameDt").value<QString>(), QString::fromUtf8("250 \xC2\xB5s"));
}
} // namespace
