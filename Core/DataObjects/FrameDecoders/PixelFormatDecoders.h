#pragma once

// The built-in pixel-format decoders: packed monochrome pixels of 10 or 12 bits (their
// values keep the 10- or 12-bit range), raw 8- and 16-bit pixels and 24-bit colour.

#include "Core/DataObjects/FrameDecoders/FrameDecoder.h"

namespace DataObjects::FrameDecoder
{
#define WEX_PIXEL_FORMAT_DECODER(Name)                                                                                 \
    class WEXBASE_EXPORT Name : public FrameDecoderCommon                                                              \
    {                                                                                                                  \
    public:                                                                                                            \
        using FrameDecoderCommon::decode;                                                                              \
        using FrameDecoderCommon::encodedSize;                                                                         \
        std::uint64_t encodedSize(const unsigned long& pixelCount) const override;                                     \
        void decode(Hn::span<const unsigned char> source, const RTE::MemoryBlock& destination) const override;         \
        QString id() const override;                                                                                   \
        QString label() const override;                                                                                \
        QVersionNumber minimalZentuVersion() const override;                                                           \
        std::unique_ptr<I_FrameDecoder> clone() const override;                                                        \
    };

//! 4 pixels in 5 bytes, least significant bits first.
WEX_PIXEL_FORMAT_DECODER(Mono10p)
//! 4 pixels in 5 bytes, most significant bits first.
WEX_PIXEL_FORMAT_DECODER(Mono10pmsb)
//! 2 pixels in 3 bytes, least significant bits first.
WEX_PIXEL_FORMAT_DECODER(Mono12p)
//! 2 pixels in 3 bytes, high bits in the outer bytes, low nibbles shared in the middle.
WEX_PIXEL_FORMAT_DECODER(Mono12packed)
//! 2 pixels in 3 bytes, most significant bits first.
WEX_PIXEL_FORMAT_DECODER(Mono12pmsb)
//! 16-bit pixels, least significant byte first, copied as they are.
WEX_PIXEL_FORMAT_DECODER(Raw16)
//! 8-bit pixels widened to 16 bits.
WEX_PIXEL_FORMAT_DECODER(Raw8)
//! 24-bit colour pixels reduced to one grey value of about a hundred times the brightness.
WEX_PIXEL_FORMAT_DECODER(Rgb24)

#undef WEX_PIXEL_FORMAT_DECODER
} // namespace DataObjects::FrameDecoder
