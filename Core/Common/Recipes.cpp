/*
 * Keeps a list of recipes in memory and on disk. toc.xml in the recipes folder is what the list is
 * loaded from; a recipe's sub-folder holds its own record in meta.xml and one folder per context.
 * Changes are prepared on a copy of the list, which replaces m_recipes only after toc.xml is
 * written. Saving and activation hand the real work to the registered contexts, and the prepare
 * and activation steps report through signals. Checking, preparing and then saving or activating
 * are separate calls; nothing here remembers whether an earlier one was made.
 */
#include "Core/Common/Recipes.h"

#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/FolderListing.h"
#include "Core/Common/OperatingSystem/Locations.h"
#include "Core/Common/SettingsDocument.h"
#include "Core/Common/SettingsQtTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace Storage
{
Settings& SerializeTo(Settings& node, const RTE::Recipe& recipe)
{
    // The id is stored as text in braces and parsed back by fromString() below, whereas
    // m_successor is handed over as a QUuid.
    node.Set(QStringLiteral("Id"), recipe.m_id.toString());
    node.Set(QStringLiteral("Label"), recipe.m_label);
    node.Set(QStringLiteral("Comment"), recipe.m_comment);
    node.Set(QStringLiteral("Archived"), recipe.m_archived);
    node.Set(QStringLiteral("ArchivedTime"), recipe.m_archivedTime);
    node.Set(QStringLiteral("Successor"), recipe.m_successor);
    node.Set(QStringLiteral("FolderName"), recipe.m_folderName);
    return node;
}

void DeserializeFrom(const Settings& node, RTE::Recipe& recipe)
{
    // Missing or unreadable text gives the null id instead of an error.
    recipe.m_id = QUuid::fromString(node.Get(QStringLiteral("Id"), QString()));
    recipe.m_label = node.Get(QStringLiteral("Label"), QString());
    recipe.m_comment = node.Get(QStringLiteral("Comment"), QString());
    recipe.m_archived = node.Get(QStringLiteral("Archived"), false);
    recipe.m_archivedTime = node.Get(QStringLiteral("ArchivedTime"), QDateTime());
    recipe.m_successor = node.Get(QStringLiteral("Successor"), QUuid());
    recipe.m_folderName = node.Get(QStringLiteral("FolderName"), QString());
}
} // namespace Storage

namespace RTE
{
namespace
{
const QString RecipesKey = QStringLiteral("Recipes");

QString archivedMessage()
{
    return QStringLiteral("Bad Recipes::checkSaveOk(): Recipe is archived and can't be changed");
}

//! A name that stays one element below its folder: never the folder itself, its parent
//! or a path of several elements.
bool isFolderElement(const QString& name)
{
    // A zero character would end the path early in system calls, so the folder reached would
    // differ from the name checked.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

//! The name of the recipe's sub-folder (the identifier with braces when no name is set).
QString folderNameOf(const Recipe& recipe)
{
    return recipe.m_folderName.isEmpty() ? recipe.m_id.toString() : recipe.m_folderName;
}

bool hasUsableFolder(const Recipe& recipe)
{
    return recipe.isValid() && isFolderElement(folderNameOf(recipe));
}

bool admits(const Recipe& recipe, Recipes::WhichRecipe which)
{
    switch (which)
    {
    case Recipes::Active:
        return !recipe.m_archived;
    case Recipes::Archived:
        return recipe.m_archived;
    default:
        return true;
    }
}

// The first selection for a context wins. It is returned by value, so what a context changes in
// its entry doesn't reach the caller's selections, and a later step starts from them again.
RecipeContext::EntryId entryFor(const QString& contextName, const std::vector<Recipes::ContextSelection>& selections)
{
    for (const auto& selection : selections)
        if (selection.contextName.compare(contextName, Qt::CaseInsensitive) == 0)
            return selection.entryId;
    return RecipeContext::EntryId();
}

bool admittedByFilter(const QString& name, const QList<QString>& contextNames)
{
    return contextNames.isEmpty() || contextNames.contains(name, Qt::CaseInsensitive);
}

//! Every registered context, in order of registration.
std::vector<RecipeContext*> registeredContexts()
{
    // The pointers are collected before the caller's loop starts and the registry goes on owning
    // them, so no context may be removed while such a loop runs.
    RecipeContextRegistry& registry = recipeContextRegistry();
    std::vector<RecipeContext*> contexts;
    for (const QString& name : registry.entries())
        if (RecipeContext* context = registry.get(name))
            contexts.push_back(context);
    return contexts;
}

//! Something (also a dangling link) is there.
bool entryExists(const QString& path)
{
    // exists() follows a link and is false when its target is gone; isSymLink() finds the link
    // itself.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

//! Copies the plain, non-hidden files and folders of source into destination, which is
//! made here (one level); symbolic links are neither copied nor followed.
void recursiveCopy(const QString& destination, const QString& source)
{
    // mkdir() makes one level only, so the parent has to exist; the recursion below meets this by
    // making a folder before its children.
    if (!QFileInfo(destination).isDir() && !QDir().mkdir(destination))
        RTE_THROW(Exception, QStringLiteral("Can't create destination directory"));
    for (const QFileInfo& file : FileSystem::Internal::listFolder(source, QDir::Files | QDir::NoSymLinks))
    {
        const QString from = source + QLatin1Char('/') + file.fileName();
        const QString to = destination + QLatin1Char('/') + file.fileName();
        // QFile::copy() doesn't overwrite, so a file already at the destination ends the copy with
        // an exception.
        QFile input(from);
        if (!input.copy(to))
            RTE_THROW(Exception, QStringLiteral("Can't copy file '%1' to '%2': %3").arg(from, to, input.errorString()));
    }
    for (const QFileInfo& folder :
         FileSystem::Internal::listFolder(source, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        recursiveCopy(destination + QLatin1Char('/') + folder.fileName(),
                      source + QLatin1Char('/') + folder.fileName());
}
} // namespace

QString Recipes::systemDefaultRecipesFolder()
{
    // No separator is added, so the settings path has to end with one. The result is made absolute
    // because setRecipesFolder() refuses relative paths.
    return QFileInfo(Locations::getUserSettingsPath() + QStringLiteral("Recipes")).absoluteFilePath();
}

Recipes::Recipes(const QString& folder)
{
    setRecipesFolder(folder);
}

Recipes::~Recipes() = default;

void Recipes::setRecipesFolder(const QString& folder)
{
    if (folder.isEmpty())
    {
        setRecipesFolder(systemDefaultRecipesFolder());
        return;
    }
    // The check comes before m_folder changes, so a refused path leaves the folder and the loaded
    // list in use.
    if (QDir::isRelativePath(folder))
        RTE_THROW(Exception, QStringLiteral("Bad Recipes::setRecipesFolder(): Relative path"));
    m_folder = folder;
    reload();
}

void Recipes::reload()
{
    m_recipes.clear();
    const Storage::SettingsDocument toc(m_folder + QStringLiteral("/toc.xml"), Storage::LoadOnly);
    const unsigned long count = toc.Count(RecipesKey);
    m_recipes.reserve(count);
    for (unsigned long i = 0; i < count; ++i)
        m_recipes.push_back(toc.GetCollectionItem<Recipe>(RecipesKey, i));
}

int Recipes::findRecipe(const QUuid& id, WhichRecipe which) const
{
    // The state is tested together with the id, so an archived entry doesn't hide an active one
    // with the same id further on.
    for (std::size_t i = 0; i < m_recipes.size(); ++i)
        if (m_recipes[i].m_id == id && admits(m_recipes[i], which))
            return static_cast<int>(i);
    return -1;
}

bool Recipes::hasRecipe(const QUuid& id, WhichRecipe which) const
{
    return findRecipe(id, which) != -1;
}

Recipe Recipes::recipe(const QUuid& id, WhichRecipe which) const
{
    const int index = findRecipe(id, which);
    return index == -1 ? Recipe() : m_recipes[index];
}

std::vector<QUuid> Recipes::allRecipes(WhichRecipe which) const
{
    std::vector<QUuid> ids;
    for (const Recipe& listed : m_recipes)
        if (admits(listed, which))
            ids.push_back(listed.m_id);
    return ids;
}

QString Recipes::dirnameFor(const Recipe& recipe) const
{
    // Folder paths in this class are built here, so a folder name such as "../x" read from toc.xml
    // throws before it becomes a path. With "/data" as the recipes folder, the name "A" gives
    // "/data/A".
    if (!hasUsableFolder(recipe))
        RTE_THROW(Exception, QStringLiteral("Bad Recipes: Invalid recipe folder name '%1'").arg(recipe.m_folderName));
    return m_folder + QLatin1Char('/') + folderNameOf(recipe);
}

QString Recipes::filenameFor(const Recipe& recipe) const
{
    return dirnameFor(recipe) + QStringLiteral("/meta.xml");
}

void Recipes::saveBackupData(const Recipe& recipe) const
{
    const QString path = filenameFor(recipe);
    Storage::SettingsDocument meta(path, Storage::LoadOnly);
    meta.Set(QStringLiteral("Recipe"), recipe);
    if (!meta.Save())
        RTE_THROW(Exception, QStringLiteral("Bad Recipes: Can't write '%1'").arg(path));
}

void Recipes::saveToc(const std::vector<Recipe>& recipes) const
{
    const QString path = m_folder + QStringLiteral("/toc.xml");
    Storage::SettingsDocument toc(path, Storage::LoadOnly);
    // The document starts with the entries loaded from disk; without the removal the recipes would
    // be appended after them and listed twice.
    toc.Remove(RecipesKey);
    for (const Recipe& listed : recipes)
        toc.AppendCollectionItem(RecipesKey, listed);
    if (!toc.Save())
        RTE_THROW(Exception, QStringLiteral("Bad Recipes: Can't write '%1'").arg(path));
}

// replaced is the index of the entry about to be overwritten, which may keep its folder, or -1
// when no entry is exempt. Archived recipes count too, so their folders stay reserved.
void Recipes::checkFolderIsFree(const Recipe& recipe, int replaced, const QString& operation) const
{
    if (!hasUsableFolder(recipe))
        RTE_THROW(Exception,
                  QStringLiteral("Bad Recipes::%1(): Invalid folder name '%2'").arg(operation, recipe.m_folderName));
    // Names are compared without regard to case: on such file systems they are one folder.
    const QString name = folderNameOf(recipe);
    for (std::size_t i = 0; i < m_recipes.size(); ++i)
        if (int(i) != replaced && m_recipes[i].isValid() &&
            folderNameOf(m_recipes[i]).compare(name, Qt::CaseInsensitive) == 0)
            RTE_THROW(Exception,
                      QStringLiteral("Bad Recipes::%1(): Folder '%2' belongs to another recipe").arg(operation, name));
}

void Recipes::removeFolderOf(const Recipe& recipe) const
{
    if (!hasUsableFolder(recipe))
        return;
    const QString name = folderNameOf(recipe);
    // A folder still claimed by a listed recipe is kept. Callers therefore update m_recipes first;
    // otherwise the recipe's own entry would match and nothing would be removed.
    for (const Recipe& listed : m_recipes)
        if (listed.isValid() && folderNameOf(listed).compare(name, Qt::CaseInsensitive) == 0)
            return;
    // A link is removed as a link; failures are ignored.
    FileSystem::Internal::removeTree(dirnameFor(recipe));
}

void Recipes::update(const Recipe& recipe)
{
    if (!recipe.isValid())
        RTE_THROW(Exception, QStringLiteral("Bad Recipes::update(): Invalid recipe"));
    if (recipe.m_archived)
        RTE_THROW(Exception, archivedMessage());
    const int index = findRecipe(recipe.m_id, Active);
    if (index == -1)
        RTE_THROW(Exception, QStringLiteral("Bad Recipes::update(): Recipe does not exist"));
    checkFolderIsFree(recipe, index, QStringLiteral("update"));
    // The change is made on a copy that replaces m_recipes only after both writes, so an exception
    // from either leaves the list in memory as it was.
    std::vector<Recipe> recipes = m_recipes;
    recipes[index] = recipe;
    saveBackupData(recipe);
    saveToc(recipes);
    m_recipes = std::move(recipes);
}

QUuid Recipes::copy(const Recipe& recipe, const QUuid& sourceId)
{
    if (sourceId.isNull())
        RTE_THROW(Exception, QStringLiteral("Bad Recipes::copy(): Invalid source ID"));
    if (!hasRecipe(sourceId, All))
        RTE_THROW(Exception, QStringLiteral("Bad Recipes::copy(): Source does not exist"));
    // As the id is known to be listed, -1 here means that it is archived; such a recipe can't be a
    // source.
    const int sourceIndex = findRecipe(sourceId, Active);
    if (sourceIndex == -1)
        RTE_THROW(Exception, QStringLiteral("Recipe does not exist."));
    const QString source = dirnameFor(m_recipes[sourceIndex]);

    // Label, comment and folder name come from the caller's record, while the files come from the
    // source. A new id and cleared archive fields make the result an active recipe of its own.
    Recipe created = recipe;
    created.m_id = QUuid::createUuid();
    created.m_archived = false;
    created.m_archivedTime = QDateTime();
    created.m_successor = QUuid();
    // With -1 no entry is exempt, so a record still carrying the source's folder name is refused.
    checkFolderIsFree(created, -1, QStringLiteral("copy"));
    const QString destination = dirnameFor(created);
    // checkFolderIsFree() knows listed recipes only, so the disk is asked too. The cleanup below
    // relies on this, as it removes the whole destination.
    if (entryExists(destination))
        RTE_THROW(Exception, QStringLiteral("Bad Recipes::copy(): Destination '%1' exists").arg(destination));

    std::vector<Recipe> recipes = m_recipes;
    recipes.push_back(created);
    try
    {
        recursiveCopy(destination, source);
        // This has to follow the copy, which brings the source's meta.xml along; written first,
        // the file would be one that QFile::copy() refuses to replace.
        saveBackupData(created);
        saveToc(recipes);
    }
    catch (...)
    {
        // The destination did not exist before: everything in it is this copy's.
        FileSystem::Internal::removeTree(destination);
        throw;
    }
    m_recipes = std::move(recipes);
    return created.m_id;
}

void Recipes::remove(const QUuid& id)
{
    const int index = findRecipe(id, Active);
    if (index == -1)
        return;
    const Recipe removed = m_recipes[index];
    std::vector<Recipe> recipes = m_recipes;
    recipes.erase(recipes.begin() + index);
    // toc.xml is written before the folder goes: when the write fails, the recipe remains in the
    // list and its files are untouched.
    saveToc(recipes);
    m_recipes = std::move(recipes);
    removeFolderOf(removed);
}

void Recipes::rename(const QString& newName, const QUuid& id)
{
    const int index = findRecipe(id, Active);
    if (index == -1)
        return;
    const Recipe& listed = m_recipes[index];
    if (!listed.isValid())
        RTE_THROW(Exception, QStringLiteral("Bad Recipes::rename(): Invalid recipe"));
    if (!isFolderElement(newName))
        RTE_THROW(Exception, QStringLiteral("Bad Recipes::rename(): Invalid folder name '%1'").arg(newName));
    const QString from = dirnameFor(listed);
    Recipe renamed = listed;
    renamed.m_label = newName;
    renamed.m_folderName = newName;
    checkFolderIsFree(renamed, index, QStringLiteral("rename"));
    const QString to = dirnameFor(renamed);
    // The target must be unused on disk, so renaming to the present folder name is refused as
    // well.
    if (!QFileInfo(from).isDir() || entryExists(to) || !QDir().rename(from, to))
        RTE_THROW(Exception, QStringLiteral("Bad Recipes::rename(): Failed to rename directory"));
    std::vector<Recipe> recipes = m_recipes;
    recipes[index] = renamed;
    try
    {
        saveToc(recipes);
    }
    catch (...)
    {
        // The folder gets its old name back to match m_recipes, which still holds it.
        QDir().rename(to, from);
        throw;
    }
    m_recipes = std::move(recipes);
}

void Recipes::moveToArchive(const QUuid& id, const QUuid& successorId)
{
    if (id.isNull())
        RTE_THROW(Exception, QStringLiteral("Invalid recipe ID"));
    const int index = findRecipe(id, Active);
    if (index == -1)
        RTE_THROW(Exception, QStringLiteral("Recipe does not exist or is already archived"));
    if (!successorId.isNull() && !hasRecipe(successorId, Active))
        RTE_THROW(Exception, QStringLiteral("Recipe successor does not exist or is archived"));
    std::vector<Recipe> recipes = m_recipes;
    // The folder stays where it is. The entry stays listed, so activation still finds it, while
    // update(), rename() and remove() look for active recipes only.
    Recipe& archived = recipes[index];
    archived.m_archived = true;
    archived.m_archivedTime = QDateTime::currentDateTimeUtc();
    archived.m_successor = successorId;
    saveBackupData(archived);
    saveToc(recipes);
    m_recipes = std::move(recipes);
}

int Recipes::checkSaveOk(const Recipe& recipe, const std::vector<ContextSelection>& selections,
                         QList<QString>* messages)
{
    if (!recipe.isValid())
        RTE_THROW(Exception, QStringLiteral("Bad Recipes::checkSaveOk(): Invalid recipe"));
    if (recipe.m_archived)
        RTE_THROW(Exception, archivedMessage());
    int answer = 0;
    for (RecipeContext* context : registeredContexts())
    {
        RecipeContext::EntryId entry = entryFor(context->name(), selections);
        // Answers 0, 1, 0 give 1. With 0, 2 the loop ends, so contexts after the second add no
        // messages. Without contexts the answer is 0.
        answer = std::max(answer, context->checkSaveOk(entry, messages));
        if (answer >= 2)
            break;
    }
    return answer;
}

void Recipes::prepareSave(const Recipe& recipe, const std::vector<ContextSelection>& selections)
{
    if (!recipe.isValid())
        RTE_THROW(Exception, QStringLiteral("Bad Recipes::prepareSave(): Invalid recipe"));
    if (recipe.m_archived)
        RTE_THROW(Exception, archivedMessage());
    // The contexts are counted before the loop, so three of them report (3, 1), (3, 2) and (3, 3).
    const std::vector<RecipeContext*> contexts = registeredContexts();
    const auto count = static_cast<unsigned int>(contexts.size());
    for (unsigned int i = 0; i < count; ++i)
    {
        RecipeContext* context = contexts[i];
        const QString name = context->name();
        RecipeContext::EntryId entry = entryFor(name, selections);
        const QList<QString> warnings = context->prepareSave(entry);
        // Progress is sent once the context has finished and before its warnings, so a slot can
        // assign the warnings to the step just counted.
        emit prepareProgess(count, i + 1, name);
        for (const QString& warning : warnings)
            emit prepareWarning(name, warning);
    }
}

QList<QString> Recipes::save(const Recipe& recipe, const std::vector<ContextSelection>& selections)
{
    if (!recipe.isValid())
        RTE_THROW(Exception, QStringLiteral("Bad Recipes::save(): Invalid recipe"));
    if (recipe.m_archived)
        RTE_THROW(Exception, archivedMessage());
    // -1 stands for a new recipe, and also for an id that is listed only as archived; the check
    // below then exempts no entry.
    const int listed = findRecipe(recipe.m_id, Active);
    checkFolderIsFree(recipe, listed, QStringLiteral("save"));
    const QString dir = dirnameFor(recipe);

    QList<QString> messages;
    for (RecipeContext* context : registeredContexts())
    {
        const QString contextDir = dir + QLatin1Char('/') + context->name();
        if (!QFileInfo(contextDir).isDir() && !QDir().mkpath(contextDir))
            RTE_THROW(
                Exception,
                QStringLiteral("Can't create directory '%1' for context '%2'").arg(contextDir, context->displayName()));
        RecipeContext::EntryId entry = entryFor(context->name(), selections);
        // Contexts write before the records do, so an exception here leaves toc.xml and m_recipes
        // unchanged, though files of earlier contexts are already stored.
        messages += context->save(contextDir, entry);
    }

    // A record saved under a folder name of its own leaves its former folder: the record
    // moves to the end of the list and the former folder goes once both files are
    // written. Saved into the very same folder, the record is replaced in place.
    std::vector<Recipe> recipes = m_recipes;
    // Filled only when the record moves to another folder; it names the folder to clean up at the
    // end.
    Recipe former;
    if (listed == -1)
        recipes.push_back(recipe);
    else if (recipe.m_folderName.isEmpty() ||
             folderNameOf(recipe).compare(folderNameOf(m_recipes[listed]), Qt::CaseInsensitive) == 0)
        recipes[listed] = recipe;
    else
    {
        former = m_recipes[listed];
        recipes.erase(recipes.begin() + listed);
        recipes.push_back(recipe);
    }
    saveBackupData(recipe);
    saveToc(recipes);
    m_recipes = std::move(recipes);
    // Different names can still lead to one folder on disk, for example through a link; removing
    // it would take away what was just saved. The list is already updated, as removeFolderOf()
    // expects.
    if (hasUsableFolder(former) && !FileSystem::Internal::sameEntry(dirnameFor(former), dir))
        removeFolderOf(former);
    return messages;
}

// Gives an index the callers can use without a further test, since a null or unlisted id throws.
// Archived recipes are accepted.
int Recipes::firstListed(const QUuid& id, const QString& operation) const
{
    if (id.isNull())
        RTE_THROW(Exception, QStringLiteral("Bad Recipes::%1(): Invalid recipe ID").arg(operation));
    const int index = findRecipe(id, All);
    if (index == -1)
        RTE_THROW(Exception, QStringLiteral("Bad Recipes::%1(): Recipe does not exist").arg(operation));
    return index;
}

QList<RecipeContext*> Recipes::collectActivatedContexts(const QString& dir, const QList<QString>& contextNames) const
{
    QList<RecipeContext*> chosen;
    for (RecipeContext* context : registeredContexts())
    {
        const QString name = context->name();
        // A context without a sub-folder here, such as one registered after the recipe was saved,
        // has nothing to restore and is left out.
        if (admittedByFilter(name, contextNames) && QFileInfo(dir + QLatin1Char('/') + name).isDir())
            chosen.append(context);
    }
    // The sort is stable, so contexts of equal priority keep their order of registration: A, B, C
    // with priorities 1, 5, 5 run as B, C, A.
    std::stable_sort(chosen.begin(), chosen.end(), [](const RecipeContext* a, const RecipeContext* b) {
        return a->activationPriority() > b->activationPriority();
    });
    return chosen;
}

int Recipes::checkActivateOk(const QUuid& id, bool flag, const QList<QString>& contextNames, QList<QString>* messages)
{
    const QString dir = dirnameFor(m_recipes[firstListed(id, QStringLiteral("checkActivateOk"))]);
    int answer = 0;
    for (RecipeContext* context : collectActivatedContexts(dir, contextNames))
    {
        answer = std::max(answer, context->checkActivateOk(dir + QLatin1Char('/') + context->name(), flag, messages));
        if (answer >= 2)
            break;
    }
    return answer;
}

void Recipes::prepareActivate(const QUuid& id, bool flag, const QList<QString>& contextNames)
{
    const QString dir = dirnameFor(m_recipes[firstListed(id, QStringLiteral("prepareActivate"))]);
    const QList<RecipeContext*> contexts = collectActivatedContexts(dir, contextNames);
    const auto count = static_cast<unsigned int>(contexts.size());
    for (unsigned int i = 0; i < count; ++i)
    {
        RecipeContext* context = contexts[i];
        const QList<QString> warnings = context->prepareActivate(flag);
        // The display name goes out here, but the warnings below and the signals of activate()
        // carry the registry name.
        emit prepareProgess(count, i + 1, context->displayName());
        for (const QString& warning : warnings)
            emit prepareWarning(context->name(), warning);
    }
}

void Recipes::activate(const QUuid& id, bool flag, const QList<QString>& contextNames)
{
    const QString dir = dirnameFor(m_recipes[firstListed(id, QStringLiteral("activate"))]);
    // The contexts are chosen anew rather than taken over from prepareActivate(), so registry and
    // folders count as they are at this call.
    const QList<RecipeContext*> contexts = collectActivatedContexts(dir, contextNames);
    const auto count = static_cast<unsigned int>(contexts.size());
    for (unsigned int i = 0; i < count; ++i)
    {
        RecipeContext* context = contexts[i];
        const QString name = context->name();
        // A context that throws ends the loop; nothing here undoes those activated before it, and
        // the ones after it aren't reached.
        const QList<QString> warnings = context->activate(dir + QLatin1Char('/') + name, flag);
        emit activationProgess(count, i + 1, name);
        for (const QString& warning : warnings)
            emit activationWarning(name, warning);
    }
}

QString Recipes::contextSummary(const QUuid& id, const QList<QString>& contextNames) const
{
    const QString dir = dirnameFor(m_recipes[firstListed(id, QStringLiteral("contextSummary"))]);
    QString summary;
    for (RecipeContext* context : registeredContexts())
    {
        const QString name = context->name();
        // Unlike activation, this keeps the order of registration and also asks contexts whose
        // folder is missing. A line feed follows every summary, the last one included.
        if (admittedByFilter(name, contextNames))
            summary += context->summary(dir + QLatin1Char('/') + name) + QLatin1Char('\n');
    }
    return summary;
}
} // namespace RTE
