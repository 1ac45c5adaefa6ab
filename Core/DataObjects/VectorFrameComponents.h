#pragma once

// The vector components of a vector frame, looked up by name once for views on many of
// its planes (a frame of 50 planes would otherwise search its component list 700 times).

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace BufferApi
{
class I_Component;
class I_FrameVector;
} // namespace BufferApi

namespace Hn
{
class LinearScale;
} // namespace Hn

namespace DataObjects
{
class Attributes;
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

//! The views on a frame's scales and attributes and its typed-scalar names, made once for
//! the views on all of its planes: a volume has its planes share plane 0's views anyway.
struct VectorFrameShares
{
    explicit VectorFrameShares(BufferApi::I_FrameVector& frame);

    std::shared_ptr<Hn::LinearScale> scaleX, scaleY, scaleZ, scaleI;
    std::shared_ptr<Attributes> attributes;
    //! The frame's typed-scalar names when the views are made.
    QList<QString> scalarFieldNames;
};

//! GetVectorField(frame, z, requireMask) with the frame's components found before, and
//! with the given shared views of the frame (null: views of its own).
VectorField GetVectorField(BufferApi::I_FrameVector& frame, unsigned int z, bool requireMask,
                           const VectorFrameComponents& components, const VectorFrameShares* shares = nullptr);
} // namespace Private
} // namespace DataObjects
