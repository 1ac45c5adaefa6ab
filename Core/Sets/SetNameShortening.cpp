#include "Core/Sets/SetNameShortening.h"

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetUtilities.h"

namespace SetApi
{
namespace
{
QString parameterFile(const QString& setPath)
{
    return C_SetUtilities::PrepareSetName(setPath) + QStringLiteral(".set");
}
} // namespace

void SetNameShortening::cleanSetTitle(const QString& setPath)
{
    const QString file = parameterFile(setPath);
    C_DataSetParameter parameters;
    if (!C_SetUtilities::ReadSetGroupVariables(file, parameters))
        return;
    parameters.SetValue("SetTitle", QString());
    C_SetUtilities::WriteSettings(file, parameters, std::string());
}

bool SetNameShortening::isShortened(const QString& setPath)
{
    C_DataSetParameter parameters;
    if (!C_SetUtilities::ReadSetGroupVariables(parameterFile(setPath), parameters))
        return false;
    QString title;
    parameters.GetValue("SetTitle", title);
    return !title.isEmpty();
}
} // namespace SetApi
