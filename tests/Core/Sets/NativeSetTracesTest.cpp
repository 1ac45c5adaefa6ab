// Traces of native sets: the analog-data file "AnalogData.im7" read as two profiles or as
// an XY plot, device data carried by the buffers, the order in which a set looks for them
// and the source it keeps; and the titles that buffer file names carry.

#include "Core/Sets/C_Set.h"

#include "Buffer2File.IM7/SampleBuffers.h"

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributeSink.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/DeviceData.h"
#include "Core/Common/Exception.h"
#include "Core/Common/UnitsRegistry.h"
#include "Core/DataObjects/ProfileDataList.h"
#include "Core/DataObjects/ProfileDataToBuffer.h"
#include "Core/DataObjects/TraceList.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>
#include <vector>

using Traces = std::vector<std::shared_ptr<DataObjects::I_Trace>>;

namespace
{
constexpr unsigned int ProfileWidth = 100;

const Hn::LinearScale ProfileX(0.5, 10.0, QStringLiteral("ms"), QStringLiteral("time"));
const Hn::LinearScale ProfileY(2.0, 1.0, QStringLiteral("V"), QStringLiteral("voltage"));
const Hn::LinearScale PlotX(4.0, 0.0, QStringLiteral("mm"), QStringLiteral("position"));
const Hn::LinearScale PlotI(3.0, -1.0, QStringLiteral("Pa"), QStringLiteral("pressure"));

double profileValue(unsigned int profile, unsigned int i)
{
    return 0.25 * i - 7.0 * profile;
}

//! Two profiles of 100 values as the profile-data conversion writes them.
std::unique_ptr<BufferApi::I_Buffer> twoProfiles()
{
    DataObjects::ProfileDataList list;
    for (unsigned int p = 0; p < 2; ++p)
    {
        std::vector<double> values;
        for (unsigned int i = 0; i < ProfileWidth; ++i)
            values.push_back(profileValue(p, i));
        list.append(DataObjects::ProfileData(ProfileX, values, ProfileY));
    }
    return DataObjects::CreateBufferFromProfileData(list);
}

//! An XY plot of n points: one two-row frame, y values in row 0, x values in row 1. A
//! file read back names the version of its writer, so only the plot mode marks it then.
std::unique_ptr<BufferApi::I_Buffer> xyPlot(unsigned int n, bool withPlotMode = true)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    if (withPlotMode)
        BufferApi::C_BufferAttributes(buffer.get()).SetString("ViewPlotMode", QStringLiteral("1"));
    BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(n, 2, 1, BufferApi::DT_FLOAT);
    for (unsigned int i = 0; i < n; ++i)
    {
        frame->SetPixelDouble(i, 0, 0, 10.0 - i);
        frame->SetPixelDouble(i, 1, 0, 0.5 * i);
    }
    frame->SetScaleX(PlotX);
    frame->SetScaleI(PlotI);
    return buffer;
}

//! One 16-bit image frame; with channels, the measured device data "A" (values 1, 3) and
//! "B" (values 10 + index), both through the intensity scale 2 x + 1.
std::unique_ptr<BufferApi::I_Buffer> imageWithDeviceData(bool withChannels, unsigned int index)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer = SampleBuffers::makeImages(BufferApi::DT_WORD, 4, 3, 1, 1, index);
    if (!withChannels)
        return buffer;
    RTE::DeviceDataCollection devices;
    const std::vector<std::pair<QString, std::vector<double>>> channels = {{QStringLiteral("A"), {1, 3}},
                                                                           {QStringLiteral("B"), {10.0 + index}}};
    for (const auto& [name, values] : channels)
        devices.Append(std::make_unique<RTE::DeviceDataT<double>>(
            std::make_shared<RTE::DeviceDataStatic>(0, name, name + QStringLiteral(" alias"),
                                                    Hn::LinearScale(1, 0, QStringLiteral("s"), QStringLiteral("x")),
                                                    Hn::LinearScale(2, 1, QStringLiteral("V"), QStringLiteral("U")), 0),
            values));
    BufferApi::Private::C_AttributeSink<BufferApi::C_BufferAttributes, BufferApi::I_Buffer> sink(*buffer);
    devices.Write(sink);
    return buffer;
}

QList<QPointF> points(const DataObjects::I_Trace& trace)
{
    return trace.data();
}

class NativeSetTraces : public testing::Test
{
protected:
    static void SetUpTestSuite() { RTE::registerDefaultUnits(); }

    void SetUp() override
    {
        m_path = TestSupport::makeTempFolder() + QStringLiteral("/Run");
        ASSERT_TRUE(QDir().mkpath(m_path));
    }

    void write(const BufferApi::I_Buffer& buffer, const QString& name) const
    {
        BufferApi::ExportBuffer(&buffer, m_path + QLatin1Char('/') + name, {});
    }

    QString analogData() const { return m_path + QStringLiteral("/AnalogData.im7"); }

    QString m_path;
};

void expectProfileTraces(const Traces& traces)
{
    ASSERT_EQ(traces.size(), 2u);
    for (unsigned int p = 0; p < 2; ++p)
    {
        SCOPED_TRACE(p);
        const DataObjects::I_Trace& trace = *traces[p];
        EXPECT_TRUE(trace.name().isEmpty());
        EXPECT_EQ(trace.xScaleProperties().unit, QStringLiteral("ms"));
        EXPECT_EQ(trace.xScaleProperties().description, QStringLiteral("time"));
        EXPECT_EQ(trace.yScaleProperties().unit, QStringLiteral("V"));
        EXPECT_EQ(trace.yScaleProperties().description, QStringLiteral("voltage"));
        ASSERT_EQ(trace.size(), ProfileWidth);
        for (unsigned int i = 0; i < ProfileWidth; ++i)
        {
            EXPECT_EQ(trace.at(i).x(), 0.5 * i + 10.0) << i;
            EXPECT_EQ(trace.at(i).y(), 2.0 * profileValue(p, i) + 1.0) << i;
        }
    }
}

void expectPlotTrace(const Traces& traces, unsigned int n)
{
    ASSERT_EQ(traces.size(), 1u);
    const DataObjects::I_Trace& trace = *traces[0];
    EXPECT_EQ(trace.xScaleProperties().unit, QStringLiteral("mm"));
    EXPECT_EQ(trace.xScaleProperties().description, QStringLiteral("position"));
    EXPECT_EQ(trace.yScaleProperties().unit, QStringLiteral("Pa"));
    EXPECT_EQ(trace.yScaleProperties().description, QStringLiteral("pressure"));
    ASSERT_EQ(trace.size(), n);
    // Both coordinates go through the intensity scale; the X scale only names the axis.
    for (unsigned int i = 0; i < n; ++i)
    {
        EXPECT_EQ(trace.at(i).x(), 3.0 * (0.5 * i) - 1.0) << i;
        EXPECT_EQ(trace.at(i).y(), 3.0 * (10.0 - i) - 1.0) << i;
    }
}
} // namespace

TEST_F(NativeSetTraces, BuffersGiveProfileOrPlotTracesByTheirShape)
{
    const SetApi::C_Set set(m_path);
    expectProfileTraces(set.loadTracesFromProfileBuffer(*twoProfiles()));
    expectPlotTrace(set.loadTracesFromXYPlot(*xyPlot(6)), 6);

    // Each shape is refused by the other reader.
    EXPECT_TRUE(set.loadTracesFromXYPlot(*twoProfiles()).empty());
    EXPECT_TRUE(set.loadTracesFromProfileBuffer(*xyPlot(6)).empty());

    // Profiles need exactly two one-row frames of one width.
    std::unique_ptr<BufferApi::I_Buffer> widths(BufferApi::CreateBuffer());
    widths->CreateFrameImage(5, 1, 1, BufferApi::DT_DOUBLE);
    widths->CreateFrameImage(6, 1, 1, BufferApi::DT_DOUBLE);
    EXPECT_TRUE(set.loadTracesFromProfileBuffer(*widths).empty());
    std::unique_ptr<BufferApi::I_Buffer> heights(BufferApi::CreateBuffer());
    heights->CreateFrameImage(5, 2, 1, BufferApi::DT_DOUBLE);
    heights->CreateFrameImage(5, 2, 1, BufferApi::DT_DOUBLE);
    EXPECT_TRUE(set.loadTracesFromProfileBuffer(*heights).empty());
    std::unique_ptr<BufferApi::I_Buffer> three = twoProfiles();
    three->CreateFrameImage(ProfileWidth, 1, 1, BufferApi::DT_DOUBLE);
    EXPECT_TRUE(set.loadTracesFromProfileBuffer(*three).empty());
    std::unique_ptr<BufferApi::I_Buffer> none(BufferApi::CreateBuffer());
    EXPECT_TRUE(set.loadTracesFromProfileBuffer(*none).empty());
    EXPECT_TRUE(set.loadTracesFromXYPlot(*none).empty());

    // A two-row frame that says it is a newer kind of file is no plot.
    std::unique_ptr<BufferApi::I_Buffer> versioned = xyPlot(3, false);
    EXPECT_EQ(set.loadTracesFromXYPlot(*versioned).size(), 1u);
    BufferApi::C_BufferAttributes(versioned.get()).SetString("_Header_MinimalVersion", QStringLiteral("10.2"));
    EXPECT_TRUE(set.loadTracesFromXYPlot(*versioned).empty());
}

TEST_F(NativeSetTraces, SetWithoutAnySourceHasNoneAndKeepsThatAnswer)
{
    write(*imageWithDeviceData(false, 1), QStringLiteral("B00001.im7"));
    const SetApi::C_Set set(m_path);
    EXPECT_FALSE(set.hasTraces());
    EXPECT_TRUE(set.loadTraces().empty());
    // The source was looked for once: a file that appears later is not seen.
    write(*twoProfiles(), QStringLiteral("AnalogData.im7"));
    EXPECT_FALSE(set.hasTraces());
    EXPECT_TRUE(set.loadTraces().empty());

    // An empty folder asks again each time until traces are loaded.
    const QString emptyPath = TestSupport::makeTempFolder() + QStringLiteral("/Empty");
    ASSERT_TRUE(QDir().mkpath(emptyPath));
    const SetApi::C_Set empty(emptyPath);
    EXPECT_FALSE(empty.hasTraces());
    BufferApi::ExportBuffer(xyPlot(4).get(), emptyPath + QStringLiteral("/AnalogData.im7"), {});
    EXPECT_TRUE(empty.hasTraces());
    expectPlotTrace(empty.loadTraces(), 4);
}

TEST_F(NativeSetTraces, AnalogDataFileComesBeforeDeviceData)
{
    struct Case
    {
        const char* what;
        std::unique_ptr<BufferApi::I_Buffer> analogData;
        unsigned int traceCount;
    };
    Case cases[] = {{"profiles", twoProfiles(), 2}, {"XY plot", xyPlot(5), 1}};
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetUp();
        write(*imageWithDeviceData(true, 0), QStringLiteral("B00001.im7"));
        write(*c.analogData, QStringLiteral("AnalogData.im7"));
        SetApi::C_Set set(m_path);
        EXPECT_EQ(set.getAnalogDataPath(), analogData());
        EXPECT_TRUE(set.hasTraces());
        const Traces traces = set.loadTraces();
        if (c.traceCount == 2)
            expectProfileTraces(traces);
        else
            expectPlotTrace(traces, 5);

        // The traces are kept: the same objects come back while the file is gone.
        ASSERT_TRUE(QFile::remove(analogData()));
        const Traces again = set.loadTraces();
        ASSERT_EQ(again.size(), traces.size());
        EXPECT_EQ(again[0].get(), traces[0].get());
        EXPECT_TRUE(set.hasTraces());

        // Built again after the averaging changes: from a missing file nothing is read,
        // and the source stays, so the traces come back with the file.
        set.setTraceAsAverage(false);
        EXPECT_TRUE(set.loadTraces().empty());
        EXPECT_TRUE(set.hasTraces());
        write(*c.analogData, QStringLiteral("AnalogData.im7"));
        const Traces rebuilt = set.loadTraces();
        ASSERT_EQ(rebuilt.size(), c.traceCount);
        EXPECT_NE(rebuilt[0].get(), traces[0].get());
        EXPECT_EQ(points(*rebuilt[0]), points(*traces[0]));
    }
}

TEST_F(NativeSetTraces, AnalogDataFileOfNeitherShapeFallsBackToDeviceData)
{
    for (const bool withChannels : {true, false})
    {
        SCOPED_TRACE(withChannels);
        SetUp();
        write(*imageWithDeviceData(withChannels, 0), QStringLiteral("B00001.im7"));
        write(*imageWithDeviceData(withChannels, 1), QStringLiteral("B00002.im7"));
        write(*SampleBuffers::makeImages(BufferApi::DT_WORD, 4, 3, 1, 1, 9), QStringLiteral("AnalogData.im7"));
        const SetApi::C_Set set(m_path);
        EXPECT_TRUE(set.hasTraces()) << "the file exists";
        EXPECT_EQ(set.loadTraces().size(), withChannels ? 2u : 0u);
        EXPECT_EQ(set.hasTraces(), withChannels);
    }
}

TEST_F(NativeSetTraces, DeviceDataTracesFollowTheAveragingFlag)
{
    for (unsigned int index = 0; index < 3; ++index)
        write(*imageWithDeviceData(true, index), QStringLiteral("B%1.im7").arg(index + 1, 5, 10, QLatin1Char('0')));
    SetApi::C_Set set(m_path);
    EXPECT_TRUE(set.hasTraces());

    // One point per buffer: the average of its values, through the intensity scale.
    Traces traces = set.loadTraces();
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0]->name(), QStringLiteral("A alias"));
    EXPECT_EQ(traces[1]->name(), QStringLiteral("B alias"));
    EXPECT_EQ(points(*traces[0]), QList<QPointF>({{0, 5}, {1, 5}, {2, 5}}));
    EXPECT_EQ(points(*traces[1]), QList<QPointF>({{0, 21}, {1, 23}, {2, 25}}));

    // Every sample once the averaging is off.
    set.setTraceAsAverage(false);
    traces = set.loadTraces();
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0]->size(), 6ul);
    EXPECT_EQ(points(*traces[1]), QList<QPointF>({{0, 21}, {1, 23}, {2, 25}}));
    EXPECT_EQ(traces[0]->at(1).y(), 7.0);
}

TEST_F(NativeSetTraces, BufferTitleIsTheOnePartAfterTheUnderscore)
{
    struct Case
    {
        QString fileName;
        unsigned int index;
        QString title;
    };
    const Case cases[] = {
        {QStringLiteral("B00001_Left.im7"), 0, QStringLiteral("Left")},
        {QStringLiteral("B00002.im7"), 1, QString()},
        {QStringLiteral("B00003_Left_2.im7"), 2, QString()},
        {QStringLiteral("B00004_Run.1.vc7"), 3, QStringLiteral("Run.1")},
        {QStringLiteral("B00005_.im7"), 4, QString()},
    };
    const std::unique_ptr<BufferApi::I_Buffer> image = SampleBuffers::makeImages(BufferApi::DT_WORD, 4, 3, 1, 1, 2);
    for (const Case& c : cases)
        write(*image, c.fileName);
    SetApi::C_Set set(m_path);
    set.updateSize();
    for (const Case& c : cases)
        EXPECT_EQ(set.GetBufferTitle(c.index), c.title) << c.fileName.toStdString();
    EXPECT_EQ(set.GetBufferTitle(5), QString()) << "no file";

    // A file written by another since the map was built is not known yet.
    write(*image, QStringLiteral("B00006_Late.im7"));
    EXPECT_EQ(set.GetBufferTitle(5), QString());
    set.updateSize();
    EXPECT_EQ(set.GetBufferTitle(5), QStringLiteral("Late"));
}

TEST_F(NativeSetTraces, UnreadableAnalogDataFileFailsAndIsReadAgainLater)
{
    write(*imageWithDeviceData(true, 0), QStringLiteral("B00001.im7"));
    {
        QFile damaged(analogData());
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(40, '\x07'));
    }
    SetApi::C_Set set(m_path);
    EXPECT_TRUE(set.hasTraces());
    EXPECT_THROW(set.loadTraces(), RTE::Exception);
    // The source is still open: neither "no traces" nor the device data were chosen.
    EXPECT_TRUE(set.hasTraces());
    write(*twoProfiles(), QStringLiteral("AnalogData.im7"));
    expectProfileTraces(set.loadTraces());
}
