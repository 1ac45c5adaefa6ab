/*
 * Checks the process-wide start-up state and the constants that go with it. The locale tests first
 * push Qt's default locale or the C library's locale away from C, then call initLocale and look at
 * formatting and parsing. The path tests change HOME and compare the folder derived from it.
 * Locale and environment belong to the whole process, so the fixtures put them back in TearDown.
 */
#include "Utils/Startup.h"

#include "QtPrinters.h"
#include "support/TestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{
std::string formatWithCLibrary(double value)
{
    char buffer[64];
    // printf takes its decimal separator from LC_NUMERIC, which makes the text show the locale in
    // force: 1234.5 gives "1234.5" or "1234,5".
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

// Restores Qt's default locale and the process's locale after each test.
class Locale : public testing::Test
{
protected:
    void TearDown() override
    {
        std::setlocale(LC_ALL, "C");
        Hn::initLocale();
    }
};

TEST_F(Locale, DefaultQtLocaleFormatsWithPointAndNoGrouping)
{
    // As left by loading the library.
    EXPECT_EQ(QLocale().language(), QLocale::C);
    EXPECT_EQ(QLocale().toString(1234.5), QStringLiteral("1234.5"));

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Proves that the German default is active; otherwise the checks after initLocale would pass
    // without it having done anything.
    ASSERT_EQ(QLocale().toString(1234.5), QStringLiteral("1.234,5"));
    Hn::initLocale();
    EXPECT_EQ(QLocale().toString(1234.5), QStringLiteral("1234.5"));
    EXPECT_EQ(QLocale().numberOptions(), QLocale::NumberOptions(QLocale::OmitGroupSeparator));

    // Number options are set to exactly "no group separator", whatever they were.
    QLocale grouped(QLocale::C);
    // These options lack OmitGroupSeparator and carry two other flags, so both leaving them alone
    // and merely adding to them would fail below. With grouping, 1234567 would read "1,234,567".
    grouped.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::IncludeTrailingZeroesAfterDot);
    QLocale::setDefault(grouped);
    Hn::initLocale();
    EXPECT_EQ(QLocale().numberOptions(), QLocale::NumberOptions(QLocale::OmitGroupSeparator));
    EXPECT_EQ(QLocale().toString(1234567), QStringLiteral("1234567"));
    EXPECT_EQ(QLocale().toDouble(QStringLiteral("1234.5")), 1234.5);
}

TEST_F(Locale, NumericCategoryIsSetToC)
{
    // C.UTF-8 also writes a decimal point, so the formatted number cannot tell it from C; the
    // queried category name does.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C.UTF-8"), nullptr);
    Hn::initLocale();
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), "C");
    EXPECT_EQ(formatWithCLibrary(1234.5), "1234.5");
}

TEST_F(Locale, CLibraryFormatsWithPointUnderDecimalCommaLocale)
{
    std::optional<std::string> commaLocale;
    for (const char* name :
         {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "ru_RU.UTF-8"})
    {
        // An installed name is not enough: the locale must really print a comma. A failed
        // setlocale leaves the current locale unchanged and the loop tries the next name.
        if (std::setlocale(LC_ALL, name) && formatWithCLibrary(1234.5) == "1234,5")
        {
            commaLocale = name;
            break;
        }
    }
    // Skipping ends only the test body; TearDown still resets the locale.
    if (!commaLocale)
        GTEST_SKIP() << "no locale with a decimal comma is installed (see locale -a), so the C "
                        "library cannot be shown to switch back to the point";
    Hn::initLocale();
    EXPECT_EQ(formatWithCLibrary(1234.5), "1234.5") << *commaLocale;
    // With a decimal comma in force, strtod would stop at the point and return 1234.
    EXPECT_EQ(std::strtod("1234.5", nullptr), 1234.5) << *commaLocale;
}

TEST(Unicode, SignConstants)
{
    struct Case
    {
        const QString& sign;
        char16_t codePoint;
    };
    const Case cases[] = {
        {Hn::Unicode::degree, 0x00B0}, {Hn::Unicode::micro, 0x00B5},           {Hn::Unicode::square, 0x00B2},
        {Hn::Unicode::cube, 0x00B3},   {Hn::Unicode::superscriptFour, 0x2074}, {Hn::Unicode::cyrillicJa, 0x042F},
    };
    for (const Case& c : cases)
    {
        // Each code point lies below U+10000 and so takes one UTF-16 unit, which is why size 1 and
        // the first unit identify the sign.
        ASSERT_EQ(c.sign.size(), 1);
        EXPECT_EQ(c.sign.at(0).unicode(), c.codePoint);
    }
    // The micro sign, not the Greek letter mu.
    EXPECT_NE(Hn::Unicode::micro, QString(QChar(0x03BC)));
}

// Sets HOME for one test and puts the previous value back afterwards.
class AppDataPath : public testing::Test
{
protected:
    void SetUp() override
    {
        // The value is copied because a later setenv may invalidate getenv's pointer. An unset
        // HOME leaves m_saved empty, which TearDown tells apart from a HOME set to empty text.
        if (const char* home = std::getenv("HOME"))
            m_saved = home;
    }
    void TearDown() override
    {
        if (m_saved)
            ::setenv("HOME", m_saved->c_str(), 1);
        else
            ::unsetenv("HOME");
    }

private:
    std::optional<std::string> m_saved;
};

TEST_F(AppDataPath, FollowsHome)
{
    struct Case
    {
        const char* home; // nullptr: unset
        const char* expected;
    };
    // An unset HOME gives ".", while an empty one gives a relative path. A trailing slash is not
    // doubled, and the bytes c3 bc are read as UTF-8 for one letter.
    const Case cases[] = {
        {nullptr, "."},
        {"", ".config/Halvoren GmbH"},
        {"/Users/user1", "/Users/user1/.config/Halvoren GmbH"},
        {"/Users/user1/", "/Users/user1/.config/Halvoren GmbH"},
        {"/home/j\xc3\xbcrgen", "/home/j\u00fcrgen/.config/Halvoren GmbH"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.home ? c.home : "(unset)");
        if (c.home)
            ::setenv("HOME", c.home, 1);
        else
            ::unsetenv("HOME");
        EXPECT_EQ(QString(Hn::Locations::appDataPath()), QString::fromUtf8(c.expected));
    }
    ::setenv("HOME", "", 1);
    EXPECT_TRUE(Hn::Locations::appDataPath().isRelative());
}

TEST_F(AppDataPath, IsNotCreated)
{
    const QString home = TestSupport::makeTempFolder();
    ::setenv("HOME", home.toUtf8().constData(), 1);
    const Hn::Path path = Hn::Locations::appDataPath();
    EXPECT_EQ(QString(path), home + QStringLiteral("/.config/Halvoren GmbH"));
    // Asking for the path leaves the disk alone: not even the parent .config appears.
    EXPECT_FALSE(path.exists());
    EXPECT_FALSE((Hn::Path(home) + ".config").exists());
}
} // namespace
