#pragma once

// Small services a host application uses to report and to help its user: one line of
// application log, manuals opened through callbacks the host sets, diagnostic texts at
// developer level, and the launcher of a data viewer, which this platform lacks.

#include "Core/Common/WexbaseExport.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QUrl;

namespace OpenManualError
{
//! The result of opening a manual: 0 success, 1 manuals not configured, 2 empty manual
//! name, 3 the viewer refused the file (text: its path); hosts may add codes.
struct WEXBASE_EXPORT Info
{
    int code = 0;
    QString text;
};
} // namespace OpenManualError

namespace RTE
{
class WEXBASE_EXPORT ApplicationLogger
{
public:
    static ApplicationLogger& instance();
    //! The line "<first>: <second>, <n> MB" with the process's resident memory in whole
    //! MiB. No output is attached; the line is returned for a host that wants it.
    static QString log(const QString& first, const QString& second);

private:
    ApplicationLogger() = default;
};

//! Describes one manual; the host decides what the two texts hold.
struct WEXBASE_EXPORT ManualInfo
{
    ManualInfo(const QString& name, const QString& path) : name(name), path(path) {}
    QString name;
    QString path;
};

//! How manuals are opened, as the host sets it. The instance constructed last is the
//! current one; destroying any instance leaves none current. Set up on the host's main
//! thread before use.
class WEXBASE_EXPORT ApplicationManuals
{
public:
    using ExtractFunction = std::function<void(const QString& manual)>;
    using OpenChapterInApplicationManualFunction = std::function<void(const QString& chapter)>;
    using OpenChapterInManualFunction =
        std::function<OpenManualError::Info(const QString& manual, const QString& chapter, bool)>;

    ApplicationManuals();
    virtual ~ApplicationManuals();
    ApplicationManuals(const ApplicationManuals&) = delete;
    ApplicationManuals& operator=(const ApplicationManuals&) = delete;

    void setExtractFunction(ExtractFunction function);
    void setOpenChapterInApplicationManualFunction(OpenChapterInApplicationManualFunction function);
    void setOpenChapterInManualFunction(OpenChapterInManualFunction function);

    //! Opens a chapter of the application manual, when the host configured that.
    static void open(const QString& chapter);
    //! Opens a chapter of a manual, when the host configured that; the result is dropped.
    static void open(const QString& manual, const QString& chapter);
    //! Code 1 (with "ApplicationManuals not configured or not existing.") without a
    //! current instance or open function, code 2 for an empty name; otherwise extracts
    //! the manual (when that function is set) and opens it.
    static OpenManualError::Info openHardwareManual(const QString& manual);
    //! Hands the file as a local-file URL to the opener: code 0 when it answers true,
    //! else code 3 with the path. An empty opener throws std::bad_function_call.
    static OpenManualError::Info display(const QString& path, const QString& unused,
                                         const std::function<bool(const QUrl&)>& opener);

private:
    ExtractFunction m_extract;
    OpenChapterInApplicationManualFunction m_openChapterInApplicationManual;
    OpenChapterInManualFunction m_openChapterInManual;
};

namespace Logging
{
//! Passes diagnostic texts on to whoever listens, at developer visibility level only.
class WEXBASE_EXPORT DeveloperInfoText : public QObject
{
    Q_OBJECT
public:
    static DeveloperInfoText& instance();
    void logInfoText(const QString& text);

signals:
    void reportInfoText(const QString& text);

private:
    DeveloperInfoText() = default;
};
} // namespace Logging
} // namespace RTE

//! Starts the separate data viewer; no viewer exists on this platform.
class WEXBASE_EXPORT ZentuViewerLaunchControl
{
public:
    bool isViewerInstalled() const { return false; }
    bool launchViewerDetachedWithArgs(const QList<QString>& arguments) const;

private:
    QString m_viewerPath;
};
