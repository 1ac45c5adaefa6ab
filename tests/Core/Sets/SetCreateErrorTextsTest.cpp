// What a create reports when it meets another account's set it can't read, or a set's folder
// it can't make: the real cause with the system's error number and the file or folder, the
// same for every create, and nothing changed on disk.

#include "StoredMultiSetSupport.h"

#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include "Core/Common/SystemFileError.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/GenericSet.h"
#include "Core/Sets/MultiSet.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cerrno>
#include <functional>

#include <sys/stat.h>

namespace
{
using SetApi::C_SetFactory;
using SetApi::I_Set;

struct Create
{
    const char* name;
    std::function<void(const QString& path)> call;
};

const Create creates[] = {
    {"C_Set::Create", [](const QString& path) { SetApi::C_Set::Create(path, QStringLiteral("N"), I_Set::SET_TYPE_IMAGE); }},
    {"factory CreateOrThrow",
     [](const QString& path) { C_SetFactory::Instance().CreateOrThrow(path, SetApi::SET_TYPE_ID_IMAGE, false); }},
    {"factory CreateMultiSet",
     [](const QString& path) { C_SetFactory::Instance().CreateMultiSet(path, I_Set::SET_TYPE_IMAGE); }},
    {"MultiSet::Create",
     [](const QString& path) { SetApi::MultiSet::Create(path, QStringLiteral("M"), I_Set::SET_TYPE_IMAGE); }},
    {"GenericSet::CreateSet",
     [](const QString& path) { SetApi::GenericSet().CreateSet(path, QStringLiteral("G"), QStringLiteral("Generic")); }},
};

//! "<class> errno=<n> file=<path> <message>" of what the call threw, or "no error".
QByteArray outcomeOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const RTE::SystemFileIOError& error)
    {
        return "SystemFileIOError errno=" + QByteArray::number(error.systemError()) +
               " file=" + QFile::encodeName(error.fileName()) + " " + error.message().toUtf8();
    }
    catch (const RTE::SystemFileWriteError& error)
    {
        return "SystemFileWriteError errno=" + QByteArray::number(error.systemError()) +
               " file=" + QFile::encodeName(error.fileName()) + " " + error.message().toUtf8();
    }
    catch (const std::exception& error)
    {
        return QByteArray("another error: ") + error.what();
    }
    return "no error";
}

//! Every entry below the folder with its size and mode.
QStringList treeOf(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString path = it.next();
        struct stat status = {};
        ::lstat(QFile::encodeName(path).constData(), &status);
        entries << QStringLiteral("%1 %2 %3")
                       .arg(QDir(folder).relativeFilePath(path))
                       .arg(qint64(S_ISDIR(status.st_mode) ? 0 : status.st_size))
                       .arg(status.st_mode, 0, 8);
    }
    entries.sort();
    return entries;
}

// Another account's set (root's, its parameter file readable by root alone) at the name of a
// create: what it owns, which the create would replace, can't be known. Every create says the
// parameter file can't be read, with EACCES, and nothing changes.
TEST(SetCreateErrorTexts, AnUnreadableSetAtTheNameIsReportedAsUnreadable)
{
    if (!TestSupport::runsAsRoot())
        GTEST_SKIP() << "another account's set is made as root and met as the unprivileged account";
    for (const Create& create : creates)
    {
        SCOPED_TRACE(create.name);
        const TestSupport::UnprivilegedFolder folder;
        folder.handOver();
        const QString theirs = folder.path() + QStringLiteral("/Theirs");
        MultiSetTests::writeNativeSet(theirs, 0);
        ASSERT_EQ(::chmod(QFile::encodeName(theirs + ".set").constData(), 0600), 0);
        C_SetFactory::Instance().ClearCache();
        const QStringList before = treeOf(folder.path());
        const QByteArray outcome = TestSupport::runUnprivileged([&] { return outcomeOf([&] { create.call(theirs); }); });
        EXPECT_EQ(outcome.toStdString(), "SystemFileIOError errno=" + std::to_string(EACCES) + " file=" +
                                             theirs.toStdString() + ".set The set file '" + theirs.toStdString() +
                                             ".set' can't be read (Permission denied)");
        EXPECT_EQ(treeOf(folder.path()), before);
    }
}

// A set's folder that can't be made (its parent folder may not be written) is reported by
// every create as that folder, with the system's reason, and nothing is left behind.
TEST(SetCreateErrorTexts, AFolderThatCannotBeMadeIsNamedWithItsReason)
{
    if (!TestSupport::runsAsRoot())
        GTEST_SKIP() << "the refusal is made as the unprivileged account, which needs root to become";
    for (const Create& create : creates)
    {
        SCOPED_TRACE(create.name);
        const TestSupport::UnprivilegedFolder folder;
        ASSERT_TRUE(QDir().mkpath(folder.path() + QStringLiteral("/locked")));
        folder.handOver();
        ASSERT_EQ(::chmod(QFile::encodeName(folder.path() + QStringLiteral("/locked")).constData(), 0555), 0);
        const QString path = folder.path() + QStringLiteral("/locked/new/Set");
        // The set's folder is named: the folder the create was asked to make, with its parents.
        const QString notMade = path;
        const QStringList before = treeOf(folder.path());
        const QByteArray outcome = TestSupport::runUnprivileged([&] { return outcomeOf([&] { create.call(path); }); });
        EXPECT_EQ(outcome.toStdString(), "SystemFileWriteError errno=" + std::to_string(EACCES) +
                                             " file=" + notMade.toStdString() + " A set can't be created at \"" +
                                             path.toStdString() + "\": the folder '" + notMade.toStdString() +
                                             "' can't be made (Permission denied)");
        EXPECT_EQ(treeOf(folder.path()), before);
        ::chmod(QFile::encodeName(folder.path() + QStringLiteral("/locked")).constData(), 0755);
    }
}
} // namespace
