#include "Core/Sets/Tools.h"

#include "Core/Common/FeatureFlags.h"

namespace SetApi
{
const QString FF_DifferentFrameSizes = QStringLiteral("SetApiSupportsDifferentFrameSizes");

namespace
{
//! The flag's identifier as a literal: the registration may run before the constant above
//! is built.
QString flagIdentifier()
{
    return QStringLiteral("SetApiSupportsDifferentFrameSizes");
}
} // namespace

bool supportsDifferentFrameSize()
{
    // The file is taken again on every call, so that a switch made by another process counts.
    Service::FeatureFlags& flags = Service::FeatureFlags::instance();
    flags.readAgain();
    return flags.isValid(flagIdentifier());
}

void enableDifferentFrameSizeSupport(bool enable)
{
    Service::FeatureFlags::instance().setFlag(flagIdentifier(), enable, false);
}

FeatureFlagUiRegistrationClassFF_DifferentFrameSizes::FeatureFlagUiRegistrationClassFF_DifferentFrameSizes()
{
    Service::FeatureFlags::instance().registerFlag(
        flagIdentifier(), QStringLiteral("Z12: Different frame sizes in IM7 and stream sets."),
        QStringLiteral("Support of different frame sizes in IM7 files. Reading images from stream sets with different "
                       "frame sizes. Project reload required."),
        QStringLiteral("Zentu 12"), true);
}

FeatureFlagUiRegistrationClassFF_DifferentFrameSizes::~FeatureFlagUiRegistrationClassFF_DifferentFrameSizes()
{
    Service::FeatureFlags::instance().unregisterFlag(flagIdentifier());
}

namespace
{
const FeatureFlagUiRegistrationClassFF_DifferentFrameSizes featureFlagUiRegistrationClassFF_DifferentFrameSizes;
} // namespace
} // namespace SetApi
