#pragma once

// The validity mask of three-dimensional data: a stack of z-planes, each a Mask of one
// width and height. Planes are shared: a volume built from shared masks or moved from
// another volume uses the same mask objects as their other holders; copies own theirs.

#include "Core/Common/Point.h"
#include "Core/Common/Size.h"
#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/Mask.h"

#include <memory>
#include <vector>

namespace DataObjects
{
class WEXBASE_EXPORT MaskVolume
{
public:
    //! `depth` new owned planes, not initialised. RTE::VerificationFailed "At least 1 plane
    //! required." for depth 0.
    explicit MaskVolume(const Math::Size3T<unsigned int>& size);
    MaskVolume(unsigned int width, unsigned int height, unsigned int depth);
    //! One plane, an owned copy of the mask.
    explicit MaskVolume(const Mask& mask);
    //! One plane moved from the mask, which is left 0 × 0.
    explicit MaskVolume(Mask&& mask);
    //! The masks, shared, in order. RTE::VerificationFailed for an empty vector ("At least
    //! 1 plane required"), an empty pointer or masks of different sizes.
    explicit MaskVolume(const std::vector<std::shared_ptr<Mask>>& masks);
    //! One plane, shared. RTE::VerificationFailed for an empty pointer.
    explicit MaskVolume(std::shared_ptr<Mask> mask);
    //! Owned copies of every plane.
    MaskVolume(const MaskVolume& other);
    //! Shares the source's planes; the source keeps them.
    MaskVolume(MaskVolume&& other);

    //! Replaces the planes by owned copies of the source's. RTE::VerificationFailed "Mask
    //! volume has a different size" unless width, height and depth are equal.
    MaskVolume& operator=(const MaskVolume& other);
    MaskVolume& DeepCopyFrom(const MaskVolume& other) { return *this = other; }
    //! Shares the source's planes and takes its size; the source keeps them.
    MaskVolume& operator=(MaskVolume&& other);
    void MoveFrom(MaskVolume&& other) { *this = std::move(other); }

    //! Plane-wise and. RTE::VerificationFailed before anything changes: "Size of mask
    //! volumes is different" for another volume size, "Other mask has wrong size." for a
    //! plane of another size.
    MaskVolume& operator&=(const MaskVolume& other);
    //! Sets every element of every plane.
    MaskVolume& operator=(bool value);

    const Mask& GetMask(unsigned int z) const;
    Mask& GetMask(unsigned int z);

    const Math::Size3T<unsigned int>& GetSize() const { return m_size; }
    unsigned int GetWidth() const { return m_size.width; }
    unsigned int GetHeight() const { return m_size.height; }
    unsigned int GetDepth() const { return m_size.depth; }

    // Positions outside the volume end the process.
    bool IsValid(unsigned int x, unsigned int y, unsigned int z) const;
    bool IsValid(const Math::Point3T<int>& p) const;
    void SetValid(unsigned int x, unsigned int y, unsigned int z, bool valid);
    void SetValid(const Math::Point3T<int>& p, bool valid);

private:
    std::size_t size() const { return m_planes.size(); }
    void CheckSameSize(const MaskVolume& other, const char* message) const;

    std::vector<std::shared_ptr<Mask>> m_planes;
    Math::Size3T<unsigned int> m_size;
};

//! A new volume whose planes are the element-wise and of the operands' planes.
WEXBASE_EXPORT MaskVolume operator&&(const MaskVolume& a, const MaskVolume& b);
} // namespace DataObjects
