// What the factory's removing and replacing calls may touch. A removal removes a set and
// nothing else: every Remove form refuses a name that names no set (a user's folder or
// file, a name the factory's name preparation would change) and deletes nothing. A Move or
// Copy over an existing set replaces only the target set's own entries: a user's files and
// folders in the target's folder stay byte for byte, as a write of the set keeps them; a
// Copy onto an empty folder a host made for it takes that folder.

#include "FolderTree.h"
#include "SetFileTestSupport.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/SetTrashCan.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetTest::folderTree;
using SetTest::ofSet;
using SetTest::Tree;
using SetTest::writeBytes;

namespace
{
C_SetFactory& F()
{
    return C_SetFactory::Instance();
}

//! A native set with two buffers whose bytes name the set.
void makeSet(const QString& path, const QByteArray& content)
{
    const std::shared_ptr<I_Set> set = F().Create(path, SetApi::SET_TYPE_ID_IMAGE, false);
    ASSERT_TRUE(set->IsOpen()) << path.toStdString();
    set->Close();
    ASSERT_TRUE(writeBytes(path + QStringLiteral("/B00001.im7"), content + " first"));
    ASSERT_TRUE(writeBytes(path + QStringLiteral("/B00002.im7"), content + " second"));
}

bool putFile(const QString& path, const QByteArray& bytes)
{
    return QDir().mkpath(QFileInfo(path).absolutePath()) && writeBytes(path, bytes);
}

//! Runs the call with the working folder set to dir, so that relative names are tried too.
template <typename Call>
auto runIn(const QString& dir, Call call)
{
    const QString current = QDir::currentPath();
    QDir::setCurrent(dir);
    const auto result = call();
    QDir::setCurrent(current);
    return result;
}

// ---------------------------------------------------------------------------------------
// Every Remove form against names that name no set.

struct RemoveForm
{
    const char* name;
    //! The call's answer; errorText is filled by the form that reports one.
    std::function<bool(const QString& path, QString& errorText)> run;
    bool reportsText;
};

const std::vector<RemoveForm>& removeForms()
{
    static RTE::ActivityControl control;
    static RTE::ActivityFeedback feedback;
    static const std::vector<RemoveForm> all = {
        {"Remove(path)", [](auto& p, auto&) { return F().Remove(p); }, false},
        {"Remove(path, errorText)", [](auto& p, auto& text) { return F().Remove(p, text); }, true},
        {"Remove with control", [](auto& p, auto&) { return F().Remove(p, control, feedback, nullptr); }, false},
        {"list Remove", [](auto& p, auto&) { return F().Remove(QList<QString>{p}, control, feedback, nullptr); },
         false},
        {"Remove into a trash can",
         [](auto& p, auto&) {
             // The trash can lies beside the compared tree, on its volume.
             const auto trash = std::make_shared<SetApi::SetTrashCan>(
                 TestSupport::makeTempFolder() + QStringLiteral("/trash"), QString(), true, false);
             return F().Remove(p, control, feedback, trash);
         },
         false},
    };
    return all;
}

struct Name
{
    const char* name;
    const char* path; //!< {D} is the folder with the set S in it; relative names run there
    bool removes;     //!< true: the set S is removed (the rows that show the check can see a removal)
    bool answer;
    //! What the error text names and says, where the form reports one.
    const char* said = nullptr;
};

//! Runs every form of the list against every name; see Name.
void checkRemovals(const std::vector<RemoveForm>& forms, const std::vector<Name>& names)
{
    for (const RemoveForm& form : forms)
    {
        for (const Name& name : names)
        {
            SCOPED_TRACE(std::string(form.name) + " / " + name.name);
            const QString root = TestSupport::makeTempFolder();
            const QString dir = root + QStringLiteral("/dir");
            ASSERT_TRUE(QDir().mkpath(dir));
            makeSet(dir + QStringLiteral("/S"), "set");
            ASSERT_TRUE(putFile(dir + QStringLiteral("/plain/mine.txt"), "the user's file"));
            ASSERT_TRUE(putFile(dir + QStringLiteral("/lookalike/B00001.im7"), "the user's image"));
            ASSERT_TRUE(writeBytes(dir + QStringLiteral("/notes.txt"), "the user's notes"));
            ASSERT_TRUE(QFile::link(dir + QStringLiteral("/nowhere"), dir + QStringLiteral("/dangling")));
            ASSERT_TRUE(QFile::link(dir + QStringLiteral("/S"), dir + QStringLiteral("/Slink")));
            // Text files of the user's that happen to end in ".set", one with a folder of the
            // same name beside it holding what looks like a buffer.
            ASSERT_TRUE(writeBytes(dir + QStringLiteral("/report.set"), "Quarterly report\nAll values = fine;\n"));
            ASSERT_TRUE(putFile(dir + QStringLiteral("/report/B00001.im7"), "the user's image"));
            ASSERT_TRUE(writeBytes(dir + QStringLiteral("/memo.set"), "call back on Monday\n"));
            // ".set" files that hold no parameter line: empty, or only the lines a parameter
            // file begins with, each beside a folder holding what looks like a buffer.
            for (const auto& [name, text] :
                 {std::pair{"blank", QByteArray()}, std::pair{"grouped", QByteArray("#GROUP Sets\n")},
                  std::pair{"headed",
                            "// set file <" + dir.toUtf8() + "/headed.set> created by Zentu\n\n#GROUP Sets\n"}})
            {
                ASSERT_TRUE(writeBytes(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".set"), text));
                ASSERT_TRUE(putFile(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral("/B00001.im7"),
                                    "the user's image"));
            }
            const Tree before = folderTree(root);
            const QString path = QString::fromUtf8(name.path).replace(QStringLiteral("{D}"), dir);
            QString errorText;
            bool answer = !name.answer;
            ASSERT_NO_THROW(answer = runIn(dir, [&] { return form.run(path, errorText); }));
            EXPECT_EQ(answer, name.answer);
            if (form.reportsText)
            {
                EXPECT_EQ(errorText.isEmpty(), name.answer) << errorText.toStdString();
                if (name.said)
                {
                    EXPECT_TRUE(errorText.contains(QString::fromUtf8(name.said).replace(QStringLiteral("{D}"), dir)))
                        << errorText.toStdString();
                }
            }
            Tree expected = before;
            if (name.removes)
                for (auto entry = expected.begin(); entry != expected.end();)
                    entry = ofSet(entry->first, QStringLiteral("dir/S")) ? expected.erase(entry) : std::next(entry);
            EXPECT_TREE(expected, folderTree(root));
        }
    }
}

//! Names that name no set, and the names of the set S among them (see Name).
const std::vector<Name>& namesBesideTheSet()
{
    static const std::vector<Name> all = {
        {"a plain folder of the user's", "{D}/plain", false, false},
        {"a plain folder holding a buffer-like file", "{D}/lookalike", false, false},
        {"a file of the user's", "{D}/notes.txt", false, false},
        {"a dangling link", "{D}/dangling", false, false},
        {"the set with a trailing dot", "{D}/S.", false, false},
        {"the set with a trailing blank", "{D}/S ", false, false},
        {"the set with a trailing slash", "{D}/S/", false, false},
        {"the set with two trailing dots", "{D}/S..", false, false},
        {"the empty name", "", false, false},
        {".", ".", false, false},
        {"./", "./", false, false},
        {"..", "..", false, false},
        {"the set's folder as {D}/S/.", "{D}/S/.", false, false},
        {"a link to the set's folder", "{D}/Slink", false, false},
        {"a link to the set's folder with a trailing slash", "{D}/Slink/", false, false},
        {"a path below a file of the user's", "{D}/notes.txt/S", false, true},
        {"the set with a trailing tab", "{D}/S\t", false, false},
        {"the folder above the set as {D}/S/..", "{D}/S/..", false, false},
        {"nothing at the name", "{D}/missing", false, true},
        {"the set through a user's folder and \"..\"", "{D}/plain/../S", true, true},
        {"the set", "{D}/S", true, true},
        {"the set named by its parameter file", "{D}/S.set", true, true},
        {"the set, relative", "S", true, true},
    };
    return all;
}

TEST(SetManagementOwnEntries, EveryRemoveFormRefusesANameThatNamesNoSetAndDeletesNothing)
{
    checkRemovals({removeForms().begin(), removeForms().end() - 1}, namesBesideTheSet());
}

// The trash can takes a set and nothing else either: its put refuses the same names.
TEST(SetManagementOwnEntries, RemoveIntoATrashCanRefusesANameThatNamesNoSetAndDeletesNothing)
{
    checkRemovals({removeForms().back()}, namesBesideTheSet());
}

// A ".set" file the reader does not take for a set's parameter file (a user's text that
// holds no line of one) makes no set: every form refuses it, naming the file and why, and
// deletes neither it nor the folder of the same name.
TEST(SetManagementOwnEntries, EveryRemoveFormRefusesAUsersFileNamedLikeAParameterFile)
{
    const std::vector<Name> names = {
        {"a user's text file named .set beside a user's folder", "{D}/report", false, false,
         "\"{D}/report.set\" holds no set parameters"},
        {"the same, named by the text file", "{D}/report.set", false, false,
         "\"{D}/report.set\" holds no set parameters"},
        {"a user's text file named .set without a folder", "{D}/memo", false, false,
         "\"{D}/memo.set\" holds no set parameters"},
        {"a user's text file named .set, relative", "report", false, false, "holds no set parameters"},
        // A header line proves nothing alone, and an empty file holds nothing of a set.
        {"an empty .set file beside a folder", "{D}/blank", false, false, "\"{D}/blank.set\" holds no set parameters"},
        {"a .set file holding only the group line", "{D}/grouped", false, false,
         "\"{D}/grouped.set\" holds no set parameters"},
        {"a .set file holding only the header and group lines", "{D}/headed.set", false, false,
         "\"{D}/headed.set\" holds no set parameters"},
    };
    checkRemovals(removeForms(), names);
}

// A damaged parameter file that still holds a parameter line is the set's: every form
// removes the set as the reader sees it (the parameter file and the buffers it reads) and
// keeps the user's files in its folder. One cut before its first parameter line (to
// nothing, or to the header and group lines that anyone can type) proves no set: every
// form refuses it and deletes nothing.
TEST(SetManagementOwnEntries, EveryRemoveFormRemovesASetWhoseParameterFileIsDamagedAsTheReaderReadsIt)
{
    struct Damaged
    {
        const char* name;
        QByteArray parameterFile;
        bool removes;
    };
    const Damaged damaged[] = {
        {"cut to nothing", QByteArray(), false},
        {"cut after its first line", "// set file <D/S.set> created by Zentu\n", false},
        {"cut after its group line", "\n#GROUP Sets\n", false},
        {"one parameter left", "SetType = 1;", true},
        {"cut inside its second parameter line",
         "// set file <D/S.set> created by Zentu\n\n#GROUP Sets\nSetType = 1;\nSetTi", true},
    };
    for (const RemoveForm& form : removeForms())
    {
        for (const Damaged& row : damaged)
        {
            SCOPED_TRACE(std::string(form.name) + " / " + row.name);
            const QString root = TestSupport::makeTempFolder();
            const QString set = root + QStringLiteral("/S");
            makeSet(set, "set");
            ASSERT_TRUE(writeBytes(set + QStringLiteral(".set"), row.parameterFile));
            ASSERT_TRUE(writeBytes(set + QStringLiteral("/notes.txt"), "the user's notes"));
            EXPECT_EQ(F().Exists(set), row.removes);
            const Tree before = folderTree(root);
            QString errorText;
            EXPECT_EQ(form.run(set, errorText), row.removes) << errorText.toStdString();
            if (form.reportsText && !row.removes)
            {
                EXPECT_TRUE(errorText.contains(QStringLiteral("holds no set parameters"))) << errorText.toStdString();
            }
            const Tree removed = {{QStringLiteral("S/"), QByteArray()},
                                  {QStringLiteral("S/notes.txt"), QByteArray("the user's notes")}};
            EXPECT_TREE(row.removes ? removed : before, folderTree(root));
        }
    }
}

// ---------------------------------------------------------------------------------------
// Move and Copy over an existing set keep the user's entries of the target's folder.

struct Replacing
{
    const char* name;
    std::function<bool(const QString& s, const QString& t)> run;
    bool sourceKept;
};

const std::vector<Replacing>& replacingCalls()
{
    static const std::vector<Replacing> all = {
        {"Move over a set", [](auto& s, auto& t) { return F().Move(s, t, true); }, false},
        {"Copy replacing, with sub-folders", [](auto& s, auto& t) { return F().Copy(s, t, true, true); }, true},
        {"Copy replacing, without sub-folders", [](auto& s, auto& t) { return F().Copy(s, t, false, true); }, true},
        {"Copy merging", [](auto& s, auto& t) { return F().Copy(s, t, true, false); }, true},
    };
    return all;
}

//! The bytes of the buffer files of the set at the path, by name.
Tree buffersOf(const QString& path)
{
    Tree buffers;
    for (const auto& [name, bytes] : folderTree(path))
        if (name.endsWith(QLatin1String(".im7")) && !name.contains(QLatin1Char('/')))
            buffers[name] = bytes;
    return buffers;
}

TEST(SetManagementOwnEntries, ReplacingMoveAndCopyKeepTheUsersEntriesOfTheTargetsFolder)
{
    for (const Replacing& call : replacingCalls())
    {
        SCOPED_TRACE(call.name);
        const QString root = TestSupport::makeTempFolder();
        const QString s = root + QStringLiteral("/S");
        const QString t = root + QStringLiteral("/T");
        makeSet(s, "source");
        makeSet(t, "target");
        ASSERT_TRUE(writeBytes(t + QStringLiteral("/B00003.im7"), "the target's own third buffer"));
        ASSERT_TRUE(writeBytes(t + QStringLiteral("/notes.txt"), "the user's notes"));
        ASSERT_TRUE(putFile(t + QStringLiteral("/Exports/a.csv"), "1,2"));
        ASSERT_TRUE(writeBytes(t + QStringLiteral("/.hidden-notes"), "the user's hidden notes"));
        const Tree sourceBuffers = buffersOf(s);
        const Tree before = folderTree(root);

        ASSERT_TRUE(call.run(s, t));
        const Tree after = folderTree(root);
        for (const char* kept : {"T/notes.txt", "T/Exports/a.csv", "T/.hidden-notes"})
        {
            ASSERT_EQ(after.count(QString::fromUtf8(kept)), 1u) << kept;
            EXPECT_EQ(after.at(QString::fromUtf8(kept)), before.at(QString::fromUtf8(kept))) << kept;
        }
        // The target set is the source's now: its buffers, and none of the old target's.
        EXPECT_TREE(sourceBuffers, buffersOf(t));
        const std::shared_ptr<I_Set> opened = F().Open(t, true);
        ASSERT_TRUE(opened && opened->IsOpen());
        EXPECT_EQ(opened->getSize(), 2u);
        opened->Close();
        EXPECT_EQ(F().Exists(s), call.sourceKept);
        for (const auto& [name, bytes] : after)
            EXPECT_FALSE(name.startsWith(QLatin1String("_Temp"))) << name.toStdString();
    }
}

// A Move over a set whose user's entry has the name of an entry the moved set brings, or
// over a set when the moved set has no folder of its own to take the user's entries: the
// move is refused before anything moves, so that no user's file is lost.
TEST(SetManagementOwnEntries, AMoveThatCannotKeepTheUsersEntriesIsRefused)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString& s)> shape;
    };
    const Case cases[] = {
        {"the source holds a file of the same name",
         [](auto& s) { EXPECT_TRUE(writeBytes(s + QStringLiteral("/notes.txt"), "the source's notes")); }},
        {"the source holds a folder of the same name",
         [](auto& s) { EXPECT_TRUE(putFile(s + QStringLiteral("/notes.txt/inner"), "the source's")); }},
        {"the source's folder is a link",
         [](auto& s) {
             EXPECT_TRUE(QDir(s).rename(s, s + QStringLiteral("Real")));
             EXPECT_TRUE(QFile::link(s + QStringLiteral("Real"), s));
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString root = TestSupport::makeTempFolder();
        const QString s = root + QStringLiteral("/S");
        const QString t = root + QStringLiteral("/T");
        makeSet(s, "source");
        makeSet(t, "target");
        ASSERT_TRUE(writeBytes(t + QStringLiteral("/notes.txt"), "the user's notes"));
        c.shape(s);
        const Tree before = folderTree(root);
        EXPECT_FALSE(F().Move(s, t, true));
        EXPECT_TREE(before, folderTree(root));
    }
}

// A Copy onto an empty folder (a host that makes the folder first) takes the folder; onto
// a folder that holds anything, or onto a file, it is refused and leaves it as it was.
TEST(SetManagementOwnEntries, ACopyTakesAnEmptyFolderAndNothingElseThatIsNoSet)
{
    static RTE::ActivityControl control;
    static RTE::ActivityFeedback feedback;
    struct Form
    {
        const char* name;
        std::function<bool(const QString& s, const QString& t)> run;
        int refusedResult; //!< getLastCopyResult() when refused; -1: the form sets none
    };
    const Form forms[] = {
        {"Copy(withSubFolders, replace)", [](auto& s, auto& t) { return F().Copy(s, t, true, true); }, 3},
        {"Copy(withSubFolders, merge)", [](auto& s, auto& t) { return F().Copy(s, t, true, false); }, 3},
        {"Copy with control", [](auto& s, auto& t) { return F().Copy(s, t, control, feedback, false, true); }, -1},
    };
    struct Target
    {
        const char* name;
        std::function<void(const QString& t)> make;
        bool taken;
    };
    const Target targets[] = {
        {"an empty folder", [](auto& t) { EXPECT_TRUE(QDir().mkpath(t)); }, true},
        {"a folder holding a hidden file",
         [](auto& t) { EXPECT_TRUE(putFile(t + QStringLiteral("/.keep"), "the user's")); }, false},
        {"a folder holding an empty folder", [](auto& t) { EXPECT_TRUE(QDir().mkpath(t + QStringLiteral("/sub"))); },
         false},
        {"a file", [](auto& t) { EXPECT_TRUE(writeBytes(t, "the user's file")); }, false},
        {"a link to an empty folder",
         [](auto& t) {
             EXPECT_TRUE(QDir().mkpath(t + QStringLiteral("Real")));
             EXPECT_TRUE(QFile::link(t + QStringLiteral("Real"), t));
         },
         false},
    };
    for (const Form& form : forms)
    {
        for (const Target& target : targets)
        {
            SCOPED_TRACE(std::string(form.name) + " / " + target.name);
            const QString root = TestSupport::makeTempFolder();
            const QString s = root + QStringLiteral("/S");
            const QString t = root + QStringLiteral("/T");
            makeSet(s, "source");
            target.make(t);
            const Tree before = folderTree(root);
            const bool copied = form.run(s, t);
            EXPECT_EQ(copied, target.taken);
            if (!target.taken)
            {
                if (form.refusedResult >= 0)
                {
                    EXPECT_EQ(F().getLastCopyResult(), form.refusedResult);
                }
                EXPECT_TREE(before, folderTree(root));
                continue;
            }
            if (form.refusedResult >= 0)
            {
                EXPECT_EQ(F().getLastCopyResult(), 0);
            }
            EXPECT_TREE(buffersOf(s), buffersOf(t));
            EXPECT_TRUE(F().Exists(t));
            EXPECT_TRUE(F().Exists(s));
        }
    }
}
} // namespace
