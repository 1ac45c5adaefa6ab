// Feeds ims streams to the three ims reader plug-ins (frames, masks, scalar fields): every
// image, frame and plane is loaded with every pixel type. Each call must give its result
// or an RTE exception; any other exception, a crash, a hang, a sanitizer report or an
// allocation beyond libFuzzer's limit is a finding.
//
// Input layout: byte 0 holds flags, bytes 1-2 and 3-4 the little-endian lengths of the
// table part and the ".sfn" part; then the table part, the ".sfn" part, and the rest is
// frame-data file 1 (also written as file 3, so that entries may name two files).
// - flag 1: the table part is the whole table file; otherwise its first 64 bytes are the
//   header fields, zero bytes fill the header to 1024 bytes and the rest are entries;
// - flag 2: a decoder configuration for 16-bit raw frames lies beside the stream.

#include "Core/Sets/ReaderWriter/ImageWriter.h"
#include "Core/Sets/ReaderWriter/ImsFrameReader.h"
#include "Core/Sets/ReaderWriter/ScalarFieldReader.h"

#include "Core/DataObjects/FrameDecoders/DecoderConfiguration.h"
#include "Core/DataObjects/FrameDecoders/FrameDecoder.h"

#include "Core/Common/Exception.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <unistd.h>

namespace
{
QString folder()
{
    static const QString made = [] {
        char name[] = "/tmp/fuzz_ims_reader_XXXXXX";
        const char* path = ::mkdtemp(name);
        if (path == nullptr)
            std::abort();
        return QString::fromLocal8Bit(path);
    }();
    return made;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

template <typename T>
void loadAll(SetApi::I_ImageFrameReader& reader, std::vector<unsigned char>& buffer)
{
    auto* pixels = reinterpret_cast<T*>(buffer.data());
    // The first images, frames and planes, and one index past the last that is loaded.
    const unsigned int images = std::min(reader.GetImageCount(), 2u);
    const unsigned int frames = std::min(reader.GetFramesPerImageCount(), 2u);
    const unsigned int planes = std::min(reader.GetFrameDepth(), 3u) + 1;
    for (unsigned int image = 0; image <= images; ++image)
        for (unsigned int frame = 0; frame <= frames; ++frame)
        {
            try
            {
                reader.LoadFrame(image, frame, pixels);
            }
            catch (const RTE::Exception&)
            {
            }
            for (unsigned int plane = 0; plane < planes; ++plane)
                try
                {
                    reader.LoadPlane(image, plane, frame, pixels);
                }
                catch (const RTE::Exception&)
                {
                }
        }
}

void exercise(SetApi::I_ImageFrameReader& reader, const QString& prefix)
{
    try
    {
        reader.Open(prefix);
    }
    catch (const RTE::Exception&)
    {
        return;
    }
    (void)reader.IsDataConsistent();
    if (!reader.IsValidVersion())
        return;
    // The caller's buffer holds one frame of the largest pixel type; streams whose frames
    // would not fit into a modest buffer are not loaded.
    const std::uint64_t pixels = std::uint64_t(reader.GetFrameWidth()) * reader.GetFrameHeight();
    if (pixels > (1u << 21))
        return;
    std::vector<unsigned char> buffer(std::max<std::uint64_t>(pixels, 1) * 8);
    loadAll<unsigned short>(reader, buffer);
    loadAll<float>(reader, buffer);
    loadAll<double>(reader, buffer);
    loadAll<bool>(reader, buffer);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    const std::uint8_t flags = data[0];
    const std::size_t tableLength = std::min<std::size_t>(data[1] | (data[2] << 8), size - 5);
    const std::size_t sfnLength = std::min<std::size_t>(data[3] | (data[4] << 8), size - 5 - tableLength);
    const auto* table = reinterpret_cast<const char*>(data + 5);
    const auto* sfn = table + tableLength;
    const auto* frames = sfn + sfnLength;
    const std::size_t framesLength = size - 5 - tableLength - sfnLength;

    const QString prefix = folder() + QStringLiteral("/S");
    QByteArray toc(table, static_cast<qsizetype>(tableLength));
    if (!(flags & 1))
    {
        QByteArray header = toc.left(64);
        header.append(QByteArray(1024 - header.size(), '\0'));
        toc = header + toc.mid(64);
    }
    writeFile(SetApi::ImageWriter::GetFilenameForTOC(prefix), toc);
    const QByteArray frameData(frames, static_cast<qsizetype>(framesLength));
    writeFile(SetApi::ImageWriter::GetFilenameForFrameData(prefix, 1), frameData);
    writeFile(SetApi::ImageWriter::GetFilenameForFrameData(prefix, 3), frameData);
    writeFile(SetApi::ScalarFieldWriter::GetFilenameForScalarFieldName(prefix),
              QByteArray(sfn, static_cast<qsizetype>(sfnLength)));
    const QString decoderFile = prefix + QStringLiteral("-decoder.xml");
    if (flags & 2)
    {
        static const QByteArray decoderXml = [] {
            const QString path = folder() + QStringLiteral("/decoder.xml");
            auto decoder = DataObjects::FrameDecoder::frameDecoders().create(QStringLiteral("raw-16-bit"));
            DataObjects::FrameDecoder::DecoderConfiguration(**decoder).save(path);
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                std::abort();
            return file.readAll();
        }();
        writeFile(decoderFile, decoderXml);
    }
    else
        QFile::remove(decoderFile);

    {
        SetApi::ImsFrameReader reader;
        exercise(reader, prefix);
    }
    {
        SetApi::MaskReader reader;
        exercise(reader, prefix);
    }
    {
        SetApi::C_ScalarFieldReader reader;
        exercise(reader, prefix);
    }
    return 0;
}
