/*
 * Exercises the process-wide version information, whose answers come from an installed provider
 * unless a product name override is set. The tests install no provider, the default one or a host
 * provider, and compare the combined answers with the provider's raw parts. Provider and override
 * are shared state, so the fixture resets both after each test. The last test replaces the
 * provider while several threads read from it.
 */
#include "Core/Common/Exception.h"
#include "Core/Common/VersionInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Replaces selected answers of the default provider with recognizable values. The version text has
// three parts and the private part is separate, so tests can see how the two are joined. The
// product name holds a Latin-1 byte, F6, to show the conversion to QString.
class HostProvider : public DefaultVersionInfoProvider
{
public:
    int GetFilePrivatePart() override { return 3456; }
    int GetProductMajorPart() override { return 10; }
    bool IsPrivateBuild() override { return false; }
    std::string GetProductName() override { return "Str\xF6mung"; }
    std::string GetProductVersion() override { return "10.2.1"; }
    std::string GetCompanyName() override { return "Host & Co"; }
    std::string GetInternalName() override { return "feature/x"; }
};

class VersionInformation : public testing::Test
{
protected:
    // Leaves no provider behind, so a test that needs one must install it itself. A null QString
    // removes the product name override. Title and placeholder image are not reset here.
    void TearDown() override
    {
        VersionInfo::setVersionInfoProvider(nullptr);
        VersionInfo::SetProductName(QString());
    }
};

TEST_F(VersionInformation, WithoutProviderOnlyTheOverridesAnswer)
{
    VersionInfo::setVersionInfoProvider(nullptr);
    try
    {
        VersionInfo::GetProductVersion();
        ADD_FAILURE() << "answered without a provider";
    }
    catch (const RTE::VerificationFailed& e)
    {
        // The message is part of the check, as it tells whoever starts a program without a
        // provider what is needed.
        EXPECT_EQ(e.message(), QStringLiteral("Application or unit test has to define a VersionInfoProvider!"));
    }
    EXPECT_THROW(VersionInfo::GetProductName(), RTE::VerificationFailed);
    VersionInfo::SetProductName(QStringLiteral("Override"));
    // The override is answered before a provider is needed, so the call that threw above now
    // succeeds.
    EXPECT_EQ(VersionInfo::GetProductName(), QStringLiteral("Override"));
    EXPECT_EQ(VersionInfo::getTitle(), QStringLiteral("Halvoren App"));
    EXPECT_EQ(VersionInfo::getPlaceholderImage(), QStringLiteral(":/Logo_Zentu 12_greyscale.svg"));
    VersionInfo::setTitle(QStringLiteral("T"));
    VersionInfo::setPlaceholderImage(QStringLiteral(":/p.svg"));
    EXPECT_EQ(VersionInfo::getTitle(), QStringLiteral("T"));
    EXPECT_EQ(VersionInfo::getPlaceholderImage(), QStringLiteral(":/p.svg"));
    // The fixture does not restore these two values, so the test puts them back for whatever runs
    // next in the process.
    VersionInfo::setTitle(QStringLiteral("Halvoren App"));
    VersionInfo::setPlaceholderImage(QStringLiteral(":/Logo_Zentu 12_greyscale.svg"));
}

TEST_F(VersionInformation, DefaultProvider)
{
    VersionInfo::setDefaultVersionInfoProvider();
    EXPECT_EQ(VersionInfo::GetProductVersion(), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(VersionInfo::GetProductNameAndVersion(), QStringLiteral("Halvoren App 0.0.0.0"));
    EXPECT_EQ(VersionInfo::GetCompanyName(), QStringLiteral("Halvoren GmbH"));
    EXPECT_EQ(VersionInfo::GetComments(), QStringLiteral("Default Comment"));
    EXPECT_EQ(VersionInfo::GetProductMajorPart(), 0);
    // With the default provider a build counts as private and has no branch name.
    EXPECT_TRUE(VersionInfo::IsPrivateBuild());
    EXPECT_TRUE(VersionInfo::getBranchName().isEmpty());
    DefaultVersionInfoProvider provider;
    EXPECT_EQ(provider.GetOriginalFilename(), "Unknown.exe");
    EXPECT_EQ(provider.GetPrivateBuild(), "Master");
    EXPECT_EQ(provider.GetSpecialBuild(), "Developer");
    EXPECT_FALSE(provider.GetLegalCopyright().empty());
}

TEST_F(VersionInformation, HostProviderAndOverride)
{
    VersionInfo::setVersionInfoProvider(std::make_shared<HostProvider>());
    // The private part is appended to the provider's own text: 10.2.1 and 3456 give 10.2.1.3456.
    EXPECT_EQ(VersionInfo::GetProductVersion(), QStringLiteral("10.2.1.3456"));
    EXPECT_EQ(VersionInfo::GetProductNameAndVersion(), QStringLiteral("Str\u00f6mung 10.2.1.3456"));
    EXPECT_EQ(VersionInfo::GetProductMajorPart(), 10);
    EXPECT_EQ(VersionInfo::GetCompanyName(), QStringLiteral("Host & Co"));
    EXPECT_FALSE(VersionInfo::IsPrivateBuild());
    // The branch name is what the provider returns as internal name.
    EXPECT_EQ(VersionInfo::getBranchName(), QStringLiteral("feature/x"));
    VersionInfo::SetProductName(QStringLiteral("Viewer"));
    // The override changes the name only; the version still comes from the provider.
    EXPECT_EQ(VersionInfo::GetProductNameAndVersion(), QStringLiteral("Viewer 10.2.1.3456"));
    VersionInfo::SetProductName(QString());
    EXPECT_EQ(VersionInfo::GetProductName(), QStringLiteral("Str\u00f6mung"));

    // A provider held from earlier stays alive after another is installed.
    const auto held = VersionInfo::vip();
    VersionInfo::setDefaultVersionInfoProvider();
    // The provider itself returns three parts; the fourth is added by VersionInfo.
    EXPECT_EQ(held->GetProductVersion(), "10.2.1");
    EXPECT_EQ(VersionInfo::GetProductVersion(), QStringLiteral("0.0.0.0"));
}

// Readers on other threads while providers are installed over and over.
TEST_F(VersionInformation, InstallingWhileOthersRead)
{
    // Must come before the threads start: without a provider the getter throws, and an exception
    // leaving a thread function ends the process.
    VersionInfo::setDefaultVersionInfoProvider();
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!done.load())
            {
                const QString version = VersionInfo::GetProductVersion();
                if (version != QStringLiteral("0.0.0.0") && version != QStringLiteral("10.2.1.3456"))
                    ++wrong;
            }
        });
    for (int i = 0; i < 2000; ++i)
    {
        if (i % 2 == 0)
            VersionInfo::setVersionInfoProvider(std::make_shared<HostProvider>());
        else
            VersionInfo::setDefaultVersionInfoProvider();
    }
    // Must be set before joining, as the readers loop until they see it.
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    // Read after the joins, so no reader can still add to the count.
    EXPECT_EQ(wrong.load(), 0);
}
} // namespace
