#pragma once

// The Qt application object that the application folders need, for tests.

#include <QCoreApplication>

#include <memory>

namespace TestSupport
{
//! A Qt core application "Viewer", version "12.3", of the organisation "Halvoren Test".
inline std::unique_ptr<QCoreApplication> makeTestApplication()
{
    static int argc = 1;
    static char name[] = "Viewer";
    static char* argv[] = {name, nullptr};
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Halvoren Test"));
    QCoreApplication::setApplicationName(QStringLiteral("Viewer"));
    QCoreApplication::setApplicationVersion(QStringLiteral("12.3"));
    return app;
}
} // namespace TestSupport
