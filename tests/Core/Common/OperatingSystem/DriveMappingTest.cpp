/*
 * Checks the translation of Windows drive and share paths to Linux folders, the way back, and the
 * search for files whose names differ only in case. Tests fill the process-wide tables through the
 * setters or a configuration file and then translate paths. MapLinuxDrive only rewrites the text
 * and reports whether that worked, while LinuxDriveMapping also matches the result against the
 * names on disk. CaseResolution builds on the DriveMapping fixture and adds a temporary tree with
 * mixed-case names.
 */
#include "Core/Common/OperatingSystem/FileSystem_linux.h"

#include "Core/Common/FileTestHelpers.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace
{
namespace FS = RTE::FileSystem;

// The tables are process-wide: every test starts and ends with them empty.
class DriveMapping : public ::testing::Test
{
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear()
    {
        // Letter 0 empties the whole drive table, whatever folder is passed with it.
        FS::SetLinuxDriveMapping(0, QString());
        FS::SetLinuxShareMapping(QString(), QString());
    }
};

// A path, the text it must be rewritten to, and the result of the call. The text is checked for
// refused paths too, because their backslashes are still turned into slashes.
struct MapCase
{
    const char* input;
    const char* expected;
    bool mapped;
};

TEST_F(DriveMapping, ForwardMapping)
{
    FS::SetLinuxDriveMapping('D', QStringLiteral("/Volumes/Data"));
    // This folder ends in a slash and the one for D does not; joining must give exactly one slash
    // in both cases.
    FS::SetLinuxDriveMapping('e', QStringLiteral("/mnt/e/"));
    FS::SetLinuxShareMapping(QStringLiteral("//fileserver/projects"), QStringLiteral("/Volumes/projects"));
    // "D:run" is read like "D:\run". Paths without a drive or share count as mapped, and a double
    // slash in them is shortened by one pass only, so three slashes leave two. A ".." is allowed
    // while the path stays inside the mapped folder: "run/../x" passes, but "run/../../x" climbs
    // out and is refused. Share names match without regard to case, and a server name alone is not
    // enough.
    const MapCase cases[] = {
        {"D:\\run\\B00001.im7", "/Volumes/Data/run/B00001.im7", true},
        {"d:/run/B00001.im7", "/Volumes/Data/run/B00001.im7", true},
        {"D:run\\B00001.im7", "/Volumes/Data/run/B00001.im7", true},
        {"D:", "/Volumes/Data/", true},
        {"E:\\x", "/mnt/e/x", true},
        {"D:\\run\\..\\x", "/Volumes/Data/run/../x", true},
        {"\\\\fileserver\\projects\\run1\\a.im7", "/Volumes/projects/run1/a.im7", true},
        {"//FILESERVER/Projects/run1", "/Volumes/projects/run1", true},
        {"//fileserver/projects", "/Volumes/projects", true},
        {"//other/x/y", "//other/x/y", false},
        {"//fileserver", "//fileserver", false},
        {"/data/run//x.im7", "/data/run/x.im7", true},
        {"/data///x", "/data//x", true},
        {"relative/run.im7", "relative/run.im7", true},
        {"", "", true},
        // Unmapped drives keep their drive form instead of becoming paths below "/".
        {"C:\\x.im7", "C:/x.im7", false},
        {"C:", "C:", false},
        {"1:\\x", "1:/x", false},
        {"\xe4:\\x", "\xe4:/x", false},
        // Mapped paths never leave their folder.
        {"D:\\..\\etc\\passwd", "D:/../etc/passwd", false},
        {"D:/run/../../x", "D:/run/../../x", false},
        {"\\\\fileserver\\projects\\..\\secret", "//fileserver/projects/../secret", false},
    };
    for (const auto& c : cases)
    {
        QString path = QString::fromLatin1(c.input);
        // The path is changed in place, so each row needs its own string.
        EXPECT_EQ(FS::MapLinuxDrive(path), c.mapped) << c.input;
        EXPECT_EQ(path, QString::fromLatin1(c.expected)) << c.input;
    }
    QString wide = QStringLiteral(u"\u4e2d:/x");
    EXPECT_FALSE(FS::MapLinuxDrive(wide));
}

TEST_F(DriveMapping, UnmappedDrivePathIsNotResolvedBelowTheRoot)
{
    EXPECT_EQ(FS::LinuxDriveMapping(QStringLiteral("C:\\x.im7")), QStringLiteral("C:/x.im7"));
    // An empty folder must not be joined with the rest: that would turn "C:\tmp" into "/tmp",
    // which is a real folder.
    FS::SetLinuxDriveMapping('C', QString());
    EXPECT_EQ(FS::LinuxDriveMapping(QStringLiteral("C:\\tmp")), QStringLiteral("C:/tmp"));
}

TEST_F(DriveMapping, TableSetters)
{
    FS::SetLinuxDriveMapping('q', QStringLiteral("/q"));
    // Letters are stored without regard to case, so this replaces the entry for 'q'. The digit in
    // the next call is ignored.
    FS::SetLinuxDriveMapping('Q', QStringLiteral("/q2"));
    FS::SetLinuxDriveMapping('1', QStringLiteral("/one"));
    EXPECT_EQ(FS::GetLinuxDriveMapping('q'), QStringLiteral("/q2"));
    EXPECT_EQ(FS::GetLinuxDriveMapping('1'), QString());
    EXPECT_EQ(FS::GetLinuxDriveMapping('R'), QString());
    FS::SetLinuxDriveMapping(0, QStringLiteral("/ignored"));
    EXPECT_EQ(FS::GetLinuxDriveMapping('Q'), QString());

    FS::SetLinuxShareMapping(QStringLiteral("//srv/a"), QStringLiteral("/a"));
    // An empty share name with a folder changes nothing; the entry for "//srv/a" still works on
    // the next line, where the share comes back in upper case.
    FS::SetLinuxShareMapping(QString(), QStringLiteral("/nothing"));
    EXPECT_EQ(FS::UnmapLinuxDrive(QStringLiteral("/a/x")), QStringLiteral("//SRV/A/x"));
    // An empty folder removes the share. For a drive letter it does not: ReverseMapping shows such
    // an entry still taking effect.
    FS::SetLinuxShareMapping(QStringLiteral("//SRV/A"), QString());
    EXPECT_EQ(FS::UnmapLinuxDrive(QStringLiteral("/a/x")), QStringLiteral("/a/x"));
}

TEST_F(DriveMapping, ConfigurationFile)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/drives.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A valid line is a drive or share, one tab and a folder, and later lines win, so D ends at
    // Data2. The second "//gone/share" line has an empty folder and removes the first. The lines
    // for F (a third field), G (a blank instead of the tab) and H (no colon) are skipped.
    file.write("D:\t/Volumes/Data\n"
               "e:\t/mnt/e/\n"
               "//fileserver/projects\t/Volumes/projects\n"
               "//gone/share\t/gone\n"
               "//gone/share\t\n"
               "F:\t/f\textra\n"
               "G: /g\n"
               "\n"
               "1:\t/one\n"
               "H\t/h\n"
               "/x\t/x\n"
               "D:\t/Volumes/Data2\n");
    // Closing writes out the buffered text; without it the reader below could find an incomplete
    // file.
    file.close();
    FS::ReadLinuxDriveMappingConfiguration(path);
    // A missing file must leave the entries just read in place, which the checks below confirm.
    FS::ReadLinuxDriveMappingConfiguration(path + QStringLiteral(".missing"));

    EXPECT_EQ(FS::GetLinuxDriveMapping('D'), QStringLiteral("/Volumes/Data2"));
    EXPECT_EQ(FS::GetLinuxDriveMapping('E'), QStringLiteral("/mnt/e/"));
    for (char letter : {'F', 'G', 'H'})
        EXPECT_EQ(FS::GetLinuxDriveMapping(letter), QString()) << letter;
    QString share = QStringLiteral("\\\\FileServer\\Projects\\run1");
    EXPECT_TRUE(FS::MapLinuxDrive(share));
    EXPECT_EQ(share, QStringLiteral("/Volumes/projects/run1"));
    QString gone = QStringLiteral("//gone/share/x");
    EXPECT_FALSE(FS::MapLinuxDrive(gone));
}

TEST_F(DriveMapping, ReverseMapping)
{
    FS::SetLinuxDriveMapping('C', QStringLiteral("/mnt/c"));
    FS::SetLinuxShareMapping(QStringLiteral("//fileserver/projects"), QStringLiteral("/Volumes/projects/"));
    struct Case
    {
        const char* input;
        const char* expected;
        int deviceType;
    };
    // A folder matches only together with the slash behind it. That keeps "/mnt/cdrom" away from
    // drive C, and also leaves "/mnt/c" itself unmapped. The device type is 4 for paths that map
    // back and 0 for the others.
    const Case cases[] = {
        {"/mnt/c/data/x", "C:/data/x", 4},
        {"/mnt/c/", "C:/", 4},
        {"/mnt/cdrom/x", "/mnt/cdrom/x", 0},
        {"/mnt/c", "/mnt/c", 0},
        {"/Volumes/projects/run1", "//FILESERVER/PROJECTS/run1", 4},
        {"/home/user/x", "/home/user/x", 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(FS::UnmapLinuxDrive(QString::fromLatin1(c.input)), QString::fromLatin1(c.expected)) << c.input;
        EXPECT_EQ(FS::GetDeviceType(QString::fromLatin1(c.input)), c.deviceType) << c.input;
    }

    // A drive mapped to an empty folder claims every absolute path in reverse.
    FS::SetLinuxDriveMapping('B', QString());
    // B wins although C was set earlier and its folder fits the path more closely.
    EXPECT_EQ(FS::UnmapLinuxDrive(QStringLiteral("/mnt/c/data")), QStringLiteral("B:/mnt/c/data"));
}

TEST_F(DriveMapping, FixPathAndLimits)
{
    // A pair of slashes becomes one in a single pass, so "a///b" keeps two. The leading pair of a
    // share is shortened as well, so a path treated this way can no longer be recognised as a
    // share.
    const std::pair<const char*, const char*> cases[] = {
        {"a\\b\\c", "a/b/c"},
        {"//server/share", "/server/share"},
        {"a///b", "a//b"},
        {"\\\\srv\\x", "/srv/x"},
        {"", ""},
        {"/plain/path", "/plain/path"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(FS::FixPath(QString::fromLatin1(input)), QString::fromLatin1(expected)) << input;
    EXPECT_EQ(FS::getMaxPathLength(), 32767);
    EXPECT_EQ(FS::Slash, QStringLiteral("/"));
}

TEST_F(DriveMapping, RemoveFileNative)
{
    // One character of the name lies inside Latin-1 and one outside, so a conversion through
    // Latin-1 would miss the file.
    const QString path = TestSupport::makeTempFolder() + QStringLiteral(u"/\u00e4\u4e2d.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(FS::RemoveFileNative(path));
    EXPECT_FALSE(QFile::exists(path));
    // The file is already gone, and removing it again reports failure instead of success.
    EXPECT_FALSE(FS::RemoveFileNative(path));
}

// Case-insensitive resolution over a temporary tree of mixed-case names.
class CaseResolution : public DriveMapping
{
protected:
    void SetUp() override
    {
        // The override hides the base version, so the tables are cleared only because of this
        // call.
        DriveMapping::SetUp();
        root = TestSupport::makeTempFolder();
        // The two files in "twins" differ only in case, so the tree needs a file system that tells
        // them apart.
        for (const QString& file : {QStringLiteral("data/Run1/b00001.im7"), QStringLiteral(u"\u00c4-Daten/Run1/x.im7"),
                                    QStringLiteral("MixedCase/File.Txt"), QStringLiteral("twins/aBc"),
                                    QStringLiteral("twins/AbC"), QStringLiteral(u"\u00dcbung/Gro\u00df.im7")})
        {
            const QString path = root + QLatin1Char('/') + file;
            QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            // A fatal failure in SetUp keeps the test body from running on an incomplete tree. The
            // file is closed when f leaves the scope.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    QString root;
};

TEST_F(CaseResolution, ResolvesEachLevel)
{
    // Folders are matched one level at a time, and umlauts fold like other letters. When several
    // names fit, as in "twins", "AbC" is taken, which sorts before "aBc" by character code. From
    // the first level without a match on, the path stays as given, so "/DATA/missing/x" still gets
    // its first part corrected.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/data/Run1/b00001.im7"), QStringLiteral("/data/Run1/b00001.im7")},
        {QStringLiteral("/Data/RUN1/B00001.IM7"), QStringLiteral("/data/Run1/b00001.im7")},
        {QStringLiteral("/data/run1/B00001.im7"), QStringLiteral("/data/Run1/b00001.im7")},
        {QStringLiteral("/mixedcase/file.txt"), QStringLiteral("/MixedCase/File.Txt")},
        {QStringLiteral("/MIXEDCASE/FILE.TXT"), QStringLiteral("/MixedCase/File.Txt")},
        {QStringLiteral(u"/\u00c4-DATEN/RUN1/X.IM7"), QStringLiteral(u"/\u00c4-Daten/Run1/x.im7")},
        {QStringLiteral(u"/\u00c4-Daten/run1"), QStringLiteral(u"/\u00c4-Daten/Run1")},
        {QStringLiteral(u"/\u00fcBUNG/gro\u00df.IM7"), QStringLiteral(u"/\u00dcbung/Gro\u00df.im7")},
        {QStringLiteral("/twins/ABC"), QStringLiteral("/twins/AbC")},
        {QStringLiteral("/twins/abc"), QStringLiteral("/twins/AbC")},
        {QStringLiteral("/data/Run1/missing.im7"), QStringLiteral("/data/Run1/missing.im7")},
        {QStringLiteral("/DATA/missing/x"), QStringLiteral("/data/missing/x")},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(FS::LinuxDriveMapping(root + input), root + expected) << input.toStdString();
}

TEST_F(CaseResolution, ThroughADriveAndAShare)
{
    FS::SetLinuxDriveMapping('D', root);
    FS::SetLinuxShareMapping(QStringLiteral("//server/share"), root + QStringLiteral("/data"));
    // The drive is replaced first and the case is resolved afterwards, inside the mapped folder.
    EXPECT_EQ(FS::LinuxDriveMapping(QStringLiteral("D:\\DATA\\RUN1\\B00001.IM7")),
              root + QStringLiteral("/data/Run1/b00001.im7"));
    EXPECT_EQ(FS::LinuxDriveMapping(QStringLiteral("\\\\SERVER\\Share\\run1\\B00001.im7")),
              root + QStringLiteral("/data/Run1/b00001.im7"));
    // A refused path is returned in drive form and is not looked up on disk.
    EXPECT_EQ(FS::LinuxDriveMapping(QStringLiteral("D:\\..\\DATA")), QStringLiteral("D:/../DATA"));
}

TEST_F(CaseResolution, NamesDirectlyBelowTheRootAreNotListed)
{
    // Only the all-lower and all-upper variants are tried below "/".
    EXPECT_EQ(FS::LinuxDriveMapping(QStringLiteral("/TMP")), QStringLiteral("/tmp"));
    EXPECT_EQ(FS::LinuxDriveMapping(QStringLiteral("/Tmp")), QStringLiteral("/tmp"));
    // Neither "/nosuchentry.txt" nor "/NOSUCHENTRY.TXT" is expected to exist, so the name comes
    // back in its given case.
    EXPECT_EQ(FS::LinuxDriveMapping(QStringLiteral("/NoSuchEntry.Txt")), QStringLiteral("/NoSuchEntry.Txt"));
}
} // namespace
