/*
 * Checks how RTE::TimeStamp reads, writes, adds, subtracts and compares points in time, each held
 * as whole seconds since 1970 plus a fraction counted in picoseconds. Expected values come from
 * small tables, from fixed-seed random samples checked by a round trip or by plain arithmetic, and
 * from a Python process that serves as a second calendar. The helpers build UTC reference times
 * and turn an expected RTE::VerificationFailed into its message, so tables can hold failures as
 * text. The tests share two constants for the range of four-digit years and do not depend on one
 * another's order, but the local-time test changes the TZ variable of the whole process while it
 * writes its texts.
 */
#include "Core/Common/TimeStamp.h"

#include "Core/Common/Exception.h"

#include "Utils/QtPrinters.h"
#include "ThrownMessage.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

using RTE::PicoSeconds;
using RTE::TimeSpan;
using RTE::TimeStamp;

namespace
{
// Runs f and hands back the text of the RTE::VerificationFailed it throws. The integrity test
// expects std::nullopt when nothing is thrown, so a missing exception never equals an expected
// message.
template <typename F>
std::optional<QString> verificationMessage(F&& f)
{
    return TestSupport::thrownMessage<RTE::VerificationFailed>(std::forward<F>(f));
}

// Qt::UTC is passed explicitly because QDateTime would otherwise take the fields as local time,
// and the expected values would shift with the machine's zone.
QDateTime utc(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

// Goes through utc(), so the expected second counts come from Qt's calendar and not from TimeStamp
// itself.
long long epochSeconds(int year, int month, int day, int hour, int minute, int second)
{
    return utc(year, month, day, hour, minute, second).toSecsSinceEpoch();
}

TEST(TimeStamp, DefaultIsTheEpoch)
{
    const TimeStamp stamp;
    EXPECT_EQ(stamp.GetSecondsSinceEpoch(), 0);
    EXPECT_EQ(stamp.GetSecondsFraction(), 0u);
    EXPECT_EQ(TimeStamp::PosixEpoch(), utc(1970, 1, 1, 0, 0, 0));
    EXPECT_EQ(stamp.ToISO8601String(TimeStamp::UTC), QStringLiteral("1970-01-01T00:00:00Z"));
    EXPECT_EQ(stamp.toString(Qt::ISODate), QStringLiteral("1970-01-01T00:00:00Z"));
    // One unit of the fraction is one picosecond, so the value 1 needs eleven leading zeros after
    // the comma.
    EXPECT_EQ(TimeStamp(0, 1).ToISO8601String(TimeStamp::UTC), QStringLiteral("1970-01-01T00:00:00,000000000001Z"));
    std::ostringstream out;
    // The stream operator gives the UTC text, with trailing zeros of the fraction trimmed:
    // 500000000000 of 10^12 picoseconds is half a second and prints as ",5".
    out << TimeStamp(0, 500000000000ULL);
    EXPECT_EQ(out.str(), "1970-01-01T00:00:00,5Z");
}

TEST(TimeStamp, WritesIsoText)
{
    const struct
    {
        QDateTime dateTime;
        // Picoseconds within the second, below 10^12 in each row, so the cast to a signed count
        // further down loses nothing.
        unsigned long long fraction;
        const char* text;
    } cases[] = {
        {utc(2021, 3, 4, 5, 6, 7), 0, "2021-03-04T05:06:07Z"},
        {utc(2021, 3, 4, 5, 6, 7), 250000000000ULL, "2021-03-04T05:06:07,25Z"},
        {utc(2021, 3, 4, 5, 6, 7), 123456789012ULL, "2021-03-04T05:06:07,123456789012Z"},
        {utc(2021, 3, 4, 5, 6, 7), 100ULL, "2021-03-04T05:06:07,0000000001Z"},
        {utc(2021, 3, 4, 5, 6, 7), 999999999999ULL, "2021-03-04T05:06:07,999999999999Z"},
        // Other Qt::TimeSpec values are written in UTC.
        {QDateTime(QDate(2021, 3, 4), QTime(7, 6, 7), Qt::OffsetFromUTC, 7200), 5ULL,
         "2021-03-04T05:06:07,000000000005Z"},
        {QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59), Qt::OffsetFromUTC, -3600), 0, "1970-01-01T00:59:59Z"},
        {utc(1, 1, 1, 0, 0, 0), 10ULL, "0001-01-01T00:00:00,00000000001Z"},
        {utc(9999, 12, 31, 23, 59, 59), 1ULL, "9999-12-31T23:59:59,000000000001Z"},
    };
    for (const auto& c : cases)
    {
        // The date-time constructor takes no picoseconds, so the fraction is added as a span
        // afterwards. The row with 250000000000 thus becomes 0.25 s and prints ",25". For the
        // offset rows the same step shows that adding works on a stamp whose date-time is not in
        // UTC.
        TimeStamp stamp(c.dateTime);
        stamp.AddTimeSpan(PicoSeconds(static_cast<long long>(c.fraction)));
        EXPECT_EQ(stamp.ToISO8601String(TimeStamp::UTC), QString::fromLatin1(c.text));
    }
    // An invalid date-time has no text, fraction or not.
    EXPECT_EQ(TimeStamp(QDateTime()).ToISO8601String(TimeStamp::UTC), QString());
    EXPECT_EQ(TimeStamp(253402300800LL, 5).ToISO8601String(TimeStamp::UTC), QString()); // year 10000
}

TEST(TimeStamp, ReadsIsoText)
{
    // The instant that the rows refer to in UTC. A row with an offset is converted: 05:06:07 at
    // -02:00 is 07:06:07 UTC, hence at + 7200, while 06:06:07 at +01:00 is the same instant as at.
    const long long at = epochSeconds(2021, 3, 4, 5, 6, 7);
    const struct
    {
        const char* text;
        // Seconds round towards the past, so the fraction is never negative. The last picosecond
        // before the epoch is second -1 with fraction 999999999999, not second 0 with a negative
        // fraction.
        long long seconds;
        // Digits after the comma or point are scaled to twelve places: "25" becomes 250000000000.
        // A comma with no digits behind it counts as a zero fraction.
        unsigned long long fraction;
    } cases[] = {
        {"2021-03-04T05:06:07,25Z", at, 250000000000ULL},
        {"2021-03-04T05:06:07,123456789012Z", at, 123456789012ULL},
        {"2021-03-04T05:06:07,0000000000001Z", at, 1ULL},
        {"2021-03-04T05:06:07,Z", at, 0ULL},
        {"2021-03-04T05:06:07Z", at, 0ULL},
        {"2021-03-04T05:06:07.25Z", at, 250000000000ULL},
        {"2021-03-04T05:06:07,5-02:00", at + 7200, 500000000000ULL},
        {"2021-03-04T06:06:07,25+01:00", at, 250000000000ULL},
        {"2021-03-04T05:06:07,000000000001Z", at, 1ULL},
        {"1969-12-31T23:59:59,999999999999Z", -1, 999999999999ULL},
    };
    for (const auto& c : cases)
    {
        const TimeStamp stamp = TimeStamp::FromISO8601String(QString::fromLatin1(c.text));
        EXPECT_EQ(stamp.GetSecondsSinceEpoch(), c.seconds) << c.text;
        EXPECT_EQ(stamp.GetSecondsFraction(), c.fraction) << c.text;
    }
    // The offset of the source text is not kept for UTC output; the stamp is written as the
    // converted time with a Z.
    const TimeStamp negative = TimeStamp::FromISO8601String(QStringLiteral("2021-03-04T05:06:07,5-02:00"));
    EXPECT_EQ(negative.ToISO8601String(TimeStamp::UTC), QStringLiteral("2021-03-04T07:06:07,5Z"));
}

TEST(TimeStamp, IsoReadingFailures)
{
    const struct
    {
        const char* text;
        // Two stages fail with different messages. Text that is not purely digits, or a number too
        // large for 64 bits, fails the extraction. A number that parses but reaches 10^12 fails
        // the value check, whose message shows the count as a signed number, so
        // 18446744073709551615 appears as -1. With an unreadable date the message is the one for
        // an invalid date-time.
        const char* message;
    } cases[] = {
        {"2021-03-04T05:06:07,1234567890123Z", "fraction value invalid: 1234567890123"},
        {"2021-03-04T05:06:07,12aZ", "fraction extraction failed."},
        {"2021-03-04T05:06:07,+5Z", "fraction extraction failed."},
        {"2021-03-04T05:06:07, 5Z", "fraction extraction failed."},
        {"2021-03-04T05:06:07,99999999999999999999999Z", "fraction extraction failed."},
        {"2021-03-04T05:06:07,18446744073709551615Z", "fraction value invalid: -1"},
        {"garbage,5", "fractional part of the second: "},
    };
    for (const auto& c : cases)
    {
        // An optional compared with a QString is equal only if it holds a value, so a text that is
        // accepted without an exception fails here as well.
        EXPECT_EQ(verificationMessage([&] { TimeStamp::FromISO8601String(QString::fromLatin1(c.text)); }),
                  QString::fromLatin1(c.message))
            << c.text;
    }
    // Without a comma nothing is checked: unreadable text gives an invalid date-time.
    const TimeStamp unreadable = TimeStamp::FromISO8601String(QStringLiteral("garbage"));
    EXPECT_EQ(unreadable.ToISO8601String(TimeStamp::UTC), QString());
    EXPECT_EQ(unreadable.GetSecondsFraction(), 0u);
}

// Seconds from year 1 to year 9999, the range that ISO 8601 texts of four-digit years cover.
constexpr long long firstSecond = -62135596800LL;
// Both ends are inclusive. One second later the year has five digits and the text is empty, as the
// last check of WritesIsoText shows.
constexpr long long lastSecond = 253402300799LL;

TEST(TimeStamp, IsoRoundTripOfRandomStamps)
{
    // The fixed seed repeats the same samples on every run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937_64 random(77);
    std::uniform_int_distribution<long long> seconds(firstSecond, lastSecond);
    std::uniform_int_distribution<unsigned long long> fraction(0, 999999999999ULL);
    for (int i = 0; i < 3000; ++i)
    {
        const long long s = seconds(random);
        // Every fourth fraction is short, to exercise the trimming of trailing zeros.
        unsigned long long f = fraction(random);
        // Clears all digits below a millisecond: 123456789012 becomes 123000000000, which is
        // written as ",123".
        if (i % 4 == 1)
            f -= f % 1000000000ULL;
        // Keeps only the last three digits: 123456789012 becomes 12, written as ",000000000012".
        // This covers leading zeros, which must survive the reading.
        if (i % 4 == 2)
            f %= 1000ULL;
        const TimeStamp stamp(s, f);
        const QString text = stamp.ToISO8601String(TimeStamp::UTC);
        const TimeStamp back = TimeStamp::FromISO8601String(text);
        ASSERT_EQ(back.GetSecondsSinceEpoch(), s) << text.toStdString();
        ASSERT_EQ(back.GetSecondsFraction(), f) << text.toStdString();
        ASSERT_EQ(back, stamp) << text.toStdString();
        // Compares text with text as well, so the writer has to give one single form for a stamp,
        // whether it was built from numbers or read.
        ASSERT_EQ(back.ToISO8601String(TimeStamp::UTC), text);
    }
}

TEST(TimeStamp, DatePartAgreesWithPython)
{
    std::mt19937_64 random(4711);
    std::uniform_int_distribution<long long> seconds(firstSecond, lastSecond);
    // Fixed edge cases before the random ones: both sides of the epoch, the first and last second
    // of 29 February 2000 (a leap year), 1 March 2100 (a century year without a leap day), and
    // both ends of the range.
    std::vector<long long> samples = {0, -1, 951782400, 951868799, 4107542400LL, firstSecond, lastSecond};
    while (samples.size() < 400)
        samples.push_back(seconds(random));

    QByteArray input;
    // One number per line, because the script converts its standard input line by line and prints
    // one result for each.
    for (long long s : samples)
        input += QByteArray::number(s) + '\n';
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral("import sys, datetime\n"
                                              "epoch = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)\n"
                                              "for line in sys.stdin:\n"
                                              "    t = epoch + datetime.timedelta(seconds=int(line))\n"
                                              "    print(t.replace(tzinfo=None).isoformat())\n")});
    ASSERT_TRUE(python.waitForStarted(10000)) << "cannot start /usr/bin/python3";
    python.write(input);
    // Closing the channel gives the script its end of input. Without it the loop over sys.stdin
    // would keep waiting and waitForFinished would run into its timeout.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QStringList expected =
        QString::fromLatin1(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The loop below pairs both lists by index, so a differing count has to end the test here,
    // before an access past the end.
    ASSERT_EQ(expected.size(), static_cast<qsizetype>(samples.size()));

    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        // Python prints whole seconds without a fraction or zone, so 42 picoseconds are given only
        // to the stamp and their text is appended to the expected line. This also shows that the
        // fraction does not disturb the date part, even before 1970.
        const QString text = TimeStamp(samples[i], 42).ToISO8601String(TimeStamp::UTC);
        EXPECT_EQ(text, expected[static_cast<qsizetype>(i)] + QStringLiteral(",000000000042Z")) << samples[i];
    }
}

TEST(TimeStamp, LocalTimeTextCarriesTheOffset)
{
    // POSIX zone strings: "XXX-1" is one hour ahead of UTC.
    const QByteArray saved = qgetenv("TZ");
    const auto restore = [&saved] { qputenv("TZ", saved); };
    qputenv("TZ", "XXX-1");
    // One instant is written under three zones. The stamp is built once, before the zone changes,
    // so the offset must be looked up when the text is written.
    TimeStamp stamp(utc(2021, 3, 4, 5, 6, 7));
    stamp.AddTimeSpan(PicoSeconds(250000000000LL));
    const QString plus = stamp.ToISO8601String(TimeStamp::LocalTime);
    // A plus sign in a POSIX zone string means behind UTC, so 05:06:07 becomes 02:36:07 with the
    // suffix -02:30.
    qputenv("TZ", "YYY+2:30");
    const QString minus = stamp.ToISO8601String(TimeStamp::LocalTime);
    // A zone with no offset is written with Z, not with +00:00.
    qputenv("TZ", "UTC0");
    const QString zero = stamp.ToISO8601String(TimeStamp::LocalTime);
    restore();
    EXPECT_EQ(plus, QStringLiteral("2021-03-04T06:06:07,25+01:00"));
    EXPECT_EQ(minus, QStringLiteral("2021-03-04T02:36:07,25-02:30"));
    EXPECT_EQ(zero, QStringLiteral("2021-03-04T05:06:07,25Z"));
    // Each text carries its own offset, so reading it back does not depend on the TZ value that is
    // in force by now.
    EXPECT_EQ(TimeStamp::FromISO8601String(plus), stamp);
    EXPECT_EQ(TimeStamp::FromISO8601String(minus), stamp);
}

TEST(TimeStamp, ConstructionFromDateTimeMovesMilliseconds)
{
    // The 250 ms must end up in the fraction as 250 * 10^9 picoseconds and leave a whole second
    // behind. If they stayed in the date-time too, they would count twice when the parts are
    // joined again.
    const TimeStamp stamp(utc(2021, 3, 4, 10, 0, 0, 250));
    EXPECT_EQ(stamp.GetSecondsSinceEpoch(), epochSeconds(2021, 3, 4, 10, 0, 0));
    EXPECT_EQ(stamp.GetSecondsFraction(), 250000000000ULL);
    EXPECT_NO_THROW(TimeStamp::VerifyDataIntegrity(stamp));
    EXPECT_EQ(stamp.GetAsQDateTimeWithMsPrecision(), utc(2021, 3, 4, 10, 0, 0, 250));
    EXPECT_EQ(stamp.toString(QStringLiteral("hh:mm:ss.zzz")), QStringLiteral("10:00:00.250"));
    EXPECT_EQ(stamp.toString(Qt::ISODateWithMs), QStringLiteral("2021-03-04T10:00:00.250Z"));

    TimeStamp fine(utc(2021, 3, 4, 10, 0, 0));
    // 1999999999 ps is just under 2 ms. The millisecond form cuts it off to 1 ms and does not
    // round up.
    fine.AddTimeSpan(PicoSeconds(1999999999));
    EXPECT_EQ(fine.GetAsQDateTimeWithMsPrecision(), utc(2021, 3, 4, 10, 0, 0, 1));

    const TimeStamp now = TimeStamp::Now();
    // The current time is expected in whole milliseconds, so its fraction is a multiple of 10^9
    // picoseconds.
    EXPECT_EQ(now.GetSecondsFraction() % 1000000000ULL, 0u);
    EXPECT_NO_THROW(TimeStamp::VerifyDataIntegrity(now));
}

TEST(TimeStamp, IntegrityCheckMessages)
{
    // The constructor from seconds and fraction accepts the value unchecked; only
    // VerifyDataIntegrity rejects it. 10^12 picoseconds is a full second and so the first value
    // out of range.
    EXPECT_EQ(verificationMessage([] { TimeStamp::VerifyDataIntegrity(TimeStamp(0, 1000000000000ULL)); }),
              QStringLiteral("fraction value invalid: 1000000000000"));
    EXPECT_EQ(verificationMessage([] { TimeStamp::VerifyDataIntegrity(TimeStamp(QDateTime())); }),
              QStringLiteral("fractional part of the second: "));
    EXPECT_EQ(verificationMessage([] { TimeStamp::VerifyDataIntegrity(TimeStamp(0, 999999999999ULL)); }), std::nullopt);
}

TEST(TimeStamp, AddingSpans)
{
    const long long at10 = epochSeconds(2021, 3, 4, 10, 0, 0);
    const struct
    {
        long long seconds;
        unsigned long long fraction;
        // Signed picoseconds. A negative span borrows from the seconds: 0.6 s - 1.5 s is -0.9 s,
        // held as one second less and a fraction of 0.1 s.
        long long span;
        long long expectedSeconds;
        // The rows at the limits check the carry beyond 64 bits. The largest unsigned fraction
        // plus 1 is 18446744073709551616, which would wrap to 0 in 64 bits; the expected result is
        // 18446744 s and 73709551616 ps. TimeSpan::Maximum() is 9223372 s and 36854775807 ps, so
        // adding it to a nearly full fraction exceeds the signed range in the same way.
        unsigned long long expectedFraction;
    } cases[] = {
        {0, 0, -1, -1, 999999999999ULL},
        {at10, 600000000000ULL, 1500000000000LL, at10 + 2, 100000000000ULL},
        {at10, 600000000000ULL, -1500000000000LL, at10 - 1, 100000000000ULL},
        {at10, 600000000000ULL, -600000000000LL, at10, 0},
        {at10, 600000000000ULL, -600000000001LL, at10 - 1, 999999999999ULL},
        {at10, 999999999999ULL, 1, at10 + 1, 0},
        {at10, 0, TimeSpan::Maximum().ToPicoSeconds(), at10 + 9223372, 36854775807ULL},
        {at10, 0, TimeSpan::Minimum().ToPicoSeconds(), at10 - 9223373, 963145224192ULL},
        {at10, 999999999999ULL, TimeSpan::Maximum().ToPicoSeconds(), at10 + 9223373, 36854775806ULL},
        // An unchecked fraction of a second or more is carried into the seconds.
        {at10, 2500000000000ULL, 0, at10 + 2, 500000000000ULL},
        {at10, std::numeric_limits<unsigned long long>::max(), 1, at10 + 18446744, 73709551616ULL},
    };
    for (const auto& c : cases)
    {
        TimeStamp stamp(c.seconds, c.fraction);
        stamp.AddTimeSpan(TimeSpan(c.span));
        EXPECT_EQ(stamp.GetSecondsSinceEpoch(), c.expectedSeconds) << c.span;
        EXPECT_EQ(stamp.GetSecondsFraction(), c.expectedFraction) << c.span;

        // A fresh start stamp for the other ways of adding: operator+, which works on a const
        // stamp, operator+= and the chrono duration overload. All must agree with AddTimeSpan.
        const TimeStamp start(c.seconds, c.fraction);
        EXPECT_EQ(start + TimeSpan(c.span), stamp);
        TimeStamp viaOperator(start);
        viaOperator += TimeSpan(c.span);
        EXPECT_EQ(viaOperator, stamp);
        TimeStamp viaChrono(start);
        viaChrono.AddTimeSpan(TimeStamp::PicoSecondDuration(c.span));
        EXPECT_EQ(viaChrono, stamp);
    }
}

TEST(TimeStamp, FailedAdditionLeavesTheStampUnchanged)
{
    // The last whole second that Qt's date-time holds.
    const long long lastQtSecond = std::numeric_limits<qint64>::max() / 1000;
    // Qt counts milliseconds in 64 bits, which ends at 9223372036854775807 ms. The last whole
    // second is therefore 9223372036854775, and already one second more would need
    // 9223372036854776000 ms.
    const struct
    {
        long long seconds;
        long long span;
    } cases[] = {
        {lastQtSecond, TimeSpan::Maximum().ToPicoSeconds()},
        {lastQtSecond, 1000000000000LL},
        {-lastQtSecond, TimeSpan::Minimum().ToPicoSeconds()},
    };
    for (const auto& c : cases)
    {
        TimeStamp stamp(QDateTime::fromSecsSinceEpoch(c.seconds, Qt::UTC));
        stamp.AddTimeSpan(PicoSeconds(7)); // a fraction that must survive
        const TimeStamp before = stamp;
        const auto message = verificationMessage([&] { stamp.AddTimeSpan(TimeSpan(c.span)); });
        // Must be an ASSERT, since the next line dereferences the optional.
        ASSERT_TRUE(message.has_value()) << c.seconds << " + " << c.span;
        EXPECT_TRUE(message->startsWith(QStringLiteral("fractional part of the second: ")));
        // The addition is all or nothing: neither the seconds nor the 7 ps may change if the new
        // date-time cannot be represented. A version that updated the fraction before checking the
        // seconds would fail here.
        EXPECT_EQ(stamp, before);
        EXPECT_EQ(stamp.GetSecondsSinceEpoch(), c.seconds);
        EXPECT_EQ(stamp.GetSecondsFraction(), 7u);

        EXPECT_THROW(stamp += TimeSpan(c.span), RTE::VerificationFailed);
        EXPECT_EQ(stamp, before);
    }
    // A stamp that is already broken cannot be added to, and stays as it was.
    TimeStamp invalid{QDateTime()};
    EXPECT_THROW(invalid.AddTimeSpan(PicoSeconds(1)), RTE::VerificationFailed);
    EXPECT_EQ(invalid.GetSecondsFraction(), 0u);
}

TEST(TimeStamp, SpanBetweenStamps)
{
    // One picosecond apart but on different sides of a second boundary, so the difference of the
    // seconds (+1) and of the fractions (-999999999999) must be combined.
    const TimeStamp a(1000, 999999999999ULL);
    const TimeStamp b(1001, 0);
    EXPECT_EQ(a.GetTimeSpanTo(b), PicoSeconds(1));
    EXPECT_EQ(b.GetTimeSpanTo(a), PicoSeconds(-1));
    EXPECT_EQ(b - a, PicoSeconds(1));
    EXPECT_EQ(a - b, PicoSeconds(-1));
    EXPECT_EQ(a.GetDurationTo(b).count(), 1);
    EXPECT_EQ(a.GetTimeSpanTo(a), TimeSpan());

    // Random pairs within the span range: the difference is exact and adds back.
    std::mt19937_64 random(99);
    // The upper end is lowered by more than the largest offset, so the second stamp stays within
    // year 9999.
    std::uniform_int_distribution<long long> seconds(firstSecond, lastSecond - 10000000);
    // A span holds at most about 9223372 s. With 9000000 s there is room for the fractions, and
    // the expected value below can be computed in plain 64-bit arithmetic.
    std::uniform_int_distribution<long long> offset(-9000000, 9000000);
    std::uniform_int_distribution<unsigned long long> fraction(0, 999999999999ULL);
    for (int i = 0; i < 500; ++i)
    {
        const long long s1 = seconds(random);
        const long long s2 = s1 + offset(random);
        const unsigned long long f1 = fraction(random), f2 = fraction(random);
        const TimeStamp from(s1, f1), to(s2, f2);
        const TimeSpan span = from.GetTimeSpanTo(to);
        EXPECT_EQ(span.ToPicoSeconds(),
                  (s2 - s1) * 1000000000000LL + static_cast<long long>(f2) - static_cast<long long>(f1));
        EXPECT_EQ(from + span, to);
        EXPECT_EQ(to - from, span);
    }
}

TEST(TimeStamp, SpanOverflow)
{
    const long long at = epochSeconds(2021, 3, 4, 0, 0, 0);
    const TimeStamp a(at, 0);
    // 200 days are 17280000 s, while a span ends at 9223372 s, a little under 107 days.
    const TimeStamp far(at + 200LL * 86400, 0);
    EXPECT_EQ(verificationMessage([&] { a.GetTimeSpanTo(far); }), QStringLiteral("time span overflow"));
    EXPECT_EQ(verificationMessage([&] { far.GetTimeSpanTo(a); }), QStringLiteral("time span overflow"));
    EXPECT_EQ(verificationMessage([&] { (void)(far - a); }), QStringLiteral("time span overflow"));

    // The largest span that fits, and one picosecond more.
    const TimeStamp edge = a + TimeSpan::Maximum();
    EXPECT_EQ(a.GetTimeSpanTo(edge), TimeSpan::Maximum());
    EXPECT_EQ(edge.GetTimeSpanTo(a), -TimeSpan::Maximum());
    const TimeStamp beyond = edge + PicoSeconds(1);
    EXPECT_EQ(verificationMessage([&] { a.GetTimeSpanTo(beyond); }), QStringLiteral("time span overflow"));
    // This backward distance is -9223372036854775808 ps, the value of TimeSpan::Minimum(), and yet
    // it counts as overflow. Differences are limited to the same magnitude in both directions, so
    // a difference that is returned can be negated.
    EXPECT_EQ(verificationMessage([&] { beyond.GetTimeSpanTo(a); }), QStringLiteral("time span overflow"));

    // Whole-second distances far beyond 64-bit picoseconds are caught too.
    const TimeStamp ancient(firstSecond, 0), future(lastSecond, 0);
    EXPECT_EQ(verificationMessage([&] { ancient.GetTimeSpanTo(future); }), QStringLiteral("time span overflow"));
}

TEST(TimeStamp, OrderingAndEquality)
{
    const TimeStamp early(100, 5), late(100, 6), later(101, 0);
    EXPECT_TRUE(early < late);
    EXPECT_FALSE(late < early);
    // HaveSameDateTime looks at the whole seconds only and ignores the fraction, unlike
    // operator==.
    EXPECT_TRUE(early.HaveSameDateTime(late));
    EXPECT_FALSE(early.HaveSameDateTime(later));
    EXPECT_TRUE(late < later);
    EXPECT_TRUE(later > early);
    EXPECT_TRUE(early <= early);
    EXPECT_TRUE(early >= early);
    EXPECT_TRUE(early <= late);
    EXPECT_FALSE(early >= late);
    EXPECT_TRUE(early != late);
    EXPECT_FALSE(early == late);

    // Equality compares instants, whatever the Qt::TimeSpec.
    const TimeStamp inUtc(utc(2021, 3, 4, 5, 6, 7));
    const TimeStamp inOffset(QDateTime(QDate(2021, 3, 4), QTime(6, 6, 7), Qt::OffsetFromUTC, 3600));
    EXPECT_EQ(inUtc, inOffset);
    // Neither stamp may sort before the other, or ordering would contradict equality. 06:06:07 at
    // one hour ahead is 05:06:07 UTC.
    EXPECT_FALSE(inUtc < inOffset);
    EXPECT_FALSE(inOffset < inUtc);
}
} // namespace
