/*
 * Compares what C_SystemInfo reports with figures obtained directly through clock_gettime, sysconf
 * and gethostname, and checks the underlying calculations on fixed input. The functions in Figures
 * take plain texts and numbers, so missing fields, zero totals and absurd values can be tried on
 * any machine. The tests on the live system use bounds or tolerances where a value moves between
 * two readings. For user and host names, environment variables are replaced for one scope, and the
 * name is queried while the replacement is in force.
 */
#include "Core/Common/OperatingSystem/SystemInfo.h"

#include "support/EnvironmentOverride.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <optional>
#include <thread>
#include <ctime>
#include <vector>

#include <unistd.h>

namespace
{
using RTE::C_SystemInfo;
namespace Figures = RTE::SystemFigures;

using TestSupport::EnvironmentOverride;

TEST(SystemInfo, HighResolutionCounterIsTheMonotonicClockInNanoseconds)
{
    C_SystemInfo& info = C_SystemInfo::GetInstance();
    EXPECT_TRUE(info.InitHighResTime());
    EXPECT_TRUE(info.IsHighResTimeAvail());
    EXPECT_EQ(info.GetHighResSystemFrequency(), 1e9);
    const std::uint64_t before = info.GetHighResSystemCounter64();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::uint64_t after = info.GetHighResSystemCounter64();
    // A sleep of 20 ms lasts at least 20,000,000 ns. The upper bound is a thousand times that,
    // which leaves room for a busy machine but catches a counter with a much finer unit.
    EXPECT_GE(after - before, 20000000u);
    EXPECT_LT(after - before, 20000000000u);
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const double clockNs = static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
    // The clock runs on between the two readings, so one second of difference is allowed: 1e9 in
    // nanoseconds here and 1e6 in microseconds below.
    EXPECT_NEAR(info.GetHighResSystemCounter(), clockNs, 1e9);
    EXPECT_NEAR(info.GetHighResSystemMicroSec(), clockNs / 1000.0, 1e6);
    EXPECT_EQ(&info, &C_SystemInfo::GetInstance());
}

TEST(SystemInfo, ProcessorFigures)
{
    C_SystemInfo& info = C_SystemInfo::GetInstance();
    const std::uint32_t processors = info.GetProcessorNumber();
    EXPECT_GT(processors, 0u);
    EXPECT_EQ(processors, static_cast<std::uint32_t>(::sysconf(_SC_NPROCESSORS_ONLN)));
    // Where the kernel reports a clock at all, the speed is known.
    const std::uint32_t fromCpuInfo = Figures::cpuInfoMHz(Figures::readProcFile("/proc/cpuinfo"));
    if (fromCpuInfo != 0 || QFile::exists(QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")))
    {
        EXPECT_GT(info.GetProcessorSpeedMHz(), 0u);
    }
}

TEST(SystemInfo, MemoryFiguresAreConsistent)
{
    C_SystemInfo& info = C_SystemInfo::GetInstance();
    const std::uint64_t total = info.GetMemoryTotal();
    // The product is formed before the shift, which turns bytes into KiB: 4194304 pages of 4096
    // bytes give 16777216.
    const std::uint64_t physical =
        static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE) >> 10;
    EXPECT_EQ(total, physical);
    const std::uint64_t available = info.GetMemoryAvail();
    EXPECT_GT(available, 0u);
    EXPECT_LE(available, total);
    EXPECT_LE(info.GetMemoryUsage(), 100u);
}

TEST(SystemInfo, ProcessMemoryFollowsResidentPages)
{
    C_SystemInfo& info = C_SystemInfo::GetInstance();
    const std::uint64_t before = info.GetMemoryProcess();
    EXPECT_GT(before, 0u);
    // 64 MiB written page by page become resident.
    constexpr std::size_t bytes = 64u << 20;
    std::vector<char> block(bytes);
    // One write in every 4096 bytes is enough to touch each page.
    for (std::size_t i = 0; i < bytes; i += 4096)
        block[i] = static_cast<char>(i >> 12);
    const std::uint64_t after = info.GetMemoryProcess();
    // The block has 65536 KiB, but only 49152 KiB of growth is required, because other pages of
    // the process may be given back in the meantime.
    EXPECT_GE(after, before + (48u << 10)) << "before " << before << " KiB, after " << after << " KiB";
    // This element was set to 4096 >> 12 = 1, so the check holds, and reading it makes the writes
    // count.
    EXPECT_NE(block[4096], 7); // keeps the writes
}

TEST(SystemInfo, LoadIsAPercentagePerProcessor)
{
    const int load = C_SystemInfo::GetInstance().GetSystemLoad();
    // There is no upper bound to check: the load exceeds 100 when more tasks are waiting than
    // there are processors.
    EXPECT_GE(load, 0);
}

TEST(SystemFigures, MemoryUsagePercent)
{
    struct Case
    {
        std::uint64_t total, available, expected;
    } cases[] = {
        {16777216, 5000000, 70}, // truncates 70.19
        {3, 1, 66},
        {100, 0, 100},
        {100, 100, 0},
        {100, 250, 0}, // more available than installed counts as nothing in use
        {0, 0, 0},     // no total: no division by zero
    };
    // In the first case 11777216 of 16777216 are in use, about 70.2 percent, and the fraction is
    // cut off. Likewise 2 of 3 gives 66, not 67.
    for (const Case& c : cases)
        EXPECT_EQ(Figures::memoryUsagePercent(c.total, c.available), c.expected) << c.total << " " << c.available;
}

TEST(SystemFigures, LoadPercent)
{
    struct Case
    {
        const char* text;
        std::uint32_t processors;
        int expected;
    } cases[] = {
        {"0.71 0.51 0.24 4/193 11521\n", 8, 8}, // 71 / 8 = 8.875 truncated
        {"2.00 1.00 0.50 1/1 1\n", 4, 50},
        {"1.5 0 0", 1, 150},
        {"1.5 0 0", 0, 150}, // no processor count: taken as one
        {"", 4, 0},          // missing file
        {"garbage", 4, 0},
        {"-3 0 0", 1, 0},
        {"1e30 0 0", 1, 0}, // absurd figure is not converted into an overflowing int
    };
    // Only the first figure of the text counts. It is multiplied by 100 and divided by the
    // processors, so 2.00 on 4 gives 50, and 1.5 on one gives 150 without a cap.
    for (const Case& c : cases)
        EXPECT_EQ(Figures::loadPercent(QByteArray(c.text), c.processors), c.expected) << c.text;
}

TEST(SystemFigures, ProcTexts)
{
    const QByteArray meminfo(
        "MemTotal:       16384 kB\nMemFree:  100 kB\nMemAvailable:    5000 kB\nMemAvailableX: 9 kB\n");
    EXPECT_EQ(Figures::memInfoKiB(meminfo, "MemAvailable"), 5000u);
    EXPECT_EQ(Figures::memInfoKiB(meminfo, "MemTotal"), 16384u);
    // A field name has to match in full: "Mem" is only the start of several names, and the
    // MemAvailableX line must not be mistaken for MemAvailable. Fields that are absent or hold no
    // number give 0.
    EXPECT_EQ(Figures::memInfoKiB(meminfo, "Mem"), 0u);
    EXPECT_EQ(Figures::memInfoKiB(meminfo, "SwapTotal"), 0u);
    EXPECT_EQ(Figures::memInfoKiB("MemAvailable: lots", "MemAvailable"), 0u);

    // The second number is the resident one; a text with a single number has none and gives 0.
    EXPECT_EQ(Figures::residentPages("10240 2560 300 20 0 900 0\n"), 2560u);
    EXPECT_EQ(Figures::residentPages("10240"), 0u);
    EXPECT_EQ(Figures::residentPages(""), 0u);

    // The tabs before the colon are not part of the field name, and the fraction of 2096.019 is
    // dropped.
    EXPECT_EQ(Figures::cpuInfoMHz("processor\t: 0\ncpu MHz\t\t: 2096.019\ncache size\t: 1 KB\n"), 2096u);
    EXPECT_EQ(Figures::cpuInfoMHz("processor\t: 0\n"), 0u);

    // The live files carry the fields that the figures are read from.
    EXPECT_GT(Figures::memInfoKiB(Figures::readProcFile("/proc/meminfo"), "MemTotal"), 0u);
    EXPECT_GT(Figures::residentPages(Figures::readProcFile("/proc/self/statm")), 0u);
    EXPECT_TRUE(Figures::readProcFile("/proc/does-not-exist").isEmpty());
}

TEST(SystemFigures, FirstWordOfFile)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString path = folder + QStringLiteral("/hostname");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The literal is split because the 7 would otherwise be read as a further digit of the
    // hexadecimal escape. The lone byte E9 is not valid UTF-8, and the expected name shows that it
    // is taken as Latin-1.
    file.write("  \tnode\xe9"
               "7 second\n");
    file.close();
    EXPECT_EQ(Figures::firstWordOfFile(path), QStringLiteral("node\u00e97"));
    EXPECT_EQ(Figures::firstWordOfFile(folder + QStringLiteral("/missing")), QString());
}

TEST(SystemInfo, Str2Long)
{
    struct Case
    {
        const char* text;
        long expected;
    } cases[] = {
        {"42", 42},
        {"   42", 42},
        {" -7x", -7},
        {"+12", 12},
        {"\t5", 5},
        {"", 0},
        {"abc", 0},
        {" - 3", 0},
        {"9223372036854775807", LONG_MAX},
        {"99999999999999999999", LONG_MAX},
        {"-9223372036854775808", LONG_MIN},
        {"-99999999999999999999", LONG_MIN},
    };
    // Leading blanks and one sign are accepted and reading stops at the first other character, so
    // " -7x" gives -7, while " - 3" gives 0 because no digit follows the sign. Values out of range
    // stop at the limits, which are those of a 64-bit long.
    for (const Case& c : cases)
        EXPECT_EQ(RTE::Str2Long(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(RTE::Str2Long(nullptr), 0);
}

TEST(SystemInfo, UserNameFromEnvironment)
{
    struct Case
    {
        std::optional<QByteArray> user, userName;
        const char* expected;
    } cases[] = {
        {QByteArray("alice"), QByteArray("ops"), "alice"}, {QByteArray(""), QByteArray("ops"), "ops"},
        {std::nullopt, QByteArray("ops"), "ops"},          {std::nullopt, std::nullopt, "unknown"},
        {QByteArray(""), QByteArray(""), "unknown"},       {QByteArray("J\xc3\xb6rg"), std::nullopt, "J\u00f6rg"},
    };
    // USER comes first, then USERNAME, then the word "unknown"; an empty value counts like a
    // missing one. The same instance is asked in every pass, so the name must be read afresh and
    // not kept from the first call.
    for (const Case& c : cases)
    {
        EnvironmentOverride user("USER", c.user);
        EnvironmentOverride userName("USERNAME", c.userName);
        EXPECT_EQ(C_SystemInfo::GetInstance().getUserName(), QString::fromUtf8(c.expected));
    }
}

TEST(SystemInfo, HostName)
{
    {
        // The inner block ends this replacement before the next one for the same variable begins.
        EnvironmentOverride host("HOSTNAME", QByteArray("from-env"));
        EXPECT_EQ(C_SystemInfo::GetInstance().GetHostName(), QStringLiteral("from-env"));
    }
    EnvironmentOverride host("HOSTNAME", std::nullopt);
    // The buffer starts as zeros and its last byte is withheld from the call, so the name is
    // terminated even if it fills all the space offered.
    char expected[256] = {};
    ASSERT_EQ(::gethostname(expected, sizeof expected - 1), 0);
    // When the system gives an empty name, the first word of /etc/hostname is expected instead.
    if (expected[0] == 0)
        EXPECT_EQ(C_SystemInfo::GetInstance().GetHostName(), Figures::firstWordOfFile(QStringLiteral("/etc/hostname")));
    else
        EXPECT_EQ(C_SystemInfo::GetInstance().GetHostName(), QString::fromUtf8(expected));
}

TEST(SystemInfo, DomainNameNeverReportsNone)
{
    C_SystemInfo& info = C_SystemInfo::GetInstance();
    const QString domain = info.GetDomainName();
    // Linux reports "(none)" when no domain name is set, and this placeholder must not be passed
    // on as a name.
    EXPECT_NE(domain, QStringLiteral("(none)"));
    EXPECT_EQ(info.isHalvorenDomain(), domain == QStringLiteral("HALVOREN"));
    EXPECT_FALSE(info.isRemoteDesktop());
}
} // namespace
