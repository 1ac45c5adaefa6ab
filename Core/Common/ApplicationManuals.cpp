/*
 * Routes requests for manuals to callbacks held by the current ApplicationManuals instance, which
 * the static methods reach through one file-wide pointer that constructor and destructor maintain.
 * Without that instance or the callback needed, open() does nothing and openHardwareManual()
 * returns an error code. The log line and the developer text sender work independently of it.
 */
#include "Core/Common/ApplicationManuals.h"

#include "Core/Common/OperatingSystem/SystemInfo.h"
#include "Core/Common/VisibilityLevel.h"

#include <QUrl>

namespace RTE
{
namespace
{
ApplicationManuals* m_applicationManuals = nullptr;
}

ApplicationLogger& ApplicationLogger::instance()
{
    static ApplicationLogger logger;
    return logger;
}

QString ApplicationLogger::log(const QString& first, const QString& second)
{
    instance();
    // Integer division drops the remainder: 2047 KiB is logged as 1 MB.
    const std::uint64_t mebibytes = C_SystemInfo::GetInstance().GetMemoryProcess() / 1024;
    return QStringLiteral("%1: %2, %3 MB").arg(first, second, QString::number(mebibytes));
}

ApplicationManuals::ApplicationManuals()
{
    m_applicationManuals = this;
}

ApplicationManuals::~ApplicationManuals()
{
    m_applicationManuals = nullptr;
}

void ApplicationManuals::setExtractFunction(ExtractFunction function)
{
    m_extract = std::move(function);
}

void ApplicationManuals::setOpenChapterInApplicationManualFunction(OpenChapterInApplicationManualFunction function)
{
    m_openChapterInApplicationManual = std::move(function);
}

void ApplicationManuals::setOpenChapterInManualFunction(OpenChapterInManualFunction function)
{
    m_openChapterInManual = std::move(function);
}

void ApplicationManuals::open(const QString& chapter)
{
    if (m_applicationManuals != nullptr && m_applicationManuals->m_openChapterInApplicationManual)
        m_applicationManuals->m_openChapterInApplicationManual(chapter);
}

void ApplicationManuals::open(const QString& manual, const QString& chapter)
{
    if (m_applicationManuals != nullptr && m_applicationManuals->m_openChapterInManual)
        m_applicationManuals->m_openChapterInManual(manual, chapter, true);
}

OpenManualError::Info ApplicationManuals::openHardwareManual(const QString& manual)
{
    if (m_applicationManuals == nullptr || !m_applicationManuals->m_openChapterInManual)
        return {1, QObject::tr("ApplicationManuals not configured or not existing.")};
    // Checked after the configuration, so an empty name without a configured host yields code 1,
    // not 2.
    if (manual.isEmpty())
        return {2, QString()};
    // Extraction runs before opening and returns nothing, so only the open callback's result
    // reaches the caller.
    if (m_applicationManuals->m_extract)
        m_applicationManuals->m_extract(manual);
    return m_applicationManuals->m_openChapterInManual(manual, QString(), false);
}

// Needs no current instance, since the caller supplies the opener.
OpenManualError::Info ApplicationManuals::display(const QString& path, const QString&,
                                                  const std::function<bool(const QUrl&)>& opener)
{
    if (opener(QUrl::fromLocalFile(path)))
        return {0, QString()};
    return {3, path};
}

namespace Logging
{
DeveloperInfoText& DeveloperInfoText::instance()
{
    static DeveloperInfoText sender;
    return sender;
}

void DeveloperInfoText::logInfoText(const QString& text)
{
    // The level is asked anew for each text; below developer level the text is dropped, not kept
    // for later.
    if (Service::IsVisibilityLevel(Service::DeveloperLevel))
        emit reportInfoText(text);
}
} // namespace Logging
} // namespace RTE

// Ignores the arguments and reports failure, in line with isViewerInstalled().
bool ZentuViewerLaunchControl::launchViewerDetachedWithArgs(const QList<QString>&) const
{
    return false;
}
