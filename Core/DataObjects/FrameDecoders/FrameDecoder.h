#pragma once

// Frame decoders turn the encoded bytes a camera delivers for one frame into 16-bit
// pixels. Each decoder is chosen by a short text id from the process-wide registry.
//
// Callers' contract: the source holds exactly encodedSize(pixelCount) bytes and the
// destination exactly pixelCount * 2 bytes; then every pixel is written exactly once.
// Outside it a decoder never reads past the source nor writes past the destination.

#include "Core/Common/MemoryBlock.h"
#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/FrameData.h"
#include "Utils/Span.h"

#include <QSize>
#include <QString>
#include <QVersionNumber>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace DataObjects::FrameDecoder
{
class WEXBASE_EXPORT I_FrameDecoder
{
public:
    virtual ~I_FrameDecoder();
    //! Bytes of an encoded frame of that size.
    virtual std::uint64_t encodedSize(const QSize& size) const = 0;
    //! A new frame of that size decoded from the source.
    virtual FrameData decode(Hn::span<const unsigned char> source, const QSize& size) const = 0;
    //! Decodes into the destination's memory, pixels in encoding order.
    virtual void decode(Hn::span<const unsigned char> source, const RTE::MemoryBlock& destination) const = 0;
    virtual QString id() const = 0;
    virtual QString label() const = 0;
    virtual QVersionNumber minimalZentuVersion() const = 0;
    virtual std::unique_ptr<I_FrameDecoder> clone() const = 0;
    //! Bytes of an encoded frame of that many pixels.
    virtual std::uint64_t encodedSize(const unsigned long& pixelCount) const = 0;
};

//! The base of every decoder: the size-based operations in terms of the pixel-count ones.
class WEXBASE_EXPORT FrameDecoderCommon : public I_FrameDecoder
{
public:
    using I_FrameDecoder::decode;
    using I_FrameDecoder::encodedSize;

    //! A negative side throws RTE::InvalidArgumentError "Frame size is invalid";
    //! otherwise encodedSize(width * height), the product formed in 64 bits.
    std::uint64_t encodedSize(const QSize& size) const override;
    //! Decodes into a new frame. A side of 0 or less fails with "Memory is null"; a source
    //! whose size is not encodedSize(size) fails with RTE::LogicError before decoding.
    FrameData decode(Hn::span<const unsigned char> source, const QSize& size) const override;

    int threadCount() const { return 2; }
};

//! The decoder of devices that deliver no frame data.
class WEXBASE_EXPORT InvalidDecoder : public FrameDecoderCommon
{
public:
    using FrameDecoderCommon::decode;
    using FrameDecoderCommon::encodedSize;

    std::uint64_t encodedSize(const unsigned long& pixelCount) const override;
    //! Always throws RTE::LogicError.
    void decode(Hn::span<const unsigned char> source, const RTE::MemoryBlock& destination) const override;
    QString id() const override;
    QString label() const override;
    QVersionNumber minimalZentuVersion() const override;
    std::unique_ptr<I_FrameDecoder> clone() const override;
};

//! The registry: one prototype per decoder class, in registration order.
class WEXBASE_EXPORT FrameDecoders
{
public:
    FrameDecoders();
    FrameDecoders(const FrameDecoders&) = delete;
    FrameDecoders& operator=(const FrameDecoders&) = delete;
    //! Destroys the prototypes from the last registered to the first.
    ~FrameDecoders();

    //! Registers a default prototype of T; returns 0 for a file-local static integer.
    //! A registered id throws RTE::InvalidArgumentError and adds nothing.
    template <typename T>
    int registerDecoder()
    {
        registerPrototype(std::make_unique<T>());
        return 0;
    }

    bool exists(const QString& id) const;
    //! A clone of the first prototype with that id; no value when there is none.
    std::optional<std::unique_ptr<I_FrameDecoder>> create(const QString& id) const;
    //! Removes the first prototype with that id; an empty or unknown id throws
    //! RTE::InvalidArgumentError.
    void deregisterDecoder(const QString& id);

private:
    void registerPrototype(std::unique_ptr<I_FrameDecoder> prototype);

    std::vector<std::unique_ptr<I_FrameDecoder>> m_prototypes;
};

//! The process-wide registry, created on first use.
WEXBASE_EXPORT FrameDecoders& frameDecoders();
} // namespace DataObjects::FrameDecoder
