#pragma once

// Refusals that the system does not make to root (writing into a read-only folder or file)
// are tested as an ordinary user. A test that runs as root, as CI does, prepares its files
// in a folder that belongs to the unprivileged account and does the refused step in a forked
// child that has dropped to that account; the parent checks what the child reports and what
// is left on disk.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport
{
inline bool runsAsRoot()
{
    return ::geteuid() == 0;
}

struct Account
{
    uid_t uid;
    gid_t gid;
};

//! The account "nobody", or the customary 65534 where the system names none.
inline Account unprivilegedAccount()
{
    if (const passwd* entry = ::getpwnam("nobody"))
        return {entry->pw_uid, entry->pw_gid};
    return {65534, 65534};
}

//! A fresh folder below the system's temporary folder (which every account can reach, unlike
//! the test process's own temporary root), removed with its contents when the object goes.
class UnprivilegedFolder
{
public:
    UnprivilegedFolder()
    {
        QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/wex-unprivileged-XXXXXX"));
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp " + pattern.toStdString() + ": " + std::strerror(errno));
        m_path = QFile::decodeName(pattern);
    }
    ~UnprivilegedFolder() { QDir(m_path).removeRecursively(); }
    UnprivilegedFolder(const UnprivilegedFolder&) = delete;
    UnprivilegedFolder& operator=(const UnprivilegedFolder&) = delete;

    const QString& path() const { return m_path; }

    //! Gives the folder and everything below it to the unprivileged account.
    void handOver() const
    {
        const Account account = unprivilegedAccount();
        giveTo(m_path, account);
        QDirIterator it(m_path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            giveTo(it.next(), account);
    }

private:
    static void giveTo(const QString& path, const Account& account)
    {
        if (::lchown(QFile::encodeName(path).constData(), account.uid, account.gid) != 0)
            throw std::runtime_error("lchown " + path.toStdString() + ": " + std::strerror(errno));
    }

    QString m_path;
};

//! Runs the body in a forked child under the unprivileged account and gives the child's
//! exit code: the body's, else 100 where the child could not drop its privileges, 101
//! where it cannot reach (read, write and enter) the folder, 102 where the body threw, 103
//! where the child died.
inline int exitCodeUnprivileged(const QString& reachable, const std::function<int()>& body)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
    {
        const Account account = unprivilegedAccount();
        if (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0)
            ::_exit(100);
        if (::access(QFile::encodeName(reachable).constData(), R_OK | W_OK | X_OK) != 0)
            ::_exit(101);
        int code = 99;
        try
        {
            code = body();
        }
        catch (...)
        {
            code = 102;
        }
        ::_exit(code);
    }
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return 103;
    return child > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 103;
}

//! Runs the function in a forked child under the unprivileged account's user and group and
//! returns the bytes it returned. Throws std::runtime_error with the child's words when the
//! child could not drop its privileges, the function threw, or the child died.
inline QByteArray runUnprivileged(const std::function<QByteArray()>& function)
{
    int channel[2];
    if (::pipe(channel) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
    {
        const int error = errno;
        ::close(channel[0]);
        ::close(channel[1]);
        throw std::runtime_error(std::string("fork: ") + std::strerror(error));
    }
    if (child == 0)
    {
        ::close(channel[0]);
        const Account account = unprivilegedAccount();
        QByteArray reply;
        int code = 0;
        if (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0)
        {
            reply = QByteArray("could not become the unprivileged account: ") + std::strerror(errno);
            code = 3;
        }
        else if (::geteuid() == 0 || ::getegid() == 0)
        {
            reply = "still root after dropping the privileges";
            code = 3;
        }
        else
        {
            try
            {
                reply = function();
            }
            catch (const std::exception& e)
            {
                reply = QByteArray("exception: ") + e.what();
                code = 2;
            }
            catch (...)
            {
                reply = "an exception not derived from std::exception";
                code = 2;
            }
        }
        for (qsizetype at = 0; at < reply.size();)
        {
            const ssize_t written = ::write(channel[1], reply.constData() + at, std::size_t(reply.size() - at));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                ::_exit(4);
            at += written;
        }
        // No exit handlers: the child's copy of the test process (its temporary folders, the
        // leak check, the test report) belongs to the parent.
        ::_exit(code);
    }
    ::close(channel[1]);
    QByteArray reply;
    char piece[4096];
    for (;;)
    {
        const ssize_t got = ::read(channel[0], piece, sizeof piece);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        reply.append(piece, got);
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    if (!WIFEXITED(status))
        throw std::runtime_error("the unprivileged child died of signal " + std::to_string(WTERMSIG(status)));
    if (WEXITSTATUS(status) != 0)
        throw std::runtime_error("the unprivileged child failed (exit " + std::to_string(WEXITSTATUS(status)) +
                                 "): " + reply.toStdString());
    return reply;
}
} // namespace TestSupport
