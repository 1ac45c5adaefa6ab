#pragma once

#include "Core/Common/Parameter/Tree.h"

#include <map>

namespace RTE::Parameter
{
using TreeFactory = std::function<std::shared_ptr<C_Tree>()>;

struct DefinitionRegistryData
{
    std::map<QString, TreeFactory> definitions;
    std::recursive_mutex mutex;
};

//! The process-wide map from a definition name to the factory that builds a fresh tree of
//! that definition. Every operation holds the registry's recursive lock; Create calls the
//! factory after releasing it.
class WEXBASE_EXPORT DefinitionRegistry
{
public:
    static DefinitionRegistry& Instance();

    //! Adds the name, or replaces the factory of a name already registered.
    void Register(const QString& name, TreeFactory factory);
    void Deregister(const QString& name);
    void Clear();
    bool Contains(const QString& name);
    //! A new tree from the factory of the name; throws when the name is not registered.
    std::shared_ptr<C_Tree> Create(const QString& name);

private:
    DefinitionRegistry();
    ~DefinitionRegistry();
    DefinitionRegistry(const DefinitionRegistry&) = delete;
    DefinitionRegistry& operator=(const DefinitionRegistry&) = delete;

    std::shared_ptr<DefinitionRegistryData> data;
};

//! Registers a definition for the lifetime of the object; meant for static objects in the
//! source file that defines the tree.
class WEXBASE_EXPORT DefinitionAutoRegistration
{
public:
    DefinitionAutoRegistration(const QString& name, TreeFactory factory);
    ~DefinitionAutoRegistration();
    DefinitionAutoRegistration(const DefinitionAutoRegistration&) = delete;
    DefinitionAutoRegistration& operator=(const DefinitionAutoRegistration&) = delete;

private:
    QString name;
};
} // namespace RTE::Parameter
