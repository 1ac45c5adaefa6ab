// A change of two sets (a set put into the trash can, a set renamed) killed half way is
// settled by the next change of either name with both sets' locks. While another call holds
// the other set's lock, the next change waits for it: it never goes on with a set half
// moved (before, it went on and split the set's buffers between the two names for good).

#include "KillTableSupport.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/SetReplace.h"
#include "Core/Sets/SetTrashCan.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
using SetApi::C_SetFactory;
using SetTest::Tree;

C_SetFactory& F()
{
    return C_SetFactory::Instance();
}

//! The bytes of the buffers of the set (x with two).
const Tree buffers = {{QStringLiteral("B00001.im7"), "bytes of buffer 1"},
                      {QStringLiteral("B00002.im7"), "bytes of buffer 2"}};

void makeSet(const QString& path)
{
    const std::shared_ptr<SetApi::I_Set> set = F().Create(path, SetApi::SET_TYPE_ID_IMAGE, false);
    ASSERT_TRUE(set && set->IsOpen());
    set->Close();
    for (const auto& [name, bytes] : buffers)
        ASSERT_TRUE(SetTest::writeBytes(path + QLatin1Char('/') + name, bytes));
}

//! The buffer files of every folder below the root that holds any, by folder.
std::map<QString, Tree> buffersBelow(const QString& root)
{
    std::map<QString, Tree> found;
    QDirIterator it(root, {QStringLiteral("B*.im7")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString path = it.next();
        found[QDir(root).relativeFilePath(QFileInfo(path).absolutePath())][QFileInfo(path).fileName()] =
            SetTest::readBytes(path);
    }
    return found;
}

//! Holds the set's lock from another process until the returned function is called.
std::function<void()> holdLockElsewhere(const QString& setFolder)
{
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0)
        return [] {};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(ready[0]);
        ::close(release[1]);
        SetApi::SetReplaceLock lock(setFolder);
        char c = lock.acquire(true) ? '1' : '0';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, '1');
    ::close(ready[0]);
    return [child, fd = release[1]] {
        ::close(fd);
        int status = 0;
        ::waitpid(child, &status, 0);
    };
}

struct Row
{
    const char* name;
    //! The change of two sets, killed half way; `other` is the second set's name.
    std::function<bool(const QString& root)> change;
    QString other;
};

class SetSettleBlocked : public ::testing::TestWithParam<Row>
{
};

// Killed before each of its steps in turn, then another process holds the other set's lock
// while this one renames x: the rename waits, settles the killed change with both locks,
// and then renames the set whole or finds no set at x. Either way the set's two buffers are
// whole in exactly one folder, which is a set.
TEST_P(SetSettleBlocked, TheNextChangeWaitsForTheOtherSetsLockAndFindsTheSetWhole)
{
    const Row& row = GetParam();
    int killedRuns = 0;
    for (int k = 1; k < 200; ++k)
    {
        SCOPED_TRACE("killed before step " + std::to_string(k));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString root = QDir(dir.path()).absolutePath();
        const QString x = root + QStringLiteral("/x");
        makeSet(x);
        const KillTable::Ending ending =
            KillTable::runKilledAt(KillTable::Steps::File, k, [&] { return row.change(root); });
        if (ending != KillTable::Ending::Killed)
        {
            EXPECT_EQ(ending, KillTable::Ending::Finished);
            break;
        }
        ++killedRuns;
        const std::function<void()> release = holdLockElsewhere(root + QLatin1Char('/') + row.other);
        // The holder lets go a moment after the rename has begun to wait.
        std::thread releaser([&] {
            ::usleep(150 * 1000);
            release();
        });
        const bool renamed = F().Rename(x, QStringLiteral("w"));
        releaser.join();
        F().RemoveFromCacheAndClose(x);
        const std::map<QString, Tree> found = buffersBelow(root);
        ASSERT_EQ(found.size(), 1u) << "the buffers are split between folders";
        const QString folder = found.begin()->first;
        EXPECT_EQ(found.begin()->second, buffers) << folder.toStdString();
        EXPECT_EQ(KillTable::buffersAt(root + QLatin1Char('/') + folder), 2) << folder.toStdString();
        EXPECT_EQ(renamed, folder == QStringLiteral("w")) << folder.toStdString();
    }
    EXPECT_GT(killedRuns, 3);
}

const std::vector<Row> rows = {
    {"Trash put",
     [](const QString& root) {
         return SetApi::SetTrashCan(root + QStringLiteral("/T"), QString(), false, false)
             .put(root + QStringLiteral("/x"));
     },
     QStringLiteral("T/x")},
    {"Rename", [](const QString& root) { return F().Rename(root + QStringLiteral("/x"), QStringLiteral("z")); },
     QStringLiteral("z")},
    {"Move",
     [](const QString& root) { return F().Move(root + QStringLiteral("/x"), root + QStringLiteral("/z"), false); },
     QStringLiteral("z")},
};

INSTANTIATE_TEST_SUITE_P(Changes, SetSettleBlocked, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return KillTable::caseName(info.param.name);
                         });
} // namespace
