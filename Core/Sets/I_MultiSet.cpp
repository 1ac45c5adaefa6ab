#include "Core/Sets/I_MultiSet.h"

#include "Core/Common/Exception.h"

namespace SetApi
{
I_ScanInfo::~I_ScanInfo() = default;

I_MultiSet::~I_MultiSet() = default;

bool IsMultiSet(std::shared_ptr<I_Set> set)
{
    return dynamic_cast<const I_MultiSet*>(set.get()) != nullptr;
}

std::shared_ptr<I_MultiSet> CastToMultiSet(std::shared_ptr<I_Set> set)
{
    std::shared_ptr<I_MultiSet> multiSet = std::dynamic_pointer_cast<I_MultiSet>(set);
    if (!multiSet)
    {
        const QString name = set ? set->GetPath() : QStringLiteral("<empty set>");
        RTE_THROW(RTE::Exception, QStringLiteral("CastToMultiSet failed for %1").arg(name));
    }
    return multiSet;
}
} // namespace SetApi
