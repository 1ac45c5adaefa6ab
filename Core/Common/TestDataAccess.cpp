/*
 * Classifies the machine that runs the tests by its host name and locates test data on disk. Each
 * probe passes the current host name through pureHostName and classifyHost again and picks one
 * flag, so no result is kept between calls. The lookup reports failure as text in a Result, which
 * getTestDataForApplication turns into an exception.
 */
#include "Core/Common/TestDataAccess.h"

#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/SystemInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace Tests
{
namespace
{
// The machines of our test network, in lower case.
const QString buildFarmPrefix = QStringLiteral("bfm");
const QString virtualMachinePrefix = QStringLiteral("vbm");
const QString buildNodePrefix = QStringLiteral("bnode");
const QStringList specialBuildFarmMachines{QStringLiteral("bfm-gateway"), QStringLiteral("bfm-archive"),
                                           QStringLiteral("bfm-vhost1"), QStringLiteral("bfm-vhost2")};
// Both names are also in specialBuildFarmMachines, which makes them virtual and not real although
// they carry the build-farm prefix.
const QStringList virtualSpecialMachines{QStringLiteral("bfm-vhost1"), QStringLiteral("bfm-vhost2")};
const QStringList buildNodes{QStringLiteral("bnode-a1"), QStringLiteral("bnode-a2"), QStringLiteral("bnode-b1"),
                             QStringLiteral("bnode-b2"), QStringLiteral("bnode-c1"), QStringLiteral("bnode-c2")};
const QStringList developerWorkstations{QStringLiteral("devbox-north"), QStringLiteral("devbox-south")};
const QString firewalledBuildMachine = QStringLiteral("fw-builder");
const QStringList runtimeMachines{
    QStringLiteral("devbox-north"), QStringLiteral("devbox-south"), QStringLiteral("bfm-gateway"),
    QStringLiteral("rt-lab1"),      QStringLiteral("rt-lab2"),      QStringLiteral("rt-lab3"),
    QStringLiteral("rt-test1"),     QStringLiteral("rt-test2"),     QStringLiteral("rt-demo")};

Private::HostClass thisHost()
{
    return Private::classifyHost(Private::pureHostName(RTE::C_SystemInfo::GetInstance().GetHostName()));
}
} // namespace

namespace Private
{
QString pureHostName(const QString& hostName)
{
    // Lower case matters because the name lists are compared case-sensitively: "BFM-Gateway.lab"
    // becomes "bfm-gateway".
    return hostName.toLower().section(QLatin1Char('.'), 0, 0);
}

HostClass classifyHost(const QString& pureName)
{
    HostClass host;
    // An unknown host name leaves all flags false.
    if (pureName.isEmpty())
        return host;
    const bool buildFarm = pureName.startsWith(buildFarmPrefix);
    const bool virtualPrefix = pureName.startsWith(virtualMachinePrefix);
    // The exclusion list wins over the prefix: "bfm-07" is real, "bfm-gateway" is not.
    host.real = !specialBuildFarmMachines.contains(pureName) && (buildFarm || developerWorkstations.contains(pureName));
    host.isVirtual = virtualSpecialMachines.contains(pureName) || virtualPrefix || buildNodes.contains(pureName);
    // Build nodes count here by prefix, but as virtual only by the exact list: "bnode-x9" belongs
    // to the farm without being virtual. A new node therefore needs an entry in buildNodes.
    host.buildFarm = buildFarm || virtualPrefix || pureName.startsWith(buildNodePrefix);
    host.windows10 = developerWorkstations.contains(pureName);
    // Reads host.isVirtual, so it has to come after that flag is set.
    host.firewallTooHard = pureName == firewalledBuildMachine || host.isVirtual;
    host.runtime = runtimeMachines.contains(pureName);
    return host;
}

Result getTestDataFor(const QString& application, const QString& subFolder, const QString& variant)
{
    const QString root = qEnvironmentVariable("HNDEPS");
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return {QString(), QStringLiteral("HNDEPS doesn't exist")};
    // With application "App", variant "x64" and subfolder "in" the path becomes root, then
    // "App_x64/in". Empty parts add no separator.
    QString path = root + QLatin1Char('/') + application;
    if (!variant.isEmpty())
        path += QLatin1Char('_') + variant;
    if (!subFolder.isEmpty())
        path += QLatin1Char('/') + subFolder;
    if (QFileInfo(path).isDir())
        return {path, QString()};
    // The text names the application alone, even when it is the variant or the subfolder that was
    // not found.
    return {QString(),
            QStringLiteral("Test data for '%1' is not available or not updated from NEXUS").arg(application)};
}
} // namespace Private

bool isRealMachine()
{
    return thisHost().real;
}

bool isVirtualMachine()
{
    return thisHost().isVirtual;
}

bool isJenkinsMachine()
{
    return thisHost().buildFarm;
}

bool isWindows10()
{
    return thisHost().windows10;
}

bool isFirewallTooHard()
{
    return thisHost().firewallTooHard;
}

bool isRuntimeMachine()
{
    return thisHost().runtime;
}

int getZentuMajorVersion()
{
    return 12;
}

QString getTestDataForApplication(const QString& application, const QString& subFolder, const QString& variant)
{
    const Private::Result result = Private::getTestDataFor(application, subFolder, variant);
    RTE_VERIFY(result.error.isEmpty(), result.error);
    return result.path;
}
} // namespace Tests
