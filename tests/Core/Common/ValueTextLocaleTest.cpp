/*
 * Checks that the value types write and parse their text with a decimal point while the locale
 * uses a comma. The fixture holds the locale switch as a member, so it is in force before SetUp
 * runs and lasts through the test body.
 */
#include "Core/Common/CrankAngle.h"
#include "Core/Common/Frequency.h"
#include "Core/Common/TimeSpan.h"
#include "Core/Common/TimeStamp.h"

#include "Utils/QtPrinters.h"

#include "support/DecimalCommaLocale.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <sstream>

namespace
{
// Runs each test under a locale with a decimal comma, restoring the previous one afterwards.
class ValueTextsUnderDecimalComma : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_locale.active())
            GTEST_SKIP() << "No locale with a decimal comma is installed";
    }

private:
    TestSupport::DecimalCommaLocale m_locale;
};

TEST_F(ValueTextsUnderDecimalComma, TextsKeepThePoint)
{
    // Proves that the comma is in force; without it the checks below would pass for no reason.
    ASSERT_EQ(QLocale().toString(1.5), QStringLiteral("1,5"));
    EXPECT_EQ(RTE::TimeSpan(1500000000LL).ToString(), QStringLiteral("1.5 ms"));
    EXPECT_EQ(RTE::TimeSpan(90000000000000LL).ToString(), QStringLiteral("1.5 minutes"));
    EXPECT_EQ(RTE::TimeSpan::FromString(QStringLiteral("1.5 ms")).ToPicoSeconds(), 1500000000LL);
    // A comma is not taken as the decimal separator: the text yields 0, without an exception.
    EXPECT_EQ(RTE::TimeSpan::FromString(QStringLiteral("1,5 ms")).ToPicoSeconds(), 0);
    EXPECT_EQ(RTE::Frequency::FromHertz(1500).ToString(2), QStringLiteral("1.50 kHz"));
    EXPECT_EQ(RTE::Frequency::FromString(QStringLiteral("2.5 kHz")), RTE::Hertz(2500));
    // This comma belongs to the ISO 8601 form, not to the locale; 250000000000 ps are 0.25 s.
    EXPECT_EQ(RTE::TimeStamp(0, 250000000000ULL).ToISO8601String(RTE::TimeStamp::UTC),
              QStringLiteral("1970-01-01T00:00:00,25Z"));
    try
    {
        RTE::CrankAngle(190.5, RTE::DegreesPerCycle(360));
        ADD_FAILURE() << "no exception";
    }
    catch (const RTE::InvalidArgumentError& e)
    {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Crank angle 190.5"))) << e.message().toStdString();
    }
    std::ostringstream out;
    out << RTE::TimeSpan(2500000);
    // The stream receives the micro sign as the single Latin-1 byte B5, not as UTF-8.
    EXPECT_EQ(out.str(), "2.5 \xb5s");
}
} // namespace
