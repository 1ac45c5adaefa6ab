#include "Core/Common/Compression.h"

#include "Core/Common/PluginFactory.h"

namespace RTE
{
I_Compression::~I_Compression() = default;

std::unique_ptr<I_Compression> CreateCompression(const std::string& type)
{
    std::unique_ptr<I_Plugin> plugin =
        C_PluginFactory::GetInstance()->CreatePluginObjectPtr(CompressionPluginName, type);
    auto* codec = dynamic_cast<I_Compression*>(plugin.get());
    if (codec == nullptr)
    {
        return nullptr; // not registered, or not a codec: the object is released here
    }
    plugin.release();
    return std::unique_ptr<I_Compression>(codec);
}
} // namespace RTE
