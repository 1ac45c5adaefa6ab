/*
 * Connects the file-type plug-in interface to the IM7/VC7 codec. Import and the file-information
 * query share one helper that makes a buffer and lets the codec fill it, differing in the flags
 * they pass; export unpacks its parameters and hands the buffer to the codec's save.
 */
#include "Buffer2File.IM7/IM7VC7.h"

#include "Buffer2File.IM7/BufferIM7.h"
#include "Buffer2File.IM7/PluginParameters.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/Exception.h"

#include <memory>

namespace
{
// The buffer stays in a unique_ptr while the codec runs, so an exception from Load frees it; on
// success release() hands ownership to the caller.
BufferApi::I_Buffer* load(FILE* file, bool loadData, bool readAttributes, bool convertByteToWord, bool legacyProfile,
                          unsigned int& sizeX, unsigned int& sizeY, unsigned int& sizeZ, unsigned int& frameCount)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    BufferApi::BufferIM7::Load(buffer.get(), file, loadData, readAttributes, convertByteToWord, legacyProfile, sizeX,
                               sizeY, sizeZ, frameCount);
    return buffer.release();
}
} // namespace

C_IM7_VC7::~C_IM7_VC7() = default;

BufferApi::FileParameters C_IM7_VC7::GetExportParameters() const
{
    return {{"PackType", 0}, {"PlaneTable", false}};
}

void C_IM7_VC7::Export(const BufferApi::I_Buffer* buffer, FILE* file, BufferApi::FileParameters& parameters)
{
    // The fallbacks 0 and false repeat the values GetExportParameters lists, so the two places
    // must change together.
    const int packType = BufferApi::pluginParameter(parameters, "PackType", 0);
    const bool planeTable = BufferApi::pluginParameter(parameters, "PlaneTable", false);
    BufferApi::BufferIM7::Save(buffer, file, static_cast<BufferApi::BufferPackType_t>(packType), planeTable);
}

BufferApi::I_Buffer* C_IM7_VC7::GetFileInformation(FILE* file, const QString&, unsigned int& sizeX, unsigned int& sizeY,
                                                   unsigned int& sizeZ, unsigned int& frameCount, bool withAttributes)
{
    // Zeroed first, so that the caller finds zeros rather than old values if Load throws before it
    // sets them.
    sizeX = sizeY = sizeZ = frameCount = 0;
    return load(file, false, withAttributes, false, false, sizeX, sizeY, sizeZ, frameCount);
}

BufferApi::FileParameters C_IM7_VC7::GetImportParameters() const
{
    return {};
}

BufferApi::I_Buffer* C_IM7_VC7::Import(FILE* file, BufferApi::FileParameters& parameters)
{
    const bool convertByteToWord = BufferApi::pluginParameter(parameters, "ConvertByteToWord", true);
    const bool legacyProfile = BufferApi::pluginParameter(parameters, "SetLegacyProfile", false);
    unsigned int sizeX = 0, sizeY = 0, sizeZ = 0, frameCount = 0;
    return load(file, true, true, convertByteToWord, legacyProfile, sizeX, sizeY, sizeZ, frameCount);
}
