#pragma once

// What the conversions of vector fields, volumes and vector buffers into vector frames
// share: the value copy of data-object planes into frame planes, and handing new frames
// to buffers.

#include <memory>
#include <vector>

namespace BufferApi
{
class I_Buffer;
class I_FrameVector;
} // namespace BufferApi

namespace DataObjects
{
class VectorField;
} // namespace DataObjects

namespace DataObjects::Private
{
//! Whether the field's choice-0 Vx plane is the memory of plane z of the frame's "U0".
bool ViewsFramePlane(const VectorField& field, const BufferApi::I_FrameVector& frame, unsigned int z);

//! Copies planes[k] into plane firstZ + k of the frame, whose width, height, depth, choice
//! count and component count the caller has checked: every choice's components, the
//! enabled flags, the active choices, the masks (only when the frame has a "MASK"
//! component) and the scalar fields of each plane; then once the four scales and the
//! attributes of planes[0] (the frame's attributes are replaced); last the grid spacings.
//! What can be checked is checked before the first write (mask sizes; the scalar fields
//! of plane firstZ are assigned first, and that assignment refuses before it changes
//! anything), so a refused copy leaves the frame as it was, grid included.
void CopyPlanesToFrame(const std::vector<const VectorField*>& planes, BufferApi::I_FrameVector& frame,
                       unsigned int firstZ, unsigned int gridX, unsigned int gridY, unsigned int gridZ);

//! Appends the frame to the buffer, which takes it over; RTE::Exception when the buffer
//! does not take it (the frame is then destroyed here).
void AppendVectorFrame(BufferApi::I_Buffer& buffer, std::unique_ptr<BufferApi::I_FrameVector> frame);
} // namespace DataObjects::Private
