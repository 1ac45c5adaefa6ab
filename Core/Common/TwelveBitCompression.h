#pragma once

#include "Core/Common/CompressionPlugin.h"

namespace RTE
{
//! Codec "12bit": packs 16-bit words two into three bytes, keeping bits 0 to 11
//! of each word (bits 12 to 15 are dropped). For words w0, w1 the bytes are
//! [w0 bits 0-7], [w0 bits 8-11 | w1 bits 4-7], [w1 bits 0-3 | w1 bits 8-11]
//! (high nibble first); an odd last word w takes [w bits 0-7], [w bits 8-11 | 0].
//!
//! `destinationSize` carries the destination's capacity on entry. Result codes:
//! 0 success, 1 null destination, 2 odd source size on compression, -3 packed
//! size with remainder 1 modulo 3, 3 destination smaller than the result.
class WEXBASE_EXPORT C_12bit : public C_CompressionPlugin<C_12bit>
{
public:
    static constexpr const char* PluginType = "12bit";
    static constexpr const char* PluginDescription = "Word to 12bit memory compression";

    static constexpr int OddSourceSize = 2;
    static constexpr int InvalidPackedSize = -3;
    static constexpr int DestinationTooSmall = 3;

    ~C_12bit() override;

    //! (3 * size) / 4 + 4.
    unsigned long GetCompressionSizeLimit(unsigned long size) override;
    int Compress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                 unsigned long& destinationSize) override;
    int Decompress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                   unsigned long& destinationSize) override;
    std::string GetErrorMessage(int code) override;

    //! Bytes that packing `sourceSize` bytes (even) produces.
    static unsigned long packedSize(unsigned long sourceSize);
    //! Bytes that unpacking `packedSize` bytes (not 1 modulo 3) produces.
    static unsigned long unpackedSize(unsigned long packedSize);
};
} // namespace RTE
