/*
 * Puts a recursive lock around one root category and passes path lookups, child handling and
 * comparison on to it. Typed getters fetch the node with Get and cast it afterwards. A value copy
 * runs the installed copy handler or else the root's own copy, and then hands the merge handler
 * the paths found on one side only. Both handlers run while the target tree is locked; the
 * recursive mutex lets them call that tree again from the same thread.
 */
#include "Core/Common/Parameter/Tree.h"

namespace RTE::Parameter
{
using Lock = std::lock_guard<std::recursive_mutex>;

// Keeps references to both trees, so the object must not outlive either of them. The path lists
// start empty and are filled by copyValuesFrom.
StructuralDiffs::StructuralDiffs(const C_Tree& sourceTree, C_Tree& targetTree) : source(sourceTree), target(targetTree)
{
}

bool StructuralDiffs::empty() const
{
    return nodesMissingInSource.isEmpty() && nodesMissingInTarget.isEmpty();
}

CopyHandler::~CopyHandler() = default;

C_TreeData::C_TreeData()
    : rootCategory(CreateCategory(QStringLiteral("Root"), QStringLiteral("Root"),
                                  QStringLiteral("This root category is only for internal use as member of C_Tree")))
{
}

C_TreeData::~C_TreeData() = default;

// The data sits behind a shared pointer, so a copied C_Tree object shares root, lock and handlers
// with the one it came from.
C_Tree::C_Tree() : m_data(std::make_shared<C_TreeData>()) {}

C_Tree::~C_Tree() = default;

bool C_Tree::Contains(const QString& path) const
{
    Lock lock(m_data->mutex);
    return m_data->rootCategory->Contains(path);
}

bool C_Tree::empty() const
{
    Lock lock(m_data->mutex);
    return m_data->rootCategory->empty();
}

std::shared_ptr<C_Node> C_Tree::Get(const QString& path) const
{
    Lock lock(m_data->mutex);
    // The shared pointer keeps the node alive after the lock is released, but the tree's lock does
    // not cover later work on that node.
    return m_data->rootCategory->GetChild(path);
}

std::shared_ptr<C_Integer> C_Tree::GetInteger(const QString& path) const
{
    // Like the other typed getters, this uses the virtual Get, so a subclass that overrides Get
    // changes them all.
    return CastToInteger(Get(path));
}
std::shared_ptr<C_Double> C_Tree::GetDouble(const QString& path) const
{
    return CastToDouble(Get(path));
}
std::shared_ptr<C_Enumeration> C_Tree::GetEnumeration(const QString& path) const
{
    return CastToEnumeration(Get(path));
}
std::shared_ptr<C_Category> C_Tree::GetCategory(const QString& path) const
{
    return CastToCategory(Get(path));
}
std::shared_ptr<C_Text> C_Tree::GetText(const QString& path) const
{
    return CastToText(Get(path));
}
std::shared_ptr<C_Bool> C_Tree::GetBool(const QString& path) const
{
    return CastToBool(Get(path));
}
std::shared_ptr<C_Action> C_Tree::GetAction(const QString& path) const
{
    return CastToAction(Get(path));
}
std::shared_ptr<C_List> C_Tree::GetList(const QString& path) const
{
    return CastToList(Get(path));
}
std::shared_ptr<C_IntegerList> C_Tree::GetIntegerList(const QString& path) const
{
    return CastToIntegerList(Get(path));
}
std::shared_ptr<C_DoubleList> C_Tree::GetDoubleList(const QString& path) const
{
    return CastToDoubleList(Get(path));
}
std::shared_ptr<C_TextList> C_Tree::GetTextList(const QString& path) const
{
    return CastToTextList(Get(path));
}

void C_Tree::CopyValues(std::shared_ptr<C_Tree> other)
{
    copyValuesFrom(*RTE_NOT_NULL(other));
}

void C_Tree::copyValuesFrom(const C_Tree& other)
{
    // Only this tree is locked, so that two threads copying in opposite directions cannot
    // deadlock on each other's locks.
    Lock lock(m_data->mutex);
    // GetRootCategory takes no lock, which keeps the copy to one lock. The caller has to see to it
    // that no other thread changes the other tree meanwhile.
    const auto otherRoot = other.GetRootCategory();
    // A copy handler replaces the built-in copy and does not add to it. It must not call
    // setCopyHandler on this tree while it runs, as that would destroy it.
    if (m_data->copyHandler)
        m_data->copyHandler->Copy(other, *this);
    else
        m_data->rootCategory->CopyValues(otherRoot);
    // Without a merge handler nobody would receive the differences, so the comparison of both
    // trees is skipped.
    if (!m_data->mergeHandler)
        return;
    StructuralDiffs diffs(other, *this);
    // The lists are built after the copy and describe the state it left. A node that exists in
    // this tree but not in other is listed in nodesMissingInSource, the reverse case in
    // nodesMissingInTarget.
    diffs.nodesMissingInSource = m_data->rootCategory->missingNodesIn(otherRoot);
    diffs.nodesMissingInTarget = otherRoot->missingNodesIn(m_data->rootCategory);
    if (!diffs.empty())
        m_data->mergeHandler(diffs);
}

void C_Tree::setCopyHandler(std::unique_ptr<CopyHandler> handler)
{
    Lock lock(m_data->mutex);
    // A null pointer brings back the built-in copy.
    m_data->copyHandler = std::move(handler);
}

void C_Tree::setMergeHandler(std::function<void(StructuralDiffs&)> handler)
{
    Lock lock(m_data->mutex);
    // An empty function turns the reporting of differences off.
    m_data->mergeHandler = std::move(handler);
}

std::list<std::shared_ptr<C_Node>> C_Tree::GetChildList() const
{
    Lock lock(m_data->mutex);
    return m_data->rootCategory->GetChildList();
}

void C_Tree::AddChild(std::shared_ptr<C_Node> node)
{
    Lock lock(m_data->mutex);
    m_data->rootCategory->AddChild(std::move(node));
}

void C_Tree::CopyToCategory(std::shared_ptr<C_Category> category)
{
    Lock lock(m_data->mutex);
    RTE_NOT_NULL(category)->SetChildList(m_data->rootCategory->GetChildList());
}

void C_Tree::CopyFromCategory(std::shared_ptr<C_Category> category)
{
    Lock lock(m_data->mutex);
    m_data->rootCategory->SetChildList(RTE_NOT_NULL(category)->GetChildList());
}

std::shared_ptr<C_Category> C_Tree::GetRootCategory() const
{
    // The pointer is set when the data is constructed and not replaced afterwards, so reading it
    // needs no lock. Work done through the returned category bypasses the tree's lock.
    return m_data->rootCategory;
}

bool C_Tree::operator==(const C_Tree& other) const
{
    Lock lock(m_data->mutex);
    // Locks this tree alone, as the copy does, so a == b in one thread and b == a in another
    // cannot block each other.
    return *m_data->rootCategory == *other.GetRootCategory();
}

bool C_Tree::operator!=(const C_Tree& other) const
{
    return !(*this == other);
}

std::shared_ptr<C_Tree> CreateTree()
{
    return std::make_shared<C_Tree>();
}

std::shared_ptr<C_Tree> CreateTreeFromCategory(std::shared_ptr<C_Category> category)
{
    auto tree = CreateTree();
    // Adds the children one at a time in the category's order; an empty category gives an empty
    // tree.
    for (const auto& child : RTE_NOT_NULL(category)->GetChildList())
        tree->AddChild(child);
    return tree;
}
} // namespace RTE::Parameter
