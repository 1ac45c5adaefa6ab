/*
 * Provides Windows-named functions for time, files, formatting and error texts on top of POSIX and
 * standard library calls. When a system call in one of the file functions fails, its cause stays
 * in errno, which GetLastError returns and Linux_GetErrnoText turns into text. Formatting runs
 * under a guard that switches the calling thread to the C locale for the length of one sprintf_s
 * call.
 */
#include "Core/Common/OperatingSystem/Win32Compat.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include <locale.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <thread>

void Sleep(unsigned int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void GetLocalTime(SYSTEMTIME* time)
{
    if (time == nullptr)
        return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    // tm counts years from 1900 and months from 0, so 124 becomes 2024 and January becomes 1.
    time->wYear = static_cast<std::uint16_t>(local.tm_year + 1900);
    time->wMonth = static_cast<std::uint16_t>(local.tm_mon + 1);
    time->wDayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
    time->wDay = static_cast<std::uint16_t>(local.tm_mday);
    time->wHour = static_cast<std::uint16_t>(local.tm_hour);
    time->wMinute = static_cast<std::uint16_t>(local.tm_min);
    time->wSecond = static_cast<std::uint16_t>(local.tm_sec);
    // Truncated, not rounded: 987654321 ns gives 987, and the result stays below 1000.
    time->wMilliseconds = static_cast<std::uint16_t>(now.tv_nsec / 1000000);
}

namespace
{
//! Switches the calling thread to the C locale for its lifetime, so that formatted
//! numbers never take the process locale's decimal separator.
class CLocaleScope
{
public:
    CLocaleScope()
    {
        // Created once and shared by all threads. It is never freed, since a thread may be using
        // it at any time; if creation fails, the thread keeps its current locale.
        static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        if (cLocale != locale_t(nullptr))
            m_previous = ::uselocale(cLocale);
    }
    ~CLocaleScope()
    {
        // Null means the constructor switched nothing, so there is nothing to restore.
        if (m_previous != locale_t(nullptr))
            ::uselocale(m_previous);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous = locale_t(nullptr);
};
} // namespace

int sprintf_s(char* buffer, unsigned long size, const char* format, ...)
{
    if (buffer == nullptr || format == nullptr || size == 0)
        return -1;
    CLocaleScope cLocale;
    va_list arguments;
    va_start(arguments, format);
    va_list measure;
    // vsnprintf uses up the argument list it is given, so the measuring pass needs a copy of its
    // own.
    va_copy(measure, arguments);
    // Measured first, so that a text that does not fit leaves nothing but the empty text.
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    int result = -1;
    // The length leaves out the terminating zero and must therefore be strictly less than size: a
    // buffer of 4 takes "abc", while "abcd" gives -1 and an empty text.
    if (length >= 0 && static_cast<unsigned long>(length) < size)
        result = std::vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    if (result < 0)
        buffer[0] = '\0';
    return result;
}

bool DeleteFile(const char* path)
{
    // On POSIX systems std::remove also deletes an empty directory.
    return path != nullptr && std::remove(path) == 0;
}

bool MoveFile(const char* from, const char* to)
{
    // rename replaces an existing target file and fails with EXDEV when the two paths lie on
    // different file systems.
    return from != nullptr && to != nullptr && std::rename(from, to) == 0;
}

std::int64_t GetFileSize(const char* path)
{
    struct stat info;
    // stat follows symbolic links, so the size is that of the file linked to.
    if (path == nullptr || ::stat(path, &info) != 0)
        return -1;
    return static_cast<std::int64_t>(info.st_size);
}

unsigned int GetDriveType(const char*)
{
    return 3;
}

void ConvertDos2Unix(unsigned char* buffer, int length)
{
    if (buffer == nullptr)
        return;
    // Stops at the first zero byte or after length bytes, whichever comes first. Each carriage
    // return becomes a space, so the text keeps its length: "a\r\n" turns into "a \n".
    for (int i = 0; i < length && buffer[i] != 0; ++i)
    {
        if (buffer[i] == 13)
            buffer[i] = 32;
    }
}

int GetLastError()
{
    // Successful calls need not reset errno, so the value is meaningful only right after a failure
    // and before another library call.
    return errno;
}

const char* Linux_GetErrnoText(int errnoValue)
{
    // Listed numbers return string literals, which stay valid for the whole run; other numbers use
    // the buffer below.
    switch (errnoValue)
    {
    case EPERM:
        return "EPERM/Operation not permitted";
    case ENOENT:
        return "ENOENT/No such file or directory";
    case ESRCH:
        return "ESRCH/No such process";
    case EINTR:
        return "EINTR/Interrupted system call";
    case EIO:
        return "EIO/I/O error";
    case ENXIO:
        return "ENXIO/No such device or address";
    case E2BIG:
        return "E2BIG/Argument list too long";
    case ENOEXEC:
        return "ENOEXEC/Exec format error";
    case EBADF:
        return "EBADF/Bad file number";
    case ECHILD:
        return "ECHILD/No child processes";
    case EAGAIN:
        return "EAGAIN/Try again";
    case ENOMEM:
        return "ENOMEM/Out of memory";
    case EACCES:
        return "EACCES/Permission denied";
    case EFAULT:
        return "EFAULT/Bad address";
    case ENOTBLK:
        return "ENOTBLK/Block device required";
    case EBUSY:
        return "EBUSY/Device or resource busy";
    case EEXIST:
        return "EEXIST/File exists";
    case EXDEV:
        return "EXDEV/Cross-device link";
    case ENODEV:
        return "ENODEV/No such device";
    case ENOTDIR:
        return "ENOTDIR/Not a directory";
    case EISDIR:
        return "EISDIR/Is a directory";
    case EINVAL:
        return "EINVAL/Invalid argument";
    default:
        break;
    }
    // One buffer per thread: the text stays valid until this thread asks again, and
    // threads asking at the same time do not overwrite each other's text.
    thread_local char unknown[64];
    std::snprintf(unknown, sizeof unknown, "(..unknown errno %i)", errnoValue);
    return unknown;
}
