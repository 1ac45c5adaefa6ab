/*
 * Checks the semicolon-separated table that the exporter writes for global and frame attributes,
 * device data and custom image tags. One shared record holds values that need quoting, units, gaps
 * between frames and entries hidden at normal visibility. The main test compares the whole file
 * byte by byte, and the others look at single rows, visibility and failed writes. Labels, units
 * and levels come from the dictionary handed to the exporter, so a change to the fixture's
 * dictionary file changes the expected text too.
 */
#include "Core/DataObjects/AttributesExporter.h"

#include "Core/DataObjects/AttributesDictionary.h"
#include "Core/DataObjects/DataObjectAttributeSink.h"

#include "Core/Common/Exception.h"
#include "Core/Common/VisibilityLevel.h"
#include "DictionaryTestSupport.h"
#include "Core/Common/FileTestHelpers.h"

#include <QTextStream>

#include <gtest/gtest.h>

#include <optional>

using namespace DataObjects;

namespace
{
class AttributesExporterTest : public AttributeTests::DictionaryFixture
{
protected:
    QByteArray exported(const GlobalAndFrameAttributes& attributes, const AttributesDictionary& dictionary)
    {
        const QString path = TestSupport::makeTempFolder() + QStringLiteral("/attributes.csv");
        AttributesExporter(dictionary).exportTo(attributes, path);
        QFile file(path);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns one.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
};

GlobalAndFrameAttributes record()
{
    GlobalAndFrameAttributes attributes;
    AttributesContainer& global = attributes.globalAttributes;
    global.setAV("Delay", AttributeValue("5"));
    global.setAV("Gain", AttributeValue(2));
    // Holds the separator, quotes and a line feed at once. In the table the field is quoted, its
    // quotes are doubled and the line feed becomes a space.
    global.setAV("Note", AttributeValue(QStringLiteral("a;b \"c\"\nd")));
    global.setAV("Rate", AttributeValue("10"));
    global.setAV("Secret", AttributeValue(1));
    RTE::DeviceDataCollection devices;
    // For the samples 1, 2, 3, 4 the mean is 2.5. The squared deviations add up to 5, and dividing
    // by n - 1 = 3 gives the standard deviation sqrt(5/3) = 1.29099 seen in the table.
    devices.Append(std::make_unique<RTE::DeviceDataT<double>>(
        std::make_shared<RTE::DeviceDataStatic>(0, QStringLiteral("Pressure"), QStringLiteral("p"),
                                                Hn::LinearScale(1, 0, {}, {}),
                                                Hn::LinearScale(1, 0, QStringLiteral("V"), QStringLiteral("volts")), 2),
        std::vector<double>{1, 2, 3, 4}));
    // The sink stores the device as DevData attributes in the global container. The table
    // therefore shows it twice: as raw Global rows and as Device Data statistics.
    DataObjectAttributeSink sink(global);
    devices.Write(sink);
    setCustomImageTags(
        {{QStringLiteral("Rate"), QStringLiteral("7")}, {QStringLiteral("Lens"), QStringLiteral("f/2.8; wide")}},
        global);

    attributes.frameAttributes.resize(3);
    for (std::size_t i = 0; i < 3; ++i)
    {
        attributes.frameAttributes[i].setAV("Exposure", AttributeValue(int(10 * i)));
        // Frame 1 has no Gain, and its row must still appear, with an empty value.
        if (i != 1)
            attributes.frameAttributes[i].setAV("Gain", AttributeValue(int(i)));
    }
    // The C is written as \x43 because a hex escape takes every hex digit that follows: \xB0C
    // would be read as one number.
    attributes.frameAttributes[0].setAV("Temp", AttributeValue(QString::fromUtf8("20 \xC2\xB0\x43")));
    // The first frame decides which names are exported. Temp is only in frame 0 and gets three
    // rows, while OnlySecond is missing there and gets none.
    attributes.frameAttributes[1].setAV("OnlySecond", AttributeValue("x"));
    return attributes;
}

// The whole file: header, the four groups, UTF-8, line feeds.
TEST_F(AttributesExporterTest, GoldenFile)
{
    AttributesDictionary dictionary;
    AttributeDescriptor rate;
    rate.m_name = QStringLiteral("Rate");
    // Changes the unit of the global Rate only: the table shows 10 kHz there and 7 Hz for the
    // custom image tag of the same name.
    dictionary.setAttributeUnit(rate, QStringLiteral("kHz"));
    // Secret and Exposure are missing because the current visibility level hides them. The label
    // of Delay ends in the Greek letter mu (CE BC) while its unit starts with the micro sign (C2
    // B5); the two look alike but must not be swapped.
    const char* golden = "Type;Name;Label;Value;Level;Description\n"
                         "Global;CustomImageTag0_Name;CustomImageTag0_Name;Rate;Misc;\"\"\n"
                         "Global;CustomImageTag0_Value;CustomImageTag0_Value;7;Misc;\"\"\n"
                         "Global;CustomImageTag1_Name;CustomImageTag1_Name;Lens;Misc;\"\"\n"
                         "Global;CustomImageTag1_Value;CustomImageTag1_Value;\"f/2.8; wide\";Misc;\"\"\n"
                         "Global;CustomImageTag_Count;CustomImageTag_Count;2;Misc;\"\"\n"
                         "Global;Delay;Delay \xCE\xBC;5 \xC2\xB5s;;\"\"\n"
                         "Global;DevDataAlias0;DevDataAlias0;p;Misc;\"\"\n"
                         "Global;DevDataChannel0;DevDataChannel0;2;Misc;\"\"\n"
                         "Global;DevDataClass0;DevDataClass0;0;Misc;\"\"\n"
                         "Global;DevDataName0;DevDataName0;Pressure;Misc;\"\"\n"
                         "Global;DevDataScaleI0;DevDataScaleI0;1 0 V volts;Misc;\"\"\n"
                         "Global;DevDataScaleX0;DevDataScaleX0;1 0  ;Misc;\"\"\n"
                         "Global;DevDataSources;DevDataSources;1;Misc;\"\"\n"
                         "Global;DevDataTrace0;DevDataTrace0;1,2,3,4;Misc;\"\"\n"
                         "Global;Gain;Gain;2;Camera/Sensor;\"\"\n"
                         "Global;Note;Note;\"a;b \"\"c\"\" d\";Misc;\"\"\n"
                         "Global;Rate;Rate;10 kHz;;\"\"\n"
                         "Frame;Gain (#0);Frame gain;0;;\"\"\n"
                         "Frame;Gain (#1);Frame gain;;;\"\"\n"
                         "Frame;Gain (#2);Frame gain;2;;\"\"\n"
                         "Frame;Temp (#0);Temp;20 \xC2\xB0\x43;Misc;\"\"\n"
                         "Frame;Temp (#1);Temp;;Misc;\"\"\n"
                         "Frame;Temp (#2);Temp;;Misc;\"\"\n"
                         "Device Data;Pressure;p;Average: 2.5 V;Devices/Pressure;\"\"\n"
                         "Device Data;Pressure;p;Minimum: 1 V;Devices/Pressure;\"\"\n"
                         "Device Data;Pressure;p;Maximum: 4 V;Devices/Pressure;\"\"\n"
                         "Device Data;Pressure;p;Standard deviation: 1.29099 V;Devices/Pressure;\"\"\n"
                         "Custom Image Tag;Rate;Rate;7 Hz;;\"\"\n"
                         "Custom Image Tag;Lens;Lens;\"f/2.8; wide\";Misc;\"\"\n";
    EXPECT_EQ(exported(record(), dictionary).toStdString(), golden);
}

TEST_F(AttributesExporterTest, VisibilityDescriptionsAndEmptyRecords)
{
    const AttributesDictionary dictionary;
    EXPECT_EQ(exported(GlobalAndFrameAttributes(), dictionary), "Type;Name;Label;Value;Level;Description\n");

    const Service::VisibilityLevel before = Service::GetVisibilityLevel();
    Service::SetVisibilityLevel(Service::DeveloperLevel);
    const QByteArray all = exported(record(), dictionary);
    // Restored right after the export, before any check, so later tests see the old level.
    Service::SetVisibilityLevel(before);
    EXPECT_TRUE(all.contains("Global;Secret;Secret;1;Camera;\"\"\n"));
    // Frame 1 holds 10 * 1 = 10. Both line feeds of the description turn into spaces, which leaves
    // one before the closing quote.
    EXPECT_TRUE(all.contains("Frame;Exposure (#1);Exposure time;10 ms;Camera;\"First line Second line \"\n"));
    EXPECT_FALSE(all.contains("OnlySecond"));

    QString rows;
    QTextStream stream(&rows);
    AttributesExporter exporter(dictionary);
    exporter.write(stream, Attribute("Gain", AttributeValue(QStringLiteral("x\ny"))), AttributeScope::Frame);
    // The first column follows the scope passed in, so this tag is written as Global and not as
    // Custom Image Tag. Written singly, neither row gets a frame number.
    exporter.write(stream, CustomImageTag{QStringLiteral("Say \"hi\""), QStringLiteral("1")}, AttributeScope::Global);
    stream.flush();
    EXPECT_EQ(rows, QStringLiteral("Frame;Gain;Frame gain;x y;;\"\"\n"
                                   "Global;\"Say \"\"hi\"\"\";\"Say \"\"hi\"\"\";1;Misc;\"\"\n"));
}

TEST_F(AttributesExporterTest, FailedWritesAreReported)
{
    const AttributesDictionary dictionary;
    const QString folder = TestSupport::makeTempFolder();
    const QString path = folder + QStringLiteral("/missing/attributes.csv");
    EXPECT_THROW(AttributesExporter(dictionary).exportTo(record(), path), RTE::FileWriteError);
    // The exporter does not create the missing folder.
    EXPECT_FALSE(QFile::exists(path));

    // An existing file is replaced only by a complete one.
    const QString existing = folder + QStringLiteral("/attributes.csv");
    AttributeTests::writeFile(existing, "old");
    AttributesExporter(dictionary).exportTo(GlobalAndFrameAttributes(), existing);
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "Type;Name;Label;Value;Level;Description\n");
}
// A disk that fills while the table is written: FileWriteError with the path and the
// reason, the old file whole and nothing beside it.
TEST_F(AttributesExporterTest, FullDiskKeepsTheOldFile)
{
    const AttributesDictionary dictionary;
    const QString folder = TestSupport::makeTempFolder();
    const QString path = folder + QStringLiteral("/attributes.csv");
    AttributeTests::writeFile(path, "old");
    // Declared outside the block so that the message outlives the size limit, which must be gone
    // before the files are inspected.
    std::optional<QString> message;
    {
        // The header line alone has 40 bytes, so a limit of 10 stops the export early.
        FileTest::FileSizeLimit limit(10);
        // Without a working limit the export would succeed and the checks below would say nothing
        // about a full disk.
        ASSERT_TRUE(limit.active());
        message = TestSupport::thrownMessage<RTE::FileWriteError>(
            [&] { AttributesExporter(dictionary).exportTo(record(), path); });
    }
    EXPECT_EQ(message, QStringLiteral("Error writing to file '%1': File too large").arg(path));
    EXPECT_EQ(FileTest::readFile(path), QByteArray("old"));
    // Lists the folder to show that no partly written file is left beside the old one.
    EXPECT_EQ(FileTest::tree(folder), QStringList{QStringLiteral("attributes.csv")});
}
} // namespace
