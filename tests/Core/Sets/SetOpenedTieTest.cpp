// A set object from the factory's Open is tied to the set it opened, as one made by a
// create is. Once that set is replaced (by another process or this one), moved away with a
// new set made at its name, or removed, every read through the old object (of a buffer, of
// a buffer beyond the old count, of the structure and attributes) and every write refuse
// with StaleSetError (ESTALE): never the new set's data, and nothing written into it. And
// appends of two processes through objects that opened one set take turns under the set's
// lock: each lands after the other's, none is lost.

#include "Core/Sets/FolderTree.h"
#include "Core/Sets/KillTableSupport.h"
#include "Core/Sets/StreamSetFixture.h"

#include "Buffer2File.IM7/SampleBuffers.h"
#include "support/TestSupport.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/Variant.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetBase.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/SetTie.h"
#include "Core/Sets/StreamSet.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
using SetApi::C_Set;
using SetApi::C_SetFactory;
using SetApi::I_Set;

std::unique_ptr<BufferApi::I_Buffer> buffer(std::uint32_t seed)
{
    return SampleBuffers::makeImages(BufferApi::DT_WORD, 6, 4, 1, 1, seed);
}

//! A native image set of `count` buffers, seeds from `seed` on, made through the factory
//! (over a set at the name, too).
void nativeSet(const QString& path, unsigned int count, std::uint32_t seed)
{
    const std::shared_ptr<I_Set> set = C_SetFactory::Instance().Create(path, SetApi::SET_TYPE_ID_IMAGE, false);
    for (unsigned int i = 0; i < count; ++i)
        set->AppendBuffer(buffer(seed + i).get());
    set->Close();
}

//! A recording of `count` images; a set at the name is removed first.
void recording(const QString& path, unsigned int count)
{
    if (QFileInfo::exists(path + QStringLiteral(".set")))
        C_SetFactory::Instance().Remove(path);
    StreamSetFixture::Spec spec;
    spec.imageCount = count;
    StreamSetFixture::write(spec, path);
}

//! The data object of a sample buffer, as the set layer's reader gives it (from a set of
//! its own).
std::unique_ptr<DataObjects::Variant> sampleObject(std::uint32_t seed)
{
    const std::unique_ptr<C_Set> staging =
        C_Set::Create(TestSupport::makeTempFolder() + QStringLiteral("/s"), QString(), I_Set::SET_TYPE_IMAGE);
    staging->AppendBuffer(buffer(seed).get());
    return staging->load(0u);
}

//! The error number of a StaleSetError the call throws; -1 when it throws none, -2 for
//! another exception.
int staleErrorOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const SetApi::StaleSetError& error)
    {
        return error.systemError();
    }
    catch (...)
    {
        return -2;
    }
    return -1;
}

//! One call through the old object, by name.
struct Call
{
    const char* name;
    std::function<void(I_Set&)> call;
};

//! The reads every opened set type answers: a buffer, one beyond the old set's count, as
//! data object and plane, its structure and its attributes.
const std::vector<Call>& reads()
{
    static const std::vector<Call> all = {
        {"LoadBuffer(0)", [](I_Set& set) { (void)set.LoadBuffer(0); }},
        {"LoadBuffer(3)", [](I_Set& set) { (void)set.LoadBuffer(3); }},
        {"load(1)", [](I_Set& set) { (void)set.load(1u); }},
        {"loadPlane(0)", [](I_Set& set) { (void)set.loadPlane(0u, 0u, 0u); }},
        {"GetBufferStructureInformation(2)", [](I_Set& set) { (void)set.GetBufferStructureInformation(2); }},
        {"GetAttributes(0)", [](I_Set& set) { (void)set.GetAttributes(0); }},
    };
    return all;
}

//! A set type that Open returns and that writes.
struct Kind
{
    const char* name;
    //! Makes a set of this kind with `count` buffers at the path (over one there).
    std::function<void(const QString& path, unsigned int count, std::uint32_t seed)> make;
    //! The writes of this kind through an opened object; the last one is its close.
    std::vector<Call> writes;
    //! Whether the factory's Open gave an object of this kind.
    std::function<bool(const std::shared_ptr<I_Set>&)> opened;
};

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> all = {
        {"Native", nativeSet,
         {
             {"AppendBuffer", [](I_Set& set) { set.AppendBuffer(buffer(99).get()); }},
             {"StoreBuffer(0)", [](I_Set& set) { set.StoreBuffer(buffer(98).get(), 0); }},
             {"StoreBuffer(3)", [](I_Set& set) { set.StoreBuffer(buffer(97).get(), 3); }},
             {"append", [](I_Set& set) { set.append(*sampleObject(96)); }},
             {"store(1)", [](I_Set& set) { set.store(*sampleObject(95), 1u); }},
             {"SetParameter", [](I_Set& set) { dynamic_cast<SetApi::C_SetBase&>(set).SetParameter("SetTitle", QStringLiteral("mine")); }},
             {"Close", [](I_Set& set) { set.Close(); }},
         },
         [](const std::shared_ptr<I_Set>& set) { return dynamic_cast<C_Set*>(set.get()) != nullptr; }},
        {"Recording", [](const QString& path, unsigned int count, std::uint32_t) { recording(path, count); },
         {
             {"SetParameter", [](I_Set& set) { dynamic_cast<SetApi::C_SetBase&>(set).SetParameter("SetTitle", QStringLiteral("mine")); }},
             {"Close", [](I_Set& set) { set.Close(); }},
         },
         SetApi::IsStreamSet},
    };
    return all;
}

//! What happens to the opened set before the old object is used again.
struct Change
{
    const char* name;
    std::function<void(const Kind& kind, const QString& path)> act;
};

const std::vector<Change>& changes()
{
    static const std::vector<Change> all = {
        {"ReplacedByAnotherProcess",
         [](const Kind& kind, const QString& path) {
             const KillTable::ChildOutcome other = KillTable::runInChild([&] {
                 kind.make(path, 4, 40);
                 return std::string("made");
             });
             ASSERT_EQ(other.code, 0) << other.output;
         }},
        {"ReplacedInThisProcess", [](const Kind& kind, const QString& path) { kind.make(path, 4, 50); }},
        {"MovedAwayAndNewSetMade",
         [](const Kind& kind, const QString& path) {
             ASSERT_TRUE(C_SetFactory::Instance().Move(path, path + QStringLiteral("_old"), false));
             kind.make(path, 4, 60);
         }},
        {"Removed", [](const Kind&, const QString& path) { ASSERT_TRUE(C_SetFactory::Instance().Remove(path)); }},
    };
    return all;
}

struct Row
{
    const Kind* kind;
    const Change* change;
};

std::vector<Row> rows()
{
    std::vector<Row> all;
    for (const Kind& kind : kinds())
        for (const Change& change : changes())
            all.push_back({&kind, &change});
    return all;
}

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.kind->name << "_" << row.change->name;
}

class SetOpenedTie : public ::testing::TestWithParam<Row>
{
};

TEST_P(SetOpenedTie, ReadsAndWritesThroughTheOldObjectRefuseAndLeaveTheSetsThereAsTheyAre)
{
    const Row& row = GetParam();
    const QString folder = TestSupport::makeTempFolder();
    const QString path = folder + QStringLiteral("/x");
    row.kind->make(path, 3, 1);
    C_SetFactory::Instance().ClearCache();
    const std::shared_ptr<I_Set> old = C_SetFactory::Instance().Open(path, false);
    ASSERT_TRUE(old && old->IsOpen());
    ASSERT_TRUE(row.kind->opened(old));
    // The opened object reads its set while it is the one at its name.
    for (const Call& read : reads())
    {
        if (std::string(read.name) != "LoadBuffer(3)")
        {
            EXPECT_EQ(staleErrorOf([&] { read.call(*old); }), -1) << read.name;
        }
    }

    row.change->act(*row.kind, path);
    C_SetFactory::Instance().ClearCache();
    const SetTest::Tree there = SetTest::folderTree(folder);

    for (const Call& read : reads())
        EXPECT_EQ(staleErrorOf([&] { read.call(*old); }), ESTALE) << read.name;
    for (const Call& write : row.kind->writes)
        EXPECT_EQ(staleErrorOf([&] { write.call(*old); }), ESTALE) << write.name;
    EXPECT_EQ(SetTest::difference(there, SetTest::folderTree(folder)), "");
}

INSTANTIATE_TEST_SUITE_P(Opened, SetOpenedTie, ::testing::ValuesIn(rows()), [](const auto& info) {
    return std::string(info.param.kind->name) + "_" + info.param.change->name;
});

// ---- Appends of two processes ----

//! The seed of a stored buffer: its pixel at (0, 3), a value of the seed's full pattern,
//! matched against the writers' seeds; 0 for none.
std::uint32_t seedOf(const BufferApi::I_Buffer& stored, const std::vector<std::uint32_t>& seeds)
{
    const auto* frame = dynamic_cast<const BufferApi::I_FrameImage*>(stored.GetFrame(0));
    if (frame == nullptr)
        return 0;
    for (const std::uint32_t seed : seeds)
        if (frame->GetPixelInt32(0, 3, 0) == SampleBuffers::wordValue(18, seed))
            return seed;
    return 0;
}

struct AppendWay
{
    const char* name;
    std::function<void(I_Set& set, std::uint32_t seed)> append;
};

const std::vector<AppendWay>& appendWays()
{
    static const std::vector<AppendWay> all = {
        {"AppendBuffer", [](I_Set& set, std::uint32_t seed) { set.AppendBuffer(buffer(seed).get()); }},
        {"append",
         [](I_Set& set, std::uint32_t seed) { set.append(*sampleObject(seed)); }},
    };
    return all;
}

class SetOpenedAppends : public ::testing::TestWithParam<AppendWay>
{
};

void PrintTo(const AppendWay& way, std::ostream* out)
{
    *out << way.name;
}

TEST_P(SetOpenedAppends, TwoProcessesAppendingThroughOpenedObjectsLoseNoBuffer)
{
    const AppendWay& way = GetParam();
    const QString folder = TestSupport::makeTempFolder();
    const QString path = folder + QStringLiteral("/x");
    constexpr unsigned int before = 3;
    constexpr unsigned int each = 15;
    nativeSet(path, before, 1);
    const std::vector<std::uint32_t> seeds = {100, 200};

    // Each child opens the set once, waits until both have opened it, then appends.
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    std::fflush(nullptr);
    std::vector<pid_t> children;
    for (const std::uint32_t seed : seeds)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // The exit code is the number of appends that reported success: an append that
            // the tie refuses (the other object rewrote the set's parameter file) ends the
            // child's appends; it must never report success for a buffer that is lost.
            int stored = 0;
            try
            {
                C_SetFactory::Instance().ClearCache();
                const std::shared_ptr<I_Set> set = C_SetFactory::Instance().Open(path, false);
                char byte = 1;
                if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1)
                    ::_exit(100);
                for (unsigned int i = 0; i < each; ++i)
                {
                    way.append(*set, seed);
                    ++stored;
                }
                set->Close();
            }
            catch (const SetApi::StaleSetError&)
            {
            }
            catch (...)
            {
                ::_exit(101);
            }
            ::_exit(stored);
        }
        children.push_back(child);
    }
    char byte = 0;
    for (std::size_t i = 0; i < children.size(); ++i)
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    const char both[2] = {1, 1};
    ASSERT_EQ(::write(go[1], both, 2), 2);
    std::map<std::uint32_t, unsigned int> reported;
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        int status = 0;
        ASSERT_EQ(::waitpid(children[i], &status, 0), children[i]);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= static_cast<int>(each)) << status;
        reported[seeds[i]] = static_cast<unsigned int>(WEXITSTATUS(status));
    }
    // At least the first writer to take the lock stores all it appends.
    EXPECT_TRUE(reported[seeds[0]] == each || reported[seeds[1]] == each);
    for (const int descriptor : {ready[0], ready[1], go[0], go[1]})
        ::close(descriptor);

    C_SetFactory::Instance().ClearCache();
    const std::shared_ptr<I_Set> set = C_SetFactory::Instance().Open(path, false);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->getSize(), before + reported[seeds[0]] + reported[seeds[1]]);
    std::map<std::uint32_t, unsigned int> bySeed;
    for (unsigned int index = before; index < set->getSize(); ++index)
        ++bySeed[seedOf(*set->LoadBuffer(index), seeds)];
    for (const std::uint32_t seed : seeds)
        EXPECT_EQ(bySeed[seed], reported[seed]) << seed;
}

INSTANTIATE_TEST_SUITE_P(Ways, SetOpenedAppends, ::testing::ValuesIn(appendWays()),
                         [](const auto& info) { return std::string(info.param.name); });

// The object's own count follows the other process's appends: its next append lands after
// them, and it reads them as a reader of the set would.
TEST(SetOpenedAppendsCount, AnObjectsAppendLandsAfterAnotherProcesssAppends)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString path = folder + QStringLiteral("/x");
    nativeSet(path, 2, 1);
    C_SetFactory::Instance().ClearCache();
    const std::shared_ptr<I_Set> set = C_SetFactory::Instance().Open(path, false);
    ASSERT_EQ(set->getSize(), 2u);
    const KillTable::ChildOutcome other = KillTable::runInChild([&] {
        C_SetFactory::Instance().ClearCache();
        const std::shared_ptr<I_Set> mine = C_SetFactory::Instance().Open(path, false);
        mine->AppendBuffer(buffer(200).get());
        mine->AppendBuffer(buffer(201).get());
        mine->Close();
        return std::string("appended");
    });
    ASSERT_EQ(other.code, 0) << other.output;
    set->AppendBuffer(buffer(100).get());
    EXPECT_EQ(set->getSize(), 5u);
    const std::vector<std::uint32_t> seeds = {200, 201, 100};
    for (unsigned int index = 2; index < 5; ++index)
        EXPECT_EQ(seedOf(*set->LoadBuffer(index), seeds), seeds[index - 2]) << index;
}
} // namespace
