// Every exception of the library's hierarchy that carries the system's error number gives
// it to RTE::SystemErrorOf, whichever class of the hierarchy it is caught as; one that
// carries none gives 0.

#include "Core/Common/Exception.h"
#include "Core/Common/StorageErrors.h"
#include "Core/Common/SystemFileError.h"
#include "Core/Sets/SetReplace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

namespace
{
// One row ties a thrower to what its exception must report. The test passes the number in when it
// calls `raise`, so one row serves for several error numbers.
struct Case
{
    const char* name;
    //! Throws the exception; the number it should carry is `code`.
    std::function<void(int code)> raise;
    // When false, the lambda ignores its argument and the expected number is 0 for whatever `code`
    // the loop passes.
    bool carriesNumber;
    //! The file the exception names (empty: none).
    const char* file;
};

// The `file` literals in the table repeat this text and are compared with the name the exception
// returns, so a change here has to be made there too.
const QString path = QStringLiteral("/data/run/B00001.im7");

// An empty `file` switches the name check off instead of demanding an empty name. The
// StorageFileError row relies on this: it is built with `path`, yet its name isn't compared.
const Case cases[] = {
    {"SystemFileOpenError", [](int code) { throw RTE::SystemFileOpenError(QStringLiteral("open"), path, code); }, true,
     "/data/run/B00001.im7"},
    {"SystemFileWriteError", [](int code) { throw RTE::SystemFileWriteError(QStringLiteral("write"), path, code); },
     true, "/data/run/B00001.im7"},
    {"FileVerificationFailed",
     [](int code) { throw RTE::FileVerificationFailed(QStringLiteral("verify"), path, code); }, true,
     "/data/run/B00001.im7"},
    {"SystemFileIOError", [](int code) { throw RTE::SystemFileIOError(QStringLiteral("io"), path, code); }, true,
     "/data/run/B00001.im7"},
    {"SetReplaceError", [](int code) { throw SetApi::SetReplaceError(QStringLiteral("replace"), path, code); }, true,
     "/data/run/B00001.im7"},
    // Errors without a number of the system.
    {"FileWriteError", [](int) { throw RTE::FileWriteError(path); }, false, "/data/run/B00001.im7"},
    {"FileError", [](int) { throw RTE::FileError(QStringLiteral("file"), path); }, false, "/data/run/B00001.im7"},
    {"VerificationFailed", [](int) { throw RTE::VerificationFailed(QStringLiteral("verify")); }, false, ""},
    {"FileIOError", [](int) { throw RTE::FileIOError(QStringLiteral("io")); }, false, ""},
    {"StorageFileError", [](int) { throw Storage::StorageFileError(QStringLiteral("storage"), path); }, false, ""},
    {"Exception", [](int) { throw RTE::Exception(QStringLiteral("plain")); }, false, ""},
};

TEST(SystemErrorOf, EveryErrorCarryingANumberGivesItWhateverItIsCaughtAs)
{
    for (const Case& c : cases)
        for (const int code : {ENOSPC, EACCES, EFBIG, EXDEV})
        {
            SCOPED_TRACE(std::string(c.name) + " errno " + std::to_string(code));
            const int expected = c.carriesNumber ? code : 0;
            // -1 is neither 0 nor one of the error numbers used, so a number that was never
            // fetched can't pass for a correct one.
            int asStd = -1;
            int asCore = -1;
            QString file;
            try
            {
                c.raise(code);
                ADD_FAILURE() << "nothing thrown";
            }
            catch (const std::exception& error)
            {
                asStd = RTE::SystemErrorOf(error);
                // The same object is asked twice, first as std::exception and then as
                // RTE::Exception, because the result must not depend on the static type of the
                // reference.
                const auto* core = dynamic_cast<const RTE::Exception*>(&error);
                ASSERT_NE(core, nullptr);
                asCore = RTE::SystemErrorOf(*core);
                // The name is looked up through three separate casts, and the first that succeeds
                // supplies it. If none does, `file` stays empty and a row that expects a name
                // fails.
                if (const auto* fileError = dynamic_cast<const RTE::FileError*>(&error))
                    file = fileError->fileName();
                else if (const auto* verified = dynamic_cast<const RTE::FileVerificationFailed*>(&error))
                    file = verified->fileName();
                else if (const auto* io = dynamic_cast<const RTE::SystemFileIOError*>(&error))
                    file = io->fileName();
            }
            EXPECT_EQ(asStd, expected);
            EXPECT_EQ(asCore, expected);
            if (c.file[0] != '\0')
            {
                EXPECT_EQ(file, QString::fromLatin1(c.file));
            }
        }
}

// The handler takes the base class, so an error that stopped being an RTE::FileError would escape
// it and fail the test.
TEST(SystemErrorOf, ASetReplacementsErrorIsStillAFileErrorWithItsNumber)
{
    try
    {
        throw SetApi::SetReplaceError(QStringLiteral("the set can't be replaced"), path, EXDEV);
    }
    catch (const RTE::FileError& error)
    {
        EXPECT_EQ(error.message(), QStringLiteral("the set can't be replaced"));
        EXPECT_EQ(error.fileName(), path);
        EXPECT_EQ(RTE::SystemErrorOf(error), EXDEV);
        // Catching by reference keeps the whole object, which lets the cast back to the thrown
        // class succeed.
        const auto* replace = dynamic_cast<const SetApi::SetReplaceError*>(&error);
        ASSERT_NE(replace, nullptr);
        EXPECT_EQ(replace->systemError(), EXDEV);
    }
}
} // namespace
