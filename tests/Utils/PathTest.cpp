/*
 * Checks a path type that normalises its text whenever it is built, assigned or read from a
 * stream, and derives everything else from that normal form. Tables of cases first fix the normal
 * form, then the parts read from it, such as root, name, extension and elements, and then the
 * operations that change those parts. Later tests build on this for conversion between relative
 * and absolute paths, parent tests, comparison, hashing, streaming, Qt's meta-type system and
 * queries on real files. The hash is cached beside the text, so tests that change a path also
 * compare its hash with one computed afresh.
 */
#include "Utils/Path.h"

#include "QtPrinters.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSequentialIterable>
#include <QSet>
#include <QTextStream>
#include <QVariant>

#include <gtest/gtest.h>

#include <sstream>

namespace
{
using Hn::Path;

TEST(Path, Normalisation)
{
    struct Case
    {
        const char* input;
        const char* normal;
    };
    // A ".." removes the element before it and, when no name is left, the root too: "/../a"
    // becomes the relative "a" and "C:/../a" does the same. In a relative path the surplus ".."
    // stays, so "x/../../y" gives "../y". Exactly two leading separators survive as the start of a
    // server name, while a trailing separator is dropped, which turns "//" into "/".
    const Case cases[] = {
        {"", ""},
        {"a\\b\\c", "a/b/c"},
        {"\\\\srv\\share", "//srv/share"},
        // "/./" is folded in one pass; a leading "./" and a trailing "/." stay.
        {"a/././b", "a/./b"},
        {"./a", "./a"},
        {"/a/.", "/a/."},
        {"a//b", "a/b"},
        {"a////b//", "a/b"},
        {"///x", "//x"},
        {"//", "/"},
        {"///", "/"},
        {"//server/share//x", "//server/share/x"},
        {"C:/", "C:"},
        {"/a/b/", "/a/b"},
        {"/", "/"},
        {"/a/b/../c", "/a/c"},
        {"C:/Data/../x", "C:/x"},
        {"C:\\Data\\..\\x", "C:/x"},
        {"/a/..", "/"},
        {"a/..", ""},
        {"a/../..", ".."},
        {"x/../../y", "../y"},
        {"/../a", "a"},
        {"/..", ""},
        {"//srv/share/..", "//srv"},
        {"../a", "../a"},
        {"..", ".."},
        {"/a/b/../../..", ""},
        {"C:/../a", "a"},
        {"a/b/../", "a"},
        {"x/../../../y/z", "../../y/z"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(QString(Path(c.input)), QString::fromUtf8(c.normal));
        EXPECT_EQ(QString(Path(QString::fromUtf8(c.input))), QString::fromUtf8(c.normal));
        // Assignment starts from a path that already has text, so anything left over from the old
        // value would show.
        Path assigned("/old");
        assigned = c.input;
        EXPECT_EQ(QString(assigned), QString::fromUtf8(c.normal));
    }
    // A null character pointer counts as an empty text, in the constructor as in the assignment
    // below.
    EXPECT_TRUE(Path(static_cast<const char*>(nullptr)).isEmpty());
    Path assigned("x");
    assigned = static_cast<const char*>(nullptr);
    EXPECT_TRUE(assigned.isEmpty());
    EXPECT_EQ(Path("a\\b"), Path("a/b"));
}

// Only the resulting text is asserted, not the time. An implementation that shortens the run one
// separator at a time would show up as a very slow test and not as a failure.
TEST(Path, HostileSeparatorRunsStayLinear)
{
    // A long run of separators collapses in one pass.
    const QString text = QStringLiteral("a") + QString(200000, u'/') + QStringLiteral("b") + QString(200000, u'\\');
    EXPECT_EQ(QString(Path(text)), QStringLiteral("a/b"));
    EXPECT_EQ(QString(Path(QString(100000, u'/'))), QStringLiteral("/"));
}

TEST(Path, Parts)
{
    struct Case
    {
        const char* text;
        // Expected toString(), which differs from the stored text for a bare drive only: "C:" is
        // shown as "C:/".
        const char* string;
        const char* root;
        const char* name;
        // Index of the first character of the name: in "C:/a/b.txt" the five characters "C:/a/"
        // come before it. A drive or server root gives -1, whereas "/" and the empty path give
        // their length, 1 and 0.
        qsizetype findName;
        // Expected path(), the part before the name. A root is its own folder, and a lone relative
        // name has an empty one.
        const char* folder;
        // A path can be neither absolute nor relative: the invalid "C:x", "x*" and "" are both
        // false. Usable asks for more than valid, since roots and paths ending in "." or ".." are
        // valid but not usable.
        bool isRoot, isValid, isAbsolute, isRelative, isUsable;
        // The root, if there is one, counts as the first element and keeps its slashes, so
        // "//srv/share" has the two elements "//srv" and "share".
        std::vector<const char*> elements;
    };
    // clang-format off
    const Case cases[] = {
        {"C:", "C:/", "C:", "", -1, "C:", true, true, true, false, false, {"C:"}},
        {"//srv", "//srv", "//srv", "", -1, "//srv", true, true, true, false, false, {"//srv"}},
        {"/", "/", "/", "", 1, "/", true, true, true, false, false, {"/"}},
        {"/a", "/a", "/", "a", 1, "/", false, true, true, false, true, {"/", "a"}},
        {"C:/a/b.txt", "C:/a/b.txt", "C:", "b.txt", 5, "C:/a", false, true, true, false, true,
         {"C:", "a", "b.txt"}},
        {"//srv/share/x", "//srv/share/x", "//srv", "x", 12, "//srv/share", false, true, true, false,
         true, {"//srv", "share", "x"}},
        {"//srv/share", "//srv/share", "//srv", "share", 6, "//srv", false, true, true, false, true,
         {"//srv", "share"}},
        {"a/b", "a/b", "", "b", 2, "a", false, true, false, true, true, {"a", "b"}},
        {"a", "a", "", "a", 0, "", false, true, false, true, true, {"a"}},
        {"C:x", "C:x", "C:", "", -1, "C:x", false, false, false, false, false, {"C:x"}},
        {"", "", "", "", 0, "", false, false, false, false, false, {}},
        {"..", "..", "", "..", 0, "", false, true, false, true, false, {".."}},
        {"../..", "../..", "", "..", 3, "..", false, true, false, true, false, {"..", ".."}},
        {"/a/.", "/a/.", "/", ".", 3, "/a", false, true, true, false, false, {"/", "a", "."}},
        {".", ".", "", ".", 0, "", false, true, false, true, false, {"."}},
        {"x*", "x*", "", "x*", 0, "", false, false, false, false, false, {"x*"}},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const Path p(c.text);
        EXPECT_EQ(p.toString(), QString::fromUtf8(c.string));
        // The native form is expected to equal the text with forward slashes, as on systems whose
        // separator is "/".
        EXPECT_EQ(p.toNativeSeparators(), QString::fromUtf8(c.string));
        EXPECT_EQ(p.root(), QString::fromUtf8(c.root));
        EXPECT_EQ(p.name(), QString::fromUtf8(c.name));
        EXPECT_EQ(p.findName(), c.findName);
        EXPECT_EQ(QString(p.path()), QString::fromUtf8(c.folder));
        EXPECT_EQ(p.isRoot(), c.isRoot);
        EXPECT_EQ(p.isValid(), c.isValid);
        EXPECT_EQ(p.isAbsolute(), c.isAbsolute);
        EXPECT_EQ(p.isRelative(), c.isRelative);
        EXPECT_EQ(p.isUsable(), c.isUsable);
        // Fatal on purpose, because the loop below indexes the path by the size of the expected
        // list.
        ASSERT_EQ(p.elementCount(), c.elements.size());
        for (unsigned int i = 0; i < c.elements.size(); ++i)
        {
            EXPECT_EQ(p.elementAt(i), QString::fromUtf8(c.elements[i]));
            EXPECT_EQ(p[i], QString::fromUtf8(c.elements[i]));
        }
        // An index at or past the end gives an empty text and is not an error.
        EXPECT_TRUE(p.elementAt(p.elementCount()).isEmpty());
        EXPECT_TRUE(p.elementAt(1000).isEmpty());
        // length() counts the stored text, not the displayed one. For "C:" toString() has three
        // characters, so one is taken off and 2 is expected.
        EXPECT_EQ(p.length(), p.toString().length() - (p.toString() != QString(p) ? 1 : 0));
    }
}

TEST(Path, NamesAndExtensions)
{
    struct Case
    {
        const char* text;
        // Index of the first character after the last dot of the name: in "a.tar.gz" the dot is at
        // 5, so the extension starts at 6. Without an extension it is -1, but "a." gives 2, an
        // empty extension right at the end.
        qsizetype findExtension;
        const char* extension;
        const char* pureName;
    };
    // Dots at the start of a name do not begin an extension, so ".bashrc" and "..x" have none,
    // while "/d/..a.b" has "b". Dots in folder names do not count either, as "a.b/c" shows. For
    // "a." the pure name keeps its dot.
    const Case cases[] = {
        {"a.tar.gz", 6, "gz", "a.tar"},
        {"/d/a.txt", 5, "txt", "a"},
        {".bashrc", -1, "", ".bashrc"},
        {"/d/.bashrc", -1, "", ".bashrc"},
        {"..x", -1, "", "..x"},
        {"a.b/c", -1, "", "c"},
        {"x/a..b", 5, "b", "a."},
        {"a.", 2, "", "a."},
        {"/d/..a.b", 7, "b", "..a"},
        {"C:", -1, "", ""},
        {"/", -1, "", ""},
        {"//srv.x", -1, "", ""},
        {"", -1, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const Path p(c.text);
        EXPECT_EQ(p.findExtension(), c.findExtension);
        EXPECT_EQ(p.extension(), QString::fromUtf8(c.extension));
        EXPECT_EQ(p.pureName(), QString::fromUtf8(c.pureName));
    }
    EXPECT_TRUE(Path("a.txt").hasExtension("txt"));
    // One leading dot in the argument is ignored, but a second one is taken as part of the
    // extension. Letter case matters.
    EXPECT_TRUE(Path("a.txt").hasExtension(".txt"));
    EXPECT_FALSE(Path("a.txt").hasExtension("TXT"));
    EXPECT_FALSE(Path("a.txt").hasExtension("..txt"));
    EXPECT_TRUE(Path("a").hasExtension(""));
}

// Names the changing operation for a table row, so that one table and one loop can cover
// operations with different signatures.
enum class Op
{
    Append,
    SetName,
    SetPureName,
    SetExtension,
    EnsureExtension,
    RemoveExtension,
    SetRoot,
    SetPath,
    StripLeading,
    StripTrailing,
};

// clang-format off
void apply(Path& p, Op op, const QString& argument)
{
    // The two strip operations take no argument and ignore the one passed in. A new enumerator
    // needs its own case here, since without a default an unlisted one would leave the path
    // unchanged.
    switch (op)
    {
    case Op::Append: p.append(argument); break;
    case Op::SetName: p.setName(argument); break;
    case Op::SetPureName: p.setPureName(argument); break;
    case Op::SetExtension: p.setExtension(argument); break;
    case Op::EnsureExtension: p.ensureExtension(argument); break;
    case Op::RemoveExtension: p.removeExtension(argument); break;
    case Op::SetRoot: p.setRoot(argument); break;
    case Op::SetPath: p.setPath(argument); break;
    case Op::StripLeading: p.stripLeading(); break;
    case Op::StripTrailing: p.stripTrailing(); break;
    }
}
// clang-format on

TEST(Path, ChangingParts)
{
    struct Case
    {
        const char* text;
        Op op;
        // Left empty for the strip operations, and a real input for the others, where an empty
        // text can mean removing the extension or the root.
        const char* argument;
        const char* result;
    };
    // The changed text is normalised again, so appending "../b" to "a" gives "b". An operation on
    // the extension leaves a root alone, since it has no name to extend. ensureExtension() adds to
    // an existing other extension instead of replacing it, and with an empty argument turns
    // "a.doc" into "a.doc.". Stripping the front of "//srv/share/x" takes the server but leaves
    // "/share/x", still absolute, whereas "/a/b" loses its slash and becomes relative.
    const Case cases[] = {
        {"/", Op::Append, "a", "/a"},
        {"C:", Op::Append, "a", "C:/a"},
        {"", Op::Append, "a", "a"},
        {"a", Op::Append, "../b", "b"},
        {"/a", Op::Append, "b\\c/", "/a/b/c"},
        {"/a", Op::Append, "", "/a"},

        {"/a/b.txt", Op::SetName, "c.dat", "/a/c.dat"},
        {"/", Op::SetName, "x", "/x"},
        {"a", Op::SetName, "b", "b"},
        {"C:", Op::SetName, "n", "C:/n"},
        {"//srv", Op::SetName, "n", "//srv/n"},
        {"C:x", Op::SetName, "n", "n"},
        {"//srv/a", Op::SetName, "b", "//srv/b"},

        {"/d/a.b.c", Op::SetPureName, "x", "/d/x.c"},
        {"/d/.bashrc", Op::SetPureName, "b", "/d/b"},
        {"/d/a", Op::SetPureName, "x", "/d/x"},
        {"C:", Op::SetPureName, "b", "C:/b"},

        {"a.doc", Op::SetExtension, "txt", "a.txt"},
        {"a.doc", Op::SetExtension, ".txt", "a.txt"},
        {"a", Op::SetExtension, "txt", "a.txt"},
        {"a.doc", Op::SetExtension, "", "a"},
        {"/d/a.b.c", Op::SetExtension, "x", "/d/a.b.x"},
        {"/d/.bashrc", Op::SetExtension, "x", "/d/.bashrc.x"},
        {"C:", Op::SetExtension, "txt", "C:"},
        {"/", Op::SetExtension, "txt", "/"},

        {"a.doc", Op::EnsureExtension, "txt", "a.doc.txt"},
        {"a.txt", Op::EnsureExtension, ".txt", "a.txt"},
        {"a.TXT", Op::EnsureExtension, "txt", "a.TXT.txt"},
        {"a", Op::EnsureExtension, "txt", "a.txt"},
        {"a", Op::EnsureExtension, "", "a"},
        {"a.doc", Op::EnsureExtension, "", "a.doc."},

        {"a.txt", Op::RemoveExtension, "txt", "a"},
        {"a.txt", Op::RemoveExtension, ".txt", "a"},
        {"a.txt", Op::RemoveExtension, "TXT", "a.txt"},
        {"a.doc", Op::RemoveExtension, "txt", "a.doc"},

        {"/a/b", Op::SetRoot, "C:", "C:/a/b"},
        {"C:/a/b", Op::SetRoot, "D:", "D:/a/b"},
        {"C:/a/b", Op::SetRoot, "/", "/a/b"},
        {"C:/a/b", Op::SetRoot, "\\", "/a/b"},
        {"C:/a/b", Op::SetRoot, "", "a/b"},
        {"C:/a/b", Op::SetRoot, "C:", "C:/a/b"},
        {"/a/b", Op::SetRoot, "", "a/b"},
        {"/a/b", Op::SetRoot, "//srv", "//srv/a/b"},
        {"//srv/x", Op::SetRoot, "E:", "E:/x"},
        {"//srv/x", Op::SetRoot, "/", "/x"},
        {"a/b", Op::SetRoot, "C:", "C:/a/b"},
        {"a/b", Op::SetRoot, "/", "/a/b"},
        {"a/b", Op::SetRoot, "\\", "/a/b"},
        {"a/b", Op::SetRoot, "", "a/b"},
        {"", Op::SetRoot, "C:\\", "C:"},
        {"C:", Op::SetRoot, "/", "/"},

        {"/a/b.txt", Op::SetPath, "C:\\x", "C:/x/b.txt"},
        {"a", Op::SetPath, "/d", "/d/a"},

        {"C:/a/b", Op::StripLeading, "", "/a/b"},
        {"//srv/share/x", Op::StripLeading, "", "/share/x"},
        {"//srv", Op::StripLeading, "", ""},
        {"/a/b", Op::StripLeading, "", "a/b"},
        {"a/b/c", Op::StripLeading, "", "b/c"},
        {"a", Op::StripLeading, "", ""},
        {"C:", Op::StripLeading, "", ""},

        {"/a", Op::StripTrailing, "", "/"},
        {"/", Op::StripTrailing, "", ""},
        {"C:/x", Op::StripTrailing, "", "C:"},
        {"C:", Op::StripTrailing, "", ""},
        {"//srv/x", Op::StripTrailing, "", "//srv"},
        {"//srv", Op::StripTrailing, "", ""},
        {"a/b", Op::StripTrailing, "", "a"},
        {"a", Op::StripTrailing, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.text << " op " << static_cast<int>(c.op) << " " << c.argument);
        Path p(c.text);
        // Asked for before the change, so a cached value exists that would be out of date if the
        // operation forgot to renew it.
        const std::size_t hashBefore = p.hash();
        apply(p, c.op, QString::fromUtf8(c.argument));
        EXPECT_EQ(QString(p), QString::fromUtf8(c.result));
        // The cached hash follows the text.
        EXPECT_EQ(p.hash(), qHash(QStringView(QString(p)), 0));
        // Some rows leave the text as it was, such as appending nothing to "/a", and then the hash
        // must stay the same.
        if (QString(p) != QString::fromUtf8(c.text))
        {
            EXPECT_NE(p.hash(), hashBefore);
        }
    }
    // The joining operators and the joining constructor.
    EXPECT_EQ(Path("/a") + "b" + QStringLiteral("c"), Path("/a/b/c"));
    EXPECT_EQ(Path("/a") + static_cast<const char*>(nullptr), Path("/a"));
    Path joined("/a");
    // These operators join path elements and put the separator in themselves. They do not glue
    // characters together, which would give "/ab".
    joined += "b";
    joined += QStringLiteral("c");
    joined += static_cast<const char*>(nullptr);
    EXPECT_EQ(joined, Path("/a/b/c"));
    EXPECT_EQ(Path(Path("C:"), "x"), Path("C:/x"));
    // With an empty left side no separator is added, otherwise the result would turn into the
    // absolute "/x".
    EXPECT_EQ(Path(Path(""), "x"), Path("x"));
}

TEST(Path, Validity)
{
    // A colon is accepted only in second place with nothing or a separator after it, so "C:x"
    // fails for lack of the separator and "C:/x:" for its second colon.
    const char* invalid[] = {"",    "C:x", "a:b:c", "/x:y", "x*",   "a?b",  "a\"b",
                             "a<b", "a>b", "a|b",   "a\tb", "a\nb", "a\rb", "C:/x:"};
    for (const char* text : invalid)
        EXPECT_FALSE(Path(text).isValid()) << text;
    // "1:/x" passes although a digit is not a drive letter, so being valid does not imply having a
    // drive root. The escaped bytes are UTF-8 for two umlauts.
    const char* valid[] = {"1:/x", "C:", "C:/x", "/a b", "\xc3\xa4/\xc3\xb6", "a", ".", ".."};
    for (const char* text : valid)
        EXPECT_TRUE(Path(text).isValid()) << text;
}

// The drive and invalid-character tests agree with the regular expressions that
// define them, for every character of the Basic Multilingual Plane.
TEST(Path, DriveAndInvalidCharacterTestsMatchTheirPatterns)
{
    // Ignoring case follows Unicode here, so [a-z] also matches the long s, U+017F, and the Kelvin
    // sign, U+212A. A drive test for ASCII letters alone would disagree with this pattern.
    const QRegularExpression drive(QStringLiteral("[a-z]:"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression forbidden(
        QStringLiteral("[%1\n\r\t]").arg(QRegularExpression::escape(QStringLiteral("*?\"<>|"))));
    // The counter is wider than 16 bits so that it can reach 0x10000 and end the loop. A char16_t
    // would wrap to 0 and never stop.
    for (char32_t u = 0; u < 0x10000; ++u)
    {
        // A lone surrogate is not a character and would make the subject malformed UTF-16, which
        // the regular expression cannot match.
        if (u >= 0xD800 && u < 0xE000)
            continue;
        const QChar c(static_cast<char16_t>(u));
        const QString asDrive = QString(c) + u':';
        const bool isDrive = drive.match(asDrive).hasMatch();
        // Fatal, so a wrong rule stops at the first character it gets wrong and does not report
        // thousands.
        ASSERT_EQ(Path(asDrive).isRoot(), isDrive) << std::hex << static_cast<unsigned>(u);
        // These three shape the path and are not covered by the pattern: "a:" would be a drive,
        // and either slash would be dropped as a trailing separator.
        if (c == u':' || c == u'/' || c == u'\\')
            continue;
        const QString text = QStringLiteral("a") + c;
        ASSERT_EQ(Path(text).isValid(), !forbidden.match(text).hasMatch()) << std::hex << static_cast<unsigned>(u);
    }
}

// One conversion between relative and absolute forms: the changing form's answer
// and result (unchanged on failure) and the copying form's result (empty on failure).
struct Conversion
{
    const char* path;
    const char* base;
    // Whether the conversion is possible. If not, the changing form returns false.
    bool ok;
    // Expected text on success, empty in the rows that fail.
    const char* result;
};

// Member function pointers let the same checks serve both directions. The changing form and the
// copying form of one conversion are run on the same input and must agree.
void checkConversions(const std::vector<Conversion>& cases, bool (Path::*make)(const Path&),
                      Path (Path::*to)(const Path&) const)
{
    for (const Conversion& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.path << " with base " << c.base);
        Path p(c.path);
        EXPECT_EQ((p.*make)(Path(c.base)), c.ok);
        // On failure the comparison is with the normalised input and not the raw text, since
        // normalising happens when the path is built.
        EXPECT_EQ(QString(p), c.ok ? QString::fromUtf8(c.result) : QString(Path(c.path)));
        EXPECT_EQ(QString((Path(c.path).*to)(Path(c.base))), QString::fromUtf8(c.result));
    }
}

TEST(Path, MakeRelative)
{
    // Shared leading elements are dropped, then one ".." is written for each element left in the
    // base. From "/a/x" to "/a/b/c" only "/a" is shared, so x gives ".." and the result is
    // "../b/c". Roots must match exactly, letter case included, so "C:" and "c:" cannot be
    // related. Both paths must be absolute.
    const std::vector<Conversion> cases = {
        {"/a/b/c", "/a", true, "b/c"},
        {"/a/b/c", "/a/x", true, "../b/c"},
        {"/a", "/a/b", true, ".."},
        {"/a", "/", true, "a"},
        {"/a", "/a", true, "."},
        {"C:/a", "C:/b/c", true, "../../a"},
        {"//srv/share/x", "//srv", true, "share/x"},
        {"/a/b", "/a/b/c/d", true, "../.."},
        {"C:/a", "D:/a", false, ""},
        {"C:/a", "c:/a/b", false, ""},
        {"//srv/a", "//other/a", false, ""},
        {"a/b", "/a", false, ""},
        {"/a", "a", false, ""},
        {"/a", "/x*", false, ""},
        {"/a", "", false, ""},
        {"", "/a", false, ""},
        // An invalid path may only succeed with a valid result.
        {"/a/x*y", "/a", false, ""},
        {"C:/a/x:/q", "C:/a", true, "x:/q"},
    };
    checkConversions(cases, &Path::makeRelative, &Path::toRelative);
    // Back again.
    for (const Conversion& c : cases)
    {
        const Path relative = Path(c.path).toRelative(Path(c.base));
        // Two kinds of result cannot be turned back. Joining "." to "/a" gives "/a/.", because
        // normalising keeps a trailing "/.", and the result "x:/q" of an invalid input reads as an
        // absolute path of its own.
        if (c.ok && Path(c.path).isValid() && relative != ".")
        {
            EXPECT_EQ(relative.toAbsolute(Path(c.base)), Path(c.path)) << c.path;
        }
    }
}

TEST(Path, MakeAbsolute)
{
    // The base must be absolute and valid, and the path must not be absolute already. Climbing
    // past the root fails: three steps up from "/a/b" use up both names and then the root, leaving
    // no absolute path. An empty path gives the base itself.
    checkConversions(
        {
            {"b/c", "/a", true, "/a/b/c"},
            {"../c", "/a/b", true, "/a/c"},
            {"", "/a", true, "/a"},
            {"b", "C:", true, "C:/b"},
            {"x", "//srv", true, "//srv/x"},
            {"..", "/", false, ""},
            {"../../..", "/a/b", false, ""},
            {"/x", "/a", false, ""},
            {"C:/x", "/a", false, ""},
            {"b", "a", false, ""},
            {"b", "/x*", false, ""},
        },
        &Path::makeAbsolute, &Path::toAbsolute);
}

TEST(Path, ParentsAndChildren)
{
    struct Case
    {
        const char* parent;
        const char* child;
        // When set, a path does not count as its own parent, so "/a" and "/a" give false with it
        // and true without.
        bool strict;
        bool answer;
    };
    // Whole elements are compared, not characters, so "/a" is no parent of "/ab". A relative child
    // is taken as starting at the parent: "b" lies inside "/a", "../b" leaves it, and "." is the
    // parent itself. The parent must be absolute, so "a" is not a parent of "a/b".
    const Case cases[] = {
        {"/a", "/a/b", true, true},         {"/a", "/a/b/c", true, true}, {"/a", "/ab", false, false},
        {"/a", "/a", true, false},          {"/a", "/a", false, true},    {"C:", "C:/x", true, true},
        {"C:", "D:/x", true, false},        {"/", "/a", true, true},      {"//srv", "//srv/x", true, true},
        {"//srv", "//srvx/y", true, false}, {"/a", "b", true, true},      {"/a", "../b", true, false},
        {"/a", ".", false, true},           {"/a/b", "/a", false, false}, {"a", "a/b", false, false},
        {"/a", "/a/x*", false, false},      {"/a", "", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.parent << " of " << c.child << " strict " << c.strict);
        EXPECT_EQ(Path(c.parent).isParentOf(Path(c.child), c.strict), c.answer);
        // The reverse question must give the same answer for the same pair.
        EXPECT_EQ(Path(c.child).isChildOf(Path(c.parent), c.strict), c.answer);
    }
}

TEST(Path, Comparisons)
{
    const Path p("a\\b");
    EXPECT_TRUE(p == Path("a/b"));
    // A text on the right is compared as it is ...
    EXPECT_FALSE(p == QStringLiteral("a\\b"));
    // The path holds "a/b" after normalising, and the text on the right is not normalised, so the
    // backslash makes them differ.
    EXPECT_FALSE(p == "a\\b");
    EXPECT_TRUE(p != "a\\b");
    EXPECT_TRUE(p == "a/b");
    EXPECT_TRUE(p == QStringLiteral("a/b"));
    // ... a QString on the left too, but a character string on the left is made a path first.
    EXPECT_FALSE(QStringLiteral("a\\b") == p);
    EXPECT_TRUE(QStringLiteral("a\\b") != p);
    // Swapping the sides of the comparison above changes the answer, because the literal is now
    // normalised to "a/b" first. Take care when exchanging the operands of such an expression.
    EXPECT_TRUE("a\\b" == p);
    EXPECT_FALSE("a\\b" != p);

    EXPECT_FALSE(Path("a") == Path("A"));
    EXPECT_TRUE(Path::isCaseSensitive());
    // Order goes by character code, which puts capitals before small letters.
    EXPECT_TRUE(Path("A") < Path("a"));
    EXPECT_TRUE(Path("a") < QStringLiteral("b"));
    EXPECT_TRUE(Path("a") < "b");
    EXPECT_TRUE(QStringLiteral("a") < Path("b"));
    EXPECT_FALSE(QStringLiteral("b") < Path("a"));
    EXPECT_TRUE("a/" < Path("a/b"));
    // Made a path first: "b/" becomes "b", which is not less than "b".
    EXPECT_FALSE("b/" < Path("b"));
    EXPECT_LT(Path("a").compare(Path("b")), 0);
    EXPECT_GT(Path("b").compare(QStringLiteral("a")), 0);
    EXPECT_EQ(Path("b").compare(QStringLiteral("b")), 0);
    // A null character pointer compares as an empty text.
    EXPECT_TRUE(Path() == static_cast<const char*>(nullptr));
}

TEST(Path, HashingFollowsTheText)
{
    const Path a("/data/run1");
    Path b("\\data\\run1\\");
    EXPECT_EQ(a.hash(), b.hash());
    // The hash is that of the normalised text with seed 0, so it is the same from run to run and
    // can be recomputed from the text alone.
    EXPECT_EQ(a.hash(), qHash(QStringView(u"/data/run1"), 0));
    EXPECT_EQ(Hn::qHash(a), a.hash());
    EXPECT_EQ(Hn::hash(a), a.hash());

    Path c(a);
    c.swap(b);
    EXPECT_EQ(c.hash(), a.hash());
    c.clear();
    // Clearing must also renew the cached hash, to the hash of the empty text and not to 0.
    EXPECT_EQ(c.hash(), qHash(QStringView(u""), 0));
    c = "/x";
    EXPECT_EQ(c.hash(), qHash(QStringView(u"/x"), 0));

    // "/a/" loses its trailing separator and equals "/a", so four entries leave three. "/A" stays
    // separate because case matters.
    QSet<Path> set{Path("/a"), Path("/a/"), Path("/b"), Path("/A")};
    EXPECT_EQ(set.size(), 3);
    EXPECT_TRUE(set.contains(Path("\\b")));
    QHash<Path, int> counts;
    ++counts[Path("a/b")];
    ++counts[Path("a\\b")];
    EXPECT_EQ(counts.value(Path("a/b")), 2);
}

TEST(Path, Streams)
{
    // The data stream carries toString(): a drive root goes out as "C:/" and comes back as "C:".
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << Path("C:") << Path("/a/b") << Path("//srv/x") << Path();
    }
    QByteArray expected;
    {
        QDataStream out(&expected, QIODevice::WriteOnly);
        // Qt writes a null QString and an empty one as different bytes, so the last entry also
        // fixes that an empty path goes out as a null text.
        out << QStringLiteral("C:/") << QStringLiteral("/a/b") << QStringLiteral("//srv/x") << QString();
    }
    EXPECT_EQ(bytes, expected);
    {
        QDataStream in(bytes);
        // The last path starts with text, so reading the empty entry must visibly replace it.
        Path a, b, c, d("x");
        in >> a >> b >> c >> d;
        EXPECT_EQ(in.status(), QDataStream::Ok);
        EXPECT_EQ(QString(a), QStringLiteral("C:"));
        EXPECT_EQ(b, Path("/a/b"));
        EXPECT_EQ(c, Path("//srv/x"));
        EXPECT_TRUE(d.isEmpty());
    }
    {
        // Text read from a data stream is normalised.
        QByteArray raw;
        {
            QDataStream out(&raw, QIODevice::WriteOnly);
            out << QStringLiteral("a\\\\b\\..\\c\\");
        }
        Path p;
        QDataStream in(raw);
        in >> p;
        EXPECT_EQ(QString(p), QStringLiteral("a/c"));
    }
    {
        // A truncated stream reports its failure and leaves no garbage.
        const QByteArray truncated = bytes.left(6);
        // A QString is stored as a four-byte length followed by two bytes for each UTF-16 unit.
        // Six bytes therefore hold the length and just the first of the three characters of "C:/".
        QDataStream in(truncated);
        Path p("/keep");
        in >> p;
        EXPECT_NE(in.status(), QDataStream::Ok);
        EXPECT_TRUE(p.isEmpty());
    }

    QString text = QStringLiteral("a\\b c:/d");
    {
        QTextStream in(&text);
        // Reading from a text stream stops at white space, so a path containing a space would not
        // come back in one piece.
        Path first, second;
        in >> first;
        EXPECT_EQ(QString(first), QStringLiteral("a/b"));
        in >> second;
        EXPECT_EQ(QString(second), QStringLiteral("c:/d"));
    }
    QString written;
    {
        QTextStream out(&written);
        // Text output uses the toString() form too, hence the slash after the drive.
        out << Path("C:") << ' ' << Path("/a");
    }
    EXPECT_EQ(written, QStringLiteral("C:/ /a"));

    std::ostringstream os;
    // Standard streams receive UTF-8, so the two letters become two bytes each. LinearScale writes
    // Latin-1 to the same kind of stream.
    os << Path(QStringLiteral("/\u00e4\u00b5")) << ' ' << Path("D:");
    EXPECT_EQ(os.str(), std::string("/\xc3\xa4\xc2\xb5 D:/"));

    QString debugged;
    // The temporary QDebug writes its text out when it is destroyed at the end of the statement.
    // Debug output shows the stored form in quotes, and trimming removes the space QDebug may add.
    QDebug(&debugged) << Path("a\\b");
    EXPECT_EQ(debugged.trimmed(), QStringLiteral("\"a/b\""));
}

TEST(Path, MetaTypes)
{
    const QMetaType pathType = QMetaType::fromType<Path>();
    EXPECT_EQ(QMetaType::fromName("Hn::Path"), pathType);
    EXPECT_STREQ(pathType.name(), "Hn::Path");
    const QMetaType pathsType = QMetaType::fromType<Hn::Paths>();
    EXPECT_STREQ(pathsType.name(), "std::vector<Hn::Path>");
    // The alias and the spelled-out vector must lead to the same type, although the type reports
    // only the vector name as its own.
    EXPECT_EQ(QMetaType::fromName("Hn::Paths"), pathsType);
    EXPECT_EQ(QMetaType::fromName("std::vector<Hn::Path>"), pathsType);

    // Equality, ordering, debug output and data streaming through variants.
    const QVariant a = QVariant::fromValue(Path("/a")), b = QVariant::fromValue(Path("\\a\\"));
    const QVariant c = QVariant::fromValue(Path("/b"));
    // Variants can be streamed and printed only if the meta-type knows these operators, and the
    // checks further down rely on that.
    EXPECT_TRUE(pathType.hasRegisteredDataStreamOperators());
    EXPECT_TRUE(pathType.hasRegisteredDebugStreamOperator());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(QVariant::compare(a, c), QPartialOrdering::Less);
    QString debugged;
    QDebug(&debugged) << a;
    EXPECT_TRUE(debugged.contains(QStringLiteral("\"/a\""))) << debugged.toStdString();

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // For a type outside Qt the variant stream stores the type's name, so reading it back
        // depends on that name being registered.
        out << QVariant::fromValue(Path("C:"));
    }
    QVariant back;
    QDataStream in(bytes);
    in >> back;
    ASSERT_EQ(back.metaType(), pathType);
    EXPECT_EQ(QString(back.value<Path>()), QStringLiteral("C:"));

    // A list of paths reads and changes as a sequential container.
    QVariant list = QVariant::fromValue(Hn::Paths{Path("/a"), Path("b")});
    EXPECT_EQ(list, QVariant::fromValue(Hn::Paths{Path("/a"), Path("b")}));
    // Lists compare element by element, so "/a" before "/b" decides, even though the left list is
    // the longer one.
    EXPECT_EQ(QVariant::compare(list, QVariant::fromValue(Hn::Paths{Path("/b")})), QPartialOrdering::Less);
    ASSERT_TRUE(list.canConvert<QSequentialIterable>());
    QStringList texts;
    for (const QVariant& item : list.value<QSequentialIterable>())
        texts << QString(item.value<Path>());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("/a"), QStringLiteral("b")}));
    EXPECT_TRUE(
        QMetaType::hasRegisteredMutableViewFunction(pathsType, QMetaType::fromType<QIterable<QMetaSequence>>()));
    // The view refers to the list inside the variant, so adding through it changes the variant
    // itself, as the size of 3 shows.
    QSequentialIterable view = list.view<QSequentialIterable>();
    view.addValue(QVariant::fromValue(Path("c")));
    EXPECT_EQ(list.value<Hn::Paths>().size(), 3u);
    QString listDebug;
    QDebug(&listDebug) << list;
    EXPECT_TRUE(listDebug.contains(QStringLiteral("\"b\""))) << listDebug.toStdString();
}

TEST(Path, FileSystemQueries)
{
    const QString folder = TestSupport::makeTempFolder();
    QFile file(folder + QStringLiteral("/data.txt"));
    // Fatal, because without the file the checks on it below would fail for the wrong reason. An
    // empty file is enough, since only existence and kind are asked.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The missing path lies in a folder that exists, so it is the last element alone that makes
    // exists() false.
    const Path dir(folder), regular(Path(folder) + "data.txt"), missing(Path(folder) + "none");
    EXPECT_TRUE(dir.exists());
    EXPECT_TRUE(dir.isDir());
    EXPECT_FALSE(dir.isFile());
    EXPECT_TRUE(regular.exists());
    EXPECT_TRUE(regular.isFile());
    EXPECT_FALSE(regular.isDir());
    EXPECT_FALSE(missing.exists());
    // An empty path names nothing. It must not be taken for the current folder.
    EXPECT_FALSE(Path().exists());
    EXPECT_TRUE(Path("/").isDir());
}
} // namespace
