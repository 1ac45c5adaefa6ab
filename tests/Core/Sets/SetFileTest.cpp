// The ".set" text: the native image set at /data/run1/Cam1 byte for byte, the writing and
// reading rules, escapes, numbers, and the lines of other hosts that a rewrite keeps. Every
// test runs in the C locale and under a locale with a decimal comma.

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/SetFileTestSupport.h"
#include "support/DecimalCommaLocale.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <string>
#include <vector>

namespace
{
using SetApi::C_DataSetParameter;
using SetApi::C_SetUtilities;
using SetTest::describe;
using SetTest::readBytes;
using SetTest::writeBytes;

// Runs every test twice, with the parameter choosing the locale. Numbers in the file must use a
// decimal point in both runs, so code that formats or parses by the current locale fails in the
// second.
class SetFile : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (GetParam())
        {
            // Held by the fixture so that it lives through the whole test body and not just
            // through SetUp. A machine without such a locale skips the second run, and GTEST_SKIP
            // leaves SetUp before the folder is made.
            m_locale = std::make_unique<TestSupport::DecimalCommaLocale>();
            if (!m_locale->active())
                GTEST_SKIP() << "no locale with a decimal comma installed";
        }
        m_folder = TestSupport::makeTempFolder();
    }

    // Joins the name to the test's folder without creating anything; tests that need a subfolder
    // make it themselves.
    QString path(const QString& name) const { return m_folder + u'/' + name; }

    // The store of the native image set "Cam1" with its title, time, comment and identifier.
    static void fillCam1(C_DataSetParameter& parameters)
    {
        // These four names are among the defaults of a new store and are set in place.
        // SetIdentifier is not, so it has to be added and lands at the end. The order of the calls
        // here does not matter for the file, which follows the order of the store.
        parameters.SetValue("SetType", 256);
        parameters.SetValue("SetTime", QStringLiteral("2026-12-14T09:30:00"));
        parameters.SetValue("SetComments", QStringLiteral("first line\nsecond line"));
        parameters.SetValue("SetTitle", QStringLiteral("Cam1"));
        parameters.Add("SetIdentifier", QStringLiteral("Set"));
    }

    // The expected file for that store, defaults included. The line feed in the comment appears as
    // a backslash and an n, so each parameter stays on one line.
    static QByteArray cam1Text(const QString& setFilePath)
    {
        return "// set file <" + setFilePath.toUtf8() +
               "> created by Zentu\n"
               "\n"
               "#GROUP Sets\n"
               "SetType = 256;\n"
               "SetGroups = \"\";\n"
               "SetTime = \"2026-12-14T09:30:00\";\n"
               "SetComments = \"first line\\nsecond line\";\n"
               "SetStart = 1;\n"
               "SetInc = 1;\n"
               "SetEnd = 0;\n"
               "SetSourceSet = \"\";\n"
               "SetTitle = \"Cam1\";\n"
               "SetViewCallback = \"\";\n"
               "SetLoadCallback = \"\";\n"
               "SetIdentifier = \"Set\";\n";
    }

    // The store read from a file of the given text.
    std::unique_ptr<C_DataSetParameter> read(const QByteArray& text, const std::string& declaredDouble = {})
    {
        // Each call overwrites the same file, so a test can read many texts in a loop without one
        // case reaching into the next.
        const QString file = path(QStringLiteral("Read.set"));
        EXPECT_TRUE(writeBytes(file, text));
        auto parameters = std::make_unique<C_DataSetParameter>();
        // A number for a parameter that the store does not know is read as an integer. Declaring
        // it as a double first is what lets 2.5 come back as 2.5 and not as 2.
        if (!declaredDouble.empty())
            parameters->Add(declaredDouble, 0.0);
        EXPECT_TRUE(C_SetUtilities::ReadSetGroupVariables(file, *parameters));
        return parameters;
    }

    // The parameter lines that the store is written as (the lines after "#GROUP Sets").
    QByteArray parameterLines(const C_DataSetParameter& parameters)
    {
        const QString file = path(QStringLiteral("Written.set"));
        // WriteSettings takes over foreign lines from a file that already exists. Removing the old
        // file makes sure the result comes from this store alone.
        QFile::remove(file);
        EXPECT_TRUE(C_SetUtilities::WriteSettings(file, parameters, {}));
        const QByteArray bytes = readBytes(file);
        const qsizetype group = bytes.indexOf("#GROUP Sets\n");
        // The header "#GROUP Sets" and its line feed are 12 bytes. If the header is missing, the
        // whole text is returned, so the failing test can show what was written instead.
        return group < 0 ? bytes : bytes.mid(group + 12);
    }

    QString m_folder;
    std::unique_ptr<TestSupport::DecimalCommaLocale> m_locale;
};

TEST_P(SetFile, NativeImageSetCam1IsWrittenByteForByte)
{
    const QString folder = path(QStringLiteral("data/run1"));
    // The folder must exist first, since WriteSettings does not create missing folders and would
    // return false.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString setFile = folder + QStringLiteral("/Cam1.set");
    C_DataSetParameter parameters;
    fillCam1(parameters);
    ASSERT_TRUE(C_SetUtilities::WriteSettings(setFile, parameters, {}));
    const QByteArray written = readBytes(setFile);
    EXPECT_EQ(written.toStdString(), cam1Text(setFile).toStdString());
    // Three lines come before the parameters (comment, empty line, group header) and twelve
    // parameters follow, which makes 15.
    EXPECT_EQ(written.count('\n'), 15);

    // Rewriting the file it came from gives the same bytes.
    C_DataSetParameter again;
    // The second store starts from its defaults and gets everything else from the file, so equal
    // bytes mean that reading lost neither a value nor the order.
    ASSERT_TRUE(C_SetUtilities::ReadSetGroupVariables(setFile, again));
    ASSERT_TRUE(C_SetUtilities::WriteSettings(setFile, again, {}));
    EXPECT_EQ(readBytes(setFile).toStdString(), written.toStdString());
}

// The header names a path other than that of the file being read. The reader does not compare the
// two, so a set file can be moved and still be read.
TEST_P(SetFile, NativeImageSetCam1ReadsIntoTheDefaultsAndAppendsTheIdentifier)
{
    const auto parameters = read(cam1Text(QStringLiteral("/data/run1/Cam1.set")));
    // Eleven defaults plus SetIdentifier, which the reader had to append because the store did not
    // have it.
    ASSERT_EQ(parameters->GetSize(), 12u);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"SetType", "int:256"},
        {"SetGroups", "text:"},
        {"SetTime", "text:2026-12-14T09:30:00"},
        {"SetComments", "text:first line\nsecond line"},
        {"SetStart", "int:1"},
        {"SetInc", "int:1"},
        {"SetEnd", "int:0"},
        {"SetSourceSet", "text:"},
        {"SetTitle", "text:Cam1"},
        {"SetViewCallback", "text:"},
        {"SetLoadCallback", "text:"},
        {"SetIdentifier", "text:Set"},
    };
    for (unsigned long i = 0; i < expected.size(); ++i)
    {
        // Checks the position as well as the value, because the order in the store decides the
        // order of the lines when it is written again.
        EXPECT_EQ(parameters->GetName(i), expected[i].first);
        EXPECT_EQ(describe(*parameters, expected[i].first), expected[i].second);
    }
}

TEST_P(SetFile, HeaderCarriesThePathAsPassedAndExtraFollowsAnEmptyLine)
{
    const QString file = path(QStringLiteral("Extra.set"));
    C_DataSetParameter parameters;
    parameters.SetValue("SetType", -5);
    // The extra text is passed without a final line feed and must end the file just like that. It
    // is separated from the parameters by one empty line and otherwise copied as it is.
    ASSERT_TRUE(C_SetUtilities::WriteSettings(file, parameters, "#GROUP Host\nHostKey = 1;"));
    const QByteArray text = readBytes(file);
    EXPECT_TRUE(text.startsWith("// set file <" + file.toUtf8() + "> created by Zentu\n\n#GROUP Sets\nSetType = -5;\n"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("SetLoadCallback = \"\";\n\n#GROUP Host\nHostKey = 1;")) << text.toStdString();
    // The output has no byte order mark and no carriage returns, although the reader accepts files
    // that have them.
    EXPECT_FALSE(text.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(text.contains('\r'));
}

struct DoubleCase
{
    const char* name;
    double value;
    const char* written;
};

TEST_P(SetFile, DoublesAreWrittenWithSixSignificantDigits)
{
    // With six significant digits, 0.1234567 is rounded to 0.123457. The exponent form starts
    // where the number before the point would need more than six digits, so 1000000 becomes 1e+06
    // while 100 stays plain, and small values such as -0.000012345 use it too. The largest double
    // is rounded down to 1.79769e+308, which can still be read as a finite number.
    const DoubleCase cases[] = {
        {"SixDigits", 0.1234567, "0.123457"},
        {"Million", 1000000.0, "1e+06"},
        {"Half", 2.5, "2.5"},
        {"Hundred", 100.0, "100"},
        {"Small", -0.000012345, "-1.2345e-05"},
        {"Large", 123456789.0, "1.23457e+08"},
        {"Zero", 0.0, "0"},
        {"Largest", 1.7976931348623157e308, "1.79769e+308"},
    };
    for (const DoubleCase& c : cases)
    {
        C_DataSetParameter parameters;
        parameters.Add("SetValue", c.value);
        const QByteArray lines = parameterLines(parameters);
        const QByteArray line = "SetValue = " + QByteArray(c.written) + ";\n";
        // An added parameter follows the defaults, so its line is the last one and endsWith is
        // enough to find it.
        EXPECT_TRUE(lines.endsWith(line)) << c.name << ": " << lines.toStdString();

        // Read back into a store that declares the parameter as floating point.
        const auto back = read("SetValue = " + QByteArray(c.written) + ";\n", "SetValue");
        // Starts at a value that none of the cases use, so a GetValue that leaves it untouched
        // shows up in the comparison.
        double value = -1;
        EXPECT_TRUE(back->GetValue("SetValue", value)) << c.name;
        // Compared as six-digit text and not as doubles, because the rounding is final: 0.1234567
        // comes back as 0.123457. QByteArray::number writes a point in every locale.
        EXPECT_EQ(QByteArray::number(value, 'g', 6), QByteArray(c.written)) << c.name;
    }
}

struct TextCase
{
    const char* name;
    QString text;
    const char* written; // the value as it stands between the quotes
};

TEST_P(SetFile, TextsAreEscapedOnOneLineAndReadBackUnchanged)
{
    // Tab, line feed, form feed, carriage return, quote and backslash are escaped. The vertical
    // tab and characters beyond ASCII pass through unchanged, the latter as UTF-8. Blanks, equals
    // signs and semicolons inside the quotes need no escape.
    const TextCase cases[] = {
        {"Plain", QStringLiteral("Cam1"), "Cam1"},
        {"Tab", QStringLiteral("a\tb"), "a\\tb"},
        {"LineFeed", QStringLiteral("a\nb"), "a\\nb"},
        {"FormFeed", QStringLiteral("a\fb"), "a\\fb"},
        {"CarriageReturn", QStringLiteral("a\rb"), "a\\rb"},
        {"Quote", QStringLiteral("say \"hi\""), "say \\\"hi\\\""},
        {"Backslash", QStringLiteral("C:\\data\\"), "C:\\\\data\\\\"},
        {"BlanksAtBothEnds", QStringLiteral("  padded  "), "  padded  "},
        {"EqualsAndSemicolon", QStringLiteral("a = b; c;"), "a = b; c;"},
        {"VerticalTabAndUmlaut", QString::fromUtf8("v\vt \xC3\xA4\xE2\x82\xAC"), "v\vt \xC3\xA4\xE2\x82\xAC"},
        {"QuoteLast", QStringLiteral("ends in \""), "ends in \\\""},
        {"Empty", QString(), ""},
    };
    for (const TextCase& c : cases)
    {
        EXPECT_EQ(SetApi::ConvertToFileString(c.text).toUtf8(), QByteArray(c.written)) << c.name;
        // Tests the two conversions as a pair without a file. The part below repeats the trip
        // through a real file, where the reader also has to find the end of the text.
        EXPECT_EQ(SetApi::ConvertFromFileString(SetApi::ConvertToFileString(c.text)), c.text) << c.name;

        C_DataSetParameter parameters;
        parameters.Add("SetText", c.text);
        const QByteArray lines = parameterLines(parameters);
        EXPECT_TRUE(lines.endsWith("SetText = \"" + QByteArray(c.written) + "\";\n")) << c.name;
        // Eleven defaults and the added text make twelve lines. A line feed left unescaped inside
        // a text would raise the count.
        EXPECT_EQ(lines.count('\n'), 12) << c.name;

        // The file that parameterLines has just written; the name must match the one used there.
        const QString file = path(QStringLiteral("Written.set"));
        C_DataSetParameter back;
        ASSERT_TRUE(C_SetUtilities::ReadSetGroupVariables(file, back));
        QString value;
        EXPECT_TRUE(back.GetValue("SetText", value)) << c.name;
        EXPECT_EQ(value, c.text) << c.name;
    }
}

// A backslash before an unknown character is dropped together with that character, and a single
// backslash at the end is dropped as well, so "a\qb\" gives "ab". A text that loses everything
// this way is still stored, as an empty text.
TEST_P(SetFile, UnknownEscapesVanishWithTheirCharacter)
{
    EXPECT_EQ(SetApi::ConvertFromFileString(QStringLiteral("\\q")), QString());
    EXPECT_EQ(SetApi::ConvertFromFileString(QStringLiteral("a\\qb\\")), QStringLiteral("ab"));
    const auto parameters = read("SetQ = \"\\q\";\nSetEmpty = \"\";\n");
    EXPECT_EQ(describe(*parameters, "SetQ"), "text:");
    EXPECT_EQ(describe(*parameters, "SetEmpty"), "text:");
}

// One text to read, the parameter to look at and its expected description. If declaredDouble is
// left out it stays empty, and nothing is declared before reading.
struct ReadCase
{
    const char* name;
    QByteArray file;
    std::string parameter;
    std::string expected;
    std::string declaredDouble = {};
};

// Shows what this reader takes: lines whose name starts with "Set", plus bpInfoString, in whatever
// group they stand. A value needs its equals sign and semicolon, and words after the semicolon are
// ignored. "int:0" for SetType is the default and means that the line was not taken.
TEST_P(SetFile, ReaderTakesSetLinesOfEveryGroup)
{
    // Some rules differ from those of SetFileParser: a later line replaces an earlier one, where
    // the parser's lookup takes the first, and a blank before the name rules the line out. The
    // store's type wins over the text, so a quoted "5" does not change the number SetType, and
    // carriage returns vanish even in the middle of a name.
    const ReadCase cases[] = {
        {"LeadingBlankIsNoName", " SetType = 1;\n", "SetType", "int:0"},
        {"OtherGroupStillRead", "#GROUP Other\nSetType = 1;\n", "SetType", "int:1"},
        {"OtherNamesIgnored", "MyKey = 1;\n", "MyKey", "missing"},
        {"NameIsCaseSensitive", "setType = 4;\n", "SetType", "int:0"},
        {"BpInfoString", "bpInfoString = \"info\";\n", "bpInfoString", "text:info"},
        {"NameUpToFirstBlank", "Settings = 3;\n", "Settings", "int:3"},
        {"TrailingComment", "SetX = 7; trailing words\n", "SetX", "int:7"},
        {"NoSemicolon", "SetX = 7\n", "SetX", "missing"},
        {"NoEquals", "SetX 7;\n", "SetX", "missing"},
        {"CommentLine", "/SetX = 7;\n", "SetX", "missing"},
        {"CrLfLines", "SetTitle = \"Cam1\";\r\nSetType = 2;\r\n", "SetTitle", "text:Cam1"},
        {"ByteOrderMark", "\xEF\xBB\xBFSetType = 9;\n", "SetType", "int:9"},
        {"LastLineWithoutLineFeed", "SetType = 1;\nSetEnd = 12;", "SetEnd", "int:12"},
        {"LaterLineWins", "SetType = 1;\nSetType = 2;\n", "SetType", "int:2"},
        {"UndeclaredNumberIsInteger", "SetX = 2.5;\n", "SetX", "int:2"},
        {"DeclaredDouble", "SetX = 2.5;\n", "SetX", "double:2.5", "SetX"},
        {"TextForNumberIgnored", "SetType = \"5\";\n", "SetType", "int:0"},
        {"NumberForTextIgnored", "SetTitle = 5;\n", "SetTitle", "text:"},
        {"Utf8Text", "SetTitle = \"K\xC3\xA4mmerer\";\n", "SetTitle", "text:K\xC3\xA4mmerer"},
        {"CarriageReturnsDropped", "SetTi\rtle = \"a\rb\";\n", "SetTitle", "text:ab"},
    };
    for (const ReadCase& c : cases)
    {
        const auto parameters = read(c.file, c.declaredDouble);
        EXPECT_EQ(describe(*parameters, c.parameter), c.expected) << c.name;
    }
}

TEST_P(SetFile, ReadingAMissingFileLeavesTheStoreUnchanged)
{
    C_DataSetParameter parameters;
    parameters.SetValue("SetTitle", QStringLiteral("kept"));
    EXPECT_FALSE(C_SetUtilities::ReadSetGroupVariables(path(QStringLiteral("Missing.set")), parameters));
    // A folder exists but cannot be read as a file, and it gives the same result as a missing
    // file: false, with neither a value changed nor a parameter added to the eleven defaults.
    EXPECT_FALSE(C_SetUtilities::ReadSetGroupVariables(m_folder, parameters));
    EXPECT_EQ(describe(parameters, "SetTitle"), "text:kept");
    EXPECT_EQ(parameters.GetSize(), 11u);
}

TEST_P(SetFile, ReadingCleansBackslashesAndDoubledSlashesOfThePath)
{
    ASSERT_TRUE(writeBytes(path(QStringLiteral("Clean.set")), "SetType = 3;\n"));
    C_DataSetParameter parameters;
    // The literal stands for two backslashes. They have to become slashes and then a single slash;
    // left as they are, they would be part of a file name that does not exist.
    QString messy = m_folder + QStringLiteral("\\\\Clean.set");
    ASSERT_TRUE(C_SetUtilities::ReadSetGroupVariables(messy, parameters));
    EXPECT_EQ(describe(parameters, "SetType"), "int:3");
}

TEST_P(SetFile, InfiniteValueForADeclaredDoubleFailsWithTheRangeError)
{
    // The infinite value stands between two ordinary lines to show where reading stops. SetType
    // was already taken, SetX keeps its declared 1, and SetEnd keeps its default 0 because the
    // exception ends the read before its line. A caller that catches the error is left with a
    // partly filled store.
    ASSERT_TRUE(writeBytes(path(QStringLiteral("Inf.set")), "SetType = 3;\nSetX = inf;\nSetEnd = 4;\n"));
    C_DataSetParameter parameters;
    parameters.Add("SetX", 1.0);
    const auto message = TestSupport::thrownMessage<RTE::Exception>(
        [&] { C_SetUtilities::ReadSetGroupVariables(path(QStringLiteral("Inf.set")), parameters); });
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->startsWith(QStringLiteral("Value "))) << message->toStdString();
    EXPECT_EQ(describe(parameters, "SetType"), "int:3");
    EXPECT_EQ(describe(parameters, "SetX"), "double:1");
    EXPECT_EQ(describe(parameters, "SetEnd"), "int:0");
}

// A file that another host has extended: its comment, its own keys and group, a line in
// lower case and a Set line without a value, with CR LF line ends.
const QByteArray hostFile = "// set file </elsewhere/Cam1.set> created by Zentu\r\n"
                            "\r\n"
                            "#GROUP Sets\r\n"
                            "SetType = 256;\r\n"
                            "// a note of the host\r\n"
                            "HostKey = 1;\r\n"
                            "SetTitle = \"Cam1\";\r\n"
                            "\r\n"
                            "#GROUP Host\r\n"
                            "HostValue = \"x\";\r\n"
                            "setlower = 2;\r\n"
                            "SetNoValue\r\n"
                            "\r\n";

// The set lines are written anew from the store, in its order and with the missing defaults added.
// The reader's leftovers follow after one empty line in their old order. The old header and
// "#GROUP Sets" are not among them, or each rewrite would repeat them.
TEST_P(SetFile, RewriteKeepsTheLinesTheReaderDoesNotTake)
{
    const QString file = path(QStringLiteral("Host.set"));
    ASSERT_TRUE(writeBytes(file, hostFile));
    C_DataSetParameter parameters;
    ASSERT_TRUE(C_SetUtilities::ReadSetGroupVariables(file, parameters));
    parameters.SetValue("SetTitle", QStringLiteral("Renamed"));
    ASSERT_TRUE(C_SetUtilities::WriteSettings(file, parameters, {}));

    // The kept lines end in plain line feeds although the host's file had CR LF, and the empty
    // line at its end is gone. "setlower" is kept because the prefix is case-sensitive, and
    // "SetNoValue" because it has no value to read.
    const QByteArray expected = "// set file <" + file.toUtf8() +
                                "> created by Zentu\n"
                                "\n"
                                "#GROUP Sets\n"
                                "SetType = 256;\n"
                                "SetGroups = \"\";\n"
                                "SetTime = \"\";\n"
                                "SetComments = \"\";\n"
                                "SetStart = 1;\n"
                                "SetInc = 1;\n"
                                "SetEnd = 0;\n"
                                "SetSourceSet = \"\";\n"
                                "SetTitle = \"Renamed\";\n"
                                "SetViewCallback = \"\";\n"
                                "SetLoadCallback = \"\";\n"
                                "\n"
                                "// a note of the host\n"
                                "HostKey = 1;\n"
                                "\n"
                                "#GROUP Host\n"
                                "HostValue = \"x\";\n"
                                "setlower = 2;\n"
                                "SetNoValue\n";
    EXPECT_EQ(readBytes(file).toStdString(), expected.toStdString());

    // A second rewrite neither loses nor repeats anything.
    C_DataSetParameter again;
    ASSERT_TRUE(C_SetUtilities::ReadSetGroupVariables(file, again));
    ASSERT_TRUE(C_SetUtilities::WriteSettings(file, again, {}));
    EXPECT_EQ(readBytes(file).toStdString(), expected.toStdString());
}

TEST_P(SetFile, RewriteKeepsBytesThatAreNoUtf8)
{
    const QString file = path(QStringLiteral("Latin1.set"));
    // The byte FC is a letter in Latin-1 but not valid UTF-8. Kept lines therefore have to be
    // copied as bytes; decoding and encoding them again would replace it.
    ASSERT_TRUE(writeBytes(file, "SetType = 1;\nHostName = \"M\xFCller\";\n"));
    C_DataSetParameter parameters;
    ASSERT_TRUE(C_SetUtilities::ReadSetGroupVariables(file, parameters));
    ASSERT_TRUE(C_SetUtilities::WriteSettings(file, parameters, {}));
    EXPECT_TRUE(readBytes(file).endsWith("SetLoadCallback = \"\";\n\nHostName = \"M\xFCller\";\n"));
}

// Covers both sides of replacing a file: a successful write does not disturb someone who is still
// reading the old one, and a failed write leaves the old one in place.
TEST_P(SetFile, WriteReplacesTheFileOnlyByACompleteNewOne)
{
    const QString file = path(QStringLiteral("Cam1.set"));
    C_DataSetParameter parameters;
    fillCam1(parameters);
    ASSERT_TRUE(C_SetUtilities::WriteSettings(file, parameters, {}));
    const QByteArray before = readBytes(file);

    // A reader that has the old file open keeps reading the old text: the new one is
    // written beside it and renamed over it, not written into it.
    QFile open(file);
    ASSERT_TRUE(open.open(QIODevice::ReadOnly));
    parameters.SetValue("SetTitle", QStringLiteral("Changed"));
    ASSERT_TRUE(C_SetUtilities::WriteSettings(file, parameters, {}));
    // The file was opened before the second write but is read only now. It still gives the old
    // text, while opening the path again gives the new one.
    EXPECT_EQ(open.readAll().toStdString(), before.toStdString());
    EXPECT_TRUE(readBytes(file).contains("SetTitle = \"Changed\";\n"));

    // A write that cannot complete (the file-size limit stops it) returns false and
    // leaves the old file as it was.
    const QByteArray current = readBytes(file);
    // A comment of 4096 characters cannot fit under the limit of 1024 bytes set below, so the
    // write has to fail.
    parameters.SetValue("SetComments", QString(4096, u'c'));
    // Starts as true, so the check below can only pass if WriteSettings itself returned false.
    bool written = true;
    {
        const SetTest::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.active());
        written = C_SetUtilities::WriteSettings(file, parameters, {});
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(readBytes(file).toStdString(), current.toStdString());
    // Hidden files are listed too, so a temporary file whose name starts with a dot would also be
    // counted. The one expected entry is Cam1.set itself.
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";
}

// Two places that cannot take the file: a folder that does not exist, and a path already used by a
// folder. Both must give false, and the folder must still be there afterwards.
TEST_P(SetFile, WriteFailsWhereNoFileCanBeWritten)
{
    const C_DataSetParameter parameters;
    EXPECT_FALSE(C_SetUtilities::WriteSettings(path(QStringLiteral("missing/Cam1.set")), parameters, {}));
    const QString folderInTheWay = path(QStringLiteral("Folder.set"));
    ASSERT_TRUE(QDir().mkpath(folderInTheWay));
    EXPECT_FALSE(C_SetUtilities::WriteSettings(folderInTheWay, parameters, {}));
    EXPECT_TRUE(QFileInfo(folderInTheWay).isDir());
}

// Lines no writer makes are read without harm, and a rewrite of what was read is a fixed
// point. (A name that holds "=" is the exception: its value begins after that "=".)
TEST_P(SetFile, HostileLinesReadAndRewriteStably)
{
    const struct
    {
        const char* name;
        // A QByteArray and not a C string, because one case contains zero bytes. That case passes
        // its length of 22 explicitly, as the text would otherwise end at the first zero.
        QByteArray text;
    } cases[] = {
        {"QuotedValueEndingInOneBackslash", "SetTitle = \"abc\\\";\n"},
        {"EqualsLast", "SetX;=\n"},
        {"LoneQuotes", "SetA = \";\nSetB = \"\";\"\nSetC\"; \"\n\"\n"},
        {"OnlySigns", "Set=;\nSet;=\nSet= ;\nSet ;\n=;\n"},
        {"OverlongNumbers", "SetA = " + QByteArray(400, '9') + ";\nSetB = -" + QByteArray(400, '9') + ";\n"},
        {"InvalidUtf8", "SetTitle = \"\xFF\xFE\xC3\";\nSet\xC3\x28 = 1;\nHost\xFF = \"\xE2\x82\";\n"},
        {"NulAndControlBytes", QByteArray("SetTitle = \"a\0b\x01\";\n\x7F\x00\n", 22)},
        {"OnlyCarriageReturns", "\r\r\r"},
        {"HeaderLinesTwice",
         "// set file <a> created by Zentu\n// set file <b> created by Zentu\n#GROUP Sets\n#GROUP Sets\n"},
    };
    // All cases share one file. It is overwritten at the start of each, so lines kept from the
    // case before cannot get into the next.
    const QString file = path(QStringLiteral("Hostile.set"));
    for (const auto& c : cases)
    {
        ASSERT_TRUE(writeBytes(file, c.text)) << c.name;
        C_DataSetParameter first;
        ASSERT_TRUE(C_SetUtilities::ReadSetGroupVariables(file, first)) << c.name;
        // The first rewrite may still change the text, for example by adding defaults and the
        // header. It is the second rewrite that has to reproduce the first byte for byte.
        ASSERT_TRUE(C_SetUtilities::WriteSettings(file, first, {})) << c.name;
        const QByteArray written = readBytes(file);
        C_DataSetParameter second;
        ASSERT_TRUE(C_SetUtilities::ReadSetGroupVariables(file, second)) << c.name;
        ASSERT_TRUE(C_SetUtilities::WriteSettings(file, second, {})) << c.name;
        EXPECT_EQ(readBytes(file).toStdString(), written.toStdString()) << c.name;
        // The size is compared as well, so a kept line that turns into a parameter on the second
        // reading is noticed.
        EXPECT_EQ(second.GetSize(), first.GetSize()) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, SetFile, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The returned text becomes the last part of the test's name.
                             // GoogleTest requires these names to be unique and made of letters,
                             // digits and underscores.
                             return info.param ? "DecimalComma" : "CLocale";
                         });
} // namespace
