// Writes a 16-bit camera image to an IM7 file with LZ4-packed data, reads the file back
// and compares the pixels; then stores the image in a new image set made by the set
// layer's create function.
#include <Buffer2File.IM7/BufferIM7.h>
#include <Buffer2File.IM7/BufferImportExport.h>
#include <Core/Buffer/Buffer.h>
#include <Core/Buffer/FrameImage.h>
#include <Core/Common/Exception.h>
#include <Core/Sets/C_Set.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

// Returns 0 only if the pixels match, the file is smaller than the raw data and the set holds the
// image; a failed check or an RTE::Exception gives 1.
int main()
{
    using namespace BufferApi;
    constexpr unsigned int width = 640, height = 480;
    std::unique_ptr<I_Buffer> buffer(CreateBuffer());
    I_FrameImage* frame = buffer->CreateFrameImage(width, height, 1, DT_WORD);
    auto* pixels = static_cast<std::uint16_t*>(frame->GetRawPointer(0));
    // The remainder applies to the product before 100 is added, so values run from 100 to at most
    // 4099 and fit 16 bits. The last pixel has 639 * 479 = 306081, remainder 2081, value 2181.
    for (unsigned int i = 0; i < width * height; ++i)
        pixels[i] = static_cast<std::uint16_t>(100 + (i % width) * (i / width) % 4000);

    // Declared outside the try block, so the set and buffers made inside are destroyed before the
    // folder is deleted.
    QTemporaryDir folder;
    const QString path = folder.filePath("camera.im7");
    try
    {
        ExportBuffer(buffer.get(), path, {{"PackType", int(BUFFER_PACK_LZ4)}});
        std::unique_ptr<I_Buffer> read(ImportBuffer(path, {}));
        auto* image = dynamic_cast<I_FrameImage*>(read->GetFrame(0));
        // The order matters: the null, type and size tests must pass before memcmp reads width *
        // height * 2 bytes from both images.
        const bool same = read->GetFrameCount() == 1 && image != nullptr && image->GetDataType() == DT_WORD &&
                          image->GetSizeX() == width && image->GetSizeY() == height &&
                          std::memcmp(image->GetRawPointer(0), pixels, width * height * 2) == 0;
        // The raw pixels take 640 * 480 * 2 = 614400 bytes; the whole file, headers included, must
        // stay below that.
        const bool packed = QFileInfo(path).size() < width * height * 2;
        const std::unique_ptr<SetApi::C_Set> set = SetApi::CreateImageSet(folder.filePath("camera"), "Camera");
        set->StoreBuffer(buffer.get(), 0);
        const bool stored = set->getSize() == 1 && set->LoadBuffer(0)->GetFrameCount() == 1;
        std::printf("%s, %s, %s\n", same ? "read back as written" : "READ BACK DIFFERENT",
                    packed ? "packed" : "NOT PACKED", stored ? "stored in a set" : "NOT STORED IN A SET");
        return same && packed && stored ? 0 : 1;
    }
    catch (const RTE::Exception& e)
    {
        std::printf("failed: %s\n", qPrintable(e.message()));
        return 1;
    }
}
