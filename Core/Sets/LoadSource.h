#pragma once

// Storage defaults of new native sets, and how a parameter value travels with a buffer file
// copied from one set into another.

#include "Core/Common/WexbaseExport.h"

#include "Buffer2File.IM7/Container/FormatTable.h"

#include <QString>

#include <cstdint>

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
