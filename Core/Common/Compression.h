#pragma once

#include "Core/Common/ParameterMap.h"
#include "Core/Common/Plugin.h"
#include "Core/Common/WexbaseExport.h"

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
} // namespace RTE
