#pragma once

#include "Core/Common/Compression.h"
#include "Core/Common/PluginFactory.h"
#include "Core/Common/WexbaseExport.h"

#include <memory>
#include <string>

namespace RTE
{
//! Result codes and texts that every codec shares.
namespace CompressionResult
{
inline constexpr int Success = 0;
inline constexpr int NoDestination = 1;

inline constexpr const char* NoErrorText = "No error";
inline constexpr const char* NoDestinationText = "No destination memory defined.";
inline constexpr const char* DestinationTooSmallText = "Destination memory too small.";
} // namespace CompressionResult

//! Common part of the codec classes: the plug-in identity of group
//! "Halvoren.Compression", registration, the creation function and empty
//! settings. A codec class `C` derives from C_CompressionPlugin<C> and defines
//! the static texts `C::TypeName` and `C::Description`; the registration unit
//! names it with RTE_PLUGIN_AUTO_REGISTER(C).
template <typename Derived>
class WEXBASE_EXPORT C_CompressionPlugin : public I_Compression
{
public:
    std::string GetPluginName() override { return CompressionPluginName; }
    std::string GetPluginType() override { return Derived::TypeName; }
    std::string GetPluginDescription() override { return Derived::Description; }

    //! Codecs without settings ignore the map and report none.
    void SetParameters(ParameterMap&) override {}
    ParameterMap GetParameters() const override { return {}; }

    //! Creation function of the plug-in registry; the context is not used.
    static std::unique_ptr<I_Plugin> CreateObject(I_CreationContext*) { return std::make_unique<Derived>(); }

    //! Registers the codec; a failure is recorded as a registration error, nothing escapes.
    static void pluginRegister()
    {
        C_PluginRegistry::RegisterGuarded(CompressionPluginName, Derived::TypeName, Derived::Description,
                                          &Derived::CreateObject);
    }
    static void pluginUnregister()
    {
        C_PluginRegistry::GetInstance()->DeregisterPlugin(CompressionPluginName, Derived::TypeName);
    }
};
} // namespace RTE
