#pragma once

// The table of ratios a benchmark program prints after its runs: for each path the
// throughput of the system's own code, that of its reference measured in the same run,
// their ratio and the goal, so that a reader sees at a glance which goals hold.
// Library paths and references run interleaved in random order, five repetitions each,
// and the table compares their medians, so that a change of the machine's load during the
// run weighs on both sides alike; the load at the start and at the end is printed beside
// the table. A row whose benchmark failed or did not run stays in the table as "FAILED"
// and makes the program exit non-zero.
//
// Where a path's time depends on what the system hands out at that moment (fresh memory
// backed by huge pages or not, the page cache being written back), repetitions seconds
// apart are not alike enough: such a path runs paired with its reference (timeAlternately),
// both once in every iteration in alternating order, and the row names the reference's
// side as referenceOf(benchmark).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace Bench
{
struct RatioRow
{
    std::string path;      //!< what is compared
    std::string ours;      //!< benchmark name with its arguments, e.g. "BM_Import/pack:20/table:0"
    std::string reference; //!< the same for the reference
    double goal;           //!< the lowest acceptable ratio ours / reference; 0 for a comparison without goal
};

//! The counter of a paired benchmark that holds its reference's bytes per second.
inline constexpr const char* ReferenceRate = "reference_bytes_per_second";
//! What a row names the reference side of a paired benchmark by.
inline constexpr const char* ReferenceSuffix = "#reference";

//! The reference side of the paired benchmark `name` (with its arguments) as a row names it.
inline std::string referenceOf(const std::string& name)
{
    return name + ReferenceSuffix;
}

//! The benchmark a row's name belongs to: the paired benchmark for its reference side.
inline std::string benchmarkOf(const std::string& name)
{
    const std::string suffix = ReferenceSuffix;
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        return name.substr(0, name.size() - suffix.size());
    return name;
}

//! What a paired benchmark times its calls by: the time passed (for work that waits for the
//! disk), or the processor time of the calling thread, in the system included (for work
//! that only computes: on a busy machine, the time passed also counts the time other
//! processes had the processor).
enum class PairClock
{
    Wall,
    ThreadCpu
};

//! Runs `ours` and `reference` once each in every iteration, in alternating order, so that
//! both meet the machine in the same state (its load, the huge pages it has at hand, the
//! page cache being written back) within the same fraction of a second. The iteration time
//! (the benchmark must use manual time) is that of `ours`; the reference's bytes per second
//! go into the counter ReferenceRate. `bytes` is what one call of either processes. Timed
//! by processor time, the ratio of the time passed goes into the counter "wall ratio", as
//! information. `prepare(side)` runs untimed before each call, side 0 before `ours` and 1
//! before `reference` (to set up the data a call works on in place).
template <typename Ours, typename Reference, typename Prepare>
void timeAlternately(benchmark::State& state, std::uint64_t bytes, Ours&& ours, Reference&& reference,
                     PairClock clock, Prepare&& prepare)
{
    const auto now = [clock] {
        if (clock == PairClock::ThreadCpu)
        {
            timespec time{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
            return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    double wall[2] = {0.0, 0.0}; // ours, reference
    const auto seconds = [&now, &wall](auto&& operation, int side) {
        const auto wallStart = std::chrono::steady_clock::now();
        const double start = now();
        operation();
        const double taken = now() - start;
        wall[side] += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        return taken;
    };
    double referenceSeconds = 0.0;
    std::uint64_t round = 0;
    for (auto _ : state)
    {
        const bool referenceFirst = (round++ & 1) != 0;
        if (referenceFirst)
        {
            prepare(1);
            referenceSeconds += seconds(reference, 1);
        }
        prepare(0);
        state.SetIterationTime(seconds(ours, 0));
        if (!referenceFirst)
        {
            prepare(1);
            referenceSeconds += seconds(reference, 1);
        }
        if (state.error_occurred())
            break;
    }
    const double processed = double(state.iterations()) * double(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(processed));
    state.counters[ReferenceRate] = referenceSeconds > 0.0 ? processed / referenceSeconds : 0.0;
    if (clock == PairClock::ThreadCpu && wall[0] > 0.0)
        state.counters["wall ratio"] = wall[1] / wall[0];
}

template <typename Ours, typename Reference>
void timeAlternately(benchmark::State& state, std::uint64_t bytes, Ours&& ours, Reference&& reference,
                     PairClock clock = PairClock::Wall)
{
    timeAlternately(state, bytes, ours, reference, clock, [](int) {});
}

//! The system's load averages over 1, 5 and 15 minutes as /proc/loadavg gives them, or
//! "unknown" where the file cannot be read.
inline std::string machineLoad()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(file >> one >> five >> fifteen))
        return "unknown";
    return one + " " + five + " " + fifteen;
}

inline void printMachineLoad(const char* when)
{
    std::printf("machine load (1, 5, 15 min) at %s: %s\n", when, machineLoad().c_str());
    std::fflush(stdout);
}

//! The name of a run as the rows name it: the function with its arguments.
inline std::string runName(const benchmark::BenchmarkReporter::Run& run)
{
    std::string name = run.run_name.function_name;
    if (!run.run_name.args.empty())
        name += "/" + run.run_name.args;
    return name;
}

//! Whether WEX_BENCH_FORCE_FAIL names this benchmark.
inline bool forcedToFail(const std::string& name)
{
    const char* pattern = std::getenv("WEX_BENCH_FORCE_FAIL");
    if (pattern == nullptr || *pattern == '\0')
        return false;
    try
    {
        return std::regex_search(name, std::regex(pattern, std::regex::extended));
    }
    catch (const std::regex_error&)
    {
        return false;
    }
}

//! The console reporter that also keeps the bytes per second of every benchmark and the
//! names of those that failed.
class RatioCollector : public benchmark::ConsoleReporter
{
public:
    //! Colours only on a terminal.
    RatioCollector() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            const std::string name = runName(run);
            if (run.error_occurred)
            {
                m_failed.emplace(name, run.error_message);
                continue;
            }
            if (forcedToFail(name))
            {
                m_failed.emplace(name, "forced failure (WEX_BENCH_FORCE_FAIL)");
                continue;
            }
            // A median of repetitions replaces the single runs it summarises; a paired
            // benchmark's reference side is kept under referenceOf(name).
            for (const auto& [counter, key] :
                 {std::pair<const char*, std::string>{"bytes_per_second", name}, {ReferenceRate, referenceOf(name)}})
            {
                const auto rate = run.counters.find(counter);
                if (rate == run.counters.end())
                    continue;
                if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                    m_medians[key] = rate->second.value;
                else if (run.run_type == Run::RT_Iteration)
                    m_single[key] = rate->second.value;
            }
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

    //! The error a benchmark stopped with, or null when it did not fail.
    const std::string* failure(const std::string& name) const
    {
        const auto found = m_failed.find(benchmarkOf(name));
        return found != m_failed.end() ? &found->second : nullptr;
    }

private:
    std::map<std::string, double> m_medians;
    std::map<std::string, double> m_single;
    std::map<std::string, std::string> m_failed;
};

//! Whether the benchmark filter of the command line excludes a benchmark of this name
//! (a row left out on purpose is not a failure). The filter is a regular expression; a
//! leading "-" negates it.
inline bool excludedByFilter(const std::string& row)
{
    const std::string name = benchmarkOf(row);
    std::string filter = benchmark::GetBenchmarkFilter();
    if (filter.empty() || filter == "." || filter == "all")
        return false;
    const bool negative = filter.front() == '-';
    if (negative)
        filter.erase(0, 1);
    try
    {
        const bool matches = std::regex_search(name, std::regex(filter, std::regex::extended));
        return negative ? matches : !matches;
    }
    catch (const std::regex_error&)
    {
        return false;
    }
}

//! Prints the table with the load at the end; false when a row's benchmark failed or did
//! not run (the program should then exit non-zero).
inline bool printRatioTable(const RatioCollector& results, const std::vector<RatioRow>& rows)
{
    bool complete = true;
    std::printf("\n%-52s %12s %12s %7s %6s  %s\n", "path", "ours MB/s", "ref MB/s", "ratio", "goal", "");
    for (const RatioRow& row : rows)
    {
        const double ours = results.rate(row.ours);
        const double reference = results.rate(row.reference);
        const std::string goal = row.goal > 0.0 ? std::to_string(row.goal).substr(0, 4) : "-";
        if (ours <= 0.0 || reference <= 0.0)
        {
            // Left out on purpose when every side that did not run is outside the filter.
            const bool filtered =
                (ours > 0.0 || (!results.failure(row.ours) && excludedByFilter(row.ours))) &&
                (reference > 0.0 || (!results.failure(row.reference) && excludedByFilter(row.reference)));
            if (filtered)
            {
                std::printf("%-52s %12s %12s %7s %6s  not run (filter)\n", row.path.c_str(), "", "", "", goal.c_str());
                continue;
            }
            complete = false;
            std::string why;
            for (const std::string* name : {&row.ours, &row.reference})
            {
                if (results.rate(*name) > 0.0)
                    continue;
                const std::string* error = results.failure(*name);
                why += (why.empty() ? "" : "; ") + *name + (error != nullptr ? ": " + *error : ": did not run");
            }
            std::printf("%-52s %12s %12s %7s %6s  FAILED (%s)\n", row.path.c_str(), ours > 0.0 ? "" : "-",
                        reference > 0.0 ? "" : "-", "", goal.c_str(), why.c_str());
            continue;
        }
        const double ratio = ours / reference;
        if (row.goal <= 0.0)
            std::printf("%-52s %12.0f %12.0f %7.2f %6s  information\n", row.path.c_str(), ours / 1e6, reference / 1e6,
                        ratio, "-");
        else
            std::printf("%-52s %12.0f %12.0f %7.2f %6.2f  %s\n", row.path.c_str(), ours / 1e6, reference / 1e6, ratio,
                        row.goal, ratio >= row.goal ? "met" : "NOT MET");
    }
    printMachineLoad("the end");
    if (!complete)
        std::printf("FAILED: at least one row's benchmark failed or did not run\n");
    std::fflush(stdout);
    return complete;
}

//! Initialises the benchmark library with repetitions in random interleaving and aggregates
//! only, so that ratios compare runs made under the same machine load, and prints the load
//! at the start; options on the command line come later and win. False when an argument is
//! not understood.
inline bool initializeInterleaved(int argc, char** argv)
{
    static std::string repetitions = "--benchmark_repetitions=5";
    static std::string interleaving = "--benchmark_enable_random_interleaving=true";
    static std::string aggregates = "--benchmark_report_aggregates_only=true";
    std::vector<char*> arguments(argv, argv + argc);
    arguments.insert(arguments.begin() + 1, {repetitions.data(), interleaving.data(), aggregates.data()});
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return false;
    printMachineLoad("the start");
    return true;
}

//! main() of a benchmark program that runs its benchmarks interleaved and prints the ratio
//! table after its runs: 0 when every row ran, 1 otherwise.
inline int runWithRatioTable(int argc, char** argv, const std::vector<RatioRow>& rows)
{
    if (!initializeInterleaved(argc, argv))
        return 1;
    RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const bool complete = printRatioTable(collector, rows);
    benchmark::Shutdown();
    return complete ? 0 : 1;
}
} // namespace Bench
