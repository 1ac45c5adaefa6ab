// Finding the calibration of a set: in its own folder, in the folders above up to the
// project folder (the one beside a ".exp" file of its name), or in the "Properties"
// folder of the folder where the search stopped.

#include "Core/Sets/CalibrationDataLocator.h"

#include "SetTestSupport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

using SetApi::CalibrationDataLocation;
using SetApi::GetCalibrationDataLocation;

namespace
{
// Checks the calibration search on small folder trees built in temporary folders. The first test
// walks a table: it creates the listed empty files with touch(), runs GetCalibrationDataLocation()
// on the set folder and compares the returned path, which carries no file extension. The other two
// tests cover a set without a path, and how CalibrationDataLocation makes paths absolute and
// compares them. The last one changes the current folder of the whole process and must put it
// back.
void touch(const QString& path)
{
    // A failed ASSERT leaves this helper but not the calling test, which goes on without the file.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST(CalibrationDataLocator, SearchesUpToTheProjectFolder)
{
    struct Case
    {
        const char* name;
        // The nearest match wins: with exp/set1/Calibration.set and exp/Calibration.xml the result
        // is exp/set1/Calibration. The file exp.exp beside exp ends the climb there, so a
        // Calibration.xml directly in d is not found.
        std::vector<const char*> files; // relative to a fresh root d; the set is d/exp/set1
        const char* expected;           // relative to d; empty: no calibration
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"in the set",                {"exp/set1/Calibration.set", "exp/Calibration.xml"}, "exp/set1/Calibration"},
        {"in the folder above",       {"exp/Calibration.xml"},                          "exp/Calibration"},
        {"above the project folder",  {"exp.exp", "Calibration.xml"},                   ""},
        {"above, without a project",  {"Calibration.set"},                              "Calibration"},
        {"project properties",        {"exp.exp", "exp/Properties/Calibration.xml"},    "exp/Properties/Calibration"},
        {"project before properties", {"exp.exp", "exp/Calibration.set",
                                       "exp/Properties/Calibration.xml"},               "exp/Calibration"},
        {"project without any",       {"exp.exp", "Properties/Calibration.xml"},        ""},
        {"set properties passed by",  {"exp.exp", "exp/set1/Properties/Calibration.xml"}, ""},
        {"properties without a project", {"exp/Properties/Calibration.xml"},            ""},
        {"other names",               {"exp/set1/Calibration.txt", "exp/set1/calibration.xml"}, ""},
        {"the set is a project",      {"exp/set1.exp", "exp/Calibration.xml",
                                       "exp/set1/Properties/Calibration.set"},          "exp/set1/Properties/Calibration"},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        const QString root = TestSupport::makeTempFolder();
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/exp/set1")));
        for (const char* file : c.files)
            touch(root + QLatin1Char('/') + QString::fromLatin1(file));
        const SetTests::BareSet set(root + QStringLiteral("/exp/set1"));
        const CalibrationDataLocation location = GetCalibrationDataLocation(set);
        // An empty text gives a null QString, which compares equal to an empty location; joined to
        // the root it would name the root folder instead.
        const QString expected =
            *c.expected ? QFileInfo(root + QLatin1Char('/') + QString::fromLatin1(c.expected)).absoluteFilePath()
                        : QString();
        EXPECT_EQ(location.GetLocation(), expected) << c.name;
        EXPECT_EQ(location.IsValid(), !expected.isEmpty()) << c.name;
    }
}

TEST(CalibrationDataLocator, ASetWithoutPathHasNoLocation)
{
    // The braces matter: with parentheses, set(QString()) would declare a function.
    const SetTests::BareSet set{QString()};
    const CalibrationDataLocation location = GetCalibrationDataLocation(set);
    EXPECT_FALSE(location.IsValid());
    EXPECT_TRUE(location.GetLocation().isEmpty());
    EXPECT_EQ(location, CalibrationDataLocation());
}

TEST(CalibrationDataLocator, LocationsAreAbsoluteAndComparedExactly)
{
    const QString root = TestSupport::makeTempFolder();
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root));
    struct Restore
    {
        QString path;
        // Runs on a failed ASSERT too, so later tests in the process find the old current folder.
        ~Restore() { QDir::setCurrent(path); }
    } restore{before};
    // The test has created no exp folder yet, so the ".." must be resolved from the text, and
    // IsValid() below holds without a calibration on disk.
    const CalibrationDataLocation relative(QStringLiteral("exp/../exp/Calibration"));
    EXPECT_EQ(relative.GetLocation(), QFileInfo(root + QStringLiteral("/exp/Calibration")).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(relative.GetLocation()).isAbsolute());
    EXPECT_TRUE(relative.IsValid());
    EXPECT_EQ(relative, CalibrationDataLocation(root + QStringLiteral("/exp/Calibration")));
    // Differs in the case of one letter and must be unequal even where the file system ignores
    // case.
    EXPECT_FALSE(relative == CalibrationDataLocation(root + QStringLiteral("/exp/calibration")));
    EXPECT_FALSE(relative == CalibrationDataLocation());

    // A relative set path is searched from the current folder.
    touch(root + QStringLiteral("/exp/Calibration.xml"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/exp/set1")));
    const SetTests::BareSet set(QStringLiteral("exp/set1"));
    EXPECT_EQ(GetCalibrationDataLocation(set), relative);
}
} // namespace
