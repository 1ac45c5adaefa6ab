#pragma once

// Small services of the set layer: the feature flag that switches on support of image
// frames of different sizes in IM7 files and in stream sets; the attributes that tell where
// a buffer was loaded from; parameter values carried in buffer file names.

// Set names and folders: free names, storage names, the sets of a folder; where data came
// from: provenance attributes and source-set chains.
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SourceSetTools.h"

#include "Core/Sets/I_Set.h"
#include "Core/Sets/LoadSource.h"

#include "Core/Common/IndexRange.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <string>

namespace BufferApi
{
class I_Buffer;
}

namespace DataObjects
{
class Attributes;
class Variant;
} // namespace DataObjects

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
//! The value of the first "/name=" or "_name=" in the text (case-sensitive; the name is
//! matched literally): the text after the "=" up to the next "/" or "_", or to the end;
//! a "/" or "_" right behind the "=" gives the whole rest. Empty when the name is not there.
WEXBASE_EXPORT QString ExtractParameterValueFromFilename(const QString& text, const QString& name);

// --- buffers, parameters and processing marks of sets

//! Copies buffer sourceIndex of the source into the target at targetIndex: file by file
//! between two file-based sets (the copy rule carries a parameter value into the new file
//! name), else loaded and stored. RTE::VerificationFailed "Source set not valid" for a
//! closed source (tested first), "Destination set not valid" for a closed target.
WEXBASE_EXPORT void CopyBuffer(I_Set& source, unsigned int sourceIndex, I_Set& target, unsigned int targetIndex,
                               const CopyParameterValueSpec& spec);
//! Stores the buffer behind the highest index in use (at 0 in an empty set) with the
//! title in a native set's file name; other sets append it and drop the title.
WEXBASE_EXPORT void AppendBufferWithTitle(I_Set& set, const BufferApi::I_Buffer* buffer, const QString& title);

// Named set parameters without knowing the set type: sets that keep no parameters give
// the defaults and take nothing.
WEXBASE_EXPORT QString GetStringParameter(const I_Set& set, const std::string& name);
WEXBASE_EXPORT int GetIntParameter(const I_Set& set, const std::string& name);
//! 0 in every case.
WEXBASE_EXPORT int SetStringParameter(I_Set& set, const std::string& name, const QString& value);
//! 0 in every case.
WEXBASE_EXPORT int SetIntParameter(I_Set& set, const std::string& name, int value);
//! Adds (or sets) a text parameter of a native set; other sets take nothing.
WEXBASE_EXPORT void AddStringParameter(I_Set& set, const std::string& name, const QString& value);

//! "SetStart", "SetInc" and "SetEnd" of the last processing (0 when missing; a negative
//! end reads as 0).
WEXBASE_EXPORT int GetStartIndexFromLastProcessing(const I_Set& set);
WEXBASE_EXPORT int GetIncrementFromLastProcessing(const I_Set& set);
WEXBASE_EXPORT int GetEndIndexFromLastProcessing(const I_Set& set);
//! The sub-set range of the last processing of a multi set ("SetSubSetStart",
//! "SetSubSetEnd", "SetSubSetInc"); {0, 0, 0} without "SetSubSetStart".
WEXBASE_EXPORT RTE::IndexRange getMultiSetRangeFromLastProcessing(const I_Set& set);
//! Whether "SetIsSuspicious" ("SetIsCorrupt") is above 0.
WEXBASE_EXPORT bool IsSuspicious(const I_Set& set);
WEXBASE_EXPORT bool IsCorrupt(const I_Set& set);
//! Sets the mark to 1 or 0, adding the parameter first when the set lacks it.
WEXBASE_EXPORT void MarkAsSuspicious(I_Set& set, bool suspicious);
WEXBASE_EXPORT void MarkAsCorrupt(I_Set& set, bool corrupt);
//! Appends "yyyy-MM-dd hh:mm:ss: " + info (or "No information available.") as a line to
//! the source's "bpInfoString" and stores the text in an open native target.
WEXBASE_EXPORT void AddProcessingInfo(const I_Set& source, const QString& info, I_Set& target);

//! The file a buffer was loaded from ("LoadFile"); empty when it has none.
WEXBASE_EXPORT QString GetFilenameOfBuffer(const BufferApi::I_Buffer& buffer);
WEXBASE_EXPORT QString GetFilenameOfBuffer(const DataObjects::Attributes& attributes);
//! The file of the source buffer: "SourceFile", or "SourceFileExp" when that is empty.
WEXBASE_EXPORT QString GetFilenameOfSourceBuffer(const BufferApi::I_Buffer* buffer);
WEXBASE_EXPORT QString GetFilenameOfSourceBuffer(const DataObjects::Attributes& attributes);
//! Whether "SourceFile" or "SourceFileExp" is present, whatever its value.
WEXBASE_EXPORT bool HasSourceFilename(const DataObjects::Attributes& attributes);
//! Whether the buffer names a source file (a non-empty value).
WEXBASE_EXPORT bool HasSourceFilename(BufferApi::I_Buffer* buffer);

//! Both non-null and the same object or the same path (exact text).
WEXBASE_EXPORT bool isSameSet(const I_Set* a, const I_Set* b);

//! The set type identifier of the set type that stores data objects of the type
//! identifier ("ImageBufferVariant" gives "SET_TYPE_ID_IMAGE", ...); "NullSet" for others.
WEXBASE_EXPORT QString getSetTypeIdentifier(const QString& dataObjectTypeIdentifier);
WEXBASE_EXPORT QString getSetTypeIdentifier(const DataObjects::Variant& dataObject);

//! "SetApiSupportsDifferentFrameSizes": the identifier of the flag.
extern WEXBASE_EXPORT const QString FF_DifferentFrameSizes;

//! Whether the flag is on: switched on in this process, or stored as on in the
//! feature-flag file (read again on every call).
WEXBASE_EXPORT bool supportsDifferentFrameSize();

//! Switches the flag for this process only; the feature-flag file is not written.
WEXBASE_EXPORT void enableDifferentFrameSizeSupport(bool enable);

//! Registers the flag with the feature-flag service while the library loads and
//! unregisters it when the library unloads (one static object).
class WEXBASE_EXPORT FeatureFlagUiRegistrationClassFF_DifferentFrameSizes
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
