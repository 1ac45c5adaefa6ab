/*
 * Checks the two text forms of SCScale: the zero-separated bytes made by Write and the
 * line-separated text made by ToString, together with the Read overloads that take them back. Most
 * tests build a scale, write it, read the result into a second scale and compare the two. The byte
 * form is compared with explicit lengths, because its zero bytes would end a plain C string early.
 * Further tests feed empty, short and damaged texts and count the change callbacks that a read
 * sets off.
 */
#include "Buffer2File.IM7/Container/SCScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

using BufferApi::SCScale;

namespace
{
// Returns the written bytes with their inner zeros. Write gives a negative count when the buffer
// is too small, so a scale needing more than 1024 bytes comes back as an empty string.
std::string zeroSeparated(const SCScale& scale)
{
    char buffer[1024];
    const int length = scale.Write(buffer, sizeof(buffer));
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

SCScale scaleOf(double factor, double offset, const QString& unit, const QString& description)
{
    SCScale scale;
    scale.setFactor(factor);
    scale.setOffset(offset);
    scale.setUnit(unit);
    scale.setDescription(description);
    return scale;
}

// Compares the doubles exactly, so a number that changes in its last bit on the way through text
// fails.
void expectScale(const Hn::LinearScale& scale, double factor, double offset, const QString& unit,
                 const QString& description)
{
    EXPECT_EQ(scale.getFactor(), factor);
    EXPECT_EQ(scale.getOffset(), offset);
    EXPECT_EQ(scale.getUnit(), unit);
    EXPECT_EQ(scale.getDescription(), description);
}

TEST(ScaleText, DefaultScaleWritesElevenBytesAndRefusesSmallBuffers)
{
    const SCScale scale;
    expectScale(scale, 1.0, 0.0, QStringLiteral("pixel"), QString());
    char buffer[1024];
    std::memset(buffer, 'x', sizeof(buffer));
    ASSERT_EQ(scale.Write(buffer, sizeof(buffer)), 11);
    // The eleven bytes are "1 0" (3), a zero, "pixel" (5), a zero, the empty description and its
    // zero. The twelfth byte must still be 'x': nothing is written past the returned count.
    EXPECT_EQ(std::string(buffer, 12), std::string("1 0\0pixel\0\0x", 12));

    char small[10];
    std::memset(small, 'x', sizeof(small));
    // Ten bytes are one too few: the result is the needed size, negated, and the buffer stays
    // untouched.
    EXPECT_EQ(scale.Write(small, sizeof(small)), -11);
    EXPECT_EQ(std::string(small, sizeof(small)), std::string(10, 'x'));
    EXPECT_EQ(scale.Write(nullptr, 1024), -11);
    EXPECT_EQ(scale.Write(small, 11 - 1), -11);
}

TEST(ScaleText, ZeroSeparatedExampleAndUnitStyle)
{
    const SCScale scale = scaleOf(0.5, -3.0, QStringLiteral("[mm]"), QStringLiteral("x"));
    const std::string text = zeroSeparated(scale);
    // The length 14 is 6 + 1 + 4 + 1 + 1 + 1. Brackets around the unit are written as they stand;
    // it is the reading that drops them.
    EXPECT_EQ(text, std::string("0.5 -3\0[mm]\0x\0", 14));

    SCScale back;
    // This overload gets no length, so it has to find the end of each text by its zero byte.
    back.Read(text.c_str());
    expectScale(back, 0.5, -3.0, QStringLiteral("mm"), QStringLiteral("x"));
}

TEST(ScaleText, NumbersTakeSixDigitsUnlessTheyNeedMore)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        {1.0, "1"},
        {0.0, "0"},
        {-3.0, "-3"},
        {0.5, "0.5"},
        {2.5e6, "2.5e+06"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {123456.0, "123456"},
        {1e100, "1e+100"},
        {0.1, "0.1"},
        // Six digits would change these values (0.0123457, 1.23457e+06): they keep theirs.
        {0.0123456789, "0.0123456789"},
        {1234567.891, "1234567.891"},
        {-1234567.0, "-1234567"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SCScale::FormatNumber(c.value), c.text) << c.value;

    // These values need more than six digits, up to 17, to read back as the same double. The limit
    // of 24 characters is a sign, 17 digits, a point and an exponent such as e-308: 1 + 17 + 1 +
    // 5.
    for (double value : {1.0 / 3.0, 2.0 / 3.0 * 1e-9, 6.02214076e23, std::nextafter(1.0, 2.0), 5e-324,
                         std::numeric_limits<double>::max()})
    {
        const std::string text = SCScale::FormatNumber(value);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
        EXPECT_LE(text.size(), 24u) << text;
    }
}

TEST(ScaleText, LineSeparatedFormAndItsReading)
{
    EXPECT_EQ(SCScale().ToString(), QStringLiteral("1\n0\npixel\n"));
    const SCScale tiny = scaleOf(0.00001, 0.0, QStringLiteral("s"), QStringLiteral("time"));
    EXPECT_EQ(tiny.ToString(), QStringLiteral("1e-05\n0\ns\ntime"));
    SCScale back;
    back.Read(tiny.ToString());
    EXPECT_EQ(back, tiny);

    SCScale read;
    // The fourth line is empty and gives an empty description; the fifth must not move up to
    // replace it.
    read.Read(QStringLiteral("2\n1\n\u00B5m\n\nignored"));
    expectScale(read, 2.0, 1.0, QStringLiteral("\u00B5m"), QString());
}

TEST(ScaleText, BothReadersAgreeOnTheLineForm)
{
    // A new SCScale has the unit "pixel", so the last scale shows that an empty unit in the text
    // replaces the default.
    const SCScale scales[] = {
        scaleOf(0.0123456789, 1234567.891, QStringLiteral("mm"), QStringLiteral("x position")),
        scaleOf(-2.5e6, 0.0, QStringLiteral("\u00B0C"), QStringLiteral("Temperatur \u00E4")),
        scaleOf(1.0, 0.0, QString(), QString()),
    };
    for (const SCScale& scale : scales)
    {
        SCScale fromText;
        fromText.Read(scale.ToString());
        SCScale fromBytes;
        const QByteArray latin1 = scale.ToString().toLatin1();
        fromBytes.Read(latin1.constData());
        EXPECT_EQ(fromText, scale) << scale.ToString().toStdString();
        EXPECT_EQ(fromBytes, scale) << scale.ToString().toStdString();

        SCScale fromZeroSeparated;
        fromZeroSeparated.Read(zeroSeparated(scale).c_str());
        EXPECT_EQ(fromZeroSeparated, scale);
    }
}

TEST(ScaleText, TextsOutsideLatin1BecomeQuestionMarksInTheZeroSeparatedForm)
{
    const SCScale scale = scaleOf(1.0, 0.0, QStringLiteral("\u03A9"), QStringLiteral("a\u20ACb"));
    // Each character beyond Latin-1 becomes one byte, which gives 3 + 1 + 1 + 1 + 3 + 1 = 10.
    EXPECT_EQ(zeroSeparated(scale), std::string("1 0\0?\0a?b\0", 10));
    // The line form is text and keeps them.
    SCScale back;
    back.Read(scale.ToString());
    EXPECT_EQ(back, scale);
}

TEST(ScaleText, EmptyTextsChangeNothing)
{
    const SCScale before = scaleOf(3.0, 4.0, QStringLiteral("mm"), QStringLiteral("d"));
    SCScale scale = before;
    scale.Read(QString());
    scale.Read(static_cast<const char*>(nullptr));
    scale.Read("");
    // A text that starts with a zero byte counts as empty, whatever follows. The literal is split
    // because "\05" would be a single octal escape.
    scale.Read("\0"
               "5 6\0m\0d\0");
    EXPECT_EQ(scale, before);
}

TEST(ScaleText, IncompleteAndDamagedTexts)
{
    // In the form with both numbers on one line, an unreadable first number also loses the second:
    // "x 5" gives 0 and 0, while "7 y" keeps the 7. A unit cut off at "[pi" still loses its
    // opening bracket.
    const struct
    {
        const char* name;
        std::string bytes; // exactly the bytes handed to the bounded reader
        double factor;
        double offset;
        const char* unit;
        const char* description;
    } cases[] = {
        {"numbers only", std::string("2 3"), 2, 3, "", ""},
        {"unit without its zero", std::string("2 3\0[pi", 7), 2, 3, "pi", ""},
        {"no description", std::string("2 3\0mm\0", 7), 2, 3, "mm", ""},
        {"first number unreadable", std::string("x 5\0mm\0d\0", 10), 0, 0, "mm", "d"},
        {"second number unreadable", std::string("7 y\0mm\0d\0", 10), 7, 0, "mm", "d"},
        {"tabs and blanks around numbers", std::string("\t7 \t-2 \0mm\0d\0", 13), 7, -2, "mm", "d"},
        {"line form after the numbers", std::string("7\n-2\n[mm]\nd\0", 12), 7, -2, "mm", "d"},
        {"two lines only", std::string("4\n5"), 4, 5, "", ""},
        {"three lines", std::string("4\n5\nmm"), 4, 5, "mm", ""},
        {"five lines", std::string("4\n5\n[mm]\nd\ne"), 4, 5, "mm", "d"},
    };
    for (const auto& c : cases)
    {
        SCScale scale;
        // A copy on the heap of exactly these bytes: reading past them fails under ASan.
        std::unique_ptr<char[]> bytes(new char[c.bytes.size()]);
        std::memcpy(bytes.get(), c.bytes.data(), c.bytes.size());
        scale.Read(bytes.get(), c.bytes.size());
        expectScale(scale, c.factor, c.offset, QString::fromLatin1(c.unit), QString::fromLatin1(c.description));
        // Names the first failing case and ends the test there.
        if (HasFailure())
            FAIL() << c.name;
    }

    SCScale lines;
    lines.Read(QStringLiteral("5"));
    expectScale(lines, 5, 0, QString(), QString());
    // On separate lines the numbers are read independently: "abc" gives 0 and the 7 survives.
    // Every bracket in the unit is dropped, not just an outer pair.
    lines.Read(QStringLiteral("abc\n7\n[a]b]\nd"));
    expectScale(lines, 0, 7, QStringLiteral("ab"), QStringLiteral("d"));
}

TEST(ScaleText, EverySetterRunsTheChangeCallback)
{
    SCScale scale;
    int calls = 0;
    scale.setChangedCallback([&calls](const Hn::LinearScale&) { ++calls; });
    scale.Read(QStringLiteral("2\n3\n[mm]\nd"));
    // Factor, offset, unit, description, then the unit again without brackets.
    EXPECT_EQ(calls, 5);
    calls = 0;
    scale.Read("4 5\0m\0e\0");
    // This unit has no brackets, yet the count is five again: the second setting of the unit is
    // not skipped.
    EXPECT_EQ(calls, 5);
    expectScale(scale, 4, 5, QStringLiteral("m"), QStringLiteral("e"));
}

TEST(ScaleText, LongTextsAreWrittenWhole)
{
    const SCScale scale = scaleOf(1.0, 0.0, QString(600, QLatin1Char('u')), QString(600, QLatin1Char('d')));
    // The first 3 is the length of "1 0", the last 3 are the zero bytes, 1206 in all. A call with
    // no buffer asks for this size.
    const int needed = 3 + 600 + 600 + 3;
    EXPECT_EQ(scale.Write(nullptr, 0), -needed);
    std::string bytes(static_cast<std::size_t>(needed), 'x');
    // A buffer of exactly the needed size is enough; there is no further terminating byte.
    ASSERT_EQ(scale.Write(bytes.data(), needed), needed);
    EXPECT_EQ(bytes, scale.ToZeroSeparated());
    SCScale back;
    back.Read(bytes.data(), bytes.size());
    EXPECT_EQ(back, scale);
}
} // namespace
