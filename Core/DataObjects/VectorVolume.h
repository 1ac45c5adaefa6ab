#pragma once

// The vector volume: a z-stack of vector fields, one per z-plane, with a grid spacing in
// z. Every plane is a VectorField held through a shared pointer; all planes have one
// width, height, grid in x and y, choice count, component count and set of scalar-field
// names, and they share one attribute store and plane 0's four scale objects, so that
// calibration and metadata belong to the volume as a whole. Width, height, grid x and y,
// choices, HasVz, scales and attributes are read through plane 0; the depth is the number
// of planes.
//
// A volume owns its memory when every plane owns its flag arrays; a volume built over
// planes that view a buffer frame is a view. Such a view holds raw pointers into the
// frame: the frame and its buffer must outlive the volume and every plane taken from it.
// Copies (copy constructor, free operators) are always owning; assignment into a view
// writes the values into the viewed memory and so needs a source of the same shape.
//
// A z outside the volume is a caller error: the per-point operations, getPlane and
// getPlaneSPtr end the process for it. IsValidPosition is the only one that accepts any
// position.

#include "Core/Common/Point.h"
#include "Core/Common/Size.h"
#include "Core/Common/Vector.h"
#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/Precondition.h"
#include "Core/DataObjects/VectorField.h"

#include "Utils/LinearScale.h"

#include <memory>
#include <vector>

namespace DataObjects
{
class Attributes;
class ImageVolumeVariant;
class VectorVolume;

namespace Private
{
//! The volume of the views on all planes of one vector frame, which agree by construction
//! and already share the frame's scale and attribute views: the plane checks are skipped.
WEXBASE_EXPORT VectorVolume VolumeOfFramePlanes(std::vector<std::shared_ptr<VectorField>> planes, unsigned int gridZ);
} // namespace Private

class WEXBASE_EXPORT VectorVolume
{
public:
    using SPtr = std::shared_ptr<VectorVolume>;
    using ConstSPtr = std::shared_ptr<const VectorVolume>;
    using UPtr = std::unique_ptr<VectorVolume>;
    using PlaneList = std::vector<std::shared_ptr<VectorField>>;
    using Size = Math::Size3T<unsigned int>;
    using Position = Math::Point3T<unsigned int>;

    // New owning volumes of `size.depth` zero planes VectorField(width, height, gridX,
    // gridY, hasVz, choices), sharing one new empty attribute container and plane 0's
    // scales. Grid z is 1 for one plane, else gridZ (0 taken as 1). RTE::VerificationFailed
    // "VectorVolume must have at least one z-plane" for depth 0; the field's own failures
    // (for example 0 choices) pass through.
    VectorVolume(const Size& size, unsigned int gridX, unsigned int gridY, unsigned int gridZ, bool hasVz,
                 unsigned int choices);
    VectorVolume(unsigned int width, unsigned int height, unsigned int depth, unsigned int gridX, unsigned int gridY,
                 unsigned int gridZ, bool hasVz, unsigned int choices);

    //! The listed planes themselves, shared with the caller (no copy). They must agree in
    //! X, Y and intensity scale, Z scale factor, size, grid x and y, choice count, HasVz and
    //! sorted scalar-field names, else RTE::VerificationFailed with the message of the
    //! first check that fails ("VectorVolume must have at least one z-plane" for an empty
    //! list, "z-plane is NULL" for a null entry). Afterwards every plane uses plane 0's
    //! attribute store and scale objects. Grid z as for the sized constructor.
    VectorVolume(const PlaneList& planes, unsigned int gridZ);
    //! A one-plane volume over the given plane (shared); "Vector field is NULL" for null.
    explicit VectorVolume(std::shared_ptr<VectorField> plane);
    //! A one-plane volume whose plane takes the field's contents over.
    explicit VectorVolume(VectorField&& field);

    //! A deep, owning copy with a new attribute store, even of a view.
    VectorVolume(const VectorVolume& other);
    //! Takes the plane list and grid z; the source is left without planes and may only be
    //! destroyed or assigned to.
    VectorVolume(VectorVolume&& other) noexcept;
    ~VectorVolume();

    //! Equal width, height and depth: the values of every plane (choices, flags, masks,
    //! scalar fields), plane 0's scales and the attributes are written into this volume's
    //! planes and store, which stay the same objects; grid x and y stay, grid z is taken.
    //! RTE::VerificationFailed "Different number of choices." (or the field data's message
    //! for another component count) before anything changes. Other sizes: an owning volume
    //! takes deep copies of the source's planes; a view throws "Assignment of non owning
    //! vector volume with different size not possible" and is unchanged.
    VectorVolume& operator=(const VectorVolume& other);
    //! An owning volume takes the source's planes (shared with the source afterwards) and
    //! grid z. A view of another width, height or depth throws RTE::VerificationFailed
    //! "Assignment of non owning image volume with different size not possible"; otherwise
    //! it receives the values like the copy assignment, attributes included, into the
    //! store it shares with its frame. A failure changes nothing.
    VectorVolume& operator=(VectorVolume&& other);
    VectorVolume& DeepCopyFrom(const VectorVolume& other) { return *this = other; }
    VectorVolume& MoveFrom(VectorVolume&& other) { return *this = std::move(other); }

    // Shape; the values of plane 0 (a volume without planes ends the process).
    Size GetSize() const { return Size(GetWidth(), GetHeight(), GetDepth()); }
    unsigned int GetWidth() const { return plane0().GetWidth(); }
    unsigned int GetHeight() const { return plane0().GetHeight(); }
    unsigned int GetDepth() const { return static_cast<unsigned int>(m_zPlanes.size()); }
    unsigned int GetChoicesCount() const { return plane0().GetChoicesCount(); }
    bool HasVz() const { return plane0().HasVz(); }

    unsigned int GetGridX() const { return plane0().GetGridX(); }
    unsigned int GetGridY() const { return plane0().GetGridY(); }
    unsigned int GetGridZ() const { return m_gridZ; }
    //! Grid z (0 taken as 1); a one-plane volume keeps 1.
    void SetGridZ(unsigned int gridZ);
    //! SetGridZ(gridZ), then SetGrid(gridX, gridY) on every plane.
    void SetGrid(unsigned int gridX, unsigned int gridY, unsigned int gridZ);

    // The scales all planes share. A setter copies the values into the shared object;
    // for a view the change also reaches the frame.
    const Hn::LinearScale& GetScaleX() const { return plane0().GetScaleX(); }
    const Hn::LinearScale& GetScaleY() const { return plane0().GetScaleY(); }
    const Hn::LinearScale& GetScaleZ() const { return plane0().GetScaleZ(); }
    const Hn::LinearScale& GetScaleI() const { return plane0().GetScaleI(); }
    void SetScaleX(const Hn::LinearScale& scale) { plane0().SetScaleX(scale); }
    void SetScaleY(const Hn::LinearScale& scale) { plane0().SetScaleY(scale); }
    void SetScaleZ(const Hn::LinearScale& scale) { plane0().SetScaleZ(scale); }
    void SetScaleI(const Hn::LinearScale& scale) { plane0().SetScaleI(scale); }

    //! The store all planes share.
    Attributes& GetAttributes() { return plane0().GetAttributes(); }
    const Attributes& GetAttributes() const { return plane0().GetAttributes(); }
    //! Clears the shared store and adds every given attribute (its own store: unchanged).
    void SetAttributes(const Attributes& attributes);

    //! Makes every plane use the given store.
    void ShareAttributesForAllXYPlanes(std::shared_ptr<Attributes> attributes);
    //! Gives planes 1 to depth - 1 the four scale objects of plane 0.
    void ShareScalesOverAllXYPlanes();

    //! True when every plane owns its memory (and for a volume without planes).
    bool HasOwnerShip() const;

    VectorField& getPlane(unsigned int z)
    {
        WEX_EXPECTS("getPlane", z < GetDepth(), "z < GetDepth()");
        return *m_zPlanes[z];
    }
    const VectorField& getPlane(unsigned int z) const
    {
        WEX_EXPECTS("getPlane", z < GetDepth(), "z < GetDepth()");
        return *m_zPlanes[z];
    }
    std::shared_ptr<VectorField> getPlaneSPtr(unsigned int z) const
    {
        WEX_EXPECTS("getPlaneSPtr", z < GetDepth(), "z < GetDepth()");
        return m_zPlanes[z];
    }

    // Per-point operations: plane z's operation at (x, y), with its clamping of choices
    // and its processing flags.
    void SetVector(unsigned int x, unsigned int y, unsigned int z, const Math::Vector3T<float>& vector)
    {
        plane(z, "SetVector").SetVector(x, y, vector);
    }
    void SetVector(const Position& p, const Math::Vector3T<float>& vector) { SetVector(p.x, p.y, p.z, vector); }
    void SetVectorAtChoice(unsigned int x, unsigned int y, unsigned int z, unsigned int choice,
                           const Math::Vector3T<float>& vector)
    {
        plane(z, "SetVectorAtChoice").SetVectorAtChoice(x, y, choice, vector);
    }
    void SetVectorAtChoice(const Position& p, unsigned int choice, const Math::Vector3T<float>& vector)
    {
        SetVectorAtChoice(p.x, p.y, p.z, choice, vector);
    }
    void SetVectorWithProcessingFlag(unsigned int x, unsigned int y, unsigned int z, int flag,
                                     const Math::Vector3T<float>& vector)
    {
        plane(z, "SetVectorWithProcessingFlag").SetVectorWithProcessingFlag(x, y, flag, vector);
    }
    void SetVectorWithProcessingFlag(const Position& p, int flag, const Math::Vector3T<float>& vector)
    {
        SetVectorWithProcessingFlag(p.x, p.y, p.z, flag, vector);
    }
    void SetActiveChoice(unsigned int x, unsigned int y, unsigned int z, unsigned int choice)
    {
        plane(z, "SetActiveChoice").SetActiveChoice(x, y, choice);
    }
    void SetActiveChoice(const Position& p, unsigned int choice) { SetActiveChoice(p.x, p.y, p.z, choice); }
    Math::Vector3T<float> GetVector(unsigned int x, unsigned int y, unsigned int z) const
    {
        return plane(z, "GetVector").GetVector(x, y);
    }
    Math::Vector3T<float> GetVector(const Position& p) const { return GetVector(p.x, p.y, p.z); }
    Math::Vector3T<float> GetVectorAtChoice(unsigned int x, unsigned int y, unsigned int z, unsigned int choice) const
    {
        return plane(z, "GetVectorAtChoice").GetVectorAtChoice(x, y, choice);
    }
    Math::Vector3T<float> GetVectorAtChoice(const Position& p, unsigned int choice) const
    {
        return GetVectorAtChoice(p.x, p.y, p.z, choice);
    }
    unsigned int GetActiveChoice(unsigned int x, unsigned int y, unsigned int z) const
    {
        return plane(z, "GetActiveChoice").GetActiveChoice(x, y);
    }
    unsigned int GetActiveChoice(const Position& p) const { return GetActiveChoice(p.x, p.y, p.z); }
    tProcessingFlag GetProcessingFlag(unsigned int x, unsigned int y, unsigned int z) const
    {
        return plane(z, "GetProcessingFlag").GetProcessingFlag(x, y);
    }
    tProcessingFlag GetProcessingFlag(const Position& p) const { return GetProcessingFlag(p.x, p.y, p.z); }
    void SetEnabled(unsigned int x, unsigned int y, unsigned int z, bool enabled)
    {
        plane(z, "SetEnabled").SetEnabled(x, y, enabled);
    }
    void SetEnabled(const Position& p, bool enabled) { SetEnabled(p.x, p.y, p.z, enabled); }
    bool IsEnabled(unsigned int x, unsigned int y, unsigned int z) const
    {
        WEX_EXPECTS("IsEnabled", z < GetDepth(), "z < GetDepth()");
        return m_zPlanes[z]->IsEnabled(x, y);
    }
    bool IsEnabled(const Position& p) const { return IsEnabled(p.x, p.y, p.z); }
    bool IsMaskValid(unsigned int x, unsigned int y, unsigned int z) const
    {
        return plane(z, "IsMaskValid").IsMaskValid(x, y);
    }
    bool IsMaskValid(const Position& p) const { return IsMaskValid(p.x, p.y, p.z); }
    void SetMaskValid(unsigned int x, unsigned int y, unsigned int z, bool valid)
    {
        plane(z, "SetMaskValid").SetMaskValid(x, y, valid);
    }
    void SetMaskValid(const Position& p, bool valid) { SetMaskValid(p.x, p.y, p.z, valid); }
    bool IsMaskValidAndEnabled(unsigned int x, unsigned int y, unsigned int z) const
    {
        return plane(z, "IsMaskValidAndEnabled").IsMaskValidAndEnabled(x, y);
    }
    bool IsMaskValidAndEnabled(const Position& p) const { return IsMaskValidAndEnabled(p.x, p.y, p.z); }
    //! z below the depth and (x, y) inside plane 0; any position is accepted.
    bool IsValidPosition(unsigned int x, unsigned int y, unsigned int z) const
    {
        return z < GetDepth() && plane0().IsValidPosition(x, y);
    }
    bool IsValidPosition(const Position& p) const { return IsValidPosition(p.x, p.y, p.z); }

    // Coordinates. gridToPixel gives the pixel position of the centre of a grid cell,
    // (x·gx + gx/2, y·gy + gy/2, z·gz + gz/2) in unsigned arithmetic; pixelToGrid is its
    // inverse in double, ((p - gx/2) / gx, ...) with integer halves, so that positions
    // below half a grid give negative values. GetScaled and GetUnscaled apply the X, Y
    // and Z scales to a raw position (the grid is not applied). T is double, float, int or
    // unsigned int.
    Position gridToPixel(unsigned int x, unsigned int y, unsigned int z) const;
    Position gridToPixel(const Position& p) const { return gridToPixel(p.x, p.y, p.z); }
    template <typename T>
    Math::Point3T<double> pixelToGrid(T x, T y, T z) const;
    template <typename T>
    Math::Point3T<double> pixelToGrid(const Math::Point3T<T>& p) const
    {
        return pixelToGrid<T>(p.x, p.y, p.z);
    }
    template <typename T>
    Math::Point3T<double> GetScaled(const Math::Point3T<T>& p) const;
    template <typename T>
    Math::Point3T<double> GetUnscaled(const Math::Point3T<T>& p) const;

    // Arithmetic, plane z with plane z by the vector field's operators. Everything is
    // checked before the first plane changes, so a failure leaves the volume as it was:
    // another depth fails with RTE::VerificationFailed "Arithmetic operations on vector
    // volumes don't allow different grid depths.", a plane of another size or grid with
    // the vector field's message; an image volume with fewer planes than this volume with
    // "z-plane does not exist", a plane of another size with "The size of the image and
    // this vector field aren't equal." (extra image planes are not used).
    VectorVolume& operator+=(const VectorVolume& other);
    VectorVolume& operator-=(const VectorVolume& other);
    VectorVolume& operator+=(float value);
    VectorVolume& operator*=(float factor);
    VectorVolume& operator/=(float divisor);
    VectorVolume& operator*=(const ImageVolumeVariant& image);
    VectorVolume& operator/=(const ImageVolumeVariant& image);

    //! The checks of the copy assignment from `other`, without changing anything.
    void CheckAssignmentFrom(const VectorVolume& other) const;
    //! The checks of operator+= and operator-= with `other`, without changing anything.
    void CheckArithmeticWith(const VectorVolume& other) const;
    //! The checks of operator*= and operator/= with `image`, without changing anything.
    void CheckArithmeticWith(const ImageVolumeVariant& image) const;

private:
    //! Plane 0; a volume without planes ends the process.
    VectorField& plane0()
    {
        WEX_EXPECTS("plane0", !m_zPlanes.empty(), "!m_zPlanes.empty()");
        return *m_zPlanes.front();
    }
    const VectorField& plane0() const
    {
        WEX_EXPECTS("plane0", !m_zPlanes.empty(), "!m_zPlanes.empty()");
        return *m_zPlanes.front();
    }
    VectorField& plane(unsigned int z, const char* operation)
    {
        WEX_EXPECTS(operation, z < m_zPlanes.size(), "z < m_zPlanes.size()");
        return *m_zPlanes[z];
    }
    const VectorField& plane(unsigned int z, const char* operation) const
    {
        WEX_EXPECTS(operation, z < m_zPlanes.size(), "z < m_zPlanes.size()");
        return *m_zPlanes[z];
    }

    //! The checks of the equal-size copy: plane sizes, choice counts, component counts.
    void CheckValueCopyFrom(const VectorVolume& other) const;
    //! Writes the values of an equally shaped, checked source into the existing planes
    //! and store; takes the source's grid z.
    void CopyValuesFrom(const VectorVolume& other);
    //! Replaces the planes by owning copies of the source's, with one new store holding a
    //! copy of the source's attributes, plane 0's scales on every plane, the source's grid z.
    void CopyPlanesFrom(const VectorVolume& other);
    //! Checks the plane list given to a constructor and makes the planes share plane 0's
    //! store and scales.
    void AdoptPlanes();

    friend VectorVolume Private::VolumeOfFramePlanes(PlaneList planes, unsigned int gridZ);
    struct PlanesOfOneFrame
    {
    };
    VectorVolume(PlaneList&& planes, unsigned int gridZ, PlanesOfOneFrame);

    PlaneList m_zPlanes;
    unsigned int m_gridZ = 1;
};

// New owning volumes: a copy of the left volume with the compound operation applied.
// The factor or divisor is converted to float explicitly: beyond the float range it
// becomes plus or minus infinity, NaN stays NaN.
WEXBASE_EXPORT VectorVolume operator+(const VectorVolume& left, const VectorVolume& right);
WEXBASE_EXPORT VectorVolume operator-(const VectorVolume& left, const VectorVolume& right);
WEXBASE_EXPORT VectorVolume operator*(const VectorVolume& volume, double factor);
WEXBASE_EXPORT VectorVolume operator/(const VectorVolume& volume, double divisor);
WEXBASE_EXPORT VectorVolume operator*(const VectorVolume& volume, const ImageVolumeVariant& image);
WEXBASE_EXPORT VectorVolume operator/(const VectorVolume& volume, const ImageVolumeVariant& image);

//! A double as float the way the hardware rounds it, with the out-of-range values made
//! explicit: beyond the largest float (after rounding) plus or minus infinity, NaN stays
//! NaN.
WEXBASE_EXPORT float ToFloatOrInfinity(double value);

#define WEX_DECLARE_VECTOR_VOLUME_COORDINATES(T)                                                                       \
    extern template Math::Point3T<double> VectorVolume::pixelToGrid<T>(T, T, T) const;                                 \
    extern template Math::Point3T<double> VectorVolume::GetScaled<T>(const Math::Point3T<T>&) const;                   \
    extern template Math::Point3T<double> VectorVolume::GetUnscaled<T>(const Math::Point3T<T>&) const;
WEX_DECLARE_VECTOR_VOLUME_COORDINATES(double)
WEX_DECLARE_VECTOR_VOLUME_COORDINATES(float)
WEX_DECLARE_VECTOR_VOLUME_COORDINATES(int)
WEX_DECLARE_VECTOR_VOLUME_COORDINATES(unsigned int)
#undef WEX_DECLARE_VECTOR_VOLUME_COORDINATES
} // namespace DataObjects
