/*
 * Checks how a single-frame image is recognised as an old profile file and split into one frame
 * per row, and how old time attributes become the "Acq.Time" list and the "AcqTimeSeries" text of
 * the frames. The first tests call the conversion functions directly on structures, buffers and
 * attributes built in memory. The last ones export a buffer to a file and open it with
 * SetApi::LoadBufferLibFile, so the same rules show in its structure, attributes and loaded
 * object. In the time tests withFrames builds the attributes, the fix-up changes them in place,
 * and timesOf or textsOf reads them back.
 */
#include "Core/Sets/DataObjectSerialization/LegacyProfile.h"
#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"

#include "Buffer2File.IM7/IM7TestSupport.h"
#include "Buffer2File.IM7/SampleBuffers.h"

#include "Core/DataObjects/BufferStructureInformation.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/Sets/StreamSetConversion.h"

#include <gtest/gtest.h>

#include <QVersionNumber>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using DataObjects::AttributesContainer;
using DataObjects::AttributeValue;
using DataObjects::BufferStructureInformation;
using DataObjects::GlobalAndFrameAttributes;

namespace
{
using Texts = std::map<std::string, QString>;

// The global values go in as text, and the frames start without attributes, so whatever a frame
// holds afterwards was set by the test or by the code under test.
GlobalAndFrameAttributes withFrames(unsigned int frames, const Texts& global = {})
{
    GlobalAndFrameAttributes attributes;
    attributes.frameAttributes.resize(frames);
    for (const auto& [name, value] : global)
        attributes.globalAttributes.setValue(name, value);
    return attributes;
}

// The sorted map makes a comparison independent of the container's order, and an extra attribute
// makes it fail. The type of a value is lost: a list holding 0 and the text "0" compare equal
// here.
Texts textsOf(const AttributesContainer& attributes)
{
    Texts texts;
    for (const auto& attribute : attributes.toStdVector())
        texts[attribute.name] = attribute.value.toString();
    return texts;
}
} // namespace

// A legacy profile is one image frame of more than one row, without a writer version (or with
// 0.0), whose view type is missing or 2. Plot mode 1 rules out an image of exactly two rows, but
// not the one of 100 rows. IsLegacyProfile also writes: when the other conditions hold and the
// view type is missing, it sets "ViewWinType" to "2".
TEST(LoadBufferLibFileLegacy, WhichFilesAreLegacyProfiles)
{
    struct Case
    {
        const char* what;
        unsigned int frames;
        bool isImage;
        unsigned int height;
        QVersionNumber version;
        // Without a value the attribute is not set at all, which is a different input from an
        // empty text.
        std::optional<QString> viewWinType;
        std::optional<QString> viewPlotMode;
        bool expected;
        // Expected after the call, because the check may fill in the attribute; a null text stands
        // for an attribute that is still missing.
        QString viewWinTypeAfter;
    };
    const QString none;
    // clang-format off
    const Case cases[] = {
        {"200 x 100 without version and view type", 1, true, 100, {}, {}, {}, true, "2"},
        {"view type 1",                             1, true, 100, {}, QString("1"), {}, false, "1"},
        {"view type 2",                             1, true, 100, {}, QString("2"), QString("1"), true, "2"},
        {"two rows, plot mode 1",                   1, true, 2, {}, QString("2"), QString("1"), false, "2"},
        {"two rows, plot mode 0",                   1, true, 2, {}, QString("2"), QString("0"), true, "2"},
        {"two rows without plot mode",              1, true, 2, {}, {}, {}, true, "2"},
        {"a stored writer version",                 1, true, 100, QVersionNumber(7, 1), {}, {}, false, none},
        {"the stored version 0.0",                  1, true, 100, QVersionNumber(0, 0), {}, {}, true, "2"},
        {"two frames",                              2, true, 100, {}, {}, {}, false, none},
        {"one row",                                 1, true, 1, {}, {}, {}, false, none},
        {"a vector file",                           1, false, 100, {}, {}, {}, false, none},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        BufferStructureInformation structure;
        structure.frameCount = c.frames;
        structure.isImage = c.isImage;
        structure.isVector = !c.isImage;
        structure.width = 200;
        structure.height = c.height;
        structure.depth = 1;
        // A default QVersionNumber has no segments and is null, while QVersionNumber(0, 0) has two
        // and is not. Both must count as "no version", hence a case for each.
        structure.softwareVersion = c.version;
        GlobalAndFrameAttributes attributes = withFrames(c.frames);
        if (c.viewWinType)
            attributes.globalAttributes.setValue("ViewWinType", *c.viewWinType);
        if (c.viewPlotMode)
            attributes.globalAttributes.setValue("ViewPlotMode", *c.viewPlotMode);
        // This call has to come before the next check, which reads what it left in the attributes.
        EXPECT_EQ(PrivateBufferIM7::IsLegacyProfile(structure, attributes), c.expected) << c.what;
        EXPECT_EQ(attributes.globalAttributes.attributeValue("ViewWinType").toString(), c.viewWinTypeAfter) << c.what;
    }
}

namespace
{
// Converts a 200 x 100 image whose pixels, mask, scales and attributes can be told apart, then
// compares every resulting frame with its source row. ConvertToLegacyProfile is called without
// IsLegacyProfile, so the view type set here plays no part in a decision; it is there to be found
// again in the result.
template <typename T>
void expectRowsBecomeFrames()
{
    const unsigned int width = 200;
    const unsigned int height = 100;
    DataObjects::ImageBuffer<T> source(width, height, 1, 1, true);
    source.GetGlobalAttributes().setValue("ViewWinType", QStringLiteral("2"));
    // Refers into the source, which is read again after the conversion, so the conversion must
    // leave the source's pixels, mask and scales as they are.
    DataObjects::Image<T>& plane = source.getFrame(0).getPlane(0);
    for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = 0; x < width; ++x)
        {
            // The factor 301 exceeds the width, so no two pixels share a value and a misplaced row
            // or column shows. The largest value, 99 * 301 + 199 = 29998, fits 16 bits and is
            // exact as a float.
            plane.GetRawPointer()[y * width + x] = static_cast<T>(y * 301 + x);
            // The invalid pixels move one column to the left with each row (x = 7 in row 0, x = 6
            // in row 1), so a mask copied from a neighbouring row is noticed.
            plane.GetMask().SetValid(x, y, (x + y) % 7 != 0);
        }
    // The three scales differ from one another, so an exchange of axes would fail the comparisons
    // below.
    plane.SetScaleX(Hn::LinearScale(0.5, 1, "mm", "x"));
    plane.SetScaleY(Hn::LinearScale(2, 0, "mm", "y"));
    plane.SetScaleI(Hn::LinearScale(3, -1, "V", "Intensity"));
    source.getFrame(0).GetAttributes().setValue("Title", QStringLiteral("Run 4"));

    const std::unique_ptr<DataObjects::ImageBufferVariant> converted =
        PrivateBufferIM7::ConvertToLegacyProfile<T>(source);
    // The result comes back as the type-independent base; the cast succeeds only if the pixel type
    // was kept.
    auto* profiles = dynamic_cast<DataObjects::ImageBuffer<T>*>(converted.get());
    ASSERT_NE(profiles, nullptr);
    ASSERT_EQ(profiles->getFrameCount(), height);
    // The one global attribute is carried over and no other is added.
    EXPECT_EQ(textsOf(dynamic_cast<const AttributesContainer&>(profiles->GetGlobalAttributes())),
              (Texts{{"ViewWinType", "2"}}));
    for (unsigned int row = 0; row < height; ++row)
    {
        const DataObjects::ImageVolume<T>& frame = profiles->getFrame(row);
        ASSERT_EQ(frame.GetWidth(), width);
        ASSERT_EQ(frame.GetHeight(), 1u);
        ASSERT_EQ(frame.GetDepth(), 1u);
        const DataObjects::Image<T>& profile = frame.getPlane(0);
        // Rows lie one after the other in the source, so frame 3 must equal the 200 pixels that
        // start at index 600.
        EXPECT_EQ(std::memcmp(profile.GetRawPointer(), plane.GetRawPointer() + row * width, width * sizeof(T)), 0)
            << "row " << row;
        for (unsigned int x = 0; x < width; ++x)
            ASSERT_EQ(profile.GetMask().IsValid(x, 0), plane.GetMask().IsValid(x, row)) << row << ", " << x;
        EXPECT_EQ(profile.GetScaleX(), plane.GetScaleX());
        // The Y scale is taken over unchanged, not shifted by the row: each one-row frame has the
        // same factor 2 and offset 0, so the row number survives only as the frame number.
        EXPECT_EQ(profile.GetScaleY(), plane.GetScaleY());
        EXPECT_EQ(profile.GetScaleI(), plane.GetScaleI());
        // The attributes of the single source frame are repeated in each of the 100 frames.
        EXPECT_EQ(frame.GetAttributes().attributeValue("Title").toString(), QStringLiteral("Run 4"));
    }
}
} // namespace

TEST(LoadBufferLibFileLegacy, ProfileRowsBecomeFramesInOrder)
{
    expectRowsBecomeFrames<unsigned short>();
    expectRowsBecomeFrames<float>();
}

// With two frames of two planes each, the result still has one frame per row of the first plane: 2
// frames, not 8. The conversion itself accepts such a buffer; the single-frame condition is
// checked in IsLegacyProfile.
TEST(LoadBufferLibFileLegacy, OnlyPlaneZeroOfFrameZeroIsConverted)
{
    DataObjects::ImageBuffer<float> source(3, 2, 2, 2, 9.0f, true);
    // Index 4 in rows of 3 pixels is row 1, column 1, so the value must turn up in frame 1 at
    // pixel 1. The other pixels are 9, and reading another plane or frame would give 9 there.
    source.getFrame(0).getPlane(0).GetRawPointer()[4] = 5.0f;
    const auto converted = PrivateBufferIM7::ConvertToLegacyProfile<float>(source);
    ASSERT_EQ(converted->getFrameCount(), 2u);
    EXPECT_EQ(converted->getFrame(1).GetDepth(), 1u);
    const auto& row1 = dynamic_cast<const DataObjects::Image<float>&>(converted->getFrame(1).getPlane(0));
    EXPECT_EQ(row1.GetRawPointer()[1], 5.0f);
}

namespace
{
// The time attributes of one frame after the fix-up. An empty list means that the frame has no
// "Acq.Time", an empty text that it has no "AcqTimeSeries".
struct FrameTimes
{
    QString acqTimeSeries;
    std::vector<double> acqTime;
};

// Use it only where every frame has been through the fix-up, since it fails on a frame that still
// has the old "AcqTime". A present "Acq.Time" is read as a list of doubles.
std::vector<FrameTimes> timesOf(const GlobalAndFrameAttributes& attributes)
{
    std::vector<FrameTimes> times;
    for (const AttributesContainer& frame : attributes.frameAttributes)
    {
        EXPECT_FALSE(frame.contains("AcqTime")) << "the old text is normalised away";
        const AttributeValue acqTime = frame.attributeValue("Acq.Time");
        times.push_back({frame.attributeValue("AcqTimeSeries").toString(),
                         acqTime.IsNull() ? std::vector<double>{} : acqTime.value<std::vector<double>>()});
    }
    return times;
}

// Reduces each frame to its first time. A frame without times gives -1, which no expected list
// contains, so a missing time is not taken for 0.
std::vector<double> acqTimesOf(const std::vector<FrameTimes>& times)
{
    std::vector<double> first;
    for (const FrameTimes& frame : times)
        first.push_back(frame.acqTime.empty() ? -1.0 : frame.acqTime.front());
    return first;
}
} // namespace

// The global "PivDt" is the time between the two exposures of a pair. Frames are counted per
// camera: the first, third and so on get 0, the second, fourth and so on get the interval. For
// cameras 1, 2, 1, 2 both first frames get 0 and both second frames 10. Names other than the
// separately counted cameras share one count, as 9, none, "Cam" and 12 show.
TEST(LoadBufferLibFileLegacy, PivDtAlternatesPerCamera)
{
    struct Case
    {
        const char* what;
        // One name per frame; an empty one means that the frame gets no "CameraName" at all.
        std::vector<QString> cameras;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"four frames of camera 1", {"1", "1", "1", "1"}, {0, 10, 0, 10}},
        {"two cameras interleaved", {"1", "2", "1", "2"}, {0, 0, 10, 10}},
        {"camera 9 and frames without camera share one count", {"9", "", "Cam", "12"}, {0, 10, 0, 10}},
        {"cameras 8 and 9 count apart", {"8", "9", "8", "9"}, {0, 0, 10, 10}},
    };
    for (const Case& c : cases)
    {
        GlobalAndFrameAttributes attributes = withFrames(4, {{"PivDt", "10 us"}});
        for (std::size_t i = 0; i < c.cameras.size(); ++i)
            if (!c.cameras[i].isEmpty())
                attributes.frameAttributes[i].setValue("CameraName", c.cameras[i]);
        PrivateBufferIM7::PostLoadIM7_ChangeOldDtAttributesToAcqTime(attributes);
        EXPECT_EQ(acqTimesOf(timesOf(attributes)), c.expected) << c.what;
        // The global value is used up by the fix-up, so a second run would not find it again.
        EXPECT_FALSE(attributes.globalAttributes.contains("PivDt")) << c.what;
    }
}

TEST(LoadBufferLibFileLegacy, FrameTimesGiveOneLinePerFrame)
{
    // Both global sources are given, and the lines of "FrameTimes" win: frame 1 gets 5, where
    // alternating "PivDt" would give 3.
    GlobalAndFrameAttributes attributes = withFrames(4, {{"FrameTimes", "0 us\n5 us\n\n7.5 us"}, {"PivDt", "3 us"}});
    attributes.frameAttributes[3].setValue("AcqTime", QStringLiteral("100:200 us"));
    PrivateBufferIM7::PostLoadIM7_ChangeOldDtAttributesToAcqTime(attributes);
    const std::vector<FrameTimes> times = timesOf(attributes);
    // Line 2 runs to the line feed found from its second character on: it is the empty
    // line's line feed and "7.5 us", read without the line feed. There is no line 3;
    // frame 3 keeps its own time.
    EXPECT_EQ(times[0].acqTime, std::vector<double>{0});
    EXPECT_EQ(times[1].acqTime, std::vector<double>{5});
    EXPECT_EQ(times[2].acqTime, std::vector<double>{7.5});
    EXPECT_EQ(times[3].acqTime, (std::vector<double>{100, 200}));
    // Both global attributes are removed, including the "PivDt" whose value was not used.
    EXPECT_EQ(textsOf(attributes.globalAttributes), Texts{});
}

// The fix-up stops after frame 31. Up to there a frame without any time information still gets the
// time 0 and the placeholder series text; from frame 32 on nothing is added and an old "AcqTime"
// stays as it was.
TEST(LoadBufferLibFileLegacy, OnlyTheFirst32FramesAreFixedUp)
{
    GlobalAndFrameAttributes attributes = withFrames(40);
    attributes.frameAttributes[35].setValue("AcqTime", QStringLiteral("4 us"));
    PrivateBufferIM7::PostLoadIM7_ChangeOldDtAttributesToAcqTime(attributes);
    for (unsigned int i = 0; i < 40; ++i)
    {
        // The frames are compared as whole text maps, because timesOf would report the old text
        // that frame 35 rightly keeps.
        const Texts texts = textsOf(attributes.frameAttributes[i]);
        if (i < 32)
            EXPECT_EQ(texts, (Texts{{"Acq.Time", "0"}, {"AcqTimeSeries", "no acquisition time series value"}})) << i;
        else if (i == 35)
            EXPECT_EQ(texts, (Texts{{"AcqTime", "4 us"}}));
        else
            EXPECT_EQ(texts, Texts{}) << i;
    }
}

// The global list holds seconds and nanoseconds, and the frame text is their sum in whole
// microseconds: {12, 5000000} gives 12 * 1000000 + 5000000 / 1000 = 12005000. Remaining
// nanoseconds are cut off, so 999 ns add nothing. A missing second element counts as 0.
TEST(LoadBufferLibFileLegacy, SeriesTextFromTheGlobalSeries)
{
    struct Case
    {
        const char* what;
        AttributeValue series;
        QString expected;
    };
    // The placeholder that frames get when the global value is not a list of ints or is an empty
    // one.
    const QString none = QStringLiteral("no acquisition time series value");
    const Case cases[] = {
        {"0 s and 2500000 ns", AttributeValue(std::vector<int>{0, 2500000}), "2500"},
        {"12 s and 5000000 ns", AttributeValue(std::vector<int>{12, 5000000}), "12005000"},
        {"12 s and 999 ns", AttributeValue(std::vector<int>{12, 999}), "12000000"},
        {"one element: seconds only", AttributeValue(std::vector<int>{7}), "7000000"},
        {"one element of 0", AttributeValue(std::vector<int>{0}), "0"},
        {"an empty list", AttributeValue(std::vector<int>{}), none},
        {"a list of floats", AttributeValue(std::vector<float>{1, 2}), none},
        {"a text", AttributeValue(QStringLiteral("12")), none},
    };
    for (const Case& c : cases)
    {
        GlobalAndFrameAttributes attributes = withFrames(3);
        // The value is stored with its own type, which decides the outcome: a list of floats is
        // not accepted in place of a list of ints.
        attributes.globalAttributes.setAV("AcqTimeSeries", c.series);
        attributes.frameAttributes[1].setValue("AcqTimeSeries", QStringLiteral("42"));
        PrivateBufferIM7::PostLoadIM7_ChangeOldDtAttributesToAcqTime(attributes);
        const std::vector<FrameTimes> times = timesOf(attributes);
        // Frames 0 and 2 lie on either side of the frame with its own series, so that frame must
        // not stop the others from being filled.
        EXPECT_EQ(times[0].acqTimeSeries, c.expected) << c.what;
        EXPECT_EQ(times[2].acqTimeSeries, c.expected) << c.what;
        EXPECT_EQ(times[1].acqTimeSeries, QStringLiteral("42")) << c.what << ": a frame keeps its own series";
        // Unlike "PivDt" and "FrameTimes", the global series stays in place with its type and
        // value.
        EXPECT_EQ(attributes.globalAttributes.attributeValue("AcqTimeSeries"), c.series) << c.what;
    }
}

// ConvertAcqTimeAttribute works on one container and returns whether it changed anything. A single
// number or a text with a unit becomes a list of one; an existing list wins over the old "AcqTime"
// text, which is then dropped. Without a list the old text supplies the times, in ascending order:
// "30:10 us" gives {10, 30}. An empty old text is left alone and does not count as a change.
TEST(LoadBufferLibFileLegacy, AcquisitionTimesAreNormalised)
{
    struct Case
    {
        const char* what;
        // This and `after` name the complete contents of the container, so an attribute left
        // behind or added fails the case.
        std::map<std::string, AttributeValue> before;
        bool changed;
        std::map<std::string, AttributeValue> after;
    };
    const std::vector<double> listed{2.5};
    const Case cases[] = {
        {"a single time becomes a list",
         {{"Acq.Time", AttributeValue(1.5)}},
         true,
         {{"Acq.Time", AttributeValue(std::vector<double>{1.5})}}},
        {"a single time as text with its unit",
         {{"Acq.Time", AttributeValue(QStringLiteral("12.5 us"))}},
         true,
         {{"Acq.Time", AttributeValue(std::vector<double>{12.5})}}},
        {"a list stays", {{"Acq.Time", AttributeValue(listed)}}, false, {{"Acq.Time", AttributeValue(listed)}}},
        {"a list with the old text: the text goes",
         {{"Acq.Time", AttributeValue(listed)}, {"AcqTime", AttributeValue(QStringLiteral("9 us"))}},
         true,
         {{"Acq.Time", AttributeValue(listed)}}},
        {"an empty old text stays",
         {{"AcqTime", AttributeValue(QString())}},
         false,
         {{"AcqTime", AttributeValue(QString())}}},
        {"the old text gives the times",
         {{"AcqTime", AttributeValue(QStringLiteral("30:10 us"))}},
         true,
         {{"Acq.Time", AttributeValue(std::vector<double>{10, 30})}}},
        {"nothing to do", {{"Other", AttributeValue(1)}}, false, {{"Other", AttributeValue(1)}}},
    };
    for (const Case& c : cases)
    {
        AttributesContainer attributes;
        for (const auto& [name, value] : c.before)
            attributes.setAV(name, value);
        EXPECT_EQ(SetApi::ConvertAcqTimeAttribute(attributes), c.changed) << c.what;
        // Collected as typed values rather than texts, so that a single 1.5 and a list holding 1.5
        // are told apart.
        std::map<std::string, AttributeValue> after;
        for (const auto& attribute : attributes.toStdVector())
            after.emplace(attribute.name, attribute.value);
        EXPECT_EQ(after, c.after) << c.what;
    }
}

// ---------------------------------------------------------------------------------------
// Profile files as the reader opens and loads them

namespace
{
// T must be the pixel type that `type` stands for, because the exported buffer's raw memory is
// read as T. Conversion needs both the reader's legacy flag and a matching view type; with either
// one missing the file stays one frame of 100 rows.
template <typename T>
void expectProfilesOfFile(BufferApi::E_DataType type)
{
    using namespace BufferApi;
    struct Case
    {
        const char* what;
        bool legacyFlag;
        std::optional<QString> viewWinType;
        bool converted;
    };
    const Case cases[] = {
        {"legacy flag, no view type", true, {}, true},
        {"legacy flag, view type 2", true, QStringLiteral("2"), true},
        {"legacy flag, view type 1", true, QStringLiteral("1"), false},
        {"without the flag", false, {}, false},
    };
    constexpr unsigned int Width = 200, Height = 100;
    for (const Case& c : cases)
    {
        const std::unique_ptr<I_Buffer> buffer = SampleBuffers::makeImages(type, Width, Height, 1, 1, 11);
        if (c.viewWinType)
            C_BufferAttributes(buffer.get()).SetString("ViewWinType", *c.viewWinType);
        const QString path = IM7Test::tempPath(QStringLiteral("profile.im7"));
        ExportBuffer(buffer.get(), path, {{"PackType", 2}});
        // Points into the exported buffer, which therefore has to live until the loaded pixels
        // have been compared.
        const auto* source = static_cast<const T*>(dynamic_cast<I_FrameImage*>(buffer->GetFrame(0))->GetRawPointer(0));

        SetApi::LoadBufferLibFile reader(path, c.legacyFlag, true);
        ASSERT_TRUE(reader.isValid()) << c.what << ": " << reader.error().toStdString();
        // Checked before the load: the constructor alone already describes the converted shape,
        // 100 frames of one row.
        const BufferStructureInformation& structure = reader.bufferStructureInformation();
        EXPECT_EQ(structure.frameCount, c.converted ? Height : 1u) << c.what;
        EXPECT_EQ(structure.height, c.converted ? 1u : Height) << c.what;
        // With the flag set, a missing view type reads as "2" afterwards, while a stored "1" is
        // kept.
        if (c.legacyFlag)
        {
            EXPECT_EQ(reader.attributes().globalAttributes.attributeValue("ViewWinType").toString(),
                      c.viewWinType.value_or(QStringLiteral("2")))
                << c.what;
        }

        const std::unique_ptr<DataObjects::Variant> object = reader.load({});
        const auto* images = dynamic_cast<const DataObjects::ImageBuffer<T>*>(object.get());
        ASSERT_NE(images, nullptr) << c.what;
        ASSERT_EQ(images->getFrameCount(), c.converted ? Height : 1u) << c.what;
        for (unsigned int f = 0; f < images->getFrameCount(); ++f)
        {
            const DataObjects::Image<T>& plane = images->getFrame(f).getPlane(0);
            ASSERT_EQ(plane.GetWidth(), Width);
            ASSERT_EQ(plane.GetHeight(), c.converted ? 1u : Height);
            // One formula serves both shapes. Converted, frame f is row f and one row is compared;
            // otherwise f is 0 and all 100 rows are compared at once.
            EXPECT_EQ(std::memcmp(plane.GetRawPointer(), source + std::size_t(f) * Width,
                                  std::size_t(plane.GetHeight()) * Width * sizeof(T)),
                      0)
                << c.what << ", frame " << f;
        }
    }
}
} // namespace

TEST(LoadBufferLibFileLegacy, ProfileFilesAreDescribedAndLoadedAsOneFramePerRow)
{
    expectProfilesOfFile<unsigned short>(BufferApi::DT_WORD);
    expectProfilesOfFile<float>(BufferApi::DT_FLOAT);
}

// For 32-bit ints the structure and the loaded object differ: the structure announces 10 frames,
// but load gives the one frame of 10 rows. A caller must take the frame count of such a file from
// the loaded object before indexing its frames.
TEST(LoadBufferLibFileLegacy, ProfileFilesOfOtherPixelTypesAreDescribedButNotConverted)
{
    using namespace BufferApi;
    const std::unique_ptr<I_Buffer> buffer = SampleBuffers::makeImages(DT_INT32, 20, 10, 1, 1, 3);
    const QString path = IM7Test::tempPath(QStringLiteral("intprofile.im7"));
    ExportBuffer(buffer.get(), path, {{"PackType", 0}});
    SetApi::LoadBufferLibFile reader(path, true, true);
    ASSERT_TRUE(reader.isValid());
    EXPECT_EQ(reader.bufferStructureInformation().frameCount, 10u);
    const std::unique_ptr<DataObjects::Variant> object = reader.load({});
    const auto* images = dynamic_cast<const DataObjects::ImageBuffer<int>*>(object.get());
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->getFrameCount(), 1u);
    EXPECT_EQ(images->getFrame(0).GetHeight(), 10u);
}

// The series is stored in the file as a global list of ints, and ImportBuffer and the set layer's
// reader must derive the same microsecond text from it for each of the two frames.
TEST(LoadBufferLibFileLegacy, BothReadersTakeTheSeriesTimeFromTheFilesList)
{
    using namespace BufferApi;
    struct Case
    {
        std::vector<int> series;
        QString expected;
    };
    const Case cases[] = {{{0, 2500000}, "2500"}, {{12, 5000000}, "12005000"}, {{7}, "7000000"}};
    for (const Case& c : cases)
    {
        const std::unique_ptr<I_Buffer> buffer = SampleBuffers::makeImages(DT_WORD, 3, 2, 1, 2, 1);
        // The plane has one column per element and a single row of 32-bit ints, so the list can be
        // copied into it as one block.
        I_PlaneBase* plane =
            buffer->CreateAttributePlane("AcqTimeSeries", unsigned(c.series.size()), 1, DT_INT32)->GetPlane();
        std::memcpy(plane->GetDataPointer(), c.series.data(), c.series.size() * sizeof(int));
        const QString path = IM7Test::tempPath(QStringLiteral("series.im7"));
        ExportBuffer(buffer.get(), path, {{"PackType", 0}});

        const std::unique_ptr<I_Buffer> imported(ImportBuffer(path, {}));
        // The legacy flag is off: the series text is filled in for ordinary files too, not just
        // for profiles.
        SetApi::LoadBufferLibFile reader(path, false, true);
        ASSERT_TRUE(reader.isValid());
        for (unsigned int f = 0; f < 2; ++f)
        {
            EXPECT_EQ(C_FrameAttributes(imported->GetFrame(f)).GetString("AcqTimeSeries"), c.expected) << f;
            EXPECT_EQ(reader.attributes().frameAttributes[f].attributeValue("AcqTimeSeries").toString(), c.expected)
                << f;
        }
    }
}
