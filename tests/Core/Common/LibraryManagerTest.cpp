// Plug-in libraries, loaded and unloaded at run time: the test plug-in library
// registers "Wex.TestPlugin" / "First" and "Second" when it loads.

#include "Core/Common/Exception.h"
#include "Core/Common/LibraryManager.h"
#include "Core/Common/PluginFactory.h"

#include "TestApplication.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <dlfcn.h>

namespace
{
using RTE::LibraryManager;
using RTE::PluginConfiguration;
using Plugins = std::vector<LibraryManager::PluginInfo>;

// The tests compare this path with the names the manager lists, so it must have exactly the form
// in which the manager records a library.
const QString pluginPath = QStringLiteral(WEX_TEST_PLUGIN);
// The order counts, as the vectors are compared element by element: "First" has to come before
// "Second".
const Plugins testPlugins{{"Wex.TestPlugin", "First"}, {"Wex.TestPlugin", "Second"}};

// Asks the factory and not the manager, so a test sees whether the library's registration took
// effect or was undone, whatever the manager has recorded.
std::vector<std::string> registeredTypes()
{
    return RTE::C_PluginFactory::GetInstance()->GetListOfPluginTypes("Wex.TestPlugin");
}

//! A copy of the test plug-in library at the path.
void copyPlugin(const QString& path)
{
    // QFile::copy() creates no folders, so the parent folder has to exist first. It does not
    // overwrite an existing file either, so each path can be used once.
    QDir().mkpath(QFileInfo(path).path());
    // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own
    // checks.
    ASSERT_TRUE(QFile::copy(pluginPath, path)) << path.toStdString();
}

class PluginLibraries : public testing::Test
{
protected:
    // The manager is one instance shared by the tests. Each test must find the library unloaded,
    // which TearDown() provides for the next one by unloading whatever was loaded, even after a
    // failed assertion.
    void SetUp() override { ASSERT_FALSE(manager->isLoaded(pluginPath)); }
    void TearDown() override
    {
        manager->unloadAllLibraries();
        EXPECT_TRUE(registeredTypes().empty());
    }

    LibraryManager* manager = LibraryManager::instance();
};

// An extension is removed whatever its case, but only at the very end: "Foo.DLL" gives "Foo",
// while "a.so.1" stays whole. ".dylib" is not among the extensions removed, and ".so" alone leaves
// an empty name.
TEST(PluginLibraryNames, ExtensionsAreRemoved)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Foo.DLL"), QStringLiteral("Foo")},   {QStringLiteral("x.lib"), QStringLiteral("x")},
        {QStringLiteral("libx.SO"), QStringLiteral("libx")},  {QStringLiteral(".so"), QString()},
        {QStringLiteral("lib"), QStringLiteral("lib")},       {QStringLiteral("x.dylib"), QStringLiteral("x.dylib")},
        {QStringLiteral("a.so.1"), QStringLiteral("a.so.1")}, {QString(), QString()},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(RTE::removeLibraryExtension(name), expected) << name.toStdString();
    EXPECT_EQ(RTE::pluginExtension(), QStringLiteral(".so"));
    EXPECT_EQ(RTE::dynamicLibraryExtension(), QStringLiteral(".lib"));
}

TEST_F(PluginLibraries, LoadRecordsAndUnloadRemovesThePlugins)
{
    // The results of loadPluginLibrary() used in these tests are 0 when new plug-ins were
    // registered, 1 when the library could not be loaded and 2 when it loaded without adding a
    // plug-in.
    ASSERT_EQ(manager->loadPluginLibrary(pluginPath), 0) << manager->getLastError().toStdString();
    EXPECT_TRUE(manager->getLastError().isEmpty());
    EXPECT_EQ(registeredTypes(), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(manager->getPluginsOfLibrary(pluginPath), testPlugins);
    EXPECT_EQ(manager->getLibraryNames(), std::vector<QString>{pluginPath});
    EXPECT_TRUE(manager->isLoaded(pluginPath));
    // getProcAddress() gives an untyped pointer, so the cast has to match the signature of the
    // function exported by the plug-in library.
    auto answer =
        reinterpret_cast<int (*)()>(manager->getLibraries().front().library->getProcAddress("wexTestPluginAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(manager->getLibraries().front().library->getProcAddress("noSuchSymbol"), nullptr);
    const auto plugin = RTE::C_PluginFactory::GetInstance()->CreatePluginObject("Wex.TestPlugin", "Second");
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->GetPluginType(), "Second");

    // Loaded before: no new plug-in.
    EXPECT_EQ(manager->loadPluginLibrary(pluginPath), 2);
    EXPECT_EQ(manager->getLastError(), QStringLiteral("Library loaded before and didn't register a new plugin."));
    EXPECT_EQ(manager->getNumberOfLibraries(), 1u);
    // Unlike the repeated loadPluginLibrary(), which left the count at 1, loadLibrary() does not
    // ask for new plug-ins and adds a second entry, with an empty plug-in list.
    EXPECT_TRUE(manager->loadLibrary(pluginPath));
    EXPECT_EQ(manager->getNumberOfLibraries(), 2u);
    EXPECT_TRUE(manager->getLibraries().back().plugins.empty());

    EXPECT_FALSE(manager->unloadLibrary(QStringLiteral("/never/loaded"), false));
    // Removes the entry that recorded the plug-ins. Their types leave the factory with it,
    // although the second entry still keeps the library loaded; only the next unload lets go of
    // the library itself.
    EXPECT_TRUE(manager->unloadLibrary(pluginPath, true));
    EXPECT_TRUE(registeredTypes().empty());
    EXPECT_EQ(manager->getNumberOfLibraries(), 1u);
    EXPECT_TRUE(manager->isLoaded(pluginPath));
    EXPECT_TRUE(manager->unloadLibrary(pluginPath, false));
    EXPECT_FALSE(manager->isLoaded(pluginPath));

    // Unloaded for good: loading it again runs its initialisers again.
    EXPECT_EQ(manager->loadPluginLibrary(pluginPath), 0);
    EXPECT_EQ(manager->getPluginsOfLibrary(pluginPath), testPlugins);
}

TEST_F(PluginLibraries, MissingLibraryGivesTheLoadersText)
{
    const QString missing = TestSupport::makeTempFolder() + QStringLiteral("/missing.so");
    EXPECT_EQ(manager->registerLibrary(missing, false), 1);
    // Makes the loader fail on the same path to get the text to expect, so no wording is fixed
    // here. dlerror() reports the latest failure and then clears it, so it has to be read right
    // after this call.
    ASSERT_EQ(::dlopen(QFile::encodeName(missing).constData(), RTLD_NOW), nullptr);
    const QString expected = QString::fromLocal8Bit(::dlerror());
    EXPECT_EQ(manager->getLastError(), expected);
    EXPECT_TRUE(manager->getLastError().contains(missing));
    EXPECT_FALSE(manager->loadLibrary(missing));
    EXPECT_EQ(manager->loadPluginLibrary(missing), 1);
    // None of the three failed attempts may leave an entry behind.
    EXPECT_EQ(manager->getNumberOfLibraries(), 0u);
}

// The name without ".so" finds the library; paths outside Latin-1 load too.
TEST_F(PluginLibraries, NamesAndPaths)
{
    // The two escaped characters do not exist in Latin-1. A conversion that lost them would
    // produce a path at which there is no file.
    const QString folder = TestSupport::makeTempFolder() + QStringLiteral("/plug-ins \u03a9\u2713");
    copyPlugin(folder + QStringLiteral("/libfoo.so"));
    ASSERT_TRUE(manager->loadLibrary(folder + QStringLiteral("/libfoo"))) << manager->getLastError().toStdString();
    // The entry is listed under the full file name, though it was loaded by the short one. The
    // lookups below use the short name and must still find it.
    EXPECT_EQ(manager->getLibraryNames(), std::vector<QString>{folder + QStringLiteral("/libfoo.so")});
    EXPECT_EQ(manager->getPluginsOfLibrary(folder + QStringLiteral("/libfoo")), testPlugins);
    EXPECT_TRUE(manager->isLoaded(folder + QStringLiteral("/libfoo")));
    // Case matters when a library is looked up by name, in contrast to the filter of a folder
    // scan.
    EXPECT_TRUE(manager->getPluginsOfLibrary(folder + QStringLiteral("/LIBFOO")).empty());
}

// An entry released by unload() stays listed, and unloading everything afterwards does
// not release its library a second time: a third holder keeps the library loaded.
TEST_F(PluginLibraries, UnloadThenUnloadAllReleasesOnce)
{
    ASSERT_EQ(manager->loadPluginLibrary(pluginPath), 0);
    ASSERT_TRUE(manager->loadLibrary(pluginPath));
    // The loader counts how often a library is opened and drops it after the last close. With two
    // entries and this holder the count is 3; if an entry were released twice, the holder's share
    // would be used up and isLoaded() below would be false.
    void* holder = ::dlopen(QFile::encodeName(pluginPath).constData(), RTLD_NOW);
    ASSERT_NE(holder, nullptr);

    manager->unload(manager->getLibraries().front());
    EXPECT_TRUE(registeredTypes().empty());
    EXPECT_EQ(manager->getNumberOfLibraries(), 2u);
    // The front entry is still the one released above, so this call must leave the count at 2.
    // unloadAllLibraries() then releases the other entry, which leaves only the holder.
    manager->unload(manager->getLibraries().front());
    manager->unloadAllLibraries();
    EXPECT_EQ(manager->getNumberOfLibraries(), 0u);
    EXPECT_TRUE(manager->isLoaded(pluginPath));
    ::dlclose(holder);
    EXPECT_FALSE(manager->isLoaded(pluginPath));
}

TEST_F(PluginLibraries, ScanFolder)
{
    const QString folder = TestSupport::makeTempFolder();
    copyPlugin(folder + QStringLiteral("/b.so"));
    copyPlugin(folder + QStringLiteral("/A.so"));
    copyPlugin(folder + QStringLiteral("/sub/c.so"));
    copyPlugin(folder + QStringLiteral("/more.so/d.so"));
    copyPlugin(folder + QStringLiteral("/.hidden.so"));
    QFile(folder + QStringLiteral("/readme.txt")).open(QIODevice::WriteOnly);

    // Found are A.so, b.so and the d.so inside the folder named more.so. Left out are c.so in the
    // plain subfolder, the hidden copy and the text file. All three count, although only the first
    // registered plug-ins.
    EXPECT_EQ(manager->scanFolderForLibraries(folder, false, true, QString()), 3);
    EXPECT_EQ(manager->getLibraryNames(),
              (std::vector<QString>{folder + QStringLiteral("/A.so"), folder + QStringLiteral("/b.so"),
                                    folder + QStringLiteral("/more.so/d.so")}));
    // The first copy registered the plug-ins; the others found them registered.
    EXPECT_EQ(manager->getPluginsOfLibrary(folder + QStringLiteral("/A.so")), testPlugins);
    EXPECT_TRUE(manager->getPluginsOfLibrary(folder + QStringLiteral("/b.so")).empty());
    // Empties the manager and the factory, so A.so can register its plug-ins anew and count in the
    // next scan.
    manager->unloadAllLibraries();

    // The filter matches ignoring case; a second scan finds nothing new.
    EXPECT_EQ(manager->scanFolderForLibraries(folder, true, true, QStringLiteral("a")), 1);
    EXPECT_EQ(manager->getLibraryNames(), std::vector<QString>{folder + QStringLiteral("/A.so")});
    // With true as the second argument, a library that registers nothing new is not counted. The
    // plug-ins are still registered from the scan before, so the result is 0.
    EXPECT_EQ(manager->scanFolderForLibraries(folder, true, true, QStringLiteral("a")), 0);
    EXPECT_EQ(manager->getLastError(), QStringLiteral("Library loaded before and didn't register a new plugin."));
}

//! Writes a configuration file and returns its path.
QString configuration(const QByteArray& text)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/plugins.xml");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The text may still be buffered here; the file's destructor writes it out and closes the file
    // before the caller reads the path.
    file.write(text);
    return path;
}

TEST(PluginConfigurationFile, Entries)
{
    const QString path = configuration(R"(<?xml version="1.0"?>
<plugin-config>
  <plugin name="Codec?" path="plugins" recursive="1"/>
  <plugin name="b" recursive="TRUE"/>
  <plugin name="c" recursive="yes"/>
  <plugin name="d" recursive="2"/>
  <plugin name="e"/>
  <plugin name="f" recursive="true"/>
  <plugin name="g" recursive="-1"/>
  <plugin name="h" recursive="99999999999"/>
  <plugin name="&#x3a9;" recursive="0"/>
  <group><plugin name="ignored"/></group>
</plugin-config>)");
    const PluginConfiguration config(path);
    // For recursive, the word "true" counts only in lower case, and a number counts when it is not
    // zero, so 2 and -1 give true. "yes", a missing attribute and 99999999999, which does not fit
    // in 32 bits, give false. The plug-in inside the group is absent because only direct children
    // of the root are read.
    const std::vector<PluginConfiguration::Plugin> expected{
        {QStringLiteral("Codec?"), QStringLiteral("plugins"), true},
        {QStringLiteral("b"), QString(), false},
        {QStringLiteral("c"), QString(), false},
        {QStringLiteral("d"), QString(), true},
        {QStringLiteral("e"), QString(), false},
        {QStringLiteral("f"), QString(), true},
        {QStringLiteral("g"), QString(), true},
        {QStringLiteral("h"), QString(), false},
        {QStringLiteral("\u03a9"), QString(), false},
    };
    EXPECT_EQ(config.plugins(), expected);
    // A different root element is no error; it just yields no entries.
    EXPECT_TRUE(PluginConfiguration(configuration("<other><plugin name=\"x\"/></other>")).plugins().empty());
    // The XML declaration is 21 characters long. readFile() returns the raw text, so the character
    // reference checked next is still in its escaped form, whereas plugins() has it decoded.
    EXPECT_EQ(config.readFile(path).left(21), QStringLiteral("<?xml version=\"1.0\"?>"));
    EXPECT_TRUE(config.readFile(path).contains(QStringLiteral("&#x3a9;")));
}

TEST(PluginConfigurationFile, Errors)
{
    // A missing name and an empty one are treated alike and give the same message. Its position is
    // -1, -1, meaning that no line or column is known.
    for (const QByteArray& element : {QByteArray("<plugin path=\"p\"/>"), QByteArray("<plugin name=\"\"/>")})
    {
        try
        {
            PluginConfiguration config(configuration("<plugin-config>" + element + "</plugin-config>"));
            ADD_FAILURE() << element.constData();
        }
        catch (const RTE::ParseError& e)
        {
            EXPECT_STREQ(e.what(), "Node with tag name 'plugin' has no attribute named 'name' in line -1, column -1");
        }
    }

    const QByteArray broken = "<plugin-config><plugin name=\"a\"></plugin-conf>";
    // Parses the same bytes directly to get the parser's own description, so the test does not
    // depend on the wording of the pugixml release in use.
    pugi::xml_document document;
    const QString description =
        QString::fromUtf8(document.load_buffer(broken.constData(), broken.size()).description());
    const QString brokenPath = configuration(broken);
    try
    {
        PluginConfiguration config(brokenPath);
        ADD_FAILURE() << "broken file read";
    }
    catch (const RTE::ParseError& e)
    {
        EXPECT_EQ(e.message(),
                  QStringLiteral("XML error in file %1: %2 in line -1, column -1").arg(brokenPath, description));
        EXPECT_EQ(e.line(), -1);
    }

    try
    {
        PluginConfiguration config(QStringLiteral("/x/p.xml"));
        ADD_FAILURE() << "missing file read";
    }
    catch (const RTE::FileIOError& e)
    {
        EXPECT_STREQ(e.what(), "The file with the given path '/x/p.xml' does not exists.");
    }
    // readFile() needs an object built from a valid file, because the constructor already throws
    // for a missing one. For the same missing path the two report different texts.
    const PluginConfiguration config(configuration("<plugin-config/>"));
    try
    {
        config.readFile(QStringLiteral("/x/p.xml"));
        ADD_FAILURE() << "missing file read";
    }
    catch (const RTE::FileIOError& e)
    {
        EXPECT_STREQ(e.what(), "Unable to open the file with the given path '/x/p.xml' to read the content.");
    }
}

// The test plug-in library lies below the folder of this program.
TEST(PluginConfigurationFile, LibrariesBelowTheApplicationFolder)
{
    // Kept in a variable so that it lives until the end of the test: applicationDirPath() needs an
    // existing application object.
    const auto app = TestSupport::makeTestApplication();
    const PluginConfiguration config(configuration("<plugin-config/>"));
    // Cuts only the last suffix, so a file libx.so would give libx.
    const QString name = QFileInfo(pluginPath).completeBaseName();
    // The path of an entry is taken relative to the application's folder, so the library's folder
    // is expressed that way.
    const QString relative =
        QDir(QCoreApplication::applicationDirPath()).relativeFilePath(QFileInfo(pluginPath).path());
    const std::vector<QString> expected{QFileInfo(pluginPath).absoluteFilePath()};
    EXPECT_EQ(config.librariesFor({name, relative, false}), expected);
    // With an empty path the search starts in the application's folder, and the recursive flag
    // lets the wildcard match further down. Exactly one match is expected, so no second file below
    // that folder may fit the pattern.
    EXPECT_EQ(config.librariesFor({QStringLiteral("*test_plug*"), QString(), true}), expected);
    // Without recursion only the application's folder itself is searched, and the library does not
    // lie directly in it.
    EXPECT_TRUE(config.librariesFor({name, QString(), false}).empty());
    // A folder that does not exist gives an empty list and no exception.
    EXPECT_TRUE(config.librariesFor({name, QStringLiteral("no/such/folder"), true}).empty());
}
} // namespace
