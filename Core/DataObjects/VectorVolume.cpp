/*
 * Keeps a stack of equally shaped vector fields as shared pointers, together with one grid spacing
 * in z. The planes share one set of scales and one attribute store, so a change made through plane
 * 0 holds for the whole volume; the constructors and the copy code set up this sharing again
 * whenever planes are made or adopted. Assignment depends on ownership: a volume that owns its
 * memory may exchange its planes, whereas a view on a frame only has values written into it.
 * Assignment and arithmetic between volumes check their operands completely before changing the
 * first plane.
 */
#include "Core/DataObjects/VectorVolume.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/NearestFloat.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/VectorFieldData.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace DataObjects
{
namespace
{
void ThrowNoZPlane()
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("VectorVolume must have at least one z-plane"));
}

// Gives a spacing of at least 1, which pixelToGrid needs as a divisor. A single plane has no z
// spacing, so depth 1 with gridZ 16 gives 1; depth 5 gives 16 for 16 and 1 for 0.
unsigned int GridZFor(std::size_t depth, unsigned int gridZ)
{
    if (depth == 1)
        return 1;
    return gridZ == 0 ? 1 : gridZ;
}

//! Equal as numbers, NaN counting as equal to NaN: the planes of a frame whose scale holds
//! a NaN share that scale and must still agree with each other.
bool SameNumber(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The comparison is exact, without tolerance, and includes unit and description: two scales with
// equal numbers but different units do not match.
bool SameScale(const Hn::LinearScale& a, const Hn::LinearScale& b)
{
    return SameNumber(a.getFactor(), b.getFactor()) && SameNumber(a.getOffset(), b.getOffset()) &&
           a.getUnit() == b.getUnit() && a.getDescription() == b.getDescription();
}

// Sorting makes the comparison independent of the order in which the fields were added: a plane
// with "b", "a" matches one with "a", "b".
QStringList SortedFieldNames(const VectorField& plane)
{
    QStringList names = plane.GetScalarFields().GetNames();
    names.sort(Qt::CaseSensitive);
    return names;
}

bool SamePlaneSize(const VectorField& a, const VectorField& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight();
}

//! The checks the vector field's operator+= and operator-= make, in their order.
void CheckFieldArithmetic(const VectorField& target, const VectorField& other)
{
    if (!SamePlaneSize(target, other))
        RTE_THROW(
            RTE::VerificationFailed,
            QStringLiteral("Arithmetic operations on vector fields don't allow vector fields with different sizes."));
    if (target.GetGridX() != other.GetGridX())
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral(
                      "Arithmetic operations on vector fields don't allow vector fields with different grid sizes."));
    if (target.GetGridY() != other.GetGridY())
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Arithmetic operations on vector fields don't allow vector fields with different "
                                 "grid sizes in y."));
    const Mask& mask = target.GetMask();
    const Mask& otherMask = other.GetMask();
    if (mask.GetWidth() != otherMask.GetWidth() || mask.GetHeight() != otherMask.GetHeight())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Other mask has wrong size."));
}

//! Whether both planes lie in the same memory (two views of one frame plane).
bool SameMemory(const VectorField& a, const VectorField& b)
{
    return a.GetEnabledRawPointer() == b.GetEnabledRawPointer();
}
} // namespace

float ToFloatOrInfinity(double value)
{
    return Private::NearestFloat(value);
}

// Depth is checked before anything is allocated. The planes are made independently of each other,
// so the two calls at the end are what ties them to one attribute store and one set of scales.
VectorVolume::VectorVolume(const Size& size, unsigned int gridX, unsigned int gridY, unsigned int gridZ, bool hasVz,
                           unsigned int choices)
{
    if (size.depth == 0)
        ThrowNoZPlane();
    m_zPlanes.reserve(size.depth);
    for (unsigned int z = 0; z < size.depth; ++z)
        m_zPlanes.push_back(std::make_shared<VectorField>(size.width, size.height, gridX, gridY, hasVz, choices));
    m_gridZ = GridZFor(m_zPlanes.size(), gridZ);
    ShareAttributesForAllXYPlanes(std::make_shared<AttributesContainer>());
    ShareScalesOverAllXYPlanes();
}

VectorVolume::VectorVolume(unsigned int width, unsigned int height, unsigned int depth, unsigned int gridX,
                           unsigned int gridY, unsigned int gridZ, bool hasVz, unsigned int choices)
    : VectorVolume(Size(width, height, depth), gridX, gridY, gridZ, hasVz, choices)
{
}

// The volume shares the caller's field objects instead of copying them. Later changes to a field
// show in the volume, and AdoptPlanes also replaces the scales and attributes of the caller's
// planes by those of the first one.
VectorVolume::VectorVolume(const PlaneList& planes, unsigned int gridZ) : m_zPlanes(planes)
{
    m_gridZ = GridZFor(m_zPlanes.size(), gridZ);
    AdoptPlanes();
}

// Skips the comparisons and the sharing done by AdoptPlanes. The caller must pass non-null planes
// that already agree in shape and share their scales and attributes, as views made from one frame
// do; only an empty list is refused.
VectorVolume::VectorVolume(PlaneList&& planes, unsigned int gridZ, PlanesOfOneFrame) : m_zPlanes(std::move(planes))
{
    if (m_zPlanes.empty())
        ThrowNoZPlane();
    m_gridZ = GridZFor(m_zPlanes.size(), gridZ);
}

VectorVolume Private::VolumeOfFramePlanes(VectorVolume::PlaneList planes, unsigned int gridZ)
{
    return VectorVolume(std::move(planes), gridZ, VectorVolume::PlanesOfOneFrame());
}

// One plane has nothing to be compared or shared with, so AdoptPlanes is not needed. The field
// object stays shared with the caller.
VectorVolume::VectorVolume(std::shared_ptr<VectorField> plane)
{
    if (!plane)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Vector field is NULL"));
    m_zPlanes.push_back(std::move(plane));
}

VectorVolume::VectorVolume(VectorField&& field)
{
    m_zPlanes.push_back(std::make_shared<VectorField>(std::move(field)));
}

VectorVolume::VectorVolume(const VectorVolume& other)
{
    CopyPlanesFrom(other);
}

// Leaves the source with an empty plane list. HasOwnerShip is true for an empty list, so a later
// move assignment can fill the source again.
VectorVolume::VectorVolume(VectorVolume&& other) noexcept
    : m_zPlanes(std::exchange(other.m_zPlanes, PlaneList())), m_gridZ(other.m_gridZ)
{
}

VectorVolume::~VectorVolume() = default;

// With equal dimensions the values are written into the existing planes, so pointers to these
// planes stay valid and a view passes the data on to its frame. With other dimensions an owning
// volume gets new planes and a view refuses. Equal dimensions also require equal choice and
// component counts, even when the target owns its memory.
VectorVolume& VectorVolume::operator=(const VectorVolume& other)
{
    if (&other == this)
        return *this;
    // Must come before the copy: CopyValuesFrom changes plane after plane and would leave a
    // mixture of old and new planes if a mismatch turned up halfway.
    CheckAssignmentFrom(other);
    if (GetSize().width == other.GetWidth() && GetHeight() == other.GetHeight() && GetDepth() == other.GetDepth())
        CopyValuesFrom(other);
    else
        CopyPlanesFrom(other);
    return *this;
}

VectorVolume& VectorVolume::operator=(VectorVolume&& other)
{
    if (&other == this)
        return *this;
    // Only the ownership of the target decides. If the source is a view, the target becomes a view
    // on the same frame memory and loses its own planes.
    if (HasOwnerShip())
    {
        // The source keeps its planes too: both volumes share them afterwards.
        m_zPlanes = other.m_zPlanes;
        m_gridZ = other.m_gridZ;
        return *this;
    }
    if (GetWidth() != other.GetWidth() || GetHeight() != other.GetHeight() || GetDepth() != other.GetDepth())
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Assignment of non owning image volume with different size not possible"));
    // A view keeps its planes and its store, which belong to the frame it views: the
    // values and the attributes are written into them.
    CheckValueCopyFrom(other);
    CopyValuesFrom(other);
    return *this;
}

// Applies the rules of the copy assignment without changing anything, in the same order of cases:
// the volume itself passes, equal dimensions need matching planes, and different dimensions need
// an owning target.
void VectorVolume::CheckAssignmentFrom(const VectorVolume& other) const
{
    if (&other == this)
        return;
    if (GetWidth() == other.GetWidth() && GetHeight() == other.GetHeight() && GetDepth() == other.GetDepth())
        CheckValueCopyFrom(other);
    else if (!HasOwnerShip())
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Assignment of non owning vector volume with different size not possible"));
}

// The depths must have been found equal by the caller, because the planes of the other volume are
// indexed without a check. Mask sizes are compared separately from plane sizes, since the mask is
// assigned as an object of its own.
void VectorVolume::CheckValueCopyFrom(const VectorVolume& other) const
{
    if (GetChoicesCount() != other.GetChoicesCount())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Different number of choices."));
    for (std::size_t z = 0; z < m_zPlanes.size(); ++z)
    {
        const VectorField& target = *m_zPlanes[z];
        const VectorField& source = *other.m_zPlanes[z];
        if (!SamePlaneSize(target, source) || target.GetMask().GetWidth() != source.GetMask().GetWidth() ||
            target.GetMask().GetHeight() != source.GetMask().GetHeight())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Source and destination have different sizes."));
        if (target.GetChoicesCount() != source.GetChoicesCount())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Different number of choices."));
        if (target.HasVz() != source.HasVz())
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Source and destination have different number of vector components."));
    }
}

void VectorVolume::CopyValuesFrom(const VectorVolume& other)
{
    for (std::size_t z = 0; z < m_zPlanes.size(); ++z)
    {
        VectorField& target = *m_zPlanes[z];
        const VectorField& source = *other.m_zPlanes[z];
        // Two views of the same frame plane already hold the same values, so there is nothing to
        // copy.
        if (SameMemory(target, source))
            continue;
        // Every choice is copied along with the active choice indices below, so the target keeps
        // all candidates and selects the same one as the source at each point.
        for (unsigned int c = 0; c < target.GetChoicesCount(); ++c)
            target.GetVectorFieldData(c).DeepCopyFrom(source.GetVectorFieldData(c));
        const std::uint64_t count = target.GetRawSize();
        std::copy_n(source.GetEnabledRawPointer(), count, target.GetEnabledRawPointer());
        std::copy_n(source.GetActiveChoiceRawPointer(), count, target.GetActiveChoiceRawPointer());
        target.GetMask() = source.GetMask();
        target.GetScalarFields() = source.GetScalarFields();
    }
    // Scales and attributes are set once, after the loop, because the planes share them. The z
    // grid can be taken over as it is, since both volumes have the same depth and GridZFor has
    // nothing to adjust.
    SetScaleX(other.GetScaleX());
    SetScaleY(other.GetScaleY());
    SetScaleZ(other.GetScaleZ());
    SetScaleI(other.GetScaleI());
    SetAttributes(other.GetAttributes());
    m_gridZ = other.m_gridZ;
}

void VectorVolume::CopyPlanesFrom(const VectorVolume& other)
{
    // The new planes and store are complete before the old ones are let go.
    PlaneList planes;
    planes.reserve(other.m_zPlanes.size());
    for (const auto& plane : other.m_zPlanes)
        planes.push_back(std::make_shared<VectorField>(*plane));
    // Copied while the old planes are still in place, so a failing allocation up to here leaves
    // this volume unchanged. After the swap the old planes live in the local list and are released
    // at the end of the function.
    auto attributes = std::make_shared<AttributesContainer>(other.GetAttributes());
    m_zPlanes.swap(planes);
    m_gridZ = other.m_gridZ;
    ShareAttributesForAllXYPlanes(std::move(attributes));
    ShareScalesOverAllXYPlanes();
}

// All comparisons are made against the first plane and finish before the sharing at the end, so
// refused planes keep their own scales and attributes. The order of the checks decides which
// message is reported when several things differ.
void VectorVolume::AdoptPlanes()
{
    if (m_zPlanes.empty())
        ThrowNoZPlane();
    for (const auto& plane : m_zPlanes)
        if (!plane)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("z-plane is NULL"));
    const VectorField& reference = *m_zPlanes.front();
    const QStringList referenceNames = SortedFieldNames(reference);
    for (std::size_t z = 1; z < m_zPlanes.size(); ++z)
    {
        const VectorField& plane = *m_zPlanes[z];
        if (!SameScale(plane.GetScaleX(), reference.GetScaleX()))
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("x axis has different scaling."));
        if (!SameScale(plane.GetScaleY(), reference.GetScaleY()))
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("y axis has different scaling."));
        // Only the factor has to agree in z; offset, unit and description may differ from plane to
        // plane. Planes with factor 0.1 and z offsets 0, 0.5 and 1 are accepted, and the sharing
        // below then gives all three the offset 0 of the first plane.
        if (!SameNumber(plane.GetScaleZ().getFactor(), reference.GetScaleZ().getFactor()))
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("z axis has different scaling factor."));
        if (!SameScale(plane.GetScaleI(), reference.GetScaleI()))
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("intensity has different scaling."));
        if (!SamePlaneSize(plane, reference))
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("z-planes have different sizes."));
        if (plane.GetGridX() != reference.GetGridX())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("z-planes have different x-grids."));
        if (plane.GetGridY() != reference.GetGridY())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("z-planes have different y-grids."));
        if (plane.GetChoicesCount() != reference.GetChoicesCount())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("z-planes have different choices counts."));
        if (plane.HasVz() != reference.HasVz())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("z-planes must have same HasVz-state."));
        if (SortedFieldNames(plane) != referenceNames)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("scalar field names are different."));
    }
    // The first plane's store wins: attributes that only a later plane carried are no longer
    // reachable through the volume.
    ShareAttributesForAllXYPlanes(m_zPlanes.front()->GetAttributesSPtr());
    ShareScalesOverAllXYPlanes();
}

void VectorVolume::SetGridZ(unsigned int gridZ)
{
    m_gridZ = GridZFor(m_zPlanes.size(), gridZ);
}

// The z spacing belongs to the volume and passes through GridZFor, whereas each plane stores its
// own x and y spacing and has to be updated separately.
void VectorVolume::SetGrid(unsigned int gridX, unsigned int gridY, unsigned int gridZ)
{
    SetGridZ(gridZ);
    for (const auto& plane : m_zPlanes)
        plane->SetGrid(gridX, gridY);
}

void VectorVolume::SetAttributes(const Attributes& attributes)
{
    // Passing the volume's own attributes back changes nothing, so the store is not overwritten
    // with itself.
    if (&attributes == &GetAttributes())
        return;
    // Writing through plane 0 reaches the other planes only because they hold the same store.
    plane0().SetAttributes(attributes);
}

void VectorVolume::ShareAttributesForAllXYPlanes(std::shared_ptr<Attributes> attributes)
{
    for (const auto& plane : m_zPlanes)
    {
        // The swap puts the plane's old store into this variable, so each plane needs a fresh copy
        // of the pointer. Passing one variable through the loop would give plane 1 the old store
        // of plane 0, plane 2 that of plane 1, and so on.
        std::shared_ptr<Attributes> shared = attributes;
        plane->SwapAttributes(shared);
    }
}

void VectorVolume::ShareScalesOverAllXYPlanes()
{
    if (m_zPlanes.empty())
        return;
    const VectorField& first = *m_zPlanes.front();
    // Starts at 1 because plane 0 supplies the scales. The planes receive the shared pointers, not
    // copies, so a later change of a scale is seen by all of them.
    for (std::size_t z = 1; z < m_zPlanes.size(); ++z)
        m_zPlanes[z]->SetSharedScales(first.GetScaleXShared(), first.GetScaleYShared(), first.GetScaleZShared(),
                                      first.GetScaleIShared());
}

// A single plane that does not own its memory makes the whole volume count as a view, which keeps
// assignment from exchanging any of its planes.
bool VectorVolume::HasOwnerShip() const
{
    for (const auto& plane : m_zPlanes)
        if (!plane->HasOwnerShip())
            return false;
    return true;
}

// Gives the pixel at the middle of a grid cell. With grid 16, index 2 lies at 2 * 16 + 8 = 40;
// with grid 1 the half is 0 and index and pixel are equal.
VectorVolume::Position VectorVolume::gridToPixel(unsigned int x, unsigned int y, unsigned int z) const
{
    const unsigned int gx = GetGridX();
    const unsigned int gy = GetGridY();
    const unsigned int gz = m_gridZ;
    return Position(x * gx + gx / 2, y * gy + gy / 2, z * gz + gz / 2);
}

// The inverse of gridToPixel. The half cell is an integer division here too, so that both agree
// for odd grids: with grid 5, index 2 gives pixel 2 * 5 + 2 = 12, and (12 - 2) / 5 gives 2 again.
// The coordinate becomes a double before the subtraction, so an unsigned pixel 0 with grid 16
// yields -0.5 instead of wrapping around. Results between grid points are not rounded.
template <typename T>
Math::Point3T<double> VectorVolume::pixelToGrid(T x, T y, T z) const
{
    const unsigned int gx = GetGridX();
    const unsigned int gy = GetGridY();
    const unsigned int gz = m_gridZ;
    return Math::Point3T<double>((static_cast<double>(x) - gx / 2) / gx, (static_cast<double>(y) - gy / 2) / gy,
                                 (static_cast<double>(z) - gz / 2) / gz);
}

// Applies only the axis scales and leaves the grid spacing out; grid indices are converted to
// pixels separately, by gridToPixel. Integer coordinates are scaled as doubles, so no fraction is
// lost.
template <typename T>
Math::Point3T<double> VectorVolume::GetScaled(const Math::Point3T<T>& p) const
{
    return Math::Point3T<double>(GetScaleX().getScaled(static_cast<double>(p.x)),
                                 GetScaleY().getScaled(static_cast<double>(p.y)),
                                 GetScaleZ().getScaled(static_cast<double>(p.z)));
}

template <typename T>
Math::Point3T<double> VectorVolume::GetUnscaled(const Math::Point3T<T>& p) const
{
    return Math::Point3T<double>(GetScaleX().getUnscaled(static_cast<double>(p.x)),
                                 GetScaleY().getUnscaled(static_cast<double>(p.y)),
                                 GetScaleZ().getUnscaled(static_cast<double>(p.z)));
}

// Runs over all planes before any is changed. If the plane operators were left to find a mismatch
// themselves, an error in plane 3 would come after planes 0 to 2 had been modified. The z grid is
// not compared: volumes with z spacings 8 and 16 can be added, and the left one's spacing stays.
void VectorVolume::CheckArithmeticWith(const VectorVolume& other) const
{
    if (GetDepth() != other.GetDepth())
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Arithmetic operations on vector volumes don't allow different grid depths."));
    for (std::size_t z = 0; z < m_zPlanes.size(); ++z)
        CheckFieldArithmetic(*m_zPlanes[z], *other.m_zPlanes[z]);
}

void VectorVolume::CheckArithmeticWith(const ImageVolumeVariant& image) const
{
    for (unsigned int z = 0; z < GetDepth(); ++z)
    {
        // The image may be deeper than the volume, and its surplus planes are ignored. For a
        // volume of 3 planes an image of 5 planes is accepted, while one of 2 planes is refused at
        // z = 2.
        if (z >= image.GetDepth())
            ThrowZPlaneDoesNotExist();
        const ImageVariant& plane = image.getPlane(z);
        // Checks only that the plane has one of the image pixel types.
        Private::visitElementType(
            plane.GetDataType(), []<typename>() {}, [] { ThrowUnsupportedImageType(); });
        if (plane.GetWidth() != m_zPlanes[z]->GetWidth() || plane.GetHeight() != m_zPlanes[z]->GetHeight())
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("The size of the image and this vector field aren't equal."));
    }
}

VectorVolume& VectorVolume::operator+=(const VectorVolume& other)
{
    CheckArithmeticWith(other);
    for (std::size_t z = 0; z < m_zPlanes.size(); ++z)
        *m_zPlanes[z] += *other.m_zPlanes[z];
    return *this;
}

VectorVolume& VectorVolume::operator-=(const VectorVolume& other)
{
    CheckArithmeticWith(other);
    for (std::size_t z = 0; z < m_zPlanes.size(); ++z)
        *m_zPlanes[z] -= *other.m_zPlanes[z];
    return *this;
}

// A plain number has no size or grid that could mismatch, so this operator and the two after it go
// straight to the planes without a check of their own.
VectorVolume& VectorVolume::operator+=(float value)
{
    for (const auto& plane : m_zPlanes)
        *plane += value;
    return *this;
}

VectorVolume& VectorVolume::operator*=(float factor)
{
    for (const auto& plane : m_zPlanes)
        *plane *= factor;
    return *this;
}

VectorVolume& VectorVolume::operator/=(float divisor)
{
    for (const auto& plane : m_zPlanes)
        *plane /= divisor;
    return *this;
}

// Plane z of the image acts on plane z of the volume. The check comes first for the same reason as
// in the volume arithmetic: no plane may be changed if a later one does not fit.
VectorVolume& VectorVolume::operator*=(const ImageVolumeVariant& image)
{
    CheckArithmeticWith(image);
    for (unsigned int z = 0; z < GetDepth(); ++z)
        *m_zPlanes[z] *= image.getPlane(z);
    return *this;
}

VectorVolume& VectorVolume::operator/=(const ImageVolumeVariant& image)
{
    CheckArithmeticWith(image);
    for (unsigned int z = 0; z < GetDepth(); ++z)
        *m_zPlanes[z] /= image.getPlane(z);
    return *this;
}

VectorVolume operator+(const VectorVolume& left, const VectorVolume& right)
{
    // Checked before the copy, so that mismatched operands do not cost a full duplicate of the
    // left volume. The compound operator repeats the check, which is cheap by comparison.
    left.CheckArithmeticWith(right);
    VectorVolume result(left);
    result += right;
    return result;
}

VectorVolume operator-(const VectorVolume& left, const VectorVolume& right)
{
    left.CheckArithmeticWith(right);
    VectorVolume result(left);
    result -= right;
    return result;
}

VectorVolume operator*(const VectorVolume& volume, double factor)
{
    VectorVolume result(volume);
    // The compound operator takes a float, so the double is narrowed explicitly, once for all
    // planes.
    result *= ToFloatOrInfinity(factor);
    return result;
}

VectorVolume operator/(const VectorVolume& volume, double divisor)
{
    VectorVolume result(volume);
    result /= ToFloatOrInfinity(divisor);
    return result;
}

VectorVolume operator*(const VectorVolume& volume, const ImageVolumeVariant& image)
{
    // The volume is copied only after the image is known to fit; the result takes scales,
    // attributes and grid from the volume and nothing but the factors from the image.
    volume.CheckArithmeticWith(image);
    VectorVolume result(volume);
    result *= image;
    return result;
}

VectorVolume operator/(const VectorVolume& volume, const ImageVolumeVariant& image)
{
    volume.CheckArithmeticWith(image);
    VectorVolume result(volume);
    result /= image;
    return result;
}

// The coordinate templates are defined in this source file, so other translation units can link
// only to the types instantiated here. A call with another type, such as short, compiles but
// leaves an unresolved symbol until a line is added to this list.
#define WEX_DEFINE_VECTOR_VOLUME_COORDINATES(T)                                                                        \
    template Math::Point3T<double> VectorVolume::pixelToGrid<T>(T, T, T) const;                                        \
    template Math::Point3T<double> VectorVolume::GetScaled<T>(const Math::Point3T<T>&) const;                          \
    template Math::Point3T<double> VectorVolume::GetUnscaled<T>(const Math::Point3T<T>&) const;
WEX_DEFINE_VECTOR_VOLUME_COORDINATES(double)
WEX_DEFINE_VECTOR_VOLUME_COORDINATES(float)
WEX_DEFINE_VECTOR_VOLUME_COORDINATES(int)
WEX_DEFINE_VECTOR_VOLUME_COORDINATES(unsigned int)
#undef WEX_DEFINE_VECTOR_VOLUME_COORDINATES
} // namespace DataObjects
