#pragma once

// Product name, version, company and build texts, from a provider that the host
// application (or a test) installs at start-up.

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>
#include <string>

//! What the host tells about its product. Texts are read as Latin-1.
class WEXBASE_EXPORT I_VersionInfoProvider
{
public:
    virtual ~I_VersionInfoProvider();
    virtual int GetFileMajorPart() = 0;
    virtual int GetFileMinorPart() = 0;
    virtual int GetFileBuildPart() = 0;
    virtual int GetFilePrivatePart() = 0;
    virtual int GetProductMajorPart() = 0;
    virtual int GetProductMinorPart() = 0;
    virtual int GetProductBuildPart() = 0;
    virtual int GetProductPrivatePart() = 0;
    virtual bool IsDebug() = 0;
    virtual bool IsPatched() = 0;
    virtual bool IsPreRelease() = 0;
    virtual bool IsPrivateBuild() = 0;
    virtual bool IsSpecialBuild() = 0;
    virtual std::string GetComments() = 0;
    virtual std::string GetCompanyName() = 0;
    virtual std::string GetFileDescription() = 0;
    virtual std::string GetFileVersion() = 0;
    virtual std::string GetInternalName() = 0;
    virtual std::string GetLegalCopyright() = 0;
    virtual std::string GetLegalTrademarks() = 0;
    virtual std::string GetOriginalFilename() = 0;
    virtual std::string GetPrivateBuild() = 0;
    virtual std::string GetProductName() = 0;
    virtual std::string GetProductVersion() = 0;
    virtual std::string GetSpecialBuild() = 0;
};

//! Neutral values: all parts 0, version texts "0.0.0", product "Halvoren App".
class WEXBASE_EXPORT DefaultVersionInfoProvider : public I_VersionInfoProvider
{
public:
    int GetFileMajorPart() override { return 0; }
    int GetFileMinorPart() override { return 0; }
    int GetFileBuildPart() override { return 0; }
    int GetFilePrivatePart() override { return 0; }
    int GetProductMajorPart() override { return 0; }
    int GetProductMinorPart() override { return 0; }
    int GetProductBuildPart() override { return 0; }
    int GetProductPrivatePart() override { return 0; }
    bool IsDebug() override { return false; }
    bool IsPatched() override { return false; }
    bool IsPreRelease() override { return false; }
    bool IsPrivateBuild() override { return true; }
    bool IsSpecialBuild() override { return true; }
    std::string GetComments() override { return "Default Comment"; }
    std::string GetCompanyName() override { return "Halvoren GmbH"; }
    std::string GetFileDescription() override { return "Halvoren App executable"; }
    std::string GetFileVersion() override { return "0.0.0"; }
    std::string GetInternalName() override { return {}; }
    std::string GetLegalCopyright() override { return "Copyright (C) Halvoren GmbH. All rights reserved."; }
    std::string GetLegalTrademarks() override { return {}; }
    std::string GetOriginalFilename() override { return "Unknown.exe"; }
    std::string GetPrivateBuild() override { return "Master"; }
    std::string GetProductName() override { return "Halvoren App"; }
    std::string GetProductVersion() override { return "0.0.0"; }
    std::string GetSpecialBuild() override { return "Developer"; }
};

//! The facade. Installing a provider while other threads ask is safe: each question
//! works with the provider that was installed when it began.
class WEXBASE_EXPORT VersionInfo
{
public:
    static void setVersionInfoProvider(std::shared_ptr<I_VersionInfoProvider> provider);
    static void setDefaultVersionInfoProvider();
    //! The installed provider; throws RTE::VerificationFailed "Application or unit test
    //! has to define a VersionInfoProvider!" when none is installed.
    static std::shared_ptr<I_VersionInfoProvider> vip();

    static void SetProductName(const QString& name);
    //! The product-name override when not empty, else the provider's product name.
    static QString GetProductName();
    //! "<product name> <product version>.<file private part>".
    static QString GetProductNameAndVersion();
    static int GetProductMajorPart();
    //! "<product version>.<file private part>", as "10.2.1.3456".
    static QString GetProductVersion();
    static QString GetCompanyName();
    static QString GetComments();
    static bool IsPrivateBuild();
    //! The provider's internal name, which carries the branch name.
    static QString getBranchName();

    static void setTitle(const QString& title);
    static QString getTitle();
    static void setPlaceholderImage(const QString& path);
    static QString getPlaceholderImage();
};
