#include "Core/Sets/LoadSource.h"

#include "Core/Common/Exception.h"

namespace SetApi
{
CompressionOptions& compressionOptions()
{
    static CompressionOptions options;
    return options;
}

void SetBufferPackType(BufferApi::BufferPackType_t, BufferApi::BufferPackType_t)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void GetBufferPackType(BufferApi::BufferPackType_t&, BufferApi::BufferPackType_t&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

bool PlaneWiseStorageEnabledForWord()
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

bool PlaneWiseStorageEnabledForFloat()
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void EnablePlaneWiseStorageForWord(bool)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void EnablePlaneWiseStorageForFloat(bool)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

CopyParameterValueSpec::CopyMode CopyParameterValueSpec::GetCopyMode() const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

QString CopyParameterValueSpec::GetSpecifiedParameterName() const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

CopyParameterValueSpec::CopyParameterValueSpec(CopyMode mode, const QString& parameterName)
    : m_mode(mode), m_parameterName(parameterName)
{
}
} // namespace SetApi
