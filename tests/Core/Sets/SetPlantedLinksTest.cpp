// Links that another account made in a shared folder with the sticky bit that anyone may
// write to (a temporary folder) are not followed by any call that takes a set's name: the
// kernel's rule for such folders, which the set layer applies itself because it resolves a
// set's links before it changes anything. A link at the set's folder or parameter file, or
// at a folder on the way to it, that leads to the caller's set elsewhere (or to a place
// where a set would be made) gets a refusal in the call's own form, and the caller's set
// stays byte for byte. The caller's own links there, and another account's links in a
// folder without the sticky bit, are followed as before.

#include "StoredMultiSetSupport.h"

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/FolderTree.h"
#include "Core/Sets/SetDoor.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"

#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetTest::folderTree;

C_SetFactory& F()
{
    return C_SetFactory::Instance();
}

//! What a call did with a name: whether it reported success, and the error it threw.
struct Outcome
{
    bool succeeded = false;
    bool threw = false;
    int error = 0;
    std::string what;
};

Outcome outcomeOf(const std::function<bool()>& call)
{
    Outcome outcome;
    try
    {
        outcome.succeeded = call();
    }
    catch (const std::exception& error)
    {
        outcome.threw = true;
        outcome.error = RTE::SystemErrorOf(error);
        outcome.what = error.what();
    }
    return outcome;
}

struct Call
{
    const char* name;
    std::function<bool(const QString& name, const QString& source)> run;
    //! The call throws its refusal (else it answers false or a null set).
    bool throws;
};

std::vector<Call> calls()
{
    const QString native = SetApi::SET_TYPE_ID_IMAGE;
    return {
        {"Exists", [](const QString& n, const QString&) { return F().Exists(n); }, false},
        {"Open", [](const QString& n, const QString&) { return F().Open(n, false) != nullptr; }, true},
        {"Create and append",
         [native](const QString& n, const QString&) {
             const std::shared_ptr<I_Set> set = F().Create(n, native, false);
             if (!set || !set->IsOpen())
                 return false;
             set->AppendBuffer(MultiSetTests::sampleBuffer(90).get());
             set->Close();
             return true;
         },
         false},
        {"CreateOrThrow", [native](const QString& n, const QString&) { return F().CreateOrThrow(n, native, false) != nullptr; },
         true},
        {"C_Set::Create",
         [](const QString& n, const QString&) {
             return SetApi::C_Set::Create(n, QString(), I_Set::SET_TYPE_IMAGE) != nullptr;
         },
         true},
        {"Remove", [](const QString& n, const QString&) { return F().Remove(n); }, false},
        {"Remove with text",
         [](const QString& n, const QString&) {
             QString text;
             return F().Remove(n, text);
         },
         false},
        {"Copy onto", [](const QString& n, const QString& s) { return F().Copy(s, n, true, true); }, false},
        {"Move onto", [](const QString& n, const QString& s) { return F().Move(s, n, false); }, false},
        {"Rename", [](const QString& n, const QString&) { return F().Rename(n, QStringLiteral("renamed")); }, false},
    };
}

class SetPlantedLinksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TestSupport::runsAsRoot())
            GTEST_SKIP() << "needs root to plant links as another account";
        m_shared = m_temporary.path() + QStringLiteral("/shared");
        m_open = m_temporary.path() + QStringLiteral("/open");
        m_victim = m_temporary.path() + QStringLiteral("/victim");
        m_source = m_temporary.path() + QStringLiteral("/source");
        ASSERT_TRUE(QDir().mkpath(m_shared) && QDir().mkpath(m_open) && QDir().mkpath(m_victim) &&
                    QDir().mkpath(m_source));
        ASSERT_EQ(::chmod(QFile::encodeName(m_temporary.path()).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(m_shared).constData(), 01777), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(m_open).constData(), 0777), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(m_victim).constData(), 0700), 0);
        MultiSetTests::writeNativeSet(m_victim + QStringLiteral("/x"), 2, 10);
        MultiSetTests::writeNativeSet(m_source + QStringLiteral("/s"), 1, 50);
        F().ClearCache();
    }

    //! Links made by the unprivileged account (it needs no access to where they lead).
    void plant(const QString& folder, const std::vector<std::pair<QString, QString>>& links)
    {
        const int code = TestSupport::exitCodeUnprivileged(folder, [&] {
            for (const auto& [name, target] : links)
                if (::symlink(QFile::encodeName(target).constData(),
                              QFile::encodeName(folder + QLatin1Char('/') + name).constData()) != 0)
                    return 1;
            return 0;
        });
        ASSERT_EQ(code, 0);
    }

    void plantAll(const QString& folder)
    {
        plant(folder, {{QStringLiteral("out"), m_victim + QStringLiteral("/x")},
                       {QStringLiteral("out.set"), m_victim + QStringLiteral("/x.set")},
                       {QStringLiteral("new"), m_victim + QStringLiteral("/made")},
                       {QStringLiteral("new.set"), m_victim + QStringLiteral("/made.set")},
                       {QStringLiteral("dir"), m_victim}});
    }

    TestSupport::UnprivilegedFolder m_temporary;
    QString m_shared;
    QString m_open;
    QString m_victim;
    QString m_source;
};

// Every call given a name that leads through a planted link refuses it in its own form and
// leaves the caller's set (and the folder a new set would be made in) as it was.
TEST_F(SetPlantedLinksTest, NoCallFollowsAnotherAccountsLinkInAStickySharedFolder)
{
    plantAll(m_shared);
    const QStringList names{m_shared + QStringLiteral("/out"), m_shared + QStringLiteral("/out.set"),
                            m_shared + QStringLiteral("/new"), m_shared + QStringLiteral("/dir/x"),
                            m_shared + QStringLiteral("/dir/made")};
    for (const Call& call : calls())
        for (const QString& name : names)
        {
            SCOPED_TRACE(std::string(call.name) + " " + name.toStdString());
            const auto victimBefore = folderTree(m_victim);
            const auto sharedBefore = folderTree(m_shared);
            const auto sourceBefore = folderTree(m_source);
            const Outcome outcome = outcomeOf([&] { return call.run(name, m_source + QStringLiteral("/s")); });
            F().ClearCache();
            EXPECT_FALSE(outcome.succeeded);
            if (call.throws)
            {
                EXPECT_TRUE(outcome.threw);
                EXPECT_EQ(outcome.error, EACCES) << outcome.what;
            }
            EXPECT_TRUE(folderTree(m_victim) == victimBefore) << "the caller's set changed";
            EXPECT_TRUE(folderTree(m_shared) == sharedBefore) << "the shared folder changed";
            EXPECT_TRUE(folderTree(m_source) == sourceBefore) << "the source changed";
        }
}

// The refusal names the link and says why; the resolution every call passes gives it.
TEST_F(SetPlantedLinksTest, TheRefusalNamesTheLink)
{
    plantAll(m_shared);
    for (const QString& name : {QStringLiteral("out"), QStringLiteral("new.set"), QStringLiteral("dir/x")})
    {
        SCOPED_TRACE(name.toStdString());
        try
        {
            SetApi::RealSetPath(m_shared + QLatin1Char('/') + name);
            ADD_FAILURE() << "followed";
        }
        catch (const RTE::SystemFileIOError& error)
        {
            EXPECT_EQ(error.systemError(), EACCES);
            EXPECT_TRUE(error.fileName().startsWith(m_shared + QLatin1Char('/'))) << error.fileName().toStdString();
            EXPECT_NE(std::string(error.what()).find("another account"), std::string::npos) << error.what();
        }
    }
}

// The caller's own links in the shared folder, and another account's links in a folder
// without the sticky bit, lead to the set as before.
TEST_F(SetPlantedLinksTest, OwnLinksAndLinksInFoldersWithoutTheStickyBitAreFollowed)
{
    ASSERT_EQ(::symlink(QFile::encodeName(m_victim + QStringLiteral("/x")).constData(),
                        QFile::encodeName(m_shared + QStringLiteral("/mine")).constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(m_victim + QStringLiteral("/x.set")).constData(),
                        QFile::encodeName(m_shared + QStringLiteral("/mine.set")).constData()),
              0);
    plantAll(m_open);
    for (const QString& name : {m_shared + QStringLiteral("/mine"), m_open + QStringLiteral("/out"),
                                m_open + QStringLiteral("/dir/x")})
    {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(SetApi::RealSetPath(name), m_victim + QStringLiteral("/x"));
        EXPECT_TRUE(F().Exists(name));
        const std::shared_ptr<I_Set> set = F().Open(name, false);
        ASSERT_TRUE(set);
        EXPECT_EQ(set->getSize(), 2u);
        set->Close();
        F().ClearCache();
    }
}
} // namespace
