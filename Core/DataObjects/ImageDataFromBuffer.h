#pragma once

// Pixel storage over the planes of buffer frames: a view borrows a plane's memory, a
// take-over (from a frame given up) owns it and leaves the plane without memory.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/ImageData.h"

#include <string>

namespace BufferApi
{
class I_Frame;
}

namespace DataObjects
{
//! A view on plane `z` of the typed scalar `name` (the component "TS:" + name) of the
//! frame. Throws RTE::VerificationFailed "No typed scalar of name '<name>' found.",
//! "Invalid plane index <z>" or "Pixel-plane of given frame has not the required type".
template <typename T>
WEXBASE_EXPORT ImageData<T> GetImageDataFromTypedScalarT(BufferApi::I_Frame& frame, const std::string& name,
                                                         unsigned int z);
//! The same plane's memory taken over: the storage owns it, the plane holds none
//! afterwards. Every check comes before the memory is taken.
template <typename T>
WEXBASE_EXPORT ImageData<T> GetImageDataFromTypedScalarT(BufferApi::I_Frame&& frame, const std::string& name,
                                                         unsigned int z);

#define WEX_DECLARE_TYPED_SCALAR_DATA(T)                                                                               \
    extern template ImageData<T> GetImageDataFromTypedScalarT<T>(BufferApi::I_Frame&, const std::string&,              \
                                                                 unsigned int);                                        \
    extern template ImageData<T> GetImageDataFromTypedScalarT<T>(BufferApi::I_Frame&&, const std::string&,             \
                                                                 unsigned int);
WEX_DECLARE_TYPED_SCALAR_DATA(unsigned char)
WEX_DECLARE_TYPED_SCALAR_DATA(unsigned short)
WEX_DECLARE_TYPED_SCALAR_DATA(unsigned int)
WEX_DECLARE_TYPED_SCALAR_DATA(int)
WEX_DECLARE_TYPED_SCALAR_DATA(float)
WEX_DECLARE_TYPED_SCALAR_DATA(double)
#undef WEX_DECLARE_TYPED_SCALAR_DATA
} // namespace DataObjects
