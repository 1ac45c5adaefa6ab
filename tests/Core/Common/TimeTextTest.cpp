// Time texts: the writer and reader of clock and unit texts, the choice of a time unit,
// duration texts and date-time reading. Every case runs under the C locale and under a
// locale with a decimal comma (German), with TZ=UTC: the texts must not change.

#include "Core/Common/Exception.h"
#include "Core/Common/TimeFormatter.h"
#include "Core/Common/TimeToStringConverter.h"

#include "support/DecimalCommaLocale.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace
{
using Common::TimeFormatter;
using RTE::DefaultStringToTimeConverter;
using RTE::DefaultTimeToStringConverter;
using TestSupport::DecimalCommaLocale;

// Built from the code point of the micro sign, so the expected text does not depend on the
// encoding of the source.
const QString micro = QString(QChar(0xB5)) + QLatin1Char('s');
// Serves both as an input value and, in the reader's table, as the mark for text that cannot be
// read.
const double nan = std::numeric_limits<double>::quiet_NaN();

// The parameter selects the locale: false keeps the C locale, true switches to one with a decimal
// comma. The converters are members and so exist before SetUp switches the locale; the locale in
// force at the time of a call must not influence their texts.
class TimeText : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (GetParam())
        {
            m_locale = std::make_unique<DecimalCommaLocale>();
            // A skip in SetUp also keeps the test body from running, so a machine without such a
            // locale reports skipped tests and not failures.
            if (!m_locale->active())
                GTEST_SKIP() << "no locale with a decimal comma on this machine";
        }
    }

    // Stays empty in the C run. GoogleTest creates a new fixture for each test, so the object
    // lives until the end of that one test.
    std::unique_ptr<DecimalCommaLocale> m_locale;
    const DefaultTimeToStringConverter writer{};
    const DefaultStringToTimeConverter reader{};
    const TimeFormatter formatter{};
};

INSTANTIATE_TEST_SUITE_P(Locales, TimeText, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "DecimalComma" : "C"; });

TEST_P(TimeText, WriterTexts)
{
    using Write = QString (DefaultTimeToStringConverter::*)(double, bool) const;
    struct Case
    {
        // A member pointer lets one table cover all the writer's methods, which share this
        // signature.
        Write write;
        // Counted in the unit of the method called. 1.0348611 h is 3725.49996 s, which rounds to
        // 3725.500 s and gives 1:02:05.500. The leading field has no upper limit: 26.25 h stays
        // 26:15 and 125.5 min stays 125:30.
        double value;
        // The sign is passed apart from the magnitude, which is what makes the text "-0:00:00.000
        // h" possible.
        bool negative;
        QString expected;
    };
    const Case cases[] = {
        {&DefaultTimeToStringConverter::toHour, 1.0348611, false, QStringLiteral("1:02:05.500 h")},
        {&DefaultTimeToStringConverter::toHour, 1.034722, false, QStringLiteral("1:02:04.999 h")},
        {&DefaultTimeToStringConverter::toHour, 0.0, true, QStringLiteral("-0:00:00.000 h")},
        {&DefaultTimeToStringConverter::toHour, 5.0, false, QStringLiteral("5:00:00.000 h")},
        {&DefaultTimeToStringConverter::toHour, 26.25, false, QStringLiteral("26:15:00.000 h")},
        // Fractional hours close below a whole hour round up into the next hour, never to
        // a field of 60.
        {&DefaultTimeToStringConverter::toHour, 0.99999999, false, QStringLiteral("1:00:00.000 h")},
        {&DefaultTimeToStringConverter::toHour, 1.0 - 1.0 / 3600.0 - 1e-9, false, QStringLiteral("0:59:59.000 h")},
        {&DefaultTimeToStringConverter::toMinute, 2.0916667, false, QStringLiteral("2:05.500 min")},
        {&DefaultTimeToStringConverter::toMinute, 2.091666, false, QStringLiteral("2:05.500 min")},
        {&DefaultTimeToStringConverter::toMinute, 125.5, true, QStringLiteral("-125:30.000 min")},
        {&DefaultTimeToStringConverter::toMinute, 59.99999999, false, QStringLiteral("60:00.000 min")},
        {&DefaultTimeToStringConverter::toSecond, 1.5, true, QStringLiteral("-1.500 s")},
        {&DefaultTimeToStringConverter::toSecond, 1234.56789, false, QStringLiteral("1234.568 s")},
        {&DefaultTimeToStringConverter::toMillisecond, 1.5, false, QStringLiteral("1.500 ms")},
        {&DefaultTimeToStringConverter::toMicrosecond, 2.25, false, QStringLiteral("2.250 ") + micro},
        {&DefaultTimeToStringConverter::toNanosecond, 1.5, false, QStringLiteral("1.500 ns")},
        {&DefaultTimeToStringConverter::toPicosecond, 1.5, false, QStringLiteral("1.500 ps")},
    };
    for (const Case& c : cases)
        EXPECT_EQ((writer.*c.write)(c.value, c.negative), c.expected) << c.value;
}

// Every clock text the writer makes is read back to its value within half a millisecond.
TEST_P(TimeText, ClockTextsReadBack)
{
    // The values sit on or near the points where rounding to milliseconds carries into the next
    // field, such as 59.9995 and 3599.9996 s, next to plain ones.
    for (double seconds : {0.0, 0.0004, 0.0005, 59.9995, 59.9999, 3599.9996, 3599.99999, 3600.0, 3725.5, 7199.9995,
                           86399.9999, 123456.789})
    {
        const QString hourText = writer.toHour(seconds / 3600.0, false);
        const QString minuteText = writer.toMinute(seconds / 60.0, false);
        // Rounding must happen before the value is split into fields. If 59.9999 s were split
        // first, the seconds would round to 60.000 on their own and the text would hold ":60".
        EXPECT_FALSE(hourText.contains(QLatin1String(":60"))) << hourText.toStdString();
        EXPECT_FALSE(minuteText.contains(QLatin1String(":60"))) << minuteText.toStdString();
        // Three decimals allow an error of half a millisecond; the extra 1e-9 absorbs the
        // floating-point error of the division and the way back.
        EXPECT_NEAR(reader.toSeconds(hourText), seconds, 0.0005 + 1e-9) << hourText.toStdString();
        EXPECT_NEAR(reader.toSeconds(minuteText), seconds, 0.0005 + 1e-9) << minuteText.toStdString();
        EXPECT_NEAR(reader.toSeconds(QLatin1Char('-') + hourText), -seconds, 0.0005 + 1e-9) << hourText.toStdString();
    }
}

TEST_P(TimeText, ReaderTexts)
{
    // Fields are counted from the right: "-0:30" is 30 seconds and ":05" has an empty minute
    // field. "1:02:05.5" is 3600 + 120 + 5.5 = 3725.5 s, with or without the unit. A plain number
    // needs a unit, and "s" alone reads as 0. Units are matched by case, leading spaces are
    // refused, and a decimal comma is refused even under the locale that uses one.
    struct Case
    {
        QString text;
        double seconds; // NaN: not readable
    };
    const Case cases[] = {
        {QStringLiteral("1:02:05.5 h"), 3725.5},
        {QStringLiteral("1:02:05.5"), 3725.5},
        {QStringLiteral("+1:02:05"), 3725.0},
        {QStringLiteral("-0:30"), -30.0},
        {QStringLiteral(":05"), 5.0},
        {QStringLiteral("2:05.500 min"), 125.5},
        {QStringLiteral("1.5 ms"), 0.0015},
        {QStringLiteral("2 us"), 0.000002},
        {QStringLiteral("2 ") + micro, 0.000002},
        {QStringLiteral("-3 ns"), -3e-9},
        {QStringLiteral("2 min"), 120.0},
        {QStringLiteral("1.5h"), 5400.0},
        {QStringLiteral(".5 s"), 0.5},
        {QStringLiteral("s"), 0.0},
        {QStringLiteral("5"), nan},
        {QStringLiteral("5 sec"), nan},
        {QStringLiteral("5 S"), nan},
        {QStringLiteral(" 5 s"), nan},
        {QStringLiteral("1:60"), nan},
        {QStringLiteral("1:02:60"), nan},
        {QStringLiteral("1,5 s"), nan},
        {QStringLiteral("5 m"), nan},
        {QStringLiteral("5 Hz"), nan},
        {QString(), nan},
    };
    for (const Case& c : cases)
    {
        const double seconds = reader.toSeconds(c.text);
        // NaN is unequal to itself, so an unreadable text needs its own check and cannot go
        // through EXPECT_NEAR.
        if (std::isnan(c.seconds))
            EXPECT_TRUE(std::isnan(seconds)) << c.text.toStdString() << " read as " << seconds;
        else
            EXPECT_NEAR(seconds, c.seconds, std::fabs(c.seconds) * 1e-12) << c.text.toStdString();
        // canConvert must agree with toSeconds for each text: true exactly when the result is a
        // number.
        EXPECT_EQ(reader.canConvert(c.text), !std::isnan(c.seconds)) << c.text.toStdString();
    }
}

TEST_P(TimeText, ZeroTexts)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("h"), QStringLiteral("0:00:00.000 h")},
        {QStringLiteral("min"), QStringLiteral("0:00.000 min")},
        {QStringLiteral("s"), QStringLiteral("0.000 s")},
        {QStringLiteral("ms"), QStringLiteral("0.000 ms")},
        {micro, QStringLiteral("0.000 ") + micro},
        {QStringLiteral("ns"), QStringLiteral("0.000 ns")},
        {QStringLiteral("ps"), QStringLiteral("0.000 ps")},
    };
    for (const auto& [unit, expected] : cases)
    {
        EXPECT_EQ(writer.convertZero(unit), expected);
        // Zero must be read back exactly, so no tolerance is given.
        EXPECT_EQ(reader.toSeconds(expected), 0.0) << expected.toStdString();
    }
    // "us" is refused here although the reader accepts it as input; for writing, the unit has to
    // be spelled with the micro sign.
    for (const QString& unit : {QStringLiteral("Hz"), QStringLiteral("m"), QStringLiteral("us"), QString()})
    {
        // A try block is used in place of EXPECT_THROW because the fields of the exception are
        // checked too.
        try
        {
            writer.convertZero(unit);
            // Reached only if convertZero returned normally, so a unit accepted by mistake is
            // reported.
            ADD_FAILURE() << unit.toStdString() << " accepted";
        }
        catch (const RTE::InvalidArgumentError& e)
        {
            EXPECT_TRUE(e.message().isEmpty());
            EXPECT_TRUE(e.sourceFile().endsWith(QLatin1String("TimeToStringConverter.cpp")))
                << e.sourceFile().toStdString();
        }
    }
}

TEST_P(TimeText, OptimalUnit)
{
    // The magnitude must be greater than one of a unit for that unit to be chosen. 3600 s is
    // exactly 1 h and so gives min, while 3601 s gives h; likewise 1 s gives ms. The sign is
    // ignored, so -0.5 s gives ms. Zero and NaN exceed no unit and end at ps, the smallest.
    struct Case
    {
        double value;
        QString unit;
        QString expected;
    };
    const Case cases[] = {
        {3600.0, QStringLiteral("s"), QStringLiteral("min")}, {3601.0, QStringLiteral("s"), QStringLiteral("h")},
        {-0.5, QStringLiteral("s"), QStringLiteral("ms")},    {1.0, QStringLiteral("s"), QStringLiteral("ms")},
        {2.0, QStringLiteral("ps"), QStringLiteral("ps")},    {0.0, QStringLiteral("s"), QStringLiteral("ps")},
        {nan, QStringLiteral("s"), QStringLiteral("ps")},     {1500.0, QStringLiteral("ns"), micro},
        {90.0, QStringLiteral("min"), QStringLiteral("h")},   {0.5, QStringLiteral("h"), QStringLiteral("min")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RTE::GetOptimalUnitIdForTime(c.value, c.unit), c.expected) << c.value << " " << c.unit.toStdString();
    EXPECT_THROW(RTE::GetOptimalUnitIdForTime(1.0, QStringLiteral("m")), RTE::InvalidArgumentError);
}

TEST_P(TimeText, DurationScales)
{
    // Here the lower bound belongs to the larger scale: 1000 ms is already Seconds, unlike in the
    // unit choice above, where exactly 1 s gives ms. Negative values and NaN fall to Milliseconds.
    const std::pair<double, TimeFormatter::E_TimeScale> scales[] = {
        {-5.0, TimeFormatter::Milliseconds}, {nan, TimeFormatter::Milliseconds}, {999.9, TimeFormatter::Milliseconds},
        {1000.0, TimeFormatter::Seconds},    {59999.0, TimeFormatter::Seconds},  {60000.0, TimeFormatter::Minutes},
        {3600000.0, TimeFormatter::Hours},   {86399999.0, TimeFormatter::Hours}, {86400000.0, TimeFormatter::Days},
    };
    // Indexed by the scale itself, so the order must follow the enum values, starting at 0 for
    // Milliseconds.
    const char* labels[] = {"ms", "s", "min", "h", "day"};
    for (const auto& [ms, scale] : scales)
    {
        EXPECT_EQ(formatter.timeScaleForTimeInMs(ms), scale) << ms;
        EXPECT_EQ(formatter.labelForTime(ms), labels[scale]) << ms;
    }
    // The label for a scale is the plural, whereas labelForTime gives "day" for exactly one day.
    EXPECT_EQ(formatter.unitLabelFormScale(TimeFormatter::Days), QStringLiteral("days"));
    // A value outside the enum gives an empty label and does not throw.
    EXPECT_EQ(formatter.unitLabelFormScale(static_cast<TimeFormatter::E_TimeScale>(7)), QString());
}

TEST_P(TimeText, DurationTexts)
{
    struct Case
    {
        double ms;
        int scale; // -1: the scale that timeFormatted chooses
        bool withUnit;
        // 90061001 ms is 86400000 + 3600000 + 60000 + 1001, hence "1 day, 01:01:01.001".
        // Milliseconds show one decimal, so 12.345 becomes "12.3". Scale 7 is outside the enum and
        // gives the dashes. 1e300 is held at 9223372036854775807 ms, which is 106751991167 days
        // and 07:12:55.807, so the Seconds form shows 55.807.
        QString expected;
    };
    const Case cases[] = {
        {1500.0, -1, true, QStringLiteral("1.500 seconds")},
        {61500.0, TimeFormatter::Minutes, false, QStringLiteral("01:01.500")},
        {7200000.0, -1, true, QStringLiteral("02:00:00.000 hours")},
        {172800000.0, -1, true, QStringLiteral("2 days, 00:00:00.000")},
        {90061001.0, -1, false, QStringLiteral("1 day, 01:01:01.001")},
        {12.345, -1, true, QStringLiteral("12.3 milliseconds")},
        {0.5, -1, false, QStringLiteral("0.5")},
        {1500.0, 7, true, QStringLiteral("- - - -")},
        // The clock forms show a time of day and wrap at midnight in both directions,
        // also for counts beyond 32 bits; NaN counts as 0 ms.
        {30.0 * 86400000.0 + 1500.0, TimeFormatter::Seconds, false, QStringLiteral("1.500")},
        {5.184e12 + 61500.0, TimeFormatter::Minutes, false, QStringLiteral("01:01.500")},
        {-1.0, TimeFormatter::Hours, false, QStringLiteral("23:59:59.999")},
        {nan, TimeFormatter::Hours, true, QStringLiteral("00:00:00.000 hours")},
        {1e300, TimeFormatter::Seconds, false, QStringLiteral("55.807")},
        // The day count saturates.
        {1e300, TimeFormatter::Days, false, QStringLiteral("106751991167 days, 07:12:55.807")},
        {nan, TimeFormatter::Days, false, QStringLiteral("0 days, 00:00:00.000")},
        {8.64e15 + 1.0, -1, false, QStringLiteral("100000000 days, 00:00:00.001")},
    };
    for (const Case& c : cases)
    {
        // A negative scale goes through timeFormatted, which picks the scale itself; the other
        // rows force a scale, even one that does not suit the size of the value.
        const QString text =
            c.scale < 0 ? formatter.timeFormatted(c.ms, c.withUnit)
                        : formatter.timeForScale(c.ms, static_cast<TimeFormatter::E_TimeScale>(c.scale), c.withUnit);
        EXPECT_EQ(text, c.expected) << c.ms;
    }
}

TEST_P(TimeText, DateTimeReading)
{
    const QDateTime utc(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC);
    // The same clock time without a zone. It names the same instant as utc only because the tests
    // run with TZ=UTC; several expectations below rely on that.
    const QDateTime local(QDate(2021, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(TimeFormatter::fromAny(QStringLiteral("2021-03-04T05:06:07Z")), utc);
    EXPECT_EQ(TimeFormatter::fromAny(QStringLiteral("2021-03-04T05:06:07.250Z")), utc.addMSecs(250));
    EXPECT_EQ(TimeFormatter::fromAny(QStringLiteral("04.03.2021 05:06:07")), local);
    // The date texts of the C library, with English and with German day and month names.
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::Germany), QLocale(QLocale::German, QLocale::Germany)})
        for (const QString& format :
             {QStringLiteral("ddd MMM dd, yyyy HH:mm:ss"), QStringLiteral("ddd MMM dd HH:mm:ss yyyy")})
        {
            // Two languages and two positions of the year give four texts, each made by Qt's own
            // formatter and then read back.
            const QString text = locale.toString(local, format);
            EXPECT_EQ(TimeFormatter::fromAny(text), local) << text.toStdString();
        }
    EXPECT_EQ(TimeFormatter::fromAny(QStringLiteral("Thu March 4 05:06:07 2021")), local);
    // Only the text-date reading takes this text; its two-digit year lies in 2000 to 2099.
    EXPECT_EQ(TimeFormatter::fromAny(QStringLiteral("Thu Mar 4 05:06:07 21")), local);
    // Only the date is compared for this form with a full weekday name, a German month and a
    // trailing zone name.
    EXPECT_EQ(TimeFormatter::fromAny(QStringLiteral("Donnerstag, 4. M\u00e4rz 2021 05:06:07 UTC")).date(),
              local.date());
    EXPECT_FALSE(TimeFormatter::fromAny(QString()).isValid());
    EXPECT_FALSE(TimeFormatter::fromAny(QStringLiteral("not a date")).isValid());

    EXPECT_EQ(TimeFormatter::toISOFormat(utc), QStringLiteral("2021-03-04T05:06:07Z"));
    // Text without a zone is read as local time and then written in UTC, so the clock time stays
    // the same only under TZ=UTC.
    EXPECT_EQ(TimeFormatter::toISOFormat(QStringLiteral("04.03.2021 05:06:07")),
              QStringLiteral("2021-03-04T05:06:07Z"));
    // The offset is converted and not just dropped: 05:06:07 at one hour ahead is 04:06:07 UTC.
    EXPECT_EQ(TimeFormatter::toISOFormat(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::OffsetFromUTC, 3600)),
              QStringLiteral("2021-03-04T04:06:07Z"));
    EXPECT_EQ(TimeFormatter::toISOFormat(QString()), QString());
    // Empty and unreadable input differ here: an empty text or an invalid date-time gives "N/A",
    // while text that cannot be read as a date is handed back unchanged.
    EXPECT_EQ(TimeFormatter::toSysFormat(QString()), QStringLiteral("N/A"));
    EXPECT_EQ(TimeFormatter::toSysFormat(QDateTime()), QStringLiteral("N/A"));
    EXPECT_EQ(TimeFormatter::toSysFormat(QStringLiteral("not a date")), QStringLiteral("not a date"));
    // The expected text is built from the system locale's short format, since that format varies
    // between machines and cannot be a fixed string.
    EXPECT_EQ(TimeFormatter::toSysFormat(QStringLiteral("2021-03-04T05:06:07Z")),
              QLocale::system().toString(local, QLocale::ShortFormat));
}
} // namespace
