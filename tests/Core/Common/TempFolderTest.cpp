/*
 * Checks the folders that TempFolder creates below a base and removes again when the object is
 * destroyed. Most tests end an object's life at a chosen point, by a block or by resetting a
 * unique_ptr, and then look on disk for what went and what stayed. Work happens below folders from
 * makeTempFolder, but the current folder and the Locations settings belong to the whole process,
 * so the tests that change them set them again at the end.
 */
#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/Locations.h"
#include "Core/Common/TempFolder.h"

#include "FileTestHelpers.h"
#include "TestApplication.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace
{
using RTE::TempFolder;

void writeFile(const QString& path)
{
    FileTest::writeFile(path, "data");
}

TEST(TempFolder, NamesFollowThePattern)
{
    // The first two groups have fixed widths of 8 and 9 digits. The third may have any length, so
    // its value is checked separately.
    const QRegularExpression pattern(QStringLiteral("^[0-9]{8}_[0-9]{9}_[0-9]+$"));
    for (int i = 0; i < 20; ++i)
    {
        const QString name = TempFolder::getRandomFileName();
        EXPECT_TRUE(pattern.match(name).hasMatch()) << name.toStdString();
        // Section 2 is the text after the second underscore; 2147483647 is 2^31 - 1.
        EXPECT_LE(name.section(QLatin1Char('_'), 2).toULongLong(), 2147483647u);
    }
}

TEST(TempFolder, EachObjectOwnsItsFolder)
{
    // Neither "missing" nor "parents" exists yet, so the constructor has to create the whole
    // chain.
    const QString base = TestSupport::makeTempFolder() + QStringLiteral("/missing/parents");
    auto first = std::make_unique<TempFolder>(base);
    const TempFolder second(base);
    EXPECT_NE(first->GetPath(), second.GetPath());
    EXPECT_TRUE(first->GetPath().startsWith(base + QStringLiteral("/Temp_")));
    ASSERT_TRUE(QFileInfo(first->GetPath()).isDir());
    ASSERT_TRUE(QFileInfo(second.GetPath()).isDir());
    writeFile(first->GetPath() + QStringLiteral("/a"));
    writeFile(second.GetPath() + QStringLiteral("/b"));
    // The path is copied because the object is gone when the disk is checked.
    const QString firstPath = first->GetPath();
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(firstPath));
    EXPECT_TRUE(QFile::exists(second.GetPath() + QStringLiteral("/b")));
}

// Many objects made at once in one base, in the same milliseconds, never share a folder.
TEST(TempFolder, ConcurrentObjectsGetDistinctFolders)
{
    const QString base = TestSupport::makeTempFolder();
    constexpr int threads = 8;
    constexpr int perThread = 40;
    // Sized before the threads start: each worker appends only to its own inner vector, so no lock
    // is needed.
    std::vector<std::vector<std::unique_ptr<TempFolder>>> made(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                made[t].push_back(std::make_unique<TempFolder>(base));
        });
    for (std::thread& worker : workers)
        worker.join();
    std::set<QString> paths;
    for (const auto& list : made)
        for (const auto& folder : list)
            paths.insert(folder->GetPath());
    // The set drops equal paths, so 8 * 40 = 320 entries mean that no path occurred twice. The
    // next check counts the same 320 folders on disk.
    EXPECT_EQ(paths.size(), static_cast<std::size_t>(threads * perThread));
    EXPECT_EQ(QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), threads * perThread);
    made.clear();
    EXPECT_TRUE(QDir(base).isEmpty());
}

TEST(TempFolder, RemovalNeverFollowsLinks)
{
    const QString root = TestSupport::makeTempFolder();
    const QString outside = root + QStringLiteral("/outside");
    QDir().mkpath(outside);
    writeFile(outside + QStringLiteral("/keep"));
    {
        const TempFolder folder(root);
        // The link lies inside the folder when the destructor empties it; following it would
        // delete "keep".
        ASSERT_TRUE(QFile::link(outside, folder.GetPath() + QStringLiteral("/link")));
    }
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/keep")));

    // The folder itself replaced by a link: only the link goes.
    QString path;
    {
        const TempFolder folder(root);
        path = folder.GetPath();
        ASSERT_TRUE(QDir(path).removeRecursively());
        ASSERT_TRUE(QFile::link(outside, path));
    }
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/keep")));
}

// A relative base is fixed to an absolute folder at construction: a later change of the
// current folder does not make the destructor remove another folder.
TEST(TempFolder, RelativeBaseIsFixedAtConstruction)
{
    const QString first = TestSupport::makeTempFolder();
    const QString second = TestSupport::makeTempFolder();
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(first));
    auto folder = std::make_unique<TempFolder>(QStringLiteral("base"));
    const QString name = QFileInfo(folder->GetPath()).fileName();
    // GetPath keeps the relative text, which points elsewhere as soon as the current folder
    // changes.
    EXPECT_TRUE(folder->GetPath().startsWith(QStringLiteral("base/Temp_")));
    // The same name below the other current folder must survive.
    QDir().mkpath(second + QStringLiteral("/base/") + name);
    writeFile(second + QStringLiteral("/base/") + name + QStringLiteral("/keep"));
    ASSERT_TRUE(QDir::setCurrent(second));
    // If the destructor resolved "base/Temp_..." now, it would hit the copy below the second
    // folder and leave the real one behind.
    folder.reset();
    QDir::setCurrent(previous);
    EXPECT_FALSE(QFileInfo::exists(first + QStringLiteral("/base/") + name));
    EXPECT_TRUE(QFile::exists(second + QStringLiteral("/base/") + name + QStringLiteral("/keep")));
}

TEST(TempFolder, FailureIsReported)
{
    // A plain file as base cannot hold folders, so the constructor must throw.
    const QString file = TestSupport::makeTempFolder() + QStringLiteral("/file");
    writeFile(file);
    try
    {
        TempFolder folder(file);
        ADD_FAILURE() << "made " << folder.GetPath().toStdString();
    }
    catch (const RTE::Exception& e)
    {
        // The message names the base as it was passed in, not the folder name that was tried.
        EXPECT_EQ(e.message(), QStringLiteral("Unable to create a temporary folder below '%1'").arg(file));
    }
}

TEST(TempFolder, DefaultBaseIsTheApplicationsTemporaryFolder)
{
    RTE::Locations::Testing::reset();
    RTE::Locations::Testing::setExecutableFolder(TestSupport::makeTempFolder());
    const auto app = TestSupport::makeTestApplication();
    {
        const TempFolder folder;
        // The new folder lies directly in the temporary path, with no level between.
        EXPECT_EQ(QFileInfo(folder.GetPath()).dir().path(), RTE::Locations::getTemporaryPath());
        EXPECT_TRUE(QFileInfo(folder.GetPath()).isDir());
    }
    RTE::Locations::Testing::reset();
    RTE::Locations::Testing::setExecutableFolder(QString());
}
} // namespace
