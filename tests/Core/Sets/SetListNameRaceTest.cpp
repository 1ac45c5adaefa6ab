// The free name a list Move or a list Copy gives a set in its target folder is chosen and
// locked as one step: a call that takes the name between the choice and the lock makes the
// list call go on to the next free name, never fail. Two processes putting sets of one
// title into one folder at once both succeed, under the name and its first free variant.

#include "DerivedSetsSupport.h"

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/SetManagementFaults.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
using SetApi::C_SetFactory;

//! The folder "a" with a set "x" of 2 buffers, "b" with a set "x" of 5 (both of the title
//! "x"), and an empty "dest": a list call puts either at "dest/x".
struct Place
{
    QString root = TestSupport::makeTempFolder();
    QString a = root + QStringLiteral("/a/x");
    QString b = root + QStringLiteral("/b/x");
    QString dest = root + QStringLiteral("/dest");

    Place()
    {
        EXPECT_TRUE(QDir().mkpath(root + QStringLiteral("/a")));
        EXPECT_TRUE(QDir().mkpath(root + QStringLiteral("/b")));
        EXPECT_TRUE(QDir().mkpath(dest));
        makeSet(a, 2);
        makeSet(b, 5);
        C_SetFactory::Instance().RemoveFromCache(a);
        C_SetFactory::Instance().RemoveFromCache(b);
    }

    static void makeSet(const QString& path, unsigned int count)
    {
        const auto set = SetApi::C_Set::Create(path, QStringLiteral("x"), SetApi::I_Set::SET_TYPE_IMAGE);
        for (unsigned int i = 0; i < count; ++i)
            set->StoreBuffer(DerivedSetsTest::sampleBuffer(DerivedSetsTest::Content::Images, i).get(), i);
        set->Close();
    }

    //! The sets in dest by name, each with its number of buffers.
    std::map<QString, unsigned int> inDest() const
    {
        std::map<QString, unsigned int> found;
        for (const QString& file : QDir(dest).entryList({QStringLiteral("*.set")}, QDir::Files))
        {
            const QString path = dest + QLatin1Char('/') + QFileInfo(file).completeBaseName();
            const auto set = C_SetFactory::Instance().Open(path, false);
            found[QFileInfo(path).fileName()] = set && set->IsOpen() ? set->getSize() : 0u;
            if (set)
                set->Close();
            C_SetFactory::Instance().RemoveFromCache(path);
        }
        return found;
    }
};

//! A list call of one set into a folder; true when the call reports success.
struct ListCall
{
    const char* name;
    bool moves;
    std::function<bool(const QString& source, const QString& folder)> run;
};

const std::vector<ListCall>& listCalls()
{
    static const std::vector<ListCall> all = {
        {"list Move", true,
         [](const QString& source, const QString& folder) {
             RTE::DummyActivityControl control;
             RTE::ActivityFeedback feedback;
             return C_SetFactory::Instance().Move(QList<QString>{source}, folder, control, feedback, false);
         }},
        {"list Copy", false,
         [](const QString& source, const QString& folder) {
             RTE::DummyActivityControl control;
             RTE::ActivityFeedback feedback;
             return C_SetFactory::Instance().Copy(QList<QString>{source}, folder, control, feedback, false).first;
         }},
    };
    return all;
}

const std::map<QString, unsigned int> bothArrived = {{QStringLiteral("x"), 5u}, {QStringLiteral("x_01"), 2u}};

// Another call takes the chosen name between its choice and its lock (here: b's set is
// moved there from inside the step): the list call passes it over and takes the next free
// name; the other set at the name stays whole.
TEST(SetListNames, ANameTakenBeforeItsLockIsPassedOver)
{
    for (const ListCall& call : listCalls())
    {
        SCOPED_TRACE(call.name);
        const Place place;
        int chosen = 0;
        SetApi::Private::setManagementFault([&](SetApi::Private::ManagementStep step, const QString& name) {
            if (step != SetApi::Private::ManagementStep::ChooseFreeName)
                return false;
            if (++chosen == 1)
            {
                EXPECT_EQ(QFileInfo(name).fileName(), QStringLiteral("x"));
                EXPECT_TRUE(C_SetFactory::Instance().Move(place.b, place.dest + QStringLiteral("/x"), false));
            }
            return false;
        });
        const bool done = call.run(place.a, place.dest);
        SetApi::Private::setManagementFault({});
        EXPECT_TRUE(done);
        EXPECT_EQ(chosen, 2);
        EXPECT_EQ(place.inDest(), bothArrived);
        EXPECT_EQ(QFileInfo::exists(place.a + QStringLiteral(".set")), !call.moves);
    }
}

// A name that reads as free again while it is taken under its lock (the step says so each
// time) is refused, not chosen for ever: the call fails and nothing moves.
TEST(SetListNames, ANameThatStaysTakenIsRefused)
{
    for (const ListCall& call : listCalls())
    {
        SCOPED_TRACE(call.name);
        const Place place;
        SetApi::Private::setManagementFault([](SetApi::Private::ManagementStep step, const QString&) {
            return step == SetApi::Private::ManagementStep::ChooseFreeName;
        });
        const bool done = call.run(place.a, place.dest);
        SetApi::Private::setManagementFault({});
        EXPECT_FALSE(done);
        EXPECT_TRUE(place.inDest().empty());
        EXPECT_TRUE(QFileInfo::exists(place.a + QStringLiteral(".set")));
    }
}

//! Runs the call in a child process that waits for the byte of `go` first; the child's
//! exit status is 0 when the call reported success, 1 when not.
pid_t startChild(const ListCall& call, const QString& source, const QString& folder, int go)
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    char byte = 0;
    const bool started = ::read(go, &byte, 1) == 1;
    bool done = false;
    try
    {
        done = started && call.run(source, folder);
    }
    catch (...)
    {
    }
    ::_exit(done ? 0 : 1);
}

// Two processes put a set of one title into one folder at the same moment, a few rounds:
// both succeed, one set under the name, the other under its first free variant.
TEST(SetListNames, TwoProcessesPuttingOneNameIntoOneFolderBothSucceed)
{
    for (const ListCall& call : listCalls())
    {
        for (int round = 0; round < 3; ++round)
        {
            SCOPED_TRACE(std::string(call.name) + ", round " + std::to_string(round));
            const Place place;
            int go[2];
            ASSERT_EQ(::pipe(go), 0);
            const pid_t first = startChild(call, place.a, place.dest, go[0]);
            const pid_t second = startChild(call, place.b, place.dest, go[0]);
            ::close(go[0]);
            // Both children start together.
            EXPECT_EQ(::write(go[1], "gg", 2), 2);
            ::close(go[1]);
            for (const pid_t child : {first, second})
            {
                int status = -1;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            const std::map<QString, unsigned int> found = place.inDest();
            ASSERT_EQ(found.size(), 2u);
            std::multiset<unsigned int> sizes;
            for (const auto& [name, size] : found)
                sizes.insert(size);
            EXPECT_EQ(sizes, (std::multiset<unsigned int>{2u, 5u}));
            EXPECT_EQ(found.count(QStringLiteral("x")) + found.count(QStringLiteral("x_01")), 2u);
            EXPECT_EQ(QFileInfo::exists(place.a + QStringLiteral(".set")), !call.moves);
            EXPECT_EQ(QFileInfo::exists(place.b + QStringLiteral(".set")), !call.moves);
        }
    }
}
} // namespace
