#pragma once

// Recipe contexts: the parts of a host application's state that recipes store and
// apply again. The host implements one RecipeContext per part and registers it once
// with the process-wide registry; the recipes reach contexts only through it.

#include "Core/Common/WexbaseExport.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace RTE
{
//! One part of a host's state in recipes. Every folder handed in is the absolute path
//! of the context's own sub-folder of one recipe. Checks answer 0, 1 or 2 (meaning is
//! the host's convention); the recipes take the largest answer and stop at 2.
class WEXBASE_EXPORT RecipeContext
{
public:
    //! One entry of a context, the thing a save stores; a save that names none hands
    //! in the empty name and the number -1.
    struct EntryId
    {
        QString m_name;
        qint64 m_number = -1;
    };

    virtual ~RecipeContext();

    //! The registry key and the sub-folder name in every recipe; must never change.
    virtual QString name() const = 0;
    virtual QString displayName() const = 0;
    //! Activation asks contexts with a higher priority first.
    virtual int activationPriority() const = 0;
    //! The folder may be missing.
    virtual QString summary(const QString& folder) const = 0;
    //! Appends its texts to messages.
    virtual int checkActivateOk(const QString& folder, bool flag, QList<QString>* messages) = 0;
    //! Returns warnings.
    virtual QList<QString> prepareActivate(bool flag) = 0;
    //! Returns warnings.
    virtual QList<QString> activate(const QString& folder, bool flag) = 0;
    //! Appends its texts to messages.
    virtual int checkSaveOk(EntryId& entry, QList<QString>* messages) = 0;
    //! Returns warnings.
    virtual QList<QString> prepareSave(EntryId& entry) = 0;
    //! Writes the entry into the folder, which exists; returns messages.
    virtual QList<QString> save(const QString& folder, EntryId& entry) = 0;
};

//! Owns recipe contexts in order of registration; names are unique without regard to case.
class WEXBASE_EXPORT RecipeContextRegistry
{
public:
    RecipeContextRegistry();
    RecipeContextRegistry(const RecipeContextRegistry&) = delete;
    RecipeContextRegistry& operator=(const RecipeContextRegistry&) = delete;
    //! Destroys the contexts, the last registered first.
    ~RecipeContextRegistry();

    //! Not empty, none of / \ : * ? " < > |, and not "." or ".." (which would make a
    //! context's folder the recipe's own folder or its parent).
    static bool isValidContextName(const QString& name);

    //! Takes the context. Throws RTE::Exception for a null context, an invalid name or a
    //! name that is registered already; the context passed in is then destroyed.
    void add(std::unique_ptr<RecipeContext> context);
    bool contains(const QString& name) const;
    //! Index of the context of that name without regard to case, or -1.
    int find(const QString& name) const;
    //! Destroys the context of that name; nothing for an unknown name.
    void remove(const QString& name);
    //! Destroys all contexts, the last registered first.
    void clear();
    //! The names in order of registration, asked anew from each context.
    std::vector<QString> entries() const;
    //! The context of that name or null; the registry keeps ownership.
    RecipeContext* get(const QString& name) const;

private:
    std::vector<std::unique_ptr<RecipeContext>> m_contexts;
};

//! The process-wide registry, created empty on first use.
WEXBASE_EXPORT RecipeContextRegistry& recipeContextRegistry();
} // namespace RTE
