/*
 * Checks a path made of text tokens and a separator: splitting and joining, growing and shrinking,
 * deriving other paths, comparing, and storing in a settings document. Besides its tokens a path
 * carries a validity flag and its separator, and much of what is tested is which operations keep
 * these two and which reset them. A small helper builds the paths from literals, and the tests are
 * independent of each other.
 */
#include "Core/Common/HierarchyPath.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SettingsDocument.h"

#include <gtest/gtest.h>

namespace
{
using RTE::HierarchyPath;

HierarchyPath path(const char* text, const char* separator = "/")
{
    return HierarchyPath(QString::fromUtf8(text), QString::fromUtf8(separator));
}

TEST(HierarchyPath, Tokens)
{
    // Empty tokens are kept, so "/" gives two of them while an empty text gives none. Separators
    // are case sensitive, may be longer than one character, and when empty do not split at all.
    // The "%2" and "%1" in the last row must survive joining, which placeholder substitution would
    // spoil.
    const struct
    {
        const char* text;
        const char* separator;
        QStringList tokens;
    } cases[] = {
        {"", "/", {}},
        {"a", "/", {"a"}},
        {"/a/b", "/", {"", "a", "b"}},
        {"a//b/", "/", {"a", "", "b", ""}},
        {"/", "/", {"", ""}},
        {"a.b", ".", {"a", "b"}},
        {"aXbxc", "X", {"a", "bxc"}},
        {"a::b", "::", {"a", "b"}},
        {"a/b", "", {"a/b"}},
        {"x%2/%1y", "/", {"x%2", "%1y"}},
    };
    for (const auto& c : cases)
    {
        const HierarchyPath p = path(c.text, c.separator);
        EXPECT_EQ(p.GetTokens(), c.tokens) << c.text;
        EXPECT_EQ(p.GetDepth(), static_cast<unsigned int>(c.tokens.size())) << c.text;
        // Joining restores the text exactly only because empty tokens at the start, middle and end
        // were kept.
        EXPECT_EQ(p.AsString(), QString::fromUtf8(c.text)) << c.text << " joins back";
        EXPECT_TRUE(p.IsValid());
    }
    const HierarchyPath p = path("a/b/c");
    EXPECT_EQ(p[0], "a");
    EXPECT_EQ(p[2], "c");
    // An index outside the path gives an empty string instead of failing, so the result looks the
    // same as a real empty token; GetDepth tells them apart.
    EXPECT_EQ(p[-1], "");
    EXPECT_EQ(p[3], "");
}

TEST(HierarchyPath, Building)
{
    HierarchyPath p;
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_EQ(p.AsString(), "");
    EXPECT_FALSE(p.hasParent());
    p << "a"
      << "b";
    p.AddChild("c");
    EXPECT_EQ(p.AsString(), "a/b/c");
    p.RemoveLastChild();
    EXPECT_EQ(p.AsString(), "a/b");
    EXPECT_TRUE(p.hasParent());
    // Two tokens are left for three removals; the last one meets an empty path and must change
    // nothing.
    p.RemoveLastChild();
    p.RemoveLastChild();
    p.RemoveLastChild();
    EXPECT_TRUE(p.IsEmpty());
}

TEST(HierarchyPath, DerivedPaths)
{
    const HierarchyPath empty;
    // Both an empty path and a single token have an empty parent. The flag separates them: the
    // parent of "a" is valid, but an empty path has no parent to give.
    EXPECT_FALSE(empty.GetParent().IsValid());
    EXPECT_EQ(empty.GetParent().GetDepth(), 0u);
    EXPECT_TRUE(path("a").GetParent().IsValid());
    EXPECT_TRUE(path("a").GetParent().IsEmpty());

    const HierarchyPath dotted = path("a.b", ".");
    EXPECT_EQ(dotted.GetParent().AsString(), "a");
    // GetParent and GetSubPath fall back to "/", while Clone and TrimParents keep the path's own
    // separator. Code that joins a derived path again has to allow for that.
    EXPECT_EQ(dotted.GetParent().GetSeparator(), "/");
    EXPECT_EQ(dotted.Clone().GetSeparator(), ".");
    // Clone makes a valid path even from an invalid one, so it is not interchangeable with the
    // copy constructor.
    EXPECT_TRUE(empty.GetParent().Clone().IsValid());
    EXPECT_FALSE(HierarchyPath(empty.GetParent()).IsValid()) << "a copy keeps the flag";

    const HierarchyPath abc = path("a/b/c");
    // The count is cut to what is left: from index 1 of three tokens, 100 yields two. A start
    // equal to the depth or a count of zero or less gives an empty path, and only the negative
    // start throws.
    EXPECT_EQ(abc.GetSubPath(1, 100).AsString(), "b/c");
    EXPECT_EQ(abc.GetSubPath(0, 2).AsString(), "a/b");
    EXPECT_TRUE(abc.GetSubPath(3, 1).IsEmpty());
    EXPECT_TRUE(abc.GetSubPath(1, 0).IsEmpty());
    EXPECT_TRUE(abc.GetSubPath(1, -5).IsEmpty());
    EXPECT_EQ(path("a.b.c", ".").GetSubPath(1, 2).GetSeparator(), "/");
    EXPECT_THROW(abc.GetSubPath(-1, 1), RTE::InvalidArgumentError);

    // Tokens are removed only if the whole argument matches at that end. "b" occurs in a/b/c but
    // not at its start, so nothing is trimmed.
    EXPECT_EQ(abc.TrimParents(path("a/b")).AsString(), "c");
    EXPECT_EQ(abc.TrimParents(path("b")).AsString(), "a/b/c");
    EXPECT_EQ(abc.TrimParents(abc).AsString(), "");
    EXPECT_EQ(abc.TrimChilds(path("b/c")).AsString(), "a");
    EXPECT_EQ(abc.TrimChilds(path("a")).AsString(), "a/b/c");
    EXPECT_EQ(path("a.b.c", ".").TrimParents(path("a")).GetSeparator(), ".");
}

TEST(HierarchyPath, Comparisons)
{
    // The token a appears twice on purpose. To find a/c the search must go on after the first a,
    // which is followed by b. In contrast b/c is not contained, since its tokens are present but
    // not adjacent.
    const HierarchyPath abac = path("a/b/a/c");
    const struct
    {
        const char* other;
        bool starts;
        bool ends;
        bool contains;
    } cases[] = {
        {"", true, true, true},        {"a", true, false, true},
        {"a/b", true, false, true},    {"b/a", false, false, true},
        {"a/c", false, true, true},    {"c", false, true, true},
        {"a/b/a/c", true, true, true}, {"b/c", false, false, false},
        {"A", false, false, false},    {"a/b/a/c/d", false, false, false},
        {"x", false, false, false},
    };
    for (const auto& c : cases)
    {
        const HierarchyPath other = path(c.other);
        EXPECT_EQ(abac.StartsWith(other), c.starts) << c.other;
        EXPECT_EQ(abac.EndsWith(other), c.ends) << c.other;
        EXPECT_EQ(abac.Contains(other), c.contains) << c.other;
    }
    EXPECT_TRUE(path("a/b") == path("a/b"));
    // The tokens are equal here, so the separator alone makes the paths differ.
    EXPECT_FALSE(path("a/b") == path("a.b", "."));
    EXPECT_TRUE(path("a/b") != path("a/B"));
    EXPECT_TRUE(path("a.b", ".").StartsWith(path("a/b"))) << "separators only matter for equality";
}

TEST(HierarchyPath, Settings)
{
    Storage::SettingsStringBasedDocument doc;
    // The leading and the doubled separator produce empty tokens, which must appear as items of
    // their own in the stored list.
    const HierarchyPath original = path("|Camera||Exposure", "|");
    doc.Set("p", original);
    EXPECT_EQ(doc.GetNode("p")->ToString(), "<p class=\"HierarchyPath\">\n"
                                            " <Separator class=\"string\" value=\"|\" />\n"
                                            " <Tokens version=\"1\" class=\"list\">\n"
                                            "  <item index=\"0\" class=\"string\" value=\"\" />\n"
                                            "  <item index=\"1\" class=\"string\" value=\"Camera\" />\n"
                                            "  <item index=\"2\" class=\"string\" value=\"\" />\n"
                                            "  <item index=\"3\" class=\"string\" value=\"Exposure\" />\n"
                                            " </Tokens>\n"
                                            "</p>");
    EXPECT_EQ(doc.Get("p", HierarchyPath()), original);

    const Storage::SettingsStringBasedDocument bare(QStringLiteral("<root class=\"HierarchyPath\"/>"));
    HierarchyPath read = path("x.y", ".");
    // The class fits but both children are absent, so the old tokens and the "." are replaced by
    // defaults instead of being kept.
    read.DeserializeFrom(bare);
    EXPECT_EQ(read, HierarchyPath());

    const Storage::SettingsStringBasedDocument other(QStringLiteral("<root class=\"Other\"/>"));
    // The parent of an empty path is invalid, and adding a token gives the read something to
    // clear. The foreign class then resets tokens and separator without a report.
    HierarchyPath invalid = HierarchyPath().GetParent();
    invalid << "a";
    invalid.DeserializeFrom(other);
    EXPECT_EQ(invalid.GetSeparator(), "/");
    EXPECT_TRUE(invalid.IsEmpty());
    EXPECT_FALSE(invalid.IsValid()) << "reading does not change the flag";
    EXPECT_FALSE(other.HasReports());
}
} // namespace
