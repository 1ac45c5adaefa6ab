#pragma once

// What the tests of sets that belong to another account and cannot be read share: a fresh
// folder whose entries can be made unreadable, a run of the calls as the account that cannot
// read them with the set log collected, the check that the log names an unreadable entry
// with the reason, and the small readers of multi sets the rows use.
//
// Run as root (as CI does), the folder belongs to the unprivileged account, the unreadable
// entries to root (mode 0700 and 0600), and the calls run in a child that dropped to the
// unprivileged account. Run as an ordinary user, the unreadable entries have mode 0 and the
// calls run in the test process.

#include "StoredMultiSetSupport.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/SetLogger.h"

#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace UnreadableSets
{
//! A fresh folder (`root`) in which the test lays out its sets, hands them over with
//! handOver() and then makes entries unreadable with makeForeign(). As an ordinary user the
//! entries are given back on destruction, so that the folder can be removed.
class ForeignFolder
{
public:
    ForeignFolder()
    {
        if (m_asRoot)
            m_unprivileged.emplace();
        root = m_asRoot ? m_unprivileged->path() : TestSupport::makeTempFolder();
    }

    ~ForeignFolder()
    {
        if (!m_asRoot)
            for (const QString& entry : m_foreign)
                ::chmod(QFile::encodeName(entry).constData(), QFileInfo(entry).isDir() ? 0700 : 0600);
    }

    ForeignFolder(const ForeignFolder&) = delete;
    ForeignFolder& operator=(const ForeignFolder&) = delete;

    QString root;

    //! Gives the folder and all below it to the unprivileged account (as root; else nothing).
    void handOver() const
    {
        if (m_asRoot)
            m_unprivileged->handOver();
    }

    //! Makes the entry one of another account that the calls cannot read.
    void makeForeign(const QString& entry)
    {
        const QByteArray name = QFile::encodeName(entry);
        const bool folder = QFileInfo(entry).isDir();
        if (m_asRoot)
        {
            ASSERT_EQ(::lchown(name.constData(), 0, 0), 0) << entry.toStdString() << ": " << std::strerror(errno);
            ASSERT_EQ(::chmod(name.constData(), folder ? 0700 : 0600), 0) << entry.toStdString();
        }
        else
        {
            ASSERT_EQ(::chmod(name.constData(), 0), 0) << entry.toStdString();
        }
        m_foreign.append(entry);
    }

    //! Runs the function as the unprivileged account (as root) or in this process, with the
    //! set log collected: its answer, then one line per entry of the log. An exception of the
    //! function goes on to the caller (with the log's handler taken away first).
    QString run(const std::function<QString()>& function) const
    {
        const auto withLog = [&function]() -> QByteArray {
            QStringList log;
            SetApi::SetLogger::instance().setHandler(
                [&log](const QString&, const QString& entry) { log.append(entry); });
            QString answer;
            try
            {
                answer = function();
            }
            catch (...)
            {
                SetApi::SetLogger::instance().setHandler({});
                throw;
            }
            SetApi::SetLogger::instance().setHandler({});
            return (answer + "\n" + log.join("\n")).toUtf8();
        };
        return QString::fromUtf8(m_asRoot ? TestSupport::runUnprivileged(withLog) : withLog());
    }

private:
    const bool m_asRoot = TestSupport::runsAsRoot();
    std::optional<TestSupport::UnprivilegedFolder> m_unprivileged;
    QStringList m_foreign;
};

//! Whether an entry of the set log names the unreadable entry and why it could not be read.
inline bool logNamesUnreadable(const QStringList& log, const QString& entry)
{
    return std::any_of(log.begin(), log.end(), [&](const QString& line) {
        return line.contains(entry) && line.contains(QString::fromLocal8Bit(std::strerror(EACCES)));
    });
}

//! Drops the stored size and trace counts of a multi set's list, so that calls must ask the
//! sub sets themselves.
inline void stripStoredCounts(const QString& multiSet)
{
    const QString list = multiSet + "/RecLoopData.xml";
    const QByteArray bytes = MultiSetTests::readFile(list);
    ASSERT_FALSE(bytes.isEmpty()) << list.toStdString();
    QList<QByteArray> kept;
    for (const QByteArray& line : bytes.split('\n'))
        if (!line.contains("TotalElementCount") && !line.contains("MaxSetSize") && !line.contains("SetsWithTraces"))
            kept.append(line);
    MultiSetTests::writeFile(list, kept.join('\n'));
}

inline QString yesNo(bool value)
{
    return value ? "true" : "false";
}

inline std::shared_ptr<SetApi::MultiSet> openMultiSet(const QString& path)
{
    auto set = std::dynamic_pointer_cast<SetApi::MultiSet>(SetApi::C_SetFactory::Instance().Open(path, false));
    if (!set)
        throw std::runtime_error("no multi set opens at " + path.toStdString());
    return set;
}

//! The names the multi set's list holds, joined by commas.
inline QString subSetListOf(const QString& path)
{
    QStringList names;
    for (const QString& name : openMultiSet(path)->getSubSetList())
        names.append(name);
    return names.join(",");
}
} // namespace UnreadableSets
