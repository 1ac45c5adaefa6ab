#pragma once

// The file-type plug-ins of IM7 (image) and VC7 (vector) files. Both read and write
// through the IM7/VC7 codec; what a file holds is decided by its header.

#include "Buffer2File.IM7/Buffer2File.h"
#include "Core/Common/WexbaseExport.h"

//! The shared implementation of IM7 and VC7.
//! Import reads "ConvertByteToWord" (bool, default true) and "SetLegacyProfile" (bool,
//! default false); Export reads "PackType" (int, default 0) and "PlaneTable" (bool,
//! default false). A parameter of another kind is refused with RTE::InvalidArgumentError.
class WEXBASE_EXPORT C_IM7_VC7 : public BufferApi::I_Buffer2File
{
public:
    ~C_IM7_VC7() override;

    BufferApi::FileParameters GetExportParameters() const override;
    void Export(const BufferApi::I_Buffer* buffer, FILE* file, BufferApi::FileParameters& parameters) override;
    BufferApi::I_Buffer* GetFileInformation(FILE* file, const QString& fileName, unsigned int& sizeX,
                                            unsigned int& sizeY, unsigned int& sizeZ, unsigned int& frameCount,
                                            bool withAttributes) override;
    //! Empty: the import parameters are understood but not listed.
    BufferApi::FileParameters GetImportParameters() const override;
    BufferApi::I_Buffer* Import(FILE* file, BufferApi::FileParameters& parameters) override;
};

class WEXBASE_EXPORT C_IM7 : public BufferApi::C_Buffer2FilePlugin<C_IM7, C_IM7_VC7>
{
public:
    static constexpr const char* PluginType = "IM7";
    static constexpr const char* PluginDescription = "Halvoren image file format IM7";
};

class WEXBASE_EXPORT C_VC7 : public BufferApi::C_Buffer2FilePlugin<C_VC7, C_IM7_VC7>
{
public:
    static constexpr const char* PluginType = "VC7";
    static constexpr const char* PluginDescription = "Halvoren file format VC7";
};
