/*
 * Gives dictionary tests a known XML file and an isolated set of folders to read it from. SetUp
 * redirects the locations, starts the application and only then asks for the settings path and
 * writes the file; TearDown takes this back in reverse. The locations are global state, so tests
 * that use the fixture must not run in parallel within one process.
 */
#pragma once

// A small "Attributes.xml" in the read-only settings folder of a Qt application whose
// user settings lie in the test's home folder.

#include "Core/Common/OperatingSystem/Locations.h"
#include "Core/Common/HierarchyPath.h"
#include "Core/Common/TestApplication.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace AttributeTests
{
// The text starts right after the raw string's opening, because an XML declaration must be the
// very first thing in a document. Gain appears twice with different scopes and Rate twice with and
// without a project. The two micro signs in Delay are different characters: U+03BC in the label,
// U+00B5 in the unit.
inline const char* const fixture = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<attributeTraits>
  <sorting>
    <level name="Camera"/>
    <level name="Acquisition/Timing"/>
  </sorting>
  <attributes>
    <attribute name="Exposure" label="Exposure time" unit="ms" unitswitch="TRUE" visibility="Service" scope="Frame">
      <level>Camera</level>
      <tip>How long</tip>
      <description>
          First line

          Second line
      </description>
      <developerInfo>dev</developerInfo>
    </attribute>
    <attribute name="Gain" label="Gain" visualizer="slider" scope="global">
      <level>Camera/Sensor</level>
    </attribute>
    <attribute name="Gain" label="Frame gain" scope="frame"/>
    <attribute name="Rate" label="Rate" unit="Hz" project="PIV"/>
    <attribute name="Rate" label="Rate (all)" unit="Hz"/>
    <attribute name="Secret" label="Secret" visibility="developer">
      <level>Camera</level>
    </attribute>
    <attribute name="Delay" label="Delay &#x3bc;" unit="&#xb5;s" project="default"/>
  </attributes>
  <deviceData>
    <level>Devices</level>
    <tip>Device values</tip>
    <description>	tabbed	text</description>
  </deviceData>
  <customImageTags>
    <level>Camera</level>
  </customImageTags>
</attributeTraits>
)xml";

inline void writeFile(const QString& path, const QByteArray& content)
{
    // Opening a QFile does not create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed ASSERT leaves just this function; a caller that depends on the file has to check
    // for the failure itself.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

inline RTE::HierarchyPath level(const char* text)
{
    return RTE::HierarchyPath(QString::fromUtf8(text), QStringLiteral("/"));
}

//! A Qt application whose read-only settings folder holds the fixture and whose user
//! settings lie in the test's home folder.
class DictionaryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drops whatever an earlier test may have left in the global locations.
        RTE::Locations::Testing::reset();
        const QString bin = TestSupport::makeTempFolder() + QStringLiteral("/app/bin");
        QDir().mkpath(bin);
        RTE::Locations::Testing::setExecutableFolder(bin);
        m_app = TestSupport::makeTestApplication();
        RTE::Locations::forceAppDataUsage(true, false);
        // The path is joined without a separator, so the folder must end with one.
        m_path = RTE::Locations::getReadOnlySettingsPath() + QStringLiteral("Attributes.xml");
        writeFile(m_path, fixture);
    }

    void TearDown() override
    {
        // The application goes first, while the locations it was started with still apply.
        m_app.reset();
        RTE::Locations::forceAppDataUsage(false, true);
        RTE::Locations::Testing::reset();
    }

    QString unitsFile() const { return RTE::Locations::getUserSettingsPath() + QStringLiteral("AttributesUnits.xml"); }

    std::unique_ptr<QCoreApplication> m_app;
    QString m_path;
};

} // namespace AttributeTests
