// A change of a set inside another set's folder (a multi set's sub set) holds the outer
// set's lock too, taken by the change door itself: a Move of the multi set, which takes the
// sub set away with its folder, runs before or after the change, never across it, whichever
// call changes the sub set. Doors of one thread on the multi set and its sub set nest.

#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetReplace.h"

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/StoredMultiSetSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using namespace std::chrono_literals;

SetApi::C_SetFactory& factory()
{
    return SetApi::C_SetFactory::Instance();
}

//! Whether the thread (of this process) waits in flock: the call it runs waits for the
//! holder of a lock.
bool waitsInFlock(pid_t thread)
{
    QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(thread));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.readAll().startsWith(QByteArray::number(SYS_flock) + ' ');
}

//! Runs the body in a child process under a watchdog: the body returns what went wrong
//! ("" when all is well). A body that does not end within the limit (two calls waiting
//! for each other) is killed and reported.
void withinSeconds(int limit, const std::function<std::string()>& body)
{
    int pipe[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipe), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::close(pipe[0]);
        std::string failure;
        try
        {
            failure = body();
        }
        catch (const std::exception& error)
        {
            failure = std::string("threw: ") + error.what();
        }
        catch (...)
        {
            failure = "threw";
        }
        const std::string report = "done:" + failure;
        [[maybe_unused]] const ssize_t written = ::write(pipe[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string report;
    bool ended = false; // the child closed its end of the pipe
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        pollfd wait{pipe[0], POLLIN, 0};
        if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) <= 0)
            break;
        char bytes[512];
        const ssize_t got = ::read(pipe[0], bytes, sizeof bytes);
        if (got <= 0)
        {
            ended = got == 0;
            break;
        }
        report.append(bytes, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    int status = 0;
    if (ended)
        ::waitpid(child, &status, 0);
    else
    {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the calls did not end within " << limit << " s (they wait for each other)";
    }
    ASSERT_EQ(report.rfind("done:", 0), 0u) << "the child ended without a report";
    EXPECT_EQ(report.substr(5), "");
}

//! A multi set at dir/m with the native sub set Sub1 (one buffer).
QString makeMultiSet(const QString& dir)
{
    const QString m = dir + QStringLiteral("/m");
    {
        std::unique_ptr<SetApi::MultiSet> multiSet = SetApi::MultiSet::Create(m, QString(), SetApi::I_Set::SET_TYPE_IMAGE);
        MultiSetTests::addNativeSubSet(*multiSet, QStringLiteral("Sub1"), 1);
        multiSet->Close();
    }
    factory().RemoveFromCacheAndClose(m);
    return m;
}

//! Each call that changes the set at the path (a sub set), run to its end.
struct SubSetChange
{
    const char* name;
    std::function<void(const QString& set)> run;
    bool newSetsOnly = false; // it makes a new sub set only
};

const std::vector<SubSetChange>& subSetChanges()
{
    static const std::vector<SubSetChange> changes = {
        {"the door of a scribe into the set's folder",
         [](const QString& set) {
             const SetApi::SetDoor door(SetApi::SetEntryPoint::PyScribe, {set}, SetApi::SetAccess::Change);
         }},
        {"the door of append_to_set",
         [](const QString& set) {
             const SetApi::SetDoor door(SetApi::SetEntryPoint::PyAppendToSet, {set}, SetApi::SetAccess::Change);
         }},
        {"the door of write_set, not waiting",
         [](const QString& set) {
             // A door that may not wait tries again until the other call lets go, as the
             // Python bridge does.
             for (;;)
             {
                 try
                 {
                     const SetApi::SetDoor door(SetApi::SetEntryPoint::PyWriteSet, {set}, SetApi::SetAccess::Change,
                                                false);
                     return;
                 }
                 catch (const SetApi::SetReplaceError& error)
                 {
                     if (error.systemError() != EWOULDBLOCK)
                         throw;
                 }
                 std::this_thread::sleep_for(5ms);
             }
         }},
        {"C_Set::Create with an append",
         [](const QString& set) {
             std::unique_ptr<SetApi::C_Set> created =
                 SetApi::C_Set::Create(set, QString(), SetApi::I_Set::SET_TYPE_IMAGE);
             created->AppendBuffer(MultiSetTests::sampleBuffer(5).get());
             created->Close();
         }},
        {"the factory's Create",
         [](const QString& set) {
             factory().Create(set, SetApi::SET_TYPE_ID_IMAGE, false)->Close();
             factory().RemoveFromCacheAndClose(set);
         }},
        {"MultiSet::CreateSubSet",
         [](const QString& set) {
             std::unique_ptr<SetApi::MultiSet> multiSet = SetApi::MultiSet::Open(QFileInfo(set).absolutePath());
             MultiSetTests::addNativeSubSet(*multiSet, QFileInfo(set).fileName(), 1, 9);
             multiSet->Close();
         },
         true},
    };
    return changes;
}

//! What a Move of the multi set that holds its lock (its door) meets: each change of a
//! sub set (an existing one, or a new one) waits for it and runs once the move is done.
TEST(SetDoorOuterSet, AChangeOfASubSetWaitsForTheDoorOfItsMultiSet)
{
    for (const SubSetChange& change : subSetChanges())
    {
        SCOPED_TRACE(change.name);
        for (const char* sub : {"Sub1", "Sub2"})
        {
            if (change.newSetsOnly && std::string(sub) == "Sub1")
                continue;
            SCOPED_TRACE(sub);
            const QString dir = TestSupport::makeTempFolder();
            const QString m = makeMultiSet(dir);
            const QString subSet = m + QLatin1Char('/') + QLatin1String(sub);
            withinSeconds(10, [&]() -> std::string {
                std::atomic<pid_t> thread{0};
                std::atomic<bool> done{false};
                std::string failure;
                std::unique_ptr<SetApi::SetDoor> moving = std::make_unique<SetApi::SetDoor>(
                    SetApi::SetEntryPoint::FactoryMove, QStringList{m}, SetApi::SetAccess::Change);
                std::thread caller([&] {
                    thread = static_cast<pid_t>(::syscall(SYS_gettid));
                    try
                    {
                        change.run(subSet);
                    }
                    catch (const std::exception& error)
                    {
                        failure = std::string("the change threw: ") + error.what();
                    }
                    done = true;
                });
                // A door that may not wait never sits in flock: it is seen waiting by not
                // being done a while later.
                const auto end = std::chrono::steady_clock::now() + 300ms;
                while (!done && std::chrono::steady_clock::now() < end && (thread == 0 || !waitsInFlock(thread)))
                    std::this_thread::yield();
                const bool ranAcross = done;
                moving.reset();
                caller.join();
                if (ranAcross)
                    return "the change of the sub set ran while its multi set's door was held";
                return failure;
            });
            EXPECT_FALSE(SetApi::SetLockHeldByThisThread(m));
        }
    }
}

//! A change door of the sub set, whatever call holds it, keeps a Move of its multi set
//! waiting; the Move goes ahead once it is left, and the sub set moves with the set.
TEST(SetDoorOuterSet, AMoveOfAMultiSetWaitsForTheChangeDoorOfItsSubSet)
{
    for (const SetApi::SetEntryPoint entry :
         {SetApi::SetEntryPoint::PyScribe, SetApi::SetEntryPoint::PyAppendToSet, SetApi::SetEntryPoint::PyWriteSet,
          SetApi::SetEntryPoint::FactoryCreate, SetApi::SetEntryPoint::CreateNative})
    {
        SCOPED_TRACE(SetApi::SetEntryPointName(entry));
        const QString dir = TestSupport::makeTempFolder();
        const QString m = makeMultiSet(dir);
        const QString moved = dir + QStringLiteral("/moved");
        withinSeconds(10, [&]() -> std::string {
            std::atomic<pid_t> thread{0};
            std::atomic<bool> done{false};
            bool result = false;
            std::string failure;
            std::unique_ptr<SetApi::SetDoor> changing = std::make_unique<SetApi::SetDoor>(
                entry, QStringList{m + QStringLiteral("/Sub1")}, SetApi::SetAccess::Change);
            std::thread mover([&] {
                thread = static_cast<pid_t>(::syscall(SYS_gettid));
                try
                {
                    result = factory().Move(m, moved, false);
                }
                catch (const std::exception& error)
                {
                    failure = std::string("the move threw: ") + error.what();
                }
                done = true;
            });
            // The move waits in steps (or in flock): it is seen waiting by not being done a
            // while later.
            const auto end = std::chrono::steady_clock::now() + 300ms;
            while (!done && std::chrono::steady_clock::now() < end && (thread == 0 || !waitsInFlock(thread)))
                std::this_thread::yield();
            const bool ranAcross = done;
            const bool stillThere = QFileInfo::exists(m + QStringLiteral("/Sub1.set"));
            changing.reset();
            mover.join();
            if (ranAcross)
                return "the move of the multi set ran while a change door of its sub set was held";
            if (!stillThere)
                return "the sub set was moved away under its change door";
            if (!failure.empty())
                return failure;
            if (!result || !QFileInfo::exists(moved + QStringLiteral("/Sub1.set")))
                return "the move did not take the multi set with its sub set once the door was left";
            return "";
        });
    }
}

//! Doors of one thread on a multi set and on its sub set nest (the inner passes on the
//! outer's lock), in both orders, and a MultiSet object creating sub sets and appending to
//! them in one thread never waits for itself; every lock is given back.
TEST(SetDoorOuterSet, DoorsOfOneThreadOnAMultiSetAndItsSubSetsNest)
{
    const QString dir = TestSupport::makeTempFolder();
    const QString m = makeMultiSet(dir);
    const QString sub = m + QStringLiteral("/Sub1");
    withinSeconds(10, [&]() -> std::string {
        {
            const SetApi::SetDoor outer(SetApi::SetEntryPoint::FactoryMove, {m}, SetApi::SetAccess::Change);
            const SetApi::SetDoor inner(SetApi::SetEntryPoint::PyAppendToSet, {sub}, SetApi::SetAccess::Change);
            if (!SetApi::SetLockHeldByThisThread(m) || !SetApi::SetLockHeldByThisThread(sub))
                return "the nested doors do not hold both locks";
        }
        {
            const SetApi::SetDoor inner(SetApi::SetEntryPoint::PyScribe, {sub}, SetApi::SetAccess::Change);
            if (!SetApi::SetLockHeldByThisThread(m))
                return "the change door of the sub set does not hold its multi set's lock";
            const SetApi::SetDoor outer(SetApi::SetEntryPoint::FactoryCreate, {m}, SetApi::SetAccess::Change);
        }
        {
            // The multi set's own write under its door, and its sub sets made inside it.
            const SetApi::SetDoor outer(SetApi::SetEntryPoint::CreateMultiSet, {m}, SetApi::SetAccess::Change);
            std::unique_ptr<SetApi::MultiSet> multiSet = SetApi::MultiSet::Open(m);
            MultiSetTests::addNativeSubSet(*multiSet, QStringLiteral("Sub2"), 2, 3);
            multiSet->Close();
        }
        {
            std::unique_ptr<SetApi::MultiSet> multiSet =
                SetApi::MultiSet::Create(dir + QStringLiteral("/n"), QString(), SetApi::I_Set::SET_TYPE_IMAGE);
            for (const char* name : {"A", "B", "C"})
                MultiSetTests::addNativeSubSet(*multiSet, QLatin1String(name), 2, 4);
            const unsigned int listed = multiSet->GetSubSetCount();
            multiSet->Close();
            if (listed != 3)
                return "the new multi set does not list its three sub sets";
        }
        if (SetApi::SetLockHeldByThisThread(m) || SetApi::SetLockHeldByThisThread(sub))
            return "a lock was kept after its doors were left";
        return "";
    });
    std::unique_ptr<SetApi::MultiSet> multiSet = SetApi::MultiSet::Open(m);
    EXPECT_EQ(multiSet->GetSubSetCount(), 2u);
    multiSet->Close();
    for (const char* left : {"/.m.writing.lock", "/m/.Sub1.writing.lock", "/m/.Sub2.writing.lock"})
        EXPECT_FALSE(QFileInfo::exists(dir + QLatin1String(left))) << left;
}
} // namespace
