#pragma once

// Whether a masked data object has no invalid element. An image whose lazy mask was never
// created counts as all valid (asking for the mask creates it all valid).

#include "Core/Common/WexbaseExport.h"

namespace DataObjects
{
class Mask;
class ImageVariant;
class ImageVolumeVariant;
class ImageBufferVariant;
class VectorField;
class VectorVolume;
class VectorBuffer;
class RGBImage;
class RGBImageBuffer;

//! True when every element is valid; a mask without elements is all valid.
WEXBASE_EXPORT bool AllValuesValid(const Mask& mask);
WEXBASE_EXPORT bool AllValuesValid(const ImageVariant& image);
//! Plane by plane, stopping at the first invalid element; a volume without z-planes is all valid.
WEXBASE_EXPORT bool AllValuesValid(const ImageVolumeVariant& volume);
//! Every plane of every frame, in order; the first invalid element ends the check. A
//! buffer without frames is all valid.
WEXBASE_EXPORT bool AllValuesValid(const ImageBufferVariant& buffer);
WEXBASE_EXPORT bool AllValuesValid(const VectorField& field);
//! Plane by plane, stopping at the first invalid element.
WEXBASE_EXPORT bool AllValuesValid(const VectorVolume& volume);
//! Every plane of every frame, in order; the first invalid element ends the check. A
//! buffer without frames is all valid.
WEXBASE_EXPORT bool AllValuesValid(const VectorBuffer& buffer);
WEXBASE_EXPORT bool AllValuesValid(const RGBImage& image);
//! The mask of every frame, in order; the first invalid element ends the check. A buffer
//! without frames is all valid.
WEXBASE_EXPORT bool AllValuesValid(const RGBImageBuffer& buffer);
} // namespace DataObjects
