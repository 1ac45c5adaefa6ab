/*
 * Answers product questions from a replaceable provider and a few texts kept here, all held in one
 * State behind one mutex. The lock is held only to copy or swap a member; the provider's virtual
 * methods run after it is released. A provider must be installed before any question that reaches
 * vip(), whereas the title, the placeholder image and a non-empty product name override work
 * without one.
 */
#include "Core/Common/VersionInfo.h"

#include "Core/Common/Exception.h"

#include <mutex>

namespace
{
struct State
{
    std::mutex lock;
    std::shared_ptr<I_VersionInfoProvider> provider;
    QString productName;
    QString title = QStringLiteral("Halvoren App");
    QString placeholderImage = QStringLiteral(":/Logo_Zentu 12_greyscale.svg");
};

State& state()
{
    // Built on first use, so calls made during static initialisation of other files find it ready.
    static State instance;
    return instance;
}

QString text(const std::string& latin1)
{
    return QString::fromLatin1(latin1.data(), static_cast<qsizetype>(latin1.size()));
}

void setText(QString State::*member, const QString& value)
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.*member = value;
}

QString getText(QString State::*member)
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // The returned copy is made before the guard unlocks.
    return s.*member;
}
} // namespace

I_VersionInfoProvider::~I_VersionInfoProvider() = default;

void VersionInfo::setVersionInfoProvider(std::shared_ptr<I_VersionInfoProvider> provider)
{
    {
        State& s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        // The old provider moves into the parameter, which outlives the guard. A provider
        // destructor that called back into this class would otherwise block on the non-recursive
        // mutex.
        s.provider.swap(provider);
    }
    // The previous provider is released here, outside the lock.
}

void VersionInfo::setDefaultVersionInfoProvider()
{
    setVersionInfoProvider(std::make_shared<DefaultVersionInfoProvider>());
}

std::shared_ptr<I_VersionInfoProvider> VersionInfo::vip()
{
    std::shared_ptr<I_VersionInfoProvider> provider;
    {
        State& s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        // The shared copy keeps the provider alive for the caller even if another thread replaces
        // it meanwhile.
        provider = s.provider;
    }
    RTE_VERIFY(provider, QStringLiteral("Application or unit test has to define a VersionInfoProvider!"));
    return provider;
}

void VersionInfo::SetProductName(const QString& name)
{
    setText(&State::productName, name);
}

QString VersionInfo::GetProductName()
{
    // Setting an empty name therefore brings the provider's name back.
    const QString name = getText(&State::productName);
    return name.isEmpty() ? text(vip()->GetProductName()) : name;
}

QString VersionInfo::GetProductNameAndVersion()
{
    return QStringLiteral("%1 %2").arg(GetProductName(), GetProductVersion());
}

int VersionInfo::GetProductMajorPart()
{
    return vip()->GetProductMajorPart();
}

QString VersionInfo::GetProductVersion()
{
    const auto provider = vip();
    return QStringLiteral("%1.%2").arg(text(provider->GetProductVersion()),
                                       QString::number(provider->GetFilePrivatePart()));
}

QString VersionInfo::GetCompanyName()
{
    return text(vip()->GetCompanyName());
}

QString VersionInfo::GetComments()
{
    return text(vip()->GetComments());
}

bool VersionInfo::IsPrivateBuild()
{
    return vip()->IsPrivateBuild();
}

QString VersionInfo::getBranchName()
{
    return text(vip()->GetInternalName());
}

void VersionInfo::setTitle(const QString& title)
{
    setText(&State::title, title);
}

QString VersionInfo::getTitle()
{
    return getText(&State::title);
}

void VersionInfo::setPlaceholderImage(const QString& path)
{
    setText(&State::placeholderImage, path);
}

QString VersionInfo::getPlaceholderImage()
{
    return getText(&State::placeholderImage);
}
