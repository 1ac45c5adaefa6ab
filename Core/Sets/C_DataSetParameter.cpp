/*
 * Keeps the named values of a set as child nodes of one parameter tree. The public overloads look
 * a node up with GetChild and hand it to addValue, setValue or getValue, which reach the matching
 * node class through NodeKind. Add creates missing parameters and raises an error on a wrong kind,
 * whereas SetValue and GetValue answer both cases with false. Nothing here takes a lock.
 */
#include "Core/Sets/C_DataSetParameter.h"

#include "Core/Common/Parameter/NumericValue.h"
#include "Core/Common/Parameter/Text.h"
#include "Core/Common/Parameter/Tree.h"

#include <limits>

namespace SetApi
{
namespace
{
using namespace RTE::Parameter;

// The length is passed along, so a name is converted whole even if it contains a null character.
QString nameText(const std::string& name)
{
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

std::shared_ptr<C_Node> makeNode(const std::string& name, int value)
{
    const QString text = nameText(name);
    return CreateInteger(text, text, QString(), ReadWrite, value, std::numeric_limits<int>::min(),
                         std::numeric_limits<int>::max(), C_Integer::EditorSpinBox);
}

std::shared_ptr<C_Node> makeNode(const std::string& name, double value)
{
    const QString text = nameText(name);
    const double largest = std::numeric_limits<double>::max();
    // The lower bound is the negated maximum because numeric_limits<double>::min() is the smallest
    // positive normal value, not the most negative one. The node starts at 0.0 so that the real
    // value goes through SetValue and its check.
    auto node = CreateDouble(text, text, QString(), ReadWrite, 0.0, -largest, largest, C_Double::EditorSpinBox, 2);
    node->SetValue(value); // checks the range before the node is stored
    return node;
}

std::shared_ptr<C_Node> makeNode(const std::string& name, const QString& value)
{
    const QString text = nameText(name);
    return CreateText(text, text, QString(), ReadWrite, value, C_Text::EditorLineEdit);
}

// Gives null for a null node as well as for another kind, so callers handle a missing name and a
// wrong kind with one test.
template <typename Kind>
std::shared_ptr<Kind> castNode(const std::shared_ptr<C_Node>& node)
{
    return std::dynamic_pointer_cast<Kind>(node);
}

// The value of a node of the store's three kinds, one template for the typed access.
template <typename T>
struct NodeKind;
// The cast of each specialisation raises an error on a wrong kind and serves addValue. setValue
// and getValue use only Type, get and set, and test the kind with castNode instead.
template <>
struct NodeKind<int>
{
    using Type = C_Integer;
    static std::shared_ptr<Type> cast(std::shared_ptr<C_Node> node) { return CastToInteger(std::move(node)); }
    // Integer nodes are created with the limits of int as their range, so the narrowing loses
    // nothing.
    static int get(const Type& node) { return static_cast<int>(node.GetValue()); }
    static void set(Type& node, int value) { node.SetValue(value); }
};
template <>
struct NodeKind<double>
{
    using Type = C_Double;
    static std::shared_ptr<Type> cast(std::shared_ptr<C_Node> node) { return CastToDouble(std::move(node)); }
    static double get(const Type& node) { return node.GetValue(); }
    static void set(Type& node, double value) { node.SetValue(value); }
};
template <>
struct NodeKind<QString>
{
    using Type = C_Text;
    static std::shared_ptr<Type> cast(std::shared_ptr<C_Node> node) { return CastToText(std::move(node)); }
    static QString get(const Type& node) { return node.GetValue(); }
    static void set(Type& node, const QString& value) { node.SetValue(value); }
};

// An existing node is changed in place and keeps its position: Add("SetStart", 5) leaves it at
// index 4. Add("SetStart", 1.5) fails in the cast, before anything is stored.
template <typename T>
void addValue(C_Tree& tree, std::shared_ptr<C_Node> existing, const std::string& name, const T& value)
{
    if (existing)
        NodeKind<T>::set(*NodeKind<T>::cast(std::move(existing)), value);
    else
        tree.AddChild(makeNode(name, value));
}

template <typename T>
bool setValue(std::shared_ptr<C_Node> node, const T& value)
{
    auto typed = castNode<typename NodeKind<T>::Type>(node);
    if (!typed)
        return false;
    NodeKind<T>::set(*typed, value);
    return true;
}

// The output is cleared before the kind is tested, so a caller's old 7 becomes 0 when the read
// fails. Kinds are not converted: reading "SetStart" into a double gives false and 0.0.
template <typename T>
bool getValue(std::shared_ptr<C_Node> node, T& value)
{
    value = T();
    auto typed = castNode<typename NodeKind<T>::Type>(node);
    if (!typed)
        return false;
    value = NodeKind<T>::get(*typed);
    return true;
}
} // namespace

// The argument types matter, since the first value fixes the kind: with 1.0 instead of 1, "SetInc"
// would be floating-point and the integer SetValue would return false. The order of the calls sets
// the indices GetName uses, from "SetType" at 0 to "SetLoadCallback" at 10.
C_DataSetParameter::C_DataSetParameter() : m_tree(RTE::Parameter::CreateTree())
{
    Add("SetType", 0);
    Add("SetGroups", QString());
    Add("SetTime", QString());
    Add("SetComments", QString());
    Add("SetStart", 1);
    Add("SetInc", 1);
    Add("SetEnd", 0);
    Add("SetSourceSet", QString());
    Add("SetTitle", QString());
    Add("SetViewCallback", QString());
    Add("SetLoadCallback", QString());
}

C_DataSetParameter::~C_DataSetParameter() = default;

// The store looks its names up itself rather than through the tree's paths, so that a name
// holding "." is one parameter like any other.
std::shared_ptr<RTE::Parameter::C_Node> C_DataSetParameter::GetChild(const std::string& name) const
{
    const QString text = nameText(name);
    // A linear scan in stored order. Add appends only a name that this scan did not find, which
    // keeps names unique. The caller shares the returned node with the store, so a change made
    // through it changes the parameter.
    for (const auto& node : m_tree->GetChildList())
    {
        if (node->GetName() == text)
            return node;
    }
    return nullptr;
}

void C_DataSetParameter::Add(const std::string& name, int value)
{
    addValue(*m_tree, GetChild(name), name, value);
}

void C_DataSetParameter::Add(const std::string& name, double value)
{
    addValue(*m_tree, GetChild(name), name, value);
}

void C_DataSetParameter::Add(const std::string& name, const QString& value)
{
    addValue(*m_tree, GetChild(name), name, value);
}

bool C_DataSetParameter::SetValue(const std::string& name, int value)
{
    return setValue(GetChild(name), value);
}

bool C_DataSetParameter::SetValue(const std::string& name, double value)
{
    return setValue(GetChild(name), value);
}

bool C_DataSetParameter::SetValue(const std::string& name, const QString& value)
{
    return setValue(GetChild(name), value);
}

bool C_DataSetParameter::GetValue(const std::string& name, QString& value) const
{
    return getValue(GetChild(name), value);
}

bool C_DataSetParameter::GetValue(const std::string& name, int& value) const
{
    return getValue(GetChild(name), value);
}

bool C_DataSetParameter::GetValue(const std::string& name, double& value) const
{
    return getValue(GetChild(name), value);
}

bool C_DataSetParameter::Has(const std::string& name) const
{
    return GetChild(name) != nullptr;
}

unsigned long C_DataSetParameter::GetSize() const
{
    return static_cast<unsigned long>(m_tree->GetChildList().size());
}

std::string C_DataSetParameter::GetName(unsigned long index) const
{
    const auto children = m_tree->GetChildList();
    // In a new store the indices 0 to 10 are valid and 11 gives the empty name. The check must
    // come before the advance, which would otherwise run past the end.
    if (index >= children.size())
        return {};
    auto it = children.begin();
    std::advance(it, static_cast<long>(index));
    return (*it)->GetName().toUtf8().toStdString();
}

// False also for a missing name. An integer parameter is recognised by Has being true while
// IsString and IsDouble are both false.
bool C_DataSetParameter::IsString(const std::string& name) const
{
    return castNode<RTE::Parameter::C_Text>(GetChild(name)) != nullptr;
}

bool C_DataSetParameter::IsDouble(const std::string& name) const
{
    return castNode<RTE::Parameter::C_Double>(GetChild(name)) != nullptr;
}
} // namespace SetApi
