/*
 * Checks the static calls of the manuals class, which work through functions that a live instance
 * holds, so their result depends on whether that instance exists and what has been set on it.
 * Failures come back as a code with a text: 1 without an instance or its functions, 2 for an empty
 * manual name, 3 for a refused URL. The last test covers the neighbouring helpers: the logger
 * line, the developer texts and the viewer launcher.
 */
#include "Core/Common/ApplicationManuals.h"
#include "Core/Common/VisibilityLevel.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
using RTE::ApplicationManuals;

TEST(ApplicationManuals, OpeningThroughTheHostsFunctions)
{
    // Declared before the instance, because the host functions set below hold a reference to it.
    std::vector<QString> calls;
    // No instance exists yet, so the static call has nothing to go through.
    EXPECT_EQ(ApplicationManuals::openHardwareManual(QStringLiteral("Camera")).code, 1);
    auto manuals = std::make_unique<ApplicationManuals>();
    const OpenManualError::Info notConfigured = ApplicationManuals::openHardwareManual(QStringLiteral("Camera"));
    EXPECT_EQ(notConfigured.code, 1);
    EXPECT_EQ(notConfigured.text, QStringLiteral("ApplicationManuals not configured or not existing."));
    // Without a function set, open has no result to report and must simply return.
    ApplicationManuals::open(QStringLiteral("ignored"));

    manuals->setExtractFunction([&](const QString& manual) { calls.push_back(QStringLiteral("extract ") + manual); });
    manuals->setOpenChapterInApplicationManualFunction(
        [&](const QString& chapter) { calls.push_back(QStringLiteral("app ") + chapter); });
    manuals->setOpenChapterInManualFunction([&](const QString& manual, const QString& chapter, bool flag) {
        calls.push_back(
            QStringLiteral("open %1/%2/%3").arg(manual, chapter, flag ? QStringLiteral("1") : QStringLiteral("0")));
        return OpenManualError::Info{5, QStringLiteral("host")};
    });
    // An empty name stops before the host is asked: the call list checked below has no entry for
    // it.
    EXPECT_EQ(ApplicationManuals::openHardwareManual(QString()).code, 2);
    const OpenManualError::Info opened = ApplicationManuals::openHardwareManual(QStringLiteral("Camera"));
    EXPECT_EQ(opened.code, 5);
    EXPECT_EQ(opened.text, QStringLiteral("host"));
    ApplicationManuals::open(QStringLiteral("Intro"));
    ApplicationManuals::open(QStringLiteral("Guide"), QStringLiteral("Setup"));
    // The hardware manual is extracted before it is opened, with an empty chapter and the flag
    // off. One argument to open means a chapter of the application manual, while two name a manual
    // and chapter and turn the flag on.
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("extract Camera"), QStringLiteral("open Camera//0"),
                                           QStringLiteral("app Intro"), QStringLiteral("open Guide/Setup/1")}));

    // Destroying the instance also ends the static access, so the old functions are no longer
    // called.
    manuals.reset();
    calls.clear();
    ApplicationManuals::open(QStringLiteral("Intro"));
    EXPECT_EQ(ApplicationManuals::openHardwareManual(QStringLiteral("Camera")).code, 1);
    EXPECT_TRUE(calls.empty());
}

TEST(ApplicationManuals, DisplayHandsALocalFileUrl)
{
    QUrl seen;
    const auto accept = [&](const QUrl& url) {
        seen = url;
        return true;
    };
    EXPECT_EQ(ApplicationManuals::display(QStringLiteral("/m/a b.pdf"), QString(), accept).code, 0);
    EXPECT_EQ(seen, QUrl::fromLocalFile(QStringLiteral("/m/a b.pdf")));
    const OpenManualError::Info refused =
        ApplicationManuals::display(QStringLiteral("/m/x.pdf"), QString(), [](const QUrl&) { return false; });
    EXPECT_EQ(refused.code, 3);
    EXPECT_EQ(refused.text, QStringLiteral("/m/x.pdf"));
    // An empty function is called without a check, so the standard exception reaches the caller.
    EXPECT_THROW(ApplicationManuals::display(QStringLiteral("/m/x.pdf"), QString(), {}), std::bad_function_call);
}

TEST(ApplicationServices, LoggerLineAndDeveloperTexts)
{
    const QString line = RTE::ApplicationLogger::log(QStringLiteral("Load"), QStringLiteral("done"));
    EXPECT_TRUE(line.startsWith(QStringLiteral("Load: done, "))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral(" MB")));
    bool isNumber = false;
    // "Load: done, " takes 12 characters and " MB" takes 3, so dropping 15 leaves just the number.
    EXPECT_GT(line.mid(12, line.size() - 15).toULongLong(&isNumber), 0u);
    EXPECT_TRUE(isNumber) << line.toStdString();

    std::vector<QString> texts;
    auto& sender = RTE::Logging::DeveloperInfoText::instance();
    const auto connection = QObject::connect(&sender, &RTE::Logging::DeveloperInfoText::reportInfoText,
                                             [&](const QString& text) { texts.push_back(text); });
    // The text gets through at one of the three levels only, the one numbered 2.
    for (Service::VisibilityLevel level : {Service::CustomerLevel, Service::ServiceLevel, Service::DeveloperLevel})
    {
        Service::SetVisibilityLevel(level);
        sender.logInfoText(QStringLiteral("level %1").arg(level));
    }
    Service::SetVisibilityLevel(Service::CustomerLevel);
    // The sender is shared and outlives this test, while the connected lambda refers to a local
    // vector.
    QObject::disconnect(connection);
    EXPECT_EQ(texts, std::vector<QString>{QStringLiteral("level 2")});

    const ZentuViewerLaunchControl viewer;
    EXPECT_FALSE(viewer.isViewerInstalled());
    EXPECT_FALSE(viewer.launchViewerDetachedWithArgs({QStringLiteral("/data/set")}));
}
} // namespace
