#pragma once

// Reference images of the frame corrections as one-frame IM7 side files: one image frame
// of one plane, the reference's width and height, unsigned 16-bit or float pixels, zlib
// packed, without plane table. Reading takes frame 0, plane 0 and ignores the rest.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/FrameData.h"

#include <QString>

#include <memory>

namespace DataObjects::FrameDataIo
{
//! The 16-bit pixels of frame 0, plane 0 of the file; an empty pointer when the file
//! holds another pixel type. Errors of the file import pass through.
WEXBASE_EXPORT std::unique_ptr<FrameData> loadWord(const QString& path);
//! The float pixels of frame 0, plane 0 of the file; an empty pointer when the file holds
//! another pixel type.
WEXBASE_EXPORT std::unique_ptr<FloatFrame> loadFloat(const QString& path);

//! Writes the frame (not copied) as a one-frame IM7 file; the folder is created when
//! missing and ".im7" appended when the name has no suffix. Errors of the export pass
//! through.
WEXBASE_EXPORT void save(const QString& path, const FrameData& frame);
WEXBASE_EXPORT void save(const QString& path, const FloatFrame& frame);
} // namespace DataObjects::FrameDataIo
