/*
 * Checks crank angles, their cycle length and intervals of them: which values are accepted, how
 * they compare, and how they are stored in a QDataStream or a QVariant. Refusals are compared by
 * their full message, with std::nullopt standing for no error. The stream tests share one byte
 * array in a fixture, which is filled either by a writer or from hex text and then read back
 * through a fresh reader. A recurring rule is that a refused assignment or read leaves the target
 * as it was.
 */
#include "Core/Common/CrankAngle.h"

#include "Core/Common/Exception.h"

#include "Utils/QtPrinters.h"
#include "ThrownMessage.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QDataStream>
#include <QVariant>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

using RTE::CrankAngle;
using RTE::CrankAngleSample;
using RTE::DegreesPerCycle;
using RTE::TimeSample;
using RTE::TimeSpan;
using CrankInterval = Hn::Interval<RTE::CrankAngle>;

namespace
{
template <typename F>
std::optional<QString> invalidArgumentMessage(F&& f)
{
    return TestSupport::thrownMessage<RTE::InvalidArgumentError>(std::forward<F>(f));
}

const QString degree(QChar(0xB0));

// Builds the expected refusal text. The degree sign is passed once and used three times through
// %2, so the arguments 180, -180 and 180 give a message with three numbers, each followed by the
// sign.
QString rangeMessage(const char* angle, const char* low, const char* high)
{
    return QStringLiteral("Crank angle %1%2 is not in the allowed range between %3%2 and %4%2.")
        .arg(QString::fromLatin1(angle), degree, QString::fromLatin1(low), QString::fromLatin1(high));
}

TEST(DegreesPerCycle, OnlyWholeCyclesOfOneOrTwoRevolutions)
{
    EXPECT_EQ(DegreesPerCycle().get(), 360.0);
    EXPECT_EQ(DegreesPerCycle(720).get(), 720.0);
    EXPECT_EQ(static_cast<double>(DegreesPerCycle(360)), 360.0);
    // The message shows a rounded number, so 360.0000001 is refused although its text reads 360.
    // NaN is in the table because it equals neither allowed value and must not slip through.
    const struct
    {
        double value;
        const char* shown;
    } refused[] = {{540, "540"},
                   {360.0000001, "360"},
                   {0, "0"},
                   {-360, "-360"},
                   {180, "180"},
                   {1440, "1440"},
                   {std::numeric_limits<double>::quiet_NaN(), "nan"}};
    for (const auto& c : refused)
    {
        const QString expected = QStringLiteral("Value is not 360 or 720: ") + QString::fromLatin1(c.shown);
        EXPECT_EQ(invalidArgumentMessage([&] { DegreesPerCycle{c.value}; }), expected) << c.shown;
        // Starts from 720, which is not the default, so that falling back to a default after a
        // refusal would be noticed as well.
        DegreesPerCycle d(720);
        EXPECT_EQ(invalidArgumentMessage([&] { d = c.value; }), expected) << c.shown;
        EXPECT_EQ(d.get(), 720.0);
    }
    DegreesPerCycle d;
    d = 720;
    EXPECT_EQ(d, DegreesPerCycle(720));
    EXPECT_NE(d, DegreesPerCycle(360));
    EXPECT_TRUE(DegreesPerCycle(360) < DegreesPerCycle(720));
}

TEST(CrankAngle, RangeOfEachCycleLength)
{
    const DegreesPerCycle d360(360), d720(720);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The range is half open and spans one cycle around zero: from -180 up to but not including
    // 180, or from -360 up to but not including 360. The lower end is therefore accepted and the
    // upper end refused. As in the cycle length messages, -180.0001 is shown rounded to -180.
    const struct
    {
        double angle;
        DegreesPerCycle cycle;
        std::optional<QString> error;
    } cases[] = {
        {-180, d360, std::nullopt},
        {179.999, d360, std::nullopt},
        {0, d360, std::nullopt},
        {180, d360, rangeMessage("180", "-180", "180")},
        {-180.0001, d360, rangeMessage("-180", "-180", "180")},
        {-360, d720, std::nullopt},
        {359.5, d720, std::nullopt},
        {360, d720, rangeMessage("360", "-360", "360")},
        {12.5, d720, std::nullopt},
        {400, d360, rangeMessage("400", "-180", "180")},
        {nan, d360, rangeMessage("nan", "-180", "180")},
    };
    for (const auto& c : cases)
    {
        // The optional lets the angle be made inside the lambda and still be inspected after it;
        // it stays empty when the constructor throws.
        std::optional<CrankAngle> made;
        EXPECT_EQ(invalidArgumentMessage([&] { made = CrankAngle(c.angle, c.cycle); }), c.error) << c.angle;
        if (!c.error)
        {
            ASSERT_TRUE(made.has_value());
            EXPECT_EQ(static_cast<double>(*made), c.angle);
            EXPECT_EQ(made->degreesPerCycle(), c.cycle);
        }
    }
    const CrankAngle zero;
    EXPECT_EQ(static_cast<double>(zero), 0.0);
    EXPECT_EQ(zero.degreesPerCycle(), DegreesPerCycle(360));
}

// Assigning a plain number changes only the angle and checks it against the cycle the object
// already has. So 350 fits the 720-degree angle, while 400 is refused by the 360-degree one, which
// keeps its 10 degrees.
TEST(CrankAngle, AssignmentKeepsTheCycleAndRefusesOutOfRange)
{
    CrankAngle wide(10, DegreesPerCycle(720));
    wide = 400 - 720; // -320 is in range
    wide = 350;
    EXPECT_EQ(static_cast<double>(wide), 350.0);
    EXPECT_EQ(wide.degreesPerCycle(), DegreesPerCycle(720));

    CrankAngle wide2(0, DegreesPerCycle(720));
    EXPECT_EQ(invalidArgumentMessage([&] { wide2 = 360; }), rangeMessage("360", "-360", "360"));

    CrankAngle narrow(10, DegreesPerCycle(360));
    EXPECT_EQ(invalidArgumentMessage([&] { narrow = 400; }), rangeMessage("400", "-180", "180"));
    EXPECT_EQ(static_cast<double>(narrow), 10.0);
    EXPECT_EQ(narrow.degreesPerCycle(), DegreesPerCycle(360));

    // A whole angle assigned from another cycle takes that cycle.
    narrow = CrankAngle(300, DegreesPerCycle(720));
    EXPECT_EQ(narrow.degreesPerCycle(), DegreesPerCycle(720));
}

// Two angles of 90 degrees in different cycles are unequal, yet neither is less than the other.
// Code that takes equality from the ordering, as std::set and std::map do, would treat them as the
// same key.
TEST(CrankAngle, EqualityNeedsTheCycleButOrderingIgnoresIt)
{
    const CrankAngle a(90, DegreesPerCycle(360)), b(90, DegreesPerCycle(720)), c(90, DegreesPerCycle(360));
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a == c);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(CrankAngle(-10, DegreesPerCycle(720)) < CrankAngle(5, DegreesPerCycle(360)));
}

TEST(CrankAngle, IntervalChecksItsEnds)
{
    const DegreesPerCycle d(720);
    // Equal ends are allowed, as the rule is left <= right; only 31 to 30 breaks it.
    const CrankInterval single(CrankAngle(30, d), CrankAngle(30, d));
    EXPECT_EQ(single.left(), CrankAngle(30, d));
    EXPECT_EQ(single.right(), CrankAngle(30, d));
    const CrankInterval wide(CrankAngle(-360, d), CrankAngle(359, d));
    EXPECT_EQ(static_cast<double>(*wide.left()), -360.0);
    EXPECT_EQ(static_cast<double>(*wide.right()), 359.0);
    EXPECT_EQ(invalidArgumentMessage([&] { CrankInterval(CrankAngle(31, d), CrankAngle(30, d)); }),
              QStringLiteral("left is not <= right"));

    // A default interval has no ends at all, which is why left() and right() return optionals that
    // must be tested before use.
    const CrankInterval placeholder;
    EXPECT_FALSE(placeholder.left().has_value());
    EXPECT_FALSE(placeholder.right().has_value());
    EXPECT_NE(placeholder, single);
}

TEST(CrankAngle, SamplesSearchByTimeAndAngle)
{
    // Two samples share the time 10. The lower bound gives the first of them, index 1; time 11
    // skips both and gives 3, and 21 lies past the end and gives 4. The series must be sorted by
    // time for this search.
    const std::vector<TimeSample> series = {
        {TimeSpan(0), 1.0}, {TimeSpan(10), 2.0}, {TimeSpan(10), 3.0}, {TimeSpan(20), 4.0}};
    EXPECT_EQ(std::lower_bound(series.begin(), series.end(), TimeSpan(10)) - series.begin(), 1);
    EXPECT_EQ(std::lower_bound(series.begin(), series.end(), TimeSpan(11)) - series.begin(), 3);
    EXPECT_EQ(std::lower_bound(series.begin(), series.end(), TimeSpan(21)) - series.begin(), 4);
    EXPECT_EQ(series[2].value, 3.0);
    EXPECT_EQ(series[2].timestamp, TimeSpan(10));

    const DegreesPerCycle d(720);
    const std::vector<CrankAngleSample> angles = {
        {CrankAngle(-360, d), 0.5}, {CrankAngle(-10, d), 1.5}, {CrankAngle(100, d), 2.5}};
    // The cycle length of the searched angle plays no part.
    EXPECT_EQ(std::lower_bound(angles.begin(), angles.end(), CrankAngle(-10, DegreesPerCycle(360))) - angles.begin(),
              1);
    EXPECT_EQ(std::lower_bound(angles.begin(), angles.end(), CrankAngle(0, DegreesPerCycle(360))) - angles.begin(), 2);
    EXPECT_EQ(angles[2].value, 2.5);
    EXPECT_EQ(angles[2].angle, CrankAngle(100, d));
}

// A stream over a byte array, big-endian with double precision as the file formats use.
struct CrankAngleStream : ::testing::Test
{
    QByteArray bytes;

    std::unique_ptr<QDataStream> writer()
    {
        auto out = std::make_unique<QDataStream>(&bytes, QIODevice::WriteOnly);
        // Double precision makes each floating-point value take 8 bytes; the byte order is left at
        // the QDataStream default, which is big-endian.
        out->setFloatingPointPrecision(QDataStream::DoublePrecision);
        return out;
    }
    // The stream holds the bytes as they are at this moment, so a new reader is needed after
    // setHex.
    std::unique_ptr<QDataStream> reader() const
    {
        auto in = std::make_unique<QDataStream>(bytes);
        in->setFloatingPointPrecision(QDataStream::DoublePrecision);
        return in;
    }
    std::string hex() const
    {
        return TestSupport::toHex(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                  static_cast<std::size_t>(bytes.size()));
    }
    void setHex(const std::string& text)
    {
        const auto raw = TestSupport::fromHex(text);
        bytes = QByteArray(reinterpret_cast<const char*>(raw.data()), static_cast<qsizetype>(raw.size()));
    }
};

// An angle is written as its value followed by its cycle length, and an interval as its left and
// then its right angle. That makes four doubles, or 32 bytes, for one interval.
TEST_F(CrankAngleStream, WritesBigEndianDoubles)
{
    const DegreesPerCycle d(720);
    {
        const auto out = writer();
        *out << CrankInterval(CrankAngle(-360, d), CrankAngle(90, d));
    }
    // -360.0, 720.0, 90.0, 720.0 as IEEE doubles, most significant byte first.
    EXPECT_EQ(hex(), "C0 76 80 00 00 00 00 00 40 86 80 00 00 00 00 00 "
                     "40 56 80 00 00 00 00 00 40 86 80 00 00 00 00 00");
    CrankInterval back;
    const auto in = reader();
    *in >> back;
    EXPECT_EQ(back, CrankInterval(CrankAngle(-360, d), CrankAngle(90, d)));
    EXPECT_EQ(in->status(), QDataStream::Ok);
    EXPECT_TRUE(in->atEnd());
}

TEST_F(CrankAngleStream, RoundTripsOfEachForm)
{
    {
        const auto out = writer();
        *out << DegreesPerCycle(720) << CrankAngle(-179.25, DegreesPerCycle(360))
             << CrankInterval(CrankAngle(1, DegreesPerCycle(720)), CrankAngle(2, DegreesPerCycle(360)));
    }
    // One double for the cycle length, two for the angle and four for the interval, 56 bytes in
    // all. Each end of the interval stores its own cycle length, so the mixed 720 and 360 come
    // back unchanged.
    EXPECT_EQ(bytes.size(), 8 + 16 + 32);
    const auto in = reader();
    DegreesPerCycle d;
    CrankAngle angle;
    CrankInterval interval;
    *in >> d >> angle >> interval;
    EXPECT_EQ(d, DegreesPerCycle(720));
    EXPECT_EQ(angle, CrankAngle(-179.25, DegreesPerCycle(360)));
    EXPECT_EQ(interval.left(), CrankAngle(1, DegreesPerCycle(720)));
    EXPECT_EQ(interval.right(), CrankAngle(2, DegreesPerCycle(360)));
}

TEST_F(CrankAngleStream, RefusedValuesLeaveTheTargetUnchanged)
{
    // The target differs from each value in the streams in both angle and cycle, so a half-done
    // read that stored only one of the two would show.
    const CrankAngle original(45, DegreesPerCycle(720));
    const struct
    {
        const char* label;
        const char* hex;
        QString message;
    } cases[] = {
        // angle 0, cycle length 180: the cycle length is refused first.
        {"cycle 180", "00 00 00 00 00 00 00 00 40 66 80 00 00 00 00 00",
         QStringLiteral("Value is not 360 or 720: 180")},
        // angle 200 in a 360-degree cycle.
        {"angle 200", "40 69 00 00 00 00 00 00 40 76 80 00 00 00 00 00", rangeMessage("200", "-180", "180")},
        // a truncated stream reads zeros: cycle length 0.
        {"truncated", "40 69 00 00", QStringLiteral("Value is not 360 or 720: 0")},
    };
    for (const auto& c : cases)
    {
        setHex(c.hex);
        CrankAngle target = original;
        const auto in = reader();
        EXPECT_EQ(invalidArgumentMessage([&] { *in >> target; }), c.message) << c.label;
        EXPECT_EQ(target, original) << c.label;
    }

    // An interval whose left end lies after its right end.
    setHex("40 24 00 00 00 00 00 00 40 76 80 00 00 00 00 00 "
           "40 14 00 00 00 00 00 00 40 76 80 00 00 00 00 00");
    // The bytes above hold 10 and then 5 degrees, both in a 360-degree cycle. Each angle is valid
    // alone; only the pair is refused.
    const CrankInterval before(CrankAngle(1, DegreesPerCycle(360)), CrankAngle(2, DegreesPerCycle(360)));
    CrankInterval interval = before;
    const auto in = reader();
    EXPECT_EQ(invalidArgumentMessage([&] { *in >> interval; }), QStringLiteral("left is not <= right"));
    EXPECT_EQ(interval, before);

    setHex("40 86 80 00 00 00 00 00"); // 720 is fine, 540 is not
    DegreesPerCycle d;
    const auto good = reader();
    *good >> d;
    EXPECT_EQ(d.get(), 720.0);
    setHex("40 80 e0 00 00 00 00 00");
    const auto bad = reader();
    EXPECT_EQ(invalidArgumentMessage([&] { *bad >> d; }), QStringLiteral("Value is not 360 or 720: 540"));
    EXPECT_EQ(d.get(), 720.0);
}

TEST_F(CrankAngleStream, UnsetEndsCannotBeWritten)
{
    const auto out = writer();
    // The failure comes before the first byte is written, so the output stays empty.
    EXPECT_THROW(*out << CrankInterval(), std::bad_optional_access);
    EXPECT_TRUE(bytes.isEmpty());
}

TEST(CrankAngle, RegisteredMetaTypes)
{
    const QMetaType angleType = QMetaType::fromName("RTE::CrankAngle");
    const QMetaType cycleType = QMetaType::fromName("RTE::DegreesPerCycle");
    ASSERT_TRUE(angleType.isValid());
    ASSERT_TRUE(cycleType.isValid());
    // A QVariant made from a type alone holds a default-constructed value, so this needs the
    // default constructor to be known to the meta type: 0 degrees in a 360-degree cycle.
    EXPECT_EQ(QVariant(angleType).value<CrankAngle>(), CrankAngle());
    EXPECT_EQ(QVariant(cycleType).value<DegreesPerCycle>(), DegreesPerCycle(360));
    const QVariant a = QVariant::fromValue(CrankAngle(-5, DegreesPerCycle(720)));
    const QVariant b = QVariant::fromValue(CrankAngle(5, DegreesPerCycle(720)));
    // QVariant can order two values only if the meta type knows their less-than operator; without
    // it the result would be Unordered.
    EXPECT_EQ(QVariant::compare(a, b), QPartialOrdering::Less);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, QVariant::fromValue(CrankAngle(-5, DegreesPerCycle(720))));
}
} // namespace
