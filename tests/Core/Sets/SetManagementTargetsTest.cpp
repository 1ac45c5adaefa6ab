// The factory's management calls over every way a caller can name a source or a target:
// each call and overload (copy, move, rename, remove, the list forms, with and without
// progress control) against the source spelled otherwise ("./", "S/../S", a linked parent
// folder), targets inside or around the source, names that are no set names ("", ".",
// "./", a trailing dot or blank), relative targets and targets through a missing folder and
// "..", for every kind of set. Each row compares the whole tree around source and target
// before and after the call: a refused call leaves it as it was, a call that is done
// changes exactly what it names. Further tables: the set folder as a link (absolute and
// relative), moves between volumes, and removals while a multi set's list cannot be saved.

#include "FolderTree.h"
#include "MultiSetKinds.h"
#include "SetFileTestSupport.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/LinkedRangedSet.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetManagementFaults.h"
#include "Core/Sets/SetTrashCan.h"
#include "Core/Sets/StreamSetFixture.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"
#include "Core/Common/IndexRange.h"

#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetTest::difference;
using SetTest::folderTree;
using SetTest::moved;
using SetTest::ofSet;
using SetTest::subTree;
using SetTest::Tree;
using SetTest::writeBytes;

namespace
{
// ---------------------------------------------------------------------------------------
// Kinds of sets, each made at a path with a few tiny files.

struct SetKind
{
    // Goes into the failure traces and, with its blanks turned to underscores, into the test
    // names. It may therefore hold letters, digits and blanks, and no two kinds may share one,
    // because GoogleTest needs a different name for each parameter.
    const char* name;
    //! Makes the set at the path; root is the temporary folder around it.
    std::function<void(const QString& root, const QString& path)> make;
};

// An ASSERT in here leaves this function and not the test that called it: the caller goes on with
// whatever was made so far, and its tree comparison then works on that.
void makeNative(const QString& path)
{
    const std::shared_ptr<I_Set> set = C_SetFactory::Instance().Create(path, SetApi::SET_TYPE_ID_IMAGE, false);
    ASSERT_TRUE(set->IsOpen()) << path.toStdString();
    set->Close();
    // The bytes are plain text and no images, which is enough because the trees are compared byte
    // by byte. The two texts differ so that buffers that change places show up; the link test
    // further down also expects "first buffer" behind the name B00001.im7.
    ASSERT_TRUE(writeBytes(path + QStringLiteral("/B00001.im7"), "first buffer"));
    ASSERT_TRUE(writeBytes(path + QStringLiteral("/B00002.im7"), "second buffer"));
}

// The makers are shared by the target, merge, roll-back and volume tests, which put the set at S
// in some and at T in others. A maker must therefore take its place from the path and may use the
// root for things beside the set, as the linked range does with its base.
const std::vector<SetKind>& setKinds()
{
    static const std::vector<SetKind> kinds = {
        {"native", [](const QString&, const QString& path) { makeNative(path); }},
        {"multi with sub sets",
         [](const QString&, const QString& path) {
             // The title follows the last part of the path, so a set made at dir/T is titled "T"
             // and one made at dir/S is titled "S".
             const auto multi = SetApi::MultiSet::Create(path, QFileInfo(path).fileName(), I_Set::SET_TYPE_IMAGE);
             for (const QString& name : {QStringLiteral("Sub1"), QStringLiteral("Sub2")})
             {
                 // The helper's answer is used as the sub set's folder. The buffer's text names
                 // its sub set ("buffer of Sub1"), so that two sub sets mixed up by a copy or move
                 // give a different tree although their file names are alike.
                 const QString sub = SetTests::addNativeSubSet(*multi, name);
                 writeBytes(sub + QStringLiteral("/B00001.im7"), "buffer of " + name.toUtf8());
             }
             multi->Close();
         }},
        {"stream",
         [](const QString&, const QString& path) {
             // One image of 2 by 2 pixels from one camera, without attributes: the set is made
             // anew for each combination of call and target, so its files are kept tiny.
             StreamSetFixture::Spec spec;
             spec.imageCount = 1;
             StreamSetFixture::Camera camera;
             camera.width = 2;
             camera.height = 2;
             camera.frameAttributes = false;
             spec.cameras = {camera};
             spec.globalAttributes = false;
             StreamSetFixture::write(spec, path);
         }},
        {"linked range",
         [](const QString& root, const QString& path) {
             // The base set lies directly below the root, outside the folder of the linked set. It
             // is part of the compared tree, so a call that followed the link and moved or deleted
             // the base would be noticed.
             const QString base = root + QStringLiteral("/base");
             makeNative(base);
             const std::shared_ptr<I_Set> linked = C_SetFactory::Instance().Open(base, false);
             SetApi::LinkedRangedSet::create(path, QStringLiteral("S"), linked, RTE::IndexRange(0, 1, 1))->Close();
         }},
    };
    return kinds;
}

// ---------------------------------------------------------------------------------------
// What the calls do to the tree.

Tree removed(const Tree& before, const QString& set)
{
    // Works on relative names without the ".set" ending: "dir/S" stands for the parameter file
    // dir/S.set as well as for the folder dir/S and what is in it. Entries of neighbours such as
    // dir/notes.txt stay.
    Tree result = before;
    std::erase_if(result, [&](const auto& entry) { return ofSet(entry.first, set); });
    return result;
}

Tree copied(const Tree& before, const QString& from, const QString& to)
{
    // The loop reads the unchanged tree and writes into the second one, so entries just added are
    // not visited again. The part of a name after the source's path is kept: from dir/S to dir/T,
    // "dir/S.set" gives "dir/T" + ".set" and "dir/S/B00001.im7" gives "dir/T/B00001.im7".
    Tree result = before;
    for (const auto& [name, bytes] : before)
        if (ofSet(name, from))
            result[to + name.mid(from.size())] = bytes;
    return result;
}

//! A copy or a rename may rewrite parameter files (the title is emptied, a multi set's
//! list is written anew): their contents are masked below the set, their names are not.
Tree maskedMetadata(Tree tree, const QString& set)
{
    // The tree came by value, so the caller's own stays unmasked. Both sides of a comparison must
    // be masked with the same set path, or the placeholder text on one side meets real bytes on
    // the other. Parameter files of sub sets below the folder are masked too.
    for (auto& [name, bytes] : tree)
        if (ofSet(name, set) &&
            (name.endsWith(QLatin1String(".set")) || name.endsWith(QLatin1String("RecLoopData.xml"))))
            bytes = "<parameters>";
    return tree;
}

//! Top-level sets (parameter files) of a folder below root that the after-tree has and the
//! before-tree has not.
std::vector<QString> newSets(const Tree& before, const Tree& after, const QString& folder)
{
    std::vector<QString> names;
    // An empty folder stands for the root itself and needs an empty prefix: the names in a tree
    // are relative, so none of them starts with a slash. For "dir/out" the prefix is "dir/out/".
    const QString prefix = folder.isEmpty() ? QString() : folder + QLatin1Char('/');
    for (const auto& [name, bytes] : after)
    {
        // A parameter file that was there before does not count, even if its contents changed. A
        // list move of dir/S into dir itself is therefore found here if the set ends under another
        // name than S.
        if (!name.startsWith(prefix) || !name.endsWith(QLatin1String(".set")) || before.count(name) != 0)
            continue;
        // With the folder dir/out, "dir/out/S.set" leaves "S.set", and cutting the four characters
        // of ".set" gives dir/out/S. "dir/out/S/Sub1.set" leaves a rest with a slash and is passed
        // over, so sub sets are not taken for sets of their own.
        const QString rest = name.mid(prefix.size());
        if (!rest.contains(QLatin1Char('/')))
            names.push_back(prefix + rest.chopped(4));
    }
    return names;
}

// ---------------------------------------------------------------------------------------
// The calls.

enum class Family
{
    // The family decides two things in the target test: which text of a row becomes the argument,
    // and which tree is expected afterwards. CopyMultiSet counts as a Copy because it takes a
    // target path; the list removal counts as a Remove because its list holds the path of the set
    // itself and not a folder.
    Move,
    Copy,
    Rename,
    Remove,
    ListMove,
    ListCopy,
};

struct Call
{
    // More than a label: the target test looks for "trash" in it to decide that the removed set
    // must turn up in the trash folder. A call that deletes the set must not have that word in its
    // name.
    const char* name;
    Family family;
    //! The call with the source and the row's argument for this family; root is where the
    //! trash can goes.
    std::function<bool(const QString& root, const QString& source, const QString& argument)> run;
};

C_SetFactory& F()
{
    return C_SetFactory::Instance();
}

const std::vector<Call>& calls()
{
    // Static, because the lambdas of the static table use both objects without capturing them and
    // run long after this function has returned. One pair serves all calls that take progress
    // control.
    static RTE::ActivityControl control;
    static RTE::ActivityFeedback feedback;
    // The lambdas bring the different signatures to one form and leave unused arguments unnamed.
    // The list copy answers with a pair, of which the first part is taken as its success; the list
    // forms get a list with the single source in it.
    static const std::vector<Call> all = {
        {"Copy merge", Family::Copy, [](auto&, auto& s, auto& t) { return F().Copy(s, t, true, false); }},
        {"Copy replace", Family::Copy, [](auto&, auto& s, auto& t) { return F().Copy(s, t, true, true); }},
        {"Copy with control", Family::Copy,
         [](auto&, auto& s, auto& t) { return F().Copy(s, t, control, feedback, true, true); }},
        {"CopyMultiSet", Family::Copy, [](auto&, auto& s, auto& t) { return F().CopyMultiSet(s, t); }},
        {"list Copy", Family::ListCopy,
         [](auto&, auto& s, auto& t) { return F().Copy(QList<QString>{s}, t, control, feedback, false).first; }},
        {"Move", Family::Move, [](auto&, auto& s, auto& t) { return F().Move(s, t, true); }},
        {"Move with control", Family::Move,
         [](auto&, auto& s, auto& t) { return F().Move(s, t, control, feedback, true); }},
        {"list Move", Family::ListMove,
         [](auto&, auto& s, auto& t) { return F().Move(QList<QString>{s}, t, control, feedback, true); }},
        {"Rename", Family::Rename, [](auto&, auto& s, auto& t) { return F().Rename(s, t); }},
        {"Remove(path)", Family::Remove, [](auto&, auto&, auto& p) { return F().Remove(p); }},
        {"Remove(path, errorText)", Family::Remove,
         [](auto&, auto&, auto& p) {
             QString errorText;
             return F().Remove(p, errorText);
         }},
        {"Remove with control", Family::Remove,
         [](auto&, auto&, auto& p) { return F().Remove(p, control, feedback, nullptr); }},
        {"Remove into a trash can", Family::Remove,
         [](const QString& root, auto&, auto& p) {
             // The trash can lies below the root and so within the compared tree, which lets the
             // test see that the set arrived there whole and was not just deleted.
             const auto trashCan =
                 std::make_shared<SetApi::SetTrashCan>(root + QStringLiteral("/trash"), QString(), false, false);
             return trashCan->isValid() && F().Remove(p, control, feedback, trashCan);
         }},
        {"list Remove", Family::Remove,
         [](auto&, auto&, auto& p) { return F().Remove(QList<QString>{p}, control, feedback, nullptr); }},
    };
    return all;
}

//! One way of naming the target (or, for the removals, the set to remove). In the texts,
//! {D} is the folder of the source set S and {R} the temporary root; the calls run with
//! {D} as the working folder. Expected places are relative to the root.
struct Target
{
    const char* name;
    QString single;                  //!< target of Copy, CopyMultiSet and Move
    QString newName;                 //!< new name of Rename
    // Kept apart from the target texts because a removal names the source: in the row with the
    // relative path a copy goes to "T", while the removal is given "S".
    QString remove;                  //!< path given to the removals
    QString folder;                  //!< target folder of the list forms
    std::optional<QString> singleTo; //!< where Copy, Move and Rename put the set; none: refused
    bool removes;                    //!< whether the removals remove S
    // No value and an empty text mean different things. No value says that the list forms refuse
    // the folder; an empty text is the root itself, as in the row whose folder is {R}, where the
    // set S is expected directly below the root.
    std::optional<QString> listInto; //!< the folder the list forms put the set into; none: refused
};

const std::vector<Target>& targets()
{
    // An example: {D}/S/../S names the source itself, so copy and move are refused while a removal
    // takes the set; the list folder {D}/S/.. is dir, so the set is put into dir. In the row with
    // the missing folder the ".." must be worked out on the text, giving dir/T: a look-up by the
    // file system would fail at "missing".
    static const std::vector<Target> rows = {
        {"the source spelled with ./", "{D}/./S", "./S", "{D}/./S", "{D}/./S", std::nullopt, true, std::nullopt},
        {"the source spelled S/../S", "{D}/S/../S", "S/../S", "{D}/S/../S", "{D}/S/..", std::nullopt, true,
         QStringLiteral("dir")},
        {"the source through a linked parent", "{R}/link/S", "../link/S", "{R}/link/S", "{R}/link", std::nullopt, true,
         QStringLiteral("dir")},
        {"a target inside the source", "{D}/S/inner", "S/inner", "{D}/S/inner", "{D}/S", std::nullopt, false,
         std::nullopt},
        {"a target that contains the source", "{D}", "..", "{D}/S/..", "{R}", std::nullopt, false, QString()},
        {"empty", "", "", "", "", std::nullopt, false, std::nullopt},
        {".", ".", ".", ".", ".", std::nullopt, false, QStringLiteral("dir")},
        {"./", "./", "./", "./", "./", std::nullopt, false, QStringLiteral("dir")},
        {"a relative path", "T", "T", "S", "out", QStringLiteral("dir/T"), true, QStringLiteral("dir/out")},
        {"a path through a missing folder and ..", "{D}/missing/a/../../T", "missing/a/../../T", "{D}/missing/../S",
         "{D}/missing/../out", QStringLiteral("dir/T"), false, QStringLiteral("dir/out")},
        {"a trailing dot", "{D}/T.", "T.", "{D}/S.", "{D}/out.", std::nullopt, true, std::nullopt},
        {"a trailing blank", "{D}/T ", "T ", "{D}/S ", "{D}/out ", std::nullopt, true, std::nullopt},
    };
    return rows;
}

QString expand(QString text, const QString& root)
{
    // Plain text replacement, without tidying the path: dots, "..", and a trailing dot or blank
    // reach the call as the row spells them, and they are what the rows are about. A text without
    // a placeholder, such as "T", stays relative and gets its meaning from the working folder.
    return text.replace(QStringLiteral("{D}"), root + QStringLiteral("/dir")).replace(QStringLiteral("{R}"), root);
}

//! Runs the call with the folder as working folder.
bool runIn(const QString& folder, const std::function<bool()>& call)
{
    // The working folder belongs to the whole process, so it is remembered here and put back on
    // both ways out.
    const QString current = QDir::currentPath();
    QDir::setCurrent(folder);
    bool result = false;
    try
    {
        result = call();
    }
    catch (...)
    {
        // The assertion around the call catches the exception and the process goes on with further
        // tests; without this line they would run with a temporary folder of this row as their
        // working folder.
        QDir::setCurrent(current);
        throw;
    }
    QDir::setCurrent(current);
    return result;
}

class SetManagementTargets : public testing::TestWithParam<SetKind>
{
protected:
    // The factory is one object for the whole process, so a cache left switched on would carry
    // over into later tests. TearDown also runs after a failed assertion.
    void TearDown() override { C_SetFactory::Instance().EnableCache(false); }
};

// Runs once for each kind of set. The 14 calls and 12 rows give 168 combinations, each in a
// temporary folder of its own, so that no call sees what an earlier one left. The expected tree is
// worked out from the tree before the call, not written down by hand. A failing ASSERT ends the
// test for that kind, a failing EXPECT lets the remaining combinations run.
TEST_P(SetManagementTargets, EveryCallTakesTheTargetAsTheCallerMeantIt)
{
    const SetKind& kind = GetParam();
    for (const Call& call : calls())
    {
        for (const Target& row : targets())
        {
            SCOPED_TRACE(std::string(call.name) + " / " + row.name);
            const QString root = TestSupport::makeTempFolder();
            const QString dir = root + QStringLiteral("/dir");
            // The folder "out" exists beforehand as the destination of list forms. With it in
            // place, the rows "{D}/out." and "{D}/out " must be refused for their spelling and not
            // because the folder is missing.
            ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/out")));
            // Made before the first tree is taken. Otherwise the folder itself would be a
            // difference in the trash can rows, which moved() does not account for.
            ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/trash")));
            // The second way to the source's folder: {R}/link/S and {D}/S are the same set,
            // although the two texts have no part after the root in common until the "S".
            ASSERT_TRUE(QFile::link(dir, root + QStringLiteral("/link")));
            ASSERT_TRUE(writeBytes(dir + QStringLiteral("/notes.txt"), "the user's notes"));
            const QString source = dir + QStringLiteral("/S");
            kind.make(root, source);
            // Taken after the set, the link and the user's file are in place, so that it holds
            // what a refused call must leave.
            const Tree before = folderTree(root);

            QString argument;
            switch (call.family)
            {
            case Family::Move:
            case Family::Copy:
                argument = expand(row.single, root);
                break;
            case Family::Rename:
                // Not expanded, because the new names hold no placeholder: they are meant relative
                // to the set's folder.
                argument = row.newName;
                break;
            case Family::Remove:
                argument = expand(row.remove, root);
                break;
            case Family::ListMove:
            case Family::ListCopy:
                argument = expand(row.folder, root);
                break;
            }
            bool result = false;
            // A refusal has to come back as false: an exception ends the test here. The call runs
            // with dir as its working folder, which makes the relative target "T" mean dir/T.
            ASSERT_NO_THROW(result = runIn(dir, [&] { return call.run(root, source, argument); }));
            const Tree after = folderTree(root);

            switch (call.family)
            {
            case Family::Move:
            case Family::Rename:
                // A new name with a separator would leave the set's folder: Rename refuses it.
                if (!row.singleTo || (call.family == Family::Rename && row.newName.contains(QLatin1Char('/'))))
                {
                    // Some rows come here for Rename but not for Move: "missing/a/../../T" leads
                    // to dir/T as a path and Move carries it out, but as a new name it holds
                    // slashes, so Rename has to refuse it and change nothing.
                    EXPECT_FALSE(result);
                    EXPECT_TREE(before, after);
                }
                else
                {
                    EXPECT_TRUE(result);
                    // A rename is compared with masked parameter files, since it may write the
                    // title anew. A move is compared unmasked: it must carry the parameter files
                    // over byte for byte.
                    const Tree expected = moved(before, QStringLiteral("dir/S"), *row.singleTo);
                    if (call.family == Family::Rename)
                        EXPECT_TREE(maskedMetadata(expected, *row.singleTo), maskedMetadata(after, *row.singleTo));
                    else
                        EXPECT_TREE(expected, after);
                }
                break;
            case Family::Copy:
                if (!row.singleTo)
                {
                    EXPECT_FALSE(result);
                    EXPECT_TREE(before, after);
                }
                else
                {
                    EXPECT_TRUE(result);
                    const Tree expected = copied(before, QStringLiteral("dir/S"), *row.singleTo);
                    EXPECT_TREE(maskedMetadata(expected, *row.singleTo), maskedMetadata(after, *row.singleTo));
                }
                break;
            case Family::Remove:
            {
                // Told from the call's name, because the family is the same for all removals.
                const bool intoTrash = std::string(call.name).find("trash") != std::string::npos;
                // A name that names no set, or that the name rule refuses ("", ".", a trailing
                // dot), is refused with nothing deleted; a removal that is made is checked below.
                if (!result || !row.removes)
                {
                    EXPECT_TREE(before, after);
                }
                else if (intoTrash)
                {
                    // The trash can adds a file S.originalSetName next to the set, which the
                    // expected tree does not have. It is taken out of a copy of the tree, so that
                    // what remains is a plain move of dir/S to trash/S.
                    Tree trashed = after;
                    trashed.erase(QStringLiteral("trash/S.originalSetName"));
                    EXPECT_TREE(moved(before, QStringLiteral("dir/S"), QStringLiteral("trash/S")), trashed);
                }
                else
                {
                    EXPECT_TREE(removed(before, QStringLiteral("dir/S")), after);
                }
                break;
            }
            case Family::ListMove:
            case Family::ListCopy:
            {
                if (!row.listInto)
                {
                    EXPECT_FALSE(result);
                    EXPECT_TREE(before, after);
                    break;
                }
                EXPECT_TRUE(result);
                // The rows fix the folder but not the name the set gets in it, since the name S
                // may be taken there: several rows put the set into dir, where it already lies.
                // The new set is therefore looked up, and the expected tree is built for the name
                // that was found.
                const std::vector<QString> made = newSets(before, after, *row.listInto);
                // Has to be an ASSERT: front() on an empty list is undefined. Exactly one set may
                // appear, so a second copy left behind by the call fails here as well.
                ASSERT_EQ(made.size(), 1u);
                if (call.family == Family::ListMove)
                    EXPECT_TREE(moved(before, QStringLiteral("dir/S"), made.front()), after);
                else
                    EXPECT_TREE(maskedMetadata(copied(before, QStringLiteral("dir/S"), made.front()), made.front()),
                                maskedMetadata(after, made.front()));
                break;
            }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SetManagementTargets, testing::ValuesIn(setKinds()),
                         [](const testing::TestParamInfo<SetKind>& info) {
                             // GoogleTest takes letters, digits and underscores in the name of a
                             // parameter, so "multi with sub sets" becomes "multi_with_sub_sets".
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// ---------------------------------------------------------------------------------------
// A merge into an existing set replaces what that set owns and keeps the user's files.

TEST(SetManagementMerge, AMergeKeepsEveryFileTheTargetSetDoesNotOwn)
{
    const std::vector<std::pair<const char*, std::function<bool(const QString&, const QString&)>>> calls = {
        {"Copy merge", [](auto& s, auto& t) { return F().Copy(s, t, true, false); }},
        {"CopyMultiSet", [](auto& s, auto& t) { return F().CopyMultiSet(s, t); }},
    };
    // Two of the names begin like buffer names, B00001.im7.orig and B00099_export.tif: code that
    // told the set's own files by the start of the name alone would delete them. Exports/a.csv
    // shows that a folder with its contents is kept too.
    const std::map<QString, QByteArray> userFiles = {
        {QStringLiteral("notes.txt"), "the user's notes"},
        {QStringLiteral("B00001.im7.orig"), "a copy the user keeps"},
        {QStringLiteral("B00099_export.tif"), "an export"},
        {QStringLiteral("Exports/a.csv"), "1,2"},
    };
    for (const SetKind& kind : setKinds())
    {
        for (const auto& [callName, call] : calls)
        {
            SCOPED_TRACE(std::string(kind.name) + " target / " + callName);
            const QString root = TestSupport::makeTempFolder();
            const QString dir = root + QStringLiteral("/dir");
            ASSERT_TRUE(QDir().mkpath(dir));
            const QString source = dir + QStringLiteral("/S");
            const QString target = dir + QStringLiteral("/T");
            // The source is native throughout and the target changes its kind, so what has to be
            // cleared away differs from row to row: sub sets, stream files or the files of a
            // linked range.
            makeNative(source);
            kind.make(root, target);
            for (const auto& [name, bytes] : userFiles)
            {
                // Makes the folder Exports for Exports/a.csv. For the other names this is the
                // target's folder itself, and mkpath also succeeds when the folder exists.
                ASSERT_TRUE(QDir().mkpath(QFileInfo(target + QLatin1Char('/') + name).path()));
                ASSERT_TRUE(writeBytes(target + QLatin1Char('/') + name, bytes));
            }
            const Tree before = folderTree(root);
            bool result = false;
            ASSERT_NO_THROW(result = call(source, target));
            EXPECT_TRUE(result);
            const Tree after = folderTree(root);
            // The source is untouched, the user's files are there as they were, and
            // everything else in the target is what the source holds.
            EXPECT_TREE(subTree(before, QStringLiteral("dir/S")), subTree(after, QStringLiteral("dir/S")));
            // What is left of the target once the user's entries are taken out must equal the
            // source. The names in a sub tree are relative to the set, which is why entries of S
            // and T can be compared directly.
            Tree rest = subTree(after, QStringLiteral("dir/T"));
            for (const auto& [name, bytes] : userFiles)
            {
                // The index operator adds an empty entry when the file is missing. That entry
                // differs from the expected text, which is not empty for these files, so a lost
                // file is reported here and the erase below clears the entry again.
                EXPECT_EQ(rest[name], bytes) << name.toStdString();
                rest.erase(name);
            }
            // Folders are entries of their own, written with a trailing slash. The source has no
            // such folder, so the entry has to go before the comparison.
            rest.erase(QStringLiteral("Exports/"));
            // maskedMetadata() picks its entries by the path of the set, which the sub trees no
            // longer carry; here the ending of the name decides alone.
            const auto masked = [](Tree tree) {
                for (auto& [name, bytes] : tree)
                    if (name.endsWith(QLatin1String(".set")) || name.endsWith(QLatin1String("RecLoopData.xml")))
                        bytes = "<parameters>";
                return tree;
            };
            EXPECT_TREE(masked(subTree(before, QStringLiteral("dir/S"))), masked(rest));
        }
    }
}

// ---------------------------------------------------------------------------------------
// A call that fails at any step leaves source and target as they were.

TEST(SetManagementRollBack, AFailedCallLeavesSourceAndTargetAsTheyWere)
{
    using SetApi::Private::ManagementStep;
    struct Row
    {
        const char* name;
        // The steps that are made to fail. OtherVolume differs from the rest: it does not fail the
        // call but sends the move along the way used between volumes, a copy followed by a
        // removal, so that a failure within that way can be added to it.
        std::vector<ManagementStep> faults;
        std::function<bool(const QString& source, const QString& target)> run;
    };
    static RTE::ActivityControl control;
    static RTE::ActivityFeedback feedback;
    // The rows that add "Free" to the target's name lead to dir/TFree, where nothing exists. They
    // check the roll-back of a plain move or rename, while the others have to bring back the set T
    // that stood at the target.
    const Row rows[] = {
        {"Copy merge, copy not put in place",
         {ManagementStep::SwapIntoPlace},
         [](auto& s, auto& t) { return F().Copy(s, t, true, false); }},
        {"Copy merge, target folder not movable",
         {ManagementStep::RenameFolderAside},
         [](auto& s, auto& t) { return F().Copy(s, t, true, false); }},
        {"Copy merge, target parameter file not movable",
         {ManagementStep::RenameFileAside},
         [](auto& s, auto& t) { return F().Copy(s, t, true, false); }},
        {"Copy replace, target parameter file not movable",
         {ManagementStep::RenameFileAside},
         [](auto& s, auto& t) { return F().Copy(s, t, true, true); }},
        {"CopyMultiSet, copy not put in place",
         {ManagementStep::SwapIntoPlace},
         [](auto& s, auto& t) { return F().CopyMultiSet(s, t); }},
        {"Move over a set, parameter file not moved",
         {ManagementStep::RenameFile},
         [](auto& s, auto& t) { return F().Move(s, t, true); }},
        {"Move over a set, folder not moved",
         {ManagementStep::RenameFolder},
         [](auto& s, auto& t) { return F().Move(s, t, true); }},
        {"Move over a set across volumes, source not removable",
         {ManagementStep::OtherVolume, ManagementStep::RemoveSource},
         [](auto& s, auto& t) { return F().Move(s, t, true); }},
        {"Move with control across volumes, parameter file not copied",
         {ManagementStep::OtherVolume, ManagementStep::CopyParameterFile},
         [](auto& s, auto& t) { return F().Move(s, t + QStringLiteral("Free"), control, feedback, true); }},
        {"Rename, parameter file not moved",
         {ManagementStep::RenameFile},
         [](auto& s, auto& t) { return F().Rename(s, QFileInfo(t).fileName() + QStringLiteral("Free")); }},
    };
    for (const SetKind& kind : setKinds())
    {
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::string(kind.name) + " / " + row.name);
            const QString root = TestSupport::makeTempFolder();
            const QString dir = root + QStringLiteral("/dir");
            ASSERT_TRUE(QDir().mkpath(dir));
            const QString source = dir + QStringLiteral("/S");
            const QString target = dir + QStringLiteral("/T");
            // The other way round from the merge test: here the source changes its kind and the
            // target stays native. The user's files are put into the target, because a roll-back
            // that restored just the set's own files would lose them.
            kind.make(root, source);
            makeNative(target);
            ASSERT_TRUE(writeBytes(target + QStringLiteral("/notes.txt"), "the user's notes"));
            ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/Exports")));
            ASSERT_TRUE(writeBytes(target + QStringLiteral("/Exports/a.csv"), "1,2"));
            const Tree before = folderTree(root);
            // Starts as true, so that a call that ends by an exception also fails the check for a
            // refusal below.
            bool result = true;
            {
                const std::vector<ManagementStep> faults = row.faults;
                // The hook is asked at the steps of the management calls; true makes the step
                // fail, or, for OtherVolume, take the other way. It holds its own copy of the list
                // and does not depend on the row.
                SetApi::Private::setManagementFault([faults](ManagementStep step, const QString&) {
                    return std::find(faults.begin(), faults.end(), step) != faults.end();
                });
                EXPECT_NO_THROW(result = row.run(source, target));
                // The hook is global, so it must be gone before the next row builds its sets. That
                // is why the call above is checked with EXPECT: an ASSERT would leave the test
                // with the fault still set.
                SetApi::Private::setManagementFault({});
            }
            EXPECT_FALSE(result);
            EXPECT_TREE(before, folderTree(root));
        }
    }
}

//! The contents of every file of a tree, as a sorted list (names left out).
std::vector<QByteArray> contents(const Tree& tree)
{
    // Folders (trailing slash) and links (" -> " in the name) carry no file bytes and are left
    // out. The list is sorted because std::set_difference needs sorted input, and equal contents
    // stay in it as often as they occur: two files with "first buffer" count twice.
    std::vector<QByteArray> all;
    for (const auto& [name, bytes] : tree)
        if (!name.endsWith(QLatin1Char('/')) && !name.contains(QLatin1String(" -> ")))
            all.push_back(bytes);
    std::sort(all.begin(), all.end());
    return all;
}

// Lets the step of the row fail and, with it, the step that moves things back, so the call cannot
// restore the old state in the usual way. The files may then lie in other places, but none may be
// lost and the log has to say where they are.
TEST(SetManagementRollBack, ARollBackThatCannotFinishSaysWhatItLeftWhereAndDeletesNothing)
{
    using SetApi::Private::ManagementStep;
    struct Row
    {
        const char* name;
        ManagementStep step;
        std::function<bool(const QString& source, const QString& target)> run;
    };
    const Row rows[] = {
        {"Move over a set, parameter file not moved", ManagementStep::RenameFile,
         [](auto& s, auto& t) { return F().Move(s, t, true); }},
        {"Copy merge, copy not put in place", ManagementStep::SwapIntoPlace,
         [](auto& s, auto& t) { return F().Copy(s, t, true, false); }},
        {"Remove, folder not deletable", ManagementStep::DeleteFolderAside,
         [](auto&, auto& t) { return F().Remove(t); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const QString root = TestSupport::makeTempFolder();
        const QString source = root + QStringLiteral("/S");
        const QString target = root + QStringLiteral("/T");
        makeNative(source);
        makeNative(target);
        // Source and target are both native and hold the same bytes in their first two buffers, so
        // a copy of the source could stand in for a lost buffer of the target when contents are
        // counted. This third buffer occurs once and gives such a loss away.
        ASSERT_TRUE(writeBytes(target + QStringLiteral("/B00003.im7"), "the target's own buffer"));
        ASSERT_TRUE(writeBytes(target + QStringLiteral("/notes.txt"), "the user's notes"));
        const Tree before = folderTree(root);
        std::vector<QString> logged;
        // The handler writes into a list that lives for one pass of the loop. It must be taken off
        // the logger, as done after the call, before that list goes out of scope.
        SetApi::SetLogger::instance().setHandler(
            [&logged](const QString&, const QString& entry) { logged.push_back(entry); });
        const ManagementStep step = row.step;
        SetApi::Private::setManagementFault(
            [step](ManagementStep at, const QString&) { return at == step || at == ManagementStep::MoveBack; });
        bool result = true;
        EXPECT_NO_THROW(result = row.run(source, target));
        SetApi::Private::setManagementFault({});
        SetApi::SetLogger::instance().setHandler({});
        EXPECT_FALSE(result);
        // Every byte is still on disk, and the log names each place something was left.
        const Tree after = folderTree(root);
        std::vector<QByteArray> missing;
        const std::vector<QByteArray> had = contents(before);
        const std::vector<QByteArray> has = contents(after);
        // Collects what was there before and is not there now. Extra files, such as a copy left
        // half way, do not count: the promise is that nothing is lost, not that nothing is added.
        std::set_difference(had.begin(), had.end(), has.begin(), has.end(), std::back_inserter(missing));
        EXPECT_TRUE(missing.empty()) << missing.size() << " files lost";
        // A change undone through its journal does not take the failing roll-back step of the
        // call: then both sets are back whole and nothing needs a note.
        if (logged.empty())
        {
            EXPECT_TREE(before, after);
            continue;
        }
        for (const QString& entry : logged)
        {
            // Each note has to tell the place, in one of the two wordings "it is left at" or "it
            // is left there".
            const QRegularExpressionMatch left =
                QRegularExpression(QStringLiteral("it is left (at|there)")).match(entry);
            EXPECT_TRUE(left.hasMatch()) << entry.toStdString();
        }
        // Looks for one leftover that is named by its full path. The first part of the entry is
        // used, so for a file inside a folder whose name starts with _Temp the log has to name
        // that folder and not the single file.
        bool namesALeftover = false;
        for (const auto& [name, bytes] : after)
            for (const QString& entry : logged)
                namesALeftover = namesALeftover || (name.startsWith(QLatin1String("_Temp")) &&
                                                    entry.contains(root + QLatin1Char('/') + name.section('/', 0, 0)));
        EXPECT_TRUE(namesALeftover || after == before);
    }
}

// ---------------------------------------------------------------------------------------
// The set folder as a symbolic link.

QByteArray linkTextOf(const QString& path)
{
    // Reads the link's own text, because Qt's symLinkTarget() gives an absolute path and would
    // hide whether a link is relative. readlink() writes no closing zero and returns the length,
    // so the buffer is cut to it; on an error, for instance when the path is no link, the text is
    // empty.
    QByteArray text(4096, '\0');
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text.data(), size_t(text.size()));
    text.truncate(length < 0 ? 0 : length);
    return text;
}

TEST(SetManagementLinks, ALinkIsRemovedAndMovedAsALinkAndCopiedAsWhatItHolds)
{
    struct Row
    {
        const char* name;
        //! The call on the set dir/S; the target, where there is one, is dir/deeper/T.
        std::function<bool(const QString& source, const QString& target)> run;
        enum
        {
            // The outcome selects the checks after the call: Removed and Moved deal with the link
            // itself, Copied expects a real folder at the target, and Refused expects the tree as
            // it was.
            Removed,
            Moved,
            Copied,
            Refused,
        } outcome;
    };
    static RTE::ActivityControl control;
    static RTE::ActivityFeedback feedback;
    C_SetFactory& f = C_SetFactory::Instance();
    const Row rows[] = {
        {"Remove(path)", [&](auto& s, auto&) { return f.Remove(s); }, Row::Removed},
        {"Remove(path, errorText)",
         [&](auto& s, auto&) {
             QString errorText;
             return f.Remove(s, errorText);
         },
         Row::Removed},
        {"Remove with control", [&](auto& s, auto&) { return f.Remove(s, control, feedback, nullptr); }, Row::Removed},
        {"list Remove", [&](auto& s, auto&) { return f.Remove(QList<QString>{s}, control, feedback, nullptr); },
         Row::Removed},
        {"Remove into a trash can",
         [&](auto& s, auto&) {
             // The link now lies two folders deeper, in dir/deeper/trash, and must still lead to
             // store/Real. The canonical path follows the links to the end and is empty when they
             // lead nowhere, so a relative link moved with its old text would fail the comparison.
             const auto trashCan = std::make_shared<SetApi::SetTrashCan>(
                 QFileInfo(s).path() + QStringLiteral("/deeper/trash"), QString(), false, false);
             return trashCan->isValid() && f.Remove(s, control, feedback, trashCan) &&
                    QFileInfo(QFileInfo(s).path() + QStringLiteral("/deeper/trash/S")).canonicalFilePath() ==
                        QFileInfo(QFileInfo(s).path() + QStringLiteral("/../store/Real")).canonicalFilePath();
         },
         Row::Removed},
        {"Move", [&](auto& s, auto& t) { return f.Move(s, t, true); }, Row::Moved},
        {"Move with control", [&](auto& s, auto& t) { return f.Move(s, t, control, feedback, true); }, Row::Moved},
        {"Move across volumes (as the copy and removal do it)",
         [&](auto& s, auto& t) {
             // Makes the move take the way by copy and removal without a second file system. The
             // fault is cleared before the answer is returned, so that it does not reach the next
             // row.
             SetApi::Private::setManagementFault([](SetApi::Private::ManagementStep step, const QString&) {
                 return step == SetApi::Private::ManagementStep::OtherVolume;
             });
             const bool done = f.Move(s, t, true);
             SetApi::Private::setManagementFault({});
             return done;
         },
         Row::Moved},
        {"Rename to another depth (a new name is one name in the set's folder)",
         [&](auto& s, auto&) { return f.Rename(s, QStringLiteral("deeper/T")); }, Row::Refused},
        {"Copy", [&](auto& s, auto& t) { return f.Copy(s, t, true, false); }, Row::Copied},
        {"Copy with control", [&](auto& s, auto& t) { return f.Copy(s, t, control, feedback, true, true); },
         Row::Copied},
        {"Copy onto a target whose folder leads to the source's",
         [&](auto& s, auto&) {
             // Builds a second set, Alias, whose folder is a link to the folder the source uses
             // too. Replacing Alias's contents would then destroy the source's. The parameter file
             // gets a parameter line, SetType, so that it is more than a bare group line.
             const QString t = QFileInfo(s).path() + QStringLiteral("/Alias");
             QFile::link(QFileInfo(s).canonicalFilePath(), t);
             writeBytes(t + QStringLiteral(".set"), "#GROUP Sets\nSetType = 0;\n");
             // The chain goes on to the next call as long as the one before was refused. The row
             // is therefore false, as expected, just when all four calls refuse.
             return f.Copy(s, t, true, false) || f.Copy(s, t, true, true) || f.CopyMultiSet(s, t) || f.Move(s, t, true);
         },
         Row::Refused},
    };
    for (const bool relative : {false, true})
    {
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::string(row.name) + (relative ? " / relative link" : " / absolute link"));
            const QString root = TestSupport::makeTempFolder();
            const QString dir = root + QStringLiteral("/dir");
            const QString real = root + QStringLiteral("/store/Real");
            ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/deeper")));
            makeNative(real);
            ASSERT_TRUE(writeBytes(real + QStringLiteral("/mine.txt"), "the user's own file"));
            // The parameter file goes to dir/S.set while the folder stays in store. The set S thus
            // exists through the link alone, and store/Real has no parameter file beside it.
            ASSERT_TRUE(QFile::rename(real + QStringLiteral(".set"), dir + QStringLiteral("/S.set")));
            // The relative text counts from the folder of the link: dir/../store/Real. symlink()
            // stores the text as given, and the checks after a move compare against it.
            const QByteArray text = relative ? QByteArray("../store/Real") : QFile::encodeName(real);
            ASSERT_EQ(::symlink(text.constData(), QFile::encodeName(dir + QStringLiteral("/S")).constData()), 0);
            const Tree before = folderTree(root);
            const QString source = dir + QStringLiteral("/S");
            const QString target = dir + QStringLiteral("/deeper/T");

            bool result = false;
            ASSERT_NO_THROW(result = row.run(source, target));
            const Tree after = folderTree(root);
            // What the link leads to is never touched.
            EXPECT_TREE(subTree(before, QStringLiteral("store")), subTree(after, QStringLiteral("store")));
            switch (row.outcome)
            {
            case Row::Removed:
                EXPECT_TRUE(result);
                EXPECT_FALSE(QFileInfo::exists(source + QStringLiteral(".set")));
                // Asks about the link itself. What it leads to still exists and has to, as checked
                // above for the whole of store.
                EXPECT_FALSE(QFileInfo(source).isSymLink());
                break;
            case Row::Moved:
                EXPECT_TRUE(result);
                EXPECT_FALSE(QFileInfo(source).isSymLink());
                ASSERT_TRUE(QFileInfo(target).isSymLink());
                // The target lies one folder deeper than the source, so a relative link needs one
                // more step up: "../store/Real" seen from dir becomes "../../store/Real" seen from
                // dir/deeper. An absolute text is valid from both places.
                EXPECT_EQ(QFileInfo(target).canonicalFilePath(), QFileInfo(real).canonicalFilePath());
                // A relative link stays relative, an absolute one keeps its text.
                if (relative)
                    EXPECT_EQ(linkTextOf(target), QByteArray("../../store/Real"));
                else
                    EXPECT_EQ(linkTextOf(target), text);
                EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral(".set")));
                EXPECT_TRUE(C_SetFactory::Instance().Open(target, false)->IsOpen());
                break;
            case Row::Copied:
                EXPECT_TRUE(result);
                EXPECT_TRUE(QFileInfo(source).isSymLink());
                EXPECT_FALSE(QFileInfo(target).isSymLink());
                // Compares the whole folder, so mine.txt, the user's own file behind the link, has
                // to be in the copy as well.
                EXPECT_TREE(subTree(before, QStringLiteral("store/Real")),
                            subTree(after, QStringLiteral("dir/deeper/T")));
                break;
            case Row::Refused:
                EXPECT_FALSE(result);
                Tree withoutAlias = after;
                // The Alias row makes dir/Alias and dir/Alias.set itself, after the first tree was
                // taken; both start with this text. For the refused rename nothing matches and the
                // tree is compared as it is.
                std::erase_if(withoutAlias,
                              [](const auto& entry) { return entry.first.startsWith(QLatin1String("dir/Alias")); });
                EXPECT_TREE(before, withoutAlias);
                break;
            }
        }
    }
}

TEST(SetManagementLinks, LinksInsideAMovedFolderStillLeadWhereTheyLed)
{
    struct Row
    {
        const char* name;
        bool acrossVolumes;
    };
    for (const Row& row : {Row{"on one volume", false}, Row{"across volumes", true}})
    {
        SCOPED_TRACE(row.name);
        const QString root = TestSupport::makeTempFolder();
        const QString dir = root + QStringLiteral("/dir");
        // The target is two folders deeper than the source, so a link that leads out of the set
        // must be rewritten to keep its goal, whereas one within the set must not.
        ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/a/b")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/raw")));
        ASSERT_TRUE(writeBytes(root + QStringLiteral("/raw/B00003.im7"), "raw buffer"));
        const QString source = dir + QStringLiteral("/S");
        makeNative(source);
        // One link leads out of the set folder, one to a file inside it.
        ASSERT_TRUE(QFile::link(QStringLiteral("../../raw/B00003.im7"), source + QStringLiteral("/B00003.im7")));
        ASSERT_TRUE(QFile::link(QStringLiteral("B00001.im7"), source + QStringLiteral("/alias.im7")));
        const QString target = dir + QStringLiteral("/a/b/T");
        if (row.acrossVolumes)
            SetApi::Private::setManagementFault([](SetApi::Private::ManagementStep step, const QString&) {
                return step == SetApi::Private::ManagementStep::OtherVolume;
            });
        // The answer is kept and checked after the fault is cleared; an ASSERT directly on the
        // call could leave the test with the fault still set.
        const bool done = F().Move(source, target, true);
        SetApi::Private::setManagementFault({});
        ASSERT_TRUE(done);
        // From dir/S two steps up reach the root; from dir/a/b/T it takes four, hence "../../"
        // becomes "../../../../" before raw/B00003.im7. Reading through the link then shows that
        // the new text leads to the file.
        EXPECT_EQ(linkTextOf(target + QStringLiteral("/B00003.im7")), QByteArray("../../../../raw/B00003.im7"));
        EXPECT_EQ(SetTest::readBytes(target + QStringLiteral("/B00003.im7")), QByteArray("raw buffer"));
        EXPECT_EQ(linkTextOf(target + QStringLiteral("/alias.im7")), QByteArray("B00001.im7"));
        EXPECT_EQ(SetTest::readBytes(target + QStringLiteral("/alias.im7")), QByteArray("first buffer"));

        // A copy holds what the links lead to.
        const QString copy = dir + QStringLiteral("/C");
        ASSERT_TRUE(F().Copy(target, copy, true, false));
        EXPECT_FALSE(QFileInfo(copy + QStringLiteral("/B00003.im7")).isSymLink());
        EXPECT_EQ(SetTest::readBytes(copy + QStringLiteral("/B00003.im7")), QByteArray("raw buffer"));
        EXPECT_EQ(SetTest::readBytes(copy + QStringLiteral("/alias.im7")), QByteArray("first buffer"));
    }
}

// ---------------------------------------------------------------------------------------
// Another volume.

//! Runs the body in a forked child; the child's text (empty when all went well) comes back.
QByteArray inChild(const std::function<QByteArray()>& body)
{
    // The body runs in a process of its own because it changes the mounts it sees. Checks made in
    // the child would not count in this process, so the body reports by text, which comes back
    // through the pipe.
    int pipe[2];
    if (::pipe(pipe) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(pipe[0]);
        QByteArray text;
        try
        {
            text = body();
        }
        catch (const std::exception& error)
        {
            // An exception must not leave this block: it would carry the child on into the test
            // runner's code, as a second copy of the whole test program. It is turned into a text
            // that the parent reports.
            text = QByteArray("exception: ") + error.what();
        }
        const ssize_t written = ::write(pipe[1], text.constData(), size_t(text.size()));
        (void)written;
        ::close(pipe[1]);
        ::_exit(0);
    }
    ::close(pipe[1]);
    QByteArray text;
    char buffer[512];
    // read() returns 0 when no process holds the writing end any more, which is why the parent
    // closed its own copy above. Reading comes before waiting: a text larger than the pipe's
    // buffer would otherwise block the child in write() and the parent in waitpid().
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal may have sent nothing, and an empty text would mean success, so
    // this case gets a text of its own.
    if (!WIFEXITED(status))
        return "the child ended abnormally";
    return text;
}

//! Mounts a small tmpfs at the folder in a private mount namespace of this (child)
//! process; the reason when it cannot.
QByteArray mountPrivateTmpfs(const QString& folder)
{
    // The order matters. First the process gets its own mount namespace, then the mounts in it are
    // made private, and then the tmpfs is mounted: with shared mounts it would also appear outside
    // the child. The mount goes away with the child, so nothing has to be unmounted.
    if (::unshare(CLONE_NEWNS) != 0)
        return "unshare(CLONE_NEWNS) failed";
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "making the mounts private failed";
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=8m") != 0)
        return "mounting a tmpfs failed";
    return QByteArray();
}

TEST(SetManagementVolumes, MovesAndCopiesTakeEverySubSetAcrossVolumes)
{
    if (!TestSupport::runsAsRoot())
        GTEST_SKIP() << "a second file system needs a private mount namespace, which needs root";
    for (const SetKind& kind : setKinds())
    {
        SCOPED_TRACE(kind.name);
        const QString root = TestSupport::makeTempFolder();
        const QString dir = root + QStringLiteral("/dir");
        const QString volume = root + QStringLiteral("/volume");
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(QDir().mkpath(volume));
        const QString source = dir + QStringLiteral("/S");
        kind.make(root, source);
        const QByteArray outcome = inChild([&]() -> QByteArray {
            const QByteArray mounted = mountPrivateTmpfs(volume);
            // The prefix tells the parent that the machine cannot run the test; a text without it
            // counts as a failure.
            if (!mounted.isEmpty())
                return "skip: " + mounted;
            if (QStorageInfo(volume).device() == QStorageInfo(dir).device())
                return "skip: the tmpfs is not another volume";
            C_SetFactory& f = C_SetFactory::Instance();
            RTE::ActivityControl control;
            RTE::ActivityFeedback feedback;
            // Taken after the mount, so the tree covers both volumes in one: dir on the old one
            // and the still empty folder volume on the new one.
            const Tree before = folderTree(root);
            QByteArray failures;
            // The management call stands in the argument list and has therefore run before this
            // body reads the tree. Masking touches volume/C alone, so the two moves are compared
            // with their full parameter files.
            const auto check = [&](const char* what, bool done, const Tree& expected) {
                const Tree after = folderTree(root);
                if (!done)
                    failures += QByteArray(what) + " failed; ";
                else if (maskedMetadata(after, QStringLiteral("volume/C")) != expected)
                    failures += QByteArray(what) + " left another tree; ";
            };
            // The three steps build on one another: the move back has to restore the first tree
            // exactly, and the copy's expected tree is worked out from that tree.
            check("Move to the other volume", f.Move(source, volume + QStringLiteral("/T"), true),
                  moved(before, QStringLiteral("dir/S"), QStringLiteral("volume/T")));
            check("Move back with control", f.Move(volume + QStringLiteral("/T"), source, control, feedback, true),
                  before);
            check("Copy to the other volume", f.Copy(source, volume + QStringLiteral("/C"), true, true),
                  maskedMetadata(copied(before, QStringLiteral("dir/S"), QStringLiteral("volume/C")),
                                 QStringLiteral("volume/C")));
            return failures;
        });
        // "skip: " has six characters; the rest is the reason. GTEST_SKIP leaves the test, so the
        // remaining kinds are not tried either.
        if (outcome.startsWith("skip: "))
            GTEST_SKIP() << outcome.mid(6).toStdString();
        EXPECT_EQ(outcome.toStdString(), "");
    }
}

// ---------------------------------------------------------------------------------------
// A multi set whose list cannot be saved (a full disk) is removed, moved and renamed all
// the same, and no call throws.

TEST(SetManagementFullDisk, AListThatCannotBeSavedDoesNotBlockTheCalls)
{
    struct Row
    {
        const char* name;
        std::function<bool(const QString& set, const QString& other)> run;
        //! Where the multi set is afterwards, relative to the folder; empty: gone.
        QString after;
    };
    C_SetFactory& f = C_SetFactory::Instance();
    static RTE::ActivityControl control;
    static RTE::ActivityFeedback feedback;
    const Row rows[] = {
        {"Remove(path)", [&](auto& s, auto&) { return f.Remove(s); }, QString()},
        {"Remove(path, errorText)",
         [&](auto& s, auto&) {
             QString errorText;
             return f.Remove(s, errorText);
         },
         QString()},
        {"Remove with control", [&](auto& s, auto&) { return f.Remove(s, control, feedback, nullptr); }, QString()},
        {"Move", [&](auto& s, auto&) { return f.Move(s, QFileInfo(s).path() + QStringLiteral("/Moved"), true); },
         QStringLiteral("Moved")},
        {"Rename", [&](auto& s, auto&) { return f.Rename(s, QStringLiteral("Renamed")); }, QStringLiteral("Renamed")},
        {"Move another set over it", [&](auto& s, auto& o) { return f.Move(o, s, true); }, QStringLiteral("Multi")},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const QString folder = TestSupport::makeTempFolder();
        const QString path = folder + QStringLiteral("/Multi");
        const QString other = folder + QStringLiteral("/Other");
        makeNative(other);
        // Needed for the checks on findInCache() below: the multi set and one of its sub sets are
        // to be in the cache when the call comes.
        f.EnableCache(true);
        const std::shared_ptr<SetApi::MultiSet> multi =
            SetApi::MultiSet::Create(path, QStringLiteral("Multi"), I_Set::SET_TYPE_IMAGE);
        SetTests::addNativeSubSet(*multi, QStringLiteral("Sub1"));
        const QString second = path + QStringLiteral("/Sub2");
        // A set made in the multi set's folder but not entered in its list. The attempt to enter
        // it follows under the size limit and fails, so it stays a set of its own.
        SetApi::C_Set::Create(second, QStringLiteral("Sub2"), I_Set::SET_TYPE_IMAGE)->Close();
        f.PushToCache(multi);
        const std::shared_ptr<I_Set> cachedSub = f.Open(path + QStringLiteral("/Sub1"), true);
        ASSERT_TRUE(cachedSub->IsOpen());
        const Tree made = folderTree(folder);

        bool result = false;
        {
            // The limit holds until the end of this block, so the row's call meets the same
            // failing writes as AppendSubSet. It is lifted before the trees are read and compared.
            const TestSupport::FileSizeLimit limit(16);
            ASSERT_TRUE(limit.active());
            // The list cannot be saved: the multi set keeps an unsaved list.
            EXPECT_THROW(multi->AppendSubSet(QStringLiteral("Sub2"), {}), RTE::Exception);
            ASSERT_NO_THROW(result = row.run(path, other));
        }
        EXPECT_TRUE(result);
        // The multi set was closed and dropped with every cached set inside it.
        EXPECT_FALSE(multi->IsOpen());
        // Compares with the old object instead of expecting nothing: after the move of another set
        // over it there is a set at this path again, and that one may be found.
        EXPECT_NE(f.findInCache(path), std::static_pointer_cast<I_Set>(multi));
        EXPECT_NE(f.findInCache(path + QStringLiteral("/Sub1")), cachedSub);
        const Tree after = folderTree(folder);
        // Sub2, which the list could not take, is a set of its own in the multi set's
        // folder, no sub set: a removal or replacement of the multi set keeps it there.
        const auto withSub2 = [&made](Tree tree) {
            // Puts back the entries that removed() took out along with the multi set: both
            // Sub2.set and the folder Sub2 start with this text. The index operator below adds the
            // entry of the folder Multi/ itself with empty bytes, as folders have them in a tree.
            for (const auto& [entry, bytes] : made)
                if (entry.startsWith(QLatin1String("Multi/Sub2")))
                    tree[entry] = bytes;
            tree[QStringLiteral("Multi/")];
            return tree;
        };
        // Three results: gone except for Sub2, replaced by Other with Sub2 still in the folder, or
        // moved as a whole. In the last case Sub2 travels with the folder and needs no special
        // care, but the parameter files are masked because the list may be written anew.
        if (row.after.isEmpty())
            EXPECT_TREE(withSub2(removed(made, QStringLiteral("Multi"))), after);
        else if (row.after == QLatin1String("Multi"))
            EXPECT_TREE(withSub2(moved(removed(made, QStringLiteral("Multi")), QStringLiteral("Other"),
                                       QStringLiteral("Multi"))),
                        after);
        else
            EXPECT_TREE(maskedMetadata(moved(made, QStringLiteral("Multi"), row.after), row.after),
                        maskedMetadata(after, row.after));
        f.EnableCache(false);
    }
}
} // namespace
