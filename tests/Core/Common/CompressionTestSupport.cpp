/*
 * Supplies the compression tests with a table of codecs and with two helpers that run one block
 * through a codec. Both helpers hand the codec a size variable that goes in as the room in the
 * destination and comes back as the number of bytes written, and then cut the buffer to it. One
 * reports a failure itself, the other returns the code.
 */
#include "CompressionTestSupport.h"

#include "Core/Common/TwelveBitCompression.h"
#include "Core/Common/LZ4Compression.h"
#include "Core/Common/UncompressedCompression.h"
#include "Core/Common/ZlibCompression.h"

#include <gtest/gtest.h>

namespace CompressionTest
{
std::vector<CodecCase> directCodecs()
{
    return {
        {"12bit", "Word to 12bit memory compression", [] { return std::make_unique<RTE::C_12bit>(); }},
        {"LZ4", "LZ4 memory compression", [] { return std::make_unique<RTE::C_LZ4>(); }},
        {"Uncompressed", "Uncompressed memory compression", [] { return std::make_unique<RTE::C_Uncompressed>(); }},
        {"Zlib", "Zlib memory compression", [] { return std::make_unique<RTE::C_Zlib>(); }},
    };
}

Bytes compressed(RTE::I_Compression& codec, const Bytes& source)
{
    Bytes out(codec.GetCompressionSizeLimit(source.size()));
    // A codec may write nothing at all for an empty block; keep a valid pointer.
    out.reserve(1);
    unsigned long size = out.size();
    const int code = codec.Compress(source.data(), source.size(), out.data(), size);
    EXPECT_EQ(code, 0) << codec.GetPluginType() << ": " << codec.GetErrorMessage(code);
    EXPECT_LE(size, out.size()) << codec.GetPluginType();
    out.resize(size);
    return out;
}

int decompressInto(RTE::I_Compression& codec, const Bytes& source, std::size_t capacity, Bytes& out)
{
    out.assign(capacity, 0);
    out.reserve(1);
    unsigned long size = capacity;
    const int code = codec.Decompress(source.data(), source.size(), out.data(), size);
    // On failure out keeps its full capacity, so its size means nothing then; only the returned
    // code does.
    if (code == 0)
    {
        EXPECT_LE(size, capacity) << codec.GetPluginType();
        out.resize(size);
    }
    return code;
}
} // namespace CompressionTest
