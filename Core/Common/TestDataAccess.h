#pragma once

// Support of automated tests: probes that classify the machine by its host name, and
// the folder of an application's test data below the root named by "HNDEPS".

#include "Core/Common/WexbaseExport.h"

#include <QString>

namespace Tests
{
//! A physical build-farm machine or a developer workstation.
WEXBASE_EXPORT bool isRealMachine();
//! A virtual build machine or build node.
WEXBASE_EXPORT bool isVirtualMachine();
//! A machine of the build farm (physical, virtual or build node).
WEXBASE_EXPORT bool isJenkinsMachine();
//! A developer workstation.
WEXBASE_EXPORT bool isWindows10();
//! The build machine behind a strict firewall, or a virtual machine.
WEXBASE_EXPORT bool isFirewallTooHard();
//! A machine with the run-time environment installed.
WEXBASE_EXPORT bool isRuntimeMachine();
//! The product's major version, 12.
WEXBASE_EXPORT int getZentuMajorVersion();
//! "$HNDEPS/<application>[_<variant>][/<subFolder>]"; throws RTE::VerificationFailed
//! "HNDEPS doesn't exist" or "Test data for '<application>' is not available or not
//! updated from NEXUS" when that folder does not exist.
WEXBASE_EXPORT QString getTestDataForApplication(const QString& application, const QString& subFolder,
                                                 const QString& variant);

namespace Private
{
//! The outcome of a lookup: exactly one of path and error is not empty.
struct WEXBASE_EXPORT Result
{
    QString path;
    QString error;
};
WEXBASE_EXPORT Result getTestDataFor(const QString& application, const QString& subFolder, const QString& variant);

//! The host name in lower case up to its first ".".
WEXBASE_EXPORT QString pureHostName(const QString& hostName);

//! The answers of the probes for one pure host name.
struct WEXBASE_EXPORT HostClass
{
    bool real = false;
    bool isVirtual = false;
    bool buildFarm = false;
    bool windows10 = false;
    bool firewallTooHard = false;
    bool runtime = false;
};
WEXBASE_EXPORT HostClass classifyHost(const QString& pureName);
} // namespace Private
} // namespace Tests
