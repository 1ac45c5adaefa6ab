#pragma once

// The vector components of one choice of a two-dimensional vector field: a regular grid
// of width × height points with Vx, Vy and, in a three-component (3C) field, Vz per
// point, each a float, stored plane by plane and row by row (element (x, y) at index
// x + y × width). The grid spacing relates grid indices to pixel positions of the camera
// image the field was computed from.
//
// The object owns its planes (allocated zero-filled, freed with it) or borrows planes that
// live elsewhere, such as the "U", "V" and "W" components of a buffer vector frame; the
// borrowed memory must outlive the object. A two-component (2C) field reads Vz as 0 and
// drops a written Vz.

#include "Core/Common/Point.h"
#include "Core/Common/Size.h"
#include "Core/Common/Vector.h"
#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/Precondition.h"

#include <cstdint>
#include <memory>

namespace DataObjects
{
//! Selects a component plane.
enum class tVectorComponent : int
{
    Vx = 0,
    Vy = 1,
    Vz = 2,
};

class WEXBASE_EXPORT VectorFieldData
{
public:
    using Size = Math::Size2T<unsigned int>;
    using Position = Math::Point2T<unsigned int>;
    using Vector = Math::Vector3T<float>;

    // Owning objects: every plane starts at 0 whatever `zeroFill` says. A grid of 0 throws
    // RTE::VerificationFailed "Invalid grid.".
    VectorFieldData(const Size& size, unsigned int gridX, unsigned int gridY, bool hasVz, bool zeroFill);
    VectorFieldData(unsigned int width, unsigned int height, unsigned int gridX, unsigned int gridY, bool hasVz,
                    bool zeroFill);
    //! Borrows the planes (width × height floats each); 3C exactly when `vz` is not null.
    //! Checks, in this order: "Invalid Vx plane.", "Invalid Vy plane.", "Invalid grid.".
    VectorFieldData(const Size& size, unsigned int gridX, unsigned int gridY, float* vx, float* vy, float* vz);

    //! An owning deep copy, also of a borrowing object.
    VectorFieldData(const VectorFieldData& other);
    //! Takes everything over; the source is left without planes, 0 × 0 (grid and has Vz stay).
    VectorFieldData(VectorFieldData&& other) noexcept;
    ~VectorFieldData();

    //! DeepCopyFrom, then the source's grid.
    VectorFieldData& operator=(const VectorFieldData& other);
    VectorFieldData& operator=(VectorFieldData&& other)
    {
        MoveFrom(std::move(other));
        return *this;
    }
    //! A borrowing object copies the values into its planes (the grid and the source stay);
    //! an owning one frees its planes and takes the source's over, leaving it 0 × 0.
    void MoveFrom(VectorFieldData&& other);
    //! Copies the plane values of a source of the same size and has Vz into this object's
    //! (possibly borrowed) planes; the grid stays. Throws RTE::VerificationFailed "Source and
    //! destination have different sizes." or, for equal sizes, "Source and destination have
    //! different number of vector components." before anything is written.
    void DeepCopyFrom(const VectorFieldData& other);

    const Size& GetSize() const { return m_size; }
    unsigned int GetWidth() const { return m_size.width; }
    unsigned int GetHeight() const { return m_size.height; }
    unsigned int GetGridX() const { return m_gridX; }
    unsigned int GetGridY() const { return m_gridY; }
    //! Not verified: 0 is accepted here.
    void SetGrid(unsigned int gridX, unsigned int gridY)
    {
        m_gridX = gridX;
        m_gridY = gridY;
    }
    bool HasVz() const { return m_hasVz; }
    bool HasOwnerShip() const { return m_ownedVx != nullptr; }

    bool IsValidPosition(unsigned int x, unsigned int y) const { return x < m_size.width && y < m_size.height; }
    bool IsValidPosition(const Position& pos) const { return IsValidPosition(pos.x, pos.y); }

    // Element access; a position outside the grid ends the process.
    Vector GetVector(unsigned int x, unsigned int y) const
    {
        const std::uint64_t i = CheckedIndex("GetVector", x, y);
        return Vector(m_vx[i], m_vy[i], m_hasVz ? m_vz[i] : 0.0f);
    }
    Vector GetVector(const Position& pos) const { return GetVector(pos.x, pos.y); }
    Vector operator()(unsigned int x, unsigned int y) const { return GetVector(x, y); }
    Vector operator()(const Position& pos) const { return GetVector(pos.x, pos.y); }
    Vector operator[](const Position& pos) const { return GetVector(pos.x, pos.y); }
    void SetVector(unsigned int x, unsigned int y, const Vector& vector)
    {
        const std::uint64_t i = CheckedIndex("SetVector", x, y);
        m_vx[i] = vector.x;
        m_vy[i] = vector.y;
        if (m_hasVz)
            m_vz[i] = vector.z;
    }
    void SetVector(const Position& pos, const Vector& vector) { SetVector(pos.x, pos.y, vector); }

    //! x + y × width, in 32 bits.
    std::uint32_t GetArrayOffset(unsigned int x, unsigned int y) const { return x + y * m_size.width; }
    std::uint32_t GetArrayOffset(const Position& pos) const { return GetArrayOffset(pos.x, pos.y); }
    //! The pixel at the centre of the grid cell: (x × grid X + grid X / 2, y × grid Y + grid Y / 2).
    Position GetPixelPos(unsigned int x, unsigned int y) const
    {
        return Position(x * m_gridX + m_gridX / 2, y * m_gridY + m_gridY / 2);
    }
    Position GetPixelPos(const Position& pos) const { return GetPixelPos(pos.x, pos.y); }

    //! The plane of the component (null for Vz in 2C); another component throws
    //! RTE::Exception "Invalid component type".
    float* GetRawPointer(tVectorComponent component) const;

private:
    std::uint64_t CheckedIndex(const char* operation, unsigned int x, unsigned int y) const
    {
        WEX_EXPECTS(operation, x < m_size.width, "x < m_size.Width");
        WEX_EXPECTS(operation, y < m_size.height, "y < m_size.Height");
        return x + std::uint64_t(y) * m_size.width;
    }
    std::uint64_t ElementCount() const { return std::uint64_t(m_size.width) * m_size.height; }
    void Allocate();
    void TakeOver(VectorFieldData& other) noexcept;

    Size m_size;
    unsigned int m_gridX = 1;
    unsigned int m_gridY = 1;
    bool m_hasVz = false;
    std::unique_ptr<float[]> m_ownedVx;
    std::unique_ptr<float[]> m_ownedVy;
    std::unique_ptr<float[]> m_ownedVz;
    float* m_vx = nullptr;
    float* m_vy = nullptr;
    float* m_vz = nullptr;
};
} // namespace DataObjects
