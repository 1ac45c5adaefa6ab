/*
 * Checks the settings files kept in a set's folder: how a file name follows from a kind and a
 * context, how writing, reading and overwriting behave, and how processing times and set info
 * survive a round trip. The tests of stored content work in a temporary folder, write through the
 * class and read back through it, and in places also look at the raw bytes or the document's
 * nodes. Later steps within a test build on the files that earlier steps left, so their order
 * matters.
 */
#include "Core/Common/Exception.h"
#include "Core/Common/SettingsDocument.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/Sets/AdditionalSettings.h"
#include "Core/Sets/SetFileTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace
{
using SetApi::AdditionalSettings;

// The cast checks no range, so the tests can pass 5, 9 or -1 and see how an unknown kind is
// refused.
SetApi::E_SettingsType kind(int value)
{
    return static_cast<SetApi::E_SettingsType>(value);
}

TEST(AdditionalSettings, FileNames)
{
    // A context goes between the kind's name and the extension after an underscore; an empty one
    // adds no underscore. Kind 0 with "cam{1}" thus ends in Settings_Acquisition_cam{1}.xml, which
    // also shows that braces are allowed.
    const struct
    {
        int kind;
        QString context;
        QString expected;
    } cases[] = {
        {0, QString(), QStringLiteral("/data/Cam1/Settings_Acquisition.xml")},
        {0, QStringLiteral("cam{1}"), QStringLiteral("/data/Cam1/Settings_Acquisition_cam{1}.xml")},
        {1, QStringLiteral("a.b_c-D9"), QStringLiteral("/data/Cam1/Settings_ProcessingHistory_a.b_c-D9.xml")},
        {2, QString(), QStringLiteral("/data/Cam1/Settings_ProcessingTime.xml")},
        {3, QString(), QStringLiteral("/data/Cam1/Settings_Application.xml")},
        {4, QString(), QStringLiteral("/data/Cam1/Settings_SetInfo.xml")},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(
            AdditionalSettings::getFileNameFromSettingsType(QStringLiteral("/data/Cam1"), kind(c.kind), c.context),
            c.expected);
        // Every name it gives is known as a settings file's name.
        EXPECT_TRUE(AdditionalSettings::isSettingsFileName(c.expected.mid(c.expected.lastIndexOf(u'/') + 1)))
            << c.expected.toStdString();
    }
    // Names of a set's data, and settings names with a context it never gives, are none.
    for (const char* name : {"StreamSet.xml", "Settings_Other.xml", "Settings_SetInfo", "Settings_SetInfo_a b.xml",
                             "Settings_SetInfoX.xml", "Frame0-0.ims", "Settings_Acquisition.xml.tmp"})
        EXPECT_FALSE(AdditionalSettings::isSettingsFileName(QString::fromLatin1(name))) << name;
}

TEST(AdditionalSettings, ContextIsCheckedBeforeTheKind)
{
    // A call that throws nothing yields "<no error>", so a missing exception shows up as a
    // readable text mismatch.
    const auto messageOf = [](int value, const QString& context) {
        return TestSupport::thrownMessage<RTE::Exception>([&] {
                   AdditionalSettings::getFileNameFromSettingsType(QStringLiteral("/data/Cam1"), kind(value), context);
               })
            .value_or(QStringLiteral("<no error>"));
    };
    EXPECT_EQ(messageOf(0, QStringLiteral("a b")), QStringLiteral("Invalid context 'a b'"));
    EXPECT_EQ(messageOf(0, QStringLiteral("a/b")), QStringLiteral("Invalid context 'a/b'"));
    // The two bytes are the UTF-8 form of a single letter outside ASCII, which is refused like a
    // blank or a slash.
    EXPECT_EQ(messageOf(0, QString::fromUtf8("\xC3\xA4")), QString::fromUtf8("Invalid context '\xC3\xA4'"));
    // Both arguments are wrong here, and the message about the context shows which check comes
    // first. The next two lines pass an empty context, so the kind is reached.
    EXPECT_EQ(messageOf(9, QStringLiteral("a b")), QStringLiteral("Invalid context 'a b'"));
    EXPECT_EQ(messageOf(5, QString()), QStringLiteral("unknown settings type"));
    EXPECT_EQ(messageOf(-1, QString()), QStringLiteral("unknown settings type"));
    // A bad context throws here as well, so callers cannot mistake it for settings that are merely
    // absent, which give false or a null pointer.
    EXPECT_THROW(AdditionalSettings::exists(QStringLiteral("/data/Cam1"), kind(0), QStringLiteral("a/b")),
                 RTE::Exception);
    EXPECT_THROW(AdditionalSettings::read(QStringLiteral("/data/Cam1"), kind(0), QStringLiteral("a b")),
                 RTE::Exception);
}

TEST(AdditionalSettings, WriteReadAndOverwrite)
{
    // Only the parent folder is made here. The first read and exists therefore meet a set folder
    // that is not there yet.
    const QString set = TestSupport::makeTempFolder() + QStringLiteral("/Cam1");
    EXPECT_EQ(AdditionalSettings::read(set, kind(0), QString()), nullptr);
    EXPECT_FALSE(AdditionalSettings::exists(set, kind(0), QStringLiteral("run1")));

    Storage::SettingsDocument first;
    first.Set(QStringLiteral("Exposure"), 12);
    AdditionalSettings::write(set, kind(0), first, QStringLiteral("run1"), false); // creates the folder
    EXPECT_TRUE(AdditionalSettings::exists(set, kind(0), QStringLiteral("run1")));
    // The context is part of the file name, so what was stored for "run1" is not found under the
    // empty context.
    EXPECT_FALSE(AdditionalSettings::exists(set, kind(0), QString()));
    const QString file = set + QStringLiteral("/Settings_Acquisition_run1.xml");
    // Kept to show below that a refused write leaves the file as it was, byte for byte.
    const QByteArray written = SetTest::readBytes(file);

    Storage::SettingsDocument second;
    second.Set(QStringLiteral("Exposure"), 34);
    const auto refused = TestSupport::thrownMessage<RTE::VerificationFailed>(
        [&] { AdditionalSettings::write(set, kind(0), second, QStringLiteral("run1"), false); });
    EXPECT_EQ(refused, QStringLiteral("It is not possible to overwrite settings"));
    EXPECT_EQ(SetTest::readBytes(file), written);

    auto document = AdditionalSettings::read(set, kind(0), QStringLiteral("run1"));
    ASSERT_NE(document, nullptr);
    // The default of 0 differs from the stored 12, so a lost entry cannot pass as a match.
    EXPECT_EQ(document->Get(QStringLiteral("Exposure"), 0), 12);

    AdditionalSettings::write(set, kind(0), second, QStringLiteral("run1"), true);
    document = AdditionalSettings::read(set, kind(0), QStringLiteral("run1"));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->Get(QStringLiteral("Exposure"), 0), 34);

    // A file that does not load reads as none.
    ASSERT_TRUE(SetTest::writeBytes(set + QStringLiteral("/Settings_Application.xml"), "not xml"));
    EXPECT_EQ(AdditionalSettings::read(set, kind(3), QString()), nullptr);
}

TEST(AdditionalSettings, ProcessingTimeRoundTrip)
{
    const QString set = TestSupport::makeTempFolder();
    // Without a file both times are empty optionals, which differ from a time of zero.
    EXPECT_EQ(AdditionalSettings::readProcessingTime(set), (std::pair<std::optional<double>, std::optional<double>>{}));

    // An absolute time of 0.0 comes back as no value, while the total of 2.5 comes back as given.
    AdditionalSettings::writeProcessingTime(set, 2.5, 0.0, {});
    const auto [total, absolute] = AdditionalSettings::readProcessingTime(set);
    EXPECT_EQ(total, 2.5);
    EXPECT_FALSE(absolute.has_value());
    EXPECT_TRUE(AdditionalSettings::readProcessingTimePerWorker(set).empty());
    const auto document = AdditionalSettings::read(set, kind(2), QString());
    ASSERT_NE(document, nullptr);
    // An empty worker list leaves no node for the workers, so the time node is the sole child.
    EXPECT_EQ(document->GetChildrenNames(), QStringList{QStringLiteral("Processing.Time")});
    EXPECT_EQ(document->GetNode(QStringLiteral("Processing.Time"))->GetClass(QStringLiteral("FormatedTime")),
              QStringLiteral("string"));

    // The entries cover a name outside ASCII, a null id, a count of -1 and a count of 0. The
    // seconds are exact in binary, so they can be compared for equality.
    const std::vector<AdditionalSettings::WorkerProcessingTime> workers{
        {QStringLiteral("first"), QUuid::createUuid(), 1.25, 10, 1},
        {QString::fromUtf8("zw\xC3\xB6lf"), QUuid::createUuid(), 0.5, 20, 2},
        {QStringLiteral("third"), QUuid(), 3.0, -1, 0},
    };
    // This replaces the file of the first write, with no overwrite flag to pass; the total goes
    // from 2.5 to 4.0.
    AdditionalSettings::writeProcessingTime(set, 4.0, 7.5, workers);
    const auto [total2, absolute2] = AdditionalSettings::readProcessingTime(set);
    EXPECT_EQ(total2, 4.0);
    EXPECT_EQ(absolute2, 7.5);
    const auto back = AdditionalSettings::readProcessingTimePerWorker(set);
    // The loop indexes both lists, so a differing size has to end the test here.
    ASSERT_EQ(back.size(), workers.size());
    for (std::size_t i = 0; i < workers.size(); ++i)
    {
        EXPECT_EQ(back[i].name, workers[i].name) << i;
        EXPECT_EQ(back[i].id, workers[i].id) << i;
        EXPECT_EQ(back[i].seconds, workers[i].seconds) << i;
        EXPECT_EQ(back[i].elementCount, workers[i].elementCount) << i;
        EXPECT_EQ(back[i].sectionCount, workers[i].sectionCount) << i;
    }
    const auto written = AdditionalSettings::read(set, kind(2), QString());
    ASSERT_NE(written, nullptr);
    const auto times = written->GetNode(QStringLiteral("Processing.WorkerTimes"));
    // Worker nodes are numbered from 0, so with a count of 3 the node Worker1 holds the second
    // entry.
    EXPECT_EQ(times->Get(QStringLiteral("Count"), 0), 3);
    EXPECT_EQ(times->GetNode(QStringLiteral("Worker1"))->Get(QStringLiteral("Id"), QString()),
              workers[1].id.toString(QUuid::WithBraces));
}

TEST(AdditionalSettings, AWorkerCountBeyondTheNodesFailsWithoutAllocating)
{
    const QString set = TestSupport::makeTempFolder();
    Storage::SettingsDocument document;
    // The count is the largest signed 32-bit value, yet no worker node exists. A reader that
    // reserved memory for it first could end in a standard library exception, which the check
    // below does not accept.
    document.CreateNode(QStringLiteral("Processing.WorkerTimes"))->Set(QStringLiteral("Count"), 2147483647);
    AdditionalSettings::write(set, kind(2), document, QString(), true);
    EXPECT_THROW(AdditionalSettings::readProcessingTimePerWorker(set), RTE::Exception);
}

TEST(AdditionalSettings, SetInfoRoundTrip)
{
    const QString set = TestSupport::makeTempFolder();
    // A folder without the file gives a count of 0 and both flags false instead of an error.
    auto info = AdditionalSettings::readSetInfo(set);
    EXPECT_EQ(info.elementCount, 0u);
    EXPECT_FALSE(info.corrupt);
    EXPECT_FALSE(info.repaired);

    AdditionalSettings::writeSetInfo(set, {7, true, false});
    info = AdditionalSettings::readSetInfo(set);
    EXPECT_EQ(info.elementCount, 7u);
    EXPECT_TRUE(info.corrupt);
    EXPECT_FALSE(info.repaired);
    const QByteArray text = SetTest::readBytes(set + QStringLiteral("/Settings_SetInfo.xml"));
    // Pins the exact text, including tabs, the blank before each closing slash and the final
    // newline, so any change to the written format fails here.
    EXPECT_EQ(text.toStdString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<root>\n"
                                  "\t<SetElementCount>\n"
                                  "\t\t<SetElementCount class=\"uint32_t\" value=\"7\" />\n"
                                  "\t</SetElementCount>\n"
                                  "\t<CorruptStreamSet>\n"
                                  "\t\t<CorruptStreamSet class=\"bool\" value=\"true\" />\n"
                                  "\t</CorruptStreamSet>\n"
                                  "\t<RepairedStreamSet>\n"
                                  "\t\t<RepairedStreamSet class=\"bool\" value=\"false\" />\n"
                                  "\t</RepairedStreamSet>\n"
                                  "</root>\n");

    // The largest unsigned 32-bit count would not survive a detour through a signed 32-bit
    // integer. Both flags are the reverse of the first write, so a mix-up or a stale file would
    // show.
    AdditionalSettings::writeSetInfo(set, {4294967295u, false, true});
    info = AdditionalSettings::readSetInfo(set);
    EXPECT_EQ(info.elementCount, 4294967295u);
    EXPECT_FALSE(info.corrupt);
    EXPECT_TRUE(info.repaired);
}
} // namespace
