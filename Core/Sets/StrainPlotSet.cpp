#include "Core/Sets/C_Set.h"
#include "Core/Sets/ViewCallbackSetAdapter.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SettingsDocument.h"

namespace SetApi
{
std::unique_ptr<C_Set> CreateStrainPlotSet(const QString& path, const QString& title)
{
    std::unique_ptr<C_Set> set = C_Set::Create(path, title, I_Set::SET_TYPE_PLOT);
    // A new, empty settings document saves itself when it is released. No "SetIdentifier"
    // is written: the settings file makes the plot set a strain plot when it is opened.
    {
        const Storage::SettingsDocument settings(set->GetPath() + QLatin1Char('/') + STRAIN_PLOT_SETTINGS_V2_XML,
                                                 Storage::LoadAndSave);
    }
    return set;
}

std::unique_ptr<C_Set> CreateStrainPlotWithSetType(const QString&, const QString&, I_Set::E_SetType)
{
    RTE_THROW(RTE::Exception, QStringLiteral("Could not create strain plot with factory"));
}

std::unique_ptr<I_Set> OpenStrainPlot(const QString& path)
{
    return OpenSetWithTypeIdentifier(path, SET_TYPE_ID_STRAIN_PLOT);
}
} // namespace SetApi
