#pragma once

// Vector fields over one z-plane of a vector frame of the buffer model, or of frame
// `frameIndex` of a buffer. A view copies no vector data: the components "U"c, "V"c and
// "W"c of every choice c, "ENABLED", "ACTIVE_CHOICE", the "MASK" plane (when the frame has
// one), the frame's X, Y, Z and intensity scales, its attributes and the typed scalars
// ("TS:" components) of plane z are the view's, and every change made through the view
// reaches the frame at once. Only the grid spacings x and y are copies held by the view:
// changing them does not change the frame.
//
// Without `requireMask` a frame without "MASK" gives an all-valid mask of its own that
// belongs to no frame: marking points invalid on it is not recorded anywhere. With
// `requireMask` such a frame fails with "Frame requires a mask, but has no mask.".
//
// A view holds raw pointers into the frame and does not keep it alive: the frame and its
// buffer must outlive every field read from it (and every part shared out of it), and no
// component of the frame may be deleted or resized meanwhile.

#include "Core/Common/WexbaseExport.h"

namespace BufferApi
{
class I_Buffer;
class I_Component;
class I_FrameVector;
} // namespace BufferApi

namespace DataObjects
{
class VectorField;

//! The view on plane z of the frame. Fails (RTE::VerificationFailed) with "Plane for given
//! frame not valid" when z is not below the frame's depth, "Plane for given frame has not
//! the required type" for a component of another element type, "Enabled field is not
//! valid." without "ENABLED" and "Active choice is not valid." without "ACTIVE_CHOICE".
WEXBASE_EXPORT VectorField GetVectorField(BufferApi::I_FrameVector& frame, unsigned int z, bool requireMask);
//! As above; RTE::VerificationFailed "Frame is NULL" for a null frame.
WEXBASE_EXPORT VectorField GetVectorField(BufferApi::I_FrameVector* frame, unsigned int z, bool requireMask);
//! The same writable view without mask demand: the promise not to write is the caller's.
WEXBASE_EXPORT VectorField GetVectorField(const BufferApi::I_FrameVector& frame, unsigned int z);
//! The view on plane z of the buffer's frame `frameIndex`; RTE::VerificationFailed "Frame
//! type is not VECTOR" when there is no such frame or it is no vector frame.
WEXBASE_EXPORT VectorField GetVectorField(BufferApi::I_Buffer& buffer, unsigned int frameIndex, unsigned int z,
                                          bool requireMask);
//! As above; RTE::VerificationFailed "Buffer is NULL" for a null buffer.
WEXBASE_EXPORT VectorField GetVectorField(BufferApi::I_Buffer* buffer, unsigned int frameIndex, unsigned int z,
                                          bool requireMask);
//! The buffer form without mask demand (writable, as the const frame form).
WEXBASE_EXPORT VectorField GetVectorField(const BufferApi::I_Buffer& buffer, unsigned int frameIndex, unsigned int z);

namespace Private
{
//! The memory of plane z of the component as elements of T (float, unsigned char or int),
//! still the component's; null for a null component. RTE::VerificationFailed "Plane for
//! given frame not valid" when the component has no plane z, "Plane for given frame has
//! not the required type" when the plane holds another element type.
template <typename T>
WEXBASE_EXPORT T* GetPlaneRawPointer(BufferApi::I_Component* component, unsigned int z);

extern template float* GetPlaneRawPointer<float>(BufferApi::I_Component*, unsigned int);
extern template unsigned char* GetPlaneRawPointer<unsigned char>(BufferApi::I_Component*, unsigned int);
extern template int* GetPlaneRawPointer<int>(BufferApi::I_Component*, unsigned int);
} // namespace Private
} // namespace DataObjects
