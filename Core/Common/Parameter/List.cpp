/*
 * Implements an ordered list node whose entries are shared pointers to other nodes. Append and
 * Clear change the entries first and then notify through C_Node, so slots see the new state;
 * CopyValues rebuilds the entries through the allocator given at construction. Dumping, comparing
 * and switching signals run over the entries too, which is why Append must keep the list out of
 * its own subtree.
 */
#include "Core/Common/Parameter/List.h"

#include "Core/Common/Parameter/Category.h"
#include "Core/Common/Parameter/NodeDetail.h"

#include <sstream>

namespace RTE::Parameter
{
const QString C_List::EditorLineEdit = QStringLiteral("LineEdit");
const QString C_List::EditorTreeView = QStringLiteral("TreeView");
const QString C_List::EditorListView = QStringLiteral("ListView");

C_List::C_List(Allocator allocator) : m_allocator(std::move(allocator)) {}

C_List::~C_List() = default;

bool C_List::operator==(const C_Node& other) const
{
    auto otherList = dynamic_cast<const C_List*>(&other);
    // The sizes must match before the loop, because it indexes both vectors with the same i.
    if (!otherList || !BaseEquals(other) || m_entries.size() != otherList->m_entries.size())
        return false;
    // Entries count by their texts, access modes and visibility only, not by kind or value.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (!m_entries[i]->C_Node::operator==(*otherList->m_entries[i]))
            return false;
    return true;
}

bool C_List::operator!=(const C_Node& other) const
{
    return !(*this == other);
}

void C_List::NotifyEvent()
{
    NotifyValueChanged();
    // Each entry applies its own signals flag, and a nested list notifies only for itself, not for
    // its entries.
    for (const auto& entry : m_entries)
        entry->NotifyValueChanged();
}

unsigned int C_List::GetLength() const
{
    return static_cast<unsigned int>(m_entries.size());
}

std::shared_ptr<C_Node> C_List::GetAt(unsigned int index) const
{
    if (index >= m_entries.size())
        RTE_THROW(RTE::Exception, QStringLiteral("Index %1 is out of range.").arg(index));
    return m_entries[index];
}

void C_List::Append(std::shared_ptr<C_Node> node)
{
    RTE_NOT_NULL(node);
    // Without this check a list could own itself, and dump or EnableSignals would recurse without
    // end. The same node may still be appended twice.
    if (Detail::HoldsNode(*node, this))
        RTE_THROW(RTE::Exception,
                  QStringLiteral("Cannot append entry. The entry would contain its own list: ") + node->GetName());
    m_entries.push_back(std::move(node));
    NotifyValueChanged();
}

void C_List::EraseAt(unsigned int index)
{
    RTE_VERIFY(index < m_entries.size(), QStringLiteral("Invalid index"));
    m_entries.erase(m_entries.begin() + index);
}

void C_List::Clear()
{
    if (m_entries.empty())
        return;
    m_entries.clear();
    NotifyValueChanged();
}

std::string C_List::dump() const
{
    std::ostringstream stream;
    stream << C_Node::dump() << " ";
    for (size_t i = 0; i < m_entries.size(); ++i)
        stream << "[" << i << "]" << m_entries[i]->dump() << " ";
    return stream.str();
}

QString C_List::GetTypeName() const
{
    return GetStaticTypeName();
}
QString C_List::GetStaticTypeName()
{
    return QStringLiteral("List");
}

void C_List::CopyValues(std::shared_ptr<C_Node> source)
{
    RTE_VERIFY(static_cast<bool>(m_allocator), QStringLiteral("Allocator for list entry is NULL."));
    if (source.get() == this)
        return;
    // The cast throws for a null source or another kind, so it has to come before the clear to
    // keep the old entries in that case.
    const auto sourceList = CastToList(std::move(source));
    m_entries.clear();
    for (const auto& sourceEntry : sourceList->m_entries)
    {
        auto entry = m_allocator();
        RTE_VERIFY(entry != nullptr, QStringLiteral("Allocator for list entry returned NULL."));
        m_entries.push_back(entry);
        // Only the value state comes from the source; the entry's texts and access mode stay as
        // the allocator made them.
        entry->CopyValues(sourceEntry);
    }
}

void C_List::EnableSignals(bool enable)
{
    // Entries may be shared, so this switches them for their other holders as well; an entry
    // appended later keeps its own flag.
    C_Node::EnableSignals(enable);
    Detail::EnableSignalsOf(m_entries, enable);
}

bool C_List::AreSignalsEnabled() const
{
    // One enabled entry is enough for true, although NotifyValueChanged looks at the list's own
    // flag alone.
    return C_Node::AreSignalsEnabled() || Detail::AnySignalsEnabled(m_entries);
}

void C_List::NotifyValueChangedWithValue() {}

std::shared_ptr<C_List> CreateList(const QString& name, const QString& label, const QString& description,
                                   C_List::Allocator allocator, const QString& preferredEditor)
{
    // A list keeps the undefined access mode of a new node.
    return Detail::CreateNode<C_List>(name, label, description, UndefinedAccesMode, preferredEditor,
                                      std::move(allocator));
}

std::shared_ptr<C_List> CastToList(std::shared_ptr<C_Node> node)
{
    return Detail::CastNode<C_List>(node);
}
} // namespace RTE::Parameter
