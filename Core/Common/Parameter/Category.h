#pragma once

#include "Core/Common/Parameter/Node.h"

#include <QStringList>

#include <list>

namespace RTE::Parameter
{
//! Groups child nodes with distinct names and resolves "."-separated paths through
//! nested categories. It has no meta-object of its own.
class WEXBASE_EXPORT C_Category : public C_Node
{
public:
    using ChildList = std::list<std::shared_ptr<C_Node>>;

    explicit C_Category(const QString& label = QString(), const QString& name = QString(),
                        const QString& description = QString());
    ~C_Category() override;

    bool operator==(const C_Node& other) const override;
    virtual bool operator!=(const C_Node& other) const;

    virtual ChildList GetChildList() const;
    //! Replaces the children by a copy of the list; no name check, no signal. Refuses null
    //! nodes and nodes that hold this category.
    virtual void SetChildList(const ChildList& list);
    //! Removes all children; no signal.
    virtual void ClearChildList();
    //! Resolves a "."-separated path below this category.
    virtual std::shared_ptr<C_Node> GetChild(const QString& path) const;
    virtual bool Contains(const QString& path) const;
    virtual bool empty() const;
    //! Appends a node whose name no child carries yet and notifies.
    virtual void AddChild(std::shared_ptr<C_Node> node);
    //! Removes the first child of that name and notifies.
    virtual void RemoveChild(const QString& name);

    ChildList::const_iterator FindChild(const QString& name) const;

    QStringList missingNodesIn(std::shared_ptr<C_Category> other) const;
    QStringList missingNodesIn(std::shared_ptr<C_Category> other, const QString& prefix) const;
    QStringList allChildrenPaths(const QString& prefix) const;

    QString GetTypeName() const override;
    static QString GetStaticTypeName();
    void CopyValues(std::shared_ptr<C_Node> source) override;
    void EnableSignals(bool enable) override;
    bool AreSignalsEnabled() const override;
    void NotifyValueChangedWithValue() override;

private:
    //! The node at a non-empty path; null for a missing element unless mustExist.
    std::shared_ptr<C_Node> Resolve(const QString& path, bool mustExist) const;

    ChildList m_children;
};

WEXBASE_EXPORT std::shared_ptr<C_Category> CreateCategory(const QString& name, const QString& label,
                                                          const QString& description);
WEXBASE_EXPORT std::shared_ptr<C_Category> CastToCategory(std::shared_ptr<C_Node> node);
//! Adds every child of source to target (shared, not copied); stops at the first refused child.
WEXBASE_EXPORT void InsertChildrenAndFlatten(std::shared_ptr<C_Category> target, std::shared_ptr<C_Category> source);
} // namespace RTE::Parameter
