// The trash can takes a set and nothing else: a put moves the set's own entries (the files
// its reader reads, a multi set's sub sets each with only their own files) into the trash
// can and leaves a user's files in the set's folder and inside its sub sets where they were,
// byte for byte, the folder with them. A restore puts back what was put: afterwards the tree
// is byte for byte the tree before the put, and the set reads whole.

#include "FolderTree.h"
#include "StoredMultiSetSupport.h"

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/SetTrashCan.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetApi::MultiSet;
using SetTest::folderTree;
using SetTest::Tree;

constexpr auto image = I_Set::SET_TYPE_IMAGE;

std::unique_ptr<BufferApi::I_Buffer> imageOf(int value)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(2, 2, 1, BufferApi::DT_WORD);
    frame->SetPixelInt32(0, 0, 0, value);
    return buffer;
}

int firstPixel(const BufferApi::I_Buffer* buffer)
{
    const auto* frame = buffer ? dynamic_cast<const BufferApi::I_FrameImage*>(buffer->GetFrame(0)) : nullptr;
    return frame ? frame->GetPixelInt32(0, 0, 0) : -1;
}

void nativeSet(const QString& path, int first, unsigned int size)
{
    const auto set = SetApi::C_Set::Create(path, QFileInfo(path).fileName(), image);
    for (unsigned int j = 0; j < size; ++j)
        set->AppendBuffer(imageOf(first + static_cast<int>(j)).get());
    set->Close();
}

void multiSet(const QString& path)
{
    const auto created = MultiSet::Create(path, QFileInfo(path).fileName(), image);
    for (int k = 0; k < 2; ++k)
    {
        const QString name = QStringLiteral("Sub%1").arg(k);
        nativeSet(path + "/" + name, 100 * k, 2);
        created->AppendSubSet(name, {});
    }
    created->Close();
}

//! The first pixel of every item of the set at the path, or "closed".
QString itemsOf(const QString& path)
{
    const std::shared_ptr<I_Set> set = C_SetFactory::Instance().Open(path, false);
    if (!set->IsOpen())
        return QStringLiteral("closed");
    QStringList items;
    for (unsigned int i = 0; i < set->getSize(); ++i)
        items << QString::number(firstPixel(set->LoadBuffer(i).get()));
    return items.join(',');
}

struct Row
{
    const char* name;
    std::function<void(const QString& set)> make;
    //! The user's files, relative to the set's folder.
    std::vector<const char*> userFiles;
    const char* items;
};

TEST(SetTrashCanKeptEntries, PutLeavesTheUsersFilesAndRestorePutsBackWhatWasPut)
{
    const Row rows[] = {
        {"a native set with a user's notes and folder",
         [](const QString& s) { nativeSet(s, 1, 3); },
         {"notes.txt", "exports/table.csv", "exports/B00001.im7.orig"},
         "1,2,3"},
        {"a native set with a user's hidden file", [](const QString& s) { nativeSet(s, 1, 2); }, {".notes"}, "1,2"},
        {"a multi set with a user's file beside its sub sets",
         [](const QString& s) { multiSet(s); },
         {"analysis.txt"},
         "0,1,100,101"},
        {"a multi set with a user's file inside a sub set",
         [](const QString& s) { multiSet(s); },
         {"Sub1/notes.txt", "Sub1/more/deeper.txt"},
         "0,1,100,101"},
        {"a native set without user's files", [](const QString& s) { nativeSet(s, 5, 2); }, {}, "5,6"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const QString root = TestSupport::makeTempFolder();
        const QString project = root + "/project";
        const QString set = project + "/X";
        ASSERT_TRUE(QDir().mkpath(project));
        row.make(set);
        Tree users;
        for (const char* file : row.userFiles)
        {
            const QString path = set + "/" + QString::fromUtf8(file);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
            MultiSetTests::writeFile(path, QByteArray("the user's ") + file);
            users[QStringLiteral("X/") + QString::fromUtf8(file)] = QByteArray("the user's ") + file;
        }
        ASSERT_EQ(itemsOf(set), QString::fromUtf8(row.items));
        const Tree before = folderTree(project);

        SetApi::SetTrashCan trash(root + "/trash", project, false, false);
        RTE::ActivityControl control;
        RTE::ActivityFeedback feedback;
        ASSERT_TRUE(C_SetFactory::Instance().Remove(
            set, control, feedback, std::shared_ptr<SetApi::SetTrashCan>(&trash, [](SetApi::SetTrashCan*) {})));

        // No set at the name any more; the user's files where they were, byte for byte.
        EXPECT_FALSE(C_SetFactory::Instance().Exists(set));
        EXPECT_EQ(itemsOf(set), QStringLiteral("closed"));
        Tree leftFiles;
        for (const auto& [name, bytes] : folderTree(project))
            if (QFileInfo(project + "/" + name).isFile())
                leftFiles[name] = bytes;
        EXPECT_TREE(users, leftFiles);
        EXPECT_EQ(QFileInfo::exists(set), !row.userFiles.empty());

        // The trash can holds the set whole, and nothing of the user's.
        const QList<QString> trashed = trash.getSetsInTrashCan();
        ASSERT_EQ(trashed.size(), 1);
        EXPECT_EQ(itemsOf(trashed.front()), QString::fromUtf8(row.items));
        for (const auto& [name, bytes] : folderTree(root + "/trash"))
            EXPECT_FALSE(bytes.startsWith("the user's")) << name.toStdString();

        // Back: the tree is the tree before the put, and the set reads whole.
        ASSERT_TRUE(trash.restore({trashed.front()}));
        EXPECT_TREE(before, folderTree(project));
        EXPECT_EQ(itemsOf(set), QString::fromUtf8(row.items));
        EXPECT_TRUE(trash.getSetsInTrashCan().isEmpty());
    }
}

// A restore never replaces anything: where the place holds an entry of the set's name that
// is no folder the set can go into, the set comes back under a free variant of its name.
TEST(SetTrashCanKeptEntries, RestoreBesideAnEntryOfTheSameNameTakesAFreeName)
{
    const QString root = TestSupport::makeTempFolder();
    const QString project = root + "/project";
    const QString set = project + "/X";
    ASSERT_TRUE(QDir().mkpath(project));
    nativeSet(set, 1, 2);
    MultiSetTests::writeFile(set + "/notes.txt", "the user's notes");
    SetApi::SetTrashCan trash(root + "/trash", project, false, false);
    ASSERT_TRUE(trash.put(set));
    // Meanwhile the user put a file where a buffer of the set was.
    MultiSetTests::writeFile(set + "/B00001.im7", "the user's new file");
    const Tree before = folderTree(project);
    ASSERT_TRUE(trash.restore({trash.getSetsInTrashCan().front()}));
    EXPECT_EQ(MultiSetTests::readFile(set + "/B00001.im7"), QByteArray("the user's new file"));
    EXPECT_EQ(MultiSetTests::readFile(set + "/notes.txt"), QByteArray("the user's notes"));
    EXPECT_EQ(itemsOf(project + "/X_01"), QStringLiteral("1,2"));
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(folderTree(project)[name], bytes) << name.toStdString();
}
} // namespace
