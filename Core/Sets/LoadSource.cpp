#include "Core/Sets/LoadSource.h"

#include "Core/Common/Exception.h"

namespace SetApi
{
CompressionOptions& compressionOptions()
{
    static CompressionOptions options;
    return options;
}

void SetBufferPackType(BufferApi::BufferPackType_t word, BufferApi::BufferPackType_t floatType)
{
    compressionOptions().packTypeWord = word;
    compressionOptions().packTypeFloat = floatType;
}

void GetBufferPackType(BufferApi::BufferPackType_t& word, BufferApi::BufferPackType_t& floatType)
{
    word = compressionOptions().packTypeWord;
    floatType = compressionOptions().packTypeFloat;
}

bool PlaneWiseStorageEnabledForWord()
{
    return compressionOptions().planeWiseStorageForWord;
}

bool PlaneWiseStorageEnabledForFloat()
{
    return compressionOptions().planeWiseStorageForFloat;
}

void EnablePlaneWiseStorageForWord(bool enable)
{
    compressionOptions().planeWiseStorageForWord = enable;
}

void EnablePlaneWiseStorageForFloat(bool enable)
{
    compressionOptions().planeWiseStorageForFloat = enable;
}

namespace
{
// The copy rule's refusals name the class as their location, not this file.
[[noreturn]] void refuseCopyRule(const QString& message, unsigned int line)
{
    RTE::VerificationFailed error(message);
    error.setLocation(QStringLiteral("CopyParameterValueSpec"), line);
    error.log();
    throw error;
}
} // namespace

CopyParameterValueSpec::CopyParameterValueSpec(CopyMode mode, const QString& parameterName)
    : m_mode(mode), m_parameterName(parameterName)
{
    if (m_parameterName.isEmpty() && m_mode == SpecifiedParameter)
        refuseCopyRule(QStringLiteral("Parameter name is empty"), __LINE__);
    if (!m_parameterName.isEmpty() && m_mode != SpecifiedParameter)
        refuseCopyRule(QStringLiteral("Parameter name should be empty"), __LINE__);
}

CopyParameterValueSpec::CopyMode CopyParameterValueSpec::GetCopyMode() const
{
    return m_mode;
}

QString CopyParameterValueSpec::GetSpecifiedParameterName() const
{
    return m_parameterName;
}
} // namespace SetApi
