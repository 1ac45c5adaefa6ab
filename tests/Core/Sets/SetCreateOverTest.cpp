// Every set type's create by path over what its name holds: a set of another kind, a set of
// its own kind (with the user's notes in its folder), an empty folder that a host made. The
// set made there is what the same create makes at a new name, the user's notes beside it
// byte for byte, nothing of the old set left, and an empty folder stays the folder it was
// (its identity and permissions); a create that refuses the set there changes nothing.

#include "Core/Sets/FolderTree.h"
#include "Core/Sets/SetCreateKinds.h"
#include "support/TestSupport.h"

#include "Core/Common/Exception.h"
#include "Core/Sets/C_SetFactory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace
{
using SetCreateKinds::Kind;
using SetTest::Tree;

SetApi::C_SetFactory& factory()
{
    return SetApi::C_SetFactory::Instance();
}

//! The tree of a set: its folder's entries (named from the folder) and its parameter file
//! (as "<set>"), parameter files by name only (they hold the time they were written).
Tree setTree(const QString& root, const QString& name)
{
    const Tree whole = SetTest::folderTree(root);
    Tree tree = SetTest::subTree(whole, name);
    tree[QStringLiteral("<set>")];
    for (auto& [entry, bytes] : tree)
        if (entry.endsWith(QStringLiteral(".set")))
            bytes.clear();
    return tree;
}

//! What the set at the path reads as: its kind and size, and its title with `titled`.
std::string readsAs(const QString& path, bool titled = false)
{
    try
    {
        const std::shared_ptr<SetApi::I_Set> set = factory().Open(path, false);
        if (!set || !set->IsOpen())
            return "no set";
        const std::string text = set->GetTypeIdentifier().toStdString() + ", size " + std::to_string(set->getSize()) +
                                 (titled ? ", title " + set->GetTitle().toStdString() : std::string());
        set->Close();
        return text;
    }
    catch (const std::exception& error)
    {
        return std::string("unreadable: ") + error.what();
    }
}

struct Identity
{
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
};

Identity identityOf(const QString& path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return {info.st_dev, info.st_ino, info.st_mode};
}

//! What the name holds before the create.
struct Target
{
    const char* name;
    std::function<void(const Kind& kind, const QString& path)> lay;
    bool ofAnotherKind = false;
};

const std::vector<Target>& targets()
{
    static const std::vector<Target> all = {
        {"a set of another kind",
         [](const Kind& kind, const QString& path) {
             // A multi set is of no kind the others are, and an XY plot set of none the
             // native and the multi set are.
             if (kind.name == "native" || kind.name == "multi set")
                 SetCreateKinds::xyPlotSet(path, 2, 3, 5.0);
             else
                 SetCreateKinds::multiSet(path, 2, 5);
             ASSERT_TRUE(SetTest::writeBytes(path + QStringLiteral("/notes.txt"), "the user's notes"));
         },
         true},
        {"a set of its kind",
         [](const Kind& kind, const QString& path) {
             kind.make(path, 5);
             ASSERT_TRUE(SetTest::writeBytes(path + QStringLiteral("/notes.txt"), "the user's notes"));
         }},
        {"an empty folder",
         [](const Kind&, const QString& path) {
             ASSERT_TRUE(QDir().mkpath(path));
             ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0750), 0);
         }},
    };
    return all;
}

TEST(SetCreateOver, EveryCreateMakesItsSetWholeOverWhatItsNameHolds)
{
    for (const Kind& kind : SetCreateKinds::kinds())
    {
        for (const Target& target : targets())
        {
            SCOPED_TRACE(kind.name + " over " + target.name);
            const QString root = TestSupport::makeTempFolder();
            const QString reference = root + QStringLiteral("/ref");
            const QString path = root + QStringLiteral("/x");
            SetCreateKinds::makeBase(path);
            ASSERT_NO_THROW(kind.create(reference));
            ASSERT_NO_FATAL_FAILURE(target.lay(kind, path));
            const Tree before = SetTest::folderTree(root);
            const Identity folder = identityOf(path);

            if (target.ofAnotherKind && !kind.replacesAnyKind)
            {
                // The set there is not this create's to replace: refused, nothing changed.
                EXPECT_THROW(kind.create(path), RTE::Exception);
                const Tree after = SetTest::folderTree(root);
                EXPECT_TRUE(after == before) << SetTest::difference(before, after);
                continue;
            }
            ASSERT_NO_THROW(kind.create(path));

            // The set made is the one made at a new name, with the user's notes beside it.
            Tree expected = setTree(root, QStringLiteral("ref"));
            const bool notes = before.count(QStringLiteral("x/notes.txt")) != 0;
            if (notes)
                expected[QStringLiteral("notes.txt")] = "the user's notes";
            const Tree made = setTree(root, QStringLiteral("x"));
            EXPECT_TRUE(made == expected) << SetTest::difference(expected, made);
            EXPECT_EQ(readsAs(path, kind.titled), readsAs(reference, kind.titled));
            if (kind.titled)
            {
                EXPECT_NE(readsAs(path, true).find(", title new"), std::string::npos) << readsAs(path, true);
            }

            // Nothing else beside the set changed, and no staging or lock entry is left.
            Tree besides = SetTest::folderTree(root);
            Tree was = before;
            for (Tree* tree : {&besides, &was})
                std::erase_if(*tree, [](const auto& entry) {
                    return entry.first.startsWith(QStringLiteral("x")) || entry.first.startsWith(QStringLiteral("ref"));
                });
            EXPECT_TRUE(besides == was) << SetTest::difference(was, besides);

            // An empty folder (and the folder of a set replaced) is the folder it was.
            const Identity now = identityOf(path);
            EXPECT_EQ(now.device, folder.device);
            EXPECT_EQ(now.inode, folder.inode);
            EXPECT_EQ(now.mode, folder.mode);
        }
    }
}

// The stream set's create refuses a set at its name; into an empty folder it makes the set
// as at a new name, in that folder.
TEST(SetCreateOver, TheRecordingIsMadeInAnEmptyFolderAsAtANewName)
{
    const QString root = TestSupport::makeTempFolder();
    const QString path = root + QStringLiteral("/x");
    SetCreateKinds::createRecording(root + QStringLiteral("/ref"));
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0750), 0);
    const Identity folder = identityOf(path);
    ASSERT_NO_THROW(SetCreateKinds::createRecording(path));
    const Tree made = setTree(root, QStringLiteral("x"));
    const Tree expected = setTree(root, QStringLiteral("ref"));
    EXPECT_TRUE(made == expected) << SetTest::difference(expected, made);
    const Identity now = identityOf(path);
    EXPECT_EQ(now.inode, folder.inode);
    EXPECT_EQ(now.mode, folder.mode);
    EXPECT_EQ(SetTest::folderTree(root).count(QStringLiteral(".x.writing/")), 0u);

    // Over a set there: refused, nothing changed.
    const QString over = root + QStringLiteral("/y");
    SetCreateKinds::nativeSet(over, 1, 3);
    const Tree before = SetTest::folderTree(root);
    EXPECT_THROW(SetCreateKinds::createRecording(over), RTE::Exception);
    const Tree after = SetTest::folderTree(root);
    EXPECT_TRUE(after == before) << SetTest::difference(before, after);
}
} // namespace
