/*
 * Checks the snapshot stores that fetch their data from a loader on demand and unload older
 * snapshots to respect a memory budget. The budget is shared by all stores through static
 * functions, so the tests that use it set it up with a guard and expect a usage of zero once their
 * stores are gone. A table of scenarios drives two stores with four snapshots each and compares
 * the budget with the stores after most steps. Separate tests cover a store without loader, two
 * threads, and the reuse of arrays.
 */
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleFieldMemoryManager.h"

#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

using namespace DataObjects;
using namespace ParticleTestSupport;
using TestSupport::thrownMessage;

namespace
{
constexpr unsigned long long MB = 1ULL << 20;
// A snapshot of HalfMegabyte particles without scalars takes this number of bytes, so two of them
// fill a budget of one megabyte exactly.
constexpr unsigned long long Half = MB / 2;

//! Two stores A and B of `count` snapshots with loader doubles; every step is followed
//! by the check of the budget's accounting.
class Script
{
public:
    // Both stores expect the same counts, but each has its own loader, so the calls can be told
    // apart by store.
    Script(unsigned int count, unsigned int scalars, std::vector<unsigned int> counts)
    {
        for (int k = 0; k < 2; ++k)
        {
            stores[k] = std::make_unique<ParticleFieldMemoryManager>(count, scalars);
            loaders[k].counts = counts;
            stores[k]->SetSnapshotLoader(loaders[k].function(), counts);
        }
    }

    ParticleFieldMemoryManager& store(int k) { return *stores[k]; }
    LoaderDouble& loader(int k) { return loaders[k]; }

    // The reference points into the store: a later load may unload this snapshot and leave it
    // empty.
    const ParticleSnapshot& load(int k, unsigned int raw)
    {
        const ParticleSnapshot& snapshot = stores[k]->GetSnapshot(raw);
        check();
        return snapshot;
    }
    void check() const
    {
        // Destroyed stores are left out, so bytes they failed to give back would show as a
        // difference.
        std::vector<const ParticleFieldMemoryManager*> live;
        for (const auto& store : stores)
        {
            if (store)
                live.push_back(store.get());
        }
        expectConsistentBudget(live);
    }
    // Checked straight after the reset, because the destructor has to return the bytes of the
    // store to the budget.
    void destroy(int k)
    {
        stores[k].reset();
        check();
    }

private:
    std::unique_ptr<ParticleFieldMemoryManager> stores[2];
    LoaderDouble loaders[2];
};

// One row of the table; the body runs on fresh stores under its own limit.
struct Scenario
{
    const char* name;
    // With 0 no snapshot fits, so only the rules about what must stay decide what remains loaded.
    unsigned int limitMegabytes;
    unsigned int scalars;
    // Particles the loader announces for each snapshot; both stores get the same list.
    std::vector<unsigned int> counts;
    std::function<void(Script&)> run;
};

// GoogleTest uses this operator to print the parameter; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& stream, const Scenario& scenario)
{
    return stream << scenario.name;
}

const std::vector<unsigned int> fourHalves(4, HalfMegabyte);
// Snapshots 0 and 1 hold nothing, so they may be removed.
const std::vector<unsigned int> twoEmptyTwoHalves{0, 0, HalfMegabyte, HalfMegabyte};

const Scenario scenarios[] = {
    {"EvictsOldestFirst", 1, 0, fourHalves,
     [](Script& s) {
         s.load(0, 0);
         s.load(0, 1);
         EXPECT_EQ(loadedSnapshots(s.store(0)), (std::vector<unsigned int>{0, 1}));
         // The third half megabyte exceeds the limit of one, so snapshot 0, loaded first, has to
         // go.
         s.load(0, 2);
         EXPECT_EQ(loadedSnapshots(s.store(0)), (std::vector<unsigned int>{1, 2}));
         EXPECT_TRUE(s.store(0).GetDirectSnapshotAccess(0).empty());
         // Fetching 0 again pushes out 1, now the oldest. The load order is then 2, 0, while
         // loadedSnapshots lists them by number.
         const ParticleSnapshot& again = s.load(0, 0);
         EXPECT_EQ(again.size(), HalfMegabyte);
         EXPECT_EQ(again.GetParticle(7).GetX(), 0.0f);
         EXPECT_EQ(loadedSnapshots(s.store(0)), (std::vector<unsigned int>{0, 2}));
         EXPECT_EQ(s.loader(0).loadedRaws(), (std::vector<unsigned int>{0, 1, 2, 0}));
         EXPECT_EQ(ParticleFieldMemoryManager::GetMemoryUsage(), MB);
     }},
    {"MinimalNumberStaysBeyondTheLimit", 0, 0, fourHalves,
     [](Script& s) {
         // The limit is 0, but three snapshots may stay. The fourth load removes only snapshot 0,
         // and usage remains at one and a half megabytes.
         s.store(0).SetMinimalNumberOfLoadedSnapshots(3);
         for (unsigned int raw = 0; raw < 4; ++raw)
             s.load(0, raw);
         EXPECT_EQ(loadedSnapshots(s.store(0)), (std::vector<unsigned int>{1, 2, 3}));
         EXPECT_EQ(ParticleFieldMemoryManager::GetMemoryUsage(), 3 * Half);
         // Lowering the minimum unloads at once. The snapshot loaded last stays although it
         // exceeds the limit.
         s.store(0).SetMinimalNumberOfLoadedSnapshots(0);
         s.check();
         EXPECT_EQ(loadedSnapshots(s.store(0)), (std::vector<unsigned int>{3}));
     }},
    {"LoadInOneFieldNeverUnloadsAnother", 1, 0, fourHalves,
     [](Script& s) {
         s.load(0, 0);
         s.load(0, 1);
         // The first store already fills the megabyte. The second can unload only its own
         // snapshots, so it keeps just its newest, and the total stays at three halves, above the
         // limit.
         s.load(1, 0);
         s.load(1, 1);
         EXPECT_EQ(loadedSnapshots(s.store(0)), (std::vector<unsigned int>{0, 1}));
         EXPECT_EQ(loadedSnapshots(s.store(1)), (std::vector<unsigned int>{1}));
         EXPECT_EQ(ParticleFieldMemoryManager::GetMemoryUsage(), 3 * Half);
     }},
    {"LowerLimitWaitsUntilUsageIsZero", 4, 0, fourHalves,
     [](Script& s) {
         s.load(0, 0);
         s.load(1, 0);
         // While data is loaded in either store a lower limit only waits; the old one is still
         // reported.
         ParticleFieldMemoryManager::SetupMemoryManagerLimit(1, 0);
         EXPECT_EQ(ParticleFieldMemoryManager::GetMemoryManagerLimit(), 4 * MB);
         s.store(0).ClearSnapshots();
         s.check();
         EXPECT_EQ(ParticleFieldMemoryManager::GetMemoryManagerLimit(), 4 * MB) << "field B still holds data";
         // This brings the usage to zero, the moment at which the waiting limit takes over.
         ParticleFieldMemoryManager::MemoryManagerRemoveAllSnapshots(s.store(1));
         EXPECT_EQ(ParticleFieldMemoryManager::GetMemoryUsage(), 0u);
         EXPECT_EQ(ParticleFieldMemoryManager::GetMemoryManagerLimit(), MB);
         // The contents stay; the next access asks the loader again.
         EXPECT_FALSE(s.store(1).GetDirectSnapshotAccess(0).empty());
         s.load(1, 0);
         EXPECT_EQ(s.loader(1).calls.size(), 2u);
         // Nothing loaded elsewhere: a lower limit takes effect at once.
         s.destroy(1);
         ParticleFieldMemoryManager::SetupMemoryManagerLimit(7, 5);
         // The limit drops from 7 to 3 at once, but the 0 given as the second value does not lower
         // the minimum of 5 set before.
         ParticleFieldMemoryManager::SetupMemoryManagerLimit(3, 0);
         EXPECT_EQ(ParticleFieldMemoryManager::GetMemoryManagerLimit(), 3 * MB);
         EXPECT_EQ(ParticleFieldMemoryManager::GetMinimalNumberOfLoadedSnapshotsPerParticleField(), 5u);
     }},
    {"RemoveFirstSnapshotsRenumbersTheLoadOrder", 4, 0, twoEmptyTwoHalves,
     [](Script& s) {
         ParticleFieldMemoryManager& store = s.store(0);
         // The load order is 2, 3, 0. Removing the first two snapshots drops the 0 from it and
         // shifts 2 and 3 to 0 and 1.
         s.load(0, 2);
         s.load(0, 3);
         s.load(0, 0);
         store.RemoveFirstSnapshots(2);
         s.check();
         EXPECT_EQ(store.RawSnapshotCount(), 2u);
         EXPECT_EQ(store.GetLoadOrder(), (std::vector<unsigned int>{0, 1}));
         // The loader writes the snapshot's number into x, so 2 proves that the content moved
         // along with its new index.
         EXPECT_EQ(store.GetSnapshot(0).GetParticle(0).GetX(), 2.0f);
         EXPECT_EQ(store.ParticleCountPerSnapshot(), (std::vector<unsigned int>{HalfMegabyte, HalfMegabyte}));
         EXPECT_EQ(s.loader(0).calls.size(), 3u) << "no reload after renumbering";
     }},
    {"RemovalRefusesSnapshotsWithData", 4, 0, twoEmptyTwoHalves,
     [](Script& s) {
         ParticleFieldMemoryManager& store = s.store(0);
         // The argument is the number of snapshots to keep: 2 would remove the snapshots 2 and 3,
         // which hold particles according to the announced counts, and 4 removes nothing.
         EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { store.RemoveSnapshots(2); }),
                   QStringLiteral("Can't remove snapshot #2"));
         // Would remove 0, 1 and 2. The first two are empty, but a refusal must not remove even
         // those, so the count stays at four.
         EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { store.RemoveFirstSnapshots(3); }),
                   QStringLiteral("Can't remove snapshot #2"));
         EXPECT_EQ(store.RawSnapshotCount(), 4u);
         store.RemoveSnapshots(4);
         store.RemoveFirstSnapshots(0);
         EXPECT_EQ(store.RawSnapshotCount(), 4u);
     }},
    {"ActivationCallsTheLoaderForThatScalarOnly", 4, 3, fourHalves,
     [](Script& s) {
         ParticleFieldMemoryManager& store = s.store(0);
         s.load(0, 0);
         s.load(0, 2);
         // The usage must be the same after the activation, so activating a scalar adds no bytes
         // to the budget.
         const unsigned long long usage = ParticleFieldMemoryManager::GetMemoryUsage();
         // Forgets the first loads, so that only the calls caused by the activation are counted.
         s.loader(0).calls.clear();
         store.ActivateMemoryForScalar(1);
         // Repeating the activation does nothing, and neither does scalar 9, as the store has only
         // three. This leaves one call for each of the two loaded snapshots.
         store.ActivateMemoryForScalar(1);
         store.ActivateMemoryForScalar(9);
         ASSERT_EQ(s.loader(0).calls.size(), 2u);
         for (const auto& call : s.loader(0).calls)
         {
             EXPECT_EQ(call.scalarFlags, (std::vector<bool>{false, true, false}));
             EXPECT_FALSE(call.shapes);
         }
         EXPECT_EQ(s.loader(0).loadedRaws(), (std::vector<unsigned int>{0, 2}));
         EXPECT_EQ(store.GetSnapshot(2).GetScalar(5, 1), LoaderDouble::scalarValue(2, 1, 5));
         EXPECT_EQ(ParticleFieldMemoryManager::GetMemoryUsage(), usage);

         s.loader(0).calls.clear();
         // Scalar 1 is active already, yet its flag is false: the loader is asked only for what is
         // still absent.
         store.ActivateMemoryForShapes();
         ASSERT_EQ(s.loader(0).calls.size(), 2u);
         EXPECT_EQ(s.loader(0).calls[0].scalarFlags, (std::vector<bool>{false, false, false}));
         EXPECT_TRUE(s.loader(0).calls[0].shapes);

         // A snapshot loaded later gets the activated scalar with its particles.
         s.loader(0).calls.clear();
         s.load(0, 3);
         EXPECT_EQ(s.loader(0).calls.at(0).scalarFlags, (std::vector<bool>{false, true, false}));
         EXPECT_TRUE(s.loader(0).calls.at(0).shapes);
         // Deactivation affects later loads, so the snapshot is cleared to force one. Its call is
         // at index 1, after the load above.
         store.DeactivateMemoryForScalar(1);
         store.ClearSnapshot(3);
         s.load(0, 3);
         EXPECT_EQ(s.loader(0).calls.at(1).scalarFlags, (std::vector<bool>{false, false, false}));
     }},
    {"LoaderErrorReachesTheCallerAndLeavesTheSnapshotUnloaded", 4, 0, fourHalves,
     [](Script& s) {
         ParticleFieldMemoryManager& store = s.store(0);
         // The loader double throws for snapshot 1 until the list is cleared again.
         s.loader(0).failing = {1};
         EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { store.GetSnapshot(1); }), QStringLiteral("snapshot 1"));
         s.check();
         EXPECT_TRUE(store.GetDirectSnapshotAccess(1).empty()) << "partial content must not stay";
         EXPECT_TRUE(store.GetLoadOrder().empty());
         EXPECT_EQ(store.GetSnapshotMemoryInfo()[1].dataSize, Half) << "the stored size stays expected";
         s.loader(0).failing.clear();
         EXPECT_EQ(s.load(0, 1).size(), HalfMegabyte);
         // Both attempts reached the loader, so a failed load is not remembered as done.
         EXPECT_EQ(s.loader(0).loadedRaws(), (std::vector<unsigned int>{1, 1}));
     }},
    {"ChangedSnapshotIsKeptUntilItIsClearedExplicitly", 1, 0, fourHalves,
     [](Script& s) {
         ParticleFieldMemoryManager& store = s.store(0);
         store.GetSnapshot(0).AddParticle(Particle(9.0f, 9.0f, 9.0f, 1.0f));
         // Tells the store to count the snapshot again and to spare it when unloading. The loader
         // could not bring back the added particle.
         store.MarkSnapshotModified(0);
         s.check();
         // With snapshot 0 slightly above half a megabyte, each new load exceeds the limit and
         // pushes out the one before it: 1 goes, then 2, and 0 and 3 remain.
         s.load(0, 1);
         s.load(0, 2);
         s.load(0, 3);
         EXPECT_EQ(loadedSnapshots(store), (std::vector<unsigned int>{0, 3}));
         EXPECT_EQ(store.GetDirectSnapshotAccess(0).size(), HalfMegabyte + 1) << "the added particle survives";
         EXPECT_EQ(store.GetSnapshotMemoryInfo()[0].particleCount, HalfMegabyte + 1);
         store.ClearSnapshot(0);
         s.check();
         EXPECT_EQ(loadedSnapshots(store), (std::vector<unsigned int>{3}));
         EXPECT_EQ(ParticleFieldMemoryManager::GetMemoryUsage(), Half);
         store.ClearSnapshot(0);
         EXPECT_EQ(ParticleFieldMemoryManager::GetMemoryUsage(), Half) << "unloading twice counts once";
     }},
    {"DestroyingAFieldGivesItsBytesBack", 4, 0, fourHalves,
     [](Script& s) {
         s.load(0, 0);
         s.load(1, 0);
         s.load(1, 1);
         EXPECT_EQ(ParticleFieldMemoryManager::GetMemoryUsage(), 3 * Half);
         s.destroy(1);
         EXPECT_EQ(ParticleFieldMemoryManager::GetMemoryUsage(), Half);
         s.destroy(0);
         EXPECT_EQ(ParticleFieldMemoryManager::GetMemoryUsage(), 0u);
     }},
    {"SeriesFitsWhatTheBudgetLeavesTheField", 2, 0, fourHalves,
     [](Script& s) {
         ParticleFieldMemoryManager& store = s.store(0);
         EXPECT_EQ(store.GetMaxMemoryForSnapshotSeries(3), 3 * Half);
         EXPECT_EQ(store.GetMaxMemoryForSnapshotSeries(9), 4 * Half);
         EXPECT_EQ(store.GetMaxMemoryForSnapshotSeries(0), 0u);
         // The series has to be smaller than what is available: 1.5 of 2 megabytes passes, but
         // exactly 2 does not.
         EXPECT_TRUE(store.CheckMaxMemoryForSnapshotSeries(3));
         EXPECT_FALSE(store.CheckMaxMemoryForSnapshotSeries(4));
         for (unsigned int raw = 0; raw < 3; ++raw)
             s.load(1, raw);
         EXPECT_FALSE(store.CheckMaxMemoryForSnapshotSeries(1)) << "half a megabyte left is not more than one";
         s.load(0, 0);
         EXPECT_FALSE(store.CheckMaxMemoryForSnapshotSeries(1));
         // What a field holds counts as available to it.
         EXPECT_TRUE(s.store(1).CheckMaxMemoryForSnapshotSeries(2));
         EXPECT_FALSE(s.store(1).CheckMaxMemoryForSnapshotSeries(3));
     }},
};

class MemoryManagerScript : public testing::TestWithParam<Scenario>
{
};

TEST_P(MemoryManagerScript, KeepsTheBudgetConsistent)
{
    const Scenario& scenario = GetParam();
    // Declared outside the inner block, so the limit holds until both stores are destroyed and the
    // usage has been read.
    BudgetGuard budget(scenario.limitMegabytes);
    {
        Script script(4, scenario.scalars, scenario.counts);
        scenario.run(script);
    }
    EXPECT_EQ(ParticleFieldMemoryManager::GetMemoryUsage(), 0u);
}

// The scenario names become part of the test names, so they must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scenarios, MemoryManagerScript, testing::ValuesIn(scenarios),
                         [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

TEST(ParticleFieldMemoryManager, WithoutLoaderIsAPlainListOfSnapshots)
{
    ParticleFieldMemoryManager store(3, 1);
    // Without a loader, particles are written straight into the snapshot, and their bytes do not
    // enter the shared budget.
    store.GetDirectSnapshotAccess(1).AddParticle(Particle(1, 2, 3, 4), {5.0f});
    EXPECT_FALSE(store.IsMemoryManagerUsed());
    EXPECT_EQ(store.GetSnapshot(1).GetScalar(0, 0), 5.0f);
    EXPECT_EQ(store.ParticleCount(), 1u);
    EXPECT_EQ(store.GetMaxDataSize(), 36u);
    EXPECT_EQ(ParticleFieldMemoryManager::GetMemoryUsage(), 0u);
    EXPECT_TRUE(store.CheckMaxMemoryForSnapshotSeries(3));
    store.ClearSnapshot(1);
    // Nothing can bring the particles back here, but the cleared snapshot keeps its number of
    // scalars.
    EXPECT_TRUE(store.GetSnapshot(1).empty());
    EXPECT_EQ(store.GetSnapshot(1).GetParticleScalarCount(), 1u);
}

TEST(ParticleFieldMemoryManager, LoaderNeedsOneCountPerSnapshot)
{
    ParticleFieldMemoryManager store(3, 0);
    LoaderDouble loader;
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] {
                  // Two counts for three snapshots are refused, and the store then behaves as if
                  // no loader had been offered.
                  store.SetSnapshotLoader(loader.function(), {1, 2});
              }),
              QString());
    EXPECT_FALSE(store.IsMemoryManagerUsed());
    EXPECT_TRUE(store.GetSnapshotMemoryInfo().empty());
}

// Two fields load on two threads under a budget that forces eviction; run under
// ThreadSanitizer (-DWEX_TSAN=ON) this checks the locking of the shared budget.
TEST(ParticleFieldMemoryManager, TwoFieldsLoadOnTwoThreads)
{
    BudgetGuard budget(2);
    constexpr unsigned int count = 12;
    // A snapshot takes at least an eighth of a megabyte, so the 24 of both fields need three or
    // more, while the budget is two.
    const std::vector<unsigned int> counts(count, HalfMegabyte / 4);
    // Each field has its own loader, so one thread alone records calls in it and only the budget
    // is shared.
    auto makeField = [&](LoaderDouble& loader) {
        auto field = std::make_unique<ParticleField>(count, 1, 0);
        loader.counts = counts;
        field->GetParticleFieldMemory().SetSnapshotLoader(loader.function(), counts);
        return field;
    };
    LoaderDouble loaders[2];
    std::unique_ptr<ParticleField> fields[2] = {makeField(loaders[0]), makeField(loaders[1])};
    auto walk = [](ParticleField& field) {
        for (int pass = 0; pass < 3; ++pass)
        {
            for (unsigned int block = 0; block < count; ++block)
            {
                // The reference stays usable during the check, since loads of the other field
                // never unload snapshots of this one.
                const ParticleSnapshot& snapshot = field.GetSnapshot(block, 0);
                EXPECT_EQ(snapshot.GetParticle(3).GetX(), static_cast<float>(block));
            }
            // The loader gives particle p the intensity p, so the lowest value is that of particle
            // 0.
            EXPECT_EQ(field.GetIntensityBounds().first, 0.0);
        }
    };
    // std::thread copies its arguments, so the field is passed by std::ref to work on the
    // original.
    std::thread first(walk, std::ref(*fields[0]));
    std::thread second(walk, std::ref(*fields[1]));
    // Both threads must have ended before the stores and the recorded calls are read without a
    // lock.
    first.join();
    second.join();
    expectConsistentBudget({&fields[0]->GetParticleFieldMemory(), &fields[1]->GetParticleFieldMemory()});
    EXPECT_LE(ParticleFieldMemoryManager::GetMemoryUsage(), 2 * MB);
    // Loading each snapshot once takes 24 calls; more of them mean that unloaded snapshots were
    // fetched again.
    EXPECT_GT(loaders[0].calls.size() + loaders[1].calls.size(), 2 * count) << "the budget forced reloads";
    fields[0].reset();
    fields[1].reset();
    EXPECT_EQ(ParticleFieldMemoryManager::GetMemoryUsage(), 0u);
}
} // namespace

// Under a budget of one snapshot, every load writes into the arrays of the snapshot
// unloaded before it, and fills them as a fresh snapshot would be filled.
TEST(ParticleFieldMemoryManager, LoadReusesTheStorageOfTheSnapshotUnloadedLast)
{
    BudgetGuard budget(0);
    {
        // Snapshot 2 is smaller than the others, so it fits into the arrays of a larger one
        // without a new allocation.
        const std::vector<unsigned int> counts{100, 100, 60, 100};
        ParticleFieldMemoryManager store(4, 2);
        LoaderDouble loader;
        loader.counts = counts;
        store.SetSnapshotLoader(loader.function(), counts);
        // Both scalars are active, so their arrays are filled and their reuse can be checked too.
        store.ActivateMemoryForScalar(0);
        store.ActivateMemoryForScalar(1);

        EXPECT_FALSE(store.IsSnapshotLoaded(0));
        // The address is kept only for comparison; after the snapshot is unloaded it must not be
        // read through.
        const Particle* first = store.GetSnapshot(0).data();
        const float* firstValues = store.GetSnapshot(0).dataScalars(1).data();
        EXPECT_TRUE(store.IsSnapshotLoaded(0));
        const Particle* second = store.GetSnapshot(1).data(); // unloads 0 after loading
        EXPECT_FALSE(store.IsSnapshotLoaded(0));
        EXPECT_TRUE(store.IsSnapshotLoaded(1));
        EXPECT_FALSE(store.IsSnapshotLoaded(4)) << "beyond the snapshots";

        // Snapshot 2 takes over the arrays that 0 left, and only then is 1 unloaded, so its arrays
        // are the next in waiting.
        const ParticleSnapshot& third = store.GetSnapshot(2);
        EXPECT_EQ(third.data(), first);
        EXPECT_EQ(third.dataScalars(1).data(), firstValues);
        // The size must follow the 60 new particles, with nothing left of the 100 that were in the
        // arrays before.
        ASSERT_EQ(third.size(), 60u);
        ASSERT_EQ(third.dataScalars(1).size(), 60u);
        for (unsigned int p = 0; p < third.size(); ++p)
        {
            EXPECT_EQ(third.GetParticle(p), Particle(2.0f, 0.0f, 0.0f, static_cast<float>(p)));
            EXPECT_EQ(third.GetScalar(p, 1), LoaderDouble::scalarValue(2, 1, p));
        }
        expectConsistentBudget({&store});

        // One snapshot's arrays are kept: 1's wait, so unloading 2 gives its arrays back.
        store.ClearSnapshot(2);
        EXPECT_FALSE(store.IsSnapshotLoaded(2));
        // Snapshot 3 gets the arrays of 1, which were already waiting when 2 was cleared.
        EXPECT_EQ(store.GetSnapshot(3).data(), second);
        // An explicit unload hands its arrays on as well.
        store.ClearSnapshot(3);
        const ParticleSnapshot& again = store.GetSnapshot(0);
        EXPECT_EQ(again.data(), second);
        ASSERT_EQ(again.size(), 100u);
        // The last of the 100 particles is checked because the array held another snapshot's
        // values before.
        EXPECT_EQ(again.GetParticle(99), Particle(0.0f, 0.0f, 0.0f, 99.0f));
        EXPECT_EQ(again.GetScalar(99, 0), LoaderDouble::scalarValue(0, 0, 99));
        expectConsistentBudget({&store});
    }
    EXPECT_EQ(ParticleFieldMemoryManager::GetMemoryUsage(), 0u);

    ParticleFieldMemoryManager plain(2, 0);
    EXPECT_TRUE(plain.IsSnapshotLoaded(1)) << "without a loader every snapshot is in memory";
}
