/*
 * Exercises the XML settings documents from creation to file and back: byte-exact output,
 * escaping, the storage scopes, refused contexts, damaged input and failed writes. The fixture
 * points the folder scopes at sub-folders of a fresh temporary folder through one shared provider
 * and clears it afterwards. Documents are often opened in an inner block, because a LoadAndSave
 * document writes its file when it is destroyed; the checks after the block then read that file
 * directly or through a second document. One test stands outside the fixture to see the default
 * folders without a Qt application object.
 */
#include "Core/Common/SettingsDocument.h"

#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/Locations.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace
{
using Storage::SettingsDocument;
using Storage::SettingsStringBasedDocument;

// What GetContent() returns for an empty tree. It has no line feed at the end, whereas a saved
// file ends with one.
const char* const emptyContent = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root />";

QByteArray readFile(const QString& path)
{
    // A file that cannot be opened yields a marker instead of an empty array, so that it cannot
    // pass for an existing file of no bytes.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // The ASSERT macros need a function returning void and leave only this function: after a
    // failure the calling test is marked as failed but runs on.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Every test gets fresh folders for the three folder scopes.
class SettingsDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = TestSupport::makeTempFolder();
        // The provider gets its own copy of the path, so it does not depend on the fixture object.
        // The folders are only named here; a document creates them when it saves.
        const QString root = m_root;
        Storage::SetScopeFolderProvider([root](Storage::Scope scope) {
            switch (scope)
            {
            case Storage::UserScope:
                return root + QStringLiteral("/user/");
            case Storage::AppScope:
                return root + QStringLiteral("/app/");
            default:
                return root + QStringLiteral("/readonly/");
            }
        });
    }
    // An empty function brings back the default folders. Otherwise the provider would go on naming
    // this test's folder in later tests.
    void TearDown() override { Storage::SetScopeFolderProvider({}); }

    QString user(const QString& name) const { return m_root + QStringLiteral("/user/") + name; }
    QString app(const QString& name) const { return m_root + QStringLiteral("/app/") + name; }
    QString readOnly(const QString& name) const { return m_root + QStringLiteral("/readonly/") + name; }
    QString file(const QString& name) const { return m_root + QLatin1Char('/') + name; }

    QString m_root;
};

// A settings document holding one plot entry, compared byte for byte with the file the writer makes.
TEST_F(SettingsDocumentTest, GoldenFile)
{
    const QString path = file("plot.xml");
    {
        SettingsDocument doc(path, Storage::LoadAndSave);
        doc.SetClass("PlotSettings");
        doc.SetVersion(2);
        doc.Set("Gain", 2.5);
        doc.AppendCollectionItem("Names", QStringLiteral("a"));
        doc.AppendCollectionItem("Names", QStringLiteral("b"));
    }
    EXPECT_EQ(readFile(path), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                         "<root class=\"PlotSettings\" version=\"2\">\n"
                                         "\t<Gain class=\"double\" value=\"2.5\" />\n"
                                         "\t<Names index=\"0\" class=\"string\" value=\"a\" />\n"
                                         "\t<Names index=\"1\" class=\"string\" value=\"b\" />\n"
                                         "</root>\n"));

    // Compound settings nest one tab deeper per level; an empty compound is short.
    SettingsDocument doc(path, Storage::LoadOnly);
    EXPECT_EQ(doc.GetClass(), "PlotSettings");
    EXPECT_EQ(doc.GetVersion(), 2u);
    EXPECT_EQ(doc.Get("Gain", 0.0), 2.5);
    EXPECT_EQ(doc.GetCollectionItem<QString>("Names", 1), "b");
    // CreateNode() returns a handle into the document's own tree, so what is set through axis
    // appears in the output of doc. The plain int -1 is stored with the class int32.
    const auto axis = doc.CreateNode("Axis");
    axis->SetClass("Axis");
    axis->SetVersion(1);
    axis->CreateNode("Range")->Set("Min", -1);
    doc.CreateNode("Empty");
    ASSERT_TRUE(doc.Save()) << "an explicit save writes whatever the auto-sync mode";
    EXPECT_EQ(readFile(path), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                         "<root class=\"PlotSettings\" version=\"2\">\n"
                                         "\t<Gain class=\"double\" value=\"2.5\" />\n"
                                         "\t<Names index=\"0\" class=\"string\" value=\"a\" />\n"
                                         "\t<Names index=\"1\" class=\"string\" value=\"b\" />\n"
                                         "\t<Axis class=\"Axis\" version=\"1\">\n"
                                         "\t\t<Range>\n"
                                         "\t\t\t<Min class=\"int32\" value=\"-1\" />\n"
                                         "\t\t</Range>\n"
                                         "\t</Axis>\n"
                                         "\t<Empty />\n"
                                         "</root>\n"));
}

TEST_F(SettingsDocumentTest, EscapedTextsReadBackUnchanged)
{
    // Tab, line feed and carriage return have to be written as character references, because a
    // standard XML parser replaces the raw characters in an attribute value by spaces.
    const QString text = QStringLiteral("a\tb\nc<d&e\"f>g'h\r\u00e9\u20ac\U0001F600");
    const QString path = file("escape.xml");
    {
        SettingsDocument doc(path, Storage::LoadAndSave);
        doc.Set("Text", text);
    }
    const QByteArray bytes = readFile(path);
    EXPECT_TRUE(bytes.contains("value=\"a&#09;b&#10;c&lt;d&amp;e&quot;f")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("&#13;")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80")) << "UTF-8 in the file";
    SettingsDocument doc(path, Storage::LoadOnly);
    EXPECT_EQ(doc.Get<QString>("Text", QString()), text);
}

// An outside parser reads what we write: names, attributes and escaped texts.
TEST_F(SettingsDocumentTest, OutsideParserReadsTheFile)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    const QString path = file("outside.xml");
    const QString text = QStringLiteral("tab\there\nline <&> \"q\" \u00e9\u4e2d");
    {
        SettingsDocument doc(path, Storage::LoadAndSave);
        doc.SetClass("Outside");
        doc.Set("Text", text);
        doc.Set("\u00e9l\u00e9ment", 1.25f);
        doc.CreateNode("Group")->AppendCollectionItem("Item", 7);
    }
    // Prints one line for each element: its depth, its tag and its attributes, with tags and
    // values as the hex digits of their UTF-8 bytes. That keeps line feeds and letters outside
    // ASCII from disturbing the comparison.
    const char* const script = R"(
import sys, xml.etree.ElementTree as ET
def walk(e, depth):
    attrs = ';'.join(k + '=' + e.attrib[k].encode('utf-8').hex() for k in e.attrib)
    print(depth, e.tag.encode('utf-8').hex(), attrs)
    for c in e:
        walk(c, depth + 1)
walk(ET.parse(sys.argv[1]).getroot(), 0)
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    const auto hex = [](const QString& s) { return QString::fromLatin1(s.toUtf8().toHex()); };
    // The first arg() call fills %1 to %9, the second the remaining %10 to %13. Hex digits contain
    // no percent sign, so inserted text cannot be taken for a placeholder. Group has no
    // attributes, which leaves the lone blank after %9.
    const QString expected = QStringLiteral("0 %1 class=%2\n1 %3 class=%4;value=%5\n1 %6 class=%7;value=%8\n"
                                            "1 %9 \n2 %10 index=%11;class=%12;value=%13\n")
                                 .arg(hex("root"), hex("Outside"), hex("Text"), hex("string"), hex(text),
                                      hex("\u00e9l\u00e9ment"), hex("float"), hex("1.25"), hex("Group"))
                                 .arg(hex("Item"), hex("0"), hex("int32"), hex("7"));
    EXPECT_EQ(QString::fromLatin1(python.readAllStandardOutput()), expected);
}

TEST_F(SettingsDocumentTest, NewDocumentContent)
{
    SettingsDocument doc;
    EXPECT_EQ(doc.GetContent(), emptyContent);
    EXPECT_EQ(doc.ToString(), "<root />");
    EXPECT_EQ(doc.GetScope(), Storage::MemoryScope);
    EXPECT_NE(doc.GetDocImpl(), nullptr);
    const SettingsStringBasedDocument text;
    EXPECT_EQ(text.GetContent(), emptyContent);
}

TEST_F(SettingsDocumentTest, UserScopeDocumentIsWrittenOnDestruction)
{
    ASSERT_FALSE(SettingsDocument::DocumentExists(Storage::UserScope, "Viewer"));
    {
        SettingsDocument doc(Storage::UserScope, "Viewer", Storage::LoadAndSave);
        // A missing file is no error for the constructor: the document starts empty, and its
        // destruction creates the folder and the file.
        EXPECT_TRUE(doc.GetChildrenNames().isEmpty());
        EXPECT_EQ(doc.GetFilePath(), user("Viewer.xml"));
        doc.Set("Zoom", 3);
    }
    EXPECT_TRUE(SettingsDocument::DocumentExists(Storage::UserScope, "Viewer"));
    EXPECT_EQ(readFile(user("Viewer.xml")), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n"
                                                       "\t<Zoom class=\"int32\" value=\"3\" />\n</root>\n"));
    {
        SettingsDocument doc(Storage::UserScope, "Viewer", Storage::LoadAndSave);
        EXPECT_EQ(doc.Get("Zoom", 0), 3);
        doc.Set("Zoom", 4);
    }
    SettingsDocument doc(Storage::UserScope, "Viewer", Storage::NoSync);
    EXPECT_FALSE(doc.Contains("Zoom")) << "NoSync loads nothing";
    EXPECT_TRUE(doc.Load());
    EXPECT_EQ(doc.Get("Zoom", 0), 4);

    // The program-data folder works the same way; sub-folders are created.
    {
        SettingsDocument plots(Storage::AppScope, "Plots/Main", Storage::LoadAndSave);
        plots.Set("Lines", 2);
    }
    EXPECT_TRUE(QFileInfo(app("Plots/Main.xml")).isFile());
}

TEST_F(SettingsDocumentTest, ContextChecks)
{
    // The messages stand for separate checks: an empty name, refused characters, and a path that
    // is absolute or climbs above the scope folder. "a/../../Outside" goes down one level and up
    // two, so it ends outside although it starts inside.
    const struct
    {
        const char* context;
        const char* message;
    } refused[] = {
        {"", "Empty context is not allowed"},
        {"a:b", "Context contains invalid character(s)."},
        {"a*", "Context contains invalid character(s)."},
        {"what?", "Context contains invalid character(s)."},
        {"../Outside", "Context must not leave the settings folder."},
        {"a/../../Outside", "Context must not leave the settings folder."},
        {"/etc/Outside", "Context must not leave the settings folder."},
        {"..", "Context must not leave the settings folder."},
    };
    for (const auto& c : refused)
    {
        for (Storage::Scope scope : {Storage::UserScope, Storage::AppScope, Storage::ReadOnlyScope})
        {
            try
            {
                SettingsDocument doc(scope, c.context, Storage::LoadAndSave);
                ADD_FAILURE() << "accepted " << c.context;
            }
            catch (const Storage::InvalidScopeOrContext& e)
            {
                EXPECT_EQ(e.message(), c.message) << c.context;
            }
        }
        // SaveTo() answers the same contexts with false instead of an exception. The empty one
        // fails here because a memory document has no context of its own to fall back on.
        SettingsDocument memory;
        EXPECT_FALSE(memory.SaveTo(Storage::UserScope, c.context)) << c.context;
    }
    // Names with dots, blanks and sub-folders stay inside the folder.
    for (const char* context : {"a..b", "My Settings", "Plots/Main", "..hidden"})
        EXPECT_NO_THROW((SettingsDocument{Storage::UserScope, context, Storage::NoSync})) << context;

    try
    {
        SettingsDocument doc(static_cast<Storage::Scope>(7), "x", Storage::LoadAndSave);
        ADD_FAILURE() << "accepted scope 7";
    }
    catch (const Storage::InvalidScopeOrContext& e)
    {
        EXPECT_EQ(e.message(), "Unknown Scope.");
    }
    // The file scope takes any path as it is.
    EXPECT_NO_THROW((SettingsDocument{file("a:b*.xml"), Storage::NoSync}));
}

// A context that leaves the folder names no file: nothing outside is found or deleted.
TEST_F(SettingsDocumentTest, StaticFunctionsStayInsideTheFolder)
{
    // The file lies directly in the root, one level above the user folder, so "../Outside" would
    // name it if the context were simply appended to the folder.
    const QString outside = file("Outside.xml");
    writeFile(outside, "<root/>");
    // Where the constructor throws, these functions answer with an empty path or false.
    EXPECT_EQ(SettingsDocument::FilePathFor(Storage::UserScope, "../Outside"), "");
    EXPECT_FALSE(SettingsDocument::DocumentExists(Storage::UserScope, "../Outside"));
    EXPECT_FALSE(SettingsDocument::DeleteDocument(Storage::UserScope, "../Outside"));
    EXPECT_TRUE(QFileInfo::exists(outside));

    EXPECT_EQ(SettingsDocument::FilePathFor(Storage::UserScope, "A"), user("A.xml"));
    EXPECT_EQ(SettingsDocument::FilePathFor(Storage::AppScope, "A"), app("A.xml"));
    EXPECT_EQ(SettingsDocument::FilePathFor(Storage::ReadOnlyScope, "A"), readOnly("A.xml"));
    // The file scope passes the path through unchanged and appends no ".xml".
    EXPECT_EQ(SettingsDocument::FilePathFor(Storage::FileScope, outside), outside);
    EXPECT_EQ(SettingsDocument::FilePathFor(Storage::MemoryScope, "A"), "");
    EXPECT_EQ(SettingsDocument::FilePathFor(static_cast<Storage::Scope>(9), "A"), "");

    EXPECT_TRUE(SettingsDocument::DocumentExists(Storage::FileScope, outside));
    EXPECT_FALSE(SettingsDocument::DocumentExists(Storage::MemoryScope, ""));
    // Deleting a document that does not exist counts as success. The false results in this test
    // come from a refused context, the memory scope and the read-only scope.
    EXPECT_TRUE(SettingsDocument::DeleteDocument(Storage::UserScope, "Missing"));
    EXPECT_FALSE(SettingsDocument::DeleteDocument(Storage::MemoryScope, ""));
    writeFile(readOnly("Fixed.xml"), "<root/>");
    EXPECT_FALSE(SettingsDocument::DeleteDocument(Storage::ReadOnlyScope, "Fixed"));
    EXPECT_TRUE(QFileInfo::exists(readOnly("Fixed.xml")));
    EXPECT_TRUE(SettingsDocument::DeleteDocument(Storage::FileScope, outside));
    EXPECT_FALSE(QFileInfo::exists(outside));
}

TEST_F(SettingsDocumentTest, MemoryAndReadOnlyScopes)
{
    {
        // The memory scope drops the context, and Save() and Load() succeed without touching a
        // file. The listing after the block shows that the destruction wrote nothing either.
        SettingsDocument memory(Storage::MemoryScope, "ignored", Storage::LoadAndSave);
        memory.Set("A", 1);
        EXPECT_TRUE(memory.Save());
        EXPECT_TRUE(memory.Load());
        EXPECT_TRUE(memory.Contains("A")) << "Load changes nothing in memory";
        EXPECT_EQ(memory.GetContext(), "");
        EXPECT_EQ(memory.GetFilePath(), "");
    }
    EXPECT_TRUE(QDir(m_root).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    const QByteArray original = "<root><A class=\"int32\" value=\"1\"/></root>";
    writeFile(readOnly("Defaults.xml"), original);
    {
        // LoadAndSave does not override the scope: the explicit Save() and the destruction must
        // both leave the file alone, which is why it is compared after the block.
        SettingsDocument doc(Storage::ReadOnlyScope, "Defaults", Storage::LoadAndSave);
        EXPECT_EQ(doc.Get("A", 0), 1);
        doc.Set("A", 2);
        EXPECT_FALSE(doc.Save());
    }
    EXPECT_EQ(readFile(readOnly("Defaults.xml")), original);
}

TEST_F(SettingsDocumentTest, SaveTo)
{
    SettingsDocument doc(file("own.xml"), Storage::NoSync);
    doc.Set("A", 1);
    EXPECT_FALSE(doc.SaveTo(Storage::ReadOnlyScope, "Copy"));
    EXPECT_FALSE(doc.SaveTo(Storage::FileScope, "Copy"));
    EXPECT_FALSE(doc.SaveTo(Storage::UserScope, "")) << "a file document has no context to lend";
    EXPECT_TRUE(doc.SaveTo(Storage::UserScope, "Copy"));
    EXPECT_TRUE(doc.SaveTo(Storage::AppScope, "Copy"));
    EXPECT_EQ(SettingsDocument(Storage::UserScope, "Copy", Storage::LoadOnly).Get("A", 0), 1);
    EXPECT_EQ(SettingsDocument(Storage::AppScope, "Copy", Storage::LoadOnly).Get("A", 0), 1);
    // SaveTo() writes a copy and does not move the document there: its scope and context stay, and
    // its own file is still unwritten.
    EXPECT_EQ(doc.GetScope(), Storage::FileScope);
    EXPECT_EQ(doc.GetContext(), file("own.xml"));
    EXPECT_FALSE(QFileInfo::exists(file("own.xml")));

    SettingsDocument user(Storage::UserScope, "Mine", Storage::NoSync);
    user.Set("B", 2);
    // An empty context borrows the document's own, so "Mine" goes to the application folder as
    // Mine.xml.
    EXPECT_TRUE(user.SaveTo(Storage::AppScope, ""));
    EXPECT_TRUE(QFileInfo::exists(app("Mine.xml")));
}

TEST_F(SettingsDocumentTest, ReadingAcceptsWhatTheParserAccepts)
{
    const QString path = file("in.xml");
    // The input mixes what loading drops and what it keeps. Comments, the processing instruction
    // and the line breaks between elements go. The element before the root, the unknown element
    // with its text and CDATA, and the second root stay and are written again.
    writeFile(path, "<!-- note -->\r\n<other/><root class=\"C\"><?pi x?><!-- inside -->\r\n"
                    "<A class=\"string\" value=\"x&#9;y\r\nz\"/><Unknown attr=\"1\">text<![CDATA[<raw>]]></Unknown>"
                    "</root><root><B/></root>");
    SettingsDocument doc(path, Storage::LoadAndSave);
    EXPECT_EQ(doc.GetClass(), "C");
    EXPECT_EQ(doc.Get<QString>("A", QString()), "x\ty\nz") << "tab and line feed stay in attributes";
    EXPECT_FALSE(doc.Contains("B")) << "the first root is used";
    ASSERT_TRUE(doc.Save());
    // The raw CR LF inside the attribute was read as a single line feed and is now written as a
    // character reference, so a second reading gives the same value.
    EXPECT_EQ(readFile(path), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                         "<other />\n"
                                         "<root class=\"C\">\n"
                                         "\t<A class=\"string\" value=\"x&#09;y&#10;z\" />\n"
                                         "\t<Unknown attr=\"1\">text<![CDATA[<raw>]]></Unknown>\n"
                                         "</root>\n"
                                         "<root>\n"
                                         "\t<B />\n"
                                         "</root>\n"));
}

TEST_F(SettingsDocumentTest, UnreadableContentGivesAnEmptyTree)
{
    // Well-formed XML with another root element counts as unreadable too. The truncated case holds
    // a complete A before the break, yet nothing of it may be kept. The last array is given its
    // length, 8, because the zero byte would otherwise end it at once.
    const struct
    {
        const char* label;
        QByteArray bytes;
    } cases[] = {
        {"other root", "<settings><A class=\"int32\" value=\"1\"/></settings>"},
        {"empty", ""},
        {"not xml", "just text"},
        {"truncated", "<?xml version=\"1.0\"?>\n<root>\n\t<A class=\"int32\" value=\"1\" />\n\t<B cl"},
        {"zero byte first", QByteArray("\0<root/>", 8)},
    };
    for (const auto& c : cases)
    {
        const QString path = file("bad.xml");
        writeFile(path, c.bytes);
        SettingsDocument doc(path, Storage::NoSync);
        // Gives the document something to lose: a failed Load() has to empty the tree instead of
        // leaving the previous settings in place.
        doc.Set("Old", 1);
        EXPECT_FALSE(doc.Load()) << c.label;
        EXPECT_EQ(doc.GetContent(), emptyContent) << c.label;
        EXPECT_FALSE(doc.SetContent(QString::fromUtf8(c.bytes))) << c.label;
        EXPECT_EQ(doc.GetContent(), emptyContent) << c.label;
        const SettingsStringBasedDocument text(QString::fromUtf8(c.bytes));
        EXPECT_EQ(text.GetContent(), emptyContent) << c.label;
    }
    SettingsDocument missing(file("missing.xml"), Storage::NoSync);
    missing.Set("Old", 1);
    EXPECT_FALSE(missing.Load());
    EXPECT_FALSE(missing.Contains("Old"));

    SettingsDocument doc;
    EXPECT_TRUE(doc.SetContent("<root version=\"3\"/>"));
    EXPECT_EQ(doc.GetVersion(), 3u);
    EXPECT_EQ(doc.GetContent(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root version=\"3\" />");
}

TEST_F(SettingsDocumentTest, ReportsSurviveReloading)
{
    SettingsDocument doc;
    ASSERT_TRUE(doc.SetContent("<root><A class=\"double\" value=\"1\"/></root>"));
    EXPECT_FALSE(doc.HasReports());
    // A is stored as a double. Reading it as an int still gives 1 but leaves a report behind.
    EXPECT_EQ(doc.GetNode("A")->Get<int>(), 1);
    EXPECT_TRUE(doc.HasReports());
    // New content replaces the tree but not the reports, so a caller can still learn of them after
    // reloading.
    ASSERT_TRUE(doc.SetContent("<root/>"));
    EXPECT_TRUE(doc.HasReports());
}

// A damaged file is kept for repair: a LoadAndSave document does not write its
// empty tree over it. An explicit Save still may.
TEST_F(SettingsDocumentTest, NeverAutoSavesOverAFileThatFailedToLoad)
{
    const QString path = user("Damaged.xml");
    // The text breaks off inside a tag after a complete Gain entry; the whole load fails, and Gain
    // is not kept either.
    const QByteArray damaged = "<?xml version=\"1.0\"?>\n<root>\n\t<Gain class=\"double\" value=\"2.5\" />\n\t<Na";
    writeFile(path, damaged);
    {
        SettingsDocument doc(Storage::UserScope, "Damaged", Storage::LoadAndSave);
        EXPECT_FALSE(doc.Contains("Gain"));
        // Changing the tree does not lift the protection, so the block ends without a write and
        // the damaged bytes stay as they were.
        doc.Set("Gain", 1.0);
    }
    EXPECT_EQ(readFile(path), damaged);
    {
        SettingsDocument doc(Storage::UserScope, "Damaged", Storage::LoadAndSave);
        doc.Set("Gain", 1.0);
        EXPECT_TRUE(doc.Save());
    }
    EXPECT_EQ(SettingsDocument(path, Storage::LoadOnly).Get("Gain", 0.0), 1.0);

    // A file of no bytes holds nothing to keep: it is replaced.
    writeFile(path, "");
    {
        SettingsDocument doc(Storage::UserScope, "Damaged", Storage::LoadAndSave);
        doc.Set("Gain", 3.0);
    }
    EXPECT_EQ(SettingsDocument(path, Storage::LoadOnly).Get("Gain", 0.0), 3.0);

    // A later successful Load lifts the protection.
    writeFile(path, damaged);
    {
        // The constructor meets the damaged text. The file is then replaced from outside the
        // document, and the successful Load() lets the destruction save again.
        SettingsDocument doc(path, Storage::LoadAndSave);
        writeFile(path, "<root/>");
        EXPECT_TRUE(doc.Load());
        doc.Set("Gain", 4.0);
    }
    EXPECT_EQ(SettingsDocument(path, Storage::LoadOnly).Get("Gain", 0.0), 4.0);
}

// A write that fails half-way (here: the file-size limit standing in for a full
// disk) reports false and leaves the previous file whole.
TEST_F(SettingsDocumentTest, FailedWriteKeepsThePreviousFile)
{
    const QString path = file("full.xml");
    {
        SettingsDocument doc(path, Storage::LoadAndSave);
        doc.Set("Gain", 2.5);
    }
    const QByteArray good = readFile(path);
    SettingsDocument doc(path, Storage::NoSync);
    ASSERT_TRUE(doc.Load());
    // Each item takes more than 40 bytes in the file, so 200 of them go far beyond the limit of
    // 100 bytes.
    for (int i = 0; i < 200; ++i)
        doc.AppendCollectionItem("Item", i);

    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    // Only the soft limit is lowered, so an ordinary process may raise it again afterwards.
    small.rlim_cur = 100;
    // Going over the limit raises SIGXFSZ, which by default ends the process. When the signal is
    // ignored, the write returns an error instead, which the document can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = doc.Save();
    const bool savedAs = doc.SaveAs(path);
    // The limit applies to the whole process, including other files the test program writes, so it
    // and the signal handler are put back before the results are checked.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved);
    EXPECT_FALSE(savedAs);
    EXPECT_EQ(readFile(path), good);
    EXPECT_EQ(QDir(m_root).entryList(QDir::Files), QStringList({"full.xml"})) << "no temporary file is left";
    EXPECT_TRUE(doc.Save()) << "without the limit the same save succeeds";
    EXPECT_EQ(SettingsDocument(path, Storage::LoadOnly).Count("Item"), 200u);
}

TEST_F(SettingsDocumentTest, UnwritablePathsGiveFalse)
{
    SettingsDocument doc;
    doc.Set("A", 1);
    EXPECT_FALSE(doc.SaveAs(""));
    writeFile(file("plain"), "x");
    EXPECT_FALSE(doc.SaveAs(file("plain/sub/a.xml"))) << "the folder cannot be created below a file";
    QDir().mkpath(file("folder.xml"));
    EXPECT_FALSE(doc.SaveAs(file("folder.xml"))) << "a folder is not replaced";
    EXPECT_TRUE(QFileInfo(file("folder.xml")).isDir());

    // A folder where the file should be: the document cannot load it and keeps it.
    SettingsDocument blocked(file("folder.xml"), Storage::LoadAndSave);
    // An explicit Save() may replace a damaged file, but not a folder.
    EXPECT_FALSE(blocked.Save());
}

// A folder provider that fails leaves the folder scopes without files.
TEST_F(SettingsDocumentTest, FailingFolderProvider)
{
    Storage::SetScopeFolderProvider([](Storage::Scope) -> QString { throw RTE::Exception("no folders"); });
    EXPECT_EQ(SettingsDocument::FilePathFor(Storage::UserScope, "A"), "");
    // The provider's exception does not leave the constructor: the document works in memory, and
    // it is the saving that fails.
    SettingsDocument doc(Storage::UserScope, "A", Storage::LoadAndSave);
    doc.Set("A", 1);
    EXPECT_FALSE(doc.Save());
    EXPECT_FALSE(SettingsDocument::DocumentExists(Storage::UserScope, "A"));
}

// By default the folder scopes are the application folders, which need the Qt
// application object: without it no document has a file.
TEST(SettingsDocumentDefaults, FolderScopesAreTheApplicationFolders)
{
    // A plain TEST runs without the fixture, so the provider is cleared here to be sure of the
    // default folders.
    Storage::SetScopeFolderProvider({});
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    RTE::Locations::Testing::reset();
    // The path functions throw, while FilePathFor() gives an empty path and a document can still
    // be made and filled but not saved.
    EXPECT_THROW(Storage::GetUserScopePath(), RTE::VerificationFailed);
    EXPECT_THROW(Storage::GetAppScopePath(), RTE::VerificationFailed);
    EXPECT_EQ(SettingsDocument::FilePathFor(Storage::UserScope, "Viewer"), QString());
    EXPECT_EQ(SettingsDocument::FilePathFor(Storage::ReadOnlyScope, "Viewer"), QString());
    {
        SettingsDocument doc(Storage::UserScope, "Viewer", Storage::LoadAndSave);
        doc.Set("A", 1);
        EXPECT_FALSE(doc.Save());
    }
    EXPECT_FALSE(SettingsDocument::DocumentExists(Storage::UserScope, "Viewer"));
}

TEST_F(SettingsDocumentTest, Serializer)
{
    SettingsStringBasedDocument doc;
    doc.Set("A", 1);
    const QString path = file("side/settings.xml");
    // Saves through the serializer directly, which also creates the missing folder "side".
    EXPECT_TRUE(Storage::Private::SettingsSerializer(doc).SaveAs(path));
    EXPECT_EQ(SettingsDocument(path, Storage::LoadOnly).Get("A", 0), 1);
    const auto node = doc.CreateNode("Node");
    // A node inside the tree is not a document of its own: saving it is refused, and no file
    // appears.
    EXPECT_FALSE(Storage::Private::SettingsSerializer(*node).SaveAs(file("node.xml")));
    EXPECT_FALSE(QFileInfo::exists(file("node.xml")));
}
} // namespace
