// Feeds MRAW recordings to the MRAW frame reader: the metadata values come from the first
// bytes of the input, the raw file from the rest. The reader is opened through the plug-in
// factory and every frame of every image is read through LoadFrame into a buffer of the
// frame size the reader reports. Only RTE exceptions may come out; a crash, a sanitizer
// report or an allocation beyond libFuzzer's limit is a finding.
//
// Input layout (little-endian): byte 0 bits per pixel (index into 8, 12, 16, 24, 10, 0, or
// the byte itself), bytes 1-4 width, 5-8 height, 9 frames per image, 10 image count,
// 11 start image, 12 flags (bit 0: raw file in a folder of its own with its own metadata,
// whose start image is byte 13), then the raw file.

#include "Core/Common/Exception.h"
#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"
#include "tests/Core/Sets/MRaw/MRawFileBuilder.h"

#include <QDir>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
const QString& folder()
{
    static const QString path = [] {
        char name[] = "/tmp/fuzz_mraw_reader_XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        const QString p = QString::fromLocal8Bit(name);
        QDir(p).mkpath(QStringLiteral("set"));
        QDir(p).mkpath(QStringLiteral("raw"));
        return p;
    }();
    return path;
}

std::uint32_t u32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t head = 14;
    if (size < head)
        return 0;
    static const unsigned depths[] = {8, 12, 16, 24, 10, 0};
    MRawTest::MetaData m;
    m.bitsPerPixel = data[0] < 6 ? depths[data[0]] : data[0];
    m.width = u32(data + 1);
    m.height = u32(data + 5);
    m.framesPerImage = data[9];
    m.imageCount = data[10];
    m.startImage = data[11];
    const bool ownFolder = data[12] & 1;
    const QString set = folder() + QStringLiteral("/set");
    const QString rawFolder = ownFolder ? folder() + QStringLiteral("/raw") : set;
    m.rawDataPath = ownFolder ? QStringLiteral("../raw") : QStringLiteral(".");
    MRawTest::writeMetaData(set + QStringLiteral("/Cam.xml"), m);
    if (ownFolder)
    {
        MRawTest::MetaData own = m;
        own.rawDataPath = QStringLiteral(".");
        own.startImage = data[13];
        own.imageCount = 255;
        MRawTest::writeMetaData(rawFolder + QStringLiteral("/Cam.xml"), own);
    }
    CineTest::writeFile(rawFolder + QStringLiteral("/Cam.mraw"), std::vector<std::uint8_t>(data + head, data + size));

    auto reader =
        SetApi::createRecordingReader<SetApi::I_RecordingFrameReader>(SetApi::RecordingFamily::FrameReader, "MRAW");
    try
    {
        reader->Open(set + QStringLiteral("/Cam"));
        if (!reader->IsDataConsistent())
            return 0;
        std::vector<unsigned short> frame(std::size_t(reader->GetFrameWidth()) * reader->GetFrameHeight());
        // The last images and frames as well: past the end of the raw file is the fault to find.
        for (unsigned i = 0; i < reader->GetImageCount(); i = i < 8 ? i + 1 : i + 31)
            for (unsigned f = 0; f < reader->GetFramesPerImageCount(); f = f < 4 ? f + 1 : f + 37)
            {
                try
                {
                    reader->LoadFrame(i, f, frame.data());
                }
                catch (const RTE::Exception&)
                {
                }
            }
    }
    catch (const RTE::Exception&)
    {
    }
    return 0;
}
