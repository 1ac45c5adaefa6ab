#pragma once

#include "Core/Buffer/Attribute.h"
#include "Core/Buffer/Param.h"
#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <memory>

namespace BufferApi
{
class I_PlaneBase;
class C_PlaneBase;

//! An attribute holding one plane of values (arrays are planes of one row).
class WEXBASE_EXPORT I_AttributePlane : public virtual I_AttributeBase
{
public:
    ~I_AttributePlane() override;
    //! The held plane or null; the attribute keeps ownership.
    virtual I_PlaneBase* GetPlane() const = 0;
    //! Destroys the held plane and takes ownership of the new one.
    virtual void SetPlane(I_PlaneBase* plane) = 0;
};

//! An attribute holding one linear scale.
class WEXBASE_EXPORT I_AttributeScale : public virtual I_AttributeBase
{
public:
    ~I_AttributeScale() override;
    virtual const Hn::LinearScale& GetScale() const = 0;
    virtual void SetScale(const Hn::LinearScale& scale) = 0;
};

//! A 4-D block of values in one plane of size X columns and size Y × size Z × size F
//! rows, with four scales.
class WEXBASE_EXPORT I_AttributeVolume : public virtual I_AttributeBase
{
public:
    ~I_AttributeVolume() override;
    virtual I_PlaneBase* GetPlane() const = 0;
    virtual void SetPlane(I_PlaneBase* plane) = 0;
    virtual unsigned int GetSizeZ() const = 0;
    virtual unsigned int GetSizeF() const = 0;
    virtual void SetScaleX(const Hn::LinearScale& scale) = 0;
    virtual void SetScaleY(const Hn::LinearScale& scale) = 0;
    virtual void SetScaleZ(const Hn::LinearScale& scale) = 0;
    virtual void SetScaleI(const Hn::LinearScale& scale) = 0;
    virtual const Hn::LinearScale& GetScaleX() const = 0;
    virtual const Hn::LinearScale& GetScaleY() const = 0;
    virtual const Hn::LinearScale& GetScaleZ() const = 0;
    virtual const Hn::LinearScale& GetScaleI() const = 0;
};

//! The record of plane and volume attributes: the name, the plane size, the element
//! type and sizes Z and F (1 for a plane).
class WEXBASE_EXPORT C_AttributePlaneParam : public C_AttributeBaseParam, public C_PlaneBaseParam
{
public:
    C_AttributePlaneParam() = default;
    C_AttributePlaneParam(const std::string& name, unsigned int sizeX, unsigned int sizeY, E_DataType type,
                          unsigned int sizeZ = 1, unsigned int sizeF = 1)
        : C_AttributeBaseParam(name), C_PlaneBaseParam(sizeX, sizeY), dataType(type), sizeZ(sizeZ), sizeF(sizeF)
    {
    }
    ~C_AttributePlaneParam() override;

    E_DataType dataType = DT_UNKNOWN;
    unsigned int sizeZ = 1;
    unsigned int sizeF = 1;
};

//! Holds one owned plane (or none) and copies it deeply.
class WEXBASE_EXPORT C_AttributePlane : public C_AttributeBase, public I_AttributePlane
{
public:
    explicit C_AttributePlane(const std::string& name);
    //! A new zero-filled plane from the plane factory; none when the factory makes none.
    C_AttributePlane(const std::string& name, E_DataType type, unsigned int sizeX, unsigned int sizeY);
    C_AttributePlane(const C_AttributePlane& other);
    C_AttributePlane& operator=(const C_AttributePlane& other);
    ~C_AttributePlane() override;

    I_AttributeBase* CopyAttribute() const override;
    E_AttributeType GetAttributeType() const override { return AT_PLANE; }
    void* GetDataPointer() override;
    I_PlaneBase* GetPlane() const override;
    //! Handing in the plane already held changes nothing.
    void SetPlane(I_PlaneBase* plane) override;

    //! Names equal and planes equal in size (or both absent).
    bool operator==(const C_AttributePlane& other) const;
    bool operator!=(const C_AttributePlane& other) const { return !(*this == other); }

private:
    std::unique_ptr<C_PlaneBase> m_plane;
};

class WEXBASE_EXPORT C_AttributeScale : public C_AttributeBase, public I_AttributeScale
{
public:
    //! Factor 1, offset 0, empty texts.
    explicit C_AttributeScale(const std::string& name);
    C_AttributeScale(const std::string& name, const Hn::LinearScale& scale);
    C_AttributeScale(const C_AttributeScale& other);
    C_AttributeScale& operator=(const C_AttributeScale& other);
    ~C_AttributeScale() override;

    I_AttributeBase* CopyAttribute() const override;
    E_AttributeType GetAttributeType() const override { return AT_SCALE; }
    void* GetDataPointer() override { return nullptr; }
    const Hn::LinearScale& GetScale() const override { return m_scale; }
    void SetScale(const Hn::LinearScale& scale) override { m_scale = scale; }

    bool operator==(const C_AttributeScale& other) const;
    bool operator!=(const C_AttributeScale& other) const { return !(*this == other); }

private:
    Hn::LinearScale m_scale;
};

class WEXBASE_EXPORT C_AttributeVolume : public C_AttributeBase, public I_AttributeVolume
{
public:
    //! Sizes Z and F 1, default scales, no plane.
    explicit C_AttributeVolume(const std::string& name);
    //! A plane of sizeX columns and sizeY × sizeZ × sizeF rows from the plane factory (none
    //! when it makes none). Throws RTE::InvalidArgumentError when the row count does not
    //! fit into 32 bits.
    C_AttributeVolume(const std::string& name, E_DataType type, unsigned int sizeX, unsigned int sizeY,
                      unsigned int sizeZ, unsigned int sizeF);
    C_AttributeVolume(const C_AttributeVolume& other);
    C_AttributeVolume& operator=(const C_AttributeVolume& other);
    ~C_AttributeVolume() override;

    I_AttributeBase* CopyAttribute() const override;
    E_AttributeType GetAttributeType() const override { return AT_VOLUME; }
    void* GetDataPointer() override;
    I_PlaneBase* GetPlane() const override;
    //! Handing in the plane already held changes nothing.
    void SetPlane(I_PlaneBase* plane) override;
    unsigned int GetSizeZ() const override { return m_sizeZ; }
    unsigned int GetSizeF() const override { return m_sizeF; }
    void SetScaleX(const Hn::LinearScale& scale) override { m_scaleX = scale; }
    void SetScaleY(const Hn::LinearScale& scale) override { m_scaleY = scale; }
    void SetScaleZ(const Hn::LinearScale& scale) override { m_scaleZ = scale; }
    void SetScaleI(const Hn::LinearScale& scale) override { m_scaleI = scale; }
    const Hn::LinearScale& GetScaleX() const override { return m_scaleX; }
    const Hn::LinearScale& GetScaleY() const override { return m_scaleY; }
    const Hn::LinearScale& GetScaleZ() const override { return m_scaleZ; }
    const Hn::LinearScale& GetScaleI() const override { return m_scaleI; }

    bool operator==(const C_AttributeVolume& other) const;
    bool operator!=(const C_AttributeVolume& other) const { return !(*this == other); }

private:
    std::unique_ptr<C_PlaneBase> m_plane;
    unsigned int m_sizeZ = 1;
    unsigned int m_sizeF = 1;
    Hn::LinearScale m_scaleX;
    Hn::LinearScale m_scaleY;
    Hn::LinearScale m_scaleZ;
    Hn::LinearScale m_scaleI;
};
} // namespace BufferApi
