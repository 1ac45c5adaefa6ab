#pragma once

// The plug-in interface of buffer file types and the parameter map that the
// entry points hand to the plug-ins.

#include "Core/Common/ParameterMap.h"
#include "Core/Common/Plugin.h"
#include "Core/Common/PluginFactory.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <cstdio>
#include <memory>
#include <string>

namespace BufferApi
{
class I_Buffer;

//! Import and export parameters of buffer files, and the settings of the codecs.
using FileParameters = RTE::ParameterMap;

//! Plug-in group of the buffer file types; the plug-in type is the upper-case extension.
inline constexpr const char* Buffer2FilePluginName = "Halvoren.Buffer2File";

//! One buffer file type. A plug-in never opens, names or closes a file: the entry
//! points hand it an open FILE*. Buffers it returns belong to the caller.
class WEXBASE_EXPORT I_Buffer2File : public RTE::I_Plugin
{
public:
    ~I_Buffer2File() override;

    //! The export parameters the plug-in reads, each with its default.
    virtual FileParameters GetExportParameters() const = 0;
    virtual void Export(const I_Buffer* buffer, FILE* file, FileParameters& parameters) = 0;
    //! The sizes of frame 0 and the frame count, with the buffer that reading the
    //! file's description gives (attributes only with withAttributes).
    virtual I_Buffer* GetFileInformation(FILE* file, const QString& fileName, unsigned int& sizeX, unsigned int& sizeY,
                                         unsigned int& sizeZ, unsigned int& frameCount, bool withAttributes) = 0;
    //! The import parameters the plug-in lists, each with its default.
    virtual FileParameters GetImportParameters() const = 0;
    virtual I_Buffer* Import(FILE* file, FileParameters& parameters) = 0;
};
} // namespace BufferApi


namespace BufferApi
{
//! The plug-in side of a file-type class Leaf of the family Family: Leaf names its
//! type and description in the static members PluginType and PluginDescription; this
//! gives the three plug-in texts and the static CreateObject, pluginRegister and
//! pluginUnregister that the registration object and the factory call.
template <typename Leaf, typename Family>
class C_Buffer2FilePlugin : public Family
{
public:
    std::string GetPluginName() override { return Buffer2FilePluginName; }
    std::string GetPluginType() override { return Leaf::PluginType; }
    std::string GetPluginDescription() override { return Leaf::PluginDescription; }

    //! A new plug-in object owned by the caller; the context is not looked at.
    static std::unique_ptr<RTE::I_Plugin> CreateObject(RTE::I_CreationContext*) { return std::make_unique<Leaf>(); }

    //! Registers the file type; a failure is recorded as a registration error, nothing escapes.
    static void pluginRegister()
    {
        RTE::C_PluginRegistry::RegisterGuarded(Buffer2FilePluginName, Leaf::PluginType, Leaf::PluginDescription,
                                               &C_Buffer2FilePlugin::CreateObject);
    }

    static void pluginUnregister()
    {
        RTE::C_PluginRegistry::GetInstance()->DeregisterPlugin(Buffer2FilePluginName, Leaf::PluginType);
    }
};
} // namespace BufferApi
