#pragma once

#include "Core/Common/WexbaseExport.h"

#include <memory>

namespace BufferApi
{
class I_Buffer;
}

namespace DataObjects
{
class ProfileDataList;

//! A profile buffer of the list: the buffer attributes "PreferredDisplayMode" (a 1 x 1 int
//! plane) and "ViewPlotMode" = "0", then the list's global attributes (replacing attributes of the same name), and
//! one double image frame of width n and height 1 without mask per profile of n > 0 values,
//! in list order (empty profiles get no frame). A frame holds the stored, unscaled values,
//! the profile's X scale as X scale, its Y scale as intensity scale, the image default Y
//! and Z scales, the profile's attributes and "_Title" = the profile's display title.
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromProfileData(const ProfileDataList& list);
} // namespace DataObjects
