// The folder of a native set: the names the set writes, the names it recognises as buffer
// files when it reads the folder, and the map from index to file built from them.

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/SetOwnFiles.h"

#include "DerivedSetsSupport.h"
#include "FolderTree.h"
#include "SetFileTestSupport.h"

#include "Core/Buffer/Frame.h"
#include "Core/Common/Exception.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include <climits>
#include <functional>
#include <optional>

using SetApi::C_Set;

namespace
{
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

//! A fresh set folder holding empty files of the given names.
QString folderWith(const QStringList& names)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/Run5");
    EXPECT_TRUE(QDir().mkpath(path));
    for (const QString& name : names)
        touch(path + QLatin1Char('/') + name);
    return path;
}

struct StorageNameCase
{
    const char* name;
    bool isVector;
    unsigned int index;
    QString title;
    QString extension;
    QString expected;
};

TEST(NativeSetFiles, NamesOfStoredBuffers)
{
    // clang-format off
    const StorageNameCase cases[] = {
        {"FirstImage",          false, 0,      {},                     {},                     QStringLiteral("B00001.im7")},
        {"SixDigits",           false, 123455, {},                     {},                     QStringLiteral("B123456.im7")},
        {"Vector",              true,  11,     {},                     {},                     QStringLiteral("B00012.vc7")},
        {"Title",               false, 0,      QStringLiteral("Left"), {},                     QStringLiteral("B00001_Left.im7")},
        {"TitleWithUnderscore", false, 0,      QStringLiteral("_Left"), {},                    QStringLiteral("B00001_Left.im7")},
        {"VectorTitle",         true,  11,     QStringLiteral("Left"), {},                     QStringLiteral("B00012_Left.vc7")},
        {"ForbiddenCharacters", false, 0,      QStringLiteral("a?b*c"), {},                    QStringLiteral("B00001_a_b_c.im7")},
        {"SlashInTitle",        false, 1,      QStringLiteral("Cam/1"), {},                    QStringLiteral("B00002_Cam_1.im7")},
        {"TitleTrimmed",        false, 0,      QStringLiteral(" Left "), {},                   QStringLiteral("B00001_ Left.im7")},
        {"ExtensionKeepsCase",  false, 0,      {},                     QStringLiteral(".VC7"), QStringLiteral("B00001.VC7")},
        {"ExtensionWithoutDot", true,  0,      {},                     QStringLiteral("im7"),  QStringLiteral("B00001.im7")},
        {"OneDotRemoved",       false, 0,      {},                     QStringLiteral("..x"),  QStringLiteral("B00001..x")},
    };
    // clang-format on
    for (const StorageNameCase& c : cases)
        EXPECT_EQ(C_Set::GetStorageName(c.isVector, c.index, c.title, c.extension), c.expected) << c.name;
}

struct RecognitionCase
{
    QString fileName;
    int index; // -1: not a buffer file
};

TEST(NativeSetFiles, RecognisesBufferFilesOfAFolder)
{
    // clang-format off
    const RecognitionCase cases[] = {
        {QStringLiteral("B00001.im7"),        0},
        {QStringLiteral("b00002.Im7"),        1},
        {QStringLiteral("B00004_Left.vc7"),   3},
        {QStringLiteral("B  7.IMX"),          6},  // blanks before the number
        {QStringLiteral("B+8.img"),           7},  // a sign
        {QStringLiteral("B00009_x.VEC"),      8},
        {QStringLiteral("X12b.im7"),          11}, // the first character is not read
        {QStringLiteral("B2147483647.im7"),   INT_MAX - 1},
        {QStringLiteral("B00000.im7"),        -1}, // number 0
        {QStringLiteral("Background.im7"),    -1}, // no digits: number 0
        {QStringLiteral("B-3.im7"),           -1}, // negative
        {QStringLiteral("B00001.txt"),        -1}, // suffix
        {QStringLiteral("B00005.im7.bak"),    -1},
        {QStringLiteral("C00006.im7"),        -1}, // no "B" before the dot
        {QStringLiteral("00007.im7"),         -1},
        {QStringLiteral("B2147483648.im7"),   -1}, // beyond 32 bits signed
        {QStringLiteral("B4294967298.im7"),   -1}, // would wrap to 2
        {QStringLiteral("B99999999999999999999999.im7"), -1},
    };
    // clang-format on
    QStringList names;
    for (const RecognitionCase& c : cases)
        names << c.fileName;
    const QString path = folderWith(names);
    // Folders, links to folders and hidden files are no buffer files; a link to a file is one.
    ASSERT_TRUE(QDir().mkdir(path + QStringLiteral("/B00010.im7")));
    ASSERT_TRUE(QFile::link(path + QStringLiteral("/B00010.im7"), path + QStringLiteral("/B00011.im7")));
    touch(path + QStringLiteral("/.B00012.im7"));
    ASSERT_TRUE(QFile::link(path + QStringLiteral("/B00001.im7"), path + QStringLiteral("/B00013.im7")));

    const C_Set set(path);
    int expectedCount = 0;
    for (const RecognitionCase& c : cases)
    {
        if (c.index < 0)
            continue;
        ++expectedCount;
        EXPECT_TRUE(set.isIndexExisting(static_cast<unsigned int>(c.index))) << c.fileName.toStdString();
        EXPECT_EQ(set.filenameFor(static_cast<unsigned int>(c.index)), c.fileName);
    }
    EXPECT_EQ(set.filenameFor(12), QStringLiteral("B00013.im7"));
    ++expectedCount;
    EXPECT_EQ(set.getSize(), static_cast<unsigned int>(expectedCount));
    EXPECT_FALSE(set.isIndexExisting(9));
    EXPECT_FALSE(set.isIndexExisting(10));
    EXPECT_FALSE(set.isIndexExisting(4));
    EXPECT_EQ(set.GetIndexMin(), 0u);
    EXPECT_EQ(set.GetIndexMax(), static_cast<unsigned int>(INT_MAX - 1));

    const std::map<int, QString> list = set.getFileList(false);
    EXPECT_EQ(list.size(), static_cast<std::size_t>(expectedCount));
    EXPECT_EQ(list.at(12), QStringLiteral("X12b.im7"));
    EXPECT_EQ(set.getFileList(true).size(), 1u);
}

TEST(NativeSetFiles, DuplicateNumbersGiveOneEntry)
{
    struct DuplicateCase
    {
        QStringList names;
        QString expected;
    };
    // clang-format off
    const DuplicateCase cases[] = {
        // Of the names the set writes itself, the one last in the order of names wins,
        // whatever order the folder lists them in.
        {{QStringLiteral("B00003.im7"), QStringLiteral("B00003_Left.im7")},      QStringLiteral("B00003_Left.im7")},
        // Without such a name, the same order decides between other spellings.
        {{QStringLiteral("B3.vc7"), QStringLiteral("b0003.IM7")},                QStringLiteral("B3.vc7")},
        // A name the set writes wins over a user's other spelling of the number, which the
        // set neither writes nor replaces.
        {{QStringLiteral("B3.vc7"), QStringLiteral("B00003.im7"), QStringLiteral("b0003.IM7")},
                                                                                 QStringLiteral("B00003.im7")},
        {{QStringLiteral("B00003.im7"), QStringLiteral("B3.im7")},               QStringLiteral("B00003.im7")},
        {{QStringLiteral("B00003.im7"), QStringLiteral("b00003.im7")},           QStringLiteral("B00003.im7")},
    };
    // clang-format on
    for (const DuplicateCase& c : cases)
    {
        const QString path = folderWith(c.names);
        const C_Set set(path);
        EXPECT_EQ(set.getSize(), 1u) << c.names.join(' ').toStdString();
        EXPECT_EQ(set.filenameFor(2), c.expected);
        EXPECT_EQ(set.getFileList(false), (std::map<int, QString>{{3, c.expected}}));
    }
}

TEST(NativeSetFiles, GetNextOverGaps)
{
    const QString path =
        folderWith({QStringLiteral("B00001.im7"), QStringLiteral("B00002.im7"), QStringLiteral("B00005.vc7")});
    const C_Set set(path);
    unsigned int count = 0, lowest = 9, highest = 0;
    set.GetInfo(count, lowest, highest);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(lowest, 0u);
    EXPECT_EQ(highest, 4u);

    struct NextCase
    {
        unsigned int from;
        bool found;
        unsigned int index;
        QString fileName;
    };
    const NextCase cases[] = {
        {0, true, 0, QStringLiteral("B00001.im7")},
        {1, true, 1, QStringLiteral("B00002.im7")},
        {2, true, 4, QStringLiteral("B00005.vc7")}, // the gap: a higher index comes back
        {4, true, 4, QStringLiteral("B00005.vc7")},
        {5, false, 5, QString()},
        {100, false, 100, QString()},
    };
    for (const NextCase& c : cases)
    {
        unsigned int index = c.from;
        QString found;
        EXPECT_EQ(set.GetNext(index, found), c.found) << c.from;
        EXPECT_EQ(index, c.index) << c.from;
        EXPECT_EQ(found, c.found ? path + QLatin1Char('/') + c.fileName : QString()) << c.from;
    }
}

TEST(NativeSetFiles, EmptyAndMissingFolders)
{
    const QString empty = folderWith({QStringLiteral("AnalogData.im7x"), QStringLiteral("Settings_Plot.xml")});
    const QString missing = TestSupport::makeTempFolder() + QStringLiteral("/nothing/here");
    for (const QString& path : {empty, missing})
    {
        const C_Set set(path);
        EXPECT_TRUE(set.isEmpty());
        EXPECT_EQ(set.getSize(), 0u);
        EXPECT_EQ(set.GetIndexMin(), 0u);
        EXPECT_EQ(set.GetIndexMax(), 0u);
        unsigned int index = 0;
        QString found;
        EXPECT_FALSE(set.GetNext(index, found));
        EXPECT_EQ(found, QString());
    }
}

TEST(NativeSetFiles, FolderIsReadOnceUntilARescan)
{
    const QString path = folderWith({QStringLiteral("B00002.im7")});
    C_Set set(path);
    // isEmpty of a stale map looks at the folder without building the map.
    EXPECT_FALSE(set.isEmpty());
    EXPECT_EQ(set.filenameFor(1), QString());

    EXPECT_EQ(set.getSize(), 1u);
    EXPECT_EQ(set.filenameFor(1), QStringLiteral("B00002.im7"));
    touch(path + QStringLiteral("/B00001.im7"));
    QFile::remove(path + QStringLiteral("/B00002.im7"));
    // Changes by others are seen after a rescan only.
    EXPECT_EQ(set.getSize(), 1u);
    EXPECT_TRUE(set.isIndexExisting(1));
    set.updateSize();
    EXPECT_EQ(set.getSize(), 1u);
    EXPECT_TRUE(set.isIndexExisting(0));
    EXPECT_FALSE(set.isIndexExisting(1));

    // A file the set writes itself enters the map directly.
    set.AddFilenameToMap(9, QStringLiteral("B00010_new.im7"));
    EXPECT_EQ(set.getSize(), 2u);
    EXPECT_EQ(set.GetIndexMax(), 9u);
    EXPECT_EQ(set.filenameFor(9), QStringLiteral("B00010_new.im7"));
    set.AddFilenameToMap(9, QStringLiteral("B00010.im7"));
    EXPECT_EQ(set.getSize(), 2u);
    EXPECT_EQ(set.filenameFor(9), QStringLiteral("B00010.im7"));
}

TEST(NativeSetFiles, AddingToAnEmptyMapSetsBothBounds)
{
    const C_Set set(folderWith({}));
    EXPECT_EQ(set.getSize(), 0u); // builds the map
    set.AddFilenameToMap(7, QStringLiteral("B00008.im7"));
    EXPECT_EQ(set.GetIndexMin(), 7u);
    EXPECT_EQ(set.GetIndexMax(), 7u);
    set.AddFilenameToMap(3, QStringLiteral("B00004.im7"));
    EXPECT_EQ(set.GetIndexMin(), 3u);
    EXPECT_EQ(set.GetIndexMax(), 7u);
    EXPECT_FALSE(set.isEmpty());
}

TEST(NativeSetFiles, NamesOfCopiedBuffers)
{
    const C_Set set(QStringLiteral("/data/S"));
    struct CopyNameCase
    {
        unsigned int index;
        QString extension, name, value, expected;
    };
    // clang-format off
    const CopyNameCase cases[] = {
        {6,      QStringLiteral("vc7"), QStringLiteral("Velocity"), QStringLiteral("2"), QStringLiteral("/data/S/B00007_Velocity=2.vc7")},
        {6,      QStringLiteral("vc7"), QStringLiteral("Velocity"), {},                  QStringLiteral("/data/S/B00007_Velocity.vc7")},
        {6,      QStringLiteral("vc7"), {},                         QStringLiteral("2"), QStringLiteral("/data/S/B00007.vc7")},
        {123455, QStringLiteral("im7"), QStringLiteral("a?b"),      QStringLiteral("%1"), QStringLiteral("/data/S/B123456_a?b=%1.im7")},
    };
    // clang-format on
    for (const CopyNameCase& c : cases)
        EXPECT_EQ(set.BuildFileNameForBufferIndex(c.index, c.extension, c.name, c.value).filePath(), c.expected);
}

TEST(NativeSetFiles, ParameterTextOfAFileName)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("B00003_Exposure=10.im7"), QStringLiteral("Exposure=10")},
        {QStringLiteral("B00003.im7"), QString()},
        {QStringLiteral("B00003_a_b.im7"), QStringLiteral("a_b")},
        {QStringLiteral("B00003_x.y.im7"), QStringLiteral("x.y")},
        {QStringLiteral("B00003_noSuffix"), QStringLiteral("noSuffix")},
        {QStringLiteral("B.x_tail"), QStringLiteral("tail")},
    };
    for (const auto& [fileName, expected] : cases)
        EXPECT_EQ(C_Set::GetParameterStrFromFileName(fileName), expected) << fileName.toStdString();
}

// The reader's recognition and the own-files rule are one rule: every name the listing
// reads as buffer N is the set's own with the number N, and every name it passes over is
// not the set's, whatever its spelling.
TEST(NativeSetFiles, WhatTheReaderReadsIsExactlyWhatTheSetOwns)
{
    // clang-format off
    const std::pair<const char*, int> cases[] = {
        {"B00001.im7", 1}, {"B7.im7", 7}, {"b0003.IM7", 3}, {"B  12.imx", 12}, {"B+13.img", 13},
        {"X14b.vec", 14}, {"B00015_Left=2.vc7", 15}, {"B2147483647.im7", INT_MAX},
        {"B00000.im7", 0}, {"B-4.im7", 0}, {"B2147483648.im7", 0}, {"B7.im7.orig", 0}, {"B00016.tif", 0},
        {"notes.im7", 0}, {"C00017.im7", 0}, {"XB00018.im7", 0}, {"B00019im7", 0}, {"Background.im7", 0},
    };
    // clang-format on
    QStringList names;
    for (const auto& [name, number] : cases)
        names << QString::fromLatin1(name);
    const QString path = folderWith(names);
    ASSERT_TRUE(SetTest::writeBytes(path + QStringLiteral(".set"), "#GROUP Sets\nSetType = 1;\n"));
    const std::map<int, QString> listed = C_Set(path).getFileList(false);
    for (const auto& [name, number] : cases)
    {
        const QString fileName = QString::fromLatin1(name);
        SCOPED_TRACE(name);
        const std::optional<int> found = SetApi::NativeBufferFileNumber(fileName);
        EXPECT_EQ(found.value_or(0), number);
        EXPECT_EQ(SetApi::IsNativeBufferFileName(fileName), number != 0);
        EXPECT_EQ(SetApi::IsOwnFileOfSet(path, fileName), number != 0);
        if (number != 0)
        {
            EXPECT_EQ(listed.count(number) != 0 ? listed.at(number) : QString(), fileName);
        }
    }
    // Nothing is listed that the rule does not name.
    for (const auto& [number, fileName] : listed)
        EXPECT_EQ(SetApi::NativeBufferFileNumber(fileName), std::optional<int>(number)) << fileName.toStdString();
    EXPECT_EQ(listed.size(), 8u);
}

namespace
{
//! The pixels of the first frame's first component.
std::vector<double> firstPixels(const BufferApi::I_Buffer& buffer)
{
    const BufferApi::I_Frame* frame = buffer.GetFrame(0);
    std::vector<double> pixels;
    for (unsigned int y = 0; y < frame->GetSizeY(); ++y)
        for (unsigned int x = 0; x < frame->GetSizeX(); ++x)
            pixels.push_back(frame->GetComponentPixel(0, x, y, 0));
    return pixels;
}
} // namespace

// A user's "B7.im7" in the folder of a set of five buffers is read as buffer 7: it is the
// set's own by the same rule. An append goes after it (B00008.im7) and reads back at its
// index; a create that replaces the set takes the file with the old set's, so that the new
// set reads exactly what it holds; a user's file the reader does not read stays.
TEST(NativeSetFiles, ABufferFileOfAnotherSpellingIsTheSetsOwn)
{
    const QString parent = TestSupport::makeTempFolder();
    const QString path = parent + QStringLiteral("/Run");
    {
        const auto set = DerivedSetsTest::nativeSet(path, DerivedSetsTest::Content::Images, 5);
        set->Close();
    }
    ASSERT_TRUE(QFile::copy(path + QStringLiteral("/B00002.im7"), path + QStringLiteral("/B7.im7")));
    ASSERT_TRUE(SetTest::writeBytes(path + QStringLiteral("/B7.im7.orig"), "a user's copy"));
    ASSERT_TRUE(SetTest::writeBytes(path + QStringLiteral("/notes.txt"), "a user's notes"));
    {
        const std::unique_ptr<C_Set> set = C_Set::Open(path);
        EXPECT_EQ(set->getSize(), 6u);
        EXPECT_EQ(set->filenameFor(6), QStringLiteral("B7.im7"));
        EXPECT_EQ(firstPixels(*set->LoadBuffer(6)), firstPixels(*DerivedSetsTest::imageBuffer(1)));
        const std::unique_ptr<BufferApi::I_Buffer> appended = DerivedSetsTest::imageBuffer(9);
        set->AppendBuffer(appended.get());
        EXPECT_EQ(set->filenameFor(7), QStringLiteral("B00008.im7"));
        EXPECT_EQ(firstPixels(*set->LoadBuffer(7)), firstPixels(*appended));
        set->Close();
    }
    const SetApi::SetOwnEntries own = SetApi::OwnEntriesOfSet(path);
    EXPECT_TRUE(own.files.contains(path + QStringLiteral("/B7.im7")));
    EXPECT_FALSE(own.files.contains(path + QStringLiteral("/B7.im7.orig")));

    const SetTest::Tree before = SetTest::folderTree(parent);
    {
        const std::shared_ptr<SetApi::I_Set> created =
            SetApi::C_SetFactory::Instance().Create(path, SetApi::SET_TYPE_ID_IMAGE, false);
        ASSERT_TRUE(created && created->IsOpen());
        EXPECT_EQ(created->getSize(), 0u);
        created->Close();
    }
    const SetTest::Tree after = SetTest::folderTree(parent);
    for (const char* kept : {"Run/B7.im7.orig", "Run/notes.txt"})
        EXPECT_EQ(after.count(QLatin1String(kept)) ? after.at(QLatin1String(kept)) : QByteArray("<gone>"),
                  before.at(QLatin1String(kept)))
            << kept;
    EXPECT_EQ(after.count(QStringLiteral("Run/B7.im7")), 0u);
    EXPECT_EQ(C_Set::Open(path)->getSize(), 0u);
}

// A buffer file that does not load is named in the error of every read, so that a user
// finds it; the error keeps its type.
TEST(NativeSetFiles, AFileThatDoesNotLoadIsNamedInTheError)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/Run");
    {
        const auto set = DerivedSetsTest::nativeSet(path, DerivedSetsTest::Content::Images, 1);
        set->Close();
    }
    for (const QByteArray& bytes : {QByteArray("not a buffer file"), QByteArray()})
    {
        ASSERT_TRUE(SetTest::writeBytes(path + QStringLiteral("/B2.im7"), bytes));
        const std::unique_ptr<C_Set> set = C_Set::Open(path);
        const QString file = path + QStringLiteral("/B2.im7");
        const std::pair<const char*, std::function<void()>> reads[] = {
            {"LoadBuffer", [&] { set->LoadBuffer(1); }},
            {"load", [&] { set->load(1u); }},
            {"loadPlane", [&] { set->loadPlane(1u, 0u, 0u); }},
        };
        for (const auto& [what, read] : reads)
        {
            try
            {
                read();
                ADD_FAILURE() << what << " read a damaged file";
            }
            catch (const RTE::Exception& error)
            {
                EXPECT_TRUE(error.message().contains(file)) << what << ": " << error.message().toStdString();
            }
        }
    }
}
} // namespace
