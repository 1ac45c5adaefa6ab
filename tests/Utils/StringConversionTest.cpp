/*
 * Checks conversion between Qt strings and Latin-1 bytes, including text cut at a zero byte and
 * pointers that stay usable for a null QString.
 */
#include "Utils/StringConversion.h"

#include <gtest/gtest.h>

namespace
{
TEST(StringConversion, Latin1BoundariesAndZeroBytes)
{
    // U+00B5 fits in the single byte b5; the euro sign has no Latin-1 code and becomes "?".
    EXPECT_EQ(Hn::toStdString(QStringLiteral("a\u00b5\u20ac")), std::string("a\xb5?"));
    // The explicit length 5 keeps the zero inside the source string.
    EXPECT_EQ(Hn::toStdString(QString::fromLatin1("ab\0cd", 5)), std::string("ab"));
    EXPECT_EQ(Hn::toQString(std::string("x\xb0", 2)), QStringLiteral("x\u00b0"));
    EXPECT_EQ(Hn::toQString(std::string("ab\0cd", 5)), QStringLiteral("ab"));
    EXPECT_EQ(Hn::toQString(42), QStringLiteral("42"));
    const char fixed[8] = {'a', 'b', 0, 'z', 'z', 'z', 'z', 0};
    EXPECT_EQ(Hn::toQString(fixed), QStringLiteral("ab"));
}

TEST(StringConversion, SustainedPointerIsNeverNull)
{
    Hn::SustainedConstCharPtr empty{QString()};
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_STREQ(empty.get(), "");
    Hn::SustainedConstCharPtr text{QStringLiteral("\u00b5m\u20ac")};
    EXPECT_STREQ(text.get(), "\xb5m?");
}
} // namespace
