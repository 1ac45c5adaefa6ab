#pragma once

// Bulk work on planes without a virtual call per pixel: values go row by row through
// the planes' memory with the same conversions as the per-pixel operations.

#include "Core/Buffer/DataType.h"

#include <cstddef>

namespace BufferApi
{
class I_PlaneBase;
}

namespace BufferApi::Detail
{
//! Copies w × h values from (srcX, srcY) of the source to (dstX, dstY) of the target as
//! GetPixelFast and SetPixelFast would (through double, converted to the target's type).
//! The caller guarantees that both rectangles lie inside their planes.
void CopyRect(const I_PlaneBase& source, unsigned int srcX, unsigned int srcY, I_PlaneBase& target, unsigned int dstX,
              unsigned int dstY, unsigned int w, unsigned int h);

//! Copies count values from element sourceStart of the source (row by row, as one run)
//! to element targetStart of the target as GetPixelFast and SetPixelFast would. The
//! caller guarantees that both runs lie inside their planes.
void CopyElements(const I_PlaneBase& source, std::size_t sourceStart, I_PlaneBase& target, std::size_t targetStart,
                  std::size_t count);

//! Copies the box of columns x0.. and rows y0.. of the source into the whole target as
//! GetPixelDouble and SetPixelDouble would: values outside the source read 0.
void CopyBoxChecked(const I_PlaneBase& source, unsigned int x0, unsigned int y0, I_PlaneBase& target);

//! Sets w × h values from (x, y) to the plane's default value; the rectangle must lie inside.
void FillDefault(I_PlaneBase& plane, unsigned int x, unsigned int y, unsigned int w, unsigned int h);

//! Writes the value into every pixel as SetPixelDouble would.
void FillValue(I_PlaneBase& plane, double value);

//! Sets every pixel of the w × h rectangle at (0, 0) of the target whose mask value
//! (GetPixelInt32) is 0 to the value as SetPixelFast would; the rectangle must lie inside both.
void FillWhereMaskZero(const I_PlaneBase& mask, I_PlaneBase& target, unsigned int w, unsigned int h, double value);

//! A new plane of the model's type and default value, of the given size, filled with the
//! default value; owned by the caller. Throws RTE::Exception when no plane can be made.
I_PlaneBase* CreatePlaneLike(const I_PlaneBase& model, unsigned int sizeX, unsigned int sizeY);
} // namespace BufferApi::Detail
