// A set's parameter file that can't be written is reported with the system's error number
// and the file, whichever set type writes it and whichever step of its write meets the
// refusal: a full disk (ENOSPC, a small tmpfs filled up) and a folder this account may not
// write (EACCES, as the unprivileged account).

#include "StoredMultiSetSupport.h"

#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/GenericSet.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/MultiSetConversion.h"
#include "Core/Sets/SetReplace.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using SetApi::I_Set;
using SetApi::MultiSet;

//! The system's error number an exception carries (a set replacement's own, too).
int numberOf(const std::exception& error)
{
    if (const auto* replace = dynamic_cast<const SetApi::SetReplaceError*>(&error))
        return replace->systemError();
    return RTE::SystemErrorOf(error);
}

//! The file an exception names, or empty.
QString fileOf(const std::exception& error)
{
    if (const auto* file = dynamic_cast<const RTE::FileError*>(&error))
        return file->fileName();
    if (const auto* written = dynamic_cast<const RTE::SystemFileIOError*>(&error))
        return written->fileName();
    if (const auto* verified = dynamic_cast<const RTE::FileVerificationFailed*>(&error))
        return verified->fileName();
    return QString();
}

//! What the write threw, as one line the parent compares: "errno=<n> file=<path> <message>",
//! or "no error".
QByteArray outcomeOf(const std::function<void()>& write)
{
    try
    {
        write();
    }
    catch (const std::exception& error)
    {
        const auto* core = dynamic_cast<const RTE::Exception*>(&error);
        return "errno=" + QByteArray::number(numberOf(error)) + " file=" + QFile::encodeName(fileOf(error)) + " " +
               (core != nullptr ? core->message().toUtf8() : QByteArray(error.what()));
    }
    return "no error";
}

//! Fills the volume of the folder until the system refuses another byte.
void fillVolume(const QString& folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const int descriptor = filler.handle();
    for (const std::size_t chunk : {std::size_t(65536), std::size_t(4096), std::size_t(1)})
    {
        const std::string bytes(chunk, 'x');
        while (::write(descriptor, bytes.data(), chunk) > 0)
        {
        }
    }
}

//! Makes everything below the folder, and the folder, read only for its owner.
void makeReadOnly(const QString& folder)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList entries{folder};
    while (it.hasNext())
        entries << it.next();
    for (const QString& entry : entries)
        ::chmod(QFile::encodeName(entry).constData(), QFileInfo(entry).isDir() ? 0555 : 0444);
}

//! Runs the body in a forked child that has mounted a small tmpfs at the folder in its own
//! mount namespace; "skip: <reason>" when it can't.
QByteArray onASmallVolume(const QString& folder, const std::function<QByteArray()>& body)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "skip: no pipe";
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(channel[0]);
        QByteArray text;
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=1m") != 0)
            text = QByteArray("skip: no private tmpfs: ") + std::strerror(errno);
        else
        {
            try
            {
                text = body();
            }
            catch (const std::exception& error)
            {
                text = QByteArray("exception: ") + error.what();
            }
        }
        for (qsizetype at = 0; at < text.size();)
        {
            const ssize_t written = ::write(channel[1], text.constData() + at, std::size_t(text.size() - at));
            if (written <= 0)
                break;
            at += written;
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray text;
    char piece[512];
    for (ssize_t n; (n = ::read(channel[0], piece, sizeof piece)) > 0;)
        text.append(piece, n);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return text;
}

struct SetFileWrite
{
    const char* what;
    //! Makes what the write needs below the root, calls `refuse` (after which the system
    //! refuses every write there) and makes the write that fails.
    std::function<void(const QString& root, const std::function<void()>& refuse)> write;
    //! Where the named file lies, with %1 the root: the set's folder or parameter file, or a
    //! file of the set's own staging beside it.
    QString named;
};

const SetFileWrite writes[] = {
    {"native set created",
     [](const QString& root, const std::function<void()>& refuse) {
         refuse();
         SetApi::C_Set::Create(root + QStringLiteral("/Set"), QStringLiteral("N"), I_Set::SET_TYPE_IMAGE);
     },
     QStringLiteral("%1/Set")},
    {"generic set created",
     [](const QString& root, const std::function<void()>& refuse) {
         refuse();
         SetApi::CreateGenericSet(root + QStringLiteral("/Set"), QStringLiteral("G"),
                                  QStringLiteral("SET_TYPE_ID_OTF"));
     },
     QStringLiteral("%1/Set")},
    {"generic set created over one",
     [](const QString& root, const std::function<void()>& refuse) {
         SetApi::CreateGenericSet(root + QStringLiteral("/Set"), QStringLiteral("G"),
                                  QStringLiteral("SET_TYPE_ID_OTF"));
         refuse();
         SetApi::CreateGenericSet(root + QStringLiteral("/Set"), QStringLiteral("H"),
                                  QStringLiteral("SET_TYPE_ID_OTF"));
     },
     QStringLiteral("%1/Set")},
    {"multi set created",
     [](const QString& root, const std::function<void()>& refuse) {
         refuse();
         MultiSet::Create(root + QStringLiteral("/Set"), QStringLiteral("M"), I_Set::SET_TYPE_IMAGE);
     },
     QStringLiteral("%1/Set")},
    {"multi set source name",
     [](const QString& root, const std::function<void()>& refuse) {
         const auto multiSet = MultiSet::Create(root + QStringLiteral("/Set"), QString(), I_Set::SET_TYPE_IMAGE);
         ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Source")));
         refuse();
         multiSet->SetSourceName(root + QStringLiteral("/Source"));
     },
     QStringLiteral("%1/Set.set")},
    {"multi set processing range",
     [](const QString& root, const std::function<void()>& refuse) {
         const auto multiSet = MultiSet::Create(root + QStringLiteral("/Set"), QString(), I_Set::SET_TYPE_IMAGE);
         refuse();
         multiSet->SetProcessingRange(RTE::IndexRange(0, 9, 1), RTE::IndexRange(0, 2, 1), Processing::Vertical);
     },
     QStringLiteral("%1/Set.set")},
    {"multi set converted to single sets",
     [](const QString& root, const std::function<void()>& refuse) {
         const auto multiSet = MultiSet::Create(root + QStringLiteral("/Set"), QString(), I_Set::SET_TYPE_IMAGE);
         MultiSetTests::addNativeSubSet(*multiSet, QStringLiteral("A"), 1, 1);
         ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Out")));
         refuse();
         SetApi::ConvertMultiSetToSingleSets(*multiSet, QString(), root + QStringLiteral("/Out/Run"), QString(),
                                             I_Set::SET_TYPE_IMAGE);
     },
     QStringLiteral("%1/Out")},
};

//! Checks the outcome of a write: the error number of the cause and a file at `named` (or
//! the set's staging beside it, or the folder that takes no lock of the set: a change is
//! refused there before anything is written).
void expectNamedRefusal(const QByteArray& outcome, int code, const QString& named, const std::string& what)
{
    const QByteArray number = "errno=" + QByteArray::number(code) + " file=";
    const QFileInfo place(named);
    const QByteArray staging = QFile::encodeName(place.path() + QStringLiteral("/.") + place.fileName());
    const QByteArray folder = QFile::encodeName(place.path()) + ' ';
    EXPECT_TRUE(outcome.startsWith(number + QFile::encodeName(named)) || outcome.startsWith(number + staging) ||
                (code == EACCES && outcome.startsWith(number + folder)))
        << what << ": " << outcome.toStdString() << "\nexpected " << number.toStdString() << named.toStdString()
        << "...";
}

TEST(SetFileErrorNumbers, AFullDiskIsEnospcNamingTheFileOfEverySetWrite)
{
    if (!TestSupport::runsAsRoot())
        GTEST_SKIP() << "a private tmpfs needs root";
    for (const SetFileWrite& write : writes)
    {
        const QString root = TestSupport::makeTempFolder() + QStringLiteral("/volume");
        ASSERT_TRUE(QDir().mkpath(root));
        const QByteArray outcome =
            onASmallVolume(root, [&] { return outcomeOf([&] { write.write(root, [&] { fillVolume(root); }); }); });
        if (outcome.startsWith("skip: "))
            GTEST_SKIP() << outcome.mid(6).toStdString();
        expectNamedRefusal(outcome, ENOSPC, write.named.arg(root), write.what);
    }
}

TEST(SetFileErrorNumbers, AFolderThatMayNotBeWrittenIsEaccesNamingTheFileOfEverySetWrite)
{
    if (!TestSupport::runsAsRoot())
        GTEST_SKIP() << "the refusal is made as the unprivileged account, which needs root to become";
    for (const SetFileWrite& write : writes)
    {
        const TestSupport::UnprivilegedFolder folder;
        folder.handOver();
        const QString root = folder.path();
        // The set's folder is there (a folder that can't be made is tried again for a while,
        // as on a network share): what is refused is its parameter file.
        const auto refuse = [&] {
            QDir().mkpath(root + QStringLiteral("/Set"));
            makeReadOnly(root);
        };
        const QByteArray outcome =
            TestSupport::runUnprivileged([&] { return outcomeOf([&] { write.write(root, refuse); }); });
        expectNamedRefusal(outcome, EACCES, write.named.arg(root), write.what);
        ::chmod(QFile::encodeName(root).constData(), 0755);
        QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            ::chmod(QFile::encodeName(it.next()).constData(), 0755);
    }
}
} // namespace
