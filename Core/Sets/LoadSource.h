#pragma once

// Source buffers of results (the raw image behind a vector field, ...), storage defaults of
// new native sets, and how a parameter value travels with a buffer file copied from one set
// into another.

#include "Core/Sets/I_Set.h"

#include "Core/Common/WexbaseExport.h"

#include "Buffer2File.IM7/Container/FormatTable.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace BufferApi
{
class I_Buffer;
}

namespace SetApi
{
//! The process-wide defaults for how native sets compress and lay out their IM7 files: the
//! word settings apply to integer data, the float settings to floating-point data. Read and
//! written without a lock: set them before sets are made on other threads.
struct WEXBASE_EXPORT CompressionOptions
{
    BufferApi::BufferPackType_t packTypeWord = BufferApi::BufferPackType_t(20);
    BufferApi::BufferPackType_t packTypeFloat = BufferApi::BufferPackType_t(20);
    bool planeWiseStorageForWord = true;
    bool planeWiseStorageForFloat = true;
};

//! The one record of the process (LZ4 for both, plane-wise for both at start-up).
WEXBASE_EXPORT CompressionOptions& compressionOptions();
WEXBASE_EXPORT void SetBufferPackType(BufferApi::BufferPackType_t word, BufferApi::BufferPackType_t floatType);
WEXBASE_EXPORT void GetBufferPackType(BufferApi::BufferPackType_t& word, BufferApi::BufferPackType_t& floatType);
WEXBASE_EXPORT bool PlaneWiseStorageEnabledForWord();
WEXBASE_EXPORT bool PlaneWiseStorageEnabledForFloat();
WEXBASE_EXPORT void EnablePlaneWiseStorageForWord(bool enable);
WEXBASE_EXPORT void EnablePlaneWiseStorageForFloat(bool enable);

// Source buffers: a result buffer records the file it was computed from ("SourceFile", else
// "SourceFileExp") or the file it was loaded from ("LoadFile"); these follow that record back
// through the set factory (sets opened here stay in its cache) and up the chain of source
// sets to a set of the wanted type. Null when nothing is found; errors of loading pass.

//! The source buffer of a buffer; null for a null buffer.
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> LoadSourceBuffer(BufferApi::I_Buffer* buffer,
                                                                     I_Set::E_SetType setType);
//! The source buffer of a buffer file.
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> LoadSourceBuffer(const QString& bufferFile,
                                                                     I_Set::E_SetType setType);
//! Frame `frame` and plane `plane` of the source buffer, as frame 0 and plane 0 of the
//! result (the other planes stay); a source set of the wanted type gives its whole file.
//! A volume sub set named by "TomoVolumeSubSetName" gives buffer nz / 2 + plane * nz - 1
//! of that sub set (nz from "GridZ"). Null for a null buffer, a negative frame or plane, a
//! frame beyond the source's frames, or a plane beyond the depth of the frame.
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> LoadSourcePlane(BufferApi::I_Buffer* buffer,
                                                                    I_Set::E_SetType setType, int frame, int plane);

//! How a parameter value travels with a copied buffer file.
class WEXBASE_EXPORT CopyParameterValueSpec
{
public:
    enum CopyMode : std::int32_t
    {
        //! No parameter value is carried along.
        NoParameter = 0,
        //! Name and value come from the base name of the source file.
        ParameterFromFileName = 1,
        //! The value of the named parameter comes from the source file's path.
        SpecifiedParameter = 2,
    };

    //! RTE::VerificationFailed "Parameter name is empty" for mode 2 without a name, and
    //! "Parameter name should be empty" for a name with another mode.
    CopyParameterValueSpec(CopyMode mode, const QString& parameterName);

    CopyMode GetCopyMode() const;
    QString GetSpecifiedParameterName() const;

private:
    CopyMode m_mode;
    QString m_parameterName;
};
} // namespace SetApi
