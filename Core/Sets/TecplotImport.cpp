#include "Core/Sets/TecplotImport.h"

#include "Core/Common/Exception.h"

// Placeholder bodies until the implementation lands.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace SetApi
{
void ImportParticleFieldSetFromTecplotFile(const QString& tecplotFile, const QString& setPath,
                                           unsigned int lastTimeStep, bool verbose)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("ImportParticleFieldSetFromTecplotFile"));
}

QString VariableGetUnit(QString name)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("VariableGetUnit"));
}

QString VariableGetDescription(QString name)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("VariableGetDescription"));
}
} // namespace SetApi
