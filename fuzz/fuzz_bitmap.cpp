// Feeds bitmap files to ReadBMPtoMem (over a memory stream) and the block it returns to
// CreateBufferFromBitmap in every colour mode. Every input must give a buffer or an RTE
// exception: any other exception, a crash, a sanitizer report or an allocation beyond
// libFuzzer's limit is a finding.

#include "Buffer2File.IM7/Bitmap/B2FIOHelpers.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/Exception.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    FILE* file = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (file == nullptr)
        return 0;
    tagBITMAPINFOHEADER* bitmap = nullptr;
    try
    {
        bitmap = B2FIOHelpers::ReadBMPtoMem(file);
    }
    catch (const RTE::Exception&)
    {
    }
    std::fclose(file);
    if (bitmap == nullptr)
        return 0;
    for (const int mode : {0, 1, 2, 3, 4})
    {
        try
        {
            std::unique_ptr<BufferApi::I_Buffer> buffer(
                B2FIOHelpers::CreateBufferFromBitmap(bitmap, static_cast<B2FIOHelpers::RgbColorMode_t>(mode)));
        }
        catch (const RTE::Exception&)
        {
        }
    }
    std::free(bitmap);
    return 0;
}
