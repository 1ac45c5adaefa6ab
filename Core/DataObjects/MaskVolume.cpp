/*
 * Builds, copies and combines stacks of masks held through shared pointers. Two kinds of change
 * must be kept apart: assigning from another volume replaces the pointers, so former co-holders
 * keep the old masks, whereas filling, combining and setting elements write into the masks
 * themselves and are seen by each holder. The constructors check their planes before the volume is
 * usable, so later code dereferences them without null tests. The stored size is set together with
 * the planes and is not updated if a mask is changed from outside.
 */
#include "Core/DataObjects/MaskVolume.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/Precondition.h"

#include <utility>

namespace DataObjects
{
namespace
{
// The text is a parameter because the callers word it differently: the constructor from a size
// ends it with a full stop, SizeOfPlanes does not.
void ThrowTooFewPlanes(const QString& message)
{
    RTE_THROW(RTE::VerificationFailed, message);
}

Math::Size3T<unsigned int> SizeOfPlanes(const std::vector<std::shared_ptr<Mask>>& masks)
{
    if (masks.empty())
        ThrowTooFewPlanes(QStringLiteral("At least 1 plane required"));
    // A full pass for null pointers comes first, since the size comparison below dereferences the
    // first mask and all others.
    for (const auto& mask : masks)
        if (!mask)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Mask volume plane is null"));
    const Mask& first = *masks.front();
    // Each plane is compared with the first one: sizes 4 × 3, 4 × 3 and 4 × 2 throw at the third,
    // while three planes of 4 × 3 give the volume size 4 × 3 × 3.
    for (const auto& mask : masks)
        if (mask->GetWidth() != first.GetWidth() || mask->GetHeight() != first.GetHeight())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Mask volume planes have different sizes"));
    return Math::Size3T<unsigned int>(first.GetWidth(), first.GetHeight(), static_cast<unsigned int>(masks.size()));
}

std::shared_ptr<Mask> CheckedPlane(std::shared_ptr<Mask> mask)
{
    if (!mask)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Mask volume plane is null"));
    return mask;
}

std::vector<std::shared_ptr<Mask>> CopiesOf(const std::vector<std::shared_ptr<Mask>>& planes)
{
    std::vector<std::shared_ptr<Mask>> copies;
    copies.reserve(planes.size());
    for (const auto& plane : planes)
        copies.push_back(std::make_shared<Mask>(*plane));
    return copies;
}
} // namespace

MaskVolume::MaskVolume(const Math::Size3T<unsigned int>& size) : m_size(size)
{
    if (size.depth == 0)
        ThrowTooFewPlanes(QStringLiteral("At least 1 plane required."));
    m_planes.reserve(size.depth);
    for (unsigned int z = 0; z < size.depth; ++z)
        m_planes.push_back(std::make_shared<Mask>(size.width, size.height));
}

MaskVolume::MaskVolume(unsigned int width, unsigned int height, unsigned int depth)
    : MaskVolume(Math::Size3T<unsigned int>(width, height, depth))
{
}

MaskVolume::MaskVolume(const Mask& mask) : MaskVolume(std::make_shared<Mask>(mask)) {}

MaskVolume::MaskVolume(Mask&& mask) : MaskVolume(std::make_shared<Mask>(std::move(mask))) {}

// The size is computed in the initialiser, so all checks have passed before the pointers are
// copied.
MaskVolume::MaskVolume(const std::vector<std::shared_ptr<Mask>>& masks) : m_size(SizeOfPlanes(masks))
{
    m_planes = masks;
}

// The check sits in the initialiser because the body dereferences the plane to read its size.
MaskVolume::MaskVolume(std::shared_ptr<Mask> mask) : m_planes{CheckedPlane(std::move(mask))}
{
    m_size = Math::Size3T<unsigned int>(m_planes.front()->GetWidth(), m_planes.front()->GetHeight(), 1);
}

MaskVolume::MaskVolume(const MaskVolume& other) : m_planes(CopiesOf(other.m_planes)), m_size(other.m_size) {}

// Copies the pointers rather than moving the vector, so the source stays usable and a flag set
// through either volume shows in both.
MaskVolume::MaskVolume(MaskVolume&& other) : m_planes(other.m_planes), m_size(other.m_size) {}

void MaskVolume::CheckSameSize(const MaskVolume& other, const char* message) const
{
    if (m_size.width != other.m_size.width || m_size.height != other.m_size.height ||
        m_size.depth != other.m_size.depth)
        RTE_THROW(RTE::VerificationFailed, QString::fromLatin1(message));
}

MaskVolume& MaskVolume::operator=(const MaskVolume& other)
{
    if (this == &other)
        return *this;
    CheckSameSize(other, "Mask volume has a different size");
    // The copies are complete before the old planes are dropped, so a failing allocation leaves
    // this volume as it was. References obtained earlier from GetMask may dangle afterwards.
    m_planes = CopiesOf(other.m_planes);
    return *this;
}

MaskVolume& MaskVolume::operator=(MaskVolume&& other)
{
    if (this == &other)
        return *this;
    m_planes = other.m_planes;
    m_size = other.m_size;
    return *this;
}

MaskVolume& MaskVolume::operator&=(const MaskVolume& other)
{
    // Equal volume sizes do not prove equal plane sizes, because a plane can be given another size
    // through GetMask or a co-holder. Hence the separate loop, without which a mismatch in plane 1
    // would throw after plane 0 had been changed.
    CheckSameSize(other, "Size of mask volumes is different");
    // Every plane is checked before the first one is combined.
    for (std::size_t z = 0; z < size(); ++z)
    {
        const Mask& mine = *m_planes[z];
        const Mask& theirs = *other.m_planes[z];
        if (mine.GetWidth() != theirs.GetWidth() || mine.GetHeight() != theirs.GetHeight())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Other mask has wrong size."));
    }
    for (std::size_t z = 0; z < size(); ++z)
        *m_planes[z] &= *other.m_planes[z];
    return *this;
}

MaskVolume& MaskVolume::operator=(bool value)
{
    for (const auto& plane : m_planes)
        plane->Fill(value);
    return *this;
}

const Mask& MaskVolume::GetMask(unsigned int z) const
{
    WEX_EXPECTS("GetMask", z < size(), "z < size()");
    return *m_planes[z];
}

Mask& MaskVolume::GetMask(unsigned int z)
{
    WEX_EXPECTS("GetMask", z < size(), "z < size()");
    return *m_planes[z];
}

bool MaskVolume::IsValid(unsigned int x, unsigned int y, unsigned int z) const
{
    WEX_EXPECTS("IsValid", z < size(), "z < size()");
    return m_planes[z]->IsValid(x, y);
}

bool MaskVolume::IsValid(const Math::Point3T<int>& p) const
{
    // The sign is tested before the upper bound and before indexing, as the vector does not check
    // its index. Negative x and y need no test here: the cast turns -1 into 4294967295, which
    // fails the range check in Mask.
    WEX_EXPECTS("IsValid", p.z >= 0, "p.z >= 0");
    WEX_EXPECTS("IsValid", p.z < (int)size(), "p.z < (int)size()");
    return m_planes[p.z]->IsValid(static_cast<unsigned int>(p.x), static_cast<unsigned int>(p.y));
}

void MaskVolume::SetValid(unsigned int x, unsigned int y, unsigned int z, bool valid)
{
    WEX_EXPECTS("SetValid", z < size(), "z < size()");
    m_planes[z]->SetValid(x, y, valid);
}

void MaskVolume::SetValid(const Math::Point3T<int>& p, bool valid)
{
    WEX_EXPECTS("SetValid", p.z >= 0, "p.z >= 0");
    WEX_EXPECTS("SetValid", p.z < (int)size(), "p.z < (int)size()");
    m_planes[p.z]->SetValid(static_cast<unsigned int>(p.x), static_cast<unsigned int>(p.y), valid);
}

MaskVolume operator&&(const MaskVolume& a, const MaskVolume& b)
{
    // Works on a deep copy, so neither operand changes even if its planes are shared. Being an
    // overloaded operator, it evaluates both operands, without the short circuit of the built-in
    // one.
    MaskVolume result(a);
    result &= b;
    return result;
}
} // namespace DataObjects
