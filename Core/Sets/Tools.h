#pragma once

// Small services of the set layer: the feature flag that switches on support of image
// frames of different sizes in IM7 files and in stream sets.

#include "Core/Common/WexbaseExport.h"

#include <QString>

namespace SetApi
{
//! "SetApiSupportsDifferentFrameSizes": the identifier of the flag.
extern WEXBASE_EXPORT const QString FF_DifferentFrameSizes;

//! Whether the flag is on: switched on in this process, or stored as on in the
//! feature-flag file (read again on every call).
WEXBASE_EXPORT bool supportsDifferentFrameSize();

//! Switches the flag for this process only; the feature-flag file is not written.
WEXBASE_EXPORT void enableDifferentFrameSizeSupport(bool enable);

//! Registers the flag with the feature-flag service while the library loads and
//! unregisters it when the library unloads (one static object).
class FeatureFlagUiRegistrationClassFF_DifferentFrameSizes
{
public:
    FeatureFlagUiRegistrationClassFF_DifferentFrameSizes();
    ~FeatureFlagUiRegistrationClassFF_DifferentFrameSizes();
    FeatureFlagUiRegistrationClassFF_DifferentFrameSizes(const FeatureFlagUiRegistrationClassFF_DifferentFrameSizes&) =
        delete;
    FeatureFlagUiRegistrationClassFF_DifferentFrameSizes& operator=(
        const FeatureFlagUiRegistrationClassFF_DifferentFrameSizes&) = delete;
};
} // namespace SetApi
