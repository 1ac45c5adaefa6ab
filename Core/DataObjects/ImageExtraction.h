#pragma once

// Two-dimensional cuts through an image volume of any pixel type. Each cut is a new,
// independent image of the volume's pixel type holding the cut voxels' values and
// validity; its X and Y scales are those of the two volume axes that span it, its
// intensity scale and attributes are the volume's, and its Z scale is the scale of the
// cut axis with the offset moved to the cut's physical coordinate (index × factor +
// offset). A volume whose pixel type is none of the six throws RTE::Exception
// "Unsupported image type" before the index is looked at.

#include "Core/Common/WexbaseExport.h"

#include <memory>

namespace DataObjects
{
class ImageVariant;
class ImageVolumeVariant;

//! Plane z (width × height) with its scalar fields. RTE::OutOfRangeError "z plane index"
//! unless z < depth.
WEXBASE_EXPORT std::unique_ptr<ImageVariant> ExtractXYImage(const ImageVolumeVariant& volume, unsigned int z);
//! The section at column x, height × depth: pixel (i, j) is voxel (x, i, j); X scale the
//! volume's Y, Y scale its Z. RTE::OutOfRangeError "x plane index" unless x < width.
WEXBASE_EXPORT std::unique_ptr<ImageVariant> ExtractYZImage(const ImageVolumeVariant& volume, unsigned int x);
//! The transpose of ExtractYZImage, depth × height: pixel (i, j) is voxel (x, j, i); X
//! scale the volume's Z, Y scale its Y. RTE::OutOfRangeError "x plane index" unless x < width.
WEXBASE_EXPORT std::unique_ptr<ImageVariant> ExtractZYImage(const ImageVolumeVariant& volume, unsigned int x);
//! The section at row y, width × depth: pixel (i, j) is voxel (i, y, j); X scale the
//! volume's X, Y scale its Z. RTE::OutOfRangeError "y plane index" unless y < height.
WEXBASE_EXPORT std::unique_ptr<ImageVariant> ExtractXZImage(const ImageVolumeVariant& volume, unsigned int y);
} // namespace DataObjects
