// A set's lock file is readable by every account (each account that may change the set must
// be able to lock it), so an account that may only read the set's folders can hold its flock.
// Such a holder keeps no change of the set waiting: the lock name is passed over and the
// change takes the next one. A holder that could change the set (the set's own account in
// another process, an account that may write the parent folder or the set's folder) is still
// waited for, and two calls of the owner still take turns beside the passed-over name.

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/FolderTree.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetJournal.h"
#include "Core/Sets/SetReplace.h"

#include "Core/Sets/StoredMultiSetSupport.h"
#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <iterator>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using namespace std::chrono_literals;

constexpr unsigned int OldSize = 3;
constexpr unsigned int CreatedSize = 5;
constexpr auto Watchdog = 5s;    // a change beside a passed-over lock ends well before
constexpr auto WaitShown = 300ms; // a change that waits has not ended after this

SetApi::C_SetFactory& factory()
{
    return SetApi::C_SetFactory::Instance();
}

unsigned int openedSize(const QString& folder)
{
    factory().RemoveFromCacheAndClose(folder);
    const std::shared_ptr<SetApi::I_Set> set = factory().Open(folder, false);
    const unsigned int size = set && set->IsOpen() ? set->getSize() : 0u;
    factory().RemoveFromCacheAndClose(folder);
    return size;
}

//! A process that holds a lock until it is let go: forked, dropped to the unprivileged
//! account where asked, it runs `take` (true: it holds) and then waits for the test to close
//! its pipe; its descriptors (and so its flocks) end with it.
class Holder
{
public:
    Holder(bool unprivileged, const std::function<bool()>& take)
    {
        int ready[2];
        int stay[2];
        if (::pipe(ready) != 0 || ::pipe(stay) != 0)
            return;
        std::fflush(nullptr);
        m_child = ::fork();
        if (m_child == 0)
        {
            ::close(ready[0]);
            ::close(stay[1]);
            if (unprivileged)
            {
                const TestSupport::Account account = TestSupport::unprivilegedAccount();
                if (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0)
                    ::_exit(3);
            }
            bool holds = false;
            try
            {
                holds = take();
            }
            catch (...)
            {
            }
            const char reply = holds ? '1' : '0';
            if (::write(ready[1], &reply, 1) != 1)
                ::_exit(4);
            char ignored = 0;
            while (::read(stay[0], &ignored, 1) < 0 && errno == EINTR)
            {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(stay[0]);
        m_stay = stay[1];
        if (m_child < 0)
        {
            ::close(ready[0]);
            return;
        }
        pollfd wait{ready[0], POLLIN, 0};
        char reply = 0;
        if (::poll(&wait, 1, int(std::chrono::milliseconds(Watchdog).count())) == 1 && ::read(ready[0], &reply, 1) == 1)
            m_holds = reply == '1';
        ::close(ready[0]);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() { letGo(); }

    bool holds() const { return m_holds; }

    //! Ends the holder (and so its locks).
    void letGo()
    {
        if (m_stay >= 0)
            ::close(m_stay);
        m_stay = -1;
        if (m_child > 0)
        {
            ::kill(m_child, SIGKILL);
            int status = 0;
            while (::waitpid(m_child, &status, 0) < 0 && errno == EINTR)
            {
            }
        }
        m_child = -1;
        m_holds = false;
    }

private:
    pid_t m_child = -1;
    int m_stay = -1;
    bool m_holds = false;
};

//! Takes the flock of the file as a holder that opens it for reading only.
std::function<bool()> flockOf(const QString& path, int operation)
{
    return [path, operation] {
        const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        return descriptor >= 0 && ::flock(descriptor, operation | LOCK_NB) == 0;
    };
}

//! Takes the set's lock as a call of this library in another process does.
std::function<bool()> libraryLockOf(const QString& set)
{
    return [set] {
        auto* lock = new SetApi::SetReplaceLock(set); // held until the process ends
        return lock->acquire(true);
    };
}

struct Call
{
    const char* name;
    bool waits; //!< waits for a holder that may change the set (else reports it busy)
    std::function<bool(const QString& x, const QString& t)> run;
    unsigned int xSize; //!< buffers at x after the call (0: no set)
    unsigned int tSize; //!< buffers at t after the call (0: no set)
};

const std::vector<Call>& calls()
{
    static const std::vector<Call> all = {
        {"SetReplaceLock acquire waiting", true,
         [](auto& x, auto&) {
             SetApi::SetReplaceLock lock(x);
             return lock.acquire(true);
         },
         OldSize, 0},
        {"SetReplaceLock acquire not waiting", false,
         [](auto& x, auto&) {
             SetApi::SetReplaceLock lock(x);
             return lock.acquire(false);
         },
         OldSize, 0},
        {"SetDoor waiting", true,
         [](auto& x, auto&) {
             const SetApi::SetDoor door(SetApi::SetEntryPoint::PyScribe, {x}, SetApi::SetAccess::Change, true);
             return SetApi::SetLockHeldByThisThread(QFileInfo(x).canonicalFilePath());
         },
         OldSize, 0},
        {"SetDoor not waiting", false,
         [](auto& x, auto&) {
             try
             {
                 const SetApi::SetDoor door(SetApi::SetEntryPoint::PyScribe, {x}, SetApi::SetAccess::Change, false);
                 return SetApi::SetLockHeldByThisThread(QFileInfo(x).canonicalFilePath());
             }
             catch (const SetApi::SetReplaceError& error)
             {
                 EXPECT_EQ(error.systemError(), EWOULDBLOCK);
                 return false;
             }
         },
         OldSize, 0},
        {"Create over the set", true,
         [](auto& x, auto&) {
             const std::shared_ptr<SetApi::I_Set> set =
                 factory().CreateWithDepricatedSetType(QString(), x, SetApi::I_Set::SET_TYPE_IMAGE, false, false);
             if (!set || !set->IsOpen())
                 return false;
             for (unsigned int i = 0; i < CreatedSize; ++i)
                 set->AppendBuffer(MultiSetTests::sampleBuffer(90 + i).get());
             set->Close();
             factory().RemoveFromCacheAndClose(x);
             return true;
         },
         CreatedSize, 0},
        {"Remove", true, [](auto& x, auto&) { return factory().Remove(x); }, 0, 0},
        {"Move", true, [](auto& x, auto& t) { return factory().Move(x, t, true); }, 0, OldSize},
    };
    return all;
}

enum class HolderKind
{
    ReaderShared,    //!< the unprivileged account, flock LOCK_SH on the file opened read-only
    ReaderExclusive, //!< the same with LOCK_EX
    OwnerExclusive,  //!< the set's own account in another process, LOCK_EX
    OwnersCall       //!< a call of the set's own account in another process (SetReplaceLock)
};

struct Row
{
    const char* name;
    mode_t parentMode;
    mode_t setMode;
    std::vector<HolderKind> holders; //!< taken in this order
    bool waits;                      //!< the change waits for the last holder
    bool readerLetsGoFirst = false;  //!< the first holder lets go before the change begins
};

const Row rows[] = {
    {"a reader holds a shared lock", 0755, 0755, {HolderKind::ReaderShared}, false},
    {"a reader holds an exclusive lock", 0755, 0755, {HolderKind::ReaderExclusive}, false},
    {"a reader in a sticky folder that it may write but where the set is not its",
     01777,
     0755,
     {HolderKind::ReaderShared},
     false},
    {"the holder may write the set's folder", 0755, 0777, {HolderKind::ReaderShared}, true},
    {"the holder may write the parent folder", 0777, 0755, {HolderKind::ReaderExclusive}, true},
    {"another process of the set's account", 0755, 0755, {HolderKind::OwnerExclusive}, true},
    {"a reader at the first name, a call of the owner at the next",
     0755,
     0755,
     {HolderKind::ReaderShared, HolderKind::OwnersCall},
     true},
    {"a reader lets go while a call of the owner holds the next name",
     0755,
     0755,
     {HolderKind::ReaderShared, HolderKind::OwnersCall},
     true,
     true},
};

//! The names in the folder, hidden ones too.
QStringList namesIn(const QString& folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    names.sort();
    return names;
}

class SetLockHolders : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>>
{
};

TEST_P(SetLockHolders, ThatCannotChangeTheSetHoldNoChange)
{
    if (!TestSupport::runsAsRoot())
        GTEST_SKIP() << "needs root: the holder that may only read the set's folders runs as the unprivileged "
                        "account, which only root can become";
    const Call& call = calls().at(std::get<0>(GetParam()));
    const Row& row = rows[std::get<1>(GetParam())];
    {
        TestSupport::UnprivilegedFolder shared;
        const QString d = shared.path() + QLatin1Char('/');
        const QString x = d + QStringLiteral("x");
        const QString t = d + QStringLiteral("t");
        MultiSetTests::writeNativeSet(x, OldSize, 1);
        factory().RemoveFromCacheAndClose(x);
        ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), row.parentMode), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(x).constData(), row.setMode), 0);
        // The lock file a killed call of the owner leaves: this library's, readable by all.
        const QString lockFile = SetApi::SetLockNames(x).front();
        {
            const int made = ::open(QFile::encodeName(lockFile).constData(), O_CREAT | O_EXCL | O_WRONLY, 0644);
            ASSERT_GE(made, 0);
            const timespec times[2] = {{1, 271828182}, {1, 271828182}};
            ASSERT_EQ(::futimens(made, times), 0);
            ::close(made);
        }
        ASSERT_TRUE(SetApi::IsSetLockFile(lockFile));
        std::vector<std::unique_ptr<Holder>> holders;
        for (const HolderKind kind : row.holders)
        {
            switch (kind)
            {
            case HolderKind::ReaderShared:
                holders.push_back(std::make_unique<Holder>(true, flockOf(lockFile, LOCK_SH)));
                break;
            case HolderKind::ReaderExclusive:
                holders.push_back(std::make_unique<Holder>(true, flockOf(lockFile, LOCK_EX)));
                break;
            case HolderKind::OwnerExclusive:
                holders.push_back(std::make_unique<Holder>(false, flockOf(lockFile, LOCK_EX)));
                break;
            case HolderKind::OwnersCall:
                holders.push_back(std::make_unique<Holder>(false, libraryLockOf(x)));
                break;
            }
            ASSERT_TRUE(holders.back()->holds()) << "holder " << holders.size() << " took no lock";
        }
        if (row.readerLetsGoFirst)
            holders.front()->letGo();
        const SetTest::Tree before = SetTest::folderTree(shared.path());

        std::atomic<bool> done{false};
        bool result = false;
        std::thread caller([&] {
            result = call.run(x, t);
            done = true;
        });
        const auto waitDone = [&done](auto limit) {
            const auto end = std::chrono::steady_clock::now() + limit;
            while (!done && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(2ms);
            return bool(done);
        };
        if (row.waits)
        {
            if (call.waits)
            {
                EXPECT_FALSE(waitDone(WaitShown)) << "the call ran beside a holder that may change the set";
                // A Move holds the lock of its target first (the one order of all locks).
                SetTest::Tree now = SetTest::folderTree(shared.path());
                std::erase_if(now, [&](const auto& entry) {
                    const QString first = d + entry.first.section(QLatin1Char('/'), 0, 0);
                    return !before.count(entry.first) &&
                           (SetApi::SetOfLockName(first) == t || SetApi::SetOfStagingName(first) == t);
                });
                EXPECT_EQ(SetTest::difference(before, now), "") << "the waiting call changed the folder";
            }
            else
            {
                EXPECT_TRUE(waitDone(Watchdog)) << "a call that may not wait waited";
            }
            // The holder that may change the set lets go (a reader at the first name still
            // holds it): the waiting call goes on.
            holders.back()->letGo();
        }
        const bool ended = waitDone(Watchdog);
        EXPECT_TRUE(ended) << "the call still waits " << std::chrono::seconds(Watchdog).count()
                           << " s after every holder that may change the set let go";
        if (!ended)
            for (auto& holder : holders)
                holder->letGo();
        caller.join();
        if (row.waits && !call.waits)
        {
            EXPECT_FALSE(result) << "taken beside a holder that may change the set";
            EXPECT_EQ(openedSize(x), OldSize);
            return;
        }
        EXPECT_TRUE(result);
        EXPECT_EQ(call.xSize != 0 ? openedSize(x) : 0u, call.xSize);
        EXPECT_EQ(call.tSize != 0 ? openedSize(t) : 0u, call.tSize);
        EXPECT_EQ(QFileInfo::exists(x) || QFileInfo::exists(x + QStringLiteral(".set")), call.xSize != 0);
        // Nothing of the call is left beside the sets: the held lock file stays while a
        // reader holds it, no other lock or staging name is taken.
        QStringList expected;
        for (const QString& name : {QStringLiteral("t"), QStringLiteral("t.set"), QStringLiteral("x"),
                                    QStringLiteral("x.set")})
            if (QFileInfo::exists(d + name))
                expected.append(name);
        QStringList left = namesIn(shared.path());
        left.removeAll(QFileInfo(lockFile).fileName());
        EXPECT_EQ(left.join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString());
        for (auto& holder : holders)
            holder->letGo();
    }
}

INSTANTIATE_TEST_SUITE_P(EachCallAndHolder, SetLockHolders,
                         ::testing::Combine(::testing::Range(std::size_t(0), calls().size()),
                                            ::testing::Range(std::size_t(0), std::size(rows))),
                         [](const ::testing::TestParamInfo<std::tuple<std::size_t, std::size_t>>& info) {
                             std::string name = std::string(calls().at(std::get<0>(info.param)).name) + " when " +
                                                rows[std::get<1>(info.param)].name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
} // namespace
