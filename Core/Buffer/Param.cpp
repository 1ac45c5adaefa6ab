/*
 * Defines the virtual destructors of the construction records in one place instead of in each
 * including file.
 */
#include "Core/Buffer/Param.h"

namespace BufferApi
{
C_PlaneBaseParam::~C_PlaneBaseParam() = default;
C_FrameBaseParam::~C_FrameBaseParam() = default;
C_FrameImageParam::~C_FrameImageParam() = default;
C_FrameProfileParam::~C_FrameProfileParam() = default;
C_FrameVectorParam::~C_FrameVectorParam() = default;
} // namespace BufferApi
