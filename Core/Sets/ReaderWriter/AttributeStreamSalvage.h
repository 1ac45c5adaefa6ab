#pragma once

// Salvaging an attribute stream whose writer never closed it. A recording that was killed
// leaves its ".attr" files without the closing item, image table and image count, and
// possibly with a last item cut short. The reader refuses such a file; the repair of a
// stream set brings it back into the closed form, keeping every image that was ended by
// a separator.

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace SetApi::Private
{
//! Scans the items of prefix + ".attr" from the end of the header on, every head and
//! length checked against the bytes that remain, and stops at the end of the file, at the
//! first item that is cut short or malformed (unknown type, empty attribute name, a
//! separator with a name or data) or at a closing item. The file is cut behind the last
//! complete separator and closed as the writer closes it: closing item, the table of image
//! offsets (1024 and the offset behind each separator) and the image count; it is
//! replaced through the checked safe write (RTE::FileWriteError when that fails, the file
//! then untouched).
//!
//! Returns the number of images kept (the separators found), or nothing when the scan
//! fails: the file cannot be opened or is no regular file, its header is cut or not of
//! version 1, or no image was ended by a separator. The file is not changed then.
WEXBASE_EXPORT std::optional<std::uint32_t> SalvageAttributeStream(const QString& pathPrefix);
} // namespace SetApi::Private
