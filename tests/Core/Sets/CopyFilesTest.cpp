/*
 * Copies small folders with the set utilities and with the copier class, then compares the file
 * tree and the contents of the target. Each fixture test fills its own temporary source through
 * put() and lists the result with tree(), which also shows hidden files and so exposes leftovers.
 * The progress test drives one copier through repeated rounds of SetParameters, Start,
 * WaitUntilFinished and GetProgress. The last test needs no files and calls the worker's helper
 * directly, to check its result flag and its finished signal.
 */
#include "Core/Sets/C_CopyFiles.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/CopyFilesDetail.h"
#include "Core/Sets/SetFileTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace
{
using SetApi::C_CopyFiles;
using SetTest::readBytes;
using SetTest::writeBytes;

// GoogleTest creates a new fixture object for each test, so no test sees files put there by
// another.
class CopyFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_source = TestSupport::makeTempFolder();
        m_target = TestSupport::makeTempFolder();
    }

    // The assertions leave only this helper when they fail; the calling test records the failure
    // and goes on.
    void put(const QString& name, const QByteArray& bytes)
    {
        const QString file = m_source + u'/' + name;
        // Creates the folders of a nested name first, such as sub.d for sub.d/c.im7. An existing
        // folder counts as success.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        ASSERT_TRUE(writeBytes(file, bytes));
    }

    // Every file below the folder, hidden ones included, as relative paths.
    static QStringList tree(const QString& folder)
    {
        // Only files are added, so an empty folder leaves no trace in the list.
        QStringList result;
        const QDir root(folder);
        for (const QFileInfo& entry :
             root.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        {
            // The recursion returns paths relative to the inner folder, so each gets the folder
            // name in front: c.im7 becomes sub.d/c.im7.
            if (entry.isDir())
                for (const QString& inner : tree(entry.filePath()))
                    result << entry.fileName() + u'/' + inner;
            else
                result << entry.fileName();
        }
        return result;
    }

    QString m_source;
    QString m_target;
};

// The dot rule applies to folders too: x.im7 has a dot but is left out because its folder nodotdir
// has none.
TEST_F(CopyFiles, FilterSelectsFilesAndFoldersWithADot)
{
    put(QStringLiteral("a.im7"), "aaa");
    put(QStringLiteral("b.txt"), "bb");
    put(QStringLiteral("nodot"), "n");
    put(QStringLiteral("sub.d/c.im7"), "c");
    put(QStringLiteral("nodotdir/x.im7"), "x");
    EXPECT_TRUE(SetApi::C_SetUtilities::CopyFiles(m_source, m_target, true));
    EXPECT_EQ(tree(m_target),
              (QStringList{QStringLiteral("a.im7"), QStringLiteral("b.txt"), QStringLiteral("sub.d/c.im7")}));
    EXPECT_EQ(readBytes(m_target + QStringLiteral("/a.im7")), "aaa");
    EXPECT_EQ(readBytes(m_target + QStringLiteral("/sub.d/c.im7")), "c");

    // Without recursion sub.d is skipped as well, although its name passes the filter.
    const QString flat = TestSupport::makeTempFolder();
    EXPECT_TRUE(SetApi::C_SetUtilities::CopyFiles(m_source, flat, false));
    EXPECT_EQ(tree(flat), (QStringList{QStringLiteral("a.im7"), QStringLiteral("b.txt")}));
}

TEST_F(CopyFiles, MissingFoldersGiveFalse)
{
    put(QStringLiteral("a.im7"), "a");
    EXPECT_FALSE(SetApi::C_SetUtilities::CopyFiles(m_source + QStringLiteral("/missing"), m_target, true));
    EXPECT_FALSE(SetApi::C_SetUtilities::CopyFiles(m_source, m_target + QStringLiteral("/missing"), true));
    // Covers both calls: a file copied into a newly made target would be listed as missing/a.im7.
    EXPECT_TRUE(tree(m_target).isEmpty());
}

TEST_F(CopyFiles, ReplacesAnExistingFileWithAWritableCopy)
{
    put(QStringLiteral("a.im7"), "new content");
    const QString target = m_target + QStringLiteral("/a.im7");
    ASSERT_TRUE(writeBytes(target, "old"));
    // The old target is read-only, which must neither block the replacement nor carry over to the
    // new file.
    QFile(target).setPermissions(QFileDevice::ReadOwner);
    EXPECT_TRUE(SetApi::C_SetUtilities::CopyFiles(m_source, m_target, false));
    EXPECT_EQ(readBytes(target), "new content");
    EXPECT_TRUE(QFile(target).permissions() & QFileDevice::WriteOwner);
    EXPECT_EQ(tree(m_target), QStringList{QStringLiteral("a.im7")}) << "no temporary file left";
}

// The source of 8192 bytes is larger than the limit of 1024, so the copy breaks off after it has
// begun.
TEST_F(CopyFiles, AFailedCopyKeepsTheExistingTarget)
{
    put(QStringLiteral("a.im7"), QByteArray(8192, 'n'));
    const QString target = m_target + QStringLiteral("/a.im7");
    ASSERT_TRUE(writeBytes(target, "old"));

    // The file-size limit stops the copy after 1 KiB.
    bool copied = true;
    {
        // Kept in a block of its own so that the limit object is gone before the results are
        // examined.
        const SetTest::FileSizeLimit limit(1024);
        // Without an active limit the copy would succeed and the test would prove nothing.
        ASSERT_TRUE(limit.active());
        copied = SetApi::C_SetUtilities::CopyFiles(m_source, m_target, false);
    }

    EXPECT_FALSE(copied);
    EXPECT_EQ(readBytes(target), "old");
    EXPECT_EQ(tree(m_target), QStringList{QStringLiteral("a.im7")}) << "no temporary file left";
}

// Source and target are the same files here, so opening a target for writing before its source was
// read would lose the content.
TEST_F(CopyFiles, AFolderCopiedOntoItselfKeepsItsFiles)
{
    put(QStringLiteral("a.im7"), "aaa");
    put(QStringLiteral("sub.d/c.im7"), "ccc");
    EXPECT_TRUE(SetApi::C_SetUtilities::CopyFiles(m_source, m_source, true));
    EXPECT_EQ(tree(m_source), (QStringList{QStringLiteral("a.im7"), QStringLiteral("sub.d/c.im7")}));
    EXPECT_EQ(readBytes(m_source + QStringLiteral("/a.im7")), "aaa");
    EXPECT_EQ(readBytes(m_source + QStringLiteral("/sub.d/c.im7")), "ccc");
}

TEST_F(CopyFiles, ProgressCountsFilesAndBytesAndTheCopierIsReusable)
{
    put(QStringLiteral("one.im7"), QByteArray(10, '1'));
    put(QStringLiteral("two.im7"), QByteArray(20, '2'));
    put(QStringLiteral("three.im7"), QByteArray(30, '3'));
    const QStringList sources{m_source + QStringLiteral("/one.im7"), m_source + QStringLiteral("/two.im7"),
                              m_source + QStringLiteral("/three.im7")};

    C_CopyFiles copier;
    // The start values are all wrong on purpose, so the checks pass only if GetProgress writes
    // each one.
    int filesToCopy = -1, filesCopied = -1;
    unsigned long bytesToCopy = 1, bytesCopied = 1;
    QString current = QStringLiteral("x");
    // The second round uses the same copier with a new target. Its figures must again be 3 files
    // and 60 bytes, not the running totals 6 and 120.
    for (const QString& target : {m_target, TestSupport::makeTempFolder()})
    {
        copier.SetParameters(m_source, QStringLiteral("*.*"), target, false, true);
        // False means not finished. In the second round this also shows that SetParameters clears
        // the finished state of the first.
        EXPECT_FALSE(copier.GetProgress(filesToCopy, filesCopied, bytesToCopy, bytesCopied, current));
        copier.Start();
        EXPECT_TRUE(copier.WaitUntilFinished());
        EXPECT_TRUE(copier.GetProgress(filesToCopy, filesCopied, bytesToCopy, bytesCopied, current));
        EXPECT_EQ(filesToCopy, 3);
        EXPECT_EQ(filesCopied, 3);
        EXPECT_EQ(bytesToCopy, 60u);
        EXPECT_EQ(bytesCopied, 60u);
        // The last file handled may be any of the three, as the test assumes no copying order.
        EXPECT_TRUE(sources.contains(current)) << current.toStdString();
        EXPECT_EQ(tree(target).size(), 3);
    }

    // Without progress tracking the figures stay zero.
    const QString quiet = TestSupport::makeTempFolder();
    // With the last argument false the files are still copied and the end is still reported; only
    // the figures and the current name stay empty.
    copier.SetParameters(m_source, QStringLiteral("*.*"), quiet, false, false);
    copier.Start();
    EXPECT_TRUE(copier.WaitUntilFinished());
    EXPECT_TRUE(copier.GetProgress(filesToCopy, filesCopied, bytesToCopy, bytesCopied, current));
    EXPECT_EQ(filesToCopy + filesCopied, 0);
    EXPECT_EQ(bytesToCopy + bytesCopied, 0u);
    EXPECT_TRUE(current.isEmpty());
    EXPECT_EQ(tree(quiet).size(), 3);
}

// The exception must reach the caller, but only after the result is set to false and the condition
// is signaled. A thread waiting on the condition would otherwise never wake.
TEST(CopyFilesWorker, AnExceptionEndsTheCopyWithFalseAndSignalsFinished)
{
    bool result = true;
    RTE::Condition finished;
    EXPECT_THROW(SetApi::Detail::runAndSignal(result, finished, []() -> bool { throw std::runtime_error("gone"); }),
                 std::runtime_error);
    EXPECT_FALSE(result);
    EXPECT_TRUE(finished.IsSignaled());

    // Needs a fresh condition, since the first is already signaled and would hide a missing
    // signal.
    RTE::Condition again;
    SetApi::Detail::runAndSignal(result, again, [] { return true; });
    EXPECT_TRUE(result);
    EXPECT_TRUE(again.IsSignaled());
}
} // namespace
