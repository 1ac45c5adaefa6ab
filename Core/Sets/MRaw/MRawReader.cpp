/*
 * Reads single frames of a raw camera recording and hands them out as 16-bit values. load() has to
 * succeed first: it reads the metadata, opens the raw file and checks the frame size against it.
 * loadFrame() then checks the indexes, works out the frame's number in the raw file and passes it
 * to the reader for the pixel depth, which gets its bytes through readFrame(). The readers share
 * the file position, and the 8-bit and 12-bit ones a scratch buffer too, so calls on one Loader
 * must not overlap.
 */
#include "Core/Sets/MRaw/MRawReader.h"

#include "Core/Common/Exception.h"
#include "Core/Sets/RegularFile.h"

#include <QFileInfo>

#include <bit>

namespace SetApi::MRAW
{
namespace
{
const QString FrameMissing = QStringLiteral("Frame data missing in file or invalid frame index.");

[[noreturn]] void frameMissing()
{
    RTE_THROW(RTE::VerificationFailed, FrameMissing);
}
} // namespace

Loader::Loader(const QString& prefix)
{
    // An empty prefix leaves the raw file closed, and loadFrame() refuses until load() has opened
    // one.
    if (!prefix.isEmpty())
        load(prefix, QString());
}

std::uint64_t Loader::frameByteSize() const
{
    // Widened before multiplying: the product of two 32-bit numbers fits 64 bits.
    const std::uint64_t pixels = std::uint64_t(m_metaData.imageWidth) * m_metaData.imageHeight;
    std::uint64_t bytes = 0;
    switch (m_metaData.bitsPerPixel)
    {
    case 8:
        return pixels;
    // Two pixels share three bytes, and an odd last pixel counts one byte: 5 pixels give 2 * 3 + 1
    // = 7.
    case 12:
        // 3 x pixels / 2 without overflow.
        return pixels / 2 * 3 + (pixels % 2);
    case 24:
        // Zero reports an overflow; load() tells it from an empty image by looking at width and
        // height.
        return __builtin_mul_overflow(pixels, std::uint64_t(3), &bytes) ? 0 : bytes;
    // Other depths count as two bytes per pixel. This must agree with the default case in
    // loadFrame(), which reads them as 16-bit values.
    default:
        return __builtin_mul_overflow(pixels, std::uint64_t(2), &bytes) ? 0 : bytes;
    }
}

void Loader::load(const QString& prefix, const QString& metaPath)
{
    // QFile must be closed before it gets a new name. It also makes loadFrame() refuse, instead of
    // mixing the old file with new metadata, if reading the metadata fails.
    m_file.close();
    // Each failure names the file it was found in: a metadata file, then the raw file.
    const QString meta = metaPath.isEmpty() ? prefix + QStringLiteral(".xml") : metaPath;
    readingSetFile(meta, [&] { m_metaData.load(meta); });
    // The raw data path is relative to the prefix's folder: prefix "/D/rec" with path "../raw"
    // gives "/D/../raw/rec.mraw".
    const QFileInfo info(prefix);
    const QString base =
        info.absolutePath() + QLatin1Char('/') + m_metaData.rawDataPath + QLatin1Char('/') + info.fileName();
    if (m_metaData.rawDataPath != QStringLiteral(".") && !m_rawMetaData.isValid())
    {
        const QString rawMeta = base + QStringLiteral(".xml");
        readingSetFile(rawMeta, [&] { m_rawMetaData.load(rawMeta); });
    }
    m_file.setFileName(base + QStringLiteral(".mraw"));
    if (!openRegularFile(m_file))
        throwSetFileFailed(QStringLiteral("Could not open MRAW file: ") + m_file.fileName(), m_file.fileName());
    readingSetFile(m_file.fileName(), [&] {
        RTE_VERIFY(m_metaData.bitsPerPixel != 24, QStringLiteral("24-bit MRAW frames are not supported."));
        if (m_metaData.imageCount != 0)
        {
            // Callers size their buffers from the metadata of a recording that holds images:
            // absurd sizes are refused here.
            const std::uint64_t frameBytes = frameByteSize();
            // One frame has to fit the file: 1024 x 1024 pixels at 12 bits need 1572864 bytes.
            // Zero bytes pass only if a side is zero, which keeps overflowed sizes out. Whether a
            // later frame lies inside the file is left to readFrame().
            RTE_VERIFY(frameBytes <= std::uint64_t(m_file.size()) &&
                           (frameBytes != 0 || m_metaData.imageWidth == 0 || m_metaData.imageHeight == 0),
                       QStringLiteral("MRAW frame size exceeds the raw file ") + m_file.fileName());
        }
    });
}

std::uint64_t Loader::frameNumber(std::uint32_t imageIndex, std::uint32_t frameIndex) const
{
    std::uint32_t offset = 0;
    // The raw file may start at an earlier image than this recording. With starts 100 and 40 the
    // offset is 60, so image 5, frame 1 at 2 frames per image is raw frame 65 * 2 + 1 = 131.
    if (m_rawMetaData.isValid())
        offset = m_metaData.startImage - m_rawMetaData.startImage;
    return (std::uint64_t(imageIndex) + offset) * m_metaData.framesPerImage + frameIndex;
}

void Loader::loadFrame(std::uint32_t imageIndex, std::uint32_t frameIndex, std::uint16_t* destination)
{
    // Both indexes are checked before they are combined, because a frame index that is too large
    // would otherwise land in the next image.
    if (imageIndex >= m_metaData.imageCount || frameIndex >= m_metaData.framesPerImage || !m_file.isOpen())
        frameMissing();
    const std::uint64_t number = frameNumber(imageIndex, frameIndex);
    switch (m_metaData.bitsPerPixel)
    {
    case 8:
        load8BpbFrame(number, destination);
        break;
    case 12:
        load12BpbFrame(number, destination);
        break;
    case 24:
        load24BpbFrame(number, destination);
        break;
    default:
        load16BpbFrame(number, destination);
        break;
    }
}

void Loader::readFrame(std::uint64_t number, void* destination, std::uint64_t size)
{
    std::uint64_t position = 0;
    // The order of the tests matters: position is known to be within the file before it is
    // subtracted, so the difference cannot wrap. With 100-byte frames in a 250-byte file, frame 1
    // passes and frame 2 fails, as only 50 bytes remain after position 200.
    const std::uint64_t fileSize = std::uint64_t(m_file.size());
    if (size == 0 || __builtin_mul_overflow(number, size, &position) || position > fileSize ||
        size > fileSize - position || !m_file.seek(qint64(position)))
        frameMissing();
    char* out = static_cast<char*>(destination);
    std::uint64_t left = size;
    while (left > 0)
    {
        // A read may deliver fewer bytes than asked for, hence the loop. An error or an early end
        // throws, by which time part of the destination may be written.
        const qint64 got = m_file.read(out, qint64(left));
        if (got <= 0)
            frameMissing();
        out += got;
        left -= std::uint64_t(got);
    }
}

void Loader::load8BpbFrame(std::uint64_t number, std::uint16_t* destination)
{
    const std::uint64_t size = frameByteSize();
    m_frameBuffer.resize(std::size_t(size));
    readFrame(number, m_frameBuffer.data(), size);
    // Byte reads may alias anything: without restrict the widening would run byte by byte.
    const std::uint8_t* __restrict in = m_frameBuffer.data();
    std::uint16_t* __restrict out = destination;
    // Values are widened without scaling and stay within 0 to 255.
    for (std::uint64_t i = 0; i < size; ++i)
        out[i] = in[i];
}

void Loader::load12BpbFrame(std::uint64_t number, std::uint16_t* destination)
{
    const std::uint64_t size = frameByteSize();
    const std::uint64_t pixels = std::uint64_t(m_metaData.imageWidth) * m_metaData.imageHeight;
    m_frameBuffer.resize(std::size_t(size));
    readFrame(number, m_frameBuffer.data(), size);
    const std::uint8_t* in = m_frameBuffer.data();
    std::uint16_t* out = destination;
    // The first pixel's high bits come first: bytes AB CD EF (hex) give the pixels ABC and DEF.
    // After the loop `in` and `out` stand at the odd last pixel, if there is one.
    for (std::uint64_t pair = 0; pair < pixels / 2; ++pair, in += 3, out += 2)
    {
        out[0] = static_cast<std::uint16_t>((in[0] << 4) | (in[1] >> 4));
        out[1] = static_cast<std::uint16_t>(((in[1] & 0x0F) << 8) | in[2]);
    }
    // An odd pixel count: the frame holds the last pixel's high byte only.
    if (pixels % 2 != 0)
        out[0] = static_cast<std::uint16_t>(in[0] << 4);
}

void Loader::load16BpbFrame(std::uint64_t number, std::uint16_t* destination)
{
    // The file's bytes go straight into the destination without swapping, which is right only on a
    // little-endian host.
    static_assert(std::endian::native == std::endian::little);
    readFrame(number, destination, frameByteSize());
}

void Loader::load24BpbFrame(std::uint64_t, std::uint16_t*)
{
    // load() already refuses this depth, so this guards direct calls.
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("24-bit MRAW frames are not supported."));
}
} // namespace SetApi::MRAW
