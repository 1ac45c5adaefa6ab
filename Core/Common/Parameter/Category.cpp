/*
 * Implements the inner nodes of the parameter tree. A category keeps an ordered list of shared
 * children, finds them by exact name and follows dotted paths from category to category. Both ways
 * of putting children in run the same check against null and cycles, because lookup, comparison
 * and the path listings dereference children unchecked and recurse without a depth limit. Distinct
 * names are enforced by AddChild only.
 */
#include "Core/Common/Parameter/Category.h"

#include "Core/Common/Parameter/List.h"
#include "Core/Common/Parameter/NodeDetail.h"

namespace RTE::Parameter
{
namespace
{
//! Refuses a child that is null or that holds the category it is to be put into, since every
//! recursive operation of the tree assumes that the hierarchy has no cycle.
void CheckNewChild(const C_Category& category, const std::shared_ptr<C_Node>& node)
{
    // The null check has to come first because the search below dereferences the node. If A holds
    // B, adding A to B is refused: the search starts at A and reaches B. Adding a category to
    // itself is refused as well, since the search also compares its starting node.
    RTE_NOT_NULL(node);
    if (Detail::HoldsNode(*node, &category))
        RTE_THROW(RTE::Exception,
                  QStringLiteral("Cannot add child. The child would contain its own category: ") + node->GetName());
}
} // namespace

// Searches depth first by address, not by equality, through categories and lists alike; other
// kinds of node have no children to visit. The starting node itself counts as held.
bool Detail::HoldsNode(const C_Node& node, const C_Node* target)
{
    if (&node == target)
        return true;
    if (auto category = dynamic_cast<const C_Category*>(&node))
    {
        for (const auto& child : category->GetChildList())
            if (child && HoldsNode(*child, target))
                return true;
    }
    else if (auto list = dynamic_cast<const C_List*>(&node))
    {
        for (unsigned int i = 0; i < list->GetLength(); ++i)
            if (auto entry = list->GetAt(i); entry && HoldsNode(*entry, target))
                return true;
    }
    return false;
}

C_Category::C_Category(const QString& label, const QString& name, const QString& description)
    : C_Node(label, name, description, UndefinedAccesMode, Visible4Customer, QString(), true)
{
}

C_Category::~C_Category() = default;

bool C_Category::operator==(const C_Node& other) const
{
    auto otherCategory = dynamic_cast<const C_Category*>(&other);
    // The sizes must agree before the loop, which advances both iterators but tests only one for
    // the end. Children are compared in pairs by position, so the same children in another order
    // make the categories unequal.
    if (!otherCategory || !BaseEquals(other) || m_children.size() != otherCategory->m_children.size())
        return false;
    auto mine = m_children.begin();
    for (auto theirs = otherCategory->m_children.begin(); theirs != otherCategory->m_children.end(); ++theirs, ++mine)
    {
        if (!(**theirs == **mine))
            return false;
    }
    return true;
}

bool C_Category::operator!=(const C_Node& other) const
{
    return !(*this == other);
}

C_Category::ChildList C_Category::GetChildList() const
{
    // The caller gets its own list, so it may add or remove children while iterating, but the
    // nodes in it are shared with this category.
    return m_children;
}

void C_Category::SetChildList(const ChildList& list)
{
    if (&list == &m_children)
        return;
    // The whole list is checked before anything is replaced, so a refused node leaves the present
    // children untouched.
    for (const auto& node : list)
        CheckNewChild(*this, node);
    m_children = list;
}

void C_Category::ClearChildList()
{
    m_children.clear();
}

std::shared_ptr<C_Node> C_Category::GetChild(const QString& path) const
{
    RTE_VERIFY(!path.isEmpty(), QStringLiteral("Path is empty"));
    return Resolve(path, true);
}

bool C_Category::Contains(const QString& path) const
{
    return !path.isEmpty() && Resolve(path, false) != nullptr;
}

// Walks down one path element per round. For "A.B.C" it looks up A here, B in A and C in B, and
// returns C because it is the last of three elements. The raw pointer to the current category
// stays valid because its parent's list keeps owning it.
std::shared_ptr<C_Node> C_Category::Resolve(const QString& path, bool mustExist) const
{
    // Empty elements stay elements: "A." asks for a child of A with an empty name.
    const QStringList elements = path.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const C_Category* current = this;
    for (qsizetype i = 0;; ++i)
    {
        const auto found = current->FindChild(elements[i]);
        if (found == current->m_children.end())
        {
            // Covers missing elements only. The cast further down is made in either mode, so its
            // error also reaches callers of Contains.
            if (!mustExist)
                return nullptr;
            // A missing element is an expected answer for callers that probe paths: it is
            // thrown without location and log entry.
            throw RTE::VerificationFailed(QStringLiteral("Value with name '%1' not found").arg(elements[i]));
        }
        if (i + 1 == elements.size())
            return *found;
        // A path through a node of another kind is an error, not a missing node.
        current = CastToCategory(*found).get();
    }
}

bool C_Category::empty() const
{
    return m_children.empty();
}

void C_Category::AddChild(std::shared_ptr<C_Node> node)
{
    // Both checks precede the insertion, so a refused node changes nothing and sends no
    // notification.
    CheckNewChild(*this, node);
    const QString name = node->GetName();
    if (FindChild(name) != m_children.end())
        RTE_THROW(RTE::Exception,
                  QStringLiteral("Cannot add child. This category already contains a child with the name ") + name);
    m_children.push_back(std::move(node));
    NotifyValueChanged();
}

void C_Category::RemoveChild(const QString& name)
{
    const auto found = FindChild(name);
    if (found == m_children.end())
        RTE_THROW(RTE::Exception,
                  QStringLiteral("Cannot remove child. This category does not contain a child with the name ") + name);
    m_children.erase(found);
    NotifyValueChanged();
}

// Returns the first match, which matters after SetChildList because that method accepts duplicate
// names. The end iterator means no match and must not be dereferenced.
C_Category::ChildList::const_iterator C_Category::FindChild(const QString& name) const
{
    for (auto it = m_children.begin(); it != m_children.end(); ++it)
        if ((*it)->GetName() == name)
            return it;
    return m_children.end();
}

QStringList C_Category::missingNodesIn(std::shared_ptr<C_Category> other) const
{
    return missingNodesIn(std::move(other), QString());
}

// Lists the paths of nodes that exist here but have no counterpart of the same name and type in
// the other category. With A holding x and y here, and A holding only x there, the result is
// "A.y"; without any A there it is "A", "A.x", "A.y". Additional nodes in the other category are
// not reported.
QStringList C_Category::missingNodesIn(std::shared_ptr<C_Category> other, const QString& prefix) const
{
    RTE_NOT_NULL(other);
    const QString base = prefix.isEmpty() ? QString() : prefix + QLatin1Char('.');
    const QString categoryType = GetStaticTypeName();
    QStringList result;
    for (const auto& child : m_children)
    {
        const QString path = base + child->GetName();
        const auto match = other->FindChild(child->GetName());
        if (match != other->m_children.end() && (*match)->GetTypeName() == child->GetTypeName())
        {
            // Matching categories are compared further down, while two matching nodes of another
            // kind count as present whatever their values are.
            if (child->GetTypeName() == categoryType)
                result += CastToCategory(child)->missingNodesIn(CastToCategory(*match), path);
            continue;
        }
        result.append(path);
        if (child->GetTypeName() == categoryType)
            result += CastToCategory(child)->allChildrenPaths(path);
    }
    return result;
}

// Lists each parent before its descendants; an empty prefix yields paths without a leading dot.
QStringList C_Category::allChildrenPaths(const QString& prefix) const
{
    const QString base = prefix.isEmpty() ? QString() : prefix + QLatin1Char('.');
    QStringList result;
    for (const auto& child : m_children)
    {
        const QString path = base + child->GetName();
        result.append(path);
        if (child->GetTypeName() == GetStaticTypeName())
            result += CastToCategory(child)->allChildrenPaths(path);
    }
    return result;
}

QString C_Category::GetTypeName() const
{
    return GetStaticTypeName();
}
QString C_Category::GetStaticTypeName()
{
    return QStringLiteral("Category");
}

void C_Category::CopyValues(std::shared_ptr<C_Node> source)
{
    const auto sourceCategory = CastToCategory(std::move(source));
    for (const auto& sourceChild : sourceCategory->m_children)
    {
        const auto target = FindChild(sourceChild->GetName());
        // The structure of this category is never changed: a source child without a counterpart of
        // the same name and type is skipped, and children found only here keep their values.
        if (target != m_children.end() && (*target)->GetTypeName() == sourceChild->GetTypeName())
            (*target)->CopyValues(sourceChild);
    }
}

void C_Category::EnableSignals(bool enable)
{
    C_Node::EnableSignals(enable);
    Detail::EnableSignalsOf(m_children, enable);
}

bool C_Category::AreSignalsEnabled() const
{
    // The children are asked only when the node's own answer is false, so a true result does not
    // prove that this node itself has signals enabled.
    return C_Node::AreSignalsEnabled() || Detail::AnySignalsEnabled(m_children);
}

void C_Category::NotifyValueChangedWithValue() {}

std::shared_ptr<C_Category> CreateCategory(const QString& name, const QString& label, const QString& description)
{
    return Detail::CreateNode<C_Category>(name, label, description, ReadWrite, QString());
}

std::shared_ptr<C_Category> CastToCategory(std::shared_ptr<C_Node> node)
{
    return Detail::CastNode<C_Category>(node);
}

void InsertChildrenAndFlatten(std::shared_ptr<C_Category> target, std::shared_ptr<C_Category> source)
{
    RTE_NOT_NULL(target);
    // The loop runs over a copy of the child list, so additions to the target cannot disturb it.
    // Children added before a refusal stay in the target.
    for (const auto& child : RTE_NOT_NULL(source)->GetChildList())
        target->AddChild(child);
}
} // namespace RTE::Parameter
