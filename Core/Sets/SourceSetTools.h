#pragma once

// Where data came from. Buffers and data objects loaded from a set carry the set's path,
// the buffer index (from 1) and the set type ("LoadSet", "LoadSetIndex", "LoadSetType");
// derived data carries its source ("SourceSet", "SourceSetIndex"). The readers turn these
// back into a set and buffer index; the walkers follow the chain of source sets that each
// set records (a vector set computed from an image set computed from a recording) up to a
// set of a wanted type. A chain that comes back to a set it passed ends without a result,
// and so does a chain that meets a set that cannot be opened (one that is there but cannot
// be read): the walkers give no result then and name the set and the reason in the set log.
// Sets are opened through the set factory with the cache in use.

#include "Core/Sets/I_Set.h"
#include "Core/Sets/SetFileDesc.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>
#include <optional>

namespace BufferApi
{
class I_Buffer;
}

namespace DataObjects
{
class Attributes;
class ImageBufferVariant;
class Variant;
class VectorBuffer;
} // namespace DataObjects

namespace SetApi
{
//! "SourceSet" = the source path, "SourceSetIndex" = the source index + 1, as texts.
WEXBASE_EXPORT void AssignSourceSetAttributes(DataObjects::Attributes& attributes, const SetFileDesc& source);
WEXBASE_EXPORT void AssignSourceSetAttributes(BufferApi::I_Buffer& buffer, const SetFileDesc& source);
//! On the global attributes of an image buffer, a vector buffer or an RGB image buffer; any
//! other data object is left as it is.
WEXBASE_EXPORT void AssignSourceSetAttributes(DataObjects::Variant& object, const SetFileDesc& source);
//! "MultiSetProcessedAsSingleSet" = the path, "MultiSetProcessedAsSingleSetIndex" = index + 1.
WEXBASE_EXPORT void AssignMultiSetAsSingleSetAttributes(DataObjects::Attributes& attributes,
                                                        const SetFileDesc& multiSet);
WEXBASE_EXPORT void AssignMultiSetAsSingleSetAttributes(BufferApi::I_Buffer& buffer, const SetFileDesc& multiSet);

//! The set and index the data was loaded from: "LoadSet" and "LoadSetIndex" when that set
//! exists, else the folder and the number of the "LoadFile" name (B00012_Left.im7 gives
//! index 11), else the empty descriptor. A "LoadSetIndex" below 1 names no buffer: the
//! empty descriptor.
WEXBASE_EXPORT SetFileDesc GetSetFileDesc(const DataObjects::Attributes& attributes);
WEXBASE_EXPORT SetFileDesc GetSetFileDesc(const DataObjects::VectorBuffer& buffer);
WEXBASE_EXPORT SetFileDesc GetSetFileDesc(const DataObjects::ImageBufferVariant& buffer);

//! The image buffer the data derives from: by its source file name, by "SourceSet" and
//! "SourceSetIndex", or up the source chain of the set it was loaded from; the empty
//! descriptor when none is found.
WEXBASE_EXPORT SetFileDesc GetSourceSet(const DataObjects::Attributes& attributes);
WEXBASE_EXPORT SetFileDesc GetSourceSet(const DataObjects::VectorBuffer& buffer);
//! The image buffer an image buffer derives from: by its source file name, else up the chain
//! from the file it was loaded from.
WEXBASE_EXPORT SetFileDesc GetSourceSet(const DataObjects::ImageBufferVariant& buffer);

//! The buffer's "LoadFile" name up to its last "/" or "\": the folder of the set it was
//! read from; the whole name without separator, empty without the attribute.
WEXBASE_EXPORT QString GetCurrentSet(const BufferApi::I_Buffer& buffer);
//! The set the data was loaded from ("LoadFile" before "LoadSet"), opened; null when no set
//! exists there.
WEXBASE_EXPORT std::shared_ptr<I_Set> getCurrentSet(const DataObjects::Attributes& attributes);

//! The nearest set up the source chain of the set at the path whose type shares a bit with
//! wanted, with the index there that buffer `index` maps to. A sub set of a multi set maps
//! through its multi set; a multi set found gives its sub set. No value at the end of the
//! chain or when the chain comes back to a set it passed.
WEXBASE_EXPORT std::optional<SetFileDesc> GetSourceFile(const QString& setPath, unsigned int index,
                                                        I_Set::E_SetType wanted);
//! GetSourceFile for a buffer file: its folder is the set, its number the index.
WEXBASE_EXPORT std::optional<SetFileDesc> DetectSourceFile(const QString& fileName, I_Set::E_SetType wanted);
//! The nearest set up the chain that has every bit of wanted; a closed null set (never a
//! null pointer) when there is none, the chain names the set itself or comes back.
WEXBASE_EXPORT std::shared_ptr<I_Set> GetSourceSet(const I_Set& set, I_Set::E_SetType wanted);
//! One step up the chain: the set's source set, opened; a closed null set when the source
//! cannot be opened (a set that cannot be read, the reason in the set log).
WEXBASE_EXPORT std::shared_ptr<I_Set> GetSourceSet(std::shared_ptr<I_Set> set);
//! The set found by GetSourceFile(set path, 1, wanted), opened; null when none is found.
WEXBASE_EXPORT std::shared_ptr<I_Set> GetSourceSet(std::shared_ptr<I_Set> set, I_Set::E_SetType wanted);
//! The set itself (opened again) when it holds images or is a recording, else
//! GetSourceSet(set, image).
WEXBASE_EXPORT std::shared_ptr<I_Set> getImageSourceSet(const I_Set& set);
//! The source-set path the set records; for a path that opens no set, its clean absolute
//! form.
WEXBASE_EXPORT QString GetSourceSetPath(const QString& setPath);
} // namespace SetApi
