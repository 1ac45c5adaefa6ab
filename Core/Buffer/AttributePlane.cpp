/*
 * Implements the attributes that hold a plane, a linear scale, or a volume laid out in one plane
 * with four scales, and registers their creators with the attribute factory. The plane and volume
 * classes share the helpers at the top, which create, adopt, copy, replace and compare the owned
 * plane. A plane may be absent, and the helpers carry that case through as null. A factory request
 * picks its constructor by the kind of record: a plane record brings sizes and element type, a
 * plain one only the name.
 */
#include "Core/Buffer/AttributePlane.h"

#include "Core/Buffer/AttributeFactory.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneFactory.h"
#include "Core/Common/Exception.h"

#include <limits>

namespace BufferApi
{
namespace
{
// Shared by scale attributes and all four volume scales, so a change here alters the starting
// state of both.
Hn::LinearScale defaultScale()
{
    return Hn::LinearScale(1.0, 0.0, QString(), QString());
}

//! Keeps a plane only as a C_PlaneBase; anything else is destroyed.
std::unique_ptr<C_PlaneBase> adopt(I_PlaneBase* plane)
{
    if (plane == nullptr)
        return nullptr;
    // Ownership passes in on every path: the plane is either kept or destroyed, so the caller must
    // not delete it afterwards.
    if (auto* kept = dynamic_cast<C_PlaneBase*>(plane))
        return std::unique_ptr<C_PlaneBase>(kept);
    delete plane;
    return nullptr;
}

std::unique_ptr<C_PlaneBase> makePlane(E_DataType type, unsigned int sizeX, unsigned int sizeY)
{
    // Null both when the factory makes nothing and when its plane is not a C_PlaneBase.
    return adopt(C_PlaneFactory::GetInstance()->CreatePlane(type, C_PlaneBaseParam(sizeX, sizeY)));
}

std::unique_ptr<C_PlaneBase> deepCopy(const std::unique_ptr<C_PlaneBase>& plane)
{
    return plane ? adopt(plane->CopyPlane(true)) : nullptr;
}

void replace(std::unique_ptr<C_PlaneBase>& held, I_PlaneBase* plane)
{
    // Handing in the plane already held would otherwise destroy it and keep it.
    if (plane != nullptr && plane == static_cast<I_PlaneBase*>(held.get()))
        return;
    // The old plane is destroyed here. Null clears the attribute, and so does a plane that adopt
    // refuses.
    held = adopt(plane);
}

bool equalPlanes(const std::unique_ptr<C_PlaneBase>& a, const std::unique_ptr<C_PlaneBase>& b)
{
    if (!a || !b)
        return !a && !b;
    // The cast selects the plane comparison that takes the interface type.
    return *a == static_cast<const I_PlaneBase&>(*b);
}

void* valuesOf(const std::unique_ptr<C_PlaneBase>& plane)
{
    return plane ? plane->GetDataPointer() : nullptr;
}
} // namespace

I_AttributePlane::~I_AttributePlane() = default;
I_AttributeScale::~I_AttributeScale() = default;
I_AttributeVolume::~I_AttributeVolume() = default;
C_AttributePlaneParam::~C_AttributePlaneParam() = default;

C_AttributePlane::C_AttributePlane(const std::string& name) : C_AttributeBase(name) {}

C_AttributePlane::C_AttributePlane(const std::string& name, E_DataType type, unsigned int sizeX, unsigned int sizeY)
    : C_AttributeBase(name), m_plane(makePlane(type, sizeX, sizeY))
{
}

// The most derived class constructs a virtual base, hence the explicit I_AttributeBase() here and
// in the other copy constructors.
C_AttributePlane::C_AttributePlane(const C_AttributePlane& other)
    : I_AttributeBase(), C_AttributeBase(other), I_AttributePlane(), m_plane(deepCopy(other.m_plane))
{
}

C_AttributePlane& C_AttributePlane::operator=(const C_AttributePlane& other)
{
    if (this != &other)
    {
        // Copied before anything changes: if the copy throws, this attribute keeps its old name
        // and plane.
        auto copy = deepCopy(other.m_plane);
        CopyMembers(other);
        m_plane = std::move(copy);
    }
    return *this;
}

C_AttributePlane::~C_AttributePlane() = default;

I_AttributeBase* C_AttributePlane::CopyAttribute() const
{
    return new C_AttributePlane(*this);
}

void* C_AttributePlane::GetDataPointer()
{
    return valuesOf(m_plane);
}

I_PlaneBase* C_AttributePlane::GetPlane() const
{
    // The pointer stays valid until SetPlane brings a different plane, or the attribute is
    // assigned to or destroyed.
    return m_plane.get();
}

void C_AttributePlane::SetPlane(I_PlaneBase* plane)
{
    replace(m_plane, plane);
}

bool C_AttributePlane::operator==(const C_AttributePlane& other) const
{
    // Not virtual: a comparison through C_AttributeBase looks at the names alone.
    return C_AttributeBase::operator==(other) && equalPlanes(m_plane, other.m_plane);
}

C_AttributeScale::C_AttributeScale(const std::string& name) : C_AttributeBase(name), m_scale(defaultScale()) {}

C_AttributeScale::C_AttributeScale(const std::string& name, const Hn::LinearScale& scale)
    : C_AttributeBase(name), m_scale(defaultScale())
{
    m_scale = scale;
}

C_AttributeScale::C_AttributeScale(const C_AttributeScale& other)
    : I_AttributeBase(), C_AttributeBase(other), I_AttributeScale(), m_scale(other.m_scale)
{
}

C_AttributeScale& C_AttributeScale::operator=(const C_AttributeScale& other)
{
    if (this != &other)
    {
        CopyMembers(other);
        m_scale = other.m_scale;
    }
    return *this;
}

C_AttributeScale::~C_AttributeScale() = default;

I_AttributeBase* C_AttributeScale::CopyAttribute() const
{
    return new C_AttributeScale(*this);
}

bool C_AttributeScale::operator==(const C_AttributeScale& other) const
{
    return C_AttributeBase::operator==(other) && m_scale == other.m_scale;
}

C_AttributeVolume::C_AttributeVolume(const std::string& name)
    : C_AttributeBase(name), m_scaleX(defaultScale()), m_scaleY(defaultScale()), m_scaleZ(defaultScale()),
      m_scaleI(defaultScale())
{
}

C_AttributeVolume::C_AttributeVolume(const std::string& name, E_DataType type, unsigned int sizeX, unsigned int sizeY,
                                     unsigned int sizeZ, unsigned int sizeF)
    : C_AttributeVolume(name)
{
    // Sizes Y 480, Z 10 and F 3 give 14400 rows. The product of three 32-bit sizes can wrap even
    // in 64 bits, so dividing back must return sizeY: 2^31 x 2^31 x 4 wraps to 0, and 0 differs
    // from 2^31. Without wrapping, 65536 x 65536 x 1 is 4294967296, one above the limit. A zero Z
    // or F skips the test, which would divide by zero, and asks for a plane of 0 rows.
    const std::uint64_t rows = std::uint64_t(sizeY) * sizeZ * sizeF;
    if (sizeZ != 0 && sizeF != 0 && (rows > std::numeric_limits<unsigned int>::max() || rows / sizeZ / sizeF != sizeY))
        RTE_THROW(RTE::InvalidArgumentError,
                  QStringLiteral("The volume of %1 x %2 x %3 rows exceeds the plane height limit of 4294967295 rows.")
                      .arg(sizeY)
                      .arg(sizeZ)
                      .arg(sizeF));
    // Set only after the check, replacing the 1 and 1 left by the delegated constructor. They are
    // kept even if makePlane returns null.
    m_sizeZ = sizeZ;
    m_sizeF = sizeF;
    m_plane = makePlane(type, sizeX, static_cast<unsigned int>(rows));
}

C_AttributeVolume::C_AttributeVolume(const C_AttributeVolume& other)
    : I_AttributeBase(), C_AttributeBase(other), I_AttributeVolume(), m_plane(deepCopy(other.m_plane)),
      m_sizeZ(other.m_sizeZ), m_sizeF(other.m_sizeF), m_scaleX(other.m_scaleX), m_scaleY(other.m_scaleY),
      m_scaleZ(other.m_scaleZ), m_scaleI(other.m_scaleI)
{
}

C_AttributeVolume& C_AttributeVolume::operator=(const C_AttributeVolume& other)
{
    if (this != &other)
    {
        // As for the plane attribute, the copy that may fail comes before the first change.
        auto copy = deepCopy(other.m_plane);
        CopyMembers(other);
        m_plane = std::move(copy);
        m_sizeZ = other.m_sizeZ;
        m_sizeF = other.m_sizeF;
        m_scaleX = other.m_scaleX;
        m_scaleY = other.m_scaleY;
        m_scaleZ = other.m_scaleZ;
        m_scaleI = other.m_scaleI;
    }
    return *this;
}

C_AttributeVolume::~C_AttributeVolume() = default;

I_AttributeBase* C_AttributeVolume::CopyAttribute() const
{
    return new C_AttributeVolume(*this);
}

void* C_AttributeVolume::GetDataPointer()
{
    return valuesOf(m_plane);
}

I_PlaneBase* C_AttributeVolume::GetPlane() const
{
    return m_plane.get();
}

void C_AttributeVolume::SetPlane(I_PlaneBase* plane)
{
    // Only the plane changes; sizes Z and F and the scales keep their values.
    replace(m_plane, plane);
}

bool C_AttributeVolume::operator==(const C_AttributeVolume& other) const
{
    // Z and F are compared on their own because the plane shows only their product: 480 x 2 x 1
    // and 480 x 1 x 2 both have 960 rows but are different volumes. The planes come last, after
    // the cheaper tests.
    return C_AttributeBase::operator==(other) && m_sizeZ == other.m_sizeZ && m_sizeF == other.m_sizeF &&
           m_scaleX == other.m_scaleX && m_scaleY == other.m_scaleY && m_scaleZ == other.m_scaleZ &&
           m_scaleI == other.m_scaleI && equalPlanes(m_plane, other.m_plane);
}

namespace
{
I_AttributeBase* CreateAttributePlane(const C_AttributeBaseParam& param)
{
    // AttributeMap::CreatePlane sends a plane record and gets a plane of that size;
    // AttributeMap::Set sends a plain record and gets an attribute whose plane must come through
    // SetPlane.
    if (const auto* plane = dynamic_cast<const C_AttributePlaneParam*>(&param))
        return new C_AttributePlane(param.attributeName, plane->dataType, plane->sizeX, plane->sizeY);
    return new C_AttributePlane(param.attributeName);
}

I_AttributeBase* CreateAttributeScale(const C_AttributeBaseParam& param)
{
    // Only the name is used, so a scale made by the factory starts at the default until SetScale
    // is called.
    return new C_AttributeScale(param.attributeName);
}

I_AttributeBase* CreateAttributeVolume(const C_AttributeBaseParam& param)
{
    // A plane record that leaves sizes Z and F at their default of 1 gives a volume with exactly
    // sizeY rows.
    if (const auto* volume = dynamic_cast<const C_AttributePlaneParam*>(&param))
        return new C_AttributeVolume(param.attributeName, volume->dataType, volume->sizeX, volume->sizeY, volume->sizeZ,
                                     volume->sizeF);
    return new C_AttributeVolume(param.attributeName);
}

// Runs during static initialisation. Register keeps the first creator of a type, so these take
// effect only if the three types are still free.
[[maybe_unused]] const bool planeAttributesRegistered = [] {
    C_AttributeFactory* factory = C_AttributeFactory::GetInstance();
    factory->Register(AT_PLANE, &CreateAttributePlane);
    factory->Register(AT_SCALE, &CreateAttributeScale);
    factory->Register(AT_VOLUME, &CreateAttributeVolume);
    return true;
}();
} // namespace
} // namespace BufferApi
