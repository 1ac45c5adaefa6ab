#pragma once

// The recipe folder: a table of contents "toc.xml" and one sub-folder per recipe that
// holds a copy of the recipe's record ("meta.xml") and one sub-folder per recipe
// context (see RecipeContextRegistry.h). Folder names come from callers, users and
// "toc.xml"; only names of one path element are ever made into paths, so no operation
// reaches the recipe folder itself or anything outside it.

#include "Core/Common/RecipeContextRegistry.h"
#include "Core/Common/WexbaseExport.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <vector>

namespace Storage
{
class Settings;
}

namespace RTE
{
//! The record of one recipe.
struct WEXBASE_EXPORT Recipe
{
    QUuid m_id;
    QString m_label;
    QString m_comment;
    bool m_archived = false;
    //! UTC at the time of archiving; invalid when never archived.
    QDateTime m_archivedTime;
    //! The recipe that replaces an archived one; null when none was named.
    QUuid m_successor;
    //! The recipe's sub-folder; empty: named after the identifier with braces.
    QString m_folderName;

    bool isValid() const { return !m_id.isNull(); }
};
} // namespace RTE

namespace Storage
{
//! "Id", "Label", "Comment", "Archived", "ArchivedTime", "Successor", "FolderName", in
//! this order, without class and version.
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const RTE::Recipe& recipe);
//! Missing or unreadable entries read as those of a default record.
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, RTE::Recipe& recipe);
} // namespace Storage

namespace RTE
{
//! One recipe folder and its list of recipes, the mirror of "toc.xml". Every changing
//! operation writes "toc.xml" (and "meta.xml" where the record changes) beside and
//! renames it into place, and throws RTE::Exception when a file cannot be written; the
//! list then stays as it was.
class WEXBASE_EXPORT Recipes : public QObject
{
    Q_OBJECT

public:
    enum WhichRecipe
    {
        Active = 0,
        Archived = 1,
        All = 2
    };

    //! Which entry of one context a save refers to.
    struct ContextSelection
    {
        QString contextName;
        RecipeContext::EntryId entryId;
    };

    //! "Recipes" in the user settings folder, made absolute.
    static QString systemDefaultRecipesFolder();

    //! Sets the folder as setRecipesFolder does.
    explicit Recipes(const QString& folder = QString());
    ~Recipes() override;

    //! Empty: the default folder. Throws for a relative path, keeping folder and list.
    void setRecipesFolder(const QString& folder);
    //! Reads the list from "toc.xml"; a missing or unreadable file gives an empty list.
    void reload();

    int findRecipe(const QUuid& id, WhichRecipe which) const;
    bool hasRecipe(const QUuid& id, WhichRecipe which) const;
    //! A copy of the first matching record, or a default record.
    Recipe recipe(const QUuid& id, WhichRecipe which) const;
    std::vector<QUuid> allRecipes(WhichRecipe which) const;

    //! Rewrites the record and "meta.xml" of a listed active recipe; contexts and folders stay.
    void update(const Recipe& recipe);
    //! Copies the source's folder into a new recipe made from the record's label, comment
    //! and folder name; returns its identifier. A destination that exists is refused, a
    //! failed copy is removed again, and symbolic links are not followed.
    QUuid copy(const Recipe& recipe, const QUuid& sourceId);
    //! Removes an active recipe and deletes its folder. A record whose folder name is no
    //! single path element (or whose identifier is null) is dropped without deleting.
    void remove(const QUuid& id);
    //! Renames an active recipe's folder; label and folder name become the new name.
    void rename(const QString& newName, const QUuid& id);
    //! Marks an active recipe archived (now, UTC) with the successor.
    void moveToArchive(const QUuid& id, const QUuid& successorId);

    //! Asks every registered context; the largest answer (stops at 2).
    int checkSaveOk(const Recipe& recipe, const std::vector<ContextSelection>& selections, QList<QString>* messages);
    //! Lets every context prepare; prepareProgess and prepareWarning per context.
    void prepareSave(const Recipe& recipe, const std::vector<ContextSelection>& selections);
    //! Writes every context into its sub-folder, then "meta.xml" and "toc.xml"; a former
    //! folder of the recipe is deleted last, and only when it is another folder. Returns
    //! the contexts' messages.
    QList<QString> save(const Recipe& recipe, const std::vector<ContextSelection>& selections);
    //! Asks the contexts stored in the recipe (all, or those named) whether they can be
    //! activated; the largest answer (stops at 2).
    int checkActivateOk(const QUuid& id, bool flag, const QList<QString>& contextNames, QList<QString>* messages);
    //! Lets those contexts prepare, highest priority first.
    void prepareActivate(const QUuid& id, bool flag, const QList<QString>& contextNames);
    //! Lets those contexts apply the recipe, highest priority first (equal priorities in
    //! order of registration).
    void activate(const QUuid& id, bool flag, const QList<QString>& contextNames);
    //! Each admitted context's summary followed by a line feed.
    QString contextSummary(const QUuid& id, const QList<QString>& contextNames) const;

signals:
    void activationProgess(unsigned int contextCount, unsigned int currContext, QString contextName);
    void activationWarning(QString contextName, QString warning);
    void prepareProgess(unsigned int contextCount, unsigned int currContext, QString contextName);
    void prepareWarning(QString contextName, QString warning);

private:
    QString dirnameFor(const Recipe& recipe) const;
    QString filenameFor(const Recipe& recipe) const;
    void saveBackupData(const Recipe& recipe) const;
    void saveToc(const std::vector<Recipe>& recipes) const;
    //! Throws unless the record's folder can be written without touching another
    //! listed recipe's folder; `replaced` is the index of the listed record it replaces.
    void checkFolderIsFree(const Recipe& recipe, int replaced, const QString& operation) const;
    //! Deletes a recipe's folder unless another listed record still names it.
    void removeFolderOf(const Recipe& recipe) const;
    QList<RecipeContext*> collectActivatedContexts(const QString& dir, const QList<QString>& contextNames) const;
    int firstListed(const QUuid& id, const QString& operation) const;

    QString m_folder;
    std::vector<Recipe> m_recipes;
};
} // namespace RTE
