#include "Core/Common/OperatingSystem/Win32Compat.h"

#include "support/DecimalCommaLocale.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace
{
TEST(Win32Compat, SprintfFitsOrLeavesAnEmptyText)
{
    // Fourteen bytes hold thirteen characters and the terminator. The buffer is refilled with 'Z'
    // before each call so that a byte the call did not write can be told from one it did.
    char buffer[14];
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(sprintf_s(buffer, sizeof buffer, "%s", "1234567890123"), 13);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("1234567890123\0", 14));

    std::memset(buffer, 'Z', sizeof buffer);
    // Fourteen characters need fifteen bytes, one more than there is. The call must report failure
    // and not deliver a truncated text.
    EXPECT_LT(sprintf_s(buffer, sizeof buffer, "%s", "12345678901234"), 0);
    EXPECT_EQ(buffer[0], '\0');
    // Nothing beyond the empty text is written.
    EXPECT_EQ(std::string(buffer + 1, sizeof buffer - 1), std::string(13, 'Z'));

    std::memset(buffer, 'Z', sizeof buffer);
    // With size 0 there is no room even for the terminator, so the first byte has to stay 'Z'.
    EXPECT_LT(sprintf_s(buffer, 0, "%d", 1), 0);
    EXPECT_EQ(buffer[0], 'Z');

    char wide[64];
    EXPECT_EQ(sprintf_s(wide, sizeof wide, "%04d-%.2f|%x|%-3s|", 7, 1.5, 255u, "ab"), 17);
    EXPECT_STREQ(wide, "0007-1.50|ff|ab |");
}

TEST(Win32Compat, SprintfUsesTheCLocaleWhateverTheProcessLocale)
{
    TestSupport::DecimalCommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/setup.sh generates it)";
    char plain[32];
    std::snprintf(plain, sizeof plain, "%.3f", 2.5);
    ASSERT_STREQ(plain, "2,500") << "the process locale must write a comma for this test to mean anything";
    char buffer[32];
    // A decimal comma would give the same count of 11 (5 + 1 + 5), so only the text comparison
    // below proves the point was written.
    EXPECT_EQ(sprintf_s(buffer, sizeof buffer, "%.3f|%g", 2.5, 0.125), 11);
    EXPECT_STREQ(buffer, "2.500|0.125");
}

TEST(Win32Compat, ConvertDos2Unix)
{
    // The length is kept apart from the input's own size so that a case can pass a shorter, zero
    // or negative length and show which bytes stay as they were.
    struct Case
    {
        std::string input;
        int length;
        std::string expected;
    } cases[] = {
        {std::string("a\r\nb", 4), 4, std::string("a \nb", 4)},
        {std::string("\r\r\0\r\r", 5), 5, std::string("  \0\r\r", 5)}, // stops at the zero byte
        {std::string("a\rb\r", 4), 2, std::string("a b\r", 4)},        // only the first length bytes
        {std::string("\r", 1), 0, std::string("\r", 1)},
        {std::string("\r", 1), -4, std::string("\r", 1)},
    };
    for (Case& c : cases)
    {
        // The conversion works in place, so each case runs on a copy. Comparing whole strings also
        // covers the bytes after an embedded zero.
        std::string buffer = c.input;
        ConvertDos2Unix(reinterpret_cast<unsigned char*>(buffer.data()), c.length);
        EXPECT_EQ(buffer, c.expected) << c.length;
    }
}

TEST(Win32Compat, FileFunctions)
{
    const QString folder = TestSupport::makeTempFolder();
    const QByteArray first = (folder + QStringLiteral("/first.bin")).toUtf8();
    const QByteArray second = (folder + QStringLiteral("/second.bin")).toUtf8();
    QFile file(QString::fromUtf8(first));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(12345, 'x')), 12345);
    // Closing flushes QFile's buffer; before that the size on disk could be less than 12345.
    file.close();

    EXPECT_EQ(GetFileSize(first.constData()), 12345);
    EXPECT_TRUE(MoveFile(first.constData(), second.constData()));
    EXPECT_EQ(GetFileSize(first.constData()), -1);
    // The error is a plain errno value, and it is read straight after the failing call, before
    // another call can replace it.
    EXPECT_EQ(GetLastError(), ENOENT);
    EXPECT_EQ(GetFileSize(second.constData()), 12345);
    EXPECT_FALSE(MoveFile(first.constData(), second.constData()));
    EXPECT_TRUE(DeleteFile(second.constData()));
    EXPECT_FALSE(DeleteFile(second.constData()));
    EXPECT_EQ(GetLastError(), ENOENT);
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(second)));

    // A real folder and a made-up drive path give the same answer, so the result does not depend
    // on the path existing.
    EXPECT_EQ(GetDriveType(folder.toUtf8().constData()), 3u);
    EXPECT_EQ(GetDriveType("Z:\\nowhere"), 3u);
}

TEST(Win32Compat, ErrnoTexts)
{
    // Several texts differ from glibc's strerror, which says "Input/output error" for EIO, so they
    // cannot simply be taken from there.
    const std::pair<int, const char*> known[] = {
        {EPERM, "EPERM/Operation not permitted"},
        {ENOENT, "ENOENT/No such file or directory"},
        {ESRCH, "ESRCH/No such process"},
        {EINTR, "EINTR/Interrupted system call"},
        {EIO, "EIO/I/O error"},
        {ENXIO, "ENXIO/No such device or address"},
        {E2BIG, "E2BIG/Argument list too long"},
        {ENOEXEC, "ENOEXEC/Exec format error"},
        {EBADF, "EBADF/Bad file number"},
        {ECHILD, "ECHILD/No child processes"},
        {EAGAIN, "EAGAIN/Try again"},
        {ENOMEM, "ENOMEM/Out of memory"},
        {EACCES, "EACCES/Permission denied"},
        {EFAULT, "EFAULT/Bad address"},
        {ENOTBLK, "ENOTBLK/Block device required"},
        {EBUSY, "EBUSY/Device or resource busy"},
        {EEXIST, "EEXIST/File exists"},
        {EXDEV, "EXDEV/Cross-device link"},
        {ENODEV, "ENODEV/No such device"},
        {ENOTDIR, "ENOTDIR/Not a directory"},
        {EISDIR, "EISDIR/Is a directory"},
        {EINVAL, "EINVAL/Invalid argument"},
    };
    for (const auto& [number, text] : known)
        EXPECT_STREQ(Linux_GetErrnoText(number), text) << number;
    // On this platform EAGAIN is 11.
    EXPECT_STREQ(Linux_GetErrnoText(11), "EAGAIN/Try again");
    // ENOSPC is a real error number, yet it gets the fallback text because it is not among the
    // known ones.
    EXPECT_STREQ(Linux_GetErrnoText(ENOSPC), "(..unknown errno 28)");
    EXPECT_STREQ(Linux_GetErrnoText(-1), "(..unknown errno -1)");
    // The smallest int is written as a subtraction because 2147483648 does not fit an int before
    // the minus is applied.
    EXPECT_STREQ(Linux_GetErrnoText(-2147483647 - 1), "(..unknown errno -2147483648)");
}

TEST(Win32Compat, UnknownErrnoTextIsNotOverwrittenByAnotherThread)
{
    // The pointer is kept while another thread formats a different number. A single buffer shared
    // by all threads would show 9997 here afterwards.
    const char* mine = Linux_GetErrnoText(9998);
    std::thread other([] { EXPECT_STREQ(Linux_GetErrnoText(9997), "(..unknown errno 9997)"); });
    other.join();
    EXPECT_STREQ(mine, "(..unknown errno 9998)");
}

TEST(Win32Compat, LocalTimeIsNow)
{
    // The tests run with TZ=UTC, so local time is UTC.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const QDateTime after = QDateTime::currentDateTimeUtc();
    const QDateTime read(QDate(now.wYear, now.wMonth, now.wDay),
                         QTime(now.wHour, now.wMinute, now.wSecond, now.wMilliseconds), Qt::UTC);
    // Checked first, because an invalid date has no meaningful milliseconds to compare. The bounds
    // are inclusive since all three readings may fall in the same millisecond.
    ASSERT_TRUE(read.isValid());
    EXPECT_LE(before.toMSecsSinceEpoch(), read.toMSecsSinceEpoch());
    EXPECT_LE(read.toMSecsSinceEpoch(), after.toMSecsSinceEpoch());
    EXPECT_EQ(now.wDayOfWeek, read.date().dayOfWeek() % 7); // Qt counts Sunday as 7
}

TEST(Win32Compat, SleepWaitsAtLeastTheGivenTime)
{
    // The steady clock is not moved by changes of the system time. There is no upper limit because
    // the scheduler may wake the thread late.
    const auto start = std::chrono::steady_clock::now();
    Sleep(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}
} // namespace
