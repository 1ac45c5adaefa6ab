#pragma once

// The memory a benchmarked operation adds at its peak, read from the process's own
// figures (Linux).

#include <QByteArray>
#include <QFile>
#include <QString>

#include <malloc.h>

#include <cstdint>

namespace Bench
{
//! A figure in kB ("VmRSS", "VmHWM") of /proc/self/status; 0 when it is missing.
inline std::uint64_t statusKilobytes(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toULongLong();
    return 0;
}

//! The memory an operation adds at its peak to what the process holds before it, in MB:
//! freed heap memory is handed back first, then the resident-size high-water mark is
//! reset ("5" into /proc/self/clear_refs) and read again after the operation. −1 when the
//! mark cannot be reset.
template <typename Operation>
double peakAddedMegabytes(Operation operation)
{
    ::malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const std::uint64_t before = statusKilobytes("VmRSS");
    operation();
    const std::uint64_t peak = statusKilobytes("VmHWM");
    return reset && peak > before ? double(peak - before) * 1024.0 / 1e6 : -1.0;
}
} // namespace Bench
