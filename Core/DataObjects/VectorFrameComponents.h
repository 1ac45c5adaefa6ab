#pragma once

// The vector components of a vector frame, looked up by name once for views on many of
// its planes (a frame of 50 planes would otherwise search its component list 700 times).

#include <vector>

namespace BufferApi
{
class I_Component;
class I_FrameVector;
} // namespace BufferApi

namespace DataObjects
{
class VectorField;

namespace Private
{
struct VectorFrameComponents
{
    explicit VectorFrameComponents(const BufferApi::I_FrameVector& frame);

    //! "U", "V" and "W" of every choice of the frame, null where the frame lacks one.
    std::vector<BufferApi::I_Component*> u, v, w;
    BufferApi::I_Component* enabled;
    BufferApi::I_Component* activeChoice;
};

//! GetVectorField(frame, z, requireMask) with the frame's components found before.
VectorField GetVectorField(BufferApi::I_FrameVector& frame, unsigned int z, bool requireMask,
                           const VectorFrameComponents& components);
} // namespace Private
} // namespace DataObjects
