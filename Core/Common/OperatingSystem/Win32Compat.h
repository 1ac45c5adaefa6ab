#pragma once

// Global functions with the names, signatures and meaning of their Win32 namesakes, so
// that code written against that interface builds and runs unchanged on this platform.

#include "Core/Common/WexbaseExport.h"

#include <cstdint>

//! The Win32 local-time record.
struct SYSTEMTIME
{
    std::uint16_t wYear;
    std::uint16_t wMonth;     //!< 1 to 12
    std::uint16_t wDayOfWeek; //!< 0 = Sunday
    std::uint16_t wDay;
    std::uint16_t wHour;
    std::uint16_t wMinute;
    std::uint16_t wSecond;
    std::uint16_t wMilliseconds;
};

//! Suspends the calling thread for the given milliseconds.
WEXBASE_EXPORT void Sleep(unsigned int milliseconds);

//! Fills the record with the current local time, milliseconds included.
WEXBASE_EXPORT void GetLocalTime(SYSTEMTIME* time);

//! Bounded formatting with printf rules, numbers always in the C locale ('.' as decimal
//! point). When the text and its terminating zero fit into `size` bytes they are written
//! and the text's length is returned; otherwise only an empty text is written (when
//! `size` is at least 1) and the result is negative.
WEXBASE_EXPORT int sprintf_s(char* buffer, unsigned long size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

//! Removes the file; true on success.
WEXBASE_EXPORT bool DeleteFile(const char* path);

//! Renames the file; true on success.
WEXBASE_EXPORT bool MoveFile(const char* from, const char* to);

//! The size of the file in bytes; −1 when it cannot be examined.
WEXBASE_EXPORT std::int64_t GetFileSize(const char* path);

//! The Win32 code of a fixed drive (3) for every path.
WEXBASE_EXPORT unsigned int GetDriveType(const char* path);

//! Replaces each carriage return by a blank in the first `length` bytes, stopping at
//! the first zero byte; nothing for a length of 0 or less.
WEXBASE_EXPORT void ConvertDos2Unix(unsigned char* buffer, int length);

//! The current errno.
WEXBASE_EXPORT int GetLastError();

//! "NAME/description" for the common error numbers, "(..unknown errno N)" for others.
//! The text of an unknown number lives in a buffer of the calling thread that its
//! next such call overwrites.
WEXBASE_EXPORT const char* Linux_GetErrnoText(int errnoValue);
