/*
 * Checks how attribute descriptors are read from an XML file, looked up by name and scope, and
 * adjusted at run time by project type, custom groups and display units. Most tests build their
 * own dictionary on the files the fixture provides, and some then read another file to see which
 * state survives. Display units travel through a separate settings file that is written on request
 * and read again by the next dictionary constructed. The last test uses the process-wide instance
 * and shuts it down, after which that instance cannot be used again in the same process.
 */
#include "Core/DataObjects/AttributesDictionary.h"

#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/Locations.h"
#include "DictionaryTestSupport.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/Common/VisibilityLevel.h"
#include "support/TestSupport.h"
#include "Utils/QtPrinters.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace DataObjects;
using AttributeTests::level;
using AttributeTests::writeFile;
using TestSupport::thrownMessage;

namespace
{
class AttributesDictionaryTest : public AttributeTests::DictionaryFixture
{
};

TEST_F(AttributesDictionaryTest, ReadsTheFile)
{
    const AttributesDictionary dictionary;
    // The lookup ignores case but returns the spelling of the file: "exposure" finds "Exposure".
    // The scope is part of the key, so the same name is absent in the Global scope below.
    const AttributeDescriptor exposure = dictionary.getAttribute(QStringLiteral("exposure"), AttributeScope::Frame);
    EXPECT_TRUE(exposure.m_valid);
    EXPECT_EQ(exposure.m_name, QStringLiteral("Exposure"));
    EXPECT_EQ(exposure.m_label, QStringLiteral("Exposure time"));
    EXPECT_EQ(exposure.m_unit, QStringLiteral("ms"));
    EXPECT_EQ(exposure.m_displayUnit, QStringLiteral("ms"));
    EXPECT_TRUE(exposure.m_unitSwitch);
    EXPECT_EQ(exposure.m_visibility, 1);
    EXPECT_EQ(exposure.m_scope, AttributeScope::Frame);
    EXPECT_EQ(exposure.m_level, level("Camera"));
    EXPECT_EQ(exposure.m_tip, QStringLiteral("How long"));
    EXPECT_EQ(exposure.m_description, QStringLiteral("First line\nSecond line\n"));
    EXPECT_EQ(exposure.m_developerInfo, QStringLiteral("dev"));
    EXPECT_EQ(exposure.m_visualizer, QString());

    EXPECT_EQ(dictionary.getAttribute(QStringLiteral("Gain"), AttributeScope::Global).m_visualizer,
              QStringLiteral("slider"));
    // Gain has one descriptor per scope, so the Frame label differs from the Global one.
    EXPECT_EQ(dictionary.getAttribute(QStringLiteral("Gain"), AttributeScope::Frame).m_label,
              QStringLiteral("Frame gain"));
    EXPECT_FALSE(dictionary.hasAttribute(QStringLiteral("Exposure"), AttributeScope::Global));
    EXPECT_TRUE(dictionary.hasAttribute(QStringLiteral("Rate"), AttributeScope::CustomImageTag));
    // The two bytes C2 B5 are the micro sign in UTF-8; reading the file in another encoding would
    // break this unit.
    EXPECT_EQ(dictionary.getAttribute(QStringLiteral("Delay"), AttributeScope::Global).m_unit,
              QString::fromUtf8("\xC2\xB5s"));

    // An unknown name gives an invalid descriptor with the visualizer "text" instead of an
    // exception. A known attribute without a visualizer, such as Exposure above, has an empty one.
    const AttributeDescriptor none = dictionary.getAttribute(QStringLiteral("Nope"), AttributeScope::Global);
    EXPECT_FALSE(none.m_valid);
    EXPECT_EQ(none.m_visualizer, QStringLiteral("text"));

    EXPECT_EQ(dictionary.getLevels(),
              (std::vector<RTE::HierarchyPath>{level("Camera"), level("Acquisition/Timing"), level("Devices")}));
    // The index is the position in getLevels(): Devices is third, so 2. A level that is not listed
    // gives -1, even below a listed one.
    EXPECT_EQ(dictionary.getSortingIndex(level("Devices")), 2);
    EXPECT_EQ(dictionary.getSortingIndex(level("Camera/Sensor")), -1);
    EXPECT_TRUE(dictionary.hasLevel(level("Acquisition/Timing")));
    const AttributeDescriptor devices = dictionary.getDeviceDataDescriptor();
    EXPECT_TRUE(devices.m_valid);
    EXPECT_EQ(devices.m_tip, QStringLiteral("Device values"));
    EXPECT_EQ(devices.m_description, QStringLiteral("tabbedtext"));
    EXPECT_EQ(dictionary.getCustomImageTagDescriptor().m_level, level("Camera"));
    // The parts below Devices are joined with a dash. A device without a channel gets "Value" as
    // second part, and the root alone gives an empty name.
    EXPECT_EQ(dictionary.getDeviceDataName(level("Devices/Oven/Channel 2")), QStringLiteral("Oven - Channel 2"));
    EXPECT_EQ(dictionary.getDeviceDataName(level("Devices/Oven")), QStringLiteral("Oven - Value"));
    EXPECT_EQ(dictionary.getDeviceDataName(level("Devices")), QString());

    EXPECT_EQ(dictionary.getLabelFromIdentifier(QStringLiteral("Gain")), QStringLiteral("Gain"));
    // Unlike getAttribute, this lookup is case-sensitive: "gain" has no label.
    EXPECT_FALSE(dictionary.getLabelFromIdentifier(QStringLiteral("gain")));
    EXPECT_EQ(dictionary.getIdentifierFromLabel(QStringLiteral("Exposure time")), QStringLiteral("Exposure"));
    EXPECT_EQ(std::distance(dictionary.begin(), dictionary.end()), 7);
}

TEST_F(AttributesDictionaryTest, ProjectTypesAndLevels)
{
    AttributesDictionary dictionary;
    EXPECT_EQ(dictionary.getAttribute(QStringLiteral("Rate"), AttributeScope::Global).m_label, QStringLiteral("Rate"));
    dictionary.setProjectTypeIdentifier(QStringLiteral("PTV"));
    EXPECT_EQ(dictionary.getAttribute(QStringLiteral("Rate"), AttributeScope::Global).m_label,
              QStringLiteral("Rate (all)"));
    EXPECT_TRUE(dictionary.hasAttribute(QStringLiteral("Delay"), AttributeScope::Global));
    dictionary.setProjectTypeIdentifier(QStringLiteral("PIV"));
    EXPECT_EQ(dictionary.getAttribute(QStringLiteral("Rate"), AttributeScope::Global).m_label, QStringLiteral("Rate"));
    // An empty identifier is not the starting state: it selects "Rate (all)", while a new
    // dictionary and one after reset give "Rate".
    dictionary.setProjectTypeIdentifier(QString());
    EXPECT_EQ(dictionary.getAttribute(QStringLiteral("Rate"), AttributeScope::Global).m_label,
              QStringLiteral("Rate (all)"));
    dictionary.reset(m_path);
    EXPECT_EQ(dictionary.getAttribute(QStringLiteral("Rate"), AttributeScope::Global).m_label, QStringLiteral("Rate"));

    // The visibility level is shared by the whole process, so it is put back at the end. The
    // checks in between are EXPECT, which go on after a failure, so the restore is still reached.
    const Service::VisibilityLevel before = Service::GetVisibilityLevel();
    Service::SetVisibilityLevel(Service::ServiceLevel);
    std::vector<QString> names;
    // The level itself counts as well: Exposure sits directly on Camera. Attributes above the
    // current visibility level are left out, which is why the developer level finds one more.
    for (const AttributeDescriptor& d : dictionary.getAllAttributesBelowLevel(level("Camera")))
        names.push_back(d.m_name);
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("Exposure"), QStringLiteral("Gain")}));
    Service::SetVisibilityLevel(Service::DeveloperLevel);
    EXPECT_EQ(dictionary.getAllAttributesBelowLevel(level("Camera")).size(), 3u);
    Service::SetVisibilityLevel(before);
}

TEST_F(AttributesDictionaryTest, CustomGroups)
{
    AttributesDictionary dictionary;
    dictionary.addGroupDefinition(QStringLiteral("Optics"), QStringLiteral("Lens*"));
    // "Lens*" and "Lens" end up as one pattern: the trailing star is dropped and the duplicate is
    // not added.
    dictionary.addGroupDefinition(QStringLiteral("Optics"), QStringLiteral("Lens"));
    dictionary.addGroupDefinition(QString(), QStringLiteral("X"));
    EXPECT_EQ(dictionary.getCustomGroupDefinition(level("Optics")).m_patterns, QList<QString>{QStringLiteral("Lens")});
    // The pattern matches the start of the name without regard to case. The descriptor is made up
    // on the spot: label from the name asked for, scope from the call, level from the group.
    // hasAttribute still says no, as the name is not an entry of the file.
    const AttributeDescriptor lens = dictionary.getAttribute(QStringLiteral("lensFocus"), AttributeScope::Frame);
    EXPECT_TRUE(lens.m_valid);
    EXPECT_EQ(lens.m_label, QStringLiteral("lensFocus"));
    EXPECT_EQ(lens.m_scope, AttributeScope::Frame);
    EXPECT_EQ(lens.m_level, level("Optics"));
    EXPECT_FALSE(dictionary.hasAttribute(QStringLiteral("lensFocus"), AttributeScope::Frame));
    EXPECT_FALSE(dictionary.getAttribute(QStringLiteral("Other"), AttributeScope::Frame).m_valid);

    // A lone star in a list is discarded and leaves the group without patterns. Passed as a single
    // string below, it is kept and catches names that no other group takes.
    dictionary.addGroupDefinition(QStringLiteral("Rest"), QList<QString>{QStringLiteral("*")});
    EXPECT_TRUE(dictionary.getCustomGroupDefinition(level("Rest")).m_patterns.isEmpty());
    EXPECT_FALSE(dictionary.getAttribute(QStringLiteral("Other"), AttributeScope::Frame).m_valid);
    dictionary.addGroupDefinition(QStringLiteral("Rest"), QStringLiteral("*"));
    EXPECT_EQ(dictionary.getAttribute(QStringLiteral("Other"), AttributeScope::Frame).m_level, level("Rest"));
    // The catch-all group does not take over names that Optics matches.
    EXPECT_EQ(dictionary.findCustomGroupDefinition(QStringLiteral("LENS"))->m_level, level("Optics"));

    // Reading a file keeps the groups.
    dictionary.reset(m_path);
    EXPECT_EQ(dictionary.getAttribute(QStringLiteral("Other"), AttributeScope::Frame).m_level, level("Rest"));
}

TEST_F(AttributesDictionaryTest, DisplayUnitsSavedInTheUserSettings)
{
    {
        AttributesDictionary dictionary;
        std::vector<QString> changed;
        QObject::connect(&dictionary, &AttributesDictionary::attributeUnitChanged,
                         [&](const AttributeDescriptor& d) { changed.push_back(d.m_name + "=" + d.m_displayUnit); });
        // Name and scope are enough to find the entry. The name may differ in case, and the signal
        // carries the dictionary's own spelling.
        AttributeDescriptor exposure;
        exposure.m_name = QStringLiteral("EXPOSURE");
        exposure.m_scope = AttributeScope::Frame;
        dictionary.setAttributeUnit(exposure, QString::fromUtf8("\xC2\xB5s"));
        // An unknown name changes nothing and sends no signal, so the list below holds one entry.
        exposure.m_name = QStringLiteral("Nope");
        dictionary.setAttributeUnit(exposure, QStringLiteral("s"));
        EXPECT_EQ(changed, std::vector<QString>{QString::fromUtf8("Exposure=\xC2\xB5s")});
        dictionary.saveAttributesUnits();
    }
    // The settings file lies in the home folder of the tests, so running them leaves the user's
    // own settings alone.
    EXPECT_TRUE(unitsFile().startsWith(TestSupport::homeFolder()));
    ASSERT_TRUE(QFile::exists(unitsFile()));
    {
        const AttributesDictionary dictionary;
        EXPECT_EQ(dictionary.getAttribute(QStringLiteral("Exposure"), AttributeScope::Frame).m_displayUnit,
                  QString::fromUtf8("\xC2\xB5s"));
    }
    // Keys match names exactly; a file read afterwards drops unsaved changes.
    writeFile(unitsFile(), R"(<?xml version="1.0" encoding="UTF-8"?>
<root><AttributeUnitsMap class="map" version="1">
<item index="0" class="pair" version="1"><key class="string" value="exposure"/><value class="string" value="s"/></item>
<item index="1" class="pair" version="1"><key class="string" value="Rate"/><value class="string" value="kHz"/></item>
</AttributeUnitsMap></root>)");
    AttributesDictionary dictionary;
    // The key "exposure" does not match "Exposure", so the unit stays ms, while "Rate" matches and
    // becomes kHz.
    EXPECT_EQ(dictionary.getAttribute(QStringLiteral("Exposure"), AttributeScope::Frame).m_displayUnit,
              QStringLiteral("ms"));
    EXPECT_EQ(dictionary.getAttribute(QStringLiteral("Rate"), AttributeScope::Global).m_displayUnit,
              QStringLiteral("kHz"));
    // Changing the project type reads the entries again, which puts Rate back to the unit of the
    // dictionary file.
    dictionary.setProjectTypeIdentifier(QStringLiteral("none"));
    EXPECT_EQ(dictionary.getAttribute(QStringLiteral("Rate"), AttributeScope::Global).m_displayUnit,
              QStringLiteral("Hz"));

    AttributesDictionary plain;
    // The constructor took over kHz from the settings; this direct read drops it again. The save
    // then finds no changed unit and writes a map without items, replacing the earlier ones.
    plain.readDictEntries(m_path);
    plain.saveAttributesUnits();
    QFile file(unitsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(saved.contains("class=\"map\"")) << saved.toStdString();
    EXPECT_FALSE(saved.contains("<item")) << saved.toStdString();
}

TEST_F(AttributesDictionaryTest, FilesThatCannotBeRead)
{
    AttributesDictionary dictionary;
    const QString broken = TestSupport::makeTempFolder() + QStringLiteral("/broken.xml");
    writeFile(broken, "<attributeTraits><attributes>");
    EXPECT_EQ(thrownMessage<RTE::FileIOError>([&] { dictionary.readDictEntries(broken); }),
              QStringLiteral("File %1 could not be loaded.").arg(broken));
    // A failed read leaves the entries loaded before in place.
    EXPECT_TRUE(dictionary.hasAttribute(QStringLiteral("Gain"), AttributeScope::Global));
    const QString missing = broken + QStringLiteral(".none");
    EXPECT_THROW(dictionary.readDictEntries(missing), RTE::FileIOError);
    // reset does not pass the error on as readDictEntries does; it too keeps the old entries.
    dictionary.reset(missing);
    EXPECT_TRUE(dictionary.hasAttribute(QStringLiteral("Gain"), AttributeScope::Global));

    // Without the two special elements both descriptors are valid and empty, and the
    // empty level closes the sorting order once.
    const QString bare = TestSupport::makeTempFolder() + QStringLiteral("/bare.xml");
    writeFile(bare, "<attributeTraits><sorting><level name=\"A\"/></sorting></attributeTraits>");
    // A successful read replaces everything, so Gain is gone afterwards.
    dictionary.readDictEntries(bare);
    EXPECT_EQ(dictionary.getLevels(), (std::vector<RTE::HierarchyPath>{level("A"), level("")}));
    EXPECT_TRUE(dictionary.getDeviceDataDescriptor().m_valid);
    EXPECT_EQ(dictionary.getCustomImageTagDescriptor().m_tip, QString());
    EXPECT_FALSE(dictionary.hasAttribute(QStringLiteral("Gain"), AttributeScope::Global));
}

TEST_F(AttributesDictionaryTest, ProcessWideInstanceAndShutdown)
{
    AttributesDictionary& instance = AttributesDictionary::getInstance();
    EXPECT_EQ(&instance, &AttributesDictionary::getInstance());
    EXPECT_TRUE(instance.hasAttribute(QStringLiteral("Gain"), AttributeScope::Global));
    int preference = -1;
    QObject::connect(&instance, &AttributesDictionary::displayPreferenceChanged,
                     [&](AttributesDictionary::DisplayPreference p) { preference = p; });
    EXPECT_EQ(instance.getDisplayPreference(), 1);
    // Setting the preference only stores it; the signal is sent by the separate notify call, so
    // the observer still holds -1 in between.
    instance.setDisplayPreference(AttributesDictionary::DisplayPreference(2));
    EXPECT_EQ(preference, -1);
    instance.notifyDisplayPreferenceObserver();
    EXPECT_EQ(preference, 2);

    // Shutting down also writes the units file. Later calls of getInstance in this process throw,
    // so a test that needs the instance has to run before this one.
    AttributesDictionary::shutdownInstance();
    EXPECT_TRUE(QFile::exists(unitsFile()));
    const char* message = "AttributesDictionary used after shutdown!";
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { AttributesDictionary::getInstance(); }), message);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { AttributesDictionary::shutdownInstance(); }), message);
}
} // namespace
