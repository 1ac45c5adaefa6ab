/*
 * Connects the plug-in calls for legacy buffer files to ReadIMGX and WriteIMGX. Both reading calls
 * fill a buffer held by a smart pointer, so a throw frees it and a success hands it to the caller.
 * Import alone has a second way: when the legacy read throws and the first two bytes are no legacy
 * type code, the file is read again from the same position as IM7. No state is kept between calls.
 */
#include "Buffer2File.IM7/Legacy/OldZentuFormats.h"

#include "Buffer2File.IM7/BufferIM7.h"
#include "Buffer2File.IM7/Container/Records.h"
#include "Buffer2File.IM7/PluginParameters.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"
#include "Core/Common/Exception.h"
#include "Core/Common/FileNameOps.h"
#include "Core/Common/FileSystem.h"

#include <memory>

namespace BufferApi
{
namespace
{
bool isVectorFileName(const QString& path)
{
    return RTE::FileSystem::ExtractExtension(path, false).toUpper() == QLatin1String("VEC");
}

//! Whether the file begins with the type code of a legacy header (the position is kept).
bool hasLegacyHeader(FILE* file)
{
    const off_t start = ftello(file);
    unsigned char code[2] = {0, 0};
    const bool read = std::fread(code, 1, sizeof code, file) == sizeof code;
    // The position goes back before the result is looked at, so a file of fewer than two bytes is
    // rewound too.
    fseeko(file, start, SEEK_SET);
    if (!read)
        return false;
    // Low byte first, whatever the machine's byte order: the bytes 0x28 0x00 give 40.
    const int type = code[0] | (code[1] << 8);
    return (type >= IM7Container::FirstLegacyFileType && type <= IM7Container::LastLegacyFileType) || type == 40;
}
} // namespace

C_OldZentuFormats::~C_OldZentuFormats() = default;

FileParameters C_OldZentuFormats::GetExportParameters() const
{
    return {{"IMG", false}};
}

void C_OldZentuFormats::Export(const I_Buffer* buffer, FILE* file, FileParameters& parameters)
{
    // The parameter is evaluated before WriteIMGX runs, so a value of the wrong kind throws before
    // a byte is written.
    Private::WriteIMGX(buffer, file, pluginParameter(parameters, "IMG", false));
}

I_Buffer* C_OldZentuFormats::GetFileInformation(FILE* file, const QString& fileName, unsigned int& sizeX,
                                                unsigned int& sizeY, unsigned int& sizeZ, unsigned int& frameCount,
                                                bool)
{
    // Zeroed first, so that a failed read or a buffer without frames gives sizes of 0.
    sizeX = sizeY = sizeZ = frameCount = 0;
    std::unique_ptr<I_Buffer> buffer(CreateBuffer());
    Private::ReadIMGX(buffer.get(), file, isVectorFileName(fileName), false);
    frameCount = buffer->GetFrameCount();
    if (const I_Frame* first = frameCount != 0 ? buffer->GetFrame(0) : nullptr)
        first->GetSize(sizeX, sizeY, sizeZ);
    return buffer.release();
}

FileParameters C_OldZentuFormats::GetImportParameters() const
{
    return {};
}

I_Buffer* C_OldZentuFormats::Import(FILE* file, FileParameters& parameters)
{
    std::unique_ptr<I_Buffer> buffer(CreateBuffer());
    const off_t start = ftello(file);
    try
    {
        QString fileName;
        if (const auto it = parameters.find("FileName"); it != parameters.end())
            if (const QString* name = std::get_if<QString>(&it->second))
                fileName = *name;
        Private::ReadIMGX(buffer.get(), file, isVectorFileName(fileName), false);
    }
    catch (...)
    {
        // A file that begins with a legacy header is a damaged legacy file: reading it as
        // IM7 would only read the header again, without the vector layouts of "*.vec".
        RTE::FileSystem::SetPosition(file, static_cast<unsigned long long>(start));
        if (hasLegacyHeader(file))
            throw;
        // Whatever the failed legacy read left behind must not mix with the IM7 data.
        buffer->Clear();
        unsigned int sizeX = 0, sizeY = 0, sizeZ = 0, frameCount = 0;
        BufferIM7::Load(buffer.get(), file, true, true, false, false, sizeX, sizeY, sizeZ, frameCount);
    }
    return buffer.release();
}
} // namespace BufferApi
