#include "Core/Sets/C_Set.h"

#include "Core/DataObjects/Variant.h"

#include "Core/Buffer/Buffer.h"

#include "Core/Common/Exception.h"

namespace SetApi
{
void C_Set::StoreBuffer(const BufferApi::I_Buffer*, unsigned int)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::AppendBuffer(const BufferApi::I_Buffer*)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::unique_ptr<BufferApi::I_Buffer> C_Set::LoadBuffer(unsigned int) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::store(const DataObjects::Variant&, unsigned int)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::store(const DataObjects::Variant&, unsigned int, const QString&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::append(const DataObjects::Variant&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::append(const DataObjects::Variant&, const QString&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::unique_ptr<DataObjects::Variant> C_Set::load(unsigned int) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::unique_ptr<DataObjects::ImageVariant> C_Set::loadPlane(unsigned int, unsigned int, unsigned int) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

DataObjects::BufferStructureInformation C_Set::GetBufferStructureInformation(unsigned int) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

DataObjects::GlobalAndFrameAttributes C_Set::GetAttributes(unsigned int) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::StoreBufferWithParametersThrows(const BufferApi::I_Buffer*, unsigned int, const QString&, const QString&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::resetFirstBufferCaches() const {}
} // namespace SetApi
