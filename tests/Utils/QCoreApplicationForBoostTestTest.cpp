/*
 * Checks that constructing the wrapper creates a QCoreApplication, that leaving its scope removes
 * it, and that the C library's categories and Qt's default locale stay at C meanwhile.
 */
#include "Utils/QCoreApplicationForBoostTest.h"

#include "Utils/Startup.h"

#include "support/EnvironmentOverride.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace
{
std::string category(int which)
{
    // A null locale argument only queries the category; it changes nothing.
    const char* name = std::setlocale(which, nullptr);
    return name ? name : "";
}

// The environment names a locale that differs from the process's categories: Qt's
// constructor would take it for every category.
TEST(QCoreApplicationForBoostTest, MakesTheApplicationAndKeepsTheProcessLocale)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    std::setlocale(LC_ALL, "C");
    // LC_ALL outranks the other locale variables, so this one value would reach each category
    // checked below.
    const TestSupport::EnvironmentOverride environment("LC_ALL", QByteArray("C.UTF-8"));
    {
        Hn::QCoreApplicationForBoostTest application;
        EXPECT_EQ(QCoreApplication::instance(), &application.application());
        EXPECT_EQ(QCoreApplication::arguments(), QStringList{QStringLiteral("dummy")});
        for (const int which : {LC_TIME, LC_COLLATE, LC_CTYPE, LC_NUMERIC, LC_MONETARY})
            EXPECT_EQ(category(which), "C") << which;
        EXPECT_EQ(QLocale().language(), QLocale::C);
        EXPECT_EQ(QLocale().toString(1234.5), QStringLiteral("1234.5"));
    }
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    // Puts the C library's and Qt's default locale back for later tests in this process.
    std::setlocale(LC_ALL, "C");
    Hn::initLocale();
}
} // namespace
