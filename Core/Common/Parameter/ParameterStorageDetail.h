#pragma once

// Internal pieces of the parameter persistence, shared by the writers and readers of the
// structural kinds and of the value kinds. Not exported.

#include "Core/Common/Parameter/ParameterStorage.h"

#include <list>

namespace Storage
{
//! The polymorphic pair: dispatches on the node's type name (writing) or the stored class
//! (reading) through the two registries.
Settings& SerializeTo(Settings& settings, const std::shared_ptr<RTE::Parameter::C_Node>& node);
void DeserializeFrom(const Settings& settings, std::shared_ptr<RTE::Parameter::C_Node>& node);

//! The common node fields; the reader merges into the node it is given.
Settings& SerializeTo(Settings& settings, const RTE::Parameter::C_Node& node);
void DeserializeFrom(const Settings& settings, RTE::Parameter::C_Node& node);

//! Node collections ("Root", "ChildList", "Items") and entry collections ("Entries") in the
//! list form.
Settings& SerializeTo(Settings& settings, const std::list<std::shared_ptr<RTE::Parameter::C_Node>>& nodes);
void DeserializeFrom(const Settings& settings, std::list<std::shared_ptr<RTE::Parameter::C_Node>>& nodes);
Settings& SerializeTo(Settings& settings,
                      const std::list<std::shared_ptr<RTE::Parameter::C_EnumerationEntry>>& entries);
void DeserializeFrom(const Settings& settings, std::list<std::shared_ptr<RTE::Parameter::C_EnumerationEntry>>& entries);

namespace ParameterDetail
{
using namespace RTE::Parameter;

//! The object behind a writer's pointer; EmptyObjectError for an empty one.
template <typename Kind>
const Kind& Required(const std::shared_ptr<Kind>& pointer)
{
    if (!pointer)
        RTE_THROW(EmptyObjectError, EmptyObjectError{});
    return *pointer;
}

//! Makes the fresh node of a kind reader, hands it to the caller at once and reads the common
//! node fields into it.
template <typename Kind>
Kind& FreshNode(const Settings& settings, std::shared_ptr<Kind>& target, std::shared_ptr<Kind> fresh)
{
    target = std::move(fresh);
    DeserializeFrom(settings, static_cast<C_Node&>(*target));
    return *target;
}

// The kind writers proper, without the empty-pointer test and the scratch pass; the
// registries and the collections use them.
Settings& Write(Settings& settings, const C_Category& node);
Settings& Write(Settings& settings, const C_List& node);
Settings& Write(Settings& settings, const C_Action& node);
Settings& Write(Settings& settings, const C_Bool& node);
Settings& Write(Settings& settings, const C_Integer& node);
Settings& Write(Settings& settings, const C_Double& node);
Settings& Write(Settings& settings, const C_IntegerList& node);
Settings& Write(Settings& settings, const C_DoubleList& node);
Settings& Write(Settings& settings, const C_Text& node);
Settings& Write(Settings& settings, const C_TextList& node);
Settings& Write(Settings& settings, const C_EnumerationEntry& node);
Settings& Write(Settings& settings, const C_Enumeration& node);

//! Enters a kind into both registries under its type name; the last registration wins.
template <typename Kind>
int RegisterNodeType()
{
    const QString typeName = Kind::GetStaticTypeName();
    NodeSerializeToFunctorRegistry::Instance()[typeName] = [](Settings& settings,
                                                              const std::shared_ptr<C_Node>& node) -> Settings& {
        // Checked, so that a foreign class that borrows a registered type name is refused.
        auto kind = dynamic_cast<const Kind*>(node.get());
        if (!kind)
            RTE_THROW(UnsupportedNodeTypeError, node->GetTypeName());
        return Write(settings, *kind);
    };
    NodeDeserializeFromFunctorRegistry::Instance()[typeName] = [](const Settings& settings,
                                                                  std::shared_ptr<C_Node>& node) {
        std::shared_ptr<Kind> fresh;
        try
        {
            DeserializeFrom(settings, fresh);
        }
        catch (...)
        {
            node = fresh;
            throw;
        }
        node = fresh;
    };
    return 0;
}
} // namespace ParameterDetail
} // namespace Storage

namespace RTE::Parameter
{
template <typename Kind>
int RegisterNodeTypeForStorageSerialization()
{
    return Storage::ParameterDetail::RegisterNodeType<Kind>();
}
} // namespace RTE::Parameter
