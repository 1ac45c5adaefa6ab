// Feeds cine files to the cine frame reader: the input is the cine file beside a fixed
// metadata file; the reader is opened through the plug-in factory, every image of the
// recording is read through LoadFrame, every stored image through the loader, and the
// three header dumps are written into memory. Only RTE exceptions may come out; a crash,
// a sanitizer report, a hang or an allocation beyond libFuzzer's limit is a finding.
//
// Input layout: byte 0 selects the mode.
// - Even: the rest of the input is the file.
// - Odd: a valid file is built (byte 1 picks 8-bit, 16-bit, packed 10-bit or packed 12-bit
//   images, with tagged blocks) and the rest of the input is a list of patches, each two
//   bytes of offset (little-endian, modulo the file size) and one byte written there.

#include "Core/Common/Exception.h"
#include "Core/Sets/Cine/CineReader.h"
#include "Core/Sets/ReaderWriter/CineStreamReader.h"
#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"
#include "tests/Core/Sets/Cine/CineFileBuilder.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace
{
const QString& folder()
{
    static const QString path = [] {
        char name[] = "/tmp/fuzz_cine_reader_XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        const QString p = QString::fromLocal8Bit(name);
        CineTest::writeCineMetaData(p + QStringLiteral("/Cam.xml"), QStringLiteral("."), 2,
                                    QStringLiteral("-2;0;1;3;"));
        return p;
    }();
    return path;
}

std::vector<std::uint8_t> templateFile(std::uint8_t kind)
{
    CineTest::CineFile cine;
    cine.width = 5;
    cine.height = 3;
    cine.blackLevel = 10;
    cine.whiteLevel = 3000;
    cine.blocks = {{16, 1000, std::vector<std::uint8_t>(8, 1)},
                   {8 + 12, 1003, std::vector<std::uint8_t>(12, 2)},
                   {8 + 24, 1002, std::vector<std::uint8_t>(24, 3)}};
    const std::vector<std::uint16_t> values(15, 0x2A5);
    std::vector<std::uint8_t> image;
    switch (kind % 4)
    {
    case 0:
        cine.bitCount = 8;
        image.assign(15, 7);
        break;
    case 1:
        image = CineTest::wordBytes(values);
        break;
    case 2:
        cine.compression = 256;
        image = CineTest::pack10(values);
        break;
    default:
        cine.compression = 1024;
        image = CineTest::pack12(values);
        break;
    }
    if (cine.compression)
        cine.sizeImage = std::uint32_t(image.size());
    cine.images.assign(4, image);
    return cine.build();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    std::vector<std::uint8_t> file;
    if (data[0] % 2 == 0)
    {
        file.assign(data + 1, data + size);
    }
    else
    {
        file = templateFile(size > 1 ? data[1] : 0);
        for (std::size_t at = 2; at + 3 <= size; at += 3)
            file[(data[at] | (data[at + 1] << 8)) % file.size()] = data[at + 2];
    }
    CineTest::writeFile(folder() + QStringLiteral("/Cam.cine"), file);

    try
    {
        SetApi::Cine::Loader loader(folder() + QStringLiteral("/Cam.cine"));
        std::ostringstream dump;
        dump << loader.fileHeader() << loader.bitmapHeader() << loader.setup();
        const std::int64_t first = loader.fileHeader().firstImageNo;
        for (std::int64_t n = 0; n < std::int64_t(loader.imageOffsets().size()) && n < 8; ++n)
        {
            try
            {
                loader(first + n);
            }
            catch (const RTE::Exception&)
            {
            }
        }
    }
    catch (const RTE::Exception&)
    {
    }

    auto reader =
        SetApi::createRecordingReader<SetApi::I_RecordingFrameReader>(SetApi::RecordingFamily::FrameReader, "CINE");
    try
    {
        reader->Open(folder() + QStringLiteral("/Cam"));
        std::vector<unsigned short> frame(std::size_t(reader->GetFrameWidth()) * reader->GetFrameHeight());
        for (unsigned i = 0; i < reader->GetImageCount(); ++i)
            for (unsigned f = 0; f < reader->GetFramesPerImageCount(); ++f)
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
