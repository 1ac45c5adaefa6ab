#pragma once

#include "Core/Common/Parameter/Action.h"
#include "Core/Common/Parameter/Bool.h"
#include "Core/Common/Parameter/Category.h"
#include "Core/Common/Parameter/Enumeration.h"
#include "Core/Common/Parameter/List.h"
#include "Core/Common/Parameter/NumericValue.h"
#include "Core/Common/Parameter/NumericValueList.h"
#include "Core/Common/Parameter/Text.h"

#include <functional>
#include <mutex>

namespace RTE::Parameter
{
class C_Tree;

//! The paths that exist on only one side of a value copy between two trees.
struct WEXBASE_EXPORT StructuralDiffs
{
    StructuralDiffs(const C_Tree& source, C_Tree& target);
    bool empty() const;

    const C_Tree& source;
    QStringList nodesMissingInSource;
    C_Tree& target;
    QStringList nodesMissingInTarget;
};

//! Replaces the built-in value copy of a tree; supplied by callers of the library.
class WEXBASE_EXPORT CopyHandler
{
public:
    virtual ~CopyHandler();
    virtual void Copy(const C_Tree& source, C_Tree& target) = 0;
};

struct WEXBASE_EXPORT C_TreeData
{
    C_TreeData();
    ~C_TreeData();

    std::shared_ptr<C_Category> rootCategory;
    std::recursive_mutex mutex;
    std::function<void(StructuralDiffs&)> mergeHandler;
    std::unique_ptr<CopyHandler> copyHandler;
};

//! A root category with a recursive lock, typed lookups by "."-separated path, value copying
//! between trees of like structure and hooks for custom copies and structural differences.
//! Every operation holds the tree's lock except the casts of the typed getters.
class WEXBASE_EXPORT C_Tree
{
public:
    C_Tree();
    virtual ~C_Tree();

    virtual bool Contains(const QString& path) const;
    virtual bool empty() const;
    virtual std::shared_ptr<C_Node> Get(const QString& path) const;
    virtual std::shared_ptr<C_Integer> GetInteger(const QString& path) const;
    virtual std::shared_ptr<C_Double> GetDouble(const QString& path) const;
    virtual std::shared_ptr<C_Enumeration> GetEnumeration(const QString& path) const;
    virtual std::shared_ptr<C_Category> GetCategory(const QString& path) const;
    virtual std::shared_ptr<C_Text> GetText(const QString& path) const;
    virtual std::shared_ptr<C_Bool> GetBool(const QString& path) const;
    virtual std::shared_ptr<C_Action> GetAction(const QString& path) const;
    virtual std::shared_ptr<C_List> GetList(const QString& path) const;
    virtual std::shared_ptr<C_IntegerList> GetIntegerList(const QString& path) const;
    virtual std::shared_ptr<C_DoubleList> GetDoubleList(const QString& path) const;
    virtual std::shared_ptr<C_TextList> GetTextList(const QString& path) const;
    virtual void CopyValues(std::shared_ptr<C_Tree> other);
    //! Copies values from other (locking this tree only), then reports structural differences
    //! to the merge handler.
    virtual void copyValuesFrom(const C_Tree& other);
    virtual void setCopyHandler(std::unique_ptr<CopyHandler> handler);
    virtual void setMergeHandler(std::function<void(StructuralDiffs&)> handler);
    virtual std::list<std::shared_ptr<C_Node>> GetChildList() const;
    virtual void AddChild(std::shared_ptr<C_Node> node);
    //! The category then holds the same node objects as the root.
    virtual void CopyToCategory(std::shared_ptr<C_Category> category);
    //! The root then holds the same node objects as the category.
    virtual void CopyFromCategory(std::shared_ptr<C_Category> category);
    virtual std::shared_ptr<C_Category> GetRootCategory() const;
    virtual bool operator==(const C_Tree& other) const;
    virtual bool operator!=(const C_Tree& other) const;

private:
    std::shared_ptr<C_TreeData> m_data;
};

WEXBASE_EXPORT std::shared_ptr<C_Tree> CreateTree();
//! A new tree whose root holds the category's children (shared, not copied).
WEXBASE_EXPORT std::shared_ptr<C_Tree> CreateTreeFromCategory(std::shared_ptr<C_Category> category);
} // namespace RTE::Parameter
