// Plots and profiles through IM7 files: every writer (the XY-plot buffer writer and the
// profile writer through ExportBuffer, unpacked and LZ4-packed, and the XY-plot buffer as
// an image buffer through StoreBufferLibFile) against every reader (ImportBuffer followed
// by the buffer readers and the plot-list reader; the set layer's load followed by the
// image-buffer readers). Also the set-type identifiers that the plot readers compare
// against the set layer's own.

#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"
#include "Core/Sets/DataObjectSerialization/StoreBufferLibFile.h"
#include "Core/Sets/I_Set.h"

#include "Core/DataObjects/PlotDataTestSupport.h"
#include "DataObjectDescription.h"

#include "Buffer2File.IM7/BufferImportExport.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ImageBufferFromBuffer.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ProfileDataFromBuffer.h"
#include "Core/DataObjects/ProfileDataToBuffer.h"
#include "Core/DataObjects/XYPlotBuffer.h"
#include "Core/DataObjects/XYPlotListFromBuffer.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace PlotDataTest;
using BufferPtr = std::unique_ptr<BufferApi::I_Buffer>;

namespace
{
enum class Writer
{
    ExportUnpacked,
    ExportLZ4,
    StoreImageBuffer,
};

struct WriterCase
{
    const char* name;
    Writer writer;
};

const std::vector<WriterCase> writers = {
    {"ExportBuffer pack 0", Writer::ExportUnpacked},
    {"ExportBuffer LZ4", Writer::ExportLZ4},
    {"StoreBufferLibFile", Writer::StoreImageBuffer},
};

QString written(const BufferApi::I_Buffer& buffer, Writer writer)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/plot.im7");
    switch (writer)
    {
    case Writer::ExportUnpacked:
    case Writer::ExportLZ4:
        BufferApi::ExportBuffer(&buffer, path, {{"PackType", writer == Writer::ExportLZ4 ? 20 : 0}});
        break;
    case Writer::StoreImageBuffer:
    {
        SetApi::StoreBufferLibFile store(path);
        if (!store.store(*DataObjects::GetImageBuffer(buffer)))
            throw std::runtime_error(store.error().message.toStdString());
        break;
    }
    }
    return path;
}

BufferPtr imported(const QString& path)
{
    return BufferPtr(BufferApi::ImportBuffer(path, {}));
}

std::unique_ptr<DataObjects::ImageBufferVariant> loaded(const QString& path)
{
    auto object = SetApi::loadDataObjectFromFile<DataObjects::ImageBufferVariant>(path);
    if (!object)
        throw std::runtime_error("load gave no image buffer");
    return object;
}

//! Profiles of one length (an IM7 file holds frames of one size), with scales, titles,
//! texts outside Latin-1 and attributes, and an empty profile that gets no frame.
DataObjects::ProfileDataList sampleProfiles()
{
    const Hn::LinearScale x(0.25, -2.0, QStringLiteral("mm"), QString::fromUtf8("Position \xCE\xBC"));
    const Hn::LinearScale y(-3.0, 1.0, QStringLiteral("K"), QString::fromUtf8("Temperatur \xE2\x84\x83"));
    DataObjects::ProfileDataList list;
    DataObjects::ProfileData first(x, std::vector<double>{1.0, -2.5, 1e300, notANumber}, y);
    first.SetTitle(QString::fromUtf8("Schnitt \xE2\x86\x92"));
    first.SetId(QStringLiteral("mine"));
    first.getAttributes().setValue("Camera", QString::fromUtf8("links \xE2\x86\x90"));
    list.append(first);
    list.append(DataObjects::ProfileData(x, std::vector<double>{}, y));
    list.append(DataObjects::ProfileData(y, std::vector<double>{4.0, 5.0, 6.0, 7.0}, x));
    list.SetPreferredDisplaymode(static_cast<DataObjects::ProfileDataList::PreferredDisplayMode>(3));
    list.getAttributes().setValue("Operator", QStringLiteral("Ann"));
    return list;
}

void expectProfilesBack(const DataObjects::ProfileDataList& back, const DataObjects::ProfileDataList& list)
{
    EXPECT_EQ(back.GetPreferredDisplayMode(), list.GetPreferredDisplayMode());
    EXPECT_EQ(back.getAttributes().attributeValue("Operator").toString(), QStringLiteral("Ann"));
    ASSERT_EQ(back.GetSize(), 2u);
    const DataObjects::ProfileData* writtenProfiles[] = {&list[0], &list[2]};
    for (unsigned int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const DataObjects::ProfileData& expected = *writtenProfiles[i];
        EXPECT_EQ(back[i].GetId(), QStringLiteral("Frame %1").arg(i));
        expectSameNumbers(QList<double>(back[i].GetYValues().begin(), back[i].GetYValues().end()),
                          QList<double>(expected.GetYValues().begin(), expected.GetYValues().end()), "values");
        EXPECT_EQ(back[i].GetXScale(), expected.GetXScale());
        EXPECT_EQ(back[i].GetYScale(), expected.GetYScale());
        // The display title of the written profile.
        EXPECT_EQ(back[i].GetTitle(), expected.GetTitle());
    }
    EXPECT_EQ(back[0].getAttributes().attributeValue("Camera").toString(), QString::fromUtf8("links \xE2\x86\x90"));
}
} // namespace

DataLinesWithReference strainPlotAllWithErrors()
{
    DataLinesWithReference plot = strainPlot();
    DataLine& line = plot.GetDataLine(1);
    DataLine withErrors(line.GetScale(), line.GetTags(), 0, true);
    withErrors.AppendUnscaled(toVector(line.GetUnscaledValues()), toFlags(line.GetValidFlags()),
                              std::vector<double>{0.25, 0.5, 0.75, 1.0, 1.25});
    plot.SetDataLine(1, std::move(withErrors));
    return plot;
}

TEST(PlotDataFiles, PlotsThroughEveryWriterAndReader)
{
    struct PlotCase
    {
        const char* name;
        std::function<DataLinesWithReference()> make;
        bool zentu;
    };
    // Every line (Zentu: every first line of a pair) has errors; see the refusal below.
    const std::vector<PlotCase> plots = {
        {"Strain", strainPlotAllWithErrors, false},
        {"Zentu", zentuPlot, true},
    };
    for (const PlotCase& p : plots)
        for (const WriterCase& w : writers)
        {
            SCOPED_TRACE(std::string(p.name) + " via " + w.name);
            const DataLinesWithReference plot = p.make();
            const QString path = written(*CreateBufferFromDataLinesWithReference(plot), w.writer);

            const BufferPtr buffer = imported(path);
            expectReadBack(*DataLinesWithReferenceFromBuffer(*buffer), plot, p.zentu);
            if (!p.zentu)
                expectPlotListOf(XYPlotListFromBuffer(*buffer), plot);

            const auto images = loaded(path);
            const std::string before = DataObjectDescription::describe(*images);
            const std::optional<DataLinesWithReference> fromImages = DataLinesWithReferenceFromImageBuffer(*images);
            EXPECT_EQ(DataObjectDescription::describe(*images), before);
            ASSERT_TRUE(fromImages.has_value());
            expectReadBack(*fromImages, plot, p.zentu);
        }
}

TEST(PlotDataFiles, PlotsWithAndWithoutErrorsAreRefusedByTheFileWriters)
{
    // Only frames of lines with errors hold the uncertainty component, and a file holds
    // frames of one set of components: the writers refuse such a plot instead of storing
    // errors of 0 for the lines that have none.
    const DataLinesWithReference plot = strainPlot();
    const BufferPtr buffer = CreateBufferFromDataLinesWithReference(plot);
    for (const WriterCase& w : writers)
    {
        SCOPED_TRACE(w.name);
        bool refused = false;
        try
        {
            written(*buffer, w.writer);
        }
        catch (const RTE::Exception&)
        {
            refused = true;
        }
        EXPECT_TRUE(refused);
    }
}

TEST(PlotDataFiles, ProfilesThroughEveryWriterAndReader)
{
    const DataObjects::ProfileDataList list = sampleProfiles();
    for (const WriterCase& w : writers)
    {
        if (w.writer == Writer::StoreImageBuffer)
            continue; // profile lists reach files through the buffer model only
        SCOPED_TRACE(w.name);
        const QString path = written(*DataObjects::CreateBufferFromProfileData(list), w.writer);
        expectProfilesBack(DataObjects::ProfileDataFromBuffer(*imported(path)), list);
        const auto images = loaded(path);
        const std::string before = DataObjectDescription::describe(*images);
        const std::optional<DataObjects::ProfileDataList> fromImages = DataObjects::ProfileDataFromImageBuffer(*images);
        EXPECT_EQ(DataObjectDescription::describe(*images), before);
        ASSERT_TRUE(fromImages.has_value());
        expectProfilesBack(*fromImages, list);
    }
}

TEST(PlotDataFiles, SetTypeIdentifiersOfThePlotReaders)
{
    // The plot readers compare "LoadSetType" with literals of their own; these are the set
    // layer's identifiers.
    struct Case
    {
        QString setType;
        bool xyPlot;
        bool profile;
    };
    const std::vector<Case> cases = {
        {SetApi::SET_TYPE_ID_RECORDING, false, false},
        {SetApi::SET_TYPE_ID_FLAMEFRONT, true, false},
        {SetApi::SET_TYPE_ID_PLOT, false, true},
    };
    for (const Case& c : cases)
    {
        DataObjects::AttributesContainer attributes;
        attributes.setValue("LoadSetType", c.setType);
        attributes.setValue("_Header_MinimalVersion", QStringLiteral("10.0"));
        // Without the set type, the version rules both out; "ViewPlotMode" would let both in.
        attributes.setValue(c.setType == SetApi::SET_TYPE_ID_RECORDING ? "ViewPlotMode" : "Unused",
                            QStringLiteral("1"));
        EXPECT_EQ(DataObjects::IsXYPlotBuffer(2, 1, attributes), c.xyPlot) << c.setType.toStdString();
        if (c.setType == SetApi::SET_TYPE_ID_RECORDING)
            attributes.setValue("ViewPlotMode", QStringLiteral("0"));
        EXPECT_EQ(DataObjects::IsProfileDataBuffer({1}, attributes), c.profile) << c.setType.toStdString();
    }
}
