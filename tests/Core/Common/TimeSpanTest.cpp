/*
 * Checks TimeSpan, a signed 64-bit count of picoseconds, in its arithmetic, conversions, text
 * forms and Qt registration. The tests pin down a different overflow rule for each way in: integer
 * operations and unit setters wrap around, floating factors throw, and FromString clamps to the
 * extremes. Conversions to whole numbers drop the fraction toward zero. Most tests run tables
 * whose rows lie at the edges of a rule, and ToString and FromString share one row type and are
 * finally tested against each other with random values.
 */
#include "Core/Common/TimeSpan.h"

#include "Core/Common/Exception.h"

#include "Utils/QtPrinters.h"

#include <QTextStream>
#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

using RTE::PicoSeconds;
using RTE::TimeSpan;

namespace
{
constexpr long long maxCount = std::numeric_limits<long long>::max();
constexpr long long minCount = std::numeric_limits<long long>::min();

// Uses the micro sign U+00B5. The Greek letter U+03BC looks alike but is an unknown unit to
// FromString.
const QString microSeconds = QString(QChar(0xB5)) + QLatin1Char('s');

TEST(TimeSpan, ExtremesAndUnitFactors)
{
    EXPECT_EQ(TimeSpan().ToPicoSeconds(), 0);
    EXPECT_EQ(TimeSpan::Maximum().ToPicoSeconds(), maxCount);
    EXPECT_EQ(TimeSpan::Minimum().ToPicoSeconds(), minCount);
    TimeSpan span;
    span.SetToMaximum();
    EXPECT_EQ(span, TimeSpan::Maximum());
    span.SetToMinimum();
    EXPECT_EQ(span, TimeSpan::Minimum());

    span.SetSeconds(3);
    EXPECT_EQ(span.ToPicoSeconds(), 3000000000000LL);
    // Setters replace the value instead of adding to it, so nothing of the 3 seconds remains here.
    span.SetMilliSeconds(-3);
    EXPECT_EQ(span.ToPicoSeconds(), -3000000000LL);
    span.SetMicroSeconds(3);
    EXPECT_EQ(span.ToPicoSeconds(), 3000000LL);
    span.SetNanoSeconds(3);
    EXPECT_EQ(span.ToPicoSeconds(), 3000LL);
    span.SetPicoSeconds(-3);
    EXPECT_EQ(span.ToPicoSeconds(), -3LL);
}

TEST(TimeSpan, ConversionsTruncateTowardZero)
{
    // Rounding down would turn -1500 ps into -2 ns; the expected value is -1. The positive and
    // negative rows mirror each other, and the extremes show that no conversion overflows.
    const struct
    {
        long long count;
        long long ns, us, ms, s;
    } cases[] = {
        {-1500, -1, 0, 0, 0},
        {1999999999999LL, 1999999999, 1999999, 1999, 1},
        {-1999999999999LL, -1999999999, -1999999, -1999, -1},
        {maxCount, 9223372036854775LL, 9223372036854LL, 9223372036LL, 9223372LL},
        {minCount, -9223372036854775LL, -9223372036854LL, -9223372036LL, -9223372LL},
    };
    for (const auto& c : cases)
    {
        const TimeSpan span(c.count);
        EXPECT_EQ(span.ToNanoSeconds(), c.ns) << c.count;
        EXPECT_EQ(span.ToMicroSeconds(), c.us) << c.count;
        EXPECT_EQ(span.ToMilliSeconds(), c.ms) << c.count;
        EXPECT_EQ(span.ToSeconds(), c.s) << c.count;
    }
    const TimeSpan span(-1500000000LL);
    // The double versions keep the fraction: the same span is -1.5 ms here, while ToMilliSeconds
    // would cut it to -1.
    EXPECT_DOUBLE_EQ(span.ToPicoSecondsAsDouble(), -1.5e9);
    EXPECT_DOUBLE_EQ(span.ToNanoSecondsAsDouble(), -1.5e6);
    EXPECT_DOUBLE_EQ(span.ToMicroSecondsAsDouble(), -1.5e3);
    EXPECT_DOUBLE_EQ(span.ToMilliSecondsAsDouble(), -1.5);
    EXPECT_DOUBLE_EQ(span.ToSecondsAsDouble(), -1.5e-3);
}

TEST(TimeSpan, WrapAroundIsDefined)
{
    EXPECT_EQ(TimeSpan::Maximum() + PicoSeconds(1), TimeSpan::Minimum());
    EXPECT_EQ(TimeSpan::Minimum() - PicoSeconds(1), TimeSpan::Maximum());
    TimeSpan span = TimeSpan::Maximum();
    span += PicoSeconds(2);
    // Maximum + 1 is Minimum, so adding 2 lands on Minimum + 1. Taking 3 away crosses the border
    // again and ends at Maximum - 1.
    EXPECT_EQ(span.ToPicoSeconds(), minCount + 1);
    span -= PicoSeconds(3);
    EXPECT_EQ(span.ToPicoSeconds(), maxCount - 1);
    // 2^63 does not fit into the signed count, so negating Minimum gives Minimum again. Abs
    // therefore returns a negative span for this one value.
    EXPECT_EQ(-TimeSpan::Minimum(), TimeSpan::Minimum());
    EXPECT_EQ(TimeSpan::Minimum().Abs(), TimeSpan::Minimum());
    EXPECT_EQ(PicoSeconds(-5).Abs(), PicoSeconds(5));
    EXPECT_EQ(TimeSpan::Maximum().Abs(), TimeSpan::Maximum());

    // The unit setters wrap too: 2^63 / 10^12 seconds do not fit.
    span.SetSeconds(9223373LL);
    // The product is above 2^63 but below 2^64, so it is exact as an unsigned number and can be
    // compared with the wrapped count bit for bit.
    EXPECT_EQ(static_cast<unsigned long long>(span.ToPicoSeconds()), 9223373ULL * 1000000000000ULL);
    span.SetNanoSeconds(minCount);
    EXPECT_EQ(span.ToPicoSeconds(), 0); // -2^63 * 1000 = -2^66 * 125, a multiple of 2^64
}

TEST(TimeSpan, ComparisonsAreSigned)
{
    EXPECT_LT(TimeSpan::Minimum(), PicoSeconds(0));
    EXPECT_LT(PicoSeconds(-1), PicoSeconds(1));
    EXPECT_LE(PicoSeconds(1), PicoSeconds(1));
    EXPECT_GT(TimeSpan::Maximum(), PicoSeconds(-1));
    EXPECT_GE(PicoSeconds(2), PicoSeconds(1));
    EXPECT_NE(PicoSeconds(2), PicoSeconds(1));
}

TEST(TimeSpan, RemainderAndRatio)
{
    // The remainder takes the sign of the left operand: -7 % 3 is -1 and 7 % -3 is 1. The row with
    // minCount and -1 matters because the built-in operator overflows there; the answer must be 0.
    // With minCount and maxCount, -2^63 is -(2^63 - 1) - 1, which leaves -1.
    const struct
    {
        long long a, b, remainder;
    } cases[] = {
        {-7, 3, -1},
        {7, -3, 1},
        {7, 3, 1},
        {6, 3, 0},
        {minCount, -1, 0},
        {minCount, maxCount, -1},
        {maxCount, minCount, maxCount},
    };
    for (const auto& c : cases)
        EXPECT_EQ((PicoSeconds(c.a) % PicoSeconds(c.b)).ToPicoSeconds(), c.remainder) << c.a << " % " << c.b;
    EXPECT_THROW(PicoSeconds(5) % PicoSeconds(0), RTE::InvalidArgumentError);

    // Dividing two spans gives a plain double ratio, not a span, so the fraction survives.
    EXPECT_DOUBLE_EQ(PicoSeconds(3) / PicoSeconds(2), 1.5);
    EXPECT_DOUBLE_EQ(PicoSeconds(-3) / PicoSeconds(12), -0.25);
}

TEST(TimeSpan, FloatingFactors)
{
    // 10 * 1.55 is 15.5 and is cut to 15; the negative case is cut to -15, not rounded down to
    // -16.
    EXPECT_EQ((PicoSeconds(10) * 1.55).ToPicoSeconds(), 15);
    EXPECT_EQ((PicoSeconds(-10) * 1.55).ToPicoSeconds(), -15);
    EXPECT_EQ((PicoSeconds(10) / 4.0).ToPicoSeconds(), 2);
    EXPECT_EQ((PicoSeconds(-10) / 4.0).ToPicoSeconds(), -2);
    // -2^63 is exact as a double, so the product is still in range. Maximum has no such exact
    // double and throws in the next test.
    EXPECT_EQ((TimeSpan::Minimum() * 1.0), TimeSpan::Minimum());
    TimeSpan span(1000);
    span *= 0.5;
    EXPECT_EQ(span.ToPicoSeconds(), 500);
}

TEST(TimeSpan, FloatingFactorsOutOfRangeThrowAndKeepValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_THROW(TimeSpan::Maximum() * 2.0, RTE::OutOfRangeError);
    EXPECT_THROW(TimeSpan::Maximum() * 1.0, RTE::OutOfRangeError); // 2^63 - 1 rounds up to 2^63
    EXPECT_THROW(TimeSpan::Minimum() * -1.0, RTE::OutOfRangeError);
    EXPECT_THROW(PicoSeconds(1) * nan, RTE::OutOfRangeError);
    EXPECT_THROW(PicoSeconds(1) * inf, RTE::OutOfRangeError);
    EXPECT_THROW(PicoSeconds(0) * inf, RTE::OutOfRangeError); // 0 * inf is NaN
    // A zero divisor of either sign is an invalid argument, whereas a NaN divisor counts as a
    // result out of range.
    EXPECT_THROW(PicoSeconds(1) / 0.0, RTE::InvalidArgumentError);
    EXPECT_THROW(PicoSeconds(0) / -0.0, RTE::InvalidArgumentError);
    EXPECT_THROW(PicoSeconds(1) / nan, RTE::OutOfRangeError);
    // Half of the maximum divided by 0.25 is about 2^64, twice what fits.
    EXPECT_THROW(PicoSeconds(maxCount / 2) / 0.25, RTE::OutOfRangeError);

    TimeSpan span(1000);
    // The result has to be checked before it is stored, so that a failed multiplication leaves the
    // old 1000 in place.
    EXPECT_THROW(span *= nan, RTE::OutOfRangeError);
    EXPECT_EQ(span.ToPicoSeconds(), 1000);
    EXPECT_THROW(span *= 1e300, RTE::OutOfRangeError);
    EXPECT_EQ(span.ToPicoSeconds(), 1000);
}

// One row for both directions. The FromString table does not use the precision and fills in 0.
struct TextCase
{
    long long count;
    int precision;
    QString text;
};

TEST(TimeSpan, ToStringTable)
{
    // The unit is chosen from the exact count, before the digits are rounded: 999999999 ps is
    // still below 1 ms, so it prints as 1000 microseconds. Precision counts significant digits,
    // and -1 gives six: the maximum is 106.752 days, or 107 with three. Singular is used only for
    // exactly one unit, so one picosecond more than a minute prints as "1 minutes". Trailing zeros
    // are dropped.
    const TextCase cases[] = {
        {0, -1, QStringLiteral("0 s")},
        {1, -1, QStringLiteral("1 ps")},
        {999, -1, QStringLiteral("999 ps")},
        {-999, -1, QStringLiteral("-999 ps")},
        {1000, -1, QStringLiteral("1 ns")},
        {250000, -1, QStringLiteral("250 ns")},
        {999999, -1, QStringLiteral("999.999 ns")},
        {1000000, -1, QStringLiteral("1 ") + microSeconds},
        {2500000, -1, QStringLiteral("2.5 ") + microSeconds},
        {999999999LL, -1, QStringLiteral("1000 ") + microSeconds},
        {1000000000LL, -1, QStringLiteral("1 ms")},
        {-1500000000LL, -1, QStringLiteral("-1.5 ms")},
        {999999999999LL, -1, QStringLiteral("1000 ms")},
        {1000000000000LL, -1, QStringLiteral("1 s")},
        {59999999999999LL, -1, QStringLiteral("60 s")},
        {60000000000000LL, -1, QStringLiteral("1 minute")},
        {-60000000000000LL, -1, QStringLiteral("-1 minute")},
        {60000000000001LL, -1, QStringLiteral("1 minutes")},
        {90000000000000LL, -1, QStringLiteral("1.5 minutes")},
        {3600000000000000LL, -1, QStringLiteral("1 hour")},
        {-7200000000000000LL, -1, QStringLiteral("-2 hours")},
        {86400000000000000LL, -1, QStringLiteral("1 day")},
        {129600000000000000LL, -1, QStringLiteral("1.5 days")},
        {maxCount, -1, QStringLiteral("106.752 days")},
        {minCount, -1, QStringLiteral("-106.752 days")},
        {maxCount, 3, QStringLiteral("107 days")},
        {1234567, 3, QStringLiteral("1.23 ") + microSeconds},
        {1234567, 10, QStringLiteral("1.234567 ") + microSeconds},
        {1500000000000LL, 1, QStringLiteral("2 s")},
        {1000000000000LL, 1, QStringLiteral("1 s")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeSpan(c.count).ToString(c.precision), c.text) << c.count << " precision " << c.precision;
    EXPECT_EQ(TimeSpan(1500).ToString(), QStringLiteral("1.5 ns"));
}

TEST(TimeSpan, FromStringTable)
{
    // A number that cannot be read, and NaN, give 0. Values beyond the range, infinities included,
    // clamp to the nearer extreme: 200 days is about 1.7e19 ps, more than the maximum of about
    // 9.2e18. Fractions of a picosecond are cut, so -2.9 ps becomes -2. Singular and plural unit
    // names are both accepted.
    const TextCase cases[] = {
        {90000000000000LL, 0, QStringLiteral("1.5 minutes")},
        {60000000000000LL, 0, QStringLiteral("1 minute")},
        {2000000, 0, QStringLiteral("2 ") + microSeconds},
        {0, 0, QStringLiteral("abc s")},
        {maxCount, 0, QStringLiteral("1e300 s")},
        {minCount, 0, QStringLiteral("-1e300 ms")},
        {86400000000000000LL, 0, QStringLiteral("1 day")},
        {-172800000000000000LL, 0, QStringLiteral("-2 days")},
        {3600000000000000LL, 0, QStringLiteral("1 hour")},
        {5400000000000000LL, 0, QStringLiteral("1.5 hours")},
        {1500000000LL, 0, QStringLiteral("1.5 ms")},
        {1500, 0, QStringLiteral("1.5 ns")},
        {-2, 0, QStringLiteral("-2.9 ps")},
        {42000000000000LL, 0, QStringLiteral("42 s")},
        {maxCount, 0, QStringLiteral("9223372.036854776 s")},
        {9000000000000000000LL, 0, QStringLiteral("9000000000000000 ns")},
        {maxCount, 0, QStringLiteral("9223372036854776 ns")},
        {minCount, 0, QStringLiteral("-9223372036854776 ns")},
        {maxCount, 0, QStringLiteral("1e19 ps")},
        {minCount, 0, QStringLiteral("-1e19 ps")},
        {maxCount, 0, QStringLiteral("inf ms")},
        {minCount, 0, QStringLiteral("-inf days")},
        {0, 0, QStringLiteral("nan s")},
        {0, 0, QStringLiteral("nan ps")},
        {maxCount, 0, QStringLiteral("200 days")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeSpan::FromString(c.text).ToPicoSeconds(), c.count) << c.text.toStdString();
}

TEST(TimeSpan, FromStringErrors)
{
    // Units must match exactly, including case. "5 " belongs here and not to the malformed texts,
    // because splitting at the space gives two parts, the second one empty.
    const QString unknown[] = {QStringLiteral("5 sec"), QStringLiteral("5 S"),       QStringLiteral("5 Days"),
                               QStringLiteral("5 us"),  QStringLiteral("5 \u03bcs"), QStringLiteral("5 ")};
    for (const QString& text : unknown)
    {
        try
        {
            TimeSpan::FromString(text);
            ADD_FAILURE() << "no exception for " << text.toStdString();
        }
        catch (const RTE::Exception& e)
        {
            // The catch clause would also accept derived classes, so typeid demands exactly
            // RTE::Exception.
            EXPECT_EQ(typeid(e), typeid(RTE::Exception)) << text.toStdString();
            EXPECT_EQ(e.message(),
                      QStringLiteral("Unknown unit - Don't know how to convert the given string '%1' into a TimeSpan.")
                          .arg(text));
        }
    }
    // Each of these does not split at single spaces into exactly two parts: "5" gives one, and "5
    // s" gives three because of the empty part between the spaces.
    const QString malformed[] = {
        QStringLiteral("5"), QStringLiteral(" 5 s"), QStringLiteral("5  s"), QStringLiteral("5 s "),
        QString(),           QStringLiteral("1 2 s")};
    for (const QString& text : malformed)
    {
        try
        {
            TimeSpan::FromString(text);
            ADD_FAILURE() << "no exception for '" << text.toStdString() << "'";
        }
        catch (const RTE::PostconditionFailed& e)
        {
            EXPECT_EQ(e.message(), QStringLiteral("Postcondition failed: parts.size() == 2"));
        }
    }
}

TEST(TimeSpan, TextRoundTripToWrittenPrecision)
{
    // The fixed seed makes each run use the same values, so a failure can be repeated.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 2000; ++i)
    {
        // Spread the magnitudes over every unit.
        const int bits = static_cast<int>(random() % 63);
        // The shift runs from 63 down to 1 as bits goes from 0 to 62. The result is at most 2^63 -
        // 1, so neither the cast nor the negation below can overflow.
        long long count = static_cast<long long>(random() >> (64 - bits - 1));
        if (random() & 1)
            count = -count;
        const TimeSpan span(count);
        for (int precision : {6, 17})
        {
            const QString text = span.ToString(precision);
            const TimeSpan back = TimeSpan::FromString(text);
            // The written digits, plus a few roundings of the unit conversions in doubles.
            const double tolerance =
                std::fabs(span.ToPicoSecondsAsDouble()) * (std::pow(10.0, 1 - precision) + 8 * 0x1p-53) + 1.0;
            // With precision 6 the relative part is about 1e-5, so 2500000 ps may be off by about
            // 26 ps. The final 1.0 of the tolerance covers the picosecond fraction that FromString
            // cuts off.
            EXPECT_LE(std::fabs(back.ToPicoSecondsAsDouble() - span.ToPicoSecondsAsDouble()), tolerance)
                << text.toStdString() << " from " << count;
        }
    }
}

TEST(TimeSpan, StreamOutput)
{
    // Zero is streamed in microseconds, although ToString gives "0 s" for it.
    const struct
    {
        long long count;
        const char* latin1;
    } cases[] = {
        {0, "0 \xb5s"},
        {2500000, "2.5 \xb5s"},
        {-7200000000000000LL, "-2 hours"},
        {999, "999 ps"},
    };
    for (const auto& c : cases)
    {
        std::ostringstream out;
        out << TimeSpan(c.count);
        // The standard stream receives the micro sign as the single Latin-1 byte 0xB5, not as
        // UTF-8.
        EXPECT_EQ(out.str(), c.latin1);

        QString text;
        QTextStream qout(&text);
        qout << TimeSpan(c.count);
        qout.flush();
        EXPECT_EQ(text, QString::fromLatin1(c.latin1));
    }
}

TEST(TimeSpan, RegisteredMetaType)
{
    // Lookup by name works only for a registered type, and the name must include the namespace.
    const QMetaType type = QMetaType::fromName("RTE::TimeSpan");
    ASSERT_TRUE(type.isValid());
    EXPECT_EQ(type, QMetaType::fromType<TimeSpan>());
    const QVariant a = QVariant::fromValue(PicoSeconds(-5));
    const QVariant b = QVariant::fromValue(PicoSeconds(7));
    EXPECT_EQ(a, QVariant::fromValue(PicoSeconds(-5)));
    EXPECT_NE(a, b);
    // Ordering through QVariant depends on the comparison operators of the stored type; without
    // them the result would be unordered.
    EXPECT_EQ(QVariant::compare(a, b), QPartialOrdering::Less);
    // A variant made from the type alone holds a default-constructed value, which is the zero
    // span.
    QVariant made(type);
    EXPECT_EQ(made.value<TimeSpan>(), TimeSpan());
}
} // namespace
