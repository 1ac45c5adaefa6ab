/*
 * Checks how feature flags are registered, switched, and read from and written to an XML file in
 * the user's settings folder. A flag's answer combines two sources, the switches made in this
 * process and the values stored in the file, which is read on demand. The flags and the
 * application folders are shared by the whole process, so tests reset both and work in a temporary
 * folder. Most run with an application object from the fixture; the last one starts without it.
 */
#include "Core/Common/FeatureFlags.h"

#include "Core/Common/FileTestHelpers.h"
#include "Core/Common/OperatingSystem/Locations.h"
#include "Core/Common/TestApplication.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>

using FileTest::readFile;
using FileTest::writeFile;
using Service::FeatureFlags;

namespace
{
const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

//! One stored flag as the file holds it, at the item index given.
QByteArray item(int index, const char* name, const char* value)
{
    // Tabs, attribute order and line ends are part of the check, because the same text is compared
    // byte for byte with files that the flags write.
    return QByteArray("\t\t<Item index=\"") + QByteArray::number(index) + "\">\n\t\t\t<Name class=\"string\" value=\"" +
           name + "\" />\n\t\t\t<Value class=\"bool\" value=\"" + value + "\" />\n\t\t</Item>\n";
}

//! A whole file whose "FeatureFlags" node holds the given items.
QByteArray flagsFile(const QByteArray& items, const QByteArray& before = QByteArray())
{
    // The text in before goes in front of the flags node and stands for settings that the flags
    // must leave alone.
    return declaration + "<root>\n" + before + "\t<FeatureFlags>\n" + items + "\t</FeatureFlags>\n</root>\n";
}

using TestSupport::makeTestApplication;

//! Returns the registry to a fresh state and points the application folders at a
//! temporary folder.
void resetRegistry(const QString& executableFolder)
{
    RTE::Locations::Testing::reset();
    RTE::Locations::Testing::setExecutableFolder(executableFolder);
    FeatureFlags::instance().clearRegistry();
    // Clearing the registry does not make the file be read again; that takes this separate call.
    FeatureFlags::instance().readAgain();
}

class FeatureFlagsTest : public ::testing::Test
{
protected:
    // The folders are set before the application is created, and the user name is forced before
    // the settings path is asked for, because that path contains the name.
    void SetUp() override
    {
        const QString bin = TestSupport::makeTempFolder() + QStringLiteral("/bin");
        QDir().mkpath(bin);
        resetRegistry(bin);
        m_app = makeTestApplication();
        RTE::Locations::forceUserName(QStringLiteral("flags"));
        m_file = RTE::Locations::getUserSettingsPath() + QStringLiteral("FeatureFlags.xml");
    }

    void TearDown() override
    {
        // The registry is reset while the application still exists. The application then goes too,
        // since the last test of this file requires that there is none.
        resetRegistry(QString());
        m_app.reset();
    }

    FeatureFlags& flags() { return FeatureFlags::instance(); }

    //! A flag of the registry, checked to be there.
    FeatureFlags::Flag registered(const QString& identifier)
    {
        // Searches the list offered to the user, so a flag registered as hidden counts as missing
        // here. In that case the test fails and the caller gets a default flag, whose value is
        // false.
        for (const FeatureFlags::Flag& flag : flags().getRegisteredFlagsForUI())
        {
            if (flag.identifier == identifier)
                return flag;
        }
        ADD_FAILURE() << identifier.toStdString() << " is not offered";
        return FeatureFlags::Flag();
    }

    std::unique_ptr<QCoreApplication> m_app;
    QString m_file;
};
} // namespace

TEST_F(FeatureFlagsTest, RegistrationKeepsTheFirstFlagOfAnIdentifier)
{
    const FeatureFlags::Flag fresh;
    EXPECT_TRUE(fresh.offeredToUser);
    EXPECT_FALSE(fresh.value);

    // B comes before A on purpose: the list must keep the order of registration and not sort by
    // identifier.
    flags().registerFlag("B", "Title B", "Description B", "Zentu 12", true);
    flags().registerFlag("A", "Title A", "Description A", "Zentu 11", true);
    flags().registerFlag("Hidden", "Title H", "Description H", "Zentu 12", false);
    flags().registerFlag("C", "Title C", "Description C", "Zentu 13", true);
    // Repeats an identifier with other texts and as hidden. The checks below show that none of
    // this replaces the first registration.
    flags().registerFlag("A", "Other title", "Other description", "Zentu 99", false);

    EXPECT_TRUE(flags().isFlagRegistered("A"));
    EXPECT_FALSE(flags().isFlagRegistered("a"));
    EXPECT_TRUE(flags().isFlagRegistered("Hidden"));

    std::vector<FeatureFlags::Flag> offered = flags().getRegisteredFlagsForUI();
    // Four identifiers are registered, but the hidden one is not in the list.
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[0].identifier, "B");
    EXPECT_EQ(offered[1].identifier, "A");
    EXPECT_EQ(offered[1].title, "Title A");
    EXPECT_EQ(offered[1].description, "Description A");
    EXPECT_EQ(offered[1].versionText, "Zentu 11");
    EXPECT_TRUE(offered[1].offeredToUser);
    EXPECT_FALSE(offered[1].value);
    EXPECT_EQ(offered[2].identifier, "C");

    flags().unregisterFlag("B");
    EXPECT_FALSE(flags().isFlagRegistered("B"));
    offered = flags().getRegisteredFlagsForUI();
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].identifier, "A");
    EXPECT_EQ(offered[1].identifier, "C");
}

TEST_F(FeatureFlagsTest, StoragePathIsInTheUserSettingsFolder)
{
    EXPECT_TRUE(flags().canBeEvaluated());
    EXPECT_EQ(flags().getStoragePath(), m_file);
    EXPECT_TRUE(m_file.endsWith(QStringLiteral("/Users/flags/FeatureFlags.xml"))) << m_file.toStdString();
}

TEST_F(FeatureFlagsTest, ReadingTheFile)
{
    struct Case
    {
        const char* name;
        QByteArray items;
        std::map<QString, bool> expected;
    };
    // The value is on only for the exact text "true"; "True", "1" and a missing value are off. Of
    // two items with the same name the first counts. An item without a name is stored under the
    // empty identifier.
    const Case cases[] = {
        {"values", item(0, "A", "true") + item(1, "B", "false"), {{"A", true}, {"B", false}}},
        {"first item of an identifier wins", item(0, "A", "true") + item(1, "A", "false"), {{"A", true}}},
        {"only the exact text true is on", item(0, "A", "True") + item(1, "B", "1"), {{"A", false}, {"B", false}}},
        {"item without value",
         "\t\t<Item index=\"0\">\n\t\t\t<Name class=\"string\" value=\"A\" />\n\t\t</Item>\n",
         {{"A", false}}},
        {"item without name",
         "\t\t<Item index=\"0\">\n\t\t\t<Value class=\"bool\" value=\"true\" />\n\t\t</Item>\n",
         {{"", true}}},
    };
    for (const Case& c : cases)
    {
        flags().clearRegistry();
        flags().registerFlag("A", "Title A", "", "", true);
        writeFile(m_file, flagsFile(c.items));
        // Needed in each round, since otherwise the values of the previous case's file would stay
        // in use.
        flags().readAgain();
        flags().read();
        // In the case without a name, A is missing from the expected map. The check of the
        // registered flag therefore asks count before at, which would throw, and expects false.
        for (const auto& [identifier, value] : c.expected)
            EXPECT_EQ(flags().isValid(identifier), value) << c.name << ": " << identifier.toStdString();
        // Stored values reach the registered flags through the list for the user.
        EXPECT_EQ(registered("A").value, c.expected.count("A") && c.expected.at("A")) << c.name;
    }
}

TEST_F(FeatureFlagsTest, StoredValuesCountForUnregisteredIdentifiers)
{
    writeFile(m_file, flagsFile(item(0, "Unregistered", "true")));
    // The first question reads the file by itself, with no call of read() before it.
    EXPECT_TRUE(flags().isValid("Unregistered"));
    EXPECT_FALSE(flags().isValid("Unknown"));
}

TEST_F(FeatureFlagsTest, AFileWithoutFlagsIsReadAgainUntilItHasThem)
{
    // There is no file yet. Neither this nor a file without a flags node ends the search, so the
    // next question looks at the disk again.
    EXPECT_FALSE(flags().isValid("A"));
    writeFile(m_file, declaration + "<root>\n\t<Other class=\"int32\" value=\"1\" />\n</root>\n");
    EXPECT_FALSE(flags().isValid("A"));
    writeFile(m_file, flagsFile(item(0, "A", "true")));
    EXPECT_TRUE(flags().isValid("A"));

    // Once read, a change on disk is seen only after readAgain.
    writeFile(m_file, flagsFile(item(0, "A", "false")));
    EXPECT_TRUE(flags().isValid("A"));
    flags().readAgain();
    EXPECT_FALSE(flags().isValid("A"));
}

TEST_F(FeatureFlagsTest, AFileThatFailsToReadKeepsWhatWasReadBefore)
{
    // Two items, but the second carries index 2: item 1 cannot be found.
    writeFile(m_file, flagsFile(item(0, "A", "true") + item(2, "B", "true")));
    // Capturing must start before the first question, because that question triggers the read
    // which prints the error.
    testing::internal::CaptureStdout();
    // Item 0 was read before the failure and keeps its value.
    EXPECT_TRUE(flags().isValid("A"));
    const std::string output = testing::internal::GetCapturedStdout();
    // rfind with position 0 matches only at the start, so the rest of the message is left open.
    EXPECT_EQ(output.rfind("Error when reading feature flag file: ", 0), 0u) << output;
    EXPECT_FALSE(flags().isValid("B"));

    // The failed read counts as done: the same error is not printed again.
    testing::internal::CaptureStdout();
    // Only the output matters here, not the answer.
    flags().isValid("A");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(FeatureFlagsTest, SwitchingOnWithStoringWritesTheFile)
{
    writeFile(m_file, declaration + "<root>\n\t<Other class=\"int32\" value=\"5\" />\n</root>\n");
    flags().registerFlag("SetApiSupportsDifferentFrameSizes", "Z12: Different frame sizes in IM7 and stream sets.",
                         "Support of different frame sizes in IM7 files.", "Zentu 12", true);
    flags().setFlag("SetApiSupportsDifferentFrameSizes", true, true);

    // The foreign node keeps its place and value, and the flags node is added after it.
    EXPECT_EQ(readFile(m_file), flagsFile(item(0, "SetApiSupportsDifferentFrameSizes", "true"),
                                          "\t<Other class=\"int32\" value=\"5\" />\n"));
    EXPECT_TRUE(flags().isValid("SetApiSupportsDifferentFrameSizes"));

    // A new process reads the switch back.
    flags().clearRegistry();
    flags().readAgain();
    // The flag is no longer registered at this point, so the answer can only come from the file.
    EXPECT_TRUE(flags().isValid("SetApiSupportsDifferentFrameSizes"));
}

TEST_F(FeatureFlagsTest, SwitchingWithStoringRewritesTheStoredValues)
{
    // The entries cover three kinds: A is offered, Hidden is registered but not offered, and Old
    // and Zed are not registered at all.
    writeFile(m_file, flagsFile(item(0, "A", "true") + item(1, "Hidden", "true") + item(2, "Old", "false") +
                                item(3, "Zed", "true")));
    flags().registerFlag("A", "Title A", "", "", true);
    flags().registerFlag("Hidden", "Title H", "", "", false);
    flags().read();

    // A flag that is not offered is switched in memory but never stored, and its
    // stored entry goes.
    flags().setFlag("Hidden", true, true);
    EXPECT_TRUE(flags().isValid("Hidden"));
    // The remaining items are numbered anew without a gap: Old moves from 2 to 1 and Zed from 3 to
    // 2. This matters because reading fails at a missing index.
    EXPECT_EQ(readFile(m_file), flagsFile(item(0, "A", "true") + item(1, "Old", "false") + item(2, "Zed", "true")));

    // Switching off with storing removes the identifier; the other entries stay.
    flags().setFlag("A", false, true);
    EXPECT_FALSE(flags().isValid("A"));
    // A is removed, not stored as "false". Old keeps its "false" since it is not a registered
    // flag.
    EXPECT_EQ(readFile(m_file), flagsFile(item(0, "Old", "false") + item(1, "Zed", "true")));
}

TEST_F(FeatureFlagsTest, UpdateXmlFileStoresEveryOfferedFlagThatIsOn)
{
    flags().registerFlag("On", "", "", "", true);
    flags().registerFlag("Off", "", "", "", true);
    flags().registerFlag("HiddenOn", "", "", "", false);
    flags().setFlag("On", true, false);
    flags().setFlag("HiddenOn", true, false);
    // Switching without storing has not created the file, so what is read below was written by
    // updateXMLFile alone.
    EXPECT_FALSE(QFile::exists(m_file));

    flags().updateXMLFile();
    EXPECT_EQ(readFile(m_file), flagsFile(item(0, "On", "true")));
}

TEST_F(FeatureFlagsTest, AStoredFlagCanBeSwitchedOffForThisProcess)
{
    const QByteArray stored = flagsFile(item(0, "A", "true") + item(1, "Unregistered", "true"));
    writeFile(m_file, stored);
    flags().registerFlag("A", "Title A", "", "", true);
    ASSERT_TRUE(flags().isValid("A"));

    // With false as the last argument the switch stays in memory and the file still says "true".
    flags().setFlag("A", false, false);
    EXPECT_FALSE(flags().isValid("A"));
    EXPECT_FALSE(registered("A").value);
    EXPECT_FALSE(flags().isValid("A")) << "listing the flags must not bring the stored value back";
    // Even after the file is read again, the switch made in this process wins over the stored
    // value.
    flags().readAgain();
    EXPECT_FALSE(flags().isValid("A"));
    EXPECT_EQ(readFile(m_file), stored);

    // Switched on again, and an unregistered identifier keeps its stored value.
    flags().setFlag("A", true, false);
    EXPECT_TRUE(flags().isValid("A"));
    // The identifier is not registered, so this switch has no effect and the stored "true" still
    // counts.
    flags().setFlag("Unregistered", false, false);
    EXPECT_TRUE(flags().isValid("Unregistered"));

    // Without a switch in this process the stored value counts again.
    flags().unregisterFlag("A");
    flags().registerFlag("A", "Title A", "", "", true);
    EXPECT_TRUE(flags().isValid("A"));
}

TEST_F(FeatureFlagsTest, ClearingForgetsStoredValuesButNotTheFile)
{
    writeFile(m_file, flagsFile(item(0, "A", "true")));
    flags().registerFlag("A", "Title A", "", "", true);
    ASSERT_TRUE(flags().isValid("A"));
    // Drops the values read from the file but does not cause another read, so A is off although
    // the file still holds "true".
    flags().clearXMLFlags();
    EXPECT_FALSE(flags().isValid("A"));
    EXPECT_TRUE(flags().isFlagRegistered("A"));
    flags().clearRegistry();
    EXPECT_FALSE(flags().isFlagRegistered("A"));
    flags().readAgain();
    EXPECT_TRUE(flags().isValid("A"));
}

TEST(FeatureFlagsWithoutApplication, AnswersFromMemoryUntilTheApplicationExists)
{
    const QString bin = TestSupport::makeTempFolder() + QStringLiteral("/bin");
    QDir().mkpath(bin);
    resetRegistry(bin);
    // The case needs a process without an application, which is why this test does not use the
    // fixture.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    FeatureFlags& flags = FeatureFlags::instance();
    // Built by hand, because getStoragePath returns an empty path as long as there is no
    // application.
    const QString file = bin + QStringLiteral("/Users/flags/FeatureFlags.xml");
    writeFile(file, flagsFile(item(0, "Stored", "true")));

    EXPECT_FALSE(flags.canBeEvaluated());
    EXPECT_EQ(flags.getStoragePath(), QString());
    flags.registerFlag("A", "Title A", "", "", true);
    // Storing is asked for, but only the switch in memory takes effect; the file is compared
    // further down.
    flags.setFlag("A", true, true);
    // Asks twice, so that neither the first nor a repeated question prints anything.
    for (int call = 0; call < 2; ++call)
    {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(flags.isValid("Stored"));
        EXPECT_TRUE(flags.isValid("A"));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing is printed without the application";
    }
    EXPECT_EQ(readFile(file), flagsFile(item(0, "Stored", "true"))) << "nothing is stored without the application";

    {
        const auto app = makeTestApplication();
        RTE::Locations::forceUserName(QStringLiteral("flags"));
        // No readAgain is needed: the questions asked without an application did not count as a
        // finished read.
        EXPECT_TRUE(flags.isValid("Stored"));
        EXPECT_EQ(flags.getStoragePath(), file);
    }
    resetRegistry(QString());
}
