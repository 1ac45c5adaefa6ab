// Removing a sub set of a stored multi set whose folder or ".set" file is a link (absolute
// or relative), with and without a trash can. One rule holds for every row: a link is
// taken away as a link and never followed, so what it leads to keeps every byte; real
// entries go into the trash can when one is given and come back from it unchanged.
// Every row compares the whole folder tree around the multi set, the link targets and the
// trash can (names, kinds, link targets and bytes) before and after.

#include "FolderTree.h"
#include "StoredMultiSetSupport.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/SetTrashCan.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"

#include "Utils/QtPrinters.h"
#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetApi::MultiSet;
using SetApi::SetTrashCan;
using SetTest::Tree;

enum class Entry
{
    Real,
    AbsoluteLink,
    RelativeLink,
};

const char* nameOf(Entry entry)
{
    switch (entry)
    {
    case Entry::Real:
        return "real";
    case Entry::AbsoluteLink:
        return "absolute link";
    case Entry::RelativeLink:
        return "relative link";
    }
    return "?";
}

//! The text a link holds, as written.
std::string linkText(const QString& link)
{
    std::error_code error;
    const std::filesystem::path text = std::filesystem::read_symlink(QFile::encodeName(link).toStdString(), error);
    return error ? std::string("<no link>") : text.string();
}

bool present(const QString& path)
{
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

//! The tree with every entry whose name starts with `from` renamed to start with `to`.
Tree renamed(const Tree& tree, const QString& from, const QString& to)
{
    Tree result;
    for (const auto& [name, bytes] : tree)
        result[name.startsWith(from) ? to + name.mid(from.size()) : name] = bytes;
    return result;
}

//! What `actual` has that `expected` has not or has otherwise ("+ name", "~ name"), and
//! what it lacks ("- name"); empty when the trees are the same.
std::vector<std::string> differences(const Tree& expected, const Tree& actual)
{
    std::vector<std::string> found;
    for (const auto& [name, bytes] : actual)
    {
        const auto there = expected.find(name);
        if (there == expected.end())
            found.push_back("+ " + name.toStdString());
        else if (there->second != bytes)
            found.push_back("~ " + name.toStdString());
    }
    for (const auto& [name, bytes] : expected)
        if (!actual.count(name))
            found.push_back("- " + name.toStdString());
    return found;
}

Tree without(Tree tree, const QString& prefix)
{
    for (auto entry = tree.begin(); entry != tree.end();)
        entry = entry->first.startsWith(prefix) ? tree.erase(entry) : std::next(entry);
    return tree;
}

//! A project folder with the multi set Loop (a native sub set A and the sub set Linked),
//! the native set outside/Elsewhere that links of Linked lead to, and a trash can Trash.
//! Linked's folder and ".set" file are each real or a link to Elsewhere's.
struct Project
{
    Project(Entry folder, Entry file, const QString& in = QString())
        : root(in.isEmpty() ? TestSupport::makeTempFolder() : in)
    {
        const QString elsewhere = root + "/outside/Elsewhere";
        MultiSetTests::writeNativeSet(elsewhere, 3, 40);
        MultiSetTests::writeFile(root + "/outside/keep.bin", "outside bytes");
        {
            const auto created = MultiSet::Create(loop, QStringLiteral("Loop"), I_Set::SET_TYPE_IMAGE);
            MultiSetTests::addNativeSubSet(*created, QStringLiteral("A"), 2);
        }
        // A real folder is a native set of its own, so that its bytes differ from Elsewhere's.
        MultiSetTests::writeNativeSet(linked, 2, 10);
        const auto makeLink = [&](Entry kind, const QString& at, const QString& suffix) {
            if (kind == Entry::Real)
                return;
            if (QFileInfo(at).isDir())
                QDir(at).removeRecursively();
            else
                QFile::remove(at);
            const QString target =
                kind == Entry::AbsoluteLink ? elsewhere + suffix : QStringLiteral("../outside/Elsewhere") + suffix;
            std::filesystem::create_symlink(QFile::encodeName(target).toStdString(),
                                            QFile::encodeName(at).toStdString());
        };
        makeLink(folder, linked, QString());
        makeLink(file, linked + ".set", QStringLiteral(".set"));
        MultiSet::Open(loop)->AppendSubSet(QStringLiteral("Linked"), {});
        C_SetFactory::Instance().ClearCache();
    }

    ~Project() { C_SetFactory::Instance().ClearCache(); }

    QString root;
    QString loop = root + "/Loop";
    QString linked = loop + "/Linked";
    QString trash = root + "/Trash";
};

TEST(MultiSetLinkedRemoval, LinksGoAsLinksAndRealEntriesIntoTheTrashCanWhenOneIsGiven)
{
    RTE::DummyActivityControl control;
    RTE::ActivityFeedback feedback;
    for (const Entry folder : {Entry::Real, Entry::AbsoluteLink, Entry::RelativeLink})
    {
        for (const Entry file : {Entry::Real, Entry::AbsoluteLink, Entry::RelativeLink})
        {
            for (const bool withTrashCan : {false, true})
            {
                const std::string what = std::string("folder ") + nameOf(folder) + ", .set " + nameOf(file) +
                                         (withTrashCan ? ", with a trash can" : ", without a trash can");
                const Project project(folder, file);
                const std::string folderText = linkText(project.linked);
                const std::string fileText = linkText(project.linked + ".set");
                const auto trashCan =
                    withTrashCan ? std::make_shared<SetTrashCan>(project.trash, project.root, false, false) : nullptr;
                const Tree before = SetTest::folderTree(project.root);
                ASSERT_TRUE(before.count("outside/Elsewhere/")) << what;

                const auto multiSet = MultiSet::Open(project.loop);
                ASSERT_EQ(multiSet->getSubSetList(), (std::vector<QString>{"A", "Linked"})) << what;
                EXPECT_TRUE(multiSet->RemoveSubSet(QStringLiteral("Linked"), control, feedback, trashCan)) << what;
                EXPECT_EQ(multiSet->getSubSetList(), std::vector<QString>{"A"}) << what;
                multiSet->Close();
                const Tree after = SetTest::folderTree(project.root);

                // Nothing of the sub set is left under its name, and the list changed.
                EXPECT_FALSE(present(project.linked)) << what;
                EXPECT_FALSE(present(project.linked + ".set")) << what;
                EXPECT_NE(after.at("Loop/RecLoopData.xml"), before.at("Loop/RecLoopData.xml")) << what;
                // What the links lead to, and everything else, keeps every byte; without a
                // trash can only the sub set's own entries are gone.
                const Tree kept = without(without(before, "Loop/Linked"), "Loop/RecLoopData.xml");
                if (!withTrashCan)
                {
                    EXPECT_EQ(differences(kept, without(after, "Loop/RecLoopData.xml")), std::vector<std::string>{})
                        << what;
                    continue;
                }
                // With a trash can every entry the removal took is there, real entries with
                // their bytes, links as links that lead where they led; the trash can notes
                // where the set came from.
                Tree expected = renamed(before, "Loop/Linked", "Trash/Linked");
                expected.erase("Loop/RecLoopData.xml");
                expected["Trash/"];
                expected["Trash/Linked.originalSetName"] = "Loop/Linked";
                EXPECT_EQ(differences(expected, without(after, "Loop/RecLoopData.xml")), std::vector<std::string>{})
                    << what;
                // A relative link stays relative.
                for (const auto& [kind, suffix, text] :
                     {std::tuple{folder, QString(), folderText}, std::tuple{file, QStringLiteral(".set"), fileText}})
                {
                    const std::string moved = linkText(project.trash + "/Linked" + suffix);
                    if (kind == Entry::RelativeLink)
                    {
                        EXPECT_EQ(moved, "../outside/Elsewhere" + suffix.toStdString()) << what;
                    }
                    else if (kind == Entry::AbsoluteLink)
                    {
                        EXPECT_EQ(moved, text) << what;
                    }
                }

                // Restored, the sub set's entries are back as they were, link texts included.
                EXPECT_TRUE(trashCan->restore({project.trash + "/Linked"})) << what;
                Tree back = without(SetTest::folderTree(project.root), "Loop/RecLoopData.xml");
                EXPECT_EQ(back.size() - without(back, "Trash/").size(), 1u) << what << ": the trash can is empty";
                EXPECT_EQ(
                    differences(without(without(before, "Loop/RecLoopData.xml"), "Trash/"), without(back, "Trash/")),
                    std::vector<std::string>{})
                    << what;
                EXPECT_EQ(linkText(project.linked), folderText) << what;
                EXPECT_EQ(linkText(project.linked + ".set"), fileText) << what;
            }
        }
    }
}

TEST(MultiSetLinkedRemoval, ATrashCanThatCannotTakeTheSetLeavesItListedAndWhole)
{
    // The trash can's folder is a file's place: nothing can move into it.
    RTE::DummyActivityControl control;
    RTE::ActivityFeedback feedback;
    for (const Entry file : {Entry::Real, Entry::AbsoluteLink, Entry::RelativeLink})
    {
        const std::string what = std::string(".set ") + nameOf(file);
        const Project project(Entry::Real, file);
        const auto trashCan = std::make_shared<SetTrashCan>(project.trash, project.root, false, false);
        ASSERT_TRUE(trashCan->isValid()) << what;
        ASSERT_TRUE(QDir(project.trash).removeRecursively()) << what;
        MultiSetTests::writeFile(project.trash, "a file where the trash folder was");
        const Tree before = SetTest::folderTree(project.root);

        const auto multiSet = MultiSet::Open(project.loop);
        EXPECT_FALSE(multiSet->RemoveSubSet(QStringLiteral("Linked"), control, feedback, trashCan)) << what;
        EXPECT_EQ(multiSet->getSubSetList(), (std::vector<QString>{"A", "Linked"})) << what;
        multiSet->Close();
        EXPECT_EQ(differences(before, SetTest::folderTree(project.root)), std::vector<std::string>{}) << what;
    }
}

TEST(MultiSetLinkedRemoval, ASetThatCannotBeRenamedIntoTheTrashCanStaysWholeAndNothingOfItIsInTheTrashCan)
{
    // The unprivileged account may not rename the sub set out of a write-protected folder
    // (the multi set's, or the sub set's own), nor into a write-protected trash can. The
    // trash can lies on the set's volume, so it never copies and deletes instead: such a
    // move could stop half way, the set's files in the trash can and its ".set" file left
    // behind. Every row leaves the whole tree as it was, the sub set listed.
    if (!TestSupport::runsAsRoot())
        GTEST_SKIP() << "needs root to act as the unprivileged account";
    struct Case
    {
        Entry folder;
        Entry file;
        const char* locked;
        bool throughTheMultiSet;
    };
    const Case cases[] = {
        {Entry::Real, Entry::Real, "Loop", true},
        {Entry::Real, Entry::Real, "Loop", false},
        {Entry::Real, Entry::Real, "Loop/Linked", true},
        {Entry::Real, Entry::Real, "Trash", true},
        {Entry::Real, Entry::AbsoluteLink, "Loop", true},
        {Entry::Real, Entry::RelativeLink, "Loop/Linked", true},
        {Entry::RelativeLink, Entry::Real, "Loop", true},
        {Entry::AbsoluteLink, Entry::RelativeLink, "Loop", false},
        {Entry::AbsoluteLink, Entry::AbsoluteLink, "Trash", true},
    };
    for (const Case& c : cases)
    {
        const std::string what = std::string("folder ") + nameOf(c.folder) + ", .set " + nameOf(c.file) + ", " +
                                 c.locked + " write-protected, " +
                                 (c.throughTheMultiSet ? "RemoveSubSet" : "SetTrashCan::put");
        TestSupport::UnprivilegedFolder place;
        const Project project(c.folder, c.file, place.path());
        ASSERT_TRUE(SetTrashCan(project.trash, project.root, false, false).isValid()) << what;
        place.handOver();
        const QByteArray locked = QFile::encodeName(project.root + "/" + c.locked);
        ASSERT_EQ(::chmod(locked.constData(), 0555), 0) << what;
        const Tree before = SetTest::folderTree(project.root);

        QByteArray reply;
        try
        {
            reply = TestSupport::runUnprivileged([&] {
                RTE::DummyActivityControl control;
                RTE::ActivityFeedback feedback;
                const auto trashCan = std::make_shared<SetTrashCan>(project.trash, project.root, false, false);
                bool moved = false;
                if (c.throughTheMultiSet)
                    moved = MultiSet::Open(project.loop)
                                ->RemoveSubSet(QStringLiteral("Linked"), control, feedback, trashCan);
                else
                    moved = trashCan->put(project.linked, control, feedback);
                return QByteArray(moved ? "moved" : "refused");
            });
        }
        catch (const std::exception& error)
        {
            reply = error.what();
        }
        ::chmod(locked.constData(), 0755);
        C_SetFactory::Instance().ClearCache();

        EXPECT_EQ(reply, "refused") << what;
        EXPECT_EQ(differences(before, SetTest::folderTree(project.root)), std::vector<std::string>{}) << what;
        EXPECT_EQ(MultiSet::Open(project.loop)->getSubSetList(), (std::vector<QString>{"A", "Linked"})) << what;
        C_SetFactory::Instance().ClearCache();
    }
}
} // namespace
