/* A library preloaded into a test program (LD_PRELOAD) that counts the calls which change
 * the file system (renames, unlinks, folders made and removed, links, files opened for
 * writing) and kills the process (SIGKILL) before the Nth of them, so that a test can stop
 * a call at every step it makes on disk, whichever code makes it.
 *
 * Nothing is counted until the program calls wex_killshim_arm(N) (N > 0: kill before the
 * Nth call from here; 0: count only); wex_killshim_disarm() stops counting and gives the
 * number of calls counted. The program finds both by dlsym, so that it can tell whether the
 * library is loaded. With WEX_KILL_LOG naming a file, each counted call is appended to it
 * as "N what path". */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

static atomic_int armed;
static atomic_long counted;
static atomic_long killAt;

EXPORT void wex_killshim_arm(long at)
{
    atomic_store(&counted, 0);
    atomic_store(&killAt, at);
    atomic_store(&armed, 1);
}

EXPORT long wex_killshim_disarm(void)
{
    atomic_store(&armed, 0);
    return atomic_load(&counted);
}

/* Written with write(2) alone: the log must not itself call what is counted. */
static void logCall(long number, const char* what, const char* path)
{
    const char* log = getenv("WEX_KILL_LOG");
    if (!log)
        return;
    static int (*realOpen)(const char*, int, ...);
    if (!realOpen)
        realOpen = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    const int fd = realOpen(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char line[4200];
    const int length = snprintf(line, sizeof line, "%ld %s %s\n", number, what, path ? path : "");
    if (length > 0)
        (void)!write(fd, line, (size_t)length < sizeof line ? (size_t)length : sizeof line - 1);
    close(fd);
}

static void counts(const char* what, const char* path)
{
    if (!atomic_load(&armed))
        return;
    const long number = atomic_fetch_add(&counted, 1) + 1;
    logCall(number, what, path);
    const long at = atomic_load(&killAt);
    if (at > 0 && number >= at)
        raise(SIGKILL);
}

#define REAL(name)                                                                                                     \
    static __typeof__(name)* real;                                                                                     \
    if (!real)                                                                                                         \
        real = (__typeof__(name)*)dlsym(RTLD_NEXT, #name);

static int writes(int flags)
{
    return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
}

static mode_t modeOf(int flags, va_list arguments)
{
    return (flags & (O_CREAT | __O_TMPFILE)) ? (mode_t)va_arg(arguments, int) : 0;
}

EXPORT int rename(const char* from, const char* to)
{
    REAL(rename)
    counts("rename", from);
    return real(from, to);
}

EXPORT int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    REAL(renameat)
    counts("renameat", from);
    return real(fromFolder, from, toFolder, to);
}

EXPORT int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    REAL(renameat2)
    counts("renameat2", from);
    return real(fromFolder, from, toFolder, to, flags);
}

EXPORT int unlink(const char* path)
{
    REAL(unlink)
    counts("unlink", path);
    return real(path);
}

EXPORT int unlinkat(int folder, const char* path, int flags)
{
    REAL(unlinkat)
    counts("unlinkat", path);
    return real(folder, path, flags);
}

EXPORT int remove(const char* path)
{
    REAL(remove)
    counts("remove", path);
    return real(path);
}

EXPORT int mkdir(const char* path, mode_t mode)
{
    REAL(mkdir)
    counts("mkdir", path);
    return real(path, mode);
}

EXPORT int mkdirat(int folder, const char* path, mode_t mode)
{
    REAL(mkdirat)
    counts("mkdirat", path);
    return real(folder, path, mode);
}

EXPORT int rmdir(const char* path)
{
    REAL(rmdir)
    counts("rmdir", path);
    return real(path);
}

EXPORT int link(const char* from, const char* to)
{
    REAL(link)
    counts("link", to);
    return real(from, to);
}

EXPORT int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    REAL(linkat)
    counts("linkat", to);
    return real(fromFolder, from, toFolder, to, flags);
}

EXPORT int symlink(const char* text, const char* at)
{
    REAL(symlink)
    counts("symlink", at);
    return real(text, at);
}

EXPORT int symlinkat(const char* text, int folder, const char* at)
{
    REAL(symlinkat)
    counts("symlinkat", at);
    return real(text, folder, at);
}

EXPORT int open(const char* path, int flags, ...)
{
    REAL(open)
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (writes(flags))
        counts("open", path);
    return real(path, flags, mode);
}

EXPORT int open64(const char* path, int flags, ...)
{
    REAL(open64)
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (writes(flags))
        counts("open64", path);
    return real(path, flags, mode);
}

EXPORT int openat(int folder, const char* path, int flags, ...)
{
    REAL(openat)
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (writes(flags))
        counts("openat", path);
    return real(folder, path, flags, mode);
}

EXPORT int openat64(int folder, const char* path, int flags, ...)
{
    REAL(openat64)
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (writes(flags))
        counts("openat64", path);
    return real(folder, path, flags, mode);
}

EXPORT int creat(const char* path, mode_t mode)
{
    REAL(creat)
    counts("creat", path);
    return real(path, mode);
}

EXPORT FILE* fopen(const char* path, const char* mode)
{
    REAL(fopen)
    if (strpbrk(mode, "wa+"))
        counts("fopen", path);
    return real(path, mode);
}

EXPORT FILE* fopen64(const char* path, const char* mode)
{
    REAL(fopen64)
    if (strpbrk(mode, "wa+"))
        counts("fopen64", path);
    return real(path, mode);
}
