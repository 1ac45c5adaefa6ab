#pragma once

// The file-type plug-ins of the legacy buffer files IMG, IMX and VEC: a 256-byte header
// of their own in front of IM7's single data block and attribute block. All three read,
// write and describe files alike; an import of a file named "*.vec" reads floating-point
// data as a vector field where the header allows it.

#include "Buffer2File.IM7/Buffer2File.h"
#include "Core/Common/WexbaseExport.h"

#include <cstdio>

namespace BufferApi
{
namespace Private
{
//! Reads one legacy file from the file's current position into the empty buffer.
//! `asVector` lets floating-point data take the vector layouts; `convertByteToWord` is
//! handed to the post-load fix-ups. Every size of the header is checked against the
//! file before a frame is made; a damaged file gives an RTE exception.
WEXBASE_EXPORT void ReadIMGX(I_Buffer* buffer, FILE* file, bool asVector, bool convertByteToWord);

//! Writes the buffer as a legacy file: word images unpacked with `img`, IMX-packed
//! without. Nothing is written when the buffer cannot be stored.
WEXBASE_EXPORT void WriteIMGX(const I_Buffer* buffer, FILE* file, bool img);
} // namespace Private

//! The shared implementation of IMG, IMX and VEC.
//! Import reads "FileName" (Qt string; anything else counts as an empty name); Export
//! reads "IMG" (bool, default false; a value of another kind is refused with
//! RTE::InvalidArgumentError).
class WEXBASE_EXPORT C_OldZentuFormats : public I_Buffer2File
{
public:
    ~C_OldZentuFormats() override;

    FileParameters GetExportParameters() const override;
    void Export(const I_Buffer* buffer, FILE* file, FileParameters& parameters) override;
    //! Reads the whole file: the sizes are those of the read buffer's frame 0.
    I_Buffer* GetFileInformation(FILE* file, const QString& fileName, unsigned int& sizeX, unsigned int& sizeY,
                                 unsigned int& sizeZ, unsigned int& frameCount, bool withAttributes) override;
    FileParameters GetImportParameters() const override;
    //! A file that is no legacy file is read as an IM7/VC7 file.
    I_Buffer* Import(FILE* file, FileParameters& parameters) override;
};

class WEXBASE_EXPORT C_IMG : public C_Buffer2FilePlugin<C_IMG, C_OldZentuFormats>
{
public:
    static constexpr const char* PluginType = "IMG";
    static constexpr const char* PluginDescription = "Halvoren image file format IMG";
};

class WEXBASE_EXPORT C_IMX : public C_Buffer2FilePlugin<C_IMX, C_OldZentuFormats>
{
public:
    static constexpr const char* PluginType = "IMX";
    static constexpr const char* PluginDescription = "Halvoren image file format IMX";
};

class WEXBASE_EXPORT C_VEC : public C_Buffer2FilePlugin<C_VEC, C_OldZentuFormats>
{
public:
    static constexpr const char* PluginType = "VEC";
    static constexpr const char* PluginDescription = "Halvoren vector file format VEC";
};
} // namespace BufferApi
