/*
 * Checks a registry of named text attributes with an active part, which Get returns, and a part
 * set aside. Register writes to the active part, Deactivate moves an entry aside and Activate
 * moves it back, so the tests mostly run a short sequence of these calls and compare the whole
 * result of Get. Comparing the whole map also reveals entries that were added or lost by mistake.
 */
#include "Core/Common/OperatingSystem/SystemAttributes.h"

#include "Core/Common/Exception.h"

#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

namespace SA = SetApi::SystemAttributes;

namespace
{
using Entries = std::map<QString, QString>;

// The active registry is process-wide: every test starts from an empty one. The
// deactivated registry cannot be emptied, so each test uses names of its own there.
class SystemAttributes : public ::testing::Test
{
protected:
    // Clearing before a test removes what other code in the process registered, and clearing after
    // it leaves nothing active for later tests.
    void SetUp() override { SA::Tests::ClearRegistry(); }
    void TearDown() override { SA::Tests::ClearRegistry(); }
};

TEST_F(SystemAttributes, RegisterCreatesAndReplaces)
{
    // The names behind the constants are pinned down here, because the expectations below spell
    // them out as literals.
    EXPECT_EQ(SA::Worker, QStringLiteral("ProcessedByHost"));
    EXPECT_EQ(SA::SoftwareVersion, QStringLiteral("_ZentuVersion"));

    SA::Register(SA::Worker, QStringLiteral("node7"));
    EXPECT_EQ(SA::Get(), (Entries{{QStringLiteral("ProcessedByHost"), QStringLiteral("node7")}}));
    SA::Register(SA::Worker, QStringLiteral("node8"));
    EXPECT_EQ(SA::Get(), (Entries{{QStringLiteral("ProcessedByHost"), QStringLiteral("node8")}}));
}

TEST_F(SystemAttributes, GetIsInNameOrderCaseSensitive)
{
    SA::Register(QStringLiteral("b"), QStringLiteral("2"));
    SA::Register(QStringLiteral("a"), QStringLiteral("1"));
    SA::Register(QStringLiteral("B"), QStringLiteral("3"));
    SA::Register(QStringLiteral("_ZentuVersion"), QStringLiteral("10.2"));
    QStringList names;
    for (const auto& [name, value] : SA::Get())
        names << name;
    // Names compare by character code: B is 66, the underscore 95, a 97 and b 98. Upper case
    // therefore comes first, and "B" and "b" are separate entries.
    EXPECT_EQ(names, (QStringList{"B", "_ZentuVersion", "a", "b"}));
}

TEST_F(SystemAttributes, EmptyNameFailsAndChangesNothing)
{
    SA::Register(QStringLiteral("kept"), QStringLiteral("v"));
    EXPECT_EQ(TestSupport::thrownMessage<RTE::VerificationFailed>(
                  [] { SA::Register(QString(), QStringLiteral("anything")); }),
              QStringLiteral("Attribute name must not be empty"));
    // The entry registered before the failure must be the only one, so the name is checked before
    // anything is stored.
    EXPECT_EQ(SA::Get(), (Entries{{QStringLiteral("kept"), QStringLiteral("v")}}));
}

TEST_F(SystemAttributes, DeactivateAndActivateRestoreTheValue)
{
    SA::Register(QStringLiteral("toggle"), QStringLiteral("on"));
    SA::Register(QStringLiteral("other"), QStringLiteral("x"));
    SA::Deactivate(QStringLiteral("toggle"));
    // The second entry shows that only the named attribute is moved.
    EXPECT_EQ(SA::Get(), (Entries{{QStringLiteral("other"), QStringLiteral("x")}}));
    SA::Activate(QStringLiteral("toggle"));
    EXPECT_EQ(SA::Get(), (Entries{{QStringLiteral("other"), QStringLiteral("x")},
                                  {QStringLiteral("toggle"), QStringLiteral("on")}}));
    // A second activation finds nothing aside and changes nothing.
    SA::Register(QStringLiteral("toggle"), QStringLiteral("changed"));
    SA::Activate(QStringLiteral("toggle"));
    EXPECT_EQ(SA::Get().at(QStringLiteral("toggle")), QStringLiteral("changed"));
}

TEST_F(SystemAttributes, UnknownNamesAreIgnored)
{
    SA::Register(QStringLiteral("present"), QStringLiteral("v"));
    // Neither call may throw or leave an entry with an empty value behind.
    SA::Deactivate(QStringLiteral("absent"));
    SA::Activate(QStringLiteral("never-deactivated"));
    EXPECT_EQ(SA::Get(), (Entries{{QStringLiteral("present"), QStringLiteral("v")}}));
}

TEST_F(SystemAttributes, ActivateReplacesAnActiveEntryOfTheSameName)
{
    SA::Register(QStringLiteral("dual"), QStringLiteral("old"));
    SA::Deactivate(QStringLiteral("dual"));
    // Registering a name that lies aside creates a new active entry and leaves the one aside
    // untouched, so two values now exist for it.
    SA::Register(QStringLiteral("dual"), QStringLiteral("new"));
    EXPECT_EQ(SA::Get().at(QStringLiteral("dual")), QStringLiteral("new"));
    // The value from aside wins: "new" is overwritten by "old", although it was registered later.
    SA::Activate(QStringLiteral("dual"));
    EXPECT_EQ(SA::Get(), (Entries{{QStringLiteral("dual"), QStringLiteral("old")}}));
}

TEST_F(SystemAttributes, ClearKeepsDeactivatedEntries)
{
    SA::Register(QStringLiteral("aside"), QStringLiteral("kept"));
    SA::Register(QStringLiteral("dropped"), QStringLiteral("gone"));
    SA::Deactivate(QStringLiteral("aside"));
    SA::Tests::ClearRegistry();
    EXPECT_TRUE(SA::Get().empty());
    // Activating also takes the entry out of the part set aside, which clearing cannot reach, so
    // no trace of it is left there.
    SA::Activate(QStringLiteral("aside"));
    EXPECT_EQ(SA::Get(), (Entries{{QStringLiteral("aside"), QStringLiteral("kept")}}));
}
} // namespace
