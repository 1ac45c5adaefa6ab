#pragma once

#include "Core/Buffer/Attribute.h"
#include "Core/Common/WexbaseExport.h"

#include <map>
#include <string>

namespace BufferApi
{
//! Makes attributes by attribute type. The attribute kinds register their creators
//! when the library is loaded; afterwards the factory is only read.
class WEXBASE_EXPORT C_AttributeFactory
{
public:
    using Creator = I_AttributeBase* (*)(const C_AttributeBaseParam& param);

    static C_AttributeFactory* GetInstance();
    virtual ~C_AttributeFactory();
    C_AttributeFactory(const C_AttributeFactory&) = delete;
    C_AttributeFactory& operator=(const C_AttributeFactory&) = delete;

    //! A new attribute owned by the caller; null when the type has no creator.
    //! Exceptions of the creator pass through.
    I_AttributeBase* CreateAttribute(const E_AttributeType& type, const C_AttributeBaseParam& param) const;
    //! False, keeping the first creator, when the type has one already.
    bool Register(const E_AttributeType& type, Creator creator);
    bool UnregisterObject(const E_AttributeType& type);

private:
    C_AttributeFactory() = default;

    std::map<E_AttributeType, Creator> m_creators;
};

//! Equal when both maps have the same keys and the attributes under each key carry
//! the same name; kinds and values are not compared.
WEXBASE_EXPORT bool CompareAttributeMaps(const std::map<std::string, I_AttributeBase*>& a,
                                         const std::map<std::string, I_AttributeBase*>& b);
} // namespace BufferApi
