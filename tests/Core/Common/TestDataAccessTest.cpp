/*
 * Checks how the test helpers classify a machine by its host name and how they find test data
 * below the folder named by HNDEPS. Both read environment variables, so the tests put an
 * EnvironmentOverride in a block around each group of checks. The lookup has two layers: the
 * private function returns a Result with a path or an error text, and the public one throws
 * VerificationFailed instead.
 */
#include "Core/Common/Exception.h"
#include "Core/Common/TestDataAccess.h"

#include "support/EnvironmentOverride.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <string>

namespace
{
using TestSupport::EnvironmentOverride;

// The probes read the host name through HOSTNAME, which comes first.
TEST(HostProbes, ClassifyByHostName)
{
    // One host name with the expected answer of each probe; the flags are independent, so several
    // can be true for one name.
    struct Case
    {
        const char* hostName;
        bool real, isVirtual, buildFarm, windows10, firewall, runtime;
    };
    // Case and domain do not matter: "BFM-07.Lab.Example.COM" gives the same flags as "bfm-07". A
    // shared prefix is not enough for every flag: "bnode-a2" is virtual, "bnode-z9" is not, yet
    // both belong to the build farm. "bfm-gateway" is neither real nor virtual. The last name
    // matches nothing although "bfm-07" follows its dot.
    const Case cases[] = {
        {"bfm-07", true, false, true, false, false, false},
        {"BFM-07.Lab.Example.COM", true, false, true, false, false, false},
        {"bfm-gateway", false, false, true, false, false, true},
        {"bfm-vhost1.lab", false, true, true, false, true, false},
        {"vbm-12", false, true, true, false, true, false},
        {"bnode-a2", false, true, true, false, true, false},
        {"bnode-z9", false, false, true, false, false, false},
        {"devbox-north", true, false, false, true, false, true},
        {"DevBox-South.example.org", true, false, false, true, false, true},
        {"fw-builder", false, false, false, false, true, false},
        {"rt-lab2", false, false, false, false, false, true},
        {"bf", false, false, false, false, false, false},
        {"workstation", false, false, false, false, false, false},
        {".bfm-07", false, false, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        // Declared inside the loop so that each case has its own override.
        const EnvironmentOverride host("HOSTNAME", QByteArray(c.hostName));
        EXPECT_EQ(Tests::isRealMachine(), c.real) << c.hostName;
        EXPECT_EQ(Tests::isVirtualMachine(), c.isVirtual) << c.hostName;
        EXPECT_EQ(Tests::isJenkinsMachine(), c.buildFarm) << c.hostName;
        EXPECT_EQ(Tests::isWindows10(), c.windows10) << c.hostName;
        EXPECT_EQ(Tests::isFirewallTooHard(), c.firewall) << c.hostName;
        EXPECT_EQ(Tests::isRuntimeMachine(), c.runtime) << c.hostName;
    }
    EXPECT_EQ(Tests::Private::pureHostName(QStringLiteral("BFM-07.Lab.Example.COM")), QStringLiteral("bfm-07"));
    EXPECT_EQ(Tests::getZentuMajorVersion(), 12);
}

TEST(TestData, LookupBelowHndeps)
{
    const QString root = TestSupport::makeTempFolder();
    QDir().mkpath(root + QStringLiteral("/App_2/Images"));
    QDir().mkpath(root + QStringLiteral("/App"));
    {
        const EnvironmentOverride deps("HNDEPS", root.toUtf8());
        // The arguments are application, subfolder and version, while the path puts the version
        // first: "App", "Images", "2" become App_2/Images. Empty arguments leave out their part,
        // as the next check shows.
        EXPECT_EQ(
            Tests::getTestDataForApplication(QStringLiteral("App"), QStringLiteral("Images"), QStringLiteral("2")),
            root + QStringLiteral("/App_2/Images"));
        EXPECT_EQ(Tests::getTestDataForApplication(QStringLiteral("App"), QString(), QString()),
                  root + QStringLiteral("/App"));
        const Tests::Private::Result missing =
            Tests::Private::getTestDataFor(QStringLiteral("Other"), QString(), QString());
        EXPECT_TRUE(missing.path.isEmpty());
        EXPECT_EQ(missing.error, QStringLiteral("Test data for 'Other' is not available or not updated from NEXUS"));
        try
        {
            // App exists but has no Movies folder. The error still names only the application, not
            // the subfolder.
            Tests::getTestDataForApplication(QStringLiteral("App"), QStringLiteral("Movies"), QString());
            ADD_FAILURE() << "missing folder found";
        }
        catch (const RTE::VerificationFailed& e)
        {
            EXPECT_EQ(e.message(), QStringLiteral("Test data for 'App' is not available or not updated from NEXUS"));
        }
    }
    {
        // The path is joined without being cleaned, so a trailing slash in HNDEPS stays visible as
        // "//App".
        const EnvironmentOverride deps("HNDEPS", root.toUtf8() + "/");
        EXPECT_EQ(Tests::Private::getTestDataFor(QStringLiteral("App"), QString(), QString()).path,
                  root + QStringLiteral("//App"));
    }
    // No value, an empty value and a folder that was not created all lead to the same error, which
    // differs from the one for missing application data.
    for (const std::optional<QByteArray>& value : {std::optional<QByteArray>(), std::optional<QByteArray>(""),
                                                   std::optional<QByteArray>(root.toUtf8() + "/nothing")})
    {
        const EnvironmentOverride deps("HNDEPS", value);
        EXPECT_EQ(Tests::Private::getTestDataFor(QStringLiteral("App"), QString(), QString()).error,
                  QStringLiteral("HNDEPS doesn't exist"));
        EXPECT_THROW(Tests::getTestDataForApplication(QStringLiteral("App"), QString(), QString()),
                     RTE::VerificationFailed);
    }
}
} // namespace
