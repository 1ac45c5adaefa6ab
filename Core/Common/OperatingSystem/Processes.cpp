// The process operations of C_SystemInfo: running programs and shell commands,
// stopping and listing processes.

#include "Core/Common/FileNameOps.h"
#include "Core/Common/OperatingSystem/FileSystem_linux.h"
#include "Core/Common/OperatingSystem/SystemInfo.h"
#include "Core/Common/ThreadHandle.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <climits>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

namespace RTE
{
namespace
{
QList<QString> twoTexts(const QString& output = QString(), const QString& error = QString())
{
    return {output, error};
}

//! The folder above the folder of the executable.
QDir installationFolder(const QString& executable)
{
    QDir folder = QFileInfo(executable).dir();
    folder.cdUp();
    return folder;
}
} // namespace

QList<QString> C_SystemInfo::RunCommandAndReturnOutput(const QString& program, const QList<QString>& arguments,
                                                       int timeoutMs)
{
    if (timeoutMs <= 0)
    {
        QProcess::startDetached(program, arguments);
        return twoTexts();
    }
    QProcess process;
    // A group of its own, so that a timeout stops the program's children too: they
    // would otherwise keep the output pipes open.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(timeoutMs))
        return twoTexts(QString(), process.errorString());
    process.closeWriteChannel();
    if (process.waitForFinished(timeoutMs))
        return twoTexts(QString::fromUtf8(process.readAllStandardOutput()),
                        QString::fromUtf8(process.readAllStandardError()));
    const qint64 group = process.processId();
    // The program is not reaped before QProcess notices its end, so its id still names
    // its group here.
    if (group > 0)
        ::kill(-static_cast<pid_t>(group), SIGKILL);
    process.kill();
    process.waitForFinished(-1);
    return twoTexts();
}

QList<QString> C_SystemInfo::RunCommandInShellAndReturnOutput(const QString& command, const QList<QString>& arguments,
                                                              int timeoutMs)
{
    // The command text is shell text; the arguments follow as positional parameters
    // ("$0" is "bash"), which the shell expands each as one word.
    QList<QString> shellArguments{QStringLiteral("-c"), command + QStringLiteral(" \"$@\""), QStringLiteral("bash")};
    shellArguments.append(arguments);
    return RunCommandAndReturnOutput(QStringLiteral("/bin/bash"), shellArguments, timeoutMs);
}

void C_SystemInfo::killProcess(unsigned long long pid)
{
    if (pid >= 1 && pid <= static_cast<unsigned long long>(INT_MAX))
        ::kill(static_cast<pid_t>(pid), SIGTERM);
}

QString C_SystemInfo::GetExecutableFile(long long pid)
{
    if (pid <= 0 || pid > INT_MAX)
        return QString();
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    char buffer[4096];
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer)
        return QString();
    return QString::fromUtf8(buffer, length);
}

std::vector<C_SystemInfo::procinfo_t> C_SystemInfo::GetProcessInfos(const QString& fileName)
{
    std::vector<long long> ids;
    if (DIR* proc = ::opendir("/proc"))
    {
        while (const dirent* entry = ::readdir(proc))
        {
            bool ok = false;
            const long long pid = QByteArray(entry->d_name).toLongLong(&ok);
            if (ok && pid > 0)
                ids.push_back(pid);
        }
        ::closedir(proc);
    }
    std::sort(ids.begin(), ids.end());
    std::vector<procinfo_t> result;
    for (long long pid : ids)
    {
        const QString path = GetExecutableFile(pid);
        if (!path.isEmpty() && QFileInfo(path).fileName() == fileName)
            result.push_back({pid, path});
    }
    return result;
}

bool C_SystemInfo::IsUniqueProcessOfCurrentExecutable()
{
    const long long ownId = ThreadHandle::GetProcessId();
    const QString ownPath = GetExecutableFile(ownId);
    const QDir ownInstallation = installationFolder(ownPath);
    for (const procinfo_t& process : GetProcessInfos(QFileInfo(ownPath).fileName()))
        if (!process.path.isEmpty() && process.pid != ownId && installationFolder(process.path) == ownInstallation)
            return false;
    return true;
}

namespace FileSystem
{
FileVersion GetFileVersion(const QString& programPath)
{
    const QList<QString> output =
        C_SystemInfo::GetInstance().RunCommandAndReturnOutput(programPath, {QStringLiteral("--version")}, 3000);
    FileVersion version;
    if (!output[0].isEmpty() && output[0].contains(QLatin1Char('.')))
        version.fromString(output[0].trimmed());
    return version;
}
} // namespace FileSystem
} // namespace RTE
