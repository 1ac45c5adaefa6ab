#include "Core/Sets/C_Set.h"

#include "Core/DataObjects/TraceList.h"

#include "Core/Common/Exception.h"

namespace SetApi
{
QString C_Set::getAnalogDataPath() const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

bool C_Set::hasTraces() const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::vector<std::shared_ptr<DataObjects::I_Trace>> C_Set::loadTraces() const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::setTraceAsAverage(bool)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::vector<std::shared_ptr<DataObjects::I_Trace>> C_Set::loadTracesFromXYPlot(BufferApi::I_Buffer&) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::vector<std::shared_ptr<DataObjects::I_Trace>> C_Set::loadTracesFromProfileBuffer(BufferApi::I_Buffer&) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

QString C_Set::GetBufferTitle(unsigned int) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}
} // namespace SetApi
