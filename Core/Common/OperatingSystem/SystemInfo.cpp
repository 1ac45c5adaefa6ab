/*
 * Answers questions about the processor, memory, load, user and host from proc and sys files,
 * environment variables and system calls. Figures held in text take one path: readProcFile fetches
 * the bytes, a parsing helper cuts out the number, and the C_SystemInfo method converts the unit.
 * The singleton caches just the processor count and speed, in atomics where 0 means not yet known.
 * Its other figures are queried anew at each call.
 */
#include "Core/Common/OperatingSystem/SystemInfo.h"

#include <QFile>
#include <QtGlobal>

#include <charconv>
#include <climits>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace RTE
{
namespace
{
// Compares characters directly, so the answer depends neither on the process locale nor on the
// sign of char.
bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

//! The text after "field:" on the line that starts with it, or an empty view.
std::string_view fieldValue(const QByteArray& text, const QByteArray& field)
{
    const std::string_view all(text.constData(), static_cast<std::size_t>(text.size()));
    std::size_t lineStart = 0;
    while (lineStart < all.size())
    {
        std::size_t lineEnd = all.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = all.size();
        const std::string_view line = all.substr(lineStart, lineEnd - lineStart);
        const std::string_view name(field.constData(), static_cast<std::size_t>(field.size()));
        if (line.substr(0, name.size()) == name)
        {
            // A matching prefix is not enough: after optional blanks a colon must follow, so "Mem"
            // does not match the line "MemTotal: 16000 kB".
            std::size_t pos = name.size();
            while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
                ++pos;
            if (pos < line.size() && line[pos] == ':')
                return line.substr(pos + 1);
        }
        // On a last line without a newline this steps past the end of the text and ends the loop.
        lineStart = lineEnd + 1;
    }
    return {};
}

//! The unsigned decimal number at the start of the text after white space; 0 when none.
std::uint64_t leadingUnsigned(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size() && isCSpace(text[pos]))
        ++pos;
    std::uint64_t value = 0;
    // from_chars takes no sign and stops at the first character that is not a digit: " 2400.5"
    // gives 2400. A number too large for 64 bits reports an error and gives 0.
    const auto result = std::from_chars(text.data() + pos, text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0;
}

std::uint64_t pageSize()
{
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::uint64_t>(size) : 4096u;
}
} // namespace

long Str2Long(const char* text)
{
    if (text == nullptr)
        return 0;
    while (isCSpace(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    // Accumulate towards the negative side, whose range is the larger one.
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        const int digit = *text - '0';
        // Tests whether value * 10 - digit would fall below LONG_MIN, without computing it. With a
        // 64-bit long and value at -922337203685477580, digit 8 passes and gives exactly LONG_MIN,
        // while digit 9 saturates.
        if (value < (LONG_MIN + digit) / 10)
            return negative ? LONG_MIN : LONG_MAX;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The magnitude of LONG_MIN has no positive counterpart in long, so negating it would
    // overflow.
    return value == LONG_MIN ? LONG_MAX : -value;
}

namespace SystemFigures
{
std::uint64_t memoryUsagePercent(std::uint64_t totalKiB, std::uint64_t availableKiB)
{
    if (totalKiB == 0)
        return 0;
    // Without this cap the unsigned subtraction would wrap to a huge figure. For 16000 in total
    // and 6000 available the result is 10000 * 100 / 16000 = 62.
    if (availableKiB > totalKiB)
        availableKiB = totalKiB;
    // KiB figures stay far below 2^57, so the product cannot overflow.
    return (totalKiB - availableKiB) * 100 / totalKiB;
}

int loadPercent(const QByteArray& loadavgText, std::uint32_t processors)
{
    const char* begin = loadavgText.constData();
    const char* end = begin + loadavgText.size();
    while (begin < end && isCSpace(*begin))
        ++begin;
    float load = 0.0f;
    const auto result = std::from_chars(begin, end, load);
    // The negated comparison also rejects NaN, which from_chars can read. The upper limit rejects
    // infinity and keeps the conversion to int in range.
    if (result.ec != std::errc() || !(load >= 0.0f) || load > 1.0e6f)
        load = 0.0f;
    // A load of 1.50 on 4 processors gives 37.5, returned as 37. A count of 0, the answer of a
    // failed query, is taken as 1 to avoid dividing by zero.
    const float perProcessor = load * 100.0f / static_cast<float>(processors == 0 ? 1 : processors);
    return static_cast<int>(perProcessor);
}

std::uint64_t memInfoKiB(const QByteArray& meminfoText, const QByteArray& field)
{
    return leadingUnsigned(fieldValue(meminfoText, field));
}

std::uint64_t residentPages(const QByteArray& statmText)
{
    std::string_view text(statmText.constData(), static_cast<std::size_t>(statmText.size()));
    std::size_t pos = 0;
    while (pos < text.size() && isCSpace(text[pos]))
        ++pos;
    // Steps over the first figure; leadingUnsigned then skips the gap before the second. "5000
    // 1200 300" gives 1200.
    while (pos < text.size() && !isCSpace(text[pos]))
        ++pos;
    if (pos == text.size())
        return 0;
    return leadingUnsigned(text.substr(pos));
}

std::uint32_t cpuInfoMHz(const QByteArray& cpuinfoText)
{
    const std::uint64_t mhz = leadingUnsigned(fieldValue(cpuinfoText, "cpu MHz"));
    return mhz > UINT32_MAX ? 0 : static_cast<std::uint32_t>(mhz);
}

QString firstWordOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Only the first 4096 bytes are searched, so a word reaching beyond them is cut.
    const QByteArray content = file.read(4096);
    qsizetype begin = 0;
    while (begin < content.size() && isCSpace(content[begin]))
        ++begin;
    qsizetype end = begin;
    while (end < content.size() && !isCSpace(content[end]))
        ++end;
    return QString::fromLatin1(content.mid(begin, end - begin));
}

QByteArray readProcFile(const char* path)
{
    // Proc files report a size of 0, so they are read until end of file; the cap
    // keeps a misbehaving file from filling memory.
    constexpr qsizetype limit = 4 * 1024 * 1024;
    // O_CLOEXEC keeps a program started meanwhile by another thread from inheriting the
    // descriptor.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    QByteArray content;
    char chunk[4096];
    // The limit is tested before each read, so after short reads the result can exceed it by less
    // than one chunk.
    while (content.size() < limit)
    {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file and a read error both end the loop; what was read before an error is still
        // returned.
        if (got <= 0)
            break;
        content.append(chunk, got);
    }
    ::close(fd);
    return content;
}
} // namespace SystemFigures

C_SystemInfo& C_SystemInfo::GetInstance()
{
    // The language makes this initialization thread-safe, so concurrent first callers get the same
    // instance.
    static C_SystemInfo instance;
    return instance;
}

C_SystemInfo::~C_SystemInfo()
{
    StopCPUThread();
}

bool C_SystemInfo::InitHighResTime()
{
    return true;
}

bool C_SystemInfo::IsHighResTimeAvail()
{
    return true;
}

double C_SystemInfo::GetHighResSystemFrequency()
{
    return 1e9;
}

std::uint64_t C_SystemInfo::GetHighResSystemCounter64()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened to 64 bits before multiplying. The clock's starting point is unspecified, so only
    // differences between two readings are meaningful.
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

double C_SystemInfo::GetHighResSystemCounter()
{
    // A double holds whole nanoseconds exactly only up to 2^53, about 104 days on this clock;
    // beyond that the low digits are rounded.
    return static_cast<double>(GetHighResSystemCounter64());
}

double C_SystemInfo::GetHighResSystemMicroSec()
{
    return static_cast<double>(GetHighResSystemCounter64()) / 1000.0;
}

std::uint32_t C_SystemInfo::GetProcessorNumber()
{
    // Relaxed order is enough because no other data is published along with the number.
    std::uint32_t count = m_processorCount.load(std::memory_order_relaxed);
    if (count != 0)
        return count;
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    count = online > 0 && online <= static_cast<long>(UINT32_MAX) ? static_cast<std::uint32_t>(online) : 0;
    m_processorCount.store(count, std::memory_order_relaxed);
    return count;
}

std::uint32_t C_SystemInfo::GetProcessorSpeedMHz()
{
    std::uint32_t mhz = m_processorMHz.load(std::memory_order_relaxed);
    if (mhz != 0)
        return mhz;
    // The nominal maximum of the frequency driver (kHz) where one is loaded, otherwise
    // the clock the kernel reports for the first processor.
    const QByteArray maxFreq = SystemFigures::readProcFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    const std::uint64_t kHz =
        leadingUnsigned(std::string_view(maxFreq.constData(), static_cast<std::size_t>(maxFreq.size())));
    // A missing or unreadable file arrives here as 0 and leads to the fallback. 3600000 kHz gives
    // 3600 MHz.
    if (kHz != 0 && kHz / 1000 <= UINT32_MAX)
        mhz = static_cast<std::uint32_t>(kHz / 1000);
    else
        mhz = SystemFigures::cpuInfoMHz(SystemFigures::readProcFile("/proc/cpuinfo"));
    m_processorMHz.store(mhz, std::memory_order_relaxed);
    return mhz;
}

std::uint64_t C_SystemInfo::GetMemoryProcess()
{
    // The product is formed before the shift: 1200 pages of 4096 bytes give 4915200 >> 10 = 4800
    // KiB.
    return SystemFigures::residentPages(SystemFigures::readProcFile("/proc/self/statm")) * pageSize() >> 10;
}

std::uint64_t C_SystemInfo::GetMemoryTotal()
{
    struct sysinfo info;
    if (::sysinfo(&info) != 0)
        return 0;
    // sysinfo counts memory in units of mem_unit bytes, so the count must be scaled before the
    // shift to KiB.
    return static_cast<std::uint64_t>(info.totalram) * info.mem_unit >> 10;
}

std::uint64_t C_SystemInfo::GetMemoryAvail()
{
    // MemAvailable is the kernel's estimate of what can be allocated without swapping;
    // kernels before 3.14 lack it, and free plus buffer memory is the nearest figure.
    const std::uint64_t available =
        SystemFigures::memInfoKiB(SystemFigures::readProcFile("/proc/meminfo"), "MemAvailable");
    if (available != 0)
        return available;
    struct sysinfo info;
    if (::sysinfo(&info) != 0)
        return 0;
    return (static_cast<std::uint64_t>(info.freeram) + info.bufferram) * info.mem_unit >> 10;
}

std::uint64_t C_SystemInfo::GetMemoryUsage()
{
    // The two figures come from separate queries at slightly different moments; memoryUsagePercent
    // copes with an available figure above the total.
    return SystemFigures::memoryUsagePercent(GetMemoryTotal(), GetMemoryAvail());
}

int C_SystemInfo::GetSystemLoad()
{
    return SystemFigures::loadPercent(SystemFigures::readProcFile("/proc/loadavg"), GetProcessorNumber());
}

bool C_SystemInfo::isRemoteDesktop()
{
    return false;
}

QString C_SystemInfo::getUserName()
{
    for (const char* name : {"USER", "USERNAME"})
    {
        const QByteArray value = qgetenv(name);
        if (!value.isEmpty())
            return QString::fromUtf8(value);
    }
    return QStringLiteral("unknown");
}

QString C_SystemInfo::GetHostName()
{
    const QString fromEnvironment = qEnvironmentVariable("HOSTNAME");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // The test of the first byte below turns down an empty name and one starting with a non-ASCII
    // byte; both fall through to the file.
    char buffer[256] = {};
    // One byte less than the buffer keeps the terminating zero of a truncated answer.
    if (::gethostname(buffer, sizeof buffer - 1) == 0 && static_cast<signed char>(buffer[0]) > 0)
        return QString::fromUtf8(buffer);
    return SystemFigures::firstWordOfFile(QStringLiteral("/etc/hostname"));
}

QString C_SystemInfo::GetDomainName()
{
    char buffer[256] = {};
    if (::getdomainname(buffer, sizeof buffer - 1) != 0)
        return QString();
    if (std::strcmp(buffer, "(none)") == 0)
        return QString();
    return QString::fromUtf8(buffer);
}

bool C_SystemInfo::isHalvorenDomain()
{
    // The comparison is case-sensitive; an unset domain or a failed query gives an empty text and
    // so false.
    return GetDomainName() == QLatin1String("HALVOREN");
}

// There is no thread to start or stop: GetSystemLoad reads the load average at the time of the
// call.
void C_SystemInfo::StartCPUThread() {}

void C_SystemInfo::StopCPUThread() {}
} // namespace RTE
