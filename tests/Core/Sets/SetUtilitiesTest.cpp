/*
 * Checks the helpers that clean up set names, turn file numbers into indexes, map an index to the
 * source set, find that source set, clear a set's folder and write the current time. The name,
 * index and time helpers work on values alone and are run from tables or a single call. The source
 * and clearing helpers depend on what is on disk, so their tests first build folders and files in
 * a temporary folder. For clearing, the order matters: the old parameter file tells which files
 * belong to the set, so it has to be read before a new one replaces it.
 */
#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/SetFileTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <limits>

namespace
{
using SetApi::C_DataSetParameter;
using SetApi::C_SetUtilities;

// A row for both name helpers: the label for the failure text, the input and the exact result.
struct NameCase
{
    const char* name;
    QString path;
    QString expected;
};

// Trailing blanks go first, then trailing dots, then one ".set" in any case, each step once. So
// "abc. " becomes "abc", but "abc ." keeps its blank, because the blank is uncovered only after
// the step for blanks is over. In the same way ". . " ends as ". ".
TEST(SetUtilities, PrepareSetName)
{
    // In the first row the end ". " is stripped, then ".set"; the backslashes turn into slashes
    // and the doubled one inside becomes single. A path that starts with two slashes is a network
    // share, and its doubled slashes stay, also further inside.
    const NameCase cases[] = {
        {"WindowsPathWithEnding", QStringLiteral("C:\\data\\\\run1\\Cam1.set. "), QStringLiteral("C:/data/run1/Cam1")},
        {"NetworkShareKeepsDoubledSlashes", QStringLiteral("//server/share//a"), QStringLiteral("//server/share//a")},
        {"UpperCaseEnding", QStringLiteral("Cam1.SET"), QStringLiteral("Cam1")},
        {"OnlyOneEnding", QStringLiteral("Cam1.set.set"), QStringLiteral("Cam1.set")},
        {"BlanksThenDots", QStringLiteral("abc. "), QStringLiteral("abc")},
        {"DotsThenBlanks", QStringLiteral("abc ."), QStringLiteral("abc ")},
        {"DoubledSlashesInside", QStringLiteral("/data///run1//Cam1"), QStringLiteral("/data/run1/Cam1")},
        {"BackslashShare", QStringLiteral("\\\\server\\share\\Cam1.set"), QStringLiteral("//server/share/Cam1")},
        {"DotInFolderNotAnEnding", QStringLiteral("/data/run.set/Cam1"), QStringLiteral("/data/run.set/Cam1")},
        {"OtherEnding", QStringLiteral("/data/Cam1.im7"), QStringLiteral("/data/Cam1.im7")},
        {"Unchanged", QStringLiteral("/data/run1/Cam1"), QStringLiteral("/data/run1/Cam1")},
        {"Empty", QString(), QString()},
        {"OnlyBlanksAndDots", QStringLiteral(". . "), QStringLiteral(". ")},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(C_SetUtilities::PrepareSetName(c.path), c.expected) << c.name;
}

// The variant for bare names: it strips the end in the same way and also takes off ".exp", but
// leaves slashes and backslashes untouched.
TEST(SetUtilities, PrepareName)
{
    const NameCase cases[] = {
        {"SetEnding", QStringLiteral("Cam1.set. "), QStringLiteral("Cam1")},
        {"ExpEnding", QStringLiteral("Run.Exp"), QStringLiteral("Run")},
        {"SlashesStay", QStringLiteral("C:\\data\\\\Cam1.SET"), QStringLiteral("C:\\data\\\\Cam1")},
        {"OtherEnding", QStringLiteral("Cam1.im7"), QStringLiteral("Cam1.im7")},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(C_SetUtilities::PrepareName(c.path), c.expected) << c.name;
}

// File numbers count from 1 and indexes from 0, so "B00025.vc7" gives 24. Only the first run of
// digits counts: the 2 in "B123456_title2.im7" is ignored. A name without digits gives 0, while
// number 0 and a number that does not fit or convert give -1, so a caller must be ready for a
// negative index.
TEST(SetUtilities, GetIndexFromFileName)
{
    const struct
    {
        QString fileName;
        // The largest number that still converts is 2147483647, which gives 2147483646; one more
        // gives -1.
        int expected;
    } cases[] = {
        {QStringLiteral("B00001.im7"), 0},
        {QStringLiteral("B00025.vc7"), 24},
        {QStringLiteral("B123456_title2.im7"), 123455},
        {QStringLiteral("abc"), 0},
        {QStringLiteral("B00000.im7"), -1},
        {QStringLiteral("X99999999999"), -1},
        {QStringLiteral("B2147483647.im7"), 2147483646},
        {QStringLiteral("B2147483648.im7"), -1},
        {QString::fromUtf8("B\xD9\xA3.im7"), -1}, // an Arabic-Indic three: a digit that does not convert
        {QString(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(C_SetUtilities::GetIndexFromFileName(c.fileName), c.expected) << c.fileName.toStdString();
}

// The result is start - 1 + index * increment, since the recorded start counts from 1. With start
// 5 and increment 2, index 3 gives 4 + 6 = 10.
TEST(SetUtilities, GetSourceSetIndex)
{
    const struct
    {
        int start;
        int increment;
        int index;
        // The last rows pin down 32-bit wrap-around: start 2 with the largest index is 1 +
        // 2147483647, which becomes the smallest int, and twice the smallest int becomes 0.
        int expected;
    } cases[] = {
        {1, 1, 0, 0},
        {1, 1, 17, 17},
        {5, 2, 0, 4},
        {5, 2, 3, 10},
        {1, 1, std::numeric_limits<int>::max(), std::numeric_limits<int>::max()},
        {0, 1, std::numeric_limits<int>::max(), std::numeric_limits<int>::max() - 1},
        {2, 1, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}, // 32-bit wrap-around
        {1, 2, std::numeric_limits<int>::min(), 0},
    };
    for (const auto& c : cases)
    {
        // New parameters for each row, so that no value from the row before can remain.
        C_DataSetParameter parameters;
        parameters.SetValue("SetStart", c.start);
        parameters.SetValue("SetInc", c.increment);
        EXPECT_EQ(C_SetUtilities::GetSourceSetIndex(c.index, parameters), c.expected)
            << c.start << " + " << c.index << " * " << c.increment;
    }
}

// The recorded source is the answer only if it exists and is a different folder from the set
// itself. Otherwise the parent folder of the set is returned, so the caller gets a path in each of
// these cases.
TEST(SetUtilities, GetSourceSet)
{
    const QString root = TestSupport::makeTempFolder();
    // Existence on disk decides the result, so the folders are really made. Bare folders without
    // parameter files are enough.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/run1/Cam1")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/raw/Source")));
    const QString set = root + QStringLiteral("/run1/Cam1");
    const QString parent = root + QStringLiteral("/run1");
    const struct
    {
        const char* name;
        QString source;
        // The last row names the set by a detour over "raw/..", so the comparison with the set
        // itself has to resolve the path and not just compare the text.
        QString expected;
    } cases[] = {
        {"NotRecorded", QString(), parent},
        {"ExistingSource", root + QStringLiteral("/raw/Source"), root + QStringLiteral("/raw/Source")},
        {"SourcePreparedFirst", root + QStringLiteral("\\raw\\\\Source.set "), root + QStringLiteral("/raw/Source")},
        {"DeletedSource", root + QStringLiteral("/raw/Deleted"), parent},
        {"ItselfIsNoSource", set, parent},
        {"ItselfByAnotherPath", root + QStringLiteral("/raw/../run1/Cam1"), parent},
    };
    for (const auto& c : cases)
    {
        C_DataSetParameter parameters;
        parameters.SetValue("SetSourceSet", c.source);
        EXPECT_EQ(C_SetUtilities::GetSourceSet(set, parameters), c.expected) << c.name;
    }
    // Here the entry is missing altogether, whereas the "NotRecorded" row stores an empty one. The
    // slash at the end of the set path must not count as a level: the answer is still "run1", not
    // "run1/Cam1".
    C_DataSetParameter parameters;
    EXPECT_EQ(C_SetUtilities::GetSourceSet(set + u'/', parameters), parent);
}

// Clearing a set folder for a new set removes the old set's own files only: the files its
// reader reads as buffers ("B1.im7" too) and the side files its type wrote. A user's files (also ones that look like
// buffer files), hidden files, folders and parameter files stay; a folder that holds no set keeps everything.
TEST(SetUtilities, ClearSetDirectoryRemovesTheSetsOwnFilesOnly)
{
    const QString parent = TestSupport::makeTempFolder();
    const QString folder = parent + QStringLiteral("/shot");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The parameter file lies beside the folder, not in it, and is what makes the folder a set.
    // Without it the same call removes nothing, as the second half of the test shows.
    ASSERT_TRUE(SetTest::writeBytes(folder + QStringLiteral(".set"), "#GROUP Sets\nSetType = 1;\n"));
    // Of these fourteen files five have to go: "B00001.im7", "B00002.vc7", "B1.im7",
    // "AnalogData.im7" and "Settings_Acquisition.xml". A number in the name is not enough:
    // "B12345.xml" and "B00099_export.tif" stay.
    for (const char* name : {"B00001.im7", "B00002.vc7", "AnalogData.im7", "Settings_Acquisition.xml", "notes.txt",
                             "Child.set", "Upper.SET", "README", ".hidden.im7", "B00001.im7.orig", "B00099_export.tif",
                             "B00001_user-calibration.txt", "B12345.xml", "B1.im7"})
        ASSERT_TRUE(SetTest::writeBytes(folder + u'/' + QLatin1String(name), "x"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Child")));
    // A folder with a dot in its name, which must not be taken for a file with an ending.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Sub.d")));
    C_SetUtilities::ClearSetDirectory(folder);
    // Hidden entries are asked for explicitly; otherwise ".hidden.im7" could be missing from the
    // list although it is still there.
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Sorts by character code, which puts upper case before lower case, to match the order of the
    // expected list.
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral(".hidden.im7"), QStringLiteral("B00001.im7.orig"),
                                 QStringLiteral("B00001_user-calibration.txt"), QStringLiteral("B00099_export.tif"),
                                 QStringLiteral("B12345.xml"), QStringLiteral("Child"), QStringLiteral("Child.set"),
                                 QStringLiteral("README"), QStringLiteral("Sub.d"), QStringLiteral("Upper.SET"),
                                 QStringLiteral("notes.txt")}));
    // Clearing leaves the set's own parameter file in place as well.
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral(".set")));

    // No parameter file: no set, nothing goes.
    const QString plain = parent + QStringLiteral("/plain");
    ASSERT_TRUE(QDir().mkpath(plain));
    ASSERT_TRUE(SetTest::writeBytes(plain + QStringLiteral("/B00001.im7"), "x"));
    C_SetUtilities::ClearSetDirectory(plain);
    EXPECT_TRUE(QFileInfo::exists(plain + QStringLiteral("/B00001.im7")));
    // For a new native set there, the files it would read as its buffers go; others stay.
    ASSERT_TRUE(SetTest::writeBytes(plain + QStringLiteral("/notes.txt"), "x"));
    ASSERT_TRUE(SetTest::writeBytes(plain + QStringLiteral("/B00001.im7.orig"), "x"));
    // Choosing the files and deleting them are two calls, so a caller can make the list while the
    // old state is still readable and delete later. Unlike ClearSetDirectory, this pair also
    // removes buffers from a folder that has no parameter file.
    C_SetUtilities::RemoveSetFiles(plain, C_SetUtilities::SetFilesToClear(plain, QString()));
    EXPECT_EQ(QDir(plain).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("B00001.im7.orig"), QStringLiteral("notes.txt")}));
    C_SetUtilities::ClearSetDirectory(folder + QStringLiteral("/missing")); // nothing to do, no error
}

TEST(SetUtilities, ANativeSetCreatedOverASetOfAnotherTypeRemovesThatSetsOwnFilesOnly)
{
    // Whose the files are is read from the old parameter file, before the new one replaces it.
    const QString folder = TestSupport::makeTempFolder() + QStringLiteral("/shot");
    auto& factory = SetApi::C_SetFactory::Instance();
    {
        // The plot set lives in its own block and is closed there, so that no handle to it is left
        // when the native set takes over the folder.
        const std::shared_ptr<SetApi::I_Set> plot = factory.Create(folder, SetApi::SET_TYPE_ID_XY_PLOT, false);
        ASSERT_TRUE(plot && plot->IsOpen());
        plot->Close();
    }
    // Listed before the user's files are added, so it holds just what the plot set wrote. If it
    // were empty, the test would prove nothing about removing them.
    QStringList plotFiles = QDir(folder).entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(plotFiles.isEmpty());
    ASSERT_TRUE(SetTest::writeBytes(folder + QStringLiteral("/notes.txt"), "mine"));
    // A name that begins like a plot file but has a further ending, so it must be kept.
    ASSERT_TRUE(SetTest::writeBytes(folder + QStringLiteral("/data.xyplot.orig"), "mine"));
    // The native set below is constructed directly and not through the factory, so the factory is
    // first made to drop what it holds for this path.
    factory.RemoveFromCache(folder);

    {
        SetApi::C_Set native(folder, QStringLiteral("Images"), SetApi::I_Set::SET_TYPE_IMAGE);
        ASSERT_TRUE(native.IsOpen());
    }
    // The exact list shows both sides: the plot set's files are gone and the user's two files are
    // left.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("data.xyplot.orig"), QStringLiteral("notes.txt")}))
        << "the plot set's own files were " << plotFiles.join(' ').toStdString();
}

TEST(SetUtilities, CurrentSetTimeIsEnglishInTheSetTimeFormat)
{
    // With a German default, a text that followed the default locale would carry German day and
    // month names and fail the checks below.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The text holds whole seconds only. A call at 09:30:00.900 writes 09:30:00, which would lie
    // before an unshifted start time; one second of slack prevents that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QString text = C_SetUtilities::GetCurrentSetTime();
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    // Set back before the first assertion, because a failing ASSERT leaves the test at once and
    // later tests in the process would then run with the German locale.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(C_SetUtilities::SetTimeFormat, QStringLiteral("ddd MMMM d hh:mm:ss yyyy"));
    const QDateTime parsed = QLocale::c().toDateTime(text, C_SetUtilities::SetTimeFormat);
    ASSERT_TRUE(parsed.isValid()) << text.toStdString();
    EXPECT_LE(before, parsed);
    EXPECT_LE(parsed, after);
    // English names: "Mon December 14 09:30:00 2026".
    EXPECT_TRUE(text.contains(QLocale::c().monthName(parsed.date().month(), QLocale::LongFormat)));
    // The day name is the short form and the month name the long one, as "ddd" and "MMMM" in the
    // format demand.
    EXPECT_TRUE(text.startsWith(QLocale::c().dayName(parsed.date().dayOfWeek(), QLocale::ShortFormat)));
}
} // namespace
