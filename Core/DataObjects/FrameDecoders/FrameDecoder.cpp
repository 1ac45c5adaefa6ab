/*
 * Provides the size-based decoder operations on top of the pixel-count ones, and the registry that
 * creates decoders by id. Decoding to a frame allocates the pixels, compares the source length
 * with encodedSize and then calls the concrete decoder on that memory. The registry keeps its
 * prototypes to itself and hands out clones, which the caller owns.
 */
#include "Core/DataObjects/FrameDecoders/FrameDecoder.h"

#include "Core/Common/Exception.h"
#include "Core/Common/UnmanagedMemory.h"

namespace DataObjects::FrameDecoder
{
I_FrameDecoder::~I_FrameDecoder() = default;

std::uint64_t FrameDecoderCommon::encodedSize(const QSize& size) const
{
    // Only negative sides are refused here. A zero side gives a pixel count of 0, which is left to
    // the concrete decoder: Mono10p throws, InvalidDecoder returns 0.
    if (size.width() < 0 || size.height() < 0)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Frame size is invalid"));
    // 64 bits: a 32-bit product would wrap for large frames and give a wrong size.
    const unsigned long pixelCount =
        static_cast<unsigned long>(size.width()) * static_cast<unsigned long>(size.height());
    return encodedSize(pixelCount);
}

FrameData FrameDecoderCommon::decode(Hn::span<const unsigned char> source, const QSize& size) const
{
    FrameData frame(size);
    // A side below 1 leaves the frame without an array, and the null pointer is refused here,
    // before encodedSize can judge the size.
    RTE::UnmanagedMemory memory(frame.data(), static_cast<unsigned long>(frame.dataSize()));
    const std::uint64_t required = encodedSize(size);
    // The length must match exactly, so a source that is too long fails as well. In Mono10p a 4 x
    // 2 frame has 8 pixels and needs 8 / 4 * 5 = 10 bytes.
    if (source.size() != required)
        RTE_THROW(RTE::LogicError, QStringLiteral("Size of encoded data is %1 bytes, but decoder requires %2 bytes")
                                       .arg(QString::number(source.size()), QString::number(required)));
    decode(source, memory);
    return frame;
}

std::uint64_t InvalidDecoder::encodedSize(const unsigned long&) const
{
    // With 0 required bytes, an empty source passes the length check and reaches the decode that
    // throws; any other source already fails at the check.
    return 0;
}

void InvalidDecoder::decode(Hn::span<const unsigned char>, const RTE::MemoryBlock&) const
{
    RTE_THROW(RTE::LogicError, QStringLiteral("The associated device does not provide frame data"));
}

QString InvalidDecoder::id() const
{
    return QString();
}

QString InvalidDecoder::label() const
{
    return QStringLiteral("INVALID");
}

QVersionNumber InvalidDecoder::minimalZentuVersion() const
{
    return QVersionNumber(10, 2, 0);
}

std::unique_ptr<I_FrameDecoder> InvalidDecoder::clone() const
{
    return std::make_unique<InvalidDecoder>();
}

FrameDecoders::FrameDecoders() = default;

FrameDecoders::~FrameDecoders()
{
    // std::vector does not specify the order in which it destroys its elements, so the reverse
    // order is spelled out.
    while (!m_prototypes.empty())
        m_prototypes.pop_back();
}

void FrameDecoders::registerPrototype(std::unique_ptr<I_FrameDecoder> prototype)
{
    const QString id = prototype->id();
    // Ids must stay unique because create and deregisterDecoder stop at the first match.
    if (exists(id))
        RTE_THROW(RTE::InvalidArgumentError,
                  QStringLiteral("Frame decoder '%1' is already registered (id: %2").arg(prototype->label(), id));
    m_prototypes.push_back(std::move(prototype));
}

bool FrameDecoders::exists(const QString& id) const
{
    for (const auto& prototype : m_prototypes)
        if (prototype->id() == id)
            return true;
    return false;
}

std::optional<std::unique_ptr<I_FrameDecoder>> FrameDecoders::create(const QString& id) const
{
    for (const auto& prototype : m_prototypes)
        if (prototype->id() == id)
            return prototype->clone();
    return std::nullopt;
}

void FrameDecoders::deregisterDecoder(const QString& id)
{
    if (id.isEmpty())
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("ID must not be empty"));
    for (auto it = m_prototypes.begin(); it != m_prototypes.end(); ++it)
        if ((*it)->id() == id)
        {
            // Erasing invalidates the iterator, so the loop must not continue after it.
            m_prototypes.erase(it);
            return;
        }
    RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("No frame decoder with id '%1' has been registered").arg(id));
}

FrameDecoders& frameDecoders()
{
    // A function-local static is built on the first call, so registrations made during static
    // initialisation of other files, such as Mono10p's, find a finished registry in whatever order
    // those files are initialised.
    static FrameDecoders registry;
    return registry;
}
} // namespace DataObjects::FrameDecoder
