#pragma once

// The side-file protocol shared by the transformers that correct frames against a
// reference image: store never overwrites, load of a missing file fails, and a loaded
// image replaces the reference only once it has been accepted.

#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/FolderListing.h"
#include "Core/DataObjects/FrameDataIo.h"

#include <QFileInfo>
#include <QString>

namespace DataObjects::ReferenceSideFile
{
//! Writes the reference to `name`; RTE::LogicError with `existsMessage` ("%1" the name)
//! when a file or folder of that name exists.
template <typename Frame>
void store(const QString& name, const QString& existsMessage, const Frame& reference)
{
    if (QFileInfo::exists(name))
        RTE_THROW(RTE::LogicError, existsMessage.arg(name));
    FrameDataIo::save(name, reference);
}

//! RTE::FileReadError for `name` when there is no such file, or it is no regular file (a
//! FIFO would make the reader wait for a writer for ever).
inline void requireFile(const QString& name)
{
    if (!RTE::FileSystem::Internal::isRegularFile(name))
        RTE_THROW(RTE::FileReadError, name);
}
} // namespace DataObjects::ReferenceSideFile
