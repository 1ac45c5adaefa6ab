#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QString>

namespace RTE::FileSystem
{
//! The folder that holds the running executable (the host program that loaded the
//! library), without a trailing '/'. Throws RTE::Exception when the path of the
//! executable cannot be read or does not fit into 1024 bytes.
WEXBASE_EXPORT QString GetProgramPath();
} // namespace RTE::FileSystem
