/*
 * Table-driven checks of the text side of file handling: which names are valid and how invalid
 * ones are repaired, how paths split into parts, natural sorting, size texts and version numbers.
 * Most tests walk a table that pairs an input with its expected result and stream the input into
 * the failure message, so a failing row can be told apart. No test creates a file, and the tests
 * share no state, so they can run in any order.
 */
#include "Core/Common/FileNameOps.h"

#include "Core/Common/FileTestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
namespace FS = RTE::FileSystem;
namespace Ops = RTE::FileNameOps;

TEST(FileNameOps, IsFileNameValid)
{
    // Blanks around the name are ignored before the rules apply: "  name.txt " passes, "   "
    // counts as empty, and "  .hidden" fails for its leading dot just as ".hidden" does. A colon
    // is refused at any place, even in "C:", because a bare name has no drive part.
    const std::pair<QString, bool> cases[] = {
        {QString(), false},
        {QStringLiteral("   "), false},
        {QStringLiteral(".hidden"), false},
        {QStringLiteral("  .hidden"), false},
        {QStringLiteral("  name.txt "), true},
        {QStringLiteral("say \"hi\".txt"), true},
        {QStringLiteral(u"\u00e4\u4e2d.im7"), true},
        {QStringLiteral("a:b"), false},
        {QStringLiteral("C:"), false},
        {QStringLiteral("a\tb"), false},
        {QStringLiteral("a\rb"), false},
        {QStringLiteral("a\nb"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("a*b"), false},
        {QStringLiteral("a?b"), false},
        {QStringLiteral("a<b"), false},
        {QStringLiteral("a>b"), false},
        {QStringLiteral("a|b"), false},
        {QStringLiteral("run.1.im7"), true},
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(Ops::IsFileNameValid(name), valid) << name.toStdString();
}

TEST(FileNameOps, MakeValidFileName)
{
    struct Case
    {
        QString name;
        char replacement;
        bool strict;
        QString expected;
    };
    // Without strict, separators survive and so does a colon among the first two characters, where
    // a drive would have it: "a:b:c" keeps the first colon and loses the second. Strict replaces
    // these too, giving "C__dir_x". Trimming comes first, which is why the row ending in a tab
    // yields seven characters from eight. A leading dot is left alone in both modes, and the
    // replacement char is read as Latin-1, so '\xe9' becomes U+00E9.
    const Case cases[] = {
        {QStringLiteral("  C:/dir|x  "), '_', false, QStringLiteral("C:/dir_x")},
        {QStringLiteral("  C:/dir|x  "), '_', true, QStringLiteral("C__dir_x")},
        {QStringLiteral("a:b:c"), '_', false, QStringLiteral("a:b_c")},
        {QStringLiteral(":x"), '_', false, QStringLiteral(":x")},
        {QStringLiteral("a\\b"), '-', false, QStringLiteral("a\\b")},
        {QStringLiteral("a\\b"), '-', true, QStringLiteral("a-b")},
        {QStringLiteral("\"q\"*<>?\t"), '_', false, QStringLiteral("_q_____")},
        {QStringLiteral(".hidden"), '_', true, QStringLiteral(".hidden")},
        {QStringLiteral("x?y"), '\xe9', false, QStringLiteral(u"x\u00e9y")},
        {QStringLiteral(u"\u4e2d:\u00e4"), '_', false, QStringLiteral(u"\u4e2d:\u00e4")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ops::MakeValidFileName(c.name, c.replacement, c.strict), c.expected) << c.name.toStdString();
}

TEST(FileNameOps, PathParts)
{
    struct Case
    {
        const char* path;
        const char* extension;
        const char* extensionWithDot;
        const char* fileName;
        const char* fileNameWithoutExtension;
        const char* pathName;
        const char* withoutExtension;
    };
    // An empty extension still yields "." when the dot is asked for. The bare name drops every
    // occurrence of the dotted extension, not just the last: "run.im7.im7" gives "run", and
    // "a.b.", whose dotted extension is ".", gives "ab". The last column instead cuts the written
    // path at its last dot, keeping backslashes, and that dot may sit in a folder name:
    // "/data/set.2/run" becomes "/data/set". A path without a folder reports ".", but a file
    // directly below the root and the empty path report "".
    const Case cases[] = {
        {"/data/run.IM7", "IM7", ".IM7", "run.IM7", "run", "/data", "/data/run"},
        {"/data/run", "", ".", "run", "run", "/data", "/data/run"},
        {"/data/archive.tar.gz", "gz", ".gz", "archive.tar.gz", "archive.tar", "/data", "/data/archive.tar"},
        {"C:\\data\\run.im7", "im7", ".im7", "run.im7", "run", "C:/data", "C:\\data\\run"},
        {"/data/", "", ".", "", "", "/data", "/data/"},
        {"run.im7.im7", "im7", ".im7", "run.im7.im7", "run", ".", "run.im7"},
        {"a.b.", "", ".", "a.b.", "ab", ".", "a.b"},
        {"C:image.im7", "im7", ".im7", "image.im7", "image", ".", "C:image"},
        {"C:", "", ".", "", "", ".", "C:"},
        {"/run.im7", "im7", ".im7", "run.im7", "run", "", "/run"},
        {"/data/set/run.im7", "im7", ".im7", "run.im7", "run", "/data/set", "/data/set/run"},
        {"/data/set.2/run", "", ".", "run", "run", "/data/set.2", "/data/set"},
        {".profile", "profile", ".profile", ".profile", "", ".", ""},
        {"run.", "", ".", "run.", "run", ".", "run"},
        {"", "", ".", "", "", "", ""},
    };
    for (const auto& c : cases)
    {
        const QString path = QString::fromLatin1(c.path);
        EXPECT_EQ(FS::ExtractExtension(path, false), QString::fromLatin1(c.extension)) << c.path;
        EXPECT_EQ(FS::ExtractExtension(path, true), QString::fromLatin1(c.extensionWithDot)) << c.path;
        EXPECT_EQ(FS::ExtractFileName(path, false), QString::fromLatin1(c.fileName)) << c.path;
        EXPECT_EQ(FS::ExtractFileName(path, true), QString::fromLatin1(c.fileNameWithoutExtension)) << c.path;
        EXPECT_EQ(FS::ExtractPathName(path), QString::fromLatin1(c.pathName)) << c.path;
        EXPECT_EQ(FS::GetFileNameWithoutExtension(path), QString::fromLatin1(c.withoutExtension)) << c.path;
    }
}

TEST(FileNameOps, IsDriveNameValid)
{
    // Exactly one ASCII letter and a colon are accepted. '@' and '[' are the direct neighbours of
    // 'A' and 'Z' in ASCII, so they catch a range check that is off by one.
    const std::pair<const char*, bool> cases[] = {
        {"c:", true},   {"Z:", true}, {"1:", false}, {"C", false},
        {"C:/", false}, {"", false},  {"[:", false}, {"@:", false},
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(FS::IsDriveNameValid(QString::fromLatin1(name)), valid) << name;
    // U+00C4 is a letter to Unicode, so a test with QChar::isLetter would accept it; drive letters
    // stop at ASCII.
    EXPECT_FALSE(FS::IsDriveNameValid(QStringLiteral(u"\u00c4:")));
}

TEST(FileNameOps, NaturalSortOrder)
{
    // Runs of digits compare as numbers: 2 comes before 10, and "02" equals 2, so "img02b" follows
    // "img2" only for its extra letter. A plain text comparison would put "img02b" first.
    const std::vector<QString> sorted = FS::SortFileInfoList(std::vector<QString>{
        QStringLiteral("img10"), QStringLiteral("img2"), QStringLiteral("img1"), QStringLiteral("img02b")});
    EXPECT_EQ(sorted, (std::vector<QString>{QStringLiteral("img1"), QStringLiteral("img2"), QStringLiteral("img02b"),
                                            QStringLiteral("img10")}));
    EXPECT_TRUE(FS::SortFileInfoList(std::vector<QString>{}).empty());

    // The folders are chosen to contradict the names: sorting by whole path would put /a/img2
    // first, while the expected order follows the file name alone.
    const QList<QFileInfo> files = FS::SortFileInfoList(QList<QFileInfo>{QFileInfo(QStringLiteral("/a/img2")),
                                                                         QFileInfo(QStringLiteral("/c/img10")),
                                                                         QFileInfo(QStringLiteral("/b/img1"))});
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0].filePath(), QStringLiteral("/b/img1"));
    EXPECT_EQ(files[1].filePath(), QStringLiteral("/a/img2"));
    EXPECT_EQ(files[2].filePath(), QStringLiteral("/c/img10"));
}

TEST(FileNameOps, SizeToString)
{
    // One decimal is kept by cutting, not rounding: 1048575 / 1024 is 1023.999 and shows as
    // 1023.9. A zero decimal is dropped, as in "1 KB". PB is the largest unit, so the maximum,
    // which as a double becomes 2^64, shows as 2^64 / 2^50 = 16384.
    const std::pair<unsigned long long, const char*> cases[] = {
        {0, "0 Bytes"},
        {512, "512 Bytes"},
        {1023, "1023 Bytes"},
        {1024, "1 KB"},
        {1127, "1.1 KB"},
        {1536, "1.5 KB"},
        {1048575, "1023.9 KB"},
        {1048576, "1 MB"},
        {5368709120ull, "5 GB"},
        {1099511627776ull, "1 TB"},
        {1125899906842624ull, "1 PB"},
        {std::numeric_limits<unsigned long long>::max(), "16384 PB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(FS::SizeToString(bytes), QString::fromLatin1(text)) << bytes;
}

TEST(FileNameOps, FileVersion)
{
    struct Case
    {
        const char* text;
        unsigned int major, minor, build, privatePart;
        const char* back;
    };
    // Each part keeps only its low 16 bits: 70000 - 65536 = 4464, and 4294967296 leaves 0. A part
    // that is empty or no number counts as 0 but holds its place, missing parts are 0, and a fifth
    // part is ignored.
    const Case cases[] = {
        {"10.2", 10, 2, 0, 0, "10.2.0.0"},
        {"1.x.3", 1, 0, 3, 0, "1.0.3.0"},
        {"", 0, 0, 0, 0, "0.0.0.0"},
        {"1..2", 1, 0, 2, 0, "1.0.2.0"},
        {"70000.1.2.3.4", 4464, 1, 2, 3, "4464.1.2.3"},
        {"4294967296.1", 0, 1, 0, 0, "0.1.0.0"},
        {"10.2.0.31337", 10, 2, 0, 31337, "10.2.0.31337"},
    };
    for (const auto& c : cases)
    {
        FS::FileVersion version;
        // The flag tells only whether fromString has run; even the empty text sets it.
        EXPECT_FALSE(version.valid);
        version.fromString(QString::fromLatin1(c.text));
        EXPECT_TRUE(version.valid) << c.text;
        EXPECT_EQ(version.major, c.major) << c.text;
        EXPECT_EQ(version.minor, c.minor) << c.text;
        EXPECT_EQ(version.build, c.build) << c.text;
        EXPECT_EQ(version.privatePart, c.privatePart) << c.text;
        EXPECT_EQ(version.toString(), QString::fromLatin1(c.back)) << c.text;
    }
}

TEST(FileNameOps, FileVersionComparison)
{
    auto make = [](const char* text) {
        FS::FileVersion v;
        v.fromString(QString::fromLatin1(text));
        return v;
    };
    // The first differing part decides, so the two nines in the lower parts cannot outweigh the
    // smaller minor number.
    EXPECT_TRUE(make("1.2.0.0") > make("1.1.9.9"));
    EXPECT_FALSE(make("1.1.9.9") > make("1.2.0.0"));
    EXPECT_TRUE(make("1.2.0.1") > make("1.2.0.0"));
    EXPECT_FALSE(make("1.2") > make("1.2.0.0"));
    EXPECT_FALSE(make("1.2") != make("1.2.0.0"));
    EXPECT_TRUE(make("1.2") == make("1.2.0.0"));
    EXPECT_TRUE(make("1.2") != make("1.3"));
    // The left side was never parsed and has valid unset, the right side has it set; equality
    // therefore looks at the four numbers only.
    EXPECT_TRUE(FS::FileVersion() == make("0"));
}
} // namespace
