/*
 * Checks the message, extra data, source location and log entry of the RTE exceptions, and the
 * macros and the null check that throw them. Messages are read through what(), which gives Latin-1
 * bytes. The logging tests install a handler in the one shared ExceptionLogger and remove it at
 * the end, because the handlers refer to local variables of the test.
 */
#include "Core/Common/Exception.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
struct MessageCase
{
    const char* label;
    // Returns the base class by value, so the derived part is cut off. The expected text must
    // therefore already be stored in the base when the constructor has run.
    std::function<RTE::Exception()> make;
    const char* expected;
};

TEST(Exception, MessagesOfEveryKind)
{
    // The "%2" case makes sure that a placeholder inside the caller's text is not filled with the
    // column. The block size is 2 to the power of 32, one more than 32 bits can hold. The message
    // for a failed delete leaves out the reason, and the euro sign, which Latin-1 lacks, becomes
    // "?".
    const MessageCase cases[] = {
        {"parse", [] { return RTE::ParseError("unexpected token", 3, 7); }, "unexpected token in line 3, column 7"},
        {"parse-unknown", [] { return RTE::ParseError("bad", -1, -1); }, "bad in line -1, column -1"},
        {"parse-placeholder", [] { return RTE::ParseError("x %2 y", 1, 2); }, "x %2 y in line 1, column 2"},
        {"version", [] { return RTE::VersionConflict(12, 3); }, ""},
        {"size", [] { return RTE::DataSizeTooLargeForCompression(3, "FixedBitsOfWord", 4294967296ull); },
         "Compression type 3 (FixedBitsOfWord) can't handle a data block of 4294967296 byte."},
        {"open", [] { return RTE::FileOpenError(QStringLiteral("a.im7")); }, "Error opening file 'a.im7'"},
        {"read", [] { return RTE::FileReadError(QStringLiteral("a.im7")); }, "Error reading from file 'a.im7'"},
        {"write", [] { return RTE::FileWriteError(QStringLiteral("a.im7")); }, "Error writing to file 'a.im7'"},
        {"delete", [] { return RTE::FileDeleteError(QStringLiteral("old"), QStringLiteral("in use")); },
         "Error deleting file or folder 'old'"},
        {"file-plain", [] { return RTE::FileError(QStringLiteral("as given"), QStringLiteral("n")); }, "as given"},
        {"verification-default", [] { return RTE::VerificationFailed(); }, ""},
        {"latin1", [] { return RTE::Exception(QStringLiteral("\u00b0\u00b5\u20ac")); }, "\xb0\xb5?"},
    };
    for (const auto& c : cases)
    {
        const RTE::Exception e = c.make();
        EXPECT_STREQ(e.what(), c.expected) << c.label;
    }
}

TEST(Exception, ExtraData)
{
    RTE::ParseError parse("unexpected token", 3, 7);
    // The bare text stays available without the position that what() appends.
    EXPECT_EQ(parse.errorString(), QStringLiteral("unexpected token"));
    EXPECT_EQ(parse.line(), 3);
    EXPECT_EQ(parse.column(), 7);
    EXPECT_EQ(RTE::VersionConflict(12, 3).version(), QVersionNumber(12, 3));
    RTE::FileDeleteError del(QStringLiteral("old"), QStringLiteral("in use"));
    EXPECT_EQ(del.fileName(), QStringLiteral("old"));
    EXPECT_EQ(del.detailedDescription(), QStringLiteral("in use"));
    EXPECT_EQ(RTE::FileError(QStringLiteral("m"), QStringLiteral("n")).fileName(), QStringLiteral("n"));
}

TEST(Exception, DeviceErrorText)
{
    // setErrorString is protected in QIODevice, so a subclass has to call it. This gives a device
    // with a known error text without a real failure.
    struct FailingDevice : QBuffer
    {
        FailingDevice() { setErrorString(QStringLiteral("No such file or directory")); }
    } failing;
    // The open error adds the device's text after its own message, while the plain FileError below
    // uses the device's text alone.
    RTE::FileOpenError open(failing, QStringLiteral("a.im7"));
    EXPECT_STREQ(open.what(), "Error opening file 'a.im7': No such file or directory");
    EXPECT_EQ(open.fileName(), QStringLiteral("a.im7"));
    RTE::FileError plain(failing, QStringLiteral("a.im7"));
    EXPECT_STREQ(plain.what(), "No such file or directory");
}

TEST(Exception, SetLocationShortensAfterSources)
{
    // The path is cut after the last "Sources", so the first case keeps only "/y". The search
    // respects case and also finds the word inside a longer one, as in "MySources_x". Paths
    // without it stay unchanged.
    const struct
    {
        const char* file;
        const char* expected;
    } cases[] = {
        {"/a/Sources/x/Sources/y", "<sources>/y"},
        {"MySources_x", "<sources>_x"},
        {"sources/y", "sources/y"},
        {"PluginConfiguration.cpp", "PluginConfiguration.cpp"},
        {"../../Build/GeneratedFiles/../../Sources/Core/Common/Parameter/C_NumericValueT.cpp",
         "<sources>/Core/Common/Parameter/C_NumericValueT.cpp"},
    };
    for (const auto& c : cases)
    {
        RTE::Exception e(QStringLiteral("m"));
        e.setLocation(QString::fromUtf8(c.file), 5);
        EXPECT_EQ(e.sourceFile().toStdString(), c.expected);
        EXPECT_EQ(e.sourceLine(), 5u);
    }
}

TEST(Exception, LogEntryReachesAnInstalledHandler)
{
    QString loggerName, entry;
    RTE::ExceptionLogger::instance().setHandler([&](const QString& name, const QString& text) {
        loggerName = name;
        entry = text;
    });
    // Without a location the file name is empty and the line is 0, which leaves the second line of
    // the entry starting with a space.
    RTE::Exception unlocated(QStringLiteral("boom"));
    unlocated.log();
    EXPECT_EQ(loggerName, QStringLiteral("Core.Exception"));
    EXPECT_EQ(entry, QStringLiteral("boom\n (line: 0) \nRTE::Exception"));

    try
    {
        // Nothing here calls log(), so the entry checked in the handler below comes from the
        // macro, which also records file and line.
        RTE_THROW(RTE::LogicError, QStringLiteral("Memory has already been released"));
    }
    catch (const RTE::LogicError& e)
    {
        EXPECT_STREQ(e.what(), "Memory has already been released");
        EXPECT_EQ(e.sourceFile(), QStringLiteral("tests/Core/Common/ExceptionTest.cpp"));
        // The line is taken from the exception and not written out, so the test survives edits
        // above it.
        EXPECT_GT(e.sourceLine(), 0u);
        EXPECT_EQ(
            entry,
            QStringLiteral(
                "Memory has already been released\ntests/Core/Common/ExceptionTest.cpp (line: %1) \nRTE::LogicError")
                .arg(e.sourceLine()));
    }
    // Removes the handler before the strings it writes to go out of scope.
    RTE::ExceptionLogger::instance().setHandler({});
}

TEST(Exception, CheckMacros)
{
    // The variable's name is part of the check, since the macros put the text of their condition
    // into the message.
    const int zero = 0;
    EXPECT_THROW(RTE_ASSERT(zero == 1), RTE::AssertionFailed);
    try
    {
        RTE_ASSERT(zero == 1);
    }
    catch (const RTE::Exception& e)
    {
        EXPECT_STREQ(e.what(), "Assertion failed: 'zero == 1'!");
    }
    try
    {
        // The three macros word their messages differently: here the condition stands without
        // quotes, while the other two put it in single quotes.
        RTE_PRECONDITION(zero > 0);
    }
    catch (const RTE::PreconditionFailed& e)
    {
        EXPECT_STREQ(e.what(), "Precondition failed: zero > 0");
    }
    try
    {
        RTE_CHECK_ARGUMENT(zero != 0);
    }
    catch (const RTE::InvalidArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "Invalid argument: 'zero != 0'");
    }
    EXPECT_NO_THROW(RTE_ASSERT(zero == 0));
}

TEST(Exception, NotNullThrowsWithoutLogging)
{
    int logged = 0;
    RTE::ExceptionLogger::instance().setHandler([&](const QString&, const QString&) { ++logged; });
    try
    {
        // The name and line passed in become the location of the exception and also appear in its
        // message.
        RTE::notNullInternal(std::shared_ptr<int>(), QStringLiteral("SetModule"), 12);
        FAIL() << "no exception";
    }
    catch (const RTE::InvalidArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "Pointer may not be NULL (SetModule, line 12)");
        EXPECT_EQ(e.sourceFile(), QStringLiteral("SetModule"));
        EXPECT_EQ(e.sourceLine(), 12u);
    }
    EXPECT_EQ(logged, 0);
    auto p = std::make_shared<int>(4);
    // A pointer that is not null is handed back and still refers to the same object.
    EXPECT_EQ(RTE::notNullInternal(p, QStringLiteral("f"), 1).get(), p.get());
    RTE::ExceptionLogger::instance().setHandler({});
}
} // namespace
