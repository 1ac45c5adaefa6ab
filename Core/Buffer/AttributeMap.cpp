/*
 * Owns attributes by name and replaces, removes and copies them without leaking. New attributes
 * come from the attribute factory or from the caller, and both routes end in Store, which takes
 * ownership and frees what the name held before. Creation is finished before Store is called, so a
 * failing creator leaves the map untouched.
 */
#include "Core/Buffer/AttributeMap.h"

#include "Core/Buffer/AttributeFactory.h"
#include "Core/Buffer/AttributePlane.h"
#include "Core/Common/Exception.h"

#include <vector>

namespace BufferApi::Detail
{
I_AttributeBase* AttributeMap::Find(const std::string& name) const
{
    const auto it = m_map.find(name);
    return it == m_map.end() ? nullptr : it->second;
}

I_AttributeBase* AttributeMap::Store(const std::string& name, std::unique_ptr<I_AttributeBase> attribute)
{
    const auto it = m_map.find(name);
    if (it != m_map.end())
    {
        // The map already owns this object; releasing it keeps the unique_ptr from destroying a
        // stored attribute.
        if (it->second == attribute.get())
            return attribute.release();
        delete it->second;
        if (attribute)
            it->second = attribute.get();
        else
            m_map.erase(it);
    }
    else if (attribute)
        m_map.emplace(name, attribute.get());
    // Ownership is given up only once the map holds the pointer; if emplace throws, the unique_ptr
    // still frees the attribute. Null comes back when nothing was stored.
    return attribute.release();
}

void AttributeMap::Add(I_AttributeBase* attribute)
{
    if (attribute == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Attribute does not exist"));
    // The key is the name at this moment; a later SetAttributeName does not move the entry.
    Store(attribute->GetAttributeName(), std::unique_ptr<I_AttributeBase>(attribute));
}

I_AttributeBase* AttributeMap::Set(const std::string& name, E_AttributeType type)
{
    // The record carries only a name, so a scalar starts at its default value and AT_PLANE gives
    // an attribute without a plane.
    std::unique_ptr<I_AttributeBase> attribute(
        C_AttributeFactory::GetInstance()->CreateAttribute(type, C_AttributeBaseParam(name)));
    return Store(name, std::move(attribute));
}

I_AttributePlane* AttributeMap::CreatePlane(const std::string& name, unsigned int sizeX, unsigned int sizeY,
                                            E_DataType type)
{
    std::unique_ptr<I_AttributeBase> attribute(
        C_AttributeFactory::GetInstance()->CreateAttribute(AT_PLANE, C_AttributePlaneParam(name, sizeX, sizeY, type)));
    // I_AttributeBase is a virtual base, so only dynamic_cast can go down from it.
    return dynamic_cast<I_AttributePlane*>(Store(name, std::move(attribute)));
}

I_AttributeVolume* AttributeMap::CreateVolume(const std::string& name, unsigned int sizeX, unsigned int sizeY,
                                              unsigned int sizeZ, unsigned int sizeF, E_DataType type)
{
    std::unique_ptr<I_AttributeBase> attribute(C_AttributeFactory::GetInstance()->CreateAttribute(
        AT_VOLUME, C_AttributePlaneParam(name, sizeX, sizeY, type, sizeZ, sizeF)));
    return dynamic_cast<I_AttributeVolume*>(Store(name, std::move(attribute)));
}

std::size_t AttributeMap::Remove(const std::string& name)
{
    const auto it = m_map.find(name);
    if (it == m_map.end())
        return 0;
    I_AttributeBase* attribute = it->second;
    m_map.erase(it);
    delete attribute;
    return 1;
}

void AttributeMap::Clear()
{
    Map attributes;
    // Emptying the map first means it never shows a destroyed attribute while the destructors run.
    attributes.swap(m_map);
    for (auto& [name, attribute] : attributes)
        delete attribute;
}

void AttributeMap::CopyFrom(const Map& attributes)
{
    // All copies are made before anything is replaced: the source may be this map.
    std::vector<std::pair<std::string, std::unique_ptr<I_AttributeBase>>> copies;
    copies.reserve(attributes.size());
    // Null entries are skipped, so the target keeps what it has under such a key. Keys absent from
    // the source also stay: this merges and does not clear.
    for (const auto& [key, attribute] : attributes)
        if (attribute != nullptr)
            copies.emplace_back(key, std::unique_ptr<I_AttributeBase>(attribute->CopyAttribute()));
    for (auto& [key, copy] : copies)
        Store(key, std::move(copy));
}
} // namespace BufferApi::Detail
