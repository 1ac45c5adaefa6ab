/*
 * Keeps the registry of plug-in creation functions, with name and type together as the key.
 * Plug-in classes register through C_PluginRegistry, which forwards to the single C_PluginFactory;
 * the factory stores the entry and tells its observer. Creating an object looks the pair up and
 * calls the stored function, with or without a context. The guarded registration functions turn
 * exceptions into recorded error texts, which can be read from the factory afterwards.
 */
#include "Core/Common/PluginFactory.h"

#include <algorithm>
#include <exception>

namespace RTE
{
// The creation function is a plain pointer into the plug-in's library, so the entry must be
// removed before that library is unloaded.
C_PluginObject::C_PluginObject(std::string name, std::string type, std::string description, PluginCreateFunction create)
    : m_name(std::move(name)), m_type(std::move(type)), m_description(std::move(description)), m_create(create)
{
}

C_PluginObject::~C_PluginObject() = default;

I_PluginFactory::~I_PluginFactory() = default;

C_PluginFactory* C_PluginFactory::GetInstance()
{
    // Built on first use, so static registration objects can reach it whatever order they are
    // constructed in. An object whose constructor calls this is destroyed before the factory and
    // can still deregister in its destructor.
    static C_PluginFactory factory;
    return &factory;
}

C_PluginFactory::~C_PluginFactory()
{
    deregisterAllPlugins();
}

size_t C_PluginFactory::GetNumberOfPlugins()
{
    return m_registry.size();
}

std::vector<std::string> C_PluginFactory::GetListOfPlugins()
{
    std::vector<std::string> names;
    names.reserve(m_registry.size());
    // A name registered under two types appears twice in the result.
    for (const auto& entry : m_registry)
        names.push_back(entry->GetName());
    return names;
}

std::vector<std::string> C_PluginFactory::GetListOfPluginTypes(const std::string& name)
{
    std::vector<std::string> types;
    for (const auto& entry : m_registry)
        if (entry->GetName() == name)
            types.push_back(entry->GetType());
    return types;
}

std::vector<std::string> C_PluginFactory::GetListOfPluginDescriptions(const std::string& name)
{
    std::vector<std::string> descriptions;
    // Uses the same order and filter as GetListOfPluginTypes, so element i here describes type i
    // there, provided the registry did not change in between.
    for (const auto& entry : m_registry)
        if (entry->GetName() == name)
            descriptions.push_back(entry->GetDescription());
    return descriptions;
}

C_PluginObject* C_PluginFactory::Find(const std::string& name, const std::string& type)
{
    // The match is exact and case-sensitive. The registry owns the returned entry: the pointer
    // survives further registrations, since entries are allocated one by one, but not the removal
    // of its own entry.
    for (const auto& entry : m_registry)
        if (entry->GetName() == name && entry->GetType() == type)
            return entry.get();
    return nullptr;
}

std::shared_ptr<I_Plugin> C_PluginFactory::CreatePluginObject(const std::string& name, const std::string& type)
{
    // A null result of the lookup becomes an empty shared pointer.
    return std::shared_ptr<I_Plugin>(CreatePluginObjectPtr(name, type));
}

std::shared_ptr<I_Plugin> C_PluginFactory::CreatePluginObject(const std::string& name, const std::string& type,
                                                              I_CreationContext& context)
{
    C_PluginObject* entry = Find(name, type);
    // The context must name the same pair as the arguments. Asking for type "B" with a context
    // made for type "A" gives null, just like an unknown plug-in, and the creation function is not
    // called.
    if (entry == nullptr || context.GetPluginName() != name || context.GetPluginType() != type)
        return {};
    return std::shared_ptr<I_Plugin>(entry->GetCreateFunction()(&context));
}

std::unique_ptr<I_Plugin> C_PluginFactory::CreatePluginObjectPtr(const std::string& name, const std::string& type)
{
    C_PluginObject* entry = Find(name, type);
    if (entry == nullptr)
        return {};
    // Creation functions receive null here, so they must cope with a missing context.
    return entry->GetCreateFunction()(nullptr);
}

bool C_PluginFactory::RegisterPlugin(const std::string& name, const std::string& type, const std::string& description,
                                     PluginCreateFunction create)
{
    // The first registration of a pair wins. A second one returns false, leaves the stored
    // description and function as they are and is not reported to the observer.
    if (Find(name, type) != nullptr)
        return false;
    m_registry.push_back(std::make_unique<C_PluginObject>(name, type, description, create));
    // Called after the entry is stored, so the observer can already find it. If the observer
    // throws, the entry stays registered and the exception reaches the caller.
    if (m_observer)
        m_observer(name, type);
    return true;
}

void C_PluginFactory::DeregisterPlugin(const std::string& name, const std::string& type)
{
    // RegisterPlugin keeps pairs unique, so at most one entry goes; an unknown pair changes
    // nothing. The observer is not told about removals.
    std::erase_if(m_registry, [&](const std::unique_ptr<C_PluginObject>& entry) {
        return entry->GetName() == name && entry->GetType() == type;
    });
}

void C_PluginFactory::AddRegistrationError(const std::string& text)
{
    m_registrationErrors.push_back(text);
}

std::vector<std::string> C_PluginFactory::GetRegistrationErrors() const
{
    return m_registrationErrors;
}

void C_PluginFactory::ClearRegistrationErrors()
{
    m_registrationErrors.clear();
}

void C_PluginFactory::deregisterAllPlugins()
{
    // Drops the entries but keeps the recorded errors and the observer.
    m_registry.clear();
}

void C_PluginFactory::SetRegistrationObserver(RegistrationObserver observer)
{
    m_observer = std::move(observer);
}

C_PluginRegistry* C_PluginRegistry::GetInstance()
{
    static C_PluginRegistry registry;
    return &registry;
}

bool C_PluginRegistry::RegisterPlugin(const std::string& name, const std::string& type, const std::string& description,
                                      PluginCreateFunction create)
{
    return C_PluginFactory::GetInstance()->RegisterPlugin(name, type, description, create);
}

void C_PluginRegistry::DeregisterPlugin(const std::string& name, const std::string& type)
{
    C_PluginFactory::GetInstance()->DeregisterPlugin(name, type);
}

void C_PluginRegistry::AddError(const std::string& text)
{
    C_PluginFactory::GetInstance()->AddRegistrationError(text);
}

void C_PluginRegistry::GuardRegistration(const std::function<void()>& registration) noexcept
{
    try
    {
        // Two levels are needed because an exception thrown inside a handler is not caught by the
        // handlers beside it. AddError allocates memory and can throw, and an exception leaving
        // this noexcept function would end the process.
        try
        {
            registration();
        }
        catch (const std::exception& e)
        {
            GetInstance()->AddError(std::string("Exception during plugin auto registration: ") + e.what());
        }
        catch (...)
        {
            GetInstance()->AddError("Unknown exception during plugin auto registration.");
        }
    }
    catch (...)
    {
        // Recording the error failed as well (memory exhaustion); the library load goes on.
    }
}

void C_PluginRegistry::RegisterGuarded(const std::string& name, const std::string& type, const std::string& description,
                                       PluginCreateFunction create) noexcept
{
    // Capturing by reference works because the registration runs before this call returns. The
    // result of RegisterPlugin is dropped, so a duplicate pair records no error.
    GuardRegistration([&] { GetInstance()->RegisterPlugin(name, type, description, create); });
}
} // namespace RTE
