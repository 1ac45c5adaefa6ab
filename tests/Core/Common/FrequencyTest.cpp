/*
 * Checks the value types Frequency, Rpm and Percentage, mostly through tables of inputs and exact
 * results. A frequency is examined through its period in whole picoseconds, which is 1e12 divided
 * by the hertz value. Both ends of that range have a meaning: period 0 is an infinite frequency,
 * and very long periods are the zero frequency. Input that is negative, not a number or out of
 * range is mapped to one of these ends, while conversions that would divide by a zero period
 * throw.
 */
#include "Core/Common/Frequency.h"

#include "Core/Common/Exception.h"

#include "Utils/QtPrinters.h"

#include <QTextStream>
#include <QVariant>

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

using RTE::Frequency;
using RTE::Percentage;
using RTE::Rpm;
using RTE::TimeSpan;

namespace
{
// The period that Zero() carries, the largest unsigned 64-bit value. Results that do not fit 64
// bits are expected to become this one too.
constexpr unsigned long long zeroPeriod = std::numeric_limits<unsigned long long>::max();
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Each period falls into one of three classes: 0 is infinite, 1 up to 2^63 - 2 is valid, and from
// 2^63 - 1 upwards it is the zero frequency. The rows sit on both sides of these borders.
TEST(Frequency, PeriodRanges)
{
    const struct
    {
        unsigned long long period;
        bool infinite, valid, zero;
    } cases[] = {
        {0, true, false, false},
        {1, false, true, false},
        {9223372036854775806ULL, false, true, false},
        {9223372036854775807ULL, false, false, true},
        {9223372036854775808ULL, false, false, true},
        {zeroPeriod, false, false, true},
    };
    for (const auto& c : cases)
    {
        Frequency f;
        f.SetPeriodPicoSec(c.period);
        EXPECT_EQ(f.isInfinite(), c.infinite) << c.period;
        EXPECT_EQ(f.isValid(), c.valid) << c.period;
        EXPECT_EQ(f.IsZeroFrequency(), c.zero) << c.period;
        // Time spans are signed, so periods above 2^63 - 1 turn negative: the period of Zero()
        // comes back as -1.
        EXPECT_EQ(f.ToPeriod().ToPicoSeconds(), static_cast<long long>(c.period));
    }
    EXPECT_TRUE(Frequency().isInfinite());
    EXPECT_EQ(Frequency::Zero().GetPeriodPicoSec(), zeroPeriod);
    EXPECT_EQ(Frequency::Maximum().GetPeriodPicoSec(), 1u);
    Frequency f = Frequency::Maximum();
    f.SetZeroFrequency();
    EXPECT_EQ(f, Frequency::Zero());
    // The reverse direction: a negative span lands in the upper half of the unsigned range and so
    // means zero frequency.
    EXPECT_TRUE(Frequency(TimeSpan(-5)).IsZeroFrequency());
    EXPECT_EQ(Frequency::FromPeriod(TimeSpan(20000000000LL)).GetPeriodPicoSec(), 20000000000ULL);
}

TEST(Frequency, FromFloatingValues)
{
    // Worked rows: 50 Hz gives 1e12 / 50 = 20000000000 ps, and 3 Hz is cut to 333333333333, not
    // rounded. 2e12 Hz would need half a picosecond, which becomes 0 and thus infinite. For 1200
    // rpm there are 20 revolutions per second; a cycle of 720 degrees takes two of them, giving 10
    // Hz, while one of 360 degrees gives 20 Hz.
    const struct
    {
        const char* label;
        Frequency frequency;
        unsigned long long period;
    } cases[] = {
        {"50 Hz", Frequency::FromHertz(50), 20000000000ULL},
        {"3 Hz truncates", Frequency::FromHertz(3), 333333333333ULL},
        {"0 Hz", Frequency::FromHertz(0), zeroPeriod},
        {"Hertz()", RTE::Hertz(1000), 1000000000ULL},
        {"kiloHertz()", RTE::kiloHertz(2.5), 400000000ULL},
        {"kiloHertz(0)", RTE::kiloHertz(0), zeroPeriod},
        {"mHz", Frequency::FromMilliHertz(500), 2000000000000ULL},
        {"0 mHz", Frequency::FromMilliHertz(0), zeroPeriod},
        {"above 1 THz", Frequency::FromHertz(2e12), 0},
        {"infinite Hz", Frequency::FromHertz(inf), 0},
        // Periods that do not fit 64 bits, negative and NaN frequencies: the zero frequency.
        {"1e-8 Hz", Frequency::FromHertz(1e-8), zeroPeriod},
        {"negative Hz", Frequency::FromHertz(-50), zeroPeriod},
        {"NaN Hz", Frequency::FromHertz(nan), zeroPeriod},
        {"negative mHz", Frequency::FromMilliHertz(-1), zeroPeriod},
        {"rpm 1200/720", Frequency::FromRPM(1200, 720), 100000000000ULL},
        {"rpm 1200/360", Frequency::FromRPM(1200, 360), 50000000000ULL},
        {"rpm 0", Frequency::FromRPM(0, 720), zeroPeriod},
        {"rpm negative", Frequency::FromRPM(-1200, 720), zeroPeriod},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.frequency.GetPeriodPicoSec(), c.period) << c.label;
}

TEST(Frequency, ConversionsAndZeroPeriod)
{
    const Frequency fifty = Frequency::FromHertz(50);
    EXPECT_DOUBLE_EQ(fifty.ToHertz(), 50.0);
    EXPECT_DOUBLE_EQ(fifty.ToKiloHertz(), 0.05);
    EXPECT_EQ(fifty.ToMilliHertz(), 50000u);
    // The shortest period of 1 ps is 1e12 Hz, or 1e15 mHz, which still fits the integer result.
    EXPECT_EQ(Frequency::Maximum().ToMilliHertz(), 1000000000000000ULL);
    EXPECT_DOUBLE_EQ(Frequency::Zero().ToHertz(), 0.0);
    EXPECT_DOUBLE_EQ(Frequency::Zero().ToKiloHertz(), 0.0);
    EXPECT_EQ(Frequency::Zero().ToMilliHertz(), 0u);

    const Frequency engine = Frequency::FromRPM(1200, 720);
    EXPECT_DOUBLE_EQ(engine.ToHertz(), 10.0);
    // The cycle angle must match the one used to build the value: 10 Hz at two revolutions per
    // cycle is 1200 rpm, but at one revolution only 600.
    EXPECT_DOUBLE_EQ(engine.ToRPM(720), 1200.0);
    EXPECT_DOUBLE_EQ(engine.ToRPM(360), 600.0);

    const QString message = QStringLiteral("Division by zero when trying to calculate a frequency from a zero period.");
    // A default-constructed frequency has period 0. It can be stored and compared, but not
    // converted or used on either side of a division.
    const Frequency infinite;
    // The last call needs its braces: with parentheses the statement would declare a new variable
    // named infinite instead of converting the existing one.
    const std::function<void()> calls[] = {
        [&] { infinite.ToHertz(); },  [&] { infinite.ToKiloHertz(); },   [&] { infinite.ToMilliHertz(); },
        [&] { infinite.ToRPM(720); }, [&] { (void)(infinite / fifty); }, [&] { (void)(fifty / infinite); },
        [&] { Rpm{infinite}; },
    };
    for (const auto& call : calls)
    {
        try
        {
            call();
            ADD_FAILURE() << "no exception";
        }
        catch (const RTE::Exception& e)
        {
            // The handler would also catch derived types, so the exact type is compared
            // separately.
            EXPECT_EQ(typeid(e), typeid(RTE::Exception));
            EXPECT_EQ(e.message(), message);
        }
    }
}

// A cycle must span at least 360 degrees. This holds in both directions, and 359 tests the border.
TEST(Frequency, CyclesShorterThanOneRevolutionAreRefused)
{
    EXPECT_THROW(Frequency::FromRPM(1200, 180), RTE::InvalidArgumentError);
    EXPECT_THROW(Frequency::FromRPM(1200, 0), RTE::InvalidArgumentError);
    EXPECT_THROW(Frequency::FromRPM(1200, -720), RTE::InvalidArgumentError);
    EXPECT_THROW(Frequency::FromHertz(10).ToRPM(359), RTE::InvalidArgumentError);
}

// Comparison runs opposite to the stored period: 50 Hz has the shorter period but is the greater
// value. Zero() is the lowest, and the default, infinite frequency lies above 1e9 Hz.
TEST(Frequency, OrderingFollowsTheFrequency)
{
    EXPECT_TRUE(Frequency::FromHertz(50) > Frequency::FromHertz(10));
    EXPECT_TRUE(Frequency::FromHertz(10) < Frequency::FromHertz(50));
    EXPECT_TRUE(Frequency::Zero() < Frequency::FromHertz(0.001));
    EXPECT_TRUE(Frequency::FromHertz(1e9) < Frequency());
    EXPECT_TRUE(Frequency::FromHertz(50) <= Frequency::FromHertz(50));
    EXPECT_TRUE(Frequency::FromHertz(50) >= Frequency::FromHertz(50));
    EXPECT_FALSE(Frequency::FromHertz(50) >= Frequency::FromHertz(51));
    EXPECT_TRUE(Frequency::FromHertz(50) == RTE::Hertz(50));
    EXPECT_TRUE(Frequency::FromHertz(50) != RTE::Hertz(51));

    // The tolerance is in picoseconds of period. A change of 2e-9 in 20000000000 ps is about 40 ps
    // and within 100; the next line differs by about 400000 ps.
    EXPECT_TRUE(Frequency::FromHertz(50).IsCloseTo(Frequency::FromHertz(50.0000001), 100));
    EXPECT_FALSE(Frequency::FromHertz(50).IsCloseTo(Frequency::FromHertz(50.001), 100));
    // The widest possible distance, from period 0 to the maximum. The limit itself is included,
    // and one less is too little.
    EXPECT_TRUE(Frequency().IsCloseTo(Frequency::Zero(), zeroPeriod));
    EXPECT_FALSE(Frequency::Zero().IsCloseTo(Frequency(), zeroPeriod - 1));
}

// Multiplying the frequency divides the period, and dividing multiplies it. Negative and NaN
// operands follow the operation: as a factor they give the zero frequency, as a divisor the
// infinite one. 50 Hz * 1e-9 would need 2e19 ps, more than 64 bits hold, and so becomes zero.
TEST(Frequency, ScalingByFactors)
{
    const Frequency fifty = Frequency::FromHertz(50);
    const struct
    {
        const char* label;
        Frequency result;
        unsigned long long period;
    } cases[] = {
        {"*2", fifty * 2, 10000000000ULL},
        {"*0", fifty * 0, zeroPeriod},
        {"*-1", fifty * -1, zeroPeriod},
        {"*NaN", fifty * nan, zeroPeriod},
        {"*inf", fifty * inf, 0},
        {"*1e-9 too long", fifty * 1e-9, zeroPeriod},
        {"zero*1 stays zero", Frequency::Zero() * 1, zeroPeriod},
        {"/2", fifty / 2, 40000000000ULL},
        {"/0", fifty / 0, 0},
        {"/-3", fifty / -3, 0},
        {"/NaN", fifty / nan, 0},
        {"/1e10 too long", fifty / 1e10, zeroPeriod},
        {"/inf", fifty / inf, zeroPeriod},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result.GetPeriodPicoSec(), c.period) << c.label;

    Frequency f = fifty;
    f *= 4;
    EXPECT_DOUBLE_EQ(f.ToHertz(), 200.0);
    f /= 8;
    EXPECT_DOUBLE_EQ(f.ToHertz(), 25.0);
    // Dividing two frequencies yields a plain ratio, not a frequency.
    EXPECT_DOUBLE_EQ(Frequency::FromHertz(100) / Frequency::FromHertz(40), 2.5);
}

// Precision -1 writes up to six significant digits without trailing zeros, so 123456789 Hz becomes
// 123.457 MHz; 0 and above fix the number of decimals. 1000 Hz already switches to kHz. MHz is the
// largest unit, hence 1e+06 MHz for the maximum, and values below 1 Hz stay in Hz.
TEST(Frequency, TextTable)
{
    Frequency slow;
    slow.SetPeriodPicoSec(3000000000000ULL);
    const struct
    {
        Frequency frequency;
        int precision;
        const char* text;
    } cases[] = {
        {Frequency::FromHertz(50), -1, "50 Hz"},
        {Frequency::FromHertz(50), 2, "50.00 Hz"},
        {Frequency::FromHertz(50), 0, "50 Hz"},
        {Frequency::FromHertz(1500), -1, "1.5 kHz"},
        {Frequency::FromHertz(1500), 3, "1.500 kHz"},
        {Frequency::FromHertz(999), -1, "999 Hz"},
        {Frequency::FromHertz(1000), -1, "1 kHz"},
        {Frequency::FromHertz(2e6), -1, "2 MHz"},
        {Frequency::FromHertz(123456789), -1, "123.457 MHz"},
        {Frequency::Maximum(), -1, "1e+06 MHz"},
        {slow, -1, "0.333333 Hz"},
        {slow, 1, "0.3 Hz"},
        {Frequency::Zero(), -1, "0 Hz"},
        {Frequency::Zero(), 2, "0.00 Hz"},
        {Frequency(), -1, "invalid frequency, zero period"},
        {Frequency(), 2, "invalid frequency, zero period"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.frequency.ToString(c.precision), QString::fromLatin1(c.text)) << c.text;

    std::ostringstream out;
    out << Frequency::FromHertz(1500);
    EXPECT_EQ(out.str(), "1.5 kHz");
    QString text;
    QTextStream qout(&text);
    qout << Frequency::FromHertz(2e6);
    // QTextStream buffers its output, so the string is complete only after the flush.
    qout.flush();
    EXPECT_EQ(text, QStringLiteral("2 MHz"));
}

// Units are matched without regard to case. Hence 3 mHz reads as megahertz, the same as 3 MHz:
// 1e12 / 3e6, cut to 333333 ps.
TEST(Frequency, Parser)
{
    const struct
    {
        const char* text;
        unsigned long long period;
    } cases[] = {
        {"2.5 kHz", 400000000ULL}, {"2.5 khz", 400000000ULL}, {"50 Hz", 20000000000ULL},
        {"50 HZ", 20000000000ULL}, {"3 mHz", 333333ULL},      {"3 MHz", 333333ULL},
        {"0 Hz", zeroPeriod},      {"-5 Hz", zeroPeriod},     {"1e-9 Hz", zeroPeriod},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Frequency::FromString(QString::fromLatin1(c.text)).GetPeriodPicoSec(), c.period) << c.text;

    // Every text that ToString writes reads back to a close period.
    for (double hz : {0.5, 50.0, 1234.5, 2e6, 7.77e7})
    {
        const Frequency f = Frequency::FromHertz(hz);
        // Six significant digits lose a few parts per million, which the allowance of 1 in 100000
        // covers. The extra 1 is needed for short periods: at 7.77e7 Hz the period is 12870 ps,
        // and 12870 / 100000 is 0 in integers.
        EXPECT_TRUE(Frequency::FromString(f.ToString(-1)).IsCloseTo(f, f.GetPeriodPicoSec() / 100000 + 1)) << hz;
    }

    try
    {
        Frequency::FromString(QStringLiteral("x Hz"));
        ADD_FAILURE() << "no exception";
    }
    catch (const RTE::VerificationFailed& e)
    {
        // Only the number part is quoted here, whereas an unknown unit quotes the whole text.
        EXPECT_EQ(e.message(), QStringLiteral("Cannot convert x into a frequency!"));
    }
    // The text of 5 and a space has an empty unit, so it fails as an unknown unit and not as a
    // malformed text.
    for (const char* text : {"5 rpm", "5 GHz", "5 "})
    {
        try
        {
            Frequency::FromString(QString::fromLatin1(text));
            ADD_FAILURE() << "no exception for " << text;
        }
        catch (const RTE::Exception& e)
        {
            EXPECT_EQ(typeid(e), typeid(RTE::Exception));
            EXPECT_EQ(e.message(),
                      QStringLiteral("Unknown unit - Don't know how to convert the given string '%1' into a frequency.")
                          .arg(QString::fromLatin1(text)));
        }
    }
    // Texts that are not two parts around one single space are refused with a different exception,
    // before number or unit matter.
    for (const char* text : {"5", "5  Hz", " 5 Hz", ""})
        EXPECT_THROW(Frequency::FromString(QString::fromLatin1(text)), RTE::PostconditionFailed) << text;
}

TEST(Rpm, ValuesAndConversions)
{
    EXPECT_DOUBLE_EQ(Rpm(1500).get(), 1500.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(Rpm(0)), 0.0);
    try
    {
        Rpm(-1);
        ADD_FAILURE() << "no exception";
    }
    catch (const RTE::InvalidArgumentError& e)
    {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid RPM value"));
    }
    Rpm speed(1200);
    // A refused assignment must leave the old value in place, as the next line checks.
    EXPECT_THROW(speed = -0.5, RTE::InvalidArgumentError);
    EXPECT_DOUBLE_EQ(speed.get(), 1200.0);
    speed = 900;
    EXPECT_DOUBLE_EQ(speed.get(), 900.0);
    // NaN is accepted, unlike a negative value.
    EXPECT_NO_THROW(Rpm{nan});

    EXPECT_EQ(Rpm(0).toFrequency(), Frequency::Zero());
    // Converts implicitly, with one cycle per revolution: 1500 / 60 = 25 Hz.
    const Frequency asFrequency = Rpm(1500);
    EXPECT_EQ(asFrequency, Frequency::FromHertz(25));
    const Rpm fromFrequency(Frequency::FromHertz(25));
    EXPECT_EQ(fromFrequency, Rpm(1500));
    EXPECT_NE(fromFrequency, Rpm(1501));
    EXPECT_EQ(Rpm(Frequency::Zero()), Rpm(0));

    std::ostringstream out;
    out << fromFrequency << '|' << Rpm(12.5);
    EXPECT_EQ(out.str(), "1500 RPM|12.5 RPM");
}

// Values are forced into 0 to 100 and not refused. NaN becomes 0, and assignment follows the same
// rule as construction.
TEST(Percentage, Clamping)
{
    const struct
    {
        double in, out;
    } cases[] = {{150, 100}, {-5, 0}, {42.5, 42.5}, {0, 0}, {100, 100}, {inf, 100}, {-inf, 0}, {nan, 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(Percentage(c.in).get(), c.out) << c.in;
        Percentage p(50);
        p = c.in;
        EXPECT_EQ(static_cast<double>(p), c.out) << c.in;
    }
    EXPECT_EQ(Percentage(150), Percentage(100));
    EXPECT_NE(Percentage(1), Percentage(2));
}

// Lookup by name works only for types that have been registered with Qt's meta-type system.
TEST(Frequency, RegisteredMetaTypes)
{
    for (const char* name : {"RTE::Frequency", "RTE::Rpm", "RTE::Percentage"})
        EXPECT_TRUE(QMetaType::fromName(name).isValid()) << name;
    EXPECT_EQ(QMetaType::fromName("RTE::Frequency"), QMetaType::fromType<Frequency>());
    // QVariant compares custom types through their own operator==, so equal values in separate
    // variants must match.
    EXPECT_EQ(QVariant::fromValue(Frequency::FromHertz(5)), QVariant::fromValue(RTE::Hertz(5)));
    EXPECT_NE(QVariant::fromValue(Frequency::FromHertz(5)), QVariant::fromValue(RTE::Hertz(6)));
    EXPECT_EQ(QVariant::fromValue(Percentage(30)).value<Percentage>(), Percentage(30));
}
} // namespace
