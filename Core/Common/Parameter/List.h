#pragma once

#include "Core/Common/Parameter/Node.h"

#include <functional>
#include <vector>

namespace RTE::Parameter
{
//! An ordered sequence of nodes made by one allocator, so that a list can be copied entry
//! by entry into fresh nodes. It has no meta-object of its own.
class WEXBASE_EXPORT C_List : public C_Node
{
public:
    using Allocator = std::function<std::shared_ptr<C_Node>()>;

    static const QString EditorLineEdit;
    static const QString EditorTreeView;
    static const QString EditorListView;

    explicit C_List(Allocator allocator);
    ~C_List() override;

    bool operator==(const C_Node& other) const override;
    virtual bool operator!=(const C_Node& other) const;
    //! Notifies for the list, then for every entry in order.
    virtual void NotifyEvent();

    unsigned int GetLength() const;
    std::shared_ptr<C_Node> GetAt(unsigned int index) const;
    //! Appends the node and notifies; refuses a null node and a node that holds this list.
    void Append(std::shared_ptr<C_Node> node);
    //! Removes the entry at index; emits nothing.
    void EraseAt(unsigned int index);
    //! Removes all entries; notifies when there were any.
    void Clear();

    std::string dump() const override;
    QString GetTypeName() const override;
    static QString GetStaticTypeName();
    void CopyValues(std::shared_ptr<C_Node> source) override;
    void EnableSignals(bool enable) override;
    bool AreSignalsEnabled() const override;
    void NotifyValueChangedWithValue() override;

private:
    std::vector<std::shared_ptr<C_Node>> m_entries;
    Allocator m_allocator;
};

WEXBASE_EXPORT std::shared_ptr<C_List> CreateList(const QString& name, const QString& label, const QString& description,
                                                  C_List::Allocator allocator, const QString& preferredEditor);
WEXBASE_EXPORT std::shared_ptr<C_List> CastToList(std::shared_ptr<C_Node> node);
} // namespace RTE::Parameter
