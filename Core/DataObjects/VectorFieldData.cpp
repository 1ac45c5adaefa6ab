/*
 * Stores a two-dimensional field of float vectors as separate component planes, reached through
 * raw pointers that lead either to planes allocated here or to memory lent by the caller. The
 * owning pointers tell the two cases apart and free only what was allocated. Allocate fills both
 * sets of pointers, DeepCopyFrom writes values into planes that must already exist, and TakeOver
 * hands planes on without copying. A move into a borrowing object copies values instead, so the
 * lent memory receives them.
 */
#include "Core/DataObjects/VectorFieldData.h"

#include "Core/Common/Exception.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace DataObjects
{
namespace
{
// Run by the constructors that receive a grid from the caller. Copying and moving take the
// source's grid unchecked, so a 0 set through SetGrid carries over.
void CheckGrid(unsigned int gridX, unsigned int gridY)
{
    if (gridX == 0 || gridY == 0)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid grid."));
}
} // namespace

VectorFieldData::VectorFieldData(const Size& size, unsigned int gridX, unsigned int gridY, bool hasVz,
                                 bool /*zeroFill*/)
    : m_size(size), m_gridX(gridX), m_gridY(gridY), m_hasVz(hasVz)
{
    Allocate();
    CheckGrid(gridX, gridY);
}

VectorFieldData::VectorFieldData(unsigned int width, unsigned int height, unsigned int gridX, unsigned int gridY,
                                 bool hasVz, bool zeroFill)
    : VectorFieldData(Size(width, height), gridX, gridY, hasVz, zeroFill)
{
}

VectorFieldData::VectorFieldData(const Size& size, unsigned int gridX, unsigned int gridY, float* vx, float* vy,
                                 float* vz)
    : m_size(size), m_gridX(gridX), m_gridY(gridY), m_hasVz(vz != nullptr), m_vx(vx), m_vy(vy), m_vz(vz)
{
    if (vx == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid Vx plane."));
    if (vy == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid Vy plane."));
    CheckGrid(gridX, gridY);
}

VectorFieldData::VectorFieldData(const VectorFieldData& other)
    : m_size(other.m_size), m_gridX(other.m_gridX), m_gridY(other.m_gridY), m_hasVz(other.m_hasVz)
{
    // Must come before the copy, which writes through m_vx, m_vy and m_vz. Size and m_hasVz
    // already equal the source's, so the checks in DeepCopyFrom pass.
    Allocate();
    DeepCopyFrom(other);
}

VectorFieldData::VectorFieldData(VectorFieldData&& other) noexcept
    : m_gridX(other.m_gridX), m_gridY(other.m_gridY), m_hasVz(other.m_hasVz)
{
    TakeOver(other);
}

VectorFieldData::~VectorFieldData() = default;

VectorFieldData& VectorFieldData::operator=(const VectorFieldData& other)
{
    if (&other == this)
        return *this;
    // Throws on a size or component mismatch before anything is written, so the grid set
    // afterwards also stays as it was.
    DeepCopyFrom(other);
    SetGrid(other.m_gridX, other.m_gridY);
    return *this;
}

void VectorFieldData::MoveFrom(VectorFieldData&& other)
{
    if (&other == this)
        return;
    if (!HasOwnerShip())
    {
        DeepCopyFrom(other);
        return;
    }
    m_gridX = other.m_gridX;
    m_gridY = other.m_gridY;
    m_hasVz = other.m_hasVz;
    // If the source borrowed its planes, this object's own planes are freed here and it borrows
    // from then on.
    TakeOver(other);
}

void VectorFieldData::DeepCopyFrom(const VectorFieldData& other)
{
    if (&other == this)
        return;
    if (m_size.width != other.m_size.width || m_size.height != other.m_size.height)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Source and destination have different sizes."));
    if (m_hasVz != other.m_hasVz)
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Source and destination have different number of vector components."));
    // Counted in 64 bits: 70000 × 70000 gives 4900000000, which 32 bits cannot hold. A moved-from
    // object has count 0 and null planes, which must not reach memmove.
    const std::uint64_t count = ElementCount();
    // Planes of one frame may be handed to two objects; memmove copes with any overlap.
    if (count != 0)
    {
        std::memmove(m_vx, other.m_vx, count * sizeof(float));
        std::memmove(m_vy, other.m_vy, count * sizeof(float));
        if (m_hasVz)
            std::memmove(m_vz, other.m_vz, count * sizeof(float));
    }
}

float* VectorFieldData::GetRawPointer(tVectorComponent component) const
{
    switch (component)
    {
    case tVectorComponent::Vx:
        return m_vx;
    case tVectorComponent::Vy:
        return m_vy;
    case tVectorComponent::Vz:
        return m_vz;
    }
    RTE_THROW(RTE::Exception, QStringLiteral("Invalid component type"));
}

void VectorFieldData::Allocate()
{
    // A count of 0 still yields non-null pointers, so an empty object made here counts as owning.
    const std::uint64_t count = ElementCount();
    // new float[n]() zero-fills; the planes are never handed out uninitialised.
    m_ownedVx.reset(new float[count]());
    m_ownedVy.reset(new float[count]());
    if (m_hasVz)
        m_ownedVz.reset(new float[count]());
    m_vx = m_ownedVx.get();
    m_vy = m_ownedVy.get();
    m_vz = m_ownedVz.get();
}

void VectorFieldData::TakeOver(VectorFieldData& other) noexcept
{
    m_size = std::exchange(other.m_size, Size());
    m_ownedVx = std::move(other.m_ownedVx);
    m_ownedVy = std::move(other.m_ownedVy);
    m_ownedVz = std::move(other.m_ownedVz);
    // Moving a unique_ptr leaves the array's address unchanged, so the raw pointers stay valid for
    // owned and borrowed planes alike.
    m_vx = std::exchange(other.m_vx, nullptr);
    m_vy = std::exchange(other.m_vy, nullptr);
    m_vz = std::exchange(other.m_vz, nullptr);
}
} // namespace DataObjects
