/*
 * Checks the two ways a ".set" text reaches a parser, through a stream or through a path, and what
 * comes back out when it is written. Most tests build a parser from a short text, look up or
 * change values, and compare the complete written text, so typing, layout and the modified flag
 * are tested together. The flag links the calls: a change sets it, a successful write clears it,
 * and the destructor of a parser with a path writes if it is still set. Tests that need a file
 * therefore give the parser its own block and look at the file after that block ends.
 */
#include "Core/Common/Exception.h"
#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/ParameterValuePrinter.h"
#include "Core/Sets/SetFileParser.h"
#include "Core/Sets/SetFileTestSupport.h"
#include "Core/Sets/SetLogger.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using SetApi::ParameterValue;
using SetApi::SetFileParser;
using SetTest::readBytes;
using SetTest::writeBytes;

// The parser must have taken everything it needs when its constructor returns, because the stream
// and the copied text die with this function. The copy exists because QTextStream needs a pointer
// to a string it may modify.
std::unique_ptr<SetFileParser> parse(const QString& text)
{
    QString copy = text;
    QTextStream stream(&copy);
    return std::make_unique<SetFileParser>(stream);
}

// Goes through the stream form of Write, which also clears the modified flag. A test that wants to
// look at IsModified must do so before it calls this helper, or make a new change afterwards.
std::string written(SetFileParser& parser)
{
    QString text;
    {
        // The stream ends with the inner block, so nothing can still be pending in it when the
        // string is converted to UTF-8 below.
        QTextStream stream(&text);
        parser.Write(stream);
    }
    return text.toStdString();
}

// Gives the expected value for a list of texts. The items are the texts after unescaping, so a tab
// is given as a real tab and not as a backslash and a letter.
ParameterValue texts(std::initializer_list<const char*> items)
{
    QList<QString> list;
    for (const char* item : items)
        list.append(QString::fromUtf8(item));
    return ParameterValue(list);
}

// A failed write is recorded without ending the test, since a function that returns a value cannot
// use the ASSERT macros. The path is returned in either case.
QString newFile(const QString& name, const QByteArray& content)
{
    const QString path = TestSupport::makeTempFolder() + u'/' + name;
    EXPECT_TRUE(writeBytes(path, content));
    return path;
}

// Pins the layout: the comment line, an empty line, then for each group its header, its parameters
// and one empty line. The expected text therefore ends in two line feeds. The flag is read before
// and after the write to show that a stream write clears it as well.
TEST(SetFileParser, WritesItsLayout)
{
    auto parser = parse(QStringLiteral("// first\n"));
    parser->AppendParameter(QStringLiteral("Sets"), QStringLiteral("SetType"), 1);
    parser->AppendParameter(QStringLiteral("Sets"), QStringLiteral("Gain"), 2.5);
    EXPECT_TRUE(parser->IsModified());
    EXPECT_EQ(written(*parser), "// first\n\n#GROUP Sets\nSetType = 1;\nGain = 2.5;\n\n");
    EXPECT_FALSE(parser->IsModified());

    // A parser without comment still writes the comment marker and its blank.
    auto bare = parse(QStringLiteral("#GROUP G\n"));
    EXPECT_EQ(written(*bare), "// \n\n#GROUP G\n\n");
    // Reading the bare marker back must give an empty comment, so that a file without a comment
    // does not gain one by being rewritten.
    EXPECT_EQ(parse(QString::fromStdString(written(*bare)))->GetComment(), QString());
}

// Each case appends one value to an empty parser and compares the whole text. Doubles keep six
// significant digits, so 0.123456789 becomes 0.123457. Quotes inside a text are written as they
// are, whereas ConvertToFileString, tested in SetFileTest.cpp, puts a backslash before them.
TEST(SetFileParser, ValueTextsOfEveryKind)
{
    struct Case
    {
        const char* name;
        std::function<void(SetFileParser&)> append;
        const char* line;
    };
    // The empty list comes out with two blanks between the braces, the one after the opening brace
    // and the one before the closing brace. Read back, this text has no type, as the EmptyList
    // case of the next test shows.
    const Case cases[] = {
        {"Int", [](SetFileParser& p) { p.AppendParameter("G", "x", -12); }, "x = -12;"},
        {"DoubleSixDigits", [](SetFileParser& p) { p.AppendParameter("G", "x", 0.123456789); }, "x = 0.123457;"},
        {"DoubleExponent", [](SetFileParser& p) { p.AppendParameter("G", "x", 1e-7); }, "x = 1e-07;"},
        {"StringEscapes", [](SetFileParser& p) { p.AppendParameter("G", "x", QStringLiteral("A\tB\n\f\r\\ \"q\"")); },
         "x = \"A\\tB\\n\\f\\r\\\\ \"q\"\";"},
        {"IntList",
         [](SetFileParser& p) {
             p.AppendParameter("G", "x", std::vector<int>{1, -2});
         },
         "x = { 1, -2 };"},
        {"DoubleList",
         [](SetFileParser& p) {
             p.AppendParameter("G", "x", std::vector<double>{2.5, 1.0 / 3});
         },
         "x = { 2.5, 0.333333 };"},
        {"StringList",
         [](SetFileParser& p) {
             p.AppendParameter("G", "x", QList<QString>{QStringLiteral("a"), QStringLiteral("b\tc")});
         },
         "x = { \"a\", \"b\\tc\" };"},
        {"StringVector",
         [](SetFileParser& p) { p.AppendParameter("G", "x", std::vector<QString>{QStringLiteral("v")}); },
         "x = { \"v\" };"},
        {"EmptyIntList", [](SetFileParser& p) { p.AppendParameter("G", "x", std::vector<int>{}); }, "x = {  };"},
    };
    for (const Case& c : cases)
    {
        // A fresh parser for each case is needed because all cases use the same name, and
        // appending a name that exists is refused.
        auto parser = parse(QStringLiteral("// c\n"));
        c.append(*parser);
        EXPECT_EQ(written(*parser), std::string("// c\n\n#GROUP G\n") + c.line + "\n\n") << c.name;
    }
}

// Fixes how a value's text decides its type. Digits with an optional minus are an integer; a plus
// sign, a point or an exponent makes a double; text that fits no form gives an invalid value but
// still leaves a parameter behind.
TEST(SetFileParser, TypesValues)
{
    struct Case
    {
        const char* name;
        const char* line;
        ParameterValue expected;
    };
    // Some results are easy to misjudge. An integer that does not fit 32 bits reads as 0 and stays
    // an integer, also inside a list. One fractional item turns a whole list into doubles. List
    // items need a comma followed by a blank, so {1,2} has no type, and in a list of texts "a","b"
    // without the blank is a single item that contains the inner quotes and comma.
    const Case cases[] = {
        {"Int", "x = 5;", ParameterValue(5)},
        {"IntWithoutBlanks", "x=5;", ParameterValue(5)},
        {"NegativeInt", "x = -12;", ParameterValue(-12)},
        {"BlankBeforeSemicolon", "x = 5 ;", ParameterValue()},
        {"PlusMakesDouble", "x = +5;", ParameterValue(5.0)},
        {"IntBeyond32Bits", "x = 3000000000;", ParameterValue(0)},
        {"LeadingPoint", "x = .5;", ParameterValue(0.5)},
        {"Exponent", "x = 1e5;", ParameterValue(1e5)},
        {"NegativeExponent", "x = -2.5E-3;", ParameterValue(-2.5e-3)},
        {"TrailingPoint", "x = 1.;", ParameterValue()},
        {"ExponentWithoutDigits", "x = 1e;", ParameterValue()},
        {"String", "x = \"a\\tb\";", ParameterValue(QStringLiteral("a\tb"))},
        {"StringAllEscapes", "x = \"\\\\\\\"\\f\\n\\r\\t\";", ParameterValue(QStringLiteral("\\\"\f\n\r\t"))},
        {"StringUnknownEscapeDropped", "x = \"a\\qb\";", ParameterValue(QStringLiteral("ab"))},
        {"StringEndingInOneBackslash", "x = \"end\\\";", ParameterValue(QStringLiteral("end"))},
        {"StringWithInnerQuotes", "x = \"say \"hi\"\";", ParameterValue(QStringLiteral("say \"hi\""))},
        {"EmptyString", "x = \"\";", ParameterValue(QString())},
        {"OneQuote", "x = \";", ParameterValue()},
        {"IntList", "x = { 1, 2 };", ParameterValue(std::vector<int>{1, 2})},
        {"IntListOneItem", "x = {5};", ParameterValue(std::vector<int>{5})},
        {"IntListItemBeyond32Bits", "x = { 1, 3000000000 };", ParameterValue(std::vector<int>{1, 0})},
        {"MixedListIsDouble", "x = { 1, 2.5 };", ParameterValue(std::vector<double>{1.0, 2.5})},
        {"ListWithoutBlank", "x = {1,2};", ParameterValue()},
        {"ListWithBlankBeforeComma", "x = {1 , 2};", ParameterValue()},
        {"EmptyList", "x = {  };", ParameterValue()},
        {"StringList", "x = { \"a\", \"b\\tc\" };", texts({"a", "b\tc"})},
        {"StringListWithoutBlank", "x = { \"a\",\"b\" };", texts({"a\",\"b"})},
        {"StringListTrailingComma", "x = { \"a\", };", texts({"a\""})},
        {"StringListEmptyItems", "x = { \"\", \"\" };", texts({"", ""})},
        {"Word", "x = abc;", ParameterValue()},
        {"Nothing", "x = ;", ParameterValue()},
        {"CommentAfterValue", "x = 5; // five", ParameterValue()},
        {"SecondEqualsInValue", "x = a=b;", ParameterValue()},
    };
    for (const Case& c : cases)
    {
        // The group header is required: a parameter line before the first group is not taken as a
        // parameter, and every case would fail at the existence check.
        auto parser = parse(QStringLiteral("#GROUP G\n") + QString::fromUtf8(c.line) + u'\n');
        // GetValue gives an invalid value both for a missing name and for a value without a type.
        // The existence check keeps the cases that expect an invalid value from passing on a line
        // that was not read at all.
        ASSERT_TRUE(parser->ParameterExists(QStringLiteral("x"))) << c.name;
        EXPECT_EQ(parser->GetValue(QStringLiteral("x")), c.expected) << c.name;
    }
}

// One text collects the rules for lines. Only the first comment line becomes the comment, the
// blank after #GROUP is optional, names are trimmed, and group headers are case-sensitive, so
// "#group Lower" opens no group.
TEST(SetFileParser, ReadsGroupsCommentsAndNames)
{
    auto parser = parse(QStringLiteral("  // first  \n"
                                       "// second\n"
                                       "Orphan = 1;\n"
                                       "#GROUPSets\n"
                                       "  A = 1 ;\n"
                                       "my gain = 2;\n"
                                       "// gain = 3;\n"
                                       "no parameter here\n"
                                       "#GROUP  Other  \n"
                                       "A = 4;\n"
                                       "B = 5;\n"
                                       "#GROUP Sets\n"
                                       "C = 6;\n"
                                       "#group Lower\n"));
    EXPECT_EQ(parser->GetComment(), QStringLiteral("first"));
    EXPECT_EQ(parser->GetGroupNames(), (std::vector<QString>{"Sets", "Other", "Sets"}));
    // GetParameterCount gives the number of groups, not of parameters. The text has three headers
    // that count, two of them named Sets, and groups of the same name are not merged.
    EXPECT_EQ(parser->GetParameterCount(), 3u);
    EXPECT_TRUE(parser->GroupExists(QStringLiteral("Other")));
    EXPECT_FALSE(parser->GroupExists(QStringLiteral("Lower")));
    EXPECT_FALSE(parser->GroupExists(QStringLiteral("sets")));

    // Names are the whole text before the first "=".
    std::vector<QString> names;
    // Inside a group a line that starts with slashes is still a parameter if it holds an equals
    // sign, which is why "// gain" turns up as a name. The line without an equals sign does not.
    for (const auto& p : parser->GetParameters(QStringLiteral("Sets")))
        names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<QString>{"A", "my gain", "// gain"}));
    EXPECT_EQ(parser->GetValue(QStringLiteral("my gain")), ParameterValue(2));
    EXPECT_EQ(parser->GetValue(QStringLiteral("// gain")), ParameterValue(3));
    EXPECT_FALSE(parser->ParameterExists(QStringLiteral("Orphan")));
    // ParameterExists searches all groups, while GetParameters stops at the first group of the
    // given name. C stands in the second Sets group, so the first call finds it and the list from
    // the second does not.
    EXPECT_TRUE(parser->ParameterExists(QStringLiteral("C")));
    EXPECT_FALSE(parser->GetParameters(QStringLiteral("Sets")).Exists(QStringLiteral("C")));

    // The first of a repeated name counts; a lookup by group name takes the first group.
    EXPECT_EQ(parser->GetValue(QStringLiteral("A")), ParameterValue());
    // Asking through the group is the way to reach a name that an earlier group also uses. Over
    // the whole parser, A is the untyped "1 ;" of Sets; within Other it is 4.
    EXPECT_EQ(parser->GetParameters(QStringLiteral("Other")).GetValue(QStringLiteral("A")), ParameterValue(4));
    EXPECT_TRUE(parser->GetParameters(QStringLiteral("Missing")).empty());
    // Neither an unknown group nor an unknown name raises an error. A caller gets an empty list or
    // an invalid value and has to check for it.
    EXPECT_FALSE(parser->GetValue(QStringLiteral("missing")).IsValid());
    EXPECT_FALSE(parser->IsModified());

    // Groups of a further text are appended.
    QString more = QStringLiteral("#GROUP Third\nD = 7;\n");
    QTextStream stream(&more);
    // Parsing a second text adds to what is there and does not start over: three groups become
    // four. The added text has no comment line, and the earlier comment stays.
    parser->ParseSetFile(stream);
    EXPECT_EQ(parser->GetParameterCount(), 4u);
    EXPECT_EQ(parser->GetValue(QStringLiteral("D")), ParameterValue(7));
    EXPECT_EQ(parser->GetComment(), QStringLiteral("first"));
}

// Ten parameters in two groups must give a count of 2, which tells a count of groups apart from a
// count of parameters or of the parameters per group.
TEST(SetFileParser, GroupCountOfTwoGroupsOfFive)
{
    QString text = QStringLiteral("// c\n");
    for (const char* group : {"One", "Two"})
    {
        text += QStringLiteral("#GROUP %1\n").arg(QLatin1String(group));
        // The first arg call fills %1 and the second fills both places of %2, so group Two with 4
        // gives "Two4 = 4;". The group name in front keeps the names distinct across groups, which
        // a lookup over the whole parser needs.
        for (int i = 0; i < 5; ++i)
            text += QStringLiteral("%1%2 = %2;\n").arg(QLatin1String(group)).arg(i);
    }
    auto parser = parse(text);
    EXPECT_EQ(parser->GetParameterCount(), 2u);
    EXPECT_EQ(parser->GetParameters(QStringLiteral("Two")).size(), 5u);
    EXPECT_EQ(parser->GetValue(QStringLiteral("Two4")), ParameterValue(4));
}

// The two constructors treat missing data differently: an empty stream is an error, while a path
// to an empty or absent file gives an empty parser that can be filled.
TEST(SetFileParser, EmptyInput)
{
    QString empty;
    QTextStream stream(&empty);
    try
    {
        SetFileParser parser(stream);
        FAIL() << "an empty stream was parsed";
    }
    catch (const RTE::VerificationFailed& error)
    {
        // The message, the source name and the line number carried by the error are all pinned.
        // Changing any of them in the parser requires the same change here.
        EXPECT_EQ(error.message(), QStringLiteral("Cannot read from stream: no more data available."));
        EXPECT_EQ(error.sourceFile(), QStringLiteral("SetFileParser"));
        EXPECT_EQ(error.sourceLine(), 399u);
    }

    // Through a path, an empty or missing file gives an empty parser.
    const QString emptyFile = newFile(QStringLiteral("Empty.set"), QByteArray());
    const QString missing = TestSupport::makeTempFolder() + QStringLiteral("/Missing.set");
    for (const QString& path : {emptyFile, missing})
    {
        // The parser lives for one pass of the loop, so its destructor has already run when the
        // test looks for the missing file afterwards. Since nothing was changed, that destructor
        // must not create the file.
        SetFileParser parser(path);
        EXPECT_EQ(parser.GetParameterCount(), 0u);
        EXPECT_EQ(parser.GetComment(), QString());
        EXPECT_FALSE(parser.IsModified());
    }
    EXPECT_FALSE(QFile::exists(missing)) << "an unchanged parser wrote the file";
}

// Sends one value of each kind through append, write, read and a second write. The first
// comparison shows that no value changes, the second that the written text is a fixed point.
TEST(SetFileParser, RoundTripOfEveryKind)
{
    auto parser = parse(QStringLiteral("// round trip\n"));
    // The doubles are chosen to survive the trip: they need no more than six significant digits,
    // and each has a fraction or an exponent in its text. A whole number such as 5 would come back
    // as an integer and compare unequal. The text "e,f" shows that a comma inside an item does not
    // split it.
    const std::vector<std::pair<QString, ParameterValue>> values = {
        {"Int", ParameterValue(std::numeric_limits<int>::min())},
        {"Double", ParameterValue(-2.5e-12)},
        {"String", ParameterValue(QStringLiteral("tab\tline\nff\fcr\r back\\slash \"quoted\" \u00e4\u20ac"))},
        {"EmptyString", ParameterValue(QString())},
        {"Ints", ParameterValue(std::vector<int>{0, -1, std::numeric_limits<int>::max()})},
        {"Doubles", ParameterValue(std::vector<double>{0.5, -1e+20, 3.25})},
        {"Texts", texts({"a\tb", "", "c\\d", "e,f"})},
    };
    for (const auto& [name, value] : values)
    {
        // AppendParameter is chosen by the C++ type of its argument, but the table knows the kind
        // only at run time, so each kind needs its own call. Lists of texts go through the default
        // branch, and a new kind added to the table needs a case of its own.
        switch (value.GetType())
        {
        case ParameterValue::IntValue:
            parser->AppendParameter(QStringLiteral("Values"), name, value.GetInt());
            break;
        case ParameterValue::DoubleValue:
            parser->AppendParameter(QStringLiteral("Values"), name, value.GetDouble());
            break;
        case ParameterValue::StringValue:
            parser->AppendParameter(QStringLiteral("Values"), name, value.GetString());
            break;
        case ParameterValue::IntListValue:
            parser->AppendParameter(QStringLiteral("Values"), name, value.GetIntVector());
            break;
        case ParameterValue::DoubleListValue:
            parser->AppendParameter(QStringLiteral("Values"), name, value.GetDoubleVector());
            break;
        default:
            parser->AppendParameter(QStringLiteral("Values"), name, value.GetStringVector());
            break;
        }
    }
    const std::string text = written(*parser);
    auto reread = parse(QString::fromStdString(text));
    EXPECT_EQ(reread->GetComment(), QStringLiteral("round trip"));
    for (const auto& [name, value] : values)
        EXPECT_EQ(reread->GetValue(name), value) << name.toStdString();
    EXPECT_EQ(written(*reread), text);
}

// Ties the two implementations of the format together: C_SetUtilities writes, SetFileParser reads
// and rewrites, and C_SetUtilities reads the result. A change to the format on one side alone
// shows up here.
TEST(SetFileParser, ReadsAndRewritesTheSetUtilitiesFile)
{
    const QString setPath = TestSupport::makeTempFolder() + QStringLiteral("/Cam1.set");
    SetApi::C_DataSetParameter parameters;
    parameters.Add("SetType", 256);
    parameters.Add("SetTitle", QStringLiteral("Cam \"1\"\tleft"));
    parameters.Add("SetFrequency", 12.5);
    ASSERT_TRUE(SetApi::C_SetUtilities::WriteSettings(setPath, parameters, {}));
    const QByteArray original = readBytes(setPath);
    // The first line without its line feed. It holds the path of the file, and the parser has to
    // reproduce it exactly both on a stream and in the rewritten file.
    const QByteArray header = original.left(original.indexOf('\n'));

    {
        SetFileParser parser(setPath);
        EXPECT_EQ(parser.GetGroupNames(), std::vector<QString>{QStringLiteral("Sets")});
        EXPECT_EQ(parser.GetComment(), QStringLiteral("set file <%1> created by Zentu").arg(setPath));
        EXPECT_EQ(parser.GetValue(QStringLiteral("SetType")), ParameterValue(256));
        // The set utilities write the inner quotes with a backslash, so this also shows that the
        // parser removes escapes which its own writer does not produce.
        EXPECT_EQ(parser.GetValue(QStringLiteral("SetTitle")), ParameterValue(QStringLiteral("Cam \"1\"\tleft")));
        EXPECT_EQ(parser.GetValue(QStringLiteral("SetFrequency")), ParameterValue(12.5));
        // SetInc was not set by the test. It is one of the defaults that a new C_DataSetParameter
        // already holds and that are written along with the rest, which is also why the size is
        // compared with GetSize and not with 3.
        EXPECT_EQ(parser.GetValue(QStringLiteral("SetInc")), ParameterValue(1));
        EXPECT_EQ(parser.GetParameters(QStringLiteral("Sets")).size(), parameters.GetSize());

        QString text;
        QTextStream stream(&text);
        parser.Write(stream);
        EXPECT_EQ(text.left(text.indexOf(u'\n')).toUtf8(), header);

        // These changes must follow the stream write above. That write clears the modified flag,
        // so values set before it would not be written to the file when the parser is destroyed.
        parser.SetValue(QStringLiteral("SetTitle"), QStringLiteral("Cam2"));
        parser.SetValue(QStringLiteral("SetFrequency"), 20.0);
    } // the destructor writes the change

    // The set utilities read the rewritten file.
    SetApi::C_DataSetParameter reread;
    // The parameter is declared as a double before reading, because the set utilities take an
    // undeclared number as an integer.
    reread.Add("SetFrequency", 0.0);
    ASSERT_TRUE(SetApi::C_SetUtilities::ReadSetGroupVariables(setPath, reread));
    EXPECT_EQ(SetTest::describe(reread, "SetTitle"), "text:Cam2");
    EXPECT_EQ(SetTest::describe(reread, "SetFrequency"), "double:20");
    EXPECT_EQ(SetTest::describe(reread, "SetType"), "int:256");
    const QByteArray rewritten = readBytes(setPath);
    EXPECT_TRUE(rewritten.startsWith(header + "\n\n#GROUP Sets\n")) << rewritten.toStdString();
}

// Each case makes one refused call and checks the error and that the parser is as before. Where
// several checks could fail, the expected message shows which one comes first: for appending, the
// group name, then an empty name, then whitespace, then an existing name.
TEST(SetFileParser, RefusalsComeInOrderAndChangeNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(SetFileParser&)> call;
        const char* message;
        unsigned int line;
    };
    const char* empty = "parameter name must not be empty";
    const char* space = "parameter name must not contain whitespace characters";
    // The name "my gain" exists in the text, since the reader accepts blanks in names, yet
    // SetValue refuses it for its blank before looking it up. "Gain" appended to another group is
    // refused as well, because a name must be new to the whole parser and not just to its group.
    const Case cases[] = {
        {"SetValueEmptyName", [](SetFileParser& p) { p.SetValue("", 1); }, empty, 365},
        {"SetValueBlankName", [](SetFileParser& p) { p.SetValue(" ", 1); }, space, 366},
        {"SetValueTabInName", [](SetFileParser& p) { p.SetValue("a\tb", 1.5); }, space, 366},
        {"SetValueNameOfSpaceExists", [](SetFileParser& p) { p.SetValue("my gain", 1); }, space, 366},
        {"SetValueMissing", [](SetFileParser& p) { p.SetValue("Missing", QStringLiteral("x")); },
         "Parameter does not exist. Append a new one instead", 367},
        {"SetValueOtherCase", [](SetFileParser& p) { p.SetValue("gain", std::vector<int>{1}); },
         "Parameter does not exist. Append a new one instead", 367},
        {"AppendEmptyGroupFirst", [](SetFileParser& p) { p.AppendParameter("", "", 1); },
         "group name must not be empty", 382},
        {"AppendEmptyGroupOfExisting", [](SetFileParser& p) { p.AppendParameter("", "Gain", 1); },
         "group name must not be empty", 382},
        {"AppendEmptyName", [](SetFileParser& p) { p.AppendParameter("G", "", 1); }, empty, 383},
        {"AppendBlankInName", [](SetFileParser& p) { p.AppendParameter("G", "my gain", 1); }, space, 384},
        {"AppendExistsInOtherGroup", [](SetFileParser& p) { p.AppendParameter("New", "Gain", 2); },
         "Parameter already exists", 385},
        {"AppendExistsInSameGroup",
         [](SetFileParser& p) { p.AppendParameter("Sets", "Gain", std::vector<double>{1.0}); },
         "Parameter already exists", 385},
    };
    for (const Case& c : cases)
    {
        auto parser = parse(QStringLiteral("// c\n#GROUP Sets\nGain = 2;\nmy gain = 3;\n"));
        const std::string before = written(*parser);
        try
        {
            c.call(*parser);
            // Records the missing refusal and goes on, so one wrong case does not hide the others.
            ADD_FAILURE() << c.name << ": no refusal";
        }
        catch (const RTE::VerificationFailed& error)
        {
            EXPECT_EQ(error.message().toStdString(), c.message) << c.name;
            EXPECT_EQ(error.sourceFile(), QStringLiteral("SetFileParser")) << c.name;
            EXPECT_EQ(error.sourceLine(), c.line) << c.name;
        }
        // The flag has to be checked before the text, since writing clears it and would hide a
        // change. The group names are compared too, because a refused append to "New" must not
        // leave an empty group behind.
        EXPECT_FALSE(parser->IsModified()) << c.name;
        EXPECT_EQ(written(*parser), before) << c.name;
        EXPECT_EQ(parser->GetGroupNames(), std::vector<QString>{QStringLiteral("Sets")}) << c.name;
    }
}

// Follows one parser through a chain of changes. Every expected text builds on the one before, so
// a step cannot be moved or dropped without adapting those after it.
TEST(SetFileParser, SetAppendAndRemove)
{
    auto parser = parse(QStringLiteral("// c\n#GROUP A\nX = 1;\nY = 2;\nX = 3;\n#GROUP B\nX = 4;\nZ = 5;\n"));
    // A lookup returns the first X, but setting reaches all of them: both in group A and the one
    // in group B change, and the new value may be of another type than the old.
    parser->SetValue(QStringLiteral("X"), std::vector<QString>{QStringLiteral("v")});
    EXPECT_TRUE(parser->IsModified());
    EXPECT_EQ(written(*parser),
              "// c\n\n#GROUP A\nX = { \"v\" };\nY = 2;\nX = { \"v\" };\n\n#GROUP B\nX = { \"v\" };\nZ = 5;\n\n");

    // A new group lands at the end; an existing one takes the parameter at its end.
    parser->AppendParameter(QStringLiteral("New"), QStringLiteral("Gain"), 2);
    parser->AppendParameter(QStringLiteral("A"), QStringLiteral("W"), 0.5);
    EXPECT_EQ(parser->GetGroupNames(), (std::vector<QString>{"A", "B", "New"}));
    EXPECT_EQ(written(*parser), "// c\n\n#GROUP A\nX = { \"v\" };\nY = 2;\nX = { \"v\" };\nW = 0.5;\n\n"
                                "#GROUP B\nX = { \"v\" };\nZ = 5;\n\n#GROUP New\nGain = 2;\n\n");

    // Removal also covers each occurrence in both groups. The groups themselves stay, with their
    // remaining parameters in the old order.
    parser->RemoveParameter(QStringLiteral("X"));
    EXPECT_TRUE(parser->IsModified());
    EXPECT_FALSE(parser->ParameterExists(QStringLiteral("X")));
    EXPECT_EQ(written(*parser), "// c\n\n#GROUP A\nY = 2;\nW = 0.5;\n\n#GROUP B\nZ = 5;\n\n#GROUP New\nGain = 2;\n\n");

    // An empty name does nothing; a name that is not there still counts as a change.
    parser->RemoveParameter(QString());
    EXPECT_FALSE(parser->IsModified());
    parser->RemoveParameter(QStringLiteral("Nothing"));
    EXPECT_TRUE(parser->IsModified());

    // Without a group nothing changes.
    auto noGroups = parse(QStringLiteral("// only a comment\n"));
    noGroups->RemoveParameter(QStringLiteral("Nothing"));
    EXPECT_FALSE(noGroups->IsModified());
}

// Files that the parser cannot fully type, and lines it does not read: an unchanged parse
// and write gives the same bytes.
TEST(SetFileParser, UnchangedFilesWriteBackByteIdentical)
{
    struct Case
    {
        const char* name;
        const char* text;
    };
    // The values here would change if they were rebuilt from their typed form: 0.123456789 would
    // become 0.123457, and the escape in "a\qb" would be lost. The original line must be kept for
    // them. Each text already has the comment line and the empty lines of the writer's layout,
    // because those are added where they are missing.
    const Case cases[] = {
        {"UntypedValues", "// odd values\n\n#GROUP Sets\n"
                          "Big = 3000000000;\n"
                          "Spaced = 5 ;\n"
                          "EmptyList = {  };\n"
                          "Tight = {1,2};\n"
                          "Word = abc;\n"
                          "Nothing = ;\n"
                          "Trailing = 5; // five\n\n"},
        {"ValuesThatWouldChange", "// lossy\n\n#GROUP Sets\n"
                                  "Precise = 0.123456789;\n"
                                  "Exponent = 1e5;\n"
                                  "Plus = +5;\n"
                                  "UnknownEscape = \"a\\qb\";\n"
                                  "LoneBackslash = \"end\\\";\n"
                                  "InnerItems = { \"a\", \"b\", \"c\\\", \"d\" };\n"
                                  "Padded   =   7;\n"
                                  "  Indented = 8;\n\n"},
        {"LinesBeforeTheFirstGroup", "// header\n\n"
                                     "loose line\n"
                                     "Orphan = 1;\n"
                                     "// another comment\n"
                                     "\n"
                                     "#GROUP Sets\nA = 1;\n\n"},
        {"LinesInsideGroups", "// c\n\n#GROUP Sets\n"
                              "A = 1;\n"
                              "// about B\n"
                              "\n"
                              "B = \"x\";\n"
                              "no parameter\n\n"
                              "#GROUP Sets\nA = 2;\n\n"
                              "#GROUP Empty\n\n"},
        {"WriterLayout", "// written\n\n#GROUP G\nI = 1;\nD = 2.5;\nS = \"a\\tb\";\nL = { 1, 2 };\n"
                         "F = { 1.5, 2 };\nT = { \"x\", \"y\" };\n\n"},
    };
    for (const Case& c : cases)
    {
        const QString path = newFile(QStringLiteral("Odd.set"), QByteArray(c.text));
        SetFileParser parser(path);
        // Write reports success for a parser without changes too. The file and the stream output
        // are then compared separately, as they are two ways out of the parser.
        EXPECT_TRUE(parser.Write()) << c.name;
        EXPECT_EQ(readBytes(path).toStdString(), c.text) << c.name;
        EXPECT_EQ(written(parser), c.text) << c.name;
    }
}

// Line ends are the exception to byte-for-byte copies: carriage returns at the end of a line are
// dropped, even doubled ones as after "note". The expected text also gains the empty line that
// closes the last group.
TEST(SetFileParser, CarriageReturnLineEndsAreWrittenAsLineFeeds)
{
    const QString path = newFile(QStringLiteral("Windows.set"),
                                 QByteArray("// c\r\n\r\n#GROUP Sets\r\nA = 1;\r\nnote\r\r\nB = \"x\";\r\n"));
    SetFileParser parser(path);
    EXPECT_EQ(parser.GetValue(QStringLiteral("A")), ParameterValue(1));
    EXPECT_EQ(parser.GetValue(QStringLiteral("B")), ParameterValue(QStringLiteral("x")));
    const std::string text = "// c\n\n#GROUP Sets\nA = 1;\nnote\nB = \"x\";\n\n";
    EXPECT_EQ(written(parser), text);
    // The text written reads back the same.
    EXPECT_EQ(written(*parse(QString::fromStdString(text))), text);

    // A stream hands over a carriage return before the line end's own.
    auto fromStream = parse(QStringLiteral("#GROUP G\nnote\r\r\nA = 1;\r\r\n"));
    const std::string streamText = "// \n\n#GROUP G\nnote\nA = 1;\n\n";
    EXPECT_EQ(written(*fromStream), streamText);
    EXPECT_EQ(written(*parse(QString::fromStdString(streamText))), streamText);
}

// A value read from an odd text keeps that text until it is set. Big reads as 0 yet still stands
// for its original digits; after SetValue the new value is written in its place, while the
// untouched "Keep = 1e5" and the note stay as they were.
TEST(SetFileParser, KeptTextGivesWayToANewValue)
{
    auto parser = parse(QStringLiteral("// c\n\n#GROUP Sets\nBig = 3000000000;\nOdd = 5 ;\n// note\nKeep = 1e5;\n"));
    EXPECT_EQ(parser->GetValue(QStringLiteral("Big")), ParameterValue(0));
    EXPECT_EQ(parser->GetValue(QStringLiteral("Odd")), ParameterValue());
    parser->SetValue(QStringLiteral("Big"), 7);
    parser->SetValue(QStringLiteral("Odd"), QStringLiteral("five"));
    parser->AppendParameter(QStringLiteral("Sets"), QStringLiteral("New"), 1);
    EXPECT_EQ(written(*parser), "// c\n\n#GROUP Sets\nBig = 7;\nOdd = \"five\";\n// note\nKeep = 1e5;\nNew = 1;\n\n");
}

TEST(SetFileParser, WritesBesideAndReplaces)
{
    const QByteArray original("// c\n\n#GROUP Sets\nA = 1;\n\n");
    const QString path = newFile(QStringLiteral("Cam.set"), original);
    const QString link = QFileInfo(path).absolutePath() + QStringLiteral("/Link.set");
    // A hard link is a second name for the same file, so it can tell the two ways of saving apart.
    // Writing into the file would change what both names show; putting a new file in its place
    // leaves the link with the old content.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);

    SetFileParser parser(path);
    parser.SetValue(QStringLiteral("A"), 2);
    ASSERT_TRUE(parser.Write());
    EXPECT_FALSE(parser.IsModified());
    EXPECT_EQ(readBytes(path), QByteArray("// c\n\n#GROUP Sets\nA = 2;\n\n"));
    // The old file was replaced, not written over: another name of it keeps the old text.
    EXPECT_EQ(readBytes(link), original);

    // Without a path there is nothing to write to.
    auto fromStream = parse(QStringLiteral("#GROUP G\n"));
    fromStream->AppendParameter(QStringLiteral("G"), QStringLiteral("A"), 1);
    // A parser made from a stream has no path, so Write returns false and the change stays marked
    // as unsaved.
    EXPECT_FALSE(fromStream->Write());
    EXPECT_TRUE(fromStream->IsModified());
}

TEST(SetFileParser, AFailedWriteKeepsTheOldFileAndIsReported)
{
    const QByteArray original("// c\n\n#GROUP Sets\nA = 1;\n\n");
    const QString path = newFile(QStringLiteral("Cam.set"), original);
    const QString folder = QFileInfo(path).absolutePath();
    // At 100000 characters the value is far beyond the limit of 4096 bytes used below, so the
    // write must fail part of the way through.
    const QString large(100000, u'x');

    std::vector<QString> entries;
    // The handler refers to the local vector, so it has to be taken away before that vector is
    // gone. It stays in place until the block has ended, because the entry of interest is made by
    // the parser's destructor.
    SetApi::SetLogger::instance().setHandler(
        [&entries](const QString&, const QString& entry) { entries.push_back(entry); });
    {
        // Declared first, so that the limit holds while the parser is destroyed.
        SetTest::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        SetFileParser parser(path);
        parser.AppendParameter(QStringLiteral("Sets"), QStringLiteral("Large"), large);
        EXPECT_FALSE(parser.Write());
        EXPECT_TRUE(parser.IsModified());
        EXPECT_EQ(readBytes(path), original);
        // An explicit Write reports failure by its return value and logs nothing. The destructor
        // cannot return anything, so it makes the single log entry that is checked after the
        // block.
        EXPECT_TRUE(entries.empty());
    } // the destructor fails as well, under the limit, and says so
    SetApi::SetLogger::instance().setHandler({});

    EXPECT_EQ(readBytes(path), original);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].contains(path)) << entries[0].toStdString();
    // No half-written file is left beside it.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("Cam.set")});

    // Without the limit, the change arrives.
    {
        SetFileParser parser(path);
        parser.AppendParameter(QStringLiteral("Sets"), QStringLiteral("Large"), large);
    }
    // Shows that the long value can be written and read in full, so the earlier failure came from
    // the limit and not from the size of the value as such.
    EXPECT_EQ(SetFileParser(path).GetValue(QStringLiteral("Large")), ParameterValue(large));
}

TEST(SetFileParser, DestructorWritesOnlyAChangedParser)
{
    // The text lacks a comment, blanks around the equals sign and a final line feed. Any write
    // would add the layout around it, so equal bytes prove that the unchanged parser wrote
    // nothing.
    const QByteArray text("#GROUP Sets\nA=1;");
    const QString path = newFile(QStringLiteral("Cam.set"), text);
    {
        SetFileParser parser(path);
        EXPECT_EQ(parser.GetValue(QStringLiteral("A")), ParameterValue(1));
    }
    EXPECT_EQ(readBytes(path), text);
    {
        SetFileParser parser(path);
        // Removing an unknown name counts as a change although no parameter goes away, which is
        // enough to trigger the write. The result gains the comment marker and the empty lines,
        // while "A=1;" keeps its own spacing.
        parser.RemoveParameter(QStringLiteral("Missing"));
    }
    EXPECT_EQ(readBytes(path), QByteArray("// \n\n#GROUP Sets\nA=1;\n\n"));
}
} // namespace
