#pragma once

#include "Core/Common/ParameterMap.h"
#include "Core/Common/Plugin.h"
#include "Core/Common/WexbaseExport.h"

#include <memory>
#include <string>

namespace RTE
{
//! Plug-in group of every compression codec.
inline constexpr const char* CompressionPluginName = "Halvoren.Compression";

//! A memory-compression codec. Result codes: 0 success, 1 null destination
//! (tested first), others per codec. Codecs never throw.
class WEXBASE_EXPORT I_Compression : public I_Plugin
{
public:
    ~I_Compression() override;

    //! Destination bytes Compress may write for a block of size bytes; 0: block too large.
    virtual unsigned long GetCompressionSizeLimit(unsigned long size) = 0;
    virtual void SetParameters(ParameterMap& parameters) = 0;
    virtual ParameterMap GetParameters() const = 0;
    virtual int Compress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                         unsigned long& destinationSize) = 0;
    virtual int Decompress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                           unsigned long& destinationSize) = 0;
    virtual std::string GetErrorMessage(int code) = 0;
};

//! A new codec of the given type ("Zlib", "LZ4", ...) from the plug-in factory, in its
//! default state and owned by the caller; null when no codec of that type is registered.
WEXBASE_EXPORT std::unique_ptr<I_Compression> CreateCompression(const std::string& type);
} // namespace RTE
