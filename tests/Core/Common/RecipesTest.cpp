/*
 * Exercises the recipe collection on real files in a temporary folder, from saving and activating
 * to archiving, copying and removing. The collection keeps its list in memory and in "toc.xml",
 * and a saved recipe has a folder with a "meta.xml" copy of its record and subfolders for
 * contexts. Tests therefore compare the live object, the files and a second object built on the
 * same folder. Recording contexts in the global registry show the calls made, and a second list
 * gathers signals; tests empty both between steps so that an expectation covers just the latest
 * one.
 */
#include "Core/Common/Exception.h"
#include "Core/Common/FileTestHelpers.h"
#include "Core/Common/OperatingSystem/Locations.h"
#include "Core/Common/RecipeTestContext.h"
#include "Core/Common/Recipes.h"
#include "Core/Common/TestApplication.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using FileTest::readFile;
using FileTest::tree;
using FileTest::writeFile;
using RecipeTest::Journal;
using RecipeTest::RecordingContext;
using RTE::Recipe;
using RTE::Recipes;
using TestSupport::thrownMessage;

namespace
{
// Fixed identifiers, since they appear in folder names and in files that are compared byte for
// byte.
const QUuid Id1(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
const QUuid Id2(QStringLiteral("{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}"));
const QUuid Id3(QStringLiteral("{33333333-3333-3333-3333-333333333333}"));

// Leaves comment, archive state and successor at their defaults. With an empty folder name the
// recipe is stored in a folder named after its identifier, braces included, while the name in the
// record stays empty.
Recipe makeRecipe(const QUuid& id, const QString& label, const QString& folderName = QString())
{
    Recipe recipe;
    recipe.m_id = id;
    recipe.m_label = label;
    recipe.m_folderName = folderName;
    return recipe;
}

// Builds the expected entries of one record in the exact order and layout of the files. The
// archive state, time and successor are fixed to those of a recipe that was never archived. Texts
// go in as they are, so the caller must pass them already escaped for XML.
QByteArray recipeEntries(const QByteArray& indent, const QByteArray& id, const QByteArray& label,
                         const QByteArray& comment, const QByteArray& folder)
{
    return indent + "<Id class=\"string\" value=\"" + id + "\" />\n" + indent + "<Label class=\"string\" value=\"" +
           label + "\" />\n" + indent + "<Comment class=\"string\" value=\"" + comment + "\" />\n" + indent +
           "<Archived class=\"bool\" value=\"false\" />\n" + indent +
           "<ArchivedTime class=\"datetime\" version=\"1\">\n" + indent +
           "\t<msSinceEpoch class=\"uint64\" value=\"0\" />\n" + indent + "</ArchivedTime>\n" + indent +
           "<Successor class=\"uuid\" version=\"1\">\n" + indent +
           "\t<value class=\"string\" value=\"{00000000-0000-0000-0000-000000000000}\" />\n" + indent +
           "</Successor>\n" + indent + "<FolderName class=\"string\" value=\"" + folder + "\" />\n";
}

std::string fileText(const QString& path)
{
    return readFile(path).toStdString();
}

//! A table of contents written by hand: one record per (identifier text, folder name);
//! an empty identifier text leaves "Id" out.
QByteArray handWrittenToc(const std::vector<std::pair<QString, QString>>& records)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n";
    int index = 0;
    for (const auto& [id, folder] : records)
    {
        // Counts up from 0 for records with and without an identifier alike, so a record's index
        // is its place in the argument.
        xml += "\t<Recipes index=\"" + QByteArray::number(index++) + "\">\n";
        if (!id.isEmpty())
            xml += "\t\t<Id class=\"string\" value=\"" + id.toUtf8() + "\" />\n";
        // Escaped because a folder name may hold characters that have a meaning in XML. Label,
        // comment and the other entries are left out, so a reader has to fall back to defaults for
        // them.
        xml += "\t\t<FolderName class=\"string\" value=\"" + folder.toHtmlEscaped().toUtf8() + "\" />\n";
        xml += "\t</Recipes>\n";
    }
    return xml + "</root>\n";
}

// The recipe folder lies one level below the temporary root, which leaves room beside it for files
// that no operation on recipes may touch.
class RecipesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = TestSupport::makeTempFolder();
        m_folder = m_root + QStringLiteral("/recipes");
        QDir().mkpath(m_folder);
        // Ends with a slash so that journal lines start with the name of the recipe's own folder,
        // as in "Mine/Cam".
        m_journal.base = m_folder + QLatin1Char('/');
    }
    // The registry is global and its contexts refer to m_journal. They must go while the fixture
    // still exists, because their destructors write to that journal, and a context left behind
    // would also take part in the next test.
    void TearDown() override { RTE::recipeContextRegistry().clear(); }

    RecordingContext* addContext(const QString& name, int priority = 0)
    {
        return RecipeTest::registerContext(RTE::recipeContextRegistry(), name, m_journal, priority);
    }
    QString path(const QString& relative) const { return m_folder + QLatin1Char('/') + relative; }
    //! The journal since the last call.
    std::vector<std::string> takeJournal()
    {
        std::vector<std::string> calls;
        // Swapping with an empty list hands over the calls and resets the journal in one step, so
        // the next expectation starts from nothing.
        calls.swap(m_journal.calls);
        return calls;
    }
    //! Records the four signals in order of emission.
    void watch(Recipes& recipes)
    {
        // Makes a slot that writes its signal's name and arguments as one text, such as
        // "prepareProgess(4,1,A)". The name is captured by value because the slot runs long after
        // the factory has returned.
        const auto progress = [this](const char* name) {
            return [this, name](unsigned int count, unsigned int current, const QString& context) {
                m_signals.push_back(std::string(name) + "(" + std::to_string(count) + "," + std::to_string(current) +
                                    "," + context.toStdString() + ")");
            };
        };
        const auto warning = [this](const char* name) {
            return [this, name](const QString& context, const QString& text) {
                m_signals.push_back(std::string(name) + "(" + context.toStdString() + "," + text.toStdString() + ")");
            };
        };
        QObject::connect(&recipes, &Recipes::activationProgess, &m_receiver, progress("activationProgess"));
        QObject::connect(&recipes, &Recipes::activationWarning, &m_receiver, warning("activationWarning"));
        QObject::connect(&recipes, &Recipes::prepareProgess, &m_receiver, progress("prepareProgess"));
        QObject::connect(&recipes, &Recipes::prepareWarning, &m_receiver, warning("prepareWarning"));
    }
    std::vector<std::string> takeSignals()
    {
        std::vector<std::string> events;
        events.swap(m_signals);
        return events;
    }

    QString m_root;
    QString m_folder;
    Journal m_journal;
    // Context object of the connections made in watch: they end with it, so no slot is called for
    // a fixture that is gone.
    QObject m_receiver;
    std::vector<std::string> m_signals;
};

// The records of two recipes in "toc.xml" and "meta.xml", byte for byte, and back.
TEST_F(RecipesTest, TableOfContentsAndRecordFiles)
{
    Recipes recipes(m_folder);
    EXPECT_TRUE(recipes.allRecipes(Recipes::All).empty());
    EXPECT_FALSE(QFileInfo::exists(path("toc.xml"))) << "nothing is written before the first change";

    Recipe first = makeRecipe(Id1, QStringLiteral("First"));
    // Holds characters that need escaping: "&" and "<" become "&amp;" and "&lt;" in the file,
    // while ">" is written as it is.
    first.m_comment = QStringLiteral("PIV & <PTV>");
    EXPECT_TRUE(recipes.save(first, {}).isEmpty());
    recipes.save(makeRecipe(Id2, QStringLiteral("Second"), QStringLiteral("Second run")), {});

    const QByteArray firstEntries =
        recipeEntries("\t\t", "{11111111-2222-3333-4444-555555555555}", "First", "PIV &amp; &lt;PTV>", "");
    const QByteArray secondEntries =
        recipeEntries("\t\t", "{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}", "Second", "", "Second run");
    EXPECT_EQ(fileText(path("toc.xml")),
              (QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n\t<Recipes index=\"0\">\n") +
               firstEntries + "\t</Recipes>\n\t<Recipes index=\"1\">\n" + secondEntries + "\t</Recipes>\n</root>\n")
                  .toStdString());
    // "meta.xml" holds the same entries as the table, but in a single "Recipe" element without an
    // index.
    EXPECT_EQ(fileText(path("Second run/meta.xml")),
              (QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n\t<Recipe>\n") + secondEntries +
               "\t</Recipe>\n</root>\n")
                  .toStdString());
    // The first recipe has no folder name, so its record copy lies in the folder named after its
    // identifier.
    EXPECT_EQ(fileText(path("{11111111-2222-3333-4444-555555555555}/meta.xml")),
              (QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n\t<Recipe>\n") + firstEntries +
               "\t</Recipe>\n</root>\n")
                  .toStdString());

    // A second object on the same folder knows just what the files say, which proves that the
    // records were written and not merely held in memory.
    const Recipes reloaded(m_folder);
    EXPECT_EQ(reloaded.allRecipes(Recipes::All), (std::vector<QUuid>{Id1, Id2}));
    const Recipe back = reloaded.recipe(Id1, Recipes::Active);
    EXPECT_EQ(back.m_label, first.m_label);
    EXPECT_EQ(back.m_comment, first.m_comment);
    EXPECT_FALSE(back.m_archived);
    EXPECT_TRUE(back.m_successor.isNull());
    EXPECT_EQ(back.m_archivedTime.toMSecsSinceEpoch(), 0) << "a time never set reads back as the epoch";
    EXPECT_EQ(reloaded.recipe(Id2, Recipes::All).m_folderName, QStringLiteral("Second run"));

    // Removing rewrites the whole collection; content beside it survives.
    QByteArray withForeign = readFile(path("toc.xml"));
    withForeign.replace("</root>", "\t<Owner class=\"string\" value=\"host\" />\n</root>");
    writeFile(path("toc.xml"), withForeign);
    // A new object is needed because the added entry is in the file alone. After the removal that
    // entry stands before the recipes, and the second recipe moves from index 1 to index 0.
    Recipes(m_folder).remove(Id1);
    EXPECT_EQ(fileText(path("toc.xml")),
              (QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n"
                          "\t<Owner class=\"string\" value=\"host\" />\n\t<Recipes index=\"0\">\n") +
               secondEntries + "\t</Recipes>\n</root>\n")
                  .toStdString());
    EXPECT_FALSE(QFileInfo::exists(path("{11111111-2222-3333-4444-555555555555}")));
}

TEST_F(RecipesTest, DamagedTablesReadAsFarAsTheyGo)
{
    // Four damaged records: one without identifier, one whose identifier is no valid text, and two
    // that share an identifier.
    writeFile(path("toc.xml"), handWrittenToc({{QString(), QStringLiteral("a")},
                                               {QStringLiteral("not an identifier"), QStringLiteral("b")},
                                               {Id1.toString(), QStringLiteral("c")},
                                               {Id1.toString(), QStringLiteral("d")}}));
    Recipes recipes(m_folder);
    // A missing and an unreadable identifier both read as the null identifier. No record is
    // dropped or merged, so positions still match the file.
    EXPECT_EQ(recipes.allRecipes(Recipes::All), (std::vector<QUuid>{QUuid(), QUuid(), Id1, Id1}));
    EXPECT_EQ(recipes.findRecipe(Id1, Recipes::All), 2) << "lookups find the first of equal identifiers";
    EXPECT_EQ(recipes.recipe(Id1, Recipes::Active).m_folderName, QStringLiteral("c"));
    // A lookup whose filter matches nothing returns a default recipe with a null identifier
    // instead of throwing.
    EXPECT_EQ(recipes.recipe(Id1, Recipes::Archived).m_id, QUuid());
    EXPECT_EQ(recipes.recipe(Id1, Recipes::All).m_label, QString());

    // A table that does not parse reads as empty, and the next write replaces it.
    writeFile(path("toc.xml"), "<root><Recipes index=\"0\">");
    // Drops the list read before, so an unreadable table does not leave old records standing.
    recipes.reload();
    EXPECT_TRUE(recipes.allRecipes(Recipes::All).empty());
    recipes.save(makeRecipe(Id2, QStringLiteral("New")), {});
    EXPECT_EQ(Recipes(m_folder).allRecipes(Recipes::All), std::vector<QUuid>{Id2});
}

// A table of contents whose folder names point at the recipe folder itself, its parent,
// places outside and a link to outside: no operation deletes or moves anything there.
TEST_F(RecipesTest, HostileTableNeverReachesOutsideTheRecipeFolder)
{
    addContext(QStringLiteral("Cam"));
    Recipes recipes(m_folder);
    const QUuid good = QUuid::createUuid();
    // Saved in the ordinary way first, so that a complete recipe with a context folder exists and
    // can be checked for damage at the end.
    recipes.save(makeRecipe(good, QStringLiteral("Good"), QStringLiteral("good")), {});
    writeFile(m_root + QStringLiteral("/victim/keep.txt"), "keep");
    writeFile(m_root + QStringLiteral("/linked/keep.txt"), "keep");
    ASSERT_TRUE(QFile::link(m_root + QStringLiteral("/linked"), path("link")));

    // Different spellings of the same aim: "a/../.." climbs through a folder and ends at the
    // parent, "good/.." ends at the recipe folder itself, and the others use an absolute path, a
    // backslash or plain dots.
    const std::vector<std::pair<QString, QString>> hostile = {
        {QUuid::createUuid().toString(), QStringLiteral("..")},
        {QUuid::createUuid().toString(), QStringLiteral(".")},
        {QUuid::createUuid().toString(), QStringLiteral("../victim")},
        {QUuid::createUuid().toString(), QStringLiteral("a/../..")},
        {QUuid::createUuid().toString(), m_root + QStringLiteral("/victim")},
        {QUuid::createUuid().toString(), QStringLiteral("..\\victim")},
        {QUuid::createUuid().toString(), QStringLiteral("good/..")},
    };
    std::vector<std::pair<QString, QString>> table = hostile;
    table.emplace_back(QString(), QString());                    // no identifier
    table.emplace_back(good.toString(), QStringLiteral("good")); // the real one
    const QUuid linkId = QUuid::createUuid();
    table.emplace_back(linkId.toString(), QStringLiteral("link"));
    const QUuid sharing = QUuid::createUuid();
    table.emplace_back(sharing.toString(), QStringLiteral("good")); // a second record of the same folder
    writeFile(path("toc.xml"), handWrittenToc(table));
    recipes.reload();
    // Taken after the set-up is complete, so a later difference can come just from the operations
    // under test.
    const QStringList before = tree(m_root);
    // Drops the calls of the set-up save; the journal must still be empty after all refusals.
    takeJournal();

    for (const auto& [idText, folder] : hostile)
    {
        SCOPED_TRACE(folder.toStdString());
        const QUuid id(idText);
        // The record can be read although its folder name is unacceptable. The refusal comes with
        // the operation, not with loading the table.
        Recipe changed = recipes.recipe(id, Recipes::Active);
        changed.m_label = QStringLiteral("changed");
        EXPECT_THROW(recipes.update(changed), RTE::Exception);
        EXPECT_THROW(recipes.save(changed, {}), RTE::Exception);
        EXPECT_THROW(recipes.rename(QStringLiteral("renamed"), id), RTE::Exception);
        // Here the source is at fault: the request itself has a null identifier and an empty
        // folder name, which copy otherwise accepts.
        EXPECT_THROW(recipes.copy(makeRecipe(QUuid(), QStringLiteral("copy")), id), RTE::Exception);
        EXPECT_THROW(recipes.moveToArchive(id, QUuid()), RTE::Exception);
        EXPECT_THROW(recipes.activate(id, false, {}), RTE::Exception);
        EXPECT_THROW(recipes.contextSummary(id, {}), RTE::Exception);
        // The good recipe refuses every hostile name as its new folder.
        Recipe moved = recipes.recipe(good, Recipes::Active);
        moved.m_folderName = folder;
        EXPECT_THROW(recipes.update(moved), RTE::Exception);
        EXPECT_THROW(recipes.save(moved, {}), RTE::Exception);
        EXPECT_THROW(recipes.rename(folder, good), RTE::Exception);
        EXPECT_THROW(recipes.copy(moved, good), RTE::Exception);
        EXPECT_THROW(recipes.save(makeRecipe(QUuid::createUuid(), QStringLiteral("new"), folder), {}), RTE::Exception);
    }
    // The table does hold a record with a null identifier, yet rename refuses it as invalid before
    // any lookup could match it.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { recipes.rename(QStringLiteral("x"), QUuid()); }),
              QStringLiteral("Bad Recipes::rename(): Invalid recipe"));
    // A null character inside a folder name is refused as well, since file system calls would take
    // it as the end of the name.
    EXPECT_THROW(
        recipes.save(makeRecipe(QUuid::createUuid(), QStringLiteral("nul"), QStringLiteral("a") + QChar(0)), {}),
        RTE::Exception);
    EXPECT_THROW(recipes.rename(QString(), good), RTE::Exception);
    EXPECT_TRUE(takeJournal().empty()) << "no context was asked to write";
    EXPECT_EQ(tree(m_root), before) << "refused operations touch nothing";

    // Unlike the operations above, remove does not throw for these records. It takes them off the
    // list and leaves the places they point at alone, so a damaged table can still be tidied up.
    for (const auto& [idText, folder] : hostile)
        recipes.remove(QUuid(idText));
    recipes.remove(QUuid());
    // The folder "good" is also listed for the good recipe, so just this record goes and the
    // folder stays.
    recipes.remove(sharing);
    // The record's folder is a link inside the recipe folder. The link is deleted, but it is not
    // followed, and "linked/keep.txt" survives.
    recipes.remove(linkId);

    EXPECT_EQ(recipes.allRecipes(Recipes::All), std::vector<QUuid>{good});
    EXPECT_EQ(Recipes(m_folder).allRecipes(Recipes::All), std::vector<QUuid>{good});
    EXPECT_EQ(tree(m_root), (QStringList{"linked/", "linked/keep.txt", "recipes/", "recipes/good/", "recipes/good/Cam/",
                                         "recipes/good/Cam/data.txt", "recipes/good/meta.xml", "recipes/toc.xml",
                                         "victim/", "victim/keep.txt"}))
        << "only the link itself is gone";
}

TEST_F(RecipesTest, FailedWritesThrowAndKeepListAndFolders)
{
    addContext(QStringLiteral("Cam"));
    Recipes recipes(m_folder);
    recipes.save(makeRecipe(Id1, QStringLiteral("One"), QStringLiteral("A")), {});
    recipes.save(makeRecipe(Id2, QStringLiteral("Two")), {});
    const QByteArray toc = readFile(path("toc.xml"));

    // "meta.xml" cannot be written: nothing is listed, "toc.xml" stays.
    QDir().mkpath(path("C/meta.xml"));
    // A folder named "meta.xml" stands where the file should go, so writing the record fails. The
    // table is written after the record and is therefore not reached.
    EXPECT_THROW(recipes.save(makeRecipe(Id3, QStringLiteral("Three"), QStringLiteral("C")), {}), RTE::Exception);
    EXPECT_FALSE(recipes.hasRecipe(Id3, Recipes::All));
    EXPECT_EQ(readFile(path("toc.xml")), toc);

    // "toc.xml" cannot be written: every change is refused and the list stays.
    QFile::remove(path("toc.xml"));
    // The same trick for the table. The collection goes on working from its list in memory, so the
    // calls below still find both recipes and fail just at the write.
    QDir().mkpath(path("toc.xml"));
    // A move from "A" to "B" has to write the new folder before the table. As the table fails, the
    // list must keep pointing at "A", and "A" must still have its content.
    EXPECT_THROW(recipes.save(makeRecipe(Id1, QStringLiteral("One moved"), QStringLiteral("B")), {}), RTE::Exception);
    EXPECT_EQ(recipes.recipe(Id1, Recipes::Active).m_folderName, QStringLiteral("A"));
    EXPECT_TRUE(QFileInfo::exists(path("A/Cam/data.txt"))) << "the former folder goes only after both writes";
    Recipe renamed = recipes.recipe(Id2, Recipes::Active);
    renamed.m_label = QStringLiteral("Changed");
    EXPECT_THROW(recipes.update(renamed), RTE::Exception);
    // The changed record must not stay in memory when it could not be stored, or the list and the
    // files would disagree.
    EXPECT_EQ(recipes.recipe(Id2, Recipes::Active).m_label, QStringLiteral("Two"));
    // Removing writes the shortened table before it deletes the folder. The other order would lose
    // the content of a recipe that is still listed.
    EXPECT_THROW(recipes.remove(Id1), RTE::Exception);
    EXPECT_TRUE(recipes.hasRecipe(Id1, Recipes::Active));
    EXPECT_TRUE(QFileInfo::exists(path("A/meta.xml")));
    // Renaming moves the folder first and then writes the table, so a failure has to undo the
    // move.
    EXPECT_THROW(recipes.rename(QStringLiteral("D"), Id1), RTE::Exception);
    EXPECT_TRUE(QFileInfo(path("A")).isDir()) << "the folder is renamed back";
    EXPECT_FALSE(QFileInfo::exists(path("D")));
    EXPECT_THROW(recipes.moveToArchive(Id2, QUuid()), RTE::Exception);
    EXPECT_TRUE(recipes.hasRecipe(Id2, Recipes::Active));
}

TEST_F(RecipesTest, SavingWritesContextsRecordAndList)
{
    RecordingContext* cam = addContext(QStringLiteral("Cam"));
    addContext(QStringLiteral("Laser"));
    cam->saveMessages = {QStringLiteral("m1"), QStringLiteral("m2")};
    Recipes recipes(m_folder);
    const QString idFolder = Id1.toString();

    // Entries are looked up by context name without regard to case, so "LASER" reaches "Laser".
    // "Cam" has no entry and gets one with an empty name and number -1, seen as "#-1" in the
    // journal. The returned list is what the contexts' save calls reported.
    const QList<QString> messages =
        recipes.save(makeRecipe(Id1, QStringLiteral("One")), {{QStringLiteral("LASER"), {QStringLiteral("beam"), 4}}});
    EXPECT_EQ(messages, (QList<QString>{QStringLiteral("m1"), QStringLiteral("m2")}));
    EXPECT_EQ(takeJournal(), (std::vector<std::string>{"Cam:save " + idFolder.toStdString() + "/Cam #-1",
                                                       "Laser:save " + idFolder.toStdString() + "/Laser beam#4"}));
    EXPECT_EQ(readFile(path(idFolder + "/Laser/data.txt")), "beam");

    // Saved again, the same folder is written and the record replaced in place.
    recipes.save(makeRecipe(Id2, QStringLiteral("Two"), QStringLiteral("Mine")), {});
    recipes.save(makeRecipe(Id1, QStringLiteral("One again")), {});
    // Id1 was saved last and still comes first: saving under the same folder keeps the record's
    // position.
    EXPECT_EQ(recipes.allRecipes(Recipes::All), (std::vector<QUuid>{Id1, Id2}));
    EXPECT_EQ(Recipes(m_folder).recipe(Id1, Recipes::Active).m_label, QStringLiteral("One again"));

    // Saved under its own folder name, the folder with the new contexts stays.
    recipes.save(makeRecipe(Id2, QStringLiteral("Two again"), QStringLiteral("Mine")),
                 {{QStringLiteral("cam"), {QStringLiteral("second"), 1}}});
    EXPECT_EQ(readFile(path("Mine/Cam/data.txt")), "second");
    EXPECT_TRUE(QFileInfo::exists(path("Mine/meta.xml")));
    EXPECT_EQ(recipes.allRecipes(Recipes::All), (std::vector<QUuid>{Id1, Id2}));

    // Under a new folder name the contexts move there, the former folder goes and the
    // record moves to the end.
    recipes.save(makeRecipe(Id1, QStringLiteral("One moved"), QStringLiteral("Moved")), {});
    EXPECT_TRUE(QFileInfo::exists(path("Moved/Cam/data.txt")));
    EXPECT_FALSE(QFileInfo::exists(path(idFolder)));
    // Id1 stood before Id2. Its record was taken out and appended, and the reloaded table shows
    // the new order.
    EXPECT_EQ(Recipes(m_folder).allRecipes(Recipes::All), (std::vector<QUuid>{Id2, Id1}));
    takeJournal();

    // The folder of another listed recipe is refused before any context writes.
    EXPECT_EQ(thrownMessage<RTE::Exception>(
                  [&] { recipes.save(makeRecipe(Id3, QStringLiteral("Three"), QStringLiteral("mine")), {}); }),
              QStringLiteral("Bad Recipes::save(): Folder 'mine' belongs to another recipe"));
    // "mine" was refused above although the folder is called "Mine", so ownership is compared
    // without regard to case. A recipe that is already listed may not take over another's folder
    // either.
    EXPECT_THROW(recipes.save(makeRecipe(Id1, QStringLiteral("One"), QStringLiteral("Mine")), {}), RTE::Exception);
    EXPECT_TRUE(takeJournal().empty());
    EXPECT_EQ(readFile(path("Mine/Cam/data.txt")), "second");

    // A context folder that cannot be made stops the save before the record.
    const QByteArray toc = readFile(path("toc.xml"));
    // A plain file with the context's name blocks the folder that the context needs.
    writeFile(path("Blocked/Laser"), "a file");
    // The message carries the context's display name, "Display Laser", while the path ends in its
    // registered name.
    EXPECT_EQ(thrownMessage<RTE::Exception>(
                  [&] { recipes.save(makeRecipe(Id3, QStringLiteral("Three"), QStringLiteral("Blocked")), {}); }),
              QStringLiteral("Can't create directory '%1' for context 'Display Laser'").arg(path("Blocked/Laser")));
    EXPECT_EQ(readFile(path("toc.xml")), toc);
    EXPECT_FALSE(recipes.hasRecipe(Id3, Recipes::All));
}

TEST_F(RecipesTest, ChecksTakeTheLargestAnswerAndStopAtTwo)
{
    Recipes recipes(m_folder);
    QList<QString> messages;
    // Without any context there is nobody to object, and the answer is 0.
    EXPECT_EQ(recipes.checkSaveOk(makeRecipe(Id1, QStringLiteral("One")), {}, &messages), 0);

    // The answers are 1, 2 and 1. A raises the result to 1 and B to 2, where the round ends, so C
    // is missing from the journal and from the messages.
    addContext(QStringLiteral("A"))->answer = 1;
    addContext(QStringLiteral("B"))->answer = 2;
    addContext(QStringLiteral("C"))->answer = 1;
    EXPECT_EQ(recipes.checkSaveOk(makeRecipe(Id1, QStringLiteral("One")),
                                  {{QStringLiteral("b"), {QStringLiteral("e"), 7}}}, &messages),
              2);
    EXPECT_EQ(takeJournal(), (std::vector<std::string>{"A:checkSaveOk #-1", "B:checkSaveOk e#7"}));
    EXPECT_EQ(messages, (QList<QString>{QStringLiteral("A may save"), QStringLiteral("B may save")}));

    recipes.save(makeRecipe(Id1, QStringLiteral("One")), {});
    takeJournal();
    messages.clear();
    const std::string dir = Id1.toString().toStdString();
    // An empty list of names stands for all contexts. A context is given the subfolder of the
    // recipe that bears its registered name.
    EXPECT_EQ(recipes.checkActivateOk(Id1, true, {}, &messages), 2);
    EXPECT_EQ(takeJournal(), (std::vector<std::string>{"A:checkActivateOk " + dir + "/A true",
                                                       "B:checkActivateOk " + dir + "/B true"}));
    // Naming "c" limits the check to C, so the result is C's own 1 and the 2 of B plays no part.
    EXPECT_EQ(recipes.checkActivateOk(Id1, false, {QStringLiteral("c")}, &messages), 1);
    EXPECT_EQ(takeJournal(), std::vector<std::string>{"C:checkActivateOk " + dir + "/C false"});
}

TEST_F(RecipesTest, PreparationAndActivationSignalInOrder)
{
    // The priorities 1, 5 and 1 make the order of activation differ from that of registration, and
    // the equal values of A and C show how a tie is settled.
    RecordingContext* a = addContext(QStringLiteral("A"), 1);
    RecordingContext* b = addContext(QStringLiteral("B"), 5);
    RecordingContext* c = addContext(QStringLiteral("C"), 1);
    b->warnings = {QStringLiteral("w1"), QStringLiteral("w2")};
    c->warnings = {QStringLiteral("w3")};
    Recipes recipes(m_folder);
    watch(recipes);
    recipes.save(makeRecipe(Id1, QStringLiteral("One")), {});
    // Registered after the save: stored nothing in the recipe.
    addContext(QStringLiteral("D"), 9);
    takeJournal();
    const std::string dir = Id1.toString().toStdString();

    // Saving ignores priorities: all four contexts are prepared in order of registration, D
    // included. Progress gives the total, then a position counted from 1, and a context's warnings
    // follow its own progress signal.
    recipes.prepareSave(makeRecipe(Id1, QStringLiteral("One")), {});
    EXPECT_EQ(takeSignals(),
              (std::vector<std::string>{"prepareProgess(4,1,A)", "prepareProgess(4,2,B)", "prepareWarning(B,w1)",
                                        "prepareWarning(B,w2)", "prepareProgess(4,3,C)", "prepareWarning(C,w3)",
                                        "prepareProgess(4,4,D)"}));
    takeJournal();

    // Highest priority first, equal priorities in order of registration.
    recipes.activate(Id1, true, {});
    EXPECT_EQ(takeJournal(), (std::vector<std::string>{"B:activate " + dir + "/B true", "A:activate " + dir + "/A true",
                                                       "C:activate " + dir + "/C true"}));
    // The total is 3, not 4: D has the highest priority but no folder in this recipe, so it is
    // left out before counting.
    EXPECT_EQ(takeSignals(), (std::vector<std::string>{"activationProgess(3,1,B)", "activationWarning(B,w1)",
                                                       "activationWarning(B,w2)", "activationProgess(3,2,A)",
                                                       "activationProgess(3,3,C)", "activationWarning(C,w3)"}));

    // The order of the names passed in has no effect: C is named first, yet A is prepared first.
    recipes.prepareActivate(Id1, false, {QStringLiteral("C"), QStringLiteral("a")});
    EXPECT_EQ(takeJournal(), (std::vector<std::string>{"A:prepareActivate false", "C:prepareActivate false"}));
    // Progress signals carry the display name here, as in "Display A", whereas warnings carry the
    // registered name.
    EXPECT_EQ(takeSignals(), (std::vector<std::string>{"prepareProgess(2,1,Display A)", "prepareProgess(2,2,Display C)",
                                                       "prepareWarning(C,w3)"}));

    // Set on A, which is not among the requested names, so a call to it by mistake would show up
    // as a signal.
    a->warnings = {QStringLiteral("late")};
    recipes.activate(Id1, false, {QStringLiteral("D")});
    EXPECT_TRUE(takeJournal().empty()) << "a context without folder in the recipe is not asked";
    EXPECT_TRUE(takeSignals().empty());

    // Summaries are asked of D as well, although it has no folder in the recipe. They come in
    // order of registration, each followed by a line break.
    EXPECT_EQ(recipes.contextSummary(Id1, {}),
              QStringLiteral("summary of A\nsummary of B\nsummary of C\nsummary of D\n"));
    EXPECT_EQ(takeJournal().back(), "D:summary " + dir + "/D");
    EXPECT_EQ(recipes.contextSummary(Id1, {QStringLiteral("b")}), QStringLiteral("summary of B\n"));
    // A name that no context bears selects nothing and gives an empty text, not an exception.
    EXPECT_EQ(recipes.contextSummary(Id1, {QStringLiteral("none")}), QString());
}

TEST_F(RecipesTest, OperationsRefuseNullUnknownAndArchivedRecipes)
{
    Recipes recipes(m_folder);
    recipes.save(makeRecipe(Id1, QStringLiteral("One")), {});
    // Never saved: the archived flag of the recipe passed in is enough for a refusal, with no need
    // for it to be listed.
    Recipe archived = makeRecipe(Id2, QStringLiteral("Two"));
    archived.m_archived = true;
    const Recipe null = makeRecipe(QUuid(), QStringLiteral("none"));
    // The four operations that would change an archived recipe share this text, so it names
    // checkSaveOk whichever of them was called.
    const QString archivedText = QStringLiteral("Bad Recipes::checkSaveOk(): Recipe is archived and can't be changed");

    struct Case
    {
        const char* label;
        std::function<void()> call;
        QString message;
    };
    // The lambdas capture by reference, so the collection and the sample recipes must live as long
    // as the table. "archive successor unknown" uses the listed Id1 as its recipe, because
    // otherwise the missing recipe would be reported first.
    const std::vector<Case> cases = {
        {"checkSaveOk null", [&] { recipes.checkSaveOk(null, {}, nullptr); },
         "Bad Recipes::checkSaveOk(): Invalid recipe"},
        {"prepareSave null", [&] { recipes.prepareSave(null, {}); }, "Bad Recipes::prepareSave(): Invalid recipe"},
        {"save null", [&] { recipes.save(null, {}); }, "Bad Recipes::save(): Invalid recipe"},
        {"update null", [&] { recipes.update(null); }, "Bad Recipes::update(): Invalid recipe"},
        {"checkSaveOk archived", [&] { recipes.checkSaveOk(archived, {}, nullptr); }, archivedText},
        {"prepareSave archived", [&] { recipes.prepareSave(archived, {}); }, archivedText},
        {"save archived", [&] { recipes.save(archived, {}); }, archivedText},
        {"update archived", [&] { recipes.update(archived); }, archivedText},
        {"update unknown", [&] { recipes.update(makeRecipe(Id3, "x")); },
         "Bad Recipes::update(): Recipe does not exist"},
        {"checkActivateOk null", [&] { recipes.checkActivateOk(QUuid(), false, {}, nullptr); },
         "Bad Recipes::checkActivateOk(): Invalid recipe ID"},
        {"checkActivateOk unknown", [&] { recipes.checkActivateOk(Id3, false, {}, nullptr); },
         "Bad Recipes::checkActivateOk(): Recipe does not exist"},
        {"prepareActivate null", [&] { recipes.prepareActivate(QUuid(), false, {}); },
         "Bad Recipes::prepareActivate(): Invalid recipe ID"},
        {"prepareActivate unknown", [&] { recipes.prepareActivate(Id3, false, {}); },
         "Bad Recipes::prepareActivate(): Recipe does not exist"},
        {"activate null", [&] { recipes.activate(QUuid(), false, {}); }, "Bad Recipes::activate(): Invalid recipe ID"},
        {"activate unknown", [&] { recipes.activate(Id3, false, {}); },
         "Bad Recipes::activate(): Recipe does not exist"},
        {"contextSummary null", [&] { recipes.contextSummary(QUuid(), {}); },
         "Bad Recipes::contextSummary(): Invalid recipe ID"},
        {"contextSummary unknown", [&] { recipes.contextSummary(Id3, {}); },
         "Bad Recipes::contextSummary(): Recipe does not exist"},
        {"copy null", [&] { recipes.copy(makeRecipe(QUuid(), "c"), QUuid()); },
         "Bad Recipes::copy(): Invalid source ID"},
        {"copy unknown", [&] { recipes.copy(makeRecipe(QUuid(), "c"), Id3); },
         "Bad Recipes::copy(): Source does not exist"},
        {"archive null", [&] { recipes.moveToArchive(QUuid(), QUuid()); }, "Invalid recipe ID"},
        {"archive unknown", [&] { recipes.moveToArchive(Id3, QUuid()); },
         "Recipe does not exist or is already archived"},
        {"archive successor unknown", [&] { recipes.moveToArchive(Id1, Id3); },
         "Recipe successor does not exist or is archived"},
    };
    // Read once before all the cases and compared once after them, so not one of the refused calls
    // may have written the table.
    const QByteArray toc = readFile(path("toc.xml"));
    for (const Case& c : cases)
        EXPECT_EQ(thrownMessage<RTE::Exception>(c.call), c.message) << c.label;
    EXPECT_EQ(readFile(path("toc.xml")), toc);
    EXPECT_EQ(recipes.allRecipes(Recipes::All), std::vector<QUuid>{Id1});
}

TEST_F(RecipesTest, ArchivedRecipesStayListedAndCanBeActivated)
{
    addContext(QStringLiteral("Cam"));
    Recipes recipes(m_folder);
    recipes.save(makeRecipe(Id1, QStringLiteral("One")), {});
    recipes.save(makeRecipe(Id2, QStringLiteral("Two")), {});
    // A recipe may be its own successor, since it is still active at the moment the successor is
    // checked.
    recipes.moveToArchive(Id2, Id2);
    // One second earlier than now, to leave some slack when compared with the archive time read
    // back from the file.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    recipes.moveToArchive(Id1, QUuid());
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { recipes.moveToArchive(Id1, QUuid()); }),
              QStringLiteral("Recipe does not exist or is already archived"));
    recipes.save(makeRecipe(Id3, QStringLiteral("Three")), {});
    // Id1 exists but is archived by now, and a successor has to be active.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { recipes.moveToArchive(Id3, Id1); }),
              QStringLiteral("Recipe successor does not exist or is archived"));

    const Recipes reloaded(m_folder);
    // Archiving keeps a record's position: Id2 was archived first and still comes after Id1.
    EXPECT_EQ(reloaded.allRecipes(Recipes::Archived), (std::vector<QUuid>{Id1, Id2}));
    EXPECT_EQ(reloaded.allRecipes(Recipes::Active), std::vector<QUuid>{Id3});
    const Recipe one = reloaded.recipe(Id1, Recipes::Archived);
    EXPECT_TRUE(one.m_archived);
    EXPECT_GE(one.m_archivedTime, before);
    EXPECT_LE(one.m_archivedTime, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(reloaded.recipe(Id2, Recipes::All).m_successor, Id2);
    // Archiving rewrites the recipe's own record copy too, not just the table.
    EXPECT_TRUE(readFile(path(Id1.toString() + "/meta.xml")).contains("<Archived class=\"bool\" value=\"true\" />"));

    // Removing and renaming ignore archived recipes; copying refuses them as a source.
    recipes.remove(Id1);
    // Returns without an exception and without effect, so a caller cannot tell from the call alone
    // that nothing was renamed.
    recipes.rename(QStringLiteral("Other"), Id1);
    EXPECT_TRUE(recipes.hasRecipe(Id1, Recipes::Archived));
    EXPECT_TRUE(QFileInfo(path(Id1.toString())).isDir());
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { recipes.copy(makeRecipe(QUuid(), "c"), Id1); }),
              QStringLiteral("Recipe does not exist."));
    takeJournal();
    // Archiving protects against changes but not against use: the contexts are activated just as
    // for an active recipe.
    recipes.activate(Id1, false, {});
    EXPECT_EQ(takeJournal(), std::vector<std::string>{"Cam:activate " + Id1.toString().toStdString() + "/Cam false"});
}

TEST_F(RecipesTest, CopyMakesANewRecipeOfTheSourceFolder)
{
    addContext(QStringLiteral("Cam"));
    Recipes recipes(m_folder);
    recipes.save(makeRecipe(Id1, QStringLiteral("Source"), QStringLiteral("src")),
                 {{QStringLiteral("Cam"), {"entry", 1}}});
    writeFile(path("src/sub/deep.txt"), "deep");
    writeFile(path("src/.hidden"), "hidden");
    writeFile(m_root + QStringLiteral("/outside/secret.txt"), "secret");
    // One link to a folder and one to a file, both leading out of the recipe folder. If copying
    // followed them, content from outside would land in the new recipe.
    ASSERT_TRUE(QFile::link(m_root + QStringLiteral("/outside"), path("src/linkedFolder")));
    ASSERT_TRUE(QFile::link(m_root + QStringLiteral("/outside/secret.txt"), path("src/linkedFile")));

    Recipe request = makeRecipe(Id3, QStringLiteral("Copy"), QStringLiteral("copied"));
    request.m_comment = QStringLiteral("from src");
    request.m_archived = true;
    // Label, comment and folder name come from the request. Its identifier and archived flag do
    // not count: the copy gets a new identifier and starts out active.
    const QUuid id = recipes.copy(request, Id1);
    EXPECT_FALSE(id.isNull());
    EXPECT_NE(id, Id3);
    EXPECT_NE(id, Id1);
    EXPECT_EQ(tree(path("copied")), (QStringList{"Cam/", "Cam/data.txt", "meta.xml", "sub/", "sub/deep.txt"}))
        << "hidden entries and links are not copied";
    EXPECT_EQ(readFile(path("copied/Cam/data.txt")), "entry");
    const Recipe copy = Recipes(m_folder).recipe(id, Recipes::Active);
    EXPECT_EQ(copy.m_label, QStringLiteral("Copy"));
    EXPECT_EQ(copy.m_comment, QStringLiteral("from src"));
    EXPECT_FALSE(copy.m_archived);
    // The record in the copied folder must be written anew, because the one from the source would
    // still bear the identifier Id1.
    EXPECT_TRUE(readFile(path("copied/meta.xml")).contains(id.toString().toUtf8()));
    EXPECT_EQ(recipes.allRecipes(Recipes::All), (std::vector<QUuid>{Id1, id}));

    // A destination that exists, listed or not, is refused and left as it was.
    writeFile(path("taken/own.txt"), "own");
    const QStringList before = tree(m_folder);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { recipes.copy(makeRecipe(QUuid(), "c", "taken"), Id1); }),
              QStringLiteral("Bad Recipes::copy(): Destination '%1' exists").arg(path("taken")));
    // "taken" exists without being listed, and "copied" is the folder of the listed copy; both are
    // refused.
    EXPECT_THROW(recipes.copy(makeRecipe(QUuid(), "c", "copied"), Id1), RTE::Exception);
    EXPECT_EQ(tree(m_folder), before);

    // A copy that fails half-way leaves nothing behind.
    QDir().mkpath(path("src/meta.xml.d"));
    // Puts a folder in the place of the source's "meta.xml". It is made under another name first,
    // since it cannot be created while a file of that name exists.
    QFile::remove(path("src/meta.xml"));
    QDir().rename(path("src/meta.xml.d"), path("src/meta.xml"));
    EXPECT_THROW(recipes.copy(makeRecipe(QUuid(), "c", "half"), Id1), RTE::Exception);
    // The destination is removed again on failure. If it stayed, a second try would be refused
    // because the destination exists.
    EXPECT_FALSE(QFileInfo::exists(path("half")));
    EXPECT_EQ(recipes.allRecipes(Recipes::All).size(), 2u);
}

TEST_F(RecipesTest, RenameAndUpdateChangeTheRecord)
{
    addContext(QStringLiteral("Cam"));
    Recipes recipes(m_folder);
    recipes.save(makeRecipe(Id1, QStringLiteral("One")), {});
    recipes.save(makeRecipe(Id2, QStringLiteral("Two"), QStringLiteral("two")), {});
    const QByteArray meta = readFile(path("two/meta.xml"));

    // Id1 has no folder name of its own, so the folder named after its identifier counts as taken.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { recipes.rename(Id1.toString(), Id2); }),
              QStringLiteral("Bad Recipes::rename(): Folder '%1' belongs to another recipe").arg(Id1.toString()));
    writeFile(path("taken/x"), "x");
    // No listed recipe owns "taken", so the check for owners passes and the refusal comes from the
    // rename on disk. The record still says "two" afterwards.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { recipes.rename(QStringLiteral("taken"), Id2); }),
              QStringLiteral("Bad Recipes::rename(): Failed to rename directory"));
    EXPECT_EQ(recipes.recipe(Id2, Recipes::Active).m_folderName, QStringLiteral("two"));
    // An unknown identifier is passed over without an exception, in contrast to the null
    // identifier.
    recipes.rename(QStringLiteral("x"), Id3);

    // Sets both the label and the folder name in the table, and the context folders move along
    // with the renamed folder.
    recipes.rename(QStringLiteral("Renamed"), Id2);
    EXPECT_FALSE(QFileInfo::exists(path("two")));
    EXPECT_TRUE(QFileInfo::exists(path("Renamed/Cam/data.txt")));
    EXPECT_EQ(readFile(path("Renamed/meta.xml")), meta) << "the record copy keeps the former names";
    const Recipe renamed = Recipes(m_folder).recipe(Id2, Recipes::Active);
    EXPECT_EQ(renamed.m_label, QStringLiteral("Renamed"));
    EXPECT_EQ(renamed.m_folderName, QStringLiteral("Renamed"));

    // update stores a new folder name as it is: the record copy goes there, the contexts stay.
    Recipe moved = renamed;
    moved.m_folderName = QStringLiteral("Elsewhere");
    moved.m_comment = QStringLiteral("updated");
    // No folder is moved here, unlike in rename, and no context is asked to write, unlike in save.
    // The new folder therefore holds nothing but the record.
    recipes.update(moved);
    EXPECT_EQ(tree(path("Elsewhere")), QStringList{"meta.xml"});
    EXPECT_TRUE(QFileInfo::exists(path("Renamed/Cam/data.txt")));
    EXPECT_EQ(Recipes(m_folder).recipe(Id2, Recipes::Active).m_comment, QStringLiteral("updated"));
    EXPECT_EQ(recipes.allRecipes(Recipes::All), (std::vector<QUuid>{Id1, Id2}));
    // The implied folder of Id1 is refused for update as well, so two records cannot come to share
    // it this way.
    moved.m_folderName = Id1.toString();
    EXPECT_THROW(recipes.update(moved), RTE::Exception);
}

TEST_F(RecipesTest, RecipeFolderMustBeAbsolute)
{
    Recipes recipes(m_folder);
    recipes.save(makeRecipe(Id1, QStringLiteral("One")), {});
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { recipes.setRecipesFolder(QStringLiteral("relative/folder")); }),
              QStringLiteral("Bad Recipes::setRecipesFolder(): Relative path"));
    // The refused path leaves both the former folder and its list in use.
    EXPECT_EQ(recipes.allRecipes(Recipes::All), std::vector<QUuid>{Id1});
    // The constructor applies the same rule as setRecipesFolder, so no collection can start out on
    // a relative path.
    EXPECT_THROW(Recipes(QStringLiteral("relative")), RTE::Exception);

    // Held to the end of the test, because the default folder is derived from the user settings
    // path while this application object exists.
    const auto app = TestSupport::makeTestApplication();
    // "Recipes" is appended without a separator, so the settings path has to end with one.
    EXPECT_EQ(Recipes::systemDefaultRecipesFolder(), RTE::Locations::getUserSettingsPath() + QStringLiteral("Recipes"));
    // Without an argument the collection works in the default folder; the save below has to place
    // its table there.
    Recipes defaults;
    defaults.save(makeRecipe(Id2, QStringLiteral("Two")), {});
    EXPECT_TRUE(QFileInfo::exists(RTE::Locations::getUserSettingsPath() + QStringLiteral("Recipes/toc.xml")));
}
} // namespace
