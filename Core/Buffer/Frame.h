#pragma once

#include "Core/Buffer/Attribute.h"
#include "Core/Buffer/AttributeMap.h"
#include "Core/Buffer/DataType.h"
#include "Core/Buffer/Param.h"
#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace BufferApi
{
class C_Component;
class I_AttributePlane;
class I_Component;
class I_PlaneBase;

//! One image, profile or vector field of a buffer: size X × size Y × size Z values in
//! named components (one plane per z slice each), an optional validity mask, X, Y and Z
//! scales, a name and attributes.
class WEXBASE_EXPORT I_Frame
{
public:
    //! The name of the validity mask component, "MASK".
    static const std::string COMPONENT_MASK;

    virtual ~I_Frame();
    virtual void AddAttribute(I_AttributeBase* attribute) = 0;
    virtual int AddComponent(const std::string& name, E_DataType type, const std::vector<void*>& planeMemory) = 0;
    virtual void ChangeComponentsDataType(const std::string& name, E_DataType type, bool keepValues) = 0;
    virtual void CopyAttributes(const std::map<std::string, I_AttributeBase*>& attributes) = 0;
    //! A new frame owned by the caller: true copies everything, false the structure without values.
    virtual I_Frame* CopyFrame(bool withData) = 0;
    virtual void CopyRect(unsigned int dstX, unsigned int dstY, unsigned int dstZ, I_Frame* source, unsigned int x0,
                          unsigned int y0, unsigned int x1, unsigned int y1, unsigned int sourceZ) = 0;
    virtual void CopyPlane(unsigned int dstZ, I_Frame* source, unsigned int sourceZ) = 0;
    virtual I_AttributePlane* CreateAttributePlane(const std::string& name, unsigned int sizeX, unsigned int sizeY,
                                                   E_DataType type) = 0;
    virtual bool CreateMask() = 0;
    virtual bool AttachMask(const std::vector<void*>& planeMemory) = 0;
    virtual std::size_t DeleteAttribute(const std::string& name) = 0;
    virtual void DeleteAttributes() = 0;
    virtual void DeleteComponent(int index) = 0;
    virtual void DeleteComponent(const std::string& name) = 0;
    virtual void DeleteMask() = 0;
    virtual I_Frame* ExtractFrame(unsigned int x0, unsigned int x1, unsigned int y0, unsigned int y1, unsigned int z0,
                                  unsigned int z1, bool flag) = 0;
    virtual const std::map<std::string, I_AttributeBase*>& GetAttributes() const = 0;
    virtual I_AttributeBase* GetAttribute(const std::string& name) const = 0;
    virtual int GetComponentCount() const = 0;
    virtual int GetComponentIndex(const std::string& name) const = 0;
    virtual I_Component* GetComponent(int index) const = 0;
    virtual I_Component* GetComponent(const std::string& name) const = 0;
    virtual std::string GetComponentName(int index) const = 0;
    virtual double GetComponentPixel(int component, unsigned int x, unsigned int y, unsigned int z) const = 0;
    virtual I_PlaneBase* GetComponentPlane(int component, unsigned int z) const = 0;
    virtual const Hn::LinearScale& GetComponentScale(int index) const = 0;
    virtual E_DataType GetComponentType(int index) const = 0;
    virtual E_DataType GetDataType() const = 0;
    virtual bool GetMask(unsigned int x, unsigned int y, unsigned int z) const = 0;
    virtual std::string GetName() const = 0;
    virtual const Hn::LinearScale& GetScaleI() const = 0;
    virtual const Hn::LinearScale& GetScaleX() const = 0;
    virtual const Hn::LinearScale& GetScaleY() const = 0;
    virtual const Hn::LinearScale& GetScaleZ() const = 0;
    virtual void GetSize(unsigned int& x, unsigned int& y, unsigned int& z) const = 0;
    virtual unsigned int GetSizeX() const = 0;
    virtual unsigned int GetSizeY() const = 0;
    virtual unsigned int GetSizeZ() const = 0;
    virtual bool HasMask() const = 0;
    virtual bool IsOptionalComponent(int index) const = 0;
    virtual void Resize(I_Frame* model) = 0;
    virtual void Resize(unsigned int x, unsigned int y, unsigned int z) = 0;
    virtual void Resize(int x0, int x1, int y0, int y1, int z0, int z1) = 0;
    virtual I_AttributeBase* SetAttribute(const std::string& name, E_AttributeType type) = 0;
    virtual void SetComponentName(int index, const std::string& name) = 0;
    virtual void SetComponentPixel(int component, unsigned int x, unsigned int y, unsigned int z, double value) = 0;
    virtual void SetComponentScale(int index, const Hn::LinearScale& scale) = 0;
    virtual void SetMask(unsigned int x, unsigned int y, unsigned int z, bool valid) = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual void SetScaleI(const Hn::LinearScale& scale) = 0;
    virtual void SetScaleX(const Hn::LinearScale& scale) = 0;
    virtual void SetScaleY(const Hn::LinearScale& scale) = 0;
    virtual void SetScaleZ(const Hn::LinearScale& scale) = 0;
    virtual void CopyScales(I_Frame* source) = 0;
    virtual void SetZero() = 0;
    virtual void SetConstantValue(double value) = 0;
    virtual bool operator!=(const I_Frame& other) const = 0;
    virtual bool operator==(const I_Frame& other) const = 0;
};

//! The common implementation of every frame class.
class WEXBASE_EXPORT C_Frame : public virtual I_Frame
{
public:
    C_Frame(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ);
    //! Copies attributes, scales X, Y and Z, name, sizes and every component with its values.
    C_Frame(const C_Frame& other);
    //! Replaces attributes, scales, name, sizes and components by copies of the other's.
    C_Frame& operator=(const C_Frame& other);
    ~C_Frame() override;

    void AddAttribute(I_AttributeBase* attribute) override;
    int AddComponent(const std::string& name, E_DataType type, const std::vector<void*>& planeMemory) override;
    void ChangeComponentsDataType(const std::string& name, E_DataType type, bool keepValues) override;
    void CopyAttributes(const std::map<std::string, I_AttributeBase*>& attributes) override;
    void CopyRect(unsigned int dstX, unsigned int dstY, unsigned int dstZ, I_Frame* source, unsigned int x0,
                  unsigned int y0, unsigned int x1, unsigned int y1, unsigned int sourceZ) override;
    void CopyPlane(unsigned int dstZ, I_Frame* source, unsigned int sourceZ) override;
    I_AttributePlane* CreateAttributePlane(const std::string& name, unsigned int sizeX, unsigned int sizeY,
                                           E_DataType type) override;
    bool CreateMask() override;
    bool AttachMask(const std::vector<void*>& planeMemory) override;
    std::size_t DeleteAttribute(const std::string& name) override;
    void DeleteAttributes() override;
    void DeleteComponent(int index) override;
    void DeleteComponent(const std::string& name) override;
    void DeleteMask() override;
    I_Frame* ExtractFrame(unsigned int x0, unsigned int x1, unsigned int y0, unsigned int y1, unsigned int z0,
                          unsigned int z1, bool flag) override;
    const std::map<std::string, I_AttributeBase*>& GetAttributes() const override;
    I_AttributeBase* GetAttribute(const std::string& name) const override;
    int GetComponentCount() const override;
    int GetComponentIndex(const std::string& name) const override;
    I_Component* GetComponent(int index) const override;
    I_Component* GetComponent(const std::string& name) const override;
    std::string GetComponentName(int index) const override;
    double GetComponentPixel(int component, unsigned int x, unsigned int y, unsigned int z) const override;
    I_PlaneBase* GetComponentPlane(int component, unsigned int z) const override;
    const Hn::LinearScale& GetComponentScale(int index) const override;
    E_DataType GetComponentType(int index) const override;
    bool GetMask(unsigned int x, unsigned int y, unsigned int z) const override;
    std::string GetName() const override { return m_name; }
    //! A shared scale of factor 1, offset 0 and empty texts; frame classes keep their own.
    const Hn::LinearScale& GetScaleI() const override;
    const Hn::LinearScale& GetScaleX() const override { return m_scaleX; }
    const Hn::LinearScale& GetScaleY() const override { return m_scaleY; }
    const Hn::LinearScale& GetScaleZ() const override { return m_scaleZ; }
    void GetSize(unsigned int& x, unsigned int& y, unsigned int& z) const override;
    unsigned int GetSizeX() const override { return m_sizeX; }
    unsigned int GetSizeY() const override { return m_sizeY; }
    unsigned int GetSizeZ() const override { return m_sizeZ; }
    bool HasMask() const override { return m_mask != nullptr; }
    bool IsOptionalComponent(int index) const override;
    void Resize(I_Frame* model) override;
    void Resize(unsigned int x, unsigned int y, unsigned int z) override;
    void Resize(int x0, int x1, int y0, int y1, int z0, int z1) override;
    I_AttributeBase* SetAttribute(const std::string& name, E_AttributeType type) override;
    void SetComponentName(int index, const std::string& name) override;
    void SetComponentPixel(int component, unsigned int x, unsigned int y, unsigned int z, double value) override;
    void SetComponentScale(int index, const Hn::LinearScale& scale) override;
    void SetMask(unsigned int x, unsigned int y, unsigned int z, bool valid) override;
    void SetName(const std::string& name) override { m_name = name; }
    //! Does nothing here; frame classes keep the intensity scale on their value components.
    void SetScaleI(const Hn::LinearScale& scale) override;
    void SetScaleX(const Hn::LinearScale& scale) override { m_scaleX = scale; }
    void SetScaleY(const Hn::LinearScale& scale) override { m_scaleY = scale; }
    void SetScaleZ(const Hn::LinearScale& scale) override { m_scaleZ = scale; }
    void CopyScales(I_Frame* source) override;
    bool operator!=(const I_Frame& other) const override;
    //! Names, sizes, attribute maps, scales X, Y, Z and components (type, name and plane
    //! sizes) equal; values are not compared.
    bool operator==(const I_Frame& other) const override;

    //! A new record of the frame's sizes, owned by the caller; frame classes return their own record.
    virtual C_FrameBaseParam* GetFrameBaseParam() const;
    //! Copies the name and the X, Y and Z scales into the target.
    virtual void CopyBaseData(C_Frame* target) const;
    //! Re-finds the component pointers after the component list changed.
    virtual void FillComponentVariables();
    virtual std::string GetFrameType() const = 0;
    //! The components that the frame type provides itself (here: the mask).
    virtual bool IsDataComponent(int index) const;
    virtual bool IsDataComponent(C_Component* component) const;

    //! Appends the component (owned from then on) and returns its index; -1 for null.
    int AddComponent(C_Component* component);
    //! A component of this frame's size with one plane per z slice, not yet added.
    C_Component* CreateComponent(E_DataType type, const std::string& name, const std::vector<void*>& planeMemory);
    C_Component* GetComponentClass(const std::string& name) const;
    C_Component* GetComponentClass(int index) const;
    bool IsValidComponentIndex(int index) const;
    //! Scales X, Y and Z of factor 1, offset 0, unit "pixel" and no description.
    void CreateStandardScales();

protected:
    C_Component* MaskComponent() const { return m_mask; }
    //! Changes the recorded height alone; the frame class keeps its planes consistent.
    void SetSizeY(unsigned int sizeY) { m_sizeY = sizeY; }
    //! Takes the component at the index out of the list (the caller destroys it).
    std::unique_ptr<C_Component> TakeComponent(int index);
    //! Puts the component in place of the one at the index, which is destroyed.
    void ReplaceComponent(int index, std::unique_ptr<C_Component> component);

private:
    void CopyContents(const C_Frame& other);
    void ResizeComponents(unsigned int x, unsigned int y, unsigned int z);

    std::vector<std::unique_ptr<C_Component>> m_components;
    std::string m_name;
    Hn::LinearScale m_scaleX;
    Hn::LinearScale m_scaleY;
    Hn::LinearScale m_scaleZ;
    Detail::AttributeMap m_attributes;
    unsigned int m_sizeX;
    unsigned int m_sizeY;
    unsigned int m_sizeZ;
    C_Component* m_mask = nullptr;
};
} // namespace BufferApi
