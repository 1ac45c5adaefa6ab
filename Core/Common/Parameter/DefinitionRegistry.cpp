#include "Core/Common/Parameter/DefinitionRegistry.h"

namespace RTE::Parameter
{
using Lock = std::lock_guard<std::recursive_mutex>;

DefinitionRegistry& DefinitionRegistry::Instance()
{
    static DefinitionRegistry registry;
    return registry;
}

DefinitionRegistry::DefinitionRegistry() : data(std::make_shared<DefinitionRegistryData>()) {}
DefinitionRegistry::~DefinitionRegistry() = default;

void DefinitionRegistry::Register(const QString& name, TreeFactory factory)
{
    Lock lock(data->mutex);
    data->definitions[name] = std::move(factory);
}

void DefinitionRegistry::Deregister(const QString& name)
{
    Lock lock(data->mutex);
    data->definitions.erase(name);
}

void DefinitionRegistry::Clear()
{
    Lock lock(data->mutex);
    data->definitions.clear();
}

bool DefinitionRegistry::Contains(const QString& name)
{
    Lock lock(data->mutex);
    return data->definitions.count(name) != 0;
}

std::shared_ptr<C_Tree> DefinitionRegistry::Create(const QString& name)
{
    TreeFactory factory;
    {
        Lock lock(data->mutex);
        const auto found = data->definitions.find(name);
        if (found == data->definitions.end())
            RTE_THROW(RTE::Exception,
                      QStringLiteral("No definition for %1 found in parameter definition registry.").arg(name));
        factory = found->second;
    }
    // The factory runs on a copy and outside the registry's lock: a factory that uses the
    // parameter server cannot then invert the lock order (server first, registry second)
    // against a thread inside the server, and re-registering its own name cannot destroy it.
    return factory();
}

DefinitionAutoRegistration::DefinitionAutoRegistration(const QString& definitionName, TreeFactory factory)
    : name(definitionName)
{
    DefinitionRegistry::Instance().Register(name, std::move(factory));
}

DefinitionAutoRegistration::~DefinitionAutoRegistration()
{
    DefinitionRegistry::Instance().Deregister(name);
}
} // namespace RTE::Parameter
