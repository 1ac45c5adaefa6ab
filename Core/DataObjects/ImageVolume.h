#pragma once

// The image volume: a z-stack of images of one pixel type. Every z-plane is an Image<T>
// held through a shared pointer; all planes have one width and height and share one set
// of X, Y, Z and intensity scale objects and one attribute store, so calibration and
// metadata belong to the volume as a whole. The volume keeps nothing beside its planes:
// width, height, scales and attributes are read through plane 0.
//
// A volume owns its memory when every plane's pixel storage does. Copies are always deep
// and owning; assignment into a volume that views foreign memory writes through into
// that memory and so needs a source of the same structure.
//
// ImageVolumeVariant is the untyped interface; visitImageVolume turns it back into
// ImageVolume<T>.

#include "Core/Buffer/DataType.h"
#include "Core/Common/Point.h"
#include "Core/Common/Size.h"
#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/MaskVolume.h"
#include "Core/DataObjects/Precondition.h"

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace Hn
{
class LinearScale;
}

namespace DataObjects
{
class Attributes;

class WEXBASE_EXPORT ImageVolumeVariant
{
public:
    using UPtr = std::unique_ptr<ImageVolumeVariant>;
    using SPtr = std::shared_ptr<ImageVolumeVariant>;

    virtual ~ImageVolumeVariant();

    // The volume-wide values, read and written through z-plane 0. A volume without
    // z-planes (left behind by a move) throws RTE::VerificationFailed "z-plane does not
    // exist" from each of them.
    virtual const Hn::LinearScale& GetScaleX() const = 0;
    virtual Hn::LinearScale& GetScaleX() = 0;
    //! Writes the values into the scale object that every z-plane shares.
    virtual void SetScaleX(const Hn::LinearScale& scale) = 0;
    virtual const Hn::LinearScale& GetScaleY() const = 0;
    virtual Hn::LinearScale& GetScaleY() = 0;
    virtual void SetScaleY(const Hn::LinearScale& scale) = 0;
    virtual const Hn::LinearScale& GetScaleZ() const = 0;
    virtual Hn::LinearScale& GetScaleZ() = 0;
    virtual void SetScaleZ(const Hn::LinearScale& scale) = 0;
    virtual const Hn::LinearScale& GetScaleI() const = 0;
    virtual Hn::LinearScale& GetScaleI() = 0;
    virtual void SetScaleI(const Hn::LinearScale& scale) = 0;
    virtual Attributes& GetAttributes() = 0;
    virtual const Attributes& GetAttributes() const = 0;
    //! Replaces every attribute of the shared store by those given (the store itself
    //! included: it then keeps its attributes).
    virtual void SetAttributes(const Attributes& attributes) = 0;
    //! (width, height, number of z-planes).
    virtual Math::Size3T<unsigned int> GetSize() const = 0;
    virtual unsigned int GetWidth() const = 0;
    virtual unsigned int GetHeight() const = 0;
    //! The number of z-planes; 0 only for a volume left behind by a move.
    virtual unsigned int GetDepth() const = 0;

    //! Plane z; RTE::VerificationFailed "z-plane does not exist" unless z < depth.
    virtual ImageVariant& getPlane(unsigned int z) = 0;
    virtual const ImageVariant& getPlane(unsigned int z) const = 0;
    virtual std::shared_ptr<ImageVariant> getPlaneSPtr(unsigned int z) const = 0;

    //! A deep, owning copy of the same pixel type.
    virtual std::unique_ptr<ImageVolumeVariant> CreateCopy() const = 0;
    virtual BufferApi::E_DataType GetDataType() const = 0;
    //! Takes the content of a volume of any pixel type, converting the pixels (as
    //! DataObjects::Assign with this volume as the target).
    virtual void Assign(const ImageVolumeVariant& source) = 0;

    //! The masks of the planes as a mask volume that shares them (no copy); masks not yet
    //! created are created. RTE::VerificationFailed "At least 1 plane required" for a
    //! volume without z-planes.
    MaskVolume GetMaskVolume() const;
    MaskVolume GetMaskVolume();

protected:
    ImageVolumeVariant() = default;
    ImageVolumeVariant(const ImageVolumeVariant&) = default;
    ImageVolumeVariant& operator=(const ImageVolumeVariant&) = default;
};

template <typename T>
class WEXBASE_EXPORT ImageVolume : public ImageVolumeVariant
{
public:
    using UPtr = std::unique_ptr<ImageVolume>;
    using SPtr = std::shared_ptr<ImageVolume>;
    using value_type = T;
    using PlaneList = std::vector<typename Image<T>::SPtr>;
    using iterator = typename PlaneList::iterator;
    using const_iterator = typename PlaneList::const_iterator;
    using Size = Math::Size3T<unsigned int>;
    using Position = Math::Point3T<unsigned int>;

    // Volumes of new planes. With `valid` every mask element starts valid, otherwise the
    // masks are not initialised; without a value neither are the pixels. RTE::
    // VerificationFailed "ImageVolume must have at least one z-plane" for depth 0.
    ImageVolume(const Size& size, T value, bool valid);
    ImageVolume(const Size& size, bool valid);
    ImageVolume(unsigned int width, unsigned int height, unsigned int depth, bool valid);

    // Volumes of existing images, which must agree in size, in their X, Y and intensity
    // scales, in the factor of their Z scale and in the names of their scalar fields;
    // afterwards every plane holds plane 0's scale objects and attribute store. An empty
    // list throws "ImageVolume must have at least one z-plane", a null entry "Given plane
    // data pointer is null!", a disagreement the message of the check (RTE::
    // VerificationFailed each).
    //! The listed images themselves, shared with the caller (unchanged on failure).
    explicit ImageVolume(const PlaneList& planes);
    //! New images moved out of the listed ones (the list keeps its length).
    explicit ImageVolume(std::vector<Image<T>>&& planes);
    //! The listed images taken over; the entries are left empty.
    explicit ImageVolume(std::vector<std::unique_ptr<Image<T>>>&& planes);
    //! The one image, shared, with its own scales and attributes; "ImageVolume must have at
    //! least one z-plane" for a null pointer.
    explicit ImageVolume(std::shared_ptr<Image<T>> plane);
    //! One new image moved out of the argument.
    explicit ImageVolume(Image<T>&& plane);

    //! A deep, owning copy that shares nothing with the source.
    ImageVolume(const ImageVolume& other);
    //! Takes the source's planes over; the source is left without z-planes.
    ImageVolume(ImageVolume&& other) noexcept;
    //! A deep, owning copy of a volume of another pixel type, every pixel converted.
    template <typename U>
    requires(!std::is_same_v<U, T>) explicit ImageVolume(const ImageVolume<U>& source);
    ~ImageVolume() override;

    //! Equal sizes: the values are written into this volume's planes (which stay the same
    //! objects). Other sizes: an owning volume gets deep copies of the source's planes; a
    //! volume with a non-owning plane throws RTE::VerificationFailed "Assigment of non
    //! owning image volume with different size not possible" and is unchanged.
    ImageVolume& operator=(const ImageVolume& other);
    //! An owning volume takes the source's planes over and leaves it without z-planes. A
    //! non-owning volume of the same depth gets the values copied into its planes and the
    //! source stays as it was; another depth throws RTE::VerificationFailed "Depth of image
    //! volumes has to be identical!", another plane size "Source and destination have
    //! different sizes.", before anything changes.
    ImageVolume& operator=(ImageVolume&& other);
    ImageVolume& DeepCopyFrom(const ImageVolume& other) { return *this = other; }
    ImageVolume& MoveFrom(ImageVolume&& other) { return *this = std::move(other); }
    //! Sets every pixel of every plane; masks stay as they are.
    ImageVolume& operator=(T value);

    //! True when every plane's pixel storage owns its memory (and for no planes at all).
    bool HasOwnerShip() const;
    std::size_t size() const { return m_zPlanes.size(); }
    bool empty() const { return m_zPlanes.empty(); }
    iterator begin() { return m_zPlanes.begin(); }
    iterator end() { return m_zPlanes.end(); }
    const_iterator begin() const { return m_zPlanes.begin(); }
    const_iterator end() const { return m_zPlanes.end(); }

    // ImageVolumeVariant
    const Hn::LinearScale& GetScaleX() const override { return plane0().GetScaleX(); }
    Hn::LinearScale& GetScaleX() override { return plane0().GetScaleX(); }
    void SetScaleX(const Hn::LinearScale& scale) override { plane0().SetScaleX(scale); }
    const Hn::LinearScale& GetScaleY() const override { return plane0().GetScaleY(); }
    Hn::LinearScale& GetScaleY() override { return plane0().GetScaleY(); }
    void SetScaleY(const Hn::LinearScale& scale) override { plane0().SetScaleY(scale); }
    const Hn::LinearScale& GetScaleZ() const override { return plane0().GetScaleZ(); }
    Hn::LinearScale& GetScaleZ() override { return plane0().GetScaleZ(); }
    void SetScaleZ(const Hn::LinearScale& scale) override { plane0().SetScaleZ(scale); }
    const Hn::LinearScale& GetScaleI() const override { return plane0().GetScaleI(); }
    Hn::LinearScale& GetScaleI() override { return plane0().GetScaleI(); }
    void SetScaleI(const Hn::LinearScale& scale) override { plane0().SetScaleI(scale); }
    Attributes& GetAttributes() override { return plane0().GetAttributes(); }
    const Attributes& GetAttributes() const override { return plane0().GetAttributes(); }
    void SetAttributes(const Attributes& attributes) override { plane0().SetAttributes(attributes); }
    Size GetSize() const override { return Size(GetWidth(), GetHeight(), GetDepth()); }
    unsigned int GetWidth() const override { return plane0().GetWidth(); }
    unsigned int GetHeight() const override { return plane0().GetHeight(); }
    unsigned int GetDepth() const override { return static_cast<unsigned int>(m_zPlanes.size()); }
    Image<T>& getPlane(unsigned int z) override { return *m_zPlanes[checkedPlaneIndex(z)]; }
    const Image<T>& getPlane(unsigned int z) const override { return *m_zPlanes[checkedPlaneIndex(z)]; }
    std::shared_ptr<ImageVariant> getPlaneSPtr(unsigned int z) const override
    {
        return m_zPlanes[checkedPlaneIndex(z)];
    }
    std::unique_ptr<ImageVolumeVariant> CreateCopy() const override;
    BufferApi::E_DataType GetDataType() const override { return BufferApi::GetDataType<T>(); }
    void Assign(const ImageVolumeVariant& source) override;

    //! Plane z as its typed shared pointer; "z-plane does not exist" unless z < depth.
    typename Image<T>::SPtr getPlaneSPtrT(unsigned int z) const { return m_zPlanes[checkedPlaneIndex(z)]; }
    //! Entry i of the plane list; i < depth ends the process otherwise.
    typename Image<T>::SPtr& operator[](std::size_t i)
    {
        WEX_EXPECTS("operator[]", i < m_zPlanes.size(), "i < m_zPlanes.size()");
        return m_zPlanes[i];
    }
    const typename Image<T>::SPtr& operator[](std::size_t i) const
    {
        WEX_EXPECTS("operator[]", i < m_zPlanes.size(), "i < m_zPlanes.size()");
        return m_zPlanes[i];
    }

    // Voxels and their mask entries, unconverted. A z outside the volume ends the process,
    // as an x or y outside the plane does.
    void SetVoxel(const Position& p, T value) { SetVoxel(p.x, p.y, p.z, value); }
    void SetVoxel(unsigned int x, unsigned int y, unsigned int z, T value)
    {
        WEX_EXPECTS("SetVoxel", z < m_zPlanes.size(), "z < m_zPlanes.size()");
        m_zPlanes[z]->SetPixel(x, y, value);
    }
    T GetVoxel(const Position& p) const { return GetVoxel(p.x, p.y, p.z); }
    T GetVoxel(unsigned int x, unsigned int y, unsigned int z) const
    {
        WEX_EXPECTS("GetVoxel", z < m_zPlanes.size(), "z < m_zPlanes.size()");
        return std::as_const(*m_zPlanes[z]).GetPixel(x, y);
    }
    bool IsMaskValid(const Position& p) const { return IsMaskValid(p.x, p.y, p.z); }
    bool IsMaskValid(unsigned int x, unsigned int y, unsigned int z) const
    {
        WEX_EXPECTS("IsMaskValid", z < m_zPlanes.size(), "z < m_zPlanes.size()");
        return std::as_const(*m_zPlanes[z]).IsMaskValid(x, y);
    }
    void SetMaskValid(const Position& p, bool valid) { SetMaskValid(p.x, p.y, p.z, valid); }
    void SetMaskValid(unsigned int x, unsigned int y, unsigned int z, bool valid)
    {
        WEX_EXPECTS("SetMaskValid", z < m_zPlanes.size(), "z < m_zPlanes.size()");
        m_zPlanes[z]->SetMaskValid(x, y, valid);
    }
    //! Whether x < width, y < height and z < depth; false for a volume without z-planes.
    bool IsValidPosition(const Position& p) const { return IsValidPosition(p.x, p.y, p.z); }
    bool IsValidPosition(unsigned int x, unsigned int y, unsigned int z) const;

    // Arithmetic on the pixels of every plane by the rules of T (see Image); masks,
    // scales, attributes and scalar fields stay as they are. The value-returning forms
    // give an owning copy and leave this volume unchanged.
    ImageVolume& operator+=(double value);
    ImageVolume& operator-=(double value);
    ImageVolume& operator*=(double value);
    ImageVolume& operator/=(double value);
    ImageVolume operator+(double value) const;
    ImageVolume operator-(double value) const;
    ImageVolume operator*(double value) const;
    ImageVolume operator/(double value) const;

    //! Makes every plane hold plane 0's four scale objects.
    void ShareScalesOverAllXYPlanes();
    //! Makes every plane hold the given attribute store.
    void ShareAttributesForAllXYPlanes(std::shared_ptr<Attributes> attributes);

private:
    template <typename U>
    friend class ImageVolume;

    //! Plane 0; "z-plane does not exist" for a volume without z-planes.
    Image<T>& plane0();
    const Image<T>& plane0() const;
    //! z itself; "z-plane does not exist" unless z < depth.
    std::size_t checkedPlaneIndex(unsigned int z) const;
    //! Gives this volume a new attribute container, a copy of `attributes`, and plane 0's
    //! scale objects on every plane.
    void ShareCopiedAttributesAndScales(const Attributes& attributes);
    //! Checks the planes and makes them share plane 0's scales and store.
    void AdoptPlanes();

    PlaneList m_zPlanes;
};

//! Throws RTE::VerificationFailed "z-plane does not exist".
[[noreturn]] WEXBASE_EXPORT void ThrowZPlaneDoesNotExist();

//! Calls `visitor` with the volume seen as the ImageVolume<T> of its pixel type (const
//! like the argument), followed by the further arguments, and returns its result. A type
//! code that is no pixel type throws RTE::Exception "Unsupported image type" first.
template <typename Visitor, typename Variant, typename... Args>
requires std::is_base_of_v<ImageVolumeVariant, std::remove_const_t<Variant>>
decltype(auto) visitImageVolume(Visitor&& visitor, Variant& variant, Args&&... args)
{
    constexpr bool isConst = std::is_const_v<Variant>;
    std::conditional_t<isConst, const ImageVolumeVariant, ImageVolumeVariant>& volume = variant;
    return Private::visitElementType(
        volume.GetDataType(),
        [&]<typename T>() -> decltype(auto) {
            using Typed = std::conditional_t<isConst, const ImageVolume<T>, ImageVolume<T>>;
            return visitor(static_cast<Typed&>(volume), std::forward<Args>(args)...);
        },
        [] { ThrowUnsupportedImageType(); });
}

//! A new, owning volume of pixel type T with the source's content: a copy for a source of
//! pixel type T, a converted copy otherwise. (V is ImageVolumeVariant; it is not deduced,
//! so that any volume converts to it.)
template <typename T, typename V = ImageVolumeVariant>
WEXBASE_EXPORT ImageVolume<T> CreateImageVolumeCopyOfType(const std::type_identity_t<V>& source);

//! Gives `target` the content of `source` in the target's pixel type: the copy assignment
//! for equal pixel types, AssignTU otherwise. A pixel-type code of either side that is no
//! pixel type throws "Unsupported image type" and changes nothing.
WEXBASE_EXPORT void Assign(const ImageVolumeVariant& source, ImageVolumeVariant& target);
template <typename U>
WEXBASE_EXPORT void AssignT(const ImageVolume<U>& source, ImageVolumeVariant& target);
//! Converts the whole source first, then moves the result into the target (an owning
//! target takes the converted planes, a non-owning one gets the values written through).
template <typename T, typename U>
WEXBASE_EXPORT void AssignTU(ImageVolume<T>& target, const ImageVolume<U>& source);

//! Expands M(T, U) for the 30 ordered pairs of two different pixel types.
#define WEX_FOR_EACH_PIXEL_TYPE_PAIR(M)                                                                                \
    M(unsigned char, unsigned short)                                                                                   \
    M(unsigned char, unsigned int)                                                                                     \
    M(unsigned char, int)                                                                                              \
    M(unsigned char, float)                                                                                            \
    M(unsigned char, double)                                                                                           \
    M(unsigned short, unsigned char)                                                                                   \
    M(unsigned short, unsigned int)                                                                                    \
    M(unsigned short, int)                                                                                             \
    M(unsigned short, float)                                                                                           \
    M(unsigned short, double)                                                                                          \
    M(unsigned int, unsigned char)                                                                                     \
    M(unsigned int, unsigned short)                                                                                    \
    M(unsigned int, int)                                                                                               \
    M(unsigned int, float)                                                                                             \
    M(unsigned int, double)                                                                                            \
    M(int, unsigned char)                                                                                              \
    M(int, unsigned short)                                                                                             \
    M(int, unsigned int)                                                                                               \
    M(int, float)                                                                                                      \
    M(int, double)                                                                                                     \
    M(float, unsigned char)                                                                                            \
    M(float, unsigned short)                                                                                           \
    M(float, unsigned int)                                                                                             \
    M(float, int)                                                                                                      \
    M(float, double)                                                                                                   \
    M(double, unsigned char)                                                                                           \
    M(double, unsigned short)                                                                                          \
    M(double, unsigned int)                                                                                            \
    M(double, int)                                                                                                     \
    M(double, float)

#define WEX_DECLARE_IMAGE_VOLUME_PAIR(T, U)                                                                            \
    extern template ImageVolume<T>::ImageVolume(const ImageVolume<U>&);                                                \
    extern template void AssignTU<T, U>(ImageVolume<T>&, const ImageVolume<U>&);
#define WEX_DECLARE_IMAGE_VOLUME(T)                                                                                    \
    extern template class ImageVolume<T>;                                                                              \
    extern template ImageVolume<T> CreateImageVolumeCopyOfType<T, ImageVolumeVariant>(const ImageVolumeVariant&);      \
    extern template void AssignT<T>(const ImageVolume<T>&, ImageVolumeVariant&);
WEX_DECLARE_IMAGE_VOLUME(unsigned char)
WEX_DECLARE_IMAGE_VOLUME(unsigned short)
WEX_DECLARE_IMAGE_VOLUME(unsigned int)
WEX_DECLARE_IMAGE_VOLUME(int)
WEX_DECLARE_IMAGE_VOLUME(float)
WEX_DECLARE_IMAGE_VOLUME(double)
WEX_FOR_EACH_PIXEL_TYPE_PAIR(WEX_DECLARE_IMAGE_VOLUME_PAIR)
#undef WEX_DECLARE_IMAGE_VOLUME
#undef WEX_DECLARE_IMAGE_VOLUME_PAIR
} // namespace DataObjects
