/*
 * Lets a set write, read and look up additional settings by handing each call to
 * AdditionalSettings with the set's current path, so the base class keeps no settings of its own
 * and needs only a working GetPath.
 */
#include "Core/Sets/I_Set.h"

#include "Core/Sets/AdditionalSettings.h"

#include "Core/Common/SettingsDocument.h"

namespace SetApi
{
I_Set::~I_Set() = default;

void I_Set::writeSettings(E_SettingsType kind, const Storage::Settings& settings, const QString& context,
                          bool overwrite)
{
    AdditionalSettings::write(GetPath(), kind, settings, context, overwrite);
}

std::unique_ptr<Storage::SettingsDocument> I_Set::readSettings(E_SettingsType kind, const QString& context) const
{
    return AdditionalSettings::read(GetPath(), kind, context);
}

bool I_Set::hasSettings(E_SettingsType kind, const QString& context) const
{
    return AdditionalSettings::exists(GetPath(), kind, context);
}
} // namespace SetApi
