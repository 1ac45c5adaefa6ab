#pragma once

// The marker that tells displays to offer neither the raw view nor the background
// image for a data object. Its presence is the whole message.

#include "Core/Common/WexbaseExport.h"

#include <string>

namespace BufferApi
{
class I_Buffer;
}

//! "_DisableRawViewAndBgImage"
extern WEXBASE_EXPORT const std::string DisableRawViewAndBgImage;

namespace DataObjects
{
class Attributes;
class VectorBuffer;

WEXBASE_EXPORT bool IsRawViewAndBgImageDisabled(const Attributes& attributes);
//! The marker in the vector buffer's global attributes.
WEXBASE_EXPORT bool IsRawViewAndBgImageDisabled(const VectorBuffer& buffer);
//! Sets the marker (the integer 1) in the vector buffer's global attributes.
WEXBASE_EXPORT void AddDisableRawViewAndBgImageAttribute(VectorBuffer& buffer);
//! Sets the marker as the text attribute "1" of the buffer.
WEXBASE_EXPORT void AddDisableRawViewAndBgImageAttribute(BufferApi::I_Buffer& buffer);
} // namespace DataObjects
