// A user's text file at a set's parameter-file name (one that holds no line of a parameter
// file) makes no set: every call that takes a set to copy, move, rename, hide or put away
// refuses such a name, and the user's file and the folder beside it stay as they were.

#include "SetFileTestSupport.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/SetTrashCan.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"

#include "FolderTree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

namespace
{
using SetApi::C_SetFactory;
using SetTest::folderTree;
using SetTest::Tree;

C_SetFactory& F()
{
    return C_SetFactory::Instance();
}

struct Call
{
    const char* name;
    //! Runs the call on the name x below the root; true when it reported success.
    std::function<bool(const QString& root, const QString& x)> run;
};

const std::vector<Call>& calls()
{
    static RTE::DummyActivityControl control;
    static RTE::ActivityFeedback feedback;
    static const std::vector<Call> all = {
        {"Copy", [](auto& root, auto& x) { return F().Copy(x, root + QStringLiteral("/c"), true, false); }},
        {"Copy replacing", [](auto& root, auto& x) { return F().Copy(x, root + QStringLiteral("/c"), true, true); }},
        {"Copy with progress",
         [](auto& root, auto& x) { return F().Copy(x, root + QStringLiteral("/c"), control, feedback, false, true); }},
        {"Copy of a list",
         [](auto& root, auto& x) {
             return F().Copy(QList<QString>{x}, root + QStringLiteral("/d"), control, feedback, false).first;
         }},
        {"CopyMultiSet", [](auto& root, auto& x) { return F().CopyMultiSet(x, root + QStringLiteral("/c")); }},
        {"Move", [](auto& root, auto& x) { return F().Move(x, root + QStringLiteral("/c"), false); }},
        {"Move with progress",
         [](auto& root, auto& x) { return F().Move(x, root + QStringLiteral("/c"), control, feedback, false); }},
        {"Move of a list",
         [](auto& root, auto& x) {
             return F().Move(QList<QString>{x}, root + QStringLiteral("/d"), control, feedback, false);
         }},
        {"Rename", [](auto&, auto& x) { return F().Rename(x, QStringLiteral("c")); }},
        {"Remove", [](auto&, auto& x) { return F().Remove(x); }},
        {"Remove with progress", [](auto&, auto& x) { return F().Remove(x, control, feedback, nullptr); }},
        {"Trash put",
         [](auto& root, auto& x) {
             return SetApi::SetTrashCan(root + QStringLiteral("/T"), QString(), false, false).put(x);
         }},
        {"makeHidden",
         [](auto&, auto& x) {
             F().makeHidden(x, QStringLiteral("hidden"));
             return QFileInfo::exists(x + QStringLiteral(".hidden"));
         }},
    };
    return all;
}

TEST(SetUsersTextSource, EveryCallRefusesAUsersTextAtTheParameterFileName)
{
    struct Place
    {
        const char* name;
        bool folder;
    };
    for (const Place place : {Place{"the text alone", false}, Place{"the text beside a folder of the user's", true}})
    {
        for (const Call& call : calls())
        {
            SCOPED_TRACE(std::string(call.name) + " / " + place.name);
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString root = QDir(dir.path()).absolutePath();
            // The target folder of the list calls, and the trash can's folder.
            ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/d")));
            ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/T")));
            const QString x = root + QStringLiteral("/x");
            ASSERT_TRUE(SetTest::writeBytes(x + QStringLiteral(".set"), "my notes on the run\nsecond line\n"));
            if (place.folder)
                ASSERT_TRUE(QDir().mkpath(x) &&
                            SetTest::writeBytes(x + QStringLiteral("/B00001.im7"), "the user's image"));
            const Tree before = folderTree(root);
            EXPECT_FALSE(call.run(root, x));
            EXPECT_TREE(before, folderTree(root));
        }
    }
}
} // namespace
