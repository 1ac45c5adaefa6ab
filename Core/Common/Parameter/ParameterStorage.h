#pragma once

// Parameter trees and their nodes in settings nodes. A node is stored with its type name
// as class, the common node fields "Label", "Name", "Description", "AccessMode" and
// "VisibilityLevel", then the keys of its kind; a tree as class "ParameterTree" with the
// children of its root under "Root". Readers always make fresh objects.

#include "Core/Common/Parameter/Tree.h"
#include "Core/Common/Settings.h"

#include <functional>
#include <map>

namespace Storage
{
//! A writer was given an empty pointer: "Empty object".
class WEXBASE_EXPORT EmptyObjectError : public RTE::Exception
{
public:
    EmptyObjectError();
    ~EmptyObjectError() override;
};

//! A node type name or stored class without a registered writer or reader; the message is
//! that text alone.
class WEXBASE_EXPORT UnsupportedNodeTypeError : public RTE::Exception
{
public:
    explicit UnsupportedNodeTypeError(const QString& typeName);
    ~UnsupportedNodeTypeError() override;
};

// The writers of trees, categories and lists write nothing unless the whole object can be
// written: a failure part-way leaves the settings node as it was.
WEXBASE_EXPORT Settings& SerializeTo(Settings& settings, const std::shared_ptr<RTE::Parameter::C_Tree>& tree);
WEXBASE_EXPORT void DeserializeFrom(const Settings& settings, std::shared_ptr<RTE::Parameter::C_Tree>& tree);

WEXBASE_EXPORT Settings& SerializeTo(Settings& settings, const std::shared_ptr<RTE::Parameter::C_Category>& node);
WEXBASE_EXPORT void DeserializeFrom(const Settings& settings, std::shared_ptr<RTE::Parameter::C_Category>& node);
WEXBASE_EXPORT Settings& SerializeTo(Settings& settings, const std::shared_ptr<RTE::Parameter::C_List>& node);
WEXBASE_EXPORT void DeserializeFrom(const Settings& settings, std::shared_ptr<RTE::Parameter::C_List>& node);
WEXBASE_EXPORT Settings& SerializeTo(Settings& settings, const std::shared_ptr<RTE::Parameter::C_Action>& node);
WEXBASE_EXPORT void DeserializeFrom(const Settings& settings, std::shared_ptr<RTE::Parameter::C_Action>& node);

WEXBASE_EXPORT Settings& SerializeTo(Settings& settings, const std::shared_ptr<RTE::Parameter::C_Bool>& node);
WEXBASE_EXPORT void DeserializeFrom(const Settings& settings, std::shared_ptr<RTE::Parameter::C_Bool>& node);
WEXBASE_EXPORT Settings& SerializeTo(Settings& settings, const std::shared_ptr<RTE::Parameter::C_Integer>& node);
WEXBASE_EXPORT void DeserializeFrom(const Settings& settings, std::shared_ptr<RTE::Parameter::C_Integer>& node);
WEXBASE_EXPORT Settings& SerializeTo(Settings& settings, const std::shared_ptr<RTE::Parameter::C_Double>& node);
WEXBASE_EXPORT void DeserializeFrom(const Settings& settings, std::shared_ptr<RTE::Parameter::C_Double>& node);
WEXBASE_EXPORT Settings& SerializeTo(Settings& settings, const std::shared_ptr<RTE::Parameter::C_IntegerList>& node);
WEXBASE_EXPORT void DeserializeFrom(const Settings& settings, std::shared_ptr<RTE::Parameter::C_IntegerList>& node);
WEXBASE_EXPORT Settings& SerializeTo(Settings& settings, const std::shared_ptr<RTE::Parameter::C_DoubleList>& node);
WEXBASE_EXPORT void DeserializeFrom(const Settings& settings, std::shared_ptr<RTE::Parameter::C_DoubleList>& node);
WEXBASE_EXPORT Settings& SerializeTo(Settings& settings, const std::shared_ptr<RTE::Parameter::C_Text>& node);
WEXBASE_EXPORT void DeserializeFrom(const Settings& settings, std::shared_ptr<RTE::Parameter::C_Text>& node);
WEXBASE_EXPORT Settings& SerializeTo(Settings& settings, const std::shared_ptr<RTE::Parameter::C_TextList>& node);
WEXBASE_EXPORT void DeserializeFrom(const Settings& settings, std::shared_ptr<RTE::Parameter::C_TextList>& node);
WEXBASE_EXPORT Settings& SerializeTo(Settings& settings,
                                     const std::shared_ptr<RTE::Parameter::C_EnumerationEntry>& node);
WEXBASE_EXPORT void DeserializeFrom(const Settings& settings,
                                    std::shared_ptr<RTE::Parameter::C_EnumerationEntry>& node);
//! Refuses, before writing anything, an enumeration whose entries are no longer unique
//! (an entry renamed or revalued after it was added), since it could not be read back.
WEXBASE_EXPORT Settings& SerializeTo(Settings& settings, const std::shared_ptr<RTE::Parameter::C_Enumeration>& node);
WEXBASE_EXPORT void DeserializeFrom(const Settings& settings, std::shared_ptr<RTE::Parameter::C_Enumeration>& node);
} // namespace Storage

namespace RTE::Parameter
{
using NodeSerializeToFunctor = std::function<Storage::Settings&(Storage::Settings&, const std::shared_ptr<C_Node>&)>;
using NodeDeserializeFromFunctor = std::function<void(const Storage::Settings&, std::shared_ptr<C_Node>&)>;

//! The writers of the node kinds by type name; filled while the library loads.
class WEXBASE_EXPORT NodeSerializeToFunctorRegistry
{
public:
    static std::map<QString, NodeSerializeToFunctor>& Instance();
};

//! The readers of the node kinds by stored class; filled while the library loads.
class WEXBASE_EXPORT NodeDeserializeFromFunctorRegistry
{
public:
    static std::map<QString, NodeDeserializeFromFunctor>& Instance();
};
} // namespace RTE::Parameter
