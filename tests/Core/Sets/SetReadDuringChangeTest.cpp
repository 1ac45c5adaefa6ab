// A reader that looks at a set while another call changes it (and so holds the set's lock,
// which a read does not wait for) finds at each name the set whole, as it was before or
// after, or no set: never a parameter file without its folder, which reads as a set without
// buffers (a Copy of it then makes an empty copy and reports success).
//
// Each call runs in this process; before every file-system step of its journal a reader
// opens every name the call touches.

#include "KillTableSupport.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/SetJournal.h"
#include "Core/Sets/SetNameShortening.h"
#include "Core/Sets/SetTrashCan.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
using SetApi::C_SetFactory;
using SetApi::SetTrashCan;

C_SetFactory& F()
{
    return C_SetFactory::Instance();
}

//! A native set made through the factory, with the given number of buffer files.
void makeSet(const QString& path, int buffers)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    const std::shared_ptr<SetApi::I_Set> set = F().Create(path, SetApi::SET_TYPE_ID_IMAGE, false);
    ASSERT_TRUE(set && set->IsOpen()) << path.toStdString();
    set->Close();
    for (int i = 1; i <= buffers; ++i)
        ASSERT_TRUE(SetTest::writeBytes(path + QStringLiteral("/B%1.im7").arg(i, 5, 10, QLatin1Char('0')),
                                        "bytes of buffer " + QByteArray::number(i)));
}

//! What a reader finds at each watched name before every step of the call.
struct Watch
{
    QStringList names;
    //! Per name, the buffer counts seen (-1: no set, -2: opening threw).
    std::map<QString, std::set<int>> seen;
    int steps = 0;

    void look()
    {
        ++steps;
        for (const QString& name : names)
        {
            F().RemoveFromCacheAndClose(name);
            seen[name].insert(KillTable::buffersAt(name));
        }
    }
};

Watch* watching = nullptr;

void lookAtStep(const char*, int)
{
    if (watching)
        watching->look();
}

struct Row
{
    const char* name;
    //! Makes the sets below the folder.
    std::function<void(const QString&)> prepare;
    //! The call, below the folder; true when it did what it was asked.
    std::function<bool(const QString&)> call;
    //! Per watched name (relative to the folder), the counts a reader may find there:
    //! -1 for no set, else the buffers of the set before or after.
    std::map<QString, std::set<int>> allowed;
};

class SetReadDuringChange : public ::testing::TestWithParam<Row>
{
};

TEST_P(SetReadDuringChange, AReaderFindsEachSetWholeOrNone)
{
    const Row& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QDir(dir.path()).absolutePath();
    row.prepare(root);
    Watch watch;
    for (const auto& [name, counts] : row.allowed)
        watch.names.append(root + QLatin1Char('/') + name);
    watching = &watch;
    SetApi::SetSetFileStepHook(&lookAtStep);
    bool done = false;
    try
    {
        done = row.call(root);
    }
    catch (...)
    {
        done = false;
    }
    SetApi::SetSetFileStepHook(nullptr);
    watching = nullptr;
    watch.look();
    EXPECT_TRUE(done);
    EXPECT_GT(watch.steps, 2) << "the call made no journaled steps to look between";
    for (const auto& [name, counts] : row.allowed)
    {
        const QString path = root + QLatin1Char('/') + name;
        for (const int count : watch.seen[path])
            EXPECT_TRUE(counts.count(count) == 1)
                << name.toStdString() << " read with " << count << " buffers (-1: no set, -2: threw)";
    }
}

bool removeWithProgress(const QString& path)
{
    RTE::DummyActivityControl control;
    RTE::ActivityFeedback feedback;
    return F().Remove(path, control, feedback, nullptr);
}

SetTrashCan trashIn(const QString& root)
{
    return SetTrashCan(root + QStringLiteral("/Trash"), root, false, false);
}

const std::vector<Row> rows = {
    {"Rename",
     [](const QString& root) { makeSet(root + QStringLiteral("/x"), 2); },
     [](const QString& root) { return F().Rename(root + QStringLiteral("/x"), QStringLiteral("z")); },
     {{QStringLiteral("x"), {-1, 2}}, {QStringLiteral("z"), {-1, 2}}}},
    {"Move to another folder",
     [](const QString& root) {
         makeSet(root + QStringLiteral("/x"), 2);
         QDir().mkpath(root + QStringLiteral("/d"));
     },
     [](const QString& root) { return F().Move(root + QStringLiteral("/x"), root + QStringLiteral("/d/z"), false); },
     {{QStringLiteral("x"), {-1, 2}}, {QStringLiteral("d/z"), {-1, 2}}}},
    {"Move over another set",
     [](const QString& root) {
         makeSet(root + QStringLiteral("/x"), 2);
         makeSet(root + QStringLiteral("/t"), 3);
     },
     [](const QString& root) { return F().Move(root + QStringLiteral("/x"), root + QStringLiteral("/t"), false); },
     {{QStringLiteral("x"), {-1, 2}}, {QStringLiteral("t"), {-1, 2, 3}}}},
    {"Move with progress",
     [](const QString& root) {
         makeSet(root + QStringLiteral("/x"), 2);
         QDir().mkpath(root + QStringLiteral("/d"));
     },
     [](const QString& root) {
         RTE::DummyActivityControl control;
         RTE::ActivityFeedback feedback;
         return F().Move(root + QStringLiteral("/x"), root + QStringLiteral("/d/z"), control, feedback, false);
     },
     {{QStringLiteral("x"), {-1, 2}}, {QStringLiteral("d/z"), {-1, 2}}}},
    {"Move of a list",
     [](const QString& root) {
         makeSet(root + QStringLiteral("/x"), 2);
         QDir().mkpath(root + QStringLiteral("/d"));
     },
     [](const QString& root) {
         RTE::DummyActivityControl control;
         RTE::ActivityFeedback feedback;
         return F().Move(QList<QString>{root + QStringLiteral("/x")}, root + QStringLiteral("/d"), control, feedback,
                         false);
     },
     {{QStringLiteral("x"), {-1, 2}}, {QStringLiteral("d/x"), {-1, 2}}}},
    {"Remove",
     [](const QString& root) { makeSet(root + QStringLiteral("/x"), 2); },
     [](const QString& root) {
         QString error;
         return F().Remove(root + QStringLiteral("/x"), error);
     },
     {{QStringLiteral("x"), {-1, 2}}}},
    {"Remove with progress",
     [](const QString& root) { makeSet(root + QStringLiteral("/x"), 2); },
     [](const QString& root) { return removeWithProgress(root + QStringLiteral("/x")); },
     {{QStringLiteral("x"), {-1, 2}}}},
    {"Copy replacing a set",
     [](const QString& root) {
         makeSet(root + QStringLiteral("/x"), 2);
         makeSet(root + QStringLiteral("/t"), 3);
     },
     [](const QString& root) { return F().Copy(root + QStringLiteral("/x"), root + QStringLiteral("/t"), true, true); },
     {{QStringLiteral("x"), {2}}, {QStringLiteral("t"), {-1, 2, 3}}}},
    {"Trash put",
     [](const QString& root) { makeSet(root + QStringLiteral("/x"), 2); },
     [](const QString& root) { return trashIn(root).put(root + QStringLiteral("/x")); },
     {{QStringLiteral("x"), {-1, 2}}, {QStringLiteral("Trash/x"), {-1, 2}}}},
    {"Trash put of a set holding a user's file",
     [](const QString& root) {
         makeSet(root + QStringLiteral("/x"), 2);
         ASSERT_TRUE(SetTest::writeBytes(root + QStringLiteral("/x/notes.txt"), "a user's notes"));
     },
     [](const QString& root) { return trashIn(root).put(root + QStringLiteral("/x")); },
     {{QStringLiteral("x"), {-1, 2}}, {QStringLiteral("Trash/x"), {-1, 2}}}},
    {"Trash restore",
     [](const QString& root) {
         makeSet(root + QStringLiteral("/x"), 2);
         ASSERT_TRUE(trashIn(root).put(root + QStringLiteral("/x")));
     },
     [](const QString& root) { return trashIn(root).restore({root + QStringLiteral("/Trash/x")}); },
     {{QStringLiteral("x"), {-1, 2}}, {QStringLiteral("Trash/x"), {-1, 2}}}},
    {"Name shortening",
     [](const QString& root) {
         SetApi::SetNameShortening::setLimit(8);
         makeSet(root + QStringLiteral("/Measurement"), 2);
     },
     [](const QString& root) {
         return SetApi::SetNameShortening::shorten(root, QStringLiteral("Measurement")).has_value();
     },
     {{QStringLiteral("Measurement"), {-1, 2}}, {QStringLiteral("Measurem~01"), {-1, 2}}}},
    {"Name given back",
     [](const QString& root) {
         SetApi::SetNameShortening::setLimit(8);
         makeSet(root + QStringLiteral("/Measurement"), 2);
         ASSERT_TRUE(SetApi::SetNameShortening::shorten(root, QStringLiteral("Measurement")));
     },
     [](const QString& root) { return SetApi::SetNameShortening::unshorten(root, false).failed.empty(); },
     {{QStringLiteral("Measurement"), {-1, 2}}, {QStringLiteral("Measurem~01"), {-1, 2}}}},
};

INSTANTIATE_TEST_SUITE_P(Calls, SetReadDuringChange, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return KillTable::caseName(info.param.name);
                         });
} // namespace
