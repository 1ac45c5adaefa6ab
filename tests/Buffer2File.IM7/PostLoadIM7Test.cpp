// The post-load fix-ups of buffers read from old files.

#include "IM7TestSupport.h"

#include "Buffer2File.IM7/PostLoadIM7.h"

#include "Core/Buffer/BufferAttributes.h"
#include "Core/Common/Attr.h"

#include <gtest/gtest.h>

using namespace BufferApi;
using namespace IM7Test;

namespace
{
// Builds one 2 × 2 word frame with a single plane per list entry, in list order. A number above 0
// is stored as text in the frame's camera name; 0 leaves that attribute unset, so {0, 0} means two
// frames without any camera.
BufferPtr framesWithCameras(std::initializer_list<int> cameras)
{
    BufferPtr buffer(CreateBuffer());
    for (const int camera : cameras)
    {
        I_FrameImage* frame = buffer->CreateFrameImage(2, 2, 1, DT_WORD);
        if (camera > 0)
            C_FrameAttributes(frame).SetString(Attr::cameraName, QString::number(camera));
    }
    return buffer;
}

//! The frame's "Acq.Time" as doubles (empty when missing).
std::vector<double> acqTime(I_Buffer* buffer, unsigned int frame)
{
    C_FrameAttributes attributes(buffer->GetFrame(frame));
    // Four slots bound what GetArray may write; the tests below store at most two values per
    // frame.
    std::vector<double> values(4, 0.0);
    const unsigned int count = attributes.GetArray(Attr::acqTime, 4, DT_DOUBLE, values.data());
    // The attribute itself is looked up so that a missing time gives an empty vector while a
    // stored zero gives {0}. The tests rely on that difference.
    values.resize(attributes.Get(Attr::acqTime) != nullptr ? count : 0);
    return values;
}

using Times = std::vector<double>;

TEST(PostLoadIM7, FrameTimesGoToTheFirst32Frames)
{
    BufferPtr buffer(CreateBuffer());
    for (int i = 0; i < 40; ++i)
        buffer->CreateFrameImage(2, 2, 1, DT_WORD);
    QString lines;
    for (int i = 0; i < 40; ++i)
        lines += QString::number(10 * i) + QStringLiteral(" us\n");
    C_BufferAttributes(buffer.get()).SetString("FrameTimes", lines);
    // The return value is checked here only; the other tests look at the attributes alone.
    EXPECT_TRUE(PostLoadIM7(buffer.get()).ChangeOldDtAttributesToAcqTime());
    for (unsigned int i = 0; i < 32; ++i)
    {
        EXPECT_EQ(acqTime(buffer.get(), i), Times{10.0 * i}) << i;
        EXPECT_TRUE(C_FrameAttributes(buffer->GetFrame(i)).GetString(Attr::acqTimeDeprecated).isEmpty());
    }
    // The later frames must stay without any attribute, so neither a zero time nor a series text
    // may be written to them.
    for (unsigned int i = 32; i < 40; ++i)
    {
        EXPECT_TRUE(acqTime(buffer.get(), i).empty()) << i;
        EXPECT_TRUE(buffer->GetFrame(i)->GetAttributes().empty()) << i;
    }
    // The buffer-wide text is consumed, although its last eight lines were not given to a frame.
    EXPECT_EQ(buffer->GetAttribute("FrameTimes"), nullptr);
}

TEST(PostLoadIM7, MissingLinesAndDoubleFramesTakePivDtPerCamera)
{
    {
        // Three frames but two lines, and no PivDt: the frame without a line still gets a time,
        // which is 0.
        BufferPtr buffer = framesWithCameras({0, 0, 0});
        C_BufferAttributes(buffer.get()).SetString("FrameTimes", QStringLiteral("100 us\n250 us"));
        PostLoadIM7(buffer.get()).ChangeOldDtAttributesToAcqTime();
        EXPECT_EQ(acqTime(buffer.get(), 0), Times{100});
        EXPECT_EQ(acqTime(buffer.get(), 1), Times{250});
        EXPECT_EQ(acqTime(buffer.get(), 2), Times{0});
    }
    {
        // All four frames share a camera, so they alternate between first and second exposure: 0,
        // 500, 0, 500.
        BufferPtr buffer = framesWithCameras({1, 1, 1, 1});
        C_BufferAttributes(buffer.get()).SetString("PivDt", QStringLiteral("500 us"));
        PostLoadIM7(buffer.get()).ChangeOldDtAttributesToAcqTime();
        for (unsigned int i = 0; i < 4; ++i)
            EXPECT_EQ(acqTime(buffer.get(), i), Times{i % 2 ? 500.0 : 0.0}) << i;
        EXPECT_EQ(buffer->GetAttribute("PivDt"), nullptr);
    }
    {
        // With two cameras in turn, the position is counted within each camera, not over the
        // buffer. Frames 0 and 1 are the first of cameras 1 and 2 and get 0; frames 2 and 3 are
        // the second ones and get 500. Going by odd and even frame index would give 0, 500, 0, 500
        // here.
        BufferPtr buffer = framesWithCameras({1, 2, 1, 2});
        C_BufferAttributes(buffer.get()).SetString("PivDt", QStringLiteral("500 us"));
        PostLoadIM7(buffer.get()).ChangeOldDtAttributesToAcqTime();
        EXPECT_EQ(acqTime(buffer.get(), 0), Times{0});
        EXPECT_EQ(acqTime(buffer.get(), 1), Times{0});
        EXPECT_EQ(acqTime(buffer.get(), 2), Times{500});
        EXPECT_EQ(acqTime(buffer.get(), 3), Times{500});
    }
}

// Each of the four frames starts from another stored form, and all of them must end as a double
// array under the current name with the deprecated attribute gone.
TEST(PostLoadIM7, OldAcquisitionTimesBecomeDoubleArrays)
{
    BufferPtr buffer = framesWithCameras({0, 0, 0, 0});
    // A colon separates several times in one text, so "12:34" becomes the two values 12 and 34.
    C_FrameAttributes(buffer->GetFrame(0)).SetString(Attr::acqTimeDeprecated, QStringLiteral("12:34"));
    C_FrameAttributes(buffer->GetFrame(1)).SetString(Attr::acqTimeDeprecated, QStringLiteral("7 us"));
    // Frame 1 holds both forms. The array already there wins, so the result is 3.25 and not 7, yet
    // the deprecated text is still removed.
    const double kept = 3.25;
    C_FrameAttributes(buffer->GetFrame(1)).SetArray(Attr::acqTime, 1, DT_DOUBLE, &kept);
    // Here the current name already holds a value, but as text; the type check below makes sure
    // that it was really replaced by an array.
    C_FrameAttributes(buffer->GetFrame(2)).SetString(Attr::acqTime, QStringLiteral("3.5"));
    C_FrameAttributes(buffer->GetFrame(3)).SetString(Attr::acqTimeDeprecated, QStringLiteral("12.5 us"));
    PostLoadIM7(buffer.get()).ChangeOldDtAttributesToAcqTime();
    EXPECT_EQ(acqTime(buffer.get(), 0), (Times{12, 34}));
    EXPECT_EQ(acqTime(buffer.get(), 1), Times{3.25});
    EXPECT_EQ(acqTime(buffer.get(), 2), Times{3.5});
    EXPECT_EQ(buffer->GetFrame(2)->GetAttribute(Attr::acqTime)->GetAttributeType(), AT_PLANE);
    EXPECT_EQ(acqTime(buffer.get(), 3), Times{12.5});
    for (unsigned int i = 0; i < 4; ++i)
        EXPECT_EQ(buffer->GetFrame(i)->GetAttribute(Attr::acqTimeDeprecated), nullptr) << i;
}

TEST(PostLoadIM7, SeriesTimes)
{
    {
        // Without a buffer series: frames without one get the no-value text, others keep theirs.
        BufferPtr buffer = framesWithCameras({0, 0});
        C_FrameAttributes(buffer->GetFrame(1)).SetString(Attr::acqTimeSeries, QStringLiteral("42"));
        PostLoadIM7(buffer.get()).ChangeOldDtAttributesToAcqTime();
        EXPECT_EQ(C_FrameAttributes(buffer->GetFrame(0)).GetString(Attr::acqTimeSeries),
                  QStringLiteral("no acquisition time series value"));
        EXPECT_EQ(C_FrameAttributes(buffer->GetFrame(1)).GetString(Attr::acqTimeSeries), QStringLiteral("42"));
    }
    // A one-element int series of the buffer: its value is the seconds, the
    // microseconds are 0; every treated frame gets the same text.
    for (const auto& [seconds, text] : {std::pair{17, "17000000"}, std::pair{0, "0"}, std::pair{-3, "0"}})
    {
        BufferPtr buffer = framesWithCameras({0, 0, 0});
        // The cast gives an int attribute only because AT_INT32 was asked for; another type would
        // leave a null pointer for SetValue.
        auto* series = dynamic_cast<I_Attribute<int>*>(buffer->SetAttribute(Attr::acqTimeSeries, AT_INT32));
        series->SetValue(seconds);
        // Frame 2 brings its own text, which the buffer's series must overwrite, unlike in the
        // block above. The expected text is the seconds times 1,000,000, so 17 gives "17000000",
        // and a negative value such as -3 ends as "0".
        C_FrameAttributes(buffer->GetFrame(2)).SetString(Attr::acqTimeSeries, QStringLiteral("42"));
        PostLoadIM7(buffer.get()).ChangeOldDtAttributesToAcqTime();
        for (unsigned int i = 0; i < 3; ++i)
            EXPECT_EQ(C_FrameAttributes(buffer->GetFrame(i)).GetString(Attr::acqTimeSeries), QLatin1String(text));
    }
}

TEST(PostLoadIM7, ByteImagesBecomeWordsOnlyWhenAsked)
{
    for (const bool convert : {false, true})
    {
        BufferPtr buffer = makeImageBuffer(DT_BYTE, 5, 3, 1, 2);
        // Execute changes its buffer in place, so a second buffer made with the same arguments
        // serves as the reference for the pixels.
        BufferPtr original = makeImageBuffer(DT_BYTE, 5, 3, 1, 2);
        PostLoadIM7::Execute(buffer.get(), BUFFER_PACK_NONE, convert, false, false, true);
        for (unsigned int f = 0; f < 2; ++f)
        {
            // The frame is fetched after Execute, because its data type may have changed by then.
            // Values are compared as integers, which works for bytes and words alike.
            auto* frame = dynamic_cast<I_FrameImage*>(buffer->GetFrame(f));
            EXPECT_EQ(frame->GetDataType(), convert ? DT_WORD : DT_BYTE);
            for (unsigned int y = 0; y < 3; ++y)
                for (unsigned int x = 0; x < 5; ++x)
                    EXPECT_EQ(frame->GetPixelInt32(x, y, 0),
                              dynamic_cast<I_FrameImage*>(original->GetFrame(f))->GetPixelInt32(x, y, 0));
        }
    }
}

TEST(PostLoadIM7, HeaderAttributes)
{
    BufferPtr buffer = framesWithCameras({0});
    C_BufferAttributes attributes(buffer.get());
    attributes.SetString(Attr::sourceSet, QStringLiteral("x"));
    attributes.SetString(Attr::sourceFileExp, QStringLiteral("x"));
    attributes.SetString(Attr::sourceSetIndex, QStringLiteral("1"));
    PostLoadIM7::Execute(buffer.get(), BUFFER_PACK_LZ4, false, false, true, true);
    // The pack type is stored as the decimal text of its number, which is 20 for LZ4.
    EXPECT_EQ(attributes.GetString(Attr::headerPackType), QStringLiteral("20"));
    EXPECT_EQ(attributes.GetString(Attr::headerFrameTable), QStringLiteral("1"));
    // The three source attributes set above must be gone afterwards, not just emptied.
    EXPECT_EQ(buffer->GetAttribute(Attr::sourceSet), nullptr);
    EXPECT_EQ(buffer->GetAttribute(Attr::sourceFileExp), nullptr);
    EXPECT_EQ(buffer->GetAttribute(Attr::sourceSetIndex), nullptr);
}

TEST(PostLoadIM7, OldProfileImagesAreSplitIntoRows)
{
    struct Case
    {
        unsigned int rows;
        const char* winType;
        const char* plotMode;
        bool legacyProfile;
        bool headerVersionValid;
        unsigned int frames;
    };
    // The expected frame count is either the row count (split) or 1 (left alone). An empty text
    // means that the attribute is not set at all. With a valid header version, window type 2 alone
    // is not enough: three rows stay one image without a plot mode and split with mode "0".
    const Case cases[] = {
        {3, "2", "", false, false, 3},                                // split
        {2, "2", "1", false, false, 1},                               // two rows in plot mode 1 stay an image
        {2, "2", "3", false, false, 2}, {3, "", "", true, false, 3},  // the legacy-profile flag sets the window type
        {3, "", "", false, false, 1},   {3, "2", "", false, true, 1}, // valid header version needs a plot mode
        {3, "2", "0", false, true, 3},  {1, "2", "", false, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, type '" << c.winType << "', mode '" << c.plotMode << "'");
        BufferPtr buffer(CreateBuffer());
        I_FrameImage* image = buffer->CreateFrameImage(100, c.rows, 1, DT_FLOAT);
        // Each pixel encodes its position as x + 1000 * y, so pixel 7 of row 2 is 2007 and a
        // swapped or shifted row shows up at once.
        for (unsigned int y = 0; y < c.rows; ++y)
            for (unsigned int x = 0; x < 100; ++x)
                image->SetPixelDouble(x, y, 0, x + 1000.0 * y);
        image->CreateMask();
        // Only one mask entry is cleared, in the last row. With three rows, column 4 must read
        // true in frames 0 and 1 and false in frame 2, which proves that the mask is split along
        // with the pixels.
        image->SetMask(4, c.rows - 1, 0, false);
        C_FrameAttributes(image).SetString("Label", QStringLiteral("profile"));
        image->SetScaleX(Hn::LinearScale(2.0, 1.0, QStringLiteral("mm"), QStringLiteral("x")));
        C_BufferAttributes attributes(buffer.get());
        if (*c.winType)
            attributes.SetString(Attr::viewWinType, QLatin1String(c.winType));
        if (*c.plotMode)
            attributes.SetString(Attr::viewPlotMode, QLatin1String(c.plotMode));
        PostLoadIM7(buffer.get()).ConvertLegacyProfile(c.legacyProfile, c.headerVersionValid);
        ASSERT_EQ(buffer->GetFrameCount(), c.frames);
        // An unsplit image is checked by its frame count only; the checks below expect single-row
        // frames.
        if (c.frames == 1)
            continue;
        // In the legacy-profile case no window type was set beforehand, so the conversion itself
        // must have written this "2".
        EXPECT_EQ(attributes.GetString(Attr::viewWinType), QStringLiteral("2"));
        for (unsigned int r = 0; r < c.frames; ++r)
        {
            auto* row = dynamic_cast<I_FrameImage*>(buffer->GetFrame(r));
            ASSERT_EQ(row->GetSizeX(), 100u);
            ASSERT_EQ(row->GetSizeY(), 1u);
            EXPECT_EQ(row->GetPixelDouble(7, 0, 0), 7 + 1000.0 * r);
            EXPECT_EQ(row->GetMask(4, 0, 0), r != c.rows - 1);
            // Label and x scale belong to the whole image, so every row frame must carry its own
            // copy of them.
            EXPECT_EQ(C_FrameAttributes(row).GetString("Label"), QStringLiteral("profile"));
            EXPECT_EQ(row->GetScaleX().getFactor(), 2.0);
        }
    }
}

TEST(PostLoadIM7, TitlesMoveOnlyWithPreferredDisplayMode)
{
    for (const bool displayMode : {false, true})
    {
        BufferPtr buffer = framesWithCameras({0, 0});
        // Only frame 1 gets a title, under the old literal key, which differs from the one behind
        // Attr::title.
        C_FrameAttributes(buffer->GetFrame(1)).SetString("Title", QStringLiteral("velocity"));
        if (displayMode)
            C_BufferAttributes(buffer.get()).SetString(Attr::preferredDisplayMode, QStringLiteral("1"));
        PostLoadIM7(buffer.get()).UpdateProfileDataTitleAttribute();
        C_FrameAttributes attributes(buffer->GetFrame(1));
        // A missing attribute reads as an empty string. The text must therefore be found under
        // exactly one of the two keys: moved with the display mode set, untouched without it.
        EXPECT_EQ(attributes.GetString(Attr::title), displayMode ? QStringLiteral("velocity") : QString());
        EXPECT_EQ(attributes.GetString("Title"), displayMode ? QString() : QStringLiteral("velocity"));
    }
}
} // namespace
