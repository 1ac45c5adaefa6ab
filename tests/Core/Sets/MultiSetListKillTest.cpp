// A multi set's removal, rename or move of a sub set killed before each of its file steps:
// the sub set's own change and the list's change are one. The next open lists the sub set
// where it is (whole at its old name, or at its new name) and no entry that names no set,
// and a later change of the list keeps it so.

#include "KillTableSupport.h"
#include "StoredMultiSetSupport.h"
#include "support/TestSupport.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/SetTrashCan.h"

#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cctype>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using KillTable::Ending;
using KillTable::Steps;
using SetApi::MultiSet;
using Names = std::vector<QString>;

struct ListCall
{
    const char* name;
    //! The call on the multi set in root/m, true when it reports success.
    std::function<bool(const QString& root)> run;
    //! The list and the sub sets on disk once the call is done; before it m lists Sub1, Sub2.
    Names after;
};

const std::vector<ListCall>& calls()
{
    static const std::vector<ListCall> all = {
        {"RemoveSubSet",
         [](const QString& root) {
             RTE::DummyActivityControl control;
             RTE::ActivityFeedback feedback;
             return MultiSet::Open(root + QStringLiteral("/m"))
                 ->RemoveSubSet(QStringLiteral("Sub2"), control, feedback, nullptr);
         },
         {QStringLiteral("Sub1")}},
        {"RemoveSubSet into a trash can",
         [](const QString& root) {
             RTE::DummyActivityControl control;
             RTE::ActivityFeedback feedback;
             const auto trash =
                 std::make_shared<SetApi::SetTrashCan>(root + QStringLiteral("/Trash"), root, false, false);
             return MultiSet::Open(root + QStringLiteral("/m"))
                 ->RemoveSubSet(QStringLiteral("Sub2"), control, feedback, trash);
         },
         {QStringLiteral("Sub1")}},
        {"RenameSubSet",
         [](const QString& root) {
             MultiSet::Open(root + QStringLiteral("/m"))->RenameSubSet(QStringLiteral("Sub2"), QStringLiteral("Sub9"));
             return true;
         },
         {QStringLiteral("Sub1"), QStringLiteral("Sub9")}},
        {"MoveSubSetsToMultiSet",
         [](const QString& root) {
             RTE::DummyActivityControl control;
             RTE::ActivityFeedback feedback;
             std::shared_ptr<SetApi::I_MultiSet> target = MultiSet::Open(root + QStringLiteral("/other"));
             return MultiSet::Open(root + QStringLiteral("/m"))
                 ->MoveSubSetsToMultiSet({QStringLiteral("Sub2")}, target, control, feedback);
         },
         {QStringLiteral("Sub1")}},
    };
    return all;
}

void PrintTo(const ListCall& call, std::ostream* out)
{
    *out << call.name;
}

//! Copies the folder tree (folders and files, byte for byte) into a new folder.
void copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (QFileInfo(path).isDir())
            ASSERT_TRUE(QDir().mkpath(target)) << target.toStdString();
        else
            ASSERT_TRUE(QFile::copy(path, target)) << target.toStdString();
    }
}

//! A fresh folder with the multi set m (Sub1, Sub2) and the empty multi set other: made once,
//! then copied for each run.
QString makeProject()
{
    static const QString made = [] {
        const QString root = TestSupport::makeTempFolder();
        auto m = MultiSet::Create(root + QStringLiteral("/m"), QString(), SetApi::I_Set::SET_TYPE_IMAGE);
        MultiSetTests::addNativeSubSet(*m, QStringLiteral("Sub1"), 1, 1);
        MultiSetTests::addNativeSubSet(*m, QStringLiteral("Sub2"), 2, 5);
        m->Close();
        MultiSet::Create(root + QStringLiteral("/other"), QString(), SetApi::I_Set::SET_TYPE_IMAGE)->Close();
        return root;
    }();
    const QString root = TestSupport::makeTempFolder();
    copyTree(made, root);
    SetApi::C_SetFactory::Instance().ClearCache();
    return root;
}

//! Whether a set (folder or parameter file) is at the path.
bool setAt(const QString& path)
{
    return SetApi::C_SetFactory::Instance().Exists(path);
}

//! What the sub sets of m are on disk: the names of Sub1, Sub2 and Sub9 that are sets.
Names setsOnDisk(const QString& m)
{
    Names present;
    for (const QString name : {QStringLiteral("Sub1"), QStringLiteral("Sub2"), QStringLiteral("Sub9")})
        if (setAt(m + QLatin1Char('/') + name))
            present.push_back(name);
    return present;
}

class MultiSetListKill : public ::testing::TestWithParam<ListCall>
{
};

TEST_P(MultiSetListKill, TheSubSetsChangeAndTheListsChangeAreOneAfterAKillBeforeAnyStep)
{
    const ListCall& call = GetParam();
    const Names before{QStringLiteral("Sub1"), QStringLiteral("Sub2")};
    {
        // The call itself does what it is asked.
        const QString root = makeProject();
        ASSERT_TRUE(call.run(root));
        EXPECT_EQ(MultiSet::Open(root + QStringLiteral("/m"))->getSubSetList(), call.after);
        EXPECT_EQ(setsOnDisk(root + QStringLiteral("/m")), call.after);
    }
    int kills = 0;
    int finishedByTheSettle = 0;
    bool ended = false;
    for (int k = 1; k <= 80 && !ended; ++k)
    {
        SCOPED_TRACE("killed before step " + std::to_string(k));
        const QString root = makeProject();
        const QString m = root + QStringLiteral("/m");
        const Ending ending = KillTable::runKilledAt(Steps::File, k, [&call, &root] { return call.run(root); });
        ASSERT_NE(ending, Ending::Failed);
        ended = ending == Ending::Finished;
        kills += ended ? 0 : 1;

        // The next open lists what is on disk: the state before the call or after it.
        const Names listed = MultiSet::Open(m)->getSubSetList();
        EXPECT_TRUE(listed == before || listed == call.after) << ::testing::PrintToString(listed);
        EXPECT_EQ(setsOnDisk(m), listed);
        finishedByTheSettle += !ended && listed == call.after ? 1 : 0;

        // A later change of the list keeps it so, and every listed entry is a set.
        {
            auto multiSet = MultiSet::Open(m);
            MultiSetTests::addNativeSubSet(*multiSet, QStringLiteral("SubZ"), 1, 9);
            multiSet->Close();
        }
        Names expected = listed;
        expected.push_back(QStringLiteral("SubZ"));
        const Names later = MultiSet::Open(m)->getSubSetList();
        EXPECT_EQ(later, expected);
        for (const QString& name : later)
            EXPECT_TRUE(setAt(m + QLatin1Char('/') + name)) << name.toStdString();
    }
    EXPECT_TRUE(ended) << "the call did not finish within the steps tried";
    EXPECT_GT(kills, 0);
    // Kills after the sub set's own change was decided are among them: the list follows it.
    EXPECT_GT(finishedByTheSettle, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryListChange, MultiSetListKill, ::testing::ValuesIn(calls()),
                         [](const ::testing::TestParamInfo<ListCall>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });
} // namespace
