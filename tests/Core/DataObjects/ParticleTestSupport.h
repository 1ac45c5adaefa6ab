#pragma once

#include "Core/DataObjects/ParticleFieldMemoryManager.h"

#include "Core/Common/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace ParticleTestSupport
{
using DataObjects::Particle;
using DataObjects::ParticleFieldMemoryManager;
using DataObjects::ParticleSnapshot;

//! Stands in for a set's snapshot loader: snapshot r gets counts[r] particles at x = r,
//! intensity = particle index, and scalar s of particle p the value r * 1000 + s * 100 + p
//! when flagged. Records every call; throws RTE::VerificationFailed for the snapshots listed in
//! `failing` after filling half of the particles, as a reader of a damaged file would.
struct LoaderDouble
{
    struct Call
    {
        unsigned int raw;
        std::vector<bool> scalarFlags;
        bool shapes;
    };

    std::vector<unsigned int> counts;
    std::vector<Call> calls;
    std::set<unsigned int> failing;

    static float scalarValue(unsigned int raw, unsigned int scalar, unsigned int particle)
    {
        return static_cast<float>(raw * 1000 + scalar * 100 + particle);
    }

    ParticleFieldMemoryManager::SnapshotLoader function()
    {
        return [this](ParticleSnapshot& snapshot, unsigned int raw, const std::vector<bool>& flags, bool shapes) {
            calls.push_back({raw, flags, shapes});
            const unsigned int count = counts.at(raw);
            const bool fail = failing.contains(raw);
            if (snapshot.empty())
            {
                snapshot.resize(fail ? count / 2 : count, false);
                for (unsigned int p = 0; p < snapshot.size(); ++p)
                    snapshot.data()[p] = Particle(static_cast<float>(raw), 0.0f, 0.0f, static_cast<float>(p));
            }
            if (fail)
                throw RTE::VerificationFailed(QStringLiteral("snapshot %1").arg(raw));
            snapshot.createDataScalars();
            for (unsigned int s = 0; s < flags.size(); ++s)
            {
                if (!flags[s])
                    continue;
                std::vector<float>& values = snapshot.dataScalars(s);
                values.resize(snapshot.size());
                for (unsigned int p = 0; p < values.size(); ++p)
                    values[p] = scalarValue(raw, s, p);
            }
        };
    }

    std::vector<unsigned int> loadedRaws() const
    {
        std::vector<unsigned int> raws;
        for (const Call& call : calls)
            raws.push_back(call.raw);
        return raws;
    }
};

//! The loaded snapshots of a manager, in raw order.
inline std::vector<unsigned int> loadedSnapshots(const ParticleFieldMemoryManager& manager)
{
    std::vector<unsigned int> loaded;
    const auto records = manager.GetSnapshotMemoryInfo();
    for (unsigned int raw = 0; raw < records.size(); ++raw)
    {
        if (records[raw].loaded)
            loaded.push_back(raw);
    }
    return loaded;
}

//! The budget's accounting over all managers with a loader: the usage is the sum of the
//! recorded sizes of the loaded snapshots, each load order lists every loaded snapshot
//! once, and an unloaded snapshot is empty.
inline void expectConsistentBudget(const std::vector<const ParticleFieldMemoryManager*>& managers)
{
    unsigned long long sum = 0;
    for (const ParticleFieldMemoryManager* manager : managers)
    {
        const auto records = manager->GetSnapshotMemoryInfo();
        std::vector<unsigned int> order = manager->GetLoadOrder();
        std::sort(order.begin(), order.end());
        EXPECT_EQ(order, loadedSnapshots(*manager)) << "load order against loaded records";
        for (unsigned int raw = 0; raw < records.size(); ++raw)
        {
            if (records[raw].loaded)
                sum += records[raw].dataSize;
            else
                EXPECT_TRUE(manager->GetDirectSnapshotAccess(raw).empty())
                    << "unloaded snapshot " << raw << " holds data";
        }
    }
    EXPECT_EQ(ParticleFieldMemoryManager::GetMemoryUsage(), sum);
}

//! Sets the budget for one test and gives the previous limit back at the end.
class BudgetGuard
{
public:
    explicit BudgetGuard(unsigned int megabytes)
        : m_previousMegabytes(static_cast<unsigned int>(ParticleFieldMemoryManager::GetMemoryManagerLimit() >> 20))
    {
        EXPECT_EQ(ParticleFieldMemoryManager::GetMemoryUsage(), 0u) << "a field of another test is still loaded";
        ParticleFieldMemoryManager::SetupMemoryManagerLimit(megabytes, 0);
    }
    ~BudgetGuard() { ParticleFieldMemoryManager::SetupMemoryManagerLimit(m_previousMegabytes, 0); }

private:
    unsigned int m_previousMegabytes;
};

//! Particles per snapshot of half a megabyte without scalars.
constexpr unsigned int HalfMegabyte = (1u << 19) / sizeof(Particle);
} // namespace ParticleTestSupport
