#include "Core/Sets/I_Set.h"

#include "Core/Common/SettingsDocument.h"

namespace SetApi
{
I_Set::~I_Set() = default;

// Side settings are files of the set's folder; their names and formats come with the
// per-set side settings, which this build does not have yet.
void I_Set::writeSettings(E_SettingsType, const Storage::Settings&, const QString&, bool)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::unique_ptr<Storage::SettingsDocument> I_Set::readSettings(E_SettingsType, const QString&) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

bool I_Set::hasSettings(E_SettingsType, const QString&) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}
} // namespace SetApi
