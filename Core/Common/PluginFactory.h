#pragma once

#include "Core/Common/Plugin.h"
#include "Core/Common/WexbaseExport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace RTE
{
//! One registry entry: the plug-in's name, type, description and creation function.
class WEXBASE_EXPORT C_PluginObject
{
public:
    C_PluginObject(std::string name, std::string type, std::string description, PluginCreateFunction create);
    virtual ~C_PluginObject();

    const std::string& GetName() const { return m_name; }
    const std::string& GetType() const { return m_type; }
    const std::string& GetDescription() const { return m_description; }
    PluginCreateFunction GetCreateFunction() const { return m_create; }

private:
    std::string m_name;
    std::string m_type;
    std::string m_description;
    PluginCreateFunction m_create;
};

class WEXBASE_EXPORT I_PluginFactory
{
public:
    virtual size_t GetNumberOfPlugins() = 0;
    virtual std::vector<std::string> GetListOfPlugins() = 0;
    virtual std::vector<std::string> GetListOfPluginTypes(const std::string& name) = 0;
    virtual std::vector<std::string> GetListOfPluginDescriptions(const std::string& name) = 0;
    virtual std::shared_ptr<I_Plugin> CreatePluginObject(const std::string& name, const std::string& type) = 0;
    virtual std::shared_ptr<I_Plugin> CreatePluginObject(const std::string& name, const std::string& type,
                                                         I_CreationContext& context) = 0;
    virtual std::unique_ptr<I_Plugin> CreatePluginObjectPtr(const std::string& name, const std::string& type) = 0;
    virtual bool RegisterPlugin(const std::string& name, const std::string& type, const std::string& description,
                                PluginCreateFunction create) = 0;
    virtual void DeregisterPlugin(const std::string& name, const std::string& type) = 0;
    virtual void AddRegistrationError(const std::string& text) = 0;
    virtual std::vector<std::string> GetRegistrationErrors() const = 0;
    virtual void ClearRegistrationErrors() = 0;
    virtual ~I_PluginFactory();
};

//! The process-wide registry of plug-ins, kept in registration order. It takes
//! no lock: registration happens while libraries load and unload.
class WEXBASE_EXPORT C_PluginFactory : public I_PluginFactory
{
public:
    //! Receives every newly registered pair (the library manager records them per library).
    using RegistrationObserver = std::function<void(const std::string& name, const std::string& type)>;

    static C_PluginFactory* GetInstance();

    size_t GetNumberOfPlugins() override;
    std::vector<std::string> GetListOfPlugins() override;
    std::vector<std::string> GetListOfPluginTypes(const std::string& name) override;
    std::vector<std::string> GetListOfPluginDescriptions(const std::string& name) override;
    std::shared_ptr<I_Plugin> CreatePluginObject(const std::string& name, const std::string& type) override;
    std::shared_ptr<I_Plugin> CreatePluginObject(const std::string& name, const std::string& type,
                                                 I_CreationContext& context) override;
    std::unique_ptr<I_Plugin> CreatePluginObjectPtr(const std::string& name, const std::string& type) override;
    bool RegisterPlugin(const std::string& name, const std::string& type, const std::string& description,
                        PluginCreateFunction create) override;
    void DeregisterPlugin(const std::string& name, const std::string& type) override;
    void AddRegistrationError(const std::string& text) override;
    std::vector<std::string> GetRegistrationErrors() const override;
    void ClearRegistrationErrors() override;
    ~C_PluginFactory() override;

    C_PluginObject* Find(const std::string& name, const std::string& type);
    void deregisterAllPlugins();

    //! Installs the function told about every new registration; an empty one removes it.
    void SetRegistrationObserver(RegistrationObserver observer);

private:
    C_PluginFactory() = default;

    std::vector<std::unique_ptr<C_PluginObject>> m_registry;
    std::vector<std::string> m_registrationErrors;
    RegistrationObserver m_observer;
};

//! Stateless facade through which plug-in classes register themselves.
class WEXBASE_EXPORT C_PluginRegistry
{
public:
    static C_PluginRegistry* GetInstance();

    bool RegisterPlugin(const std::string& name, const std::string& type, const std::string& description,
                        PluginCreateFunction create);
    void DeregisterPlugin(const std::string& name, const std::string& type);
    void AddError(const std::string& text);

    //! Runs a plug-in class's registration; an exception it raises is recorded as a
    //! registration error ("Exception during plugin auto registration: " + what()) and
    //! never escapes, so the library load goes on.
    static void GuardRegistration(const std::function<void()>& registration) noexcept;

    //! The registration step shared by every plug-in class, guarded as above.
    static void RegisterGuarded(const std::string& name, const std::string& type, const std::string& description,
                                PluginCreateFunction create) noexcept;
};
} // namespace RTE
