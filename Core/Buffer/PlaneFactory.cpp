/*
 * Keeps one process-wide map from data type to creator function and makes planes through it. The
 * two free functions pack the size, and optionally the memory, into a parameter and pass it to the
 * shared factory.
 */
#include "Core/Buffer/PlaneFactory.h"

#include "Core/Buffer/Creators.h"
#include "Core/Buffer/Plane.h"

namespace BufferApi
{
C_PlaneFactory* C_PlaneFactory::GetInstance()
{
    // Built on the first call, so creators registered during static initialisation of other source
    // files already find a usable map.
    static C_PlaneFactory instance;
    return &instance;
}

C_PlaneFactory::~C_PlaneFactory() = default;

bool C_PlaneFactory::Register(const E_DataType& type, Creator creator)
{
    return m_creators.emplace(type, creator).second;
}

bool C_PlaneFactory::UnregisterObject(const E_DataType& type)
{
    return m_creators.erase(type) != 0;
}

I_PlaneBase* C_PlaneFactory::CreatePlane(const E_DataType& type, const C_PlaneBaseParam& param) const
{
    return Detail::CreateOrNull(m_creators, type, param);
}

I_PlaneBase* CreatePlane(E_DataType type, unsigned int sizeX, unsigned int sizeY)
{
    return C_PlaneFactory::GetInstance()->CreatePlane(type, C_PlaneBaseParam(sizeX, sizeY));
}

I_PlaneBase* CreatePlane(E_DataType type, unsigned int sizeX, unsigned int sizeY, void* memory)
{
    return C_PlaneFactory::GetInstance()->CreatePlane(type, C_PlaneBaseParam(sizeX, sizeY, memory));
}
} // namespace BufferApi
