/*
 * Manages a stack of equally sized images as one volume whose planes share one attribute store and
 * one set of X, Y, Z and intensity scales. Constructors create planes, take over or share given
 * ones, or deep-copy another volume, and set up that sharing again whenever there can be several
 * planes. Assignment depends on who owns the pixels: an owning volume may exchange its planes,
 * while one that views outside memory only receives values of matching size. Volumes of run-time
 * pixel type are resolved in two steps, first the source and then the target. A moved-from volume
 * has no planes, and plane0 throws for it.
 */
#include "Core/DataObjects/ImageVolume.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Utils/LinearScale.h"

#include <QStringList>

#include <cmath>

namespace DataObjects
{
namespace
{
void ThrowNoZPlane()
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("ImageVolume must have at least one z-plane"));
}

void ThrowNullPlane()
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Given plane data pointer is null!"));
}

//! Equal as numbers, NaN counting as equal to NaN: a scale read with a NaN factor or offset
//! still agrees with itself and with its copies.
bool SameNumber(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Compares exactly, without tolerance: factors 0.1 and 0.1000001 differ, and so do equal numbers
// with different units or descriptions.
bool SameScale(const Hn::LinearScale& a, const Hn::LinearScale& b)
{
    return SameNumber(a.getFactor(), b.getFactor()) && SameNumber(a.getOffset(), b.getOffset()) &&
           a.getUnit() == b.getUnit() && a.getDescription() == b.getDescription();
}

// Sorting makes the comparison independent of the order in which fields were added: B, A and A, B
// agree. Case counts, so a and A are different fields.
QStringList SortedFieldNames(const ImageVariant& plane)
{
    QStringList names = plane.GetScalarFields().GetNames();
    names.sort(Qt::CaseSensitive);
    return names;
}

//! Planes that may form one volume: equal in size, in their X, Y and intensity scales, in
//! the factor of their Z scale and in the names of their scalar fields; the first
//! disagreement in this order wins.
template <typename T>
void ThrowExceptionIfNotConsistent(const std::vector<typename Image<T>::SPtr>& planes)
{
    // An empty list passes; the constructors have already refused it with their own message.
    if (planes.empty())
        return;
    if (!planes.front())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("z-plane is NULL"));
    const Image<T>& reference = *planes.front();
    const QStringList referenceNames = SortedFieldNames(reference);
    // The first plane is also compared with itself, which succeeds even for NaN scales thanks to
    // SameNumber.
    for (const auto& plane : planes)
    {
        if (!plane)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("z-plane is NULL"));
        // The code tests each plane completely before the next, in the order X, Y, Z factor,
        // intensity, size, field names. A plane that differs in both X scale and size is therefore
        // reported for its x axis.
        if (!SameScale(plane->GetScaleX(), reference.GetScaleX()))
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("x axis has different scaling."));
        if (!SameScale(plane->GetScaleY(), reference.GetScaleY()))
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("y axis has different scaling."));
        // Only the factor has to match, so planes with Z offsets 0, 5 and 10 and a common factor
        // are accepted. ShareScalesOverAllXYPlanes later gives them all the Z scale of plane 0,
        // offset included.
        if (!SameNumber(plane->GetScaleZ().getFactor(), reference.GetScaleZ().getFactor()))
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("z axis has different scaling."));
        if (!SameScale(plane->GetScaleI(), reference.GetScaleI()))
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("intensity has different scaling."));
        if (plane->GetWidth() != reference.GetWidth() || plane->GetHeight() != reference.GetHeight())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("z-planes have different sizes."));
        if (SortedFieldNames(*plane) != referenceNames)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("scalar field names are different."));
    }
}
} // namespace

void ThrowZPlaneDoesNotExist()
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("z-plane does not exist"));
}

ImageVolumeVariant::~ImageVolumeVariant() = default;

// Collects the mask pointers of the planes in z order and copies no mask here. The cast removes
// const because MaskVolume is built from pointers to non-const masks, so constness of this volume
// does not carry over to the result.
MaskVolume ImageVolumeVariant::GetMaskVolume() const
{
    std::vector<std::shared_ptr<Mask>> masks;
    masks.reserve(GetDepth());
    for (unsigned int z = 0; z < GetDepth(); ++z)
        masks.push_back(std::const_pointer_cast<Mask>(getPlane(z).GetMaskSPtr()));
    return MaskVolume(masks);
}

MaskVolume ImageVolumeVariant::GetMaskVolume()
{
    std::vector<std::shared_ptr<Mask>> masks;
    masks.reserve(GetDepth());
    for (unsigned int z = 0; z < GetDepth(); ++z)
        masks.push_back(getPlane(z).GetMaskSPtr());
    return MaskVolume(masks);
}

// Each image starts with attributes and scales of its own; the two calls at the end replace these
// by one new attribute store and by the scales of plane 0.
template <typename T>
ImageVolume<T>::ImageVolume(const Size& size, T value, bool valid)
{
    if (size.depth == 0)
        ThrowNoZPlane();
    m_zPlanes.reserve(size.depth);
    for (unsigned int z = 0; z < size.depth; ++z)
        m_zPlanes.push_back(std::make_shared<Image<T>>(size.width, size.height, value, valid));
    ShareAttributesForAllXYPlanes(std::make_shared<AttributesContainer>());
    ShareScalesOverAllXYPlanes();
}

template <typename T>
ImageVolume<T>::ImageVolume(const Size& size, bool valid)
{
    if (size.depth == 0)
        ThrowNoZPlane();
    m_zPlanes.reserve(size.depth);
    for (unsigned int z = 0; z < size.depth; ++z)
        m_zPlanes.push_back(std::make_shared<Image<T>>(size.width, size.height, valid));
    ShareAttributesForAllXYPlanes(std::make_shared<AttributesContainer>());
    ShareScalesOverAllXYPlanes();
}

template <typename T>
ImageVolume<T>::ImageVolume(unsigned int width, unsigned int height, unsigned int depth, bool valid)
    : ImageVolume(Size(width, height, depth), valid)
{
}

// Keeps the caller's images themselves, not copies. AdoptPlanes therefore also changes what the
// caller sees: planes after the first lose their own attributes and scales to those of plane 0.
template <typename T>
ImageVolume<T>::ImageVolume(const PlaneList& planes) : m_zPlanes(planes)
{
    if (m_zPlanes.empty())
        ThrowNoZPlane();
    // Null planes are refused before AdoptPlanes, which dereferences the first one.
    for (const auto& plane : m_zPlanes)
        if (!plane)
            ThrowNullPlane();
    AdoptPlanes();
}

// The images are moved out of the list before AdoptPlanes compares them, so the caller does not
// get them back when the set is refused as inconsistent.
template <typename T>
ImageVolume<T>::ImageVolume(std::vector<Image<T>>&& planes)
{
    if (planes.empty())
        ThrowNoZPlane();
    m_zPlanes.reserve(planes.size());
    for (Image<T>& plane : planes)
        m_zPlanes.push_back(std::make_shared<Image<T>>(std::move(plane)));
    AdoptPlanes();
}

template <typename T>
ImageVolume<T>::ImageVolume(std::vector<std::unique_ptr<Image<T>>>&& planes)
{
    if (planes.empty())
        ThrowNoZPlane();
    m_zPlanes.reserve(planes.size());
    for (auto& plane : planes)
    {
        if (!plane)
            ThrowNullPlane();
        // Ownership passes plane by plane without copying an image. With a null entry at index 2,
        // planes 0 and 1 have already left the caller's list when the exception is thrown.
        m_zPlanes.push_back(std::move(plane));
    }
    AdoptPlanes();
}

// A single plane has nothing to agree or share with, so AdoptPlanes is not needed. The image stays
// shared with any other holder of the pointer.
template <typename T>
ImageVolume<T>::ImageVolume(std::shared_ptr<Image<T>> plane)
{
    if (!plane)
        ThrowNoZPlane();
    m_zPlanes.push_back(std::move(plane));
}

template <typename T>
ImageVolume<T>::ImageVolume(Image<T>&& plane)
{
    m_zPlanes.push_back(std::make_shared<Image<T>>(std::move(plane)));
}

// Copies every plane, then replaces the attributes of the copies by one new store filled from the
// source's plane 0, so that later changes to either volume's attributes do not reach the other.
template <typename T>
ImageVolume<T>::ImageVolume(const ImageVolume& other) : ImageVolumeVariant(other)
{
    // Also the test for an empty source: plane0 throws before anything is copied.
    const Image<T>& first = other.plane0();
    m_zPlanes.reserve(other.m_zPlanes.size());
    for (const auto& plane : other.m_zPlanes)
        m_zPlanes.push_back(std::make_shared<Image<T>>(*plane));
    ShareCopiedAttributesAndScales(first.GetAttributes());
}

// Takes over the plane pointers without touching pixels and leaves the other volume with zero
// planes. Until it receives new planes, its plane0 and checkedPlaneIndex throw and IsValidPosition
// returns false.
template <typename T>
ImageVolume<T>::ImageVolume(ImageVolume&& other) noexcept
    : ImageVolumeVariant(other), m_zPlanes(std::exchange(other.m_zPlanes, PlaneList()))
{
}

// Same course as the copy constructor, but each plane is built through the converting constructor
// of Image. The constraint leaves equal pixel types to the copy constructor.
template <typename T>
template <typename U>
requires(!std::is_same_v<U, T>) ImageVolume<T>::ImageVolume(const ImageVolume<U>& source)
{
    const Image<U>& first = source.plane0();
    m_zPlanes.reserve(source.m_zPlanes.size());
    for (const auto& plane : source.m_zPlanes)
        m_zPlanes.push_back(std::make_shared<Image<T>>(*plane, true, true));
    ShareCopiedAttributesAndScales(first.GetAttributes());
}

template <typename T>
ImageVolume<T>::~ImageVolume()
{
    // Releases the planes from last to first, an order that the destructor of std::vector does not
    // promise. An image survives if someone else still holds a pointer to it.
    while (!m_zPlanes.empty())
        m_zPlanes.pop_back();
}

// Equal sizes are copied into the existing images; otherwise the planes are replaced, which only
// an owning volume allows. Both volumes need at least one plane, since plane0 is called on each.
template <typename T>
ImageVolume<T>& ImageVolume<T>::operator=(const ImageVolume& other)
{
    if (&other == this)
        return *this;
    const Image<T>& source0 = other.plane0();
    const Image<T>& target0 = plane0();
    const bool sameSize = source0.GetWidth() == target0.GetWidth() && source0.GetHeight() == target0.GetHeight() &&
                          other.m_zPlanes.size() == m_zPlanes.size();
    // The images and their pixel memory stay in place, so this branch also serves volumes that
    // view outside memory, and other holders of the planes see the new values.
    if (sameSize)
    {
        for (std::size_t z = 0; z < m_zPlanes.size(); ++z)
        {
            Image<T>& target = *m_zPlanes[z];
            const Image<T>& source = *other.m_zPlanes[z];
            target.GetImageData().DeepCopyFrom(source.GetImageData());
            target.GetMask() = source.GetMask();
            target.GetScalarFields().DeepCopyFrom(source.GetScalarFields());
        }
        // The shared values come from the source's last plane, which shares them with all
        // its planes. A store shared by both volumes is left as it is.
        const Image<T>& last = *other.m_zPlanes.back();
        // Writing to the first plane is enough because all planes share these scales and this
        // attribute store.
        Image<T>& first = *m_zPlanes.front();
        first.SetScaleX(last.GetScaleX());
        first.SetScaleY(last.GetScaleY());
        first.SetScaleZ(last.GetScaleZ());
        first.SetScaleI(last.GetScaleI());
        first.SetAttributes(last.GetAttributes());
        return *this;
    }
    // New planes would cut the link to the viewed memory, so a different size is refused here,
    // before anything has changed.
    if (!HasOwnerShip())
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Assigment of non owning image volume with different size not possible"));
    // The copies are completed in a separate list first; if one of them throws, this volume still
    // has its old planes.
    PlaneList planes;
    planes.reserve(other.m_zPlanes.size());
    for (const auto& plane : other.m_zPlanes)
        planes.push_back(std::make_shared<Image<T>>(*plane));
    while (!m_zPlanes.empty())
        m_zPlanes.pop_back();
    m_zPlanes = std::move(planes);
    ShareCopiedAttributesAndScales(source0.GetAttributes());
    return *this;
}

// An owning target drops its planes and takes those of the other volume, which ends up empty. A
// non-owning target keeps its memory and copies the values in, and the other volume then keeps its
// planes.
template <typename T>
ImageVolume<T>& ImageVolume<T>::operator=(ImageVolume&& other)
{
    if (&other == this)
        return *this;
    if (!HasOwnerShip())
    {
        // Width, height and depth must all match, because the viewed memory cannot be resized.
        if (m_zPlanes.size() != other.m_zPlanes.size())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Depth of image volumes has to be identical!"));
        // Every plane is checked before the first is written, so a failure changes nothing.
        for (std::size_t z = 0; z < m_zPlanes.size(); ++z)
            if (m_zPlanes[z]->GetSize().width != other.m_zPlanes[z]->GetSize().width ||
                m_zPlanes[z]->GetSize().height != other.m_zPlanes[z]->GetSize().height)
                RTE_THROW(RTE::VerificationFailed, QStringLiteral("Source and destination have different sizes."));
        for (std::size_t z = 0; z < m_zPlanes.size(); ++z)
            m_zPlanes[z]->DeepCopyFrom(*other.m_zPlanes[z]);
        return *this;
    }
    while (!m_zPlanes.empty())
        m_zPlanes.pop_back();
    m_zPlanes = std::exchange(other.m_zPlanes, PlaneList());
    return *this;
}

template <typename T>
ImageVolume<T>& ImageVolume<T>::operator=(T value)
{
    for (const auto& plane : m_zPlanes)
        *plane = value;
    return *this;
}

// One plane on outside memory makes the whole volume non-owning. A volume without planes counts as
// owning, so move assignment can refill a moved-from one.
template <typename T>
bool ImageVolume<T>::HasOwnerShip() const
{
    for (const auto& plane : m_zPlanes)
        if (!plane->GetImageData().HasOwnerShip())
            return false;
    return true;
}

template <typename T>
std::unique_ptr<ImageVolumeVariant> ImageVolume<T>::CreateCopy() const
{
    return std::make_unique<ImageVolume>(*this);
}

template <typename T>
void ImageVolume<T>::Assign(const ImageVolumeVariant& source)
{
    // The qualification is needed: inside the class a plain Assign would find this one-argument
    // member and hide the free function.
    DataObjects::Assign(source, *this);
}

// Plane 0 stands for all planes because they have equal sizes. In a volume of 4 x 3 x 2, position
// (3, 2, 1) is the last valid one and (4, 0, 0) is outside. An empty volume gives false instead of
// throwing.
template <typename T>
bool ImageVolume<T>::IsValidPosition(unsigned int x, unsigned int y, unsigned int z) const
{
    if (m_zPlanes.empty())
        return false;
    const Image<T>& first = *m_zPlanes.front();
    return x < first.GetWidth() && y < first.GetHeight() && z < m_zPlanes.size();
}

// The compound operators hand the value to each plane, so the pixel arithmetic is that of Image.
// They change this volume in place.
template <typename T>
ImageVolume<T>& ImageVolume<T>::operator+=(double value)
{
    for (const auto& plane : m_zPlanes)
        *plane += value;
    return *this;
}

template <typename T>
ImageVolume<T>& ImageVolume<T>::operator-=(double value)
{
    for (const auto& plane : m_zPlanes)
        *plane -= value;
    return *this;
}

template <typename T>
ImageVolume<T>& ImageVolume<T>::operator*=(double value)
{
    for (const auto& plane : m_zPlanes)
        *plane *= value;
    return *this;
}

template <typename T>
ImageVolume<T>& ImageVolume<T>::operator/=(double value)
{
    for (const auto& plane : m_zPlanes)
        *plane /= value;
    return *this;
}

// The binary operators work on a deep copy, so this volume keeps its pixels and the result shares
// no attribute store with it.
template <typename T>
ImageVolume<T> ImageVolume<T>::operator+(double value) const
{
    ImageVolume result(*this);
    result += value;
    return result;
}

template <typename T>
ImageVolume<T> ImageVolume<T>::operator-(double value) const
{
    ImageVolume result(*this);
    result -= value;
    return result;
}

template <typename T>
ImageVolume<T> ImageVolume<T>::operator*(double value) const
{
    ImageVolume result(*this);
    result *= value;
    return result;
}

template <typename T>
ImageVolume<T> ImageVolume<T>::operator/(double value) const
{
    ImageVolume result(*this);
    result /= value;
    return result;
}

// The four pointers are taken before the loop, and plane 0 simply gets its own back. Afterwards a
// scale changed through one plane is changed for all of them.
template <typename T>
void ImageVolume<T>::ShareScalesOverAllXYPlanes()
{
    const Image<T>& first = plane0();
    const auto x = first.GetScaleXShared();
    const auto y = first.GetScaleYShared();
    const auto z = first.GetScaleZShared();
    const auto i = first.GetScaleIShared();
    for (const auto& plane : m_zPlanes)
        plane->SetSharedScales(x, y, z, i);
}

template <typename T>
void ImageVolume<T>::ShareAttributesForAllXYPlanes(std::shared_ptr<Attributes> attributes)
{
    for (const auto& plane : m_zPlanes)
    {
        // SwapAttributes hands the plane's old store back through its argument, so each plane
        // needs a fresh pointer. Without it plane 1 would receive the old store of plane 0 instead
        // of the common one.
        std::shared_ptr<Attributes> store = attributes;
        plane->SwapAttributes(store);
    }
}

template <typename T>
Image<T>& ImageVolume<T>::plane0()
{
    if (m_zPlanes.empty())
        ThrowZPlaneDoesNotExist();
    return *m_zPlanes.front();
}

template <typename T>
const Image<T>& ImageVolume<T>::plane0() const
{
    if (m_zPlanes.empty())
        ThrowZPlaneDoesNotExist();
    return *m_zPlanes.front();
}

// Rejects z equal to the depth: with 3 planes, 0 to 2 pass and 3 throws. In an empty volume every
// index throws.
template <typename T>
std::size_t ImageVolume<T>::checkedPlaneIndex(unsigned int z) const
{
    if (z >= m_zPlanes.size())
        ThrowZPlaneDoesNotExist();
    return z;
}

// Wraps a copy of the given attributes in a new store, which keeps a copied volume independent of
// its source.
template <typename T>
void ImageVolume<T>::ShareCopiedAttributesAndScales(const Attributes& attributes)
{
    ShareAttributesForAllXYPlanes(std::make_shared<AttributesContainer>(attributes));
    ShareScalesOverAllXYPlanes();
}

// Call only with at least one plane. The consistency check has to come first, since sharing
// overwrites the very scales it compares.
template <typename T>
void ImageVolume<T>::AdoptPlanes()
{
    ThrowExceptionIfNotConsistent<T>(m_zPlanes);
    // Plane 0 keeps its store and the others join it; the attributes they had before are not
    // merged in.
    ShareAttributesForAllXYPlanes(m_zPlanes.front()->GetAttributesSPtr());
    ShareScalesOverAllXYPlanes();
}

// Resolves the pixel type of the source; AssignT then does the same for the target, so each pair
// of types reaches its own code.
void Assign(const ImageVolumeVariant& source, ImageVolumeVariant& target)
{
    visitImageVolume([&target](const auto& typedSource) { AssignT(typedSource, target); }, source);
}

template <typename U>
void AssignT(const ImageVolume<U>& source, ImageVolumeVariant& target)
{
    visitImageVolume(
        [&source]<typename T>(ImageVolume<T>& typedTarget) {
            // Only the branch that fits the pair is compiled. Equal types use copy assignment,
            // which also covers a volume assigned to itself.
            if constexpr (std::is_same_v<T, U>)
                typedTarget = source;
            else
                AssignTU(typedTarget, source);
        },
        target);
}

// Converts into a temporary volume first and then moves it in. An owning target takes over the
// converted planes, whatever its former size; a non-owning one must match in size and gets the
// values copied.
template <typename T, typename U>
void AssignTU(ImageVolume<T>& target, const ImageVolume<U>& source)
{
    ImageVolume<T> converted(source);
    target = std::move(converted);
}

// The type_identity wrapper keeps V from being deduced from the argument, so a typed volume can be
// passed where V is its variant base.
template <typename T, typename V>
ImageVolume<T> CreateImageVolumeCopyOfType(const std::type_identity_t<V>& source)
{
    // The copy constructor for a source of pixel type T, the converting one otherwise.
    return visitImageVolume([](const auto& typed) { return ImageVolume<T>(typed); }, source);
}

// The converting constructor is a template inside a template, which instantiating the class does
// not cover, so it is listed separately for each pair of types.
#define WEX_INSTANTIATE_IMAGE_VOLUME_PAIR(T, U)                                                                        \
    template ImageVolume<T>::ImageVolume(const ImageVolume<U>&);                                                       \
    template void AssignTU<T, U>(ImageVolume<T>&, const ImageVolume<U>&);
// Other source files can link only against the pixel types listed below, because the definitions
// are in this file.
#define WEX_INSTANTIATE_IMAGE_VOLUME(T)                                                                                \
    template class ImageVolume<T>;                                                                                     \
    template ImageVolume<T> CreateImageVolumeCopyOfType<T, ImageVolumeVariant>(const ImageVolumeVariant&);             \
    template void AssignT<T>(const ImageVolume<T>&, ImageVolumeVariant&);
WEX_INSTANTIATE_IMAGE_VOLUME(unsigned char)
WEX_INSTANTIATE_IMAGE_VOLUME(unsigned short)
WEX_INSTANTIATE_IMAGE_VOLUME(unsigned int)
WEX_INSTANTIATE_IMAGE_VOLUME(int)
WEX_INSTANTIATE_IMAGE_VOLUME(float)
WEX_INSTANTIATE_IMAGE_VOLUME(double)
WEX_FOR_EACH_PIXEL_TYPE_PAIR(WEX_INSTANTIATE_IMAGE_VOLUME_PAIR)
#undef WEX_INSTANTIATE_IMAGE_VOLUME
#undef WEX_INSTANTIATE_IMAGE_VOLUME_PAIR
} // namespace DataObjects
