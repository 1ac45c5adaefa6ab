/*
 * Writes parameter nodes and whole trees to Settings and reads them back. A node known only by its
 * base type is dispatched through two maps, from type name to writer and from stored class to
 * reader. The shared fields are stored with the type name as class, and structural kinds add their
 * nested nodes, so both directions recurse. Categories, lists and trees are first written to a
 * scratch document, so a failing nested node does not leave the target half written. The kinds
 * must be registered before the first dispatch, which the initializers at the end do at load time.
 */
#include "Core/Common/Parameter/ParameterStorageDetail.h"

#include "Core/Common/SettingsContainers.h"
#include "Core/Common/SettingsDocument.h"

#include <QObject>

namespace Storage
{
using namespace RTE::Parameter;

namespace
{
// Writers and readers share these keys, and they are part of the stored format. After a key is
// changed, older settings yield the default for that field.
const QString LabelKey = QStringLiteral("Label");
const QString NameKey = QStringLiteral("Name");
const QString DescriptionKey = QStringLiteral("Description");
const QString AccessModeKey = QStringLiteral("AccessMode");
const QString VisibilityLevelKey = QStringLiteral("VisibilityLevel");
const QString ChildListKey = QStringLiteral("ChildList");
const QString ItemsKey = QStringLiteral("Items");
const QString RootKey = QStringLiteral("Root");
const QString TreeClass = QStringLiteral("ParameterTree");

//! Stored trees nest categories and lists; a hostile file could nest them deep enough to
//! exhaust the stack of the recursive reader.
constexpr int MaximumNestingDepth = 256;
// Counted per thread, so trees read in parallel do not add to each other's depth.
thread_local int readingDepth = 0;

//! Runs the writer on a scratch document first and only then on the target, so that a
//! writer that fails part-way leaves the target (and a document that saves itself) as it was.
template <typename Writer>
Settings& writeAllOrNothing(Settings& target, Writer write)
{
    {
        // The writer runs twice, so it must give the same output both times and have no other
        // effects. The scratch document is gone before the target is touched.
        SettingsDocument scratch;
        write(scratch);
    }
    write(target);
    return target;
}

// Copies the pointers, not the nodes, in list order into the container type that the collection
// overloads accept.
std::list<std::shared_ptr<C_Node>> listEntries(const C_List& list)
{
    std::list<std::shared_ptr<C_Node>> entries;
    for (unsigned int i = 0; i < list.GetLength(); ++i)
        entries.push_back(list.GetAt(i));
    return entries;
}
} // namespace

EmptyObjectError::EmptyObjectError() : RTE::Exception(QObject::tr("Empty object")) {}
EmptyObjectError::~EmptyObjectError() = default;

UnsupportedNodeTypeError::UnsupportedNodeTypeError(const QString& typeName) : RTE::Exception(typeName) {}
UnsupportedNodeTypeError::~UnsupportedNodeTypeError() = default;

// Polymorphic pair -------------------------------------------------------------------------

Settings& SerializeTo(Settings& settings, const std::shared_ptr<C_Node>& node)
{
    // Must come before the lookup, which calls GetTypeName on the node.
    if (!node)
        RTE_THROW(EmptyObjectError, EmptyObjectError{});
    const auto& writers = NodeSerializeToFunctorRegistry::Instance();
    const auto writer = writers.find(node->GetTypeName());
    if (writer == writers.end())
        RTE_THROW(UnsupportedNodeTypeError, node->GetTypeName());
    return writer->second(settings, node);
}

void DeserializeFrom(const Settings& settings, std::shared_ptr<C_Node>& node)
{
    // The stored class alone selects the reader. An unknown class throws before node is touched.
    const QString className = settings.GetClass();
    const auto& readers = NodeDeserializeFromFunctorRegistry::Instance();
    const auto reader = readers.find(className);
    if (reader == readers.end())
        RTE_THROW(UnsupportedNodeTypeError, className);
    // The outermost node sees a depth of 0 and the 256th level sees 255, so 256 levels are read
    // and the 257th throws.
    if (readingDepth >= MaximumNestingDepth)
        RTE_THROW(RTE::Exception,
                  QStringLiteral("Parameter nodes nested deeper than %1 levels").arg(MaximumNestingDepth));
    // The destructor lowers the count even when a reader throws. Without that, each failed read
    // would leave the thread's count too high, until shallow trees were refused as well.
    struct DepthGuard
    {
        DepthGuard() { ++readingDepth; }
        ~DepthGuard() { --readingDepth; }
    } guard;
    reader->second(settings, node);
}

// Common node fields ------------------------------------------------------------------------

Settings& SerializeTo(Settings& settings, const C_Node& node)
{
    settings.SetClass(node.GetTypeName());
    settings.Set(LabelKey, node.GetLabel());
    settings.Set(NameKey, node.GetName());
    settings.Set(DescriptionKey, node.GetDescription());
    // Both enumerations are stored as plain numbers, so renumbering their enumerators changes the
    // meaning of existing settings.
    settings.Set(AccessModeKey, static_cast<int>(node.GetAccessMode()));
    settings.Set(VisibilityLevelKey, static_cast<int>(node.GetVisibilityLevel()));
    return settings;
}

void DeserializeFrom(const Settings& settings, C_Node& node)
{
    // A node of another class resets the fields; its keys are still read by the kind.
    const bool ownClass = settings.IsClass(node.GetTypeName());
    // The setters run in either case, so a node that is reused keeps none of its earlier texts or
    // modes. A field missing from the settings gets the same default as a foreign class.
    node.SetLabel(ownClass ? settings.Get(LabelKey, QString()) : QString());
    node.SetName(ownClass ? settings.Get(NameKey, QString()) : QString());
    node.SetDescription(ownClass ? settings.Get(DescriptionKey, QString()) : QString());
    node.SetAccessMode(
        static_cast<E_AccessMode>(ownClass ? settings.Get(AccessModeKey, int(ReadWrite)) : int(ReadWrite)));
    node.SetVisibilityLevel(static_cast<E_VisibilityLevel>(
        ownClass ? settings.Get(VisibilityLevelKey, int(Visible4Developer)) : int(Visible4Developer)));
}

// Collections -------------------------------------------------------------------------------

Settings& SerializeTo(Settings& settings, const std::list<std::shared_ptr<C_Node>>& nodes)
{
    return Private::SerializeContainer(settings, nodes);
}

void DeserializeFrom(const Settings& settings, std::list<std::shared_ptr<C_Node>>& nodes)
{
    Private::DeserializeContainer(settings, nodes);
}

// Structural kinds --------------------------------------------------------------------------

Settings& ParameterDetail::Write(Settings& settings, const C_Category& node)
{
    // The cast picks the overload for the common fields, which also sets the class.
    SerializeTo(settings, static_cast<const C_Node&>(node));
    settings.Set(ChildListKey, node.GetChildList());
    return settings;
}

Settings& ParameterDetail::Write(Settings& settings, const C_List& node)
{
    // Collected before the first write, so a failure while reading the list leaves the settings
    // untouched.
    const auto entries = listEntries(node);
    SerializeTo(settings, static_cast<const C_Node&>(node));
    settings.Set(ItemsKey, entries);
    return settings;
}

Settings& ParameterDetail::Write(Settings& settings, const C_Action& node)
{
    // An action adds no data of its own to the common fields.
    return SerializeTo(settings, static_cast<const C_Node&>(node));
}

Settings& SerializeTo(Settings& settings, const std::shared_ptr<C_Category>& node)
{
    const auto& category = ParameterDetail::Required(node);
    return writeAllOrNothing(settings, [&](Settings& target) { ParameterDetail::Write(target, category); });
}

void DeserializeFrom(const Settings& settings, std::shared_ptr<C_Category>& node)
{
    auto& category = ParameterDetail::FreshNode(settings, node, CreateCategory(QString(), QString(), QString()));
    // A missing child list reads as an empty one, leaving the category without children.
    category.SetChildList(settings.Get(ChildListKey, std::list<std::shared_ptr<C_Node>>()));
}

Settings& SerializeTo(Settings& settings, const std::shared_ptr<C_List>& node)
{
    const auto& list = ParameterDetail::Required(node);
    return writeAllOrNothing(settings, [&](Settings& target) { ParameterDetail::Write(target, list); });
}

void DeserializeFrom(const Settings& settings, std::shared_ptr<C_List>& node)
{
    // Write stores neither the item factory nor the preferred editor, so the reader supplies a
    // factory for integers of value 0 and the line editor.
    auto& list = ParameterDetail::FreshNode(
        settings, node,
        CreateList(
            QString(), QString(), QString(), [] { return CreateInteger(QString(), 0); }, C_List::EditorLineEdit));
    // Stored entries are appended as they were read, in their stored order; the factory above does
    // not create them.
    for (const auto& entry : settings.Get(ItemsKey, std::list<std::shared_ptr<C_Node>>()))
        list.Append(entry);
}

Settings& SerializeTo(Settings& settings, const std::shared_ptr<C_Action>& node)
{
    // One direct pass without a scratch document: an action has no nested nodes whose writers
    // could fail midway.
    return ParameterDetail::Write(settings, ParameterDetail::Required(node));
}

void DeserializeFrom(const Settings& settings, std::shared_ptr<C_Action>& node)
{
    ParameterDetail::FreshNode(settings, node,
                               CreateAction(QString(), QString(), QString(), ReadWrite, C_Action::EditorPushButton));
}

// Trees -------------------------------------------------------------------------------------

Settings& SerializeTo(Settings& settings, const std::shared_ptr<C_Tree>& tree)
{
    // Taken once, so the scratch pass and the real pass write the same children. The root itself
    // is not stored; only its children are.
    const auto children = ParameterDetail::Required(tree).GetChildList();
    return writeAllOrNothing(settings, [&](Settings& target) {
        target.SetClass(TreeClass);
        target.Set(RootKey, children);
    });
}

void DeserializeFrom(const Settings& settings, std::shared_ptr<C_Tree>& tree)
{
    // The caller's tree is replaced before the class is checked, so settings of another class give
    // an empty tree, not the previous one.
    tree = CreateTree();
    if (!settings.IsClass(TreeClass))
        return;
    // Get reads all children before the first is added, so an unsupported child leaves the new
    // tree empty.
    for (const auto& child : settings.Get(RootKey, std::list<std::shared_ptr<C_Node>>()))
        tree->AddChild(child);
}
} // namespace Storage

namespace RTE::Parameter
{
std::map<QString, NodeSerializeToFunctor>& NodeSerializeToFunctorRegistry::Instance()
{
    // Created on first use, so static initializers in other source files can register kinds
    // whatever order they run in.
    static std::map<QString, NodeSerializeToFunctor> registry;
    return registry;
}

std::map<QString, NodeDeserializeFromFunctor>& NodeDeserializeFromFunctorRegistry::Instance()
{
    // The lookups take no lock, so registration has to be finished before threads start to read or
    // write nodes.
    static std::map<QString, NodeDeserializeFromFunctor> registry;
    return registry;
}
} // namespace RTE::Parameter

// The twelve kinds, registered while the library loads, in this order.
namespace Storage
{
// The variables exist for their initializers, which run from top to bottom after the keys above
// are built. A kind that is not registered makes the dispatch throw UnsupportedNodeTypeError.
int dummyC_Category = RegisterNodeTypeForStorageSerialization<C_Category>();
int dummyC_Integer = RegisterNodeTypeForStorageSerialization<C_Integer>();
int dummyC_Double = RegisterNodeTypeForStorageSerialization<C_Double>();
int dummyC_IntegerList = RegisterNodeTypeForStorageSerialization<C_IntegerList>();
int dummyC_DoubleList = RegisterNodeTypeForStorageSerialization<C_DoubleList>();
int dummyC_Text = RegisterNodeTypeForStorageSerialization<C_Text>();
int dummyC_TextList = RegisterNodeTypeForStorageSerialization<C_TextList>();
int dummyC_Bool = RegisterNodeTypeForStorageSerialization<C_Bool>();
int dummyC_EnumerationEntry = RegisterNodeTypeForStorageSerialization<C_EnumerationEntry>();
int dummyC_Enumeration = RegisterNodeTypeForStorageSerialization<C_Enumeration>();
int dummyC_List = RegisterNodeTypeForStorageSerialization<C_List>();
int dummyC_Action = RegisterNodeTypeForStorageSerialization<C_Action>();
} // namespace Storage
