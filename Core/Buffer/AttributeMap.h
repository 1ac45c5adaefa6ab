#pragma once

// The attribute map shared by buffers and frames: owns its attributes and keeps at most
// one under each name, never an empty entry.

#include "Core/Buffer/Attribute.h"
#include "Core/Buffer/DataType.h"
#include "Core/Common/WexbaseExport.h"

#include <map>
#include <memory>
#include <string>

namespace BufferApi
{
class I_AttributePlane;
class I_AttributeVolume;
} // namespace BufferApi

namespace BufferApi::Detail
{
class WEXBASE_EXPORT AttributeMap
{
public:
    using Map = std::map<std::string, I_AttributeBase*>;

    AttributeMap() = default;
    AttributeMap(const AttributeMap&) = delete;
    AttributeMap& operator=(const AttributeMap&) = delete;
    ~AttributeMap() { Clear(); }

    const Map& Get() const { return m_map; }
    I_AttributeBase* Find(const std::string& name) const;

    //! Stores the attribute under its own name; null throws RTE::VerificationFailed
    //! "Attribute does not exist".
    void Add(I_AttributeBase* attribute);
    //! New attributes made by the attribute factory and stored under the name, replacing
    //! what was there. When the factory makes nothing, the name holds no attribute and
    //! the result is null; when it throws, the old attribute stays.
    I_AttributeBase* Set(const std::string& name, E_AttributeType type);
    I_AttributePlane* CreatePlane(const std::string& name, unsigned int sizeX, unsigned int sizeY, E_DataType type);
    I_AttributeVolume* CreateVolume(const std::string& name, unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ,
                                    unsigned int sizeF, E_DataType type);
    //! Destroys and removes the attribute; returns the number of entries removed (0 or 1).
    std::size_t Remove(const std::string& name);
    //! Destroys every attribute, in name order.
    void Clear();
    //! Stores a copy of each attribute under its key, replacing what was there.
    void CopyFrom(const Map& attributes);
    void Swap(AttributeMap& other) { m_map.swap(other.m_map); }

private:
    I_AttributeBase* Store(const std::string& name, std::unique_ptr<I_AttributeBase> attribute);

    Map m_map;
};
} // namespace BufferApi::Detail
