// A plug-in library: loading it registers two plug-ins of the group "Wex.TestPlugin",
// unloading it deregisters them.

#include "Core/Common/Plugin.h"
#include "Core/Common/PluginFactory.h"

#include <memory>
#include <string>

namespace
{
template <int N>
class Probe : public RTE::I_Plugin
{
public:
    static std::string type() { return N == 1 ? "First" : "Second"; }
    static std::unique_ptr<RTE::I_Plugin> create(RTE::I_CreationContext*) { return std::make_unique<Probe>(); }
    static void pluginRegister()
    {
        RTE::C_PluginRegistry::RegisterGuarded("Wex.TestPlugin", type(), "probe plug-in", &Probe::create);
    }
    static void pluginUnregister() { RTE::C_PluginRegistry::GetInstance()->DeregisterPlugin("Wex.TestPlugin", type()); }

    std::string GetPluginName() override { return "Wex.TestPlugin"; }
    std::string GetPluginType() override { return type(); }
    std::string GetPluginDescription() override { return "probe plug-in"; }
};
} // namespace

RTE_PLUGIN_AUTO_REGISTER(Probe<1>)
RTE_PLUGIN_AUTO_REGISTER(Probe<2>)

//! A symbol to look up through the library handle.
extern "C" __attribute__((visibility("default"))) int wexTestPluginAnswer()
{
    return 42;
}
