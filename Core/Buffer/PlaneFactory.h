#pragma once

#include "Core/Buffer/DataType.h"
#include "Core/Buffer/Param.h"
#include "Core/Common/WexbaseExport.h"

#include <map>

namespace BufferApi
{
class I_PlaneBase;

//! Makes planes by data type. Every plane type registers its creator when the
//! library is loaded; afterwards the factory is only read.
class WEXBASE_EXPORT C_PlaneFactory
{
public:
    using Creator = I_PlaneBase* (*)(const C_PlaneBaseParam& param);

    static C_PlaneFactory* GetInstance();
    virtual ~C_PlaneFactory();
    C_PlaneFactory(const C_PlaneFactory&) = delete;
    C_PlaneFactory& operator=(const C_PlaneFactory&) = delete;

    //! False, keeping the first creator, when the type has one already.
    bool Register(const E_DataType& type, Creator creator);
    //! False when the type had no creator.
    bool UnregisterObject(const E_DataType& type);
    //! A new plane owned by the caller; null when the type has no creator or making it
    //! fails in any way.
    I_PlaneBase* CreatePlane(const E_DataType& type, const C_PlaneBaseParam& param) const;

private:
    C_PlaneFactory() = default;

    std::map<E_DataType, Creator> m_creators;
};

//! A plane of own zero-filled memory, owned by the caller; null for a type without plane.
WEXBASE_EXPORT I_PlaneBase* CreatePlane(E_DataType type, unsigned int sizeX, unsigned int sizeY);
//! A plane that takes the memory over (an array of sizeX × sizeY values, freed with
//! delete[]); the RGB plane does not use it. Null for a type without plane.
WEXBASE_EXPORT I_PlaneBase* CreatePlane(E_DataType type, unsigned int sizeX, unsigned int sizeY, void* memory);
} // namespace BufferApi
