// Copying sets file by file: what arrives, in which order the callback hears of it, and
// that a copy that fails or is stopped leaves nothing of its own behind.

#include "Core/Sets/SetCopier.h"

#include "Core/Common/Exception.h"

#include "FolderTree.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <map>

namespace
{
using SetTest::folderTree;
using SetTest::subTree;
using SetTest::Tree;

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

class SetCopierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set A: A.set beside A with two buffer files and a hidden file.
        writeFile(path("A.set"), "SetTitle=A\n");
        writeFile(path("A/1.im7"), QByteArray(3000, 'a'));
        writeFile(path("A/2.im7"), QByteArray(70, 'b'));
        writeFile(path("A/.info"), "hidden");
    }

    QString path(const QString& relative) const { return m_root + QLatin1Char('/') + relative; }

    SetApi::SetCopier recording()
    {
        return SetApi::SetCopier([this](const QString& file) {
            m_calls.push_back(file);
            return file != m_stopAt;
        });
    }

    QString m_root = TestSupport::makeTempFolder();
    QStringList m_calls;
    QString m_stopAt;
};
} // namespace

TEST_F(SetCopierTest, CopiesEveryFileAndTellsTheCallbackFirst)
{
    SetApi::SetCopier copier = recording();
    EXPECT_TRUE(copier.Copy({path("A")}, {path("T")}));
    EXPECT_EQ(copier.GetTargetSets(), QList<QString>{path("T")});
    EXPECT_EQ(m_calls, (QStringList{path("A.set"), path("A/.info"), path("A/1.im7"), path("A/2.im7")}));

    Tree expected = folderTree(path("A"));
    EXPECT_EQ(folderTree(path("T")), expected);
    QFile setFile(path("T.set"));
    ASSERT_TRUE(setFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(setFile.readAll(), QByteArray("SetTitle=A\n"));
}

TEST_F(SetCopierTest, CopiesSubSetsAfterTheFilesOfTheirMultiSet)
{
    writeFile(path("M.set"), "multi");
    writeFile(path("M/list.xml"), "<list/>");
    writeFile(path("M/S1.set"), "s1");
    writeFile(path("M/S1/B00001.im7"), "one");
    writeFile(path("M/S2.set"), "s2");
    writeFile(path("M/S2/B00001.im7"), "two");
    SetApi::SetCopier copier = recording();
    EXPECT_TRUE(copier.CopySet(path("M"), path("N")));
    EXPECT_EQ(m_calls, (QStringList{path("M.set"), path("M/list.xml"), path("M/S1.set"), path("M/S1/B00001.im7"),
                                    path("M/S2.set"), path("M/S2/B00001.im7")}));
    EXPECT_EQ(folderTree(path("N")), folderTree(path("M")));
    EXPECT_TRUE(QFileInfo(path("N.set")).isFile());
}

TEST_F(SetCopierTest, AStopOrAFailureRemovesWhatTheCopyMade)
{
    struct Case
    {
        const char* what;
        std::function<void()> prepare;
        QString stopAt;
    };
    const Case cases[] = {
        {"stopped at the second file", [] {}, path("A/2.im7")},
        {"stopped at the set file", [] {}, path("A.set")},
        {"a plain sub folder", [this] { writeFile(path("A/extra/x.txt"), "x"); }, QString()},
        {"a sub set that is stopped",
         [this] {
             writeFile(path("A/Sub.set"), "sub");
             writeFile(path("A/Sub/B00001.im7"), "s");
         },
         path("A/Sub/B00001.im7")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetUp();
        c.prepare();
        m_stopAt = c.stopAt;
        const Tree source = folderTree(m_root);
        SetApi::SetCopier copier = recording();
        EXPECT_FALSE(copier.Copy({path("A")}, {path("Deep/Er/T")}));
        EXPECT_EQ(copier.GetTargetSets(), QList<QString>{path("Deep/Er/T")});
        // Nothing of the copy is left, not even the folders it made on the way.
        EXPECT_EQ(folderTree(m_root), source);
        QDir(path("A/extra")).removeRecursively();
        QDir(path("A/Sub")).removeRecursively();
        QFile::remove(path("A/Sub.set"));
    }
}

TEST_F(SetCopierTest, AFullDiskLeavesNoPartOfTheCopy)
{
    // A/1.im7 (3000 bytes) cannot be written whole under a 1000-byte file-size limit; the
    // set file and the smaller files before it were copied already.
    const Tree source = folderTree(m_root);
    SetApi::SetCopier copier = recording();
    {
        const TestSupport::FileSizeLimit limit(1000);
        EXPECT_FALSE(copier.Copy({path("A")}, {path("T")}));
    }
    EXPECT_EQ(folderTree(m_root), source);
}

TEST_F(SetCopierTest, KeepsWhatWasAtTheTargetBefore)
{
    // A target folder with a file of the same name as a source file: the copy fails and
    // takes away only what it made.
    writeFile(path("T/2.im7"), "older");
    writeFile(path("T/keep.txt"), "keep");
    const Tree before = folderTree(path("T"));
    SetApi::SetCopier copier(nullptr);
    EXPECT_FALSE(copier.CopySet(path("A"), path("T")));
    EXPECT_EQ(folderTree(path("T")), before);
    EXPECT_FALSE(QFileInfo::exists(path("T.set")));

    // An existing set file at the target.
    writeFile(path("U.set"), "theirs");
    EXPECT_FALSE(copier.CopySet(path("A"), path("U")));
    EXPECT_FALSE(QFileInfo::exists(path("U")));
    QFile other(path("U.set"));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("theirs"));
}

TEST_F(SetCopierTest, RefusesOrSkipsWhatWouldLoop)
{
    SetApi::SetCopier copier(nullptr);
    const Tree before = folderTree(m_root);
    EXPECT_FALSE(copier.CopySet(path("A"), path("A/Inner")));
    EXPECT_FALSE(copier.CopySet(path("A"), path("A/x/y")));
    EXPECT_EQ(folderTree(m_root), before);

    // A folder link back to the set is passed over.
    ASSERT_TRUE(QFile::link(path("A"), path("A/loop")));
    EXPECT_TRUE(copier.CopySet(path("A"), path("B")));
    EXPECT_FALSE(QFileInfo::exists(path("B/loop")));
    EXPECT_EQ(folderTree(path("B")).size(), 3u);
}

TEST_F(SetCopierTest, PathsAndNames)
{
    SetApi::SetCopier copier(nullptr);
    // Equal apart from letter case: nothing to do.
    EXPECT_TRUE(copier.CopySet(path("A"), path("a")));
    EXPECT_FALSE(QFileInfo::exists(path("a")));
    // Not a set, or no path.
    EXPECT_FALSE(copier.CopySet(path("Missing"), path("X")));
    EXPECT_FALSE(copier.CopySet(QString(), path("X")));
    EXPECT_FALSE(copier.CopySet(path("A"), QString()));
    EXPECT_FALSE(QFileInfo::exists(path("X")));

    // A ".set" ending names the set.
    EXPECT_TRUE(copier.CopySet(path("A.set"), path("C.set")));
    EXPECT_EQ(folderTree(path("C")), folderTree(path("A")));
    EXPECT_TRUE(QFileInfo(path("C.set")).isFile());
    EXPECT_FALSE(QFileInfo::exists(path("C.set.set")));

    // A taken target name gives a free variant.
    EXPECT_TRUE(copier.Copy({path("A"), path("A")}, {path("C"), path("C")}));
    EXPECT_EQ(copier.GetTargetSets(), (QList<QString>{path("C_01"), path("C_02")}));
    EXPECT_EQ(folderTree(path("C_02")), folderTree(path("A")));

    // Two empty lists succeed.
    EXPECT_TRUE(copier.Copy({}, {}));
    EXPECT_TRUE(copier.GetTargetSets().isEmpty());
}

TEST_F(SetCopierTest, StopsAtTheFirstFailedPairAndRefusesUnequalLists)
{
    SetApi::SetCopier copier(nullptr);
    EXPECT_FALSE(copier.Copy({path("Missing"), path("A")}, {path("X"), path("Y")}));
    EXPECT_EQ(copier.GetTargetSets(), QList<QString>{path("X")});
    EXPECT_FALSE(QFileInfo::exists(path("Y")));

    try
    {
        copier.Copy({path("A"), path("A")}, {path("P"), path("Q"), path("R")});
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const RTE::InvalidArgumentError& error)
    {
        EXPECT_TRUE(error.message().isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(path("P")));
    EXPECT_EQ(copier.GetTargetSets(), QList<QString>{path("X")});
}
