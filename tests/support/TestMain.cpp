// Shared main of every test binary: the tests run in a fixed environment
// (UTC, the C locale, HOME in a fresh temporary folder) whatever the caller's is.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

namespace {

// CTest runs a binary in shards, named by GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX.
// GoogleTest has picked the shard's cases when the program starts; tests that run this
// binary again for one case of their own must not see the variables, or their child
// would run its shard of that one case, that is none.
class ShardVariablesForParentOnly : public ::testing::EmptyTestEventListener
{
    void OnTestProgramStart(const ::testing::UnitTest&) override
    {
        ::unsetenv("GTEST_TOTAL_SHARDS");
        ::unsetenv("GTEST_SHARD_INDEX");
    }
};

} // namespace

int main(int argc, char** argv)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ::setenv("LC_ALL", "C", 1);
    std::setlocale(LC_ALL, "C");
    const QByteArray home = TestSupport::homeFolder().toUtf8();
    ::setenv("HOME", home.constData(), 1);
    // Qt's settings files follow XDG_CONFIG_HOME before HOME: without it they lie in
    // the temporary home too.
    ::unsetenv("XDG_CONFIG_HOME");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ShardVariablesForParentOnly);
    return RUN_ALL_TESTS();
}
