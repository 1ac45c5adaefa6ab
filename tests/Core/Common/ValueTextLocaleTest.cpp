#include "Core/Common/CrankAngle.h"
#include "Core/Common/Frequency.h"
#include "Core/Common/TimeSpan.h"
#include "Core/Common/TimeStamp.h"

#include "Utils/QtPrinters.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <sstream>

namespace
{
// Switches Qt's default locale and, where one is installed, the C library's locale to
// one with a decimal comma, and restores both afterwards.
class DecimalCommaLocale : public testing::Test
{
protected:
    void SetUp() override
    {
        m_qtDefault = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        {
            if (std::setlocale(LC_ALL, name) != nullptr)
                break;
        }
    }
    void TearDown() override
    {
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(m_qtDefault);
    }

private:
    QLocale m_qtDefault{QLocale::c()};
};

TEST_F(DecimalCommaLocale, TextsKeepThePoint)
{
    ASSERT_EQ(QLocale().toString(1.5), QStringLiteral("1,5"));
    EXPECT_EQ(RTE::TimeSpan(1500000000LL).ToString(), QStringLiteral("1.5 ms"));
    EXPECT_EQ(RTE::TimeSpan(90000000000000LL).ToString(), QStringLiteral("1.5 minutes"));
    EXPECT_EQ(RTE::TimeSpan::FromString(QStringLiteral("1.5 ms")).ToPicoSeconds(), 1500000000LL);
    EXPECT_EQ(RTE::TimeSpan::FromString(QStringLiteral("1,5 ms")).ToPicoSeconds(), 0);
    EXPECT_EQ(RTE::Frequency::FromHertz(1500).ToString(2), QStringLiteral("1.50 kHz"));
    EXPECT_EQ(RTE::Frequency::FromString(QStringLiteral("2.5 kHz")), RTE::Hertz(2500));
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
    EXPECT_EQ(out.str(), "2.5 \xb5s");
}
} // namespace
