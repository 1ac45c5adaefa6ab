#pragma once

#include "Core/Common/WexbaseExport.h"

#include <memory>
#include <string>

namespace RTE
{
//! Root interface of every plug-in object.
class WEXBASE_EXPORT I_Plugin
{
public:
    virtual ~I_Plugin();
    virtual std::string GetPluginName() = 0;
    virtual std::string GetPluginType() = 0;
    virtual std::string GetPluginDescription() = 0;
};

//! Handed through the factory to a creation function; implemented by hosts.
class WEXBASE_EXPORT I_CreationContext
{
public:
    virtual ~I_CreationContext();
    virtual std::string GetPluginName() = 0;
    virtual std::string GetPluginType() = 0;
};

using PluginCreateFunction = std::unique_ptr<I_Plugin> (*)(I_CreationContext*);

namespace PluginAutoRegistration
{
//! One static object per plug-in class: registers the class when the library
//! loads and deregisters it when the library unloads. A source file names the
//! class with RTE_PLUGIN_AUTO_REGISTER to create the object.
template <typename T>
struct AutoRegister
{
    AutoRegister() { T::pluginRegister(); }
    ~AutoRegister() { T::pluginUnregister(); }
    AutoRegister(const AutoRegister&) = delete;
    AutoRegister& operator=(const AutoRegister&) = delete;

    static AutoRegister registration;
};

template <typename T>
AutoRegister<T> AutoRegister<T>::registration;
} // namespace PluginAutoRegistration
} // namespace RTE

//! Instantiates the registration object of a plug-in class (use at namespace scope
//! of the global namespace, once per class). Registration order within one source
//! file follows the order of these lines.
#define RTE_PLUGIN_AUTO_REGISTER(Class) template struct RTE::PluginAutoRegistration::AutoRegister<Class>;
