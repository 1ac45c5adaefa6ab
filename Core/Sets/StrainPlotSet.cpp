#include "Core/Sets/C_Set.h"

#include "Core/Common/Exception.h"

namespace SetApi
{
std::unique_ptr<C_Set> CreateStrainPlotSet(const QString&, const QString&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::unique_ptr<C_Set> CreateStrainPlotWithSetType(const QString&, const QString&, I_Set::E_SetType)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::unique_ptr<I_Set> OpenStrainPlot(const QString&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}
} // namespace SetApi
