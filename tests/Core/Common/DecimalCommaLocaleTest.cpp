// Number texts must not depend on the process locale: every text is produced once
// under the C locale and once under a locale whose decimal point is a comma, and
// both runs must agree.

#include "Core/Common/Format.h"
#include "Core/Common/NumberConversion.h"
#include "Core/Common/NumberFormatter.h"
#include "Core/Common/ValueString.h"
#include "Utils/LinearScale.h"

#include "support/DecimalCommaLocale.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <limits>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using TestSupport::DecimalCommaLocale;

// An exception from RTE::toString becomes the text "exception", so a value it refuses still fills
// one entry and both runs can be compared position by position.
std::string describe(double value)
{
    try
    {
        return RTE::toString(value);
    }
    catch (...)
    {
        return "exception";
    }
}

// One text per operation and sample value.
std::vector<std::string> numberTexts()
{
    const double inf = std::numeric_limits<double>::infinity();
    // The pairs 0.000999/0.001 and 99999/100000 lie on either side of a power of ten, 1/3 has no
    // finite decimal form, and the two zeros differ only in sign.
    const double values[] = {
        0.0,     -0.0,     1.5,       -2.25,   0.000999, 0.001, 1234.5678,
        99999.0, 100000.0, 1.0 / 3.0, 6.02e23, -1.6e-19, inf,   std::numeric_limits<double>::quiet_NaN()};
    std::vector<std::string> texts;
    const auto add = [&texts](const QString& text) { texts.push_back(text.toStdString()); };
    const auto& formatter = Common::NumberFormatter::DefaultFormatter();
    const Common::NumericFormat decimal(4, -3, 5, true, false, 1.0);
    const Common::FixedNumericFormat fixed(3, 0, 0, false, false, 1.0);
    const Common::ScientificFormat scientific(4, 5, -3, true, true, 1.0);
    const RTE::FloatConverter converter(6);
    // This comma is asked for explicitly, so unlike a comma taken from the locale it belongs in
    // the text in both runs.
    const RTE::FloatConverter commaConverter(6, ',');
    const Hn::LinearScale scale(2.5, -0.5, QStringLiteral("mm^2"), QString());
    for (double v : values)
    {
        add(formatter.NumberToString(v));
        add(decimal.NumberToString(v));
        add(fixed.NumberToString(v));
        add(scientific.NumberToString(v));
        add(Common::Format(v));
        add(Common::FormatWithoutTrailingZeros(v));
        add(Common::AutoFormatValueWithUnit(v, scale));
        texts.push_back(std::to_string(Common::ExponentOf(v)) + "/" + std::to_string(Common::PrecisionNeeded(v, 1.25)));
        for (int decimals : {-1, 0, 1, 3})
            texts.push_back(RTE::CreateValueString(v, 9, decimals, 1.0));
        texts.push_back(RTE::toString(v));
        texts.push_back(RTE::toString(static_cast<float>(v)));
        texts.push_back(RTE::toString(v, 4));
        texts.push_back(RTE::toString(v, 4, '.'));
        // One string goes through both calls, so the second one gets a string that already holds
        // text.
        std::string appended;
        RTE::appendDoubleToString(appended, v);
        RTE::appendDoubleToString(appended, v, 3);
        texts.push_back(appended);
        texts.push_back(converter.toString(v));
        texts.push_back(commaConverter.toString(v));
        texts.push_back(RTE::ConvertToStringFix(v, 3, '.'));
        texts.push_back(RTE::ConvertToStringFix(v, 3, ','));
        // Read back what was written.
        texts.push_back(describe(RTE::toDouble(RTE::ConvertToStringFix(v, 3, '.'))));
    }
    add(Common::Format(-123456789LL));
    // A locale-dependent reader such as strtod stops at the wrong sign: under a decimal comma it
    // reads "1.5" as 1 and "3,5" as 3.5, while under C it reads 1.5 and 3.
    for (const char* text : {"1.5", " \t-0.25x", "3,5", "12.5e3", "2.75"})
    {
        texts.push_back(describe(RTE::toDouble(std::string(text))));
        texts.push_back(describe(RTE::toDouble(QString::fromLatin1(text))));
        texts.push_back(describe(static_cast<double>(RTE::toFloat(std::string(text)))));
    }
    return texts;
}

TEST(NumberTexts, DoNotDependOnTheProcessLocale)
{
    // This run must come before the guard below is built, while the C locale is still in force.
    const std::vector<std::string> underC = numberTexts();
    // A reading that a locale-dependent reader would get wrong.
    ASSERT_EQ(RTE::toDouble(std::string("2.75")), 2.75);

    // Declared outside the block so that the texts outlive the locale guard and are compared after
    // its destruction.
    std::vector<std::string> underComma;
    {
        DecimalCommaLocale locale;
        // GTEST_SKIP returns from the test, so without such a locale the result is "skipped" and
        // not a pass that compared nothing.
        if (!locale.active())
            GTEST_SKIP() << "No locale with a decimal comma is installed (de_DE.UTF-8 was tried)";
        // The switch took effect: the C library and Qt now write a comma.
        char printed[16];
        std::snprintf(printed, sizeof printed, "%.1f", 1.5);
        ASSERT_STREQ(printed, "1,5") << locale.name();
        // Qt keeps a default locale apart from the C library's, so the snprintf check says nothing
        // about it.
        ASSERT_EQ(QLocale().toString(1.5), QStringLiteral("1,5"));
        underComma = numberTexts();
    }
    // This has to be an ASSERT, because the loop indexes both vectors with the same i.
    ASSERT_EQ(underComma.size(), underC.size());
    // The index leads back to the operation: each of the 14 samples adds 22 texts, so text 30 is
    // entry 8 of sample 1, the first CreateValueString text for -0.0. Text 308 is the integer, and
    // the reading texts follow it.
    for (std::size_t i = 0; i < underC.size(); ++i)
        EXPECT_EQ(underComma[i], underC[i]) << "text " << i;
    // The locale was restored.
    EXPECT_EQ(*std::localeconv()->decimal_point, '.');
}
} // namespace
