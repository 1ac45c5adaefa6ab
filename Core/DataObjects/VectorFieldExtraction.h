#pragma once

// Axis-aligned cuts through a vector volume, each a new owning vector field with the
// volume's choices, flags, mask and attributes. The vectors keep the components of the
// volume's coordinate system in every cut; the scales are exchanged to match the cut's
// axes, and the Z scale of the result records where the cut lies.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/VectorField.h"

namespace DataObjects
{
class VectorVolume;

//! A copy of plane z without scalar fields, with the volume's attributes and a Z scale
//! whose offset is the scaled pixel position z · grid z. RTE::OutOfRangeError "z plane
//! index" unless z < depth.
WEXBASE_EXPORT VectorField ExtractXYPlane(const VectorVolume& volume, unsigned int z);
//! The width × depth plane of row y, grid (gx, gz); scales X, Z, Y (offset: the scaled
//! pixel position gy · y), I. RTE::OutOfRangeError "y plane index" unless y < height.
WEXBASE_EXPORT VectorField ExtractXZPlane(const VectorVolume& volume, unsigned int y);
//! The height × depth plane of column x, grid (gy, gz); scales Y, Z, X (offset: the scaled
//! pixel position gx · x), I. RTE::OutOfRangeError "x plane index" unless x < width.
WEXBASE_EXPORT VectorField ExtractYZPlane(const VectorVolume& volume, unsigned int x);
} // namespace DataObjects
