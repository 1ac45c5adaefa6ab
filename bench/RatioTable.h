#pragma once

// The table of ratios a benchmark program prints after its runs: for each path the
// throughput of the system's own code, that of its plain reference measured in the same
// run, their ratio and the goal, so that a reader sees at a glance which goals hold.
// Throughputs are the medians of repeated runs where a benchmark repeats, else the one run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace Bench
{
struct RatioRow
{
    std::string path;      //!< what is compared
    std::string ours;      //!< benchmark name with its arguments, e.g. "BM_Import/pack:20/table:0"
    std::string reference; //!< the same for the reference
    double goal;           //!< the lowest acceptable ratio ours / reference; 0 for a comparison without goal
};

//! The console reporter that also keeps the bytes per second of every benchmark.
class RatioCollector : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            const auto rate = run.counters.find("bytes_per_second");
            if (run.error_occurred || rate == run.counters.end())
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            // A median of repetitions replaces the single runs it summarises.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_medians[name] = rate->second.value;
            else if (run.run_type == Run::RT_Iteration)
                m_single[name] = rate->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    //! The throughput in bytes per second, or a negative value when the benchmark did not run.
    double rate(const std::string& name) const
    {
        if (const auto median = m_medians.find(name); median != m_medians.end())
            return median->second;
        const auto single = m_single.find(name);
        return single != m_single.end() ? single->second : -1.0;
    }

private:
    std::map<std::string, double> m_medians;
    std::map<std::string, double> m_single;
};

inline void printRatioTable(const RatioCollector& results, const std::vector<RatioRow>& rows)
{
    std::printf("\n%-52s %12s %12s %7s %6s  %s\n", "path", "ours MB/s", "ref MB/s", "ratio", "goal", "");
    for (const RatioRow& row : rows)
    {
        const double ours = results.rate(row.ours);
        const double reference = results.rate(row.reference);
        if (ours <= 0.0 || reference <= 0.0)
            continue; // filtered out of this run
        const double ratio = ours / reference;
        if (row.goal <= 0.0)
            std::printf("%-52s %12.0f %12.0f %7.2f %6s\n", row.path.c_str(), ours / 1e6, reference / 1e6, ratio, "-");
        else
            std::printf("%-52s %12.0f %12.0f %7.2f %6.2f  %s\n", row.path.c_str(), ours / 1e6, reference / 1e6, ratio,
                        row.goal, ratio >= row.goal ? "met" : "NOT MET");
    }
    std::fflush(stdout);
}

//! Initialises the benchmark library with repetitions in random interleaving and aggregates
//! only, so that ratios compare runs made under the same machine load; options on the
//! command line come later and win. False when an argument is not understood.
inline bool initializeInterleaved(int argc, char** argv)
{
    static std::string repetitions = "--benchmark_repetitions=5";
    static std::string interleaving = "--benchmark_enable_random_interleaving=true";
    static std::string aggregates = "--benchmark_report_aggregates_only=true";
    std::vector<char*> arguments(argv, argv + argc);
    arguments.insert(arguments.begin() + 1, {repetitions.data(), interleaving.data(), aggregates.data()});
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    return !benchmark::ReportUnrecognizedArguments(count, arguments.data());
}

//! main() of a benchmark program that prints the ratio table after its runs.
inline int runWithRatioTable(int argc, char** argv, const std::vector<RatioRow>& rows)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    printRatioTable(collector, rows);
    benchmark::Shutdown();
    return 0;
}
} // namespace Bench
