/*
 * Checks how a NameWithWildcardEditModel turns a destination folder, a prefix and optional date
 * and time suffixes into a folder path that is still free. The fixture hands each test a new
 * temporary folder and a model that starts without a destination, so a test sets the destination
 * before it asks for a name. The fixture also counts the change signals, and the expected totals
 * therefore depend on how many setters ran before. The last test moves the choices through a
 * settings document into a second model.
 */
#include "Core/Common/Exception.h"
#include "Core/Common/FileTestHelpers.h"
#include "Core/Common/NameWithWildcardEditModel.h"
#include "Core/Common/SettingsDocument.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

using RTE::NameWithWildcardEditModel;
using TestSupport::thrownMessage;

namespace
{
class StorageName : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_destination = TestSupport::makeTempFolder();
        // Using m_receiver as the context ties the connection to its lifetime. It is declared
        // after m_model and so destroyed first, which ends the connection before the model goes
        // away.
        QObject::connect(&m_model, &NameWithWildcardEditModel::StorageNameChanged, &m_receiver,
                         [this] { ++m_changes; });
    }
    QString under(const QString& name) const { return m_destination + QLatin1Char('/') + name; }

    QString m_destination;
    NameWithWildcardEditModel m_model{QStringLiteral("Run"), QString()};
    QObject m_receiver;
    int m_changes = 0;
};

TEST_F(StorageName, ComposesPrefixDateAndTimeFromOneMoment)
{
    m_model.SetDestinationPath(m_destination);
    EXPECT_EQ(m_changes, 0) << "the destination is no part of the name";
    // The suffix holds whole seconds only. A name made at 10:00:00.7 reads back as 10:00:00, which
    // would lie before an unshifted start time.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    EXPECT_EQ(m_model.CreateStorageName(), under(QStringLiteral("Run_") + RTE::GetDateAsString()));

    m_model.SetUseTimeSuffix(true);
    const QString both = m_model.CreateStorageName();
    ASSERT_TRUE(both.startsWith(under(QStringLiteral("Run_")))) << both.toStdString();
    const QDateTime stamp =
        QDateTime::fromString(both.mid(under(QStringLiteral("Run_")).size()), QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    ASSERT_TRUE(stamp.isValid()) << both.toStdString();
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, QDateTime::currentDateTime());

    m_model.SetUseDateSuffix(false);
    // The slash before the prefix and the end anchor leave no room for a date, so this fails if
    // the date suffix survives being switched off.
    EXPECT_TRUE(m_model.CreateStorageName().contains(QRegularExpression(QStringLiteral("/Run_\\d\\d-\\d\\d-\\d\\d$"))));
    m_model.SetUseTimeSuffix(false);
    EXPECT_EQ(m_model.CreateStorageName(), under(QStringLiteral("Run")));
    // Three suffix setters have run by now: time on, date off, time off. Composing a name does not
    // signal.
    EXPECT_EQ(m_changes, 3);
    EXPECT_FALSE(QFileInfo::exists(under(QStringLiteral("Run")))) << "nothing is created";

    QString name = QStringLiteral("x");
    // With both suffixes off, these helpers must leave the text they edit in place untouched,
    // without even a separator.
    m_model.AddDateIfSet(name);
    m_model.AddTimeIfSet(name);
    EXPECT_EQ(name, QStringLiteral("x"));
}

TEST_F(StorageName, TakenFoldersGetACounter)
{
    m_model.SetDestinationPath(m_destination);
    m_model.SetUseDateSuffix(false);
    QDir().mkpath(under(QStringLiteral("Run")));
    QDir().mkpath(under(QStringLiteral("Run_1")));
    EXPECT_EQ(m_model.CreateStorageName(), under(QStringLiteral("Run_2")));
    // Only folders count as taken. "Run" and "Run_1" are folders, so the counter reaches 2 and
    // stays there although a file of that name now exists.
    FileTest::writeFile(under(QStringLiteral("Run_2")), "a file does not take the name");
    EXPECT_EQ(m_model.CreateStorageName(), under(QStringLiteral("Run_2")));

    // An empty prefix without suffixes names the destination itself, then its "_1".
    m_model.SetDefaultStorageNamePrefix(QString());
    EXPECT_EQ(m_model.CreateStorageName(), under(QStringLiteral("_1")));
    m_model.SetUseDateSuffix(true);
    // The underscore belongs to the suffix, so it is written even when no prefix stands before it.
    EXPECT_EQ(m_model.CreateStorageName(), under(QStringLiteral("_") + RTE::GetDateAsString()));
}

TEST_F(StorageName, CustomPrefixIsTrimmedUserText)
{
    m_model.SetDestinationPath(m_destination);
    m_model.SetUseDateSuffix(false);
    m_model.SetCustomStorageNamePrefix(QStringLiteral("  Mine \t"));
    EXPECT_EQ(m_model.GetCustomStorageNamePrefix(), QStringLiteral("Mine"));
    EXPECT_TRUE(m_model.GetIsCustomStorageNameUsed());
    EXPECT_EQ(m_model.CreateStorageName(), under(QStringLiteral("Mine")));
    // Blank text trims to nothing, which also switches the custom name off, and the default prefix
    // "Run" applies again.
    m_model.SetCustomStorageNamePrefix(QStringLiteral("   "));
    EXPECT_EQ(m_model.GetCustomStorageNamePrefix(), QString());
    EXPECT_FALSE(m_model.GetIsCustomStorageNameUsed());
    EXPECT_EQ(m_model.GetCurrentStorageNamePrefix(), QStringLiteral("Run"));
    m_model.SetCustomStorageNamePrefix(QStringLiteral("   "));
    EXPECT_EQ(m_changes, 4) << "every setter call signals, also without a change";

    // A prefix that would leave the destination is refused, whichever way it came.
    for (const QString& hostile : {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral(".."),
                                   QStringLiteral("/abs"), QStringLiteral("a\\b"), QStringLiteral(".hidden")})
    {
        // The setter accepts such text without complaint; the check happens when the name is
        // composed.
        m_model.SetCustomStorageNamePrefix(hostile);
        EXPECT_THROW(m_model.CreateStorageName(), RTE::VerificationFailed) << hostile.toStdString();
        // This model still has its date suffix on, so a prefix such as ".." must be refused even
        // though the full name would be longer.
        NameWithWildcardEditModel byDefault(hostile, m_destination);
        EXPECT_THROW(byDefault.CreateStorageName(), RTE::VerificationFailed) << hostile.toStdString();
    }
    // The custom prefix is still ".hidden" from the loop. Getting this message shows that the
    // destination is checked before the prefix.
    m_model.SetDestinationPath(QString());
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { m_model.CreateStorageName(); }),
              QStringLiteral("Destination path name has to be set"));
}

TEST_F(StorageName, ChoicesGoToSettingsAndBackWithoutSignal)
{
    m_model.SetCustomStorageNamePrefix(QStringLiteral("Mine"));
    m_model.SetUseTimeSuffix(true);
    Storage::SettingsStringBasedDocument node;
    m_model.SerializeTo(node);
    // Comparing the full text pins the key names and value types that DeserializeFrom looks up, so
    // renaming a key breaks settings already stored.
    EXPECT_EQ(node.GetContent(), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n"
                                                "\t<CustomStorageNamePrefix class=\"string\" value=\"Mine\" />\n"
                                                "\t<UseCustomStorageName class=\"bool\" value=\"true\" />\n"
                                                "\t<UseStorageDate class=\"bool\" value=\"true\" />\n"
                                                "\t<UseStorageTime class=\"bool\" value=\"true\" />\n"
                                                "</root>"));

    NameWithWildcardEditModel other(QStringLiteral("Default"), m_destination);
    int otherChanges = 0;
    QObject::connect(&other, &NameWithWildcardEditModel::StorageNameChanged, &m_receiver, [&] { ++otherChanges; });
    other.DeserializeFrom(node);
    EXPECT_EQ(other.GetCurrentStorageNamePrefix(), QStringLiteral("Mine"));
    EXPECT_TRUE(other.UseTimeSuffix());
    EXPECT_EQ(otherChanges, 0);

    // Missing keys: the default prefix becomes the custom one; a stored flag is taken as it is.
    Storage::SettingsStringBasedDocument partial;
    partial.Set(QStringLiteral("UseCustomStorageName"), true);
    partial.Set(QStringLiteral("CustomStorageNamePrefix"), QStringLiteral(" spaced "));
    // An empty document resets earlier choices instead of keeping them: "Mine" and the time
    // suffix, both loaded above, are gone afterwards.
    other.DeserializeFrom(Storage::SettingsStringBasedDocument());
    EXPECT_EQ(other.GetCustomStorageNamePrefix(), QStringLiteral("Default"));
    EXPECT_FALSE(other.GetIsCustomStorageNameUsed());
    EXPECT_TRUE(other.UseDateSuffix());
    EXPECT_FALSE(other.UseTimeSuffix());
    other.DeserializeFrom(partial);
    // Loading does not trim, unlike SetCustomStorageNamePrefix, so the stored blanks survive.
    EXPECT_EQ(other.GetCurrentStorageNamePrefix(), QStringLiteral(" spaced "));
    partial.Set(QStringLiteral("CustomStorageNamePrefix"), QString());
    other.DeserializeFrom(partial);
    // The setter derives the flag from the text, but loading trusts the stored flag. A custom name
    // can therefore be in use while its prefix is empty.
    EXPECT_TRUE(other.GetIsCustomStorageNameUsed());
    EXPECT_EQ(other.GetCurrentStorageNamePrefix(), QString());
}
} // namespace
