#pragma once

// Small services of the set layer: the feature flag that switches on support of image
// frames of different sizes in IM7 files and in stream sets; the attributes that tell where
// a buffer was loaded from; parameter values carried in buffer file names.

// Set names and folders: free names, storage names, the sets of a folder; where data came
// from: provenance attributes and source-set chains.
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SourceSetTools.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

namespace BufferApi
{
class I_Buffer;
}

namespace DataObjects
{
class Attributes;
}

namespace SetApi
{
//! Sets the text attributes "LoadSet" (the set path), "LoadSetIndex" (index + 1 in decimal)
//! and "LoadSetType" (the type identifier) of a buffer.
WEXBASE_EXPORT void AssignCurrentSetAttributes(BufferApi::I_Buffer& buffer, const QString& setPath, unsigned int index,
                                               const QString& typeIdentifier);
//! The same three text attributes on a data object's attributes.
WEXBASE_EXPORT void AssignCurrentSetAttributes(DataObjects::Attributes& attributes, const QString& setPath,
                                               unsigned int index, const QString& typeIdentifier);

//! The text between the first "_" and the next "=" after it (to the end without "=");
//! empty when there is no "_". "B00003_Exposure=10" gives "Exposure".
WEXBASE_EXPORT QString ExtractParameterNameFromFilename(const QString& text);
//! The value of the first "/name=" or "_name=" in the text (case-sensitive): the text after
//! the "=" up to the next "/" or "_", or to the end; empty when the name is not there.
WEXBASE_EXPORT QString ExtractParameterValueFromFilename(const QString& text, const QString& name);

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
