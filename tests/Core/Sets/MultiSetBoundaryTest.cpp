// The multi-set folder as a boundary: sub-set names from callers and list files that would
// lead out of the multi set or onto a listed sub set, links inside and around it, and
// buffer titles that name the sets of a conversion. Every call is watched with a listing
// of the whole folder tree around the multi set (names, kinds, link targets, sizes and
// bytes), taken without following links.

#include "ListMultiSet.h"
#include "StoredMultiSetSupport.h"

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/MultiCycleSetConfiguration.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/MultiSetConversion.h"
#include "Core/Sets/SubSetParameter.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include "Utils/QtPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using MultiSetTests::ProbeSet;
using MultiSetTests::readFile;
using MultiSetTests::writeFile;
using SetApi::C_Set;
using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetApi::MultiSet;
using TestSupport::thrownMessage;

using Tree = std::map<QString, QString>;

//! Every entry below the folder, links not followed: "dir", "link -> <target>" or
//! "file <size> <sha1>", by path relative to the folder.
Tree listing(const QString& folder)
{
    Tree tree;
    // Hidden and System are needed to see every entry; on Unix a link whose target is gone is
    // listed only with System. Without the flag FollowSymlinks the iterator does not go down into
    // linked folders, so nothing is listed twice and a link cannot lead out of the folder.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString path = it.next();
        const QFileInfo info(path);
        // The test for a link has to come first. isDir() follows links, so a link to a folder
        // would otherwise be noted as "dir", and replacing the link by a real folder would go
        // unnoticed.
        QString entry;
        if (info.isSymLink())
            entry = QStringLiteral("link -> ") + info.symLinkTarget();
        else if (info.isDir())
            entry = QStringLiteral("dir");
        else
            entry = QStringLiteral("file %1 %2")
                        .arg(info.size())
                        .arg(QString::fromLatin1(
                            QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha1).toHex()));
        // The relative path makes entries comparable with short fixed texts such as "Out/Run",
        // wherever the temporary folder lies.
        tree[QDir(folder).relativeFilePath(path)] = entry;
    }
    return tree;
}

//! The entries of `after` that `before` does not have or has otherwise, and those gone.
std::vector<QString> changes(const Tree& before, const Tree& after)
{
    // New entries are marked "+ ", different ones "~ " and missing ones "- ". A renamed file thus
    // gives two lines. New and different entries come first, then the missing ones, each group
    // sorted by path because the map is. An empty result means that both trees are equal down to
    // the bytes of the files.
    std::vector<QString> changed;
    for (const auto& [path, entry] : after)
    {
        const auto found = before.find(path);
        if (found == before.end())
            changed.push_back(QStringLiteral("+ ") + path);
        else if (found->second != entry)
            changed.push_back(QStringLiteral("~ ") + path);
    }
    // The loop above sees only what exists afterwards, so entries that are gone need this second
    // pass in the other direction.
    for (const auto& [path, entry] : before)
    {
        if (after.find(path) == after.end())
            changed.push_back(QStringLiteral("- ") + path);
    }
    return changed;
}

//! A folder with a multi set "Loop" (native sub sets A with two buffers and B with one), a
//! second multi set "Target" with one sub set, a native set "x" and a user's file beside
//! them, and a folder "outside" with a native set and a file that no call may touch.
class MultiSetBoundary : public testing::Test
{
protected:
    void SetUp() override
    {
        root = TestSupport::makeTempFolder();
        loop = root + QStringLiteral("/Loop");
        {
            // The block ends the life of the created object before a test opens the same multi set
            // again.
            const auto created = MultiSet::Create(loop, QStringLiteral("Loop"), I_Set::SET_TYPE_IMAGE);
            MultiSetTests::addNativeSubSet(*created, QStringLiteral("A"), 2);
            MultiSetTests::addNativeSubSet(*created, QStringLiteral("B"), 1, 10);
        }
        {
            const auto created = MultiSet::Create(root + QStringLiteral("/Target"), QString(), I_Set::SET_TYPE_IMAGE);
            MultiSetTests::addNativeSubSet(*created, QStringLiteral("T"), 1, 20);
        }
        MultiSetTests::writeNativeSet(root + QStringLiteral("/x"), 1, 30);
        MultiSetTests::writeNativeSet(root + QStringLiteral("/outside/Elsewhere"), 3, 40);
        writeFile(root + QStringLiteral("/user.txt"), "a user's file");
        writeFile(root + QStringLiteral("/outside/keep.bin"), "outside bytes");
    }

    // The factory is shared by the whole process. Clearing its cache keeps sets of this test's
    // folder from staying in it for the next test.
    void TearDown() override { C_SetFactory::Instance().ClearCache(); }

    std::shared_ptr<MultiSet> open(const QString& path) const
    {
        return std::shared_ptr<MultiSet>(MultiSet::Open(path));
    }

    // Opens the sub set itself and does not ask the multi set, so the number shows that the set's
    // own files still hold its buffers.
    unsigned int sizeOf(const QString& path) const { return C_Set::Open(path)->getSize(); }

    QString root;
    QString loop;
    RTE::DummyActivityControl control;
    RTE::ActivityFeedback feedback;
};

//! Names that cannot name a sub set, or that name the multi set's own list file.
std::vector<QString> hostileNames()
{
    // The names fail for different reasons: separators, "." and ".." components, a trailing dot or
    // blank, the ending ".set", a control character, length, and files of the multi set. The name
    // of 252 characters would fit the usual limit of 255 by itself, but with ".set" it reaches
    // 256.
    return {"A/..",
            "..",
            ".",
            "",
            "./A",
            "A/.",
            "B/../A",
            "A.",
            "A.set",
            "A/./B",
            "A//",
            "A ",
            "A..",
            "/abs",
            "A\\B",
            QStringLiteral("A") + QChar(1),
            QString(255, QLatin1Char('n')),
            QString(252, QLatin1Char('n')),
            "RecLoopData.xml",
            "Loop.set"};
}

//! A multi-set call that takes a sub-set name, run on the multi set with another as target.
struct NameCall
{
    // Also becomes part of the test's name, so it may hold only letters, digits and underscores
    // and must differ between the entries.
    const char* what;
    // The target is passed to every call but used only by copying and moving. Passing it
    // everywhere lets one test body run all the calls and check that the target stays as it was.
    std::function<void(MultiSet&, const std::shared_ptr<MultiSet>& target, const QString& name)> run;
};

std::vector<NameCall> nameCalls()
{
    // The lambdas below use these two without capturing them, which is allowed only for static
    // objects. They also have to outlive the returned vector, whose functions run after this
    // function has ended.
    static RTE::DummyActivityControl c;
    static RTE::ActivityFeedback f;
    // The test is instantiated with the range 0 to 8, which matches these eight entries by hand. A
    // further entry is not run until that range is raised. Renaming appears twice because the name
    // can be the new or the old one.
    return {
        {"AppendSubSet", [](MultiSet& m, const auto&, const QString& n) { m.AppendSubSet(n, {}); }},
        {"CreateSubSet",
         [](MultiSet& m, const auto&, const QString& n) { m.CreateSubSet<C_Set>(n, I_Set::SET_TYPE_IMAGE); }},
        {"RenameSubSetTo", [](MultiSet& m, const auto&, const QString& n) { m.RenameSubSet("A", n); }},
        {"RenameSubSetFrom", [](MultiSet& m, const auto&, const QString& n) { m.RenameSubSet(n, "New"); }},
        {"RemoveSubSet", [](MultiSet& m, const auto&, const QString& n) { m.RemoveSubSet(n, c, f, nullptr); }},
        {"CopySubSetsToMultiSet",
         [](MultiSet& m, const auto& t, const QString& n) { m.CopySubSetsToMultiSet({n}, t, c, f, true); }},
        {"MoveSubSetsToMultiSet",
         [](MultiSet& m, const auto& t, const QString& n) { m.MoveSubSetsToMultiSet({n}, t, c, f); }},
        {"ChangePathInConfiguration",
         [](MultiSet& m, const auto&, const QString& n) { m.ChangePathInConfiguration("A", n); }},
    };
}

class MultiSetHostileNames : public MultiSetBoundary, public testing::WithParamInterface<std::size_t>
{
};

TEST_P(MultiSetHostileNames, AreRefusedBeforeAnythingChanges)
{
    // The parameter is a position in the list of calls. at() throws for a position behind the end,
    // so a range that is too large fails with an error instead of reading past the vector.
    const NameCall call = nameCalls().at(GetParam());
    // Each name as a caller gives it, and as a hand-edited list file holds it.
    for (const bool listed : {false, true})
    {
        for (const QString& name : hostileNames())
        {
            if (listed)
            {
                // SubSetParameter puts the name into the list file without going through MultiSet,
                // and it does so before the multi set is opened. The call then meets a name that
                // is listed, so being in the list must not be enough to have it accepted.
                SetApi::Private::SubSetParameter list(loop);
                list.Load();
                list.appendSubSetName(name, {});
                list.Save();
            }
            // Long names are cut to 20 characters, so their length is added: the names of 252 and
            // 255 letters would otherwise have the same label.
            const std::string label = std::string(call.what) + " \"" + name.left(20).toStdString() + "\" (" +
                                      std::to_string(name.size()) + " characters)" + (listed ? ", listed" : "");
            const auto multiSet = open(loop);
            const auto target = open(root + QStringLiteral("/Target"));
            multiSet->getSize(); // the counters are stored before the listing is taken
            // The list is remembered and not written out as {"A", "B"}, because in the second
            // round the multi set was opened from a file that holds the name under test as well.
            const std::vector<QString> listBefore = multiSet->getSubSetList();
            const Tree before = listing(root);

            EXPECT_TRUE(thrownMessage<RTE::Exception>([&] { call.run(*multiSet, target, name); })) << label;

            EXPECT_EQ(multiSet->getSubSetList(), listBefore) << label;
            EXPECT_EQ(target->getSubSetList(), std::vector<QString>{"T"}) << label;
            // Both multi sets are closed before the second listing, so that anything written on
            // closing counts as a change too.
            multiSet->Close();
            target->Close();
            EXPECT_EQ(changes(before, listing(root)), std::vector<QString>{}) << label;
            if (listed)
            {
                // Takes the name out again, so that the next round starts from a list with A and B
                // only. Otherwise the refused names would pile up and a failure could come from an
                // earlier one.
                SetApi::Private::SubSetParameter list(loop);
                list.Load();
                list.removeSubSetName(name);
                list.Save();
            }
        }
    }
    EXPECT_EQ(sizeOf(loop + "/A"), 2u);
    EXPECT_EQ(sizeOf(loop + "/B"), 1u);
}

// The upper end is not included: the range gives 0 to 7, one for each entry of nameCalls().
INSTANTIATE_TEST_SUITE_P(EveryCall, MultiSetHostileNames, testing::Range<std::size_t>(0, 8),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return std::string(nameCalls().at(info.param).what);
                         });

TEST_F(MultiSetBoundary, RefusalsNameTheNameAndTheFolder)
{
    const auto multiSet = open(loop);
    struct Case
    {
        QString name;
        const char* reason;
    };
    // The reasons are checked in a fixed order: "A/.." has both a "/" and a ".." component, and
    // the "/" is what gets reported. The name appears in full in the message, even one of 252
    // characters.
    const Case cases[] = {
        {"A/..", "it is not one name (it contains a \"/\")"},
        {"..", "it has a \".\" or \"..\" component"},
        {"A.set", "a component ends with \".set\""},
        {QString(252, QLatin1Char('n')), "it is too long for a set"},
        // A name whose ".set" file would fit, but not the sub set's lock.
        {QString(242, QLatin1Char('n')), "it is too long for a set"},
        {"RecLoopData.xml", "it is the multi set's own folder or file"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>([&] { multiSet->AppendSubSet(c.name, {}); }),
                  QStringLiteral("The name \"%1\" cannot name an entry of the folder \"%2\": %3")
                      .arg(c.name, loop, QString::fromUtf8(c.reason)))
            << c.reason;
    }
    // The longest name whose lock fits is a sub set like any other.
    const QString longest(SetApi::longestSetNameWithLock, QLatin1Char('n'));
    // The other side of the length limit: one name exactly as long as allowed is accepted and
    // listed, so the refusals above do not come from a limit that is too strict.
    MultiSetTests::addNativeSubSet(*multiSet, longest, 1);
    EXPECT_EQ(multiSet->getSubSetList(), (std::vector<QString>{"A", "B", longest}));
    EXPECT_TRUE(QFileInfo(loop + "/" + longest + ".set").isFile());
}

TEST_F(MultiSetBoundary, AnotherNameForAListedSubSetNeverClearsIt)
{
    // Links beside the sub sets: to a listed sub set, to its parameter file, to the
    // multi set's own list file and to a folder outside.
    ASSERT_TRUE(QFile::link(QStringLiteral("A"), loop + "/L"));
    // A target without a folder is taken relative to the place of the link, so this one leads to
    // the parameter file of A. There is no folder "M": the link to the file alone has to be enough
    // for a refusal.
    ASSERT_TRUE(QFile::link(QStringLiteral("A.set"), loop + "/M.set"));
    ASSERT_TRUE(QFile::link(QStringLiteral("RecLoopData.xml"), loop + "/R"));
    ASSERT_TRUE(QFile::link(root + "/outside/Elsewhere", loop + "/Out"));
    struct Case
    {
        const char* what;
        std::function<void(MultiSet&)> run;
    };
    const Case cases[] = {
        {"create at a link to a listed sub set",
         [](MultiSet& m) { m.CreateSubSet<C_Set>("L", I_Set::SET_TYPE_IMAGE); }},
        {"create where the parameter file is a link to a listed one",
         [](MultiSet& m) { m.CreateSubSet<C_Set>("M", I_Set::SET_TYPE_IMAGE); }},
        {"create at a link to the list file", [](MultiSet& m) { m.CreateSubSet<C_Set>("R", I_Set::SET_TYPE_IMAGE); }},
        {"create at a link to a folder outside",
         [](MultiSet& m) { m.CreateSubSet<C_Set>("Out", I_Set::SET_TYPE_IMAGE); }},
        {"rename onto a link to a listed sub set", [](MultiSet& m) { m.RenameSubSet("B", "L"); }},
        {"append a link to the list file", [](MultiSet& m) { m.AppendSubSet("R", {}); }},
    };
    // The links are made once for all cases. They are part of each `before`, so a case that
    // removed or replaced a link would fail here and not disturb the next case unseen.
    for (const Case& c : cases)
    {
        const auto multiSet = open(loop);
        const Tree before = listing(root);
        EXPECT_TRUE(thrownMessage<RTE::Exception>([&] { c.run(*multiSet); })) << c.what;
        EXPECT_EQ(multiSet->getSubSetList(), (std::vector<QString>{"A", "B"})) << c.what;
        multiSet->Close();
        EXPECT_EQ(changes(before, listing(root)), std::vector<QString>{}) << c.what;
    }
    // Creating a set at "L" or "Out" by following the link would clear the folder behind it. The
    // buffer counts 2 and 3 show that both sets still have their contents.
    EXPECT_EQ(sizeOf(loop + "/A"), 2u);
    EXPECT_EQ(sizeOf(root + "/outside/Elsewhere"), 3u);
}

TEST_F(MultiSetBoundary, RemovingASubSetThatIsALinkRemovesTheLinkOnly)
{
    struct Case
    {
        const char* what;
        bool folderLink;
        bool fileLink;
    };
    // The folder and the ".set" file can be links independently of each other, so each must be
    // looked at by itself when the sub set is removed. A part that is no link is made as a real
    // entry in Loop.
    const Case cases[] = {
        {"folder and parameter file are links", true, true},
        {"the folder is a link", true, false},
        {"the parameter file is a link", false, true},
    };
    for (const Case& c : cases)
    {
        const QString name = QStringLiteral("Linked");
        const QString path = loop + "/" + name;
        const QString elsewhere = root + "/outside/Elsewhere";
        if (c.folderLink)
            ASSERT_TRUE(QFile::link(elsewhere, path)) << c.what;
        else
            ASSERT_TRUE(QDir().mkpath(path)) << c.what;
        if (c.fileLink)
            ASSERT_TRUE(QFile::link(elsewhere + ".set", path + ".set")) << c.what;
        else
            ASSERT_TRUE(QFile::copy(elsewhere + ".set", path + ".set")) << c.what;
        const auto multiSet = open(loop);
        multiSet->AppendSubSet(name, {});
        // Only the folder the links lead to is watched, since the multi set itself is meant to
        // change.
        const Tree outsideBefore = listing(root + "/outside");

        EXPECT_TRUE(multiSet->RemoveSubSet(name, control, feedback, nullptr)) << c.what;

        EXPECT_EQ(multiSet->getSubSetList(), (std::vector<QString>{"A", "B"})) << c.what;
        // exists() follows a link and is false for one that leads nowhere. Asking isSymLink() as
        // well makes sure that no dangling link is left. The next case uses the same name and
        // needs it free.
        EXPECT_FALSE(QFileInfo(path).exists() || QFileInfo(path).isSymLink()) << c.what;
        EXPECT_FALSE(QFileInfo(path + ".set").exists() || QFileInfo(path + ".set").isSymLink()) << c.what;
        multiSet->Close();
        EXPECT_EQ(changes(outsideBefore, listing(root + "/outside")), std::vector<QString>{}) << c.what;
        EXPECT_EQ(sizeOf(elsewhere), 3u) << c.what;
    }
}

TEST_F(MultiSetBoundary, AMultiSetWhoseFolderIsALinkIsWorkedOnInTheFolderItLeadsTo)
{
    // The multi set's folder lives on another disk; its name here is a link.
    const QString real = root + "/disk/LoopData";
    ASSERT_TRUE(QDir().mkpath(root + "/disk"));
    ASSERT_TRUE(QDir().rename(loop, real));
    ASSERT_TRUE(QFile::link(real, loop));
    // The sets of SetUp() were made under this path when it was still a real folder. Clearing the
    // cache makes sure that the multi set is now looked up through the link.
    C_SetFactory::Instance().ClearCache();
    // As links are not followed, "Loop" appears as one link entry and the contents appear once,
    // below "disk/LoopData". Changes are therefore reported under the real path.
    const Tree before = listing(root);

    const auto multiSet = open(loop);
    EXPECT_EQ(multiSet->getSize(), 3u);
    multiSet->Close();
    // Reading writes no file; the link stays a link.
    EXPECT_EQ(changes(before, listing(root)), std::vector<QString>{});
    EXPECT_TRUE(QFileInfo(loop).isSymLink());
    EXPECT_TRUE(QFileInfo(real + "/RecLoopData.xml").isFile());
    // isFile() is also true for a link to a file, so the check above does not show that the list
    // was left as a real file; this one does.
    EXPECT_FALSE(QFileInfo(real + "/RecLoopData.xml").isSymLink());

    const auto again = open(loop);
    EXPECT_EQ(again->getSize(), 3u);
    EXPECT_TRUE(again->RemoveSubSet("B", control, feedback, nullptr));
    again->Close();
    EXPECT_TRUE(QFileInfo(loop).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(real + "/B"));
    EXPECT_EQ(sizeOf(real + "/A"), 2u);
    EXPECT_EQ(open(loop)->getSubSetList(), std::vector<QString>{"A"});
    // Removing B may touch two things: everything that starts with "disk/LoopData/B", which covers
    // the folder, its files and "B.set", and the list file, which is rewritten. A change to A or
    // to the link itself would fail the check.
    const auto changed = changes(before, listing(root));
    for (const QString& change : changed)
        EXPECT_TRUE(change.startsWith("- disk/LoopData/B") || change == "~ disk/LoopData/RecLoopData.xml")
            << change.toStdString();
}

TEST_F(MultiSetBoundary, AListFileThatIsALinkIsReplacedNotWrittenThrough)
{
    // The list is a link to a file outside; reading writes nothing, changing the list saves
    // it: that replaces the link by a file. The outside file keeps its bytes either way.
    const QString outsideList = root + "/outside/RecLoopData.xml";
    ASSERT_TRUE(QFile::rename(loop + "/RecLoopData.xml", outsideList));
    ASSERT_TRUE(QFile::link(outsideList, loop + "/RecLoopData.xml"));
    const QByteArray outsideBytes = readFile(outsideList);
    struct Case
    {
        const char* what;
        std::function<void(MultiSet&)> run;
        std::vector<QString> listAfter;
        // Tells whether the case replaces the link: the list file must still be a link afterwards
        // exactly when this is false.
        bool savesList;
    };
    RTE::DummyActivityControl& c = control;
    RTE::ActivityFeedback& f = feedback;
    // The order matters. Removing B deletes its data, while the outside list goes on naming both
    // sub sets, so a case placed after the removal would start from a list that no longer fits the
    // folder.
    const Case cases[] = {
        {"read the size", [](MultiSet& m) { EXPECT_EQ(m.getSize(), 3u); }, {"A", "B"}, false},
        {"remove a sub set", [&](MultiSet& m) { EXPECT_TRUE(m.RemoveSubSet("B", c, f, nullptr)); }, {"A"}, true},
    };
    for (const Case& cs : cases)
    {
        // A case that saved the list has left a real file here. It is replaced by the link again,
        // so that each case starts from the outside list.
        if (!QFileInfo(loop + "/RecLoopData.xml").isSymLink())
        {
            QFile::remove(loop + "/RecLoopData.xml");
            ASSERT_TRUE(QFile::link(outsideList, loop + "/RecLoopData.xml"));
        }
        C_SetFactory::Instance().ClearCache();
        const auto multiSet = open(loop);
        cs.run(*multiSet);
        multiSet->Close();
        EXPECT_EQ(readFile(outsideList), outsideBytes) << cs.what;
        EXPECT_TRUE(QFileInfo(loop + "/RecLoopData.xml").isFile()) << cs.what;
        // isFile() is true in both cases because it follows the link. Only this line tells a link
        // that was kept from a file that took its place.
        EXPECT_EQ(QFileInfo(loop + "/RecLoopData.xml").isSymLink(), !cs.savesList) << cs.what;
        EXPECT_EQ(open(loop)->getSubSetList(), cs.listAfter) << cs.what;
    }
}

//! A probe set whose every buffer carries the same title.
class TitledProbe : public ProbeSet
{
public:
    TitledProbe(const QString& path, QString title) : ProbeSet(path), m_title(std::move(title)) {}
    // The index is ignored, so a test chooses the title of the whole set in the constructor and
    // needs no buffer file of that name.
    QString GetBufferTitle(unsigned int) const override { return m_title; }

private:
    QString m_title;
};

TEST_F(MultiSetBoundary, BufferTitlesThatCannotNameASetGetTheNumberedName)
{
    const QString out = root + "/Out";
    ASSERT_TRUE(QDir().mkpath(out));
    const QString targetPath = out + "/Run";
    struct Case
    {
        QString title;
        QString prefix;
    };
    // Two rows also use a prefix: in one the title "x" is fine and the prefix "../" is not, in the
    // other a good prefix stands before the title "..". Neither part may make up for the other.
    const Case cases[] = {
        {"..", ""},   {".", ""},      {"", ""},      {"a/b", ""}, {"a\\b", ""},
        {"x", "../"}, {"..", "Cam_"}, {"A.set", ""}, {"x ", ""},  {QString(260, QLatin1Char('t')), ""},
    };
    for (const Case& c : cases)
    {
        const std::string label =
            "title \"" + c.title.left(20).toStdString() + "\", prefix \"" + c.prefix.toStdString() + "\"";
        // Exactly one buffer, so the conversion makes one set. The probe is written before the
        // listing, so its own files do not count as changes.
        ProbeSet::write(loop + "/Probe", 1, false);
        SetTests::ListMultiSet multiSet({std::make_shared<TitledProbe>(loop + "/Probe", c.title)}, loop);
        const Tree before = listing(root);

        const std::vector<QString> names =
            SetApi::ConvertMultiSetToSingleSets(multiSet, QString(), targetPath, c.prefix, I_Set::SET_TYPE_IMAGE);

        // For the only set made here the fallback is the target path itself, without a number.
        EXPECT_EQ(names, std::vector<QString>{targetPath}) << label;
        EXPECT_EQ(sizeOf(targetPath), 1u) << label;
        for (const QString& change : changes(before, listing(root)))
            EXPECT_TRUE(change.startsWith("+ Out/Run")) << label << ": " << change.toStdString();
        C_SetFactory::Instance().ClearCache();
        // The set is removed with its parameter file, which lies beside the folder and is not
        // covered by removing that. If either stayed, the path "Run" would be taken in the next
        // round.
        QDir(targetPath).removeRecursively();
        QFile::remove(targetPath + ".set");
    }
}

TEST_F(MultiSetBoundary, ATitleNamingAnEntryThatIsThereGetsTheNextFreeNameAndLeavesTheEntryAlone)
{
    // A buffer title comes from the data: whatever is already under that name in the target
    // folder (a user's folder, a set of the same or of another kind, a file) keeps every byte.
    const QString out = root + "/Out";
    struct Case
    {
        const char* what;
        std::function<void(const QString&)> make;
        QString expected;
    };
    // Each function gets the path "Out/Notes" and puts something there or beside it. A lone
    // "Notes.set" takes the name just as a folder does, because a new set needs both. With "Notes"
    // and "Notes_01" taken, counting goes on to "Notes_02".
    const Case cases[] = {
        {"nothing", [](const QString&) {}, "Notes"},
        {"a plain folder",
         [](const QString& at) {
             writeFile(at + "/data.csv", "1,2,3\n");
             writeFile(at + "/report.pdf", "%PDF-1.4 report");
         },
         "Notes_01"},
        {"a native set of the same kind", [](const QString& at) { MultiSetTests::writeNativeSet(at, 2, 50); },
         "Notes_01"},
        {"a set of another kind",
         [](const QString& at) { MultiSet::Create(at, QStringLiteral("Other"), I_Set::SET_TYPE_IMAGE); }, "Notes_01"},
        {"a file", [](const QString& at) { writeFile(at, "a user's notes"); }, "Notes_01"},
        {"a \".set\" file that is no set", [](const QString& at) { writeFile(at + ".set", "not a set"); }, "Notes_01"},
        {"a plain folder and Notes_01 taken too",
         [](const QString& at) {
             writeFile(at + "/data.csv", "1,2,3\n");
             writeFile(at + "_01/data.csv", "4,5,6\n");
         },
         "Notes_02"},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(QDir().mkpath(out)) << c.what;
        c.make(out + "/Notes");
        C_SetFactory::Instance().ClearCache();
        ProbeSet::write(loop + "/Probe", 1, false);
        SetTests::ListMultiSet multiSet({std::make_shared<TitledProbe>(loop + "/Probe", QStringLiteral("Notes"))},
                                        loop);
        // Taken after the existing entry and the probe were made, so any change to the user's data
        // would appear as "~ " or "- " and fail the check below, which accepts only "+ " lines.
        const Tree before = listing(root);

        // The title "Notes" can name a set, so it is used in the folder of the target path, and
        // the last part "Run" does not appear in the result.
        const std::vector<QString> names =
            SetApi::ConvertMultiSetToSingleSets(multiSet, QString(), out + "/Run", QString(), I_Set::SET_TYPE_IMAGE);

        const QString made = out + "/" + c.expected;
        EXPECT_EQ(names, std::vector<QString>{made}) << c.what;
        EXPECT_EQ(sizeOf(made), 1u) << c.what;
        // Only the new set's entries appear; nothing that was there changes.
        for (const QString& change : changes(before, listing(root)))
            EXPECT_TRUE(change.startsWith("+ Out/" + c.expected + "/") || change == "+ Out/" + c.expected ||
                        change == "+ Out/" + c.expected + ".set")
                << c.what << ": " << change.toStdString();
        C_SetFactory::Instance().ClearCache();
        // The next case needs an empty folder: a "Notes" or "Notes_01" left over would shift the
        // number it expects.
        ASSERT_TRUE(QDir(out).removeRecursively()) << c.what;
    }
}

TEST_F(MultiSetBoundary, ABufferFileTitledDotDotMakesNoSetInTheParentFolder)
{
    // A native sub set whose buffer file is named "B00001_...im7": its title is "..".
    const QString out = root + "/Out";
    ASSERT_TRUE(QDir().mkpath(out));
    const auto multiSet = C_SetFactory::Instance().CreateMultiSet(root + "/Titled", I_Set::SET_TYPE_IMAGE);
    {
        const auto set = C_Set::Create(root + "/Titled/Cycle", QStringLiteral("Cycle"), I_Set::SET_TYPE_IMAGE);
        set->StoreBufferWithParametersThrows(MultiSetTests::sampleBuffer(5).get(), 0, QStringLiteral("x"), QString());
        set->Close();
    }
    // The title stands between "B00001_" and ".im7" in the file name. Putting ".." in place of "x"
    // gives "B00001_" + ".." + ".im7", hence the three dots in a row.
    ASSERT_TRUE(QFile::rename(root + "/Titled/Cycle/B00001_x.im7", root + "/Titled/Cycle/B00001_...im7"));
    multiSet->AppendSubSet(QStringLiteral("Cycle"), {});
    C_SetFactory::Instance().ClearCache();
    const auto first = C_Set::Open(root + "/Titled/Cycle");
    // These two assertions check the set-up. If the renamed file were not found, or its title were
    // read as something else, the conversion would have nothing special to deal with and the test
    // would pass without proving anything.
    ASSERT_EQ(first->getSize(), 1u);
    ASSERT_EQ(first->GetBufferTitle(0), QStringLiteral(".."));
    const Tree before = listing(root);

    const std::vector<QString> names =
        SetApi::ConvertMultiSetToSingleSets(*multiSet, QString(), out + "/Run", QString(), I_Set::SET_TYPE_IMAGE);

    // Used as a name, ".." below "Out" would be the root folder itself. The fallback "Run" keeps
    // the set inside "Out", and the loop checks that nothing appeared elsewhere.
    EXPECT_EQ(names, std::vector<QString>{out + "/Run"});
    for (const QString& change : changes(before, listing(root)))
        EXPECT_TRUE(change.startsWith("+ Out/Run")) << change.toStdString();
    EXPECT_EQ(readFile(root + "/user.txt"), QByteArray("a user's file"));
}

TEST_F(MultiSetBoundary, CyclePrefixesThatCannotNameAnEntryCreateNothing)
{
    const QString cycles = root + "/Cycles";
    ASSERT_TRUE(QDir().mkpath(cycles));
    // "x." is refused although a cycle name such as "x._Cycle=00001" has no dot at its end: the
    // raw-data folder is named by the prefix alone and would end with one.
    for (const QString& prefix : {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("../x"),
                                  QStringLiteral("a/b"), QStringLiteral("x.")})
    {
        SetApi::MultiCycleSetConfiguration configuration({0, 1});
        const Tree before = listing(root);
        EXPECT_TRUE(thrownMessage<RTE::InvalidArgumentError>([&] {
            configuration.Update(cycles, QString(), prefix, std::nullopt);
        })) << prefix.toStdString();
        // The prefix is judged before the first folder is made, so neither a cycle set nor the
        // sub-set list is left behind, and the configuration holds no paths afterwards.
        EXPECT_EQ(changes(before, listing(root)), std::vector<QString>{}) << prefix.toStdString();
        EXPECT_TRUE(configuration.GetCyclePathList().isEmpty()) << prefix.toStdString();
    }
}
} // namespace

TEST_F(MultiSetBoundary, ATargetPathSpelledWithTrailingDotsOrSetNamesTheFolderItMakesAndLeavesAUserFolderAlone)
{
    // One ".set" ending names the set: the unique name is judged as prepared, so a user's
    // folder under the prepared name keeps every byte and the name reported is the one the
    // set was made under. A name that preparing would change otherwise (a trailing dot or
    // blank) is refused as every create refuses it, before anything is made.
    const QString out = root + "/Out";
    // "Notes .set" belongs here and not to the names below: without its ending it is "Notes ",
    // which still has a trailing blank. All five must throw even though the existing folder
    // "Notes" would be avoided by a number.
    for (const QString& target : {QStringLiteral("Notes."), QStringLiteral("Notes "), QStringLiteral("Notes.."),
                                  QStringLiteral("Notes. ."), QStringLiteral("Notes .set")})
    {
        const std::string what = "target \"" + target.toStdString() + "\"";
        ASSERT_TRUE(QDir().mkpath(out)) << what;
        writeFile(out + "/Notes/data.csv", "1,2,3\n");
        C_SetFactory::Instance().ClearCache();
        ProbeSet::write(loop + "/Probe", 1, false);
        // The empty title cannot name a set, so the conversion falls back to the target path, and
        // that is what gets tested here.
        SetTests::ListMultiSet multiSet({std::make_shared<TitledProbe>(loop + "/Probe", QString())}, loop);
        const Tree before = listing(root);
        EXPECT_THROW(SetApi::ConvertMultiSetToSingleSets(multiSet, QString(), out + "/" + target, QString(),
                                                         I_Set::SET_TYPE_IMAGE),
                     RTE::InvalidArgumentError)
            << what;
        EXPECT_TRUE(changes(before, listing(root)).empty()) << what;
        C_SetFactory::Instance().ClearCache();
        ASSERT_TRUE(QDir(out).removeRecursively()) << what;
    }
    // The ending is recognised in either case. Both spellings lead to "Notes", which the user's
    // folder has already taken, so the set becomes "Notes_01" and not "Notes.set_01".
    for (const QString& target : {QStringLiteral("Notes.set"), QStringLiteral("Notes.SET")})
    {
        const std::string what = "target \"" + target.toStdString() + "\"";
        ASSERT_TRUE(QDir().mkpath(out)) << what;
        writeFile(out + "/Notes/data.csv", "1,2,3\n");
        writeFile(out + "/Notes/report.pdf", "%PDF-1.4 report");
        C_SetFactory::Instance().ClearCache();
        ProbeSet::write(loop + "/Probe", 1, false);
        SetTests::ListMultiSet multiSet({std::make_shared<TitledProbe>(loop + "/Probe", QString())}, loop);
        const Tree before = listing(root);

        const std::vector<QString> names = SetApi::ConvertMultiSetToSingleSets(multiSet, QString(), out + "/" + target,
                                                                               QString(), I_Set::SET_TYPE_IMAGE);

        EXPECT_EQ(names, std::vector<QString>{out + "/Notes_01"}) << what;
        EXPECT_EQ(sizeOf(out + "/Notes_01"), 1u) << what;
        // Lines that begin with "~ " or "- " match none of the three accepted forms, so this loop
        // also proves that both files in the user's folder are unchanged.
        for (const QString& change : changes(before, listing(root)))
            EXPECT_TRUE(change.startsWith("+ Out/Notes_01/") || change == "+ Out/Notes_01" ||
                        change == "+ Out/Notes_01.set")
                << what << ": " << change.toStdString();
        C_SetFactory::Instance().ClearCache();
        ASSERT_TRUE(QDir(out).removeRecursively()) << what;
    }
}
