#pragma once

// Operations on the validity masks of frames (component "MASK": 1 valid, 0 invalid).
// A frame without a mask reads as all valid; a mask is created (all valid) before it is
// written. Where two frames differ in size only their common width and height are
// transferred, and every target pixel outside that area becomes invalid. Bad arguments
// give null or do nothing; errors of the frames and planes pass through.

#include "Core/Common/WexbaseExport.h"

#include <cstddef>

namespace BufferApi
{
class I_Frame;
class I_FrameImage;
class I_PlaneBase;
} // namespace BufferApi

namespace BufferApi::MaskOp
{
//! How CombinePlaneMasks joins two masks.
enum CVP_ModesT : int
{
    CVP_AND = 0,
    CVP_OR = 1,
    CVP_XOR = 2,
};

//! The mask of source slice sourceZ into target slice targetZ; the target, or null for a
//! null frame or a slice a frame does not have.
WEXBASE_EXPORT I_Frame* CopyMask(I_Frame* source, unsigned int sourceZ, I_Frame* target, unsigned int targetZ);
//! Pixels of the image that are not 0 become valid mask pixels of the target.
WEXBASE_EXPORT I_Frame* CopyImageToMask(I_FrameImage* image, unsigned int imageZ, I_Frame* target,
                                        unsigned int targetZ);
//! The mask as 1 (valid) and 0 (invalid) pixels of the image; without an image a new
//! unsigned short image of the source's size (owned by the caller). A source without mask
//! counts as all valid only when allowNoMask is set, otherwise the answer is null.
WEXBASE_EXPORT I_FrameImage* CopyMaskToImage(I_Frame* source, unsigned int sourceZ, I_FrameImage* image,
                                             unsigned int imageZ, bool allowNoMask);
//! Sets the image's pixels under invalid mask pixels to the value (converted to the pixel type).
WEXBASE_EXPORT void ApplyMaskToImage(I_Frame* image, I_Frame* maskFrame, int value);
//! Target mask slice = mask a (slice aZ) joined with mask b (slice bZ); nothing inside the
//! common area for an unknown mode. The target, or null when a frame or slice is missing.
WEXBASE_EXPORT I_Frame* CombinePlaneMasks(CVP_ModesT mode, I_Frame* a, int aZ, I_Frame* b, int bZ, I_Frame* target,
                                          int targetZ);
//! A new array (freed by the caller with delete[]) of the frame's size X × size Y values,
//! element x + y × size X; all true without a mask. Null for a null frame or missing slice.
WEXBASE_EXPORT bool* GetMaskAsBoolArray(I_Frame* frame, unsigned int z);
//! A new array of the plane's size X × size Y values: whether each pixel is not 0.
WEXBASE_EXPORT bool* ConvertPlaneToBoolArray(I_PlaneBase* plane);
//! Fills mask slice z from an array of the frame's size X × size Y values.
WEXBASE_EXPORT void SetMaskFromBoolArray(I_Frame* frame, unsigned int z, const bool* values);
//! The validity bytes of mask bytes: 1 for every byte that is not 0, else 0, many bytes
//! at a time; source and target may be the same memory.
WEXBASE_EXPORT void ValidityBytes(const unsigned char* source, unsigned char* target, std::size_t count);
//! Sets mask slice z (every slice for a negative z) to the value; a frame without mask gets
//! one, which already is all valid.
WEXBASE_EXPORT void SetMaskConst(I_Frame* frame, bool value, int z);
} // namespace BufferApi::MaskOp
