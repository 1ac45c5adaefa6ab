// The trash can chooses a free name for a set, then takes its lock; a set that another call
// makes at that name meanwhile (the put waited for that call's lock) leaves it there: the
// put takes the next free name, and the other set is not touched.

#include "SetFileTestSupport.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/SetReplace.h"
#include "Core/Sets/SetTrashCan.h"

#include "FolderTree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace
{
using SetApi::C_SetFactory;
using SetTest::folderTree;
using SetTest::Tree;

C_SetFactory& F()
{
    return C_SetFactory::Instance();
}

void makeSet(const QString& path, const QByteArray& bytes)
{
    const std::shared_ptr<SetApi::I_Set> set = F().Create(path, SetApi::SET_TYPE_ID_IMAGE, false);
    ASSERT_TRUE(set && set->IsOpen());
    set->Close();
    ASSERT_TRUE(SetTest::writeBytes(path + QStringLiteral("/B00001.im7"), bytes));
}

//! Where the other call makes its set: the trash name's folder, and a copy of a set's files.
QString takenName;
QString otherSet;

void makeTheOtherSetAtTheName(const QString& lockFile)
{
    // The put has just taken the lock of the name it chose: the other call's set is there
    // now, as if the put had waited for that call.
    if (takenName.isEmpty() || !lockFile.startsWith(QFileInfo(takenName).absolutePath() + QStringLiteral("/.") +
                                                    QFileInfo(takenName).fileName()))
        return;
    const QString name = takenName;
    takenName.clear();
    ASSERT_TRUE(QDir().mkpath(name));
    ASSERT_TRUE(QFile::copy(otherSet + QStringLiteral(".set"), name + QStringLiteral(".set")));
    ASSERT_TRUE(QFile::copy(otherSet + QStringLiteral("/B00001.im7"), name + QStringLiteral("/B00001.im7")));
}

TEST(SetTrashCanNameTaken, APutWhoseNameIsTakenWhileItWaitsTakesTheNextFreeName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QDir(dir.path()).absolutePath();
    makeSet(root + QStringLiteral("/x"), "the set put away");
    makeSet(root + QStringLiteral("/other"), "the other call's set");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/T")));
    otherSet = root + QStringLiteral("/other");
    takenName = root + QStringLiteral("/T/x");
    SetApi::SetSetLockTakenHook(&makeTheOtherSetAtTheName);
    SetApi::SetTrashCan trash(root + QStringLiteral("/T"), QString(), false, false);
    const bool put = trash.put(root + QStringLiteral("/x"));
    SetApi::SetSetLockTakenHook(nullptr);
    EXPECT_TRUE(takenName.isEmpty()) << "the put never took the lock of the name it chose";
    EXPECT_TRUE(put);
    EXPECT_FALSE(F().Exists(root + QStringLiteral("/x")));
    const Tree trashed = folderTree(root + QStringLiteral("/T/x_01"));
    EXPECT_EQ(trashed.at(QStringLiteral("B00001.im7")), QByteArray("the set put away"));
    const Tree other = folderTree(root + QStringLiteral("/T/x"));
    EXPECT_EQ(other.size(), 1u);
    EXPECT_EQ(other.at(QStringLiteral("B00001.im7")), QByteArray("the other call's set"));
}
} // namespace
