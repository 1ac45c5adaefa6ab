#pragma once

#include "Core/Buffer/DataType.h"
#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <memory>
#include <string>
#include <vector>

namespace BufferApi
{
class I_Frame;
class I_PlaneBase;

//! A named list of equally typed planes, one per z slice of its frame, with a scale for its values.
class WEXBASE_EXPORT I_Component
{
public:
    virtual ~I_Component();
    virtual E_DataType GetDataType() const = 0;
    virtual std::string GetName() const = 0;
    virtual const Hn::LinearScale& GetScale() const = 0;
    virtual unsigned int GetPlaneCount() const = 0;
    //! Null when the index is not below the plane count; the component keeps ownership.
    virtual I_PlaneBase* GetPlane(unsigned int index) const = 0;
    //! Puts the plane in place of the one at the index; it must have the same size and type.
    virtual void ReplacePlane(unsigned int index, std::shared_ptr<I_PlaneBase> plane) = 0;
    virtual void SetScale(const Hn::LinearScale& scale) = 0;
};

class WEXBASE_EXPORT C_Component : public I_Component
{
public:
    //! The component of a frame. With a frame and createPlanes true it gets one plane per
    //! z slice of the frame's size, over the given memory (one entry per slice) or its own.
    C_Component(const std::string& name, E_DataType type, I_Frame* frame, bool createPlanes,
                const std::vector<void*>& planeMemory);
    //! A component without planes and with the default scale (factor 1, offset 0, no texts).
    C_Component(const std::string& name, E_DataType type);
    //! Deep copy: every plane is copied with its values.
    C_Component(const C_Component& other);
    //! Takes type, name and scale and appends copies of the other's planes.
    C_Component& operator=(const C_Component& other);
    ~C_Component() override;

    E_DataType GetDataType() const override { return m_type; }
    std::string GetName() const override { return m_name; }
    //! The name without a copy, for lookups by name.
    const std::string& Name() const { return m_name; }
    const Hn::LinearScale& GetScale() const override { return m_scale; }
    unsigned int GetPlaneCount() const override { return static_cast<unsigned int>(m_planes.size()); }
    I_PlaneBase* GetPlane(unsigned int index) const override;
    void ReplacePlane(unsigned int index, std::shared_ptr<I_PlaneBase> plane) override;
    void SetScale(const Hn::LinearScale& scale) override { m_scale = scale; }

    //! The name is not checked against the other components of the frame.
    void SetName(const std::string& name) { m_name = name; }
    //! Appends the plane; the component takes ownership. A null plane is refused.
    void AddPlane(I_PlaneBase* plane);
    //! Inserts before the plane at the index (which must exist) and returns the index.
    unsigned int InsertPlane(unsigned int index, I_PlaneBase* plane);
    //! Inserts the plane followed by count − 1 new planes of its kind before the plane at
    //! the index; a count of 0 inserts the plane alone.
    void InsertPlaneRange(unsigned int index, unsigned int count, I_PlaneBase* plane);
    void RemovePlane(unsigned int index);
    //! Removes every plane from index `first` on (all for first ≤ 0).
    void RemovePlaneRange(int first);
    //! Removes up to `count` planes from index max(first, 0) on.
    void RemovePlaneRange(int first, int count);
    void RemoveAllPlanes();
    //! A new component owned by the caller; false copies the planes without their values
    //! (each filled with its default value).
    C_Component* CopyComponent(bool full) const;

    //! Type, name, plane count and planes (by size) equal; the scale is not compared.
    bool operator==(const C_Component& other) const;
    bool operator!=(const C_Component& other) const { return !(*this == other); }

    //! The shared handle of a plane (empty when the index is not below the plane count).
    std::shared_ptr<I_PlaneBase> GetSharedPlane(unsigned int index) const;
    //! Replaces the whole plane list; the planes must not be null.
    void SetPlanes(std::vector<std::shared_ptr<I_PlaneBase>> planes) { m_planes = std::move(planes); }

private:
    void CopyFrom(const C_Component& other);
    void CheckPlaneIndex(unsigned int index, unsigned int line) const;

    std::vector<std::shared_ptr<I_PlaneBase>> m_planes;
    E_DataType m_type;
    Hn::LinearScale m_scale;
    std::string m_name;
};
} // namespace BufferApi
