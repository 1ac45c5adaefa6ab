// The trash can's put of a set that the calling account cannot read or move (another
// account's set, in a folder every account may add to): put gives false, and the reason goes
// to the set logger as for the trash can's other refusals, naming the set and the system's
// text of the error, so that the caller can tell why; the set and the folders around it
// stay byte for byte as they were.

#include "FolderTree.h"
#include "KillTableSupport.h"

#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetTrashCan.h"

#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using SetApi::SetTrashCan;
using SetTest::folderTree;
using SetTest::Tree;

namespace
{
struct UnreadableCase
{
    const char* label;
    //! The folder below the shared folder that holds the set ("" for the shared folder).
    const char* folder;
    mode_t folderMode;
    mode_t setFolderMode;
    mode_t parametersMode;
    //! The system's error that keeps the set where it is.
    int error;
};

// Every way the set (owned by root) is kept from the account "nobody": its folder, its
// parameter file or both unreadable, its folder not searchable, the folder that holds it
// closed or read-only to the account; and a set the account may read in the shared folder
// (sticky), which the system keeps the account from moving.
const UnreadableCase unreadableCases[] = {
    {"folder and parameter file unreadable", "", 0, 0700, 0600, EACCES},
    {"parameter file unreadable", "", 0, 0755, 0600, EACCES},
    {"folder unreadable", "", 0, 0700, 0644, EACCES},
    {"folder not searchable", "", 0, 0744, 0644, EACCES},
    {"in a folder the account can't enter", "closed", 0700, 0755, 0644, EACCES},
    {"in a folder the account can't change", "fixed", 0755, 0700, 0600, EACCES},
    {"readable, in a sticky folder", "", 0, 0755, 0644, EPERM},
};

class SetTrashCanUnreadable : public ::testing::TestWithParam<UnreadableCase>
{
};

TEST_P(SetTrashCanUnreadable, PutGivesFalseAndLogsWhyNamingTheSet)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to drop to an unprivileged account";
    if (::getpwnam("nobody") == nullptr)
        GTEST_SKIP() << "no unprivileged account to drop to";
    const UnreadableCase& row = GetParam();
    const QString base = TestSupport::makeTempFolder();
    const QString shared = base + QStringLiteral("/shared");
    const QString trash = shared + QStringLiteral("/Trash");
    ASSERT_TRUE(QDir().mkpath(trash));
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    for (const QString& folder : {QFileInfo(base).absolutePath(), base})
        ASSERT_TRUE(QFile::setPermissions(folder, open));
    for (const QString& folder : {shared, trash})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
    const QString holder = *row.folder ? shared + QLatin1Char('/') + QLatin1String(row.folder) : shared;
    const QString set = holder + QStringLiteral("/Locked");
    KillTable::makeSet(set, "locked");
    ASSERT_EQ(::chmod(QFile::encodeName(set).constData(), row.setFolderMode), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(set + QStringLiteral(".set")).constData(), row.parametersMode), 0);
    if (*row.folder)
    {
        ASSERT_EQ(::chmod(QFile::encodeName(holder).constData(), row.folderMode), 0);
    }
    const Tree before = folderTree(shared);

    // The child reports put's result, then every entry the set logger got.
    QByteArray reply;
    try
    {
        reply = TestSupport::runUnprivileged([&] {
            QStringList logged;
            SetApi::SetLogger::instance().setHandler(
                [&logged](const QString&, const QString& entry) { logged.append(entry); });
            SetTrashCan trashCan(trash, QString(), false, false);
            const bool put = trashCan.put(set);
            SetApi::SetLogger::instance().setHandler({});
            return QByteArray(put ? "true" : "false") + '\n' + logged.join(QLatin1Char('\n')).toUtf8();
        });
    }
    catch (const std::exception& error)
    {
        FAIL() << error.what();
    }
    const QString answer = QString::fromUtf8(reply);
    const QString result = answer.section(QLatin1Char('\n'), 0, 0);
    const QString log = answer.section(QLatin1Char('\n'), 1);
    EXPECT_EQ(result, QStringLiteral("false")) << row.label;
    EXPECT_TRUE(log.contains(set)) << row.label << ": the log does not name the set:\n" << log.toStdString();
    EXPECT_TRUE(log.contains(QString::fromLocal8Bit(std::strerror(row.error))))
        << row.label << ": the log does not say why:\n"
        << log.toStdString();
    // Nothing moved, nothing made or left behind (no lock, no record, no journal).
    EXPECT_TREE(before, folderTree(shared));
}

INSTANTIATE_TEST_SUITE_P(Rows, SetTrashCanUnreadable, ::testing::ValuesIn(unreadableCases),
                         [](const ::testing::TestParamInfo<UnreadableCase>& info) {
                             std::string name;
                             for (const char* c = info.param.label; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });
} // namespace
