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

//! The plug-in side of a compression codec class Codec, which names its type and
//! description in the static members PluginType and PluginDescription: the three
//! plug-in texts, and the static pluginRegister, pluginUnregister and CreateObject
//! that the self-registration object and the factory call. Codecs without
//! settings keep the empty SetParameters and GetParameters.
template <typename Codec>
class WEXBASE_EXPORT C_CompressionPlugin : public I_Compression
{
public:
    std::string GetPluginName() override { return CompressionPluginName; }
    std::string GetPluginType() override { return Codec::PluginType; }
    std::string GetPluginDescription() override { return Codec::PluginDescription; }

    //! Codecs without settings ignore the map and report none.
    void SetParameters(ParameterMap&) override {}
    ParameterMap GetParameters() const override { return {}; }

    //! Registers the codec; a failure is recorded as a registration error, nothing escapes.
    static void pluginRegister()
    {
        C_PluginRegistry::RegisterGuarded(CompressionPluginName, Codec::PluginType, Codec::PluginDescription,
                                          &C_CompressionPlugin::CreateObject);
    }

    static void pluginUnregister()
    {
        C_PluginRegistry::GetInstance()->DeregisterPlugin(CompressionPluginName, Codec::PluginType);
    }

    //! A new codec in its default state; the context is not used.
    static std::unique_ptr<I_Plugin> CreateObject(I_CreationContext*) { return std::make_unique<Codec>(); }
};
} // namespace RTE
